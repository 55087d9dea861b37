// The project commands with a scripted file dialog, the dialog slot's
// frame step and button row, and the built-in default project.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/core/app_commands.h"
#include "app/core/default_project.h"
#include "app/core/dialog.h"
#include "app/core/guided_tour.h"
#include "app/core/project_commands.h"
#include "app/core/recovery.h"
#include "app/core/ui_state.h"
#include "app/export/commandline_export.h"
#include "app/shell.h"
#include "graph/registry.h"
#include "platform/platform.h"
#include "qui2/control.h"
#include "qui2/shortcuts.h"
#include "qui2/window.h"
#include "serialize/format.h"
#include "support/log_capture.h"

namespace {

using namespace app;
using graph::Node;
using graph::Node_Kind;
namespace fs = std::filesystem;

// [SECTION] Increment and save names

std::set<std::string> existing;
// Answers from the set above instead of the disk, so each case can decide which names are taken
// without creating files.
bool exists_in_set(std::string_view path) { return existing.count(std::string(path)) != 0; }

// Digits directly before the extension are counted up and keep their width, so 007 becomes 008,
// and they grow when needed, so 99 becomes 100. A name without such digits gets "_2". If the
// result is taken, counting goes on: with render_2 present, render becomes render_3. The last
// case, 12345678901234567890, is larger than a signed 64-bit integer can hold and must still count
// up exactly.
TEST(Increment_And_Save, TheNumberAtTheEndOfTheFileNameCountsUp) {
    struct Case {
        const char* path;
        std::vector<std::string> present;
        const char* next;
    };
    const Case cases[] = {
        {"/p/shot.mrv", {}, "/p/shot_2.mrv"},
        {"/p/shot_007.mrv", {}, "/p/shot_008.mrv"},
        {"/p/render99.mrv", {}, "/p/render100.mrv"},
        {"/p/render9.mrv", {}, "/p/render10.mrv"},
        {"/p/render.mrv", {"/p/render_2.mrv"}, "/p/render_3.mrv"},
        {"/p/shot_007.mrv", {"/p/shot_008.mrv", "/p/shot_009.mrv"}, "/p/shot_010.mrv"},
        {"/p/v1.2/shot", {}, "/p/v1.2/shot_2"},                // dots of folders are not the extension
        {"/take_12/shot.mrv", {}, "/take_12/shot_2.mrv"},      // digits of folders are not counted
        {"/take_12/7.mrv", {}, "/take_12/8.mrv"},
        {"/p/shot.v2.mrv", {}, "/p/shot.v3.mrv"},
        {"/p/s12345678901234567890.mrv", {}, "/p/s12345678901234567891.mrv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        existing = {c.present.begin(), c.present.end()};
        EXPECT_EQ(increment_project_filename(c.path, exists_in_set), c.next);
    }
    existing.clear();
}

TEST(Project_Folders, LastDirectoryAndDialogStart) {
    Config config;
    // mkdtemp writes the final name into this buffer, so it has to be a writable array and not a
    // string literal.
    char pattern[] = "/tmp/mv-folders-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;

    // The scene file is never created: a path that is not a folder is cut after its last
    // separator. The real folder passed next is kept as given, without a separator added.
    set_last_directory(config, Last_Directory_Type::Project, dir + "/scene.mrv");
    EXPECT_EQ(config.last_directories[size_t(Last_Directory_Type::Project)], dir + "/");
    set_last_directory(config, Last_Directory_Type::Export_Vdb, dir);
    EXPECT_EQ(config.last_directories[size_t(Last_Directory_Type::Export_Vdb)], dir) << "a folder is kept whole";

    struct Case {
        const char* path;
        const char* directory;
        const char* file;
    };
    // Both kinds of slash separate folders, and the separator stays with the directory. A bare
    // file name gives an empty directory; the last folder is used only when the whole path is
    // empty.
    const Case cases[] = {
        {"/a/b/scene.mrv", "/a/b/", "scene.mrv"},
        {"C:\\work\\scene.mrv", "C:\\work\\", "scene.mrv"},
        {"scene.mrv", "", "scene.mrv"},
        {"/a/b/", "/a/b/", ""},
    };
    for (const Case& c : cases) {
        Directory_And_File split = split_directory_and_filename(config, c.path);
        EXPECT_EQ(split.directory, c.directory) << c.path;
        EXPECT_EQ(split.file_name, c.file) << c.path;
    }
    // The project folder is taken here, with its closing slash, although the export folder was set
    // after it.
    EXPECT_EQ(split_directory_and_filename(config, "").directory, dir + "/") << "an empty path starts in the last folder";
    fs::remove_all(dir);
}

// [SECTION] Commands with a scripted file dialog

struct Project_Commands : testing::Test {
    std::string folder;
    Config config;
    qui2::Platform_State platform_state;
    // This refers to the program-wide state, not to a copy. The commands and the fixture see the
    // same object, and whatever a test leaves in it would reach the next test.
    App_State& app = app_state();
    platform::Scripted_File_Dialog script;

    static void SetUpTestSuite() {
        // The registry is filled once per process and kept between suites; the check lets this
        // suite run alone or after others.
        if (!graph::global_registry().completed) graph::init_registry();
    }
    void SetUp() override {
        char pattern[] = "/tmp/mv-commands-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        config.app_folder = folder;
        platform_state.ctx = qui2::create_context(base::heap_allocator());
        // The state is emptied before it is pointed at this test's config and platform, which it
        // only borrows.
        app = App_State{};
        app.config = &config;
        app.platform = &platform_state;
        // The backend works from the fixture's script object, so answers queued later in a test
        // are seen, and requests can be read from it afterwards.
        platform::set_file_dialog_backend(platform::scripted_file_dialog_backend(script));
        // Dialogs and the tour live outside the app state, so resetting that state does not clear
        // them.
        discard_dialogs();
        onboarding() = {};
        // This comes last because the command works on the app state prepared above; every test
        // starts with this unmodified, unnamed project.
        new_project_from_template(app);
    }
    void TearDown() override {
        // The file dialog is detached first, since the script it answers from dies with the
        // fixture.
        platform::set_file_dialog_backend({});
        discard_dialogs();
        // The app state holds a plain pointer to its project, so the project is deleted before the
        // state is overwritten; afterwards the pointer would be lost.
        delete_project(app.project);
        // The state still points at the fixture's config and platform, and must let go of them
        // before they disappear.
        app = App_State{};
        qui2::destroy_context(platform_state.ctx);
        fs::remove_all(folder);
    }
    // Adds a node and takes an undo snapshot of it. The snapshot is what makes the project count
    // as unsaved; the node alone does not. A failed ASSERT in here leaves only this helper, not
    // the calling test.
    void make_dirty() {
        graph::add_node_without_selecting(app.project->graph, Node_Kind::Constant);
        undo_commit(app.project->undo, project_undo_document(*app.project));
        ASSERT_TRUE(project_has_unsaved_changes(*app.project));
    }
    // Queues one answer for the next file dialog. A dialog that finds no answer queued behaves as
    // cancelled, which the tests below use on purpose.
    void choose(const std::string& path) { script.answers.push_back({path, true, 0}); }
    bool posted(const char* command) { return qui2::shortcut_performed(*platform_state.ctx, command); }
};

TEST_F(Project_Commands, UnsavedChangesAreAskedAboutBeforeANewProject) {
    struct Case {
        const char* what;
        int64_t button;
        bool save_dialog_answers;
        bool replaced;
        bool written;
    };
    // The number is the index of the pressed button in Save, Cancel, Don't Save. Pressing Save
    // with no scripted file cancels the file dialog, and that must keep the old project just as
    // Cancel does.
    const Case cases[] = {
        {"Cancel", 1, false, false, false},
        {"Don't Save", 2, false, true, false},
        {"Save, dialog cancelled", 0, false, false, false},
        {"Save", 0, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases run on after one another in the same app, so the project may be a fresh one or
        // the one kept by the case before; either way it is unsaved after this.
        make_dirty();
        Project* before = app.project;
        const std::string target = folder + "/" + c.what + ".mrv";
        if (c.save_dialog_answers) choose(target);
        new_project_command(app);
        // The command returns as soon as the question is posted; the replacement happens inside
        // answer_dialog, so the pointer is compared again after the answer.
        EXPECT_EQ(app.project, before) << "nothing happens before the answer";
        ASSERT_EQ(pending_dialog().title, "Save Project");
        EXPECT_EQ(pending_dialog().message, "The current project has unsaved changes.");
        EXPECT_EQ(pending_dialog().buttons, (std::vector<std::string>{"Save", "Cancel", "Don't Save"}));
        answer_dialog(c.button);
        EXPECT_EQ(app.project != before, c.replaced);
        EXPECT_EQ(platform::file_exists(target), c.written);
        // An answer that was not used would otherwise be taken by the file dialog of the next
        // case.
        script.answers.clear();
    }
}

// An edit whose undo snapshot has not been taken yet (its input has not
// rested, or there was none) is asked about by every way out of the
// project: new, open and quit.
TEST_F(Project_Commands, AnEditNotYetCommittedIsAskedAboutBeforeTheProjectIsLeft) {
    // The three ways share one signature, so the lambda must capture nothing to convert to the
    // function pointer. The path it opens does not exist, which is harmless here because the
    // question comes before any loading.
    const std::pair<const char*, void (*)(App_State&)> ways[] = {
        {"new", new_project_command},
        {"open", [](App_State& a) { open_project(a, "/nowhere/other.mrv"); }},
        {"quit", quit_command},
    };
    for (const auto& [what, leave] : ways) {
        SCOPED_TRACE(what);
        // The case before ended with its question unanswered and its project edited, so both are
        // replaced to start again from an unmodified project.
        discard_dialogs();
        new_project_from_template(app);
        graph::add_node_without_selecting(app.project->graph, Node_Kind::Constant);
        // This precondition gives the test its meaning: the node is in the graph, but the unsaved
        // check does not see it until a snapshot is taken.
        ASSERT_FALSE(project_has_unsaved_changes(*app.project)) << "not committed yet";
        Project* before = app.project;
        leave(app);
        EXPECT_EQ(app.project, before);
        EXPECT_FALSE(platform_state.quit);
        EXPECT_EQ(pending_dialog().title, "Save Project");
        // The check is true now without any commit by the test, so the leaving command has taken
        // the missing snapshot itself before deciding whether to ask.
        EXPECT_TRUE(project_has_unsaved_changes(*app.project));
    }
}

// A crash leaves the work in the recovery file; loaded again it is still
// the work of its project file: unsaved, under that file's path, so Save
// writes there without asking for a name. Work never saved has no file and
// Save asks; the recovery file itself is never the project's path.
TEST_F(Project_Commands, ARecoveredProjectKeepsThePathItWasRecoveredFrom) {
    const std::string shot = folder + "/shot.mrv";
    struct Case {
        const char* what;
        std::string path; // the crashed session's project
        std::string recovered_path;
        bool saved_after_autosave = false; // the project file is newer than the recovery point
    };
    const Case cases[] = {
        {"saved project", shot, shot},
        {"never saved", "", ""},
        {"opened from the recovery file", recovery_filepath(config), ""},
        // Saving the newer file over unasked would lose the work saved last.
        {"saved again after the autosave", shot, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        discard_dialogs();
        // The number of file dialogs is checked per case, so the requests of the case before are
        // dropped.
        script.requests.clear();
        // The crashed session: an edit of the project, then an autosave.
        new_project_from_template(app);
        // The path is set by hand, so the project takes a name without going through a save
        // command.
        app.project->path = c.path;
        if (c.path == shot) {
            // The file is written before the edit, so at the crash it exists but lacks the added
            // node.
            ASSERT_TRUE(dump_project(*app.project, shot));
        }
        make_dirty();
        // Counted after the edit, so a recovered graph with this many nodes contains the unsaved
        // work.
        const size_t nodes = app.project->graph->nodes.size();
        // A last autosave at time 0, ownership of the recovery file and a 60 second interval
        // together make the autosave due, so the check below writes the file at once instead of
        // waiting.
        config.last_autosave_time = 0;
        config.owns_recovery_file = true;
        config.recovery_autosave_interval = 60;
        Recovery_Ops ops = recovery_ops(app);
        check_recovery(config, ops);
        ASSERT_TRUE(platform::file_exists(recovery_filepath(config)));
        if (c.saved_after_autosave) {
            ASSERT_TRUE(dump_project(*app.project, shot));
            std::error_code error;
            // The two files are written moments apart and could carry the same time stamp, so the
            // project file is set five seconds ahead to make it clearly the newer one.
            std::filesystem::last_write_time(
                shot, std::filesystem::last_write_time(recovery_filepath(config)) + std::chrono::seconds(5), error);
            ASSERT_FALSE(error) << error.message();
        }

        // The next session starts from the template and loads the file.
        new_project_from_template(app);
        // The three recovery steps follow the order of a real start: the file is found, the
        // question is marked as open, then the answer Load is carried out.
        ASSERT_TRUE(start_recovery(config));
        begin_recovery_question(config);
        open_recovery_file(config, ops, int(Recovery_Answer::Load));
        // The path survives only in the first case. It stays empty when there was none, when it
        // was the recovery file itself, and when the project file is newer than the recovered
        // work.
        EXPECT_EQ(app.project->path, c.recovered_path);
        EXPECT_EQ(app.project->graph->nodes.size(), nodes);
        EXPECT_TRUE(project_has_unsaved_changes(*app.project)) << "the project file does not have the work";
        EXPECT_EQ(get_project_short_name(*app.project), c.recovered_path.empty() ? "Untitled" : "shot");

        if (c.recovered_path.empty()) {
            // No answer is queued, so the file dialog that opens is cancelled and the save reports
            // failure; the request it leaves proves that a name was asked for.
            EXPECT_FALSE(save_project(app)) << "the file dialog is cancelled";
            EXPECT_EQ(script.requests.size(), 1u) << "Save asks for a name";
            continue;
        }
        ASSERT_TRUE(save_project(app));
        EXPECT_TRUE(script.requests.empty()) << "Save writes to the project's file";
        EXPECT_FALSE(project_has_unsaved_changes(*app.project));
        // The file is loaded apart from the app's project to see what is really on disk. The
        // caller owns the loaded project and deletes it below.
        Project_Load back = load_project_from_file(shot);
        ASSERT_NE(back.project, nullptr);
        EXPECT_EQ(back.project->graph->nodes.size(), nodes) << "the recovered work is in the project file";
        EXPECT_TRUE(back.project->recorded_path.empty()) << "only a recovery file names a project file";
        delete_project(back.project);
        remove_recovery_file(config);
        EXPECT_FALSE(platform::file_exists(recovery_filepath(config))) << "saved: the recovery file is no longer needed";
    }
}

TEST_F(Project_Commands, ACleanProjectIsReplacedAtOnce) {
    Project* before = app.project;
    new_project_command(app);
    // No answer is given anywhere in this test, so the replacement must have happened inside the
    // command itself.
    EXPECT_NE(app.project, before);
    EXPECT_FALSE(pending_dialog().pending);
}

// A tour in progress and the panels a new tour closes.
void leave_a_tour_running(Config& config) {
    // The position, the failure count and the click are all different from a new tour's values, so
    // a start that forgets to reset one of them is noticed. The two panels are opened for the same
    // reason.
    onboarding().tour = {std::string(LESSON_BASIC_OVERVIEW), 5, 3, {40, 50}};
    ui_state().show_onboarding_panel = true;
    config.show_preset_browser = true;
}

// Checks the complete state of a tour that has just begun: the wanted lesson at its first
// position, nothing carried over from the tour before, and both panels closed.
void expect_tour_started(std::string_view lesson, const Config& config) {
    const Tour_State& tour = onboarding().tour;
    EXPECT_EQ(tour.sequence, lesson);
    EXPECT_EQ(tour.position, 0);
    EXPECT_EQ(tour.lookup_failures, 0);
    EXPECT_EQ(tour.pending_click, (qui2::Vec2i{0, 0}));
    EXPECT_FALSE(ui_state().show_onboarding_panel);
    EXPECT_FALSE(config.show_preset_browser);
}

TEST_F(Project_Commands, ANewProjectForALessonStartsItsTourAtOnceWhenClean) {
    leave_a_tour_running(config);
    Project* before = app.project;
    // The lesson is passed along with the request, so the tour starts together with the new
    // project and needs no second command.
    request_new_project(app, LESSON_IMAGE_EXPORT);
    EXPECT_FALSE(pending_dialog().pending);
    EXPECT_NE(app.project, before);
    expect_tour_started(LESSON_IMAGE_EXPORT, config);
    EXPECT_EQ(find_lesson(onboarding().tour.sequence).size(), 14u);
    EXPECT_EQ(find_lesson(LESSON_BASIC_OVERVIEW).size(), 22u);
    // An unknown name gives an empty lesson rather than an error, so a caller can tell it by its
    // size.
    EXPECT_TRUE(find_lesson("No Such Lesson").empty());
}

TEST_F(Project_Commands, ANewProjectForALessonAsksAboutUnsavedChangesFirst) {
    struct Case {
        const char* what;
        int64_t button;
        bool save_dialog_answers;
        bool started;
    };
    // The tour starts exactly when the project is replaced. Choosing Save and then cancelling the
    // file dialog leaves both alone, so the lesson must wait for the save to succeed and not
    // merely for the button.
    const Case cases[] = {
        {"Cancel", 1, false, false},
        {"Don't Save", 2, false, true},
        {"Save, dialog cancelled", 0, false, false},
        {"Save", 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        make_dirty();
        // Set up again for each case, because a case that started the new lesson has reset the
        // tour and closed the panels.
        leave_a_tour_running(config);
        Project* before = app.project;
        const std::string target = folder + "/" + c.what + ".mrv";
        if (c.save_dialog_answers) choose(target);
        request_new_project(app, LESSON_IMAGE_EXPORT);
        EXPECT_EQ(app.project, before) << "nothing happens before the answer";
        // While the question is open the old tour is still the current one; the requested lesson
        // is kept with the question until it is answered.
        EXPECT_EQ(onboarding().tour.sequence, LESSON_BASIC_OVERVIEW);
        ASSERT_EQ(pending_dialog().title, "Save Project");
        EXPECT_EQ(pending_dialog().buttons, (std::vector<std::string>{"Save", "Cancel", "Don't Save"}));
        answer_dialog(c.button);
        EXPECT_EQ(app.project != before, c.started);
        // The file appears only in the last case, the one with a scripted answer, so the same
        // field serves as the expectation.
        EXPECT_EQ(platform::file_exists(target), c.save_dialog_answers);
        if (c.started) {
            expect_tour_started(LESSON_IMAGE_EXPORT, config);
        } else {
            // The running tour and the open panels are left as they were.
            EXPECT_EQ(onboarding().tour.sequence, LESSON_BASIC_OVERVIEW);
            EXPECT_EQ(onboarding().tour.position, 5);
            EXPECT_TRUE(ui_state().show_onboarding_panel);
            EXPECT_TRUE(config.show_preset_browser);
        }
        script.answers.clear();
    }
}

TEST_F(Project_Commands, ANewProjectForALessonClosesTheWindowsShownLastFrame) {
    qui2::Context& ctx = *platform_state.ctx;
    // A fixed frame number makes "this frame" 10 and "last frame" 9 for the windows below.
    ctx.current_frame = 10;
    struct Case {
        const char* label;
        int64_t last_update_frame;
        // Windows updated in frame 9 or 10 count as visible and are closed, one from frame 8 is
        // not touched. The root window is exempt, although it was updated in frame 10.
        bool stays_open;
    } cases[] = {
        {"#root_window", 10, true},
        {"Preferences", 10, false},   // shown this frame
        {"Project Notes", 9, false},  // shown last frame
        {"Release Notes", 8, true},   // not shown since: left as it is
    };
    std::vector<qui2::Window*> windows;
    for (const Case& c : cases) {
        qui2::Window* w = qui2::get_window_by_id(ctx, qui2::get_id(ctx, c.label), qui2::Widget_Opt::None);
        // The update frame is set by hand, since no real frame is drawn in this test.
        w->last_update_frame = c.last_update_frame;
        windows.push_back(w);
    }
    // The unsaved edit brings up the question, which shows that the windows close when the request
    // is made and not when the project is replaced.
    make_dirty();
    request_new_project(app, LESSON_BASIC_OVERVIEW);
    answer_dialog(1); // Cancel: the windows were closed before the question
    for (size_t i = 0; i < std::size(cases); i++) EXPECT_EQ(windows[i]->open, cases[i].stays_open) << cases[i].label;
}

TEST_F(Project_Commands, StartOnboardingStartsTheBasicOverviewOnANewProject) {
    leave_a_tour_running(config);
    // The helper leaves the basic overview running, which is also the lesson expected at the end;
    // another lesson is put in so that the change can be seen.
    onboarding().tour.sequence = LESSON_IMAGE_EXPORT;
    Project* before = app.project;
    // Performing a shortcut only posts its name in the context; the stage called next finds it
    // there and acts on it.
    qui2::perform_shortcut(*platform_state.ctx, "start-onboarding");
    project_commands_stage(app, base::context());
    EXPECT_NE(app.project, before);
    expect_tour_started(LESSON_BASIC_OVERVIEW, config);
    EXPECT_FALSE(posted("start-onboarding")) << "consumed";
}

TEST_F(Project_Commands, SaveAsWritesTheChosenFileAndTakesItsName) {
    // The empty path is what makes the plain save below open the file dialog instead of writing at
    // once.
    ASSERT_TRUE(app.project->path.empty());
    make_dirty();
    const std::string target = folder + "/shot.mrv";
    choose(target);
    EXPECT_TRUE(save_project(app)) << "a project never saved asks for a name";
    ASSERT_EQ(script.requests.size(), 1u);
    EXPECT_EQ(script.requests[0].title, "Save Project File");
    EXPECT_EQ(script.requests[0].default_extension, ".mrv");
    // The filters are pairs in one flat list, the text shown to the user followed by its pattern.
    EXPECT_EQ(script.requests[0].filters, (std::vector<std::string>{"Project Files (*.mrv)", "*.mrv"}));
    EXPECT_EQ(app.project->path, target);
    EXPECT_FALSE(project_has_unsaved_changes(*app.project));
    // The newest project is at the end of the recent list.
    EXPECT_EQ(config.recent_projects.back(), target);
    EXPECT_EQ(config.last_directories[size_t(Last_Directory_Type::Project)], folder + "/");

    // The new name comes from the current path, shot.mrv to shot_2.mrv, with no file dialog; the
    // project moves to the new file and the recent list gains it too.
    increment_and_save(app);
    EXPECT_EQ(app.project->path, folder + "/shot_2.mrv");
    EXPECT_TRUE(platform::file_exists(folder + "/shot_2.mrv"));
    EXPECT_EQ(config.recent_projects.back(), folder + "/shot_2.mrv");
}

// Saves that cannot happen are refused with the error dialog; the project
// keeps its unsaved mark and the file on disk stays as it was.
TEST_F(Project_Commands, ASaveThatCannotBeWrittenShowsTheErrorDialog) {
    const std::string protected_file = folder + "/protected.mrv";
    const std::string missing_folder = folder + "/gone/shot.mrv";
    ASSERT_TRUE(platform::write_file_atomic(protected_file, std::vector<uint8_t>{'o', 'l', 'd'}));
    // Read permission alone is left, so the file can still be compared at the end but a save has
    // to refuse it.
    fs::permissions(protected_file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    struct Case {
        const char* what;
        std::string path;
        const char* problem;
        const char* log_problem;
    };
    // The dialog and the log share the reason for the protected file. For the missing folder the
    // log text goes on after the part looked for in the dialog.
    const Case cases[] = {
        {"write-protected file (0444)", protected_file, "The file is write-protected.", "The file is write-protected."},
        {"folder that does not exist", missing_folder, "The file could not be written",
         "The file could not be written; the file on disk is unchanged."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        discard_dialogs();
        make_dirty();
        // With a path set the save goes straight to the file and no file dialog gets in the way of
        // the error.
        app.project->path = c.path;
        // The capture has to exist before the command runs, and a new one per case keeps the
        // messages of the two cases apart.
        test_support::Log_Capture log;
        qui2::perform_shortcut(*platform_state.ctx, "project-save");
        project_commands_stage(app, base::context());
        // A failed save must not mark the work as saved, or the project could be left later
        // without a question.
        EXPECT_TRUE(project_has_unsaved_changes(*app.project));
        ASSERT_TRUE(pending_dialog().pending);
        EXPECT_EQ(pending_dialog().title, "Save Error");
        EXPECT_EQ(pending_dialog().message, "Unable to save the project");
        EXPECT_NE(pending_dialog().detail.find(c.path), std::string::npos);
        EXPECT_NE(pending_dialog().detail.find(c.problem), std::string::npos) << pending_dialog().detail;
        EXPECT_TRUE(log.contains("Project not saved to " + c.path + ": " + c.log_problem));
    }
    std::string text;
    ASSERT_TRUE(platform::read_entire_file(protected_file, text));
    // The three bytes written at the start are still there, so the refused save did not even
    // shorten the file.
    EXPECT_EQ(text, "old");
    EXPECT_FALSE(platform::file_exists(missing_folder));
}

TEST_F(Project_Commands, AReadOnlyProjectIsNeverOverwrittenAndKeepsItsFlag) {
    const std::string original = folder + "/locked.mrv";
    app.project->settings.read_only = true;
    // Writing the file directly is not stopped by the read-only flag; the refusal belongs to the
    // save commands.
    ASSERT_TRUE(dump_project(*app.project, original));
    ASSERT_TRUE(open_project_internal(app, original));
    // The project was opened again from disk, so the flag seen here was read from the file and is
    // not left over from the line that set it.
    ASSERT_TRUE(app.project->settings.read_only);
    std::string bytes_before;
    ASSERT_TRUE(platform::read_entire_file(original, bytes_before));

    EXPECT_FALSE(save_project(app));
    EXPECT_EQ(pending_dialog().title, "Save Project");
    EXPECT_EQ(pending_dialog().message, "This project was set to read-only to prevent accidental overwrite");
    EXPECT_EQ(pending_dialog().buttons, (std::vector<std::string>{"Save Copy", "Dismiss"}));
    answer_dialog(0);
    // The Save Copy button does not save by itself. It posts the save-as command, which waits for
    // a later run of the command stage.
    EXPECT_TRUE(posted("project-save-as"));

    // No file is scripted, so the dialog is cancelled. The flag may be cleared only once the copy
    // has been written, otherwise the original would become writable in memory.
    EXPECT_FALSE(save_project_internal(app, false, true)) << "cancelled";
    EXPECT_TRUE(app.project->settings.read_only) << "a cancelled save-as keeps the flag";

    const std::string copy = folder + "/copy.mrv";
    choose(copy);
    // With the flags true and false the file gets the read-only mark, and the open project keeps
    // both its path and its own mark.
    EXPECT_TRUE(save_project_internal(app, true, false));
    EXPECT_EQ(app.project->path, original) << "a read-only copy does not become the project";
    EXPECT_TRUE(app.project->settings.read_only);

    const std::string open_copy = folder + "/open.mrv";
    choose(open_copy);
    // With the flags the other way round the written file is not read-only, and the project moves
    // over to it.
    EXPECT_TRUE(save_project_internal(app, false, true));
    EXPECT_EQ(app.project->path, open_copy);
    EXPECT_FALSE(app.project->settings.read_only) << "the project is now the writable copy";

    std::string bytes_after;
    ASSERT_TRUE(platform::read_entire_file(original, bytes_after));
    // The original is compared byte for byte after two saves and one cancelled save, so it cannot
    // have been rewritten even with equal settings.
    EXPECT_EQ(bytes_after, bytes_before);
    // The marks are checked in the files themselves, because the open project's flag says nothing
    // about what was stored in the copy it did not move to.
    for (auto [path, flag] : {std::pair{copy, true}, std::pair{open_copy, false}}) {
        Project_Load back = load_project_from_file(path);
        ASSERT_NE(back.project, nullptr) << path;
        EXPECT_EQ(back.project->settings.read_only, flag) << path;
        delete_project(back.project);
    }
}

TEST_F(Project_Commands, TheFirstPostedCommandIsHandledAndTheRestWait) {
    // A known path lets the save finish without a file dialog, so any dialog request seen later
    // could only come from the open command.
    app.project->path = folder + "/a.mrv";
    qui2::perform_shortcut(*platform_state.ctx, "project-save");
    qui2::perform_shortcut(*platform_state.ctx, "project-open");
    // One call of the stage handles a single command. The second stays posted in the context, so
    // it is delayed and not lost.
    project_commands_stage(app, base::context());
    EXPECT_TRUE(platform::file_exists(folder + "/a.mrv")) << "saved";
    EXPECT_TRUE(script.requests.empty()) << "the open dialog waits";
    EXPECT_TRUE(posted("project-open")) << "still posted for the next frame";
}

TEST_F(Project_Commands, OpenAsksAboutUnsavedChangesThenOpens) {
    // A second project exists only to produce a file; it is deleted before the app opens that
    // file.
    Project* other = new_project_with_graph(graph::new_context());
    const std::string path = folder + "/other.mrv";
    ASSERT_TRUE(dump_project(*other, path));
    delete_project(other);

    make_dirty();
    open_project(app, path);
    // The path is still empty, so the current project stays in place until the question is
    // answered.
    EXPECT_TRUE(app.project->path.empty());
    answer_dialog(2); // Don't Save
    // The path given to open_project was kept with the question, since the answer itself carries
    // only a button number.
    EXPECT_EQ(app.project->path, path);

    choose(path);
    open_project(app, ""); // clean now: the file dialog at once
    ASSERT_EQ(script.requests.size(), 1u);
    EXPECT_EQ(script.requests[0].title, "Open Mirevale Project");
    // The dialog starts from the open project's path, split into the folder and the file name.
    EXPECT_EQ(script.requests[0].initial_directory, folder + "/");
    EXPECT_EQ(script.requests[0].initial_file_name, "other.mrv");
}

TEST_F(Project_Commands, AnOlderFormatOffersTheOlderProgramWithTheProjectAsOneArgument) {
    // A name a shell would split and run.
    const std::string old = folder + "/old shot; touch hacked.mrv";
    ASSERT_TRUE(dump_project(*app.project, old));
    std::string bytes;
    ASSERT_TRUE(platform::read_entire_file(old, bytes));
    const uint32_t older_version = 0x00040000;
    // Only the four version bytes in the header are replaced, so the rest of the file is still
    // valid and the version is the sole reason to refuse it.
    std::memcpy(bytes.data() + offsetof(serialize::Project_File_Header, version), &older_version, 4);
    ASSERT_TRUE(platform::write_file_atomic(old, {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}));
    Project* before = app.project;

    // No program exists at this path, so the dialog offers Browse; once the path points to a real
    // program the same button becomes Launch.
    config.old_mirevale_path = folder + "/no-old-program";
    EXPECT_FALSE(open_project_internal(app, old));
    EXPECT_EQ(app.project, before);
    EXPECT_EQ(pending_dialog().title, "Project Load Error");
    EXPECT_EQ(pending_dialog().message, "The project was made with an earlier version of Mirevale and is "
                                        "incompatible with the current version.");
    EXPECT_EQ(pending_dialog().buttons, (std::vector<std::string>{"Dismiss", "Browse"}));
    answer_dialog(1); // Browse, cancelled
    // No file is scripted for Browse, so it is cancelled, and the program has to keep running.
    EXPECT_FALSE(platform_state.quit);

    const std::string program = folder + "/old-mirevale";
    const std::string record = folder + "/args.txt";
    // This local name hides the fixture's scripted file dialog for the rest of the test. The small
    // shell program writes its argument count and its first argument on separate lines, so a path
    // split at its spaces would show as a larger count.
    const std::string script = "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" + record + "'\n";
    ASSERT_TRUE(platform::write_file_atomic(program, {reinterpret_cast<const uint8_t*>(script.data()), script.size()}));
    // The script needs execute permission before it can be launched.
    fs::permissions(program, fs::perms::owner_all);
    config.old_mirevale_path = program;
    EXPECT_FALSE(open_project_internal(app, old));
    EXPECT_EQ(pending_dialog().buttons, (std::vector<std::string>{"Dismiss", "Launch"}));
    EXPECT_EQ(pending_dialog().detail, "Click the Launch button below to open the project in the old version of Mirevale.");
    answer_dialog(1);
    EXPECT_TRUE(platform_state.quit) << "this program ends after the frame";
    std::string args;
    // The launched program runs on its own, so its record is polled up to 100 times, 50 ms apart,
    // about five seconds in all. The length check keeps a file that is still empty or only begun
    // from ending the wait.
    for (int i = 0; i < 100 && !(platform::read_entire_file(record, args) && args.size() > old.size()); ++i)
        platform::sleep_ms(50);
    EXPECT_EQ(args, "1\n" + old + "\n");
    EXPECT_FALSE(platform::file_exists(folder + "/hacked.mrv"));
}

// [SECTION] The dialog slot

TEST(Dialog, ButtonsFillTheRowFromTheRight) {
    // The row always has four cells, and -1 marks a cell without a button. The first button takes
    // the rightmost cell and the second the one to its left; a third goes to the far left, across
    // the narrow cell.
    struct Case {
        size_t buttons;
        double scale;
        std::array<int64_t, 4> cell_buttons;
        std::array<int32_t, 4> x;
        std::array<int32_t, 4> width;
    };
    // At scale 1 the cells are 132, 20, 132 and 132 wide with 16 between them: 132 + 16 = 148, 148
    // + 20 + 16 = 184, 184 + 132 + 16 = 332. Scale 1.5 multiplies widths and gaps alike, so the
    // last cell starts at 332 * 1.5 = 498. The number of buttons does not move the cells.
    const Case cases[] = {
        {1, 1.0, {-1, -1, -1, 0}, {0, 148, 184, 332}, {132, 20, 132, 132}},
        {2, 1.0, {-1, -1, 1, 0}, {0, 148, 184, 332}, {132, 20, 132, 132}},
        {3, 1.0, {2, -1, 1, 0}, {0, 148, 184, 332}, {132, 20, 132, 132}},
        {3, 1.5, {2, -1, 1, 0}, {0, 222, 276, 498}, {198, 30, 198, 198}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.buttons);
        std::array<Dialog_Button_Cell, 4> row = dialog_button_row(c.buttons, c.scale);
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(row[i].button, c.cell_buttons[i]) << i;
            EXPECT_EQ(row[i].x, c.x[i]) << i;
            EXPECT_EQ(row[i].width, c.width[i]) << i;
        }
        EXPECT_TRUE(row[3].primary);
        // Only a third button fills the leftmost cell, and only then is that cell drawn with an
        // outline.
        EXPECT_EQ(row[0].outline, c.buttons == 3);
    }
}

// These two variables lie outside the test so that the dialog callbacks can record into them
// without capturing anything.
int64_t answered = -1;

std::vector<std::string> answers;

TEST(Dialog, DialogsQueueBehindAnUnansweredOneAndEachIsAnswered) {
    answered = -1;
    answers.clear();
    // Dialogs left by an earlier test would stand in front of the ones shown here and shift every
    // answer.
    discard_dialogs();
    show_dialog(RECOVERY_QUESTION_TITLE, RECOVERY_QUESTION_MESSAGE, "", "", {"Load", "Discard"},
                [](int64_t b, base::Context&) { answers.push_back("recovery " + std::to_string(b)); });
    show_dialog("Save Project", "The current project has unsaved changes.", "", "popup_warning",
                {"Save", "Cancel", "Don't Save"}, [](int64_t b, base::Context&) {
                    answers.push_back("save " + std::to_string(b));
                    // A follow-up of this answer comes before the dialogs still waiting.
                    show_dialog("Follow-up", "after save", "", "", {"Okay"},
                                [](int64_t, base::Context&) { answers.push_back("follow-up"); });
                });
    show_dialog("Update", "an update", "", "", {"Okay"}, [](int64_t, base::Context&) { answers.push_back("update"); });
    EXPECT_EQ(pending_dialog().title, RECOVERY_QUESTION_TITLE) << "the first stays shown";
    // The shown dialog is not counted among the waiting ones: three were posted, one is shown and
    // two wait.
    EXPECT_EQ(waiting_dialog_count(), 2u);
    {
        test_support::Log_Capture log;
        // The step returns true only in the frame in which a dialog opens, and that is also when
        // its text is logged. Each dialog gets this once, including one that moves up from the
        // queue.
        EXPECT_TRUE(step_dialog()) << "opened in this frame";
        EXPECT_TRUE(log.contains("Dialog \"Recovery File\": Load recovery file? [buttons: \"Load\", \"Discard\"]"));
    }
    EXPECT_FALSE(step_dialog()) << "opened once";
    EXPECT_TRUE(pending_dialog().pending) << "nobody answers for the user";
    // Answering runs the callback and brings up the next dialog at once, without a step in
    // between.
    answer_dialog(1);
    EXPECT_EQ(pending_dialog().title, "Save Project");
    {
        test_support::Log_Capture log;
        EXPECT_TRUE(step_dialog()) << "the next one opens its own window";
        EXPECT_TRUE(log.contains("Dialog \"Save Project\": The current project has unsaved changes. "
                                 "[buttons: \"Save\", \"Cancel\", \"Don't Save\"]"));
    }
    answer_dialog(2);
    // The callback of the answered dialog posted this one while Update was already waiting, and it
    // still comes first.
    EXPECT_EQ(pending_dialog().title, "Follow-up");
    answer_dialog(0);
    EXPECT_EQ(pending_dialog().title, "Update");
    answer_dialog(0);
    EXPECT_FALSE(pending_dialog().pending);
    // With nothing pending the answer is refused and no callback runs, as the list below confirms.
    EXPECT_FALSE(answer_dialog(0));
    EXPECT_EQ(answers, (std::vector<std::string>{"recovery 1", "save 2", "follow-up", "update"}));

    // A responder's answer is given at the next step, not inside show_dialog.
    set_dialog_responder([](const Dialog& d, void*) -> int64_t { return d.title == "Q" ? 2 : -1; }, nullptr);
    show_dialog("Q", "question", "", "", {"A", "B", "C"}, [](int64_t b, base::Context&) { answered = b; });
    EXPECT_EQ(answered, -1);
    // The responder gives 2 for the title "Q" and -1, meaning no answer, for others. The step
    // passes the 2 to the callback as if the user had pressed the third button.
    step_dialog();
    EXPECT_EQ(answered, 2);
    EXPECT_FALSE(pending_dialog().pending);
    // The responder stays registered until it is replaced, so it is removed before another test
    // shows a dialog.
    set_dialog_responder(nullptr, nullptr);
    discard_dialogs();
}

// [SECTION] The built-in default project

TEST(Default_Project, TheEmbeddedFileLoadsWholeWithALinkedScene) {
    // This test does not use the fixture above, so it makes sure itself that the node kinds are
    // registered.
    if (!graph::global_registry().completed) graph::init_registry();
    std::span<const uint8_t> image = default_project_image();
    ASSERT_GT(image.size(), 112u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.data()), 8), "Mirevale");
    Project_Load load = load_default_project();
    ASSERT_NE(load.project, nullptr) << serialize::reader_error_name(load.error);
    // Loading can succeed and still leave parts out, so the count is checked separately from the
    // project pointer.
    EXPECT_EQ(load.left_out.total(), 0u) << load.left_out.summary();
    graph::Graph_Context* g = load.project->graph;

    for (Node_Kind kind : {Node_Kind::Simulation, Node_Kind::Emitter, Node_Kind::Shape_Primitive, Node_Kind::Volume,
                           Node_Kind::Shading, Node_Kind::Scene, Node_Kind::Camera, Node_Kind::Capture,
                           Node_Kind::Light_Point, Node_Kind::Ground, Node_Kind::Skybox, Node_Kind::Export_Image,
                           Node_Kind::Export_VDB})
        EXPECT_NE(graph::get_single_node_of_type(g, kind), nullptr) << int(kind);
    Node* image_node = graph::get_single_node_of_type(g, Node_Kind::Export_Image);
    Node* vdb_node = graph::get_single_node_of_type(g, Node_Kind::Export_VDB);
    // Both nodes are needed below, and the image node is dereferenced, so a missing one ends the
    // test here.
    ASSERT_TRUE(image_node && vdb_node);
    EXPECT_NE(graph::find_connected_node(image_node, Node_Kind::Capture, graph::Node_Traversal_Direction::Upstream),
              nullptr);
    // The emitter is found by following the links upstream from the image node, so this fails if
    // any link on the way from the simulation to the picture is missing.
    EXPECT_NE(graph::find_connected_node(image_node, Node_Kind::Emitter, graph::Node_Traversal_Direction::Upstream),
              nullptr)
        << "the image shows the simulation";
    // Each of the first four inputs has exactly one link; a loose channel or a doubled link both
    // fail.
    for (size_t c = 0; c < 4; ++c) EXPECT_EQ(image_node->inputs[c]->links.size(), 1u) << "channel " << c;
    EXPECT_NE(graph::find_connected_node(vdb_node, Node_Kind::Volume, graph::Node_Traversal_Direction::Upstream),
              nullptr);

    // What a command-line export of it does.
    Commandline_Export_Plan plan = plan_commandline_export({true, "--export-all", true, "out"}, g);
    // The default project has one image and one VDB export node, and exporting all must plan both.
    // The size is asserted because the next lines index the lists.
    ASSERT_EQ(plan.nodes.size(), 2u);
    EXPECT_EQ(plan.nodes[0], image_node) << "the image node comes first";
    // The patterns run parallel to the nodes, so index 1 belongs to the VDB node, whose frames go
    // into a folder of their own.
    EXPECT_TRUE(plan.patterns[1].ends_with("/ExportVdb_1/output_#####.vdb"));
    delete_project(load.project);
}

} // namespace
