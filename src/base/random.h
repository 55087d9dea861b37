#pragma once
// PCG32 (XSH-RR, 64-bit state), the published generator. Used by the log
// scrambler, the expression language and the start-up random source.

#include <cstdint>

namespace base {

constexpr uint64_t PCG32_MULTIPLIER = 6364136223846793005ull;

struct Pcg32 {
    uint64_t state = 0;
    uint64_t increment = 0;
};

// Standard seeding: state 0, increment 2*initseq + 1, step, add initstate, step.
inline void pcg32_seed(Pcg32& g, uint64_t initstate, uint64_t initseq) {
    g.state = 0;
    g.increment = (initseq << 1) | 1;
    g.state = g.state * PCG32_MULTIPLIER + g.increment;
    g.state += initstate;
    g.state = g.state * PCG32_MULTIPLIER + g.increment;
}

inline uint32_t pcg32_next(Pcg32& g) {
    uint64_t x = g.state;
    g.state = x * PCG32_MULTIPLIER + g.increment;
    uint32_t xorshifted = uint32_t(((x >> 18) ^ x) >> 27);
    uint32_t rot = uint32_t(x >> 59);
    return (xorshifted >> rot) | (xorshifted << ((32 - rot) & 31));
}

} // namespace base
