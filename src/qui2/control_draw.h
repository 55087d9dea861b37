#pragma once
// How every widget draws its label, icon and interaction feedback: the text
// position inside a control (alignment, Padding_X, a baseline centred with
// the style's line height), labels shortened with an ellipsis and dimmed
// when the widget is not interactive, labels with a leading icon or with
// highlighted byte ranges, and the hover frame with the press ripple.
//
// Labels clip to their control through the draw list's clip stack only;
// the context's clip stack is left alone. Everything pushed is popped
// before returning.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "qui2/qui.h"

namespace qui2 {

// The hover frame and the ripple: white at alpha 10.
inline constexpr Color CONTROL_FRAME_COLOR{255, 255, 255, 10};

// (x, baseline y) where the text starts in the rectangle. `extra` is the
// width of something drawn before the text (an icon); it shifts centred and
// right-aligned text so that the pair stays centred or right-aligned.
std::array<int32_t, 2> get_control_text_position(Context& ctx, Rect rect, std::string_view text, int32_t extra,
                                                 Font_Id font, Widget_Opt opts);
// The width in pixels a rectangle needs to show the text whole in the font
// with `draw_control_text`: the text and Padding_X on either side.
int32_t control_text_width(Context& ctx, std::string_view text, Font_Id font);
// Draws a label; returns the drawn width in pixels. No_Ellipses keeps a
// label that does not fit whole; No_Interact draws it in Text_Dim.
int32_t draw_control_text(Context& ctx, Rect rect, std::string_view text, Color color, Font_Id font,
                          Widget_Opt opts);
// A label after a square icon of side rect.h; the pair aligns as one. An
// empty icon name is a plain label.
void draw_control_text_with_icon(Context& ctx, uint64_t id, Rect rect, std::string_view text,
                                 std::string_view icon, Color color, Font_Id font, Widget_Opt opts);
// A label in Text with the byte ranges [start, end) (increasing, not
// overlapping) in Text_Highlight and Font_Bold; never shortened. Returns the
// drawn width.
int32_t draw_control_frame_text(Context& ctx, Rect rect, std::string_view text,
                                std::span<const std::array<int64_t, 2>> ranges, Widget_Opt opts);
// The hover frame while the widget is hovered or active, and the ripple of
// the last pressed widget, which fades out over 0.25 s after the release.
void draw_control_frame(Context& ctx, uint64_t id, Rect rect, Widget_Opt opts);

} // namespace qui2
