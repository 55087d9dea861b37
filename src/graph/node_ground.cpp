// Ground — the parameters shown for its style.

#include "graph/node_ground.h"

#include "graph/node_support.h"

namespace graph {

// Lists the ground parameters for the current style, whatever the tab. None yields ground_style
// alone; Checkerboard and Noise also get ground_scale and ground_secondary, placed just before the
// closing ground_shadow.
void node_ground_get_parameters(Node* node, std::string_view, std::vector<std::string>* out) {
    Node_Ground* ground = node_cast<Node_Ground>(node);
    append(out, "ground_style");
    if (ground->ground_style == Ground_Style::None) return;
    append(out, {"ground_distance", "ground_lit_radius", "ground_primary"});
    if (ground->ground_style == Ground_Style::Checkerboard || ground->ground_style == Ground_Style::Noise)
        append(out, {"ground_scale", "ground_secondary"});
    append(out, "ground_shadow");
}

} // namespace graph
