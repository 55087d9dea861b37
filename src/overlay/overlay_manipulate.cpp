#include "overlay/overlay_manipulate.h"

#include <cmath>
#include <utility>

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

// [SECTION] Hit geometry

Segment_Closest ray_segment_closest_points(Vec3d p1, Vec3d p2, Vec3d p3, Vec3d p4) {
    const Vec3d p13 = p1 - p3, p43 = p4 - p3, p21 = p2 - p1;
    Segment_Closest r;
    if (dot(p43, p43) < 1e-9 || dot(p21, p21) < 1e-9) return r;
    const double d1343 = dot(p13, p43), d4321 = dot(p43, p21), d1321 = dot(p13, p21);
    const double d4343 = dot(p43, p43), d2121 = dot(p21, p21);
    const double denom = d2121 * d4343 - d4321 * d4321;
    if (std::abs(denom) < 1e-9) return r;
    const double mua = (d1343 * d4321 - d1321 * d4343) / denom;
    double mub = (d1343 + d4321 * mua) / d4343;
    if (mub <= 0) mub = 0;
    if (mub >= 1) mub = 1;
    r.found = true;
    r.on_ray = p1 + p21 * mua;
    r.on_segment = p3 + p43 * mub;
    return r;
}

Vec3d closest_point_on_line(Vec3d a, Vec3d b, Vec3d p) {
    const Vec3d ab = b - a;
    return a + ab * (dot(p - a, ab) / dot(ab, ab));
}

double ray_cone_intersect(Vec3d ro, Vec3d rd, Vec3d pa, Vec3d pb, double ra, double rb) {
    const Vec3d ba = pb - pa, oa = ro - pa, ob = ro - pb;
    const double m0 = dot(ba, ba), m1 = dot(oa, ba), m9 = dot(ob, ba), m2 = dot(rd, ba);
    if (m1 < 0) {
        const Vec3d q = oa * m2 - rd * m1;
        if (dot(q, q) < ra * ra * m2 * m2) return -m1 / m2;
    } else if (m9 > 0) {
        const Vec3d q = ob * m2 - rd * m9;
        if (dot(q, q) < rb * rb * m2 * m2) return -m9 / m2;
    }
    const double m3 = dot(rd, oa), m5 = dot(oa, oa), rr = ra - rb, hy = m0 + rr * rr;
    const double k2 = m0 * m0 - m2 * m2 * hy;
    const double k1 = m0 * m0 * m3 - m1 * m2 * hy + m0 * ra * rr * m2;
    const double k0 = m0 * m0 * m5 - m1 * m1 * hy + m0 * ra * (2 * rr * m1 - m0 * ra);
    const double h = k1 * k1 - k2 * k0;
    if (h < 0) return -1;
    const double t = (-k1 - std::sqrt(h)) / k2;
    const double y = m1 + t * m2;
    return y > 0 && y < m0 ? t : -1;
}

Triangle_Hit ray_triangle_intersect(Vec3d ro, Vec3d rd, Vec3d c0, Vec3d c1, Vec3d c2) {
    const Vec3d e1 = c1 - c0, e2 = c2 - c0, s = ro - c0;
    const Vec3d n = cross(e1, e2), q = cross(s, rd);
    const double k = 1.0 / dot(rd, n);
    const double u = k * -dot(q, e2), v = k * dot(q, e1);
    double t = k * -dot(n, s);
    if (u < 0 || u > 1 || v < 0 || u + v > 1) t = -1;
    return {t, u, v};
}

double ray_torus_intersect(Vec3d ro, Vec3d rd, double R, double r) {
    const double Ra2 = R * R, ra2 = r * r, m = dot(ro, ro), n = dot(ro, rd);
    const double k = (m - ra2 - Ra2) / 2;
    double k3 = n;
    double k2 = n * n + Ra2 * rd.z * rd.z + k;
    double k1 = k * n + Ra2 * ro.z * rd.z;
    double k0 = k * k + Ra2 * ro.z * ro.z - Ra2 * ra2;
    // Near a double root the cubic is ill-conditioned: solve for 1/t instead.
    double po = 1;
    if (std::abs(k3 * (k3 * k3 - k2) + k1) < 0.01) {
        po = -1;
        std::swap(k1, k3);
        k0 = 1 / k0;
        k1 = k1 * k0;
        k2 = k2 * k0;
        k3 = k3 * k0;
    }
    const double c2 = (2 * k2 - 3 * k3 * k3) / 3;
    const double c1 = 2 * (k3 * (k3 * k3 - k2) + k1);
    const double c0 = (k3 * (k3 * (-3 * k3 * k3 + 4 * k2) - 8 * k1) + 4 * k0) / 3;
    const double Q = c2 * c2 + c0;
    const double Rr = 3 * c0 * c2 - c2 * c2 * c2 - c1 * c1;
    const double h = Rr * Rr - Q * Q * Q;
    double z;
    if (h < 0) {
        const double x = Rr / (Q * std::sqrt(Q));
        z = 2 * std::sqrt(Q) * std::cos(2 * std::atan2(std::sqrt(1 - x), std::sqrt(1 + x)) / 3);
    } else {
        const double s = std::pow(std::sqrt(h) + std::abs(Rr), 0.3333333333333333);
        z = (Rr < 0 ? -1.0 : Rr > 0 ? 1.0 : 0.0) * std::abs(s + Q / s);
    }
    z = c2 - z;
    double d1 = z - 3 * c2, d2 = z * z - 3 * c0;
    if (std::abs(d1) < 1e-4) {
        if (d2 < 0) return -1;
        d2 = std::sqrt(d2);
    } else {
        if (d1 < 0) return -1;
        d1 = std::sqrt(d1 / 2);
        d2 = c1 / d1;
    }
    double result = 1e20;
    auto keep = [&](double t) {
        if (po < 0) t = 2 / t;
        if (t > 0 && t < result) result = t;
    };
    double hh = d1 * d1 - z + d2;
    if (hh > 0) {
        hh = std::sqrt(hh);
        keep(-d1 - hh - k3);
        keep(-d1 + hh - k3);
    }
    hh = d1 * d1 - z - d2;
    if (hh > 0) {
        hh = std::sqrt(hh);
        keep(d1 - hh - k3);
        keep(d1 + hh - k3);
    }
    return result;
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
