#pragma once
// Node_Collider node record (kind 15, "Collider").
//
// The parameter fields, their field table and the descriptor data are generated
// from the node-type tables; run-time fields and procedures are written by hand.

#include <array>
#include <string>

#include "graph/graph.h"

namespace graph {

struct Node_Collider {
    static constexpr Node_Kind kind = Node_Kind::Collider;
    Node node;

    // Parameters (descriptor index and label)
    Vec3 position{}; // 0 "Position"
    Vec3 rotation{}; // 1 "Rotation"
    Vec3 previous_position{}; // 2 "Previous position"
    Vec3 previous_rotation{}; // 3 "Previous rotation"
    f64 distance_repulse{}; // 4 "Distance repulse"
    f64 collider_friction{}; // 5 "Friction"
    f64 collider_repulsion{}; // 6 "Repulsion"
    f64 velocity_transfer{}; // 7 "Velocity transfer"
    bool do_collisions{}; // 8 "Do collisions"
    bool collider_active{}; // 9 "Collider activity"
    bool show_collider{}; // 10 "Show collider"
    bool collider_emit_light{}; // 11 "Emit light"
    bool shadow_caster{}; // 12 "Shadow caster"
    Color_Rgb collider_albedo{}; // 13 "Albedo"
    Color_Rgb collider_emissive{}; // 14 "Emissive"
    f64 collider_emissive_intensity{}; // 15 "Emissive intensity"

    // Run-time (not parameters, never stored; written by the simulation set-up and the render callback)
    Vec4 q_rotation{};          // an orientation given as a quaternion
    bool use_q_rotation = false; // take `q_rotation` instead of `rotation` for the next frame
    Vec4 previous_q_rotation{}; // the quaternion orientation of the previous frame
};
MV_RECORD(Node_Collider, position, rotation, previous_position, previous_rotation, distance_repulse,
          collider_friction, collider_repulsion, velocity_transfer, do_collisions, collider_active,
          show_collider, collider_emit_light, shadow_caster, collider_albedo, collider_emissive,
          collider_emissive_intensity)

// The node type's procedures (node_collider.cpp).
void node_collider_get_parameters(Node* node, std::string_view tab, std::vector<std::string>* out);

} // namespace graph
