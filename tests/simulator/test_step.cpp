// Whole simulation steps on the GL harness: the profiler zones of a step,
// a hot blob rising straight up, and bit-identical replays.

#include <gtest/gtest.h>

#include <cmath>

#include "simulator/shader.h"
#include "simulator/simulator_run.h"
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

TEST_F(Step, ProfilerZonesOfADefaultStep) {
    Simulator_Context& c = ctx();
    start(c);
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
                                         "Sim: Set Value Texture Pressure", "Sim: Multigrid Iteration 0"};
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
    c.settings.domain.vorticity_pre_advection = false;
    c.profiler = {};
    begun.clear();
    for (const Zone_Event& e : recorder.events)
        if (e.begin) begun.push_back(e.name);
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
    c.settings.ops_emit = {ball};
    Simulation_Uniforms& u = c.settings.simulation_uniforms;
    u.emitter_count = 1;
    u.emitter[0] = {};
    u.emitter[0].num_shapes = 1;
    u.emitter[0].emit_active = 1;
    u.emitter[0].smoke_strength = 1;
    u.emitter[0].temperature_strength = 200;
    u.emitter[0].smoke_tightness = u.emitter[0].temperature_tightness = 1;
    u.emitter[0].smoke_max = u.emitter[0].temperature_max = 1000;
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
