#include "base/random.h"

#include <chrono>
#include <cmath>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace base {

uint64_t time_stamp_counter() {
#if defined(__x86_64__) || defined(__i386__)
    return __rdtsc();
#else
    return uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
#endif
}

static Pcg32 start_up_random() {
    Pcg32 g;
    uint64_t s = time_stamp_counter();
    pcg32_seed(g, s, s);
    return g;
}

Pcg32 global_random = start_up_random();

namespace {

// Ziggurat tables for the normal density, 128 layers: kn are the 32-bit
// acceptance limits of |j|, wn the layer widths per unit of j, fn the
// density at each layer's edge. They follow from the tail start r and the
// common layer area v (the published set-up procedure).
constexpr double ZIGGURAT_R = 3.442619855899;
constexpr double ZIGGURAT_V = 9.91256303526217e-3;

struct Ziggurat_Tables {
    uint32_t kn[128];
    float wn[128];
    float fn[128];
};

Ziggurat_Tables make_ziggurat_tables() {
    Ziggurat_Tables t{};
    const double m1 = 2147483648.0;
    double dn = ZIGGURAT_R, tn = dn;
    double q = ZIGGURAT_V / std::exp(-0.5 * dn * dn);
    t.kn[0] = uint32_t((dn / q) * m1);
    t.kn[1] = 0;
    t.wn[0] = float(q / m1);
    t.wn[127] = float(dn / m1);
    t.fn[0] = 1.0f;
    t.fn[127] = float(std::exp(-0.5 * dn * dn));
    for (int i = 126; i >= 1; i--) {
        dn = std::sqrt(-2.0 * std::log(ZIGGURAT_V / dn + std::exp(-0.5 * dn * dn)));
        t.kn[i + 1] = uint32_t((dn / tn) * m1);
        tn = dn;
        t.fn[i] = float(std::exp(-0.5 * dn * dn));
        t.wn[i] = float(dn / m1);
    }
    return t;
}

// Built on first use, so a draw made while other files are still being
// initialised finds complete tables.
const Ziggurat_Tables& ziggurat_tables() {
    static const Ziggurat_Tables tables = make_ziggurat_tables();
    return tables;
}

} // namespace

double pcg32_next_normal(Pcg32& g) {
    const Ziggurat_Tables& ziggurat = ziggurat_tables();
    const float r = float(ZIGGURAT_R);
    for (;;) {
        int32_t j = int32_t(pcg32_next(g));
        uint32_t i = uint32_t(j) & 127;
        // |j| as an unsigned word: -INT32_MIN does not fit an int32_t.
        uint32_t magnitude = j < 0 ? 0u - uint32_t(j) : uint32_t(j);
        float x = float(j) * ziggurat.wn[i];
        if (magnitude < ziggurat.kn[i]) return x;
        if (i == 0) {
            // The tail beyond r, by Marsaglia's exponential method.
            float y;
            do {
                x = float(-std::log(pcg32_next_f64(g)) / ZIGGURAT_R);
                y = float(-std::log(pcg32_next_f64(g)));
            } while (y + y < x * x);
            return j > 0 ? r + x : -r - x;
        }
        float u = float(pcg32_next_f64(g));
        if (ziggurat.fn[i] + u * (ziggurat.fn[i - 1] - ziggurat.fn[i]) < std::exp(-0.5f * x * x)) return x;
    }
}

} // namespace base
