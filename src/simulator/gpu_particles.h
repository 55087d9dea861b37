#pragma once
// GPU particles: a pool of particles that live entirely in shader-storage
// buffers. They are born on a ring segment of the pool at positions the
// advection kernel recorded inside each emitter (the emission pool), carried
// by the simulated velocity, fall, slow down and die, and are shaded either
// from the simulated smoke and fire around them or from their own colours.
// Drawing is one instanced quad per particle, optionally in far-to-near
// order from a 256-bucket counting sort, then merged with the raymarched
// image. Particles exist only while the rendering mode is not Volumetric;
// every procedure returns at once otherwise (the pool clear excepted).

#include <array>
#include <cstdint>

#include "simulator/context.h"
#include "simulator/render_chain.h"
#include "simulator/texture.h"

namespace simulator {

// [SECTION] Records and pure helpers

bool particles_on(const Simulator_Context& ctx);

// The GPU record of one emitter's particle values.
GPU_particle_emitter make_particle_emitter(const Emitter_Particle_Settings& settings);

// The pool segment one spawn writes: [first, last) and, when it runs past
// the pool's end, [0, wrap); `next` is the ring cursor afterwards.
struct Spawn_Range {
    int64_t first = 0;
    int64_t last = 0;
    int64_t wrap = 0;
    int64_t next = 0;
};
Spawn_Range spawn_range(int64_t first_spawned, int64_t count, int64_t pool_size);

// Particles one emitter spawns this step: its rate over 60 steps per second
// while active, plus its burst size once when its trigger turns on. The five
// stored triggers are shared by all emitters: a burst fires when the trigger
// is set and differs from any stored flag, then all five take its value.
int64_t spawn_count(const Emitter_Particle_Settings& settings, std::array<bool, 5>& burst_triggers);

// Mean and relative spread of a (min, max) range; `fallback` replaces a mean <= 0.
struct Mean_Spread {
    float mean = 0;
    float spread = 0;
};
Mean_Spread mean_and_spread(std::array<float, 2> limits, float fallback);

// The sort's bucket offsets from the 256 histogram counters: bucket b > 0
// starts at offsets[b - 1]; bucket 0 is left out. Returns the sorted count.
int64_t bucket_offsets(const std::array<uint32_t, 256>& counts, std::array<uint32_t, 256>& offsets);

// The per-emitter slice of the emission pool: its capacity over this
// frame's number of per-emitter particle records, 0 without records. The
// advection kernel that fills the pool and the spawn that reads it in the
// same step both take it from here, so they agree on the slice offsets.
int32_t emission_slice_length(int64_t pool_capacity, size_t emitter_records);
int32_t emission_slice_length(const Simulator_Context& ctx);

// Entries the emission pool needs: the main advection pass records at most
// one position per voxel of the velocity grid and emitter record in a step,
// so each emitter's slice holds a whole step's positions; never more than
// `limit`. 0 without records.
int64_t emission_pool_need(int64_t grid_voxels, size_t emitter_records, int64_t limit);

// [SECTION] Pool

// True once the particle pool's buffers exist (the first frame with
// particles on makes them). Every particle pass skips its work before.
bool particle_pool_created(const Simulator_Context& ctx);

// With particles on: makes the pool at the Volume node's size the first
// time (cleared on the GPU by the init kernel) and grows the emission pool
// to what this frame's grid and emitter records need. Once per frame, before
// the step; cheap when nothing changes. Nothing while particles are off:
// a volumetric project has no particle pool.
void ensure_GPU_particles(Simulator_Context& ctx);

// [SECTION] Passes

// Resizes the pool to the Volume node's size (particles on; the first call
// with particles on makes it), clears every particle and resets the ring
// cursor. Hard resets; nothing to clear before the pool exists.
void init_GPU_particles(Simulator_Context& ctx);

// Rebuilds and uploads the per-emitter records (binding 10).
void update_per_emitter_parameters(Simulator_Context& ctx);

// One step's births for every emitter ("Particles: Spawn").
void do_GPU_particles_spawn(Simulator_Context& ctx);

// Moves (unless shading_only), ages, shades and buckets every living
// particle ("Particles: Physics").
void do_GPU_particles_physics_shading(Simulator_Context& ctx, bool shading_only);

// The far-to-near counting sort of the last physics pass's buckets.
void do_GPU_particles_sort(Simulator_Context& ctx);

// Draws the pool into the caller's framebuffer, viewport and draw buffers;
// sets the blend state of the Volume node's blend type and leaves it set.
// `sdf` is read when has_sdf (particles behind its surfaces fade out).
void do_GPU_particles_render(Simulator_Context& ctx, bool check_capture_type, int32_t unused0, int32_t unused1,
                             bool has_sdf, Texture_Ref sdf, bool alpha_output, bool do_soit, bool lowres_soit);

// Merges Render_Particles slot 0 into the target image: over the raymarch
// (with_raytracer) or over the background.
void do_GPU_particles_merge(Simulator_Context& ctx, bool with_raytracer, Texture_Ref target);

// The volume renderer's particle passes. The opaque pass draws into the
// current texture of Render_Opaque with the depth renderbuffer (cleared
// once per frame through `opaque_cleared`); the translucent pass into
// `args.output`, with the four occlusion images of Render_Particles_Occl as
// attachments 1 to 4 when `args.soit`, cleared first; without SOIT the
// particles are drawn over what `args.output` holds. Both wait for the GPU
// at the end and leave the default framebuffer bound.
void do_render_opaque_particles(Simulator_Context& ctx, const Particle_Pass_Args& args, bool& opaque_cleared);
void do_render_translucent_particles(Simulator_Context& ctx, const Particle_Pass_Args& args);

} // namespace simulator
