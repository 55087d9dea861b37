#pragma once
// The project commands: new, open, save, save as, increment and save; the
// unsaved-changes question before a project is replaced; the last folder
// per kind of file and the start folder and name of the file dialogs.
// They run on the main thread; answers to their questions arrive through
// the dialog's callbacks in a later frame.

#include <string>
#include <string_view>

#include "app/core/config.h"
#include "base/context.h"

namespace app {

struct App_State;

inline constexpr const char* PROJECT_FILTER_DESCRIPTION = "Project Files (*.mrv)";
inline constexpr const char* PROJECT_FILTER_PATTERN = "*.mrv";

// The step callback's project commands: the first of "project-new",
// "project-save", "project-save-as", "project-increment-and-save",
// "project-open" and "start-onboarding" that was posted is consumed and carried out; the later ones
// are not asked for in that frame. A project change asked for from inside
// the simulator's work (`in_simulator_yield`) is carried out first, in
// place of the commands; nothing runs inside that work.
void project_commands_stage(App_State& app, base::Context& thread_context);
// Carries out the project change (a new or opened project, the quit after
// its question) asked for from inside the simulator's work, if one waits;
// true when one ran. The next regular frame calls it, with the home screen
// shown too (its buttons ask from inside that work as often as not).
bool run_deferred_project_change(App_State& app);

// "project-new": a new project from the template, after asking about
// unsaved changes.
void new_project_command(App_State& app);
// The main window's root window, the one window a tour start leaves open.
inline constexpr std::string_view ROOT_WINDOW_LABEL = "#root_window";

// Closes the windows shown in this frame or the one before (all but the
// root window), then a new project from the template, after asking about
// unsaved changes, with the guided tour `lesson` started on it
// ("start-onboarding" and the tutorial panel's lessons). Cancelling the
// question starts nothing.
void request_new_project(App_State& app, std::string_view lesson);
// What `request_new_project` continues with once the question allows it:
// the new project, the home screen and the tutorial panel closed, and the
// pending lesson started from its first step.
void new_project_callback(App_State& app);
// Opens `path` (empty: asks with the file dialog), after asking about
// unsaved changes.
void open_project(App_State& app, std::string_view path);
void open_project_dialog(App_State& app);
// "project-save": a read-only project is not overwritten (the read-only
// question offers a copy); a project never saved asks for a name.
bool save_project(App_State& app);
// "project-save-as" (read_only false, update_project true) and the
// read-only copy (true, false): the save dialog, then the file. The file
// is written with `read_only`; the project in memory keeps its own flag
// unless it now is the saved file (then it takes the file's).
bool save_project_internal(App_State& app, bool read_only, bool update_project);
// "project-increment-and-save": the next free numbered name.
void increment_and_save(App_State& app);

// The name increment and save writes: the run of digits that ends the file
// name (before its last '.') counts up, keeping its width ("shot_007.mrv" ->
// "shot_008.mrv", "render99.mrv" -> "render100.mrv"); a name without one
// gets "_2", "_3" ... ("shot.mrv" -> "shot_2.mrv"); the first name for
// which `exists` is false is taken. Only the file name is looked at:
// dots and digits in folder names stay as they are.
std::string increment_project_filename(std::string_view path, bool (*exists)(std::string_view path));

// Stores the folder of `path` for a kind of file: the path itself when it
// is a folder, otherwise the path up to and including its last separator.
void set_last_directory(Config& config, Last_Directory_Type type, std::string_view path);

// The start folder and file name of a file dialog for `path`: for an empty
// path the stored project folder (or the current folder) and no name;
// otherwise the parts before and after the last separator (the folder keeps
// the separator).
struct Directory_And_File {
    std::string directory;
    std::string file_name;
};
Directory_And_File split_directory_and_filename(const Config& config, std::string_view path);

// The unsaved-changes question: "Save" saves and then runs the
// continuation (only when the save succeeded), "Don't Save" runs it,
// "Cancel" does nothing. A project without unsaved changes runs it at once.
// Inside the simulator's work the continuation waits for the next frame's
// project commands.
using Project_Continuation = void (*)(App_State& app);
void replace_project_after_asking(App_State& app, Project_Continuation continuation);
void save_prompt_callback(int64_t button, base::Context& context);
// The read-only question's "Save Copy" posts "project-save-as".
void save_as_prompt_callback(int64_t button, base::Context& context);
// The older-format question's "Launch" / "Browse": starts the older program
// with the project and ends this one.
void launch_old_version_callback(int64_t button, base::Context& context);
// The older-format question, asked when a project of an earlier format did
// not load.
void show_old_format_dialog(App_State& app, std::string_view path);

} // namespace app
