// The Time Shift node: its input signal taken at a shifted and scaled time.

#include "graph/modulators.h"
#include "graph/node_time_shift.h"

namespace graph {

void node_time_shift_get_parameters(Node* node, std::string_view, std::vector<std::string>* out) {
    node_cast<Node_Time_Shift>(node);
    if (!out) return;
    out->insert(out->end(), {"#modulator_output", "offset", "scale"});
}

Vec3 node_time_shift_modulator_output(Node* node, f64 time) {
    const Node_Time_Shift* s = node_cast<Node_Time_Shift>(node);
    const Input_Pin* in = node->inputs.empty() ? nullptr : node->inputs[0];
    return modulator_input_signal(in, time_shift_time(time, s->scale, s->offset));
}

} // namespace graph
