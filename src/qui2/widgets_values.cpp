// The widgets of values: the time ruler, line graphs, the panel and scale
// selectors, sliders, drag fields and value labels.
//
// [SECTION] Rulers, graphs and selectors
// [SECTION] Numbers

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
#include "qui2/widgets_internal.h"
#include "qui2/window.h"

namespace qui2 {

// [SECTION] Rulers, graphs and selectors

int64_t time_ruler_label_step(double s) {
    // Shows values and lets the user change them: a frame ruler, graphs, selectors, sliders and
    // number fields. The editable number widgets work on a double owned by the caller and first
    // offer their cell to number_textbox; while that is editing, the widget's own mouse handling
    // and drawing are skipped. Otherwise update_control reports the mouse, and a click can set
    // pending_number_edit in the shared text edit state to ask for typing. slider_position and
    // slider_value are the two directions of one curve and must be changed together. The graph of
    // single values feeds the one of points, and the scale selector is built from buttons,
    // scale_step and number_box.
    if (s > 40) return 1;
    // Each halving of c doubles the step, so for s below 10 labels stay 50 to 100 pixels apart: s
    // = 3 gives 20 frames, or 60 pixels, and s = 1 gives 80 frames. The step is 1 or a multiple of
    // 5, which time_ruler needs to reach each label when it walks in strides of 5.
    int64_t b = 5;
    // Bounded: past 2^40 frames between labels nothing more can be shown.
    for (double c = 10; c > s && b < (int64_t(1) << 40); c /= 2) b *= 2;
    return b;
}

void time_ruler(Context& ctx, const double* offset_ptr, const double* zoom_ptr) {
    MV_ASSERT(offset_ptr != nullptr && zoom_ptr != nullptr, "time_ruler: no offset or zoom");
    const Control c = get_control(ctx, "#timeruler", Widget_Opt::None);
    const Rect r = c.rect;
    // s is the width of one frame in pixels, and offset is in pixels too. The range test below is
    // written as a negation so that a NaN zoom also returns.
    const double s = *zoom_ptr * ctx.style.scale, offset = *offset_ptr;
    // Nothing sensible to draw, and the loops below would not end or would
    // overflow their frame numbers.
    if (!(s >= 1e-6 && s <= 1e6) || !std::isfinite(offset) || std::fabs(offset / s) > 1e15) return;
    const int32_t p1 = resolve_unit(ctx, 1), long_tick = resolve_unit(ctx, 7), short_tick = resolve_unit(ctx, 2);
    const Color color = ctx.style.color(Color_Id::Text_Dim);
    const int64_t b = time_ruler_label_step(s);
    double x = r.x - std::fmod(offset, s);
    // x is where frame t stands on screen. With s = 10 an offset of 25 gives t = 2 at r.x - 5. An
    // offset of -25 gives t = -2 at r.x + 5, which the next step moves to frame 0 at r.x + 25.
    int64_t t = int64_t(std::trunc(offset / s));
    // No negative frames: the ruler starts at frame 0.
    if (t < 0) x += double(-t) * s, t = 0;
    // Keeps the start of the ruler for the base line, since x moves on in the loop. If frame 0
    // lies past the right edge there is nothing to draw.
    const double x0 = x, end = double(r.x) + r.w;
    if (!(x0 < end)) return;
    // Below 6 pixels per frame only every 5th frame, below 0.8 only label
    // frames can draw anything: step over the others.
    const int64_t stride = s > 6 ? 1 : s > 0.8 ? 5 : b;
    // Moves t up to a multiple of the stride: t = 7 with stride 5 skips (5 - 2) % 5 = 3 frames.
    // The outer modulo makes the skip 0 when t already is one.
    if (int64_t skip = (stride - t % stride) % stride; skip) t += skip, x += double(skip) * s;
    for (; x < end; t += stride, x += double(stride) * s) {
        const int32_t xi = int32_t(std::trunc(x));
        const bool label = t % b == 0;
        if ((s > 6 || t % 5 == 0) && (s > 0.8 || label)) {
            // Labels get the long tick, and so does every 5th frame once frames are at least 5
            // pixels wide; the rest get the short one.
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
    // Puts the ruler's own ID back as the last one, whatever the drawing calls did to it.
    ctx.last_id = c.id;
}

Panel_Selector_Result panel_selector(Context& ctx, std::string_view label, std::span<const Panel_Selector_Group> groups) {
    const uint64_t id = get_id(ctx, label);
    push_id_raw(ctx, id);
    Panel_Selector_Result out;
    // The index counts through all groups in one sequence and is stored under the selector's own
    // ID.
    out.index = get_state_int(ctx, id, 0);
    const int32_t divider = ctx.style.size(Size_Id::Divider), item_h = ctx.style.size(Size_Id::Menu_Item_Height);
    int64_t running = 0;
    for (Panel_Selector_Group group : groups) {
        // Each item pushes one rect, so a group is cut to the number the layout can hold.
        const size_t n = std::min(group.size(), size_t(LAYOUT_MAX_RECTS));
        if (n == 0) continue;
        layout_row(ctx, {0}, {Unit(-int32_t(n) * (divider + item_h))}, true);
        const Rect g = layout_next(ctx);
        // Takes the gaps out before sharing the height: 3 items of 20 with a divider of 2 ask for
        // 66, and (66 - 4) / 3 gives 20 again.
        const int32_t e = (g.h - divider * int32_t(n - 1)) / int32_t(n);
        // Pushed from last to first because the layout hands out the latest rect first, so button
        // k gets rect k.
        for (size_t k = n; k-- > 0;)
            layout_push_rect(get_layout(ctx), {g.x, g.y + int32_t(k) * (divider + e), g.w, e});
        push_clip_rect(ctx, g, true, Widget_Opt::None);
        for (size_t k = 0; k < n; k++, running++) {
            const Panel_Selector_Item& item = group[k];
            push_color(ctx, Color_Id::Widget,
                       ctx.style.color(running == out.index ? Color_Id::Selected : Color_Id::Widget));
            // An icon equal to the label is treated as no icon.
            const std::string_view icon = item.icon == item.label ? std::string_view{} : item.icon;
            const Control_Result r = button(ctx, item.label, icon, Widget_Opt::No_Round_Corners | Widget_Opt::Hand_Cursor);
            pop_color(ctx);
            if (has(r, Control_Result::Activate)) {
                out.index = running;
                out.result = Control_Result::Submit | Control_Result::Change;
            }
        }
        // Items cut off above still count, so indices in later groups match the caller's own
        // numbering.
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
    // Points outside the range of -1 to 1 are cut off at the graph's edge by this clip.
    push_clip_rect(ctx, r, true, Widget_Opt::No_Round_Corners);
    if (marker) {
        const Color dim = ctx.style.color(Color_Id::Dimmer);
        // Uses the same mapping as the points, truncated to whole pixels. The marker is drawn
        // first, so the graph lies over it.
        const int32_t ym = int32_t(std::trunc(r.h * (1 - (*marker)[1]) * 0.5)) + r.y;
        const int32_t xm = int32_t(std::trunc(r.w * ((*marker)[0] + 1) * 0.5)) + r.x;
        draw_dashed_rect(ctx, {r.x + 1, ym}, {r.x + r.w, ym}, dim, 3, 3);
        draw_dashed_rect(ctx, {xm, r.y}, {xm, r.y + r.h}, dim, 3, 3);
    }
    auto screen = [&](const std::array<double, 2>& p) {
        // Maps -1 to 1 on both axes to the rect, with y pointing up: in a 100 by 50 rect at the
        // origin, (0.5, 1) lands at (75, 0).
        return Vec2f{float(r.x + r.w / 2.0 + p[0] * r.w / 2.0), float(r.y + r.h / 2.0 - p[1] * r.h / 2.0)};
    };
    const Color text = ctx.style.color(Color_Id::Text);
    // Joins neighboring points; with fewer than two, only the background and the marker appear.
    for (size_t i = 1; i < points.size(); i++)
        add_line_aa(list, screen(points[i]), screen(points[i - 1]), float(ctx.style.scale), text);
    pop_clip_rect(ctx);
}

void line_graph_1d(Context& ctx, std::span<const double> values, const std::array<double, 2>* marker) {
    std::vector<std::array<double, 2>> points;
    // The values run from right to left: three of them get x = 1, 0 and -1. They are used as y
    // unchanged, so they should lie between -1 and 1 to be visible.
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
    // Must stay sorted from large to small, because the first row that matches decides the step.
    static constexpr Row rows[] = {{200, 50}, {100, 25}, {10, 10}, {1, 1}, {0.1, 0.1}, {0.01, 0.01}, {0.001, 0.005}};
    // Going down, a value equal to a threshold uses the next finer row: 100 goes up to 125 but
    // down to 90, and 200 goes up to 250 but down to 175.
    for (const Row& row : rows)
        if (plus ? row.threshold <= v : row.threshold < v) return plus ? v + row.step : v - row.step;
    // Values below the smallest threshold, 0 and negatives among them, come back unchanged.
    return v;
}

Control_Result scale_selector(Context& ctx, std::string_view label, double* value, double min, double max) {
    MV_ASSERT(value != nullptr, "scale_selector: no value");
    const Rect r = layout_next(ctx);
    push_layout(ctx, r);
    push_clip_rect(ctx, get_layout(ctx).body, true, Widget_Opt::None);
    push_size(ctx, Size_Id::Spacing_X, 1);
    // The height is kept at 1 or more so that its negated unit stays a pixel size even for an
    // empty cell.
    layout_row(ctx, {22, 0, 22}, {Unit(-std::max(r.h, 1))}, true);
    push_id(ctx, label);
    const double before = *value;
    const Widget_Opt opts = Widget_Opt::Text_Align_Center | Widget_Opt::No_Round_Corners | Widget_Opt::Hand_Cursor;
    // Runs before the number box, which therefore already shows the lowered value; a step up is
    // made after the box and shows in the next call.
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
    // Compared after the clamp, so pressing plus at the maximum reports nothing, while a value
    // that came in out of range reports a change.
    return *value != before ? Control_Result::Submit | Control_Result::Change : Control_Result::None;
}

// [SECTION] Numbers

double slider_position(double v, double a, double b, double p) {
    if (!curve_defined(a, b, p)) return 0;
    const double e = 1.0 / p;
    // A range without negative values is one curve from a to b: for 0 to 100 with p = 2, v = 25
    // gives 0.25^0.5 = 0.5.
    if (a >= 0) return curve_pow((v - a) / (b - a), e);
    // z is the position of value 0, and each side of it has its own curve starting there. For -50
    // to 150, z is 0.25, and with p = 2 a value of 37.5 gives 0.25 + 0.75 * 0.5 = 0.625.
    const double z = -a / (b - a);
    if (v < 0) return z * (1 - curve_pow(v / a, e));
    return z + (1 - z) * curve_pow(v / b, e);
}

double slider_value(double t, double a, double b, double p) {
    if (!curve_defined(a, b, p)) return a;
    if (a >= 0) {
        const double tp = curve_pow(t, p);
        // This form yields exactly a at t = 0 and exactly b at t = 1.
        return tp * b + (1 - tp) * a;
    }
    const double z = -a / (b - a);
    if (t < z) return curve_pow(1 - t / z, p) * a;
    // Undoes the example of slider_position: t = 0.625 gives (0.375 / 0.75)^2 * 150 = 37.5.
    return curve_pow((t - z) / (1 - z), p) * b;
}

Control_Result slider(Context& ctx, std::string_view label, double* value, double a, double b, double p,
                      std::string_view suffix, std::string_view format, Widget_Opt opts) {
    MV_ASSERT(value != nullptr, "slider: no value to edit");
    const uint64_t id = get_id(ctx, label);
    push_id_raw(ctx, id);
    const uint64_t changed_id = get_id(ctx, "#changed");
    const Rect r = layout_next(ctx);
    // Remembers across calls whether the value has changed during the press, which tells a drag
    // from a plain click when the button is released.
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
    // An exact comparison: holding a second mouse button as well pauses the drag.
    const bool left_only = io.mouse_down == bit(Mouse_Button::Left);
    if (has(result, Control_Result::Held) && left_only && io.mouse_delta.x != 0 && p > 0) {
        // 300 pixels of travel sweep the range whatever the slider's width;
        // Shift alone makes it ten times finer.
        const double k = io.modifiers == bit(Modifier_Key::Shift) ? 3000.0 : 300.0;
        // The movement is added to the position, not the value, so the drag follows the curve.
        // From 50 in 0 to 100 with p = 1, 30 pixels give 0.5 + 0.1 and thus 60, or 51 with Shift.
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
    // NaN differs from itself, so without the second test a NaN value would report a change on
    // every call.
    if (v != *value && !(std::isnan(v) && std::isnan(*value))) {
        *value = v;
        result |= Control_Result::Change;
        changed = true;
    }
    // Must come after the click test above, or the release that ends a drag would open the text
    // field.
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
    // The key for "#changed" was made after the slider's own ID, so last_id has to be set back.
    ctx.last_id = id;
    return result;
}

Control_Result number_box(Context& ctx, std::string_view label, double* value, double min, double max,
                          std::string_view suffix, std::string_view format, Widget_Opt opts) {
    MV_ASSERT(value != nullptr, "number_box: no value to edit");
    const uint64_t id = get_id(ctx, label);
    const Rect r = layout_next(ctx);
    // Taken before number_textbox, which can write the value as typing ends; the comparison
    // further down then reports Submit and Change.
    const double before = *value;
    const Number_Textbox_Result typed = number_textbox(ctx, id, r, value, format, opts);
    Control_Result result = typed.result;
    if (!typed.editing) {
        result = update_control(ctx, id, r, opts & Widget_Opt::No_Interact);
        const bool interactive = !has(opts, Widget_Opt::No_Interact);
        // A box without interaction neither shows the text cursor nor starts typing.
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

// Takes a cell but makes no ID, so it cannot be hovered or clicked as a control.
void value_label(Context& ctx, double value, std::string_view suffix, std::string_view format) {
    draw_value_text(ctx, layout_next(ctx), value, suffix, format, Widget_Opt::None);
}

void number_drag(Context& ctx, std::string_view label, double* value, double min, double max, double step,
                 std::string_view suffix, std::string_view format) {
    MV_ASSERT(value != nullptr, "number_drag: no value to edit");
    const uint64_t id = get_id(ctx, label);
    const Rect r = layout_next(ctx);
    // Nothing is returned to the caller, who sees an edit only through the value itself.
    if (number_textbox(ctx, id, r, value, format, Widget_Opt::None).editing) return;

    const Control_Result result = update_control(ctx, id, r, Widget_Opt::None);
    Io& io = ctx.io;
    // A plain press starts a drag here, so typing needs Ctrl with the press or a double click.
    const bool ctrl = (io.modifiers & bit(Modifier_Key::Ctrl)) != 0;
    if (has(result, Control_Result::Activate) && (io.mouse_pressed & bit(Mouse_Button::Left)) &&
        (ctrl || io.click_count == 2))
        ctx.text_edit_state.pending_number_edit = id;

    if (has(result, Control_Result::Held)) {
        // A step of 0 means 1 per pixel; with a step of 0.5, moving 10 pixels adds 5. The bounds
        // are applied only while the field is held.
        const double s = step == 0 ? 1.0 : step;
        // max before min: bounds given the wrong way round give min rather
        // than undefined behaviour.
        *value = std::max(std::min(*value + double(io.mouse_delta.x) * s, max), min);
        // Comes after the movement has been used, since it puts the pointer back to where the
        // press was.
        hold_pointer_at_press(ctx);
    }

    add_rect_rounded(window_layer(ctx), to_float(r), ctx.style.color(Color_Id::Widget),
                     corner_rounding(ctx, Widget_Opt::None, r), ALL_CORNERS);
    draw_value_text(ctx, r, *value, suffix, format, Widget_Opt::None);
    draw_control_frame(ctx, id, r, Widget_Opt::None);
}

} // namespace qui2
