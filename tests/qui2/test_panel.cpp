// Panels driven frame by frame: scroll bars one frame after the content
// outgrows the body, the wheel, drag and edge scrolling, the thumb and the
// step buttons, focus numbering inside a panel, and clipping to the
// enclosing panel.

#include <gtest/gtest.h>

#include <functional>

#include "frame_script.h"
#include "qui2/control.h"
#include "qui2/layout.h"
#include "qui2/panel.h"
#include "qui2/scrollbar.h"

namespace {

using namespace qui2;
using frame_script::Input;
using Decoded = test_support::Decoded_Prim;

struct Panels : testing::Test {
    frame_script::Driver d;
    static constexpr uint64_t ID = 0x5eed;
    static constexpr Rect AREA{100, 100, 300, 400};
    Panel* panel = get_panel_by_id(*d.ctx, ID);
    Rect cell;        // the content cell of the last frame
    Rect inner_clip;  // the clip rectangle inside the panel in the last frame

    // One frame with the panel over AREA holding one cell `content_h` tall
    // (the width fills the body); `inside` runs after the cell.
    frame_script::Frame run(const Input& in, int32_t content_h, Widget_Opt opts = Widget_Opt::None,
                            const std::function<void(Context&)>& inside = {}) {
        return d.frame(in, [&](Context& ctx) {
            begin_panel_raw(ctx, *panel, ID, AREA, opts);
            inner_clip = get_clip_rect(ctx);
            layout_row(ctx, {0}, {content_h});
            cell = layout_next(ctx);
            if (inside) inside(ctx);
            end_panel(ctx);
        });
    }

    Color color(Color_Id id) const { return d.ctx->style.color(id); }
    // The thumb: the one rounded rectangle in the Widget colour.
    std::vector<Decoded> thumbs(const frame_script::Frame& f) const {
        std::vector<Decoded> out;
        for (const Decoded& p : f.of_kind(Prim_Kind::Rect_Rounded))
            if (p.color == color(Color_Id::Widget)) out.push_back(p);
        return out;
    }
    std::vector<Decoded> dividers(const frame_script::Frame& f) const {
        std::vector<Decoded> out;
        for (const Decoded& p : f.of_kind(Prim_Kind::Rect))
            if (p.color == color(Color_Id::Divider)) out.push_back(p);
        return out;
    }
    // Frames with the same content until the scroll stops moving.
    int settle(int32_t content_h, int limit = 60) {
        int frames = 0;
        std::array<int32_t, 2> before;
        do {
            before = panel->scroll;
            run(Input(), content_h);
            frames++;
        } while ((panel->scroll != before || panel->scroll != panel->scroll_target) && frames < limit);
        return frames;
    }
};

// Padding 24 on each side; Scrollbar_Size 17, Divider 1. A 952-pixel cell is
// 1000 pixels of content with the padding: 600 to scroll in a 400 body.
TEST_F(Panels, VerticalBarAppearsTheFrameAfterTheContentOutgrowsTheBody) {
    settle(100);
    auto fits = run(Input(), 100);
    EXPECT_EQ(cell, (Rect{124, 124, 252, 100}));
    EXPECT_TRUE(thumbs(fits).empty());
    EXPECT_TRUE(dividers(fits).empty());

    auto grown = run(Input(), 952); // measured now, shown next frame
    EXPECT_EQ(cell.w, 252);
    EXPECT_TRUE(thumbs(grown).empty());

    auto shown = run(Input(), 952);
    EXPECT_EQ(cell.w, 300 - 17 - 48); // the body narrowed by the bar
    // The vertical bar's divider. (The content measured at the wider body
    // also starts a horizontal bar for this one frame, wholly below the
    // panel's clip.)
    ASSERT_FALSE(dividers(shown).empty());
    EXPECT_EQ(dividers(shown)[0].rect, (Rect_F{383, 100, 1, 417}));
    ASSERT_FALSE(thumbs(shown).empty());
    // Track 368 from y 116; thumb 147 long, inset 4 across the 16-wide bar.
    EXPECT_EQ(thumbs(shown)[0].rect, (Rect_F{388, 116, 8, 147}));
    EXPECT_EQ(panel->last_body_size, (std::array<int32_t, 2>{283, 400}));

    panel->scroll_target[1] = 300;
    int frames = settle(952);
    EXPECT_EQ(panel->scroll[1], 300);
    EXPECT_LT(frames, 30);
    auto scrolled = run(Input(), 952);
    ASSERT_EQ(thumbs(scrolled).size(), 1u);
    EXPECT_EQ(thumbs(scrolled)[0].rect, (Rect_F{388, 100 + 126, 8, 147}));
    // The layout moved with the scroll; the content extent did not.
    EXPECT_EQ(cell.y, 124 - 300);
    EXPECT_EQ(panel->content_size[1], 952);
}

TEST_F(Panels, ContentShrinkingBelowTheBodyResetsTheScrollAtOnce) {
    settle(952);
    settle(952);
    panel->scroll_target[1] = 500;
    settle(952);
    ASSERT_EQ(panel->scroll[1], 500);
    run(Input(), 100); // measured: 148 needed
    auto f = run(Input(), 100);
    EXPECT_EQ(panel->scroll, (std::array<int32_t, 2>{0, 0}));
    EXPECT_EQ(panel->scroll_target, (std::array<int32_t, 2>{0, 0}));
    EXPECT_TRUE(thumbs(f).empty());
    EXPECT_EQ(cell.y, 124);
}

TEST_F(Panels, AnEmptyPanelHasNoBarsAndAHugelyNegativeContentSize) {
    for (int i = 0; i < 3; i++) {
        auto f = d.frame(Input(), [&](Context& ctx) {
            begin_panel_raw(ctx, *panel, ID, AREA, Widget_Opt::None);
            end_panel(ctx);
        });
        if (i > 0) {
            EXPECT_TRUE(thumbs(f).empty());
        }
    }
    EXPECT_LT(panel->content_size[1], -1000000);
    EXPECT_EQ(panel->last_body_size, (std::array<int32_t, 2>{300, 400}));
}

TEST_F(Panels, AWindowSizedToItsContentGetsBarsOnlyAtTheFullHeight) {
    const Widget_Opt opts = Widget_Opt::Size_To_Content;
    d.window.rect = {0, 0, 500, 599}; // one pixel short of the platform window
    for (int i = 0; i < 3; i++) {
        auto f = run(Input(), 952, opts);
        EXPECT_TRUE(thumbs(f).empty());
    }
    EXPECT_EQ(cell.w, 252); // the body keeps its full width
    d.window.rect.h = 600;
    run(Input(), 952, opts);
    auto f = run(Input(), 952, opts);
    EXPECT_FALSE(thumbs(f).empty());
    EXPECT_EQ(cell.w, 235);
}

TEST_F(Panels, NoContentPaddingLaysOutOnTheBodyAndRestoresThePadding) {
    int32_t padding_inside = -1;
    run(Input(), 100, Widget_Opt::No_Content_Padding, [&](Context& ctx) {
        padding_inside = ctx.style.size(Size_Id::Content_Padding_X);
    });
    run(Input(), 100, Widget_Opt::No_Content_Padding);
    EXPECT_EQ(cell, (Rect{100, 100, 300, 100}));
    EXPECT_EQ(padding_inside, 24); // popped again before the content
    EXPECT_EQ(d.ctx->style.size(Size_Id::Content_Padding_Y), 24);
}

TEST_F(Panels, BackgroundCoversTheWholeRectUnlessNoFrame) {
    settle(952);
    auto framed = run(Input(), 952);
    std::vector<Decoded> backgrounds;
    for (const Decoded& p : framed.of_kind(Prim_Kind::Rect_Rounded))
        if (p.color == color(Color_Id::Background)) backgrounds.push_back(p);
    ASSERT_EQ(backgrounds.size(), 1u);
    EXPECT_EQ(backgrounds[0].rect, (Rect_F{100, 100, 300, 400})); // the bar's strip included
    EXPECT_EQ(backgrounds[0].corners, ALL_CORNERS);

    auto bare = run(Input(), 952, Widget_Opt::No_Frame);
    for (const Decoded& p : bare.of_kind(Prim_Kind::Rect_Rounded)) EXPECT_NE(p.color, color(Color_Id::Background));
}

// [SECTION] Wheel, thumb and step buttons

TEST_F(Panels, WheelMovesTheTargetAndTheScrollEasesOntoIt) {
    settle(952);
    settle(952);
    const int32_t notch = 40; // pixels per wheel notch at scale 1
    run(Input().at(200, 300).scroll(0, -2), 952);
    EXPECT_EQ(panel->scroll_target[1], 2 * notch);
    std::vector<int32_t> path;
    for (int i = 0; i < 30 && panel->scroll[1] != 2 * notch; i++) {
        run(Input(), 952);
        path.push_back(panel->scroll[1]);
    }
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), 24); // 30 % of 80
    EXPECT_EQ(path.back(), 2 * notch);
    // Up at the top: nothing to do, the panel does not take the wheel.
    panel->scroll = panel->scroll_target = {0, 0};
    run(Input().at(200, 300).scroll(0, 3), 952);
    EXPECT_EQ(panel->scroll_target[1], 0);
}

TEST_F(Panels, WheelOutsideThePanelOrWithCtrlScrollsNothing) {
    settle(952);
    settle(952);
    run(Input().at(600, 300).scroll(0, -2), 952);
    EXPECT_EQ(panel->scroll_target[1], 0);
    run(Input().at(200, 300).key_down(Key::Left_Ctrl).scroll(0, -2), 952);
    EXPECT_EQ(panel->scroll_target[1], 0);
}

TEST_F(Panels, WheelAtTheInnerPanelsEndScrollsTheOuterPanel) {
    Panel* outer = get_panel_by_id(*d.ctx, 0x0a);
    Panel* inner = get_panel_by_id(*d.ctx, 0x0b);
    auto frame = [&](const Input& in) {
        d.frame(in, [&](Context& ctx) {
            begin_panel_raw(ctx, *outer, 0x0a, {0, 0, 400, 400}, Widget_Opt::None);
            layout_row(ctx, {0}, {200});
            begin_panel_raw(ctx, *inner, 0x0b, layout_next(ctx), Widget_Opt::None);
            layout_row(ctx, {0}, {600});
            layout_next(ctx);
            end_panel(ctx);
            layout_row(ctx, {0}, {900});
            layout_next(ctx);
            end_panel(ctx);
        });
    };
    for (int i = 0; i < 4; i++) frame(Input());
    outer->scroll = outer->scroll_target = {0, 100};
    frame(Input());
    ASSERT_EQ(outer->scroll[1], 100);
    // Down over the inner panel: the inner one takes it.
    frame(Input().at(100, 24 + 100 - 100 + 50).scroll(0, -1));
    EXPECT_EQ(inner->scroll_target[1], 40);
    EXPECT_EQ(outer->scroll_target[1], 100);
    for (int i = 0; i < 20; i++) frame(Input());
    // Back up: the inner panel is not at its top yet, then it is.
    frame(Input().at(100, 74).scroll(0, 1));
    EXPECT_EQ(inner->scroll_target[1], 0);
    for (int i = 0; i < 20; i++) frame(Input());
    ASSERT_EQ(inner->scroll[1], 0);
    frame(Input().at(100, 74).scroll(0, 1));
    EXPECT_EQ(inner->scroll_target[1], 0);
    EXPECT_EQ(outer->scroll_target[1], 60);
}

TEST_F(Panels, DraggingTheThumbScalesTheTravelToTheContent) {
    settle(952);
    settle(952);
    // Thumb at x 384..400, y 116..263.
    run(Input().at(392, 150), 952);
    run(Input().press(), 952);
    run(Input().at(392, 160), 952); // within the drag protection
    run(Input().at(392, 190), 952);
    // 40 px of mouse travel past the press: everything after the first 4
    // px counts, scaled by 1000 / (400 - 34).
    const int32_t target = panel->scroll_target[1];
    EXPECT_GT(target, 0);
    EXPECT_EQ(target, 10 * 1000 / 366 + 30 * 1000 / 366);
    run(Input().at(392, 190).release(), 952);
    run(Input().at(392, 250), 952); // released: the mouse no longer drags
    EXPECT_EQ(panel->scroll_target[1], target);
}

TEST_F(Panels, StepButtonsMoveSixtyPixelsOncePerPress) {
    settle(952);
    settle(952);
    // Increment button: x 384..400, y 484..500.
    run(Input().at(392, 490), 952);
    run(Input().press(), 952);
    EXPECT_EQ(panel->scroll_target[1], 60);
    for (int i = 0; i < 5; i++) run(Input(), 952); // held: no repeat
    EXPECT_EQ(panel->scroll_target[1], 60);
    run(Input().release(), 952);
    run(Input().at(392, 105), 952);
    run(Input(), 952); // the hover passes from the button drawn later
    run(Input().press(), 952); // decrement
    EXPECT_EQ(panel->scroll_target[1], 0);
}

// [SECTION] Drag and edge scrolling

TEST_F(Panels, MiddleDragMovesTheContentWithTheMouseAtOnce) {
    settle(952);
    settle(952);
    panel->scroll = panel->scroll_target = {0, 50};
    run(Input().at(200, 300), 952, Widget_Opt::Drag_To_Scroll);
    run(Input().press(Mouse_Button::Middle), 952, Widget_Opt::Drag_To_Scroll);
    EXPECT_EQ(d.ctx->drag_scroll_target, panel);
    run(Input().at(190, 295), 952, Widget_Opt::Drag_To_Scroll);
    EXPECT_EQ(panel->scroll, (std::array<int32_t, 2>{10, 55}));
    EXPECT_EQ(panel->scroll_target, (std::array<int32_t, 2>{10, 55}));
    run(Input(), 952, Widget_Opt::Drag_To_Scroll);
    EXPECT_EQ(panel->scroll, (std::array<int32_t, 2>{0, 55})); // nothing to scroll across: back to 0
    run(Input().at(190, 295).release(Mouse_Button::Middle), 952, Widget_Opt::Drag_To_Scroll);
    EXPECT_EQ(d.ctx->drag_scroll_target, nullptr);
    run(Input().at(190, 250), 952, Widget_Opt::Drag_To_Scroll);
    EXPECT_EQ(panel->scroll[1], 55);
}

TEST_F(Panels, MiddleDragNeedsTheOption) {
    settle(952);
    settle(952);
    run(Input().at(200, 300).press(Mouse_Button::Middle), 952);
    run(Input().at(200, 250), 952);
    EXPECT_EQ(d.ctx->drag_scroll_target, nullptr);
    EXPECT_EQ(panel->scroll[1], 0);
}

TEST_F(Panels, LeftDragPastTheEdgeScrollsATenthOfTheOvershootPerFrame) {
    const Widget_Opt opts = Widget_Opt::Edge_Auto_Scroll;
    settle(952);
    settle(952);
    run(Input().at(200, 300).press(), 952, opts);
    EXPECT_EQ(d.ctx->io.pressed_panel, panel);
    const Vec2i anchor = d.ctx->io.mouse_pressed_pos;
    Vec2i delta_seen;
    run(Input().at(200, 535), 952, opts, [&](Context& ctx) { delta_seen = ctx.io.mouse_delta; });
    EXPECT_EQ(panel->scroll[1], 3); // 35 below the body
    EXPECT_EQ(delta_seen, (Vec2i{0, 235 + 3}));
    EXPECT_EQ(d.ctx->io.mouse_pressed_pos.y, anchor.y - 3);
    run(Input().at(200, 535), 952, opts);
    run(Input().at(200, 535), 952, opts);
    EXPECT_EQ(panel->scroll[1], 9);
    EXPECT_EQ(panel->scroll_target[1], 9);
    // Above the body it scrolls back; released, it stops.
    run(Input().at(200, 80), 952, opts);
    EXPECT_EQ(panel->scroll[1], 7);
    run(Input().at(200, 80).release(), 952, opts);
    run(Input().at(200, 80), 952, opts);
    EXPECT_EQ(panel->scroll[1], 7);
}

TEST_F(Panels, EdgeScrollNeedsADragThatBeganInThePanel) {
    const Widget_Opt opts = Widget_Opt::Edge_Auto_Scroll;
    settle(952);
    settle(952);
    run(Input().at(600, 300).press(), 952, opts); // outside
    run(Input().at(200, 535), 952, opts);
    EXPECT_EQ(panel->scroll[1], 0);
    run(Input().release(), 952, opts);
    run(Input().at(200, 300).press(), 952); // inside, but without the option
    run(Input().at(200, 535), 952);
    EXPECT_EQ(panel->scroll[1], 0);
}

// [SECTION] Focus numbering

struct Panel_Focus : Panels {
    std::array<uint64_t, 3> ids{0xf1, 0xf2, 0xf3};
    std::array<Control_Result, 3> results{};
    int shown = 3;

    void focus_frame(const Input& in) {
        d.frame(in, [&](Context& ctx) {
            begin_panel_raw(ctx, *panel, ID, AREA, Widget_Opt::None);
            for (int i = 0; i < shown; i++)
                results[i] = update_control(ctx, ids[i], layout_next(ctx), Widget_Opt::Focusable);
            end_panel(ctx);
        });
    }
    void click(int i) {
        focus_frame(Input().at(130, 124 + i * 30 + 5));
        focus_frame(Input()); // a hover held by a widget drawn later passes on in the next frame
        focus_frame(Input().press());
        focus_frame(Input().release());
    }
};

TEST_F(Panel_Focus, TabMovesForwardInTheSameFrameAndWrapsToTheFirstTheNext) {
    focus_frame(Input());
    click(1);
    ASSERT_EQ(d.ctx->active_id, ids[1]);
    focus_frame(Input().key(Key::Tab));
    EXPECT_EQ(d.ctx->active_id, ids[2]); // number 4, drawn after number 3
    EXPECT_TRUE(has(results[2], Control_Result::Activate));
    EXPECT_EQ(panel->pending_focus, 0);

    focus_frame(Input().key(Key::Tab)); // past the last: 5 becomes 2
    EXPECT_EQ(panel->pending_focus, 2);
    EXPECT_EQ(d.ctx->active_id, FOCUS_MOVING_ID);
    focus_frame(Input());
    EXPECT_EQ(d.ctx->active_id, ids[0]);
    EXPECT_EQ(panel->pending_focus, 0);
}

TEST_F(Panel_Focus, ShiftTabOnTheFirstWrapsToTheLast) {
    focus_frame(Input());
    click(0);
    ASSERT_EQ(d.ctx->active_id, ids[0]);
    focus_frame(Input().key(Key::Tab, {Key::Left_Shift}));
    EXPECT_EQ(panel->pending_focus, 4); // 1 wrapped to the last number
    focus_frame(Input());
    EXPECT_EQ(d.ctx->active_id, ids[2]);
}

TEST_F(Panel_Focus, AFocusMoveWithNothingLeftToTakeItIsDropped) {
    focus_frame(Input());
    click(2);
    focus_frame(Input().key(Key::Tab)); // past the last: wrapped to 2
    ASSERT_EQ(panel->pending_focus, 2);
    shown = 0; // and then the widgets go away
    focus_frame(Input());
    EXPECT_EQ(panel->pending_focus, 0);
    // Interaction works again: nothing forces the focus-moving id.
    shown = 3;
    focus_frame(Input());
    click(1);
    EXPECT_EQ(d.ctx->active_id, ids[1]);
}

TEST_F(Panel_Focus, TabToAWidgetBelowTheBodyScrollsItIntoView) {
    std::array<uint64_t, 20> many{};
    for (size_t i = 0; i < many.size(); i++) many[i] = 0x100 + i;
    auto frame = [&](const Input& in) {
        d.frame(in, [&](Context& ctx) {
            begin_panel_raw(ctx, *panel, ID, AREA, Widget_Opt::None);
            for (uint64_t id : many) update_control(ctx, id, layout_next(ctx), Widget_Opt::Focusable);
            end_panel(ctx);
        });
    };
    for (int i = 0; i < 3; i++) frame(Input());
    // Row i at 124 + 30 i; the clip ends at 500, so row 12 (484..506) is cut.
    frame(Input().at(130, 124 + 11 * 30 + 5).click());
    ASSERT_EQ(d.ctx->active_id, many[11]);
    frame(Input().key(Key::Tab));
    EXPECT_EQ(d.ctx->active_id, many[12]);
    EXPECT_EQ(panel->scroll_target[1], 506 - 500);
    for (int i = 0; i < 10; i++) frame(Input());
    EXPECT_EQ(panel->scroll[1], 6);
}

// [SECTION] Clipping

TEST_F(Panels, ANestedPanelClipsToItsParent) {
    Panel* outer = get_panel_by_id(*d.ctx, 0x0a);
    Panel* inner = get_panel_by_id(*d.ctx, 0x0b);
    Rect inner_body, clip_in_inner;
    bool over_inside = true, over_outside = true;
    d.frame(Input().at(150, 390), [&](Context& ctx) {
        begin_panel_raw(ctx, *outer, 0x0a, {0, 0, 300, 300}, Widget_Opt::No_Scrollbar_X | Widget_Opt::No_Scrollbar_Y);
        // Reaches 100 pixels past the outer panel's bottom.
        begin_panel_raw(ctx, *inner, 0x0b, {50, 200, 200, 200}, Widget_Opt::No_Scrollbar_X | Widget_Opt::No_Scrollbar_Y);
        clip_in_inner = get_clip_rect(ctx);
        over_inside = mouse_over(ctx, {50, 200, 200, 200});
        end_panel(ctx);
        end_panel(ctx);
    });
    (void)inner_body;
    EXPECT_EQ(clip_in_inner, (Rect{50, 200, 200, 100}));
    EXPECT_FALSE(over_inside); // the mouse at y 390 is outside the parent
    d.frame(Input().at(150, 250), [&](Context& ctx) {
        begin_panel_raw(ctx, *outer, 0x0a, {0, 0, 300, 300}, Widget_Opt::No_Scrollbar_X | Widget_Opt::No_Scrollbar_Y);
        begin_panel_raw(ctx, *inner, 0x0b, {50, 200, 200, 200}, Widget_Opt::No_Scrollbar_X | Widget_Opt::No_Scrollbar_Y);
        over_outside = mouse_over(ctx, {50, 200, 200, 200});
        end_panel(ctx);
        end_panel(ctx);
    });
    EXPECT_TRUE(over_outside);
}

TEST_F(Panels, ThePanelsLayoutIsNotMergedIntoTheOneAround) {
    int32_t next_row_before = 0, next_row_after = 0;
    d.frame(Input(), [&](Context& ctx) {
        next_row_before = get_layout(ctx).next_row;
        begin_panel(ctx, "list");
        layout_row(ctx, {0}, {2000});
        layout_next(ctx);
        end_panel(ctx);
        next_row_after = get_layout(ctx).next_row;
    });
    // Only the panel's own cell (the standard height) counts in the parent.
    EXPECT_EQ(next_row_before, 0);
    EXPECT_EQ(next_row_after, 22 + 8);
    EXPECT_EQ(get_panel_by_id(*d.ctx, get_id(*d.ctx, "list"))->content_size[1], 2000);
}

TEST(PanelDeathTest, ClosingAPanelThatWasNotOpenedIsFatal) {
    frame_script::Driver d;
    EXPECT_DEATH(d.frame_raw(Input(), [](Context& ctx) { end_panel(ctx); }), "panel stack is empty");
    // Inside a window and a panel record but with no layout of its own.
    EXPECT_DEATH(d.frame_raw(Input(),
                             [&](Context& ctx) {
                                 ctx.window_stack.push_back(&d.window);
                                 ctx.panel_stack.push_back(&d.panel);
                                 end_panel(ctx);
                             }),
                 "layout stack is empty");
}

} // namespace
