#pragma once
// Node_Force_Line node record (kind 3, "Force: Line").
//
// The parameter fields, their field table and the descriptor data are generated
// from the node-type tables; run-time fields and procedures are written by hand.

#include <array>
#include <string>

#include "graph/graph.h"

namespace graph {

struct Node_Force_Line {
    static constexpr Node_Kind kind = Node_Kind::Force_Line;
    Node node;

    // Parameters (descriptor index and label)
    f64 chaos_scale{}; // 0 "Chaos scale"
    f64 chaos_speed{}; // 1 "Chaos anim speed"
    f64 chaos_intensity{}; // 2 "Chaos intensity"
    f64 chaos_seed{}; // 3 "Chaos seed"
    bool force_active{}; // 4 "Force activity"
    Vec3 position{}; // 5 "Position"
    Vec3 rotation{}; // 6 "Rotation"
    Vec4 q_rotation{};           // run-time: an orientation given as a quaternion (the rotate manipulator)
    bool use_q_rotation = false; // run-time: the set-up takes `q_rotation` instead of `rotation` once
    f64 push_strength{}; // 7 "Push Strength"
    f64 twist_strength{}; // 8 "Twist Strength"
    f64 repel_strength{}; // 9 "Repel Strength"
    f64 divergence_rate{}; // 10 "Additional pressure rate"
    Falloff_Type falloff_type{}; // 11 "Falloff"
    bool falloff_inverse{}; // 12 "Inverse falloff"
    f64 falloff_percent{}; // 13 "Falloff percent"
    f64 falloff_distance{}; // 14 "Falloff distance"
    f64 falloff_start{}; // 15 "Falloff inner bound"
    f64 falloff_exponent{}; // 16 "Falloff exponent"
    bool use_segment{}; // 17 "Use segment"
    f64 segment_length{}; // 18 "Segment length"
    f64 weighting_velocity{}; // 19 "Velocity mask"
    f64 weighting_temperature{}; // 20 "Temperature mask"
    f64 weighting_smoke{}; // 21 "Smoke mask"
    f64 weighting_constant{}; // 22 "Constant mask"
};
MV_RECORD(Node_Force_Line, chaos_scale, chaos_speed, chaos_intensity, chaos_seed, force_active,
          position, rotation, push_strength, twist_strength, repel_strength, divergence_rate,
          falloff_type, falloff_inverse, falloff_percent, falloff_distance, falloff_start,
          falloff_exponent, use_segment, segment_length, weighting_velocity, weighting_temperature,
          weighting_smoke, weighting_constant)

// The node type's procedures (node_force_line.cpp).
void node_force_line_get_parameters(Node* node, std::string_view tab, std::vector<std::string>* out);

} // namespace graph
