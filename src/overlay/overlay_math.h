#pragma once
// The overlay's small vectors and their glue to the shared matrices
// (base/transform.h: column-major, acting on column vectors, so (A * B) * v
// applies B first). R(angle, axis) is the right-handed rotation about a unit
// axis. The mesh generators work in single precision (Mat4f), the renderers
// in double precision and upload single-precision copies.

#include <array>
#include <cmath>

#include "base/transform.h"

namespace overlay {

template <typename T> struct Vec3T {
    T x = 0, y = 0, z = 0;
};
template <typename T> struct Vec4T {
    T x = 0, y = 0, z = 0, w = 0;
};

using Vec3f = Vec3T<float>;
using Vec3d = Vec3T<double>;
using Vec4d = Vec4T<double>;

using base::Mat4d;
using base::Mat4f;
using base::Mat4T;

using base::identity;
using base::quaternion_matrix;
using base::scaling;
using base::to_f32;
using base::translation;

template <typename T> Vec4T<T> operator*(const Mat4T<T>& a, const Vec4T<T>& v) {
    const std::array<T, 4> out = base::transform(a, {v.x, v.y, v.z, v.w});
    return {out[0], out[1], out[2], out[3]};
}

template <typename T> Mat4T<T> translation(const Vec3T<T>& v) { return translation(v.x, v.y, v.z); }

template <typename T> Mat4T<T> rotation(T angle, const Vec3T<T>& u) { return base::rotation(angle, {u.x, u.y, u.z}); }

} // namespace overlay
