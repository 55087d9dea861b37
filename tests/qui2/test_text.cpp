// Ligature substitution over synthetic GSUB tables, text runs, drawing,
// measuring and caret positions with the built-in fonts.

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "font_fixture.h"
#include "qui2/renderer/draw.h"
#include "support/draw_list_decoder.h"
#include "support/log_capture.h"

using namespace qui2;
using test_fonts::Font_Test;

namespace {

// [SECTION] Synthetic GSUB tables

struct Ligature_Spec {
    uint16_t glyph;
    std::vector<uint16_t> components; // after the first glyph
};
struct Set_Spec {
    uint16_t first;
    std::vector<Ligature_Spec> ligatures;
};
struct Feature_Spec {
    const char* tag;
    std::vector<uint16_t> lookups;
};

// A GSUB 1.0 table whose lookups are ligature substitutions of one subtable
// each, written big-endian or (the byte order the reader also accepts)
// little-endian.
struct Gsub_Writer {
    bool big = true;
    std::vector<uint8_t> b;
    size_t u16(uint16_t v) {
        size_t at = b.size();
        if (big) b.insert(b.end(), {uint8_t(v >> 8), uint8_t(v)});
        else b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)});
        return at;
    }
    void u32(uint32_t v) {
        if (big) b.insert(b.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
        else b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
    }
    void set16(size_t at, size_t v) {
        if (big) b[at] = uint8_t(v >> 8), b[at + 1] = uint8_t(v);
        else b[at] = uint8_t(v), b[at + 1] = uint8_t(v >> 8);
    }
};

std::vector<uint8_t> make_gsub(const std::vector<Feature_Spec>& features, const std::vector<std::vector<Set_Spec>>& lookups,
                               bool big = true, uint16_t coverage_format = 1) {
    Gsub_Writer w{big, {}};
    w.u32(0x00010000);
    w.u16(0);
    size_t feature_list_at = w.u16(0), lookup_list_at = w.u16(0);
    size_t fl = w.b.size();
    w.set16(feature_list_at, fl);
    w.u16(uint16_t(features.size()));
    std::vector<size_t> feature_offsets;
    for (const Feature_Spec& f : features) {
        w.u32(feature_label_to_tag(f.tag));
        feature_offsets.push_back(w.u16(0));
    }
    for (size_t i = 0; i < features.size(); i++) {
        w.set16(feature_offsets[i], w.b.size() - fl);
        w.u16(0);
        w.u16(uint16_t(features[i].lookups.size()));
        for (uint16_t l : features[i].lookups) w.u16(l);
    }
    size_t ll = w.b.size();
    w.set16(lookup_list_at, ll);
    w.u16(uint16_t(lookups.size()));
    std::vector<size_t> lookup_offsets;
    for (size_t i = 0; i < lookups.size(); i++) lookup_offsets.push_back(w.u16(0));
    for (size_t i = 0; i < lookups.size(); i++) {
        size_t lookup = w.b.size();
        w.set16(lookup_offsets[i], lookup - ll);
        w.u16(4);
        w.u16(0);
        w.u16(1);
        size_t sub_offset = w.u16(0);
        size_t sub = w.b.size();
        w.set16(sub_offset, sub - lookup);
        w.u16(1);
        size_t coverage_offset = w.u16(0);
        const std::vector<Set_Spec>& sets = lookups[i];
        w.u16(uint16_t(sets.size()));
        std::vector<size_t> set_offsets;
        for (size_t k = 0; k < sets.size(); k++) set_offsets.push_back(w.u16(0));
        w.set16(coverage_offset, w.b.size() - sub);
        w.u16(coverage_format);
        w.u16(uint16_t(sets.size()));
        for (const Set_Spec& s : sets) w.u16(s.first);
        for (size_t k = 0; k < sets.size(); k++) {
            size_t set = w.b.size();
            w.set16(set_offsets[k], set - sub);
            w.u16(uint16_t(sets[k].ligatures.size()));
            std::vector<size_t> lig_offsets;
            for (size_t l = 0; l < sets[k].ligatures.size(); l++) lig_offsets.push_back(w.u16(0));
            for (size_t l = 0; l < sets[k].ligatures.size(); l++) {
                w.set16(lig_offsets[l], w.b.size() - set);
                const Ligature_Spec& lig = sets[k].ligatures[l];
                w.u16(lig.glyph);
                w.u16(uint16_t(lig.components.size() + 1));
                for (uint16_t c : lig.components) w.u16(c);
            }
        }
    }
    return w.b;
}

struct Ligature_Test : Font_Test {
    Font* font = nullptr;
    uint16_t f = 0, i = 0, a = 0, ffi = 0, ff = 0, fi = 0;
    void SetUp() override {
        Font_Test::SetUp();
        font = load(Font_Id::Font, 12);
        auto id = [&](int32_t cp) { return find_or_create_glyph_from_rune(*font, cp)->glyph_id; };
        f = id('f'), i = id('i'), a = id('a');
        ffi = id('X'), ff = id('Y'), fi = id('Z'); // stand-ins for the ligature glyphs
    }
    // The glyph ids of the run after substitution.
    std::vector<uint16_t> substitute(std::vector<uint16_t> ids) {
        font->temp_glyphs.clear();
        for (uint16_t g : ids) font->temp_glyphs.push_back(find_or_create_glyph_from_index(*font, g, 0));
        do_ligature_substitution(*font);
        std::vector<uint16_t> out;
        for (Glyph_Data* g : font->temp_glyphs) out.push_back(g->glyph_id);
        return out;
    }
};

TEST_F(Ligature_Test, PreferenceOrderAndRunEdges) {
    Set_Spec ffi_first{f, {{ffi, {f, i}}, {ff, {f}}}};
    Set_Spec ff_first{f, {{ff, {f}}, {ffi, {f, i}}}};
    ASSERT_TRUE(read_gsub_table(*font, make_gsub({{"liga", {0}}}, {{ffi_first}})));
    EXPECT_EQ(substitute({f, f, i}), (std::vector<uint16_t>{ffi}));
    EXPECT_EQ(font->glyph_lookup_by_id.at(ffi)->char_, 'f'); // the ligature takes the first character
    EXPECT_EQ(substitute({f, f}), (std::vector<uint16_t>{ff})); // ffi runs past the end; ff still matches
    ASSERT_TRUE(read_gsub_table(*font, make_gsub({{"liga", {0}}}, {{ff_first}})));
    EXPECT_EQ(substitute({f, f, i}), (std::vector<uint16_t>{ff, i}));

    // A one-component ligature would match anywhere, but the last position
    // is never tried; after a substitution the scan goes on behind it.
    ASSERT_TRUE(read_gsub_table(*font, make_gsub({{"liga", {0}}}, {{{f, {{fi, {i}}, {ff, {}}}}}})));
    EXPECT_EQ(substitute({a, f}), (std::vector<uint16_t>{a, f}));
    EXPECT_EQ(substitute({f, i, a, f, i}), (std::vector<uint16_t>{fi, a, fi}));
    EXPECT_EQ(substitute({f, a}), (std::vector<uint16_t>{ff, a}));
}

TEST_F(Ligature_Test, FeatureRecordsLookupsAndByteOrder) {
    std::vector<std::vector<Set_Spec>> lookups(10, std::vector<Set_Spec>{{f, {{ff, {f}}}}});
    lookups[8] = {{f, {{ffi, {f, i}}}}};
    // Three "liga" records: the first wins; it lists lookups 8, 9, 8, 9 and
    // only lookup 8 is read.
    auto table = make_gsub({{"smcp", {9}}, {"liga", {8, 9, 8, 9}}, {"liga", {0}}, {"liga", {1}}}, lookups);
    ASSERT_TRUE(read_gsub_table(*font, table));
    ASSERT_NE(font->feature_ligatures, nullptr);
    EXPECT_EQ(font->feature_ligatures, &font->features[1]);
    EXPECT_EQ(font->feature_ligatures->lookup_lists, (std::vector<uint16_t>{8, 9, 8, 9}));
    ASSERT_EQ(font->feature_ligatures->lookup_tables.size(), 4u);
    EXPECT_EQ(font->feature_ligatures->lookup_tables[0].lookup_type, 4);
    EXPECT_TRUE(font->feature_ligatures->lookup_tables[1].subtables.empty());
    EXPECT_EQ(font->feature_small_caps, &font->features[0]);
    EXPECT_EQ(font->feature_subscript, nullptr);
    EXPECT_TRUE(font->is_big_endian);
    EXPECT_EQ(substitute({f, f, i}), (std::vector<uint16_t>{ffi}));

    // The same table with little-endian integers (header 00 00 01 00).
    auto little = make_gsub({{"liga", {8}}}, lookups, false);
    EXPECT_EQ(std::vector<uint8_t>(little.begin(), little.begin() + 4), (std::vector<uint8_t>{0, 0, 1, 0}));
    ASSERT_TRUE(read_gsub_table(*font, little));
    EXPECT_FALSE(font->is_big_endian);
    EXPECT_EQ(substitute({f, f, i}), (std::vector<uint16_t>{ffi}));

    // An unknown version (00 01 00 01): no features, nothing substituted.
    table[3] = 1;
    EXPECT_FALSE(read_gsub_table(*font, table));
    EXPECT_TRUE(font->features.empty());
    EXPECT_EQ(font->feature_ligatures, nullptr);
    EXPECT_EQ(substitute({f, f, i}), (std::vector<uint16_t>{f, f, i}));
}

TEST_F(Ligature_Test, TruncatedTablesGiveNoFeatures) {
    auto table = make_gsub({{"liga", {0}}, {"dlig", {1}}}, {{{f, {{ffi, {f, i}}}}}, {{f, {{ff, {f}}}}}});
    ASSERT_TRUE(read_gsub_table(*font, table));
    for (size_t n = 0; n < table.size(); n++) {
        // A copy of exactly n bytes, so a read past it is a heap overflow.
        std::vector<uint8_t> cut(table.begin(), table.begin() + ptrdiff_t(n));
        EXPECT_FALSE(read_gsub_table(*font, cut)) << n;
        EXPECT_TRUE(font->features.empty()) << n;
        EXPECT_EQ(font->feature_ligatures, nullptr) << n;
    }
    // Offsets that point outside the table.
    auto bad = table;
    bad[8] = 0xFF; // LookupList offset
    EXPECT_FALSE(read_gsub_table(*font, bad));
    EXPECT_FALSE(read_coverage_table(std::vector<uint8_t>{0, 1, 0, 5, 0, 1}, true).has_value());
}

// A ligature subtable whose coverage this reader cannot use is a bad table:
// the font has no features, and the program goes on.
TEST_F(Ligature_Test, AnUnusableLigatureCoverageGivesNoFeatures) {
    for (uint16_t format : {uint16_t(3), uint16_t(0)}) {
        auto table = make_gsub({{"liga", {0}}}, {{{f, {{ffi, {f, i}}}}}}, true, format);
        test_support::Log_Capture log;
        EXPECT_FALSE(read_gsub_table(*font, table)) << format;
        EXPECT_EQ(font->feature_ligatures, nullptr) << format;
        EXPECT_EQ(substitute({f, f, i}), (std::vector<uint16_t>{f, f, i})) << format;
    }
}

TEST_F(Ligature_Test, CoverageFormats) {
    auto two = read_coverage_table(std::vector<uint8_t>{0, 2, 0, 2, 0, 10, 0, 20, 0, 0, 0, 30, 0, 40, 0, 11}, true);
    ASSERT_TRUE(two.has_value());
    EXPECT_EQ(coverage_index(*two, 10), 0);
    EXPECT_EQ(coverage_index(*two, 15), 5);
    EXPECT_EQ(coverage_index(*two, 31), 12);
    EXPECT_EQ(coverage_index(*two, 25), -1);
    auto one = read_coverage_table(std::vector<uint8_t>{0, 1, 0, 2, 0, 7, 0, 3}, true);
    EXPECT_EQ(coverage_index(*one, 3), 1);
    EXPECT_FALSE(read_coverage_table(std::vector<uint8_t>{0, 1, 0, 0}, true).has_value()); // empty
    EXPECT_FALSE(read_coverage_table(std::vector<uint8_t>{0, 3, 0, 0}, true).has_value()); // format 3
}

TEST_F(Ligature_Test, FlushLatinFontMovesTheCompanionRun) {
    Font* latin = load(Font_Id::Font_Bold, 12);
    font->latin_font = latin;
    font->temp_glyphs = {find_or_create_glyph_from_rune(*font, 'a'), find_or_create_glyph_from_rune(*font, 'b')};
    flush_latin_font(*font); // empty companion run: nothing changes
    EXPECT_EQ(font->temp_glyphs.size(), 2u);
    std::vector<Glyph_Data*> three = {find_or_create_glyph_from_rune(*latin, 'x'),
                                      find_or_create_glyph_from_rune(*latin, 'y'),
                                      find_or_create_glyph_from_rune(*latin, 'z')};
    latin->temp_glyphs = three;
    flush_latin_font(*font);
    ASSERT_EQ(font->temp_glyphs.size(), 5u);
    EXPECT_EQ(std::vector<Glyph_Data*>(font->temp_glyphs.begin() + 2, font->temp_glyphs.end()), three);
    EXPECT_TRUE(latin->temp_glyphs.empty());
    font->latin_font = nullptr;
}

// [SECTION] Runs, drawing, measuring

struct Text_Test : Font_Test {
    Font* font = nullptr;
    Draw_List* list = nullptr;
    void SetUp() override {
        Font_Test::SetUp();
        font = load(Font_Id::Font, 12);
        list = create_draw_list(base::heap_allocator());
        begin_draw_list(*list);
    }
    void TearDown() override {
        destroy_draw_list(list);
        Font_Test::TearDown();
    }
    Glyph_Data* glyph(int32_t cp) { return find_or_create_glyph_from_rune(*font, cp); }
};

constexpr Color white{255, 255, 255, 255};

TEST_F(Text_Test, RunsFromUtf8) {
    convert_to_temp_glyphs(font, std::string_view("a\0b", 3));
    EXPECT_EQ(font->temp_glyphs, (std::vector<Glyph_Data*>{glyph('a'), glyph('b')})); // code point 0 is dropped
    EXPECT_FLOAT_EQ(font->temp_glyphs_width_in_pixels, glyph('a')->horizontal_advance + glyph('b')->horizontal_advance);
    // Invalid bytes become U+FFFD, one per byte; a cut-short sequence too.
    for (std::string_view bad : {"\xFF", "\xC3", "\xED\xA0\x80"}) {
        convert_to_temp_glyphs(font, bad);
        ASSERT_EQ(font->temp_glyphs.size(), bad.size()) << bad.size();
        EXPECT_EQ(font->temp_glyphs[0], glyph(0xFFFD));
    }
    EXPECT_EQ(glyph(0xFFFD)->glyph_id != 0, !font->glyph_conversion_failed);
    convert_to_temp_glyphs(font, "a\xF4\x8F\xBF\xBF"); // U+10FFFF: the face lacks it
    EXPECT_TRUE(font->glyph_conversion_failed);
    convert_to_temp_glyphs(font, "\xC3\xA9");
    EXPECT_EQ(font->temp_glyphs, (std::vector<Glyph_Data*>{glyph(0xE9)}));
    EXPECT_FALSE(font->glyph_conversion_failed);
    convert_to_temp_glyphs(font, "");
    EXPECT_TRUE(font->temp_glyphs.empty());
}

TEST_F(Text_Test, PenRoundingAndTheReturnedAdvance) {
    const float measured = add_text(*list, *font, "Wave", {10.5f, 3.7f}, {0, 0, 0, 0});
    EXPECT_EQ(list->vertex_len, 0); // measuring draws nothing
    float advances = 0;
    for (int32_t cp : {'W', 'a', 'v', 'e'}) advances += glyph(cp)->horizontal_advance;
    EXPECT_FLOAT_EQ(measured, advances); // Roboto has no kerning table

    struct Case {
        float x, pen;
    };
    for (Case c : {Case{10.5f, 11}, Case{-10.5f, -11}, Case{10.49f, 10}}) {
        begin_draw_list(*list);
        float travelled = add_text(*list, *font, "Wave", {c.x, 20.5f}, white);
        EXPECT_FLOAT_EQ(travelled, measured + (c.pen - c.x)) << c.x;
        auto prims = test_support::decode_frame(*list).prims;
        ASSERT_EQ(prims.size(), 4u);
        const Glyph_Data& w = *glyph('W');
        EXPECT_FLOAT_EQ(prims[0].rect.x, c.pen + w.horizontal_bearing) << c.x;
        EXPECT_FLOAT_EQ(prims[0].rect.y, 21 - w.horizontal_ascent);
        EXPECT_FLOAT_EQ(prims[0].rect.w, w.width);
        EXPECT_EQ(prims[0].uv0, (Vec2f{w.uv0[0], w.uv0[1]}));
        EXPECT_EQ(prims[0].uv1, (Vec2f{w.uv1[0], w.uv1[1]}));
        EXPECT_EQ(prims[0].color, white);
        EXPECT_FLOAT_EQ(prims[1].rect.x, c.pen + w.horizontal_advance + glyph('a')->horizontal_bearing);
    }
    begin_draw_list(*list);
    EXPECT_EQ(add_text(*list, *font, "", {10, 10}, white), 0);
    EXPECT_EQ(add_text(*list, *font, "", {10, 10}, {0, 0, 0, 0}), 0);
    EXPECT_EQ(list->vertex_len, 0);
}

TEST_F(Text_Test, AtlasUploadsAndSlotRequests) {
    // The preload left the atlas dirty: the first text uploads it once and
    // asks for its slot once.
    add_text(*list, *font, "abc", {0, 0}, white);
    EXPECT_EQ(calls.updated, (std::vector<External_Texture_Handle>{1}));
    EXPECT_EQ(calls.slot_requests, (std::vector<External_Texture_Handle>{1}));
    auto prims = test_support::decode_frame(*list).prims;
    ASSERT_EQ(prims.size(), 3u);
    EXPECT_EQ(prims[0].texture, Texture_Id(4)); // the slot the session gave the atlas
    EXPECT_EQ(prims[0].texture_field, 4u);
    add_text(*list, *font, "cab", {0, 0}, white);
    EXPECT_EQ(calls.updated.size(), 1u); // nothing new was rasterised
    Glyph_Data* added = glyph(0x416);    // a new glyph marks the atlas dirty again
    add_text(*list, *font, "a", {0, 0}, white);
    EXPECT_EQ(calls.updated.size(), 2u);
    // Only the rows of the new glyph go up (and the row below it, which its
    // filtered edge samples), not the 4096 rows of the atlas; the texture
    // starts without texels, so the first upload begins at the top.
    ASSERT_EQ(calls.updated_rows.size(), 2u);
    EXPECT_EQ(calls.updated_rows[0].first, 0);
    EXPECT_EQ(calls.updated_rows[1], (std::pair<int32_t, int32_t>{int32_t(added->y0), int32_t(added->height) + 1}));

    // A run whose glyphs alternate between two atlases asks at every change.
    Font_Atlas* second = create_font_atlas(library);
    Glyph_Data* moved = glyph('b');
    Font_Atlas* first = moved->atlas;
    moved->atlas = second;
    calls.slot_requests.clear();
    add_text(*list, *font, "abab", {0, 0}, white);
    EXPECT_EQ(calls.slot_requests, (std::vector<External_Texture_Handle>{1, 2, 1, 2}));
    moved->atlas = first;
    // A glyph whose atlas has no texture is left out, without advancing.
    second->texture = 0;
    moved->atlas = second;
    begin_draw_list(*list);
    float with_gap = add_text(*list, *font, "aba", {0, 0}, white);
    EXPECT_EQ(test_support::decode_frame(*list).prims.size(), 2u);
    EXPECT_FLOAT_EQ(with_gap, 2 * glyph('a')->horizontal_advance);
    moved->atlas = first;
}

TEST_F(Text_Test, CaretPositions) {
    const float a = glyph('a')->horizontal_advance;
    struct Case {
        std::string_view text;
        float x;
        size_t offset;
    };
    const Case cases[] = {
        {"ab", 1000, 2},          {"ab", -5, 0},          {"ab", a / 2, 0}, // a tie keeps the lower boundary
        {"ab", a / 2 + 0.01f, 1}, {"ab", a, 1},           {"\xC3\xA9" "a", glyph(0xE9)->horizontal_advance, 2},
        {"", 10, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(string_positions_at_codepoints(*font, c.text, c.x), c.offset) << c.x;
}

TEST_F(Text_Test, KerningWithoutATableOrANeighbour) {
    EXPECT_EQ(get_kerning(*font, glyph('A'), glyph('V')), (Vec2f{0, 0})); // no kerning table in the face
    EXPECT_EQ(get_kerning(*font, nullptr, glyph('V')), (Vec2f{0, 0}));
    EXPECT_EQ(get_kerning(*font, glyph('A'), nullptr), (Vec2f{0, 0}));
}

TEST_F(Text_Test, LatinCompanionSplitsRuns) {
    Font* companion = load(Font_Id::Font_Mono, 12);
    font->latin_font = companion;
    font->use_other_font_for_latin_always = true;
    // U+00E9 is Latin but starts no companion run, so it and the space come
    // from the font; x starts a companion run.
    convert_to_temp_glyphs(font, "\xC3\xA9 x");
    EXPECT_EQ(font->temp_glyphs,
              (std::vector<Glyph_Data*>{glyph(0xE9), glyph(' '), find_or_create_glyph_from_rune(*companion, 'x')}));
    // A space joins a pending companion run only when Latin follows.
    convert_to_temp_glyphs(font, "ab c\xD0\x96");
    auto& run = font->temp_glyphs;
    ASSERT_EQ(run.size(), 5u);
    EXPECT_EQ(run[2], find_or_create_glyph_from_rune(*companion, ' '));
    EXPECT_EQ(run[4], glyph(0x416));
    // Without the always flag, an all-Latin text comes wholly from the companion.
    font->use_other_font_for_latin_always = false;
    convert_to_temp_glyphs(font, "ab");
    EXPECT_EQ(font->temp_glyphs, (std::vector<Glyph_Data*>{find_or_create_glyph_from_rune(*companion, 'a'),
                                                           find_or_create_glyph_from_rune(*companion, 'b')}));
    convert_to_temp_glyphs(font, "a\xD0\x96");
    EXPECT_EQ(font->temp_glyphs, (std::vector<Glyph_Data*>{glyph('a'), glyph(0x416)}));
    font->latin_font = nullptr;
}

// The ligature glyph `font`'s "liga" lists for `first` followed by `rest`,
// or 0.
uint16_t liga_glyph(Font& font, char32_t first, std::u32string_view rest) {
    const uint16_t head = find_or_create_glyph_from_rune(font, int32_t(first))->glyph_id;
    std::vector<uint16_t> components;
    for (char32_t c : rest) components.push_back(find_or_create_glyph_from_rune(font, int32_t(c))->glyph_id);
    for (const Font_Lookup_Table& lookup : font.feature_ligatures->lookup_tables)
        for (const Font_Lookup_Subtable& sub : lookup.subtables)
            if (const auto* sets = std::get_if<Font_Sequence_Ligature_Sets>(&sub.variant))
                for (const Font_Ligature_Set& set : sets->sets)
                    if (set.glyph_id == head)
                        for (const Font_Ligature_Table& ligature : set.ligatures)
                            if (ligature.components == components) return ligature.glyph_id_to_substitute;
    return 0;
}

// A companion's standard ligatures reach the text run and the drawn width:
// the bold UI font, whose "liga" holds "fl" and "ffl", stands in as the
// companion of the regular one.
TEST_F(Text_Test, ACompanionsLigaturesReachTheRunAndTheDrawing) {
    Font* companion = load(Font_Id::Font_Bold, 12);
    ASSERT_NE(companion->feature_ligatures, nullptr);
    const uint16_t fl = liga_glyph(*companion, 'f', U"l"), ffl = liga_glyph(*companion, 'f', U"fl");
    ASSERT_NE(fl, 0);
    ASSERT_NE(ffl, 0);
    font->latin_font = companion;
    auto ids = [&](std::string_view text) {
        convert_to_temp_glyphs(font, text);
        std::vector<uint16_t> out;
        for (const Glyph_Data* g : font->temp_glyphs) out.push_back(g->glyph_id);
        return out;
    };
    auto own = [&](Font& f, char32_t c) { return find_or_create_glyph_from_rune(f, int32_t(c))->glyph_id; };
    EXPECT_EQ(ids("Smoke flow"),
              (std::vector<uint16_t>{own(*companion, 'S'), own(*companion, 'm'), own(*companion, 'o'),
                                     own(*companion, 'k'), own(*companion, 'e'), own(*companion, ' '), fl,
                                     own(*companion, 'o'), own(*companion, 'w')}));
    EXPECT_EQ(ids("baffle"),
              (std::vector<uint16_t>{own(*companion, 'b'), own(*companion, 'a'), ffl, own(*companion, 'e')}));
    // A text with a non-Latin character is the font's own, glyph by glyph.
    EXPECT_EQ(ids("fl\xD0\x96"), (std::vector<uint16_t>{own(*font, 'f'), own(*font, 'l'), own(*font, 0x416)}));

    // Drawn with the ligature: the width is that of the substituted run.
    const float drawn = add_text(*list, *font, "flow", {0, 20}, white);
    convert_to_temp_glyphs(font, "flow");
    ASSERT_EQ(font->temp_glyphs.size(), 3u);
    float advances = 0;
    for (const Glyph_Data* g : font->temp_glyphs) advances += g->horizontal_advance;
    EXPECT_FLOAT_EQ(drawn, advances); // the face has no kerning table
    font->latin_font = nullptr;
}

} // namespace
