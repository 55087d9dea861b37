#pragma once
// The graph editor's menus and the commands that act on the selection:
// the add-node menu, the right-click menus, the dropped-link menus
// (ui_graph_menus.cpp); the clipboard, tidy-up, auto-link, comment
// creation, export and the command step (ui_graph_commands.cpp).
//
// [SECTION] Add-node menu
// [SECTION] Context and dropped-link menus
// [SECTION] Clipboard
// [SECTION] Arranging and linking
// [SECTION] Comments and the command step

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "app/ui/graph/ui_graph.h"

namespace app {

// [SECTION] Add-node menu

struct Add_Node_Search_Result {
    const graph::Node_Info* info = nullptr;
    int64_t score = 0;
    std::vector<std::array<int64_t, 2>> ranges; // of the label, sorted by start
};

// The types whose labels match the search, in registration order, left out
// when the graph is at their instance limit; sorted by score, highest first.
std::vector<Add_Node_Search_Result> add_node_search_results(const graph::Graph_Context& graph,
                                                            std::string_view search);

// Creates a node of the type at the graph point under `menu_pos`, in front
// of every other node, as the editor's only selected item.
graph::Node* add_node_at_menu_pos(Ui_Graph_State& state, graph::Graph_Context& graph, std::array<int32_t, 2> origin,
                                  graph::Node_Kind kind);

// One menu row offering the type; the node it created in this call, if any.
graph::Node* ui_graph_add_node_menu_item(qui2::Context& ctx, Ui_Graph_State& state, graph::Graph_Context& graph,
                                         std::array<int32_t, 2> origin, const graph::Node_Info* info,
                                         std::span<const std::array<int64_t, 2>> highlights, bool force);
// The search box and the categories or the search results.
void ui_graph_add_node_menu(qui2::Context& ctx, Ui_Graph_State& state, graph::Graph_Context& graph,
                            std::array<int32_t, 2> origin);

// [SECTION] Context and dropped-link menus

// The colour of a comment group by its `color_idx`: 0 the style's group
// header colour, 1 to 9 the fixed colours.
qui2::Color group_color(const qui2::Context& ctx, int64_t color_idx);

enum class Node_Align : uint8_t { Top = 0, Right = 1, Bottom = 2, Left = 3 };

void ui_graph_align_nodes(const Ui_Graph_State& state, std::span<graph::Node* const> nodes, Node_Align mode);
bool ui_graph_are_any_nodes_directly_linked(std::span<graph::Node* const> nodes);
// Whether "Enable" is offered for a disabled node, and what it does.
bool node_can_be_enabled(const graph::Graph_Context& graph, const graph::Node* node);
void enable_node(graph::Graph_Context& graph, graph::Node* node);
// Selects every node of the node's type, in graph order, and nothing else.
void select_every_node_of_type(Ui_Graph_State& state, const graph::Graph_Context& graph, const graph::Node* node);
// The colour index of every selected group.
void set_selected_groups_color(Ui_Graph_State& state, int64_t color_idx);

// A node just made from a dropped link: linked to the dropped pin and, for
// the modulator types, started at the dragged parameter's value. The linked
// pin of the new node is returned (null when none fits) so that the caller
// can place the node by it.
graph::Output_Pin* link_new_node_to_dropped_input(graph::Node* node, graph::Input_Pin* dropped);
graph::Input_Pin* link_new_node_to_dropped_output(graph::Node* node, graph::Output_Pin* dropped);
void seed_modulator_from_parameter(graph::Node* node, graph::Input_Pin* dropped);
// Moves the node so that its pin's rectangle `p` meets the drop point; `n`
// is the node's rectangle, `scale` the UI scale.
void place_node_by_pin(graph::Node* node, qui2::Rect n, qui2::Rect p, double scale);

// The dropped-link menus and the right-click menus, every frame.
void ui_graph_menus(qui2::Context& ctx, Ui_Graph_State& state, graph::Graph_Context& graph);

// [SECTION] Clipboard

// The copied items as a project image; empty when nothing was copied.
std::vector<uint8_t>& graph_clipboard();

struct Paste_Result {
    std::vector<graph::Node*> nodes;
    std::vector<graph::Group*> groups;
    bool ok = false;
};

bool copy_selected_items(Ui_Graph_State& state);
Paste_Result paste_items(Ui_Graph_State& state, graph::Graph_Context& graph, std::array<double, 2> pos);
void cut_selected_items(Ui_Graph_State& state, graph::Graph_Context& graph);
void duplicate_items(Ui_Graph_State& state, graph::Graph_Context& graph, std::array<double, 2> pos);

// [SECTION] Arranging and linking

// `header` is the style's Height, taken as graph units.
void ui_graph_tidy_up_nodes(Ui_Graph_State& state, graph::Graph_Context& graph, double header);
void ui_graph_autolink_nodes(Ui_Graph_State& state);
void ui_graph_unlink_nodes(Ui_Graph_State& state);

// [SECTION] Comments and the command step

struct Nodes_Bounds {
    double min_x, min_y, max_x, max_y;
};
Nodes_Bounds ui_graph_get_nodes_bounds(const Ui_Graph_State& state, std::span<graph::Node* const> nodes);
// A new group "Comment <n>" framing the nodes (16 units around, the header above).
graph::Group* create_comment_around_nodes(Ui_Graph_State& state, graph::Graph_Context& graph,
                                          std::span<graph::Node* const> nodes, double header);
// A new group from a box drawn on screen, at least 120 x 80 graph units.
graph::Group* create_comment_from_box(Ui_Graph_State& state, graph::Graph_Context& graph, qui2::Rect box);

// "Export" of the given nodes: only Export: Image and Export: VDB nodes,
// each with a file path, else the error popup or nothing.
void export_selected_nodes(std::span<graph::Node* const> nodes);

// The editor's commands (panel-bound ones only while the graph panel takes
// the keyboard), then the comment drawing mode.
void ui_graph_commands(qui2::Context& ctx, Ui_Graph_State& state, graph::Graph_Context& graph);

// [SECTION] Comment windows (ui_graph_comments.cpp)

// Where a group's comment window goes: centred over the group, as wide as
// the group within [lo, hi] (and no wider than `text_w` when that is not 0),
// under the header when there is no room above, kept inside the panel.
struct Comment_Window_Place {
    qui2::Rect rect;
    bool below = false;
};
Comment_Window_Place place_comment_window(qui2::Rect group, qui2::Rect panel, int32_t window_h, int32_t pad,
                                          int32_t header, int32_t lo, int32_t hi, int32_t text_w);
// The hovered group's comment bubble and the comment editor; clears the
// editor's one-frame request.
void ui_graph_comment_windows(qui2::Context& ctx, Ui_Graph_State& state);

// [SECTION] Guided tour

// Makes the first node of `kind` that is not disabled the graph's current
// node, above all others, and centres the view on it; nothing when there is
// none. The guided tour's "Image Export" steps select the Render and the
// Export: Image node this way.
void select_first_enabled_node_of_kind(graph::Graph_Context& graph, graph::Node_Kind kind);
// Installs the two selections as the tour lessons' callbacks.
void install_onboarding_node_selection();

} // namespace app
