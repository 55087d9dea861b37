#pragma once
// Node_Camera node record (kind 26, "Camera").
//
// The parameter fields, their field table and the descriptor data are generated
// from the node-type tables; run-time fields and procedures are written by hand.

#include <array>
#include <string>

#include "graph/graph.h"

namespace graph {

struct Node_Camera_Exposed {
    Camera_Projection projection{}; // 1 "Projection"
    Vec3 position{}; // 2 "Position"
    f64 yaw{}; // 4 "Yaw Angle"
    f64 pitch{}; // 5 "Pitch Angle"
    f64 roll{}; // 6 "Roll Angle"
    f64 field_of_view{}; // 7 "Field Of View"
    f64 orthographic_width{}; // 8 "Orthographic Width"
};
MV_RECORD(Node_Camera_Exposed, projection, position, yaw, pitch, roll, field_of_view,
          orthographic_width)

struct Node_Camera {
    static constexpr Node_Kind kind = Node_Kind::Camera;
    Node node;

    // Parameters (descriptor index and label)
    bool locked{}; // 0 "Lock"
    Node_Camera_Exposed exposed{};
    f64 distance{}; // 3 "Pivot Distance"
    Image_Dimensions display_resolution{}; // 9 "Display Resolution"
    Camera_Sensor_Fit sensor_fit{}; // 10 "Sensor Fit"
    bool scale_to_fit{}; // 11 "Preview Scale to Fit"
    f64 display_scale_multiplier{}; // 12 "Display Scale"
    bool render_pre_tonemap{}; // 13 "Render before tonemapping"
    bool use_back_plate{}; // 14 "Use backplate"
    bool animated_backplate{}; // 15 "Animated Backplate"
    Integer backplate_frame_rate{}; // 16 "Backplate frame rate"
    Integer backplate_first_frame{}; // 17 "First frame"
    std::string backplate_filename{}; // 18 "Filename"
};
MV_RECORD(Node_Camera, locked, exposed, distance, display_resolution, sensor_fit, scale_to_fit,
          display_scale_multiplier, render_pre_tonemap, use_back_plate, animated_backplate,
          backplate_frame_rate, backplate_first_frame, backplate_filename)

} // namespace graph
