#pragma once
// The text box's editing actions on the shared edit buffer: the primitive
// insert and remove with the undo history (edits closer than 0.3 s form one
// undo step), and the per-frame key-command step: the frame's typed text,
// then the 38 key strokes of `text_edit_bindings`. Offsets are bytes into
// the UTF-8 buffer; moves by one character step over whole code points.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "qui2/io.h"
#include "qui2/textbox.h"

namespace qui2 {

enum class Text_Edit_Action : int64_t {
    Undo, // 0
    Redo, // 1
    Cut, // 2
    Copy, // 3
    Paste, // 4
    Select_All, // 5
    Delete_Back, // 6
    Delete_Forward, // 7
    Delete_Word_Back, // 8
    Delete_Word_Forward, // 9
    New_Line, // 10
    Move_Left, // 11
    Move_Right, // 12
    Move_Up, // 13
    Move_Down, // 14
    Move_Word_Left, // 15
    Move_Word_Right, // 16
    Move_Start, // 17
    Move_End, // 18
    Move_Line_Start, // 19
    Move_Line_End, // 20
    Select_Left, // 21
    Select_Right, // 22
    Select_Up, // 23
    Select_Down, // 24
    Select_Word_Left, // 25
    Select_Word_Right, // 26
    Select_Start, // 27
    Select_End, // 28
    Select_Line_Start, // 29
    Select_Line_End, // 30
    Count
};

// The actions only a multi-line text box performs: a single-line box ignores
// them (Return, Up and Down do nothing there).
extern const std::span<const Text_Edit_Action> multi_line_actions;

bool is_multi_line_action(Text_Edit_Action action);

struct Text_Edit_Binding {
    Key_Stroke stroke; // the modifiers must match exactly
    Text_Edit_Action action;
};

// The 38 rows, in the order they are tried each frame.
extern const std::span<const Text_Edit_Binding> text_edit_bindings;

// Whether a box being edited acts on the stroke itself: a key with no
// modifier but Shift (it types, moves the caret, deletes, Tab, Escape),
// Return or keypad Enter with any modifiers (it submits; with Ctrl the box
// keeps the focus) and the editing chords of `text_edit_bindings`.
bool text_box_keeps_stroke(Key_Stroke stroke);

// Undo snapshots are merged for edits at most this far apart (seconds).
inline constexpr double undo_merge_seconds = 0.3;
// The undo history's snapshots hold the whole text each; together they
// hold at most this many bytes of text (the oldest go first; the newest is
// always kept): 8 MiB, hundreds of steps for ordinary fields, a few for a
// text of megabytes.
inline constexpr size_t undo_max_bytes = size_t(8) << 20;
// What a paste takes from the clipboard at most (the rest is dropped, at a
// character boundary): a single-line box holds a path, a name or a number;
// a multi-line box a note.
inline constexpr size_t paste_max_bytes_single_line = size_t(64) << 10;
inline constexpr size_t paste_max_bytes_multi_line = size_t(4) << 20;

// The buffer becomes a copy of `text`; selection and history stay.
void text_edit_set_text(Text_Edit_State& state, std::string_view text);
void text_edit_clear_undo(std::vector<Text_Edit_Undo_State>& history);
Text_Edit_Undo_State text_edit_make_undo_state(const Text_Edit_State& state);
// A snapshot when the last edit is more than 0.3 s old (then the oldest
// beyond `undo_max_bytes` are dropped); the edit time becomes now either way.
void text_edit_check_undo(Text_Edit_State& state);
// 0 <= offset <= length. Clears the redo history (also for an empty text).
void text_edit_insert(Text_Edit_State& state, int64_t offset, std::string_view text);
// 0 <= lo <= hi <= length. Clears the redo history (also for an empty range).
void text_edit_remove(Text_Edit_State& state, int64_t lo, int64_t hi);
// Steps back (from undo to redo) or forward (from redo to undo); nothing
// when `from` is empty.
void text_edit_undo(Text_Edit_State& state, std::vector<Text_Edit_Undo_State>& from,
                    std::vector<Text_Edit_Undo_State>& to);
// One action's effect, as the key-command step applies it.
void text_edit_perform(Text_Edit_State& state, Text_Edit_Action action, const Io& io);
// The frame's typed text, then, stroke by stroke in the order typed, the
// binding of each stroke (multi-line actions only for a multi-line box).
void text_edit_apply_keys(Text_Edit_State& state, bool multi_line, const Io& io);

} // namespace qui2
