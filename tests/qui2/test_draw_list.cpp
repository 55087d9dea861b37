#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "support/draw_list_decoder.h"
#include "qui2/renderer/draw_list.h"

using namespace qui2;
using test_support::decode_frame;
using test_support::decode_sorted;

namespace {

struct Draw_List_Test : ::testing::Test {
    Draw_List* list = nullptr;
    void SetUp() override {
        list = create_draw_list(base::heap_allocator());
        begin_draw_list(*list);
    }
    void TearDown() override {
        base::free_temp();
        destroy_draw_list(list);
    }
    std::vector<Vertex> words() const { return {list->vertex_buffer, list->vertex_buffer + list->vertex_len}; }
};

constexpr Color red{255, 0, 0, 255};
constexpr Color text_color{10, 20, 30, 40};

TEST_F(Draw_List_Test, RectWordsAndRecordBytes) {
    add_rect(*list, {1, 2, 3, 4}, {0x11, 0x22, 0x33, 0x44});
    // The first record of a frame starts at byte 16: float offset 4.
    const uint32_t o = 4;
    EXPECT_EQ(words(), (std::vector<Vertex>{o * 256 + 1, o * 256 + 65, o * 256 + 129, o * 256 + 129,
                                            o * 256 + 193, o * 256 + 1}));
    const uint8_t* r = list->primitive_buffer + 16;
    float f[4];
    std::memcpy(f, r, 16);
    EXPECT_EQ(f[0], 1);
    EXPECT_EQ(f[3], 4);
    uint32_t color, clip;
    std::memcpy(&color, r + 16, 4);
    std::memcpy(&clip, r + 20, 4);
    EXPECT_EQ(color, 0x44332211u); // r is the lowest byte
    EXPECT_EQ(clip, 0u);
    EXPECT_EQ(list->primitive_size, 16 + 24);
    ASSERT_EQ(list->commands.size(), 1u);
    EXPECT_EQ(list->commands[0].vertex_count, 6u);
}

// Every writer: kind, words, records it adds and the bytes it consumes.
TEST_F(Draw_List_Test, EveryWriterKindWordsAndBytes) {
    struct Case {
        const char* name;
        std::function<void(Draw_List&)> write;
        Prim_Kind kind;
        int64_t words;
        int64_t bytes;
    };
    const Case cases[] = {
        {"rect", [](Draw_List& l) { add_rect(l, {0, 0, 5, 5}, red); }, Prim_Kind::Rect, 6, 24},
        {"textured", [](Draw_List& l) { add_rect_textured(l, Texture_Id(5), {0, 0, 5, 5}, {0, 0}, {1, 1}, red); },
         Prim_Kind::Rect_Textured, 6, 44},
        {"rounded", [](Draw_List& l) { add_rect_rounded(l, {0, 0, 5, 5}, red, 0.5f, ALL_CORNERS); },
         Prim_Kind::Rect_Rounded, 6, 28},
        {"outline", [](Draw_List& l) { add_rect_rounded_outline(l, {0, 0, 5, 5}, red, 0.5f, 1); },
         Prim_Kind::Rect_Rounded_Outline, 6, 32},
        {"circle", [](Draw_List& l) { add_circle_ex(l, {5, 5}, 0, 5, red); }, Prim_Kind::Circle, 6, 24},
        {"ring", [](Draw_List& l) { add_color_ring(l, {5, 5}, 3, 5, 0); }, Prim_Kind::Color_Ring, 6, 24},
        {"dashed", [](Draw_List& l) { add_dashed_line(l, {0, 0}, {9, 0}, 1, 2, 2, red); }, Prim_Kind::Dashed_Line, 6,
         36},
        {"line", [](Draw_List& l) { add_line_aa(l, {0, 0}, {9, 0}, 1, red); }, Prim_Kind::Line_AA, 6, 28},
        {"quad", [](Draw_List& l) { add_quad(l, {0, 0}, {0, 1}, {1, 1}, {1, 0}, red); }, Prim_Kind::Vertex, 6, 64},
        {"two tone", [](Draw_List& l) { add_rect_two_tone_horizontal(l, {0, 0, 4, 4}, red, text_color); },
         Prim_Kind::Vertex, 6, 64},
        {"two tone hsv",
         [](Draw_List& l) { add_rect_two_tone_horizontal_hsv(l, {0, 0, 4, 4}, {0, 1, 1, 1}, {0.5f, 1, 1, 1}); },
         Prim_Kind::Vertex_HSV, 6, 112},
        {"picker", [](Draw_List& l) { add_color_picker_triangle(l, {10, 10}, 5, 0.25f); }, Prim_Kind::Vertex_HSV, 3,
         84},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        begin_draw_list(*list);
        c.write(*list);
        EXPECT_EQ(list->vertex_len, c.words);
        EXPECT_EQ(list->primitive_size - 16, c.bytes);
        auto frame = decode_frame(*list);
        EXPECT_TRUE(frame.errors.empty()) << frame.errors[0];
        ASSERT_EQ(frame.prims.size(), 1u);
        EXPECT_EQ(frame.prims[0].kind, c.kind);
    }
}

TEST_F(Draw_List_Test, RoundedRectRoundingByteAndFallbacks) {
    struct Case {
        float rounding;
        Rounded_Corners corners;
        Prim_Kind kind;
        uint8_t byte;
    };
    const Case cases[] = {
        {0, ALL_CORNERS, Prim_Kind::Rect, 0},   {0.5f, 0, Prim_Kind::Rect, 0},
        {-1, ALL_CORNERS, Prim_Kind::Rect, 0},  {2.0f, ALL_CORNERS, Prim_Kind::Rect_Rounded, 255},
        {0.5f, 5, Prim_Kind::Rect_Rounded, 127}, {1.0f / 255, 1, Prim_Kind::Rect_Rounded, 1},
    };
    for (const Case& c : cases) {
        begin_draw_list(*list);
        add_rect_rounded(*list, {1, 1, 10, 10}, red, c.rounding, c.corners);
        auto p = decode_frame(*list).prims.at(0);
        EXPECT_EQ(p.kind, c.kind) << c.rounding;
        EXPECT_EQ(p.rounding, c.byte) << c.rounding;
        if (c.kind == Prim_Kind::Rect_Rounded) {
            EXPECT_EQ(p.corners, c.corners);
        }
        EXPECT_EQ(p.rect, (Rect_F{1, 1, 10, 10}));
        EXPECT_EQ(p.color, red);
    }
}

TEST_F(Draw_List_Test, OutlineThicknessAndSquareCorners) {
    add_rect_rounded_outline(*list, {0, 0, 8, 6}, red, 0.5f, 0); // nothing
    add_rect_rounded_outline(*list, {0, 0, 8, 6}, red, 0.5f, 10);
    add_rect_rounded_outline(*list, {0, 0, 8, 6}, red, 0, 2); // square outline, not a fill
    auto prims = decode_frame(*list).prims;
    ASSERT_EQ(prims.size(), 2u);
    EXPECT_EQ(prims[0].thickness, 8); // min(10, max(8, 6))
    EXPECT_EQ(prims[0].rounding, 127);
    EXPECT_EQ(prims[0].corners, ALL_CORNERS);
    EXPECT_EQ(prims[1].kind, Prim_Kind::Rect_Rounded_Outline);
    EXPECT_EQ(prims[1].thickness, 2);
    EXPECT_EQ(prims[1].rounding, 0);
}

TEST_F(Draw_List_Test, ShapeGuards) {
    add_line_aa(*list, {0, 0}, {0.4f, 0}, 1, red);  // shorter than half a pixel
    add_line_aa(*list, {0, 0}, {0.5f, 0}, 1, red);  // drawn
    add_line_aa(*list, {0, 0}, {5, 0}, 0, red);     // no thickness
    add_circle_ex(*list, {1, 1}, 5, 0, red);
    add_circle_ex(*list, {1, 1}, 0, 5, red);
    add_circle_ex(*list, {1, 1}, 0, -1, red);       // nothing
    auto prims = decode_frame(*list).prims;
    ASSERT_EQ(prims.size(), 3u);
    EXPECT_EQ(prims[0].kind, Prim_Kind::Line_AA);
    EXPECT_EQ(prims[0].p1, (Vec2f{0.5f, 0}));
    for (int i : {1, 2}) {
        EXPECT_EQ(prims[i].inner_radius, 0);
        EXPECT_EQ(prims[i].outer_radius, 5);
    }
}

TEST_F(Draw_List_Test, PolyLineAndBezier) {
    const Vec2f pts[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    add_poly_line(*list, std::span(pts, 1), red, 1); // one point: nothing
    EXPECT_EQ(list->vertex_len, 0);
    add_poly_line(*list, pts, red, 2);
    auto prims = decode_frame(*list).prims;
    ASSERT_EQ(prims.size(), 3u); // not closed into a loop
    EXPECT_EQ(prims[2].p0, (Vec2f{10, 10}));
    EXPECT_EQ(prims[2].p1, (Vec2f{0, 10}));
    EXPECT_EQ(prims[2].thickness, 2);

    begin_draw_list(*list);
    add_bezier_curve(*list, {0, 0}, {30, 0}, {70, 100}, {100, 100}, red, 1);
    auto frame = decode_frame(*list);
    ASSERT_EQ(frame.prims.size(), 32u);
    EXPECT_EQ(list->vertex_len, 32 * 6);
    EXPECT_EQ(frame.prims.front().p0, (Vec2f{0, 0}));
    EXPECT_NEAR(frame.prims.back().p1.x, 100, 1e-4);
    EXPECT_NEAR(frame.prims.back().p1.y, 100, 1e-4);
    // t = 0.5: (p0 + 3 p1 + 3 p2 + p3) / 8
    EXPECT_NEAR(frame.prims[15].p1.x, (0 + 90 + 210 + 100) / 8.0, 1e-4);
}

TEST_F(Draw_List_Test, PerVertexKindsPointAtTheirOwnRecords) {
    add_rect_two_tone_horizontal(*list, {0, 0, 4, 2}, red, text_color);
    auto w = words();
    ASSERT_EQ(w.size(), 6u);
    const uint32_t corners[6] = {0, 1, 2, 2, 3, 0};
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(vertex_kind(w[i]), Prim_Kind::Vertex);
        EXPECT_EQ(vertex_offset(w[i]), 4 + corners[i] * 4) << i; // 16-byte records one after the other
    }
    auto p = decode_frame(*list).prims.at(0);
    EXPECT_EQ(p.points, (std::vector<Vec2f>{{0, 0}, {4, 0}, {4, 2}, {0, 2}}));
    EXPECT_EQ(p.colors, (std::vector<Color>{red, text_color, text_color, red}));

    begin_draw_list(*list);
    add_color_picker_triangle(*list, {10, 10}, 5, 1.25f);
    auto t = decode_frame(*list).prims.at(0);
    ASSERT_EQ(t.word_count, 3u);
    EXPECT_FLOAT_EQ(t.hsv[0].h, 0.25f); // the hue reduced modulo 1
    EXPECT_EQ(t.hsv[1].v, 0);          // black
    EXPECT_EQ(t.hsv[2].s, 0);          // white
    // a = -2 pi x 1.25: the pure hue sits straight above the centre.
    EXPECT_NEAR(t.points[0].x, 10, 1e-4);
    EXPECT_NEAR(t.points[0].y, 5, 1e-4);
    // A negative hue keeps its sign; hue 0 puts the pure hue right of the centre.
    begin_draw_list(*list);
    add_color_picker_triangle(*list, {10, 10}, 5, -0.25f);
    add_color_picker_triangle(*list, {10, 10}, 5, 0.0f);
    auto prims = decode_frame(*list).prims;
    ASSERT_EQ(prims.size(), 2u);
    EXPECT_FLOAT_EQ(prims[0].hsv[0].h, -0.25f);
    EXPECT_NEAR(prims[1].points[0].x, 15, 1e-4);
    EXPECT_NEAR(prims[1].points[0].y, 10, 1e-4);
}

TEST_F(Draw_List_Test, ClipValuesRoundingAndIntersection) {
    draw_list_push_clip_rect(*list, {0, 0, 100, 50}, false);
    uint32_t outer = list->clip_rect_stack.back().offset;
    EXPECT_EQ(outer, 4u); // a clip record also starts at byte 16
    add_rect(*list, {1, 1, 1, 1}, red);
    _internal_add_clip_rect_rounded(*list, {50, 10, 100, 100}, 0.5f, ALL_CORNERS, true);
    const Clip_Rect_Info top = list->clip_rect_stack.back();
    EXPECT_TRUE(top.offset & CLIP_ROUNDED_BIT);
    EXPECT_EQ(top.rounding, 127);
    EXPECT_EQ(*top.rect, (Clip_Rect{50, 10, 50, 40})); // cut to the parent
    add_circle_ex(*list, {1, 1}, 0, 1, red);
    _internal_add_clip_rect_rounded(*list, {0, 0, 5, 5}, 0.9f / 255, ALL_CORNERS, false);
    EXPECT_FALSE(list->clip_rect_stack.back().offset & CLIP_ROUNDED_BIT); // below one step: square
    _internal_add_clip_rect_rounded(*list, {0, 0, 5, 5}, 0.5f, 0, false);
    EXPECT_FALSE(list->clip_rect_stack.back().offset & CLIP_ROUNDED_BIT); // no corners: square
    draw_list_push_clip_rect(*list, {200, 200, 10, 10}, true);
    EXPECT_LT(list->clip_rect_stack.back().rect->w, 0); // disjoint: not clamped, clips everything
    for (int i = 0; i < 4; i++) pop_clip_rect(*list);
    add_rect(*list, {1, 1, 1, 1}, red);
    pop_clip_rect(*list);
    add_rect(*list, {1, 1, 1, 1}, red);

    auto prims = decode_frame(*list).prims;
    ASSERT_EQ(prims.size(), 4u);
    EXPECT_EQ(prims[0].clip, outer);
    EXPECT_EQ(prims[1].clip, top.offset);
    EXPECT_EQ(prims[2].clip, outer);
    EXPECT_EQ(prims[3].clip, 0u);
    // The rounded clip record: rect, rounding byte at 16, corners at 17.
    uint32_t o = top.offset & ~CLIP_ROUNDED_BIT;
    EXPECT_EQ(test_support::read_u8(*list, o, 16), 127);
    EXPECT_EQ(test_support::read_u8(*list, o, 17), ALL_CORNERS);
}

TEST_F(Draw_List_Test, EmptyFrameEndsWithoutCommands) {
    end_draw_list(*list);
    EXPECT_TRUE(list->commands.empty());
    EXPECT_EQ(list->vertex_len, 0);
}

TEST_F(Draw_List_Test, SortAndMergeRuns) {
    const Texture_Id font_atlas = Texture_Id(4);
    auto text = [&] { add_rect_textured(*list, font_atlas, {0, 0, 4, 8}, {0, 0}, {1, 1}, red); };
    // Window 1: text, rectangle, text; then window 2 begins with text of
    // the same font; window 0 is written last.
    add_draw_command_on_change(*list, 1);
    text();
    add_rect(*list, {0, 0, 1, 1}, red);
    text();
    add_draw_command_on_change(*list, 2);
    text();
    add_rect(*list, {9, 9, 1, 1}, red);
    add_draw_command_on_change(*list, 0);
    add_rect(*list, {5, 5, 1, 1}, text_color);
    add_draw_command_on_change(*list, 3); // left empty: dropped
    end_draw_list(*list);

    // Depth 0's rectangle comes first; depth 1's three runs follow; depth
    // 1's closing text and depth 2's opening text merge into one run.
    std::vector<std::pair<Texture_Id, uint32_t>> runs;
    for (const Draw_Command& c : list->commands) {
        runs.push_back({c.texture, c.vertex_count});
        EXPECT_EQ(c.z_index, 0);
        EXPECT_GT(c.vertex_count, 0u);
    }
    EXPECT_EQ(runs, (std::vector<std::pair<Texture_Id, uint32_t>>{
                        {Texture_Id::White, 6}, {font_atlas, 6}, {Texture_Id::White, 6}, {font_atlas, 12},
                        {Texture_Id::White, 6}}));
    uint32_t off = 0;
    for (const Draw_Command& c : list->commands) {
        EXPECT_EQ(c.vertex_offset, off);
        off += c.vertex_count;
    }
    auto frame = decode_sorted(*list);
    ASSERT_TRUE(frame.errors.empty()) << frame.errors[0];
    ASSERT_EQ(frame.prims.size(), 6u);
    EXPECT_EQ(frame.prims[0].color, text_color); // depth 0, written last, drawn first
    EXPECT_EQ(frame.prims[5].rect.x, 9);         // depth 2's rectangle, drawn last
}

// The kinds an ended run holds and whether any of its shapes is under a
// rounded clip: the back end draws a run with a program that has the code
// of those only, so a kind left out would be drawn as a plain rectangle.
TEST_F(Draw_List_Test, RunKindsAndRoundedClips) {
    const Texture_Id font_atlas = Texture_Id(4);
    auto bit = [](Prim_Kind k) { return uint32_t(1) << uint32_t(k); };
    // Depth 1, written first: a rounded rectangle and a line under a rounded
    // clip, then text under a square clip.
    add_draw_command_on_change(*list, 1);
    _internal_add_clip_rect_rounded(*list, {0, 0, 40, 40}, 1.0f, ALL_CORNERS, false);
    add_rect_rounded(*list, {1, 1, 10, 10}, red, 0.5f, ALL_CORNERS);
    add_line_aa(*list, {0, 0}, {9, 9}, 1, red);
    pop_clip_rect(*list);
    draw_list_push_clip_rect(*list, {0, 0, 40, 40}, false);
    add_rect_textured(*list, font_atlas, {0, 0, 4, 8}, {0, 0}, {1, 1}, red);
    pop_clip_rect(*list);
    // Depth 0, drawn first: a rectangle and a circle. Its White run and
    // depth 1's first run meet after sorting and merge into one.
    add_draw_command_on_change(*list, 0);
    add_rect(*list, {5, 5, 1, 1}, red);
    add_circle_ex(*list, {20, 20}, 0, 4, red);
    end_draw_list(*list);

    std::vector<std::pair<Texture_Id, uint32_t>> runs;
    for (const Draw_Command& c : list->commands) runs.push_back({c.texture, command_kinds(*list, c)});
    const uint32_t white_run = bit(Prim_Kind::Rect) | bit(Prim_Kind::Circle) | bit(Prim_Kind::Rect_Rounded) |
                               bit(Prim_Kind::Line_AA) | KINDS_ROUNDED_CLIP;
    EXPECT_EQ(runs, (std::vector<std::pair<Texture_Id, uint32_t>>{{Texture_Id::White, white_run},
                                                                 {font_atlas, bit(Prim_Kind::Rect_Textured)}}));

    // A frame without rounded clips says so; a word of a kind beyond the
    // mask's bits asks for every kind.
    begin_draw_list(*list);
    add_rect_rounded_outline(*list, {0, 0, 8, 8}, red, 0.5f, 1);
    Vertex* odd = prim_resize(*list, 1);
    ASSERT_NE(odd, nullptr);
    *odd = make_vertex(Prim_Kind(40), 0, 4);
    end_draw_list(*list);
    ASSERT_EQ(list->commands.size(), 1u);
    EXPECT_EQ(command_kinds(*list, list->commands[0]), ~uint32_t(0));
    begin_draw_list(*list);
    add_rect_rounded_outline(*list, {0, 0, 8, 8}, red, 0.5f, 1);
    end_draw_list(*list);
    EXPECT_EQ(command_kinds(*list, list->commands[0]), bit(Prim_Kind::Rect_Rounded_Outline));
}

TEST_F(Draw_List_Test, FullWordBufferDropsShapesSilently) {
    const int64_t quads = DRAW_LIST_VERTEX_CAPACITY / 6;
    for (int64_t i = 0; i < quads; i++) add_rect(*list, {0, 0, 1, 1}, red);
    int64_t bytes = list->primitive_size;
    add_rect(*list, {0, 0, 1, 1}, red);
    add_poly_line(*list, std::vector<Vec2f>{{0, 0}, {5, 5}}, red, 1);
    EXPECT_EQ(list->vertex_len, quads * 6);
    EXPECT_EQ(list->primitive_size, bytes); // no record written for dropped shapes
    end_draw_list(*list);
    EXPECT_EQ(list->commands.size(), 1u);
}

TEST_F(Draw_List_Test, CheckerboardCells) {
    add_rect_checkerboard(*list, {0, 0, 4, 2}, red, 1, {0, 0});
    EXPECT_EQ(decode_frame(*list).prims.size(), 1u); // opaque: the colour only

    begin_draw_list(*list);
    add_rect_checkerboard(*list, {0, 0, 4, 2}, {0, 0, 0, 0}, 1, {0, 0});
    auto prims = decode_frame(*list).prims;
    ASSERT_EQ(prims.size(), 5u);
    EXPECT_EQ(prims[0].color, (Color{0xcc, 0xcc, 0xcc, 0xff}));
    const Rect_F dark[] = {{0, 0, 1, 1}, {2, 0, 1, 1}, {1, 1, 1, 1}, {3, 1, 1, 1}};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(prims[i + 1].rect, dark[i]) << i;
        EXPECT_EQ(prims[i + 1].color, (Color{0x80, 0x80, 0x80, 0xff}));
    }
    // Cells cut by the rectangle's edges, with an offset.
    begin_draw_list(*list);
    add_rect_checkerboard(*list, {0, 0, 3, 3}, {0, 0, 0, 0}, 2, {-1, -1});
    prims = decode_frame(*list).prims;
    ASSERT_EQ(prims.size(), 3u);
    EXPECT_EQ(prims[1].rect, (Rect_F{0, 0, 1, 1})); // the row above the top is cut to one pixel
    EXPECT_EQ(prims[2].rect, (Rect_F{1, 1, 2, 2}));
}

using Draw_List_Death_Test = Draw_List_Test;

TEST_F(Draw_List_Death_Test, FatalMisuse) {
    EXPECT_DEATH(
        {
            for (;;) _internal_add_clip_rect(*list, {0, 0, 1, 1}); // clip records take bytes without words
        },
        "primitive buffer overflow");
    EXPECT_DEATH(pop_clip_rect(*list), "clip stack pop");
    EXPECT_DEATH(
        {
            draw_list_push_clip_rect(*list, {0, 0, 1, 1}, false);
            end_draw_list(*list);
        },
        "clip stack push with missing pop");
    EXPECT_DEATH(prim_resize(*list, -1), "bad word count");
    EXPECT_DEATH(prim_resize(*list, (int64_t(1) << 24) + 1), "bad word count");
}

} // namespace
