#pragma once
// Node_Time_Shift node record (kind 39, "Time Shift").
//
// The parameter fields, their field table and the descriptor data are generated
// from the node-type tables; run-time fields and procedures are written by hand.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "graph/graph.h"

namespace graph {

struct Node_Time_Shift {
    static constexpr Node_Kind kind = Node_Kind::Time_Shift;
    Node node;

    // Parameters (descriptor index and label)
    f64 offset{}; // 0 "Temporal Offset"
    f64 scale{}; // 1 "Temporal Scale"
};
MV_RECORD(Node_Time_Shift, offset, scale)

void node_time_shift_get_parameters(Node* node, std::string_view tab, std::vector<std::string>* out);
Vec3 node_time_shift_modulator_output(Node* node, f64 time);

} // namespace graph
