// The Shape: Noise node: every parameter, then the noise preview.

#include "graph/node_shape_noise.h"

#include "graph/node_support.h"

namespace graph {

void node_shape_noise_get_parameters(Node* node, std::string_view tab, std::vector<std::string>* out) {
    node_cast<Node_Shape_Noise>(node);
    if (!out) return;
    default_get_parameters(node, tab, out);
    append(out, "#noise_preview");
}

} // namespace graph
