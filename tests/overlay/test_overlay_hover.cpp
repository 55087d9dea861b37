// Hover picking of move and scale manipulators from a synthetic mouse.

#include <gtest/gtest.h>

#include "overlay/overlay_manipulate.h"
#include "overlay/overlay_render.h"
#include "overlay_test_camera.h"
#include "renderer/render.h"

using namespace overlay;

namespace {

// Eye at (0, 0, 10) looking down -z with 90 degrees across a 1000 x 1000
// viewport: a world point (x, y, 0) lands on window pixel (500 + 50 x, 500 - 50 y).
struct Overlay_Hover : ::testing::Test {
    Overlay_State o;
    Hover_Input in;
    void SetUp() override {
        renderer::viewport_image_rect = {0, 0, 1000, 1000};
        o.camera_position = {0, 0, 10};
        o.camera_forward = {0, 0, -1};
        o.camera_right = {1, 0, 0};
        o.camera_up = {0, 1, 0};
        o.field_of_view = 90;
        Mat4d m;
        m.at(0, 0) = 1;
        m.at(1, 1) = 1;
        m.at(2, 2) = -1;
        m.at(2, 3) = 9.8;
        m.at(3, 2) = -1;
        m.at(3, 3) = 10;
        o.view_projection = m.m;
        in.viewport = {0, 0, 1000, 1000};
    }
    Manipulator& add(std::array<double, 3> position, Manip_Kind kind = Manip_Kind::None) {
        Manipulator m;
        m.position = position;
        m.kind = kind;
        o.manipulators.push_back(m);
        return o.manipulators.back();
    }
    // The world scale one unit of a handle at the origin gets.
    double s() const { return manip_screen_scale(o, {0, 0, 0}, 1, 1000, 1000); }
    void hover_at(double wx, double wy) {
        in.mouse_pos = {int32_t(std::lround(500 + 50 * wx)), int32_t(std::lround(500 - 50 * wy))};
        get_manip_hoverinfo(o, in);
    }
    void hover_px(int32_t x, int32_t y) {
        in.mouse_pos = {x, y};
        get_manip_hoverinfo(o, in);
    }
    using Flags = std::array<bool, 4>; // hover x, y, z, centre
    Flags flags(size_t i = 0) const {
        const Manipulator& m = o.manipulators[i];
        return {m.hover[0], m.hover[1], m.hover[2], m.hover_center};
    }
};

} // namespace

TEST_F(Overlay_Hover, MoveAxesPlanesAndAxisLines) {
    add({0, 0, 0});
    struct Case {
        const char* name;
        double x, y; // in units of the handle scale
        Flags want;
    };
    const Case cases[] = {
        {"x shaft", 0.6, 0, {true, false, false, false}},
        {"y arrow head", 0, 1.1, {false, true, false, false}},
        {"outer half of the xy square", 0.45, 0.45, {true, true, false, false}},
        // The inner half is no plane handle; the x line is near enough.
        {"inner half of the xy square", 0.3, 0.28, {true, false, false, false}},
        {"far from everything", 2, 2, {false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hover_at(c.x * s(), c.y * s());
        EXPECT_EQ(flags(), c.want);
        EXPECT_EQ(o.manipulators[0].hovered, c.want != Flags{});
        EXPECT_EQ(o.any_hovered, c.want != Flags{});
    }
}

TEST_F(Overlay_Hover, CentreDiscRadiusDependsOnTheMode) {
    add({0, 0, 0});
    struct Case {
        Manip_Mode mode;
        int32_t pixels_left;
        bool centre;
    };
    const Case cases[] = {
        {Manip_Mode::Move, 15, true},  {Manip_Mode::Move, 16, false},
        {Manip_Mode::Scale, 34, true}, {Manip_Mode::Scale, 35, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.mode) << " " << c.pixels_left);
        o.mode = c.mode;
        hover_px(500 - c.pixels_left, 500);
        EXPECT_EQ(o.manipulators[0].hover_center, c.centre);
        if (c.centre) {
            EXPECT_EQ(o.manipulators[0].hover, (std::array<bool, 3>{}));
        }
    }
}

TEST_F(Overlay_Hover, NothingOnTheRightOrTopEdge) {
    add({10, 0, 0}); // on the right border
    add({0, 10, 0}); // on the top border
    hover_px(1000, 500);
    EXPECT_FALSE(o.any_hovered);
    hover_px(999, 500);
    EXPECT_TRUE(o.manipulators[0].hover_center);
    hover_px(500, 0);
    EXPECT_FALSE(o.any_hovered);
    hover_px(500, 1);
    EXPECT_TRUE(o.manipulators[1].hover_center);
}

TEST_F(Overlay_Hover, SnapOnlyWithShiftAlone) {
    add({0, 0, 0});
    for (auto [mods, snap] : {std::pair<uint32_t, bool>{2, true}, {3, false}, {0, false}, {6, false}}) {
        in.modifiers = mods;
        hover_at(0, 0);
        EXPECT_EQ(o.manipulators[0].snap, snap) << mods;
    }
}

TEST_F(Overlay_Hover, CameraMovingHoversNothing) {
    add({0, 0, 0});
    o.camera_moving = true;
    for (Manip_Mode mode : {Manip_Mode::Move, Manip_Mode::Scale}) {
        o.mode = mode;
        hover_at(0, 0);
        EXPECT_EQ(flags(), Flags{});
        EXPECT_FALSE(o.any_hovered);
        EXPECT_FALSE(o.hover_latch);
    }
}

TEST_F(Overlay_Hover, NearestManipulatorKeepsTheHover) {
    add({0, 0, 0});
    add({0, 0, 5}); // nearer the eye, under the same pixel
    add({0, 0, -5});
    hover_at(0, 0);
    EXPECT_EQ(flags(0), Flags{});
    EXPECT_EQ(flags(1), (Flags{false, false, false, true}));
    EXPECT_EQ(flags(2), Flags{});
    EXPECT_TRUE(o.manipulators[1].hovered);
    EXPECT_FALSE(o.manipulators[0].hovered);
}

TEST_F(Overlay_Hover, LightDotsSourceWinsAndPressMovesToIt) {
    Manipulator& m = add({0, 0, 0}, Manip_Kind::Dir_Light);
    m.source_handle = {0.1, 0, 0};
    m.target_handle = {-0.1, 0, 0};
    m.active_part = 1;
    // Both dots are within reach; without a press the handles stay on the
    // target, so the source dot is not the hovered part.
    hover_at(0, 0);
    EXPECT_FALSE(o.manipulators[0].hover_center);
    in.mouse_pressed = in.mouse_down = 1;
    hover_at(0, 0);
    const Manipulator& after = o.manipulators[0];
    EXPECT_EQ(after.active_part, 0);
    EXPECT_TRUE(after.hover_center);
    EXPECT_EQ(after.position, (std::array<double, 3>{0.1, 0, 0}));
    EXPECT_EQ(after.start_position, after.position);
}

TEST_F(Overlay_Hover, LatchHeldWhileTheButtonIsDown) {
    add({0, 0, 0});
    in.mouse_down = 1;
    hover_at(0, 0);
    EXPECT_TRUE(o.hover_latch);
    hover_at(5, 5); // off the handle, button still held
    EXPECT_FALSE(o.any_hovered);
    EXPECT_TRUE(o.hover_latch);
    in.mouse_down = 0;
    hover_at(5, 5);
    EXPECT_FALSE(o.hover_latch);
}

TEST_F(Overlay_Hover, OtherWidgetClearsOnlyTheAxisFlags) {
    add({0, 0, 0});
    in.viewport_active_or_hovered = false;
    hover_at(0.6 * s(), 0);
    EXPECT_EQ(flags(), Flags{});
    hover_at(0, 0);
    EXPECT_TRUE(o.manipulators[0].hover_center);
}

TEST_F(Overlay_Hover, DragFreezesTheFlags) {
    Manipulator& m = add({0, 0, 0});
    m.dragging = true;
    m.hover = {false, false, true};
    hover_at(5, 5);
    EXPECT_EQ(flags(), (Flags{false, false, true, false}));
    EXPECT_TRUE(o.any_hovered);
}

// [SECTION] Rotate mode: ring facing and ring hover

namespace {

using overlay_test::aim;
using overlay_test::window_pixel_rounded;

struct Overlay_Ring_Hover : ::testing::Test {
    Overlay_State o;
    Hover_Input in;
    void SetUp() override {
        o.mode = Manip_Mode::Rotate;
        in.viewport = {0, 0, 1000, 1000};
        Manipulator m;
        o.manipulators.push_back(m);
    }
    Manipulator& m() { return o.manipulators[0]; }
    double s() const { return manip_screen_scale(o, {0, 0, 0}, 1, 1000, 1000); }
    // The mouse over the world point; the hover picking of that frame.
    std::array<bool, 3> hover_over(Vec3d q) {
        in.mouse_pos = window_pixel_rounded(o, q);
        get_manip_hoverinfo(o, in);
        return m().hover;
    }
};

constexpr Vec3d z_up{0, 0, 1}, y_up{0, 1, 0};

} // namespace

TEST_F(Overlay_Ring_Hover, RingFacingFollowsTheView) {
    struct Case {
        const char* name;
        Vec3d eye, up;
        std::array<bool, 3> facing;
    };
    const double e30 = 10 * std::cos(M_PI / 6), h30 = 10 * std::sin(M_PI / 6);
    const Case cases[] = {
        {"looking down z", {0, 0, 10}, y_up, {false, false, true}},
        {"looking along x", {10, 0, 0}, z_up, {true, false, false}},
        {"looking along y from below", {0, -10, 0}, z_up, {false, true, false}},
        // 30 degrees above the xy plane no ring is seen nearly face-on.
        {"oblique", {0, -e30, h30}, z_up, {false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        aim(o, c.eye, {0, 0, 0}, c.up);
        hover_over({20, 20, 0});
        EXPECT_EQ(m().ring_facing, c.facing);
    }
}

TEST_F(Overlay_Ring_Hover, FaceOnRingAlongItsScreenCircleEdgeOnRingsAlongTheirLine) {
    aim(o, {0, 0, 10}, {0, 0, 0}, y_up);
    // The silhouette circle of the ring's sphere, as the mouse sees it at z = 0.
    const double r = 10 * s() / std::sqrt(100 - s() * s());
    const double d = r / std::sqrt(2.0);
    struct Case {
        const char* name;
        Vec3d at;
        std::array<bool, 3> want;
    };
    const Case cases[] = {
        {"circle, upper right", {d, d, 0}, {false, false, true}},
        {"circle, lower left (the far half counts too)", {-d, -d, 0}, {false, false, true}},
        {"circle, outside its 9 % band", {1.15 * d, 1.15 * d, 0}, {false, false, false}},
        {"x ring seen edge-on", {0, 0.6 * s(), 0}, {true, false, false}},
        {"y ring seen edge-on", {-0.6 * s(), 0, 0}, {false, true, false}},
        {"inside, off every ring", {0.4 * s(), 0.4 * s(), 0}, {false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hover_over(c.at), c.want);
        EXPECT_EQ(m().hovered, c.want != (std::array<bool, 3>{}));
        EXPECT_EQ(o.any_hovered, m().hovered);
        EXPECT_FALSE(m().hover_center);
    }
}

TEST_F(Overlay_Ring_Hover, RingSeenObliquelyOnlyOnItsFrontHalf) {
    aim(o, {0, -10 * std::cos(M_PI / 6), 10 * std::sin(M_PI / 6)}, {0, 0, 0}, z_up);
    const double a = s() * std::cos(M_PI / 4);
    EXPECT_EQ(hover_over({a, -a, 0}), (std::array<bool, 3>{false, false, true})) << "front half, toward the eye";
    EXPECT_EQ(hover_over({a, a, 0}), (std::array<bool, 3>{})) << "back half";
}

TEST_F(Overlay_Ring_Hover, LightRingXTurnsWithTheAngleAndRingYIsNotPicked) {
    aim(o, {0, 0, 10}, {0, 0, 0}, y_up);
    m().kind = Manip_Kind::Dir_Light;
    m().angle = M_PI / 2; // ring x about the world y axis, where ring y lies otherwise
    EXPECT_EQ(hover_over({-0.6 * s(), 0, 0}), (std::array<bool, 3>{true, false, false}));
    EXPECT_EQ(hover_over({0, 0.6 * s(), 0}), (std::array<bool, 3>{})) << "no ring about world x";
}

TEST_F(Overlay_Ring_Hover, CameraMovingHoversNothingButFacingIsKept) {
    aim(o, {10, 0, 0}, {0, 0, 0}, z_up);
    o.camera_moving = true;
    EXPECT_EQ(hover_over({0, 0, 0.6 * s()}), (std::array<bool, 3>{}));
    EXPECT_FALSE(o.any_hovered);
    EXPECT_EQ(m().ring_facing, (std::array<bool, 3>{true, false, false}));
}

TEST_F(Overlay_Ring_Hover, DragKeepsTheRingButRefreshesFacing) {
    aim(o, {0, 0, 10}, {0, 0, 0}, y_up);
    m().dragging = true;
    m().hover = {true, false, false};
    aim(o, {10, 0, 0}, {0, 0, 0}, z_up);
    EXPECT_EQ(hover_over({5, 5, 5}), (std::array<bool, 3>{true, false, false}));
    EXPECT_TRUE(o.any_hovered);
    EXPECT_EQ(m().ring_facing, (std::array<bool, 3>{true, false, false}));
}

// The drawer's fingerprint, which decides whether a paused viewport draws
// its overlay again: the same state gives the same number; the hover the
// pointer brings, the camera and the panel's size each change it, and
// taking the pointer away again gives the first number back.
TEST_F(Overlay_Hover, TheDrawersFingerprintFollowsWhatTheLayersShow) {
    add({0, 0, 0});
    const renderer::Overlay_Drawer drawer = make_overlay_drawer(o);
    ASSERT_NE(drawer.fingerprint, nullptr);
    auto fingerprint = [&] { return drawer.fingerprint(drawer.data); };
    hover_at(2 * s(), 2 * s());
    const uint64_t quiet = fingerprint();
    EXPECT_EQ(fingerprint(), quiet);
    hover_at(0.6 * s(), 0);
    ASSERT_TRUE(o.manipulators[0].hovered);
    EXPECT_NE(fingerprint(), quiet) << "a hovered shaft is drawn highlighted";
    hover_at(2 * s(), 2 * s());
    EXPECT_EQ(fingerprint(), quiet);
    o.camera_position[2] = 12;
    EXPECT_NE(fingerprint(), quiet) << "the camera";
    o.camera_position[2] = 10;
    renderer::viewport_image_rect.width = 800;
    EXPECT_NE(fingerprint(), quiet) << "the panel's size";
}
