#include "app/core/app_state.h"

#include <filesystem>
#include <system_error>

#include "app/core/default_project.h"
#include "app/core/dialog.h"
#include "app/core/project_commands.h"
#include "app/core/ui_state.h"
#include "graph/graph.h"
#include "platform/platform.h"
#include "qui2/qprofiler/qprofiler.h"
#include "qui2/shortcuts.h"
#include "serialize/format.h"
#include "sim_setup/simulator_setup.h"
#include "simulator/context.h"

namespace app {

namespace {

Project_Options project_options(const Config& config) {
    Project_Options options;
    options.play_on_load = config.play_on_load;
    if (config.max_undo_history > 0) options.max_undo_history = config.max_undo_history;
    return options;
}

// The project became current: what every new or opened project starts with.
void project_became_current(App_State& app) {
    Config& config = *app.config;
    config.last_autosave_time = platform::unix_time_seconds();
    config.show_preset_browser = false;
    if (app.project->settings.show_notes_on_open) config.window_to_open = "Project Notes";
    if (app.platform) qui2::perform_shortcut(*app.platform->ctx, "center-graph");
}

void replace_project(App_State& app, Project* project) {
    if (app.project) delete_project(app.project);
    // The new project imports its own scene files; none of the old one's stays.
    if (app.simulator) app.simulator->animation_data = {};
    // And it simulates from its own first frame: the next set-up resets the
    // simulation, and until then the project's clock does not follow the
    // old simulation's time.
    sim_setup::global_setup_state().pending_simulation_command = sim_setup::command_hard_reset;
    app.simulator_time = 0;
    app.project = project;
    project_became_current(app);
}

} // namespace

App_State& app_state() {
    static App_State state;
    return state;
}

// [SECTION] Yield

Yield_Frame yield_frame_due(const Yield_Frame_Input& in) {
    if (!in.wall_clock) return in.smooth_ui && in.since_frame >= SMOOTH_UI_FRAME_SECONDS ? Yield_Frame::Smooth : Yield_Frame::None;
    if (in.input == qui2::Waiting_Input::Events || in.window_requested) return Yield_Frame::Input;
    if (in.input == qui2::Waiting_Input::Passive && in.since_frame >= MOTION_UI_FRAME_SECONDS &&
        in.since_yield_frame >= in.yield_frame_seconds)
        return Yield_Frame::Passive;
    if (in.smooth_ui && in.since_frame >= SMOOTH_UI_FRAME_SECONDS &&
        in.since_yield_frame >= SMOOTH_UI_WORK_SHARE * in.yield_frame_seconds)
        return Yield_Frame::Smooth;
    if (in.compiling && in.since_frame >= COMPILING_UI_FRAME_SECONDS) return Yield_Frame::Compiling;
    return Yield_Frame::None;
}

void smooth_ui_yield(base::Context& thread_context) {
    App_State& app = app_state();
    if (!app.config || !app.platform) return;
    qui2::Platform_State& platform = *app.platform;
    const bool wall_clock = !platform.ctx->clock;
    // A pass that compiled a program waited for the compiler (and its first
    // dispatch for the driver's code generation): on a CPU driver with an
    // empty shader cache, the first render takes many seconds of that.
    const bool compiled = app.simulator && app.simulator->program_builds != app.program_builds_seen && wall_clock;
    if (compiled) app.compiling_programs = true;
    // A yield from inside the step callback runs no frame (the platform
    // layer refuses it); only a frame that runs holds what it may not do.
    if (platform.in_step_callback || platform.quit) return;
    const double now = platform::unix_time_seconds();
    Yield_Frame_Input in;
    in.wall_clock = wall_clock;
    in.smooth_ui = app.config->enable_smooth_ui;
    in.compiling = app.compiling_programs;
    in.window_requested = !ui_state().window_open_request.empty();
    in.since_frame = now - platform.ctx->current_time;
    in.since_yield_frame = now - app.yield_frame_end;
    in.yield_frame_seconds = app.yield_frame_seconds;
    // Only the wall clock's frames look at the input (SDL's queue is pumped).
    if (wall_clock) in.input = qui2::waiting_input(platform);
    const Yield_Frame due = yield_frame_due(in);
    if (due == Yield_Frame::None) return;
    qprofiler::Cpu_Zone zone("Smooth UI Yield", MV_HERE);
    const bool was_nested = app.in_simulator_yield;
    app.in_simulator_yield = true;
    hold_dialog_answers(true);
    if (app.simulator) app.program_builds_seen = app.simulator->program_builds;
    qui2::step(platform, thread_context);
    // What the frame posted and could not serve is served after the work.
    qui2::hold_posted_commands(*platform.ctx);
    hold_dialog_answers(was_nested);
    app.in_simulator_yield = was_nested;
    app.yield_frame_end = platform::unix_time_seconds();
    app.yield_frame_seconds = app.yield_frame_end - now;
}

// [SECTION] Current project

namespace {

// Whether the file at `path` was written after the one at `than`; false
// when either cannot be read.
bool written_after(const std::string& path, const std::string& than) {
    std::error_code error;
    const auto a = std::filesystem::last_write_time(path, error);
    if (error) return false;
    const auto b = std::filesystem::last_write_time(than, error);
    return !error && a > b;
}

} // namespace

Recovery_Ops recovery_ops(App_State& app) {
    Recovery_Ops ops;
    ops.data = &app;
    ops.dump_project = [](void* data, const std::string& path) {
        auto* a = static_cast<App_State*>(data);
        return a->project && dump_recovery_project(*a->project, path);
    };
    ops.open_project = [](void* data, const std::string& path) {
        return open_project_internal(*static_cast<App_State*>(data), path);
    };
    ops.mark_recovered = [](void* data) {
        auto* a = static_cast<App_State*>(data);
        if (!a->project) return;
        // The file the work was recovered from, never the recovery file
        // itself, which every autosave rewrites.
        std::string own = a->project->recorded_path;
        const std::string recovery = a->config ? recovery_filepath(*a->config) : std::string();
        if (own == recovery) own.clear();
        // A project file saved after the recovery point holds newer work
        // than the recovered project: Save must not replace it unasked, so
        // the recovered project stays untitled and Save asks for a name.
        if (!own.empty() && written_after(own, recovery)) {
            LOG_WARN("The recovered project is not tied to %s: that file was saved after the recovery point",
                     own.c_str());
            own.clear();
        }
        a->project->path = own;
        project_mark_unsaved(*a->project);
    };
    return ops;
}

void dialog_wait_tick(void* data) {
    App_State& app = *static_cast<App_State*>(data);
    if (app.config) check_recovery(*app.config, recovery_ops(app));
}

bool open_project_internal(App_State& app, std::string_view path) {
    Config& config = *app.config;
    Project_Load load = load_project_from_file(path, project_options(config));
    if (!load.project) {
        std::string error(serialize::reader_error_name(load.error));
        LOG_INFO("Failed to load project %.*s -- %s", int(path.size()), path.data(), error.c_str());
        if (load.error == serialize::Reader_Error::Old_Format) {
            show_old_format_dialog(app, path);
        } else {
            show_dialog("Project Load Error", "Unable to load the project", project_load_error_detail(path, load.error),
                        "popup_error", {"Okay"});
        }
        return false;
    }
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(path), error);
    std::string full = error ? std::string(path) : absolute.lexically_normal().string();
    set_last_directory(config, Last_Directory_Type::Project, full);
    replace_project(app, load.project);
    app.project->path = full;
    update_recent_projects(config, full);
    LOG_INFO("Opened project %s", full.c_str());
    // What the reader left out is lost at the next save: the log says so.
    std::string warning = project_load_warning(load);
    if (!warning.empty()) LOG_WARN("%s: %s", full.c_str(), warning.c_str());
    return true;
}

void new_project_from_template(App_State& app) {
    Config& config = *app.config;
    Project* project = nullptr;
    if (!config.template_project.empty()) {
        Project_Load load = load_project_from_file(config.template_project, project_options(config));
        if (!load.project) {
            LOG_WARN("The template project %s could not be loaded (%s)", config.template_project.c_str(),
                     std::string(serialize::reader_error_name(load.error)).c_str());
            show_dialog("Template Project", "The template project could not be loaded.",
                        "The template project path can be changed in the preferences.", "popup_error", {"Okay"});
        }
        project = load.project;
    }
    if (!project) {
        Project_Load builtin = load_default_project(project_options(config));
        if (!builtin.project)
            LOG_ERROR("The built-in default project could not be read (%s)",
                      std::string(serialize::reader_error_name(builtin.error)).c_str());
        project = builtin.project;
    }
    if (!project) project = new_project_with_graph(graph::new_context(), project_options(config));
    replace_project(app, project);
}

} // namespace app
