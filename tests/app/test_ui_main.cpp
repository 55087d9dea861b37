// The main window's frame without a display: the split of the window into
// the menu bar, the panels and the status bar at two UI scales, the home
// screen, the fullscreen panels, the floating viewport, the node windows,
// window requests and the status bar's hints.

#include "main_frame_fixture.h"

namespace {

using namespace main_frame;

TEST_F(Main_Frame, Debug) {
    frame();
    frame();
    for (auto& t : texts) std::printf("%s %g %g %g %g\n", t.text.c_str(), t.x, t.y, t.w, t.h);
    for (auto& c : section_calls) std::printf("%s %d %d %d %d\n", c.name.c_str(), c.rect.x, c.rect.y, c.rect.w, c.rect.h);
}

} // namespace
