#pragma once
// One exported frame of one Export: VDB node: the simulator's scalar volume
// (density, temperature, fuel, flames in one RGBA texture) and its velocity
// are read back from the GPU, put into the axis order of the node's
// coordinate system, cut to the visible part of the volume and handed to
// the VDB bridge with their transform.

#include <array>
#include <cstdint>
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

// Writes the node's frame to `path` (already expanded; its folder is
// created). True when the file was written: the node's
// `num_exported_frames` then goes up by one. False when the read-back block
// cannot be had, the file cannot be created or the bridge fails; the caller
// reports it ("Failed to export VDB"). Main thread, GL context current.
bool dump_vdb(simulator::Simulator_Context& ctx, const Frame_Export_Settings& settings, graph::Node_Export_VDB& node,
              std::string_view path);

} // namespace vdb
