// The Shape: Modifier node: its parameter list by modifier type.

#include "graph/node_shape_modifier.h"

#include "graph/node_support.h"

namespace graph {

// Lists the activity flag and the type, then the parameters belonging to the current modifier
// type; the tab is ignored, and a type without a case adds nothing further.
void node_shape_modifier_get_parameters(Node* node, std::string_view, std::vector<std::string>* out) {
    Node_Shape_Modifier* modifier = node_cast<Node_Shape_Modifier>(node);
    if (!out) return;
    append(out, {"shape_active", "type"});
    switch (modifier->type) {
    case Modifier_Type::Rounding: append(out, "thickness"); break;
    case Modifier_Type::Golf_Ball: append(out, {"frequency", "amplitude"}); break;
    case Modifier_Type::Invert: append(out, "offset"); break;
    default: break;
    }
}

} // namespace graph
