#pragma once
// The text box's editing actions.

#include <cstdint>
#include <span>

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

} // namespace qui2
