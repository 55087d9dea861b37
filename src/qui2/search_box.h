#pragma once
// The search field of a window: a text box with the search and clear icons
// at the right end of the current window's title bar, over the close
// button's neighbour. The caller's text is edited in place and written on
// every change, so a list can filter as the user types.

#include <string>

#include "qui2/qui.h"

namespace qui2 {

// Width and height of the field in unscaled pixels.
inline constexpr int32_t SEARCH_BOX_WIDTH = 170;
inline constexpr int32_t SEARCH_BOX_HEIGHT = 20;

// The field's rectangle for a window rectangle: right-aligned one title
// height from the window's right edge, centred in the title bar.
Rect search_box_rect(const Context& ctx, Rect window_rect);

// Draws the field and edits `text` (its address is the field's id, so each
// window has its own). Must run inside a window, between its panel's
// clip and layout pushes.
void search_textbox(Context& ctx, std::string* text);

} // namespace qui2
