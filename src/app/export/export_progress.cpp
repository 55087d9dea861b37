#include "app/export/export_progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/core/app_state.h"
#include "app/core/node_menu.h"
#include "app/core/project.h"
#include "graph/graph.h"
#include "graph/node_export_image.h"
#include "qui2/common.h"
#include "qui2/control.h"
#include "qui2/control_draw.h"
#include "qui2/gl/renderer.h"
#include "qui2/layout.h"
#include "qui2/renderer/draw.h"
#include "qui2/shortcuts.h"
#include "qui2/widgets.h"
#include "qui2/window.h"

namespace app {

namespace {

using qui2::Rect;

// Side of the square the single exported image is previewed in, in units.
constexpr int32_t PREVIEW_SIZE = 384;

// The largest rectangle of the aspect w : h inside the box, centred across
// the side it does not fill.
Rect fit_aspect(Rect box, std::array<int32_t, 2> size) {
    const double aspect = double(size[0]) / double(size[1]);
    if (aspect > double(box.w) / double(box.h)) {
        const int32_t h = int32_t(double(box.w) / aspect);
        return {box.x, box.y + (box.h - h) / 2, box.w, h};
    }
    const int32_t w = int32_t(double(box.h) * aspect);
    return {box.x + (box.w - w) / 2, box.y, w, box.h};
}

// One row of the exporting-nodes list: the node's name and icon.
void draw_node_progress(qui2::Context& ctx, const graph::Node* node) {
    qui2::push_id_ptr(ctx, node);
    const std::string& name = node->label.empty() && node->info ? node->info->label : node->label;
    // A node with a setting-dependent icon keeps its type's icon here: no
    // export node has such a setting.
    qui2::label(ctx, name, node_icon_small(node_icon_base_name(node->variant.tag)));
    qui2::pop_id(ctx);
}

void cancel_exports(qui2::Context& ctx, Export_State& state) {
    for (graph::Node* node : state.image_nodes) node->export_progress = 0;
    for (graph::Node* node : state.vdb_nodes) node->export_progress = 0;
    state.image_nodes.clear();
    state.vdb_nodes.clear();
    state.cancelled = true;
    qui2::perform_shortcut(ctx, "force-play");
}

} // namespace

std::string export_progress_title(double fraction) {
    char title[64];
    std::snprintf(title, sizeof title, "Exporting... %d%%###Exporting...", int(std::trunc(fraction * 100.0)));
    return title;
}

bool export_output_image_exists(const Export_State& state, const graph::Node_Export_Image& node) {
    const auto found = state.output_images.find(node.node.id);
    if (found == state.output_images.end() || !found->second || !found->second->chain) return false;
    const std::array<int32_t, 2> size = output_image_size(node);
    return found->second->chain->current_handle != 0 && size[0] > 0 && size[1] > 0;
}

void ui_export_preview_draw_image(qui2::Context& ctx, qui2::Texture_Session* session, Export_State& state,
                                  const graph::Node_Export_Image& node, Rect rect, std::array<double, 2> uv0,
                                  std::array<double, 2> uv1) {
    if (!session || rect.w <= 0 || rect.h <= 0 || !export_output_image_exists(state, node)) return;
    const uint32_t texture = uint32_t(state.output_images.find(node.node.id)->second->chain->current_handle);
    const std::array<int32_t, 2> size = output_image_size(node);
    // A full session gives the renderer's error texture, which shows.
    const qui2::Texture_Lookup slot = qui2::get_texture_id(*session, texture);
    qui2::draw_rect_textured(ctx, fit_aspect(rect, size), slot.id, uv0, uv1, qui2::Color{255, 255, 255, 255});
}

void export_progress_window(qui2::Context& ctx, qui2::Texture_Session* session, Export_State& state) {
    using namespace qui2;
    const size_t images = state.image_nodes.size(), vdbs = state.vdb_nodes.size();
    if (images + vdbs == 0) return;
    const double fraction = state.total_frames < 1 ? 0.0 : double(state.frames_done) / double(state.total_frames);
    const Widget_Opt opts = Widget_Opt::Size_To_Content | Widget_Opt::No_Close | Widget_Opt::No_Move | Widget_Opt::Modal;
    if (!begin_window(ctx, export_progress_title(fraction), {}, opts)) return;
    push_size(ctx, Size_Id::Spacing_X, 16);
    push_size(ctx, Size_Id::Spacing_Y, 16);
    const Rect content = get_clip_rect(ctx);

    // The one image being exported, or the list of exporting nodes.
    graph::Node_Export_Image* single =
        images == 1 && vdbs == 0 ? graph::node_cast<graph::Node_Export_Image>(state.image_nodes[0]) : nullptr;
    const std::array<int32_t, 2> image_size = single ? output_image_size(*single) : std::array<int32_t, 2>{};
    if (single && image_size[0] > 0 && image_size[1] > 0) {
        const Rect fitted = fit_aspect({0, 0, PREVIEW_SIZE, PREVIEW_SIZE}, image_size);
        // At least one unit: a zero height would fill the window instead.
        layout_row(ctx, {PREVIEW_SIZE}, {std::max(fitted.h, 1)});
        ui_export_preview_draw_image(ctx, session, state, *single, layout_next(ctx), {0, 0}, {1, 1});
    } else {
        layout_row(ctx, {PREVIEW_SIZE}, {});
        if (images + vdbs > 1) loading_indicator(ctx, "Multiple nodes are currently exporting");
        for (const graph::Node* node : state.image_nodes) draw_node_progress(ctx, node);
        for (const graph::Node* node : state.vdb_nodes) draw_node_progress(ctx, node);
    }

    // The progress bar along the top of the content, outside its clip.
    push_clip_rect(ctx, get_current_window(ctx).rect);
    draw_rect(ctx, {content.x, content.y, int32_t(std::trunc(fraction * double(content.w))), resolve_unit(ctx, 1)},
              ctx.style.color(Color_Id::Success));
    pop_clip_rect(ctx);

    layout_row(ctx, {0}, {16});
    const double left = std::max(0.0, double(state.total_frames - state.frames_done) * state.average_frame_time);
    const std::string remaining =
        "Estimated Time Remaining: " + time_remaining_to_string(int64_t(std::trunc(std::min(left, 9.0e15))), 2);
    draw_control_text(ctx, layout_next(ctx), remaining, ctx.style.color(Color_Id::Text_Dim), Font_Id::Font,
                      Widget_Opt::None);

    Font* bold = ctx.style.fonts[size_t(Font_Id::Font2_Bold)];
    push_font(ctx, Font_Id::Font, bold);
    push_font(ctx, Font_Id::Font_Bold, bold);
    // No Pause / Resume button: nothing can hold a running export yet, and a
    // button that does nothing misleads.
    layout_row(ctx, {0, 110}, {32});
    layout_next(ctx);
    if (has(button_outline(ctx, "Cancel"), Control_Result::Submit)) cancel_exports(ctx, state);
    pop_font(ctx);
    pop_font(ctx);

    Window& window = get_current_window(ctx);
    window.rect.x = (ctx.io.window_size.x - window.rect.w) / 2;
    window.rect.y = (ctx.io.window_size.y - window.rect.h) / 2;
    pop_size(ctx);
    pop_size(ctx);
    end_window(ctx);
}

void export_progress_stage(App_State& app, base::Context&) {
    // The toolkit draws once the UI renderer gave it a draw list.
    if (!app.platform || !app.platform->ctx || !app.platform->ctx->draw_list) return;
    qui2::Texture_Session* session = app.platform->renderer ? &app.platform->renderer->session : nullptr;
    Export_State& state = export_state();
    export_progress_window(*app.platform->ctx, session, state);
    // A cancel ends the run for the rest of this frame too (undo waits on it).
    app.running_exports = int64_t(state.image_nodes.size() + state.vdb_nodes.size());
}

} // namespace app
