// The timeline's key selection and key clipboard: which keys are selected,
// forgetting them when the graph is replaced, and the "copy", "cut",
// "paste", "delete" and "select-all" commands. The clipboard is the
// timeline's own list of key copies; the system clipboard is never used.

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "app/core/project.h"
#include "app/ui/timeline/ui_timeline_keys.h"
#include "graph/automation.h"

namespace app {

// Puts NaN times after the others and treats two of them as equal. A plain < would call NaN equal
// to every time, which breaks the strict weak ordering std::stable_sort requires. Neither pointer
// may be null.
bool key_time_before(const graph::Key* a, const graph::Key* b) {
    const bool a_nan = std::isnan(a->time), b_nan = std::isnan(b->time);
    if (a_nan || b_nan) return !a_nan && b_nan;
    return a->time < b->time;
}

// Keys at the same time keep their order, so a key just appended by paste_keys lands behind those
// already at its time.
void sort_lane_by_time(graph::Lane& lane) {
    if (lane.keys.size() < 2) return;
    std::stable_sort(lane.keys.begin(), lane.keys.end(), key_time_before);
}

namespace {

// Calls fn(node, parameter, lane index, lane) for every lane of every
// automated parameter, nodes in graph order.
template <typename Graph, typename Fn> void for_each_lane(Graph* graph, Fn&& fn) {
    if (!graph) return;
    for (graph::Node* node : graph->nodes) {
        if (!node) continue;
        for (auto& [parameter, automation] : node->parameter_automation)
            for (size_t c = 0; c < automation.lanes.size(); c++) fn(node, parameter, int64_t(c), automation.lanes[c]);
    }
}

} // namespace

void clear_key_selection(Key_Selection& selection) { selection = Key_Selection{}; }

void forget_gone_keys(Timeline_Context& tl, const graph::Graph_Context* graph) {
    // A new generation means a replaced graph, so the old pointers are dropped without being
    // looked up: a new key could have the address of a freed one and pass for selected.
    if (tl.graph_generation != project_graph_generation()) {
        clear_key_selection(tl.key_selection);
        tl.scaling_keys = false;
        tl.graph_generation = project_graph_generation();
        return;
    }
    // Keys freed since the last frame (their node deleted elsewhere) leave
    // before anything reads the selected keys.
    if (tl.key_selection.selected.empty()) return;
    // Compares addresses alone, since a selected pointer may belong to a freed key and must not be
    // dereferenced.
    std::unordered_set<const graph::Key*> alive;
    for_each_lane(graph, [&](graph::Node*, int64_t, int64_t, graph::Lane& lane) {
        alive.insert(lane.keys.begin(), lane.keys.end());
    });
    std::erase_if(tl.key_selection.selected, [&](const auto& entry) { return !alive.contains(entry.first); });
    std::erase_if(tl.key_selection.box_base, [&](const auto& entry) { return !alive.contains(entry.first); });
}

// The order comes from walking the graph's nodes, parameters, lanes and keys, not from the order
// in which the keys were selected.
std::vector<graph::Key*> selected_keys_in_graph_order(const Timeline_Context& tl, const graph::Graph_Context* graph) {
    std::vector<graph::Key*> keys;
    if (tl.key_selection.selected.empty()) return keys;
    for_each_lane(graph, [&](graph::Node*, int64_t, int64_t, graph::Lane& lane) {
        for (graph::Key* key : lane.keys)
            if (tl.key_selection.selected.contains(key)) keys.push_back(key);
    });
    return keys;
}

void copy_selected_keys(Timeline_Context& tl, const graph::Graph_Context* graph) {
    // Entries hold the key by value and its node by id, so they outlast the deletion of either.
    // Copying with nothing selected leaves an empty clipboard.
    std::vector<Key_Clipboard_Entry> entries;
    entries.reserve(16);
    if (!tl.key_selection.selected.empty())
        for_each_lane(graph, [&](graph::Node* node, int64_t parameter, int64_t component, graph::Lane& lane) {
            for (graph::Key* key : lane.keys)
                if (tl.key_selection.selected.contains(key))
                    entries.push_back({node->id, parameter, component, *key});
        });
    tl.key_clipboard = std::move(entries);
}

void delete_selected_keys(Timeline_Context& tl, graph::Graph_Context* graph) {
    if (!tl.key_selection.selected.empty())
        for_each_lane(graph, [&](graph::Node*, int64_t, int64_t, graph::Lane& lane) {
            bool removed = false;
            // Walks backwards, because a removal shifts the later keys down; the indices still to
            // be visited stay right.
            for (size_t i = lane.keys.size(); i-- > 0;) {
                graph::Key* key = lane.keys[i];
                if (!tl.key_selection.selected.contains(key)) continue;
                graph::remove_key_from_array(lane.keys, key, true);
                removed = true;
            }
            // A lane emptied by this deletion is hidden; one that was empty before keeps its
            // setting.
            if (removed && lane.keys.empty()) lane.visible = false;
        });
    // The removed keys' pointers must not stay behind in the selection.
    tl.key_selection.selected.clear();
}

void paste_keys(Timeline_Context& tl, graph::Graph_Context* graph, double mouse_time) {
    // The earliest copied key lands at the mouse and the others keep their distance from it: keys
    // at 2 and 3.5 s pasted at 10 s get an offset of 8 and go to 10 and 11.5 s. A negative or
    // non-finite mouse time counts as 0.
    double t0 = std::numeric_limits<double>::infinity();
    for (const Key_Clipboard_Entry& e : tl.key_clipboard)
        if (std::isfinite(e.key.time)) t0 = std::min(t0, e.key.time);
    tl.key_selection.selected.clear();
    // t0 is still infinite when the clipboard holds no key with a finite time. The selection has
    // been cleared by then, so such a paste deselects.
    if (!graph || !std::isfinite(t0)) return;
    const double offset = (std::isfinite(mouse_time) ? std::max(0.0, mouse_time) : 0.0) - t0;
    for (const Key_Clipboard_Entry& e : tl.key_clipboard) {
        // A key goes back to the node, parameter and lane it was copied from. Entries whose node
        // or automation no longer exists are skipped, and the others are still pasted.
        if (e.component < 0 || e.component >= 4 || !std::isfinite(e.key.time)) continue;
        auto node_it = std::find_if(graph->nodes.begin(), graph->nodes.end(),
                                    [&](const graph::Node* n) { return n && n->id == e.node_id; });
        if (node_it == graph->nodes.end()) continue;
        auto automation = (*node_it)->parameter_automation.find(e.parameter);
        if (automation == (*node_it)->parameter_automation.end()) continue;
        graph::Lane& lane = automation->second.lanes[size_t(e.component)];
        graph::Key* key = new graph::Key(e.key);
        key->time = std::max(0.0, e.key.time + offset);
        lane.keys.push_back(key);
        // Sorted after each insertion, so the lane is in time order again before the tangents are
        // updated once at the end.
        sort_lane_by_time(lane);
        qui2::select(tl.key_selection, key);
    }
    graph::update_all_auto_tangents(graph);
}

void select_all_keys(Timeline_Context& tl, graph::Graph_Context* graph) {
    tl.key_selection.selected.clear();
    if (!graph) return;
    for (graph::Node* node : graph->nodes) {
        if (!node) continue;
        for (auto& [parameter, automation] : node->parameter_automation) select_all_parameter_keys(tl, node, parameter);
    }
}

} // namespace app
