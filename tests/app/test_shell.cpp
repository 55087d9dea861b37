// The frame callbacks of the running application, without a window: the
// order of the frame's stages, the commands the UI stage serves, the
// recovery autosave, the idle wait, dropped files, the draw mode and
// the frame limiter.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../qui2/window_frames.h"
#include "../support/held_scene_bridge.h"
#include "app/core/app_commands.h"
#include "app/core/dialog.h"
#include "app/core/project_commands.h"
#include "app/core/recovery.h"
#include "app/shell.h"
#include "app/ui/default_shortcuts.h"
#include "graph/graph.h"
#include "graph/registry.h"
#include "platform/platform.h"
#include "qui2/shortcuts.h"
#include "renderer/render.h"
#include "sim_setup/simulator_setup.h"
#include "simulator/context.h"
#include "support/log_capture.h"

namespace {

using namespace app;

// Names of the recorded stages in the order they ran. It lives outside the fixture because the
// recording functions carry no state of their own; SetUp empties it for each test.
std::vector<std::string> trace;
// Counts calls of the idle wait, which SetUp replaces by a counter so that no test really blocks.
int idle_waits = 0;

template <const char* Name> void record(App_State&, base::Context&) { trace.push_back(Name); }
// The main window's command polls without the drawing (no fonts here).
void command_polls(App_State& app, base::Context&) { poll_app_commands(app, *app.platform->ctx); }
// A string literal cannot be a template argument, but an array with static storage can, so each
// name is an array here. Each name makes its own instance of record, a separate function that fits
// a stage slot.
constexpr char commandline_export[] = "commandline_export", dialog[] = "dialog", export_progress[] = "export_progress",
               application_ui[] = "application_ui", project_commands[] = "project_commands",
               simulation_setup[] = "simulation_setup", simulator_run[] = "simulator_run",
               export_update[] = "export_update";

// Runs the real callbacks on the process-wide application state. That state is a reference to a
// global, so it is overwritten for each test instead of created, and it points at the fixture's
// config and platform state, which is why TearDown resets it before they go.
struct Shell : testing::Test {
    std::string folder;
    Config config;
    qui2::Platform_State platform_state;
    App_State& app = app_state();

    // The registry is global and built once for the process; the check keeps a second suite in the
    // same program from building it again.
    static void SetUpTestSuite() {
        if (!graph::global_registry().completed) graph::init_registry();
    }
    void SetUp() override {
        // mkdtemp writes the unique name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/mv-shell-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        config.app_folder = folder;
        // As at start-up: no recovery file is there, so this session owns it.
        ASSERT_FALSE(start_recovery(config));
        platform_state.ctx = qui2::create_context(base::heap_allocator());
        // Clears whatever the previous test left in the global state. The pointers and the idle
        // wait are set after it, since the assignment would wipe them.
        app = App_State{};
        app.config = &config;
        app.platform = &platform_state;
        app.idle_wait = [](App_State&) { idle_waits++; };
        new_project_from_template(app);
        trace.clear();
        idle_waits = 0;
    }
    void TearDown() override {
        // The project goes first: the next line overwrites the pointer to it and nothing could
        // free it afterwards. The toolkit context goes last, once the state no longer refers to
        // it.
        delete_project(app.project);
        app = App_State{};
        qui2::destroy_context(platform_state.ctx);
        std::system(("rm -rf '" + folder + "'").c_str());
    }
    // The initialisers are matched by position, so their order here must be that of the members of
    // the stages struct. A test that replaces one stage does so after this call, which sets all
    // eight.
    void all_stages() {
        app.stages = {record<commandline_export>, record<dialog>,           record<export_progress>,
                      record<application_ui>,     record<project_commands>, record<simulation_setup>,
                      record<simulator_run>,      record<export_update>};
    }
    // One whole frame: the step runs between the toolkit's begin and end, the render callback
    // after the end. Tests about the step alone call main_step_callback themselves.
    void frame() {
        qui2::begin(*platform_state.ctx);
        main_step_callback(platform_state, base::context());
        qui2::end(*platform_state.ctx);
        main_render_callback(platform_state, base::context());
    }
    // A step callback whose frame's last input lies `idle_for` seconds back.
    void quiet_frame(double idle_for) {
        qui2::Context& ctx = *platform_state.ctx;
        qui2::begin(ctx);
        // The age is set relative to the context's clock, after the frame has begun, so a test can
        // claim seconds of rest without sleeping.
        ctx.io.last_input_time = ctx.current_time - idle_for;
        main_step_callback(platform_state, base::context());
        qui2::end(ctx);
    }
};

// The whole trace is compared, so a missing, extra or moved stage fails. The progress stage takes
// part only while an export runs, between the dialog and the application's UI.
TEST_F(Shell, TheFrameRunsItsStagesInOrder) {
    all_stages();
    frame();
    EXPECT_EQ(trace, (std::vector<std::string>{"commandline_export", "dialog", "application_ui", "project_commands",
                                               "simulation_setup", "simulator_run", "export_update"}));
    trace.clear();
    app.running_exports = 1;
    frame();
    EXPECT_EQ(trace, (std::vector<std::string>{"commandline_export", "dialog", "export_progress", "application_ui",
                                               "project_commands", "simulation_setup", "simulator_run",
                                               "export_update"}));
}

// The UI stage does run here, but command_polls leaves no mark in the trace. The project commands
// still follow it, while the three simulation and export stages do not.
TEST_F(Shell, TheFrameThatQuitsRendersNothing) {
    all_stages();
    app.stages.application_ui = command_polls; // the main window takes the quit
    qui2::perform_shortcut(*platform_state.ctx, "quit");
    frame();
    EXPECT_TRUE(platform_state.quit);
    EXPECT_EQ(trace, (std::vector<std::string>{"commandline_export", "dialog", "project_commands"}))
        << "no simulation, render or export work once the step has quit";
}

// The UI stage serves the transport commands a key press posted (their
// effects: test_simulation_stages.cpp).
TEST_F(Shell, TheFrameServesTheTransportCommands) {
    app.stages.application_ui = command_polls;
    // Starts paused so that the pause command, which toggles, has a visible effect. Both commands
    // are posted before the frame that serves them.
    app.project->playing = false;
    qui2::perform_shortcut(*platform_state.ctx, "pause");
    frame();
    EXPECT_TRUE(app.project->playing);
    qui2::perform_shortcut(*platform_state.ctx, "hard-reset");
    frame();
    EXPECT_EQ(sim_setup::global_setup_state().pending_simulation_command, sim_setup::command_hard_reset);
    // The set-up state is a global of its own, not part of the application state that the fixture
    // resets. Left pending, the hard reset would reach a later test.
    sim_setup::global_setup_state() = {};
}

// Compared with an ordinary frame, the project commands are what is missing; the simulation stages
// still run. Autosave is switched on with a one-second interval, so that the absent recovery file
// has something to say.
TEST_F(Shell, TheHomeScreenShowsOnlyTheUi) {
    all_stages();
    config.show_preset_browser = true;
    config.recovery_autosave_interval = 1;
    frame();
    EXPECT_EQ(trace, (std::vector<std::string>{"commandline_export", "dialog", "application_ui", "simulation_setup",
                                               "simulator_run", "export_update"}));
    EXPECT_FALSE(platform::file_exists(recovery_filepath(config))) << "no autosave on the home screen";
}

TEST_F(Shell, TheQuitIsTheMainWindowsToServe) {
    app.stages.application_ui = record<application_ui>; // a UI stage that serves nothing
    qui2::perform_shortcut(*platform_state.ctx, "quit");
    frame();
    EXPECT_FALSE(platform_state.quit) << "the shell takes no command itself";

    // The command is posted a second time, so this half does not depend on what became of the
    // first one. The same frame now quits because its UI stage polls the commands.
    app.stages.application_ui = command_polls;
    qui2::perform_shortcut(*platform_state.ctx, "quit");
    frame();
    EXPECT_TRUE(platform_state.quit);
}

// The last autosave lies 61 s back and the interval is 60 s, so this frame is due to write. The
// file is loaded again, because a file that merely exists might not hold a whole project. The
// loaded project belongs to the test, which deletes it.
TEST_F(Shell, TheFrameAutosavesTheProjectToTheRecoveryFile) {
    config.recovery_autosave_interval = 60;
    config.last_autosave_time = platform::unix_time_seconds() - 61;
    frame();
    std::string path = recovery_filepath(config);
    ASSERT_TRUE(platform::file_exists(path));
    Project_Load back = load_project_from_file(path);
    ASSERT_NE(back.project, nullptr);
    delete_project(back.project);
    EXPECT_TRUE(app.project->path.empty()) << "the autosave is no save of the project";
}

// The cases lie on both sides of ten seconds, at 9 and 11. The wait needs a paused project, rested
// input and a second quiet frame: the first one is still shown, so that the last change reaches
// the screen.
TEST_F(Shell, AQuietPausedProjectWaitsForInputAfterTenSeconds) {
    struct Case {
        const char* what;
        double idle_for;
        bool playing;
        bool waits;
    };
    const Case cases[] = {
        {"quiet for 11 s", 11, false, true},
        {"quiet for 9 s", 9, false, false},
        {"playing", 11, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        idle_waits = 0;
        app.project->playing = c.playing;
        // The activity time and the count of quiet frames are shared state, so both are reset to
        // start each case alike. What then decides is the age of the input and whether the project
        // plays.
        app.last_activity_time = 0;
        app.quiet_frames = 0;
        quiet_frame(c.idle_for);
        EXPECT_EQ(idle_waits, 0) << "the first quiet frame is still shown";
        quiet_frame(c.idle_for);
        EXPECT_EQ(idle_waits, c.waits ? 1 : 0);
    }

    // An export's last frame takes 12 s and ends the run (pausing the
    // project): the next frame, which no longer shows the progress window,
    // is drawn and shown before the wait begins.
    app.project->playing = false;
    app.running_exports = 1;
    idle_waits = 0;
    quiet_frame(30);
    app.running_exports = 0;
    // Moves the activity noted during the export frame 12 s back, beyond the ten seconds. The
    // clock then no longer holds the wait back, so it is the count of quiet frames that keeps the
    // next frame on the screen.
    app.last_activity_time -= 12;
    quiet_frame(30);
    EXPECT_EQ(idle_waits, 0) << "the frame after the export is shown";
    quiet_frame(30);
    EXPECT_EQ(idle_waits, 1);
}

// A scene file still loading when input has rested for ten seconds: its
// import arrives with no input to wake the window, so the frames go on
// until the loader is done, and the wait begins only after a frame that
// took the import up.
TEST_F(Shell, AQuietPausedProjectKeepsItsFramesWhileASceneFileLoads) {
    qui2::Context& ctx = *platform_state.ctx;
    app.project->playing = false;
    ASSERT_TRUE(test_support::start_held_loader());

    // Everything else is made ready for the wait: 30 s without activity and more quiet frames than
    // it needs. What keeps the frames going is then the load alone.
    app.last_activity_time = ctx.current_time - 30;
    app.quiet_frames = 5;
    for (int i = 0; i < 3; i++) quiet_frame(30);
    EXPECT_EQ(idle_waits, 0) << "no wait while the file loads";

    test_support::Held_Scene_Bridge::hold = false;
    // Ten seconds in nanoseconds. The loop polls each millisecond and gives up at the deadline, so
    // a stuck loader fails the assertion below instead of hanging the test.
    const int64_t deadline = platform::monotonic_ns() + 10'000'000'000;
    while (asset_cache::animation_thread_busy() && platform::monotonic_ns() < deadline) platform::sleep_ms(1);
    ASSERT_FALSE(asset_cache::animation_thread_busy());
    EXPECT_TRUE(asset_cache::stop_animation_thread());
    app.last_activity_time -= 12; // the last loading frame lies 12 s back
    quiet_frame(30);
    EXPECT_EQ(idle_waits, 0) << "the frame after the load is shown";
    quiet_frame(30);
    EXPECT_EQ(idle_waits, 1);
}

// The first two cases, at 0.04 s and 0.06 s, bracket how long input must rest before an edit
// becomes an undo step. The other two have rested long enough but are held back by an export or an
// active widget. A commit shows in three ways: a new serial, unsaved changes, and no project
// commands in that frame.
TEST_F(Shell, AnEditIsCommittedOnceInputRestsAndTheCommandsWaitThatFrame) {
    struct Case {
        const char* what;
        double quiet_for;
        int64_t running_exports;
        uint64_t active_id;
        bool commits;
    };
    const Case cases[] = {
        {"input 0.04 s ago", 0.04, 0, 0, false},
        {"input 0.06 s ago", 0.06, 0, 0, true},
        {"an export runs", 0.06, 1, 0, false},
        {"a widget is active", 0.06, 0, 42, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        new_project_from_template(app);
        all_stages();
        graph::add_node_without_selecting(app.project->graph, graph::Node_Kind::Constant); // an edit
        // Read after the edit, so a different serial afterwards can only come from the step
        // callback.
        const int64_t serial = undo_current_serial(app.project->undo);
        app.running_exports = c.running_exports;
        trace.clear();
        qui2::Context& ctx = *platform_state.ctx;
        qui2::begin(ctx);
        ctx.io.last_input_time = ctx.current_time - c.quiet_for;
        // The stages are recorders that draw no widget, so any non-zero id does for an active one.
        // It is cleared before the frame ends so that it does not reach the next case.
        ctx.active_id = c.active_id;
        main_step_callback(platform_state, base::context());
        ctx.active_id = 0;
        qui2::end(ctx);
        EXPECT_EQ(undo_current_serial(app.project->undo) != serial, c.commits);
        EXPECT_EQ(project_has_unsaved_changes(*app.project), c.commits);
        bool commands_ran = std::find(trace.begin(), trace.end(), "project_commands") != trace.end();
        EXPECT_EQ(commands_ran, !c.commits) << "the project commands wait for the frame after a commit";
    }
    app.running_exports = 0;
}

// The name must end in exactly .mrv, in lower case. Opening also updates the recent projects,
// remembers the folder with its trailing slash and posts the command that centres the graph.
TEST_F(Shell, ADroppedProjectFileIsOpenedAndOthersAreIgnored) {
    Project* other = new_project_with_graph(graph::new_context());
    std::string path = folder + "/scene.mrv";
    ASSERT_TRUE(dump_project(*other, path));
    // A complete project under the upper-case name, so it is the name and not the contents that
    // gets it ignored.
    ASSERT_TRUE(dump_project(*other, folder + "/scene.MRV"));
    delete_project(other);

    for (const std::string& ignored : {folder + "/scene.MRV", folder + "/scene.mrv.bak", folder + "/image.png"}) {
        file_drop_callback(platform_state, ignored, base::context());
        EXPECT_TRUE(app.project->path.empty()) << ignored;
    }
    file_drop_callback(platform_state, path, base::context());
    EXPECT_EQ(app.project->path, path);
    ASSERT_FALSE(config.recent_projects.empty());
    EXPECT_EQ(config.recent_projects.back(), path);
    EXPECT_EQ(config.last_directories[size_t(Last_Directory_Type::Project)], folder + "/");
    EXPECT_TRUE(qui2::shortcut_performed(*platform_state.ctx, "center-graph"));
}

// Whichever way a project replaces the current one, it simulates from its
// own first frame: the next set-up resets the simulation, and the project
// clock does not take the old simulation's time meanwhile.
TEST_F(Shell, AReplacedProjectStartsFromItsFirstFrame) {
    // Both projects hold an empty graph and come from new_project_with_graph; this one exists just
    // to be written to the file that two of the three cases open.
    Project* saved = new_project_with_graph(graph::new_context());
    const std::string path = folder + "/next.mrv";
    ASSERT_TRUE(dump_project(*saved, path));
    delete_project(saved);
    struct Case {
        const char* what;
        void (*replace)(App_State& app, const std::string& path);
    };
    const Case cases[] = {
        {"open", [](App_State& app, const std::string& path) { EXPECT_TRUE(open_project_internal(app, path)); }},
        {"new", [](App_State& app, const std::string&) { new_project_from_template(app); }},
        {"dropped file", [](App_State& app, const std::string& path) {
             file_drop_callback(*app.platform, path, base::context());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app.simulator_time = 2.5; // frame 150 of the old simulation
        app.project->time = 2.5;
        // Cleared in each case, so the hard reset found afterwards was asked for by this
        // replacement and not by an earlier one.
        sim_setup::global_setup_state().pending_simulation_command = 0;
        const Project* before = app.project;
        c.replace(app, path);
        ASSERT_NE(app.project, before);
        EXPECT_EQ(sim_setup::global_setup_state().pending_simulation_command, sim_setup::command_hard_reset);
        app.project->playing = true;
        // Steps the new project with whatever simulator time the application holds after the
        // replacement. If the old 2.5 s were taken over, the project would start at frame 150
        // instead of 0.
        step_project(*app.project, app.simulator_time, true);
        EXPECT_EQ(app.project->time, 0);
    }
    sim_setup::global_setup_state().pending_simulation_command = 0;
}

// The dialog says in a sentence what was wrong with the file; the log
// keeps the error's name.
TEST_F(Shell, AProjectThatDoesNotLoadKeepsTheCurrentOne) {
    std::string image;
    {
        // The bytes of a valid project serve as raw material: the cut and damaged files below are
        // made from them, so each differs from a good file in one respect.
        const std::string good = folder + "/good.mrv";
        ASSERT_TRUE(dump_project(*app.project, good));
        ASSERT_TRUE(platform::read_entire_file(good, image));
    }
    // Returns the path so that a file can be written inside the table's initialiser. It uses
    // EXPECT because ASSERT returns without a value, which a function returning a string does not
    // allow.
    auto write = [&](const std::string& name, const std::string& bytes) {
        const std::string path = folder + "/" + name;
        EXPECT_TRUE(platform::write_file_atomic(path, {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}));
        return path;
    };
    std::string corrupted = image;
    // XOR with a non-zero value is certain to change the byte, and the length stays the same, so
    // it is left to the checksum to notice.
    corrupted.back() = char(corrupted.back() ^ 0x5a);
    struct Case {
        std::string path;
        const char* name;
        const char* sentence;
    };
    // Each file gets past the checks of the rows above it. The 200 bytes of x fail on the header;
    // the first 60 bytes of a good project pass that and fail on the length; the damaged one has
    // the right header and length and fails on the hash.
    const Case cases[] = {
        {folder + "/missing.mrv", "Invalid_Path", "The file does not exist or cannot be read."},
        {write("notes.mrv", std::string(200, 'x')), "Invalid_Header", "The file is not a Mirevale project."},
        {write("cut.mrv", image.substr(0, 60)), "Short_Read", "The file is cut short: it holds less than a whole project."},
        {write("damaged.mrv", corrupted), "Hash_Corruption",
         "The file is damaged: its contents do not match their checksum."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Project* before = app.project;
        // A new capture for each case, so a message logged by an earlier row cannot satisfy this
        // one.
        test_support::Log_Capture log;
        pending_dialog() = {};
        EXPECT_FALSE(open_project_internal(app, c.path));
        EXPECT_EQ(app.project, before);
        EXPECT_TRUE(log.contains("Failed to load project " + c.path + " -- " + c.name));
        EXPECT_TRUE(pending_dialog().pending);
        EXPECT_EQ(pending_dialog().title, "Project Load Error");
        EXPECT_EQ(pending_dialog().message, "Unable to load the project");
        EXPECT_EQ(pending_dialog().detail, "The project \"" + c.path + "\" was unable to load.\n\n" + c.sentence);
        EXPECT_EQ(pending_dialog().buttons, std::vector<std::string>{"Okay"});
        pending_dialog() = {};
    }
}

TEST_F(Shell, ATemplateThatDoesNotLoadIsReportedAndTheBuiltInProjectStandsIn) {
    // Nothing is ever written at this path, so loading fails with Invalid_Path. The user still
    // gets a project with nodes in it; the path and the error's name go to the log, while the
    // dialog says where the setting is changed.
    config.template_project = folder + "/no-template.mrv";
    pending_dialog() = {};
    test_support::Log_Capture log;
    new_project_from_template(app);
    ASSERT_NE(app.project, nullptr);
    EXPECT_FALSE(app.project->graph->nodes.empty()) << "the built-in default project";
    EXPECT_TRUE(log.contains("The template project " + config.template_project + " could not be loaded (Invalid_Path)"));
    EXPECT_EQ(pending_dialog().title, "Template Project");
    EXPECT_EQ(pending_dialog().message, "The template project could not be loaded.");
    EXPECT_EQ(pending_dialog().detail, "The template project path can be changed in the preferences.");
    pending_dialog() = {};
}

// A UI frame the simulator's yield runs from inside its work draws the UI
// and takes input, nothing else: no command-line export step, project
// commands, undo, autosave or idle wait, and its temporary memory stays for
// the work that yielded.
TEST_F(Shell, AFrameRunFromInsideTheSimulatorsWorkOnlyDrawsTheUi) {
    all_stages();
    // Each thing the frame must leave out is made due first: an autosave 61 s old at an interval
    // of one second, input that rested for 60 s, and no recent activity. Its absence is then the
    // work of in_simulator_yield.
    config.recovery_autosave_interval = 1;
    config.last_autosave_time = platform::unix_time_seconds() - 61;
    app.running_exports = 1;
    Project* project = app.project;
    // Stands for memory the interrupted work still uses. Had the nested step freed the temporary
    // allocator, the same request afterwards would get this address again.
    void* temp = base::mem_alloc(base::context().temp_allocator, 64, 8);
    qui2::Context& ctx = *platform_state.ctx;
    qui2::begin(ctx);
    ctx.io.last_input_time = ctx.current_time - 60; // would wait for input
    app.last_activity_time = 0;
    app.in_simulator_yield = true;
    main_step_callback(platform_state, base::context());
    app.in_simulator_yield = false;
    qui2::end(ctx);
    EXPECT_EQ(trace, (std::vector<std::string>{"dialog", "export_progress", "application_ui"}));
    EXPECT_EQ(idle_waits, 0);
    EXPECT_EQ(app.project, project);
    EXPECT_FALSE(platform::file_exists(recovery_filepath(config))) << "no autosave inside the work";
    EXPECT_NE(base::mem_alloc(base::context().temp_allocator, 64, 8), temp)
        << "the temporary memory is not handed out again";
    app.running_exports = 0;
    // Releases both temporary blocks here, since the nested frame was not allowed to.
    base::free_temp();
}

// A frame is drawn only when it shows something new inside the simulator's
// work and while the scene is paused; a playing scene's regular frames
// (each with a new picture) are always drawn.
TEST_F(Shell, FramesInsideTheWorkOrOfAPausedSceneAreDrawnOnlyWhenTheyChange) {
    // The four rows fit one rule: a frame inside the work draws only changes, and so does a paused
    // one unless an export runs. The running export has a default, so three of the rows can leave
    // it out.
    struct Case {
        const char* what;
        bool nested, playing, only_changes;
        int64_t running_exports = 0;
    };
    const Case cases[] = {
        {"playing", false, true, false},
        {"paused", false, false, true},
        {"inside the work, playing", true, true, true},
        {"paused, an export running", false, false, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app.project->playing = c.playing;
        app.running_exports = c.running_exports;
        app.in_simulator_yield = c.nested;
        qui2::begin(*platform_state.ctx);
        main_step_callback(platform_state, base::context());
        qui2::end(*platform_state.ctx);
        app.in_simulator_yield = false;
        EXPECT_EQ(platform_state.present_only_changes, c.only_changes);
        // The platform state is shared by the cases, so the flag is cleared lest one row pass on
        // the result of the one before.
        platform_state.present_only_changes = false;
    }
    app.running_exports = 0;
}

// Each new picture of the volume is drawn into the viewport texture; the
// overlay's layers only while what they are drawn from changes (and while
// an export runs).
uint64_t overlay_print = 1;
// Ignores its argument and returns a variable the test sets, so the test decides when the overlay
// counts as changed.
uint64_t fake_overlay_fingerprint(void*) { return overlay_print; }

// The rows run one after another on the same state, so their order matters. A new picture makes
// the textures due for its own frame and one more. A new fingerprint makes the layers due for two
// frames, and the textures with them even without a new picture: at print 2 the layers are drawn
// twice, then rest.
TEST_F(Shell, TheOverlaysLayersAreDrawnAgainOnlyWhenTheOverlayChanges) {
    renderer::Overlay_Drawer overlay;
    overlay.fingerprint = fake_overlay_fingerprint;
    app.overlay = &overlay;
    struct Frame {
        const char* what;
        uint64_t print;
        bool new_picture, exporting;
        bool textures, layers;
    };
    const Frame frames[] = {
        {"the first", 1, true, false, true, true},
        {"settling", 1, true, false, true, true},
        {"a new picture", 1, true, false, true, false},
        {"another", 1, true, false, true, false},
        {"no new picture, the texture settling", 1, false, false, true, false},
        {"no new picture", 1, false, false, false, false},
        {"the overlay changed", 2, false, false, true, true},
        {"settling with a new picture", 2, true, false, true, true},
        {"settled", 2, true, false, true, false},
        {"an export", 2, true, true, true, true},
    };
    for (const Frame& f : frames) {
        SCOPED_TRACE(f.what);
        overlay_print = f.print;
        // The rendered frame count is how a new picture is noticed; nothing is really rendered
        // here.
        if (f.new_picture) app.render_frames += 1;
        const Viewport_Textures_Due due = viewport_textures_due(app, f.exporting);
        EXPECT_EQ(due.textures, f.textures);
        EXPECT_EQ(due.overlay_layers, f.layers);
    }
    // An overlay that cannot tell what it draws is drawn every time.
    overlay.fingerprint = nullptr;
    // Three calls, because a constant fingerprint would also have the layers drawn for two frames
    // before they rest.
    for (int i = 0; i < 3; i++) EXPECT_TRUE(viewport_textures_due(app, false).overlay_layers);
    // The drawer is a local of this test and the application merely borrows it, so the pointer is
    // dropped before it dangles.
    app.overlay = nullptr;
}

int simulator_yields = 0;
void count_simulator_yield(base::Context&) { simulator_yields++; }
// A run whose render took a camera moved by a UI frame at one of its yields.
void run_taking_a_move(App_State& app, base::Context&) { app.camera_reads += 1; }

// The simulator's work yields after the set-up and after the run; not after
// a run whose picture is of a camera moved within the work, which the next
// UI frame puts on the screen and a frame there would hold back.
TEST_F(Shell, NoYieldHoldsBackThePictureOfACameraMovedWithinTheWork) {
    // Lives on the stack and is borrowed through app.simulator, which is cleared at the end for
    // that reason.
    simulator::Simulator_Context sim;
    sim.yield = count_simulator_yield;
    app.simulator = &sim;
    app.stages.simulation_setup = record<simulation_setup>;
    struct Case {
        const char* name;
        Frame_Stage run;
        int yields;
    };
    // Two yields are one after the set-up and one after the run; a camera read during the run
    // takes away the second. The last case repeats the first with the count still raised, which
    // shows that it is compared within a frame and not with a fixed value.
    for (const Case& c : {Case{"no move", record<simulator_run>, 2}, Case{"a move taken", run_taking_a_move, 1},
                          Case{"no move again", record<simulator_run>, 2}}) {
        SCOPED_TRACE(c.name);
        app.stages.simulator_run = c.run;
        // Unchanged frames settle after two renders, so without a new gate a later case might not
        // render at all.
        app.viewport_gate = {}; // the frame renders
        simulator_yields = 0;
        frame();
        EXPECT_EQ(simulator_yields, c.yields);
    }
    app.simulator = nullptr;
}

// Opening or replacing the project from inside the simulator's work (a
// dropped file, a menu's "New") waits for the next regular frame, which
// carries it out before any other project command.
TEST_F(Shell, AProjectChangeAskedForInsideTheSimulatorsWorkWaitsForTheNextFrame) {
    Project* other = new_project_with_graph(graph::new_context());
    const std::string path = folder + "/scene.mrv";
    ASSERT_TRUE(dump_project(*other, path));
    delete_project(other);
    app.stages.project_commands = project_commands_stage;
    // Kept to compare the pointer: the drop and the nested frame after it must both leave this
    // very project in place. The request itself has to survive that frame, because the file is not
    // dropped again.
    Project* before = app.project;

    app.in_simulator_yield = true;
    file_drop_callback(platform_state, path, base::context());
    qui2::begin(*platform_state.ctx);
    main_step_callback(platform_state, base::context());
    qui2::end(*platform_state.ctx);
    app.in_simulator_yield = false;
    EXPECT_EQ(app.project, before);
    EXPECT_TRUE(app.project->path.empty());

    frame();
    EXPECT_EQ(app.project->path, path) << "opened by the next frame";
}

// When a yield of the simulator's work gives the UI a frame: at once for
// waiting input or a window asked for, spaced for motion alone and for smooth UI (which may take
// a tenth of the work's time), and under a scripted frame clock only for
// smooth UI, whatever waits.
TEST(Yield_Frame_Due, InputAtOnceMotionAndSmoothUiWithinTheirShareOfTheWork) {
    using qui2::Waiting_Input;
    // The three times are in seconds: since any frame, since the last frame given at a yield, and
    // what such a frame costs. The window request comes last with a default, so just the two rows
    // about it name it.
    struct Case {
        const char* what;
        Waiting_Input input;
        bool wall_clock, smooth, compiling;
        double since_frame, since_yield_frame, yield_frame_seconds;
        Yield_Frame want;
        bool window_requested = false;
    };
    // Input and a requested window need no time to pass, even when a frame costs 0.5 s. Motion
    // needs both clocks to have moved on: 0.05 with 0.02 is refused, 0.05 with 0.05 is granted.
    // Smooth UI must wait a multiple of its cost, tested 0.02 s to either side. Compiling goes by
    // the last frame of any kind, 0.3 against 0.1. A scripted clock ignores the share and grants
    // smooth UI at once.
    const Case cases[] = {
        {"nothing waits", Waiting_Input::None, true, false, false, 1.0, 1.0, 0.03, Yield_Frame::None},
        {"a key, right after a costly frame", Waiting_Input::Events, true, false, false, 0.0, 0.0, 0.5,
         Yield_Frame::Input},
        {"motion, last frame just begun", Waiting_Input::Passive, true, false, false, 0.01, 1.0, 0.03,
         Yield_Frame::None},
        {"motion, last yield's frame just ended", Waiting_Input::Passive, true, false, false, 0.05, 0.02, 0.03,
         Yield_Frame::None},
        {"motion", Waiting_Input::Passive, true, false, false, 0.05, 0.05, 0.03, Yield_Frame::Passive},
        {"smooth UI over its share", Waiting_Input::None, true, true, false, 0.1, SMOOTH_UI_WORK_SHARE * 0.03 - 0.02,
         0.03, Yield_Frame::None},
        {"smooth UI within its share", Waiting_Input::None, true, true, false, 0.1, SMOOTH_UI_WORK_SHARE * 0.03 + 0.02,
         0.03, Yield_Frame::Smooth},
        {"smooth UI, last frame just begun", Waiting_Input::None, true, true, false, 0.01, 1.0, 0.0,
         Yield_Frame::None},
        {"compiling", Waiting_Input::None, true, false, true, 0.3, 0.0, 0.03, Yield_Frame::Compiling},
        {"compiling, last frame recent", Waiting_Input::None, true, false, true, 0.1, 1.0, 0.03, Yield_Frame::None},
        {"scripted clock, a key", Waiting_Input::Events, false, false, false, 1.0, 1.0, 0.0, Yield_Frame::None},
        {"a window asked for, nothing waits", Waiting_Input::None, true, false, false, 0.0, 0.0, 0.5, Yield_Frame::Input,
         true},
        {"scripted clock, a window asked for", Waiting_Input::None, false, false, false, 1.0, 1.0, 0.0,
         Yield_Frame::None, true},
        {"scripted clock, smooth UI over its share", Waiting_Input::None, false, true, false, 0.1, 0.0, 0.5,
         Yield_Frame::Smooth},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Yield_Frame_Input in;
        in.input = c.input;
        in.wall_clock = c.wall_clock;
        in.smooth_ui = c.smooth;
        in.compiling = c.compiling;
        in.window_requested = c.window_requested;
        in.since_frame = c.since_frame;
        in.since_yield_frame = c.since_yield_frame;
        in.yield_frame_seconds = c.yield_frame_seconds;
        EXPECT_EQ(yield_frame_due(in), c.want);
    }
}

// The names do not line up: the Viewport tab draws with Raytracer and the Render tab with Preview.
// A non-zero number of running exports overrides the tab, so Debug with two of them draws as
// Export.
TEST(Frame_Draw_Mode, TheTabChoosesUnlessAnExportRuns) {
    EXPECT_EQ(frame_draw_mode(Viewport_Tab::Viewport, 0), graph::Draw_Mode::Raytracer);
    EXPECT_EQ(frame_draw_mode(Viewport_Tab::Render, 0), graph::Draw_Mode::Preview);
    EXPECT_EQ(frame_draw_mode(Viewport_Tab::Export, 0), graph::Draw_Mode::Export);
    EXPECT_EQ(frame_draw_mode(Viewport_Tab::Debug, 0), graph::Draw_Mode::Debug);
    EXPECT_EQ(frame_draw_mode(Viewport_Tab::Debug, 2), graph::Draw_Mode::Export);
}

// A command-line export draws the window only where it can be seen and at
// a bounded rate; any other run draws every frame a window can show.
TEST(Window_Present_Due, ACommandLineExportDrawsOnlyAWindowThatCanBeSeenAndAtMostFourTimesASecond) {
    // The inputs are given by position: a command-line export, a window on a visible screen, a
    // minimised one, and the seconds since the last drawing. The 1000 s in some rows shows that a
    // long wait does not make a hidden window due.
    struct Case {
        const char* what;
        Window_Present_Input in;
        bool due;
    };
    // The rows are built from the constant, so they follow it when it changes. The bound itself
    // counts as due, 0.99 of it does not.
    const double bound = COMMANDLINE_EXPORT_PRESENT_SECONDS;
    const Case cases[] = {
        {"the window's own run, just drawn", {false, true, false, 0.0}, true},
        {"the window's own run, offscreen", {false, false, false, 0.0}, true},
        {"the window's own run, minimised", {false, true, true, 1000.0}, false},
        {"command line, seen, just drawn", {true, true, false, 0.0}, false},
        {"command line, seen, just under the bound", {true, true, false, bound * 0.99}, false},
        {"command line, seen, at the bound", {true, true, false, bound}, true},
        {"command line, offscreen", {true, false, false, 1000.0}, false},
        {"command line, minimised", {true, true, true, 1000.0}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(window_present_due(c.in), c.due) << c.what;
}

// One frame after another: the fingerprint of its render inputs, whether
// something forces it, and whether the viewport renders.
TEST(Viewport_Render_Gate, ASettledSceneRendersTwiceThenNotUntilItChangesOrIsForced) {
    // The rows feed one gate in turn, so a row's result depends on those before it. A changed
    // fingerprint or a forced frame starts a new count of two renders. Going from 9 back to 7
    // renders again because the gate compares with the previous frame, not with everything it has
    // seen.
    struct Frame {
        uint64_t fingerprint;
        bool forced;
        bool renders;
    };
    const Frame frames[] = {
        {7, false, true},  // the first frame
        {7, false, true},  // the other checkerboard half
        {7, false, false}, // settled
        {7, false, false},
        {7, true, true},   // a step or an export
        {7, false, true},  // settles again from there
        {7, false, false},
        {9, false, true},  // an edit
        {7, false, true},  // undone: a change too
        {7, false, true},
        {7, false, false},
    };
    Viewport_Render_Gate gate;
    for (size_t i = 0; i < std::size(frames); i++)
        EXPECT_EQ(viewport_render_due(gate, frames[i].fingerprint, frames[i].forced), frames[i].renders) << "frame " << i;
    // The table is written out for two settling frames. If the constant changes, this stops the
    // build here and points at the rows to rewrite.
    static_assert(VIEWPORT_SETTLE_FRAMES == 2, "the table renders each settled scene twice");
}

// The deadline is passed in and moved on by the call. At 50 frames a second a frame is 20 ms: from
// 100.0 the next deadline is 100.02, and at 100.005 that leaves 15 ms. At 100.1 the schedule is
// already missed, so there is no wait and the deadline restarts from now, which avoids a burst of
// frames to catch up.
TEST(Frame_Limiter, SleepsToTheScheduleAndRestartsItWhenLate) {
    double deadline = 100.0;
    EXPECT_EQ(frame_limit_wait_ms(0, 100.0, deadline), 0) << "no limit";
    EXPECT_EQ(deadline, 100.0);
    EXPECT_EQ(frame_limit_wait_ms(50, 100.005, deadline), 15); // 20 ms frames
    EXPECT_DOUBLE_EQ(deadline, 100.02);
    EXPECT_EQ(frame_limit_wait_ms(50, 100.1, deadline), 0) << "late";
    EXPECT_DOUBLE_EQ(deadline, 100.1);
}

} // namespace

namespace {

TEST_F(Shell, StartUpOpensTheArgumentOrAutoloadUnlessARecoveryFileIsOffered) {
    Project* saved = new_project_with_graph(graph::new_context());
    const std::string scene = folder + "/scene.mrv", other = folder + "/other.mrv";
    ASSERT_TRUE(dump_project(*saved, scene));
    ASSERT_TRUE(dump_project(*saved, other));
    delete_project(saved);
    // The rows give the order of precedence: the recovery question comes before the argument, and
    // the argument before the autoload. A command-line export skips the question, as no one may be
    // there to answer it.
    struct Case {
        const char* what;
        bool recovery_file;
        std::vector<std::string> args;
        std::string autoload;
        std::string opened; // "" : the template project stays
        bool question;
    };
    const Case cases[] = {
        {"argument", false, {"mirevale", scene}, "", scene, false},
        {"argument over autoload", false, {"mirevale", scene}, other, scene, false},
        {"autoload", false, {"mirevale", "--nosplash"}, other, other, false},
        {"nothing", false, {"mirevale"}, "", "", false},
        {"recovery file", true, {"mirevale", scene}, other, "", true},
        {"recovery file during an export", true, {"mirevale", scene, "--export-image", folder}, "", scene, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Assigned in place because the application points at this object. The folder must be set
        // again, since the recovery file's path is made from it.
        config = Config{};
        config.app_folder = folder;
        config.autoload = c.autoload;
        config.recovery_autosave_interval = 60;
        config.commandline_export = has_export_argument(c.args);
        // Removes the file a previous row may have left. The overload with an error code reports a
        // failure through it instead of throwing.
        std::error_code ignored;
        std::filesystem::remove(recovery_filepath(config), ignored);
        if (c.recovery_file) {
            // An empty file is enough: its presence alone raises the question, before anything is
            // read from it.
            ASSERT_TRUE(platform::write_file_atomic(recovery_filepath(config), {}));
        }
        // Puts a project without a path in place first, so an empty path afterwards means that
        // start-up opened nothing.
        new_project_from_template(app);
        open_startup_project(app, c.args);
        EXPECT_EQ(app.project->path, c.opened);
        EXPECT_EQ(config.recovery_question_open, c.question);
        // The interval goes from 60 to 0 while the question is open; otherwise an autosave could
        // overwrite the very file the user is being asked about.
        EXPECT_EQ(config.recovery_autosave_interval, c.question ? 0 : 60) << "autosave waits for the answer";
    }
}

} // namespace

namespace {

// "Load" in the recovery question: the project has no path, counts as
// unsaved, and a clean exit keeps the recovery file, its only copy.
TEST_F(Shell, ARecoveredProjectIsUnsavedAndItsFileSurvivesACleanExit) {
    ASSERT_TRUE(dump_project(*app.project, recovery_filepath(config)));
    // Drops dialogs left by others, so that the title checked below belongs to the question raised
    // by this start-up.
    discard_dialogs();
    open_startup_project(app, std::vector<std::string>{"mirevale"});
    ASSERT_EQ(pending_dialog().title, RECOVERY_QUESTION_TITLE);
    ASSERT_TRUE(answer_dialog(int64_t(Recovery_Answer::Load)));
    EXPECT_EQ(app.project->path, "");
    EXPECT_TRUE(project_has_unsaved_changes(*app.project));
    // The call a clean exit makes. The session owns the recovery file since SetUp, yet the file
    // must stay, because the recovered project has not been saved anywhere else.
    remove_recovery_file(config);
    EXPECT_TRUE(platform::file_exists(recovery_filepath(config)));
    discard_dialogs();
}

// A chord that does not parse or is already taken registers nothing, so equal counts prove both
// points at once. The loop can then compare row by row, as registration keeps the table's order.
TEST(Default_Shortcuts, NinetyNineDistinctChordsThatParse) {
    ASSERT_EQ(default_shortcuts.size(), 99u);
    qui2::Shortcuts shortcuts;
    register_default_shortcuts(shortcuts);
    ASSERT_EQ(shortcuts.registered.size(), 99u) << "every chord parses and none repeats";
    for (size_t i = 0; i < default_shortcuts.size(); i++) {
        EXPECT_EQ(shortcuts.registered[i].command, default_shortcuts[i].command) << "row " << i + 1;
        EXPECT_EQ(shortcuts.registered[i].key_stroke, qui2::parse_key_stroke(default_shortcuts[i].chord).stroke);
    }
}

// The user's chords are registered first, as the defaults give way to whatever is already bound.
// The total is 2 + 99 - 1 = 100: the default ctrl+s is left out because the user holds it, in
// spite of the different case.
TEST(Default_Shortcuts, TheUsersChordsKeepTheUsersCommands) {
    qui2::Shortcuts shortcuts;
    qui2::add_shortcut(shortcuts, "Ctrl+S", "project-save-as"); // as config.ini gives it
    qui2::add_shortcut(shortcuts, "ctrl+shift+k", "project-save");
    register_default_shortcuts(shortcuts);
    ASSERT_EQ(shortcuts.registered.size(), 100u);
    EXPECT_EQ(shortcuts.registered[0].command, "project-save-as");
    EXPECT_EQ(shortcuts.registered[1].command, "project-save");
    size_t save_chords = 0;
    for (const qui2::Shortcut_Item& item : shortcuts.registered) save_chords += item.command == "project-save";
    EXPECT_EQ(save_chords, 1u) << "ctrl+s stays with the user's command";
}

// The commands whose chords reach them while a text box is edited: the
// window's own, not undo and redo (the box's history) nor a panel's.
TEST(Default_Shortcuts, TheWindowLevelCommandsAreTheShellsAndTheMainWindowsButUndoAndRedo) {
    // Registering the defaults also fills the set of window-level commands. The two lists are
    // samples, one from each side of the rule.
    qui2::Shortcuts shortcuts;
    register_default_shortcuts(shortcuts);
    for (const char* command : {"quit", "project-save", "project-new", "open-command-palette", "open-preferences",
                                "switch-to-layout-1"})
        EXPECT_TRUE(shortcuts.window_level_commands.contains(command)) << command;
    for (const char* command : {"undo", "redo", "duplicate", "rename", "copy", "camera-front", "toggle-loop"})
        EXPECT_FALSE(shortcuts.window_level_commands.contains(command)) << command;
}

// The printed text may be spelt differently from the table's chord, so it is the strokes that are
// compared and not the strings.
TEST(Default_Shortcuts, EveryRowPrintsAndParsesBackToItsStroke) {
    for (size_t i = 0; i < default_shortcuts.size(); i++) {
        SCOPED_TRACE(default_shortcuts[i].chord);
        qui2::Parsed_Key_Stroke parsed = qui2::parse_key_stroke(default_shortcuts[i].chord);
        ASSERT_TRUE(parsed.found);
        std::string printed = qui2::key_stroke_to_string(parsed.stroke);
        EXPECT_EQ(qui2::parse_key_stroke(printed).stroke, parsed.stroke) << printed;
    }
}

// The numbers fit together: 121 commands less the 30 without a chord leaves 91 that share the 99
// default chords, so some have more than one. A new command or chord means adjusting these counts.
// Strict order between neighbours proves sorting and uniqueness together.
TEST(Default_Shortcuts, TheCommandIndexNamesEveryCommandOnceWithItsOwners) {
    ASSERT_EQ(command_index.size(), 121u);
    for (size_t i = 1; i < command_index.size(); i++)
        EXPECT_LT(command_index[i - 1].command, command_index[i].command) << "sorted, no id twice";
    size_t without_chord = 0;
    for (const Command_Entry& entry : command_index) {
        bool in_table = false;
        for (const Default_Shortcut& row : default_shortcuts) in_table |= row.command == entry.command;
        without_chord += !in_table;
        // The owners are a set of bits, cast to a number to compare them; zero would be a command
        // that nothing serves.
        EXPECT_NE(uint16_t(entry.owners), 0) << entry.command;
    }
    EXPECT_EQ(without_chord, 30u);
    // The opposite direction: each command the shortcut table uses must be found in the index.
    for (const Default_Shortcut& row : default_shortcuts) EXPECT_NE(find_command(row.command), nullptr) << row.command;
    struct Case {
        const char* command;
        Command_Owner owners;
    } cases[] = {
        {"copy", Command_Owner::Graph_Editor | Command_Owner::Timeline},
        {"search", Command_Owner::Home_Screen | Command_Owner::Graph_Editor | Command_Owner::Parameter_Editor |
                       Command_Owner::Timeline},
        {"project-save-as", Command_Owner::Shell},
        {"toggle-fullscreen-under-mouse", Command_Owner::Panel_Layout},
        {"camera_move_up", Command_Owner::Viewport},
        {"ui-profiler-up-parent", Command_Owner::Profiler},
        {"start-onboarding", Command_Owner::Project_Notes},
        {"search-section", Command_Owner::Widgets},
        {"pause", Command_Owner::Main_Window},
    };
    for (const Case& c : cases) {
        const Command_Entry* entry = find_command(c.command);
        ASSERT_NE(entry, nullptr) << c.command;
        EXPECT_EQ(uint16_t(entry->owners), uint16_t(c.owners)) << c.command;
    }
    EXPECT_EQ(find_command("jump"), nullptr);
    EXPECT_EQ(find_command(""), nullptr);
}

// Follows the bindings through three stages: the user's with the defaults added, single commands
// reset, and everything reset. Here ctrl+s goes to quit, so project-save is left without a chord,
// while quit also keeps its own default.
TEST(Default_Shortcuts, AChordTheUserGaveAwayAndTheResets) {
    qui2::Shortcuts shortcuts;
    qui2::add_shortcut(shortcuts, "Ctrl+S", "quit"); // config.ini's "Ctrl+S = quit"
    qui2::add_shortcut(shortcuts, "Ctrl+K", "zoom-in");
    qui2::add_shortcut(shortcuts, "ctrl+foo", "zoom-in"); // no key: binds nothing
    register_default_shortcuts(shortcuts);
    // Lists a command's chords in the order of registration, so comparing the vectors checks the
    // order as well.
    auto chords_of = [&](std::string_view command) {
        std::vector<std::string> out;
        for (const qui2::Shortcut_Item& item : shortcuts.registered)
            if (item.command == command) out.push_back(qui2::key_stroke_to_string(item.key_stroke));
        return out;
    };
    EXPECT_TRUE(chords_of("project-save").empty());
    EXPECT_EQ(chords_of("quit"), (std::vector<std::string>{"Ctrl+S", "Ctrl+Q"}));
    EXPECT_EQ(chords_of("zoom-in"), (std::vector<std::string>{"Ctrl+K", "Ctrl+=", "Ctrl+Keypad_add"}));

    // One command: its own chords only, the table's in table order.
    qui2::add_shortcut(shortcuts, "ctrl+=", "reset"); // a default chord taken by another command
    // The reset removes the user's Ctrl+K and takes ctrl+= back from the command that had it,
    // which keeps its default R. The same happens with project-save and quit below.
    reset_command_shortcuts(shortcuts, "zoom-in");
    EXPECT_EQ(chords_of("zoom-in"), (std::vector<std::string>{"Ctrl+=", "Ctrl+Keypad_add"}));
    EXPECT_EQ(chords_of("reset"), (std::vector<std::string>{"R"}));
    reset_command_shortcuts(shortcuts, "project-save");
    EXPECT_EQ(chords_of("project-save"), (std::vector<std::string>{"Ctrl+S"}));
    EXPECT_EQ(chords_of("quit"), (std::vector<std::string>{"Ctrl+Q"}));

    reset_all_shortcuts(shortcuts);
    ASSERT_EQ(shortcuts.registered.size(), default_shortcuts.size());
    for (size_t i = 0; i < default_shortcuts.size(); i++) {
        EXPECT_EQ(shortcuts.registered[i].command, default_shortcuts[i].command) << i;
        EXPECT_EQ(shortcuts.registered[i].key_stroke, qui2::parse_key_stroke(default_shortcuts[i].chord).stroke) << i;
    }
}

TEST_F(Shell, CtrlQEndsTheLoopThroughTheDefaultBinding) {
    app.stages.application_ui = command_polls;
    qui2::Context& ctx = *platform_state.ctx;
    register_default_shortcuts(ctx.io.shortcuts);
    // The three fields describe one key press the way the toolkit would see it: the modifier held,
    // the key down, and the stroke made of both. The stroke leads through the default binding to
    // the quit command, which command_polls serves.
    ctx.io.modifiers = qui2::bit(qui2::Modifier_Key::Ctrl);
    ctx.io.key_pressed.set(size_t(qui2::Key::Q));
    ctx.io.key_strokes = {{qui2::bit(qui2::Modifier_Key::Ctrl), qui2::Key::Q}};
    frame();
    EXPECT_TRUE(platform_state.quit);
}

// [SECTION] The dialog window

// The dialog stage in a headless toolkit frame: the pending dialog is drawn
// as a modal window and answered by a click on one of its buttons.
struct Dialog_Window : window_frames::Window_Frames {
    App_State app;
    std::vector<int64_t> answers;
    // The answer callback is a plain function without user data, so it finds the running fixture
    // through this pointer. It is valid between SetUp and TearDown.
    static inline Dialog_Window* current = nullptr;

    void SetUp() override {
        Window_Frames::SetUp();
        app.platform = &d->platform;
        pending_dialog() = {};
        current = this;
    }
    // The pending dialog is global, so an unanswered one is discarded here before it can show up
    // in the next test.
    void TearDown() override {
        discard_dialogs();
        current = nullptr;
        Window_Frames::TearDown();
    }
    static void record_answer(int64_t button, base::Context&) { current->answers.push_back(button); }
    // The dialog stage is what draws in this frame, so the primitives that come back can be
    // searched for its buttons.
    frame_script::Frame frame(const frame_script::Input& in = {}) {
        return d->frame_raw(in, [&](qui2::Context&) {
            base::Context thread_context = base::context();
            dialog_stage(app, thread_context);
        });
    }
    // The buttons as drawn: filled ones (Widget or Accent) and outlined ones
    // (the outline button's Dimmer outline).
    struct Buttons {
        std::vector<qui2::Rect_F> plain, primary, outline;
    };
    // Tells the buttons apart by primitive kind and exact style colour, since a decoded frame has
    // no widgets in it. A change of the button colours in the style must be followed here.
    Buttons buttons(const frame_script::Frame& f) const {
        const qui2::Style& style = d->ctx->style;
        Buttons b;
        for (const auto& p : f.decoded.prims) {
            if (p.kind == qui2::Prim_Kind::Rect_Rounded && p.color == style.color(qui2::Color_Id::Widget))
                b.plain.push_back(p.rect);
            if (p.kind == qui2::Prim_Kind::Rect_Rounded && p.color == style.color(qui2::Color_Id::Accent))
                b.primary.push_back(p.rect);
            if (p.kind == qui2::Prim_Kind::Rect_Rounded_Outline && p.color == style.color(qui2::Color_Id::Dimmer))
                b.outline.push_back(p.rect);
        }
        return b;
    }
};

// The answer is the index in the list passed to show_dialog, not the place on the screen: Cancel
// is 1 there, although it is drawn between Don't Save and Save.
TEST_F(Dialog_Window, AClickOnCancelAnswersOneAndClosesTheModalWindow) {
    show_dialog("Save Project", "The current project has unsaved changes.", "", "",
                {"Save", "Cancel", "Don't Save"}, record_answer);
    frame();
    frame();
    // The first two frames still lay the window out, so the rectangles are read from the third; a
    // click aimed by earlier ones could miss.
    auto f = frame(); // measured, sized and centred
    const Buttons b = buttons(f);
    ASSERT_EQ(b.plain.size(), 1u);
    ASSERT_EQ(b.primary.size(), 1u);
    ASSERT_EQ(b.outline.size(), 1u);
    // "Don't Save" (outlined), a gap, "Cancel", "Save" (primary), left to right.
    EXPECT_EQ(b.plain[0].x - (b.outline[0].x + b.outline[0].w), 20 + 2 * 16);
    EXPECT_EQ(b.primary[0].x - (b.plain[0].x + b.plain[0].w), 16);
    EXPECT_EQ(b.plain[0].w, 132);
    EXPECT_EQ(b.plain[0].h, 32);

    qui2::Window* window = window_of("###dialog");
    ASSERT_NE(window, nullptr);
    const qui2::Rect r = window->rect;
    EXPECT_EQ(r.x, (800 - r.w) / 2) << "centred";
    EXPECT_EQ(d->ctx->hover_window, window) << "modal: it holds the hover";
    EXPECT_TRUE(d->ctx->modal_window_active);

    const int32_t cx = int32_t(b.plain[0].x + b.plain[0].w / 2), cy = int32_t(b.plain[0].y + b.plain[0].h / 2);
    // The pointer is moved in a frame of its own, so the button is already hovered when the click
    // arrives.
    frame(frame_script::Input().at(cx, cy));
    frame(frame_script::Input().click());
    EXPECT_EQ(answers, std::vector<int64_t>{1});
    EXPECT_FALSE(pending_dialog().pending);
    EXPECT_FALSE(window->open);
    auto after = frame();
    EXPECT_TRUE(buttons(after).plain.empty()) << "closed: nothing drawn";
}

TEST_F(Dialog_Window, ReturnTakesThePrimaryButtonAndEscapeTheCancelAnswer) {
    using qui2::Key;
    // Return and keypad Enter answer 0, the primary button. Escape answers with the button that
    // backs out, or with the sole button; between Load and Discard it answers nothing, and the
    // dialog stays pending.
    struct Case {
        const char* what;
        std::initializer_list<std::string_view> buttons;
        Key key;
        std::vector<int64_t> answers; // empty: still waiting
    };
    const Case cases[] = {
        {"Return on the unsaved-changes question", {"Save", "Cancel", "Don't Save"}, Key::Return, {0}},
        {"Escape on the unsaved-changes question", {"Save", "Cancel", "Don't Save"}, Key::Escape, {1}},
        {"Escape on a read-only notice", {"Save Copy", "Dismiss"}, Key::Escape, {1}},
        {"Escape on an error report", {"Okay"}, Key::Escape, {0}},
        {"Escape never discards the recovery file", {"Load", "Discard"}, Key::Escape, {}},
        {"keypad Enter", {"Load", "Discard"}, Key::Kp_Enter, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        answers.clear();
        discard_dialogs();
        show_dialog("Question", "message", "", "", c.buttons, record_answer);
        // The same key is sent twice on purpose. The press that comes with the opening frame may
        // belong to whatever raised the dialog, so it must not answer it.
        frame(frame_script::Input().key(c.key));
        EXPECT_TRUE(answers.empty()) << "the key of the frame the window opens in does not answer it";
        frame(frame_script::Input().key(c.key));
        EXPECT_EQ(answers, c.answers);
        EXPECT_EQ(pending_dialog().pending, c.answers.empty());
        frame();
    }
    discard_dialogs();
}

TEST_F(Dialog_Window, OneButtonIsThePrimaryInTheRightmostCellAndLongDetailsScroll) {
    show_dialog("Project Load Error", "Unable to load the project", std::string(321, 'x'), "popup_error", {"Okay"},
                record_answer);
    frame();
    frame();
    auto f = frame();
    const Buttons b = buttons(f);
    EXPECT_TRUE(b.plain.empty());
    EXPECT_TRUE(b.outline.empty());
    ASSERT_EQ(b.primary.size(), 1u);
    // The panel has no name in the decoded frame; it is recognised by its divider-coloured outline
    // and its height of 250.
    int panel_outlines = 0;
    for (const auto& p : f.of_kind(qui2::Prim_Kind::Rect_Rounded_Outline))
        if (p.color == d->ctx->style.color(qui2::Color_Id::Divider) && p.rect.h == 250) panel_outlines += 1;
    EXPECT_EQ(panel_outlines, 1) << "a 321-byte detail sits in a 250 px panel";

    // Edited in the pending dialog while it is open, to step from 321 bytes to 320 across the
    // limit. The next frame already shows the other layout.
    pending_dialog().detail = std::string(320, 'x');
    auto shorter = frame();
    for (const auto& p : shorter.of_kind(qui2::Prim_Kind::Rect_Rounded_Outline))
        EXPECT_NE(p.rect.h, 250) << "320 bytes: plain wrapped text";

    // The buttons are read again from the new frame, because the smaller window has moved them.
    const Buttons now = buttons(shorter);
    ASSERT_EQ(now.primary.size(), 1u);
    const int32_t cx = int32_t(now.primary[0].x + 10), cy = int32_t(now.primary[0].y + 10);
    frame(frame_script::Input().at(cx, cy));
    frame(frame_script::Input().click());
    EXPECT_EQ(answers, std::vector<int64_t>{0});
}

TEST_F(Dialog_Window, ButtonsFollowTheUiScale) {
    // Set before the dialog opens, so its first layout is already scaled: 132 * 1.5 = 198 wide and
    // 32 * 1.5 = 48 high.
    ctx().style.scale = 1.5;
    show_dialog("Note", "Scaled", "", "", {"Okay"}, record_answer);
    frame();
    const Buttons b = buttons(frame());
    ASSERT_EQ(b.primary.size(), 1u);
    EXPECT_EQ(b.primary[0].w, 198) << "132 at 150 %";
    EXPECT_EQ(b.primary[0].h, 48);
}

} // namespace

namespace {

// The wanted size is cut to the usable area, then centred in it: (1920 - 1700) / 2 = 110 and (1080
// - 900) / 2 = 90. The last case has a usable area that does not start at 0, 0; its origin has to
// be added, or the window would land on the first display.
TEST(First_Window, TheFirstWindowFitsTheDisplayAndIsCentred) {
    struct Case {
        qui2::Vec2i wanted;
        qui2::Rect usable;
        qui2::Rect window;
    } cases[] = {
        {{1700, 900}, {0, 0, 1600, 900}, {0, 0, 1600, 900}},     // wider than the screen
        {{1700, 900}, {0, 0, 1920, 1080}, {110, 90, 1700, 900}}, // room to spare
        {{1700, 900}, {1920, 28, 1280, 772}, {1920, 28, 1280, 772}}, // a second display under a top panel
    };
    for (const Case& c : cases) EXPECT_EQ(app::first_window_rect(c.wanted, c.usable), c.window);
}

} // namespace
