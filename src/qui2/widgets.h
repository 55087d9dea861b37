#pragma once
// The basic widgets the application shell and the toolkit draw with:
// framed and outlined buttons, one-line labels, a title with a dashed rule,
// the loading dots, wrapped paragraphs and a number field dragged sideways.
//
// Each is one call per frame (immediate mode): it takes the next cell of
// the current layout, updates its id's interaction, draws into the window
// being built and returns what happened. Labels follow the usual rule: the
// whole label is the id ("###" restarts it), the part before the last "##"
// is shown. Colours, sizes and fonts are read from the style when drawn, so
// push_color / push_size / push_font change them for a group of widgets.
//
// [SECTION] Buttons
// [SECTION] Labels and text
// [SECTION] Numbers

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "qui2/qui.h"

namespace qui2 {

// [SECTION] Buttons

// A framed button: fill in Widget (corners by the options), the icon (may be
// empty) then the label in Text, the hover frame and press ripple. Submit is
// set with Click.
Control_Result button(Context& ctx, std::string_view label, std::string_view icon = {},
                      Widget_Opt opts = Widget_Opt::None);
// The same with a transparent fill and a Dimmer outline one scale unit
// thick: rounded on all four corners whatever corner-limiting options are
// given, square and one pixel with No_Round_Corners, none with No_Frame.
Control_Result button_outline(Context& ctx, std::string_view label, std::string_view icon = {},
                              Widget_Opt opts = Widget_Opt::None);

// [SECTION] Labels and text

// The shown part of the text after the icon (may be empty) in Text and
// Font. No id: it never reacts and its icon is always in the Normal state.
void label(Context& ctx, std::string_view text, std::string_view icon = {});
// A row title: the text (its byte ranges [start, end) in Text_Highlight and
// Font_Bold), then a dashed Dimmer rule from just after the text to the end
// of the cell, left out when the text leaves no room for it.
void label_with_line(Context& ctx, std::string_view text,
                     std::span<const std::array<int64_t, 2>> highlights = {});
// Three dots lighting up in turn (0.2 s each, fading out during the turn),
// followed by the text.
void loading_indicator(Context& ctx, std::string_view text);
// A paragraph wrapped to the cell's width in the style font `font`. The
// cell becomes as tall as the lines (count x trunc(size x line height)), so
// the layout continues below the real paragraph; a cell of width 0 or less
// draws nothing and takes no room.
void text_wrapped(Context& ctx, std::string_view text, Font_Id font);

// [SECTION] Numbers

// A field showing format(value) and the suffix (in Text_Dim). Dragging it
// sideways moves the value by the mouse's horizontal travel x step (step 0
// means 1) clamped to [min, max]; the pointer is hidden and held at the
// press point while dragging (a pen keeps its arrow and is not moved).
// Ctrl+press or a double click types the value instead; a typed value is
// kept as evaluated, even outside the bounds.
void number_drag(Context& ctx, std::string_view label, double* value, double min, double max, double step,
                 std::string_view suffix, std::string_view format);

} // namespace qui2
