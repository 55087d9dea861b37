#pragma once
// Compute dispatch and uniform setters. Both make the program current first
// and remember it in ctx.current_program, so consecutive calls on one
// program issue a single glUseProgram. Code that calls glUseProgram itself
// must set ctx.current_program to 0 afterwards.

#include <array>
#include <cstdint>
#include <string_view>

#include "simulator/context.h"

namespace simulator {

// What a dispatch wrote that later work reads; each names the barrier that
// orders those reads after the dispatch.
enum class Gpu_Writes : uint32_t {
    None = 0,
    // Images read afterwards through samplers or image loads.
    Images = 1u << 0,
    // Shader-storage buffers or atomics read by a later dispatch, draw or by
    // the CPU (storage barrier plus buffer-update barrier).
    Buffers = 1u << 1,
    // Images read back to the CPU (texture-update barrier).
    Images_Read_Back = 1u << 2,
};
constexpr Gpu_Writes operator|(Gpu_Writes a, Gpu_Writes b) { return Gpu_Writes(uint32_t(a) | uint32_t(b)); }
constexpr bool has(Gpu_Writes set, Gpu_Writes bit) { return (uint32_t(set) & uint32_t(bit)) != 0; }

// The GL barrier bits for what a dispatch wrote.
uint32_t barrier_bits(Gpu_Writes writes);

// glMemoryBarrier(bits), or, inside Compute_Only_Passes on a driver whose
// dispatches finish on return, the bits kept for a later barrier.
void memory_barrier(Simulator_Context& ctx, uint32_t bits);

// Issues the barrier bits kept back so far as one barrier (before a UI
// frame or a read-back); the passes after go on gathering.
void issue_held_barriers(Simulator_Context& ctx);

// While one lives, the passes run are compute passes (the simulation step,
// the render chain's lighting, raymarches and post-processing): where each
// dispatch has finished its writes when it returns, their barriers are
// gathered into one, issued when the outermost ends, so what follows sees
// every write as before. Elsewhere it changes nothing.
//
// That is sound because a barrier orders shader writes before later reads
// and, with every dispatch done on return, a later dispatch cannot see
// anything older; on such a driver the barrier only flushes the
// rasteriser's queue. A draw is queued there, so a pass that draws runs
// under Passes_That_Draw, which issues the kept bits first; what a draw
// wrote, a later pass's fetches see by GL's own ordering, as without the
// gathering.
struct Compute_Only_Passes {
    explicit Compute_Only_Passes(Simulator_Context& ctx);
    ~Compute_Only_Passes();
    Compute_Only_Passes(const Compute_Only_Passes&) = delete;
    Compute_Only_Passes& operator=(const Compute_Only_Passes&) = delete;
    Simulator_Context& ctx;
    bool outer = false;
};

// While one lives, the passes run draw (particles, vorticles, meshes) or
// upload from the CPU (the backplate): the barrier bits kept back are
// issued when it starts and every barrier is issued as it comes; the
// gathering of an enclosing Compute_Only_Passes resumes when it ends.
struct Passes_That_Draw {
    explicit Passes_That_Draw(Simulator_Context& ctx);
    ~Passes_That_Draw();
    Passes_That_Draw(const Passes_That_Draw&) = delete;
    Passes_That_Draw& operator=(const Passes_That_Draw&) = delete;
    Simulator_Context& ctx;
    bool resume = false;
};

using Int2 = std::array<int32_t, 2>;
using Int3 = std::array<int32_t, 3>;
using Int4 = std::array<int32_t, 4>;
using Vec2 = std::array<float, 2>;
using Vec3 = std::array<float, 3>;
using Vec4 = std::array<float, 4>;
using Mat4 = std::array<float, 16>;

// Makes the program current unless it already is.
void use_program(Simulator_Context& ctx, Program_Type type);

// Work groups per axis: max(1, ceil(size / local size)) in unsigned 32-bit
// arithmetic, so a size of 0 still runs one group.
std::array<uint32_t, 3> work_group_counts(std::array<uint32_t, 3> local_size, Int3 size);

// How the dispatch of a balanced build (shaders/Common/balanced.glinc)
// covers its grid: each group takes up to `takes_per_group` takes of
// `tiles_per_take` tiles (rows of eight invocations) from the counter, in
// groups[0] x groups[1] groups.
struct Balanced_Layout {
    int32_t tiles_per_take = 1;
    int32_t takes_per_group = 1;
    std::array<uint32_t, 2> groups{1, 1};
};
// llvmpipe silently ends every loop of an invocation once that invocation
// has run 65,535 loop trips in all, so a balanced group, which runs many
// tiles, is sized to run at most this many (its tiles' own loops counted):
// a sixteenth of the cap, as the trips a caller names are an estimate.
inline constexpr int64_t balanced_group_trips = 4096;
// A balanced dispatch holds this many times the groups its grid needs: the
// driver hands each thread a fixed share of the groups, so a thread that is
// ahead can take up to this many times its even share of the work (with
// two threads, all of it).
inline constexpr int64_t balanced_slack = 2;
// The layout of a balanced dispatch of `grid` whose invocations each run at
// most `loop_trips` loop trips, for `threads` driver threads: takes of
// about a thirty-second of a thread's share (at most 256 tiles), within
// balanced_group_trips a group; one tile a group where one invocation's
// trips alone come near that.
Balanced_Layout balanced_layout(Int3 grid, int64_t loop_trips, int32_t threads);
// The loop trips an invocation of a grid runs at most, for the dispatches
// that name none: the step's stencil passes, whose loops over their few
// neighbours the compiler unrolls (they ran at most 3 trips a tile of
// eight invocations, the loop over the tiles included, up to sixteen texels
// an invocation). The passes that walk the scene's shapes, the light pass
// and the raymarch name their own.
inline constexpr int64_t default_loop_trips = 16;

// Runs a compute program over `size`, then issues the barriers for `writes`.
// A raster or empty entry ends the program. A balanced build sizes its
// takes from `loop_trips`, the most loop trips (every loop counted) one
// invocation of `size` runs.
void dispatch_compute(Simulator_Context& ctx, Program_Type type, Int3 size, Gpu_Writes writes,
                      int64_t loop_trips = default_loop_trips);

// Runs a compute program with the group counts the first three uint32 of
// `buffer` at `offset` hold (a count a dispatch before it wrote), then issues
// the barriers for `writes`.
void dispatch_compute_indirect(Simulator_Context& ctx, Program_Type type, uint32_t buffer, int64_t offset,
                               Gpu_Writes writes);

// The balanced groups whose loops the driver ended since start-up (0 before
// the first balanced dispatch); waits for the GPU, for tests and probes.
int64_t balanced_cut_groups(Simulator_Context& ctx);
// Once a frame: when a balanced group ran out of loop trips (the driver
// then skipped part of its work), logs it and dispatches plain grids from
// then on. Reads the mapped counter without waiting for the GPU.
void check_balanced_dispatches(Simulator_Context& ctx);
// The same once the GPU has finished every dispatch so far, for a caller
// that must know before it keeps a frame (an export): the balanced groups
// cut since start-up, 0 when none was (and at once, without a wait, before
// the first balanced dispatch).
int64_t settle_balanced_dispatches(Simulator_Context& ctx);

// Each makes the program current, then sets the uniform when the program has
// it; a name the program lacks is skipped silently.
void set_uniform_mat4(Simulator_Context& ctx, Program_Type type, std::string_view name, const Mat4& value);
void set_uniform_f32(Simulator_Context& ctx, Program_Type type, std::string_view name, float value);
void set_uniform_vec2(Simulator_Context& ctx, Program_Type type, std::string_view name, Vec2 value);
void set_uniform_vec3(Simulator_Context& ctx, Program_Type type, std::string_view name, Vec3 value);
void set_uniform_vec4(Simulator_Context& ctx, Program_Type type, std::string_view name, Vec4 value);
void set_uniform_i32(Simulator_Context& ctx, Program_Type type, std::string_view name, int32_t value);
void set_uniform_ivec2(Simulator_Context& ctx, Program_Type type, std::string_view name, Int2 value);
void set_uniform_ivec3(Simulator_Context& ctx, Program_Type type, std::string_view name, Int3 value);
void set_uniform_ivec3_b(Simulator_Context& ctx, Program_Type type, std::string_view name, Int3 value);
void set_uniform_ivec4(Simulator_Context& ctx, Program_Type type, std::string_view name, Int4 value);
void set_uniform_u32(Simulator_Context& ctx, Program_Type type, std::string_view name, uint32_t value);
void set_uniform_bool(Simulator_Context& ctx, Program_Type type, std::string_view name, bool value);
// Always on the Init2D program (the export clears its images with it).
void set_uniform_ivec2_init2d(Simulator_Context& ctx, std::string_view name, Int2 value);

} // namespace simulator
