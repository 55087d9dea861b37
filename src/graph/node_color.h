#pragma once
// Node_Color node record (kind 28, "Color").
//
// The parameter fields, their field table and the descriptor data are generated
// from the node-type tables; run-time fields and procedures are written by hand.

#include <array>
#include <string>

#include "graph/graph.h"

namespace graph {

struct Node_Color {
    static constexpr Node_Kind kind = Node_Kind::Color;
    Node node;

    // Parameters (descriptor index and label)
    Color_Rgba RGBA{}; // 0 "Color"
    Color_Space space{}; // 1 "Space"
};
MV_RECORD(Node_Color, RGBA, space)

// The node type's procedures (node_color.cpp).
void node_color_get_parameters(Node* node, std::string_view tab, std::vector<std::string>* out);
void node_color_update(Node* node);

} // namespace graph
