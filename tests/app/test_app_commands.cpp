// The UI scale commands as the frame polls them.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app/app_commands.h"
#include "qui2/shortcuts.h"

namespace {

// Checks the zoom commands by posting them to a fresh UI context and polling once per simulated
// frame, as the running program would. Each case starts from a given scale, plays its frames and
// compares the final scale and every style size with the default style scaled by it.
struct App_Commands : testing::Test {
    qui2::Context* ctx = nullptr;
    void SetUp() override { ctx = qui2::create_context(base::context().allocator); }
    void TearDown() override { qui2::destroy_context(ctx); }
};

TEST_F(App_Commands, ZoomStepsAreHeldToTheirLimitsAndRescaleTheDefaultStyle) {
    struct Case {
        double start;
        std::vector<std::vector<const char*>> frames;
        double scale;
    } cases[] = {
        {1.0, {{"zoom-in"}, {"zoom-in"}, {"zoom-in"}}, 1.6},
        {1.0, std::vector<std::vector<const char*>>(10, {"zoom-in"}), 2.4},
        {0.4, {{"zoom-out"}}, 0.4},
        {2.0, {{"reset-zoom", "zoom-in"}}, 1.2},
        {1.4, {{"zoom-in", "zoom-out"}}, 1.4},
        {1.0, {{"zoom-in", "zoom-in"}}, 1.2}, // one posting
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        // The cases share one context, so each sets its own starting scale.
        app::set_ui_scale(ctx->style, c.start);
        // A step is 0.2: ten frames of zoom-in from 1.0 would reach 3.0 but stop at 2.4, while two
        // postings within one frame count once and give 1.2.
        for (const auto& frame : c.frames) {
            for (const char* command : frame) qui2::perform_shortcut(*ctx, command);
            EXPECT_TRUE(app::poll_ui_scale_commands(*ctx));
        }
        EXPECT_NEAR(ctx->style.scale, c.scale, 1e-9);
        for (size_t i = 0; i < ctx->style.sizes.size(); i++) {
            // Sizes round to whole numbers but never below 1: a default of 1 at scale 0.4 rounds
            // to 0 and becomes 1.
            double expected = std::round(qui2::default_style.sizes[i] * ctx->style.scale);
            EXPECT_EQ(ctx->style.sizes[i], int32_t(expected < 1 ? 1 : expected)) << "size " << i;
        }
        for (size_t i = 0; i < ctx->style.font_sizes.size(); i++)
            EXPECT_EQ(ctx->style.font_sizes[i], std::llround(double(qui2::default_style.font_sizes[i]) * ctx->style.scale))
                << "font size " << i;
    }
    // Nothing posted: nothing changes, not even a style that differs from the default.
    ctx->style.sizes[0] = 12345;
    // The last case's poll consumed its commands, so none is pending here.
    EXPECT_FALSE(app::poll_ui_scale_commands(*ctx));
    EXPECT_EQ(ctx->style.sizes[0], 12345);
}


} // namespace
