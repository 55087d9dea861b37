// The application commands as the frame polls them: the UI scale, a row
// per command of the poll table, the quit question through the real dialog
// queue, the camera reset, the previous-node toggle and the looping guard.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "app/core/app_commands.h"
#include "app/core/config.h"
#include "app/core/dialog.h"
#include "app/core/hidden_effects.h"
#include "app/core/panel_layout.h"
#include "app/core/project.h"
#include "app/core/ui_state.h"
#include "app/shell.h"
#include "graph/graph.h"
#include "graph/node_camera.h"
#include "graph/node_constant.h"
#include "graph/node_shape_particles.h"
#include "graph/node_simulation.h"
#include "graph/node_volume.h"
#include "graph/registry.h"
#include "qui2/control.h"
#include "qui2/shortcuts.h"
#include "qui2/window.h"
#include "sim_setup/simulator_setup.h"

namespace {

struct App_Commands : testing::Test {
    qui2::Context* ctx = nullptr;
    void SetUp() override { ctx = qui2::create_context(base::context().allocator); }
    void TearDown() override { qui2::destroy_context(ctx); }
};

TEST_F(App_Commands, ZoomStepsAreHeldToTheirLimitsAndRescaleTheDefaultStyle) {
    struct Case {
        double start;
        // The outer list holds frames, the inner one the commands posted before that frame's
        // single poll.
        std::vector<std::vector<const char*>> frames;
        // A step is 0.2, so three zoom-ins take 1.0 to 1.6, while ten would reach 3.0 and are held
        // at 2.4. The lower limit is 0.4. Within one frame the reset is applied before the zoom:
        // 2.0 goes to 1.0 and then to 1.2.
        double scale;
    } cases[] = {
        {1.0, {{"zoom-in"}, {"zoom-in"}, {"zoom-in"}}, 1.6},
        {1.0, std::vector<std::vector<const char*>>(10, {"zoom-in"}), 2.4},
        {0.4, {{"zoom-out"}}, 0.4},
        {2.0, {{"reset-zoom", "zoom-in"}}, 1.2},
        {1.4, {{"zoom-in", "zoom-out"}}, 1.4},
        {1.0, {{"zoom-in", "zoom-in"}}, 1.2}, // one posting
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        app::set_ui_scale(ctx->style, c.start);
        for (const auto& frame : c.frames) {
            for (const char* command : frame) qui2::perform_shortcut(*ctx, command);
            // True means that a command was handled, not that the scale moved: the zoom-out at 0.4
            // and the zoom-in and zoom-out in one frame both end where they began.
            EXPECT_TRUE(app::poll_ui_scale_commands(*ctx));
        }
        EXPECT_NEAR(ctx->style.scale, c.scale, 1e-9);
        for (size_t i = 0; i < ctx->style.sizes.size(); i++) {
            // Sizes are worked out from the default style each time and not from the current ones,
            // so rounding errors do not add up over many steps. A size never falls below 1: a
            // default of 1 at scale 0.4 rounds to 0 and is raised to 1.
            double expected = std::round(qui2::default_style.sizes[i] * ctx->style.scale);
            EXPECT_EQ(ctx->style.sizes[i], int32_t(expected < 1 ? 1 : expected)) << "size " << i;
        }
        // Font sizes are rounded the same way but have no lower bound of 1.
        for (size_t i = 0; i < ctx->style.font_sizes.size(); i++)
            EXPECT_EQ(ctx->style.font_sizes[i], std::llround(double(qui2::default_style.font_sizes[i]) * ctx->style.scale))
                << "font size " << i;
    }
    // Nothing posted: nothing changes, not even a style that differs from the default.
    ctx->style.sizes[0] = 12345;
    EXPECT_FALSE(app::poll_ui_scale_commands(*ctx));
    EXPECT_EQ(ctx->style.sizes[0], 12345);
}



// The polls on a fresh project, without a window.
struct Command_Polls : testing::Test {
    app::Config config;
    qui2::Platform_State platform;
    // A reference to the application's global state, so assigning to it in SetUp and TearDown
    // resets what the polled code sees.
    app::App_State& app = app::app_state();

    static void SetUpTestSuite() {
        if (!graph::global_registry().completed) graph::init_registry();
    }
    // Also called by hand between the rows of the table tests, so it has to reset every piece of
    // global state these tests read, not just the members of the fixture.
    void SetUp() override {
        platform.ctx = qui2::create_context(base::heap_allocator());
        platform.quit = false;
        config = app::Config{};
        app = app::App_State{};
        app.config = &config;
        app.platform = &platform;
        // Made after the state has been reset, since that assignment would wipe the project
        // pointer.
        app.project = app::new_project_with_graph(graph::new_context());
        app::make_default_panel_tree(config.panel_tree);
        app::ui_state() = app::Ui_State{};
        app::hidden_effects() = {};
        app::active_node_history() = {};
        app::discard_dialogs();
        sim_setup::global_setup_state() = {};
    }
    void TearDown() override {
        app::discard_dialogs();
        // The project goes before the state is cleared, because app.project is the only pointer
        // the fixture keeps to it.
        app::delete_project(app.project);
        app = app::App_State{};
        app::ui_state() = app::Ui_State{};
        qui2::destroy_context(platform.ctx);
    }
    qui2::Context& ctx() { return *platform.ctx; }
    // Posts the commands and runs one frame's polls.
    void polls(std::initializer_list<const char*> commands) {
        for (const char* c : commands) qui2::perform_shortcut(ctx(), c);
        app::poll_app_commands(app, ctx());
        // Moves the frame counter on, so what the next call posts belongs to a later frame.
        ctx().current_frame += 1;
    }
    // Adding a node is not enough by itself here: the change is also committed to the undo
    // history, and the assertion makes sure the project then counts as unsaved. Without that the
    // quit tests would pass or fail for the wrong reason.
    void make_dirty() {
        graph::add_node_without_selecting(app.project->graph, graph::Node_Kind::Constant);
        app::undo_commit(app.project->undo, app::project_undo_document(*app.project));
        ASSERT_TRUE(app::project_has_unsaved_changes(*app.project));
    }
    // The request the polls leave for the simulator set-up, which no test here carries out.
    int64_t request() const { return sim_setup::global_setup_state().pending_simulation_command; }
};

TEST_F(Command_Polls, EachCommandDoesItsOneThing) {
    using Check = std::function<void(Command_Polls&)>;
    // One row: "before" runs on a fresh project, then all the commands are posted for one poll,
    // then "after" checks the result.
    struct Case {
        std::vector<const char*> commands;
        Check before;
        Check after;
    };
    // Returns a step that puts the project into the given play state, so that a toggle and a
    // forced value start from a known side.
    auto playing = [](bool on) { return [on](Command_Polls& t) { t.app.project->playing = on; }; };
    auto nothing = [](Command_Polls&) {};
    // Posting "pause" twice still toggles once, from stopped to playing. Where two commands of a
    // row compete for the same value, as the two resets, the palettes and the fullscreen panels
    // do, the row states which one is left standing.
    const Case cases[] = {
        {{"pause", "pause"}, playing(false), [](Command_Polls& t) { EXPECT_TRUE(t.app.project->playing); }},
        {{"force-play"}, playing(false), [](Command_Polls& t) { EXPECT_TRUE(t.app.project->playing); }},
        {{"step-once"}, playing(true),
         [](Command_Polls& t) {
             EXPECT_FALSE(t.app.project->playing) << "paused after the step";
             // Starting from playing shows both effects of the command: the project stops, and one
             // step is still asked for.
             EXPECT_EQ(t.request(), sim_setup::command_step_once);
         }},
        {{"reset"}, [](Command_Polls& t) { t.app.project->time = 3; },
         [](Command_Polls& t) {
             // The time is set to 3 beforehand, as a fresh project could hide a reset that does
             // nothing.
             EXPECT_EQ(t.app.project->time, 0.0);
             EXPECT_EQ(t.request(), sim_setup::command_soft_reset);
         }},
        {{"reset", "hard-reset"}, nothing, [](Command_Polls& t) { EXPECT_EQ(t.request(), 2); }},
        {{"toggle-follow-playhead"}, nothing, [](Command_Polls&) { EXPECT_TRUE(app::ui_state().follow_playhead); }},
        {{"force-quit"}, nothing, [](Command_Polls& t) { EXPECT_TRUE(t.platform.quit); }},
        {{"toggle-debug"}, nothing, [](Command_Polls&) { EXPECT_FALSE(app::ui_state().show_debug_panel) << "debug off"; }},
        {{"toggle-debug"}, [](Command_Polls& t) { t.config.debug = true; },
         [](Command_Polls&) { EXPECT_TRUE(app::ui_state().show_debug_panel); }},
        {{"open-command-palette", "open-preferences"}, nothing,
         [](Command_Polls&) { EXPECT_EQ(app::ui_state().window_open_request, "Preferences"); }},
        {{"open-project-palette", "open-project-settings"}, nothing,
         [](Command_Polls&) { EXPECT_EQ(app::ui_state().window_open_request, "Project Settings"); }},
        {{"open-parameter-palette"}, nothing,
         [](Command_Polls&) { EXPECT_EQ(app::ui_state().window_open_request, "Parameter Palette"); }},
        {{"show-onboarding"}, nothing, [](Command_Polls&) { EXPECT_TRUE(app::ui_state().show_onboarding_panel); }},
        {{"toggle-floating-viewport", "toggle-viewport-stats", "toggle-viewport-unlit-mode", "toggle-node-graph-tree",
          "toggle-timeline-autokey"},
         nothing,
         [](Command_Polls& t) {
             // All five are off in a fresh config, so one toggle each has to leave all of them on.
             EXPECT_TRUE(t.config.show_floating_viewport && t.config.show_viewport_stats && t.config.unlit &&
                         t.config.show_graph_tree && t.config.timeline_autokey);
         }},
        {{"toggle-viewport-simulation", "toggle-viewport-bounding-box", "toggle-viewport-shapes",
          "toggle-viewport-backplates"},
         nothing,
         [](Command_Polls& t) {
             // The defaults differ here: the bounding box starts hidden, the other three shown.
             // Each value is the opposite of its default.
             const app::Project_Settings& s = t.app.project->settings;
             EXPECT_FALSE(s.show_simulation);
             EXPECT_TRUE(s.show_bbox);
             EXPECT_FALSE(s.show_shapes);
             EXPECT_FALSE(s.show_backplates);
         }},
        {{"toggle-software-cursor", "toggle-input-feedback"}, nothing,
         [](Command_Polls&) { EXPECT_TRUE(app::hidden_effects().software_cursor && app::hidden_effects().input_feedback); }},
        {{"toggle-quorvel-sharex-mode"}, nothing, [](Command_Polls&) { EXPECT_TRUE(app::ui_state().sharex_mode); }},
        {{"toggle-fullscreen-graph"}, nothing, [](Command_Polls&) { EXPECT_EQ(app::ui_state().fullscreen_panel_id, 1); }},
        {{"toggle-fullscreen-graph"}, [](Command_Polls&) { app::ui_state().fullscreen_panel_id = 1; },
         [](Command_Polls&) { EXPECT_EQ(app::ui_state().fullscreen_panel_id, 0); }},
        {{"toggle-fullscreen-node-details"}, [](Command_Polls&) { app::ui_state().fullscreen_panel_id = 3; },
         [](Command_Polls&) { EXPECT_EQ(app::ui_state().fullscreen_panel_id, 2); }},
        {{"toggle-fullscreen-viewport", "toggle-fullscreen-timeline"}, nothing,
         [](Command_Polls&) { EXPECT_EQ(app::ui_state().fullscreen_panel_id, 4) << "the later row wins"; }},
        {{"set-viewport-quality-low"}, nothing,
         [](Command_Polls& t) {
             // The quality commands write several settings at once; two of them are checked as a
             // sample for each level.
             EXPECT_EQ(t.config.viewport_render_quality.raymarch_step_len, 1.5);
             EXPECT_FALSE(t.config.viewport_render_quality.raymarch_tricubic);
         }},
        {{"set-viewport-quality-high"}, nothing,
         [](Command_Polls& t) {
             EXPECT_EQ(t.config.viewport_render_quality.lighting_quality, 2);
             EXPECT_TRUE(t.config.viewport_render_quality.raymarch_HQgradients);
         }},
        {{"switch-to-layout-2"}, nothing, [](Command_Polls& t) {
             // The command counts layouts from 1, the index from 0. Before switching, the current
             // tree is written to the slot being left; as it is still the default tree, the text
             // has to equal the first preset.
             EXPECT_EQ(t.config.layout_index, 1);
             EXPECT_EQ(t.config.layouts[0], app::layout_presets[0].text) << "the tree was stored in its slot";
         }},
        {{"toggle-application-fullscreen"}, nothing, [](Command_Polls& t) {
             // There is no window whose state could be checked, so the row shows only that the
             // command was taken.
             EXPECT_FALSE(qui2::shortcut_performed(t.ctx(), "toggle-application-fullscreen")) << "consumed";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.commands[0] << " (" << c.commands.size() << ")");
        // The fixture's own set-up runs once per test, so each row gets its fresh project by hand
        // and no toggle carries over into the next.
        TearDown();
        SetUp();
        c.before(*this);
        // Posted directly and not through polls(), which would move the frame counter on before
        // the check below asks whether the commands are still there.
        for (const char* command : c.commands) qui2::perform_shortcut(ctx(), command);
        app::poll_app_commands(app, ctx());
        c.after(*this);
        // "toggle-debug" is not even asked for while the setting is off.
        if (std::string_view(c.commands[0]) == "toggle-debug" && !config.debug) continue;
        // A command left behind would be handled again by a later poll, which for a toggle would
        // undo its effect.
        for (const char* command : c.commands)
            EXPECT_FALSE(qui2::shortcut_performed(ctx(), command)) << command << " is consumed";
    }
}

TEST_F(Command_Polls, TheProfilerToggleOpensAWindowMadeClosed) {
    polls({"toggle-profiler"});
    // The window is found by the id made from its title. The pointer is kept for the second
    // toggle, which has to act on the same window.
    const uint64_t id = qui2::get_id(ctx(), "Profiler");
    qui2::Window* w = qui2::get_window_by_id(ctx(), id, qui2::Widget_Opt::Closed);
    ASSERT_NE(w, nullptr);
    // The window is made closed, so the first toggle has to open it in the same poll; otherwise
    // the first press would seem to do nothing.
    EXPECT_TRUE(w->open);
    polls({"toggle-profiler"});
    EXPECT_FALSE(w->open);
}

TEST_F(Command_Polls, QuitAsksAboutUnsavedChangesThroughTheDialogQueue) {
    polls({"quit"});
    EXPECT_TRUE(platform.quit) << "a clean project quits at once";
    EXPECT_FALSE(app::pending_dialog().open || app::pending_dialog().pending);

    struct Case {
        const char* answer;
        // The index into the button list checked below: 0 is "Save", 1 "Cancel" and 2 "Don't
        // Save".
        int64_t button;
        // The failing row uses a folder that does not exist, so the write cannot succeed. Quitting
        // then has to be given up, or the unsaved work would be lost.
        const char* path; // of the project: where "Save" writes
        bool quits;
    } cases[] = {
        {"Cancel", 1, "", false},
        {"Don't Save", 2, "", true},
        {"Save, failing", 0, "/nonexistent-folder/shot.mrv", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        TearDown();
        SetUp();
        app.project->path = c.path;
        make_dirty();
        polls({"quit"});
        // The poll only queues the question. The project must not quit before it has been
        // answered.
        EXPECT_FALSE(platform.quit) << "the question comes first";
        // Brings the queued question up as the pending dialog, which can then be read and
        // answered.
        app::step_dialog();
        const app::Dialog& d = app::pending_dialog();
        ASSERT_TRUE(d.pending);
        EXPECT_EQ(d.title, "Save Project");
        EXPECT_EQ(d.message, "The current project has unsaved changes.");
        EXPECT_EQ(d.icon, "popup_warning");
        EXPECT_EQ(d.buttons, (std::vector<std::string>{"Save", "Cancel", "Don't Save"}));
        ASSERT_TRUE(app::answer_dialog(c.button));
        // The answer takes effect inside answer_dialog, so the result can be read without another
        // frame.
        EXPECT_EQ(platform.quit, c.quits);
        // Holds for all three answers: "Don't Save" quits without marking the project as saved,
        // and a failed save does not count as one.
        EXPECT_TRUE(app::project_has_unsaved_changes(*app.project)) << "nothing was saved";
    }
}

TEST_F(Command_Polls, ResetCameraPutsTheViewBackAndLeavesOtherNodesAlone) {
    graph::Node* camera = graph::add_node_without_selecting(app.project->graph, graph::Node_Kind::Camera);
    graph::Node* constant = graph::add_node_without_selecting(app.project->graph, graph::Node_Kind::Constant);
    struct Case {
        const char* what;
        uint64_t current;
        // The camera that should be reset. When the current id names no node, or a node that is
        // not a camera, the project's default camera takes its place.
        graph::Node* reset;
    } cases[] = {
        {"the current camera", camera->id, camera},
        {"an id that names no node", 12345, app.project->default_camera},
        {"an id of another kind of node", constant->id, app.project->default_camera},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both cameras are moved away in every round, so a reset left from the round before cannot
        // pass for a new one, and the camera not meant is seen to stay put.
        for (graph::Node* n : {camera, app.project->default_camera}) {
            auto* cam = graph::node_cast<graph::Node_Camera>(n);
            cam->exposed.position = {1, 2, 3};
            cam->exposed.yaw = 90;
            cam->distance = 5;
            cam->exposed.field_of_view = 30;
        }
        graph::node_cast<graph::Node_Constant>(constant)->value = {7, 8, 9};
        app.project->current_camera_id = c.current;
        polls({"reset-camera"});
        auto* reset = graph::node_cast<graph::Node_Camera>(c.reset);
        EXPECT_NEAR(reset->exposed.position[0], 14.3386, 1e-9);
        EXPECT_EQ(reset->exposed.yaw, 30.5);
        EXPECT_NEAR(reset->distance, 28.831, 1e-9);
        // Set to 30 above and not touched by the reset, unlike the position, yaw and distance.
        EXPECT_EQ(reset->exposed.field_of_view, 30) << "the field of view stays";
        // The one of the two cameras that this row must not change; its yaw stays at the 90 set
        // above.
        graph::Node* other = c.reset == camera ? app.project->default_camera : camera;
        EXPECT_EQ(graph::node_cast<graph::Node_Camera>(other)->exposed.yaw, 90);
        // In the third row the current id is this constant's. Treating it as a camera would write
        // over its memory, which the 7 would show.
        EXPECT_EQ(graph::node_cast<graph::Node_Constant>(constant)->value[0], 7) << "no camera field written into it";
    }
}

TEST_F(Command_Polls, SwitchToPreviousNodeTogglesBetweenTheLastTwo) {
    graph::Node* a = graph::add_node_without_selecting(app.project->graph, graph::Node_Kind::Constant);
    graph::Node* b = graph::add_node_without_selecting(app.project->graph, graph::Node_Kind::Constant);
    // A reference into the graph: writing to it selects a node as a click would, and reading it
    // shows what the command selected.
    uint64_t& active = app.project->graph->selected_node_id;
    polls({"switch-to-previous-node"});
    EXPECT_EQ(active, 0u) << "before any change no node becomes active";
    active = a->id;
    // A poll without commands lets the history notice the new selection. Without it a and b would
    // be seen as one change and there would be no previous node to go back to.
    polls({});
    active = b->id;
    polls({});
    polls({"switch-to-previous-node"});
    EXPECT_EQ(active, a->id);
    // The jump back to a is itself a change that has to be noticed; only then is b the previous
    // node and the next toggle returns to it.
    polls({});
    polls({"switch-to-previous-node"});
    EXPECT_EQ(active, b->id);
}

TEST_F(Command_Polls, TheLoopingGuardGivesTheFirstReasonOnceAndSwitchesLoopingOff) {
    // Case k switches on blocker k and every later one: the guard names k.
    const char* reasons[] = {
        "Upscaling is enabled on simulation node",          "Advection turbulence is enabled on simulation node",
        "Smoke turbulence is enabled on simulation node",    "Temperature turbulence is enabled on simulation node",
        "Rendering mode not volumetric on volume node",      "Shape: Particles node in use",
    };
    // For k = 2 upscaling and advection are off while smoke, temperature, the rendering mode and
    // the particles all block, and the guard has to name smoke. For k = 5 only the particles are
    // left. This pins the order of the checks as well as each check.
    for (size_t k = 0; k < std::size(reasons); k++) {
        SCOPED_TRACE(reasons[k]);
        TearDown();
        SetUp();
        graph::Graph_Context* g = app.project->graph;
        graph::Node* node = graph::add_node_without_selecting(g, graph::Node_Kind::Simulation);
        // Switched on explicitly, since the guard looks only at enabled simulations.
        node->on = true;
        auto* sim = graph::node_cast<graph::Node_Simulation>(node);
        sim->looping_mode = graph::Simulation_Looping_Mode::Loop_Simulation;
        sim->upscaling = k <= 0 ? graph::Upscaler_Setting::X2 : graph::Upscaler_Setting::None;
        sim->turbulence_advection = k <= 1 ? 1 : 0;
        sim->turbulence_smoke = k <= 2 ? 1 : 0;
        sim->turbulence_temperature = k <= 3 ? 1 : 0;
        graph::Node* volume = graph::add_node_without_selecting(g, graph::Node_Kind::Volume);
        volume->on = true;
        graph::node_cast<graph::Node_Volume>(volume)->main_rendering_mode =
            k <= 4 ? graph::Main_Rendering_Mode::Hybrid_Experimental : graph::Main_Rendering_Mode::Volumetric;
        graph::Node* particles = graph::add_node_without_selecting(g, graph::Node_Kind::Shape_Particles);
        particles->on = false; // switched off, still in use
        particles->disabled = true;

        // True means that the guard stepped in: it has queued the popup and turned looping off.
        EXPECT_TRUE(app::simulation_looping_guard(app));
        app::step_dialog();
        const app::Dialog& d = app::pending_dialog();
        ASSERT_TRUE(d.pending);
        EXPECT_EQ(d.title, "Simulation Looping Error");
        EXPECT_EQ(d.message,
                  "Looping on the simulation node cannot be used with the current parameters and has been disabled");
        EXPECT_EQ(d.detail, reasons[k]);
        EXPECT_EQ(d.buttons, (std::vector<std::string>{"Continue"}));
        EXPECT_EQ(sim->looping_mode, graph::Simulation_Looping_Mode::No_Looping);
        // Looping is already off, so the same blockers give no second popup even though they are
        // all still there.
        EXPECT_FALSE(app::simulation_looping_guard(app)) << "one popup per attempt";
    }
}

TEST_F(Command_Polls, TheLoopingGuardNeedsExactlyOneEnabledSimulationSetToLoop) {
    graph::Graph_Context* g = app.project->graph;
    // A blocker that is there from the start, so each false below comes from the number of
    // simulations or the looping mode and not from a lack of reasons.
    graph::add_node_without_selecting(g, graph::Node_Kind::Shape_Particles);
    std::vector<graph::Node_Simulation*> sims;
    for (int i = 0; i < 2; i++) {
        graph::Node* n = graph::add_node_without_selecting(g, graph::Node_Kind::Simulation);
        n->on = true;
        sims.push_back(graph::node_cast<graph::Node_Simulation>(n));
    }
    sims[0]->looping_mode = graph::Simulation_Looping_Mode::Loop_Simulation;
    // With two enabled simulations the guard stays out of it, though one of them is set to loop
    // and a blocker is present.
    EXPECT_FALSE(app::simulation_looping_guard(app)) << "two enabled Simulation nodes";
    // The last node added is the second simulation. Disabling it leaves one enabled, which is what
    // the guard needs.
    g->nodes.back()->disabled = true;
    // Repeating is a mode of its own and does not count as looping, so the blocker does not
    // matter.
    sims[0]->looping_mode = graph::Simulation_Looping_Mode::Repeat_Simulation;
    EXPECT_FALSE(app::simulation_looping_guard(app)) << "not looping";
    sims[0]->looping_mode = graph::Simulation_Looping_Mode::Loop_Simulation;
    // The same graph with only the mode changed back now sets the guard off, which shows that the
    // two refusals above had the causes they name.
    EXPECT_TRUE(app::simulation_looping_guard(app));
    // Neither of the two refused calls may have left a popup waiting in the queue.
    EXPECT_EQ(app::waiting_dialog_count(), 0u);
}

} // namespace
