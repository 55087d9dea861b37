#include "app/ui_main.h"

#include <cmath>
#include <cstdio>

#include "app/app.h"
#include "app/config.h"
#include "app/app_commands.h"
#include "app/panel_layout.h"
#include "app/project_commands.h"
#include "app/shell.h"
#include "app/guided_tour.h"
#include "app/ui_graph.h"
#include "app/ui_onboarding_panel.h"
#include "app/ui_parameters.h"
#include "app/ui_state.h"
#include "app/ui_timeline.h"
#include "app/ui_viewport.h"
#include "qui2/control.h"
#include "qui2/control_draw.h"
#include "qui2/layout.h"
#include "qui2/renderer/draw.h"
#include "qui2/shortcuts.h"
#include "qui2/split_view.h"
#include "qui2/window.h"

namespace app {

namespace pt = qui2::panel_tree;
using qui2::Widget_Opt;

namespace {

constexpr double MENU_BAR_HEIGHT = 38;
constexpr double STATUS_BAR_HEIGHT = 24;
constexpr int32_t STATUS_BAR_GAP = 12;

void docked_panels(qui2::Context& ctx, pt::Panel_Tree& tree) {
    pt::begin_frame(tree);
    if (tree.root != 0) pt::process_node(ctx, tree, tree.root);
    ui_viewport_section(ctx, &tree);
    ui_timeline_section(ctx, &tree);
    ui_graph_section(ctx, &tree);
    ui_parameters_section(ctx, &tree);
}

void panel_area(qui2::Context& ctx, pt::Panel_Tree& tree) {
    switch (ui_state().fullscreen_panel_id) {
    case FULLSCREEN_NONE: docked_panels(ctx, tree); break;
    case FULLSCREEN_GRAPH: ui_graph_section(ctx, nullptr); break;
    case FULLSCREEN_PARAMETERS: ui_parameters_section(ctx, nullptr); break;
    case FULLSCREEN_VIEWPORT: ui_viewport_section(ctx, nullptr); break;
    case FULLSCREEN_TIMELINE: ui_timeline_section(ctx, nullptr); break;
    default: qui2::layout_next(ctx); break; // the area stays empty
    }
}

void status_bar(qui2::Context& ctx) {
    Ui_State& ui = ui_state();
    qui2::Rect area = qui2::layout_next(ctx);
    const int32_t pad = ctx.style.size(qui2::Size_Id::Padding_X);
    area.x += pad;
    area.w = std::max(0, area.w - 2 * pad);
    qui2::push_layout(ctx, area);
    qui2::push_font(ctx, qui2::Font_Id::Font, ctx.style.fonts[size_t(qui2::Font_Id::Font_Small)]);
    qui2::push_size(ctx, qui2::Size_Id::Padding_X, qui2::Unit(0));
    qui2::Font* font = ctx.style.fonts[size_t(qui2::Font_Id::Font)];
    auto cell = [&](std::string_view text, qui2::Color_Id color) {
        const int32_t width = font ? qui2::get_text_width(text, *font) : 0;
        qui2::layout_row(ctx, {qui2::Unit(-std::max(width, 1))}, {qui2::Unit(0)}, false);
        qui2::draw_control_text(ctx, qui2::layout_next(ctx), text, ctx.style.color(color), qui2::Font_Id::Font,
                                Widget_Opt::None);
    };
    for (const Status_Bar_Item& item : ui.status_bar_items) {
        cell(item.text, qui2::Color_Id::Text_Dim);
        if (!item.detail.empty()) cell(item.detail, qui2::Color_Id::Dimmer);
        qui2::layout_row(ctx, {qui2::Unit(STATUS_BAR_GAP)}, {qui2::Unit(0)}, false);
        qui2::layout_next(ctx);
    }
    ui.status_bar_items.clear();
    ui.status_bar_locked = false;
    qui2::draw_control_text(ctx, area, VERSION_TEXT, ctx.style.color(qui2::Color_Id::Dimmer), qui2::Font_Id::Font,
                            Widget_Opt::Text_Align_Right);
    qui2::pop_size(ctx);
    qui2::pop_font(ctx);
    qui2::pop_layout(ctx);
}

} // namespace

void ui_main(qui2::Context& ctx) {
    App_State& app = app_state();
    Config& config = *app.config;
    Ui_State& ui = ui_state();
    ui.onboarding_rects.clear();

    const uint64_t root_id = qui2::get_id(ctx, "#root_window");
    const Widget_Opt root_opts = Widget_Opt::No_Title | Widget_Opt::No_Round_Corners | Widget_Opt::No_Content_Padding |
                                 Widget_Opt::No_Scrollbar_X | Widget_Opt::No_Scrollbar_Y;
    qui2::Window* root = qui2::get_window_by_id(ctx, root_id, root_opts);
    const qui2::Rect full{0, 0, ctx.io.window_size.x, ctx.io.window_size.y};
    root->rect = full;
    root->z_index = -1;
    if (qui2::begin_window(ctx, "#root_window", full, root_opts)) {
        onboarding_begin_frame(ctx);
        qui2::split_view(ctx, "#menu_bar", MENU_BAR_HEIGHT, false, nullptr, qui2::Split_Axis::Vertical);
        qui2::layout_next(ctx); // the menu bar
        if (config.show_preset_browser) {
            qui2::layout_next(ctx); // the home screen
            ui.status_bar_items.clear();
            ui.status_bar_locked = false;
        } else {
            qui2::split_view(ctx, "#status_bar", STATUS_BAR_HEIGHT, true, nullptr, qui2::Split_Axis::Vertical);
            if (ui.show_onboarding_panel)
                qui2::split_view(ctx, "#onboarding_split", 0.8, false, nullptr, qui2::Split_Axis::Horizontal);
            panel_area(ctx, config.panel_tree);
            if (ui.show_onboarding_panel) ui_onboarding_panel(ctx);
            status_bar(ctx);
        }
        onboarding_step(ctx);
        qui2::end_window(ctx);
    }

    if (!ui.window_open_request.empty()) {
        qui2::open_window(ctx, ui.window_open_request);
        ui.window_open_request.clear();
    }

    // The application commands.
    poll_ui_scale_commands(ctx);
    if (qui2::shortcut_performed(ctx, "show-onboarding")) ui.show_onboarding_panel = true;
    if (qui2::shortcut_performed(ctx, "quit"))
        replace_project_after_asking(app, [](App_State& a) {
            if (a.platform) a.platform->quit = true;
        });
}

void application_ui_stage(App_State& app, base::Context&) {
    if (!app.platform || !app.config) return;
    ui_main(*app.platform->ctx);
}

} // namespace app
