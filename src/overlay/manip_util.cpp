// Manipulators from nodes: the node accessors, the mode commands and one
// frame of the viewport's manipulators. The camera block, the record lists
// and the write-back have files of their own (camera_block.cpp,
// manip_build.cpp, manip_write_back.cpp).
//
// [SECTION] Node accessors
// [SECTION] Mode commands
// [SECTION] The frame

#include "overlay/manip_util.h"

#include <algorithm>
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
#include "overlay/manip_internal.h"
#include "overlay/overlay_manipulate.h"

namespace overlay {

using graph::Node;
using graph::Node_Kind;

// [SECTION] Node accessors

V3* get_manip_position(Node* n, bool target) {
    // The result points at the node's own field, so writing through it moves the node. It is valid
    // only as long as the node's record is.
    if (!n) return nullptr;
    // as<> is an unchecked cast, so the type named in each case must be the one its tag stands
    // for.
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
        // Only the directional and spot lights look at `target`; the other kinds return their
        // single position either way.
        return target ? &l->light_target_position : &l->light_source_position;
    }
    case Node_Kind::Light_Ambient: return &as<graph::Node_Light_Ambient>(n)->ambient_position;
    case Node_Kind::Light_Spot: {
        auto* l = as<graph::Node_Light_Spot>(n);
        return target ? &l->light_target_position : &l->light_position;
    }
    case Node_Kind::Camera: return &as<graph::Node_Camera>(n)->exposed.position;
    // Kinds without a place give null. Callers that dereference the result directly must have
    // narrowed the kind first, as build_manipulators does through its groups.
    default: return nullptr;
    }
}

// Points at the node's Euler angles in degrees. Lights, cameras, point forces and vorticle forces
// have a position but give null here, so a caller handling them needs a fallback such as the
// identity.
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

// Returns a copy, unlike the two accessors above, because many kinds store one number or spread
// the size over several fields. Changing the result does not change the node. Null nodes and kinds
// without a size give 1 on each axis.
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
        // Each primitive type has size fields of its own, and only those of the current type are
        // read.
        switch (p->type) {
        case Primitive_Emit_Type::Sphere: return same(p->sphere_radius);
        case Primitive_Emit_Type::Box: return p->box_size;
        case Primitive_Emit_Type::Rounded_Box: return p->rounded_box_size;
        // One number stands for the whole torus; the cones below are likewise represented by their
        // height alone.
        case Primitive_Emit_Type::Torus: return same(p->torus_outer_radius);
        // Radius on x and y, height on z: radius 2 and height 5 give (2, 2, 5).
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

// Stands for "no offset" and "no rotation" alike. It lives at namespace scope because
// get_downstream_transforms hands out its address, which must outlive the call.
const V3 zero_frame{};

} // namespace

// Collects the frames a node's output ends up in. Each step appends to both vectors, so equal
// indices belong together; existing entries are kept, so callers pass empty vectors. The pointers
// lead into nodes or to zero_frame and are not owned by the caller.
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
        // Nodes are marked when popped, not when pushed. One may wait on the stack twice, but only
        // its first visit counts, which keeps the depth-first order.
        if (!seen.insert(n).second) continue;
        const Node_Kind k = n->variant.tag;
        auto follow = [&](bool identity_when_unlinked) {
            // Only the first output pin is followed.
            const graph::Output_Pin* out = n->outputs.empty() ? nullptr : n->outputs[0];
            if (!out || out->links.empty()) {
                // An unlinked force, shape or light still gets one frame at the origin, so its
                // handle can be shown before it is connected. An unlinked blend or modifier adds
                // nothing.
                if (identity_when_unlinked) {
                    positions.push_back(&zero_frame);
                    rotations.push_back(&zero_frame);
                }
                return;
            }
            // Pushed in reverse because the stack returns the last entry first: links A, B, C go
            // on as C, B, A, and A is visited first. The order matters, as build_manipulators
            // matches its records by index.
            for (size_t i = out->links.size(); i-- > 0;)
                if (const graph::Input_Pin* in = out->links[i]; in && in->parent) stack.push_back(in->parent);
        };
        // The light test relies on the enum order: a kind inserted between Light_Point and
        // Light_Spot would be followed too.
        if (is_force(k) || k == Node_Kind::Shape_Primitive || k == Node_Kind::Shape_Burst ||
            k == Node_Kind::Shape_Noise || (k >= Node_Kind::Light_Point && k <= Node_Kind::Light_Spot)) {
            follow(true);
        } else if (k == Node_Kind::Shape_Blend || k == Node_Kind::Shape_Modifier) {
            // Passed through without adding a frame: what lies behind them decides.
            follow(false);
        } else if (in_group_b(k) || k == Node_Kind::Camera) {
            // A node that defines a frame ends the walk on this path, so frames further down are
            // not combined with it. A camera has no rotation pointer and contributes its position
            // only.
            const V3* r = get_manip_rotation(n);
            positions.push_back(get_manip_position(n, false));
            rotations.push_back(r ? r : &zero_frame);
        } else if (k == Node_Kind::Simulation || k == Node_Kind::Shading || k == Node_Kind::Volume) {
            // These consumers have no frame of their own, so what feeds them directly is placed
            // relative to the origin. Kinds that match no branch add nothing and end the path.
            positions.push_back(&zero_frame);
            rotations.push_back(&zero_frame);
        }
    }
}

// Decides which node kinds have handles in a mode. Both the mode switch and the per-frame build
// ask here, so a mode that does not suit a newly selected node simply shows no handles.
bool manip_mode_allows(Manip_Mode mode, Node_Kind k) {
    using K = Node_Kind;
    static constexpr K move[] = {K::Force_Vector_Field, K::Force_Line,       K::Force_Toroidal,  K::Force_Vorticles,
                                 K::Force_Point,        K::Force_Noise,      K::Shape_Particles, K::Shape_Primitive,
                                 K::Shape_Burst,        K::Shape_Noise,      K::Light_Point,     K::Light_Directional,
                                 K::Light_Spot,         K::Light_Ambient,    K::Collider,        K::Emitter,
                                 K::Animation,          K::Camera};
    // The four movable kinds absent here are point and vorticle forces and point and ambient
    // lights, the group that has no orientation to turn.
    static constexpr K rotate[] = {K::Force_Vector_Field, K::Force_Line,   K::Force_Toroidal,  K::Force_Noise,
                                   K::Shape_Particles,    K::Shape_Primitive, K::Shape_Noise,  K::Shape_Burst,
                                   K::Collider,           K::Emitter,      K::Light_Directional, K::Light_Spot,
                                   K::Animation,          K::Camera};
    static constexpr K scale[] = {K::Force_Noise, K::Shape_Particles, K::Shape_Primitive, K::Shape_Noise,
                                  K::Animation};
    // A kind added to or removed from a list stops the build until the count is changed with it.
    static_assert(std::size(move) == 18 && std::size(rotate) == 14 && std::size(scale) == 5);
    auto has = [k](std::span<const K> list) { return std::find(list.begin(), list.end(), k) != list.end(); };
    switch (mode) {
    case Manip_Mode::Move: return has(move);
    case Manip_Mode::Rotate: return has(rotate);
    case Manip_Mode::Scale: return has(scale);
    // Manip_Mode::None ends here, which is how hiding the handles empties the list in
    // build_manipulators.
    default: return false;
    }
}

// [SECTION] Mode commands

bool switch_manip_mode(Overlay_State& o, Node* node, Manip_Mode mode) {
    // A refusal returns before anything is changed, so the current mode and hover state remain.
    if (!node || !manip_mode_allows(mode, node->variant.tag)) return false;
    if (mode == Manip_Mode::Rotate && !o.manipulators.empty()) {
        // Looking at the first record is enough, as a light has exactly one.
        const Manipulator& m = o.manipulators[0];
        const bool light = m.kind == Manip_Kind::Dir_Light || m.kind == Manip_Kind::Spot_Light;
        if (light && m.active_part == 1) return false; // a target point has no orientation
    }
    o.mode = mode;
    // Hover flags refer to the handles of the previous mode, so they are dropped rather than read
    // against the new ones.
    for (Manipulator& m : o.manipulators) {
        m.hover = {};
        m.hover_center = false;
    }
    return true;
}

// Hides the handles and brings the same mode back: Rotate becomes None with Rotate kept, and the
// next call restores Rotate.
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
    // Id 0 means that nothing is selected, so it is not searched for.
    if (graph.selected_node_id == 0) return nullptr;
    for (Node* n : graph.nodes)
        if (n && n->id == graph.selected_node_id) return n;
    return nullptr;
}

// Runs one frame in a fixed order: update the nodes, build both lists, write the camera, test the
// hover, then apply the drag. Each step reads what the earlier ones left in the overlay state.
void generate_manip(Overlay_State& o, graph::Graph_Context& graph, graph::Node_Camera* view_camera,
                    const Camera_Block_Input& camera, const Hover_Input* hover) {
    // Comes first because write_camera_block later reads the position and axes held in this node.
    if (view_camera) view_camera->node.vtable->update(&view_camera->node);
    Node* selected = find_selected_node(graph);
    if (selected) {
        const Node_Kind k = selected->variant.tag;
        // The lists read the angles and pose of these three kinds, so their update has to run
        // before the build.
        if (k == Node_Kind::Camera || k == Node_Kind::Light_Spot || k == Node_Kind::Light_Directional)
            selected->vtable->update(selected);
    }
    build_manipulators(o, selected, view_camera);
    generate_manip_specific(o, selected);
    if (view_camera) {
        // Works on a copy so that the camera can be set to view_camera, whatever the caller put
        // there. Without a view camera the block of the last frame stays.
        Camera_Block_Input in = camera;
        in.camera = view_camera;
        write_camera_block(o, in);
    }
    if (hover) get_manip_hoverinfo(o, *hover);
    // Comes last, after the hover test, and is also called when nothing is selected. The lists
    // were built before it, so they pick up a change to the node on the next frame.
    apply_manip_change(o, selected);
}

} // namespace overlay
