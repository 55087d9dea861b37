// The Shape: Blend node: its parameter list by blend type.

#include "graph/node_shape_blend.h"

#include "graph/node_support.h"

namespace graph {

// Lists the Shape: Blend parameters, ignoring the tab name: shape_active and type come first, then
// the fields the current blend type uses.
void node_shape_blend_get_parameters(Node* node, std::string_view, std::vector<std::string>* out) {
    Node_Shape_Blend* blend = node_cast<Node_Shape_Blend>(node);
    if (!out) return;
    append(out, {"shape_active", "type"});
    // Types share fields, so smoothness carries over between the three smooth types and bias
    // between both subtractions and Add.
    switch (blend->type) {
    case Blend_Type::Union: break;
    case Blend_Type::Smooth_Union: append(out, "smoothness"); break;
    case Blend_Type::Subtraction: append(out, "bias"); break;
    case Blend_Type::Smooth_Subtraction: append(out, {"smoothness", "bias"}); break;
    case Blend_Type::Intersection: break;
    case Blend_Type::Smooth_Intersection: append(out, "smoothness"); break;
    case Blend_Type::Add: append(out, {"range", "bias", "amplitude"}); break;
    case Blend_Type::Morph: append(out, "weight"); break;
    default: break;
    }
}

} // namespace graph
