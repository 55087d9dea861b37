#pragma once
// Node_Force_Point node record (kind 5, "Force: Point").
//
// The parameter fields, their field table and the descriptor data are generated
// from the node-type tables; run-time fields and procedures are written by hand.

#include <array>
#include <string>

#include "graph/graph.h"

namespace graph {

struct Node_Force_Point {
    static constexpr Node_Kind kind = Node_Kind::Force_Point;
    Node node;

    // Parameters (descriptor index and label)
    f64 chaos_scale{}; // 0 "Chaos scale"
    f64 chaos_speed{}; // 1 "Chaos anim speed"
    f64 chaos_intensity{}; // 2 "Chaos intensity"
    f64 chaos_seed{}; // 3 "Chaos seed"
    bool force_active{}; // 4 "Force activity"
    Vec3 position{}; // 5 "Position"
    f64 repel_strength{}; // 6 "Repel Strength"
    f64 divergence_rate{}; // 7 "Additional pressure rate"
    Falloff_Type falloff_type{}; // 8 "Falloff"
    bool falloff_inverse{}; // 9 "Inverse falloff"
    f64 falloff_percent{}; // 10 "Falloff percent"
    f64 falloff_distance{}; // 11 "Falloff distance"
    f64 falloff_start{}; // 12 "Falloff inner bound"
    f64 falloff_exponent{}; // 13 "Falloff exponent"
    f64 weighting_velocity{}; // 14 "Velocity mask"
    f64 weighting_temperature{}; // 15 "Temperature mask"
    f64 weighting_smoke{}; // 16 "Smoke mask"
    f64 weighting_constant{}; // 17 "Constant mask"
};
MV_RECORD(Node_Force_Point, chaos_scale, chaos_speed, chaos_intensity, chaos_seed, force_active,
          position, repel_strength, divergence_rate, falloff_type, falloff_inverse, falloff_percent,
          falloff_distance, falloff_start, falloff_exponent, weighting_velocity,
          weighting_temperature, weighting_smoke, weighting_constant)

// The node type's procedures (node_force_point.cpp).
void node_force_point_get_parameters(Node* node, std::string_view tab, std::vector<std::string>* out);

} // namespace graph
