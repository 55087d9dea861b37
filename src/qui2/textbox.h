#pragma once
// The text box's shared edit state: at most one text box edits at a time,
// and its text lives here (copied in on activation, written back to the
// caller's string on commit). The editing commands and undo are in
// "qui2/text_edit.h".

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qui2 {

struct Context;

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
};

} // namespace qui2
