#pragma once
// Node_Light_Point node record (kind 20, "Light: Point").
//
// The parameter fields, their field table and the descriptor data are generated
// from the node-type tables; run-time fields and procedures are written by hand.

#include <array>
#include <string>

#include "graph/graph.h"

namespace graph {

struct Node_Light_Point {
    static constexpr Node_Kind kind = Node_Kind::Light_Point;
    Node node;

    // Parameters (descriptor index and label)
    Vec3 light_position{}; // 0 "Position"
    f64 light_intensity{}; // 1 "Intensity"
    Color_Rgb light_color{}; // 2 "Color"
    f64 light_bulb_size{}; // 3 "Bulb size"
};
MV_RECORD(Node_Light_Point, light_position, light_intensity, light_color, light_bulb_size)

} // namespace graph
