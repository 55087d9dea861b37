#pragma once
// Imported animation in the simulator.
//
// CPU half (do_update_animations, first thing in every frame): the frame and
// sub-frame of the animation at the current and at the previous step time,
// the world matrix of every mesh node and bone at both times, the per-node
// and per-bone mask tables, and the shader-storage uploads the voxeliser
// reads. GPU half (update_animation, after the resets): every triangle
// corner transformed or skinned, the triangles scattered into
// Animation_SDF_Velocity (velocity and a weight that falls by 1/64 per voxel
// from the surface) and Animation_Mask, then spread outward by jump flooding.

#include <cstdint>
#include <span>
#include <vector>

#include "asset_cache/animation_data.h"
#include "simulator/context.h"

namespace simulator {

// Samples of one triangle at which the voxeliser skips it (counted in
// Limited_Triangles_Counter), unless the Import node lifts the limit.
inline constexpr int32_t animation_triangle_sample_limit = 200000;
// Samples one triangle never exceeds, even with the limit lifted: a larger
// triangle is sampled more sparsely, so one huge triangle cannot stall the GPU.
inline constexpr int32_t animation_triangle_sample_cap = 2000000;
// The scatter loop takes 32 samples a round and some drivers end a loop
// after 65535 rounds.
static_assert(animation_triangle_sample_cap / 32 < 65535);

// Where the animation stands at the current and the previous step time.
struct Animation_Frame_Times {
    double current = 0;  // seconds into the animation
    double previous = 0;
    double fps = 0;      // frames per second used to count frames
    int64_t current_frame = 0;  // whole frame positions (truncated)
    int64_t previous_frame = 0;
    float current_subframe = 0; // fractions towards the next frame
    float previous_subframe = 0;
};

// The animation times of project time `time` (seconds) and of one step
// earlier (`timestep` steps per second), after replay speed, time offset,
// frame-rate override and looping.
Animation_Frame_Times animation_frame_times(const asset_cache::Animation_Data& a, double time, float timestep);

float master_scale_factor(graph::Master_Scale scale);

// Column-major 4 x 4 matrices (element (r, c) at m[c * 4 + r]).
using Anim_Mat4 = std::array<float, 16>;

// The Import node's placement, applied to every node and bone:
// T(post) . R(rotation) . S(scale) . T(pre / scaleFactor).
Anim_Mat4 animation_global_matrix(const asset_cache::Animation_Data& a);
// The whole placement of the Import node: a point of a node's or bone's
// world (the file's coordinates) lands at placement . world . point in the
// simulation, the placement being the global matrix times the axis
// conversion (G . X). False for an axis conversion this build does not
// know; the meshes then keep the matrices they had. The one place the
// simulation and the VDB export (which carries the volume back by its
// inverse) take it from.
bool animation_placement_matrix(const asset_cache::Animation_Data& a, Anim_Mat4& out);
// +90 degrees about X (the file's Y axis onto Z) for Y_Up_To_Z_Up, else the
// identity.
Anim_Mat4 animation_axis_matrix(graph::Axis_Conversion_Type conversion);

// The per-frame matrix at `frame` + t (frames stored row by row), both
// neighbours clamped to the frames that exist; column-major. `frames` must
// not be empty.
Anim_Mat4 interpolate_frame_matrix(std::span<const asset_cache::Matrix> frames, int64_t frame, float t);

// One vec4 per mesh node and per bone: channel k is 1 where the node or bone
// is selected for mask k + 1 (masks in the matching mesh mode only).
struct Animation_Mask_Tables {
    std::vector<asset_cache::Float4> meshes;
    std::vector<asset_cache::Float4> bones;
};

// Sizes the four matrix arrays to the mesh nodes and bones and writes the
// world matrices of both times (a node or bone without per-frame matrices
// keeps its entries); returns the mask tables.
Animation_Mask_Tables update_animation_matrices(asset_cache::Animation_Data& a, const Animation_Frame_Times& times);

// The CPU half: nothing unless the settings block holds an animation with
// `has_animation`. Writes the frame into the animation record and uploads
// the matrices, matrix indices and mask tables (and, when the import left
// the transformed arrays empty, the static geometry).
void do_update_animations(Simulation_Settings_Block& settings, double time, const Profiler_Interface& profiler = {});

// The GPU half (zone "Animation: Update Vertices + Render To Voxels + Jump
// flooding"); slot 0 of Animation_SDF_Velocity and Animation_Mask hold the
// voxelised surface afterwards, and `limited_triangles_readback` the number
// of triangles skipped for their size in the previous run.
void update_animation(Simulator_Context& ctx);

// Binds the settings-area buffer to `binding` and replaces its store with
// exactly `bytes` (static draw); nothing but the binding for an empty array.
void upload_animation_buffer(const Simulation_Settings_Block& settings, Sim_Buffer buffer, uint32_t binding,
                             const void* data, size_t bytes);

// True when the frame has an animation to play.
bool animation_active(const Simulation_Settings_Block& settings);

} // namespace simulator
