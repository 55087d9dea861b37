/*
 * Hands out widget rectangles from a stack of layouts, the last one being current. `layout_row`
 * resolves units into column and row patterns, and `layout_next` walks them with a cursor relative
 * to the body, then returns absolute rectangles. Rectangles pushed explicitly take precedence and
 * come back last in, first out, which the column and visibility helpers rely on. Popping a layout
 * passes its reach on to its parent.
 */
#include "qui2/layout.h"

#include <algorithm>
#include <cmath>

namespace qui2 {

namespace {

// Resolves a row pattern into `out`, returning the stored count; the fill
// entry takes `room` less the total and the spacing between stored cells.
int32_t resolve_pattern(const Context& ctx, std::span<const Unit> units, std::array<int32_t, LAYOUT_MAX_CELLS>& out,
                        int32_t room, int32_t spacing) {
    // With room 300, spacing 4 and units -30, 0 and -50, the sum is 80 and the middle cell gets
    // 300 - 80 - 2 * 4 = 212. If several entries resolve to 0, the last one fills and the others
    // stay 0.
    int32_t count = 0, sum = 0;
    int64_t fill = -1;
    for (size_t i = 0; i < units.size(); i++) {
        int32_t v = resolve_unit(ctx, units[i]);
        if (count < LAYOUT_MAX_CELLS) out[size_t(count++)] = v;
        sum += v;
        if (v == 0) fill = int64_t(i);
    }
    // A fill entry past the stored ones has no slot to receive the rest.
    if (fill >= 0 && fill < count) out[size_t(fill)] = room - sum - (count - 1) * spacing;
    return count;
}

} // namespace

int32_t resolve_unit(const Context& ctx, Unit unit) {
    switch (unit.tag) {
    case Unit_Tag::Size: return ctx.style.size(unit.size);
    case Unit_Tag::Pixels:
        if (unit.pixels < 0) return -unit.pixels;
        if (unit.pixels == 0) return 0;
        // The minimum of 1 also keeps a tiny length from turning into 0, which `resolve_pattern`
        // would take for a fill entry. At scale 1.5, 3 becomes 4.5 and rounds to 5.
        return std::max<int32_t>(1, int32_t(std::round(double(unit.pixels) * ctx.style.scale)));
    case Unit_Tag::Empty: return 0;
    }
    return 0;
}

void push_layout(Context& ctx, Rect body, std::array<int32_t, 2> scroll) {
    Layout layout;
    layout.body = {body.x - scroll[0], body.y - scroll[1], body.w, body.h};
    ctx.layout_stack.push_back(layout);
    // Must follow the push, because `layout_row` works on the current layout.
    layout_row(ctx, {Unit(0)}, {Unit(Size_Id::Height)}, true);
}

void pop_layout(Context& ctx) {
    // Two layouts are needed: the one popped and the parent that receives its reach.
    MV_ASSERT(ctx.layout_stack.size() >= 2, "layout stack is empty");
    Layout child = ctx.layout_stack.back();
    ctx.layout_stack.pop_back();
    Layout& parent = get_layout(ctx);
    // Each `next_row` is relative to its own body, so both are compared as absolute positions. A
    // parent at y 10 with 50 and a child at y 40 with 100 compare 60 with 140, and the parent gets
    // 130.
    parent.next_row = std::max(parent.body.y + parent.next_row, child.body.y + child.next_row) - parent.body.y;
    parent.max = {std::max(parent.max[0], child.max[0]), std::max(parent.max[1], child.max[1])};
}

void layout_row(Context& ctx, std::span<const Unit> widths, std::span<const Unit> heights, bool reset) {
    Layout& layout = get_layout(ctx);
    // Has to precede the widths: a fill column is measured from `position[0]`, so without `reset`
    // it takes only what the current line has left.
    if (reset) layout.position = {0, layout.next_row};
    if (!widths.empty()) {
        layout.col_idx = 0;
        layout.widths_len = resolve_pattern(ctx, widths, layout.widths, layout.body.w - layout.position[0],
                                            ctx.style.size(Size_Id::Spacing_X));
    }
    if (!heights.empty()) {
        layout.row_idx = 0;
        layout.heights_len = resolve_pattern(ctx, heights, layout.heights, layout.body.h - layout.next_row,
                                             ctx.style.size(Size_Id::Spacing_Y));
    }
}

// The rectangle must be in absolute coordinates, since `layout_next` returns it without adding the
// body's origin.
void layout_push_rect(Layout& layout, Rect rect) {
    if (layout.rect_buf_len < LAYOUT_MAX_RECTS) layout.rect_buf[size_t(layout.rect_buf_len++)] = rect;
}

Rect layout_next(Context& ctx, bool update_extents) {
    Layout& layout = get_layout(ctx);
    Rect r;
    if (layout.rect_buf_len > 0) {
        // A pushed rectangle leaves the column and row cursor untouched, so the grid resumes
        // afterwards where it stopped.
        r = layout.rect_buf[size_t(--layout.rect_buf_len)];
    } else {
        // The wrap waits until another cell is requested, so `next_row` by then accounts for the
        // tallest cell that updated the extents.
        if (layout.col_idx >= layout.widths_len) {
            layout.position = {0, layout.next_row};
            layout.col_idx = 0;
        }
        int32_t w = layout.widths_len > 0 ? layout.widths[size_t(layout.col_idx)] : 0;
        int32_t h = layout.heights_len > 0 ? layout.heights[size_t(layout.row_idx)] : 0;
        r = {layout.position[0], layout.position[1], w, h};
        layout.col_idx += 1;
        // The height pattern advances once per completed line and repeats from its first entry.
        if (layout.col_idx >= layout.widths_len && layout.heights_len > 0)
            layout.row_idx = (layout.row_idx + 1) % layout.heights_len;
        layout.position[0] += ctx.style.size(Size_Id::Spacing_X) + w;
        r.x += layout.body.x;
        r.y += layout.body.y;
    }
    if (update_extents) {
        layout.max = {std::max(layout.max[0], r.x + r.w), std::max(layout.max[1], r.y + r.h)};
        layout.next_row = std::max(layout.next_row, r.y + r.h + ctx.style.size(Size_Id::Spacing_Y) - layout.body.y);
    }
    ctx.last_rect = r;
    return r;
}

int32_t layout_line_rest(const Context& ctx) {
    const Layout& layout = get_layout(ctx);
    // The cursor already includes the spacing after the last cell, so a line that fills the width
    // puts it past the edge; the clamp turns that into 0.
    return std::max(0, layout.body.w - layout.position[0]);
}

Rect layout_next_visible(Context& ctx) {
    Rect r = layout_next(ctx, true);
    // Pushing the rectangle back makes the next call return the same one. Counting it twice toward
    // the extents changes nothing, as they are maxima.
    layout_push_rect(get_layout(ctx), r);
    Rect clip = get_clip_rect(ctx);
    int32_t x = std::max(0, clip.x);
    int32_t y = std::max(r.y, clip.y);
    int32_t w = std::max(std::min(100000, clip.x + clip.w), x) - x;
    // A row from y 80 to 120 under a clip starting at 100 gives a height of 20; one that ends
    // above the clip gives 0, not a negative height.
    int32_t h = std::max(std::min(r.y + r.h, clip.y + clip.h), y) - y;
    return {x, y, w, h};
}

void layout_equal_columns(Context& ctx, int32_t n) {
    MV_ASSERT(n >= 1, "layout_equal_columns needs at least one column, got %d", n);
    Rect cell = layout_next(ctx, true);
    int32_t gap = ctx.style.size(Size_Id::Divider);
    int32_t w = (cell.w - gap * (n - 1)) / n;
    int32_t step = gap + w;
    Layout& layout = get_layout(ctx);
    // Pushed right to left because the buffer is last in, first out. A cell 101 wide with n = 3
    // and a gap of 2 gives w = 32 and step = 34, and the last column gets 101 - 68 = 33.
    for (int32_t k = n - 1; k >= 0; k--) {
        int32_t width = k == n - 1 ? cell.w - (n - 1) * step : w;
        layout_push_rect(layout, {cell.x + k * step, cell.y, width, cell.h});
    }
    push_clip_rect(ctx, cell, true, Widget_Opt::None);
}

} // namespace qui2
