// The Math node: each output component is an expression over the inputs a,
// b, c (sliders, or the signals linked to their parameter pins) and the time.

#include "base/context.h"
#include "graph/modulators.h"
#include "graph/node_math.h"

namespace graph {

Vec3 get_parameter_pin_signal(Node* node, int k, f64 time) {
    const Node_Math* m = node_cast<Node_Math>(node);
    MV_ASSERT(k >= 0 && k < 3);
    // ins.0 .. ins.2 are parameters 0 .. 2.
    auto it = node->parameter_pins.find(i64(k));
    if (it != node->parameter_pins.end() && it->second && !it->second->links.empty())
        return modulator_input_signal(it->second, time);
    return m->ins[size_t(k)];
}

namespace {

std::array<f64, 3> math_input(void* data, int k, f64 time) {
    return get_parameter_pin_signal(static_cast<Node*>(data), k, time);
}

expr_lang::Expression_Result evaluate_component(Node* node, int i, f64 time) {
    const Node_Math* m = node_cast<Node_Math>(node);
    return evaluate_math_expression(m->expressions[size_t(i)], i, time, math_input, node);
}

} // namespace

void node_math_get_parameters(Node* node, std::string_view, std::vector<std::string>* out) {
    node_cast<Node_Math>(node);
    if (!out) return;
    out->insert(out->end(), {"#modulator_output", "ins.0", "ins.1", "ins.2"});
    for (int i = 0; i < 3; i++) {
        expr_lang::Expression_Result r = evaluate_component(node, i, 0);
        if (r.ok) {
            out->emplace_back(base::tprintf("expressions.%d", i));
        } else {
            out->emplace_back(base::tprintf("#attention expressions.%d %.*s", i, int(r.error.size()), r.error.data()));
        }
    }
}

Vec3 node_math_modulator_output(Node* node, f64 time) {
    Vec3 out;
    for (int i = 0; i < 3; i++) {
        expr_lang::Expression_Result r = evaluate_component(node, i, time);
        out[size_t(i)] = r.ok ? r.value : 0;
    }
    return out;
}

} // namespace graph
