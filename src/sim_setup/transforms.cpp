/*
 * Reorders node quaternions and converts doubles to 64-bit integers, with out-of-range values
 * pinned to the limits.
 */
#include "sim_setup/transforms.h"

#include <limits>

namespace sim_setup {

Quatf quat_from_wxyz(const std::array<double, 4>& wxyz) {
    return {float(wxyz[1]), float(wxyz[2]), float(wxyz[3]), float(wxyz[0])};
}

static int64_t clamp_to_i64(double v) {
    if (std::isnan(v)) return 0;
    // The bound lies just below 2^63, so the cast below never sees a value it cannot hold.
    if (v >= 9.2e18) return std::numeric_limits<int64_t>::max();
    if (v <= -9.2e18) return std::numeric_limits<int64_t>::min();
    return int64_t(v);
}

int64_t round_half_away(double v) { return clamp_to_i64(std::round(v)); }
int64_t truncate(double v) { return clamp_to_i64(std::trunc(v)); }

} // namespace sim_setup
