// The Combine node: its two input signals added, subtracted or multiplied,
// weighted by the mix.

#include "graph/modulators.h"
#include "graph/node_combine.h"

namespace graph {

void node_combine_get_parameters(Node* node, std::string_view, std::vector<std::string>* out) {
    node_cast<Node_Combine>(node);
    if (!out) return;
    out->insert(out->end(), {"#modulator_output", "mode", "mix"});
}

Vec3 node_combine_modulator_output(Node* node, f64 time) {
    const Node_Combine* c = node_cast<Node_Combine>(node);
    // "Signal A" and "Signal B" are the node's first two inputs.
    const Input_Pin* a = node->inputs.size() > 0 ? node->inputs[0] : nullptr;
    const Input_Pin* b = node->inputs.size() > 1 ? node->inputs[1] : nullptr;
    return combine_signals(c->mode, c->mix, modulator_input_signal(a, time), modulator_input_signal(b, time));
}

} // namespace graph
