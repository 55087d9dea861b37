#pragma once
// A response-curve editor: a mapping of 0..1 onto 0..1 given by control
// points (two parallel arrays the caller owns, in creation order) and an
// interpolation mode, drawn from 256 cached samples four rows high.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "qui2/qui.h"

namespace qui2 {

enum class Curve_Interpolation : uint8_t {
  Constant = 0,
  Linear = 1,
  Cosine = 2,
  Cubic = 3
};

inline constexpr size_t VALUE_CURVE_SAMPLES = 256;

struct Value_Curve_State {
  int64_t selected = 0; // the selected point; -1 none
  // Sample i: (2 i / 255 - 1, 2 y - 1), the curve's value y at i / 255,
  // in the line graph's -1..1 square.
  std::array<std::array<double, 2>, VALUE_CURVE_SAMPLES> samples{};
  uint64_t points_hash = 0;
  // Whether the user chose `selected` (a fresh state's 0 is no choice:
  // Delete leaves point 0 alone until it is).
  bool chosen = false;
};

// Both arrays become [0, 1]: the ramp from (0, 0) to (1, 1).
void reset_points(std::vector<double> *positions, std::vector<double> *values);
// Samples the curve into state.samples, the points taken in position order.
// Positions outside 0..1 (or NaN, taken as 0) are clamped first; values are
// used as they are.
void update_curve_values(Value_Curve_State &state,
                         const std::vector<double> &positions,
                         const std::vector<double> &values,
                         Curve_Interpolation interpolation);

// The editor in the next cell and the three below it: a press on empty
// graph area adds a point and drags it, a press on a handle drags it
// (clamped to the graph), a double click or Delete removes a point (never
// the last one), and the right-click menu resets or flips the curve. An
// empty `positions` is reset to the ramp first.
void value_curve(Context &ctx, std::string_view label,
                 std::vector<double> *positions, std::vector<double> *values,
                 Curve_Interpolation interpolation);

} // namespace qui2
