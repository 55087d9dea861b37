// One frame of the simulation set-up over a graph with eight emitters, each
// with a blended pair of shapes and a force, a collider and a light: the CPU
// cost the render callback pays every frame (no GL: the chains have no
// textures, so nothing is uploaded).
#include <benchmark/benchmark.h>

#include <memory>
#include <string_view>

#include "graph/graph.h"
#include "graph/registry.h"
#include "graph/registry_nodes.h"
#include "sim_setup/simulator_setup.h"

namespace {

using namespace graph;

// Built on the first call and then shared. The registry is allocated with new and never freed, so
// references handed out stay valid until the process ends. complete_registry works on what
// build_node_types put in, so the two calls keep this order.
const Registry& registry() {
    static const Registry* r = [] {
        auto* reg = new Registry;
        build_node_types(*reg);
        complete_registry(*reg);
        return reg;
    }();
    return *r;
}

// Looks both pins up by their exact label. When labels repeat, the last matching output and the
// first matching input are used. A label that matches nothing makes no link and reports nothing,
// so a renamed pin shows up only as changed counters.
void connect(Node* from, std::string_view out_label, Node* to, std::string_view in_label) {
    Output_Pin* out = nullptr;
    for (Output_Pin* p : from->outputs)
        if (p->info->label == out_label) out = p;
    for (Input_Pin* p : to->inputs)
        if (p->info->label == in_label && out) {
            link_pin(out, p);
            return;
        }
}

struct Bench_Graph {
    Graph_Context* graph = new_context();
    Node* add(Node_Kind kind) { return add_node_without_selecting(graph, kind, registry()); }
    Bench_Graph() {
        Node* sim = add(Node_Kind::Simulation);
        Node* volume = add(Node_Kind::Volume);
        Node* scene = add(Node_Kind::Scene);
        Node* shading = add(Node_Kind::Shading);
        Node* render = add(Node_Kind::Capture);
        connect(sim, "Simulation", volume, "Simulation");
        connect(volume, "Rendering", scene, "Rendering");
        connect(shading, "Shading", scene, "Shading");
        connect(scene, "Scene", render, "Scene");
        connect(add(Node_Kind::Light_Point), "Light", shading, "Lights");
        connect(add(Node_Kind::Collider), "Collider", sim, "Colliders");
        // Each pass adds five nodes: emitter, blend, two primitives and a force. Eight passes give
        // 40, and with the five fixed nodes, the light and the collider the graph holds 47.
        for (int i = 0; i < 8; ++i) {
            Node* e = add(Node_Kind::Emitter);
            connect(e, "Emitter", sim, "Emitters");
            Node* blend = add(Node_Kind::Shape_Blend);
            connect(add(Node_Kind::Shape_Primitive), "Shape", blend, "Shape A");
            connect(add(Node_Kind::Shape_Primitive), "Shape", blend, "Shape B");
            connect(blend, "Shape", e, "Shapes");
            connect(add(Node_Kind::Force_Point), "Force", e, "Forces");
        }
    }
    ~Bench_Graph() { delete_context(graph); }
};

void BM_simulation_setup_frame(benchmark::State& state) {
    Bench_Graph g;
    auto ctx = std::make_unique<simulator::Simulator_Context>();
    sim_setup::Project_Inputs project;
    project.graph = g.graph;
    project.playing = true;
    sim_setup::View_Inputs view;
    view.viewport_width = 1280, view.viewport_height = 720;
    // Lives outside the loop, so whatever the set-up keeps between frames carries over, as it
    // would in a running application.
    sim_setup::Setup_State setup_state;
    for (auto _ : state) {
        sim_setup::do_simulation_setup(project, view, setup_state, *ctx, Draw_Mode::Raytracer, base::context());
        // Reading one result through DoNotOptimize keeps the compiler from treating the set-up's
        // output as unused.
        benchmark::DoNotOptimize(ctx->settings.simulation_uniforms.emitter_count);
    }
    // Both counters come from the last frame and show how much work was timed. A drop in either
    // means the graph was wired differently, not that the set-up got faster.
    state.counters["emitters"] = ctx->settings.simulation_uniforms.emitter_count;
    state.counters["shape_ops"] = double(ctx->settings.ops_emit.size());
}
BENCHMARK(BM_simulation_setup_frame)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
