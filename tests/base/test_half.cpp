#include <bit>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

#include "base/half.h"

namespace {

struct Half_Case {
    double value;
    uint16_t bits;
};

const Half_Case NARROW_CASES[] = {
    {0.0, 0x0000},
    {-0.0, 0x8000},
    {1.0, 0x3c00},
    {-2.0, 0xc000},
    {0.5, 0x3800},
    {65504.0, 0x7bff},           // largest half
    {65519.99, 0x7bff},          // just below the rounding point to infinity
    {65520.0, 0x7c00},           // tie between 65504 and 65536: even is infinity
    {1e10, 0x7c00},
    {-1e300, 0xfc00},
    {std::ldexp(1.0, -14), 0x0400},  // smallest normal
    {std::ldexp(1.0, -24), 0x0001},  // smallest subnormal
    {std::ldexp(1.0, -25), 0x0000},  // tie with zero: even is zero
    {std::ldexp(1.5, -25), 0x0001},  // above the tie
    {std::ldexp(3.0, -25), 0x0002},  // 1.5 units: tie, even is 2
    {std::ldexp(1023.5, -24), 0x0400}, // carries into the smallest normal
    {1.0 + std::ldexp(1.0, -11), 0x3c00},                          // tie: even mantissa 0
    {1.0 + 3 * std::ldexp(1.0, -11), 0x3c02},                      // tie: odd 1 rounds to 2
    {1.0 + std::ldexp(1.0, -11) + std::ldexp(1.0, -40), 0x3c01},   // just above the tie
    {std::numeric_limits<double>::infinity(), 0x7c00},
    {-std::numeric_limits<double>::infinity(), 0xfc00},
    {std::numeric_limits<double>::denorm_min(), 0x0000},
};

TEST(Half, NarrowsFromDoubleWithTiesToEven) {
    for (const Half_Case& c : NARROW_CASES) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(base::f64_to_f16(c.value), c.bits);
    }
}

TEST(Half, DoubleIsNotRoundedThroughFloat) {
    // 1 + 2^-11 + 2^-30 rounds to float 1 + 2^-11 (a half tie, which goes to
    // 1.0), but as a double it is above the tie and must round up.
    double v = 1.0 + std::ldexp(1.0, -11) + std::ldexp(1.0, -30);
    EXPECT_EQ(base::f32_to_f16(float(v)), 0x3c00);
    EXPECT_EQ(base::f64_to_f16(v), 0x3c01);
}

TEST(Half, NanStaysNan) {
    uint16_t h = base::f64_to_f16(std::nan(""));
    EXPECT_EQ(h & 0x7c00, 0x7c00);
    EXPECT_NE(h & 0x03ff, 0);
    EXPECT_TRUE(std::isnan(base::f16_to_f64(h)));
    EXPECT_TRUE(std::isnan(base::f16_to_f32(base::f32_to_f16(std::nanf("")))));
}

TEST(Half, EveryHalfRoundTrips) {
    for (uint32_t b = 0; b < 0x10000; b++) {
        uint16_t h = uint16_t(b);
        double d = base::f16_to_f64(h);
        if (std::isnan(d)) continue;
        ASSERT_EQ(base::f64_to_f16(d), h) << std::hex << b;
        ASSERT_EQ(base::f32_to_f16(base::f16_to_f32(h)), h) << std::hex << b;
        ASSERT_EQ(double(base::f16_to_f32(h)), d);
    }
}

} // namespace
