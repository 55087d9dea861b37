// A drag written back into the selected node's parameters.

#include "overlay/manip_util.h"

#include <array>
#include <vector>

#include "graph/node_animation.h"
#include "graph/node_collider.h"
#include "graph/node_emitter.h"
#include "graph/node_force_line.h"
#include "graph/node_force_noise.h"
#include "graph/node_force_point.h"
#include "graph/node_force_toroidal.h"
#include "graph/node_force_vector_field.h"
#include "graph/node_force_vorticles.h"
#include "graph/node_light_ambient.h"
#include "graph/node_light_directional.h"
#include "graph/node_light_point.h"
#include "graph/node_light_spot.h"
#include "graph/node_shape_burst.h"
#include "graph/node_shape_noise.h"
#include "graph/node_shape_particles.h"
#include "graph/node_shape_primitive.h"
#include "overlay/manip_internal.h"

namespace overlay {

using graph::Node;
using graph::Node_Kind;

// [SECTION] Write-back
//
// Values are written only while a record is dragging: an idle record holds
// what was read from the node this frame, and writing it back would re-express
// the node's angles, pull a far position in to the 10 km sphere or clamp a
// strength merely because the node is selected or hovered.

namespace {

// old_part / old_whole * value, keeping old_part when old_whole is 0 so no
// non-finite size reaches the node.
double keep_ratio(double old_part, double old_whole, double value) {
    // Both lengths grow by the same factor: an inner radius of 1 in an outer radius of 4 becomes 2
    // when the outer one is dragged to 8.
    return old_whole == 0 ? old_part : old_part / old_whole * value;
}

// Turns a scale drag into the node's own size fields. The new size along an axis is m.scale times
// m.scale_factor; kinds with a single size field take the mean over the grabbed axes, and a
// primitive shape spreads the sizes over the fields of its type. The caller passes only records
// that are dragging.
void write_scale(Node* node, const Manipulator& m) {
    using graph::Primitive_Emit_Type;
    // The centre handle stands for all three axes; picking clears the axis flags when it sets
    // hover_center, so they cannot be read directly here.
    const std::array<bool, 3> sel = m.hover_center ? std::array<bool, 3>{true, true, true} : m.hover;
    const V3 s = {m.scale[0] * m.scale_factor[0], m.scale[1] * m.scale_factor[1], m.scale[2] * m.scale_factor[2]};
    int n = 0, nxy = 0;
    double sum = 0, sum_xy = 0;
    for (size_t i = 0; i < 3; i++) {
        if (!sel[i]) continue;
        n++, sum += s[i];
        if (i < 2) nxy++, sum_xy += s[i];
    }
    // Axes that are not grabbed stay out of the means, so they cannot dilute them: sizes of 2 with
    // x dragged by a factor of 3 give s = (6, 2, 2) and avg = 6, not 10/3. With nothing grabbed, n
    // and nxy are 0 and the setters below leave the node alone.
    const double avg = n ? sum / n : 0, avg_xy = nxy ? sum_xy / nxy : 0;
    auto set_scale = [&](double& field) {
        if (n) field = avg;
    };
    switch (node->variant.tag) {
    case Node_Kind::Force_Noise: set_scale(as<graph::Node_Force_Noise>(node)->scale); return;
    case Node_Kind::Shape_Noise: set_scale(as<graph::Node_Shape_Noise>(node)->scale); return;
    case Node_Kind::Shape_Particles: set_scale(as<graph::Node_Shape_Particles>(node)->scale); return;
    case Node_Kind::Animation: set_scale(as<graph::Node_Animation>(node)->scale); return;
    case Node_Kind::Shape_Primitive: break;
    default: return;
    }
    auto* p = as<graph::Node_Shape_Primitive>(node);
    // The radius follows the grabbed ones of x and y, the height is the z size as it stands: s =
    // (3, 2, 5) with only x grabbed gives radius 3 and height 5.
    auto cylinder = [&](double& radius, double& height) {
        if (!nxy) return;
        radius = avg_xy;
        height = s[2];
    };
    // One factor drives the whole cone, so its slope is kept: radii 1 and 0.5 with height 2 become
    // 2 and 1 when avg is 4. The height must be written last, because both ratios are taken
    // against its old value.
    auto cone = [&](double& r1, double& r2, double& height) {
        if (!n) return;
        r1 = keep_ratio(r1, height, avg);
        r2 = keep_ratio(r2, height, avg);
        height = avg;
    };
    switch (p->type) {
    case Primitive_Emit_Type::Sphere: set_scale(p->sphere_radius); break;
    // Boxes take the sizes axis by axis; an axis that is not grabbed has a factor of 1 and gets
    // its own size back.
    case Primitive_Emit_Type::Box: p->box_size = s; break;
    case Primitive_Emit_Type::Rounded_Box: p->rounded_box_size = s; break;
    case Primitive_Emit_Type::Torus:
        // The inner radius goes first, as its ratio needs the outer radius from before the drag.
        if (n) {
            p->torus_inner_radius = keep_ratio(p->torus_inner_radius, p->torus_outer_radius, avg);
            p->torus_outer_radius = avg;
        }
        break;
    case Primitive_Emit_Type::Cylinder: cylinder(p->cylinder_radius, p->cylinder_height); break;
    case Primitive_Emit_Type::Rounded_Cylinder: cylinder(p->rounded_cylinder_radius, p->rounded_cylinder_height); break;
    case Primitive_Emit_Type::Tube: cylinder(p->tube_radius, p->tube_height); break;
    case Primitive_Emit_Type::Cone: cone(p->cone_radius_one, p->cone_radius_two, p->cone_height); break;
    case Primitive_Emit_Type::Rounded_Cone:
        cone(p->rounded_cone_radius_one, p->rounded_cone_radius_two, p->rounded_cone_height);
        break;
    default: break; // capsule, ellipsoid: no size follows the handles
    }
}

// Moving the light carries its target along by the same displacement, which keeps the direction of
// the beam: a source going from (0, 0, 5) to (2, 0, 5) takes a target at the origin to (2, 0, 0).
// Moving the target leaves the source in place and so turns the light. The active part is stored
// even without a drag, so that a press which merely switches handles is remembered by the node.
template <class Light> void write_light_move(Light* light, V3& source, V3& target, const Manipulator& m) {
    if (m.dragging) {
        if (m.active_part == 0) {
            const V3 old = source;
            source = m.position;
            target = add(target, sub(m.position, old));
        } else {
            target = m.position;
        }
    }
    light->active_part = m.active_part;
}

} // namespace

// Runs after the frame's hover and drag step, whose dragging flags and drag results it reads. A
// null node empties both lists; otherwise the mode picks which parameter of the node the records
// stand for.
void apply_manip_change(Overlay_State& o, Node* node) {
    if (!node) o.manipulators.clear();
    if (node && !o.manipulators.empty()) {
        const Node_Kind k = node->variant.tag;
        const Manipulator& first = o.manipulators[0];
        auto frames = [&](std::vector<const V3*>& positions, std::vector<const V3*>& rotations) {
            get_downstream_transforms(node, positions, rotations);
        };
        if (o.mode == Manip_Mode::Move) {
            if (in_group_a(k)) {
                std::vector<const V3*> positions, rotations;
                frames(positions, rotations);
                // Record i belongs to the i-th downstream frame, so the records must be in the
                // order get_downstream_transforms yields. The second bound covers a list of frames
                // shorter than the list of records.
                for (size_t i = 0; i < o.manipulators.size() && i < positions.size(); i++) {
                    const Manipulator& m = o.manipulators[i];
                    if (!m.dragging) continue;
                    // The handle sits at frame position + frame rotation * node position, and this
                    // inverts it. With a frame at (10, 0, 0) turned 90 degrees about z, a handle
                    // dragged to (10, 2, 0) gives the difference (0, 2, 0) and the node position
                    // (2, 0, 0).
                    const Quat qi = euler_degrees(*rotations[i]);
                    *get_manip_position(node, false) = quat_rotate(quat_conj(qi), sub(m.position, *positions[i]));
                }
            } else if (in_group_b(k) || k == Node_Kind::Camera) {
                if (first.dragging) *get_manip_position(node, false) = first.position;
            } else if (auto* d = graph::node_try_cast<graph::Node_Light_Directional>(node)) {
                write_light_move(d, d->light_source_position, d->light_target_position, first);
            } else if (auto* s = graph::node_try_cast<graph::Node_Light_Spot>(node)) {
                write_light_move(s, s->light_position, s->light_target_position, first);
            }
        } else if (o.mode == Manip_Mode::Rotate) {
            if (in_group_a(k)) {
                std::vector<const V3*> positions, rotations;
                frames(positions, rotations);
                V3* rot = get_manip_rotation(node);
                for (size_t i = 0; rot && i < o.manipulators.size() && i < positions.size(); i++) {
                    const Manipulator& m = o.manipulators[i];
                    if (!m.dragging) continue;
                    // The dragged orientation is the frame's rotation times the node's, so
                    // multiplying by the frame's conjugate on the left leaves the node's own part.
                    const Quat qi = euler_degrees(*rotations[i]);
                    *rot = degrees(quaternion_to_euler(quat_mul(quat_conj(qi), m.drag_rotation)));
                }
            } else if (first.dragging) {
                if (in_group_b(k)) {
                    *get_manip_rotation(node) = degrees(quaternion_to_euler(first.drag_rotation));
                } else if (auto* d = graph::node_try_cast<graph::Node_Light_Directional>(node)) {
                    const V3 e = degrees(quaternion_to_euler(first.drag_rotation));
                    d->light_azimuth = e[0];
                    d->light_elevation = e[1];
                } else if (auto* s = graph::node_try_cast<graph::Node_Light_Spot>(node)) {
                    const V3 e = degrees(quaternion_to_euler(first.drag_rotation));
                    s->light_azimuth = e[0];
                    s->light_elevation = e[1];
                } else if (auto* c = graph::node_try_cast<graph::Node_Camera>(node)) {
                    // The camera record has its own degree factor, and its angles are stored by
                    // name: x is roll, y is pitch and z is yaw.
                    const V3 e = degrees(quaternion_to_euler(first.drag_rotation), camera_rad_to_deg);
                    c->exposed.pitch = e[1];
                    c->exposed.roll = e[0];
                    c->exposed.yaw = e[2];
                }
            }
        } else if (o.mode == Manip_Mode::Scale && manip_mode_allows(Manip_Mode::Scale, k)) {
            for (const Manipulator& m : o.manipulators)
                if (m.dragging) write_scale(node, m);
        }
    }
    // Toroidal-force strength handles.
    if (!node) {
        o.gizmos.clear();
        return;
    }
    auto* t = graph::node_try_cast<graph::Node_Force_Toroidal>(node);
    for (const Manipulator& g : o.gizmos) {
        // Strength handles work in every manipulator mode, None included. The hover flags name the
        // grabbed handle, so the other two strengths are not rewritten.
        if (g.kind != Manip_Kind::Torus_Force || !t || !g.dragging) continue;
        if (g.hover[0]) t->push_strength = g.params[0];
        if (g.hover[1]) t->repel_strength = g.params[1];
        if (g.hover[2]) t->twist_strength = g.params[2];
    }
}

} // namespace overlay
