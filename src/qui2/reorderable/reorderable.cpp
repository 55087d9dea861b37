/*
 * Follows a drag through a list that is laid out anew each frame. The state is stored under the
 * list's id: begin resets the per-frame part, the item calls count items and find the gap under
 * the mouse, and end_raw draws the line and reports the move, so they must run in that order. Only
 * drag_index survives from frame to frame.
 */
#include "qui2/reorderable/reorderable.h"

#include "qui2/control.h"
#include "qui2/layout.h"
#include "qui2/renderer/draw.h"

namespace qui2 {

Reorderable_State& reorderable_context(Context& ctx) {
    const uint64_t last = ctx.last_id;
    auto [state, existed] = get_state_object<Reorderable_State>(ctx, get_id(ctx, "#reorderable_context"));
    // Restored so that the state lookup does not disturb the id of the caller's last widget.
    ctx.last_id = last;
    if (!existed) state->drag_index = -1;
    return *state;
}

Reorderable_State& reorderable_begin(Context& ctx, std::string_view label) {
    push_id(ctx, label);
    Reorderable_State& s = reorderable_context(ctx);
    s.drop_index = -1;
    s.marker = {};
    s.item_count = 0;
    return s;
}

void reorderable_item(Context& ctx) {
    Reorderable_State& s = reorderable_context(ctx);
    const Rect r = ctx.last_rect;
    const Io& io = ctx.io;
    if (io.mouse_pressed == bit(Mouse_Button::Left) && mouse_over(ctx, r)) s.drag_index = s.item_count;
    if (s.drag_index >= 0 && io.mouse_pos.y < r.y + r.h / 2 && s.drop_index == -1) {
        s.drop_index = s.item_count;
        const int32_t t = resolve_unit(ctx, 2);
        // Centred in the spacing above the item: y 100, spacing 8 and thickness 2 give 95.
        s.marker = {r.x, r.y - ctx.style.size(Size_Id::Spacing_Y) / 2 - t / 2, r.w, t};
    }
    s.item_count += 1;
}

Reorderable_Move end_raw(Context& ctx) {
    Reorderable_State& s = reorderable_context(ctx);
    // A virtual item below the last one catches every position under the
    // last item's middle.
    Rect& r = ctx.last_rect;
    r.y += ctx.style.size(Size_Id::Spacing_Y) + r.h;
    r.h = 1000000;
    reorderable_item(ctx);
    const bool changes_order = s.drop_index != s.drag_index && s.drop_index != s.drag_index + 1;
    if (changes_order && s.drop_index >= 0) draw_rect(ctx, s.marker, ctx.style.color(Color_Id::Accent));
    pop_id(ctx);
    Reorderable_Move m;
    if (ctx.io.mouse_down & bit(Mouse_Button::Left)) return m;
    // item_count includes the virtual item, so a press below the list cannot become a move.
    if (s.drag_index >= 0 && s.drag_index < s.item_count - 1 && s.drop_index >= 0 && changes_order) {
        m.moved = true;
        m.from = s.drag_index;
        m.to = s.drop_index;
    }
    s.drag_index = -1;
    return m;
}

} // namespace qui2
