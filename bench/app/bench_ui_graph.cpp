// One whole UI frame of the graph panel over a 200-node graph (chains of
// linked modulator nodes with a comment group per chain) on the headless
// OpenGL context: the panel's layout, links and nodes, the draw list and the
// UI renderer's draw, waited for (glFinish) so the rasteriser's time counts.
// At zoom 0.25 every node is in view; at zoom 1 most are clipped.

#include <benchmark/benchmark.h>

#include <epoxy/gl.h>

#include "app/core/config.h"
#include "app/core/project.h"
#include "app/shell.h"
#include "app/ui/graph/ui_graph.h"
#include "graph/registry.h"
#include "platform/platform.h"
#include "qui2/gl/renderer.h"
#include "qui2/icons.h"
#include "qui2/layout.h"
#include "qui2/shortcuts.h"
#include "qui2/window.h"

namespace {

constexpr int32_t W = 1600, H = 900;

struct Bench {
    platform::Headless_Gl gl;
    qui2::Context* ctx = nullptr;
    qui2::Gl_Renderer* renderer = nullptr;
    uint32_t fbo = 0, color = 0;
    app::Project* project = nullptr;
    app::Config config;
};

Bench* bench() {
    static Bench b;
    static bool ready = [] {
        if (!platform::headless_gl_create(b.gl, false, nullptr)) return false;
        base::context().logger.lowest_level = base::Logger_Level::Fatal;
        if (!graph::global_registry().completed) graph::init_registry();
        b.ctx = qui2::create_context(base::heap_allocator());
        b.ctx->io.window_size = {W, H};
        qui2::register_application_icons(b.ctx->icons);
        b.renderer = qui2::create_renderer(b.ctx, W, H);
        qui2::init_renderer(*b.renderer);
        glCreateTextures(GL_TEXTURE_2D, 1, &b.color);
        glTextureStorage2D(b.color, 1, GL_RGBA8, W, H);
        glCreateFramebuffers(1, &b.fbo);
        glNamedFramebufferTexture(b.fbo, GL_COLOR_ATTACHMENT0, b.color, 0);

        // 20 chains of 10 nodes: Combine nodes, each feeding the next twice.
        b.project = app::new_project_with_graph(graph::new_context());
        graph::Graph_Context& g = *b.project->graph;
        for (int chain = 0; chain < 20; chain++) {
            graph::Node* prev = nullptr;
            for (int k = 0; k < 10; k++) {
                graph::Node* n = graph::add_node_without_selecting(&g, graph::Node_Kind::Combine);
                n->pos = {k * 220.0, chain * 120.0};
                if (prev) {
                    graph::link_pin(prev->outputs[0], n->inputs[0]);
                    graph::link_pin(prev->outputs[0], n->inputs[1]);
                }
                prev = n;
            }
            graph::Group* group = graph::add_group(&g);
            group->comment = "Chain";
            group->pos = {-20.0, chain * 120.0 - 30};
            group->size = {2200.0, 110.0};
        }
        app::app_state().project = b.project;
        app::app_state().config = &b.config;
        return true;
    }();
    return ready ? &b : nullptr;
}

// `zoom` > 0 sets the view zoom first (inside the window's id scope, where
// the panel keeps its state).
void ui_frame(Bench& b, int32_t mouse_x, double zoom = 0) {
    b.ctx->io.mouse_pos = {mouse_x, H / 2};
    b.renderer->width = W;
    b.renderer->height = H;
    glBindFramebuffer(GL_FRAMEBUFFER, b.fbo);
    qui2::begin_renderer_frame(*b.renderer);
    qui2::update_fonts(*b.ctx);
    qui2::begin(*b.ctx);
    const qui2::Widget_Opt opts = qui2::Widget_Opt::No_Title | qui2::Widget_Opt::No_Round_Corners |
                                  qui2::Widget_Opt::No_Scrollbar_X | qui2::Widget_Opt::No_Scrollbar_Y;
    if (qui2::begin_window(*b.ctx, "#bench", {0, 0, W, H}, opts)) {
        qui2::layout_row(*b.ctx, {qui2::Unit(0)}, {qui2::Unit(0)});
        if (zoom > 0) app::ui_graph_state(*b.ctx).zoom = zoom;
        app::ui_graph(*b.ctx, false);
        qui2::end_window(*b.ctx);
    }
    qui2::end(*b.ctx);
    qui2::end_frame(*b.renderer);
    glFinish();
    base::free_temp();
}

void BM_Graph_Ui_Frame(benchmark::State& st) {
    Bench* b = bench();
    if (!b) {
        st.SkipWithError("no headless OpenGL context");
        return;
    }
    ui_frame(*b, W / 2); // the panel's state exists from here on
    ui_frame(*b, W / 2, double(st.range(0)) / 100.0);
    for (int i = 0; i < 3; i++) ui_frame(*b, W / 2);
    int32_t x = 0;
    for (auto _ : st) {
        // The mouse moves over the graph, so the link hover search runs.
        ui_frame(*b, W / 4 + (x++ % 200));
    }
    st.counters["nodes"] = double(b->project->graph->nodes.size());
}

} // namespace

BENCHMARK(BM_Graph_Ui_Frame)->Arg(25)->Arg(100)->ArgName("zoom_percent")->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
