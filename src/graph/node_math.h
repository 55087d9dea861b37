#pragma once
// Node_Math node record (kind 38, "Math").
//
// The parameter fields, their field table and the descriptor data are generated
// from the node-type tables; run-time fields and procedures are written by hand.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "graph/graph.h"

namespace graph {

struct Node_Math {
    static constexpr Node_Kind kind = Node_Kind::Math;
    Node node;

    // Parameters (descriptor index and label)
    std::array<Vec3, 3> ins{};
    std::array<std::string, 3> expressions{};
};
MV_RECORD(Node_Math, ins, expressions)

void node_math_get_parameters(Node* node, std::string_view tab, std::vector<std::string>* out);
Vec3 node_math_modulator_output(Node* node, f64 time);
// The current value of input k (0..2) at a time: the sum of the enabled
// signals linked to its parameter pin, or its slider when the pin is absent
// or unlinked.
Vec3 get_parameter_pin_signal(Node* node, int k, f64 time);

} // namespace graph
