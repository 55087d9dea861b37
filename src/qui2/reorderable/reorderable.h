#pragma once
// A vertical list whose items the user drags to a new place. The caller
// draws the items with any widgets and brackets them:
//
//   reorderable_begin(ctx, "layers");
//   for each item: draw it, then reorderable_item(ctx);   // its rect is last_rect
//   move_element(ctx, &items);                            // or end_raw
//
// A press on an item starts its drag (no threshold). While it is held, an
// Accent line shows the gap the item would land in: before the first item,
// top to bottom, whose middle lies below the mouse (after the last item
// below its middle). The move happens on the release; the two gaps beside
// the dragged item change nothing and show no line.

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "qui2/qui.h"

namespace qui2 {

struct Reorderable_State {
    int64_t item_count = 0;  // items seen this frame: the index of the next one
    int64_t drop_index = -1; // the gap before this item; may equal the count (after the last)
    int64_t drag_index = -1; // the dragged item, kept until the release; -1 none
    Rect marker;             // the insertion line
};

struct Reorderable_Move {
    bool moved = false;
    int64_t from = 0; // the dragged index
    int64_t to = 0;   // the gap, counted in the list before the move
};

// The state of the list in the current id scope, made on first use.
Reorderable_State& reorderable_context(Context& ctx);
// Pushes the label's id (popped by end_raw) and starts the frame's pass.
Reorderable_State& reorderable_begin(Context& ctx, std::string_view label);
// Right after an item is drawn; its rectangle is the context's last_rect.
void reorderable_item(Context& ctx);
// After the last item: draws the line and, on the release, reports the move.
Reorderable_Move end_raw(Context& ctx);

// Moves element `from` before the element that stood at `to` (to may be
// the length: after the last). False, the order unchanged, for indices
// outside the array.
template <typename T> bool apply_move(std::vector<T>& items, int64_t from, int64_t to) {
    const int64_t n = int64_t(items.size());
    if (from < 0 || from >= n || to < 0 || to > n) return false;
    T moving = std::move(items[size_t(from)]);
    items.erase(items.begin() + from);
    const int64_t at = from < to ? to - 1 : to;
    items.insert(items.begin() + at, std::move(moving));
    return true;
}

// end_raw, then the reported move applied to the array.
template <typename T> void move_element(Context& ctx, std::vector<T>* items) {
    const Reorderable_Move m = end_raw(ctx);
    if (m.moved && items) apply_move(*items, m.from, m.to);
}

} // namespace qui2
