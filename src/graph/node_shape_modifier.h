#pragma once
// Node_Shape_Modifier node record (kind 13, "Shape: Modifier").
//
// The parameter fields, their field table and the descriptor data are generated
// from the node-type tables; run-time fields and procedures are written by hand.

#include <array>
#include <string>

#include "graph/graph.h"

namespace graph {

struct Node_Shape_Modifier {
    static constexpr Node_Kind kind = Node_Kind::Shape_Modifier;
    Node node;

    // Parameters (descriptor index and label)
    bool shape_active{}; // 0 "Shape activity"
    Modifier_Type type{}; // 1 "Type"
    f64 offset{}; // 2 "Offset"
    f64 thickness{}; // 3 "Thickness"
    f64 frequency{}; // 4 "Frequency"
    f64 amplitude{}; // 5 "Amplitude"
};
MV_RECORD(Node_Shape_Modifier, shape_active, type, offset, thickness, frequency, amplitude)

// The node type's procedures (node_shape_modifier.cpp).
void node_shape_modifier_get_parameters(Node* node, std::string_view tab, std::vector<std::string>* out);

} // namespace graph
