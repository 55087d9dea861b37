// The per-frame set-up: requests and clock, resolution and zero point,
// emitter and collider records, simulation words, camera and lights, the
// value copies and a whole frame over a small graph.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "graph/node_animation.h"
#include "graph/node_camera.h"
#include "graph/node_capture.h"
#include "graph/node_collider.h"
#include "graph/node_color_gradient.h"
#include "graph/node_emitter.h"
#include "graph/node_force_point.h"
#include "graph/node_light_point.h"
#include "graph/node_scene.h"
#include "graph/node_shape_primitive.h"
#include "graph/node_shading.h"
#include "graph/node_simulation.h"
#include "graph/node_skybox.h"
#include "graph/node_test_support.h"
#include "graph/node_volume.h"
#include "sim_setup/node_value_copies.h"
#include "sim_setup/simulator_setup.h"
#include "sim_setup/transforms.h"
#include "simulator/texture.h"

namespace {

using namespace graph;
using namespace graph_test;
using namespace sim_setup;
using simulator::Simulation_Looping_Mode;

// [SECTION] Requests, frame and clock

struct Frame_Case {
    // The command left pending for the set-up: 0 means none. In the cases below, 3 while paused
    // gives a single step, and 1 or 2 gives a reset, which is hard or soft depending on the loop
    // state.
    int64_t command;
    bool playing;
    // expected after the set-up
    bool hard, soft, step;
    // The loop's frame once the set-up has returned, so a step from 1 expects 2 here and a hard
    // reset expects 0.
    int64_t frame;
};

// Drives the clock without a graph. State, requests and loop live on between frames and between
// calls of run, so a test can run a few frames, change an input and go on from there. A fresh
// fixture has not had its first set-up, which forces a hard reset; tests that don't want that set
// setup_has_run themselves.
struct Clock_Fixture {
    Setup_State state;
    simulator::Step_Requests r;
    simulator::Loop_State l;
    Clock_Inputs in;
    // Each case supplies just the command and the playing flag; other inputs keep what the test
    // gave them. The command is also expected to be 0 after every frame, whether or not it led to
    // anything, so it can't act twice.
    void run(const std::vector<Frame_Case>& cases, const char* what) {
        for (size_t i = 0; i < cases.size(); ++i) {
            const Frame_Case& c = cases[i];
            state.pending_simulation_command = c.command;
            in.playing = c.playing;
            advance_requests_and_clock(in, state, r, l);
            EXPECT_EQ(r.hard_reset, c.hard) << what << " frame " << i;
            EXPECT_EQ(r.soft_reset, c.soft) << what << " frame " << i;
            EXPECT_EQ(r.step, c.step) << what << " frame " << i;
            EXPECT_EQ(l.frame, c.frame) << what << " frame " << i;
            EXPECT_EQ(state.pending_simulation_command, 0) << what << " frame " << i;
        }
    }
};

TEST(Setup_Clock, request_sequences) {
    {
        Clock_Fixture f; // the first set-up resets whatever the command; then play, step, reset
        f.l.loop_end = 120;
        // Playing steps from 0 to 1, pausing holds frame 1, and command 3 moves the paused clock
        // to 2. Commands 1 and 2 both bring it back to 0 with a hard reset, and a reset frame does
        // not step as well.
        f.run({{3, true, true, false, false, 0}, {0, true, false, false, true, 1}, {0, false, false, false, false, 1},
               {3, false, false, false, true, 2}, {1, true, true, false, false, 0}, {0, true, false, false, true, 1},
               {2, true, true, false, false, 0}},
              "not looping");
        EXPECT_EQ(f.l.time_in_seconds, 0.0); // the last hard reset restarts the clock
    }
    {
        Clock_Fixture f; // looping past loop_end: the soft reset stays soft
        f.in.looping_mode = Simulation_Looping_Mode::Loop_Simulation;
        f.l.loop_start = 60, f.l.loop_end = 120;
        f.state.setup_has_run = true;
        f.l.frame = 130;
        // The two stored times differ so that the check after the run can tell them apart: the
        // soft reset must take the cached 1.0 as its loop start time, not the previous 0.5.
        f.l.previous_loop_start_time = 0.5;
        f.l.cached_loop_start_time = 1.0;
        // Frame 130 lies past the loop end of 120, so command 1 rewinds to 121, the first frame
        // after the loop's first pass, instead of to 0. That keeps the frames simulated before the
        // loop.
        f.run({{1, true, false, true, false, 121}}, "soft");
        EXPECT_EQ(f.l.loop_start_time, 1.0);
    }
    {
        Clock_Fixture f; // repeat: the set-up that sees frame 128 resets
        f.in.looping_mode = Simulation_Looping_Mode::Repeat_Simulation;
        f.l.repeat_frames = 128;
        f.state.setup_has_run = true;
        // The repeat is tested against the frame before the step: at 127 the set-up still steps to
        // 128, and the next one finds 128 and resets to 0.
        f.l.frame = 127;
        f.run({{0, true, false, false, true, 128}, {0, true, true, false, false, 0}}, "repeat");
    }
    {
        Clock_Fixture f; // freeze stops the step and the clock unless looping
        f.state.setup_has_run = true;
        f.in.freeze_simulation = true;
        // Neither playing nor the single-step command 3 moves a frozen simulation, and the
        // commands are still used up.
        f.run({{0, true, false, false, false, 0}, {3, false, false, false, false, 0}}, "freeze");
        EXPECT_TRUE(f.r.freeze_simulation);
        EXPECT_EQ(f.l.time_in_seconds, 0.0);
        // Same fixture, still frozen, now looping: the frame has to advance from 0 to 1, because a
        // loop needs the clock to run even when the simulation is frozen.
        f.in.looping_mode = Simulation_Looping_Mode::Loop_Simulation;
        f.l.loop_end = 100;
        f.run({{0, true, false, false, true, 1}}, "freeze looping");
    }
    {
        Clock_Fixture f; // a frozen repeat never comes due: 25 frozen frames, no reset
        f.in.looping_mode = Simulation_Looping_Mode::Repeat_Simulation;
        f.in.freeze_simulation = true;
        f.l.repeat_frames = 10;
        f.state.setup_has_run = true;
        f.l.frame = 4;
        // 25 set-ups are more than twice the repeat length of 10, so a repeat that counted set-ups
        // instead of simulated frames would reset here. The frame stays at 4 and never reaches 10.
        f.run(std::vector<Frame_Case>(25, Frame_Case{0, true, false, false, false, 4}), "frozen repeat");
    }
    {
        Clock_Fixture f; // an export start's sync-state reset acts once, and only on a loop
        f.state.setup_has_run = true;
        f.in.looping_mode = Simulation_Looping_Mode::Loop_Simulation;
        f.l.loop_start = 60, f.l.loop_end = 120;
        // Frame 1 is far from the loop start at 60, so the request checked below can come from
        // this flag alone and not from the loop reaching its start.
        f.state.sync_state_reset_pending = true;
        f.run({{0, true, false, false, true, 1}}, "sync reset");
        EXPECT_TRUE(f.r.reset_sync_state);
        EXPECT_FALSE(f.state.sync_state_reset_pending);
        f.run({{0, true, false, false, true, 2}}, "after the sync reset");
        EXPECT_FALSE(f.r.reset_sync_state);
        // Without a loop the flag is dropped rather than kept: no request goes out, yet it must be
        // cleared, or it would fire later when looping is switched on.
        f.in.looping_mode = Simulation_Looping_Mode::No_Looping;
        f.state.sync_state_reset_pending = true;
        f.run({{0, true, false, false, true, 3}}, "no loop");
        EXPECT_FALSE(f.r.reset_sync_state);
        EXPECT_FALSE(f.state.sync_state_reset_pending);
    }
    {
        Clock_Fixture f; // a pending mode change forces a hard reset
        f.state.setup_has_run = true;
        // This flag sits in the requests, not in the set-up state. The set-up turns it into a hard
        // reset and clears it, so the reset happens once although no command was pending.
        f.r.hard_reset_pending = true;
        f.run({{0, true, true, false, false, 0}}, "mode change");
        EXPECT_FALSE(f.r.hard_reset_pending);
    }
    {
        Clock_Fixture f; // a time step of 0 never steps
        f.state.setup_has_run = true;
        f.in.timestep = 0;
        // Both reasons to step are present, playing and command 3, and still the frame and the
        // time stay at 0.
        f.run({{3, true, false, false, false, 0}}, "timestep 0");
        EXPECT_EQ(f.l.time_in_seconds, 0.0);
    }
}

TEST(Setup_Clock, loop_wraps_at_121_and_time_reverts) {
    Clock_Fixture f;
    const double region[2] = {1.0, 2.0};
    // The region is given in seconds and turned into frames at 60 per second: 1.0 becomes frame 60
    // and 2.0 becomes frame 120.
    set_loop_bounds(region, 60, f.l);
    EXPECT_EQ(f.l.loop_start, 60);
    EXPECT_EQ(f.l.loop_end, 120);
    f.in.looping_mode = Simulation_Looping_Mode::Loop_Simulation;
    f.in.blending_mode = simulator::Blending_Mode::First_Interval;
    f.in.playing = true;
    advance_requests_and_clock(f.in, f.state, f.r, f.l); // hard reset at start
    EXPECT_TRUE(f.r.hard_reset);
    // A value the clock never has: if the loop below skipped frame 60, the comparison with the
    // wrapped time would fail instead of passing by chance.
    double time_at_60 = -1;
    // The call above used up the first hard reset and left frame 0, so 121 playing calls end
    // exactly on frame 121.
    for (int i = 0; i < 121; ++i) {
        advance_requests_and_clock(f.in, f.state, f.r, f.l);
        // On its first arrival at the loop start the set-up captures the sync state and caches the
        // time. Blending must stay off in this pass; it comes on once the loop has wrapped.
        if (f.l.frame == 60) {
            time_at_60 = f.l.time_in_seconds;
            EXPECT_TRUE(f.r.capture_sync_state);
            EXPECT_TRUE(f.r.reset_sync_state);
            EXPECT_FALSE(f.r.blend_loop);
            EXPECT_EQ(f.l.cached_loop_start_time, time_at_60);
        }
        // Halfway through: the position is 90 - 60 = 30, and the blend is 30 / (120 - 60) = 0.5.
        if (f.l.frame == 90) {
            EXPECT_EQ(f.l.loop_position, 30);
            EXPECT_FLOAT_EQ(f.l.loop_blend, 0.5f);
            EXPECT_TRUE(f.r.show_sync_state);
            EXPECT_FALSE(f.r.capture_sync_state);
        }
    }
    // Both ends belong to the loop, so it is 61 frames long: frame 120 has position 60, and frame
    // 121 has (121 - 60) mod 61 = 0. The frame counter runs on to 121 while the display frame goes
    // back to 60 and the time returns to the very value it had there.
    ASSERT_EQ(f.l.frame, 121);
    EXPECT_EQ(f.l.loop_position, 0);
    EXPECT_EQ(f.l.loop_iteration, 1);
    EXPECT_EQ(f.l.loop_display_frame, 60);
    EXPECT_EQ(f.l.time_in_seconds, time_at_60);
    EXPECT_TRUE(f.r.reset_sync_state);
    // The captured state is reused after the wrap: it is reset from but not captured again, which
    // would replace the state of the first pass.
    EXPECT_FALSE(f.r.capture_sync_state);
    EXPECT_TRUE(f.r.blend_loop);
}

TEST(Setup_Clock, inverted_or_empty_loop_region_never_divides_by_zero) {
    for (auto region : {std::array{2.0, 1.0}, std::array{1.0, 1.0}}) {
        Clock_Fixture f;
        set_loop_bounds(region.data(), 60, f.l);
        // An end before the start is raised to the start: 2.0 to 1.0 seconds gives 120 and 120,
        // and 1.0 to 1.0 gives 60 and 60. The blend's divisor, end minus start, is then 0.
        EXPECT_EQ(f.l.loop_end, f.l.loop_start);
        f.in.looping_mode = Simulation_Looping_Mode::Loop_Simulation;
        f.state.setup_has_run = true;
        // Starts a few frames past the one-frame loop, so that the wrap is exercised as well as
        // the blend. Position and blend both have to come out as 0.
        f.l.frame = f.l.loop_start + 3;
        f.in.playing = true;
        advance_requests_and_clock(f.in, f.state, f.r, f.l);
        EXPECT_EQ(f.l.loop_position, 0);
        EXPECT_EQ(f.l.loop_blend, 0.0f);
    }
}

// [SECTION] Resolution and zero point

TEST(Setup_Domain, requested_resolution_and_zero_point) {
    Node_Set set;
    auto* sim = set.add<Node_Simulation>();
    // Requested sizes go up to the next multiple of 32, not to the nearest: 100 becomes 128 and
    // 129.9 becomes 160, although 128 is closer.
    sim->requested_num_voxels = {Integer{20}, Integer{100}, Integer{129.9}};
    sim->requested_voxel_size = 0.1;
    // The set-up acts on the requested size when this flag is up and lowers it afterwards, so one
    // request is applied once.
    sim->should_apply_new_resolution = true;
    apply_requested_resolution(*sim);
    EXPECT_EQ(sim->num_voxels[0].value, 32);
    EXPECT_EQ(sim->num_voxels[1].value, 128);
    EXPECT_EQ(sim->num_voxels[2].value, 160);
    EXPECT_FALSE(sim->should_apply_new_resolution);
    // Fresh sizes, so that the zero point is checked apart from the rounding above. 256 voxels of
    // 0.1 span 25.6 units, which puts Min at 0, Center at 12.8 and Max at 25.6.
    sim->num_voxels = {Integer{256}, Integer{256}, Integer{256}};
    sim->zero_position_x = Zero_Positioning::Min;
    sim->zero_position_y = Zero_Positioning::Center;
    sim->zero_position_z = Zero_Positioning::Max;
    update_zero_position(*sim);
    EXPECT_DOUBLE_EQ(sim->zero_position_in_units[0], 0);
    EXPECT_DOUBLE_EQ(sim->zero_position_in_units[1], 12.8);
    EXPECT_DOUBLE_EQ(sim->zero_position_in_units[2], 25.6);
}

// [SECTION] Records

TEST(Setup_Records, emitter_by_emission_type) {
    Node_Set set;
    auto* e = set.add<Node_Emitter>();
    // Three emission types on one emitter show which fields each fills. Replace sets strength,
    // maximum and tightness and leaves the rate 0; Add sets a rate and leaves strength and
    // tightness 0; No_Emission leaves the rate 0.
    e->temperature_emission_type = Component_Emission_Type::Replace;
    e->simple_temperature = 4100;
    e->temperature_max = 6000;
    e->fuel_emission_type = Component_Emission_Type::Add;
    e->simple_fuel_rate = 25;
    e->smoke_emission_type = Component_Emission_Type::No_Emission;
    // Duration and interval give a cycle of 0.5 + 0 = 0.5. The active share divides by the cycle
    // plus 0.001, so it is 0.5 / 0.501, just under 1 even for an emitter without a pause.
    e->burst_duration = 0.5;
    e->burst_interval = 0;
    e->show_emitter = true;
    e->shadow_caster = false;
    e->emitter_emit_light = false;
    e->emitter_emissive = {1, 1, 1};
    e->emitter_emissive_intensity = 3;
    simulator::Emitter r = emitter_record(*e);
    EXPECT_EQ(r.temperature_strength, 4100);
    EXPECT_EQ(r.temperature_rate, 0);
    EXPECT_EQ(r.temperature_max, 6000);
    EXPECT_EQ(r.temperature_tightness, 1.0f);
    // The node holds percent and the record a fraction: 25 becomes 0.25. The temperature strength
    // above is passed on unscaled.
    EXPECT_FLOAT_EQ(r.fuel_rate, 0.25f);
    EXPECT_EQ(r.fuel_max, 100000);
    EXPECT_EQ(r.fuel_strength, 0);
    EXPECT_EQ(r.fuel_tightness, 0);
    EXPECT_EQ(r.smoke_rate, 0);
    EXPECT_EQ(r.smoke_max, 100000);
    EXPECT_FLOAT_EQ(r.emit_pulse_cycle, 0.5f);
    EXPECT_FLOAT_EQ(r.emit_pulse_active, float(0.5 / 0.501));
    // A shown emitter gives 3, that is bits 1 and 2, even with shadow and light switched off.
    // Hidden but with those two on, it gives 2 further down, so bit 1 belongs to showing alone.
    EXPECT_EQ(r.flags, 3u);
    // The emissive colour is multiplied by its intensity, 1 * 3 = 3, but only while the emitter
    // emits light; with the switch off the record holds 0 whatever the node says.
    EXPECT_EQ((std::array{r.emitter_emissive[0], r.emitter_emissive[1], r.emitter_emissive[2]}),
              (std::array{0.f, 0.f, 0.f}));
    e->show_emitter = false;
    e->shadow_caster = true;
    e->emitter_emit_light = true;
    r = emitter_record(*e);
    EXPECT_EQ(r.flags, 2u);
    EXPECT_EQ(r.emitter_emissive[1], 3.f);
}

TEST(Setup_Records, collider_flags) {
    Node_Set set;
    auto* c = set.add<Node_Collider>();
    struct Case { bool collide, light, shadow, show; uint32_t flags; };
    // Collisions alone give 8. Light and shadow together add 4 + 2, making 14 with collisions.
    // Showing alone gives 1 + 2 = 3, so bit 2 is also set for a collider that is merely visible.
    for (Case k : {Case{true, true, true, false, 14}, Case{false, false, false, true, 3}, Case{true, false, false, false, 8},
                   Case{false, false, false, false, 0}}) {
        c->do_collisions = k.collide, c->collider_emit_light = k.light, c->shadow_caster = k.shadow,
        c->show_collider = k.show;
        EXPECT_EQ(collider_record(*c).flags, k.flags) << k.collide << k.light << k.shadow << k.show;
    }
}

TEST(Setup_Records, simulation_words) {
    Node_Set set;
    auto* sim = set.add<Node_Simulation>();
    // The node's time step is a rate per second, so 60 becomes a dt of 1/60.
    sim->timestep = 60;
    sim->adv_mode = true;
    // The cooling is percent lost per second, turned into the factor for one step: 0.89 to the
    // power 1/60. Sixty steps multiply to 0.89 again, so the result doesn't depend on the step
    // rate.
    sim->adv_parameters.temperature_cooling = 11;
    sim->num_voxels = {Integer{128}, Integer{128}, Integer{256}};
    sim->simulation_mode = Simulation_Mode::Colored_Smoke;
    // Different percentages show which parameter feeds which component: in coloured smoke the
    // first component takes the smoke flow, 0.5, and the second and fourth take the colour flow,
    // 0.2.
    sim->adv_parameters.smoke_advection_flow = 50;
    sim->adv_parameters.color_advection_flow = 20;
    sim->disable_sticky_colliders = true;
    simulator::Simulation_Uniforms u{};
    // The frame number needs more than 32 bits on purpose: the word keeps the low 32, so 2^32 + 7
    // arrives as 7.
    fill_simulation_words(*sim, false, (int64_t(1) << 32) + 7, u);
    EXPECT_FLOAT_EQ(u.sim_dt, 1.0f / 60);
    EXPECT_FLOAT_EQ(u.sim_temperature_cooling, float(std::pow(1 - 0.11, 1.0 / 60)));
    // The words hold one less than the node's voxel count on each axis, so 128 becomes 127 and 256
    // becomes 255.
    EXPECT_EQ((std::array{u.sim_num_voxels[0], u.sim_num_voxels[1], u.sim_num_voxels[2]}), (std::array{127, 127, 255}));
    EXPECT_EQ((std::array{u.sim_advection_flow[0], u.sim_advection_flow[1], u.sim_advection_flow[3]}),
              (std::array{0.5f, 0.2f, 0.2f}));
    EXPECT_EQ(u.frame, 7);
    // The node's switch is on in both calls, yet the bit is expected clear here. The later call,
    // which passes true and runs in Combustion, expects it set.
    EXPECT_EQ(u.sim_flags & simulator::simulation_flag_disable_sticky_colliders, 0u);
    sim->simulation_mode = Simulation_Mode::Combustion;
    // With fuel advection off, the third component must be 0 even though a flow of 70 is set.
    sim->adv_parameters.advect_fuel = false;
    sim->adv_parameters.fuel_advection_flow = 70;
    sim->timestep = 0; // no step: dt 0, never infinite
    // Fills the same record again, so the zeros expected below must be written by this call and
    // can't be left over from a fresh record.
    fill_simulation_words(*sim, true, 0, u);
    EXPECT_EQ(u.sim_advection_flow[2], 0.f);
    EXPECT_EQ(u.sim_dt, 0.f);
    EXPECT_TRUE(std::isfinite(u.sim_temperature_cooling));
    EXPECT_NE(u.sim_flags & simulator::simulation_flag_disable_sticky_colliders, 0u);
}

// [SECTION] Lights and camera

TEST(Setup_Camera, scales_and_matrices) {
    Node_Set set;
    auto* cam = set.add<Node_Camera>();
    auto ctx = std::make_unique<simulator::Simulator_Context>();
    auto& s = ctx->settings;
    s.domain.voxel_size = 0.1f;
    // 100 voxels of 0.1 make a domain 10 units wide, so a zero position of 5 is its middle. This
    // makes the translation checked further down cancel to 0.
    s.num_voxels = {100, 100, 100};
    for (float& z : s.domain.zero_position_in_units) z = 5; // centre
    ctx->opaque_scale = 1;
    ctx->textures[size_t(simulator::Texture_Name::Render_Opaque)].size = {160, 90, 0};
    // With 90 degrees the half-width at distance 1 is tan(45) = 1. That is why the right vector
    // keeps length 1 and the up vector gets the inverse of the aspect, 9/16.
    cam->field_of_view = 90;
    cam->position = {0, 0, 0};
    cam->forward = {0, 1, 0}, cam->right = {1, 0, 0}, cam->up = {0, 0, 1};
    cam->projection = Camera_Projection::Perspective;
    s.camera_aspect = s.viewport_aspect = 16.0f / 9;
    do_setup_camera(*ctx, *cam, 160, 90, 0.5f, 0.5f);
    const auto& c = s.camera;
    EXPECT_NEAR(c.cam_r[0], 1, 1e-6);
    EXPECT_NEAR(c.cam_u[2], 9.0 / 16, 1e-6);
    // The shading record, whose vectors the raymarch's rays come from,
    // holds the same camera (an export job's, not the viewport's).
    EXPECT_EQ(s.shading.cam_f, (std::array{0.f, 1.f, 0.f}));
    EXPECT_EQ(s.shading.cam_r, (std::array{c.cam_r[0], c.cam_r[1], c.cam_r[2]}));
    EXPECT_EQ(s.shading.cam_u, (std::array{c.cam_u[0], c.cam_u[1], c.cam_u[2]}));
    EXPECT_EQ(s.shading.cam_pos, (std::array{0.f, 0.f, 0.f}));
    EXPECT_FALSE(s.shading.use_orthographic);
    EXPECT_EQ((std::array{c.camera_position[0], c.camera_position[1], c.camera_position[2]}), (std::array{0.f, 0.f, 0.f}));
    // The last column of that row is 0 because the camera stands at the origin; with another
    // position the view's translation would show up here.
    EXPECT_EQ(c.view_projection[3 * 4 + 3], 0.f); // perspective: row 3 is (0, 0, -1, 0) before the view
    // One unit is 1 / 0.1 = 10 voxels.
    EXPECT_NEAR(c.world_to_voxel[0], 10, 1e-5);
    EXPECT_NEAR(c.world_to_voxel[12], 0, 1e-5); // (Z - N h / 2) / h = 0

    // A square camera in a viewport twice as wide as high: the vertical extent stays at 1 / 1 = 1
    // and the horizontal one is widened by 2 / 1 = 2, so the picture isn't stretched.
    s.camera_aspect = 1, s.viewport_aspect = 2;
    do_setup_camera(*ctx, *cam, 160, 90, 0.5f, 0.5f);
    EXPECT_NEAR(c.cam_r[0], 2, 1e-6);
    EXPECT_NEAR(c.cam_u[2], 1, 1e-6);

    cam->projection = Camera_Projection::Orthographic;
    cam->orthographic_width = 4;
    cam->display_resolution = {Integer{160}, Integer{90}};
    s.camera_aspect = s.viewport_aspect = 16.0f / 9;
    do_setup_camera(*ctx, *cam, 160, 90, 0.5f, 0.5f);
    // The right vector keeps length 1 rather than growing with the width of 4; the width travels
    // separately in the shading record.
    EXPECT_NEAR(c.cam_r[0], 1, 1e-6);
    EXPECT_TRUE(c.use_orthographic);
    EXPECT_TRUE(s.shading.use_orthographic);
    EXPECT_EQ(s.shading.orthographic_width, 4.f);
    // P has no perspective row: the view-projection keeps (0, 0, 0, 1) as its last row.
    EXPECT_EQ(c.view_projection[3], 0.f);
    // Matrices are stored column by column, so elements 3 and 15 are the first and last entries of
    // the last row, just as element 12 above is the x translation.
    EXPECT_EQ(c.view_projection[15], 1.f);
}

TEST(Setup_Lights, point_light_record) {
    Node_Set set;
    auto* p = set.add<Node_Light_Point>();
    p->light_position = {1, 2, 3};
    p->light_intensity = 2;
    base::Context& tc = base::context();
    // The function receives the common node part, not the light type, so it has to find the type
    // itself. The record's type field then tells a reader which member holds the values, here
    // point.
    simulator::Light_Data d = light_data_from_node(&p->node, tc);
    EXPECT_EQ(d.type, simulator::Light_Type::Point);
    EXPECT_EQ((std::array{d.point.position[0], d.point.position[1], d.point.position[2]}), (std::array{1.f, 2.f, 3.f}));
    EXPECT_EQ(d.point.intensity, 2.f);
}

// [SECTION] Value copies

// Gives every scalar of the rule sources a distinct value, applies the
// copy, and finds each value, converted, at its target.
template <class Source, class Target>
void check_table(const char* what, Source& source, std::span<const Copy_Rule> rules, void (*copy)(const Source&, Target&),
                 double h = 1) {
    const Type_Info& type = type_of<Source>();
    std::vector<Scalar_Ref> scalars;
    // Values run 1.25, 2.25, 3.25 and so on. They differ so that a copy from a neighbouring field
    // is noticed, and their fraction tells a truncated value from one copied as it is.
    double next = 1;
    for (const Copy_Rule& r : rules) {
        size_t offset = 0;
        // Looks the rule's source up by name and yields its byte offset from the start of the
        // source. A failed assertion leaves this helper only, so the caller's remaining tables are
        // still checked.
        const Field_Info* f = find_field(type, r.source, &offset);
        ASSERT_NE(f, nullptr) << what << " " << r.source;
        scalars.clear();
        // Breaks arrays and nested types into single scalars with their offsets, so one rule can
        // cover a whole colour or vector.
        flatten_scalars(*f->type, offset, &scalars);
        for (const Scalar_Ref& s : scalars) {
            // Small kinds can't hold the running value: a bool gets 1, and a byte cycles through 1
            // to 3, so with next at 4 it gets 4 mod 3 + 1 = 2. These are nonzero but may repeat.
            const double v = s.kind == Scalar_Kind::Bool ? 1 : s.kind == Scalar_Kind::U8 ? double(int(next) % 3 + 1) : next + 0.25;
            write_scalar(reinterpret_cast<char*>(&source) + s.offset, s.kind, v);
            next += 1;
        }
    }
    // On the heap because the blocks can be large. It is filled after all sources are written, so
    // rules that share a source or a target see the final values.
    auto target = std::make_unique<Target>();
    copy(source, *target);
    for (const Copy_Rule& r : rules) {
        size_t offset = 0;
        const Field_Info* f = find_field(type, r.source, &offset);
        scalars.clear();
        flatten_scalars(*f->type, offset, &scalars);
        for (size_t i = 0; i < scalars.size(); ++i) {
            // Reads the value back instead of remembering what was written, since an integer
            // source can't keep the .25 and the copy sees only what the field really holds.
            double v = read_scalar(reinterpret_cast<const char*>(&source) + scalars[i].offset, scalars[i].kind);
            switch (r.op) {
            case Copy_Op::Percent: v *= 0.01; break;
            // The exponent 2.2 applies to the first three scalars; a fourth one passes through
            // unchanged. The power is taken in float to round as a float copy does.
            case Copy_Op::Gamma: v = i < 3 ? std::pow(float(v), 2.2f) : v; break;
            case Copy_Op::Truncate: v = std::trunc(v); break;
            case Copy_Op::Round: v = std::round(v); break;
            // Divides by the voxel size the caller gave, which is 1 if none was passed.
            case Copy_Op::Per_Voxel: v /= h; break;
            case Copy_Op::Plus_Milli: v += 0.001; break;
            case Copy_Op::Copy: break;
            }
            // A rule names the offset of its first target element only. The others follow without
            // gaps, so the width of the target kind, 8, 1 or 4 bytes, is the stride to element i.
            const size_t size = r.target_kind == Scalar_Kind::F64 || r.target_kind == Scalar_Kind::I64   ? 8
                                : r.target_kind == Scalar_Kind::Bool || r.target_kind == Scalar_Kind::U8 ? 1
                                                                                                         : 4;
            const double got = read_scalar(reinterpret_cast<const char*>(target.get()) + r.target_offset + i * size,
                                           r.target_kind);
            // A float target can't hold the double exactly, so the expected value is rounded the
            // same way first. The tolerance is relative, which means an expected 0 must be matched
            // exactly.
            const double want = r.target_kind == Scalar_Kind::F32 ? double(float(v)) : v;
            EXPECT_NEAR(got, want, std::abs(want) * 1e-6) << what << " " << r.source << " -> " << r.target_name << "[" << i << "]";
        }
    }
}

TEST(Setup_Copies, every_rule_reaches_its_target) {
    Node_Set set;
    auto* shading = set.add<Node_Shading>();
    check_table<Node_Shading_adv_parameters, simulator::Shading_Environment_Block>(
        "chosen", shading->adv_parameters, shading_chosen_rules(), [](const Node_Shading_adv_parameters& p, auto& env) {
            // The rules describe the advanced parameters, but the copy function takes a node. The
            // values go into a default node with advanced mode on, so a copy that picked another
            // parameter set would miss them.
            Node_Shading n{};
            n.adv_mode = true;
            n.adv_parameters = p;
            copy_shading_environment(n, env);
        });
    check_table<Node_Shading, simulator::Shading_Environment_Block>("environment", *shading, shading_environment_rules(),
                                                                    copy_shading_environment);
    check_table<Node_Shading, simulator::Mode_Shading_Values>("mode", *shading, mode_shading_rules(), copy_mode_shading);
    check_table<Node_Skybox, simulator::Shading_Environment_Block>("sky", *set.add<Node_Skybox>(), skybox_rules(),
                                                                   copy_skybox);
    check_table<Node_Ground, simulator::Shading_Environment_Block>("ground", *set.add<Node_Ground>(), ground_rules(),
                                                                   copy_ground);
    check_table<Node_Volume, simulator::Volume_Values>("volume", *set.add<Node_Volume>(), volume_rules(),
                                                       [](const Node_Volume& v, simulator::Volume_Values& out) {
                                                           // copy_volume writes into a whole settings block. A
                                                           // temporary block is used and just its volume part
                                                           // handed back, which is the part the rules' offsets
                                                           // refer to.
                                                           auto s = std::make_unique<simulator::Simulation_Settings_Block>();
                                                           copy_volume(v, *s);
                                                           out = s->volume;
                                                       });
    auto* sim = set.add<Node_Simulation>();
    check_table<Node_Simulation, simulator::Domain_Values>("domain", *sim, domain_rules(), copy_domain);
    check_table<Node_Simulation, simulator::Particle_Physics_Values>("physics", *sim, particle_physics_rules(),
                                                                     copy_particle_physics);
    check_table<Node_Simulation, simulator::Simulation_Uniforms>("simulation", *sim, simulation_rules(),
                                                                 copy_simulation_words);
    // The words take the advanced parameters or the remapped ones, as the
    // simulation's mode says.
    using Chosen_Copy = void (*)(const Node_Simulation_adv_parameters&, simulator::Simulation_Uniforms&);
    // Neither function captures anything, so both convert to plain function pointers that
    // check_table can take. They differ in the mode and in the parameter set that receives the
    // values, and the other set keeps its defaults.
    const Chosen_Copy chosen_copies[] = {
        [](const Node_Simulation_adv_parameters& p, simulator::Simulation_Uniforms& u) {
            Node_Simulation n{};
            n.adv_mode = true;
            n.adv_parameters = p;
            copy_simulation_words(n, u);
        },
        [](const Node_Simulation_adv_parameters& p, simulator::Simulation_Uniforms& u) {
            Node_Simulation n{};
            n.adv_mode = false;
            n.remap_parameters = p;
            copy_simulation_words(n, u);
        },
    };
    // The same rules and the same source serve both copies. check_table starts its values anew on
    // each call, so the second pass doesn't depend on the first.
    for (const Chosen_Copy copy : chosen_copies)
        check_table<Node_Simulation_adv_parameters, simulator::Simulation_Uniforms>(
            "simulation chosen", sim->adv_parameters, simulation_chosen_rules(), copy);
    check_table<Node_Capture, simulator::Render_Node_Values>("render", *set.add<Node_Capture>(), render_node_rules(),
                                                             copy_render_node);
    check_table<Node_Emitter, simulator::Emitter_Particle_Settings>("particles", *set.add<Node_Emitter>(),
                                                                    emitter_particle_rules(), copy_emitter_particle_values);
}

// [SECTION] A whole frame

struct Frame_Graph {
    // The smallest graph a set-up accepts, with everything a frame needs around it. State and
    // context outlive each run, so repeated runs behave as consecutive frames: the first is a hard
    // reset and the next ones step.
    Node_Set set;
    Graph_Context graph;
    Node_Simulation* sim;
    Node_Volume* volume;
    Node_Scene* scene;
    Node_Shading* shading;
    Node_Capture* render;
    Node_Camera* camera;
    Project_Inputs project;
    View_Inputs view;
    Setup_State state;
    std::unique_ptr<simulator::Simulator_Context> ctx = std::make_unique<simulator::Simulator_Context>();

    // Puts a new node into the set and also lists it in the graph; a node missing from the list,
    // like the camera, isn't part of the graph.
    template <class T> T* add() {
        T* n = set.add<T>();
        graph.nodes.push_back(&n->node);
        return n;
    }
    Frame_Graph() {
        sim = add<Node_Simulation>();
        volume = add<Node_Volume>();
        scene = add<Node_Scene>();
        shading = add<Node_Shading>();
        render = add<Node_Capture>();
        camera = set.add<Node_Camera>(); // the project's default camera, outside the graph
        // Simulation feeds Volume, Volume and Shading feed Scene, and Scene feeds the render node.
        // Tests hang their extra nodes on this chain.
        link(sim, "Simulation", volume, "Simulation");
        link(volume, "Rendering", scene, "Rendering");
        link(shading, "Shading", scene, "Shading");
        link(scene, "Scene", render, "Scene");
        project.graph = &graph;
        project.viewport_camera = &camera->node;
        project.playing = true;
        // The two sizes overlap on purpose: 800 by 400 against 640 by 480 gives a display size of
        // 640 by 400, the smaller value on each axis, and the viewport alone gives an aspect of 2.
        view.viewport_width = 800, view.viewport_height = 400;
        view.overlay_width = 640, view.overlay_height = 480;
    }
    // The nodes come from the set and the graph merely lists them, so the list is emptied before
    // the graph is destroyed.
    ~Frame_Graph() { graph.nodes.clear(); }
    void run(Draw_Mode mode = Draw_Mode::Raytracer) {
        do_simulation_setup(project, view, state, *ctx, mode, base::context());
    }
};

TEST(Setup_Frame, emitters_follow_the_simulation_inputs_and_particle_settings_agree) {
    Frame_Graph g;
    // e1 is added first but linked second. That separates the order of links, which must decide
    // the emitter index, from the order in the graph's node list.
    auto* e1 = g.add<Node_Emitter>();
    auto* e2 = g.add<Node_Emitter>();
    auto* collider = g.add<Node_Collider>();
    auto* point = g.add<Node_Force_Point>();
    auto* light = g.add<Node_Light_Point>();
    auto* gradient = g.add<Node_Color_Gradient>();
    e2->simple_temperature = 1234;
    e2->temperature_emission_type = Component_Emission_Type::Replace;
    e1->divergence_rnd_seed.value = 7;
    link(e2, "Emitter", g.sim, "Emitters"); // linked first: index 0 everywhere
    link(e1, "Emitter", g.sim, "Emitters");
    link(collider, "Collider", g.sim, "Colliders");
    link(point, "Force", e1, "Forces");
    link(light, "Light", g.shading, "Lights");
    // The parameter has no input until it is exposed, so this must come before the link to its
    // pin.
    expose_parameter_pin(&e2->node, "particles_initial_color");
    link(gradient, "Color", e2, "Initial color");
    // The first set-up resets even though a single step is pending, and the command counts as
    // used.
    g.state.pending_simulation_command = command_step_once;
    g.run();

    const auto& s = g.ctx->settings;
    EXPECT_TRUE(s.requests.hard_reset); // first set-up
    EXPECT_EQ(g.state.pending_simulation_command, 0);
    ASSERT_EQ(s.simulation_uniforms.emitter_count, 2);
    EXPECT_EQ(s.simulation_uniforms.emitter[0].temperature_strength, 1234);
    EXPECT_EQ(s.simulation_uniforms.emitter[1].divergence_rnd_seed, 7);
    ASSERT_EQ(s.particles.emitter_particle_settings.size(), 2u);
    EXPECT_EQ(s.particles.emitter_particle_settings[0].simple_temperature, 1234);
    EXPECT_TRUE(s.particles.emitter_particle_settings[0].has_initial_color_table);
    EXPECT_FALSE(s.particles.emitter_particle_settings[1].has_initial_color_table);
    EXPECT_TRUE(gradient->ready);
    // Emitters share one list of forces, each with a start and a count. Emitter 0 has none, so
    // emitter 1's range begins at 0 and holds the one force linked to it.
    EXPECT_EQ(s.simulation_uniforms.emitter[0].num_forces, 0);
    EXPECT_EQ(s.simulation_uniforms.emitter[1].start_forces, 0);
    EXPECT_EQ(s.simulation_uniforms.emitter[1].num_forces, 1);
    EXPECT_EQ(s.forces.size(), 1u);
    EXPECT_EQ(s.render_emitters.emitter_count, 2);
    EXPECT_EQ(s.render_emitters.emitter[0].temperature_strength, 0); // not copied for the renderer
    EXPECT_EQ(s.collider_uniforms.collider_count, 1);
    EXPECT_EQ(g.ctx->shading_environment.lights.size(), 1u);
    EXPECT_TRUE(g.ctx->shading_environment.shading_present);
    EXPECT_FLOAT_EQ(s.camera_aspect, 2.0f);
    EXPECT_EQ(s.image_size, (std::array<int64_t, 2>{800, 400}));
    EXPECT_EQ(s.display_size, (std::array<int64_t, 2>{640, 400}));

    // A disabled emitter drops out of both lists alike.
    e2->node.disabled = true;
    g.run();
    // e1 moves up to index 0, recognised by its seed 7. Both lists use the same index for an
    // emitter, so one that dropped the entry alone would pair the wrong settings.
    ASSERT_EQ(s.simulation_uniforms.emitter_count, 1);
    ASSERT_EQ(s.particles.emitter_particle_settings.size(), 1u);
    EXPECT_EQ(s.simulation_uniforms.emitter[0].divergence_rnd_seed, 7);
    EXPECT_EQ(s.particles.emitter_particle_settings[0].divergence_rnd_seed, 7);
    e2->node.disabled = false;
    // Brings the emitter back and returns the clock to 0, so the next run is exactly the first
    // step.
    g.state.pending_simulation_command = command_hard_reset;
    g.run();

    // The next frame plays one step; a mode change then forces a hard reset.
    g.run();
    EXPECT_TRUE(s.requests.step);
    EXPECT_EQ(s.loop.frame, 1);
    // The particle passes and the render chains read the same frame.
    EXPECT_EQ(s.render_chain.time_in_seconds, s.loop.time_in_seconds);
    EXPECT_FLOAT_EQ(float(s.render_chain.time_in_seconds), 1.0f / 60);
    // These parts of the settings hold their own copies for different passes. The checks compare
    // the copies with each other rather than with fixed numbers, so they hold if the defaults
    // change.
    EXPECT_EQ(s.particles.camera.camera_position[0], s.camera.camera_position[0]);
    EXPECT_EQ(s.particles.voxel_size, s.domain.voxel_size);
    EXPECT_EQ(s.lighting.lighting_quality_multiplier, s.lighting_divider);
    // The lighting passes see this frame's lights and Shading values.
    const auto& env = g.ctx->shading_environment;
    ASSERT_EQ(s.lighting.lights.size(), 1u);
    EXPECT_EQ(s.lighting.lights[0].type, env.lights[0].type);
    EXPECT_TRUE(s.lighting.shading_present);
    EXPECT_EQ(s.lighting.shadowing_intensity, env.shadowing_intensity);
    EXPECT_EQ(s.lighting.max_shadow_density, env.max_shadow_density);
    EXPECT_EQ(s.lighting.mopf_octaves, int32_t(env.mopf_octaves));
    EXPECT_EQ(s.lighting.zero_position_in_units[2], s.domain.zero_position_in_units[2]);
    // No command is given: the set-up notices the changed mode itself and resets within the same
    // call, which brings the frame from 1 back to 0.
    g.sim->simulation_mode = Simulation_Mode::Colored_Smoke;
    g.run();
    EXPECT_TRUE(s.requests.hard_reset);
    EXPECT_EQ(s.loop.frame, 0);
}

// A set-up that stops at its node check acts on nothing: last frame's
// reset and step are not carried out again, the clock stands and the
// pending command waits for a set-up that gets through.
TEST(Setup_Frame, a_set_up_stopped_by_its_node_check_leaves_no_request_behind) {
    struct Case {
        const char* what;
        void (*stop)(Frame_Graph&);
    };
    // One case lacks a needed node and the other has one too many; both must end the set-up in the
    // same way.
    const Case cases[] = {
        {"render node off", [](Frame_Graph& g) { g.render->node.disabled = true; }},
        {"second scene node", [](Frame_Graph& g) { g.add<Node_Scene>(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Frame_Graph g;
        g.run(); // the first set-up's hard reset
        g.run(); // a playing step
        const auto& s = g.ctx->settings;
        // Makes sure there is a step request left over from last frame, since otherwise the checks
        // that it gets cleared would prove nothing.
        ASSERT_TRUE(s.requests.step);
        c.stop(g);
        g.state.pending_simulation_command = command_hard_reset;
        g.run();
        EXPECT_FALSE(s.requests.hard_reset);
        EXPECT_FALSE(s.requests.soft_reset);
        EXPECT_FALSE(s.requests.step);
        EXPECT_FALSE(s.requests.looping_step || s.requests.capture_sync_state || s.requests.reset_sync_state ||
                     s.requests.blend_loop);
        EXPECT_EQ(s.loop.frame, 1);
        // The reset asked for is still pending, so it takes effect once the graph is in order
        // again.
        EXPECT_EQ(g.state.pending_simulation_command, command_hard_reset);
    }
}

// Sizes and widths whose range is only a slider range can be typed as 0:
// their reciprocals become 0, never an infinity that wipes the fields.
TEST(Setup_Frame, reciprocals_of_parameters_typed_as_zero_stay_finite) {
    Frame_Graph g;
    g.sim->turbulence_size = 0;
    g.scene->edge_detect_ramp = 0;
    g.render->derivative_normal_low = g.render->derivative_normal_med = g.render->derivative_normal_high = 0;
    g.shading->flames_translucency_active = true; // the branch that takes the width's reciprocal
    g.shading->flames_translucency_width = 0;
    g.volume->modulations[0].active = true;
    g.volume->modulations[0].noise_size = 0;
    g.run();
    const auto& s = g.ctx->settings;
    struct Value {
        const char* what;
        float value;
    };
    for (const Value& v : {Value{"turbulence size", s.simulation_uniforms.sim_turbulence_size},
                           Value{"edge ramp", s.render_values.secondary.edge_detect_ramp},
                           Value{"noise size", s.render_values.masking.modulation_noise_size[0]},
                           Value{"translucency width", s.shading.translucency_scale},
                           Value{"low frequencies", s.shading.derivative_normal_low},
                           Value{"medium frequencies", s.shading.derivative_normal_med},
                           Value{"high frequencies", s.shading.derivative_normal_high}})
        EXPECT_EQ(v.value, 0.0f) << v.what;
    // The counterpart with an ordinary value: 4 gives 1/4 = 0.25, so the zeros above come from the
    // zero input and not from a field that is never filled.
    g.sim->turbulence_size = 4;
    g.run();
    EXPECT_EQ(s.simulation_uniforms.sim_turbulence_size, 0.25f);
}

TEST(Setup_Frame, emitter_shapes_use_the_quaternion_override_for_one_frame) {
    Frame_Graph g;
    auto* e = g.add<Node_Emitter>();
    auto* prim = g.add<Node_Shape_Primitive>();
    auto* mask = g.add<Node_Shape_Primitive>();
    prim->shape_active = mask->shape_active = true;
    link(e, "Emitter", g.sim, "Emitters");
    link(prim, "Shape", e, "Shapes");
    link(mask, "Shape", g.volume, "Mask Shapes");
    g.sim->voxel_size = 0.5;
    e->rotation = {0, 0, 0};
    e->use_q_rotation = true;
    e->q_rotation = {0, 0, 0, 1}; // w, x, y, z: half a turn about Z
    g.run();
    const auto& s = g.ctx->settings;
    ASSERT_EQ(s.ops_emit.size(), 1u);
    EXPECT_EQ(s.simulation_uniforms.emitter[0].num_shapes, 1);
    EXPECT_EQ(s.render_emitters.emitter[0].num_shapes, 1);
    // The node's quaternion has w first and the record has it last: (0, 0, 0, 1) on the node lands
    // with its 1 in rot[2], the z part.
    EXPECT_NEAR(s.ops_emit[0].rot[2], 1, 1e-6);
    // Using the override switches it off on the node. The second run therefore takes the plain
    // rotation of 0 and yields the identity, with the 1 in rot[3], the w part.
    EXPECT_FALSE(e->use_q_rotation);
    g.run();
    EXPECT_NEAR(s.ops_emit[0].rot[3], 1, 1e-6);
    ASSERT_EQ(s.ops_masks.size(), 1u);
    // The mask shapes have their own list, described by a start and a count: it begins at 0 and
    // holds one shape.
    EXPECT_EQ(s.mask_start_count, (std::array<int32_t, 2>{0, 1}));
    // Shape sizes are recorded in voxels, so the radius is divided by the voxel size of 0.5 and
    // doubles.
    EXPECT_FLOAT_EQ(s.ops_masks[0].params[0], float(mask->sphere_radius / 0.5));
    EXPECT_EQ(s.shape_limit, 20);
}

TEST(Setup_Frame, import_settings_reach_its_animation_record) {
    Frame_Graph g;
    auto* import = g.add<Node_Animation>();
    import->masks[2].mode = Animation_Mask_Mode::Skinned_Meshes;
    import->masks[2].ref_value = 0.4;
    import->masks[3].skinned_selected_nodes["bone"] = true;
    import->position = {1, 2, 3};
    import->render_as_polygons = true;
    import->original_fps.value = 24;
    g.run();
    const auto& s = g.ctx->settings;
    // The settings point at the context's record rather than holding a copy, so the reference
    // taken here shows the result of each later run.
    ASSERT_EQ(s.animation, &g.ctx->animation_data);
    const auto& a = g.ctx->animation_data;
    EXPECT_TRUE(s.has_animation && a.has_animation);
    // The node counts its masks from 0 and the record's names count from 1, so masks[2] arrives as
    // mask3 and masks[3] as masks4.
    EXPECT_EQ(a.mask3_mode, Animation_Mask_Mode::Skinned_Meshes);
    EXPECT_FLOAT_EQ(a.mask3_ref_value, 0.4f);
    // The record points at the node's own selection, so it stays valid only as long as the node
    // does.
    EXPECT_EQ(a.selected_skinned_mesh_masks4, &import->masks[3].skinned_selected_nodes);
    EXPECT_EQ(a.post_position[2], 3.f);
    EXPECT_EQ(a.original_fps, 24.f);
    EXPECT_TRUE(a.render_as_polygons);
    EXPECT_TRUE(s.render_chain.render_as_polygons);
    g.project.show_shapes = false; // hidden with the other shapes
    g.run();
    // Hiding shapes affects what is drawn this frame, not the import's own setting: the record
    // still says polygons while the render chain says no.
    EXPECT_TRUE(a.render_as_polygons);
    EXPECT_FALSE(s.render_chain.render_as_polygons);
    g.project.show_shapes = true;
    import->render_as_polygons = false;
    g.run();
    EXPECT_FALSE(a.render_as_polygons);
    EXPECT_FALSE(s.render_chain.render_as_polygons);
    import->node.disabled = true;
    g.run();
    // Without an active import the pointer becomes null and both flags go down. Readers must test
    // the flag, because the record's other fields keep their old values.
    EXPECT_FALSE(s.has_animation);
    EXPECT_EQ(s.animation, nullptr);
    EXPECT_FALSE(a.has_animation);
    EXPECT_EQ(a.post_position[2], 3.f); // the rest stays as it was
}

TEST(Setup_Frame, raymarch_values_follow_the_quality_in_use) {
    Frame_Graph g;
    auto* gradient = g.add<Node_Color_Gradient>();
    expose_parameter_pin(&g.shading->node, "flames_Ramp_color");
    link(gradient, "Color", g.shading, "Fire color");
    g.render->six_points_black_background = true;
    // The viewport: lighting quality 0, shape anti-aliasing on; the export
    // quality: lighting quality 1, anti-aliasing off.
    g.view.lighting_quality = 0;
    g.view.quality.SDF_aa = 1;
    g.project.export_lighting_quality = 1;
    g.project.export_quality.SDF_aa = 0;
    struct Case {
        Draw_Mode mode;
        int32_t multiplier;
        bool fxaa;
    };
    // The multiplier falls as the quality rises: 0 gives 4, 1 gives 2, and 2 or more gives 1.
    // Preview expects the same as Export, so it must read the project's export quality and not the
    // view's.
    const Case cases[] = {{Draw_Mode::Raytracer, 4, true}, {Draw_Mode::Export, 2, false}, {Draw_Mode::Preview, 2, false}};
    const auto& rc = g.ctx->settings.render_chain;
    for (const Case& c : cases) {
        g.run(c.mode);
        EXPECT_EQ(rc.lighting_quality_multiplier, c.multiplier) << int(c.mode);
        EXPECT_EQ(rc.shape_fxaa, c.fxaa) << int(c.mode);
        // An exact comparison, so linking the fire colour must set its bit and no other
        // gradient's.
        EXPECT_EQ(rc.gradient_flags, simulator::gradient_flag_fire) << int(c.mode);
        EXPECT_TRUE(rc.six_points_black_background) << int(c.mode);
    }
    // Lighting quality 2 and above: every voxel.
    g.view.lighting_quality = 5;
    g.render->six_points_black_background = false;
    g.run();
    EXPECT_EQ(rc.lighting_quality_multiplier, 1);
    EXPECT_FALSE(rc.six_points_black_background);
}

TEST(Setup_Frame, transforms_become_the_previous_ones) {
    Frame_Graph g;
    auto* e = g.add<Node_Emitter>();
    auto* prim = g.add<Node_Shape_Primitive>();
    e->position = {1, 2, 3};
    e->q_rotation = {1, 0, 0, 0};
    prim->rotation = {0, 0, 45};
    // Called directly, without a frame. It walks the graph's nodes and stores each current
    // transform as the previous one, for which both the Euler angles and the quaternion are kept.
    keep_previous_transforms(&g.graph);
    EXPECT_EQ(e->previous_position, e->position);
    EXPECT_EQ(e->previous_q_rotation, e->q_rotation);
    EXPECT_EQ(prim->previous_rotation, prim->rotation);
}

TEST(Setup_Frame, a_missing_required_node_changes_nothing) {
    Frame_Graph g;
    auto* e = g.add<Node_Emitter>();
    link(e, "Emitter", g.sim, "Emitters");
    g.run();
    // The second run leaves a step request set, so the comparison below also covers its clearing.
    g.run();
    const auto& s = g.ctx->settings;
    const auto& env = g.ctx->shading_environment;
    auto before = std::make_unique<simulator::Simulation_Settings_Block>(s);
    auto env_before = std::make_unique<simulator::Shading_Environment_Block>(env);
    // Measures the stretch of the block from extinction_color up to lights. It stops there because
    // lights is a container, whose own bytes say nothing about its contents.
    std::vector<unsigned char> env_bytes_before(offsetof(simulator::Shading_Environment_Block, lights) -
                                                offsetof(simulator::Shading_Environment_Block, extinction_color));
    std::memcpy(env_bytes_before.data(), env.extinction_color, env_bytes_before.size());
    // Compares raw memory, so the records need no equality operator and even a rewritten padding
    // byte counts as a change.
    auto same_bytes = [](const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    // Switches off one required node at a time and turns it on again at the end of the pass. No
    // set-up gets through in between, so the snapshots hold for all passes.
    for (Node* missing : {&g.render->node, &g.shading->node, &g.scene->node, &g.volume->node, &g.sim->node}) {
        missing->disabled = true;
        g.state.pending_simulation_command = command_hard_reset;
        // Changes the nodes, so that a set-up that went on to copy them would have new values to
        // write and be noticed.
        e->simple_temperature = 999;
        g.shading->adv_mode = !g.shading->adv_mode;
        g.run();
        EXPECT_EQ(g.state.pending_simulation_command, command_hard_reset);
        EXPECT_TRUE(same_bytes(s.simulation_uniforms, before->simulation_uniforms));
        EXPECT_TRUE(same_bytes(s.render_emitters, before->render_emitters));
        EXPECT_TRUE(same_bytes(s.collider_uniforms, before->collider_uniforms));
        // Last frame's step is not carried out again; the rest stays.
        simulator::Step_Requests kept = before->requests;
        // The expected requests are last frame's after the same clearing the set-up does, so any
        // request that is not one-shot must still match.
        clear_one_shot_requests(kept);
        EXPECT_TRUE(same_bytes(s.requests, kept));
        EXPECT_TRUE(same_bytes(s.loop, before->loop));
        EXPECT_TRUE(same_bytes(s.domain, before->domain));
        EXPECT_TRUE(same_bytes(s.mode_shading, before->mode_shading));
        EXPECT_TRUE(same_bytes(s.volume, before->volume));
        EXPECT_TRUE(same_bytes(s.render, before->render));
        EXPECT_TRUE(same_bytes(s.camera, before->camera));
        EXPECT_TRUE(same_bytes(env.sun, env_before->sun));
        // Byte for byte against a raw snapshot (a member-wise copy leaves its
        // padding to whatever the allocation held).
        EXPECT_EQ(std::memcmp(env.extinction_color, env_bytes_before.data(), env_bytes_before.size()), 0);
        EXPECT_EQ(s.particles.emitter_particle_settings.size(), before->particles.emitter_particle_settings.size());
        missing->disabled = false;
    }
}

// The grid check needs no GL: the GL limit and the memory come in, the
// chains' formats come from the table (here one four-float chain per
// volume texture, one slot each).
TEST(Setup_Grid, refusals_name_the_node_and_the_size) {
    Node_Set set;
    auto* sim = set.add<Node_Simulation>();
    simulator::Texture_Chain_Table textures{};
    // One slot of four floats makes 16 bytes per voxel and chain, which keeps the memory demand
    // easy to work out.
    for (simulator::Texture_Swap_Chain& c : textures) {
        c.length = 1;
        c.format = simulator::Texture_Format::RGBA;
        c.type = simulator::Texture_Type::Float;
    }
    struct Case {
        double n[3];
        int64_t memory;
        const char* refusal; // the text after "Simulation node: a grid of ... voxels cannot be simulated; "
    };
    // With 2^40 bytes the memory never matters, so those cases test the size rules: 17 passes, 16
    // doesn't, and 1e300 must be refused before it is turned into an integer. A texture is one
    // smaller than the grid, so 2050 needs 2049, over the limit of 2048. In the last case one
    // chain takes 511^3 * 16, about 2.1e9 bytes, against 2^30.
    const Case cases[] = {
        {{32, 32, 32}, int64_t(1) << 40, nullptr},
        {{17, 17, 17}, int64_t(1) << 40, nullptr},
        {{16, 32, 32}, int64_t(1) << 40, "each axis needs a whole number of 17 to 16777216 voxels"},
        {{32, 32.5, 32}, int64_t(1) << 40, "each axis needs a whole number of 17 to 16777216 voxels"},
        {{32, 32, 1e300}, int64_t(1) << 40, "each axis needs a whole number of 17 to 16777216 voxels"},
        {{2050, 32, 32}, int64_t(1) << 40, "it needs a texture of 2049 x 31 x 31 and this GPU makes them up to 2048 per axis"},
        {{512, 512, 512}, int64_t(1) << 30, "it needs "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n[0] << " " << c.n[1] << " " << c.n[2]);
        for (int i = 0; i < 3; i++) sim->num_voxels[i].value = c.n[i];
        const std::string refusal = simulation_grid_refusal(*sim, textures, 2048, c.memory);
        // An empty text means the grid is accepted.
        if (!c.refusal) {
            EXPECT_EQ(refusal, "");
            continue;
        }
        EXPECT_TRUE(refusal.starts_with("Simulation node: a grid of ")) << refusal;
        // Searches for a part of the text because the message also contains the grid's size, and
        // the memory case gives just the beginning of its reason.
        EXPECT_NE(refusal.find(c.refusal), std::string::npos) << refusal;
    }
}

TEST(Setup_Frame, two_simulation_nodes_leave_the_settings_alone) {
    Frame_Graph g;
    g.add<Node_Simulation>();
    g.state.pending_simulation_command = command_step_once;
    g.run();
    // Since the stopped set-up doesn't count as having run, the hard reset of the first real one
    // is still to come.
    EXPECT_FALSE(g.state.setup_has_run);
    EXPECT_EQ(g.state.pending_simulation_command, command_step_once);
}

// The promise a command-line run gives the simulator: only while no frame
// can turn turbulence or a Volume modulation on.
i64 parameter_at(Node& node, const char* name) { return node.info->parameter_name_map.at(name); }

TEST(Setup_Frame, turbulence_coordinates_are_unread_only_while_nothing_can_turn_them_on) {
    struct Case {
        const char* what;
        void (*edit)(Frame_Graph& g);
        // What the check should answer: true only if no frame could read the coordinates, however
        // the values change over time.
        bool unread;
    };
    // Amounts of 0 or less count as off. A NaN fails every comparison, so it has to count as
    // possibly on. A keyed or pin-fed parameter may change in a later frame and so its present 0
    // doesn't help. Simulation nodes count even when nothing links to them, as the last case
    // shows.
    const Case cases[] = {
        {"the defaults", [](Frame_Graph&) {}, true},
        {"smoke turbulence on", [](Frame_Graph& g) { g.sim->turbulence_smoke = 10; }, false},
        {"an amount below 0", [](Frame_Graph& g) { g.sim->turbulence_advection = -5; }, true},
        {"an amount that is no number", [](Frame_Graph& g) { g.sim->turbulence_temperature = std::nan(""); }, false},
        {"an amount keyed at 0",
         [](Frame_Graph& g) { add_parameter_automation(&g.sim->node, parameter_at(g.sim->node, "turbulence_smoke")); },
         false},
        {"an amount fed by a pin",
         [](Frame_Graph& g) { add_parameter_pin(&g.sim->node, parameter_at(g.sim->node, "turbulence_temperature")); },
         false},
        {"an active modulation", [](Frame_Graph& g) { g.volume->modulations[2].active = true; }, false},
        {"an inactive modulation whose switch is keyed",
         [](Frame_Graph& g) {
             // The dotted name reaches into the array, here element 3. Only a key is added; the
             // switch itself stays off.
             add_parameter_automation(&g.volume->node, parameter_at(g.volume->node, "modulations.3.active"));
         },
         false},
        {"a second Simulation node with turbulence",
         [](Frame_Graph& g) { g.add<Node_Simulation>()->turbulence_advection = 1; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh graph for each case, so that no edit carries over. No frame is run: the answer
        // comes from the graph as it stands.
        Frame_Graph g;
        c.edit(g);
        EXPECT_EQ(graph_never_reads_advected_coords(g.graph), c.unread);
    }
}

} // namespace
