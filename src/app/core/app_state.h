#pragma once
// The running application's state: the one process-wide record that the
// frame callbacks, the commands and the panels work on, the frame stages the
// subsystems plug into it, the simulator's yield into a UI frame, and making
// a project the current one. The shell (app/shell.h) drives it each frame.
//
// [SECTION] Frame stages
// [SECTION] State
// [SECTION] Yield
// [SECTION] Current project

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/config.h"
#include "app/core/project.h"
#include "app/core/recovery.h"
#include "base/context.h"
#include "platform/monitor/gpu_monitor.h"
#include "qui2/sdl/main.h"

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

// The saved window placement of `Config`, as one value.
struct Window_Placement {
    bool maximized = false;
    int32_t x = 0, y = 0, width = 0, height = 0;
    int32_t display_config = 0;
    bool operator==(const Window_Placement&) const = default;
};

// config.ini as it was last written (or read) during the session, so that
// a session that ends without the normal exit (a crash, a kill) keeps its
// settings: the lists that change (the panel layouts, the key bindings, the
// recent projects), whose change is written at once, and the whole text,
// which any other change (a preference) differs from until it is written.
struct Written_Config {
    bool noted = false; // start-up noted what it read; until then nothing is written
    std::array<uint8_t, PANEL_TREE_SIZE> panel_tree{};
    std::array<std::string, LAYOUT_SLOT_COUNT> layouts;
    int64_t layout_index = 0;
    std::vector<std::string> recent_projects;
    std::vector<qui2::Shortcut_Item> shortcuts;
    std::string text;
    // The placement config.ini had at the start: the first frames apply it
    // and clear the fields, and only the exit stores the window's own, so
    // the session's writes keep this one.
    Window_Placement start_placement;
    // A text that differed from `text` at the last check (frame clock
    // seconds): written once a check a while later finds it again.
    std::string changed_text;
    double checked_at = 0;
};

// Whether the viewport renders this frame. A paused scene whose render
// inputs (`simulator::frame_fingerprint`) stay the same keeps its last
// image: after a change the viewport renders until the fingerprint has
// been the same for VIEWPORT_SETTLE_FRAMES frames in a row (the
// checkerboard's two halves), then renders nothing more until the next
// change or a forced frame (stepping, resets, exports).
inline constexpr int64_t VIEWPORT_SETTLE_FRAMES = 2;
struct Viewport_Render_Gate {
    bool rendered = false; // no frame rendered yet
    uint64_t fingerprint = 0;
    int64_t owed = 0; // renders of the same fingerprint still to do
};
// Decides this frame and records it; `forced` always renders.
bool viewport_render_due(Viewport_Render_Gate& gate, uint64_t fingerprint, bool forced);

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
    // Render callbacks that began a simulation set-up: what a UI frame
    // changes is in the picture of the first render set up after it.
    int64_t setups_begun = 0;
    // Reads of the camera the viewport renders through: each set-up's, and
    // each of a render that took a camera moved by a UI frame run inside
    // the simulator's work (`viewport_camera_refresh`). The picture the
    // viewport shows read it at `shown_camera_read`.
    int64_t camera_reads = 0;
    int64_t shown_camera_read = 0;
    // From the set-up's start to the simulator frame's end: a camera moved
    // by a UI frame run inside that work can still reach its render.
    bool in_simulator_work = false;
    // UI frames run by yields that took a key, a button or the wheel
    // (pointer motion alone does not count); those up to
    // `camera_input_frames_seen` are in the camera of the render.
    int64_t input_yield_frames = 0;
    int64_t camera_input_frames_seen = 0;
    // A move taken by the yield's UI frame itself
    // (`take_camera_move_of_yield_frame`), not yet reported to the render.
    bool camera_move_taken = false;
    int64_t skipped_renders = 0; // render callbacks that kept the last viewport image
    double window_presented_at = 0; // monotonic seconds of the last UI frame the window showed
    Viewport_Render_Gate viewport_gate;
    // The overlay and the viewport texture: drawn again after a simulator
    // frame or a change of the overlay, the tab or the panel.
    Viewport_Render_Gate viewport_textures_gate;
    // Of those, the overlay's layers: drawn again when the overlay, the
    // panel's size or the UI scale changed (their sum is kept otherwise).
    Viewport_Render_Gate overlay_layers_gate;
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
    // The last UI frame a yield ran: when it ended (the real clock) and how
    // long it took; the yields space the frames they run for time or for
    // pointer motion alone by it (`yield_frame_due`).
    double yield_frame_end = 0;
    double yield_frame_seconds = 0;
    Frame_Stages stages;
    Export_Frame_Timing export_timing;
    // Waits for input or MIDI while the project is idle; tests replace it.
    void (*idle_wait)(App_State& app) = nullptr;
};

// The one process-wide record.
App_State& app_state();

// [SECTION] Yield

// Why a yield of the simulator's work runs a UI frame now.
enum class Yield_Frame : uint8_t {
    None,
    Input,     // a key press, text, a button, the wheel or a window event waits
    Passive,   // the pointer moved or keys went up, nothing else
    Smooth,    // smooth UI: the UI's own frame rate
    Compiling, // the render waits for the compiler
};
struct Yield_Frame_Input {
    qui2::Waiting_Input input = qui2::Waiting_Input::None;
    bool wall_clock = true; // false under a scripted run's frame clock
    bool smooth_ui = false;
    bool compiling = false;
    bool window_requested = false;  // a window waits to be opened by the next frame
    double since_frame = 0;         // since the last UI frame began
    double since_yield_frame = 0;   // since the last frame a yield ran ended
    double yield_frame_seconds = 0; // how long that one took
};
// On the wall clock, waiting input is served at once, and so is a window a
// command asked for (the palettes open in the frame after the key's);
// motion or key releases alone at most every MOTION_UI_FRAME_SECONDS and
// with at least the last yield's frame's own length between such frames
// (the work keeps half the time while the pointer moves). Smooth UI adds a frame every
// SMOOTH_UI_FRAME_SECONDS as long as the frames cost at most a twentieth
// of the work: not before 20 times the last one's length has passed since
// it ended (such a frame is drawn only when it shows something new, so most
// cost little more than building the UI). A render that compiles programs gets a frame every
// COMPILING_UI_FRAME_SECONDS. Under a scripted frame clock only smooth UI
// runs frames, every frame on its clock (no waiting input, no budget), so a
// script's frames stay the same from run to run.
inline constexpr double SMOOTH_UI_FRAME_SECONDS = 1.0 / 60.0;
inline constexpr double MOTION_UI_FRAME_SECONDS = 1.0 / 30.0;
// A render that compiles programs with smooth UI off gives the UI a frame at
// most this often: enough to keep the window answering through seconds of
// compiling, few enough that a warm shader cache's quick first render is not
// drawn out by UI frames.
inline constexpr double COMPILING_UI_FRAME_SECONDS = 0.25;
inline constexpr double SMOOTH_UI_WORK_SHARE = 20.0;
Yield_Frame yield_frame_due(const Yield_Frame_Input& in);

// The simulator's yield between long GPU passes: runs one UI frame (with
// `in_simulator_yield` set) when `yield_frame_due` says so. Nothing waits
// for the GPU unless a frame runs. The commands posted in it and not yet
// served stay posted for the frames after the simulator's work.
void smooth_ui_yield(base::Context& thread_context);

// [SECTION] Current project

// The recovery file's view of the current project.
Recovery_Ops recovery_ops(App_State& app);
// The main thread waits in an open file dialog (platform::set_dialog_wait_tick
// with the App_State): the recovery autosave goes on meanwhile.
void dialog_wait_tick(void* app_state);
// Loads the file and makes it the current project (absolute path, recent
// projects, last project folder, autosave clock). On failure logs "Failed
// to load project <path> -- <error>", shows "Project Load Error" (for an
// older format the question that offers the older program) and keeps the
// current project.
bool open_project_internal(App_State& app, std::string_view path);
// Replaces the current project by a new one: the template project when
// config.ini names one that loads (one that does not is reported), otherwise
// the built-in default project.
void new_project_from_template(App_State& app);

} // namespace app
