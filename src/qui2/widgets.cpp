#include "qui2/widgets.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/utf8.h"
#include "qui2/common.h"
#include "qui2/control.h"
#include "qui2/control_draw.h"
#include "qui2/icons.h"
#include "qui2/layout.h"
#include "qui2/number_textbox.h"
#include "qui2/renderer/draw.h"
#include "qui2/renderer/draw_list.h"
#include "qui2/renderer/font.h"
#include "qui2/window.h"

namespace qui2 {

namespace {

Rect_F to_float(Rect r) { return {float(r.x), float(r.y), float(r.w), float(r.h)}; }

Font& style_font(Context& ctx, Font_Id id) {
    Font* font = ctx.style.fonts[size_t(id)];
    MV_ASSERT(font != nullptr, "widgets: the style font %d is not loaded", int(id));
    return *font;
}

// The pitch of one text line in the font: trunc(size x line height).
int32_t line_pitch(Context& ctx, Font_Id id) {
    return int32_t(std::trunc(double(style_font(ctx, id).character_height) * ctx.style.line_height));
}

// Widgets show their label the way window titles are shown: the part before
// the last "##" (one '#' less when "###" ends it).
std::string_view shown_text(std::string_view label) { return window_title(label); }

// The line without the white space that ends it.
std::string_view trim_trailing_space(std::string_view line) {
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
void draw_value_text(Context& ctx, Rect rect, double value, std::string_view suffix, std::string_view format,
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
void hold_pointer_at_press(Context& ctx) {
    Io& io = ctx.io;
    if (io.is_mouse_pen) {
        io.mouse_cursor = Mouse_Cursor::Default;
        return;
    }
    io.mouse_cursor = Mouse_Cursor::None;
    if (io.set_mouse_pos) io.set_mouse_pos(io.udata, io.mouse_pressed_pos.x, io.mouse_pressed_pos.y);
    io.mouse_pos = io.mouse_pressed_pos;
}

} // namespace

// [SECTION] Buttons

Control_Result button(Context& ctx, std::string_view label, std::string_view icon, Widget_Opt opts) {
    Control c = get_control(ctx, label, opts);
    if (has(c.result, Control_Result::Click)) c.result |= Control_Result::Submit;
    if (!has(opts, Widget_Opt::No_Frame))
        add_rect_rounded(window_layer(ctx), to_float(c.rect), ctx.style.color(Color_Id::Widget),
                         corner_rounding(ctx, opts, c.rect), corner_mask(opts));
    draw_control_text_with_icon(ctx, c.id, c.rect, shown_text(label), icon, ctx.style.color(Color_Id::Text),
                                Font_Id::Font, opts);
    draw_control_frame(ctx, c.id, c.rect, opts);
    return c.result;
}

Control_Result button_outline(Context& ctx, std::string_view label, std::string_view icon, Widget_Opt opts) {
    push_color(ctx, Color_Id::Widget, Color{0, 0, 0, 0});
    const Control_Result result = button(ctx, label, icon, opts);
    if (!has(opts, Widget_Opt::No_Frame)) {
        const Rect r = ctx.last_rect;
        const Color dimmer = ctx.style.color(Color_Id::Dimmer);
        if (has(opts, Widget_Opt::No_Round_Corners)) {
            draw_box(ctx, r, dimmer);
        } else {
            // The outline ignores the corner-limiting options: only the
            // radius comes from them.
            add_rect_rounded_outline(window_layer(ctx), to_float(r), dimmer, corner_rounding(ctx, opts, r),
                                     float(ctx.style.scale));
        }
    }
    pop_color(ctx);
    return result;
}

// [SECTION] Labels and text

void label(Context& ctx, std::string_view text, std::string_view icon) {
    const Rect r = layout_next(ctx);
    draw_control_text_with_icon(ctx, 0, r, shown_text(text), icon, ctx.style.color(Color_Id::Text), Font_Id::Font,
                                Widget_Opt::None);
}

void label_with_line(Context& ctx, std::string_view text, std::span<const std::array<int64_t, 2>> highlights) {
    const Rect r = layout_next(ctx);
    const int32_t w = draw_control_frame_text(ctx, r, text, highlights, Widget_Opt::None);
    const int32_t y = r.y + line_pitch(ctx, Font_Id::Font) - resolve_unit(ctx, 1);
    const int32_t x1 =
        r.x + w + ctx.style.size(Size_Id::Padding_X) + get_text_width(" ", style_font(ctx, Font_Id::Font));
    const int32_t x2 = r.x + r.w;
    if (x1 < x2) draw_dashed_rect(ctx, {x1, y}, {x2, y}, ctx.style.color(Color_Id::Dimmer), 1, 2);
}

void loading_indicator(Context& ctx, std::string_view text) {
    const Rect r = layout_next(ctx);
    const int32_t d = resolve_unit(ctx, 10);
    const double phase = ctx.current_time * 5.0;
    const double k = std::floor(phase);
    const double f = phase - k;
    const int64_t lit = int64_t(std::fmod(k, 3.0));
    const Color on = ctx.style.color(Color_Id::Text), off = ctx.style.color(Color_Id::Dimmer);
    for (int32_t j = 0; j < 3; j++) {
        const double w = j == lit ? 1.0 - f : 0.0;
        auto mix = [w](uint8_t a, uint8_t b) { return uint8_t(std::trunc(double(a) * w + double(b) * (1.0 - w))); };
        const Color c{mix(on.r, off.r), mix(on.g, off.g), mix(on.b, off.b), mix(on.a, off.a)};
        draw_icon(ctx, {r.x + j * d, r.y, d, r.h}, "animation_curve_point", c);
    }
    draw_control_text(ctx, {r.x + 3 * d, r.y, r.w - 3 * d, r.h}, text, on, Font_Id::Font, Widget_Opt::None);
}

void text_wrapped(Context& ctx, std::string_view text, Font_Id font) {
    // The probe cell only lends its position and width; the rectangle handed
    // back below is what the layout counts, so a cell that fills the rest of
    // a panel does not stretch the layout past the paragraph.
    const Rect probe = layout_next(ctx, false);
    if (probe.w <= 0) return;
    Font& f = style_font(ctx, font);
    const std::vector<std::string_view> lines = format_to_lines(f, text, probe.w);
    const int32_t pitch = line_pitch(ctx, font);
    layout_push_rect(get_layout(ctx), {probe.x, probe.y, probe.w, pitch * int32_t(lines.size())});
    const Rect r = layout_next(ctx);
    int32_t baseline = r.y + int32_t(std::trunc(double(f.character_height) * 0.8 * ctx.style.line_height));
    const Color color = ctx.style.color(Color_Id::Text);
    for (std::string_view line : lines) {
        draw_text(ctx, {r.x, baseline}, trim_trailing_space(line), color, font);
        baseline += pitch;
    }
}

// [SECTION] Numbers

void number_drag(Context& ctx, std::string_view label, double* value, double min, double max, double step,
                 std::string_view suffix, std::string_view format) {
    MV_ASSERT(value != nullptr, "number_drag: no value to edit");
    const uint64_t id = get_id(ctx, label);
    const Rect r = layout_next(ctx);
    if (number_textbox(ctx, id, r, value, format, Widget_Opt::None).editing) return;

    const Control_Result result = update_control(ctx, id, r, Widget_Opt::None);
    Io& io = ctx.io;
    const bool ctrl = (io.modifiers & bit(Modifier_Key::Ctrl)) != 0;
    if (has(result, Control_Result::Activate) && (io.mouse_pressed & bit(Mouse_Button::Left)) &&
        (ctrl || io.click_count == 2))
        ctx.text_edit_state.pending_number_edit = id;

    if (has(result, Control_Result::Held)) {
        const double s = step == 0 ? 1.0 : step;
        // max before min: bounds given the wrong way round give min rather
        // than undefined behaviour.
        *value = std::max(std::min(*value + double(io.mouse_delta.x) * s, max), min);
        hold_pointer_at_press(ctx);
    }

    add_rect_rounded(window_layer(ctx), to_float(r), ctx.style.color(Color_Id::Widget),
                     corner_rounding(ctx, Widget_Opt::None, r), ALL_CORNERS);
    draw_value_text(ctx, r, *value, suffix, format, Widget_Opt::None);
    draw_control_frame(ctx, id, r, Widget_Opt::None);
}

} // namespace qui2
