/*
 * Builds one frame of the interface in a fixed order: the root window with its nested splits, the
 * floating windows, then the command polls. Each split queues cells that the following calls must
 * take in the same order, so a branch that draws nothing still has to consume its cell. State is
 * shared through `ui_state()`, the config and `hidden_effects()`. Most commands are polled after
 * the root window is drawn, so a flag they flip shows in that window from the next frame.
 */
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
#include "app/hidden_effects.h"
#include "app/ui_about_window.h"
#include "app/ui_command_palette.h"
#include "app/ui_debug.h"
#include "app/ui_graph.h"
#include "app/ui_home_screen.h"
#include "app/ui_input_feedback.h"
#include "app/ui_onboarding_panel.h"
#include "app/ui_parameters.h"
#include "app/ui_preferences.h"
#include "app/ui_profiler.h"
#include "app/ui_project_notes.h"
#include "app/ui_project_settings.h"
#include "app/ui_release_notes.h"
#include "app/ui_software_cursor.h"
#include "app/ui_state.h"
#include "app/ui_timeline.h"
#include "app/ui_viewport.h"
#include "qui2/control.h"
#include "qui2/control_draw.h"
#include "qui2/layout.h"
#include "qui2/gl/renderer.h"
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

// The tree is walked before the sections run, because each section then looks up its own panel in
// it by name. A root of 0 skips the walk, but the four sections are still called.
void docked_panels(qui2::Context& ctx, pt::Panel_Tree& tree) {
    pt::begin_frame(tree);
    if (tree.root != 0) pt::process_node(ctx, tree, tree.root);
    ui_viewport_section(ctx, &tree);
    ui_timeline_section(ctx, &tree);
    ui_graph_section(ctx, &tree);
    ui_parameters_section(ctx, &tree);
}

// Takes one cell of the enclosing split in the fullscreen cases by passing a null tree, which
// makes the section fill that cell.
void panel_area(qui2::Context& ctx, pt::Panel_Tree& tree) {
    switch (ui_state().fullscreen_panel_id) {
    case FULLSCREEN_NONE: docked_panels(ctx, tree); break;
    case FULLSCREEN_GRAPH: ui_graph_section(ctx, nullptr); break;
    case FULLSCREEN_PARAMETERS: ui_parameters_section(ctx, nullptr); break;
    case FULLSCREEN_VIEWPORT: ui_viewport_section(ctx, nullptr); break;
    case FULLSCREEN_TIMELINE: ui_timeline_section(ctx, nullptr); break;
    // The cell is consumed even for an unknown id; otherwise the onboarding panel or status bar
    // would land in it.
    default: qui2::layout_next(ctx); break; // the area stays empty
    }
}

// Lays the queued items out from left to right in the bar's cell, then empties the queue. Code
// that wants text in the bar has to queue it again for the next frame.
void status_bar(qui2::Context& ctx) {
    Ui_State& ui = ui_state();
    qui2::Rect area = qui2::layout_next(ctx);
    const int32_t pad = ctx.style.size(qui2::Size_Id::Padding_X);
    area.x += pad;
    // Clamped because a very narrow window could go negative: width 10 with padding 8 gives 10 -
    // 16 = -6, which becomes 0.
    area.w = std::max(0, area.w - 2 * pad);
    qui2::push_layout(ctx, area);
    qui2::push_font(ctx, qui2::Font_Id::Font, ctx.style.fonts[size_t(qui2::Font_Id::Font_Small)]);
    qui2::push_size(ctx, qui2::Size_Id::Padding_X, qui2::Unit(0));
    // Read after the push above, so the text is measured with the same small font that the Font
    // slot draws with.
    qui2::Font* font = ctx.style.fonts[size_t(qui2::Font_Id::Font)];
    auto cell = [&](std::string_view text, qui2::Color_Id color) {
        // A null font measures as 0. The `max` below turns that, or an empty text, into -1 instead
        // of 0, while a text 57 wide is passed as -57.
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
        // The gap is a cell of its own, taken and left blank. It follows the item's detail, so
        // text and detail stay adjacent while separate items stand apart.
        qui2::layout_row(ctx, {qui2::Unit(STATUS_BAR_GAP)}, {qui2::Unit(-std::max(area.h, 1))}, false);
        qui2::layout_next(ctx);
    }
    ui.status_bar_items.clear();
    ui.status_bar_locked = false;
    // Drawn over the whole padded area and not in a cell, so the version stays at the right edge
    // however many items came before.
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
    // Emptied before any widget runs, so the list holds no rectangles left over from the previous
    // frame.
    ui.onboarding_rects.clear();

    const uint64_t root_id = qui2::get_id(ctx, "#root_window");
    const Widget_Opt root_opts = Widget_Opt::No_Title | Widget_Opt::No_Round_Corners | Widget_Opt::No_Content_Padding |
                                 Widget_Opt::No_Scrollbar_X | Widget_Opt::No_Scrollbar_Y;
    qui2::Window* root = qui2::get_window_by_id(ctx, root_id, root_opts);
    const qui2::Rect full{0, 0, ctx.io.window_size.x, ctx.io.window_size.y};
    // Position and depth are set again each frame: the rectangle follows a resized main window,
    // and -1 puts the root below windows with a z index of 0 or more.
    root->rect = full;
    root->z_index = -1;
    if (qui2::begin_window(ctx, "#root_window", full, root_opts)) {
        onboarding_begin_frame(ctx);
        qui2::split_view(ctx, "#menu_bar", MENU_BAR_HEIGHT, false, nullptr, qui2::Split_Axis::Vertical);
        qui2::layout_next(ctx); // the menu bar
        // Copied once so that the split here and the panel drawn further down agree, even if a
        // widget in between changes the flag. A split without its panel would leave a cell
        // unclaimed.
        const bool debug_panel = ui.show_debug_panel;
        if (debug_panel) qui2::split_view(ctx, "#debug_split", 0.8, false, nullptr, qui2::Split_Axis::Horizontal);
        if (config.show_preset_browser) {
            ui_home_screen(ctx);
            // No status bar is drawn on the home screen, so the queue is emptied here; otherwise
            // items would pile up and appear together when the panels return.
            ui.status_bar_items.clear();
            ui.status_bar_locked = false;
        } else {
            // Cells are taken in the order panels, onboarding panel, status bar. The onboarding
            // split divides the first part of this one, so the status bar keeps the full width.
            qui2::split_view(ctx, "#status_bar", STATUS_BAR_HEIGHT, true, nullptr, qui2::Split_Axis::Vertical);
            if (ui.show_onboarding_panel)
                qui2::split_view(ctx, "#onboarding_split", 0.8, false, nullptr, qui2::Split_Axis::Horizontal);
            panel_area(ctx, config.panel_tree);
            if (ui.show_onboarding_panel) ui_onboarding_panel(ctx);
            status_bar(ctx);
        }
        if (debug_panel) ui_debug_panel(ctx);
        const Hidden_Effects& effects = hidden_effects();
        // The overlays come after the panels, so they are drawn on top of them, and before
        // `end_window`, while the root window is still current.
        if (effects.shake_effect) ui_input_flash(ctx);
        if (software_cursor_wanted(effects.software_cursor, effects.input_feedback, ctx.io.mouse_cursor))
            draw_software_cursor(ctx);
        if (effects.input_feedback) ui_input_feedback(ctx);
        onboarding_step(ctx);
        qui2::end_window(ctx);
    }
    ui_parameters_node_windows(ctx);

    // A window start-up or the opened project asks for (release notes, project notes).
    if (!config.window_to_open.empty()) {
        // A request already made in the interface wins over the one from the config. The config's
        // request is cleared either way, so it does not come up again later.
        if (ui.window_open_request.empty()) ui.window_open_request = config.window_to_open;
        config.window_to_open.clear();
    }
    // Served before the window functions below run, and cleared at once, so a window the user
    // closes is not reopened on the next frame.
    if (!ui.window_open_request.empty()) {
        qui2::open_window(ctx, ui.window_open_request);
        ui.window_open_request.clear();
    }

    // The settings windows, then the notes, about and palettes; the
    // settings windows and the palettes serve their own opening commands.
    ui_preferences(ctx, PREFERENCES_TITLE);
    ui_project_settings(ctx, PROJECT_SETTINGS_TITLE);
    ui_release_notes_window(ctx);
    ui_project_notes_window(ctx);
    // The session pointer is null when there is no platform or no renderer; the window is still
    // called.
    ui_about_window(ctx, app.platform && app.platform->renderer ? &app.platform->renderer->session : nullptr);
    ui_command_palette_window(ctx);
    ui_parameter_palette_window(ctx);
    ui_project_palette_window(ctx);
    ui_profiler(ctx);

    // The application commands.
    poll_ui_scale_commands(ctx);
    if (app.project) poll_viewport_view_commands(ctx, *app.project, config);
    if (qui2::shortcut_performed(ctx, "toggle-profiler")) {
        // Null until the window was first opened.
        qui2::Window* profiler = qui2::get_window_by_id(ctx, qui2::get_id(ctx, "Profiler"), Widget_Opt::Closed);
        if (profiler && profiler->open) profiler->open = false;
        else qui2::open_window(ctx, "Profiler");
    }
    // The command works in debug mode only. The root window is already finished here, so the panel
    // appears or goes with the next frame.
    if (config.debug && qui2::shortcut_performed(ctx, "toggle-debug")) ui.show_debug_panel = !ui.show_debug_panel;
    if (qui2::shortcut_performed(ctx, "toggle-software-cursor"))
        hidden_effects().software_cursor = !hidden_effects().software_cursor;
    if (qui2::shortcut_performed(ctx, "toggle-input-feedback"))
        hidden_effects().input_feedback = !hidden_effects().input_feedback;
    if (qui2::shortcut_performed(ctx, "show-onboarding")) ui.show_onboarding_panel = true;
    // Quitting takes the same route as replacing the project, so the quit flag is set only if the
    // callback runs, not when the command is given.
    if (qui2::shortcut_performed(ctx, "quit"))
        replace_project_after_asking(app, [](App_State& a) {
            if (a.platform) a.platform->quit = true;
        });
}

// Skips the frame until both platform and config exist, since `ui_main` dereferences the config
// unchecked. `ui_main` fetches `app_state()` itself, so `app` must be that same state for the
// check to count.
void application_ui_stage(App_State& app, base::Context&) {
    if (!app.platform || !app.config) return;
    ui_main(*app.platform->ctx);
}

} // namespace app
