// One lane of the timeline: a row for one component of an automated
// parameter. In the parameter column: the label, the loop-mode button, the
// inline value editor and the curve-editor eye; to the right: the key strip
// with the lane's keys, where a double click (or a Shift click) adds a key.
//
// [SECTION] Rules
// [SECTION] Value editor
// [SECTION] Lane row

#include <algorithm>
#include <climits>
#include <cmath>

#include "app/core/project.h"
#include "app/core/ui_state.h"
#include "app/ui/timeline/ui_timeline.h"
#include "app/ui/timeline/ui_timeline_internal.h"
#include "app/ui/timeline/ui_timeline_keys.h"
#include "graph/automation.h"
#include "graph/parameters.h"
#include "qui2/control.h"
#include "qui2/control_draw.h"
#include "qui2/icons.h"
#include "qui2/layout.h"
#include "qui2/popup.h"
#include "qui2/renderer/draw.h"
#include "qui2/renderer/draw_list.h"
#include "qui2/widgets.h"
#include "qui2/window.h"

namespace app {

using namespace timeline_detail;

// [SECTION] Rules

bool lane_adds_key(const Add_Key_Input& in) {
    // The press must be the left button alone, so left and right pressed in one frame add nothing.
    // Shift is matched exactly too: a single click with Ctrl and Shift does not count, while a
    // double click counts whatever modifiers are held.
    const bool only_left = in.pressed == qui2::bit(qui2::Mouse_Button::Left);
    const bool gesture = in.click_count == 2 || in.modifiers == qui2::bit(qui2::Modifier_Key::Shift);
    return only_left && gesture && !in.widget_active && in.over_strip;
}

// Solves x = strip_x + t * zoom * scale - scroll for t. Mouse 350, strip 200, scroll 50, zoom 100
// and scale 1 give (150 + 50) / 100 = 2 seconds. A negative time becomes 0, and so does a result
// that is not finite, as a zoom of 0 would give.
double lane_time_at(int32_t mouse_x, int32_t strip_x, double scroll, double zoom, double scale) {
    const double t = (double(mouse_x - strip_x) + scroll) / zoom / scale;
    return std::isfinite(t) ? std::max(0.0, t) : 0.0;
}

namespace {

// Tells whether a new key should hold its value until the next one: a boolean or an enumeration
// has nothing meaningful between two values. The type is read from the parameter's default value.
bool steps_between_keys(const graph::Parameter_Info& info) {
    const graph::Value_Type type = graph::value_type_of_tag(info.default_value.index());
    return type == graph::Value_Type::Bool || type == graph::Value_Type::Parameter_Enum;
}

} // namespace

graph::Key* lane_add_key(graph::Node* node, int64_t parameter, int64_t component, graph::Lane& lane, double t) {
    // An empty lane has no curve to read, so its first key takes the parameter's current value,
    // normalised. Later keys take the lane's own value at t under its loop mode, so the new key
    // starts out on the existing curve.
    const double value = lane.keys.empty()
                             ? graph::get_component_as_normalized_f64(node, parameter, int(component))
                             : graph::get_key_value_at_time(lane.keys, t, lane.loop_mode, 0);
    return graph::add_key_to_array(lane, t, value, steps_between_keys(graph::parameter_info(node, parameter)));
}

void lane_value_edited(graph::Node* node, int64_t parameter, int64_t component, bool playing, double time) {
    if (playing) return; // the field changes only; the next evaluation overwrites it
    // The widget has already written the parameter's field, so the key is made from that field and
    // no value is passed here.
    graph::set_automation_key_from_value(node, parameter, time, int(component));
}

graph::Lane& get_parameter_automation_lane(graph::Node* node, int64_t parameter, int64_t component) {
    // The checks (and their fatal messages) are the graph's.
    const int c = int(std::clamp<int64_t>(component, INT_MIN, INT_MAX));
    // Called for its checks alone; the result is dropped. The next line dereferences find() and
    // indexes the lanes without a test, so it relies on this call not returning for a parameter
    // without automation or a component out of range.
    graph::get_parameter_automation_keys(node, parameter, c);
    return node->parameter_automation.find(parameter)->second.lanes[size_t(c)];
}

// [SECTION] Value editor

namespace {

struct Loop_Mode_Look {
    std::string_view label;
    std::string_view icon;
};
// A position in this table is a Key_Loop_Mode value in both directions: loop_mode_look indexes
// with the mode and loop_mode_button casts the index back. The order must therefore follow the
// enumeration.
constexpr Loop_Mode_Look loop_mode_looks[] = {
    {"Play Once", "loop_mode_play_once"},
    {"Loop", "loop_mode_loop"},
    {"Ping Pong", "loop_mode_ping_pong"},
};
static_assert(std::size(loop_mode_looks) == 3);

// A mode outside the table shows as entry 0, "Play Once". The cast to size_t turns a negative
// value into a huge one, so the single upper test covers both ends.
const Loop_Mode_Look& loop_mode_look(graph::Key_Loop_Mode mode) {
    const size_t i = size_t(mode);
    return loop_mode_looks[i < std::size(loop_mode_looks) ? i : 0];
}

// Draws the editor that fits the parameter's type in the next layout cell and writes straight into
// the node's field. The result tells ui_timeline_lane whether to turn the edit into a key. The
// component matters to the numeric types only; enumerations and booleans have a single field.
Control_Result ui_timeline_component_widget(qui2::Context& ctx, graph::Node* node, int64_t parameter,
                                            int64_t component) {
    const graph::Parameter_Info& info = graph::parameter_info(node, parameter);
    const std::array<double, 2> bounds = graph::get_parameter_bounds(node, parameter);
    const Widget_Opt bound_opts = parameter_bounds_options(info.bounds_mode);
    Control_Result result = Control_Result::None;
    const graph::Value_Type type = graph::get_parameter_value_type(info);
    const graph::Parameter_Value_Ptr field = graph::get_parameter_value_ptr(node, parameter);
    switch (type) {
    case graph::Value_Type::Parameter_Enum: {
        qui2::push_id_raw(ctx, (qui2::id_seed(ctx) ^ parameter) * qui2::FNV_PRIME);
        std::vector<std::string> names;
        for (std::string_view n : graph::get_parameter_array_info(node, parameter))
            names.push_back(graph::prettify_names(n));
        // The items are views into the strings of names, so they are built only once names has
        // stopped growing; a later push_back could move the strings and leave the views dangling.
        std::vector<std::string_view> items(names.begin(), names.end());
        // The dropdown edits a local copy of the index, which is written back on every frame,
        // changed or not.
        int64_t index = graph::get_parameter_enum_value(node, parameter);
        result = qui2::dropdown(ctx, "#value", &index, items, Widget_Opt::Hand_Cursor);
        graph::set_parameter_value(node, parameter, index);
        qui2::pop_id(ctx);
        break;
    }
    case graph::Value_Type::Bool: {
        bool* value = *std::get_if<bool*>(&field);
        qui2::push_id_ptr(ctx, value);
        result = qui2::checkbox(ctx, "Enabled", value, Widget_Opt::Hand_Cursor);
        qui2::pop_id(ctx);
        break;
    }
    case graph::Value_Type::F64:
    case graph::Value_Type::F64_2:
    case graph::Value_Type::F64_3:
    case graph::Value_Type::F64_4: {
        std::array<double*, 4> values{};
        const int n = graph::parameter_number_fields(node, parameter, values);
        // A component beyond the parameter's numeric fields gets a placeholder label and leaves
        // the result at None, so no key is made from it.
        if (component >= n || !values[size_t(component)]) {
            qui2::label(ctx, "???");
            break;
        }
        qui2::push_id_ptr(ctx, values[size_t(component)]);
        // A power of 0 in the parameter info counts as unset and is passed on as 1.
        result = qui2::slider(ctx, "#number", values[size_t(component)], bounds[0], bounds[1],
                              info.power == 0 ? 1 : info.power, info.unit, REAL_FORMAT, bound_opts);
        qui2::pop_id(ctx);
        break;
    }
    default: qui2::label(ctx, "???"); break;
    }
    return result;
}

void loop_mode_button(qui2::Context& ctx, graph::Lane& lane) {
    const Loop_Mode_Look& look = loop_mode_look(lane.loop_mode);
    const Control_Result r = qui2::button(ctx, "##loop_mode_button", look.icon,
                                          Widget_Opt::Text_Align_Center | Widget_Opt::No_Highlight |
                                              Widget_Opt::No_Frame | Widget_Opt::Hand_Cursor);
    if (has(r, Control_Result::Submit)) {
        // The button works as a toggle: a second click closes the popup that the first one opened.
        // The id is computed inside the lane's pushed id, which gives each lane a popup of its
        // own.
        qui2::Window* w = qui2::get_window_by_id(ctx, qui2::get_id(ctx, "#loop_mode"), Widget_Opt::Closed);
        if (w && w->open) w->open = false;
        else qui2::open_popup_at_mouse(ctx, "#loop_mode");
    }
    const bool open = qui2::open_popup(ctx, "#loop_mode");
    if (open) {
        qui2::layout_row(ctx, {100}, {});
        for (size_t i = 0; i < std::size(loop_mode_looks); i++)
            if (has(qui2::menu_item(ctx, loop_mode_looks[i].label, {}, loop_mode_looks[i].icon,
                                    Widget_Opt::Hand_Cursor | Widget_Opt::No_Round_Corners),
                    Control_Result::Submit))
                lane.loop_mode = graph::Key_Loop_Mode(i);
    }
    qui2::end_popup(ctx, open);
}

// [SECTION] Lane row

void key_strip(qui2::Context& ctx, Timeline_Context& tl, graph::Node* node, int64_t parameter, int64_t component,
               graph::Lane& lane, Rect row) {
    // The strip starts one parameter column right of the clip's left edge, not of the row, so an
    // indented component row still has its time axis in line with the others. A clip narrower than
    // the column gives width 0.
    const Rect clip = qui2::get_clip_rect(ctx);
    const int32_t column = units(ctx, TIMELINE_PARAMETER_COLUMN_WIDTH);
    const Rect r{clip.x + column, row.y, std::max(0, clip.x + clip.w - (clip.x + column)), row.h};
    qui2::push_clip_rect(ctx, r, true);
    const qui2::Io& io = ctx.io;
    const bool over = qui2::mouse_over(ctx, r);
    // While a button is held, the place where it was pressed decides, so a drag that began on this
    // strip keeps its look after the mouse has left it.
    const bool hovered = io.mouse_down != 0 ? qui2::point_in_rect(r, io.mouse_pressed_pos) : over;
    const qui2::Color accent = style_color(ctx, Color_Id::Dynamic_Accent);
    const int32_t line_h = units(ctx, 2);
    const int32_t line_y = r.y + (r.h - line_h) / 2;
    qui2::draw_rect(ctx, {r.x, line_y, r.w, line_h}, alpha_over(accent, hovered ? 16 : 32));

    if (!lane.keys.empty()) {
        double last = 0;
        // The bar runs from the lane's first key to the latest time found among all its keys,
        // which need not belong to the last key in the list.
        for (const graph::Key* k : lane.keys) last = std::max(last, k->time);
        const int32_t x0 = time_to_x(ctx, tl, r.x, lane.keys.front()->time);
        const int32_t x1 = time_to_x(ctx, tl, r.x, last);
        qui2::draw_rect(ctx, {x0, line_y, std::max(0, x1 - x0), line_h}, alpha_over(accent, 8));
    }
    // Key markers. The list may grow below (a key added this frame), so walk a copy.
    const std::vector<graph::Key*> keys = lane.keys;
    for (graph::Key* key : keys) {
        // A square as high as the row, centred on the key's time. Pushing it makes it the next
        // layout cell, which is where ui_timeline_key_extra draws and takes its input.
        const Rect marker{time_to_x(ctx, tl, r.x, key->time) - r.h / 2 + units(ctx, 1), r.y, r.h, r.h};
        qui2::layout_push_rect(qui2::get_layout(ctx), marker);
        ui_timeline_key_extra(ctx, tl, node, parameter, component, key, {});
    }

    const qui2::Modifiers shift = qui2::bit(qui2::Modifier_Key::Shift);
    // With Shift alone held and no button down, a faint marker follows the mouse to show where a
    // click would add a key. It stops Padding_X short of the strip's left edge.
    if (io.modifiers == shift && io.mouse_down == 0 && over) {
        const int32_t x = r.x + std::max(io.mouse_pos.x - r.x, ctx.style.size(Size_Id::Padding_X)) - r.h / 2 +
                          units(ctx, 1);
        qui2::draw_icon(ctx, {x, r.y, r.h, r.h}, "keyframe_active", alpha_times(accent, 0.3));
    }
    // Built after the markers have run, so a press that one of them has claimed shows up in
    // active_id and adds no key on top of it.
    const Add_Key_Input in{io.mouse_pressed, io.click_count, io.modifiers, ctx.active_id != 0, over};
    if (lane_adds_key(in)) {
        const double t = lane_time_at(io.mouse_pos.x, r.x, tl.scroll[0], tl.zoom[0], ctx.style.scale);
        lane_add_key(node, parameter, component, lane, t);
    }
    qui2::pop_clip_rect(ctx);
}

} // namespace

void ui_timeline_lane(qui2::Context& ctx, Timeline_Context& tl, graph::Node* node, int64_t parameter,
                      int64_t component, std::span<const std::string_view> component_labels,
                      std::span<const std::array<int64_t, 2>> label_highlights) {
    graph::Lane& lane = get_parameter_automation_lane(node, parameter, component);
    const Rect row = peek_next(ctx);
    qui2::layout_next(ctx); // the row is this lane's
    qui2::push_id_raw(ctx, (qui2::id_seed(ctx) ^ uint64_t(component)) * qui2::FNV_PRIME);
    qui2::push_layout(ctx, row);
    qui2::push_size(ctx, Size_Id::Spacing_X, Unit(0));
    // Five cells, taken in this order: label, loop button, value editor, spacer, eye. Each must be
    // consumed even when nothing is drawn in it, or the later ones shift to the left.
    qui2::layout_row(ctx, {0, 24, 80, 20, 20}, {Unit(-std::max(row.h, 1))});

    // Label.
    const std::string label = component >= 0 && size_t(component) < component_labels.size()
                                  ? std::string(component_labels[size_t(component)])
                                  : std::string(timeline_parameter_label(node, parameter));
    qui2::draw_control_frame_text(ctx, qui2::layout_next(ctx), label, label_highlights, Widget_Opt::None);

    loop_mode_button(ctx, lane);

    // Value editor.
    Rect editor = qui2::layout_next(ctx);
    editor.y += units(ctx, 1);
    editor.h = std::max(0, editor.h - 2 * units(ctx, 1));
    qui2::layout_push_rect(qui2::get_layout(ctx), editor);
    qui2::push_color(ctx, Color_Id::Widget, alpha_times(style_color(ctx, Color_Id::Dynamic_Accent), 0.07));
    const Control_Result edited = ui_timeline_component_widget(ctx, node, parameter, component);
    qui2::pop_color(ctx);
    Project* project = timeline_project();
    if ((has(edited, Control_Result::Submit) || has(edited, Control_Result::Change)) && project)
        lane_value_edited(node, parameter, component, project->playing, project->time);
    // Last frame's map is read because this frame's is still being filled while the rows are
    // drawn; ui_timeline_main swaps the two at its end.
    if (tl.prev_row_map.contains({node, parameter, component}))
        draw_rounded_outline(ctx, editor, alpha_times(style_color(ctx, Color_Id::Accent), 0.4));

    // Visibility.
    qui2::layout_next(ctx); // the spacer
    const Rect eye = peek_next(ctx);
    add_onboarding_rect_rect("timeline/first_visible_toggle", eye, true);
    // The eye is shown for a visible lane, or for any lane while the mouse is over its row.
    if (lane.visible || qui2::mouse_over(ctx, row)) {
        bool visible = lane.visible;
        const Control_Result r = qui2::icon_toggle(ctx, "##visible", &visible, "timeline_hidden", "timeline_visible",
                                                   Widget_Opt::Hand_Cursor | Widget_Opt::No_Frame |
                                                       Widget_Opt::No_Highlight);
        qui2::tooltip(ctx, "Toggles whether this component is visible on the curve editor", {}, false, false);
        if (has(r, Control_Result::Change)) {
            // Shift makes the click a solo. Everything is hidden first and this lane is set
            // afterwards; the other way round it would be hidden as well. A Shift click that turns
            // the lane off thus leaves no lane visible.
            Project* p = timeline_project();
            if ((ctx.io.modifiers & qui2::bit(qui2::Modifier_Key::Shift)) && p) hide_all_lanes(p->graph);
            lane.visible = visible;
        }
    } else {
        qui2::layout_next(ctx);
    }

    // Comes after the toggle, so a click on the eye already counts for this lane in the same
    // frame.
    if (lane.visible) tl.rows.push_back({node, parameter, component, &lane});
    if (!tl.curve_editor) key_strip(ctx, tl, node, parameter, component, lane, row);

    qui2::pop_size(ctx);
    qui2::pop_layout(ctx);
    qui2::pop_id(ctx);
}

} // namespace app
