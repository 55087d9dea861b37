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
#include <string_view>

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

} // namespace qui2
