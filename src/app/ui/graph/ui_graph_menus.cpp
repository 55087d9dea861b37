// The graph editor's menus: the add-node menu, the right-click menus and
// the menus offered when a dragged link is dropped on empty space.
//
// [SECTION] Add-node menu
// [SECTION] Actions of the context menus
// [SECTION] Dropped links
// [SECTION] Menus

#include "app/ui/graph/ui_graph_menus.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "app/core/node_menu.h"
#include "graph/node_capture.h"
#include "graph/registry.h"
#include "qui2/control.h"
#include "qui2/control_draw.h"
#include "qui2/icons.h"
#include "qui2/layout.h"
#include "qui2/popup.h"
#include "qui2/renderer/draw_list.h"
#include "qui2/renderer/draw.h"
#include "qui2/search.h"
#include "qui2/shortcuts.h"
#include "qui2/textbox.h"
#include "qui2/widgets.h"
#include "qui2/window.h"

namespace app {

using qui2::Color_Id;
using qui2::Control_Result;
using qui2::Rect;
using qui2::Size_Id;
using qui2::Unit;
using qui2::Widget_Opt;

namespace {

// Caps the rows drawn for a search, not the number of matches collected.
constexpr size_t ADD_NODE_SHOWN_RESULTS = 10;
constexpr qui2::Mouse_Buttons RIGHT = qui2::bit(qui2::Mouse_Button::Right);

// Popups are closed by their flag alone; the windows stay in window_state, so the loop does not
// change the map it walks.
void close_all_popups(qui2::Context& ctx) {
    for (auto& [id, window] : ctx.window_state)
        if (window->popup) window->open = false;
}

bool key_pressed(const qui2::Context& ctx, qui2::Key key) { return ctx.io.key_pressed[size_t(key)]; }

} // namespace

// [SECTION] Add-node menu

std::vector<Add_Node_Search_Result> add_node_search_results(const graph::Graph_Context& graph,
                                                            std::string_view search) {
    std::vector<Add_Node_Search_Result> out;
    for (const graph::Registry_Entry& entry : graph::global_registry().node_registry) {
        qui2::Search_Match_Result m = qui2::search_match(entry.info->label, search);
        // Kinds that have reached their limit are left out of the search results, whereas the
        // category list still shows them, dimmed and with the reason as a tooltip.
        if (!m.matched || !graph::check_node_type_limit(&graph, entry.type).allowed) continue;
        out.push_back({entry.info, 0, std::move(m.ranges)});
    }
    // The matcher scores every match alike; a stable sort keeps registration order among equals.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.score > b.score; });
    return out;
}

// Creates a node where the menu was opened and makes it the sole selection. menu_pos and origin
// are in pixels, so at a view scale of 2 a menu at x 340 with an origin of 100 gives (340 - 100) /
// 2 = 120 in graph coordinates.
graph::Node* add_node_at_menu_pos(Ui_Graph_State& state, graph::Graph_Context& graph, std::array<int32_t, 2> origin,
                                  graph::Node_Kind kind) {
    graph::Node* node = graph::new_node(kind);
    graph.nodes.push_back(node);
    // Raising the counter first puts the new node above the nodes numbered from it so far.
    node->z_index = ++graph.top_z_index;
    graph.selected_node_id = node->id;
    node->pos = {double(state.menu_pos[0] - origin[0]) / state.view_scale,
                 double(state.menu_pos[1] - origin[1]) / state.view_scale};
    // The panel's selection set is kept apart from graph.selected_node_id, so both have to be
    // pointed at the new node.
    state.selection.selected.clear();
    qui2::select(state.selection, Ui_Graph_Node_Group::of(node));
    return node;
}

// Draws one entry and returns the node it made, or null when nothing was chosen in this frame.
// `force` stands in for a click, which lets the Enter key in the search box use the same path; the
// type limit holds for it as well.
graph::Node* ui_graph_add_node_menu_item(qui2::Context& ctx, Ui_Graph_State& state, graph::Graph_Context& graph,
                                         std::array<int32_t, 2> origin, const graph::Node_Info* info,
                                         std::span<const std::array<int64_t, 2>> highlights, bool force) {
    const std::string_view base = node_icon_base_name(info->type);
    const std::string icon = base.empty() ? std::string() : node_icon_small(base);
    const graph::Limit_Check limit = graph::check_node_type_limit(&graph, info->type);
    Widget_Opt opts = Widget_Opt::No_Round_Corners | Widget_Opt::Hand_Cursor;
    // An entry over its limit is still drawn, but takes no clicks.
    if (!limit.allowed) opts |= Widget_Opt::No_Interact;
    const qui2::Control c = qui2::get_control(ctx, info->label, opts);
    const Rect r = c.rect;

    qui2::draw_rect(ctx, r, ctx.style.color(ctx.hover_id == c.id && c.id != 0 ? Color_Id::Selected : Color_Id::Widget));
    qui2::draw_control_icon(ctx, c.id, {r.x, r.y, r.h, r.h}, icon, opts);
    qui2::push_size(ctx, Size_Id::Padding_X, Unit(0));
    // This push and its pop below test the same condition; they have to stay matched or the colour
    // stack would go out of step.
    if (!limit.allowed) qui2::push_color(ctx, Color_Id::Text, ctx.style.color(Color_Id::Text_Dim));
    qui2::draw_control_frame_text(ctx, {r.x + r.h, r.y, std::max(0, r.w - r.h), r.h}, info->label, highlights,
                                  Widget_Opt::None);
    if (!limit.allowed) qui2::pop_color(ctx);
    qui2::pop_size(ctx);
    qui2::draw_control_frame(ctx, c.id, r, opts);

    const bool clicked = has(c.result, Control_Result::Click);
    // An entry may sit in a submenu, so closing just the current window would leave its parent
    // open.
    if (clicked) close_all_popups(ctx);
    // The tooltip calls below take no id or rectangle of the entry, so the context's last control
    // has to be this one before they run.
    ctx.last_id = c.id;
    ctx.last_rect = r;
    graph::Node* made = nullptr;
    if (limit.allowed) {
        if (!info->description.empty()) qui2::tooltip(ctx, info->description, icon, false, false);
        // The limit was read before the node is added, so an entry makes at most one node per call
        // and not beyond a limit already reached.
        if (clicked || force) made = add_node_at_menu_pos(state, graph, origin, info->type);
    } else if (qui2::mouse_over(ctx, r)) {
        qui2::tooltip(ctx, limit.message, "attention_small", true, false);
    }
    // Set again after the tooltip and the node creation, so that callers find this entry here;
    // dropped_input_menu reads the width from last_rect.
    ctx.last_id = c.id;
    ctx.last_rect = r;
    return made;
}

// Draws the search box, then either the categories or the matches. The box comes first because its
// result decides what the rest of the frame shows and whether Enter adds a node.
void ui_graph_add_node_menu(qui2::Context& ctx, Ui_Graph_State& state, graph::Graph_Context& graph,
                            std::array<int32_t, 2> origin) {
    qui2::Window& window = qui2::get_current_window(ctx);
    const Rect box = qui2::layout_next(ctx);
    // The id comes from the address of the search string, so it stays the same as long as the
    // panel state is not moved.
    const uint64_t box_id = qui2::get_id_ptr(ctx, &state.add_node_search);
    // The request is taken once and kept in a local, since the check after the text box still
    // needs to know that the menu has just asked for the focus.
    const bool focus = state.focus_add_node_search;
    if (focus) {
        ctx.active_id = box_id;
        state.focus_add_node_search = false;
    }
    const Control_Result r = qui2::textbox_raw(ctx, box_id, box, &state.add_node_search, "Search",
                                               Widget_Opt::No_Round_Corners | Widget_Opt::Update_On_Change |
                                                   Widget_Opt::Search_Icon | Widget_Opt::Clear_Icon);
    // A quick click brings its press and release in one frame, and the menu
    // opens in it: the box sees that press outside itself and lets the focus
    // go. The press came before the menu, so the box keeps the keyboard.
    if (focus && ctx.active_id != box_id && !key_pressed(ctx, qui2::Key::Escape)) {
        ctx.active_id = box_id;
        ctx.updated_active = true;
    }
    // A new search text brings a new list, so the old highlighted index would point at an
    // unrelated entry.
    if (has(r, Control_Result::Change)) state.add_node_highlight = 0;
    // A click in the box or on its clear icon keeps the menu open.
    if (ctx.io.mouse_released != 0 && ctx.active_id == box_id) window.open = true;

    const graph::Registry& registry = graph::global_registry();
    if (state.add_node_search.empty()) {
        for (const Node_Menu_Category& category : add_node_menu_categories) {
            // A category of one type is shown as that entry itself, without a submenu around it.
            if (category.types.size() == 1) {
                if (const graph::Node_Info* info = graph::find_node_info(registry, category.types[0]))
                    ui_graph_add_node_menu_item(ctx, state, graph, origin, info, {}, false);
                continue;
            }
            const bool began = qui2::begin_submenu(ctx, category.label, category.icon);
            if (began)
                for (graph::Node_Kind kind : category.types)
                    if (const graph::Node_Info* info = graph::find_node_info(registry, kind))
                        ui_graph_add_node_menu_item(ctx, state, graph, origin, info, {}, false);
            // Called with the result of begin_submenu even when that was false; the popups in this
            // file follow the same pattern.
            qui2::end_popup(ctx, began);
        }
        return;
    }

    const std::vector<Add_Node_Search_Result> results = add_node_search_results(graph, state.add_node_search);
    if (results.empty()) {
        qui2::push_color(ctx, Color_Id::Text, ctx.style.color(Color_Id::Text_Dim));
        qui2::label(ctx, "No Matches...", "attention_small");
        qui2::pop_color(ctx);
        return;
    }
    if (has(r, Control_Result::Submit)) {
        // The highlight can lie past the end when the list has become shorter: index 5 with three
        // results becomes 2. The empty list has already returned, so the upper bound is not
        // negative.
        const size_t i = size_t(std::clamp<int64_t>(state.add_node_highlight, 0, int64_t(results.size()) - 1));
        ui_graph_add_node_menu_item(ctx, state, graph, origin, results[i].info, results[i].ranges, true);
        // A forced entry does not count as clicked and so closes no popup itself; the menu is
        // closed here.
        window.open = false;
        return;
    }
    for (size_t i = 0; i < std::min(results.size(), ADD_NODE_SHOWN_RESULTS); i++) {
        const bool highlighted = int64_t(i) == state.add_node_highlight;
        // The entry paints its background with the Widget colour when not hovered, so replacing
        // that colour marks the highlighted row without a further parameter.
        qui2::push_color(ctx, Color_Id::Widget, ctx.style.color(highlighted ? Color_Id::Selected : Color_Id::Widget));
        ui_graph_add_node_menu_item(ctx, state, graph, origin, results[i].info, results[i].ranges, false);
        qui2::pop_color(ctx);
    }
    // The arrow keys are read after the rows are drawn, so a move shows in the next frame. The
    // clamp stops the highlight at both ends instead of wrapping round.
    if (key_pressed(ctx, qui2::Key::Down)) state.add_node_highlight++;
    if (key_pressed(ctx, qui2::Key::Up)) state.add_node_highlight--;
    state.add_node_highlight = std::clamp<int64_t>(state.add_node_highlight, 0, int64_t(results.size()) - 1);
}

// [SECTION] Actions of the context menus

void ui_graph_align_nodes(const Ui_Graph_State& state, std::span<graph::Node* const> nodes, Node_Align mode) {
    // Two passes are needed: the shared edge must be known before a node is moved. Rectangles are
    // in pixels and positions in graph units, hence the division by the scale.
    const double s = state.view_scale;
    const bool low = mode == Node_Align::Top || mode == Node_Align::Left;
    double b = low ? 1000000.0 : -1000000.0;
    for (const graph::Node* n : nodes) {
        const Rect r = ui_graph_rect(state, n);
        switch (mode) {
        case Node_Align::Top: b = std::min(b, n->pos[1]); break;
        case Node_Align::Left: b = std::min(b, n->pos[0]); break;
        // At a scale of 2, a node at x 100 that is 300 pixels wide has its right edge at 100 + 150
        // = 250.
        case Node_Align::Right: b = std::max(b, n->pos[0] + r.w / s); break;
        case Node_Align::Bottom: b = std::max(b, n->pos[1] + r.h / s); break;
        }
    }
    for (graph::Node* n : nodes) {
        const Rect r = ui_graph_rect(state, n);
        switch (mode) {
        case Node_Align::Top: n->pos[1] = b; break;
        case Node_Align::Left: n->pos[0] = b; break;
        // With the shared edge at 250, a node 200 pixels wide at a scale of 2 moves to 250 - 100 =
        // 150. The other axis is left alone.
        case Node_Align::Right: n->pos[0] = b - r.w / s; break;
        case Node_Align::Bottom: n->pos[1] = b - r.h / s; break;
        }
    }
}

// True when a link joins two of the given nodes; a path through a node outside the span does not
// count. node_menu uses it to decide whether to offer the unlink command.
bool ui_graph_are_any_nodes_directly_linked(std::span<graph::Node* const> nodes) {
    const std::unordered_set<const graph::Node*> set(nodes.begin(), nodes.end());
    for (const graph::Node* n : nodes) {
        for (const graph::Input_Pin* in : n->inputs)
            for (const graph::Output_Pin* out : in->links)
                if (set.contains(out->parent)) return true;
        for (const graph::Output_Pin* out : n->outputs)
            for (const graph::Input_Pin* in : out->links)
                if (set.contains(in->parent)) return true;
    }
    return false;
}

// Answers for a node that is switched off and has info; otherwise the answer is no. With a limit
// of 3, two enabled nodes of the type allow a third, while three do not.
bool node_can_be_enabled(const graph::Graph_Context& graph, const graph::Node* node) {
    if (!node->disabled || !node->info) return false;
    const int64_t limit = node->info->max_instances;
    // Zero or less means no limit. A limit of one also passes, because enable_node switches the
    // other nodes of the type off.
    if (limit <= 0 || limit == 1) return true;
    int64_t enabled = 0;
    for (const graph::Node* n : graph.nodes)
        if (n->info && n->info->type == node->info->type && !n->disabled) enabled++;
    return enabled < limit;
}

// Does not check limits above one itself; node_menu asks node_can_be_enabled first.
void enable_node(graph::Graph_Context& graph, graph::Node* node) {
    if (node->info && node->info->max_instances == 1)
        for (graph::Node* n : graph.nodes)
            if (n->info && n->info->type == node->info->type) n->disabled = true;
    // Has to follow the loop, which switches this node off along with the others of its type.
    node->disabled = false;
}

void select_every_node_of_type(Ui_Graph_State& state, const graph::Graph_Context& graph, const graph::Node* node) {
    state.selection.selected.clear();
    // Disabled nodes are selected too, and a node without info matches nothing, not even itself.
    for (graph::Node* n : graph.nodes)
        if (n->info && node->info && n->info->type == node->info->type)
            qui2::select(state.selection, Ui_Graph_Node_Group::of(n));
}

void set_selected_groups_color(Ui_Graph_State& state, int64_t color_idx) {
    // The cast relies on type 2 yielding group pointers. The stored value is an index, which
    // group_color turns into a colour when drawing.
    for (void* g : get_selected_items_of_type(state.selection, 2)) static_cast<graph::Group*>(g)->color_idx = color_idx;
}

// [SECTION] Dropped links

namespace {

// Looks the pin up among the parameter pins of its node and hands back the parameter's index. On
// false, *index is left untouched, so callers must test the result before using it.
bool is_parameter_pin(const graph::Input_Pin* pin, int64_t* index) {
    for (const auto& [i, p] : pin->parent->parameter_pins)
        if (p == pin) {
            *index = i;
            return true;
        }
    return false;
}

// Names the parameter of a new node that takes over the value of the parameter the link was
// dropped from. An empty name means that the kind is not seeded.
std::string_view seeded_parameter(graph::Node_Kind kind) {
    switch (kind) {
    case graph::Node_Kind::Oscillator:
    case graph::Node_Kind::Midi: return "base";
    case graph::Node_Kind::Constant: return "value";
    default: return {};
    }
}

// Passes false where a dragged link passes whether Shift alone is held, so links made from these
// menus do not use that variant.
bool can_link(const graph::Output_Pin* out, const graph::Input_Pin* in) {
    return graph::can_link_pins(out, in, false).allowed;
}

} // namespace

// Carries the current value of the dropped parameter into the new node, so that the modulator
// starts from it. The value travels in normalised form, which lets the two parameters differ in
// type. The node must have info. Each failed test returns before the new node is changed.
void seed_modulator_from_parameter(graph::Node* node, graph::Input_Pin* dropped) {
    const std::string_view name = seeded_parameter(node->info->type);
    int64_t source = 0;
    // A pin that is not a parameter pin has no parameter value to read.
    if (name.empty() || !is_parameter_pin(dropped, &source)) return;
    graph::Node* from = dropped->parent;
    const graph::Value_Type from_type = graph::get_parameter_value_type(graph::parameter_info(from, source));
    // A value without a normalised form (a string, a switch) has no position
    // to carry over; reading it would be a fault.
    if (!graph::has_normalized_form(from_type)) return;
    const auto target = node->info->parameter_name_map.find(name);
    if (target == node->info->parameter_name_map.end()) return;
    const graph::Value_Type to_type = graph::get_parameter_value_type(graph::parameter_info(node, target->second));
    if (!graph::has_normalized_form(to_type)) return;
    // Starts at zero, so target components beyond those of the source are set to 0: from one
    // component to three, the buffer holds v, 0, 0.
    std::array<double, 4> buffer{};
    // The buffer has four places, so both loops stop at four components.
    const int from_count = std::min(4, graph::component_count(from_type));
    for (int k = 0; k < from_count; k++) buffer[k] = graph::get_component_as_normalized_f64(from, source, k);
    const int to_count = std::min(4, graph::component_count(to_type));
    for (int k = 0; k < to_count; k++) graph::set_component_from_normalized_f64(node, target->second, k, buffer[k]);
}

// Links the first output that the dropped input accepts and returns it, or null when none fits.
// The caller needs that pin to place the node.
graph::Output_Pin* link_new_node_to_dropped_input(graph::Node* node, graph::Input_Pin* dropped) {
    graph::Output_Pin* used = nullptr;
    for (graph::Output_Pin* out : node->outputs)
        if (can_link(out, dropped)) {
            used = out;
            break;
        }
    if (used) graph::link_pin(used, dropped);
    // Runs even when no output could be linked; the seeding makes its own tests.
    seed_modulator_from_parameter(node, dropped);
    return used;
}

// Links the new node to the output the drag began at and returns the input to place it by. A null
// result leaves the node where the menu was opened.
graph::Input_Pin* link_new_node_to_dropped_output(graph::Node* node, graph::Output_Pin* dropped) {
    graph::Node* from = dropped->parent;
    if (from->info && from->info->type == graph::Node_Kind::Capture) {
        const auto& outs = from->outputs;
        // If the pin were not found, the index would equal the size, and the loop below would stop
        // at its first step.
        const size_t i = size_t(std::find(outs.begin(), outs.end(), dropped) - outs.begin());
        const int32_t c = graph::get_pin_component_index(dropped->info);
        // A component other than the first is linked alone, to the node's first input.
        if (c != 0) {
            if (!node->inputs.empty() && can_link(dropped, node->inputs[0])) graph::link_pin(dropped, node->inputs[0]);
        } else {
            // Dropping component 0 links a run of up to three outputs to inputs 0, 1 and 2. The
            // run ends as soon as pins run out or the component index no longer counts 0, 1, 2, so
            // a following output of another group is not drawn in. A pair that cannot be linked is
            // passed over without ending the run.
            for (size_t s = 0; s < 3; s++) {
                if (i + s >= outs.size() || s >= node->inputs.size()) break;
                if (graph::get_pin_component_index(outs[i + s]->info) != int32_t(s)) break;
                if (can_link(outs[i + s], node->inputs[s])) graph::link_pin(outs[i + s], node->inputs[s]);
            }
        }
        // Returned for placing the node, so it is not proof that a link was made.
        return node->inputs.empty() ? nullptr : node->inputs[0];
    }
    for (graph::Input_Pin* in : node->inputs)
        if (can_link(dropped, in)) {
            graph::link_pin(dropped, in);
            return in;
        }
    return nullptr;
}

// Shifts the node so that its pin, not its corner, sits at the old position. With a scale of 2 and
// a pin 10 by 10 at offset (190, 40) from the node, x moves left by (190 + 10) / 2 = 100 and y
// moves up by (5 + 40) / 2 = 22.5. A pin at or left of the node's edge causes no sideways move.
void place_node_by_pin(graph::Node* node, Rect n, Rect p, double scale) {
    if (p.x - n.x > 0) node->pos[0] -= double(p.x - n.x + p.w) / scale;
    node->pos[1] -= double(p.h / 2 + p.y - n.y) / scale;
}

namespace {

void position_node_at_pin(qui2::Context& ctx, Ui_Graph_State& state, graph::Graph_Context& graph, graph::Node* node,
                          const void* pin) {
    // The node was created in this frame, so the cache has to be refreshed before its rectangle
    // and that of its pin are read.
    ui_graph_update_rects_cache(ctx, state, graph);
    place_node_by_pin(node, ui_graph_rect(state, node), ui_graph_rect(state, pin), ctx.style.scale);
}

// Offers the kinds that fit the input the link was dropped from, then links and places the chosen
// one. The pending pin lives as long as the popup and also keeps the link to the menu drawn.
void dropped_input_menu(qui2::Context& ctx, Ui_Graph_State& state, graph::Graph_Context& graph) {
    const bool began = qui2::begin_popup(ctx, "#dropped_input_pin_menu");
    if (!began) {
        state.dropped_input_pin = nullptr;
        qui2::end_popup(ctx, began);
        return;
    }
    qui2::Window& window = qui2::get_current_window(ctx);
    // Holds just in the frame in which the popup opened.
    const bool opened_now = window.open_time == ctx.current_time;
    graph::Input_Pin* dropped = state.dropped_input_pin;
    int32_t last_w = 0;
    for (graph::Node_Kind kind : graph::get_pins_compatible_types(dropped)) {
        const graph::Node_Info* info = graph::find_node_info(graph::global_registry(), kind);
        if (!info) continue;
        graph::Node* made = ui_graph_add_node_menu_item(ctx, state, graph, state.body_origin, info, {}, false);
        last_w = ctx.last_rect.w;
        // The remaining entries are still drawn after one was chosen, so the popup's layout is
        // complete in that frame.
        if (!made) continue;
        if (graph::Output_Pin* out = link_new_node_to_dropped_input(made, dropped)) {
            graph::unlink_pin(out, dropped); // placed before it is linked, as the link does not move it
            position_node_at_pin(ctx, state, graph, made, out);
            graph::link_pin(out, dropped);
        }
    }
    // Moves the menu to the left of the mouse by the width of its last entry, the side on which a
    // node feeding an input belongs. Done once at opening; repeating it would push the window
    // further left in each frame.
    if (opened_now) window.rect.x -= last_w;
    qui2::end_popup(ctx, began);
}

// The counterpart for a dropped output. The menu stays to the right of the mouse, and the node is
// placed with its link in place.
void dropped_output_menu(qui2::Context& ctx, Ui_Graph_State& state, graph::Graph_Context& graph) {
    const bool began = qui2::begin_popup(ctx, "#dropped_output_pin_menu");
    if (!began) {
        state.dropped_output_pin = nullptr;
        qui2::end_popup(ctx, began);
        return;
    }
    graph::Output_Pin* dropped = state.dropped_output_pin;
    for (graph::Node_Kind kind : graph::get_pins_compatible_types(dropped)) {
        const graph::Node_Info* info = graph::find_node_info(graph::global_registry(), kind);
        if (!info) continue;
        graph::Node* made = ui_graph_add_node_menu_item(ctx, state, graph, state.body_origin, info, {}, false);
        if (!made) continue;
        if (graph::Input_Pin* in = link_new_node_to_dropped_output(made, dropped))
            position_node_at_pin(ctx, state, graph, made, in);
    }
    qui2::end_popup(ctx, began);
}

constexpr Widget_Opt ITEM = Widget_Opt::No_Round_Corners | Widget_Opt::Hand_Cursor;

// For entries that the caller carries out itself: true in the frame in which the entry is chosen.
bool item(qui2::Context& ctx, std::string_view label, std::string_view icon = {}) {
    return has(qui2::menu_item(ctx, label, {}, icon, ITEM), Control_Result::Submit);
}
// For entries bound to a named command. It returns nothing, as the caller has no action to run; an
// empty label takes the command's own.
void command(qui2::Context& ctx, std::string_view name, std::string_view label = {}, std::string_view icon = {},
             Widget_Opt extra = Widget_Opt::None) {
    const std::string shown = label.empty() ? qui2::get_command_label(ctx, name) : std::string(label);
    qui2::menu_item_command(ctx, name, shown, icon, ITEM | extra);
}

void color_selector(qui2::Context& ctx, Ui_Graph_State& state) {
    qui2::push_size(ctx, Size_Id::Spacing_X, Unit(6));
    qui2::push_size(ctx, Size_Id::Spacing_Y, Unit(6));
    qui2::layout_row(ctx, {Unit(110)}, {Unit(85)});
    Rect cell = qui2::layout_next(ctx);
    const int32_t inset = qui2::resolve_unit(ctx, 6);
    cell = {cell.x + inset, cell.y + inset, std::max(0, cell.w - 2 * inset), std::max(0, cell.h - 2 * inset)};
    qui2::push_layout(ctx, cell);
    qui2::layout_row(ctx, {Unit(20), Unit(20), Unit(20), Unit(20)}, {Unit(20)});
    // -1 matches no swatch, so none is ticked without a group.
    const int64_t current = state.menu_group ? state.menu_group->color_idx : -1;
    for (int64_t i = 0; i < 10; i++) {
        // The swatches share one label, so the index has to be part of the id to tell them apart.
        qui2::push_id(ctx, "#color_selector" + std::to_string(i));
        const qui2::Control c = qui2::get_control(ctx, "#swatch", Widget_Opt::Hand_Cursor);
        const float radius = float(ctx.style.size(Size_Id::Corner_Radius));
        // The rounding is a share of the shorter side: a radius of 4 on a 20 pixel swatch gives 2
        // * 4 / 20 = 0.4. An empty rectangle gives 0 instead of a division by zero.
        const float rounding = c.rect.w > 0 && c.rect.h > 0 ? 2 * radius / float(std::min(c.rect.w, c.rect.h)) : 0.f;
        qui2::draw_rect_rounded(ctx, c.rect, group_color(ctx, i), rounding, qui2::ALL_CORNERS);
        qui2::draw_control_frame(ctx, c.id, c.rect, Widget_Opt::Hand_Cursor);
        qui2::draw_box(ctx, c.rect, ctx.style.color(Color_Id::Dimmer));
        if (ctx.hover_id == c.id) qui2::draw_box(ctx, c.rect, ctx.style.color(Color_Id::Text_Dim));
        if (i == current) qui2::draw_control_icon(ctx, c.id, c.rect, "check_button", Widget_Opt::None);
        if (has(c.result, Control_Result::Click)) {
            close_all_popups(ctx);
            set_selected_groups_color(state, i);
        }
        qui2::pop_id(ctx);
    }
    qui2::pop_layout(ctx);
    qui2::pop_size(ctx);
    qui2::pop_size(ctx);
}

// Just the strip along the top of the group counts, not its body. The strip grows with the zoom: a
// height of 24 at zoom 1.5 is 36 pixels.
bool over_menu_group_header(qui2::Context& ctx, const Ui_Graph_State& state) {
    if (!state.menu_group) return false;
    const Rect g = ui_graph_rect(state, state.menu_group);
    const int32_t h = int32_t(std::lround(ctx.style.size(Size_Id::Height) * state.zoom));
    return qui2::mouse_over(ctx, {g.x, g.y, g.w, h});
}

void open_right_click_menu(qui2::Context& ctx, Ui_Graph_State& state) {
    const qui2::Io& io = ctx.io;
    // The whole button mask is compared, so a right button released together with another opens
    // nothing. While a comment is being drawn, the menus stay shut.
    if (io.mouse_released != RIGHT || state.create_comment_pending || !qui2::mouse_over(ctx, state.view_rect)) return;
    // The order sets the priority: the group header, then a pin, then empty space. What remains is
    // something hovered that is none of these, and it gets the node menu.
    if (over_menu_group_header(ctx, state)) qui2::open_popup_at_mouse(ctx, "#group_menu");
    else if (state.open_input_pin_menu) qui2::open_popup_at_mouse(ctx, "#input_pin_menu");
    else if (state.open_output_pin_menu) qui2::open_popup_at_mouse(ctx, "#output_pin_menu");
    else if (ctx.hover_id == 0) {
        qui2::open_popup_at_mouse(ctx, "#empty_space_menu");
        state.add_node_search.clear();
        state.add_node_search.shrink_to_fit();
        state.add_node_highlight = 0;
        // Used up by ui_graph_add_node_menu, which runs later in the same frame.
        state.focus_add_node_search = true;
    } else qui2::open_popup_at_mouse(ctx, "#node_menu");
}

void group_menu(qui2::Context& ctx, Ui_Graph_State& state, graph::Graph_Context& graph) {
    const bool began = qui2::begin_popup(ctx, "#group_menu");
    if (began) {
        // Just raises the request; ui_graph_comment_windows opens the editor at the end of this
        // frame's menu step.
        if (item(ctx, "Set Comment Text")) state.edit_group_comment = true;
        if (item(ctx, "Select Content") && state.menu_group) {
            // Replaces the selection with the nodes and groups inside the group, and with the
            // group itself, so that they can be moved or copied as one.
            state.selection.selected.clear();
            for (graph::Node* n : ui_graph_get_nodes_in_group(graph, state, state.menu_group))
                qui2::select(state.selection, Ui_Graph_Node_Group::of(n));
            for (graph::Group* g : ui_graph_get_groups_in_group(graph, state, state.menu_group))
                qui2::select(state.selection, Ui_Graph_Node_Group::of(g));
            qui2::select(state.selection, Ui_Graph_Node_Group::of(state.menu_group));
        }
        const bool colors = qui2::begin_submenu(ctx, "Set Color", {});
        if (colors) color_selector(ctx, state);
        qui2::end_popup(ctx, colors);
        command(ctx, "tidy-up");
        command(ctx, "delete");
    }
    qui2::end_popup(ctx, began);
}

void pin_menus(qui2::Context& ctx, Ui_Graph_State& state) {
    const std::vector<graph::Node*> selected = get_selected_nodes(state.selection);
    bool began = qui2::begin_popup(ctx, "#input_pin_menu");
    if (began) {
        // get_if gives null when the variant holds the other kind of pin, and the second test
        // covers a null pin stored in it.
        if (auto* in = std::get_if<graph::Input_Pin*>(&state.menu_pin); in && *in) {
            if (item(ctx, "Link Selected")) graph::link_all_compatible_nodes(*in, selected);
            if (item(ctx, "Unlink All")) graph::unlink_all(*in);
            int64_t index = 0;
            // The parameter test comes first, so other pins do not show this entry at all.
            if (is_parameter_pin(*in, &index) && item(ctx, "Remove Pin")) {
                graph::Node* node = (*in)->parent;
                // `in` points into menu_pin, so the node is fetched before the reset. The reset
                // comes before the removal, so that no pointer to the removed pin stays in the
                // state.
                state.menu_pin = {};
                graph::remove_parameter_pin(node, index);
            }
        }
    }
    qui2::end_popup(ctx, began);
    began = qui2::begin_popup(ctx, "#output_pin_menu");
    if (began) {
        if (auto* out = std::get_if<graph::Output_Pin*>(&state.menu_pin); out && *out) {
            if (item(ctx, "Link Selected")) graph::link_all_compatible_nodes(*out, selected);
            if (item(ctx, "Unlink All")) graph::unlink_all(*out);
        }
    }
    qui2::end_popup(ctx, began);
}

void empty_space_menu(qui2::Context& ctx, Ui_Graph_State& state, graph::Graph_Context& graph) {
    const bool began = qui2::begin_popup(ctx, "#empty_space_menu");
    if (began) {
        if (key_pressed(ctx, qui2::Key::Escape)) qui2::get_current_window(ctx).open = false;
        qui2::layout_row(ctx, {Unit(200)}, {Unit(Size_Id::Height)});
        // With an empty clipboard the entry stays visible but cannot be chosen.
        command(ctx, "paste", {}, {}, graph_clipboard().empty() ? Widget_Opt::No_Interact : Widget_Opt::None);
        command(ctx, "select-all");
        command(ctx, "create-comment");
        ui_graph_add_node_menu(ctx, state, graph, state.body_origin);
    }
    qui2::end_popup(ctx, began);
}

// The loop finds nothing wrong with an empty span, so the last line has to reject it. The kinds
// match those that export_selected_nodes accepts.
bool all_export_nodes(std::span<graph::Node* const> nodes) {
    for (const graph::Node* n : nodes)
        if (!n->info || (n->info->type != graph::Node_Kind::Export_Image && n->info->type != graph::Node_Kind::Export_VDB))
            return false;
    return !nodes.empty();
}

void node_menu(qui2::Context& ctx, Ui_Graph_State& state, graph::Graph_Context& graph) {
    const bool began = qui2::begin_popup(ctx, "#node_menu");
    if (began) {
        const std::vector<graph::Node*> selected = get_selected_nodes(state.selection);
        // Counts nodes alone; selected groups are not included.
        const size_t N = selected.size();
        // The entry is drawn just when enabling is possible, as item is reached last in the
        // condition.
        if (N == 1 && node_can_be_enabled(graph, selected[0]) && item(ctx, "Enable")) enable_node(graph, selected[0]);
        if (N == 1) command(ctx, "rename");
        command(ctx, "cut");
        command(ctx, "copy");
        if (N > 1) {
            command(ctx, "autolink");
            if (ui_graph_are_any_nodes_directly_linked(selected)) command(ctx, "unlink");
        }
        command(ctx, "create-comment");
        if (N == 1) command(ctx, "edit-parameters");
        qui2::layout_row(ctx, {Unit(180)}, {Unit(Size_Id::Height)});
        const bool sub = qui2::begin_submenu(ctx, "Select", {});
        if (sub) {
            command(ctx, "select-upstream", "Upstream", "select_upstream");
            command(ctx, "select-downstream", "Downstream", "select_downstream");
            if (N == 1 && selected[0]->info &&
                item(ctx, "Every " + selected[0]->info->label, "select_multiple"))
                select_every_node_of_type(state, graph, selected[0]);
        }
        qui2::end_popup(ctx, sub);
        // Counts groups as well as nodes, unlike N.
        if (state.selection.selected.size() >= 2) {
            const bool align = qui2::begin_submenu(ctx, "Align", {});
            if (align) {
                // Read afresh, since the Select submenu above may have replaced the selection in
                // this frame.
                const std::vector<graph::Node*> nodes = get_selected_nodes(state.selection);
                if (item(ctx, "Top", "align_top")) ui_graph_align_nodes(state, nodes, Node_Align::Top);
                if (item(ctx, "Left", "align_left")) ui_graph_align_nodes(state, nodes, Node_Align::Left);
                if (item(ctx, "Right", "align_right")) ui_graph_align_nodes(state, nodes, Node_Align::Right);
                if (item(ctx, "Bottom", "align_bottom")) ui_graph_align_nodes(state, nodes, Node_Align::Bottom);
            }
            qui2::end_popup(ctx, align);
            command(ctx, "tidy-up");
        }
        if (all_export_nodes(selected)) command(ctx, "export-selected", N == 1 ? "Export" : "Export All");
        command(ctx, "delete");
    }
    qui2::end_popup(ctx, began);
}

} // namespace

// [SECTION] Menus

void ui_graph_menus(qui2::Context& ctx, Ui_Graph_State& state, graph::Graph_Context& graph) {
    // A dropped-link menu runs just while its pin is pending and clears that pin itself once its
    // popup is closed.
    if (state.dropped_input_pin) dropped_input_menu(ctx, state, graph);
    if (state.dropped_output_pin) dropped_output_menu(ctx, state, graph);
    // Comes before the popups it opens, so that they can begin in the same frame.
    open_right_click_menu(ctx, state);
    group_menu(ctx, state, graph);
    pin_menus(ctx, state);
    empty_space_menu(ctx, state, graph);
    node_menu(ctx, state, graph);
    // The menus may have removed pins or other items, so the state is tidied before the comment
    // windows use the hovered group and the menu group.
    ui_graph_forget_removed_items(state, graph);
    ui_graph_comment_windows(ctx, state);
}

} // namespace app
