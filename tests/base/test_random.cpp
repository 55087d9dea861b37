/*
 * Checks the PCG32 generator against its reference sequence, the uniform doubles against a
 * recomputation from raw outputs, and the normal draws by their statistics. Seeds are fixed, so
 * each run sees the same numbers.
 */
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>

#include "base/random.h"

namespace {

TEST(Random, SeedingIsTheReferenceInitialisation) {
    // Same published sequence as pcg32_srandom_r(42, 54).
    base::Pcg32 g;
    base::pcg32_seed(g, 42, 54);
    const uint32_t expected[] = {0xa15c02b7, 0x7b47f409, 0xba1d3330, 0x83d2f293, 0xbfa4784b, 0xcbed606e};
    for (uint32_t e : expected) EXPECT_EQ(base::pcg32_next(g), e);
}

TEST(Random, UniformDrawUsesTheLow53BitsOfTwoOutputs) {
    base::Pcg32 g, h;
    base::pcg32_seed(g, 42, 54);
    base::pcg32_seed(h, 42, 54);
    for (int i = 0; i < 1000; i++) {
        // One double uses up two outputs, so h takes two per round to stay in step with g. The
        // first is the high word.
        uint64_t a = base::pcg32_next(h), b = base::pcg32_next(h);
        double expected = double(((a << 32) | b) & ((uint64_t(1) << 53) - 1)) / 9007199254740992.0;
        double u = base::pcg32_next_f64(g);
        ASSERT_EQ(u, expected);
        ASSERT_GE(u, 0.0);
        ASSERT_LT(u, 1.0);
    }
    // The first draw of the reference sequence: 0x7b47f409 is the low word.
    base::pcg32_seed(g, 42, 54);
    // The first output, 0xa15c02b7, keeps only its low 21 bits, 0x1c02b7, above the 32 bits of the
    // second.
    EXPECT_EQ(base::pcg32_next_f64(g), double(0x1c02b77b47f409ull) / 9007199254740992.0);
}

TEST(Random, NormalDrawsHaveMeanZeroAndVarianceOne) {
    base::Pcg32 g;
    base::pcg32_seed(g, 7, 11);
    const int n = 200000;
    double sum = 0, sum2 = 0;
    int tail = 0, beyond_two = 0;
    for (int i = 0; i < n; i++) {
        double x = base::pcg32_next_normal(g);
        ASSERT_TRUE(std::isfinite(x));
        sum += x;
        sum2 += x * x;
        if (std::abs(x) > 3.442619855899) tail++;
        if (std::abs(x) > 2) beyond_two++;
    }
    double mean = sum / n, variance = sum2 / n - mean * mean;
    // The standard error is about 0.0022 for the mean and 0.0032 for the variance, so both
    // tolerances exceed four of them.
    EXPECT_NEAR(mean, 0.0, 0.01);
    EXPECT_NEAR(variance, 1.0, 0.015);
    // P(|x| > 2) = 0.0455; P(|x| > r) = 5.76e-4, drawn from the tail procedure.
    EXPECT_NEAR(double(beyond_two) / n, 0.0455, 0.003);
    // About 200000 * 5.76e-4 = 115 tail draws are expected.
    EXPECT_GT(tail, 60);
    EXPECT_LT(tail, 180);
}

// This changes shared state: the global generator stays on this sequence after the test.
TEST(Random, GlobalGeneratorCanBeReseeded) {
    base::pcg32_seed(base::global_random, 42, 54);
    EXPECT_EQ(base::pcg32_next(base::global_random), 0xa15c02b7u);
}

} // namespace
