// The command-line export without a GPU: which nodes a mode exports and how
// they are named, the folder taken literally, the fixed answers and the
// reported failures, and the driver's run from start to exit code.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "app/core/dialog.h"
#include "app/export/commandline_export.h"
#include "app/export/export_writer.h"
#include "app/shell.h"
#include "graph/node_animation.h"
#include "graph/node_capture.h"
#include "graph/node_test_support.h"
#include "graph/registry.h"
#include "platform/platform.h"
#include "sim_setup/simulator_setup.h"
#include "simulator/context.h"

namespace {

using namespace app;
using graph::Node;
using graph::Node_Kind;
namespace fs = std::filesystem;

using graph_test::link;

// Drives the export state machine without a window or a GPU. Every test has its own folder, config
// and graph, but app_state(), export_state(), the pending dialog and the dialog responder are
// shared by the whole process, so SetUp and TearDown must both reset them. A test builds a graph,
// sets the arguments and calls step() once per simulated frame. The work a real frame would do is
// imitated by editing export_state().
struct Commandline_Export_Test : testing::Test {
    fs::path folder;
    Config config;
    App_State& app = app_state();
    Commandline_Export cli;
    std::vector<int> exits;
    // The end_process lambdas capture nothing, so they reach the running test's exits through this
    // static pointer. SetUp points it at the new fixture object each time.
    static std::vector<int>* exit_log;

    static void SetUpTestSuite() {
        // The registry is shared by the process, and another suite may have completed it already.
        if (!graph::global_registry().completed) graph::init_registry();
    }
    void SetUp() override {
        char pattern[] = "/tmp/mv-cli-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        config.app_folder = folder.string();
        config.export_warn_on_overwrite = true;
        // app is a reference, so this assignment resets the shared state itself. It has to come
        // before config and project are set, or it would wipe them.
        app = App_State{};
        app.config = &config;
        app.project = new_project_with_graph(graph::new_context());
        exit_log = &exits;
        // Records the code where the real program would end. Control therefore returns to the
        // driver and the test, which can go on to look at the state and take further steps.
        cli.end_process = [](int code) { exit_log->push_back(code); };
        pending_dialog() = {};
        // The responder receives the address of cli, so dialogs shown during a test are answered
        // on behalf of this driver, and a failure is stored in it.
        set_dialog_responder(commandline_dialog_responder, &cli);
    }
    void TearDown() override {
        // Detached first, since the responder's pointer leads into this fixture, which is about to
        // go away.
        set_dialog_responder(nullptr, nullptr);
        pending_dialog() = {};
        // The lists hold plain pointers to nodes of the project deleted below. Left filled, they
        // would dangle into the next test.
        export_state().image_nodes.clear();
        export_state().vdb_nodes.clear();
        // Has to precede the reset of app, which drops the only pointer to the project.
        delete_project(app.project);
        app = App_State{};
        fs::remove_all(folder);
    }
    Node* add(Node_Kind kind) { return graph::add_node_without_selecting(app.project->graph, kind); }
    Node* render() {
        Node* node = add(Node_Kind::Capture);
        // Sets bit 1 alone. The set is written before node_capture_update so that the update works
        // from it, and the outputs are linked by name only afterwards.
        graph::node_cast<graph::Node_Capture>(node)->capture_type_set.bits = 1ull << 1;
        graph::node_capture_update(node);
        return node;
    }
    // Simulation -> Volume -> Export: VDB, three frames.
    graph::Node_Export_VDB* vdb_scene() {
        Node* sim = add(Node_Kind::Simulation);
        Node* volume = add(Node_Kind::Volume);
        link(sim, "Simulation", volume, "Simulation");
        auto* vdb = graph::node_cast<graph::Node_Export_VDB>(add(Node_Kind::Export_VDB));
        // Three frames keep the run longer than its first frame. The test of a one-frame run
        // lowers this itself.
        vdb->num_frames.value = 3;
        link(volume, "VDB", &vdb->node, "VDB");
        return vdb;
    }
    void arguments(std::vector<std::string> args) {
        // The search for export arguments skips element 0 as the program path, so a name must
        // stand there or the first real argument would be lost.
        args.insert(args.begin(), "mirevale");
        cli.args = args;
    }
    void step() { commandline_export_step(cli, app); }
    std::string out() const { return (folder / "out").string(); }
};
std::vector<int>* Commandline_Export_Test::exit_log = nullptr;

TEST(Commandline_Export_Arguments, TheFirstExportArgumentAndTheOneAfterIt) {
    struct Case {
        std::vector<std::string> args;
        bool present;
        std::string mode;
        bool has_directory;
        std::string directory;
    };
    // A mode is recognised by the prefix "--export", so "--exportx" is present although no such
    // mode exists, while "-export" with one dash is not. The first match wins, and whatever
    // follows it is the folder, even "--nosplash". With nothing after it, has_output_directory is
    // false.
    const Case cases[] = {
        {{"mirevale", "a.mrv", "--export-vdb", "out", "--export", "other"}, true, "--export-vdb", true, "out"},
        {{"mirevale", "a.mrv", "--export"}, true, "--export", false, ""},
        {{"mirevale", "--exportx", "--nosplash"}, true, "--exportx", true, "--nosplash"},
        {{"mirevale", "-export", "out"}, false, "", false, ""},
        {{"--export-all", "out"}, false, "", false, ""}, // the program path never counts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        Commandline_Export_Arguments a = find_commandline_export_arguments(c.args);
        EXPECT_EQ(a.present, c.present);
        EXPECT_EQ(a.mode, c.mode);
        EXPECT_EQ(a.has_output_directory, c.has_directory);
        EXPECT_EQ(a.output_directory, c.directory);
    }
}

// What an export leaves unused is said: a second project, a later mode
// and its folder; options, the folder and the exported project are used.
TEST(Commandline_Export_Arguments, TheArgumentsAnExportLeavesUnused) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> unused;
    };
    // Use is decided by position and not by text. In "a.mrv a.mrv --export X" the first a.mrv is
    // the project and the second is reported, while an a.mrv right after the mode is the folder
    // and is not. Of two modes the first counts, so "--export-vdb" and "Y" are both left over.
    const Case cases[] = {
        {{"mirevale", "a.mrv", "b.mrv", "--export-all", "X"}, {"b.mrv"}},
        {{"mirevale", "--export-all", "X", "a.mrv"}, {}},
        {{"mirevale", "--nosplash", "a.mrv", "--export-image", "a.mrv"}, {}}, // a folder named like the project
        {{"mirevale", "notes.txt", "a.mrv", "--export-vdb", "X"}, {"notes.txt"}},
        {{"mirevale", "a.mrv", "--export-image", "X", "--export-vdb", "Y"}, {"--export-vdb", "Y"}},
        {{"mirevale", "a.mrv", "a.mrv", "--export", "X"}, {"a.mrv"}},
        {{"mirevale", "--export", "X"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        EXPECT_EQ(unused_commandline_export_arguments(c.args), c.unused);
    }
}

// Only a run with export arguments counts as a command-line export: the
// driver starts armed (state 1) in every process until its first step.
TEST(Commandline_Export_Arguments, ARunIsArmedOnlyWithExportArguments) {
    struct Case {
        const char* what;
        int64_t state;
        std::vector<std::string> args;
        bool armed;
    };
    // State 1 alone proves nothing, so there the arguments decide. States 3 and 4 stay armed, so a
    // finished run still counts as a command-line export. State 0 wins over the arguments: a
    // driver that is off stays unarmed even with an export mode present.
    const Case cases[] = {
        {"no arguments yet", 1, {}, false},
        {"a plain start", 1, {"mirevale", "a.mrv"}, false},
        {"an export to start", 1, {"mirevale", "a.mrv", "--export-image", "out"}, true},
        {"running", 3, {"mirevale", "a.mrv", "--export-image", "out"}, true},
        {"finished", 4, {"mirevale", "a.mrv", "--export-all", "out"}, true},
        {"off", 0, {"mirevale", "a.mrv", "--export-image", "out"}, false},
    };
    for (const Case& c : cases) {
        Commandline_Export cli;
        cli.state = c.state;
        cli.args = c.args;
        EXPECT_EQ(commandline_export_armed(cli), c.armed) << c.what;
    }
}

TEST_F(Commandline_Export_Test, TheModeChoosesTheConnectedNodesNumberedTogether) {
    Node* source = render();
    link(add(Node_Kind::Camera), "Camera", source, "Camera");
    Node* image_a = add(Node_Kind::Export_Image);
    link(source, "Render R", image_a, "R");
    // Created between two connected nodes to show that an unlinked one is left out and uses up no
    // number: the VDB node after it is number 1, not 2.
    Node* unlinked_vdb = add(Node_Kind::Export_VDB);
    graph::Node_Export_VDB* vdb = vdb_scene();
    Node* image_b = add(Node_Kind::Export_Image);
    link(source, "Render G", image_b, "R");
    (void)unlinked_vdb;

    // The patterns start with a reference to the variable and never with the folder "out" that is
    // passed to the plan. The value is filled in later, when a file name is made.
    const std::string t = std::string("$(") + COMMANDLINE_EXPORT_FOLDER_VARIABLE + ")";
    struct Case {
        std::string mode;
        std::vector<Node*> nodes;
        std::vector<std::string> patterns;
    };
    // Numbers count the chosen nodes across both kinds, in the order they were added. With
    // "--export-all" image_b is therefore number 2, behind image_a and the VDB node, but with
    // "--export-image" the VDB node drops out and the same image_b becomes number 1. A folder's
    // number thus depends on the mode.
    const Case cases[] = {
        {"--export-all",
         {image_a, &vdb->node, image_b},
         {t + "/ExportImage_0/output_#####.png", t + "/ExportVdb_1/output_#####.vdb",
          t + "/ExportImage_2/output_#####.png"}},
        {"--export",
         {image_a, &vdb->node, image_b},
         {t + "/ExportImage_0/output_#####.png", t + "/ExportVdb_1/output_#####.vdb",
          t + "/ExportImage_2/output_#####.png"}},
        {"--export-image", {image_a, image_b}, {t + "/ExportImage_0/output_#####.png", t + "/ExportImage_1/output_#####.png"}},
        {"--export-vdb", {&vdb->node}, {t + "/ExportVdb_0/output_#####.vdb"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // The braces fill present, mode, has_output_directory and output_directory, in that order.
        Commandline_Export_Plan plan = plan_commandline_export({true, c.mode, true, "out"}, app.project->graph);
        EXPECT_EQ(plan.failure, Commandline_Export_Exit::Done);
        EXPECT_EQ(plan.nodes, c.nodes);
        EXPECT_EQ(plan.patterns, c.patterns);
    }
}

TEST_F(Commandline_Export_Test, MistakesAreRefusedWithTheirTexts) {
    struct Case {
        const char* what;
        Commandline_Export_Arguments arguments;
        bool with_nodes;
        Commandline_Export_Exit failure;
        std::string error;
    };
    // The two cases with the unknown mode "--export-images" fix the order of the checks. With a
    // connected node the mode is blamed, but with an empty graph the missing nodes are reported
    // first, under another exit code.
    const Case cases[] = {
        {"no folder", {true, "--export", false, ""}, true, Commandline_Export_Exit::Usage,
         "expected output directory argument after `--export...`"},
        {"unknown mode", {true, "--export-images", true, "out"}, true, Commandline_Export_Exit::Usage,
         "bad export mode: '--export-images'"},
        {"unknown mode, empty graph", {true, "--export-images", true, "out"}, false,
         Commandline_Export_Exit::No_Connected_Nodes, "No connected export nodes"},
        {"only unlinked nodes", {true, "--export-all", true, "out"}, false, Commandline_Export_Exit::No_Connected_Nodes,
         "No connected export nodes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Nodes stay in a graph once added, so each case starts from a new project. Otherwise the
        // connected nodes of the first two cases would spoil the later ones.
        delete_project(app.project);
        app.project = new_project_with_graph(graph::new_context());
        // The "unknown mode, empty graph" case takes neither branch and keeps its graph empty. The
        // string_view makes the comparison one of text, where two char pointers would compare
        // addresses.
        if (c.with_nodes) vdb_scene();
        else if (std::string_view(c.what) == "only unlinked nodes") add(Node_Kind::Export_VDB), add(Node_Kind::Export_Image);
        Commandline_Export_Plan plan = plan_commandline_export(c.arguments, app.project->graph);
        EXPECT_EQ(plan.failure, c.failure);
        EXPECT_EQ(plan.error, c.error);
        EXPECT_TRUE(plan.nodes.empty());
    }
}

TEST_F(Commandline_Export_Test, TheFolderIsTakenLiterally) {
    vdb_scene();
    Commandline_Export_Plan plan = plan_commandline_export({true, "--export-vdb", true, "x"}, app.project->graph);
    ASSERT_EQ(plan.patterns.size(), 1u);
    // The folder holds everything a pattern would expand: number signs and two variable
    // references, one of which, shot, is defined below as S01. All of it must come through
    // unchanged.
    const std::string literal = "/tmp/take_##/$(project)/$(shot)";
    // The stale entry stands for a value left by an earlier run. It is removed before the new one
    // is added, so that the name occurs once.
    std::vector<User_Variable> variables = {{"shot", "S01"}, {COMMANDLINE_EXPORT_FOLDER_VARIABLE, "stale"}};
    // What the driver does: the folder becomes the last variable.
    remove_commandline_export_variable(variables);
    variables.push_back({COMMANDLINE_EXPORT_FOLDER_VARIABLE, literal});
    Filename_Environment names;
    names.project_short_name = "smoke";
    names.user_variables = variables;
    // Only the pattern's own five number signs become the frame, so 7 gives 00007, while the two
    // in "take_##" survive.
    EXPECT_EQ(interpolate_filename(plan.patterns[0], 7, {}, names), literal + "/ExportVdb_0/output_00007.vdb");
    remove_commandline_export_variable(variables);
    // Removal takes out the export's own variable and leaves the user's alone.
    ASSERT_EQ(variables.size(), 1u);
    EXPECT_EQ(variables[0].name, "shot");
}

TEST_F(Commandline_Export_Test, QuestionsGetFixedAnswersAndEverythingElseEndsTheRun) {
    struct Case {
        const char* title;
        const char* message;
        std::vector<std::string_view> buttons;
        int64_t state;
        int64_t answer;
        Commandline_Export_Exit failure;
    };
    // The answer is an index into the buttons: 0 picks "Overwrite" or "Set Repeat Frames", and 1
    // picks "Dismiss". An answer of -1 goes with a failure that ends the run. The title alone does
    // not settle which: under "Export Error" the message "Cannot Export" means a refused start,
    // while other messages count as a write failure, in state 2 as well as in state 3.
    const Case cases[] = {
        {"Files will be overwritten", "Export will result in files being overwritten.", {"Overwrite", "Cancel", "Disable Warning"}, 2, 0,
         Commandline_Export_Exit::Done},
        {"Cannot Export", "Cannot Export With Current Settings", {"Set Repeat Frames", "Cancel"}, 2, 0,
         Commandline_Export_Exit::Done},
        {"Update Available", "A new version of Mirevale is available", {"Update", "Dismiss"}, 1, 1,
         Commandline_Export_Exit::Done},
        {"Template Project", "The template project could not be loaded.", {"Okay"}, 1, 0, Commandline_Export_Exit::Done},
        {"Export Error", "Cannot Export", {"Okay"}, 2, -1, Commandline_Export_Exit::Start_Refused},
        {"Export Error", "Failed to export VDB", {"Okay"}, 2, -1, Commandline_Export_Exit::Write_Failed},
        {"Export Error", "Something else", {"Okay"}, 3, -1, Commandline_Export_Exit::Write_Failed},
        {"Project Load Error", "Unable to load the project", {"Okay"}, 1, -1, Commandline_Export_Exit::Project_Not_Loaded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.title) + " / " + c.message);
        // The same driver serves all cases, so the failure of the case before has to be cleared.
        // failure_text can stay, as it is read only where a new failure is expected.
        cli.failure = Commandline_Export_Exit::Done;
        cli.state = c.state;
        Dialog dialog;
        dialog.title = c.title;
        dialog.message = c.message;
        dialog.detail = "detail";
        dialog.buttons.assign(c.buttons.begin(), c.buttons.end());
        EXPECT_EQ(commandline_dialog_responder(dialog, &cli), c.answer);
        EXPECT_EQ(cli.failure, c.failure);
        if (c.failure != Commandline_Export_Exit::Done) {
            EXPECT_EQ(cli.failure_text, std::string(c.title) + ": " + c.message + "\ndetail");
        }
    }
}

TEST_F(Commandline_Export_Test, ARunEndsWithTheSentinelGoneAndExitCodeZero) {
    graph::Node_Export_VDB* vdb = vdb_scene();
    const std::string sentinel = (folder / EXPORT_SENTINEL_FILE_NAME).string();
    // The sentinel is put there by hand. It has to last as long as the run does and go when the
    // run ends.
    ASSERT_TRUE(platform::write_file_atomic(sentinel, {}));
    arguments({"a.mrv", "--export-vdb", out()});
    simulator::Simulator_Context simulator;
    // Attached for the first step alone, where the start sets the flag checked below. It is a
    // local object, so the shared state must not keep its address.
    app.simulator = &simulator;

    step();
    EXPECT_EQ(cli.state, 2);
    EXPECT_TRUE(simulator.advected_coords_unread) << "a graph that turns no turbulence on is promised so";
    app.simulator = nullptr;
    EXPECT_EQ(vdb->filepath, std::string("$(") + COMMANDLINE_EXPORT_FOLDER_VARIABLE + ")/ExportVdb_0/output_#####.vdb");
    ASSERT_FALSE(config.user_variables.empty());
    // The folder is stored as the last user variable, and the node's file path refers to it by
    // name.
    EXPECT_EQ(config.user_variables.back().value, out());
    EXPECT_EQ(export_state().vdb_nodes, std::vector<Node*>{&vdb->node});
    EXPECT_TRUE(app.project->playing);

    step();
    EXPECT_EQ(cli.state, 3);
    // Nothing has changed since the step before, so a running export neither advances its state
    // nor ends by itself.
    step();
    EXPECT_EQ(cli.state, 3) << "still running";
    EXPECT_TRUE(exits.empty());
    EXPECT_TRUE(platform::file_exists(sentinel));

    // An empty node list is how a step learns that a running export is over. With
    // export_state().cancelled set as well, the same empty list means a cancelled run.
    export_state().vdb_nodes.clear(); // the driver finished the last node
    step();
    // Comparing the whole list also shows that end_process was called exactly once.
    EXPECT_EQ(exits, std::vector<int>{0});
    EXPECT_FALSE(platform::file_exists(sentinel));
}

// A one-frame run can write its frame and end in the frame that started
// it: the next step finds it finished, not refused.
TEST_F(Commandline_Export_Test, ARunFinishedInItsFirstFrameEndsWithExitCodeZero) {
    graph::Node_Export_VDB* vdb = vdb_scene();
    vdb->num_frames.value = 1;
    arguments({"a.mrv", "--export-vdb", out()});
    step();
    ASSERT_EQ(cli.state, 2);
    // What the driver does in a frame that writes the run's only file.
    vdb->num_exported_frames = 1;
    // An empty list in state 2 otherwise looks like a start that was refused, as in the "refused
    // quietly" case further down. The counters of exported frames tell the two apart.
    export_state().frames_done = 1;
    export_state().vdb_nodes.clear();
    // The end may fall in either of these two steps, but only one code may be recorded.
    step();
    step();
    EXPECT_EQ(exits, std::vector<int>{0});
}

// The output folder on the command line is the working directory's when it
// is relative, also though a relative name of a node lies beside its project.
TEST_F(Commandline_Export_Test, ARelativeOutputFolderIsTheWorkingDirectorys) {
    graph::Node_Export_VDB* vdb = vdb_scene();
    // The project lies in "shots", so a folder resolved beside it would give shots/renders. The
    // expected path begins with the current directory instead.
    app.project->path = (folder / "shots" / "fire.mrv").string();
    arguments({"a.mrv", "--export-vdb", "renders"});
    step();
    ASSERT_EQ(cli.state, 2);
    const Filename_Environment names = project_filename_environment(app.project, &config);
    EXPECT_EQ(interpolate_filename(vdb->filepath, 0, {}, names),
              (fs::current_path() / "renders" / "ExportVdb_0" / "output_00000.vdb").string());
}

TEST_F(Commandline_Export_Test, TheStartWaitsForTheSceneFilesOfImportNodes) {
    graph::Node_Export_VDB* vdb = vdb_scene();
    // This node is not linked to the export, yet its pending file holds the start back: the wait
    // covers the graph's import nodes and not just those that feed an export.
    auto* import = graph::node_cast<graph::Node_Animation>(add(Node_Kind::Animation));
    import->filename = (folder / "plate.obj").string();
    import->mesh_data_to_be_loaded = true;
    ASSERT_TRUE(platform::write_file_atomic(import->filename, {}));
    arguments({"a.mrv", "--export-vdb", out()});

    // Two steps show that the driver goes on waiting in state 1 and does not merely delay the
    // start by one frame.
    step();
    step();
    EXPECT_EQ(cli.state, 1) << "the file is on its way";
    EXPECT_TRUE(export_state().vdb_nodes.empty());

    // A file that did not load is reported and the export goes on without it.
    app.project->animation_import_states[import->node.id].failed = true;
    import->import_error = "no mesh";
    // Captures just the step that stops waiting, which is where the warning is printed.
    testing::internal::CaptureStderr();
    step();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(cli.state, 2);
    EXPECT_EQ(export_state().vdb_nodes, std::vector<Node*>{&vdb->node});
    EXPECT_NE(err.find("mirevale: warning: Import: the scene file \"" + import->filename +
                       "\" could not be loaded: no mesh; exporting without it"),
              std::string::npos)
        << err;
    // A scene file that fails to load is a warning, not a failure, so the run has not ended.
    EXPECT_TRUE(exits.empty());
}

TEST_F(Commandline_Export_Test, WithoutAnExportArgumentTheDriverStaysOff) {
    // The graph could be exported, so it is only the absent argument that keeps the driver off.
    vdb_scene();
    arguments({"a.mrv", "--nosplash"});
    // The first step turns state 1 into 0, and the second shows that it stays there.
    step();
    step();
    EXPECT_EQ(cli.state, 0);
    EXPECT_TRUE(exits.empty());
    EXPECT_TRUE(export_state().vdb_nodes.empty());
}

TEST_F(Commandline_Export_Test, AnEarlierExportIsOverwrittenWithoutAsking) {
    graph::Node_Export_VDB* vdb = vdb_scene();
    fs::create_directories(out() + "/ExportVdb_0");
    // This is the file that frame 0 would write. The graph has one connected export node, so its
    // folder has the number 0 under "--export-all" too.
    ASSERT_TRUE(platform::write_file_atomic(out() + "/ExportVdb_0/output_00000.vdb", {}));
    arguments({"a.mrv", "--export-all", out()});

    // The start stops at the question and leaves the lists empty. The run begins only when the
    // responder answers with button 0, "Overwrite", in step_dialog, and the step after that finds
    // the lists filled and moves on to state 3.
    step();
    EXPECT_TRUE(export_state().vdb_nodes.empty()) << "the start asked first";
    EXPECT_EQ(pending_dialog().title, "Files will be overwritten");
    step_dialog(); // the frame's dialog stage answers it
    EXPECT_FALSE(pending_dialog().pending);
    EXPECT_EQ(export_state().vdb_nodes, std::vector<Node*>{&vdb->node});
    step();
    EXPECT_EQ(cli.state, 3);
    EXPECT_TRUE(exits.empty());
}

TEST_F(Commandline_Export_Test, RefusalsAndFailuresEndWithTheirExitCodes) {
    struct Case {
        const char* what;
        Commandline_Export_Exit code;
        std::string text_start;
    };
    // text_start is compared as a prefix of failure_text, so a case can leave out the details that
    // follow. The empty one for "cancelled" compares nothing, and only its exit code counts.
    const Case cases[] = {
        {"refused with a popup", Commandline_Export_Exit::Start_Refused,
         "Export Error: Cannot Export\nOne of the VDB Export nodes is not connected to a Volume node."},
        {"refused quietly", Commandline_Export_Exit::Start_Refused, "Export Error: Cannot Export\nThe export did not start"},
        {"write failure", Commandline_Export_Exit::Write_Failed, "Export Error: Failed to export VDB"},
        {"no progress", Commandline_Export_Exit::Write_Failed, "Export Error: The export stopped advancing"},
        {"grid refused", Commandline_Export_Exit::Start_Refused, "the grid"},
        {"no folder", Commandline_Export_Exit::Usage, "expected output directory argument after `--export...`"},
        {"cancelled", Commandline_Export_Exit::Cancelled, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string what = c.what;
        // The fixture sets up once per test, so the loop repeats that work for each case: a new
        // graph, no open dialog, empty lists, no cancel mark, a new sentinel and a new driver.
        delete_project(app.project);
        app.project = new_project_with_graph(graph::new_context());
        pending_dialog() = {};
        export_state().vdb_nodes.clear();
        export_state().cancelled = false;
        const std::string sentinel = (folder / EXPORT_SENTINEL_FILE_NAME).string();
        ASSERT_TRUE(platform::write_file_atomic(sentinel, {}));
        cli = Commandline_Export{};
        // Assigning a new driver dropped the recording callback, so it has to be set again before
        // any step can end the run.
        cli.end_process = [](int code) { exit_log->push_back(code); };
        set_dialog_responder(commandline_dialog_responder, &cli);
        exits.clear();
        graph::Node_Export_VDB* vdb = vdb_scene();
        // Both refusals come from the graph. A Volume node that is off makes the start show a
        // popup, whose text is kept. A disabled Simulation node makes it give up without one, and
        // the driver then supplies "The export did not start" itself.
        if (what == "refused with a popup") graph::get_single_node_of_type(app.project->graph, Node_Kind::Volume)->on = false;
        if (what == "refused quietly") graph::get_single_node_of_type(app.project->graph, Node_Kind::Simulation)->disabled = true;
        arguments(what == "no folder" ? std::vector<std::string>{"--export"}
                                      : std::vector<std::string>{"--export-vdb", out()});
        step();
        // These cases need a run that is under way. The second step takes them to state 3, and
        // only then is the failure brought about.
        if (what == "write failure" || what == "no progress" || what == "cancelled" || what == "grid refused") {
            step();
            ASSERT_EQ(cli.state, 3);
        }
        // The set-up found the Simulation node's grid too large to make.
        if (what == "grid refused") sim_setup::global_setup_state().grid_refusal = "the grid is too large";
        if (what == "cancelled") {
            // The progress window's Cancel empties the lists and marks the run.
            export_state().vdb_nodes.clear();
            export_state().cancelled = true;
        }
        if (what == "write failure") {
            export_state().vdb_nodes.clear(); // as a failed write leaves the run
            // The responder turns this dialog into Write_Failed, and the next step ends the run
            // with that code.
            show_dialog("Export Error", "Failed to export VDB", "An error occured", "popup_error", {"Okay"});
        }
        // No frame is ever finished here, so the steps count as a stall. The loop takes at most
        // COMMANDLINE_EXPORT_STALL_FRAMES + 1 steps and stops at the first exit code.
        if (what == "no progress")
            for (int64_t i = 0; i <= COMMANDLINE_EXPORT_STALL_FRAMES && exits.empty(); ++i) step();
        // Some cases have already ended by now, such as "no folder" in its first step. Another
        // step is taken only for those that have not.
        if (exits.empty()) step();
        ASSERT_EQ(exits.size(), 1u) << cli.failure_text;
        EXPECT_EQ(exits[0], int(c.code));
        EXPECT_EQ(cli.failure_text.substr(0, c.text_start.size()), c.text_start);
        // Every end of a run that started removes the sentinel; a mistake
        // on the command line ends before any run.
        EXPECT_EQ(platform::file_exists(sentinel), what == "no folder");
        // This state is shared by the process. Left set, it would make the following cases end as
        // refused too.
        sim_setup::global_setup_state().grid_refusal.clear();
        (void)vdb;
    }
}

// A run holds a lock in each folder it writes, from its first step to its
// end; a run into a folder another process holds ends at once with the
// write failure's code, naming the folder and that process, and leaves
// that lock alone.
TEST_F(Commandline_Export_Test, AnOutputFolderHeldByAnotherExportEndsTheRun) {
    graph::Node_Export_VDB* vdb = vdb_scene();
    const std::string held = out() + "/ExportVdb_0";
    const std::string lock_file = held + "/" + EXPORT_LOCK_FILE_NAME;
    arguments({"a.mrv", "--export-vdb", out()});
    step();
    ASSERT_EQ(cli.state, 2);
    ASSERT_TRUE(platform::file_exists(lock_file)) << "the run holds its folder";
    std::string text;
    platform::read_entire_file(lock_file, text);
    // The lock file holds the process number in decimal and a newline, which is where the message
    // below takes the number from.
    EXPECT_EQ(text, std::to_string(::getpid()) + "\n");

    // A second run while the first holds the folder.
    Commandline_Export second;
    // Both drivers live in one process, so the lock names this very process. The second run is
    // refused all the same: a lock that exists counts as held, even when the number in it is the
    // caller's own.
    second.end_process = cli.end_process;
    second.args = cli.args;
    // The popup has to reach the second driver. Answered for cli, it would mark the first run as
    // failed.
    set_dialog_responder(commandline_dialog_responder, &second);
    commandline_export_step(second, app);
    EXPECT_EQ(exits, std::vector<int>{int(Commandline_Export_Exit::Write_Failed)});
    EXPECT_EQ(second.failure_text, "Export Error: The folder \"" + held + "\" is being written by another export (process " +
                                       std::to_string(::getpid()) + "); two exports into one folder would mix their frames.");
    EXPECT_TRUE(platform::file_exists(lock_file)) << "the other run's lock stays";
    // The first run goes on from here and needs its own responder back.
    set_dialog_responder(commandline_dialog_responder, &cli);

    // The first run ends: its lock goes with it.
    step();
    export_state().vdb_nodes.clear();
    step();
    // The second run's code is still the first entry in exits, so only the last one belongs to
    // this run.
    EXPECT_EQ(exits.back(), 0);
    EXPECT_FALSE(platform::file_exists(lock_file));
    (void)vdb;
}

// A signal that ends a run waits for the files handed over; one that
// failed is reported with its file and reason, and only the frames before
// it count as written.
TEST_F(Commandline_Export_Test, ASignalsEndReportsAFailedFileAndCountsWholeFrames) {
    vdb_scene();
    arguments({"a.mrv", "--export-vdb", out()});
    step();
    step();
    ASSERT_EQ(cli.state, 3);
    Export_State& run = export_state();
    run.total_frames = 24;
    // Six frames are handed over, but the file of frame 5 fails, so frames 0 to 4 are whole and
    // the message says 5 of 24.
    run.frames_done = 6; // frames 0 to 5 handed over; frame 5's file cannot be written
    const std::string blocked = (folder / "output_00005.png").string();
    // A directory with the file's name makes the write fail whatever rights the test runs with,
    // which a read-only folder would not do for root.
    fs::create_directories(blocked);
    Export_Write_Job job;
    job.kind = Export_Write_Kind::Image;
    job.path = blocked;
    job.frame = 5;
    // One pixel with four components needs exactly the four bytes assigned below.
    job.image.width = job.image.height = 1;
    job.image.components = 4;
    job.image.type = Image_File_Type::Png;
    job.image.bytes.assign(4, 255);
    ASSERT_TRUE(submit_export_write(export_writer(), std::move(job)));
    testing::internal::CaptureStderr();
    // Called directly with the signal's number, so no signal is raised and the test process
    // carries on.
    commandline_export_interrupt(cli, app, SIGTERM);
    const std::string said = testing::internal::GetCapturedStderr();
    // 128 plus the signal number is the usual shell code for a process ended by a signal, here 128
    // + 15 = 143.
    EXPECT_EQ(exits, std::vector<int>{128 + SIGTERM});
    EXPECT_NE(said.find("mirevale: Export Error: Could not write \"" + blocked + "\": "), std::string::npos) << said;
    EXPECT_NE(said.find("mirevale: export interrupted by SIGTERM after 5 of 24 frames\n"), std::string::npos) << said;
    EXPECT_LT(said.find("Could not write"), said.find("interrupted")) << "the failure, then the end";
    // The interrupt has already taken the failure from the shared writer. If it were still there,
    // it would turn up in a later export.
    EXPECT_FALSE(finish_export_writes(export_writer()).failed) << "collected";
}

TEST_F(Commandline_Export_Test, FilesOfAnEarlierRunBeyondTheRangeAreCounted) {
    const fs::path images = folder / "out" / "ExportImage_0";
    fs::create_directories(images);
    // The first five names fit the pattern. The other four each miss it in one way: another
    // extension, four digits where at least five are needed, a letter among the digits, and
    // another stem.
    for (const char* name : {"output_00000.png", "output_00002.png", "output_00003.png", "output_00010.png",
                             "output_123456.png", "output_00004.tga", "output_0005.png", "output_0000x.png",
                             "other_00007.png"})
        ASSERT_TRUE(platform::write_file_atomic((images / name).string(), {}));
    const std::string pattern = (images / "output_#####.png").string();
    // From frame 3 on: 00003, 00010 and the longer number 123456.
    EXPECT_EQ(count_files_beyond(pattern, 3), 3);
    // From frame 0 on all five fitting files count, so the other four are left out for their names
    // and not for their numbers.
    EXPECT_EQ(count_files_beyond(pattern, 0), 5);
    EXPECT_EQ(count_files_beyond((folder / "none" / "output_#####.png").string(), 0), 0) << "no folder, nothing";
}

TEST_F(Commandline_Export_Test, TheOutputFolderIsCheckedWithoutBeingMade) {
    const std::string file = (folder / "a-file").string();
    ASSERT_TRUE(platform::write_file_atomic(file, {}));
    struct Case {
        std::string folder;
        bool usable;
    };
    // Missing folders are fine at any depth, as "new/deeper" shows. A regular file is not, whether
    // it is the folder itself or lies on the way to it.
    const Case cases[] = {
        {folder.string(), true},
        {(folder / "new" / "deeper").string(), true},
        {file + "/o", false},
        {file, false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(output_folder_problem(c.folder).empty(), c.usable) << output_folder_problem(c.folder);
    }
    // The check for "new/deeper" passed above without creating even its first level.
    EXPECT_FALSE(fs::exists(folder / "new")) << "made only by the first file written";
}

TEST(Commandline_Export_Progress, FrameElapsedAndLeft) {
    // With no frame finished there is no rate to reckon with, so the time left is omitted. The 3.2
    // seconds are shown as 3.
    EXPECT_EQ(commandline_export_progress_text(0, 24, 3.2), "frame 0 of 24, 3 s elapsed");
    // 30 seconds for 6 frames is 5 seconds a frame, and the 18 frames left take 90 seconds, shown
    // as 1:30 min.
    EXPECT_EQ(commandline_export_progress_text(6, 24, 30), "frame 6 of 24, 30 s elapsed, about 1:30 min left");
    // 4000 seconds are 66 minutes and 40 seconds, shown in hours and minutes as 1:06 with the
    // seconds cut off. No frames remain, so 0 s are left.
    EXPECT_EQ(commandline_export_progress_text(24, 24, 4000), "frame 24 of 24, 1:06 h elapsed, about 0 s left");
}

} // namespace
