#pragma once
// Text entry of number widgets: Up and Down inside the box step the digit
// right of the caret, carrying into the digits before it.

#include "qui2/textbox.h"

namespace qui2 {

// step is +1 or -1. With a selection, the selected number's prefix up to
// its end is stepped at the place of its last digit; without one, the
// character right of the caret (a "0" appended first at the end of the
// text). A text that does not parse as a number is left as it is.
void increment_number_at_caret(Text_Edit_State& state, double step);

} // namespace qui2
