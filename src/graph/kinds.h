#pragma once
// The node kinds: the tag of a node's typed pointer (`Node_Any_Ptr`) and the
// identity of its record type. Tag 0 is no node, tag 1 the bare `Node` head,
// tags 2 to 41 the registered node types. Code all over the program selects
// nodes by these numbers, so they are fixed.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace graph {

enum class Node_Kind : uint8_t {
    None = 0,
    Node = 1,
    Force_Vector_Field = 2,
    Force_Line = 3,
    Force_Toroidal = 4,
    Force_Point = 5,
    Force_Vorticles = 6,
    Force_Noise = 7,
    Shape_Primitive = 8,
    Shape_Burst = 9,
    Shape_Noise = 10,
    Shape_Blend = 11,
    Shape_Particles = 12,
    Shape_Modifier = 13,
    Emitter = 14,
    Collider = 15,
    Simulation = 16,
    Shading = 17,
    Ground = 18,
    Skybox = 19,
    Light_Point = 20,
    Light_Directional = 21,
    Light_Ambient = 22,
    Light_Spot = 23,
    Volume = 24,
    Scene = 25,
    Camera = 26,
    Capture = 27,
    Color = 28,
    Color_Gradient = 29,
    Color_Selector = 30,
    Export_Image = 31,
    Export_VDB = 32,
    Oscillator = 33,
    Midi = 34,
    Cycle = 35,
    Constant = 36,
    Combine = 37,
    Math = 38,
    Time_Shift = 39,
    Animation = 40,
    Camera_Utility_Look_At = 41,
    Count = 42,
};

constexpr size_t node_kind_count = size_t(Node_Kind::Count);

// One row per kind: the record type's name (also the type name stored in
// project files), the type's display label, the most nodes of the type one
// graph may hold (0 = unlimited) and whether nodes show the on/off switch.
struct Kind_Info {
    Node_Kind kind;
    std::string_view record_name;
    std::string_view label;
    int64_t max_instances;
    bool toggleable;
};

// Indexed by `Node_Kind`; rows 0 and 1 (no node, the bare head) have no label.
extern const Kind_Info kind_table[node_kind_count];

inline const Kind_Info& kind_info(Node_Kind kind) { return kind_table[size_t(kind)]; }

// The kind whose record is named `record_name` ("Node_Simulation"), or None.
Node_Kind kind_from_record_name(std::string_view record_name);

} // namespace graph
