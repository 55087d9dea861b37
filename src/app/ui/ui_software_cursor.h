#pragma once
// The software cursor: an arrow icon drawn by the program at the mouse, on
// top of every window, for screen recorders that do not capture the
// system cursor. Shown while the software-cursor or the input-feedback
// flag is set and the toolkit does not hide the mouse cursor.

#include "qui2/qui.h"

namespace app {

// Whether the cursor is drawn this frame.
bool software_cursor_wanted(bool software_cursor, bool input_feedback, qui2::Mouse_Cursor cursor);

// Depth of the cursor's window, above every other window.
inline constexpr int32_t SOFTWARE_CURSOR_Z_INDEX = 0xfffffff;

void draw_software_cursor(qui2::Context& ctx);

} // namespace app
