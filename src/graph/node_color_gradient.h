#pragma once
// Node_Color_Gradient node record (kind 29, "Color Gradient").
//
// The parameter fields, their field table and the descriptor data are generated
// from the node-type tables; run-time fields and procedures are written by hand.

#include <array>
#include <string>

#include "color_gradient/color_gradient.h"
#include "graph/graph.h"

namespace color_gradient {
// The gradient fields that parameters reach (its keys travel as node metadata).
MV_RECORD(Color_Gradient, color_space)
} // namespace color_gradient

namespace graph {

struct Node_Color_Gradient {
    static constexpr Node_Kind kind = Node_Kind::Color_Gradient;
    Node node;

    // Parameters (descriptor index and label)
    color_gradient::Color_Gradient color_gradient{};

    // Run-time (not parameters, never stored; filled by the simulation set-up)
    std::array<color_gradient::Color, 256> colors{}; // the gradient at 256 evenly spaced positions
    bool ready = false;                              // `colors` has been filled
};
MV_RECORD(Node_Color_Gradient, color_gradient)

// The node type's procedures (node_color_gradient.cpp).
void node_color_gradient_delete(Node* node);
void node_color_gradient_get_parameters(Node* node, std::string_view tab, std::vector<std::string>* out);
void node_color_gradient_read_metadata(Node* node, Metadata_Handler* handler);
void node_color_gradient_write_metadata(Node* node, Metadata_Handler* handler);

} // namespace graph
