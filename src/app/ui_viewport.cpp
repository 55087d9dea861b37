/*
 * Each function takes its layout cell and, apart from the menu bar, fills it with Background2. The
 * section opens its panel and ties it to the fullscreen id before taking the cell.
 */
#include "app/ui_viewport.h"

#include "app/panel_layout.h"
#include "app/ui_state.h"
#include "qui2/layout.h"
#include "qui2/renderer/draw.h"
#include "qui2/widgets.h"

namespace app {

void ui_viewport_section(qui2::Context& ctx, qui2::panel_tree::Panel_Tree* tree) {
    ui_begin_panel_by_name(ctx, tree, "viewport");
    ui_panel_fullscreen_under_mouse(ctx, FULLSCREEN_VIEWPORT);
    const qui2::Rect rect = qui2::layout_next(ctx);
    qui2::draw_rect(ctx, rect, ctx.style.color(qui2::Color_Id::Background2));
}

// The cell is taken but left blank, so whatever follows lands below it.
void ui_viewport_menu_bar(qui2::Context& ctx) { qui2::layout_next(ctx); }

void ui_viewport_render(qui2::Context& ctx, std::string_view) {
    qui2::draw_rect(ctx, qui2::layout_next(ctx), ctx.style.color(qui2::Color_Id::Background2));
}

} // namespace app
