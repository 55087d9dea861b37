// Force: Noise — the fixed parameter lists of its tabs.

#include "graph/node_force_noise.h"

#include "graph/node_support.h"

namespace graph {

// Appends the names for the requested tab to the caller's list, whatever values the node holds; a
// tab other than these two leaves the list as it was.
void node_force_noise_get_parameters(Node* node, std::string_view tab, std::vector<std::string>* out) {
    (void)node_cast<Node_Force_Noise>(node);
    if (tab == "General") {
        // The last entry, with its # prefix, names no field of the record.
        append(out, {"force_active", "position", "rotation", "scale", "seed", "octaves", "lacunarity", "gain", "amplitude", "bias",
             "animation_speed", "#noise_force_preview"});
    } else if (tab == "Masking") {
        append(out, {"weighting_constant", "weighting_velocity", "weighting_temperature", "weighting_smoke"});
    }
}

} // namespace graph
