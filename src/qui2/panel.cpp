#include "qui2/panel.h"

#include <algorithm>
#include <new>

#include "qui2/control.h"
#include "qui2/layout.h"
#include "qui2/renderer/draw.h"
#include "qui2/scrollbar.h"

namespace qui2 {

namespace {

// The scroll bars of the panel over `rect`; returns the body left for the
// content. Decided on the previous frame's measurements: a bar appears the
// frame after the content outgrew the body.
Rect place_scrollbars(Context& ctx, Panel& panel, Rect rect, Widget_Opt opts) {
    Rect body = rect;
    // A window sizing itself to its content needs bars only once it has
    // grown to the platform window's full height.
    if (has(opts, Widget_Opt::Size_To_Content) && get_current_window(ctx).rect.h != ctx.window_bounds.h)
        return body;
    push_clip_rect(ctx, rect, true, Widget_Opt::No_Round_Corners);
    const int32_t sb = ctx.style.size(Size_Id::Scrollbar_Size);
    const std::array<int32_t, 2> needed = {
        panel.content_size[0] + 2 * ctx.style.size(Size_Id::Content_Padding_X),
        panel.content_size[1] + 2 * ctx.style.size(Size_Id::Content_Padding_Y),
    };
    const bool vertical = !has(opts, Widget_Opt::No_Scrollbar_Y);
    const bool horizontal = !has(opts, Widget_Opt::No_Scrollbar_X);
    if (vertical && needed[1] > panel.last_body_size[1]) body.w = std::max(body.w - sb, 1);
    if (horizontal && needed[0] > panel.last_body_size[0]) body.h = std::max(body.h - sb, 1);
    if (vertical) scrollbar(ctx, panel, body, needed, false, 1);
    if (horizontal) scrollbar(ctx, panel, body, needed, true, 0);
    panel.last_body_size = {body.w, body.h};
    pop_clip_rect(ctx);
    return body;
}

// While a left drag that began in the panel lies past the body's edge, the
// content scrolls by a tenth of the overshoot per frame, along one axis
// (horizontal first). The press anchor and this frame's mouse delta move
// with the content, so a selection rectangle or an item drag keeps hold of
// what it started on.
void edge_auto_scroll(Context& ctx, Panel& panel, Rect body) {
    Io& io = ctx.io;
    const Vec2i m = io.mouse_pos;
    int32_t dx = 0, dy = 0;
    if (m.x < body.x) dx = m.x - body.x;
    else if (m.x >= body.x + body.w) dx = m.x - (body.x + body.w);
    else if (m.y < body.y) dy = m.y - body.y;
    else if (m.y >= body.y + body.h) dy = m.y - (body.y + body.h);
    const Vec2i step{dx / 10, dy / 10};
    panel.scroll[0] += step.x;
    panel.scroll[1] += step.y;
    panel.scroll_target[0] += step.x;
    panel.scroll_target[1] += step.y;
    io.mouse_pressed_pos.x -= step.x;
    io.mouse_pressed_pos.y -= step.y;
    io.mouse_delta.x += step.x;
    io.mouse_delta.y += step.y;
}

} // namespace

Panel* get_panel_by_id(Context& ctx, uint64_t id) {
    auto found = ctx.panel_state.find(id);
    if (found != ctx.panel_state.end()) return found->second;
    Panel* panel = new (alloc_state_object(ctx, sizeof(Panel), alignof(Panel))) Panel{};
    ctx.panel_state.emplace(id, panel);
    return panel;
}

void begin_panel(Context& ctx, std::string_view label, Widget_Opt opts) {
    const Rect rect = layout_next(ctx, true);
    const uint64_t id = get_id(ctx, label);
    begin_panel_raw(ctx, *get_panel_by_id(ctx, id), id, rect, opts);
}

void begin_panel_raw(Context& ctx, Panel& panel, uint64_t id, Rect rect, Widget_Opt opts) {
    push_id_raw(ctx, id);
    ctx.panel_stack.push_back(&panel);
    const bool no_padding = has(opts, Widget_Opt::No_Content_Padding);
    if (no_padding) {
        push_size(ctx, Size_Id::Content_Padding_X, 0);
        push_size(ctx, Size_Id::Content_Padding_Y, 0);
    }

    const Rect body = place_scrollbars(ctx, panel, rect, opts);
    const int32_t pad_x = ctx.style.size(Size_Id::Content_Padding_X);
    const int32_t pad_y = ctx.style.size(Size_Id::Content_Padding_Y);
    const Rect inner{body.x + pad_x, body.y + pad_y, body.w - 2 * pad_x, body.h - 2 * pad_y};
    if (no_padding) {
        pop_size(ctx);
        pop_size(ctx);
    }

    push_layout(ctx, inner, panel.scroll);
    push_clip_rect(ctx, body, true, opts);

    if (!has(opts, Widget_Opt::No_Frame))
        draw_rect_rounded(ctx, rect, ctx.style.color(Color_Id::Background), corner_rounding(ctx, opts, rect),
                          corner_mask(opts));

    Io& io = ctx.io;
    if (io.mouse_pressed == bit(Mouse_Button::Left) && mouse_over(ctx, body)) io.pressed_panel = &panel;

    // Middle-button drag: the content follows the mouse, without easing.
    if (has(opts, Widget_Opt::Drag_To_Scroll) && io.mouse_pressed == bit(Mouse_Button::Middle) &&
        mouse_over(ctx, rect))
        ctx.drag_scroll_target = &panel;
    if (ctx.drag_scroll_target == &panel) {
        if (io.mouse_down == bit(Mouse_Button::Middle)) {
            panel.scroll_target[0] -= io.mouse_delta.x;
            panel.scroll_target[1] -= io.mouse_delta.y;
            panel.scroll[0] -= io.mouse_delta.x;
            panel.scroll[1] -= io.mouse_delta.y;
        } else {
            ctx.drag_scroll_target = nullptr;
        }
    }

    if (has(opts, Widget_Opt::Edge_Auto_Scroll) && io.pressed_panel == &panel &&
        io.mouse_down == bit(Mouse_Button::Left) && io.mouse_pressed == 0)
        edge_auto_scroll(ctx, panel, body);

    panel.focus_counter = 2;
    // No widget is active while the focus moves to the widget numbered
    // `pending_focus`.
    if (panel.pending_focus != 0) {
        ctx.active_id = FOCUS_MOVING_ID;
        ctx.updated_active = true;
    }
}

void end_panel(Context& ctx) {
    Panel& panel = get_current_panel(ctx);
    if (panel.pending_focus != 0) {
        if (panel.focus_counter == 2) panel.pending_focus = 0; // nothing focusable left to receive it
        else if (panel.pending_focus >= panel.focus_counter) panel.pending_focus = 2;
        else if (panel.pending_focus == 1) panel.pending_focus = panel.focus_counter - 1;
    }
    // The layout body is shifted by the scroll, so the extent does not
    // depend on the scroll position.
    const Layout& layout = get_layout(ctx);
    panel.content_size = {layout.max[0] - layout.body.x, layout.max[1] - layout.body.y};
    pop_clip_rect(ctx);
    ctx.layout_stack.pop_back(); // not merged into the layout around the panel
    ctx.panel_stack.pop_back();
    pop_id(ctx);
}

} // namespace qui2
