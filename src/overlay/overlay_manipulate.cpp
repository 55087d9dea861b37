/*
 * Turns the mouse into hover flags and drags on the viewport's manipulators and gizmos. Each frame
 * get_manip_hoverinfo refreshes the on-screen sizes, casts a ray through the mouse, picks handles
 * by mode, settles the hover latch, picks the toroidal-force handles and then runs the drags. That
 * order matters: the gizmo picking yields to manipulators already hovered, and the drags act on
 * the flags set just before. Results stay in the Manipulator records as positions, scale factors,
 * drag rotations and strengths, and no node is touched here. Rays are built from device
 * coordinates already multiplied by the orthographic multiplier.
 */
#include "overlay/overlay_manipulate.h"

#include <cmath>
#include <utility>
#include <vector>

#include "overlay/manip_util.h"
#include "renderer/render.h"

namespace overlay {

// A perspective ray starts at the camera whatever ndc is. An orthographic one starts beside it,
// shifted along the camera's right and up axes: ndc (0.5, 0) with a width of 10 starts 5 units to
// the right.
Vec3d get_mouse_ray_origin(const Overlay_State& o, std::array<double, 2> ndc) {
    const Vec3d p = vec3(o.camera_position);
    if (!o.use_ortho) return p;
    return p + vec3(o.camera_right) * (ndc[0] * o.orthographic_width) + vec3(o.camera_up) * (ndc[1] * o.orthographic_width);
}

// The perspective result has unit length, so ray parameters are distances in world units;
// ray_cone_intersect and ray_torus_intersect depend on that.
Vec3d get_mouse_ray_direction(const Overlay_State& o, std::array<double, 2> ndc, std::array<double, 2> size) {
    if (o.use_ortho) return vec3(o.camera_forward);
    // The field of view is horizontal, so the vertical reach is scaled by height over width: at 90
    // degrees in a 200 x 100 viewport the corner (1, 1) looks along forward + right + 0.5 up.
    const double h = std::tan(o.field_of_view / 2 * 0.017453292519943292);
    const Vec3d d = vec3(o.camera_forward) + vec3(o.camera_right) * (h * ndc[0]) +
                    vec3(o.camera_up) * (h * (size[1] / size[0]) * ndc[1]);
    return normalize(d);
}

// [SECTION] Hit geometry

Segment_Closest ray_segment_closest_points(Vec3d p1, Vec3d p2, Vec3d p3, Vec3d p4) {
    const Vec3d p13 = p1 - p3, p43 = p4 - p3, p21 = p2 - p1;
    Segment_Closest r;
    // A segment or ray of almost no length has no direction to solve for, and below a tiny denom
    // means the two are almost parallel. Both leave before found is set.
    if (dot(p43, p43) < 1e-9 || dot(p21, p21) < 1e-9) return r;
    const double d1343 = dot(p13, p43), d4321 = dot(p43, p21), d1321 = dot(p13, p21);
    const double d4343 = dot(p43, p43), d2121 = dot(p21, p21);
    const double denom = d2121 * d4343 - d4321 * d4321;
    if (std::abs(denom) < 1e-9) return r;
    // mua is not limited, so p1-p2 acts as an infinite line, while mub is held to the segment
    // p3-p4. For the line through (0, 1, -1) and (0, 1, 0) and the segment from (1, 0, 0) to (2,
    // 0, 0), mub comes out as -1 and is clamped to 0, giving (1, 0, 0) on the segment.
    const double mua = (d1343 * d4321 - d1321 * d4343) / denom;
    double mub = (d1343 + d4321 * mua) / d4343;
    if (mub <= 0) mub = 0;
    if (mub >= 1) mub = 1;
    r.found = true;
    r.on_ray = p1 + p21 * mua;
    r.on_segment = p3 + p43 * mub;
    return r;
}

// The foot of the perpendicular on the infinite line, which may lie beyond a or b: for a = 0, b =
// (2, 0, 0) and p = (3, 4, 0) it is (3, 0, 0). The points a and b must differ, as the squared
// length of ab is the divisor.
Vec3d closest_point_on_line(Vec3d a, Vec3d b, Vec3d p) {
    const Vec3d ab = b - a;
    return a + ab * (dot(p - a, ab) / dot(ab, ab));
}

// Distance along rd to a capped cone with radius ra at pa and rb at pb, or -1 for a miss; equal
// radii make a cylinder. rd must have unit length, because the quadratic below leaves out its
// squared length.
double ray_cone_intersect(Vec3d ro, Vec3d rd, Vec3d pa, Vec3d pb, double ra, double rb) {
    const Vec3d ba = pb - pa, oa = ro - pa, ob = ro - pb;
    const double m0 = dot(ba, ba), m1 = dot(oa, ba), m9 = dot(ob, ba), m2 = dot(rd, ba);
    // The origin lies beyond the cap at pa, so that cap is tried first. q is the hit point's
    // offset from pa multiplied by m2, which lets the radius test avoid a division. From (0, 0,
    // -5) along z to a cap at the origin, m1 = -5 and m2 = 1, so the distance is 5.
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
    // y is the hit's place along the axis times the axis length, so the cone's side spans 0 to m0;
    // a hit outside that range is on the extension of the cone and counts as a miss.
    return y > 0 && y < m0 ? t : -1;
}

Triangle_Hit ray_triangle_intersect(Vec3d ro, Vec3d rd, Vec3d c0, Vec3d c1, Vec3d c2) {
    const Vec3d e1 = c1 - c0, e2 = c2 - c0, s = ro - c0;
    const Vec3d n = cross(e1, e2), q = cross(s, rd);
    // A ray along the triangle's plane makes this divisor 0, and the result may then be infinite
    // or NaN; hover_test_plane sorts those out. Both faces count as hits, since the sign of the
    // divisor is not tested.
    const double k = 1.0 / dot(rd, n);
    const double u = k * -dot(q, e2), v = k * dot(q, e1);
    double t = k * -dot(n, s);
    // u and v are the weights of c1 and c2, and edges count as inside. Only a point outside the
    // triangle is turned into -1; a hit behind the origin keeps its negative t.
    if (u < 0 || u > 1 || v < 0 || u + v > 1) t = -1;
    return {t, u, v};
}

// Distance to a torus centred on the origin with z as its axis, ring radius R and tube radius r;
// callers first bring the ray into that frame, and rd is taken as a unit vector. Putting the ray
// into the torus equation gives t^4 + 4 k3 t^3 + 4 k2 t^2 + 8 k1 t + 4 k0 = 0, which is solved
// through a cubic and two quadratics.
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
        // po remembers the substitution t = 2 / x, which reverses the order of the coefficients
        // after a division by k0; keep() turns the roots back.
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
    // A negative h means the cubic has three real roots, reached by the cosine form; the double
    // atan2 is the arc cosine of x, so x = 0 gives a right angle. Otherwise there is one real
    // root, found with a cube root.
    if (h < 0) {
        const double x = Rr / (Q * std::sqrt(Q));
        z = 2 * std::sqrt(Q) * std::cos(2 * std::atan2(std::sqrt(1 - x), std::sqrt(1 + x)) / 3);
    } else {
        const double s = std::pow(std::sqrt(h) + std::abs(Rr), 0.3333333333333333);
        z = (Rr < 0 ? -1.0 : Rr > 0 ? 1.0 : 0.0) * std::abs(s + Q / s);
    }
    z = c2 - z;
    double d1 = z - 3 * c2, d2 = z * z - 3 * c0;
    // d1 is used as a divisor below, so a value close to 0 takes d2 from a square root instead. A
    // negative value under either root means there are no real factors, and the ray misses.
    if (std::abs(d1) < 1e-4) {
        if (d2 < 0) return -1;
        d2 = std::sqrt(d2);
    } else {
        if (d1 < 0) return -1;
        d1 = std::sqrt(d1 / 2);
        d2 = c1 / d1;
    }
    // The smallest positive root wins, as it is the nearest point ahead of the origin. If the
    // quadratics give no positive root, this starting value of 1e20 is returned rather than -1.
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
    // The four rays through the viewport's corners, two neighbours at a time, span the side planes
    // of the view, all passing through the eye.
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
        // Solves for the point of a + (b - a) * t that lies on the side plane. A segment parallel
        // to the plane divides by 0 and yields a t that the range test rejects.
        const double t = dot(planes[k], eye - a) / dot(planes[k], b - a);
        candidates[k] = {a + (b - a) * t, t};
    }
    // The ends always lie on the segment, so a middle t of 0.5 lets them through the range test,
    // and only the view tests decide on them.
    candidates[4] = {a, 0.5};
    candidates[5] = {b, 0.5};
    View_Clip r;
    int found = 0;
    Vec3d world[2];
    Vec4d screen[2];
    const Vec3d forward = vec3(o.camera_forward);
    for (const Candidate& c : candidates) {
        // Two points make the visible piece. Crossings come before the ends, so the result need
        // not run in the direction from a to b. The slack of 0.001 keeps crossings, which sit
        // right on the view's border, from being lost to rounding.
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
    // The crossing with the plane, meant to stand in for an end behind the camera. A segment
    // parallel to the plane gives an infinite or NaN t, which fails the range test below.
    const double t = dot(plane_point - a, plane_normal) / dot(b - a, plane_normal);
    const Vec3d x = a + (b - a) * t;
    struct Candidate {
        Vec3d p;
        bool on_segment;
    };
    // Both ends come first, so the crossing is used only when one of them is behind the camera;
    // with both in front the result is b, then a.
    const Candidate candidates[3] = {{b, true}, {a, true}, {x, t >= -0.001 && t <= 1.001}};
    const Vec3d forward = vec3(o.camera_forward);
    Plane_Clip r;
    int found = 0;
    Vec3d world[2];
    for (const Candidate& c : candidates) {
        if (found == 2) break;
        // An end may lie up to 0.01 behind the eye and still count as in front.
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
    // World size of one shape unit that keeps a handle at a steady size in pixels. In perspective
    // it grows with the distance and shrinks with the viewport's diagonal: at 60 degrees, 10 units
    // away in a 600 x 800 viewport, it is 10 * 140 / 1000 = 1.4 times k. An orthographic view has
    // no dependence on distance.
    const double k = o.manip_scale * ui_scale;
    if (o.use_ortho) return k * (o.orthographic_width * 140 * 0.00035999999999999997);
    const double diagonal = std::sqrt(width * width + height * height);
    // Written as a negation so that a NaN size is caught along with an empty viewport.
    if (!(diagonal > 0)) return 0;
    const double d = length(vec3(position) - vec3(o.camera_position)) * 140;
    return k * ((o.field_of_view / 60) * (d / diagonal));
}

// Picking and dragging measure handles in units of screen_scale, so this has to run before them in
// each frame.
void update_manip_screen_scale(Overlay_State& o, double ui_scale) {
    const double w = renderer::viewport_image_rect.width, h = renderer::viewport_image_rect.height;
    for (Manipulator& m : o.manipulators) m.screen_scale = manip_screen_scale(o, m.position, ui_scale, w, h);
    for (Manipulator& g : o.gizmos) g.screen_scale = manip_screen_scale(o, g.position, ui_scale, w, h);
}

} // namespace overlay

// [SECTION] Hover picking

namespace overlay {

namespace {

// Marks a test that found nothing; real hits are compared against it to find the nearest.
constexpr double largest = 1.7976931348623157e308;
// End of the arrow head in shape units: the shaft covers 0 to 1 along the axis and the head the
// rest.
constexpr double arrow_tip = 1.18864;

// The axis has the length of one shape unit in the world. With local set it follows the record's
// rotation, otherwise it is a world axis.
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

using V2 = std::array<double, 2>;
V2 sub2(V2 a, V2 b) { return {a[0] - b[0], a[1] - b[1]}; }
double dot2(V2 a, V2 b) { return a[0] * b[0] + a[1] * b[1]; }
// A zero vector stays zero instead of becoming NaN.
V2 normalize2(V2 a) {
    const double l = std::hypot(a[0], a[1]);
    return l > 0 ? V2{a[0] / l, a[1] / l} : V2{0, 0};
}

// The mouse of one frame in the viewport: pixels from the lower-left corner
// (y up), normalised device coordinates and the same times the orthographic
// multiplier, which is what picking rays are built from.
struct Mouse_Frame {
    V2 size{}, px{}, ndc{}, ray_ndc{};
    bool inside = false;
};

// The y axis is flipped here: in a viewport at (100, 50) of 800 x 600, window position (500, 350)
// becomes pixel (400, 300) and ndc (0, 0). An empty viewport is never inside, and its ndc values
// are not usable, so callers test inside or the viewport size first.
Mouse_Frame mouse_frame(const Overlay_State& o, const Hover_Input& in) {
    Mouse_Frame f;
    const double w = in.viewport[2], h = in.viewport[3];
    f.size = {w, h};
    f.px = {double(in.mouse_pos[0] - in.viewport[0]), h - double(in.mouse_pos[1] - in.viewport[1])};
    f.inside = f.px[0] >= 0 && f.px[0] < w && f.px[1] >= 0 && f.px[1] < h;
    f.ndc = {2 * f.px[0] / w - 1, 2 * f.px[1] / h - 1};
    f.ray_ndc = {f.ndc[0] * o.ortho_ndc_multiplier[0], f.ndc[1] * o.ortho_ndc_multiplier[1]};
    return f;
}

// Window pixels (y down) to multiplied normalised device coordinates.
V2 window_to_ray_ndc(const Overlay_State& o, const Hover_Input& in, V2 window) {
    // The same mapping as in mouse_frame, for a window position remembered from an earlier frame,
    // such as the press of a strength drag.
    const double w = in.viewport[2], h = in.viewport[3];
    const V2 px{window[0] - in.viewport[0], h - (window[1] - in.viewport[1])};
    return {(2 * px[0] / w - 1) * o.ortho_ndc_multiplier[0], (2 * px[1] / h - 1) * o.ortho_ndc_multiplier[1]};
}

// A world point's normalised device coordinates times the multiplier: the
// space of the mouse's ray NDC.
V2 project_ndc(const Overlay_State& o, Vec3d q) {
    const Vec4d n = project_point(mat4(o.view_projection), q);
    return {n.x * o.ortho_ndc_multiplier[0], n.y * o.ortho_ndc_multiplier[1]};
}

// For these kinds the first ring is turned about the vertical by m.angle, and the second ring is
// not picked.
bool is_light_or_camera(Manip_Kind k) {
    return k == Manip_Kind::Dir_Light || k == Manip_Kind::Spot_Light || k == Manip_Kind::Camera;
}

// v turned by `angle` radians about the world z axis.
Vec3d rotate_z(Vec3d v, double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    return {c * v.x - s * v.y, s * v.x + c * v.y, v.z};
}

// Distance of q from the line through o along d.
double line_distance(Vec3d q, Vec3d o, Vec3d d) { return length(cross(q - o, d)) / length(d); }

// The centre counts as a grabbed part even though it leaves the three axis flags clear.
bool grabbed(const Manipulator& m) { return m.hover[0] || m.hover[1] || m.hover[2] || m.hover_center; }

} // namespace

Axis_Hover hover_test_axis(const Overlay_State& o, const Manipulator& m, Vec3d d, std::array<double, 2> ray_ndc,
                           bool local, std::array<double, 2>) {
    const Vec3d ro = get_mouse_ray_origin(o, ray_ndc), p = vec3(m.position);
    const double s = m.screen_scale;
    Axis_Hover r;
    r.t_min = largest;
    for (int k = 0; k < 3; k++) {
        const Vec3d a = axis_vector(m, k, local);
        // Each arrow is tested as two solids, a thin cylinder and a cone narrowing to a point.
        // Their radii scale with the handle, so the target keeps its size on screen.
        const double shaft = ray_cone_intersect(ro, d, p, p + a, 0.03 * s, 0.03 * s);
        const double head = ray_cone_intersect(ro, d, p + a, p + a * arrow_tip, 0.07200000000000001 * s, 0);
        double t = largest;
        if (shaft > 0 && shaft < t) t = shaft;
        if (head > 0 && head < t) t = head;
        // A miss keeps the sentinel, which is also how hit is derived; the nearest of the three
        // goes to t_min for the comparison with the plane handles.
        r.t[size_t(k)] = t;
        r.hit[size_t(k)] = t != largest;
        if (t < r.t_min) r.t_min = t;
    }
    return r;
}

// Corners of the small triangle used to pick a plane handle; plane 0 is xy, 1 is yz and 2 is xz.
// Corner 1 is (0.25, 0.49, 0) for xy and (0, 0.25, 0.49) for yz, before scaling and rotation.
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
        // Only NaN and positive infinity get here. NaN becomes -1, a miss, and infinity is cut to
        // the sentinel so that the comparisons below stay well defined.
        if (!(v < largest)) v = std::isnan(v) ? -1 : largest;
        t[k] = v;
        if (v > raw_max) raw_max = v;
    }
    Plane_Hover r;
    r.t_best = largest;
    r.any_hit = raw_max > 0;
    for (double v : t)
        if (v > 0 && v < r.t_best) r.t_best = v;
    // The flags compare with the winning distance itself, so an exact tie can set more than one;
    // the caller resolves that in the order xy, yz, xz.
    if (r.t_best < largest) {
        r.xy = t[0] == r.t_best;
        r.yz = t[1] == r.t_best;
        r.xz = t[2] == r.t_best;
    }
    return r;
}

// Fallback for a mouse that hits no arrow or plane: the axis whose drawn line is nearest on screen
// wins if it is less than 30 pixels away. It overwrites m.hover and returns the axis, or -1 with
// the flags cleared.
int hover_test_axis_lines(const Overlay_State& o, Manipulator& m, Vec3d d, std::array<double, 2> ray_ndc,
                          std::array<double, 2> mouse_px, std::array<double, 2>, std::array<double, 2> size,
                          bool local) {
    const Vec3d ro = get_mouse_ray_origin(o, ray_ndc), p = vec3(m.position);
    double best = largest;
    int axis = -1;
    for (int k = 0; k < 3; k++) {
        // The nearest point is found in space but judged in pixels, so the tolerance is the same
        // at any distance from the camera.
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

void update_ring_facing(const Overlay_State& o, Manipulator& m) {
    const Vec3d pos = vec3(m.position);
    const Vec3d origin = get_mouse_ray_origin(o, project_ndc(o, pos));
    // An orthographic view has no eye point, so one is placed orthographic_width away from the
    // handle on the line of sight through it.
    const Vec3d eye = o.use_ortho ? pos - normalize(pos - origin) * o.orthographic_width : origin;
    // The plane of the sphere's silhouette: samples nearer the eye than it
    // lie on the front half.
    const double s = m.screen_scale, R = s * 1.1500000000000001;
    // h is the length of a tangent from the eye to a sphere of radius R, and c the distance to the
    // plane of its outline. With D = 5 and R = 3, h is 4 and c is 16 / 5 = 3.2.
    const double D = length(eye - pos), h = std::sqrt(D * D - R * R), c = h * h / D;
    const Vec3d C = normalize(pos - eye) * c;
    Vec3d f{}, g{};
    const bool turned = is_light_or_camera(m.kind);
    if (turned) {
        // u is the horizontal direction at m.angle and serves as the axis of the turned first
        // ring; f and g span the plane across it.
        const Vec3d u = normalize({std::cos(m.angle), std::sin(m.angle), 0});
        // Any pair of axes across u spans the ring; a camera looking straight
        // down may have its up axis along u, and the vertical is across it.
        Vec3d across = cross(u, vec3(o.camera_up));
        if (length(across) < 1e-9) across = cross(u, {0, 0, 1});
        f = normalize(across);
        g = normalize(cross(u, f));
    }
    for (int ring = 0; ring < 3; ring++) {
        int front = 0;
        for (int i = 0; i < 100; i++) {
            const double th = double(i) / 99 * 2 * M_PI, ct = std::cos(th), st = std::sin(th);
            Vec3d q;
            if (ring == 0) q = turned ? f * ct + g * st : Vec3d{0, ct, st};
            else if (ring == 1) q = {ct, 0, st};
            else q = {ct, st, 0};
            q = pos + q * s;
            // Counts samples that are nearer to the eye than the outline plane.
            if (dot(q - eye, C) - dot(C, C) < 0) front++;
        }
        // A ring square to the view lies wholly at the distance of the centre, behind the outline
        // plane, so its count is 0. Tilting the ring brings samples forward; with 30 or more of
        // the 100 in front it no longer counts as face-on.
        m.ring_facing[size_t(ring)] = front <= 29;
    }
}

// Expects the hover flags cleared by the caller. Rings are first tried as solid tori, then the
// face-on ones by their outline on screen, which overrides the first result.
void hover_test_rings(const Overlay_State& o, Manipulator& m, Vec3d d, std::array<double, 2> ray_ndc) {
    const Vec3d O = get_mouse_ray_origin(o, ray_ndc), pos = vec3(m.position), forward = vec3(o.camera_forward);
    const double s = m.screen_scale, tube = s * 0.045 * 2;
    const bool turned = is_light_or_camera(m.kind);
    // Each ring in its own frame, the ring's axis as z.
    auto in_frame = [&](Vec3d v, int ring) -> Vec3d {
        // Exchanging two coordinates mirrors space, which does no harm because a torus is
        // symmetric. For a turned ring the rotation by m.angle is undone first, so that its axis
        // falls on x.
        if (ring == 0) {
            if (turned) v = rotate_z(v, -m.angle);
            return {v.z, v.y, v.x};
        }
        if (ring == 1) return {v.x, v.z, v.y};
        return v;
    };
    double best = largest;
    int chosen = -1;
    for (int ring = 0; ring < 3; ring++) {
        if (turned && ring == 1) continue;
        Vec3d fd = in_frame(d, ring);
        if (ring == 2) fd.z += 0.001;
        // The tube is wider than a hit on the mere curve would need: 0.09 of the ring's radius to
        // either side.
        const double t = ray_torus_intersect(in_frame(O - pos, ring), fd, s, tube);
        if (!(t > 0 && t < best)) continue;
        // Only the half of a ring in front of the centre can be picked, as the far half lies
        // behind the handle; a face-on ring has no such halves and is accepted all round.
        if (dot(O + d * t - pos, forward) < 0 || m.ring_facing[size_t(ring)]) {
            best = t;
            chosen = ring;
        }
    }
    if (chosen >= 0) m.hover[size_t(chosen)] = true;
    if (!(m.ring_facing[0] || m.ring_facing[1] || m.ring_facing[2])) return;
    // A ring seen face-on is hovered along its screen circle, the
    // silhouette of the sphere of its radius.
    const double D = length(O - pos), h = std::sqrt(D * D - s * s), r = s * h / D;
    const Vec3d C = O + normalize(pos - O) * (h * h / D);
    // The mouse ray is cut with the plane through that centre facing the camera, and the hit is a
    // band of 9 percent around the circle's radius.
    const Vec3d X = O + d * (dot(C - O, forward) / dot(d, forward));
    const bool hit = std::abs(length(X - C) - r) < r * 0.045 * 2;
    // A hit clears the other flags, so of several face-on rings the last one keeps the hover.
    for (size_t k = 0; k < 3; k++) {
        if (!m.ring_facing[k]) continue;
        m.hover[k] = hit;
        if (hit)
            for (size_t j = 0; j < 3; j++)
                if (j != k) m.hover[j] = false;
    }
}

// The per-frame entry point. A drag in any record freezes the picking of manipulators, so the
// grabbed handle keeps its flags while the mouse runs ahead of it.
void get_manip_hoverinfo(Overlay_State& o, const Hover_Input& in) {
    update_manip_screen_scale(o, in.ui_scale);
    o.any_hovered = false;
    std::vector<double> pick(o.manipulators.size(), largest);
    bool dragging = false;
    for (Manipulator& m : o.manipulators) {
        // The comparison is exact, so Shift together with another modifier does not snap.
        m.snap = in.modifiers == hover_shift;
        dragging = dragging || m.dragging;
    }
    for (const Manipulator& g : o.gizmos) dragging = dragging || g.dragging;

    const Mouse_Frame f = mouse_frame(o, in);
    const V2 size = f.size, p = f.px, ndc = f.ndc, ray_ndc = f.ray_ndc;
    const bool inside = f.inside;
    const Vec3d d = inside ? get_mouse_ray_direction(o, ray_ndc, size) : Vec3d{};
    const Vec3d ro = get_mouse_ray_origin(o, ray_ndc);
    auto any = grabbed;

    // The shared axis, plane and axis-line tests; returns the ray parameter
    // of what was hovered (the nearest to the viewer wins between records).
    auto axes_and_planes = [&](Manipulator& m, bool local) {
        // Both tests report distances along the same ray, which makes them comparable: an arrow
        // wins only if it is strictly nearer than the plane handle.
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
        // A plane handle is expressed as two axis flags, which is how the drag code recognises it.
        if (pl.any_hit && (pl.xy || pl.yz || pl.xz)) {
            if (pl.xy) m.hover = {true, true, false};
            else if (pl.yz) m.hover = {false, true, true};
            else m.hover = {true, false, true};
            return pl.t_best;
        }
        hover_test_axis_lines(o, m, d, ray_ndc, p, ndc, size, local);
        // The axis lines give no distance of their own, so the record is ranked by how far along
        // the ray its centre is.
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
            // Moving uses the world axes, whereas scaling below passes true to follow the record's
            // own rotation.
            double t = axes_and_planes(m, false);
            const double along = dot(vec3(m.position) - ro, d);
            if (m.kind == Manip_Kind::Dir_Light || m.kind == Manip_Kind::Spot_Light) {
                const bool press = in.mouse_pressed == hover_left_button;
                // Directional and spot lights have two dots, source and target. The source is
                // tried first and the break stops at the first dot within reach, so it wins where
                // the two overlap.
                for (int64_t part = 0; part < 2; part++) {
                    const std::array<double, 3>& dot_at = part == 0 ? m.source_handle : m.target_handle;
                    if (!(pixel_distance(o, vec3(dot_at), p, size) < 15.75)) continue;
                    // The press switches the handles to this dot. The start position has to change
                    // with it, because drag_move runs later in this same frame and measures from
                    // there.
                    if (press) {
                        m.active_part = part;
                        m.position = m.start_position = dot_at;
                        m.move_offset = {};
                    }
                    // The dot without the handles does not become the centre merely by hovering;
                    // it needs the press above.
                    if (m.active_part == part) {
                        m.hover_center = true;
                        m.hover = {};
                        t = dot(vec3(dot_at) - ro, d);
                    }
                    break;
                }
            } else if (pixel_distance(o, vec3(m.position), p, size) < 15.75) {
                // The centre beats the arrows and planes that meet there, so their flags are
                // cleared.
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
        // With several downstream frames, handles can overlap; only the record nearest to the
        // viewer keeps its flags. Records not hovered hold the sentinel in pick and lose to any
        // real hit.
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
            // The centre has a wider reach here than in Move mode, about 35 pixels against 15.75.
            if (pixel_distance(o, vec3(m.position), p, size) < 34.99965) {
                m.hover_center = true;
                m.hover = {};
            }
            if (o.camera_moving) m.hover = {}, m.hover_center = false;
            m.hovered = any(m);
            o.any_hovered = o.any_hovered || m.hovered;
        }
    }
    if (o.mode == Manip_Mode::Rotate) {
        // Facing is refreshed during a drag too, since drag_rotate reads it to choose the
        // direction of the turn.
        for (Manipulator& m : o.manipulators) update_ring_facing(o, m);
        for (Manipulator& m : o.manipulators) {
            if (dragging) break;
            m.hover = {};
            m.hover_center = false;
            if (inside) hover_test_rings(o, m, d, ray_ndc);
            if (o.camera_moving) m.hover = {}, m.hover_center = false;
            m.hovered = any(m);
        }
    }
    // Move needs this second look because the nearest-record step and a moving camera may have
    // cleared flags after hovered was set. any_hovered has to be settled before the gizmo handles
    // are picked.
    if (o.mode == Manip_Mode::Move || o.mode == Manip_Mode::Rotate) {
        for (Manipulator& m : o.manipulators) {
            m.hovered = any(m);
            o.any_hovered = o.any_hovered || m.hovered;
        }
    }

    // While the left button alone stays down, a latch that is set holds even if the pointer leaves
    // the handle; otherwise it follows the hover of this frame.
    const bool latch_held = o.hover_latch && in.mouse_down == hover_left_button;
    if (!latch_held) {
        o.hover_latch = false;
        for (const Manipulator& m : o.manipulators) o.hover_latch = o.hover_latch || m.hovered;
    }
    if (!in.viewport_active_or_hovered)
        for (Manipulator& m : o.manipulators) m.hover = {};

    pick_torus_handles(o, in);
    for (Manipulator& g : o.gizmos) {
        if (!in.viewport_active_or_hovered) g.hover = {};
        g.hovered = g.hover[0] || g.hover[1] || g.hover[2];
        if (g.hovered && !latch_held) o.hover_latch = true;
    }

    // Drags come last so that a press on a handle first hovered in this frame already starts one.
    update_manip_drag(o, in);
    if (in.viewport_active_or_hovered) drag_torus_handles(o, in);
}

// [SECTION] Dragging

double project_manip_axis_to_screen(const Overlay_State& o, const Manipulator& m, Vec3d axis, V2 press_ndc,
                                    V2 mouse_ndc, V2 c) {
    // Compares how far the mouse and the press lie from the centre along the axis as seen on
    // screen. A press at 0.2 and a mouse at 0.5 along it give 2.5. The absolute value keeps the
    // factor from going negative when the mouse crosses the centre.
    const V2 s = sub2(project_ndc(o, vec3(m.position) + axis * m.screen_scale), c);
    const double factor = std::abs(dot2(sub2(mouse_ndc, c), s) / dot2(sub2(press_ndc, c), s));
    // A press on the centre or an axis seen end-on has no ratio: the size stays.
    return std::isfinite(factor) ? factor : 1.0;
}

namespace {

// The left_only flags come from exact comparisons, so pressing a second button ends a drag.
struct Drag_Frame {
    Mouse_Frame mouse;
    V2 delta{}; // this frame's movement, window pixels, y down
    bool left_only_down = false, left_only_pressed = false, moved = false;
};

void drag_scale(const Overlay_State& o, const Drag_Frame& f, Manipulator& m) {
    // A press without movement does not start a scale drag. Until one starts, press_mouse follows
    // the pointer, so it ends up holding the place the drag began; here it is in viewport pixels
    // with y up, unlike in drag_move.
    if (!(grabbed(m) && f.left_only_down && (f.moved || m.dragging))) {
        m.dragging = false;
        m.press_mouse = f.mouse.px;
        return;
    }
    m.dragging = true;
    const V2 mouse = f.mouse.ray_ndc, c = project_ndc(o, vec3(m.position));
    const V2 press = {(2 * m.press_mouse[0] / f.mouse.size[0] - 1) * o.ortho_ndc_multiplier[0],
                      (2 * m.press_mouse[1] / f.mouse.size[1] - 1) * o.ortho_ndc_multiplier[1]};
    if (m.hover_center) {
        // The centre scales all axes alike by the ratio of distances from it: pressed at 0.1 and
        // dragged to 0.3 gives 3. A press exactly on the centre has no ratio and gives 1.
        double k = std::hypot(mouse[0] - c[0], mouse[1] - c[1]) / std::hypot(press[0] - c[0], press[1] - c[1]);
        if (!std::isfinite(k)) k = 1;
        m.scale_factor = {k, k, k};
        return;
    }
    auto axis = [&](std::array<double, 3> v) {
        return project_manip_axis_to_screen(o, m, vec3(quat_rotate(m.rotation, v)), press, mouse, c);
    };
    std::array<double, 3> k{1, 1, 1};
    const int flags = int(m.hover[0]) + int(m.hover[1]) + int(m.hover[2]);
    // Two flags are a plane handle: both axes share one factor measured along their diagonal,
    // which keeps their proportion.
    if (flags == 2) {
        if (!m.hover[2]) k[0] = k[1] = axis({1, 1, 0});
        else if (!m.hover[0]) k[1] = k[2] = axis({0, 1, 1});
        else k[0] = k[2] = axis({1, 0, 1});
    } else {
        for (size_t i = 0; i < 3; i++) {
            if (!m.hover[i]) continue;
            std::array<double, 3> e{};
            e[i] = 1;
            k[i] = axis(e);
        }
    }
    m.scale_factor = k;
}

void drag_rotate(const Overlay_State& o, const Drag_Frame& f, Manipulator& m) {
    int ring = -1;
    // Counting down leaves the lowest flagged ring in place.
    for (int i = 2; i >= 0; i--)
        if (m.hover[size_t(i)]) ring = i;
    if (ring < 0 || !(f.left_only_down && (f.moved || m.dragging))) {
        m.dragging = false;
        return;
    }
    const bool light = m.kind == Manip_Kind::Dir_Light || m.kind == Manip_Kind::Spot_Light;
    const bool camera_pitch = m.kind == Manip_Kind::Camera && ring == 0;
    std::array<double, 3> axis{};
    axis[size_t(ring)] = 1;
    Vec3d n = vec3(axis);
    // The pitch axis is horizontal and square to the direction of m.angle: an angle of 0 gives the
    // y axis.
    if (camera_pitch) n = {-std::sin(m.angle), std::cos(m.angle), 0};
    else if (light && ring < 2) n = rotate_z(n, m.angle);
    // A ring seen from behind turns the other way round under the mouse.
    bool negate_angle = false;
    if (m.ring_facing[size_t(ring)] && dot(vec3(o.camera_forward), n) < 0) {
        // A light builds its rotation from q_axis below instead of n, so flipping n would not
        // reach it; the sign is applied to the reported angle alone.
        if (light) negate_angle = true;
        else n = n * -1.0;
    }
    const Vec3d pos = vec3(m.position);
    if (!m.dragging) {
        const V2 at = f.mouse.ray_ndc;
        const Vec3d ro = get_mouse_ray_origin(o, at), rd = get_mouse_ray_direction(o, at, f.mouse.size);
        // The grab point is where the mouse ray meets the ring's plane. Its tangent, projected to
        // the screen, becomes the direction in which mouse movement turns the ring for the rest of
        // the drag.
        const Vec3d hit = ro + rd * (dot(pos - ro, n) / dot(rd, n));
        const Vec3d tangent = normalize(cross(normalize(hit - pos), n));
        m.grab_point = at;
        m.grab_tangent = normalize2(sub2(at, project_ndc(o, hit + tangent)));
        // A ray along the ring's plane has no grab point: no turn follows.
        if (!std::isfinite(m.grab_tangent[0]) || !std::isfinite(m.grab_tangent[1])) m.grab_tangent = {0, 0};
        m.drag_mouse = {0, 0};
        const Vec3d d = hit - pos;
        double start;
        // The angle at which the ring was grabbed. A face-on ring is measured against the camera's
        // axes, the others against the world axes of their plane.
        if (m.ring_facing[size_t(ring)]) {
            const Vec3d w = normalize(pos - ro), e1 = normalize(cross(w, vec3(o.camera_up)));
            const Vec3d e2 = normalize(cross(w, e1));
            start = M_PI / 2 - std::atan2(dot(e1, d), dot(e2, d));
        } else {
            if (ring == 0) start = M_PI - std::atan2(d.y, d.z);
            else if (ring == 1) start = std::atan2(d.x, d.z) - M_PI / 2;
            else start = M_PI / 2 - std::atan2(d.x, d.y);
            if (is_light_or_camera(m.kind) && ring != 2 && m.angle > 0) start = -start;
        }
        m.start_params[0] = std::isfinite(start) ? start : 0;
    }
    m.dragging = true;
    // The travel is summed over the whole drag, and y is negated because the movement arrives with
    // y down.
    m.drag_mouse = {m.drag_mouse[0] + f.delta[0], m.drag_mouse[1] - f.delta[1]};
    // Pixels to device coordinates: 80 pixels in a viewport 800 wide are 0.2 before the
    // multiplier. Only the part along the grab tangent turns the ring.
    const V2 g = {2 * m.drag_mouse[0] / f.mouse.size[0] * o.ortho_ndc_multiplier[0],
                  2 * m.drag_mouse[1] / f.mouse.size[1] * o.ortho_ndc_multiplier[1]};
    double angle = dot2(g, m.grab_tangent) * (rotate_drag_k * 0.5);
    if (camera_pitch) angle = -angle;
    // Steps of 15 degrees, rounded down: 40 becomes 30 and -5 becomes -15.
    if (m.snap) angle = std::floor(angle / (M_PI / 12)) * (M_PI / 12);
    if (!std::isfinite(angle)) angle = 0;
    std::array<double, 3> q_axis = {n.x, n.y, n.z};
    if (light) {
        if (ring == 0) q_axis = {0, 1, 0};
        else if (ring == 1) q_axis = {0, -1, 0};
        else q_axis = quat_rotate(m.rotation, {-1, 0, 0});
    }
    const Vec3d qa = normalize(vec3(q_axis));
    // The angle is the whole turn since the grab, so it is applied to m.rotation and not to the
    // last drag_rotation, which would add it again in each frame. Multiplying on the left turns
    // about an axis given in world space.
    m.drag_rotation = quat_mul(quat_axis_angle({qa.x, qa.y, qa.z}, angle), m.rotation);
    m.params[0] = negate_angle ? -angle : angle;
}

// Whole steps of MOVE_SNAP_METRES toward zero; a component too large for
// the steps is kept.
double snap_move(double v) {
    // Rounds toward zero on both sides: 2.7 steps become 2 and -2.7 become -2.
    const double q = std::trunc(v / MOVE_SNAP_METRES);
    return std::abs(q) <= 2147483647.0 ? MOVE_SNAP_METRES * q : v;
}

void drag_move(const Overlay_State& o, const Drag_Frame& f, const Hover_Input& in, Manipulator& m) {
    // A move starts only in the frame of the press, so holding the button and sliding onto a
    // handle does not grab it.
    const bool start = grabbed(m) && f.left_only_pressed;
    const bool carry_on = grabbed(m) && m.dragging && f.left_only_down;
    if (!(start || carry_on)) {
        m.dragging = false;
        m.press_mouse = {double(in.mouse_pos[0]), double(in.mouse_pos[1])};
        return;
    }
    // The frame's own movement counts at once: the centre is where the
    // pointer is now, and the movement of the frame the drag ends in is not
    // lost. (The press frame's movement came before the press.)
    if (!m.dragging) m.drag_mouse = {0, 0};
    else m.drag_mouse = {m.drag_mouse[0] + f.delta[0], m.drag_mouse[1] + f.delta[1]};
    m.dragging = true;
    const Vec3d start_p = vec3(m.start_position), forward = vec3(o.camera_forward);
    // The target is the start position's place on screen plus the mouse travel, not the pointer
    // itself, so a handle grabbed off its centre does not jump.
    const V2 c = project_ndc(o, start_p);
    V2 target = {c[0] + 2 * m.drag_mouse[0] / f.mouse.size[0] * o.ortho_ndc_multiplier[0],
                 c[1] - 2 * m.drag_mouse[1] / f.mouse.size[1] * o.ortho_ndc_multiplier[1]};
    const int flags = int(m.hover[0]) + int(m.hover[1]) + int(m.hover[2]);
    Vec3d offset{};
    // Until the mouse moves the centre stays exactly where it started: the
    // rays below would land a rounding error away from it.
    const bool still = m.drag_mouse[0] == 0 && m.drag_mouse[1] == 0;
    if (!still && !m.hover_center && flags == 1) {
        const size_t k = m.hover[0] ? 0 : m.hover[1] ? 1 : 2;
        std::array<double, 3> e{};
        e[k] = 1;
        // s is one world unit of the axis on screen, and the target is dropped onto that line:
        // with s = (1, 0) a travel of (0.3, 0.2) keeps (0.3, 0). An axis seen end-on has no line,
        // so the target stays as it is.
        const V2 s = sub2(project_ndc(o, start_p + vec3(e)), c);
        const double ss = dot2(s, s);
        if (ss != 0) {
            const double along = dot2(sub2(target, c), s) / ss;
            target = {c[0] + s[0] * along, c[1] + s[1] * along};
        }
        const Vec3d ro = get_mouse_ray_origin(o, target), rd = get_mouse_ray_direction(o, target, f.mouse.size);
        if (dot(forward, rd) > 0) {
            // The plane through the start point across one of the other axes.
            const double ro_k[3] = {ro.x, ro.y, ro.z}, rd_k[3] = {rd.x, rd.y, rd.z};
            const double st_k[3] = {start_p.x, start_p.y, start_p.z};
            double b = 0;
            for (size_t j = 0; j < 3; j++) {
                // The coordinate of another axis must equal the start point's where the ray meets
                // the moved axis, which gives b. A ray with no component along that axis cannot be
                // solved for, so the next one is tried.
                if (j == k || rd_k[j] == 0) continue;
                b = (st_k[j] - ro_k[j]) / rd_k[j];
                break;
            }
            // The point lies on the axis; only rounding is off it.
            if (b > 0) offset = vec3(e) * dot(ro + rd * b - start_p, vec3(e));
        }
    } else if (!still && (m.hover_center || flags == 2)) {
        const Vec3d mask = {double(m.hover[0]), double(m.hover[1]), double(m.hover[2])};
        // The centre slides in the plane facing the camera; a plane handle slides across the axis
        // that is not flagged, so mask (1, 1, 0) gives the normal (0, 0, 1).
        const Vec3d normal = m.hover_center ? forward : Vec3d{1 - mask.x, 1 - mask.y, 1 - mask.z};
        const Vec3d ro = get_mouse_ray_origin(o, target), rd = get_mouse_ray_direction(o, target, f.mouse.size);
        const Vec3d hit = ro + rd * (dot(start_p - ro, normal) / dot(rd, normal));
        // Rejects a crossing behind the viewer; a NaN from a ray along the plane fails this
        // comparison as well.
        if (dot(forward, normalize(hit - ro)) > 0) {
            offset = hit - start_p;
            if (!m.hover_center) offset = {offset.x * mask.x, offset.y * mask.y, offset.z * mask.z};
        }
    }
    const bool finite = std::isfinite(offset.x) && std::isfinite(offset.y) && std::isfinite(offset.z);
    // An unusable or zero offset leaves the position as it was.
    if (finite && (offset.x != 0 || offset.y != 0 || offset.z != 0)) {
        // The unsnapped offset is recorded. Snapping applies to the offset from the start and not
        // to the position, so the handle keeps its place relative to the grid.
        m.move_offset = {offset.x, offset.y, offset.z};
        if (m.snap) offset = {snap_move(offset.x), snap_move(offset.y), snap_move(offset.z)};
        m.position = {start_p.x + offset.x, start_p.y + offset.y, start_p.z + offset.z};
    }
}

// Pulls a point farther than the limit from the camera back onto the sphere
// of that radius, in the same direction.
void clamp_to_camera_sphere(const Overlay_State& o, Manipulator& m) {
    const Vec3d cam = vec3(o.camera_position), d = vec3(m.position) - cam;
    const double l = length(d);
    // The negated test also leaves a NaN distance alone. A point at twice the limit is pulled
    // halfway back.
    if (!(l > max_manip_distance)) return;
    const Vec3d p = cam + d * (max_manip_distance / l);
    m.position = {p.x, p.y, p.z};
}

} // namespace

void update_manip_drag(Overlay_State& o, const Hover_Input& in) {
    // Leaving here keeps the dragging flags as they are, and an empty viewport would otherwise
    // divide by 0 below.
    if (!in.viewport_active_or_hovered || in.viewport[2] <= 0 || in.viewport[3] <= 0) return;
    Drag_Frame f;
    f.mouse = mouse_frame(o, in);
    f.delta = {double(in.mouse_delta[0]), double(in.mouse_delta[1])};
    f.left_only_down = in.mouse_down == hover_left_button;
    f.left_only_pressed = in.mouse_pressed == hover_left_button;
    f.moved = in.mouse_delta[0] != 0 || in.mouse_delta[1] != 0;
    for (Manipulator& m : o.manipulators) {
        switch (o.mode) {
        case Manip_Mode::Scale: drag_scale(o, f, m); break;
        case Manip_Mode::Rotate: drag_rotate(o, f, m); break;
        case Manip_Mode::Move:
            // The clamp follows for idle records as well, so their positions may differ from the
            // node's; the write-back skips them.
            drag_move(o, f, in, m);
            clamp_to_camera_sphere(o, m);
            break;
        case Manip_Mode::None: break;
        }
    }
}

// [SECTION] Toroidal-force handles

namespace {

// The frame's axes through the gizmo's rotation (no translation).
Vec3d torus_axis(const Manipulator& g, Vec3d v) {
    // A fourth component of 0 drops any translation in the matrix.
    const Vec4d r = mat4(g.transform) * Vec4d{v.x, v.y, v.z, 0};
    return {r.x, r.y, r.z};
}

// Rz(k * 90 degrees) applied to (1, 0, 0) and to (0, 1, 0), exactly.
constexpr double arrow_cos[4] = {1, 0, -1, 0}, arrow_sin[4] = {0, 1, 0, -1};

// The ring's tangent at arrow k.
Vec3d torus_tangent(const Manipulator& g, int64_t k) {
    // The mask wraps the arrow index, so -1 reads as 3. Arrow 1 sits at (0, R, 0) and its tangent
    // is (-1, 0, 0) in the gizmo's frame.
    return torus_axis(g, {-arrow_sin[k & 3], arrow_cos[k & 3], 0});
}

// Where the ray meets the plane through p with the normal n (ahead of the origin).
bool ray_plane(Vec3d ro, Vec3d rd, Vec3d p, Vec3d n, Vec3d& out) {
    const double t = dot(p - ro, n) / dot(rd, n);
    // Rejects planes behind the origin and rays parallel to the plane, leaving out untouched.
    if (!(t > 0) || !std::isfinite(t)) return false;
    out = ro + rd * t;
    return true;
}

} // namespace

Vec3d torus_arrow_point(const Manipulator& g, int64_t k) {
    const double R = g.scale_factor[1];
    return vec3(g.position) + torus_axis(g, {R * arrow_cos[k & 3], R * arrow_sin[k & 3], 0});
}

Vec3d torus_twist_point(const Manipulator& g) {
    // A twist of 1 places the handle a quarter turn clockwise from the x axis, at (0, -R, 0) in
    // the gizmo's frame, so the handle moves as its strength is dragged.
    const double R = g.scale_factor[1], phi = g.params[2] * -1.5707963267948966;
    return vec3(g.position) + torus_axis(g, {R * std::cos(phi), R * std::sin(phi), 0});
}

void pick_torus_handles(Overlay_State& o, const Hover_Input& in) {
    const Mouse_Frame f = mouse_frame(o, in);
    for (Manipulator& g : o.gizmos) {
        if (g.kind != Manip_Kind::Torus_Force) continue;
        const bool any_hover = g.hover[0] || g.hover[1] || g.hover[2];
        // A handle being dragged keeps its flag and index wherever the pointer goes.
        if (any_hover && g.dragging) continue;
        g.hover = {};
        if (!f.inside) continue;
        const Vec3d ro = get_mouse_ray_origin(o, f.ray_ndc), rd = get_mouse_ray_direction(o, f.ray_ndc, f.size);
        const double s = g.screen_scale;
        struct Candidate {
            int set;
            int64_t arrow;
            Vec3d point;
            bool near, active;
        };
        // Room for the largest case: four push arrows, four repel arrows and the twist handle.
        Candidate list[9];
        int count = 0, per_arrow[4] = {};
        for (int set = 0; set < 2; set++) {
            // A strength of 0 offers no handle to pick.
            if (g.params[size_t(set)] == 0) continue;
            for (int64_t k = 0; k < 4; k++) {
                const Vec3d h = torus_arrow_point(g, k);
                const Vec3d n = set == 0 ? torus_tangent(g, k) : torus_axis(g, {0, 1, 0});
                Vec3d x;
                if (!ray_plane(ro, rd, h, n, x)) continue;
                const double dist = length(x - h);
                if (!(dist < s)) continue;
                list[count++] = {set, k, h, dist < 0.4 * s, true};
                per_arrow[k]++;
            }
        }
        if (g.params[2] != 0) {
            const Vec3d h = torus_twist_point(g);
            if (line_distance(h, ro, rd) < 0.3 * s) list[count++] = {2, -1, h, false, true};
        }
        // One point can hold a push and a repel arrow: near its centre the
        // repel arrow wins, farther out the push arrow.
        for (int64_t k = 0; k < 4; k++) {
            // A count of 2 means both sets were hit at this point, and the push arrow was listed
            // first, so both pointers below are set.
            if (per_arrow[k] != 2) continue;
            Candidate* push = nullptr;
            Candidate* repel = nullptr;
            for (int i = 0; i < count; i++) {
                if (list[i].arrow != k) continue;
                if (!push) push = &list[i];
                else if (!repel) repel = &list[i];
            }
            if (push->near) push->active = false;
            else repel->active = false;
        }
        double best = 999999.9;
        const Candidate* winner = nullptr;
        for (int i = 0; i < count; i++) {
            if (!list[i].active) continue;
            const double dist = pixel_distance(o, list[i].point, f.px, f.size);
            if (dist < best) {
                best = dist;
                winner = &list[i];
            }
        }
        // Ordinary manipulators take precedence: a gizmo handle is hovered only if none of them
        // is.
        if (winner && !o.camera_moving && !o.any_hovered) {
            g.hover[size_t(winner->set)] = true;
            g.hover_index[size_t(winner->set)] = winner->arrow;
        }
    }
}

void drag_torus_handles(Overlay_State& o, const Hover_Input& in) {
    if (in.viewport[2] <= 0 || in.viewport[3] <= 0) return;
    const Mouse_Frame f = mouse_frame(o, in);
    for (Manipulator& g : o.gizmos) {
        if (g.kind != Manip_Kind::Torus_Force) continue;
        const bool any_hover = g.hover[0] || g.hover[1] || g.hover[2];
        const bool run = any_hover && (in.mouse_pressed == hover_left_button ||
                                       (g.dragging && in.mouse_down == hover_left_button));
        // Run in idle frames and again when a drag begins, so start_params always matches the
        // position in press_mouse.
        auto take_start = [&] {
            g.press_mouse = {double(in.mouse_pos[0]), double(in.mouse_pos[1])};
            for (size_t k = 0; k < 3; k++)
                if (g.hover[k]) g.start_params[k] = g.params[k];
        };
        if (!run) {
            g.dragging = false;
            take_start();
            continue;
        }
        if (!g.dragging) {
            // The press may come in the frame that first hovers the handle:
            // the drag starts from the values and the mouse of this frame.
            take_start();
            g.drag_mouse = {0, 0};
        }
        // Strengths are worked out from the press in each frame, not from the previous frame, so
        // errors do not build up and returning the mouse restores the value.
        const V2 nc = f.ray_ndc, np = window_to_ray_ndc(o, in, g.press_mouse);
        const Vec3d rc_o = get_mouse_ray_origin(o, nc), rc_d = get_mouse_ray_direction(o, nc, f.size);
        const Vec3d rp_o = get_mouse_ray_origin(o, np), rp_d = get_mouse_ray_direction(o, np, f.size);
        auto set_strength = [&](size_t k, double v) { g.params[k] = std::isfinite(v) ? v : g.start_params[k]; };
        if (g.hover[1]) {
            const Vec3d h = torus_arrow_point(g, g.hover_index[1]);
            // Bringing the mouse ray closer to the arrow raises the strength by 20 per world unit:
            // from 0.5 away at the press to 0.3 now adds 4.
            set_strength(1, g.start_params[1] - 20 * (line_distance(h, rc_o, rc_d) - line_distance(h, rp_o, rp_d)));
        }
        for (size_t k : {size_t(0), size_t(2)}) {
            if (!g.hover[k]) continue;
            Vec3d c, v;
            if (k == 0) {
                c = torus_arrow_point(g, g.hover_index[0]);
                v = torus_tangent(g, g.hover_index[0]) * -1.0;
            } else {
                // The twist is dragged around the ring's axis, a push arrow around its own
                // reversed tangent.
                c = vec3(g.position);
                v = torus_axis(g, {0, 0, 1});
            }
            // S is where the press met the plane through c, and e the direction of turning there.
            // Seen on screen it gives u, and the mouse travel along u is added directly: 0.5 along
            // it takes a strength of 1 to 1.5.
            const Vec3d S = rp_o + rp_d * (dot(c - rp_o, v) / dot(rp_d, v));
            const Vec3d e = normalize(cross(normalize(S - c), v));
            const V2 u = normalize2(sub2(project_ndc(o, S + e), np));
            set_strength(k, g.start_params[k] + dot2(sub2(nc, np), u));
        }
        g.dragging = true;
    }
}

} // namespace overlay
