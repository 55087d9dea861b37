#pragma once
// One simulation step: emission bookkeeping for the GPU particles,
// advection with emitters, forces and combustion, diffusion, and the
// pressure projection (divergence, V-cycles, gradient with walls and
// colliders), then the particles' births. The frame calls it once per plain
// step and once more for a looping step.

#include <cstdint>

#include "simulator/simulator_run_parts.h"

namespace simulator {

struct Step_Settings {
    Advect_Settings advect;       // also: particles on when advect.store_positions
    Diffusion_Settings diffusion;
    Multigrid_Settings multigrid;
    int64_t multigrid_iterations = 1; // V-cycles per step; none for 0 or below
    int32_t blocking_ground = 0;      // blocking_ground_bits of the closed faces
};

// The per-emitter slice of the emission pool: its capacity over the number
// of per-emitter particle records, 0 without records.
int32_t emission_slice_length(int64_t pool_capacity, size_t emitter_records);

// Advances the fluid by one step; the chains' current slots hold the new
// state afterwards (Velocity, Advection, Advection_Coords, Pressure,
// Extra_Divergence) and `particles_stepped` is set. Calls ctx.yield between
// the phases.
void do_step(Simulator_Context& ctx, const Step_Settings& settings);

} // namespace simulator
