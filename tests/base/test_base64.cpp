/*
 * Checks the base64 encoder and decoder against published vectors, against each other over many
 * lengths, and against text that must be refused. The decoder returns a bool and writes through an
 * output vector, so two tests fill that vector beforehand to see whether it is replaced or left
 * alone.
 */
#include <gtest/gtest.h>

#include "base/base64.h"
#include "base/hash.h"

namespace {

std::vector<uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

TEST(Base64, Rfc4648Vectors) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (auto [plain, encoded] : cases) {
        SCOPED_TRACE(plain);
        EXPECT_EQ(base::base64_encode(bytes(plain)), encoded);
        // Old content shows that a successful decode replaces the vector instead of appending to
        // it; for the empty case it must end up empty.
        std::vector<uint8_t> out = {1, 2, 3};
        ASSERT_TRUE(base::base64_decode(encoded, out));
        EXPECT_EQ(out, bytes(plain));
    }
}

TEST(Base64, RoundTripsEveryByteAndLength) {
    std::vector<uint8_t> data;
    // Lengths 0 to 299 cover each remainder modulo 3. As 37 is odd, the first 256 pushed values
    // are all different, so every byte value occurs.
    for (int n = 0; n < 300; n++) {
        std::vector<uint8_t> out;
        ASSERT_TRUE(base::base64_decode(base::base64_encode(data), out)) << n;
        ASSERT_EQ(out, data) << n;
        data.push_back(uint8_t(n * 37 + 11));
    }
}

TEST(Base64, RefusesMalformedTextAndKeepsTheOutput) {
    const char* bad[] = {
        "Zg=",      // length not a multiple of 4
        "Zg",       // missing padding
        "Z===",     // three padding characters
        "Zg==Zg==", // padding inside the text
        "Zm9v!A==", // character outside the alphabet
        "Zm9 ",     // blank
        "Zh==",     // unused bits not zero
        "Zm9=",     // unused bits not zero
        "AB=C",     // '=' before a data character
        "====",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        std::vector<uint8_t> out = {7};
        EXPECT_FALSE(base::base64_decode(text, out));
        EXPECT_EQ(out, std::vector<uint8_t>{7});
    }
    std::vector<uint8_t> out;
    // The explicit length keeps the text after the NUL. Eight characters is a multiple of 4, so
    // the refusal has to come from the NUL itself.
    std::string with_nul("Zm9v\0AAA", 8);
    EXPECT_FALSE(base::base64_decode(with_nul, out));
}

} // namespace
