/*
 * Converts the two camera setting enums to text names and back; both directions read the same
 * tables, so they cannot disagree.
 */
#include "app/core/camera_settings.h"

namespace app {

namespace {

// Indexed by enumerator value: the assert catches a missing name, not a swapped order.
constexpr std::string_view control_kind_names[] = {"Default", "Blender", "Industry_Compatible"};
static_assert(std::size(control_kind_names) == size_t(Camera_Control_Kind::Count));

constexpr std::string_view zoom_axis_names[] = {"Vertical", "Horizontal"};
static_assert(std::size(zoom_axis_names) == size_t(Camera_Zoom_Axis::Count));

// The match is exact and case-sensitive: "Blender" gives E(1), while an unknown name leaves `out`
// untouched.
template <typename E, size_t N>
bool from_name(const std::string_view (&names)[N], std::string_view name, E& out) {
    for (size_t i = 0; i < N; i++) {
        if (names[i] == name) {
            out = E(i);
            return true;
        }
    }
    return false;
}

} // namespace

std::string_view camera_control_kind_name(Camera_Control_Kind kind) {
    size_t i = size_t(kind);
    // A value past the table, such as `Count`, gives an empty view instead of an out-of-bounds
    // read.
    return i < std::size(control_kind_names) ? control_kind_names[i] : std::string_view();
}

std::string_view camera_zoom_axis_name(Camera_Zoom_Axis axis) {
    size_t i = size_t(axis);
    return i < std::size(zoom_axis_names) ? zoom_axis_names[i] : std::string_view();
}

bool camera_control_kind_from_name(std::string_view name, Camera_Control_Kind& out) {
    return from_name(control_kind_names, name, out);
}

bool camera_zoom_axis_from_name(std::string_view name, Camera_Zoom_Axis& out) {
    return from_name(zoom_axis_names, name, out);
}

} // namespace app
