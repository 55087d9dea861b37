// The Cycle node: a repeating ramp per component.

#include "graph/modulators.h"
#include "graph/node_cycle.h"

namespace graph {

void node_cycle_get_parameters(Node* node, std::string_view, std::vector<std::string>* out) {
    node_cast<Node_Cycle>(node);
    if (!out) return;
    // The modes are listed one by one by array index, while frequency and phase are each a single
    // entry covering all three components.
    out->insert(out->end(), {"#modulator_output", "modes.0", "modes.1", "modes.2", "frequency", "phase"});
}

Vec3 node_cycle_modulator_output(Node* node, f64 time) {
    const Node_Cycle* c = node_cast<Node_Cycle>(node);
    Vec3 out;
    // Components are independent: each pairs its own mode, frequency and phase, and they share
    // only the time.
    for (size_t i = 0; i < 3; i++) out[i] = cycle_component(c->modes[i], c->frequency[i], c->phase[i], time);
    return out;
}

} // namespace graph
