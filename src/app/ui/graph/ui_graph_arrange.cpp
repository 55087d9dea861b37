// Arranging and linking the selection: tidy-up into columns (with the
// selected comment groups fitted around what they hold), auto-link from
// left to right, and unlink within the selection.

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "app/ui/graph/ui_graph_menus.h"
#include "graph/graph.h"
#include "graph/node_capture.h"

namespace app {

using qui2::Rect;

// [SECTION] Tidy-up

namespace {

// One column being gathered, with its horizontal span in graph units. The span widens as nodes
// join, and its final min_x becomes the left edge they share.
struct Tidy_Column {
    double min_x = 0, max_x = 0;
    std::vector<graph::Node*> nodes;
};

} // namespace

// Sorts the selected nodes into columns by horizontal overlap, stacks each column downwards, then
// refits the selected groups. Cached rectangles are in screen pixels, so sizes are divided by the
// view scale to match pos.
void ui_graph_tidy_up_nodes(Ui_Graph_State& state, graph::Graph_Context& graph, double header) {
    const double s = state.view_scale;
    const std::vector<graph::Node*> nodes = get_selected_nodes(state.selection);
    auto width = [&](const graph::Node* n) { return ui_graph_rect(state, n).w / s; };
    auto height = [&](const graph::Node* n) { return ui_graph_rect(state, n).h / s; };

    std::vector<Tidy_Column> columns;
    columns.reserve(16);
    // Holds indices, not pointers, because push_back may move the columns.
    std::unordered_map<const graph::Node*, size_t> column_of;
    column_of.reserve(16);
    for (graph::Node* n : nodes) {
        const double x = n->pos[0], w = width(n);
        size_t found = columns.size();
        // A node joins the first column whose span covers the middle half of its width. With a
        // column at 0..200, a node at x = -40 and 160 wide has its middle half at 0..80, so it
        // joins and widens the span to -40..200.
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
        // A column is created only for a node, so front() exists. The topmost node keeps its y
        // whichever branch is taken below.
        double cursor = column.nodes.front()->pos[1], previous_bottom = -1.0;
        for (graph::Node* n : column.nodes) {
            const double y = n->pos[1], h = height(n);
            // Gaps are measured between the old positions, and one above 50 is kept. For 100-high
            // nodes at y = 0, 120 and 300, the second closes up to 116, while the third, 80 below
            // the second's old bottom, stays at 300.
            const double new_y = y - previous_bottom > 50 ? y : cursor;
            previous_bottom = y + h;
            n->pos = {column.min_x, new_y};
            cursor = new_y + h + 16;
        }
    }

    for (graph::Group* g : get_selected_groups(state.selection)) {
        // Membership comes from the cached rectangles, which the moves above leave unchanged, so a
        // group still finds the nodes it held before the tidy-up.
        const std::vector<graph::Node*> inner = ui_graph_get_nodes_in_group(graph, state, g);
        if (inner.empty()) continue;
        Nodes_Bounds b = ui_graph_get_nodes_bounds(state, inner);
        for (const graph::Group* o : ui_graph_get_groups_in_group(graph, state, g)) {
            b.min_x = std::min(b.min_x, o->pos[0]);
            b.min_y = std::min(b.min_y, o->pos[1]);
            b.max_x = std::max(b.max_x, o->pos[0] + o->size[0]);
            b.max_y = std::max(b.max_y, o->pos[1] + o->size[1]);
        }
        // Leaves 16 units on every side plus the header on top. Contents spanning y 50..150 with a
        // header of 24 give a top of 10 and a height of 156, so the bottom is 166.
        g->pos = {b.min_x - 16, b.min_y - header - 16};
        g->size = {b.max_x - b.min_x + 32, b.max_y - b.min_y + header + 32};
    }
}

// [SECTION] Auto-link and unlink

namespace {

// Depth-first walk that tries links from n to each selected node far enough to its right, then
// continues from that node even if no link was made. The visited set stops nodes reachable by
// several paths from being processed again.
void autolink_traverse(const Ui_Graph_State& state, graph::Node* n, const std::vector<graph::Node*>& sorted,
                       std::unordered_set<const graph::Node*>& visited) {
    if (!visited.insert(n).second) return;
    const Rect r = ui_graph_rect(state, n);
    // A target must start beyond 70% of n's width, so slight overlap is allowed: with x = 100 and
    // w = 200, its left edge must be past 240.
    const int64_t limit = int64_t(r.x) + int64_t(std::trunc(0.7 * r.w));
    const bool render = n->info && n->info->type == graph::Node_Kind::Capture;
    for (graph::Node* u : sorted) {
        if (limit >= ui_graph_rect(state, u).x) continue;
        if (render && u->info && u->info->type == graph::Node_Kind::Export_Image) {
            for (graph::Output_Pin* p : n->outputs) {
                if (!p->links.empty()) continue;
                // The component index picks the image input directly, so component 2 goes to
                // inputs[2]. Pins already linked at either end are left alone.
                const int32_t c = graph::get_pin_component_index(p->info);
                if (c < 0 || size_t(c) >= u->inputs.size() || !u->inputs[c]->links.empty()) continue;
                if (graph::can_link_pins(p, u->inputs[c], false).allowed) graph::link_pin(p, u->inputs[c]);
            }
        } else {
            for (graph::Output_Pin* p : n->outputs)
                for (graph::Input_Pin* i : u->inputs) {
                    // Tested again for every input, so a link just made from p counts when the
                    // next input is considered.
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
        // The scaled-down y only breaks ties between nodes with practically equal x, putting the
        // upper one first.
        return a->pos[0] + a->pos[1] / 1e11 < b->pos[0] + b->pos[1] / 1e11;
    });
    std::unordered_set<const graph::Node*> visited;
    for (graph::Node* n : sorted) autolink_traverse(state, n, sorted, visited);
}

void ui_graph_unlink_nodes(Ui_Graph_State& state) {
    // A link goes only when both its ends belong to selected nodes; links leaving the selection
    // stay.
    const std::vector<graph::Node*> nodes = get_selected_nodes(state.selection);
    const std::unordered_set<const graph::Node*> set(nodes.begin(), nodes.end());
    for (graph::Node* n : nodes)
        for (graph::Output_Pin* out : n->outputs)
            for (size_t k = out->links.size(); k-- > 0;)
                if (set.contains(out->links[k]->parent)) graph::unlink_pin(out, out->links[k]);
}

} // namespace app
