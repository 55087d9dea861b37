// One key wherever the timeline shows keys (a lane's strip or the curve
// editor): its marker, click and box selection, the play head on a click,
// the tooltip with its value and time, and the key popup "#edit_value"
// with the value and time editors, the interpolation and handle menus,
// alignment, view fitting and the clipboard commands.
//
// [SECTION] Rules
// [SECTION] Value editor
// [SECTION] Tooltip and popup
// [SECTION] Key marker

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <type_traits>
#include <variant>

#include "app/core/project.h"
#include "app/ui/timeline/ui_timeline.h"
#include "app/ui/timeline/ui_timeline_internal.h"
#include "app/ui/timeline/ui_timeline_keys.h"
#include "graph/automation.h"
#include "graph/node_simulation.h"
#include "graph/parameters.h"
#include "qui2/control.h"
#include "qui2/control_draw.h"
#include "qui2/icons.h"
#include "qui2/layout.h"
#include "qui2/popup.h"
#include "qui2/renderer/draw.h"
#include "qui2/renderer/draw_list.h"
#include "qui2/shortcuts.h"
#include "qui2/widgets.h"
#include "qui2/window.h"

namespace app {

using namespace timeline_detail;

// [SECTION] Rules

int64_t enum_index_from_key_value(double value, int64_t count) {
    // Splits 0..1 into count equal bands from the top down, so the first entry lies at value 1.
    // With count = 4, value 0.875 gives trunc(0.5) = 0 and value 0.125 gives trunc(3.5) = 3.
    // Without entries the result is 0, which callers must not use as a subscript.
    if (count <= 0) return 0;
    const double i = std::trunc(double(count) * (1.0 - value));
    // A NaN fails the comparison and gives 0. A value of minus infinity gives the last entry and
    // plus infinity the first, matching the direction of the bands.
    if (!std::isfinite(i)) return i > 0 ? count - 1 : 0;
    // The inner clamp works on the double, because converting one that int64_t cannot hold is
    // undefined. The outer clamp handles value 0, where i equals count.
    return std::clamp<int64_t>(int64_t(std::clamp(i, -1.0, double(count))), 0, count - 1);
}

// Returns the middle of the entry's band, so that rounding cannot tip the way back into a
// neighbour: of 4 entries, index 0 gives 0.875 and index 3 gives 0.125, and
// enum_index_from_key_value returns 0 and 3 again. The index is not clamped here; the caller has
// to do it.
double key_value_from_enum_index(int64_t index, int64_t count) {
    if (count <= 0) return 0;
    return 1.0 - (double(index) + 0.5) / double(count);
}

// The middle value 0.5 counts as true, and NaN as false.
bool bool_from_key_value(double value) { return value >= 0.5; }

// Switching to Aligned makes the handles exact mirrors by averaging the left one with the negated
// right one. Deltas (-1, 0) and (3, 2) become (-2, -1) and (2, 1). A key that is already Aligned,
// or a change to another type, leaves the tangents untouched.
void set_key_handle_type(graph::Key& key, graph::Tangent_Handle_Type type) {
    if (type == graph::Tangent_Handle_Type::Aligned && key.handle_type != graph::Tangent_Handle_Type::Aligned) {
        graph::Tangent& t0 = key.tangents[0];
        graph::Tangent& t1 = key.tangents[1];
        const double dt = (t0.delta_time - t1.delta_time) / 2, dv = (t0.delta_value - t1.delta_value) / 2;
        t0.delta_time = dt;
        t0.delta_value = dv;
        t1.delta_time = -dt;
        t1.delta_value = -dv;
    }
    key.handle_type = type;
}

// Copies the defaults of a new key. The tangents carry the interpolation mode too, so that is
// reset along with the handle shape; time and value stay.
void reset_key_handle(graph::Key& key) {
    const graph::Key fresh;
    key.handle_type = fresh.handle_type;
    key.tangents = fresh.tangents;
}

// Chooses zoom and scroll so that the markers at t_min and t_max just fit, with half a marker
// spare on each side and the scrollbar's width left free. Width 1030, scrollbar 10, height 20,
// scale 1 and times 2 to 12 give zoom 100 and scroll 190, which puts the first key at 10 and the
// last at 1010. On false, tl is unchanged.
bool fit_view_horizontally(Timeline_Context& tl, double t_min, double t_max, const Fit_Metrics& m) {
    const double span = t_max - t_min;
    // Keys that all share one time have no span to fit, and the negated form also refuses NaN.
    if (!(span > 0) || !std::isfinite(span) || !(m.scale > 0)) return false;
    const double zoom = (m.width - m.scrollbar - 2.0 * double(m.height / 2)) / span / m.scale;
    // A zoom outside the limits is refused, not clamped, since a clamped one would no longer fit
    // the span.
    if (!std::isfinite(zoom) || zoom < TIMELINE_MIN_ZOOM || zoom > TIMELINE_MAX_ZOOM) return false;
    tl.zoom[0] = zoom;
    // The scroll goes no further left than the padding, so keys close to time 0 may sit slightly
    // off the exact fit.
    tl.scroll[0] = std::max(-double(m.padding_x), zoom * t_min * m.scale - double(m.height / 2));
    return true;
}

// Puts v_max on the top row of the curve area and v_min on the bottom: 0.25 to 0.75 gives zoom 2
// and scroll 0.25. Both fields are written only after the checks, so false means nothing changed.
// Equal values have no span and are refused.
bool fit_view_vertically(Timeline_Context& tl, double v_min, double v_max) {
    const double span = v_max - v_min;
    if (!(span > 0) || !std::isfinite(span)) return false;
    const double zoom = 1.0 / span;
    if (!std::isfinite(zoom) || zoom > TIMELINE_MAX_ZOOM) return false;
    tl.scroll[1] = 1.0 - v_max;
    tl.zoom[1] = zoom;
    return true;
}

// [SECTION] Value editor

namespace {

void text_cell(qui2::Context& ctx, std::string_view text) {
    qui2::draw_control_text(ctx, qui2::layout_next(ctx), text, style_color(ctx, Color_Id::Text), qui2::Font_Id::Font,
                            Widget_Opt::None);
}

} // namespace

// Shows or edits a key's normalised value in the parameter's own terms. No_Frame makes it a pure
// display, as the tooltip uses it; otherwise the key is written only when the control reports or
// shows a change. The caller provides the layout cell.
void ui_timeline_key_value_widget(qui2::Context& ctx, graph::Node* node, int64_t parameter, int64_t component,
                                  graph::Key* key, Widget_Opt options) {
    const graph::Parameter_Info& info = graph::parameter_info(node, parameter);
    const std::array<double, 2> bounds = graph::get_parameter_bounds(node, parameter);
    const bool read_only = has(options, Widget_Opt::No_Frame);
    options = options | parameter_bounds_options(info.bounds_mode);
    const graph::Parameter_Value_Ptr field = graph::get_parameter_value_ptr(node, parameter);
    // Scoped by the field in the node (the component's own field for
    // reals), so each component's editor keeps its own state.
    const void* scope = std::visit(
        [](auto p) -> const void* {
            // Field alternatives that are not pointers give a null scope.
            if constexpr (std::is_pointer_v<decltype(p)>) return p;
            else return nullptr;
        },
        field);
    std::array<double*, 4> numbers{};
    const graph::Value_Type type = graph::get_parameter_value_type(info);
    if (type == graph::Value_Type::F64 || type == graph::Value_Type::F64_2 || type == graph::Value_Type::F64_3 ||
        type == graph::Value_Type::F64_4) {
        const int n = graph::parameter_number_fields(node, parameter, numbers);
        // With a component out of range or without a field of its own, the scope stays the
        // parameter's field.
        if (component >= 0 && component < n && numbers[size_t(component)]) scope = numbers[size_t(component)];
    }
    // Popped after the switch, so a case has to leave with break; a return would leave the id
    // stack unbalanced.
    qui2::push_id_ptr(ctx, scope);
    switch (type) {
    case graph::Value_Type::Parameter_Enum: {
        std::vector<std::string> names;
        for (std::string_view n : graph::get_parameter_array_info(node, parameter))
            names.push_back(graph::prettify_names(n));
        const int64_t count = int64_t(names.size());
        int64_t index = enum_index_from_key_value(key->value, count);
        if (read_only) {
            text_cell(ctx, count > 0 ? std::string_view(names[size_t(index)]) : std::string_view("???"));
            break;
        }
        // These views point into names, which therefore has to stay alive and unmodified until the
        // dropdown call is done.
        std::vector<std::string_view> items(names.begin(), names.end());
        const Control_Result r = qui2::dropdown(ctx, "#value", &index, items, options | Widget_Opt::Hand_Cursor);
        // Only a real choice rewrites the key. Merely showing the dropdown does not snap a value
        // lying between two band middles. Changes are ignored for an empty list, which has no
        // entry to store.
        if (has(r, Control_Result::Change) && count > 0)
            key->value = key_value_from_enum_index(std::clamp<int64_t>(index, 0, count - 1), count);
        break;
    }
    case graph::Value_Type::F64:
    case graph::Value_Type::F64_2:
    case graph::Value_Type::F64_3:
    case graph::Value_Type::F64_4: {
        double v = graph::denormalize_parameter_value(node, parameter, key->value);
        if (read_only) {
            // A display: the key is never written from here.
            qui2::number_box(ctx, "#number_box", &v, bounds[0], bounds[1], info.unit, REAL_FORMAT, options);
            break;
        }
        const double before = v;
        // A power of 0 is passed as 1.
        qui2::slider(ctx, "#number_box", &v, bounds[0], bounds[1], info.power == 0 ? 1 : info.power, info.unit,
                     REAL_FORMAT, options);
        // Written back only when the slider changed the number. Otherwise converting to the
        // parameter's range and back could shift the key by rounding in each frame the editor is
        // open.
        if (v != before && std::isfinite(v)) key->value = graph::normalize_parameter_value(node, parameter, v);
        break;
    }
    case graph::Value_Type::Bool: {
        bool b = bool_from_key_value(key->value);
        if (read_only) {
            text_cell(ctx, b ? "true" : "false");
            break;
        }
        // Toggling stores exactly 1 or 0. Until then an intermediate value such as 0.7 stays as it
        // is and reads as true.
        if (has(qui2::checkbox(ctx, "Enabled", &b, options), Control_Result::Change)) key->value = b ? 1 : 0;
        break;
    }
    default: text_cell(ctx, "???"); break;
    }
    qui2::pop_id(ctx);
}

// [SECTION] Tooltip and popup

namespace {

// The popup casts the position in these two tables straight to Tangent_Mode and
// Tangent_Handle_Type, so their order has to follow the enumerators.
constexpr std::string_view tangent_mode_labels[] = {"Bézier", "Smooth", "Linear", "Constant"};
constexpr std::string_view handle_type_labels[] = {"Aligned", "Free", "Auto Clamped", "Auto Vectored"};
constexpr Widget_Opt MENU = Widget_Opt::Hand_Cursor | Widget_Opt::No_Round_Corners;

void dim_label(qui2::Context& ctx, std::string_view text) {
    qui2::draw_control_text(ctx, qui2::layout_next(ctx), text, style_color(ctx, Color_Id::Text_Dim),
                            qui2::Font_Id::Font, Widget_Opt::None);
}

void key_tooltip(qui2::Context& ctx, Timeline_Context& tl, graph::Node* node, int64_t parameter, int64_t component,
                 graph::Key* key, uint64_t marker_id) {
    // True only while the left button alone holds this very marker and a single key is selected.
    const bool dragging_one = ctx.active_id == marker_id && ctx.io.mouse_down == qui2::bit(qui2::Mouse_Button::Left) &&
                              tl.key_selection.selected.size() == 1;
    // Both sizes are pushed before it is known whether the tooltip shows, and popped at the end in
    // either case.
    qui2::push_size(ctx, Size_Id::Padding_X, Unit(6));
    qui2::push_size(ctx, Size_Id::Padding_Y, Unit(6));
    const bool began = qui2::begin_tooltip(ctx, {}, dragging_one, false);
    if (began) {
        qui2::push_font(ctx, qui2::Font_Id::Font, ctx.style.fonts[size_t(qui2::Font_Id::Font_Small)]);
        const std::string_view node_label = node->label.empty() ? std::string_view(node->info->label)
                                                                : std::string_view(node->label);
        const std::string title =
            std::string(node_label) + ": " + std::string(timeline_parameter_label(node, parameter));
        // The title row spans the tooltip, which grows to show it whole.
        qui2::Font* font = ctx.style.fonts[size_t(qui2::Font_Id::Font_Small)];
        // Without a font the title counts as 0 wide, and the width of the two columns below
        // decides.
        const int32_t title_w = (font ? qui2::get_text_width(title, *font) : 0) + 2 * ctx.style.size(Size_Id::Padding_X);
        // 114 is the sum of the columns of 44 and 70 in the next row, so a short title keeps the
        // tooltip as wide as its value rows.
        qui2::layout_row(ctx, {Unit(-std::max(units(ctx, 114), title_w))}, {16});
        dim_label(ctx, title);
        qui2::layout_row(ctx, {44, 70}, {});
        dim_label(ctx, "Value");
        ui_timeline_key_value_widget(ctx, node, parameter, component, key, Widget_Opt::No_Frame);
        // Displays of copies: the tooltip never writes the key.
        qui2::push_color(ctx, Color_Id::Widget, qui2::Color{0, 0, 0, 0});
        dim_label(ctx, "Time");
        double time = key->time;
        qui2::number_box(ctx, "#time", &time, 0, 0, "s", REAL_FORMAT, Widget_Opt::None);
        Project* project = timeline_project();
        // The frame row depends on a node that supplies the timestep, and is left out when there
        // is none.
        if (graph::Node* sim = timeline_frame_rate_node(project ? project->graph : nullptr)) {
            dim_label(ctx, "Frame");
            double frame = timeline_frames_from_seconds(
                key->time, graph::node_cast<graph::Node_Simulation>(sim)->timestep);
            qui2::number_box(ctx, "#frame", &frame, 0, 0, "f", "%.0f", Widget_Opt::None);
        }
        qui2::pop_color(ctx);
        qui2::pop_font(ctx);
    }
    qui2::end_tooltip(ctx, began);
    qui2::pop_size(ctx);
    qui2::pop_size(ctx);
}

// The keys the popup's menus act on: the selection, or this key alone.
std::vector<graph::Key*> popup_targets(const Timeline_Context& tl, graph::Key* key) {
    std::vector<graph::Key*> keys;
    for (const auto& [k, _] : tl.key_selection.selected) keys.push_back(k);
    // Ensures the list is not empty, which the menus rely on when they look for an extreme key.
    if (keys.empty()) keys.push_back(key);
    return keys;
}

// Called for each key in each frame, and leaves at once unless that key's popup is open. Value and
// time editors act on this key, the menus on all targets.
void key_popup(qui2::Context& ctx, Timeline_Context& tl, graph::Node* node, int64_t parameter, int64_t component,
               graph::Key* key, Rect view) {
    const bool began = qui2::begin_popup(ctx, "#edit_value");
    // end_popup is called even when the popup did not begin, with the flag telling it so; the
    // submenus below follow the same pairing.
    if (!began) {
        qui2::end_popup(ctx, began);
        return;
    }
    const size_t selected = tl.key_selection.selected.size();
    // The editors write one key only, so they are hidden for a larger selection.
    if (selected == 1) {
        const bool is_bool =
            graph::get_parameter_value_type(graph::parameter_info(node, parameter)) == graph::Value_Type::Bool;
        for (int row = 0; row < 2; row++) {
            Rect cell = qui2::layout_next(ctx);
            if (is_bool) {
                const int32_t u2 = units(ctx, 2), u1 = units(ctx, 1);
                cell = {cell.x + u2, cell.y + u1, std::max(0, cell.w - 2 * u2), std::max(0, cell.h - 2 * u1)};
            }
            // Hands the cell, possibly shrunk for a checkbox, back to the layout, because the
            // widgets fetch their own cell.
            qui2::layout_push_rect(qui2::get_layout(ctx), cell);
            if (row == 0) ui_timeline_key_value_widget(ctx, node, parameter, component, key, Widget_Opt::No_Round_Corners);
            else time_box(ctx, "#key_time", &key->time, Widget_Opt::No_Round_Corners);
        }
        // Runs in each frame the editors are shown, not just after an edit: negative times become
        // 0, and so do times that are not finite.
        key->time = std::isfinite(key->time) ? std::max(0.0, key->time) : 0.0;
    }
    const std::vector<graph::Key*> targets = popup_targets(tl, key);

    bool sub = qui2::begin_submenu(ctx, "Interpolation Mode", {});
    if (sub)
        for (size_t i = 0; i < std::size(tangent_mode_labels); i++) {
            // The check mark shows this key's mode, even if other selected keys differ.
            const bool checked = key->tangents[0].mode == graph::Tangent_Mode(i);
            // Sets both tangents of a key, although the curve editor reads the mode from
            // tangents[0] alone, so the two stay equal.
            if (has(qui2::menu_item(ctx, tangent_mode_labels[i], {}, checked ? "check_button" : "blank", MENU),
                    Control_Result::Submit))
                for (graph::Key* k : targets) k->tangents[0].mode = k->tangents[1].mode = graph::Tangent_Mode(i);
        }
    qui2::end_popup(ctx, sub);

    sub = qui2::begin_submenu(ctx, "Handle Type", {});
    if (sub)
        for (size_t i = 0; i < std::size(handle_type_labels); i++) {
            const bool checked = key->handle_type == graph::Tangent_Handle_Type(i);
            // Goes through set_key_handle_type, not the field, so that a change to Aligned also
            // mirrors the handles.
            if (has(qui2::menu_item(ctx, handle_type_labels[i], {}, checked ? "check_button" : "blank", MENU),
                    Control_Result::Submit))
                for (graph::Key* k : targets) set_key_handle_type(*k, graph::Tangent_Handle_Type(i));
        }
    qui2::end_popup(ctx, sub);

    if (has(qui2::menu_item(ctx, "Reset Handle", {}, {}, MENU), Control_Result::Submit))
        for (graph::Key* k : targets) reset_key_handle(*k);

    if (selected >= 2) {
        sub = qui2::begin_submenu(ctx, "Align", {});
        if (sub) {
            // Top and Bottom align values, which have a vertical position only in the curve
            // editor; Left and Right align times and appear in both views.
            if (tl.curve_editor && has(qui2::menu_item(ctx, "Top", {}, "align_top", MENU), Control_Result::Submit)) {
                // Copied before the loop, which overwrites the values being compared.
                const double v = graph::get_key_with_largest_value(targets)->value;
                for (graph::Key* k : targets) k->value = v;
            }
            if (has(qui2::menu_item(ctx, "Left", {}, "align_left", MENU), Control_Result::Submit)) {
                const double t = graph::get_leftmost_key(targets)->time;
                for (graph::Key* k : targets) k->time = t;
            }
            if (has(qui2::menu_item(ctx, "Right", {}, "align_right", MENU), Control_Result::Submit)) {
                const double t = graph::get_rightmost_key(targets)->time;
                for (graph::Key* k : targets) k->time = t;
            }
            if (tl.curve_editor &&
                has(qui2::menu_item(ctx, "Bottom", {}, "align_bottom", MENU), Control_Result::Submit)) {
                const double v = graph::get_key_with_smallest_value(targets)->value;
                for (graph::Key* k : targets) k->value = v;
            }
        }
        qui2::end_popup(ctx, sub);
    }

    // An all-zero rectangle means that the caller has no view to fit. The curve editor passes its
    // value area.
    const bool has_view = view.x != 0 || view.y != 0 || view.w != 0 || view.h != 0;
    if (selected >= 2 && has_view) {
        sub = qui2::begin_submenu(ctx, "Fit View", {});
        if (sub) {
            // Starting from opposite infinities lets the first key set both ends. A NaN loses
            // these comparisons and is skipped, while an infinite time or value gives a span that
            // the fit functions refuse.
            double t_min = INFINITY, t_max = -INFINITY, v_min = INFINITY, v_max = -INFINITY;
            for (graph::Key* k : targets) {
                t_min = std::min(t_min, k->time);
                t_max = std::max(t_max, k->time);
                v_min = std::min(v_min, k->value);
                v_max = std::max(v_max, k->value);
            }
            const Fit_Metrics m{double(view.w), ctx.style.size(Size_Id::Scrollbar_Size),
                                ctx.style.size(Size_Id::Height), ctx.style.size(Size_Id::Padding_X),
                                ctx.style.scale};
            if (has(qui2::menu_item(ctx, "Horizontally", {}, "fitview_horizontally", MENU), Control_Result::Submit))
                fit_view_horizontally(tl, t_min, t_max, m);
            if (has(qui2::menu_item(ctx, "Vertically", {}, "fitview_vertically", MENU), Control_Result::Submit))
                fit_view_vertically(tl, v_min, v_max);
            // The two directions succeed or fail separately: keys that share one value are still
            // fitted in time. Outside the curve editor only the time axis is fitted.
            if (has(qui2::menu_item(ctx, "Both", {}, "fitview_both", MENU), Control_Result::Submit)) {
                if (tl.curve_editor) fit_view_vertically(tl, v_min, v_max);
                fit_view_horizontally(tl, t_min, t_max, m);
            }
        }
        qui2::end_popup(ctx, sub);
    }

    for (std::string_view command : {"cut", "copy", "delete"})
        qui2::menu_item_command(ctx, command, qui2::get_command_label(ctx, command), {}, MENU);
    qui2::end_popup(ctx, began);
}

} // namespace

// [SECTION] Key marker

void ui_timeline_key_extra(qui2::Context& ctx, Timeline_Context& tl, graph::Node* node, int64_t parameter,
                           int64_t component, graph::Key* key, Rect view) {
    // Scopes the ids below to this key, so "#edit_value" and the tooltip's boxes stay distinct
    // between keys. The matching pop is the last statement, so an early return in between would
    // unbalance the stack.
    qui2::push_id_ptr(ctx, key);

    // The marker, in the current Dynamic_Accent (the curve's colour in the
    // curve editor).
    qui2::push_id_ptr(ctx, key);
    const uint64_t id = qui2::get_id(ctx, "#marker");
    qui2::pop_id(ctx);
    // Takes the rectangle that the caller has just pushed, as the curve editor does with its
    // marker.
    const Rect marker = qui2::layout_next(ctx, false);
    const Control_Result result = qui2::update_control(ctx, id, marker, Widget_Opt::None);
    // update_item receives neither an id nor a rectangle, so the marker is made the last control
    // before it is called.
    ctx.last_id = id;
    ctx.last_rect = marker;
    qui2::draw_icon_state(ctx, marker, "keyframe_active", qui2::Icon_State::Normal);

    // Click and box selection.
    qui2::update_item(ctx, tl.key_selection, key);

    // A marker outside the curve area shows on its nearer edge.
    if (tl.curve_editor) {
        const Rect clip = qui2::get_clip_rect(ctx);
        const int32_t centre = marker.y + marker.h / 2;
        const qui2::Color accent = style_color(ctx, Color_Id::Dynamic_Accent);
        // Judged by the marker's centre, so the small icon appears once more than half of the
        // marker is cut off. It is only drawn; clicks still belong to the marker's own rectangle.
        if (centre < clip.y)
            qui2::draw_icon(ctx, {marker.x, clip.y - marker.h / 2, marker.w, marker.h}, "keyframe_tiny", accent);
        else if (centre > clip.y + clip.h)
            qui2::draw_icon(ctx, {marker.x, clip.y + clip.h - marker.h / 2, marker.w, marker.h}, "keyframe_tiny",
                            accent);
    }

    // A click moves the play head to the key, unless the project plays.
    Project* project = timeline_project();
    if (has(result, Control_Result::Click) && project && !project->playing) {
        // Applies the same rule as the popup, so the play head gets neither a negative nor a
        // non-finite time. The time is set first because update_project works on the project as it
        // stands.
        project->time = std::isfinite(key->time) ? std::max(0.0, key->time) : 0.0;
        update_project(*project);
    }

    // Read after update_item, so a key selected by this frame's click is already highlighted.
    const bool selected = tl.key_selection.selected.contains(key);
    if (selected) {
        const qui2::Color accent = style_color(ctx, Color_Id::Accent);
        qui2::draw_rect_rounded(ctx, marker, alpha_times(accent, 0.2), corner_rounding_of(ctx, marker), 0xf);
        draw_rounded_outline(ctx, marker, accent);
        // Marks the lane of a selected key; only true is written here.
        tl.row_map[{node, parameter, component}] = true;
    }

    // Set again because the drawing and the project update in between may have changed them, and
    // the tooltip is to belong to the marker.
    ctx.last_id = id;
    ctx.last_rect = marker;
    key_tooltip(ctx, tl, node, parameter, component, key, id);

    if (has(result, Control_Result::Right_Click)) {
        qui2::open_popup_at_mouse(ctx, "#edit_value");
        // Resolves to the window of this popup because the id stack is the same as in key_popup.
        // The lookup can give null, and then the popup keeps its default place.
        if (qui2::Window* w = qui2::get_window_by_id(ctx, qui2::get_id(ctx, "#edit_value"), Widget_Opt::None)) {
            // Places the popup 68 units left of the mouse and directly under the marker, so the
            // key stays visible while it is edited.
            w->rect.x = ctx.io.mouse_pos.x - units(ctx, 68);
            w->rect.y = marker.y + marker.h;
        }
    }
    // Called outside the right-click branch, since the popup has to be submitted in every frame it
    // stays open.
    key_popup(ctx, tl, node, parameter, component, key, view);
    qui2::pop_id(ctx);
}

} // namespace app
