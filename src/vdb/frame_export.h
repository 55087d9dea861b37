#pragma once
// One exported frame of one Export: VDB node: the simulator's scalar volume
// (density, temperature, fuel, flames in one RGBA texture) and its velocity
// are read back from the GPU, put into the axis order of the node's
// coordinate system, cut to the visible part of the volume and handed to
// the VDB bridge with their transform.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "graph/node_enums.h"
#include "platform/platform.h"

namespace asset_cache {
struct Animation_Data;
}
namespace graph {
struct Node_Export_VDB;
}
namespace simulator {
struct Simulator_Context;
struct Volume_Readback_Buffer;
}

namespace vdb {

// What the frame export reads of the simulation besides the textures (the
// upscaling comes from the simulator context's settings).
struct Frame_Export_Settings {
    float voxel_size = 0;                          // world size of a simulation voxel
    std::array<float, 3> zero_position_in_units{}; // the domain's zero point, texture axes
    int64_t simulation_frame = 0;                  // steps since the last reset: "timestep"
    double time_in_seconds = 0;                    // "simulation_time"
    // The imported animation's placement; null or without `has_animation`:
    // the matrix is the identity.
    const asset_cache::Animation_Data* animation = nullptr;
    std::array<int32_t, 4> version{};              // the application version, "a.b.c.d"
    // Commits the read-back block; tests replace it to make the block fail.
    bool (*commit_block)(platform::Aggregate& block) = platform::aggregate_commit;
};

// The file's first, second and third index axes as texture axes (0 = x,
// 1 = y, 2 = z); a value outside the enumeration keeps the texture's order.
std::array<int32_t, 3> axis_triple(graph::CoordinateSystem system);

// The 4 x 4 row-vector matrix handed to the bridge: the identity unless
// `apply` and an animation with `has_animation` are given; then the inverse
// of the imported mesh's placement, rows and columns taken in file axis
// order, so the exported volume lands back in the imported scene's space.
// A placement that cannot be inverted (a scale of 0) gives the identity and
// a warning.
void export_matrix(bool apply, const asset_cache::Animation_Data* animation, std::array<int32_t, 3> axes,
                   double out[16]);

// One frame read back from the GPU with everything its file needs, so the
// file can be written on another thread while the simulation goes on. It
// owns one block of working arrays and holds the read-back buffer the GPU
// copied its volumes into (`release_vdb_frame` lets both go).
struct Vdb_Frame {
    platform::Aggregate block{};
    // Parts of the block: the RGBA scalar read-back, density, temperature,
    // fuel, flames, the RGB velocity read-back, velocity x, y, z; -2 when
    // the frame does not hold it (the read-backs are not in the block when
    // the GPU copied them into `readback`).
    std::array<int64_t, 9> parts{-2, -2, -2, -2, -2, -2, -2, -2, -2};
    simulator::Volume_Readback_Buffer* readback = nullptr;
    // The RGBA scalar and the RGB velocity read back, in file order; null
    // when not read.
    const float* scalar = nullptr;
    const float* velocity = nullptr;
    int64_t voxels = 0, velocity_voxels = 0;
    std::array<int64_t, 3> size{}, velocity_size{}; // in file axis order
    std::array<int32_t, 3> axes{0, 1, 2};
    int64_t velocity_factor = 1; // scalar voxels per velocity voxel along an axis
    bool density_on = false, temperature_on = false, fuel_on = false, flames_on = false, velocity_on = false;
    double threshold = 0;
    float voxel_size = 0;
    double translation[3] = {};
    double matrix[16] = {};
    std::string version;
    std::array<std::string, 7> names; // density, temperature, fuel, flames, velocity x, y, z
    int32_t timestep = 0;
    float simulation_time = 0;
    bool compress = false;
    graph::Resample_Filter velocity_resample = graph::Resample_Filter::None;
    int64_t t_setup = 0, t_scalar = 0, t_velocity = 0, t_read = 0; // monotonic ns, for the log
};

// Reads the node's frame back into `frame`. False, with nothing held, when
// the read-back block cannot be had. Main thread, GL context current.
bool read_vdb_frame(simulator::Simulator_Context& ctx, const Frame_Export_Settings& settings,
                    const graph::Node_Export_VDB& node, Vdb_Frame& frame);
// Part `index` of `frame.parts` as floats; null when the frame holds none.
float* vdb_frame_part(const Vdb_Frame& frame, size_t index);
// Writes a frame read back to `path` (already expanded; its folder is
// created): the file is written under a temporary name and renamed only
// once complete. False, with errno telling why where the system knew,
// when the file cannot be created or the bridge fails. Any thread.
bool write_vdb_frame(Vdb_Frame& frame, std::string_view path);
void release_vdb_frame(Vdb_Frame& frame);

// Reads and writes the node's frame to `path` at once. True when the file
// was written: the node's `num_exported_frames` then goes up by one. False
// when the read-back block cannot be had, the file cannot be created or the
// bridge fails; the caller reports it ("Failed to export VDB"). Main
// thread, GL context current.
bool dump_vdb(simulator::Simulator_Context& ctx, const Frame_Export_Settings& settings, graph::Node_Export_VDB& node,
              std::string_view path);

} // namespace vdb
