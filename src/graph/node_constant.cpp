// The Constant node: a fixed signal, value / 100 per component.

#include "graph/modulators.h"
#include "graph/node_constant.h"

namespace graph {

void node_constant_get_parameters(Node* node, std::string_view, std::vector<std::string>* out) {
    node_cast<Node_Constant>(node);
    if (!out) return;
    out->insert(out->end(), {"#modulator_output", "#modulator_base value"});
}

// The time parameter is unnamed because the result depends on the stored value alone: the signal
// changes only when the parameter does.
Vec3 node_constant_modulator_output(Node* node, f64) {
    const Node_Constant* c = node_cast<Node_Constant>(node);
    return {constant_component(c->value[0]), constant_component(c->value[1]), constant_component(c->value[2])};
}

} // namespace graph
