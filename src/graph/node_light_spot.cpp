// Light: Spot — its list and the switch between an angle and a target
// definition of its direction.
//
// The previous definition is not stored with the project, so the first update
// after a load (or an undo snapshot) sees a switch from angles to the target
// and rebuilds the target from the stored angles. While the target defines
// the direction, the update therefore keeps the stored angles in step with it,
// and a rebuilt target that only differs by rounding keeps the stored one:
// the user's target comes back exactly, also one placed on the light itself.

#include "graph/node_light_spot.h"

#include <cmath>

#include "graph/node_support.h"

namespace graph {

void node_light_spot_get_parameters(Node* node, std::string_view, std::vector<std::string>* out) {
    Node_Light_Spot* light = node_cast<Node_Light_Spot>(node);
    append(out, {"light_position", "light_dir_definition"});
    if (light->light_dir_definition == Spot_Light_Definition_Type::Positions)
        append(out, "light_target_position");
    else
        append(out, {"light_azimuth", "light_elevation"});
    append(out, {"light_intensity", "light_color", "light_cone_angle", "light_penumbra_angle", "light_bulb_size"});
}

void node_light_spot_update(Node* node) {
    Node_Light_Spot* light = node_cast<Node_Light_Spot>(node);
    const bool positions = light->light_dir_definition == Spot_Light_Definition_Type::Positions;
    if (light->light_dir_definition != light->light_dir_definition_prev) {
        // A target on the light itself gives no direction; the angles stored
        // with it are the ones such a pair yields, and cannot place the target
        // again (they would put it 10 m away): it is kept as it was.
        const Light_Angles degenerate = light_angles_from_positions(light->light_position, light->light_target_position);
        const bool coincident = light->light_target_position == light->light_position &&
                                degenerate.azimuth == light->light_azimuth &&
                                degenerate.elevation == light->light_elevation;
        if (positions && !coincident) {
            const Vec3& old = light->light_target_position;
            Vec3 target = light_target_from_angles(light->light_position, old, {light->light_azimuth, light->light_elevation});
            f64 scale = 1, diff = 0;
            for (int i = 0; i < 3; i++) {
                scale = std::fmax(scale, std::fabs(old[i]));
                diff = std::fmax(diff, std::fabs(target[i] - old[i]));
            }
            if (diff > 1e-9 * scale) light->light_target_position = target;
        } else if (!positions) {
            Light_Angles angles = light_angles_from_positions(light->light_position, light->light_target_position);
            light->light_azimuth = angles.azimuth;
            light->light_elevation = angles.elevation;
        }
        light->active_part = 0;
    }
    if (positions) {
        // Keep the stored angles describing the target (see the top of the file).
        Light_Angles angles = light_angles_from_positions(light->light_position, light->light_target_position);
        light->light_azimuth = angles.azimuth;
        light->light_elevation = angles.elevation;
    }
    light->light_dir_definition_prev = light->light_dir_definition;
}

Light_Angles node_light_spot_get_angles(const Node_Light_Spot* light) {
    if (light->light_dir_definition_prev == Spot_Light_Definition_Type::Angles)
        return {light->light_azimuth, light->light_elevation};
    return light_angles_from_positions(light->light_position, light->light_target_position);
}

} // namespace graph
