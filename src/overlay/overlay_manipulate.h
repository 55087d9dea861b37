#pragma once
// Picking rays and the clipping of world segments to the view, shared by
// picking, dragging and the overlay renderers.

#include <array>
#include <cmath>
#include <cstdint>

#include "overlay/overlay.h"
#include "overlay/overlay_math.h"

namespace overlay {

// Perspective: the camera position. Orthographic: the camera position moved
// by ndc times the full orthographic width along the right and up axes
// (callers multiply ndc by ortho_ndc_multiplier first).
Vec3d get_mouse_ray_origin(const Overlay_State& overlay, std::array<double, 2> ndc);
// Orthographic: the forward axis as stored. Perspective: forward + right
// h ndc.x + up h (height / width) ndc.y, normalised, h = tan(fov / 2).
Vec3d get_mouse_ray_direction(const Overlay_State& overlay, std::array<double, 2> ndc, std::array<double, 2> size);

// Closest points of the line through p1 and p2 (unbounded) and the segment
// p3..p4. Only the segment parameter is clamped. `found` is false, and both
// points zero, for a degenerate segment or line or for parallel lines.
struct Segment_Closest {
    bool found = false;
    Vec3d on_ray, on_segment;
};
Segment_Closest ray_segment_closest_points(Vec3d p1, Vec3d p2, Vec3d p3, Vec3d p4);
// Projection of p on the line through a and b (no clamping; a != b).
Vec3d closest_point_on_line(Vec3d a, Vec3d b, Vec3d p);
// Capped cone (a cylinder when ra == rb) with axis pa..pb: the ray parameter of
// the first hit, -1 for a miss. Only the cap facing the origin is tested.
double ray_cone_intersect(Vec3d ro, Vec3d rd, Vec3d pa, Vec3d pb, double ra, double rb);
// t and the barycentric weights of c1 and c2; t is -1 when the line misses.
// Both faces count; a ray parallel to the plane gives non-finite values.
struct Triangle_Hit {
    double t, u, v;
};
Triangle_Hit ray_triangle_intersect(Vec3d ro, Vec3d rd, Vec3d c0, Vec3d c1, Vec3d c2);
// Torus around the z axis at the origin (major radius R, tube radius r), in
// its own frame: -1 without real roots, 1e20 when no root lies at t > 0,
// else the smallest positive t.
double ray_torus_intersect(Vec3d ro, Vec3d rd, double R, double r);

// Two NDC points (x0, y0, x1, y1) and the matching world points; all zero
// when fewer than two candidates survive.
struct View_Clip {
    std::array<double, 4> ndc{};
    Vec3d a, b;
};
View_Clip clip_segment_to_view(Vec3d a, Vec3d b, const Mat4d& view_projection, const Overlay_State& overlay, Vec3d eye,
                               std::array<double, 2> size);

// Two world points; all zero when fewer than two candidates survive.
struct Plane_Clip {
    Vec3d a, b;
};
Plane_Clip clip_segment_to_plane(Vec3d a, Vec3d b, const Overlay_State& overlay, Vec3d plane_point, Vec3d plane_normal,
                                 Vec3d eye);

// World size of one unit of a handle shape at `position`, so that it keeps
// its size on screen: linear in the horizontal field of view, divided by the
// viewport diagonal in pixels. An empty viewport gives 0 (nothing is placed).
double manip_screen_scale(const Overlay_State& overlay, const std::array<double, 3>& position, double ui_scale,
                          double width, double height);
// Writes `screen_scale` of every manipulator, then every gizmo, for the
// viewport image rectangle of this frame.
void update_manip_screen_scale(Overlay_State& overlay, double ui_scale);

// [SECTION] Vector helpers
inline Vec3d operator+(Vec3d a, Vec3d b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3d operator-(Vec3d a, Vec3d b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3d operator*(Vec3d a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline double dot(Vec3d a, Vec3d b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3d cross(Vec3d a, Vec3d b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline double length(Vec3d a) { return std::sqrt(dot(a, a)); }
inline Vec3d normalize(Vec3d a) { return a * (1.0 / length(a)); }
inline Vec3d vec3(const std::array<double, 3>& a) { return {a[0], a[1], a[2]}; }
inline Mat4d mat4(const std::array<double, 16>& m) { return Mat4d{m}; }
// p through m, divided by w (all four components).
inline Vec4d project_point(const Mat4d& m, Vec3d p) {
    Vec4d c = m * Vec4d{p.x, p.y, p.z, 1.0};
    return {c.x / c.w, c.y / c.w, c.z / c.w, 1.0};
}

} // namespace overlay

namespace overlay {

// [SECTION] Hover picking

// What the hover picking and the drags read of the UI frame: the mouse in
// window pixels and its movement this frame (y down), the button and
// modifier bit sets (left button 1, Shift 2, Ctrl 1), the viewport rectangle
// (x, y, w, h) and whether the viewport widget is the active or the hovered
// widget.
struct Hover_Input {
    std::array<int32_t, 2> mouse_pos{};
    std::array<int32_t, 2> mouse_delta{};
    uint32_t mouse_down = 0;
    uint32_t mouse_pressed = 0;
    uint32_t modifiers = 0;
    std::array<int32_t, 4> viewport{};
    bool viewport_active_or_hovered = true;
    double ui_scale = 1;
};
inline constexpr uint32_t hover_left_button = 1;
inline constexpr uint32_t hover_shift = 2;

struct Axis_Hover {
    std::array<double, 3> t{};
    std::array<bool, 3> hit{};
    double t_min = 0;
};
Axis_Hover hover_test_axis(const Overlay_State& overlay, const Manipulator& m, Vec3d ray_direction,
                           std::array<double, 2> ray_ndc, bool local, std::array<double, 2> size);
struct Plane_Hover {
    double t_best = 0;
    bool any_hit = false;
    bool xy = false, yz = false, xz = false;
};
Plane_Hover hover_test_plane(const Overlay_State& overlay, const Manipulator& m, Vec3d ray_direction,
                             std::array<double, 2> ray_ndc, bool local);
// Plane 0 XY, 1 YZ, 2 XZ; corners 0..2 of its pick triangle.
Vec3d get_manip_handle_position(const Manipulator& m, bool local, int plane, int corner);
// Writes `hover` of the nearest axis line within 30 pixels; its index or -1.
int hover_test_axis_lines(const Overlay_State& overlay, Manipulator& m, Vec3d ray_direction,
                          std::array<double, 2> ray_ndc, std::array<double, 2> mouse_px, std::array<double, 2> mouse_ndc,
                          std::array<double, 2> size, bool local);
// Rotate mode: which rings are seen nearly face-on (`ring_facing`), from
// the camera's side of the silhouette of the sphere around the rings.
void update_ring_facing(const Overlay_State& overlay, Manipulator& m);
// Rotate mode: `hover` of the nearest ring under the ray; a ring seen
// face-on is hovered along its screen circle instead.
void hover_test_rings(const Overlay_State& overlay, Manipulator& m, Vec3d ray_direction,
                      std::array<double, 2> ray_ndc);

// The hover flags of every manipulator and toroidal-force handle for this UI
// frame, `any_hovered` and `hover_latch`, then the drags. While something is
// dragging the flags stay as they are.
void get_manip_hoverinfo(Overlay_State& overlay, const Hover_Input& in);

// [SECTION] Dragging

// The rotate drag's factor from mouse movement (normalised device units
// along the ring's screen tangent) to radians, halved.
inline constexpr double rotate_drag_k = 6.6659999999999995;
// Moved points are kept within this distance of the camera.
inline constexpr double max_manip_distance = 10000;
// A move drag with Shift moves each component of the offset in whole steps
// of this many metres, toward zero (an offset of -14 m becomes -10 m).
inline constexpr double MOVE_SNAP_METRES = 10;

// One frame of the drags of the manipulators in the current mode: new
// `position`, `drag_rotation` or `scale_factor` values. Nothing happens
// while the viewport widget is neither hovered nor active.
void update_manip_drag(Overlay_State& overlay, const Hover_Input& in);
// The scale factor of one axis: the mouse's and the press position's
// distances from the centre measured along the axis as seen on screen
// (normalised device coordinates, multiplier applied). 1 when undefined.
double project_manip_axis_to_screen(const Overlay_State& overlay, const Manipulator& m, Vec3d axis,
                                    std::array<double, 2> press_ndc, std::array<double, 2> mouse_ndc,
                                    std::array<double, 2> centre_ndc);

// [SECTION] Toroidal-force handles

// World points of the push and repel arrows (0..3) and of the twist arc's head.
Vec3d torus_arrow_point(const Manipulator& g, int64_t arrow);
Vec3d torus_twist_point(const Manipulator& g);
// `hover` and `hover_index` of the handle under the mouse, unless a handle
// drag runs. `any_hovered` (a manipulator is hovered) blocks them.
void pick_torus_handles(Overlay_State& overlay, const Hover_Input& in);
// A handle drag turned into a new strength in `params`.
void drag_torus_handles(Overlay_State& overlay, const Hover_Input& in);

} // namespace overlay
