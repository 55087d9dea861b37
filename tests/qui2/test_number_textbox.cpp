// The number entry box frame by frame: a requested edit, commits evaluated
// by the expression language (an invalid one keeps the box open with the
// error outline), live updates, Up and Down stepping the digit at the
// caret, Tab reaching the box, and the printing of the value.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qui2/number_textbox.h"
#include "textbox_fixture.h"

namespace {

using namespace qui2;
using frame_script::Frame;
using frame_script::Input;

constexpr uint64_t number_id = 0x4E4D;
constexpr Rect number_rect{100, 100, 120, 22};

// Drives one number_textbox over the members below. They are read again in each frame, so a test
// may change value, format or opts between frames; last holds the result of the latest call only.
struct Number_Test : textbox_fixture::Widget_Test {
    double value = 0;
    std::string format = "%.2f";
    Widget_Opt opts = Widget_Opt::None;
    Number_Textbox_Result last;

    Frame run(const Input& in = Input()) {
        return d->frame(in, [&](Context& c) { last = number_textbox(c, number_id, number_rect, &value, format, opts); });
    }
    // What a number widget does when the user asks to type: it holds the
    // focus and requests the edit, which starts in the box's next call.
    void request_edit() {
        // The request is written after the call, so this frame's call does not see it and
        // last.editing is still false; the edit begins with the following run().
        d->frame(Input(), [&](Context& c) {
            last = number_textbox(c, number_id, number_rect, &value, format, opts);
            c.text_edit_state.pending_number_edit = number_id;
            c.active_id = number_id;
            c.updated_active = true;
        });
    }
    // Expects a single rounded outline in the frame. EXPECT does not stop the function, so an
    // empty list still has to be caught before back() and gives a default colour.
    Color outline(const Frame& f) {
        const auto outlines = f.of_kind(Prim_Kind::Rect_Rounded_Outline);
        EXPECT_EQ(outlines.size(), 1u);
        return outlines.empty() ? Color{} : outlines.back().color;
    }
};

TEST_F(Number_Test, ARequestedEditEvaluatesTheTextOnReturn) {
    value = 1.5;
    request_edit();
    EXPECT_FALSE(last.editing);
    run();
    EXPECT_TRUE(last.editing);
    EXPECT_EQ(state().text, "1.50");
    EXPECT_EQ(state().selection, (std::array<int64_t, 2>{4, 0})) << "all selected";

    run(Input().type("2*3"));
    EXPECT_EQ(value, 1.5) << "no live update without Update_On_Change";
    EXPECT_FALSE(has(last.result, Control_Result::Change));
    run(Input().key(Key::Return));
    EXPECT_EQ(value, 6);
    EXPECT_TRUE(has(last.result, Control_Result::Submit));
    EXPECT_TRUE(last.editing) << "the submitting frame still counts as editing";
    // The box closes only in the frame after the commit, so one more call is needed to see it give
    // up the focus.
    run();
    EXPECT_FALSE(last.editing);
    EXPECT_EQ(ctx().active_id, 0u);
}

// Return and Escape both commit, so Escape does not cancel and runs into the same failure here.
// The steps follow one edit from the failed commit to a successful one without reopening the box.
TEST_F(Number_Test, AnInvalidExpressionKeepsTheBoxOpenWithTheErrorOutline) {
    for (Key leave : {Key::Return, Key::Escape}) {
        SCOPED_TRACE(leave == Key::Return ? "Return" : "Escape");
        fresh();
        const Style& s = ctx().style; // the fresh context's
        value = 2;
        request_edit();
        run();
        run(Input().type("1/0"));
        run(Input().key(leave));
        EXPECT_EQ(value, 2) << "the value is not changed";
        EXPECT_FALSE(has(last.result, Control_Result::Submit)) << "a failed commit is no submission";
        EXPECT_TRUE(last.editing);
        EXPECT_TRUE(state().error);
        EXPECT_EQ(ctx().active_id, number_id);

        Frame open = run();
        EXPECT_TRUE(last.editing);
        EXPECT_EQ(state().text, "1/0") << "the text stays for correcting";
        EXPECT_EQ(outline(open), s.color(Color_Id::Error));

        // Typing clears the error; the outline fades back to the accent.
        run(Input().key(Key::Backspace));
        EXPECT_FALSE(state().error);
        EXPECT_NE(outline(run(Input().after(0.05))), s.color(Color_Id::Error));
        EXPECT_EQ(outline(run(Input().after(0.2))), s.color(Color_Id::Accent));
        // Text and Return arrive in one frame, so the typed 4 must be inserted before the commit
        // is evaluated: 1/4 gives 0.25.
        run(Input().type("4").key(Key::Return));
        EXPECT_EQ(value, 0.25);
        EXPECT_TRUE(has(last.result, Control_Result::Submit));
    }
}

TEST_F(Number_Test, AnEmptyTextCommitsZero) {
    value = 3;
    request_edit();
    run();
    // With the whole text selected, a single Backspace empties it. Empty text is no error and
    // commits as 0, not as the former 3, even through Escape.
    run(Input().key(Key::Backspace));
    EXPECT_EQ(state().text, "");
    run(Input().key(Key::Escape));
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(has(last.result, Control_Result::Submit));
    EXPECT_FALSE(state().error);
}

TEST_F(Number_Test, UpdateOnChangeWritesEveryValidText) {
    opts = Widget_Opt::Update_On_Change;
    value = 1;
    request_edit();
    run();
    run(Input().type("7"));
    EXPECT_TRUE(has(last.result, Control_Result::Change));
    EXPECT_EQ(value, 7);
    // The text grows from 7 to 7+ and then 7+1. The unfinished expression in between keeps the
    // last valid value, and no commit has happened that could raise the error.
    run(Input().type("+"));
    EXPECT_EQ(value, 7) << "an incomplete expression changes nothing";
    EXPECT_FALSE(state().error) << "and shows no error";
    run(Input().type("1"));
    EXPECT_EQ(value, 8);
}

TEST_F(Number_Test, UpAndDownStepTheDigitAtTheCaret) {
    struct Case {
        const char* what;
        double value;
        const char* format;
        std::vector<Key> place; // caret moves after the edit starts (all selected)
        Key step;
        const char* want;
        std::array<int64_t, 2> want_selection;
    };
    // A step changes the digit right of the caret by one unit of its place. In 12.50 a caret at
    // index 3 stands before the 5, so Up adds 0.1 and leaves that digit selected as {4, 3}. With
    // everything selected the ones digit steps. At the end there is no digit to the right, so the
    // text first grows to 12.500 and the step adds 0.001, beyond the two decimals of the format.
    const Case cases[] = {
        {"all selected", 12.5, "%.2f", {}, Key::Up, "13.50", {5, 0}},
        {"caret before the 5", 12.5, "%.2f", {Key::Home, Key::Right, Key::Right, Key::Right}, Key::Up, "12.60", {4, 3}},
        {"caret between the 1 and the 2", 12.5, "%.2f", {Key::Home, Key::Right}, Key::Up, "13.50", {2, 1}},
        {"caret before the 1", 12.5, "%.2f", {Key::Home}, Key::Up, "22.50", {1, 0}},
        {"caret at the end appends a 0 first", 12.5, "%.2f", {Key::End}, Key::Up, "12.501", {6, 5}},
        {"Down across zero", 0.05, "%.2f", {}, Key::Down, "-0.95", {5, 0}},
        {"caret right of the minus sign", -5, "%.0f", {Key::Home, Key::Right}, Key::Up, "-4", {2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The former case ends in its submitting frame, with the box not yet closed, so the next
        // one needs a new context.
        fresh();
        value = c.value;
        format = c.format;
        request_edit();
        run();
        for (Key k : c.place) run(Input().key(k));
        run(Input().key(c.step));
        EXPECT_EQ(state().text, c.want);
        EXPECT_EQ(state().selection, c.want_selection);
        EXPECT_TRUE(has(last.result, Control_Result::Change) == false) << "Change is kept only for live updates";
        run(Input().key(Key::Return));
        EXPECT_EQ(value, std::stod(c.want));
    }
}

TEST_F(Number_Test, TabReachesTheBoxAndTheEditStartsNextFrame) {
    std::string name = "node";
    const uint64_t name_id = 0xA11;
    const Rect name_rect{100, 60, 120, 22};
    value = 1.5;
    // The name box is called first, so when it passes the Tab on, the number box is reached later
    // in the same frame.
    auto both = [&](Context& c) {
        textbox_raw(c, name_id, name_rect, &name, "", Widget_Opt::None);
        last = number_textbox(c, number_id, number_rect, &value, format, opts);
    };
    d->frame(Input().at(name_rect.x + 5, name_rect.y + 5), both);
    d->frame(Input().press(), both);
    d->frame(Input().release(), both);
    ASSERT_EQ(ctx().active_id, name_id);

    d->frame(Input().key(Key::Tab), both);
    EXPECT_FALSE(last.editing) << "Tab only asks for the edit";
    EXPECT_EQ(state().pending_number_edit, number_id);

    d->frame(Input(), both);
    EXPECT_TRUE(last.editing);
    EXPECT_TRUE(has(last.result, Control_Result::Activate));
    EXPECT_EQ(ctx().active_id, number_id);
    EXPECT_EQ(state().text, "1.50");
    EXPECT_EQ(state().selection, (std::array<int64_t, 2>{4, 0}));
    EXPECT_EQ(d->panel.pending_focus, 0);
}

// Starting an edit while another number box still holds an unfinished
// text: that text is committed first and the new box shows its own value.
TEST_F(Number_Test, AnEditStartingOverAnotherBoxsTextShowsItsOwnValue) {
    // A failed commit leaves the first box open holding 1/0, the unfinished text that the second
    // edit has to displace.
    value = 2;
    request_edit();
    run();
    run(Input().type("1/0"));
    run(Input().key(Key::Return));
    ASSERT_TRUE(state().error);
    ASSERT_EQ(state().id, number_id);

    double other = 7.25;
    const uint64_t other_id = 0x07;
    // Only the new box is called in this frame, so the old text has to be settled without a call
    // of its own box. The request is set before the call, so the edit starts at once, unlike after
    // request_edit.
    d->frame(Input(), [&](Context& c) {
        c.text_edit_state.pending_number_edit = other_id;
        c.active_id = other_id;
        c.updated_active = true;
        number_textbox(c, other_id, {100, 140, 120, 22}, &other, "%.2f", Widget_Opt::None);
    });
    EXPECT_EQ(state().id, other_id);
    EXPECT_EQ(state().text, "7.25");
    EXPECT_EQ(value, 2);
}

// The box is counted for Tab whether or not an edit is open; otherwise Tab could not reach a box
// that is not being edited.
TEST_F(Number_Test, WithoutAnEditTheBoxOnlyTakesItsTabPlace) {
    Frame f = run();
    EXPECT_FALSE(last.editing);
    EXPECT_TRUE(f.rects().empty()) << "the caller draws its own widget";
    EXPECT_EQ(d->panel.focus_counter, 3);

    opts = Widget_Opt::No_Interact;
    state().pending_number_edit = number_id;
    run();
    EXPECT_FALSE(last.editing);
    EXPECT_EQ(state().pending_number_edit, number_id) << "a non-interactive box starts nothing";
}

// A format is accepted when it has exactly one conversion, either a floating one or the library's
// own %v, which keeps full precision; %% counts as plain text. A refused format is dropped
// together with its surrounding text, so "no conversion" prints just 1.5. The fallback prints like
// %v, which is why 0.1234567 keeps its seven digits under %s.
TEST(Format_Number, PrintsOneFloatingConversionAndRefusesOtherFormats) {
    const struct {
        const char* format;
        double value;
        const char* want;
    } cases[] = {
        {"%.2f", 1.5, "1.50"},
        {"%+08.3f", -2.25, "-002.250"},
        {"%g m", 0.5, "0.5 m"},
        {"100%% at %.0f", 3, "100% at 3"},
        {"%e", 1000, "1.000000e+03"},
        {"%d", 1.5, "1.5"},            // not a floating conversion
        {"%s", 1.5, "1.5"},            // would read a pointer
        {"%.2f %.2f", 1.5, "1.5"},     // two conversions, one value
        {"%n", 1.5, "1.5"},            // writes through a pointer
        {"%.99999f", 1.5, "1.5"},      // precision beyond three digits
        {"no conversion", 1.5, "1.5"},
        {"%", 1.5, "1.5"},
        {"%v", 0.1234567, "0.1234567"},   // the value as it is, not six digits
        {"%v px", 2.5, "2.5 px"},
        {"%v%%", 50, "50%"},
        {"%v %v", 1.5, "1.5"},            // two conversions
        {"%s", 0.1234567, "0.1234567"},   // refused formats do not round either
    };
    for (const auto& c : cases) EXPECT_EQ(format_number(c.format, c.value), c.want) << c.format;
    // Shown and read back unchanged: the same double.
    for (double v : {0.1, 1.0 / 3.0, 1e-7, 123456.789, -2.5e300})
        EXPECT_EQ(std::stod(format_number("%v", v)), v) << format_number("%v", v);
}

} // namespace
