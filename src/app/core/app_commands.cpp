/*
 * Runs the application's named shortcut commands from one table that pairs a command name with a
 * function. A poll walks the table, asks the UI context whether each shortcut was performed and
 * calls the row. Most rows change state that other code picks up later: project and config fields,
 * the UI state, or the single pending simulation command. After the table, the main poll updates
 * the active-node history, and only then handles the jump to the previous node, which reads that
 * history. The last section stands apart from the shortcuts: it finds what rules out simulation
 * looping and switches looping off.
 */
#include "app/core/app_commands.h"

#include <algorithm>
#include <array>

#include "app/core/config.h"
#include "app/core/dialog.h"
#include "app/core/hidden_effects.h"
#include "app/core/panel_layout.h"
#include "app/core/project.h"
#include "app/core/project_commands.h"
#include "app/core/recovery.h"
#include "app/shell.h"
#include "app/core/ui_state.h"
#include "graph/graph.h"
#include "graph/node_simulation.h"
#include "graph/node_volume.h"
#include "graph/parameters.h"
#include "platform/platform.h"
#include "qui2/control.h"
#include "qui2/shortcuts.h"
#include "qui2/window.h"
#include "sim_setup/simulator_setup.h"

namespace app {

namespace {

// [SECTION] The command polls

int64_t& simulation_request() { return sim_setup::global_setup_state().pending_simulation_command; }

// Asking for the panel that already fills the screen leaves fullscreen. Asking for another one
// switches straight to it, without passing through FULLSCREEN_NONE.
void toggle_fullscreen(int64_t id) {
    int64_t& panel = ui_state().fullscreen_panel_id;
    panel = panel == id ? FULLSCREEN_NONE : id;
}

// The project is updated at time 0 before the request is stored. The request is one slot, so it
// replaces a command still waiting there. Without a project nothing is requested.
void reset_time(App_State& app, int64_t request) {
    if (!app.project) return;
    app.project->time = 0;
    update_project(*app.project);
    simulation_request() = request;
}

void set_quality(App_State& app, Render_Quality_Preset_Type preset) {
    app.config->viewport_render_quality = render_quality_preset(preset);
}

// An open window closes; a closed or never opened one opens centred.
void toggle_window_open(qui2::Context& ctx, std::string_view title) {
    // The lookup by title works through the context's id state, so `last_id` is saved and put
    // back, and the caller's last widget stays the last one.
    const uint64_t last = ctx.last_id;
    qui2::Window* window = qui2::get_window_by_id(ctx, qui2::get_id(ctx, title), qui2::Widget_Opt::Closed);
    ctx.last_id = last;
    if (window && window->open) window->open = false;
    else qui2::open_window(ctx, title);
}

// These templates turn a constant into a function with the signature the table rows need, so a row
// can carry an argument. Layout indices count from 0 while command names count from 1:
// "switch-to-layout-1" passes 0.
template <int64_t Panel> void fullscreen(App_State&, qui2::Context&) { toggle_fullscreen(Panel); }
template <int64_t Index> void switch_layout(App_State& app, qui2::Context&) { ui_switch_layout(*app.config, Index); }
template <Render_Quality_Preset_Type Preset> void quality(App_State& app, qui2::Context&) { set_quality(app, Preset); }

// The rows name a project field through these, so that a missing project
// (tests, the first frames of start-up) is no special case in the table.
template <bool Project_Settings::*Field> void toggle_project_flag(App_State& app, qui2::Context&) {
    // The parentheses are needed: `!` binds tighter than `.*`, so without them it would apply to
    // the settings object instead of the flag.
    if (app.project) app.project->settings.*Field = !(app.project->settings.*Field);
}
template <bool Config::*Field> void toggle_setting(App_State& app, qui2::Context&) {
    app.config->*Field = !(app.config->*Field);
}
// There is one request slot, so a second request made before the first is taken replaces it.
void open_request(std::string_view title) { ui_state().window_open_request = std::string(title); }

// Row order is the order in which commands run when several are performed in one poll. Names
// matter beyond the lookup: the "open-" prefix also puts a row in `poll_window_open_commands`, and
// "toggle-debug" is singled out in `poll_app_commands`. Running an "open-" row twice does no harm,
// since it just stores the same title again.
const App_Command commands[] = {
    {"toggle-follow-playhead", [](App_State&, qui2::Context&) { ui_state().follow_playhead ^= true; }},
    {"pause",
     [](App_State& app, qui2::Context&) {
         if (app.project) app.project->playing = !app.project->playing;
     }},
    {"force-play",
     [](App_State& app, qui2::Context&) {
         if (app.project) app.project->playing = true;
     }},
    {"step-once",
     [](App_State& app, qui2::Context&) {
         if (!app.project) return;
         Project& project = *app.project;
         // `playing` is true just for the duration of the step; the command leaves the project
         // paused even if it was playing before.
         project.playing = true;
         // The target is counted from the simulator's time, not the project's: with the simulator
         // at 2.0 and a frame time of 0.04, the step goes to 2.04.
         step_project(project, app.simulator_time + get_frame_time(project), app.config->sync_timeline_to_sim);
         simulation_request() = sim_setup::command_step_once;
         project.playing = false;
     }},
    {"reset", [](App_State& app, qui2::Context&) { reset_time(app, sim_setup::command_soft_reset); }},
    {"hard-reset", [](App_State& app, qui2::Context&) { reset_time(app, sim_setup::command_hard_reset); }},
    {"reset-camera", [](App_State& app, qui2::Context&) { reset_camera(app); }},
    {"quit", [](App_State& app, qui2::Context&) { quit_command(app); }},
    {"force-quit",
     [](App_State& app, qui2::Context&) {
         // Unlike "quit", this asks nothing and writes no recovery file.
         if (app.platform) app.platform->quit = true;
     }},
    {"toggle-debug", [](App_State&, qui2::Context&) { ui_state().show_debug_panel ^= true; }},
    {"toggle-profiler", [](App_State&, qui2::Context& ctx) { toggle_window_open(ctx, "Profiler"); }},
    {"open-command-palette", [](App_State&, qui2::Context&) { open_request("Command Palette"); }},
    {"open-parameter-palette", [](App_State&, qui2::Context&) { open_request("Parameter Palette"); }},
    {"open-project-palette", [](App_State&, qui2::Context&) { open_request("Project Palette"); }},
    {"open-preferences", [](App_State&, qui2::Context&) { open_request("Preferences"); }},
    {"open-project-settings", [](App_State&, qui2::Context&) { open_request("Project Settings"); }},
    {"show-onboarding", [](App_State&, qui2::Context&) { ui_state().show_onboarding_panel = true; }},
    {"toggle-floating-viewport", toggle_setting<&Config::show_floating_viewport>},
    {"toggle-viewport-stats", toggle_setting<&Config::show_viewport_stats>},
    {"toggle-viewport-simulation", toggle_project_flag<&Project_Settings::show_simulation>},
    {"toggle-viewport-unlit-mode", toggle_setting<&Config::unlit>},
    {"toggle-viewport-bounding-box", toggle_project_flag<&Project_Settings::show_bbox>},
    {"toggle-viewport-shapes", toggle_project_flag<&Project_Settings::show_shapes>},
    {"toggle-viewport-backplates", toggle_project_flag<&Project_Settings::show_backplates>},
    {"toggle-software-cursor", [](App_State&, qui2::Context&) { hidden_effects().software_cursor ^= true; }},
    {"toggle-input-feedback", [](App_State&, qui2::Context&) { hidden_effects().input_feedback ^= true; }},
    {"toggle-node-graph-tree", toggle_setting<&Config::show_graph_tree>},
    {"toggle-timeline-autokey", toggle_setting<&Config::timeline_autokey>},
    {"toggle-fullscreen-viewport", fullscreen<FULLSCREEN_VIEWPORT>},
    {"toggle-fullscreen-graph", fullscreen<FULLSCREEN_GRAPH>},
    {"toggle-fullscreen-timeline", fullscreen<FULLSCREEN_TIMELINE>},
    {"toggle-fullscreen-node-details", fullscreen<FULLSCREEN_PARAMETERS>},
    {"set-viewport-quality-low", quality<Render_Quality_Preset_Type::Low>},
    {"set-viewport-quality-medium", quality<Render_Quality_Preset_Type::Medium>},
    {"set-viewport-quality-high", quality<Render_Quality_Preset_Type::High>},
    // Consumed so that the chord does nothing else; the borderless window
    // already covers what the user gives it.
    {"toggle-application-fullscreen", [](App_State&, qui2::Context&) {}},
    {"toggle-quorvel-sharex-mode", [](App_State&, qui2::Context&) { ui_state().sharex_mode ^= true; }},
    {"switch-to-layout-1", switch_layout<0>},
    {"switch-to-layout-2", switch_layout<1>},
    {"switch-to-layout-3", switch_layout<2>},
    {"switch-to-layout-4", switch_layout<3>},
};

// Every frame, after the layout polls: a change of the active node moves
// the last one into `previous`.
void track_active_node(App_State& app) {
    if (!app.project || !app.project->graph) return;
    Active_Node_History& history = active_node_history();
    const uint64_t active = app.project->graph->selected_node_id;
    // Without this return, a second poll with the same selection would copy `last` into `previous`
    // and lose the node to go back to. Example: `previous` 3, `last` 5 and a selection of 8 become
    // `previous` 5, `last` 8, and stay so until the selection changes.
    if (active == history.last) return;
    history.previous = history.last;
    history.last = active;
}

} // namespace

const std::span<const App_Command> app_commands = commands;

void quit_command(App_State& app) {
    // A quit signal comes from the system or a script, with nobody to answer
    // the question: the unsaved work goes to the recovery file instead.
    if (platform::quit_signal_received() != 0) {
        // Pending edits are committed first, so that they count in the test for unsaved changes
        // that follows.
        if (app.project) commit_pending_project_edits(*app.project);
        if (app.project && project_has_unsaved_changes(*app.project))
            keep_unsaved_work_for_recovery(*app.config, recovery_ops(app));
        on_quit_confirmed(app);
        return;
    }
    // Here the quit is handed over as the callback, so the flag is set when the replacement is
    // confirmed.
    replace_project_after_asking(app, on_quit_confirmed);
}

// Both quit paths end here. It raises a flag and returns; the process does not end inside this
// call.
void on_quit_confirmed(App_State& app) {
    if (app.platform) app.platform->quit = true;
}

// Polls just the window-opening rows, leaving out the history, the UI scale and the bounds that
// the full poll handles.
void poll_window_open_commands(App_State& app, qui2::Context& ctx) {
    for (const App_Command& row : app_commands)
        if (row.command.starts_with("open-") && qui2::shortcut_performed(ctx, row.command)) row.perform(app, ctx);
}

void poll_app_commands(App_State& app, qui2::Context& ctx) {
    for (const App_Command& row : app_commands) {
        // Skipped before the shortcut is queried, so with debug off the command is not even asked
        // for.
        if (row.command == "toggle-debug" && !app.config->debug) continue;
        if (qui2::shortcut_performed(ctx, row.command)) row.perform(app, ctx);
    }
    // This must come before the jump below, so that a selection made since the last poll is
    // already in the history. The jump itself is recorded at the next poll: with `last` 8 and
    // `previous` 5 it selects 5, then the history becomes `last` 5, `previous` 8, and repeating
    // the command alternates between the two.
    track_active_node(app);
    if (qui2::shortcut_performed(ctx, "switch-to-previous-node") && app.project && app.project->graph)
        app.project->graph->selected_node_id = active_node_history().previous;
    poll_ui_scale_commands(ctx);
    // Every parameter's bounds always contain its value (an edit may have
    // typed a value past them).
    if (app.project && app.project->graph)
        for (graph::Node* node : app.project->graph->nodes) graph::fit_bounds_overrides_to_values(node);
}

// [SECTION] UI scale

void set_ui_scale(qui2::Style& style, double scale) {
    // Sizes are derived from the default style, not from the current one, so rounding does not
    // build up: going from 1.0 to another scale and back restores the sizes of 1.0.
    const qui2::Style& start = qui2::default_style;
    style.scale = scale;
    for (size_t i = 0; i < style.sizes.size(); i++) style.sizes[i] = int32_t(scaled_style_size(start.sizes[i], scale));
    for (size_t i = 0; i < style.font_sizes.size(); i++)
        style.font_sizes[i] = int64_t(scaled_font_size(double(start.font_sizes[i]), scale));
}

bool poll_ui_scale_commands(qui2::Context& ctx) {
    // The three commands act on one running value in this order, so a reset and a zoom-in in the
    // same poll give 1.0 plus one step.
    double s = ctx.style.scale;
    bool any = false;
    if (qui2::shortcut_performed(ctx, "reset-zoom")) {
        s = 1.0;
        any = true;
    }
    if (qui2::shortcut_performed(ctx, "zoom-in")) {
        s += UI_SCALE_STEP;
        any = true;
    }
    if (qui2::shortcut_performed(ctx, "zoom-out")) {
        s -= UI_SCALE_STEP;
        any = true;
    }
    if (!any) return false;
    // At a limit the scale stays put, but the style is still rebuilt and the result is still true:
    // it reports that a command was performed, not that the scale changed.
    set_ui_scale(ctx.style, std::clamp(s, UI_SCALE_MIN, UI_SCALE_MAX));
    return true;
}

// [SECTION] Camera and active node

void reset_camera(App_State& app) {
    if (!app.project || !app.project->graph) return;
    // Only a Camera node is taken: the default camera stands in for an id
    // that names no node or a node of another kind (a damaged project),
    // whose record has no camera fields to write.
    graph::Node* camera = get_viewport_camera_node(*app.project);
    if (!camera || !camera->info) return;
    // Parameters are matched by their exact names, prefix included. A name the camera lacks is
    // passed over, and camera parameters not listed keep their values.
    static constexpr std::array<std::string_view, 6> reset_names = {
        "exposed.position", "exposed.yaw", "exposed.pitch", "exposed.roll", "distance", "exposed.projection"};
    const std::vector<graph::Parameter_Info>& parameters = camera->info->parameters;
    for (size_t i = 0; i < parameters.size(); i++)
        if (std::find(reset_names.begin(), reset_names.end(), parameters[i].name) != reset_names.end())
            graph::set_parameter_to_default(camera, int64_t(i));
}

// One history for the whole process, created on first use; callers get a reference and may change
// it.
Active_Node_History& active_node_history() {
    static Active_Node_History history;
    return history;
}

// [SECTION] Simulation-looping guard

namespace {

bool is_kind(const graph::Node* node, graph::Node_Kind kind) { return node && node->info && node->info->type == kind; }

// The one node of the kind that is enabled; null with none or several.
graph::Node* single_enabled(const graph::Graph_Context& graph, graph::Node_Kind kind) {
    graph::Node* found = nullptr;
    for (graph::Node* node : graph.nodes) {
        // Disabled nodes do not count: one enabled and one disabled node of the kind give the
        // enabled one, while two enabled ones give null.
        if (!node || !is_kind(node, kind) || !graph::node_is_enabled(node)) continue;
        if (found) return nullptr;
        found = node;
    }
    return found;
}

} // namespace

// Returns the first obstacle found, as a string literal that the caller need not copy or free.
// Null means either that nothing blocks looping or that the question does not arise: no single
// enabled Simulation node, or one that is not set to loop.
const char* simulation_looping_blocker(const graph::Graph_Context& graph) {
    graph::Node* node = single_enabled(graph, graph::Node_Kind::Simulation);
    if (!node) return nullptr;
    const auto* sim = graph::node_cast<graph::Node_Simulation>(node);
    if (sim->looping_mode != graph::Simulation_Looping_Mode::Loop_Simulation) return nullptr;
    if (sim->upscaling != graph::Upscaler_Setting::None) return "Upscaling is enabled on simulation node";
    if (sim->turbulence_advection != 0) return "Advection turbulence is enabled on simulation node";
    if (sim->turbulence_smoke != 0) return "Smoke turbulence is enabled on simulation node";
    if (sim->turbulence_temperature != 0) return "Temperature turbulence is enabled on simulation node";
    // With no enabled Volume node, or with several, the rendering mode is not checked.
    if (graph::Node* volume = single_enabled(graph, graph::Node_Kind::Volume))
        if (graph::node_cast<graph::Node_Volume>(volume)->main_rendering_mode != graph::Main_Rendering_Mode::Volumetric)
            return "Rendering mode not volumetric on volume node";
    // Switched off or not, a particles shape blocks looping.
    for (graph::Node* n : graph.nodes)
        if (n && is_kind(n, graph::Node_Kind::Shape_Particles)) return "Shape: Particles node in use";
    return nullptr;
}

// True means looping was wanted, was blocked and has been switched off. The next call then finds
// the mode changed and returns false, so the dialog is not raised again until looping is turned
// back on.
bool simulation_looping_guard(App_State& app) {
    if (!app.project || !app.project->graph) return false;
    const char* reason = simulation_looping_blocker(*app.project->graph);
    if (!reason) return false;
    show_dialog(LOOPING_ERROR_TITLE, LOOPING_ERROR_MESSAGE, reason, "popup_warning", {"Continue"},
                noop_dialog_callback);
    // A reason exists only if the blocker found exactly one enabled Simulation node, so the same
    // lookup finds it again and the result is used without a null test.
    graph::Node* node = single_enabled(*app.project->graph, graph::Node_Kind::Simulation);
    graph::node_cast<graph::Node_Simulation>(node)->looping_mode = graph::Simulation_Looping_Mode::No_Looping;
    return true;
}

} // namespace app
