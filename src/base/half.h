#pragma once
// IEEE 754 binary16 conversions. Narrowing rounds to nearest, ties to even,
// in one step from the source precision (a double is never narrowed through
// float first, which would round twice). Overflow gives infinity, NaN stays
// NaN (quiet, sign kept), values below half the smallest subnormal give zero.

#include <cstdint>

namespace base {

uint16_t f64_to_f16(double value);
uint16_t f32_to_f16(float value);
double f16_to_f64(uint16_t bits);
float f16_to_f32(uint16_t bits);

} // namespace base
