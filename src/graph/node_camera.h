#pragma once
// Node_Camera node record (kind 26, "Camera").
//
// The parameter fields, their field table and the descriptor data are generated
// from the node-type tables; run-time fields and procedures are written by hand.

#include <array>
#include <string>
#include <string_view>
#include <vector>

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

    // Run-time fields (never stored). The working copy is what renders and
    // exports read; `update` refreshes it from `exposed`, then a controller
    // linked to "Control" overrides it.
    Camera_Projection projection{};
    Vec3 position{};
    f64 field_of_view = 0;
    f64 orthographic_width = 0;
    f64 pitch = 0;
    f64 roll = 0;
    f64 yaw = 0;
    bool moved_by_input = false;     // set by the viewport's camera control
    bool had_camera_control = false; // "Control" had a link at the last update
    bool refused_angles = false;     // the last update found a yaw, pitch or roll that is no finite number
    f64 pending_distance = 0;        // distance to the point a Look At aims at
    Vec3 forward{};
    Vec3 right{};
    Vec3 up{};
    std::string prev_backplate_filename; // as of the last backplate scan
    i64 backplate_file_count = 0;
    i64 backplate_current_frame = 0;
    bool just_loaded_backplate = false; // set by the editor's backplate import
};
MV_RECORD(Node_Camera, locked, exposed, distance, display_resolution, sensor_fit, scale_to_fit,
          display_scale_multiplier, render_pre_tonemap, use_back_plate, animated_backplate,
          backplate_frame_rate, backplate_first_frame, backplate_filename)

// Wraps x into [-h, p - h): x + h is brought into [0, p) by a floating
// remainder, so huge or infinite angles return at once (NaN stays NaN,
// infinity gives NaN).
f64 wrap_angle(f64 x, f64 h, f64 p);

// Wraps the working pitch, yaw and roll and rebuilds forward, right and up
// from them: with all angles zero the camera looks along +Y, right +X, up +Z.
// An angle that is no finite number (an expression can give one) would make
// every render and export of the camera no number: the basis is left as it
// was and false is returned.
bool node_camera_update_vectors(Node_Camera* camera);

// Aims the camera along `direction` with `up_hint` as the world's up, keeping
// its roll, and derives the working yaw and pitch (a roll that is no finite
// number leaves everything as it was). The basis is orthonormal
// also when the direction is zero (the current forward, or +Y, is kept) or
// parallel to the hint (another up is chosen).
void node_camera_point_at(Node_Camera* camera, Vec3 direction, Vec3 up_hint);

// The path of the frame `offset` after the one `path` names: the run of digits
// right before the last "." is advanced and zero-padded to at least its
// width; a name without such digits is returned unchanged, a path without "."
// gives "". A digit run too long for a 64-bit number is treated as no run.
std::string image_sequence_frame_path(std::string_view path, i64 offset);

// The number of consecutive files of the image sequence starting at `path`
// (1 for an existing file without a frame number, 0 when it is missing).
i64 count_backplate_files(std::string_view path);

void node_camera_update(Node* node);
void node_camera_get_parameters(Node* node, std::string_view tab, std::vector<std::string>* out);

} // namespace graph
