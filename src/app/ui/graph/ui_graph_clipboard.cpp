// The graph editor's clipboard: the selected nodes and comment groups as a
// project image, pasted at the mouse with fresh ids; cut and duplicate on
// top of copy and paste.

#include <limits>
#include <utility>

#include "app/ui/graph/ui_graph_menus.h"
#include "graph/graph.h"
#include "serialize/graph_io.h"

namespace app {

// [SECTION] Clipboard

std::vector<uint8_t>& graph_clipboard() {
    static std::vector<uint8_t> bytes;
    return bytes;
}

bool copy_selected_items(Ui_Graph_State& state) {
    const std::vector<graph::Node*> nodes = get_selected_nodes(state.selection);
    const std::vector<graph::Group*> groups = get_selected_groups(state.selection);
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

} // namespace app
