#pragma once
// The parameter editor's pieces, shared by its source files and its tests:
// gathering, empty-state blocks, the parameter row and its value widgets,
// the reset button, the favourites and timeline lists and
// multi-node editing.
//
// [SECTION] Panel state
// [SECTION] Gathering and empty states
// [SECTION] Node view
// [SECTION] Parameter row
// [SECTION] Value widgets
// [SECTION] Reset button
// [SECTION] Lists
// [SECTION] Multi-node editing

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/node_menu.h"
#include "app/ui/parameters/ui_parameters.h"
#include "app/ui/widgets/ui_widgets.h"
#include "graph/graph.h"
#include "qui2/qui.h"

namespace base {
struct Context;
}

namespace app {

// [SECTION] Panel state

enum : int64_t { PARAMETERS_TAB_NODE_DETAILS = 0, PARAMETERS_TAB_FAVORITES = 1, PARAMETERS_TAB_TIMELINE = 2 };

struct Parameters_Panel_State {
    int64_t parameters_tab = PARAMETERS_TAB_NODE_DETAILS; // follows the tab group one frame behind
    bool show_timeline_parameters_only = false;
    uint64_t last_active_node_id = 0; // the active node of the previous frame; 0 none
};
extern Parameters_Panel_State parameters_panel;

// The tab the panel asks its tab group for this frame (-1 keeps the
// group's own): Favorites beats Node Details when both commands came.
int64_t parameters_requested_tab(bool favorites_command, bool parameters_command, uint64_t active_id,
                                 uint64_t last_active_id);

// The header button slot a click on button `index` means: 0 timeline
// filter, 1 "more", 2 fullscreen.
int64_t parameters_header_slot(int64_t old_tab, int64_t index, bool has_active_node);

// The graph of the open project (null without one).
graph::Graph_Context* parameters_graph();
graph::Node* find_node_by_id(graph::Graph_Context* graph, uint64_t id);
// The node `selected_node_id` names, or null.
graph::Node* get_active_node();
// The nodes of the graph editor's selection, in selection order.
std::vector<graph::Node*> get_graph_selected_nodes(graph::Graph_Context* graph, std::span<const uint64_t> ids);

// Reset or randomize the parameters of one node: every index, or the
// parameter entries of `tab_entries` (tags skipped).
void reset_or_randomize_parameters(graph::Node* node, std::span<const std::string> tab_entries, bool tab_scope,
                                   bool randomize);

// [SECTION] Gathering and empty states

std::vector<int64_t> get_params(graph::Node* node, std::string_view tab);
std::vector<int64_t> get_automated_params(graph::Node* node, std::string_view tab);
void ui_parameters_empty_message(qui2::Context& ctx, std::string_view icon, std::string_view text);
bool ui_parameters_empty_node_details(qui2::Context& ctx);
void ui_parameters_no_search_results(qui2::Context& ctx);
std::string no_search_results_text(std::string_view search);

// The accent colour of a node's type (its title and icon: app/core/node_menu.h).
qui2::Color node_type_accent(qui2::Context& ctx, const graph::Node* node);

// [SECTION] Node view

void ui_parameters_node_header(qui2::Context& ctx, graph::Node& node, std::string_view subtitle);
// The end of a view of tab sections inside its scroll panel: room after the
// last section so that its header can be scrolled to the top (with tabs),
// then the jump to a clicked tab's header (a target of -1: none).
void finish_tab_sections(qui2::Context& ctx, qui2::Panel& panel, qui2::Rect panel_rect, const qui2::Rect* last_header,
                         int32_t scroll_target);
// The custom widget of a tag entry ("#captures", "#generate", ...) of the
// node's parameter list, drawn in the node view where the entry stands.
void ui_parameters_param_tag(qui2::Context& ctx, graph::Node& node, std::string_view tag);
// The outline alpha of a parameter highlight, `elapsed` seconds after it.
uint8_t highlight_alpha(uint8_t accent_alpha, double elapsed);

// [SECTION] Parameter row

// The override change that waits for the user's confirmation. It names the
// node by id: the node may be deleted while the dialog is up.
struct Pending_Override_Switch {
    uint64_t node_id = 0;
    int64_t parameter_index = 0;
    bool backwards = false;
};
extern Pending_Override_Switch pending_override_switch;

struct Parameter_Clipboard {
    size_t value_type = 0; // the variant index of the copied default value; 0 empty
    std::array<double, 2> bounds{};
    std::array<double, 4> values{};
};
extern Parameter_Clipboard parameter_clipboard;

extern uint64_t rename_id;
extern bool rename_focus_pending;

void ui_parameters_param_row(qui2::Context& ctx, graph::Node* node, int64_t index,
                             std::span<const std::array<int64_t, 2>> highlight, qui2::Widget_Opt flags);

// The name column of a node's rows, in pixels: PARAMETER_NAME_UNITS, or as
// much more as the longest of the node's parameter names needs (its type's
// labels and the user's renames), so no name is cut; at most
// PARAMETER_NAME_MAX_SHARE of the current layout's width. Every row of the
// node (parameters and tags) takes the same column.
inline constexpr int32_t PARAMETER_NAME_UNITS = 184;
inline constexpr double PARAMETER_NAME_MAX_SHARE = 0.4;
int32_t parameter_name_width(qui2::Context& ctx, const graph::Node& node);
// The node whose tag widgets are being drawn (their rows take its name
// column), set by `ui_parameters_param_tag` while it draws them; null
// outside: the plain column.
extern const graph::Node* tag_rows_node;
// The name column of the current tag rows.
int32_t tag_row_name_width(qui2::Context& ctx);
void on_confirm_override_switch(int64_t button, base::Context& context);
// A click on the override button: asks first when the timeline override has
// keys; otherwise cycles now and keys the value when that is configured.
void request_override_switch(graph::Node* node, int64_t index, bool backwards);
qui2::Control_Result ui_parameters_node_group_header(qui2::Context& ctx, std::string_view label,
                                                     std::string_view icon, qui2::Widget_Opt flags);
bool ui_parameters_cell_header(qui2::Context& ctx, std::string_view name, bool force_open);

// Copy and Paste of the row's context menu. Copy leaves the clipboard as it
// was for a value without a normalised form.
void copy_parameter_to_clipboard(graph::Node* node, int64_t index);
bool can_paste_parameter(const graph::Node* node, int64_t index);
void paste_parameter_from_clipboard(graph::Node* node, int64_t index);
// Ends a rename: an empty override is removed.
void finish_rename(graph::Node* node, int64_t index);

// [SECTION] Value widgets

struct Image_Dimension_Preset_Builtin {
    std::string_view name;
    int64_t width = 0;
    int64_t height = 0;
};
inline constexpr std::array<Image_Dimension_Preset_Builtin, 3> BUILTIN_IMAGE_PRESETS{{
    {"720p", 1280, 720},
    {"1080p", 1920, 1080},
    {"4k", 3840, 2160},
}};

struct Preset_Name_Entry {
    bool active = false;
    bool first_frame = false;
    std::string name;
};
extern Preset_Name_Entry preset_name_entry;

// The options the value controls get from the caller's, the override state,
// a viewport drag and the bounds mode.
qui2::Widget_Opt value_widget_options(const graph::Node* node, int64_t index, qui2::Widget_Opt flags,
                                      bool viewport_drag);
qui2::Widget_Opt bounds_mode_options(graph::Parameter_Bounds_Mode mode);
// The preset name a size shows ("Custom" when none matches; the last match wins).
std::string image_preset_name(double width, double height);
qui2::Control_Result ui_parameters_param_widget(qui2::Context& ctx, graph::Node* node, int64_t index,
                                                qui2::Widget_Opt flags);
void ui_parameters_component_label(qui2::Context& ctx, std::string_view text);

// [SECTION] Reset button

qui2::Control_Result ui_parameters_reset_button(qui2::Context& ctx, graph::Node* node, int64_t index);
// Whether the reset icon is enabled for these held modifiers.
bool reset_button_enabled(graph::Node* node, int64_t index, bool shift_only);
void randomize_parameter_value(graph::Node* node, int64_t index);

// [SECTION] Lists

struct Parameters_List_Entry {
    graph::Node* node = nullptr;
    std::map<int64_t, bool> parameters;
};
bool ui_parameters_parameters_list(qui2::Context& ctx, std::string_view title, std::string_view title_icon,
                                   std::span<const Parameters_List_Entry> entries, std::string_view empty_icon,
                                   std::string_view empty_text);

// [SECTION] Multi-node editing

std::vector<std::string> get_intersecting_strings(std::span<const std::vector<std::string>> lists);
std::string get_parameter_value_as_string(graph::Node* node, int64_t index);
// Whether some node's value differs from the first node's (strings by
// text, every other kind byte for byte).
bool parameter_values_differ(std::span<graph::Node* const> nodes, int64_t index);
void ui_parameters_multiedit(qui2::Context& ctx, std::span<graph::Node* const> nodes);

} // namespace app
