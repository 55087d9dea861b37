#pragma once
// Split views and the selection box, the composite procedures editors and
// panels share.
//
// A split view divides what is left of the current layout into two areas
// with a one-divider-wide line between them: at a fixed size (|x| > 1,
// pixels, optionally measured from the end) or at a ratio (|x| <= 1) the
// user drags; the ratio lives per split id, or in the caller's variable,
// and a double click on the divider restores x. The next two `layout_next`
// calls return the first area, then the second.
//
// The selection box is the rubber band of editors that select by dragging:
// it starts on a left press over the current clip while no widget is
// active (Shift and Alt keep it from starting), follows the mouse, and
// fades out over 0.2 s after the release while the rectangle keeps its
// last value.

#include <cstdint>
#include <string_view>

#include "qui2/qui.h"

namespace qui2 {

enum class Split_Axis : int32_t {
    Horizontal = 0, // side by side, vertical divider
    Vertical = 1,   // stacked, horizontal divider
};

// x: a size in unscaled pixels when |x| > 1 (the second area's size with
// `from_end`), else the default ratio. `ratio`, when given, holds the ratio
// instead of the per-id state and receives it after the call.
void split_view(Context& ctx, std::string_view label, double x, bool from_end, double* ratio, Split_Axis axis);

// Updates *rect and *selecting and draws the box; the id is keyed on the
// address of `rect`, so each editor has its own.
void selection_box(Context& ctx, Rect* rect, bool* selecting);

} // namespace qui2
