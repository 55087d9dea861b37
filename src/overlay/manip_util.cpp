// Manipulators from nodes, gizmo records, the overlay camera and the
// write-back into nodes.
//
// [SECTION] Camera block
// [SECTION] Node accessors
// [SECTION] Manipulator list
// [SECTION] Gizmo list
// [SECTION] Write-back
// [SECTION] Mode commands
// [SECTION] The frame

#include "overlay/manip_util.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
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
#include "overlay/overlay_manipulate.h"
#include "overlay/overlay_render.h"

namespace overlay {

using graph::Node;
using graph::Node_Kind;
using V3 = std::array<double, 3>;

namespace {

Quat euler_degrees(const V3& d, double factor = deg_to_rad) {
    return quat_from_euler_axis_angles({d[0] * factor, d[1] * factor, d[2] * factor});
}
V3 degrees(const V3& r, double factor = rad_to_deg) { return {r[0] * factor, r[1] * factor, r[2] * factor}; }
V3 add(const V3& a, const V3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
V3 sub(const V3& a, const V3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double dot3(const V3& a, const V3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

} // namespace

// [SECTION] Camera block

Rect_I32 fit_aspect_rect(std::array<int64_t, 2> aspect, Rect_I32 rect) {
    auto [x, y, w, h] = rect;
    if (aspect[0] <= 0 || aspect[1] <= 0 || w <= 0 || h <= 0) return {0, 0, 0, 0};
    const float target = float(aspect[0]) / float(aspect[1]);
    const float current = float(w) / float(h);
    if (target > current) {
        const int32_t nh = int32_t(float(w) / target);
        y += (h - nh) / 2;
        h = nh;
    } else {
        const int32_t nw = int32_t(target * float(h));
        x += (w - nw) / 2;
        w = nw;
    }
    return {x, y, w, h};
}

void write_camera_block(Overlay_State& o, const Camera_Block_Input& in) {
    const graph::Node_Camera& c = *in.camera;
    o.camera_position = c.position;
    o.camera_forward = c.forward;
    o.camera_right = c.right;
    o.camera_up = c.up;
    const V3 &p = c.position, &r = c.right, &u = c.up, &f = c.forward;
    Mat4d view = identity<double>();
    for (int i = 0; i < 3; i++) {
        view.at(0, i) = r[size_t(i)];
        view.at(1, i) = u[size_t(i)];
        view.at(2, i) = -f[size_t(i)];
    }
    view.at(0, 3) = -dot3(r, p);
    view.at(1, 3) = -dot3(u, p);
    view.at(2, 3) = dot3(f, p);

    const double w = in.viewport[2], h = in.viewport[3];
    const bool ortho = c.projection == graph::Camera_Projection::Orthographic;
    o.use_ortho = ortho;
    o.camera_moving = c.moved_by_input;
    o.orthographic_width = c.orthographic_width;
    o.ground_position = {float(-in.domain_offset[0]), float(-in.domain_offset[1]), float(-in.domain_offset[2])};
    o.manip_scale = in.manip_scale_setting * 0.01;
    o.field_of_view = c.field_of_view;
    o.ortho_ndc_multiplier = {1, 1};
    if (w <= 0 || h <= 0) { // no viewport: nothing to place
        o.view_projection = {};
        return;
    }
    const double a = w / h;
    double k = 1;
    if (!in.is_default_camera) {
        const std::array<int64_t, 2> res = {int64_t(c.display_resolution[0].value),
                                            int64_t(c.display_resolution[1].value)};
        const Rect_I32 fitted = fit_aspect_rect(res, in.viewport);
        if (fitted[2] > 0) k = w / fitted[2];
    }
    Mat4d proj;
    if (ortho) {
        const double hw = in.cell_size * c.orthographic_width * k;
        proj.at(0, 0) = 1 / hw;
        proj.at(1, 1) = a / hw;
        proj.at(2, 2) = -0.001;
        proj.at(3, 3) = 1;
        o.ortho_ndc_multiplier = {in.cell_size * k, in.cell_size / a * k};
    } else {
        const double t = std::tan(c.field_of_view * camera_deg_to_rad / 2) * k;
        o.field_of_view = 2 * std::atan2(t, 1) * camera_rad_to_deg;
        const double tv = std::tan(std::atan2(t / a, 1));
        const double n = overlay_near, fa = overlay_far;
        proj.at(0, 0) = 1 / (a * tv);
        proj.at(1, 1) = 1 / tv;
        proj.at(2, 2) = -(fa + n) / (fa - n);
        proj.at(3, 2) = -1;
        proj.at(2, 3) = -2 * fa * n / (fa - n);
    }
    o.view_projection = (proj * view).m;
}

// [SECTION] Node accessors

namespace {

bool is_force(Node_Kind k) { return k >= Node_Kind::Force_Vector_Field && k <= Node_Kind::Force_Noise; }

// Forces, the three shapes with a frame of their own and the point and
// ambient lights: placed in the frame of every node they feed.
bool in_group_a(Node_Kind k) {
    return is_force(k) || k == Node_Kind::Shape_Primitive || k == Node_Kind::Shape_Burst ||
           k == Node_Kind::Shape_Noise || k == Node_Kind::Light_Point || k == Node_Kind::Light_Ambient;
}
// Nodes that define a frame: one manipulator at their own position.
bool in_group_b(Node_Kind k) {
    return k == Node_Kind::Shape_Particles || k == Node_Kind::Emitter || k == Node_Kind::Collider ||
           k == Node_Kind::Animation;
}

template <class T> T* as(Node* n) { return static_cast<T*>(n->variant.record); }

} // namespace

V3* get_manip_position(Node* n, bool target) {
    if (!n) return nullptr;
    switch (n->variant.tag) {
    case Node_Kind::Force_Vector_Field: return &as<graph::Node_Force_Vector_Field>(n)->position;
    case Node_Kind::Force_Line: return &as<graph::Node_Force_Line>(n)->position;
    case Node_Kind::Force_Toroidal: return &as<graph::Node_Force_Toroidal>(n)->position;
    case Node_Kind::Force_Point: return &as<graph::Node_Force_Point>(n)->position;
    case Node_Kind::Force_Vorticles: return &as<graph::Node_Force_Vorticles>(n)->position;
    case Node_Kind::Force_Noise: return &as<graph::Node_Force_Noise>(n)->position;
    case Node_Kind::Shape_Primitive: return &as<graph::Node_Shape_Primitive>(n)->position;
    case Node_Kind::Shape_Burst: return &as<graph::Node_Shape_Burst>(n)->position;
    case Node_Kind::Shape_Noise: return &as<graph::Node_Shape_Noise>(n)->position;
    case Node_Kind::Shape_Particles: return &as<graph::Node_Shape_Particles>(n)->position;
    case Node_Kind::Emitter: return &as<graph::Node_Emitter>(n)->position;
    case Node_Kind::Collider: return &as<graph::Node_Collider>(n)->position;
    case Node_Kind::Animation: return &as<graph::Node_Animation>(n)->position;
    case Node_Kind::Light_Point: return &as<graph::Node_Light_Point>(n)->light_position;
    case Node_Kind::Light_Directional: {
        auto* l = as<graph::Node_Light_Directional>(n);
        return target ? &l->light_target_position : &l->light_source_position;
    }
    case Node_Kind::Light_Ambient: return &as<graph::Node_Light_Ambient>(n)->ambient_position;
    case Node_Kind::Light_Spot: {
        auto* l = as<graph::Node_Light_Spot>(n);
        return target ? &l->light_target_position : &l->light_position;
    }
    case Node_Kind::Camera: return &as<graph::Node_Camera>(n)->exposed.position;
    default: return nullptr;
    }
}

V3* get_manip_rotation(Node* n) {
    if (!n) return nullptr;
    switch (n->variant.tag) {
    case Node_Kind::Force_Vector_Field: return &as<graph::Node_Force_Vector_Field>(n)->rotation;
    case Node_Kind::Force_Line: return &as<graph::Node_Force_Line>(n)->rotation;
    case Node_Kind::Force_Toroidal: return &as<graph::Node_Force_Toroidal>(n)->rotation;
    case Node_Kind::Force_Noise: return &as<graph::Node_Force_Noise>(n)->rotation;
    case Node_Kind::Shape_Primitive: return &as<graph::Node_Shape_Primitive>(n)->rotation;
    case Node_Kind::Shape_Burst: return &as<graph::Node_Shape_Burst>(n)->rotation;
    case Node_Kind::Shape_Noise: return &as<graph::Node_Shape_Noise>(n)->rotation;
    case Node_Kind::Shape_Particles: return &as<graph::Node_Shape_Particles>(n)->rotation;
    case Node_Kind::Emitter: return &as<graph::Node_Emitter>(n)->rotation;
    case Node_Kind::Collider: return &as<graph::Node_Collider>(n)->rotation;
    case Node_Kind::Animation: return &as<graph::Node_Animation>(n)->rotation;
    default: return nullptr;
    }
}

V3 get_manip_scale(Node* n) {
    using graph::Primitive_Emit_Type;
    if (!n) return {1, 1, 1};
    auto same = [](double s) { return V3{s, s, s}; };
    switch (n->variant.tag) {
    case Node_Kind::Force_Vector_Field: return same(as<graph::Node_Force_Vector_Field>(n)->scale);
    case Node_Kind::Force_Noise: return same(as<graph::Node_Force_Noise>(n)->scale);
    case Node_Kind::Shape_Noise: return same(as<graph::Node_Shape_Noise>(n)->scale);
    case Node_Kind::Shape_Particles: return same(as<graph::Node_Shape_Particles>(n)->scale);
    case Node_Kind::Animation: return same(as<graph::Node_Animation>(n)->scale);
    case Node_Kind::Shape_Primitive: {
        auto* p = as<graph::Node_Shape_Primitive>(n);
        switch (p->type) {
        case Primitive_Emit_Type::Sphere: return same(p->sphere_radius);
        case Primitive_Emit_Type::Box: return p->box_size;
        case Primitive_Emit_Type::Rounded_Box: return p->rounded_box_size;
        case Primitive_Emit_Type::Torus: return same(p->torus_outer_radius);
        case Primitive_Emit_Type::Cylinder: return {p->cylinder_radius, p->cylinder_radius, p->cylinder_height};
        case Primitive_Emit_Type::Rounded_Cylinder:
            return {p->rounded_cylinder_radius, p->rounded_cylinder_radius, p->rounded_cylinder_height};
        case Primitive_Emit_Type::Tube: return {p->tube_radius, p->tube_radius, p->tube_height};
        case Primitive_Emit_Type::Cone: return same(p->cone_height);
        case Primitive_Emit_Type::Rounded_Cone: return same(p->rounded_cone_height);
        default: return {1, 1, 1};
        }
    }
    default: return {1, 1, 1};
    }
}

namespace {

const V3 zero_frame{};

} // namespace

void get_downstream_transforms(Node* node, std::vector<const V3*>& positions, std::vector<const V3*>& rotations) {
    if (!node) return;
    // Depth first, links in order, each node once however many paths lead
    // to it (blends linked into both inputs of the next would otherwise
    // double the frames at every step), which also ends a walk round a loop.
    std::unordered_set<const Node*> seen;
    std::vector<Node*> stack{node};
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        if (!seen.insert(n).second) continue;
        const Node_Kind k = n->variant.tag;
        auto follow = [&](bool identity_when_unlinked) {
            const graph::Output_Pin* out = n->outputs.empty() ? nullptr : n->outputs[0];
            if (!out || out->links.empty()) {
                if (identity_when_unlinked) {
                    positions.push_back(&zero_frame);
                    rotations.push_back(&zero_frame);
                }
                return;
            }
            for (size_t i = out->links.size(); i-- > 0;)
                if (const graph::Input_Pin* in = out->links[i]; in && in->parent) stack.push_back(in->parent);
        };
        if (is_force(k) || k == Node_Kind::Shape_Primitive || k == Node_Kind::Shape_Burst ||
            k == Node_Kind::Shape_Noise || (k >= Node_Kind::Light_Point && k <= Node_Kind::Light_Spot)) {
            follow(true);
        } else if (k == Node_Kind::Shape_Blend || k == Node_Kind::Shape_Modifier) {
            follow(false);
        } else if (in_group_b(k) || k == Node_Kind::Camera) {
            const V3* r = get_manip_rotation(n);
            positions.push_back(get_manip_position(n, false));
            rotations.push_back(r ? r : &zero_frame);
        } else if (k == Node_Kind::Simulation || k == Node_Kind::Shading || k == Node_Kind::Volume) {
            positions.push_back(&zero_frame);
            rotations.push_back(&zero_frame);
        }
    }
}

bool manip_mode_allows(Manip_Mode mode, Node_Kind k) {
    using K = Node_Kind;
    static constexpr K move[] = {K::Force_Vector_Field, K::Force_Line,       K::Force_Toroidal,  K::Force_Vorticles,
                                 K::Force_Point,        K::Force_Noise,      K::Shape_Particles, K::Shape_Primitive,
                                 K::Shape_Burst,        K::Shape_Noise,      K::Light_Point,     K::Light_Directional,
                                 K::Light_Spot,         K::Light_Ambient,    K::Collider,        K::Emitter,
                                 K::Animation,          K::Camera};
    static constexpr K rotate[] = {K::Force_Vector_Field, K::Force_Line,   K::Force_Toroidal,  K::Force_Noise,
                                   K::Shape_Particles,    K::Shape_Primitive, K::Shape_Noise,  K::Shape_Burst,
                                   K::Collider,           K::Emitter,      K::Light_Directional, K::Light_Spot,
                                   K::Animation,          K::Camera};
    static constexpr K scale[] = {K::Force_Noise, K::Shape_Particles, K::Shape_Primitive, K::Shape_Noise,
                                  K::Animation};
    static_assert(std::size(move) == 18 && std::size(rotate) == 14 && std::size(scale) == 5);
    auto has = [k](std::span<const K> list) { return std::find(list.begin(), list.end(), k) != list.end(); };
    switch (mode) {
    case Manip_Mode::Move: return has(move);
    case Manip_Mode::Rotate: return has(rotate);
    case Manip_Mode::Scale: return has(scale);
    default: return false;
    }
}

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

template <class Light> void build_light(Overlay_State& o, Node* node, Light* light, Manip_Kind kind) {
    o.manipulators.resize(1);
    Manipulator& m = o.manipulators[0];
    m.active_part = m.kind == kind ? light->active_part : 0;
    const V3 source = *get_manip_position(node, false), target = *get_manip_position(node, true);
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
    if (o.mode == Manip_Mode::Rotate && m.active_part == 1) o.manipulators.clear();
}

} // namespace

void build_manipulators(Overlay_State& o, Node* node, const graph::Node_Camera* view_camera) {
    if (!node || !manip_mode_allows(o.mode, node->variant.tag)) {
        o.manipulators.clear();
        return;
    }
    const Node_Kind k = node->variant.tag;
    if (in_group_a(k)) {
        const V3 p = *get_manip_position(node, false);
        const V3* rot = get_manip_rotation(node);
        const Quat r = rot ? euler_degrees(*rot) : Quat{0, 0, 0, 1};
        std::vector<const V3*> positions, rotations;
        positions.reserve(o.manipulators.size());
        rotations.reserve(o.manipulators.size());
        get_downstream_transforms(node, positions, rotations);
        o.manipulators.resize(positions.size());
        for (size_t i = 0; i < positions.size(); i++) {
            Manipulator& m = o.manipulators[i];
            const Quat qi = euler_degrees(*rotations[i]);
            m.position = add(*positions[i], quat_rotate(qi, p));
            if (m.dragging) continue;
            m.rotation = quat_mul(qi, r);
            refresh(m, node);
        }
    } else if (in_group_b(k)) {
        o.manipulators.resize(1);
        Manipulator& m = o.manipulators[0];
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
        if (view_camera && c->node.id == view_camera->node.id) {
            o.manipulators.clear();
            return;
        }
        o.manipulators.resize(1);
        Manipulator& m = o.manipulators[0];
        if (!(m.dragging && m.hover[0])) m.angle = c->yaw * camera_deg_to_rad;
        if (!m.dragging) {
            m.position = c->exposed.position;
            m.start_position = m.position;
            m.move_offset = {};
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
    if (f->falloff_type == graph::Falloff_Type::None) return {0, 0};
    return {f->falloff_start, f->falloff_start + f->falloff_distance};
}
void set_radii(Manipulator& g, std::pair<double, double> r) {
    g.scale = {r.first, r.first, r.first};
    g.scale_factor = {r.second, r.second, r.second};
}
Quat light_gizmo_rotation(graph::Light_Angles a) {
    return quat_mul(quat_axis_angle({0, 0, 1}, -a.azimuth * camera_deg_to_rad),
                    quat_axis_angle({1, 0, 0}, (a.elevation - 90) * camera_deg_to_rad));
}

} // namespace

void generate_manip_specific(Overlay_State& o, Node* node) {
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
        g.transform = (quaternion_matrix(q) * scaling(sc[0], sc[1], sc[2])).m;
        g.length = lf->use_segment ? std::max(0.01, lf->segment_length) : 50.0;
        if (lf->push_strength < 0) g.length = -g.length;
        g.move_offset = add(g.position, quat_rotate(q, {0, 0, lf->push_strength >= 0 ? 1.0 : -1.0}));
        set_radii(g, falloff_radii(lf));
        g.params[0] = lf->twist_strength;
        g.infinite = !lf->use_segment;
    } else if (auto* t = graph::node_try_cast<graph::Node_Force_Toroidal>(node)) {
        set_radii(g, falloff_radii(t));
        g.scale_factor[1] = t->radius;
        g.params = {std::clamp(t->push_strength, -2.0, 2.0), std::clamp(t->repel_strength, -2.0, 2.0),
                    std::clamp(t->twist_strength, -2.0, 2.0)};
        g.transform = quaternion_matrix(euler_degrees(t->rotation)).m;
    }
}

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
    return old_whole == 0 ? old_part : old_part / old_whole * value;
}

void write_scale(Node* node, const Manipulator& m) {
    using graph::Primitive_Emit_Type;
    const std::array<bool, 3> sel = m.hover_center ? std::array<bool, 3>{true, true, true} : m.hover;
    const V3 s = {m.scale[0] * m.scale_factor[0], m.scale[1] * m.scale_factor[1], m.scale[2] * m.scale_factor[2]};
    int n = 0, nxy = 0;
    double sum = 0, sum_xy = 0;
    for (size_t i = 0; i < 3; i++) {
        if (!sel[i]) continue;
        n++, sum += s[i];
        if (i < 2) nxy++, sum_xy += s[i];
    }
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
    auto cylinder = [&](double& radius, double& height) {
        if (!nxy) return;
        radius = avg_xy;
        height = s[2];
    };
    auto cone = [&](double& r1, double& r2, double& height) {
        if (!n) return;
        r1 = keep_ratio(r1, height, avg);
        r2 = keep_ratio(r2, height, avg);
        height = avg;
    };
    switch (p->type) {
    case Primitive_Emit_Type::Sphere: set_scale(p->sphere_radius); break;
    case Primitive_Emit_Type::Box: p->box_size = s; break;
    case Primitive_Emit_Type::Rounded_Box: p->rounded_box_size = s; break;
    case Primitive_Emit_Type::Torus:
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
                for (size_t i = 0; i < o.manipulators.size() && i < positions.size(); i++) {
                    const Manipulator& m = o.manipulators[i];
                    if (!m.dragging) continue;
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
        if (g.kind != Manip_Kind::Torus_Force || !t || !g.dragging) continue;
        if (g.hover[0]) t->push_strength = g.params[0];
        if (g.hover[1]) t->repel_strength = g.params[1];
        if (g.hover[2]) t->twist_strength = g.params[2];
    }
}

// [SECTION] Mode commands

bool switch_manip_mode(Overlay_State& o, Node* node, Manip_Mode mode) {
    if (!node || !manip_mode_allows(mode, node->variant.tag)) return false;
    if (mode == Manip_Mode::Rotate && !o.manipulators.empty()) {
        const Manipulator& m = o.manipulators[0];
        const bool light = m.kind == Manip_Kind::Dir_Light || m.kind == Manip_Kind::Spot_Light;
        if (light && m.active_part == 1) return false; // a target point has no orientation
    }
    o.mode = mode;
    for (Manipulator& m : o.manipulators) {
        m.hover = {};
        m.hover_center = false;
    }
    return true;
}

void toggle_manip_mode(Overlay_State& o) {
    if (o.mode == Manip_Mode::None) {
        o.mode = o.kept_mode;
    } else {
        o.kept_mode = o.mode;
        o.mode = Manip_Mode::None;
    }
}

// [SECTION] The frame

Node* find_selected_node(graph::Graph_Context& graph) {
    if (graph.selected_node_id == 0) return nullptr;
    for (Node* n : graph.nodes)
        if (n && n->id == graph.selected_node_id) return n;
    return nullptr;
}

void generate_manip(Overlay_State& o, graph::Graph_Context& graph, graph::Node_Camera* view_camera,
                    const Camera_Block_Input& camera, const Hover_Input* hover) {
    if (view_camera) view_camera->node.vtable->update(&view_camera->node);
    Node* selected = find_selected_node(graph);
    if (selected) {
        const Node_Kind k = selected->variant.tag;
        if (k == Node_Kind::Camera || k == Node_Kind::Light_Spot || k == Node_Kind::Light_Directional)
            selected->vtable->update(selected);
    }
    build_manipulators(o, selected, view_camera);
    generate_manip_specific(o, selected);
    if (view_camera) {
        Camera_Block_Input in = camera;
        in.camera = view_camera;
        write_camera_block(o, in);
    }
    if (hover) get_manip_hoverinfo(o, *hover);
    apply_manip_change(o, selected);
}

} // namespace overlay
