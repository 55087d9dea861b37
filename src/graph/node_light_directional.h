#pragma once
// Node_Light_Directional node record (kind 21, "Light: Directional").
//
// The parameter fields, their field table and the descriptor data are generated
// from the node-type tables; run-time fields and procedures are written by hand.

#include <array>
#include <string>

#include "graph/graph.h"

namespace graph {

struct Node_Light_Directional {
    static constexpr Node_Kind kind = Node_Kind::Light_Directional;
    Node node;

    // Parameters (descriptor index and label)
    Dir_Light_Definition_Type light_dir_definition{}; // 0 "Direction definition"
    Dir_Light_Definition_Type light_dir_definition_prev{}; // 1
    f64 light_azimuth{}; // 2 "Azimuth"
    f64 light_elevation{}; // 3 "Elevation"
    Vec3 light_source_position{}; // 4 "Source position"
    Vec3 light_target_position{}; // 5 "Target position"
    f64 light_intensity{}; // 6 "Light intensity"
    Color_Rgb light_color{}; // 7 "Light color"
    f64 light_inherit_sun{}; // 8 "Inherit sun color"
};
MV_RECORD(Node_Light_Directional, light_dir_definition, light_dir_definition_prev, light_azimuth,
          light_elevation, light_source_position, light_target_position, light_intensity,
          light_color, light_inherit_sun)

} // namespace graph
