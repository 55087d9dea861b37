#pragma once
// The UI scale commands ("reset-zoom", "zoom-in", "zoom-out"), polled once
// per frame.

#include "qui2/qui.h"

namespace app {

// UI scale steps and limits.
inline constexpr double UI_SCALE_STEP = 0.2;
inline constexpr double UI_SCALE_MIN = 0.4;
inline constexpr double UI_SCALE_MAX = 2.4;

// "reset-zoom" sets the scale to 1, then "zoom-in" adds a step and
// "zoom-out" takes one away (all three may come in one frame, in this
// order); the result is held to 0.4..2.4 and the style's sizes and font
// sizes become the default style's times the scale (a size at least 1).
// Nothing changes when none was posted. True when one was.
bool poll_ui_scale_commands(qui2::Context& ctx);
// Sets the style to the default style's sizes and font sizes at `scale`.
void set_ui_scale(qui2::Style& style, double scale);

} // namespace app
