#pragma once
// Small node records and a registry built from them, standing in for the
// real node types in the graph tests.

#include <string>

#include "graph/graph.h"
#include "graph/registry.h"

namespace graph_test {

using namespace graph;

struct Sub {
    f64 depth = 0;
    Integer seed;
};
MV_RECORD(Sub, depth, seed)

// Registered as the Simulation kind; one field of every interesting kind.
struct Node_Test_Sim {
    static constexpr Node_Kind kind = Node_Kind::Simulation;
    Node node;
    f64 speed = 0;
    Integer steps;
    Vec3 wind{};
    Color_Rgb tint;
    Color_Rgba_Gradient glow;
    Min_Max_Float range;
    std::array<Integer, 3> cells{};
    Image_Dimensions size;
    std::string notes;
    bool active = false;
    bool masking_active = false;
    Combine_Mode mode = Combine_Mode::Add;
    Waveform wave = Waveform::None;
    Capture_Type_Set captures;
    Sub sub;
    std::array<Sub, 3> subs{};
    // run-time fields no parameter names
    int init_order = 0;
    int update_order = 0;
    int calls = 0;
};
MV_RECORD(Node_Test_Sim, speed, steps, wind, tint, glow, range, cells, size, notes, active, masking_active, mode, wave,
          captures, sub, subs)

// Parameter indices of the Simulation test descriptor.
enum Sim_Param : i64 {
    P_Speed, P_Steps, P_Wind, P_Tint, P_Glow, P_Range, P_Cells, P_Size, P_Notes, P_Active, P_Masking_Active, P_Mode,
    P_Wave, P_Captures, P_Sub_Depth, P_Subs_Seed, P_Count
};

// One record per kind for the other test types: a single real parameter.
template <Node_Kind K> struct Node_Plain {
    static constexpr Node_Kind kind = K;
    Node node;
    f64 value = 0;
};
template <Node_Kind K> const Type_Info& mv_reflect(const Node_Plain<K>*) {
    static const Type_Info info = make_record_type<Node_Plain<K>>(
        kind_info(K).record_name, [](Record_Builder<Node_Plain<K>>& b) { b.field("value", &Node_Plain<K>::value); });
    return info;
}

Node_Info test_sim_info();
Node_Info plain_info(Node_Kind kind, std::vector<Pin_Info> inputs, std::vector<Pin_Info> outputs);
Pin_Info pin(std::string label, std::vector<Node_Kind> compatible = {}, bool singleton = false);

// Simulation, Emitter, Volume, Scene, Render, Shading, Light: Point,
// Constant, Oscillator, Combine, in that order; completed. Pins:
//   Simulation: in "Emitters" [Emitter]; out "Simulation" [Volume]
//   Emitter: out "Emitter" [Simulation], singleton
//   Volume: in "Simulation" [Simulation], singleton; out "Volume" [Scene]
//   Scene: in "Volume" [Volume] and "Shading" [Shading], singletons; out "Scene" [Render]
//   Render: in "Scene" [Scene], singleton
//   Shading: in "Lights" [the lights] and "Anything" []; out "Shading" [Scene]
//   Light: Point, Constant, Oscillator: out "Light" / "Value" []
//   Combine: in "A", "B" [the modulators]; out "Value" []
Registry make_test_registry();

// Test fixture: the test registry and helpers that create nodes from it.
struct Graph_Fixture {
    Registry registry = make_test_registry();
    Node* make(Node_Kind kind) { return new_node(kind, registry); }
    Input_Pin* in(Node* node, size_t i) { return node->inputs.at(i); }
    Output_Pin* out(Node* node, size_t i = 0) { return node->outputs.at(i); }
};

} // namespace graph_test
