#include "qui2/text_edit.h"

#include <algorithm>

namespace qui2 {

namespace {

constexpr Text_Edit_Action multi_line_action_table[] = {
    Text_Edit_Action::New_Line,  Text_Edit_Action::Move_Up,     Text_Edit_Action::Move_Down,
    Text_Edit_Action::Select_Up, Text_Edit_Action::Select_Down,
};

} // namespace

const std::span<const Text_Edit_Action> multi_line_actions = multi_line_action_table;

bool is_multi_line_action(Text_Edit_Action action)
{
    return std::find(std::begin(multi_line_action_table), std::end(multi_line_action_table), action) !=
           std::end(multi_line_action_table);
}

} // namespace qui2
