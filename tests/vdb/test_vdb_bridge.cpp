// The VDB bridge against files read back with OpenVDB itself and with the
// Python bindings of the Debian package python3-openvdb.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <map>
#include <vector>

#include "base/half.h"
#include "platform/platform.h"
#include "support/log_capture.h"
#include "vdb/bindings.h"
#include "vdb/bridge_module.h"
#include "vdb_reader.h"

namespace {

using vdb::Resample_Filter;
using vdb::VDB_Export_Settings;
using vdb_test::half_round;
using vdb_test::identity;
using vdb_test::Read_File;
using vdb_test::read_vdb;
using vdb_test::temp_dir;

Read_File read_ok(const std::string& path) {
    Read_File f = read_vdb(path);
    EXPECT_TRUE(f.ok) << f.error;
    return f;
}

// A record over small asymmetric volumes: scalar 2 x 3 x 4, velocity 3 x 2 x 2.
struct Frame {
    std::vector<float> density, temperature, fuel, flames, vx, vy, vz;
    VDB_Export_Settings s;
    explicit Frame(const std::string& path) : path_text(path) {
        const int X = 2, Y = 3, Z = 4, U = 3, V = 2, W = 2;
        for (int z = 0; z < Z; z++)
            for (int y = 0; y < Y; y++)
                for (int x = 0; x < X; x++) {
                    float v = float(1 + x + 10 * y + 100 * z); // exact in half
                    density.push_back(v);
                    temperature.push_back(v + 1000);
                    fuel.push_back(-v);
                    flames.push_back(v * 0.5f);
                }
        for (int i = 0; i < U * V * W; i++) {
            vx.push_back(float(i + 1));
            vy.push_back(float(-i - 1));
            vz.push_back(float(i) * 0.25f + 0.25f);
        }
        s.path = path_text.c_str();
        s.version = "0.7.5.11";
        s.resolution[0] = X, s.resolution[1] = Y, s.resolution[2] = Z;
        s.velocity_resolution[0] = U, s.velocity_resolution[1] = V, s.velocity_resolution[2] = W;
        s.voxel_size = 1;
        s.velocity_voxel_size = 1;
        identity(s.matrix);
        s.density = density.data();
        s.temperature = temperature.data();
        s.fuel = fuel.data();
        s.flames = flames.data();
        s.velocity_x = vx.data();
        s.velocity_y = vy.data();
        s.velocity_z = vz.data();
        s.tolerance = 0.002f;
        s.density_name = "smoke";
        s.temperature_name = "heat";
        s.fuel_name = "fuel";
        s.flames_name = "fire";
        s.velocity_x_name = "vel.x";
        s.velocity_y_name = "vel.y";
        s.velocity_z_name = "vel.z";
        s.timestep = 17;
        s.simulation_time = 0.75f;
        s.compress = 1;
        s.velocity_resample = Resample_Filter::None;
    }
    Frame(const Frame&) = delete;

private:
    std::string path_text;
};

class Vdb_Bridge : public testing::Test {
protected:
    static void SetUpTestSuite() { vdb::vdb_init(); }
};

TEST_F(Vdb_Bridge, GridsInOrderWithNamesMetadataAndVoxels) {
    std::string path = temp_dir() + "/frame.vdb";
    Frame f(path);
    ASSERT_TRUE(vdb::vdb_export(&f.s));
    Read_File file = read_ok(path);
    EXPECT_EQ(file.file_metadata_count, 0u);
    const char* names[] = {"smoke", "heat", "fuel", "fire", "vel.x", "vel.y", "vel.z"};
    const char* types[] = {"density", "temperature", "fuel", "flames", "velocity_x", "velocity_y", "velocity_z"};
    const std::vector<float>* arrays[] = {&f.density, &f.temperature, &f.fuel, &f.flames, &f.vx, &f.vy, &f.vz};
    const std::map<std::string, std::string> meta_types = {{"original_texture_resolution", "vec3i"},
                                                           {"timestep", "int32"},
                                                           {"simulation_time", "float"},
                                                           {"mirevale_version", "string"},
                                                           {"grid_type", "string"}};
    ASSERT_EQ(file.grids.size(), 7u);
    for (size_t g = 0; g < 7; g++) {
        SCOPED_TRACE(names[g]);
        const vdb_test::Read_Grid& grid = file.grids[g];
        EXPECT_EQ(grid.name, names[g]);
        EXPECT_EQ(grid.grid_class, 0);
        EXPECT_EQ(grid.background, 0.0f);
        EXPECT_TRUE(grid.saved_as_half);
        EXPECT_EQ(grid.meta_types, meta_types);
        bool velocity = g >= 4;
        std::array<int, 3> res = velocity ? std::array<int, 3>{3, 2, 2} : std::array<int, 3>{2, 3, 4};
        EXPECT_EQ(grid.original_texture_resolution, res);
        EXPECT_EQ(grid.timestep, 17);
        EXPECT_EQ(grid.simulation_time, 0.75f);
        EXPECT_EQ(grid.version, "0.7.5.11");
        EXPECT_EQ(grid.grid_type, types[g]);
        EXPECT_EQ(grid.unit, velocity ? "world units per second" : "") << "what the velocity's numbers mean";
        // x fastest: value n of the array sits at (n % X, n / X % Y, n / (X * Y)).
        const std::vector<float>& a = *arrays[g];
        ASSERT_EQ(grid.active.size(), a.size());
        for (size_t n = 0; n < a.size(); n++) {
            int x = int(n % size_t(res[0])), y = int(n / size_t(res[0]) % size_t(res[1])),
                z = int(n / size_t(res[0] * res[1]));
            auto it = grid.active.find({x, y, z});
            ASSERT_NE(it, grid.active.end()) << x << " " << y << " " << z;
            EXPECT_EQ(it->second, a[n]) << x << " " << y << " " << z;
        }
    }
}

TEST_F(Vdb_Bridge, HalfStorageToleranceAndVelocityKeepsSmallValues) {
    std::string path = temp_dir() + "/small.vdb";
    Frame f(path);
    f.density[0] = 0.1f;     // rounds to the nearest half in the file
    f.density[1] = 0.001f;   // within the tolerance 0.002: not stored
    f.density[2] = -0.0015f; // within it on the negative side
    f.density[3] = 0.0021f;  // just outside: stored
    f.vx[0] = 0.001f;        // velocity tolerance is 0: stored
    f.vx[1] = 0.0f;          // exactly the background: never stored
    ASSERT_TRUE(vdb::vdb_export(&f.s));
    Read_File file = read_ok(path);
    ASSERT_EQ(file.grids.size(), 7u);
    const vdb_test::Read_Grid& d = file.grids[0];
    EXPECT_EQ(d.value(0, 0, 0), half_round(0.1f));
    EXPECT_NE(d.value(0, 0, 0), 0.1f);
    EXPECT_FALSE(d.active.count({1, 0, 0}));
    EXPECT_FALSE(d.active.count({0, 1, 0}));
    EXPECT_EQ(d.value(1, 1, 0), half_round(0.0021f));
    EXPECT_EQ(d.active.size(), 24u - 2u);
    const vdb_test::Read_Grid& vx = file.grids[4];
    ASSERT_TRUE(vx.active.count({0, 0, 0}));
    EXPECT_EQ(vx.value(0, 0, 0), half_round(0.001f));
    EXPECT_FALSE(vx.active.count({1, 0, 0}));
}

TEST_F(Vdb_Bridge, TransformPlacesIndicesInTheWorld) {
    struct Case {
        const char* what;
        double voxel_size;
        double translation[3];
        double matrix[16];
        std::array<double, 3> index, world;
    };
    // A voxel's value is the sample at the centre of its cell: index i lies
    // at (i + 0.5) x voxel size + translation before the matrix.
    // Row-vector matrices: a quarter turn about z (x -> y) then a move by (10, 20, 30).
    const Case cases[] = {
        {"identity", 1, {0, 0, 0}, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, {1, 2, 3}, {1.5, 2.5, 3.5}},
        {"scale then translation", 0.5, {-1, -2, -3}, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, {1, 2, 3},
         {-0.25, -0.75, -1.25}},
        {"then the matrix", 0.5, {-1, -2, -3}, {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1}, {1, 2, 3},
         {10 + 0.75, 20 - 0.25, 30 - 1.25}},
        {"a singular matrix is left out", 2, {1, 1, 1}, {}, {1, 2, 3}, {4, 6, 8}},
        {"the first voxel of a domain from -6.4", 0.2, {-6.4, -6.4, 0}, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
         {0, 0, 0}, {-6.3, -6.3, 0.1}},
    };
    std::string dir = temp_dir();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = dir + "/xf.vdb";
        Frame f(path);
        f.s.voxel_size = c.voxel_size;
        f.s.velocity_voxel_size = c.voxel_size * 2;
        for (int i = 0; i < 3; i++) f.s.translation[i] = c.translation[i];
        for (int i = 0; i < 16; i++) f.s.matrix[i] = c.matrix[i];
        test_support::Log_Capture log;
        ASSERT_TRUE(vdb::vdb_export(&f.s));
        Read_File file = read_ok(path);
        ASSERT_EQ(file.grids.size(), 7u);
        std::array<double, 3> w = file.grids[0].world(c.index[0], c.index[1], c.index[2]);
        for (int k = 0; k < 3; k++) EXPECT_NEAR(w[size_t(k)], c.world[size_t(k)], 1e-9) << k;
        EXPECT_NEAR(file.grids[0].voxel_size[0], c.voxel_size, 1e-12);
        // Velocity grids: their own voxel size, the same translation and
        // matrix; a velocity cell covers two scalar cells on each axis.
        EXPECT_NEAR(file.grids[4].voxel_size[0], c.voxel_size * 2, 1e-12);
        std::array<double, 3> wv = file.grids[4].world(0, 0, 0), w0 = file.grids[0].world(0.5, 0.5, 0.5);
        for (int k = 0; k < 3; k++) EXPECT_NEAR(wv[size_t(k)], w0[size_t(k)], 1e-9) << k;
    }
}

TEST_F(Vdb_Bridge, VelocityResampling) {
    // Scalar voxels of 0.5, velocity voxels of 1: each filter but None brings
    // the velocity grids to 0.5; equal sizes never resample.
    struct Case {
        Resample_Filter filter;
        double velocity_voxel_size;
        double expected_voxel_size;
    };
    const Case cases[] = {
        {Resample_Filter::None, 1.0, 1.0},
        {Resample_Filter::Nearest, 1.0, 0.5},
        {Resample_Filter::Linear, 1.0, 0.5},
        {Resample_Filter::Quadratic, 1.0, 0.5},
        {Resample_Filter::Linear, 0.5, 0.5}, // same size: written as given
        {Resample_Filter(7), 1.0, 1.0},      // not a filter: as None
    };
    std::string dir = temp_dir();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "filter " << int(c.filter) << ", velocity voxel " << c.velocity_voxel_size);
        std::string path = dir + "/resample.vdb";
        Frame f(path);
        f.s.voxel_size = 0.5;
        f.s.velocity_voxel_size = c.velocity_voxel_size;
        f.s.velocity_resample = c.filter;
        // A ramp along x of the 3 x 2 x 2 velocity grid: 1, 2, 3.
        for (int i = 0; i < 12; i++) f.vx[size_t(i)] = float(i % 3 + 1);
        ASSERT_TRUE(vdb::vdb_export(&f.s));
        Read_File file = read_ok(path);
        ASSERT_EQ(file.grids.size(), 7u);
        const char* names[] = {"vel.x", "vel.y", "vel.z"};
        for (size_t g = 4; g < 7; g++) {
            EXPECT_DOUBLE_EQ(file.grids[g].voxel_size[0], c.expected_voxel_size);
            EXPECT_EQ(file.grids[g].original_texture_resolution, (std::array<int, 3>{3, 2, 2}));
            EXPECT_EQ(file.grids[g].name, names[g - 4]);
        }
        const vdb_test::Read_Grid& vx = file.grids[4];
        bool resampled = c.expected_voxel_size != c.velocity_voxel_size;
        if (!resampled) {
            EXPECT_EQ(vx.value(2, 1, 1), 3.0f);
            EXPECT_EQ(vx.active.size(), 12u);
            continue;
        }
        // Voxel centres: fine voxel i lies at (i + 0.5) x 0.5, coarse index
        // 0.5 i - 0.25. Fine (3, 1, 1) is a quarter of the way from coarse
        // x = 1 to x = 2, its y and z between coarse voxels of one value.
        float between = vx.value(3, 1, 1);
        switch (c.filter) {
        case Resample_Filter::Nearest: EXPECT_EQ(between, 2.0f); break;
        case Resample_Filter::Linear: EXPECT_NEAR(between, 2.25f, 1e-3); break;
        case Resample_Filter::Quadratic:
            EXPECT_GT(between, 2.0f);
            EXPECT_LT(between, 3.0f);
            break;
        default: break;
        }
        EXPECT_GT(vx.active.size(), 12u);
    }
}

TEST_F(Vdb_Bridge, CompressionFlagIsHonoured) {
    // A smooth 32^3 density: stored raw it takes two bytes a voxel, the
    // library's default compression packs it far smaller.
    std::string dir = temp_dir();
    std::vector<float> smooth(32 * 32 * 32);
    for (size_t i = 0; i < smooth.size(); i++) smooth[i] = 1.0f + float(i % 32) * 0.125f;
    size_t sizes[2] = {};
    for (uint8_t compress : {0, 1}) {
        std::string path = dir + "/c" + std::to_string(compress) + ".vdb";
        Frame f(path);
        f.s.temperature = f.s.fuel = f.s.flames = nullptr;
        f.s.velocity_x = f.s.velocity_y = f.s.velocity_z = nullptr;
        f.s.density = smooth.data();
        f.s.resolution[0] = f.s.resolution[1] = f.s.resolution[2] = 32;
        f.s.compress = compress;
        ASSERT_TRUE(vdb::vdb_export(&f.s));
        Read_File file = read_ok(path);
        ASSERT_EQ(file.grids.size(), 1u);
        EXPECT_EQ(file.grids[0].value(31, 31, 31), smooth.back());
        std::string bytes;
        ASSERT_TRUE(platform::read_entire_file(path, bytes));
        sizes[compress] = bytes.size();
    }
    EXPECT_GT(sizes[0], size_t(32 * 32 * 32 * 2));
    EXPECT_LT(sizes[1] * 2, sizes[0]);
}

TEST_F(Vdb_Bridge, NoGridsStillWritesAValidFile) {
    std::string path = temp_dir() + "/empty.vdb";
    Frame f(path);
    f.s.density = f.s.temperature = f.s.fuel = f.s.flames = nullptr;
    f.s.velocity_x = f.s.velocity_y = f.s.velocity_z = nullptr;
    f.s.density_name = nullptr; // names of absent grids are never read
    f.s.resolution[0] = 0;
    ASSERT_TRUE(vdb::vdb_export(&f.s));
    Read_File file = read_ok(path);
    EXPECT_TRUE(file.grids.empty());
}

TEST_F(Vdb_Bridge, FailuresReturnFalse) {
    std::string dir = temp_dir();
    test_support::Log_Capture log;
    {
        Frame f(dir + "/missing/folder/a.vdb");
        EXPECT_FALSE(vdb::vdb_export(&f.s));
    }
    {
        Frame f(dir); // a folder, not a file
        EXPECT_FALSE(vdb::vdb_export(&f.s));
    }
    {
        Frame f(dir + "/zero.vdb");
        f.s.velocity_resolution[2] = 0;
        EXPECT_FALSE(vdb::vdb_export(&f.s));
    }
    {
        Frame f(dir + "/unnamed.vdb");
        f.s.fuel_name = nullptr;
        EXPECT_FALSE(vdb::vdb_export(&f.s));
    }
    EXPECT_FALSE(vdb::vdb_export(nullptr));
    EXPECT_FALSE(platform::file_exists(dir + "/zero.vdb"));
}

// The module is looked for beside the executable and then where an
// install puts it, nowhere else (the test program has a link to the built
// module beside it); a file that is not the bridge is refused with the
// reason, and only the bridge itself gives a table.
TEST(Vdb_Bridge_Module, LoadsTheBridgeAndRefusesWhatIsNot) {
    const std::string dir = temp_dir();
    const std::string text_file = dir + "/not_a_module.so";
    const std::vector<uint8_t> text = {'n', 'o', 't', ' ', 'E', 'L', 'F', '\n'};
    ASSERT_TRUE(platform::write_file_atomic(text_file, text));
    struct Case {
        const char* what;
        std::string path;
        const char* error_part;
    };
    const Case refused[] = {
        {"a missing file", dir + "/missing/libmirevale_vdb.so", "missing/libmirevale_vdb.so"},
        {"a file that is not a shared object", text_file, "not_a_module.so"},
        {"a shared object without the entry point", "libz.so.1", "not the VDB bridge"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        const vdb::Vdb_Bridge_Load load = vdb::load_vdb_bridge(c.path);
        EXPECT_EQ(load.table, nullptr);
        EXPECT_NE(load.error.find(c.error_part), std::string::npos) << load.error;
    }

    const std::vector<std::string> paths = vdb::vdb_bridge_paths();
    const std::string program = platform::get_app_directory();
    EXPECT_EQ(paths, (std::vector<std::string>{program + "/libmirevale_vdb.so",
                                               program + "/../lib/mirevale/libmirevale_vdb.so"}));
    vdb::Vdb_Bridge_Load found;
    for (const std::string& path : paths)
        if ((found = vdb::load_vdb_bridge(path)).table) break;
    ASSERT_NE(found.table, nullptr) << "no bridge module at any of " << paths.size() << " places";
    EXPECT_TRUE(found.error.empty());
    EXPECT_EQ(found.table->interface_version, vdb::VDB_BRIDGE_INTERFACE_VERSION);
    EXPECT_EQ(found.table->table_size, sizeof(vdb::Vdb_Bridge_Vtable));

    // The bridge's log lines reach the program's logger: a refused record
    // says why on the calling thread.
    test_support::Log_Capture log;
    Frame f(dir + "/refused.vdb");
    f.s.fuel_name = nullptr;
    EXPECT_FALSE(found.table->export_frame(&f.s));
    EXPECT_TRUE(log.contains("VDB export refused: a grid without a name")) << testing::PrintToString(log.messages());
}

TEST_F(Vdb_Bridge, PythonBindingsReadTheFile) {
    std::string path = temp_dir() + "/py.vdb";
    Frame f(path);
    f.s.voxel_size = 0.25;
    f.s.velocity_voxel_size = 0.25;
    f.s.translation[0] = 1, f.s.translation[1] = 2, f.s.translation[2] = 3;
    ASSERT_TRUE(vdb::vdb_export(&f.s));
    const char* script = R"PY(
import sys
import pyopenvdb as vdb
grids, file_meta = vdb.readAll(sys.argv[1])
print(sorted(file_meta.keys()))
by_name = {g.name: g for g in grids}
for name in ['smoke', 'heat', 'fuel', 'fire', 'vel.x', 'vel.y', 'vel.z']:
    g = by_name[name]
    print(g.name, g.metadata['grid_type'], list(g.metadata['original_texture_resolution']),
          g.metadata['timestep'], round(g.metadata['simulation_time'], 6), g.metadata['mirevale_version'],
          g.gridClass, g.activeVoxelCount())
d = by_name['smoke']
print('value', d.getConstAccessor().getValue((1, 2, 3)))
print('world', [round(c, 6) for c in d.transform.indexToWorld((1, 2, 3))])
)PY";
    std::vector<std::string> argv = {"/usr/bin/python3", "-c", script, path};
    int code = -1;
    std::string out;
    ASSERT_EQ(platform::run_process(argv, 60000, &code, &out), platform::Wait_Result::Exited);
    ASSERT_EQ(code, 0) << out << "(scripts/install-deps.sh installs python3-openvdb)";
    const char* expected =
        "[]\n"
        "smoke density [2, 3, 4] 17 0.75 0.7.5.11 unknown 24\n"
        "heat temperature [2, 3, 4] 17 0.75 0.7.5.11 unknown 24\n"
        "fuel fuel [2, 3, 4] 17 0.75 0.7.5.11 unknown 24\n"
        "fire flames [2, 3, 4] 17 0.75 0.7.5.11 unknown 24\n"
        "vel.x velocity_x [3, 2, 2] 17 0.75 0.7.5.11 unknown 12\n"
        "vel.y velocity_y [3, 2, 2] 17 0.75 0.7.5.11 unknown 12\n"
        "vel.z velocity_z [3, 2, 2] 17 0.75 0.7.5.11 unknown 12\n"
        "value 322.0\n"
        "world [1.375, 2.625, 3.875]\n"; // voxel centres: half a voxel of 0.25 in
    EXPECT_EQ(out, expected);
}

} // namespace
