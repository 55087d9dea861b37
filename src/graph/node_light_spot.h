#pragma once
// Node_Light_Spot node record (kind 23, "Light: Spot").
//
// The parameter fields, their field table and the descriptor data are generated
// from the node-type tables; run-time fields and procedures are written by hand.

#include <array>
#include <string>

#include "graph/graph.h"
#include "graph/node_light_directional.h"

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

    // Run-time (not parameters, never stored)
    Spot_Light_Definition_Type light_dir_definition_prev{}; // the definition as of the last update
    i64 active_part = 0; // gizmo part the move manipulator drives: 0 the light, 1 the target alone
};
MV_RECORD(Node_Light_Spot, light_position, light_dir_definition, light_azimuth, light_elevation,
          light_target_position, light_intensity, light_color, light_cone_angle,
          light_penumbra_angle, light_penumbra_ramp, light_bulb_size)

// The node type's procedures (node_light_spot.cpp).
void node_light_spot_get_parameters(Node* node, std::string_view tab, std::vector<std::string>* out);
void node_light_spot_update(Node* node);
// The spot's angles whatever its definition (as of the last update).
Light_Angles node_light_spot_get_angles(const Node_Light_Spot* light);

} // namespace graph
