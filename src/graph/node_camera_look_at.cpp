// The Camera: Look At node. It has no behaviour of its own: a linked Camera
// reads it (and normalises its angles) in its own update.

#include "graph/node_camera_look_at.h"

namespace graph {

void node_camera_look_at_get_parameters(Node* node, std::string_view, std::vector<std::string>* out) {
    const Node_Camera_Utility_Look_At* look_at = node_cast<Node_Camera_Utility_Look_At>(node);
    if (!out) return;
    out->push_back("focus_position");
    out->push_back("coordinate_space");
    switch (look_at->coordinate_space) {
    case Camera_Coordinate_Space::Fixed_Position: out->push_back("camera_position"); break;
    case Camera_Coordinate_Space::Fixed_Orientation: out->insert(out->end(), {"camera_radius", "yaw", "pitch"}); break;
    default: break;
    }
}

} // namespace graph
