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

    // Run-time (not parameters, never stored)
    i64 active_part = 0; // gizmo part the move manipulator drives: 0 the light, 1 the target alone
};
MV_RECORD(Node_Light_Directional, light_dir_definition, light_dir_definition_prev, light_azimuth,
          light_elevation, light_source_position, light_target_position, light_intensity,
          light_color, light_inherit_sun)

// The direction conventions shared by the directional and spot lights:
// azimuth a and elevation e (degrees) point from the light towards its target
// along (-cos e sin a, -cos e cos a, -sin e).
struct Light_Angles {
    f64 azimuth = 0;
    f64 elevation = 0;
};
// The angles of the direction from `source` to `target` (no wrapping).
Light_Angles light_angles_from_positions(const Vec3& source, const Vec3& target);
// The target along the angles' direction at the current source-to-target
// distance (10 when the two positions coincide).
Vec3 light_target_from_angles(const Vec3& source, const Vec3& target, Light_Angles angles);

// The node type's procedures (node_light_directional.cpp).
void node_light_directional_get_parameters(Node* node, std::string_view tab, std::vector<std::string>* out);
void node_light_directional_update(Node* node);
// The light's angles whatever its definition (as of the last update).
Light_Angles node_light_directional_get_angles(const Node_Light_Directional* light);

} // namespace graph
