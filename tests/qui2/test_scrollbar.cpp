// Scroll bars: the bar geometry and thumb size, the easing of the scroll
// toward its target.

#include <gtest/gtest.h>

#include "qui2/scrollbar.h"

namespace {

using namespace qui2;

struct Scrollbar_Geometry : testing::Test {
    Context* ctx = create_context(base::heap_allocator());
    ~Scrollbar_Geometry() override { destroy_context(ctx); }
};

// Scrollbar_Size 17 and Divider 1 (the default style): the buttons are 16.
// Content 1000 in a body 400 long: track 368, thumb 368 x 400 / 1000 = 147,
// at scroll 300 of 600 it starts 16 + (368 - 147) x 300 / 600 = 126 in.
TEST_F(Scrollbar_Geometry, BarLiesOutsideTheBodyAfterTheDivider) {
    struct Case {
        bool vertical;
        Rect body;
        std::array<int32_t, 2> content;
        int32_t scroll;
        Scrollbar_Rects expected;
    } cases[] = {
        {true, {10, 20, 200, 400}, {200, 1000}, 300,
         {.bar = {211, 20, 16, 400}, .thumb = {211, 20 + 126, 16, 147}, .decrement = {211, 20, 16, 16},
          .increment = {211, 404, 16, 16}, .divider = {210, 20, 1, 417}}},
        {false, {10, 20, 400, 100}, {1000, 100}, 0,
         {.bar = {10, 121, 400, 16}, .thumb = {26, 121, 147, 16}, .decrement = {10, 121, 16, 16},
          .increment = {394, 121, 16, 16}, .divider = {10, 120, 417, 1}}},
    };
    for (const Case& c : cases) {
        Panel panel;
        panel.scroll[c.vertical ? 1 : 0] = c.scroll;
        Scrollbar_Rects r = get_scrollbar_rects(*ctx, panel, 600, c.body, c.content, c.vertical);
        SCOPED_TRACE(c.vertical ? "vertical" : "horizontal");
        EXPECT_EQ(r.bar, c.expected.bar);
        EXPECT_EQ(r.thumb, c.expected.thumb);
        EXPECT_EQ(r.decrement, c.expected.decrement);
        EXPECT_EQ(r.increment, c.expected.increment);
        EXPECT_EQ(r.divider, c.expected.divider);
    }
}

TEST_F(Scrollbar_Geometry, ThumbLengthHasAFloor) {
    struct Case {
        int32_t body, content, scroll, thumb_start, thumb_length;
    } cases[] = {
        {400, 100000, 0, 16, 60},           // proportional 1 px: the 60 px floor
        {400, 100000, 99600, 16 + 308, 60}, // at the end the thumb ends where the track ends
        {80, 100000, 0, 16, 46},            // short body: floor L - 2 x SB
        {400, 401, 0, 16, 367},             // nearly all visible
    };
    for (const Case& c : cases) {
        Panel panel;
        panel.scroll[1] = c.scroll;
        Scrollbar_Rects r = get_scrollbar_rects(*ctx, panel, c.content - c.body, {0, 0, 100, c.body}, {100, c.content}, true);
        EXPECT_EQ(r.thumb.y, c.thumb_start) << c.body << " / " << c.content;
        EXPECT_EQ(r.thumb.h, c.thumb_length) << c.body << " / " << c.content;
    }
}

TEST(Scroll_Easing, MovesThirtyPercentAndLandsExactlyOnTheTarget) {
    struct Case {
        int32_t from, to;
    } cases[] = {{0, 100}, {600, 0}, {17, 18}, {250, 253}, {0, 599}};
    for (const Case& c : cases) {
        int32_t scroll = c.from;
        int32_t previous_distance = std::abs(c.to - c.from);
        int frames = 0;
        while (scroll != c.to && frames < 100) {
            Scroll_Step s = ease_scroll(scroll, c.to, 600);
            EXPECT_EQ(s.target, c.to);
            int32_t distance = std::abs(c.to - s.scroll);
            EXPECT_LT(distance, previous_distance) << "never moves back or stalls";
            previous_distance = distance;
            scroll = s.scroll;
            frames++;
        }
        EXPECT_EQ(scroll, c.to) << c.from << " -> " << c.to;
        EXPECT_LT(frames, 30);
    }
    // The first step covers 30 %: 0 -> 100 gives 30 (truncated), then 51.
    EXPECT_EQ(ease_scroll(0, 100, 600).scroll, 30);
    EXPECT_EQ(ease_scroll(30, 100, 600).scroll, 51);
}

TEST(Scroll_Easing, TargetAndScrollAreClampedToTheRange) {
    Scroll_Step past = ease_scroll(590, 5000, 600);
    EXPECT_EQ(past.target, 600);
    EXPECT_EQ(past.scroll, 593);
    Scroll_Step below = ease_scroll(-50, -20, 600);
    EXPECT_EQ(below.target, 0);
    EXPECT_EQ(below.scroll, 0);
    Scroll_Step stale = ease_scroll(900, 600, 400); // content shrank since
    EXPECT_EQ(stale.target, 400);
    EXPECT_EQ(stale.scroll, 400);
}

} // namespace

namespace {

using namespace qui2;

// At the frame end the wheel moves the target of the panel chosen during
// the frame, on both axes, unless Ctrl or Alt is held.
TEST(Wheel_Application, MovesTheChosenPanelsTargetUnlessCtrlOrAltIsHeld) {
    struct Case {
        Modifiers modifiers;
        std::array<int32_t, 2> target;
    } cases[] = {
        {0, {100 - 3, 100 + 40}},
        {bit(Modifier_Key::Shift), {100 - 3, 100 + 40}},
        {bit(Modifier_Key::Ctrl), {100, 100}},
        {bit(Modifier_Key::Alt), {100, 100}},
    };
    for (const Case& c : cases) {
        Context* ctx = create_context(base::heap_allocator());
        Panel panel;
        panel.scroll_target = {100, 100};
        ctx->io.modifiers = c.modifiers;
        ctx->io.scroll_delta = {3, -40};
        begin(*ctx);
        ctx->scroll_target = &panel;
        end(*ctx);
        EXPECT_EQ(panel.scroll_target, c.target) << c.modifiers;
        begin(*ctx); // the next frame starts with no wheel target
        EXPECT_EQ(ctx->scroll_target, nullptr);
        end(*ctx);
        destroy_context(ctx);
    }
}

} // namespace
