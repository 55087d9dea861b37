// Windows: records, depth order, geometry, and whole frames of begin/end.

#include <gtest/gtest.h>

#include "qui2/window.h"

namespace {

using namespace qui2;

TEST(Window_Geometry, TitleIsTheLabelBeforeItsLastPairOfHashes) {
    struct Case {
        const char* label;
        const char* title;
    } cases[] = {
        {"Settings###set", "Settings"},
        {"Render###render_window", "Render"},
        {"Render Settings###render_window", "Render Settings"},
        {"##hidden", ""},
        {"###hidden", ""},
        {"Plain", "Plain"},
        {"A##b##c", "A##b"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(window_title(c.label), c.title) << c.label;
}

TEST(Window_Geometry, KeepInsideClampsThePositionOnly) {
    const Rect bounds{0, 0, 800, 600};
    struct Case {
        Rect in, out;
    } cases[] = {
        {{100, 100, 200, 100}, {100, 100, 200, 100}},
        {{-50, -20, 200, 100}, {0, 0, 200, 100}},
        {{700, 550, 200, 100}, {600, 500, 200, 100}},
        {{800, 600, 200, 100}, {600, 500, 200, 100}},
    };
    for (const Case& c : cases) EXPECT_EQ(keep_inside(c.in, bounds), c.out);
}

TEST(Window_Geometry, ResizeStopsAtTheMinimumSize) {
    const Rect r{10, 20, 300, 200};
    EXPECT_EQ(resize_by(r, {25, -30}), (Rect{10, 20, 325, 170}));
    EXPECT_EQ(resize_by(r, {-500, -500}), (Rect{10, 20, 180, 120}));
    EXPECT_EQ(resize_by(r, {-120, -80}), (Rect{10, 20, 180, 120}));
    EXPECT_EQ(resize_by(r, {-119, -79}), (Rect{10, 20, 181, 121}));
}

TEST(Window_Geometry, ScaleChangeMultipliesAndTruncates) {
    EXPECT_EQ(scale_rect({100, 100, 400, 300}, 1.5), (Rect{150, 150, 600, 450}));
    EXPECT_EQ(scale_rect({101, 33, 7, 3}, 1.5), (Rect{151, 49, 10, 4}));
    EXPECT_EQ(scale_rect({-3, 0, 0, 0}, 1.5), (Rect{-4, 0, 0, 0})) << "toward zero";
}

TEST(Window_Geometry, ModalDimFadesInOverAFewFrames) {
    EXPECT_EQ(modal_dim_alpha(180, 0), 0);
    EXPECT_EQ(modal_dim_alpha(180, 0.075), 90);
    EXPECT_EQ(modal_dim_alpha(255, 0.075), 127) << "127.5 truncated";
    EXPECT_EQ(modal_dim_alpha(180, 0.15), 180);
    EXPECT_EQ(modal_dim_alpha(180, 5), 180);
    EXPECT_EQ(modal_dim_alpha(180, -1), 0) << "a clock that went back dims nothing";
}

TEST(Window_Geometry, ShadowGrowsFromAThirdToFullInAFifthOfASecond) {
    EXPECT_EQ(shadow_look(0).size_units, 12);
    EXPECT_EQ(shadow_look(0).alpha, 27);
    EXPECT_EQ(shadow_look(0.2).size_units, 40);
    EXPECT_EQ(shadow_look(0.2).alpha, 90);
    EXPECT_EQ(shadow_look(10).size_units, 40);
    // t = 0.5: a = 0.3 + 0.7 x 0.5^0.3 = 0.8686
    EXPECT_EQ(shadow_look(0.1).size_units, 34);
    EXPECT_EQ(shadow_look(0.1).alpha, 78);
}

TEST(Window_Geometry, ShadowPiecesSurroundTheBaseWithTheCornerAtOneZero) {
    const Rect b{100, 50, 200, 80};
    const auto pieces = shadow_pieces(b, 10);
    struct Want {
        Rect rect;
        std::array<double, 2> uv0, uv1;
    } want[8] = {
        {{90, 40, 10, 10}, {0, 1}, {1, 0}},  {{300, 40, 10, 10}, {1, 1}, {0, 0}},
        {{90, 130, 10, 10}, {0, 0}, {1, 1}}, {{300, 130, 10, 10}, {1, 0}, {0, 1}},
        {{100, 40, 200, 10}, {1, 1}, {1, 0}}, {{100, 130, 200, 10}, {1, 0}, {1, 1}},
        {{90, 50, 10, 80}, {0, 0}, {1, 0}},  {{300, 50, 10, 80}, {1, 0}, {0, 0}},
    };
    for (int k = 0; k < 8; k++) {
        EXPECT_EQ(pieces[k].rect, want[k].rect) << k;
        EXPECT_EQ(pieces[k].uv0, want[k].uv0) << k;
        EXPECT_EQ(pieces[k].uv1, want[k].uv1) << k;
    }
    // Every piece touches the window's corner where the texture has it: the
    // UV (1, 0) lands on the base rectangle's edge, never outside.
}

TEST(Window_Geometry, TailPointsSitOneUnitInsideTheEdgeMiddle) {
    const Rect r{10, 20, 101, 51};
    EXPECT_EQ(tail_of(Widget_Opt::Tail_Right | Widget_Opt::Tail_Bottom), Widget_Opt::Tail_Bottom);
    EXPECT_EQ(tail_of(Widget_Opt::Tail_Left | Widget_Opt::Tail_Top), Widget_Opt::Tail_Top);
    EXPECT_EQ(tail_of(Widget_Opt::Popup), Widget_Opt::None);
    EXPECT_EQ(tail_point(r, Widget_Opt::Tail_Top, 1), (Vec2i{60, 21}));
    EXPECT_EQ(tail_point(r, Widget_Opt::Tail_Bottom, 1), (Vec2i{60, 70}));
    EXPECT_EQ(tail_point(r, Widget_Opt::Tail_Left, 2), (Vec2i{12, 45}));
    EXPECT_EQ(tail_point(r, Widget_Opt::Tail_Right, 2), (Vec2i{109, 45}));
}

struct Window_Records : testing::Test {
    Context* ctx = nullptr;
    void SetUp() override { ctx = create_context(base::heap_allocator()); }
    void TearDown() override { destroy_context(ctx); }
};

TEST_F(Window_Records, CreatedWindowsAreOpenAndOnTop) {
    EXPECT_EQ(get_window_by_id(*ctx, 7, Widget_Opt::Closed), nullptr) << "Closed only finds";
    EXPECT_TRUE(ctx->window_state.empty());
    Window* a = get_window_by_id(*ctx, 7, Widget_Opt::None);
    Window* b = get_window_by_id(*ctx, 8, Widget_Opt::None);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->open);
    EXPECT_EQ(a->z_index, 1);
    EXPECT_EQ(b->z_index, 2);
    EXPECT_EQ(ctx->top_z_index, 2);
    EXPECT_EQ(get_window_by_id(*ctx, 7, Widget_Opt::Closed), a);
    EXPECT_EQ(get_window_by_id(*ctx, 7, Widget_Opt::None), a) << "found, not made again";
    EXPECT_EQ(ctx->top_z_index, 2);
}

TEST_F(Window_Records, AClickRaisesTheHoveredWindowUnlessItIsOnTopOrPinned) {
    Window* a = get_window_by_id(*ctx, 1, Widget_Opt::None);
    Window* b = get_window_by_id(*ctx, 2, Widget_Opt::None);
    ctx->io.mouse_pressed = bit(Mouse_Button::Left);
    ctx->hover_window = a;
    raise_clicked_window(*ctx);
    EXPECT_EQ(a->z_index, 3);
    EXPECT_EQ(ctx->top_z_index, 3);

    raise_clicked_window(*ctx);
    EXPECT_EQ(ctx->top_z_index, 3) << "the front window stays";

    b->z_index = -1;
    ctx->hover_window = b;
    raise_clicked_window(*ctx);
    EXPECT_EQ(b->z_index, -1) << "negative depths never move";

    b->z_index = 2;
    ctx->io.mouse_pressed = 0;
    raise_clicked_window(*ctx);
    EXPECT_EQ(b->z_index, 2) << "hovering alone raises nothing";
}

} // namespace
