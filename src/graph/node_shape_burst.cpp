// The Shape: Burst node: its parameter lists, the sphere-scale curve kept in
// node metadata, and the trigger state the shape set-up keeps.
//
// [SECTION] Curve arrays
// [SECTION] Slots
// [SECTION] Trigger state

#include "graph/node_shape_burst.h"

#include "graph/node_support.h"

namespace graph {

// [SECTION] Curve arrays

namespace {

// Answers which parameter names a burst node shows on a given tab, carries its two sphere-scale
// key arrays to and from metadata, and keeps the state that detects a rising trigger edge. Delete,
// read and write go through one table that pairs an entry name with a pointer into the node, so an
// array added to it reaches all three. The pointers are valid only while the node lives. The
// trigger state stays in the node between visits, which makes its update depend on the previous
// call.
std::array<F64_Array_Field, 2> curve_arrays(Node_Shape_Burst* burst) {
    return {{
        {"sphere_scale_key_positions", &burst->sphere_scale_key_positions},
        {"sphere_scale_key_values", &burst->sphere_scale_key_values},
    }};
}

} // namespace

// [SECTION] Slots

void node_shape_burst_delete(Node* node) {
    Node_Shape_Burst* burst = node_cast<Node_Shape_Burst>(node);
    for (const F64_Array_Field& field : curve_arrays(burst)) free_f64_array(field.array);
}

void node_shape_burst_get_parameters(Node* node, std::string_view tab, std::vector<std::string>* out) {
    Node_Shape_Burst* burst = node_cast<Node_Shape_Burst>(node);
    if (!out) return;
    // "scale" and "previous_scale" are never listed.
    if (tab == "Main") {
        append(out, {"shape_active", "position", "rotation", "element_count", "seed", "burst_emission_type"});
        // Any value other than Single_Burst takes the interval branch, and only Single_Burst lists
        // the trigger: it gives trigger, complete_burst_duration, sphere_expansion_duration after
        // the common names.
        const bool single = burst->burst_emission_type == Burst_Emission_Type::Single_Burst;
        if (single) append(out, "trigger");
        append(out, "complete_burst_duration");
        if (!single) append(out, "complete_burst_interval");
        append(out, "sphere_expansion_duration");
    } else if (tab == "Positions") {
        append(out, {"distribution_shape", "extend_x_axis", "extend_y_axis", "extend_z_axis"});
    } else if (tab == "Shapes") {
        append(out, {"trigger_order", "sphere_initial_radius", "radius_distribution", "sphere_expansion_range",
                     "sphere_scale_interpolation", "#sphere_scale", "burst_shape_type"});
        const Burst_Shape_Type type = burst->burst_shape_type;
        if (type == Burst_Shape_Type::Cylinder || type == Burst_Shape_Type::Ring || type == Burst_Shape_Type::Spike) {
            append(out, "shape_relative_thickness_on");
            append(out, burst->shape_relative_thickness_on ? "shape_relative_thickness" : "shape_thickness");
        }
        // Ring is in both tests and so lists thickness and width; Cylinder and Spike get thickness
        // only, Hollow_Sphere width only.
        if (type == Burst_Shape_Type::Ring || type == Burst_Shape_Type::Hollow_Sphere) {
            append(out, "shape_relative_width_on");
            append(out, burst->shape_relative_width_on ? "shape_relative_width" : "shape_width");
        }
        append(out, "velocity_injection");
        // This test excludes types instead of naming them, so a newly added shape type gets the
        // rotation entries without a change here.
        if (type != Burst_Shape_Type::Sphere && type != Burst_Shape_Type::Hollow_Sphere)
            append(out, {"shape_rotation", "rotation_randomness"});
    }
}

void node_shape_burst_read_metadata(Node* node, Metadata_Handler* handler) {
    Node_Shape_Burst* burst = node_cast<Node_Shape_Burst>(node);
    read_f64_arrays(handler, curve_arrays(burst));
}

void node_shape_burst_write_metadata(Node* node, Metadata_Handler* handler) {
    Node_Shape_Burst* burst = node_cast<Node_Shape_Burst>(node);
    write_f64_arrays(handler, curve_arrays(burst));
}

// [SECTION] Trigger state

void shape_burst_advance_trigger(Node_Shape_Burst* burst, f64 simulation_time) {
    // Has to run before previous_time is overwritten. An equal time is not a reset. Clearing
    // previous_trigger makes a trigger still held on count as a new edge below.
    if (simulation_time < burst->previous_time) {
        burst->previous_trigger = false;
        burst->last_trigger_time = 0;
    }
    burst->previous_time = simulation_time;
    // With the trigger switched on at time 2.5 this stores 10002.5, and later visits with it held
    // leave that value alone. After a jump back to time 0 with it still on, 10000 is stored.
    if (!burst->previous_trigger && burst->trigger) burst->last_trigger_time = simulation_time + shape_burst_trigger_offset;
    // Must follow the edge test; copied earlier, the two flags would always match and no edge
    // would be found.
    burst->previous_trigger = burst->trigger;
}

} // namespace graph
