#pragma once
// 4 x 4 matrices and quaternions: the one place for the arithmetic of
// placing things in space, shared by the overlay, the set-up passes, the
// animation matrices and the scene bridge.
//
// Matrices are stored column by column (m[column * 4 + row]) and act on
// column vectors, so (A * B) * v applies B first. Quaternions are (x, y, z, w)
// arrays. Every sum is written in a fixed order (the product sums k = 0..3
// from zero); callers rely on that order for results that stay the same to
// the last bit, so keep it when editing.
//
// Index
//   [SECTION] Matrices
//   [SECTION] Quaternions

#include <array>
#include <cmath>
#include <cstddef>
#include <utility>

namespace base {

// [SECTION] Matrices

template <typename T> struct Mat4T {
    std::array<T, 16> m{}; // column-major
    T& at(int row, int column) { return m[size_t(column * 4 + row)]; }
    T at(int row, int column) const { return m[size_t(column * 4 + row)]; }
};

using Mat4f = Mat4T<float>;
using Mat4d = Mat4T<double>;

template <typename T> Mat4T<T> identity() {
    Mat4T<T> r;
    for (int i = 0; i < 4; i++) r.at(i, i) = 1;
    return r;
}

template <typename T> Mat4T<T> operator*(const Mat4T<T>& a, const Mat4T<T>& b) {
    Mat4T<T> r;
    for (int c = 0; c < 4; c++)
        for (int row = 0; row < 4; row++) {
            T s = 0;
            for (int k = 0; k < 4; k++) s += a.at(row, k) * b.at(k, c);
            r.at(row, c) = s;
        }
    return r;
}

template <typename T> Mat4T<T> translation(T x, T y, T z) {
    Mat4T<T> r = identity<T>();
    r.at(0, 3) = x;
    r.at(1, 3) = y;
    r.at(2, 3) = z;
    return r;
}

template <typename T> Mat4T<T> scaling(T x, T y, T z) {
    Mat4T<T> r;
    r.at(0, 0) = x;
    r.at(1, 1) = y;
    r.at(2, 2) = z;
    r.at(3, 3) = 1;
    return r;
}
template <typename T> Mat4T<T> scaling(T s) { return scaling(s, s, s); }

// R = cos a I + (1 - cos a) u u^T + sin a [u]x about the unit axis u,
// cosine and sine taken in T.
template <typename T> Mat4T<T> rotation(T angle, const std::array<T, 3>& u) {
    const T c = std::cos(angle), s = std::sin(angle), k = T(1) - c;
    const T cross[3][3] = {{0, -u[2], u[1]}, {u[2], 0, -u[0]}, {-u[1], u[0], 0}};
    Mat4T<T> r;
    for (int row = 0; row < 3; row++)
        for (int col = 0; col < 3; col++)
            r.at(row, col) = (row == col ? c : T(0)) + k * u[size_t(row)] * u[size_t(col)] + s * cross[row][col];
    r.at(3, 3) = 1;
    return r;
}

// A * (v, w), the four terms summed left to right.
template <typename T> std::array<T, 4> transform(const Mat4T<T>& a, const std::array<T, 4>& v) {
    std::array<T, 4> out;
    for (int row = 0; row < 4; row++)
        out[size_t(row)] = a.at(row, 0) * v[0] + a.at(row, 1) * v[1] + a.at(row, 2) * v[2] + a.at(row, 3) * v[3];
    return out;
}

// The point p (w = 1) carried by A, without the projective row.
template <typename T> std::array<T, 3> transform_point(const Mat4T<T>& a, const std::array<T, 3>& p) {
    std::array<T, 3> r{};
    for (int i = 0; i < 3; i++) r[size_t(i)] = a.at(i, 0) * p[0] + a.at(i, 1) * p[1] + a.at(i, 2) * p[2] + a.at(i, 3);
    return r;
}

// Inverse of a general 4 x 4 by Gauss-Jordan elimination with partial
// pivoting into `out`; false (and `out` untouched) when the matrix is
// singular (a pivot below 1e-300).
template <typename T> bool try_inverse(const Mat4T<T>& a, Mat4T<T>& out) {
    T w[4][8];
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            w[i][j] = a.at(i, j);
            w[i][j + 4] = i == j ? T(1) : T(0);
        }
    for (int c = 0; c < 4; c++) {
        int pivot = c;
        for (int r = c + 1; r < 4; r++)
            if (std::fabs(w[r][c]) > std::fabs(w[pivot][c])) pivot = r;
        if (std::fabs(w[pivot][c]) < 1e-300) return false;
        if (pivot != c)
            for (int j = 0; j < 8; j++) std::swap(w[c][j], w[pivot][j]);
        const T d = w[c][c];
        for (int j = 0; j < 8; j++) w[c][j] /= d;
        for (int r = 0; r < 4; r++) {
            if (r == c) continue;
            const T f = w[r][c];
            for (int j = 0; j < 8; j++) w[r][j] -= f * w[c][j];
        }
    }
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) out.at(i, j) = w[i][j + 4];
    return true;
}

// The same; the identity when the matrix is singular.
template <typename T> Mat4T<T> inverse(const Mat4T<T>& a) {
    Mat4T<T> r;
    return try_inverse(a, r) ? r : identity<T>();
}

template <typename T> Mat4T<float> to_f32(const Mat4T<T>& a) {
    Mat4T<float> r;
    for (size_t i = 0; i < 16; i++) r.m[i] = float(a.m[i]);
    return r;
}

// [SECTION] Quaternions

template <typename T> using QuatT = std::array<T, 4>; // x, y, z, w
using Quat = QuatT<double>;
using Quatf = QuatT<float>;

// pi / 180 and 180 / pi as the node rotations use them.
inline constexpr double deg_to_rad = 0.017453292519943295;
inline constexpr double rad_to_deg = 57.29577951308232;

// Hamilton product a * b: b turns first.
template <typename T> QuatT<T> quat_mul(const QuatT<T>& a, const QuatT<T>& b) {
    return {a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1],
            a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0],
            a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3],
            a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2]};
}

template <typename T> QuatT<T> quat_conj(const QuatT<T>& q) { return {-q[0], -q[1], -q[2], q[3]}; }

// The vector turned by the unit quaternion q:
// v + 2w (u x v) + 2 u x (u x v), u the vector part.
template <typename T> std::array<T, 3> quat_rotate(const QuatT<T>& q, const std::array<T, 3>& v) {
    const T ux = q[0], uy = q[1], uz = q[2], w = q[3];
    const T tx = 2 * (uy * v[2] - uz * v[1]);
    const T ty = 2 * (uz * v[0] - ux * v[2]);
    const T tz = 2 * (ux * v[1] - uy * v[0]);
    return {v[0] + w * tx + (uy * tz - uz * ty), v[1] + w * ty + (uz * tx - ux * tz),
            v[2] + w * tz + (ux * ty - uy * tx)};
}

// The turn by `angle` radians about the unit axis.
inline Quat quat_axis_angle(const std::array<double, 3>& axis, double angle) {
    const double s = std::sin(angle / 2);
    return {axis[0] * s, axis[1] * s, axis[2] * s, std::cos(angle / 2)};
}

// Rz(z) * Ry(y) * Rx(x) of angles in radians (x acts first), each factor
// with exact zeros off its own axis.
inline Quat quat_from_euler(const std::array<double, 3>& radians) {
    auto axis = [&](size_t i) {
        Quat q{0, 0, 0, std::cos(radians[i] / 2)};
        q[i] = std::sin(radians[i] / 2);
        return q;
    };
    return quat_mul(quat_mul(axis(2), axis(1)), axis(0));
}

// The same turn with each factor made by quat_axis_angle: a negative sine
// leaves -0 in the factor's other components, which a result of zero can
// keep as its sign. The overlay's handles use this one.
inline Quat quat_from_euler_axis_angles(const std::array<double, 3>& radians) {
    return quat_mul(quat_mul(quat_axis_angle({0, 0, 1}, radians[2]), quat_axis_angle({0, 1, 0}, radians[1])),
                    quat_axis_angle({1, 0, 0}, radians[0]));
}

// Angles in degrees, turned to radians by deg_to_rad.
inline Quat quat_from_euler_degrees(const std::array<double, 3>& degrees) {
    return quat_from_euler({degrees[0] * deg_to_rad, degrees[1] * deg_to_rad, degrees[2] * deg_to_rad});
}

// The inverse of quat_from_euler for y in (-pi/2, pi/2); radians.
inline std::array<double, 3> quaternion_to_euler(const Quat& q) {
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    const double zr = std::atan2(2 * (x * y + z * w), 1 - 2 * (y * y + z * z));
    const double a = 1 - 2 * (x * x + y * y), b = 2 * (w * x + y * z);
    const double yr = std::atan2(2 * (w * y - x * z), std::sqrt(a * a + b * b));
    const double s = std::sin(zr), c = std::cos(zr);
    const double xr = std::atan2(s * 2 * (x * z + w * y) - c * 2 * (y * z - w * x),
                                 c * (1 - 2 * (x * x + z * z)) - s * 2 * (x * y - z * w));
    return {xr, yr, zr};
}

// The rotation matrix of the unit quaternion q.
template <typename T> Mat4T<T> quaternion_matrix(const QuatT<T>& q) {
    const T x = q[0], y = q[1], z = q[2], w = q[3];
    Mat4T<T> r = identity<T>();
    r.at(0, 0) = 1 - 2 * (y * y + z * z);
    r.at(0, 1) = 2 * (x * y - z * w);
    r.at(0, 2) = 2 * (x * z + y * w);
    r.at(1, 0) = 2 * (x * y + z * w);
    r.at(1, 1) = 1 - 2 * (x * x + z * z);
    r.at(1, 2) = 2 * (y * z - x * w);
    r.at(2, 0) = 2 * (x * z - y * w);
    r.at(2, 1) = 2 * (y * z + x * w);
    r.at(2, 2) = 1 - 2 * (x * x + y * y);
    return r;
}

inline Quatf to_f32(const Quat& q) { return {float(q[0]), float(q[1]), float(q[2]), float(q[3])}; }

} // namespace base
