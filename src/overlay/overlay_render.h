#pragma once
// Drawing of the overlay: the eleven overlay programs, the manipulators of
// the selected node and the gizmos of lights and forces. Each overlay pass
// draws everything once with its own sub-pixel shift of the projection; the
// renderer averages the four passes.

#include <array>
#include <cstdint>
#include <span>

#include "overlay/overlay.h"
#include "overlay/overlay_math.h"

namespace simulator {
struct Cached_Shader;
}
namespace renderer {
struct Overlay_Drawer;
}

namespace overlay {

// The eleven programs from the include-expanded shader cache (start-up
// overrides from disk are already applied there), in the state's order.
void create_overlay_programs(Overlay_State& state, std::span<const simulator::Cached_Shader> shaders);
void destroy_overlay_programs(Overlay_State& state);

// The overlay pass's drawer: binds the buffers and the empty vertex array,
// then draws the gizmos and, unless the mode is None, the manipulators.
renderer::Overlay_Drawer make_overlay_drawer(Overlay_State& state);

// [SECTION] Pure parts of the manipulator pass

// The pass's NDC shift: (-0.25/w, -0.75/h), (0.75/w, -0.25/h),
// (-0.75/w, 0.25/h), (0.25/w, 0.75/h) for passes 0 to 3.
std::array<double, 2> layer_jitter(int32_t layer, double width, double height);
// T(jx, jy, 0) * view_projection.
Mat4d jittered_view_projection(const Overlay_State& state, int32_t layer, double width, double height);
// The four side planes of the view (bottom, right, top, left), from the
// rays through the NDC corners.
std::array<Vec3d, 4> frustum_side_normals(const Overlay_State& state, double width, double height);

int32_t move_hover_mask(const Manipulator& m);
int32_t scale_hover_mask(const Manipulator& m);
int32_t rotate_hover_mask(const Manipulator& m);

// Model matrix of one move arrow head: it shrinks and moves out as its axis
// turns side-on to the camera.
Mat4d get_manip_arrow_matrices(const Overlay_State& state, const Manipulator& m, Vec3d axis);
// PV * model with depth pulled toward the camera by one handle size.
Mat4d get_manip_part_matrices(const Overlay_State& state, const Manipulator& m, const Mat4d& model);

// What one gizmo draws with: the program (null for kinds without a gizmo
// drawing), its shape, model matrix, eye point and radii.
struct Gizmo_Draw {
    renderer::Render_Program* Overlay_State::*program = nullptr;
    Overlay_Shape shape = Overlay_Shape::Plane;
    Mat4d model = identity<double>();
    Vec3d eye;
    double light_r = 0, light_r2 = 0;
};
Gizmo_Draw gizmo_draw(const Overlay_State& state, const Manipulator& gizmo, const Mat4d& jittered_view_projection);
// The camera position in perspective; in orthographic view the point
// orthographic_width from p towards the image-plane point under p.
Vec3d gizmo_projected_eye(const Overlay_State& state, const Mat4d& jittered_view_projection, Vec3d p);

// The line-force gizmo's values, recomputed every pass: the cylinder ends
// clipped to the near plane (light_pos on the push side first), the axis
// clipped to the view, and the volume, ring, arrow and twist-head matrices.
struct Line_Force_Uniforms {
    Vec3d cam_pos_ortho;
    Vec3d light_pos, light_to;             // inner cylinder
    Vec3d light_pos_outer, light_to_outer; // outer cylinder
    Vec3d light_axis_pos, light_axis_to;   // axis line
    Mat4d m, m_inner, m_noscale, m_twist;
};
Line_Force_Uniforms line_force_uniforms(const Overlay_State& state, const Manipulator& gizmo,
                                        const Mat4d& jittered_view_projection, std::array<double, 2> viewport);

// The toroidal-force gizmo's matrices and hover word (arrow number 0; the
// program turns the others about the torus axis).
struct Torus_Force_Uniforms {
    Mat4d m, m_noscale, m_twist, m_repel, m_push, torus_m, torus_m_ntr;
    int32_t hover_mask = 0;
};
Torus_Force_Uniforms torus_force_uniforms(const Manipulator& gizmo);

// Draws the manipulators of the current mode (not called while it is None).
void render_manipulators(Overlay_State& state, int32_t layer, std::array<int32_t, 2> viewport);
// Draws the gizmos.
void render_gizmos(Overlay_State& state, int32_t layer, std::array<int32_t, 2> viewport);

} // namespace overlay
