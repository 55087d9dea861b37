#pragma once
// Scroll bars of a panel: the strip beside (vertical) or below (horizontal)
// the panel body, with a thumb to drag, two step buttons and the mouse
// wheel, and the easing of the panel's `scroll` toward its `scroll_target`.
// `begin_panel_raw` runs them with the previous frame's content size, after
// it has narrowed the body for them.
//
// Geometry, body (x, y, w, h), SB the Scrollbar_Size, D the Divider size,
// d = SB - D; the bar lies outside the body, after a divider line D wide:
//
//   rectangle   vertical                        horizontal
//   bar         (x+w+D, y,     d, h)            (x,     y+h+D, w, d)
//   track       (x+w+D, y+d,   d, h-2d)         (x+d,   y+h+D, w-2d, d)
//   decrement   (x+w+D, y,     d, d)            (x,     y+h+D, d, d)
//   increment   (x+w+D, y+h-d, d, d)            (x+w-d, y+h+D, d, d)
//   divider     (x+w,   y,     D, h+SB)         (x,     y+h,   w+SB, D)
//
// Along the axis (L body length, C content length, T = L - 2d the track,
// integer divisions): thumb length max(T*L/C, min(L - 2*SB, 60)); thumb
// start track + (T - length) * scroll / max_scroll.

#include <array>
#include <cstdint>

#include "qui2/qui.h"

namespace qui2 {

struct Scrollbar_Rects {
    Rect bar;       // the whole strip
    Rect thumb;
    Rect decrement; // up or left button
    Rect increment; // down or right button
    Rect divider;   // the line between body and bar
};

// The five rectangles of one bar for the panel's current `scroll`.
Scrollbar_Rects get_scrollbar_rects(const Context& ctx, const Panel& panel, int32_t max_scroll, Rect body,
                                    std::array<int32_t, 2> content_size, bool vertical);

// One frame of easing along an axis: the target is clamped to
// 0..max_scroll, the scroll moves 30 % of the remaining way (truncated) and
// lands on the target once a step would be 1 pixel or less.
struct Scroll_Step {
    int32_t scroll = 0;
    int32_t target = 0;
};
Scroll_Step ease_scroll(int32_t scroll, int32_t target, int32_t max_scroll);

// Processes and draws one bar of the panel over the given (already narrowed)
// body: axis 1 with horizontal false for the vertical bar, axis 0 with
// horizontal true for the horizontal one. Without anything to scroll the
// panel's scroll on that axis returns to 0 and nothing is drawn.
void scrollbar(Context& ctx, Panel& panel, Rect body, std::array<int32_t, 2> content_size, bool horizontal,
               int axis);

} // namespace qui2
