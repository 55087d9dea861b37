// The matrix that carries an exported volume back into the imported scene's
// space, checked by where it sends file points (row vectors).

#include <gtest/gtest.h>

#include <array>

#include "asset_cache/animation_data.h"
#include "support/log_capture.h"
#include "vdb/frame_export.h"

namespace {

using graph::CoordinateSystem;
using Vec3 = std::array<double, 3>;

Vec3 apply(const double m[16], Vec3 p) {
    Vec3 w{};
    for (int c = 0; c < 3; c++) w[size_t(c)] = p[0] * m[c] + p[1] * m[4 + c] + p[2] * m[8 + c] + m[12 + c];
    return w;
}

void expect_near(Vec3 a, Vec3 b) {
    for (int i = 0; i < 3; i++) EXPECT_NEAR(a[size_t(i)], b[size_t(i)], 1e-5) << "component " << i;
}

// An Import node's placement with s = 1: scale 100 %, one metre per unit
// (f = 100), the unit factor 1.
asset_cache::Animation_Data unit_animation() {
    asset_cache::Animation_Data a;
    a.has_animation = true;
    a.scale = 1.0f;
    a.scaleFactor = 1.0f;
    a.master_scale = graph::Master_Scale::X_1;
    return a;
}

TEST(Vdb_Frame_Matrix, IdentityUnlessAnImportedTransformApplies) {
    asset_cache::Animation_Data a = unit_animation();
    a.post_position[0] = 5;
    asset_cache::Animation_Data off = a;
    off.has_animation = false;
    const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    double m[16];
    for (auto [apply_flag, animation] : {std::pair{false, &a}, {true, nullptr}, {true, &off}}) {
        vdb::export_matrix(apply_flag, animation, {1, 2, 0}, m);
        for (int i = 0; i < 16; i++) EXPECT_EQ(m[i], identity[i]) << i;
    }
    vdb::export_matrix(true, &a, {0, 1, 2}, m);
    expect_near(apply(m, {5, 0, 0}), {0, 0, 0});
}

TEST(Vdb_Frame_Matrix, YUpToZUpTurnsTheSimulationsUpIntoTheFilesY) {
    asset_cache::Animation_Data a = unit_animation();
    a.axis_conversion = graph::Axis_Conversion_Type::Y_Up_To_Z_Up;
    double m[16];
    vdb::export_matrix(true, &a, vdb::axis_triple(CoordinateSystem::Z_Up_Right_Handed), m);
    expect_near(apply(m, {0, 0, 1}), {0, 1, 0});
    expect_near(apply(m, {0, 1, 0}), {0, 0, -1});
    expect_near(apply(m, {1, 0, 0}), {1, 0, 0});
    EXPECT_EQ(m[3], 0);
    EXPECT_EQ(m[15], 1);
}

TEST(Vdb_Frame_Matrix, MasterScaleTable) {
    const std::pair<int, double> cases[] = {{0, 0.0001}, {1, 0.001}, {2, 0.01},  {3, 0.1},   {4, 1},
                                            {5, 10},     {6, 100},   {7, 1000},  {8, 10000}, {42, 1}};
    for (auto [value, unit] : cases) {
        SCOPED_TRACE(value);
        asset_cache::Animation_Data a = unit_animation();
        a.master_scale = graph::Master_Scale(value);
        double m[16];
        vdb::export_matrix(true, &a, {0, 1, 2}, m);
        EXPECT_NEAR(m[0] * unit, 1.0, 1e-5);
        EXPECT_NEAR(m[5] * unit, 1.0, 1e-5);
        EXPECT_NEAR(m[10] * unit, 1.0, 1e-5);
    }
}

TEST(Vdb_Frame_Matrix, PlacementIsInvertedInFileAxisOrder) {
    // M = T(post) R S(s) T(pre / f): scale 2, a quarter turn about z, moved
    // by (1, 2, 3): the scene point (1, 0, 0) lands on (1, 4, 3), so the
    // inverse brings the simulation point (1, 4, 3) back to it.
    asset_cache::Animation_Data a = unit_animation();
    a.scale = 2.0f;
    a.rotation[2] = 90.0f;
    a.post_position[0] = 1, a.post_position[1] = 2, a.post_position[2] = 3;
    double m[16];
    // Y_Up_Right_Handed: file axes are simulation y, z, x, in and out.
    vdb::export_matrix(true, &a, vdb::axis_triple(CoordinateSystem::Y_Up_Right_Handed), m);
    expect_near(apply(m, {4, 3, 1}), {0, 0, 1});
    vdb::export_matrix(true, &a, {0, 1, 2}, m);
    expect_near(apply(m, {1, 4, 3}), {1, 0, 0});

    // The pivot: pre_position is divided by f = scaleFactor x 100 and
    // applied before the scale.
    asset_cache::Animation_Data p = unit_animation();
    p.pre_position[0] = 100; // one unit at f = 100
    vdb::export_matrix(true, &p, {0, 1, 2}, m);
    expect_near(apply(m, {0, 0, 0}), {-1, 0, 0});
}

TEST(Vdb_Frame_Matrix, RotationTurnsAboutXThenYThenZ) {
    asset_cache::Animation_Data a = unit_animation();
    a.rotation[0] = 90.0f;
    a.rotation[2] = 90.0f;
    // x first: the scene's x goes to y, its y to z; the inverse undoes it.
    double m[16];
    vdb::export_matrix(true, &a, {0, 1, 2}, m);
    expect_near(apply(m, {0, 1, 0}), {1, 0, 0});
    expect_near(apply(m, {0, 0, 1}), {0, 1, 0});
}

TEST(Vdb_Frame_Matrix, SingularPlacementFallsBackToIdentity) {
    for (auto [scale, factor] : {std::pair{0.0f, 1.0f}, {1.0f, 0.0f}}) {
        asset_cache::Animation_Data a = unit_animation();
        a.scale = scale;
        a.scaleFactor = factor;
        test_support::Log_Capture log;
        double m[16];
        vdb::export_matrix(true, &a, {0, 1, 2}, m);
        for (int i = 0; i < 16; i++) EXPECT_EQ(m[i], i % 5 == 0 ? 1.0 : 0.0) << i;
        ASSERT_EQ(log.entries.size(), 1u);
        EXPECT_EQ(log.entries[0].level, base::Logger_Level::Warning);
    }
}

} // namespace
