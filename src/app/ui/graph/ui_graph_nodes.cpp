// The node widget and the rectangle cache of the graph panel. Both run
// inside the zoomed style, so every style size read here is zoomed pixels.
//
// [SECTION] Geometry
// [SECTION] Rectangle cache
// [SECTION] Pins
// [SECTION] Node widget
// [SECTION] Node tooltip

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "app/core/app_state.h"
#include "app/core/node_menu.h"
#include "app/ui/graph/ui_graph.h"
#include "graph/registry.h"
#include "qui2/control.h"
#include "qui2/control_draw.h"
#include "qui2/icons.h"
#include "qui2/layout.h"
#include "qui2/renderer/draw.h"
#include "qui2/renderer/draw_list.h"
#include "qui2/search.h"
#include "qui2/shortcuts.h"
#include "qui2/textbox.h"
#include "qui2/widgets.h"

namespace app {

using qui2::Color;
using qui2::Color_Id;
using qui2::Control_Result;
using qui2::Font_Id;
using qui2::Rect;
using qui2::Size_Id;
using qui2::Widget_Opt;

namespace {

// The node that node_tooltip describes. The tooltip callback receives only the context, so
// ui_graph_node leaves the node here while the pointer is over its header. The pointer is used
// after nothing more than a null check, so it must not outlive the node it points to.
graph::Node* tooltip_node_ptr = nullptr;

// Blends two colours per channel; `f` is the weight of `a`, so 1 gives `a` and 0 gives `b`. With
// 200 and 100 at f = 0.25 the channel is 50 + 75 = 125. The clamp keeps the conversion to uint8_t
// in range when `f` leaves 0 to 1.
Color mix(Color a, Color b, double f) {
    auto ch = [&](uint8_t x, uint8_t y) { return uint8_t(std::clamp(std::trunc(x * f + y * (1.0 - f)), 0.0, 255.0)); };
    return {ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b), ch(a.a, b.a)};
}

// Measured in the font the titles and pin labels are drawn with, so that a
// node is wide enough to show them whole.
int32_t text_width(qui2::Context& ctx, std::string_view text) {
    // A missing font counts as width 0, so a node measured without one falls back to its minimum
    // width.
    qui2::Font* font = ctx.style.fonts[size_t(Font_Id::Font_Small_Bold)];
    return font && !text.empty() ? qui2::get_text_width(text, *font) : 0;
}


} // namespace

// Returns a reference, so callers can reset the pointer as well as read it.
graph::Node*& ui_graph_tooltip_node() { return tooltip_node_ptr; }

// [SECTION] Geometry

std::string_view input_pin_label(const graph::Node* node, const graph::Input_Pin* pin) {
    // `param_idx` counts from 1, and 0 marks a pin without a parameter. The label is looked up in
    // order: the node's own override, the parameter's label, the pin's label; an empty string
    // falls through to the next. The view points into the node or its type info, so it must not be
    // kept past a change to either.
    if (pin->info && pin->info->param_idx != 0 && node->info) {
        const int64_t index = pin->info->param_idx - 1;
        auto found = node->parameter_label_overrides.find(index);
        if (found != node->parameter_label_overrides.end() && !found->second.empty()) return found->second;
        if (index >= 0 && size_t(index) < node->info->parameters.size() && !node->info->parameters[size_t(index)].label.empty())
            return node->info->parameters[size_t(index)].label;
    }
    return pin->info ? std::string_view(pin->info->label) : std::string_view();
}

// A camera has a toggle even when its type is not toggleable, because there it chooses the view
// camera. The answer feeds both the measured width and the drawn header, which must agree.
bool node_has_toggle(const graph::Node* node) {
    return node->info && (node->info->toggleable || node->variant.tag == graph::Node_Kind::Camera);
}

Node_Size node_size(const qui2::Style& style, int32_t title_width, bool has_toggle, std::span<const int32_t> input_widths,
                    std::span<const int32_t> output_widths) {
    const int32_t height = style.size(Size_Id::Height), pad_x = style.size(Size_Id::Padding_X);
    const int32_t pad_y = style.size(Size_Id::Padding_Y);
    // The title shares its row with the icon and, if present, the toggle. With Height 20,
    // Padding_X 4 and a title of 100, the row needs 100 + 52 = 152 with a toggle and 128 without;
    // a Node_Width of 140 therefore wins only in the second case.
    int32_t w = std::max(style.size(Size_Id::Node_Width),
                         title_width + (has_toggle ? 2 * height + 3 * pad_x : height + 2 * pad_x));
    const size_t rows = std::max(input_widths.size(), output_widths.size());
    // Input j and output j share a row. Each label sits beside a square handle one Height wide,
    // and the third Height keeps a gap between the two labels. Rows beyond the table do not widen
    // the node.
    for (size_t j = 0; j < rows && j < NODE_LABEL_TABLE_SIZE; j++) {
        const int32_t in = j < input_widths.size() ? input_widths[j] : 0;
        const int32_t out = j < output_widths.size() ? output_widths[j] : 0;
        w = std::max(w, in + out + 3 * height);
    }
    // One row for the header plus the pin rows. With three rows, Height 20 and Padding_Y 4 this is
    // 80 + 4 + 2 = 86: the pins start at 24 and end at 84, leaving half a padding below.
    const int32_t h = int32_t(rows + 1) * height + pad_y + pad_y / 2;
    return {w, h};
}

// [SECTION] Rectangle cache

Rect ui_graph_rect(const Ui_Graph_State& state, const void* item) {
    // An item that was not in the graph at the last cache update yields a default rectangle, not
    // an error.
    auto found = state.rects.find(item);
    return found == state.rects.end() ? Rect{} : found->second;
}

// Rebuilds every rectangle from nothing, so entries keyed by deleted items disappear. It needs
// `view_scale` and `body_origin` already set, and must run before the nodes are drawn, since
// pin_widget takes its rectangle from here.
void ui_graph_update_rects_cache(qui2::Context& ctx, Ui_Graph_State& state, graph::Graph_Context& graph) {
    state.rects.clear();
    const double s = state.view_scale;
    const int32_t bx = state.body_origin[0], by = state.body_origin[1];
    const int32_t height = ctx.style.size(Size_Id::Height), pad_y = ctx.style.size(Size_Id::Padding_Y);
    // Both tables are reused from node to node and keep old widths past the current pin count, so
    // they are read only below `n_in` and `n_out`.
    std::array<int32_t, NODE_LABEL_TABLE_SIZE> in_widths{};
    std::array<int32_t, NODE_LABEL_TABLE_SIZE> out_widths{};
    for (graph::Node* node : graph.nodes) {
        const size_t n_in = std::min(node->inputs.size(), NODE_LABEL_TABLE_SIZE);
        const size_t n_out = std::min(node->outputs.size(), NODE_LABEL_TABLE_SIZE);
        for (size_t j = 0; j < n_in; j++) in_widths[j] = text_width(ctx, input_pin_label(node, node->inputs[j]));
        for (size_t j = 0; j < n_out; j++)
            out_widths[j] = text_width(ctx, node->outputs[j]->info ? node->outputs[j]->info->label : std::string());
        Node_Size size = node_size(ctx.style, text_width(ctx, node_title(node)), node_has_toggle(node),
                                   std::span<const int32_t>(in_widths.data(), n_in),
                                   std::span<const int32_t>(out_widths.data(), n_out));
        // Rows past the label tables still count for the height.
        const size_t rows = std::max(node->inputs.size(), node->outputs.size());
        size.h = int32_t(rows + 1) * height + pad_y + pad_y / 2;
        // Only the position is multiplied by the scale, as the size already comes from the zoomed
        // style. Truncation happens before the origin is added: position 10.5 at scale 1.5 is
        // 15.75, so 15, and with an origin of 300 the node starts at 315. Groups round the same
        // way, which keeps both aligned.
        const Rect r{int32_t(std::trunc(node->pos[0] * s)) + bx, int32_t(std::trunc(node->pos[1] * s)) + by, size.w, size.h};
        state.rects[node] = r;
        for (size_t j = 0; j < node->inputs.size(); j++) {
            const int32_t lw = j < n_in ? in_widths[j] : text_width(ctx, input_pin_label(node, node->inputs[j]));
            // An input covers its handle and label from the left edge. With the node at y 100,
            // Height 20 and Padding_Y 4, row 2 starts at 100 + 20 + 4 + 40 = 164. The vertical
            // formula must stay in step with the height from node_size.
            state.rects[node->inputs[j]] = {r.x, r.y + height + pad_y + int32_t(j) * height, lw + height, height};
        }
        for (size_t j = 0; j < node->outputs.size(); j++) {
            const int32_t lw = j < n_out ? out_widths[j]
                                         : text_width(ctx, node->outputs[j]->info ? node->outputs[j]->info->label : "");
            // Outputs mirror the inputs: the rectangle ends at the node's right edge, so its start
            // depends on the label width.
            state.rects[node->outputs[j]] = {r.x + r.w - (lw + height), r.y + height + pad_y + int32_t(j) * height,
                                             lw + height, height};
        }
    }
    for (graph::Group* group : graph.groups) {
        // A group stores its size in graph units, so unlike a node's it has to be scaled here.
        state.rects[group] = {int32_t(std::trunc(group->pos[0] * s)) + bx, int32_t(std::trunc(group->pos[1] * s)) + by,
                              int32_t(std::trunc(group->size[0] * s)), int32_t(std::trunc(group->size[1] * s))};
    }
}

// [SECTION] Pins

bool pin_rejects_dragged_link(const Ui_Graph_State& state, graph::Any_Pin_Ptr pin) {
    // While a link is dragged from an input, every input refuses it, the dragged one included, and
    // outputs are asked through can_link_pins; a drag from an output is the reverse. Without a
    // drag nothing is refused.
    if (auto* in = std::get_if<graph::Input_Pin*>(&pin)) {
        if (state.link_drag_input) return true;
        if (!state.link_drag_output) return false;
        return !graph::can_link_pins(state.link_drag_output, *in, true).allowed;
    }
    if (auto* out = std::get_if<graph::Output_Pin*>(&pin)) {
        if (state.link_drag_output) return true;
        if (!state.link_drag_input) return false;
        return !graph::can_link_pins(*out, state.link_drag_input, true).allowed;
    }
    return false;
}

namespace {

// The press rule of an item, applied to a node from one of its pins.
void select_by_press(qui2::Context& ctx, Ui_Graph_State& state, graph::Node* node) {
    // A plain press on an unselected node selects it alone, while on a selected node it changes
    // nothing, so a multiple selection survives the press. Ctrl adds or removes the node. The
    // modifier test is exact: Ctrl+Shift counts as a plain press.
    const Ui_Graph_Node_Group key = Ui_Graph_Node_Group::of(node);
    const bool ctrl = ctx.io.modifiers == qui2::bit(qui2::Modifier_Key::Ctrl);
    auto& items = state.selection.selected;
    if (!items.contains(key)) {
        if (!ctrl) items.clear();
        items[key] = true;
    } else if (ctrl) {
        items.erase(key);
    }
    state.selection.item_clicked = true;
}

// One body for both pin kinds, split at compile time by `output`. `result` is the node's own
// control result, which a starting link drag clears; `label_right` limits input labels only.
template <typename Pin>
void pin_widget(qui2::Context& ctx, Ui_Graph_State& state, graph::Node* node, Rect node_rect, Pin* pin,
                uint16_t* result, int32_t label_right) {
    constexpr bool output = std::is_same_v<Pin, graph::Output_Pin>;
    qui2::Io& io = ctx.io;
    const Rect p = ui_graph_rect(state, pin);
    const uint64_t id = qui2::get_id_ptr(ctx, pin);
    const Control_Result r = qui2::update_control(ctx, id, p, Widget_Opt::None);
    Color c = ctx.style.color(Color_Id::Text_Dim);
    if (ctx.hover_id == id || ctx.active_id == id) c = ctx.style.color(Color_Id::Text);

    const bool left_alone_pressed = io.mouse_pressed == qui2::bit(qui2::Mouse_Button::Left);
    if (has(r, Control_Result::Click)) select_by_press(ctx, state, node);

    // Tests the pointer position directly instead of relying on the hover id. The target is
    // recorded even if the pin would refuse the link, so a target alone does not mean the link is
    // allowed; it is also not cleared here when the pointer moves away.
    const bool over = qui2::mouse_over(ctx, p);
    if constexpr (output) {
        if (state.link_drag_input && over) {
            state.link_target_output = pin;
            c = ctx.style.color(Color_Id::Text);
        }
    } else {
        if (state.link_drag_output && over) {
            state.link_target_input = pin;
            c = ctx.style.color(Color_Id::Text);
        }
    }
    // There is a single deferred tooltip slot, so a later assignment replaces an earlier one: the
    // warning further down wins over this description.
    if (pin->info && !pin->info->description.empty() && ctx.hover_id == id)
        state.deferred_tooltip = {id, p, pin->info->description, "node_graph", nullptr, false};
    if (has(r, Control_Result::Click) || has(r, Control_Result::Right_Click)) {
        // Remembers which pin the menu is for; the conditional below selects the flag matching the
        // pin's kind and sets it.
        state.menu_pin = pin;
        (output ? state.open_output_pin_menu : state.open_input_pin_menu) = true;
    }
    // Pressing a pin starts a link drag. Zeroing the node's result keeps the caller from also
    // treating this press as one on the node.
    if (has(r, Control_Result::Activate)) {
        if constexpr (output) state.link_drag_output = pin;
        else state.link_drag_input = pin;
        *result = 0;
    }
    // The warning is anchored to a one-pixel rectangle at the pointer, so it follows the drag
    // rather than the pin.
    if (has(r, Control_Result::Held) && pin->info && pin->info->singleton && !pin->links.empty())
        state.deferred_tooltip = {id, {io.mouse_pos.x, io.mouse_pos.y, 1, 1}, "Pin can have only one link",
                                  "attention_small", nullptr, true};
    // The second press of a double click removes all the pin's links. It requires the left button
    // alone, so a press combined with another button leaves them in place.
    if (ctx.active_id == id && has(r, Control_Result::Activate) && left_alone_pressed && io.click_count == 2)
        graph::unlink_all(graph::Any_Pin_Ptr(pin));

    // At a fade of 1 the drag colour replaces the pin's colour completely, and at 0 the usual or
    // hover colour is back. Pins that refuse the link go to Dimmer, possible ends to Text.
    const double f = state.press_fade;
    const bool drag_opposite = output ? state.link_drag_input != nullptr : state.link_drag_output != nullptr;
    if (pin_rejects_dragged_link(state, graph::Any_Pin_Ptr(pin))) c = mix(ctx.style.color(Color_Id::Dimmer), c, f);
    else if (drag_opposite) c = mix(ctx.style.color(Color_Id::Text), c, f);

    const Rect handle = output ? Rect{p.x + p.w - p.h, p.y, p.h, p.h} : Rect{p.x, p.y, p.h, p.h};
    // Only the drawing is skipped outside the clip rectangle; the input handling above has already
    // run.
    if (!qui2::rects_overlap(p, qui2::get_clip_rect(ctx)) && !qui2::rects_overlap(handle, qui2::get_clip_rect(ctx))) return;
    qui2::draw_icon(ctx, handle, "pin", c);
    std::string_view text;
    if constexpr (output) text = pin->info ? std::string_view(pin->info->label) : std::string_view();
    else text = input_pin_label(node, pin);
    if (output) {
        // The text cell starts at the node's left edge and ends at the handle, so right alignment
        // puts the label directly against the handle.
        qui2::draw_control_text(ctx, {node_rect.x, p.y, node_rect.w - p.h, p.h}, text, c, Font_Id::Font_Small_Bold,
                                Widget_Opt::Text_Align_Right);
    } else {
        qui2::draw_control_text(ctx, {p.x + p.h, p.y, std::max(0, label_right - (p.x + p.h)), p.h}, text, c,
                                Font_Id::Font_Small_Bold, Widget_Opt::None);
    }
}

// The id counts only if it belongs to a camera in the graph; a stale id or one of another node
// kind falls back to the default camera. The result can be null when there is no default camera.
graph::Node* view_camera(const Project& project) {
    for (graph::Node* n : project.graph->nodes)
        if (n->id == project.current_camera_id && n->variant.tag == graph::Node_Kind::Camera) return n;
    return project.default_camera;
}

} // namespace

// [SECTION] Node widget

uint16_t ui_graph_node(qui2::Context& ctx, Ui_Graph_State& state, graph::Node* node) {
    qui2::Io& io = ctx.io;
    // The node's rectangle comes from the layout but its pins' from the cache, so the caller must
    // supply the cached rectangle or the two drift apart.
    const Rect R = qui2::layout_next(ctx);
    const uint64_t id = qui2::get_id_ptr(ctx, node);
    // The pushed id keeps "##toggle_enable" distinct for each node.
    qui2::push_id_raw(ctx, id);
    uint16_t result = uint16_t(qui2::update_control(ctx, id, R, Widget_Opt::None));
    // Every return goes through here: it pops the id and makes the node the last control again,
    // since the toggle and the pins have overwritten that.
    const auto finish = [&] {
        ctx.last_id = id;
        ctx.last_rect = R;
        qui2::pop_id(ctx);
        return result;
    };
    // This exit comes after the node's own control update but before any colour is pushed, so
    // there is nothing else to undo. Pins of a node outside the clip rectangle are not processed.
    if (!qui2::rects_overlap(R, qui2::get_clip_rect(ctx))) return finish();

    const bool dimmed = node->disabled || !node->on;
    if (dimmed) {
        qui2::push_color(ctx, Color_Id::Node_Background, ctx.style.color(Color_Id::Disabled_Node_Background));
        qui2::push_color(ctx, Color_Id::Text_Dim, ctx.style.color(Color_Id::Dimmer));
        qui2::push_color(ctx, Color_Id::Text, ctx.style.color(Color_Id::Dimmer));
        qui2::push_color(ctx, Color_Id::Icon1, ctx.style.color(Color_Id::Dimmer));
    }
    const int32_t radius = ctx.style.size(Size_Id::Corner_Radius2);
    // The rounding is passed relative to half the shorter side: radius 6 on a 120 x 80 node gives
    // 12 / 80 = 0.15. The size check avoids dividing by zero.
    qui2::draw_rect_rounded(ctx, R, ctx.style.color(Color_Id::Node_Background),
                            R.w > 0 && R.h > 0 ? float(2.0 * radius / std::min(R.w, R.h)) : 0.f, qui2::ALL_CORNERS);

    const std::string icon = node->disabled ? std::string("attention_small") : get_node_icon_name(node, false);
    const Node_Icon* entry = node_icon(node->variant.tag);
    const Color icon_color = dimmed || !entry ? ctx.style.color(Color_Id::Icon1) : ctx.style.color(entry->color);
    const int32_t Z = ctx.style.size(Size_Id::Spacing_Y) + ctx.style.size(Size_Id::Height);
    const Rect header{R.x, R.y, R.w, Z};
    const Rect icon_cell{R.x, R.y, Z, Z};
    const bool toggle = node_has_toggle(node);
    const Rect toggle_cell{R.x + R.w - Z, R.y, Z, Z};
    const Rect title_cell{R.x + Z, R.y, std::max(0, R.w - Z - (toggle ? Z : 0)), Z};

    qui2::draw_icon(ctx, icon_cell, icon, icon_color);
    if (state.rename_node == node) {
        qui2::push_font(ctx, Font_Id::Font, ctx.style.fonts[size_t(Font_Id::Font_Small_Bold)]);
        const int32_t d = qui2::resolve_unit(ctx, 4);
        const uint64_t box_id = qui2::get_id_ptr(ctx, &node->label);
        qui2::textbox_raw(ctx, box_id, {R.x + Z, R.y + d, R.w - Z - d, Z - 2 * d}, &node->label,
                          node->info ? std::string_view(node->info->label) : std::string_view(),
                          Widget_Opt::Priority | Widget_Opt::Clear_Icon | Widget_Opt::Update_On_Change);
        // Activates the box on the frame of the request. This has to precede the next test, which
        // would otherwise end the rename before the box was ever active.
        if (state.rename_requested) {
            ctx.active_id = box_id;
            ctx.updated_active = true;
            state.rename_requested = false;
        }
        // The rename ends as soon as the box loses the active state, for example to another
        // control.
        if (ctx.active_id != box_id) state.rename_node = nullptr;
        qui2::pop_font(ctx);
    } else {
        if (!node->on) {
            qui2::push_clip_rect(ctx, R, true);
            // Fades the icon of a switched-off node by drawing the background over it at 80
            // percent of its alpha: 255 becomes 204.
            Color cover = ctx.style.color(Color_Id::Node_Background);
            cover.a = uint8_t(cover.a * 0.8);
            qui2::draw_rect(ctx, icon_cell, cover);
            qui2::pop_clip_rect(ctx);
        }
        Color title_color = ctx.style.color(node->on ? Color_Id::Text : Color_Id::Text_Dim);
        // During a link drag the title moves between dim and normal text with the fade. On a
        // dimmed node both colours were already replaced by Dimmer, so the choice makes no
        // difference there.
        if (state.link_drag_output || state.link_drag_input)
            title_color = mix(ctx.style.color(Color_Id::Text_Dim), ctx.style.color(Color_Id::Text), state.press_fade);
        // Both font slots get the font that text_width measures with, so the title keeps its
        // measured width whichever slot the drawing uses.
        qui2::push_font(ctx, Font_Id::Font, ctx.style.fonts[size_t(Font_Id::Font_Small_Bold)]);
        qui2::push_font(ctx, Font_Id::Font_Bold, ctx.style.fonts[size_t(Font_Id::Font_Small_Bold)]);
        qui2::push_size(ctx, Size_Id::Padding_X, qui2::Unit(0));
        // The highlighted title below takes no colour argument, so the colour has to be supplied
        // through the style.
        qui2::push_color(ctx, Color_Id::Text, title_color);
        const std::string& search = ui_graph_search_text();
        const std::string_view title = node_title(node);
        if (!search.empty()) {
            const qui2::Search_Match_Result m = qui2::search_match(title, search);
            qui2::draw_control_frame_text(ctx, title_cell, title, m.ranges, Widget_Opt::None);
        } else {
            qui2::draw_control_text(ctx, title_cell, title, title_color, Font_Id::Font, Widget_Opt::None);
        }
        qui2::pop_color(ctx);
        qui2::pop_size(ctx);
        qui2::pop_font(ctx);
        qui2::pop_font(ctx);
    }

    if (node->info && !node->info->description.empty() && qui2::mouse_over(ctx, header)) {
        // Set whenever the pointer is over the header, even if another control has the hover; the
        // tooltip itself is requested only when the node has it.
        tooltip_node_ptr = node;
        if (ctx.hover_id == id) state.deferred_tooltip = {id, R, {}, {}, node_tooltip, false};
    }

    Project* project = app_state().project;
    const Widget_Opt toggle_opts = Widget_Opt::No_Highlight | Widget_Opt::No_Frame | Widget_Opt::Hand_Cursor;
    // Without a project a camera falls through to the ordinary toggle, which switches `on` instead
    // of the view.
    if (toggle && node->variant.tag == graph::Node_Kind::Camera && project) {
        // Being the view camera is a property of the project, not a field of the node, so the
        // toggle works on a local copy and the change is written to `current_camera_id`.
        bool is_view = view_camera(*project) == node;
        qui2::layout_push_rect(qui2::get_layout(ctx), toggle_cell);
        if (has(qui2::icon_toggle(ctx, "##toggle_enable", &is_view, "camera_view_off", "camera_view_on", toggle_opts),
                Control_Result::Change)) {
            const bool was_view = view_camera(*project) == node;
            // Switching off the current view camera returns to the default camera; if there is
            // none, the view stays on this node. Any running transition is stopped below.
            project->current_camera_id = was_view && project->default_camera ? project->default_camera->id : node->id;
            project->camera_transition.active = false;
        }
    } else if (toggle) {
        qui2::layout_push_rect(qui2::get_layout(ctx), toggle_cell);
        // The toggle has already flipped this node, so Shift copies its new state to the selected
        // nodes instead of flipping each one: on, off, on all become off if the clicked node went
        // off. Nodes that are not toggleable are left alone.
        if (has(qui2::icon_toggle(ctx, "##toggle_enable", &node->on, "node_off", "node_on", toggle_opts),
                Control_Result::Change) &&
            io.modifiers == qui2::bit(qui2::Modifier_Key::Shift)) {
            for (graph::Node* other : get_selected_nodes(state.selection))
                if (other->info && other->info->toggleable) other->on = node->on;
        }
        // At this point the last control is the toggle, so this replaces the node's tooltip only
        // while the toggle is hovered.
        if (ctx.hover_id == ctx.last_id)
            state.deferred_tooltip = {ctx.last_id, ctx.last_rect,
                                      "Toggles whether this node is enabled\nShift+click to toggle for all selected nodes.",
                                      "info_small", nullptr, false};
    }
    ctx.last_rect = R;

    // Only a double press on the header renames, and the active id must still be the node's, which
    // leaves out a press taken by the toggle.
    if (ctx.active_id == id && io.mouse_pressed == qui2::bit(qui2::Mouse_Button::Left) && io.click_count == 2 &&
        qui2::mouse_over(ctx, header))
        qui2::perform_shortcut(ctx, "rename");

    // Pins: outputs, then inputs.
    const uint64_t saved_hover = ctx.hover_id;
    const int64_t saved_priority = ctx.hover_priority;
    const qui2::Rect saved_hover_rect = ctx.hover_rect;
    qui2::Window* saved_hover_window = ctx.hover_rect_window;
    qui2::push_size(ctx, Size_Id::Padding_X, qui2::Unit(0));
    qui2::push_id_raw(ctx, ctx.last_id);
    const int32_t label_right = toggle ? R.x + R.w - Z : R.x + R.w;
    for (graph::Output_Pin* pin : node->outputs) pin_widget(ctx, state, node, R, pin, &result, label_right);
    for (graph::Input_Pin* pin : node->inputs) pin_widget(ctx, state, node, R, pin, &result, label_right);
    qui2::pop_id(ctx);
    qui2::pop_size(ctx);
    if (node->disabled) {
        ctx.hover_id = saved_hover;
        ctx.hover_priority = saved_priority;
        ctx.hover_rect = saved_hover_rect;
        ctx.hover_rect_window = saved_hover_window;
    }
    // Must match the four colours pushed for a dimmed node above; changing one count without the
    // other unbalances the style stack.
    if (dimmed)
        for (int i = 0; i < 4; i++) qui2::pop_color(ctx);
    return finish();
}

// [SECTION] Node tooltip

void node_tooltip(qui2::Context& ctx) {
    // The callback may run with no node recorded, and a node without type info has nothing to
    // show.
    graph::Node* node = tooltip_node_ptr;
    if (!node || !node->info) return;
    qui2::push_size(ctx, Size_Id::Spacing_Y, qui2::Unit(0));
    qui2::layout_row(ctx, {qui2::Unit(24), qui2::Unit(170)}, {qui2::Unit(0)});
    const Rect icon_rect = qui2::layout_next(ctx);
    const std::string icon = node->disabled ? std::string("attention_small") : get_node_icon_name(node, false);
    qui2::draw_icon(ctx, {icon_rect.x, icon_rect.y, icon_rect.w, std::min(icon_rect.w, icon_rect.h)}, icon,
                    ctx.style.color(Color_Id::Icon1));
    const Rect text_rect = qui2::layout_next(ctx);
    // Makes the second column a layout of its own, so the title and the wrapped text stack beside
    // the icon.
    qui2::push_layout(ctx, text_rect);
    qui2::push_font(ctx, Font_Id::Font, ctx.style.fonts[size_t(Font_Id::Font_Bold)]);
    qui2::label(ctx, node->disabled ? std::string_view("Disabled Node") : std::string_view(node->info->label));
    qui2::pop_font(ctx);
    std::string text;
    if (node->disabled) {
        text = "This node has been disabled as it exceeds the maximum number of instances allowed for this node type.";
        // Counts the enabled nodes of this type; the disabled node itself is not included.
        int64_t live = 0;
        if (Project* project = app_state().project)
            for (const graph::Node* n : project->graph->nodes)
                if (n->info == node->info && !n->disabled) live++;
        // With a limit of 4, three enabled nodes leave room and the hint appears, while four
        // suppress it. A type limited to one instance gets the hint even when its place is taken.
        if (live < node->info->max_instances || node->info->max_instances == 1)
            text += " The node can be enabled by right clicking it and selecting the \"Enable\" option";
    } else {
        text = node->info->description;
    }
    qui2::push_color(ctx, Color_Id::Text, ctx.style.color(Color_Id::Text_Dim));
    qui2::text_wrapped(ctx, text, Font_Id::Font);
    qui2::pop_color(ctx);
    qui2::pop_layout(ctx);
    qui2::pop_size(ctx);
}

} // namespace app
