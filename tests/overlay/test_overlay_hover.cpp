// Hover picking of move and scale manipulators from a synthetic mouse.

#include <gtest/gtest.h>

#include "overlay/overlay_manipulate.h"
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
