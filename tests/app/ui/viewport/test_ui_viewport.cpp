// The viewport panel's pieces: frame bars, entity icons, autokey of the view
// camera, the gizmo's handles and input, the menu's names and marks, the
// checklist heading, the statistics, the tab and manipulator commands.

#include <gtest/gtest.h>

#include <cmath>

#include "app/core/config.h"
#include "app/ui/viewport/ui_viewport.h"
#include "graph/automation.h"
#include "graph/node_camera.h"
#include "graph/node_collider.h"
#include "graph/node_light_directional.h"
#include "graph/node_light_point.h"
#include "graph/node_light_spot.h"
#include "graph/registry.h"
#include "overlay/manip_util.h"
#include "qui2/control.h"
#include "qui2/qui.h"
#include "qui2/shortcuts.h"

namespace {

using graph::Node_Kind;

// Runs the viewport panel's helpers on hand-built input and compares the rectangles, names, texts
// and ids they return or leave behind. Tests that create graph nodes need the global node registry
// first; it is filled when not yet complete, so suites can share it within one process. The gizmo
// tests stand in for the UI frame loop: a helper writes mouse state into a bare context, one call
// per frame, and the order of hover, press, hold and release decides the outcome. The command
// tests queue shortcuts in a context and then poll them. Several tests are sequences whose later
// checks rest on state left by earlier steps, so their steps cannot be reordered freely.
struct Registry_Once : ::testing::Test {
    static void SetUpTestSuite() {
        if (!graph::global_registry().completed) graph::init_registry();
    }
};

// [SECTION] Render view

TEST(ViewportFrameBars, DarkenOutsideTheCameraFrame) {
    // The expected numbers follow from an image size cut to whole pixels. In the wide view 500 *
    // 1920 / 1080 = 888.9 becomes 888, which leaves 112, so 56 on each side, and the second bar
    // starts at 10 + 56 + 888 = 954. In the tall view the image is 281 high, 719 remain, and the
    // odd pixel goes to the second bar: 359 and 360.
    struct Case {
        const char* name;
        qui2::Rect view;
        std::array<double, 2> display;
        // The first bar is the left or top one, the second the right or bottom one. Together with
        // the image they cover the view without a gap, and a bar with nothing to cover keeps its
        // place with a zero width or height.
        qui2::Rect first, second;
    } cases[] = {
        {"wide view: pillar bars", {10, 20, 1000, 500}, {1920, 1080}, {10, 20, 56, 500}, {954, 20, 56, 500}},
        {"tall view: letter bars", {0, 0, 500, 1000}, {1920, 1080}, {0, 0, 500, 359}, {0, 640, 500, 360}},
        {"equal aspects: empty bars", {0, 0, 1920, 1080}, {1920, 1080}, {0, 0, 1920, 0}, {0, 1080, 1920, 0}},
        {"zero height view", {0, 0, 100, 0}, {1920, 1080}, {0, 0, 50, 0}, {50, 0, 50, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::array<qui2::Rect, 2> bars = app::viewport_frame_bars(c.view, c.display);
        EXPECT_EQ(bars[0], c.first);
        EXPECT_EQ(bars[1], c.second);
    }
}

// Keeps each node made through make() so that TearDown can delete it. Tests using this fixture
// must not delete such a node themselves, or it would be deleted twice.
struct ViewportIcons : Registry_Once {
    std::vector<graph::Node*> nodes;
    graph::Node* make(Node_Kind kind) {
        nodes.push_back(graph::new_node(kind));
        return nodes.back();
    }
    void TearDown() override {
        for (graph::Node* n : nodes) graph::delete_node(n);
    }
};

// Reduces the icons to their names, in order, so that one comparison covers the number of icons,
// their sequence and the active variants.
std::vector<std::string> icon_names(const std::vector<app::Viewport_Icon>& icons) {
    std::vector<std::string> out;
    for (const app::Viewport_Icon& i : icons) out.push_back(i.icon);
    return out;
}

TEST_F(ViewportIcons, TableByKindAndSelection) {
    graph::Node* dir = make(Node_Kind::Light_Directional);
    auto* d = graph::node_cast<graph::Node_Light_Directional>(dir);
    // A light defined by positions has a target point of its own, which is what gives it a second
    // icon. The spot light below is defined by angles and therefore shows one icon even when
    // active.
    d->light_dir_definition = graph::Dir_Light_Definition_Type::Positions;
    d->light_source_position = {1, 2, 3};
    d->light_target_position = {4, 5, 6};
    graph::Node* spot = make(Node_Kind::Light_Spot);
    graph::node_cast<graph::Node_Light_Spot>(spot)->light_dir_definition = graph::Spot_Light_Definition_Type::Angles;
    graph::Node* point = make(Node_Kind::Light_Point);
    graph::Node* shape = make(Node_Kind::Shape_Primitive);
    graph::Node* collider = make(Node_Kind::Collider);

    struct Case {
        const char* name;
        graph::Node* node;
        bool active;
        // Which handle of the directional light is selected: 0 is the source, 1 the target. It
        // decides which of the two icon names carries the "_active" ending.
        int64_t part;
        std::vector<std::string> icons;
    } cases[] = {
        {"directional, positions, active, own handle", dir, true, 0,
         {"light_dir_viewport_active", "light_dir_target_viewport"}},
        {"directional, positions, active, target handle", dir, true, 1,
         {"light_dir_viewport", "light_dir_target_viewport_active"}},
        {"directional, not active: the source only", dir, false, 0, {"light_dir_viewport"}},
        {"spot by angles, active: no target icon", spot, true, 0, {"light_spot_viewport_active"}},
        {"point light, active", point, true, 0, {"light_point_viewport_active"}},
        {"point light", point, false, 0, {"light_point_viewport"}},
        {"a shape has none", shape, true, 0, {}},
        {"collider: the node icon", collider, false, 0, {"collider_node_red_small"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before each call because the icon names are read from the node's present state. The
        // cases for other nodes are unaffected by it.
        d->active_part = c.part;
        EXPECT_EQ(icon_names(app::viewport_icons_for_node(c.node, c.active)), c.icons);
    }
    // Back to the source handle: the inert checks below depend on part 0 being the selected one.
    d->active_part = 0;
    const std::vector<app::Viewport_Icon> two = app::viewport_icons_for_node(dir, true);
    // The source comes first and the target second. That order matters because viewport_icon_inert
    // identifies an icon by its index in this list.
    EXPECT_EQ(two[0].position, (graph::Vec3{1, 2, 3}));
    EXPECT_EQ(two[1].position, (graph::Vec3{4, 5, 6}));
    // The selected handle's icon takes no clicks, the other one does.
    EXPECT_TRUE(app::viewport_icon_inert(dir, true, 2, 0));
    // The last two arguments are the number of icons and the index asked about. With part 0
    // selected, index 0 of 2 is inert and index 1 stays clickable, so the user can move the
    // selection to the target.
    EXPECT_FALSE(app::viewport_icon_inert(dir, true, 2, 1));
    // A node with a single icon has no other handle to switch to, so its icon is inert exactly
    // while the node is active.
    EXPECT_TRUE(app::viewport_icon_inert(point, true, 1, 0));
    EXPECT_FALSE(app::viewport_icon_inert(point, false, 1, 0));
}

TEST_F(ViewportIcons, AutokeyOnlyWhilePausedWithAutokeyOn) {
    graph::Node* node = make(Node_Kind::Camera);
    auto* camera = graph::node_cast<graph::Node_Camera>(node);
    const graph::Node_Info& info = *node->info;
    const int64_t position = info.parameter_name_map.at("exposed.position");
    const int64_t fov = info.parameter_name_map.at("exposed.field_of_view");
    // Both parameters get an automation before the calls. Without one on the field of view, a
    // missing key there would prove nothing, since there would be no lane to put it in.
    graph::add_parameter_automation(node, position);
    graph::add_parameter_automation(node, fov);
    app::Project project;
    project.time = 2.0;
    // Counts the keys of the first lane only. The at() lookup throws when the parameter has no
    // automation, so it must not be called before the two set-up calls above.
    auto keys = [&](int64_t index) { return node->parameter_automation.at(index).lanes[0].keys.size(); };

    struct Case {
        const char* name;
        bool playing, autokey;
        // The cases share one camera and keys pile up on it, so the two that must add nothing come
        // first. With the paused case at the front, the others would find its key and fail.
        size_t keys;
    } cases[] = {{"playing", true, true, 0}, {"autokey off", false, false, 0}, {"paused, autokey on", false, true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        project.playing = c.playing;
        app::autokey_view_camera(*camera, project, c.autokey);
        EXPECT_EQ(keys(position), c.keys);
    }
    // The key is placed at the project's time, set to 2.0 above, and not at zero or at the lane's
    // end.
    EXPECT_EQ(node->parameter_automation.at(position).lanes[0].keys[0]->time, 2.0);
    // Only the four pose parameters are keyed.
    EXPECT_EQ(keys(fov), 0u);
    // The same time again updates the key in place.
    app::autokey_view_camera(*camera, project, true);
    EXPECT_EQ(keys(position), 1u);
}

TEST(FixedSizeViewport, TypedSizesStayWithinTheTexture) {
    // Typed sizes are cut to whole pixels (800.9 gives 800) and held within 1 and the texture's
    // size. The NaN case needs care because each ordered comparison with it is false, and 1e12 has
    // to be limited before it becomes an int32_t, which cannot hold it.
    const std::pair<double, int32_t> cases[] = {{800.9, 800}, {0, 1}, {-5, 1}, {std::nan(""), 1}, {1e12, 1920}, {1920, 1920}};
    for (const auto& [typed, kept] : cases) EXPECT_EQ(app::fixed_viewport_dimension(typed, 1920), kept) << typed;
}

// [SECTION] Camera gizmo

TEST(CameraGizmo, HandlesOfTheFrontView) {
    // Pitch 0, yaw 180: looking along -Y with +Z up.
    const std::array<app::Gizmo_Handle, 6> h = app::camera_gizmo_handles({0, -1, 0}, {0, 0, 1});
    // The array is sorted for drawing, farthest handle first, so a handle has to be looked up by
    // its axis number: 0, 1, 2 for +X, +Y, +Z and 3, 4, 5 for their opposites. The index found is
    // thus also its place in the drawing order.
    auto find = [&](int64_t axis) {
        for (size_t i = 0; i < h.size(); i++)
            if (h[i].axis == axis) return i;
        return size_t(99);
    };
    const app::Gizmo_Handle& z = h[find(2)];
    EXPECT_NEAR(z.direction[0], 0, 1e-12);
    // Screen y grows downwards, so a handle above the centre has a negative second component.
    EXPECT_NEAR(z.direction[1], -1, 1e-12); // straight above the centre
    // The screen's right is forward x up = (0, -1, 0) x (0, 0, 1) = (-1, 0, 0), so +X comes out at
    // -1 across.
    EXPECT_LT(h[find(0)].direction[0], -0.99); // +X to the left
    EXPECT_EQ(find(1), 5u);                   // +Y points at the viewer: drawn last
    EXPECT_EQ(find(4), 0u);                   // -Y drawn first
    // The third component is the depth along the view direction. It is negative towards the
    // viewer: (0, 1, 0) . (0, -1, 0) = -1.
    EXPECT_NEAR(h[5].direction[2], -1, 1e-12);
    EXPECT_EQ(z.label, "Z");
    // The handles of the negative axes carry no letter, which the empty label expresses.
    EXPECT_EQ(h[find(5)].label, "");
    // Clicking +Z takes the camera above the scene, looking straight down, hence -90. Clicking -Z
    // gives the view from below.
    EXPECT_EQ(z.target_pitch, -90);
    EXPECT_EQ(h[find(5)].target_pitch, 90);
    EXPECT_EQ(h[find(1)].target_yaw, 180);

    // Ties keep +X, +Y, +Z, -X, -Y, -Z: the three farthest are dimmed.
    const qui2::Color far = app::camera_gizmo_handle_color(h[find(4)], 0);
    EXPECT_EQ(far, (qui2::Color{0, 114, 0, 215}));
    // The second argument is the handle's place in the drawing order, and it alone picks the shade
    // here: place 0 is among the three dimmed ones, place 4 is not. The colour itself comes from
    // the handle's axis.
    const qui2::Color near = app::camera_gizmo_handle_color(h[find(0)], 4);
    EXPECT_EQ(near, (qui2::Color{255, 0, 61, 255}));
}

// Drives the gizmo without a running UI. SetUp puts one window on the stack and under the mouse,
// opens the clip area to the whole view and points the camera to the front, so that the handle
// positions are known numbers.
struct GizmoInput : Registry_Once {
    qui2::Context* ctx = nullptr;
    qui2::Window window;
    graph::Node* node = nullptr;
    graph::Node_Camera* camera = nullptr;
    app::Camera_Control_Settings settings = app::default_camera_control_settings;
    app::Camera_Transition transition;
    const qui2::Rect view{0, 0, 400, 300};
    // The gizmo's unit of length in pixels. With R = 10 in a 400 x 300 view the centre is (60,
    // 240), 6R from the left and bottom edges, and the handles reach 4R = 40 px from it.
    static constexpr float R = 10;

    void SetUp() override {
        ctx = qui2::create_context(base::context().allocator);
        ctx->window_stack.push_back(&window);
        ctx->hover_window = &window;
        ctx->clip_stack.push_back(view);
        node = graph::new_node(Node_Kind::Camera);
        camera = graph::node_cast<graph::Node_Camera>(node);
        camera->exposed = {};
        camera->exposed.yaw = 180; // front view
        camera->distance = 10;
        // The handles are placed from the camera's derived state, which has to be brought up to
        // date after yaw or distance is set by hand.
        app::update_camera_node(*camera);
        // The drag distance is a global, so it outlives a test. A rest from an earlier drag would
        // turn the next click into an orbit.
        app::gizmo_drag_distance = 0;
        // Ids are hashed together with the id stack, so the gizmo's own parent id is pushed here.
        // It makes axis_id() yield the same values as the handles inside camera_gizmo_interact.
        qui2::push_id_raw(*ctx, qui2::get_id(*ctx, "##camera-gizmo-widget"));
    }
    void TearDown() override {
        // The stacks are emptied before the context goes, since they hold a pointer to the window,
        // which belongs to the fixture and not to the context.
        ctx->id_stack.clear();
        ctx->window_stack.clear();
        ctx->clip_stack.clear();
        graph::delete_node(node);
        qui2::destroy_context(ctx);
    }
    // One frame with the mouse at p.
    bool frame(qui2::Vec2i p, qui2::Mouse_Buttons down, qui2::Mouse_Buttons pressed, qui2::Mouse_Buttons released) {
        // Done by hand because no UI frame is begun here: the widget code compares this frame's
        // active id with the last one's to tell a fresh press from a held button.
        ctx->last_active_id = ctx->active_id;
        // Must come before mouse_pos is overwritten, otherwise the delta would be zero in each
        // frame and no drag could be seen.
        ctx->io.mouse_delta = {p.x - ctx->io.mouse_pos.x, p.y - ctx->io.mouse_pos.y};
        ctx->io.mouse_pos = p;
        if (pressed) ctx->io.mouse_pressed_pos = p;
        ctx->io.mouse_down = down;
        ctx->io.mouse_pressed = pressed;
        ctx->io.mouse_released = released;
        // The result is true in a frame in which a held handle is being dragged, and false on the
        // frame of the release.
        return app::camera_gizmo_interact(*ctx, *camera, view, R, settings, transition);
    }
    uint64_t axis_id(int64_t axis) { return qui2::get_id(*ctx, "axis-" + std::to_string(axis)); }
};

TEST_F(GizmoInput, TheFartherOfOverlappingHandlesTakesTheHover) {
    // C = (60, 240); +Y and -Y both sit on C, -Y is the farther one.
    frame({60, 240}, 0, 0, 0);
    // In the front view both Y handles lie along the line of sight and fall on the same pixel, so
    // position alone cannot decide between them.
    EXPECT_EQ(ctx->hover_id, axis_id(4));
}

TEST_F(GizmoInput, ClickTurnsToTheAxisDragOrbits) {
    const qui2::Mouse_Buttons left = qui2::bit(qui2::Mouse_Button::Left);
    const qui2::Vec2i z_handle{60, 200}; // C + 4R up
    // A frame without buttons comes first, so that the handle is already hovered when the press
    // arrives.
    frame(z_handle, 0, 0, 0);
    ASSERT_EQ(ctx->hover_id, axis_id(2));
    frame(z_handle, left, left, 0); // the press makes it active; held from the next frame
    EXPECT_EQ(ctx->active_id, axis_id(2));
    EXPECT_TRUE(frame({61, 200}, left, 0, 0)); // 1 px: still a click
    EXPECT_EQ(ctx->active_id, axis_id(2));
    // The distance gathers over the held frames. On release it separates a click (here 1) from an
    // orbit (2 or more).
    EXPECT_EQ(app::gizmo_drag_distance, 1);
    EXPECT_FALSE(frame({61, 200}, 0, 0, left));
    ASSERT_TRUE(transition.active);
    EXPECT_EQ(transition.target_pitch, -90);
    EXPECT_EQ(transition.target_yaw, 0);
    EXPECT_EQ(app::gizmo_drag_distance, 0);

    // Two pixels or more: an orbit, no turn to the axis.
    transition = {};
    // Back to the front view, so that +Z lies at (60, 200) again whatever the first half did to
    // the camera.
    camera->exposed.yaw = 180;
    app::update_camera_node(*camera);
    frame(z_handle, 0, 0, 0);
    frame(z_handle, left, left, 0);
    frame({62, 200}, left, 0, 0);
    EXPECT_NE(camera->exposed.yaw, 180);
    frame({62, 200}, 0, 0, left);
    EXPECT_FALSE(transition.active);
}

TEST_F(GizmoInput, APressAndReleaseInOneFrameIsAClick) {
    const qui2::Mouse_Buttons left = qui2::bit(qui2::Mouse_Button::Left);
    const qui2::Vec2i z_handle{60, 200};
    frame(z_handle, 0, 0, 0);
    // The button is reported as pressed and released but not as down, as happens when both events
    // fall between two frames. There is no held frame, so the release has to be handled in the
    // frame of the press.
    frame(z_handle, 0, left, left);
    ASSERT_TRUE(transition.active);
    EXPECT_EQ(transition.target_pitch, -90);
    // The handle must let go at once, or it would stay active with no further release to end it.
    EXPECT_EQ(ctx->active_id, 0u);
    // Nothing more is reported in the next frame.
    transition = {};
    frame(z_handle, 0, 0, 0);
    EXPECT_FALSE(transition.active);
}

TEST_F(GizmoInput, LockedCameraIgnoresInput) {
    camera->locked = true;
    const qui2::Mouse_Buttons left = qui2::bit(qui2::Mouse_Button::Left);
    EXPECT_FALSE(frame({60, 200}, left, left, 0));
    // The move is 10 px, far past the click limit, so this covers both the orbit and the turn to
    // an axis.
    EXPECT_FALSE(frame({70, 200}, 0, 0, left));
    EXPECT_FALSE(transition.active);
    EXPECT_EQ(camera->exposed.yaw, 180);
}

// [SECTION] Menu bar

TEST_F(ViewportIcons, CameraNamesNumberUnlabelledCameras) {
    graph::Node* a = make(Node_Kind::Camera);
    graph::Node* b = make(Node_Kind::Camera);
    graph::Node* c = make(Node_Kind::Camera);
    a->label.clear();
    b->label = "Close-up";
    c->label.clear();
    const std::vector<graph::Node*> list{a, b, c};
    EXPECT_EQ(app::camera_display_name(a, list), "Camera 1");
    EXPECT_EQ(app::camera_display_name(b, list), "Close-up");
    // The number is the camera's place in the list counted from 1, and labelled cameras take a
    // place too. That is why c is 3 here and becomes 2 once b is left out.
    EXPECT_EQ(app::camera_display_name(c, list), "Camera 3");
    const std::vector<graph::Node*> without_label{a, c};
    EXPECT_EQ(app::camera_display_name(c, without_label), "Camera 2");
}

TEST(ViewportMenu, QualityMarkOnlyWhenEveryFieldMatches) {
    using P = app::Render_Quality_Preset_Type;
    app::Render_Quality_Settings q = app::render_quality_preset(P::High);
    EXPECT_TRUE(app::quality_matches_preset(q, P::High));
    EXPECT_FALSE(app::quality_matches_preset(q, P::Medium));
    EXPECT_FALSE(app::quality_matches_preset(q, P::Low));
    // One changed field is enough to clear all three marks. The value must differ from the one in
    // each preset, or the loop below would fail.
    q.raymarch_dithering_intensity = 0.75;
    for (P p : {P::Low, P::Medium, P::High}) EXPECT_FALSE(app::quality_matches_preset(q, p));
}

// [SECTION] Checklist and statistics

TEST(RenderChecklist, EmptyGraphListsTheFiveNodesUnderThePluralHeading) {
    // This test has no fixture, so it makes sure of the registry by itself.
    if (!graph::global_registry().completed) graph::init_registry();
    graph::Graph_Context* g = graph::new_context();
    // The order is part of the expectation: the panel's steps appear in the sequence in which the
    // errors are returned.
    const std::vector<std::string> steps = graph::get_all_graph_errors(g);
    EXPECT_EQ(steps, (std::vector<std::string>{"Create a \"Simulation\" node", "Create a \"Volume\" node",
                                                "Create a \"Scene\" node", "Create a \"Render\" node",
                                                "Create a \"Shading\" node"}));
    EXPECT_EQ(app::render_checklist_heading(steps.size()),
              "For the simulation to render the following steps needs to be taken:");
    EXPECT_EQ(app::render_checklist_heading(1), "For the simulation to render the following step needs to be taken:");
    graph::delete_context(g);
}

TEST(ViewportStats, RowsFromTheirInputs) {
    app::Viewport_Stats_Input in;
    in.resolution = {1280, 720};
    // 12345678 ns are 12.345678 ms, shown with two decimals as 12.35.
    in.simulate_ns = 12345678;
    in.render_ns = 0; // never recorded
    in.framerate = 59.94;
    // 3 * 2^29 bytes are 1.5 * 2^30. The ull suffix keeps the shift in 64 bits, since the result
    // of 8 << 30 does not fit into an int.
    in.vram_used = 3ull << 29; // 1.5 GiB
    in.vram_capacity = 8ull << 30;
    const auto rows = app::viewport_stats_rows(in);
    const std::pair<const char*, const char*> expected[] = {{"Resolution", "1280 x 720"},
                                                            {"Simulate, GPU", "12.35 ms"},
                                                            {"Render, GPU", "0.00 ms"},
                                                            {"UI Framerate", "59.9"},
                                                            {"VRAM", "1.5 / 8.0 GiB"}};
    for (size_t i = 0; i < rows.size(); i++) {
        EXPECT_EQ(rows[i].label, expected[i].first);
        EXPECT_EQ(rows[i].value, expected[i].second);
    }
}

TEST(ViewportStats, FramerateSkipsTheFirstInterval) {
    app::Frame_Time_Ring ring;
    // One time stamp makes no interval. The first call just stores it and reports 0, otherwise the
    // whole 1.7e9 seconds would count as a frame.
    EXPECT_EQ(app::frame_time_ring_update(ring, 1.7e9), 0.0);
    EXPECT_EQ(ring.count, 0);
    EXPECT_NEAR(app::frame_time_ring_update(ring, 1.7e9 + 0.5), 2.0, 1e-6);
    // The rate is the inverse of the mean interval: (0.5 + 0.25) / 2 = 0.375 s.
    EXPECT_NEAR(app::frame_time_ring_update(ring, 1.7e9 + 0.75), 1 / 0.375, 1e-6);
    // 32 more intervals of 0.1 ms push the older ones out: capped at 1000.
    double t = 1.7e9 + 0.75;
    double rate = 0;
    // Each step is 0.1 ms, or 10000 frames a second before the cap. If the interval of 0.25 s were
    // still in the ring, the mean would be about 7.9 ms and the rate only about 126.
    for (int i = 0; i < 32; i++) rate = app::frame_time_ring_update(ring, t += 0.0001);
    EXPECT_EQ(ring.count, 32);
    EXPECT_DOUBLE_EQ(rate, 1000.0);
}

// [SECTION] Commands

struct ViewportCommands : ViewportIcons {
    qui2::Context* ctx = nullptr;
    void SetUp() override { ctx = qui2::create_context(base::context().allocator); }
    // This override hides the one in ViewportIcons, so it has to be called explicitly or the nodes
    // would leak.
    void TearDown() override {
        qui2::destroy_context(ctx);
        ViewportIcons::TearDown();
    }
};

TEST_F(ViewportCommands, OnlyTheFirstTabRequestIsConsumed) {
    qui2::perform_shortcut(*ctx, "switch-tab-to-viewport");
    qui2::perform_shortcut(*ctx, "switch-tab-to-export");
    // A poll returns the tab's index, or -1 when nothing is pending, and takes one request at a
    // time. The second one therefore survives until the next frame.
    EXPECT_EQ(app::poll_viewport_tab_request(*ctx), 0);
    EXPECT_EQ(app::poll_viewport_tab_request(*ctx), 2); // still pending after the first frame's poll
    EXPECT_EQ(app::poll_viewport_tab_request(*ctx), -1);
}

TEST_F(ViewportCommands, ManipulatorModesByNodeKind) {
    overlay::Overlay_State o;
    graph::Node* collider = make(Node_Kind::Collider);
    graph::Node* primitive = make(Node_Kind::Shape_Primitive);
    // Queues one command and polls it at once, so each call stands for one key press with the
    // given node selected.
    auto poll = [&](std::string_view command, graph::Node* active) {
        qui2::perform_shortcut(*ctx, command);
        app::poll_manipulator_commands(*ctx, o, active);
    };
    poll("switch-to-manipulator-rotate", collider);
    EXPECT_EQ(o.mode, overlay::Manip_Mode::Rotate);
    poll("switch-to-manipulator-scale", collider); // a collider cannot be scaled
    EXPECT_EQ(o.mode, overlay::Manip_Mode::Rotate);
    poll("switch-to-manipulator-move", nullptr); // nothing selected
    EXPECT_EQ(o.mode, overlay::Manip_Mode::Rotate);

    poll("toggle-viewport-manipulators", collider);
    // Switching off stores the mode in kept_mode, here Rotate, for the next toggle to bring back.
    EXPECT_EQ(o.mode, overlay::Manip_Mode::None);
    poll("switch-to-manipulator-scale", primitive); // straight to scale, the kept mode stays
    EXPECT_EQ(o.mode, overlay::Manip_Mode::Scale);
    EXPECT_EQ(o.kept_mode, overlay::Manip_Mode::Rotate);
    poll("toggle-viewport-manipulators", primitive);
    poll("toggle-viewport-manipulators", primitive);
    // The first toggle stores Scale over the old Rotate, and the second restores it. Had the kept
    // mode not been replaced, Rotate would return.
    EXPECT_EQ(o.mode, overlay::Manip_Mode::Scale);

    app::switch_manipulator_mode(o, primitive, 3); // outside 0..2: nothing
    EXPECT_EQ(o.mode, overlay::Manip_Mode::Scale);
}

} // namespace
