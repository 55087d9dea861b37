#pragma once
// Node_Shape_Blend node record (kind 11, "Shape: Blend").
//
// The parameter fields, their field table and the descriptor data are generated
// from the node-type tables; run-time fields and procedures are written by hand.

#include <array>
#include <string>

#include "graph/graph.h"

namespace graph {

struct Node_Shape_Blend {
    static constexpr Node_Kind kind = Node_Kind::Shape_Blend;
    Node node;

    // Parameters (descriptor index and label)
    bool shape_active{}; // 0 "Shape activity"
    Blend_Type type{}; // 1 "Type"
    f64 range{}; // 2 "Range"
    f64 smoothness{}; // 3 "Smoothness"
    f64 amplitude{}; // 4 "Amplitude"
    f64 bias{}; // 5 "Bias"
    f64 weight{}; // 6 "Weight"
};
MV_RECORD(Node_Shape_Blend, shape_active, type, range, smoothness, amplitude, bias, weight)

// The node type's procedures (node_shape_blend.cpp).
void node_shape_blend_get_parameters(Node* node, std::string_view tab, std::vector<std::string>* out);

} // namespace graph
