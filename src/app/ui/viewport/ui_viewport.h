#pragma once
// The viewport panel: the section with its tabs, the Scene tab (menu bar,
// render checklist, render view with entity icons and camera gizmo, the
// floating manipulator switcher and statistics), and the pieces of it that
// the capture preview and the debug viewer share.
//
// [SECTION] Panel
// [SECTION] Render view
// [SECTION] Camera gizmo
// [SECTION] Menu bar
// [SECTION] Checklist and statistics

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/project.h"
#include "app/ui/viewport/ui_camera.h"
#include "graph/graph.h"
#include "overlay/overlay.h"
#include "qui2/panel_tree/panel_tree.h"
#include "qui2/qui.h"

namespace graph {
struct Node_Camera;
}

namespace app {

struct Config;

// [SECTION] Panel

// Developer mode: the render view gets exactly `fixed_viewport_size` pixels.
// Neither is saved.
extern bool fixed_size_viewport;
extern std::array<int32_t, 2> fixed_viewport_size;
// A typed size in pixels truncated and kept within 1..max (the renderer's
// texture size); a value that is no number gives 1.
int32_t fixed_viewport_dimension(double value, int32_t max);

// The viewport panel section: called by the main frame with the docked panel
// tree, or with null while the panel is shown alone (it then fills the
// whole next layout cell).
void ui_viewport_section(qui2::Context& ctx, qui2::panel_tree::Panel_Tree* tree);
// The Scene tab in the current layout; `tab_row` is the part of the tab row
// right of the tabs (the menu bar goes there).
void ui_viewport(qui2::Context& ctx, qui2::Rect tab_row);
// The tab a frame's tab commands ask for: "switch-tab-to-viewport" (0),
// else "switch-tab-to-render" (1), else "switch-tab-to-export" (2), else -1.
// Only the first pending one is consumed.
int64_t poll_viewport_tab_request(qui2::Context& ctx);
// Sets the manipulator mode (0 move, 1 rotate, 2 scale) for the node: nothing
// without a node, for a kind the mode does not serve, or for rotate while a
// light's target handle is selected. An accepted switch clears the hover
// flags of every manipulator.
void switch_manipulator_mode(overlay::Overlay_State& overlay, graph::Node* node, int64_t mode);
// The manipulator-mode commands of one frame, in their order; the first
// pending one is consumed.
void poll_manipulator_commands(qui2::Context& ctx, overlay::Overlay_State& overlay, graph::Node* active);

// The centred 490 x 130 box of an error notice: the named icon in a left
// column of 162 units, the right column left as the next layout cell.
void ui_error_row_layout(qui2::Context& ctx, std::string_view icon);
// The notice's right column (the next layout cell): the heading in
// Text_Dim, then one attention icon and wrapped text for each step.
void ui_error_steps(qui2::Context& ctx, std::string_view heading, std::span<const std::string_view> steps);

// [SECTION] Render view

// The view camera: the graph's Camera with `current_camera_id`, else the
// project's default camera (null only without a Camera type).
graph::Node_Camera* viewport_camera(const Project& project);
bool is_default_camera(const Project& project, const graph::Node_Camera* camera);

// The render view in the next layout cell: navigation, the image, the frame
// bars, the frustum of a selected camera, the entity icons, the gizmo and
// the "Camera Locked" notice. Publishes its rectangle for the render
// callback and the manipulators; afterwards the view is the toolkit's last
// widget. The floating viewport passes "viewport".
void ui_viewport_render(qui2::Context& ctx, std::string_view label);

// The two bars that darken the view outside the camera frame of a
// `display` width x height camera; both empty for the default camera.
std::array<qui2::Rect, 2> viewport_frame_bars(qui2::Rect view, std::array<double, 2> display);

// One entity icon: where it sits and which picture.
struct Viewport_Icon {
    std::array<double, 3> position{};
    std::string icon;
};
// The icons of a node kind (none, one, or a light's source and target).
std::vector<Viewport_Icon> viewport_icons_for_node(graph::Node* node, bool active);
// Whether a node's icon `index` takes no clicks: the active node's only
// icon, or the one of the handle its gizmo has selected.
bool viewport_icon_inert(graph::Node* node, bool active, size_t icon_count, size_t index);

// Keys the view camera's pose while it is moved by hand: only when the
// project is paused and autokey is on.
void autokey_view_camera(graph::Node_Camera& camera, const Project& project, bool autokey);

// [SECTION] Camera gizmo

struct Gizmo_Handle {
    int64_t axis = 0; // 0 +X, 1 +Y, 2 +Z, 3 -X, 4 -Y, 5 -Z
    std::array<double, 3> direction{}; // screen x, screen y (down), depth (away)
    std::string_view label;
    std::array<double, 3> color{};
    double target_pitch = 0, target_yaw = 0;
};
// The six handles for a camera basis, farthest first (stable on ties).
std::array<Gizmo_Handle, 6> camera_gizmo_handles(std::array<double, 3> forward, std::array<double, 3> up);
// The colour of the handle at `order` in the drawing order: the three
// farthest at half value and alpha 215.
qui2::Color camera_gizmo_handle_color(const Gizmo_Handle& handle, size_t order);
// Pixels the held gizmo has travelled; zero while nothing is held.
extern double gizmo_drag_distance;

bool mouse_over_circle(qui2::Context& ctx, std::array<float, 2> centre, float radius);
qui2::Control_Result update_circle_control(qui2::Context& ctx, uint64_t id, std::array<float, 2> centre,
                                           float radius);
// The gizmo's input for one frame inside its id scope (the gizmo id pushed)
// with handle unit R in pixels: hover, the click that turns to an axis and
// the drag that orbits. True while a handle or the disc is held.
bool camera_gizmo_interact(qui2::Context& ctx, graph::Node_Camera& camera, qui2::Rect view, float R_unit,
                           const Camera_Control_Settings& settings, Camera_Transition& transition);
// The gizmo over the view: click a handle to look along its axis, drag to
// orbit. Nothing without a camera or with the gizmo setting off.
void camera_gizmo(qui2::Context& ctx, graph::Node_Camera* camera, qui2::Rect view, bool show,
                  const Camera_Control_Settings& settings, Camera_Transition& transition);
void ui_viewport_camera_gizmo(qui2::Context& ctx, graph::Node_Camera* camera, qui2::Rect view);

// [SECTION] Menu bar

// The viewport's "Cameras" and "View" menus in the next layout cell.
void ui_viewport_menu_bar(qui2::Context& ctx);
// A menu-bar button that opens and closes the popup `popup`; the caller
// runs the popup with open_popup / end_popup.
void ui_viewport_menu_button(qui2::Context& ctx, std::string_view label, std::string_view popup,
                             std::string_view icon);
void ui_viewport_quality_menu_item(qui2::Context& ctx, std::string_view command, Render_Quality_Preset_Type preset);
// The quality entry's mark: every field of the preset matches.
bool quality_matches_preset(const Render_Quality_Settings& quality, Render_Quality_Preset_Type preset);
// A camera's name in the Cameras menu: its label, or "Camera %d" with its
// 1-based place in the list of enabled cameras.
std::string camera_display_name(const graph::Node* camera, const std::vector<graph::Node*>& cameras);

// [SECTION] Checklist and statistics

// Lists what the graph lacks before it can render; true when it listed
// anything (the caller then draws nothing more of its body).
bool ui_render_checklist(qui2::Context& ctx);
// The checklist heading for a number of steps.
std::string render_checklist_heading(size_t steps);

// The statistics overlay's rolling record of its own draws.
struct Frame_Time_Ring {
    double previous = 0; // wall-clock seconds of the previous draw; 0 none yet
    std::array<double, 32> intervals{};
    int64_t index = 0;
    int64_t count = 0;
};
// Records a draw at `now` and returns the rate over the last 32 intervals,
// at most 1000. The first draw only sets the start: there is no interval
// before it.
double frame_time_ring_update(Frame_Time_Ring& ring, double now);

struct Viewport_Stats_Input {
    std::array<int64_t, 2> resolution{};
    int64_t simulate_ns = 0, render_ns = 0;
    double framerate = 0;
    uint64_t vram_used = 0, vram_capacity = 0;
};
struct Viewport_Stats_Row {
    std::string_view label;
    std::string value;
};
std::array<Viewport_Stats_Row, 5> viewport_stats_rows(const Viewport_Stats_Input& in);
void ui_viewport_stats(qui2::Context& ctx);
void ui_stats_row(qui2::Context& ctx, std::string_view label, std::string_view value);

} // namespace app
