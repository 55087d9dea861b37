#pragma once
// Force nodes become fixed 128-byte records of the force buffer: the walk
// over a Simulation or Emitter node's "Forces" input and the frame transforms
// that bring the records into grid coordinates.

#include <cstdint>
#include <vector>

#include "graph/graph.h"
#include "graph/node_emitter.h"
#include "graph/node_simulation.h"
#include "simulator/uniform_types.h"

namespace sim_setup {

// Codes of records that no kernel branch reads: the slot is taken and counted.
inline constexpr int32_t force_type_vorticles = 20;
inline constexpr int32_t force_type_inactive = 100;

// The records the buffer at the force binding holds (4096 bytes).
inline constexpr size_t force_buffer_capacity = 32;

// Appends one record per force node linked (through every link) to the
// "Forces" input of `node`, or one for `node` itself when it is a force.
// Reads only the Simulation node's voxel size.
void scan_force_node_tree(const graph::Node_Simulation* simulation, graph::Node* node,
                          std::vector<simulator::Force>* forces);

// The record of one force node (one of the six force kinds).
simulator::Force force_from_node(graph::Node* node, double voxel_size);

// Frame transforms of the records [first, end) just appended.
void transform_simulation_forces(const graph::Node_Simulation& simulation, std::vector<simulator::Force>& forces,
                                 size_t first);
void transform_emitter_forces(const graph::Node_Simulation& simulation, const graph::Node_Emitter& emitter,
                              std::vector<simulator::Force>& forces, size_t first);

// The 32-bit pattern of the noise force's seed and octaves.
uint32_t pack_noise_seed(double seed, double octaves);

// Keeps the array within what the buffer takes: records past the capacity
// are dropped (logged once per call) and every range is cut to the kept
// records. Returns the number dropped.
size_t clamp_forces_to_buffer(std::vector<simulator::Force>& forces, simulator::Simulation_Uniforms& uniforms);

} // namespace sim_setup
