#pragma once
// Node_Light_Ambient node record (kind 22, "Light: Ambient").
//
// The parameter fields, their field table and the descriptor data are generated
// from the node-type tables; run-time fields and procedures are written by hand.

#include <array>
#include <string>

#include "graph/graph.h"

namespace graph {

struct Node_Light_Ambient {
    static constexpr Node_Kind kind = Node_Kind::Light_Ambient;
    Node node;

    // Parameters (descriptor index and label)
    f64 ambient_light_intensity{}; // 0 "Intensity"
    Color_Rgb ambient_color{}; // 1 "Color"
    Color_Rgb ambient_occlusion_color{}; // 2 "Occlusion color"
    f64 ambient_shadowing{}; // 3 "Shadowing"
    f64 ambient_inherit_sky{}; // 4 "Inherit sky color"
    Vec3 ambient_position{}; // 5 "Position"
};
MV_RECORD(Node_Light_Ambient, ambient_light_intensity, ambient_color, ambient_occlusion_color,
          ambient_shadowing, ambient_inherit_sky, ambient_position)

} // namespace graph
