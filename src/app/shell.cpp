#include "app/shell.h"

#include <SDL2/SDL.h>
#include <cmath>
#include <epoxy/gl.h>

#include "app/core/animation_handler.h"
#include "app/core/commandline.h"
#include "app/core/default_project.h"
#include "app/core/dialog.h"
#include "app/core/project_commands.h"
#include "app/core/ui_state.h"
#include "app/export/commandline_export.h"
#include "app/export/export_simulation.h"
#include "app/simulation_stages.h"
#include "app/test_script.h"
#include "app/ui/ui_preferences.h"
#include "asset_cache/loader_animation.h"
#include "base/fingerprint.h"
#include "graph/graph.h"
#include "midi/midi.h"
#include "overlay/manip_util.h"
#include "overlay/overlay_manipulate.h"
#include "platform/platform.h"
#include "qui2/qprofiler/qprofiler.h"
#include "qui2/shortcuts.h"
#include "renderer/render.h"
#include "serialize/format.h"
#include "sim_setup/simulator_setup.h"
#include "simulator/context.h"
#include "simulator/simulator_run.h"

namespace app {

namespace {

// The viewport's manipulators for this UI frame, while the viewport shows
// an image: the camera it looks through (the current camera node, else the
// project's default camera) and the simulation domain of the last set-up.
void step_viewport_manipulators(App_State& app, const qui2::Context& ctx) {
    overlay::Overlay_State* o = overlay::global_overlay_state;
    const renderer::Image_Rect r = renderer::viewport_image_rect;
    if (!o || !app.project || !app.project->graph || !app.simulator || r.width <= 0 || r.height <= 0) return;
    Project& project = *app.project;
    graph::Node_Camera* view = nullptr;
    for (graph::Node* n : project.graph->nodes)
        if (n && n->id == project.current_camera_id) view = graph::node_try_cast<graph::Node_Camera>(n);
    const bool is_default = !view;
    if (!view) view = graph::node_try_cast<graph::Node_Camera>(project.default_camera);
    if (!view) return;
    const simulator::Domain_Values& domain = app.simulator->settings.domain;
    overlay::Camera_Block_Input camera{view,
                                       is_default,
                                       {r.x, r.y, r.width, r.height},
                                       domain.voxel_size,
                                       {domain.zero_position_in_units[0], domain.zero_position_in_units[1],
                                        domain.zero_position_in_units[2]},
                                       app.config ? app.config->manip_scale : 100};
    overlay::Hover_Input hover;
    hover.mouse_pos = {ctx.io.mouse_pos.x, ctx.io.mouse_pos.y};
    hover.mouse_delta = {ctx.io.mouse_delta.x, ctx.io.mouse_delta.y};
    hover.mouse_down = ctx.io.mouse_down;
    hover.mouse_pressed = ctx.io.mouse_pressed;
    hover.modifiers = ctx.io.modifiers;
    hover.viewport = {r.x, r.y, r.width, r.height};
    const uint64_t view_id = ui_state().viewport_widget_id;
    hover.viewport_active_or_hovered = view_id != 0 && (ctx.active_id == view_id || ctx.hover_id == view_id);
    hover.ui_scale = ctx.style.scale;
    overlay::generate_manip(*o, *project.graph, view, camera, &hover);
}

void run_stage(Frame_Stage stage, App_State& app, base::Context& thread_context) {
    if (stage) stage(app, thread_context);
}

// A yield may run a UI frame that binds its own program.
void yield_simulator(App_State& app, base::Context& thread_context) {
    if (!app.simulator || !app.simulator->yield) return;
    app.simulator->yield(thread_context);
    app.simulator->current_program = 0;
}

void step_midi(App_State& app) {
    Config& config = *app.config;
    midi::Midi_Input_State* input = app.midi;
    if (!config.enable_midi_support || !input || input->port_count == 0) return;
    int32_t port = int32_t(config.midi_port);
    if (app.midi_open_port < 0 || (port < input->port_count && port != app.midi_open_port)) {
        midi::midi_in_close_port(input->input);
        midi::midi_in_open_port(input->input, port);
        // Recorded even when the port would not open, so it is not retried every frame.
        app.midi_open_port = port;
    }
    midi::midi_input_poll(*input);
}

// True when undo or redo changed the project in this frame.
bool step_undo_redo(App_State& app, qui2::Context& ctx) {
    if (app.running_exports > 0 || ctx.active_id != 0) return false;
    qprofiler::Cpu_Zone zone("Handle Undo Redo", MV_HERE);
    Undo_Frame_Input input;
    input.current_time = ctx.current_time;
    input.last_input_time = ctx.io.last_input_time;
    input.undo_posted = qui2::shortcut_performed(ctx, "undo");
    input.redo_posted = !input.undo_posted && qui2::shortcut_performed(ctx, "redo");
    return handle_project_undo_redo(*app.project, input);
}

// Whether the simulator's frame runs: always without a simulator (the
// stages alone), while exporting and when the set-up asked for a step, a
// reset or a loop blend; otherwise when the viewport gate finds the render
// inputs changed or still settling.
bool simulator_frame_due(App_State& app, bool exporting) {
    if (!app.simulator || !app.project || !app.stages.simulator_run) return true;
    simulator::Simulator_Context& sim = *app.simulator;
    const bool forced = exporting || app.running_exports > 0 || commandline_export_armed(commandline_export_driver()) ||
                        simulator::frame_changes_state(sim.settings.requests);
    const uint64_t fingerprint = simulator::frame_fingerprint(sim, frame_draw_mode(app), app.project->time);
    return viewport_render_due(app.viewport_gate, fingerprint, forced);
}

// Everything the overlay's layers are drawn from: the overlay's own
// fingerprint, the panel's size, the UI scale and the target they add up
// in. `forced` when the overlay has no fingerprint.
uint64_t overlay_layers_fingerprint(App_State& app, bool& forced) {
    base::Fingerprint f;
    if (app.platform && app.platform->ctx) f.object(app.platform->ctx->style.scale);
    f.object(renderer::viewport_image_rect);
    if (app.renderer && app.renderer->color_b) f.object(app.renderer->color_b->handle);
    if (const renderer::Overlay_Drawer* o = app.overlay; o && o->fingerprint) {
        if (o->update_programs) o->update_programs(o->data);
        f.object(o->fingerprint(o->data));
    } else if (app.overlay) {
        forced = true;
    }
    return f.hash;
}

} // namespace

Viewport_Textures_Due viewport_textures_due(App_State& app, bool exporting) {
    bool forced = exporting || app.running_exports > 0 || !app.project || !app.platform || !app.platform->ctx ||
                  app.project->viewport_tab == Viewport_Tab::Debug;
    bool overlay_forced = exporting || app.running_exports > 0;
    const uint64_t overlay = overlay_layers_fingerprint(app, overlay_forced);
    base::Fingerprint f;
    f.object(app.render_frames);
    if (app.project) f.object(app.project->viewport_tab);
    f.object(overlay);
    Viewport_Textures_Due due;
    due.textures = viewport_render_due(app.viewport_textures_gate, f.hash, forced || overlay_forced);
    if (due.textures) due.overlay_layers = viewport_render_due(app.overlay_layers_gate, overlay, overlay_forced);
    return due;
}

bool viewport_render_due(Viewport_Render_Gate& gate, uint64_t fingerprint, bool forced) {
    if (forced || !gate.rendered || fingerprint != gate.fingerprint) {
        gate.rendered = true;
        gate.fingerprint = fingerprint;
        gate.owed = VIEWPORT_SETTLE_FRAMES - 1;
        return true;
    }
    if (gate.owed <= 0) return false;
    gate.owed -= 1;
    return true;
}

void wait_for_input(App_State& app) {
    midi::Midi_Input_State* input = app.midi;
    // Input the event pump still holds for the coming frames is input too.
    if (app.platform && qui2::has_queued_events(*app.platform)) return;
    for (;;) {
        // A quit signal is turned into the close event it stands for.
        if (platform::take_quit_signal()) {
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        }
        SDL_PumpEvents();
        if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) return;
        if (input && input->port_count > 0 && midi::midi_in_has_pending_message(input->input)) return;
        SDL_Delay(10);
    }
}

namespace {

void step_idle_wait(App_State& app, qui2::Context& ctx) {
    bool midi_activity = app.midi && app.midi->activity;
    app.last_activity_time = std::max(app.last_activity_time, ctx.io.last_input_time);
    // Keys and buttons count as input too: a command typed on the keyboard
    // may take a few frames to show its window.
    const bool key_or_button = !ctx.io.key_strokes.empty() || !ctx.io.text.empty() || ctx.io.mouse_pressed != 0;
    // A running export is activity too: its last frame ends it (and pauses
    // the project) in a render callback that may take many seconds. So is a
    // scene file the loader thread is reading: the frames take its import up
    // when it is done, which no input announces (a big file takes the
    // importer longer than the quiet time).
    if (app.project->playing || ctx.io.mouse_delta.x != 0 || ctx.io.mouse_delta.y != 0 || midi_activity ||
        key_or_button || app.running_exports > 0 || asset_cache::animation_thread_busy()) {
        app.last_activity_time = ctx.current_time;
        app.quiet_frames = 0;
    } else {
        app.quiet_frames += 1;
    }
    if (ctx.current_time - app.last_activity_time <= IDLE_WAIT_AFTER_SECONDS ||
        app.quiet_frames < IDLE_WAIT_AFTER_FRAMES)
        return;
    (app.idle_wait ? app.idle_wait : wait_for_input)(app);
    app.last_activity_time = platform::unix_time_seconds();
}

} // namespace

// [SECTION] Callbacks

void main_step_callback(qui2::Platform_State& state, base::Context& thread_context) {
    App_State& app = app_state();
    Config& config = *app.config;
    qui2::Context& ctx = *state.ctx;

    // A frame run from inside the simulator's work (smooth UI) only draws
    // the UI and takes input: see `in_simulator_yield`.
    const bool nested = app.in_simulator_yield;
    // What such a frame does on a key, a button or the wheel may move the
    // camera of the render in progress (`viewport_camera_refresh`).
    const qui2::Io& io = ctx.io;
    if (nested && (!io.key_strokes.empty() || !io.text.empty() || io.mouse_pressed != 0 || io.mouse_released != 0 ||
                   io.scroll_delta.x != 0 || io.scroll_delta.y != 0))
        app.input_yield_frames += 1;
    // Most frames inside the work draw what the window already shows (the
    // picture changes only after the work): those are not drawn again, so
    // smooth UI's frames cost the work little more than building the UI.
    // So are a paused scene's frames while nothing changes on the screen
    // (an export's frames are the export's own).
    const bool paused = app.project && !app.project->playing && app.running_exports == 0;
    if ((nested || paused) && !test_script_screenshot_pending()) state.present_only_changes = true;
    if (!nested) run_stage(app.stages.commandline_export, app, thread_context);
    app.gpu_snapshot = platform::gpu_monitor_step(app.gpu_monitor);

    if (!nested && apply_saved_window_placement(app)) {
        base::free_temp();
        return;
    }
    run_stage(app.stages.dialog, app, thread_context);
    if (app.simulator) app.simulator->exporting = app.running_exports > 0;
    if (app.running_exports > 0) run_stage(app.stages.export_progress, app, thread_context);

    if (config.show_preset_browser) {
        run_stage(app.stages.application_ui, app, thread_context);
        // The project commands wait while the home screen is shown, but not
        // what its buttons (or Quit) asked for from inside the simulator's
        // work: that is done now, and the home screen makes way for it.
        if (!nested) run_deferred_project_change(app);
        if (!nested) step_config_save(app, ctx);
        // The work that yielded may still use this frame's temporary memory.
        if (!nested) base::free_temp();
        return;
    }

    // An import would replace the animation arrays and buffers the
    // simulator's work in progress reads.
    const bool import = app.simulator && !nested;
    Animation_Import_Target imports = import ? animation_import_target(*app.simulator) : Animation_Import_Target{};
    step_project(*app.project, app.simulator_time, config.sync_timeline_to_sim, import ? &imports : nullptr);
    run_stage(app.stages.application_ui, app, thread_context);
    step_viewport_manipulators(app, ctx);
    if (nested) {
        take_camera_move_of_yield_frame(app);
        return;
    }
    step_midi(app);
    bool changed = step_undo_redo(app, ctx);
    if (!changed) run_stage(app.stages.project_commands, app, thread_context);
    check_recovery(config, recovery_ops(app));
    step_config_save(app, ctx);
    if (!state.quit) step_idle_wait(app, ctx);
    base::free_temp();
}

void main_render_callback(qui2::Platform_State& platform_state, base::Context& thread_context) {
    App_State& app = app_state();
    // A frame under a software renderer can take many seconds: once the
    // step has decided to quit, the last frame renders nothing, so closing
    // or SIGTERM waits for at most the frame already in progress.
    if (platform_state.quit) return;
    // The export driver waits for one set-up after an export start.
    export_state().setup_ran = true;
    Export_Frame_Timing& timing = app.export_timing;
    const bool exporting = export_running(export_state());
    auto stage_end = [&] {
        if (timing.finish_stages && exporting) glFinish();
        return platform::unix_time_seconds();
    };
    qprofiler::begin_gpu_block("Simulator", MV_HERE);
    qprofiler::begin_gpu_block("The Step", MV_HERE);
    const double start = platform::unix_time_seconds();
    app.setups_begun += 1;
    app.in_simulator_work = true;
    run_stage(app.stages.simulation_setup, app, thread_context);
    const int64_t camera_reads = app.camera_reads;
    if (app.stages.simulation_setup) yield_simulator(app, thread_context);
    bool rendered = false;
    if (simulator_frame_due(app, exporting)) {
        app.render_frames += 1;
        run_stage(app.stages.simulator_run, app, thread_context);
        rendered = true;
        app.in_simulator_work = false;
        // A picture of a camera moved within the work goes to the screen
        // with the next UI frame, due now: a frame here (a key's release)
        // would only hold it back.
        if (app.stages.simulator_run && app.camera_reads == camera_reads) yield_simulator(app, thread_context);
    } else {
        app.skipped_renders += 1;
    }
    app.in_simulator_work = false;
    const double simulated = stage_end();
    run_stage(app.stages.export_update, app, thread_context);
    if (exporting) {
        timing.frames += 1;
        timing.simulate_seconds += simulated - start;
        timing.export_seconds += stage_end() - simulated;
    }
    qprofiler::end_gpu_block("The Step", MV_HERE);
    // An export draws only what it writes: nobody sees the viewport of a
    // command-line run, and the window's export keeps the picture it had
    // (the simulator renders none while exporting).
    const bool draw_viewport = !app.config->commandline_export && app.running_exports == 0;
    const Viewport_Textures_Due due =
        app.renderer && app.simulator && draw_viewport ? viewport_textures_due(app, exporting) : Viewport_Textures_Due{};
    if (due.textures) {
        if (due.overlay_layers)
            renderer::render_overlay_layers(*app.renderer, app.overlay, app.platform->ctx->style.scale,
                                            app.simulator->profiler);
        graph::Draw_Mode mode = frame_draw_mode(app.project->viewport_tab, app.running_exports);
        renderer::render_viewport_textures(*app.renderer, *app.simulator, int64_t(app.project->viewport_tab), mode);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // The UI draws these textures: its next frame is drawn whatever it holds.
        platform_state.picture_writes += 1;
        // The picture read the camera last (the set-up or the render itself).
        if (rendered) app.shown_camera_read = app.camera_reads;
    }
    qprofiler::end_gpu_block("Simulator", MV_HERE);
    app.compiling_programs = false;
    if (app.simulator) app.program_builds_seen = app.simulator->program_builds;

    int64_t wait_ms = frame_limit_wait_ms(app.config->frame_limit, platform::unix_time_seconds(), app.frame_deadline);
    if (wait_ms > 0) platform::sleep_ms(wait_ms);
}

graph::Draw_Mode frame_draw_mode(Viewport_Tab tab, int64_t running_exports) {
    if (running_exports > 0) return graph::Draw_Mode::Export;
    switch (tab) {
    case Viewport_Tab::Debug: return graph::Draw_Mode::Debug;
    case Viewport_Tab::Export: return graph::Draw_Mode::Export;
    case Viewport_Tab::Render: return graph::Draw_Mode::Preview;
    default: return graph::Draw_Mode::Raytracer;
    }
}

int64_t frame_limit_wait_ms(double frame_limit, double now, double& deadline) {
    if (!(frame_limit > 0)) return 0;
    double wait = deadline + 1.0 / frame_limit - now;
    if (wait > 0) {
        deadline += 1.0 / frame_limit;
        return int64_t(wait * 1e9) / 1'000'000;
    }
    deadline = now;
    return 0;
}

bool keep_running_callback(qui2::Platform_State&, base::Context&) { return app_state().running_exports > 0; }

bool window_present_due(const Window_Present_Input& in) {
    if (in.minimised_or_hidden) return false;
    if (!in.commandline_export) return true;
    return in.shows_windows && in.since_present >= COMMANDLINE_EXPORT_PRESENT_SECONDS;
}

bool video_driver_shows_windows() {
    const char* driver = SDL_GetCurrentVideoDriver();
    const std::string_view name = driver ? driver : "";
    return name != "offscreen" && name != "dummy";
}

bool present_callback(qui2::Platform_State& state, base::Context&) {
    App_State& app = app_state();
    Window_Present_Input in;
    in.commandline_export = app.config && app.config->commandline_export;
    in.shows_windows = video_driver_shows_windows();
    const uint32_t flags = state.window ? SDL_GetWindowFlags(state.window) : 0;
    in.minimised_or_hidden = (flags & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) != 0;
    const double now = double(platform::monotonic_ns()) * 1e-9;
    in.since_present = now - app.window_presented_at;
    const bool due = window_present_due(in);
    if (due) app.window_presented_at = now;
    return due;
}

void file_drop_callback(qui2::Platform_State&, std::string_view path, base::Context&) {
    if (!path.ends_with(".mrv")) return;
    open_project(app_state(), path);
}

simulator::Profiler_Interface toolkit_profiler() {
    simulator::Profiler_Interface profiler;
    profiler.begin_zone = [](void*, std::string_view name, const base::Source_Location& location) {
        qprofiler::begin_gpu_block(name, location);
    };
    profiler.end_zone = [](void*, std::string_view name, const base::Source_Location& location) {
        qprofiler::end_gpu_block(name, location);
    };
    return profiler;
}

bool apply_saved_window_placement(App_State& app) {
    Config& config = *app.config;
    qui2::Platform_State* state = app.platform;
    if (!state) return false;
    if (config.x != 0 || config.y != 0 || config.width != 0 || config.height != 0) {
        if (qui2::display_layout_hash() == uint32_t(config.display_config)) {
            qui2::set_window_rect(*state, {config.x, config.y, config.width, config.height});
            SDL_Event resized{};
            resized.type = SDL_WINDOWEVENT;
            resized.window.event = SDL_WINDOWEVENT_RESIZED;
            resized.window.data1 = config.width;
            resized.window.data2 = config.height;
            SDL_PushEvent(&resized);
        }
        config.x = config.y = config.width = config.height = 0;
    }
    if (config.maximized) {
        config.maximized = false;
        SDL_MaximizeWindow(state->window);
        return true;
    }
    return false;
}

qui2::Rect first_window_rect(qui2::Vec2i wanted, qui2::Rect usable) {
    const int32_t w = std::min(wanted.x, usable.w), h = std::min(wanted.y, usable.h);
    return {usable.x + (usable.w - w) / 2, usable.y + (usable.h - h) / 2, w, h};
}

void fit_first_window_to_display(qui2::Platform_State& state) {
    if (!state.window) return;
    const int display = SDL_GetWindowDisplayIndex(state.window);
    SDL_Rect usable;
    if (display < 0 || SDL_GetDisplayUsableBounds(display, &usable) != 0 || usable.w <= 0 || usable.h <= 0) return;
    qui2::Vec2i wanted;
    SDL_GetWindowSize(state.window, &wanted.x, &wanted.y);
    const qui2::Rect fitted = first_window_rect(wanted, {usable.x, usable.y, usable.w, usable.h});
    qui2::set_window_rect(state, fitted);
}

void store_window_placement(App_State& app) {
    qui2::Platform_State* state = app.platform;
    if (!state || !state->window) return;
    Config& config = *app.config;
    config.maximized = (SDL_GetWindowFlags(state->window) & SDL_WINDOW_MAXIMIZED) != 0;
    if (config.maximized) SDL_RestoreWindow(state->window);
    qui2::Rect rect = qui2::get_window_rect(*state);
    config.x = rect.x;
    config.y = rect.y;
    config.width = rect.w;
    config.height = rect.h;
    config.display_config = int32_t(qui2::display_layout_hash());
}

void apply_config_host(App_State& app) {
    const Config_Host& host = app.config_host;
    qui2::Platform_State* state = app.platform;
    if (!state) return;
    qui2::Context& ctx = *state->ctx;
    double factor = host.ui_scale;
    ctx.style.scale *= factor;
    for (int32_t& size : ctx.style.sizes) size = int32_t(scaled_style_size(size, factor));
    for (int64_t& size : ctx.style.font_sizes) size = int64_t(scaled_font_size(double(size), factor));
    ctx.io.use_middle_click_emulation = host.use_middle_click_emulation;
    state->sleep_seconds = host.debug_sleep;
    for (const Shortcut_Binding& binding : host.shortcuts)
        qui2::add_shortcut(ctx.io.shortcuts, binding.key_stroke, binding.command);
}

void collect_config_host(App_State& app) {
    Config_Host& host = app.config_host;
    qui2::Platform_State* state = app.platform;
    if (!state) return;
    qui2::Context& ctx = *state->ctx;
    host.ui_scale = ctx.style.scale;
    host.use_middle_click_emulation = ctx.io.use_middle_click_emulation;
    host.debug_sleep = state->sleep_seconds;
    host.shortcuts.clear();
    for (const qui2::Shortcut_Item& item : ctx.io.shortcuts.registered)
        host.shortcuts.push_back({qui2::key_stroke_to_string(item.key_stroke), item.command});
}

namespace {

bool same_bindings(const std::vector<qui2::Shortcut_Item>& a, const std::vector<qui2::Shortcut_Item>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const qui2::Shortcut_Item& x, const qui2::Shortcut_Item& y) {
        return x.key_stroke == y.key_stroke && x.command == y.command;
    });
}

Window_Placement window_placement(const Config& c) {
    return {c.maximized, c.x, c.y, c.width, c.height, c.display_config};
}

void set_window_placement(Config& c, const Window_Placement& p) {
    c.maximized = p.maximized;
    c.x = p.x;
    c.y = p.y;
    c.width = p.width;
    c.height = p.height;
    c.display_config = p.display_config;
}

// config.ini's text as a write during the session makes it: the settings
// now, with the window placement the session started with once the first
// frames applied it (they clear the fields; the exit stores the window's
// own).
std::string session_config_text(App_State& app) {
    Config& config = *app.config;
    collect_config_host(app);
    const Window_Placement now = window_placement(config);
    if (!now.maximized && now.x == 0 && now.y == 0 && now.width == 0 && now.height == 0)
        set_window_placement(config, app.written_config.start_placement);
    std::string text = config_to_text(config, app.config_host);
    set_window_placement(config, now);
    return text;
}

} // namespace

void note_config_written(App_State& app) {
    if (!app.config) return;
    const Config& config = *app.config;
    Written_Config& w = app.written_config;
    if (!w.noted) w.start_placement = window_placement(config);
    w.text = session_config_text(app);
    w.changed_text.clear();
    w.noted = true;
    w.panel_tree = qui2::panel_tree::stored_layout(config.panel_tree);
    w.layouts = config.layouts;
    w.layout_index = config.layout_index;
    w.recent_projects = config.recent_projects;
    if (app.platform && app.platform->ctx) w.shortcuts = app.platform->ctx->io.shortcuts.registered;
}

bool step_config_save(App_State& app, qui2::Context& ctx) {
    if (!app.config || app.config->commandline_export || !app.written_config.noted) return true;
    Preferences_State& preferences = preferences_state();
    const bool preferences_closed = preferences.closed;
    preferences.closed = false;
    const Config& config = *app.config;
    Written_Config& w = app.written_config;
    // A divider or a value still being dragged is written once it is let go.
    const bool lists_changed =
        ctx.active_id == 0 &&
        (config.layout_index != w.layout_index || config.layouts != w.layouts ||
         config.recent_projects != w.recent_projects || !same_bindings(ctx.io.shortcuts.registered, w.shortcuts) ||
         qui2::panel_tree::stored_layout(config.panel_tree) != w.panel_tree);
    std::string text;
    if (!preferences_closed && !lists_changed) {
        // Any other change (a preference, a view setting): the text is
        // compared with the file's a few times a second, and a changed text
        // is written once the next check finds it unchanged and nothing is
        // being dragged, so a run of changes makes one write.
        const double now = ctx.current_time;
        if (now >= w.checked_at && now - w.checked_at < CONFIG_CHECK_SECONDS) return true;
        w.checked_at = now;
        text = session_config_text(app);
        if (text == w.text) {
            w.changed_text.clear();
            return true;
        }
        if (text != w.changed_text || ctx.active_id != 0) {
            w.changed_text = std::move(text);
            return true;
        }
    } else {
        text = session_config_text(app);
    }
    const bool written = write_config_text(config_path(config), text);
    // A failed write is not retried every frame, only at the next change.
    note_config_written(app);
    return written;
}

// [SECTION] Projects

void open_startup_project(App_State& app, std::span<const std::string> args) {
    Config& config = *app.config;
    // Decides whether this session owns the recovery file (only then is it
    // written and removed at exit); a file left by an earlier session is
    // offered instead and kept until the user has answered.
    if (start_recovery(config)) {
        // Autosave stays off, so nothing overwrites the file before the
        // user has answered.
        begin_recovery_question(config);
        show_dialog(RECOVERY_QUESTION_TITLE, RECOVERY_QUESTION_MESSAGE, RECOVERY_QUESTION_DETAIL,
                    RECOVERY_QUESTION_ICON, {RECOVERY_QUESTION_BUTTONS[0], RECOVERY_QUESTION_BUTTONS[1]},
                    [](int64_t button, base::Context&) {
                        App_State& a = app_state();
                        open_recovery_file(*a.config, recovery_ops(a), int(button));
                    });
        LOG_INFO("%s %s", RECOVERY_QUESTION_MESSAGE, recovery_filepath(config).c_str());
        return;
    }
    std::string project_argument = find_project_argument(args);
    if (!project_argument.empty()) open_project_internal(app, project_argument);
    else if (!config.autoload.empty()) open_project_internal(app, config.autoload);
}

void dialog_stage(App_State& app, base::Context&) {
    const bool opened = step_dialog();
    // The toolkit draws the dialog once the UI renderer gave it a draw list.
    if (app.platform && app.platform->ctx && app.platform->ctx->draw_list) {
        qui2::Context& ctx = *app.platform->ctx;
        Dialog& dialog = pending_dialog();
        if (opened && dialog.pending) open_dialog_window(ctx);
        if (dialog.pending) dialog_box(ctx, dialog);
    }
    if (!opened || !app.platform || !app.platform->window) return;
    // A minimised or hidden window comes to the front with its question,
    // keeping its maximised state.
    SDL_Window* window = app.platform->window;
    if (SDL_GetWindowFlags(window) & SDL_WINDOW_MAXIMIZED) SDL_MaximizeWindow(window);
    else SDL_RestoreWindow(window);
    SDL_RaiseWindow(window);
}

} // namespace app
