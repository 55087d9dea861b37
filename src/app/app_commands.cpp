/*
 * Turns the zoom shortcuts of a frame into one new scale and rebuilds the style from it. Sizes are
 * computed from the unscaled default style and not from the current ones, so the cut to whole
 * numbers does not add up over repeated steps.
 */
#include "app/app_commands.h"

#include <algorithm>

#include "app/config.h"
#include "qui2/shortcuts.h"

namespace app {

void set_ui_scale(qui2::Style& style, double scale) {
    const qui2::Style& start = qui2::default_style;
    style.scale = scale;
    for (size_t i = 0; i < style.sizes.size(); i++) style.sizes[i] = int32_t(scaled_style_size(start.sizes[i], scale));
    for (size_t i = 0; i < style.font_sizes.size(); i++)
        style.font_sizes[i] = int64_t(scaled_font_size(double(start.font_sizes[i]), scale));
}

bool poll_ui_scale_commands(qui2::Context& ctx) {
    double s = ctx.style.scale;
    bool any = false;
    if (qui2::shortcut_performed(ctx, "reset-zoom")) {
        s = 1.0;
        any = true;
    }
    if (qui2::shortcut_performed(ctx, "zoom-in")) {
        s += UI_SCALE_STEP;
        any = true;
    }
    if (qui2::shortcut_performed(ctx, "zoom-out")) {
        s -= UI_SCALE_STEP;
        any = true;
    }
    if (!any) return false;
    // Clamped once, after all steps: from 2.4, a zoom-in and a zoom-out in one frame pass through
    // 2.6 and end at 2.4.
    set_ui_scale(ctx.style, std::clamp(s, UI_SCALE_MIN, UI_SCALE_MAX));
    return true;
}


} // namespace app
