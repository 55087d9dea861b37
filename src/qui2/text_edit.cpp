/*
 * Turns one frame's typed text and key strokes into edits of a `Text_Edit_State`.
 * `text_edit_apply_keys` is the per-frame entry: it pulls the selection inside the buffer, types
 * the text, then looks each stroke up in the binding table and hands the action to
 * `text_edit_perform`. Except for undo and redo, those actions change the buffer through
 * `text_edit_insert` and `text_edit_remove`, which drop the redo history and may take a snapshot
 * before they touch the text. `selection[0]` is the caret and `selection[1]` the anchor; equal
 * ends mean nothing is selected. The offsets for Up, Down, Home and End are not worked out here:
 * the widget's line pass stores them in the state after the keys have run, for the next frame.
 */
#include "qui2/text_edit.h"

#include <algorithm>

#include "base/context.h"
#include "base/utf8.h"
#include "qui2/qui.h"

namespace qui2 {

namespace {

using A = Text_Edit_Action;

constexpr Text_Edit_Action multi_line_action_table[] = {
    A::New_Line, A::Move_Up, A::Move_Down, A::Select_Up, A::Select_Down,
};

constexpr Modifiers ctrl = bit(Modifier_Key::Ctrl);
constexpr Modifiers shift = bit(Modifier_Key::Shift);

// Modifiers match exactly, so a chord that should also work with Shift held needs a row of its
// own, as Ctrl+Shift+Backspace has. Keep each stroke in one row: the lookup does not stop at the
// first match, so a stroke listed twice would run both actions.
constexpr Text_Edit_Binding binding_table[] = {
    {{ctrl, Key::Z}, A::Undo},
    {{ctrl, Key::Y}, A::Redo},
    {{ctrl, Key::X}, A::Cut},
    {{shift, Key::Delete}, A::Cut},
    {{ctrl, Key::C}, A::Copy},
    {{ctrl, Key::Insert}, A::Copy},
    {{ctrl, Key::V}, A::Paste},
    {{shift, Key::Insert}, A::Paste},
    {{ctrl, Key::A}, A::Select_All},
    {{0, Key::Backspace}, A::Delete_Back},
    {{shift, Key::Backspace}, A::Delete_Back},
    {{0, Key::Delete}, A::Delete_Forward},
    {{ctrl, Key::Backspace}, A::Delete_Word_Back},
    {{ctrl | shift, Key::Backspace}, A::Delete_Word_Back},
    {{ctrl, Key::Delete}, A::Delete_Word_Forward},
    {{ctrl | shift, Key::Delete}, A::Delete_Word_Forward},
    {{0, Key::Return}, A::New_Line},
    {{0, Key::Kp_Enter}, A::New_Line},
    {{0, Key::Left}, A::Move_Left},
    {{0, Key::Right}, A::Move_Right},
    {{0, Key::Up}, A::Move_Up},
    {{0, Key::Down}, A::Move_Down},
    {{ctrl, Key::Left}, A::Move_Word_Left},
    {{ctrl, Key::Right}, A::Move_Word_Right},
    {{ctrl, Key::Home}, A::Move_Start},
    {{ctrl, Key::End}, A::Move_End},
    {{0, Key::Home}, A::Move_Line_Start},
    {{0, Key::End}, A::Move_Line_End},
    {{shift, Key::Left}, A::Select_Left},
    {{shift, Key::Right}, A::Select_Right},
    {{shift, Key::Up}, A::Select_Up},
    {{shift, Key::Down}, A::Select_Down},
    {{ctrl | shift, Key::Left}, A::Select_Word_Left},
    {{ctrl | shift, Key::Right}, A::Select_Word_Right},
    {{ctrl | shift, Key::Home}, A::Select_Start},
    {{ctrl | shift, Key::End}, A::Select_End},
    {{shift, Key::Home}, A::Select_Line_Start},
    {{shift, Key::End}, A::Select_Line_End},
};
static_assert(std::size(binding_table) == 38);

int64_t length(const Text_Edit_State& s) { return int64_t(s.text.size()); }
int64_t clamp_offset(const Text_Edit_State& s, int64_t p) { return std::clamp<int64_t>(p, 0, length(s)); }

// UTF-8 bytes after the first of a character have the form 10xxxxxx. In "é" (C3 A9), A9 & C0 is
// 80, a continuation; C3 & C0 is C0, a start.
bool is_continuation(char c) { return (uint8_t(c) & 0xC0) == 0x80; }
// Word rules see only space, tab and line feed as white space.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Steps back one byte, then on over continuation bytes to the character's first byte. In "aé" (61
// C3 A9) caret 3 goes to 2, then 1. At caret 0 the loop is not entered and the result is 0.
int64_t previous_char(const Text_Edit_State& s, int64_t caret) {
    int64_t p = caret - 1;
    while (p >= 0 && is_continuation(s.text[size_t(p)])) p--;
    return std::max<int64_t>(p, 0);
}

// The mirror of `previous_char`: in "aé" caret 1 goes to 2, a continuation, then 3. At the end of
// the text the minimum brings the result back to the length.
int64_t next_char(const Text_Edit_State& s, int64_t caret) {
    int64_t q = caret + 1;
    while (q < length(s) && is_continuation(s.text[size_t(q)])) q++;
    return std::min(q, length(s));
}

// White space goes first, then the word before it, so the caret lands on a word's start: in "ab cd
// " offset 6 goes to 5, then 3.
int64_t word_left(const Text_Edit_State& s, int64_t p) {
    while (p > 0 && is_space(s.text[size_t(p - 1)])) p--;
    while (p > 0 && !is_space(s.text[size_t(p - 1)])) p--;
    return p;
}

// The rest of the word goes first, then the white space after it, so this too lands on a word's
// start: in "ab cd" offset 0 goes to 2, then 3.
int64_t word_right(const Text_Edit_State& s, int64_t q) {
    while (q < length(s) && !is_space(s.text[size_t(q)])) q++;
    while (q < length(s) && is_space(s.text[size_t(q)])) q++;
    return q;
}

// Returns a reference so that the Select actions can move this end alone and leave the anchor;
// `collapse` moves both.
int64_t& caret(Text_Edit_State& s) { return s.selection[0]; }
int64_t lo(const Text_Edit_State& s) { return std::min(s.selection[0], s.selection[1]); }
int64_t hi(const Text_Edit_State& s) { return std::max(s.selection[0], s.selection[1]); }
bool has_selection(const Text_Edit_State& s) { return s.selection[0] != s.selection[1]; }

void collapse(Text_Edit_State& s, int64_t p) { s.selection = {p, p}; }

void delete_selection(Text_Edit_State& s) {
    const int64_t l = lo(s);
    // Runs before the collapse, so a snapshot taken inside still has the selection, and undo
    // brings it back with the text.
    text_edit_remove(s, l, hi(s));
    collapse(s, l);
}

// Replaces the selection (if any) by `text` and puts the caret after it.
void type_text(Text_Edit_State& s, std::string_view text) {
    // Replacing a selection is a removal and an insertion, yet one undo step: the removal sets the
    // edit time to now, so the insertion finds no time passed and takes no second snapshot.
    if (has_selection(s)) delete_selection(s);
    const int64_t at = caret(s);
    text_edit_insert(s, at, text);
    collapse(s, at + int64_t(text.size()));
}

// Pasted into a single-line box: the line breaks (LF, CR LF, CR) that end
// the text go, those inside become one space each.
std::string single_line_paste(std::string_view t) {
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.remove_suffix(1);
    std::string out;
    for (size_t i = 0; i < t.size(); i++) {
        // The CR of a CR LF pair is skipped and its LF gives the space, so "a\r\nb" becomes "a b"
        // with one space, not two.
        if (t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n') continue;
        out += t[i] == '\n' || t[i] == '\r' ? ' ' : t[i];
    }
    return out;
}

// With no context the clock stands at 0, so once one edit is made the later ones count as
// simultaneous and merge with it.
double now(const Text_Edit_State& s) { return s.ctx ? s.ctx->current_time : 0.0; }

} // namespace

const std::span<const Text_Edit_Action> multi_line_actions = multi_line_action_table;
const std::span<const Text_Edit_Binding> text_edit_bindings = binding_table;

bool text_box_keeps_stroke(Key_Stroke stroke) {
    const Modifiers command_keys = bit(Modifier_Key::Ctrl) | bit(Modifier_Key::Alt) | bit(Modifier_Key::Super);
    if ((stroke.modifiers & command_keys) == 0) return true;
    if (stroke.key == Key::Return || stroke.key == Key::Kp_Enter) return true;
    // Reached only with Ctrl, Alt or Super held: Ctrl+A has a row and is kept, Ctrl+S has none and
    // is left to others.
    return std::any_of(text_edit_bindings.begin(), text_edit_bindings.end(),
                       [&](const Text_Edit_Binding& b) { return b.stroke == stroke; });
}

bool is_multi_line_action(Text_Edit_Action action) {
    return std::find(std::begin(multi_line_action_table), std::end(multi_line_action_table), action) !=
           std::end(multi_line_action_table);
}

void text_edit_set_text(Text_Edit_State& state, std::string_view text) { state.text.assign(text); }

void text_edit_clear_undo(std::vector<Text_Edit_Undo_State>& history) { history.clear(); }

Text_Edit_Undo_State text_edit_make_undo_state(const Text_Edit_State& state) { return {state.selection, state.text}; }

void text_edit_check_undo(Text_Edit_State& state) {
    const double t = now(state);
    // The gap is measured from the previous edit, not from the last snapshot, so typing with
    // pauses of 0.3 s or less stays one undo step however long it goes on.
    if (t - state.last_edit_time > undo_merge_seconds) {
        state.undo.push_back(text_edit_make_undo_state(state));
        size_t total = 0;
        for (const Text_Edit_Undo_State& u : state.undo) total += u.text.size();
        // Counts what must go from the front, then erases it in one go. Three snapshots of 4 MiB
        // total 12 MiB: dropping one leaves 8, which is not over the limit. The `drop + 1` test
        // spares the newest, even when it alone is larger.
        size_t drop = 0;
        while (drop + 1 < state.undo.size() && total > undo_max_bytes) total -= state.undo[drop++].text.size();
        state.undo.erase(state.undo.begin(), state.undo.begin() + ptrdiff_t(drop));
    }
    state.last_edit_time = t;
}

void text_edit_insert(Text_Edit_State& state, int64_t offset, std::string_view text) {
    MV_ASSERT(offset >= 0 && offset <= length(state), "text insert at %lld outside [0, %lld]", (long long)offset,
              (long long)length(state));
    text_edit_clear_undo(state.redo);
    // Must come before the buffer changes, since the snapshot is the state that undo returns to.
    text_edit_check_undo(state);
    if (text.empty()) return;
    state.text.insert(size_t(offset), text);
}

void text_edit_remove(Text_Edit_State& state, int64_t lo, int64_t hi) {
    MV_ASSERT(lo >= 0 && lo <= hi && hi <= length(state), "text removal [%lld, %lld) outside [0, %lld]",
              (long long)lo, (long long)hi, (long long)length(state));
    text_edit_clear_undo(state.redo);
    text_edit_check_undo(state);
    if (hi - lo < 1) return;
    state.text.erase(size_t(lo), size_t(hi - lo));
}

void text_edit_undo(Text_Edit_State& state, std::vector<Text_Edit_Undo_State>& from,
                    std::vector<Text_Edit_Undo_State>& to) {
    if (from.empty()) return;
    // The present state goes to the other history first, which lets the opposite command return to
    // it. Undo and redo are the same code with the two histories swapped.
    to.push_back(text_edit_make_undo_state(state));
    Text_Edit_Undo_State snapshot = std::move(from.back());
    from.pop_back();
    state.selection = snapshot.selection;
    // Sets the text directly: `text_edit_insert` or `text_edit_remove` would clear the redo
    // history that this step relies on.
    text_edit_set_text(state, snapshot.text);
}

// Both selection ends must lie within the buffer, because the character and word steps index the
// text from the caret without checking it. `len` is the length before the action, so only cases
// that leave the text alone may use it.
void text_edit_perform(Text_Edit_State& s, Text_Edit_Action action, const Io& io) {
    const int64_t len = length(s);
    switch (action) {
    case A::Undo: text_edit_undo(s, s.undo, s.redo); break;
    case A::Redo: text_edit_undo(s, s.redo, s.undo); break;
    case A::Cut:
    case A::Copy: {
        // Nothing selected leaves the clipboard as it was, and a password
        // never leaves its box.
        if (!has_selection(s) || s.password) break;
        const int64_t l = lo(s), h = hi(s);
        // The view points into the buffer, so it is handed over before Cut removes those bytes.
        if (io.set_clipboard) io.set_clipboard(io.udata, std::string_view(s.text).substr(size_t(l), size_t(h - l)));
        if (action == A::Cut) {
            text_edit_remove(s, l, h);
            collapse(s, l);
        }
        break;
    }
    case A::Paste: {
        std::string t = io.get_clipboard ? io.get_clipboard(io.udata) : std::string();
        // A box takes a bounded paste, cut at a character boundary.
        const size_t limit = s.multi_line ? paste_max_bytes_multi_line : paste_max_bytes_single_line;
        if (t.size() > limit) {
            // `t[cut]` is the first byte to be dropped. If it continues a character, the cut moves
            // back to that character's start: with a limit of 65536 and a two-byte character at
            // 65535, the cut becomes 65535 and the whole character goes.
            size_t cut = limit;
            while (cut > 0 && (static_cast<unsigned char>(t[cut]) & 0xC0) == 0x80) cut--;
            t.resize(cut);
        }
        if (!s.multi_line) t = single_line_paste(t);
        // A paste with nothing left in it must not reach `type_text`, which would still delete the
        // selection.
        if (!t.empty()) type_text(s, t);
        break;
    }
    case A::Select_All: s.selection = {len, 0}; break;
    case A::Delete_Back:
    case A::Delete_Word_Back:
        if (has_selection(s)) {
            delete_selection(s);
        } else {
            const int64_t p = action == A::Delete_Back ? previous_char(s, caret(s)) : word_left(s, caret(s));
            // The caret still has its old offset here and marks the end of the range; only the
            // collapse below moves it.
            text_edit_remove(s, p, caret(s));
            collapse(s, p);
        }
        break;
    case A::Delete_Forward:
    case A::Delete_Word_Forward:
        if (has_selection(s)) {
            delete_selection(s);
        } else {
            const int64_t q = action == A::Delete_Forward ? next_char(s, caret(s)) : word_right(s, caret(s));
            text_edit_remove(s, caret(s), q);
            collapse(s, caret(s));
        }
        break;
    case A::New_Line: type_text(s, "\n"); break;
    // A selection is closed at its near end without a step: with 2 to 5 selected, Left goes to 2
    // and Right to 5.
    case A::Move_Left: collapse(s, has_selection(s) ? lo(s) : previous_char(s, caret(s))); break;
    case A::Move_Right: collapse(s, has_selection(s) ? hi(s) : next_char(s, caret(s))); break;
    // The stored offset belongs to the text as it was last laid out; edits since then may have
    // shortened the buffer, hence the clamp.
    case A::Move_Up: collapse(s, clamp_offset(s, s.up_index)); break;
    case A::Move_Down: collapse(s, clamp_offset(s, s.down_index)); break;
    case A::Move_Word_Left: collapse(s, word_left(s, caret(s))); break;
    case A::Move_Word_Right: collapse(s, word_right(s, caret(s))); break;
    case A::Move_Start: collapse(s, 0); break;
    case A::Move_End: collapse(s, len); break;
    case A::Move_Line_Start: collapse(s, clamp_offset(s, s.line_start)); break;
    case A::Move_Line_End: collapse(s, clamp_offset(s, s.line_end)); break;
    case A::Select_Left: caret(s) = previous_char(s, caret(s)); break;
    case A::Select_Right: caret(s) = next_char(s, caret(s)); break;
    case A::Select_Up: caret(s) = clamp_offset(s, s.up_index); break;
    case A::Select_Down: caret(s) = clamp_offset(s, s.down_index); break;
    case A::Select_Word_Left: caret(s) = word_left(s, caret(s)); break;
    case A::Select_Word_Right: caret(s) = word_right(s, caret(s)); break;
    case A::Select_Start: caret(s) = 0; break;
    case A::Select_End: caret(s) = len; break;
    case A::Select_Line_Start: caret(s) = clamp_offset(s, s.line_start); break;
    case A::Select_Line_End: caret(s) = clamp_offset(s, s.line_end); break;
    case A::Count: break;
    }
}

void text_edit_apply_keys(Text_Edit_State& state, bool multi_line, const Io& io) {
    // A selection end left beyond the text (the caller replaced the buffer)
    // would make every command below index outside it.
    for (int64_t& end : state.selection) end = clamp_offset(state, end);
    // Set before any stroke runs, because Paste takes its size limit and its treatment of line
    // breaks from the state.
    state.multi_line = multi_line;
    // An empty text is kept from `type_text`, which would otherwise delete the selection in every
    // frame without typing.
    if (!io.text.empty()) {
        std::string typed;
        for (char32_t cp : io.text) {
            const bool valid = cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
            // Surrogates (D800 to DFFF) and values above 10FFFF have no valid UTF-8 form; U+FFFD
            // takes their place, so the stepping by character keeps working.
            base::utf8_append(typed, valid ? int32_t(cp) : 0xFFFD);
        }
        type_text(state, typed);
    }
    // The strokes in the order they were typed, each with its own modifiers;
    // none while the input method composes (they edit its composition).
    if (io.composing) return;
    for (const Key_Stroke& stroke : io.key_strokes) {
        for (const Text_Edit_Binding& b : text_edit_bindings) {
            if (b.stroke != stroke) continue;
            // In a single-line box Return therefore changes nothing here; the widget handles it
            // afterwards as a submit.
            if (is_multi_line_action(b.action) && !multi_line) continue;
            text_edit_perform(state, b.action, io);
        }
    }
}

} // namespace qui2
