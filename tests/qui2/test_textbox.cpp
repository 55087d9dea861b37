// The text box driven frame by frame: activation and mouse selection,
// commits (focus lost, Escape, Return, Ctrl+Return, live updates), the
// multi-line Return rules, the password mask, sizing to the content,
// scrolling, line moves, the commit of a box that stopped being drawn, and
// the title-bar search field with its clear icon.

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "base/utf8.h"
#include "qui2/renderer/draw.h"
#include "qui2/search_box.h"
#include "qui2/textbox.h"
#include "qui2/window.h"
#include "textbox_fixture.h"

namespace {

using namespace qui2;
using frame_script::Frame;
using frame_script::Input;

constexpr Rect box_rect{100, 100, 300, 22};

struct Textbox_Test : textbox_fixture::Widget_Test {
    std::string text;
    Widget_Opt opts = Widget_Opt::None;
    Rect rect = box_rect;
    Control_Result last{};

    void fresh() override {
        Widget_Test::fresh();
        opts = Widget_Opt::None;
        rect = box_rect;
    }
    uint64_t id() { return 0xB0C5; }
    bool active() { return ctx().active_id == id(); }

    // One frame drawing the box.
    Frame run(const Input& in = Input()) {
        return d->frame(in, [&](Context& c) {
            last = textbox_raw(c, id(), rect, &text, "Type here", opts);
        });
    }
    // x of the byte offset in a single-line box without scroll.
    int32_t x_at(std::string_view s, size_t offset) {
        return rect.x + ctx().style.size(Size_Id::Padding_X) + get_text_width(s.substr(0, offset), font());
    }
    // Mouse there (so the box is hovered), then a click.
    void click_at(int32_t x, int32_t y) {
        run(Input().at(x, y));
        run(Input().press());
        run(Input().release());
    }
    // A click that starts no double click.
    void lone_click_at(int32_t x, int32_t y) {
        run(Input().after(1.0));
        click_at(x, y);
    }
    void activate() { click_at(rect.x + 5, rect.y + 5); }
};

TEST_F(Textbox_Test, ClicksSelectAllThenPlaceTheCaretAWordOrTheLine) {
    text = "hello world foo";
    activate();
    ASSERT_TRUE(active());
    EXPECT_EQ(state().selection, (std::array<int64_t, 2>{15, 0})) << "activation selects everything";
    EXPECT_EQ(text, "hello world foo");

    const int32_t y = rect.y + 10;
    lone_click_at(x_at(text, 8), y);
    EXPECT_EQ(state().selection, (std::array<int64_t, 2>{8, 8})) << "a single click places the caret";

    run(Input().press()); // second press at the same place: a double click
    EXPECT_EQ(ctx().io.click_count, 2);
    EXPECT_EQ(state().selection, (std::array<int64_t, 2>{6, 12})) << "the word and the space after it";
    run(Input().release());
    run(Input().press());
    EXPECT_EQ(ctx().io.click_count, 3);
    EXPECT_EQ(state().selection, (std::array<int64_t, 2>{0, 15})) << "a triple click takes the line";
    run(Input().release());

    // Dragging extends the selection from the press.
    run(Input().after(1.0));
    run(Input().at(x_at(text, 2), y));
    run(Input().press());
    EXPECT_EQ(state().selection, (std::array<int64_t, 2>{2, 2}));
    run(Input().at(x_at(text, 5), y));
    EXPECT_EQ(state().selection, (std::array<int64_t, 2>{5, 2}));
    run(Input().release());
    EXPECT_EQ(text, "hello world foo") << "the caller's string changes only on commit";
}

TEST_F(Textbox_Test, AMultiLineBoxActivatesAndPlacesTheCaretWithTheSamePress) {
    opts = Widget_Opt::Multi_Line;
    rect = {100, 100, 300, 80};
    text = "first line";
    const int32_t x = x_at(text, 5), y = rect.y + ctx().style.size(Size_Id::Padding_Y) + 4;
    run(Input().at(x, y));
    run(Input().press());
    EXPECT_TRUE(has(last, Control_Result::Activate));
    EXPECT_EQ(state().selection, (std::array<int64_t, 2>{5, 5}));
}

struct Commit_Case {
    const char* what;
    Widget_Opt opts;
    Input keys;
    const char* want_text;   // the caller's string after the frame
    bool submit;
    bool stays_active;
};

TEST_F(Textbox_Test, CommitsOnEscapeReturnAndCtrlReturn) {
    const Commit_Case cases[] = {
        {"Escape keeps the edit and leaves", Widget_Opt::None, Input().key(Key::Escape), "abcX", false, false},
        {"Return submits and leaves", Widget_Opt::None, Input().key(Key::Return), "abcX", true, false},
        {"keypad Enter submits", Widget_Opt::None, Input().key(Key::Kp_Enter), "abcX", true, false},
        {"Ctrl+Return submits and stays", Widget_Opt::None, Input().key(Key::Return, {Key::Left_Ctrl}), "abcX", true,
         true},
        {"multi-line Return types a line break", Widget_Opt::Multi_Line, Input().key(Key::Return), "abc", false, true},
        {"No_New_Line: Return submits without a break", Widget_Opt::Multi_Line | Widget_Opt::No_New_Line,
         Input().key(Key::Return), "abcX", true, false},
        {"No_New_Line: Shift+Return submits as well", Widget_Opt::Multi_Line | Widget_Opt::No_New_Line,
         Input().key(Key::Return, {Key::Left_Shift}), "abcX", true, false},
    };
    for (const Commit_Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        opts = c.opts;
        text = "abc";
        activate();
        run(Input().key(Key::End));
        run(Input().type("X"));
        ASSERT_EQ(state().text, "abcX");
        Frame f = run(c.keys);
        EXPECT_EQ(text, c.want_text);
        EXPECT_EQ(has(last, Control_Result::Submit), c.submit);
        EXPECT_EQ(active(), c.stays_active);
    }
}

TEST_F(Textbox_Test, CtrlReturnReactivatesFromTheCommittedTextAllSelected) {
    text = "abc";
    activate();
    run(Input().key(Key::End));
    run(Input().type("d"));
    run(Input().key(Key::Return, {Key::Left_Ctrl}));
    EXPECT_EQ(text, "abcd");
    run();
    EXPECT_TRUE(active());
    EXPECT_EQ(state().id, id());
    EXPECT_EQ(state().selection, (std::array<int64_t, 2>{4, 0}));
    EXPECT_TRUE(state().undo.empty());
}

// Return in a No_New_Line box never leaves a line break from that key,
// wherever the caret is, and removes none that was there before.
TEST_F(Textbox_Test, NoNewLineKeepsTheTextFreeOfTheKeysLineBreak) {
    struct Case {
        const char* what;
        std::string start;
        std::vector<Key> place; // caret moves after activation (all selected, caret at the end)
        std::initializer_list<Key> modifiers;
        const char* want;
    };
    const Case cases[] = {
        {"caret at the end", "ab cd", {Key::End}, {}, "ab cd"},
        {"caret in the middle", "ab cd", {Key::Home, Key::Right}, {}, "ab cd"},
        {"Ctrl+Return after an existing break", "ab\n", {Key::End}, {Key::Left_Ctrl}, "ab\n"},
        {"Shift+Return after an existing break", "ab\n", {Key::End}, {Key::Left_Shift}, "ab\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        opts = Widget_Opt::Multi_Line | Widget_Opt::No_New_Line;
        rect = {100, 100, 300, 80};
        text = c.start;
        activate();
        for (Key k : c.place) run(Input().key(k));
        run(Input().key(Key::Return, c.modifiers));
        EXPECT_TRUE(has(last, Control_Result::Submit));
        EXPECT_EQ(text, c.want);
    }
}

TEST_F(Textbox_Test, UpdateOnChangeWritesEveryChangedFrame) {
    for (bool live : {false, true}) {
        SCOPED_TRACE(live ? "Update_On_Change" : "commit only");
        fresh();
        opts = live ? Widget_Opt::Update_On_Change : Widget_Opt::None;
        text = "";
        activate();
        run(Input().type("a"));
        EXPECT_TRUE(has(last, Control_Result::Change));
        EXPECT_EQ(text, live ? "a" : "");
        run(Input().type("b"));
        EXPECT_EQ(text, live ? "ab" : "");
        run();
        EXPECT_FALSE(has(last, Control_Result::Change)) << "nothing changed in this frame";
        run(Input().key(Key::Escape));
        EXPECT_EQ(text, "ab");
    }
}

// An edit before a "###" is a change too (the text is not an id).
TEST_F(Textbox_Test, AnEditBeforeTripleHashIsAChange) {
    opts = Widget_Opt::Update_On_Change;
    text = "a###b";
    activate();
    run(Input().key(Key::Home));
    run(Input().type("x"));
    EXPECT_TRUE(has(last, Control_Result::Change));
    EXPECT_EQ(text, "xa###b");
}

TEST_F(Textbox_Test, PasswordMaskKeepsTheBufferOffsets) {
    // Five code points, the second two bytes long: six bytes, one 0 where
    // the continuation byte was.
    const std::string five = "h\xC3\xA9llo";
    EXPECT_EQ(handle_password_string(five), std::string("**\0***", 6));
    EXPECT_EQ(handle_password_string(""), "");

    opts = Widget_Opt::Password;
    text = five;
    activate();
    EXPECT_EQ(state().selection, (std::array<int64_t, 2>{6, 0}));
    run(Input().key(Key::Home));
    run(Input().key(Key::Right));
    run(Input().key(Key::Right));
    EXPECT_EQ(state().selection[0], 3) << "the caret steps over the two-byte character";
    run(Input().key(Key::Escape));
    EXPECT_EQ(text, five) << "the mask is only drawn";
}

// A click anywhere over a masked "ééé" puts the caret on a code point
// boundary, so typing keeps the text valid UTF-8.
TEST_F(Textbox_Test, AClickInAPasswordPutsTheCaretBetweenCodePoints) {
    opts = Widget_Opt::Password;
    const std::string three = "\xC3\xA9\xC3\xA9\xC3\xA9";
    const std::string masked = handle_password_string(three);
    for (size_t offset = 0; offset <= masked.size(); offset++) {
        SCOPED_TRACE(offset);
        fresh();
        opts = Widget_Opt::Password;
        text = three;
        activate();
        lone_click_at(x_at(masked, offset), rect.y + 5);
        const int64_t caret = state().selection[0];
        ASSERT_TRUE(caret == 0 || caret == 2 || caret == 4 || caret == 6) << caret;
        run(Input().type("a"));
        run(Input().key(Key::Escape));
        bool valid = true;
        for (size_t i = 0; i < text.size();) {
            size_t width = 0;
            valid = valid && base::utf8_decode(text, i, &width) != base::UTF8_INVALID;
            i += width ? width : 1;
        }
        EXPECT_TRUE(valid);
    }
}

// An input method's composition shows at the caret and owns the keys until
// it is committed as typed text; the candidate window is placed there.
TEST_F(Textbox_Test, TheInputMethodsCompositionShowsAtTheCaretAndKeepsItsKeys) {
    text = "ab";
    activate();
    run(Input().key(Key::End));
    const int32_t caret_x = x_at(text, 2);
    auto edit = [&](const char* utf8) {
        SDL_Event e{};
        e.type = SDL_TEXTEDITING;
        std::snprintf(e.edit.text, sizeof e.edit.text, "%s", utf8);
        handle_event(d->platform, e);
    };
    edit("ni");
    Frame f = run(Input().key(Key::Backspace).key(Key::Left));
    EXPECT_EQ(state().text, "ab") << "Backspace and Left edit the composition, not the box";
    EXPECT_EQ(state().selection[0], 2);
    int32_t glyphs = 0;
    float right = 0;
    for (const auto& r : f.text_runs()) glyphs += r.glyphs, right = std::max(right, r.bounds.x + r.bounds.w);
    EXPECT_EQ(glyphs, 4) << "\"ab\" and the composition \"ni\"";
    EXPECT_GT(right, float(caret_x)) << "drawn after the caret";
    EXPECT_EQ(ctx().io.text_input_rect[0], caret_x);
    EXPECT_GT(ctx().io.text_input_rect[2], 0);

    edit("");
    run(Input().type("\xE4\xBD\xA0"));
    EXPECT_EQ(state().text, "ab\xE4\xBD\xA0");
    run(Input().key(Key::Backspace));
    EXPECT_EQ(state().text, "ab") << "after the commit the keys are the box's again";
    run(Input().key(Key::Escape));
    EXPECT_EQ(ctx().io.text_input_rect[2], 0) << "no active box, no caret rectangle";
}

TEST_F(Textbox_Test, SizeToContentGrowsTheBoxAndMovesTheNextRow) {
    text = "one\ntwo\nthree";
    const int32_t h_line = int32_t(font().character_height * ctx().style.line_height);
    const int32_t pad_y = ctx().style.size(Size_Id::Padding_Y);
    Rect first{}, next{};
    Frame f = d->frame(Input(), [&](Context& c) {
        first = layout_next(c);
        const uint64_t box_id = get_id(c, "notes");
        textbox_raw(c, box_id, first, &text, "", Widget_Opt::Multi_Line | Widget_Opt::Size_To_Content);
        next = layout_next(c);
    });
    // The background is drawn over the grown rectangle.
    ASSERT_FALSE(f.rects().empty());
    EXPECT_EQ(f.rects()[0].rect.h, float(3 * h_line + 2 * pad_y));
    EXPECT_EQ(next.y, first.y + 3 * h_line + 2 * pad_y + ctx().style.size(Size_Id::Spacing_Y));
}

TEST_F(Textbox_Test, SizeToContentWithoutMultiLineIsFatal) {
    opts = Widget_Opt::Size_To_Content;
    EXPECT_DEATH(run(), "Size_To_Content must be used with Multi_Line");
}

TEST_F(Textbox_Test, AWideSingleLineScrollsToKeepTheCaretVisible) {
    rect = {100, 100, 80, 22};
    text = "a rather long line that does not fit";
    activate();
    run(Input().key(Key::End));
    const int32_t end_x = get_text_width(text, font());
    const int32_t caret_w = 2;
    EXPECT_EQ(state().scroll[0], end_x + 2 * ctx().style.size(Size_Id::Padding_X) + caret_w - rect.w);
    run(Input().key(Key::Home));
    EXPECT_EQ(state().scroll[0], 0);
}

TEST_F(Textbox_Test, HomeUpAndEndFollowTheLines) {
    opts = Widget_Opt::Multi_Line;
    rect = {100, 100, 300, 80};
    struct Case {
        const char* what;
        std::string text;
        Key key;
        int64_t want_caret;
    };
    const Case cases[] = {
        {"Home goes to the start of the second line", "first\nsecond", Key::Home, 6},
        {"End stays at the end", "first\nsecond", Key::End, 12},
        {"Up goes into the first line", "first\nsecond", Key::Up, 5},
        {"Up from a long line stops before the short line's break", "ab\na much longer line", Key::Up, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        opts = Widget_Opt::Multi_Line;
        rect = {100, 100, 300, 80};
        text = c.text;
        activate();
        run(Input().key(Key::End, {Key::Left_Ctrl})); // caret to the end of the text
        run();                                       // the line pass serves the new caret
        run(Input().key(c.key));
        EXPECT_EQ(state().selection[0], c.want_caret);
    }
}

// Sizes are final pixels at any UI scale: the text and caret start one
// Padding_X into the box, the caret is round(2 x scale) wide.
TEST_F(Textbox_Test, KeepsThePaddingAtAnotherScale) {
    ctx().style.scale = 1.5;
    ctx().style.sizes[size_t(Size_Id::Padding_X)] = 12;
    text = "abc";
    activate();
    Frame f = run(Input().key(Key::Home));
    run();
    f = run();
    std::vector<Rect_F> carets;
    for (const auto& p : f.rects())
        if (p.kind == Prim_Kind::Rect && p.rect.w == 3) carets.push_back(p.rect);
    ASSERT_EQ(carets.size(), 1u);
    EXPECT_EQ(carets[0].x, float(rect.x + 12));
}

// An inactive right-aligned box shows a fitting text left-aligned and an
// overflowing one by its end.
TEST_F(Textbox_Test, RightAlignmentOnlyForTextThatDoesNotFit) {
    auto first_run = [&](const std::string& shown, Widget_Opt o) {
        text = shown;
        opts = o;
        const auto runs = run().text_runs();
        EXPECT_FALSE(runs.empty());
        return runs.empty() ? Rect_F{} : runs.front().bounds;
    };
    const Rect_F plain = first_run("short", Widget_Opt::None);
    const Rect_F right = first_run("short", Widget_Opt::Text_Align_Right);
    EXPECT_EQ(right.x, plain.x) << "a fitting text stays left-aligned";

    rect = {100, 100, 60, 22};
    const Rect_F end = first_run("a text much wider than the box", Widget_Opt::Text_Align_Right | Widget_Opt::No_Ellipses);
    const float inner_right = float(rect.x + rect.w - ctx().style.size(Size_Id::Padding_X));
    EXPECT_LT(end.x, float(rect.x)) << "the start is cut off";
    EXPECT_NEAR(end.x + end.w, inner_right, 2.0f) << "the end sits at the right padding";
}

TEST_F(Textbox_Test, TheErrorOutlineFadesToTheAccent) {
    text = "abc";
    activate();
    state().error = true;
    auto outline = [](const Frame& f) {
        const auto outlines = f.of_kind(Prim_Kind::Rect_Rounded_Outline);
        EXPECT_EQ(outlines.size(), 1u);
        return outlines.empty() ? Color{} : outlines.back().color;
    };
    const Style& s = ctx().style;
    EXPECT_EQ(outline(run()), s.color(Color_Id::Error));
    run(Input().type("d"));
    EXPECT_FALSE(state().error) << "a change clears the error";
    const Color half = outline(run(Input().after(0.1)));
    EXPECT_NE(half, s.color(Color_Id::Error));
    EXPECT_NE(half, s.color(Color_Id::Accent));
    EXPECT_EQ(outline(run(Input().after(0.2))), s.color(Color_Id::Accent));
}

// Focus lost after the box's own call in a frame it was drawn: the edit is
// written at the end of that frame.
TEST_F(Textbox_Test, FocusTakenLaterInTheFrameStillCommits) {
    text = "abc";
    activate();
    run(Input().key(Key::End));
    run(Input().type("d"));
    d->frame(Input(), [&](Context& c) {
        textbox_raw(c, id(), rect, &text, "", opts);
        c.active_id = 0x07E4; // another widget takes the focus after the box
        c.updated_active = true;
    });
    EXPECT_EQ(text, "abcd");
    EXPECT_EQ(state().id, 0u);
}

// A box that stops being drawn while it edits may have lost its string with
// it: the pending edit is dropped, never written through the old address.
TEST_F(Textbox_Test, ABoxNoLongerDrawnNeverWritesThroughItsOldString) {
    std::optional<std::string> owned{"abc"};
    auto draw = [&](Context& c) { textbox_raw(c, id(), rect, &*owned, "", Widget_Opt::None); };
    d->frame(Input().at(rect.x + 5, rect.y + 5), draw);
    d->frame(Input().press(), draw);
    d->frame(Input().release(), draw);
    d->frame(Input().key(Key::End), draw);
    d->frame(Input().type("d"), draw);
    ASSERT_EQ(state().text, "abcd");

    // The owner goes away; the same storage now holds something else.
    owned.reset();
    owned.emplace("other");
    d->frame(Input());
    EXPECT_EQ(state().id, 0u);
    EXPECT_EQ(state().text_ptr, nullptr);

    // Another box activating commits nothing to the old string.
    std::string second = "x";
    auto draw_second = [&](Context& c) { textbox_raw(c, 0x5EC0, rect, &second, "", Widget_Opt::None); };
    d->frame(Input().after(1.0), draw_second);
    d->frame(Input().press(), draw_second);
    EXPECT_EQ(ctx().active_id, 0x5EC0u);
    EXPECT_EQ(*owned, "other");
}

// The edited box is not drawn in the frame another box activates (its
// owner went away): its edit is dropped, never written through its pointer.
TEST_F(Textbox_Test, ActivatingABoxNeverCommitsAnUndrawnBoxThroughItsOldString) {
    std::optional<std::string> owned{"abc"};
    std::string second = "x";
    const Rect ra{100, 100, 200, 22}, rb{100, 200, 200, 22};
    auto both = [&](Context& c) {
        textbox_raw(c, 0xA, ra, &*owned, "", Widget_Opt::None);
        textbox_raw(c, 0xB, rb, &second, "", Widget_Opt::None);
    };
    d->frame(Input().at(ra.x + 5, ra.y + 5), both);
    d->frame(Input().press(), both);
    d->frame(Input().release().type("d"), both);
    d->frame(Input().at(rb.x + 5, rb.y + 5).after(1.0), both);
    ASSERT_EQ(state().id, 0xAu);
    owned.reset();
    owned.emplace("other");
    d->frame(Input().press(), [&](Context& c) { textbox_raw(c, 0xB, rb, &second, "", Widget_Opt::None); });
    EXPECT_EQ(ctx().active_id, 0xBu);
    EXPECT_EQ(state().text, "x");
    EXPECT_EQ(*owned, "other");
}

// Activating a second box commits the first one's edit to its string.
TEST_F(Textbox_Test, ActivatingAnotherBoxCommitsThePreviousOne) {
    std::string a = "a", b = "b";
    const Rect ra{100, 100, 200, 22}, rb{100, 200, 200, 22};
    auto both = [&](Context& c) {
        textbox_raw(c, 0xA, ra, &a, "", Widget_Opt::None);
        textbox_raw(c, 0xB, rb, &b, "", Widget_Opt::None);
    };
    d->frame(Input().at(ra.x + 5, ra.y + 5), both);
    d->frame(Input().press(), both);
    d->frame(Input().release().type("1"), both);
    d->frame(Input().at(rb.x + 5, rb.y + 5).after(1.0), both);
    d->frame(Input().press(), both);
    EXPECT_EQ(a, "1");
    EXPECT_EQ(ctx().active_id, 0xBu);
    EXPECT_EQ(state().text, "b");
}

// [SECTION] Search field

struct Search_Test : Textbox_Test {
    std::string search;
    Frame search_frame(const Input& in) {
        // The window's panel clips below the title bar, where the field is not.
        return d->frame(in, [&](Context& c) {
            push_clip_rect(c, {0, 32, 600, 368});
            search_textbox(c, &search);
            pop_clip_rect(c);
        });
    }
};

TEST_F(Search_Test, SitsAtTheRightOfTheTitleBar) {
    d->window.rect = {0, 0, 600, 400};
    EXPECT_EQ(search_box_rect(ctx(), d->window.rect), (Rect{398, 6, 170, 20}));
    d->window.rect = {50, 40, 600, 400};
    EXPECT_EQ(search_box_rect(ctx(), d->window.rect), (Rect{448, 46, 170, 20}));
}

TEST_F(Search_Test, FiltersAsTheUserTypesAndClearsWithoutFocus) {
    d->window.rect = {0, 0, 600, 400};
    const Rect r = search_box_rect(ctx(), d->window.rect);
    search_frame(Input().at(r.x + 40, r.y + 10));
    search_frame(Input().press());
    search_frame(Input().release().type("smo"));
    EXPECT_EQ(search, "smo") << "every change is written at once";
    search_frame(Input().key(Key::Escape));
    EXPECT_EQ(ctx().active_id, 0u);

    // A press on the clear icon of the inactive field empties the text and
    // leaves the field inactive, showing the placeholder.
    search_frame(Input().at(r.x + r.w - 5, r.y + 10).after(1.0));
    search_frame(Input().press());
    EXPECT_EQ(search, "");
    EXPECT_EQ(ctx().active_id, 0u);
    Frame f = search_frame(Input().release());
    EXPECT_EQ(ctx().active_id, 0u);
    const auto runs = f.text_runs();
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs.back().color, ctx().style.color(Color_Id::Text_Dim)) << "the placeholder";
}

// In a real window the field sits in the title bar, outside the body's
// clip, and still takes the mouse and the keyboard.
TEST_F(Search_Test, WorksInTheTitleBarOfARealWindow) {
    const Rect window{0, 0, 600, 400};
    auto show = [&](const Input& in) {
        return d->frame_raw(in, [&](Context& c) {
            if (!begin_window(c, "Nodes", window, Widget_Opt::None)) return;
            search_textbox(c, &search);
            end_window(c);
        });
    };
    const Rect r = search_box_rect(ctx(), window);
    show(Input().at(r.x + 40, r.y + 10));
    show(Input());
    show(Input().press());
    show(Input().release().type("fire"));
    EXPECT_EQ(search, "fire");
    const Frame f = show(Input());
    bool drawn = false;
    for (const auto& p : f.rects())
        if (p.rect == Rect_F{float(r.x), float(r.y), float(r.w), float(r.h)}) drawn = true;
    EXPECT_TRUE(drawn) << "the field's background over its rectangle";
}

} // namespace
