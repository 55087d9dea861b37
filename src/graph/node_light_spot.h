#pragma once
// Node_Light_Spot node record (kind 23, "Light: Spot").
//
// The parameter fields, their field table and the descriptor data are generated
// from the node-type tables; run-time fields and procedures are written by hand.

#include <array>
#include <string>

#include "graph/graph.h"

namespace graph {

struct Node_Light_Spot {
    static constexpr Node_Kind kind = Node_Kind::Light_Spot;
    Node node;

    // Parameters (descriptor index and label)
    Vec3 light_position{}; // 0 "Position"
    Spot_Light_Definition_Type light_dir_definition{}; // 1 "Direction definition"
    f64 light_azimuth{}; // 2 "Azimuth"
    f64 light_elevation{}; // 3 "Elevation"
    Vec3 light_target_position{}; // 4 "Target position"
    f64 light_intensity{}; // 5 "Intensity"
    Color_Rgb light_color{}; // 6 "Color"
    f64 light_cone_angle{}; // 7 "Cone angle"
    f64 light_penumbra_angle{}; // 8 "Penumbra angle"
    f64 light_penumbra_ramp{}; // 9 "Penumbra ramp"
    f64 light_bulb_size{}; // 10 "Bulb size"
};
MV_RECORD(Node_Light_Spot, light_position, light_dir_definition, light_azimuth, light_elevation,
          light_target_position, light_intensity, light_color, light_cone_angle,
          light_penumbra_angle, light_penumbra_ramp, light_bulb_size)

} // namespace graph
