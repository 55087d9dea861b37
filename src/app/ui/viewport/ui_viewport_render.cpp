// The render view of the Scene tab: the simulator's image of the previous
// frame, the bars outside the view camera's frame, the wire frustum of a
// selected camera, a clickable icon for every light, force, emitter,
// collider and camera, the camera gizmo and the "Camera Locked" notice.
// It runs camera navigation first, so everything drawn over the image
// follows this frame's camera, and publishes its rectangle for the render
// callback and the manipulators.

#include <algorithm>
#include <cmath>

#include "app/core/app_state.h"
#include "app/core/config.h"
#include "app/core/node_menu.h"
#include "app/core/ui_state.h"
#include "app/ui/viewport/ui_viewport.h"
#include "graph/automation.h"
#include "graph/node_camera.h"
#include "graph/node_collider.h"
#include "graph/node_emitter.h"
#include "graph/node_force_line.h"
#include "graph/node_force_point.h"
#include "graph/node_force_toroidal.h"
#include "graph/node_force_vorticles.h"
#include "graph/node_light_ambient.h"
#include "graph/node_light_directional.h"
#include "graph/node_light_point.h"
#include "graph/node_light_spot.h"
#include "graph/node_simulation.h"
#include "overlay/overlay.h"
#include "qui2/control.h"
#include "qui2/control_draw.h"
#include "qui2/gl/renderer.h"
#include "qui2/icons.h"
#include "qui2/layout.h"
#include "qui2/renderer/draw.h"
#include "qui2/renderer/draw_list.h"
#include "qui2/widgets.h"
#include "renderer/render.h"
#include "renderer/types.h"
#include "simulator/context.h"

namespace app {

namespace {

using graph::Node_Kind;

std::string node_icon(const graph::Node* node) { return node_icon_small(node_icon_base_name(node->variant.tag)); }

// Adds the icons of a light that has an aim. The source goes first, at index 0, and the target
// second, at index 1; viewport_icon_inert compares that index with active_part, so the two orders
// must stay in step. The target appears only while the light is selected and its direction is
// defined by positions.
template <class Light> void light_icons(std::vector<Viewport_Icon>& out, const Light& light, graph::Vec3 position,
                                        std::string_view base, bool active) {
    // A selected light whose active_part is 1 shows its source with the plain icon, because the
    // highlight then belongs to the target.
    const bool own_selected = active && light.active_part == 0;
    out.push_back({position, std::string(base) + (own_selected ? "_viewport_active" : "_viewport")});
    if (active && int(light.light_dir_definition) == 1) // Positions
        out.push_back({light.light_target_position,
                       light.active_part == 1 ? "light_dir_target_viewport_active" : "light_dir_target_viewport"});
}

// The camera frustum of a selected camera seen from the view camera.
void draw_frustum(qui2::Context& ctx, graph::Node_Camera& active, graph::Node_Camera& view_camera, bool view_default,
                  const graph::Node_Simulation* simulation, qui2::Rect V) {
    const double t = std::tan(active.field_of_view * std::numbers::pi / 180.0 / 2);
    // Both sides are rounded and held at 1 or more, which keeps the aspect ratio finite and
    // positive: 1920 by 1080 gives 1.78, and a zero height divides by 1.
    const double dw = std::max(std::round(double(active.display_resolution[0].value)), 1.0);
    const double dh = std::max(std::round(double(active.display_resolution[1].value)), 1.0);
    const double aspect = dw / dh;
    graph::Vec3 F, R, U;
    for (int i = 0; i < 3; i++) {
        F[i] = active.forward[i] * 4 / t;
        R[i] = active.right[i] * 8 * t * aspect;
        U[i] = active.up[i] * 8 * t;
    }
    const std::array<int32_t, 4> rect{V.x, V.y, V.w, V.h};
    auto project = [&](graph::Vec3 p) {
        const std::array<double, 2> s = world_to_view(simulation, p, view_camera, view_default, rect);
        return qui2::Vec2f{float(std::trunc(s[0])), float(std::trunc(s[1]))};
    };
    // The corners run around the rectangle, so neighbours in this list share an edge. The second
    // line loop below depends on that order and closes the outline with (3 + 1) % 4 = 0.
    constexpr double corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    std::array<qui2::Vec2f, 4> c;
    for (int k = 0; k < 4; k++) {
        graph::Vec3 p;
        for (int i = 0; i < 3; i++) p[i] = active.position[i] + F[i] + R[i] * corners[k][0] + U[i] * corners[k][1];
        c[k] = project(p);
    }
    const qui2::Vec2f apex = project(active.position);
    qui2::Draw_List& list = qui2::window_layer(ctx);
    qui2::draw_list_push_clip_rect(list, {float(V.x), float(V.y), float(V.w), float(V.h)}, true);
    const qui2::Color color = ctx.style.color(qui2::Color_Id::Node_Camera);
    const float thickness = float(std::max(1.0, ctx.style.scale));
    for (int k = 0; k < 4; k++) qui2::add_line_aa(list, apex, c[k], thickness, color);
    for (int k = 0; k < 4; k++) qui2::add_line_aa(list, c[k], c[(k + 1) % 4], thickness, color);
    qui2::pop_clip_rect(list);
}

void primitive_icons(qui2::Context& ctx, Project& project, graph::Node_Camera& view_camera, bool view_default,
                     const graph::Node_Simulation* simulation, qui2::Rect V) {
    graph::Graph_Context& graph = *project.graph;
    qui2::Draw_List& list = qui2::window_layer(ctx);
    qui2::draw_list_push_clip_rect(list, {float(V.x), float(V.y), float(V.w), float(V.h)}, true);
    const int32_t H = ctx.style.size(qui2::Size_Id::Height);
    const std::array<int32_t, 4> rect{V.x, V.y, V.w, V.h};
    // Clicking an icon changes the selection; the loop works on a copy of
    // the node list so that nothing it walks moves under it.
    const std::vector<graph::Node*> nodes = graph.nodes;
    for (graph::Node* node : nodes) {
        // The camera being looked through gets no icon, since that would sit at the eye itself.
        if (!node || node == &view_camera.node) continue;
        qui2::push_id_ptr(ctx, node);
        const bool active = node->id == graph.selected_node_id;
        const std::vector<Viewport_Icon> icons = viewport_icons_for_node(node, active);
        for (size_t i = 0; i < icons.size(); i++) {
            // A point behind the camera can still project to a place inside the view, so it is
            // dropped before the projection.
            if (is_behind_camera(icons[i].position, view_camera)) continue;
            const std::array<double, 2> s = world_to_view(simulation, icons[i].position, view_camera, view_default, rect);
            // An H by H box centred on the projected point: with H = 24, a point at (300.7, 200.2)
            // gives a box at (288, 188).
            const qui2::Rect box{int32_t(std::trunc(s[0])) - H / 2, int32_t(std::trunc(s[1])) - H / 2, H, H};
            qui2::layout_push_rect(qui2::get_layout(ctx), box);
            qui2::Widget_Opt opts = qui2::Widget_Opt::Hand_Cursor | qui2::Widget_Opt::No_Frame;
            if (viewport_icon_inert(node, active, icons.size(), i)) opts |= qui2::Widget_Opt::No_Interact;
            const qui2::Control_Result r = qui2::button(ctx, "##selector", {}, opts);
            const uint64_t id = ctx.last_id;
            const qui2::Rect drawn = ctx.last_rect;
            if (has(r, qui2::Control_Result::Click)) graph::set_selected_node(&graph, node);
            qui2::draw_control_icon(ctx, id, drawn, icons[i].icon, qui2::Widget_Opt::None);
        }
        qui2::pop_id(ctx);
    }
    qui2::pop_clip_rect(list);
}

} // namespace

graph::Node_Camera* viewport_camera(const Project& project) {
    return graph::node_try_cast<graph::Node_Camera>(get_viewport_camera_node(project));
}

// Compares ids, not pointers. A missing camera and a project without a default camera also count
// as the default view, for which ui_viewport_render draws no frame bars.
bool is_default_camera(const Project& project, const graph::Node_Camera* camera) {
    return !camera || !project.default_camera || camera->node.id == project.default_camera->id;
}

// Fits the camera's display frame (width, height) into V at its own aspect ratio and returns what
// is left over. A view wider than the frame gets bars left and right, otherwise they lie above and
// below.
std::array<qui2::Rect, 2> viewport_frame_bars(qui2::Rect V, std::array<double, 2> display) {
    const double a = double(V.w) / double(std::max(V.h, 1));
    const double c = display[0] / std::max(display[1], 1.0);
    if (a > c) {
        const int32_t iw = int32_t(std::trunc(V.h * c));
        const int32_t m = V.w - iw;
        // The second bar takes the pixel that integer halving leaves over, so bars and frame fill
        // V exactly. A view 1001 by 500 with a square frame has iw = 500 and m = 501: the left bar
        // is 250 wide, the right one starts at 750 and is 251 wide.
        return {qui2::Rect{V.x, V.y, m / 2, V.h}, qui2::Rect{V.x + m / 2 + iw, V.y, m - m / 2, V.h}};
    }
    const int32_t ih = int32_t(std::trunc(V.w / c));
    const int32_t m = V.h - ih;
    return {qui2::Rect{V.x, V.y, V.w, m / 2}, qui2::Rect{V.x, V.y + m / 2 + ih, V.w, m - m / 2}};
}

// Gives the world position and icon name of everything a node shows in the view. The lights have a
// separate icon for the selected state, the other kinds do not. A null node or a kind not listed
// here gives an empty list, so primitive_icons draws nothing for it.
std::vector<Viewport_Icon> viewport_icons_for_node(graph::Node* node, bool active) {
    std::vector<Viewport_Icon> out;
    if (!node) return out;
    switch (node->variant.tag) {
    case Node_Kind::Force_Line: out.push_back({graph::node_cast<graph::Node_Force_Line>(node)->position, node_icon(node)}); break;
    case Node_Kind::Force_Toroidal:
        out.push_back({graph::node_cast<graph::Node_Force_Toroidal>(node)->position, node_icon(node)});
        break;
    case Node_Kind::Force_Point: out.push_back({graph::node_cast<graph::Node_Force_Point>(node)->position, node_icon(node)}); break;
    case Node_Kind::Force_Vorticles:
        out.push_back({graph::node_cast<graph::Node_Force_Vorticles>(node)->position, node_icon(node)});
        break;
    case Node_Kind::Emitter: out.push_back({graph::node_cast<graph::Node_Emitter>(node)->position, node_icon(node)}); break;
    case Node_Kind::Collider: out.push_back({graph::node_cast<graph::Node_Collider>(node)->position, node_icon(node)}); break;
    case Node_Kind::Camera: {
        graph::Node_Camera* camera = graph::node_cast<graph::Node_Camera>(node);
        // The camera is updated before its position is read. This works on the node itself, so the
        // function needs a node it may change.
        update_camera_node(*camera);
        out.push_back({camera->position, node_icon(node)});
        break;
    }
    case Node_Kind::Light_Point: {
        const auto* light = graph::node_cast<graph::Node_Light_Point>(node);
        out.push_back({light->light_position, active ? "light_point_viewport_active" : "light_point_viewport"});
        break;
    }
    case Node_Kind::Light_Ambient: {
        const auto* light = graph::node_cast<graph::Node_Light_Ambient>(node);
        out.push_back({light->ambient_position, active ? "light_ambient_viewport_active" : "light_ambient_viewport"});
        break;
    }
    case Node_Kind::Light_Directional: {
        const auto* light = graph::node_cast<graph::Node_Light_Directional>(node);
        light_icons(out, *light, light->light_source_position, "light_dir", active);
        break;
    }
    case Node_Kind::Light_Spot: {
        const auto* light = graph::node_cast<graph::Node_Light_Spot>(node);
        light_icons(out, *light, light->light_position, "light_spot", active);
        break;
    }
    default: break;
    }
    return out;
}

// Tells whether an icon stands for what is already selected and so takes no clicks. A selected
// node's single icon does. Of two icons, only the one whose index equals active_part does: with
// active_part 1 a spot light's target is inert while its source can still be clicked.
bool viewport_icon_inert(graph::Node* node, bool active, size_t icon_count, size_t index) {
    if (!active) return false;
    if (icon_count == 1) return true;
    int64_t part = 0;
    if (auto* d = graph::node_try_cast<graph::Node_Light_Directional>(node)) part = d->active_part;
    else if (auto* s = graph::node_try_cast<graph::Node_Light_Spot>(node)) part = s->active_part;
    return int64_t(index) == part;
}

// Keys the view camera's position, yaw, pitch and roll at the project's current time. It does
// nothing during playback or with autokey off, and passes over a name that the node's info does
// not list.
void autokey_view_camera(graph::Node_Camera& camera, const Project& project, bool autokey) {
    if (project.playing || !autokey) return;
    update_camera_node(camera);
    const graph::Node_Info* info = camera.node.info;
    if (!info) return;
    for (std::string_view name : {"exposed.position", "exposed.yaw", "exposed.pitch", "exposed.roll"}) {
        const auto found = info->parameter_name_map.find(name);
        if (found != info->parameter_name_map.end()) graph::autokey_parameter(&camera.node, found->second, project.time);
    }
}

// The order of steps matters. The view's control comes first, because its id tells whether the
// mouse is over the view or dragging it; then the camera moves, and the image, bars, frustum,
// icons, gizmo and notices are drawn over one another in that order.
void ui_viewport_render(qui2::Context& ctx, std::string_view label) {
    App_State& app = app_state();
    const qui2::Control view = qui2::get_control(ctx, label);
    // The parameter editor frees its sliders' bounds while this drags.
    ui_state().viewport_widget_id = view.id;
    const qui2::Rect V = view.rect;
    // Set before the early return, so the published rectangle follows the layout even without a
    // project.
    renderer::viewport_image_rect = {V.x, V.y, V.w, V.h};
    if (!app.project || !app.config || !app.project->graph) return;
    Project& project = *app.project;
    Config& config = *app.config;

    graph::Node_Camera* camera = viewport_camera(project);
    const bool view_default = is_default_camera(project, camera);
    if (camera) {
        if (ctx.active_id != view.id) camera_keyboard_commands(ctx, *camera, project);
        // A press on a manipulator or gizmo handle drags it, not the camera.
        const overlay::Overlay_State* manips = overlay::global_overlay_state;
        const bool left = (ctx.io.mouse_down & qui2::bit(qui2::Mouse_Button::Left)) != 0;
        const bool manip_grab = manips && manips->hover_latch && left;
        // camera_control does not run on this path, so the movement flag is cleared here and not
        // left over from an earlier frame. On the other path, being active is enough without
        // hover, so a drag goes on when the mouse leaves the view.
        if (manip_grab) camera->moved_by_input = false;
        else if ((ctx.hover_id == view.id || ctx.active_id == view.id) && !camera->locked)
            camera_control(ctx, *camera, view.id, config.camera, project.camera_transition,
                           camera_pan_metres_per_pixel(graph::get_single_node<graph::Node_Simulation>(project.graph),
                                                       *camera, view_default, {V.x, V.y, V.w, V.h}));
        // Runs whichever branch was taken above, even for a locked camera, and before anything is
        // projected, so the overlays agree on one camera.
        update_camera_transition(ctx, project.camera_transition, *camera);

        // Scrolling need not make the view the active control, so the wheel is tested by itself
        // and can set keys too.
        const bool wheel = ctx.hover_id == view.id && ctx.io.scroll_delta.y != 0;
        if (ctx.active_id == view.id || wheel) autokey_view_camera(*camera, project, config.timeline_autokey);
    }

    // The image: the part of the viewport texture the last render filled.
    const renderer::Render_Texture* texture = app.renderer ? app.renderer->color_a : nullptr;
    qui2::Texture_Id texture_id = qui2::Texture_Id::Error;
    if (texture && app.platform && app.platform->renderer)
        texture_id = qui2::get_texture_id(app.platform->renderer->session, texture->handle).id;
    std::array<int64_t, 2> image{0, 0};
    if (app.simulator) image = app.simulator->settings.image_size;
    // The image may fill only part of a larger texture, so the coordinates stop at its share. An
    // image of 960 by 540 in a 1920 by 1080 texture uses u from 0 to 0.5 and v from 0.5 at the top
    // to 0 at the bottom.
    const double tw = texture ? std::max(texture->width, 1) : 1, th = texture ? std::max(texture->height, 1) : 1;
    qui2::draw_rect_textured(ctx, V, texture_id, {0, double(image[1]) / th}, {double(image[0]) / tw, 0},
                             qui2::Color{255, 255, 255, 255});

    if (camera && !view_default) {
        const std::array<double, 2> display{camera->display_resolution[0].value, camera->display_resolution[1].value};
        for (const qui2::Rect& bar : viewport_frame_bars(V, display)) qui2::draw_rect(ctx, bar, qui2::Color{0, 0, 0, 128});
    }

    const graph::Node_Simulation* simulation = graph::get_single_node<graph::Node_Simulation>(project.graph);
    if (camera && simulation) {
        graph::Node* active = nullptr;
        for (graph::Node* n : project.graph->nodes)
            if (n && n->id == project.graph->selected_node_id) active = n;
        if (auto* selected = graph::node_try_cast<graph::Node_Camera>(active)) {
            update_camera_node(*selected);
            if (!is_behind_camera(selected->position, *camera))
                draw_frustum(ctx, *selected, *camera, view_default, simulation, V);
        }
        if (config.show_viewport_icons) primitive_icons(ctx, project, *camera, view_default, simulation, V);
    }

    ui_viewport_camera_gizmo(ctx, camera, V);

    // Drawn by the UI frames the simulator runs while it waits for the
    // compiler (the first render of a session, a feature's first use).
    // A boxed notice near the top, so it neither sits on the icons drawn
    // at the scene's centre nor vanishes against a bright fire.
    if (app.compiling_programs) {
        constexpr std::string_view notice = "Compiling shaders...";
        const int32_t h = qui2::resolve_unit(ctx, 30), margin = qui2::resolve_unit(ctx, 12);
        const int32_t w = std::min(V.w, qui2::control_text_width(ctx, notice, qui2::Font_Id::Font) + 2 * margin);
        // Centred across and normally one margin down. A low view gives up the margin first: with
        // h = 30 and margin = 12, a view 35 high puts the box 5 down, and one below 30 puts it at
        // the top edge.
        const qui2::Rect box{V.x + (V.w - w) / 2, V.y + std::min(margin, std::max(V.h - h, 0)), w, h};
        qui2::draw_rect(ctx, box, qui2::Color{0, 0, 0, 160});
        qui2::layout_push_rect(qui2::get_layout(ctx), box);
        qui2::draw_control_text(ctx, qui2::layout_next(ctx), notice, ctx.style.color(qui2::Color_Id::Text),
                                qui2::Font_Id::Font, qui2::Widget_Opt::Text_Align_Center);
    }

    if (camera && camera->locked) {
        const int32_t w = qui2::resolve_unit(ctx, 105), h = qui2::resolve_unit(ctx, 30);
        qui2::layout_push_rect(qui2::get_layout(ctx), {V.x + V.w - w, V.y + V.h - h, w, h});
        qui2::draw_control_text(ctx, qui2::layout_next(ctx), "Camera Locked", ctx.style.color(qui2::Color_Id::Text),
                                qui2::Font_Id::Font, qui2::Widget_Opt::None);
    }
    // The gizmo and the icons come after the view's control, so a caller that looks at the last
    // control must be pointed back to the view.
    ctx.last_id = view.id;
    ctx.last_rect = V;
}

} // namespace app
