#pragma once
// Uploads of the per-frame uniform records into the plain uniforms of one
// compute program, by name, right before its dispatch: the `sim_` values of
// shaders/Common/simulation.glinc with the emitter array, one emitter, and
// the collider array. Names the program does not declare are skipped, so
// every caller may upload everything. Each call leaves the program current.

#include <cstdint>

#include "simulator/context.h"

namespace simulator {

// The 49 uploaded `sim_` values, emitter[i] for i below the emitter count
// (at most 8) and "emitterCount".
void set_simulation_uniforms(Simulator_Context& ctx, Program_Type program, const Simulation_Uniforms& uniforms);
// The 30 fields of one emitter as "emitter[<index>].<field>".
void set_emitter_uniform(Simulator_Context& ctx, Program_Type program, const Emitter& emitter, int32_t index);
// collider[i] for i below the collider count (at most 8) and "colliderCount".
void set_collider_uniforms(Simulator_Context& ctx, Program_Type program, const Collider_Uniforms& uniforms);

} // namespace simulator
