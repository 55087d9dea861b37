// The Shape: Primitive node: its parameter list by primitive type.

#include "graph/node_shape_primitive.h"

#include "graph/node_support.h"

namespace graph {

// Lists the four entries shared by the primitive types, then the dimensions that belong to the
// current type, taken from the node. The tab is ignored, so the same list comes back for any tab.
// Names are appended to what the output already holds, and a null output ends the call with
// nothing listed.
void node_shape_primitive_get_parameters(Node* node, std::string_view, std::vector<std::string>* out) {
    Node_Shape_Primitive* shape = node_cast<Node_Shape_Primitive>(node);
    if (!out) return;
    // "scale" and "previous_scale" are never listed.
    append(out, {"shape_active", "type", "position", "rotation"});
    // Dimensions are separate fields per type, such as cylinder_radius and tube_radius, so a new
    // type needs its own case here or its fields stay unlisted. Torus, for example, ends with
    // torus_inner_radius and torus_outer_radius, six names in all.
    switch (shape->type) {
    case Primitive_Emit_Type::Sphere: append(out, "sphere_radius"); break;
    case Primitive_Emit_Type::Box: append(out, "box_size"); break;
    case Primitive_Emit_Type::Rounded_Box: append(out, {"rounded_box_size", "rounded_box_bevel"}); break;
    case Primitive_Emit_Type::Capsule: append(out, {"capsule_radius", "capsule_length"}); break;
    case Primitive_Emit_Type::Torus: append(out, {"torus_inner_radius", "torus_outer_radius"}); break;
    case Primitive_Emit_Type::Cylinder: append(out, {"cylinder_radius", "cylinder_height"}); break;
    case Primitive_Emit_Type::Rounded_Cylinder:
        append(out, {"rounded_cylinder_radius", "rounded_cylinder_height", "rounded_cylinder_bevel"});
        break;
    case Primitive_Emit_Type::Tube:
        append(out, {"tube_radius", "tube_height", "tube_cap_one", "tube_cap_two", "tube_thickness"});
        break;
    case Primitive_Emit_Type::Cone: append(out, {"cone_radius_one", "cone_radius_two", "cone_height"}); break;
    case Primitive_Emit_Type::Rounded_Cone:
        append(out, {"rounded_cone_radius_one", "rounded_cone_radius_two", "rounded_cone_height"});
        break;
    case Primitive_Emit_Type::Ellipsoid: append(out, "ellipsoid_radius"); break;
    default: break; // a value from a damaged file: the leading entries only
    }
}

} // namespace graph
