#pragma once
// What the widget files share and nothing outside them relies on: the
// style font and line pitch, label text, the framed fill, the pointer hold
// of a drag, and the bounds and curve of the number widgets.

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "base/utf8.h"
#include "qui2/common.h"
#include "qui2/control.h"
#include "qui2/control_draw.h"
#include "qui2/renderer/draw.h"
#include "qui2/renderer/draw_list.h"
#include "qui2/renderer/font.h"
#include "qui2/widgets.h"
#include "qui2/window.h"

namespace qui2 {

inline Rect_F to_float(Rect r) { return {float(r.x), float(r.y), float(r.w), float(r.h)}; }

inline Font& style_font(Context& ctx, Font_Id id) {
    Font* font = ctx.style.fonts[size_t(id)];
    MV_ASSERT(font != nullptr, "widgets: the style font %d is not loaded", int(id));
    return *font;
}

// The pitch of one text line in the font: trunc(size x line height).
inline int32_t line_pitch(Context& ctx, Font_Id id) {
    return int32_t(std::trunc(double(style_font(ctx, id).character_height) * ctx.style.line_height));
}

// Widgets show their label the way window titles are shown: the part before
// the last "##" (one '#' less when "###" ends it).
inline std::string_view shown_text(std::string_view label) { return window_title(label); }

// The line without the white space that ends it.
inline std::string_view trim_trailing_space(std::string_view line) {
    size_t end = 0;
    for (size_t i = 0; i < line.size();) {
        size_t width = 1;
        const int32_t cp = base::utf8_decode(line, i, &width);
        i += width;
        if (!base::is_unicode_white_space(cp)) end = i;
    }
    return line.substr(0, end);
}

// The value in its format, then the suffix dimmed one space further on.
inline void draw_value_text(Context& ctx, Rect rect, double value, std::string_view suffix, std::string_view format,
                     Widget_Opt opts) {
    const std::string text = format_number(format, value);
    const int32_t w = draw_control_text(ctx, rect, text, ctx.style.color(Color_Id::Text), Font_Id::Font, opts);
    if (suffix.empty()) return;
    const int32_t space = get_text_width(" ", style_font(ctx, Font_Id::Font));
    const Rect after{rect.x + w + space, rect.y, rect.w, rect.h};
    draw_control_text(ctx, after, suffix, ctx.style.color(Color_Id::Text_Dim), Font_Id::Font, opts);
}

// While a field is dragged the pointer stays where the press was, so a long
// drag never runs into the screen edge; a pen keeps its arrow and position.
inline void hold_pointer_at_press(Context& ctx) {
    Io& io = ctx.io;
    if (io.is_mouse_pen) {
        io.mouse_cursor = Mouse_Cursor::Default;
        return;
    }
    io.mouse_cursor = Mouse_Cursor::None;
    if (io.set_mouse_pos) io.set_mouse_pos(io.udata, io.mouse_pressed_pos.x, io.mouse_pressed_pos.y);
    io.mouse_pos = io.mouse_pressed_pos;
}

// The rounded background of a framed widget, corners by the options.
inline void draw_widget_fill(Context& ctx, Rect r, Color color, Widget_Opt opts) {
    add_rect_rounded(window_layer(ctx), to_float(r), color, corner_rounding(ctx, opts, r), corner_mask(opts));
}

// v clamped to [min, max], each bound lifted by its option; nothing when
// the range is empty (min = max means "no bounds" to the number widgets).
inline double clamp_to_bounds(double v, double min, double max, Widget_Opt opts) {
    if (min == max) return v;
    if (!has(opts, Widget_Opt::Allow_Out_Of_Upper_Bounds)) v = std::min(v, max);
    if (!has(opts, Widget_Opt::Allow_Out_Of_Lower_Bounds)) v = std::max(v, min);
    return v;
}

// base^e for a base > 0, else 0: a value outside the curve's side (below
// min, or NaN) lands at the side's start instead of at NaN.
inline double curve_pow(double base, double e) { return base > 0 ? std::pow(base, e) : 0.0; }

// The curve is defined for a finite, non-empty range and a positive power.
inline bool curve_defined(double min, double max, double power) {
    return std::isfinite(min) && std::isfinite(max) && min != max && power > 0 && std::isfinite(power);
}

// Pixels of `width` x t for the fill, bounded so that a value far past the
// range (allowed by the options) cannot overflow the conversion; the clip
// cuts the fill at the slider's edge anyway.
inline int32_t fill_width(int32_t width, double t) {
    const double w = double(width) * t;
    if (!(w > 0)) return 0;
    return int32_t(std::min(w, double(1 << 24)));
}

} // namespace qui2
