// The shared text, time, rectangle and colour utilities, and search matching.

#include <gtest/gtest.h>

#include <cmath>

#include "font_fixture.h"
#include "qui2/common.h"
#include "qui2/renderer/draw.h"
#include "qui2/search.h"

namespace {

using namespace qui2;

using Common_Text = test_fonts::Font_Test;

// Pins the results of small pure helpers against literal expected values, mostly by looping over
// local case tables. The two font-based tests load a font through the shared fixture and take
// their widths from get_text_width, so the limits they pass follow the loaded font instead of
// being fixed pixel counts. Match ranges are half-open byte offsets into the searched text, which
// is why a two-byte accented letter moves the end of a range by two.
TEST_F(Common_Text, EllipsisKeepsWhatFitsAndCutsAtCodePoints) {
    Font* font = load(Font_Id::Font, 12);
    ASSERT_NE(font, nullptr);
    // The accented letter fills bytes 7 and 8, so a prefix of 8 bytes would end between its lead
    // byte and its continuation byte.
    const std::string text = "Smoke d\xC3\xA9tail";
    const int32_t full = get_text_width(text, *font);
    EXPECT_EQ(truncate_with_ellipsis(*font, text, full), text) << "a text that fits is unchanged";
    EXPECT_EQ(truncate_with_ellipsis(*font, text, 0), "...") << "nothing fits";
    // The sweep starts at the width of the dots, because below it the dots alone are already too
    // wide and the bound on prefix plus dots could not hold. It stops short of the full width,
    // where the text comes back whole without dots.
    const int32_t dots = get_text_width("...", *font);
    for (int32_t w = dots; w < full; w += 3) {
        const std::string got = truncate_with_ellipsis(*font, text, w);
        ASSERT_GE(got.size(), 3u);
        ASSERT_EQ(got.substr(got.size() - 3), "...");
        const std::string prefix = got.substr(0, got.size() - 3);
        EXPECT_EQ(text.compare(0, prefix.size(), prefix), 0);
        // Prefix and dots are measured apart and added, so the limit covers the dots as well as
        // the kept text.
        EXPECT_LE(get_text_width(prefix, *font) + dots, w) << w;
        EXPECT_NE(prefix.size(), 8u) << "never inside the two bytes of the accented letter";
    }
}

TEST_F(Common_Text, LinesBreakAtWhiteSpaceOnly) {
    Font* font = load(Font_Id::Font, 12);
    ASSERT_NE(font, nullptr);
    using Lines = std::vector<std::string_view>;
    // At width 0 even the first word does not fit, so the break comes before it and leaves an
    // empty first line. White space stays at the end of the line it follows, so joining the lines
    // gives back the input.
    EXPECT_EQ(format_to_lines(*font, "a b", 0), (Lines{"", "a ", "b"}));
    EXPECT_EQ(format_to_lines(*font, "one\ntwo", 10000), (Lines{"one\n", "two"}));
    // Empty input gives no line at all, while a text ending in a newline gives one more, empty
    // line after it.
    EXPECT_EQ(format_to_lines(*font, "", 100), Lines{});
    EXPECT_EQ(format_to_lines(*font, "end\n", 10000), (Lines{"end\n", ""}));
    // Wrapping at the width of "alpha beta ": the third word moves down.
    const int32_t w = get_text_width("alpha beta ", *font);
    // A line exactly as wide as the limit still fits, and its trailing space counts towards that
    // width.
    EXPECT_EQ(format_to_lines(*font, "alpha beta gamma", w), (Lines{"alpha beta ", "gamma"}));
    // A word wider than the line stands alone.
    EXPECT_EQ(format_to_lines(*font, "x enormousword y", get_text_width("x y", *font)),
              (Lines{"x ", "enormousword ", "y"}));
}

TEST(Common, TitleCaseDurationsAndRelativeTimes) {
    // Underscores and hyphens become spaces and the first letter of a word is raised. The other
    // letters keep their case, so "mIxed" turns into "MIxed" and not "Mixed".
    EXPECT_EQ(title_case("export_image-sequence"), "Export Image Sequence");
    EXPECT_EQ(title_case("node_graph"), "Node Graph");
    EXPECT_EQ(title_case("x-ray tool"), "X Ray Tool");
    EXPECT_EQ(title_case(" leading"), " Leading");
    EXPECT_EQ(title_case("keep mIxed"), "Keep MIxed");
    EXPECT_EQ(title_case("\xC3\xA9t\xC3\xA9"), "\xC3\x89t\xC3\xA9") << "Unicode simple upper case";

    struct Case {
        int64_t seconds, units;
        const char* want;
    };
    // The second number caps how many units are printed. 3930 seconds are 1 hour, 5 minutes and 30
    // seconds, so a cap of 2 drops the 30 seconds. Units that are zero are skipped without using
    // up the cap: 3 days and 5 seconds prints both. The sign is ignored, and zero still prints a
    // unit.
    for (const Case c : {Case{3930, 2, "1 hour 5 minutes"}, Case{3930, 1, "1 hour"}, Case{172800, 2, "2 days"},
                         Case{59, 2, "59 seconds"}, Case{0, 2, "0 seconds"}, Case{-3600, 1, "1 hour"},
                         Case{61, 2, "1 minute 1 second"}, Case{86400 * 3 + 5, 2, "3 days 5 seconds"}})
        EXPECT_EQ(time_remaining_to_string(c.seconds, c.units), c.want) << c.seconds;

    // Times here are in nanoseconds, unlike the whole seconds above. A distance prints one unit,
    // rounded down, so 90 seconds read as "1 minute ago"; a time later than now reads "from now".
    const int64_t now = 1'800'000'000'000'000'000;
    EXPECT_EQ(time_distance_to_string(now, now), "just now");
    EXPECT_EQ(time_distance_to_string(now - 900'000'000, now), "just now") << "under a second";
    EXPECT_EQ(time_distance_to_string(now - 90'000'000'000, now), "1 minute ago");
    EXPECT_EQ(time_distance_to_string(now + 7'200'000'000'000, now), "2 hours from now");
}

TEST(Common, AlignRectAndColourRoundTrips) {
    const Rect r{7, 9, 100, 50};
    // The odd width leaves 901 free pixels beside the 100 wide rectangle, so centring has to
    // round: 901 / 2 gives 450. Vertically 650 are free, which gives 325.
    const Rect c{0, 0, 1001, 700};
    struct Case {
        Anchor anchor;
        int32_t x, y;
    };
    for (const Case k : {Case{Anchor::Center, 450, 325}, Case{Anchor::Top, 450, 0}, Case{Anchor::Left, 0, 325},
                         Case{Anchor::Bottom, 450, 650}, Case{Anchor::Right, 901, 325}, Case{Anchor::Top_Left, 0, 0},
                         Case{Anchor::Top_Right, 901, 0}, Case{Anchor::Bottom_Left, 0, 650},
                         Case{Anchor::Bottom_Right, 901, 650}})
        EXPECT_EQ(align_rect(r, c, k.anchor, {0, 0}), (Rect{k.x, k.y, 100, 50})) << int(k.anchor);
    // The offset is added after the anchoring: 450 + 3 and 325 - 4. For an unknown anchor it is
    // added to the rectangle's own position, 7 + 1 and 9 + 1.
    EXPECT_EQ(align_rect(r, c, Anchor::Center, {3, -4}), (Rect{453, 321, 100, 50}));
    EXPECT_EQ(align_rect(r, c, Anchor(99), {1, 1}), (Rect{8, 10, 100, 50})) << "an unknown anchor keeps the place";

    struct Hsv_Case {
        std::array<double, 3> rgb, hsv;
    };
    // Hue runs from 0 to 1 and not in degrees. For {0.2, 0.7, 0.4} the spread is 0.5 and green is
    // largest, so the hue is (2 + (0.4 - 0.2) / 0.5) / 6 = 0.4 and the saturation 0.5 / 0.7. Grey
    // has no spread, and its hue and saturation are 0 instead of a division by zero.
    for (const Hsv_Case k : {Hsv_Case{{1, 0, 0}, {0, 1, 1}}, Hsv_Case{{0, 0, 1}, {2.0 / 3, 1, 1}},
                             Hsv_Case{{1, 0, 1}, {5.0 / 6, 1, 1}}, Hsv_Case{{0.5, 0.5, 0.5}, {0, 0, 0.5}},
                             Hsv_Case{{0.2, 0.7, 0.4}, {0.4, 5.0 / 7, 0.7}}}) {
        const auto hsv = rgb_to_hsv(k.rgb);
        const auto back = hsv_to_rgb(hsv);
        for (int i = 0; i < 3; i++) {
            EXPECT_NEAR(hsv[size_t(i)], k.hsv[size_t(i)], 1e-12) << i;
            EXPECT_NEAR(back[size_t(i)], k.rgb[size_t(i)], 1e-12) << i;
        }
    }
    const auto a = hsv_to_rgb({0.25, 0.6, 0.8}), b = hsv_to_rgb({1.25, 0.6, 0.8});
    for (int i = 0; i < 3; i++) EXPECT_NEAR(a[size_t(i)], b[size_t(i)], 1e-12) << "h and h + 1 are one colour";
    // With value 0 the result is exactly black whatever the hue and saturation, so this compares
    // without a tolerance.
    EXPECT_EQ(hsv_to_rgb({0.3, 1, 0}), (std::array<double, 3>{0, 0, 0}));
}

TEST(Search, WordsMatchAnywhereAndRangesComeBackSorted) {
    using Ranges = std::vector<std::array<int64_t, 2>>;
    struct Case {
        const char* text;
        const char* search;
        bool matched;
        Ranges ranges;
    };
    // The search splits into words at spaces and punctuation, underscore included, and all of them
    // must occur, in any order. A search without words matches with no ranges. Overlapping hits
    // merge, as "a" inside "ab" does, but touching ones stay apart: "aa" in "aaaa" gives {0, 2}
    // and {2, 4}. Case is ignored for ASCII letters only, so a capital accented letter does not
    // match its small form.
    const Case cases[] = {
        {"Colored Smoke", "Smoke Col", true, {{0, 3}, {8, 13}}},
        {"Colored Smoke", "", true, {}},
        {"Colored Smoke", " ,;- ", true, {}},
        {"Colored Smoke", "smoke fire", false, {}},
        {"ab", "ab a", true, {{0, 2}}},
        {"aaaa", "aa", true, {{0, 2}, {2, 4}}},
        {"aaa", "aa", true, {{0, 2}}},
        {"graph of the node", "node-graph", true, {{0, 5}, {13, 17}}},
        {"node_graph", "node_graph", true, {{0, 4}, {5, 10}}},
        {"\xC3\x89t\xC3\xA9", "\xC3\xA9t\xC3\xA9", false, {}},
        {"\xC3\x89t\xC3\xA9", "\xC3\x89T", true, {{0, 3}}},
    };
    for (const Case& c : cases) {
        const Search_Match_Result r = search_match(c.text, c.search);
        EXPECT_EQ(r.matched, c.matched) << c.text << " / " << c.search;
        EXPECT_EQ(r.ranges, c.ranges) << c.text << " / " << c.search;
    }
}

TEST(Fuzzy_Match, ScoresRangesCaseWhiteSpaceAndInvalidBytes) {
    using Ranges = std::vector<std::array<int64_t, 2>>;
    struct Case {
        const char* query;
        const char* label;
        bool matched;
        int64_t score;
        Ranges ranges;
    };
    // Query characters are taken at their first possible place, from left to right. Within a run
    // the matches score 0, 10, 20 and so on, so "hardreset" earns 360 and loses 2 for the
    // capitals. A character skipped before a later match costs 10; what follows the last match
    // costs 1 per character after the first. "h r" thus gives -1 for the H, -10 for the a and -6
    // for the seven characters left, -17 in all.
    const Case cases[] = {
        // 0 + 10 + 20, -1 for the case of R, -1 for the t after the e.
        {"res", "Reset", true, 28, {{0, 3}}},
        // H and a cost 10, r starts a run, d and R cost 10, es scores 0 + 10, the t costs 1.
        {"res", "Hard Reset", true, -31, {{2, 3}, {6, 8}}},
        // The space inside the label is skipped and belongs to the one run.
        {"hardreset", "Hard Reset", true, 358, {{0, 10}}},
        {"res", "res", true, 30, {{0, 3}}},
        {"RES", "res", true, 27, {{0, 3}}},
        // White space in the query is skipped too; trailing white space finds nothing more.
        {"h r", "Hard Reset", true, -17, {{0, 1}, {2, 3}}},
        {"res ", "Reset", true, 28, {{0, 3}}},
        // Leading white space of the label belongs to the first run.
        {"res", "  Reset", true, 28, {{0, 5}}},
        // Unicode simple lower-case mapping.
        {"\xC3\xA9t", "\xC3\x89t\xC3\xA9", true, 9, {{0, 3}}},
        // An invalid byte reads as U+FFFD and takes one byte.
        {"ab", "a\xFF" "b", true, -10, {{0, 1}, {2, 3}}},
        {"a\xFE", "a\xFF", true, 10, {{0, 2}}},
        {"xyz", "Reset", false, 0, {}},
        {"resets", "Reset", false, 0, {}},
        {"a", "", false, 0, {}},
        {"", "abc", true, -2, {}},
    };
    for (const Case& c : cases) {
        const Fuzzy_Match_Result r = fuzzy_match(c.query, c.label);
        EXPECT_EQ(r.matched, c.matched) << c.query << " / " << c.label;
        // Score and ranges of a failed match are not compared, so the zeros in those rows are only
        // fillers.
        if (!c.matched) continue;
        EXPECT_EQ(r.score, c.score) << c.query << " / " << c.label;
        EXPECT_EQ(r.ranges, c.ranges) << c.query << " / " << c.label;
    }
}

} // namespace
