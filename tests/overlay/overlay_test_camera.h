#pragma once
// A perspective view camera for picking and dragging tests: the overlay's
// camera block and view-projection matrix as the viewport fills them, and
// the window pixel a world point lands on.

#include <array>
#include <cmath>
#include <cstdint>

#include "overlay/overlay_manipulate.h"
#include "renderer/render.h"

namespace overlay_test {

using overlay::Vec3d;

// Eye at `eye` looking at `target` with the horizontal field of view `fov`
// (degrees) across a square viewport of `size` pixels at the window origin.
inline void aim(overlay::Overlay_State& o, Vec3d eye, Vec3d target, Vec3d world_up, double fov = 90,
                int32_t size = 1000) {
    using namespace overlay;
    renderer::viewport_image_rect = {0, 0, size, size};
    const Vec3d f = normalize(target - eye), r = normalize(cross(f, world_up)), u = cross(r, f);
    o.camera_position = {eye.x, eye.y, eye.z};
    o.camera_forward = {f.x, f.y, f.z};
    o.camera_right = {r.x, r.y, r.z};
    o.camera_up = {u.x, u.y, u.z};
    o.field_of_view = fov;
    o.use_ortho = false;
    o.ortho_ndc_multiplier = {1, 1};
    Mat4d view = identity<double>();
    const Vec3d rows[3] = {r, u, f * -1.0};
    for (int i = 0; i < 3; i++) {
        view.at(i, 0) = rows[i].x;
        view.at(i, 1) = rows[i].y;
        view.at(i, 2) = rows[i].z;
        view.at(i, 3) = -dot(rows[i], eye);
    }
    const double t = std::tan(fov * 0.017453292519943295 / 2), n = 0.1, fa = 10000;
    Mat4d proj;
    proj.at(0, 0) = 1 / t;
    proj.at(1, 1) = 1 / t;
    proj.at(2, 2) = -(fa + n) / (fa - n);
    proj.at(3, 2) = -1;
    proj.at(2, 3) = -2 * fa * n / (fa - n);
    o.view_projection = (proj * view).m;
}

// Window pixel (y down) of a world point, unrounded.
inline std::array<double, 2> window_pixel(const overlay::Overlay_State& o, Vec3d q) {
    const overlay::Vec4d n = overlay::project_point(overlay::mat4(o.view_projection), q);
    const double w = renderer::viewport_image_rect.width, h = renderer::viewport_image_rect.height;
    return {(n.x * 0.5 + 0.5) * w, h - (n.y * 0.5 + 0.5) * h};
}

inline std::array<int32_t, 2> window_pixel_rounded(const overlay::Overlay_State& o, Vec3d q) {
    const std::array<double, 2> p = window_pixel(o, q);
    return {int32_t(std::lround(p[0])), int32_t(std::lround(p[1]))};
}

} // namespace overlay_test
