// Widget ids, the hover / press / focus decision of update_control, and the
// per-id state, driven through scripted frames.

#include <gtest/gtest.h>

#include <string>

#include "font_fixture.h"
#include "frame_script.h"
#include "qui2/control.h"
#include "qui2/layout.h"
#include "qui2/renderer/draw.h"

namespace {

using namespace qui2;
using frame_script::Driver;
using frame_script::Input;
using R = Control_Result;

// FNV-1a 64 from a seed, for the expected ids.
uint64_t fnv(std::string_view bytes, uint64_t seed = FNV_OFFSET_BASIS) {
    // Each byte is mixed in by xor, then multiply. The cast to uint8_t keeps bytes above 127 from
    // being sign-extended into the upper bits. Passing an earlier hash as the seed continues it,
    // so fnv("OK", fnv("panel")) equals fnv("panelOK").
    uint64_t h = seed;
    for (char c : bytes) h = (h ^ uint8_t(c)) * FNV_PRIME;
    return h;
}

// Writes the set flags as names separated by spaces, lowest bit first, and "" for none. Expected
// strings must use the same order: bits 2, 6 and 8 would give "Click Deactivate Hover_Leave". Bits
// above 8 are dropped silently, so a new flag needs an entry in the table and a higher loop limit.
std::string bits(Control_Result r) {
    static const char* names[] = {"Submit",   "Change",     "Click",       "Held",       "Right_Click",
                                  "Activate", "Deactivate", "Hover_Enter", "Hover_Leave"};
    std::string out;
    for (int i = 0; i < 9; i++)
        if (uint16_t(r) & (1u << i)) out += std::string(out.empty() ? "" : " ") + names[i];
    return out;
}

TEST(Ids, LabelsHashWithTheTripleHashRule) {
    Driver d;
    Context& ctx = *d.ctx;
    // With no bytes to mix in, the hash is the seed itself, which outside any scope is the FNV
    // offset basis.
    EXPECT_EQ(get_id(ctx, ""), 0xcbf29ce484222325ull);
    // get_id also records its result in last_id.
    EXPECT_EQ(ctx.last_id, 0xcbf29ce484222325ull);
    EXPECT_EQ(get_id(ctx, "a"), 0xaf63dc4c8601ec8cull); // the published FNV-1a 64 value of "a"

    struct Case {
        std::string_view a, b;
        bool same;
    } cases[] = {
        {"Render###render_window", "Render Settings###render_window", true},
        {"x###y", "###y", true},
        {"x###y", "y", true},                  // the hash restarts from the seed
        {"a###b###c", "zz###c", true},         // only the text after the last "###" counts
        {"Enable##vsync", "Enable##unlit", false},
        {"Enable##vsync", "Other##vsync", false}, // "##" is ordinary text
        {"abc###", "abd###", false},           // a trailing "###" is hashed whole
        {"OK", "Ok", false},
    };
    // Only equality is compared here; the two checks after the loop pin the actual values for the
    // "###" cases.
    for (const Case& c : cases)
        EXPECT_EQ(get_id(ctx, c.a) == get_id(ctx, c.b), c.same) << c.a << " vs " << c.b;
    EXPECT_EQ(get_id(ctx, "abc###"), fnv("abc###"));
    EXPECT_EQ(get_id(ctx, "x###y"), fnv("y"));
}

// Ids made inside a scope start from the scope's id instead of the offset basis, so the same label
// in two differently named scopes gives two ids.
TEST(Ids, ScopesSeedTheHash) {
    Driver d;
    Context& ctx = *d.ctx;
    push_id(ctx, "panel");
    uint64_t scope = fnv("panel");
    EXPECT_EQ(id_seed(ctx), scope);
    EXPECT_EQ(get_id(ctx, ""), scope); // the empty label is the scope itself
    EXPECT_EQ(get_id(ctx, "OK"), fnv("OK", scope));
    // "###" restarts from the scope's seed and not from the global one, so such a label still
    // belongs to its scope.
    EXPECT_EQ(get_id(ctx, "a###OK"), fnv("OK", scope));
    int object = 0;
    uint64_t address = uint64_t(reinterpret_cast<uintptr_t>(&object));
    // A pointer is mixed in as one 64-bit unit, a single xor and multiply, not byte by byte as a
    // label is.
    EXPECT_EQ(get_id_ptr(ctx, &object), (address ^ scope) * FNV_PRIME);
    EXPECT_EQ(ctx.last_id, (address ^ scope) * FNV_PRIME);
    // The pointer scope is seeded from the enclosing "panel" scope, so the two nest and need two
    // pops.
    push_id_ptr(ctx, &object);
    EXPECT_EQ(id_seed(ctx), (address ^ scope) * FNV_PRIME);
    pop_id(ctx);
    pop_id(ctx);
    // With both scopes popped the same label hashes from the offset basis again.
    EXPECT_EQ(get_id(ctx, "OK"), fnv("OK"));
}

// Two widgets laid over the same rectangle, updated in order.
struct Overlap {
    Control_Result first = R::None, second = R::None;
};
Overlap overlapping(Context& ctx, Widget_Opt first_opts, Widget_Opt second_opts) {
    Rect r{10, 10, 100, 20};
    // Elements of a braced list are evaluated left to right, which guarantees that widget 1 is
    // updated before widget 2. Plain function arguments would give no such order.
    return {update_control(ctx, 1, r, first_opts), update_control(ctx, 2, r, second_opts)};
}

TEST(Hover, TheLastClaimWinsUnlessAnEarlierOneHasPriority) {
    struct Case {
        Widget_Opt first, second;
        uint64_t winner;
    } cases[] = {
        {Widget_Opt::None, Widget_Opt::None, 2},
        {Widget_Opt::Priority, Widget_Opt::None, 1},
        {Widget_Opt::Priority, Widget_Opt::Priority, 2},
        {Widget_Opt::None, Widget_Opt::Priority, 2},
    };
    for (const Case& c : cases) {
        // A new driver for each case, so that no hover is carried over from the one before.
        Driver d;
        Overlap seen;
        for (int f = 0; f < 3; f++) // the choice holds frame after frame
            d.frame(Input().at(50, 15), [&](Context& ctx) { seen = overlapping(ctx, c.first, c.second); });
        EXPECT_EQ(d.ctx->hover_id, c.winner);
        // The results come from the third frame, when the choice has settled: only the winner
        // reports the hover, although the mouse is inside both rectangles.
        EXPECT_EQ(has(seen.first, R::Hover_Enter), c.winner == 1);
        EXPECT_EQ(has(seen.second, R::Hover_Enter), c.winner == 2);
    }
}

TEST(Hover, IdZeroClearsTheHoverOfWhatLiesBelow) {
    Driver d;
    Control_Result below = R::None, blocker = R::None;
    auto body = [&](bool with_blocker) {
        // with_blocker is captured by value because it is a parameter of the outer lambda and is
        // gone once that returns. The results are captured by reference and outlive every frame.
        return [&, with_blocker](Context& ctx) {
            below = update_control(ctx, 5, {0, 0, 200, 200}, Widget_Opt::None);
            blocker = with_blocker ? update_control(ctx, 0, {0, 0, 50, 50}, Widget_Opt::None) : R::None;
        };
    };
    // The widget first gets the hover without the blocker, so the next frame shows it being taken
    // away and not merely never given.
    d.frame(Input().at(20, 20), body(false));
    EXPECT_EQ(d.ctx->hover_id, 5u);
    d.frame(Input(), body(true));
    EXPECT_EQ(d.ctx->hover_id, 0u);
    EXPECT_EQ(d.ctx->hover_priority, -1);
    EXPECT_EQ(blocker, R::None);
    // A press over the blocker activates nothing, and nothing is "held".
    d.frame(Input().press(), body(true));
    // The button is still down here. The blocker's id equals the idle active_id, both 0, so a bare
    // id comparison would take it for the active widget.
    d.frame(Input(), body(true));
    EXPECT_EQ(d.ctx->active_id, 0u);
    EXPECT_EQ(blocker, R::None);
    EXPECT_FALSE(has(below, R::Activate));
    // Outside the blocker the widget below gets the hover back.
    d.frame(Input().release().at(100, 100), body(true));
    // One more frame without new input, so the hover is read after the release has settled.
    d.frame(Input(), body(true));
    EXPECT_EQ(d.ctx->hover_id, 5u);
}

TEST(Hover, AHeldButtonKeepsOtherWidgetsFromTakingIt) {
    Driver d;
    Control_Result a = R::None, b = R::None;
    auto body = [&](Context& ctx) {
        a = update_control(ctx, 1, {0, 0, 50, 20}, Widget_Opt::None);
        b = update_control(ctx, 2, {100, 0, 50, 20}, Widget_Opt::None);
    };
    d.frame(Input().at(10, 10), body);
    d.frame(Input().press(), body);
    d.frame(Input().at(120, 10), body); // dragged over B
    // Nobody has the hover: the mouse has left A, and B may not take it while A is active.
    EXPECT_EQ(d.ctx->hover_id, 0u);
    EXPECT_EQ(d.ctx->active_id, 1u);
    EXPECT_EQ(b, R::None);
    d.frame(Input().at(20, 10), body); // back over A: it regains the hover
    EXPECT_EQ(d.ctx->hover_id, 1u);
    // Held shows because the mouse is now 10 pixels from the press point, past the 4-pixel drag
    // protection.
    EXPECT_TRUE(has(a, R::Held));
}

// Press, hold and release of a plain button, frame by frame.
TEST(Press, PlainButtonClicksOnlyWhenReleasedOverIt) {
    struct Step {
        // Holds only what changes in this frame. Mouse position and buttons carry over, so an
        // empty Input after a press means the button is still down.
        Input input;
        // Hover_Enter is expected in each frame that begins or continues the hover, not just in
        // the first one.
        const char* bits;
        // The active_id after the frame. A press and release within one frame leaves it at 7, and
        // Deactivate follows a frame later.
        uint64_t active;
    } steps[] = {
        {Input().at(10, 10), "Hover_Enter", 0},
        {Input().press(), "Activate Hover_Enter", 7},
        {Input(), "Hover_Enter", 7},                           // held still: drag protection hides Held
        {Input().at(16, 10), "Held Hover_Enter", 7},           // moved past 4 pixels
        {Input().at(200, 10), "Held Hover_Enter Hover_Leave", 7}, // hovered on entry, left in the call
        {Input(), "Held", 7},
        {Input().at(20, 10), "Held Hover_Enter", 7},           // back over it
        {Input().release(), "Click Deactivate Hover_Enter", 0},
        // Released away from it: deactivated, no click.
        {Input().press(), "Activate Hover_Enter", 7},
        {Input().at(300, 300), "Held Hover_Enter Hover_Leave", 7},
        {Input().release(), "Deactivate", 0},
        // Press and release within one frame, and the right button.
        {Input().at(10, 10), "Hover_Enter", 0},
        {Input().click(), "Click Activate Hover_Enter", 7},
        {Input(), "Deactivate Hover_Enter", 0},
        {Input().press(Mouse_Button::Right), "Activate Hover_Enter", 7},
        {Input().release(Mouse_Button::Right), "Right_Click Deactivate Hover_Enter", 0},
    };
    // One driver runs all the steps, so each depends on the ones before it and they can't be
    // reordered freely.
    Driver d;
    Control_Result r = R::None;
    auto body = [&](Context& ctx) { r = update_control(ctx, 7, {0, 0, 100, 20}, Widget_Opt::None); };
    int n = 0;
    for (const Step& step : steps) {
        d.frame(step.input, body);
        EXPECT_EQ(bits(r), step.bits) << "step " << n;
        EXPECT_EQ(d.ctx->active_id, step.active) << "step " << n;
        // Steps 1 and 7 are the first press and its release. Rows added before them shift these
        // numbers.
        if (n == 1) {
            EXPECT_EQ(d.ctx->last_pressed_id, 7u);
            EXPECT_EQ(d.ctx->active_in_time, d.time);
        }
        if (n == 7) {
            EXPECT_EQ(d.ctx->active_out_time, d.time);
        }
        n++;
    }
}

TEST(Press, HandCursorAndNoInteract) {
    Driver d;
    Control_Result r = R::None;
    Mouse_Cursor cursor = Mouse_Cursor::Default;
    d.frame(Input().at(10, 10), [&](Context& ctx) {
        update_control(ctx, 3, {0, 0, 100, 20}, Widget_Opt::Hand_Cursor);
    });
    // The cursor is read inside the frame body, right after the widget has been updated.
    d.frame(Input(), [&](Context& ctx) {
        update_control(ctx, 3, {0, 0, 100, 20}, Widget_Opt::Hand_Cursor);
        cursor = ctx.io.mouse_cursor;
    });
    EXPECT_EQ(cursor, Mouse_Cursor::Hand);
    // Widget 4 covers the same rectangle under the mouse, yet takes neither the hover nor the
    // press, and widget 3's hover is gone too.
    d.frame(Input().press(), [&](Context& ctx) {
        r = update_control(ctx, 4, {0, 0, 100, 20}, Widget_Opt::No_Interact);
        EXPECT_EQ(ctx.widget_counter, -1); // not counted
    });
    EXPECT_EQ(r, R::None);
    EXPECT_EQ(d.ctx->hover_id, 0u);
    EXPECT_EQ(d.ctx->active_id, 0u);
}

// Three focusable widgets stacked in the test panel: numbers 2, 3, 4.
struct Focus_Row {
    Driver d;
    // Results of the latest frame only; each call to frame overwrites them.
    Control_Result r[3]{};
    void frame(Input in) {
        // Ids 10, 11 and 12 sit at y 0, 30 and 60, each 20 high, so a press at y 35 hits id 11.
        // They carry the focus numbers 2, 3 and 4 that pending_focus refers to.
        d.frame(in, [&](Context& ctx) {
            for (int i = 0; i < 3; i++)
                r[i] = update_control(ctx, uint64_t(10 + i), {0, i * 30, 100, 20},
                                      Widget_Opt::Focusable | Widget_Opt::Defocus_On_Escape);
        });
    }
    uint64_t focused() const { return d.ctx->active_id; }
};

TEST(Focus, TabAndShiftTabNumberInDrawingOrderAndWrap) {
    Focus_Row f;
    f.frame(Input().at(10, 35));
    f.frame(Input().press());
    f.frame(Input().release());
    EXPECT_EQ(f.focused(), 11u); // stays active after the release
    // A focusable widget keeps the focus on release, so it reports neither a click nor a
    // deactivation.
    EXPECT_FALSE(has(f.r[1], R::Click));
    EXPECT_FALSE(has(f.r[1], R::Deactivate));

    f.frame(Input().at(400, 400).key(Key::Tab)); // 3 -> 4, taken in the same frame
    EXPECT_EQ(f.focused(), 12u);
    EXPECT_TRUE(has(f.r[2], R::Activate));
    EXPECT_TRUE(has(f.r[1], R::Deactivate));
    // The request is cleared once a widget has taken it.
    EXPECT_EQ(f.d.panel.pending_focus, 0);

    f.frame(Input().key(Key::Tab)); // past the last: wraps to the first next frame
    // Until the target is drawn, active_id holds this marker and not the id of a widget.
    EXPECT_EQ(f.focused(), FOCUS_MOVING_ID);
    EXPECT_EQ(f.d.panel.pending_focus, 2);
    f.frame(Input());
    EXPECT_EQ(f.focused(), 10u);
    EXPECT_TRUE(has(f.r[0], R::Activate));

    f.frame(Input().key(Key::Tab, {Key::Left_Shift})); // before the first: wraps to the last
    // The request is still open after the frame, even though id 12 is drawn after id 10: wrapping
    // backwards also lands one frame later.
    EXPECT_EQ(f.d.panel.pending_focus, 4);
    f.frame(Input());
    EXPECT_EQ(f.focused(), 12u);

    // Number 3 has already been drawn when number 4 handles the key, so it can only take the focus
    // in the next pass. Forward moves don't have this delay.
    f.frame(Input().key(Key::Tab, {Key::Left_Shift})); // 4 -> 3, taken in the next frame
    EXPECT_EQ(f.focused(), FOCUS_MOVING_ID);
    f.frame(Input());
    EXPECT_EQ(f.focused(), 11u);

    f.frame(Input().key(Key::Tab, {Key::Left_Ctrl})); // another modifier: no move
    EXPECT_EQ(f.focused(), 11u);

    // Escape drops the focus here because the row's widgets are given Defocus_On_Escape.
    f.frame(Input().key(Key::Escape));
    EXPECT_EQ(f.focused(), 0u);
}

TEST(Focus, APressElsewhereTakesTheFocusAway) {
    Focus_Row f;
    // Press and release fall in one frame, and the focus still stays on id 10 in the next.
    f.frame(Input().at(10, 5).click());
    f.frame(Input());
    EXPECT_EQ(f.focused(), 10u);
    // The point lies outside all three widgets, so the press goes to none of them and only removes
    // the focus.
    f.frame(Input().at(400, 400).click());
    EXPECT_EQ(f.focused(), 0u);
    EXPECT_TRUE(has(f.r[0], R::Deactivate));
}

TEST(Focus, ArrivingFocusScrollsTheWidgetIntoView) {
    Driver d;
    Rect clip{0, 0, 100, 50};
    auto body = [&](Context& ctx) {
        push_clip_rect(ctx, clip);
        update_control(ctx, 1, {0, -5, 100, 20}, Widget_Opt::Focusable); // 5 pixels above the clip
        update_control(ctx, 2, {0, 40, 100, 20}, Widget_Opt::Focusable); // 10 pixels below it
        pop_clip_rect(ctx);
    };
    d.frame(Input().at(10, 5).click(), body);
    EXPECT_EQ(d.panel.scroll_target[1], 0); // a mouse press scrolls nothing
    d.frame(Input().key(Key::Tab), body);
    EXPECT_EQ(d.ctx->active_id, 2u);
    // The widget's bottom is at 40 + 20 = 60 and the clip ends at 50, so the target moves down by
    // 10.
    EXPECT_EQ(d.panel.scroll_target[1], 10);
    // Moving backwards takes two frames, since widget 1 is drawn before widget 2.
    d.frame(Input().key(Key::Tab, {Key::Left_Shift}), body);
    d.frame(Input(), body);
    EXPECT_EQ(d.ctx->active_id, 1u);
    // The change is applied to the earlier target: widget 1 starts 5 above the clip, so 10 - 5 =
    // 5. The rectangles in the body are fixed and don't follow the scrolling.
    EXPECT_EQ(d.panel.scroll_target[1], 5);
}

TEST(State, ValuesAndObjectsLastPerId) {
    Driver d;
    Context& ctx = *d.ctx;
    // Nothing is stored under the id yet, so the caller's default comes back. 0.25 and 0.5 are
    // exact in binary, which makes the exact comparison valid.
    EXPECT_EQ(get_state_float(ctx, 1, 0.25), 0.25);
    set_state(ctx, 1, basic_float(0.5));
    EXPECT_EQ(get_state_float(ctx, 1, 0.25), 0.5);
    set_state(ctx, 2, basic_bool(true));
    EXPECT_TRUE(get_state_bool(ctx, 2, false));
    EXPECT_EQ(get_state_int(ctx, 3, -4), -4);

    struct Thing {
        int64_t a;
        double b;
    };
    // Returns the object and whether it was there before. A new one starts with a at zero.
    auto [first, existed] = get_state_object<Thing>(ctx, 9);
    EXPECT_FALSE(existed);
    EXPECT_EQ(first->a, 0);
    first->a = 42;
    auto [again, existed_again] = get_state_object<Thing>(ctx, 9);
    EXPECT_TRUE(existed_again);
    // The same address comes back, so what is written through one pointer is seen through the
    // other.
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->a, 42);
}

TEST(StateDeathTest, ReadingAnotherKindIsFatal) {
    Driver d;
    set_state(*d.ctx, 1, basic_int(3));
    // The kind of the default must match the kind stored. The statement runs in a child process,
    // so the state here stays as it was for the next check.
    EXPECT_DEATH(get_state(*d.ctx, 1, basic_float(0)), "state of id");
    EXPECT_DEATH(get_state_object<int>(*d.ctx, 1), "state of id");
}

// Each case sets up one stack more than the last and so fails at the next one: window, then clip,
// then panel.
TEST(ControlDeathTest, MisuseIsCaughtByTheStackAssertions) {
    Driver d;
    EXPECT_DEATH(d.frame_raw(Input(), [](Context& ctx) { mouse_over(ctx, {0, 0, 1, 1}); }), "window stack is empty");
    EXPECT_DEATH(d.frame_raw(Input(),
                             [&](Context& ctx) {
                                 ctx.window_stack.push_back(&d.window);
                                 ctx.hover_window = &d.window;
                                 mouse_over(ctx, {0, 0, 1, 1});
                             }),
                 "clip stack is empty");
    EXPECT_DEATH(d.frame_raw(Input(),
                             [&](Context& ctx) {
                                 ctx.window_stack.push_back(&d.window);
                                 push_clip_rect(ctx, d.surface());
                                 // Focusable matters here: such a widget gets its focus number
                                 // from the panel.
                                 update_control(ctx, 1, {0, 0, 1, 1}, Widget_Opt::Focusable);
                             }),
                 "panel stack is empty");
}

TEST(Control, GetControlTakesTheNextCell) {
    Driver d;
    Control a, b;
    d.frame(Input().at(5, 40), [&](Context& ctx) {
        a = get_control(ctx, "First");
        b = get_control(ctx, "Second");
    });
    // The id is hashed from the plain offset basis, so the driver's own window and panel add no id
    // scope.
    EXPECT_EQ(a.id, fnv("First"));
    // The extra parentheses are needed because the preprocessor would split the macro's arguments
    // at the commas inside the braces.
    EXPECT_EQ(a.rect, (Rect{0, 0, 800, d.ctx->style.size(Size_Id::Height)}));
    EXPECT_EQ(b.rect.y, a.rect.h + d.ctx->style.size(Size_Id::Spacing_Y));
    EXPECT_EQ(d.ctx->last_rect, b.rect);
}

} // namespace

// The driver itself: clock, scripted text and wheel, and the decoded draw
// list.
namespace {

struct Frame_Script_Test : test_fonts::Font_Test {};

TEST_F(Frame_Script_Test, ScriptsInputAndDecodesTheFrame) {
    Driver d;
    // Fonts are loaded before the frame because the body draws text.
    d.load_fonts(library);
    double start = d.time;
    std::u32string typed;
    Vec2i wheel;
    auto f = d.frame(Input().at(3, 4).type("hé").scroll(0, 1).after(0.5), [&](Context& ctx) {
        // Copied inside the frame, because the frame end empties io.text.
        typed.assign(ctx.io.text.begin(), ctx.io.text.end());
        wheel = ctx.io.scroll_delta;
        EXPECT_EQ(ctx.current_time, start + 0.5);
        draw_rect(ctx, {1, 2, 30, 40}, Color{1, 2, 3, 4});
        draw_text(ctx, {10, 50}, "Hi", Color{9, 9, 9, 255}, Font_Id::Font);
    });
    EXPECT_EQ(typed, U"hé");
    // Only the direction is checked, not how far one wheel step scrolls.
    EXPECT_GT(wheel.y, 0);
    EXPECT_TRUE(f.errors.empty());
    // ASSERT rather than EXPECT, since the lines below index the first element.
    ASSERT_EQ(f.rects().size(), 1u);
    EXPECT_EQ(f.rects()[0].rect, (Rect_F{1, 2, 30, 40}));
    EXPECT_EQ(f.rects()[0].color, (Color{1, 2, 3, 4}));
    auto runs = f.text_runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].glyphs, 2);
    EXPECT_EQ(runs[0].color, (Color{9, 9, 9, 255}));
    // The first glyph may begin a little right of the pen position, so x = 10 is only a lower
    // bound.
    EXPECT_GE(runs[0].bounds.x, 10.0f);
    EXPECT_TRUE(d.ctx->io.text.empty()); // cleared by the frame end

    // A double click: the second press within 0.4 s counts 2.
    d.frame(Input().click());
    // The click before has already released the button, so this is a second press, 0.1 s later.
    d.frame(Input().press().after(0.1));
    EXPECT_EQ(d.ctx->io.click_count, 2);
    d.frame(Input().release());
}

} // namespace
