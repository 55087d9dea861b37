// The four hidden key sequences registered at start-up and their effects.

#include <gtest/gtest.h>

#include "app/core/hidden_effects.h"
#include "qui2/cheatcode.h"
#include "qui2/qui.h"

namespace {

// Each sequence flips its own effect when typed in full, so typing it again restores the former
// state; the second one recolours the context's style instead of flipping a flag.
TEST(Hidden_Effects, TheFourSequencesToggleTheirEffects) {
    const auto& sequences = app::hidden_key_sequences();
    ASSERT_EQ(sequences.size(), 4u);
    EXPECT_EQ(sequences[0].size(), 10u);
    EXPECT_EQ(sequences[1].size(), 11u);
    EXPECT_EQ(sequences[2].size(), 5u);
    EXPECT_EQ(sequences[3].size(), 11u);

    qui2::Context* ctx = qui2::create_context(base::heap_allocator());
    app::register_hidden_key_sequences(*ctx);
    ASSERT_EQ(ctx->io.cheat_code.sequences.size(), 4u);
    auto type = [&](const std::vector<qui2::Key>& keys) {
        // The detector gets one key at a time and keeps its progress in the context, which is why
        // whole sequences are fed through the same context.
        for (qui2::Key k : keys) qui2::cheat_code_key_pressed(ctx->io.cheat_code, k);
    };
    app::Hidden_Effects& fx = app::hidden_effects();
    // The effects outlive this test, so they are cleared here and again at the end; a flag left
    // true would turn the first toggle into a switch-off.
    fx = {};
    type(sequences[0]);
    type(sequences[2]);
    type(sequences[3]);
    EXPECT_TRUE(fx.shake_effect);
    EXPECT_TRUE(fx.input_feedback);
    EXPECT_TRUE(fx.software_cursor);
    type(sequences[0]);
    EXPECT_FALSE(fx.shake_effect) << "typed again: toggled back";

    const qui2::Color before = ctx->style.colors[0];
    type(sequences[1]);
    const uint8_t m = std::max({before.r, before.g, before.b});
    EXPECT_EQ(ctx->style.colors[0], (qui2::Color{0, m, uint8_t(m / 3), before.a}));
    qui2::destroy_context(ctx);
    fx = {};
}

TEST(Hidden_Effects, RecolouringKeepsAlphaAndDividesBlueByThree) {
    qui2::Style style;
    style.colors[0] = {10, 200, 30, 7};
    style.colors[1] = {255, 0, 0, 255};
    style.colors[2] = {0, 0, 0, 0};
    app::recolor_style(style);
    // Green takes the largest channel, 200, and blue is 200 / 3 = 66 in whole numbers.
    EXPECT_EQ(style.colors[0], (qui2::Color{0, 200, 66, 7}));
    EXPECT_EQ(style.colors[1], (qui2::Color{0, 255, 85, 255}));
    EXPECT_EQ(style.colors[2], (qui2::Color{0, 0, 0, 0}));
}

} // namespace
