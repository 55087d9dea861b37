#pragma once
// PCG32 (XSH-RR, 64-bit state, 32-bit output), the published generator, and
// the program's one shared random source `global_random`. Used by the log
// scrambler, the expression language's random builtins and the randomise
// actions of the user interface.

#include <cstdint>

namespace base {

constexpr uint64_t PCG32_MULTIPLIER = 6364136223846793005ull;

struct Pcg32 {
    uint64_t state = 0;
    uint64_t increment = 0;
};

// The reference seeding: state 0, increment 2*initseq + 1, step, add
// initstate, step.
inline void pcg32_seed(Pcg32& g, uint64_t initstate, uint64_t initseq) {
    g.state = 0;
    g.increment = (initseq << 1) | 1;
    g.state = g.state * PCG32_MULTIPLIER + g.increment;
    g.state += initstate;
    g.state = g.state * PCG32_MULTIPLIER + g.increment;
}

// 32 random bits; the output is computed from the state before the step.
// The increment is forced odd, so a zero-filled generator still has full period.
inline uint32_t pcg32_next(Pcg32& g) {
    uint64_t x = g.state;
    g.state = x * PCG32_MULTIPLIER + (g.increment | 1);
    uint32_t xorshifted = uint32_t(((x >> 18) ^ x) >> 27);
    uint32_t rot = uint32_t(x >> 59);
    return (xorshifted >> rot) | (xorshifted << ((32 - rot) & 31));
}

// Uniform in [0, 1): two outputs a then b form (a << 32) | b, whose low 53
// bits are divided by 2^53.
inline double pcg32_next_f64(Pcg32& g) {
    uint64_t a = pcg32_next(g);
    uint64_t b = pcg32_next(g);
    return double(((a << 32) | b) & ((uint64_t(1) << 53) - 1)) / 9007199254740992.0;
}

// Standard normal deviate (mean 0, deviation 1): the ziggurat of Marsaglia
// and Tsang with 128 layers, drawing its 32-bit words and uniforms from `g`.
double pcg32_next_normal(Pcg32& g);

// The processor's time-stamp counter (a steady clock reading where there is none).
uint64_t time_stamp_counter();

// The program-wide generator, seeded once at start-up with
// pcg32_seed(s, s), s the time-stamp counter, so draws differ from run to
// run. Main thread only, no lock: every user (expression language, randomise
// actions) advances the one sequence. Tests re-seed it with pcg32_seed.
extern Pcg32 global_random;

} // namespace base
