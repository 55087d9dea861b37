// The body of the Favorites and Timeline tabs: the chosen parameters of
// many nodes in one scrolling list, each node under a heading that selects
// it, filtered by the panel's search text.

#include "app/ui/parameters/ui_parameters_internal.h"
#include "qui2/control.h"
#include "qui2/layout.h"
#include "qui2/panel.h"
#include "qui2/search.h"
#include "qui2/widgets.h"

namespace app {

using qui2::Color_Id;
using qui2::Size_Id;
using qui2::Unit;
using qui2::Widget_Opt;

namespace {

// One row that passed the search, kept until the whole node has been examined, with the matched
// label ranges that the row highlights.
struct Parameters_List_Row {
    int64_t parameter_index = 0;
    std::vector<std::array<int64_t, 2>> match_ranges;
};

// Makes the node the active one and brings it to the front of the graph.
void select_listed_node(graph::Node* node) {
    graph::Graph_Context* graph = parameters_graph();
    if (!graph) return;
    graph->selected_node_id = node->id;
    // A node already in front keeps its place, so repeated clicks do not run the counter up. With
    // the top at 9, a node at 4 moves to 10 and the top becomes 10 as well.
    if (node->z_index != graph->top_z_index) node->z_index = ++graph->top_z_index;
}

} // namespace

// Reports only whether Clear All was pressed; removing the favorites or the automation is left to
// the caller.
bool ui_parameters_parameters_list(qui2::Context& ctx, std::string_view title, std::string_view title_icon,
                                   std::span<const Parameters_List_Entry> entries, std::string_view empty_icon,
                                   std::string_view empty_text) {
    qui2::push_layout(ctx, qui2::layout_next(ctx));
    qui2::Rect head = qui2::layout_next(ctx);
    const int32_t px = ctx.style.size(Size_Id::Content_Padding_X), py = ctx.style.size(Size_Id::Padding_Y);
    head = {head.x + px, head.y + py, std::max(0, head.w - 2 * px), std::max(0, head.h - 2 * py)};
    qui2::push_layout(ctx, head);
    qui2::header(ctx, title, "", title_icon, "");
    // Lays out the header's rectangle a second time to reserve a 70-unit cell at its right, 12
    // units down, for the Clear All button. Whether the button is needed is known only after the
    // rows have been drawn.
    qui2::layout_push_rect(qui2::get_layout(ctx), ctx.last_rect);
    qui2::push_layout(ctx, qui2::layout_next(ctx));
    qui2::layout_row(ctx, {Unit(0)}, {Unit(12)});
    qui2::layout_next(ctx);
    qui2::layout_row(ctx, {Unit(0), Unit(70)}, {Unit(Size_Id::Height)});
    qui2::layout_next(ctx);
    const qui2::Rect clear_cell = qui2::layout_next(ctx);
    qui2::pop_layout(ctx);
    qui2::pop_layout(ctx);

    qui2::layout_row(ctx, {Unit(0)}, {Unit(0)});
    qui2::push_color(ctx, Color_Id::Background, ctx.style.color(Color_Id::Background3));
    qui2::push_size(ctx, Size_Id::Content_Padding_Y, Unit(0));
    qui2::begin_panel(ctx, "#parameters", Widget_Opt::No_Round_Corners);
    qui2::pop_color(ctx);

    bool shown_any = false;
    for (const Parameters_List_Entry& entry : entries) {
        if (entry.parameters.empty()) continue;
        graph::Node* node = entry.node;
        // Rows of different nodes can share a parameter index, so the node's address separates
        // their widget ids.
        qui2::push_id_ptr(ctx, node);
        qui2::push_color(ctx, Color_Id::Dynamic_Accent, node_type_accent(ctx, node));
        std::vector<Parameters_List_Row> rows;
        // Walks the type's parameters instead of the map, so an index the type does not have is
        // skipped and the lookup of the label stays in range.
        for (int64_t i = 0; i < int64_t(node->info->parameters.size()); i++) {
            auto kept = entry.parameters.find(i);
            if (kept == entry.parameters.end() || !kept->second) continue;
            auto label_override = node->parameter_label_overrides.find(i);
            const std::string& label = label_override != node->parameter_label_overrides.end()
                                           ? label_override->second
                                           : node->info->parameters[size_t(i)].label;
            qui2::Search_Match_Result match = qui2::search_match(label, parameters_search_text);
            if (match.matched) rows.push_back({i, std::move(match.ranges)});
        }
        // Rows are collected before anything is drawn, so a node without a match shows no heading.
        if (!rows.empty()) {
            // Selecting a node that was not active also leaves this tab: on its next frame the
            // panel sees a new active id and requests Node Details.
            if (has(ui_parameters_node_group_header(ctx, node_title(node), get_node_icon_name(node, false),
                                                    Widget_Opt::Hand_Cursor),
                    qui2::Control_Result::Submit))
                select_listed_node(node);
            for (size_t k = 0; k < rows.size(); k++) {
                // Ids count positions among the matching rows, starting at 1 so that the pointer
                // value is not null.
                qui2::push_id_raw(ctx, qui2::get_id_ptr(ctx, reinterpret_cast<const void*>(k + 1)));
                ui_parameters_param_row(ctx, node, rows[k].parameter_index, rows[k].match_ranges, Widget_Opt::None);
                qui2::pop_id(ctx);
            }
            shown_any = true;
        }
        qui2::pop_color(ctx);
        qui2::pop_id(ctx);
    }
    // An empty list has two causes: without a search text the tab's own message explains it, and
    // with one the search is named and can be cleared.
    if (shown_any) qui2::layout_next(ctx);
    else if (parameters_search_text.empty()) ui_parameters_empty_message(ctx, empty_icon, empty_text);
    else ui_parameters_no_search_results(ctx);
    qui2::end_panel(ctx);
    qui2::pop_size(ctx);

    bool cleared = false;
    // Drawn after the list panel has ended, into the header cell reserved above, and only when
    // there are rows on show.
    if (shown_any) {
        qui2::layout_push_rect(qui2::get_layout(ctx), clear_cell);
        cleared = has(qui2::button(ctx, "Clear All", {}, Widget_Opt::Text_Align_Center | Widget_Opt::Hand_Cursor),
                      qui2::Control_Result::Submit);
    }
    qui2::pop_layout(ctx);
    return cleared;
}

} // namespace app
