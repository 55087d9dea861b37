// The Render tab's body: what the preview's Render node renders through the
// current camera at that camera's display resolution, fitted to the panel
// or at a percentage of it, with the "View" menu and the display-scale
// controls in the tab row, the crop frame over the image and the floating
// crop button and "Preview Type" drop-down. The graph's missing steps (the
// checklist) or the Render node's missing inputs take the body's place.

#include <algorithm>
#include <cmath>

#include "app/core/config.h"
#include "app/shell.h"
#include "app/ui/viewport/ui_camera.h"
#include "app/ui/viewport/ui_viewport.h"
#include "app/ui/viewport/ui_viewport_preview.h"
#include "base/context.h"
#include "graph/node_camera.h"
#include "graph/node_capture.h"
#include "qui2/control.h"
#include "qui2/gl/renderer.h"
#include "qui2/icons.h"
#include "qui2/layout.h"
#include "qui2/popup.h"
#include "qui2/qprofiler/qprofiler.h"
#include "qui2/renderer/draw.h"
#include "qui2/shortcuts.h"
#include "qui2/widgets.h"
#include "qui2/window.h"

namespace app {

namespace {

using qui2::Widget_Opt;

constexpr Widget_Opt menu_opts = Widget_Opt::No_Round_Corners | Widget_Opt::Hand_Cursor;

// A pixel count from a real: truncated, NaN and negatives give 0, and
// nothing beyond what a rectangle can hold.
int32_t pixel_count(double v) {
    // Written as a negated comparison because NaN compares false with everything and so ends up
    // here too. The upper bound is tested before the cast, since converting a double that does not
    // fit an int32_t is undefined.
    if (!(v > 0)) return 0;
    return v >= double(1 << 24) ? (1 << 24) : int32_t(v);
}

// Returns true after drawing the list of missing inputs, which tells ui_capture_preview to leave
// out the image.
bool ui_capture_errors(qui2::Context& ctx, graph::Node_Capture* node) {
    const std::vector<std::string_view> errors = capture_error_texts(node);
    if (errors.empty()) return false;
    ui_error_row_layout(ctx, "empty_capture_view");
    ui_error_steps(ctx, "To enabled the render please do the following on the node graph:", errors);
    return true;
}

void preview_type_dropdown(qui2::Context& ctx, graph::Node_Capture& node) {
    // A type beyond the last one is clamped, and the assignment at the end writes the clamped
    // value back even when nothing is chosen.
    const size_t current = std::min(size_t(node.capture_type), graph::capture_type_count - 1);
    size_t chosen = current;
    // The popup's name is resolved inside this id, so the toggle and open_popup have to stay
    // between the same push and pop to mean the same popup.
    qui2::push_id(ctx, "Preview Type");
    if (has(qui2::dropdown_button(ctx, graph::capture_type_names[current], {}, true, menu_opts),
            qui2::Control_Result::Submit))
        toggle_popup_at_mouse(ctx, "#dropdown");
    const bool open = qui2::open_popup(ctx, "#dropdown");
    if (open) {
        for (size_t i = 0; i < graph::capture_type_count; i++) {
            const auto type = graph::Capture_Type(i);
            // Two marks with different meanings: the check icon shows that the type is in the
            // node's capture_type_set, the fill shows the type being previewed. A type can be
            // chosen without being in the set.
            const bool produced = graph::capture_type_set_has(node.capture_type_set, type);
            const qui2::Color_Id fill = i == current ? qui2::Color_Id::Selected : qui2::Color_Id::Widget;
            qui2::push_color(ctx, qui2::Color_Id::Widget, ctx.style.color(fill));
            qui2::push_id_raw(ctx, qui2::get_id(ctx, graph::capture_type_names[i]));
            if (has(qui2::menu_item(ctx, graph::capture_type_names[i], {}, produced ? "check_button" : "blank",
                                    menu_opts),
                    qui2::Control_Result::Submit))
                chosen = i;
            qui2::pop_id(ctx);
            qui2::pop_color(ctx);
        }
    }
    qui2::end_popup(ctx, open);
    qui2::pop_id(ctx);
    node.capture_type = graph::Capture_Type(chosen);
}

// A frameless tool window over the image at its layout cell, keeping its
// own size (with `fit_width`, the cell's width). True when it was begun.
bool begin_floating(qui2::Context& ctx, std::string_view name, qui2::Rect cell, bool fit_width) {
    // The position is set from the cell in each frame, while the width and height stay as the
    // window has them, so the tool follows the panel without losing its size.
    qui2::Window* w = qui2::get_window_by_id(ctx, qui2::get_id(ctx, name), Widget_Opt::None);
    w->rect.x = cell.x;
    w->rect.y = cell.y;
    if (fit_width) w->rect.w = cell.w;
    return qui2::begin_window(ctx, name, w->rect, floating_window_options);
}

void ui_capture_widget(qui2::Context& ctx, Project& project, Config& config, graph::Node_Capture& node,
                       graph::Node_Camera& camera) {
    App_State& app = app_state();
    const qui2::Control control = qui2::get_control(ctx, "capture");
    const qui2::Rect R = control.rect;
    qui2::push_clip_rect(ctx, R, true);

    // The camera takes input only while the body is hovered or being dragged. Keyboard commands
    // pause during a drag, and the lock tested here holds back only camera_control.
    if (ctx.hover_id == control.id || ctx.active_id == control.id) {
        if (ctx.active_id != control.id) camera_keyboard_commands(ctx, camera, project);
        if (!camera.locked) camera_control(ctx, camera, control.id, config.camera, project.camera_transition);
    }
    // Outside the hover test, so a transition goes on when the pointer leaves the body, and before
    // the drawing, so the crop frame and the gizmo work with the updated camera.
    update_camera_transition(ctx, project.camera_transition, camera);

    const qui2::Rect I = capture_image_rect(
        R, {camera.display_resolution[0].value, camera.display_resolution[1].value}, camera.display_scale_multiplier,
        camera.scale_to_fit);
    // Set even when the image is empty, so that the rectangle of an earlier frame does not linger.
    renderer::viewport_image_rect = {I.x, I.y, I.w, I.h};

    // The viewport texture exists from start-up to shutdown.
    const renderer::Render_Texture* texture = app.renderer ? app.renderer->color_a : nullptr;
    MV_ASSERT(texture && texture->ready, "the capture preview needs the viewport texture");
    if (I.w > 0 && I.h > 0) {
        qui2::Texture_Id texture_id = qui2::Texture_Id::Error;
        if (app.platform && app.platform->renderer)
            texture_id = qui2::get_texture_id(app.platform->renderer->session, texture->handle).id;
        std::array<int64_t, 2> shown{0, 0};
        if (app.simulator) shown = app.simulator->settings.image_size;
        // The image may fill only part of the texture: 960 x 540 in a 1920 x 1080 texture gives u
        // = v = 0.5. The texture coordinates run from v at the top to 0 at the bottom, which flips
        // the image vertically.
        const double u = double(shown[0]) / std::max(texture->width, 1);
        const double v = double(shown[1]) / std::max(texture->height, 1);
        qui2::draw_rect_textured(ctx, I, texture_id, {0, v}, {u, 0}, qui2::Color{255, 255, 255, 255});
        if (config.capture_show_crop_handles) crop_overlay(ctx, control.id, I, camera);
    }
    ui_viewport_camera_gizmo(ctx, &camera, R);
    qui2::pop_clip_rect(ctx);

    // The floating tools over the body.
    ctx.last_id = control.id;
    ctx.last_rect = R;
    qui2::push_clip_rect(ctx, R, true);
    const int32_t px = ctx.style.size(qui2::Size_Id::Content_Padding_X);
    const int32_t py = ctx.style.size(qui2::Size_Id::Content_Padding_Y);
    qui2::push_layout(ctx, {R.x + px, R.y + py, std::max(R.w - 2 * px, 0), std::max(R.h - 2 * py, 0)});
    // Three cells, taken strictly in order by the layout_next calls below: the crop button, the
    // free middle and the 200 wide drop-down column.
    qui2::layout_row(ctx, {qui2::Size_Id::Width, 0, 200}, {}, true);

    if (begin_floating(ctx, "##floating-left", qui2::layout_next(ctx), false)) {
        qui2::push_size(ctx, qui2::Size_Id::Spacing_Y, qui2::Size_Id::Divider);
        qui2::layout_row(ctx, {qui2::Size_Id::Tool_Button_Size}, {qui2::Size_Id::Tool_Button_Size}, true);
        // Kept from before the click, because the button may flip the flag. Testing the flag again
        // at the pop would leave the colour stack unbalanced on the frame of a click.
        const bool lit = config.capture_show_crop_handles;
        if (lit) qui2::push_color(ctx, qui2::Color_Id::Widget, ctx.style.color(qui2::Color_Id::Accent));
        if (has(qui2::button(ctx, "camera_crop", "camera_crop", menu_opts), qui2::Control_Result::Click))
            config.capture_show_crop_handles = !config.capture_show_crop_handles;
        if (lit) qui2::pop_color(ctx);
        qui2::pop_size(ctx);
        qui2::end_window(ctx);
    }
    qui2::layout_next(ctx); // the middle stays empty
    // Unlike the crop button's window, this one takes the width of its cell.
    if (begin_floating(ctx, "##floating-right", qui2::layout_next(ctx), true)) {
        push_floating_panel_style(ctx);
        preview_type_dropdown(ctx, node);
        if (config.show_viewport_stats) ui_viewport_stats(ctx);
        pop_floating_panel_style(ctx);
        qui2::end_window(ctx);
    }
    qui2::pop_layout(ctx);
    qui2::pop_clip_rect(ctx);
}

} // namespace

graph::Node_Capture* capture_preview_node(graph::Graph_Context* graph) {
    if (!graph) return nullptr;
    // An id of 0 means no selection. A selected node of another type does not end the search: it
    // falls through to the graph's single Render node.
    if (graph->selected_node_id != 0)
        for (graph::Node* n : graph->nodes)
            if (n && n->id == graph->selected_node_id)
                if (auto* capture = graph::node_try_cast<graph::Node_Capture>(n)) return capture;
    return graph::node_try_cast<graph::Node_Capture>(graph::get_single_node_of_type(graph, graph::Node_Kind::Capture));
}

// A null node gives an empty list, just as a complete one does, so callers have to test the node
// separately. The views point at string literals and stay valid after the return.
std::vector<std::string_view> capture_error_texts(graph::Node_Capture* node) {
    std::vector<std::string_view> out;
    if (!node) return out;
    graph::Node* n = &node->node;
    using graph::Node_Kind, graph::Node_Traversal_Direction;
    if (!graph::find_connected_node(n, Node_Kind::Camera, Node_Traversal_Direction::Upstream))
        out.push_back("Attach a \"Camera\" to the \"Render\" node.");
    if (!graph::find_connected_node(n, Node_Kind::Scene, Node_Traversal_Direction::Upstream))
        out.push_back("Attach a \"Scene\" to the \"Capture\" node.");
    return out;
}

qui2::Rect capture_image_rect(qui2::Rect R, std::array<double, 2> display_resolution, double display_scale,
                              bool scale_to_fit) {
    const int32_t res_w = pixel_count(display_resolution[0]), res_h = pixel_count(display_resolution[1]);
    const double aspect = double(res_w) / double(std::max(res_h, 1));
    // The scale is applied even when the image is to be fitted, so a tiny one empties it in both
    // modes: 0.01 percent of 1920 is 0.192, which truncates to 0. At 50 percent, 1920 x 1080
    // becomes 960 x 540.
    int32_t w = pixel_count(double(res_w) * display_scale * 0.01);
    int32_t h = pixel_count(double(res_h) * display_scale * 0.01);
    // A side without pixels has no aspect to fit: the image is empty.
    if (w <= 0 || h <= 0) return {R.x + R.w / 2, R.y + R.h / 2, 0, 0};
    if (scale_to_fit) {
        // A body wider in proportion than the image is limited by its height, otherwise by its
        // width. For 960 x 540, a 1600 x 400 body gives 711 x 400 and a 1000 x 800 body gives 1000
        // x 562.
        if (double(R.w) / double(std::max(R.h, 1)) > aspect) {
            // The new width needs the old height, so `h` is replaced only afterwards; the other
            // branch does the same with the sides swapped.
            w = pixel_count(double(R.h) * w / h);
            h = R.h;
        } else {
            h = pixel_count(double(R.w) * h / w);
            w = R.w;
        }
    }
    // An image larger than the body stays centred and starts outside it: 1920 pixels in a 1000
    // wide body at 0 start at -460. The caller's clip rectangle cuts off the rest.
    return {R.x + (R.w - w) / 2, R.y + (R.h - h) / 2, w, h};
}

// Each call needs a matching pop_floating_panel_style, which undoes the font and the two sizes.
// The row set here is not undone; it goes with the window's layout.
void push_floating_panel_style(qui2::Context& ctx) {
    qui2::push_size(ctx, qui2::Size_Id::Spacing_X, qui2::Size_Id::Divider);
    qui2::push_size(ctx, qui2::Size_Id::Spacing_Y, qui2::Size_Id::Divider);
    qui2::push_font(ctx, qui2::Font_Id::Font, ctx.style.fonts[size_t(qui2::Font_Id::Font_Small_Bold)]);
    qui2::layout_row(ctx, {0}, {qui2::Size_Id::Menu_Item_Height}, true);
}

void pop_floating_panel_style(qui2::Context& ctx) {
    qui2::pop_font(ctx);
    qui2::pop_size(ctx);
    qui2::pop_size(ctx);
}

void ui_view_header_strip(qui2::Context& ctx, std::span<const View_Menu_Flag> flags, double* display_scale,
                          bool* scale_to_fit, bool halves) {
    // Takes exactly one cell, then divides it into a menu column and a scale column, which the two
    // nested layouts below take in that order.
    const qui2::Rect strip = qui2::layout_next(ctx);
    qui2::push_layout(ctx, strip);
    // Only the last free entry of a row takes the space: {0, 0} leaves the
    // first column 0 wide at the strip's left edge.
    const int32_t half = std::max(strip.w / 2, 1);
    if (halves) qui2::layout_row(ctx, {qui2::Unit(-half), 0}, {qui2::Unit(-std::max(strip.h, 1))}, true);
    else qui2::layout_row(ctx, {0, 0}, {0}, true);

    qui2::push_layout(ctx, qui2::layout_next(ctx));
    qui2::layout_row(ctx, {}, {0}, true);
    qui2::push_size(ctx, qui2::Size_Id::Spacing_X, 0);
    ui_viewport_menu_button(ctx, "View", "#View", "viewport_view_menu");
    const bool open = qui2::open_popup(ctx, "#View");
    if (open) {
        qui2::layout_row(ctx, {160}, {}, true);
        // The flags are dereferenced untested, so each entry has to point at a live bool although
        // the member defaults to null.
        for (const View_Menu_Flag& f : flags)
            if (has(qui2::menu_item(ctx, f.label, {}, *f.flag ? "check_button" : "blank", menu_opts),
                    qui2::Control_Result::Submit))
                *f.flag = !*f.flag;
    }
    qui2::end_popup(ctx, open);
    qui2::pop_size(ctx);
    qui2::pop_layout(ctx);

    qui2::push_layout(ctx, qui2::layout_next(ctx));
    // Both pointers are needed; ui_capture_preview passes null for both when there is no current
    // camera, and the right end stays empty.
    if (display_scale && scale_to_fit) {
        // The free first column is skipped and pushes the field and the check box to the right
        // end.
        qui2::layout_row(ctx, {0, 110, 100}, {0}, true);
        qui2::layout_next(ctx);
        // Taken even when the field is hidden, so that the check box keeps its column when fitting
        // is switched on or off.
        const qui2::Rect cell = qui2::layout_next(ctx);
        if (!*scale_to_fit) {
            const int32_t inset = qui2::resolve_unit(ctx, 2);
            qui2::push_layout(ctx, {cell.x, cell.y + inset, cell.w, std::max(cell.h - 2 * inset, 0)});
            qui2::layout_row(ctx, {0}, {0}, true);
            qui2::scale_selector(ctx, "##display_scale_multiplier", display_scale, 0.001, 500);
            qui2::pop_layout(ctx);
        }
        qui2::checkbox(ctx, "Scale to Fit", scale_to_fit, Widget_Opt::Hand_Cursor);
    }
    qui2::pop_layout(ctx);
    qui2::pop_layout(ctx);
}

void toggle_popup_at_mouse(qui2::Context& ctx, std::string_view popup) {
    const uint64_t last = ctx.last_id;
    const qui2::Rect last_rect = ctx.last_rect;
    // The id depends on the current id stack, so this has to be called in the same id scope as the
    // open_popup that shows the popup.
    const uint64_t id = qui2::get_id(ctx, popup);
    const auto found = ctx.window_state.find(id);
    if (found != ctx.window_state.end() && found->second && found->second->open) found->second->open = false;
    else qui2::open_popup_at_mouse(ctx, popup);
    // The popup is placed under the head laid out last.
    ctx.last_id = last;
    ctx.last_rect = last_rect;
}

void ui_capture_preview(qui2::Context& ctx, qui2::Rect header) {
    qprofiler::begin_block("UI: Preview", MV_HERE);
    App_State& app = app_state();
    // The checklist comes last in the test, so it is only drawn once project, graph and
    // configuration exist. The block begun above has to be ended on this path as well.
    if (!app.project || !app.project->graph || !app.config || ui_render_checklist(ctx)) {
        qprofiler::end_block("UI: Preview", MV_HERE);
        return;
    }
    Project& project = *app.project;
    graph::Node_Capture* node = capture_preview_node(project.graph);
    // Missing inputs do not end the function: the header strip is still drawn, and only the image
    // is left out.
    const bool errors = node && ui_capture_errors(ctx, node);

    qui2::layout_row(ctx, {0}, {0}, true);
    const qui2::Rect body = qui2::layout_next(ctx);
    // The rectangles come back in reverse order: the header strip's layout_next receives `header`,
    // pushed last, and the capture control then receives `body`.
    qui2::layout_push_rect(qui2::get_layout(ctx), body);
    qui2::layout_push_rect(qui2::get_layout(ctx), header);

    auto* camera = graph::node_try_cast<graph::Node_Camera>(get_current_camera_node(project));
    const View_Menu_Flag flags[] = {{"Stats", &app.config->show_viewport_stats}};
    ui_view_header_strip(ctx, flags, camera ? &camera->display_scale_multiplier : nullptr,
                         camera ? &camera->scale_to_fit : nullptr, false);
    if (camera && node && !errors) {
        qui2::push_id_raw(ctx, qui2::get_id(ctx, "#capture_preview"));
        ui_capture_widget(ctx, project, *app.config, *node, *camera);
        // Applied after the image has been placed, so 100 percent shows from the next frame. It is
        // reached only while a preview is shown.
        if (qui2::shortcut_performed(ctx, "render-preview-default-zoom")) camera->display_scale_multiplier = 100;
        qui2::pop_id(ctx);
    }
    qprofiler::end_block("UI: Preview", MV_HERE);
}

} // namespace app
