// Force: Line — which parameters each tab shows for the node's current values.

#include "graph/node_force_line.h"

#include "graph/node_support.h"

namespace graph {

void node_force_line_get_parameters(Node* node, std::string_view tab, std::vector<std::string>* out) {
    Node_Force_Line* force = node_cast<Node_Force_Line>(node);
    if (tab == "General") {
        append(out, {"force_active", "position", "rotation", "push_strength", "twist_strength", "repel_strength",
             "divergence_rate", "falloff_type"});
        // The segment settings only matter to a falloff, so they hide with it.
        if (force->falloff_type == Falloff_Type::None) return;
        append(out, {"use_segment"});
        if (force->use_segment) append(out, {"segment_length"});
        append(out, {"falloff_inverse", "falloff_percent", "falloff_distance", "falloff_start"});
        if (force->falloff_type == Falloff_Type::Custom) append(out, {"falloff_exponent"});
    } else if (tab == "Chaos") {
        append(out, {"chaos_scale", "chaos_speed", "chaos_intensity", "chaos_seed"});
    } else if (tab == "Masking") {
        append(out, {"weighting_constant", "weighting_velocity", "weighting_temperature", "weighting_smoke"});
    }
}

} // namespace graph
