// The records read from the selected node each frame: the manipulator
// list (one handle per frame the node is placed in) and the gizmo list.
//
// [SECTION] Manipulator list
// [SECTION] Gizmo list

#include "overlay/manip_util.h"

#include <algorithm>
#include <utility>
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
#include "overlay/overlay_render.h"

namespace overlay {

using graph::Node;
using graph::Node_Kind;

// [SECTION] Manipulator list

namespace {

// The start values of a drag, taken from the node while no drag runs;
// `rotation` and `position` are set first.
void refresh(Manipulator& m, Node* node) {
    m.start_position = m.position;
    m.move_offset = {};
    m.drag_rotation = m.rotation;
    m.params[0] = 0;
    m.kind = Manip_Kind::None;
    m.scale = get_manip_scale(node);
    m.scale_factor = {1, 1, 1};
}

// One handle serves both ends of the light: part 0 is the source, part 1 the target. The template
// works for both light kinds because their angle and active_part fields share names.
template <class Light> void build_light(Overlay_State& o, Node* node, Light* light, Manip_Kind kind) {
    // Resizing rather than clearing keeps the record of the last frame, and with it the drag and
    // hover state tested below.
    o.manipulators.resize(1);
    Manipulator& m = o.manipulators[0];
    // A record still holding another kind starts at the source. Once the kind is stored below, the
    // next frame takes the part from the node.
    m.active_part = m.kind == kind ? light->active_part : 0;
    const V3 source = *get_manip_position(node, false), target = *get_manip_position(node, true);
    // The angle follows the node even during a drag, except when the drag is on the handle of
    // hover[0]; then the record keeps its own value.
    if (!(m.dragging && m.hover[0])) m.angle = -light->light_azimuth * camera_deg_to_rad;
    if (!m.dragging) {
        m.rotation = euler_degrees({light->light_azimuth, light->light_elevation, 0});
        m.drag_rotation = m.rotation;
        m.params[0] = 0;
        m.kind = kind;
        m.source_handle = source;
        m.target_handle = target;
        m.position = m.active_part == 0 ? source : target;
        m.start_position = m.position;
        m.move_offset = {};
    }
    // A target point has no orientation, so no handle remains in rotate mode. switch_manip_mode
    // refuses the same case, but the active part can also change after the mode was chosen.
    if (o.mode == Manip_Mode::Rotate && m.active_part == 1) o.manipulators.clear();
}

} // namespace

// Rebuilds the list from the node on every call, while records being dragged keep their start
// values. Records are matched to the last frame by index only.
void build_manipulators(Overlay_State& o, Node* node, const graph::Node_Camera* view_camera) {
    // Clearing the list also drops the drag and hover state held in its records.
    if (!node || !manip_mode_allows(o.mode, node->variant.tag)) {
        o.manipulators.clear();
        return;
    }
    const Node_Kind k = node->variant.tag;
    if (in_group_a(k)) {
        const V3 p = *get_manip_position(node, false);
        // Point and vorticle forces and point and ambient lights have no rotation field; they get
        // the identity quaternion.
        const V3* rot = get_manip_rotation(node);
        const Quat r = rot ? euler_degrees(*rot) : Quat{0, 0, 0, 1};
        std::vector<const V3*> positions, rotations;
        positions.reserve(o.manipulators.size());
        rotations.reserve(o.manipulators.size());
        // Fills both vectors in step, one pair per frame. The pointers lead into the nodes
        // themselves, so they are used here at once and not stored.
        get_downstream_transforms(node, positions, rotations);
        o.manipulators.resize(positions.size());
        for (size_t i = 0; i < positions.size(); i++) {
            Manipulator& m = o.manipulators[i];
            const Quat qi = euler_degrees(*rotations[i]);
            // The node's position is local to the frame: (1, 2, 0) in an unrotated frame at (10,
            // 0, 0) puts the handle at (11, 2, 0). This is updated during a drag too, so handles
            // follow the node, while rotation and start values stay put.
            m.position = add(*positions[i], quat_rotate(qi, p));
            if (m.dragging) continue;
            m.rotation = quat_mul(qi, r);
            refresh(m, node);
        }
    } else if (in_group_b(k)) {
        o.manipulators.resize(1);
        Manipulator& m = o.manipulators[0];
        // Here the position is held during a drag as well. Both accessors have a case for each of
        // the four kinds in this group, so the dereferences hold.
        if (!m.dragging) {
            m.position = *get_manip_position(node, false);
            m.rotation = euler_degrees(*get_manip_rotation(node));
            refresh(m, node);
        }
    } else if (auto* l = graph::node_try_cast<graph::Node_Light_Directional>(node)) {
        build_light(o, node, l, Manip_Kind::Dir_Light);
    } else if (auto* s = graph::node_try_cast<graph::Node_Light_Spot>(node)) {
        build_light(o, node, s, Manip_Kind::Spot_Light);
    } else if (auto* c = graph::node_try_cast<graph::Node_Camera>(node)) {
        // The camera being looked through gets no handle, since it would sit at the eye point
        // itself.
        if (view_camera && c->node.id == view_camera->node.id) {
            o.manipulators.clear();
            return;
        }
        o.manipulators.resize(1);
        Manipulator& m = o.manipulators[0];
        // Same rule as for the lights: the angle follows the node unless the hover[0] handle is
        // being dragged.
        if (!(m.dragging && m.hover[0])) m.angle = c->yaw * camera_deg_to_rad;
        if (!m.dragging) {
            m.position = c->exposed.position;
            m.start_position = m.position;
            m.move_offset = {};
            // Roll turns about x, pitch about y and yaw about z. The camera's own degree factor
            // replaces the default of euler_degrees.
            m.rotation = euler_degrees({c->exposed.roll, c->exposed.pitch, c->exposed.yaw}, camera_deg_to_rad);
            m.drag_rotation = m.rotation;
            m.kind = Manip_Kind::Camera;
            m.scale = {1, 1, 1};
            m.scale_factor = {1, 1, 1};
        }
    } else {
        o.manipulators.clear();
    }
}

// [SECTION] Gizmo list

namespace {

// Inner and outer falloff radii of a force; both 0 without a falloff.
template <class Force> std::pair<double, double> falloff_radii(const Force* f) {
    // The outer radius is measured from the start, not from the centre: start 2 and distance 3
    // give radii 2 and 5.
    if (f->falloff_type == graph::Falloff_Type::None) return {0, 0};
    return {f->falloff_start, f->falloff_start + f->falloff_distance};
}
// In force gizmos these two fields carry radii: scale the inner one, scale_factor the outer one.
void set_radii(Manipulator& g, std::pair<double, double> r) {
    g.scale = {r.first, r.first, r.first};
    g.scale_factor = {r.second, r.second, r.second};
}
// Azimuth 0 with elevation 90 makes both angles zero, which leaves the gizmo unrotated.
Quat light_gizmo_rotation(graph::Light_Angles a) {
    return quat_mul(quat_axis_angle({0, 0, 1}, -a.azimuth * camera_deg_to_rad),
                    quat_axis_angle({1, 0, 0}, (a.elevation - 90) * camera_deg_to_rad));
}

} // namespace

// Builds the gizmo of the selected node whatever the manipulator mode is, so it stays when the
// handles are hidden.
void generate_manip_specific(Overlay_State& o, Node* node) {
    // A null node becomes kind None, which the table lacks, so it leaves at the early return
    // before anything reads the node.
    const Node_Kind k = node ? node->variant.tag : Node_Kind::None;
    static constexpr std::pair<Node_Kind, Manip_Kind> kinds[] = {
        {Node_Kind::Light_Point, Manip_Kind::Point_Light},   {Node_Kind::Light_Ambient, Manip_Kind::Ambient_Light},
        {Node_Kind::Light_Directional, Manip_Kind::Dir_Light}, {Node_Kind::Light_Spot, Manip_Kind::Spot_Light},
        {Node_Kind::Force_Point, Manip_Kind::Point_Force},   {Node_Kind::Force_Line, Manip_Kind::Line_Force},
        {Node_Kind::Force_Toroidal, Manip_Kind::Torus_Force}};
    const auto* found = std::find_if(std::begin(kinds), std::end(kinds), [k](auto e) { return e.first == k; });
    if (found == std::end(kinds)) {
        o.gizmos.clear();
        return;
    }
    o.gizmos.resize(1);
    Manipulator& g = o.gizmos[0];
    g.kind = found->second;
    g.position = *get_manip_position(node, false);
    if (auto* l = graph::node_try_cast<graph::Node_Light_Point>(node)) {
        const double b = l->light_bulb_size;
        g.scale = {b, b, b};
    } else if (auto* d = graph::node_try_cast<graph::Node_Light_Directional>(node)) {
        // A light defined by angles has no separate target, so the target handle falls on the
        // light's own position.
        g.target_handle =
            d->light_dir_definition == graph::Dir_Light_Definition_Type::Angles ? g.position : d->light_target_position;
        g.rotation = light_gizmo_rotation(graph::node_light_directional_get_angles(d));
        g.active_part = 1;
    } else if (auto* s = graph::node_try_cast<graph::Node_Light_Spot>(node)) {
        g.target_point = s->light_target_position;
        g.target_handle =
            s->light_dir_definition == graph::Spot_Light_Definition_Type::Angles ? g.position : s->light_target_position;
        g.params[0] = s->light_cone_angle * camera_deg_to_rad;
        g.rotation = light_gizmo_rotation(graph::node_light_spot_get_angles(s));
        g.active_part = 1;
    } else if (auto* f = graph::node_try_cast<graph::Node_Force_Point>(node)) {
        set_radii(g, falloff_radii(f));
    } else if (auto* lf = graph::node_try_cast<graph::Node_Force_Line>(node)) {
        const Quat q = euler_degrees(lf->rotation);
        const V3 sc = get_manip_scale(node);
        // Rotation and scale only; the position travels separately in g.position. get_manip_scale
        // has no case for line forces, so the scale is 1 on each axis.
        g.transform = (quaternion_matrix(q) * scaling(sc[0], sc[1], sc[2])).m;
        // A segment is at least 0.01 long, which keeps the length from being zero; without a
        // segment 50 is used. The sign carries the push direction: a segment of 4 with push -3
        // gives -4.
        g.length = lf->use_segment ? std::max(0.01, lf->segment_length) : 50.0;
        if (lf->push_strength < 0) g.length = -g.length;
        // Holds a point, not an offset: one unit from the position along the force's turned z
        // axis, on the side it pushes to. A push of 0 counts as positive, as it does for the
        // length.
        g.move_offset = add(g.position, quat_rotate(q, {0, 0, lf->push_strength >= 0 ? 1.0 : -1.0}));
        set_radii(g, falloff_radii(lf));
        g.params[0] = lf->twist_strength;
        g.infinite = !lf->use_segment;
    } else if (auto* t = graph::node_try_cast<graph::Node_Force_Toroidal>(node)) {
        set_radii(g, falloff_radii(t));
        // Must follow set_radii, which writes all three entries. Falloff radii 1 and 3 with a
        // torus radius of 5 give scale_factor (3, 5, 3).
        g.scale_factor[1] = t->radius;
        // The strengths are limited for the gizmo only; a push of 10 is stored here as 2 and the
        // node keeps 10.
        g.params = {std::clamp(t->push_strength, -2.0, 2.0), std::clamp(t->repel_strength, -2.0, 2.0),
                    std::clamp(t->twist_strength, -2.0, 2.0)};
        g.transform = quaternion_matrix(euler_degrees(t->rotation)).m;
    }
}

} // namespace overlay
