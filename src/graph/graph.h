#pragma once
// The node graph: nodes, pins, links, groups, metadata and automation
// records, and the procedures on them.
//
// A node type is a record `Node_<Kind>` that holds the common head `Node`
// as its member `node` and one field per parameter (see registry.h and the
// "Node records and descriptors" section of ARCHITECTURE.md). A node is
// reached as `Node*`; its `variant` leads back to the whole record
// (`node_cast<Node_Simulation>(node)`).
//
// Everything here runs on the main thread. Broken preconditions end the
// program through the fatal-error path; refusals a user can cause are
// returned as text.
//
// [SECTION] Automation records
// [SECTION] Metadata
// [SECTION] Pins
// [SECTION] Node types and nodes
// [SECTION] Groups and the graph
// [SECTION] Nodes (nodes.cpp)
// [SECTION] Pins and links (links.cpp)
// [SECTION] Graph context and queries (context.cpp)

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/context.h"
#include "graph/kinds.h"
#include "graph/parameters.h"

namespace graph {

struct Node;
struct Node_Info;
struct Registry;

// The process-wide registry (filled by `init_globals`, completed by
// `init_registry`); the default of every procedure that needs descriptors.
const Registry& global_registry();

// [SECTION] Automation records

enum class Tangent_Mode : uint32_t { Bezier = 0, Smooth = 1, Linear = 2, Constant = 3 };
enum class Tangent_Handle_Type : uint32_t { Aligned = 0, Free = 1, Auto_Clamped = 2, Auto_Vectored = 3 };
enum class Key_Loop_Mode : uint8_t { None = 0, Loop = 1, Ping_Pong = 2 };

struct Tangent {
    Tangent_Mode mode = Tangent_Mode::Bezier;
    f64 delta_time = 0;  // seconds; negative for the in tangent
    f64 delta_value = 0;
};

// A keyframe. A default-constructed key has the defaults of a new key.
struct Key {
    // [0] the in tangent (towards the previous key), [1] the out tangent.
    std::array<Tangent, 2> tangents{Tangent{Tangent_Mode::Bezier, -3.0, 0.0}, Tangent{Tangent_Mode::Bezier, 3.0, 0.0}};
    Tangent_Handle_Type handle_type = Tangent_Handle_Type::Auto_Clamped;
    f64 value = 0; // normalised component value, nominally 0..1
    f64 time = 0;  // project time in seconds
};

struct Lane {
    std::vector<Key*> keys; // owned, each allocated on its own; sorted by time
    bool visible = false;
    Key_Loop_Mode loop_mode = Key_Loop_Mode::None;
};

// The keyframes of one parameter; lane k drives component k.
struct Automation {
    std::array<Lane, 4> lanes;
    bool disabled = false;
};

// Frees every key of the four lanes and empties them.
void delete_automation(Automation& automation);

// [SECTION] Metadata

// Tag 0 no value; 1-4 bools, 5-8 signed integers, 9-12 reals, 13 string,
// 14 bytes. The byte variant views memory it does not own (a node's arrays
// while it writes, the project image while it reads).
using Metadata_Entry_Value = std::variant<std::monostate,                                        //
    bool, std::array<bool, 2>, std::array<bool, 3>, std::array<bool, 4>,                         //
    int64_t, std::array<int64_t, 2>, std::array<int64_t, 3>, std::array<int64_t, 4>,             //
    f64, Vec2, Vec3, Vec4,                                                                       //
    std::string, std::span<const uint8_t>>;

struct Metadata_Entry {
    std::string key;
    Metadata_Entry_Value value;
};

struct Metadata_Handler;

// Supplied by the project file: key arrays inside node metadata go through it.
struct Metadata_Vtable {
    // Newly allocated keys from a stored value (empty unless the value is the signed-integer variant).
    std::vector<Key*> (*read_keys)(Metadata_Handler* handler, const Metadata_Entry_Value& value) = nullptr;
    // Stores keys and returns the value to put into an entry.
    Metadata_Entry_Value (*write_keys)(Metadata_Handler* handler, std::span<Key* const> keys) = nullptr;
};

struct Metadata_Handler {
    const Metadata_Vtable* vtable = nullptr;
    std::vector<Metadata_Entry>* entries = nullptr; // read by read_metadata, appended to by write_metadata
    void* user_data = nullptr;
};

// [SECTION] Pins

// A pin descriptor.
struct Pin_Info {
    std::string label;
    std::string description;
    bool singleton = false; // takes at most one link
    bool unique = false;    // owned by the one pin it was made for (parameter pins); freed with it
    // The node kinds whose pins may be linked to this one. Empty: every kind
    // may, unless `accepts_nothing` is set.
    std::vector<Node_Kind> compatible_types;
    i64 param_idx = 0; // parameter pins: parameter index + 1
    u64 extra_id = 0;  // a kind's own tag for run-time pins
    // The pin accepts no link at all (a parameter pin of a value without a
    // normalised form), whatever `compatible_types` holds.
    bool accepts_nothing = false;
};

struct Output_Pin;

struct Input_Pin {
    std::vector<Output_Pin*> links; // the output pins linked to this one, in link order
    Node* parent = nullptr;
    const Pin_Info* info = nullptr;
};

struct Output_Pin {
    std::vector<Input_Pin*> links; // the input pins linked to this one, in link order
    Node* parent = nullptr;
    const Pin_Info* info = nullptr;
};

// Tag 1 an input pin, tag 2 an output pin.
using Any_Pin_Ptr = std::variant<std::monostate, Input_Pin*, Output_Pin*>;

// [SECTION] Node types and nodes

enum class Parameter_Override : uint8_t { None = 0, Automation = 1, Pin = 2 };

// The procedure table of a node type. After registry completion the first
// five slots are never empty; the last three may be, and callers test them.
struct Node_Vtable {
    void (*init)(Node* node) = nullptr;
    void (*delete_)(Node* node) = nullptr; // the `delete` slot
    void (*update)(Node* node) = nullptr;
    void (*get_parameters)(Node* node, std::string_view tab, std::vector<std::string>* out) = nullptr;
    void (*get_tabs)(Node* node, std::vector<std::string>* out) = nullptr;
    void (*read_metadata)(Node* node, Metadata_Handler* handler) = nullptr;
    void (*write_metadata)(Node* node, Metadata_Handler* handler) = nullptr;
    Vec3 (*modulator_output)(Node* node, f64 time) = nullptr;
};

void default_init(Node* node);
void default_delete(Node* node);
void default_update(Node* node);
void default_get_parameters(Node* node, std::string_view tab, std::vector<std::string>* out);
void default_get_tabs(Node* node, std::vector<std::string>* out);
void default_read_metadata(Node* node, Metadata_Handler* handler);
void default_write_metadata(Node* node, Metadata_Handler* handler);

// Every slot with its default ("Light: Point", "Light: Ambient" use this whole table).
constexpr Node_Vtable default_vtable{default_init,          default_delete,         default_update,
                                     default_get_parameters, default_get_tabs,       default_read_metadata,
                                     default_write_metadata, nullptr};

// The descriptor of a node type.
struct Node_Info {
    Node_Kind type = Node_Kind::None; // set by the registry to the kind it is registered under
    std::string label;
    Node_Vtable vtable;
    std::string description;
    std::string known_issues;
    std::vector<Parameter_Info> parameters; // position = parameter index
    std::map<std::string, i64, std::less<>> parameter_name_map; // filled by the registry
    std::vector<std::string> tabs;
    std::vector<Pin_Info> inputs;
    std::vector<Pin_Info> outputs;
    i64 max_instances = 0; // 0 = unlimited
    bool unique = false;   // owned by one node; false for every registered descriptor
    bool toggleable = false;
};

// A node's typed pointer: the whole record, its kind, its record type.
struct Node_Any_Ptr {
    void* record = nullptr;
    Node_Kind tag = Node_Kind::None;
    const Type_Info* type = nullptr;
};

// The common head of every node record.
struct Node {
    const Node_Vtable* vtable = nullptr; // always &info->vtable
    u64 id = 0;                          // random at creation, never 0
    std::string label;                   // the user's name for the node
    const Node_Info* info = nullptr;     // shared registry record unless info->unique
    std::vector<Input_Pin*> inputs;      // owned; parameter pins last, by parameter index
    std::vector<Output_Pin*> outputs;    // owned
    std::map<i64, Input_Pin*> parameter_pins; // each pin also in `inputs`
    std::map<i64, Automation> parameter_automation;
    std::map<i64, bool> parameter_favorites;
    std::map<i64, std::string> parameter_label_overrides;
    std::map<i64, std::array<f64, 2>> bounds_overrides; // (min, max) replacing the descriptor's bounds
    Vec2 pos{};
    i32 z_index = 0;
    Node_Any_Ptr variant;
    f64 export_progress = 0;
    bool disabled = false;
    bool on = false;
};

const Type_Info& mv_reflect(const Node*);

// Not disabled and switched on.
inline bool node_is_enabled(const Node* node) { return !node->disabled && node->on; }

[[noreturn]] void node_kind_mismatch(const Node* node, Node_Kind wanted);

// The whole record of a node of kind T::kind; another kind is fatal.
template <class T> T* node_cast(Node* node) {
    if (!node || node->variant.tag != T::kind) [[unlikely]]
        node_kind_mismatch(node, T::kind);
    return static_cast<T*>(node->variant.record);
}
template <class T> const T* node_cast(const Node* node) { return node_cast<T>(const_cast<Node*>(node)); }
// The record of a node of kind T::kind, or null for none or another kind.
template <class T> T* node_try_cast(Node* node) {
    return node && node->variant.tag == T::kind ? static_cast<T*>(node->variant.record) : nullptr;
}

// [SECTION] Groups and the graph

// A comment frame of the graph editor; it does not hold its nodes.
struct Group {
    std::string comment;
    Vec2 pos{};
    Vec2 size{400, 200};
    i64 color_idx = 0;
};

struct Graph_Context {
    std::vector<Node*> nodes;   // owned, in creation or load order (evaluation and saving order)
    std::vector<Group*> groups; // owned, in creation or load order
    u64 selected_node_id = 0;   // the node selected alone in the editor, else 0
    i32 top_z_index = 0;        // highest z_index handed out
};

// [SECTION] Nodes (nodes.cpp)

// A node of a registered kind, in no graph yet: zeroed record, random id,
// descriptor, defaults, pins, then `init` and `update`.
Node* new_node(Node_Kind kind, const Registry& registry = global_registry());
// Destroys a node that is in no graph: `delete` slot, pins (and their
// links), automation, maps, a unique descriptor, the record.
void delete_node(Node* node);

Input_Pin* add_input_pin(Node* node, const Pin_Info* info);
Output_Pin* add_output_pin(Node* node, const Pin_Info* info);
// Takes the pin out of the node and deletes it; a parameter pin also leaves
// `parameter_pins`, so its parameter has no override any more.
void remove_pin(Node* node, Any_Pin_Ptr pin);
void try_remove_pin(Node* node, Output_Pin* pin);

Parameter_Override get_parameter_override(const Node* node, i64 index);
void add_parameter_pin(Node* node, i64 index);
// Makes the parameter named `name` (a parameter of the node's type; another
// name is fatal) an exposed pin: nothing when it is one already, its
// automation removed first when it is keyed.
void expose_parameter_pin(Node* node, std::string_view name);
void remove_parameter_pin(Node* node, i64 index);
void add_parameter_automation(Node* node, i64 index);
void remove_parameter_automation(Node* node, i64 index);
void remove_all_automation(Node* node);
// None -> Automation -> Pin -> None; backwards is two steps forward.
void cycle_parameter_override(Node* node, i64 index, bool backwards);
// Stores (and returns) the bounds, widened to hold the values of the
// parameter's automation keys, which keep standing for the same values.
std::array<f64, 2> set_parameter_bounds_override(Node* node, i64 index, std::array<f64, 2> bounds);
void fit_bounds_overrides_to_values(Node* node);

std::vector<std::string> get_node_parameters(Node* node, std::string_view tab);
// One empty tab name "" when the type has none.
std::vector<std::string> get_node_tabs(Node* node);
bool are_all_nodes_the_same_type(std::span<Node* const> nodes);
// Appends the node and the nodes linked to it in `direction`, depth first in
// pre-order, each node once (at its first visit). Without `admit_disabled` the walk neither lists
// nor passes through nodes that are not enabled.
void get_all_connected_graph_nodes(Node* node, Node_Traversal_Direction direction, std::vector<Node*>* out,
                                   bool admit_disabled);

void add_metadata_entry(Metadata_Handler* handler, std::string_view key, Metadata_Entry_Value value);
// An entry viewing the bytes of `items` (nothing is copied).
template <class T> void add_metadata_entry_for_slice(Metadata_Handler* handler, std::string_view key, std::span<const T> items) {
    static_assert(std::is_trivially_copyable_v<T>);
    add_metadata_entry(handler, key,
                       std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(items.data()), items.size_bytes()));
}
// One bool entry "<prefix><name>" per element, in the map's order.
template <class Compare>
void write_selected_node_entries(Metadata_Handler* handler, std::string_view prefix,
                                 const std::map<std::string, bool, Compare>& selected) {
    for (const auto& [name, on] : selected) add_metadata_entry(handler, std::string(prefix) + name, on);
}

// "masking_active" -> "Masking Active": underscores become spaces; the first
// character and every character after white space are upper-cased.
std::string prettify_names(std::string_view identifier);

// [SECTION] Pins and links (links.cpp)

struct Link_Check {
    bool allowed = false;
    std::string_view reason; // empty when allowed
};

Link_Check can_link_pins(const Output_Pin* output, const Input_Pin* input, bool ignore_connection_limits);
// Makes a link; a singleton pin first loses its old link. A refused pair is fatal.
void link_pin(Output_Pin* output, Input_Pin* input);
void unlink_pin(Output_Pin* output, Input_Pin* input);
void unlink_all(Any_Pin_Ptr pin);
// Removes the pin's links and frees it (and its descriptor when unique).
void delete_pin(Any_Pin_Ptr pin);
void link_all_compatible_nodes(Any_Pin_Ptr pin, std::span<Node* const> nodes);
// Whether `output` feeds `node` directly or through nodes upstream of it.
bool is_pin_upstream_of_node(const Output_Pin* output, const Node* node);
// Whether b is a or is reached from a following links downstream.
bool is_node_upstream(const Node* a, const Node* b);
std::vector<Node_Kind> get_pins_compatible_types(Any_Pin_Ptr pin, const Registry& registry = global_registry());

// [SECTION] Graph context and queries (context.cpp)

Graph_Context* new_context();
void delete_context(Graph_Context* context);
// Frees the context but neither its nodes nor its groups (moved elsewhere).
void delete_context_except_elements(Graph_Context* context);
Node* add_node_without_selecting(Graph_Context* context, Node_Kind kind, const Registry& registry = global_registry());
void remove_node(Graph_Context* context, Node* node, bool delete_it);
void set_selected_node(Graph_Context* context, Node* node);

struct Limit_Check {
    bool allowed = true;
    std::string message; // empty when allowed
};
Limit_Check check_node_type_limit(const Graph_Context* context, Node_Kind kind, const Registry& registry = global_registry());

Group* new_group();
Group* add_group(Graph_Context* context);
void remove_group(Graph_Context* context, Group* group);
void delete_group(Group* group);

// The enabled nodes of a kind, in graph order.
std::vector<Node*> get_nodes_of_type(const Graph_Context* context, Node_Kind kind);
// The only enabled node of a kind; null when there is none or more than one.
Node* get_single_node_of_type(const Graph_Context* context, Node_Kind kind);
// The first enabled node of a kind reached from `node` (itself included).
Node* find_connected_node(Node* node, Node_Kind kind, Node_Traversal_Direction direction);
template <class T> T* find_connected(Node* node, Node_Traversal_Direction direction) {
    Node* found = find_connected_node(node, T::kind, direction);
    return found ? node_cast<T>(found) : nullptr;
}
template <class T> T* get_single_node(const Graph_Context* context) {
    Node* found = get_single_node_of_type(context, T::kind);
    return found ? node_cast<T>(found) : nullptr;
}
// The steps missing before anything renders, in order.
std::vector<std::string> get_all_graph_errors(const Graph_Context* context);
std::vector<Key*> get_all_keys_from_graph(const Graph_Context* context);

} // namespace graph
