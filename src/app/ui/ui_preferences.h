#pragma once
// The "Preferences" window: the application-wide settings, edited in place
// (no apply or cancel step; config.ini is written at shutdown). Five
// sections: General, Viewport Quality, Shortcuts (the key-binding editor with
// its capture window), Camera and User Variables.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "qui2/io.h"
#include "qui2/qui.h"

namespace app {

struct Config;
struct Camera_Control_Settings;

inline constexpr std::string_view PREFERENCES_TITLE = "Preferences";
inline constexpr std::string_view CAPTURE_WINDOW_NAME = "add_shortcut";
inline constexpr std::string_view RESTART_REQUIRED_TEXT = "Some changes require mirevale to be restarted to take effect.";
inline constexpr std::string_view NO_MIDI_PORT_TEXT = "No MIDI port detected";
// Between the chords of one command in the shortcut editor.
inline constexpr std::string_view CHORD_SEPARATOR = "     ";

// The window's state for the run.
struct Preferences_State {
    std::string search_text;
    bool restart_required = false; // "Max Undo History" changed: takes effect at the next start
    std::string capture_command;   // the command the capture window binds a chord to
    bool shown = false;            // the window was drawn in the last frame
    bool closed = false;           // it closed since; the frame writes config.ini and clears this
};
Preferences_State& preferences_state();

// [SECTION] General

// The swap interval for the "Vsync" setting: -1 (adaptive) when on, 0 off.
// When the driver refuses adaptive synchronisation, plain synchronisation
// (1) is asked for instead. Returns the interval in force (-1, 0 or 1; 0
// also when even plain synchronisation was refused).
int apply_vsync(bool vsync, int (*set_swap_interval)(int interval));
// A frame limit above 0 and below 20 becomes 20.
double floor_frame_limit(double fps);
// The number boxes' suffixes.
std::string_view frame_limit_suffix(double fps);
std::string_view autosave_suffix(double seconds);
// The MIDI port row: the index to show and store (0 when not below the port
// count), and the options; with no port the single "No MIDI port detected".
int64_t checked_midi_port(int64_t port, size_t port_count);

// [SECTION] Shortcuts

// Removes every binding of `command` (byte-equal), last to first, keeping
// the order of the others.
void clear_mapping_for_command(qui2::Shortcuts& shortcuts, std::string_view command);
// One listed command of the shortcut editor.
struct Shortcut_Row {
    std::string_view command;
    std::string title;      // the command in title case
    std::string chord_text; // its current chords, in binding order, CHORD_SEPARATOR between
    std::vector<std::array<int64_t, 2>> ranges; // the search's highlights of the command id
};
// The distinct commands of the default table, in table order, that match
// `filter` (the command id is matched).
std::vector<Shortcut_Row> shortcut_editor_rows(const qui2::Shortcuts& shortcuts, std::string_view filter);
// The capture window's answer: the stroke's chord is bound to `command`
// (taken from any command that had it).
void bind_captured_stroke(qui2::Shortcuts& shortcuts, std::string_view command, qui2::Key_Stroke stroke);
// The capture window "add_shortcut": `open_now` opens it on top, centred;
// while open it holds the input (no widget reacts, no chord fires) and binds
// the first key stroke to `capture_command`, then closes. Runs every frame.
void ui_shortcut_capture_window(qui2::Context& ctx, bool open_now);
// "Confirm" (0) of the reset-all dialog: exactly the default bindings.
void on_confirm_reset_shortcuts(int64_t button, base::Context& context);
void ask_reset_shortcuts();

// [SECTION] Camera and user variables

// The camera section's reset: every camera setting and the control's
// running state back to the defaults.
void reset_camera_settings(Camera_Control_Settings& camera);

// [SECTION] The window

// The window `name`, drawn only while open; it serves "open-preferences".
void ui_preferences(qui2::Context& ctx, std::string_view name);
// The User Variables section, inside the section pane.
void ui_preferences_user_variabales(qui2::Context& ctx, Config& config);

} // namespace app
