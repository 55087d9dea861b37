#pragma once
// The simulator's frame and its simulation step.
//
// One simulation step: emission bookkeeping for the GPU particles,
// advection with emitters, forces and combustion, diffusion, and the
// pressure projection (divergence, V-cycles, gradient with walls and
// colliders), then the particles' births. The frame calls it once per plain
// step and once more for a looping step.

#include <cstdint>

#include "simulator/render_settings.h"
#include "simulator/simulator_run_parts.h"

namespace simulator {

struct Step_Settings {
    Advect_Settings advect;       // also: particles on when advect.store_positions
    Diffusion_Settings diffusion;
    Multigrid_Settings multigrid;
    int64_t multigrid_iterations = 1; // V-cycles per step; none for 0 or below
    int32_t blocking_ground = 0;      // blocking_ground_bits of the closed faces
};

// Advances the fluid by one step; the chains' current slots hold the new
// state afterwards (Velocity, Advection, Advection_Coords, Pressure,
// Extra_Divergence) and `particles_stepped` is set. Calls ctx.yield between
// the phases.
void do_step(Simulator_Context& ctx, const Step_Settings& settings);

// The step's switches as this frame's settings block holds them: the
// Simulation node's advection, upscaling and diffusion values, the project's
// multigrid counts, the closed faces and whether GPU particles are on.
Step_Settings step_settings(const Simulator_Context& ctx);

// [SECTION] Frame

// The loop blend weight of position t (0 to 1) for a Blending_Curve value;
// 0 for a value outside the enumeration.
float loop_blend_weight(uint8_t blending_curve, float t);

// 50 when any of the emitter, collider and mask shape lists holds more than
// 20 records, else 20.
int64_t frame_shape_limit(size_t emitter_ops, size_t collider_ops, size_t mask_ops);

// Slot 0 of every 3D chain except Vector_Field and Particle_System := 0
// (zone "Sim: Init 3D Textures").
void clear_volume_state(Simulator_Context& ctx);

// The simulator's one entry per application frame, after the set-up has
// rewritten the settings block: resizes the chains, carries out the reset,
// step and looping requests in a fixed order, swaps the shown looping state
// in, renders `mode` (nothing while exporting) at project time `time`, then
// swaps the live state back. Never calls ctx.yield itself before its work;
// the step does between its passes. Before the render it asks
// ctx.camera_refresh whether a UI frame at one of those yields moved the
// viewport's camera (the step keeps the set-up's).
void do_simulation(Simulator_Context& ctx, Draw_Mode mode, double time);

// [SECTION] Frame fingerprint

// What the frame's render reads besides the simulation volumes, as one
// number taken after the set-up: the settings block and the shading
// environment (their bytes and their arrays' contents), the imported
// animation, the particle and vorticle state, the SOIT cooldown, the
// program table's builds, the draw mode and the time. The checkerboard's
// frame parity is left out (it alternates every frame), so a caller that
// stops rendering a settled scene renders it twice first, once for each
// half. Equal fingerprints with no request that changes the simulation
// state (`frame_changes_state`) render the same picture. Takes the context
// as writable only to hide the parity while it reads; it leaves it as it was.
uint64_t frame_fingerprint(Simulator_Context& ctx, Draw_Mode mode, double time);

// Whether carrying out the requests changes the simulation state: a step,
// a reset, a capture or reset of the sync state, a loop blend.
bool frame_changes_state(const Step_Requests& r);

} // namespace simulator
