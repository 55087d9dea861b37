// Editing the text box's buffer: the 38 key strokes over UTF-8 texts, the
// undo history with its 0.3 s merging, stepping numbers with Up and Down,
// and the hidden key sequences of the event pump.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qui2/cheatcode.h"
#include "qui2/number_textbox.h"
#include "qui2/qui.h"
#include "qui2/text_edit.h"

namespace {

using namespace qui2;

// These masks are combined with | and handed to press(). A stroke is matched on its whole set of
// modifiers, so C | S is a different stroke from C or S alone.
constexpr Modifiers C = bit(Modifier_Key::Ctrl);
constexpr Modifiers S = bit(Modifier_Key::Shift);
constexpr Modifiers Alt = bit(Modifier_Key::Alt);

// The members' order matters: ctx must be created before state, which is a reference into that
// context and stays valid until the destructor destroys it. Everything a test changes through
// state or ctx->io therefore acts on the same context.
struct Edit_Fixture : testing::Test {
    Context* ctx = create_context(base::heap_allocator());
    Text_Edit_State& state = ctx->text_edit_state;
    std::string clipboard;
    ~Edit_Fixture() override { destroy_context(ctx); }
    void SetUp() override {
        // The callbacks capture nothing, so udata is their only way back to the fixture, whose
        // string stands in for the system clipboard.
        ctx->io.udata = this;
        ctx->io.set_clipboard = [](void* u, std::string_view t) { static_cast<Edit_Fixture*>(u)->clipboard = t; };
        ctx->io.get_clipboard = [](void* u) { return static_cast<Edit_Fixture*>(u)->clipboard; };
        // The fixture never advances this clock. Edits made without moving it fall at the same
        // moment, so a test that needs separate undo steps has to add time itself.
        ctx->current_time = 100;
    }
    // Offsets are bytes, not characters. The caret goes to selection[0] and the anchor to
    // selection[1], and the caret may be the smaller one. The selection is written after the text
    // so that the given offsets are the ones that hold.
    void set(std::string_view text, int64_t caret, int64_t anchor) {
        text_edit_set_text(state, text);
        state.selection = {caret, anchor};
    }
    // One frame's key press (with the held modifiers) through the command step.
    void press(Modifiers modifiers, Key key, bool multi_line = false) {
        // The key goes into both key_pressed and key_strokes, as in a real frame, with the
        // modifiers held for the frame and stored in the stroke too. All of it is cleared after
        // the step. Otherwise the next type(), which leaves the key fields alone, would run the
        // same command again.
        Io& io = ctx->io;
        io.modifiers = modifiers;
        io.key_pressed.reset();
        io.key_pressed.set(size_t(key));
        io.key_strokes = {{modifiers, key}};
        text_edit_apply_keys(state, multi_line, io);
        io.key_pressed.reset();
        io.key_strokes.clear();
        io.modifiers = 0;
    }
    // Takes code points, which the command step turns into UTF-8. One call is one edit however
    // many characters it holds, which is why the undo tests call it once per letter when they need
    // separate edits.
    void type(std::u32string_view text) {
        ctx->io.text.assign(text.begin(), text.end());
        text_edit_apply_keys(state, false, ctx->io);
        ctx->io.text.clear();
    }
};

// "héllo wörld": h 0, é 1-2, l 3, l 4, o 5, space 6, w 7, ö 8-9, r 10, l 11, d 12; length 13.
const std::string hello = "h\xC3\xA9llo w\xC3\xB6rld";

// One stroke with the state before and after it. All offsets count bytes, so stepping left over
// "é" in the sample text goes from 3 to 1.
struct Key_Case {
    const char* what;
    std::string text;
    int64_t caret, anchor;
    Modifiers modifiers;
    Key key;
    bool multi_line;
    std::string want_text;
    int64_t want_caret, want_anchor;
    const char* want_clipboard; // null: left as "clip"
};

TEST_F(Edit_Fixture, EveryKeyStrokeOverUtf8Texts) {
    // Word moves stop at the start of a word. In "foo bar" a forward move from 0 or from 1 lands
    // on 4, so Ctrl+Delete at 0 leaves "bar", while at 3 only the space goes. Backward, spaces are
    // passed before the word: Ctrl+Backspace at 9 in "foo bar  " removes bytes 4 to 9. A paste
    // moves the caret by the clipboard's length: 1 + 4 = 5 for "clip".
    const Key_Case cases[] = {
        {"Ctrl+X cuts the selection", hello, 3, 1, C, Key::X, false, "hllo w\xC3\xB6rld", 1, 1, "\xC3\xA9"},
        {"Shift+Delete cuts", hello, 0, 13, S, Key::Delete, false, "", 0, 0, hello.c_str()},
        {"Ctrl+X with nothing selected keeps the clipboard", hello, 4, 4, C, Key::X, false, hello, 4, 4, nullptr},
        {"Ctrl+C copies", hello, 13, 7, C, Key::C, false, hello, 13, 7, "w\xC3\xB6rld"},
        {"Ctrl+Insert copies", hello, 0, 1, C, Key::Insert, false, hello, 0, 1, "h"},
        {"Ctrl+C with nothing selected keeps the clipboard", hello, 2, 2, C, Key::C, false, hello, 2, 2, nullptr},
        {"Ctrl+V pastes at the caret", "ab", 1, 1, C, Key::V, false, "aclipb", 5, 5, nullptr},
        {"Shift+Insert replaces the selection", hello, 7, 13, S, Key::Insert, false, "h\xC3\xA9llo clip", 11, 11,
         nullptr},
        {"Ctrl+A selects all", hello, 3, 3, C, Key::A, false, hello, 13, 0, nullptr},
        {"Backspace removes a two-byte character", hello, 3, 3, 0, Key::Backspace, false, "hllo w\xC3\xB6rld", 1, 1,
         nullptr},
        {"Shift+Backspace deletes the selection", hello, 7, 13, S, Key::Backspace, false, "h\xC3\xA9llo ", 7, 7,
         nullptr},
        {"Backspace at 0", hello, 0, 0, 0, Key::Backspace, false, hello, 0, 0, nullptr},
        {"Delete removes a two-byte character", hello, 8, 8, 0, Key::Delete, false, "h\xC3\xA9llo wrld", 8, 8,
         nullptr},
        {"Delete at the end", hello, 13, 13, 0, Key::Delete, false, hello, 13, 13, nullptr},
        {"Ctrl+Backspace removes the word and the spaces", "foo bar  ", 9, 9, C, Key::Backspace, false, "foo ", 4, 4,
         nullptr},
        {"Ctrl+Shift+Backspace", "foo bar", 7, 7, C | S, Key::Backspace, false, "foo ", 4, 4, nullptr},
        {"Ctrl+Delete removes the word and the space", "foo bar", 0, 0, C, Key::Delete, false, "bar", 0, 0, nullptr},
        {"Ctrl+Shift+Delete", "foo bar", 3, 3, C | S, Key::Delete, false, "foobar", 3, 3, nullptr},
        {"Return adds a line feed in a multi-line box", "ab", 1, 1, 0, Key::Return, true, "a\nb", 2, 2, nullptr},
        {"Keypad Enter replaces the selection", "abc", 0, 2, 0, Key::Kp_Enter, true, "\nc", 1, 1, nullptr},
        {"Return in a single-line box", "ab", 1, 1, 0, Key::Return, false, "ab", 1, 1, nullptr},
        {"Left steps over a two-byte character", hello, 3, 3, 0, Key::Left, false, hello, 1, 1, nullptr},
        {"Left collapses a selection to its start", hello, 5, 2, 0, Key::Left, false, hello, 2, 2, nullptr},
        {"Right steps over a two-byte character", hello, 1, 1, 0, Key::Right, false, hello, 3, 3, nullptr},
        {"Right collapses a selection to its end", hello, 2, 5, 0, Key::Right, false, hello, 5, 5, nullptr},
        {"Up in a multi-line box", "ab\ncd", 4, 4, 0, Key::Up, true, "ab\ncd", 1, 1, nullptr},
        {"Down in a multi-line box", "ab\ncd", 1, 1, 0, Key::Down, true, "ab\ncd", 4, 4, nullptr},
        {"Up in a single-line box", "ab\ncd", 4, 4, 0, Key::Up, false, "ab\ncd", 4, 4, nullptr},
        {"Ctrl+Left from inside a word", "foo bar", 5, 5, C, Key::Left, false, "foo bar", 4, 4, nullptr},
        {"Ctrl+Right from 1", "foo bar", 1, 1, C, Key::Right, false, "foo bar", 4, 4, nullptr},
        {"Ctrl+Home", hello, 5, 9, C, Key::Home, false, hello, 0, 0, nullptr},
        {"Ctrl+End", hello, 5, 9, C, Key::End, false, hello, 13, 13, nullptr},
        {"Home goes to the line start", "ab\ncd", 4, 4, 0, Key::Home, true, "ab\ncd", 3, 3, nullptr},
        {"End goes to the line end", "ab\ncd", 3, 3, 0, Key::End, false, "ab\ncd", 5, 5, nullptr},
        {"Shift+Left extends over a two-byte character", hello, 3, 5, S, Key::Left, false, hello, 1, 5, nullptr},
        {"Shift+Right", hello, 1, 1, S, Key::Right, false, hello, 3, 1, nullptr},
        {"Shift+Up in a multi-line box", "ab\ncd", 4, 4, S, Key::Up, true, "ab\ncd", 1, 4, nullptr},
        {"Shift+Down in a multi-line box", "ab\ncd", 1, 1, S, Key::Down, true, "ab\ncd", 4, 1, nullptr},
        {"Shift+Up in a single-line box selects nothing", "ab\ncd", 4, 4, S, Key::Up, false, "ab\ncd", 4, 4,
         nullptr},
        {"Ctrl+Shift+Left", "foo bar", 7, 7, C | S, Key::Left, false, "foo bar", 4, 7, nullptr},
        {"Ctrl+Shift+Right", "foo bar", 0, 0, C | S, Key::Right, false, "foo bar", 4, 0, nullptr},
        {"Ctrl+Shift+Home", hello, 5, 5, C | S, Key::Home, false, hello, 0, 5, nullptr},
        {"Ctrl+Shift+End", hello, 5, 5, C | S, Key::End, false, hello, 13, 5, nullptr},
        {"Shift+Home", "ab\ncd", 5, 5, S, Key::Home, true, "ab\ncd", 3, 5, nullptr},
        {"Shift+End", "ab\ncd", 3, 3, S, Key::End, true, "ab\ncd", 5, 3, nullptr},
        {"Alt+Left does nothing", hello, 3, 3, Alt, Key::Left, false, hello, 3, 3, nullptr},
        {"Ctrl+Shift+Z is no redo", hello, 3, 3, C | S, Key::Z, false, hello, 3, 3, nullptr},
    };
    for (const Key_Case& c : cases) {
        // Put back for each case, because cuts and copies overwrite it and the paste cases expect
        // to insert exactly this word.
        clipboard = "clip";
        set(c.text, c.caret, c.anchor);
        // The line pass's targets for "ab\ncd" with the caret on either line.
        state.up_index = 1, state.down_index = 4;
        // In "ab\ncd" the first line spans 0 to 2 and the second 3 to 5, so a caret of 3 or more
        // is on the second. Up from 4 goes to 1 and Down from 1 goes to 4, the same column. Texts
        // other than this one and hello get targets that do not fit them, which is harmless as
        // their cases use no line key.
        state.line_start = c.caret >= 3 ? 3 : 0, state.line_end = c.caret >= 3 ? 5 : 2;
        // hello is a single line of 13 bytes. Without this override a caret at 3 or beyond would
        // get the second line's bounds.
        if (c.text == hello) state.line_start = 0, state.line_end = 13;
        press(c.modifiers, c.key, c.multi_line);
        EXPECT_EQ(state.text, c.want_text) << c.what;
        EXPECT_EQ(state.selection[0], c.want_caret) << c.what;
        EXPECT_EQ(state.selection[1], c.want_anchor) << c.what;
        EXPECT_EQ(clipboard, c.want_clipboard ? c.want_clipboard : "clip") << c.what;
    }
}

TEST_F(Edit_Fixture, APasswordNeverReachesTheClipboard) {
    // Set once, before set() runs, so the test also relies on text_edit_set_text leaving the flag
    // alone. The whole text is selected each time: in an ordinary box Ctrl+X would empty it.
    state.password = true;
    for (Key key : {Key::C, Key::X}) {
        clipboard = "clip";
        set("secret", 0, 6);
        press(C, key);
        EXPECT_EQ(clipboard, "clip");
        EXPECT_EQ(state.text, "secret") << "a cut that cannot copy removes nothing";
    }
}

TEST_F(Edit_Fixture, LineBreaksPastedIntoASingleLineBoxAreTakenOut) {
    struct Case {
        const char* what;
        const char* clipboard;
        bool multi_line;
        const char* want;
    };
    // "\r\n" counts as one break and gives one space, as do a lone "\n" and a lone "\r". Breaks at
    // the very end are dropped instead, so "four\r\n" leaves no space behind, and a clipboard of
    // nothing but breaks pastes as an empty string.
    const Case cases[] = {
        {"a trailing line feed goes", "path/to/file\n", false, "path/to/file"},
        {"inner line breaks become spaces", "one\r\ntwo\nthree\rfour\r\n", false, "one two three four"},
        {"a multi-line box keeps them", "one\r\ntwo\n", true, "one\r\ntwo\n"},
        {"only line breaks: nothing", "\n\n", false, ""},
    };
    for (const Case& c : cases) {
        clipboard = c.clipboard;
        set("", 0, 0);
        press(C, Key::V, c.multi_line);
        EXPECT_EQ(state.text, c.want) << c.what;
    }
}

// A paste of megabytes is cut to what a box takes, never inside a character.
TEST_F(Edit_Fixture, APasteIsBoundedByTheKindOfBox) {
    struct Case {
        bool multi_line;
        size_t limit;
    };
    // The limit - 1 single-byte characters leave room for one more byte, but "é" needs two. A cut
    // at exactly the limit would keep half of it, so the paste has to end one byte short, and the
    // following 'y' bytes must not fill the gap.
    for (const Case c : {Case{false, paste_max_bytes_single_line}, Case{true, paste_max_bytes_multi_line}}) {
        // "é" is two bytes: one straddles the limit.
        clipboard = std::string(c.limit - 1, 'x') + "\xC3\xA9" + std::string(size_t(64) << 20, 'y');
        set("", 0, 0);
        press(C, Key::V, c.multi_line);
        EXPECT_EQ(state.text.size(), c.limit - 1) << c.multi_line;
        EXPECT_EQ(state.text.find('y'), std::string::npos);
    }
}

TEST_F(Edit_Fixture, TheTableHasThirtyEightRowsAndAnUnmodifiedRowNeedsNoModifiers) {
    // The count is pinned, so adding or removing a binding has to be matched here.
    EXPECT_EQ(text_edit_bindings.size(), 38u);
    set("abc", 1, 1);
    // With an empty selection at 1 a cut has nothing to remove. Had the plain Delete row matched
    // despite Shift, the "b" would be gone.
    press(S, Key::Delete); // Shift+Delete is Cut, not Delete
    EXPECT_EQ(state.text, "abc");
    press(C | S, Key::Up, true); // no row
    EXPECT_EQ(state.selection, (std::array<int64_t, 2>{1, 1}));
}

TEST_F(Edit_Fixture, TypedTextReplacesTheSelectionAndInvalidCodePointsBecomeReplacementCharacters) {
    set("abc", 1, 3);
    // "bc" is replaced by three bytes, one for "x" and two for "é", so the caret ends at 1 + 3 = 4
    // with nothing selected.
    type(U"x\u00e9");
    EXPECT_EQ(state.text, "ax\xC3\xA9");
    EXPECT_EQ(state.selection, (std::array<int64_t, 2>{4, 4}));
    // A surrogate and a value just above the last code point, 0x10FFFF. They are built from
    // numbers because a string literal may not name them. Each one becomes its own U+FFFD, three
    // bytes in UTF-8.
    type(std::u32string{char32_t(0xD800), char32_t(0x110000)});
    EXPECT_EQ(state.text, "ax\xC3\xA9\xEF\xBF\xBD\xEF\xBF\xBD");
}

// A letter typed, then Ctrl+V, in one frame: the letter is no Ctrl+A, so
// the paste goes in after it instead of replacing the whole text.
TEST_F(Edit_Fixture, StrokesOfOneFrameKeepTheirOwnModifiers) {
    set("abc", 3, 3);
    clipboard = "XY";
    Io& io = ctx->io;
    // The frame is filled by hand, since press() can send only one stroke. Judged by io.modifiers
    // alone, both keys would look like Ctrl strokes and Ctrl+A would select everything before the
    // paste. The stroke list says A came without Ctrl, so "a" is inserted first, then "XY", and
    // the caret goes from 3 to 4 to 6.
    io.text = {U'a'};
    io.modifiers = C; // Ctrl is down at frame end
    io.key_pressed.set(size_t(Key::A));
    io.key_pressed.set(size_t(Key::V));
    io.key_strokes = {{0, Key::A}, {C, Key::V}};
    text_edit_apply_keys(state, false, io);
    EXPECT_EQ(state.text, "abcaXY");
    EXPECT_EQ(state.selection, (std::array<int64_t, 2>{6, 6}));
}

TEST_F(Edit_Fixture, TargetsBeyondAShortenedTextAreClamped) {
    set("abcdef", 6, 0);
    state.line_end = 6, state.up_index = 6, state.down_index = 6;
    // Cut (row 2) runs before End (row 27) in the same frame: End's target
    // from the previous frame lies beyond the now empty text.
    ctx->io.modifiers = C;
    ctx->io.key_pressed.set(size_t(Key::X));
    ctx->io.key_strokes = {{C, Key::X}};
    text_edit_apply_keys(state, false, ctx->io);
    // Clears the cut's key state, and with it the clipboard callbacks and udata. The two strokes
    // that follow do not need them. The targets live in state, not in Io, so they still say 6
    // while the text is empty, and both End and Shift+Down must end at 0.
    ctx->io = Io{};
    state.selection = {0, 0};
    press(0, Key::End);
    EXPECT_EQ(state.selection, (std::array<int64_t, 2>{0, 0}));
    press(S, Key::Down, true);
    EXPECT_EQ(state.selection, (std::array<int64_t, 2>{0, 0}));
}

// [SECTION] Undo

TEST_F(Edit_Fixture, EditsWithinPointThreeSecondsFormOneUndoStep) {
    struct Case {
        double spacing;
        int undo_steps;
    };
    for (const Case c : {Case{0.1, 1}, Case{0.5, 3}}) {
        // With 0.1 s spacing the letters fall at 100.1, 100.2 and 100.3, close enough to merge
        // into one step. With 0.5 s they fall at 500.5, 501.0 and 501.5, each gap longer than 0.3
        // s, giving three steps.
        ctx->current_time = 1000 * c.spacing; // far from the previous case's last edit
        set("", 0, 0);
        // Emptied after set(), so the count below covers only the three letters typed next and
        // nothing from the previous case.
        state.undo.clear(), state.redo.clear();
        for (char32_t ch : std::u32string(U"abc")) {
            ctx->current_time += c.spacing;
            type(std::u32string(1, ch));
        }
        ASSERT_EQ(state.text, "abc");
        int steps = 0;
        // The cap of 5 ends the loop even if undo stops changing the text, so a broken history
        // fails the count instead of hanging.
        while (!state.text.empty() && steps < 5) {
            press(C, Key::Z);
            steps++;
        }
        EXPECT_EQ(steps, c.undo_steps) << "spacing " << c.spacing;
        // Redo walks forward again to the full text.
        for (int i = 0; i < c.undo_steps; i++) press(C, Key::Y);
        EXPECT_EQ(state.text, "abc") << "spacing " << c.spacing;
    }
}

// 100 pauses while typing into 1 MiB of text: the history stays within its
// byte bound and the most recent steps still undo.
TEST_F(Edit_Fixture, TheUndoHistoryIsBoundedByBytes) {
    set(std::string(size_t(1) << 20, 'x'), 0, 0);
    state.undo.clear(), state.redo.clear();
    for (int i = 0; i < 100; i++) {
        // A full second exceeds the merging time, so each letter starts a step of its own. Every
        // snapshot holds the whole text, so 100 of them would take about 100 MiB if none were
        // dropped.
        ctx->current_time += 1.0;
        type(U"y");
    }
    size_t held = 0;
    for (const Text_Edit_Undo_State& u : state.undo) held += u.text.size();
    EXPECT_LE(held, undo_max_bytes);
    // Staying within the bound must not empty the history: at least two steps have to survive, or
    // undoing after a pause in a large text would stop working.
    EXPECT_GE(state.undo.size(), 2u);
    press(C, Key::Z);
    // Of the 100 letters typed only the last is taken back, which leaves 99 on top of the original
    // 1 MiB.
    EXPECT_EQ(state.text.size(), (size_t(1) << 20) + 99) << "the last pause's step undoes";
}

TEST_F(Edit_Fixture, AnyEditAfterUndoEmptiesTheRedoHistory) {
    set("", 0, 0);
    type(U"ab");
    press(C, Key::Z);
    EXPECT_EQ(state.text, "");
    EXPECT_EQ(state.redo.size(), 1u);
    // Moves past the merging time, so the Backspace counts as a new edit and not as part of the
    // typing before it. If the redo entry survived it, the Ctrl+Y below would bring "ab" back.
    ctx->current_time += 1;
    press(0, Key::Backspace); // at offset 0: changes nothing, yet clears redo
    EXPECT_TRUE(state.redo.empty());
    press(C, Key::Y);
    EXPECT_EQ(state.text, "");
    // Undo and redo with empty histories do nothing.
    state.undo.clear();
    press(C, Key::Z);
    EXPECT_EQ(state.text, "");
}

TEST_F(Edit_Fixture, UndoRestoresTheSelectionOfItsSnapshot) {
    set("hello", 5, 0);
    // The snapshot is taken before the typed letter replaces the selected word, so it holds the
    // caret at 5 and the anchor at 0. Undo has to bring back both, not just the text.
    type(U"x");
    EXPECT_EQ(state.text, "x");
    press(C, Key::Z);
    EXPECT_EQ(state.text, "hello");
    EXPECT_EQ(state.selection, (std::array<int64_t, 2>{5, 0}));
}

// [SECTION] Number stepping

TEST_F(Edit_Fixture, UpAndDownStepTheDigitRightOfTheCaret) {
    struct Case {
        const char* what;
        std::string text;
        int64_t caret, anchor;
        double step;
        std::string want;
        int64_t want_caret, want_anchor;
    };
    // The digit right of the caret sets the size of the step: at 3 in "12.50" it is the tenths, so
    // 12.50 + 0.1 gives "12.60". Before the decimal point, as at 4 in "2*19.5", the units step. At
    // the end a 0 is appended first, making "12.500" and then "12.501". The number of decimals is
    // kept. Afterwards one character is selected, from the old caret to the next offset, even when
    // the text is no number. If everything was selected, the step is added as it is and the whole
    // result stays selected.
    const Case cases[] = {
        {"all selected", "12.50", 5, 0, 1, "13.50", 5, 0},
        {"caret before the 5", "12.50", 3, 3, 1, "12.60", 4, 3},
        {"caret between 1 and 2", "12.50", 1, 1, 1, "13.50", 2, 1},
        {"caret before the 1", "12.50", 0, 0, 1, "22.50", 1, 0},
        {"caret at the end appends a 0", "12.50", 5, 5, 1, "12.501", 6, 5},
        {"Down with 0.05 all selected", "0.05", 4, 0, -1, "-0.95", 5, 0},
        {"right of the minus sign", "-5", 1, 1, 1, "-4", 2, 1},
        {"carry into the digit before", "19", 1, 1, 1, "20", 2, 1},
        {"in an expression", "2*19.5", 4, 4, 1, "2*20.5", 5, 4},
        {"not a number", "abc", 1, 1, 1, "abc", 2, 1},
    };
    for (const Case& c : cases) {
        set(c.text, c.caret, c.anchor);
        increment_number_at_caret(state, c.step);
        EXPECT_EQ(state.text, c.want) << c.what;
        EXPECT_EQ(state.selection[0], c.want_caret) << c.what;
        EXPECT_EQ(state.selection[1], c.want_anchor) << c.what;
    }
}

// [SECTION] Hidden key sequences

int fired_a = 0, fired_b = 0;

TEST(Cheat_Code, SequencesFireOnConsecutivePressesOnly) {
    Context* ctx = create_context(base::heap_allocator());
    // The callbacks capture nothing and so count in namespace-scope variables. These are reset
    // here so that a repeated run in the same process starts from zero.
    fired_a = fired_b = 0;
    const std::vector<Key> five = {Key::A, Key::B, Key::A, Key::B, Key::A};
    ASSERT_TRUE(register_cheat_code(*ctx, five, [] { fired_a++; }));
    ASSERT_TRUE(register_cheat_code(*ctx, {Key::A}, [] { fired_b++; }));
    // The rejected callback also counts in fired_b. Were the empty sequence registered after all,
    // the five presses below would add five to the expected 3.
    EXPECT_FALSE(register_cheat_code(*ctx, {}, [] { fired_b++; })) << "an empty sequence would match every press";
    EXPECT_FALSE(register_cheat_code(*ctx, std::vector<Key>(33, Key::A), [] {})) << "longer than the history";
    Cheat_Code& cc = ctx->io.cheat_code;
    // Feeds presses straight to the matcher, one call per key, without the event pump. The history
    // carries over from call to call, and the later checks build on that.
    auto type = [&](std::vector<Key> keys) {
        for (Key k : keys) cheat_code_key_pressed(cc, k);
    };
    // The history starts as 32 Invalid entries: five presses right after
    // start-up fire.
    type(five);
    EXPECT_EQ(fired_a, 1);
    // The length stays at 32 after five presses, so each new key pushes out the oldest entry.
    EXPECT_EQ(cc.key_buffer.size(), 32u);
    EXPECT_EQ(fired_b, 3) << "both sequences match, each in order";
    // The last three keys equal the first three: two more presses refire.
    type({Key::B, Key::A});
    // The history now ends in A B A B A B A, whose last five keys are the sequence again. A match
    // does not clear the history, so overlapping sequences count.
    EXPECT_EQ(fired_a, 2);
    // An interleaved key, a modifier included, prevents the match.
    type({Key::A, Key::B, Key::Left_Shift, Key::A, Key::B, Key::A});
    EXPECT_EQ(fired_a, 2);
    // A held key repeats: one entry per repeat.
    const std::vector<Key> doubled = {Key::C, Key::C};
    // Registered while the history already holds keys. The first C follows an A and matches
    // nothing, the second completes the pair, so 100 is added once: 2 + 100 = 102.
    ASSERT_TRUE(register_cheat_code(*ctx, doubled, [] { fired_a += 100; }));
    type({Key::C, Key::C});
    EXPECT_EQ(fired_a, 102);
    destroy_context(ctx);
}

} // namespace
