#pragma once
// Node_Force_Noise node record (kind 7, "Force: Noise").
//
// The parameter fields, their field table and the descriptor data are generated
// from the node-type tables; run-time fields and procedures are written by hand.

#include <array>
#include <string>

#include "graph/graph.h"

namespace graph {

struct Node_Force_Noise {
    static constexpr Node_Kind kind = Node_Kind::Force_Noise;
    Node node;

    // Parameters (descriptor index and label)
    bool force_active{}; // 0 "Force activity"
    Vec3 position{}; // 1 "Position"
    Vec3 rotation{}; // 2 "Rotation"
    f64 scale{}; // 3 "Scale"
    Integer seed{}; // 4 "Seed"
    Integer octaves{}; // 5 "Octaves"
    f64 lacunarity{}; // 6 "Lacunarity"
    f64 gain{}; // 7 "Gain"
    f64 amplitude{}; // 8 "Amplitude"
    Vec3 bias{}; // 9 "Bias"
    f64 animation_speed{}; // 10 "Animation speed"
    f64 weighting_velocity{}; // 11 "Velocity mask"
    f64 weighting_temperature{}; // 12 "Temperature mask"
    f64 weighting_smoke{}; // 13 "Smoke mask"
    f64 weighting_constant{}; // 14 "Constant mask"
    Vec4 q_rotation{};           // run-time: an orientation given as a quaternion (the rotate manipulator)
    bool use_q_rotation = false; // run-time: the set-up takes `q_rotation` instead of `rotation` once
};
MV_RECORD(Node_Force_Noise, force_active, position, rotation, scale, seed, octaves, lacunarity,
          gain, amplitude, bias, animation_speed, weighting_velocity, weighting_temperature,
          weighting_smoke, weighting_constant)

// The node type's procedures (node_force_noise.cpp).
void node_force_noise_get_parameters(Node* node, std::string_view tab, std::vector<std::string>* out);

} // namespace graph
