#include "fbxsdk/bridge_math.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace fbxsdk {

M4d identity4d() {
    M4d r{};
    for (int i = 0; i < 4; i++) r.m[i][i] = 1.0;
    return r;
}

M4d multiply(const M4d& a, const M4d& b) {
    M4d r{};
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            double s = 0;
            for (int k = 0; k < 4; k++) s += a.m[i][k] * b.m[k][j];
            r.m[i][j] = s;
        }
    return r;
}

M4d inverse(const M4d& a) {
    // Gauss-Jordan with partial pivoting.
    double w[4][8];
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            w[i][j] = a.m[i][j];
            w[i][j + 4] = i == j ? 1.0 : 0.0;
        }
    for (int c = 0; c < 4; c++) {
        int pivot = c;
        for (int r = c + 1; r < 4; r++)
            if (std::fabs(w[r][c]) > std::fabs(w[pivot][c])) pivot = r;
        if (std::fabs(w[pivot][c]) < 1e-300) return identity4d();
        if (pivot != c)
            for (int j = 0; j < 8; j++) std::swap(w[c][j], w[pivot][j]);
        const double d = w[c][c];
        for (int j = 0; j < 8; j++) w[c][j] /= d;
        for (int r = 0; r < 4; r++) {
            if (r == c) continue;
            const double f = w[r][c];
            for (int j = 0; j < 8; j++) w[r][j] -= f * w[c][j];
        }
    }
    M4d r{};
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) r.m[i][j] = w[i][j + 4];
    return r;
}

M4d translation4d(double x, double y, double z) {
    M4d r = identity4d();
    r.m[0][3] = x;
    r.m[1][3] = y;
    r.m[2][3] = z;
    return r;
}

M4d rotation4d(double w, double x, double y, double z) {
    M4d r = identity4d();
    r.m[0][0] = 1 - 2 * (y * y + z * z);
    r.m[0][1] = 2 * (x * y - z * w);
    r.m[0][2] = 2 * (x * z + y * w);
    r.m[1][0] = 2 * (x * y + z * w);
    r.m[1][1] = 1 - 2 * (x * x + z * z);
    r.m[1][2] = 2 * (y * z - x * w);
    r.m[2][0] = 2 * (x * z - y * w);
    r.m[2][1] = 2 * (y * z + x * w);
    r.m[2][2] = 1 - 2 * (x * x + y * y);
    return r;
}

M4d scaling4d(double x, double y, double z) {
    M4d r = identity4d();
    r.m[0][0] = x;
    r.m[1][1] = y;
    r.m[2][2] = z;
    return r;
}

std::array<double, 3> transform_point(const M4d& m, const std::array<double, 3>& p) {
    std::array<double, 3> r{};
    for (int i = 0; i < 3; i++) r[size_t(i)] = m.m[i][0] * p[0] + m.m[i][1] * p[1] + m.m[i][2] * p[2] + m.m[i][3];
    return r;
}

Matrix to_matrix(const M4d& m) {
    Matrix r{};
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) r.a[i][j] = float(m.m[i][j]);
    return r;
}

namespace {

// Columns: the world directions of the up, front and right axes.
bool axis_basis(const Axis_System& s, M4d& out) {
    const int axes[3] = {s.up_axis, s.front_axis, s.coord_axis};
    const int signs[3] = {s.up_sign, s.front_sign, s.coord_sign};
    bool used[3] = {};
    out = identity4d();
    for (int c = 0; c < 3; c++) {
        if (axes[c] < 0 || axes[c] > 2 || used[axes[c]] || (signs[c] != 1 && signs[c] != -1)) return false;
        used[axes[c]] = true;
        for (int r = 0; r < 3; r++) out.m[r][c] = r == axes[c] ? double(signs[c]) : 0.0;
    }
    return true;
}

} // namespace

M4d axis_conversion(const Axis_System& file) {
    M4d from{}, to{};
    const Axis_System target{2, 1, 1, -1, 0, 1}; // up +Z, front -Y, right +X
    if (!axis_basis(file, from) || !axis_basis(target, to)) return identity4d();
    // Signed permutations: the inverse is the transpose.
    M4d from_t = identity4d();
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) from_t.m[r][c] = from.m[c][r];
    return multiply(to, from_t);
}

double time_mode_frame_rate(int mode, double custom_rate) {
    static constexpr double rates[] = {
        30,          // 0 default
        120,         // 1
        100,         // 2
        60,          // 3
        50,          // 4
        48,          // 5
        30,          // 6
        30,          // 7 30 drop frame
        29.97002617, // 8 NTSC drop frame
        29.97002617, // 9 NTSC full frame
        25,          // 10 PAL
        24,          // 11 cinema
        1000,        // 12 milliseconds
        23.976,      // 13 cinema ND
        0,           // 14 custom
        96,          // 15
        72,          // 16
        59.94,       // 17
        119.88,      // 18
    };
    if (mode == 14) return custom_rate > 0 && std::isfinite(custom_rate) ? custom_rate : 30.0;
    if (mode < 0 || mode >= int(std::size(rates))) return 30.0;
    return rates[mode];
}

int64_t frame_count(double duration, double fps) {
    const double n = std::trunc(duration * fps);
    if (!(n >= 1)) return 1;
    if (n > double(max_frames)) return max_frames; // a broken span never asks for unbounded memory
    return int64_t(n);
}

std::vector<int32_t> fan_triangles(std::span<const uint32_t> sizes, std::span<const int32_t> corners) {
    size_t count = 0;
    for (uint32_t m : sizes)
        if (m >= 3) count += size_t(m - 2) * 3;
    std::vector<int32_t> out;
    out.reserve(count);
    size_t s = 0;
    for (uint32_t m : sizes) {
        if (s + m > corners.size()) break; // sizes beyond the corner list: nothing more to read
        for (uint32_t k = 0; m >= 3 && k + 2 < m; k++) {
            out.push_back(corners[s]);
            out.push_back(corners[s + k + 1]);
            out.push_back(corners[s + k + 2]);
        }
        s += m;
    }
    return out;
}

void merge_color(Float4& stored, const Float4& read) {
    float* s[4] = {&stored.x, &stored.y, &stored.z, &stored.w};
    const float r[4] = {read.x, read.y, read.z, read.w};
    for (int i = 0; i < 4; i++)
        if (r[i] > *s[i] && r[i] < 100.0f) *s[i] = r[i];
}

void place_weight(Float4& weights, Int4& bones, double weight, int32_t bone) {
    float* w[4] = {&weights.x, &weights.y, &weights.z, &weights.w};
    int32_t* b[4] = {&bones.x, &bones.y, &bones.z, &bones.w};
    int slot = 3;
    for (int i = 0; i < 3; i++) {
        bool lowest = true;
        for (int j = 0; j < 4; j++)
            if (j != i && *w[i] > *w[j]) lowest = false;
        if (lowest) {
            slot = i;
            break;
        }
    }
    if (weight > double(*w[slot])) {
        *w[slot] = float(weight);
        *b[slot] = bone;
    }
}

bool blend_towards(std::span<const std::array<double, 3>> base, std::span<const std::array<double, 3>> target,
                   double weight_percent, std::span<std::array<double, 3>> out) {
    if (!(weight_percent > 0.0 && weight_percent <= 100.0)) return false;
    const size_t n = std::min({base.size(), target.size(), out.size()});
    const double f = weight_percent / 100.0;
    for (size_t i = 0; i < n; i++)
        for (int c = 0; c < 3; c++) out[i][size_t(c)] = base[i][size_t(c)] + (target[i][size_t(c)] - base[i][size_t(c)]) * f;
    return true;
}

} // namespace fbxsdk
