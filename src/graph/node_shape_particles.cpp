// The Shape: Particles node: its parameter lists, the five scale-by-life
// curves kept in node metadata, and the particle array it owns.
//
// [SECTION] Curve arrays
// [SECTION] Slots
// [SECTION] Particles

#include "graph/node_shape_particles.h"

#include "graph/node_support.h"

namespace graph {

// [SECTION] Curve arrays

namespace {

// In the order of the stored entries.
std::array<F64_Array_Field, 10> curve_arrays(Node_Shape_Particles* p) {
    // Delete, read and write share this table, so a curve missing here would be skipped by all
    // three. The length in the return type has to grow with it. The 256-sample arrays are left out
    // because they are run-time data.
    return {{
        {"size_scale_life_key_positions", &p->size_scale_life_key_positions},
        {"size_scale_life_key_values", &p->size_scale_life_key_values},
        {"advection_scale_life_key_positions", &p->advection_scale_life_key_positions},
        {"advection_scale_life_key_values", &p->advection_scale_life_key_values},
        {"tightness_scale_life_key_positions", &p->tightness_scale_life_key_positions},
        {"tightness_scale_life_key_values", &p->tightness_scale_life_key_values},
        {"drag_scale_life_key_positions", &p->drag_scale_life_key_positions},
        {"drag_scale_life_key_values", &p->drag_scale_life_key_values},
        {"chaos_scale_life_key_positions", &p->chaos_scale_life_key_positions},
        {"chaos_scale_life_key_values", &p->chaos_scale_life_key_values},
    }};
}

// A curve's flag, then its interpolation and editor while the flag is set.
void append_curve(std::vector<std::string>* out, bool on, std::string_view flag, std::string_view interpolation,
                  std::string_view editor) {
    // The flag is listed even when off, so the curve can still be found and switched on. For drag,
    // off adds only drag_scale_by_life; on adds drag_scale_life_interpolation and #drag_scale_life
    // after it.
    append(out, flag);
    if (on) append(out, {interpolation, editor});
}

} // namespace

// [SECTION] Slots

void node_shape_particles_delete(Node* node) {
    Node_Shape_Particles* particles = node_cast<Node_Shape_Particles>(node);
    for (const F64_Array_Field& field : curve_arrays(particles)) free_f64_array(field.array);
    // Swapping with an empty temporary releases the storage when the temporary dies, whereas
    // clear() would keep the capacity. Testing capacity instead of size also covers a vector whose
    // particles are gone but which still owns its buffer.
    if (particles->simulation_particles.capacity()) std::vector<Particle_CPU>().swap(particles->simulation_particles);
}

void node_shape_particles_get_parameters(Node* node, std::string_view tab, std::vector<std::string>* out) {
    Node_Shape_Particles* p = node_cast<Node_Shape_Particles>(node);
    if (!out) return;
    // "scale", "previous_position", "previous_rotation" and "previous_scale" are never listed.
    if (tab == "Main") {
        append(out, {"shape_active", "position", "rotation", "seed"});
    } else if (tab == "Emission") {
        append(out, {"emission", "spawn_type"});
        // The two switches on this tab are independent. Multi_Burst with Sphere gives emission,
        // spawn_type, burst_size, time_between_bursts, initial_pos_type, pos_radius, pos_surface,
        // life_range.
        switch (p->spawn_type) {
        case Particles_Spawn_Type::Single_Burst: append(out, "burst_size"); break;
        case Particles_Spawn_Type::Multi_Burst: append(out, {"burst_size", "time_between_bursts"}); break;
        case Particles_Spawn_Type::Continuous: append(out, "spawn_rate"); break;
        default: break;
        }
        append(out, "initial_pos_type");
        switch (p->initial_pos_type) {
        // A centre start has no extent, so neither a size nor the on-surface choice applies.
        case Particles_Initial_Position_Type::Center_Position: break;
        case Particles_Initial_Position_Type::Range: append(out, {"pos_range", "pos_surface"}); break;
        case Particles_Initial_Position_Type::Sphere: append(out, {"pos_radius", "pos_surface"}); break;
        default: break;
        }
        append(out, "life_range");
    } else if (tab == "Motion") {
        append(out, "initial_speed_type");
        // Two separate pairs carry the labels "Min speed" and "Max speed": the vectors min_speed
        // and max_speed for a velocity range, and the scalars emit_min and emit_max for the cone
        // and from-position types. No case lists both pairs, so the labels do not appear twice.
        switch (p->initial_speed_type) {
        case Particles_Initial_Speed_Type::Velocity_Range: append(out, {"min_speed", "max_speed", "extreme_speed"}); break;
        case Particles_Initial_Speed_Type::Velocity_Cone:
            append(out, {"cone_direction", "cone_spread", "emit_min", "emit_max"});
            break;
        case Particles_Initial_Speed_Type::Velocity_From_Position: append(out, {"emit_min", "emit_max"}); break;
        default: break;
        }
        append(out, {"speed_scale", "dragging_pc_range"});
        // Output order follows the order of these calls, so a curve group has to be appended
        // straight after the parameter it scales, here dragging_pc_range.
        append_curve(out, p->drag_scale_by_life, "drag_scale_by_life", "drag_scale_life_interpolation", "#drag_scale_life");
        append(out, {"force_pc", "gravity", "min_init_rotation_speed", "max_init_rotation_speed", "advection"});
        append_curve(out, p->advection_scale_by_life, "advection_scale_by_life", "advection_scale_life_interpolation",
                     "#advection_scale_life");
        append(out, "tightness");
        append_curve(out, p->tightness_scale_by_life, "tightness_scale_by_life", "tightness_scale_life_interpolation",
                     "#tightness_scale_life");
        append(out, "chaos_range");
        append_curve(out, p->chaos_scale_by_life, "chaos_scale_by_life", "chaos_scale_life_interpolation",
                     "#chaos_scale_life");
    } else if (tab == "Shape") {
        append(out, {"capsules", "capsules_stretching", "size_range"});
        append_curve(out, p->size_scale_by_life, "size_scale_by_life", "size_scale_life_interpolation", "#size_scale_life");
    } else if (tab == "Collisions") {
        // This list is fixed: the impact and collision entries appear whatever the collision types
        // are set to. A tab name that matches no branch leaves the output unchanged.
        append(out, {"collisions_shapes", "collisions_z_minus", "collisions_z_plus", "collisions_y_minus",
                     "collisions_y_plus", "collisions_x_minus", "collisions_x_plus", "collisions_friction",
                     "collisions_bounce", "collisions_transfer", "impact_decay", "impact_scale",
                     "impact_velocity_scale_size", "impact_life_reduction", "impact_velocity_scale_life_reduction"});
    }
}

void node_shape_particles_read_metadata(Node* node, Metadata_Handler* handler) {
    Node_Shape_Particles* particles = node_cast<Node_Shape_Particles>(node);
    // Reading and writing use the same table, so entry names and order agree on both sides. Only
    // key arrays pass through here, which leaves the sampled values to be rebuilt from them.
    read_f64_arrays(handler, curve_arrays(particles));
}

void node_shape_particles_write_metadata(Node* node, Metadata_Handler* handler) {
    Node_Shape_Particles* particles = node_cast<Node_Shape_Particles>(node);
    write_f64_arrays(handler, curve_arrays(particles));
}

// [SECTION] Particles

size_t shape_particles_emission_room(const Node_Shape_Particles* particles, size_t wanted) {
    const size_t live = particles->simulation_particles.size();
    // The comparison comes before the subtraction because size_t is unsigned: with 1030 live
    // particles, 1024 - 1030 would wrap to a huge room instead of giving 0.
    const size_t room = live >= max_shape_particles ? 0 : max_shape_particles - live;
    // With 1000 live the room is 24, so a request for 50 returns 24 and one for 10 returns 10.
    // Nothing is reserved; the result holds only until the particle vector changes size, so a
    // caller adding in several rounds has to ask again.
    return wanted < room ? wanted : room;
}

} // namespace graph
