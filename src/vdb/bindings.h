#pragma once
// The VDB bridge: two flat entry points over OpenVDB. `vdb_export` takes one
// plain record describing one frame (up to seven dense float arrays, their
// grid names, resolutions, voxel sizes, a translation and a 4 x 4 matrix)
// and writes one VDB file with one float grid per array. No library type or
// exception leaves the bridge; the record layout is fixed (checked below).

#include <cstddef>
#include <cstdint>

#include "graph/node_enums.h"

namespace vdb {

// Filter that brings the velocity grids to the scalar voxel size: the type
// of the Export: VDB node's "Upscale Velocity" parameter.
using Resample_Filter = graph::Resample_Filter;

// Arrays are dense, one f32 per voxel, x fastest: voxel (x, y, z) lies at
// x + X * (y + Y * z). A null array is not written; its name is not read.
// The velocity arrays are in world units per second (the units and axes the
// grids' transform puts the volume in); each velocity grid names it in its
// "unit" metadata.
inline constexpr const char* VDB_VELOCITY_UNIT = "world units per second";

struct VDB_Export_Settings {
    const char* path = nullptr;    // output file
    const char* version = nullptr; // application version, stored in every grid
    int32_t resolution[3] = {};          // of density, temperature, fuel, flames
    int32_t velocity_resolution[3] = {}; // of the three velocity arrays
    double voxel_size = 0;               // world size of a scalar voxel
    double velocity_voxel_size = 0;      // world size of a velocity voxel
    double translation[3] = {};          // added after scaling by the voxel size
    // Row-major, row-vector convention: a world point is
    // ((i, j, k) * voxel size + translation, 1) x matrix; row 3 translates.
    double matrix[16] = {};
    const float* density = nullptr;
    const float* temperature = nullptr;
    const float* fuel = nullptr;
    const float* flames = nullptr;
    const float* velocity_x = nullptr;
    const float* velocity_y = nullptr;
    const float* velocity_z = nullptr;
    float tolerance = 0; // scalar values within this of 0 are not stored
    const char* density_name = nullptr;
    const char* temperature_name = nullptr;
    const char* fuel_name = nullptr;
    const char* flames_name = nullptr;
    const char* velocity_x_name = nullptr;
    const char* velocity_y_name = nullptr;
    const char* velocity_z_name = nullptr;
    int32_t timestep = 0;        // simulation frame of the data
    float simulation_time = 0;   // seconds
    uint8_t compress = 0;        // 0: uncompressed file; 1: the library's default compression
    Resample_Filter velocity_resample = Resample_Filter::None;
};

static_assert(sizeof(Resample_Filter) == 4);
static_assert(offsetof(VDB_Export_Settings, path) == 0);
static_assert(offsetof(VDB_Export_Settings, version) == 8);
static_assert(offsetof(VDB_Export_Settings, resolution) == 16);
static_assert(offsetof(VDB_Export_Settings, velocity_resolution) == 28);
static_assert(offsetof(VDB_Export_Settings, voxel_size) == 40);
static_assert(offsetof(VDB_Export_Settings, velocity_voxel_size) == 48);
static_assert(offsetof(VDB_Export_Settings, translation) == 56);
static_assert(offsetof(VDB_Export_Settings, matrix) == 80);
static_assert(offsetof(VDB_Export_Settings, density) == 208);
static_assert(offsetof(VDB_Export_Settings, temperature) == 216);
static_assert(offsetof(VDB_Export_Settings, fuel) == 224);
static_assert(offsetof(VDB_Export_Settings, flames) == 232);
static_assert(offsetof(VDB_Export_Settings, velocity_x) == 240);
static_assert(offsetof(VDB_Export_Settings, velocity_y) == 248);
static_assert(offsetof(VDB_Export_Settings, velocity_z) == 256);
static_assert(offsetof(VDB_Export_Settings, tolerance) == 264);
static_assert(offsetof(VDB_Export_Settings, density_name) == 272);
static_assert(offsetof(VDB_Export_Settings, temperature_name) == 280);
static_assert(offsetof(VDB_Export_Settings, fuel_name) == 288);
static_assert(offsetof(VDB_Export_Settings, flames_name) == 296);
static_assert(offsetof(VDB_Export_Settings, velocity_x_name) == 304);
static_assert(offsetof(VDB_Export_Settings, velocity_y_name) == 312);
static_assert(offsetof(VDB_Export_Settings, velocity_z_name) == 320);
static_assert(offsetof(VDB_Export_Settings, timestep) == 328);
static_assert(offsetof(VDB_Export_Settings, simulation_time) == 332);
static_assert(offsetof(VDB_Export_Settings, compress) == 336);
static_assert(offsetof(VDB_Export_Settings, velocity_resample) == 340);
static_assert(sizeof(VDB_Export_Settings) == 344);

// Loads the bridge's module with the library (bridge_module.h) and runs the
// library's one-time initialisation. vdb_export does so at its first call,
// so a program that writes no VDB file never loads the library; calling it
// again does nothing. Any thread.
void vdb_init();

// Writes the frame's grids in the order density, temperature, fuel, flames,
// velocity x, y, z (null arrays left out), each a float grid with half-float
// storage and the metadata "original_texture_resolution", "timestep",
// "simulation_time", "mirevale_version" and "grid_type". True when the file
// was written and closed; false, with the reason logged, on any failure of
// the library or of the record (a resolution below 1, a missing name or
// path). A failed write may leave an empty or partial file. When the
// bridge's module cannot be loaded nothing is written: false with errno
// ELIBACC, and the reason logged. Any thread.
bool vdb_export(const VDB_Export_Settings* settings);

} // namespace vdb
