#include "qui2/control_draw.h"

#include <algorithm>
#include <cmath>

#include "qui2/common.h"
#include "qui2/icons.h"
#include "qui2/layout.h"
#include "qui2/renderer/draw.h"
#include "qui2/renderer/draw_list.h"

namespace qui2 {

namespace {

Font& style_font(const Context& ctx, Font_Id id) {
    Font* font = ctx.style.fonts[size_t(id)];
    MV_ASSERT(font != nullptr, "the style font %d is not loaded", int(id));
    return *font;
}

Rect_F to_float(Rect r) { return {float(r.x), float(r.y), float(r.w), float(r.h)}; }

// The label's own clip: the draw list's top cut to the control.
void push_label_clip(Context& ctx, Rect rect) {
    MV_ASSERT(ctx.draw_list != nullptr, "the UI renderer has no draw list yet");
    draw_list_push_clip_rect(*ctx.draw_list, to_float(rect), true);
}
void pop_label_clip(Context& ctx) { pop_clip_rect(*ctx.draw_list); }

} // namespace

std::array<int32_t, 2> get_control_text_position(Context& ctx, Rect rect, std::string_view text, int32_t extra,
                                                 Font_Id font_id, Widget_Opt opts) {
    Font& font = style_font(ctx, font_id);
    const double width = text_line_width(font, text);
    // The baseline sits at 0.8 of a line box (character height x line
    // height) centred in the rectangle: 3 + 13 = 16 for 12 px text in 22 px.
    const double ch = font.character_height, lh = ctx.style.line_height;
    const int32_t line_box = int32_t(std::trunc(ch * lh));
    const int32_t y = rect.y + (rect.h - line_box) / 2 + int32_t(std::trunc(ch * 0.8 * lh));
    const int32_t padding = ctx.style.size(Size_Id::Padding_X);
    int32_t offset = padding;
    if (has(opts, Widget_Opt::Text_Align_Center)) offset = rect.w / 2 - int32_t(std::trunc((extra + width) / 2));
    else if (has(opts, Widget_Opt::Text_Align_Right)) offset = rect.w - int32_t(std::trunc(extra + width)) - padding;
    return {rect.x + offset, y};
}

int32_t control_text_width(Context& ctx, std::string_view text, Font_Id font) {
    return get_text_width(text, style_font(ctx, font)) + 2 * ctx.style.size(Size_Id::Padding_X);
}

int32_t draw_control_text(Context& ctx, Rect rect, std::string_view text, Color color, Font_Id font,
                          Widget_Opt opts) {
    std::string shown(text);
    if (!has(opts, Widget_Opt::No_Ellipses))
        shown = truncate_with_ellipsis(style_font(ctx, font), text, rect.w - 2 * ctx.style.size(Size_Id::Padding_X));
    if (has(opts, Widget_Opt::No_Interact)) color = ctx.style.color(Color_Id::Text_Dim);
    const std::array<int32_t, 2> pos = get_control_text_position(ctx, rect, shown, 0, font, opts);
    push_label_clip(ctx, rect);
    const int32_t width = draw_text(ctx, {pos[0], pos[1]}, shown, color, font);
    pop_label_clip(ctx);
    return width;
}

void draw_control_text_with_icon(Context& ctx, uint64_t id, Rect rect, std::string_view text,
                                 std::string_view icon, Color color, Font_Id font, Widget_Opt opts) {
    if (icon.empty()) {
        draw_control_text(ctx, rect, text, color, font, opts);
        return;
    }
    if (has(opts, Widget_Opt::No_Interact)) color = ctx.style.color(Color_Id::Text_Dim);
    const int32_t pad = ctx.style.size(Size_Id::Padding_X);
    // The icon square stands where the padding would: the pair starts at
    // the control's edge (or is centred or right-aligned as one).
    push_size(ctx, Size_Id::Padding_X, 0);
    const std::array<int32_t, 2> pos = get_control_text_position(ctx, rect, text, rect.h, font, opts);
    push_label_clip(ctx, rect);
    const int32_t x0 = pos[0] + rect.h;
    // Right-aligned, the pair was placed flush with the right edge (the
    // padding is 0 here), so the room runs to that edge; otherwise it ends
    // Padding_X before it.
    const int32_t right = rect.x + rect.w - (has(opts, Widget_Opt::Text_Align_Right) ? 0 : pad);
    std::string shown(text);
    if (!has(opts, Widget_Opt::No_Ellipses) && !text.empty())
        shown = truncate_with_ellipsis(style_font(ctx, font), text, right - x0);
    draw_text(ctx, {x0, pos[1]}, shown, color, font);
    draw_control_icon(ctx, id, {pos[0], rect.y, rect.h, rect.h}, icon, opts);
    pop_label_clip(ctx);
    pop_size(ctx);
}

int32_t draw_control_frame_text(Context& ctx, Rect rect, std::string_view text,
                                std::span<const std::array<int64_t, 2>> ranges, Widget_Opt opts) {
    push_color(ctx, Color_Id::Text, ctx.style.color(has(opts, Widget_Opt::No_Interact) ? Color_Id::Text_Dim : Color_Id::Text));
    window_layer(ctx);
    const std::array<int32_t, 2> pos = get_control_text_position(ctx, rect, text, 0, Font_Id::Font, opts);
    push_label_clip(ctx, rect);
    const Color plain = ctx.style.color(Color_Id::Text);
    int32_t width = 0;
    if (ranges.empty()) {
        width = draw_text(ctx, {pos[0], pos[1]}, text, plain, Font_Id::Font);
    } else {
        const Color highlight = ctx.style.color(Color_Id::Text_Highlight);
        const int64_t n = int64_t(text.size());
        int32_t x = pos[0];
        int64_t prev = 0;
        for (const std::array<int64_t, 2>& range : ranges) {
            // Ranges come from search matching; one that runs backwards or
            // past the text is cut to what is left of it.
            const int64_t s = std::clamp(range[0], prev, n), e = std::clamp(range[1], s, n);
            if (s != prev) x += draw_text(ctx, {x, pos[1]}, text.substr(size_t(prev), size_t(s - prev)), plain, Font_Id::Font);
            x += draw_text(ctx, {x, pos[1]}, text.substr(size_t(s), size_t(e - s)), highlight, Font_Id::Font_Bold);
            prev = e;
        }
        x += draw_text(ctx, {x, pos[1]}, text.substr(size_t(prev)), plain, Font_Id::Font);
        width = x - pos[0];
    }
    pop_label_clip(ctx);
    pop_color(ctx);
    return width;
}

void draw_control_frame(Context& ctx, uint64_t id, Rect rect, Widget_Opt opts) {
    // Id 0 is no widget: it would match an empty hover, active or last
    // pressed id and draw feedback for nothing.
    if (has(opts, Widget_Opt::No_Highlight) || id == 0) return;
    if ((id == ctx.hover_id || id == ctx.active_id) && !has(opts, Widget_Opt::No_Frame))
        add_rect_rounded(window_layer(ctx), to_float(rect), CONTROL_FRAME_COLOR, corner_rounding(ctx, opts, rect),
                         corner_mask(opts));
    if (id != ctx.last_pressed_id) return;

    // The ripple: full while the widget is held, then fading out over a
    // quarter of a second. It is drawn (invisibly) until another press.
    const double fade =
        id == ctx.active_id ? 1.0 : 1.0 - std::clamp((ctx.current_time - ctx.active_out_time) * 4.0, 0.0, 1.0);
    const Color color{255, 255, 255, uint8_t(std::trunc(10.0 * fade))};
    push_clip_rect(ctx, rect, true, opts);
    const Vec2i centre = ctx.io.mouse_pressed_pos;
    const double m = std::max(rect.w, rect.h);
    // A hand-cursor control grows its ripple from the press point by three
    // control sizes per second; others flash the whole control at once.
    const double t = has(opts, Widget_Opt::Hand_Cursor) ? m * (ctx.current_time - ctx.active_in_time) * 3.0 : m;
    add_rect_rounded(window_layer(ctx), {float(centre.x - t), float(centre.y - t), float(2 * t), float(2 * t)}, color,
                     1.0f, ALL_CORNERS);
    pop_clip_rect(ctx);
}

} // namespace qui2
