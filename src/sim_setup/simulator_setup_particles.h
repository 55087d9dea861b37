#pragma once
// The Shape: Particles nodes' own particle systems, stepped on the CPU once
// per simulation step: spawning, gravity, fluid coupling, drag, chaos, the
// domain walls; then every live particle is packed into the shape-particle
// buffer in grid units, tested against the colliders on the GPU, and the
// collision results are read back for the next step to answer.

#include <array>
#include <cstdint>
#include <span>

#include "base/context.h"
#include "graph/graph.h"
#include "graph/node_shape_particles.h"
#include "simulator/context.h"

namespace sim_setup {

// Records the shape-particle and feedback buffers hold: the sum of all
// nodes' particles never exceeds it.
inline constexpr size_t shape_particle_capacity = 1024;

// One draw of the particle generator, in [0, 1); advances `state`.
float particle_random(int64_t& state);

// What one node's step reads of the frame.
struct Particle_Step {
    float dt = 0;              // 1 / the Simulation node's time step
    double time_in_seconds = 0; // the simulated time
    int64_t frame = 0;
    std::array<float, 3> zero_position{}; // world units
    std::array<float, 3> domain_size{};   // num_voxels * voxel_size
    size_t room = shape_particle_capacity; // particles all nodes may still add
};

// The particles a spawn of this step adds (burst state and accumulation
// updated), cut to the node's limit and to `room`.
size_t shape_particles_to_spawn(graph::Node_Shape_Particles& n, const Particle_Step& step);

// Steps 1 to 6 of one node: burst-state reset, countdown, spawn, the update
// of every particle, the removal of finished ones. Inactive nodes only count
// down.
void step_shape_particles(graph::Node_Shape_Particles& n, const Particle_Step& step);

// The GPU record of one particle; `voxel_size` is the Simulation node's.
simulator::Particle_GPU pack_shape_particle(const graph::Node_Shape_Particles& n, const graph::Particle_CPU& p,
                                            const std::array<float, 3>& zero_position, double voxel_size);

// The whole pass (zone "Sim: Update Particles"); nothing without a unique
// enabled Simulation node. Called by the set-up in frames that step.
void do_update_particles(simulator::Simulator_Context& ctx, graph::Graph_Context* graph, base::Context& thread_context);

} // namespace sim_setup
