#pragma once
// The scripted run: a test-only mode of the program in which a JSON script
// plays the user. Before each frame's event pump it pushes SDL events (keys
// with modifiers, text, mouse, wheel, file drops, the window's close),
// posts commands, lets frames pass, waits for a text, window or dialog,
// and, before the frame's swap, writes screenshots and state dumps. The
// frame clock is fixed, the shared random generator seeded, the idle wait
// off; file dialogs answer from the script; each run can have its own
// application folder (config.ini, logs, recovery file). The scripted mouse
// moves as a hand moves a mouse: while a button is held, a pointer the
// program put back (a camera drag) moves on from there.
//
// The mode is on when the environment variable MIREVALE_TEST_SCRIPT names
// a script file. A script that does not read ends the program with
// TEST_SCRIPT_FAILED before any window opens; a step that cannot be done
// (a wait that runs out, a text that is not on screen) ends the run with
// the same code after the normal shutdown. When the last action is done
// the run ends as a normal exit (code 0).
//
// Script: {"app_folder": "/tmp/run", "frame_seconds": 0.0166, "start_time":
// 1700000000, "seed": 7, "max_frames": 2000, "simulate": false,
// "wall_clock": false, "real_mouse": false, "file_dialog": ["/tmp/a.mrv"],
// "system_file_dialog": false (true: dialogs are the system's, as in a
// normal run, and "file_dialog" is not used),
// "actions": [{"do": "key", "chord": "Ctrl+Shift+S"}, ...]}. The actions:
//   frames {count}            let `count` frames pass
//   key {chord}               press the chord's keys (one frame), release
//                             them (the next)
//   tap {chord}               press and release the chord's keys before one
//                             frame (a tap quicker than the frame)
//   key_down / key_up {key}   one key, "ctrl" ... for the modifiers
//   text {text}               typed text
//   mouse_move {x, y}         the pointer, window pixels
//   mouse_down / mouse_up {button}      "left", "right", "middle"; a left
//                             press the window's hit test answers with a
//                             drag or a resize goes to the window manager,
//                             as SDL's X11 backend does, and reaches the
//                             program as neither press nor release
//   click {x, y, button, rest, hold}  move, `rest` frames (2), press,
//                             `hold` frames (1), release, a frame; a rest or
//                             hold of 0 puts its two events before one frame
//   click_text {text, button, last, prefix, rest, hold} a click on the
//                             centre of the text, once the last two frames
//                             drew it at the same place (a window still
//                             opening moves and grows); with "last": true the
//                             one drawn last; with "prefix": true any text
//                             that begins with it (so a label cut short with
//                             "..." matches)
//   hover_text {text, last}   the pointer to the centre of the text, found
//                             as click_text finds it, and a frame
//   wheel {x, y}              notches
//   drop {path}               a file dropped on the window
//   command {name}            posts a command
//   quit                      the window's close button (SDL_QUIT)
//   wait {text | window | dialog, frames}  until the last frame drew the
//                             text, showed a window whose label contains
//                             it, or has the dialog of that title open;
//                             at most `frames` frames (default 120)
//   wait {yield, frames}      until a frame runs at a yield inside that
//                             pass of the simulator's render ("raymarch":
//                             between the volume raymarch's bands); the
//                             actions after it play in that frame
//   screenshot {path}         the finished frame as PNG
//   dump {path}               the state as JSON (below)
//   edit_project              moves the first node 10 px right, as a drag
//                             in the graph would (the project gets an
//                             unsaved change once the undo step settles)
//   select_node {text}        makes the first node whose label (or, with
//                             no label, type label) is the text the
//                             active node, as a click in the graph would
//   simulate {on}             the simulation stages on or off from now on
//                             (the frames of a long stretch of typing are
//                             quicker without them)
//   close_window {window}     a click on the close button of the window
//                             whose label contains the text, once shown
//                             (at most `frames` frames, default 120)
//   end                       ends the run now (normal shutdown)
//   crash                     ends the process at once with code 0, no
//                             shutdown step, as a crash or a kill would
// A dump holds: "frame", "time", "wall_time" (the real clock, seconds since
// 1970), "render_frames" (render callbacks that ran the simulator's frame so
// far), "skipped_renders" (those that kept the last viewport image),
// "nested" (the frame ran from inside the simulator's work, at a yield),
// "setups" (render callbacks that began a simulation set-up: what a frame
// changed is in the picture of the first render set up after it),
// "camera_reads" (reads of the viewport's camera: set-ups, and renders
// that took a camera a UI frame inside the simulator's work moved) and
// "shown_camera_read" (the read of the picture the viewport shows: a
// camera change made in a frame is shown once it exceeds that frame's
// "camera_reads"), "in_simulator_work" (the frame ran inside the set-up or
// the simulator's frame, before its render ended), "yield_place" (for a
// frame run at a yield inside a pass, the pass, as `wait` names it; else
// empty),
// "window_size", "texts" ([{text, rect, cut}]
// drawn in the frame; "cut" only on a text its clip rectangle cuts short at
// the left or right), "windows" ([{label, rect, z}] shown in the frame),
// "posted_commands" (every posting since start, in order), "project"
// ({path, name, dirty, time, playing}), "camera" (the viewport's: {position,
// yaw, pitch, roll, distance, field_of_view}), "viewport" (the render view's
// rectangle), "dialog" (null or {title, message,
// detail, buttons}), "ui_scale", "shortcut_count", "manipulator_mode" and
// "manipulators" ([{position, dragging, hover, hover_center, centre_pixel,
// x_shaft_pixel}], the pixels in window coordinates), "gizmos" ([{kind,
// params, hover, dragging}], a toroidal force's with "hover_index" and the
// window pixels of its four arrow points, "arrow_pixels"), "profile_frame"
// and "zones" (the newest complete profiler frame's number and how long its
// zones lasted, {name: ms} summed over the zones of that name; a nested
// zone also counts in its parents).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "qui2/renderer/draw_list.h"

namespace qui2 {
struct Platform_State;
}

namespace app {

struct App_State;

inline constexpr const char* TEST_SCRIPT_VARIABLE = "MIREVALE_TEST_SCRIPT";
inline constexpr int TEST_SCRIPT_FAILED = 70;

enum class Script_Action_Kind : uint8_t {
    Frames, Key_Down, Key_Up, Text, Mouse_Move, Mouse_Down, Mouse_Up, Click_Text, Hover_Text, Wheel, Drop, Command, Quit,
    Wait_Text, Wait_Window, Wait_Dialog, Wait_Yield, Screenshot, Dump, Edit_Project, Select_Node, Simulate, Close_Window, End,
    Crash,
};

struct Script_Action {
    Script_Action_Kind kind = Script_Action_Kind::Frames;
    std::string text;          // chord, key, typed text, path, command, waited-for text
    int64_t count = 1;         // frames to pass or to wait at most
    int32_t x = 0, y = 0;      // pointer position or wheel notches
    uint8_t button = 1;        // SDL button
    bool last = false;         // click_text: the text drawn last, not first; simulate: on
    bool prefix = false;       // click_text: any text beginning with `text`
    // A click's frames between the move and the press (a user's pointer
    // rests on what it clicks) and between the press and the release.
    int64_t rest = 2;
    int64_t hold = 1;
};

struct Test_Script {
    std::string app_folder; // empty: the executable's folder
    double frame_seconds = 1.0 / 60.0;
    double start_time = 1.7e9; // the frame clock's first reading, seconds since 1970
    uint64_t seed = 1;
    int64_t max_frames = 3000;
    // False: the render callback leaves the simulation and its passes out,
    // so frames of UI tests stay quick under a software renderer.
    bool simulate = true;
    // True: the frames read the real clock instead of the fixed one, so a
    // benchmark sees the times the user would (the run is then not
    // reproducible frame for frame).
    bool wall_clock = false;
    // True: the X server's pointer and mouse buttons reach the program as a
    // user's would (a benchmark clicks with them); false: only the script's
    // mouse events count, and stray ones the server makes are dropped.
    bool real_mouse = false;
    std::vector<std::string> file_dialog_answers; // front first; then every dialog cancels
    bool system_file_dialog = false;              // the system's dialog (zenity on PATH) instead
    std::vector<Script_Action> actions;           // compound actions already expanded
};

// Reads a script; false with the reason in `error` ("actions[3]: unknown
// action \"jump\"" ...). Nothing is run.
bool parse_test_script(std::string_view json, Test_Script& out, std::string& error);

// The running script.
struct Test_Script_Run {
    Test_Script script;
    size_t next = 0;            // the next action
    int64_t frames_left = 0;    // of a Frames action or a wait in progress
    bool waiting = false;
    int64_t frame = 0;          // frames played
    int exit_code = 0;
    std::string pending_screenshot, pending_dump; // written before this frame's swap
    // The pointer as the script moved it (window pixels) and the held SDL
    // buttons (bit 0 left, 1 middle, 2 right); the event pump's global
    // mouse source answers with them.
    int32_t mouse_x = 0, mouse_y = 0;
    uint32_t mouse_buttons = 0;
    // Where the program moved the pointer during a drag (a camera drag puts
    // it back at the press every frame), from where the script has it: the
    // script's next moves go on from there, as a hand on a mouse would.
    int32_t pointer_offset_x = 0, pointer_offset_y = 0;
    uint16_t held_modifiers = 0; // SDL KMOD bits of the modifier keys held
    // The held left button's press went to the window manager, as the
    // window's hit test answered it (a drag or a resize): neither it nor its
    // release reach the program.
    bool left_press_to_window_manager = false;
    std::vector<qui2::Drawn_Text> texts;      // drawn in the frame being built
    std::vector<qui2::Drawn_Text> last_texts; // drawn in the last finished frame
    std::vector<qui2::Drawn_Text> older_texts; // and in the one before
    std::vector<std::string> posted_commands;
    platform::Scripted_File_Dialog file_dialog;
    // The simulation stages as start-up installed them, for "simulate".
    void (*simulation_setup)(App_State&, base::Context&) = nullptr;
    void (*simulator_run)(App_State&, base::Context&) = nullptr;
};

// The process's scripted run, or null when the mode is off. Reads the
// script named by MIREVALE_TEST_SCRIPT on the first call; one that does not
// read ends the program (TEST_SCRIPT_FAILED) with the reason on stderr.
Test_Script_Run* test_script_from_environment();

// Puts the run in charge of the frames: the frame clock, the random seed,
// the idle wait, the file dialogs, the global mouse source and the
// platform layer's two hooks; without `simulate` the simulation stages are
// taken out. Start-up calls it just before the main loop.
void install_test_script(App_State& app, Test_Script_Run& run);

// The frame hooks (installed by `install_test_script`).
void test_script_before_events(qui2::Platform_State& state, base::Context& thread_context);
void test_script_before_swap(qui2::Platform_State& state, base::Context& thread_context);

// The state dump of the frame just built, as JSON text.
std::string test_script_state_json(App_State& app, const Test_Script_Run& run);

// The process's exit code: TEST_SCRIPT_FAILED after a failed step, else 0.
int test_script_exit_code();
// Whether the frame being built is to be written as a screenshot (read
// back from the window's drawing before its swap, so it must be drawn).
bool test_script_screenshot_pending();

} // namespace app
