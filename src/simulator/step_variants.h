#pragma once
// The builds of the step's programs for this frame's feature set. llvmpipe
// runs every branch of a kernel, taken or not, so the advection, diffusion
// and gradient passes of a scene without wind, forces, colliders ... run a
// build of their program without that code (use_program_variant). Each
// define below only removes code whose own run-time test this frame's values
// make false, so every build computes the same results as the table's.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "simulator/context.h"
#include "simulator/shader.h"
#include "simulator/simulator_run_parts.h"

namespace simulator {

// A shape list's range: `count` records from `start`, as an emitter or a
// collider names it.
struct Shape_Range {
    int32_t start = 0;
    int32_t count = 0;
};

// SDF_LEAF_SET, SDF_MODIFIERS and SDF_BLENDS for the records the ranges
// reach (each range clamped to `limit` records, as the kernels walk them);
// empty (every kind compiled) when a range reaches past the list.
std::string shape_list_defines(std::span<const DistanceOp> ops, std::span<const Shape_Range> ranges, int64_t limit);

// The longest walk of leaves the emitter build below takes (it is unrolled).
inline constexpr int64_t emitter_leaves_limit = 8;

// EMITTER_LEAVES_START and EMITTER_LEAVES_END for an emitter whose walk (its
// range clamped to `limit` records) holds no modifier or blend and lies in
// both the list and the `buffer_records` the storage buffer holds, with at
// most emitter_leaves_limit records; empty otherwise.
std::string emitter_leaves_defines(std::span<const DistanceOp> ops, Shape_Range range, int64_t limit,
                                   int64_t buffer_records);

// Layers [first, end) of a grid; empty when end <= first.
struct Layer_Range {
    int32_t first = 0;
    int32_t end = 0;
};

// The layers of the velocity grid (of `layers` layers) outside which every
// emitter's weight is exactly 0, so that the main advection's emitter code
// adds exactly nothing there (an empty range: nowhere is it needed). None
// when some emitter cannot be bounded: a shape kind whose distance is not a
// Euclidean one, a modifier or blend, an unnormalised rotation, a smoothing
// width of 0 or less, or a value past +-1e6.
std::optional<Layer_Range> emitter_reach_layers(const Simulation_Settings_Block& settings, int32_t layers);

// The layers of the lighting's first mip level (of `layers` layers; texel k
// samples the shapes at voxels 2 k + 0.5 and 2 k + 1.5 along z) outside
// which every emitter's nearest distance is at least 1.5 at each sample, so that
// the shape injection adds exactly 0 there. None as emitter_reach_layers
// says, or when an emissive colour is not moderate.
std::optional<Layer_Range> emitter_cover_layers(const Simulation_Settings_Block& settings, int32_t layers);

// Whether the advection's turbulence noise runs this frame (its
// ADVECT_TURBULENCE_NOISE switch): one of the three amounts' sum above 0.
bool turbulence_noise_on(const Simulation_Uniforms& u);

// The main advection pass: wind, turbulence, BFECC bounds, emitters and
// their number, divergence noise, emission pool, forces and their kinds,
// shredding, mask, the tableau of the accuracy, and the emitters' shape
// kinds; work groups after the velocity grid's `velocity_width`, or a
// balanced build's. Without `emitters_code`, the build for the runs no
// emitter reaches: the emitters' loop left out, all else as the scene's.
std::string advect_defines(const Simulation_Settings_Block& settings, const Advect_Settings& advect,
                           int32_t velocity_width, bool balanced = false, bool emitters_code = true);
// Texels per invocation of the main advection's builds (ADVECT_Z_RUN). Runs
// of eight, in groups as deep, read fewer velocity bounds and ran the pass
// 1.03-1.06x cheaper still, but took about half a second longer to compile
// on llvmpipe (once per build, the scene's first step and every export).
inline constexpr int32_t advect_z_run = 4;
// The runs of `advect_z_run` layers, of a grid of `runs` runs, that hold a
// layer of `reach`: [first, end), empty when end equals first.
Int2 advect_emitter_runs(Layer_Range reach, int32_t runs);
// The layers of the grid one invocation of the main advection's current
// build takes: 4 for a scene's build (whose velocity bounds of BFECC share
// reads between the four texels), 1 for the general program. The dispatch
// covers the grid's layers divided by it, rounded up.
int32_t advect_layers_per_invocation(const Simulator_Context& ctx, Program_Type program);

// True when every texel centre (i + 0.5) / n of each axis, normalised and
// scaled back by n in 32-bit floats, lands exactly on i + 0.5: a filtered
// sample there is then the texel (false for axes of more than
// max_texel_centre_check texels, which are not checked).
inline constexpr int32_t max_texel_centre_check = 8192;
bool texel_centres_map_back(Int3 grid);

// The BFECC passes: the tableau, no velocity code without
// `advect_velocity`, no error correction in the forward pass (a `direction`
// of 0 or more), and the trace's first velocity fetched when the grid
// (`sim_num_voxels`, the size of the velocity it traces) maps its texel
// centres back exactly. Their builds take z_run texels per invocation, in
// advect_only_columns(direction) runs side by side in x.
std::string advect_only_defines(const Simulation_Uniforms& uniforms, bool advect_velocity, float direction,
                                Int3 velocity_size);
// 2 for the backward pass, whose two runs share their data as each other's
// neighbours along x; 1 for the forward pass, which reads no neighbours.
int32_t advect_only_columns(float direction);

// One diffusion pass: without the data or the velocity half when its amounts
// are below the kernel's threshold. Its builds take four runs of z_run
// texels per invocation, two by two in x and y (use_z_run_block_variant).
std::string diffusion_defines(const std::array<float, 4>& per_pass, float viscosity_per_pass);
// True when a pass with these amounts writes nothing (both halves off).
bool diffusion_pass_is_empty(const std::array<float, 4>& per_pass, float viscosity_per_pass);

// The vorticity confinement pass: no large-swirl code while the large
// vorticity is off, no data fetch while the temperature and smoke masks are
// 0. Its builds take four runs of z_run texels per invocation, two by two in
// x and y (use_z_run_block_variant).
std::string confinement_defines(const Domain_Values& domain);

// The gradient pass: walls, colliders and the colliders' shape kinds.
std::string gradient_defines(const Simulation_Settings_Block& settings, int32_t blocking_ground);

// Makes `type` run the build for `defines`, or the table's build while
// ctx.program_variants is off (or when the variant does not compile).
void use_step_variant(Simulator_Context& ctx, Program_Type type, const std::string& defines);

// The work-group shape (WORK_GROUP_X, _Y and _Z, which the grid passes'
// shaders take in place of their 8 x 8 x 8) of a build of `invocations`
// per group for a dispatch `width` invocations wide: rows of 64, 32 or 16
// invocations where at most an eighth of them fall past the grid, four
// layers deep; empty for 8 x 8 x 8. On llvmpipe a group runs on one
// thread, and a group wide in x reads and writes long runs of each row of
// a 3D texture, which is contiguous in memory: the step's passes ran up to
// 1.2x cheaper so. Each invocation's result is the same in any shape.
std::string work_group_defines(int32_t width, int32_t invocations);
// The defines of a build whose invocations take their work from a shared
// counter, one row of eight per group (shaders/Common/balanced.glinc).
std::string balanced_defines();
// Loop trips of one walk over `ops` as the shape kernels take it: a trip a
// record, and a trip for each octave of a noise shape and each of a
// particle shape's particles (at most `particles`, those uploaded).
int64_t shape_walk_trips(std::span<const DistanceOp> ops, int64_t particles);
// The most loop trips one invocation of the main advection's builds runs:
// advect_z_run texels, each walking every emitter's shapes and the forces
// (a noise force's octaves too).
int64_t advect_loop_trips(const Simulation_Settings_Block& settings);
// The most loop trips one invocation of the gradient pass runs for
// `texels` texels an invocation, each walking every collider's shapes seven
// times (the closest shape, and the six samples of the normal).
int64_t gradient_loop_trips(const Simulation_Settings_Block& settings, int64_t texels);
// Whether a dispatch of `invocations` runs a balanced build: on a context
// with balanced groups, for a dispatch big enough that a thread falling
// behind costs more than the takes.
bool balanced_dispatch_pays(const Simulator_Context& ctx, Int3 invocations);
// The shape defines of a build dispatched as `invocations`: balanced where
// that pays, else work_group_defines for `per_group` invocations a group.
std::string dispatch_shape_defines(const Simulator_Context& ctx, Int3 invocations, int32_t per_group);
// Invocations per work group of the grid passes' builds.
inline constexpr int32_t grid_group_invocations = 512;
// The work-group shape defines (work_group_defines) of a pass of one texel
// per invocation over `invocations`, for a grid too small for groups of
// grid_group_invocations to give each of the CPU driver's threads several
// (the lighting mips and the lit region below the High quality): the
// largest of 512, 256 ... 32 invocations a group that makes at least eight
// groups a thread. Without balanced groups (another driver, or the
// threads unknown) the table's build.
std::string small_grid_group_defines(const Simulator_Context& ctx, Int3 invocations);
// use_step_variant for a grid pass of one texel per invocation, dispatched
// as `invocations`, its work groups shaped for them.
void use_grid_variant(Simulator_Context& ctx, Program_Type type, const std::string& defines, Int3 invocations);

// Texels per invocation, stacked along z, of the stencil passes' builds
// (Z_RUN in shaders/Common/z_run.glinc).
inline constexpr int32_t z_run = 4;

// use_step_variant for a stencil pass whose builds run z_run texels per
// invocation (`defines` plus Z_RUN and its work-group shape); returns the
// invocations to dispatch for a grid of `size`: its layers divided by
// z_run, rounded up, under a build, `size` under the table's.
Int3 use_z_run_variant(Simulator_Context& ctx, Program_Type type, const std::string& defines, Int3 size);
// use_z_run_variant for a pass whose builds take `columns` by `rows` runs
// per invocation, side by side in x and y: their invocations divide the
// grid's columns and rows too, rounded up.
Int3 use_z_run_block_variant(Simulator_Context& ctx, Program_Type type, const std::string& defines, Int3 size,
                             int32_t columns, int32_t rows);

// use_z_run_variant for a pass whose texels are written for Z_RUN_BLOCK in
// shaders/Common/z_run.glinc, whose builds take two by two runs on a grid
// of size where blocks of runs were measured to pay (z_run_blocks_pay).
Int3 use_z_run_runs_or_blocks(Simulator_Context& ctx, Program_Type type, const std::string& defines, Int3 size);
// True for grids of 2^18 to 2^21 texels. The sweeps and the gradient on
// llvmpipe, blocks against runs, per dispatch: 63 x 63 x 127 texels 1.1x-1.25x
// cheaper, 31 x 31 x 63 and 127 x 127 x 255 texels 0.93x-0.96x.
bool z_run_blocks_pay(Int3 size);

// A chain a stencil pass's build reads as an image (imageLoad), named in
// its shader by `macro`: llvmpipe's image loads cost about half its
// texelFetch, and read back the stored value alike.
struct Image_Read {
    const char* macro;
    Texture_Ref texture;
};

// "#define IMAGE_READS 1" and "#define <macro> <format qualifier>" for each
// read, the qualifier of the chain's storage (r16f, r32f, rgba16f,
// rgba32f); empty when a chain has none of those.
std::string image_read_defines(const Simulator_Context& ctx, std::span<const Image_Read> reads);

// Binds the reads' textures as images on units `first_unit` on, for
// reading.
void bind_image_reads(Simulator_Context& ctx, std::span<const Image_Read> reads, int64_t first_unit);

} // namespace simulator
