#pragma once
// Node_Combine node record (kind 37, "Combine").
//
// The parameter fields, their field table and the descriptor data are generated
// from the node-type tables; run-time fields and procedures are written by hand.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "graph/graph.h"

namespace graph {

struct Node_Combine {
    static constexpr Node_Kind kind = Node_Kind::Combine;
    Node node;

    // Parameters (descriptor index and label)
    Combine_Mode mode{}; // 0 "Mode"
    f64 mix{}; // 1 "Mix"
};
MV_RECORD(Node_Combine, mode, mix)

void node_combine_get_parameters(Node* node, std::string_view tab, std::vector<std::string>* out);
Vec3 node_combine_modulator_output(Node* node, f64 time);

} // namespace graph
