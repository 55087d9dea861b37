#pragma once
// Node_Cycle node record (kind 35, "Cycle").
//
// The parameter fields, their field table and the descriptor data are generated
// from the node-type tables; run-time fields and procedures are written by hand.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "graph/graph.h"

namespace graph {

struct Node_Cycle {
    static constexpr Node_Kind kind = Node_Kind::Cycle;
    Node node;

    // Parameters (descriptor index and label)
    std::array<Cycle_Mode, 3> modes{};
    Vec3 frequency{}; // 3 "Frequency"
    Vec3 phase{}; // 4 "Phase"
};
MV_RECORD(Node_Cycle, modes, frequency, phase)

void node_cycle_get_parameters(Node* node, std::string_view tab, std::vector<std::string>* out);
Vec3 node_cycle_modulator_output(Node* node, f64 time);

} // namespace graph
