/*
 * Checks the bar's geometry and the --nosplash path through the splash calls, neither of which
 * needs a window.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "splashscreen/splashscreen.h"

namespace {

TEST(SplashBar, WidthIsTruncatedProgressOf639) {
    // 0.5 gives 319.5, cut to 319, and 0.999 gives 638.36, cut to 638. Progress outside 0 to 1 is
    // clamped, and NAN counts as 0.
    const std::pair<double, int> cases[] = {
        {0.0, 0}, {0.5, 319}, {1.0, 639}, {0.999, 638}, {1.0 / 123, 5}, {-1.0, 0}, {2.0, 639}, {NAN, 0},
    };
    for (auto [progress, width] : cases) {
        splashscreen::Bar_Rect r = splashscreen::progress_bar_rect(progress);
        EXPECT_EQ(r.width, width) << progress;
        EXPECT_EQ(r.x, 61);
        EXPECT_EQ(r.y, 354);
        EXPECT_EQ(r.height, 1);
    }
}

TEST(SplashBar, NoSplashCreatesNothing) {
    std::vector<std::string> args = {"mirevale", "--nosplash"};
    splashscreen::splash_open(args);
    EXPECT_TRUE(splashscreen::splash_state().disabled);
    EXPECT_EQ(splashscreen::splash_state().window, nullptr);
    splashscreen::splash_draw_progress(0.5); // does nothing
    splashscreen::splash_close();
    // Closing also clears the disabled flag, so it must be read before.
    EXPECT_FALSE(splashscreen::splash_state().disabled);
}

} // namespace
