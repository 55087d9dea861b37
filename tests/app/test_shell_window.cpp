// The shell's work that needs the real window: the smooth-UI yield, the
// saved window placement, what config.ini hands the toolkit, and the idle
// wait. SDL's offscreen driver, so no display is needed.

#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <epoxy/gl.h>
#include <csignal>
#include <filesystem>
#include <thread>

#include "app/shell.h"
#include "ini/ini.h"
#include "graph/graph.h"
#include "platform/platform.h"
#include "qui2/qprofiler/qprofiler.h"
#include "qui2/shortcuts.h"
#include "support/gl_test.h"

namespace {

using namespace app;

int ui_steps = 0;
void count_step(qui2::Platform_State&, base::Context&) { ui_steps++; }

struct Shell_Window : testing::Test {
    Config config;
    App_State& app = app_state();

    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        qui2::Platform_Options options;
        options.size = {1000, 700};
        options.step_callback = count_step;
        options.debug_context = true;
        std::string error;
        app = App_State{};
        app.config = &config;
        app.platform = qui2::init(options, base::context(), &error);
        ASSERT_NE(app.platform, nullptr) << error;
        ui_steps = 0;
    }
    void TearDown() override {
        qui2::fini(app.platform, base::context());
        app = App_State{};
    }
};

TEST_F(Shell_Window, TheYieldRunsAUiFrameWithSmoothUiAndAStaleFrameOrForAWaitingKey) {
    qui2::Context& ctx = *app.platform->ctx;
    struct Case {
        const char* what;
        bool smooth;
        double frame_age;
        bool in_step;
        int steps;
        bool key_waiting = false;
    };
    const Case cases[] = {
        {"smooth UI off", false, 1.0, false, 0},
        {"last frame 1 s old", true, 1.0, false, 1},
        {"last frame just drawn", true, -1.0, false, 0},
        {"from inside the step callback", true, 1.0, true, 0},
        {"a key waits, smooth UI off, last frame just drawn", false, -1.0, false, 1, true},
        {"a key waits, from inside the step callback", false, 1.0, true, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui_steps = 0;
        config.enable_smooth_ui = c.smooth;
        ctx.current_time = platform::unix_time_seconds() - c.frame_age;
        app.platform->in_step_callback = c.in_step;
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        if (c.key_waiting) {
            SDL_Event key{};
            key.type = SDL_KEYDOWN;
            key.key.keysym.sym = SDLK_g;
            ASSERT_EQ(SDL_PushEvent(&key), 1);
        }
        test_support::Finish_Counter finishes;
        smooth_ui_yield(base::context());
        EXPECT_EQ(ui_steps, c.steps);
        // The yield itself never waits for the GPU (a UI frame it runs may).
        if (c.steps == 0) {
            EXPECT_EQ(finishes.count, 0);
        }
    }
    app.platform->in_step_callback = false;
}

// The UI frames of the yields know they run inside the simulator's work,
// and a command posted in one that nobody served stays posted for the
// frames after the work, however many frames the work yielded to.
bool nested_in_frame = false;
void post_in_first_frame(qui2::Platform_State& state, base::Context&) {
    nested_in_frame = app_state().in_simulator_yield;
    if (ui_steps++ == 0) qui2::perform_shortcut(*state.ctx, "project-save");
}

// Every frame runs its step; on the offscreen driver a command-line export
// presents only the first (which shows the window), any other run all.
TEST_F(Shell_Window, ACommandLineExportOnAWindowNobodySeesPresentsOnlyTheFirstFrame) {
    for (bool commandline : {true, false}) {
        SCOPED_TRACE(commandline ? "command-line export" : "window");
        config.commandline_export = commandline;
        app.window_presented_at = 0;
        qui2::Platform_State& state = *app.platform;
        state.present_callback = present_callback;
        const int64_t run_before = state.frames_run, presented_before = state.frames_presented;
        const bool first = !state.window_shown;
        ui_steps = 0;
        for (int i = 0; i < 5; i++) qui2::step(state, base::context());
        EXPECT_EQ(ui_steps, 5);
        EXPECT_EQ(state.frames_run - run_before, 5);
        EXPECT_EQ(state.frames_presented - presented_before, commandline ? (first ? 1 : 0) : 5);
        EXPECT_TRUE(state.window_shown);
    }
}

TEST_F(Shell_Window, ACommandPostedInAYieldsFrameOutlivesTheWork) {
    config.enable_smooth_ui = true;
    app.platform->step_callback = post_in_first_frame;
    qui2::Context& ctx = *app.platform->ctx;
    for (int i = 0; i < 6; i++) {
        // Long ago, the last yield's frame too (its share of the work).
        ctx.current_time = platform::unix_time_seconds() - 1.0;
        app.yield_frame_end = 0;
        smooth_ui_yield(base::context());
        EXPECT_TRUE(nested_in_frame);
    }
    EXPECT_EQ(ui_steps, 6);
    EXPECT_FALSE(app.in_simulator_yield) << "only during the yield";
    EXPECT_TRUE(qui2::shortcut_performed(ctx, "project-save"));
}

TEST_F(Shell_Window, TheSavedPlacementIsAppliedOnceOnTheSameDisplays) {
    config.x = 10;
    config.y = 20;
    config.width = 1200;
    config.height = 800;
    config.display_config = int32_t(qui2::display_layout_hash() + 1); // other displays
    EXPECT_FALSE(apply_saved_window_placement(app));
    EXPECT_EQ(qui2::get_window_rect(*app.platform).w, 1000);
    EXPECT_EQ(config.width, 0) << "tried once";

    config.width = 1200;
    config.height = 800;
    config.display_config = int32_t(qui2::display_layout_hash());
    EXPECT_FALSE(apply_saved_window_placement(app));
    qui2::Rect rect = qui2::get_window_rect(*app.platform);
    EXPECT_EQ(rect.w, 1200);
    EXPECT_EQ(rect.h, 800);
    qui2::process_events(*app.platform, base::context());
    EXPECT_EQ(app.platform->ctx->io.window_size, (qui2::Vec2i{1200, 800})) << "the toolkit sees the new size";

    config.maximized = true;
    EXPECT_TRUE(apply_saved_window_placement(app)) << "a frame of its own";
    EXPECT_FALSE(config.maximized);
    EXPECT_FALSE(apply_saved_window_placement(app));

    store_window_placement(app);
    EXPECT_GT(config.width, 0);
    EXPECT_EQ(uint32_t(config.display_config), qui2::display_layout_hash());
}

// A preference changed during the session reaches config.ini once two
// checks a quarter of a second apart found it, not while a value is being
// dragged; the writes keep the window placement the file had, which the
// first frame applied and cleared.
TEST_F(Shell_Window, AChangedSettingIsWrittenOnceItHeldWithThePlacementTheFileHad) {
    char pattern[] = "/tmp/mv-config-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    config.app_folder = pattern;
    const std::string file = config_path(config);
    config.x = 10;
    config.y = 20;
    config.width = 900;
    config.height = 600;
    config.display_config = int32_t(qui2::display_layout_hash());
    note_config_written(app);
    apply_saved_window_placement(app);
    ASSERT_EQ(config.width, 0) << "applied";
    qui2::Context& ctx = *app.platform->ctx;
    auto check = [&](double t) {
        ctx.current_time = t;
        EXPECT_TRUE(step_config_save(app, ctx));
        ini::Ini ini = ini::load_file(file);
        const ini::Ini_Section* general = ini::find_section(ini, "General");
        const int vsync = general ? int(ini::read_ini_bool(general, "vsync", false)) : -1;
        ini::delete_loaded(ini);
        return vsync; // -1: no file yet
    };
    EXPECT_EQ(check(100.0), -1) << "nothing changed";
    config.vsync = true;
    EXPECT_EQ(check(100.1), -1) << "between two checks";
    EXPECT_EQ(check(100.3), -1) << "seen once";
    EXPECT_EQ(check(100.6), 1) << "seen again: written";
    ini::Ini ini = ini::load_file(file);
    const ini::Ini_Section* window = ini::find_section(ini, "Window");
    EXPECT_EQ(ini::read_ini_int(window, "x", 0), 10);
    EXPECT_EQ(ini::read_ini_int(window, "width", 0), 900);
    ini::delete_loaded(ini);

    config.vsync = false;
    ctx.active_id = 5; // a slider held
    EXPECT_EQ(check(101.0), 1);
    EXPECT_EQ(check(101.3), 1);
    EXPECT_EQ(check(101.6), 1) << "not while a widget is active";
    ctx.active_id = 0;
    EXPECT_EQ(check(101.9), 0) << "let go";
    std::filesystem::remove_all(pattern);
}

TEST_F(Shell_Window, ConfigValuesReachTheToolkitAndComeBackForSaving) {
    app.config_host.ui_scale = 1.25;
    app.config_host.debug_sleep = 0.25;
    app.config_host.use_middle_click_emulation = false;
    app.config_host.shortcuts = {{"ctrl+s", "project-save"}, {"nonsense", "ignored"}, {"shift+f2", "rename"}};
    apply_config_host(app);
    qui2::Context& ctx = *app.platform->ctx;
    EXPECT_EQ(ctx.style.size(qui2::Size_Id::Height), 28); // 27.5 away from zero
    EXPECT_EQ(ctx.style.size(qui2::Size_Id::Param_Width2), 1);
    EXPECT_EQ(ctx.style.scale, 1.25);
    EXPECT_EQ(app.platform->sleep_seconds, 0.25);
    EXPECT_FALSE(ctx.io.use_middle_click_emulation);
    ASSERT_EQ(ctx.io.shortcuts.registered.size(), 2u);

    app.config_host = Config_Host{};
    collect_config_host(app);
    EXPECT_EQ(app.config_host.ui_scale, 1.25);
    EXPECT_EQ(app.config_host.debug_sleep, 0.25);
    ASSERT_EQ(app.config_host.shortcuts.size(), 2u);
    EXPECT_EQ(app.config_host.shortcuts[0].key_stroke, "Ctrl+S");
    EXPECT_EQ(app.config_host.shortcuts[0].command, "project-save");
    EXPECT_EQ(app.config_host.shortcuts[1].key_stroke, "Shift+F2");
}

TEST_F(Shell_Window, TheIdleWaitEndsOnAnEventOrAQuitSignal) {
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    SDL_Event user{};
    user.type = SDL_USEREVENT;
    SDL_PushEvent(&user);
    wait_for_input(app); // returns at once: an event is queued
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);

    platform::install_quit_signal_handlers();
    std::thread signaller([] {
        platform::sleep_ms(50);
        std::raise(SIGTERM);
    });
    wait_for_input(app);
    signaller.join();
    qui2::process_events(*app.platform, base::context());
    EXPECT_TRUE(qui2::shortcut_performed(*app.platform->ctx, "quit"));
}

// The render callback's work runs in the GPU zones "Simulator" and, around
// the set-up, the simulator and the export stage, "The Step"; the frame end
// after it closes them into the frame's tree.
TEST_F(Shell_Window, TheRenderCallbackRunsInTheSimulatorAndStepZones) {
    qprofiler::set_flags(qprofiler::Flag_Event_Recording | qprofiler::Flag_Gl_Debug_Groups);
    app.stages.simulation_setup = [](App_State&, base::Context&) { qprofiler::Cpu_Zone zone("Set-up Stage", MV_HERE); };
    config.frame_limit = 0;
    main_render_callback(*app.platform, base::context());
    qprofiler::end_frame(qprofiler::now());
    qprofiler::end_frame(qprofiler::now());
    qprofiler::set_flags(0);

    const qprofiler::Profiler_State& p = qprofiler::profiler_state();
    const qprofiler::Profiler_Frame& frame = p.frames[p.last];
    ASSERT_NE(frame.roots, nullptr);
    const qprofiler::Profile_Node* simulator = frame.roots->root.first_child;
    ASSERT_NE(simulator, nullptr);
    EXPECT_EQ(simulator->event.name, "Simulator");
    EXPECT_EQ(simulator->kind, qprofiler::Node_Gpu);
    EXPECT_EQ(simulator->next_sibling, nullptr);
    const qprofiler::Profile_Node* the_step = simulator->first_child;
    ASSERT_NE(the_step, nullptr);
    EXPECT_EQ(the_step->event.name, "The Step");
    ASSERT_NE(the_step->first_child, nullptr);
    EXPECT_EQ(the_step->first_child->event.name, "Set-up Stage");
    GLint depth = 0;
    glGetIntegerv(GL_DEBUG_GROUP_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, 1) << "every debug group popped";
}

} // namespace
