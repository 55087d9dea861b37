#pragma once
// The text box's shared edit state: at most one text box edits at a time,
// and its text lives here (copied in on activation, written back to the
// caller's string on commit). The editing commands and undo are in
// "qui2/text_edit.h".

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qui2 {

struct Context;
struct Rect;
enum class Widget_Opt : uint64_t;
enum class Control_Result : uint16_t;

struct Text_Edit_Undo_State {
    std::array<int64_t, 2> selection{};
    std::string text;
};

struct Text_Edit_State {
    Context* ctx = nullptr; // edits read its current_time
    uint64_t id = 0;        // the box whose text is in the buffer; 0 when none
    std::string text;       // the edit buffer, UTF-8
    // Byte offsets into `text`: [0] the caret (the end that moves), [1] the
    // anchor; equal values mean no selection.
    std::array<int64_t, 2> selection{};
    // Where Up, Down, Home and End move the caret; computed by the box's
    // line pass every frame (and clamped by the commands, since an earlier
    // command of the same frame may have shortened the text).
    int64_t up_index = 0;
    int64_t down_index = 0;
    int64_t line_start = 0;
    int64_t line_end = 0;
    std::vector<Text_Edit_Undo_State> undo; // oldest first
    std::vector<Text_Edit_Undo_State> redo;
    double last_input_time = 0;
    double last_edit_time = 0; // undo merging
    std::string* text_ptr = nullptr;
    uint64_t pending_number_edit = 0;
    std::string number_edit_text;
    bool error = false;
    double last_error_time = 0;
    std::array<int32_t, 2> scroll{};
    // The frame in which the box holding the buffer was last drawn: only
    // then is its caller's string known to exist for a commit.
    int64_t updated_frame = 0;
    // Of the box holding the buffer, set as it edits: a password box lets
    // nothing out to the clipboard; a single-line box takes pasted line
    // breaks out.
    bool password = false;
    bool multi_line = false;
};

// The text entry widget (single-line, or wrapped with Multi_Line). The
// caller's string changes only on commit: focus lost, Return, or every
// changed frame with Update_On_Change. Adds Submit (Return committed) and
// Change (the buffer changed this frame) to the interaction result.
Control_Result textbox_raw(Context& ctx, uint64_t id, Rect rect, std::string* text, std::string_view placeholder,
                           Widget_Opt opts);

// A copy of the same byte length: "*" for every byte that starts a code
// point, byte 0 for every continuation byte, so offsets stay the buffer's.
std::string handle_password_string(std::string_view text);

// The "search" icon in the left square and the "close_comment_small" icon
// in the right square of the box, by the options.
void draw_textbox_icons(Context& ctx, Rect rect, bool over_clear, Widget_Opt opts);

// Writes the buffer to the string of the box holding it, and frees the
// buffer for another box. Nothing without such a box.
void textbox_commit_pending(Context& ctx);

// Frame end (after the focus of widgets not drawn was dropped): settles a
// box that lost the focus without committing in its own call.
void textbox_end_frame(Context& ctx);
// Frees the buffer from the box holding it: committed when that box was
// drawn this frame (or edits the number box's own text), otherwise dropped,
// since its caller's string may no longer exist.
void settle_pending_edit(Context& ctx);

} // namespace qui2
