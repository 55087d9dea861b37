#include "base/half.h"

#include <bit>

namespace base {

namespace {

// Shifts m right by `shift` bits, rounding to nearest with ties to even.
uint64_t shift_right_round_even(uint64_t m, int shift) {
    if (shift <= 0) return m << -shift;
    if (shift >= 64) return 0; // m < 2^63 everywhere this is used: below one half
    uint64_t kept = m >> shift;
    uint64_t rest = m & ((uint64_t(1) << shift) - 1);
    uint64_t half = uint64_t(1) << (shift - 1);
    if (rest > half || (rest == half && (kept & 1))) kept++;
    return kept;
}

} // namespace

uint16_t f64_to_f16(double value) {
    uint64_t bits = std::bit_cast<uint64_t>(value);
    uint16_t sign = uint16_t((bits >> 48) & 0x8000);
    int exponent = int((bits >> 52) & 0x7ff);
    uint64_t mantissa = bits & ((uint64_t(1) << 52) - 1);

    if (exponent == 0x7ff) {
        if (mantissa != 0) return uint16_t(sign | 0x7e00 | ((mantissa >> 42) & 0x3ff));
        return uint16_t(sign | 0x7c00);
    }
    if (exponent == 0) return sign; // zero, or a double subnormal (far below half range)

    int e = exponent - 1023;
    uint64_t significand = mantissa | (uint64_t(1) << 52); // 53 bits, value = significand * 2^(e-52)
    if (e >= 16) return uint16_t(sign | 0x7c00);
    if (e >= -14) {
        // Normal half: keep 11 significant bits. A carry out of the mantissa
        // moves into the exponent field, which also yields infinity at the top.
        uint64_t rounded = shift_right_round_even(significand, 42); // 11 or 12 bits
        uint32_t out = (uint32_t(e + 15) << 10) + uint32_t(rounded - 1024);
        if (out >= 0x7c00) return uint16_t(sign | 0x7c00);
        return uint16_t(sign | out);
    }
    // Subnormal half: units of 2^-24. value / 2^-24 = significand * 2^(e-28).
    uint64_t units = shift_right_round_even(significand, 28 - e);
    return uint16_t(sign | uint16_t(units)); // 1024 units carry into the smallest normal
}

uint16_t f32_to_f16(float value) {
    // float -> double is exact, so this rounds once.
    return f64_to_f16(double(value));
}

double f16_to_f64(uint16_t h) {
    uint64_t sign = uint64_t(h & 0x8000) << 48;
    int exponent = (h >> 10) & 0x1f;
    uint64_t mantissa = h & 0x3ff;
    if (exponent == 0x1f) {
        uint64_t bits = sign | (uint64_t(0x7ff) << 52) | (mantissa << 42);
        return std::bit_cast<double>(bits);
    }
    if (exponent == 0) {
        double v = double(mantissa) * 0x1p-24;
        return sign ? -v : v;
    }
    uint64_t bits = sign | (uint64_t(exponent - 15 + 1023) << 52) | (mantissa << 42);
    return std::bit_cast<double>(bits);
}

float f16_to_f32(uint16_t bits) {
    return float(f16_to_f64(bits)); // exact: every half is a float
}

} // namespace base
