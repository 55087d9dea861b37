/*
 * Divides a layout area in two with an optionally draggable divider, and runs the rubber-band box
 * that editors select with. Both procedures are called every frame and keep what must last, the
 * ratio or the time the box was last dragged, in per-id state. `split_view` hands its result on
 * through the layout stack; `selection_box` writes to the caller's rectangle and flag, and draws.
 */
#include "qui2/split_view.h"

#include <algorithm>
#include <cmath>

#include "qui2/control.h"
#include "qui2/layout.h"
#include "qui2/renderer/draw.h"
#include "qui2/renderer/draw_list.h"

namespace qui2 {

namespace {

// The narrowest share either area keeps in ratio mode.
constexpr double MIN_SPLIT_RATIO = 0.05;
// The selection box fades out within 1 / 5 s of the release.
constexpr double SELECTION_FADE_RATE = 5.0;
// Grab thickness of a draggable divider, unscaled pixels.
constexpr int32_t DIVIDER_GRAB = 8;

// Scales only the alpha, so `fade` must lie within 0 to 1.
Color faded(Color c, double fade) { return {c.r, c.g, c.b, uint8_t(double(c.a) * fade)}; }

} // namespace

void split_view(Context& ctx, std::string_view label, double x, bool from_end, double* ratio, Split_Axis axis) {
    layout_row(ctx, {Unit(0)}, {Unit(0)}, true);
    Rect area = layout_next(ctx, true);
    uint64_t id = get_id(ctx, label);
    // The caller's variable takes precedence over the stored ratio; `x` is merely the default for
    // an id without state.
    double l = ratio ? *ratio : get_state_float(ctx, id, x);
    const bool horizontal = axis == Split_Axis::Horizontal;
    const int32_t div = ctx.style.size(Size_Id::Divider);
    const int32_t total = horizontal ? area.w : area.h;
    // Both the position rule and the drag handle go by |x|: a negative size
    // is a size too, never a ratio to drag.
    const bool sized = std::fabs(x) > 1;

    int32_t g;
    if (sized) {
        int32_t d = resolve_unit(ctx, Unit(int32_t(std::trunc(x))));
        // `g` is the divider's offset in the area. With a total of 600 and a size of 200 from the
        // end it is 400, and the divider takes its width out of those 200 pixels.
        g = from_end ? total - d : d;
    } else {
        l = std::clamp(l, MIN_SPLIT_RATIO, 1 - MIN_SPLIT_RATIO);
        // The divider ends at the ratio: 0.5 of 600 with a 4 pixel divider gives 296, leaving 296
        // pixels before it and 300 after.
        g = int32_t(std::trunc(l * double(total))) - div;
    }

    Rect divider = horizontal ? Rect{area.x + g, area.y, div, area.h} : Rect{area.x, area.y + g, area.w, div};
    draw_rect(ctx, divider, ctx.style.color(Color_Id::Divider));

    if (!sized) {
        int32_t k = resolve_unit(ctx, Unit(DIVIDER_GRAB));
        // Wider than the drawn line and centred on its leading edge, so a thin divider is still
        // easy to grab.
        Rect grab = horizontal ? Rect{area.x + g - k / 2, area.y, k, area.h}
                               : Rect{area.x, area.y + g - k / 2, area.w, k};
        Control_Result result = update_control(ctx, id, grab, Widget_Opt::Priority);
        Io& io = ctx.io;
        if (ctx.active_id == id && io.mouse_down == bit(Mouse_Button::Left)) {
            // The offset `g` is already fixed, so a drag shows on the next call, which also clamps
            // the ratio. Moving 30 of 600 pixels adds 0.05.
            l += double(horizontal ? io.mouse_delta.x : io.mouse_delta.y) / double(total);
            io.pressed_panel = nullptr; // no panel below starts an edge scroll
        }
        // Comes after the drag step so that the default replaces any movement of the same frame.
        if (has(result, Control_Result::Click) && io.click_count == 2) l = x;
        set_state(ctx, id, basic_float(l));
        if (ctx.active_id == id || ctx.hover_id == id)
            io.mouse_cursor = horizontal ? Mouse_Cursor::Horizontal_Resize : Mouse_Cursor::Vertical_Resize;
    }

    Layout& layout = get_layout(ctx);
    if (horizontal) {
        // The second area is pushed first because the rectangle pushed last is the first one
        // `layout_next` returns.
        layout_push_rect(layout, {area.x + g + div, area.y, area.w - g - div, area.h});
        layout_push_rect(layout, {area.x, area.y, g, area.h});
    } else {
        layout_push_rect(layout, {area.x, area.y + g + div, area.w, area.h - g - div});
        layout_push_rect(layout, {area.x, area.y, area.w, g});
    }
    if (ratio) *ratio = l;
}

void selection_box(Context& ctx, Rect* rect, bool* selecting) {
    uint64_t id = get_id_ptr(ctx, rect);
    // `t0` is the last time the box was being dragged; the fade is measured from it.
    double t0 = get_state_float(ctx, id, 0.0);
    Io& io = ctx.io;
    const Mouse_Buttons left = bit(Mouse_Button::Left);
    // Tests for the left button alone, so pressing another button during the drag ends it too.
    if (io.mouse_down != left) *selecting = false;
    if (!*selecting) {
        bool blocked = (io.modifiers & (bit(Modifier_Key::Shift) | bit(Modifier_Key::Alt))) != 0;
        // Needs `active_id` to be 0, so the editor's items must run their controls earlier in the
        // frame to claim a press on them. Ctrl doesn't block the start, as it selects the toggling
        // mode.
        if (io.mouse_pressed == left && mouse_over(ctx, get_clip_rect(ctx)) && ctx.active_id == 0 && !blocked)
            *selecting = true;
    }
    if (*selecting) {
        // The smaller coordinates and absolute differences keep the size non-negative in any drag
        // direction: from (50, 80) to (20, 100) gives x 20, y 80, width 30, height 20.
        Vec2i a = io.mouse_pressed_pos, b = io.mouse_pos;
        *rect = {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
        t0 = ctx.current_time;
    }

    // Stays 1 during the drag, is 0.5 at 0.1 s after it and reaches 0 at 0.2 s, when drawing
    // stops.
    double fade = 1 - std::min((ctx.current_time - t0) * SELECTION_FADE_RATE, 1.0);
    if (fade > 0) {
        MV_ASSERT(ctx.draw_list != nullptr, "the UI renderer has no draw list yet");
        Draw_List& list = *ctx.draw_list;
        add_draw_command_on_change(list, get_current_window(ctx).z_index);
        float t = float(resolve_unit(ctx, Unit(1)));
        float dash = float(resolve_unit(ctx, Unit(4)));
        Color border = faded(ctx.style.color(Color_Id::Selection_Border), fade);
        float x = float(rect->x), y = float(rect->y), w = float(rect->w), h = float(rect->h);
        add_dashed_line(list, {x, y}, {x + w, y}, t, dash, t, border);
        add_dashed_line(list, {x, y + h}, {x + w, y + h}, t, dash, t, border);
        // The vertical edges stop one line thickness short of the corners, which the horizontal
        // edges cover, so translucent dashes don't blend twice there.
        add_dashed_line(list, {x, y + t}, {x, y + h - t}, t, dash, t, border);
        add_dashed_line(list, {x + w, y + t}, {x + w, y + h - t}, t, dash, t, border);
        draw_rect(ctx, *rect, faded(ctx.style.color(Color_Id::Selection_Background), fade));
    }
    set_state(ctx, id, basic_float(t0));
}

} // namespace qui2
