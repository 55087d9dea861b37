// The parameters panel section and the small shared pieces of the
// parameter editor.
//
// [SECTION] State
// [SECTION] Graph lookups
// [SECTION] Gathering
// [SECTION] Empty-state blocks
// [SECTION] Reset and randomize
// [SECTION] Filtered views
// [SECTION] Section

#include <algorithm>

#include "app/core/app_state.h"
#include "app/core/node_menu.h"
#include "app/core/panel_layout.h"
#include "app/core/ui_state.h"
#include "app/ui/parameters/ui_parameters_internal.h"
#include "qui2/common.h"
#include "qui2/control.h"
#include "qui2/control_draw.h"
#include "qui2/icons.h"
#include "qui2/layout.h"
#include "qui2/panel.h"
#include "qui2/popup.h"
#include "qui2/qprofiler/qprofiler.h"
#include "qui2/renderer/draw.h"
#include "qui2/search.h"
#include "qui2/shortcuts.h"
#include "qui2/widgets.h"
#include "qui2/window.h"

namespace app {

using qui2::Color_Id;
using qui2::Size_Id;
using qui2::Unit;
using qui2::Widget_Opt;

// [SECTION] State

Parameter_Highlight parameter_highlight;
// Handed to begin_section by address, matched against parameter labels in the filtered views and
// lists, and emptied by a tab change or by the Clear Search button.
std::string parameters_search_text;
// Lives across frames, which is how ui_parameters_section can compare this frame's active node and
// tab with those of the frame before.
Parameters_Panel_State parameters_panel;

// The active node is compared by id: a node made where a deleted one lived
// is a new active node.
int64_t parameters_requested_tab(bool favorites_command, bool parameters_command, uint64_t active_id,
                                 uint64_t last_active_id) {
    // The order of the tests is the priority. A command outranks a change of active node, so a
    // favorites command that arrives together with a newly selected node still opens Favorites.
    if (favorites_command) return PARAMETERS_TAB_FAVORITES;
    if (parameters_command) return PARAMETERS_TAB_NODE_DETAILS;
    // Losing the active node does not move the tab: with a last id of 5, an active id of 7 gives
    // Node Details, while 0 or 5 falls through to -1.
    if (active_id != 0 && active_id != last_active_id) return PARAMETERS_TAB_NODE_DETAILS;
    return -1;
}

// Turns a position in the button row back into a fixed meaning. The row is shorter on some tabs,
// so this mapping has to stay in step with the order in which ui_parameters_section pushes its
// buttons.
int64_t parameters_header_slot(int64_t old_tab, int64_t index, bool has_active_node) {
    // Only one button exists on the other tabs, so its index 0 becomes slot 2.
    if (old_tab != PARAMETERS_TAB_NODE_DETAILS) return index + 2; // only the fullscreen button
    // Without an active node the row is filter, fullscreen, so index 1 means fullscreen here and
    // "more" otherwise.
    if (index == 1 && !has_active_node) return 2;                 // "more" is missing
    return index;
}

// [SECTION] Graph lookups

graph::Graph_Context* parameters_graph() {
    // Looked up again on every call, so a caller sees the current project and must handle null
    // when none is open.
    Project* project = app_state().project;
    return project ? project->graph : nullptr;
}

// A linear scan over the graph's nodes. Id 0 stands for "no node" and is rejected before the scan,
// and a null graph is accepted, so callers can pass parameters_graph() straight in.
graph::Node* find_node_by_id(graph::Graph_Context* graph, uint64_t id) {
    if (!graph || id == 0) return nullptr;
    for (graph::Node* node : graph->nodes)
        if (node->id == id) return node;
    return nullptr;
}

// Resolves the stored id afresh on each call, so a selected id whose node has been deleted yields
// null instead of a stale pointer.
graph::Node* get_active_node() {
    graph::Graph_Context* graph = parameters_graph();
    return graph ? find_node_by_id(graph, graph->selected_node_id) : nullptr;
}

// Ids that match no node are dropped, so the result can be shorter than `ids`; callers have to
// count the returned nodes, not the ids. A null graph gives an empty list, and each id costs one
// scan of the graph.
std::vector<graph::Node*> get_graph_selected_nodes(graph::Graph_Context* graph, std::span<const uint64_t> ids) {
    std::vector<graph::Node*> out;
    for (uint64_t id : ids)
        if (graph::Node* node = find_node_by_id(graph, id)) out.push_back(node);
    return out;
}

// The colour of the type's icon entry; Text for a type without one.
qui2::Color node_type_accent(qui2::Context& ctx, const graph::Node* node) {
    // Both a null node and a type without an icon entry end up as a null icon here, so one
    // fallback covers the two cases.
    const Node_Icon* icon = node ? node_icon(node->variant.tag) : nullptr;
    return ctx.style.color(icon ? icon->color : Color_Id::Text);
}

// [SECTION] Gathering

std::vector<int64_t> get_params(graph::Node* node, std::string_view tab) {
    // Maps the tab's entries to parameter indices, keeping the tab's order. Entries can also be
    // tags such as "#captures", which are no parameter names; those are absent from the name map
    // and are left out. The node must not be null.
    std::vector<int64_t> out;
    for (const std::string& entry : graph::get_node_parameters(node, tab)) {
        auto found = node->info->parameter_name_map.find(entry);
        if (found != node->info->parameter_name_map.end()) out.push_back(found->second);
    }
    return out;
}

// Narrows get_params to the indices that have an automation entry, so the tab's order carries
// over.
std::vector<int64_t> get_automated_params(graph::Node* node, std::string_view tab) {
    std::vector<int64_t> out;
    for (int64_t index : get_params(node, tab))
        if (node->parameter_automation.contains(index)) out.push_back(index);
    return out;
}

// [SECTION] Empty-state blocks

void ui_parameters_empty_message(qui2::Context& ctx, std::string_view icon, std::string_view text) {
    qui2::layout_row(ctx, {Unit(0)}, {Unit(0)});
    const qui2::Rect area = qui2::layout_next(ctx);
    const int32_t block_h = qui2::resolve_unit(ctx, Unit(220));
    // Centres the block vertically: an area 500 high with a block of 220 starts it 140 down. In an
    // area shorter than the block the offset turns negative and the block overhangs equally at
    // both ends.
    qui2::Rect block{area.x, area.y + (area.h - block_h) / 2, area.w, block_h};
    // The pushed rectangle is what the following layout_next returns, so the icon and text rows
    // are laid out inside the centred block and not in the whole area.
    qui2::layout_push_rect(qui2::get_layout(ctx), block);
    qui2::push_layout(ctx, qui2::layout_next(ctx));
    qui2::push_size(ctx, Size_Id::Spacing_Y, Unit(0));
    qui2::layout_row(ctx, {Unit(0)}, {Unit(160)});
    const qui2::Rect icon_row = qui2::layout_next(ctx);
    // The icon stays square and centred: in a row 300 wide and 160 high the side is 160 and the
    // left offset is 70.
    const int32_t side = std::min(icon_row.w, icon_row.h);
    qui2::draw_icon_state(ctx, {icon_row.x + (icon_row.w - side) / 2, icon_row.y, side, side}, icon,
                          qui2::Icon_State::Normal);
    if (qui2::Font* font = ctx.style.fonts[size_t(qui2::Font_Id::Font)]) {
        qui2::layout_row(ctx, {Unit(0)}, {Unit(18)});
        // The message is wrapped at 320 units and each resulting line takes its own 18-unit row,
        // so a longer text grows downwards from the icon.
        for (std::string_view line : qui2::format_to_lines(*font, text, qui2::resolve_unit(ctx, Unit(320))))
            qui2::draw_control_text(ctx, qui2::layout_next(ctx), line, ctx.style.color(Color_Id::Text_Dim),
                                    qui2::Font_Id::Font, Widget_Opt::Text_Align_Center);
    }
    qui2::pop_size(ctx);
    qui2::pop_layout(ctx);
}

bool ui_parameters_empty_node_details(qui2::Context& ctx) {
    // True means the empty state was drawn and the caller should draw nothing more; false means
    // there is an active node, so get_active_node is non-null right afterwards.
    if (get_active_node()) return false;
    // Clips to the rectangle laid out last, so the caller must have made the target cell
    // ctx.last_rect before calling.
    qui2::push_clip_rect(ctx, ctx.last_rect, true, Widget_Opt::No_Round_Corners);
    ui_parameters_empty_message(
        ctx, "empty_node_details",
        "To view and edit parameters of a node, select a single node from the Node Graph panel. ");
    qui2::pop_clip_rect(ctx);
    return true;
}

std::string no_search_results_text(std::string_view search) {
    // A string_view need not end in a null character, so the length is passed along through
    // "%.*s", which expects it as an int.
    return base::format("No parameters on this node match the search term \"%.*s\"", int(search.size()),
                        search.data());
}

void ui_parameters_no_search_results(qui2::Context& ctx) {
    ui_parameters_empty_message(ctx, "no_search_results", no_search_results_text(parameters_search_text));
    // The last text row is the layout's last rectangle.
    const qui2::Rect last = ctx.last_rect;
    // The button goes centred below the last text row: with a row 300 wide and a button of 90 it
    // starts 105 from the row's left edge, one Spacing_Y under it.
    const int32_t w = qui2::resolve_unit(ctx, Unit(90));
    const int32_t h = ctx.style.size(Size_Id::Height);
    qui2::layout_push_rect(qui2::get_layout(ctx),
                           {last.x + (last.w - w) / 2, last.y + last.h + ctx.style.size(Size_Id::Spacing_Y), w, h});
    if (has(qui2::button(ctx, "Clear Search", {}, Widget_Opt::Text_Align_Center | Widget_Opt::Hand_Cursor),
            qui2::Control_Result::Submit))
        parameters_search_text.clear();
}

// [SECTION] Reset and randomize

void reset_or_randomize_parameters(graph::Node* node, std::span<const std::string> tab_entries, bool tab_scope,
                                   bool randomize) {
    // Callers pass get_active_node() unchecked, so null is an ordinary input and means there is
    // nothing to change.
    if (!node) return;
    std::vector<int64_t> indices;
    // With tab scope only the given entries count, so an empty `tab_entries` changes nothing; it
    // does not widen to the whole node.
    if (tab_scope) {
        for (const std::string& entry : tab_entries) {
            auto found = node->info->parameter_name_map.find(entry);
            if (found != node->info->parameter_name_map.end()) indices.push_back(found->second);
        }
    } else {
        for (int64_t i = 0; i < int64_t(node->info->parameters.size()); i++) indices.push_back(i);
    }
    for (int64_t index : indices) {
        if (randomize) randomize_parameter_value(node, index);
        else graph::set_parameter_to_default(node, index);
    }
}

// [SECTION] Filtered views

namespace {

// The rows of one node matching the search, grouped under tab captions;
// the timeline-only view lists keyed parameters only. Returns whether a row
// was drawn.
bool filtered_rows(qui2::Context& ctx, graph::Node* node, bool timeline_only) {
    const std::vector<std::string> tabs = graph::get_node_tabs(node);
    // A node without tabs reports one tab with an empty name. That case must not get a caption,
    // since the caption would be blank.
    const bool has_tabs = !(tabs.size() == 1 && tabs[0].empty());
    bool any = false;
    for (size_t i = 0; i < tabs.size(); i++) {
        // Gives each tab its own id scope, so a parameter listed under two tabs does not produce
        // the same widget ids twice. The + 1 keeps the first tab's value from being a null
        // pointer.
        qui2::push_id_raw(ctx, qui2::get_id_ptr(ctx, reinterpret_cast<const void*>(i + 1)));
        const std::vector<int64_t> indices =
            timeline_only ? get_automated_params(node, tabs[i]) : get_params(node, tabs[i]);
        bool first = true;
        for (int64_t index : indices) {
            // The user's rename, when there is one, replaces the type's label for the search, so a
            // renamed parameter is found by its new name only.
            auto label_override = node->parameter_label_overrides.find(index);
            const std::string& label = label_override != node->parameter_label_overrides.end()
                                           ? label_override->second
                                           : graph::parameter_info(node, index).label;
            qui2::Search_Match_Result match = qui2::search_match(label, parameters_search_text);
            if (!match.matched) continue;
            // The caption waits for the first matching row, so a tab in which nothing matches
            // leaves no heading behind. An untabbed node in the timeline view takes one layout
            // cell in its place.
            if (first) {
                if (has_tabs) ui_parameters_node_group_header(ctx, tabs[i], {}, Widget_Opt::No_Interact);
                else if (timeline_only) qui2::layout_next(ctx);
                first = false;
            }
            ui_parameters_param_row(ctx, node, index, match.ranges, Widget_Opt::None);
            any = true;
        }
        qui2::pop_id(ctx);
    }
    return any;
}

// The timeline-only and the search-filtered views of the active node.
void filtered_view(qui2::Context& ctx, bool timeline_only) {
    // Each way out of this function has to pop this layout, including the early return for the
    // empty state.
    qui2::push_layout(ctx, qui2::layout_next(ctx));
    if (ui_parameters_empty_node_details(ctx)) {
        qui2::pop_layout(ctx);
        return;
    }
    graph::Node* node = get_active_node();
    qui2::push_color(ctx, Color_Id::Dynamic_Accent, node_type_accent(ctx, node));
    qui2::Rect head = qui2::layout_next(ctx);
    const int32_t px = ctx.style.size(Size_Id::Content_Padding_X), py = ctx.style.size(Size_Id::Padding_Y);
    // The padding is taken off both sides and clamped at zero: a width of 10 with a padding of 8
    // would otherwise become -6.
    head = {head.x + px, head.y + py, std::max(0, head.w - 2 * px), std::max(0, head.h - 2 * py)};
    qui2::push_layout(ctx, head);
    ui_parameters_node_header(ctx, *node, timeline_only ? "(Timeline Parameters)" : "");
    qui2::pop_layout(ctx);

    const std::vector<std::string> tabs = graph::get_node_tabs(node);
    const bool has_tabs = !(tabs.size() == 1 && tabs[0].empty());
    qui2::layout_row(ctx, {Unit(0)}, {Unit(0)});
    // Needed only while begin_panel runs, and popped right after it so that the rows inside keep
    // the normal background colour.
    qui2::push_color(ctx, Color_Id::Background, ctx.style.color(Color_Id::Background3));
    // Both branches push a size, even though the second repeats the current value, so that the
    // single pop_size at the end is matched on either path.
    if (timeline_only || has_tabs) qui2::push_size(ctx, Size_Id::Content_Padding_Y, Unit(0));
    else qui2::push_size(ctx, Size_Id::Content_Padding_Y, Unit(Size_Id::Content_Padding_Y));
    qui2::begin_panel(ctx, "#parameters", Widget_Opt::No_Round_Corners);
    qui2::pop_color(ctx);

    const bool any = filtered_rows(ctx, node, timeline_only);
    if (any) {
        qui2::layout_next(ctx);
    } else if (timeline_only && parameters_search_text.empty()) {
        ui_parameters_empty_message(ctx, "empty_keyframes",
                                    "This is a quick access list of the parameters on this node controlled by the "
                                    "timeline. This node currently has no parameters controlled by the timeline.");
    } else {
        ui_parameters_no_search_results(ctx);
        if (!timeline_only) qui2::layout_next(ctx);
    }
    qui2::end_panel(ctx);
    qui2::pop_size(ctx);
    qui2::pop_color(ctx);
    qui2::pop_layout(ctx);
}

// Node Details without a search: the active node, several nodes of one
// type, or the empty state. Returns the current tab's entries.
std::vector<std::string> selection_view(qui2::Context& ctx) {
    // Stays empty unless the single-node view is drawn; the multi-node and empty states return it
    // as it is.
    std::vector<std::string> tab_entries;
    const qui2::Rect body = qui2::layout_next(ctx);
    qui2::push_layout(ctx, body);
    std::vector<graph::Node*> selected =
        get_graph_selected_nodes(parameters_graph(), ui_state().graph_selected_node_ids);

    // The size test matters because the loop alone would leave the flag true for an empty
    // selection. One node of any other kind then turns it off.
    bool all_exports = selected.size() >= 2;
    for (graph::Node* node : selected)
        if (node->info->type != graph::Node_Kind::Export_Image && node->info->type != graph::Node_Kind::Export_VDB)
            all_exports = false;
    bool export_all = false;
    if (all_exports) {
        const int32_t w = qui2::resolve_unit(ctx, Unit(84));
        const int32_t px = ctx.style.size(Size_Id::Content_Padding_X), py = ctx.style.size(Size_Id::Content_Padding_Y);
        // Pins the button to the top right corner of the body: at body.x 0, a width of 400, a
        // padding of 8 and a button of 84 it starts at 308 and ends at 392.
        qui2::layout_push_rect(qui2::get_layout(ctx),
                               {body.x + body.w - px - w, body.y + py, w, ctx.style.size(Size_Id::Height)});
        export_all = has(qui2::button(ctx, "Export All", "export_all", Widget_Opt::No_Ellipses | Widget_Opt::Hand_Cursor),
                         qui2::Control_Result::Submit);
        if (export_all) qui2::perform_shortcut(ctx, "export-selected");
    }

    // A selection of mixed types falls through to the active node alone, since only nodes of one
    // type share a parameter list that can be edited together.
    if (selected.size() >= 2 && graph::are_all_nodes_the_same_type(selected)) {
        ui_parameters_multiedit(ctx, selected);
    } else {
        // The empty state clips to the body cell laid out last.
        ctx.last_rect = body;
        if (!ui_parameters_empty_node_details(ctx)) tab_entries = ui_parameters_node(ctx, *get_active_node());
    }
    qui2::pop_layout(ctx);
    return tab_entries;
}

void list_tab(qui2::Context& ctx, graph::Graph_Context* graph, bool favorites) {
    std::vector<Parameters_List_Entry> entries;
    if (graph)
        for (graph::Node* node : graph->nodes) {
            // Entries are rebuilt on every call and hold plain node pointers, so they must not be
            // kept beyond it. A node with nothing to list is left out.
            Parameters_List_Entry entry{node, {}};
            if (favorites)
                for (const auto& [index, on] : node->parameter_favorites) entry.parameters[index] = true;
            else
                for (const auto& [index, automation] : node->parameter_automation) entry.parameters[index] = true;
            if (!entry.parameters.empty()) entries.push_back(std::move(entry));
        }
    // A true result from the list means Clear All was pressed. It is applied to every node of the
    // graph, including those whose rows the search text is hiding.
    if (favorites) {
        if (ui_parameters_parameters_list(ctx, "Favorites", "star", entries, "empty_favorites",
                                          "This is a quick access list of items. Add your most frequently used "
                                          "items here by clicking on the star icon on the right of each item. ") &&
            graph)
            for (graph::Node* node : graph->nodes) node->parameter_favorites.clear();
    } else {
        if (ui_parameters_parameters_list(ctx, "Timeline", "keyframed", entries, "empty_keyframes",
                                          "This is a quick access list of all the parameters controlled by the "
                                          "timeline. No parameters are currently controlled by the timeline.") &&
            graph)
            for (graph::Node* node : graph->nodes) graph::remove_all_automation(node);
    }
}

void auxiliary_menu(qui2::Context& ctx, qui2::Rect body, std::span<const std::string> tab_entries) {
    const uint64_t id = qui2::get_id(ctx, "#node_details_auxillary_menu");
    // While the popup is open its top edge is held at the top of the body. It was opened at the
    // mouse, and only the vertical position is overridden here.
    if (qui2::Window* w = qui2::get_window_by_id(ctx, id, Widget_Opt::Closed); w && w->open) w->rect.y = body.y;
    const bool began = qui2::begin_popup(ctx, "#node_details_auxillary_menu");
    if (!began) {
        // end_popup is called on this path too and is told through `began` that the popup did not
        // open.
        qui2::end_popup(ctx, began);
        return;
    }
    const Widget_Opt opts = Widget_Opt::No_Round_Corners | Widget_Opt::Hand_Cursor;
    const bool reset_node = has(qui2::menu_item(ctx, "Reset Node", {}, "value_reset", opts), qui2::Control_Result::Submit);
    qui2::push_size(ctx, Size_Id::Spacing_Y, Unit(1));
    const bool random_node =
        has(qui2::menu_item(ctx, "Randomize Node", {}, "value_random", opts), qui2::Control_Result::Submit);
    qui2::pop_size(ctx);
    const bool reset_tab = has(qui2::menu_item(ctx, "Reset Tab", {}, "value_reset", opts), qui2::Control_Result::Submit);
    const bool random_tab =
        has(qui2::menu_item(ctx, "Randomize Tab", {}, "value_random", opts), qui2::Control_Result::Submit);
    // Two flags carry the four commands: Reset Tab gives scope true and randomize false, Randomize
    // Node gives false and true. The tab commands win in both expressions, so scope and action
    // come from the same item.
    if (reset_node || random_node || reset_tab || random_tab)
        reset_or_randomize_parameters(get_active_node(), tab_entries, reset_tab || random_tab,
                                      random_tab || (!reset_tab && random_node));
    qui2::end_popup(ctx, began);
}

} // namespace

// [SECTION] Section

void ui_parameters_section(qui2::Context& ctx, qui2::panel_tree::Panel_Tree* tree) {
    qprofiler::Cpu_Zone zone("UI: Parameters Section", MV_HERE);
    Parameters_Panel_State& panel = parameters_panel;
    Ui_State& ui = ui_state();
    const qui2::panel_tree::Handle leaf = ui_begin_panel_by_name(ctx, tree, PANEL_PARAMETERS);
    ui_panel_fullscreen_under_mouse(ctx, FULLSCREEN_PARAMETERS);
    qui2::layout_row(ctx, {Unit(0)}, {Unit(0)});
    qui2::begin_panel(ctx, "#parameters-panel",
                      Widget_Opt::No_Content_Padding | Widget_Opt::No_Scrollbar_X | Widget_Opt::No_Scrollbar_Y);

    // A mouse press inside the visible area makes this panel the target of the general "search"
    // shortcut, which is then relayed as this panel's own search command and, further down, as the
    // section's.
    if (ctx.io.mouse_pressed != 0 && qui2::mouse_over(ctx, qui2::get_clip_rect(ctx)))
        ctx.io.shortcuts.active_panel = &qui2::get_current_panel(ctx);
    if (ctx.io.shortcuts.active_panel == &qui2::get_current_panel(ctx) && qui2::shortcut_performed(ctx, "search"))
        qui2::perform_shortcut(ctx, "search-node-details");

    graph::Node* active = get_active_node();
    const bool to_favorites = qui2::shortcut_performed(ctx, "switch-tab-to-favorites");
    const bool to_parameters = qui2::shortcut_performed(ctx, "switch-tab-to-parameters");
    const uint64_t active_id = active ? active->id : 0;
    // The previous id has to be read before the next line overwrites it; in the other order a
    // change of active node would go unnoticed.
    const int64_t requested = parameters_requested_tab(to_favorites, to_parameters, active_id, panel.last_active_node_id);
    panel.last_active_node_id = active_id;
    if (qui2::shortcut_performed(ctx, "search-node-details")) qui2::perform_shortcut(ctx, "search-section");

    std::vector<qui2::Section_Button> buttons;
    const qui2::Section_Button filter{panel.show_timeline_parameters_only ? "keyframe_solid" : "keyframe_outline",
                                      "Show timeline controlled parameters only"};
    const qui2::Section_Button more{"more", "Additional Parameter Operations"};
    const qui2::Section_Button fullscreen{
        ui.fullscreen_panel_id == FULLSCREEN_PARAMETERS ? "exit_fullscreen" : "enter_fullscreen",
        "Toggle panel fullscreen"};
    // The buttons follow last frame's tab, because the tab group that reports the current one has
    // not run yet.
    if (panel.parameters_tab == PARAMETERS_TAB_NODE_DETAILS) {
        buttons.push_back(filter);
        if (active) buttons.push_back(more);
    }
    buttons.push_back(fullscreen);

    const qui2::Section_Result section = qui2::begin_section(ctx, "#parameters", &parameters_search_text, buttons);
    static constexpr std::string_view TAB_TITLES[] = {"Node Details", "Favorites", "Timeline"};
    const qui2::Tab_Result tabs = qui2::section_tab_group(ctx, "#parameters", TAB_TITLES, requested);
    const qui2::Rect body = qui2::layout_next(ctx);
    qui2::push_layout(ctx, body);

    // Clicks are decoded while panel.parameters_tab still holds the value the buttons were built
    // from. Updating the tab first could make a click on fullscreen count as a click on the
    // filter.
    if (has(section.result, qui2::Control_Result::Submit)) {
        // Index -1 is no button: it starts a drag of this panel's leaf in the dock tree. There is
        // no tree to drag in while the panel is shown alone.
        if (section.index == -1) {
            if (tree) tree->dragged_leaf = leaf;
        } else if (section.index >= 0) {
            const int64_t slot = parameters_header_slot(panel.parameters_tab, section.index, active != nullptr);
            if (slot == 0) {
                panel.show_timeline_parameters_only = !panel.show_timeline_parameters_only;
            } else if (slot == 1) {
                qui2::open_popup_at_mouse(ctx, "#node_details_auxillary_menu");
            } else if (slot == 2) {
                ui.fullscreen_panel_id =
                    ui.fullscreen_panel_id == FULLSCREEN_PARAMETERS ? FULLSCREEN_NONE : FULLSCREEN_PARAMETERS;
            }
        }
    }
    // Done before the views are drawn, so the newly opened tab shows its unfiltered content in
    // this same frame.
    if (has(tabs.result, qui2::Control_Result::Change)) parameters_search_text.clear();
    panel.parameters_tab = tabs.index;

    std::vector<std::string> tab_entries;
    qui2::layout_row(ctx, {Unit(0)}, {Unit(0)});
    switch (panel.parameters_tab) {
    case PARAMETERS_TAB_TIMELINE: list_tab(ctx, parameters_graph(), false); break;
    case PARAMETERS_TAB_FAVORITES: list_tab(ctx, parameters_graph(), true); break;
    default:
        // The timeline filter is tested before the search text, and its view applies the search
        // itself, so the two combine. An unfiltered selection view needs both to be off.
        if (panel.show_timeline_parameters_only) filtered_view(ctx, true);
        else if (parameters_search_text.empty()) tab_entries = selection_view(ctx);
        else filtered_view(ctx, false);
        break;
    }
    qui2::pop_layout(ctx);

    // Runs after the views because Reset Tab and Randomize Tab act on the entries that
    // selection_view has just returned.
    auxiliary_menu(ctx, body, tab_entries);
    qui2::end_section(ctx);
    qui2::end_panel(ctx);
}

} // namespace app
