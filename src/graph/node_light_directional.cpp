// Light: Directional — its list, the switch between an angle and a position
// definition of its direction, and the conversions shared with the spot light.

#include "graph/node_light_directional.h"

#include <cmath>

#include "graph/node_support.h"

namespace graph {

namespace {
// Converts a light's direction between angles in degrees and a source and target pair, and keeps a
// directional light consistent when its definition switches. The update compares the definition
// with the one it last saw and, on a change, fills the newly chosen fields from the old ones. The
// angle getter relies on that recorded definition, so it reflects the last update.
constexpr f64 degrees_to_radians = 0.017453292519943295;
constexpr f64 radians_to_degrees = 57.29577951308233;
} // namespace

Light_Angles light_angles_from_positions(const Vec3& source, const Vec3& target) {
    const f64 dx = target[0] - source[0], dy = target[1] - source[1], dz = target[2] - source[2];
    // Azimuth falls within -270 to 90. From (0, 0, 10) to (0, -10, 0) it is 90 - 90 = 0, and the
    // elevation is 45, positive for a light pointing down. Coincident points give -90 and 0.
    return {-std::atan2(dy, dx) * radians_to_degrees - 90.0, -std::atan2(dz, std::sqrt(dx * dx + dy * dy)) * radians_to_degrees};
}

Vec3 light_target_from_angles(const Vec3& source, const Vec3& target, Light_Angles angles) {
    const f64 dx = target[0] - source[0], dy = target[1] - source[1], dz = target[2] - source[2];
    f64 d = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (d == 0) d = 10;
    // (d, 0, 0) turned about +Y by the elevation, then about +Z by -90 - azimuth.
    const f64 e = angles.elevation * degrees_to_radians;
    // Inverts the azimuth formula above: azimuth 0 turns by -90 degrees, so with elevation 0 and d
    // = 10 the offset (10, 0, 0) becomes (0, -10, 0).
    const f64 z_turn = (-90.0 - angles.azimuth) * degrees_to_radians;
    const f64 x1 = d * std::cos(e), z1 = -d * std::sin(e);
    const f64 x2 = x1 * std::cos(z_turn), y2 = x1 * std::sin(z_turn);
    return {source[0] + x2, source[1] + y2, source[2] + z1};
}

void node_light_directional_get_parameters(Node* node, std::string_view, std::vector<std::string>* out) {
    Node_Light_Directional* light = node_cast<Node_Light_Directional>(node);
    append(out, "light_dir_definition");
    if (light->light_dir_definition == Dir_Light_Definition_Type::Positions)
        append(out, {"light_source_position", "light_target_position"});
    else
        append(out, {"light_azimuth", "light_elevation"});
    append(out, {"light_intensity", "light_color", "light_inherit_sun"});
}

void node_light_directional_update(Node* node) {
    Node_Light_Directional* light = node_cast<Node_Light_Directional>(node);
    if (light->light_dir_definition != light->light_dir_definition_prev) {
        if (light->light_dir_definition == Dir_Light_Definition_Type::Positions) {
            // The old target supplies only the distance; its direction is replaced by that of the
            // angles.
            light->light_target_position = light_target_from_angles(
                light->light_source_position, light->light_target_position, {light->light_azimuth, light->light_elevation});
        } else {
            Light_Angles angles = light_angles_from_positions(light->light_source_position, light->light_target_position);
            light->light_azimuth = angles.azimuth;
            light->light_elevation = angles.elevation;
        }
        light->active_part = 0;
    }
    // Recorded after the conversion, so it runs once per switch. Otherwise each update in angle
    // mode would overwrite edited angles from the positions.
    light->light_dir_definition_prev = light->light_dir_definition;
}

Light_Angles node_light_directional_get_angles(const Node_Light_Directional* light) {
    // Tests the previous definition because, between an edit and the next update, the newly chosen
    // fields are not converted yet.
    if (light->light_dir_definition_prev == Dir_Light_Definition_Type::Angles)
        return {light->light_azimuth, light->light_elevation};
    return light_angles_from_positions(light->light_source_position, light->light_target_position);
}

} // namespace graph
