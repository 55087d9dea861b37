/*
 * Checks the viewport camera from its settings and their names to mouse, wheel and key navigation,
 * eased view changes and projection. The Navigation fixture writes input into a qui2 context
 * without a window and calls control(), which edits the camera's exposed values and its distance.
 * update_camera_node then derives the effective position, direction and angles, so a test has to
 * call it before reading those. Keyboard commands take another path: a performed shortcut is read
 * by camera_keyboard_commands, which may start a transition in the project, and
 * update_camera_transition advances it by the context's clock.
 */
#include <gtest/gtest.h>

#include "app/ui/viewport/ui_camera.h"

namespace {

// The values are compared exactly because other tests here build on them: 0.4 degrees per pixel is
// what turns the 100-pixel drag of the orbit test into 40 degrees.
TEST(CameraControl, DefaultsAreTheResetValues) {
    const app::Camera_Control_Settings& d = app::default_camera_control_settings;
    EXPECT_EQ(d.control_kind, app::Camera_Control_Kind::Default);
    EXPECT_FALSE(d.invert_mouse_y);
    EXPECT_EQ(d.orbit_sensitivity_degrees, 0.4);
    EXPECT_EQ(d.pan_sensitivity, 10.0);
    EXPECT_EQ(d.zoom_axis, app::Camera_Zoom_Axis::Vertical);
    EXPECT_FALSE(d.zoom_invert_direction_mouse);
    EXPECT_FALSE(d.zoom_invert_direction_wheel);
    EXPECT_EQ(d.move_speed, 0.0);
    // A value-initialised block starts from the same values.
    app::Camera_Control_Settings fresh{};
    EXPECT_EQ(fresh.orbit_sensitivity_degrees, d.orbit_sensitivity_degrees);
    EXPECT_EQ(fresh.pan_sensitivity, d.pan_sensitivity);
}

TEST(CameraControl, EnumeratorNamesRoundTripCaseSensitively) {
    struct Case {
        app::Camera_Control_Kind kind;
        const char* name;
    } kinds[] = {{app::Camera_Control_Kind::Default, "Default"},
                 {app::Camera_Control_Kind::Blender, "Blender"},
                 {app::Camera_Control_Kind::Industry_Compatible, "Industry_Compatible"}};
    for (const Case& c : kinds) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(app::camera_control_kind_name(c.kind), c.name);
        // Starts at Count, which is not one of the tested kinds, so a lookup that reports success
        // without writing its result is caught.
        app::Camera_Control_Kind back = app::Camera_Control_Kind::Count;
        ASSERT_TRUE(app::camera_control_kind_from_name(c.name, back));
        EXPECT_EQ(back, c.kind);
    }
    EXPECT_EQ(app::camera_zoom_axis_name(app::Camera_Zoom_Axis::Vertical), "Vertical");
    EXPECT_EQ(app::camera_zoom_axis_name(app::Camera_Zoom_Axis::Horizontal), "Horizontal");
    // Starts at the other axis for the same reason: only a real write can make it Vertical.
    app::Camera_Zoom_Axis axis = app::Camera_Zoom_Axis::Horizontal;
    ASSERT_TRUE(app::camera_zoom_axis_from_name("Vertical", axis));
    EXPECT_EQ(axis, app::Camera_Zoom_Axis::Vertical);

    // Anything else is refused and leaves the value as it was.
    app::Camera_Control_Kind kind = app::Camera_Control_Kind::Blender;
    // Each string is close to a valid name but differs in case, in a space for the underscore, in
    // a trailing space, or by being empty or a number. The match has to be exact.
    for (const char* bad : {"default", "BLENDER", "Industry Compatible", "", "Default ", "2"})
        EXPECT_FALSE(app::camera_control_kind_from_name(bad, kind)) << bad;
    EXPECT_EQ(kind, app::Camera_Control_Kind::Blender);
    EXPECT_FALSE(app::camera_zoom_axis_from_name("vertical", axis));
    // Values outside the enumeration, above and below, give an empty name instead of reading past
    // a table.
    EXPECT_EQ(app::camera_control_kind_name(app::Camera_Control_Kind(7)), "");
    EXPECT_EQ(app::camera_zoom_axis_name(app::Camera_Zoom_Axis(-1)), "");
}

} // namespace

// [SECTION] Navigation

#include <cmath>

#include "app/core/project.h"
#include "app/core/ui_state.h"
#include "graph/node_camera.h"
#include "graph/node_light_point.h"
#include "graph/registry.h"
#include "qui2/qui.h"
#include "qui2/shortcuts.h"

namespace {

using graph::Vec3;

// The pivot is the point the camera looks at, distance metres along its forward direction. It is
// computed from the effective position and direction, so after a navigation step it is out of date
// until update_camera_node has run.
Vec3 pivot_of(const graph::Node_Camera& c) {
    return {c.position[0] + c.distance * c.forward[0], c.position[1] + c.distance * c.forward[1],
            c.position[2] + c.distance * c.forward[2]};
}
double distance_between(Vec3 a, Vec3 b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// The effective fields a navigation step must leave to the camera's update.
struct Effective {
    graph::Vec3 position, forward;
    double pitch, yaw, roll, orthographic_width;
    // The defaulted comparison is exact on every double, so even a rewrite that changes only the
    // last bit of a field counts as a change.
    bool operator==(const Effective&) const = default;
};
// The distance is left out on purpose: it has no exposed twin here, and zooming writes it
// directly.
Effective effective(const graph::Node_Camera& c) {
    return {c.position, c.forward, c.pitch, c.yaw, c.roll, c.orthographic_width};
}

// Gives each test its own context and a camera 10 metres from its pivot. Table tests call TearDown
// and SetUp by hand between cases; that renews the context and the camera, but settings,
// transition and warps belong to the fixture object and carry over, so a case that depends on them
// must set them itself.
struct Navigation : ::testing::Test {
    qui2::Context* ctx = nullptr;
    graph::Node* node = nullptr;
    graph::Node_Camera* camera = nullptr;
    app::Camera_Control_Settings settings = app::default_camera_control_settings;
    app::Camera_Transition transition;
    std::vector<qui2::Vec2i> warps;

    static void SetUpTestSuite() {
        // The registry is global to the process and must be complete before SetUp creates a node;
        // the check keeps it from being set up twice.
        if (!graph::global_registry().completed) graph::init_registry();
    }
    void SetUp() override {
        ctx = qui2::create_context(base::context().allocator);
        // The callback is a plain function pointer and cannot capture, so the fixture travels
        // through udata and is cast back inside. Cursor moves are recorded instead of touching the
        // real pointer.
        ctx->io.udata = this;
        ctx->io.set_mouse_pos = [](void* self, int32_t x, int32_t y) {
            static_cast<Navigation*>(self)->warps.push_back({x, y});
        };
        node = graph::new_node(graph::Node_Kind::Camera);
        camera = graph::node_cast<graph::Node_Camera>(node);
        // Only exposed values and the distance are set here. The update below derives the
        // effective ones, without which the first pivot would be computed from stale fields.
        camera->exposed.position = {0, -10, 0};
        camera->exposed.pitch = 0;
        camera->exposed.yaw = 0;
        camera->exposed.roll = 0;
        camera->exposed.projection = graph::Camera_Projection::Perspective;
        camera->distance = 10;
        app::update_camera_node(*camera);
        // The status bar list is shared by the whole process, so it is cleared on both sides of a
        // test. Otherwise an entry from another test would upset the count in the locked camera
        // test.
        app::ui_state().status_bar_items.clear();
    }
    void TearDown() override {
        graph::delete_node(node);
        qui2::destroy_context(ctx);
        app::ui_state().status_bar_items.clear();
    }
    // 77 is the widget id of the viewport in these tests; a drag that should own the mouse sets
    // active_id to the same number. The pan scale is left at its default argument.
    void control() { app::camera_control(*ctx, *camera, 77, settings, transition); }
};

TEST_F(Navigation, WheelZoomsAboutThePivot) {
    // One notch is 40 units and scales the distance by 0.9025, which is 0.95 squared, so 10
    // becomes 9.025. Inverted, it divides by the same factor and gives about 11.08.
    struct Case {
        const char* name;
        qui2::Vec2i scroll;
        bool shift, invert;
        double factor;
    } cases[] = {
        {"one notch in", {0, 40}, false, false, 0.9025},
        {"shift turns the wheel horizontal, same zoom", {40, 0}, true, false, 0.9025},
        {"inverted wheel slides away", {0, 40}, false, true, 1 / 0.9025},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown(); // a fresh camera and context for each case
        SetUp();
        // Taken before the input is applied, since it is the reference that the camera has to turn
        // back to after the update.
        const Vec3 pivot = pivot_of(*camera);
        ctx->io.scroll_delta = c.scroll;
        ctx->io.modifiers = c.shift ? qui2::bit(qui2::Modifier_Key::Shift) : 0;
        settings.zoom_invert_direction_wheel = c.invert;
        const Effective before = effective(*camera);
        control();
        EXPECT_TRUE(camera->moved_by_input);
        EXPECT_NEAR(camera->distance, 10 * c.factor, 1e-9);
        // Only the exposed values moved; the pivot stays once they are applied.
        EXPECT_EQ(effective(*camera), before);
        app::update_camera_node(*camera);
        EXPECT_LT(distance_between(pivot_of(*camera), pivot), 1e-9);
    }
}

TEST_F(Navigation, ZoomLimits) {
    // 400 steps are far more than the range needs, and the exact comparison shows that the
    // distance is clamped to the bound, not merely close to it.
    for (int i = 0; i < 400; i++) app::camera_zoom(*camera, 1);
    EXPECT_EQ(camera->distance, app::CAMERA_MIN_DISTANCE);
    for (int i = 0; i < 400; i++) app::camera_zoom(*camera, -5);
    EXPECT_EQ(camera->distance, app::CAMERA_MAX_DISTANCE);
    // Returns whether anything changed, so a step of zero answers false.
    EXPECT_FALSE(app::camera_zoom(*camera, 0));

    // In an orthographic view the distance does not change the apparent size, so zooming changes
    // the width instead.
    camera->exposed.projection = graph::Camera_Projection::Orthographic;
    camera->exposed.orthographic_width = 20;
    app::update_camera_node(*camera);
    ctx->io.scroll_delta = {0, 40};
    control();
    EXPECT_DOUBLE_EQ(camera->exposed.orthographic_width, 14); // one notch: -6
    // A notch takes a fixed 6 off the width of 20, and a hundred further steps at that rate would
    // pass zero. The width has to stay positive, as a view of zero or negative width cannot be
    // projected.
    for (int i = 0; i < 100; i++) app::camera_zoom(*camera, 2);
    EXPECT_GT(camera->exposed.orthographic_width, 0);

    // The lock is tested inside the zoom and pan functions themselves, so calling them without
    // camera_control does not get round it.
    camera->locked = true;
    EXPECT_FALSE(app::camera_zoom(*camera, 1));
    EXPECT_FALSE(app::camera_pan(*camera, {5, 5}, 0.1));
}

TEST_F(Navigation, OrbitTurnsAboutThePivotAndWarpsTheCursorBack) {
    const Vec3 pivot = pivot_of(*camera);
    // A drag in progress: the button went down at (300, 200), the pointer is now 100 pixels to the
    // right, and the widget is the active one.
    ctx->io.mouse_down = qui2::bit(qui2::Mouse_Button::Left);
    ctx->io.mouse_delta = {100, 0};
    ctx->io.mouse_pressed_pos = {300, 200};
    ctx->io.mouse_pos = {400, 200};
    ctx->active_id = 77;
    control();
    // 100 pixels at 0.4 degrees each make 40 degrees, and a drag to the right turns the yaw
    // negative. With no vertical movement the pitch stays at 0.
    EXPECT_DOUBLE_EQ(camera->exposed.yaw, -40);
    EXPECT_DOUBLE_EQ(camera->exposed.pitch, 0);
    app::update_camera_node(*camera);
    // The position has to move along a circle for this to hold: the pivot stays where it was and
    // the camera is still 10 metres from it.
    EXPECT_LT(distance_between(pivot_of(*camera), pivot), 1e-9);
    EXPECT_NEAR(distance_between(camera->position, pivot), 10, 1e-9);
    EXPECT_EQ(ctx->io.mouse_cursor, qui2::Mouse_Cursor::None);
    // The hidden cursor is put back where the button went down, so a long drag does not run into
    // the edge of the screen. io.mouse_pos is changed along with it, so both agree on where the
    // pointer is.
    ASSERT_EQ(warps.size(), 1u);
    EXPECT_EQ(warps[0], (qui2::Vec2i{300, 200}));
    EXPECT_EQ(ctx->io.mouse_pos, (qui2::Vec2i{300, 200}));

    // A pen keeps its arrow where it is.
    ctx->io.is_mouse_pen = true;
    control();
    EXPECT_EQ(ctx->io.mouse_cursor, qui2::Mouse_Cursor::Default);
    EXPECT_EQ(warps.size(), 1u);
}

// A middle drag moves the scene at the pivot with the pointer, whatever the
// distance, the projection or the camera's frame in the view; Shift in the
// Default kind five times slower.
TEST_F(Navigation, APanKeepsThePivotUnderThePointer) {
    struct Case {
        const char* what;
        graph::Camera_Projection projection;
        double distance;
        bool default_camera;
        qui2::Modifiers mods;
        double follows; // of the pointer's movement
    };
    using P = graph::Camera_Projection;
    const qui2::Modifiers shift = qui2::bit(qui2::Modifier_Key::Shift);
    const Case cases[] = {
        {"near", P::Perspective, 10, true, 0, 1},
        {"far", P::Perspective, 300, true, 0, 1},
        {"a camera's frame inside the view", P::Perspective, 40, false, 0, 1},
        {"orthographic", P::Orthographic, 10, true, 0, 1},
        {"Shift", P::Perspective, 10, true, shift, 0.2},
    };
    // The view is twice as wide as it is high while the camera's resolution below is square, so
    // the camera's frame and the view differ in shape. That is what the row with default_camera
    // false relies on.
    const std::array<int32_t, 4> view{50, 20, 800, 400};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        camera->exposed.projection = c.projection;
        camera->exposed.orthographic_width = 30;
        camera->distance = c.distance;
        camera->display_resolution = {graph::Integer{1000}, graph::Integer{1000}};
        app::update_camera_node(*camera);
        const Vec3 pivot = pivot_of(*camera);
        // Remembers where the pivot appears on screen before the drag. The same world point is
        // projected again afterwards, so the difference is how far the picture moved.
        const std::array<double, 2> before = app::world_to_view(nullptr, pivot, *camera, c.default_camera, view);
        ctx->io.mouse_down = qui2::bit(qui2::Mouse_Button::Middle);
        ctx->io.modifiers = c.mods;
        ctx->io.mouse_delta = {60, -25};
        // The scale is worked out for this camera and view and passed in, which makes the result
        // independent of distance and projection. A fixed scale would fit one distance only.
        app::camera_control(*ctx, *camera, 77, settings, transition,
                            app::camera_pan_metres_per_pixel(nullptr, *camera, c.default_camera, view));
        // Projected with no update_camera_node in between, so the pan must already show in the
        // values that world_to_view reads.
        const std::array<double, 2> after = app::world_to_view(nullptr, pivot, *camera, c.default_camera, view);
        // The picture must follow the pointer by (60, -25) pixels, or by (12, -5) with Shift,
        // where the factor is 0.2.
        EXPECT_NEAR(after[0] - before[0], 60 * c.follows, 1e-6);
        EXPECT_NEAR(after[1] - before[1], -25 * c.follows, 1e-6);
    }
    // A view without size has no metres per pixel, so the constant replaces a division by zero.
    EXPECT_EQ(app::camera_pan_metres_per_pixel(nullptr, *camera, true, {0, 0, 0, 0}), app::CAMERA_MOVE_SPEED)
        << "no view: the fixed speed";
}

// Holds W and D together to check that the directions are combined before the speed is applied.
// Moving diagonally must not be faster than moving straight.
TEST_F(Navigation, HeldKeysMoveOneMetrePerFrameWithTheRightButton) {
    ctx->io.mouse_down = qui2::bit(qui2::Mouse_Button::Right);
    ctx->io.key_down.set(size_t(qui2::Key::W));
    ctx->io.key_down.set(size_t(qui2::Key::D));
    const Vec3 start = camera->exposed.position;
    // Copied before the step, as the expected movement is along the directions the camera had when
    // the keys were read.
    const Vec3 f = camera->forward, r = camera->right;
    control();
    const Vec3 p = camera->exposed.position;
    // Forward and right are perpendicular unit vectors, so their sum is sqrt(2) long. Scaling by 1
    // / sqrt(2) brings the step back to 1 metre.
    const double k = 1 / std::sqrt(2.0);
    for (int i = 0; i < 3; i++) EXPECT_NEAR(p[i] - start[i], (f[i] + r[i]) * k, 1e-9);
    EXPECT_NEAR(distance_between(p, start), 1.0, 1e-9);

    // Shift makes the Default kind five times slower.
    ctx->io.modifiers = qui2::bit(qui2::Modifier_Key::Shift);
    // The keys are still down in the context, so the second call moves again. Measuring from this
    // position isolates the slower step of 0.2.
    const Vec3 again = camera->exposed.position;
    control();
    EXPECT_NEAR(distance_between(camera->exposed.position, again), 0.2, 1e-9);
}

TEST_F(Navigation, MouseMappingOfEachControlKind) {
    using qui2::Modifier_Key;
    using qui2::Mouse_Button;
    using K = app::Camera_Control_Kind;
    // The controls do not report which operation ran, so the test deduces it from what changed in
    // the camera.
    enum Op { None, Orbit, Pan, Zoom };
    const qui2::Mouse_Buttons L = qui2::bit(Mouse_Button::Left), M = qui2::bit(Mouse_Button::Middle),
                              Rt = qui2::bit(Mouse_Button::Right);
    const qui2::Modifiers ctrl = qui2::bit(Modifier_Key::Ctrl), shift = qui2::bit(Modifier_Key::Shift),
                          alt = qui2::bit(Modifier_Key::Alt);
    struct Case {
        const char* name;
        K kind;
        qui2::Mouse_Buttons down;
        qui2::Modifiers mods;
        Op op;
        // Rows that do not zoom leave this out and expect the starting distance of 10. The zoom
        // rows expect 9.5, a factor of 0.95 for 20 pixels.
        double distance = 10; // after a drag of 20 px upwards
    } cases[] = {
        {"default left orbits", K::Default, L, 0, Orbit},
        {"default ctrl+left zooms by the drag", K::Default, L, ctrl, Zoom, 9.5},
        {"default middle pans", K::Default, M, 0, Pan},
        {"blender middle orbits", K::Blender, M, 0, Orbit},
        {"blender shift+middle pans", K::Blender, M, shift, Pan},
        {"blender ctrl+middle zooms", K::Blender, M, ctrl, Zoom, 9.5},
        {"blender alt+middle does nothing", K::Blender, M, alt, None},
        {"blender left does nothing", K::Blender, L, 0, None},
        {"industry needs alt", K::Industry_Compatible, L, 0, None},
        {"industry alt+left orbits", K::Industry_Compatible, L, alt, Orbit},
        {"industry alt+middle pans", K::Industry_Compatible, M, alt, Pan},
        {"industry alt+right zooms", K::Industry_Compatible, Rt, alt, Zoom, 9.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        settings.control_kind = c.kind;
        ctx->io.mouse_down = c.down;
        ctx->io.modifiers = c.mods;
        // The drag is vertical because an orbit is recognised by its pitch; a horizontal drag
        // would turn only the yaw and go unnoticed.
        ctx->io.mouse_delta = {0, -20};
        const Vec3 start = camera->exposed.position;
        control();
        const bool turned = camera->exposed.pitch != 0;
        const bool moved = camera->exposed.position != start;
        Op op = None;
        // The order of the tests matters. An orbit also moves the camera around its pivot and a
        // zoom moves it along its view direction, so a changed position means a pan only after the
        // pitch and the distance have been ruled out.
        if (turned) op = Orbit;
        else if (camera->distance != 10) op = Zoom;
        else if (moved) op = Pan;
        EXPECT_EQ(op, c.op);
        EXPECT_NEAR(camera->distance, c.distance, 1e-9);
        // The flag has to be set exactly when an operation ran, so a combination that is not
        // mapped must leave the camera marked as untouched.
        EXPECT_EQ(camera->moved_by_input, c.op != None);
    }
}

// Both inputs zoom in the same frame, a drag of 200 pixels and one notch of the wheel. The result
// is 10 * 0.9025, the notch alone, so the two are not added up.
TEST_F(Navigation, TheWheelWinsOverADragZoomInTheSameFrame) {
    ctx->io.mouse_down = qui2::bit(qui2::Mouse_Button::Left);
    ctx->io.modifiers = qui2::bit(qui2::Modifier_Key::Ctrl);
    ctx->io.mouse_delta = {0, -200};
    ctx->io.scroll_delta = {0, 40};
    control();
    EXPECT_NEAR(camera->distance, 9.025, 1e-9);
}

// A locked camera ignores the wheel and puts its reason in the status bar. Exactly one entry is
// expected, which relies on SetUp having emptied the list.
TEST_F(Navigation, LockedOrOverriddenCamerasOnlyShowWhy) {
    camera->locked = true;
    ctx->io.scroll_delta = {0, 40};
    control();
    EXPECT_FALSE(camera->moved_by_input);
    EXPECT_EQ(camera->distance, 10);
    ASSERT_EQ(app::ui_state().status_bar_items.size(), 1u);
    EXPECT_EQ(app::ui_state().status_bar_items[0].text, "Camera is Locked");
}

// The hints narrow to what can still be reached from the buttons and modifiers held. In the
// Default kind, holding the left button keeps both left-click entries, while holding Ctrl keeps
// only the one that needs Ctrl. The lists are compared in order, as that is the order they are
// shown in.
TEST(CameraHints, TableForEachControlKind) {
    using qui2::Modifier_Key;
    using qui2::Mouse_Button;
    using K = app::Camera_Control_Kind;
    struct Case {
        const char* name;
        K kind;
        qui2::Mouse_Buttons down;
        qui2::Modifiers mods;
        std::vector<std::string> keys;
    } cases[] = {
        {"default, idle", K::Default, 0, 0,
         {"Left Click", "Middle Click", "Right Click", "Right Click+W/A/S/D", "Right Click+Q/E", "Ctrl+Left Click"}},
        {"default, left held", K::Default, qui2::bit(Mouse_Button::Left), 0, {"Left Click", "Ctrl+Left Click"}},
        {"default, ctrl", K::Default, 0, qui2::bit(Modifier_Key::Ctrl), {"Ctrl+Left Click"}},
        {"blender, idle", K::Blender, 0, 0, {"Middle Click", "Ctrl+Middle Click", "Shift+Middle Click"}},
        {"blender, shift", K::Blender, 0, qui2::bit(Modifier_Key::Shift), {"Shift+Middle Click"}},
        {"industry, idle", K::Industry_Compatible, 0, 0, {"Alt+Left Click", "Alt+Middle Click", "Alt+Right Click"}},
        {"industry, right held", K::Industry_Compatible, qui2::bit(Mouse_Button::Right), 0, {"Alt+Right Click"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> keys;
        // The keys are copied into strings so that the vectors compare by content and a failure
        // prints both lists.
        for (const app::Camera_Hint& h : app::camera_control_hints(c.kind, c.down, c.mods)) keys.emplace_back(h.key);
        EXPECT_EQ(keys, c.keys);
    }
    // These indices rely on the order checked above: entry 0 of the Default kind is the left
    // click, and entry 2 of the industry kind is Alt with the right button.
    EXPECT_EQ(app::camera_control_hints(K::Default, 0, 0)[0].description, "Camera Rotate");
    EXPECT_EQ(app::camera_control_hints(K::Industry_Compatible, 0, 0)[2].description, "Camera Zoom");
}

// Drives a transition by setting the clock by hand. The command only starts it; each later update
// computes the yaw for the current time and marks it inactive at the end.
TEST_F(Navigation, FrontViewTakesPointThreeSecondsWithSmoothWeight) {
    app::Project project;
    ctx->current_time = 0;
    camera->exposed.yaw = 60;
    app::update_camera_node(*camera);
    const Vec3 pivot = pivot_of(*camera);
    qui2::perform_shortcut(*ctx, "camera-front");
    // The shortcut has to be performed first, because this call is what reads it and fills in the
    // project's transition.
    app::camera_keyboard_commands(*ctx, *camera, project);
    app::Camera_Transition& tr = project.camera_transition;
    ASSERT_TRUE(tr.active);
    const Effective before = effective(*camera);

    struct Step {
        double at, weight;
        bool active;
    } steps[] = {{0.075, 0.15625, true}, {0.15, 0.5, true}, {0.3, 1.0, false}};
    // With t as the fraction of 0.3 s, the weight is 3t² - 2t³. At 0.075 s t is 0.25, so the
    // weight is 0.1875 - 0.03125 = 0.15625 and the yaw is 60 + 120 * 0.15625 = 78.75.
    for (const Step& s : steps) {
        ctx->current_time = s.at;
        app::update_camera_transition(*ctx, tr, *camera);
        EXPECT_NEAR(camera->exposed.yaw, 60 + (180 - 60) * s.weight, 1e-9) << s.at;
        EXPECT_EQ(tr.active, s.active) << s.at;
        EXPECT_EQ(effective(*camera), before); // exposed and distance only
    }
    app::update_camera_node(*camera);
    EXPECT_LT(distance_between(pivot_of(*camera), pivot), 1e-9);
    EXPECT_DOUBLE_EQ(camera->distance, 10);

    // A drag during a transition stops it.
    qui2::perform_shortcut(*ctx, "camera-top");
    app::camera_keyboard_commands(*ctx, *camera, project);
    ASSERT_TRUE(tr.active);
    ctx->io.mouse_down = qui2::bit(qui2::Mouse_Button::Left);
    ctx->io.mouse_delta = {3, 0};
    // The project's transition is passed instead of the fixture's own, so the drag meets the one
    // that is running. Otherwise both would write the yaw.
    app::camera_control(*ctx, *camera, 77, settings, tr);
    EXPECT_FALSE(tr.active);
}

// The same direction: the angles differ by whole turns.
testing::AssertionResult same_angle(double a, double b) {
    // std::remainder takes off the nearest whole number of turns and leaves a value in -180..180.
    // For 210 and -150 the difference is 360 and the remainder 0, so they count as equal.
    const double d = std::remainder(a - b, 360.0);
    if (std::abs(d) < 1e-9) return testing::AssertionSuccess();
    return testing::AssertionFailure() << a << " and " << b << " differ by " << d << " degrees";
}

TEST(CameraTransition, AnglesTurnTheShortWay) {
    struct Case {
        // w is the weight after easing, not the time, so the values between the ends follow a
        // straight line.
        double from, to, w, want;
    };
    // The result is not brought back to a fixed range, and at weight 1 it may differ from the
    // requested angle by whole turns: from -90 to 90 ends at -270, which is the same direction.
    // Callers have to compare directions, not numbers.
    const Case cases[] = {
        {170, -170, 0.5, -180}, // 20 degrees through 180: 170 is taken as -190
        {-170, 170, 0.5, -180},
        {10, 50, 0.25, 20},
        {-90, 90, 1, -270}, // exactly 180 apart: the larger is rewrapped
        {30.5, 210.5, 0.5, -59.5}, // the roll to the opposite side turns the negative way
        {30.5, 210.5, 1, -149.5},
        {-149.5, 30.5, 1, -329.5},
        {-329.5, -149.5, 1, -149.5}, // and back the positive way
        // From a yaw at or past 180 the rewrapped angles lie one and a half
        // turns apart: the start is taken a whole turn nearer.
        {200, 380, 0, -160},
        {200, 380, 0.5, -250},
        {200, 380, 1, -340},
        {180, 360, 1, -360},
        {359, 539, 1, -181},
        {-400, -100, 0.5, -70}, // below -360: 300 apart, turned 60 from -40
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " to " << c.to << " at " << c.w);
        EXPECT_DOUBLE_EQ(app::camera_transition_value(c.from, c.to, c.w), c.want);
    }
}

// "camera-roll-right" swings the negative way by half a turn from every
// yaw, and pressing it again and again keeps the stored yaw within the
// parameter's -360..360: a quarter of the time in, the eased weight is
// 0.15625.
TEST_F(Navigation, RollRightTurnsHalfARoundTheNegativeWay) {
    for (double yaw : {30.5, -170.0, 200.0, 359.0}) {
        SCOPED_TRACE(yaw);
        // A new project for each yaw starts with no transition running, so a case cannot inherit
        // one from the yaw before it.
        app::Project project;
        camera->exposed.yaw = yaw;
        double now = 50;
        // Each press starts from where the last one ended, which is how an angle could creep out
        // of range. From 30.5 the yaw goes to -149.5, then -329.5, and then back to -149.5 instead
        // of on to -509.5.
        for (int press = 0; press < 4; press++) {
            SCOPED_TRACE(press);
            app::update_camera_node(*camera);
            // Read after the update above, so it is the yaw the last press ended on.
            const double from = camera->yaw;
            ctx->current_time = now;
            qui2::perform_shortcut(*ctx, "camera-roll-right");
            app::camera_keyboard_commands(*ctx, *camera, project);
            ASSERT_TRUE(project.camera_transition.active);
            ctx->current_time = now + 0.075;
            app::update_camera_transition(*ctx, project.camera_transition, *camera);
            const double quarter = camera->exposed.yaw;
            // 0.4 s lies past the 0.3 s duration, so the weight is held at 1 and the transition
            // ends on its target instead of overshooting.
            ctx->current_time = now + 0.4;
            app::update_camera_transition(*ctx, project.camera_transition, *camera);
            EXPECT_FALSE(project.camera_transition.active);
            const double end = camera->exposed.yaw;
            EXPECT_TRUE(same_angle(end, from + 180));
            EXPECT_GE(end, -360);
            EXPECT_LE(end, 360);
            // A quarter of the way along the same half turn.
            const double sign = std::remainder(quarter - from, 360.0) < 0 ? -1 : 1;
            EXPECT_TRUE(same_angle(quarter, from + sign * 180 * 0.15625));
            // Later presses may turn the positive way to stay within the range, so only the first
            // has a fixed direction.
            if (press == 0) {
                EXPECT_EQ(sign, -1) << "the first press turns the negative way";
            }
            // One second is longer than the transition, so each press begins after the last one
            // has finished.
            now += 1;
        }
    }
}

TEST_F(Navigation, OrbitCommandLandsInOneFrame) {
    app::Project project;
    ctx->current_time = 50;
    qui2::perform_shortcut(*ctx, "camera-orbit-left");
    qui2::perform_shortcut(*ctx, "camera-orbit-right"); // not consumed: the first one wins
    app::camera_keyboard_commands(*ctx, *camera, project);
    // The clock has not advanced since the command, yet the transition is already finished: an
    // orbit step has no duration and takes its full 15 degrees in the first update.
    app::update_camera_transition(*ctx, project.camera_transition, *camera);
    EXPECT_FALSE(project.camera_transition.active);
    EXPECT_DOUBLE_EQ(camera->exposed.yaw, -15);
    // Only one camera command is taken per call, so the second shortcut is still pending
    // afterwards.
    EXPECT_TRUE(qui2::shortcut_performed(*ctx, "camera-orbit-right"));
}

// Covers a target at the camera's own position, where there is no direction to look in, and then
// one off to the side.
TEST_F(Navigation, FocusFromTheTargetItselfKeepsTheView) {
    graph::Graph_Context* g = graph::new_context();
    app::Project* project = app::new_project_with_graph(g);
    graph::Node* light = graph::add_node_without_selecting(g, graph::Node_Kind::Light_Point);
    // The command looks at the selected node, so the light has to be selected before the shortcut
    // is read.
    graph::set_selected_node(g, light);
    auto* point = graph::node_cast<graph::Node_Light_Point>(light);

    // The vector to the target has zero length, and normalising it would fill the angles with NaN.
    // The command has to leave pitch and yaw as they are.
    point->light_position = camera->position; // the camera sits on the target
    const auto pitch = camera->exposed.pitch, yaw = camera->exposed.yaw;
    qui2::perform_shortcut(*ctx, "focus-camera-on-active");
    app::camera_keyboard_commands(*ctx, *camera, *project);
    EXPECT_EQ(camera->exposed.pitch, pitch);
    EXPECT_EQ(camera->exposed.yaw, yaw);
    EXPECT_TRUE(std::isfinite(camera->forward[0]) && std::isfinite(camera->forward[1]));

    // The camera is at (0, -10, 0), so the light is 10 metres along x at the same height. Facing
    // it takes a yaw of -90 and no pitch.
    point->light_position = {10, -10, 0}; // to the right: yaw turns
    qui2::perform_shortcut(*ctx, "focus-camera-on-active");
    app::camera_keyboard_commands(*ctx, *camera, *project);
    // Checked straight after the command with no transition update, so the focus sets the exposed
    // angles at once instead of easing towards them.
    EXPECT_NEAR(camera->exposed.yaw, -90, 1e-6);
    EXPECT_NEAR(camera->exposed.pitch, 0, 1e-6);
    app::delete_project(project);
}

TEST_F(Navigation, ProjectionAndNearPlane) {
    // The camera's own position has depth zero and counts as behind, which keeps a later
    // perspective division from dividing by zero.
    EXPECT_TRUE(app::is_behind_camera(camera->position, *camera));
    const Vec3 ahead{camera->position[0] + 5 * camera->forward[0], camera->position[1] + 5 * camera->forward[1],
                     camera->position[2] + 5 * camera->forward[2]};
    EXPECT_FALSE(app::is_behind_camera(ahead, *camera));
    // A point straight ahead must land in the centre of the view. The view's own offset is
    // included: 10 + 800 / 2 = 410 and 20 + 400 / 2 = 220.
    const std::array<double, 2> s = app::world_to_view(nullptr, ahead, *camera, true, {10, 20, 800, 400});
    EXPECT_NEAR(s[0], 410, 1e-9);
    EXPECT_NEAR(s[1], 220, 1e-9);
}

} // namespace
