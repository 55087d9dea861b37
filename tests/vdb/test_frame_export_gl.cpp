// The frame export from synthetic simulator textures to a file read back
// with OpenVDB and with python3-openvdb.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "asset_cache/animation_data.h"
#include "base/half.h"
#include "graph/node_export_vdb.h"
#include "platform/platform.h"
#include "simulator/context.h"
#include "simulator/texture.h"
#include "support/gl_test.h"
#include "support/log_capture.h"
#include "vdb/bindings.h"
#include "vdb/frame_export.h"
#include "vdb_reader.h"

namespace {

using graph::CoordinateSystem;
using simulator::Internal_Texture_Format;
using simulator::Texture_Name;
using vdb_test::Read_File;
using vdb_test::read_vdb;

using Size = std::array<int, 3>;

// Texture-order volume of `components` floats per voxel.
struct Volume {
    Size size;
    int components;
    std::vector<float> data;
    Volume(Size size, int components)
        : size(size), components(components), data(size_t(size[0] * size[1] * size[2] * components), 0.0f) {}
    float* at(int x, int y, int z) { return &data[size_t((x + size[0] * (y + size[1] * z)) * components)]; }
};

class Vdb_Frame_Export : public test_support::Gl_Test {
protected:
    static void SetUpTestSuite() {
        test_support::Gl_Test::SetUpTestSuite();
        vdb::vdb_init();
    }
    void SetUp() override {
        test_support::Gl_Test::SetUp();
        ctx = std::make_unique<simulator::Simulator_Context>();
        dir = vdb_test::temp_dir();
        node.density_name = "density";
        node.temperature_name = "temperature";
        node.fuel_name = "fuel";
        node.flames_name = "flames";
        node.velocity_x_name = "vel_x";
        node.velocity_y_name = "vel_y";
        node.velocity_z_name = "vel_z";
        node.threshold = 0.002;
        node.coordinate_system = CoordinateSystem::Z_Up_Right_Handed;
        settings.voxel_size = 0.5f;
        settings.version = {0, 7, 5, 11};
    }
    void TearDown() override {
        delete_chains();
        test_support::Gl_Test::TearDown();
    }
    void delete_chains() {
        for (simulator::Texture_Swap_Chain& c : ctx->textures)
            if (c.length) simulator::delete_texture_chain(c);
        ctx = std::make_unique<simulator::Simulator_Context>();
    }
    // A chain as the simulator has it (half-float RGBA), `slot` holding the
    // volume (RGBA, or RGB widened with 0).
    void make_chain(Texture_Name name, const Volume& v, int64_t slot, simulator::Swap_Chain_Size length) {
        simulator::Texture_Swap_Chain& c = ctx->textures[size_t(name)];
        c = simulator::make_texture_chain(name, Internal_Texture_Format::RGBA16F, v.size[0], v.size[1], v.size[2],
                                          length, true, simulator::Texture_Addressing_Mode::Border, false);
        simulator::rotate_texture_chain(c); // slots are not storage positions
        std::vector<float> rgba(size_t(v.size[0] * v.size[1] * v.size[2] * 4), 0.0f);
        for (size_t i = 0; i < rgba.size() / 4; i++)
            for (int k = 0; k < v.components; k++) rgba[i * 4 + size_t(k)] = v.data[i * size_t(v.components) + size_t(k)];
        glTextureSubImage3D(GLuint(simulator::get_texture_chain_handle(c, slot)), 0, 0, 0, 0, v.size[0], v.size[1],
                            v.size[2], GL_RGBA, GL_FLOAT, rgba.data());
    }
    void set_scalar(const Volume& v) { make_chain(Texture_Name::Advection, v, 1, simulator::Swap_Chain_Size::Triple); }
    void set_velocity(const Volume& v) { make_chain(Texture_Name::Velocity, v, 0, simulator::Swap_Chain_Size::Triple); }

    void export_flags(bool d, bool t, bool f, bool fl, bool v) {
        node.export_density = d, node.export_temperature = t, node.export_fuel = f, node.export_flames = fl;
        node.export_velocity = v;
    }

    Read_File dump(const std::string& name) {
        std::string path = dir + "/" + name;
        EXPECT_TRUE(vdb::dump_vdb(*ctx, settings, node, path));
        Read_File f = read_vdb(path);
        EXPECT_TRUE(f.ok) << f.error;
        return f;
    }

    std::unique_ptr<simulator::Simulator_Context> ctx;
    std::string dir;
    graph::Node_Export_VDB node;
    vdb::Frame_Export_Settings settings;
};

TEST_F(Vdb_Frame_Export, AxisOrderOfTheFourCoordinateSystems) {
    // Texture 4 x 3 x 2; density names its texture voxel: 1 + x + 4y + 12z.
    Volume scalar({4, 3, 2}, 4);
    for (int z = 0; z < 2; z++)
        for (int y = 0; y < 3; y++)
            for (int x = 0; x < 4; x++) scalar.at(x, y, z)[0] = float(1 + x + 4 * y + 12 * z);
    set_scalar(scalar);
    export_flags(true, false, false, false, false);
    settings.zero_position_in_units = {0.5f, 1.5f, 2.5f};
    struct Case {
        CoordinateSystem system;
        std::array<int, 3> axes; // file axis r is texture axis axes[r]
    };
    const Case cases[] = {
        {CoordinateSystem::Y_Up_Left_Handed, {0, 2, 1}},
        {CoordinateSystem::Y_Up_Right_Handed, {1, 2, 0}},
        {CoordinateSystem::Z_Up_Left_Handed, {1, 0, 2}},
        {CoordinateSystem::Z_Up_Right_Handed, {0, 1, 2}},
        {CoordinateSystem(9), {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.system));
        node.coordinate_system = c.system;
        Read_File f = dump("axes.vdb");
        ASSERT_EQ(f.grids.size(), 1u);
        const vdb_test::Read_Grid& g = f.grids[0];
        Size res = {scalar.size[size_t(c.axes[0])], scalar.size[size_t(c.axes[1])], scalar.size[size_t(c.axes[2])]};
        EXPECT_EQ(g.original_texture_resolution, res);
        ASSERT_EQ(g.active.size(), 24u);
        for (int z = 0; z < 2; z++)
            for (int y = 0; y < 3; y++)
                for (int x = 0; x < 4; x++) {
                    int tex[3] = {x, y, z};
                    EXPECT_EQ(g.value(tex[c.axes[0]], tex[c.axes[1]], tex[c.axes[2]]), scalar.at(x, y, z)[0])
                        << x << " " << y << " " << z;
                }
        // Voxel (0, 0, 0) is the sample at the centre of the domain's first
        // cell: minus the zero position plus half a voxel, in file axis order.
        std::array<double, 3> w = g.world(0, 0, 0);
        for (int r = 0; r < 3; r++)
            EXPECT_DOUBLE_EQ(w[size_t(r)], -settings.zero_position_in_units[size_t(c.axes[size_t(r)])] + 0.25);
        EXPECT_DOUBLE_EQ(g.voxel_size[0], 0.5);
    }
    EXPECT_EQ(node.num_exported_frames, 5);
}

// An enabled Import node whose scene gave one mesh, at a neutral placement.
asset_cache::Animation_Data imported_animation() {
    asset_cache::Animation_Data a;
    a.has_animation = true;
    asset_cache::FBXMeshNodeData mesh{};
    mesh.name = "mesh";
    a.serialized_fbx_mesh_nodes = asset_cache::make_shared_array(std::vector<asset_cache::FBXMeshNodeData>{mesh});
    return a;
}

TEST_F(Vdb_Frame_Export, ImportedPlacementCarriesVoxelsBackIntoTheScene) {
    // An Import node turning its y-up scene to z-up, s = 1 (Scaling 100 %,
    // one metre a unit): the file's voxel lands where the inverse turn puts
    // the simulation point under it.
    asset_cache::Animation_Data animation = imported_animation();
    animation.scale = 100.0f;
    animation.scaleFactor = 1.0f;
    animation.master_scale = graph::Master_Scale::X_1;
    animation.axis_conversion = graph::Axis_Conversion_Type::Y_Up_To_Z_Up;
    settings.animation = &animation;
    node.apply_imported_mesh_transform = true;
    Volume scalar({2, 3, 4}, 4);
    scalar.at(0, 0, 2)[0] = 1.0f;
    set_scalar(scalar);
    export_flags(true, false, false, false, false);
    struct Case {
        CoordinateSystem system;
        std::array<double, 3> index;  // file voxel
        std::array<double, 3> world;  // scene point
    };
    // Texture voxel (0, 0, 2) is the simulation point (0.25, 0.25, 1.25),
    // the centre of its cell (voxel 0.5, zero at the origin); the inverse
    // turn sends it to (0.25, 1.25, -0.25), read in file axis order.
    const Case cases[] = {
        {CoordinateSystem::Z_Up_Right_Handed, {0, 0, 2}, {0.25, 1.25, -0.25}},
        {CoordinateSystem::Y_Up_Right_Handed, {0, 2, 0}, {1.25, -0.25, 0.25}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.system));
        node.coordinate_system = c.system;
        Read_File f = dump("placed.vdb");
        ASSERT_EQ(f.grids.size(), 1u);
        ASSERT_EQ(f.grids[0].active.size(), 1u);
        const auto& [voxel, value] = *f.grids[0].active.begin();
        EXPECT_EQ(voxel, (std::array<int, 3>{int(c.index[0]), int(c.index[1]), int(c.index[2])}));
        std::array<double, 3> w = f.grids[0].world(c.index[0], c.index[1], c.index[2]);
        for (int k = 0; k < 3; k++) EXPECT_NEAR(w[size_t(k)], c.world[size_t(k)], 1e-6) << k;
    }
    node.apply_imported_mesh_transform = false; // off: the identity again
    node.coordinate_system = CoordinateSystem::Z_Up_Right_Handed;
    Read_File f = dump("unplaced.vdb");
    std::array<double, 3> w = f.grids[0].world(0, 0, 2);
    EXPECT_NEAR(w[2], 1.25, 1e-9);
}

TEST_F(Vdb_Frame_Export, VelocityIsCarriedIntoTheSceneLikeALengthPerSecond) {
    // The solver's velocity (1, 2, 3) everywhere, 100 voxels of 0.5 m per
    // second per unit: (50, 100, 150) m/s in the simulation; one visible
    // voxel. Carried back into the imported scene, the velocity is in the
    // scene's units per second along its axes, as the grid's transform has
    // the volume: the displacement in the file's world of a point the
    // simulated flow carries for a second.
    Volume scalar({2, 2, 2}, 4), velocity({2, 2, 2}, 3);
    scalar.at(1, 1, 1)[0] = 1.0f;
    for (size_t i = 0; i < velocity.data.size(); i += 3)
        velocity.data[i] = 1.0f, velocity.data[i + 1] = 2.0f, velocity.data[i + 2] = 3.0f;
    set_scalar(scalar);
    set_velocity(velocity);
    export_flags(true, false, false, false, true);
    struct Case {
        const char* what;
        bool apply;
        float scale, scale_factor, rotation_z;
        graph::Axis_Conversion_Type conversion;
        CoordinateSystem system;
        std::array<float, 3> expected; // file components, scene units per second
    };
    using graph::Axis_Conversion_Type;
    const CoordinateSystem z_up = CoordinateSystem::Z_Up_Right_Handed, y_up = CoordinateSystem::Y_Up_Right_Handed;
    const Case cases[] = {
        // Without the transform the file keeps the simulation's metres, in
        // the file's axis order (Y up right-handed: simulation y, z, x).
        {"transform off", false, 100, 0.01f, 90, Axis_Conversion_Type::None, z_up, {50, 100, 150}},
        {"transform off, Y up", false, 100, 0.01f, 90, Axis_Conversion_Type::None, y_up, {100, 150, 50}},
        {"defaults: a metre a unit", true, 100, 1, 0, Axis_Conversion_Type::None, z_up, {50, 100, 150}},
        {"a centimetre file", true, 100, 0.01f, 0, Axis_Conversion_Type::None, z_up, {5000, 10000, 15000}},
        // Scaling 200 % and a quarter turn about z: the inverse halves and
        // turns back, (x, y, z) to (y, -x, z) / 2.
        {"Scaling 200 %, turned about z", true, 200, 1, 90, Axis_Conversion_Type::None, z_up, {50, -25, 75}},
        {"Scaling 200 %, turned about z, Y up", true, 200, 1, 90, Axis_Conversion_Type::None, y_up, {-25, 75, 50}},
        // The file's y-up axes: the simulation's up becomes the file's y.
        {"Y up to Z up", true, 100, 1, 0, Axis_Conversion_Type::Y_Up_To_Z_Up, z_up, {50, 150, -100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        asset_cache::Animation_Data animation = imported_animation();
        animation.scale = c.scale;
        animation.scaleFactor = c.scale_factor;
        animation.master_scale = graph::Master_Scale::X_1;
        animation.rotation[2] = c.rotation_z;
        animation.axis_conversion = c.conversion;
        settings.animation = &animation;
        node.apply_imported_mesh_transform = c.apply;
        node.coordinate_system = c.system;
        Read_File f = dump("velocity.vdb");
        ASSERT_EQ(f.grids.size(), 4u);
        const std::array<int32_t, 3> axes = vdb::axis_triple(c.system);
        const float texture[3] = {1, 2, 3};
        // A second of the flow, in the file's voxels along its axes.
        std::array<double, 3> step{};
        for (size_t r = 0; r < 3; r++) step[r] = 100.0 * texture[axes[r]];
        const vdb_test::Read_Grid& vx = f.grids[1];
        const std::array<double, 3> from = vx.world(1, 1, 1), to = vx.world(1 + step[0], 1 + step[1], 1 + step[2]);
        for (size_t k = 0; k < 3; k++) {
            const vdb_test::Read_Grid& g = f.grids[1 + k];
            ASSERT_EQ(g.active.size(), 1u) << k;
            EXPECT_EQ(g.unit, "world units per second");
            const float value = g.value(1, 1, 1);
            EXPECT_NEAR(value, c.expected[k], 1e-3 * std::fabs(c.expected[k])) << k;
            EXPECT_NEAR(value, to[k] - from[k], 1e-3 * std::fabs(c.expected[k])) << k;
        }
    }
}

TEST_F(Vdb_Frame_Export, TemperatureAndVelocityOnlyWhereVisible) {
    // 3 x 2 x 2 scalar and velocity volumes, exported as Y_Up_Right_Handed
    // (file axes = texture y, z, x) so the velocity components move too.
    Volume scalar({3, 2, 2}, 4), velocity({3, 2, 2}, 3);
    for (int z = 0; z < 2; z++)
        for (int y = 0; y < 2; y++)
            for (int x = 0; x < 3; x++) {
                float* s = scalar.at(x, y, z);
                s[1] = 5.0f;  // temperature everywhere
                s[2] = 0.25f; // fuel everywhere
                float* v = velocity.at(x, y, z);
                v[0] = 1.0f, v[1] = 2.0f, v[2] = 3.0f;
            }
    scalar.at(0, 0, 0)[0] = 0.5f;   // dense: visible
    scalar.at(1, 0, 0)[3] = 0.125f; // flames alone: visible
    scalar.at(2, 0, 0)[0] = 0.001f; // below the threshold 0.002 (about, in half)
    scalar.at(0, 1, 1)[0] = std::nanf("");
    set_scalar(scalar);
    set_velocity(velocity);
    export_flags(true, true, true, true, true);
    node.coordinate_system = CoordinateSystem::Y_Up_Right_Handed;
    test_support::Log_Capture log;
    Read_File f = dump("split.vdb");
    EXPECT_TRUE(log.contains("Getting voxel data 192 bytes"));
    EXPECT_TRUE(log.contains("Getting velocity data 144 bytes"));
    ASSERT_EQ(f.grids.size(), 7u);
    const char* order[] = {"density", "temperature", "fuel", "flames", "vel_x", "vel_y", "vel_z"};
    for (size_t i = 0; i < 7; i++) EXPECT_EQ(f.grids[i].name, order[i]);
    // Texture (x, y, z) is file (y, z, x).
    auto file = [](int x, int y, int z) { return std::array<int, 3>{y, z, x}; };
    const vdb_test::Read_Grid& temperature = f.grids[1];
    EXPECT_EQ(temperature.active.size(), 2u);
    EXPECT_EQ(temperature.active.at(file(0, 0, 0)), 5.0f);
    EXPECT_EQ(temperature.active.at(file(1, 0, 0)), 5.0f);
    EXPECT_EQ(f.grids[2].active.size(), 12u); // fuel is never cut
    EXPECT_FALSE(f.grids[0].active.count(file(2, 0, 0))); // 0.001 is within the tolerance
    EXPECT_EQ(f.grids[3].active.at(file(1, 0, 0)), 0.125f);
    // File component c is texture component axes[c]: x <- y (2), y <- z (3), z <- x (1).
    const float expected[3] = {2.0f * 50.0f, 3.0f * 50.0f, 1.0f * 50.0f}; // in world units per second
    for (int c = 0; c < 3; c++) {
        const vdb_test::Read_Grid& v = f.grids[size_t(4 + c)];
        EXPECT_EQ(v.active.size(), 2u) << c;
        EXPECT_EQ(v.value(file(0, 0, 0)[0], file(0, 0, 0)[1], file(0, 0, 0)[2]), expected[c]);
        EXPECT_EQ(v.value(file(1, 0, 0)[0], file(1, 0, 0)[1], file(1, 0, 0)[2]), expected[c]);
        EXPECT_EQ(v.original_texture_resolution, (std::array<int, 3>{2, 2, 3}));
    }
}

TEST_F(Vdb_Frame_Export, UpscaledVolumeMasksVelocityInBlocks) {
    // X2: the scalar grid is twice as fine as the velocity grid. A velocity
    // voxel keeps its value when any of its 8 scalar voxels is visible. The
    // last case's scalar volume reaches past twice the velocity volume: the
    // voxels beyond it are left out, never written out of bounds.
    struct Case {
        const char* what;
        Size scalar_size;
        std::array<int, 3> visible;
        std::array<int, 3> kept; // velocity voxel, or -1 for none
    };
    const Case cases[] = {
        {"corner block", {4, 4, 2}, {3, 1, 1}, {1, 0, 0}},
        {"first block", {4, 4, 2}, {0, 0, 0}, {0, 0, 0}},
        {"beyond the velocity volume", {6, 4, 2}, {5, 3, 1}, {-1, -1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        delete_chains();
        ctx->settings.upscaling = simulator::Upscaler_Setting::X2;
        Volume scalar(c.scalar_size, 4), velocity({2, 2, 1}, 3);
        scalar.at(c.visible[0], c.visible[1], c.visible[2])[0] = 1.0f;
        for (float& v : velocity.data) v = 4.0f;
        make_chain(Texture_Name::Advection_Upscaled, scalar, 1, simulator::Swap_Chain_Size::Double);
        set_velocity(velocity);
        export_flags(true, false, false, false, true);
        test_support::Log_Capture log;
        Read_File f = dump("x2.vdb");
        ASSERT_EQ(f.grids.size(), 4u);
        EXPECT_DOUBLE_EQ(f.grids[0].voxel_size[0], 0.25); // the scalar voxel: half the simulation voxel
        EXPECT_DOUBLE_EQ(f.grids[1].voxel_size[0], 0.5);
        EXPECT_EQ(f.grids[0].original_texture_resolution, c.scalar_size);
        for (size_t g = 1; g < 4; g++) {
            if (c.kept[0] < 0) {
                EXPECT_TRUE(f.grids[g].active.empty());
                continue;
            }
            ASSERT_EQ(f.grids[g].active.size(), 1u);
            EXPECT_EQ(f.grids[g].active.begin()->first, c.kept);
            EXPECT_EQ(f.grids[g].active.begin()->second, 4.0f * 50.0f) << "world units per second";
        }
        if (c.kept[0] < 0) {
            EXPECT_TRUE(log.contains("1 visible voxels lie outside the velocity volume"));
        }
    }
}

TEST_F(Vdb_Frame_Export, FramesCountFromZeroAndPythonReadsThem) {
    // What the export driver does: one file per frame named after the
    // node's exported-frame count, whatever the simulation frame.
    Volume scalar({3, 2, 2}, 4);
    scalar.at(2, 1, 1)[0] = 0.75f;
    scalar.at(2, 1, 1)[1] = 300.0f;
    set_scalar(scalar);
    export_flags(true, true, false, false, false);
    node.density_name = "smoke";
    node.use_compression = true;
    settings.simulation_frame = 41;
    settings.time_in_seconds = 1.5;
    for (int frame = 0; frame < 2; frame++) {
        std::string path = dir + "/frames/frame_" + std::to_string(node.num_exported_frames) + ".vdb";
        settings.simulation_frame++;
        ASSERT_TRUE(vdb::dump_vdb(*ctx, settings, node, path));
    }
    EXPECT_EQ(node.num_exported_frames, 2);
    const char* script = R"PY(
import sys
import pyopenvdb as vdb
for path in sys.argv[1:]:
    grids, meta = vdb.readAll(path)
    for g in grids:
        acc = g.getConstAccessor()
        print(g.name, g.metadata['grid_type'], g.metadata['timestep'], g.metadata['simulation_time'],
              g.metadata['mirevale_version'], list(g.metadata['original_texture_resolution']),
              g.activeVoxelCount(), acc.getValue((2, 1, 1)), g.transform.voxelSize()[0])
)PY";
    std::vector<std::string> argv = {"/usr/bin/python3", "-c", script, dir + "/frames/frame_0.vdb",
                                     dir + "/frames/frame_1.vdb"};
    int code = -1;
    std::string out;
    ASSERT_EQ(platform::run_process(argv, 60000, &code, &out), platform::Wait_Result::Exited);
    ASSERT_EQ(code, 0) << out;
    EXPECT_EQ(out,
              "smoke density 42 1.5 0.7.5.11 [3, 2, 2] 1 0.75 0.5\n"
              "temperature temperature 42 1.5 0.7.5.11 [3, 2, 2] 1 300.0 0.5\n"
              "smoke density 43 1.5 0.7.5.11 [3, 2, 2] 1 0.75 0.5\n"
              "temperature temperature 43 1.5 0.7.5.11 [3, 2, 2] 1 300.0 0.5\n");
}

TEST_F(Vdb_Frame_Export, ReadBackGivesTheTexturesFloatsInFileOrder) {
    // The grids a frame's file is made of, widened on the writer's side from
    // the half floats read back, hold the floats the driver's own float
    // read-back of the texture gives, in file order, in every axis order
    // (and so does the velocity before its mask): every half bit pattern
    // (zeros, subnormals, infinities, signalling and quiet NaNs); sizes that
    // are no powers of two; and a chain in a float format, read back as
    // floats. Three frames hold the kept buffers; a fourth and fifth read
    // into their own blocks; a released buffer serves the next frame.
    struct Case {
        const char* name;
        Size scalar, velocity;
        Internal_Texture_Format format;
    };
    const Case cases[] = {
        {"every pattern", {32, 32, 16}, {16, 32, 32}, Internal_Texture_Format::RGBA16F},
        {"odd sizes", {24, 20, 13}, {13, 15, 11}, Internal_Texture_Format::RGBA16F},
        {"float chain", {24, 20, 13}, {13, 15, 11}, Internal_Texture_Format::RGBA32F},
    };
    auto upload = [&](Texture_Name name, Size size, Internal_Texture_Format format, int64_t slot, uint32_t mix) {
        simulator::Texture_Swap_Chain& c = ctx->textures[size_t(name)];
        c = simulator::make_texture_chain(name, format, size[0], size[1], size[2], simulator::Swap_Chain_Size::Triple,
                                          true, simulator::Texture_Addressing_Mode::Border, false);
        simulator::rotate_texture_chain(c);
        std::vector<uint16_t> halves(size_t(size[0] * size[1] * size[2] * 4));
        for (size_t i = 0; i < halves.size(); i++) halves[i] = uint16_t((uint32_t(i) * mix) & 0xffffu);
        glTextureSubImage3D(GLuint(simulator::get_texture_chain_handle(c, slot)), 0, 0, 0, 0, size[0], size[1],
                            size[2], GL_RGBA, GL_HALF_FLOAT, halves.data());
    };
    // The driver's float read-back of the slot, the first `components`
    // channels put in file order.
    auto expected_floats = [&](Texture_Name name, int64_t slot, int components, std::array<int32_t, 3> axes) {
        const simulator::Texture_Swap_Chain& c = ctx->textures[size_t(name)];
        const int64_t sx = c.size[0], sy = c.size[1], sz = c.size[2];
        std::vector<float> texture(size_t(sx * sy * sz * components));
        simulator::get_texture_slot_data(c, slot,
                                         {reinterpret_cast<uint8_t*>(texture.data()), texture.size() * sizeof(float)},
                                         components == 4 ? simulator::Texture_Format::RGBA
                                                         : simulator::Texture_Format::RGB,
                                         simulator::Texture_Type::Float);
        const int64_t size[3] = {sx, sy, sz};
        std::vector<float> file(texture.size());
        int64_t at[3];
        for (at[2] = 0; at[2] < sz; at[2]++)
            for (at[1] = 0; at[1] < sy; at[1]++)
                for (at[0] = 0; at[0] < sx; at[0]++) {
                    const int64_t from = at[0] + sx * (at[1] + sy * at[2]);
                    const int64_t to = at[axes[0]] + size[axes[0]] * (at[axes[1]] + size[axes[1]] * at[axes[2]]);
                    for (int k = 0; k < components; k++)
                        file[size_t(to * components + k)] = texture[size_t(from * components + k)];
                }
        return file;
    };
    export_flags(true, true, true, true, true);
    const CoordinateSystem systems[] = {CoordinateSystem::Z_Up_Right_Handed, CoordinateSystem::Y_Up_Left_Handed,
                                        CoordinateSystem::Y_Up_Right_Handed, CoordinateSystem::Z_Up_Left_Handed};

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        delete_chains();
        upload(Texture_Name::Advection, c.scalar, c.format, 1, 1);
        upload(Texture_Name::Velocity, c.velocity, c.format, 0, 40503); // odd: all patterns
        const bool halves = c.format == Internal_Texture_Format::RGBA16F;
        std::vector<vdb::Vdb_Frame> held(5);
        for (size_t k = 0; k < held.size(); k++) {
            SCOPED_TRACE(k);
            node.coordinate_system = systems[k % 4];
            const std::array<int32_t, 3> axes = vdb::axis_triple(node.coordinate_system);
            const std::vector<float> scalar = expected_floats(Texture_Name::Advection, 1, 4, axes);
            const std::vector<float> velocity = expected_floats(Texture_Name::Velocity, 0, 3, axes);
            vdb::Vdb_Frame& f = held[k];
            ASSERT_TRUE(vdb::read_vdb_frame(*ctx, settings, node, f));
            EXPECT_EQ(f.halves_buffer != nullptr, halves && k < vdb::vdb_halves_buffer_count);
            ASSERT_TRUE(vdb::write_vdb_frame(f, dir + "/frame_" + std::to_string(k) + ".vdb"));
            // The grids the writer handed to the bridge: the channels, the
            // temperature only where density or flames pass the threshold.
            const size_t n = scalar.size() / 4;
            std::vector<float> grids[4];
            for (size_t v = 0; v < n; v++) {
                const float* rgba = &scalar[v * 4];
                const bool visible = double(rgba[0]) > node.threshold || double(rgba[3]) > node.threshold;
                grids[0].push_back(rgba[0]);
                grids[1].push_back(visible ? rgba[1] : 0.0f);
                grids[2].push_back(rgba[2]);
                grids[3].push_back(rgba[3]);
            }
            for (size_t g = 0; g < 4; g++)
                EXPECT_EQ(std::memcmp(vdb::vdb_frame_part(f, 1 + g), grids[g].data(), n * sizeof(float)), 0) << g;
            ASSERT_NE(f.velocity, nullptr);
            EXPECT_EQ(std::memcmp(f.velocity, velocity.data(), velocity.size() * sizeof(float)), 0);
        }
        const vdb::Vdb_Halves_Buffer* second = held[1].halves_buffer;
        vdb::release_vdb_frame(held[1]);
        vdb::Vdb_Frame again;
        ASSERT_TRUE(vdb::read_vdb_frame(*ctx, settings, node, again));
        EXPECT_EQ(again.halves_buffer, second);
        vdb::release_vdb_frame(again);
        for (vdb::Vdb_Frame& f : held) vdb::release_vdb_frame(f);
    }
    vdb::release_vdb_readback_memory();
}

TEST_F(Vdb_Frame_Export, NothingExportedStillWritesAFile) {
    // No chain exists: nothing may be read back. The whole call is one
    // profiler zone.
    std::vector<std::string> zones;
    ctx->profiler.data = &zones;
    ctx->profiler.begin_zone = [](void* data, std::string_view name, const base::Source_Location&) {
        static_cast<std::vector<std::string>*>(data)->push_back("begin " + std::string(name));
    };
    ctx->profiler.end_zone = [](void* data, std::string_view name, const base::Source_Location&) {
        static_cast<std::vector<std::string>*>(data)->push_back("end " + std::string(name));
    };
    export_flags(false, false, false, false, false);
    test_support::Log_Capture log;
    Read_File f = dump("none.vdb");
    EXPECT_TRUE(f.grids.empty());
    EXPECT_EQ(node.num_exported_frames, 1);
    EXPECT_EQ(zones, (std::vector<std::string>{"begin Export: Dump VDB", "end Export: Dump VDB"}));
    EXPECT_TRUE(log.contains("dump vdb"));
    EXPECT_FALSE(log.contains("Getting voxel data 0 bytes"));
}

TEST_F(Vdb_Frame_Export, VelocityAloneWritesNoScalarGrid) {
    Volume scalar({2, 2, 2}, 4), velocity({2, 2, 2}, 3);
    scalar.at(1, 1, 1)[0] = 1.0f;
    for (float& v : velocity.data) v = -2.0f;
    set_scalar(scalar);
    set_velocity(velocity);
    export_flags(false, false, false, false, true);
    Read_File f = dump("vel.vdb");
    ASSERT_EQ(f.grids.size(), 3u);
    for (const vdb_test::Read_Grid& g : f.grids) {
        ASSERT_EQ(g.active.size(), 1u) << g.name;
        // One unit of the solver's velocity is 100 voxels (of 0.5) per
        // second: the file holds world units per second.
        EXPECT_EQ(g.value(1, 1, 1), -2.0f * 100.0f * 0.5f);
    }
}

TEST_F(Vdb_Frame_Export, FailuresReturnFalseAndCountNothing) {
    Volume scalar({2, 2, 2}, 4);
    set_scalar(scalar);
    export_flags(true, false, false, false, false);
    test_support::Log_Capture log;

    vdb::Frame_Export_Settings no_memory = settings;
    no_memory.commit_block = [](platform::Aggregate&) { return false; };
    std::string path = dir + "/a.vdb";
    EXPECT_FALSE(vdb::dump_vdb(*ctx, no_memory, node, path));
    EXPECT_FALSE(platform::file_exists(path)); // nothing created before the memory is there

    // A file in place of the folder: the file cannot be created.
    std::vector<uint8_t> bytes = {'x'};
    ASSERT_TRUE(platform::write_file_atomic(dir + "/blocker", bytes));
    EXPECT_FALSE(vdb::dump_vdb(*ctx, settings, node, dir + "/blocker/a.vdb"));

    // A folder where the file should be: the bridge cannot write it.
    platform::make_directory_recursive(dir + "/folder.vdb");
    EXPECT_FALSE(vdb::dump_vdb(*ctx, settings, node, dir + "/folder.vdb"));
    EXPECT_EQ(node.num_exported_frames, 0);
}

} // namespace
