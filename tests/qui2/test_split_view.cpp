// Split views (fixed and dragged ratios) and the selection box, through
// scripted frames on a 1000 x 600 surface.

#include <gtest/gtest.h>

#include "frame_script.h"
#include "qui2/control.h"
#include "qui2/split_view.h"

namespace {

using namespace qui2;
using frame_script::Driver;
using frame_script::Input;

struct Split_Result {
    Rect first, second;
    std::vector<test_support::Decoded_Prim> rects;
    Mouse_Cursor cursor = Mouse_Cursor::Default;
};

// Plays one frame holding a single split. The two layout_next calls after split_view return the
// first and the second area, in that order. With a null ratio the dragged position is kept under
// the id "split" in the driver's context, so calls that share a driver also share that position.
Split_Result run_split(Driver& d, Input in, double x, bool from_end, Split_Axis axis, double* ratio = nullptr) {
    Split_Result out;
    auto f = d.frame(in, [&](Context& ctx) {
        split_view(ctx, "split", x, from_end, ratio, axis);
        out.first = layout_next(ctx);
        out.second = layout_next(ctx);
        out.cursor = ctx.io.mouse_cursor;
    });
    out.rects = f.rects();
    return out;
}

// A ratio places the end of the divider: 0.3 of 1000 is 300, so the first area is 299 wide, the 1
// px divider sits at 299 and the second area starts at 300. A size places its start instead: 250
// gives a first area of the full 250 with the divider at 250. Counted from the end, 250 puts the
// divider at 750 and leaves 249 for the second area.
TEST(Split, AreasAndDividerByRatioAndBySize) {
    struct Case {
        double x;
        bool from_end;
        Split_Axis axis;
        Rect first, divider, second;
    } cases[] = {
        {0.3, false, Split_Axis::Horizontal, {0, 0, 299, 600}, {299, 0, 1, 600}, {300, 0, 700, 600}},
        {250, true, Split_Axis::Horizontal, {0, 0, 750, 600}, {750, 0, 1, 600}, {751, 0, 249, 600}},
        {250, false, Split_Axis::Horizontal, {0, 0, 250, 600}, {250, 0, 1, 600}, {251, 0, 749, 600}},
        {0.5, false, Split_Axis::Vertical, {0, 0, 1000, 299}, {0, 299, 1000, 1}, {0, 300, 1000, 300}},
        {0.01, false, Split_Axis::Horizontal, {0, 0, 49, 600}, {49, 0, 1, 600}, {50, 0, 950, 600}}, // 5 % at least
    };
    for (const Case& c : cases) {
        // A new driver per case, because a ratio remembered for the shared id would otherwise
        // carry over.
        Driver d({1000, 600});
        Split_Result r = run_split(d, Input().at(900, 500), c.x, c.from_end, c.axis);
        EXPECT_EQ(r.first, c.first) << c.x;
        EXPECT_EQ(r.second, c.second) << c.x;
        // The divider is the one rectangle drawn, and the assertion also guards the index below.
        ASSERT_EQ(r.rects.size(), 1u);
        EXPECT_EQ(r.rects[0].rect, (Rect_F{float(c.divider.x), float(c.divider.y), float(c.divider.w),
                                            float(c.divider.h)}));
        EXPECT_EQ(r.rects[0].color, d.ctx->style.color(Color_Id::Divider));
    }
}

TEST(Split, DraggingMovesTheRatioWithinBoundsAndADoubleClickRestoresIt) {
    Driver d({1000, 600});
    double ratio = 0.3;
    auto step = [&](Input in) { return run_split(d, in, 0.3, false, Split_Axis::Horizontal, &ratio); };
    EXPECT_EQ(step(Input().at(300, 100)).cursor, Mouse_Cursor::Horizontal_Resize); // over the grab band
    step(Input().press());
    Split_Result r = step(Input().at(100, 100)); // areas follow one frame later
    // The pointer's x over the width gives the ratio: 100 / 1000 = 0.1.
    EXPECT_NEAR(ratio, 0.1, 1e-12);
    double before = ratio;
    r = step(Input().at(101, 100));
    // The area still uses the ratio from before this frame, 100 - 1 = 99, while the variable has
    // already moved on to 0.101.
    EXPECT_EQ(r.first.w, int32_t(before * 1000) - 1);
    EXPECT_NEAR(ratio, 0.101, 1e-12);
    // Starts out non-null, so the null check below cannot pass unless the frame has run and
    // split_view has cleared the pressed panel.
    Panel* pressed = &d.panel;
    d.frame(Input().at(102, 100), [&](Context& ctx) {
        ctx.io.pressed_panel = &d.panel; // as a panel under the divider would claim the press
        split_view(ctx, "split", 0.3, false, &ratio, Split_Axis::Horizontal);
        pressed = ctx.io.pressed_panel;
        layout_next(ctx), layout_next(ctx);
    });
    EXPECT_EQ(pressed, nullptr); // so that panel does not edge-scroll while the divider moves
    step(Input().at(-300, 100));
    // A second frame is needed to see the limit, since the areas lag the ratio by one. The ratio
    // stops at 0.05, which puts the divider's end at 50.
    r = step(Input().at(-310, 100));
    EXPECT_EQ(r.first.w, 49); // clamped to 5 %
    step(Input().release());
    EXPECT_EQ(d.ctx->active_id, 0u);

    // A double click on the divider goes back to 0.3.
    step(Input().at(52, 100));
    step(Input().click());
    // The second click comes 0.1 s after the first, close enough to count as a double click. The
    // ratio returns to the 0.3 passed as x, not to its value before the drag.
    step(Input().click().after(0.1));
    EXPECT_DOUBLE_EQ(ratio, 0.3);
    r = step(Input().at(900, 100));
    EXPECT_EQ(r.first.w, 299);
    EXPECT_EQ(r.cursor, Mouse_Cursor::Default);
}

TEST(Split, RatioLivesPerIdWithoutAVariable) {
    Driver d({1000, 600});
    run_split(d, Input().at(300, 100), 0.3, false, Split_Axis::Horizontal);
    run_split(d, Input().press(), 0.3, false, Split_Axis::Horizontal);
    run_split(d, Input().at(500, 100), 0.3, false, Split_Axis::Horizontal);
    run_split(d, Input().release(), 0.3, false, Split_Axis::Horizontal);
    // Each call passes 0.3 again, but the position dragged to 500 wins, so the first area is 500 -
    // 1 = 499 wide.
    Split_Result r = run_split(d, Input().at(900, 100), 0.3, false, Split_Axis::Horizontal);
    EXPECT_EQ(r.first.w, 499);
}

TEST(Split, AFixedSizeHasNoHandle) {
    Driver d({1000, 600});
    run_split(d, Input().at(250, 100), 250, false, Split_Axis::Horizontal);
    // The pointer is right on the divider at x = 250, yet there is no resize cursor and no hovered
    // id, and the drag that follows leaves the width at 250.
    Split_Result r = run_split(d, Input().press(), 250, false, Split_Axis::Horizontal);
    EXPECT_EQ(r.cursor, Mouse_Cursor::Default);
    EXPECT_EQ(d.ctx->hover_id, 0u);
    r = run_split(d, Input().at(400, 100), 250, false, Split_Axis::Horizontal);
    EXPECT_EQ(r.first.w, 250);
    run_split(d, Input().release(), 250, false, Split_Axis::Horizontal);
}

// Holds what selection_box works on from frame to frame: the rectangle and the selecting flag
// belong to the caller and are passed by pointer, so tests can read them between frames.
struct Selection {
    Driver d;
    Rect rect{};
    bool selecting = false;
    frame_script::Frame frame(Input in, bool activate_other = false) {
        return d.frame(in, [&](Context& ctx) {
            // The claim has to be made before selection_box runs in the same frame, otherwise the
            // box would find the mouse free.
            if (activate_other) {
                ctx.active_id = 99; // another widget holds the mouse
                ctx.updated_active = true;
            }
            selection_box(ctx, &rect, &selecting);
        });
    }
    std::vector<test_support::Decoded_Prim> dashes(const frame_script::Frame& f) {
        return f.of_kind(Prim_Kind::Dashed_Line);
    }
};

TEST(SelectionBox, FollowsTheDragThenFadesKeepingTheRectangle) {
    Selection s;
    s.frame(Input().at(100, 80));
    s.frame(Input().press());
    EXPECT_TRUE(s.selecting);
    auto f = s.frame(Input().at(40, 200));
    // The drag runs left and down from (100, 80) to (40, 200). The rectangle is normalised to its
    // top left corner (40, 80), with sizes 100 - 40 = 60 and 200 - 80 = 120, so neither goes
    // negative.
    EXPECT_EQ(s.rect, (Rect{40, 80, 60, 120}));
    auto dashes = s.dashes(f);
    ASSERT_EQ(dashes.size(), 4u);
    EXPECT_EQ(dashes[0].p0, (Vec2f{40, 80}));
    EXPECT_EQ(dashes[0].p1, (Vec2f{100, 80}));
    EXPECT_EQ(dashes[2].p0, (Vec2f{40, 81})); // the sides leave the corners to top and bottom
    EXPECT_EQ(dashes[2].p1, (Vec2f{40, 199}));
    EXPECT_EQ(dashes[0].thickness, 1.0f);
    EXPECT_EQ(dashes[0].dash, 4.0f);
    EXPECT_EQ(dashes[0].gap, 1.0f);
    Color border = s.d.ctx->style.color(Color_Id::Selection_Border);
    EXPECT_EQ(dashes[0].color, border);
    ASSERT_EQ(f.rects().size(), 1u);
    EXPECT_EQ(f.rects()[0].color, s.d.ctx->style.color(Color_Id::Selection_Background));

    f = s.frame(Input().release().after(0.1));
    EXPECT_FALSE(s.selecting);
    // The rectangle outlasts the drag, so a caller can still use it after selecting has turned
    // false.
    EXPECT_EQ(s.rect, (Rect{40, 80, 60, 120}));
    ASSERT_EQ(s.dashes(f).size(), 4u);
    EXPECT_EQ(s.dashes(f)[0].color.a, uint8_t(double(border.a) * 0.5)); // half-way through the fade
    f = s.frame(Input().at(500, 500).after(0.11)); // gone 0.2 s after the drag
    EXPECT_TRUE(s.dashes(f).empty());
    EXPECT_TRUE(f.rects().empty());
    EXPECT_EQ(s.rect, (Rect{40, 80, 60, 120}));
}

TEST(SelectionBox, StartsOnlyOnAFreeLeftPress) {
    struct Case {
        std::initializer_list<Key> held;
        bool other_active;
        Mouse_Button button;
        bool starts;
    } cases[] = {
        {{}, false, Mouse_Button::Left, true},
        {{Key::Left_Ctrl}, false, Mouse_Button::Left, true},
        {{Key::Left_Super}, false, Mouse_Button::Left, true},
        {{Key::Left_Shift}, false, Mouse_Button::Left, false},
        {{Key::Right_Alt}, false, Mouse_Button::Left, false},
        {{}, true, Mouse_Button::Left, false},
        {{}, false, Mouse_Button::Right, false},
    };
    for (const Case& c : cases) {
        // A new Selection per case, so no held key, button or running box leaks into the next one.
        Selection s;
        s.frame(Input().at(10, 10));
        Input in = Input().press(c.button);
        // The keys are added after the press but belong to the same frame, and they still count
        // for it: Shift or Alt blocks the box, Ctrl or Super does not.
        for (Key k : c.held) in.key_down(k);
        s.frame(in, c.other_active);
        EXPECT_EQ(s.selecting, c.starts) << int(c.button) << " " << c.held.size();
    }
}

TEST(SelectionBox, AnotherButtonEndsIt) {
    Selection s;
    s.frame(Input().at(10, 10));
    s.frame(Input().press());
    s.frame(Input().at(30, 30));
    EXPECT_TRUE(s.selecting);
    // The left button has not been released at this point, so it is the right press alone that
    // ends the box.
    s.frame(Input().press(Mouse_Button::Right));
    EXPECT_FALSE(s.selecting);
}

} // namespace
