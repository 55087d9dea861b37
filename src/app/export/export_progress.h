#pragma once
// The modal progress window of a running export: the title counts the
// percentage, the body shows the one image being exported (or the list of
// exporting nodes), a thin progress bar, the estimated time left, and the
// Cancel button. Drawn by the step callback while an
// export runs; it cannot be moved or closed.

#include <array>
#include <string>

#include "app/export/export_simulation.h"
#include "qui2/qui.h"

namespace qui2 {
struct Texture_Session;
}

namespace app {

struct App_State;

// The title of the window at this fraction (0 to 1) of the frames: the
// shown percentage changes, the id stays "Exporting...".
std::string export_progress_title(double fraction);

// Whether the node has an output image to show: its texture exists (an
// export of it started) and its size is not empty.
bool export_output_image_exists(const Export_State& state, const graph::Node_Export_Image& node);
// The export image of an image node fitted (aspect kept, centred) into the
// rectangle, over the texture coordinates uv0 to uv1. Nothing when the node
// has no output texture yet, has an empty image size, or no texture session
// is given (a frame without the UI renderer).
void ui_export_preview_draw_image(qui2::Context& ctx, qui2::Texture_Session* session, Export_State& state,
                                  const graph::Node_Export_Image& node, qui2::Rect rect, std::array<double, 2> uv0,
                                  std::array<double, 2> uv1);

// The window for this frame. Cancel stops every export at once: the node
// lists are emptied, the nodes' progress reset, the run marked cancelled
// and "force-play" posted. (No Pause button until a run can be held.)
void export_progress_window(qui2::Context& ctx, qui2::Texture_Session* session, Export_State& state);

// The step callback's stage: the window over the process-wide export run.
void export_progress_stage(App_State& app, base::Context& thread_context);

} // namespace app
