// Links of the graph panel: drawing them as cubic curves, finding the one
// under the mouse (shown highlighted one frame later), the previews of a
// link being dragged out of a pin, and the link interaction: release,
// cancel, click, double-click removal and pull-off.
//
//   frame            input                         effect
//   ---------------  ----------------------------  --------------------------------
//   press on a link  Left pressed, no widget       link becomes the pressed link
//   double click     click_count 2                 link removed
//   drag > 6 px      Left held                     link removed, drag from its output
//   release          over a compatible pin         linked (in the preview step)
//   release          over empty space              dropped-link menu of the pin
//   other button     not exactly {Left} held       link drag cancelled

#include <cmath>
#include <limits>

#include "app/ui/graph/ui_graph.h"
#include "qui2/control.h"
#include "qui2/layout.h"
#include "qui2/popup.h"
#include "qui2/renderer/draw.h"
#include "qui2/renderer/draw_list.h"

namespace app {

using qui2::Color_Id;
using qui2::Rect;
using qui2::Vec2i;

namespace {

constexpr qui2::Mouse_Buttons LEFT = qui2::bit(qui2::Mouse_Button::Left);

struct Vec2d {
    float x = 0, y = 0;
};

Vec2d bezier(Vec2i p0, Vec2i c1, Vec2i c2, Vec2i p3, float t) {
    const float u = 1 - t;
    const float a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    return {a * float(p0.x) + b * float(c1.x) + c * float(c2.x) + d * float(p3.x),
            a * float(p0.y) + b * float(c1.y) + c * float(c2.y) + d * float(p3.y)};
}

Rect mouse_rect(const qui2::Context& ctx) { return {ctx.io.mouse_pos.x, ctx.io.mouse_pos.y, 1, 1}; }

bool singleton_linked(const graph::Pin_Info* info, size_t links) { return info && info->singleton && links > 0; }

} // namespace

int64_t link_distance(Vec2i p0, Vec2i c1, Vec2i c2, Vec2i p3, Vec2i m) {
    Vec2d prev{float(p0.x), float(p0.y)};
    const Vec2d mf{float(m.x), float(m.y)};
    float best = std::numeric_limits<float>::max();
    Vec2d closest = prev;
    for (int i = 1; i <= 32; i++) {
        const Vec2d q = bezier(p0, c1, c2, p3, float(i) / 32.f);
        const Vec2d seg{q.x - prev.x, q.y - prev.y};
        const float k = (mf.x - prev.x) * seg.x + (mf.y - prev.y) * seg.y;
        const float len2 = seg.x * seg.x + seg.y * seg.y;
        Vec2d point;
        if (k < 0) point = prev;
        else if (k > len2) point = q;
        else point = {prev.x + seg.x * k / len2, prev.y + seg.y * k / len2};
        const float d2 = (mf.x - point.x) * (mf.x - point.x) + (mf.y - point.y) * (mf.y - point.y);
        if (d2 < best) {
            best = d2;
            closest = point;
        }
        prev = q;
    }
    const double ex = double(m.x) - std::trunc(double(closest.x)), ey = double(m.y) - std::trunc(double(closest.y));
    return int64_t(std::trunc(std::sqrt(ex * ex + ey * ey)));
}

std::pair<Vec2i, Vec2i> draw_link(Ui_Graph_State& state, qui2::Context& ctx, Rect a, Rect b, Color_Id color_id) {
    const Vec2i p0{a.x + a.w, a.y + a.h / 2};
    const Vec2i p3{b.x, b.y + b.h / 2};
    qui2::Color color = ctx.style.color(color_id);
    if (color.a == 0) return {p0, p3};
    if (color.a < 255) {
        auto over_black = [&](uint8_t c) {
            return uint8_t(std::trunc(std::clamp(double(c) * color.a / 255.0 + 0.5, 0.0, 255.0)));
        };
        color = {over_black(color.r), over_black(color.g), over_black(color.b), 255};
    }
    const auto [c1, c2] = qui2::link_control_points(ctx, p0, p3);
    const float width = float(std::max(std::ceil(state.view_scale), 1.0) * ctx.style.scale);
    qui2::add_bezier_curve(qui2::window_layer(ctx), {float(p0.x), float(p0.y)}, {float(c1.x), float(c1.y)},
                           {float(c2.x), float(c2.y)}, {float(p3.x), float(p3.y)}, color, width);
    return {p0, p3};
}

Link_Hover ui_graph_draw_links(qui2::Context& ctx, Ui_Graph_State& state, const std::vector<graph::Node*>& order,
                               bool hover_search) {
    Link_Hover candidate;
    const int64_t threshold = qui2::resolve_unit(ctx, 6);
    const Vec2i m = ctx.io.mouse_pos;
    for (graph::Node* node : order) {
        for (graph::Output_Pin* output : node->outputs) {
            for (graph::Input_Pin* input : output->links) {
                const bool hovered = output == state.hovered_link_output && input == state.hovered_link_input;
                const auto [p0, p3] = draw_link(state, ctx, ui_graph_rect(state, output), ui_graph_rect(state, input),
                                                hovered ? Color_Id::Text : Color_Id::Text_Dim);
                if (!hover_search) continue;
                const auto [c1, c2] = qui2::link_control_points(ctx, p0, p3);
                const int64_t d = link_distance(p0, c1, c2, p3, m);
                if (d < threshold && d < candidate.distance) candidate = {output, input, d};
            }
        }
    }
    return candidate;
}

namespace {

// The link being dragged: from `out` to `in`, one of them the dragged pin
// and the other the pin under the mouse (null: the link ends at the mouse).
void drag_preview(qui2::Context& ctx, Ui_Graph_State& state, graph::Output_Pin* out, graph::Input_Pin* in,
                  bool dragged_singleton_linked) {
    qui2::Io& io = ctx.io;
    Color_Id color = Color_Id::Accent;
    if (out && in) {
        const bool target_is_output = state.link_drag_input == in;
        const graph::Link_Check r = graph::can_link_pins(out, in, io.modifiers == qui2::bit(qui2::Modifier_Key::Shift));
        if (r.allowed) {
            color = Color_Id::Success;
            if (io.mouse_released == LEFT) graph::link_pin(out, in);
        } else {
            color = Color_Id::Error;
            const Rect at = target_is_output ? ui_graph_rect(state, out) : ui_graph_rect(state, in);
            state.deferred_tooltip = {ctx.hover_id, at, std::string(r.reason), "attention_small", nullptr, true};
        }
    }
    if (dragged_singleton_linked) color = Color_Id::Error;
    draw_link(state, ctx, out ? ui_graph_rect(state, out) : mouse_rect(ctx), in ? ui_graph_rect(state, in) : mouse_rect(ctx),
              color);
}

} // namespace

void ui_graph_draw_link_previews(qui2::Context& ctx, Ui_Graph_State& state) {
    if (graph::Input_Pin* in = state.link_drag_input)
        drag_preview(ctx, state, state.link_target_output, in, singleton_linked(in->info, in->links.size()));
    if (graph::Output_Pin* out = state.link_drag_output)
        drag_preview(ctx, state, out, state.link_target_input, singleton_linked(out->info, out->links.size()));
    const Rect at_menu{state.menu_pos[0], state.menu_pos[1], 1, 1};
    if (state.dropped_input_pin) draw_link(state, ctx, at_menu, ui_graph_rect(state, state.dropped_input_pin), Color_Id::Text_Dim);
    if (state.dropped_output_pin)
        draw_link(state, ctx, ui_graph_rect(state, state.dropped_output_pin), at_menu, Color_Id::Text_Dim);
}

void ui_graph_link_interaction(qui2::Context& ctx, Ui_Graph_State& state, Link_Hover& hover) {
    qui2::Io& io = ctx.io;
    // 1. A drag released over empty space opens the pin's dropped-link menu.
    if (io.mouse_released == LEFT && ctx.hover_id == 0) {
        if (graph::Input_Pin* in = state.link_drag_input; in && !singleton_linked(in->info, in->links.size())) {
            state.dropped_input_pin = in;
            qui2::open_popup_at_mouse(ctx, "#dropped_input_pin_menu");
        }
        if (graph::Output_Pin* out = state.link_drag_output; out && !singleton_linked(out->info, out->links.size())) {
            state.dropped_output_pin = out;
            qui2::open_popup_at_mouse(ctx, "#dropped_output_pin_menu");
        }
    }
    // 2. The drag lasts while the left button alone is held.
    if (io.mouse_down != LEFT) {
        state.link_drag_input = nullptr;
        state.link_drag_output = nullptr;
    }
    // 3. A press on a link.
    if (ctx.active_id == 0 && hover.output && io.mouse_pressed == LEFT) {
        if (io.click_count == 2) {
            graph::unlink_pin(hover.output, hover.input);
            state.pressed_link_output = nullptr;
            state.pressed_link_input = nullptr;
            hover = {};
        } else {
            state.pressed_link_output = hover.output;
            state.pressed_link_input = hover.input;
            state.pressed_link_distance = hover.distance;
            state.selection.box_active = false;
        }
    }
    // 4. The pressed link lasts while the left button alone is held.
    if (io.mouse_down != LEFT || (io.mouse_released & LEFT)) {
        state.pressed_link_output = nullptr;
        state.pressed_link_input = nullptr;
    }
    // 5. Pull-off: moving the pressed link away detaches it from its input.
    if (state.pressed_link_output) {
        const int32_t t = qui2::resolve_unit(ctx, 6);
        if (std::abs(io.mouse_pos.x - io.mouse_pressed_pos.x) > t || std::abs(io.mouse_pos.y - io.mouse_pressed_pos.y) > t) {
            graph::unlink_pin(state.pressed_link_output, state.pressed_link_input);
            state.link_drag_output = state.pressed_link_output;
            state.pressed_link_output = nullptr;
            state.pressed_link_input = nullptr;
            if (hover.output == state.link_drag_output) hover = {};
        }
    }
    state.hovered_link_output = hover.output;
    state.hovered_link_input = hover.input;
    state.hovered_link_distance = hover.distance;
}

} // namespace app
