// Force: Vorticles — which parameters each tab shows for the node's current values.

#include "graph/node_force_vorticles.h"

#include "graph/node_support.h"

namespace graph {

// Appends to out the parameter names that one tab shows, in display order, picked from the node's
// current values. The spawn shape steers the Position and Size tabs, and the orientation type
// steers the Orientation tab; the other tabs have fixed lists. Tab names must match exactly, and
// an unknown one appends nothing. The node is only read, so a list goes stale once either type
// changes.
void node_force_vorticles_get_parameters(Node* node, std::string_view tab, std::vector<std::string>* out) {
    Node_Force_Vorticles* force = node_cast<Node_Force_Vorticles>(node);
    using Position = Vorticles_Position_Type;
    using Orientation = Vorticles_Orientation_Type;
    const Position shape = force->vorticles_spawn_position_type;
    if (tab == "Main") {
        append(out, {"vorticles_active", "vorticles_view", "vorticles_seed", "vorticles_count", "position", "rotation"});
    } else if (tab == "Position") {
        append(out, {"vorticles_spawn_position_type"});
        switch (shape) {
        // A filled volume has no dimensions here, so only the shared names after the switch
        // follow.
        case Position::FillVolume: break;
        case Position::Box: append(out, {"vorticles_box_size", "vorticles_surface"}); break;
        case Position::Sphere: append(out, {"vorticles_sphere_radius", "vorticles_surface"}); break;
        case Position::Line: append(out, {"vorticles_line_length"}); break;
        case Position::Spiral:
            append(out, {"vorticles_spiral_radius", "vorticles_spiral_revolutions", "vorticles_spiral_height",
                 "vorticles_spiral_pinching"});
            break;
        }
        append(out, {"vorticles_randomize_position", "vorticles_advection"});
    } else if (tab == "Orientation") {
        append(out, {"vorticles_damping", "vorticles_spawn_rotation_type"});
        switch (force->vorticles_spawn_rotation_type) {
        case Orientation::Constant: append(out, {"vorticles_orientation_const"}); break;
        case Orientation::ShapeAligned:
        case Orientation::PointToCenter: append(out, {"vorticles_spawn_rotation_axis"}); break;
        // Returns rather than breaks: a break would go on to append the three invert and randomize
        // names below, which Random leaves out.
        case Orientation::Random: return;
        }
        append(out, {"vorticles_invert_rotation_axis", "vorticles_randomize_rotation_axis", "vorticles_randomize_orientation"});
    } else if (tab == "Life") {
        append(out, {"vorticles_min_life", "vorticles_max_life"});
    } else if (tab == "Size") {
        append(out, {"vorticles_min_size", "vorticles_max_size"});
        // Line and Spiral list three names here; Box, Sphere and FillVolume stop at the two sizes.
        if (shape == Position::Line || shape == Position::Spiral) append(out, {"vorticles_size_spreading"});
    } else if (tab == "Force") {
        append(out, {"vorticles_ramp", "vorticles_min_velocity", "vorticles_max_velocity", "vorticles_min_push_velocity",
             "vorticles_max_push_velocity"});
    }
}

} // namespace graph
