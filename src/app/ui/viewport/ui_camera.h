#pragma once
// The viewport camera's navigation: it moves a camera node by mouse, wheel,
// held keys and named commands under the mouse mapping of the configuration
// (app/core/camera_settings.h), runs the animated preset views and projects
// world points into a view rectangle.
//
// Navigation reads the camera's effective fields (what its last update
// derived) and writes only `exposed` and `distance`, so the camera's own
// update carries every change into the render, and a camera whose
// "Control" input is linked is left to its controller.
//
// [SECTION] Navigation
// [SECTION] Transitions
// [SECTION] Projection

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/camera_settings.h"
#include "qui2/io.h"

namespace qui2 {
struct Context;
}
namespace graph {
struct Node_Camera;
struct Node_Simulation;
struct Graph_Context;
}

namespace app {

struct Camera_Transition; // app/core/project.h
struct Project;

// [SECTION] Navigation

// Slowest and fastest zoom: the pivot distance stays within these.
inline constexpr double CAMERA_MIN_DISTANCE = 0.001;
inline constexpr double CAMERA_MAX_DISTANCE = 10000.0;
// Zooming in stops here: a width at or below zero has no projection.
inline constexpr double CAMERA_MIN_ORTHOGRAPHIC_WIDTH = 0.001;
// How long an animated preset view takes, in seconds.
inline constexpr double CAMERA_TRANSITION_SECONDS = 0.3;
// A start this far in the past lands on the target in the same frame.
inline constexpr double CAMERA_INSTANT_OFFSET = -0.6;
// Metres a pixel of mouse movement (or a step of a move command) moves the
// camera first-person; Shift in the Default kind moves five times slower.
inline constexpr double CAMERA_MOVE_SPEED = 0.1;
inline constexpr double CAMERA_SLOW_FACTOR = 0.2;

// A status-bar hint: key text and description.
struct Camera_Hint {
    std::string_view key;
    std::string_view description;
};
// The mouse-binding hints of a control kind while these buttons and
// modifiers are held (the camera unlocked and not overridden).
std::vector<Camera_Hint> camera_control_hints(Camera_Control_Kind kind, qui2::Mouse_Buttons down,
                                              qui2::Modifiers modifiers);

// Whether the camera's "Control" input has a link (another node drives it).
bool camera_control_linked(const graph::Node_Camera& camera);
// Runs the camera node's own update procedure.
void update_camera_node(graph::Node_Camera& camera);

// Orbits about the pivot by a drag of d pixels (orbit sensitivity degrees a
// pixel; with keep_position the camera turns in place instead).
void camera_orbit(graph::Node_Camera& camera, std::array<double, 2> d, const Camera_Control_Settings& settings,
                  bool keep_position);
// While a drag moves the camera: hides the cursor and puts it back at the
// press point, so an endless drag never leaves the view; a pen keeps its
// arrow where it is.
void hold_cursor_for_drag(qui2::Context& ctx);

// Pans by a mouse delta in pixels, `metres_per_pixel` along the camera's
// right and up axes. False for a locked camera.
bool camera_pan(graph::Node_Camera& camera, std::array<double, 2> delta, double metres_per_pixel);
// What one pixel of the view (x, y, w, h) spans at the camera's pivot, as
// `world_to_view` projects: a pan of so many metres a pixel keeps the scene
// at the pivot under the pointer. The fixed move speed (0.1) for an empty
// view or a degenerate camera.
double camera_pan_metres_per_pixel(const graph::Node_Simulation* simulation, graph::Node_Camera& camera,
                                   bool is_default_camera, std::array<int32_t, 4> view);
// Zooms by an amount (positive zooms in): the pivot distance times
// 0.95^amount sliding along the view axis about the pivot, or for an
// orthographic camera the width lowered by 3 x amount. False for a locked
// camera or a zero amount.
bool camera_zoom(graph::Node_Camera& camera, double amount);
// One frame of mouse, wheel and first-person control of the view whose
// widget is `view_id`, with its status-bar hints; the outcome is left in the
// camera's `moved_by_input`. Any movement cancels the running transition.
// A pan moves `pan_metres_per_pixel` a pixel (five times less with Shift in
// the Default kind); other moves go by the settings' move speed.
void camera_control(qui2::Context& ctx, graph::Node_Camera& camera, uint64_t view_id,
                    Camera_Control_Settings& settings, Camera_Transition& transition,
                    double pan_metres_per_pixel = CAMERA_MOVE_SPEED);
// Applies the first camera command ("camera-front", "camera-orbit-left", ...)
// performed this frame; the others are not consumed.
void camera_keyboard_commands(qui2::Context& ctx, graph::Node_Camera& camera, Project& project);

// [SECTION] Transitions

// Starts turning the camera about its pivot towards the angles (degrees);
// `time_offset` moves the start on the toolkit clock.
void start_camera_transition(const qui2::Context& ctx, graph::Node_Camera& camera, Camera_Transition& transition,
                             double pitch, double yaw, double roll, double time_offset);
// One frame of the running transition: weight t^2 (3 - 2t) of t = elapsed /
// 0.3 s; angles 180 degrees or more apart turn the short way round.
void update_camera_transition(const qui2::Context& ctx, Camera_Transition& transition, graph::Node_Camera& camera);
// The angle at weight w from `from` to `to`: when they are 180 degrees or
// more apart the larger is first taken into [-360, 0) (170 to -170 turns 20
// degrees through -180; 30 to 210 turns to -150, the negative way), and a
// start still more than half a turn from that target is moved by whole
// turns towards it (200 to 380 turns from -160 to -340, not 540 degrees).
// At w = 1 it is the target as rewritten, never further out than -360.
double camera_transition_value(double from, double to, double w);

// [SECTION] Projection

// Whether the point lies on or behind the camera's near plane (0.1 m).
bool is_behind_camera(std::array<double, 3> point, graph::Node_Camera& camera);
// Screen position of a world point in the view rectangle (x, y, w, h). The
// simulation node gives the voxel size of an orthographic camera (null:
// 1); a non-default camera's field of view spans its fitted frame.
std::array<double, 2> world_to_view(const graph::Node_Simulation* simulation, std::array<double, 3> point,
                                    graph::Node_Camera& camera, bool is_default_camera,
                                    std::array<int32_t, 4> view);

} // namespace app
