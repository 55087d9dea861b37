#pragma once
// One exported frame of one Export: VDB node: the simulator's scalar volume
// (density, temperature, fuel, flames in one RGBA texture) and its velocity
// are read back from the GPU, put into the axis order of the node's
// coordinate system, cut to the visible part of the volume and handed to
// the VDB bridge with their transform.

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
// `apply` and an animation with `has_animation` and an imported mesh or
// skeleton are given; then the inverse
// of the imported mesh's placement, rows and columns taken in file axis
// order, so the exported volume lands back in the imported scene's space.
// The writer carries the velocity by the same matrix (without its
// translation): in the scene's units per second, along its axes.
// A placement that cannot be inverted (a scale of 0) gives the identity and
// a warning.
void export_matrix(bool apply, const asset_cache::Animation_Data* animation, std::array<int32_t, 3> axes,
                   double out[16]);

// A buffer the frames' half-float volumes are read into, kept from frame to
// frame so that a read-back writes pages already in memory.
struct Vdb_Halves_Buffer {
    std::vector<uint16_t> halves;
    std::atomic<bool> held{false}; // a frame reads it, or will
};
// The writer's frames in flight and the one being read back.
inline constexpr size_t vdb_halves_buffer_count = 3;

// One frame read back from the GPU with everything its file needs, so the
// file can be written on another thread while the simulation goes on. It
// owns one block of working arrays (`release_vdb_frame` lets it go).
struct Vdb_Frame {
    platform::Aggregate block{};
    // Parts of the block: the RGBA scalar volume and the RGB velocity as
    // floats in file order, density, temperature, fuel, flames, velocity x,
    // y, z, and the RGBA half-float scalar and velocity volumes as read back
    // in texture order (see below); -2 when the frame does not hold it. A
    // half-float volume (the simulator's own format) is copied from the
    // texture as it is, and the writer widens it, off the main thread: the
    // scalar channels straight into the grids, the velocity into floats in
    // file order. A volume in another format is read back as floats.
    std::array<int64_t, 11> parts{-2, -2, -2, -2, -2, -2, -2, -2, -2, -2, -2};
    // The half-float volumes, in one of the kept buffers (held until the
    // frame is released) or, while every buffer is held, in parts 9 and 10.
    Vdb_Halves_Buffer* halves_buffer = nullptr;
    const uint16_t* scalar_halves = nullptr;
    const uint16_t* velocity_halves = nullptr;
    // The RGBA scalar and the RGB velocity as floats in file order; null
    // when not read, when the scalar is held as half floats, or before the
    // writer has widened the velocity's.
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
// Frees the kept half-float buffers no frame holds (an export's end gives
// their memory back). Main thread.
void release_vdb_readback_memory();

// Reads and writes the node's frame to `path` at once. True when the file
// was written: the node's `num_exported_frames` then goes up by one. False
// when the read-back block cannot be had, the file cannot be created or the
// bridge fails; the caller reports it ("Failed to export VDB"). Main
// thread, GL context current.
bool dump_vdb(simulator::Simulator_Context& ctx, const Frame_Export_Settings& settings, graph::Node_Export_VDB& node,
              std::string_view path);

} // namespace vdb
