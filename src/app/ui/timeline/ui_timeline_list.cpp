// The timeline body's first stage: the parameter list. One collapsible
// block per node that has something on the timeline (automated parameters,
// an export region, a camera backplate, modulator outputs), each parameter
// row carrying its lanes to the right of the column. Nodes are reordered by
// dragging them, which reorders the graph's node array itself (the update
// and file order too).
//
// [SECTION] Listing rules
// [SECTION] Lane visibility
// [SECTION] Extra lanes
// [SECTION] Parameter rows
// [SECTION] Node blocks
// [SECTION] Body

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "app/core/config.h"
#include "app/core/project.h"
#include "app/core/ui_state.h"
#include "app/ui/timeline/ui_timeline.h"
#include "app/ui/timeline/ui_timeline_internal.h"
#include "app/ui/timeline/ui_timeline_keys.h"
#include "app/ui/widgets/ui_parameter_bounds.h"
#include "graph/automation.h"
#include "graph/node_camera.h"
#include "graph/node_export_image.h"
#include "graph/node_export_vdb.h"
#include "graph/parameters.h"
#include "qui2/control.h"
#include "qui2/control_draw.h"
#include "qui2/layout.h"
#include "qui2/panel.h"
#include "qui2/popup.h"
#include "qui2/renderer/draw.h"
#include "qui2/renderer/draw_list.h"
#include "qui2/reorderable/reorderable.h"
#include "qui2/search.h"
#include "qui2/shortcuts.h"
#include "qui2/widgets.h"

namespace app {

using namespace timeline_detail;

// [SECTION] Listing rules

namespace {

bool is_export_node(const graph::Node* node) {
    return node->variant.tag == graph::Node_Kind::Export_Image || node->variant.tag == graph::Node_Kind::Export_VDB;
}

// The const_cast is there because node_try_cast is called with a mutable node; the camera is only
// read. Any other kind of node yields null and so false.
bool has_animated_backplate(const graph::Node* node) {
    const auto* camera = graph::node_try_cast<graph::Node_Camera>(const_cast<graph::Node*>(node));
    return camera && camera->use_back_plate && camera->animated_backplate;
}

bool has_modulator_output(const graph::Node* node) { return node->vtable && node->vtable->modulator_output; }

int component_count_of(const graph::Node* node, int64_t parameter) {
    return graph::get_parameter_component_count(node, parameter);
}

} // namespace

// Decides whether a node is listed without any matching parameter. An animated backplate counts in
// both views, while export regions and modulator outputs count only in the lane view, the same
// split that node_block makes when it draws them.
bool node_has_extra_lanes(graph::Node* node, bool curve_editor, bool show_modulator_output) {
    if (!node) return false;
    if (has_animated_backplate(node)) return true;
    if (curve_editor) return false;
    return is_export_node(node) || (show_modulator_output && has_modulator_output(node));
}

// An override stored on the node wins over the label of the parameter's definition. The search in
// list_node_parameters uses this label too, so it matches the text that is shown.
std::string_view timeline_parameter_label(const graph::Node* node, int64_t parameter) {
    auto it = node->parameter_label_overrides.find(parameter);
    if (it != node->parameter_label_overrides.end()) return it->second;
    return graph::parameter_info(node, parameter).label;
}

// Goes through the definition's parameters by index, so the rows keep that order whatever the
// order of the automation map. An empty search lists every automated parameter without match
// ranges; otherwise the ranges of the match are kept for highlighting the label.
std::vector<Listed_Parameter> list_node_parameters(const graph::Node* node, std::string_view search) {
    std::vector<Listed_Parameter> out;
    if (!node || !node->info) return out;
    for (int64_t j = 0; j < int64_t(node->info->parameters.size()); j++) {
        if (!node->parameter_automation.contains(j)) continue;
        const std::string_view label = timeline_parameter_label(node, j);
        if (search.empty()) {
            out.push_back({j, {}});
            continue;
        }
        qui2::Search_Match_Result match = qui2::search_match(label, search);
        if (match.matched) out.push_back({j, std::move(match.ranges)});
    }
    return out;
}

// [SECTION] Lane visibility

bool parameter_lanes_visible(const graph::Node* node, int64_t parameter) {
    auto it = node->parameter_automation.find(parameter);
    if (it == node->parameter_automation.end()) return false;
    // Only as many lanes as the type has components are tested. The automation may hold more, and
    // set_lanes_visible does not switch those on, so testing them would keep the answer at false.
    const int count = component_count_of(node, parameter);
    for (int c = 0; c < count; c++)
        if (!it->second.lanes[size_t(c)].visible) return false;
    return true;
}

// True only when every automated parameter is fully visible, so one hidden component is enough to
// show the node's eye as off. Without any automation it is true as well, a case that node_toggles
// leaves out by returning early.
bool node_lanes_visible(const graph::Node* node) {
    for (const auto& [index, automation] : node->parameter_automation)
        if (!parameter_lanes_visible(node, index)) return false;
    return true;
}

// Clears every lane, including those beyond a parameter's component count, and accepts a null
// graph and null nodes.
void hide_all_lanes(graph::Graph_Context* graph) {
    if (!graph) return;
    for (graph::Node* node : graph->nodes) {
        if (!node) continue;
        for (auto& [index, automation] : node->parameter_automation)
            for (graph::Lane& lane : automation.lanes) lane.visible = false;
    }
}

// A negative parameter means all automated parameters of the node. With solo the whole graph is
// hidden before the wanted lanes are set; doing it afterwards would hide them too. Solo together
// with visible = false leaves nothing visible.
void set_lanes_visible(graph::Graph_Context* graph, graph::Node* node, int64_t parameter, bool visible, bool solo) {
    if (solo) hide_all_lanes(graph);
    for (auto& [index, automation] : node->parameter_automation) {
        if (parameter >= 0 && index != parameter) continue;
        const int count = component_count_of(node, index);
        for (int c = 0; c < count; c++) automation.lanes[size_t(c)].visible = visible;
    }
}

// Adds to the selection without emptying it, so the menus clear it first and the node menu can
// call this once for each parameter. Hidden lanes are included.
void select_all_parameter_keys(Timeline_Context& tl, graph::Node* node, int64_t parameter) {
    auto it = node->parameter_automation.find(parameter);
    if (it == node->parameter_automation.end()) return;
    for (graph::Lane& lane : it->second.lanes)
        for (graph::Key* key : lane.keys) qui2::select(tl.key_selection, key);
}

// [SECTION] Extra lanes

Backplate_Span backplate_span(const graph::Node* node) {
    // Default values stand for "no bar" and are returned for a node that is no camera or a frame
    // rate that is below 1 or not finite. At 24 frames per second, first frame 48 and 120 files
    // give a start of 2 seconds and a length of 5.
    Backplate_Span span;
    const auto* camera = graph::node_try_cast<graph::Node_Camera>(const_cast<graph::Node*>(node));
    if (!camera) return span;
    const double rate = camera->backplate_frame_rate.value;
    if (!std::isfinite(rate) || rate < 1) return span; // no rate: no bar
    const double first = std::max(0.0, double(sim_setup::round_half_away(camera->backplate_first_frame.value)));
    span.start = first / rate;
    span.length = double(camera->backplate_file_count) / rate;
    return span;
}

// Hands out pointers into the node, so whoever drags the region edits the node's own fields. The
// last value is a frame cap for images and 0 for VDB exports. Any other node gives nullopt, by
// which node_block knows that there is no region to draw.
std::optional<Export_Region_Fields> export_region_fields(graph::Node* node) {
    if (auto* vdb = graph::node_try_cast<graph::Node_Export_VDB>(node))
        return Export_Region_Fields{&vdb->first_frame.value, &vdb->num_frames.value, &vdb->stride_frames.value, 0};
    if (auto* image = graph::node_try_cast<graph::Node_Export_Image>(node)) {
        double cap = double(sim_setup::round_half_away(image->unbounded_num_frames.value));
        // A flipbook has one cell for each frame, so the cap cannot exceed columns times rows: 100
        // frames on an 8 by 8 sheet are capped at 64, while 40 frames stay at 40.
        if (image->export_mode == graph::Export_Image_Mode::Flipbook) {
            const double cells = double(sim_setup::round_half_away(image->sizes.flipbook_columns.value)) *
                                 double(sim_setup::round_half_away(image->sizes.flipbook_rows.value));
            cap = std::min(cap, cells);
        }
        return Export_Region_Fields{&image->first_frame.value, &image->unbounded_num_frames.value,
                                    &image->stride_frames.value, cap};
    }
    return std::nullopt;
}

namespace timeline_detail {

// Gives the colour that node_block pushes as Dynamic_Accent, from which the key strips, bars and
// curves below that node take their tint. A kind not named here uses the plain text colour.
Color_Id node_category_color(const graph::Node* node) {
    switch (node->variant.tag) {
    case graph::Node_Kind::Simulation: return Color_Id::Node_Simulation;
    case graph::Node_Kind::Camera:
    case graph::Node_Kind::Camera_Utility_Look_At: return Color_Id::Node_Camera;
    case graph::Node_Kind::Export_Image:
    case graph::Node_Kind::Export_VDB: return Color_Id::Node_Export;
    case graph::Node_Kind::Emitter: return Color_Id::Node_Emitter;
    case graph::Node_Kind::Volume: return Color_Id::Node_Volume;
    case graph::Node_Kind::Capture: return Color_Id::Node_Render;
    case graph::Node_Kind::Ground: return Color_Id::Node_Ground;
    case graph::Node_Kind::Skybox: return Color_Id::Node_Sky;
    case graph::Node_Kind::Color_Gradient: return Color_Id::Node_Gradient;
    case graph::Node_Kind::Light_Point:
    case graph::Node_Kind::Light_Directional:
    case graph::Node_Kind::Light_Ambient:
    case graph::Node_Kind::Light_Spot: return Color_Id::Node_Light1;
    case graph::Node_Kind::Force_Vector_Field:
    case graph::Node_Kind::Force_Line:
    case graph::Node_Kind::Force_Toroidal:
    case graph::Node_Kind::Force_Point:
    case graph::Node_Kind::Force_Vorticles:
    case graph::Node_Kind::Force_Noise: return Color_Id::Node_Forces;
    case graph::Node_Kind::Shape_Primitive:
    case graph::Node_Kind::Shape_Burst:
    case graph::Node_Kind::Shape_Noise:
    case graph::Node_Kind::Shape_Blend:
    case graph::Node_Kind::Shape_Particles:
    case graph::Node_Kind::Shape_Modifier: return Color_Id::Node_Primitive1;
    default: return Color_Id::Text;
    }
}

} // namespace timeline_detail

namespace {

// Fills the visible part of the next row and lays a label row over it.
void extra_lane_label(qui2::Context& ctx, std::initializer_list<Unit> widths) {
    // The row is consumed once and then pushed back, so the caller's next layout_next returns the
    // same rectangle and can draw the lane part beside the label. The layout and the size stay
    // pushed for the label's own cells, so each call needs a matching end_extra_lane_label.
    const Rect visible = qui2::layout_next_visible(ctx);
    qui2::draw_rect(ctx, visible, style_color(ctx, Color_Id::Background2));
    const Rect row = qui2::layout_next(ctx);
    qui2::layout_push_rect(qui2::get_layout(ctx), row);
    const int32_t divider = ctx.style.size(Size_Id::Divider);
    // Leaves one divider's height free above and below the label; the height is kept from going
    // negative in a very low row.
    qui2::push_layout(ctx, {row.x, row.y + divider, row.w, std::max(0, row.h - 2 * divider)});
    qui2::push_size(ctx, Size_Id::Spacing_X, Unit(0));
    qui2::layout_row(ctx, widths, {});
}

void end_extra_lane_label(qui2::Context& ctx) {
    qui2::pop_size(ctx);
    qui2::pop_layout(ctx);
}

void backplate_row(qui2::Context& ctx, Timeline_Context& tl, graph::Node* node) {
    auto& camera = *graph::node_cast<graph::Node_Camera>(node);
    extra_lane_label(ctx, {62, 0});
    qui2::push_color(ctx, Color_Id::Text, style_color(ctx, Color_Id::Text));
    qui2::label(ctx, "Backplate");
    qui2::pop_color(ctx);
    const std::string base = std::filesystem::path(camera.backplate_filename).filename().string();
    qui2::draw_control_text(ctx, qui2::layout_next(ctx), base, style_color(ctx, Color_Id::Dimmer),
                            qui2::Font_Id::Font, Widget_Opt::None);
    end_extra_lane_label(ctx);
    // Returns the row that extra_lane_label pushed back, not a new one.
    const Rect row = qui2::layout_next(ctx);

    const Rect lane = lane_rect(ctx, row);
    qui2::push_clip_rect(ctx, lane, true);
    const Backplate_Span span = backplate_span(node);
    // Both ends are pixels from the lane's left edge. With zoom 100, scale 1 and scroll 50, a span
    // from 2 to 7 seconds gives 150 and 650, so a bar 500 wide.
    const int32_t x0 = sim_setup::truncate_i32(tl.zoom[0] * span.start * ctx.style.scale - tl.scroll[0]);
    const int32_t x1 =
        sim_setup::truncate_i32((span.start + span.length) * tl.zoom[0] * ctx.style.scale - tl.scroll[0]);
    const int32_t inset = units(ctx, 4);
    const Rect bar{lane.x + x0, lane.y + inset, std::max(0, x1 - x0), std::max(0, lane.h - 2 * inset)};
    // The bar's rectangle becomes the control's cell, so only a press on the bar itself starts a
    // drag, not one elsewhere in the lane.
    qui2::layout_push_rect(qui2::get_layout(ctx), bar);
    const qui2::Control c = qui2::get_control(ctx, "#animation_region");
    if (bar.w > 0 && bar.h > 0) {
        const float rounding = corner_rounding_of(ctx, bar);
        qui2::draw_rect_rounded(ctx, bar, alpha_times(style_color(ctx, Color_Id::Dynamic_Accent), 0.2), rounding,
                                qui2::ALL_CORNERS);
    }
    if (ctx.active_id == c.id && has(c.result, Control_Result::Held)) {
        // Turns the mouse movement into seconds and then into frames: 50 pixels at zoom 100, scale
        // 1 and 24 frames per second are 12 frames. The fraction stays in the field, so slow drags
        // add up, while backplate_span rounds for display. The first frame cannot go below 0.
        const double frames = double(ctx.io.mouse_delta.x) / ctx.style.scale / tl.zoom[0] *
                              double(sim_setup::round_half_away(camera.backplate_frame_rate.value));
        camera.backplate_first_frame.value = std::max(0.0, camera.backplate_first_frame.value + frames);
    }
    qui2::pop_clip_rect(ctx);
}

// Draws one row for each of the three output components and plots the node's modulator over the
// visible time span. The caller has checked that the node has a modulator_output, which is called
// here without a test.
void modulator_rows(qui2::Context& ctx, Timeline_Context& tl, graph::Node* node) {
    static constexpr std::string_view names[] = {"X", "Y", "Z"};
    qui2::layout_row(ctx, {}, {40});
    for (int c = 0; c < 3; c++) {
        char text[32];
        // Passing data() to %s needs a terminated string; the names qualify because they are views
        // of whole literals.
        std::snprintf(text, sizeof text, "Output %s", names[c].data());
        extra_lane_label(ctx, {0});
        qui2::label(ctx, text);
        end_extra_lane_label(ctx);
        const Rect row = qui2::layout_next(ctx);
        Rect lane = lane_rect(ctx, row);
        const Rect clip = qui2::get_clip_rect(ctx);
        // Rows scrolled out of view skip the sampling, which calls the modulator once every 3
        // pixels. The test stands before push_clip_rect, so the early continue leaves the clip
        // stack balanced.
        if (lane.y + lane.h <= clip.y || lane.y >= clip.y + clip.h || lane.w <= 0) continue;
        lane.h = std::max(0, lane.h - units(ctx, 1));
        qui2::draw_rect(ctx, lane, style_color(ctx, Color_Id::Background4));
        qui2::push_clip_rect(ctx, lane, true);
        const int32_t mid = lane.y + lane.h / 2;
        qui2::draw_dashed_rect(ctx, {lane.x, mid}, {lane.x + lane.w, mid}, style_color(ctx, Color_Id::Dimmer), 3, 3);
        const qui2::Color colour = style_color(ctx, Color_Id::Dynamic_Accent);
        qui2::Vec2f last{};
        for (int32_t x = lane.x; x <= lane.x + lane.w; x += 3) {
            // The time under pixel x, by the same mapping as the keys, which keeps the plot in
            // line with the lanes.
            const double t = (x - lane.x + tl.scroll[0]) / tl.zoom[0] / ctx.style.scale;
            const graph::Vec3 out = node->vtable->modulator_output(node, t);
            // A sample that is not finite is plotted as 0, so it cannot spoil the line's
            // coordinates.
            const double v = std::isfinite(out[size_t(c)]) ? out[size_t(c)] : 0.0;
            // Maps 1 to the top of the lane, 0 to the dashed middle line and -1 to the bottom.
            // Larger values run past the lane and are clipped.
            const qui2::Vec2f p{float(x), float(lane.y + lane.h * (1 - v) / 2)};
            // The first sample has no predecessor and only sets the start of the line.
            if (x != lane.x) qui2::add_line_aa(qui2::window_layer(ctx), last, p, float(ctx.style.scale), colour);
            last = p;
        }
        qui2::pop_clip_rect(ctx);
    }
    // Puts back the normal row height for the parameter rows that node_block draws next.
    qui2::layout_row(ctx, {}, {Unit(Size_Id::Height)});
}

// [SECTION] Parameter rows

// Fills the next row from the clip's left edge, across the clip or only the
// parameter column.
void timeline_row_background(qui2::Context& ctx, Color_Id color, bool list_only) {
    // Peeks rather than takes the cell, so the row drawn afterwards lands on this background. With
    // the curve editor open only the column is filled, since the area to the right belongs to the
    // curves.
    const Rect row = peek_next(ctx);
    const Rect clip = qui2::get_clip_rect(ctx);
    const int32_t w = list_only ? units(ctx, TIMELINE_PARAMETER_COLUMN_WIDTH) : clip.w;
    qui2::draw_rect(ctx, {clip.x, row.y, w, row.h}, style_color(ctx, color));
}

constexpr Widget_Opt TOGGLE_OPTS =
    Widget_Opt::No_Highlight | Widget_Opt::No_Frame | Widget_Opt::Hand_Cursor | Widget_Opt::Priority;

void parameter_row(qui2::Context& ctx, Timeline_Context& tl, graph::Graph_Context* graph, graph::Node* node,
                   const Listed_Parameter& p) {
    const int64_t j = p.parameter;
    qui2::push_id_raw(ctx, (qui2::id_seed(ctx) ^ uint64_t(j)) * qui2::FNV_PRIME);
    timeline_row_background(ctx, Color_Id::Background2, tl.curve_editor);

    // The toggle cells at the row's right end.
    const Rect row = peek_next(ctx);
    // Works out the two toggle rectangles over the peeked row without consuming it, so the lane or
    // tree node below still gets the same cell. The toggles themselves are drawn after the row, to
    // lie on top of it.
    qui2::push_layout(ctx, row);
    qui2::push_size(ctx, Size_Id::Spacing_X, Unit(0));
    qui2::layout_row(ctx, {0, 20, 20}, {Unit(-std::max(row.h, 1))});
    qui2::layout_next(ctx);
    const Rect toggle1 = qui2::layout_next(ctx);
    const Rect toggle2 = qui2::layout_next(ctx);
    qui2::pop_size(ctx);
    qui2::pop_layout(ctx);
    const bool hovered = qui2::mouse_over(ctx, row);

    const graph::Value_Type type = graph::get_parameter_value_type(graph::parameter_info(node, j));
    const int count = graph::component_count(type);
    bool menu_allowed = true;
    // A parameter with a single component is its own lane, with no tree node around it. It
    // therefore opens the menu itself on a right click, where the other branch hands the popup's
    // name to begin_treenode.
    if (type == graph::Value_Type::F64 || type == graph::Value_Type::Bool || type == graph::Value_Type::Parameter_Enum) {
        if (ctx.io.mouse_released == qui2::bit(qui2::Mouse_Button::Right) && hovered)
            qui2::open_popup_at_mouse(ctx, "parameter_menu");
        // With no component labels, the lane falls back to the parameter's label, which is why the
        // match ranges go along.
        ui_timeline_lane(ctx, tl, node, j, 0, {}, p.match_ranges);
    } else if (count >= 2) {
        const std::string label(timeline_parameter_label(node, j));
        const Rect column{qui2::get_clip_rect(ctx).x, 0, units(ctx, TIMELINE_PARAMETER_COLUMN_WIDTH), 0};
        const bool open = qui2::begin_treenode(ctx, label, {}, true, p.match_ranges, column, "parameter_menu",
                                               Widget_Opt::No_Round_Corners | Widget_Opt::Hand_Cursor);
        if (open) {
            const std::span<const std::string_view> labels = graph::get_parameter_component_labels(node, j);
            for (int k = 0; k < count; k++) {
                timeline_row_background(ctx, Color_Id::Background3, tl.curve_editor);
                // Component rows carry the component labels. The search matched the parameter's
                // label, so there is nothing to highlight here.
                ui_timeline_lane(ctx, tl, node, j, k, labels, {});
            }
        }
        qui2::end_treenode(ctx, open);
    } else {
        char text[96];
        std::snprintf(text, sizeof text, "Unsupported type '%s'", std::string(graph::value_type_name(type)).c_str());
        qui2::label(ctx, text);
        menu_allowed = false;
    }

    // The parameter toggles.
    graph::Automation& automation = node->parameter_automation[j];
    // A disabled parameter keeps its toggle on show so that its state can be seen; otherwise the
    // toggle appears only under the mouse.
    if (automation.disabled || hovered) {
        qui2::layout_push_rect(qui2::get_layout(ctx), toggle1);
        qui2::icon_toggle(ctx, "##disabled", &automation.disabled, "timeline_enabled", "timeline_disabled", TOGGLE_OPTS);
        qui2::tooltip(ctx, "Toggles whether the timeline effects this parameter", {}, false, false);
    }
    // With a single component, the lane draws its own eye in this very cell, so a second one is
    // added only for parameters with several components.
    if (count >= 2) {
        bool visible = parameter_lanes_visible(node, j);
        if (visible || hovered) {
            qui2::layout_push_rect(qui2::get_layout(ctx), toggle2);
            if (has(qui2::icon_toggle(ctx, "##visible", &visible, "timeline_hidden", "timeline_visible", TOGGLE_OPTS),
                    Control_Result::Change))
                set_lanes_visible(graph, node, j, visible,
                                  (ctx.io.modifiers & qui2::bit(qui2::Modifier_Key::Shift)) != 0);
            qui2::tooltip(ctx, "Toggles whether this parameter's components are visible on the curve editor", {},
                          false, false);
        }
    }

    // The parameter menu; "Set Bounds" opens the parameter editor's bounds
    // popup, which this row draws.
    if (menu_allowed) {
        const bool began = qui2::begin_popup(ctx, "parameter_menu");
        bool removed = false, set_bounds = false;
        if (began) {
            const Widget_Opt opts = Widget_Opt::No_Round_Corners | Widget_Opt::Hand_Cursor;
            if (has(qui2::menu_item(ctx, "Select All Keys", {}, {}, opts), Control_Result::Submit)) {
                // The menu replaces the current selection, whereas select_all_parameter_keys alone
                // would extend it.
                tl.key_selection.selected.clear();
                select_all_parameter_keys(tl, node, j);
            }
            removed = has(qui2::menu_item(ctx, "Remove From Timeline", {}, {}, opts), Control_Result::Submit);
            set_bounds = parameter_offers_bounds(node, j) &&
                         has(qui2::menu_item(ctx, "Set Bounds", {}, {}, opts), Control_Result::Submit);
        }
        qui2::end_popup(ctx, began);
        // Opened after end_popup, so that it is not nested in the menu that is still being built.
        // It has to use the same pushed id as the ui_parameter_bounds_popup call below, or that
        // call would not find it open.
        if (set_bounds) qui2::open_popup_at_mouse(ctx, BOUNDS_POPUP_TITLE);
        if (removed) graph::remove_parameter_automation(node, j);
    }
    ui_parameter_bounds_popup(ctx, BOUNDS_POPUP_TITLE, node, j);
    qui2::pop_id(ctx);
}

// [SECTION] Node blocks


void node_toggles(qui2::Context& ctx, graph::Graph_Context* graph, graph::Node* node, Rect header) {
    // Without automation both states would come out true, since the loops below have nothing to
    // contradict them, and the header would show toggles that act on nothing.
    if (node->parameter_automation.empty()) return;
    qui2::push_layout(ctx, header);
    qui2::push_size(ctx, Size_Id::Spacing_X, Unit(0));
    qui2::layout_row(ctx, {0, 20, 20}, {Unit(-std::max(header.h, 1))});
    qui2::layout_next(ctx);
    const bool hovered = qui2::mouse_over(ctx, header);

    // The node counts as disabled only when all its parameters are. With two of three disabled the
    // toggle reads as enabled, and a click disables all three.
    bool disabled = true;
    for (const auto& [index, automation] : node->parameter_automation) disabled = disabled && automation.disabled;
    if (hovered || disabled) {
        if (has(qui2::icon_toggle(ctx, "##node_disabled", &disabled, "timeline_enabled", "timeline_disabled",
                                  TOGGLE_OPTS),
                Control_Result::Change))
            for (auto& [index, automation] : node->parameter_automation) automation.disabled = disabled;
        qui2::tooltip(ctx, "Toggles whether all the parameters for this node are effected by the timeline", {}, false,
                      false);
    } else {
        // Consumes the hidden toggle's cell so that the eye stays in the last column.
        qui2::layout_next(ctx);
    }
    bool visible = node_lanes_visible(node);
    if (hovered || visible) {
        // A click writes the new state to every lane of the node, which is what the -1 asks for;
        // with Shift the rest of the graph is hidden as well.
        if (has(qui2::icon_toggle(ctx, "##node_visible", &visible, "timeline_hidden", "timeline_visible", TOGGLE_OPTS),
                Control_Result::Change))
            set_lanes_visible(graph, node, -1, visible, (ctx.io.modifiers & qui2::bit(qui2::Modifier_Key::Shift)) != 0);
        qui2::tooltip(ctx, "Toggles whether all the parameters for this node are visible on the curve editor", {},
                      false, false);
    }
    qui2::pop_size(ctx);
    qui2::pop_layout(ctx);
}

void node_context_menu(qui2::Context& ctx, Timeline_Context& tl, graph::Graph_Context* graph, graph::Node* node) {
    const bool began = qui2::begin_popup(ctx, "node_context_menu");
    bool remove = false;
    if (began) {
        const Widget_Opt opts = Widget_Opt::No_Round_Corners | Widget_Opt::Hand_Cursor;
        if (has(qui2::menu_item(ctx, "Show Node Details", {}, {}, opts), Control_Result::Submit))
            graph::set_selected_node(graph, node);
        // Clears once and then adds parameter by parameter, so the keys of the whole node end up
        // selected.
        if (has(qui2::menu_item(ctx, "Select All Keys", {}, {}, opts), Control_Result::Submit)) {
            tl.key_selection.selected.clear();
            for (auto& [index, automation] : node->parameter_automation) select_all_parameter_keys(tl, node, index);
        }
        // Export nodes are listed for their region even without automation, so removing it would
        // not take them off the lane view; the entry is left out for them and for Animation nodes.
        const graph::Node_Kind kind = node->variant.tag;
        if (kind != graph::Node_Kind::Export_Image && kind != graph::Node_Kind::Export_VDB &&
            kind != graph::Node_Kind::Animation)
            remove = has(qui2::menu_item(ctx, "Remove From Timeline", {}, {}, opts), Control_Result::Submit);
    }
    qui2::end_popup(ctx, began);
    if (remove) graph::remove_all_automation(node);
}

void node_block(qui2::Context& ctx, Timeline_Context& tl, graph::Graph_Context* graph, graph::Node* node,
                const std::vector<Listed_Parameter>& params, bool extra, bool show_modulator_output) {
    // The accent and the id hold for everything in the block, the context menu included. The id
    // comes from the node's own id and not from its position, so widget state follows a node when
    // it is reordered.
    qui2::push_color(ctx, Color_Id::Dynamic_Accent, style_color(ctx, node_category_color(node)));
    qui2::push_id_raw(ctx, (qui2::id_seed(ctx) ^ node->id) * qui2::FNV_PRIME);

    // The wider indent is meant for this header alone. In an open node it is popped before the
    // contents, so nested parameter tree nodes use the usual one; in a closed node it is popped
    // after end_treenode. Exactly one of the two pops runs.
    qui2::push_size(ctx, Size_Id::Treenode_Indent, Unit(28));
    const Rect header = peek_next(ctx);
    // The node's own label comes first, then the label of its definition, and an empty title if it
    // has neither.
    const std::string title = node->label.empty() ? (node->info ? node->info->label : std::string()) : node->label;
    const Rect column{qui2::get_clip_rect(ctx).x, 0, units(ctx, TIMELINE_PARAMETER_COLUMN_WIDTH), 0};
    const bool open = qui2::begin_treenode(ctx, title, {}, true, {}, column, "node_context_menu",
                                           Widget_Opt::No_Round_Corners | Widget_Opt::Hand_Cursor);
    if (open) qui2::pop_size(ctx);
    if (open) {
        // Drawn over the header rectangle peeked earlier, because begin_treenode has already
        // consumed that cell. A collapsed node shows no toggles.
        node_toggles(ctx, graph, node, header);
        if (extra && !tl.curve_editor) {
            if (std::optional<Export_Region_Fields> range = export_region_fields(node)) {
                // The region is given the simulation found upstream of the export node.
                graph::Node* sim = graph::find_connected_node(node, graph::Node_Kind::Simulation,
                                                              graph::Node_Traversal_Direction::Upstream);
                ui_timeline_animation_region(ctx, tl, sim, *range);
                if (node->variant.tag == graph::Node_Kind::Export_Image)
                    add_onboarding_rect_rect("timeline/first_export_image_region", ctx.last_rect, true);
            }
        }
        if (extra && has_animated_backplate(node)) backplate_row(ctx, tl, node);
        if (extra && !tl.curve_editor && show_modulator_output && has_modulator_output(node))
            modulator_rows(ctx, tl, node);
        for (const Listed_Parameter& p : params) parameter_row(ctx, tl, graph, node, p);
    }
    qui2::end_treenode(ctx, open);
    if (!open) qui2::pop_size(ctx);
    // Called whether or not the node is open, and before pop_id, so that the popup's name resolves
    // to the id under which begin_treenode opened it.
    node_context_menu(ctx, tl, graph, node);
    qui2::pop_id(ctx);
    qui2::pop_color(ctx);
    // Sets the band that the next call registers for reordering: the header row only, from x = 0
    // to the header's right edge. A header at x 28 and 300 wide gives a band 328 wide. It has to
    // be set right before the call, as the rows above have changed last_rect.
    ctx.last_rect = {0, header.y, header.x + header.w, header.h};
    qui2::reorderable_item(ctx);
}

} // namespace

// [SECTION] Body

void poll_timeline_toggle_commands(qui2::Context& ctx, Timeline_Context& tl, Project& project, Config& config) {
    // Each command flips one setting independently of the others. The view is kept in the timeline
    // state, the loop in the project's settings, and the units and the sync in the configuration.
    if (qui2::shortcut_performed(ctx, "toggle-curve-editor")) tl.curve_editor = !tl.curve_editor;
    if (qui2::shortcut_performed(ctx, "toggle-timeline-frame-units")) config.use_frame_units = !config.use_frame_units;
    if (qui2::shortcut_performed(ctx, "toggle-loop")) project.settings.loop = !project.settings.loop;
    if (qui2::shortcut_performed(ctx, "toggle-timeline-sync"))
        config.sync_timeline_to_sim = !config.sync_timeline_to_sim;
}

void ui_timeline_main(qui2::Context& ctx, Timeline_Context& tl) {
    Project* project = timeline_project();
    Config* config = timeline_config();
    // Taken before the early return, so the surrounding layout moves on by the same cell when
    // there is no project.
    const Rect area = qui2::layout_next(ctx);
    if (!project || !config) return;
    graph::Graph_Context* graph = project->graph;

    const uint64_t panel_id = qui2::get_id(ctx, "main");
    qui2::begin_panel_raw(ctx, *qui2::get_panel_by_id(ctx, panel_id), panel_id, area,
                          Widget_Opt::No_Content_Padding | Widget_Opt::No_Scrollbar_X);
    qui2::push_size(ctx, Size_Id::Spacing_Y, Unit(0));
    qui2::layout_row(ctx, {TIMELINE_PARAMETER_COLUMN_WIDTH}, {});
    const int32_t pad = ctx.style.size(Size_Id::Padding_X);
    Rect column = peek_next(ctx);
    const Rect body = qui2::get_layout(ctx).body;
    column.h = body.h;
    qui2::layout_next(ctx, false); // the peeked cell; the column layout below takes over
    // Pads the left side only: the width works out as column.w - pad, so a column 300 wide with a
    // padding of 8 gives 292 from x + 8, and the right edge stays at the column's edge where the
    // keys begin.
    qui2::push_layout(ctx, {column.x + pad, body.y, std::max(0, column.w + pad - 2 * pad), body.h});

    // The lanes drawn below fill the rows again, so those of the last frame have to go first.
    tl.rows.clear();
    // Has to run before anything reads the selection, since the lanes and the keys body work with
    // its key pointers.
    forget_gone_keys(tl, graph);
    qui2::begin_items(ctx, tl.key_selection);
    qui2::reorderable_begin(ctx, "#timeline_reorderable");
    if (graph) {
        for (graph::Node* node : graph->nodes) {
            if (!node) continue;
            const bool extra = node_has_extra_lanes(node, tl.curve_editor, config->show_modulator_output);
            std::vector<Listed_Parameter> params;
            // A disabled node lists no parameters and is skipped below even if it has extra lanes.
            // An enabled node with extra lanes stays listed when the search matches none of its
            // parameters.
            if (!node->disabled) params = list_node_parameters(node, tl.search_text);
            if (node->disabled || (params.empty() && !extra)) {
                // Not listed: a band over the next row, shared with the next
                // listed node, so item indices stay node indices.
                const Rect next = peek_next(ctx);
                ctx.last_rect = {0, next.y, next.x + next.w, next.h};
                qui2::reorderable_item(ctx);
                continue;
            }
            node_block(ctx, tl, graph, node, params, extra, config->show_modulator_output);
        }
    }
    // The move waits until the loop is done, because it rearranges the very array the loop walks.
    qui2::move_element(ctx, graph ? &graph->nodes : nullptr);

    // The keys body over the same rows: the curve editor (or the lanes'
    // strips drawn above), then the drags, the commands and the play head.
    Rect keys_body{column.x + column.w, body.y, std::max(0, body.w - column.w), body.h};
    // Narrows the body so that keys and curves do not run under the scroll bar: 1000 wide with a
    // column of 300 leaves 700, and a bar of 12 brings it to 688.
    if (qui2::get_current_panel(ctx).content_size[1] > keys_body.h) // the panel's scroll bar
        keys_body.w = std::max(0, keys_body.w - ctx.style.size(Size_Id::Scrollbar_Size));
    // The curves come first, so the markers, the rubber band and the play head of the keys body
    // lie over them.
    if (tl.curve_editor) ui_timeline_curve_editor(ctx, tl, keys_body);
    ui_timeline_keys_body(ctx, tl, keys_body);
    // Hands this frame's map to the next frame, where ui_timeline_lane looks up its outline. The
    // swap must come before the clear, or the entries just gathered would be lost.
    std::swap(tl.row_map, tl.prev_row_map);
    tl.row_map.clear();

    qui2::pop_layout(ctx);
    qui2::pop_size(ctx);
    qui2::end_panel(ctx);
}

} // namespace app
