/*
 * Draws a 16-unit arrow icon at the mouse position, using a small frameless window to place it
 * above the others.
 */
#include "app/ui/ui_software_cursor.h"

#include "qui2/control.h"
#include "qui2/icons.h"
#include "qui2/layout.h"
#include "qui2/window.h"

namespace app {

using qui2::Widget_Opt;

bool software_cursor_wanted(bool software_cursor, bool input_feedback, qui2::Mouse_Cursor cursor) {
    return (software_cursor || input_feedback) && cursor != qui2::Mouse_Cursor::None;
}

void draw_software_cursor(qui2::Context& ctx) {
    const Widget_Opt opts = Widget_Opt::No_Frame | Widget_Opt::No_Title | Widget_Opt::No_Drop_Shadow;
    qui2::Window* window = qui2::get_window_by_id(ctx, qui2::get_id(ctx, "##software_cursor_dummy"), opts);
    window->z_index = SOFTWARE_CURSOR_Z_INDEX;
    if (!qui2::begin_window(ctx, "##software_cursor_dummy", {0, 0, 10, 10}, opts)) return;
    // The window covers just 10 by 10 at the origin, so the clip is widened to the whole
    // application window; otherwise the arrow would be cut off elsewhere.
    qui2::push_clip_rect(ctx, {0, 0, ctx.io.window_size.x, ctx.io.window_size.y}, false, Widget_Opt::No_Round_Corners);
    const int32_t c = qui2::resolve_unit(ctx, qui2::Unit(16));
    qui2::draw_icon(ctx, {ctx.io.mouse_pos.x, ctx.io.mouse_pos.y, c, c}, "software_cursor", qui2::Color{255, 255, 255, 255});
    qui2::pop_clip_rect(ctx);
    qui2::end_window(ctx);
}

} // namespace app
