#pragma once
// Node_Skybox node record (kind 19, "Skybox").
//
// The parameter fields, their field table and the descriptor data are generated
// from the node-type tables; run-time fields and procedures are written by hand.

#include <array>
#include <string>

#include "graph/graph.h"

namespace graph {

struct Node_Skybox {
    static constexpr Node_Kind kind = Node_Kind::Skybox;
    Node node;

    // Parameters (descriptor index and label)
    Background_Style background_style{}; // 0 "Sky"
    Color_Rgb background_color{}; // 1 "Background color"
    Color_Rgb background_secondary_color{}; // 2 "Background secondary color"
    f64 background_intensity{}; // 3 "Sky intensity"
    f64 background_atm_MIE{}; // 4 "Atmosphere Mie"
    f64 background_atm_RAYLEIGH{}; // 5 "Atmosphere Rayleigh"
    Color_Rgb background_atm_color{}; // 6 "Atmosphere color"
    f64 background_shade_min{}; // 7 "Shade start pos"
    f64 background_shade_max{}; // 8 "Shade end pos"
};
MV_RECORD(Node_Skybox, background_style, background_color, background_secondary_color,
          background_intensity, background_atm_MIE, background_atm_RAYLEIGH, background_atm_color,
          background_shade_min, background_shade_max)

// The node type's procedures (node_skybox.cpp).
void node_skybox_get_parameters(Node* node, std::string_view tab, std::vector<std::string>* out);

} // namespace graph
