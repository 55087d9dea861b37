// The shipped project's frames through the simulation set-up and the
// simulator frame, as the render callback runs them: a grid resized in the
// middle of a run.

#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <cmath>
#include <vector>

#include "app/core/default_project.h"
#include "app/core/project.h"
#include "app/simulator_setup.h"
#include "graph/node_simulation.h"
#include "graph/registry.h"
#include "simulator/context.h"
#include "simulator/simulator_run.h"
#include "simulator/texture.h"
#include "support/gl_test.h"

namespace {

using namespace simulator;

using Simulation_Frames = test_support::Gl_Test;

// The sum of channel `channel` over slot `slot` of a 3D chain, and whether
// any texel is not 0.
struct Chain_Sum {
    double sum = 0;
    bool any = false;
};
Chain_Sum chain_sum(const Texture_Swap_Chain& c, int64_t slot, size_t channel) {
    std::vector<float> texels(size_t(c.size[0]) * c.size[1] * c.size[2] * 4);
    get_texture_slot_data(c, slot, {reinterpret_cast<uint8_t*>(texels.data()), texels.size() * 4},
                          Texture_Format::RGBA, Texture_Type::Float);
    Chain_Sum s;
    for (size_t i = 0; i < texels.size(); i++) {
        if (i % 4 == channel) s.sum += texels[i];
        s.any |= texels[i] != 0.0f;
    }
    return s;
}

// Ten frames of the fire in a 32 x 32 x 64 domain, then the Simulation
// node's resolution set to 64 x 64 x 96: the frame that applies it resizes
// every state chain into cleared storage and restarts from a hard reset,
// its clock at frame 0 and time 0, without stepping; the next frames step
// on from there as from a fresh start.
TEST_F(Simulation_Frames, AResizedGridRestartsTheSimulationFromClearedStorage) {
    if (!graph::global_registry().completed) graph::init_registry();
    app::Project* project = app::load_default_project().project;
    ASSERT_NE(project, nullptr);
    graph::Node_Simulation* sim = nullptr;
    for (graph::Node* node : project->graph->nodes)
        if (auto* s = graph::node_try_cast<graph::Node_Simulation>(node)) sim = s;
    ASSERT_NE(sim, nullptr);
    auto request = [&](double x, double y, double z) {
        const double n[3] = {x, y, z};
        for (int i = 0; i < 3; ++i) sim->requested_num_voxels[i].value = n[i];
        sim->requested_voxel_size = 12.8 / z;
        sim->requested_upscaling = sim->upscaling;
        sim->requested_minimum_bounds = sim->minimum_bounds;
        sim->requested_maximum_bounds = sim->maximum_bounds;
        sim->should_apply_new_resolution = true;
    };
    request(32, 32, 64);
    project->playing = true;

    Simulator_Context ctx;
    ctx.shader_base_path = "/nonexistent-shader-root";
    Context_Options options;
    options.emission_capacity = 4096;
    init_context(ctx, options);
    ctx.exporting = true; // the frames simulate, nothing renders
    sim_setup::View_Inputs view;
    view.viewport_width = view.viewport_height = 64;
    const Simulation_Settings_Block& st = ctx.settings;
    auto frame = [&] {
        app::do_simulation_setup(*project, ctx, graph::Draw_Mode::Export, view, base::context());
        do_simulation(ctx, graph::Draw_Mode::Export, st.loop.time_in_seconds);
    };
    for (int i = 0; i < 10; i++) frame();
    EXPECT_EQ(st.loop.frame, 9) << "the first frame is the start's hard reset";
    const Texture_Swap_Chain& advection = ctx.textures[size_t(Texture_Name::Advection)];
    const Texture_Swap_Chain& velocity = ctx.textures[size_t(Texture_Name::Velocity)];
    EXPECT_EQ(advection.size, (std::array<uint32_t, 3>{31, 31, 63}));
    EXPECT_GT(chain_sum(advection, 0, 0).sum, 0.0) << "the fire has smoke";

    request(64, 64, 96);
    frame();
    EXPECT_EQ(advection.size, (std::array<uint32_t, 3>{63, 63, 95}));
    EXPECT_TRUE(st.requests.hard_reset) << "a new grid restarts the simulation";
    EXPECT_FALSE(st.requests.step);
    EXPECT_EQ(st.loop.frame, 0);
    EXPECT_EQ(st.loop.time_in_seconds, 0.0);
    for (const Texture_Swap_Chain* c : {&advection, &velocity})
        for (int64_t slot = 0; slot < c->length; slot++)
            EXPECT_FALSE(chain_sum(*c, slot, 0).any) << texture_name_text(c->name) << " slot " << slot << " is cleared";

    for (int i = 0; i < 3; i++) frame();
    EXPECT_FALSE(st.requests.hard_reset) << "one reset, then the run goes on";
    EXPECT_EQ(st.loop.frame, 3);
    const Chain_Sum smoke = chain_sum(advection, 0, 0);
    EXPECT_GT(smoke.sum, 0.0) << "the emitter fills the new grid";
    EXPECT_TRUE(std::isfinite(smoke.sum));
    fini_context(ctx);
    app::delete_project(project);
}

} // namespace
