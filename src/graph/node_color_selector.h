#pragma once
// Node_Color_Selector node record (kind 30, "Color Selector").
//
// The parameter fields, their field table and the descriptor data are generated
// from the node-type tables; run-time fields and procedures are written by hand.

#include <array>
#include <string>

#include "graph/graph.h"

namespace graph {

struct Node_Color_Selector {
    static constexpr Node_Kind kind = Node_Kind::Color_Selector;
    Node node;

    // Parameters (descriptor index and label)
    f64 position{}; // 0 "Position"
};
MV_RECORD(Node_Color_Selector, position)

// The node type's procedures (node_color_selector.cpp).
void node_color_selector_get_parameters(Node* node, std::string_view tab, std::vector<std::string>* out);
void node_color_selector_update(Node* node);

} // namespace graph
