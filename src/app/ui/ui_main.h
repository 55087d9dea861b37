#pragma once
// The root of the application's UI, run once per frame by the step
// callback: the borderless main window's root window with the menu bar,
// the home screen or the docked panels, the guided-tour panel, the status
// bar and the debug panel; then the floating windows (the floating
// viewport, one parameter window per node, the application's windows),
// the application command polls and the simulation-looping guard.

#include <string>
#include <string_view>

#include "qui2/panel_tree/panel_tree.h"
#include "qui2/qui.h"

namespace graph {
struct Node;
}

namespace app {

struct App_State;
struct Project;

// The sizes of the frame's fixed bars, unscaled pixels.
inline constexpr double MENU_BAR_HEIGHT = 38;
inline constexpr double STATUS_BAR_HEIGHT = 24;
inline constexpr int32_t STATUS_BAR_GAP = 12;
// The draggable shares of the debug panel's and the guided-tour panel's splits.
inline constexpr double DEBUG_SPLIT_RATIO = 0.8;
inline constexpr double ONBOARDING_SPLIT_RATIO = 0.8;
// The floating viewport's default rectangle, unscaled pixels.
inline constexpr double FLOATING_VIEWPORT_WIDTH = 400;
inline constexpr double FLOATING_VIEWPORT_HEIGHT = 300;
inline constexpr double FLOATING_VIEWPORT_TOP = 84;
inline constexpr double FLOATING_VIEWPORT_MENU_HEIGHT = 24;
inline constexpr const char* FLOATING_VIEWPORT_WINDOW = "Viewport";
// A node-parameter window's default size: at most this, at most 80 % of
// the main window.
inline constexpr double NODE_WINDOW_WIDTH = 800;
inline constexpr double NODE_WINDOW_HEIGHT = 500;

// The panel procedures the frame calls. The frame calls them through this
// table, which holds the real procedures; frame tests swap in recorders.
struct Ui_Main_Sections {
    void (*viewport_section)(qui2::Context& ctx, qui2::panel_tree::Panel_Tree* tree);
    void (*timeline_section)(qui2::Context& ctx, qui2::panel_tree::Panel_Tree* tree);
    void (*graph_section)(qui2::Context& ctx, qui2::panel_tree::Panel_Tree* tree);
    void (*parameters_section)(qui2::Context& ctx, qui2::panel_tree::Panel_Tree* tree);
    void (*viewport_menu_bar)(qui2::Context& ctx);
    void (*viewport_render)(qui2::Context& ctx, std::string_view name);
    void (*parameters_node)(qui2::Context& ctx, graph::Node& node);
};
Ui_Main_Sections& ui_main_sections();
// The real procedures.
Ui_Main_Sections default_ui_main_sections();

// The id text of a node's parameter window, "<title>###parameters:<id>":
// the title is the node's label, or its type's label when the label is
// empty; the window's id depends only on the node id, so two nodes with
// one label get two windows. The node graph writes it into
// `window_open_request` to open the window.
std::string node_parameters_window_label(const graph::Node& node);

void ui_main(qui2::Context& ctx);

// The node-parameter windows: one per node of the project's graph, begun
// every frame and drawn while open (the node graph opens them with
// `node_parameters_window_label`); a deleted node's window is never begun
// again.
void ui_node_parameter_windows(qui2::Context& ctx, Project* project);

// The frame stage that runs `ui_main` on the application's context.
void application_ui_stage(App_State& app, base::Context& thread_context);

} // namespace app
