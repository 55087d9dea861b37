// The viewport panel: a section with the tabs Scene, Render, Export and
// Debug, and the Scene tab's body (menu bar, render checklist or render
// view, the floating manipulator switcher and statistics) with the
// manipulator-mode commands.

#include "app/ui/viewport/ui_viewport.h"

#include "app/core/config.h"
#include "app/core/panel_layout.h"
#include "app/shell.h"
#include "app/ui/viewport/ui_export.h"
#include "app/core/ui_state.h"
#include "app/ui/viewport/ui_viewport_preview.h"
#include "overlay/manip_util.h"
#include "qui2/control.h"
#include "qui2/control_draw.h"
#include "qui2/layout.h"
#include "qui2/qprofiler/qprofiler.h"
#include "qui2/renderer/draw.h"
#include "qui2/shortcuts.h"
#include "qui2/widgets.h"
#include "qui2/window.h"
#include "renderer/render.h"

namespace app {

// Lays out the viewport panel for a frame: the section header with its buttons, the tab row, and
// the body of the chosen tab, which also receives the free right part of the tab row. The Scene
// body draws the render view first and then floats its two tool windows over it. Manipulator
// buttons do not switch the mode themselves; they raise named commands that are polled later in
// the same call, so a click and a shortcut share one path. Cells pass through the layout like a
// stack, so code that looks at a cell early has to push it back for the next taker.
bool fixed_size_viewport = false;
std::array<int32_t, 2> fixed_viewport_size{512, 512};

namespace {

using qui2::Widget_Opt;

// A label's position is the tab index used by the switch in `ui_viewport_section`, by
// `poll_viewport_tab_request` and by the cast to `Viewport_Tab`, so a new order has to be made in
// all of them together.
constexpr std::string_view tab_labels[] = {"Scene", "Render", "Export", "Debug"};

// The tour's tab and menu anchors over the section's title row.
void register_anchors(qui2::Context& ctx) {
    // The title cell is taken just to measure it and goes straight back, so the section begun
    // afterwards still gets it as its next cell.
    const qui2::Rect r = qui2::layout_next(ctx);
    qui2::layout_push_rect(qui2::get_layout(ctx), r);
    const int32_t tabs_w = qui2::resolve_unit(ctx, 220), h = qui2::resolve_unit(ctx, 26);
    add_onboarding_rect_rect("viewport/tabs", {r.x, r.y, tabs_w, h});
    add_onboarding_rect_rect("viewport/dropdown_menus", {r.x + tabs_w, r.y, qui2::resolve_unit(ctx, 184), h});
}

// The developer form in the tab row that edits the fixed view size.
void fixed_size_form(qui2::Context& ctx, qui2::Rect row) {
    qui2::push_layout(ctx, row);
    qui2::push_size(ctx, qui2::Size_Id::Spacing_X, 0);
    qui2::layout_row(ctx, {10, 50, 20, 50, 10}, {qui2::Unit(-std::max(row.h, 1))}, true);
    qui2::layout_next(ctx);
    // The boxes edit doubles while the stored size is whole pixels, so the typed values stay in
    // locals until they have been cut to the range below.
    double width = fixed_viewport_size[0], height = fixed_viewport_size[1];
    qui2::number_box(ctx, "#width", &width, 0, 0, {}, "%.0f");
    qui2::draw_control_text(ctx, qui2::layout_next(ctx), "x", ctx.style.color(qui2::Color_Id::Text_Dim),
                            qui2::Font_Id::Font, Widget_Opt::No_Ellipses);
    qui2::number_box(ctx, "#height", &height, 0, 0, {}, "%.0f");
    qui2::layout_next(ctx);
    // The renderer's textures bound what the view can show.
    int32_t max_w = 16384, max_h = 16384;
    // Until the renderer has a colour texture the limit stays 16384. The floor of 1 keeps the
    // range 1..max valid even for a texture that reports no size.
    if (const renderer::Renderer_State* r = app_state().renderer; r && r->color_a)
        max_w = std::max(r->color_a->width, 1), max_h = std::max(r->color_a->height, 1);
    fixed_viewport_size = {fixed_viewport_dimension(width, max_w), fixed_viewport_dimension(height, max_h)};
    qui2::pop_size(ctx);
    qui2::pop_layout(ctx);
}

// A frameless tool window over the view, moved to its cell every frame and
// keeping its own size (with `fit_width`, the cell's width). True when it
// was begun: the caller fills it and ends it.
bool begin_floating_window(qui2::Context& ctx, std::string_view name, qui2::Rect cell, bool fit_width, bool show) {
    const Widget_Opt opts = Widget_Opt::No_Frame | Widget_Opt::No_Title | Widget_Opt::Size_To_Content |
                            Widget_Opt::No_Content_Padding | Widget_Opt::Clip_To_Parent;
    qui2::Window* w = qui2::get_window_by_id(ctx, qui2::get_id(ctx, name), Widget_Opt::None);
    // The position is set even while `show` is false, so a window that is switched on again starts
    // at the current cell and not at an old one.
    w->rect.x = cell.x;
    w->rect.y = cell.y;
    if (fit_width) w->rect.w = cell.w;
    // False means that nothing was begun, so the caller must leave without calling `end_window`.
    return show && qui2::begin_window(ctx, name, w->rect, opts);
}

void manipulator_switcher(qui2::Context& ctx, const qui2::Rect cell, bool show) {
    if (!begin_floating_window(ctx, "##floating-left", cell, false, show)) return;
    qui2::push_size(ctx, qui2::Size_Id::Spacing_Y, qui2::Size_Id::Divider);
    qui2::layout_row(ctx, {qui2::Size_Id::Tool_Button_Size}, {qui2::Size_Id::Tool_Button_Size}, true);
    const overlay::Overlay_State* o = overlay::global_overlay_state;
    // Without manipulators no button is lit, although the overlay still holds a mode.
    const bool any = o && !o->manipulators.empty();
    struct Entry {
        std::string_view icon;
        overlay::Manip_Mode mode;
        std::string_view command;
    };
    // The command strings must match those in `poll_manipulator_commands`; a name that differs
    // would be raised here and never consumed there.
    constexpr Entry entries[] = {{"viewport_move", overlay::Manip_Mode::Move, "switch-to-manipulator-move"},
                                 {"viewport_rotate", overlay::Manip_Mode::Rotate, "switch-to-manipulator-rotate"},
                                 {"viewport_scale", overlay::Manip_Mode::Scale, "switch-to-manipulator-scale"}};
    for (const Entry& e : entries) {
        const bool lit = any && o->mode == e.mode;
        // The pushed colour holds for one button; the pop below repeats the same condition to keep
        // the colour stack balanced.
        if (lit) qui2::push_color(ctx, qui2::Color_Id::Widget, ctx.style.color(qui2::Color_Id::Accent));
        if (has(qui2::button(ctx, e.icon, e.icon, Widget_Opt::Hand_Cursor | Widget_Opt::No_Round_Corners),
                qui2::Control_Result::Click))
            qui2::perform_shortcut(ctx, e.command);
        if (lit) qui2::pop_color(ctx);
    }
    qui2::pop_size(ctx);
    qui2::end_window(ctx);
}

void stats_window(qui2::Context& ctx, const qui2::Rect cell, bool show) {
    if (!begin_floating_window(ctx, "##floating-right", cell, true, show)) return;
    ui_viewport_stats(ctx);
    qui2::end_window(ctx);
}

// Id 0 stands for no selection. An id that matches no node of the graph, such as one left from a
// removed node, also gives null, so callers have to accept null.
graph::Node* active_node(const Project* project) {
    if (!project || !project->graph || project->graph->selected_node_id == 0) return nullptr;
    for (graph::Node* n : project->graph->nodes)
        if (n && n->id == project->graph->selected_node_id) return n;
    return nullptr;
}

} // namespace

int32_t fixed_viewport_dimension(double value, int32_t max) {
    if (!(value >= 1)) return 1; // NaN and values below 1
    // The comparison is made in double before the cast, because converting a double outside the
    // int32 range is undefined. With a max of 1024, 300.9 gives 300 and 5e12 gives 1024.
    return value >= double(max) ? max : int32_t(value);
}

int64_t poll_viewport_tab_request(qui2::Context& ctx) {
    if (qui2::shortcut_performed(ctx, "switch-tab-to-viewport")) return 0;
    if (qui2::shortcut_performed(ctx, "switch-tab-to-render")) return 1;
    if (qui2::shortcut_performed(ctx, "switch-tab-to-export")) return 2;
    return -1;
}

void switch_manipulator_mode(overlay::Overlay_State& overlay, graph::Node* node, int64_t mode) {
    // The range check comes before the cast, so the overlay is never handed a mode outside the
    // three it is asked for here.
    if (mode < 0 || mode > 2) return;
    overlay::switch_manip_mode(overlay, node, overlay::Manip_Mode(mode));
}

void poll_manipulator_commands(qui2::Context& ctx, overlay::Overlay_State& overlay, graph::Node* active) {
    constexpr std::string_view commands[] = {"switch-to-manipulator-move", "switch-to-manipulator-rotate",
                                             "switch-to-manipulator-scale"};
    for (int64_t mode = 0; mode < 3; mode++) {
        if (qui2::shortcut_performed(ctx, commands[mode])) {
            // Returning at once leaves the remaining commands untested in this call, including the
            // toggle below, so a switch and a toggle are not both applied in one frame.
            switch_manipulator_mode(overlay, active, mode);
            return;
        }
    }
    if (qui2::shortcut_performed(ctx, "toggle-viewport-manipulators")) overlay::toggle_manip_mode(overlay);
}

void ui_viewport(qui2::Context& ctx, qui2::Rect tab_row) {
    qprofiler::begin_block("UI: Viewport", MV_HERE);
    App_State& app = app_state();
    qui2::layout_row(ctx, {0}, {0}, true);
    const qui2::Rect body = qui2::layout_next(ctx);
    // The tab row is pushed last and so lies on top: the menu bar takes it first, and the
    // checklist or the render view then gets the body.
    qui2::layout_push_rect(qui2::get_layout(ctx), body);
    qui2::layout_push_rect(qui2::get_layout(ctx), tab_row);

    ui_viewport_menu_bar(ctx);
    // This early exit has to close the profiler block itself. It comes before the clip, layout and
    // colour pushes, so there is nothing else to undo.
    if (ui_render_checklist(ctx)) {
        qprofiler::end_block("UI: Viewport", MV_HERE);
        return;
    }
    ui_viewport_render(ctx, "viewport");
    // Read straight after the render view, which leaves itself as the last widget; a widget drawn
    // in between would replace this rectangle.
    const qui2::Rect V = ctx.last_rect;
    qui2::push_clip_rect(ctx, V, true, Widget_Opt::No_Round_Corners);

    const int32_t px = ctx.style.size(qui2::Size_Id::Content_Padding_X);
    const int32_t py = ctx.style.size(qui2::Size_Id::Content_Padding_Y);
    // The inner area loses the padding on both sides: a view 300 wide with a padding of 8 leaves
    // 284. The floor of 0 covers a panel narrower than its padding.
    qui2::push_layout(ctx, {V.x + px, V.y + py, std::max(V.w - 2 * px, 0), std::max(V.h - 2 * py, 0)});
    qui2::layout_row(ctx, {qui2::Size_Id::Width, 0, 190}, {}, true);
    // Tools over the image take the viewport's widget colour.
    qui2::push_color(ctx, qui2::Color_Id::Widget, ctx.style.color(qui2::Color_Id::Viewport_Widget));

    const bool switcher = app.config && app.config->show_viewport_manipulator_switcher;
    const bool stats = app.config && app.config->show_viewport_stats;
    // The cell is taken whether or not the switcher is shown, so hiding it does not move the
    // statistics out of the right column.
    manipulator_switcher(ctx, qui2::layout_next(ctx), switcher);
    qui2::layout_next(ctx); // the middle stays empty
    stats_window(ctx, qui2::layout_next(ctx), stats);

    // Polling after the switcher lets a click on its buttons take effect in this frame, although
    // their highlight was already drawn for the old mode. It runs with the switcher hidden too, so
    // the shortcuts keep working.
    if (overlay::Overlay_State* o = overlay::global_overlay_state)
        poll_manipulator_commands(ctx, *o, active_node(app.project));

    // The pops mirror the pushes in reverse: colour, layout, clip.
    qui2::pop_color(ctx);
    qui2::pop_layout(ctx);
    qui2::pop_clip_rect(ctx);
    qprofiler::end_block("UI: Viewport", MV_HERE);
}

void ui_viewport_section(qui2::Context& ctx, qui2::panel_tree::Panel_Tree* tree) {
    App_State& app = app_state();
    Ui_State& ui = ui_state();
    const qui2::panel_tree::Handle leaf = ui_begin_panel_by_name(ctx, tree, "viewport");
    ui_panel_fullscreen_under_mouse(ctx, FULLSCREEN_VIEWPORT);
    register_anchors(ctx);

    // Uses the tab stored by an earlier call, since this frame's tab is not known until the tab
    // group has run. The zoom button therefore follows a tab change one frame late.
    const bool zoom = app.project && app.project->viewport_tab == Viewport_Tab::Render &&
                      get_current_camera_node(*app.project) != nullptr;
    const qui2::Section_Button fullscreen{ui.fullscreen_panel_id == FULLSCREEN_VIEWPORT ? "exit_fullscreen"
                                                                                         : "enter_fullscreen",
                                          "Toggle panel fullscreen"};
    const qui2::Section_Button with_zoom[] = {{"default_zoom", "Reset render preview zoom to 100%"}, fullscreen};
    // The span merely points at `with_zoom` or `fullscreen`, so both must stay alive until
    // `begin_section` has returned.
    const std::span<const qui2::Section_Button> buttons =
        zoom ? std::span<const qui2::Section_Button>(with_zoom) : std::span<const qui2::Section_Button>(&fullscreen, 1);
    const qui2::Section_Result header = qui2::begin_section(ctx, "#viewport", nullptr, buttons);
    if (has(header.result, qui2::Control_Result::Submit)) {
        // The zoom button, when present, takes index 0 and moves fullscreen to 1; without it
        // fullscreen is 0.
        const int64_t fullscreen_index = zoom ? 1 : 0;
        // Index -1 is a press on the header outside its buttons and starts dragging the panel.
        // There is nothing to drag while the panel is shown alone, when `tree` is null.
        if (header.index == -1) {
            if (tree) tree->dragged_leaf = leaf;
        } else if (zoom && header.index == 0) {
            qui2::perform_shortcut(ctx, "render-preview-default-zoom");
        } else if (header.index == fullscreen_index) {
            ui.fullscreen_panel_id =
                ui.fullscreen_panel_id == FULLSCREEN_VIEWPORT ? FULLSCREEN_NONE : FULLSCREEN_VIEWPORT;
        }
    }

    // The request is fetched before the tab group so that a tab command changes the body drawn in
    // this same frame; -1 asks for no change.
    const int64_t request = poll_viewport_tab_request(ctx);
    const qui2::Rect title = qui2::layout_next(ctx);
    qui2::push_layout(ctx, title);
    qui2::layout_row(ctx, {200, 0}, {qui2::Unit(-std::max(title.h, 1))}, true);
    const qui2::Tab_Result tabs = qui2::section_tab_group(ctx, "#viewport", tab_labels, request);
    // What the 200 wide tab column leaves of the title row, handed to the tab body for its own
    // controls.
    const qui2::Rect K = qui2::layout_next(ctx);
    qui2::pop_layout(ctx);

    const qui2::Rect body_cell = qui2::layout_next(ctx);
    qui2::push_layout(ctx, body_cell);
    if (!fixed_size_viewport) {
        switch (tabs.index) {
        case 0: ui_viewport(ctx, K); break;
        case 1: ui_capture_preview(ctx, K); break;
        case 2: ui_export_preview(ctx, K); break;
        case 3: ui_debug_volume_viewer(ctx, K); break;
        default: break;
        }
        // The range check keeps an unexpected index from being cast to the enum and stored in the
        // project.
        if (app.project && tabs.index >= 0 && tabs.index <= 3) app.project->viewport_tab = Viewport_Tab(tabs.index);
    } else {
        const qui2::Rect B = qui2::layout_next(ctx);
        // The form runs before the size is read, so a typed size applies in this frame. This
        // branch draws the Scene body whichever tab is selected and leaves the stored tab alone.
        fixed_size_form(ctx, K);
        qui2::layout_push_rect(qui2::get_layout(ctx), {B.x, B.y, fixed_viewport_size[0], fixed_viewport_size[1]});
        // A view larger than the panel is cut at the panel's edge rather
        // than drawn over the neighbouring panels.
        qui2::push_clip_rect(ctx, body_cell, true);
        // The form keeps the first 170 pixels and the menu bar gets the rest: a row of 500 leaves
        // 330, one of 100 leaves 0.
        ui_viewport(ctx, {K.x + 170, K.y, std::max(K.w - 170, 0), K.h});
        qui2::pop_clip_rect(ctx);
    }
    qui2::pop_layout(ctx);
    qui2::end_section(ctx);
}

} // namespace app
