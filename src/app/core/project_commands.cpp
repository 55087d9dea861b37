/*
 * Turns the project shortcuts into new, open and save actions and asks about unsaved work before a
 * project is replaced. A replacing request goes through replace_project_after_asking, which either
 * runs a plain function pointer at once or parks it in the shared Pending_Project_Action until a
 * dialog button calls back. Saves go through write_project_file, and only a successful write
 * reaches project_written, which updates the saved state, the recent projects and the last folder.
 * While in_simulator_yield is set, the change is parked as deferred, and the next regular frame
 * runs it before looking at the shortcuts.
 */
#include "app/core/project_commands.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include "app/core/app_state.h"
#include "app/core/dialog.h"
#include "app/core/guided_tour.h"
#include "app/core/project.h"
#include "app/core/recovery.h"
#include "app/core/ui_state.h"
#include "base/hash.h"
#include "platform/platform.h"
#include "qui2/shortcuts.h"

namespace app {

namespace {

// What the questions' callbacks continue with.
struct Pending_Project_Action {
    // A plain function pointer captures nothing, so whatever the continuation needs is kept in the
    // fields below until the answer arrives.
    Project_Continuation continuation = nullptr;
    std::string open_path;
    std::string lesson; // the guided tour a requested new project starts
    std::string old_format_path;
    // Recorded when the old-format question is shown, so that its callback acts on the button
    // label the user actually saw.
    bool old_program_exists = false;
    // Asked for from inside the simulator's work (a UI frame of its yield):
    // carried out by the next frame's project commands.
    Project_Continuation deferred = nullptr;
};

// One instance serves the whole program. A new request overwrites the fields of an earlier one, so
// only the latest question's data is kept.
Pending_Project_Action& pending_action() {
    static Pending_Project_Action pending;
    return pending;
}

// The order matters: the description comes first, then the pattern it belongs to.
std::vector<std::string> project_filters() { return {PROJECT_FILTER_DESCRIPTION, PROJECT_FILTER_PATTERN}; }

bool path_exists(std::string_view path) { return platform::file_exists(path); }

// The file was written: the project is saved at its current state under `path`.
void project_written(App_State& app, const std::string& path, bool take_path) {
    Project& project = *app.project;
    project_mark_saved(project);
    recovered_project_saved(*app.config);
    update_recent_projects(*app.config, path);
    // A plain save passes false because `path` already is the project's own; save as and increment
    // pass true, so later saves go to the new file.
    if (take_path) project.path = path;
    set_last_directory(*app.config, Last_Directory_Type::Project, path);
}

// Writes the project to `path` at the user's request. A file the user may
// not write is refused, and a write that fails is reported, both with the
// error dialog: the user must never believe unsaved work is saved.
bool write_project_file(Project& project, const std::string& path) {
    // An empty text doubles as the success result. The protection check comes first, so a
    // protected file is never handed to dump_project.
    std::string problem;
    if (platform::file_write_protected(path)) problem = "The file is write-protected.";
    else if (!dump_project(project, path)) problem = "The file could not be written; the file on disk is unchanged.";
    if (problem.empty()) return true;
    LOG_ERROR("Project not saved to %s: %s", path.c_str(), problem.c_str());
    show_dialog("Save Error", "Unable to save the project",
                "The project could not be saved to \"" + path + "\".\n\n" + problem, "popup_error", {"Okay"});
    return false;
}

void open_pending_path(App_State& app) { open_project_internal(app, pending_action().open_path); }

// A tour starts on a bare main window: every window shown in this frame or
// the one before closes, except the root window the main window lives in.
void close_windows_shown_last_frame(qui2::Context& ctx) {
    const uint64_t root_window = base::fnv1a_64(ROOT_WINDOW_LABEL); // begun in the empty id scope
    // With current_frame at 100, windows last updated in frame 99 or 100 are closed, while one
    // last updated in frame 98 is left untouched.
    for (auto& [id, window] : ctx.window_state)
        if (id != root_window && ctx.current_frame - window->last_update_frame <= 1) window->open = false;
}

// Gives the index just after the last separator of either kind: "work/shot.mrv" gives 5, a bare
// "shot.mrv" gives 0, and a path ending in a separator gives its length, meaning an empty name.
size_t file_name_start(std::string_view path) {
    size_t separator = path.find_last_of("/\\");
    return separator == std::string_view::npos ? 0 : separator + 1;
}

// Replacing the project while the simulator's work is in progress would
// pull the project from under the frame that started it: the continuation
// then waits for the next regular frame (the latest request wins).
void run_continuation(App_State& app, Project_Continuation continuation) {
    if (app.in_simulator_yield) {
        pending_action().deferred = continuation;
        return;
    }
    continuation(app);
}

} // namespace

void project_commands_stage(App_State& app, base::Context&) {
    if (!app.platform || !app.project) return;
    if (app.in_simulator_yield) return;
    // When a deferred change ran, the shortcuts are not asked for in this frame, so a command does
    // not act on a project that was replaced a moment ago.
    if (run_deferred_project_change(app)) return;
    qui2::Context& ctx = *app.platform->ctx;
    if (qui2::shortcut_performed(ctx, "project-new")) new_project_command(app);
    else if (qui2::shortcut_performed(ctx, "project-save")) save_project(app);
    else if (qui2::shortcut_performed(ctx, "project-save-as")) save_project_internal(app, false, true);
    else if (qui2::shortcut_performed(ctx, "project-increment-and-save")) increment_and_save(app);
    else if (qui2::shortcut_performed(ctx, "project-open")) open_project(app, "");
    else if (qui2::shortcut_performed(ctx, "start-onboarding")) request_new_project(app, LESSON_BASIC_OVERVIEW);
}

// Returning early inside the simulator's work leaves the waiting request in its slot for a later
// call.
bool run_deferred_project_change(App_State& app) {
    if (app.in_simulator_yield) return false;
    // The slot is emptied before the call, so the change runs once, and a request stored while it
    // runs is not wiped afterwards.
    Project_Continuation deferred = std::exchange(pending_action().deferred, nullptr);
    if (deferred) deferred(app);
    return deferred != nullptr;
}

void replace_project_after_asking(App_State& app, Project_Continuation continuation) {
    // An edit of the last moments (a key tapped within one frame, a click)
    // may still wait for its undo snapshot: it is a change all the same.
    if (app.project) commit_pending_project_edits(*app.project);
    if (!app.project || !project_has_unsaved_changes(*app.project)) {
        run_continuation(app, continuation);
        return;
    }
    // The answer comes in a later frame, so the continuation has to outlive this call.
    pending_action().continuation = continuation;
    show_dialog("Save Project", "The current project has unsaved changes.", "", "popup_warning",
                {"Save", "Cancel", "Don't Save"}, save_prompt_callback);
}

// `button` is the index into the labels given to show_dialog: 0 is "Save", 1 is "Cancel" and 2 is
// "Don't Save". Index 1 matches neither branch, so the project stays as it is.
void save_prompt_callback(int64_t button, base::Context&) {
    App_State& app = app_state();
    Project_Continuation continuation = pending_action().continuation;
    if (!continuation) return;
    if (button == 0) {
        // save_project returns false for a failed write, a cancelled file dialog and a read-only
        // project, and the unsaved work then stays loaded. After the read-only question the user
        // has to ask for the replacement again, since saving the copy does not resume it.
        if (save_project(app)) run_continuation(app, continuation);
    } else if (button == 2) {
        run_continuation(app, continuation);
    }
}

void save_as_prompt_callback(int64_t button, base::Context&) {
    App_State& app = app_state();
    // Posting the shortcut leads back through project_commands_stage to save_project_internal with
    // read_only false and update_project true, so the project becomes the writable copy.
    if (button == 0 && app.platform) qui2::perform_shortcut(*app.platform->ctx, "project-save-as");
}

void new_project_command(App_State& app) { replace_project_after_asking(app, new_project_from_template); }

void request_new_project(App_State& app, std::string_view lesson) {
    // The windows close before the question is asked, so cancelling it does not open them again.
    if (app.platform && app.platform->ctx) close_windows_shown_last_frame(*app.platform->ctx);
    pending_action().lesson = lesson;
    replace_project_after_asking(app, new_project_callback);
}

// The project is replaced first and the tour started last. The lesson is read from the pending
// action because a continuation receives only the App_State.
void new_project_callback(App_State& app) {
    new_project_from_template(app);
    app.config->show_preset_browser = false;
    ui_state().show_onboarding_panel = false;
    start_tour(pending_action().lesson);
}

void open_project(App_State& app, std::string_view path) {
    // Without a path the unsaved-changes question comes first and the file dialog second, so a
    // file is chosen only once the current project may go.
    if (path.empty()) {
        replace_project_after_asking(app, open_project_dialog);
        return;
    }
    pending_action().open_path = path;
    replace_project_after_asking(app, open_pending_path);
}

void open_project_dialog(App_State& app) {
    Directory_And_File start = split_directory_and_filename(*app.config, app.project ? app.project->path : "");
    std::vector<std::string> filters = project_filters();
    platform::File_Dialog_Result chosen = platform::file_dialog("Open Mirevale Project", start.directory,
                                                                start.file_name, "", filters, nullptr,
                                                                platform::File_Dialog_Mode::Open);
    // A cancelled dialog leaves the current project open.
    if (chosen.ok && !chosen.path.empty()) open_project_internal(app, chosen.path);
}

bool save_project(App_State& app) {
    Project& project = *app.project;
    if (project.settings.read_only) {
        show_dialog("Save Project", "This project was set to read-only to prevent accidental overwrite",
                    "Click \"Save Copy\" below to make a copy of the project which can be saved to normally",
                    "popup_file_warning", {"Save Copy", "Dismiss"}, save_as_prompt_callback);
        // False means nothing has been saved yet, even though the question may still lead to a
        // copy.
        return false;
    }
    if (project.path.empty()) return save_project_internal(app, false, true);
    std::string path = project.path;
    if (!write_project_file(project, path)) return false;
    project_written(app, path, false);
    return true;
}

// The flag is set on the live project only for the duration of the write. For a copy (true, false)
// of a project whose flag is false, the file is written with true and line-by-line state such as
// the path and recent projects stays untouched, then the flag returns to false.
bool save_project_internal(App_State& app, bool read_only, bool update_project) {
    Project& project = *app.project;
    const bool own_flag = project.settings.read_only;
    Directory_And_File start = split_directory_and_filename(*app.config, project.path);
    std::vector<std::string> filters = project_filters();
    platform::File_Dialog_Result chosen = platform::file_dialog("Save Project File", start.directory, start.file_name,
                                                                ".mrv", filters, nullptr,
                                                                platform::File_Dialog_Mode::Save);
    if (!chosen.ok || chosen.path.empty()) return false; // cancelled: the project keeps its flag
    project.settings.read_only = read_only; // the file is written with it
    bool written = write_project_file(project, chosen.path);
    // Needed here for the copy, which does not go through project_written.
    if (written) recovered_project_saved(*app.config); // the work is in a project file now
    if (written && update_project) {
        project_written(app, chosen.path, true);
        return true; // the project is now that file, flag included
    }
    // Reached after a failed write and after a copy; in both cases the project in memory is not
    // the file at the chosen path, so it gets its own flag back.
    project.settings.read_only = own_flag;
    return written;
}

// Splits the path into `before`, the digit run and `after`. In "shot_007.mrv" the dot is at 8 and
// the run starts at 5, giving "shot_", "007" and ".mrv"; the first candidate is "shot_008.mrv",
// and if that exists, "shot_009.mrv".
std::string increment_project_filename(std::string_view path, bool (*exists)(std::string_view path)) {
    const size_t name_start = file_name_start(path);
    size_t dot = path.rfind('.');
    // A dot inside a folder name does not count: in "v1.2/shot" the last dot is at 2 but the name
    // starts at 5, so the whole path is taken as having no extension.
    if (dot == std::string_view::npos || dot < name_start) dot = path.size();
    size_t start = dot;
    while (start > name_start && path[start - 1] >= '0' && path[start - 1] <= '9') --start;
    const std::string before(path.substr(0, start)), after(path.substr(dot));
    if (start == dot) {
        // Counting starts at 2 because the unnumbered file stands for the first one.
        for (uint64_t n = 2;; ++n) {
            std::string candidate = before + "_" + std::to_string(n) + after;
            if (!exists(candidate)) return candidate;
        }
    }
    const std::string_view digits = path.substr(start, dot - start);
    const int width = int(digits.size());
    // A run too long for a number keeps counting on its last 18 digits.
    const size_t kept = std::min<size_t>(digits.size(), 18);
    // For a run of 20 digits the first 2 are kept as text in `head` and the last 18 are counted.
    const std::string head(digits.substr(0, digits.size() - kept));
    // Eighteen digits always fit in 64 bits, so stoull cannot go out of range here, and adding one
    // cannot overflow.
    uint64_t value = std::stoull(std::string(digits.substr(digits.size() - kept)));
    for (uint64_t n = value + 1;; ++n) {
        char number[32];
        // The width is a minimum that pads with zeros: 7 in a run of three becomes "008", while 99
        // in a run of two grows to "100".
        std::snprintf(number, sizeof number, "%0*llu", int(kept) < width ? int(kept) : width, (unsigned long long)n);
        std::string candidate = before + head + number + after;
        if (!exists(candidate)) return candidate;
    }
}

void increment_and_save(App_State& app) {
    Project& project = *app.project;
    if (project.path.empty()) {
        save_project_internal(app, false, true);
        return;
    }
    std::string candidate = increment_project_filename(project.path, path_exists);
    // If the write fails, the project keeps its old path and its unsaved state.
    if (write_project_file(project, candidate)) project_written(app, candidate, true);
}

void set_last_directory(Config& config, Last_Directory_Type type, std::string_view path) {
    std::error_code error;
    std::string stored(path);
    // The error_code overload reports a missing or unreadable path as "not a directory" instead of
    // throwing, and the text up to the last separator is then stored: "/work/shot.mrv" gives
    // "/work/". A bare file name stores an empty string, which split_directory_and_filename later
    // replaces with the current folder.
    if (!std::filesystem::is_directory(std::filesystem::path(path), error))
        stored = std::string(path.substr(0, file_name_start(path)));
    config.last_directories[size_t(type)] = stored;
}

Directory_And_File split_directory_and_filename(const Config& config, std::string_view path) {
    Directory_And_File out;
    if (path.empty()) {
        // The project folder is used whichever dialog is asking, including the search for the
        // older program when no path to it is stored.
        out.directory = config.last_directories[size_t(Last_Directory_Type::Project)];
        if (out.directory.empty()) {
            std::error_code error;
            // On failure this overload yields an empty path rather than an exception, so
            // `directory` can still be empty.
            out.directory = std::filesystem::current_path(error).string();
        }
        return out;
    }
    size_t start = file_name_start(path);
    out.directory = path.substr(0, start);
    out.file_name = path.substr(start);
    return out;
}

void show_old_format_dialog(App_State& app, std::string_view path) {
    Pending_Project_Action& pending = pending_action();
    // Copied because the callback receives only a button index and runs after `path` may be gone.
    pending.old_format_path = path;
    pending.old_program_exists = platform::file_exists(app.config->old_mirevale_path);
    const char* message =
        "The project was made with an earlier version of Mirevale and is incompatible with the current version.";
    if (pending.old_program_exists)
        show_dialog("Project Load Error", message,
                    "Click the Launch button below to open the project in the old version of Mirevale.",
                    "popup_error", {"Dismiss", "Launch"}, launch_old_version_callback);
    else
        show_dialog("Project Load Error", message,
                    "Click the Browse button below to find the executable for the old version of Mirevale to open "
                    "the project with.",
                    "popup_error", {"Dismiss", "Browse"}, launch_old_version_callback);
}

void launch_old_version_callback(int64_t button, base::Context&) {
    // Index 1 is "Launch" or "Browse", depending on which question was shown; "Dismiss" ends here.
    if (button != 1) return;
    App_State& app = app_state();
    Config& config = *app.config;
    Pending_Project_Action& pending = pending_action();
    if (!pending.old_program_exists) {
        Directory_And_File start = split_directory_and_filename(config, config.old_mirevale_path);
        std::vector<std::string> filters = {"Executable", "*"};
        platform::File_Dialog_Result chosen = platform::file_dialog(
            "Open Mirevale", start.directory, start.file_name, "", filters, nullptr, platform::File_Dialog_Mode::Open);
        if (!chosen.ok || chosen.path.empty()) return;
        // Kept in the config, so the next old-format question can offer "Launch" directly if the
        // file still exists.
        config.old_mirevale_path = chosen.path;
    }
    // An argument vector: the project path reaches the program as one argument.
    std::vector<std::string> argv = {config.old_mirevale_path, pending.old_format_path};
    platform::Process process;
    platform::Spawn_Options options;
    options.search_path = false;
    options.new_session = true;
    // The application quits only after the older program has started; a failed start is logged and
    // leaves this one running.
    if (!platform::process_spawn(argv, options, process)) {
        LOG_WARN("Could not start %s", config.old_mirevale_path.c_str());
        return;
    }
    platform::process_detach(process);
    if (app.platform) app.platform->quit = true;
}

} // namespace app
