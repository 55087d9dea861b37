// The viewport's menu bar: "Cameras" chooses the camera the view looks
// through, "View" switches what the view draws and its render quality.
// Entries that change application state post commands (the main window
// and the viewport panel carry them out); entries that only flip a display
// setting flip it in place.

#include <cstdio>

#include "app/core/app_state.h"
#include "app/core/config.h"
#include "app/ui/viewport/ui_viewport.h"
#include "app/ui/viewport/ui_viewport_preview.h"
#include "graph/node_camera.h"
#include "qui2/control.h"
#include "qui2/control_draw.h"
#include "qui2/layout.h"
#include "qui2/popup.h"
#include "qui2/renderer/draw.h"
#include "qui2/shortcuts.h"
#include "qui2/widgets.h"
#include "qui2/window.h"

namespace app {

namespace {

using qui2::Widget_Opt;

constexpr Widget_Opt menu_opts = Widget_Opt::Hand_Cursor | Widget_Opt::No_Round_Corners;

// An entry that is off still names an icon, "blank", and view_menu counts an icon's width for the
// entries it measures whether they are on or off.
std::string_view check_icon(bool on) { return on ? "check_button" : "blank"; }

constexpr std::string_view preset_names[] = {"Low", "Medium", "High"};
// ui_viewport_quality_menu_item indexes the names by the preset's value, so a new preset without a
// name stops the build here. Only the count is checked; the names have to be kept in the enum's
// order by hand.
static_assert(std::size(preset_names) == size_t(Render_Quality_Preset_Type::Count));

// An entry followed by a one-divider gap before the next one.
template <class F> void with_gap(qui2::Context& ctx, F entry) {
    qui2::push_size(ctx, qui2::Size_Id::Spacing_Y, qui2::Size_Id::Divider);
    entry();
    qui2::pop_size(ctx);
}

void cameras_menu(qui2::Context& ctx, Project& project, graph::Node_Camera* view,
                  const std::vector<graph::Node*>& cameras) {
    const bool looking_through_default = is_default_camera(project, view);
    qui2::layout_row(ctx, {110}, {}, true);
    // A choice first ends the project's camera transition, so that a move begun for the previous
    // camera is not carried on after the switch. `view` was read before the choice, so the check
    // marks follow in a later frame.
    auto choose = [&](uint64_t id) {
        project.camera_transition.active = false;
        project.current_camera_id = id;
    };
    // Without a default camera, the "Default" entry stores id 0.
    const uint64_t default_id = project.default_camera ? project.default_camera->id : 0;
    if (has(qui2::menu_item(ctx, "Default", {}, check_icon(looking_through_default), menu_opts),
            qui2::Control_Result::Submit))
        choose(default_id);
    for (graph::Node* camera : cameras) {
        // Two cameras may carry the same label, so the node's address goes on the id stack to keep
        // their entries apart.
        qui2::push_id_ptr(ctx, camera);
        const bool is_view = view && &view->node == camera;
        const std::string name = camera_display_name(camera, cameras);
        if (has(qui2::menu_item(ctx, name, {}, check_icon(is_view), menu_opts), qui2::Control_Result::Submit))
            choose(camera->id);
        qui2::pop_id(ctx);
    }
}

qui2::Window* popup_window(qui2::Context& ctx, std::string_view popup) {
    // The lookup can move last_id, which the popup calls after it still need to name the menu
    // button, so it is put back. The result may be null, and switch_on_hover tests for that.
    const uint64_t last = ctx.last_id;
    qui2::Window* w = qui2::get_window_by_id(ctx, qui2::get_id(ctx, popup), Widget_Opt::Closed);
    ctx.last_id = last;
    return w;
}

void view_menu(qui2::Context& ctx, Project& project, Config& config) {
    Project_Settings& s = project.settings;
    const overlay::Overlay_State* overlay = overlay::global_overlay_state;
    // Without an overlay state the manipulators count as shown.
    const bool manipulators_shown = !overlay || overlay->mode != overlay::Manip_Mode::None;
    // As wide as the previous frame found the longest label beside its
    // check icon and its chord need, so that no label runs into its chord.
    static int32_t measured_width = 0;
    // The row gets the larger of the two widths, in pixels. With a least width of 160, an icon of
    // 24, a label of 110 and a chord of 50 give a row of 184, while 24 + 90 without a chord falls
    // back to 160. Before anything has been measured, the least width applies.
    const int32_t least = qui2::resolve_unit(ctx, qui2::Unit(160));
    qui2::layout_row(ctx, {qui2::Unit(-std::max(measured_width, least))}, {}, true);
    const int32_t icon = ctx.style.size(qui2::Size_Id::Menu_Item_Height);
    // Starts from 0 in each frame, so the menu can also become narrower again, for example when a
    // long chord goes away.
    int32_t width = 0;
    // An entry has to be measured with the text it is drawn with, so `command` and `flip` call
    // this themselves, and the submenu's entry below does it by hand.
    auto measure = [&](std::string_view label, std::string_view cmd) {
        const std::string chord = cmd.empty() ? std::string() : qui2::command_chord_text(ctx.io.shortcuts, cmd);
        width = std::max(width, icon + qui2::control_text_width(ctx, label, qui2::Font_Id::Font_Bold) +
                                    (chord.empty() ? 0 : qui2::control_text_width(ctx, chord, qui2::Font_Id::Font)));
    };
    auto command = [&](std::string_view cmd, std::string_view label, bool on) {
        measure(label, cmd);
        qui2::menu_item_command(ctx, cmd, label, check_icon(on), menu_opts);
    };
    // The check icon is chosen before the click is known, so a flipped flag shows its new mark in
    // the next frame.
    auto flip = [&](std::string_view label, bool& flag) {
        measure(label, {});
        if (has(qui2::menu_item(ctx, label, {}, check_icon(flag), menu_opts), qui2::Control_Result::Submit))
            flag = !flag;
    };
    command("toggle-viewport-simulation", "Simulation", s.show_simulation);
    command("toggle-viewport-unlit-mode", "Unlit mode", config.unlit);
    command("toggle-viewport-bounding-box", "Bounding Box", s.show_bbox);
    command("toggle-viewport-shapes", "Shapes", s.show_shapes);
    command("toggle-viewport-backplates", "Backplates", s.show_backplates);
    flip("Masking", s.show_masking);
    with_gap(ctx, [&] { command("toggle-viewport-manipulators", "Manipulators", manipulators_shown); });
    flip("Manipulator Switcher", config.show_viewport_manipulator_switcher);
    flip("Entity Icons", config.show_viewport_icons);
    with_gap(ctx, [&] { flip("Camera Gizmo", config.show_viewport_camera_gizmo); });
    with_gap(ctx, [&] {
        measure("Render Quality", {});
        const bool began = qui2::begin_submenu(ctx, "Render Quality", "blank");
        if (began) {
            ui_viewport_quality_menu_item(ctx, "set-viewport-quality-low", Render_Quality_Preset_Type::Low);
            ui_viewport_quality_menu_item(ctx, "set-viewport-quality-medium", Render_Quality_Preset_Type::Medium);
            ui_viewport_quality_menu_item(ctx, "set-viewport-quality-high", Render_Quality_Preset_Type::High);
        }
        // Called whether or not the submenu began; `began` tells it which. Only the entries depend
        // on the submenu being open.
        qui2::end_popup(ctx, began);
    });
    command("toggle-viewport-stats", "Stats", config.show_viewport_stats);
    // Stored after the last entry, so the next frame's row is laid out from the finished maximum
    // and not from a partial one.
    measured_width = width;
}

} // namespace

bool quality_matches_preset(const Render_Quality_Settings& quality, Render_Quality_Preset_Type preset) {
    // The settings have to equal the preset as a whole, so a quality that differs from each preset
    // leaves all three menu entries unchecked.
    return quality == render_quality_preset(preset);
}

std::string camera_display_name(const graph::Node* camera, const std::vector<graph::Node*>& cameras) {
    if (!camera) return {};
    if (!camera->label.empty()) return camera->label;
    // The number is the camera's place in the whole list, labelled cameras included: an unlabelled
    // camera after one labelled "Front" is "Camera 2". It therefore shifts when cameras before it
    // come or go.
    for (size_t i = 0; i < cameras.size(); i++) {
        if (cameras[i] != camera) continue;
        char text[32];
        std::snprintf(text, sizeof text, "Camera %d", int(i + 1));
        return text;
    }
    // A disabled or switched-off camera is not in the list: its type's name.
    return camera->info ? camera->info->label : std::string("Camera");
}

void ui_viewport_menu_button(qui2::Context& ctx, std::string_view label, std::string_view popup,
                             std::string_view icon) {
    qui2::push_color(ctx, qui2::Color_Id::Widget, qui2::Color{0, 0, 0, 0});
    qui2::push_font(ctx, qui2::Font_Id::Font, ctx.style.fonts[size_t(qui2::Font_Id::Font_Small)]);
    // Read after the push, so that the width is measured in the small font the button is drawn
    // with.
    qui2::Font* font = ctx.style.fonts[size_t(qui2::Font_Id::Font)];
    const int32_t pad = ctx.style.size(qui2::Size_Id::Padding_X);
    int32_t width = font ? qui2::get_text_width(label, *font) : 0;
    // With a label 40 wide, a padding of 8 and a height of 24, the button is 40 + 16 = 56 wide
    // without an icon and 40 + 32 + 24 = 96 with one.
    width += icon.empty() ? 2 * pad : 4 * pad + ctx.style.size(qui2::Size_Id::Height);
    // At least 1, because a width of 0 would mean a free column instead of a fixed one.
    qui2::layout_row(ctx, {qui2::Unit(-std::max(width, 1))}, {}, false);
    const qui2::Control_Result r = qui2::dropdown_button(ctx, label, icon, !icon.empty(), Widget_Opt::No_Ellipses);
    if (has(r, qui2::Control_Result::Submit)) toggle_popup_at_mouse(ctx, popup);
    qui2::pop_font(ctx);
    qui2::pop_color(ctx);
}

void ui_viewport_quality_menu_item(qui2::Context& ctx, std::string_view command, Render_Quality_Preset_Type preset) {
    const Config* config = app_state().config;
    // Without a configuration no preset is checked.
    const bool on = config && quality_matches_preset(config->viewport_render_quality, preset);
    const size_t i = size_t(preset);
    // A preset value beyond the names gives an empty label instead of reading past the array.
    const std::string_view label = i < std::size(preset_names) ? preset_names[i] : std::string_view();
    qui2::menu_item_command(ctx, command, label, check_icon(on), menu_opts);
}

void ui_viewport_menu_bar(qui2::Context& ctx) {
    App_State& app = app_state();
    // The cell is taken before the early return, so the bar uses up its place in the caller's
    // layout even when it draws nothing.
    const qui2::Rect cell = qui2::layout_next(ctx);
    if (!app.project || !app.project->graph || !app.config) return;
    Project& project = *app.project;
    qui2::push_layout(ctx, cell);
    qui2::layout_row(ctx, {}, {qui2::Unit(-std::max(cell.h, 1))}, true);
    qui2::push_size(ctx, qui2::Size_Id::Spacing_X, 0);

    const std::vector<graph::Node*> cameras = graph::get_nodes_of_type(project.graph, graph::Node_Kind::Camera);
    graph::Node_Camera* view = viewport_camera(project);
    // The second branch uses `view` without a null test, so it relies on is_default_camera being
    // true when there is no view camera.
    const std::string label =
        is_default_camera(project, view) ? std::string("Default") : camera_display_name(&view->node, cameras);
    // While one of the two menus is open, the pointer on the other's button
    // opens that one instead.
    auto switch_on_hover = [&](std::string_view popup, std::string_view other) {
        // Has to run right after the button is laid out, while last_id still names it. The test
        // for 0 keeps "nothing hovered" from matching a button without an id.
        const uint64_t head = ctx.last_id;
        qui2::Window* shown = popup_window(ctx, other);
        if (!shown || !shown->open || ctx.hover_id != head || head == 0) return;
        shown->open = false;
        qui2::open_popup_at_mouse(ctx, popup);
        ctx.last_id = head;
    };
    ui_viewport_menu_button(ctx, label, "#Cameras", "viewport_camera_menu");
    switch_on_hover("#Cameras", "#View");
    const bool cameras_open = qui2::open_popup(ctx, "#Cameras");
    if (cameras_open) cameras_menu(ctx, project, view, cameras);
    qui2::end_popup(ctx, cameras_open);

    ui_viewport_menu_button(ctx, "View", "#View", "viewport_view_menu");
    // The "Cameras" popup has already been built in this frame, so switching from it to "View"
    // takes it away from the next frame on. In the other direction "#View" is closed before its
    // own open_popup call below.
    switch_on_hover("#View", "#Cameras");
    const bool view_open = qui2::open_popup(ctx, "#View");
    if (view_open) view_menu(ctx, project, *app.config);
    qui2::end_popup(ctx, view_open);

    qui2::pop_size(ctx);
    qui2::pop_layout(ctx);
}

} // namespace app
