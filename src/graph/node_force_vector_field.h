#pragma once
// Node_Force_Vector_Field node record (kind 2, "Force: Vector Field").
//
// The parameter fields, their field table and the descriptor data are generated
// from the node-type tables; run-time fields and procedures are written by hand.

#include <array>
#include <string>

#include "graph/graph.h"

namespace graph {

struct Node_Force_Vector_Field {
    static constexpr Node_Kind kind = Node_Kind::Force_Vector_Field;
    Node node;

    // Parameters (descriptor index and label)
    f64 chaos_scale{}; // 0 "Chaos scale"
    f64 chaos_speed{}; // 1 "Chaos anim speed"
    f64 chaos_intensity{}; // 2 "Chaos intensity"
    f64 chaos_seed{}; // 3 "Chaos seed"
    std::string filename{}; // 4 "Filename"
    bool force_active{}; // 5 "Force activity"
    f64 strength{}; // 6 "Strength"
    Vec3 size{}; // 7 "Size"
    Vec3 position{}; // 8 "Position"
    Vec3 rotation{}; // 9 "Rotation"
    f64 scale{}; // 10 "Scale"
    std::array<Integer, 3> num{}; // 11 "Internal Num"
    Vec3 min_bounds{}; // 12 "Internal min_bounds"
    Vec3 max_bounds{}; // 13 "Internal max_bounds"
    f64 weighting_velocity{}; // 14 "Velocity mask"
    f64 weighting_temperature{}; // 15 "Temperature mask"
    f64 weighting_smoke{}; // 16 "Smoke mask"
    f64 weighting_constant{}; // 17 "Constant mask"
};
MV_RECORD(Node_Force_Vector_Field, chaos_scale, chaos_speed, chaos_intensity, chaos_seed, filename,
          force_active, strength, size, position, rotation, scale, num, min_bounds, max_bounds,
          weighting_velocity, weighting_temperature, weighting_smoke, weighting_constant)

} // namespace graph
