#pragma once
// The viewport camera's mouse mapping: its enumerations, the settings block
// that lives in the configuration record, and the one constant record that
// start-up and the preferences' "Reset To Defaults" copy into it. The
// navigation that follows it is the viewport's (app/ui/viewport/ui_camera.h).

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace app {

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

} // namespace app
