#pragma once
// Manipulators from nodes: the handles of the one selected node, the gizmo
// of a selected light or force, the overlay's copy of the view camera, and
// the write-back of a drag into the node's parameters.
//
// Node rotations are Euler angles in degrees applied as Rz * Ry * Rx (x
// acts first), turned by quat_from_euler_axis_angles; orientations are unit
// quaternions (x, y, z, w).

#include <array>
#include <cstdint>
#include <vector>

#include "base/transform.h"
#include "graph/graph.h"
#include "graph/node_camera.h"
#include "overlay/overlay.h"

namespace overlay {

using base::Quat;
using base::quat_axis_angle;
using base::quat_conj;
using base::quat_from_euler;
using base::quat_from_euler_axis_angles;
using base::quat_mul;
using base::quat_rotate;
using base::quaternion_to_euler;

// Degree and radian factors. Node rotations use the first pair (the shared
// ones); the camera, the lights' `angle`, the light gizmo orientation and the
// overlay field of view use the second, one unit in the last place apart.
using base::deg_to_rad;
using base::rad_to_deg;
inline constexpr double camera_deg_to_rad = 0.017453292519943292;
inline constexpr double camera_rad_to_deg = 57.29577951308233;

// [SECTION] Camera block

// A rectangle in pixels: x, y, width, height.
using Rect_I32 = std::array<int32_t, 4>;

// The largest rectangle of aspect (width, height) centred in rect
// (letterbox or pillarbox). A zero aspect or rect size gives {0, 0, 0, 0}.
Rect_I32 fit_aspect_rect(std::array<int64_t, 2> aspect, Rect_I32 rect);

struct Camera_Block_Input {
    const graph::Node_Camera* camera = nullptr; // derived fields current
    bool is_default_camera = true;
    Rect_I32 viewport{};
    double cell_size = 1;
    std::array<double, 3> domain_offset{};
    double manip_scale_setting = 100; // percent
};
inline constexpr double overlay_near = 0.1;
inline constexpr double overlay_far = 10000;
// Writes the camera block of the overlay state; an empty viewport leaves
// view_projection zero (nothing is placed on screen).
void write_camera_block(Overlay_State& overlay, const Camera_Block_Input& in);

// [SECTION] Node accessors

// The node's position parameter (target: a light's second point); null
// for kinds without one.
std::array<double, 3>* get_manip_position(graph::Node* node, bool target);
// The node's Euler rotation in degrees; null for kinds without one (also
// the camera, whose angles are handled by its own record).
std::array<double, 3>* get_manip_rotation(graph::Node* node);
std::array<double, 3> get_manip_scale(graph::Node* node);

// One (position, rotation) pair per node that defines a frame downstream of
// the node, in the order of the first path to each (depth first, links in
// order), each node visited once however many paths lead to it; the
// identity pair points at a shared zero constant.
void get_downstream_transforms(graph::Node* node, std::vector<const std::array<double, 3>*>& positions,
                               std::vector<const std::array<double, 3>*>& rotations);

// Whether the node kind gets manipulators in the mode (Move 18 kinds,
// Rotate 14, Scale 5, None none).
bool manip_mode_allows(Manip_Mode mode, graph::Node_Kind kind);

// [SECTION] Mode commands

// A switch to `mode` with `selected` selected: refused (false) without a
// selection, for a kind outside the mode's list, or for Rotate while the
// light's handles sit on its target; an accepted switch clears every
// manipulator's hover flags.
bool switch_manip_mode(Overlay_State& overlay, graph::Node* selected, Manip_Mode mode);
// Hides the manipulators (mode None, the mode kept) or restores the kept mode.
void toggle_manip_mode(Overlay_State& overlay);

// [SECTION] The frame

// The manipulator list of the selected node (or none).
void build_manipulators(Overlay_State& overlay, graph::Node* selected, const graph::Node_Camera* view_camera);
// The gizmo list: zero or one record.
void generate_manip_specific(Overlay_State& overlay, graph::Node* selected);
// The records written back into the selected node (or the lists emptied
// when there is none).
void apply_manip_change(Overlay_State& overlay, graph::Node* selected);

graph::Node* find_selected_node(graph::Graph_Context& graph);

// One UI frame of the viewport's manipulators: the view camera and the
// selected node updated, both lists and the camera block rebuilt, then the
// write-back, with the hover picking between the two when `hover` is given.
struct Hover_Input;
void generate_manip(Overlay_State& overlay, graph::Graph_Context& graph, graph::Node_Camera* view_camera,
                    const Camera_Block_Input& camera, const Hover_Input* hover = nullptr);

} // namespace overlay
