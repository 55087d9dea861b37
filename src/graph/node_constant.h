#pragma once
// Node_Constant node record (kind 36, "Constant").
//
// The parameter fields, their field table and the descriptor data are generated
// from the node-type tables; run-time fields and procedures are written by hand.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "graph/graph.h"

namespace graph {

struct Node_Constant {
    static constexpr Node_Kind kind = Node_Kind::Constant;
    Node node;

    // Parameters (descriptor index and label)
    Vec3 value{}; // 0 "Value"
};
MV_RECORD(Node_Constant, value)

void node_constant_get_parameters(Node* node, std::string_view tab, std::vector<std::string>* out);
Vec3 node_constant_modulator_output(Node* node, f64 time);

} // namespace graph
