#include "sim_setup/transforms.h"

#include <limits>
#include <numbers>

namespace sim_setup {

Quat quat_from_euler_degrees(const std::array<double, 3>& degrees) {
    const double k = std::numbers::pi / 180.0;
    auto axis = [&](int i) {
        Quat q{0, 0, 0, std::cos(degrees[i] * k / 2)};
        q[i] = std::sin(degrees[i] * k / 2);
        return q;
    };
    return quat_mul(quat_mul(axis(2), axis(1)), axis(0));
}

template <class T> static std::array<T, 4> hamilton(const std::array<T, 4>& a, const std::array<T, 4>& b) {
    return {a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1],
            a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0],
            a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3],
            a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2]};
}

Quat quat_mul(const Quat& a, const Quat& b) { return hamilton(a, b); }
Quatf quat_mul(const Quatf& a, const Quatf& b) { return hamilton(a, b); }

std::array<float, 3> quat_rotate(const Quatf& q, const std::array<float, 3>& v) {
    // v' = v + 2w (u x v) + 2 u x (u x v), u the vector part.
    const float ux = q[0], uy = q[1], uz = q[2], w = q[3];
    const float tx = 2 * (uy * v[2] - uz * v[1]);
    const float ty = 2 * (uz * v[0] - ux * v[2]);
    const float tz = 2 * (ux * v[1] - uy * v[0]);
    return {v[0] + w * tx + (uy * tz - uz * ty), v[1] + w * ty + (uz * tx - ux * tz),
            v[2] + w * tz + (ux * ty - uy * tx)};
}

Quatf to_f32(const Quat& q) { return {float(q[0]), float(q[1]), float(q[2]), float(q[3])}; }

Quatf quat_from_wxyz(const std::array<double, 4>& wxyz) {
    return {float(wxyz[1]), float(wxyz[2]), float(wxyz[3]), float(wxyz[0])};
}

static int64_t clamp_to_i64(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 9.2e18) return std::numeric_limits<int64_t>::max();
    if (v <= -9.2e18) return std::numeric_limits<int64_t>::min();
    return int64_t(v);
}

int64_t round_half_away(double v) { return clamp_to_i64(std::round(v)); }
int64_t truncate(double v) { return clamp_to_i64(std::trunc(v)); }

} // namespace sim_setup
