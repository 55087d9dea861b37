#pragma once
// Node_Camera_Utility_Look_At node record (kind 41, "Camera: Look At").
//
// The parameter fields, their field table and the descriptor data are generated
// from the node-type tables; run-time fields and procedures are written by hand.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "graph/graph.h"

namespace graph {

struct Node_Camera_Utility_Look_At {
    static constexpr Node_Kind kind = Node_Kind::Camera_Utility_Look_At;
    Node node;

    // Parameters (descriptor index and label)
    Vec3 focus_position{}; // 0 "Focus Position"
    Camera_Coordinate_Space coordinate_space{}; // 1 "Coordinate Space"
    Vec3 camera_position{}; // 2 "Camera Position"
    f64 camera_radius{}; // 3 "Camera Radius"
    f64 yaw{}; // 4 "Yaw Angle"
    f64 pitch{}; // 5 "Pitch Angle"
};
MV_RECORD(Node_Camera_Utility_Look_At, focus_position, coordinate_space, camera_position,
          camera_radius, yaw, pitch)

void node_camera_look_at_get_parameters(Node* node, std::string_view tab, std::vector<std::string>* out);

} // namespace graph
