#pragma once
// Shape sub-graphs become flat programs of distance operations: the
// post-order walk from an Emitter, Collider or Volume node, the burst
// elements with their random generator, and the transform into grid units.

#include <array>
#include <cstdint>
#include <vector>

#include "graph/graph.h"
#include "graph/node_shape_burst.h"
#include "graph/node_shape_particles.h"
#include "simulator/context.h"

namespace sim_setup {

// The code of a shape that is switched off: the evaluator treats it as empty space.
inline constexpr int32_t emit_type_inactive = 65536;
// The walk's results besides a record index.
inline constexpr int32_t shape_not_formed = -2;   // a blend or modifier without its inputs
inline constexpr int32_t shape_not_handled = -1;  // no shape source
// Each evaluating kernel keeps one result per record, at most the larger shape limit.
inline constexpr size_t max_shape_records = 50;

// What the burst elements read of the settings block.
struct Shape_Clock {
    double time = 0;       // simulation time, seconds
    double rate = 60;      // simulation rate, Hz
    float voxel_size = 0.1f;
};

// Appends the operations of the sub-graph rooted at `node` to `ops` and
// returns the index of the operation that stands for it (or one of the
// negative results above). `parent` selects the links of multi-output
// nodes. A list never grows past `max_shape_records`: what does not fit is
// left out with a warning and its blends and modifiers with it.
int32_t distance_op_scan_node_tree(graph::Node* node, bool final_output, std::vector<simulator::DistanceOp>* ops,
                                   graph::Node* parent, const Shape_Clock& clock);

simulator::DistanceOp particles_to_distance_op(graph::Node_Shape_Particles& node, bool final_output, bool impact);

// The burst generator's eighteen numbers in [0, 1) for one seed.
std::array<float, 18> burst_random_numbers(int64_t seed);

// Appends the burst's elements; returns the index of the last one (or the
// list length when there are none).
int32_t append_burst_elements(graph::Node_Shape_Burst& burst, bool final_output,
                              std::vector<simulator::DistanceOp>* ops, const Shape_Clock& clock);

// Grid units for the records [first, end) of a container with the given
// transforms (quaternions x, y, z, w), zero point and voxel size.
struct Shape_Frame {
    std::array<float, 3> position{}, previous_position{};
    std::array<float, 4> rotation{0, 0, 0, 1}, previous_rotation{0, 0, 0, 1};
};
void transform_shapes(std::vector<simulator::DistanceOp>& ops, size_t first, const Shape_Frame& frame,
                      const std::array<float, 3>& zero_position, float voxel_size);

// 50 when any list holds more than 20 records, else 20.
// The shape operations refused for a full list since the last call.
size_t take_refused_shape_records();

int64_t shape_limit_for(const simulator::Simulation_Settings_Block& settings);

} // namespace sim_setup
