#pragma once
// Small pieces the application's windows share: a style font pushed into
// another font slot, the accent "Close" button of the notes and about
// windows, and the rounded outline drawn over a text panel's corners.

#include "qui2/qui.h"

namespace app {

// Pushes the style's font `from` as the font `slot` (pop with pop_font).
void push_style_font(qui2::Context& ctx, qui2::Font_Id slot, qui2::Font_Id from);

// The "Close" button in the next cell, bold on the accent colour; a click
// closes the current window.
void accent_close_button(qui2::Context& ctx);

// The outline, in Background3 with the style's corner radius and one
// UI-scale pixel wide, that rounds a text panel's corners.
void outline_text_panel(qui2::Context& ctx, qui2::Rect rect);

} // namespace app
