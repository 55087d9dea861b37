// The default style, the value stacks, clip rectangles with their corner
// rules and the font reload after a size change.

#include <gtest/gtest.h>

#include <cstring>

#include "font_fixture.h"
#include "qui2/layout.h"
#include "qui2/qui.h"
#include "qui2/renderer/draw_list.h"

namespace {

using namespace qui2;

// [SECTION] Default style

// FNV-1a over the default sizes (i32), colours (r, g, b, a) and font sizes
// (i64), little-endian, in table order; computed once from the published
// tables, so any edit of a default shows up here.
uint64_t style_table_hash(const Style& s) {
    // One running hash covers the three tables, so the order of the entries counts as well as
    // their values.
    uint64_t h = 0xcbf29ce484222325ull;
    auto add = [&](const void* p, size_t n) {
        // XOR comes before the multiply, as FNV-1a requires, and the product wraps modulo 2^64.
        // Reading the bytes as unsigned keeps values above 127 from being sign-extended into the
        // upper bits.
        for (size_t i = 0; i < n; i++) h = (h ^ static_cast<const uint8_t*>(p)[i]) * 0x100000001b3ull;
    };
    // The bytes are taken as they lie in memory, so the expected constant holds on a little-endian
    // machine. The type of the loop variable fixes the width that is hashed: changing it here
    // changes the hash even when the table stays the same.
    for (int32_t v : s.sizes) add(&v, 4);
    for (Color c : s.colors) add(&c, 4);
    for (int64_t v : s.font_sizes) add(&v, 8);
    return h;
}

TEST(Style_Defaults, TablesMatchThePublishedValues) {
    EXPECT_EQ(style_table_hash(default_style), 0xf23d982632ca4096ull);
    // A few rows by name, so a failure above can be read.
    EXPECT_EQ(default_style.size(Size_Id::Padding_X), 8);
    EXPECT_EQ(default_style.size(Size_Id::Height), 22);
    EXPECT_EQ(default_style.size(Size_Id::Param_Width2), 0);
    EXPECT_EQ(default_style.size(Size_Id::Tool_Button_Size), 36);
    EXPECT_EQ(default_style.color(Color_Id::Text), (Color{255, 255, 255, 190}));
    EXPECT_EQ(default_style.color(Color_Id::Locked), (Color{137, 146, 151, 77}));
    EXPECT_EQ(default_style.color(Color_Id::Node_Export), (Color{138, 155, 254, 255}));
    EXPECT_EQ(default_style.font_sizes[size_t(Font_Id::Font)], 12);
    EXPECT_EQ(default_style.font_sizes[size_t(Font_Id::Font_Huge_Bold)], 24);
    EXPECT_EQ(default_style.font_sizes[size_t(Font_Id::Font_Mono)], 12);
    // The scale, the line height and the font pointers are not part of the hash, so they are
    // checked one by one.
    EXPECT_EQ(default_style.scale, 1.0);
    EXPECT_EQ(default_style.line_height, 1.4);
    for (Font* f : default_style.fonts) EXPECT_EQ(f, nullptr);

    Context* ctx = create_context(base::heap_allocator());
    EXPECT_EQ(style_table_hash(ctx->style), style_table_hash(default_style));
    destroy_context(ctx);
}

// [SECTION] Value stacks

struct Style_Stacks : testing::Test {
    // googletest builds a new fixture for each test, so pushes and direct edits of the style in
    // one test do not reach the next.
    Context* ctx = create_context(base::heap_allocator());
    ~Style_Stacks() override { destroy_context(ctx); }
};

TEST_F(Style_Stacks, PopsRestoreInReverseOrderAcrossIds) {
    const Color text = ctx->style.color(Color_Id::Text), accent = ctx->style.color(Color_Id::Accent);
    push_color(*ctx, Color_Id::Text, {1, 2, 3, 4});
    push_size(*ctx, Size_Id::Padding_X, 0);
    // This push has to save {1, 2, 3, 4}, the value present now, and not the default; the second
    // pop below checks that.
    push_color(*ctx, Color_Id::Text, {5, 6, 7, 8}); // the same colour twice
    push_color(*ctx, Color_Id::Accent, {9, 9, 9, 9});
    EXPECT_EQ(ctx->style.color(Color_Id::Text), (Color{5, 6, 7, 8}));
    EXPECT_EQ(ctx->style.size(Size_Id::Padding_X), 0);
    // The pops name no id: the last push decides which entry is restored, here Accent. The size
    // push in between does not matter, because sizes have a stack of their own.
    pop_color(*ctx);
    EXPECT_EQ(ctx->style.color(Color_Id::Accent), accent);
    pop_color(*ctx);
    EXPECT_EQ(ctx->style.color(Color_Id::Text), (Color{1, 2, 3, 4}));
    pop_size(*ctx);
    EXPECT_EQ(ctx->style.size(Size_Id::Padding_X), 8);
    pop_color(*ctx);
    EXPECT_EQ(ctx->style.color(Color_Id::Text), text);

    // These fonts are never loaded; the test compares their addresses alone.
    Font a, b;
    push_font(*ctx, Font_Id::Font_Bold, &a);
    push_font(*ctx, Font_Id::Font_Bold, &b);
    pop_font(*ctx);
    EXPECT_EQ(ctx->style.fonts[size_t(Font_Id::Font_Bold)], &a);
    pop_font(*ctx);
    EXPECT_EQ(ctx->style.fonts[size_t(Font_Id::Font_Bold)], nullptr);

    // The pushes above are balanced by now, so each pop meets an empty stack. A death test runs
    // its statement in a child process, which leaves this context usable for the destructor.
    EXPECT_DEATH(pop_size(*ctx), "size stack pop with no push");
    EXPECT_DEATH(pop_color(*ctx), "color stack pop with no push");
    EXPECT_DEATH(pop_font(*ctx), "font stack pop with no push");
    EXPECT_DEATH(pop_clip_rect(*ctx), "clip stack pop with no push");
}

TEST_F(Style_Stacks, PushedSizesAreResolvedUnits) {
    struct Case {
        double scale;
        Unit unit;
        int32_t pixels;
    };
    // Positive numbers are multiplied by the scale and rounded, with a floor of one pixel: 1 x 0.4
    // = 0.4 gives 1. Zero is exempt from the floor and stays 0. A Size_Id gives the style's entry
    // as it is, so 8 stays 8 at scale 1.5.
    const Case cases[] = {
        {1.5, 0, 0},
        {1.5, -3, 3}, // final pixels, whatever the scale
        {1.5, 2, 3},
        {1.25, 3, 4}, // 3.75 rounded
        {0.4, 1, 1},  // never below one pixel
        {1.5, Size_Id::Corner_Radius2, 8},
        {1.5, Size_Id::Padding_X, 8}, // its own present value
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        ctx->style.scale = c.scale;
        push_size(*ctx, Size_Id::Padding_X, c.unit);
        EXPECT_EQ(ctx->style.size(Size_Id::Padding_X), c.pixels);
        pop_size(*ctx);
        // The saved pixels come back unchanged under any of these scales: a pop does not scale
        // them again.
        EXPECT_EQ(ctx->style.size(Size_Id::Padding_X), 8);
    }
}

// [SECTION] Clip rectangles

constexpr uint8_t TL = 1, TR = 2, BR = 4, BL = 8;

TEST_F(Style_Stacks, CornerMaskAndRadiusFollowTheOptions) {
    using enum Widget_Opt;
    struct Case {
        Widget_Opt opts;
        uint8_t mask;
        int32_t radius;
    };
    // The options combine by intersection, starting from all four bits: top (1 + 2) and left (1 +
    // 8) share bit 1, which is TL, while top and bottom (4 + 8) share nothing. An empty mask still
    // leaves the radius at 4; No_Round_Corners sets both to 0 and wins over the wide radius.
    const Case cases[] = {
        {None, TL | TR | BR | BL, 4},
        {Round_Top_Corners_Only, TL | TR, 4},
        {Round_Bottom_Corners_Only, BL | BR, 4},
        {Round_Left_Corners_Only, TL | BL, 4},
        {Round_Right_Corners_Only, TR | BR, 4},
        {Round_Top_Corners_Only | Round_Left_Corners_Only, TL, 4}, // each narrows the last
        {Round_Top_Corners_Only | Round_Bottom_Corners_Only, 0, 4},
        {Wide_Round_Corners, TL | TR | BR | BL, 8},
        {No_Round_Corners | Wide_Round_Corners | Round_Top_Corners_Only, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(uint64_t(c.opts));
        EXPECT_EQ(corner_mask(c.opts), c.mask);
        EXPECT_EQ(corner_radius(*ctx, c.opts), c.radius);
    }
    EXPECT_FLOAT_EQ(corner_rounding(*ctx, None, {0, 0, 100, 20}), 0.4f); // 2 x 4 / 20
    // The shorter side is the divisor, here the width: 2 x 8 / 16 = 1, the fully round end.
    EXPECT_FLOAT_EQ(corner_rounding(*ctx, Wide_Round_Corners, {0, 0, 16, 64}), 1.0f);
    EXPECT_EQ(corner_rounding(*ctx, None, {0, 0, 0, 20}), 0.0f) << "an empty rectangle has no rounding";
}

// The fixture owns the draw list and the context just points to it. The derived destructor runs
// before the base one, so the list is freed while the context still exists.
struct Clip_Test : Style_Stacks {
    Clip_Test() {
        ctx->draw_list = create_draw_list(base::heap_allocator());
        begin_draw_list(*ctx->draw_list);
    }
    ~Clip_Test() override { destroy_draw_list(ctx->draw_list); }
    // The reference is to the top entry itself, so fetch it again after a push or a pop.
    const Clip_Rect_Info& list_top() { return ctx->draw_list->clip_rect_stack.back(); }
};

TEST_F(Clip_Test, IntersectionDropsTheCornersTheParentCutsAway) {
    using enum Widget_Opt;
    // The parent for all the cases below, spanning x 100 to 300 and y 100 to 200.
    push_clip_rect(*ctx, {100, 100, 200, 100}, false, None);
    EXPECT_EQ(list_top().corners, TL | TR | BR | BL);
    // The fraction is stored as a byte and truncated: 0.08 x 255 = 20.4 gives 20.
    EXPECT_EQ(list_top().rounding, uint8_t(0.08f * 255)); // 2 x 4 / 100
    struct Case {
        Rect rect;
        Widget_Opt opts;
        Rect clipped;
        uint8_t corners;
    };
    // A corner survives if the options ask for it and neither of its edges was moved by the
    // parent. The first case spans x 90 to 140 and is cut to 100 to 140, so the width falls to 40
    // and both left corners go.
    const Case cases[] = {
        {{90, 120, 50, 40}, None, {100, 120, 40, 40}, TR | BR},                  // overhangs on the left
        {{120, 90, 50, 40}, None, {120, 100, 50, 30}, BL | BR},                  // above
        {{280, 120, 50, 40}, None, {280, 120, 20, 40}, TL | BL},                 // right
        {{120, 180, 50, 40}, None, {120, 180, 50, 20}, TL | TR},                 // below
        {{90, 120, 50, 40}, Round_Left_Corners_Only, {100, 120, 40, 40}, 0},     // nothing left to round
        {{120, 120, 50, 40}, Round_Top_Corners_Only, {120, 120, 50, 40}, TL | TR}, // inside: kept
        // Entirely outside: empty, at the larger left and top edges.
        {{10, 20, 30, 40}, None, {100, 100, 0, 0}, 0},
        {{400, 300, 30, 40}, None, {400, 300, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rect.x << "," << c.rect.y);
        push_clip_rect(*ctx, c.rect, true, c.opts);
        EXPECT_EQ(get_clip_rect(*ctx), c.clipped);
        const Clip_Rect_Info& top = list_top();
        EXPECT_EQ(*top.rect, (Clip_Rect{float(c.clipped.x), float(c.clipped.y), float(c.clipped.w),
                                        float(c.clipped.h)}));
        EXPECT_EQ(top.corners, c.corners); // no corners: a plain clip record
        EXPECT_EQ((top.offset & CLIP_ROUNDED_BIT) != 0, c.corners != 0);
        // Popping inside the loop makes the next case meet the parent again, not the previous
        // result.
        pop_clip_rect(*ctx);
    }
    // Without intersect the rectangle is taken whole.
    push_clip_rect(*ctx, {10, 20, 30, 40}, false, None);
    EXPECT_EQ(get_clip_rect(*ctx), (Rect{10, 20, 30, 40}));
    pop_clip_rect(*ctx);
    pop_clip_rect(*ctx);
    EXPECT_TRUE(ctx->clip_stack.empty());
    EXPECT_TRUE(ctx->draw_list->clip_rect_stack.empty()) << "a pop removes both";
}

TEST_F(Clip_Test, SquareAndWideClipsOnTheDrawList) {
    using enum Widget_Opt;
    push_clip_rect(*ctx, {0, 0, 40, 20}, false, No_Round_Corners);
    EXPECT_EQ(list_top().offset & CLIP_ROUNDED_BIT, 0u);
    EXPECT_EQ(list_top().corners, 0);
    // The rectangle equals its parent, and edges that merely coincide cut nothing away, so the
    // corners stay round.
    push_clip_rect(*ctx, {0, 0, 40, 20}, true, Wide_Round_Corners);
    EXPECT_EQ(list_top().rounding, 204); // 2 x 8 / 20 = 0.8
    EXPECT_NE(list_top().offset & CLIP_ROUNDED_BIT, 0u);
    // The draw list's clip values follow: shapes written now carry the top.
    EXPECT_EQ(current_clip_value(*ctx->draw_list), list_top().offset);
    pop_clip_rect(*ctx);
    pop_clip_rect(*ctx);
    // With no clip pushed the value is 0, so the pops must also restore what later shapes carry.
    EXPECT_EQ(current_clip_value(*ctx->draw_list), 0u);
}

// [SECTION] Fonts

struct Font_Update : test_fonts::Font_Test {
    Context* ctx = nullptr;
    void SetUp() override {
        Font_Test::SetUp();
        ctx = create_context(base::heap_allocator());
    }
    void TearDown() override {
        // The reverse of SetUp: the context, whose style points at fonts of the library, goes
        // before the base fixture is torn down.
        destroy_context(ctx);
        Font_Test::TearDown();
    }
};

TEST_F(Font_Update, OnlyFontsWhoseSizeChangedAreReloaded) {
    update_style_fonts(library, ctx->style);
    // This is a copy of the pointer table, so later comparisons tell whether a font object was
    // replaced, not merely whether it looks alike.
    const auto before = ctx->style.fonts;
    update_fonts(*ctx);
    EXPECT_EQ(ctx->style.fonts, before) << "nothing changed, nothing reloaded";

    // A UI scale of 1.25: Font 12 -> 15, Font_Mono 12 -> 15.
    ctx->style.font_sizes[size_t(Font_Id::Font)] = 15;
    ctx->style.font_sizes[size_t(Font_Id::Font_Mono)] = 15;
    update_fonts(*ctx);
    for (size_t i = 0; i < font_id_count; i++) {
        SCOPED_TRACE(i);
        Font* font = ctx->style.fonts[i];
        EXPECT_EQ(int64_t(font->character_height), ctx->style.font_sizes[i]);
        EXPECT_EQ(font->name, before[i]->name) << "the same face again";
        const bool changed = i == size_t(Font_Id::Font) || i == size_t(Font_Id::Font_Mono);
        // Checks both directions: the two resized entries must be new objects, and the others must
        // keep their old pointer.
        EXPECT_EQ(font != before[i], changed);
    }
    // The new size reuses the open face instead of opening the file again, so the old and the new
    // font share it.
    EXPECT_EQ(ctx->style.fonts[size_t(Font_Id::Font)]->ft_face, before[size_t(Font_Id::Font)]->ft_face);
    EXPECT_EQ(ctx->style.fonts[size_t(Font_Id::Font_Mono)]->name, "DejaVuSansMono.ttf");
    // The old fonts stay with the library: a pointer kept from before still works.
    EXPECT_EQ(int64_t(before[size_t(Font_Id::Font)]->character_height), 12);

    // A null entry is fatal and not skipped, so the fonts must be loaded once before update_fonts
    // is called.
    ctx->style.fonts[size_t(Font_Id::Font_Large)] = nullptr;
    EXPECT_DEATH(update_fonts(*ctx), "Font is not loaded");
}

} // namespace
