#pragma once
// Node_Shape_Particles node record (kind 12, "Shape: Particles").
//
// The parameter fields, their field table and the descriptor data are generated
// from the node-type tables; run-time fields and procedures are written by hand.

#include <array>
#include <string>
#include <vector>

#include "graph/graph.h"

namespace graph {

// One CPU-simulated particle of a Shape: Particles node.
struct Particle_CPU {
    f32 init_lifetime = 0; // life span in seconds, drawn from `life_range` at emission
    f32 init_size = 0;     // size at emission, drawn from `size_range`
    f32 current_life = 0;  // age in seconds, 0 at emission
    f32 size = 0;          // current size
    f32 shrinking = 0;     // shrink state of the particle update
    f32 dragging = 0;      // drag, drawn from `dragging_pc_range`
    std::array<f32, 3> position{};
    std::array<f32, 3> velocity{};
    i32 id = 0;
    std::array<f32, 3> rotational_speed{}; // radians per step
    bool feedback_collision = false;       // the last collision read-back reported a hit
    std::array<f32, 3> feedback_velocity{}; // world units
    std::array<f32, 3> feedback_normal{};
    std::array<f32, 3> feedback_position{}; // world units
    f32 impact_intensity = 0;
    f32 impact_stored_size = 0;
    std::array<f32, 3> impact_position{};
};

// The most particles one node keeps alive.
inline constexpr size_t max_shape_particles = 1024;

struct Node_Shape_Particles {
    static constexpr Node_Kind kind = Node_Kind::Shape_Particles;
    Node node;

    // Parameters (descriptor index and label)
    Curve_Interpolation size_scale_life_interpolation{}; // 0 "Interpolation mode"
    Curve_Interpolation advection_scale_life_interpolation{}; // 1 "Interpolation mode"
    Curve_Interpolation tightness_scale_life_interpolation{}; // 2 "Interpolation mode"
    Curve_Interpolation drag_scale_life_interpolation{}; // 3 "Interpolation mode"
    Curve_Interpolation chaos_scale_life_interpolation{}; // 4 "Interpolation mode"
    bool size_scale_by_life{}; // 5 "Modulate size by life"
    bool advection_scale_by_life{}; // 6 "Modulate advection by life"
    bool tightness_scale_by_life{}; // 7 "Modulate tightness by life"
    bool drag_scale_by_life{}; // 8 "Modulate drag by life"
    bool chaos_scale_by_life{}; // 9 "Modulate chaos by life"
    bool shape_active{}; // 10 "Shape activity"
    Vec3 position{}; // 11 "Position"
    Vec3 rotation{}; // 12 "Rotation"
    f64 scale{}; // 13 "Scale"
    Vec3 previous_position{}; // 14 "Prev Position"
    Vec3 previous_rotation{}; // 15 "Prev Rotation"
    f64 previous_scale{}; // 16 "Prev Scale"
    Particles_Spawn_Type spawn_type{}; // 17 "Spawn type"
    f64 spawn_rate{}; // 18 "Spawn rate"
    f64 time_between_bursts{}; // 19 "Time between bursts"
    Integer burst_size{}; // 20 "Burst size"
    bool emission{}; // 21 "Emission"
    Integer seed{}; // 22 "Seed"
    Vec3 min_speed{}; // 23 "Min speed"
    Vec3 max_speed{}; // 24 "Max speed"
    f64 speed_scale{}; // 25 "Speed scale"
    bool capsules{}; // 26 "Render with capsules"
    f64 capsules_stretching{}; // 27 "Capsules stretching"
    bool extreme_speed{}; // 28 "Extreme speed"
    Particles_Initial_Speed_Type initial_speed_type{}; // 29 "Initial speed Type"
    Particles_Initial_Position_Type initial_pos_type{}; // 30 "Initial position Type"
    Vec3 pos_range{}; // 31 "Initial pos range"
    f64 pos_radius{}; // 32 "Initial pos radius"
    bool pos_surface{}; // 33 "Position on surface"
    Vec3 cone_direction{}; // 34 "Cone direction"
    f64 cone_spread{}; // 35 "Cone spreading"
    f64 emit_min{}; // 36 "Min speed"
    f64 emit_max{}; // 37 "Max speed"
    Min_Max_Float size_range{}; // 38 "Size range"
    Min_Max_Float life_range{}; // 39 "Life range"
    Min_Max_Float dragging_pc_range{}; // 40 "Dragging range"
    Min_Max_Float chaos_range{}; // 41 "Chaos range"
    f64 force_pc{}; // 42 "Force injection"
    f64 gravity{}; // 43 "Gravity"
    Vec3 min_init_rotation_speed{}; // 44 "Min init rotational speed"
    Vec3 max_init_rotation_speed{}; // 45 "Max init rotational speed"
    f64 impact_decay{}; // 46 "Impact decay time"
    f64 impact_velocity_scale_life_reduction{}; // 47 "Impact life reduction by velocity"
    f64 impact_velocity_scale_size{}; // 48 "Impact scale by velocity"
    f64 impact_life_reduction{}; // 49 "Impact life reduction"
    f64 impact_scale{}; // 50 "Impact scale"
    f64 advection{}; // 51 "Advection intensity"
    f64 tightness{}; // 52 "Tightness intensity"
    f64 collisions_friction{}; // 53 "Friction"
    f64 collisions_transfer{}; // 54 "Velocity transfer"
    f64 collisions_bounce{}; // 55 "Bounciness"
    Particles_Collision_Type collisions_shapes{}; // 56 "Collisions with colliders"
    Particles_Collision_Type collisions_z_minus{}; // 57 "Collisions Z- ground"
    Particles_Collision_Type collisions_z_plus{}; // 58 "Collisions Z+ ceiling"
    Particles_Collision_Type collisions_y_minus{}; // 59 "Collisions Y- front"
    Particles_Collision_Type collisions_y_plus{}; // 60 "Collisions Y+ back"
    Particles_Collision_Type collisions_x_minus{}; // 61 "Collisions X- left"
    Particles_Collision_Type collisions_x_plus{}; // 62 "Collisions X+ right"

    // Run-time (not parameters, never stored; kept by the particle update of the simulation set-up)
    bool has_bursted = false;                  // the single burst has been emitted
    f32 particles_emission_accumulation = 0;   // fractional particle count carried over in continuous emission
    f32 time_before_next_burst = 0;            // seconds left before the next repeated burst
    i32 particle_offset = 0;                   // this node's first particle in the shared particle buffer
    std::vector<Particle_CPU> simulation_particles; // the live particles, at most `max_shape_particles`
    Vec4 q_rotation{};                         // orientation as a quaternion
    bool use_q_rotation = false;               // take the orientation from the quaternions for the next frame
    Vec4 previous_q_rotation{};                // `q_rotation` one frame earlier
    f64 scale_gravity_size = 0;                // not read or written anywhere

    // The five scale-by-life curves (key arrays stored in metadata): key i is (position i, value i).
    std::vector<f64> size_scale_life_key_positions;
    std::vector<f64> size_scale_life_key_values;
    std::array<f32, 256> size_scale_life_values{}; // run-time samples
    std::vector<f64> advection_scale_life_key_positions;
    std::vector<f64> advection_scale_life_key_values;
    std::array<f32, 256> advection_scale_life_values{}; // run-time samples
    std::vector<f64> tightness_scale_life_key_positions;
    std::vector<f64> tightness_scale_life_key_values;
    std::array<f32, 256> tightness_scale_life_values{}; // run-time samples
    std::vector<f64> drag_scale_life_key_positions;
    std::vector<f64> drag_scale_life_key_values;
    std::array<f32, 256> drag_scale_life_values{}; // run-time samples
    std::vector<f64> chaos_scale_life_key_positions;
    std::vector<f64> chaos_scale_life_key_values;
    std::array<f32, 256> chaos_scale_life_values{}; // run-time samples
};
MV_RECORD(Node_Shape_Particles, size_scale_life_interpolation, advection_scale_life_interpolation,
          tightness_scale_life_interpolation, drag_scale_life_interpolation,
          chaos_scale_life_interpolation, size_scale_by_life, advection_scale_by_life,
          tightness_scale_by_life, drag_scale_by_life, chaos_scale_by_life, shape_active, position,
          rotation, scale, previous_position, previous_rotation, previous_scale, spawn_type,
          spawn_rate, time_between_bursts, burst_size, emission, seed, min_speed, max_speed,
          speed_scale, capsules, capsules_stretching, extreme_speed, initial_speed_type,
          initial_pos_type, pos_range, pos_radius, pos_surface, cone_direction, cone_spread,
          emit_min, emit_max, size_range, life_range, dragging_pc_range, chaos_range, force_pc,
          gravity, min_init_rotation_speed, max_init_rotation_speed, impact_decay,
          impact_velocity_scale_life_reduction, impact_velocity_scale_size, impact_life_reduction,
          impact_scale, advection, tightness, collisions_friction, collisions_transfer,
          collisions_bounce, collisions_shapes, collisions_z_minus, collisions_z_plus,
          collisions_y_minus, collisions_y_plus, collisions_x_minus, collisions_x_plus)

// The node type's procedures (node_shape_particles.cpp).
void node_shape_particles_delete(Node* node);
void node_shape_particles_get_parameters(Node* node, std::string_view tab, std::vector<std::string>* out);
void node_shape_particles_read_metadata(Node* node, Metadata_Handler* handler);
void node_shape_particles_write_metadata(Node* node, Metadata_Handler* handler);

// How many of `wanted` new particles fit under the cap beside the live ones.
size_t shape_particles_emission_room(const Node_Shape_Particles* particles, size_t wanted);

} // namespace graph
