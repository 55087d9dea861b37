// Units, row patterns, explicit rectangles, equal columns and nested
// layouts.

#include <gtest/gtest.h>

#include "frame_script.h"
#include "qui2/layout.h"

namespace {

using namespace qui2;
using frame_script::Driver;
using frame_script::Input;

TEST(Units, ResolveToPixelsAtTheStyleScale) {
    Driver d;
    Context& ctx = *d.ctx;
    struct Case {
        Unit unit;
        double scale;
        int32_t pixels;
    } cases[] = {
        {Unit(3), 1.5, 5},      // 4.5 rounds away from zero
        {Unit(10), 1.25, 13},   // 12.5 -> 13
        {Unit(1), 0.25, 1},     // a positive unit never vanishes
        {Unit(2), 0.1, 1},
        {Unit(-30), 2.0, 30},   // absolute pixels ignore the scale
        {Unit(0), 2.0, 0},
        {Unit(), 2.0, 0},
        {Unit(100), 1.0, 100},
    };
    for (const Case& c : cases) {
        ctx.style.scale = c.scale;
        EXPECT_EQ(resolve_unit(ctx, c.unit), c.pixels) << c.unit.pixels << " at " << c.scale;
    }
    ctx.style.sizes[size_t(Size_Id::Height)] = 33; // style sizes are already scaled
    EXPECT_EQ(resolve_unit(ctx, Unit(Size_Id::Height)), 33);
}

// A layout over a 400 x 300 body at (10, 20), with the default spacing 8.
struct Layout_Test : testing::Test {
    Driver d;
    Context& ctx = *d.ctx;
    void SetUp() override { push_layout(ctx, {10, 20, 400, 300}); }
    void TearDown() override { ctx.layout_stack.clear(); }
};

TEST_F(Layout_Test, FreshLayoutGivesFullWidthRowsOfTheStandardHeight) {
    EXPECT_EQ(layout_next(ctx), (Rect{10, 20, 400, 22}));
    EXPECT_EQ(layout_next(ctx), (Rect{10, 50, 400, 22}));
    EXPECT_EQ(ctx.last_rect, (Rect{10, 50, 400, 22}));
    EXPECT_EQ(get_layout(ctx).max, (std::array<int32_t, 2>{410, 72}));
}

TEST_F(Layout_Test, FillEntryTakesTheRest) {
    struct Case {
        std::vector<Unit> widths;
        std::vector<int32_t> expected;
    } cases[] = {
        {{100, 0, 50}, {100, 234, 50}}, // 400 - 150 - 2 x 8
        {{0, 0}, {0, 392}},             // only the last zero fills
        {{0}, {400}},
        {{-30, 0}, {30, 362}},
        {{Size_Id::Width, 0}, {145, 247}},
    };
    for (const Case& c : cases) {
        layout_row(ctx, c.widths, {}, true);
        std::vector<int32_t> got;
        for (size_t i = 0; i < c.widths.size(); i++) got.push_back(layout_next(ctx).w);
        EXPECT_EQ(got, c.expected);
    }
}

TEST_F(Layout_Test, CellsGoLeftToRightThenBelowTheTallestCell) {
    layout_row(ctx, {100, 100}, {22, 40});
    EXPECT_EQ(layout_next(ctx), (Rect{10, 20, 100, 22}));
    EXPECT_EQ(layout_next(ctx), (Rect{118, 20, 100, 22}));
    EXPECT_EQ(layout_next(ctx), (Rect{10, 50, 100, 40})); // second height
    layout_next(ctx);

    // A taller cell beside a short one: the next row starts below it.
    layout_row(ctx, {100, 100}, {22});
    EXPECT_EQ(layout_next(ctx), (Rect{10, 98, 100, 22}));
    layout_row(ctx, {100}, {60}, false); // same row, new pattern
    EXPECT_EQ(layout_next(ctx), (Rect{118, 98, 100, 60}));
    layout_row(ctx, {100}, {22});
    EXPECT_EQ(layout_next(ctx).y, 98 + 60 + 8);
}

TEST_F(Layout_Test, FillHeightUsesTheRoomBelowTheNextRow) {
    layout_next(ctx); // next row at 30
    layout_row(ctx, {0}, {20, 0});
    EXPECT_EQ(layout_next(ctx).h, 20);
    EXPECT_EQ(layout_next(ctx).h, 300 - 20 - 30 - 8);
}

TEST_F(Layout_Test, ExplicitRectanglesGoFirstLastPushedFirst) {
    Layout& layout = get_layout(ctx);
    for (int i = 0; i < 18; i++) layout_push_rect(layout, {i, 0, 1, 1}); // 16 held, the rest dropped
    EXPECT_EQ(layout.rect_buf_len, 16);
    EXPECT_EQ(layout_next(ctx).x, 15);
    for (int i = 0; i < 15; i++) layout_next(ctx);
    EXPECT_EQ(layout_next(ctx), (Rect{10, 20, 400, 22})); // back to the grid
}

TEST_F(Layout_Test, EqualColumnsAbsorbTheRemainderInTheLast) {
    push_clip_rect(ctx, d.surface());
    layout_row(ctx, {100}, {22});
    layout_equal_columns(ctx, 3);
    Rect a = layout_next(ctx), b = layout_next(ctx), c = layout_next(ctx);
    EXPECT_EQ(a, (Rect{10, 20, 32, 22}));
    EXPECT_EQ(b, (Rect{43, 20, 32, 22}));
    EXPECT_EQ(c, (Rect{76, 20, 34, 22}));
    EXPECT_EQ(get_clip_rect(ctx), (Rect{10, 20, 100, 22}));
    pop_clip_rect(ctx);
    pop_clip_rect(ctx);
}

TEST_F(Layout_Test, NextVisibleKeepsTheRowAndReportsItsVisibleBand) {
    push_clip_rect(ctx, {0, 0, 800, 60});
    EXPECT_EQ(layout_next_visible(ctx), (Rect{0, 20, 800, 22}));
    EXPECT_EQ(layout_next(ctx), (Rect{10, 20, 400, 22}));
    layout_next(ctx); // 50..72: cut by the clip
    Rect below = layout_next_visible(ctx);
    EXPECT_EQ(below.h, 0); // 80..102 is out of view
    EXPECT_EQ(layout_next(ctx), (Rect{10, 80, 400, 22})); // still handed out
    pop_clip_rect(ctx);
}

TEST_F(Layout_Test, PoppingMergesTheReachIntoTheParent) {
    push_layout(ctx, {300, 20, 100, 300});
    layout_row(ctx, {0}, {90});
    layout_next(ctx);
    pop_layout(ctx);
    Layout& parent = get_layout(ctx);
    EXPECT_EQ(parent.max, (std::array<int32_t, 2>{400, 110}));
    EXPECT_EQ(parent.next_row, 98);
    layout_row(ctx, {0}, {22}); // the parent's cursor stays; a fresh row goes below the child
    EXPECT_EQ(layout_next(ctx).y, 20 + 98);

    // A scrolled layout measures from its shifted body.
    push_layout(ctx, {10, 20, 100, 100}, {0, 50});
    EXPECT_EQ(layout_next(ctx).y, -30);
    pop_layout(ctx);
}

TEST(LayoutDeathTest, NeedsALayout) {
    Driver d;
    EXPECT_DEATH(layout_next(*d.ctx), "layout stack is empty");
    push_layout(*d.ctx, {0, 0, 10, 10});
    EXPECT_DEATH(pop_layout(*d.ctx), "layout stack is empty");
    d.ctx->layout_stack.clear();
}

} // namespace
