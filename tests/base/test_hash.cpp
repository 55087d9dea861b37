/*
 * Checks the FNV-1, FNV-1a and Adler-32 functions against known values, and checks that hashing
 * can resume from an earlier result passed as the seed.
 */
#include <gtest/gtest.h>

#include "base/hash.h"

namespace {

struct Hash_Case {
    const char* input;
    uint32_t fnv1a_32;
    uint64_t fnv1a_64;
    uint32_t fnv1_32;
    uint64_t fnv1_64;
};

// Published FNV test vectors.
const Hash_Case HASH_CASES[] = {
    {"", 0x811c9dc5u, 0xcbf29ce484222325ull, 0x811c9dc5u, 0xcbf29ce484222325ull},
    {"a", 0xe40c292cu, 0xaf63dc4c8601ec8cull, 0x050c5d7eu, 0xaf63bd4c8601b7beull},
    {"foobar", 0xbf9cf968u, 0x85944171f73967e8ull, 0x31f0b262u, 0x340d8765a4dda9c2ull},
};

TEST(Hash, FnvVectors) {
    for (const Hash_Case& c : HASH_CASES) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(base::fnv1a_32(c.input), c.fnv1a_32);
        EXPECT_EQ(base::fnv1a_64(c.input), c.fnv1a_64);
        EXPECT_EQ(base::fnv1_32(c.input), c.fnv1_32);
        EXPECT_EQ(base::fnv1_64(c.input), c.fnv1_64);
    }
}

// The result is the whole running state, so text may be hashed in pieces, provided they come in
// order.
TEST(Hash, SeedContinuesTheHash) {
    EXPECT_EQ(base::fnv1a_64("bar", base::fnv1a_64("foo")), base::fnv1a_64("foobar"));
    EXPECT_EQ(base::fnv1_32("bar", base::fnv1_32("foo")), base::fnv1_32("foobar"));
    EXPECT_EQ(base::adler32("pedia", base::adler32("Wiki")), base::adler32("Wikipedia"));
}

TEST(Hash, Adler32) {
    EXPECT_EQ(base::adler32(""), 1u);
    // The low half, 0x0398 or 920, is 1 plus the sum of the nine character codes.
    EXPECT_EQ(base::adler32("Wikipedia"), 0x11E60398u);
    // Long runs of 0xff exercise the deferred modulo.
    std::vector<uint8_t> ff(100000, 0xff);
    // This plain version reduces after each byte, so both sums stay below 65521 and fit the 16-bit
    // halves joined below.
    uint32_t a = 1, b = 0;
    for (uint8_t x : ff) {
        a = (a + x) % 65521;
        b = (b + a) % 65521;
    }
    EXPECT_EQ(base::adler32(ff), (b << 16) | a);
}

} // namespace
