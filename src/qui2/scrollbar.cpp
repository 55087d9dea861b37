/*
 * Lays out, operates and draws one scroll bar of a panel per call. Input on the thumb and the two
 * buttons only shifts the panel's scroll_target; ease_scroll then clamps that target and moves
 * scroll toward it. The rectangles are computed twice, from the old scroll for the input and from
 * the eased scroll for drawing, so the thumb is drawn where the panel now stands. The wheel is not
 * applied here: the vertical bar only registers its panel in ctx.scroll_target.
 */
#include "qui2/scrollbar.h"

#include <algorithm>
#include <cmath>

#include "qui2/control.h"
#include "qui2/control_draw.h"
#include "qui2/icons.h"
#include "qui2/layout.h"
#include "qui2/renderer/draw.h"
#include "qui2/renderer/draw_list.h"

namespace qui2 {

Scrollbar_Rects get_scrollbar_rects(const Context& ctx, const Panel& panel, int32_t max_scroll, Rect body,
                                    std::array<int32_t, 2> content_size, bool vertical) {
    const int32_t sb = ctx.style.size(Size_Id::Scrollbar_Size);
    const int32_t div = ctx.style.size(Size_Id::Divider);
    // The configured scrollbar size includes the divider, so the bar and its square buttons are
    // only d thick: a size of 12 with a divider of 2 leaves 10.
    const int32_t d = sb - div;
    const auto [x, y, w, h] = body;
    Scrollbar_Rects r;
    if (vertical) {
        r.bar = {x + w + div, y, d, h};
        r.thumb = {x + w + div, y + d, d, h - 2 * d};
        r.decrement = {x + w + div, y, d, d};
        r.increment = {x + w + div, y + h - d, d, d};
        r.divider = {x + w, y, div, h + sb};
    } else {
        r.bar = {x, y + h + div, w, d};
        r.thumb = {x + d, y + h + div, w - 2 * d, d};
        r.decrement = {x, y + h + div, d, d};
        r.increment = {x + w - d, y + h + div, d, d};
        r.divider = {x, y + h, w + sb, div};
    }

    // The thumb starts as the whole track and is shortened along the axis.
    const int axis = vertical ? 1 : 0;
    // The arithmetic is 64-bit because the products below can pass the int32 range with large
    // bodies or long content.
    const int64_t length = vertical ? h : w;
    const int64_t content = content_size[axis];
    const int64_t track = length - 2 * d;
    const int64_t proportional = content > 0 ? track * length / content : track;
    // Long content would shrink the thumb to a sliver, so it gets a floor, itself limited on short
    // bars. With length 200, sb 12, d 10 and content 1000, the track is 180, the proportional
    // length 36 and the minimum 60, so the thumb is 60 long.
    const int64_t minimum = std::min<int64_t>(length - 2 * sb, 60);
    const int64_t thumb = std::max(proportional, minimum);
    // Spreads the scroll range over the room the thumb leaves in the track. In the same example
    // max_scroll is 800, so a scroll of 400 moves the thumb 120 * 400 / 800 = 60.
    const int64_t offset = max_scroll > 0 ? (track - thumb) * panel.scroll[axis] / max_scroll : 0;
    if (vertical) {
        r.thumb.y += int32_t(offset);
        r.thumb.h = int32_t(thumb);
    } else {
        r.thumb.x += int32_t(offset);
        r.thumb.w = int32_t(thumb);
    }
    return r;
}

Scroll_Step ease_scroll(int32_t scroll, int32_t target, int32_t max_scroll) {
    // std::clamp needs an upper bound no lower than its lower one, so a negative max_scroll counts
    // as 0.
    const int32_t hi = std::max(max_scroll, 0);
    Scroll_Step s;
    s.target = std::clamp(target, 0, hi);
    const int32_t current = std::clamp(scroll, 0, hi);
    const int32_t next = int32_t(std::trunc(double(current) * 0.7 + double(s.target) * 0.3));
    // Truncation alone could stall short of the target: from 97 toward 100 the sum is 97.9, which
    // is cut back to 97. Jumping on small steps also makes scroll reach 0 and max_scroll exactly,
    // which the wheel test in scrollbar() compares for.
    s.scroll = std::abs(next - current) <= 1 ? s.target : next;
    return s;
}

namespace {

// The ids of the bar's parts: one FNV-1a step of a single byte from the
// bar's id (1 thumb, 2 decrement, 3 increment).
uint64_t part_id(uint64_t bar_id, uint8_t part) { return (bar_id ^ part) * FNV_PRIME; }

void draw_scrollbar(Context& ctx, const Scrollbar_Rects& r, uint64_t thumb_id, uint64_t decrement_id,
                    uint64_t increment_id, bool horizontal) {
    draw_rect(ctx, r.divider, ctx.style.color(Color_Id::Divider));
    // Only the drawn thumb is narrowed across the bar; scrollbar() tests the mouse against the
    // full-width rectangle.
    const int32_t inset = resolve_unit(ctx, 4);
    Rect thumb = r.thumb;
    if (horizontal) {
        thumb.y += inset;
        thumb.h -= 2 * inset;
    } else {
        thumb.x += inset;
        thumb.w -= 2 * inset;
    }
    draw_rect_rounded(ctx, thumb, ctx.style.color(Color_Id::Widget), corner_rounding(ctx, Widget_Opt::None, thumb),
                      ALL_CORNERS);
    draw_control_frame(ctx, thumb_id, thumb, Widget_Opt::None);
    auto tint = [&](uint64_t id) { return ctx.style.color(ctx.hover_id == id ? Color_Id::Text : Color_Id::Text_Dim); };
    draw_icon(ctx, r.decrement, horizontal ? "scroll_left" : "scroll_up", tint(decrement_id));
    draw_icon(ctx, r.increment, horizontal ? "scroll_right" : "scroll_down", tint(increment_id));
}

} // namespace

void scrollbar(Context& ctx, Panel& panel, Rect body, std::array<int32_t, 2> content_size, bool horizontal,
               int axis) {
    const int32_t length = axis == 1 ? body.h : body.w;
    const int32_t max_scroll = content_size[axis] - length;
    const int32_t sb = ctx.style.size(Size_Id::Scrollbar_Size);
    const uint64_t bar_id = get_id(ctx, horizontal ? "#horizontal_scroll" : "#vertical_scroll");
    push_id_raw(ctx, bar_id);
    push_size(ctx, Size_Id::Corner_Radius, Unit(2)); // 2 units at the UI scale

    // A body shorter than 2 * sb gets no bar even when its content overflows. This exit has to
    // undo both pushes itself, and it leaves ctx.scroll_target alone.
    if (max_scroll <= 0 || length < 2 * sb) {
        panel.scroll[axis] = 0;
        panel.scroll_target[axis] = 0;
        pop_size(ctx);
        pop_id(ctx);
        return;
    }

    Scrollbar_Rects rects = get_scrollbar_rects(ctx, panel, max_scroll, body, content_size, !horizontal);
    const uint64_t thumb_id = part_id(bar_id, 1);
    const uint64_t decrement_id = part_id(bar_id, 2);
    const uint64_t increment_id = part_id(bar_id, 3);

    // Dragging the thumb moves the content by the mouse travel scaled from
    // the track to the content.
    ctx.last_id = thumb_id;
    if (has(update_control(ctx, thumb_id, rects.thumb, Widget_Opt::None), Control_Result::Held)) {
        const int64_t travel = length - 2 * sb;
        const int64_t delta = axis == 1 ? ctx.io.mouse_delta.y : ctx.io.mouse_delta.x;
        // A body exactly 2 * sb long passes the check above with a travel of 0, hence the test.
        // With length 200, sb 12 and content 1000, a 10 pixel drag adds 10 * 1000 / 176 = 56.
        if (travel != 0) panel.scroll_target[axis] += int32_t(delta * content_size[axis] / travel);
    }

    // A press steps once; holding the button does not repeat.
    const int32_t step = resolve_unit(ctx, 60);
    ctx.last_id = decrement_id;
    if (has(update_control(ctx, decrement_id, rects.decrement, Widget_Opt::Hand_Cursor), Control_Result::Activate))
        panel.scroll_target[axis] -= step;
    ctx.last_id = increment_id;
    if (has(update_control(ctx, increment_id, rects.increment, Widget_Opt::Hand_Cursor), Control_Result::Activate))
        panel.scroll_target[axis] += step;

    // Runs after all input, so a drag or step past an end is clamped in the same frame and no
    // overshoot is left to undo.
    const Scroll_Step eased = ease_scroll(panel.scroll[axis], panel.scroll_target[axis], max_scroll);
    panel.scroll[axis] = eased.scroll;
    panel.scroll_target[axis] = eased.target;

    rects = get_scrollbar_rects(ctx, panel, max_scroll, body, content_size, !horizontal);
    draw_scrollbar(ctx, rects, thumb_id, decrement_id, increment_id, horizontal);

    // The wheel goes to the innermost panel under the mouse that can still
    // move its way (nested panels run later); one at its end leaves the
    // wheel to the panel around it.
    if (!horizontal && mouse_over(ctx, body)) {
        const int32_t wheel = ctx.io.scroll_delta.y;
        const bool at_end = (wheel > 0 && panel.scroll[1] == 0) || (wheel < 0 && panel.scroll[1] == max_scroll);
        // With the wheel at rest at_end is false, so a hovered panel registers in those frames
        // too.
        if (!at_end) ctx.scroll_target = &panel;
    }

    pop_size(ctx);
    pop_id(ctx);
}

} // namespace qui2
