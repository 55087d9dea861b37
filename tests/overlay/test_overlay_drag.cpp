// Dragging the move, rotate and scale manipulators and the toroidal-force
// strength handles from a synthetic mouse, frame by frame.

#include <gtest/gtest.h>

#include <cmath>

#include "overlay/manip_util.h"
#include "overlay/overlay_manipulate.h"
#include "overlay_test_camera.h"

using namespace overlay;
using overlay_test::aim;
using overlay_test::window_pixel_rounded;

namespace {

using V3 = std::array<double, 3>;

void expect_near3(const V3& got, const V3& want, double tol) {
    for (size_t i = 0; i < 3; i++) EXPECT_NEAR(got[i], want[i], tol) << "component " << i;
}

// The UI frames of one mouse: each call is one frame of hover picking and
// drags, with the movement since the last call.
struct Mouse {
    Overlay_State& o;
    Hover_Input in;
    std::array<int32_t, 2> last{};
    bool started = false;
    explicit Mouse(Overlay_State& overlay) : o(overlay) { in.viewport = {0, 0, 1000, 1000}; }
    void frame(std::array<int32_t, 2> at, uint32_t down, uint32_t pressed = 0) {
        in.mouse_delta = started ? std::array<int32_t, 2>{at[0] - last[0], at[1] - last[1]} : std::array<int32_t, 2>{};
        in.mouse_pos = last = at;
        started = true;
        in.mouse_down = down;
        in.mouse_pressed = pressed;
        get_manip_hoverinfo(o, in);
    }
    void hover(std::array<int32_t, 2> at) { frame(at, 0); }
    void press(std::array<int32_t, 2> at) { frame(at, 1, 1); }
    void hold(std::array<int32_t, 2> at) { frame(at, 1); }
};

// Eye at (0, 0, 10) looking down -z across a 1000 x 1000 viewport with 90
// degrees: 50 pixels a metre at z = 0, world y up on screen.
struct Overlay_Drag : ::testing::Test {
    Overlay_State o;
    Mouse mouse{o};
    void SetUp() override { aim(o, {0, 0, 10}, {0, 0, 0}, {0, 1, 0}); }
    Manipulator& add(V3 position) {
        Manipulator m;
        m.position = m.start_position = position;
        o.manipulators.push_back(m);
        return o.manipulators.back();
    }
    Manipulator& m() { return o.manipulators[0]; }
    double s() const { return manip_screen_scale(o, {0, 0, 0}, 1, 1000, 1000); }
    std::array<int32_t, 2> px(Vec3d q) const { return window_pixel_rounded(o, q); }
    // One frame of the drag alone, button held, no movement.
    void drag_frame() {
        Hover_Input in;
        in.viewport = {0, 0, 1000, 1000};
        in.mouse_pos = {500, 500};
        in.mouse_down = 1;
        update_manip_drag(o, in);
    }
};

} // namespace

// [SECTION] Move

TEST_F(Overlay_Drag, MoveAlongAnAxisFollowsTheMouseAndStaysOnTheAxis) {
    add({0, 0, 0});
    const std::array<int32_t, 2> grab = px({0.6 * s(), 0, 0});
    mouse.hover(grab);
    ASSERT_EQ(m().hover, (std::array<bool, 3>{true, false, false}));
    mouse.press(grab);
    EXPECT_TRUE(m().dragging) << "a press alone starts a move drag";
    expect_near3(m().position, {0, 0, 0}, 1e-12);
    // Right and 37 pixels down: only the part along the axis counts, in
    // the frame of the movement itself.
    mouse.hold({grab[0] + 50, grab[1] + 37});
    expect_near3(m().position, {1, 0, 0}, 1e-9);
    mouse.hold({grab[0] + 100, grab[1] + 37});
    expect_near3(m().position, {2, 0, 0}, 1e-9);
    mouse.hold({grab[0] + 100, grab[1] + 37});
    expect_near3(m().position, {2, 0, 0}, 1e-9);
    EXPECT_TRUE(m().hover[0]) << "the grabbed axis stays hovered off the handle";
    mouse.hover({grab[0] + 100, grab[1] + 37}); // released
    EXPECT_FALSE(m().dragging);
    expect_near3(m().position, {2, 0, 0}, 1e-9);
}

TEST_F(Overlay_Drag, AxisDragSeenObliquelyChangesOnlyThatAxis) {
    aim(o, {7, -9, 6}, {0, 0, 0}, {0, 0, 1});
    for (size_t axis = 0; axis < 3; axis++) {
        SCOPED_TRACE(axis);
        o.manipulators.clear();
        Manipulator& mm = add({0.3, -0.2, 0.1});
        mm.hover[axis] = true;
        mm.dragging = true;
        mm.drag_mouse = {37, -23};
        drag_frame();
        for (size_t k = 0; k < 3; k++) {
            if (k == axis) EXPECT_NE(mm.position[k], mm.start_position[k]);
            else EXPECT_EQ(mm.position[k], mm.start_position[k]);
        }
    }
}

TEST_F(Overlay_Drag, GrabAndReleaseWithoutMovingLeavesThePosition) {
    add({1, 2, 0});
    const std::array<int32_t, 2> grab = px({1, 2, 0});
    mouse.hover(grab);
    ASSERT_TRUE(m().hover_center);
    mouse.press(grab);
    mouse.hold(grab);
    mouse.hover(grab);
    EXPECT_FALSE(m().dragging);
    EXPECT_EQ(m().position, (V3{1, 2, 0}));
}

TEST_F(Overlay_Drag, MoveSnapsTheOffsetToTenMetresTowardZero) {
    struct Case {
        double offset; // metres along x the mouse moved
        bool snap;
        double want;
    };
    // -14 goes to -10 (toward zero), not -20.
    const Case cases[] = {{-14, true, -10}, {-14, false, -14}, {-5, true, 0}, {25, true, 20}, {9.5, true, 0}, {-20.5, true, -20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << (c.snap ? " snapped" : ""));
        o.manipulators.clear();
        Manipulator& mm = add({0, 0, 0});
        mm.hover = {true, false, false};
        mm.dragging = true;
        mm.snap = c.snap;
        mm.drag_mouse = {c.offset * 50, 0};
        drag_frame();
        expect_near3(mm.position, {c.want, 0, 0}, 1e-9);
        expect_near3(mm.move_offset, {c.offset, 0, 0}, 1e-9); // kept unsnapped
    }
}

TEST_F(Overlay_Drag, PlaneAndCentreDrags) {
    struct Case {
        const char* name;
        std::array<bool, 3> hover;
        bool centre;
        V3 want;
    };
    const Case cases[] = {
        {"xy plane", {true, true, false}, false, {2, 1, 0}},
        {"centre: the plane across the view", {false, false, false}, true, {2, 1, 0}},
        // Seen from above the xz plane is edge-on: the ray misses it.
        {"xz plane edge-on", {true, false, true}, false, {0.5, 0.5, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        o.manipulators.clear();
        Manipulator& mm = add({0, 0, 0});
        mm.position = {0.5, 0.5, 0};
        mm.hover = c.hover;
        mm.hover_center = c.centre;
        mm.dragging = true;
        mm.drag_mouse = {100, -50}; // window pixels, y down
        drag_frame();
        expect_near3(mm.position, c.want, 1e-9);
    }
}

TEST_F(Overlay_Drag, MovedPointsStayWithinTenKilometresOfTheCamera) {
    Manipulator& far = add({0, 0, 10 - 20000});
    far.hover_center = true;
    far.dragging = true;
    add({0, 0, 10 - 5000});
    drag_frame();
    expect_near3(o.manipulators[0].position, {0, 0, 10 - 10000}, 1e-6);
    expect_near3(o.manipulators[1].position, {0, 0, 10 - 5000}, 1e-9);
}

// [SECTION] Rotate

TEST_F(Overlay_Drag, RotateTurnsByTheMovementAlongTheRingTangent) {
    o.mode = Manip_Mode::Rotate;
    add({0, 0, 0});
    // The z ring faces the eye: it is grabbed on its screen circle.
    const double r = 10 * s() / std::sqrt(100 - s() * s());
    const std::array<int32_t, 2> grab = px({r, 0, 0});
    mouse.hover(grab);
    ASSERT_EQ(m().hover, (std::array<bool, 3>{false, false, true}));
    mouse.press(grab);
    mouse.hold(grab);
    EXPECT_FALSE(m().dragging) << "holding the button without moving starts no rotate drag";
    // The first movement starts the drag and fixes the grab point; one
    // pixel outward is across the tangent and turns nothing.
    mouse.hold({grab[0] + 1, grab[1]});
    ASSERT_TRUE(m().dragging);
    EXPECT_NEAR(m().params[0], 0, 1e-12);
    EXPECT_NEAR(m().start_params[0], 0, 1e-9);
    // The ring's tangent there runs up and down the screen: 100 pixels down
    // in a 1000-pixel viewport.
    mouse.hold({grab[0] + 1, grab[1] + 100});
    EXPECT_NEAR(m().params[0], 0.2 * rotate_drag_k * 0.5, 1e-12);
    EXPECT_NEAR(m().params[0], 0.6666, 1e-12);
    // The grabbed point (+x) turns the way the mouse went (toward -y).
    const V3 turned = quat_rotate(m().drag_rotation, {1, 0, 0});
    expect_near3(turned, {std::cos(0.6666), -std::sin(0.6666), 0}, 1e-9);
    // The angle comes from the total movement, not from frame steps.
    mouse.hold({grab[0] + 1, grab[1] + 50});
    EXPECT_NEAR(m().params[0], 0.1 * rotate_drag_k * 0.5, 1e-12);
    EXPECT_EQ(m().rotation, (Quat{0, 0, 0, 1})) << "the start orientation is kept";
}

TEST_F(Overlay_Drag, RotateSnapsAndAxesByKind) {
    o.mode = Manip_Mode::Rotate;
    const double deg = M_PI / 180;
    struct Case {
        const char* name;
        Manip_Kind kind;
        int ring;
        double worth; // degrees of movement along the tangent
        bool snap;
        double want; // degrees
        V3 axis;
    };
    const Case cases[] = {
        {"20 degrees snapped", Manip_Kind::None, 2, 20, true, 15, {0, 0, 1}},
        {"-5 degrees snapped", Manip_Kind::None, 2, -5, true, -15, {0, 0, 1}},
        {"20 degrees free", Manip_Kind::None, 2, 20, false, 20, {0, 0, 1}},
        {"camera pitch turns the other way", Manip_Kind::Camera, 0, 20, false, -20, {0, 1, 0}},
        {"light x ring turns its elevation", Manip_Kind::Dir_Light, 0, 20, false, 20, {0, 1, 0}},
        {"light y ring", Manip_Kind::Spot_Light, 1, 20, false, 20, {0, -1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        o.manipulators.clear();
        Manipulator& mm = add({0, 0, 0});
        mm.kind = c.kind;
        mm.hover[size_t(c.ring)] = true;
        mm.dragging = true;
        mm.snap = c.snap;
        mm.grab_tangent = {1, 0};
        mm.drag_mouse = {c.worth * deg / (rotate_drag_k * 0.5) * 500, 0};
        drag_frame();
        EXPECT_NEAR(mm.params[0], c.want * deg, 1e-12);
        const Quat q = quat_axis_angle(c.axis, c.want * deg);
        for (size_t i = 0; i < 4; i++) EXPECT_NEAR(mm.drag_rotation[i], q[i], 1e-12) << i;
    }
}

// [SECTION] Scale

TEST_F(Overlay_Drag, CentreScaleAcrossFrames) {
    o.mode = Manip_Mode::Scale;
    add({0, 0, 0});
    mouse.hover({515, 500});
    ASSERT_TRUE(m().hover_center);
    mouse.press({515, 500});
    EXPECT_FALSE(m().dragging);
    // The first movement starts the drag; the press position is kept.
    mouse.hold({530, 500});
    EXPECT_TRUE(m().dragging);
    expect_near3(m().scale_factor, {2, 2, 2}, 1e-12);
    mouse.hold({560, 500}); // off the disc: the drag goes on
    expect_near3(m().scale_factor, {4, 4, 4}, 1e-12);
    mouse.hover({560, 500});
    EXPECT_FALSE(m().dragging);
}

TEST_F(Overlay_Drag, ScaleFactorsPerHandle) {
    o.mode = Manip_Mode::Scale;
    struct Case {
        const char* name;
        std::array<bool, 3> hover;
        bool centre;
        std::array<double, 2> press; // viewport pixels from the lower-left, y up
        std::array<int32_t, 2> mouse; // window pixels
        V3 want;
    };
    const Case cases[] = {
        {"centre, 50 to 100 pixels", {}, true, {550, 500}, {600, 500}, {2, 2, 2}},
        {"x axis", {true, false, false}, false, {525, 500}, {575, 480}, {3, 1, 1}},
        {"x axis, across the centre", {true, false, false}, false, {525, 500}, {425, 500}, {3, 1, 1}},
        {"xy plane", {true, true, false}, false, {525, 525}, {550, 450}, {2, 2, 1}},
        // The z axis points at the eye: no ratio on screen, the size stays.
        {"z axis end-on", {false, false, true}, false, {525, 500}, {575, 500}, {1, 1, 1}},
        {"press on the centre", {}, true, {500, 500}, {600, 500}, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        o.manipulators.clear();
        Manipulator& mm = add({0, 0, 0});
        mm.hover = c.hover;
        mm.hover_center = c.centre;
        mm.dragging = true;
        mm.screen_scale = s();
        mm.press_mouse = c.press;
        Hover_Input in;
        in.viewport = {0, 0, 1000, 1000};
        in.mouse_pos = c.mouse;
        in.mouse_down = 1;
        update_manip_drag(o, in);
        expect_near3(mm.scale_factor, c.want, 1e-9);
    }
}

TEST_F(Overlay_Drag, NoDragWhileTheViewportIsNeitherHoveredNorActive) {
    add({0, 0, 0});
    m().hover_center = true;
    m().dragging = true;
    m().drag_mouse = {100, 0};
    Hover_Input in;
    in.viewport = {0, 0, 1000, 1000};
    in.viewport_active_or_hovered = false;
    update_manip_drag(o, in);
    EXPECT_TRUE(m().dragging);
    EXPECT_EQ(m().position, (V3{0, 0, 0}));
}

// [SECTION] Toroidal-force handles

namespace {

// A torus of radius 3 about z at the origin, seen from (3, -10, 0) looking
// at its arrow 0 at (3, 0, 0): the arrow's push and repel planes are both
// y = 0, across the view.
struct Overlay_Torus_Handles : ::testing::Test {
    Overlay_State o;
    Mouse mouse{o};
    void SetUp() override {
        o.mode = Manip_Mode::None;
        aim(o, {3, -10, 0}, {3, 0, 0}, {0, 0, 1});
        Manipulator g;
        g.kind = Manip_Kind::Torus_Force;
        g.transform = identity<double>().m;
        g.scale_factor = {0, 3, 0};
        g.params = {1, 1, 0};
        o.gizmos.push_back(g);
    }
    Manipulator& g() { return o.gizmos[0]; }
    double s() const { return manip_screen_scale(o, {0, 0, 0}, 1, 1000, 1000); }
    std::array<int32_t, 2> px(Vec3d q) const { return window_pixel_rounded(o, q); }
};

} // namespace

TEST_F(Overlay_Torus_Handles, PushAndRepelShareArrowZeroTieAtFourTenths) {
    struct Case {
        const char* name;
        std::array<double, 3> params;
        double out; // distance from the arrow point, in handle scales
        std::array<bool, 3> want;
    };
    const Case cases[] = {
        {"near the point: repel", {1, 1, 0}, 0.2, {false, true, false}},
        {"farther out: push", {1, 1, 0}, 0.7, {true, false, false}},
        {"beyond the handle", {1, 1, 0}, 1.2, {false, false, false}},
        {"no push strength: repel alone", {0, 1, 0}, 0.7, {false, true, false}},
        {"no repel strength: push alone", {1, 0, 0}, 0.2, {true, false, false}},
        {"all strengths zero", {0, 0, 0}, 0.2, {false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g().params = c.params;
        mouse.hover(px({3 + c.out * s(), 0, 0}));
        EXPECT_EQ(g().hover, c.want);
        EXPECT_EQ(g().hovered, c.want != (std::array<bool, 3>{}));
        EXPECT_EQ(o.hover_latch, g().hovered);
        for (size_t k = 0; k < 2; k++) {
            if (c.want[k]) {
                EXPECT_EQ(g().hover_index[k], 0);
            }
        }
    }
}

TEST_F(Overlay_Torus_Handles, TwistHandleRidesTheRing) {
    struct Case {
        double twist;
        V3 at;
    };
    for (const Case& c : {Case{1, {0, -3, 0}}, Case{-2, {-3, 0, 0}}, Case{0, {3, 0, 0}}}) {
        g().params[2] = c.twist;
        const Vec3d p = torus_twist_point(g());
        expect_near3({p.x, p.y, p.z}, c.at, 1e-12);
    }
    g().params = {0, 0, 1};
    mouse.hover(px({0, -3, 0}));
    EXPECT_EQ(g().hover, (std::array<bool, 3>{false, false, true}));
    EXPECT_EQ(g().hover_index[2], -1);
}

TEST_F(Overlay_Torus_Handles, HoveredManipulatorBlocksTheHandles) {
    o.mode = Manip_Mode::Move;
    Manipulator m;
    m.position = m.start_position = {3, 0, 0};
    o.manipulators.push_back(m);
    mouse.hover(px({3 + 0.1 * s(), 0, 0}));
    EXPECT_TRUE(o.manipulators[0].hover_center);
    EXPECT_EQ(g().hover, (std::array<bool, 3>{}));
}

TEST_F(Overlay_Torus_Handles, RepelDragLowersAwayFromTheHandleAndReturns) {
    const std::array<int32_t, 2> grab = px({3 + 0.2 * s(), 0, 0});
    mouse.hover(grab);
    mouse.press(grab);
    EXPECT_TRUE(g().dragging);
    EXPECT_EQ(g().params[1], 1);
    mouse.hold({grab[0] + 40, grab[1]});
    EXPECT_LT(g().params[1], 1);
    EXPECT_TRUE(g().hover[1]) << "the handle stays grabbed off its point";
    mouse.hold(grab);
    EXPECT_DOUBLE_EQ(g().params[1], 1) << "back at the press point";
    mouse.hover(grab);
    EXPECT_FALSE(g().dragging);
}

TEST_F(Overlay_Torus_Handles, PushDragFollowsTheTurnOnScreen) {
    const std::array<int32_t, 2> grab = px({3 + 0.7 * s(), 0, 0});
    mouse.hover(grab);
    mouse.press(grab);
    // The grabbed point turns about the ring's tangent toward -z: down on
    // screen. 20 pixels of 1000 are 0.04 in normalised device units.
    mouse.hold({grab[0], grab[1] + 20});
    EXPECT_NEAR(g().params[0], 1.04, 1e-9);
    mouse.hold({grab[0], grab[1] - 20});
    EXPECT_NEAR(g().params[0], 0.96, 1e-9);
}

TEST_F(Overlay_Torus_Handles, PressInTheFrameThatFirstHoversStartsFromTheCurrentValue) {
    g().start_params = {-2, -2, -2}; // left over from an earlier drag
    mouse.hover({10, 10});
    const std::array<int32_t, 2> grab = px({3 + 0.2 * s(), 0, 0});
    mouse.press(grab);
    EXPECT_TRUE(g().dragging);
    EXPECT_EQ(g().params[1], 1);
    EXPECT_EQ(g().start_params[1], 1);
}

TEST_F(Overlay_Torus_Handles, TwistDragTurnsTheHandleWithTheMouse) {
    // From above, the ring lies across the view: twist 1 puts the handle at
    // the ring's bottom on screen, where a turn toward larger strengths
    // (clockwise seen from above) runs left. 50 pixels are 0.1 in
    // normalised device units.
    aim(o, {0, 0, 10}, {0, 0, 0}, {0, 1, 0});
    g().params = {0, 0, 1};
    const std::array<int32_t, 2> grab = px({0, -3, 0});
    mouse.hover(grab);
    ASSERT_EQ(g().hover, (std::array<bool, 3>{false, false, true}));
    mouse.press(grab);
    mouse.hold({grab[0] - 50, grab[1]});
    EXPECT_NEAR(g().params[2], 1.1, 1e-9);
    const Vec3d p = torus_twist_point(g());
    EXPECT_LT(p.x, 0) << "the handle moved toward the mouse";
    mouse.hold({grab[0] + 50, grab[1] + 30}); // 30 pixels across the turn count for nothing
    EXPECT_NEAR(g().params[2], 0.9, 1e-9);
}

TEST_F(Overlay_Torus_Handles, PressRayAlongTheRingPlaneKeepsTheStrengthFinite) {
    // The eye lies in the ring's plane: the press ray never meets it, so the
    // turn has no direction and the strength stays where it started.
    g().params = {0, 0, 1};
    mouse.hover(px({0, -3, 0}));
    ASSERT_TRUE(g().hover[2]);
    mouse.press(px({0, -3, 0}));
    mouse.hold({px({0, -3, 0})[0] + 40, px({0, -3, 0})[1]});
    EXPECT_TRUE(g().dragging);
    EXPECT_EQ(g().params[2], 1);
}
