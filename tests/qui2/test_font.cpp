#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "font_fixture.h"

using namespace qui2;
using test_fonts::Font_Test;

namespace {

uint16_t index_of(Font& font, int32_t cp) { return uint16_t(FT_Get_Char_Index(font.ft_face, FT_ULong(cp))); }

TEST_F(Font_Test, ShelfLineHeights) {
    struct Case {
        int32_t rows;
        int32_t line_height;
    };
    for (Case c : {Case{9, 9}, Case{10, 11}, Case{20, 22}}) {
        Font_Atlas* atlas = create_font_atlas(library);
        Font_Line* line = find_line_in_atlas(*atlas, 5, c.rows);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->height, c.line_height) << c.rows;
        EXPECT_EQ(line->y, 0);
        EXPECT_EQ(atlas->line_cursor_y, c.line_height + 1); // one empty row after a line
    }
    Font_Atlas& atlas = *create_font_atlas(library);
    // An empty image (the space) opens a line of height 0 at row 0.
    Font_Line* empty = find_line_in_atlas(atlas, 0, 0);
    EXPECT_EQ(empty->height, 0);
    EXPECT_EQ(atlas.line_cursor_y, 1);
    Font_Line* tall = find_line_in_atlas(atlas, 8, 30);
    EXPECT_EQ(tall->height, 33);
    EXPECT_EQ(find_line_in_atlas(atlas, 8, 3), tall); // first fit, even much taller
    EXPECT_EQ(find_line_in_atlas(atlas, 0, 0), empty);
    tall->x = int16_t(atlas.bitmap.width - 7);
    EXPECT_NE(find_line_in_atlas(atlas, 8, 3), tall); // no room left on the row

    // Only 15 free rows: a 14-row glyph takes all of them, 16 rows get null.
    Font_Atlas& full = *create_font_atlas(library);
    full.line_cursor_y = int16_t(full.bitmap.height - 15);
    Font_Line* last = find_line_in_atlas(full, 4, 14);
    EXPECT_EQ(last->height, 15);
    full.line_cursor_y = int16_t(full.bitmap.height - 15);
    EXPECT_EQ(find_line_in_atlas(full, 4, 16), nullptr);
}

TEST_F(Font_Test, LoadingReusesByNameAndSizeAndSharesTheFace) {
    Font* a = load(Font_Id::Font, 12);
    Font* b = load(Font_Id::Font, 12);
    Font* c = load(Font_Id::Font, 18);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(a->ft_face, c->ft_face);
    EXPECT_NE(a->glyphs.front(), c->glyphs.front()); // caches of their own
    EXPECT_EQ(library.loaded_font_faces.size(), 1u);
    EXPECT_EQ(library.loaded_font_faces.count("fonts/Roboto-Medium.ttf"), 1u);
    // The path is not compared.
    EXPECT_EQ(internal_load_font(library, "elsewhere", "Roboto-Medium.ttf", 12, {}), a);
    EXPECT_EQ(library.fonts.size(), 2u);
    EXPECT_EQ(library.atlases.size(), 1u); // both sizes in the first atlas
}

TEST_F(Font_Test, PreloadOrderAndAtlasPlacement) {
    Font& font = *load(Font_Id::Font, 12);
    ASSERT_TRUE(font.feature_ligatures != nullptr); // Roboto has a GSUB table, so it preloads
    // One record per distinct glyph index, in code point order 32..126.
    std::vector<uint16_t> expected;
    for (int32_t cp = 32; cp <= 126; cp++) {
        uint16_t index = index_of(font, cp);
        if (std::find(expected.begin(), expected.end(), index) == expected.end()) expected.push_back(index);
    }
    ASSERT_GE(font.glyphs.size(), expected.size());
    for (size_t i = 0; i < expected.size(); i++) EXPECT_EQ(font.glyphs[i]->glyph_id, expected[i]) << i;
    EXPECT_EQ(font.glyphs[0]->char_, 32);

    const Glyph_Data& space = *font.glyphs[0];
    EXPECT_EQ(space.uv0, (std::array<float, 2>{0, 0})); // the first glyph of a fresh atlas
    // Neighbours on one line are one empty column apart; the cell holds the
    // glyph white with its coverage in alpha.
    const Glyph_Data& a = *find_or_create_glyph_from_rune(font, 'A');
    const Glyph_Data& b = *find_or_create_glyph_from_rune(font, 'B');
    EXPECT_EQ(a.y0, b.y0);
    FT_Set_Pixel_Sizes(font.ft_face, 12, 12);
    FT_Load_Glyph(font.ft_face, a.glyph_id, FT_LOAD_RENDER);
    EXPECT_EQ(b.x0, a.x0 + float(font.ft_face->glyph->bitmap.width) + 1);
    const float W = 4096;
    EXPECT_FLOAT_EQ(a.uv0[0], a.x0 / W);
    EXPECT_FLOAT_EQ(a.uv1[1], (a.y0 + a.height) / W);
    const Image& bitmap = a.atlas->bitmap;
    int coverage = 0;
    for (int y = int(a.y0); y < int(a.y0 + a.height); y++)
        for (int x = int(a.x0); x < int(a.x0 + a.width); x++) {
            const uint8_t* p = bitmap.data + (size_t(y) * 4096 + x) * 4;
            EXPECT_EQ(p[0], 255);
            coverage += p[3] > 128;
        }
    EXPECT_GT(coverage, 5);
    EXPECT_TRUE(a.atlas->dirty);
}

TEST_F(Font_Test, MissingGlyphsShareOneRecord) {
    Font& font = *load(Font_Id::Font, 12);
    Glyph_Data* first = find_or_create_glyph_from_rune(font, 0x10FFF0);
    EXPECT_EQ(first->glyph_id, 0);
    EXPECT_EQ(first->char_, 0x10FFF0);
    Glyph_Data* second = find_or_create_glyph_from_rune(font, 0x10FFF1);
    EXPECT_EQ(second, first);
    EXPECT_EQ(font.glyph_lookup_by_rune.count(0x10FFF1), 0u);
    EXPECT_EQ(font.glyph_lookup_by_id.at(0), first);

    // A glyph index that no character maps to gets char 0.
    FT_UInt unmapped = 0;
    std::vector<bool> mapped(size_t(font.ft_face->num_glyphs), false);
    FT_UInt g = 0;
    for (FT_ULong code = FT_Get_First_Char(font.ft_face, &g); g != 0; code = FT_Get_Next_Char(font.ft_face, code, &g))
        mapped[g] = true;
    for (FT_UInt i = 1; i < mapped.size() && !unmapped; i++)
        if (!mapped[i]) unmapped = i;
    ASSERT_NE(unmapped, 0u);
    EXPECT_EQ(find_or_create_glyph_from_index(font, uint16_t(unmapped), 0)->char_, 0);
    // A mapped index asked for with rune 0 finds its character.
    EXPECT_EQ(find_or_create_glyph_from_index(font, index_of(font, 0xE9), 0)->char_, 0xE9);
}

TEST_F(Font_Test, StyleFontsAndTheMonospaceSubstitute) {
    Style style = default_style;
    update_style_fonts(library, style);
    for (size_t i = 0; i < font_id_count; i++) {
        ASSERT_NE(style.fonts[i], nullptr);
        EXPECT_EQ(int64_t(style.fonts[i]->character_height), style.font_sizes[i]) << i;
    }
    EXPECT_EQ(style.fonts[size_t(Font_Id::Font)]->name, "Roboto-Medium.ttf");
    EXPECT_EQ(style.fonts[size_t(Font_Id::Font_Huge_Bold)]->name, "Roboto-Bold.ttf");
    Font& mono = *style.fonts[size_t(Font_Id::Font_Mono)];
    EXPECT_EQ(mono.name, "DejaVuSansMono.ttf");
    // Every advance of the monospace face is the same.
    EXPECT_EQ(find_or_create_glyph_from_rune(mono, 'i')->horizontal_advance,
              find_or_create_glyph_from_rune(mono, 'W')->horizontal_advance);
    // The nine named features by lookup type (0: the face has none) and
    // subtable tag: Roboto's single substitutions are of format 2, its
    // ligatures ligature sets; the mono substitute has "liga", "dlig" and
    // "case".
    auto shape = [](Font& f) {
        std::vector<std::pair<int, size_t>> out;
        for (Font_Feature* feature :
             {f.feature_small_caps, f.feature_ligatures, f.feature_discretionary_ligatures, f.feature_swashes,
              f.feature_lining_numbers, f.feature_case_sensitive_forms, f.feature_small_caps_from_caps,
              f.feature_superscript, f.feature_subscript}) {
            if (!feature) {
                out.push_back({0, 0});
                continue;
            }
            const Font_Lookup_Table& lookup = feature->lookup_tables.at(0);
            out.push_back({lookup.lookup_type, lookup.subtables.at(0).variant.index()});
        }
        return out;
    };
    using Shape = std::vector<std::pair<int, size_t>>;
    const Shape roboto = {{1, 2}, {4, 4}, {4, 4}, {0, 0}, {1, 2}, {0, 0}, {1, 2}, {0, 0}, {0, 0}};
    const Shape dejavu = {{0, 0}, {4, 4}, {4, 4}, {0, 0}, {0, 0}, {1, 2}, {0, 0}, {0, 0}, {0, 0}};
    EXPECT_EQ(shape(*style.fonts[size_t(Font_Id::Font)]), roboto);
    EXPECT_EQ(shape(*style.fonts[size_t(Font_Id::Font_Bold)]), roboto);
    EXPECT_EQ(shape(mono), dejavu);
    EXPECT_TRUE(mono.is_big_endian);
    EXPECT_EQ(library.fonts.size(), 11u); // 12, 14, 11, 18, 24 in two weights, and the mono font
    EXPECT_EQ(library.loaded_font_faces.size(), 3u);

    // A new UI scale loads only what changed.
    Font* mono_before = style.fonts[size_t(Font_Id::Font_Mono)];
    style.font_sizes[size_t(Font_Id::Font)] = 15;
    update_style_fonts(library, style);
    EXPECT_EQ(int64_t(style.fonts[0]->character_height), 15);
    EXPECT_EQ(style.fonts[size_t(Font_Id::Font_Mono)], mono_before);
    EXPECT_EQ(library.fonts.size(), 12u);
}

TEST_F(Font_Test, ShutdownReleasesAtlasTextures) {
    load(Font_Id::Font, 12);
    create_font_atlas(library);
    fini_font_library(library);
    EXPECT_EQ(calls.destroyed, (std::vector<External_Texture_Handle>{1, 2}));
    EXPECT_FALSE(library.initialized);
}

} // namespace
