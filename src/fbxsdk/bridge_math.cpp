/*
 * Turns file values into the numbers a scene load works with, as free functions that share no
 * state and can run in any order. Some results feed others: the load's budget is priced from
 * counts that include the frames, and its refusal text is empty only when that price fits the
 * limit. Likewise the span picked for a blend-shape weight supplies the fraction that the point
 * mix takes. Bad input mostly falls back to a usable value, such as the identity, 30 frames per
 * second or one frame, and is not reported.
 */
#include "fbxsdk/bridge_math.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace fbxsdk {

Matrix to_matrix(const M4d& m) {
    Matrix r{};
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) r.a[i][j] = float(m.at(i, j));
    return r;
}

namespace {

// Columns: the world directions of the up, front and right axes.
bool axis_basis(const Axis_System& s, M4d& out) {
    const int axes[3] = {s.up_axis, s.front_axis, s.coord_axis};
    const int signs[3] = {s.up_sign, s.front_sign, s.coord_sign};
    bool used[3] = {};
    out = base::identity<double>();
    for (int c = 0; c < 3; c++) {
        // The range test must come first, because the axis then indexes `used`. A repeated axis is
        // refused since two parallel columns would leave no inverse.
        if (axes[c] < 0 || axes[c] > 2 || used[axes[c]] || (signs[c] != 1 && signs[c] != -1)) return false;
        used[axes[c]] = true;
        for (int r = 0; r < 3; r++) out.at(r, c) = r == axes[c] ? double(signs[c]) : 0.0;
    }
    return true;
}

} // namespace

M4d axis_conversion(const Axis_System& file) {
    M4d from, to;
    const Axis_System target{2, 1, 1, -1, 0, 1}; // up +Z, front -Y, right +X
    if (!axis_basis(file, from) || !axis_basis(target, to)) return base::identity<double>();
    // Signed permutations: the inverse is the transpose.
    M4d from_t = base::identity<double>();
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) from_t.at(r, c) = from.at(c, r);
    // `from_t` splits a file vector into its up, front and right amounts, and `to` rebuilds it
    // from the target's directions. With the default axes (up +Y, front +Z, right +X) the point
    // (1, 2, 3) becomes (1, -3, 2).
    return to * from_t;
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
    // Written as a negation so that a NaN product also gives one frame. The cap below is compared
    // as a double, before a cast that could not hold a huge value. 2.5 s at 29.97 is 74.925, so 74
    // frames.
    if (!(n >= 1)) return 1;
    if (n > double(max_frames)) return max_frames; // a broken span never asks for unbounded memory
    return int64_t(n);
}

double scene_budget_bytes(const Scene_Budget& b) {
    // Summed in doubles, so huge counts cannot overflow an integer on the way to the limit check.
    const double per_frame = double(b.nodes) * sizeof(Matrix) + double(b.cameras) * sizeof(float) +
                             double(b.skinned_bones) * sizeof(Matrix) +
                             (double(b.blend_shape_points) + double(b.cached_points)) * sizeof(Float4);
    return per_frame * double(b.frames) + double(b.corners) * double(geometry_bytes_per_corner);
}

std::string scene_budget_refusal(const Scene_Budget& b) {
    const double total = scene_budget_bytes(b);
    if (total <= double(max_sample_bytes)) return {};
    // Rounds up, so a total just over the limit reads 1025 MB against 1024 and not the same figure
    // twice.
    const auto mb = [](double bytes) { return std::to_string(int64_t(std::ceil(bytes / (1 << 20)))); };
    const auto n = [](int64_t v) { return std::to_string(v); };
    return "the scene needs " + mb(total) + " MB: " + n(b.frames) + " frames of " + n(b.nodes) + " nodes, " +
           n(b.skinned_bones) + " skinned bones, " + n(b.blend_shape_points) + " blend-shape points and " +
           n(b.cached_points) + " vertex-cache points, and " + n(b.corners) +
           " mesh corners (a geometry counts once for every node that shows it); at most " +
           mb(double(max_sample_bytes)) + " MB are read";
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
        // `k + 2 < m` avoids subtracting from an unsigned size. Corners 10, 11, 12, 13 give (10,
        // 11, 12) and (10, 12, 13).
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
    // If none of the first three slots is lowest, the fourth must be. Ties go to the earliest
    // slot, so zeroed slots fill from x onward.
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
    // Weights 0.5, 0.2, 0.1, 0.3 offered 0.25 lose the 0.1. An equal weight changes nothing, so a
    // zero never claims an empty slot.
    if (weight > double(*w[slot])) {
        *w[slot] = float(weight);
        *b[slot] = bone;
    }
}

Shape_Span shape_span(double weight, std::span<const double> w) {
    if (w.empty() || !(weight > 0.0)) return {};
    // `weight` is above 0 here, so `w[0]` is too and the division is sound. With full weights 50
    // and 100, a weight of 25 gives {-1, 0, 0.5} and 75 gives {0, 1, 0.5}.
    if (weight <= w[0]) return {-1, 0, weight / w[0]};
    for (size_t j = 0; j + 1 < w.size(); j++)
        if (w[j] < weight && weight <= w[j + 1]) return {int64_t(j), int64_t(j + 1), (weight - w[j]) / (w[j + 1] - w[j])};
    return {};
}

void blend_points(std::span<const std::array<double, 3>> from, std::span<const std::array<double, 3>> to,
                  double fraction, std::span<std::array<double, 3>> out) {
    // Points of `out` past the shortest span keep their old values.
    const size_t n = std::min({from.size(), to.size(), out.size()});
    for (size_t i = 0; i < n; i++)
        for (size_t c = 0; c < 3; c++) out[i][c] = from[i][c] + (to[i][c] - from[i][c]) * fraction;
}

} // namespace fbxsdk
