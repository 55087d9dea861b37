// Picking rays, ray tests against handle shapes and the clipping of axis
// lines to the view and to a plane.

#include <gtest/gtest.h>

#include <cmath>

#include "overlay/overlay_manipulate.h"

using namespace overlay;

namespace {

void expect_near(Vec3d got, Vec3d want, double eps = 1e-9) {
    EXPECT_NEAR(got.x, want.x, eps);
    EXPECT_NEAR(got.y, want.y, eps);
    EXPECT_NEAR(got.z, want.z, eps);
}

// Camera at the origin looking down -z, 90 degrees horizontally, and a
// 200 x 100 viewport: the matching projection maps x / -z and 2 y / -z to NDC.
Overlay_State camera() {
    Overlay_State o;
    o.camera_position = {0, 0, 0};
    o.camera_forward = {0, 0, -1};
    o.camera_right = {1, 0, 0};
    o.camera_up = {0, 1, 0};
    o.field_of_view = 90;
    return o;
}
constexpr std::array<double, 2> viewport{200, 100};
Mat4d view_projection() {
    Mat4d m;
    m.at(0, 0) = 1;
    m.at(1, 1) = 2;
    m.at(2, 2) = -1;
    m.at(2, 3) = -0.2;
    m.at(3, 2) = -1;
    return m;
}

} // namespace

TEST(Overlay_Picking, PerspectiveRayFollowsHorizontalFieldOfViewAndAspect) {
    const Overlay_State o = camera();
    expect_near(get_mouse_ray_origin(o, {0.7, -0.3}), {0, 0, 0});
    expect_near(get_mouse_ray_direction(o, {0, 0}, viewport), {0, 0, -1});
    // The top-right corner: one unit right, half a unit up per unit forward.
    const Vec3d d = get_mouse_ray_direction(o, {1, 1}, viewport);
    expect_near(d, normalize({1, 0.5, -1}));
    // The corner ray projects onto the corner of the screen.
    const Vec4d n = project_point(view_projection(), d * 3);
    EXPECT_NEAR(n.x, 1, 1e-12);
    EXPECT_NEAR(n.y, 1, 1e-12);
}

TEST(Overlay_Picking, OrthographicRaysAreParallelAndMoveByTheFullWidth) {
    Overlay_State o = camera();
    o.use_ortho = true;
    o.orthographic_width = 4;
    o.camera_forward = {0, 0, -2}; // not renormalised
    for (std::array<double, 2> ndc : {std::array<double, 2>{0, 0}, {1, 1}, {-0.5, 0.25}}) {
        expect_near(get_mouse_ray_direction(o, ndc, viewport), {0, 0, -2});
        expect_near(get_mouse_ray_origin(o, ndc), {4 * ndc[0], 4 * ndc[1], 0});
    }
}

TEST(Overlay_Picking, RaySegmentClosestPoints) {
    // The ray is the x axis through (0,0,0) and (1,0,0).
    const Vec3d p1{0, 0, 0}, p2{1, 0, 0};
    struct Case {
        const char* name;
        Vec3d p3, p4;
        bool found;
        Vec3d on_ray, on_segment;
    };
    const Case cases[] = {
        {"crossing", {2, 1, -1}, {2, 1, 1}, true, {2, 0, 0}, {2, 1, 0}},
        // The segment end is clamped; the ray point stays where it was.
        {"segment clamped", {2, 1, 1}, {2, 1, 3}, true, {2, 0, 0}, {2, 1, 1}},
        // The ray is a line: a segment beside its origin gives a point behind.
        {"behind the origin", {-3, 1, -1}, {-3, 1, 1}, true, {-3, 0, 0}, {-3, 1, 0}},
        {"too short", {2, 1, 0}, {2, 1, 1e-5}, false, {}, {}},
        {"parallel", {0, 1, 0}, {1, 1, 0}, false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Segment_Closest r = ray_segment_closest_points(p1, p2, c.p3, c.p4);
        EXPECT_EQ(r.found, c.found);
        expect_near(r.on_ray, c.on_ray);
        expect_near(r.on_segment, c.on_segment);
    }
    EXPECT_FALSE(ray_segment_closest_points(p1, {0, 0, 1e-5}, {2, 1, -1}, {2, 1, 1}).found);
    // Projection on a line is not clamped to a..b.
    expect_near(closest_point_on_line({0, 0, 0}, {2, 0, 0}, {5, 3, 0}), {5, 0, 0});
}

TEST(Overlay_Picking, RayConeIntersect) {
    // Axis from the origin to (0,0,2).
    const Vec3d pa{0, 0, 0}, pb{0, 0, 2};
    struct Case {
        const char* name;
        Vec3d ro, rd;
        double ra, rb, t;
    };
    const Case cases[] = {
        // Caps: t = -m1/m2 at pa, -m9/m2 at pb.
        {"pa cap on the axis", {0, 0, -3}, {0, 0, 1}, 1, 1, 3},
        {"pa cap off the axis", {0.5, 0.5, -3}, {0, 0, 1}, 1, 1, 3},
        {"pb cap", {0, 0, 5}, {0, 0, -1}, 1, 1, 3},
        {"beside the pa cap", {1.5, 0, -3}, {0, 0, 1}, 1, 1, -1},
        {"cylinder body", {-3, 0, 1}, {1, 0, 0}, 1, 1, 2},
        {"cone body", {-3, 0, 1}, {1, 0, 0}, 1, 0, 2.5},
        {"beside the body", {-3, 5, 1}, {1, 0, 0}, 1, 1, -1},
        // Grazing the rim of the body at either end is a miss.
        {"rim at pa", {-3, 0, 0}, {1, 0, 0}, 1, 1, -1},
        {"rim at pb", {-3, 0, 2}, {1, 0, 0}, 1, 1, -1},
        // Between the caps only the body is tested: along the axis it misses.
        {"inside along the axis", {0, 0, 1}, {0, 0, 1}, 1, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(ray_cone_intersect(c.ro, c.rd, pa, pb, c.ra, c.rb), c.t, 1e-9);
    }
}

TEST(Overlay_Picking, RayTriangleIntersect) {
    const Vec3d c0{0, 0, 0}, c1{1, 0, 0}, c2{0, 1, 0};
    struct Case {
        const char* name;
        double x, y;
        double t;
    };
    // Edges (u = 0, v = 0, u + v = 1) and corners count as hits.
    const Case cases[] = {
        {"inside", 0.25, 0.25, 5}, {"edge v = 0", 0.5, 0, 5},   {"edge u = 0", 0, 0.5, 5},
        {"edge u + v = 1", 0.5, 0.5, 5}, {"corner", 1, 0, 5}, {"outside the hypotenuse", 0.6, 0.6, -1},
        {"outside u < 0", -0.1, 0.5, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Triangle_Hit front = ray_triangle_intersect({c.x, c.y, 5}, {0, 0, -1}, c0, c1, c2);
        EXPECT_DOUBLE_EQ(front.t, c.t);
        // The back face counts as well.
        EXPECT_DOUBLE_EQ(ray_triangle_intersect({c.x, c.y, -5}, {0, 0, 1}, c0, c1, c2).t, c.t);
        if (c.t > 0) {
            EXPECT_DOUBLE_EQ(front.u, c.x);
            EXPECT_DOUBLE_EQ(front.v, c.y);
        }
    }
    // Behind the origin the line still hits: t is negative, callers want t > 0.
    EXPECT_DOUBLE_EQ(ray_triangle_intersect({0.25, 0.25, 5}, {0, 0, 1}, c0, c1, c2).t, -5);
    const Triangle_Hit parallel = ray_triangle_intersect({0.25, 0.25, 5}, {1, 0, 0}, c0, c1, c2);
    EXPECT_FALSE(std::isfinite(parallel.t) && parallel.t > 0);
}

TEST(Overlay_Picking, RayTorusIntersect) {
    // Major radius 2, tube radius 0.5, around the z axis.
    struct Case {
        const char* name;
        Vec3d ro, rd;
        double t;
    };
    const Case cases[] = {
        {"through the tube", {-5, 0, 0}, {1, 0, 0}, 2.5},
        {"from the hole outwards", {0, 0, 0}, {1, 0, 0}, 1.5},
        {"off the middle plane", {-5, 0, 0.3}, {1, 0, 0}, 2.6},
        {"from above", {2, 0, 5}, {0, 0, -1}, 4.5},
        {"above the tube", {-5, 0, 3}, {1, 0, 0}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(ray_torus_intersect(c.ro, c.rd, 2, 0.5), c.t, 1e-6);
    }
    // Every root behind the origin: 1e20.
    EXPECT_EQ(ray_torus_intersect({5, 0, 0}, {1, 0, 0}, 2, 0.5), 1e20);
    // Down the axis through the hole there is never a positive hit.
    for (double z : {5.0, 0.5, -5.0}) {
        SCOPED_TRACE(z);
        const double t = ray_torus_intersect({0, 0, z}, {0, 0, z > 0 ? -1.0 : 1.0}, 2, 0.5);
        EXPECT_TRUE(t == -1 || t == 1e20) << t;
    }
}

TEST(Overlay_Picking, ClipSegmentToView) {
    const Overlay_State o = camera();
    const Mat4d pv = view_projection();
    const Vec3d eye{0, 0, 0};
    // Across the whole view at depth 5: cut at the right, then the left side.
    View_Clip r = clip_segment_to_view({-20, 0, -5}, {20, 0, -5}, pv, o, eye, viewport);
    EXPECT_NEAR(r.ndc[0], 1, 1e-9);
    EXPECT_NEAR(r.ndc[1], 0, 1e-9);
    EXPECT_NEAR(r.ndc[2], -1, 1e-9);
    EXPECT_NEAR(r.ndc[3], 0, 1e-9);
    expect_near(r.a, {5, 0, -5});
    expect_near(r.b, {-5, 0, -5});
    // Inside the view the ends themselves come back, a first.
    r = clip_segment_to_view({-1, 0.5, -5}, {2, -0.5, -5}, pv, o, eye, viewport);
    expect_near(r.a, {-1, 0.5, -5});
    expect_near(r.b, {2, -0.5, -5});
    EXPECT_NEAR(r.ndc[0], -0.2, 1e-9);
    EXPECT_NEAR(r.ndc[1], 0.2, 1e-9);
    // One end inside, leaving through the top.
    r = clip_segment_to_view({0, 0, -4}, {0, 10, -4}, pv, o, eye, viewport);
    expect_near(r.a, {0, 2, -4});
    expect_near(r.b, {0, 0, -4});
    // Entirely behind the camera: its mirror image would be on screen, but
    // nothing survives.
    for (auto [a, b] : {std::pair<Vec3d, Vec3d>{{-20, 0, 5}, {20, 0, 5}}, {{-1, 0, 5}, {1, 0, 5}}}) {
        r = clip_segment_to_view(a, b, pv, o, eye, viewport);
        expect_near(r.a, {});
        expect_near(r.b, {});
        for (double v : r.ndc) EXPECT_EQ(v, 0);
    }
    // Beside the view: nothing.
    r = clip_segment_to_view({20, 0, -5}, {30, 0, -5}, pv, o, eye, viewport);
    expect_near(r.a, {});
    expect_near(r.b, {});
}

TEST(Overlay_Picking, ClipSegmentToPlane) {
    const Overlay_State o = camera();
    const Vec3d eye{0, 0, 0}, normal{0, 0, 1};
    // Both ends in front: b, then a; the plane point is not needed.
    Plane_Clip r = clip_segment_to_plane({0, 0, -2}, {0, 0, -10}, o, {0, 0, -5}, normal, eye);
    expect_near(r.a, {0, 0, -10});
    expect_near(r.b, {0, 0, -2});
    // a behind the camera: b and the crossing with the plane.
    r = clip_segment_to_plane({0, 0, 2}, {0, 0, -10}, o, {0, 0, -1}, normal, eye);
    expect_near(r.a, {0, 0, -10});
    expect_near(r.b, {0, 0, -1});
    // Just behind the eye (within 0.01) still counts as in front.
    r = clip_segment_to_plane({0, 0, 0.005}, {0, 0, -10}, o, {0, 0, -1}, normal, eye);
    expect_near(r.b, {0, 0, 0.005});
    // Behind the camera, crossing the plane only beyond the segment: nothing.
    r = clip_segment_to_plane({0, 0, 2}, {0, 0, 5}, o, {0, 0, -1}, normal, eye);
    expect_near(r.a, {});
    expect_near(r.b, {});
}
