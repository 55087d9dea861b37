// The input overlays: the key strokes the feedback column lists and how
// they fade, which buttons it shows held, when the software cursor is
// drawn, and the input flash's bars.

#include <gtest/gtest.h>

#include <algorithm>

#include "qui2/font_fixture.h"
#include "qui2/frame_script.h"
#include "app/ui/ui_input_feedback.h"
#include "app/ui/ui_software_cursor.h"
#include "base/random.h"

namespace {

using qui2::Key;
using qui2::Key_Stroke;

// Strokes go in at times 0 to 5, then an empty one at 99, then Ctrl+S at 6. The list runs newest
// first, so index 0 is Ctrl+S, index 1 is F and index 5 is B; A is the one that fell off.
TEST(Input_Feedback, SevenStrokesKeepTheNewestSix) {
    // None of A to F is bound here, which is why the five older entries must carry an empty
    // command.
    const std::vector<qui2::Shortcut_Item> bindings = {
        {{qui2::bit(qui2::Modifier_Key::Ctrl), Key::S}, "project-save"},
        {{0, Key::S}, "plain-s"},
    };
    app::Input_Feedback_State state;
    const Key keys[] = {Key::A, Key::B, Key::C, Key::D, Key::E, Key::F};
    for (int i = 0; i < 6; i++) app::record_key_stroke(state, {0, keys[i]}, double(i), bindings);
    // If this empty stroke were recorded, it would sit at index 1 where F is expected, and B would
    // be pushed out as well.
    app::record_key_stroke(state, {}, 99.0, bindings); // no stroke this frame
    app::record_key_stroke(state, {qui2::bit(qui2::Modifier_Key::Ctrl), Key::S}, 6.0, bindings);
    ASSERT_EQ(state.entries.size(), 6u);
    EXPECT_EQ(state.entries[0].command, "project-save") << "exactly the stroke, modifiers included";
    EXPECT_EQ(state.entries[0].time, 6.0);
    EXPECT_EQ(state.entries[1].key_stroke.key, Key::F);
    EXPECT_EQ(state.entries[5].key_stroke.key, Key::B) << "the first stroke is gone";
    for (size_t i = 1; i < 6; i++) EXPECT_EQ(state.entries[i].command, "") << "unbound strokes show no command";
}

TEST(Input_Feedback, FadeAndCursorRule) {
    // The points fit a line that falls by a half each second down to a floor of 0.2: age 1.6 gives
    // 1 - 0.8 = 0.2, and age 3 would give -0.5 but stays at 0.2.
    const std::pair<double, double> fades[] = {{0, 1.0}, {1, 0.5}, {1.6, 0.2}, {3, 0.2}};
    for (const auto& [age, f] : fades) EXPECT_DOUBLE_EQ(app::input_feedback_fade(age), f) << age;

    using C = qui2::Mouse_Cursor;
    // Either flag alone is enough to draw the cursor, but a mouse cursor of None wins even when
    // both are set.
    const std::tuple<bool, bool, C, bool> cases[] = {
        {true, false, C::Default, true}, {false, true, C::Default, true}, {false, true, C::Hand, true},
        {true, true, C::None, false},    {false, false, C::Default, false},
    };
    for (const auto& [cursor, feedback, mouse, drawn] : cases)
        EXPECT_EQ(app::software_cursor_wanted(cursor, feedback, mouse), drawn) << cursor << feedback << int(mouse);

    // The strength falls from 1 to 0 in 0.2 seconds and then stays at 0 instead of going negative.
    const std::pair<double, double> flashes[] = {{0, 1}, {0.1, 0.5}, {0.2, 0}, {5, 0}};
    // The flash starts at time 10, so the result must come from the difference of the two times.
    // That difference is not exact in binary for an age of 0.1, hence the tolerance.
    for (const auto& [age, k] : flashes) EXPECT_NEAR(app::input_flash_strength(10 + age, 10), k, 1e-12) << age;
}

struct Overlay_Frames : test_fonts::Font_Test {};

// Lets a chosen time pass in a single frame, so a test can step over a fade without drawing many
// frames.
frame_script::Input after(frame_script::Input in, double seconds) {
    in.dt = seconds;
    return in;
}

TEST_F(Overlay_Frames, HeldButtonsAreAccentColoured) {
    frame_script::Driver d({1200, 800});
    d.load_fonts(library);
    const qui2::Color accent = d.ctx->style.color(qui2::Color_Id::Accent);
    // A held cell is recognised only by its exact accent colour, so a count of one also shows that
    // nothing else in the column is drawn in that colour.
    auto accent_rects = [&](const frame_script::Frame& f) {
        std::vector<qui2::Rect_F> out;
        for (const auto& p : f.rects())
            if (p.color == accent) out.push_back(p.rect);
        return out;
    };
    d.ctx->window_bounds = d.surface();
    auto body = [](qui2::Context& ctx) {
        ctx.window_bounds = {0, 0, ctx.io.window_size.x, ctx.io.window_size.y};
        app::ui_input_feedback(ctx);
    };
    EXPECT_TRUE(accent_rects(d.frame(frame_script::Input().at(100, 100), body)).empty());
    const std::vector<qui2::Rect_F> left = accent_rects(d.frame(frame_script::Input().press(), body));
    ASSERT_EQ(left.size(), 1u);
    // Without this release the left button would still be down in the next frame, and two cells
    // would be accented.
    d.frame(frame_script::Input().release(), body);
    const std::vector<qui2::Rect_F> right =
        accent_rects(d.frame(frame_script::Input().press(qui2::Mouse_Button::Right), body));
    ASSERT_EQ(right.size(), 1u);
    EXPECT_GT(right[0].x, left[0].x) << "Left is the first cell, Right the third";
    EXPECT_GT(left[0].x, 1200 - 250) << "the column hugs the right edge";
}

TEST_F(Overlay_Frames, FlashBarsAlternateAndAMousePressFlashesTheWindow) {
    frame_script::Driver d({800, 600});
    d.load_fonts(library);
    base::pcg32_seed(base::global_random, 1, 1);
    // The flash state lives outside the test. The bars take turns, so a leftover state could make
    // the first press draw the horizontal one.
    app::input_flash_state() = {};
    auto flash = [](qui2::Context& ctx) { app::ui_input_flash(ctx); };
    // Sorts rectangles by whether each side reaches 100000, far beyond the 800 x 600 window. Both
    // flags must match exactly, so the flash over the whole window is not counted as a bar.
    auto big = [](const frame_script::Frame& f, bool tall, bool wide) {
        return std::count_if(f.decoded.prims.begin(), f.decoded.prims.end(), [&](const auto& p) {
            return p.kind == qui2::Prim_Kind::Rect && (p.rect.h >= 100000) == tall && (p.rect.w >= 100000) == wide;
        });
    };
    const frame_script::Frame first = d.frame(frame_script::Input().at(300, 200).press(), flash);
    EXPECT_EQ(big(first, true, false), 1) << "the first press: a vertical bar";
    EXPECT_EQ(big(first, true, true), 1) << "a mouse press flashes the whole window";
    // One second is longer than the 0.2 seconds of a flash, so the next frame shows only what the
    // key press causes.
    d.frame(after(frame_script::Input().release(), 1.0), flash);
    const frame_script::Frame second = d.frame(frame_script::Input().key(Key::A), flash);
    EXPECT_EQ(big(second, false, true), 1) << "the second: a horizontal bar";
    EXPECT_EQ(big(second, true, true), 0) << "a key press does not flash the window";
    // No new input and 0.25 seconds gone: the strength has reached 0, so nothing may be drawn and
    // the panel must be back at its place.
    const frame_script::Frame later = d.frame(after(frame_script::Input(), 0.25), flash);
    EXPECT_EQ(later.rects().size(), 0u);
    EXPECT_EQ(d.panel.scroll, (std::array<int32_t, 2>{0, 0})) << "the shake has stopped";
}

} // namespace
