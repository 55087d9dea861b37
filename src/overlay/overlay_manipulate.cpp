#include "overlay/overlay_manipulate.h"

#include <cmath>
#include <utility>
#include <vector>

#include "overlay/manip_util.h"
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

// [SECTION] Hover picking

namespace overlay {

namespace {

constexpr double largest = 1.7976931348623157e308;
constexpr double arrow_tip = 1.18864;

Vec3d axis_vector(const Manipulator& m, int k, bool local) {
    std::array<double, 3> e{};
    e[size_t(k)] = 1;
    if (local) e = quat_rotate(m.rotation, e);
    return vec3(e) * m.screen_scale;
}

// Pixel position of q in a viewport of `size`, y up.
std::array<double, 2> to_pixels(const Overlay_State& o, Vec3d q, std::array<double, 2> size) {
    const Vec4d n = project_point(mat4(o.view_projection), q);
    return {(n.x * 0.5 + 0.5) * size[0], (n.y * 0.5 + 0.5) * size[1]};
}

double pixel_distance(const Overlay_State& o, Vec3d q, std::array<double, 2> p, std::array<double, 2> size) {
    const std::array<double, 2> s = to_pixels(o, q, size);
    return std::hypot(s[0] - p[0], s[1] - p[1]);
}

} // namespace

Axis_Hover hover_test_axis(const Overlay_State& o, const Manipulator& m, Vec3d d, std::array<double, 2> ray_ndc,
                           bool local, std::array<double, 2>) {
    const Vec3d ro = get_mouse_ray_origin(o, ray_ndc), p = vec3(m.position);
    const double s = m.screen_scale;
    Axis_Hover r;
    r.t_min = largest;
    for (int k = 0; k < 3; k++) {
        const Vec3d a = axis_vector(m, k, local);
        const double shaft = ray_cone_intersect(ro, d, p, p + a, 0.03 * s, 0.03 * s);
        const double head = ray_cone_intersect(ro, d, p + a, p + a * arrow_tip, 0.07200000000000001 * s, 0);
        double t = largest;
        if (shaft > 0 && shaft < t) t = shaft;
        if (head > 0 && head < t) t = head;
        r.t[size_t(k)] = t;
        r.hit[size_t(k)] = t != largest;
        if (t < r.t_min) r.t_min = t;
    }
    return r;
}

Vec3d get_manip_handle_position(const Manipulator& m, bool local, int plane, int corner) {
    static constexpr double xy[3][3] = {{0.49, 0.49, 0}, {0.25, 0.49, 0}, {0.49, 0.25, 0}};
    const double* c = xy[corner];
    std::array<double, 3> v = {c[0], c[1], c[2]};
    if (plane == 1) v = {c[2], c[0], c[1]};
    if (plane == 2) v = {c[0], c[2], c[1]};
    for (double& x : v) x *= m.screen_scale;
    if (local) v = quat_rotate(m.rotation, v);
    return vec3(m.position) + vec3(v);
}

Plane_Hover hover_test_plane(const Overlay_State& o, const Manipulator& m, Vec3d d, std::array<double, 2> ray_ndc,
                             bool local) {
    const Vec3d ro = get_mouse_ray_origin(o, ray_ndc);
    double t[3];
    double raw_max = -largest;
    for (int k = 0; k < 3; k++) {
        double v = ray_triangle_intersect(ro, d, get_manip_handle_position(m, local, k, 0),
                                          get_manip_handle_position(m, local, k, 1),
                                          get_manip_handle_position(m, local, k, 2))
                       .t;
        if (!(v < largest)) v = std::isnan(v) ? -1 : largest;
        t[k] = v;
        if (v > raw_max) raw_max = v;
    }
    Plane_Hover r;
    r.t_best = largest;
    r.any_hit = raw_max > 0;
    for (double v : t)
        if (v > 0 && v < r.t_best) r.t_best = v;
    if (r.t_best < largest) {
        r.xy = t[0] == r.t_best;
        r.yz = t[1] == r.t_best;
        r.xz = t[2] == r.t_best;
    }
    return r;
}

int hover_test_axis_lines(const Overlay_State& o, Manipulator& m, Vec3d d, std::array<double, 2> ray_ndc,
                          std::array<double, 2> mouse_px, std::array<double, 2>, std::array<double, 2> size,
                          bool local) {
    const Vec3d ro = get_mouse_ray_origin(o, ray_ndc), p = vec3(m.position);
    double best = largest;
    int axis = -1;
    for (int k = 0; k < 3; k++) {
        const Segment_Closest c = ray_segment_closest_points(ro, ro + d, p, p + axis_vector(m, k, local) * arrow_tip);
        if (!c.found) continue;
        const double dist = pixel_distance(o, c.on_segment, mouse_px, size);
        if (dist < best) {
            best = dist;
            axis = k;
        }
    }
    m.hover = {};
    if (axis < 0 || !(best < 30)) return -1;
    m.hover[size_t(axis)] = true;
    return axis;
}

void get_manip_hoverinfo(Overlay_State& o, const Hover_Input& in) {
    update_manip_screen_scale(o, in.ui_scale);
    o.any_hovered = false;
    std::vector<double> pick(o.manipulators.size(), largest);
    bool dragging = false;
    for (Manipulator& m : o.manipulators) {
        m.snap = in.modifiers == hover_shift;
        dragging = dragging || m.dragging;
    }
    for (const Manipulator& g : o.gizmos) dragging = dragging || g.dragging;

    const double w = in.viewport[2], h = in.viewport[3];
    const std::array<double, 2> size{w, h};
    std::array<double, 2> p{double(in.mouse_pos[0] - in.viewport[0]), double(in.mouse_pos[1] - in.viewport[1])};
    p[1] = h - p[1];
    const bool inside = p[0] >= 0 && p[0] < w && p[1] >= 0 && p[1] < h;
    const std::array<double, 2> ndc{2 * p[0] / w - 1, 2 * p[1] / h - 1};
    const std::array<double, 2> ray_ndc{ndc[0] * o.ortho_ndc_multiplier[0], ndc[1] * o.ortho_ndc_multiplier[1]};
    const Vec3d d = inside ? get_mouse_ray_direction(o, ray_ndc, size) : Vec3d{};
    const Vec3d ro = get_mouse_ray_origin(o, ray_ndc);
    auto any = [](const Manipulator& m) { return m.hover[0] || m.hover[1] || m.hover[2] || m.hover_center; };

    // The shared axis, plane and axis-line tests; returns the ray parameter
    // of what was hovered (the nearest to the viewer wins between records).
    auto axes_and_planes = [&](Manipulator& m, bool local) {
        const Axis_Hover a = hover_test_axis(o, m, d, ray_ndc, local, size);
        const Plane_Hover pl = hover_test_plane(o, m, d, ray_ndc, local);
        m.hover = {};
        const bool any_axis = a.hit[0] || a.hit[1] || a.hit[2];
        if (any_axis && pl.t_best > a.t_min) {
            int k = 0;
            for (int i = 1; i < 3; i++)
                if (a.t[size_t(i)] < a.t[size_t(k)]) k = i;
            m.hover[size_t(k)] = true;
            return a.t_min;
        }
        if (pl.any_hit && (pl.xy || pl.yz || pl.xz)) {
            if (pl.xy) m.hover = {true, true, false};
            else if (pl.yz) m.hover = {false, true, true};
            else m.hover = {true, false, true};
            return pl.t_best;
        }
        hover_test_axis_lines(o, m, d, ray_ndc, p, ndc, size, local);
        return dot(vec3(m.position) - ro, d);
    };

    if (o.mode == Manip_Mode::Move && !dragging) {
        double nearest = largest;
        for (size_t i = 0; i < o.manipulators.size(); i++) {
            Manipulator& m = o.manipulators[i];
            m.hover_center = false;
            if (!inside) {
                m.hover = {};
                m.hovered = false;
                continue;
            }
            double t = axes_and_planes(m, false);
            const double along = dot(vec3(m.position) - ro, d);
            if (m.kind == Manip_Kind::Dir_Light || m.kind == Manip_Kind::Spot_Light) {
                const bool press = in.mouse_pressed == hover_left_button;
                for (int64_t part = 0; part < 2; part++) {
                    const std::array<double, 3>& dot_at = part == 0 ? m.source_handle : m.target_handle;
                    if (!(pixel_distance(o, vec3(dot_at), p, size) < 15.75)) continue;
                    if (press) {
                        m.active_part = part;
                        m.position = m.start_position = dot_at;
                        m.move_offset = {};
                    }
                    if (m.active_part == part) {
                        m.hover_center = true;
                        m.hover = {};
                        t = dot(vec3(dot_at) - ro, d);
                    }
                    break;
                }
            } else if (pixel_distance(o, vec3(m.position), p, size) < 15.75) {
                m.hover_center = true;
                m.hover = {};
                t = along;
            }
            m.hovered = any(m);
            if (o.camera_moving) m.hover = {}, m.hover_center = false;
            if (m.hovered) {
                pick[i] = t;
                if (t < nearest) nearest = t;
            }
        }
        for (size_t i = 0; i < o.manipulators.size(); i++)
            if (pick[i] != nearest) o.manipulators[i].hover = {}, o.manipulators[i].hover_center = false;
    } else if (o.mode == Manip_Mode::Scale && !dragging) {
        for (Manipulator& m : o.manipulators) {
            m.hover_center = false;
            if (!inside) {
                m.hover = {};
                m.hovered = false;
                continue;
            }
            axes_and_planes(m, true);
            if (pixel_distance(o, vec3(m.position), p, size) < 34.99965) {
                m.hover_center = true;
                m.hover = {};
            }
            if (o.camera_moving) m.hover = {}, m.hover_center = false;
            m.hovered = any(m);
            o.any_hovered = o.any_hovered || m.hovered;
        }
    }
    if (o.mode == Manip_Mode::Move) {
        for (Manipulator& m : o.manipulators) {
            m.hovered = any(m);
            o.any_hovered = o.any_hovered || m.hovered;
        }
    }

    if (!(o.hover_latch && in.mouse_down == hover_left_button)) {
        o.hover_latch = false;
        for (const Manipulator& m : o.manipulators) o.hover_latch = o.hover_latch || m.hovered;
    }
    if (!in.viewport_active_or_hovered)
        for (Manipulator& m : o.manipulators) m.hover = {};
}

} // namespace overlay
