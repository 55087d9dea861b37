// The graph editor's commands: clipboard, tidy-up, auto-link and unlink,
// comment creation, export of the selected nodes, and the command step.
//
// [SECTION] Clipboard
// [SECTION] Tidy-up
// [SECTION] Auto-link and unlink
// [SECTION] Comments
// [SECTION] Export
// [SECTION] Command step

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "app/core/dialog.h"
#include "app/export/export_simulation.h"
#include "app/shell.h"
#include "app/ui/graph/ui_graph_menus.h"
#include "app/ui/ui_main.h"
#include "app/core/ui_state.h"
#include "graph/node_capture.h"
#include "graph/node_export_image.h"
#include "graph/node_export_vdb.h"
#include "qui2/control.h"
#include "qui2/onboarding/lessons.h"
#include "qui2/layout.h"
#include "qui2/renderer/draw.h"
#include "qui2/shortcuts.h"
#include "qui2/split_view.h"
#include "serialize/graph_io.h"

namespace app {

using qui2::Rect;

namespace {

std::vector<graph::Group*> selected_groups(const Ui_Graph_State& state) {
    std::vector<graph::Group*> out;
    for (void* g : get_selected_items_of_type(state.selection, 2)) out.push_back(static_cast<graph::Group*>(g));
    return out;
}

} // namespace

// [SECTION] Clipboard

std::vector<uint8_t>& graph_clipboard() {
    static std::vector<uint8_t> bytes;
    return bytes;
}

bool copy_selected_items(Ui_Graph_State& state) {
    const std::vector<graph::Node*> nodes = get_selected_nodes(state.selection);
    const std::vector<graph::Group*> groups = selected_groups(state);
    if (nodes.empty() && groups.empty()) return false;
    constexpr double inf = std::numeric_limits<double>::infinity();
    graph::Vec2 origin{inf, inf};
    for (const graph::Node* n : nodes)
        for (int k = 0; k < 2; k++) origin[k] = std::min(origin[k], n->pos[k]);
    for (const graph::Group* g : groups)
        for (int k = 0; k < 2; k++) origin[k] = std::min(origin[k], g->pos[k]);
    std::vector<uint8_t> image = serialize::write_graph_image(nodes, groups, origin, false);
    // An image that could not be made leaves the earlier copy in place.
    if (image.empty()) return false;
    graph_clipboard() = std::move(image);
    return true;
}

Paste_Result paste_items(Ui_Graph_State& state, graph::Graph_Context& graph, std::array<double, 2> pos) {
    Paste_Result result;
    const std::vector<uint8_t>& bytes = graph_clipboard();
    serialize::Reader reader;
    if (bytes.empty() || serialize::reader_init_from_bytes(reader, bytes) != serialize::Reader_Error::None)
        return result;
    serialize::Graph_Append append = serialize::reader_append_nodes_to_graph_context(&graph, reader, {pos[0], pos[1]});
    result.ok = append.error == serialize::Reader_Error::None;
    if (result.ok) {
        result.nodes = std::move(append.nodes);
        result.groups = std::move(append.groups);
    }
    // A limited type over its limit is pasted switched off; a pasted node
    // switched off here no longer counts against the ones after it.
    for (graph::Node* pasted : result.nodes) {
        if (!pasted->info || pasted->info->max_instances <= 0) continue;
        int64_t others = 0;
        for (const graph::Node* n : graph.nodes)
            if (n != pasted && n->info && n->info->type == pasted->info->type && !n->disabled) others++;
        if (others + 1 > pasted->info->max_instances) pasted->disabled = true;
    }
    state.selection.selected.clear();
    for (graph::Node* n : result.nodes) qui2::select(state.selection, Ui_Graph_Node_Group::of(n));
    for (graph::Group* g : result.groups) qui2::select(state.selection, Ui_Graph_Node_Group::of(g));
    return result;
}

void cut_selected_items(Ui_Graph_State& state, graph::Graph_Context& graph) {
    if (!copy_selected_items(state)) return;
    std::vector<Ui_Graph_Node_Group> items;
    for (const auto& [key, _] : state.selection.selected) items.push_back(key);
    for (const Ui_Graph_Node_Group& key : items) {
        if (graph::Group* g = key.group()) graph::remove_group(&graph, g);
        else if (graph::Node* n = key.node()) graph::remove_node(&graph, n, true);
    }
    state.selection.selected.clear();
    ui_graph_forget_removed_items(state, graph);
}

void duplicate_items(Ui_Graph_State& state, graph::Graph_Context& graph, std::array<double, 2> pos) {
    std::vector<uint8_t> kept = std::move(graph_clipboard());
    graph_clipboard().clear();
    if (copy_selected_items(state)) paste_items(state, graph, pos);
    graph_clipboard() = std::move(kept);
}

// [SECTION] Tidy-up

namespace {

struct Tidy_Column {
    double min_x = 0, max_x = 0;
    std::vector<graph::Node*> nodes;
};

} // namespace

void ui_graph_tidy_up_nodes(Ui_Graph_State& state, graph::Graph_Context& graph, double header) {
    const double s = state.view_scale;
    const std::vector<graph::Node*> nodes = get_selected_nodes(state.selection);
    auto width = [&](const graph::Node* n) { return ui_graph_rect(state, n).w / s; };
    auto height = [&](const graph::Node* n) { return ui_graph_rect(state, n).h / s; };

    std::vector<Tidy_Column> columns;
    columns.reserve(16);
    std::unordered_map<const graph::Node*, size_t> column_of;
    column_of.reserve(16);
    for (graph::Node* n : nodes) {
        const double x = n->pos[0], w = width(n);
        size_t found = columns.size();
        for (size_t c = 0; c < columns.size(); c++)
            if (x + 0.25 * w >= columns[c].min_x && columns[c].max_x >= x + 0.75 * w) {
                found = c;
                break;
            }
        if (found < columns.size()) {
            columns[found].min_x = std::min(columns[found].min_x, x);
            columns[found].max_x = std::max(columns[found].max_x, x + w);
        } else {
            columns.push_back({x, x + w, {}});
        }
        column_of[n] = found;
    }
    for (graph::Node* n : nodes) columns[column_of[n]].nodes.push_back(n);
    for (Tidy_Column& column : columns) {
        std::stable_sort(column.nodes.begin(), column.nodes.end(),
                         [](const graph::Node* a, const graph::Node* b) { return a->pos[1] < b->pos[1]; });
        double cursor = column.nodes.front()->pos[1], previous_bottom = -1.0;
        for (graph::Node* n : column.nodes) {
            const double y = n->pos[1], h = height(n);
            const double new_y = y - previous_bottom > 50 ? y : cursor;
            previous_bottom = y + h;
            n->pos = {column.min_x, new_y};
            cursor = new_y + h + 16;
        }
    }

    for (graph::Group* g : selected_groups(state)) {
        const std::vector<graph::Node*> inner = ui_graph_get_nodes_in_group(graph, state, g);
        if (inner.empty()) continue;
        Nodes_Bounds b = ui_graph_get_nodes_bounds(state, inner);
        for (const graph::Group* o : ui_graph_get_groups_in_group(graph, state, g)) {
            b.min_x = std::min(b.min_x, o->pos[0]);
            b.min_y = std::min(b.min_y, o->pos[1]);
            b.max_x = std::max(b.max_x, o->pos[0] + o->size[0]);
            b.max_y = std::max(b.max_y, o->pos[1] + o->size[1]);
        }
        g->pos = {b.min_x - 16, b.min_y - header - 16};
        g->size = {b.max_x - b.min_x + 32, b.max_y - b.min_y + header + 32};
    }
}

// [SECTION] Auto-link and unlink

namespace {

void autolink_traverse(const Ui_Graph_State& state, graph::Node* n, const std::vector<graph::Node*>& sorted,
                       std::unordered_set<const graph::Node*>& visited) {
    if (!visited.insert(n).second) return;
    const Rect r = ui_graph_rect(state, n);
    const int64_t limit = int64_t(r.x) + int64_t(std::trunc(0.7 * r.w));
    const bool render = n->info && n->info->type == graph::Node_Kind::Capture;
    for (graph::Node* u : sorted) {
        if (limit >= ui_graph_rect(state, u).x) continue;
        if (render && u->info && u->info->type == graph::Node_Kind::Export_Image) {
            for (graph::Output_Pin* p : n->outputs) {
                if (!p->links.empty()) continue;
                const int32_t c = graph::get_pin_component_index(p->info);
                if (c < 0 || size_t(c) >= u->inputs.size() || !u->inputs[c]->links.empty()) continue;
                if (graph::can_link_pins(p, u->inputs[c], false).allowed) graph::link_pin(p, u->inputs[c]);
            }
        } else {
            for (graph::Output_Pin* p : n->outputs)
                for (graph::Input_Pin* i : u->inputs) {
                    if (graph::is_pin_upstream_of_node(p, u)) continue;
                    if (!graph::can_link_pins(p, i, false).allowed) continue;
                    graph::link_pin(p, i);
                }
        }
        autolink_traverse(state, u, sorted, visited);
    }
}

} // namespace

void ui_graph_autolink_nodes(Ui_Graph_State& state) {
    std::vector<graph::Node*> sorted = get_selected_nodes(state.selection);
    std::stable_sort(sorted.begin(), sorted.end(), [](const graph::Node* a, const graph::Node* b) {
        return a->pos[0] + a->pos[1] / 1e11 < b->pos[0] + b->pos[1] / 1e11;
    });
    std::unordered_set<const graph::Node*> visited;
    for (graph::Node* n : sorted) autolink_traverse(state, n, sorted, visited);
}

void ui_graph_unlink_nodes(Ui_Graph_State& state) {
    const std::vector<graph::Node*> nodes = get_selected_nodes(state.selection);
    const std::unordered_set<const graph::Node*> set(nodes.begin(), nodes.end());
    for (graph::Node* n : nodes)
        for (graph::Output_Pin* out : n->outputs)
            for (size_t k = out->links.size(); k-- > 0;)
                if (set.contains(out->links[k]->parent)) graph::unlink_pin(out, out->links[k]);
}

// [SECTION] Comments

Nodes_Bounds ui_graph_get_nodes_bounds(const Ui_Graph_State& state, std::span<graph::Node* const> nodes) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    Nodes_Bounds b{inf, inf, -inf, -inf};
    for (const graph::Node* n : nodes) {
        const Rect r = ui_graph_rect(state, n);
        b.min_x = std::min(b.min_x, n->pos[0]);
        b.min_y = std::min(b.min_y, n->pos[1]);
        b.max_x = std::max(b.max_x, n->pos[0] + r.w / state.view_scale);
        b.max_y = std::max(b.max_y, n->pos[1] + r.h / state.view_scale);
    }
    return b;
}

namespace {

graph::Group* new_comment(Ui_Graph_State& state, graph::Graph_Context& graph) {
    graph::Group* g = graph::new_group();
    g->color_idx = 0;
    g->comment = "Comment " + std::to_string(graph.groups.size() + 1);
    graph.groups.push_back(g);
    // The text editor opens on the new group next frame.
    state.edit_group_comment = true;
    state.menu_group = g;
    state.selection.selected.clear();
    return g;
}

} // namespace

graph::Group* create_comment_around_nodes(Ui_Graph_State& state, graph::Graph_Context& graph,
                                          std::span<graph::Node* const> nodes, double header) {
    const Nodes_Bounds b = ui_graph_get_nodes_bounds(state, nodes);
    graph::Group* g = new_comment(state, graph);
    g->pos = {b.min_x - 16, b.min_y - header - 16};
    g->size = {b.max_x - b.min_x + 32, b.max_y - b.min_y + header + 32};
    return g;
}

graph::Group* create_comment_from_box(Ui_Graph_State& state, graph::Graph_Context& graph, Rect box) {
    graph::Group* g = new_comment(state, graph);
    const double s = state.view_scale;
    g->pos = {(box.x - state.body_origin[0]) / s, (box.y - state.body_origin[1]) / s};
    g->size = {std::max(120.0, box.w / s), std::max(80.0, box.h / s)};
    return g;
}

namespace {

void comment_drawing_mode(qui2::Context& ctx, Ui_Graph_State& state, graph::Graph_Context& graph, bool switched_on) {
    qui2::Io& io = ctx.io;
    qui2::push_clip_rect(ctx, state.view_rect, false);
    const uint64_t id = qui2::get_id(ctx, "create_group");
    qui2::update_control(ctx, id, state.view_rect, qui2::Widget_Opt::Focusable | qui2::Widget_Opt::Priority);
    if (switched_on) ctx.active_id = id;
    if (io.key_pressed.count() == 1 && io.key_pressed[size_t(qui2::Key::Escape)]) ctx.active_id = 0;
    if (ctx.active_id != id) state.create_comment_pending = false;
    if (ctx.hover_id == id) io.mouse_cursor = qui2::Mouse_Cursor::Crosshair;
    if (!switched_on && (io.mouse_released & qui2::bit(qui2::Mouse_Button::Left)) && state.create_comment_pending) {
        create_comment_from_box(state, graph, state.create_comment_rect);
        state.create_comment_pending = false;
    }
    qui2::Color dim = ctx.style.color(qui2::Color_Id::Modal_Background);
    dim.a = uint8_t(dim.a * 0.5);
    qui2::draw_rect(ctx, state.view_rect, dim);
    const uint64_t active = ctx.active_id;
    ctx.active_id = 0;
    qui2::selection_box(ctx, &state.create_comment_rect, &state.create_comment_dragging);
    ctx.active_id = active;
    qui2::pop_clip_rect(ctx);
}

} // namespace

// [SECTION] Export

void export_selected_nodes(std::span<graph::Node* const> nodes) {
    if (nodes.empty()) return;
    for (const graph::Node* n : nodes)
        if (!n->info || (n->info->type != graph::Node_Kind::Export_Image && n->info->type != graph::Node_Kind::Export_VDB))
            return;
    for (graph::Node* n : nodes) {
        const std::string* path = nullptr;
        if (auto* image = graph::node_try_cast<graph::Node_Export_Image>(n)) path = &image->filepath;
        else if (auto* vdb = graph::node_try_cast<graph::Node_Export_VDB>(n)) path = &vdb->filepath;
        if (path && path->empty()) {
            show_dialog("Export Error", "Cannot Export",
                        nodes.size() == 1 ? "Export failed as the node has not set the filepath"
                                          : "Export failed as at least 1 node does has not set the filepath",
                        "popup_error", {"Okay"});
            return;
        }
    }
    App_State& app = app_state();
    if (!app.project) return;
    Export_Environment environment = application_export_environment(app);
    export_init(export_state(), environment, nodes, false, true);
}

// [SECTION] Command step

void ui_graph_commands(qui2::Context& ctx, Ui_Graph_State& state, graph::Graph_Context& graph) {
    qui2::Io& io = ctx.io;
    const double header = ctx.style.size(qui2::Size_Id::Height);
    const std::array<double, 2> mouse{(io.mouse_pos.x - state.body_origin[0]) / state.view_scale,
                                      (io.mouse_pos.y - state.body_origin[1]) / state.view_scale};
    bool comment_switched_on = false;
    if (qui2::point_in_rect(state.view_rect, io.mouse_pos)) {
        add_status_bar_item("Ctrl+Click", "Select Multiple");
        add_status_bar_item("MouseWheel", "Zoom In/Out");
        add_status_bar_item("MiddleClick", "Pan");
        add_status_bar_item("RightClick", "Add Node");
    }
    if (state.panel && io.shortcuts.active_panel == state.panel) {
        for (const qui2::Shortcut_Item& item : io.shortcuts.registered)
            if (item.command == "create-comment") {
                add_status_bar_item(qui2::key_stroke_to_string(item.key_stroke), "Create Comment");
                break;
            }
        if (qui2::shortcut_performed(ctx, "delete")) {
            for (graph::Node* n : get_selected_nodes(state.selection)) graph::remove_node(&graph, n, true);
            for (graph::Group* g : selected_groups(state)) graph::remove_group(&graph, g);
            state.menu_group = nullptr;
            ui_graph_forget_removed_items(state, graph);
        }
        if (qui2::shortcut_performed(ctx, "select-all")) {
            state.selection.selected.clear();
            for (graph::Node* n : graph.nodes) qui2::select(state.selection, Ui_Graph_Node_Group::of(n));
            for (graph::Group* g : graph.groups) qui2::select(state.selection, Ui_Graph_Node_Group::of(g));
        }
        if (qui2::shortcut_performed(ctx, "select-upstream"))
            for (graph::Node* n : get_selected_nodes(state.selection))
                ui_graph_select_all_connected_nodes(state, n, graph::Node_Traversal_Direction::Upstream);
        if (qui2::shortcut_performed(ctx, "select-downstream"))
            for (graph::Node* n : get_selected_nodes(state.selection))
                ui_graph_select_all_connected_nodes(state, n, graph::Node_Traversal_Direction::Downstream);
        if (qui2::shortcut_performed(ctx, "edit-parameters")) {
            for (const graph::Node* n : graph.nodes)
                if (n->id == graph.selected_node_id && graph.selected_node_id != 0) {
                    ui_state().window_open_request = node_parameters_window_label(*n);
                    break;
                }
        }
        if (qui2::shortcut_performed(ctx, "search")) qui2::perform_shortcut(ctx, "search-node-graph");
        if (qui2::shortcut_performed(ctx, "create-comment")) {
            const std::vector<graph::Node*> nodes = get_selected_nodes(state.selection);
            if (!nodes.empty()) create_comment_around_nodes(state, graph, nodes, header);
            else if (!state.create_comment_pending) {
                state.create_comment_pending = true;
                comment_switched_on = true;
            }
        }
        if (qui2::shortcut_performed(ctx, "cut")) cut_selected_items(state, graph);
        if (qui2::shortcut_performed(ctx, "copy")) copy_selected_items(state);
        if (qui2::shortcut_performed(ctx, "paste")) paste_items(state, graph, mouse);
        if (qui2::shortcut_performed(ctx, "duplicate")) duplicate_items(state, graph, mouse);
        if (qui2::shortcut_performed(ctx, "tidy-up")) ui_graph_tidy_up_nodes(state, graph, header);
        if (qui2::shortcut_performed(ctx, "autolink")) ui_graph_autolink_nodes(state);
        if (qui2::shortcut_performed(ctx, "unlink")) ui_graph_unlink_nodes(state);
    }
    if (qui2::shortcut_performed(ctx, "export-selected"))
        export_selected_nodes(get_selected_nodes(state.selection));
    if (state.create_comment_pending) comment_drawing_mode(ctx, state, graph, comment_switched_on);
}

// [SECTION] Guided tour

void select_first_enabled_node_of_kind(graph::Graph_Context& graph, graph::Node_Kind kind) {
    for (graph::Node* node : graph.nodes) {
        if (!node || node->disabled || node->variant.tag != kind) continue;
        graph.selected_node_id = node->id;
        node->z_index = ++graph.top_z_index;
        App_State& app = app_state();
        if (app.platform && app.platform->ctx) qui2::perform_shortcut(*app.platform->ctx, "center-graph-on-selection");
        return;
    }
}

void install_onboarding_node_selection() {
    qui2::onboarding::onboarding_select_render_node = [] {
        App_State& app = app_state();
        if (app.project && app.project->graph) select_first_enabled_node_of_kind(*app.project->graph, graph::Node_Kind::Capture);
    };
    qui2::onboarding::onboarding_select_export_image_node = [] {
        App_State& app = app_state();
        if (app.project && app.project->graph)
            select_first_enabled_node_of_kind(*app.project->graph, graph::Node_Kind::Export_Image);
    };
}

} // namespace app
