#pragma once
// The application-level commands the main window asks for at the end of
// every frame, after every panel and window was drawn (so a command a
// button, menu item or palette posted in this frame acts in this frame),
// and the simulation-looping guard that runs last.
//
// [SECTION] The command polls
// [SECTION] UI scale
// [SECTION] Camera and active node
// [SECTION] Simulation-looping guard

#include <cstdint>
#include <span>
#include <string_view>

#include "qui2/qui.h"

namespace graph {
struct Graph_Context;
}

namespace app {

struct App_State;

// [SECTION] The command polls

// One row of the poll table: the command and what it does when performed.
struct App_Command {
    std::string_view command;
    void (*perform)(App_State& app, qui2::Context& ctx);
};
// The rows in poll order, from "toggle-follow-playhead" to
// "switch-to-layout-4". A command posted several times in one frame acts
// once; when two rows write the same state in one frame the later row wins
// ("hard-reset" after "reset", "open-preferences" after
// "open-command-palette").
extern const std::span<const App_Command> app_commands;

// Every poll of a frame, in order: the table above ("toggle-debug" only
// while the `debug` setting is on), the active-node tracking,
// "switch-to-previous-node", the UI scale commands, then every node's
// bounds overrides stretched over its current values.
void poll_app_commands(App_State& app, qui2::Context& ctx);

// The rows that open a window ("open-command-palette" ...
// "open-project-settings"), in table order. The main window polls them
// before it draws the application's windows as well: a window that served
// its own opening command would break the table's order (the later row
// wins). What those windows post is taken by `poll_app_commands`.
void poll_window_open_commands(App_State& app, qui2::Context& ctx);

// The "quit" command: asks about unsaved changes first; after a quit
// signal it keeps them in the recovery file and quits without asking.
void quit_command(App_State& app);
// The quit prompt's continuation: the main loop ends after this frame.
void on_quit_confirmed(App_State& app);

// [SECTION] UI scale

inline constexpr double UI_SCALE_STEP = 0.2;
inline constexpr double UI_SCALE_MIN = 0.4;
inline constexpr double UI_SCALE_MAX = 2.4;

// "reset-zoom" sets the scale to 1, then "zoom-in" adds a step and
// "zoom-out" takes one away (all three may come in one frame, in this
// order); the result is held to 0.4..2.4 and the style's sizes and font
// sizes become the default style's times the scale (a size at least 1).
// Nothing changes when none was posted. True when one was.
bool poll_ui_scale_commands(qui2::Context& ctx);
// Sets the style to the default style's sizes and font sizes at `scale`.
void set_ui_scale(qui2::Style& style, double scale);

// [SECTION] Camera and active node

// "reset-camera": the viewport's camera (the Camera node named by the
// current camera id, else the project's default camera; an id naming a
// node of another kind also gives the default camera) gets the defaults of
// its position, yaw, pitch, roll, pivot distance and projection. The field
// of view and the orthographic width stay.
void reset_camera(App_State& app);

// The active node seen at the previous frame's polls and the one before
// the last change; "switch-to-previous-node" toggles between the two.
struct Active_Node_History {
    uint64_t last = 0;
    uint64_t previous = 0;
};
Active_Node_History& active_node_history();

// [SECTION] Simulation-looping guard

// Why looping cannot stay on for the graph's single enabled Simulation node
// set to loop; null when it can (or when there is no such single node).
const char* simulation_looping_blocker(const graph::Graph_Context& graph);
inline constexpr const char* LOOPING_ERROR_TITLE = "Simulation Looping Error";
inline constexpr const char* LOOPING_ERROR_MESSAGE =
    "Looping on the simulation node cannot be used with the current parameters and has been disabled";
// With a reason: the warning popup (detail: the reason, one button
// "Continue") and looping switched off on that node, so each attempt gives
// one popup. True when it fired.
bool simulation_looping_guard(App_State& app);

} // namespace app
