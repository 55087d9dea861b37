// The Collider node: its parameter lists.

#include "graph/node_collider.h"

#include "graph/node_support.h"

namespace graph {

// Appends the names for one tab and leaves existing entries alone; an unrecognised tab adds
// nothing.
void node_collider_get_parameters(Node* node, std::string_view tab, std::vector<std::string>* out) {
    Node_Collider* collider = node_cast<Node_Collider>(node);
    // A null list is accepted and means there is nothing to fill.
    if (!out) return;
    if (tab == "General") {
        append(out, {"collider_active", "position", "rotation"});
    } else if (tab == "Physics") {
        append(out, {"do_collisions", "distance_repulse", "collider_friction", "collider_repulsion", "velocity_transfer"});
    } else if (tab == "Visuals") {
        append(out, "show_collider");
        // A shown collider always casts its shadow.
        if (!collider->show_collider) append(out, "shadow_caster");
        // Follows the optional shadow entry, so these four names start one place later when the
        // collider is hidden.
        append(out, {"collider_albedo", "collider_emit_light", "collider_emissive", "collider_emissive_intensity"});
    }
}

} // namespace graph
