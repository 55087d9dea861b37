#pragma once
// Node_Force_Vorticles node record (kind 6, "Force: Vorticles").
//
// The parameter fields, their field table and the descriptor data are generated
// from the node-type tables; run-time fields and procedures are written by hand.

#include <array>
#include <string>

#include "graph/graph.h"

namespace graph {

struct Node_Force_Vorticles {
    static constexpr Node_Kind kind = Node_Kind::Force_Vorticles;
    Node node;

    // Parameters (descriptor index and label)
    bool vorticles_active{}; // 0 "Use vorticles"
    bool vorticles_view{}; // 1 "View vorticles"
    Vec3 position{}; // 2 "Position"
    Vec3 rotation{}; // 3 "Rotation"
    Integer vorticles_seed{}; // 4 "Vorticles seed"
    Integer vorticles_count{}; // 5 "Vorticles count"
    f64 vorticles_min_size{}; // 6 "Vorticles min radius"
    f64 vorticles_max_size{}; // 7 "Vorticles max radius"
    f64 vorticles_ramp{}; // 8 "Attenuation ramp"
    f64 vorticles_min_velocity{}; // 9 "Min velocity"
    f64 vorticles_max_velocity{}; // 10 "Max velocity"
    f64 vorticles_min_push_velocity{}; // 11 "Min push velocity"
    f64 vorticles_max_push_velocity{}; // 12 "Max push velocity"
    f64 vorticles_min_life{}; // 13 "Min life"
    f64 vorticles_max_life{}; // 14 "Max life"
    f64 vorticles_advection{}; // 15 "Advection intensity"
    f64 vorticles_damping{}; // 16 "Orientation damping"
    Vorticles_Position_Type vorticles_spawn_position_type{}; // 17 "Position spawn shape"
    Vec3 vorticles_box_size{}; // 18 "Size"
    f64 vorticles_sphere_radius{}; // 19 "Radius"
    f64 vorticles_line_length{}; // 20 "Length"
    f64 vorticles_spiral_radius{}; // 21 "Radius"
    f64 vorticles_spiral_revolutions{}; // 22 "Revolutions"
    f64 vorticles_spiral_height{}; // 23 "Height"
    f64 vorticles_spiral_pinching{}; // 24 "Pinching"
    bool vorticles_surface{}; // 25 "Spawn on surface"
    Vorticles_Orientation_Type vorticles_spawn_rotation_type{}; // 26 "Orientation spawn type"
    Vec3 vorticles_orientation_const{}; // 27 "Orientation"
    Vorticles_Orientation_Axis vorticles_spawn_rotation_axis{}; // 28 "Orientation axis"
    bool vorticles_invert_rotation_axis{}; // 29 "Invert direction"
    bool vorticles_randomize_rotation_axis{}; // 30 "Randomize direction"
    Vec3 vorticles_randomize_position{}; // 31 "Randomize position"
    f64 vorticles_randomize_orientation{}; // 32 "Randomize orientation"
    Vorticles_Min_Max_Use vorticles_size_spreading{}; // 33 "Min max usage"
};
MV_RECORD(Node_Force_Vorticles, vorticles_active, vorticles_view, position, rotation,
          vorticles_seed, vorticles_count, vorticles_min_size, vorticles_max_size, vorticles_ramp,
          vorticles_min_velocity, vorticles_max_velocity, vorticles_min_push_velocity,
          vorticles_max_push_velocity, vorticles_min_life, vorticles_max_life, vorticles_advection,
          vorticles_damping, vorticles_spawn_position_type, vorticles_box_size,
          vorticles_sphere_radius, vorticles_line_length, vorticles_spiral_radius,
          vorticles_spiral_revolutions, vorticles_spiral_height, vorticles_spiral_pinching,
          vorticles_surface, vorticles_spawn_rotation_type, vorticles_orientation_const,
          vorticles_spawn_rotation_axis, vorticles_invert_rotation_axis,
          vorticles_randomize_rotation_axis, vorticles_randomize_position,
          vorticles_randomize_orientation, vorticles_size_spreading)

// The node type's procedures (node_force_vorticles.cpp).
void node_force_vorticles_get_parameters(Node* node, std::string_view tab, std::vector<std::string>* out);

} // namespace graph
