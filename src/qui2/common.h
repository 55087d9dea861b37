#pragma once
// Small procedures the widgets and the application windows share: owned
// string replacement, labels shortened with an ellipsis, paragraphs wrapped
// by measured width, identifiers in title case, durations and relative times
// in words, rectangles placed by an anchor, RGB <-> HSV, time-ruler ticks.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "qui2/qui.h"

namespace qui2 {

struct Font;

enum class Anchor : int32_t { Center, Top, Left, Bottom, Right, Top_Left, Top_Right, Bottom_Left, Bottom_Right };

// *target becomes a copy of source.
void replace_string(std::string& target, std::string_view source);

// The text when it fits max_width pixels, else its longest fitting prefix
// (at a code-point boundary) followed by "..." ("..." alone when nothing fits).
std::string truncate_with_ellipsis(Font& font, std::string_view text, int32_t max_width);

// The lines of a paragraph wrapped at white space to max_width pixels; each
// line is a view into text and keeps the white space that closes it. Words
// are never split: a word wider than max_width stands on its own line.
std::vector<std::string_view> format_to_lines(Font& font, std::string_view text, int32_t max_width);

// "-" and "_" become spaces; the first letter of every word is upper-cased
// (Unicode simple mapping), the others keep their case.
std::string title_case(std::string_view text);

// "1 hour 5 minutes" for 3930 s with two units; "0 seconds" for 0; the sign
// is dropped.
std::string time_remaining_to_string(int64_t seconds, int64_t max_units);

// "just now", "1 minute ago", "2 hours from now" for a time in Unix
// nanoseconds against `now` (also Unix nanoseconds).
std::string time_distance_to_string(int64_t time, int64_t now);

// The rectangle moved to the anchor's place in the container, plus offset.
Rect align_rect(Rect rect, Rect container, Anchor anchor, std::array<int32_t, 2> offset);

std::array<double, 3> rgb_to_hsv(std::array<double, 3> rgb);
std::array<double, 3> hsv_to_rgb(std::array<double, 3> hsv);

// Ticks and value labels of one interval of a time ruler, halved level by
// level: the interval starts at pixel x and is `width` pixels wide; `value`
// is the ruler value at x and `step` the value difference from x to the
// interval's middle. Halving stops at intervals of 80 pixels or less, or a
// step below 0.005. Draws into the window being built.
void time_ruler_subdivide(Context& ctx, double x, double width, Rect ruler, int32_t tick_height, int32_t tick_width,
                          Color tick_color, double value, double step);

// True for the white space of the wrapping and title-case rules.
bool is_wrap_space(int32_t cp);

} // namespace qui2
