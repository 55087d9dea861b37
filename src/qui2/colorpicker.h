#pragma once
// The colour picker's own shapes and rows: round handles, the slider
// marker, colour bytes from real-valued components, and the component rows
// (a letter, a number box, a bar dragged along the component) for RGBA on a
// 0..255 scale and HSV in degrees and percent.
//
// Rows take three cells from the current layout row (the caller sets three
// widths and one height). Each bar is a control named "rgba_slider" or
// "hsv_slider" inside the row label's scope, so rows with different labels
// drag independently.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "ini/ini.h"
#include "qui2/qui.h"
#include "qui2/renderer/draw_list.h"

namespace qui2 {

// Bytes of a 0..1 component: truncated (just below 1 gives 254), values
// past the ends saturate at 0 and 255 (an HDR 2.0 gives 255), NaN gives 0.
uint8_t color_byte(double component);
Color color_from_rgba(const std::array<double, 4>& rgba);

// A disc of radius r in the colour, a white ring from r - 2 to r - 1 and a
// dark translucent ring from r - 1 to r; nothing for r <= 0.
void draw_picker_handle(Draw_List& list, std::array<double, 2> centre, double r, Color color);
// A Text-coloured bar round(scale) pixels wide (at least 1) at t of the
// rectangle's width, with caps of three widths sticking out above and below.
void draw_slider_marker(Context& ctx, double t, Rect rect);

// One of r, g, b, a (index 0..3, each 0..1) edited as 0..255; the colour is
// written back every frame. The alpha bar shows a checkerboard through its
// transparent end.
void rgba_row(Context& ctx, std::string_view label, std::array<double, 4>* color, int32_t index);
// One of h, s, v (index 0..2, each 0..1) edited in degrees (hue) or
// percent; stored values never fall below 0.001. The result is the number
// box's with the bar's interaction bits, plus Change in every frame the bar
// is dragged.
Control_Result hsv_row(Context& ctx, std::string_view label, std::array<double, 3>* hsv, int32_t index);

// [SECTION] The picker window

// The caller's colour lists (the configuration's fields): working colours
// with components 0..1, oldest first.
struct Color_Presets {
    ini::Color_List* recent = nullptr;
    ini::Color_List* saved = nullptr;
    int64_t* show_saved = nullptr; // 0: the recent list is shown, 1: the saved list
};

// The one state record of every picker window (under "##colorpicker_ctx"
// in the root scope).
struct Color_Picker_State {
    std::array<double, 4> reset_color{}; // taken on the first frame a window is shown
    bool dragging_ring = false;
    bool dragging_triangle = false;
    Rect window_rect;  // where the last picker window was
    int64_t mode = 0;  // 0 RGB rows, 1 HSV rows
    std::string hex_text;
};

inline constexpr size_t RECENT_COLORS_KEPT = 9;

// "#RRGGBB" of the rounded components (clamped to 0..1 first, so the text
// is always 7 characters).
std::string picker_hex_text(const std::array<double, 4>& c);
// Bytes 1-2, 3-4 and 5-6 of a text longer than 6 bytes read as hex pairs
// (a "+" and underscores skipped, reading stops at another character);
// false, c unchanged, for a shorter text.
bool apply_hex_text(std::string_view text, std::array<double, 4>* c);
// Puts c at the end of the recent list: an entry within 1/256 in all four
// components (the last such) is removed first, and the oldest entries past
// the nine kept are dropped.
void record_recent_color(ini::Color_List& recent, const std::array<double, 4>& c);

// The picker window named `title`, shown while that window is open (a
// swatch opens it). The colour may be brighter than 1: it is scaled down
// for editing and back when written. Change when the colour changed this
// frame; Submit | Change on the frame the window closes (an outside press
// or its close button), when the colour also goes into the recent list.
Control_Result color_picker_window_alpha(Context& ctx, std::string_view title, std::array<double, 3>* color,
                                         double* alpha, Color_Presets* presets);

// A swatch of an RGBA colour: the left half opaque, the right half with its
// alpha over a checkerboard, a black line between; the options choose the
// corner radius and go to the control.
Control_Result color_picker_button4(Context& ctx, std::string_view label, std::array<double, 4>* color,
                                    Color_Presets* presets, Widget_Opt opts = Widget_Opt::None);
// A swatch of an opaque colour that opens its own picker window on a click.
Control_Result color_picker_button(Context& ctx, std::string_view label, std::array<double, 3>* color,
                                   Color_Presets* presets);

} // namespace qui2
