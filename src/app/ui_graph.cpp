/*
 * Opens the "graph" panel, ties it to its fullscreen id, then fills the next layout cell with
 * Background2. The panel comes first, so the cell is taken inside it.
 */
#include "app/ui_graph.h"

#include "app/panel_layout.h"
#include "app/ui_state.h"
#include "qui2/layout.h"
#include "qui2/renderer/draw.h"
#include "qui2/widgets.h"

namespace app {

void ui_graph_section(qui2::Context& ctx, qui2::panel_tree::Panel_Tree* tree) {
    ui_begin_panel_by_name(ctx, tree, "graph");
    ui_panel_fullscreen_under_mouse(ctx, FULLSCREEN_GRAPH);
    const qui2::Rect rect = qui2::layout_next(ctx);
    qui2::draw_rect(ctx, rect, ctx.style.color(qui2::Color_Id::Background2));
}

} // namespace app
