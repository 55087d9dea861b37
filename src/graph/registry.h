#pragma once
// The node-type registry: the descriptor (`Node_Info`) of every node type,
// findable from its kind, and the record type of every kind.
//
// A `Registry` is a plain value: tests build their own from small test
// records; the program's one is filled by `init_globals()` and completed by
// `init_registry()` at start-up (explicit calls, no static initialisation
// across files). Completion fills what the constant data leave out (field
// positions, labels, powers, colour bounds, the name maps, default
// procedures) and checks every descriptor against its record.
//
// [SECTION] Registry
// [SECTION] Registration
// [SECTION] Completion and the process-wide registry
// [SECTION] Small constant tables

#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "graph/graph.h"

namespace graph {

// [SECTION] Registry

// A kind's record type: its field table and lifecycle, and how to reach the
// `Node` head inside a record.
struct Node_Record_Type {
    Node_Kind kind = Node_Kind::None;
    const Type_Info* type = nullptr;
    Node* (*head)(void* record) = nullptr;
};

struct Registry_Entry {
    Node_Kind type = Node_Kind::None;
    Node_Info* info = nullptr;
};

struct Registry {
    // Kind to descriptor, in registration order (the order the add-node
    // menu and the compatible-type walk see).
    std::vector<Registry_Entry> node_registry;
    // Kind to record type, for `Node` and every registered node record.
    std::vector<Node_Record_Type> node_pointer_types;
    // Filled by completion: record type name ("Node_Simulation") to kind and back.
    std::map<std::string, Node_Kind, std::less<>> node_types_by_name;
    std::map<Node_Kind, std::string> node_type_names;
    // Storage of the descriptors; their addresses never change.
    std::vector<std::unique_ptr<Node_Info>> descriptors;
    bool completed = false;
};

const Node_Info* find_node_info(const Registry& registry, Node_Kind kind);
const Node_Record_Type* find_pointer_type(const Registry& registry, Node_Kind kind);

// [SECTION] Registration

// Appends a descriptor under `kind` (its `type` is set at completion).
Node_Info* register_descriptor(Registry& registry, Node_Kind kind, Node_Info info);

// A node record: `static constexpr Node_Kind kind`, a member `Node node`
// (first, by convention) and an MV_RECORD field table.
template <class T> void register_pointer_type(Registry& registry) {
    static_assert(std::is_same_v<decltype(T::node), Node>, "a node record holds its head as `Node node`");
    registry.node_pointer_types.push_back(
        {T::kind, &type_of<T>(), [](void* record) -> Node* { return &static_cast<T*>(record)->node; }});
}
template <> void register_pointer_type<Node>(Registry& registry);

// Registers record T under T::kind together with its descriptor.
template <class T> Node_Info* register_node_type(Registry& registry, Node_Info info) {
    register_pointer_type<T>(registry);
    return register_descriptor(registry, T::kind, std::move(info));
}

// [SECTION] Completion and the process-wide registry

// Completes and checks every descriptor; returns "" or the message of the
// first failed check (a broken descriptor is a programming error).
std::string complete_registry(Registry& registry);
// `complete_registry`, ending the program on a failed check.
void init_registry(Registry& registry);

// Lays the built-in node types down in `registry` in registry order
// (registry_nodes.cpp).
void build_node_types(Registry& registry);

// Start-up: builds the process-wide registry's constant data (once).
void init_globals();
// Start of main: completes and checks the process-wide registry.
void init_registry();
// Last step of shutdown.
void fini_registry();

// [SECTION] Small constant tables

// The node kinds that pins accept, shared by pin descriptors.
inline constexpr Node_Kind modulator_node_types[] = {Node_Kind::Constant, Node_Kind::Oscillator, Node_Kind::Cycle,
                                                     Node_Kind::Combine,  Node_Kind::Math,       Node_Kind::Time_Shift,
                                                     Node_Kind::Midi};
inline constexpr Node_Kind color_source_node_types[] = {
    Node_Kind::Constant, Node_Kind::Oscillator, Node_Kind::Cycle, Node_Kind::Combine,       Node_Kind::Math,
    Node_Kind::Time_Shift, Node_Kind::Color,    Node_Kind::Color_Selector, Node_Kind::Midi};
inline constexpr Node_Kind gradient_source_node_types[] = {
    Node_Kind::Constant, Node_Kind::Oscillator, Node_Kind::Cycle, Node_Kind::Combine,       Node_Kind::Math,
    Node_Kind::Time_Shift, Node_Kind::Color,    Node_Kind::Color_Gradient, Node_Kind::Midi};
inline constexpr Node_Kind light_node_types[] = {Node_Kind::Light_Point, Node_Kind::Light_Directional,
                                                 Node_Kind::Light_Ambient, Node_Kind::Light_Spot};
inline constexpr Node_Kind force_node_types[] = {Node_Kind::Force_Point, Node_Kind::Force_Line,
                                                 Node_Kind::Force_Toroidal, Node_Kind::Force_Noise,
                                                 Node_Kind::Force_Vector_Field, Node_Kind::Force_Vorticles};
inline constexpr Node_Kind shape_node_types[] = {Node_Kind::Shape_Primitive, Node_Kind::Shape_Burst,
                                                 Node_Kind::Shape_Noise,     Node_Kind::Shape_Particles,
                                                 Node_Kind::Shape_Modifier,  Node_Kind::Shape_Blend,
                                                 Node_Kind::Animation};
inline constexpr Node_Kind shape_consumer_node_types[] = {Node_Kind::Shape_Modifier, Node_Kind::Shape_Blend,
                                                          Node_Kind::Emitter, Node_Kind::Collider, Node_Kind::Volume};
inline constexpr Node_Kind export_image_node_types[] = {Node_Kind::Export_Image};
inline constexpr Node_Kind capture_node_types[] = {Node_Kind::Capture};
inline constexpr Node_Kind camera_node_types[] = {Node_Kind::Camera};

// A list for `Pin_Info::compatible_types`.
inline std::vector<Node_Kind> kinds(std::span<const Node_Kind> list) { return {list.begin(), list.end()}; }

// The four colour-channel input pins of the image export node: "R", "G", "B", "A".
const std::array<Pin_Info, 4>& export_channel_pins();

} // namespace graph
