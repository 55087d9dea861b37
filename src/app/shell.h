#pragma once
// The running application: the process-wide state the frame callbacks work
// on, the step and render callbacks of the main loop, the small callbacks
// start-up installs in the platform layer and the simulator, and opening a
// project as the current one.
//
// [SECTION] State
// [SECTION] Frame stages
// [SECTION] Callbacks
// [SECTION] Projects

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/config.h"
#include "app/core/project.h"
#include "app/core/recovery.h"
#include "base/context.h"
#include "graph/enums.h"
#include "platform/monitor/gpu_monitor.h"
#include "qui2/sdl/main.h"
#include "simulator/profiler.h"

namespace midi {
struct Midi_Input_State;
}
namespace simulator {
struct Simulator_Context;
}
namespace renderer {
struct Renderer_State;
struct Overlay_Drawer;
}

namespace app {

struct App_State;

// [SECTION] Frame stages
// The subsystems that take part in every frame plug in here; the frame calls
// each stage in this order and skips the ones left null.

using Frame_Stage = void (*)(App_State& app, base::Context& thread_context);

struct Frame_Stages {
    // Step callback, before anything else: one step of the command-line export.
    Frame_Stage commandline_export = nullptr;
    // Step callback, after the window placement: the pending popup dialog.
    Frame_Stage dialog = nullptr;
    // While at least one export runs: the progress window.
    Frame_Stage export_progress = nullptr;
    // The whole application UI (also the home screen while it is shown).
    Frame_Stage application_ui = nullptr;
    // After undo and redo: the project commands (new, save, open ...).
    Frame_Stage project_commands = nullptr;
    // Render callback, in order; the overlay and the viewport textures
    // follow them (the renderer's passes).
    Frame_Stage simulation_setup = nullptr;
    Frame_Stage simulator_run = nullptr;
    Frame_Stage export_update = nullptr;
};

// [SECTION] State

// A quiet project waits for input after this long without any, and only
// once this many frames have passed since the last activity: the frame that
// shows what changed last (an export that ended, its viewport image a frame
// later) is on screen before the wait, however long the frames took.
inline constexpr double IDLE_WAIT_AFTER_SECONDS = 10.0;
inline constexpr int64_t IDLE_WAIT_AFTER_FRAMES = 2;
// Commit an undo snapshot once input has rested this long.
inline constexpr double UNDO_SETTLE_SECONDS = 0.05;

// Where the frames of a running export spend their time: the simulation
// (set-up and simulator run) and the export stage (rendering the captures,
// reading back and writing the files). With `finish_stages` each stage
// waits for the GPU, so its work is not counted in the next
// (MIREVALE_FRAME_TIMING=1 asks for it).
struct Export_Frame_Timing {
    bool finish_stages = false;
    int64_t frames = 0;
    double simulate_seconds = 0;
    double export_seconds = 0;
};

// The lists config.ini keeps that change during a session (the panel
// layouts, the key bindings, the recent projects), as config.ini was last
// written with them: a change is written at once, so a session that ends
// without the normal exit (a crash, a kill) keeps it.
struct Written_Config {
    bool noted = false; // start-up noted what it read; until then nothing is written
    std::array<uint8_t, PANEL_TREE_SIZE> panel_tree{};
    std::array<std::string, LAYOUT_SLOT_COUNT> layouts;
    int64_t layout_index = 0;
    std::vector<std::string> recent_projects;
    std::vector<qui2::Shortcut_Item> shortcuts;
};

struct App_State {
    Config* config = nullptr;
    Config_Host config_host;
    Written_Config written_config;
    qui2::Platform_State* platform = nullptr;
    Project* project = nullptr; // the current project; always set once start-up made one
    simulator::Simulator_Context* simulator = nullptr;
    renderer::Renderer_State* renderer = nullptr; // the viewport framebuffers
    // Their size: the largest display, at least full HD (start-up).
    qui2::Vec2i overlay_framebuffer_size;
    // The manipulators and gizmos the overlay passes draw; null: none.
    const renderer::Overlay_Drawer* overlay = nullptr;
    midi::Midi_Input_State* midi = nullptr;
    int32_t midi_open_port = -1;
    platform::Gpu_Monitor gpu_monitor;
    platform::Linux_Gpu_Backend_Data gpu_backend_data;
    platform::Gpu_Snapshot gpu_snapshot; // this frame's figures for the statistics
    double simulator_time = 0; // seconds, as the last render callback left it
    int64_t running_exports = 0; // image and VDB exports in progress
    bool window_placement_tried = false;
    double last_activity_time = 0;
    int64_t quiet_frames = 0; // frames since the last one with activity
    double frame_deadline = 0; // of the frame limiter
    int64_t render_frames = 0; // render callbacks that ran their passes (viewport frames)
    // Set while the simulator's yield runs a UI frame from inside its GPU
    // work (smooth UI). That frame draws and takes input, but nothing in it
    // may start, replace or delete what the work in progress uses: project
    // changes, project commands, undo and redo, dialog answers, animation
    // imports and the temporary memory wait for the next regular frame.
    bool in_simulator_yield = false;
    // The simulator's program builds (Simulator_Context::program_builds)
    // the UI last saw, and whether the render in progress is waiting for the
    // compiler: its yields then run UI frames with smooth UI off too, and the
    // viewport says why its picture does not change.
    int64_t program_builds_seen = 0;
    bool compiling_programs = false;
    Frame_Stages stages;
    Export_Frame_Timing export_timing;
    // Waits for input or MIDI while the project is idle; tests replace it.
    void (*idle_wait)(App_State& app) = nullptr;
};

// The one process-wide record.
App_State& app_state();

// [SECTION] Callbacks

// The per-frame application step, called by the platform layer between the
// toolkit frame's begin and end: export driver, GPU figures, saved window
// placement, dialog, export progress, then (outside the home screen) project
// time, the UI, MIDI, undo and redo, the project commands, the recovery
// autosave and the idle wait. Clears the temporary allocator at the end.
void main_step_callback(qui2::Platform_State& state, base::Context& thread_context);
// After the swap: simulation set-up, the simulator, export progress, the
// overlay and the viewport textures (with a renderer), then the frame
// limiter.
void main_render_callback(qui2::Platform_State& state, base::Context& thread_context);
// A minimised window keeps running frames while exports are in progress.
bool keep_running_callback(qui2::Platform_State& state, base::Context& thread_context);
// A dropped ".mrv" file is opened; anything else is ignored.
void file_drop_callback(qui2::Platform_State& state, std::string_view path, base::Context& thread_context);
// The simulator's and the renderer's pass zones as the toolkit profiler's
// GPU zones: a GL timestamp pair and a debug group per pass.
simulator::Profiler_Interface toolkit_profiler();
// The simulator's yield between long GPU passes: with smooth UI on, or in a
// render that compiled programs (on the wall clock: not under a scripted
// run's frame clock), runs one UI frame (with `in_simulator_yield` set) when
// the last is 1/60 s old (a quarter of a second while compiling with smooth
// UI off). The
// commands posted in it and not yet served stay posted for the frames after
// the simulator's work.
void smooth_ui_yield(base::Context& thread_context);

// What the viewport texture shows: the tab's mode (3 Debug, 2 Export,
// 1 Preview, else the raytracer), Export whenever an export runs.
graph::Draw_Mode frame_draw_mode(Viewport_Tab tab, int64_t running_exports);

// The idle wait: returns once an SDL event or a MIDI message is pending; a
// quit signal becomes the close event it stands for.
void wait_for_input(App_State& app);

// The frame limiter: sleeps until 1/limit s after the previous deadline; a
// late frame restarts the schedule. Returns the milliseconds to sleep and
// moves `deadline` (both from `now`, wall-clock seconds).
int64_t frame_limit_wait_ms(double frame_limit, double now, double& deadline);

// Applies the window placement config.ini saved, once: only on the same
// display layout; a saved maximised state takes a frame of its own. True
// when this frame is spent maximising.
bool apply_saved_window_placement(App_State& app);
// The first window's rectangle on a display whose usable area is `usable`:
// the wanted size, but no larger than that area, centred in it; a window
// wider than the screen would hide both of its ends (the title bar's
// buttons, the status bar's version).
qui2::Rect first_window_rect(qui2::Vec2i wanted, qui2::Rect usable);
// Applies it to the new window, before a saved placement replaces it.
void fit_first_window_to_display(qui2::Platform_State& state);
// Copies the window's placement into the configuration before it is saved.
void store_window_placement(App_State& app);

// [SECTION] Projects

// The recovery file's view of the current project.
Recovery_Ops recovery_ops(App_State& app);
// Loads the file and makes it the current project (absolute path, recent
// projects, last project folder, autosave clock). On failure logs "Failed
// to load project <path> -- <error>", shows "Project Load Error" (for an
// older format the question that offers the older program) and keeps the
// current project.
bool open_project_internal(App_State& app, std::string_view path);
// Start-up's choice after the template project exists: with a recovery file
// from an earlier session (and no command-line export) the recovery question
// opens and nothing else is opened; otherwise the project argument, or
// failing that the `autoload` project.
void open_startup_project(App_State& app, std::span<const std::string> args);
// Replaces the current project by a new one: the template project when
// config.ini names one that loads (one that does not is reported), otherwise
// the built-in default project.
void new_project_from_template(App_State& app);
// The step callback's dialog stage: opens a newly queued dialog (bringing
// the window to the front) and gives a responder's answer.
void dialog_stage(App_State& app, base::Context& thread_context);
// Applies what config.ini gave the toolkit and the window.
void apply_config_host(App_State& app);
// Fills what config.ini stores of the toolkit and the window.
void collect_config_host(App_State& app);
// Notes the session's lists as config.ini now holds them (start-up, once
// config.ini is read and the default bindings are in).
void note_config_written(App_State& app);
// The frame's check, after the project commands: config.ini is written
// (atomically, with the window placement as last stored) in the frame in
// which Preferences closes, and, while no widget is active, when a panel
// layout, a key binding or the recent list changed since it was last
// written. Never in a command-line export, nor before start-up noted what
// it read. False when a write was due and failed (logged).
bool step_config_save(App_State& app, qui2::Context& ctx);

} // namespace app
