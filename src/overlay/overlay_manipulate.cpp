#include "overlay/overlay_manipulate.h"

#include <cmath>

#include "renderer/render.h"

namespace overlay {

Vec3d get_mouse_ray_origin(const Overlay_State& o, std::array<double, 2> ndc) {
    const Vec3d p = vec3(o.camera_position);
    if (!o.use_ortho) return p;
    return p + vec3(o.camera_right) * (ndc[0] * o.orthographic_width) + vec3(o.camera_up) * (ndc[1] * o.orthographic_width);
}

Vec3d get_mouse_ray_direction(const Overlay_State& o, std::array<double, 2> ndc, std::array<double, 2> size) {
    if (o.use_ortho) return vec3(o.camera_forward);
    const double h = std::tan(o.field_of_view / 2 * 0.017453292519943292);
    const Vec3d d = vec3(o.camera_forward) + vec3(o.camera_right) * (h * ndc[0]) +
                    vec3(o.camera_up) * (h * (size[1] / size[0]) * ndc[1]);
    return normalize(d);
}

View_Clip clip_segment_to_view(Vec3d a, Vec3d b, const Mat4d& pv, const Overlay_State& o, Vec3d eye,
                               std::array<double, 2> size) {
    const Vec3d d00 = get_mouse_ray_direction(o, {-1, -1}, size), d10 = get_mouse_ray_direction(o, {1, -1}, size);
    const Vec3d d01 = get_mouse_ray_direction(o, {-1, 1}, size), d11 = get_mouse_ray_direction(o, {1, 1}, size);
    const Vec3d planes[4] = {normalize(cross(d00, d10)), normalize(cross(d10, d11)), normalize(cross(d11, d01)),
                             normalize(cross(d01, d00))};
    struct Candidate {
        Vec3d p;
        double t;
    };
    Candidate candidates[6];
    for (int k = 0; k < 4; k++) {
        const double t = dot(planes[k], eye - a) / dot(planes[k], b - a);
        candidates[k] = {a + (b - a) * t, t};
    }
    candidates[4] = {a, 0.5};
    candidates[5] = {b, 0.5};
    View_Clip r;
    int found = 0;
    Vec3d world[2];
    Vec4d screen[2];
    const Vec3d forward = vec3(o.camera_forward);
    for (const Candidate& c : candidates) {
        if (found == 2) break;
        const Vec4d n = project_point(pv, c.p);
        // NaN (an orthographic camera's side planes) fails every comparison.
        const bool ok = c.t >= -0.001 && c.t <= 1.001 && n.y >= -1.001 && n.y <= 1.001 && n.x >= -1.001 &&
                        n.x <= 1.001 && dot(forward, c.p - eye) > 0;
        if (!ok) continue;
        world[found] = c.p;
        screen[found] = n;
        found++;
    }
    if (found < 2) return r;
    r.ndc = {screen[0].x, screen[0].y, screen[1].x, screen[1].y};
    r.a = world[0];
    r.b = world[1];
    return r;
}

Plane_Clip clip_segment_to_plane(Vec3d a, Vec3d b, const Overlay_State& o, Vec3d plane_point, Vec3d plane_normal,
                                 Vec3d eye) {
    const double t = dot(plane_point - a, plane_normal) / dot(b - a, plane_normal);
    const Vec3d x = a + (b - a) * t;
    struct Candidate {
        Vec3d p;
        bool on_segment;
    };
    const Candidate candidates[3] = {{b, true}, {a, true}, {x, t >= -0.001 && t <= 1.001}};
    const Vec3d forward = vec3(o.camera_forward);
    Plane_Clip r;
    int found = 0;
    Vec3d world[2];
    for (const Candidate& c : candidates) {
        if (found == 2) break;
        if (c.on_segment && dot(forward, c.p - eye) > -0.01) world[found++] = c.p;
    }
    if (found < 2) return r;
    r.a = world[0];
    r.b = world[1];
    return r;
}

// [SECTION] On-screen scale

double manip_screen_scale(const Overlay_State& o, const std::array<double, 3>& position, double ui_scale, double width,
                          double height) {
    const double k = o.manip_scale * ui_scale;
    if (o.use_ortho) return k * (o.orthographic_width * 140 * 0.00035999999999999997);
    const double diagonal = std::sqrt(width * width + height * height);
    if (!(diagonal > 0)) return 0;
    const double d = length(vec3(position) - vec3(o.camera_position)) * 140;
    return k * ((o.field_of_view / 60) * (d / diagonal));
}

void update_manip_screen_scale(Overlay_State& o, double ui_scale) {
    const double w = renderer::viewport_image_rect.width, h = renderer::viewport_image_rect.height;
    for (Manipulator& m : o.manipulators) m.screen_scale = manip_screen_scale(o, m.position, ui_scale, w, h);
    for (Manipulator& g : o.gizmos) g.screen_scale = manip_screen_scale(o, g.position, ui_scale, w, h);
}

} // namespace overlay
