#pragma once
// Node_Ground node record (kind 18, "Ground").
//
// The parameter fields, their field table and the descriptor data are generated
// from the node-type tables; run-time fields and procedures are written by hand.

#include <array>
#include <string>

#include "graph/graph.h"

namespace graph {

struct Node_Ground {
    static constexpr Node_Kind kind = Node_Kind::Ground;
    Node node;

    // Parameters (descriptor index and label)
    Ground_Style ground_style{}; // 0 "Ground"
    f64 ground_distance{}; // 1 "Ground distance"
    f64 ground_scale{}; // 2 "Ground scale"
    f64 ground_lit_radius{}; // 3 "Ground lit radius"
    f64 ground_shadow{}; // 4 "Ground shadow"
    Color_Rgb ground_primary{}; // 5 "Ground primary color"
    Color_Rgb ground_secondary{}; // 6 "Ground secondary color"
};
MV_RECORD(Node_Ground, ground_style, ground_distance, ground_scale, ground_lit_radius,
          ground_shadow, ground_primary, ground_secondary)

// The node type's procedures (node_ground.cpp).
void node_ground_get_parameters(Node* node, std::string_view tab, std::vector<std::string>* out);

} // namespace graph
