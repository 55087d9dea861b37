// The matrix that carries an exported volume back into the imported scene's
// space, checked by where it sends points (row vectors): a scene point the
// simulation placed must come back to itself.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "asset_cache/animation_data.h"
#include "simulator/simulator_animation.h"
#include "support/log_capture.h"
#include "vdb/frame_export.h"

namespace {

using graph::Axis_Conversion_Type;
using graph::CoordinateSystem;
using graph::Master_Scale;
using Vec3 = std::array<double, 3>;

Vec3 carry(const double m[16], Vec3 p) {
    Vec3 w{};
    for (int c = 0; c < 3; c++) w[size_t(c)] = p[0] * m[c] + p[1] * m[4 + c] + p[2] * m[8 + c] + m[12 + c];
    return w;
}

void expect_near(Vec3 a, Vec3 b, double tolerance = 1e-5) {
    for (int i = 0; i < 3; i++) EXPECT_NEAR(a[size_t(i)], b[size_t(i)], tolerance) << "component " << i;
}

// An Import node's placement at its defaults: Scaling 100 %, Master scale
// x 1, a file of one metre per unit: s = 1; its scene gave one mesh.
asset_cache::Animation_Data unit_animation() {
    asset_cache::Animation_Data a;
    a.has_animation = true;
    a.scale = 100.0f;
    a.scaleFactor = 1.0f;
    a.master_scale = Master_Scale::X_1;
    asset_cache::FBXMeshNodeData node{};
    node.name = "mesh";
    a.serialized_fbx_mesh_nodes = asset_cache::make_shared_array(std::vector<asset_cache::FBXMeshNodeData>{node});
    return a;
}

// Where the simulation puts the scene point `p` of a mesh node whose world
// matrix (row by row, as the scene bridge gives it) is `world`: through
// the simulator's own per-frame matrix, in single precision as the
// voxeliser applies it.
Vec3 simulation_point(asset_cache::Animation_Data a, const asset_cache::Matrix& world, Vec3 p) {
    std::vector<asset_cache::Matrix> frames = {world};
    asset_cache::FBXMeshNodeData node{};
    node.name = "mesh";
    node.anim_world_matrix = {frames.data(), 1};
    a.serialized_fbx_mesh_nodes = asset_cache::make_shared_array(std::vector<asset_cache::FBXMeshNodeData>{node});
    simulator::update_animation_matrices(a, {});
    const asset_cache::Matrix& m = (*a.matrix_data)[0]; // column by column
    Vec3 out{};
    for (int r = 0; r < 3; r++)
        out[size_t(r)] = double(m.a[0][r] * float(p[0]) + m.a[1][r] * float(p[1]) + m.a[2][r] * float(p[2]) + m.a[3][r]);
    return out;
}

// The file's index-space point (file axis r = simulation axis axes[r]).
Vec3 in_file_axes(Vec3 simulation, std::array<int32_t, 3> axes) {
    return {simulation[size_t(axes[0])], simulation[size_t(axes[1])], simulation[size_t(axes[2])]};
}

TEST(Vdb_Frame_Matrix, IdentityUnlessAnImportedTransformApplies) {
    asset_cache::Animation_Data a = unit_animation();
    a.post_position[0] = 5;
    asset_cache::Animation_Data off = a;
    off.has_animation = false;
    // An Import node whose file was refused (or is not loaded yet): no
    // scene, no unit factor, nothing to carry the volume back to.
    asset_cache::Animation_Data refused = a;
    refused.serialized_fbx_mesh_nodes = {};
    refused.scaleFactor = 0;
    const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    double m[16];
    for (auto [apply_flag, animation] : {std::pair{false, &a}, {true, nullptr}, {true, &off}, {true, &refused}}) {
        vdb::export_matrix(apply_flag, animation, {1, 2, 0}, m);
        for (int i = 0; i < 16; i++) EXPECT_EQ(m[i], identity[i]) << i;
    }
    vdb::export_matrix(true, &a, {0, 1, 2}, m);
    expect_near(carry(m, {5, 0, 0}), {0, 0, 0});
}

// Scene points of a mesh node placed by the simulation, for Import node
// settings one at a time and all together, in every coordinate system:
// the export's matrix brings each back to where it stands in the scene
// (its components in the file's axis order), to single-precision rounding.
TEST(Vdb_Frame_Matrix, APlacedScenePointComesBackToItself) {
    struct Case {
        const char* what;
        float scale;
        Master_Scale master;
        float scale_factor;
        Vec3 rotation, post, pre;
        Axis_Conversion_Type conversion;
    };
    const Case cases[] = {
        {"defaults", 100, Master_Scale::X_1, 1, {}, {}, {}, Axis_Conversion_Type::None},
        {"Scaling 250 %", 250, Master_Scale::X_1, 1, {}, {}, {}, Axis_Conversion_Type::None},
        {"Scaling 1 %", 1, Master_Scale::X_1, 1, {}, {}, {}, Axis_Conversion_Type::None},
        {"Master scale x 0.01", 100, Master_Scale::X_0_01, 1, {}, {}, {}, Axis_Conversion_Type::None},
        {"Master scale x 1000", 100, Master_Scale::X_1000, 1, {}, {}, {}, Axis_Conversion_Type::None},
        {"a centimetre file", 100, Master_Scale::X_1, 0.01f, {}, {}, {}, Axis_Conversion_Type::None},
        {"an inch file", 100, Master_Scale::X_1, 0.0254f, {}, {}, {}, Axis_Conversion_Type::None},
        {"rotation about x", 100, Master_Scale::X_1, 1, {30, 0, 0}, {}, {}, Axis_Conversion_Type::None},
        {"rotation about y", 100, Master_Scale::X_1, 1, {0, -75, 0}, {}, {}, Axis_Conversion_Type::None},
        {"rotation about all three", 100, Master_Scale::X_1, 1, {12, 200, -47}, {}, {}, Axis_Conversion_Type::None},
        {"position offset", 100, Master_Scale::X_1, 1, {}, {1.5, -2, 3.25}, {}, Axis_Conversion_Type::None},
        {"pivot", 100, Master_Scale::X_1, 1, {}, {}, {-0.5, 4, 2}, Axis_Conversion_Type::None},
        {"Y up to Z up", 100, Master_Scale::X_1, 1, {}, {}, {}, Axis_Conversion_Type::Y_Up_To_Z_Up},
        {"everything, centimetres", 80, Master_Scale::X_10, 0.01f, {15, -30, 95}, {2, 1, 0.5}, {0.3, -0.2, 0.7},
         Axis_Conversion_Type::Y_Up_To_Z_Up},
        {"everything, metres", 325, Master_Scale::X_0_1, 1, {-120, 10, 5}, {-4, 0.25, 6}, {1, 2, 3},
         Axis_Conversion_Type::None},
    };
    // The node's own world matrix in the file: turned, stretched and moved.
    const asset_cache::Matrix world = {{{0, -2, 0, 30}, {1, 0, 0, -12}, {0, 0, 0.5f, 7}, {0, 0, 0, 1}}};
    const std::vector<Vec3> points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-3.5, 12, 40}};
    const CoordinateSystem systems[] = {CoordinateSystem::Z_Up_Right_Handed, CoordinateSystem::Z_Up_Left_Handed,
                                        CoordinateSystem::Y_Up_Right_Handed, CoordinateSystem::Y_Up_Left_Handed};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        asset_cache::Animation_Data a = unit_animation();
        a.scale = c.scale;
        a.master_scale = c.master;
        a.scaleFactor = c.scale_factor;
        a.axis_conversion = c.conversion;
        for (size_t i = 0; i < 3; i++) {
            a.rotation[i] = float(c.rotation[i]);
            a.post_position[i] = float(c.post[i]);
            a.pre_position[i] = float(c.pre[i]);
        }
        for (CoordinateSystem system : systems) {
            SCOPED_TRACE(int(system));
            const std::array<int32_t, 3> axes = vdb::axis_triple(system);
            double m[16];
            vdb::export_matrix(true, &a, axes, m);
            for (const Vec3& p : points) {
                Vec3 scene{};
                for (int r = 0; r < 3; r++)
                    scene[size_t(r)] = world.a[r][0] * p[0] + world.a[r][1] * p[1] + world.a[r][2] * p[2] + world.a[r][3];
                const Vec3 back = carry(m, in_file_axes(simulation_point(a, world, p), axes));
                const double size = std::max({1.0, std::fabs(scene[0]), std::fabs(scene[1]), std::fabs(scene[2])});
                expect_near(back, in_file_axes(scene, axes), 2e-5 * size);
            }
        }
    }
}

TEST(Vdb_Frame_Matrix, AtTheDefaultScalingAFilePointStaysWhereTheFileHasIt) {
    // Scaling 100 %, Master scale x 1, one metre a unit: the simulation puts
    // the file's (1, 0, 0) at (1, 0, 0), and the file's voxel there lands
    // back on it, not at a hundredth of it.
    asset_cache::Animation_Data a = unit_animation();
    double m[16];
    vdb::export_matrix(true, &a, {0, 1, 2}, m);
    expect_near(carry(m, {1, 0, 0}), {1, 0, 0}, 1e-12);
    expect_near(carry(m, {0, -7, 2}), {0, -7, 2}, 1e-12);
}

TEST(Vdb_Frame_Matrix, YUpToZUpTurnsTheSimulationsUpIntoTheFilesY) {
    asset_cache::Animation_Data a = unit_animation();
    a.axis_conversion = Axis_Conversion_Type::Y_Up_To_Z_Up;
    double m[16];
    vdb::export_matrix(true, &a, vdb::axis_triple(CoordinateSystem::Z_Up_Right_Handed), m);
    expect_near(carry(m, {0, 0, 1}), {0, 1, 0});
    expect_near(carry(m, {0, 1, 0}), {0, 0, -1});
    expect_near(carry(m, {1, 0, 0}), {1, 0, 0});
    EXPECT_EQ(m[3], 0);
    EXPECT_EQ(m[15], 1);
}

TEST(Vdb_Frame_Matrix, MasterScaleTable) {
    const std::pair<int, double> cases[] = {{0, 0.0001}, {1, 0.001}, {2, 0.01},  {3, 0.1},   {4, 1},
                                            {5, 10},     {6, 100},   {7, 1000},  {8, 10000}, {42, 1}};
    for (auto [value, unit] : cases) {
        SCOPED_TRACE(value);
        asset_cache::Animation_Data a = unit_animation();
        a.master_scale = Master_Scale(value);
        double m[16];
        vdb::export_matrix(true, &a, {0, 1, 2}, m);
        EXPECT_NEAR(m[0] * unit, 1.0, 1e-5);
        EXPECT_NEAR(m[5] * unit, 1.0, 1e-5);
        EXPECT_NEAR(m[10] * unit, 1.0, 1e-5);
    }
}

TEST(Vdb_Frame_Matrix, PlacementIsInvertedInFileAxisOrder) {
    // M = T(post) R S(s) T(pre / scaleFactor): Scaling 200 % (s = 2), a
    // quarter turn about z, moved by (1, 2, 3): the scene point (1, 0, 0)
    // lands on (1, 4, 3), so the inverse brings the simulation point
    // (1, 4, 3) back to it.
    asset_cache::Animation_Data a = unit_animation();
    a.scale = 200.0f;
    a.rotation[2] = 90.0f;
    a.post_position[0] = 1, a.post_position[1] = 2, a.post_position[2] = 3;
    double m[16];
    // Y_Up_Right_Handed: file axes are simulation y, z, x, in and out.
    vdb::export_matrix(true, &a, vdb::axis_triple(CoordinateSystem::Y_Up_Right_Handed), m);
    expect_near(carry(m, {4, 3, 1}), {0, 0, 1});
    vdb::export_matrix(true, &a, {0, 1, 2}, m);
    expect_near(carry(m, {1, 4, 3}), {1, 0, 0});

    // The pivot: pre_position (metres) is divided by the file's metres per
    // unit and applied before the scale: with half a metre a unit, a pivot
    // of 1 m moves the scene by two units, which the scale makes 1 m.
    asset_cache::Animation_Data p = unit_animation();
    p.scaleFactor = 0.5f;
    p.pre_position[0] = 1;
    vdb::export_matrix(true, &p, {0, 1, 2}, m);
    expect_near(carry(m, {0, 0, 0}), {-2, 0, 0});
    expect_near(carry(m, {1, 0, 0}), {0, 0, 0});
}

TEST(Vdb_Frame_Matrix, RotationTurnsAboutXThenYThenZ) {
    asset_cache::Animation_Data a = unit_animation();
    a.rotation[0] = 90.0f;
    a.rotation[2] = 90.0f;
    // x first: the scene's x goes to y, its y to z; the inverse undoes it.
    double m[16];
    vdb::export_matrix(true, &a, {0, 1, 2}, m);
    expect_near(carry(m, {0, 1, 0}), {1, 0, 0});
    expect_near(carry(m, {0, 0, 1}), {0, 1, 0});
}

TEST(Vdb_Frame_Matrix, SingularPlacementFallsBackToIdentity) {
    for (auto [scale, factor] : {std::pair{0.0f, 1.0f}, {100.0f, 0.0f}, {100.0f, NAN}}) {
        SCOPED_TRACE(testing::Message() << scale << " " << factor);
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
