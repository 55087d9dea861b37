// Color — pushes its colour into the parameters linked to its output, through
// the normalised setter of each parameter.

#include "graph/node_color.h"

#include "graph/node_support.h"

namespace graph {

void node_color_get_parameters(Node* node, std::string_view, std::vector<std::string>* out) {
    (void)node_cast<Node_Color>(node);
    append(out, "RGBA");
}

void node_color_update(Node* node) {
    Node_Color* color = node_cast<Node_Color>(node);
    if (node->outputs.empty()) return;
    const Output_Pin* output = node->outputs[0];
    for (const Input_Pin* linked : output->links) {
        Node* target = linked->parent;
        for (const auto& [index, pin] : target->parameter_pins) {
            if (pin->links.empty() || pin->links[0] != output) continue;
            const Value_Type type = get_parameter_value_type(parameter_info(target, index));
            // Kinds without a normalised form take no pin links; never write them.
            if (!has_normalized_form(type)) continue;
            const int count = component_count(type);
            for (int c = 0; c < count; c++) set_component_from_normalized_f64(target, index, c, color->RGBA[size_t(c)]);
        }
    }
}

} // namespace graph
