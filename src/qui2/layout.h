#pragma once
// Layout: widgets ask the current layout for their next rectangle. A layout
// is a grid re-shaped as it goes: `layout_row` sets the column widths and
// row heights (one entry may fill the remaining space), `layout_next` hands
// out cells left to right and starts a new row below the tallest cell so
// far. Explicit rectangles pushed on `rect_buf` are handed out first, so
// composite procedures (equal columns, split views) can pre-compute what
// the following widgets receive. The `Layout` record is in "qui2/qui.h".

#include <cstdint>
#include <initializer_list>
#include <span>

#include "qui2/qui.h"

namespace qui2 {

// A UI length: unscaled pixels (positive), final pixels (negative: -30 is
// 30 pixels at any scale), "fill the rest" (0 inside a layout row) or a
// named style size.
enum class Unit_Tag : uint8_t { Empty = 0, Pixels = 1, Size = 2 };
struct Unit {
    Unit_Tag tag = Unit_Tag::Empty;
    union {
        int32_t pixels;
        Size_Id size;
    };
    constexpr Unit() : pixels(0) {}
    constexpr Unit(int32_t v) : tag(Unit_Tag::Pixels), pixels(v) {}
    constexpr Unit(Size_Id s) : tag(Unit_Tag::Size), size(s) {}
};

// Pixels: a style size as it stands (already scaled), a positive length
// times the scale rounded half away from zero and never below 1, a negative
// one negated, 0 for 0 and the empty unit.
int32_t resolve_unit(const Context& ctx, Unit unit);

// A layout over `body`, its content moved by `scroll`: one column filling
// the width, rows of the `Height` size.
void push_layout(Context& ctx, Rect body, std::array<int32_t, 2> scroll = {0, 0});
// Pops the current layout and merges how far it reached into the one below.
void pop_layout(Context& ctx);

// The row pattern of the current layout. An empty list keeps the previous
// widths (or heights). The last entry that resolves to 0 takes the space
// the others and the spacing leave. With `reset` the pattern starts on a
// fresh row.
void layout_row(Context& ctx, std::span<const Unit> widths, std::span<const Unit> heights, bool reset = true);
inline void layout_row(Context& ctx, std::initializer_list<Unit> widths, std::initializer_list<Unit> heights,
                       bool reset = true) {
    layout_row(ctx, std::span<const Unit>(widths.begin(), widths.size()),
               std::span<const Unit>(heights.begin(), heights.size()), reset);
}

// The next rectangle (also the context's `last_rect`); with `update_extents`
// it counts toward the layout's reach and the next row's start.
Rect layout_next(Context& ctx, bool update_extents = true);
// The width the current line leaves after the cells handed out so far, in
// pixels (the whole width at the start of a line); never below 0.
int32_t layout_line_rest(const Context& ctx);
// The visible band of the next row, without using the rectangle up: the
// following `layout_next` returns it. Height 0: the row is out of view.
Rect layout_next_visible(Context& ctx);
// Splits the next cell into n >= 1 columns, `Divider` apart, handed out by
// the next n `layout_next` calls left to right (the last one absorbs the
// remainder), and pushes a clip rectangle for the cell that the caller pops
// after the columns.
void layout_equal_columns(Context& ctx, int32_t n);
// Pushes an explicit rectangle (dropped when 16 are held).
void layout_push_rect(Layout& layout, Rect rect);

} // namespace qui2
