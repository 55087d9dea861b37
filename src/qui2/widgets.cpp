// The widgets: buttons, menus and drop-downs, labels and text. Tabs,
// headers and tree nodes are in widgets_headers.cpp; rulers, graphs,
// selectors and numbers in widgets_values.cpp.
//
// [SECTION] Buttons
// [SECTION] Menus and drop-downs
// [SECTION] Labels and text

#include "qui2/widgets.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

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
#include "qui2/widgets_internal.h"
#include "qui2/window.h"

namespace qui2 {

// [SECTION] Buttons

Control_Result button(Context& ctx, std::string_view label, std::string_view icon, Widget_Opt opts) {
    Control c = get_control(ctx, label, opts);
    // The flag is added to the same result the drawing below leaves untouched, so a caller may
    // test either Click or Submit.
    if (has(c.result, Control_Result::Click)) c.result |= Control_Result::Submit;
    if (!has(opts, Widget_Opt::No_Frame))
        add_rect_rounded(window_layer(ctx), to_float(c.rect), ctx.style.color(Color_Id::Widget),
                         corner_rounding(ctx, opts, c.rect), corner_mask(opts));
    draw_control_text_with_icon(ctx, c.id, c.rect, shown_text(label), icon, ctx.style.color(Color_Id::Text),
                                Font_Id::Font, opts);
    // Comes after the fill and the text so that the hover frame and press ripple lie over both.
    draw_control_frame(ctx, c.id, c.rect, opts);
    return c.result;
}

Control_Result button_outline(Context& ctx, std::string_view label, std::string_view icon, Widget_Opt opts) {
    // button() reads Widget from the style while it draws, so a colour with alpha 0 makes its fill
    // invisible without a separate code path. The push must be matched by the pop below on every
    // path, or later widgets would lose their fill too.
    push_color(ctx, Color_Id::Widget, Color{0, 0, 0, 0});
    const Control_Result result = button(ctx, label, icon, opts);
    if (!has(opts, Widget_Opt::No_Frame)) {
        // button() returns only its result, so the rectangle it occupied is read back from the
        // context. This has to happen before another control is placed.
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
    // The value has already been flipped, so the fill and icon show the new state in the frame of
    // the click. The pushed colour stands in for Widget until the pop, and the pair runs even when
    // No_Frame skips the fill.
    push_color(ctx, Color_Id::Widget, ctx.style.color(*value ? Color_Id::Widget_Selected : Color_Id::Widget));
    if (!has(opts, Widget_Opt::No_Frame)) draw_widget_fill(ctx, c.rect, ctx.style.color(Color_Id::Widget), opts);
    draw_control_icon(ctx, c.id, c.rect, *value ? icon_on : icon_off, opts);
    draw_control_frame(ctx, c.id, c.rect, opts);
    pop_color(ctx);
    return c.result;
}

Control_Result checkbox(Context& ctx, std::string_view label, bool* value, Widget_Opt opts) {
    MV_ASSERT(value != nullptr, "checkbox: no value to edit");
    // The whole cell is the control, so a click on the label text flips the value just as one on
    // the box does.
    Control c = get_control(ctx, label, opts);
    if (has(c.result, Control_Result::Click)) {
        *value = !*value;
        c.result |= Control_Result::Submit | Control_Result::Change;
    }
    // The icon is shifted right by one unit but the text starts exactly one box width in. With a
    // box of 20 and a unit of 1 pixel, the icon spans x+1 to x+21 and the text begins at x+20.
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
    // This compares the whole mask rather than testing one bit: an activation in a frame where no
    // button, or a second button as well, is in mouse_pressed does not submit.
    if (has(c.result, Control_Result::Activate) && ctx.io.mouse_pressed == bit(Mouse_Button::Left))
        c.result |= Control_Result::Submit;
    const Rect r = c.rect;
    if (!has(opts, Widget_Opt::No_Frame)) draw_widget_fill(ctx, r, ctx.style.color(Color_Id::Widget), opts);
    const Color text = ctx.style.color(Color_Id::Text);
    if (!show_arrow) {
        draw_control_text_with_icon(ctx, c.id, r, label, icon, text, Font_Id::Font, opts);
    } else {
        // The arrow takes a square as wide as the row is high, and the text gets the rest. In a
        // 120 by 24 cell the text has 96 pixels and the arrow starts at x+96. Both parts use the
        // head's id, so they react together.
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
    // Zero is ruled out because it stands for "no id"; without the test, a row without an id would
    // match an empty hover.
    const bool hovered = ctx.hover_id == c.id && c.id != 0;
    const bool released_here =
        hovered && (io.mouse_released & bit(Mouse_Button::Left)) && !io.mouse_drag_protection;
    // There are two ways to choose a row: a left release over it, wherever the press began, or an
    // ordinary Click reported by get_control. Joining them in one flag handles a frame in which
    // both hold as a single choice, and No_Interact blocks both.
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
    const Control_Result result = menu_item(ctx, label, command_chord_text(ctx.io.shortcuts, command), icon, opts);
    // By this point menu_item has already marked the enclosing popups as closed, so the command is
    // posted after that.
    if (has(result, Control_Result::Submit)) perform_shortcut(ctx, command);
    return result;
}

Control_Result dropdown(Context& ctx, std::string_view label, int64_t* selected,
                        std::span<const std::string_view> items, Widget_Opt opts) {
    MV_ASSERT(selected != nullptr, "dropdown: no selection to edit");
    const uint64_t id = get_id(ctx, label);
    // Everything up to pop_id is named inside this drop-down's scope. That lets every drop-down
    // use the same "#dropdown" name and lets two lists hold equal item texts without sharing ids.
    push_id_raw(ctx, id);
    // A selection that names no item shows an empty head rather than
    // reading past the list.
    const bool valid = *selected >= 0 && *selected < int64_t(items.size());
    // The head is settled before the list runs, so in the frame of a choice it still shows the old
    // item; the new one appears on the next call.
    const std::string_view head = valid ? items[size_t(*selected)] : std::string_view{};
    const Control_Result head_result = dropdown_button(ctx, head, {}, true, opts);
    if (has(head_result, Control_Result::Submit)) {
        // A press on the head toggles the list. The id is built from the same name and scope that
        // open_popup uses below; if either differed, an open list would not be found here and
        // could not be closed by its head.
        Window* w = get_window_by_id(ctx, get_id(ctx, "#dropdown"), Widget_Opt::Closed);
        if (w && w->open) {
            w->open = false;
        } else {
            open_popup_at_mouse(ctx, "#dropdown");
        }
    }
    Control_Result result = Control_Result::None;
    // The outcome is kept because end_popup is called whether or not the list is open, and needs
    // to be told which.
    const bool open = open_popup(ctx, "#dropdown");
    if (open) {
        for (size_t i = 0; i < items.size(); i++) {
            const Control_Result r =
                menu_item(ctx, items[i], {}, {}, Widget_Opt::Hand_Cursor | Widget_Opt::No_Round_Corners);
            if (!has(r, Control_Result::Submit)) continue;
            result |= Control_Result::Submit;
            // The comparison must come before the assignment. With 1 selected, choosing item 2
            // gives Submit and Change, while choosing item 1 again gives Submit alone. The loop
            // carries on after a choice so the remaining rows are still drawn this frame.
            if (int64_t(i) != *selected) result |= Control_Result::Change;
            *selected = int64_t(i);
        }
    }
    end_popup(ctx, open);
    pop_id(ctx);
    // The head and the rows are controls with ids of their own, and the head's id follows the
    // selected item's text. Setting the drop-down's own id last gives the caller one that stays
    // the same when the selection changes.
    ctx.last_id = id;
    return result;
}

void dropdown_enum(Context& ctx, std::string_view label, int64_t* value, std::span<const std::string_view> names) {
    std::vector<std::string> shown;
    shown.reserve(names.size());
    for (std::string_view n : names) shown.push_back(title_case(n));
    // These views point into the strings owned by `shown`, so they are taken only once that vector
    // is complete, and it must outlive the dropdown call. The title-case texts also serve as the
    // labels from which the row ids are made.
    std::vector<std::string_view> items(shown.begin(), shown.end());
    // The result is dropped, so a caller detects a change by comparing *value before and after.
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
    // The rule is placed from the text line's height, not the cell's, so it stays level with the
    // text in a taller cell. With r.y 100, a pitch of 20 and a unit of 1, it lies at 119.
    const int32_t y = r.y + line_pitch(ctx, Font_Id::Font) - resolve_unit(ctx, 1);
    const int32_t x1 =
        r.x + w + ctx.style.size(Size_Id::Padding_X) + get_text_width(" ", style_font(ctx, Font_Id::Font));
    const int32_t x2 = r.x + r.w;
    // For a cell at x 10 with 80 pixels of text, a padding of 4 and a space of 5, the rule would
    // start at 99. A cell 200 wide draws it up to 210; one 85 wide ends at 95 and gets none.
    if (x1 < x2) draw_dashed_rect(ctx, {x1, y}, {x2, y}, ctx.style.color(Color_Id::Dimmer), 1, 2);
}

void loading_indicator(Context& ctx, std::string_view text) {
    const Rect r = layout_next(ctx);
    const int32_t d = resolve_unit(ctx, 10);
    // Five turns pass each second: the whole part of the phase picks the dot and the fraction is
    // how far it has faded. At 0.9 s the phase is 4.5, so k is 4, the middle dot (4 mod 3 = 1) is
    // lit, and its weight is 0.5.
    const double phase = ctx.current_time * 5.0;
    const double k = std::floor(phase);
    const double f = phase - k;
    const int64_t lit = int64_t(std::fmod(k, 3.0));
    const Color on = ctx.style.color(Color_Id::Text), off = ctx.style.color(Color_Id::Dimmer);
    for (int32_t j = 0; j < 3; j++) {
        const double w = j == lit ? 1.0 - f : 0.0;
        // The weights add up to 1, so each channel stays between its two inputs and fits a byte.
        // At weight 0.5, channels of 200 and 100 give 150. Alpha is blended the same way.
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
    // Leaving before layout_push_rect is what keeps a cell without width from taking any room.
    if (probe.w <= 0) return;
    Font& f = style_font(ctx, font);
    const std::vector<std::string_view> lines = format_to_lines(f, text, probe.w);
    const int32_t pitch = line_pitch(ctx, font);
    // The pushed rectangle is what the following layout_next returns, so the two calls must stay
    // together and in this order.
    layout_push_rect(get_layout(ctx), {probe.x, probe.y, probe.w, pitch * int32_t(lines.size())});
    const Rect r = layout_next(ctx);
    // draw_text is given a baseline, not a top edge, so the first line is set down by 0.8 of the
    // scaled character height. A height of 20 with a line height of 1.5 puts it 24 below the top,
    // and later lines follow at the pitch of 30.
    int32_t baseline = r.y + int32_t(std::trunc(double(f.character_height) * 0.8 * ctx.style.line_height));
    const Color color = ctx.style.color(Color_Id::Text);
    for (std::string_view line : lines) {
        draw_text(ctx, {r.x, baseline}, trim_trailing_space(line), color, font);
        baseline += pitch;
    }
}

} // namespace qui2
