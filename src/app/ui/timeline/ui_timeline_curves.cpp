// The curve editor: the keys body drawn as a value graph. Every visible
// lane is a coloured curve of its normalised value (0 at the bottom, 1 at
// the top) against time, with its keys, the tangent handles of a single
// selected key, a value axis in that key's units, Shift or double clicks
// that add keys on the hovered curve, vertical key moves and the vertical
// pan and zoom.
//
// Value axis: a value v lies at y = T + (1 - v) H, with H = trunc(C.h x
// zoom[1]) the scaled height of the curve area C and T = C.y - trunc(H x
// scroll[1]) the row of value 1.
//
// [SECTION] Rules
// [SECTION] Tangent handles
// [SECTION] Editor

#include <algorithm>
#include <cmath>
#include <cstdio>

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

namespace app {

using namespace timeline_detail;

// [SECTION] Rules

int64_t value_axis_label_count(double zoom) {
    // Written as a negated comparison so that a NaN zoom also gets the basic 7 labels, one for
    // each of the editor's horizontal grid lines.
    if (!(zoom >= 1.25)) return 7;
    int64_t p = 1;
    while (double(p) <= zoom && p < 64) p *= 2;
    // p is now the first power of two above the zoom, at most 64; the cap on p ends the loop for
    // an infinite zoom. Every count is a multiple of 6 plus 1, so extra labels subdivide the seven
    // base ones. Zoom 1.25 gives p = 2 and 13 labels, zoom 5 gives 8 and 49, and zoom 16 gives 32,
    // cut to 20, and 121.
    return 6 * std::min<int64_t>(20, p) + 1;
}

// Finds the one offset that the whole group can take, so the differences between the keys survive
// a move. For keys that start within 0..1, each step can only bring dv nearer to 0, so a later key
// does not undo the limit of an earlier one. Keys at 0.2 and 0.9 with dv = 0.3 yield 0.1 and end
// at 0.3 and 1. A dv that is not finite counts as no move, and keys without a finite value are
// left out.
double clamp_group_value_move(std::span<graph::Key* const> keys, double dv) {
    if (!std::isfinite(dv)) return 0;
    for (const graph::Key* k : keys) {
        if (!std::isfinite(k->value)) continue;
        if (k->value + dv < 0) dv = -k->value;
        if (k->value + dv > 1) dv = 1 - k->value;
    }
    return dv;
}

// Applies one frame's mouse movement to a handle. scale holds pixels per second and pixels per
// unit of value, and dy is subtracted because screen rows grow downwards. With scale {100, 200}, a
// move of 10 right and 20 up adds 0.1 to both deltas. An axis whose scale is not positive, or
// whose quotient is not finite, stays as it is.
void drag_tangent(graph::Key& key, int side, double dx, double dy, const double scale[2]) {
    graph::Tangent& t = key.tangents[size_t(side & 1)];
    graph::Tangent& other = key.tangents[size_t(1 - (side & 1))];
    if (scale[0] > 0 && std::isfinite(dx / scale[0])) t.delta_time += dx / scale[0];
    if (scale[1] > 0 && std::isfinite(dy / scale[1])) t.delta_value -= dy / scale[1];
    // Side 0 is the left handle and may not pass to the right of its key, nor side 1 to the left.
    // The clamp comes before the switch so that an aligned partner mirrors the limited value.
    t.delta_time = side == 0 ? std::min(t.delta_time, 0.0) : std::max(t.delta_time, 0.0);
    // A drag turns an automatic type into a manual one: Auto_Clamped becomes Aligned and falls
    // through to mirror the other handle, while Auto_Vectored becomes Free and leaves the other
    // handle alone.
    switch (key.handle_type) {
    case graph::Tangent_Handle_Type::Auto_Clamped: key.handle_type = graph::Tangent_Handle_Type::Aligned; [[fallthrough]];
    case graph::Tangent_Handle_Type::Aligned:
        other.delta_time = -t.delta_time;
        other.delta_value = -t.delta_value;
        break;
    case graph::Tangent_Handle_Type::Auto_Vectored: key.handle_type = graph::Tangent_Handle_Type::Free; break;
    case graph::Tangent_Handle_Type::Free: break;
    }
}

std::string format_value_axis_label(const graph::Node* node, int64_t parameter, double value) {
    if (!node) return {};
    const graph::Parameter_Info& info = graph::parameter_info(node, parameter);
    char text[128];
    switch (graph::get_parameter_value_type(info)) {
    case graph::Value_Type::F64:
    case graph::Value_Type::F64_2:
    case graph::Value_Type::F64_3:
    case graph::Value_Type::F64_4:
        // The unit is a string view with no guaranteed terminator, hence the explicit length.
        // snprintf cuts text that does not fit the buffer.
        std::snprintf(text, sizeof text, "%.3f %.*s", graph::denormalize_parameter_value(node, parameter, value),
                      int(info.unit.size()), info.unit.data());
        return text;
    case graph::Value_Type::Bool: return bool_from_key_value(value) ? "true" : "false";
    case graph::Value_Type::Parameter_Enum: {
        const std::span<const std::string_view> names = graph::get_parameter_array_info(node, parameter);
        if (names.empty()) return {};
        // The empty list was handled above, and enum_index_from_key_value clamps to 0..size - 1,
        // so the subscript stays in range for odd values too. The first name belongs to the top of
        // the axis.
        return graph::prettify_names(names[size_t(enum_index_from_key_value(value, int64_t(names.size())))]);
    }
    default: return {};
    }
}

// [SECTION] Tangent handles

namespace {

// Draws and drags one handle of a key, where k is the key's marker. The test below uses the
// marker, not the handle, so a handle disappears together with its key even if it would itself
// still be in view.
void tangent_handle(qui2::Context& ctx, graph::Key* key, Rect k, const double scale[2], int side) {
    if (!qui2::rects_overlap(k, qui2::get_clip_rect(ctx))) return;
    qui2::push_clip_rect(ctx, qui2::get_clip_rect(ctx), false);
    graph::Tangent& t = key->tangents[size_t(side)];
    // The handle has the marker's size and is shifted by the tangent in pixels; a positive
    // delta_value moves it up. It is computed before the drag is applied, so a movement shows in
    // the next frame.
    const Rect h{k.x + sim_setup::truncate_i32(t.delta_time * scale[0]),
                 k.y + sim_setup::truncate_i32(-scale[1] * t.delta_value), k.w, k.h};
    // The id comes from the tangent's address, not from its position, so the handle keeps its
    // active state while it moves. It relies on the key staying at the same address during the
    // drag.
    const uint64_t id = (qui2::id_seed(ctx) ^ uint64_t(reinterpret_cast<uintptr_t>(&t))) * qui2::FNV_PRIME;
    ctx.last_id = id;
    qui2::update_control(ctx, id, h, Widget_Opt::Priority);
    const qui2::Color text = style_color(ctx, Color_Id::Text);
    qui2::draw_icon(ctx, h, "pin", text);
    if (ctx.hover_id == id || ctx.active_id == id) qui2::draw_icon(ctx, h, "circle", text);
    if (ctx.active_id == id && ctx.io.mouse_down != 0)
        drag_tangent(*key, side, ctx.io.mouse_delta.x, ctx.io.mouse_delta.y, scale);
    qui2::add_line_aa(qui2::window_layer(ctx), {float(k.x) + float(k.w) / 2, float(k.y) + float(k.h) / 2},
                      {float(h.x) + float(h.w) / 2, float(h.y) + float(h.h) / 2},
                      float(std::max(1.0, ctx.style.scale)), text);
    qui2::pop_clip_rect(ctx);
}

std::string row_label(const Timeline_Row& row) {
    std::string label(timeline_parameter_label(row.node, row.parameter));
    const graph::Value_Type type = graph::get_parameter_value_type(graph::parameter_info(row.node, row.parameter));
    // Only the two and three component types get a component suffix; an F64_4 row keeps the plain
    // parameter label. The index is checked against the labels, so a component without one also
    // falls back to the plain label.
    if (type == graph::Value_Type::F64_2 || type == graph::Value_Type::F64_3) {
        const std::span<const std::string_view> labels = graph::get_parameter_component_labels(row.node, row.parameter);
        if (row.component >= 0 && size_t(row.component) < labels.size())
            label += ": " + std::string(labels[size_t(row.component)]);
    }
    return label;
}

double row_value_at(const Timeline_Row& row, double t) {
    // A lane without keys has the parameter's current value at all times, so its flat line can be
    // hovered and can receive a first key.
    if (row.lane->keys.empty()) return graph::get_component_as_normalized_f64(row.node, row.parameter, int(row.component));
    return graph::get_key_value_at_time(row.lane->keys, t, row.lane->loop_mode, 0);
}

// The node and parameter whose automation holds the key, first match in
// graph order.
std::pair<graph::Node*, int64_t> key_owner(const graph::Graph_Context* graph, const graph::Key* key) {
    // A linear search through the lanes of the graph, run in each frame that has exactly one
    // selected key. A null graph and a key that no lane holds both give {nullptr, -1}.
    if (!graph) return {nullptr, -1};
    for (graph::Node* node : graph->nodes) {
        if (!node) continue;
        for (auto& [parameter, automation] : node->parameter_automation)
            for (const graph::Lane& lane : automation.lanes)
                if (std::find(lane.keys.begin(), lane.keys.end(), key) != lane.keys.end()) return {node, parameter};
    }
    return {nullptr, -1};
}

} // namespace

// [SECTION] Editor

namespace {

// The owner of the single selected key, kept for the value axis. Both variables are rewritten
// right before the axis reads them; when the selection is not exactly one key they keep old
// contents, so they must not be read outside that block.
graph::Node* selected_key_node = nullptr;
int64_t selected_key_parameter = -1;

} // namespace

// Runs once per frame. Position and zoom are turned into pixels at the start and the vertical pan
// and zoom are applied at the very end, so curves, markers, hit tests and axis of one frame all
// share the same top and H. New code that changes tl.scroll[1] or tl.zoom[1] belongs at the end as
// well.
void ui_timeline_curve_editor(qui2::Context& ctx, Timeline_Context& tl, Rect b) {
    Project* project = timeline_project();
    if (!project) return;
    const qui2::Io& io = ctx.io;
    const int32_t height = ctx.style.size(Size_Id::Height);
    const double scale = ctx.style.scale;
    qui2::draw_rect(ctx, b, style_color(ctx, Color_Id::Background3));
    qui2::push_clip_rect(ctx, b, true);
    qui2::Layout& layout = qui2::get_layout(ctx);
    // Restored before returning, so the cells pushed for markers and the axis leave the caller's
    // layout extent unchanged.
    const std::array<int32_t, 2> saved_max = layout.max;

    // Inset by half a marker above and below, so that at zoom 1 and scroll 0 the markers of values
    // 1 and 0 still fit inside b.
    const Rect c{b.x, b.y + height / 2, b.w, std::max(0, b.h - height)};
    add_onboarding_rect_rect("timeline/keys_body", c);
    // A curve area of no height still gets one pixel, so every division by
    // H stays finite.
    const int32_t hh = std::max(1, sim_setup::truncate_i32(double(c.h) * tl.zoom[1]));
    const double H = double(hh);
    // With c.h = 300, zoom 2 and scroll 0.25, H is 600 and top is c.y - 150, which puts value 0.5
    // at c.y + 150, the middle of the area.
    const int32_t top = c.y - sim_setup::truncate_i32(H * tl.scroll[1]);
    const bool over = qui2::mouse_over(ctx, b);

    // Shading outside 0..1 and the grid.
    const qui2::Color shade = alpha_times(style_color(ctx, Color_Id::Background4), 0.4);
    qui2::draw_rect(ctx, {b.x, b.y, b.w, std::max(0, top - b.y)}, shade);
    qui2::draw_rect(ctx, {b.x, top + hh, b.w, b.h}, shade);
    const qui2::Color grid = style_color(ctx, Color_Id::Grid_Line);
    // One vertical line per 5 seconds. Below 2 pixels apart the lines are left out, which also
    // bounds the number of loop steps. The loop starts at the last multiple at or before the left
    // edge: scroll 130 with spacing 50 starts at c.x - 30.
    const double spacing = scale * 5 * tl.zoom[0];
    if (spacing >= 2)
        for (double x = c.x - std::fmod(tl.scroll[0], spacing); x < c.x + c.w; x += spacing)
            qui2::draw_rect(ctx, {sim_setup::truncate_i32(x), 0, units(ctx, 1), 100000}, grid);
    // Uses hh - 1 so that the seventh line falls on the last row of the value range and not one
    // row below it.
    for (int i = 0; i <= 6; i++) qui2::draw_rect(ctx, {c.x, (hh - 1) * i / 6 + top, c.w, units(ctx, 1)}, grid);

    if (tl.rows.empty() && over)
        qui2::tooltip(ctx,
                      "Click the eye icon on the timeline's parameter list for the components you want to be "
                      "visible on the curve editor",
                      "info", false, false);

    // The inverse of time_to_x apart from its truncation. With zoom 50, scale 2 and scroll 100,
    // the column b.x + 300 is time (300 + 100) / 50 / 2 = 4.
    auto time_of = [&](double x) { return (x - b.x + tl.scroll[0]) / tl.zoom[0] / scale; };
    auto x_of = [&](double t) { return time_to_x(ctx, tl, b.x, t); };
    auto marker_of = [&](double t, double v) {
        return Rect{x_of(t) - height / 2, top + sim_setup::truncate_i32((1 - v) * H) - height / 2, height, height};
    };

    // Curves.
    const int32_t step = std::max(1, units(ctx, 3));
    for (const Timeline_Row& row : tl.rows) {
        const qui2::Color color = style_color(ctx, node_category_color(row.node));
        // A lane without keys is drawn through one local key that holds the parameter's current
        // value, so the label and curve code below needs no special case. The span points into
        // this loop iteration and must not be kept beyond it.
        graph::Key placeholder;
        placeholder.time = -100;
        placeholder.value = graph::get_component_as_normalized_f64(row.node, row.parameter, int(row.component));
        graph::Key* placeholder_list[] = {&placeholder};
        const std::span<graph::Key* const> keys =
            row.lane->keys.empty() ? std::span<graph::Key* const>(placeholder_list) : std::span(row.lane->keys);
        const Rect first = marker_of(keys.front()->time, keys.front()->value);
        Rect label{first.x, first.y + height, units(ctx, 100), height};
        const Rect clip = qui2::get_clip_rect(ctx);
        if (label.y + label.h > clip.y + clip.h) label.y -= units(ctx, 44);
        qui2::push_font(ctx, qui2::Font_Id::Font, ctx.style.fonts[size_t(qui2::Font_Id::Font_Small)]);
        qui2::draw_control_text(ctx, label, row_label(row), color, qui2::Font_Id::Font, Widget_Opt::None);
        qui2::pop_font(ctx);

        const double t_first = keys.front()->time, t_last = keys.back()->time;
        const int64_t scroll = int64_t(sim_setup::truncate_i32(tl.scroll[0]));
        double t_prev = 0;
        bool have_prev = false;
        qui2::Vec2f prev{};
        // Sampling starts left of the edge, so the first segment reaches into the view.
        // Subtracting scroll % step ties the samples to fixed times, which keeps the curve's shape
        // steady while panning: with step 3, scrolls of 100 and 101 start at c.x - 4 and c.x - 5,
        // both 96 pixels from time 0.
        for (int64_t x = int64_t(c.x) - step - scroll % step; x <= int64_t(c.x) + c.w; x += step) {
            const double t = time_of(double(x));
            const double v = graph::get_key_value_at_time(keys, t, row.lane->loop_mode, t - t_prev);
            const qui2::Vec2f p{float(x), float(top + H * (1 - v))};
            // A sample that is not finite breaks the line: neither the segment into it nor the one
            // out of it is drawn.
            if (have_prev && std::isfinite(p.y)) {
                // Full colour is kept for the span between the first and last key. What the loop
                // mode yields outside it, and the whole line of a lane without keys, is grey.
                const bool inside = !row.lane->keys.empty() && t >= t_first && t <= t_last;
                qui2::add_line_aa(qui2::window_layer(ctx), prev, p, float(scale),
                                  inside ? color : qui2::Color{90, 90, 90, 255});
            }
            prev = p;
            have_prev = std::isfinite(p.y);
            t_prev = t;
        }
    }

    // Keys, handles and the hovered curve.
    const double mouse_t = std::max(0.0, time_of(io.mouse_pos.x));
    const double mouse_v = std::clamp(1 - (io.mouse_pos.y - top) / H, 0.0, 1.0);
    // The hover distance of 24 units expressed as a value, so it stays the same on screen at any
    // zoom. At scale 1 with H = 480 it is 0.05.
    const double reach = double(units(ctx, 24)) / H;
    const Timeline_Row* hovered = nullptr;
    // best starts at -1, at least a full value range from mouse_v. After that only a strictly
    // nearer curve takes over, so the earlier row wins a tie.
    double hovered_value = 0, best = -1;
    qui2::Color hovered_color{};
    const Rect view{c.x, top, c.w, hh};
    const double handle_scale[2] = {tl.zoom[0] * scale, H};
    // Taken before the loop, in which the markers can change the selection. The pointer is only
    // compared with keys of the lanes, never dereferenced.
    graph::Key* only = tl.key_selection.selected.size() == 1 ? tl.key_selection.selected.begin()->first : nullptr;
    for (const Timeline_Row& row : tl.rows) {
        const qui2::Color color = style_color(ctx, node_category_color(row.node));
        qui2::push_color(ctx, Color_Id::Dynamic_Accent, color);
        const std::vector<graph::Key*> keys = row.lane->keys; // a key may be added below
        for (size_t j = 0; j < keys.size(); j++) {
            graph::Key* key = keys[j];
            const Rect marker = marker_of(key->time, key->value);
            if (key == only) {
                // A segment's interpolation mode is stored in tangents[0] of the key on its left.
                // The left handle therefore depends on the previous key's mode and the right
                // handle on this key's own; the first key has no left handle and the last no right
                // one.
                if (j > 0 && keys[j - 1]->tangents[0].mode == graph::Tangent_Mode::Bezier)
                    tangent_handle(ctx, key, marker, handle_scale, 0);
                if (j + 1 < keys.size() && key->tangents[0].mode == graph::Tangent_Mode::Bezier)
                    tangent_handle(ctx, key, marker, handle_scale, 1);
            }
            // ui_timeline_key_extra takes its marker from the next layout cell, so this push must
            // come directly before the call.
            qui2::layout_push_rect(layout, marker);
            ui_timeline_key_extra(ctx, tl, row.node, row.parameter, row.component, key, view);
        }
        const double value = row_value_at(row, mouse_t);
        const double d = std::abs(mouse_v - value);
        if (d < reach && d < std::abs(mouse_v - best)) {
            hovered = &row;
            hovered_value = value;
            best = value;
            hovered_color = color;
        }
        qui2::pop_color(ctx);
    }

    // The ghost key and key creation on the hovered curve.
    if (hovered) {
        const qui2::Modifiers shift = qui2::bit(qui2::Modifier_Key::Shift);
        if (io.modifiers == shift && io.mouse_down == 0 && over) {
            const qui2::Color color =
                hovered_color.a == 0 ? style_color(ctx, Color_Id::Dynamic_Accent) : hovered_color;
            qui2::draw_icon(ctx, marker_of(mouse_t, hovered_value), "keyframe_active", alpha_times(color, 0.3));
        }
        const Add_Key_Input in{io.mouse_pressed, io.click_count, io.modifiers, ctx.active_id != 0, over};
        // The new key takes the hovered curve's value at the mouse time.
        if (lane_adds_key(in))
            lane_add_key(hovered->node, hovered->parameter, hovered->component, *hovered->lane, mouse_t);
    }

    // Vertical moves of the dragged selection.
    const qui2::Modifiers ctrl_shift = qui2::bit(qui2::Modifier_Key::Ctrl) | qui2::bit(qui2::Modifier_Key::Shift);
    if (tl.key_selection.item_drag && !tl.scaling_keys && (io.modifiers == 0 || io.modifiers == ctrl_shift) &&
        io.mouse_delta.y != 0) {
        std::vector<graph::Key*> keys;
        for (const auto& [k, _] : tl.key_selection.selected) keys.push_back(k);
        // One offset for the whole selection, negated because rows grow downwards: with H = 400, a
        // move of 20 pixels up asks for 0.05.
        const double dv = clamp_group_value_move(keys, -double(io.mouse_delta.y) / H);
        for (graph::Key* k : keys) k->value += dv;
    }

    // Upkeep and the value axis of a single selected key.
    graph::update_all_auto_tangents(project->graph);
    // Must follow the key loop, where ui_timeline_key_extra hands each key to update_item, and
    // precede the selection lookups below.
    qui2::purge_untouched_items(tl.key_selection);
    if (tl.key_selection.selected.size() == 1) {
        std::tie(selected_key_node, selected_key_parameter) =
            key_owner(project->graph, tl.key_selection.selected.begin()->first);
        if (selected_key_node) {
            const Rect a{c.x + ctx.style.size(Size_Id::Padding_X), top, units(ctx, 8), hh};
            qui2::layout_push_rect(layout, a);
            qui2::layout_next(ctx, false);
            qui2::push_size(ctx, Size_Id::Padding_X, Unit(0));
            const qui2::Color dim = style_color(ctx, Color_Id::Text_Dim);
            const int32_t u1 = units(ctx, 1);
            qui2::draw_rect(ctx, {a.x, a.y, u1, a.h}, dim);
            const int64_t n = value_axis_label_count(tl.zoom[1]);
            // Leaves room for the last tick's thickness. An axis one tick high gives 0 here, and
            // the check below then skips the loop that divides by h2.
            const double h2 = double(a.h - u1);
            qui2::push_font(ctx, qui2::Font_Id::Font, ctx.style.fonts[size_t(qui2::Font_Id::Font_Small)]);
            if (h2 > 0)
                for (int64_t i = 0; i < n; i++) {
                    const double y = a.y + h2 * double(i) / double(n - 1);
                    const Rect tick{a.x + u1, sim_setup::truncate_i32(y), a.w - u1, u1};
                    qui2::draw_rect(ctx, tick, dim);
                    // The value is taken from the exact y, not from the truncated tick row. With n
                    // = 7 and h2 = 600 the ticks are 100 pixels apart, and i = 3 reads 0.5.
                    const std::string text =
                        format_value_axis_label(selected_key_node, selected_key_parameter, 1 - (y - a.y) / h2);
                    qui2::draw_control_text(ctx,
                                            {tick.x + tick.w + units(ctx, 3), tick.y - units(ctx, 6), 1000,
                                             units(ctx, 12)},
                                            text, dim, qui2::Font_Id::Font, Widget_Opt::No_Ellipses);
                }
            qui2::pop_font(ctx);
            qui2::pop_size(ctx);
        }
    }

    // Vertical pan and zoom.
    if (tl.panning) tl.scroll[1] -= double(io.mouse_delta.y) / H;
    if (over) {
        const double w = double(io.scroll_delta.y);
        if ((io.modifiers == 0 || io.modifiers == ctrl_shift) && w != 0) {
            // The wheel scales the zoom in proportion: a delta of 40 multiplies it by 1.1. A
            // result outside the limits is dropped, not clamped, so the zoom can stop a little
            // short of a limit.
            const double z = (w / 400 + 1) * tl.zoom[1];
            if (std::isfinite(z) && z >= TIMELINE_MIN_ZOOM && z <= TIMELINE_MAX_ZOOM) {
                // a is the distance of the mouse below value 1 as a fraction of H. The new scroll
                // keeps that fraction under the mouse: from scroll 0 with a = 0.5, going from zoom
                // 1 to 2 gives (0 - 0.5) / 2 + 0.5 = 0.25. The scroll has to be updated first
                // because the ratio needs the old zoom.
                const double a = (io.mouse_pos.y - top) / H;
                tl.scroll[1] = (tl.scroll[1] - a) / (z / tl.zoom[1]) + a;
                tl.zoom[1] = z;
            }
        }
        // Cleared whenever the mouse is over the editor, even if no zoom took place, so the wheel
        // is not also left to a scroll target.
        ctx.scroll_target = nullptr;
    }
    layout.max = saved_max;
    qui2::pop_clip_rect(ctx);
}

} // namespace app
