#pragma once
// The node graph editor: the graph section of the main window (header with
// search and view buttons), the graph panel (dot grid, comment groups,
// links, nodes, selection, dragging, zoom), the node widget with its
// rectangle cache, links and the graph tree beside the graph. A node's title
// and icon are app/core/node_menu.h's.
//
// Frame shape of `ui_graph` (all inside the zoomed style):
//   validate kept pointers -> selection sync -> tree -> panel begin ->
//   grid -> rectangle cache -> groups -> links -> link previews -> nodes ->
//   selection box -> drag -> link interaction -> style restored ->
//   deferred tooltip -> menus (plug-in point) -> panel end -> zoom ->
//   commands -> deferred deletions -> selected_node_id written back.
//
// Pointers into the graph kept across frames (pins, nodes, groups) are
// checked against the live graph at the start of every frame and after
// every removal the editor itself makes (`ui_graph_forget_removed_items`),
// so undo, redo, load, delete or cut never leave the editor holding a
// freed record.
//
// [SECTION] Selection key
// [SECTION] Editor state
// [SECTION] Section and panel
// [SECTION] Node widget and rectangle cache (ui_graph_nodes.cpp)
// [SECTION] Links (ui_graph_links.cpp)
// [SECTION] Graph tree (ui_graph_tree.cpp)

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "graph/graph.h"
#include "qui2/panel_tree/panel_tree.h"
#include "qui2/qui.h"
#include "qui2/selection/selection.h"

namespace app {

struct Project;

// [SECTION] Selection key

// A node (tag 1) or a comment group (tag 2); tag 0 is no item.
struct Ui_Graph_Node_Group {
    uint8_t tag = 0;
    const void* pointer = nullptr;

    static Ui_Graph_Node_Group of(graph::Node* node) { return {1, node}; }
    static Ui_Graph_Node_Group of(graph::Group* group) { return {2, group}; }
    graph::Node* node() const { return tag == 1 ? static_cast<graph::Node*>(const_cast<void*>(pointer)) : nullptr; }
    graph::Group* group() const { return tag == 2 ? static_cast<graph::Group*>(const_cast<void*>(pointer)) : nullptr; }
    bool operator==(const Ui_Graph_Node_Group& o) const { return tag == o.tag && pointer == o.pointer; }
};

// FNV-1a 64 over the 8 bytes of the pointer value, starting from the
// offset basis plus `seed`; a tag-0 key hashes to the seed unchanged.
uint64_t hash_ui_graph_node_group(const Ui_Graph_Node_Group& key, uint64_t seed);

struct Ui_Graph_Node_Group_Hash {
    size_t operator()(const Ui_Graph_Node_Group& key) const { return size_t(hash_ui_graph_node_group(key, 0)); }
};

using Ui_Graph_Selection = qui2::Item_Selection<Ui_Graph_Node_Group, Ui_Graph_Node_Group_Hash>;

// [SECTION] Editor state

// A tooltip asked for while the zoomed graph is drawn; shown once the
// normal style is back. All zero: none pending.
struct Ui_Graph_Tooltip {
    uint64_t id = 0;
    qui2::Rect rect;
    std::string text;
    std::string icon;
    void (*callback)(qui2::Context& ctx) = nullptr;
    bool immediate = false;
};

inline constexpr int64_t NO_HOVERED_LINK = 1000000;
inline constexpr double GRAPH_ZOOM_MIN = 0.25;
inline constexpr double GRAPH_ZOOM_MAX = 2.0;
inline constexpr double GROUP_MIN_SIZE = 60.0; // graph units, after a resize

// The editor's persistent record, the toolkit state object "#graph_ctx".
struct Ui_Graph_State {
    Ui_Graph_Selection selection;
    uint64_t synced_selected_node_id = 0;
    graph::Output_Pin* link_drag_output = nullptr;
    graph::Input_Pin* link_drag_input = nullptr;
    graph::Input_Pin* link_target_input = nullptr;   // cleared every frame before the nodes
    graph::Output_Pin* link_target_output = nullptr; // likewise
    graph::Output_Pin* dropped_output_pin = nullptr; // its dropped-link menu is open
    graph::Input_Pin* dropped_input_pin = nullptr;
    graph::Any_Pin_Ptr menu_pin;
    graph::Output_Pin* hovered_link_output = nullptr; // found in the previous frame
    graph::Input_Pin* hovered_link_input = nullptr;
    int64_t hovered_link_distance = NO_HOVERED_LINK;
    graph::Output_Pin* pressed_link_output = nullptr;
    graph::Input_Pin* pressed_link_input = nullptr;
    int64_t pressed_link_distance = 0;
    bool open_output_pin_menu = false;
    bool open_input_pin_menu = false;
    graph::Group* menu_group = nullptr;
    std::unordered_map<Ui_Graph_Node_Group, bool, Ui_Graph_Node_Group_Hash> drag_items;
    std::string comment_edit_text;
    bool edit_group_comment = false;
    bool create_comment_pending = false;
    bool create_comment_dragging = false;
    qui2::Rect create_comment_rect;
    bool rename_requested = false;
    graph::Node* rename_node = nullptr;
    std::string add_node_search;
    int64_t add_node_highlight = 0;
    std::array<int32_t, 2> menu_pos{};
    bool focus_add_node_search = false;
    double zoom = 1.0;
    double view_scale = 1.0; // zoom x UI scale: graph units to pixels
    std::array<int32_t, 2> last_panel_size{};
    double last_ui_scale = 1.0;
    double press_fade = 1.0;
    Ui_Graph_Tooltip deferred_tooltip;
    std::unordered_map<const void*, qui2::Rect> rects; // this frame's screen rectangle per node, pin, group

    // Work the editor does at the end of its frame, outside any walk over
    // the graph: ids of nodes to remove (the tree's "Delete Node").
    std::vector<uint64_t> pending_node_deletions;
    std::vector<graph::Node*> selection_order; // the selected nodes, in the order they were selected
    // The graph area of this frame (screen pixels) and its body origin.
    qui2::Rect view_rect;
    std::array<int32_t, 2> body_origin{};
    std::array<int32_t, 2> content_origin{}; // the body origin without the scroll (inside the padding)
    qui2::Panel* panel = nullptr;
    // A project's graph was framed at a new zoom last frame; this frame
    // centres it by rectangles of that zoom.
    bool recentre_framed_graph = false;
    bool hovered_group_set = false;
    graph::Group* hovered_group = nullptr; // header under the mouse, for the comment popup
};

// The pointers of the selected keys that carry `tag` (1 nodes, 2 groups), in
// the selection map's order.
std::vector<void*> get_selected_items_of_type(const Ui_Graph_Selection& selection, uint8_t tag);
std::vector<graph::Node*> get_selected_nodes(const Ui_Graph_Selection& selection);
std::vector<graph::Group*> get_selected_groups(const Ui_Graph_Selection& selection);

// Clears or drops every pointer the state keeps that no longer names a
// record of `graph` (a removed node or group, a pin of one, or anything of
// a graph that was replaced). Cheap: one pass over the graph.
void ui_graph_forget_removed_items(Ui_Graph_State& state, const graph::Graph_Context& graph);

// The header's search text (the graph section's search box).
std::string& ui_graph_search_text();

// The editor state under the current id scope (made on first use; `created`
// says so). The graph section calls the panel inside its own scope, so code
// running beside the panel asks from within that same scope.
Ui_Graph_State& ui_graph_state(qui2::Context& ctx, bool* created = nullptr);

// [SECTION] Section and panel

// The graph section: called by the main frame with the docked panel
// tree, or with null while the panel is shown alone (it then fills the
// whole next layout cell).
void ui_graph_section(qui2::Context& ctx, qui2::panel_tree::Panel_Tree* tree);

// The graph panel over the next layout cell, for the open project's graph.
void ui_graph(qui2::Context& ctx, bool search_active);

// The items lying completely inside the group's rectangle (edges included),
// by this frame's cached rectangles, in the graph's order.
std::vector<graph::Node*> ui_graph_get_nodes_in_group(const graph::Graph_Context& graph, const Ui_Graph_State& state,
                                                      const graph::Group* group);
std::vector<graph::Group*> ui_graph_get_groups_in_group(const graph::Graph_Context& graph,
                                                        const Ui_Graph_State& state, const graph::Group* group);

// Zoom about a point m (relative to the view's origin): the graph point
// under m stays there. Returns the new scroll; the zoom is clamped.
struct Zoom_Step {
    double zoom = 1.0;
    std::array<int32_t, 2> scroll{};
};
Zoom_Step zoom_about(double zoom, double new_zoom, std::array<int32_t, 2> scroll, std::array<int32_t, 2> m);

// The zoom at which a region `extent` pixels wide and high at `zoom` fits a
// view of `view` pixels with `margin` pixels free on every side: never
// above 1 (a small graph keeps its natural size), clamped to the zoom range.
double graph_fit_zoom(std::array<int32_t, 2> extent, double zoom, std::array<int32_t, 2> view, int32_t margin);

// Selects the node and everything linked to it in `direction` (enabled or
// not), adding to the selection.
void ui_graph_select_all_connected_nodes(Ui_Graph_State& state, graph::Node* node,
                                         graph::Node_Traversal_Direction direction);

// [SECTION] Node widget and rectangle cache (ui_graph_nodes.cpp)

// Size of a node in (zoomed) style pixels from the widths of its title and
// pin labels; the widths beyond 128 per side are ignored.
struct Node_Size {
    int32_t w = 0, h = 0;
};
inline constexpr size_t NODE_LABEL_TABLE_SIZE = 128;
Node_Size node_size(const qui2::Style& style, int32_t title_width, bool has_toggle, std::span<const int32_t> input_widths,
                    std::span<const int32_t> output_widths);
// The label shown beside an input pin (a parameter pin's overridden or
// parameter label first) or an output pin.
std::string_view input_pin_label(const graph::Node* node, const graph::Input_Pin* pin);
bool node_has_toggle(const graph::Node* node);

void ui_graph_update_rects_cache(qui2::Context& ctx, Ui_Graph_State& state, graph::Graph_Context& graph);
// The cached rectangle of a node, pin or group; all zero when missing.
qui2::Rect ui_graph_rect(const Ui_Graph_State& state, const void* item);
// Draws one node into the rectangle on the layout's buffer and runs its
// interaction; the toolkit's result bits, 0 when a pin started a link drag.
uint16_t ui_graph_node(qui2::Context& ctx, Ui_Graph_State& state, graph::Node* node);
void node_tooltip(qui2::Context& ctx);
bool pin_rejects_dragged_link(const Ui_Graph_State& state, graph::Any_Pin_Ptr pin);
// The node whose header the mouse is over (for `node_tooltip`).
graph::Node*& ui_graph_tooltip_node();

// [SECTION] Links (ui_graph_links.cpp)

// Draws the link between the two rectangles; returns its end points.
std::pair<qui2::Vec2i, qui2::Vec2i> draw_link(Ui_Graph_State& state, qui2::Context& ctx, qui2::Rect a, qui2::Rect b,
                                              qui2::Color_Id color);
// The distance in whole pixels from m to the link's 32-segment curve.
int64_t link_distance(qui2::Vec2i p0, qui2::Vec2i c1, qui2::Vec2i c2, qui2::Vec2i p3, qui2::Vec2i m);
// Draws every link (and finds the one under the mouse), then the previews.
struct Link_Hover {
    graph::Output_Pin* output = nullptr;
    graph::Input_Pin* input = nullptr;
    int64_t distance = NO_HOVERED_LINK;
};
Link_Hover ui_graph_draw_links(qui2::Context& ctx, Ui_Graph_State& state, const std::vector<graph::Node*>& order,
                               bool hover_search);
void ui_graph_draw_link_previews(qui2::Context& ctx, Ui_Graph_State& state);
// Release, cancel, click, double click and pull-off.
void ui_graph_link_interaction(qui2::Context& ctx, Ui_Graph_State& state, Link_Hover& hover);

// [SECTION] Graph tree (ui_graph_tree.cpp)

void ui_graph_tree_node(qui2::Context& ctx, Ui_Graph_State& state, graph::Node* node, int32_t depth,
                        const std::string& search);

} // namespace app
