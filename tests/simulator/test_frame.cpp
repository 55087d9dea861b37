// The simulator frame: the loop blend curves, the shape limit, and a hard
// reset that leaves no trace of the run before it.

#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <cmath>
#include <memory>

#include "graph/node_enums.h"
#include "qui2/qprofiler/qprofiler.h"
#include "simulator/simulator_run.h"
#include "simulator_gl_fixture.h"
#include "volume_support.h"

namespace {

using namespace simulator;
using namespace simulator_test;
using graph::Blending_Curve;

constexpr int32_t n = volume_n;

TEST(Frame, LoopBlendWeightFollowsTheCurve) {
    struct Case {
        uint8_t curve;
        float t;
        float w;
    };
    // Smoothstep at 0.25 is 0.0625 * (3 - 0.5) = 0.15625. The quadratic smoothstep gives the same
    // number at 0.5, because it matches smoothstep taken at t squared. The last two rows pass raw
    // bytes instead of named curves and expect no blend, even at t = 1.
    const Case cases[] = {
        {uint8_t(Blending_Curve::Linear), 0.3f, 0.3f},
        {uint8_t(Blending_Curve::Smoothstep), 0.25f, 0.15625f},
        {uint8_t(Blending_Curve::Smoothstep), 1.0f, 1.0f},
        {uint8_t(Blending_Curve::Quadratic_Smoothstep), 0.5f, 0.15625f},
        {uint8_t(Blending_Curve::Quadratic), 0.5f, 0.25f},
        {uint8_t(Blending_Curve::Cubic), 0.5f, 0.125f},
        {uint8_t(Blending_Curve::Quintic), 0.5f, 0.03125f},
        {6, 0.5f, 0.0f},
        {255, 1.0f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(loop_blend_weight(c.curve, c.t), c.w) << "curve " << int(c.curve) << " at " << c.t;
}

TEST(Frame, ShapeLimitGrowsPastTwentyRecordsInAnyList) {
    struct Case {
        size_t emit, collide, mask;
        int64_t limit;
    };
    // The lists are judged one by one and not by their sum: three lists of 20 hold 60 records and
    // still keep the limit of 20, while 21 in any single list raises it to 50.
    const Case cases[] = {
        {0, 0, 0, 20}, {20, 20, 20, 20}, {3, 0, 21, 50}, {0, 21, 0, 50}, {21, 0, 0, 50},
    };
    for (const Case& c : cases)
        EXPECT_EQ(frame_shape_limit(c.emit, c.collide, c.mask), c.limit)
            << c.emit << " " << c.collide << " " << c.mask;
}

// A hot, smoky sphere emitter low in a 32³ domain, volume rendering only.
void set_up_emitter_scene(Simulator_Context& c) {
    // Writes into a context that earlier tests may have used, so whole blocks are reset and lists
    // cleared before the few fields of this scene are set. A setting left over from another test
    // would make the two runs of the reset test differ.
    Simulation_Settings_Block& st = c.settings;
    st.num_voxels = {n + 1, n + 1, n + 1};
    st.image_size = {4, 4};
    st.render_chain.main_rendering_mode = Main_Rendering_Mode::Volumetric;
    st.render_chain.simulation_mode = Simulation_Mode::Combustion;
    st.loop = {};
    st.domain = {};
    st.domain.multigrid_iterations = 2;
    st.domain.solver_iterations = 4;
    st.requests = {};
    st.forces.clear();
    st.ops_collide.clear();
    st.ops_masks.clear();
    st.collider_uniforms = {};
    // Starts from the transport-only uniforms and switches on just buoyancy, gravity, diffusion
    // and one emitter.
    Simulation_Uniforms u = transport_only();
    u.sim_buoyancy = 1;
    u.sim_overall_gravity = 1;
    u.smoke_diffusion = 0.2f;
    u.temperature_diffusion = 0.2f;
    u.emitter_count = 1;
    Emitter& e = u.emitter[0];
    e.num_shapes = 1;
    e.emit_active = 1;
    e.smoke_strength = 1;
    e.temperature_strength = 200;
    e.smoke_tightness = e.temperature_tightness = 1;
    e.smoke_max = e.temperature_max = 1000;
    st.simulation_uniforms = u;
    // Each previous_ field gets the same value as its current one, so the emitter does not move
    // between frames. A test that shifts the ball has to change both, as the reset test does with
    // pos[2].
    DistanceOp ball{};
    ball.rot[3] = ball.previous_rot[3] = 1;
    ball.pos[0] = ball.previous_pos[0] = 14.0f;
    ball.pos[1] = ball.previous_pos[1] = 16.0f;
    ball.pos[2] = ball.previous_pos[2] = 6.5f;
    ball.scale = ball.previous_scale = 1;
    ball.type = int32_t(Emit_Type::Sphere);
    ball.params[0] = 3.3f;
    ball.references[0] = ball.references[1] = -1;
    ball.final_output = 1;
    // Replaces the whole list; its single entry agrees with num_shapes = 1 above.
    st.ops_emit = {ball};
}

// Runs one frame. Both flags are written on each call, so a hard reset asked for in one frame does
// not carry over to the next; the other requests keep their values.
void frame(Simulator_Context& c, bool hard_reset, bool step) {
    c.settings.requests.hard_reset = hard_reset;
    c.settings.requests.step = step;
    do_simulation(c, Draw_Mode::Export, 0.0);
}

struct Fields {
    std::vector<float> advection, velocity;
};

// The reset frame takes no step, and ten stepping frames follow. Both contexts go through this
// same sequence, so their volumes can differ only through state that the reset left behind.
Fields run_after_reset(Simulator_Context& c) {
    frame(c, true, false);
    for (int k = 0; k < 10; k++) frame(c, false, true);
    return {read_volume(c, Texture_Name::Advection), read_volume(c, Texture_Name::Velocity)};
}

using Frame_Gl = Simulator_Gl_Test;

TEST_F(Frame_Gl, HardResetReplaysAFreshContextBitForBit) {
    // The shared context has run other tests' steps; here it runs ten more
    // frames of a different scene before the reset.
    Simulator_Context& used = ctx();
    set_up_emitter_scene(used);
    // The earlier run uses a cooler emitter higher up, so its smoke and velocity lie in other
    // places and leftovers would show in the comparison.
    used.settings.simulation_uniforms.emitter[0].temperature_strength = 50;
    used.settings.ops_emit[0].pos[2] = used.settings.ops_emit[0].previous_pos[2] = 20;
    frame(used, true, false);
    for (int k = 0; k < 10; k++) frame(used, false, true);
    // Puts the settings back to the common scene, so that what remains of the earlier run is the
    // state inside the context.
    set_up_emitter_scene(used);
    const Fields after_reset = run_after_reset(used);

    auto fresh = std::make_unique<Simulator_Context>();
    // Set before init_context, so that both contexts work from the same shader path.
    fresh->shader_base_path = used.shader_base_path;
    init_context(*fresh, test_context_options());
    set_up_emitter_scene(*fresh);
    const Fields from_start = run_after_reset(*fresh);
    // The volumes are already copied into from_start, so the context can be closed before the
    // comparison.
    fini_context(*fresh);

    double smoke = 0;
    // Sums the first of every four channels. Without this check, two empty volumes would compare
    // equal and the test would pass with no emission at all.
    for (size_t i = 0; i < from_start.advection.size(); i += 4) smoke += from_start.advection[i];
    EXPECT_GT(smoke, 1.0) << "the emitter emitted nothing";
    // Exact equality on purpose, with no tolerance; a single NaN in either volume would also fail
    // it.
    EXPECT_TRUE(after_reset.advection == from_start.advection);
    EXPECT_TRUE(after_reset.velocity == from_start.velocity);
}

TEST_F(Frame_Gl, FrameZonesForResetAndLoopingRequests) {
    Simulator_Context& c = ctx();
    set_up_emitter_scene(c);
    c.exporting = true; // no render zone
    Recording_Profiler recorder;
    struct Case {
        const char* what;
        Step_Requests requests;
        std::vector<std::string> zones; // the frame's top-level zones and the swaps
    };
    Step_Requests sync_and_blend{};
    sync_and_blend.show_sync_state = sync_and_blend.show_blend_state = true;
    // Asking for both resets must give a single set of init zones, not one for each request.
    Step_Requests hard_and_soft{};
    hard_and_soft.hard_reset = hard_and_soft.soft_reset = true;
    // None of the cases requests a step, yet each expects the step zone. With both shown states
    // requested, only the sync textures are swapped: once before the mask and once after it, which
    // puts them back.
    const Case cases[] = {
        {"nothing requested", {}, {"Simulator: Step", "Sim: Looping Cache and Blend", "Sim: Mask", "Sim: Looping Swap Back"}},
        {"both shown states",
         sync_and_blend,
         {"Simulator: Step", "Sim: Looping Cache and Blend", "Sim: Swap Texture Advection Slot 0 <==> Texture Advection_Sync Slot 0",
          "Sim: Swap Texture Velocity Slot 0 <==> Texture Velocity_Sync Slot 0", "Sim: Mask", "Sim: Looping Swap Back",
          "Sim: Swap Texture Advection Slot 0 <==> Texture Advection_Sync Slot 0", "Sim: Swap Texture Velocity Slot 0 <==> Texture Velocity_Sync Slot 0"}},
        {"hard and soft reset",
         hard_and_soft,
         {"Simulator: Step", "Sim: Init 3D Textures", "Sim: Vorticles Init", "Sim: Looping Cache and Blend",
          "Sim: Mask", "Sim: Looping Swap Back"}},
    };
    for (const Case& k : cases) {
        c.settings.requests = k.requests;
        recorder.events.clear();
        c.profiler = recorder.interface();
        do_simulation(c, Draw_Mode::Export, 0.0);
        // Detaches the profiler right after the frame, because the interface refers to a recorder
        // that lives only in this test.
        c.profiler = {};
        std::vector<std::string> begun;
        for (const Zone_Event& e : recorder.events)
            if (e.begin && (e.name.starts_with("Sim: Swap") || e.name.starts_with("Simulator") ||
                            e.name.starts_with("Sim: Looping") || e.name.starts_with("Sim: Init") ||
                            e.name.starts_with("Sim: Vorticles") || e.name.starts_with("Sim: Copy") ||
                            e.name.starts_with("Sim: Mask")))
                begun.push_back(e.name);
        EXPECT_EQ(begun, k.zones) << k.what;
    }
    // The context is shared, so later tests need these back at their defaults. The checks above
    // are EXPECTs and do not return early, so these lines are reached even after a mismatch.
    c.exporting = false;
    c.settings.requests = {};
}

// The frame times its step and its render with the profiler's delayed GPU
// queries, read back at a later frame end: after two frames the frame end
// holds both step answers, and a frame that renders nothing (exporting)
// issues no render query. A run whose profiler asks for no GPU times (the
// command-line export) issues no query at all.
TEST_F(Frame_Gl, StepAndRenderCarryDelayedGpuTimes) {
    // A guard object, because the ASSERTs below return early on failure and the global profiler
    // state must still be closed.
    struct Profiler_Running {
        // No zones: only the delayed queries.
        Profiler_Running() { qprofiler::init_global_state(qprofiler::Flag_Gpu_Queries); }
        ~Profiler_Running() { qprofiler::fini_global_state(); }
    } profiler;
    Simulator_Context& c = ctx();
    set_up_emitter_scene(c);
    c.exporting = true;
    // This frame has to come first: the history must still be null after it, which can only be
    // checked before any query has been issued.
    qprofiler::set_flags(0);
    frame(c, true, false);
    EXPECT_EQ(qprofiler::gpu_query_history("Simulator: Step"), nullptr) << "no GPU times asked for";
    qprofiler::set_flags(qprofiler::Flag_Gpu_Queries);
    frame(c, true, false);
    frame(c, false, true);
    // Waits until the GPU is done, so that the query results are ready when end_frame collects
    // them and nothing is left pending.
    glFinish();
    qprofiler::end_frame(qprofiler::now()); // collects the two frames' answers
    const qprofiler::Gpu_Query_History* step = qprofiler::gpu_query_history("Simulator: Step");
    // ASSERT rather than EXPECT, since the next lines dereference the pointer.
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->sample_count, 2u);
    EXPECT_TRUE(step->pending.empty());
    EXPECT_GT(qprofiler::get_average_duration("Simulator: Step"), 0);
    EXPECT_EQ(qprofiler::gpu_query_history("Simulator: Render"), nullptr) << "nothing renders while exporting";

    c.exporting = false;
    // Clears the step request left by the last frame. The step zone is timed all the same, which
    // is why its count ends at 3.
    c.settings.requests = {};
    do_simulation(c, Draw_Mode::Export, 0.0); // renders nothing, yet opens the render zone
    glFinish();
    qprofiler::end_frame(qprofiler::now());
    const qprofiler::Gpu_Query_History* render = qprofiler::gpu_query_history("Simulator: Render");
    ASSERT_NE(render, nullptr);
    EXPECT_EQ(render->sample_count, 1u);
    EXPECT_TRUE(render->pending.empty());
    // Reads through the pointer fetched earlier, so this also relies on the history object staying
    // in place while new samples are added.
    EXPECT_EQ(step->sample_count, 3u);
}

} // namespace
