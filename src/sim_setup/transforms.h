#pragma once
// Small arithmetic shared by the set-up passes: node quaternions and the
// integer conversions of node values.

#include <array>
#include <cmath>
#include <cstdint>

#include "base/transform.h"

namespace sim_setup {

// The quaternion arithmetic is the shared one (x, y, z, w); a node's Euler
// angles turn X first, then Y, then Z (quat_from_euler_degrees).
using base::Quat;
using base::Quatf;
using base::quat_from_euler_degrees;
using base::quat_mul;
using base::quat_rotate;
using base::to_f32;

// A node quaternion (w, x, y, z) as x, y, z, w.
Quatf quat_from_wxyz(const std::array<double, 4>& wxyz);

// Nearest integer, halves away from zero; NaN gives 0 and the range is clamped.
int64_t round_half_away(double v);
// The fractional part dropped; NaN gives 0 and the range is clamped.
int64_t truncate(double v);
inline int32_t truncate_i32(double v) {
    int64_t t = truncate(v);
    return int32_t(t < INT32_MIN ? INT32_MIN : t > INT32_MAX ? INT32_MAX : t);
}

// 1 / v, or 0 where that is no finite f32 (v = 0, NaN, or too small): the
// reciprocal of a parameter whose range is only a slider range, which a
// typed value can set to 0.
inline float finite_reciprocal(double v) {
    const float r = float(1 / v);
    return std::isfinite(r) ? r : 0.0f;
}

// The first three elements of a node vector narrowed to f32.
template <class A> void copy3(float* out, const A& in) {
    for (int i = 0; i < 3; ++i) out[i] = float(in[i]);
}

// Colour channel raised to 2.2, as the shading colours are.
inline float gamma_22(double c) { return float(std::pow(float(c), 2.2f)); }

} // namespace sim_setup
