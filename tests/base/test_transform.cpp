/*
 * Checks 4x4 matrices and quaternions by applying them to points and comparing with results worked
 * out by hand or reached by another route. Points are column vectors, so in a product the right
 * factor acts first. Rotations built from quaternions, axis and angle, or Euler angles must agree
 * on direction and order, and inverses must undo what was built.
 */
#include <array>
#include <cmath>
#include <gtest/gtest.h>

#include "base/transform.h"

namespace {

using base::Mat4d;
using V3 = std::array<double, 3>;

// Uses EXPECT, so a mismatch still lets the remaining components be reported; `what` tells the
// cases apart.
void expect_near3(const V3& got, const V3& want, double tol, const char* what) {
    for (size_t i = 0; i < 3; i++) EXPECT_NEAR(got[i], want[i], tol) << what << " component " << i;
}

// Scaling (1, 1, 1) first gives (2, 2, 2), then moving gives (3, 4, 5); moving first gives (2, 3,
// 4), then (4, 6, 8). The quarter turn takes (1, 0, 0) to (0, 1, 0) before the move to (1, 3, 3).
TEST(Transform, Products_Apply_The_Right_Factor_First) {
    const Mat4d t = base::translation(1.0, 2.0, 3.0), s = base::scaling(2.0);
    struct Case {
        const char* what;
        Mat4d m;
        V3 point, want;
    } cases[] = {
        {"translate after scaling", t * s, {1, 1, 1}, {3, 4, 5}},
        {"scale after translating", s * t, {1, 1, 1}, {4, 6, 8}},
        {"quarter turn about z, then move", t * base::rotation(M_PI / 2, V3{0, 0, 1}), {1, 0, 0}, {1, 3, 3}},
    };
    for (const Case& c : cases) expect_near3(base::transform_point(c.m, c.point), c.want, 1e-12, c.what);
    // Column-major storage: the translation sits in the last column.
    EXPECT_EQ(t.m[12], 1.0);
    // at() takes row, then column, so this is the y translation.
    EXPECT_EQ(t.at(1, 3), 2.0);
    const std::array<double, 4> h = base::transform(t, {0, 0, 0, 0});
    EXPECT_EQ(h, (std::array<double, 4>{0, 0, 0, 0})) << "a direction (w = 0) does not move";
}

TEST(Transform, Hamilton_Product_And_Euler_Order) {
    // The scalar part comes last. Swapping the factors flips the sign of the product, which pins
    // down the multiplication convention.
    const base::Quat i{1, 0, 0, 0}, j{0, 1, 0, 0}, k{0, 0, 1, 0};
    EXPECT_EQ(base::quat_mul(i, j), k);
    EXPECT_EQ(base::quat_mul(j, i), (base::Quat{0, 0, -1, 0}));
    // X acts first: Rz(90) * Rx(90) takes +y to +z (which z keeps) and +x to +y.
    for (const base::Quat& q : {base::quat_from_euler({M_PI / 2, 0, M_PI / 2}),
                                base::quat_from_euler_axis_angles({M_PI / 2, 0, M_PI / 2}),
                                base::quat_from_euler_degrees({90, 0, 90})}) {
        // With Z acting first, +y would end at -x, so this tells the two orders apart.
        expect_near3(base::quat_rotate(q, V3{0, 1, 0}), {0, 0, 1}, 1e-12, "+y");
        expect_near3(base::quat_rotate(q, V3{1, 0, 0}), {0, 1, 0}, 1e-12, "+x");
    }
}

TEST(Transform, Quaternion_Matrix_Axis_Angle_And_Conjugate_Agree) {
    // All axes have length 1, for example 0.48² + 0.6² + 0.64² = 1. The conjugate undoes a
    // rotation only for a unit quaternion.
    const V3 axes[] = {{1, 0, 0}, {0, 0.6, 0.8}, {-0.48, 0.6, 0.64}};
    const double angles[] = {0.3, -2.0, M_PI};
    const V3 v{0.25, -1.5, 2.0};
    for (const V3& axis : axes)
        for (double a : angles) {
            const base::Quat q = base::quat_axis_angle(axis, a);
            const V3 by_quat = base::quat_rotate(q, v);
            expect_near3(base::transform_point(base::quaternion_matrix(q), v), by_quat, 1e-12, "quaternion matrix");
            expect_near3(base::transform_point(base::rotation(a, axis), v), by_quat, 1e-12, "axis-angle matrix");
            expect_near3(base::quat_rotate(base::quat_conj(q), by_quat), v, 1e-12, "conjugate turns back");
        }
}

TEST(Transform, Inverse_Undoes_A_Placement_And_Refuses_A_Singular_Matrix) {
    // The uneven scale means that transposing the rotation part would not be enough to invert this
    // matrix.
    const Mat4d m = base::translation(4.0, -2.0, 7.0) * base::rotation(0.7, V3{0, 0.6, 0.8}) *
                    base::scaling(2.0, 0.5, 3.0);
    const Mat4d p = base::inverse(m) * m;
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) EXPECT_NEAR(p.at(r, c), r == c ? 1.0 : 0.0, 1e-12) << r << ", " << c;
    // A row swap is needed: the first pivot is zero.
    Mat4d swap;
    swap.at(0, 1) = swap.at(1, 0) = swap.at(2, 2) = swap.at(3, 3) = 1;
    // Exchanging x and y twice restores them, and only zeros and ones are involved, so exact
    // comparison works.
    EXPECT_EQ((base::inverse(swap) * swap).m, base::identity<double>().m);
    // A zero y scale cannot be undone. The answer is then the identity, the same as for inverting
    // the identity itself.
    EXPECT_EQ(base::inverse(base::scaling(1.0, 0.0, 1.0)).m, base::identity<double>().m) << "singular";
}

} // namespace
