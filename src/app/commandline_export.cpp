/*
 * Runs an export with nobody at the screen, as a small state machine that the application's stage
 * advances by one step per call. State 1 plans and starts the export, 2 checks that it really
 * started, 3 watches its progress, 4 prints the summary and ends the process, and 0 is idle. The
 * preflight has to come first: it stores the arguments and installs the responder that answers
 * popups. A failure is recorded in the shared driver by commandline_export_fail, and end_if_failed
 * later turns it into the exit code.
 */
#include "app/commandline_export.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <unistd.h>

#include "app/animation_handler.h"
#include "app/commandline.h"
#include "app/project.h"
#include "app/shell.h"
#include "app/update.h"
#include "base/context.h"
#include "platform/platform.h"
#include "serialize/format.h"

namespace app {

namespace {

using graph::Node;
using graph::Node_Kind;

// A null pin is passed over, and a single link on one input is enough, whatever node it comes
// from.
bool has_linked_input(const Node* node) {
    for (const graph::Input_Pin* pin : node->inputs)
        if (pin && !pin->links.empty()) return true;
    return false;
}

// _Exit runs no destructors or atexit handlers and need not flush the C streams, so both are
// flushed by hand first or the last messages could be lost.
[[noreturn]] void end_process_now(int code) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}

// A hook set in cli replaces the real exit and may return, so callers have to return on their own
// after this call.
void end_process(Commandline_Export& cli, int code) {
    if (cli.end_process) cli.end_process(code);
    else end_process_now(code);
}

// Does nothing while no failure is recorded. The state goes to 0 before the exit, so that after a
// hook that returns, the switch in commandline_export_step has nothing left to do.
void end_if_failed(Commandline_Export& cli) {
    if (cli.failure == Commandline_Export_Exit::Done) return;
    cli.state = 0;
    end_process(cli, int(cli.failure));
}

// Gives "title: message", with the detail on a line of its own when there is one;
// START_REFUSED_SILENTLY is written in the same form.
std::string popup_text(const Dialog& dialog) {
    std::string text = dialog.title + ": " + dialog.message;
    if (!dialog.detail.empty()) text += "\n" + dialog.detail;
    return text;
}

// An entry left from an earlier run is removed first, so the name occurs once and with the present
// folder.
void set_folder_variable(std::vector<User_Variable>& variables, std::string_view folder) {
    remove_commandline_export_variable(variables);
    // Last, so it is expanded after every other variable.
    variables.push_back({COMMANDLINE_EXPORT_FOLDER_VARIABLE, std::string(folder)});
}

// The start's verdict when the lists stayed empty without a popup: the
// export start leaves quietly without exactly one enabled Simulation node,
// and enrols no node that has no frame to export.
constexpr std::string_view START_REFUSED_SILENTLY =
    "Export Error: Cannot Export\nThe export did not start: the project needs exactly one enabled Simulation node, "
    "and each export node at least one frame to export.";

} // namespace

std::string commandline_export_bad_mode_text(std::string_view mode) {
    return "bad export mode: '" + std::string(mode) + "'";
}

// The search starts after the program's name and stops at the first argument that begins with
// "--export", even if the mode is unknown; the plan judges that. The argument after it is taken as
// the folder whatever it looks like: "--export-vdb out" gives mode "--export-vdb" and folder
// "out".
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

// k is the node's place in the whole plan, not among its own kind: an image node followed by a VDB
// node gives ExportImage_0 and ExportVdb_1, so no two nodes share a folder.
std::string commandline_export_pattern(std::string_view folder, Node_Kind kind, size_t k) {
    std::string f(folder);
    if (kind == Node_Kind::Export_VDB) return f + "/ExportVdb_" + std::to_string(k) + "/output_#####.vdb";
    return f + "/ExportImage_" + std::to_string(k) + "/output_#####.png";
}

// Touches no node and starts nothing, so the preflight can use it on a project it is about to
// delete. On success `failure` stays Done and patterns[k] belongs to nodes[k]; on failure `error`
// holds the text to report.
Commandline_Export_Plan plan_commandline_export(const Commandline_Export_Arguments& arguments,
                                                const graph::Graph_Context* graph) {
    Commandline_Export_Plan plan;
    if (!arguments.has_output_directory) {
        plan.failure = Commandline_Export_Exit::Usage;
        plan.error = COMMANDLINE_EXPORT_MISSING_DIRECTORY;
        return plan;
    }
    const std::string& mode = arguments.mode;
    // A null graph is treated as one without nodes and so ends in No_Connected_Nodes.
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
        // An export node without any link has nothing to write; it is left out without a message
        // as long as another one qualifies.
        if (take && has_linked_input(node)) plan.nodes.push_back(node);
    }
    if (plan.nodes.empty()) {
        plan.failure = Commandline_Export_Exit::No_Connected_Nodes;
        plan.error = COMMANDLINE_EXPORT_NO_NODES;
        return plan;
    }
    // The patterns carry the variable's token instead of the folder itself; the folder gets its
    // value through set_folder_variable when the export starts.
    const std::string folder_token = std::string("$(") + COMMANDLINE_EXPORT_FOLDER_VARIABLE + ")";
    for (size_t k = 0; k < plan.nodes.size(); ++k)
        plan.patterns.push_back(commandline_export_pattern(folder_token, plan.nodes[k]->variant.tag, k));
    return plan;
}

Commandline_Export& commandline_export_driver() {
    static Commandline_Export driver;
    return driver;
}

// Reports the failure but does not end the process: callers follow up with end_if_failed, and for
// the dialog responder the next step does it.
void commandline_export_fail(Commandline_Export& cli, Commandline_Export_Exit code, std::string_view text) {
    LOG_ERROR("Command-line export: %.*s", int(text.size()), text.data());
    std::fprintf(stderr, "mirevale: %.*s\n", int(text.size()), text.data());
    std::fflush(stderr);
    // The first failure decides the exit code; later ones, often its consequences, are only
    // printed.
    if (cli.failure == Commandline_Export_Exit::Done) {
        cli.failure = code;
        cli.failure_text = text;
    }
}

namespace {

// Unlike commandline_export_fail this leaves cli.failure alone, so the export goes on.
void commandline_export_warn(std::string_view text) {
    LOG_WARN("Command-line export: %.*s", int(text.size()), text.data());
    std::fprintf(stderr, "mirevale: warning: %.*s\n", int(text.size()), text.data());
    std::fflush(stderr);
}

// The export starts once the Import nodes' scene files are in the
// simulator: a file that will not arrive is reported and left out, and so is
// one still loading after the wait limit.
bool scene_files_ready(Commandline_Export& cli, const App_State& app) {
    if (!app.project) return true;
    const Animation_Import_Progress progress = animation_import_progress(*app.project);
    if (progress.pending) {
        const int64_t now = platform::monotonic_ns();
        // 0 means that no wait has begun, so the clock starts at the first step that finds a file
        // pending and not at program start.
        if (cli.import_wait_start_ns == 0) cli.import_wait_start_ns = now;
        if (now - cli.import_wait_start_ns < COMMANDLINE_EXPORT_IMPORT_WAIT_SECONDS * 1'000'000'000) return false;
        commandline_export_warn("Import: a scene file was still loading after " +
                                std::to_string(COMMANDLINE_EXPORT_IMPORT_WAIT_SECONDS) + " s; exporting without it");
    }
    // Reached once per export, because the caller leaves state 1 after a true answer; the warnings
    // are therefore not repeated every frame.
    for (const std::string& problem : progress.problems) commandline_export_warn(problem + "; exporting without it");
    return true;
}

} // namespace

// Returns the index of the button to press, or -1 for a popup that it records as a failure. `data`
// is the driver that the preflight registered.
int64_t commandline_dialog_responder(const Dialog& dialog, void* data) {
    auto& cli = *static_cast<Commandline_Export*>(data);
    if (dialog.title == "Files will be overwritten") {
        LOG_INFO("Command-line export: files of an earlier export are overwritten");
        return 0;
    }
    // The first button is taken as the answer, hence the test that there is one.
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
    // A popup that none of the tests above knows counts as a failure. Until the export runs it
    // means a refused start; from state 3 on it means a failed write. A project load error keeps
    // its own code in every state.
    Commandline_Export_Exit code = Commandline_Export_Exit::Start_Refused;
    if (dialog.title == "Project Load Error") code = Commandline_Export_Exit::Project_Not_Loaded;
    else if (dialog.message.starts_with("Failed to export") || cli.state >= 3)
        code = Commandline_Export_Exit::Write_Failed;
    commandline_export_fail(cli, code, popup_text(dialog));
    return -1;
}

void commandline_export_step(Commandline_Export& cli, App_State& app) {
    // Catches a failure that the dialog responder recorded since the last step, before the state
    // is acted on.
    end_if_failed(cli);
    Export_State& run = export_state();
    switch (cli.state) {
    case 1: {
        Commandline_Export_Arguments arguments = find_commandline_export_arguments(cli.args);
        if (!arguments.present) {
            cli.state = 0;
            return;
        }
        // Nothing is kept from step to step while scene files load: the plan is made anew each
        // time, so its node pointers fit the project as it is now.
        Commandline_Export_Plan plan =
            plan_commandline_export(arguments, app.project ? app.project->graph : nullptr);
        if (plan.failure != Commandline_Export_Exit::Done) {
            commandline_export_fail(cli, plan.failure, plan.error);
            end_if_failed(cli);
            return;
        }
        // Asked after the plan, so an export that cannot work fails at once instead of waiting for
        // files first.
        if (!scene_files_ready(cli, app)) return;
        set_folder_variable(app.config->user_variables, arguments.output_directory);
        for (size_t k = 0; k < plan.nodes.size(); ++k) {
            Node* node = plan.nodes[k];
            // The plan holds only the two export kinds, so whatever is not VDB is an image node.
            // The reference lets one assignment serve both types.
            std::string& filepath = node->variant.tag == Node_Kind::Export_VDB
                                        ? graph::node_cast<graph::Node_Export_VDB>(node)->filepath
                                        : graph::node_cast<graph::Node_Export_Image>(node)->filepath;
            filepath = plan.patterns[k];
            LOG_INFO("Command-line export: %s -> %s", node->label.empty() ? node->info->label.c_str() : node->label.c_str(),
                     commandline_export_pattern(arguments.output_directory, node->variant.tag, k).c_str());
        }
        cli.environment = application_export_environment(app);
        export_init(run, cli.environment, plan.nodes, false, true);
        cli.state = 2;
        // If the responder recorded a failure during export_init, the process ends now and not a
        // frame later.
        end_if_failed(cli);
        return;
    }
    case 2:
        if (export_running(run)) {
            cli.state = 3;
            // The count reached so far is the baseline from which state 3 measures progress.
            cli.last_frames_done = run.frames_done;
            cli.frames_without_progress = 0;
            return;
        }
        // A question answered for the user restarts the start in this frame.
        if (pending_dialog().pending && pending_dialog().automatic_answer >= 0) return;
        // No export runs and no question was answered: a refusal with a popup would have set
        // cli.failure and ended the process at the top of the step, so this one came without.
        commandline_export_fail(cli, Commandline_Export_Exit::Start_Refused, START_REFUSED_SILENTLY);
        end_if_failed(cli);
        return;
    case 3:
        if (export_running(run)) {
            // Whole percent, held to 100, and 0 when no frames are planned: 37 of 120 frames give
            // 3700 / 120 = 30.
            const int64_t percent =
                run.total_frames < 1 ? 0 : std::min<int64_t>(100, 100 * run.frames_done / run.total_frames);
            // Many steps share the same percentage, so a line is logged only when it changes.
            if (percent != cli.logged_percent) {
                cli.logged_percent = percent;
                LOG_INFO("Exporting... %lld%%", (long long)percent);
            }
            if (run.frames_done != cli.last_frames_done) {
                cli.last_frames_done = run.frames_done;
                cli.frames_without_progress = 0;
            } else {
                cli.frames_without_progress += 1;
            }
            // Two ways to get stuck: the frame count stands still for too many steps, or it runs
            // on far past the plan. With 100 frames planned the second limit is 200 plus the stall
            // allowance. The first limit counts steps and not seconds, so a slow frame that blocks
            // the step is no stall.
            if (cli.frames_without_progress > COMMANDLINE_EXPORT_STALL_FRAMES ||
                run.frames_done > 2 * run.total_frames + COMMANDLINE_EXPORT_STALL_FRAMES) {
                commandline_export_fail(cli, Commandline_Export_Exit::Write_Failed,
                                        "Export Error: The export stopped advancing after " +
                                            std::to_string(run.frames_done) + " frames (" +
                                            std::to_string(run.total_frames) + " planned).");
                end_if_failed(cli);
            }
            return;
        }
        // Every export finished: end in this frame rather than render one
        // more viewport frame nobody sees.
        cli.state = 4;
        [[fallthrough]];
    case 4: {
        // Done before end_process, which normally does not come back.
        std::string sentinel = state_folder(*app.config) + "/" + EXPORT_SENTINEL_FILE_NAME;
        ::unlink(sentinel.c_str()); // a missing file is no error
        const Export_Frame_Timing& t = app.export_timing;
        // At least 1, so a run without timed frames does not divide by zero. 50 frames with 2.5 s
        // of simulating print 50.0 ms.
        const double frames = double(std::max<int64_t>(1, t.frames));
        std::string summary = base::format(
            "Command-line export finished: %lld frames; per frame %.1f ms simulating, %.1f ms exporting",
            (long long)t.frames, 1000 * t.simulate_seconds / frames, 1000 * t.export_seconds / frames);
        LOG_INFO("%s", summary.c_str());
        std::printf("%s\n", summary.c_str());
        // As in end_if_failed, the state is cleared first in case the exit hook returns.
        cli.state = 0;
        end_process(cli, 0);
        return;
    }
    default: return;
    }
}

void commandline_export_stage(App_State& app, base::Context&) { commandline_export_step(commandline_export_driver(), app); }

// Looks for everything that can be known before the first step: the arguments, a project that does
// not load or has nothing to export, and a folder that cannot be written.
void commandline_export_preflight(Commandline_Export& cli, std::span<const std::string> args,
                                  const Project_Options& options) {
    // Copied, because state 1 reads the arguments again long after the caller's span may be gone.
    cli.args.assign(args.begin(), args.end());
    Commandline_Export_Arguments arguments = find_commandline_export_arguments(args);
    if (!arguments.present) {
        cli.state = 0;
        return;
    }
    // Installed only when an export was asked for, so an ordinary session still shows its popups.
    // The responder keeps the address of cli, which therefore has to outlive it.
    set_dialog_responder(commandline_dialog_responder, &cli);
    if (!arguments.has_output_directory) {
        commandline_export_fail(cli, Commandline_Export_Exit::Usage, COMMANDLINE_EXPORT_MISSING_DIRECTORY);
        end_if_failed(cli);
        return;
    }
    // Without a project argument there is no file to test here; state 1 still checks the plan on
    // the project that is open by then.
    std::string project_argument = find_project_argument(args);
    if (!project_argument.empty()) {
        Project_Load load = load_project_from_file(project_argument, options);
        if (!load.project) {
            std::string name(serialize::reader_error_name(load.error));
            commandline_export_fail(cli, Commandline_Export_Exit::Project_Not_Loaded,
                                    "Project Load Error: Unable to load the project\nThe project \"" +
                                        project_argument + "\" was unable to load.\n\nError: " + name);
            end_if_failed(cli);
            return;
        }
        Commandline_Export_Plan plan = plan_commandline_export(arguments, load.project->graph);
        // The project was loaded only for this check. plan.nodes points into it and is dead from
        // here on; only the failure code and the text are used.
        delete_project(load.project);
        if (plan.failure != Commandline_Export_Exit::Done) {
            commandline_export_fail(cli, plan.failure, plan.error);
            end_if_failed(cli);
            return;
        }
    }
    const std::string& folder = arguments.output_directory;
    // The result is not looked at, because the directory test below settles it for a new folder
    // and an existing one alike.
    platform::make_directory_recursive(folder);
    std::error_code error;
    bool is_folder = !folder.empty() && std::filesystem::is_directory(folder, error);
    // Creating files in a folder takes both write and search permission. The order matters for the
    // message: access runs only for a real folder, so errno is read below only when access has set
    // it.
    if (!is_folder || ::access(folder.c_str(), W_OK | X_OK) != 0) {
        std::string reason = is_folder ? std::strerror(errno) : "not a folder that can be made";
        commandline_export_fail(cli, Commandline_Export_Exit::Write_Failed,
                                "Export Error: Cannot write to the output folder \"" + folder + "\": " + reason);
        end_if_failed(cli);
    }
}

void remove_commandline_export_variable(std::vector<User_Variable>& variables) {
    std::erase_if(variables, [](const User_Variable& v) { return v.name == COMMANDLINE_EXPORT_FOLDER_VARIABLE; });
}

} // namespace app
