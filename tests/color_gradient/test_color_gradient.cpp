/*
 * Checks a colour gradient module in three groups: its base64 text form, its sampling and its
 * files. The cases build gradients with make(), pass them through the module and compare stored
 * keys exactly and sampled colours within a tolerance. The text cases share one record layout: a
 * 4-byte header with the colour space in byte 0 and the key count in bytes 2 and 3, low byte
 * first, then 10 bytes per key. Positions and colours live in two parallel arrays, so several
 * cases make the lengths differ to pin down that an index is a key when both arrays have it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <unistd.h>

#include "base/base64.h"
#include "base/half.h"
#include "color_gradient/color_gradient.h"
#include "support/log_capture.h"
#include "platform/platform.h"

namespace {

using color_gradient::Color;
using color_gradient::Color_Gradient;
using color_gradient::Color_Space;

// Fills both arrays together, so the gradient starts with as many positions as colours; cases that
// need unequal arrays push an extra entry afterwards. Keys stay in the order given, which lets the
// tests pass unsorted ones.
Color_Gradient make(Color_Space space, std::vector<std::pair<double, Color>> keys) {
    Color_Gradient g;
    g.color_space = space;
    for (auto& [p, c] : keys) {
        g.key_positions.push_back(p);
        g.key_colors.push_back(c);
    }
    return g;
}

// Compares alpha as well as the three colour components. A tolerance of 0 asks for equal values,
// which the comparison of unsorted with sorted keys uses.
void expect_color_near(const Color& got, const Color& want, double tolerance = 1e-9) {
    for (int i = 0; i < 4; i++) EXPECT_NEAR(got[i], want[i], tolerance) << "component " << i;
}

// The components are 0 or 1, which half precision holds exactly, so these colours can be compared
// with == after a trip through the text form.
const Color BLACK{0, 0, 0, 1}, WHITE{1, 1, 1, 1}, RED{1, 0, 0, 1}, BLUE{0, 0, 1, 1}, GREEN{0, 1, 0, 1};

// [SECTION] Text form

TEST(ColorGradientText, GoldensDecodeAndReencodeExactly) {
    struct Case {
        const char* text;
        Color_Gradient gradient;
    };
    // Fixed texts pin the stored format itself: a round trip alone would still pass if encoder and
    // decoder changed in the same way.
    const Case cases[] = {
        {"AAAAAA==", make(Color_Space::sRGB, {})},
        {"AgABAAA4ADwAAAAAADw=", make(Color_Space::HSV, {{0.5, RED}})},
        {"AAACAAAAAAAAAAAAADwAPAA8ADwAPAA8", make(Color_Space::sRGB, {{0, BLACK}, {1, WHITE}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(color_gradient::to_string(c.gradient), c.text);
        Color_Gradient read;
        // Stops on failure, since the comparisons below would otherwise run on a gradient that was
        // not filled.
        ASSERT_TRUE(color_gradient::from_string(read, c.text));
        EXPECT_EQ(read.color_space, c.gradient.color_space);
        EXPECT_EQ(read.key_positions, c.gradient.key_positions);
        EXPECT_EQ(read.key_colors, c.gradient.key_colors);
        EXPECT_EQ(color_gradient::to_string(read), c.text);
    }
}

// The positions are 0.1 and then 0.05, so a reader or writer that sorted the keys would fail the
// checks by index below.
TEST(ColorGradientText, RoundTripRoundsToHalfPrecisionInStoredOrder) {
    Color_Gradient g = make(Color_Space::RGB, {{0.1, {0.3, 0.6, 0.9, 0.25}}, {0.05, GREEN}});
    Color_Gradient read;
    // Storage is reused, old keys are replaced.
    read.key_positions = {7, 8, 9};
    read.key_colors = {RED, RED, RED};
    ASSERT_TRUE(color_gradient::from_string(read, color_gradient::to_string(g)));
    EXPECT_EQ(read.color_space, Color_Space::RGB);
    ASSERT_EQ(read.key_positions.size(), 2u);
    ASSERT_EQ(read.key_colors.size(), 2u);
    // Halves between 1/16 and 1/8 are 2^-14 apart: 0.1 * 16384 = 1638.4 rounds to 1638, and 1638 /
    // 16384 = 0.0999755859375.
    EXPECT_EQ(read.key_positions[0], 0.0999755859375); // nearest half to 0.1
    EXPECT_NE(read.key_positions[0], 0.1);
    EXPECT_EQ(read.key_positions[1], base::f16_to_f64(base::f64_to_f16(0.05)));
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(read.key_colors[0][i], base::f16_to_f64(base::f64_to_f16(g.key_colors[0][i])));
    EXPECT_EQ(read.key_colors[1], GREEN);
}

TEST(ColorGradientText, AnyColorSpaceByteIsStored) {
    // A count of 0 makes the 4-byte header a complete record. The value 200 must come through
    // unchanged instead of being refused or mapped to a known space.
    std::vector<uint8_t> record = {200, 0, 0, 0};
    Color_Gradient g;
    ASSERT_TRUE(color_gradient::from_string(g, base::base64_encode(record)));
    EXPECT_EQ(uint8_t(g.color_space), 200);
}

TEST(ColorGradientText, MalformedTextsFailAndLeaveTheGradientAsItWas) {
    // Builds a header that announces `count` keys, followed by `key_bytes` filler bytes, so the
    // announced and the actual length can disagree. A count of 3 needs 30 key bytes, so 20 must
    // fail; 65535 would need 655,350.
    auto record = [](uint16_t count, size_t key_bytes) {
        std::vector<uint8_t> r = {2, 0, uint8_t(count & 0xff), uint8_t(count >> 8)};
        r.resize(4 + key_bytes, 0x3c);
        return base::base64_encode(r);
    };
    const std::pair<const char*, std::string> cases[] = {
        {"empty text", ""},
        {"two bytes", base::base64_encode(std::vector<uint8_t>{0, 0})},
        {"not base64", "AAAA!A=="},
        {"bad padding", "AAAAAA="},
        {"count 1, no key bytes", record(1, 0)},
        {"count 1, 9 key bytes", record(1, 9)},
        {"count 3, two keys", record(3, 20)},
        {"count 65535, one key", record(65535, 10)},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        // Starts each case from a filled gradient, so a partial write by the failed read would
        // show in one of the three checks below.
        Color_Gradient g = make(Color_Space::Constant, {{0.25, RED}, {0.75, BLUE}});
        EXPECT_FALSE(color_gradient::from_string(g, text));
        EXPECT_EQ(g.color_space, Color_Space::Constant);
        EXPECT_EQ(g.key_positions, (std::vector<double>{0.25, 0.75}));
        EXPECT_EQ(g.key_colors, (std::vector<Color>{RED, BLUE}));
    }
}

TEST(ColorGradientText, TrailingBytesAfterTheAnnouncedKeysAreIgnored) {
    // One announced key needs 4 + 10 = 14 bytes and the record has 16, so the two 9s at the end
    // are left over.
    std::vector<uint8_t> record = {0, 0, 1, 0, 0, 0x38, 0, 0x3c, 0, 0, 0, 0, 0, 0x3c, 9, 9};
    Color_Gradient g;
    ASSERT_TRUE(color_gradient::from_string(g, base::base64_encode(record)));
    EXPECT_EQ(g.key_positions, std::vector<double>{0.5});
    EXPECT_EQ(g.key_colors, std::vector<Color>{RED});
}

TEST(ColorGradientText, MoreThan1024KeysWriteTheFirst1024) {
    Color_Gradient g;
    for (int i = 0; i < 1500; i++) {
        // For i below 1024, i / 2048 needs at most 10 significant bits and passes through half
        // precision unchanged, which allows the exact comparison of the last position below.
        g.key_positions.push_back(i / 2048.0);
        g.key_colors.push_back({0.5, 0.25, 0.125, 1});
    }
    // Has to exist before to_string runs, because the message is logged during that call.
    test_support::Log_Capture log;
    std::string text = color_gradient::to_string(g);
    EXPECT_TRUE(log.contains("Color gradient has 1500 keys; only the first 1024 are kept in its text form"));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(base::base64_decode(text, bytes));
    EXPECT_EQ(bytes.size(), 4u + 10u * 1024u);
    Color_Gradient read;
    ASSERT_TRUE(color_gradient::from_string(read, text));
    ASSERT_EQ(read.key_positions.size(), 1024u);
    EXPECT_EQ(read.key_positions[1023], 1023 / 2048.0);
}

TEST(ColorGradientText, UnequalArraysWriteOnlyCompleteKeys) {
    // Both gradients hold two complete keys plus one unpaired entry, so both must give the text of
    // the plain black to white gradient.
    Color_Gradient more_positions = make(Color_Space::sRGB, {{0, BLACK}, {1, WHITE}});
    more_positions.key_positions.push_back(0.5);
    Color_Gradient more_colors = make(Color_Space::sRGB, {{0, BLACK}, {1, WHITE}});
    more_colors.key_colors.push_back(RED);
    EXPECT_EQ(color_gradient::to_string(more_positions), "AAACAAAAAAAAAAAAADwAPAA8ADwAPAA8");
    EXPECT_EQ(color_gradient::to_string(more_colors), "AAACAAAAAAAAAAAAADwAPAA8ADwAPAA8");
}

TEST(ColorGradientText, ReadsGradientsLargerThanTheEncoderRecord) {
    // The count 2000 is split into 0xD0 and 0x07. The limit of 1024 keys belongs to writing; the
    // reader must accept all 2000.
    std::vector<uint8_t> record = {1, 0, uint8_t(2000 & 0xff), uint8_t(2000 >> 8)};
    record.resize(4 + 2000 * 10, 0);
    Color_Gradient g;
    ASSERT_TRUE(color_gradient::from_string(g, base::base64_encode(record)));
    EXPECT_EQ(g.key_positions.size(), 2000u);
    EXPECT_EQ(g.key_colors.size(), 2000u);
}

// [SECTION] Sampling

TEST(ColorGradientSample, ColorSpaceSamples) {
    // RGB blends in linear light: black and white are 0 and 1 there, their mean is 0.5, and
    // raising that to 1 / 2.2 gives the expected component.
    const double rgb_mid = std::pow(0.5, 1 / 2.2); // about 0.7297
    struct Case {
        const char* name;
        Color_Gradient gradient;
        double x;
        Color want;
    };
    // Hues blend the shorter way round the circle: red at 0 and blue at 2/3 meet at 5/6, magenta,
    // while red and green at 1/3 meet at 1/6, yellow. A Constant key holds from its own position
    // up to the next one, so 0.5 already gives green and 0.4999 still red. An unknown space gives
    // zeros between keys, yet at the end key the key's own colour comes back, since nothing is
    // blended there.
    const Case cases[] = {
        {"sRGB blend", make(Color_Space::sRGB, {{0, BLACK}, {1, WHITE}}), 0.5, {0.5, 0.5, 0.5, 1}},
        {"sRGB blends alpha", make(Color_Space::sRGB, {{0, {1, 0, 0, 0}}, {1, RED}}), 0.25, {1, 0, 0, 0.25}},
        {"RGB blend in linear light", make(Color_Space::RGB, {{0, BLACK}, {1, WHITE}}), 0.5,
         {rgb_mid, rgb_mid, rgb_mid, 1}},
        {"HSV red to blue crosses the seam through magenta", make(Color_Space::HSV, {{0, RED}, {1, BLUE}}), 0.5,
         {1, 0, 1, 1}},
        {"HSV red to green goes through yellow", make(Color_Space::HSV, {{0, RED}, {1, GREEN}}), 0.5, {1, 1, 0, 1}},
        {"HSV blue to red (swapped hues) also through magenta", make(Color_Space::HSV, {{0, BLUE}, {1, RED}}), 0.5,
         {1, 0, 1, 1}},
        {"Constant at an inner key", make(Color_Space::Constant, {{0, RED}, {0.5, GREEN}, {1, BLUE}}), 0.5, GREEN},
        {"Constant just below an inner key", make(Color_Space::Constant, {{0, RED}, {0.5, GREEN}, {1, BLUE}}),
         0.4999, RED},
        {"one key everywhere (below)", make(Color_Space::HSV, {{0.5, RED}}), -3, RED},
        {"one key everywhere (at)", make(Color_Space::HSV, {{0.5, RED}}), 0.5, RED},
        {"one key everywhere (above)", make(Color_Space::HSV, {{0.5, RED}}), 7, RED},
        {"no extrapolation below", make(Color_Space::sRGB, {{0.2, BLACK}, {0.8, WHITE}}), 0.1, BLACK},
        {"no extrapolation above", make(Color_Space::sRGB, {{0.2, BLACK}, {0.8, WHITE}}), 0.9, WHITE},
        {"no keys: grey ramp", make(Color_Space::sRGB, {}), 0.25, {0.25, 0.25, 0.25, 1}},
        {"unknown colour space between keys", make(Color_Space(9), {{0, RED}, {1, BLUE}}), 0.5, {0, 0, 0, 0}},
        {"unknown colour space at an end key", make(Color_Space(9), {{0, RED}, {1, BLUE}}), 1, BLUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_color_near(color_gradient::get_color(c.gradient, c.x), c.want);
    }
    // Ties the computed expectation to a literal, so a slip in the formula above does not go
    // unnoticed.
    EXPECT_NEAR(rgb_mid, 0.7297, 1e-4);
}

TEST(ColorGradientSample, UnsortedKeysSampleLikeSortedOnes) {
    Color_Gradient sorted = make(Color_Space::sRGB, {{0, RED}, {0.5, GREEN}, {1, BLUE}});
    Color_Gradient unsorted = make(Color_Space::sRGB, {{1, BLUE}, {0, RED}, {0.5, GREEN}});
    // 1/64 is exact in binary, so x lands exactly on the keys at 0, 0.5 and 1 as well as between
    // them, and the range also runs past both ends.
    for (double x = -0.25; x <= 1.25; x += 1.0 / 64) {
        SCOPED_TRACE(x);
        expect_color_near(color_gradient::get_color(unsorted, x), color_gradient::get_color(sorted, x), 0);
    }
}

TEST(ColorGradientSample, UnequalArraysUseOnlyCompleteKeys) {
    // Colours are missing: position 0.5 has none, so it is not a key.
    Color_Gradient missing_colors = make(Color_Space::sRGB, {{0, BLACK}, {1, WHITE}});
    missing_colors.key_positions.push_back(0.5);
    expect_color_near(color_gradient::get_color(missing_colors, 0.75), {0.75, 0.75, 0.75, 1});
    // No colours at all but positions: the grey ramp.
    Color_Gradient no_colors;
    no_colors.key_positions = {0, 1};
    // Without a complete key the three colour components are x itself and alpha is 1.
    expect_color_near(color_gradient::get_color(no_colors, 0.25), {0.25, 0.25, 0.25, 1});
    // Colours without positions are not keys either.
    Color_Gradient no_positions;
    no_positions.key_colors = {RED, BLUE};
    expect_color_near(color_gradient::get_color(no_positions, 0.4), {0.4, 0.4, 0.4, 1});
    // Sampled beyond the single position, where the unpaired blue would be the likely answer if it
    // were taken for a key.
    Color_Gradient extra_color = make(Color_Space::Constant, {{0, RED}});
    extra_color.key_colors.push_back(BLUE);
    expect_color_near(color_gradient::get_color(extra_color, 2), RED);
}

TEST(ColorGradientSample, NanPositionsAndPositionsStayInBounds) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The NaN keys sit before, between and after the real ones. Comparisons with NaN are false
    // whichever way round, so they can upset an ordering or a search; the result must still match
    // a gradient with just black at 0 and white at 1.
    Color_Gradient g = make(Color_Space::sRGB, {{nan, RED}, {0, BLACK}, {nan, GREEN}, {1, WHITE}, {nan, BLUE}});
    expect_color_near(color_gradient::get_color(g, 0.5), {0.5, 0.5, 0.5, 1});
    expect_color_near(color_gradient::get_color(g, -1), BLACK);
    Color c = color_gradient::get_color(g, nan); // some key's colour, read in bounds
    // Each key has alpha 1, so this holds whichever key is picked, while an all-zero colour would
    // fail.
    EXPECT_EQ(c[3], 1);
    Color_Gradient all_nan = make(Color_Space::HSV, {{nan, RED}, {nan, BLUE}});
    EXPECT_EQ(color_gradient::get_color(all_nan, 0.5)[3], 1);
}

TEST(ColorGradientSample, ToHsv) {
    struct Case {
        std::array<double, 3> rgb, hsv;
    };
    // Hue is counted in turns, from 0 up to but not including 1. For {1, 0, 0.5} red is the
    // largest component and (0 - 0.5) / 1 / 6 = -1/12, which must wrap to 11/12. Grey and black
    // have no hue of their own and report 0.
    const Case cases[] = {
        {{1, 0, 0}, {0, 1, 1}},           {{0, 1, 0}, {1.0 / 3, 1, 1}},    {{0, 0, 1}, {2.0 / 3, 1, 1}},
        {{1, 0, 1}, {5.0 / 6, 1, 1}},     {{1, 0, 0.5}, {11.0 / 12, 1, 1}}, {{0.5, 0.5, 0.5}, {0, 0, 0.5}},
        {{0, 0, 0}, {0, 0, 0}},           {{0.5, 0.25, 0}, {1.0 / 12, 1, 0.5}},
    };
    for (const Case& c : cases) {
        std::array<double, 3> got = color_gradient::to_hsv(c.rgb);
        for (int i = 0; i < 3; i++) EXPECT_NEAR(got[i], c.hsv[i], 1e-12) << c.rgb[0] << c.rgb[1] << c.rgb[2];
        EXPECT_GE(got[0], 0);
        EXPECT_LT(got[0], 1);
    }
}

// [SECTION] Gradient files

TEST(ColorGradientFile, SavesTheTextAndLoadsItBack) {
    // mkdtemp replaces the X characters in place, so the template has to be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/mv_gradient_XXXXXX";
    std::string dir = mkdtemp(tmpl);
    std::string path = dir + "/fire.mrvcg";
    Color_Gradient g = make(Color_Space::sRGB, {{0, BLACK}, {1, WHITE}});
    ASSERT_TRUE(color_gradient::save_color_gradient_file(path, g));
    std::string content;
    ASSERT_TRUE(platform::read_entire_file(path, content));
    // The file is the bare text form without a line end, the same string as in the golden cases.
    EXPECT_EQ(content, "AAACAAAAAAAAAAAAADwAPAA8ADwAPAA8");

    // A file edited by hand may end with a line feed.
    std::string text = "AgABAAA4ADwAAAAAADw=\r\n";
    ASSERT_TRUE(platform::write_file_atomic(path, {reinterpret_cast<const uint8_t*>(text.data()), text.size()}));
    Color_Gradient read;
    ASSERT_TRUE(color_gradient::load_color_gradient_file(path, read));
    EXPECT_EQ(read.color_space, Color_Space::HSV);
    EXPECT_EQ(read.key_colors, std::vector<Color>{RED});

    test_support::Log_Capture log;
    text = "not a gradient";
    ASSERT_TRUE(platform::write_file_atomic(path, {reinterpret_cast<const uint8_t*>(text.data()), text.size()}));
    EXPECT_FALSE(color_gradient::load_color_gradient_file(path, read));
    EXPECT_TRUE(log.contains("'" + path + "' is not a color gradient file"));
    // The failed load must leave the red key from the previous load in place.
    EXPECT_EQ(read.key_colors, std::vector<Color>{RED});
    EXPECT_FALSE(color_gradient::load_color_gradient_file(dir + "/missing.mrvcg", read));
    EXPECT_TRUE(log.contains("Could not read color gradient file '" + dir + "/missing.mrvcg': the file does not exist"));
    // rmdir removes a directory only when it is empty, so the file has to go first.
    std::remove(path.c_str());
    rmdir(dir.c_str());
}

} // namespace
