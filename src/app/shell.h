#pragma once
// The running application's shell: the step and render callbacks of the main
// loop over the process-wide state (app/core/app_state.h), the small
// callbacks start-up installs in the platform layer, the window placement,
// config.ini written during the session, and start-up's choice of project.
//
// [SECTION] Callbacks
// [SECTION] Projects

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "app/core/app_state.h"
#include "base/context.h"
#include "graph/enums.h"
#include "qui2/sdl/main.h"
#include "simulator/profiler.h"

namespace app {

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
// A command-line export's frames are the simulation's: the window is drawn
// only where it can be seen, and then at most this often, so the driver's
// rasteriser takes the cores from the step only for a progress window a
// person can read (its figures change a few times a second at most).
inline constexpr double COMMANDLINE_EXPORT_PRESENT_SECONDS = 0.25;
struct Window_Present_Input {
    bool commandline_export = false;
    bool shows_windows = true; // the video driver shows them (not "offscreen" or "dummy")
    bool minimised_or_hidden = false;
    double since_present = 0; // seconds since the window last showed a frame
};
// Whether the frame's UI is drawn and presented: never into a minimised or
// hidden window (frames run there only while exports are pending); in a
// command-line export only on a driver that shows windows, at most every
// COMMANDLINE_EXPORT_PRESENT_SECONDS; otherwise every frame. (The platform
// layer always presents the first frame, which shows the window, except in
// a command-line run on a driver that shows none: that run presents no
// frame at all, `Platform_State::never_presents`.)
bool window_present_due(const Window_Present_Input& in);
// Whether SDL's video driver shows windows to anybody (not "offscreen" or
// "dummy").
bool video_driver_shows_windows();
// The platform layer's present callback: `window_present_due` for the
// window as it is now.
bool present_callback(qui2::Platform_State& state, base::Context& thread_context);
// A dropped ".mrv" file is opened; anything else is ignored.
void file_drop_callback(qui2::Platform_State& state, std::string_view path, base::Context& thread_context);
// The simulator's and the renderer's pass zones as the toolkit profiler's
// GPU zones: a GL timestamp pair and a debug group per pass.
simulator::Profiler_Interface toolkit_profiler();

// Whether the overlay and the viewport texture are drawn again: after a
// simulator frame, while exporting, in the Debug tab (its viewer's settings
// are the panel's) and when the overlay, the tab, the panel's size or the
// UI scale changed. Of those, the overlay's layers only when what they are
// drawn from changed (the overlay's fingerprint, the panel's size, the UI
// scale), or while exporting: a new picture of the volume under an
// unchanged overlay reuses their sum. Both settle over
// VIEWPORT_SETTLE_FRAMES, as `viewport_render_due` does.
struct Viewport_Textures_Due {
    bool textures = false;
    bool overlay_layers = false;
};
Viewport_Textures_Due viewport_textures_due(App_State& app, bool exporting);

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

// Start-up's choice after the template project exists: with a recovery file
// from an earlier session (and no command-line export) the recovery question
// opens and nothing else is opened; otherwise the project argument, or
// failing that the `autoload` project.
void open_startup_project(App_State& app, std::span<const std::string> args);
// The step callback's dialog stage: opens a newly queued dialog (bringing
// the window to the front) and gives a responder's answer.
void dialog_stage(App_State& app, base::Context& thread_context);
// Applies what config.ini gave the toolkit and the window.
void apply_config_host(App_State& app);
// Fills what config.ini stores of the toolkit and the window.
void collect_config_host(App_State& app);
// Notes the session's lists and text as config.ini now holds them
// (start-up, once config.ini is read and the default bindings are in, and
// after each write).
void note_config_written(App_State& app);
// How often `step_config_save` compares the settings with config.ini's
// text (frame clock seconds).
inline constexpr double CONFIG_CHECK_SECONDS = 0.25;
// The frame's check, after the project commands (and on the home screen):
// config.ini is written (atomically, with the window placement the session
// started with) in the frame in which Preferences closes; while no widget
// is active, when a panel layout, a key binding or the recent list changed
// since it was last written; and when any other setting changed, once two
// checks CONFIG_CHECK_SECONDS apart found the same new text with no widget
// active (a preference changed while Preferences is open). Never in a
// command-line export, nor before start-up noted what it read. False when
// a write was due and failed (logged).
bool step_config_save(App_State& app, qui2::Context& ctx);

} // namespace app
