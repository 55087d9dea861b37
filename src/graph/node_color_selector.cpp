// Color Selector — samples the linked gradient and stores the colour as it is
// into the colour parameters linked to its output.

#include "graph/node_color_selector.h"

#include "graph/node_color_gradient.h"
#include "graph/node_support.h"

namespace graph {

void node_color_selector_get_parameters(Node* node, std::string_view tab, std::vector<std::string>* out) {
    (void)node_cast<Node_Color_Selector>(node);
    default_get_parameters(node, tab, out);
    append(out, "#color_preview");
}

namespace {
// Stores the colour into a parameter of three or four reals; any other kind stays unchanged.
template <class T> bool store_color(Parameter_Value_Ptr& field, const color_gradient::Color& color) {
    T** p = std::get_if<T*>(&field);
    if (!p) return false;
    for (size_t c = 0; c < T{}.size(); c++) (**p)[c] = color[c];
    return true;
}
} // namespace

void node_color_selector_update(Node* node) {
    Node_Color_Selector* selector = node_cast<Node_Color_Selector>(node);
    color_gradient::Color color{0, 0, 0, 0};
    if (!node->inputs.empty() && !node->inputs[0]->links.empty()) {
        if (auto* gradient = node_try_cast<Node_Color_Gradient>(node->inputs[0]->links[0]->parent))
            color = color_gradient::get_color(gradient->color_gradient, selector->position / 100.0);
    }
    if (node->outputs.empty()) return;
    for (const Input_Pin* linked : node->outputs[0]->links) {
        Node* target = linked->parent;
        for (const auto& [index, pin] : target->parameter_pins) {
            if (pin != linked) continue;
            Parameter_Value_Ptr field = get_parameter_value_ptr(target, index);
            store_color<Vec3>(field, color) || store_color<Vec4>(field, color) || store_color<Color_Rgb>(field, color) ||
                store_color<Color_Rgba>(field, color) || store_color<Color_Rgb_Gradient>(field, color) ||
                store_color<Color_Rgba_Gradient>(field, color);
            break;
        }
    }
}

} // namespace graph
