// Pass counts of the diffusion and the multigrid depth rule.

#include <gtest/gtest.h>

#include <cmath>

#include "simulator/simulator_run_parts.h"

namespace {

using namespace simulator;

// The expected depths fit a grid that is halved while its smallest axis stays at 8 or more: 128
// goes through 64, 32 and 16 to 8, so 4, and 64 x 32 x 128 follows the 32 and gives 2. The 36
// stops at 18, after one halving, although 9 would still be above 8. A maximum of 9 for 512 voxels
// yields 4, and a maximum of 0 or below yields 0.
TEST(Projection_Schedule, MultigridDepth) {
    struct Case {
        std::array<int64_t, 3> num_voxels;
        int64_t max_depth;
        int64_t depth;
    };
    const Case cases[] = {
        {{128, 128, 128}, 4, 4}, {{96, 96, 96}, 4, 3},  {{64, 64, 64}, 4, 3},   {{256, 256, 36}, 4, 1},
        {{32, 32, 32}, 4, 2},    {{128, 128, 128}, 2, 2}, {{128, 128, 128}, 0, 0}, {{128, 128, 128}, -3, 0},
        {{512, 512, 512}, 9, 4}, {{16, 16, 16}, 4, 1},  {{8, 8, 8}, 4, 0},      {{0, 0, 0}, 4, 0},
        {{64, 32, 128}, 4, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.num_voxels[0] << "x" << c.num_voxels[1] << "x" << c.num_voxels[2]
                                        << " max " << c.max_depth);
        EXPECT_EQ(multigrid_depth(c.num_voxels, c.max_depth), c.depth);
    }
}

// A rate is split by its own need, and the number of passes is the largest need found. In the
// fourth case 3 / (6/7) = 3.5 rounds up to 4 passes of 0.75, while 0.6 fits in one pass and keeps
// its value.
TEST(Projection_Schedule, DiffusionPassesApplyAtMostSixSevenths) {
    struct Case {
        std::array<float, 4> rates;
        float viscosity;
        int64_t passes;
        std::array<float, 4> per_pass;
        float viscosity_per_pass;
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, 0, 1, {0, 0, 0, 0}, 0},
        {{1, 0, 0, 0}, 0, 2, {0.5f, 0, 0, 0}, 0},
        {{0, 0, 0, 0}, 2, 3, {0, 0, 0, 0}, 2.0f / 3.0f},
        {{0.6f, 0.1f, 0, 3}, 0, 4, {0.6f, 0.1f, 0, 0.75f}, 0},
        {{-1, 0, 0, 0}, -2, 1, {-1, 0, 0, 0}, -2}, // below 0: no pass of their own
    };
    for (const Case& c : cases) {
        Diffusion_Schedule s = diffusion_schedule(c.rates, c.viscosity);
        EXPECT_EQ(s.passes, c.passes);
        for (size_t i = 0; i < 4; i++) EXPECT_FLOAT_EQ(s.per_pass[i], c.per_pass[i]);
        EXPECT_FLOAT_EQ(s.viscosity_per_pass, c.viscosity_per_pass);
    }
    // Not a number is no pass rather than a hang.
    EXPECT_EQ(diffusion_schedule({std::nanf(""), 0, 0, 0}, INFINITY).passes, 1);
}

// Argument i sets bit i, counted from 0, so the second, fourth and fifth flags give 2 | 8 | 16.
TEST(Projection_Schedule, BlockingBits) {
    EXPECT_EQ(blocking_ground_bits(false, false, false, false, false, false), 0);
    EXPECT_EQ(blocking_ground_bits(true, false, false, false, false, false), 1);
    EXPECT_EQ(blocking_ground_bits(false, false, false, false, false, true), 32);
    EXPECT_EQ(blocking_ground_bits(true, true, true, true, true, true), 63);
    EXPECT_EQ(blocking_ground_bits(false, true, false, true, true, false), 2 | 8 | 16);
}

} // namespace
