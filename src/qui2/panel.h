#pragma once
// Panels: scrollable regions with their own layout, clip rectangle,
// optional background and keyboard-focus numbering. Every window's body is
// one, and UI code opens more inside windows for lists and sub-areas.
//
// A panel remembers what its content measured in the previous frame, so
// the scroll bars (qui2/scrollbar.h) appear one frame after the content
// outgrows the body. Three conveniences ride on it:
//   - `Drag_To_Scroll`: a middle-button drag moves the content with the
//     mouse, without easing;
//   - `Edge_Auto_Scroll`: while a left drag that began inside goes past the
//     body's edge, the panel scrolls a tenth of the overshoot per frame and
//     moves the press anchor with the content;
//   - focus numbering: focusable widgets are numbered 2, 3, ... in drawing
//     order each frame; Tab / Shift+Tab ask for the next / previous number
//     and `end_panel` wraps a number past either end.

#include <cstdint>
#include <string_view>

#include "qui2/qui.h"

namespace qui2 {

// The panel registered under the id, made zero-filled from the context's
// arena the first time. Panels live as long as the context.
Panel* get_panel_by_id(Context& ctx, uint64_t id);

// A panel over the layout's next rectangle, its id from the label.
void begin_panel(Context& ctx, std::string_view label, Widget_Opt opts = Widget_Opt::None);
// Opens the panel over the rectangle: id scope, scroll bars, the body's
// layout shifted by the scroll, clip, background, drag and edge scrolling.
void begin_panel_raw(Context& ctx, Panel& panel, uint64_t id, Rect rect, Widget_Opt opts);
// Records the content size, wraps a pending focus number, and pops what
// the begin pushed. The panel's layout is dropped, not merged into the
// layout around it.
void end_panel(Context& ctx);

} // namespace qui2
