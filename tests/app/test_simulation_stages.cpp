// The project handed to the simulation set-up: what it reads of the project
// and one frame through the whole path.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "app/core/app_commands.h"
#include "app/export/export_simulation.h"
#include "app/shell.h"
#include "app/simulation_stages.h"
#include "graph/node_camera.h"
#include "graph/node_test_support.h"
#include "qui2/qui.h"
#include "qui2/shortcuts.h"

namespace {

using namespace app;
using graph::Node_Kind;

struct Setup_Project {
    Project* p = nullptr;
    Setup_Project() {
        Project_Options o;
        o.registry = &graph_test::real_node_registry();
        p = new_project_with_graph(graph::new_context(), o);
    }
    ~Setup_Project() { delete_project(p); }
    graph::Node* add(Node_Kind kind) {
        return graph::add_node_without_selecting(p->graph, kind, graph_test::real_node_registry());
    }
    // The least graph the set-up runs on: Simulation, Volume, Scene with
    // Shading, and a Render node. Returns the Volume node.
    graph::Node* add_renderable_graph() {
        graph::Node* sim = add(Node_Kind::Simulation);
        graph::Node* volume = add(Node_Kind::Volume);
        graph::Node* scene = add(Node_Kind::Scene);
        graph::Node* shading = add(Node_Kind::Shading);
        graph::Node* render = add(Node_Kind::Capture);
        graph_test::link(sim, "Simulation", volume, "Simulation");
        graph_test::link(volume, "Rendering", scene, "Rendering");
        graph_test::link(shading, "Shading", scene, "Shading");
        graph_test::link(scene, "Scene", render, "Scene");
        return volume;
    }
};

TEST(Simulator_Setup, inputs_follow_the_project) {
    Setup_Project sp;
    Project& p = *sp.p;
    p.settings.loop_region[0] = 1, p.settings.loop_region[1] = 3;
    p.settings.export_quality.lighting_quality = 1;
    p.settings.show_masking = true;
    p.playing = true;
    sim_setup::Project_Inputs in = simulation_setup_inputs(p);
    EXPECT_EQ(in.graph, p.graph);
    EXPECT_EQ(in.viewport_camera, p.default_camera);
    EXPECT_TRUE(in.viewport_camera_is_default);
    EXPECT_EQ(in.loop_region[1], 3);
    EXPECT_EQ(in.export_lighting_quality, 1);
    EXPECT_TRUE(in.show_masking);
    EXPECT_TRUE(in.playing);
    EXPECT_EQ(in.export_quality.raymarch_step_len, p.settings.export_quality.raymarch_step_len);
    EXPECT_EQ(in.view_axis, int64_t(p.settings.view_axis));

    graph::Node* cam = sp.add(Node_Kind::Camera);
    p.current_camera_id = cam->id;
    in = simulation_setup_inputs(p);
    EXPECT_EQ(in.viewport_camera, cam);
    EXPECT_FALSE(in.viewport_camera_is_default);
}

TEST(Simulator_Setup, one_frame_reaches_the_settings) {
    Setup_Project sp;
    sp.add_renderable_graph();
    auto ctx = std::make_unique<simulator::Simulator_Context>();
    sim_setup::View_Inputs view;
    view.viewport_width = 320, view.viewport_height = 240;
    set_view_quality(view, render_quality_preset(Render_Quality_Preset_Type::Low));
    sim_setup::global_setup_state() = {};
    set_up_project_frame(*sp.p, *ctx, graph::Draw_Mode::Raytracer, view, base::context());
    EXPECT_TRUE(sim_setup::global_setup_state().setup_has_run);
    EXPECT_TRUE(ctx->settings.requests.hard_reset);
    EXPECT_TRUE(ctx->shading_environment.shading_present);
    EXPECT_EQ(ctx->settings.viewport_lighting_quality, 1);
    EXPECT_EQ(ctx->settings.lighting_divider, 2); // Raytracer: the viewport quality 1 gives 4 / 2
    EXPECT_EQ(ctx->settings.image_size, (std::array<int64_t, 2>{320, 240}));
    // The render values follow the viewport's Low preset in the viewport.
    EXPECT_FLOAT_EQ(ctx->settings.shading.raymarch_step_len, 1.5f);
    EXPECT_EQ(ctx->settings.render_values.frame_oddness, 1);
}

// An export start's requests reach the next set-up through the frame stage:
// the hard reset restarts the simulation, fixed loop bounds are taken, and
// the frame renders for the export as soon as the run exists.
TEST(Simulator_Setup, export_start_requests_reach_the_next_frame) {
    Setup_Project sp;
    graph::Node* volume = sp.add_renderable_graph();
    auto ctx = std::make_unique<simulator::Simulator_Context>();
    App_State app;
    app.project = sp.p;
    app.simulator = ctx.get();
    sim_setup::global_setup_state() = {};
    export_simulation_frame() = {};
    sp.p->playing = true;
    for (int i = 0; i < 4; ++i) simulation_setup_stage(app, base::context());
    EXPECT_EQ(ctx->settings.loop.frame, 3);
    EXPECT_FALSE(ctx->settings.requests.hard_reset);

    Export_Simulation_Frame& frame = export_simulation_frame();
    frame.hard_reset_requested = frame.sync_state_reset_requested = true;
    simulation_setup_stage(app, base::context());
    EXPECT_TRUE(ctx->settings.requests.hard_reset);
    EXPECT_EQ(ctx->settings.loop.frame, 0);
    EXPECT_FALSE(frame.hard_reset_requested || frame.sync_state_reset_requested) << "handed over once";
    simulation_setup_stage(app, base::context());
    EXPECT_FALSE(ctx->settings.requests.hard_reset);
    EXPECT_EQ(ctx->settings.loop.frame, 1);

    // Loop bounds fixed by the start are handed over as they stand.
    sim_setup::Setup_State setup;
    simulator::Loop_State loop;
    frame.loop_start_frame = 10, frame.loop_end_frame = 99, frame.loop_fix_requested = true;
    hand_over_export_requests(frame, setup, loop);
    EXPECT_EQ(loop.loop_start, 10);
    EXPECT_EQ(loop.loop_end, 99);
    EXPECT_EQ(setup.pending_simulation_command, 0) << "no reset was asked for";
    EXPECT_FALSE(setup.sync_state_reset_pending);
    EXPECT_FALSE(frame.loop_fix_requested);
    frame.sync_state_reset_requested = true;
    hand_over_export_requests(frame, setup, loop);
    EXPECT_TRUE(setup.sync_state_reset_pending) << "the sync-state reset reaches the set-up";
    EXPECT_FALSE(frame.sync_state_reset_requested);

    EXPECT_EQ(frame_draw_mode(app), graph::Draw_Mode::Raytracer);
    export_state().vdb_nodes.push_back(volume);
    EXPECT_EQ(frame_draw_mode(app), graph::Draw_Mode::Export) << "before the export stage counted the run";
    export_state().vdb_nodes.clear();
}

// The transport commands a key press posts are served by the frame and
// reach the next set-up's request logic.
TEST(Simulator_Setup, transport_commands_reach_the_next_set_up) {
    struct Case {
        std::vector<const char*> commands;
        bool playing_before;
        int64_t request;  // handed to the set-up
        bool hard, soft, step;
        bool playing_after;
        int64_t frame;    // after the set-up, from frame 3
        bool time_reset;
    };
    const Case cases[] = {
        {{"pause"}, false, 0, false, false, true, true, 4, false},
        {{"pause"}, true, 0, false, false, false, false, 3, false},
        {{"step-once"}, false, sim_setup::command_step_once, false, false, true, false, 4, false},
        {{"step-once"}, true, sim_setup::command_step_once, false, false, true, false, 4, false},
        // Not looping, a soft reset becomes a hard one.
        {{"reset"}, true, sim_setup::command_soft_reset, true, false, false, true, 0, true},
        {{"hard-reset"}, false, sim_setup::command_hard_reset, true, false, false, false, 0, true},
        {{"reset", "hard-reset"}, false, sim_setup::command_hard_reset, true, false, false, false, 0, true},
        {{}, false, 0, false, false, false, false, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.commands.size() << " commands, first "
                                        << (c.commands.empty() ? "none" : c.commands[0]) << ", playing "
                                        << c.playing_before);
        Setup_Project sp;
        sp.add_renderable_graph();
        auto ctx = std::make_unique<simulator::Simulator_Context>();
        Config config;
        App_State app;
        app.project = sp.p;
        app.simulator = ctx.get();
        app.config = &config;
        qui2::Context* ui = qui2::create_context(base::heap_allocator());
        sim_setup::global_setup_state() = {};
        sp.p->playing = true;
        for (int i = 0; i < 4; ++i) simulation_setup_stage(app, base::context());
        ASSERT_EQ(ctx->settings.loop.frame, 3);
        sp.p->playing = c.playing_before;
        sp.p->time = 2.5;
        for (const char* command : c.commands) qui2::perform_shortcut(*ui, command);
        poll_app_commands(app, *ui);
        poll_app_commands(app, *ui); // consumed: a second call changes nothing
        EXPECT_EQ(sim_setup::global_setup_state().pending_simulation_command, c.request);
        EXPECT_EQ(sp.p->playing, c.playing_after);
        if (c.time_reset) {
            EXPECT_EQ(sp.p->time, 0.0);
        }
        simulation_setup_stage(app, base::context());
        const simulator::Step_Requests& r = ctx->settings.requests;
        EXPECT_EQ(r.hard_reset, c.hard);
        EXPECT_EQ(r.soft_reset, c.soft);
        EXPECT_EQ(r.step, c.step);
        EXPECT_EQ(ctx->settings.loop.frame, c.frame);
        EXPECT_EQ(sim_setup::global_setup_state().pending_simulation_command, 0);
        qui2::destroy_context(ui);
    }
}

} // namespace

// The viewport's camera set up again within a frame (a UI frame inside the
// render moved it): a moved camera is taken as the next set-up would take
// it, with the frame's parity kept; anything that must wait for a set-up
// (a backplate switched on, a camera of no finite numbers), a preview
// frame, or no move at all leaves the settings block as it was.
TEST(Simulator_Setup, a_camera_moved_within_the_frame_is_taken_as_a_set_up_takes_it) {
    struct Case {
        const char* name;
        void (*change)(graph::Node_Camera& camera);
        graph::Draw_Mode mode;
        bool taken;
    };
    const Case cases[] = {
        {"nothing moved", [](graph::Node_Camera&) {}, graph::Draw_Mode::Raytracer, false},
        {"moved", [](graph::Node_Camera& c) { c.exposed.position[2] += 0.5; }, graph::Draw_Mode::Raytracer, true},
        {"turned", [](graph::Node_Camera& c) { c.exposed.yaw += 10; }, graph::Draw_Mode::Raytracer, true},
        {"moved, backplate on",
         [](graph::Node_Camera& c) {
             c.exposed.position[2] += 0.5;
             c.use_back_plate = true;
         },
         graph::Draw_Mode::Raytracer, false},
        {"moved nowhere", [](graph::Node_Camera& c) { c.exposed.position[0] = NAN; }, graph::Draw_Mode::Raytracer, false},
        {"moved, preview", [](graph::Node_Camera& c) { c.exposed.position[2] += 0.5; }, graph::Draw_Mode::Preview, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Setup_Project sp;
        sp.add_renderable_graph();
        sp.p->settings.show_backplates = true;
        auto ctx = std::make_unique<simulator::Simulator_Context>();
        sim_setup::View_Inputs view;
        view.viewport_width = 320, view.viewport_height = 240;
        sim_setup::Setup_State& state = sim_setup::global_setup_state();
        state = {};
        set_up_project_frame(*sp.p, *ctx, c.mode, view, base::context());
        const simulator::Simulation_Settings_Block& s = ctx->settings;
        // Bit for bit: this graph's domain leaves numbers out of the projection.
        auto same = [](const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
        const simulator::Camera_Values camera = s.camera;
        const simulator::Shading_Uniforms shading = s.shading;
        const std::array<float, 16> view_projection = s.render_chain.view_projection;
        const int64_t parity = s.render_values.frame_oddness;

        auto* node = graph::node_try_cast<graph::Node_Camera>(sp.p->default_camera);
        ASSERT_NE(node, nullptr);
        c.change(*node);
        EXPECT_EQ(sim_setup::refresh_viewport_camera(simulation_setup_inputs(*sp.p), state, *ctx), c.taken);
        EXPECT_EQ(s.render_values.frame_oddness, parity);
        EXPECT_EQ(s.shading.frame_oddness, shading.frame_oddness);
        if (!c.taken) {
            EXPECT_TRUE(same(s.camera.view_projection, camera.view_projection));
            EXPECT_TRUE(same(s.camera.camera_position, camera.camera_position));
            EXPECT_TRUE(s.shading == shading);
            EXPECT_TRUE(same(s.render_chain.view_projection, view_projection));
            EXPECT_FALSE(s.backplate.show_backplate);
            continue;
        }
        EXPECT_FALSE(same(s.render_chain.view_projection, view_projection));
        const simulator::Camera_Values taken = s.camera;
        const simulator::Shading_Uniforms taken_shading = s.shading;
        const std::array<float, 16> taken_view_projection = s.render_chain.view_projection;
        const simulator::Particle_Camera taken_particles = s.particles.camera;
        set_up_project_frame(*sp.p, *ctx, c.mode, view, base::context());
        EXPECT_TRUE(same(s.camera.view_projection, taken.view_projection)) << "as the next set-up takes it";
        EXPECT_TRUE(same(s.camera.camera_position, taken.camera_position));
        EXPECT_TRUE(same(s.camera.forward, taken.forward));
        EXPECT_EQ(s.shading.cam_pos, taken_shading.cam_pos);
        EXPECT_EQ(s.shading.cam_f, taken_shading.cam_f);
        EXPECT_EQ(s.shading.cam_r, taken_shading.cam_r);
        EXPECT_EQ(s.shading.cam_u, taken_shading.cam_u);
        EXPECT_TRUE(same(s.render_chain.view_projection, taken_view_projection));
        EXPECT_TRUE(same(s.particles.camera, taken_particles));
    }
}

// A UI frame run at a yield of the viewport render took a key that moved the
// camera: the frame takes the move itself and is not shown (the render
// starts again at once, and the next regular frame shows its picture); the
// render's question after the yield then reports that move, once. At a yield
// that cannot take a camera (the step's), or with nothing moved, the frame
// is shown and the question after it finds what it always found.
TEST(Simulator_Setup, a_yield_frame_that_moved_the_camera_takes_the_move_and_is_not_shown) {
    struct Case {
        const char* name;
        bool yield_takes_camera, move;
        bool unshown, reported;
    };
    const Case cases[] = {
        {"moved at a render's yield", true, true, true, true},
        {"moved at the step's yield", false, true, false, true},
        {"nothing moved", true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Setup_Project sp;
        sp.add_renderable_graph();
        auto ctx = std::make_unique<simulator::Simulator_Context>();
        sim_setup::View_Inputs view;
        view.viewport_width = 320, view.viewport_height = 240;
        sim_setup::global_setup_state() = {};
        set_up_project_frame(*sp.p, *ctx, graph::Draw_Mode::Raytracer, view, base::context());
        Config config;
        qui2::Platform_State platform;
        platform.ctx = qui2::create_context(base::heap_allocator()); // no clock: the wall clock
        platform.window_shown = true;
        App_State& app = app_state();
        app = App_State{};
        app.project = sp.p;
        app.simulator = ctx.get();
        app.config = &config;
        app.platform = &platform;

        auto* node = graph::node_try_cast<graph::Node_Camera>(sp.p->default_camera);
        ASSERT_NE(node, nullptr);
        if (c.move) node->exposed.position[2] += 0.5;
        app.input_yield_frames += 1; // the frame took a key
        ctx->yield_takes_camera = c.yield_takes_camera;
        take_camera_move_of_yield_frame(app);
        ctx->yield_takes_camera = false;
        EXPECT_EQ(platform.skip_present, c.unshown);
        EXPECT_EQ(app.camera_reads, 0) << "a read counts when the render takes it";
        EXPECT_EQ(viewport_camera_refresh(base::context()), c.reported);
        EXPECT_EQ(app.camera_reads, c.reported ? 1 : 0);
        EXPECT_FALSE(viewport_camera_refresh(base::context())) << "reported once";

        app = App_State{};
        qui2::destroy_context(platform.ctx);
        sim_setup::global_setup_state() = {};
    }
}
