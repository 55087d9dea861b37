// The only translation unit of the program that sees OpenVDB (its headers
// are heavy), built as the bridge's module (bridge_module.h). Every library
// call sits inside a try block: errors become a false result and a log line
// handed to the host.

#include <cstdarg>
#include <cstdio>
#include <exception>
#include <fstream>
#include <string>

#include <openvdb/openvdb.h>
#include <openvdb/tools/Dense.h>
#include <openvdb/tools/GridTransformer.h>
#include <openvdb/tools/Interpolation.h>

#include "vdb/bridge_module.h"

namespace vdb {

namespace {

Vdb_Bridge_Host host;

__attribute__((format(printf, 2, 3))) void bridge_log(int32_t level, const char* format, ...) {
    if (!host.log) return;
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    host.log(level, text);
}

// The grids in the order they are built and written.
struct Grid_Row {
    const float* VDB_Export_Settings::*array;
    const char* VDB_Export_Settings::*name;
    const char* grid_type;
    bool velocity;
};
constexpr Grid_Row grid_rows[] = {
    {&VDB_Export_Settings::density, &VDB_Export_Settings::density_name, "density", false},
    {&VDB_Export_Settings::temperature, &VDB_Export_Settings::temperature_name, "temperature", false},
    {&VDB_Export_Settings::fuel, &VDB_Export_Settings::fuel_name, "fuel", false},
    {&VDB_Export_Settings::flames, &VDB_Export_Settings::flames_name, "flames", false},
    {&VDB_Export_Settings::velocity_x, &VDB_Export_Settings::velocity_x_name, "velocity_x", true},
    {&VDB_Export_Settings::velocity_y, &VDB_Export_Settings::velocity_y_name, "velocity_y", true},
    {&VDB_Export_Settings::velocity_z, &VDB_Export_Settings::velocity_z_name, "velocity_z", true},
};

openvdb::FloatGrid::Ptr new_float_grid(const std::string& name) {
    openvdb::FloatGrid::Ptr grid = openvdb::FloatGrid::create(0.0f);
    grid->setName(name);
    grid->setSaveFloatAsHalf(true);
    grid->setGridClass(openvdb::GRID_UNKNOWN);
    return grid;
}

void vdb_set_grid_transform(openvdb::FloatGrid& grid, const VDB_Export_Settings& s, bool velocity) {
    openvdb::math::Transform::Ptr xf = openvdb::math::Transform::createLinearTransform();
    const double size = velocity ? s.velocity_voxel_size : s.voxel_size;
    xf->postScale(size);
    // Voxel (i, j, k) holds the simulator's sample at the centre of its
    // cell, half a voxel in from the domain's corner: the library places
    // voxel values at the transformed index itself.
    xf->postTranslate(openvdb::Vec3d(s.translation[0] + 0.5 * size, s.translation[1] + 0.5 * size,
                                     s.translation[2] + 0.5 * size));
    // A matrix the library refuses (singular, not affine) leaves the grid
    // with the scale and translation alone; the export goes on.
    openvdb::math::Transform::Ptr full = xf->copy();
    try {
        full->postMult(openvdb::Mat4d(s.matrix));
        xf = full;
    } catch (const std::exception& e) {
        bridge_log(VDB_BRIDGE_LOG_WARNING, "VDB grid %s: matrix ignored: %s", grid.getName().c_str(), e.what());
    }
    grid.setTransform(xf);
}

// Resamples `in` into `out`'s transform with the filter's sampler.
void resample(const openvdb::FloatGrid& in, openvdb::FloatGrid& out, Resample_Filter filter) {
    using namespace openvdb::tools;
    switch (filter) {
    case Resample_Filter::Nearest: resampleToMatch<PointSampler>(in, out); break;
    case Resample_Filter::Linear: resampleToMatch<BoxSampler>(in, out); break;
    case Resample_Filter::Quadratic: resampleToMatch<QuadraticSampler>(in, out); break;
    case Resample_Filter::None: break;
    }
}

openvdb::FloatGrid::Ptr vdb_make_float_grid(const VDB_Export_Settings& s, const char* name, const char* grid_type,
                                            const float* array, float tolerance, bool velocity) {
    const int32_t* res = velocity ? s.velocity_resolution : s.resolution;
    openvdb::FloatGrid::Ptr grid = new_float_grid(name);
    vdb_set_grid_transform(*grid, s, velocity);

    // The array is read in place; the dense view only needs a mutable pointer.
    openvdb::CoordBBox box(openvdb::Coord(0, 0, 0), openvdb::Coord(res[0] - 1, res[1] - 1, res[2] - 1));
    openvdb::tools::Dense<float, openvdb::tools::LayoutXYZ> dense(box, const_cast<float*>(array));
    openvdb::tools::copyFromDense(dense, *grid, tolerance, /*serial=*/false);

    // `!=` is true for NaN sizes as well: those count as different.
    const Resample_Filter f = s.velocity_resample;
    const bool filter = f == Resample_Filter::Nearest || f == Resample_Filter::Linear || f == Resample_Filter::Quadratic;
    if (velocity && s.voxel_size != s.velocity_voxel_size && filter) {
        openvdb::FloatGrid::Ptr fine = new_float_grid(name);
        vdb_set_grid_transform(*fine, s, false);
        resample(*grid, *fine, f);
        grid = fine;
    }

    grid->insertMeta("original_texture_resolution",
                     openvdb::Vec3IMetadata(openvdb::Vec3i(res[0], res[1], res[2])));
    grid->insertMeta("timestep", openvdb::Int32Metadata(s.timestep));
    grid->insertMeta("simulation_time", openvdb::FloatMetadata(s.simulation_time));
    grid->insertMeta("mirevale_version", openvdb::StringMetadata(s.version));
    grid->insertMeta("grid_type", openvdb::StringMetadata(grid_type));
    if (velocity) grid->insertMeta("unit", openvdb::StringMetadata(VDB_VELOCITY_UNIT));
    return grid;
}

// What the library would refuse late or read out of bounds: said up front.
const char* record_problem(const VDB_Export_Settings& s) {
    if (!s.path || !*s.path) return "no path";
    if (!s.version) return "no version text";
    for (const Grid_Row& row : grid_rows) {
        if (!(s.*row.array)) continue;
        if (!(s.*row.name)) return "a grid without a name";
        const int32_t* res = row.velocity ? s.velocity_resolution : s.resolution;
        if (res[0] < 1 || res[1] < 1 || res[2] < 1) return "a resolution below 1";
    }
    return nullptr;
}

// The library's own file writer ignores the stream's state: a short write
// (a full disk) left a truncated file and no error. This writes the same
// seekable file layout into a stream we own and check.
struct Checked_Archive : openvdb::io::Archive {
    void write_stream(std::ostream& out, const openvdb::GridPtrVec& grids) const {
        openvdb::io::Archive::write(out, grids, /*seekable=*/true, openvdb::MetaMap());
    }
};

void bridge_init() {
    try {
        openvdb::initialize();
    } catch (const std::exception& e) {
        bridge_log(VDB_BRIDGE_LOG_ERROR, "VDB initialisation failed: %s", e.what());
    }
}

bool bridge_export(const VDB_Export_Settings* settings) {
    if (!settings) return false;
    const VDB_Export_Settings& s = *settings;
    if (const char* problem = record_problem(s)) {
        bridge_log(VDB_BRIDGE_LOG_ERROR, "VDB export refused: %s", problem);
        return false;
    }
    try {
        openvdb::GridPtrVec grids;
        for (const Grid_Row& row : grid_rows) {
            const float* array = s.*row.array;
            if (!array) continue;
            grids.push_back(vdb_make_float_grid(s, s.*row.name, row.grid_type, array,
                                                row.velocity ? 0.0f : s.tolerance, row.velocity));
        }
        Checked_Archive archive;
        if (s.compress == 0) archive.setCompression(openvdb::io::COMPRESS_NONE);
        std::ofstream out(s.path, std::ios::binary | std::ios::trunc);
        if (!out) {
            bridge_log(VDB_BRIDGE_LOG_ERROR, "VDB export to %s failed: the file cannot be opened", s.path);
            return false;
        }
        archive.write_stream(out, grids);
        out.close();
        if (out.fail()) {
            bridge_log(VDB_BRIDGE_LOG_ERROR, "VDB export to %s failed: the file could not be written completely", s.path);
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        bridge_log(VDB_BRIDGE_LOG_ERROR, "VDB export to %s failed: %s", s.path, e.what());
    } catch (...) {
        bridge_log(VDB_BRIDGE_LOG_ERROR, "VDB export to %s failed", s.path);
    }
    return false;
}

constexpr Vdb_Bridge_Vtable bridge_table{VDB_BRIDGE_INTERFACE_VERSION, sizeof(Vdb_Bridge_Vtable), bridge_init,
                                         bridge_export};

} // namespace

} // namespace vdb

extern "C" __attribute__((visibility("default"))) const vdb::Vdb_Bridge_Vtable*
mirevale_vdb_bridge_open(const vdb::Vdb_Bridge_Host* host) {
    vdb::host = host ? *host : vdb::Vdb_Bridge_Host{};
    return &vdb::bridge_table;
}
