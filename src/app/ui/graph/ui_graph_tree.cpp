// The graph tree beside the graph: one row per node in the graph's order,
// each opening onto the nodes that feed it, to any depth. Rows show the
// selection, carry a selection dot and a context menu.

#include <algorithm>
#include <unordered_set>

#include "app/core/node_menu.h"
#include "app/ui/graph/ui_graph.h"
#include "qui2/control.h"
#include "qui2/layout.h"
#include "qui2/popup.h"
#include "qui2/renderer/draw.h"
#include "qui2/search.h"
#include "qui2/widgets.h"

namespace app {

using qui2::Color_Id;
using qui2::Rect;
using qui2::Widget_Opt;

// Draws one row for a node and, while that row is open, calls itself for the nodes linked into its
// inputs, so the tree unrolls by recursion. The children are drawn before the row's tooltip,
// selection dot and menu, which therefore work from a rectangle saved ahead of the recursion. The
// dot and the select items change the shared selection at once, while deletion only queues the
// node's id in the same state. A title that fails the search draws nothing, neither the row nor
// what lies beneath it.
void ui_graph_tree_node(qui2::Context& ctx, Ui_Graph_State& state, graph::Node* node, int32_t depth,
                        const std::string& search) {
    qui2::Io& io = ctx.io;
    const std::string_view name = node_title(node);
    const qui2::Search_Match_Result match = qui2::search_match(name, search);
    if (!match.matched) return;
    // Pushed after the search test, so the early return has nothing to pop; every path from here
    // on reaches the pop_id at the end.
    qui2::push_id_raw(ctx, node->id);

    const Ui_Graph_Node_Group key = Ui_Graph_Node_Group::of(node);
    const bool selected = state.selection.selected.contains(key);
    {
        const Rect next = qui2::layout_next_visible(ctx);
        if (selected) qui2::draw_rect(ctx, next, ctx.style.color(Color_Id::Selected));
        else if (depth == 1) qui2::draw_rect(ctx, next, ctx.style.color(Color_Id::Background2));
        else if (depth >= 2) qui2::draw_rect(ctx, next, ctx.style.color(Color_Id::Background3));
    }
    bool any_link = false;
    for (const graph::Input_Pin* pin : node->inputs) any_link = any_link || !pin->links.empty();
    Widget_Opt opts = Widget_Opt::Hand_Cursor | Widget_Opt::No_Round_Corners;
    if (!any_link) opts |= Widget_Opt::No_Toggle;
    const std::string icon = get_node_icon_name(node, false);
    const std::string label = std::string(name) + "###row";
    const bool open = qui2::begin_treenode(ctx, label, icon, false, match.ranges, {}, "node-context-menu", opts);
    // Saved now because drawing the children moves ctx.last_rect on to their rows.
    Rect row = ctx.last_rect;
    if (open) {
        // A node that feeds two pins of this one gets a single child row. The set belongs to this
        // row alone, so the same node can still appear again under another parent.
        std::unordered_set<const graph::Node*> shown;
        for (const graph::Input_Pin* pin : node->inputs)
            for (const graph::Output_Pin* link : pin->links) {
                graph::Node* upstream = link->parent;
                if (!upstream || shown.contains(upstream)) continue;
                shown.insert(upstream);
                // The caller's search text is not handed down: it filters the row it was given
                // for, not the nodes beneath.
                ui_graph_tree_node(ctx, state, upstream, depth + 1, std::string());
            }
    }
    qui2::end_treenode(ctx, open);

    // The row across the visible width of the list.
    const Rect clip = qui2::get_clip_rect(ctx);
    // Stretched far past both edges, then cut to the clip rectangle. With a clip from 100 to 400
    // and a row at 140, x0 is 100, x1 is 400 and the width 300, whatever the row's indent.
    Rect wide{row.x - 1000000, row.y, row.w + 2000000, row.h};
    {
        const int32_t x0 = std::max(wide.x, clip.x), x1 = std::min(wide.x + wide.w, clip.x + clip.w);
        wide = {x0, row.y, std::max(0, x1 - x0), row.h};
    }
    const bool over_row = qui2::mouse_over(ctx, wide);
    if (wide.w < qui2::resolve_unit(ctx, 110) && over_row && io.mouse_down == 0) {
        ctx.last_rect = wide;
        qui2::tooltip(ctx, name, icon, true, false);
    }

    // The selection dot.
    const bool pressed_inside = qui2::point_in_rect(wide, io.mouse_pressed_pos);
    // An unselected row shows its dot on hover only, and with a button held only if the press
    // began in this row, so dragging across the list does not light up dots.
    if (selected || (over_row && (io.mouse_down == 0 || pressed_inside))) {
        qui2::push_layout(ctx, wide);
        qui2::layout_row(ctx, {qui2::Unit(0), qui2::Unit(-24)}, {qui2::Unit(-std::max(1, wide.h))});
        qui2::layout_next(ctx);
        bool on = selected;
        if (has(qui2::icon_toggle(ctx, "##selected", &on, "selected_dot", "selected_dot_active",
                                  Widget_Opt::Hand_Cursor | Widget_Opt::No_Frame),
                qui2::Control_Result::Change)) {
            // Without Ctrl the click replaces the selection: on an unselected row only this node
            // stays, on a selected one nothing does. With Ctrl only this node is added or removed.
            if (!(io.modifiers & qui2::bit(qui2::Modifier_Key::Ctrl))) state.selection.selected.clear();
            if (on) {
                qui2::select(state.selection, key);
                if (io.modifiers & qui2::bit(qui2::Modifier_Key::Shift))
                    ui_graph_select_all_connected_nodes(state, node, graph::Node_Traversal_Direction::Upstream);
            } else {
                state.selection.selected.erase(key);
            }
        }
        qui2::pop_layout(ctx);
    }

    // The row's context menu (opened by the tree node on a right click).
    const bool began = qui2::begin_popup(ctx, "node-context-menu");
    if (began) {
        const Widget_Opt item_opts = Widget_Opt::Hand_Cursor | Widget_Opt::No_Round_Corners;
        // Removing the node now would change the graph under the walk that
        // draws the rows; the panel removes it at the end of its frame.
        if (has(qui2::menu_item(ctx, "Delete Node", {}, {}, item_opts), qui2::Control_Result::Submit))
            state.pending_node_deletions.push_back(node->id);
        // A row's parent in the tree is the node it feeds, so parents are found by walking
        // downstream and children by walking upstream.
        if (has(qui2::menu_item(ctx, "Select Parents", {}, {}, item_opts), qui2::Control_Result::Submit))
            ui_graph_select_all_connected_nodes(state, node, graph::Node_Traversal_Direction::Downstream);
        if (has(qui2::menu_item(ctx, "Select Children", {}, {}, item_opts), qui2::Control_Result::Submit))
            ui_graph_select_all_connected_nodes(state, node, graph::Node_Traversal_Direction::Upstream);
    }
    qui2::end_popup(ctx, began);
    qui2::pop_id(ctx);
}

} // namespace app
