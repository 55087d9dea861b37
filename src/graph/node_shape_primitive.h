#pragma once
// Node_Shape_Primitive node record (kind 8, "Shape: Primitive").
//
// The parameter fields, their field table and the descriptor data are generated
// from the node-type tables; run-time fields and procedures are written by hand.

#include <array>
#include <string>

#include "graph/graph.h"

namespace graph {

struct Node_Shape_Primitive {
    static constexpr Node_Kind kind = Node_Kind::Shape_Primitive;
    Node node;

    // Parameters (descriptor index and label)
    bool shape_active{}; // 0 "Shape Activity"
    Primitive_Emit_Type type{}; // 1 "Type"
    Vec3 position{}; // 2 "Position"
    Vec3 rotation{}; // 3 "Rotation"
    f64 scale{}; // 4 "Scale"
    f64 previous_scale{}; // 5 "Prev Scale"
    f64 sphere_radius{}; // 6 "Radius"
    Vec3 box_size{}; // 7 "Size"
    Vec3 rounded_box_size{}; // 8 "Size"
    f64 rounded_box_bevel{}; // 9 "Bevel"
    f64 capsule_radius{}; // 10 "Length"
    f64 capsule_length{}; // 11 "Radius"
    f64 torus_inner_radius{}; // 12 "Minor Radius"
    f64 torus_outer_radius{}; // 13 "Major Radius"
    f64 cylinder_radius{}; // 14 "Radius"
    f64 cylinder_height{}; // 15 "Height"
    f64 rounded_cylinder_radius{}; // 16 "Radius"
    f64 rounded_cylinder_height{}; // 17 "Height"
    f64 rounded_cylinder_bevel{}; // 18 "Bevel"
    f64 tube_radius{}; // 19 "Radius"
    f64 tube_height{}; // 20 "Height"
    bool tube_cap_one{}; // 21 "Cap One"
    bool tube_cap_two{}; // 22 "Cap Two"
    f64 tube_thickness{}; // 23 "Thickness"
    f64 cone_radius_one{}; // 24 "Radius One"
    f64 cone_radius_two{}; // 25 "Radius Two"
    f64 cone_height{}; // 26 "Height"
    f64 rounded_cone_radius_one{}; // 27 "Radius One"
    f64 rounded_cone_radius_two{}; // 28 "Radius Two"
    f64 rounded_cone_height{}; // 29 "Height"
    Vec3 ellipsoid_radius{}; // 30 "Radius"

    // Run-time (not parameters, never stored; written by the shape set-up and the render callback)
    Vec3 previous_position{};    // `position` one frame earlier
    Vec3 previous_rotation{};    // `rotation` one frame earlier
    bool use_q_rotation = false; // take the orientation from the quaternions for the next frame
    Vec4 q_rotation{};           // orientation as a quaternion
    Vec4 previous_q_rotation{};  // `q_rotation` one frame earlier
};
MV_RECORD(Node_Shape_Primitive, shape_active, type, position, rotation, scale, previous_scale,
          sphere_radius, box_size, rounded_box_size, rounded_box_bevel, capsule_radius,
          capsule_length, torus_inner_radius, torus_outer_radius, cylinder_radius, cylinder_height,
          rounded_cylinder_radius, rounded_cylinder_height, rounded_cylinder_bevel, tube_radius,
          tube_height, tube_cap_one, tube_cap_two, tube_thickness, cone_radius_one, cone_radius_two,
          cone_height, rounded_cone_radius_one, rounded_cone_radius_two, rounded_cone_height,
          ellipsoid_radius)

// The node type's procedures (node_shape_primitive.cpp).
void node_shape_primitive_get_parameters(Node* node, std::string_view tab, std::vector<std::string>* out);

} // namespace graph
