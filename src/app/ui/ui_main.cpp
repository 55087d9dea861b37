#include "app/ui/ui_main.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/core/app.h"
#include "app/core/app_commands.h"
#include "app/core/config.h"
#include "app/core/panel_layout.h"
#include "app/core/project.h"
#include "app/shell.h"
#include "app/core/guided_tour.h"
#include "app/core/hidden_effects.h"
#include "app/ui/ui_about_window.h"
#include "app/ui/ui_command_palette.h"
#include "app/ui/ui_debug.h"
#include "app/ui/graph/ui_graph.h"
#include "app/ui/ui_home_screen.h"
#include "app/ui/ui_input_feedback.h"
#include "app/ui/ui_menubar.h"
#include "app/ui/ui_onboarding_panel.h"
#include "app/ui/parameters/ui_parameters.h"
#include "app/ui/ui_preferences.h"
#include "app/ui/ui_profiler.h"
#include "app/ui/ui_project_notes.h"
#include "app/ui/ui_project_settings.h"
#include "app/ui/ui_release_notes.h"
#include "app/ui/ui_software_cursor.h"
#include "app/core/ui_state.h"
#include "app/ui/timeline/ui_timeline.h"
#include "app/ui/viewport/ui_viewport.h"
#include "graph/graph.h"
#include "qui2/control.h"
#include "qui2/control_draw.h"
#include "qui2/gl/renderer.h"
#include "qui2/layout.h"
#include "qui2/qprofiler/qprofiler.h"
#include "qui2/renderer/draw.h"
#include "qui2/shortcuts.h"
#include "qui2/split_view.h"
#include "qui2/window.h"

namespace app {

namespace pt = qui2::panel_tree;
using qui2::Widget_Opt;

Ui_Main_Sections default_ui_main_sections() {
    return {ui_viewport_section, ui_timeline_section,  ui_graph_section,  ui_parameters_section,
            ui_viewport_menu_bar, ui_viewport_render,
            [](qui2::Context& ctx, graph::Node& node) { ui_parameters_node(ctx, node); }};
}

Ui_Main_Sections& ui_main_sections() {
    static Ui_Main_Sections sections = default_ui_main_sections();
    return sections;
}

std::string node_parameters_window_label(const graph::Node& node) {
    const std::string& title = node.label.empty() && node.info ? node.info->label : node.label;
    return title + "###parameters:" + std::to_string(node.id);
}

namespace {

int32_t scaled(const qui2::Context& ctx, double pixels) { return int32_t(std::lround(pixels * ctx.style.scale)); }

qui2::Color with_alpha_times(qui2::Color c, double factor) {
    c.a = uint8_t(double(c.a) * factor);
    return c;
}

// While a panel header is dragged: the dragged panel dimmed and, over
// another panel, the half it would take and the edge it would dock on.
// Once the left button is no longer held alone the drag ends, docking the
// panel when another one is under the mouse.
void panel_drag_and_drop(qui2::Context& ctx, pt::Panel_Tree& tree) {
    if (tree.dragged_leaf == 0) return;
    const qui2::Io& io = ctx.io;
    if (io.mouse_down != qui2::bit(qui2::Mouse_Button::Left)) {
        pt::drop_dragged_leaf(tree, io.mouse_pos); // refused (and the drag ended) when it cannot dock
        return;
    }
    if (auto dragged = tree.leaf_rects.find(tree.dragged_leaf); dragged != tree.leaf_rects.end())
        qui2::draw_rect(ctx, dragged->second, with_alpha_times(ctx.style.color(qui2::Color_Id::Background4), 0.6));
    if (tree.hovered_leaf == 0 || tree.hovered_leaf == tree.dragged_leaf) return;
    auto hovered = tree.leaf_rects.find(tree.hovered_leaf);
    if (hovered == tree.leaf_rects.end()) return;
    const qui2::Rect r = hovered->second;
    const int32_t divider = ctx.style.size(qui2::Size_Id::Divider);
    qui2::Rect half = r, strip = r;
    switch (pt::get_nearest_rect_edge(r, io.mouse_pos)) {
    case pt::Dock_Side::Left:
        half.w = r.w / 2;
        strip.w = divider;
        break;
    case pt::Dock_Side::Top:
        half.h = r.h / 2;
        strip.h = divider;
        break;
    case pt::Dock_Side::Right:
        half.w = r.w / 2;
        half.x = r.x + half.w;
        strip = {r.x + r.w - divider, r.y, divider, r.h};
        break;
    case pt::Dock_Side::Bottom:
        half.h = r.h / 2;
        half.y = r.y + half.h;
        strip = {r.x, r.y + r.h - divider, r.w, divider};
        break;
    }
    const qui2::Color accent = ctx.style.color(qui2::Color_Id::Accent);
    qui2::draw_rect(ctx, half, with_alpha_times(accent, 0.2));
    qui2::draw_rect(ctx, strip, accent);
}

void docked_panels(qui2::Context& ctx, pt::Panel_Tree& tree) {
    const Ui_Main_Sections& s = ui_main_sections();
    pt::begin_frame(tree);
    if (tree.root != 0) pt::process_node(ctx, tree, tree.root);
    else qui2::layout_next(ctx); // an empty layout leaves the panel area empty
    s.viewport_section(ctx, &tree);
    s.timeline_section(ctx, &tree);
    s.graph_section(ctx, &tree);
    s.parameters_section(ctx, &tree);
    panel_drag_and_drop(ctx, tree);
}

void panel_area(qui2::Context& ctx, pt::Panel_Tree& tree) {
    const Ui_Main_Sections& s = ui_main_sections();
    switch (ui_state().fullscreen_panel_id) {
    case FULLSCREEN_NONE: docked_panels(ctx, tree); break;
    case FULLSCREEN_GRAPH: s.graph_section(ctx, nullptr); break;
    case FULLSCREEN_PARAMETERS: s.parameters_section(ctx, nullptr); break;
    case FULLSCREEN_VIEWPORT: s.viewport_section(ctx, nullptr); break;
    case FULLSCREEN_TIMELINE: s.timeline_section(ctx, nullptr); break;
    default: qui2::layout_next(ctx); break; // the area stays empty
    }
}

// The hints of this frame left to right, then the version at the right end.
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
        // Every cell is the bar's full height: a fill-the-rest height would
        // shrink to nothing after the first cell.
        qui2::layout_row(ctx, {qui2::Unit(-std::max(width, 1))}, {qui2::Unit(-std::max(area.h, 1))}, false);
        qui2::draw_control_text(ctx, qui2::layout_next(ctx), text, ctx.style.color(color), qui2::Font_Id::Font,
                                Widget_Opt::None);
    };
    for (const Status_Bar_Item& item : ui.status_bar_items) {
        cell(item.text, qui2::Color_Id::Text_Dim);
        if (!item.detail.empty()) cell(item.detail, qui2::Color_Id::Dimmer);
        qui2::layout_row(ctx, {qui2::Unit(STATUS_BAR_GAP)}, {qui2::Unit(-std::max(area.h, 1))}, false);
        qui2::layout_next(ctx);
    }
    ui.status_bar_items.clear();
    ui.status_bar_locked = false;
    qui2::Layout& layout = qui2::get_layout(ctx);
    qui2::layout_push_rect(layout, layout.body);
    qui2::draw_control_text(ctx, qui2::layout_next(ctx), VERSION_TEXT, ctx.style.color(qui2::Color_Id::Dimmer),
                            qui2::Font_Id::Font, Widget_Opt::Text_Align_Right);
    qui2::pop_size(ctx);
    qui2::pop_font(ctx);
    qui2::pop_layout(ctx);
}

// Everything inside the root window (nothing when it reports closed).
void root_window(qui2::Context& ctx, Config& config) {
    Ui_State& ui = ui_state();
    const Widget_Opt opts = Widget_Opt::No_Title | Widget_Opt::No_Round_Corners | Widget_Opt::No_Content_Padding |
                            Widget_Opt::No_Scrollbar_X | Widget_Opt::No_Scrollbar_Y;
    const uint64_t last = ctx.last_id;
    qui2::Window* root = qui2::get_window_by_id(ctx, qui2::get_id(ctx, "#root_window"), opts);
    ctx.last_id = last;
    const qui2::Rect full{0, 0, ctx.io.window_size.x, ctx.io.window_size.y};
    // Always the whole SDL window, always below every other window.
    root->rect = full;
    root->z_index = -1;
    if (!qui2::begin_window(ctx, "#root_window", full, opts)) return;

    // While a tour runs it takes the mouse input and injects its click.
    onboarding_begin_frame(ctx);

    qui2::split_view(ctx, "#menu_bar", MENU_BAR_HEIGHT, false, nullptr, qui2::Split_Axis::Vertical);
    ui_menu_bar(ctx);
    // Read once: a panel may switch itself off while drawing, and every
    // split's areas must still be taken in this frame.
    const bool debug_panel = ui.show_debug_panel;
    const bool home_screen = config.show_preset_browser;
    if (debug_panel)
        qui2::split_view(ctx, "#debug_split", DEBUG_SPLIT_RATIO, false, nullptr, qui2::Split_Axis::Horizontal);
    if (home_screen) {
        ui_home_screen(ctx);
        ui.status_bar_items.clear();
        ui.status_bar_locked = false;
    } else {
        qui2::split_view(ctx, "#status_bar", STATUS_BAR_HEIGHT, true, nullptr, qui2::Split_Axis::Vertical);
        const bool onboarding_panel = ui.show_onboarding_panel;
        if (onboarding_panel)
            qui2::split_view(ctx, "#onboarding_split", ONBOARDING_SPLIT_RATIO, false, nullptr,
                             qui2::Split_Axis::Horizontal);
        panel_area(ctx, config.panel_tree);
        if (onboarding_panel) ui_onboarding_panel(ctx);
        status_bar(ctx);
    }
    if (debug_panel) ui_debug_panel(ctx);

    // The overlays of the root window, then the guided tour's current step.
    const Hidden_Effects& effects = hidden_effects();
    if (effects.shake_effect) ui_input_flash(ctx);
    if (software_cursor_wanted(effects.software_cursor, effects.input_feedback, ctx.io.mouse_cursor))
        draw_software_cursor(ctx);
    if (effects.input_feedback) ui_input_feedback(ctx);
    onboarding_step(ctx);

    qui2::end_window(ctx);
}

// Shown only while the viewport is not docked or shown alone, so that it
// never appears twice; the setting stays on meanwhile.
void floating_viewport(qui2::Context& ctx, Config& config) {
    if (!config.show_floating_viewport) return;
    const Widget_Opt opts =
        Widget_Opt::No_Content_Padding | Widget_Opt::No_Scrollbar_X | Widget_Opt::No_Scrollbar_Y | Widget_Opt::Resizable;
    const uint64_t last = ctx.last_id;
    qui2::Window* window = qui2::get_window_by_id(ctx, qui2::get_id(ctx, FLOATING_VIEWPORT_WINDOW), opts);
    ctx.last_id = last;
    window->open = config.show_floating_viewport;
    const int64_t fullscreen = ui_state().fullscreen_panel_id;
    if (fullscreen == FULLSCREEN_NONE || fullscreen == FULLSCREEN_VIEWPORT) return;
    const int32_t w = scaled(ctx, FLOATING_VIEWPORT_WIDTH), h = scaled(ctx, FLOATING_VIEWPORT_HEIGHT);
    const qui2::Rect rect{ctx.io.window_size.x - w - ctx.style.size(qui2::Size_Id::Content_Padding_X),
                          scaled(ctx, FLOATING_VIEWPORT_TOP), w, h};
    if (qui2::begin_window(ctx, FLOATING_VIEWPORT_WINDOW, rect, opts)) {
        const Ui_Main_Sections& s = ui_main_sections();
        qui2::push_size(ctx, qui2::Size_Id::Spacing_Y, qui2::Unit(0));
        qui2::layout_row(ctx, {qui2::Unit(0)}, {qui2::Unit(int32_t(FLOATING_VIEWPORT_MENU_HEIGHT))});
        s.viewport_menu_bar(ctx);
        qui2::layout_row(ctx, {qui2::Unit(0)}, {qui2::Unit(0)});
        s.viewport_render(ctx, "viewport");
        qui2::pop_size(ctx);
        qui2::end_window(ctx);
    }
    // The window's close button turns the setting off.
    config.show_floating_viewport = window->open;
}

} // namespace

void ui_node_parameter_windows(qui2::Context& ctx, Project* project) {
    if (!project || !project->graph) return;
    const Widget_Opt opts = Widget_Opt::No_Content_Padding | Widget_Opt::Closed | Widget_Opt::Resizable;
    const qui2::Rect rect{0, 0,
                          std::min(scaled(ctx, NODE_WINDOW_WIDTH), int32_t(std::trunc(0.8 * ctx.io.window_size.x))),
                          std::min(scaled(ctx, NODE_WINDOW_HEIGHT), int32_t(std::trunc(0.8 * ctx.io.window_size.y)))};
    const Ui_Main_Sections& s = ui_main_sections();
    // A copy: a window's content may add or remove nodes.
    const std::vector<graph::Node*> nodes = project->graph->nodes;
    for (graph::Node* node : nodes) {
        if (!node) continue;
        if (!qui2::begin_window(ctx, node_parameters_window_label(*node), rect, opts)) continue;
        qui2::layout_row(ctx, {qui2::Unit(0)}, {qui2::Unit(0)}); // the node's view fills the window
        s.parameters_node(ctx, *node);
        // A click into the window makes it the panel the shortcuts go to.
        if (qui2::mouse_over(ctx, qui2::get_clip_rect(ctx)) && ctx.io.mouse_pressed != 0)
            ctx.io.shortcuts.active_panel = &qui2::get_current_panel(ctx);
        qui2::end_window(ctx);
    }
}

void ui_main(qui2::Context& ctx) {
    qprofiler::Cpu_Zone zone("UI: Main", MV_HERE);
    App_State& app = app_state();
    Config& config = *app.config;
    Ui_State& ui = ui_state();
    ui.onboarding_rects.clear();
    // Toolkit windows, popups and tooltips stay below the title bar.
    const int32_t title_bar = qui2::resolve_unit(ctx, qui2::Unit(int32_t(MENU_BAR_HEIGHT)));
    ctx.window_bounds.y += title_bar;
    ctx.window_bounds.h = std::max(0, ctx.window_bounds.h - title_bar);
    // A window start-up or an opened project asked for comes first, so a
    // request made during this frame wins over it.
    if (!config.window_to_open.empty()) {
        ui.window_open_request = config.window_to_open;
        config.window_to_open.clear();
    }

    root_window(ctx, config);
    floating_viewport(ctx, config);
    if (!ui.window_open_request.empty()) {
        qui2::open_window(ctx, ui.window_open_request);
        ui.window_open_request.clear();
    }
    ui_node_parameter_windows(ctx, app.project);

    // The settings windows, then the notes, about, the palettes and the
    // profiler; the window commands of this frame are taken first, in the
    // commands' order.
    poll_window_open_commands(app, ctx);
    ui_preferences(ctx, PREFERENCES_TITLE);
    ui_project_settings(ctx, PROJECT_SETTINGS_TITLE);
    ui_release_notes_window(ctx);
    ui_project_notes_window(ctx);
    ui_about_window(ctx, app.platform && app.platform->renderer ? &app.platform->renderer->session : nullptr);
    ui_command_palette_window(ctx);
    ui_parameter_palette_window(ctx);
    ui_project_palette_window(ctx);
    ui_profiler(ctx);

    poll_app_commands(app, ctx);
    simulation_looping_guard(app);
}

void application_ui_stage(App_State& app, base::Context&) {
    if (!app.platform || !app.config) return;
    ui_main(*app.platform->ctx);
}

} // namespace app
