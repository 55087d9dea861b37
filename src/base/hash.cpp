/*
 * Computes FNV and Adler-32 checksums byte by byte from a seed; passing one call's result as the
 * next call's seed gives the same value as hashing the joined data.
 */
#include "base/hash.h"

namespace base {

uint32_t fnv1a_32(std::span<const uint8_t> data, uint32_t seed) {
    uint32_t h = seed;
    for (uint8_t b : data) {
        h ^= b;
        h *= FNV32_PRIME;
    }
    return h;
}

uint64_t fnv1a_64(std::span<const uint8_t> data, uint64_t seed) {
    uint64_t h = seed;
    for (uint8_t b : data) {
        h ^= b;
        h *= FNV64_PRIME;
    }
    return h;
}

uint32_t fnv1_32(std::span<const uint8_t> data, uint32_t seed) {
    uint32_t h = seed;
    for (uint8_t b : data) {
        // Multiplies before the XOR, the reverse of the fnv1a functions, so the results are not
        // interchangeable.
        h *= FNV32_PRIME;
        h ^= b;
    }
    return h;
}

uint64_t fnv1_64(std::span<const uint8_t> data, uint64_t seed) {
    uint64_t h = seed;
    for (uint8_t b : data) {
        h *= FNV64_PRIME;
        h ^= b;
    }
    return h;
}

uint32_t adler32(std::span<const uint8_t> data, uint32_t seed) {
    constexpr uint32_t MOD = 65521;
    // 5552 is the largest run for which the sums cannot overflow 32 bits.
    constexpr size_t NMAX = 5552;
    uint32_t a = seed & 0xffff;
    uint32_t b = seed >> 16;
    size_t i = 0;
    while (i < data.size()) {
        size_t end = i + NMAX < data.size() ? i + NMAX : data.size();
        for (; i < end; i++) {
            a += data[i];
            b += a;
        }
        // Reducing once per run instead of per byte gives the same remainders. From seed 1, the
        // single byte 97 makes both sums 98, returned as 0x00620062.
        a %= MOD;
        b %= MOD;
    }
    return (b << 16) | a;
}

} // namespace base
