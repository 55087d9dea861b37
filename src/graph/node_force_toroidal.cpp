// Force: Toroidal — which parameters each tab shows for the node's current values.

#include "graph/node_force_toroidal.h"

#include "graph/node_support.h"

namespace graph {

// Appends names to the caller's list by tab; only General also looks at the node, through its
// falloff type, and an unknown tab adds nothing.
void node_force_toroidal_get_parameters(Node* node, std::string_view tab, std::vector<std::string>* out) {
    Node_Force_Toroidal* force = node_cast<Node_Force_Toroidal>(node);
    if (tab == "General") {
        append(out, {"force_active", "position", "rotation", "push_strength", "twist_strength", "repel_strength", "radius",
             "divergence_rate", "falloff_type"});
        // The falloff_type name is already in the list here, so the choice stays listed while its
        // settings are left out.
        if (force->falloff_type == Falloff_Type::None) return;
        append(out, {"falloff_inverse", "falloff_percent", "falloff_distance", "falloff_start"});
        // General thus yields 9 names for None, 14 for Custom and 13 otherwise.
        if (force->falloff_type == Falloff_Type::Custom) append(out, {"falloff_exponent"});
    } else if (tab == "Chaos") {
        append(out, {"chaos_scale", "chaos_speed", "chaos_intensity", "chaos_seed"});
    } else if (tab == "Masking") {
        append(out, {"weighting_velocity", "weighting_temperature", "weighting_smoke", "weighting_constant"});
    }
}

} // namespace graph
