/*
 * Checks UTF-8 decoding, encoding and the white space test. Decoding yields a code point and the
 * number of bytes it took. Malformed input yields UTF8_INVALID with width 1, so a caller that
 * advances by the width always moves on and can pick up again at the next byte.
 */
#include "base/utf8.h"

#include <gtest/gtest.h>

namespace {

struct Decode_Case {
    const char* what;
    // A view carries its own length, which the nul case needs: taken as a C string, it would be
    // empty.
    std::string_view text;
    int32_t code_point;
    size_t width;
};

TEST(Utf8, DecodeTable) {
    using namespace std::string_view_literals;
    // For two bytes, C3 A9 gives (3 << 6) | 0x29 = 0xE9. Among the refused ones, C0 AF would spell
    // 0x2F in too many bytes, ED A0 80 would be 0xD800, and F4 90 80 80 would be 0x110000.
    const Decode_Case cases[] = {
        {"ascii", "A", 'A', 1},
        {"nul", "\0"sv, 0, 1},
        {"two bytes", "\xC3\xA9", 0xE9, 2},
        {"three bytes", "\xE2\x82\xAC", 0x20AC, 3},
        {"four bytes", "\xF0\x9F\x94\xA5", 0x1F525, 4},
        {"highest", "\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", base::UTF8_INVALID, 1},
        {"overlong slash", "\xC0\xAF", base::UTF8_INVALID, 1},
        {"overlong three", "\xE0\x80\xAF", base::UTF8_INVALID, 1},
        {"surrogate", "\xED\xA0\x80", base::UTF8_INVALID, 1},
        {"lone continuation", "\x80", base::UTF8_INVALID, 1},
        {"cut short", "\xE2\x82", base::UTF8_INVALID, 1},
        {"bad continuation", "\xE2\x28\xA1", base::UTF8_INVALID, 1},
        {"five-byte lead", "\xF8\x88\x80\x80\x80", base::UTF8_INVALID, 1},
    };
    for (const Decode_Case& c : cases) {
        SCOPED_TRACE(c.what);
        // No decode yields 99, so a width left unwritten is noticed.
        size_t width = 99;
        EXPECT_EQ(base::utf8_decode(c.text, 0, &width), c.code_point);
        EXPECT_EQ(width, c.width);
    }
}

TEST(Utf8, DecodeStopsAtTheEndOfTheView) {
    // The lead byte announces three bytes but the view holds two: no read past it.
    std::string_view text("\xE2\x82\xAC", 2);
    size_t width = 0;
    // The missing byte does sit in memory just past the view, so a decoder that ran over would
    // return 0x20AC here.
    EXPECT_EQ(base::utf8_decode(text, 0, &width), base::UTF8_INVALID);
    EXPECT_EQ(width, 1u);
}

TEST(Utf8, EncodeDecodeRoundTripEveryScalarValue) {
    for (int32_t cp = 0; cp <= 0x10FFFF; cp++) {
        // Surrogates are not scalar values and the decoder refuses them, so they cannot round
        // trip.
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        std::string s;
        base::utf8_append(s, cp);
        size_t width = 0;
        ASSERT_EQ(base::utf8_decode(s, 0, &width), cp);
        ASSERT_EQ(width, s.size());
    }
}

TEST(Utf8, WhiteSpaceSet) {
    for (int32_t cp : {0x09, 0x0A, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000})
        EXPECT_TRUE(base::is_unicode_white_space(cp)) << cp;
    // Several of these are neighbours of accepted values: 0x08 and 0x0E enclose the control range,
    // and 0x200B follows 0x200A. The marker for malformed input must not count as a blank either.
    for (int32_t cp : {0x08, 0x0E, int32_t('a'), 0x200B, 0xFEFF, 0x180E, base::UTF8_INVALID})
        EXPECT_FALSE(base::is_unicode_white_space(cp)) << cp;
}

} // namespace
