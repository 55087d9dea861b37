#pragma once
// The viewport camera: its mouse mapping (enumerations, the settings block
// that lives in the configuration record, and the one constant record that
// start-up and the preferences' "Reset To Defaults" copy into it), and the
// navigation that moves a camera node by mouse, wheel, held keys and named
// commands, the animated preset views and the projection of world points
// into a view rectangle.
//
// Navigation reads the camera's effective fields (what its last update
// derived) and writes only `exposed` and `distance`, so the camera's own
// update carries every change into the render, and a camera whose
// "Control" input is linked is left to its controller.
//
// [SECTION] Settings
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

// [SECTION] Settings

// config.ini stores these by enumerator name (camera_control_kind_name).
enum class Camera_Control_Kind : int32_t { Default = 0, Blender = 1, Industry_Compatible = 2, Count };
enum class Camera_Zoom_Axis : int32_t { Vertical = 0, Horizontal = 1, Count };

struct Camera_Control_Settings {
    Camera_Control_Kind control_kind = Camera_Control_Kind::Default;
    bool invert_mouse_y = false;           // never stored; negates the vertical delta of rotations
    double orbit_sensitivity_degrees = 0.4; // degrees per pixel; clamped to 0.001..15 when loaded
    double pan_sensitivity = 10.0;          // first-person move multiplier; clamped to 1..100 when loaded
    Camera_Zoom_Axis zoom_axis = Camera_Zoom_Axis::Vertical;
    bool zoom_invert_direction_mouse = false; // negates the mouse delta of every drag
    bool zoom_invert_direction_wheel = false; // negates the wheel
    // Working state of the camera control, never stored; the reset zeroes it.
    double move_speed = 0.0;
};

// The start value of the configuration's camera block and the target of the
// preferences' camera reset.
inline constexpr Camera_Control_Settings default_camera_control_settings = {
    .control_kind = Camera_Control_Kind::Default,
    .invert_mouse_y = false,
    .orbit_sensitivity_degrees = 0.4,
    .pan_sensitivity = 10.0,
    .zoom_axis = Camera_Zoom_Axis::Vertical,
    .zoom_invert_direction_mouse = false,
    .zoom_invert_direction_wheel = false,
    .move_speed = 0.0,
};

// Enumerator names as config.ini writes them ("Industry_Compatible"); a value
// outside the enumeration gives an empty name.
std::string_view camera_control_kind_name(Camera_Control_Kind kind);
std::string_view camera_zoom_axis_name(Camera_Zoom_Axis axis);
// Exact, case-sensitive lookups; false (and `out` untouched) for any other text.
bool camera_control_kind_from_name(std::string_view name, Camera_Control_Kind& out);
bool camera_zoom_axis_from_name(std::string_view name, Camera_Zoom_Axis& out);

// The preferences dropdown's option texts, in enumeration order.
inline constexpr std::string_view camera_control_kind_titles[] = {"Default", "Blender", "Industry Compatible"};
static_assert(std::size(camera_control_kind_titles) == size_t(Camera_Control_Kind::Count));

struct Camera_Transition; // app/project.h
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
// 0.3 s; angles more than 180 degrees apart turn the short way round.
void update_camera_transition(const qui2::Context& ctx, Camera_Transition& transition, graph::Node_Camera& camera);
// The angle at weight w on the way from `from` to `to` the short way round:
// the turn is `to` - `from` brought into (-180, 180] degrees (170 to -170
// turns 20 degrees through 180; 200 to 380, half a turn, turns 180, not
// 540). At w = 1 it is `to`; at w = 0 `from` or an angle a whole turn away.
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
