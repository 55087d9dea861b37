#pragma once
// Text entry of number widgets: a drag field or slider hands over to a text
// box over its value printed with its format; on commit the text is
// evaluated as an expression and becomes the value. An invalid expression
// keeps the box open with the error outline. Up and Down inside the box
// step the digit right of the caret, carrying into the digits before it.

#include <cstdint>
#include <string>
#include <string_view>

#include "qui2/textbox.h"

namespace qui2 {

struct Number_Textbox_Result {
    bool editing = false; // the box is the active widget, or submitted this frame
    Control_Result result{};
};

// Starting an edit: set `pending_number_edit` of the context's edit state
// to the id; the box starts editing in its next call with that id. Without
// an edit in progress the box only holds its place in the panel's Tab order
// and draws nothing; the caller draws its own widget while `editing` is
// false. `format` is printf-style with one floating-point conversion
// ("%.2f"); any other format prints the value with "%g".
Number_Textbox_Result number_textbox(Context& ctx, uint64_t id, Rect rect, double* value, std::string_view format,
                                     Widget_Opt opts);

// The value printed with the format: one floating-point conversion (flags,
// width and precision of at most three digits each) or "%v", the value as
// it is, among plain text and "%%". "%v" and any other format give the
// shortest text that reads back as the same value, so showing a value and
// committing it unchanged never rounds it.
std::string format_number(std::string_view format, double value);

// step is +1 or -1. With a selection, the selected number's prefix up to
// its end is stepped at the place of its last digit; without one, the
// character right of the caret (a "0" appended first at the end of the
// text). A text that does not parse as a number is left as it is.
void increment_number_at_caret(Text_Edit_State& state, double step);

} // namespace qui2
