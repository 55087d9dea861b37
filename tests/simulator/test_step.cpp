// Whole simulation steps on the GL harness: the profiler zones of a step,
// a hot blob rising straight up, and bit-identical replays.

#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <tuple>

#include "graph/node_enums.h"
#include "simulator/gpu_particles.h"
#include "simulator/shader.h"
#include "simulator/shader_programs.h"
#include "simulator/simulator_run.h"
#include "simulator/step_variants.h"
#include "simulator/vorticity.h"
#include "simulator_gl_fixture.h"
#include "volume_support.h"

namespace {

using namespace simulator;
using namespace simulator_test;

using Step = Simulator_Gl_Test;

constexpr int32_t n = volume_n;

size_t at(int32_t x, int32_t y, int32_t z) { return texel(x, y, z); }
void upload(Simulator_Context& c, Texture_Name name, const std::vector<float>& v) { upload_volume(c, name, v); }
std::vector<float> read(Simulator_Context& c, Texture_Name name) { return read_volume(c, name); }

// Transport with buoyancy and gravity.
Simulation_Uniforms rising_smoke() {
    Simulation_Uniforms u = transport_only();
    u.sim_buoyancy = 1;
    u.sim_overall_gravity = 1;
    return u;
}

Step_Settings default_step() {
    Step_Settings s;
    s.multigrid.num_voxels = {n + 1, n + 1, n + 1};
    s.multigrid.solver_iterations = 4; // a few coarse sweeps keep these steps quick
    s.multigrid_iterations = 2;
    return s;
}

void start(Simulator_Context& c) {
    c.settings.num_voxels = {n + 1, n + 1, n + 1};
    resize_volume_textures(c);
    for (Texture_Name t : {Texture_Name::Advection_Coords, Texture_Name::Velocity, Texture_Name::Advection})
        for (int64_t s = 0; s < c.textures[size_t(t)].length; s++) do_set_value(c, t, s, 0.0f);
    c.settings.ops_emit.clear();
    c.settings.ops_collide.clear();
    c.settings.forces.clear();
    c.settings.collider_uniforms = {};
    c.settings.simulation_uniforms = rising_smoke();
}

std::vector<float> hot_blob() {
    std::vector<float> d(size_t(n) * n * n * 4, 0.0f);
    for (int32_t z = 0; z < n; z++)
        for (int32_t y = 0; y < n; y++)
            for (int32_t x = 0; x < n; x++) {
                double r2 = (x - 15) * (x - 15) + (y - 15) * (y - 15) + (z - 8) * (z - 8);
                d[at(x, y, z) + 1] = float(100 * std::exp(-r2 / 8.0));
                d[at(x, y, z) + 0] = float(std::exp(-r2 / 8.0));
            }
    return d;
}

// A flow that changes along every axis, so that each neighbour the
// kernels read (the bounds of BFECC among them) matters.
std::vector<float> varied_flow() {
    std::vector<float> v(size_t(n) * n * n * 4, 0.0f);
    for (int32_t z = 0; z < n; z++)
        for (int32_t y = 0; y < n; y++)
            for (int32_t x = 0; x < n; x++) {
                const size_t i = at(x, y, z);
                v[i + 0] = 0.3f * std::sin(0.2f * float(x)) + 0.1f * std::sin(0.7f * float(z));
                v[i + 1] = 0.15f * std::cos(0.5f * float(y + z));
                v[i + 2] = 0.2f + 0.1f * std::sin(0.9f * float(x + 2 * z));
                v[i + 3] = 1;
            }
    return v;
}

// One emitter of hot smoke: the shape and its emitter's uniforms.
void emit_from(Simulator_Context& c, const DistanceOp& shape) {
    c.settings.ops_emit = {shape};
    Simulation_Uniforms& u = c.settings.simulation_uniforms;
    u.emitter_count = 1;
    u.emitter[0] = {};
    u.emitter[0].num_shapes = 1;
    u.emitter[0].emit_active = 1;
    u.emitter[0].smoke_strength = 1;
    u.emitter[0].temperature_strength = 200;
    u.emitter[0].smoke_tightness = u.emitter[0].temperature_tightness = 1;
    u.emitter[0].smoke_max = u.emitter[0].temperature_max = 1000;
}

// Each multigrid cycle of the pressure solve is followed by one poll, so
// a run with a huge cycle count can still be ended between cycles.
int interrupt_polls = 0;
TEST_F(Step, TheInterruptCheckIsPolledAfterEveryMultigridCycle) {
    Simulator_Context& c = ctx();
    start(c);
    interrupt_polls = 0;
    c.interrupt_check = [](base::Context&) { ++interrupt_polls; };
    Step_Settings s = default_step();
    s.multigrid_iterations = 3;
    do_step(c, s);
    c.interrupt_check = nullptr;
    EXPECT_EQ(interrupt_polls, 3);
}

TEST_F(Step, ProfilerZonesOfADefaultStep) {
    Simulator_Context& c = ctx();
    start(c);
    c.settings.domain.vorticity = 10;
    Recording_Profiler recorder;
    c.profiler = recorder.interface();
    do_step(c, default_step());
    c.profiler = {};
    std::vector<std::string> begun;
    int depth = 0, deepest = 0;
    for (const Zone_Event& e : recorder.events) {
        depth += e.begin ? 1 : -1;
        deepest = std::max(deepest, depth);
        if (e.begin) begun.push_back(e.name);
    }
    EXPECT_EQ(depth, 0);
    std::vector<std::string> cycle = {"Sim: Multigrid Pre-Smooth", "Sim: Multigrid Residual",
                                      "Sim: Multigrid Restriction + Set", "Sim: Multigrid Pre-Smooth",
                                      "Sim: Multigrid Residual", "Sim: Multigrid Restriction + Set",
                                      "Sim: Multigrid Solve", "Sim: Multigrid Prolongate + Correction",
                                      "Sim: Multigrid Post-Smooth", "Sim: Multigrid Prolongate + Correction",
                                      "Sim: Multigrid Post-Smooth"};
    std::vector<std::string> expected = {"Sim: Advection", "Sim: Advect Forwards", "Sim: Diffusion",
                                         "Sim: Diffusion Pass 0", "Sim: Vorticity + Vorticles",
                                         "Sim: Velocity Reduction", "Sim: Calculate Vorticity",
                                         "Sim: Vorticity Confinement", "Sim: Projection", "Sim: Divergence",
                                         "Sim: Multigrid Iteration 0"};
    expected.insert(expected.end(), cycle.begin(), cycle.end());
    expected.push_back("Sim: Multigrid Iteration 1");
    expected.insert(expected.end(), cycle.begin(), cycle.end());
    expected.push_back("Sim: Gradient");
    EXPECT_EQ(begun, expected);
    EXPECT_TRUE(c.particles.particles_stepped);

    // BFECC adds its two passes inside the advection zone; the vorticity
    // passes can run before the advection instead.
    recorder.events.clear();
    c.profiler = recorder.interface();
    Step_Settings bfecc = default_step();
    bfecc.advect.advection = Advection_Kind::BFECC;
    bfecc.multigrid_iterations = 0;
    c.settings.domain.vorticity_pre_advection = true;
    do_step(c, bfecc);
    c.settings.domain = {};
    c.profiler = {};
    begun.clear();
    for (const Zone_Event& e : recorder.events)
        if (e.begin) begun.push_back(e.name);
    // Without a cycle to clear it the step clears the pressure the gradient reads.
    EXPECT_NE(std::find(begun.begin(), begun.end(), "Sim: Set Value Texture Pressure"), begun.end());
    EXPECT_EQ(std::vector<std::string>(begun.begin(), begun.begin() + 9),
              (std::vector<std::string>{"Sim: Vorticity + Vorticles", "Sim: Velocity Reduction",
                                        "Sim: Calculate Vorticity", "Sim: Vorticity Confinement", "Sim: Advection",
                                        "Sim: Advect BFECC", "Sim: Advect BFECC Forward",
                                        "Sim: Advect BFECC Backwards + Correct", "Sim: Advect Forwards"}));
}

TEST_F(Step, HotBlobRisesStraightUp) {
    Simulator_Context& c = ctx();
    start(c);
    upload(c, Texture_Name::Advection, hot_blob());
    double previous_z = 0;
    for (int s = 0; s < 20; s++) {
        do_step(c, default_step());
        std::vector<float> d = read(c, Texture_Name::Advection);
        double w = 0, cx = 0, cy = 0, cz = 0;
        bool finite = true;
        for (int32_t z = 0; z < n; z++)
            for (int32_t y = 0; y < n; y++)
                for (int32_t x = 0; x < n; x++) {
                    double t = d[at(x, y, z) + 1];
                    finite &= std::isfinite(t) && std::isfinite(d[at(x, y, z)]);
                    w += t;
                    cx += t * x;
                    cy += t * y;
                    cz += t * z;
                }
        ASSERT_TRUE(finite) << "step " << s;
        cx /= w;
        cy /= w;
        cz /= w;
        SCOPED_TRACE(testing::Message() << "step " << s << " centroid " << cx << " " << cy << " " << cz);
        EXPECT_NEAR(cx, 15.0, 0.05);
        EXPECT_NEAR(cy, 15.0, 0.05);
        if (s > 0) {
            EXPECT_GT(cz, previous_z);
        }
        previous_z = cz;
    }
    EXPECT_GT(previous_z, 9.0);
}

TEST_F(Step, ColdHeavySmokeSinks) {
    Simulator_Context& c = ctx();
    start(c);
    c.settings.simulation_uniforms.sim_smoke_weight = 0.5f;
    std::vector<float> d = hot_blob();
    for (size_t i = 0; i < d.size(); i += 4) d[i + 1] = 0; // no heat
    for (int32_t z = 0; z < n; z++) // the blob moved up to z = 20
        for (int32_t y = 0; y < n; y++)
            for (int32_t x = 0; x < n; x++) {
                double r2 = (x - 15) * (x - 15) + (y - 15) * (y - 15) + (z - 20) * (z - 20);
                d[at(x, y, z)] = float(std::exp(-r2 / 8.0));
            }
    upload(c, Texture_Name::Advection, d);
    auto centroid_z = [&] {
        std::vector<float> out = read(c, Texture_Name::Advection);
        double w = 0, cz = 0;
        for (int32_t z = 0; z < n; z++)
            for (int32_t y = 0; y < n; y++)
                for (int32_t x = 0; x < n; x++) {
                    w += out[at(x, y, z)];
                    cz += out[at(x, y, z)] * z;
                }
        return cz / w;
    };
    const double before = centroid_z();
    for (int s = 0; s < 10; s++) do_step(c, default_step());
    EXPECT_LT(centroid_z(), before - 0.5);
}

TEST_F(Step, CentredEmitterStaysMirrorSymmetric) {
    Simulator_Context& c = ctx();
    start(c);
    DistanceOp ball{};
    ball.rot[3] = ball.previous_rot[3] = 1;
    for (int k = 0; k < 2; k++) ball.pos[k] = ball.previous_pos[k] = 15.5f; // the centre column of the grid
    ball.pos[2] = ball.previous_pos[2] = 6.5f;
    ball.scale = ball.previous_scale = 1;
    ball.type = int32_t(Emit_Type::Sphere);
    ball.params[0] = 3.3f;
    ball.references[0] = ball.references[1] = -1;
    ball.final_output = 1;
    emit_from(c, ball);
    for (int s = 0; s < 30; s++) do_step(c, default_step());
    std::vector<float> d = read(c, Texture_Name::Advection);
    double worst = 0, peak = 0;
    for (size_t i = 0; i < d.size(); i += 4) peak = std::max(peak, double(d[i + 1]));
    for (int32_t z = 0; z < n; z++)
        for (int32_t y = 0; y < n; y++)
            for (int32_t x = 0; x < n; x++) {
                double t = d[at(x, y, z) + 1];
                worst = std::max({worst, std::abs(t - d[at(n - 1 - x, y, z) + 1]),
                                  std::abs(t - d[at(x, n - 1 - y, z) + 1]), std::abs(t - d[at(y, x, z) + 1])});
            }
    ASSERT_GT(peak, 0.0);
    EXPECT_LT(worst / peak, 1e-2) << "largest asymmetry " << worst << " of " << peak;
    c.settings.ops_emit.clear();
}

// The vorticity passes change the step only through a confinement or
// large-scale intensity, active vorticles, or a display modulation reading
// the vorticity magnitude they leave in the velocity.
TEST(Step_Vorticity, PassesAreNeededOnlyWhenTheyChangeSomething) {
    using graph::Masking_Source_Elements_Combustion;
    using graph::Modulation_Source_Elements_Combustion;
    struct Case {
        const char* what;
        void (*set)(Simulation_Settings_Block&);
        bool needed;
    };
    const Case cases[] = {
        {"every intensity 0", [](Simulation_Settings_Block&) {}, false},
        {"only the mask's other terms set",
         [](Simulation_Settings_Block& s) {
             s.domain.vorticity_velocity = s.domain.vorticity_constant = 100;
             s.domain.vorticity_ramp = 0.001f;
         },
         false},
        {"confinement", [](Simulation_Settings_Block& s) { s.domain.vorticity = 25; }, true},
        {"negative confinement", [](Simulation_Settings_Block& s) { s.domain.vorticity = -5; }, true},
        {"large-scale term", [](Simulation_Settings_Block& s) { s.domain.large_vorticity = 10; }, true},
        {"active vorticles", [](Simulation_Settings_Block& s) { s.vorticles.vorticles_active = true; }, true},
        {"modulation by vorticity",
         [](Simulation_Settings_Block& s) {
             s.render_values.masking.modulation_count = 2;
             s.render_values.masking.modulation_source_combustion[1] =
                 int32_t(Modulation_Source_Elements_Combustion::Vorticity);
         },
         true},
        {"modulation masked by vorticity",
         [](Simulation_Settings_Block& s) {
             s.render_values.masking.modulation_count = 1;
             s.render_values.masking.modulation_mask_source[0] = int32_t(Masking_Source_Elements_Combustion::Vorticity);
         },
         true},
        {"vorticity source past the modulation count",
         [](Simulation_Settings_Block& s) {
             s.render_values.masking.modulation_count = 1;
             s.render_values.masking.modulation_source_combustion[1] =
                 int32_t(Modulation_Source_Elements_Combustion::Vorticity);
         },
         false},
        {"modulation by velocity",
         [](Simulation_Settings_Block& s) {
             s.render_values.masking.modulation_count = 1;
             s.render_values.masking.modulation_source_combustion[0] =
                 int32_t(Modulation_Source_Elements_Combustion::Velocity);
         },
         false},
    };
    for (const Case& k : cases) {
        auto s = std::make_unique<Simulation_Settings_Block>();
        k.set(*s);
        EXPECT_EQ(vorticity_passes_needed(*s), k.needed) << k.what;
    }
}

// With every intensity at 0 the step leaves the vorticity passes out, and
// the fields it leaves are those the passes would have left (all but the
// vorticity magnitude, which nothing reads then).
TEST_F(Step, ZeroVorticityStepsSkipTheVorticityPassesAndKeepTheirResult) {
    Simulator_Context& c = ctx();
    auto run = [&](bool read_vorticity, std::vector<std::string>& zones) {
        start(c);
        upload(c, Texture_Name::Advection, hot_blob());
        c.settings.domain.vorticity_velocity = c.settings.domain.vorticity_constant = 100;
        Masking_Values& m = c.settings.render_values.masking;
        m = {};
        if (read_vorticity) {
            m.modulation_count = 1;
            m.modulation_source_combustion[0] = int32_t(graph::Modulation_Source_Elements_Combustion::Vorticity);
        }
        Recording_Profiler recorder;
        c.profiler = recorder.interface();
        for (int k = 0; k < 4; k++) do_step(c, default_step());
        c.profiler = {};
        m = {};
        c.settings.domain = {};
        for (const Zone_Event& e : recorder.events)
            if (e.begin && (e.name.find("Vortic") != std::string::npos || e.name == "Sim: Velocity Reduction"))
                zones.push_back(e.name);
        return std::make_pair(read(c, Texture_Name::Advection), read(c, Texture_Name::Velocity));
    };
    std::vector<std::string> with_passes, without;
    auto ran = run(true, with_passes);
    auto skipped = run(false, without);
    EXPECT_EQ(with_passes.size(), 4u * 4u); // the zone and its three passes, every step
    EXPECT_TRUE(without.empty()) << without.front();
    EXPECT_TRUE(ran.first == skipped.first);
    ASSERT_EQ(ran.second.size(), skipped.second.size());
    size_t differing = 0, moving = 0;
    for (size_t i = 0; i < ran.second.size(); i += 4) {
        for (size_t k = 0; k < 3; k++) differing += ran.second[i + k] != skipped.second[i + k];
        moving += ran.second[i + 2] != 0;
    }
    EXPECT_EQ(differing, 0u);
    EXPECT_GT(moving, 0u); // the blob rose: the fields are not trivially equal
}

TEST_F(Step, StepsReplayBitForBit) {
    Simulator_Context& c = ctx();
    auto run = [&] {
        start(c);
        upload(c, Texture_Name::Advection, hot_blob());
        Step_Settings s = default_step();
        s.advect.advection = Advection_Kind::BFECC;
        c.settings.simulation_uniforms.sim_advection_mode = 1;
        s.diffusion.rates = {0.2f, 0.2f, 0, 0};
        for (int k = 0; k < 10; k++) do_step(c, s);
        return std::make_pair(read(c, Texture_Name::Advection), read(c, Texture_Name::Velocity));
    };
    auto first = run();
    auto second = run();
    EXPECT_TRUE(first.first == second.first);
    EXPECT_TRUE(first.second == second.second);
}

} // namespace

namespace {

DistanceOp shape(Emit_Type type, float x, float y, float z, float size) {
    DistanceOp op{};
    op.rot[3] = op.previous_rot[3] = 1;
    op.pos[0] = op.previous_pos[0] = x;
    op.pos[1] = op.previous_pos[1] = y;
    op.pos[2] = op.previous_pos[2] = z;
    op.scale = op.previous_scale = 1;
    op.type = int32_t(type);
    op.params[0] = op.params[1] = op.params[2] = size;
    op.references[0] = op.references[1] = -1;
    op.final_output = 1;
    return op;
}

Force point_force(float x, float y, float z, float strength) {
    Force f{};
    f.rot[3] = 1;
    f.pos[0] = x;
    f.pos[1] = y;
    f.pos[2] = z;
    f.type = int32_t(Force_Type::Point);
    f.params[0] = strength;
    f.params[1] = 0.1f; // divergence per intensity
    f.params[3] = 1;
    f.params[5] = 1;
    f.params[6] = 8; // falls off over 8 voxels
    f.weighting_params[3] = 1;
    return f;
}

Emitter fire_emitter(int32_t start_shapes, int32_t shapes) {
    Emitter e{};
    e.start_shapes = start_shapes;
    e.num_shapes = shapes;
    e.emit_active = 1;
    e.smoke_strength = e.fuel_strength = 1;
    e.temperature_strength = 150;
    e.smoke_tightness = e.temperature_tightness = e.fuel_tightness = 0.5f;
    e.smoke_max = e.temperature_max = e.fuel_max = 1000;
    e.velocity_transfer = 1;
    return e;
}

// BFECC advection that bounds the velocity too.
void bfecc_with_velocity(Simulation_Uniforms& u, Step_Settings& s) {
    s.advect.advection = Advection_Kind::BFECC;
    s.advect.advect_BFECC_velocity = true;
    u.sim_advection_mode = 1;
    u.sim_flags |= simulation_flag_advect_bfecc_velocity;
}

} // namespace

// The passes run builds of their programs without the code of the features
// a scene leaves off; every such build must give the general program's
// results bit for bit, for scenes that switch the features on and off. So
// must the balanced builds, which take their work from a counter: in the
// cases marked, between them running every pass, every pass runs balanced
// too, on a grid whose rows end in part tiles, sized for three threads, and
// no group runs more than twice the loop trips its layout allows for.
TEST_F(Step, ProgramBuildsForTheSceneMatchTheGeneralProgramsBitForBit) {
    Simulator_Context& c = ctx();
    struct Case {
        const char* what;
        void (*set_up)(Simulator_Context&, Step_Settings&);
        bool balanced_too = false;
    };
    const Case cases[] = {
        {"transport and buoyancy only", [](Simulator_Context&, Step_Settings&) {}, true},
        {"emitters of blended shapes, emitter and global forces, wind, turbulence, divergence noise, particles, "
         "second order",
         [](Simulator_Context& c, Step_Settings& s) {
             Simulation_Uniforms& u = c.settings.simulation_uniforms;
             u.sim_advection_accuracy = 1;
             DistanceOp ball = shape(Emit_Type::Sphere, 15, 15, 6, 3), box = shape(Emit_Type::Box, 18, 15, 6, 4);
             ball.final_output = box.final_output = 0;
             DistanceOp both = shape(Emit_Type::Blend_Smooth_Union, 0, 0, 0, 0);
             both.params[0] = 1;
             both.references[0] = 0;
             both.references[1] = 1;
             c.settings.ops_emit = {ball, box, both, shape(Emit_Type::Torus, 10, 20, 20, 4)};
             u.emitter_count = 2;
             u.emitter[0] = fire_emitter(0, 3);
             u.emitter[0].start_forces = 0;
             u.emitter[0].num_forces = 1;
             u.emitter[0].divergence_rate = 0.2f;
             u.emitter[0].divergence_rnd_intensity = 0.5f;
             u.emitter[0].divergence_rnd_scale = 0.1f;
             u.emitter[1] = fire_emitter(3, 1);
             c.settings.forces = {point_force(15, 15, 8, 3), point_force(20, 10, 20, -2)};
             u.sim_start_forces = 1;
             u.sim_num_forces = 1;
             u.sim_force_tightness = 0.1f;
             u.sim_wind_direction[0] = 1;
             u.sim_wind_speed = 2;
             u.sim_wind_chaos = 0.5f;
             u.sim_turbulence_size = 0.1f;
             u.sim_turbulence_speed = 1;
             u.sim_turbulence_advection = 1;
             u.sim_turbulence_smoke = 0.5f;
             u.sim_combustion_ignition_temperature = 0.5f;
             u.sim_combustion_fuel_loss = 0.5f;
             u.sim_combustion_flames_gain = 1;
             u.sim_combustion_temperature_gain = 10;
             s.advect.store_positions = true;
         },
         true},
        {"BFECC with the velocity, fourth order, shredding, mask, smoke diffusion",
         [](Simulator_Context& c, Step_Settings& s) {
             Simulation_Uniforms& u = c.settings.simulation_uniforms;
             bfecc_with_velocity(u, s);
             u.sim_advection_accuracy = 2;
             u.sim_shredding_intensity = 2;
             u.sim_shredding_temp_threshold = 20;
             u.sim_shredding_threshold_width = 5;
             u.sim_mask_intensity = 0.5f;
             u.sim_mask_distance = 0.3f;
             s.diffusion.rates = {0.5f, 0, 0, 0};
         },
         true},
        {"coloured smoke from a sphere, first order, viscosity only",
         [](Simulator_Context& c, Step_Settings& s) {
             Simulation_Uniforms& u = c.settings.simulation_uniforms;
             s.advect.colored_smoke = true;
             u.sim_advection_accuracy = 0;
             c.settings.ops_emit = {shape(Emit_Type::Sphere, 15, 15, 8, 4)};
             u.emitter_count = 1;
             u.emitter[0] = fire_emitter(0, 1);
             u.emitter[0].smoke_primary_color[0] = 1;
             s.diffusion.viscosity = 0.3f;
         },
         true},
        // One emitter of leaves only: its build reads the records at
        // constant indices. The two shapes move and turn, so the motion of
        // whichever is closer reaches the velocity.
        {"one emitter of a moving sphere and a turning box, BFECC with the velocity",
         [](Simulator_Context& c, Step_Settings& s) {
             Simulation_Uniforms& u = c.settings.simulation_uniforms;
             bfecc_with_velocity(u, s);
             DistanceOp ball = shape(Emit_Type::Sphere, 12, 15, 8, 3), box = shape(Emit_Type::Box, 19, 14, 9, 4);
             ball.previous_pos[0] = 11;
             ball.previous_scale = 0.8f;
             box.rot[2] = std::sin(0.2f);
             box.rot[3] = std::cos(0.2f);
             box.previous_pos[2] = 10;
             c.settings.ops_emit = {shape(Emit_Type::Torus, 10, 20, 20, 4), ball, box};
             u.emitter_count = 1;
             u.emitter[0] = fire_emitter(1, 2);
             u.emitter[0].emission_smoothness = 1;
         }},
        // An emitter whose range is empty: its build walks no record.
        {"one emitter without shapes", [](Simulator_Context& c, Step_Settings&) {
             c.settings.ops_emit = {shape(Emit_Type::Sphere, 15, 15, 8, 4)};
             c.settings.simulation_uniforms.emitter_count = 1;
             c.settings.simulation_uniforms.emitter[0] = fire_emitter(1, 0);
         }},
        // A blend reads its inputs' results: this emitter keeps the walk.
        {"one emitter of two shapes in a smooth union", [](Simulator_Context& c, Step_Settings&) {
             Simulation_Uniforms& u = c.settings.simulation_uniforms;
             DistanceOp ball = shape(Emit_Type::Sphere, 12, 15, 8, 3), box = shape(Emit_Type::Box, 18, 15, 8, 4);
             ball.final_output = box.final_output = 0;
             ball.previous_pos[1] = 14;
             DistanceOp both = shape(Emit_Type::Blend_Smooth_Union, 0, 0, 0, 0);
             both.params[0] = 2;
             both.references[0] = 0;
             both.references[1] = 1;
             c.settings.ops_emit = {ball, box, both};
             u.emitter_count = 1;
             u.emitter[0] = fire_emitter(0, 3);
         }},
        {"vorticity confinement without large swirls, after diffusion",
         [](Simulator_Context& c, Step_Settings&) {
             c.settings.domain.vorticity = 40;
             c.settings.domain.vorticity_constant = 100;
             c.settings.domain.large_vorticity = 0;
         }},
        {"vorticity confinement with large swirls, before advection",
         [](Simulator_Context& c, Step_Settings&) {
             c.settings.domain.vorticity = 40;
             c.settings.domain.vorticity_constant = 100;
             c.settings.domain.large_vorticity = 60;
             c.settings.domain.vorticity_pre_advection = true;
         }},
        // The masks that read the data and the coarse speed, the ramp on.
        {"vorticity confinement masked by speed, temperature and smoke",
         [](Simulator_Context& c, Step_Settings&) {
             c.settings.domain.vorticity = 40;
             c.settings.domain.vorticity_velocity = 100;
             c.settings.domain.vorticity_temperature = 50;
             c.settings.domain.vorticity_smoke = 80;
             c.settings.domain.vorticity_constant = 20;
             c.settings.domain.vorticity_ramp = 0.5f;
         },
         true},
        // Three data texels per velocity texel: runs of data layers whose
        // velocity layers differ by 0 or 1 from texel to texel.
        {"BFECC with the velocity, data upscaled three times", [](Simulator_Context& c, Step_Settings& s) {
             Simulation_Uniforms& u = c.settings.simulation_uniforms;
             bfecc_with_velocity(u, s);
             s.advect.upscale_factor = 3;
             c.settings.upscaling = Upscaler_Setting::X3;
             resize_volume_textures(c);
             Texture_Swap_Chain& up = c.textures[size_t(Texture_Name::Advection_Upscaled)];
             for (int64_t slot = 0; slot < up.length; slot++) do_set_value(c, Texture_Name::Advection_Upscaled, slot, 0.25f);
         },
         true},
        {"a collider and closed floor and sides", [](Simulator_Context& c, Step_Settings& s) {
             c.settings.ops_collide = {shape(Emit_Type::Sphere, 15, 15, 18, 4)};
             Collider& k = c.settings.collider_uniforms.collider[0];
             k.num_shapes = 1;
             k.distance_repulse = 1024;
             k.collider_active = 1;
             k.flags = collider_flag_do_collisions;
             c.settings.collider_uniforms.collider_count = 1;
             s.blocking_ground = blocking_ground_bits(true, true, false, false, false, true);
         },
         true},
    };
    const Domain_Values domain = c.settings.domain;
    auto run = [&](const Case& k, bool variants, bool balanced = false) {
        start(c);
        const int32_t threads = c.balanced_threads;
        const int64_t smallest = c.balanced_min_invocations;
        if (balanced) {
            c.balanced_threads = 3;
            c.balanced_min_invocations = 0;
            // A group whose loops ran more than twice the trips its layout
            // is sized for counts itself: the passes' named trips hold.
            c.balanced_spare_trips = int32_t(65535 - 2 * balanced_group_trips);
        }
        c.settings.domain = domain;
        upload(c, Texture_Name::Advection, hot_blob());
        upload(c, Texture_Name::Velocity, varied_flow());
        Step_Settings s = default_step();
        k.set_up(c, s);
        c.program_variants = variants;
        for (int step = 0; step < 4; step++) do_step(c, s);
        c.program_variants = true;
        c.balanced_threads = threads;
        c.balanced_min_invocations = smallest;
        c.balanced_spare_trips = 2;
        std::vector<float> upscaled;
        if (c.settings.upscaling != Upscaler_Setting::None) {
            const auto& size = c.textures[size_t(Texture_Name::Advection_Upscaled)].size;
            upscaled.resize(size_t(size[0] * size[1] * size[2]) * 4);
            get_texture_data(c.textures, Texture_Name::Advection_Upscaled,
                             {reinterpret_cast<uint8_t*>(upscaled.data()), upscaled.size() * 4}, Texture_Format::RGBA,
                             Texture_Type::Float);
            c.settings.upscaling = Upscaler_Setting::None;
            resize_volume_textures(c);
        }
        return std::make_tuple(read(c, Texture_Name::Advection), read(c, Texture_Name::Velocity), upscaled);
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const Program_Type advect =
            std::string_view(k.what).starts_with("coloured") ? Program_Type::Advect_Colored_Smoke : Program_Type::Advect_Combustion;
        const auto general = run(k, false);
        EXPECT_EQ(c.programs[size_t(advect)].variant_key, 0u);
        const auto built = run(k, true);
        EXPECT_NE(c.programs[size_t(advect)].variant_key, 0u) << "the scene's build did not run";
        // The build reads the data grid, and with the velocity bounds the
        // forward-advected velocity, as images.
        const GLuint built_advect = GLuint(c.programs[size_t(advect)].handle);
        EXPECT_GE(glGetUniformLocation(built_advect, "voxel_read"), 0) << "the build reads the data through its sampler";
        if (std::string_view(k.what).starts_with("BFECC with the velocity")) {
            EXPECT_GE(glGetUniformLocation(built_advect, "in_velocity_read"), 0)
                << "the build reads the velocity bounds through its sampler";
        }
        if (std::string_view(k.what).starts_with("vorticity confinement")) {
            EXPECT_NE(c.programs[size_t(Program_Type::Vorticity_Confinement)].variant_key, 0u)
                << "the confinement's build did not run";
        }
        EXPECT_TRUE(std::get<0>(general) == std::get<0>(built)) << "data differs";
        EXPECT_TRUE(std::get<1>(general) == std::get<1>(built)) << "velocity differs";
        EXPECT_TRUE(std::get<2>(general) == std::get<2>(built)) << "upscaled data differs";
        double moved = 0;
        for (float v : std::get<1>(built)) moved += std::abs(v);
        EXPECT_GT(moved, 0.0);
        if (!k.balanced_too) continue;
        const int64_t cut_before = balanced_cut_groups(c);
        const auto balanced = run(k, true, true);
        std::vector<Program_Type> passes = {advect, Program_Type::Gradient, Program_Type::Divergence,
                                            Program_Type::Residual, Program_Type::Prolongate_Single};
        const std::string_view what = k.what;
        if (what.starts_with("BFECC")) passes.push_back(Program_Type::AdvectOnly);
        if (what.find("diffusion") != what.npos || what.find("viscosity") != what.npos)
            passes.push_back(Program_Type::Diffusion);
        if (what.starts_with("vorticity"))
            passes.insert(passes.end(), {Program_Type::Vorticity, Program_Type::Vorticity_Confinement,
                                         Program_Type::Velocity_Reduction});
        for (Program_Type t : passes) {
            EXPECT_TRUE(c.programs[size_t(t)].uniforms.contains("balanced_invocations"))
                << program_type_name(t) << " ran no balanced build";
        }
        EXPECT_EQ(balanced_cut_groups(c), cut_before) << "a balanced group ran past twice its trips";
        EXPECT_TRUE(std::get<0>(general) == std::get<0>(balanced)) << "balanced data differs";
        EXPECT_TRUE(std::get<1>(general) == std::get<1>(balanced)) << "balanced velocity differs";
        EXPECT_TRUE(std::get<2>(general) == std::get<2>(balanced)) << "balanced upscaled data differs";
    }
    c.settings.ops_emit.clear();
    c.settings.ops_collide.clear();
    c.settings.forces.clear();
    c.settings.collider_uniforms = {};
    c.settings.simulation_uniforms = rising_smoke();
    c.settings.domain = domain;
}

// A run that promises never to read the turbulence coordinates stops
// carrying them: the fluid comes out bit for bit as before, the
// coordinates keep their field, and a frame that reads them after all
// (turbulence or a Volume modulation on) carries them again.
TEST_F(Step, CoordinatesNobodyReadsAreNotCarriedAndTheFluidIsTheSame) {
    Simulator_Context& c = ctx();
    struct Case {
        const char* what;
        bool promise;
        float turbulence_smoke;
        int32_t modulations;
        bool carried;
    };
    const Case cases[] = {
        {"no promise", false, 0, 0, true},
        {"the promise, nothing reads them", true, 0, 0, false},
        {"the promise, yet turbulence is on", true, 10, 0, true},
        {"the promise, yet a modulation is on", true, 0, 1, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        start(c);
        c.advected_coords_unread = k.promise;
        c.settings.simulation_uniforms.sim_turbulence_smoke = k.turbulence_smoke;
        c.settings.render_values.masking.modulation_count = k.modulations;
        EXPECT_EQ(step_settings(c).advect.carry_coords, k.carried);
    }
    c.settings.render_values.masking.modulation_count = 0;

    auto run = [&](bool promise) {
        start(c);
        c.advected_coords_unread = promise;
        upload(c, Texture_Name::Advection, hot_blob());
        upload(c, Texture_Name::Velocity, varied_flow());
        Step_Settings s = default_step();
        bfecc_with_velocity(c.settings.simulation_uniforms, s);
        s.advect.carry_coords = step_settings(c).advect.carry_coords;
        const Handle coords_before = c.textures[size_t(Texture_Name::Advection_Coords)].current_handle;
        for (int step = 0; step < 3; step++) do_step(c, s);
        c.advected_coords_unread = false;
        const bool rotated = c.textures[size_t(Texture_Name::Advection_Coords)].current_handle != coords_before;
        return std::make_tuple(read(c, Texture_Name::Advection), read(c, Texture_Name::Velocity),
                               read(c, Texture_Name::Advection_Coords), rotated);
    };
    const auto [data, velocity, coords, rotated] = run(false);
    const auto [data_promised, velocity_promised, coords_promised, rotated_promised] = run(true);
    EXPECT_TRUE(data == data_promised);
    EXPECT_TRUE(velocity == velocity_promised);
    EXPECT_TRUE(rotated) << "three steps of a chain of two end on the other slot";
    EXPECT_FALSE(rotated_promised);
    EXPECT_TRUE(std::all_of(coords_promised.begin(), coords_promised.end(), [](float v) { return v == 0; }))
        << "the uncarried field is the cleared one";
    EXPECT_FALSE(std::all_of(coords.begin(), coords.end(), [](float v) { return v == 0; }))
        << "carried coordinates are written";
}

// The main advection runs the runs of layers no emitter reaches with a build
// without the emitters' loop, in a dispatch of their own; every grid the
// step leaves must come out as when every run takes the loop, bit for bit.
// The emitters sit near
// the grid's floor and top, apart from each other (a gap inside the
// emitters' runs), across a run's edge, smoothed widely, turned and scaled,
// of each kind that is bounded, for fire and for coloured smoke; a kind that
// is not keeps the loop in every run.
TEST_F(Step, RunsNoEmitterReachesRunWithoutTheEmitterLoopBitForBit) {
    Simulator_Context& c = ctx();
    const auto turned = [](DistanceOp op, float angle, float scale) {
        op.rot[0] = op.previous_rot[0] = std::sin(angle / 2);
        op.rot[3] = op.previous_rot[3] = std::cos(angle / 2);
        op.scale = op.previous_scale = scale;
        return op;
    };
    struct Case {
        const char* what;
        std::vector<DistanceOp> ops;
        std::vector<Emitter> emitters;
        bool split;
        bool colored = false;
    };
    DistanceOp capsule = shape(Emit_Type::Capsule, 15, 15, 3, 2), tube = shape(Emit_Type::Tube, 15, 15, 20, 4);
    capsule.params[1] = 1;
    DistanceOp rounded_box = shape(Emit_Type::Rounded_Box, 12, 16, 25, 5), rounded_cylinder = rounded_box;
    rounded_box.params[3] = 1;
    rounded_cylinder.type = int32_t(Emit_Type::Rounded_Cylinder);
    rounded_cylinder.pos[2] = rounded_cylinder.previous_pos[2] = 14;
    rounded_cylinder.params[1] = 3;
    rounded_cylinder.params[3] = 1;
    Emitter smooth = fire_emitter(0, 1);
    smooth.emission_smoothness = 3;
    Emitter tinted = fire_emitter(0, 1);
    tinted.smoke_primary_color[0] = 1;
    tinted.smoke_primary_color[2] = 0.5f;
    const Case cases[] = {
        {"a sphere on the floor, widely smoothed", {shape(Emit_Type::Sphere, 15, 15, 4, 3)}, {smooth}, true},
        {"a turned, scaled box across the top", {turned(shape(Emit_Type::Box, 14, 15, 28, 4), 0.6f, 1.5f)},
         {fire_emitter(0, 1)}, true},
        {"a capsule and a torus far apart in one emitter",
         {capsule, turned(shape(Emit_Type::Torus, 15, 15, 18, 2), 1.1f, 1)}, {fire_emitter(0, 2)}, true},
        {"a cylinder and a rounded cylinder in two emitters, a rounded box left out of the minimum",
         {turned(shape(Emit_Type::Cylinder, 15, 14, 6, 3), 0.3f, 0.8f), rounded_cylinder, rounded_box},
         {fire_emitter(0, 1), fire_emitter(1, 2)}, true},
        {"a tube, whose distance is not bounded", {tube}, {fire_emitter(0, 1)}, false},
        {"coloured smoke from a sphere on the floor", {shape(Emit_Type::Sphere, 15, 15, 5, 3)}, {tinted}, true, true},
    };
    std::vector<DistanceOp>& ops = c.settings.ops_emit;
    const Texture_Name grids[] = {Texture_Name::Advection, Texture_Name::Velocity, Texture_Name::Advection_Coords,
                                  Texture_Name::Extra_Divergence, Texture_Name::Pressure};
    // The runs the scene's build last took (first, shift, count), as it
    // holds them.
    auto emitter_runs = [&](Program_Type program) {
        const Program& p = c.programs[size_t(program)];
        const auto found = p.uniforms.find(std::string_view("advect_runs"));
        GLint v[3] = {-1, -1, -1};
        if (found != p.uniforms.end()) glGetUniformiv(GLuint(p.handle), found->second.location, v);
        return Int3{v[0], v[1], v[2]};
    };
    auto run = [&](const Case& k, bool reach, size_t& dispatches, Int3& runs) {
        start(c);
        upload(c, Texture_Name::Advection, hot_blob());
        upload(c, Texture_Name::Velocity, varied_flow());
        Simulation_Uniforms& u = c.settings.simulation_uniforms;
        ops = k.ops;
        // The rounded box of the fourth case is no final output.
        if (ops.size() == 3) ops[2].final_output = 0;
        u.emitter_count = int32_t(k.emitters.size());
        for (size_t e = 0; e < k.emitters.size(); e++) u.emitter[e] = k.emitters[e];
        u.emitter[0].divergence_rate = 0.3f;
        Step_Settings s = default_step();
        bfecc_with_velocity(u, s);
        s.advect.colored_smoke = k.colored;
        c.advect_emitter_reach = reach;
        std::vector<Program_Type> trace;
        c.dispatch_trace = &trace;
        for (int step = 0; step < 4; step++) do_step(c, s);
        c.dispatch_trace = nullptr;
        c.advect_emitter_reach = true;
        const Program_Type main = k.colored ? Program_Type::Advect_Colored_Smoke : Program_Type::Advect_Combustion;
        dispatches = size_t(std::count(trace.begin(), trace.end(), main));
        runs = emitter_runs(main);
        std::vector<std::vector<uint8_t>> out;
        for (Texture_Name g : grids) {
            const Texture_Swap_Chain& chain = c.textures[size_t(g)];
            out.emplace_back(size_t(chain.size[0] * chain.size[1] * std::max<uint32_t>(chain.size[2], 1)) * 16);
            get_texture_data(c.textures, g, out.back(), Texture_Format::RGBA, Texture_Type::Float);
        }
        return out;
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        size_t everywhere_dispatches = 0, reach_dispatches = 0;
        Int3 everywhere_runs{}, reach_runs{};
        const auto everywhere = run(k, false, everywhere_dispatches, everywhere_runs);
        const auto reach = run(k, true, reach_dispatches, reach_runs);
        const int32_t grid_runs = (int32_t(c.textures[size_t(Texture_Name::Velocity)].size[2]) + advect_z_run - 1) / advect_z_run;
        EXPECT_EQ(everywhere_dispatches, 4u);
        EXPECT_EQ(everywhere_runs, (Int3{0, 0, grid_runs})) << "every run takes the loop";
        if (k.split) {
            EXPECT_EQ(reach_dispatches, 8u) << "two dispatches a step";
            EXPECT_TRUE(reach_runs[0] == 0 && reach_runs[2] > 0 && reach_runs[2] < grid_runs &&
                        reach_runs[1] + reach_runs[2] <= grid_runs)
                << "runs " << reach_runs[1] << " to " << reach_runs[1] + reach_runs[2] << " take the loop";
        } else {
            EXPECT_EQ(reach_dispatches, 4u);
            EXPECT_EQ(reach_runs, (Int3{0, 0, grid_runs})) << "an unbounded shape left runs out";
        }
        for (size_t g = 0; g < std::size(grids); g++)
            EXPECT_TRUE(everywhere[g] == reach[g]) << texture_name_text(grids[g]) << " differs";
    }
    ops.clear();
    c.settings.simulation_uniforms = rising_smoke();
}

// A range that reaches past the uploaded list sees records the upload does
// not hold: no shape kind may then be left out.
TEST(Step_Variants, ShapeKindsComeFromTheRangesOrAllKindsStay) {
    DistanceOp sphere{}, torus{}, blend{};
    sphere.type = int32_t(Emit_Type::Sphere);
    torus.type = int32_t(Emit_Type::Torus);
    blend.type = int32_t(Emit_Type::Blend_Union);
    const std::vector<DistanceOp> ops = {sphere, torus, blend};
    struct Case {
        std::vector<Shape_Range> ranges;
        int64_t limit;
        std::string defines;
    };
    const Case cases[] = {
        {{{0, 1}}, 20, "#define SDF_LEAF_SET 0x00000001u\n#define SDF_MODIFIERS 0\n#define SDF_BLENDS 0\n"},
        {{{1, 2}}, 20, "#define SDF_LEAF_SET 0x00000010u\n#define SDF_MODIFIERS 0\n"},
        {{{0, 1}, {1, 1}}, 20, "#define SDF_LEAF_SET 0x00000011u\n#define SDF_MODIFIERS 0\n#define SDF_BLENDS 0\n"},
        {{{0, 4}}, 20, ""},                                  // one record past the list
        {{{0, 40}}, 2, "#define SDF_LEAF_SET 0x00000011u\n#define SDF_MODIFIERS 0\n#define SDF_BLENDS 0\n"}, // the walk stops at the limit
        {{{-3, 4}}, 20, "#define SDF_LEAF_SET 0x00000001u\n#define SDF_MODIFIERS 0\n#define SDF_BLENDS 0\n"}, // from 0 to 1
    };
    for (const Case& k : cases) EXPECT_EQ(shape_list_defines(ops, k.ranges, k.limit), k.defines);
}

// The BFECC passes fetch the trace's first velocity in place of sampling it
// at the texel centre only on grids where that centre, normalised and
// scaled back, is exactly the centre on every axis (else the sample's
// weights are a bit off 0 and 1, and so is its value).
TEST(Step_Variants, TheFirstVelocityIsFetchedOnlyWhereTexelCentresMapBack) {
    struct Case {
        Int3 grid;
        bool fetched;
    };
    const Case cases[] = {
        {{31, 31, 31}, true},  {{63, 63, 127}, true}, {{64, 96, 128}, true},
        {{100, 64, 64}, false}, // (i + 0.5) / 100 * 100 misses for eight texels
        {{64, 0, 64}, false},   {{64, 64, max_texel_centre_check + 1}, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.grid[0] << " x " << k.grid[1] << " x " << k.grid[2]);
        EXPECT_EQ(texel_centres_map_back(k.grid), k.fetched);
        Simulation_Uniforms u{};
        for (size_t a = 0; a < 3; a++) u.sim_num_voxels[a] = k.grid[a];
        const bool defined = advect_only_defines(u, true, -1.0f, k.grid).find("ADVECT_ONLY_FETCH_FIRST") != std::string::npos;
        EXPECT_EQ(defined, k.fetched);
    }
    // A velocity texture of another size than the grid the kernel divides by.
    Simulation_Uniforms u{};
    for (int32_t& v : u.sim_num_voxels) v = 32;
    EXPECT_EQ(advect_only_defines(u, true, -1.0f, {32, 32, 31}).find("ADVECT_ONLY_FETCH_FIRST"), std::string::npos);
}

// The builds' work groups: rows as wide as the dispatch allows with at most
// an eighth of a row idle, the group's invocations kept, the shaders' own 8
// x 8 x 8 left without defines.
TEST(Step_Variants, WorkGroupsTakeTheWidestRowsThatLeaveLittleIdle) {
    struct Case {
        int32_t width, invocations;
        std::array<int32_t, 3> shape; // {0, 0, 0}: no defines
    };
    const Case cases[] = {
        {128, 512, {64, 2, 4}}, {64, 512, {64, 2, 4}},  {32, 512, {32, 4, 4}}, {16, 512, {16, 8, 4}},
        {8, 512, {0, 0, 0}},    {5, 512, {0, 0, 0}},    {0, 512, {0, 0, 0}},
        {100, 512, {16, 8, 4}}, // 64 and 32 would leave 28 of 128 idle, 16 leaves 12 of 112
        {200, 512, {32, 4, 4}}, {48, 512, {16, 8, 4}},  {63, 512, {32, 4, 4}},
        {128, 256, {64, 1, 4}}, {64, 256, {64, 1, 4}},  {32, 256, {32, 2, 4}}, {8, 256, {8, 8, 4}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.width << " wide, " << k.invocations << " per group");
        std::string expected;
        if (k.shape[0] != 0)
            expected = "#define WORK_GROUP_X " + std::to_string(k.shape[0]) + "\n#define WORK_GROUP_Y " +
                       std::to_string(k.shape[1]) + "\n#define WORK_GROUP_Z " + std::to_string(k.shape[2]) + "\n";
        EXPECT_EQ(work_group_defines(k.width, k.invocations), expected);
        if (k.shape[0] != 0) {
            EXPECT_EQ(k.shape[0] * k.shape[1] * k.shape[2], k.invocations);
        }
    }
}

// What the fetch of the BFECC builds relies on: on such grids the filtered
// sample at (i + 0.5) / n, as the trace takes it, is the texel i bit for
// bit, for a field that changes from every texel to the next.
TEST_F(Step, TheSampleAtATexelCentreIsTheTexelWhereCentresMapBack) {
    const char* body = R"(#version 440 core
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;
layout(binding = 0) uniform sampler3D field;
layout(std430, binding = 0) buffer Out { uint mismatches; };
uniform ivec3 grid;
void main() {
    ivec3 i = ivec3(gl_GlobalInvocationID);
    if (any(greaterThanEqual(i, grid))) return;
    vec4 sampled = texture(field, (vec3(i) + 0.5) / vec3(grid));
    vec4 fetched = texelFetch(field, i, 0);
    if (any(notEqual(floatBitsToUint(sampled), floatBitsToUint(fetched)))) atomicAdd(mismatches, 1u);
}
)";
    auto probe = compile_probe(body, Program_Type::Blend);
    const Int3 grids[] = {{31, 31, 31}, {63, 63, 127}, {127, 5, 63}, {96, 48, 1}};
    for (const Int3& g : grids) {
        SCOPED_TRACE(testing::Message() << g[0] << " x " << g[1] << " x " << g[2]);
        ASSERT_TRUE(texel_centres_map_back(g));
        std::vector<float> v(size_t(g[0]) * size_t(g[1]) * size_t(g[2]) * 4);
        for (size_t k = 0; k < v.size(); k++) v[k] = 3.0f + 2.5f * std::sin(0.9f * float(k));
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_3D, texture);
        glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA16F, g[0], g[1], g[2], 0, GL_RGBA, GL_FLOAT, v.data());
        glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        for (GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
            glTexParameteri(GL_TEXTURE_3D, wrap, GL_CLAMP_TO_EDGE);
        const uint32_t zero = 0;
        Probe_Storage out(0, &zero, sizeof zero);
        set_uniform_ivec3(*probe, Program_Type::Blend, "grid", g);
        dispatch_compute(*probe, Program_Type::Blend, g, Gpu_Writes::Buffers);
        uint32_t mismatches = 1;
        out.read(&mismatches, sizeof mismatches);
        EXPECT_EQ(mismatches, 0u);
        glBindTexture(GL_TEXTURE_3D, 0);
        glDeleteTextures(1, &texture);
    }
    fini_programs(*probe);
}

// The emitter build that reads its shapes at constant indices: only for a
// walk of leaves that the list and the storage buffer hold.
TEST(Step_Variants, LeafWalksOfAnEmitterAreBuiltOthersKeepTheLoop) {
    DistanceOp sphere{}, rounding{}, blend{}, unknown{};
    sphere.type = int32_t(Emit_Type::Sphere);
    rounding.type = int32_t(Emit_Type::Modifier_Rounding);
    blend.type = int32_t(Emit_Type::Blend_Union);
    unknown.type = 65536; // an inactive shape evaluates to empty space in both forms
    const std::vector<DistanceOp> ops = {sphere, sphere, blend, rounding, unknown, sphere};
    const std::vector<DistanceOp> nine(9, sphere);
    struct Case {
        const std::vector<DistanceOp>* list;
        Shape_Range range;
        int64_t limit, buffer_records;
        std::string defines;
    };
    const auto built = [](int a, int b) {
        return "#define EMITTER_LEAVES_START " + std::to_string(a) + "\n#define EMITTER_LEAVES_END " +
               std::to_string(b) + "\n";
    };
    const Case cases[] = {
        {&ops, {0, 2}, 20, 100, built(0, 2)},
        {&ops, {4, 2}, 20, 100, built(4, 6)},
        {&ops, {-2, 3}, 20, 100, built(0, 1)}, // the walk starts at 0
        {&ops, {1, 5}, 3, 100, ""},           // the blend lies before the limit
        {&ops, {0, 9}, 1, 100, built(0, 1)},   // the limit ends the walk
        {&ops, {5, 0}, 20, 100, built(5, 5)},  // nothing to walk
        {&ops, {1, 2}, 20, 100, ""},           // a blend
        {&ops, {3, 1}, 20, 100, ""},           // a modifier
        {&ops, {5, 2}, 20, 100, ""},           // past the list
        {&ops, {0, 2}, 20, 1, ""},             // past what the buffer holds
        {&nine, {0, 9}, 20, 100, ""},          // longer than the unrolled walk
        {&nine, {1, 8}, 20, 100, built(1, 9)},
    };
    for (const Case& k : cases)
        EXPECT_EQ(emitter_leaves_defines(*k.list, k.range, k.limit, k.buffer_records), k.defines)
            << k.range.start << " " << k.range.count;
}

// The emitters' reach along z: a sphere of radius 3 at z 10 with the
// default width reaches 10 +- (3 + 0.5 + 2) / 0.99, texels 4 to 15, and
// the range holds a texel more on each side (3 to 16); the
// union of several emitters spans them all, and whatever the bound cannot
// hold to (a shape kind without a Euclidean distance, a modifier or blend,
// a walk past the list, an unnormalised turn, a width of 0, a value past
// 1e6 or not finite) gives none.
TEST(Step_Variants, EmittersReachTheLayersAroundTheirShapesOrNoBoundHolds) {
    const auto ball = [](float z) {
        DistanceOp op{};
        op.rot[3] = op.previous_rot[3] = 1;
        op.pos[0] = op.pos[1] = 15;
        op.pos[2] = z;
        op.scale = op.previous_scale = 1;
        op.params[0] = 3;
        op.references[0] = op.references[1] = -1;
        op.final_output = 1;
        return op;
    };
    const auto one = [](int32_t start, int32_t count) {
        Emitter e{};
        e.start_shapes = start;
        e.num_shapes = count;
        e.emit_active = 1;
        return e;
    };
    struct Case {
        const char* what;
        void (*change)(Simulation_Settings_Block&);
        std::optional<Layer_Range> reach;
    };
    const Case cases[] = {
        {"a sphere", [](Simulation_Settings_Block&) {}, Layer_Range{3, 17}},
        {"twice the scale", [](Simulation_Settings_Block& b) { b.ops_emit[0].scale = 2; }, Layer_Range{0, 20}},
        {"a second emitter higher up",
         [](Simulation_Settings_Block& b) {
             b.ops_emit[1].pos[2] = 20;
             b.simulation_uniforms.emitter_count = 2;
         },
         Layer_Range{3, 27}},
        {"the shape past the top", [](Simulation_Settings_Block& b) { b.ops_emit[0].pos[2] = 40; }, Layer_Range{33, 40}},
        {"no final shape", [](Simulation_Settings_Block& b) { b.ops_emit[0].final_output = 0; }, Layer_Range{}},
        {"a cone", [](Simulation_Settings_Block& b) { b.ops_emit[0].type = int32_t(Emit_Type::Cone); }, std::nullopt},
        {"a modifier",
         [](Simulation_Settings_Block& b) { b.ops_emit[0].type = int32_t(Emit_Type::Modifier_Rounding); },
         std::nullopt},
        {"a walk past the list", [](Simulation_Settings_Block& b) { b.simulation_uniforms.emitter[0].num_shapes = 3; },
         std::nullopt},
        {"an unnormalised turn", [](Simulation_Settings_Block& b) { b.ops_emit[0].rot[3] = 1.01f; }, std::nullopt},
        {"a width of 0",
         [](Simulation_Settings_Block& b) { b.simulation_uniforms.emitter[0].emission_smoothness = -1; },
         std::nullopt},
        {"a huge transfer",
         [](Simulation_Settings_Block& b) { b.simulation_uniforms.emitter[0].velocity_transfer = 2e6f; },
         std::nullopt},
        {"a box with a negative side",
         [](Simulation_Settings_Block& b) {
             b.ops_emit[0].type = int32_t(Emit_Type::Box);
             b.ops_emit[0].params[1] = -1;
         },
         std::nullopt},
        {"a previous position not finite",
         [](Simulation_Settings_Block& b) { b.ops_emit[0].previous_pos[0] = NAN; }, std::nullopt},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Simulation_Settings_Block b;
        b.ops_emit = {ball(10), ball(10)};
        b.simulation_uniforms.emitter_count = 1;
        b.simulation_uniforms.emitter[0] = one(0, 1);
        b.simulation_uniforms.emitter[1] = one(1, 1);
        k.change(b);
        const std::optional<Layer_Range> reach = emitter_reach_layers(b, 40);
        ASSERT_EQ(reach.has_value(), k.reach.has_value());
        if (reach) {
            EXPECT_EQ(std::make_pair(reach->first, reach->end), std::make_pair(k.reach->first, k.reach->end));
        }
    }
}

// [SECTION] Hand-offs inside a step

namespace {

// Every glMemoryBarrier of a step, with the program of the dispatch it followed.
struct Barrier_Record {
    Program_Type after = Program_Type::Invalid;
    uint32_t bits = 0;
};
std::vector<Barrier_Record>* barrier_records = nullptr;
std::vector<Program_Type>* barrier_dispatches = nullptr;
decltype(epoxy_glMemoryBarrier) real_memory_barrier = nullptr;

void EPOXY_CALLSPEC recording_memory_barrier(GLbitfield bits) {
    Program_Type after = barrier_dispatches->empty() ? Program_Type::Invalid : barrier_dispatches->back();
    barrier_records->push_back({after, uint32_t(bits)});
    real_memory_barrier(bits);
}

struct Barrier_Recorder {
    std::vector<Barrier_Record> records;
    std::vector<Program_Type> dispatches;
    Simulator_Context& c;
    explicit Barrier_Recorder(Simulator_Context& context) : c(context) {
        glMemoryBarrier(GL_SHADER_STORAGE_BARRIER_BIT); // resolves epoxy's entry point before it is wrapped
        barrier_records = &records;
        barrier_dispatches = &dispatches;
        c.dispatch_trace = &dispatches;
        real_memory_barrier = epoxy_glMemoryBarrier;
        epoxy_glMemoryBarrier = recording_memory_barrier;
    }
    ~Barrier_Recorder() {
        epoxy_glMemoryBarrier = real_memory_barrier;
        c.dispatch_trace = nullptr;
    }
    uint32_t bits_after(Program_Type p) const {
        uint32_t bits = 0;
        for (const Barrier_Record& r : records)
            if (r.after == p) bits |= r.bits;
        return bits;
    }
};

} // namespace

// With GPU particles on, the advection pass fills the emission pool in
// slices of this frame's per-emitter record count (the count the spawn of the
// same step reads), and its pool and counter writes are ordered before the
// spawn by the storage and buffer-update barriers.
TEST_F(Step, EmissionPoolSlicesAndBarriersFollowThisFramesEmitters) {
    Simulator_Context& c = ctx();
    const Simulation_Settings_Block saved = c.settings;
    start(c);
    c.settings.render_chain.main_rendering_mode = Main_Rendering_Mode::Particles_Experimental;
    c.program_variants = false; // the general build, which keeps the pool code without emitters
    struct Case {
        size_t last_frame, this_frame;
    };
    for (Case k : {Case{1, 2}, Case{2, 1}, Case{0, 3}}) {
        SCOPED_TRACE(testing::Message() << k.last_frame << " records last frame, " << k.this_frame << " now");
        c.particles.emitter_parameters.assign(k.last_frame, GPU_particle_emitter{});
        c.settings.particles.emitter_particle_settings.assign(k.this_frame, Emitter_Particle_Settings{});
        Step_Settings s = default_step();
        s.multigrid_iterations = 0;
        s.advect.store_positions = true;
        Barrier_Recorder recorder(c);
        do_step(c, s);
        const Program_Type program = select_advect_variant(c, s.advect);
        const GLuint handle = GLuint(c.programs[size_t(program)].handle);
        GLint slice = -1;
        glGetUniformiv(handle, glGetUniformLocation(handle, "maxSpawnPoolSize"), &slice);
        EXPECT_EQ(slice, int32_t(c.particles.emission_pool_capacity / int64_t(k.this_frame)));
        EXPECT_EQ(slice, emission_slice_length(c));
        const uint32_t bits = recorder.bits_after(program);
        EXPECT_NE(bits & GL_SHADER_STORAGE_BARRIER_BIT, 0u);
        EXPECT_NE(bits & GL_BUFFER_UPDATE_BARRIER_BIT, 0u);
        EXPECT_NE(bits & GL_TEXTURE_FETCH_BARRIER_BIT, 0u);
    }
    c.settings = saved;
    c.particles.emitter_parameters.clear();
    c.program_variants = true;
}

namespace {

// What a UI frame run by the yield leaves behind, one kind of state each:
// the UI's program, its primitive buffer at storage binding 0 (the
// emitters' binding), its 2D textures on the first units with the last
// unit active, the parameter-tag preview's image on image unit 0, the
// window's framebuffer and viewport with blending on, and its vertex array.
test_support::Ui_Leftovers leftovers;

void yield_binding_another_program(base::Context&) { glUseProgram(leftovers.program); }
void yield_binding_its_storage_buffer(base::Context&) {
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, leftovers.buffer);
}
// Any later UI code may use any storage binding.
void yield_binding_every_storage_buffer(base::Context&) {
    for (GLuint binding = 0; binding < 32; binding++) glBindBufferBase(GL_SHADER_STORAGE_BUFFER, binding, leftovers.buffer);
}
void yield_binding_its_textures(base::Context&) {
    for (GLuint unit = 0; unit < 16; unit++) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, leftovers.texture);
    }
}
void yield_binding_its_image(base::Context&) {
    glBindImageTexture(0, leftovers.texture, 0, GL_TRUE, 0, GL_WRITE_ONLY, GL_RGBA8);
}
void yield_drawing_into_its_framebuffer(base::Context&) {
    glBindFramebuffer(GL_FRAMEBUFFER, leftovers.framebuffer);
    glViewport(0, 0, 3, 5);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindVertexArray(leftovers.vertex_array);
}
void yield_doing_all_of_it(base::Context& context) {
    yield_binding_its_textures(context);
    yield_binding_its_image(context);
    yield_drawing_into_its_framebuffer(context);
    yield_binding_its_storage_buffer(context);
    yield_binding_another_program(context);
}

} // namespace

// Every pass binds what it uses again after a yield, so a UI frame inside
// the step changes nothing (and raises no GL error). With particles on, the
// step sets the advection program's pool slice before its first yield and
// the advection pass after it uses the same program; an emitter makes the
// advection read storage binding 0.
TEST_F(Step, AStepYieldingToAUiFrameKeepsItsResult) {
    Simulator_Context& c = ctx();
    const Simulation_Settings_Block saved = c.settings;
    Step_Settings s = default_step();
    s.advect.store_positions = true;
    s.multigrid_iterations = 1;
    auto run = [&](Yield_Proc yield) {
        start(c);
        c.settings.render_chain.main_rendering_mode = Main_Rendering_Mode::Particles_Experimental;
        c.settings.particles.emitter_particle_settings.assign(1, Emitter_Particle_Settings{});
        emit_from(c, shape(Emit_Type::Sphere, 15, 15, 8, 4));
        upload(c, Texture_Name::Advection, hot_blob());
        c.yield = yield;
        do_step(c, s);
        c.yield = noop_yield;
        // The field, and what the advection recorded for the particles' spawn.
        std::vector<float> out = read(c, Texture_Name::Advection);
        std::array<uint32_t, 8> counters{};
        glGetNamedBufferSubData(GLuint(c.particles.buffers[size_t(Particle_Buffer::Emission_Counters)]), 0,
                                sizeof counters, counters.data());
        for (uint32_t k : counters) out.push_back(float(k));
        return out;
    };
    leftovers.program = GLuint(c.programs[size_t(Program_Type::Copy3D)].handle);
    ASSERT_NE(leftovers.program, 0u);
    test_support::make_ui_leftovers(leftovers);

    const std::vector<float> plain = run(noop_yield);
    struct Case {
        const char* what;
        Yield_Proc yield;
    };
    const Case cases[] = {
        {"its program", yield_binding_another_program},
        {"its storage buffer at binding 0", yield_binding_its_storage_buffer},
        {"a storage buffer at every binding", yield_binding_every_storage_buffer},
        {"its textures", yield_binding_its_textures},
        {"its image", yield_binding_its_image},
        {"its framebuffer, viewport and blending", yield_drawing_into_its_framebuffer},
        {"all of it", yield_doing_all_of_it},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(plain, run(k.yield));
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDisable(GL_BLEND);
    glBindVertexArray(0);
    test_support::delete_ui_leftovers(leftovers);
    c.settings = saved;
    c.settings.ops_emit.clear();
}

// A step set up without the project's values runs the project's defaults.
TEST(Step_Defaults, MultigridCountsAreTheProjectDefaults) {
    const Multigrid_Settings m;
    const Domain_Values d;
    EXPECT_EQ(m.solver_iterations, 100);
    EXPECT_EQ(m.solver_iterations, d.solver_iterations);
    EXPECT_EQ(m.max_depth, d.max_depth);
    EXPECT_EQ(m.pre_smooth_iterations, d.pre_smooth_iterations);
    EXPECT_EQ(m.post_smooth_iterations, d.post_smooth_iterations);
}

// Builds that fail are remembered (so they are not compiled again) within
// the same limit as the others: the list never outgrows it.
TEST_F(Step, FailedProgramBuildsStayWithinTheBuildLimit) {
    Simulator_Context& c = ctx();
    const Program_Type init = Program_Type::Init;
    {
        test_support::Log_Capture log;
        for (size_t i = 0; i < max_program_variants + 8; i++)
            EXPECT_FALSE(use_program_variant(c, init, "#error failing build " + std::to_string(i) + "\n"));
    }
    take_gl_errors();
    EXPECT_LE(c.programs[size_t(init)].variants.size(), max_program_variants);
    EXPECT_TRUE(use_program_variant(c, init, {})); // the table's build still runs
}
