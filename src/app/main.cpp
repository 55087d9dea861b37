// Mirevale's entry point: start-up in its fixed order, the main loop, and
// shutdown in its fixed order. main() at the end names each step in turn;
// every step reaches the process's state through app::app_state(), and what
// only main's own steps share lives in `Main_Run`.
//
// [SECTION] Helpers
// [SECTION] Start-up
// [SECTION] The stages and the run
// [SECTION] Shutdown
// [SECTION] main

#include <SDL2/SDL.h>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <epoxy/gl.h>
#include <unistd.h>

#include "app/core/app.h"
#include "app/core/commandline.h"
#include "app/core/config.h"
#include "app/core/dialog.h"
#include "app/core/hidden_effects.h"
#include "app/core/project_commands.h"
#include "app/core/recovery.h"
#include "app/core/update.h"
#include "app/export/commandline_export.h"
#include "app/export/export_progress.h"
#include "app/export/export_simulation.h"
#include "app/export/export_writer.h"
#include "app/shell.h"
#include "app/simulation_stages.h"
#include "app/test_script.h"
#include "app/ui/default_shortcuts.h"
#include "app/ui/graph/ui_graph_menus.h"
#include "app/ui/ui_main.h"
#include "app/ui/ui_preferences.h"
#include "asset_cache/asset_cache.h"
#include "asset_cache/loader_animation.h"
#include "fbxsdk/animloader_lib.h"
#include "graph/modulators.h"
#include "graph/node_capture.h"
#include "graph/registry.h"
#include "logging/logging.h"
#include "midi/midi.h"
#include "overlay/overlay.h"
#include "overlay/overlay_render.h"
#include "platform/platform.h"
#include "qui2/sdl/main.h"
#include "renderer/render.h"
#include "simulator/context.h"
#include "simulator/warm_programs.h"
#include "splashscreen/splashscreen.h"

namespace app {
extern const unsigned char window_icon_png[];
extern const size_t window_icon_png_size;
} // namespace app

namespace {

// [SECTION] Helpers

std::string lower_case(const char* text) {
    std::string out = text ? text : "";
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

// Ends the process at once with `code`: no shutdown step and no static
// destructor runs.
[[noreturn]] void end_process_now(int code) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}

// Integrated graphics: the user may stop here (exit code 1) before anything
// is written.
void check_integrated_graphics() {
    std::string vendor = lower_case(reinterpret_cast<const char*>(glGetString(GL_VENDOR)));
    std::string renderer = lower_case(reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    if (vendor.find("intel") == std::string::npos && renderer.find("intel") == std::string::npos) return;
    platform::Message_Box_Result answer = platform::message_box(
        "Mirevale - Integrated Graphics Card Detected",
        "We have detected that you are using Intel integrated graphics.\nThis may cause the program to crash, be "
        "unresponsive or not work at all.\nDo you want to continue?",
        platform::Message_Box_Type::Yes_No);
    if (answer == platform::Message_Box_Result::No) end_process_now(1);
}

double display_dpi() {
    float horizontal = 0;
    if (SDL_GetDisplayDPI(0, nullptr, &horizontal, nullptr) != 0) return 0;
    return horizontal;
}

// What start-up hands on to the run and to the shutdown; it lives as long
// as main().
struct Main_Run {
    const std::vector<std::string>* args = nullptr;
    app::Test_Script_Run* script = nullptr;
    midi::Midi_Input_State midi_input;
    std::string config_file;
    // MIREVALE_RECORD_WARM_LIST: the file the shutdown writes the run's
    // dispatched programs to (null or empty: no recording).
    const char* record_warm_list = nullptr;
    simulator::Warm_Recording warm_recording;
};

// [SECTION] Start-up

// Before any window: the standard streams, the arguments and the quit
// signals, a scripted run's folder, the start-up tables, the loggers and
// the node registry.
void start_process(Main_Run& run, int argc, char** argv) {
    // Before anything opens a file: a closed standard stream gets /dev/null.
    platform::take_standard_handles();
    platform::set_args(argc, argv);
    platform::install_quit_signal_handlers();
    run.args = &platform::get_args();
    // A scripted test run may have a folder of its own for config.ini, the
    // logs and the recovery file.
    run.script = app::test_script_from_environment();
    if (run.script && !run.script->script.app_folder.empty())
        platform::set_app_directory(run.script->script.app_folder);
    // The start-up tables come before anything else.
    graph::init_globals();

    const platform::App_Folders& folders = platform::get_app_folders();
    // A command-line export keeps the terminal to its progress line,
    // warnings and errors; everything else goes to the log file.
    logging::init_loggers(folders.state, app::has_export_argument(*run.args) ? base::Logger_Level::Warning
                                                                             : base::Logger_Level::Info);
    base::context().assertion_failure_proc = app::fatal_error_handler;
    LOG_INFO("Version: %s", app::VERSION_TEXT);
    LOG_INFO("Settings (config.ini) in %s; logs and the recovery file in %s", folders.config.c_str(),
             folders.state.c_str());
    // Every node descriptor is completed and checked; a broken one ends the
    // program here with its message.
    graph::init_registry();
    // The Render node's channel pin descriptors exist before the first node.
    graph::capture_pin_infos();
}

// The conversion needs neither a window nor the GPU: it runs before either
// is made, so it also works on machines without a display. It writes no
// config.ini and leaves the recovery file alone.
void convert_to_read_only_if_asked(const Main_Run& run) {
    if (!app::is_read_only_conversion(*run.args)) return;
    // Any file left unconverted makes the run a failure.
    end_process_now(app::convert_projects_to_read_only(*run.args) == 0 ? 0 : 1);
}

// The settings' folders, and a command-line export's checks that need no
// window or GPU, so a mistyped call ends within moments; from here on its
// dialogs are answered or reported without waiting for anybody.
void prepare_config(const Main_Run& run) {
    const platform::App_Folders& folders = platform::get_app_folders();
    app::App_State& app = app::app_state();
    app::Config& config = app::config();
    app.config = &config;
    config.app_folder = platform::get_app_directory();
    config.config_folder = folders.config;
    config.state_folder = folders.state;
    config.commandline_export = app::has_export_argument(*run.args);
    app::commandline_export_preflight(app::commandline_export_driver(), *run.args, {});
}

// The configured port is opened later by the frame, while MIDI support is
// enabled.
void start_midi(Main_Run& run) {
    app::App_State& app = app::app_state();
    // Scripted runs have no MIDI ports, and a command-line export has no
    // use for them (opening the client would only log the system's lines).
    if (!run.script && !app.config->commandline_export) midi::midi_input_init(run.midi_input);
    graph::set_midi_input_for_nodes(&run.midi_input);
    app.midi = &run.midi_input;
}

// The splash paints before the main window and its GL context are made (it
// draws in plain memory, with no GL of its own), so something is on screen
// within moments of the start.
void open_splash(const Main_Run& run) {
    if (!run.script) splashscreen::splash_open(*run.args);
}

// The main window and its GL context; one that cannot be made ends the
// program with the reason (exit code 1).
void open_main_window() {
    app::App_State& app = app::app_state();
    app::Config& config = *app.config;
    qui2::Platform_Options options;
    options.title = "Mirevale";
    options.size = {1700, 900};
    options.step_callback = app::main_step_callback;
    options.render_callback = app::main_render_callback;
    options.keep_running_callback = app::keep_running_callback;
    options.file_drop_callback = app::file_drop_callback;
    options.vsync = true;
    // A command-line export shows no timings: it records no zones and asks
    // the GPU for no times.
    options.profiler_flags = config.commandline_export ? 0
                                                       : qui2::Profiler_Gl_Debug_Groups | qui2::Profiler_Event_Recording |
                                                             qui2::Profiler_Gpu_Queries;
    const char* gl_debug = std::getenv("MIREVALE_GL_DEBUG");
    options.debug_context = gl_debug && *gl_debug && std::string_view(gl_debug) != "0";
    std::string error;
    app.platform = qui2::init(options, base::context(), &error);
    if (!app.platform) {
        LOG_ERROR("%s", error.c_str());
        std::fprintf(stderr, "mirevale: %s\n", error.c_str());
        end_process_now(1);
    }
    config.platform = app.platform;
    qui2::Platform_State& platform_state = *app.platform;
    // Nobody will see any frame of a command-line run without windows: its
    // UI frames draw nothing (and make no glyph or icon textures).
    platform_state.never_presents = config.commandline_export && !app::video_driver_shows_windows();
    app::fit_first_window_to_display(platform_state);
}

// The display's scale, the window's icons, the graphics check and the GPU
// monitor. Returns the display's DPI (0 when it reports none).
double describe_display() {
    app::App_State& app = app::app_state();
    qui2::Platform_State& platform_state = *app.platform;
    double dpi = display_dpi();
    // A display that reports no DPI (a virtual X server) has no scale to tell.
    if (dpi > 0) LOG_INFO("Content scale: %.3f", dpi / 96.0);
    else LOG_INFO("Content scale: unknown (the display reports no DPI)");
    if (!qui2::set_window_icon(platform_state, {app::window_icon_png, app::window_icon_png_size}))
        LOG_WARN("The window icon could not be decoded");
    // Decoded and packed into the icon atlas at the first UI frame.
    qui2::register_application_icons(platform_state.ctx->icons);
    check_integrated_graphics();
    // The monitor's figures are the viewport's: a command-line export shows
    // none, and its detection may make 256 MiB resident up to ten times.
    app.gpu_backend_data = {};
    if (!app.config->commandline_export)
        platform::init_gpu_monitor(app.gpu_monitor, platform::linux_gpu_backend(app.gpu_backend_data));
    return dpi;
}

// config.ini, the shortcuts and the update check.
void load_settings(Main_Run& run, double dpi) {
    app::App_State& app = app::app_state();
    app::Config& config = *app.config;
    run.config_file = app::config_path(config);
    app.config_host.display_dpi = dpi;
    // Plain synchronisation where the driver refuses the adaptive kind.
    app.config_host.set_swap_interval = [](int interval) {
        app::apply_vsync(interval != 0, [](int i) { return SDL_GL_SetSwapInterval(i); });
    };
    app::load_startup_config(config, app.config_host, run.config_file);
    app::apply_config_host(app);
    // After config.ini: the user's chords keep the user's commands.
    app::register_default_shortcuts(app.platform->ctx->io.shortcuts);
    app::note_config_written(app);
    if (app::check_for_updates(config))
        app::show_dialog(app::UPDATE_POPUP_TITLE, app::UPDATE_POPUP_MESSAGE, app::UPDATE_POPUP_DETAIL,
                         app::UPDATE_POPUP_ICON, {app::UPDATE_POPUP_BUTTONS[0], app::UPDATE_POPUP_BUTTONS[1]},
                         [](int64_t button, base::Context&) {
                             app::App_State& a = app::app_state();
                             app::update_check_callback(*a.config, int(button), a.platform ? &a.platform->quit : nullptr);
                         });
}

// The scene importer's one worker; asset loads of scene files hand their
// files to it from now on.
void start_scene_loader() {
    if (!asset_cache::start_animation_thread(fbxsdk::fbx_scene_bridge(), base::process_logger())) {
        LOG_ERROR("The animation loader thread could not be started: scene files will not load");
    } else {
        asset_cache::set_asset_loader(asset_cache::animation_loader());
    }
}

constexpr int64_t max_warm_up_threads = 7;

// With an empty shader cache most of the first picture's wait is the CPU
// driver's code generation at each program's first dispatch: worker threads
// dispatch the first frames' programs on contexts of their own while the
// window opens and the project loads, and the driver's disk cache hands the
// main context their code. A command-line export does not wait for a window,
// so it gains nothing. MIREVALE_RECORD_WARM_LIST records the list instead.
void start_program_warm_up(Main_Run& run) {
    app::App_State& app = app::app_state();
    run.record_warm_list = std::getenv("MIREVALE_RECORD_WARM_LIST");
    if (run.record_warm_list && *run.record_warm_list) {
        app.simulator->warm_recording = &run.warm_recording;
        return;
    }
    if (app.config->commandline_export) return;
    int64_t rejected = 0;
    simulator::Warm_Up_Options warm_options;
    // One worker per CPU the process may use beside the main thread's, so
    // the list's longest builds start at once, each on a core of its own;
    // past seven the list has nothing left for more to start early.
    warm_options.threads = int32_t(std::clamp<int64_t>(platform::usable_cpus() - 1, 1, max_warm_up_threads));
    app.simulator->warm_up = simulator::start_warm_up(
        *app.simulator, simulator::parse_warm_list(simulator::builtin_warm_list(), &rejected), warm_options);
    if (rejected > 0) LOG_WARN("The program warm-up list has %lld lines that do not read", (long long)rejected);
}

// The simulator's context, reporting its progress on the splash while it
// is made.
void start_simulator(Main_Run& run) {
    app::App_State& app = app::app_state();
    app.simulator = new simulator::Simulator_Context{};
    app.simulator->profiler = app::toolkit_profiler();
    bool splash_shown = splashscreen::splash_state().window != nullptr;
    if (splash_shown) {
        app.simulator->progress = splashscreen::splash_progress_proc;
        app.simulator->progress_data = nullptr;
    }
    // The programs are compiled at their first use, so the window opens
    // without waiting for all of them (with an empty shader cache, a CPU
    // driver takes many seconds and hundreds of MiB for the whole table);
    // the first render's UI frames say it is compiling.
    simulator::Context_Options simulator_options;
    simulator_options.build_programs_on_first_use = true;
    simulator::init_context(*app.simulator, simulator_options);
    LOG_INFO("Simulator programs ready %.3f s after start", platform::seconds_since_start());
    start_program_warm_up(run);
    app.simulator->progress = nullptr;
}

// The splash stays until the main window covers it (between the two the
// user would see the bare desktop, black on a display without a window
// manager): the first frame shown takes it away. A run whose window is
// never shown has no use for it.
void hand_splash_to_window() {
    qui2::Platform_State& platform_state = *app::app_state().platform;
    if (platform_state.never_presents) splashscreen::splash_close();
    else
        platform_state.first_shown_callback = [](qui2::Platform_State& state, base::Context&) {
            splashscreen::splash_close();
            SDL_GL_MakeCurrent(state.window, state.gl_context);
        };
    SDL_GL_MakeCurrent(platform_state.window, platform_state.gl_context);
}

// The viewport framebuffers cover the largest display; a command-line
// export draws no viewport and keeps them at 16 x 16.
void create_viewport_renderer() {
    app::App_State& app = app::app_state();
    const bool commandline_export = app.config->commandline_export;
    std::vector<std::array<int32_t, 2>> display_modes;
    for (const qui2::Display_Size& d : qui2::display_sizes()) display_modes.push_back({d.width, d.height});
    std::array<int32_t, 2> framebuffer_size =
        commandline_export ? std::array<int32_t, 2>{16, 16} : renderer::renderer_texture_size(display_modes);
    app.renderer = renderer::create_renderer_state(framebuffer_size);
    app.overlay_framebuffer_size = {framebuffer_size[0], framebuffer_size[1]};
    // Nobody sees a command-line export's viewport, so it builds no overlay
    // (its meshes and programs were a start-up cost of every such run).
    if (commandline_export) return;
    LOG_INFO("Overlay framebuffer: %d x %d", framebuffer_size[0], framebuffer_size[1]);
    overlay::global_overlay_state = overlay::create_overlay_state(framebuffer_size, app.simulator->cached_shaders);
    static renderer::Overlay_Drawer overlay_drawer = overlay::make_overlay_drawer(*overlay::global_overlay_state);
    app.overlay = &overlay_drawer;
}

// The template project, then the one the command line or the recovery
// file names, and what the UI hooks onto it.
void open_first_project(const Main_Run& run) {
    app::App_State& app = app::app_state();
    if (app.config->show_startup) app.config->window_to_open = "#startup";
    app::new_project_from_template(app);

    app::open_startup_project(app, *run.args);
    // A file dialog's wait keeps the recovery autosave going.
    platform::set_dialog_wait_tick(app::dialog_wait_tick, &app);
    app::register_hidden_key_sequences(*app.platform->ctx);
    app::install_onboarding_node_selection();
}

// [SECTION] The stages and the run

// The frame's stages and the simulator's hooks into the UI.
void install_frame_stages() {
    app::App_State& app = app::app_state();
    const bool commandline_export = app.config->commandline_export;
    app.stages.simulation_setup = app::simulation_setup_stage;
    app.stages.simulator_run = app::simulator_run_stage;
    // A command-line export honours SIGTERM and SIGINT between the passes
    // of a frame as well.
    app.simulator->yield = commandline_export ? app::commandline_export_yield : app::smooth_ui_yield;
    if (commandline_export) {
        app.simulator->interrupt_check = app::commandline_export_signal_poll;
    } else {
        app.simulator->camera_refresh = app::viewport_camera_refresh;
        // The window acts on them there too, through the normal shutdown.
        app.simulator->stop_requested = app::simulator_stop_requested;
    }
    app.stages.export_update = app::export_update_stage;
    app.stages.commandline_export = app::commandline_export_stage;
    const char* frame_timing = std::getenv("MIREVALE_FRAME_TIMING");
    app.export_timing.finish_stages = frame_timing && *frame_timing && std::string_view(frame_timing) != "0";
    app.stages.dialog = app::dialog_stage;
    app.stages.export_progress = app::export_progress_stage;
    app.stages.project_commands = app::project_commands_stage;
    if (!commandline_export) app.stages.application_ui = app::application_ui_stage;
}

// The main loop, until the window closes, a quit signal arrives or a
// command-line export ends the process from inside it.
void run_main_loop(const Main_Run& run) {
    app::App_State& app = app::app_state();
    qui2::Platform_State& platform_state = *app.platform;
    platform_state.present_callback = app::present_callback;
    if (run.script) app::install_test_script(app, *run.script);
    if (!platform_state.quit) qui2::run(platform_state, base::context());
    splashscreen::splash_close(); // when no frame was ever shown
    LOG_INFO("UI frames: %lld run, %lld drawn, %lld left undrawn as unchanged", (long long)platform_state.frames_run,
             (long long)platform_state.frames_presented, (long long)platform_state.frames_unchanged);
}

// A command-line export ends inside the loop; should the loop end first,
// the run still ends with its code and leaves config.ini alone.
void end_interrupted_commandline_export() {
    app::App_State& app = app::app_state();
    app::commandline_export_check_signal(app::commandline_export_driver(), app);
    if (!app.config->commandline_export || platform::quit_signal_received() == 0) return;
    std::fprintf(stderr, "mirevale: export interrupted before it started\n");
    app::release_commandline_export_locks(app::commandline_export_driver());
    ::unlink(app::commandline_export_sentinel_path(*app.config).c_str());
    end_process_now(app::COMMANDLINE_EXPORT_SIGNAL_EXIT_BASE + platform::quit_signal_received());
}

// [SECTION] Shutdown

// The project goes, and config.ini keeps the session's settings.
void save_session(const Main_Run& run) {
    app::App_State& app = app::app_state();
    app::Config& config = *app.config;
    app::delete_project(app.project);
    app.project = nullptr;
    app::store_window_placement(app);
    app::collect_config_host(app);
    app::remove_commandline_export_variable(config.user_variables);
    // A command-line export never writes config.ini (its runs switch
    // settings such as sync_timeline_to_sim on for themselves).
    if (!config.commandline_export) app::save_config(config, app.config_host, run.config_file);
}

void write_warm_list(const Main_Run& run) {
    const std::string text = simulator::warm_list_text(run.warm_recording);
    if (!platform::write_file_atomic(run.record_warm_list,
                                     {reinterpret_cast<const uint8_t*>(text.data()), text.size()}))
        LOG_ERROR("Could not write the program warm-up list %s", run.record_warm_list);
}

// Everything on the GPU, then the window and its context.
void release_graphics(const Main_Run& run) {
    app::App_State& app = app::app_state();
    app.overlay = nullptr;
    overlay::destroy_overlay_state(overlay::global_overlay_state);
    overlay::global_overlay_state = nullptr;
    renderer::destroy_renderer_state(app.renderer);
    app.renderer = nullptr;
    // The writer's last files are done before the simulator and the
    // process's state go.
    app::finish_export_writes(app::export_writer());
    // The workers end before the simulator's programs and contexts go.
    simulator::stop_warm_up(app.simulator->warm_up);
    app.simulator->warm_up = nullptr;
    if (app.simulator->warm_recording) {
        write_warm_list(run);
        app.simulator->warm_recording = nullptr;
    }
    simulator::fini_context(*app.simulator);
    delete app.simulator;
    app.simulator = nullptr;
    qui2::fini(app.platform, base::context());
    app.platform = nullptr;
    app.config->platform = nullptr;
}

// The recovery file, MIDI and the scene importer's worker go last. Returns
// the process's exit code.
int finish_process(Main_Run& run) {
    app::App_State& app = app::app_state();
    app::remove_recovery_file(*app.config);
    graph::set_midi_input_for_nodes(nullptr);
    app.midi = nullptr;
    midi::midi_input_fini(run.midi_input);
    // A scene load still inside the import library is not waited for: the
    // process ends around it, without the static destructors it might run
    // into (everything the session keeps has been written above).
    if (!asset_cache::stop_animation_thread()) {
        LOG_INFO("Exiting while a scene file is still loading...");
        end_process_now(app::test_script_exit_code());
    }
    graph::fini_registry();
    LOG_INFO("Exiting...");
    return app::test_script_exit_code();
}

} // namespace

// [SECTION] main

int main(int argc, char** argv) {
    Main_Run run;
    start_process(run, argc, argv);
    convert_to_read_only_if_asked(run);
    prepare_config(run);
    start_midi(run);
    open_splash(run);
    open_main_window();
    const double dpi = describe_display();
    load_settings(run, dpi);
    start_scene_loader();
    start_simulator(run);
    hand_splash_to_window();
    create_viewport_renderer();
    open_first_project(run);
    install_frame_stages();
    run_main_loop(run);
    end_interrupted_commandline_export();
    save_session(run);
    release_graphics(run);
    return finish_process(run);
}
