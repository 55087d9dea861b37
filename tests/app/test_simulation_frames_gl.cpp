// The shipped project's frames through the simulation set-up and the
// simulator frame, as the render callback runs them: a grid resized in the
// middle of a run; the fingerprint of a paused scene's render inputs.

#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "app/core/default_project.h"
#include "app/core/project.h"
#include "app/simulation_stages.h"
#include "sim_setup/simulator_setup.h"
#include "graph/node_camera.h"
#include "graph/node_simulation.h"
#include "graph/node_volume.h"
#include "graph/registry.h"
#include "simulator/context.h"
#include "simulator/shader.h"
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
        app::set_up_project_frame(*project, ctx, graph::Draw_Mode::Export, view, base::context());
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

// The default project paused: after the start's reset the set-up's frames
// settle to one fingerprint although the checkerboard parity alternates
// (and is left as the set-up wrote it); every kind of render input moves
// it, and undoing the edit brings the settled fingerprint back. The curve
// edit reaches the render only through the textures the set-up uploads.
TEST_F(Simulation_Frames, APausedSceneSettlesToOneFingerprintThatEveryRenderInputMoves) {
    if (!graph::global_registry().completed) graph::init_registry();
    app::Project* project = app::load_default_project().project;
    ASSERT_NE(project, nullptr);
    project->playing = false;
    auto* camera = graph::node_try_cast<graph::Node_Camera>(project->default_camera);
    graph::Node_Volume* volume = nullptr;
    for (graph::Node* node : project->graph->nodes)
        if (auto* v = graph::node_try_cast<graph::Node_Volume>(node)) volume = v;
    ASSERT_NE(camera, nullptr);
    ASSERT_NE(volume, nullptr);
    ASSERT_FALSE(volume->modulations[0].key_values.empty());

    Simulator_Context ctx;
    ctx.shader_base_path = "/nonexistent-shader-root";
    Context_Options options;
    options.emission_capacity = 4096;
    init_context(ctx, options);
    ctx.exporting = true; // nothing renders; the fingerprint is of what would
    sim_setup::View_Inputs view;
    view.viewport_width = view.viewport_height = 64;
    const Simulation_Settings_Block& st = ctx.settings;
    auto frame = [&] {
        app::set_up_project_frame(*project, ctx, graph::Draw_Mode::Raytracer, view, base::context());
        const uint64_t fingerprint = frame_fingerprint(ctx, graph::Draw_Mode::Raytracer, project->time);
        do_simulation(ctx, graph::Draw_Mode::Raytracer, project->time);
        return fingerprint;
    };
    for (int i = 0; i < 4; i++) frame();
    const uint64_t settled = frame();
    const int64_t parity = st.render_values.frame_oddness;
    EXPECT_FALSE(frame_changes_state(st.requests)) << "a paused project neither steps nor resets";
    EXPECT_EQ(frame(), settled);
    EXPECT_NE(st.render_values.frame_oddness, parity) << "the parity still alternates";
    EXPECT_EQ(st.shading.frame_oddness, int32_t(st.render_values.frame_oddness));

    struct Edit {
        const char* what;
        std::function<void(bool undo)> apply;
    };
    const double yaw = camera->exposed.yaw, key = volume->modulations[0].key_values[0];
    const Edit edits[] = {
        {"the camera", [&](bool undo) { camera->exposed.yaw = undo ? yaw : yaw + 10; }},
        {"a curve of the Volume node", [&](bool undo) { volume->modulations[0].key_values[0] = undo ? key : 1 - key; }},
        {"the viewport's size", [&](bool undo) { view.viewport_width = undo ? 64 : 80; }},
        {"the time", [&](bool undo) { project->time = undo ? 0.0 : 0.5; }},
    };
    for (const Edit& edit : edits) {
        edit.apply(false);
        const uint64_t edited = frame();
        EXPECT_NE(edited, settled) << edit.what;
        EXPECT_EQ(frame(), edited) << edit.what << ": the edited scene settles too";
        edit.apply(true);
        frame();
        EXPECT_EQ(frame(), settled) << edit.what << " undone";
    }
    fini_context(ctx);
    app::delete_project(project);
}

// What the simulator's yields saw of the barriers held back.
struct Held_Barriers {
    int64_t yields_holding = 0;     // yields with barrier bits held back
    int64_t held_outside_block = 0; // ... while no compute-only block ran
};
Held_Barriers held_barriers;
Simulator_Context* observed = nullptr;

void note_held_barriers(base::Context&) {
    if (observed->deferred_barrier_bits == 0) return;
    held_barriers.yields_holding += 1;
    if (!observed->compute_only_passes) held_barriers.held_outside_block += 1;
}

// One light of each kind but the project's point light.
std::vector<Light_Data> more_lights() {
    std::vector<Light_Data> lights(3);
    lights[0].type = Light_Type::Directional;
    lights[0].directional = {30, 45, 1.5f, {1, 0.9f, 0.8f}, 0};
    lights[1].type = Light_Type::Ambient;
    lights[1].ambient = {0.5f, {0.4f, 0.5f, 1}, 0.5f, {0, 0, 0}, 0};
    lights[2].type = Light_Type::Spot;
    lights[2].spot = {{0, -6, 4}, 90, 30, 40, 0.2f, 10, 2, 0.1f, {1, 1, 1}};
    return lights;
}

// The shipped project (its fire, point light, sky and ground) playing in a
// 64 x 64 viewport, each frame through the set-up as the render callback
// runs it, with its barriers held back as on llvmpipe and with a barrier
// after every pass: the state and the pictures must match bit for bit, a
// yield may see barriers held only inside a compute-only block, and none
// is left once a frame is done. The cases: the step alone (an export's
// frames), the viewport at the Low and Medium presets, Medium with a light
// of every kind and the vorticles drawn between the compute passes, and the
// Render tab's capture.
TEST_F(Simulation_Frames, BarriersHeldOverComputePassesGiveTheFramesOfABarrierPerPass) {
    if (!graph::global_registry().completed) graph::init_registry();
    app::Project* project = app::load_default_project().project;
    ASSERT_NE(project, nullptr);
    for (graph::Node* node : project->graph->nodes) {
        if (auto* sim = graph::node_try_cast<graph::Node_Simulation>(node)) {
            const double n[3] = {32, 32, 64};
            for (int i = 0; i < 3; ++i) sim->num_voxels[i].value = sim->requested_num_voxels[i].value = n[i];
            sim->voxel_size = sim->requested_voxel_size = 0.2;
        }
    }
    Simulator_Context ctx;
    ctx.shader_base_path = "/nonexistent-shader-root";
    Context_Options options;
    options.emission_capacity = 4096;
    init_context(ctx, options);
    ASSERT_TRUE(ctx.dispatches_finish_on_return) << "llvmpipe finishes a dispatch before it returns";
    observed = &ctx;
    ctx.yield = note_held_barriers;

    struct Case {
        const char* what;
        graph::Draw_Mode mode;
        bool render;
        app::Render_Quality_Preset_Type quality;
        bool every_light_and_vorticles;
    };
    using Q = app::Render_Quality_Preset_Type;
    const Case cases[] = {
        {"the step alone", graph::Draw_Mode::Raytracer, false, Q::Medium, false},
        {"the viewport at Low", graph::Draw_Mode::Raytracer, true, Q::Low, false},
        {"the viewport at Medium", graph::Draw_Mode::Raytracer, true, Q::Medium, false},
        {"every light kind, vorticles drawn", graph::Draw_Mode::Raytracer, true, Q::Medium, true},
        {"the Render tab", graph::Draw_Mode::Preview, true, Q::Medium, false},
    };
    struct Run {
        std::vector<uint8_t> data, velocity, picture, final_picture;
        Held_Barriers held;
        bool left_after_a_frame = false;
    };
    auto read = [&](Texture_Name name) {
        const Texture_Swap_Chain& c = ctx.textures[size_t(name)];
        std::vector<uint8_t> bytes(size_t(c.size[0]) * c.size[1] * std::max<uint32_t>(c.size[2], 1) * 16);
        get_texture_data(ctx.textures, name, bytes, Texture_Format::RGBA, Texture_Type::Float);
        return bytes;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim_setup::View_Inputs view;
        view.viewport_width = view.viewport_height = 64;
        app::set_view_quality(view, app::render_quality_preset(c.quality));
        ctx.exporting = !c.render;
        auto run = [&](bool hold) {
            ctx.dispatches_finish_on_return = hold;
            held_barriers = {};
            project->time = 0;
            project->playing = true;
            sim_setup::global_setup_state().pending_simulation_command = sim_setup::command_hard_reset;
            Run r;
            // An even count: the runs start on the same checkerboard parity.
            for (int i = 0; i < 6; i++) {
                app::set_up_project_frame(*project, ctx, c.mode, view, base::context());
                if (c.every_light_and_vorticles) {
                    for (const Light_Data& l : more_lights()) ctx.settings.lighting.lights.push_back(l);
                    ctx.settings.render_chain.show_vorticles = true;
                }
                do_simulation(ctx, c.mode, project->time);
                r.left_after_a_frame |= ctx.deferred_barrier_bits != 0 || ctx.compute_only_passes;
                project->time += 1.0 / 30.0;
            }
            r.data = read(Texture_Name::Advection);
            r.velocity = read(Texture_Name::Velocity);
            r.picture = read(Texture_Name::Render);
            r.final_picture = read(Texture_Name::Render_Final);
            r.held = held_barriers;
            return r;
        };
        const Run each = run(false), held = run(true);
        EXPECT_EQ(each.held.yields_holding, 0) << "another driver's barriers are never held";
        EXPECT_GT(held.held.yields_holding, 0) << "the step's barriers wait for its end";
        EXPECT_EQ(held.held.held_outside_block, 0) << "passes that draw issue their barriers";
        EXPECT_FALSE(each.left_after_a_frame);
        EXPECT_FALSE(held.left_after_a_frame) << "a frame ends with every barrier issued";
        EXPECT_GT(std::count_if(held.data.begin(), held.data.end(), [](uint8_t b) { return b != 0; }), 0)
            << "the fire has smoke";
        if (c.render) {
            const std::vector<uint8_t>& shown = c.mode == graph::Draw_Mode::Preview ? held.final_picture : held.picture;
            EXPECT_GT(std::count_if(shown.begin(), shown.end(), [](uint8_t b) { return b != 0; }), 0)
                << "something is drawn";
        }
        EXPECT_TRUE(each.data == held.data) << "data";
        EXPECT_TRUE(each.velocity == held.velocity) << "velocity";
        EXPECT_TRUE(each.picture == held.picture) << "picture";
        EXPECT_TRUE(each.final_picture == held.final_picture) << "final picture";
    }
    observed = nullptr;
    fini_context(ctx);
    app::delete_project(project);
}

// The gathering's own rules: bits kept inside a block, none in a pass that
// draws within it (it issues what was kept when it starts, and the
// gathering resumes after it), an inner block leaves the outer one
// gathering, and the outermost's end issues everything.
TEST_F(Simulation_Frames, ABlockKeepsItsBarriersButNotAcrossADraw) {
    Simulator_Context ctx;
    ctx.dispatches_finish_on_return = true;
    constexpr uint32_t a = GL_SHADER_IMAGE_ACCESS_BARRIER_BIT, b = GL_TEXTURE_FETCH_BARRIER_BIT;
    memory_barrier(ctx, a);
    EXPECT_EQ(ctx.deferred_barrier_bits, 0u) << "outside a block every barrier is issued";
    {
        const Compute_Only_Passes outer(ctx);
        memory_barrier(ctx, a);
        EXPECT_EQ(ctx.deferred_barrier_bits, a);
        {
            const Passes_That_Draw drawing(ctx);
            EXPECT_EQ(ctx.deferred_barrier_bits, 0u) << "kept bits issued before the draw";
            memory_barrier(ctx, b);
            EXPECT_EQ(ctx.deferred_barrier_bits, 0u) << "a pass that draws issues its barriers";
            const Compute_Only_Passes inside_draw(ctx);
            memory_barrier(ctx, b);
            EXPECT_EQ(ctx.deferred_barrier_bits, b);
        }
        EXPECT_TRUE(ctx.compute_only_passes) << "the gathering resumes after the draw";
        memory_barrier(ctx, a);
        {
            const Compute_Only_Passes inner(ctx);
            memory_barrier(ctx, b);
        }
        EXPECT_TRUE(ctx.compute_only_passes) << "an inner block leaves the outer one gathering";
        EXPECT_EQ(ctx.deferred_barrier_bits, a | b);
    }
    EXPECT_FALSE(ctx.compute_only_passes);
    EXPECT_EQ(ctx.deferred_barrier_bits, 0u) << "the outermost block's end issues everything";
}

} // namespace
