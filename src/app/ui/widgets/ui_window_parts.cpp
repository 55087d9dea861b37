/*
 * Draws small parts shared by windows. Each function works on the current window and its next cell
 * or a given rectangle, and pops whatever style it pushed, except `push_style_font`, whose caller
 * pops.
 */
#include "app/ui/widgets/ui_window_parts.h"

#include <algorithm>

#include "qui2/renderer/draw.h"
#include "qui2/renderer/draw_list.h"
#include "qui2/widgets.h"
#include "qui2/window.h"

namespace app {

using qui2::Color_Id;
using qui2::Font_Id;
using qui2::Widget_Opt;

void push_style_font(qui2::Context& ctx, Font_Id slot, Font_Id from) {
    qui2::push_font(ctx, slot, ctx.style.fonts[size_t(from)]);
}

void accent_close_button(qui2::Context& ctx) {
    push_style_font(ctx, Font_Id::Font, Font_Id::Font_Bold);
    // Comes second so that Font takes the regular Font_Bold entry before that slot is itself
    // overridden.
    push_style_font(ctx, Font_Id::Font_Bold, Font_Id::Font2_Bold);
    qui2::push_color(ctx, Color_Id::Widget, ctx.style.color(Color_Id::Accent));
    if (has(qui2::button(ctx, "Close", {}, Widget_Opt::Text_Align_Center | Widget_Opt::Hand_Cursor),
            qui2::Control_Result::Click))
        qui2::get_current_window(ctx).open = false;
    qui2::pop_color(ctx);
    qui2::pop_font(ctx);
    qui2::pop_font(ctx);
}

void outline_text_panel(qui2::Context& ctx, qui2::Rect rect) {
    const float radius = float(ctx.style.size(qui2::Size_Id::Corner_Radius));
    // The rounding is a fraction of half the shorter side: radius 6 on a 200 by 40 rectangle gives
    // 12 / 40 = 0.3. An empty rectangle gets 0, which avoids dividing by zero.
    const float rounding = rect.w > 0 && rect.h > 0 ? 2.0f * radius / float(std::min(rect.w, rect.h)) : 0.0f;
    qui2::add_rect_rounded_outline(qui2::window_layer(ctx), {float(rect.x), float(rect.y), float(rect.w), float(rect.h)},
                                   ctx.style.color(Color_Id::Background3), rounding, float(ctx.style.scale));
}

} // namespace app
