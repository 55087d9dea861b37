// Control labels (position, ellipsis, dimming, clipping), labels with an
// icon or highlighted ranges, the hover frame with the press ripple, and the
// time ruler's subdivision, read back from the draw list.

#include <gtest/gtest.h>

#include <cmath>

#include "font_fixture.h"
#include "frame_script.h"
#include "png_writer.h"
#include "qui2/common.h"
#include "qui2/control_draw.h"
#include "qui2/layout.h"
#include "qui2/renderer/draw.h"
#include "qui2/renderer/draw_list.h"
#include "support/draw_list_decoder.h"
#include "window_drawing.h"

namespace {

using namespace qui2;
using test_support::Decoded_Prim;

struct Control_Draw : test_fonts::Font_Test {
    test_drawing::Window_Drawing drawing{1};
    Context* ctx = drawing.ctx;
    void SetUp() override {
        Font_Test::SetUp();
        update_style_fonts(library, ctx->style);
    }
    Font& font(Font_Id id = Font_Id::Font) { return *ctx->style.fonts[size_t(id)]; }
    int32_t width(std::string_view text, Font_Id id = Font_Id::Font) { return get_text_width(text, font(id)); }
    std::vector<Decoded_Prim> prims() { return test_support::decode_frame(*ctx->draw_list).prims; }
    // Glyph quads come from a font atlas slot (4 and up).
    std::vector<Decoded_Prim> glyphs() {
        std::vector<Decoded_Prim> out;
        for (Decoded_Prim& p : prims())
            if (p.kind == Prim_Kind::Rect_Textured && uint32_t(p.texture) >= 4) out.push_back(p);
        return out;
    }
    // The clip rectangle a shape was written under (0: none).
    Rect_F clip_of(const Decoded_Prim& p) {
        uint32_t o = p.clip & ~CLIP_ROUNDED_BIT;
        auto f = [&](uint32_t byte) { return test_support::read_f32(*ctx->draw_list, o, byte); };
        return {f(0), f(4), f(8), f(12)};
    }
    void expect_balanced() {
        EXPECT_TRUE(ctx->draw_list->clip_rect_stack.empty());
        EXPECT_TRUE(ctx->clip_stack.empty());
        EXPECT_TRUE(ctx->size_stack.empty());
        EXPECT_TRUE(ctx->color_stack.empty());
    }
};

// [SECTION] Text position

TEST_F(Control_Draw, BaselineCentresTheLineBox) {
    struct Case {
        Font_Id font;
        int32_t height;
        double line_height;
        int32_t baseline; // below the rectangle's top
    };
    const Case cases[] = {
        {Font_Id::Font, 22, 1.4, 16},       // (22 - 16) / 2 + trunc(13.44)
        {Font_Id::Font_Small, 22, 1.4, 15}, // (22 - 15) / 2 = 3, + trunc(12.32)
        {Font_Id::Font_Large, 22, 1.4, 19}, // (22 - 25) / 2 = -1 (toward zero), + 20
        {Font_Id::Font, 26, 1.0, 16},       // (26 - 12) / 2 + trunc(9.6)
        {Font_Id::Font_Huge, 62, 1.4, 40},  // (62 - 33) / 2 = 14, + trunc(26.88)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.font) << " in " << c.height);
        ctx->style.line_height = c.line_height;
        auto pos = get_control_text_position(*ctx, {5, 100, 120, c.height}, "Density", 0, c.font, Widget_Opt::None);
        EXPECT_EQ(pos[1], 100 + c.baseline);
    }
}

TEST_F(Control_Draw, AlignmentPaddingAndExtraWidth) {
    using enum Widget_Opt;
    const Rect r{10, 0, 201, 22};
    const std::string text = "Emitter";
    const int32_t w = width(text);
    struct Case {
        Widget_Opt opts;
        int32_t extra;
        int32_t x;
    };
    const Case cases[] = {
        {None, 0, 10 + 8},
        {None, 22, 10 + 8}, // extra only moves centred and right-aligned text
        {Text_Align_Right, 0, 10 + 201 - w - 8},
        {Text_Align_Right, 22, 10 + 201 - (w + 22) - 8},
        {Text_Align_Center, 0, 10 + 100 - w / 2},
        {Text_Align_Center, 22, 10 + 100 - (w + 22) / 2},
        {Text_Align_Center | Text_Align_Right, 0, 10 + 100 - w / 2}, // centre wins
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << uint64_t(c.opts) << " extra " << c.extra);
        EXPECT_EQ(get_control_text_position(*ctx, r, text, c.extra, Font_Id::Font, c.opts)[0], c.x);
    }
    push_size(*ctx, Size_Id::Padding_X, 3);
    EXPECT_EQ(get_control_text_position(*ctx, r, text, 0, Font_Id::Font, None)[0], 13);
    pop_size(*ctx);
}

// [SECTION] Labels

TEST_F(Control_Draw, LabelsShortenDimAndClipToTheControl) {
    using enum Widget_Opt;
    const std::string text = "Temperature dissipation";
    const Rect narrow{20, 30, 80, 22};
    const Color red{255, 0, 0, 255};

    // Too wide: shortened to fit 80 - 2 x 8 with "...", drawn in its colour.
    const std::string shown = truncate_with_ellipsis(font(), text, 64);
    ASSERT_NE(shown, text);
    EXPECT_EQ(draw_control_text(*ctx, narrow, text, red, Font_Id::Font, None), width(shown));
    auto g = glyphs();
    ASSERT_FALSE(g.empty());
    EXPECT_EQ(g.size(), shown.size()) << "one quad per character";
    EXPECT_EQ(g[0].color, red);
    EXPECT_EQ(clip_of(g[0]), (Rect_F{20, 30, 80, 22}));
    expect_balanced();

    // No_Ellipses draws it whole (the clip still cuts it); No_Interact dims.
    begin_draw_list(*ctx->draw_list);
    EXPECT_EQ(draw_control_text(*ctx, narrow, text, red, Font_Id::Font, No_Ellipses | No_Interact), width(text));
    g = glyphs();
    EXPECT_EQ(g.size(), text.size());
    EXPECT_EQ(g[0].color, ctx->style.color(Color_Id::Text_Dim));
    expect_balanced();

    // Inside an enclosing clip the label's clip is the intersection; the
    // context's clip stack is not touched.
    begin_draw_list(*ctx->draw_list);
    draw_list_push_clip_rect(*ctx->draw_list, {0, 0, 50, 40}, false);
    draw_control_text(*ctx, narrow, "ab", red, Font_Id::Font, None);
    EXPECT_EQ(clip_of(glyphs()[0]), (Rect_F{20, 30, 30, 10}));
    EXPECT_EQ(ctx->draw_list->clip_rect_stack.size(), 1u);
    pop_clip_rect(*ctx->draw_list);
    EXPECT_TRUE(ctx->clip_stack.empty());
}

TEST_F(Control_Draw, HighlightedRangesAlternateColoursAndFonts) {
    const Color text = ctx->style.color(Color_Id::Text), high = ctx->style.color(Color_Id::Text_Highlight);
    struct Case {
        std::vector<std::array<int64_t, 2>> ranges;
        std::vector<bool> highlighted; // per byte of "abcdef"
    };
    const Case cases[] = {
        {{}, {0, 0, 0, 0, 0, 0}},
        {{{0, 2}, {4, 5}}, {1, 1, 0, 0, 1, 0}},
        {{{1, 6}}, {0, 1, 1, 1, 1, 1}},
        // Ranges that run backwards or past the text are cut, never read past it.
        {{{3, 99}, {2, 4}}, {0, 0, 0, 1, 1, 1}},
        {{{4, 2}}, {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ranges.size());
        begin_draw_list(*ctx->draw_list);
        // A very narrow control: ranged labels are never shortened.
        int32_t drawn = draw_control_frame_text(*ctx, {0, 0, 10, 22}, "abcdef", c.ranges, Widget_Opt::None);
        auto g = glyphs();
        ASSERT_EQ(g.size(), 6u);
        int32_t expected_width = 0;
        for (size_t i = 0; i < 6; i++) {
            EXPECT_EQ(g[i].color, c.highlighted[i] ? high : text) << i;
            expected_width += width(std::string(1, char('a' + i)), c.highlighted[i] ? Font_Id::Font_Bold : Font_Id::Font);
        }
        // Each piece is measured on its own, so kerning between pieces is not counted.
        if (c.ranges.empty()) expected_width = width("abcdef");
        EXPECT_NEAR(drawn, expected_width, 6);
        EXPECT_GT(g[5].rect.x, g[0].rect.x);
        expect_balanced();
    }
    begin_draw_list(*ctx->draw_list);
    std::vector<std::array<int64_t, 2>> ranges = {{0, 1}};
    draw_control_frame_text(*ctx, {0, 0, 100, 22}, "ab", ranges, Widget_Opt::No_Interact);
    EXPECT_EQ(glyphs()[1].color, ctx->style.color(Color_Id::Text_Dim));
    EXPECT_EQ(glyphs()[0].color, high) << "the matched part stays highlighted";
    EXPECT_EQ(ctx->style.color(Color_Id::Text), text) << "the pushed colour is popped";
}

TEST_F(Control_Draw, IconLabelsAlignIconAndTextAsOne) {
    using enum Widget_Opt;
    std::vector<uint8_t> pixels(10 * 10 * 4, 255);
    std::vector<uint8_t> png = test_png::encode_rgba(10, 10, pixels);
    register_icon(ctx->icons, Icon_Scale::x100, "play", png, {Color_Id::Icon1, Color_Id::Icon2, Color_Id::Icon3}, "");
    set_flip_vertically_on_load(true);
    Image atlas = bake_icons(ctx->icons);
    destroy_image(atlas);

    const Rect r{100, 40, 200, 22};
    const std::string text = "Play";
    struct Case {
        Widget_Opt opts;
        int32_t icon_x; // left of the icon square
    };
    const Case cases[] = {
        {None, 100}, // no padding before the icon
        {Text_Align_Center, 100 + 100 - (22 + width(text)) / 2},
        {Text_Align_Right, 100 + 200 - (22 + width(text))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(uint64_t(c.opts));
        begin_draw_list(*ctx->draw_list);
        ctx->hover_id = 5;
        draw_control_text_with_icon(*ctx, 5, r, text, "play", {1, 2, 3, 255}, Font_Id::Font, c.opts);
        auto all = prims();
        ASSERT_EQ(all.size(), 4u + 1u);
        const Decoded_Prim& icon = all.back();
        EXPECT_EQ(icon.texture, Texture_Id::Icons);
        // The 10-pixel icon centred in the 22-pixel square: 11 - 5 = 6 in.
        EXPECT_EQ(icon.rect, (Rect_F{float(c.icon_x + 6), 46, 10, 10}));
        EXPECT_EQ(icon.color, ctx->style.color(Color_Id::Icon2)) << "hovered";
        const int32_t pen = c.icon_x + 22; // the text follows the square
        EXPECT_NEAR(all[0].rect.x, pen, 3);
        EXPECT_EQ(ctx->style.size(Size_Id::Padding_X), 8);
        expect_balanced();
    }

    // Shortened to what is left right of the square, less the padding.
    begin_draw_list(*ctx->draw_list);
    const std::string long_text = "Play the whole simulation";
    draw_control_text_with_icon(*ctx, 0, {0, 0, 90, 22}, long_text, "play", {1, 2, 3, 255}, Font_Id::Font,
                                No_Interact);
    const std::string shown = truncate_with_ellipsis(font(), long_text, 90 - 8 - 22);
    auto g = glyphs();
    EXPECT_EQ(g.size(), shown.size());
    EXPECT_EQ(g[0].color, ctx->style.color(Color_Id::Text_Dim));
    EXPECT_EQ(prims().back().color, ctx->style.color(Color_Id::Dimmer)) << "a locked icon";

    // No icon: a plain label, with the padding.
    begin_draw_list(*ctx->draw_list);
    draw_control_text_with_icon(*ctx, 0, r, text, "", {1, 2, 3, 255}, Font_Id::Font, None);
    EXPECT_EQ(prims().size(), 4u);
    EXPECT_NEAR(glyphs()[0].rect.x, 108, 3);
}

// [SECTION] Hover frame and ripple

TEST_F(Control_Draw, HoverFrameFollowsTheCornerOptions) {
    using enum Widget_Opt;
    const Rect r{10, 10, 100, 20};
    struct Case {
        uint64_t hover, active;
        Widget_Opt opts;
        bool frame;
        uint8_t rounding, corners;
    };
    const Case cases[] = {
        {7, 0, None, true, uint8_t(0.4f * 255), 15},
        {0, 7, Wide_Round_Corners | Round_Top_Corners_Only, true, 204, 3}, // active counts too
        {7, 0, No_Frame, false, 0, 0},
        {7, 7, No_Highlight, false, 0, 0},
        {8, 9, None, false, 0, 0}, // another widget's
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(uint64_t(c.opts));
        begin_draw_list(*ctx->draw_list);
        ctx->hover_id = c.hover, ctx->active_id = c.active;
        draw_control_frame(*ctx, 7, r, c.opts);
        auto all = prims();
        ASSERT_EQ(all.size(), c.frame ? 1u : 0u);
        if (!c.frame) continue;
        EXPECT_EQ(all[0].kind, Prim_Kind::Rect_Rounded);
        EXPECT_EQ(all[0].rect, (Rect_F{10, 10, 100, 20}));
        EXPECT_EQ(all[0].color, CONTROL_FRAME_COLOR);
        EXPECT_EQ(all[0].rounding, c.rounding);
        EXPECT_EQ(all[0].corners, c.corners);
    }
    begin_draw_list(*ctx->draw_list);
    ctx->hover_id = 7;
    draw_control_frame(*ctx, 7, r, No_Round_Corners);
    EXPECT_EQ(prims()[0].kind, Prim_Kind::Rect) << "square";

    // Id 0 is no widget: nothing, though nothing is hovered, active or pressed.
    begin_draw_list(*ctx->draw_list);
    ctx->hover_id = ctx->active_id = ctx->last_pressed_id = 0;
    draw_control_frame(*ctx, 0, r, None);
    EXPECT_TRUE(prims().empty());
}

TEST_F(Control_Draw, RippleGrowsFromThePressAndFadesAfterRelease) {
    using enum Widget_Opt;
    const Rect r{0, 0, 100, 40};
    ctx->last_pressed_id = 3;
    ctx->io.mouse_pressed_pos = {30, 20};
    ctx->active_in_time = 10.0;
    ctx->active_out_time = 10.5;
    struct Case {
        double now;
        uint64_t active;
        Widget_Opt opts;
        uint8_t alpha;
        float radius;
    };
    const Case cases[] = {
        {10.5, 0, None, 10, 100},           // a flash over the whole control, at the release
        {10.25, 3, Hand_Cursor, 10, 75},    // held: full alpha, 100 x 0.25 x 3
        {10.6, 0, Hand_Cursor, 6, 180},     // released 0.1 s ago: 1 - 0.4, still growing
        {10.75, 0, Hand_Cursor | No_Frame, 0, 225}, // 0.25 s after: invisible, still drawn
        {12.0, 0, None, 0, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now);
        begin_draw_list(*ctx->draw_list);
        ctx->current_time = c.now;
        ctx->active_id = c.active;
        ctx->hover_id = 0;
        draw_control_frame(*ctx, 3, r, c.opts);
        auto all = prims();
        ASSERT_EQ(all.size(), c.active ? 2u : 1u); // the frame too while held
        const Decoded_Prim& ripple = all.back();
        EXPECT_EQ(ripple.kind, Prim_Kind::Rect_Rounded);
        EXPECT_EQ(ripple.color, (Color{255, 255, 255, c.alpha}));
        EXPECT_FLOAT_EQ(ripple.rect.w, 2 * c.radius);
        EXPECT_FLOAT_EQ(ripple.rect.x, 30 - c.radius);
        EXPECT_FLOAT_EQ(ripple.rect.y, 20 - c.radius);
        EXPECT_EQ(ripple.rounding, 255);
        EXPECT_EQ(ripple.corners, 15);
        EXPECT_EQ(clip_of(ripple), (Rect_F{0, 0, 100, 40})) << "clipped to the control";
        expect_balanced();
    }
    // Not the last pressed widget: no ripple.
    begin_draw_list(*ctx->draw_list);
    draw_control_frame(*ctx, 4, r, None);
    EXPECT_TRUE(prims().empty());
}

TEST(Control_Frame, ARippleFollowsAPressedButtonThroughItsRelease) {
    // A real press, hold and release through update_control: the press and
    // release times it records drive the ripple. Steps of 1/8 s are exact
    // in the driver's clock.
    using frame_script::Input;
    frame_script::Driver d;
    const Rect button{0, 0, 100, 40};
    const Widget_Opt opts = Widget_Opt::Hand_Cursor;
    auto draw = [&](const Input& in, uint64_t id = 0) {
        return d.frame(in, [&](Context& ctx) {
            uint64_t b = get_id(ctx, "Simulate");
            update_control(ctx, b, button, opts);
            if (id != 0) update_control(ctx, id, {200, 0, 50, 40}, Widget_Opt::None);
            draw_control_frame(ctx, b, button, opts);
        });
    };
    struct Step {
        Input input;
        bool frame;      // the hover frame under the ripple
        uint8_t alpha;
        float radius;
    };
    const Step steps[] = {
        {Input().press(), true, 10, 0},                   // grows from nothing at the press point
        {Input().after(0.125), true, 10, 37.5f},          // held: 100 x 0.125 x 3
        {Input().after(0.125).release(), true, 10, 75},   // the release frame: not faded yet
        {Input().after(0.125), true, 5, 112.5f},          // half faded, still growing
        {Input().after(0.125).at(31, 21), true, 0, 150},  // gone 0.25 s after the release
        {Input().after(0.125).at(500, 500), false, 0, 187.5f}, // drawn invisibly until another press
    };
    EXPECT_EQ(draw(Input().at(30, 20)).rects().size(), 1u) << "hovered: the frame, no ripple yet";
    for (size_t i = 0; i < std::size(steps); i++) {
        SCOPED_TRACE(i);
        frame_script::Frame f = draw(steps[i].input);
        auto rects = f.rects();
        ASSERT_EQ(rects.size(), steps[i].frame ? 2u : 1u);
        const Decoded_Prim& ripple = rects.back();
        EXPECT_EQ(ripple.color, (Color{255, 255, 255, steps[i].alpha}));
        EXPECT_FLOAT_EQ(ripple.rect.x, 30 - steps[i].radius);
        EXPECT_FLOAT_EQ(ripple.rect.w, 2 * steps[i].radius);
        EXPECT_EQ(f.clip_of(ripple), (Rect_F{0, 0, 100, 40}));
    }
    // Pressing another widget ends it.
    const uint64_t other = get_id(*d.ctx, "other");
    draw(Input().at(210, 10), other);
    draw(Input().press(), other);
    EXPECT_TRUE(draw(Input().after(0.125)).rects().empty());
}

// [SECTION] Time ruler

TEST_F(Control_Draw, TimeRulerHalvesIntervalsUntilTheyAreNarrow) {
    const Rect ruler{0, 100, 1000, 30};
    const Color tick{200, 10, 10, 255};
    auto ticks = [&] {
        std::vector<float> xs;
        for (const Decoded_Prim& p : prims())
            if (p.kind == Prim_Kind::Rect && p.color == tick) {
                EXPECT_EQ(p.rect.y, 100 + 30 - 6 - 2);
                EXPECT_EQ(p.rect.w, 2);
                EXPECT_EQ(p.rect.h, 6);
                xs.push_back(p.rect.x);
            }
        return xs;
    };
    struct Case {
        double x, width, value, step;
        std::vector<float> ticks; // in drawing order: middle, then left half, then right half
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        {0, 400, 0, 1, {200, 100, 50, 150, 300, 250, 350},
         {"1.00", "0.50", "0.25", "0.75", "1.50", "1.25", "1.75"}},
        {10.5, 161, 2, 0.5, {91, 50, 131}, {"2.50", "2.25", "2.75"}}, // 80.5 still splits, 40.25 does not
        {0, 80, 0, 1, {}, {}},
        {0, 400, 0, 0.004, {}, {}},
        {0, 400, 0, 0.008, {200}, {"0.01"}}, // the next step, 0.004, is too fine
        {0, std::nan(""), 0, 1, {}, {}},
        {0, 400, 0, std::nan(""), {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " " << c.step);
        begin_draw_list(*ctx->draw_list);
        time_ruler_subdivide(*ctx, c.x, c.width, ruler, 6, 2, tick, c.value, c.step);
        EXPECT_EQ(ticks(), c.ticks);
        // The labels: centred over their tick in a 80-pixel box, the top half
        // of the ruler, small dim text. Drawn again by hand for comparison.
        std::vector<Decoded_Prim> got = glyphs();
        std::vector<Rect_F> got_clips;
        for (const Decoded_Prim& p : got) got_clips.push_back(clip_of(p));
        begin_draw_list(*ctx->draw_list);
        for (size_t i = 0; i < c.labels.size(); i++)
            draw_control_text(*ctx, {int32_t(c.ticks[i]) - 40, 100, 80, 15}, c.labels[i],
                              ctx->style.color(Color_Id::Text_Dim), Font_Id::Font_Small,
                              Widget_Opt::Text_Align_Center | Widget_Opt::No_Ellipses);
        std::vector<Decoded_Prim> want = glyphs();
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_EQ(got[i].rect, want[i].rect) << i;
            EXPECT_EQ(got[i].uv0, want[i].uv0) << i;
            EXPECT_EQ(got[i].color, want[i].color);
            EXPECT_EQ(got_clips[i], clip_of(want[i]));
        }
    }
}

} // namespace
