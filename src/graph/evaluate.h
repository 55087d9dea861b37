#pragma once
// Graph evaluation, once per frame at the project time:
//   1. every node's `update`, in node-array order (disabled nodes too);
//   2. the signal of every enabled node whose type has `modulator_output`;
//   3. per parameter pin, the signals of the linked nodes summed and mapped
//      by clamp((sum + 1) / 2, 0, 1) into the parameter's normalised range;
//   4. keyed automation (apply_automation), so keys win over pins;
//   5. parameter pins whose parameter the node no longer shows are removed.
// Evaluation is not topological; signal nodes that combine others pull
// their inputs themselves.
//
// Beside it: the parameters a signal node drives, and the parameters that
// differ between two graphs.

#include <unordered_map>
#include <vector>

#include "graph/graph.h"

namespace graph {

// A parameter of a node.
struct Node_Parameter {
    Node* node = nullptr;
    i64 index = 0;
    bool operator==(const Node_Parameter&) const = default;
};

// One evaluation's signals, by node.
using Modulator_Outputs = std::unordered_map<const Node*, Vec3>;

void update_graph(Graph_Context* graph, f64 time);
Modulator_Outputs get_modulator_outputs(Graph_Context* graph, f64 time);
// Removes the parameter pins (with their links) of parameters that no tab of
// the node lists any more; the parameters keep their values.
void remove_non_visible_parameter_pins(Node* node);

// The parameters driven by a signal node, directly or through chains of
// signal nodes, each once, in the order they are first reached.
std::vector<Node_Parameter> get_modulated_parameters(Node* node);

// The parameters of nodes of `a` whose values differ from their partner
// nodes in `b` (matched by id, else by type for single-instance types, else
// by type and a position within 5 units), or from their defaults when a node
// has no partner. Parameters with automation or a pin are never listed.
// Both graphs are first evaluated at time 0.
std::vector<Node_Parameter> get_all_changed_parameters(Graph_Context* a, Graph_Context* b);
// Marks every changed parameter of `a` as a favourite.
void favorite_all_changed_parameters(Graph_Context* a, Graph_Context* b);

} // namespace graph
