// The graph editor's command step: the panel's shortcuts turned into the
// commands of the clipboard, arranging, comments and selection, the export
// of the selected nodes, and the guided tour's node selection.
//
// [SECTION] Export
// [SECTION] Command step
// [SECTION] Guided tour

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "app/core/app_state.h"
#include "app/core/dialog.h"
#include "app/core/guided_tour.h"
#include "app/core/ui_state.h"
#include "app/export/export_simulation.h"
#include "app/ui/graph/ui_graph_menus.h"
#include "graph/node_capture.h"
#include "graph/node_export_image.h"
#include "graph/node_export_vdb.h"
#include "qui2/control.h"
#include "qui2/layout.h"
#include "qui2/renderer/draw.h"
#include "qui2/shortcuts.h"
#include "qui2/split_view.h"
#include "serialize/graph_io.h"

namespace app {

// [SECTION] Export

void export_selected_nodes(std::span<graph::Node* const> nodes) {
    if (nodes.empty()) return;
    // A single node of another kind, or one without info, ends the export for the whole selection,
    // and no dialog is shown for it.
    for (const graph::Node* n : nodes)
        if (!n->info || (n->info->type != graph::Node_Kind::Export_Image && n->info->type != graph::Node_Kind::Export_VDB))
            return;
    // The paths of all nodes are checked before export_init runs, so one empty filepath stops the
    // export of the others too, and the dialog appears at most once.
    for (graph::Node* n : nodes) {
        const std::string* path = nullptr;
        if (auto* image = graph::node_try_cast<graph::Node_Export_Image>(n)) path = &image->filepath;
        else if (auto* vdb = graph::node_try_cast<graph::Node_Export_VDB>(n)) path = &vdb->filepath;
        if (path && path->empty()) {
            show_dialog("Export Error", "Cannot Export",
                        nodes.size() == 1 ? "Export failed as the node has not set the filepath"
                                          : "Export failed as at least 1 node does has not set the filepath",
                        "popup_error", {"Okay"});
            return;
        }
    }
    App_State& app = app_state();
    if (!app.project) return;
    Export_Environment environment = application_export_environment(app);
    export_init(export_state(), environment, nodes, false, true);
}

// [SECTION] Command step

void ui_graph_commands(qui2::Context& ctx, Ui_Graph_State& state, graph::Graph_Context& graph) {
    qui2::Io& io = ctx.io;
    const double header = ctx.style.size(qui2::Size_Id::Height);
    // Screen pixels become graph coordinates here: with the mouse at x 500, a body origin of 100
    // and a view scale of 2, the result is (500 - 100) / 2 = 200. Paste and duplicate place their
    // items at this point.
    const std::array<double, 2> mouse{(io.mouse_pos.x - state.body_origin[0]) / state.view_scale,
                                      (io.mouse_pos.y - state.body_origin[1]) / state.view_scale};
    // True just in the frame in which the shortcut arms the mode, so that the drawing mode can
    // tell that frame from the later ones.
    bool comment_switched_on = false;
    if (qui2::point_in_rect(state.view_rect, io.mouse_pos)) {
        add_status_bar_item("Ctrl+Click", "Select Multiple");
        add_status_bar_item("MouseWheel", "Zoom In/Out");
        add_status_bar_item("MiddleClick", "Pan");
        add_status_bar_item("RightClick", "Add Node");
    }
    // The null test comes first because an unset panel would otherwise equal an unset active
    // panel, and the editing commands would run for it.
    if (state.panel && io.shortcuts.active_panel == state.panel) {
        if (const std::string chord = qui2::command_chord_text(io.shortcuts, "create-comment"); !chord.empty())
            add_status_bar_item(chord, "Create Comment");
        if (qui2::shortcut_performed(ctx, "delete")) {
            for (graph::Node* n : get_selected_nodes(state.selection)) graph::remove_node(&graph, n, true);
            for (graph::Group* g : get_selected_groups(state.selection)) graph::remove_group(&graph, g);
            // The group may be one of those just removed, and the comment editor reads and writes
            // through this pointer. Clearing it also makes comment_editor close its window.
            state.menu_group = nullptr;
            ui_graph_forget_removed_items(state, graph);
        }
        if (qui2::shortcut_performed(ctx, "select-all")) {
            state.selection.selected.clear();
            for (graph::Node* n : graph.nodes) qui2::select(state.selection, Ui_Graph_Node_Group::of(n));
            for (graph::Group* g : graph.groups) qui2::select(state.selection, Ui_Graph_Node_Group::of(g));
        }
        if (qui2::shortcut_performed(ctx, "select-upstream"))
            for (graph::Node* n : get_selected_nodes(state.selection))
                ui_graph_select_all_connected_nodes(state, n, graph::Node_Traversal_Direction::Upstream);
        if (qui2::shortcut_performed(ctx, "select-downstream"))
            for (graph::Node* n : get_selected_nodes(state.selection))
                ui_graph_select_all_connected_nodes(state, n, graph::Node_Traversal_Direction::Downstream);
        if (qui2::shortcut_performed(ctx, "edit-parameters")) {
            // Works from graph.selected_node_id, not from the panel's selection set. Id 0 stands
            // for no node, and an id that matches nothing leaves no window request behind.
            for (const graph::Node* n : graph.nodes)
                if (n->id == graph.selected_node_id && graph.selected_node_id != 0) {
                    ui_state().window_open_request = node_parameters_window_label(*n);
                    break;
                }
        }
        if (qui2::shortcut_performed(ctx, "search")) qui2::perform_shortcut(ctx, "search-node-graph");
        if (qui2::shortcut_performed(ctx, "create-comment")) {
            const std::vector<graph::Node*> nodes = get_selected_nodes(state.selection);
            // Selected nodes get their comment at once. Without them the flag is armed and
            // outlives this frame; repeating the command while it is set changes nothing. Selected
            // groups alone count as no nodes here.
            if (!nodes.empty()) create_comment_around_nodes(state, graph, nodes, header);
            else if (!state.create_comment_pending) {
                state.create_comment_pending = true;
                comment_switched_on = true;
            }
        }
        if (qui2::shortcut_performed(ctx, "cut")) cut_selected_items(state, graph);
        if (qui2::shortcut_performed(ctx, "copy")) copy_selected_items(state);
        if (qui2::shortcut_performed(ctx, "paste")) paste_items(state, graph, mouse);
        if (qui2::shortcut_performed(ctx, "duplicate")) duplicate_items(state, graph, mouse);
        if (qui2::shortcut_performed(ctx, "tidy-up")) ui_graph_tidy_up_nodes(state, graph, header);
        if (qui2::shortcut_performed(ctx, "autolink")) ui_graph_autolink_nodes(state);
        if (qui2::shortcut_performed(ctx, "unlink")) ui_graph_unlink_nodes(state);
    }
    // Stands outside the active-panel test, so the export does not need this panel to hold the
    // shortcuts.
    if (qui2::shortcut_performed(ctx, "export-selected"))
        export_selected_nodes(get_selected_nodes(state.selection));
    // Runs in the same frame that set the flag and in later ones until it is cleared, whether or
    // not the panel is still active.
    if (state.create_comment_pending) ui_graph_comment_drawing_mode(ctx, state, graph, comment_switched_on);
}

// [SECTION] Guided tour

void select_first_enabled_node_of_kind(graph::Graph_Context& graph, graph::Node_Kind kind) {
    // The first match in the order of graph.nodes wins. When none matches, the selection, the
    // stacking order and the view stay as they were.
    for (graph::Node* node : graph.nodes) {
        if (!node || node->disabled || node->variant.tag != kind) continue;
        graph.selected_node_id = node->id;
        node->z_index = ++graph.top_z_index;
        App_State& app = app_state();
        // The node is already selected and raised by now, so a missing platform or context costs
        // just the centring of the view.
        if (app.platform && app.platform->ctx) qui2::perform_shortcut(*app.platform->ctx, "center-graph-on-selection");
        return;
    }
}

// The hooks capture nothing and look the project up when called, so they follow a change of
// project. Without a project or graph they do nothing.
void install_onboarding_node_selection() {
    onboarding_select_render_node = [] {
        App_State& app = app_state();
        if (app.project && app.project->graph) select_first_enabled_node_of_kind(*app.project->graph, graph::Node_Kind::Capture);
    };
    onboarding_select_export_image_node = [] {
        App_State& app = app_state();
        if (app.project && app.project->graph)
            select_first_enabled_node_of_kind(*app.project->graph, graph::Node_Kind::Export_Image);
    };
}

} // namespace app
