#pragma once
// Node_Shape_Noise node record (kind 10, "Shape: Noise").
//
// The parameter fields, their field table and the descriptor data are generated
// from the node-type tables; run-time fields and procedures are written by hand.

#include <array>
#include <string>

#include "graph/graph.h"

namespace graph {

struct Node_Shape_Noise {
    static constexpr Node_Kind kind = Node_Kind::Shape_Noise;
    Node node;

    // Parameters (descriptor index and label)
    bool shape_active{}; // 0 "Shape activity"
    Vec3 position{}; // 1 "Position"
    Vec3 rotation{}; // 2 "Rotation"
    f64 scale{}; // 3 "Scale"
    Integer seed{}; // 4 "Seed"
    Integer octaves{}; // 5 "Octaves"
    f64 lacunarity{}; // 6 "Lacunarity"
    f64 gain{}; // 7 "Gain"
    f64 amplitude{}; // 8 "Amplitude"
    f64 bias{}; // 9 "Bias"
    f64 animation_speed{}; // 10 "Animation speed"
};
MV_RECORD(Node_Shape_Noise, shape_active, position, rotation, scale, seed, octaves, lacunarity,
          gain, amplitude, bias, animation_speed)

// The node type's procedures (node_shape_noise.cpp).
void node_shape_noise_get_parameters(Node* node, std::string_view tab, std::vector<std::string>* out);

} // namespace graph
