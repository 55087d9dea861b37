// The command-line export's driver: the arguments and the run's plan, its
// messages and progress line on stderr, the output folders and their
// locks, the ends of a run and their exit codes, the checks before any
// window, and the steps of the run, one UI frame at a time.
//
// [SECTION] The arguments and the plan
// [SECTION] Messages and progress
// [SECTION] Output folders
// [SECTION] Ends of the run
// [SECTION] Preflight and the dialogs' answers
// [SECTION] The driver's steps

#include "app/export/commandline_export.h"

#include <algorithm>
#include <csignal>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <unistd.h>

#include "app/core/animation_handler.h"
#include "app/core/app_state.h"
#include "app/core/commandline.h"
#include "app/export/export_writer.h"
#include "app/core/project.h"
#include "app/core/update.h"
#include "base/context.h"
#include "graph/node_export_image.h"
#include "graph/node_export_vdb.h"
#include "logging/logging.h"
#include "platform/platform.h"
#include "serialize/format.h"
#include "sim_setup/simulator_setup.h"

namespace app {

// [SECTION] The arguments and the plan

namespace {

using graph::Node;
using graph::Node_Kind;

bool has_linked_input(const Node* node) {
    for (const graph::Input_Pin* pin : node->inputs)
        if (pin && !pin->links.empty()) return true;
    return false;
}

void set_folder_variable(std::vector<User_Variable>& variables, std::string_view folder) {
    remove_commandline_export_variable(variables);
    // The folder as the command line meant it: a relative one is the
    // working directory's, not the project's (where a relative file name
    // of a node lies).
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(folder), error);
    // Last, so it is expanded after every other variable.
    variables.push_back({COMMANDLINE_EXPORT_FOLDER_VARIABLE, error ? std::string(folder) : absolute.string()});
}

} // namespace

std::string commandline_export_bad_mode_text(std::string_view mode) {
    return "bad export mode: '" + std::string(mode) + "'";
}

Commandline_Export_Arguments find_commandline_export_arguments(std::span<const std::string> args) {
    Commandline_Export_Arguments found;
    for (size_t i = 1; i < args.size(); ++i) {
        if (!args[i].starts_with("--export")) continue;
        found.present = true;
        found.mode = args[i];
        if (i + 1 < args.size()) {
            found.has_output_directory = true;
            found.output_directory = args[i + 1];
        }
        break;
    }
    return found;
}

std::vector<std::string> unused_commandline_export_arguments(std::span<const std::string> args) {
    const std::string project = find_project_argument(args);
    std::vector<std::string> unused;
    bool mode_seen = false, project_seen = false;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.starts_with("--export")) {
            if (!mode_seen) {
                mode_seen = true;
                ++i; // the output folder
                continue;
            }
            unused.push_back(a);
            continue;
        }
        if (a.empty() || a.starts_with("-")) continue;
        if (!project_seen && a == project) {
            project_seen = true;
            continue;
        }
        unused.push_back(a);
    }
    return unused;
}

std::string commandline_export_pattern(std::string_view folder, Node_Kind kind, size_t k) {
    std::string f(folder);
    if (kind == Node_Kind::Export_VDB) return f + "/ExportVdb_" + std::to_string(k) + "/output_#####.vdb";
    return f + "/ExportImage_" + std::to_string(k) + "/output_#####.png";
}

Commandline_Export_Plan plan_commandline_export(const Commandline_Export_Arguments& arguments,
                                                const graph::Graph_Context* graph) {
    Commandline_Export_Plan plan;
    if (!arguments.has_output_directory) {
        plan.failure = Commandline_Export_Exit::Usage;
        plan.error = COMMANDLINE_EXPORT_MISSING_DIRECTORY;
        return plan;
    }
    const std::string& mode = arguments.mode;
    for (Node* node : graph ? graph->nodes : std::vector<Node*>{}) {
        if (!node) continue;
        const bool image = node->variant.tag == Node_Kind::Export_Image;
        const bool vdb = node->variant.tag == Node_Kind::Export_VDB;
        bool take = false;
        if (mode == "--export-image") take = image;
        else if (mode == "--export-vdb") take = vdb;
        else if (mode == "--export" || mode == "--export-all") take = image || vdb;
        else {
            plan.failure = Commandline_Export_Exit::Usage;
            plan.error = commandline_export_bad_mode_text(mode);
            plan.nodes.clear();
            return plan;
        }
        if (take && has_linked_input(node)) plan.nodes.push_back(node);
    }
    if (plan.nodes.empty()) {
        plan.failure = Commandline_Export_Exit::No_Connected_Nodes;
        plan.error = COMMANDLINE_EXPORT_NO_NODES;
        return plan;
    }
    const std::string folder_token = std::string("$(") + COMMANDLINE_EXPORT_FOLDER_VARIABLE + ")";
    for (size_t k = 0; k < plan.nodes.size(); ++k)
        plan.patterns.push_back(commandline_export_pattern(folder_token, plan.nodes[k]->variant.tag, k));
    return plan;
}

void remove_commandline_export_variable(std::vector<User_Variable>& variables) {
    std::erase_if(variables, [](const User_Variable& v) { return v.name == COMMANDLINE_EXPORT_FOLDER_VARIABLE; });
}

// [SECTION] Messages and progress

namespace {

// The driver's own messages: in its words on stderr, and in the log file
// only, so the terminal does not get each of them twice.
void file_log(base::Logger_Level level, const base::Source_Location& location, std::string_view text) {
    logging::log_to_file(level, location, "Command-line export: " + std::string(text));
}

void commandline_export_warn(std::string_view text) {
    file_log(base::Logger_Level::Warning, MV_HERE, text);
    std::fprintf(stderr, "mirevale: warning: %.*s\n", int(text.size()), text.data());
    std::fflush(stderr);
}

// Ends the progress line a terminal shows in place, so what follows
// starts on a line of its own.
void close_progress_line(Commandline_Export& cli) {
    if (!cli.progress_line_open) return;
    std::fputc('\n', stderr);
    cli.progress_line_open = false;
}

std::string seconds_text(double seconds) {
    const int64_t s = int64_t(std::max(0.0, std::min(seconds, 9.0e15)) + 0.5);
    if (s < 60) return std::to_string(s) + " s";
    if (s < 3600) return base::format("%lld:%02lld min", (long long)(s / 60), (long long)(s % 60));
    return base::format("%lld:%02lld h", (long long)(s / 3600), (long long)(s / 60 % 60));
}

void show_progress(Commandline_Export& cli, const Export_State& run) {
    // The driver's count can pass the plan by the frame that ends the run.
    const int64_t frame = std::min(run.frames_done, run.total_frames);
    if (frame == cli.shown_frames) return;
    cli.shown_frames = frame;
    const std::string text =
        commandline_export_progress_text(frame, run.total_frames, platform::unix_time_seconds() - cli.start_seconds);
    if (cli.progress_on_terminal) {
        std::fprintf(stderr, "\rmirevale: %s\033[K", text.c_str());
        cli.progress_line_open = true;
    } else {
        std::fprintf(stderr, "mirevale: %s\n", text.c_str());
    }
    std::fflush(stderr);
}

std::string popup_text(const Dialog& dialog) {
    std::string text = dialog.title + ": " + dialog.message;
    if (!dialog.detail.empty()) text += "\n" + dialog.detail;
    return text;
}

// "mirevale: note: ..." for every node whose folder holds frames of an
// older run beyond this run's range; they are never deleted unasked.
void note_files_beyond(const Commandline_Export& cli) {
    for (size_t k = 0; k < cli.nodes.size() && k < cli.output_patterns.size(); ++k) {
        const int64_t exported = cli.nodes[k]->variant.tag == Node_Kind::Export_VDB
                                     ? graph::node_cast<graph::Node_Export_VDB>(cli.nodes[k])->num_exported_frames
                                     : graph::node_cast<graph::Node_Export_Image>(cli.nodes[k])->num_exported_frames;
        const int64_t left = count_files_beyond(cli.output_patterns[k], exported);
        if (left == 0) continue;
        const std::string& pattern = cli.output_patterns[k];
        const std::string folder = pattern.substr(0, pattern.rfind('/'));
        std::string note = base::format("note: %lld files of an earlier export lie beyond the %lld exported in %s "
                                        "(left as they were)",
                                        (long long)left, (long long)exported, folder.c_str());
        file_log(base::Logger_Level::Warning, MV_HERE, note);
        std::fprintf(stderr, "mirevale: %s\n", note.c_str());
    }
}

} // namespace

std::string commandline_export_progress_text(int64_t frame, int64_t total, double elapsed_seconds) {
    std::string text = "frame " + std::to_string(frame) + " of " + std::to_string(total) + ", " +
                       seconds_text(elapsed_seconds) + " elapsed";
    if (frame > 0 && total >= frame)
        text += ", about " + seconds_text(elapsed_seconds / double(frame) * double(total - frame)) + " left";
    return text;
}

int64_t count_files_beyond(std::string_view pattern, int64_t first_beyond) {
    const size_t slash = pattern.rfind('/');
    const std::string folder(slash == std::string_view::npos ? std::string_view(".") : pattern.substr(0, slash));
    const std::string_view name = slash == std::string_view::npos ? pattern : pattern.substr(slash + 1);
    const size_t hash = name.find('#');
    if (hash == std::string_view::npos) return 0;
    const size_t hashes = name.find_first_not_of('#', hash) == std::string_view::npos
                              ? name.size() - hash
                              : name.find_first_not_of('#', hash) - hash;
    const std::string_view prefix = name.substr(0, hash), suffix = name.substr(hash + hashes);
    int64_t count = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string file = entry.path().filename().string();
        if (file.size() < prefix.size() + hashes + suffix.size() || !file.starts_with(prefix) ||
            !file.ends_with(suffix))
            continue;
        const std::string_view digits =
            std::string_view(file).substr(prefix.size(), file.size() - prefix.size() - suffix.size());
        if (digits.size() > 18 || digits.find_first_not_of("0123456789") != std::string_view::npos) continue;
        if (std::stoll(std::string(digits)) >= first_beyond) ++count;
    }
    return count;
}

void commandline_export_fail(Commandline_Export& cli, Commandline_Export_Exit code, std::string_view text) {
    close_progress_line(cli);
    file_log(base::Logger_Level::Error, MV_HERE, text);
    std::fprintf(stderr, "mirevale: %.*s\n", int(text.size()), text.data());
    std::fflush(stderr);
    if (cli.failure == Commandline_Export_Exit::Done) {
        cli.failure = code;
        cli.failure_text = text;
    }
}

// [SECTION] Output folders

namespace {

void remove_sentinel(const App_State& app) {
    if (!app.config) return;
    const std::string sentinel = commandline_export_sentinel_path(*app.config);
    ::unlink(sentinel.c_str()); // a missing file is no error
}

} // namespace

std::string commandline_export_sentinel_path(const Config& config) {
    return state_folder(config) + "/" + EXPORT_SENTINEL_FILE_NAME;
}

std::string output_folder_problem(const std::string& folder) {
    if (folder.empty()) return "not a folder that can be made";
    std::error_code error;
    std::filesystem::path nearest = std::filesystem::absolute(folder, error);
    if (error) return error.message();
    while (!std::filesystem::exists(nearest, error) && nearest.has_relative_path()) nearest = nearest.parent_path();
    if (!std::filesystem::is_directory(nearest, error)) return "not a folder that can be made";
    if (::access(nearest.c_str(), W_OK | X_OK) != 0) return std::strerror(errno);
    return {};
}

bool lock_commandline_export_folders(Commandline_Export& cli, const Commandline_Export_Plan& plan,
                                     std::string_view output_directory) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(output_directory), error);
    const std::string base = error ? std::string(output_directory) : absolute.string();
    for (size_t k = 0; k < plan.nodes.size(); ++k) {
        const std::string pattern = commandline_export_pattern(base, plan.nodes[k]->variant.tag, k);
        const std::string folder = pattern.substr(0, pattern.rfind('/'));
        platform::Folder_Lock lock;
        int64_t holder = 0;
        std::string reason;
        const platform::Folder_Lock_Result taken =
            platform::folder_lock_take(folder, EXPORT_LOCK_FILE_NAME, lock, &holder, &reason);
        if (taken == platform::Folder_Lock_Result::Taken) {
            if (lock.taken_over_from != 0)
                file_log(base::Logger_Level::Info, MV_HERE,
                         base::format("the lock of %s left by process %lld, which holds it no more, is taken over",
                                      folder.c_str(), (long long)lock.taken_over_from));
            cli.output_locks.push_back(std::move(lock));
            continue;
        }
        std::string text;
        if (taken == platform::Folder_Lock_Result::Held)
            text = "Export Error: The folder \"" + folder + "\" is being written by another export (" +
                   (holder > 0 ? "process " + std::to_string(holder) : std::string("a process that has not said which")) +
                   "); two exports into one folder would mix their frames.";
        else
            text = "Export Error: Cannot lock the output folder \"" + folder + "\": " + reason;
        release_commandline_export_locks(cli);
        commandline_export_fail(cli, Commandline_Export_Exit::Write_Failed, text);
        return false;
    }
    return true;
}

void release_commandline_export_locks(Commandline_Export& cli) {
    for (platform::Folder_Lock& lock : cli.output_locks) platform::folder_lock_release(lock);
    cli.output_locks.clear();
}

// [SECTION] Ends of the run

namespace {

[[noreturn]] void end_process_now(int code) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}

void end_process(Commandline_Export& cli, int code) {
    if (cli.end_process) cli.end_process(code);
    else end_process_now(code);
}

// Waits for the files handed to the writer thread: a run that ends leaves
// whole files and no temporaries. A failure among them is reported with its
// file and reason (deciding the exit code unless the run failed before).
// Returns the run's frames whose files are all whole: every frame stepped,
// or those before the failed file's.
int64_t settle_export_writes(Commandline_Export& cli, const Export_State& run) {
    const Export_Write_Failure failure = finish_export_writes(export_writer());
    if (!failure.failed) return run.frames_done;
    commandline_export_fail(cli, Commandline_Export_Exit::Write_Failed, "Export Error: Could not write " + failure.error);
    return failure.frame >= 0 ? std::min(run.frames_done, failure.frame) : run.frames_done;
}

// Every end of an armed run but the start-up refusals: the sentinel goes,
// whatever the outcome.
void end_run(Commandline_Export& cli, App_State& app, int code) {
    settle_export_writes(cli, export_state());
    // A write failure found only now still fails the run.
    if (code == 0 && cli.failure != Commandline_Export_Exit::Done) code = int(cli.failure);
    release_commandline_export_locks(cli);
    close_progress_line(cli);
    remove_sentinel(app);
    if (app.platform)
        LOG_INFO("Command-line export: the window showed %lld of the %lld UI frames run",
                 (long long)app.platform->frames_presented, (long long)app.platform->frames_run);
    cli.state = 0;
    end_process(cli, code);
}

void end_if_failed(Commandline_Export& cli) {
    if (cli.failure == Commandline_Export_Exit::Done) return;
    release_commandline_export_locks(cli);
    cli.state = 0;
    end_process(cli, int(cli.failure));
}

void end_run_if_failed(Commandline_Export& cli, App_State& app) {
    if (cli.failure != Commandline_Export_Exit::Done) end_run(cli, app, int(cli.failure));
}

const char* signal_name(int signal_number) {
    switch (signal_number) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    default: return "a signal";
    }
}

} // namespace

void commandline_export_check_signal(Commandline_Export& cli, App_State& app) {
    if (cli.state < 2) return;
    const int signal_number = platform::quit_signal_received();
    if (signal_number != 0) commandline_export_interrupt(cli, app, signal_number);
}

void commandline_export_interrupt(Commandline_Export& cli, App_State& app, int signal_number) {
    const Export_State& run = export_state();
    close_progress_line(cli);
    const int64_t whole = settle_export_writes(cli, run);
    const std::string text = base::format("export interrupted by %s after %lld of %lld frames", signal_name(signal_number),
                                          (long long)whole, (long long)run.total_frames);
    file_log(base::Logger_Level::Error, MV_HERE, text);
    std::fprintf(stderr, "mirevale: %s\n", text.c_str());
    end_run(cli, app, COMMANDLINE_EXPORT_SIGNAL_EXIT_BASE + signal_number);
}

void commandline_export_yield(base::Context& thread_context) {
    smooth_ui_yield(thread_context);
    commandline_export_signal_poll(thread_context);
}

void commandline_export_signal_poll(base::Context&) {
    commandline_export_check_signal(commandline_export_driver(), app_state());
}

// [SECTION] Preflight and the dialogs' answers

namespace {

// The start's verdict when the lists stayed empty without a popup: the
// export start leaves quietly without exactly one enabled Simulation node,
// and enrols no node that has no frame to export.
constexpr std::string_view START_REFUSED_SILENTLY =
    "Export Error: Cannot Export\nThe export did not start: the project needs exactly one enabled Simulation node, "
    "and each export node at least one frame to export.";

// The export start's refusals that need no GPU, checked on the loaded
// project with the run's file patterns: the popup's text, or empty.
std::string preflight_start_refusal(Project& project, const Commandline_Export_Plan& plan,
                                    const Commandline_Export_Arguments& arguments) {
    for (size_t k = 0; k < plan.nodes.size(); ++k) {
        Node* node = plan.nodes[k];
        if (node->variant.tag == Node_Kind::Export_VDB)
            graph::node_cast<graph::Node_Export_VDB>(node)->filepath = plan.patterns[k];
        else
            graph::node_cast<graph::Node_Export_Image>(node)->filepath = plan.patterns[k];
    }
    std::vector<User_Variable> variables;
    set_folder_variable(variables, arguments.output_directory);
    Filename_Environment names = project_filename_environment(&project, nullptr);
    names.user_variables = variables;
    std::string_view detail = export_filepath_refusal(plan.nodes, names);
    if (detail.empty()) detail = export_connection_refusal(plan.nodes);
    if (!detail.empty()) return "Export Error: Cannot Export\n" + std::string(detail);
    if (!export_start_would_enrol(project, plan.nodes)) return std::string(START_REFUSED_SILENTLY);
    return {};
}

} // namespace

int64_t commandline_dialog_responder(const Dialog& dialog, void* data) {
    auto& cli = *static_cast<Commandline_Export*>(data);
    if (dialog.title == "Files will be overwritten") {
        LOG_INFO("Command-line export: files of an earlier export are overwritten");
        return 0;
    }
    if (dialog.message == "Cannot Export With Current Settings" && !dialog.buttons.empty()) {
        LOG_INFO("Command-line export: %s; answering \"%s\"", dialog.detail.c_str(), dialog.buttons[0].c_str());
        return 0;
    }
    if (dialog.title == UPDATE_POPUP_TITLE) return int64_t(Update_Answer::Dismiss);
    if (dialog.title == "Template Project") {
        // The built-in project stands in; the exported project is another one.
        std::fprintf(stderr, "mirevale: %s\n", popup_text(dialog).c_str());
        return 0;
    }
    Commandline_Export_Exit code = Commandline_Export_Exit::Start_Refused;
    if (dialog.title == "Project Load Error") code = Commandline_Export_Exit::Project_Not_Loaded;
    else if (dialog.message.starts_with("Failed to export") || cli.state >= 3)
        code = Commandline_Export_Exit::Write_Failed;
    commandline_export_fail(cli, code, popup_text(dialog));
    return -1;
}

void commandline_export_preflight(Commandline_Export& cli, std::span<const std::string> args,
                                  const Project_Options& options) {
    cli.args.assign(args.begin(), args.end());
    Commandline_Export_Arguments arguments = find_commandline_export_arguments(args);
    if (!arguments.present) {
        cli.state = 0;
        return;
    }
    set_dialog_responder(commandline_dialog_responder, &cli);
    if (!arguments.has_output_directory) {
        commandline_export_fail(cli, Commandline_Export_Exit::Usage, COMMANDLINE_EXPORT_MISSING_DIRECTORY);
        end_if_failed(cli);
        return;
    }
    std::string project_argument = find_project_argument(args);
    for (const std::string& unused : unused_commandline_export_arguments(args))
        commandline_export_warn((project_argument.empty() ? std::string() : "exporting \"" + project_argument + "\"; ") +
                                "the argument \"" + unused + "\" is not used");
    if (!project_argument.empty()) {
        Project_Load load = load_project_from_file(project_argument, options);
        if (!load.project) {
            commandline_export_fail(cli, Commandline_Export_Exit::Project_Not_Loaded,
                                    "Project Load Error: Unable to load the project\n" +
                                        project_load_error_detail(project_argument, load.error));
            end_if_failed(cli);
            return;
        }
        Commandline_Export_Plan plan = plan_commandline_export(arguments, load.project->graph);
        std::string refusal;
        if (plan.failure == Commandline_Export_Exit::Done) refusal = preflight_start_refusal(*load.project, plan, arguments);
        delete_project(load.project);
        if (plan.failure != Commandline_Export_Exit::Done) {
            commandline_export_fail(cli, plan.failure, plan.error);
            end_if_failed(cli);
            return;
        }
        if (!refusal.empty()) {
            commandline_export_fail(cli, Commandline_Export_Exit::Start_Refused, refusal);
            end_if_failed(cli);
            return;
        }
    }
    const std::string& folder = arguments.output_directory;
    if (std::string reason = output_folder_problem(folder); !reason.empty()) {
        commandline_export_fail(cli, Commandline_Export_Exit::Write_Failed,
                                "Export Error: Cannot write to the output folder \"" + folder + "\": " + reason);
        end_if_failed(cli);
    }
}

// [SECTION] The driver's steps

Commandline_Export& commandline_export_driver() {
    static Commandline_Export driver;
    return driver;
}

namespace {

// The export starts once the Import nodes' scene files are in the
// simulator: a file that will not arrive is reported and left out, and so is
// one still loading after the wait limit.
bool scene_files_ready(Commandline_Export& cli, const App_State& app) {
    if (!app.project) return true;
    const Animation_Import_Progress progress = animation_import_progress(*app.project);
    if (progress.pending) {
        const int64_t now = platform::monotonic_ns();
        if (cli.import_wait_start_ns == 0) cli.import_wait_start_ns = now;
        if (now - cli.import_wait_start_ns < COMMANDLINE_EXPORT_IMPORT_WAIT_SECONDS * 1'000'000'000) return false;
        commandline_export_warn("Import: a scene file was still loading after " +
                                std::to_string(COMMANDLINE_EXPORT_IMPORT_WAIT_SECONDS) + " s; exporting without it");
    }
    for (const std::string& problem : progress.problems) commandline_export_warn(problem + "; exporting without it");
    return true;
}

// State 1: the plan, the output folders' locks, the scene files, then the
// export start with the run's file patterns.
void start_run(Commandline_Export& cli, App_State& app, Export_State& run) {
    Commandline_Export_Arguments arguments = find_commandline_export_arguments(cli.args);
    if (!arguments.present) {
        cli.state = 0;
        return;
    }
    Commandline_Export_Plan plan = plan_commandline_export(arguments, app.project ? app.project->graph : nullptr);
    if (plan.failure != Commandline_Export_Exit::Done) {
        commandline_export_fail(cli, plan.failure, plan.error);
        end_if_failed(cli);
        return;
    }
    // The folders are the run's before anything else waits.
    if (cli.output_locks.empty() && !lock_commandline_export_folders(cli, plan, arguments.output_directory)) {
        end_run_if_failed(cli, app);
        return;
    }
    if (!scene_files_ready(cli, app)) return;
    set_folder_variable(app.config->user_variables, arguments.output_directory);
    for (size_t k = 0; k < plan.nodes.size(); ++k) {
        Node* node = plan.nodes[k];
        std::string& filepath = node->variant.tag == Node_Kind::Export_VDB
                                    ? graph::node_cast<graph::Node_Export_VDB>(node)->filepath
                                    : graph::node_cast<graph::Node_Export_Image>(node)->filepath;
        filepath = plan.patterns[k];
        cli.output_patterns.push_back(commandline_export_pattern(arguments.output_directory, node->variant.tag, k));
        LOG_INFO("Command-line export: %s -> %s", node->label.empty() ? node->info->label.c_str() : node->label.c_str(),
                 cli.output_patterns.back().c_str());
    }
    cli.nodes = plan.nodes;
    // Nobody edits the graph of a command-line run: what it leaves off
    // stays off, and the simulator skips the work only it would read.
    if (app.simulator && app.project && app.project->graph)
        app.simulator->advected_coords_unread = sim_setup::graph_never_reads_advected_coords(*app.project->graph);
    cli.start_seconds = platform::unix_time_seconds();
    cli.progress_on_terminal = ::isatty(2) != 0;
    cli.environment = application_export_environment(app);
    export_init(run, cli.environment, plan.nodes, false, true);
    cli.state = 2;
    end_run_if_failed(cli, app);
}

// State 2: the start filled the export lists, or refused without a popup.
void confirm_start(Commandline_Export& cli, App_State& app, const Export_State& run) {
    // A run of one frame may have written it and ended in the frame it
    // started: that is a finished run, not a refused start.
    if (export_running(run) || run.frames_done > 0) {
        cli.state = 3;
        cli.last_frames_done = run.frames_done;
        cli.frames_without_progress = 0;
        show_progress(cli, run);
        return;
    }
    // A question answered for the user restarts the start in this frame.
    if (pending_dialog().pending && pending_dialog().automatic_answer >= 0) return;
    commandline_export_fail(cli, Commandline_Export_Exit::Start_Refused, START_REFUSED_SILENTLY);
    end_run_if_failed(cli, app);
}

// State 3: the progress of a running export, and its end when it stops
// advancing. True once the export lists are empty (the run is over).
bool follow_run(Commandline_Export& cli, App_State& app, const Export_State& run) {
    // The set-up refused the Simulation node's grid: nothing will advance.
    if (const std::string& refusal = sim_setup::global_setup_state().grid_refusal; !refusal.empty()) {
        commandline_export_fail(cli, Commandline_Export_Exit::Start_Refused, refusal);
        end_run_if_failed(cli, app);
        return false;
    }
    if (!export_running(run)) return true;
    const int64_t percent = run.total_frames < 1 ? 0 : std::min<int64_t>(100, 100 * run.frames_done / run.total_frames);
    if (percent != cli.logged_percent) {
        cli.logged_percent = percent;
        LOG_INFO("Exporting... %lld%%", (long long)percent);
    }
    show_progress(cli, run);
    if (run.frames_done != cli.last_frames_done) {
        cli.last_frames_done = run.frames_done;
        cli.frames_without_progress = 0;
    } else {
        cli.frames_without_progress += 1;
    }
    if (cli.frames_without_progress > COMMANDLINE_EXPORT_STALL_FRAMES ||
        run.frames_done > 2 * run.total_frames + COMMANDLINE_EXPORT_STALL_FRAMES) {
        commandline_export_fail(cli, Commandline_Export_Exit::Write_Failed,
                                "Export Error: The export stopped advancing after " + std::to_string(run.frames_done) +
                                    " frames (" + std::to_string(run.total_frames) + " planned).");
        end_run_if_failed(cli, app);
    }
    return false;
}

// The run's summary line: the frames written (not the render frames the
// run took: the last of those only finds every node done) and the time
// each took on average.
std::string finished_summary(const Commandline_Export& cli, const App_State& app, const Export_State& run) {
    int64_t exported = 0;
    for (const Node* node : cli.nodes)
        exported = std::max(exported, node->variant.tag == Node_Kind::Export_VDB
                                          ? graph::node_cast<graph::Node_Export_VDB>(node)->num_exported_frames
                                          : graph::node_cast<graph::Node_Export_Image>(node)->num_exported_frames);
    const Export_Frame_Timing& t = app.export_timing;
    const double frames = double(std::max<int64_t>(1, exported));
    const double render_seconds = std::max(0.0, t.export_seconds - run.write_seconds);
    const double wall = std::max(1e-9, platform::unix_time_seconds() - cli.start_seconds);
    return base::format(
        "Command-line export finished: %lld frames; per frame %.1f ms simulating, %.1f ms rendering, %.1f ms "
        "writing; %.2f frames per second",
        (long long)exported, 1000 * t.simulate_seconds / frames, 1000 * render_seconds / frames,
        1000 * run.write_seconds / frames, double(exported) / wall);
}

// State 4: the run is over, finished or cancelled; the process ends.
void finish_run(Commandline_Export& cli, App_State& app, const Export_State& run) {
    show_progress(cli, run);
    close_progress_line(cli);
    if (run.cancelled) {
        const int64_t whole = settle_export_writes(cli, run);
        const std::string text = base::format("export cancelled after %lld of %lld frames", (long long)whole,
                                              (long long)run.total_frames);
        file_log(base::Logger_Level::Warning, MV_HERE, text);
        std::fprintf(stderr, "mirevale: %s\n", text.c_str());
        end_run(cli, app, int(Commandline_Export_Exit::Cancelled));
        return;
    }
    note_files_beyond(cli);
    const std::string summary = finished_summary(cli, app, run);
    LOG_INFO("%s", summary.c_str());
    std::printf("%s\n", summary.c_str());
    end_run(cli, app, 0);
}

} // namespace

void commandline_export_step(Commandline_Export& cli, App_State& app) {
    if (cli.failure != Commandline_Export_Exit::Done) {
        if (cli.state >= 2) end_run(cli, app, int(cli.failure));
        else end_if_failed(cli);
        return;
    }
    commandline_export_check_signal(cli, app);
    Export_State& run = export_state();
    switch (cli.state) {
    case 1: start_run(cli, app, run); return;
    case 2: confirm_start(cli, app, run); return;
    case 3:
        if (!follow_run(cli, app, run)) return;
        // Every export finished, or the progress window's Cancel emptied
        // the lists: end in this frame rather than render one more
        // viewport frame nobody sees.
        cli.state = 4;
        [[fallthrough]];
    case 4: finish_run(cli, app, run); return;
    default: return;
    }
}

bool commandline_export_armed(const Commandline_Export& cli) {
    if (cli.state == 0 || cli.args.empty()) return false;
    return cli.state != 1 || find_commandline_export_arguments(cli.args).present;
}

void commandline_export_stage(App_State& app, base::Context&) { commandline_export_step(commandline_export_driver(), app); }

} // namespace app
