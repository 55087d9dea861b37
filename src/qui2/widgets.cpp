#include "qui2/widgets.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/utf8.h"
#include "qui2/common.h"
#include "qui2/control.h"
#include "qui2/control_draw.h"
#include "qui2/icons.h"
#include "qui2/layout.h"
#include "qui2/number_textbox.h"
#include "qui2/popup.h"
#include "qui2/renderer/draw.h"
#include "qui2/renderer/draw_list.h"
#include "qui2/renderer/font.h"
#include "qui2/shortcuts.h"
#include "qui2/split_view.h"
#include "qui2/textbox.h"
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

// The rounded background of a framed widget, corners by the options.
void draw_widget_fill(Context& ctx, Rect r, Color color, Widget_Opt opts) {
    add_rect_rounded(window_layer(ctx), to_float(r), color, corner_rounding(ctx, opts, r), corner_mask(opts));
}

// v clamped to [min, max], each bound lifted by its option; nothing when
// the range is empty (min = max means "no bounds" to the number widgets).
double clamp_to_bounds(double v, double min, double max, Widget_Opt opts) {
    if (min == max) return v;
    if (!has(opts, Widget_Opt::Allow_Out_Of_Upper_Bounds)) v = std::min(v, max);
    if (!has(opts, Widget_Opt::Allow_Out_Of_Lower_Bounds)) v = std::max(v, min);
    return v;
}

// base^e for a base > 0, else 0: a value outside the curve's side (below
// min, or NaN) lands at the side's start instead of at NaN.
double curve_pow(double base, double e) { return base > 0 ? std::pow(base, e) : 0.0; }

// The curve is defined for a finite, non-empty range and a positive power.
bool curve_defined(double min, double max, double power) {
    return std::isfinite(min) && std::isfinite(max) && min != max && power > 0 && std::isfinite(power);
}

// Pixels of `width` x t for the fill, bounded so that a value far past the
// range (allowed by the options) cannot overflow the conversion; the clip
// cuts the fill at the slider's edge anyway.
int32_t fill_width(int32_t width, double t) {
    const double w = double(width) * t;
    if (!(w > 0)) return 0;
    return int32_t(std::min(w, double(1 << 24)));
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

Control_Result icon_toggle(Context& ctx, std::string_view label, bool* value, std::string_view icon_off,
                           std::string_view icon_on, Widget_Opt opts) {
    MV_ASSERT(value != nullptr, "icon_toggle: no value to edit");
    Control c = get_control(ctx, label, opts);
    if (has(c.result, Control_Result::Click)) {
        *value = !*value;
        c.result |= Control_Result::Submit | Control_Result::Change;
    }
    push_color(ctx, Color_Id::Widget, ctx.style.color(*value ? Color_Id::Widget_Selected : Color_Id::Widget));
    if (!has(opts, Widget_Opt::No_Frame)) draw_widget_fill(ctx, c.rect, ctx.style.color(Color_Id::Widget), opts);
    draw_control_icon(ctx, c.id, c.rect, *value ? icon_on : icon_off, opts);
    draw_control_frame(ctx, c.id, c.rect, opts);
    pop_color(ctx);
    return c.result;
}

Control_Result checkbox(Context& ctx, std::string_view label, bool* value, Widget_Opt opts) {
    MV_ASSERT(value != nullptr, "checkbox: no value to edit");
    Control c = get_control(ctx, label, opts);
    if (has(c.result, Control_Result::Click)) {
        *value = !*value;
        c.result |= Control_Result::Submit | Control_Result::Change;
    }
    const int32_t box = ctx.style.size(Size_Id::Checkbox_Size);
    // No options: the box shows hover and press but never the Locked look.
    draw_control_icon(ctx, c.id, {c.rect.x + resolve_unit(ctx, 1), c.rect.y, box, c.rect.h},
                      *value ? "checkbox_true" : "checkbox_false", Widget_Opt::None);
    const std::string_view text = shown_text(label);
    if (!text.empty())
        draw_control_text(ctx, {c.rect.x + box, c.rect.y, c.rect.w - box, c.rect.h}, text,
                          ctx.style.color(Color_Id::Text), Font_Id::Font, Widget_Opt::None);
    return c.result;
}

Control_Result dropdown_button(Context& ctx, std::string_view label, std::string_view icon, bool show_arrow,
                               Widget_Opt opts) {
    Control c = get_control(ctx, label, opts);
    if (has(c.result, Control_Result::Activate) && ctx.io.mouse_pressed == bit(Mouse_Button::Left))
        c.result |= Control_Result::Submit;
    const Rect r = c.rect;
    if (!has(opts, Widget_Opt::No_Frame)) draw_widget_fill(ctx, r, ctx.style.color(Color_Id::Widget), opts);
    const Color text = ctx.style.color(Color_Id::Text);
    if (!show_arrow) {
        draw_control_text_with_icon(ctx, c.id, r, label, icon, text, Font_Id::Font, opts);
    } else {
        draw_control_text_with_icon(ctx, c.id, {r.x, r.y, r.w - r.h, r.h}, label, icon, text, Font_Id::Font, opts);
        draw_control_icon(ctx, c.id, {r.x + r.w - r.h, r.y, r.h, r.h}, "scroll_down", Widget_Opt::None);
    }
    draw_control_frame(ctx, c.id, r, opts);
    return c.result;
}

// [SECTION] Menus and drop-downs

Control_Result menu_item(Context& ctx, std::string_view label, std::string_view shortcut_text,
                         std::string_view icon, Widget_Opt opts) {
    Control c = get_control(ctx, label, opts);
    Io& io = ctx.io;
    // The row takes the hover although a button may be down, so that a
    // press on a drop-down head can be released on an entry.
    if (!has(opts, Widget_Opt::No_Interact) && c.id != 0 && mouse_over(ctx, c.rect) &&
        ctx.widget_counter >= ctx.hover_priority)
        take_hover(ctx, c.id, ctx.widget_counter, c.rect);
    const bool hovered = ctx.hover_id == c.id && c.id != 0;
    const bool released_here =
        hovered && (io.mouse_released & bit(Mouse_Button::Left)) && !io.mouse_drag_protection;
    const bool chosen = !has(opts, Widget_Opt::No_Interact) && (released_here || has(c.result, Control_Result::Click));
    if (chosen) c.result |= Control_Result::Submit;

    if (!has(opts, Widget_Opt::No_Frame))
        draw_widget_fill(ctx, c.rect, ctx.style.color(hovered ? Color_Id::Selected : Color_Id::Widget), opts);
    draw_control_text_with_icon(ctx, c.id, c.rect, shown_text(label), icon, ctx.style.color(Color_Id::Text),
                                Font_Id::Font_Bold, opts);
    if (!shortcut_text.empty())
        draw_control_text(ctx, c.rect, shortcut_text, ctx.style.color(Color_Id::Text_Dim), Font_Id::Font,
                          opts | Widget_Opt::Text_Align_Right);
    draw_control_frame(ctx, c.id, c.rect, opts);

    // The menu and every popup it was opened from close from the next frame on.
    if (chosen)
        for (Window* w : ctx.window_stack)
            if (w->popup) w->open = false;
    return c.result;
}

Control_Result menu_item_command(Context& ctx, std::string_view command, std::string_view label,
                                 std::string_view icon, Widget_Opt opts) {
    std::string keys;
    for (const Shortcut_Item& item : ctx.io.shortcuts.registered) {
        if (item.command != command) continue;
        keys = key_stroke_to_string(item.key_stroke);
        break;
    }
    const Control_Result result = menu_item(ctx, label, keys, icon, opts);
    if (has(result, Control_Result::Submit)) perform_shortcut(ctx, command);
    return result;
}

Control_Result dropdown(Context& ctx, std::string_view label, int64_t* selected,
                        std::span<const std::string_view> items, Widget_Opt opts) {
    MV_ASSERT(selected != nullptr, "dropdown: no selection to edit");
    const uint64_t id = get_id(ctx, label);
    push_id_raw(ctx, id);
    // A selection that names no item shows an empty head rather than
    // reading past the list.
    const bool valid = *selected >= 0 && *selected < int64_t(items.size());
    const std::string_view head = valid ? items[size_t(*selected)] : std::string_view{};
    const Control_Result head_result = dropdown_button(ctx, head, {}, true, opts);
    if (has(head_result, Control_Result::Submit)) {
        Window* w = get_window_by_id(ctx, get_id(ctx, "#dropdown"), Widget_Opt::Closed);
        if (w && w->open) {
            w->open = false;
        } else {
            open_popup_at_mouse(ctx, "#dropdown");
        }
    }
    Control_Result result = Control_Result::None;
    const bool open = open_popup(ctx, "#dropdown");
    if (open) {
        for (size_t i = 0; i < items.size(); i++) {
            const Control_Result r =
                menu_item(ctx, items[i], {}, {}, Widget_Opt::Hand_Cursor | Widget_Opt::No_Round_Corners);
            if (!has(r, Control_Result::Submit)) continue;
            result |= Control_Result::Submit;
            if (int64_t(i) != *selected) result |= Control_Result::Change;
            *selected = int64_t(i);
        }
    }
    end_popup(ctx, open);
    pop_id(ctx);
    ctx.last_id = id;
    return result;
}

void dropdown_enum(Context& ctx, std::string_view label, int64_t* value, std::span<const std::string_view> names) {
    std::vector<std::string> shown;
    shown.reserve(names.size());
    for (std::string_view n : names) shown.push_back(title_case(n));
    std::vector<std::string_view> items(shown.begin(), shown.end());
    dropdown(ctx, label, value, items, Widget_Opt::Hand_Cursor);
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

// [SECTION] Tabs and headers

namespace {

uint64_t state_id(Context& ctx, std::string_view label) {
    const uint64_t last = ctx.last_id;
    const uint64_t id = get_id(ctx, label);
    ctx.last_id = last;
    return id;
}

// The scope of item j of a row: (scope XOR j) x the FNV prime.
uint64_t indexed_scope(Context& ctx, uint64_t j) { return (id_seed(ctx) ^ j) * FNV_PRIME; }

} // namespace

Tab_Result tab_group(Context& ctx, std::string_view label, std::span<const std::string_view> tabs,
                     std::span<const Tab_Badge> badges, int64_t requested) {
    const Rect cell = layout_next(ctx);
    push_id(ctx, label);
    const uint64_t index_id = state_id(ctx, "#tab_idx");
    Tab_Result out;
    out.index = requested >= 0 ? requested : get_state_int(ctx, index_id, 0);
    const int64_t count = int64_t(tabs.size());
    if (count == 0) {
        // Nothing to lay out: the columns below would divide by zero.
        out.index = -1;
        pop_id(ctx);
        return out;
    }
    out.index = std::clamp<int64_t>(out.index, 0, count - 1);

    const Style& st = ctx.style;
    const int32_t pad = st.size(Size_Id::Padding_X), divider = st.size(Size_Id::Divider);
    Font& font = style_font(ctx, Font_Id::Font);
    int32_t widest = 0;
    for (std::string_view t : tabs) widest = std::max(widest, get_text_width(shown_text(t), font));
    const int32_t needed = std::max(st.size(Size_Id::Min_Tab_Width), widest) + 2 * pad + resolve_unit(ctx, 24);
    const int64_t columns = std::clamp<int64_t>((int64_t(cell.w) + divider) / (int64_t(needed) + divider), 1, count);
    const int64_t rows = (count + columns - 1) / columns;
    const int32_t c = int32_t(columns), r = int32_t(rows);
    const int32_t t = std::min(std::max(needed, st.size(Size_Id::Max_Tab_Width)), cell.w / c - divider);

    const Rect grid{cell.x, cell.y, t * c + std::max(0, divider * (c - 1)), cell.h * r + std::max(0, divider * (r - 1))};
    layout_push_rect(get_layout(ctx), grid);
    layout_next(ctx);
    push_clip_rect(ctx, grid, false, Widget_Opt::Round_Top_Corners_Only);
    for (int64_t j = 0; j < count; j++) {
        const int32_t col = int32_t(j % columns), row = int32_t(j / columns);
        layout_push_rect(get_layout(ctx), {cell.x + col * (t + divider), cell.y + row * (cell.h + divider), t, cell.h});
        const Control tab = get_control(ctx, tabs[size_t(j)], Widget_Opt::Text_Align_Center | Widget_Opt::No_Round_Corners);
        const bool on = j == out.index;
        draw_rect(ctx, tab.rect, st.color(on ? Color_Id::Accent : Color_Id::Widget));
        draw_control_text(ctx, tab.rect, shown_text(tabs[size_t(j)]), st.color(Color_Id::Text),
                          on ? Font_Id::Font_Bold : Font_Id::Font, Widget_Opt::Text_Align_Center);
        draw_control_frame(ctx, tab.id, tab.rect, Widget_Opt::No_Round_Corners);
        const Tab_Badge badge = size_t(j) < badges.size() ? badges[size_t(j)] : Tab_Badge{};
        if (!badge.icon.empty())
            draw_icon(ctx, {tab.rect.x, tab.rect.y, tab.rect.h, tab.rect.h}, badge.icon,
                      st.color(on ? Color_Id::Text : Color_Id::Dynamic_Accent));
        if (badge.count > 0)
            draw_control_text(ctx, tab.rect, "(" + std::to_string(badge.count) + ")",
                              st.color(on ? Color_Id::Text : Color_Id::Text_Highlight), Font_Id::Font,
                              Widget_Opt::Text_Align_Right);
        if (has(tab.result, Control_Result::Activate)) {
            out.index = j;
            out.result |= Control_Result::Change;
        }
    }
    pop_clip_rect(ctx);
    set_state(ctx, index_id, basic_int(out.index));
    pop_id(ctx);
    return out;
}

Tab_Result section_tab_group(Context& ctx, std::string_view label, std::span<const std::string_view> tabs,
                             int64_t requested) {
    push_id(ctx, label);
    const uint64_t index_id = state_id(ctx, "#tab_idx");
    Tab_Result out;
    out.index = requested >= 0 ? requested : get_state_int(ctx, index_id, 0);
    push_font(ctx, Font_Id::Font, ctx.style.fonts[size_t(Font_Id::Font_Small)]);
    const Rect cell = layout_next(ctx);
    push_layout(ctx, cell);
    layout_row(ctx, {}, {Unit(-cell.h)}, true);
    push_size(ctx, Size_Id::Spacing_X, 1);
    for (size_t j = 0; j < tabs.size(); j++) {
        const bool on = int64_t(j) == out.index;
        if (on) {
            push_font(ctx, Font_Id::Font, ctx.style.fonts[size_t(Font_Id::Font_Small_Bold)]);
        } else {
            push_color(ctx, Color_Id::Widget, Color{0, 0, 0, 0});
            push_color(ctx, Color_Id::Text, ctx.style.color(Color_Id::Text_Dim));
        }
        const int32_t w = get_text_width(tabs[j], style_font(ctx, Font_Id::Font)) + 2 * ctx.style.size(Size_Id::Padding_X);
        layout_row(ctx, {Unit(-std::max(w, 1))}, {}, false);
        const Control_Result r =
            button(ctx, tabs[j], {}, Widget_Opt::Text_Align_Center | Widget_Opt::Round_Top_Corners_Only);
        if (on) {
            pop_font(ctx);
        } else {
            pop_color(ctx);
            pop_color(ctx);
        }
        if (has(r, Control_Result::Activate)) {
            out.index = int64_t(j);
            out.result |= Control_Result::Change;
        }
    }
    pop_size(ctx);
    pop_layout(ctx);
    pop_font(ctx);
    set_state(ctx, index_id, basic_int(out.index));
    pop_id(ctx);
    return out;
}

void header(Context& ctx, std::string_view title, std::string_view subtitle, std::string_view icon,
            std::string_view attention) {
    const Rect cell = layout_next(ctx);
    push_layout(ctx, cell);
    push_id(ctx, title);
    layout_row(ctx, {0, 30}, {Size_Id::Header_Height}, true);
    const Rect first = layout_next(ctx);
    const int32_t pad = ctx.style.size(Size_Id::Padding_X);
    int32_t x = first.x;
    if (!icon.empty()) {
        const int32_t side = resolve_unit(ctx, 28);
        draw_control_icon(ctx, 0, {first.x, first.y, side, first.h}, icon, Widget_Opt::None);
        x += pad + side;
    }
    const int32_t right = first.x + first.w;
    push_size(ctx, Size_Id::Padding_X, 0);
    x += draw_control_text(ctx, {x, first.y, right - x, first.h}, title, ctx.style.color(Color_Id::Text),
                           Font_Id::Font2, Widget_Opt::None);
    x += get_text_width(" ", style_font(ctx, Font_Id::Font2));
    x += draw_control_text(ctx, {x, first.y, right - x, first.h}, subtitle, ctx.style.color(Color_Id::Text_Dim),
                           Font_Id::Font2, Widget_Opt::None);
    pop_size(ctx);
    if (!attention.empty()) {
        Rect mark = layout_next(ctx);
        mark.y += (mark.h - mark.w) / 2;
        mark.h = mark.w;
        layout_push_rect(get_layout(ctx), mark);
        button(ctx, "##attention", "attention_small", Widget_Opt::Text_Align_Center | Widget_Opt::No_Frame);
        if (ctx.hover_id == ctx.last_id) {
            push_font(ctx, Font_Id::Font, ctx.style.fonts[size_t(Font_Id::Font_Small)]);
            const Rect place{x + pad, cell.y + pad, right - x, cell.h - 2 * pad};
            const bool shown = begin_tooltip(ctx, place, true, false);
            if (shown) text_wrapped(ctx, attention, Font_Id::Font);
            end_tooltip(ctx, shown);
            pop_font(ctx);
        }
    }
    layout_row(ctx, {0}, {Size_Id::Height}, true);
    pop_id(ctx);
    pop_layout(ctx);
}

// [SECTION] Sections and tree nodes

Section_Result begin_section(Context& ctx, std::string_view label, std::string* search,
                             std::span<const Section_Button> buttons) {
    Section_Result out;
    push_font(ctx, Font_Id::Font, ctx.style.fonts[size_t(Font_Id::Font_Small)]);
    push_id(ctx, label);
    split_view(ctx, "#split", 24, false, nullptr, Split_Axis::Vertical);
    const Rect title = layout_next(ctx);
    draw_rect(ctx, title, ctx.style.color(Color_Id::Background2));
    push_layout(ctx, title);
    push_size(ctx, Size_Id::Spacing_X, 0);

    const uint64_t search_id = state_id(ctx, "#search");
    bool open = search && get_state_bool(ctx, search_id, false);
    // Sixteen columns a row: handle, title and margin leave 13 for buttons.
    const size_t room = SECTION_MAX_BUTTONS - (search ? 1 : 0);
    const std::span<const Section_Button> shown_buttons = buttons.first(std::min(buttons.size(), room));
    std::vector<Unit> widths{18, 0};
    if (search) widths.push_back(open ? 172 : 20);
    for (size_t j = 0; j < shown_buttons.size(); j++) widths.push_back(20);
    widths.push_back(4);
    const Unit row_height[] = {Unit(-std::max(title.h, 1))};
    layout_row(ctx, widths, row_height, true);

    const Control_Result handle = button(ctx, "", "section_drag",
                                         Widget_Opt::Text_Align_Center | Widget_Opt::No_Highlight | Widget_Opt::No_Frame);
    if (has(handle, Control_Result::Activate)) {
        out.result |= Control_Result::Submit;
        out.index = -1;
    }
    const Rect title_cell = layout_next(ctx);

    if (search) {
        const bool command = shortcut_performed(ctx, "search-section");
        const bool was_open = open && !command;
        open = open || command;
        bool column_taken = false;
        if (!open) {
            const Control_Result r = button(ctx, "##search", "search",
                                            Widget_Opt::Hand_Cursor | Widget_Opt::No_Frame | Widget_Opt::Text_Align_Center);
            tooltip(ctx, "Open search box", {}, false, false);
            column_taken = true;
            open = has(r, Control_Result::Submit);
        }
        if (open) {
            // The box belongs to the string it edits.
            const uint64_t box_id = (id_seed(ctx) ^ uint64_t(reinterpret_cast<uintptr_t>(search))) * FNV_PRIME;
            ctx.last_id = box_id;
            const Widget_Opt box_opts = Widget_Opt::Update_On_Change | Widget_Opt::Search_Icon | Widget_Opt::Clear_Icon;
            if (was_open) {
                textbox_raw(ctx, box_id, layout_next(ctx), search, "Search", box_opts);
            } else {
                // Just opened: this frame's column is still the narrow one.
                if (!column_taken) layout_next(ctx);
                layout_push_rect(get_layout(ctx), {});
                textbox_raw(ctx, box_id, layout_next(ctx), search, "Search", box_opts);
                ctx.active_id = box_id;
                ctx.updated_active = true;
            }
            if (ctx.active_id != box_id && search->empty()) open = false;
        }
        set_state(ctx, search_id, basic_bool(open));
    }

    for (size_t j = 0; j < shown_buttons.size(); j++) {
        push_id_raw(ctx, indexed_scope(ctx, j));
        const Control_Result r = button(ctx, "##icon", shown_buttons[j].icon,
                                        Widget_Opt::Hand_Cursor | Widget_Opt::No_Frame | Widget_Opt::Text_Align_Center);
        if (!shown_buttons[j].tooltip.empty()) tooltip(ctx, shown_buttons[j].tooltip, {}, false, false);
        if (has(r, Control_Result::Submit)) {
            out.result |= Control_Result::Submit;
            out.index = int64_t(j);
        }
        pop_id(ctx);
    }
    pop_size(ctx);
    pop_layout(ctx);
    // Out before the body, which split_view queued under it.
    layout_push_rect(get_layout(ctx), title_cell);
    pop_font(ctx);
    return out;
}

void end_section(Context& ctx) { pop_id(ctx); }

bool begin_treenode(Context& ctx, std::string_view label, std::string_view icon, bool default_open,
                    std::span<const std::array<int64_t, 2>> highlights, Rect override_rect, std::string_view popup,
                    Widget_Opt opts) {
    layout_row(ctx, {0}, {}, true);
    const uint64_t id = get_id(ctx, label);
    const Rect row = layout_next(ctx);
    Rect control = row;
    if (override_rect.w != 0) control.x = override_rect.x, control.w = override_rect.w;
    const Control_Result result = update_control(ctx, id, control, opts);
    if (!has(opts, Widget_Opt::No_Frame))
        draw_widget_fill(ctx, control, ctx.style.color(Color_Id::Treenode_Background), opts);

    bool open = get_state_bool(ctx, id, default_open);
    const bool toggles = !has(opts, Widget_Opt::No_Toggle);
    if (toggles && has(result, Control_Result::Click)) {
        open = !open;
        set_state(ctx, id, basic_bool(open));
    } else if (!toggles && open) {
        open = false;
        set_state(ctx, id, basic_bool(false));
    }

    int32_t x = row.x;
    if (!icon.empty()) {
        draw_control_icon(ctx, id, {x, row.y, row.h, row.h}, icon, Widget_Opt::None);
        x += row.h;
    }
    const std::string_view arrow = !toggles ? "blank" : open ? "minimize_cell" : "expand_cell";
    draw_control_icon(ctx, id, {x, row.y, row.h, row.h}, arrow, Widget_Opt::None);
    x += row.h;
    push_size(ctx, Size_Id::Padding_X, 0);
    draw_control_frame_text(ctx, {x, row.y, row.x + row.w - x, row.h}, shown_text(label), highlights, opts);
    pop_size(ctx);
    draw_control_frame(ctx, id, control, opts);
    if (has(result, Control_Result::Right_Click) && !popup.empty()) open_popup_at_mouse(ctx, popup);

    if (open) {
        layout_row(ctx, {Size_Id::Treenode_Indent, 0}, {}, true);
        layout_next(ctx);
        push_layout(ctx, layout_next(ctx));
        push_id_raw(ctx, id);
    }
    ctx.last_id = id;
    ctx.last_rect = control;
    return open;
}

void end_treenode(Context& ctx, bool open) {
    if (!open) return;
    pop_id(ctx);
    pop_layout(ctx);
    layout_row(ctx, {0}, {Size_Id::Height}, true);
}

// [SECTION] Rulers, graphs and selectors

int64_t time_ruler_label_step(double s) {
    if (s > 40) return 1;
    int64_t b = 5;
    // Bounded: past 2^40 frames between labels nothing more can be shown.
    for (double c = 10; c > s && b < (int64_t(1) << 40); c /= 2) b *= 2;
    return b;
}

void time_ruler(Context& ctx, const double* offset_ptr, const double* zoom_ptr) {
    MV_ASSERT(offset_ptr != nullptr && zoom_ptr != nullptr, "time_ruler: no offset or zoom");
    const Control c = get_control(ctx, "#timeruler", Widget_Opt::None);
    const Rect r = c.rect;
    const double s = *zoom_ptr * ctx.style.scale, offset = *offset_ptr;
    // Nothing sensible to draw, and the loops below would not end or would
    // overflow their frame numbers.
    if (!(s >= 1e-6 && s <= 1e6) || !std::isfinite(offset) || std::fabs(offset / s) > 1e15) return;
    const int32_t p1 = resolve_unit(ctx, 1), long_tick = resolve_unit(ctx, 7), short_tick = resolve_unit(ctx, 2);
    const Color color = ctx.style.color(Color_Id::Text_Dim);
    const int64_t b = time_ruler_label_step(s);
    double x = r.x - std::fmod(offset, s);
    int64_t t = int64_t(std::trunc(offset / s));
    // No negative frames: the ruler starts at frame 0.
    if (t < 0) x += double(-t) * s, t = 0;
    const double x0 = x, end = double(r.x) + r.w;
    if (!(x0 < end)) return;
    // Below 6 pixels per frame only every 5th frame, below 0.8 only label
    // frames can draw anything: step over the others.
    const int64_t stride = s > 6 ? 1 : s > 0.8 ? 5 : b;
    if (int64_t skip = (stride - t % stride) % stride; skip) t += skip, x += double(skip) * s;
    for (; x < end; t += stride, x += double(stride) * s) {
        const int32_t xi = int32_t(std::trunc(x));
        const bool label = t % b == 0;
        if ((s > 6 || t % 5 == 0) && (s > 0.8 || label)) {
            const int32_t h = label ? long_tick : (t % 5 != 0 || s < 5) ? short_tick : long_tick;
            draw_rect(ctx, {xi, r.y + r.h - p1 - h, p1, h}, color);
        }
        if (label)
            draw_control_text(ctx, {xi - 20 * p1, r.y, 40 * p1, r.h / 2}, base::tprintf("%lld", (long long)t), color, Font_Id::Font_Small,
                              Widget_Opt::Text_Align_Center | Widget_Opt::No_Ellipses);
        time_ruler_subdivide(ctx, x, s, r, short_tick, p1, color, double(t), 0.5);
    }
    const int32_t xs = int32_t(std::trunc(x0));
    draw_rect(ctx, {xs, r.y + r.h - p1, r.x + r.w - xs, p1}, color);
    ctx.last_id = c.id;
}

Panel_Selector_Result panel_selector(Context& ctx, std::string_view label, std::span<const Panel_Selector_Group> groups) {
    const uint64_t id = get_id(ctx, label);
    push_id_raw(ctx, id);
    Panel_Selector_Result out;
    out.index = get_state_int(ctx, id, 0);
    const int32_t divider = ctx.style.size(Size_Id::Divider), item_h = ctx.style.size(Size_Id::Menu_Item_Height);
    int64_t running = 0;
    for (Panel_Selector_Group group : groups) {
        const size_t n = std::min(group.size(), size_t(LAYOUT_MAX_RECTS));
        if (n == 0) continue;
        layout_row(ctx, {0}, {Unit(-int32_t(n) * (divider + item_h))}, true);
        const Rect g = layout_next(ctx);
        const int32_t e = (g.h - divider * int32_t(n - 1)) / int32_t(n);
        for (size_t k = n; k-- > 0;)
            layout_push_rect(get_layout(ctx), {g.x, g.y + int32_t(k) * (divider + e), g.w, e});
        push_clip_rect(ctx, g, true, Widget_Opt::None);
        for (size_t k = 0; k < n; k++, running++) {
            const Panel_Selector_Item& item = group[k];
            push_color(ctx, Color_Id::Widget,
                       ctx.style.color(running == out.index ? Color_Id::Selected : Color_Id::Widget));
            const std::string_view icon = item.icon == item.label ? std::string_view{} : item.icon;
            const Control_Result r = button(ctx, item.label, icon, Widget_Opt::No_Round_Corners | Widget_Opt::Hand_Cursor);
            pop_color(ctx);
            if (has(r, Control_Result::Activate)) {
                out.index = running;
                out.result = Control_Result::Submit | Control_Result::Change;
            }
        }
        running += int64_t(group.size() - n);
        pop_clip_rect(ctx);
    }
    set_state(ctx, id, basic_int(out.index));
    pop_id(ctx);
    return out;
}

void line_graph_2d(Context& ctx, std::span<const std::array<double, 2>> points, const std::array<double, 2>* marker) {
    const Rect r = layout_next(ctx);
    Draw_List& list = window_layer(ctx);
    add_rect_rounded(list, to_float(r), ctx.style.color(Color_Id::Background4),
                     corner_rounding(ctx, Widget_Opt::None, r), ALL_CORNERS);
    push_clip_rect(ctx, r, true, Widget_Opt::No_Round_Corners);
    if (marker) {
        const Color dim = ctx.style.color(Color_Id::Dimmer);
        const int32_t ym = int32_t(std::trunc(r.h * (1 - (*marker)[1]) * 0.5)) + r.y;
        const int32_t xm = int32_t(std::trunc(r.w * ((*marker)[0] + 1) * 0.5)) + r.x;
        draw_dashed_rect(ctx, {r.x + 1, ym}, {r.x + r.w, ym}, dim, 3, 3);
        draw_dashed_rect(ctx, {xm, r.y}, {xm, r.y + r.h}, dim, 3, 3);
    }
    auto screen = [&](const std::array<double, 2>& p) {
        return Vec2f{float(r.x + r.w / 2.0 + p[0] * r.w / 2.0), float(r.y + r.h / 2.0 - p[1] * r.h / 2.0)};
    };
    const Color text = ctx.style.color(Color_Id::Text);
    for (size_t i = 1; i < points.size(); i++)
        add_line_aa(list, screen(points[i]), screen(points[i - 1]), float(ctx.style.scale), text);
    pop_clip_rect(ctx);
}

void line_graph_1d(Context& ctx, std::span<const double> values, const std::array<double, 2>* marker) {
    std::vector<std::array<double, 2>> points;
    const size_t n = values.size();
    // One value has no x of its own (0 / 0) and no line: it is left out.
    if (n >= 2)
        for (size_t i = 0; i < n; i++) points.push_back({(1 - double(i) / double(n - 1)) * 2 - 1, values[i]});
    line_graph_2d(ctx, points, marker);
}

double scale_step(double v, bool plus) {
    struct Row {
        double threshold, step;
    };
    static constexpr Row rows[] = {{200, 50}, {100, 25}, {10, 10}, {1, 1}, {0.1, 0.1}, {0.01, 0.01}, {0.001, 0.005}};
    for (const Row& row : rows)
        if (plus ? row.threshold <= v : row.threshold < v) return plus ? v + row.step : v - row.step;
    return v;
}

Control_Result scale_selector(Context& ctx, std::string_view label, double* value, double min, double max) {
    MV_ASSERT(value != nullptr, "scale_selector: no value");
    const Rect r = layout_next(ctx);
    push_layout(ctx, r);
    push_clip_rect(ctx, get_layout(ctx).body, true, Widget_Opt::None);
    push_size(ctx, Size_Id::Spacing_X, 1);
    layout_row(ctx, {22, 0, 22}, {Unit(-std::max(r.h, 1))}, true);
    push_id(ctx, label);
    const double before = *value;
    const Widget_Opt opts = Widget_Opt::Text_Align_Center | Widget_Opt::No_Round_Corners | Widget_Opt::Hand_Cursor;
    if (has(button(ctx, "##minus", "step_minus", opts), Control_Result::Submit)) *value = scale_step(*value, false);
    push_color(ctx, Color_Id::Background, ctx.style.color(Color_Id::Widget));
    number_box(ctx, "Scaling Factor", value, min, max, "", "%.0f%%",
               Widget_Opt::Text_Align_Center | Widget_Opt::No_Round_Corners);
    pop_color(ctx);
    if (has(button(ctx, "##plus", "step_plus", opts), Control_Result::Submit)) *value = scale_step(*value, true);
    *value = std::max(std::min(*value, max), min);
    pop_id(ctx);
    pop_size(ctx);
    pop_clip_rect(ctx);
    pop_layout(ctx);
    return *value != before ? Control_Result::Submit | Control_Result::Change : Control_Result::None;
}

// [SECTION] Numbers

double slider_position(double v, double a, double b, double p) {
    if (!curve_defined(a, b, p)) return 0;
    const double e = 1.0 / p;
    if (a >= 0) return curve_pow((v - a) / (b - a), e);
    const double z = -a / (b - a);
    if (v < 0) return z * (1 - curve_pow(v / a, e));
    return z + (1 - z) * curve_pow(v / b, e);
}

double slider_value(double t, double a, double b, double p) {
    if (!curve_defined(a, b, p)) return a;
    if (a >= 0) {
        const double tp = curve_pow(t, p);
        return tp * b + (1 - tp) * a;
    }
    const double z = -a / (b - a);
    if (t < z) return curve_pow(1 - t / z, p) * a;
    return curve_pow((t - z) / (1 - z), p) * b;
}

Control_Result slider(Context& ctx, std::string_view label, double* value, double a, double b, double p,
                      std::string_view suffix, std::string_view format, Widget_Opt opts) {
    MV_ASSERT(value != nullptr, "slider: no value to edit");
    const uint64_t id = get_id(ctx, label);
    push_id_raw(ctx, id);
    const uint64_t changed_id = get_id(ctx, "#changed");
    const Rect r = layout_next(ctx);
    bool changed = get_state_bool(ctx, changed_id, false);

    const Number_Textbox_Result typed = number_textbox(ctx, id, r, value, format, opts);
    if (typed.editing) {
        set_state(ctx, changed_id, basic_bool(changed));
        pop_id(ctx);
        ctx.last_id = id;
        return typed.result;
    }

    double v = *value;
    Control_Result result = update_control(ctx, id, r, opts);
    Io& io = ctx.io;
    if (ctx.active_id == id) io.mouse_cursor = Mouse_Cursor::None;
    const bool left_only = io.mouse_down == bit(Mouse_Button::Left);
    if (has(result, Control_Result::Held) && left_only && io.mouse_delta.x != 0 && p > 0) {
        // 300 pixels of travel sweep the range whatever the slider's width;
        // Shift alone makes it ten times finer.
        const double k = io.modifiers == bit(Modifier_Key::Shift) ? 3000.0 : 300.0;
        const double t = std::clamp(slider_position(v, a, b, p) + double(io.mouse_delta.x) / k, 0.0, 1.0);
        v = std::max(std::min(slider_value(t, a, b, p), b), a);
    }
    if (has(result, Control_Result::Held) && left_only) hold_pointer_at_press(ctx);
    if (has(result, Control_Result::Click) && !changed) {
        // A click that moved nothing types the value.
        ctx.active_id = id;
        ctx.updated_active = true;
        ctx.text_edit_state.pending_number_edit = id;
    }
    v = clamp_to_bounds(v, a, b, opts);
    if (v != *value && !(std::isnan(v) && std::isnan(*value))) {
        *value = v;
        result |= Control_Result::Change;
        changed = true;
    }
    if (has(result, Control_Result::Deactivate)) changed = false;

    // The rounded clip is cut to the one in force: a slider scrolled out of
    // its panel stays hidden.
    const bool clipped = !has(opts, Widget_Opt::No_Round_Corners);
    if (clipped) push_clip_rect(ctx, r, true, opts);
    draw_rect(ctx, r, ctx.style.color(Color_Id::Widget));
    draw_rect(ctx, {r.x, r.y, fill_width(r.w, slider_position(v, a, b, p)), r.h},
              ctx.style.color(Color_Id::Widget_Highlight));
    draw_value_text(ctx, r, v, suffix, format, opts);
    if (clipped) pop_clip_rect(ctx);
    draw_control_frame(ctx, id, r, opts);

    set_state(ctx, changed_id, basic_bool(changed));
    pop_id(ctx);
    ctx.last_id = id;
    return result;
}

Control_Result number_box(Context& ctx, std::string_view label, double* value, double min, double max,
                          std::string_view suffix, std::string_view format, Widget_Opt opts) {
    MV_ASSERT(value != nullptr, "number_box: no value to edit");
    const uint64_t id = get_id(ctx, label);
    const Rect r = layout_next(ctx);
    const double before = *value;
    const Number_Textbox_Result typed = number_textbox(ctx, id, r, value, format, opts);
    Control_Result result = typed.result;
    if (!typed.editing) {
        result = update_control(ctx, id, r, opts & Widget_Opt::No_Interact);
        const bool interactive = !has(opts, Widget_Opt::No_Interact);
        if (interactive && ctx.hover_id == id) ctx.io.mouse_cursor = Mouse_Cursor::I_Beam;
        // A single click starts typing.
        if (interactive && has(result, Control_Result::Activate)) ctx.text_edit_state.pending_number_edit = id;
        if (!has(opts, Widget_Opt::No_Frame)) draw_widget_fill(ctx, r, ctx.style.color(Color_Id::Widget), opts);
        draw_value_text(ctx, r, *value, suffix, format, opts);
        if (*value != before) result |= Control_Result::Submit | Control_Result::Change;
    }
    *value = clamp_to_bounds(*value, min, max, opts);
    ctx.last_id = id;
    return result;
}

void value_label(Context& ctx, double value, std::string_view suffix, std::string_view format) {
    draw_value_text(ctx, layout_next(ctx), value, suffix, format, Widget_Opt::None);
}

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
