// Manipulators from nodes, gizmo records, the overlay camera, the on-screen
// scale and the write-back into nodes.

#include "overlay/manip_util.h"

#include <gtest/gtest.h>

#include <cmath>

#include "../graph/node_test_support.h"
#include "graph/node_emitter.h"
#include "graph/node_force_line.h"
#include "graph/node_force_point.h"
#include "graph/node_force_toroidal.h"
#include "graph/node_light_directional.h"
#include "graph/node_light_point.h"
#include "graph/node_shape_blend.h"
#include "graph/node_shape_primitive.h"
#include "overlay/overlay_manipulate.h"
#include "renderer/render.h"

namespace {

using namespace overlay;
using graph::Node_Kind;
using graph_test::link;
using graph_test::Node_Set;
using V3 = std::array<double, 3>;

// The tolerance is absolute and applies to each component on its own. A failure names the vector
// through `what` and the index, so one bad component can be told from a wholly wrong result.
void expect_near3(const V3& got, const V3& want, double tol, const char* what = "") {
    for (size_t i = 0; i < 3; i++) EXPECT_NEAR(got[i], want[i], tol) << what << " component " << i;
}

// [SECTION] Pure procedures

TEST(Manip_Math, Quaternion_To_Euler_Re_Expresses_Angles_In_Range) {
    // Angles are in degrees. A single-axis turn outside the range wraps by a full circle: 200 -
    // 360 = -160 and -190 + 360 = 170. Triples already in range must come back as they were, also
    // close to the pole at y = -89.
    struct Case {
        V3 in, out;
    } cases[] = {
        {{200, 0, 0}, {-160, 0, 0}},
        {{10, 20, 30}, {10, 20, 30}},
        {{-30, 45, 170}, {-30, 45, 170}},
        {{0, 0, -190}, {0, 0, 170}},
        {{0, -89, 0}, {0, -89, 0}},
    };
    for (const Case& c : cases) {
        const Quat q = quat_from_euler({c.in[0] * deg_to_rad, c.in[1] * deg_to_rad, c.in[2] * deg_to_rad});
        const V3 e = quaternion_to_euler(q);
        expect_near3({e[0] * rad_to_deg, e[1] * rad_to_deg, e[2] * rad_to_deg}, c.out, 1e-9);
    }
}

TEST(Manip_Math, Euler_Order_Applies_X_First) {
    // Rz(90) * Rx(90): x first turns +y into +z, which z leaves alone; +x
    // goes to +y.
    const Quat q = quat_from_euler({M_PI / 2, 0, M_PI / 2});
    // The two checks tell the orders apart. With z applied first, +y would go to -x and stay
    // there, and +x would end on +z, so both expectations would fail.
    expect_near3(quat_rotate(q, {0, 1, 0}), {0, 0, 1}, 1e-12);
    expect_near3(quat_rotate(q, {1, 0, 0}), {0, 1, 0}, 1e-12);
}

TEST(Manip_Math, Fit_Aspect_Rect_Letterboxes_And_Pillarboxes) {
    // Rectangles are x, y, width, height in whole pixels. For 1920 x 1080 in a 1000 square the
    // height is 1000 * 1080 / 1920 = 562.5, cut to 562, and the margin is (1000 - 562) / 2 = 219.
    // The third case shows that the rectangle's own origin is added: 10 + (1000 - 500) / 2 = 260.
    struct Case {
        std::array<int64_t, 2> aspect;
        Rect_I32 rect, want;
    } cases[] = {
        {{1920, 1080}, {0, 0, 1000, 1000}, {0, 219, 1000, 562}},
        {{1080, 1920}, {0, 0, 1000, 1000}, {219, 0, 562, 1000}},
        {{500, 500}, {10, 20, 1000, 500}, {260, 20, 500, 500}},
        {{1920, 1080}, {0, 0, 1920, 1080}, {0, 0, 1920, 1080}},
        // A zero size on either side gives no rectangle instead of a division by zero.
        {{1920, 0}, {0, 0, 1000, 1000}, {0, 0, 0, 0}},
        {{1920, 1080}, {5, 5, 1000, 0}, {0, 0, 0, 0}},
        {{0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(fit_aspect_rect(c.aspect, c.rect), c.want);
}

// A camera at the origin looking along +y, the default basis.
void aim_camera(graph::Node_Camera* c, graph::Camera_Projection projection) {
    // The basis vectors are set directly and must stay orthonormal and agree with each other,
    // because the projection checks below read world y as depth, x as right and z as up. The
    // square display resolution gives the render camera an aspect of 1.
    c->projection = projection;
    c->position = {0, 0, 0};
    c->forward = {0, 1, 0};
    c->right = {1, 0, 0};
    c->up = {0, 0, 1};
    c->field_of_view = 60;
    c->orthographic_width = 20;
    c->display_resolution[0].value = 500;
    c->display_resolution[1].value = 500;
}

TEST(Manip_Camera_Block, Perspective_And_Orthographic_Projection) {
    Node_Set set;
    auto* cam = set.add<graph::Node_Camera>();
    aim_camera(cam, graph::Camera_Projection::Perspective);
    Overlay_State o;
    Camera_Block_Input in{cam, true, {0, 0, 1000, 500}, 0.5, {1, 2, 3}, 150};
    write_camera_block(o, in);
    EXPECT_NEAR(o.field_of_view, 60, 1e-9);
    // The ground position comes out as the input's vector negated, and in float, so the comparison
    // is exact only because these values are whole numbers.
    EXPECT_EQ(o.ground_position, (std::array<float, 3>{-1, -2, -3}));
    // The input's 150 comes back as a hundredth of itself, so 100 stands for a scale of 1.
    EXPECT_DOUBLE_EQ(o.manip_scale, 1.5);
    // A point 10 m ahead projects to the centre; the near and far planes
    // map to depth -1 and +1.
    const Mat4d vp{o.view_projection};
    // The camera sits at the origin looking along +y, so `dist` is the view depth. Depth is only
    // comparable with -1 and +1 after the division by w.
    auto ndc_z = [&](double dist) {
        const Vec4d c = vp * Vec4d{0, dist, 0, 1};
        return c.z / c.w;
    };
    EXPECT_NEAR(ndc_z(overlay_near), -1, 1e-9);
    EXPECT_NEAR(ndc_z(overlay_far), 1, 1e-9);
    // The horizontal field of view is 60 degrees: a point at 30 degrees to
    // the right lands on the right edge.
    const Vec4d edge = vp * Vec4d{std::tan(M_PI / 6), 1, 0, 1};
    EXPECT_NEAR(edge.x / edge.w, 1, 1e-9);

    // A render camera of 500 x 500 in a 1000 x 500 viewport fits to width
    // 500, so the overlay widens to twice the tangent.
    in.is_default_camera = false;
    write_camera_block(o, in);
    // Tangents double here, not angles: 2 * atan(2 * 0.577) is about 98.2 degrees, where doubling
    // the angle would give 120.
    EXPECT_NEAR(o.field_of_view, 2 * std::atan(2 * std::tan(M_PI / 6)) * 180 / M_PI, 1e-9);

    cam->projection = graph::Camera_Projection::Orthographic;
    in.is_default_camera = true;
    write_camera_block(o, in);
    EXPECT_TRUE(o.use_ortho);
    // View row 2 is -forward, so P[2][2] is the z scale of the depth range.
    const Mat4d ortho{o.view_projection};
    EXPECT_DOUBLE_EQ(ortho.at(2, 1), 0.001); // -0.001 times -forward.y
    // The x scale is 0.1, so the 20 m width fills -1 to +1. The viewport is half as high as it is
    // wide, which leaves 10 m of height and a scale of 0.2 in the next check. That one reads
    // column 2 because the camera's up is world z.
    EXPECT_DOUBLE_EQ(ortho.at(0, 0), 1 / (0.5 * 20));
    EXPECT_DOUBLE_EQ(ortho.at(1, 2), 2 / (0.5 * 20));
    EXPECT_EQ(o.ortho_ndc_multiplier, (std::array<double, 2>{0.5, 0.25}));
}

TEST(Manip_Camera_Block, Empty_Viewport_Places_Nothing) {
    Node_Set set;
    auto* cam = set.add<graph::Node_Camera>();
    aim_camera(cam, graph::Camera_Projection::Perspective);
    Overlay_State o;
    // A stale value is planted first, so the zeros checked below must have been written by the
    // call.
    o.view_projection[0] = 7;
    write_camera_block(o, {cam, false, {0, 0, 0, 0}, 1, {}, 100});
    EXPECT_EQ(o.view_projection, (std::array<double, 16>{}));
    // An empty viewport clears the matrix, yet the camera's forward vector is still there for code
    // that needs a direction and no projection.
    EXPECT_EQ(o.camera_forward, (V3{0, 1, 0}));
}

TEST(Manip_Screen_Scale, Constant_Size_On_Screen) {
    Overlay_State o;
    o.manip_scale = 1;
    o.field_of_view = 60;
    o.camera_position = {0, 0, 0};
    EXPECT_NEAR(manip_screen_scale(o, {10, 0, 0}, 1, 1000, 1000), 0.98995, 1e-5);
    // The result is proportional to the size argument, so doubling it doubles the scale at the
    // same distance.
    EXPECT_NEAR(manip_screen_scale(o, {10, 0, 0}, 2, 1000, 1000), 2 * 0.98995, 1e-5);
    // A point at the eye has no distance to scale by, and a viewport of zero size has no pixels.
    // Both give exactly 0, not an infinite or undefined number.
    EXPECT_EQ(manip_screen_scale(o, {0, 0, 0}, 1, 1000, 1000), 0);
    EXPECT_EQ(manip_screen_scale(o, {10, 0, 0}, 1, 0, 0), 0);
    o.use_ortho = true;
    o.orthographic_width = 10;
    EXPECT_NEAR(manip_screen_scale(o, {10, 0, 0}, 1, 1000, 1000), 0.504, 1e-12);
    // Under orthographic projection the distance to the camera drops out, so two different points
    // must give the very same number.
    EXPECT_EQ(manip_screen_scale(o, {5, 5, 5}, 1, 1000, 1000), manip_screen_scale(o, {0, 0, 0}, 1, 1000, 1000));

    // The pass's update writes every manipulator and gizmo.
    o.use_ortho = false;
    // Only the second manipulator is given a position. The first keeps its defaults and is
    // expected to come out as 0, the result for a point at the camera.
    o.manipulators.resize(2);
    o.manipulators[1].position = {10, 0, 0};
    o.gizmos.resize(1);
    o.gizmos[0].position = {0, 10, 0};
    // The update takes the viewport size from this global instead of a parameter. It is put back
    // to empty right after the call so that later tests do not inherit a 1000 x 1000 viewport.
    renderer::viewport_image_rect = {0, 0, 1000, 1000};
    update_manip_screen_scale(o, 1);
    renderer::viewport_image_rect = {};
    EXPECT_EQ(o.manipulators[0].screen_scale, 0);
    EXPECT_NEAR(o.manipulators[1].screen_scale, 0.98995, 1e-5);
    EXPECT_NEAR(o.gizmos[0].screen_scale, 0.98995, 1e-5);
}

// [SECTION] Manipulators from nodes

TEST(Manip_List, Mode_Lists) {
    // Each total is the number of node kinds one mode accepts. A kind added to or dropped from a
    // mode's list shows up here even if no test names it, but swapping one kind for another keeps
    // the total, hence the named checks below.
    size_t counts[3] = {};
    for (int k = 0; k < int(Node_Kind::Count); k++)
        for (int m = 0; m < 3; m++) counts[m] += manip_mode_allows(Manip_Mode(m), Node_Kind(k));
    EXPECT_EQ(counts[0], 18u);
    EXPECT_EQ(counts[1], 14u);
    EXPECT_EQ(counts[2], 5u);
    EXPECT_TRUE(manip_mode_allows(Manip_Mode::Move, Node_Kind::Force_Point));
    // Later tests rely on this pair of answers: a point force can be moved but not rotated, which
    // makes it the example of a refused mode.
    EXPECT_FALSE(manip_mode_allows(Manip_Mode::Rotate, Node_Kind::Force_Point));
    EXPECT_FALSE(manip_mode_allows(Manip_Mode::None, Node_Kind::Emitter));
}

TEST(Manip_List, Shape_Sits_In_The_Frame_Of_Every_Emitter_It_Feeds) {
    Node_Set set;
    auto* shape = set.add<graph::Node_Shape_Primitive>();
    auto* e1 = set.add<graph::Node_Emitter>();
    auto* e2 = set.add<graph::Node_Emitter>();
    shape->position = {1, 0, 0};
    e1->position = {10, 0, 0};
    e1->rotation = {0, 0, 90};
    e2->position = {0, 0, 5};
    link(shape, "Shape", e1, "Shapes");
    link(shape, "Shape", e2, "Shapes");
    Overlay_State o;
    // The shape's position is taken through each emitter's frame. For the first, a quarter turn
    // about z sends (1, 0, 0) to (0, 1, 0), and adding (10, 0, 0) gives (10, 1, 0). The second
    // only shifts it, to (1, 0, 5). The records follow the order in which the links were made.
    build_manipulators(o, &shape->node, nullptr);
    ASSERT_EQ(o.manipulators.size(), 2u);
    expect_near3(o.manipulators[0].position, {10, 1, 0}, 1e-12, "first emitter");
    expect_near3(o.manipulators[1].position, {1, 0, 5}, 1e-12, "second emitter");
    // A new record starts with no offset: the drag's start equals the current position, and the
    // drag rotation equals the node's own.
    EXPECT_EQ(o.manipulators[0].start_position, o.manipulators[0].position);
    EXPECT_EQ(o.manipulators[0].drag_rotation, o.manipulators[0].rotation);
}

// Blends each linked into both inputs of the next make 2^20 paths from the
// shape to the emitter: still one frame, one manipulator.
TEST(Manip_List, Each_Downstream_Node_Counts_Once) {
    Node_Set set;
    auto* shape = set.add<graph::Node_Shape_Primitive>();
    shape->position = {0, 0, 0}; // at its frame's origin
    auto* emitter = set.add<graph::Node_Emitter>();
    emitter->position = {1, 2, 3};
    graph::Node* from = &shape->node;
    // Each round feeds the previous node into both inputs of a new blend, which doubles the number
    // of paths. A walk that did not remember visited nodes would go through over a million of
    // them.
    for (int i = 0; i < 20; i++) {
        auto* blend = set.add<graph::Node_Shape_Blend>();
        link(from, "Shape", &blend->node, "Shape A");
        link(from, "Shape", &blend->node, "Shape B");
        from = &blend->node;
    }
    link(from, "Shape", &emitter->node, "Shapes");
    Overlay_State o;
    build_manipulators(o, &shape->node, nullptr);
    ASSERT_EQ(o.manipulators.size(), 1u);
    expect_near3(o.manipulators[0].position, {1, 2, 3}, 1e-12, "the emitter's frame");
}

TEST(Manip_List, Nodes_Without_Manipulators) {
    Node_Set set;
    Overlay_State o;
    // A shape whose only link goes into a blend linked nowhere.
    auto* shape = set.add<graph::Node_Shape_Primitive>();
    auto* blend = set.add<graph::Node_Shape_Blend>();
    link(shape, "Shape", blend, "Shape A");
    // Leftover records are planted so that an empty list proves the build removed them. A shape
    // needs an emitter downstream to give it a frame; without one there is no place to draw a
    // manipulator.
    o.manipulators.resize(3);
    build_manipulators(o, &shape->node, nullptr);
    EXPECT_TRUE(o.manipulators.empty());
    // The camera the viewport looks through.
    auto* cam = set.add<graph::Node_Camera>();
    // The last argument names the camera in use for the view. Its own manipulator would sit at the
    // eye, so none is made; with null there, the same node gets one.
    build_manipulators(o, &cam->node, cam);
    EXPECT_TRUE(o.manipulators.empty());
    build_manipulators(o, &cam->node, nullptr);
    EXPECT_EQ(o.manipulators.size(), 1u);
    EXPECT_EQ(o.manipulators[0].kind, Manip_Kind::Camera);
    // A kind outside the mode's list, and no selection.
    auto* point = set.add<graph::Node_Force_Point>();
    // The same node is tried in two modes without any other change, so the mode's list alone
    // decides between no record and one.
    o.mode = Manip_Mode::Rotate;
    build_manipulators(o, &point->node, nullptr);
    EXPECT_TRUE(o.manipulators.empty());
    o.mode = Manip_Mode::Move;
    build_manipulators(o, &point->node, nullptr);
    ASSERT_EQ(o.manipulators.size(), 1u); // unlinked: its own frame
    EXPECT_EQ(o.manipulators[0].position, point->position);
    // A null node means nothing is selected, and the record left by the build before must go.
    build_manipulators(o, nullptr, nullptr);
    EXPECT_TRUE(o.manipulators.empty());
}

TEST(Manip_List, Dragging_Record_Keeps_Its_Start_Values) {
    Node_Set set;
    auto* e = set.add<graph::Node_Emitter>();
    e->position = {1, 2, 3};
    Overlay_State o;
    build_manipulators(o, &e->node, nullptr);
    // Builds may run while the mouse is held. The grabbed record then keeps its start (1, 2, 3)
    // and its dragged position (4, 4, 4), although the node now says (9, 9, 9). If the start
    // followed the node, the offset from it would change under the mouse.
    o.manipulators[0].dragging = true;
    o.manipulators[0].position = {4, 4, 4};
    e->position = {9, 9, 9};
    build_manipulators(o, &e->node, nullptr);
    EXPECT_EQ(o.manipulators[0].start_position, (V3{1, 2, 3}));
    EXPECT_EQ(o.manipulators[0].position, (V3{4, 4, 4}));
}

// [SECTION] Gizmo records

TEST(Manip_Gizmo, Records_Per_Kind) {
    Node_Set set;
    Overlay_State o;

    auto* bulb = set.add<graph::Node_Light_Point>();
    bulb->light_bulb_size = 0.3;
    // Each call replaces the list, so `gizmos[0]` always belongs to the node passed last, and the
    // blocks below can share one overlay state.
    generate_manip_specific(o, &bulb->node);
    ASSERT_EQ(o.gizmos.size(), 1u);
    EXPECT_EQ(o.gizmos[0].kind, Manip_Kind::Point_Light);
    EXPECT_EQ(o.gizmos[0].scale, (V3{0.3, 0.3, 0.3}));

    auto* point = set.add<graph::Node_Force_Point>();
    point->falloff_type = graph::Falloff_Type::Linear;
    point->falloff_start = 1;
    point->falloff_distance = 2;
    // The inner size is the falloff start, 1, and the outer size is start plus distance, 1 + 2 =
    // 3. Without a falloff there is no outer boundary, and its size becomes 0.
    generate_manip_specific(o, &point->node);
    EXPECT_EQ(o.gizmos[0].scale, (V3{1, 1, 1}));
    EXPECT_EQ(o.gizmos[0].scale_factor, (V3{3, 3, 3}));
    point->falloff_type = graph::Falloff_Type::None;
    generate_manip_specific(o, &point->node);
    EXPECT_EQ(o.gizmos[0].scale_factor, (V3{0, 0, 0}));

    auto* line = set.add<graph::Node_Force_Line>();
    line->position = {1, 2, 3};
    line->rotation = {90, 0, 0}; // the line axis +z turns to -y
    line->use_segment = false;
    line->push_strength = -1;
    line->twist_strength = 0.7;
    // The sign of the push strength goes into the length, so -1 turns the infinite line's 50 into
    // -50. The offset lies one unit against the turned axis: (1, 2, 3) - (0, -1, 0) = (1, 3, 3).
    generate_manip_specific(o, &line->node);
    EXPECT_EQ(o.gizmos[0].kind, Manip_Kind::Line_Force);
    EXPECT_EQ(o.gizmos[0].length, -50);
    EXPECT_TRUE(o.gizmos[0].infinite);
    expect_near3(o.gizmos[0].move_offset, {1, 3, 3}, 1e-12, "axis end behind");
    EXPECT_EQ(o.gizmos[0].params[0], 0.7);
    line->use_segment = true;
    // A segment of length 0 must still give a drawable gizmo, so its length is raised to 0.01.
    line->segment_length = 0;
    line->push_strength = 1;
    generate_manip_specific(o, &line->node);
    EXPECT_EQ(o.gizmos[0].length, 0.01);

    auto* torus = set.add<graph::Node_Force_Toroidal>();
    // The strengths are clamped to -2 to 2 for the handles: 5 becomes 2, -3 becomes -2 and 1
    // passes through. The record holds push, repel and twist in that order, and the radius goes
    // into the y scale factor.
    torus->push_strength = 5;
    torus->repel_strength = -3;
    torus->twist_strength = 1;
    torus->radius = 4;
    generate_manip_specific(o, &torus->node);
    EXPECT_EQ(o.gizmos[0].params, (V3{2, -2, 1}));
    EXPECT_EQ(o.gizmos[0].scale_factor[1], 4);

    auto* dir = set.add<graph::Node_Light_Directional>();
    dir->light_source_position = {1, 1, 1};
    dir->light_target_position = {5, 5, 5};
    dir->light_dir_definition = graph::Dir_Light_Definition_Type::Angles;
    // When the direction is given by angles, the target handle sits on the light itself at (1, 1,
    // 1), whatever the stored target says. With positions it moves to the target at (5, 5, 5).
    generate_manip_specific(o, &dir->node);
    EXPECT_EQ(o.gizmos[0].target_handle, (V3{1, 1, 1}));
    EXPECT_EQ(o.gizmos[0].active_part, 1);
    dir->light_dir_definition = graph::Dir_Light_Definition_Type::Positions;
    generate_manip_specific(o, &dir->node);
    EXPECT_EQ(o.gizmos[0].target_handle, (V3{5, 5, 5}));

    auto* emitter = set.add<graph::Node_Emitter>();
    generate_manip_specific(o, &emitter->node);
    EXPECT_TRUE(o.gizmos.empty());
}

// [SECTION] Write-back

TEST(Manip_Write_Back, Scale_Drags) {
    using graph::Primitive_Emit_Type;
    // Each case sets two size fields, drags with one factor and compares the fields afterwards. In
    // a centre drag the torus keeps its proportions: outer 4 * 0.5 = 2 and inner 1 * 0.5 = 0.5. An
    // outer radius of 0 leaves no ratio to work with.
    struct Case {
        Primitive_Emit_Type type;
        std::array<bool, 3> hover;
        bool centre;
        double factor;
        // radius-like field, second field
        double r0, second0, r_want, second_want;
    } cases[] = {
        {Primitive_Emit_Type::Sphere, {}, true, 1.5, 2, 0, 3, 0},
        {Primitive_Emit_Type::Torus, {}, true, 0.5, 4, 1, 2, 0.5},  // outer 4, inner 1
        {Primitive_Emit_Type::Torus, {}, true, 0.5, 0, 1, 0, 1},    // outer 0: inner kept, finite
        {Primitive_Emit_Type::Cylinder, {false, false, true}, false, 2, 1, 3, 1, 3}, // z alone: nothing
        {Primitive_Emit_Type::Cylinder, {true, false, true}, false, 2, 1, 3, 2, 6},   // XZ plane
        {Primitive_Emit_Type::Cone, {}, true, 2, 1, 4, 2, 8},      // radius one 1, height 4
    };
    for (const Case& c : cases) {
        Node_Set set;
        auto* p = set.add<graph::Node_Shape_Primitive>();
        p->type = c.type;
        double *r = nullptr, *second = nullptr;
        switch (c.type) {
        // A sphere has only one size, so the second pointer is aimed at an unrelated field to keep
        // it valid for the assignment below. That field is left out of the final check.
        case Primitive_Emit_Type::Sphere: r = &p->sphere_radius, second = &p->capsule_length; break;
        case Primitive_Emit_Type::Torus: r = &p->torus_outer_radius, second = &p->torus_inner_radius; break;
        case Primitive_Emit_Type::Cylinder: r = &p->cylinder_radius, second = &p->cylinder_height; break;
        default: r = &p->cone_radius_one, second = &p->cone_height; break;
        }
        *r = c.r0;
        *second = c.second0;
        Overlay_State o;
        o.mode = Manip_Mode::Scale;
        build_manipulators(o, &p->node, nullptr);
        ASSERT_EQ(o.manipulators.size(), 1u);
        Manipulator& m = o.manipulators[0];
        m.dragging = true;
        m.hover_center = c.centre;
        m.hover = c.hover;
        // Only the grabbed handles receive the factor, as in a real drag; the centre handle drives
        // all three axes.
        for (size_t i = 0; i < 3; i++)
            if (c.centre || c.hover[i]) m.scale_factor[i] = c.factor;
        apply_manip_change(o, &p->node);
        EXPECT_DOUBLE_EQ(*r, c.r_want) << int(c.type);
        if (c.type != Primitive_Emit_Type::Sphere) {
            EXPECT_DOUBLE_EQ(*second, c.second_want) << int(c.type);
        }
    }
}

TEST(Manip_Write_Back, Move_In_The_Frame_Of_A_Rotated_Emitter) {
    Node_Set set;
    auto* shape = set.add<graph::Node_Shape_Primitive>();
    auto* e = set.add<graph::Node_Emitter>();
    e->rotation = {0, 0, 90};
    shape->position = {0, 0, 0};
    link(shape, "Shape", e, "Shapes");
    Overlay_State o;
    build_manipulators(o, &shape->node, nullptr);
    ASSERT_EQ(o.manipulators.size(), 1u);
    o.manipulators[0].dragging = true;
    // The drag happens in world space, but the shape stores its position in the emitter's frame.
    // Undoing the quarter turn about z takes the world step (1, 0, 0) to (0, -1, 0).
    o.manipulators[0].position[0] += 1;
    apply_manip_change(o, &shape->node);
    expect_near3(shape->position, {0, -1, 0}, 1e-12);
}

// Selecting a node and running frames without a drag leaves every
// parameter as it was, whatever the records hold.
TEST(Manip_Write_Back, Nothing_Is_Written_Without_A_Drag) {
    // The values are chosen so that a write would show: 200 degrees would come back as -160, a
    // position of 20000 lies past the pull-in distance, and a push of 5 would be clamped to 2.
    Node_Set set;
    auto* e = set.add<graph::Node_Emitter>();
    e->rotation = {200, 0, 0};
    e->position = {20000, 0, 0};
    auto* torus = set.add<graph::Node_Force_Toroidal>();
    torus->push_strength = 5;
    auto* sphere = set.add<graph::Node_Shape_Primitive>();
    sphere->type = graph::Primitive_Emit_Type::Sphere;
    sphere->sphere_radius = 2;
    auto* view = set.add<graph::Node_Camera>();
    graph::Graph_Context g;
    // The list points at nodes made by `set` and is emptied again before the test ends. The
    // selection is looked up in it by id, so each node used below must be listed.
    g.nodes = {&e->node, &torus->node, &sphere->node, &view->node};
    Overlay_State o;
    const Camera_Block_Input camera{nullptr, true, {0, 0, 1000, 1000}, 1, {}, 100};
    for (Manip_Mode mode : {Manip_Mode::Move, Manip_Mode::Rotate, Manip_Mode::Scale}) {
        o.mode = mode;
        g.selected_node_id = e->node.id;
        generate_manip(o, g, view, camera);
        if (mode != Manip_Mode::Scale) {
            ASSERT_EQ(o.manipulators.size(), 1u);
            o.manipulators[0].position = {10000, 0, 0}; // as the far-point pull-in leaves it
            apply_manip_change(o, &e->node);
        }
        EXPECT_EQ(e->rotation, (V3{200, 0, 0}));
        EXPECT_EQ(e->position, (V3{20000, 0, 0}));

        g.selected_node_id = sphere->node.id;
        generate_manip(o, g, view, camera);
        ASSERT_EQ(o.manipulators.size(), 1u);
        // A hovered handle with a factor of 2 is all a write would need apart from the drag flag;
        // with it the radius would become 4.
        o.manipulators[0].hover_center = true;
        o.manipulators[0].scale_factor = {2, 2, 2};
        apply_manip_change(o, &sphere->node);
        EXPECT_EQ(sphere->sphere_radius, 2);

        g.selected_node_id = torus->node.id;
        generate_manip(o, g, view, camera);
        ASSERT_EQ(o.gizmos.size(), 1u);
        // Hover alone must not count either, or the clamped 2 would replace the stored 5 as soon
        // as the mouse passed over the handle.
        o.gizmos[0].hover[0] = true;
        apply_manip_change(o, &torus->node);
        EXPECT_EQ(torus->push_strength, 5);
    }
    // With the drag, the hovered handle's clamped value is written.
    o.gizmos[0].dragging = true;
    // The gizmo is the one left by the loop's last round, so the torus is still selected and its
    // first handle is still hovered.
    apply_manip_change(o, &torus->node);
    EXPECT_EQ(torus->push_strength, 2);
    // A rotate drag of the emitter writes the re-expressed angles.
    o.mode = Manip_Mode::Rotate;
    g.selected_node_id = e->node.id;
    // The records must be built again for the emitter, since the last ones belonged to the torus.
    // The write goes through the quaternion, so 200 comes back as the equal angle -160.
    generate_manip(o, g, view, camera);
    o.manipulators[0].dragging = true;
    apply_manip_change(o, &e->node);
    expect_near3(e->rotation, {-160, 0, 0}, 1e-9);
    g.nodes.clear();
    // No selection empties both lists.
    apply_manip_change(o, nullptr);
    EXPECT_TRUE(o.manipulators.empty());
    EXPECT_TRUE(o.gizmos.empty());
}

} // namespace

namespace {

// [SECTION] Mode commands

TEST(Manip_Mode_Commands, Switch_Refusals_And_Toggle) {
    Node_Set set;
    Overlay_State o;
    auto* point = set.add<graph::Node_Force_Point>();
    auto* dir = set.add<graph::Node_Light_Directional>();
    // A refused switch returns false and leaves the mode alone, whether the reason is a missing
    // selection or a kind outside the mode's list.
    EXPECT_FALSE(switch_manip_mode(o, nullptr, Manip_Mode::Scale));
    EXPECT_FALSE(switch_manip_mode(o, &point->node, Manip_Mode::Rotate)); // not in the Rotate list
    EXPECT_EQ(o.mode, Manip_Mode::Move);

    // A directional light whose handles sit on its target cannot rotate.
    build_manipulators(o, &dir->node, nullptr);
    // The refusal below depends on the record, not only on the node, so a manipulator has to exist
    // before its part can be set.
    ASSERT_EQ(o.manipulators.size(), 1u);
    o.manipulators[0].active_part = 1;
    EXPECT_FALSE(switch_manip_mode(o, &dir->node, Manip_Mode::Rotate));
    o.manipulators[0].active_part = 0;
    o.manipulators[0].hover = {true, false, false};
    o.manipulators[0].hover_center = true;
    // A successful switch also clears the hover flags, because a handle picked in one mode means
    // something else in the next.
    EXPECT_TRUE(switch_manip_mode(o, &dir->node, Manip_Mode::Rotate));
    EXPECT_EQ(o.mode, Manip_Mode::Rotate);
    EXPECT_EQ(o.manipulators[0].hover, (std::array<bool, 3>{}));
    EXPECT_FALSE(o.manipulators[0].hover_center);

    // The toggle hides the manipulators and remembers the mode it left, so the second call returns
    // to Rotate. A fresh state that never switched comes back to Move.
    toggle_manip_mode(o);
    EXPECT_EQ(o.mode, Manip_Mode::None);
    toggle_manip_mode(o);
    EXPECT_EQ(o.mode, Manip_Mode::Rotate);
    Overlay_State fresh;
    toggle_manip_mode(fresh);
    toggle_manip_mode(fresh);
    EXPECT_EQ(fresh.mode, Manip_Mode::Move);
}

} // namespace

namespace {

TEST(Manip_Write_Back, Light_Handles_Carry_Or_Leave_The_Target) {
    // The drag moves the grabbed handle by 1 along x. With part 0 both points shift, 1 to 2 and 5
    // to 6, so the light's direction is kept; with part 1 only the target shifts, which turns the
    // light.
    struct Case {
        int64_t active_part;
        V3 source_want, target_want;
    } cases[] = {
        {0, {2, 1, 1}, {6, 5, 5}}, // the light handle carries the target along
        {1, {1, 1, 1}, {6, 5, 5}}, // the target handle leaves the light
    };
    for (const Case& c : cases) {
        Node_Set set;
        auto* dir = set.add<graph::Node_Light_Directional>();
        dir->light_source_position = {1, 1, 1};
        dir->light_target_position = {5, 5, 5};
        Overlay_State o;
        build_manipulators(o, &dir->node, nullptr);
        dir->active_part = c.active_part;
        build_manipulators(o, &dir->node, nullptr); // the record is this light's: it takes the node's part
        ASSERT_EQ(o.manipulators.size(), 1u);
        // The reference is taken after the last build, because a build may replace the list's
        // elements and leave an earlier reference dangling.
        Manipulator& m = o.manipulators[0];
        ASSERT_EQ(m.active_part, c.active_part);
        m.dragging = true;
        m.position[0] += 1;
        apply_manip_change(o, &dir->node);
        EXPECT_EQ(dir->light_source_position, c.source_want) << c.active_part;
        EXPECT_EQ(dir->light_target_position, c.target_want) << c.active_part;
    }
}

} // namespace
