/*
 * Gives the tests a small set of node types whose members, defaults and parameters are all visible
 * in one place. Each node struct lists its stored members with MV_RECORD, and make_registry
 * describes the same type with a label, pins, parameters and, for two of them, functions of its
 * own. Parameter names there are paths to the record members, with dots for nested structs and
 * array positions, so the two lists have to be changed together. The shared registry is built once
 * on first use, by registering the types and then calling init_registry. Some labels differ from
 * the kind they belong to: the capture node is called "Render".
 */
#pragma once
// Small node types for the project-file tests, registered in a registry of
// their own: one record with a parameter of every value kind and node
// metadata with a key array, and stand-ins for the kinds whose stored names
// the reader converts (Camera, Volume, Oscillator, Combine) or that the
// project looks for (Simulation, Render).

#include <array>
#include <string>
#include <vector>

#include "graph/graph.h"
#include "graph/registry.h"

namespace test_nodes {

using namespace graph;

// Every parameter value kind the file can hold.
struct Node_Shape_Primitive {
    // The registration calls pass no kind, only the struct as template argument and its Node_Info.
    // The kind therefore has to be a constant of the struct.
    static constexpr Node_Kind kind = Node_Kind::Shape_Primitive;
    Node node;
    bool flag = false;
    std::array<bool, 2> flags2{};
    std::array<bool, 3> flags3{};
    std::array<bool, 4> flags4{};
    f64 real = 0;
    Vec2 vec2{};
    Vec3 vec3{};
    Vec4 vec4{};
    std::string text;
    Integer count{};
    std::array<Integer, 2> count2{};
    std::array<Integer, 3> count3{};
    Min_Max_Int min_max_int{};
    Min_Max_Float min_max_float{};
    Image_Dimensions dimensions{};
    Color_Rgb rgb{};
    Color_Rgba rgba{};
    Color_Rgb_Gradient rgb_gradient{};
    Color_Rgba_Gradient rgba_gradient{};
    Waveform wave = Waveform::None;
    Capture_Type_Set captures{};
    // Node metadata of the type's own: keys stored with write_keys.
    std::vector<Key> extra_keys;
    // Not in the MV_RECORD list below, like extra_keys. Both reach the file through the metadata
    // functions only.
    std::string note;
};
// Leaves out the node base and the two metadata members. Every member named here also has a
// parameter of the same name in make_registry.
MV_RECORD(Node_Shape_Primitive, flag, flags2, flags3, flags4, real, vec2, vec3, vec4, text, count, count2, count3,
          min_max_int, min_max_float, dimensions, rgb, rgba, rgb_gradient, rgba_gradient, wave, captures)

struct Exposed_Camera {
    Vec3 position{};
    f64 yaw = 0, pitch = 0, roll = 0;
    f64 field_of_view = 45, orthographic_width = 10;
};
MV_RECORD(Exposed_Camera, position, yaw, pitch, roll, field_of_view, orthographic_width)

struct Node_Camera {
    static constexpr Node_Kind kind = Node_Kind::Camera;
    Node node;
    Exposed_Camera exposed;
    f64 distance = 5;
    // Kept out of the record and zero in a new node, so a test can tell from it whether the update
    // ran after the parameters were set.
    f64 derived_yaw = 0; // what `update` computes from the parameters
};
// `distance` is part of the record but has no parameter in make_registry, unlike the members of
// `exposed`.
MV_RECORD(Node_Camera, exposed, distance)

struct Modulation {
    f64 strength = 0;
    f64 noise_seed = 0;
};
MV_RECORD(Modulation, strength, noise_seed)

struct Node_Volume {
    static constexpr Node_Kind kind = Node_Kind::Volume;
    Node node;
    std::array<Modulation, 4> modulations{};
};
// Four modulations with two values each are in the record, but parameters exist for two of the
// eight values: the strength of index 2 and the noise seed of index 3.
MV_RECORD(Node_Volume, modulations)

struct Node_Oscillator {
    static constexpr Node_Kind kind = Node_Kind::Oscillator;
    Node node;
    std::array<Waveform, 3> waveforms{};
    f64 frequency = 1;
};
MV_RECORD(Node_Oscillator, waveforms, frequency)

struct Node_Combine {
    static constexpr Node_Kind kind = Node_Kind::Combine;
    Node node;
    f64 value = 0;
};
MV_RECORD(Node_Combine, value)

struct Node_Simulation {
    static constexpr Node_Kind kind = Node_Kind::Simulation;
    Node node;
    f64 timestep = 60;
};
MV_RECORD(Node_Simulation, timestep)

struct Node_Capture {
    static constexpr Node_Kind kind = Node_Kind::Capture;
    Node node;
    f64 exposure = 0;
};
MV_RECORD(Node_Capture, exposure)

inline void primitive_write_metadata(Node* node, Metadata_Handler* handler) {
    // write_keys takes pointers, so this collects the addresses of the keys held by value. They
    // are valid only while extra_keys is not resized, which is the case for the length of the
    // call.
    auto* r = node_cast<Node_Shape_Primitive>(node);
    std::vector<Key*> keys;
    for (Key& k : r->extra_keys) keys.push_back(&k);
    add_metadata_entry(handler, "extra_keys", handler->vtable->write_keys(handler, keys));
    add_metadata_entry(handler, "note", r->note);
}

inline void primitive_read_metadata(Node* node, Metadata_Handler* handler) {
    auto* r = node_cast<Node_Shape_Primitive>(node);
    // Goes through the entries and picks the two it knows. Others are passed over, and a missing
    // entry leaves its member as it was.
    for (const Metadata_Entry& e : *handler->entries) {
        if (e.key == "extra_keys") {
            std::vector<Key*> keys = handler->vtable->read_keys(handler, e.value);
            // Cleared first, so that reading into a node that already has keys replaces them
            // instead of adding to them.
            r->extra_keys.clear();
            for (Key* k : keys) {
                // read_keys hands over keys that the caller has to delete. Each is copied into the
                // vector by value and then freed.
                r->extra_keys.push_back(*k);
                delete k;
            }
        } else if (e.key == "note") {
            // get_if gives null when the entry holds some other type, and the note then keeps its
            // old value.
            if (const std::string* s = std::get_if<std::string>(&e.value)) r->note = *s;
        }
    }
}

// Copies one parameter into a field that is not stored, which makes a run of the update visible to
// a test.
inline void camera_update(Node* node) {
    auto* c = node_cast<Node_Camera>(node);
    c->derived_yaw = c->exposed.yaw;
}

// The type of `value` decides the parameter's value kind, so literals matter: 0.0 makes a real
// number, while a whole number has to be wrapped in Integer. Bounds are 0 to 1 unless given.
inline Parameter_Info param(std::string name, Parameter_Value value, std::array<f64, 2> bounds = {0, 1}) {
    Parameter_Info p;
    p.name = std::move(name);
    p.default_value = std::move(value);
    p.bounds = bounds;
    return p;
}

// By default a pin is not a singleton and its list of compatible kinds is empty.
inline Pin_Info pin(std::string label, bool singleton = false, std::vector<Node_Kind> compatible = {}) {
    Pin_Info p;
    p.label = std::move(label);
    p.singleton = singleton;
    p.compatible_types = std::move(compatible);
    return p;
}

// Returns a new registry on each call, so a test can change its own copy without touching the
// shared one.
inline Registry make_registry() {
    Registry r;
    {
        Node_Info info;
        info.label = "Shape: Primitive";
        info.vtable.write_metadata = primitive_write_metadata;
        info.vtable.read_metadata = primitive_read_metadata;
        info.parameters = {
            param("flag", false),
            param("flags2", std::array<bool, 2>{}),
            param("flags3", std::array<bool, 3>{}),
            param("flags4", std::array<bool, 4>{}),
            param("real", 0.5, {-1, 1}),
            param("vec2", Vec2{}, {-10, 10}),
            param("vec3", Vec3{}, {-10, 10}),
            param("vec4", Vec4{}, {-10, 10}),
            param("text", std::string("hello")),
            param("count", Integer{3}, {0, 100}),
            param("count2", std::array<Integer, 2>{}, {0, 100}),
            param("count3", std::array<Integer, 3>{}, {0, 100}),
            param("min_max_int", Min_Max_Int{{1, 2}}, {0, 10}),
            param("min_max_float", Min_Max_Float{{0.25, 0.75}}),
            param("dimensions", Image_Dimensions{{Integer{64}, Integer{32}}}, {1, 4096}),
            param("rgb", Color_Rgb{{1, 0.5, 0}}),
            param("rgba", Color_Rgba{{0, 0, 1, 1}}),
            param("rgb_gradient", Color_Rgb_Gradient{}),
            param("rgba_gradient", Color_Rgba_Gradient{}),
            param("wave", Waveform::Sine),
            param("captures", Capture_Type_Set{}),
        };
        info.inputs = {pin("Shape In")};
        info.outputs = {pin("Shape")};
        register_node_type<Node_Shape_Primitive>(r, std::move(info));
    }
    {
        Node_Info info;
        info.label = "Camera";
        info.vtable.update = camera_update;
        // The dotted names lead through the `exposed` member to its fields. The defaults repeat
        // the initial values in Exposed_Camera.
        info.parameters = {param("exposed.position", Vec3{}, {-100, 100}), param("exposed.yaw", 0.0, {-180, 180}),
                           param("exposed.pitch", 0.0, {-90, 90}), param("exposed.roll", 0.0, {-180, 180}),
                           param("exposed.field_of_view", 45.0, {1, 179}),
                           param("exposed.orthographic_width", 10.0, {0, 1000})};
        info.outputs = {pin("Camera")};
        register_node_type<Node_Camera>(r, std::move(info));
    }
    {
        Node_Info info;
        info.label = "Volume";
        info.parameters = {param("modulations.2.strength", 0.0), param("modulations.3.noise_seed", 0.0, {0, 1000})};
        register_node_type<Node_Volume>(r, std::move(info));
    }
    {
        Node_Info info;
        info.label = "Oscillator";
        info.parameters = {param("waveforms.0", Waveform::Sine), param("waveforms.1", Waveform::Sine),
                           param("waveforms.2", Waveform::Sine), param("frequency", 1.0, {0, 100})};
        info.outputs = {pin("Signal")};
        register_node_type<Node_Oscillator>(r, std::move(info));
    }
    {
        Node_Info info;
        info.label = "Combine";
        info.parameters = {param("value", 0.0)};
        info.inputs = {pin("In", true)};
        info.outputs = {pin("Out")};
        register_node_type<Node_Combine>(r, std::move(info));
    }
    {
        Node_Info info;
        info.label = "Simulation";
        info.parameters = {param("timestep", 60.0, {0, 240})};
        register_node_type<Node_Simulation>(r, std::move(info));
    }
    {
        Node_Info info;
        info.label = "Render";
        info.parameters = {param("exposure", 0.0, {-10, 10})};
        // The one pin here that names a compatible kind.
        info.inputs = {pin("Camera", true, {Node_Kind::Camera})};
        register_node_type<Node_Capture>(r, std::move(info));
    }
    // Comes after the last registration, so that it sees all the types.
    init_registry(r);
    return r;
}

// Shared by all callers and built on the first call. Being static, it outlives the graphs that a
// test makes with it.
inline const Registry& registry() {
    static const Registry r = make_registry();
    return r;
}

} // namespace test_nodes
