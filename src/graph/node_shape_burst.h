#pragma once
// Node_Shape_Burst node record (kind 9, "Shape: Burst").
//
// The parameter fields, their field table and the descriptor data are generated
// from the node-type tables; run-time fields and procedures are written by hand.

#include <array>
#include <string>
#include <vector>

#include "graph/graph.h"

namespace graph {

struct Node_Shape_Burst {
    static constexpr Node_Kind kind = Node_Kind::Shape_Burst;
    Node node;

    // Parameters (descriptor index and label)
    Curve_Interpolation sphere_scale_interpolation{}; // 0 "Interpolation mode"
    bool shape_active{}; // 1 "Shape Activity"
    Vec3 position{}; // 2 "Position"
    Vec3 rotation{}; // 3 "Rotation"
    Vec3 shape_rotation{}; // 4 "Shape rotation"
    Vec3 rotation_randomness{}; // 5 "Rotation randomness"
    Burst_Shape_Type burst_shape_type{}; // 6 "Shape type"
    bool shape_relative_thickness_on{}; // 7 "Thickness is relative"
    f64 shape_relative_thickness{}; // 8 "Relative thickness"
    f64 shape_thickness{}; // 9 "Absolute thickness"
    bool shape_relative_width_on{}; // 10 "Width is relative"
    f64 shape_relative_width{}; // 11 "Relative width"
    f64 shape_width{}; // 12 "Absolute width"
    f64 scale{}; // 13 "Scale"
    f64 previous_scale{}; // 14 "Prev Scale"
    Min_Max_Float sphere_initial_radius{}; // 15 "Initial radius"
    f64 velocity_injection{}; // 16 "Velocity injection"
    Integer element_count{}; // 17 "Amount of shapes"
    Integer seed{}; // 18 "Random seed"
    Burst_Emission_Type burst_emission_type{}; // 19 "Emission type"
    Burst_Distribution_Shape distribution_shape{}; // 20 "Distribution shape"
    f64 extend_x_axis{}; // 21 "Extend on X axis"
    f64 extend_y_axis{}; // 22 "Extend on Y axis"
    f64 extend_z_axis{}; // 23 "Extend on Z axis"
    Burst_Size_Distribution_Type radius_distribution{}; // 24 "Size distribution"
    bool trigger{}; // 25 "Trigger"
    Burst_Trigger_Order trigger_order{}; // 26 "Trigger order"
    f64 complete_burst_duration{}; // 27 "Burst duration"
    f64 complete_burst_interval{}; // 28 "Burst interval"
    Min_Max_Float sphere_expansion_duration{}; // 29 "Range of shapes duration"
    Min_Max_Float sphere_expansion_range{}; // 30 "Range of expansion"

    // Run-time (not parameters, never stored; written by the shape set-up and the render callback)
    Vec3 previous_position{};    // `position` one frame earlier
    Vec3 previous_rotation{};    // `rotation` one frame earlier
    bool use_q_rotation = false; // take the orientation from the quaternions for the next frame
    Vec4 q_rotation{};           // orientation as a quaternion
    Vec4 previous_q_rotation{};  // `q_rotation` one frame earlier

    // Trigger state, kept by the shape set-up (`shape_burst_advance_trigger`)
    bool previous_trigger = false; // `trigger` as the shape set-up last saw it
    f64 previous_time = 0;         // simulation time at the shape set-up's last visit
    // Simulation time of the last rising edge of `trigger` plus 10000; 0 = no trigger since the last reset.
    f64 last_trigger_time = 0;

    // The sphere-scale curve (stored in metadata): key i is (position i, value i).
    std::vector<f64> sphere_scale_key_positions;
    std::vector<f64> sphere_scale_key_values;
    std::array<f32, 256> sphere_scale_values{}; // run-time: the curve sampled by the render set-up
};
MV_RECORD(Node_Shape_Burst, sphere_scale_interpolation, shape_active, position, rotation,
          shape_rotation, rotation_randomness, burst_shape_type, shape_relative_thickness_on,
          shape_relative_thickness, shape_thickness, shape_relative_width_on, shape_relative_width,
          shape_width, scale, previous_scale, sphere_initial_radius, velocity_injection,
          element_count, seed, burst_emission_type, distribution_shape, extend_x_axis,
          extend_y_axis, extend_z_axis, radius_distribution, trigger, trigger_order,
          complete_burst_duration, complete_burst_interval, sphere_expansion_duration,
          sphere_expansion_range)

// The node type's procedures (node_shape_burst.cpp).
void node_shape_burst_delete(Node* node);
void node_shape_burst_get_parameters(Node* node, std::string_view tab, std::vector<std::string>* out);
void node_shape_burst_read_metadata(Node* node, Metadata_Handler* handler);
void node_shape_burst_write_metadata(Node* node, Metadata_Handler* handler);

// The offset `last_trigger_time` holds over the simulation time, so that 0 can mean "no trigger".
inline constexpr f64 shape_burst_trigger_offset = 10000;
// The shape set-up's visit at `simulation_time`: a time below the last
// visit's (a reset or a loop back) clears the trigger state; a rising edge
// of `trigger` stores the time plus the offset; `previous_trigger` follows
// `trigger`.
void shape_burst_advance_trigger(Node_Shape_Burst* burst, f64 simulation_time);

} // namespace graph
