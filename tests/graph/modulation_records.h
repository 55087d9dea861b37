#pragma once
// Small node records for the evaluation and automation tests: a target node
// with one parameter of each modulated kind, signal nodes with a settable
// signal, a combining signal node, and a colour node without a signal.

#include <memory>

#include "graph/graph.h"
#include "graph/registry.h"

namespace modulation_test {

using namespace graph;

// Registered as the Shape: Primitive kind (unlimited instances).
struct Node_Target {
    static constexpr Node_Kind kind = Node_Kind::Shape_Primitive;
    Node node;
    f64 speed = 0;   // 0..10
    f64 offset = 0;  // -2..6, split at zero
    bool active = false;
    Combine_Mode mode = Combine_Mode::Add;
    Min_Max_Float range;
    Color_Rgba color;
    Color_Rgba_Gradient glow;
    Color_Rgb tint;
    Integer count;   // 0..100
    bool show_offset = true; // hides "offset" from the parameter lists when false
    std::string notes;
    int updates = 0; // run-time: `update` calls
    int update_order = 0;
};
MV_RECORD(Node_Target, speed, offset, active, mode, range, color, glow, tint, count, show_offset, notes)

enum Target_Param : i64 {
    T_Speed, T_Offset, T_Active, T_Mode, T_Range, T_Color, T_Glow, T_Tint, T_Count, T_Show_Offset, T_Notes
};

// Registered as the Constant kind: a signal node whose signal is a run-time field.
struct Node_Signal {
    static constexpr Node_Kind kind = Node_Kind::Constant;
    Node node;
    f64 value = 0;
    Vec3 signal{};
    int outputs = 0; // run-time: `modulator_output` calls
    int update_order = 0;
};
MV_RECORD(Node_Signal, value)

// Registered as the Combine kind: adds the signals linked to its input pin.
struct Node_Adder {
    static constexpr Node_Kind kind = Node_Kind::Combine;
    Node node;
    f64 gain = 0;
    int outputs = 0; // run-time: `modulator_output` calls
};
MV_RECORD(Node_Adder, gain)

// Registered as the Color kind: has an output pin but no signal.
struct Node_Swatch {
    static constexpr Node_Kind kind = Node_Kind::Color;
    Node node;
    Color_Rgb color;
};
MV_RECORD(Node_Swatch, color)

// Registered as the Simulation kind: at most one per graph.
struct Node_Single {
    static constexpr Node_Kind kind = Node_Kind::Simulation;
    Node node;
    f64 rate = 60;
};
MV_RECORD(Node_Single, rate)

struct Graph_Deleter {
    void operator()(Graph_Context* g) const { delete_context(g); }
};
using Graph = std::unique_ptr<Graph_Context, Graph_Deleter>;

// An empty graph (the registry built first).
Graph make_graph();

// Completed registry of the five types.
const Registry& modulation_registry();

// Incremented by every `update` of the records above, to check the order.
extern int update_counter;

Node* add(Graph_Context* graph, Node_Kind kind);
// Links the first output of `from` to the parameter pin of `index` on `to`
// (adding the pin when needed).
void link_to_parameter(Node* from, Node* to, i64 index);

} // namespace modulation_test
