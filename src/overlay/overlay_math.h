#pragma once
// Small vector and matrix helpers of the overlay: 4 x 4 matrices stored
// column by column (m[column * 4 + row]) acting on column vectors, so
// (A * B) * v applies B first. R(angle, axis) is the right-handed rotation
// about a unit axis. The mesh generators work in single precision (Mat4f),
// the renderers in double precision and upload single-precision copies.

#include <array>
#include <cmath>

namespace overlay {

template <typename T> struct Vec3T {
    T x = 0, y = 0, z = 0;
};
template <typename T> struct Vec4T {
    T x = 0, y = 0, z = 0, w = 0;
};

template <typename T> struct Mat4T {
    std::array<T, 16> m{}; // column-major
    T& at(int row, int column) { return m[size_t(column * 4 + row)]; }
    T at(int row, int column) const { return m[size_t(column * 4 + row)]; }
};

using Vec3f = Vec3T<float>;
using Vec3d = Vec3T<double>;
using Vec4d = Vec4T<double>;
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

template <typename T> Vec4T<T> operator*(const Mat4T<T>& a, const Vec4T<T>& v) {
    const T in[4] = {v.x, v.y, v.z, v.w};
    T out[4];
    for (int row = 0; row < 4; row++)
        out[row] = a.at(row, 0) * in[0] + a.at(row, 1) * in[1] + a.at(row, 2) * in[2] + a.at(row, 3) * in[3];
    return {out[0], out[1], out[2], out[3]};
}

template <typename T> Mat4T<T> translation(T x, T y, T z) {
    Mat4T<T> r = identity<T>();
    r.at(0, 3) = x;
    r.at(1, 3) = y;
    r.at(2, 3) = z;
    return r;
}
template <typename T> Mat4T<T> translation(const Vec3T<T>& v) { return translation(v.x, v.y, v.z); }

template <typename T> Mat4T<T> scaling(T x, T y, T z) {
    Mat4T<T> r;
    r.at(0, 0) = x;
    r.at(1, 1) = y;
    r.at(2, 2) = z;
    r.at(3, 3) = 1;
    return r;
}
template <typename T> Mat4T<T> scaling(T s) { return scaling(s, s, s); }

// R = cos a I + (1 - cos a) u u^T + sin a [u]x, cosine and sine taken in T.
template <typename T> Mat4T<T> rotation(T angle, const Vec3T<T>& u) {
    const T c = std::cos(angle), s = std::sin(angle), k = T(1) - c;
    const T uv[3] = {u.x, u.y, u.z};
    const T cross[3][3] = {{0, -u.z, u.y}, {u.z, 0, -u.x}, {-u.y, u.x, 0}};
    Mat4T<T> r;
    for (int row = 0; row < 3; row++)
        for (int col = 0; col < 3; col++)
            r.at(row, col) = (row == col ? c : T(0)) + k * uv[row] * uv[col] + s * cross[row][col];
    r.at(3, 3) = 1;
    return r;
}

template <typename T> Mat4T<float> to_f32(const Mat4T<T>& a) {
    Mat4T<float> r;
    for (size_t i = 0; i < 16; i++) r.m[i] = float(a.m[i]);
    return r;
}

} // namespace overlay
