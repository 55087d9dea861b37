// The window-level drawing helpers.

#include <gtest/gtest.h>

#include "font_fixture.h"
#include "qui2/renderer/draw.h"
#include "support/draw_list_decoder.h"

using namespace qui2;
using test_support::decode_frame;

namespace {

Window at_depth(int32_t z) {
    Window w;
    w.z_index = z;
    return w;
}

// Gives each test a fresh context and an already begun draw list with window_1 on the window
// stack, so draw helpers have a depth to draw at. The stack holds plain pointers to the fixture's
// own windows, which therefore have to outlive every draw call.
struct Draw_Test : test_fonts::Font_Test {
    Context* ctx = nullptr;
    Window window_1 = at_depth(1), window_2 = at_depth(2);
    void SetUp() override {
        Font_Test::SetUp();
        ctx = create_context(base::heap_allocator());
        ctx->draw_list = create_draw_list(base::heap_allocator());
        begin_draw_list(*ctx->draw_list);
        ctx->window_stack.push_back(&window_1);
    }
    void TearDown() override {
        destroy_draw_list(ctx->draw_list);
        ctx->window_stack.clear();
        destroy_context(ctx);
        Font_Test::TearDown();
    }
    // Decodes the frame from its start on every call, so rectangles accumulate until
    // begin_draw_list starts a new frame.
    std::vector<Rect_F> rects() {
        std::vector<Rect_F> out;
        for (auto& p : decode_frame(*ctx->draw_list).prims) out.push_back(p.rect);
        return out;
    }
};

constexpr Color grey{90, 90, 90, 255};

TEST_F(Draw_Test, RectsFollowTheWindowDepth) {
    draw_rect(*ctx, {1, 2, 3, 4}, grey);
    ctx->window_stack.push_back(&window_2);
    draw_rect(*ctx, {5, 6, 7, 8}, grey);
    // Same depth as the rectangle before it, so it extends that command instead of opening
    // another: 2 rectangles x 6 words = 12.
    draw_rect(*ctx, {5, 6, 7, 8}, grey);
    const auto& commands = ctx->draw_list->commands;
    ASSERT_EQ(commands.size(), 3u); // depth 0 (empty), 1, 2
    EXPECT_EQ(commands[1].z_index, 1);
    EXPECT_EQ(commands[1].vertex_count, 6u);
    EXPECT_EQ(commands[2].z_index, 2);
    EXPECT_EQ(commands[2].vertex_count, 12u);
    EXPECT_EQ(rects()[0], (Rect_F{1, 2, 3, 4}));
    ctx->window_stack.pop_back();

    draw_rect_textured(*ctx, {0, 0, 10, 10}, Texture_Id::Icons, {0.25, 0.75}, {0.5, 0.125}, grey);
    auto p = decode_frame(*ctx->draw_list).prims.back();
    EXPECT_EQ(p.kind, Prim_Kind::Rect_Textured);
    EXPECT_EQ(p.texture, Texture_Id::Icons);
    EXPECT_EQ(p.uv0, (Vec2f{0.25f, 0.75f}));
    EXPECT_EQ(p.uv1, (Vec2f{0.5f, 0.125f}));
}

TEST_F(Draw_Test, BoxSidesNeverOverlap) {
    draw_box(*ctx, {10, 20, 10, 4}, grey);
    // Each side stops one thickness short of a corner that the next side covers. The top spans x
    // 10 to 19 and the right side takes x 19 to 20. The lengths 9 + 3 + 9 + 3 make 24, exactly the
    // border pixels of a 10 x 4 box.
    EXPECT_EQ(rects(), (std::vector<Rect_F>{{10, 20, 9, 1}, {19, 20, 1, 3}, {11, 23, 9, 1}, {10, 21, 1, 3}}));
    begin_draw_list(*ctx->draw_list);
    draw_box(*ctx, {10, 20, 0, 0}, grey);
    EXPECT_TRUE(rects().empty());
    ctx->style.scale = 1.25; // the thickness follows the scale unrounded
    // The empty box added nothing, so this box's top is still rectangle 0; its width is 10 - 1.25
    // = 8.75.
    draw_box(*ctx, {0, 0, 10, 10}, grey);
    EXPECT_EQ(rects()[0], (Rect_F{0, 0, 8.75f, 1.25f}));
}

TEST_F(Draw_Test, DashedLineAtScale) {
    ctx->style.scale = 1.5;
    // Dash and gap are given unscaled: 3 x 1.5 = 4.5 and 2 x 1.5 = 3. The 4.5 also tells this
    // rounding from half-to-even, which would give 4.
    draw_dashed_rect(*ctx, {0, 0}, {50, 0}, grey, 3, 2);
    auto p = decode_frame(*ctx->draw_list).prims.at(0);
    EXPECT_EQ(p.kind, Prim_Kind::Dashed_Line);
    EXPECT_EQ(p.thickness, 2); // 1.5 rounded away from zero
    EXPECT_EQ(p.dash, 5);      // 4.5 rounded away from zero
    EXPECT_EQ(p.gap, 3);
    EXPECT_EQ(p.p1, (Vec2f{50, 0}));
}

TEST_F(Draw_Test, LinkControlPoints) {
    struct Case {
        Vec2i b;
        double scale;
        int32_t g;
    };
    // g is the horizontal reach of both control points: 30 x scale, times the rise over 100 x
    // scale, capped at 1. For {10, 20} that is 30 x 0.2 = 6.
    const Case cases[] = {
        {{200, 0}, 1, 0},    // level link
        {{200, 100}, 1, 30}, // full once 100 px apart
        {{-100, 100}, 1, 84}, // trunc(30 x 2.8): end left of the start
        {{10, 20}, 1, 6},
        {{200, 150}, 2, 45}, // base 60, rise 0.75
    };
    for (const Case& c : cases) {
        ctx->style.scale = c.scale;
        auto [p, q] = link_control_points(*ctx, {0, 0}, c.b);
        EXPECT_EQ(p, (Vec2i{c.g, 0})) << c.b.x << "," << c.b.y;
        // The second point moves left from the end and keeps its y; for the end at x -100 it lands
        // at -100 - 84 = -184.
        EXPECT_EQ(q, (Vec2i{c.b.x - c.g, c.b.y}));
    }
}

TEST_F(Draw_Test, TextWidthAndDrawTextResult) {
    Style& style = ctx->style;
    update_style_fonts(library, style);
    Font& font = *style.fonts[0];
    EXPECT_EQ(get_text_width("", font), 0);
    const int32_t wide = get_text_width("Simulation", font);
    const int32_t narrow = get_text_width("Sim", font);
    EXPECT_EQ(wide, int32_t(add_text(*ctx->draw_list, font, "Simulation", {0, 0}, {0, 0, 0, 0})));
    const int32_t line_break = get_text_width("\n", font);
    // The widest line counts, whichever comes first, plus the width of the break itself.
    EXPECT_EQ(get_text_width("Sim\nSimulation", font), wide + line_break);
    EXPECT_EQ(get_text_width("Simulation\nSim", font), wide + line_break);
    EXPECT_LT(narrow, wide);

    // draw_text returns add_text's value truncated toward zero.
    float travelled = add_text(*ctx->draw_list, font, "Smoke", {0, 0}, grey);
    // Drawn at x 3 but compared with text added at x 0: the result is the distance travelled, not
    // the end position.
    EXPECT_EQ(draw_text(*ctx, {3, 40}, "Smoke", grey, Font_Id::Font), int32_t(travelled));
    auto prims = decode_frame(*ctx->draw_list).prims;
    EXPECT_EQ(prims.back().color, grey);
}

using Draw_Death_Test = Draw_Test;

TEST_F(Draw_Death_Test, NoWindowOpen) {
    ctx->window_stack.clear();
    // The statement runs in a child process, so the fixture's context is still intact for
    // TearDown.
    EXPECT_DEATH(draw_rect(*ctx, {0, 0, 1, 1}, grey), "window stack is empty");
}

} // namespace
