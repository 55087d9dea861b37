// The advection phase on the GL harness: exact shifts, rest, BFECC bounds,
// emission by tightness, overlapping emitters and the combustion ratio.

#include <gtest/gtest.h>

#include <cmath>

#include "simulator/shader.h"
#include "simulator/simulator_run_parts.h"
#include "simulator_gl_fixture.h"
#include "volume_support.h"

namespace {

using namespace simulator;
using namespace simulator_test;

using Advection = Simulator_Gl_Test;

constexpr int32_t n = volume_n;

size_t at(int32_t x, int32_t y, int32_t z) { return texel(x, y, z); }
void upload(Simulator_Context& c, Texture_Name name, const std::vector<float>& v) { upload_volume(c, name, v); }
std::vector<float> read(Simulator_Context& c, Texture_Name name) { return read_volume(c, name); }

struct Fixture_State {
    Simulator_Context& c;
    explicit Fixture_State(Simulator_Context& ctx) : c(ctx) {
        c.settings.num_voxels = {n + 1, n + 1, n + 1};
        resize_volume_textures(c);
        for (Texture_Name t : {Texture_Name::Advection_Coords, Texture_Name::Extra_Divergence})
            for (int64_t s = 0; s < c.textures[size_t(t)].length; s++) do_set_value(c, t, s, 0.0f);
        c.settings.ops_emit.clear();
        c.settings.forces.clear();
        c.settings.shape_particles.clear();
        c.settings.simulation_uniforms = transport_only();
    }
    ~Fixture_State() {
        c.settings.ops_emit.clear();
        c.settings.simulation_uniforms = {};
    }
    // Velocity and data everywhere, then one step of the phase.
    void step(const std::vector<float>& velocity, const std::vector<float>& data, Advect_Settings settings = {}) {
        upload(c, Texture_Name::Velocity, velocity);
        upload(c, Texture_Name::Advection, data);
        do_advect(c, settings);
    }
};

std::vector<float> uniform_velocity(float vx) {
    std::vector<float> v(size_t(n) * n * n * 4, 0.0f);
    for (size_t i = 0; i < v.size(); i += 4) {
        v[i] = vx;
        v[i + 3] = 1;
    }
    return v;
}

std::vector<float> pattern() {
    std::vector<float> d(size_t(n) * n * n * 4, 0.0f);
    for (int32_t z = 0; z < n; z++)
        for (int32_t y = 0; y < n; y++)
            for (int32_t x = 0; x < n; x++) {
                d[at(x, y, z) + 0] = float((x * 7 + y * 3 + z) % 11) * 0.125f;
                d[at(x, y, z) + 1] = float(x);
            }
    return d;
}

TEST_F(Advection, UniformFlowShiftsByOneVoxelAndRestKeepsTheData) {
    Fixture_State f(ctx());
    const std::vector<float> d = pattern();
    // 0.5 voxels per unit time × 100 × 1/50 = one voxel per step.
    f.step(uniform_velocity(0.5f), d);
    std::vector<float> out = read(f.c, Texture_Name::Advection);
    double worst = 0;
    for (int32_t z = 0; z < n; z++)
        for (int32_t y = 0; y < n; y++)
            for (int32_t x = 1; x < n; x++)
                for (int k = 0; k < 2; k++)
                    worst = std::max(worst, double(std::abs(out[at(x, y, z) + k] - d[at(x - 1, y, z) + k])));
    EXPECT_LT(worst, 1e-3);
    std::vector<float> v = read(f.c, Texture_Name::Velocity);
    EXPECT_NEAR(v[at(15, 15, 15)], 0.5f, 1e-3f);
    EXPECT_EQ(v[at(15, 15, 15) + 3], 1.0f); // buoyancy writes w = 1

    f.step(uniform_velocity(0.0f), d);
    EXPECT_EQ(read(f.c, Texture_Name::Advection), [&] {
        std::vector<float> rounded(d.size());
        for (size_t i = 0; i < d.size(); i++) rounded[i] = base::f16_to_f32(base::f32_to_f16(d[i]));
        return rounded;
    }());
}

TEST_F(Advection, TraceLeavingTheDomainFadesTheVelocity) {
    Fixture_State f(ctx());
    // Three voxels per step along +x: the first columns trace to outside.
    f.step(uniform_velocity(1.5f), pattern());
    std::vector<float> v = read(f.c, Texture_Name::Velocity);
    EXPECT_EQ(v[at(0, 15, 15)], 0.0f);  // 3 voxels out
    EXPECT_NEAR(v[at(10, 15, 15)], 1.5f, 1e-3f); // inside: unfaded
}

TEST_F(Advection, BfeccKeepsAPeakBetterAndMakesNoNewExtrema) {
    auto peak_after = [&](Advection_Kind kind, float& lowest, float& highest) {
        Fixture_State f(ctx());
        f.c.settings.simulation_uniforms.sim_advection_mode = kind == Advection_Kind::BFECC ? 1 : 0;
        std::vector<float> d(size_t(n) * n * n * 4, 0.0f);
        for (int32_t z = 0; z < n; z++)
            for (int32_t y = 0; y < n; y++)
                for (int32_t x = 0; x < n; x++) {
                    double r2 = (x - 10) * (x - 10) + (y - 15) * (y - 15) + (z - 15) * (z - 15);
                    d[at(x, y, z)] = float(std::exp(-r2 / 4.0));
                }
        upload(f.c, Texture_Name::Advection, d);
        // 0.35 voxels per step, ten steps.
        for (int s = 0; s < 10; s++) {
            upload(f.c, Texture_Name::Velocity, uniform_velocity(0.175f));
            do_advect(f.c, {.advection = kind});
        }
        std::vector<float> out = read(f.c, Texture_Name::Advection);
        lowest = 1e9f;
        highest = -1e9f;
        for (size_t i = 0; i < out.size(); i += 4) {
            lowest = std::min(lowest, out[i]);
            highest = std::max(highest, out[i]);
        }
        return highest;
    };
    float sl_low, sl_high, bf_low, bf_high;
    peak_after(Advection_Kind::Semi_Lagrangian, sl_low, sl_high);
    peak_after(Advection_Kind::BFECC, bf_low, bf_high);
    EXPECT_GT(bf_high, sl_high + 0.05f);
    EXPECT_LE(bf_high, 1.0f);
    EXPECT_GE(bf_low, 0.0f);
}

// A one-voxel shift along +x: where air flows in through the open face
// (x = 0) nothing enters, so the layer stays empty with either method, and
// every other voxel takes its upwind neighbour's value. BFECC's bounds must
// not lift the inflow layer to the values beside the face.
TEST_F(Advection, OneVoxelShiftBringsNothingInThroughTheOpenFace) {
    const std::vector<float> d = pattern();
    for (Advection_Kind kind : {Advection_Kind::Semi_Lagrangian, Advection_Kind::BFECC}) {
        SCOPED_TRACE(kind == Advection_Kind::BFECC ? "BFECC" : "semi-Lagrangian");
        Fixture_State f(ctx());
        f.c.settings.simulation_uniforms.sim_advection_mode = kind == Advection_Kind::BFECC ? 1 : 0;
        f.step(uniform_velocity(0.5f), d, {.advection = kind});
        const std::vector<float> out = read(f.c, Texture_Name::Advection);
        double inflow = 0, worst = 0, mass = 0, expected = 0;
        for (int32_t z = 0; z < n; z++)
            for (int32_t y = 0; y < n; y++)
                for (int32_t x = 0; x < n; x++) {
                    mass += out[at(x, y, z)];
                    if (x == 0) {
                        inflow = std::max(inflow, double(std::abs(out[at(x, y, z)])));
                        continue;
                    }
                    expected += d[at(x - 1, y, z)];
                    worst = std::max(worst, double(std::abs(out[at(x, y, z)] - d[at(x - 1, y, z)])));
                }
        EXPECT_EQ(inflow, 0.0);
        EXPECT_LT(worst, 1e-3);
        EXPECT_NEAR(mass / expected, 1.0, 1e-3);
    }
}

// A divergence-free solid-body rotation about the domain's z axis turns an
// off-centre blob a quarter turn in 20 steps (no sources, no dissipation).
// A first-order back-trace maps each voxel to a departure point of the
// rotation scaled by sqrt(1 + (w dt)^2), so semi-Lagrangian advection keeps
// 1 / (1 + (w dt)^2) of the mass per step (within 0.5 %); BFECC's correction
// keeps the mass within 1 % and more of the blob's energy (sum of squares).
TEST_F(Advection, SolidBodyRotationMassByMethod) {
    const int steps = 20;
    const double turn = (M_PI / 2) / steps;         // radians a step: w * 100 * sim_dt
    const float w = float(turn / (100.0 / 50.0));    // sim_dt = 1/50
    const double c = n / 2.0;                        // the axis through the domain's centre
    std::vector<float> rotation(size_t(n) * n * n * 4, 0.0f);
    std::vector<float> blob(rotation.size(), 0.0f);
    for (int32_t z = 0; z < n; z++)
        for (int32_t y = 0; y < n; y++)
            for (int32_t x = 0; x < n; x++) {
                const double px = x + 0.5 - c, py = y + 0.5 - c, pz = z + 0.5 - c;
                rotation[at(x, y, z) + 0] = float(-w * py);
                rotation[at(x, y, z) + 1] = float(w * px);
                rotation[at(x, y, z) + 3] = 1;
                const double r2 = (px - 7) * (px - 7) + py * py + pz * pz;
                blob[at(x, y, z)] = float(std::exp(-r2 / (2 * 2.0 * 2.0)));
            }
    struct Totals {
        double mass = 0, energy = 0, x = 0, y = 0;
    };
    auto totals = [&](const std::vector<float>& d) {
        Totals t;
        for (int32_t z = 0; z < n; z++)
            for (int32_t y = 0; y < n; y++)
                for (int32_t x = 0; x < n; x++) {
                    const double v = d[at(x, y, z)];
                    t.mass += v;
                    t.energy += v * v;
                    t.x += v * (x + 0.5 - c);
                    t.y += v * (y + 0.5 - c);
                }
        t.x /= t.mass;
        t.y /= t.mass;
        return t;
    };
    auto advect = [&](Advection_Kind kind, const std::vector<float>& velocity) {
        Fixture_State f(ctx());
        f.c.settings.simulation_uniforms.sim_advection_mode = kind == Advection_Kind::BFECC ? 1 : 0;
        f.c.settings.simulation_uniforms.sim_advection_accuracy = 0; // first order
        upload(f.c, Texture_Name::Advection, blob);
        for (int s = 0; s < steps; s++) {
            upload(f.c, Texture_Name::Velocity, velocity); // the flow stays as it is
            do_advect(f.c, {.advection = kind});
        }
        return totals(read(f.c, Texture_Name::Advection));
    };
    // The half-float store rounds every step too (llvmpipe toward zero): a
    // straight flow at the blob's speed, which the trace maps without any
    // scaling, measures that loss, and the rotation's masses are taken
    // relative to it.
    std::vector<float> straight(rotation.size(), 0.0f);
    for (size_t i = 0; i < straight.size(); i += 4) {
        straight[i + 0] = -w * 7; // back through the centre, 11 voxels
        straight[i + 3] = 1;
    }
    const Totals start = totals(blob);
    const double sl_stored = advect(Advection_Kind::Semi_Lagrangian, straight).mass / start.mass;
    const double bf_stored = advect(Advection_Kind::BFECC, straight).mass / start.mass;
    const Totals sl = advect(Advection_Kind::Semi_Lagrangian, rotation);
    const Totals bf = advect(Advection_Kind::BFECC, rotation);
    const double predicted = std::pow(1 + turn * turn, -steps);
    EXPECT_NEAR(sl.mass / start.mass / sl_stored, predicted, 0.005) << "predicted " << predicted;
    EXPECT_NEAR(bf.mass / start.mass / bf_stored, 1.0, 0.01);
    EXPECT_GT(bf.energy, sl.energy);
    // Both carried the blob a quarter turn: from (+7, 0) to (0, +7).
    for (const Totals& t : {sl, bf}) {
        EXPECT_NEAR(t.x, 0.0, 0.5);
        EXPECT_NEAR(t.y, start.x, 0.5);
    }
}

// A box emitter over the whole domain.
void cover_everything(Simulator_Context& c, int32_t count) {
    DistanceOp box{};
    box.rot[3] = box.previous_rot[3] = 1;
    for (int k = 0; k < 3; k++) box.pos[k] = box.previous_pos[k] = 16;
    box.scale = box.previous_scale = 1;
    box.type = int32_t(Emit_Type::Box);
    box.params[0] = box.params[1] = box.params[2] = 200;
    box.references[0] = box.references[1] = -1;
    box.final_output = 1;
    c.settings.ops_emit.assign(size_t(count), box);
    c.settings.simulation_uniforms.emitter_count = count;
    for (int32_t e = 0; e < count; e++) {
        Emitter& m = c.settings.simulation_uniforms.emitter[e];
        m = {};
        m.start_shapes = e;
        m.num_shapes = 1;
        m.emit_active = 1;
        m.smoke_max = m.temperature_max = m.fuel_max = 100;
    }
}

TEST_F(Advection, EmissionByTightnessAndOverlappingEmittersAverage) {
    Fixture_State f(ctx());
    const std::vector<float> rest = uniform_velocity(0.0f);
    const std::vector<float> empty(rest.size(), 0.0f);
    Simulation_Uniforms& u = f.c.settings.simulation_uniforms;

    cover_everything(f.c, 1);
    u.emitter[0].smoke_strength = 2;
    u.emitter[0].smoke_tightness = 1; // one step to the strength
    u.emitter[0].temperature_rate = 3;
    u.emitter[0].temperature_tightness = 0; // rate × dt per step
    u.emitter[0].temperature_max = 0.1f;
    f.step(rest, empty);
    std::vector<float> out = read(f.c, Texture_Name::Advection);
    EXPECT_NEAR(out[at(15, 15, 15) + 0], 2.0f, 1e-3f);
    EXPECT_NEAR(out[at(15, 15, 15) + 1], 3.0f / 50.0f, 1e-4f);
    f.step(rest, out);
    out = read(f.c, Texture_Name::Advection);
    EXPECT_NEAR(out[at(15, 15, 15) + 0], 2.0f, 1e-3f);
    EXPECT_NEAR(out[at(15, 15, 15) + 1], 0.1f, 1e-3f); // capped at the maximum

    cover_everything(f.c, 2);
    u.emitter[0].smoke_strength = 1;
    u.emitter[0].smoke_tightness = 1;
    u.emitter[1].smoke_strength = 3;
    u.emitter[1].smoke_tightness = 1;
    f.step(rest, empty);
    out = read(f.c, Texture_Name::Advection);
    EXPECT_NEAR(out[at(15, 15, 15) + 0], 2.0f, 1e-3f); // the average, not the sum
}

// The same force as a global force and as a force of an emitter that covers
// the whole domain: both push by the force times dt.
TEST_F(Advection, PointForceFallsOffLinearlyAndAddsDivergence) {
    Fixture_State f(ctx());
    Force point{};
    point.rot[3] = 1;
    point.pos[0] = 15.5f;
    point.pos[1] = 15.5f;
    point.pos[2] = 15.8f; // 0.3 voxels above the centre of voxel (15, 15, 15)
    point.scale = 1;
    point.type = int32_t(Force_Type::Point);
    point.params[0] = 1;   // radial strength
    point.params[1] = 2;   // divergence per intensity
    point.params[3] = 1;   // intensity at the centre
    point.params[4] = 0;   // ... and beyond the falloff
    point.params[5] = 1;   // linear
    point.params[6] = 1;   // over one voxel
    point.weighting_params[3] = 1;
    for (bool of_emitter : {false, true}) {
        SCOPED_TRACE(of_emitter ? "force of an emitter" : "global force");
        Simulation_Uniforms& u = f.c.settings.simulation_uniforms;
        u = transport_only();
        f.c.settings.ops_emit.clear();
        f.c.settings.forces = {point};
        if (of_emitter) {
            cover_everything(f.c, 1);
            u.emitter[0].num_forces = 1;
        } else {
            u.sim_num_forces = 1;
        }
        f.step(uniform_velocity(0.0f), std::vector<float>(size_t(n) * n * n * 4, 0.0f));
        std::vector<float> v = read(f.c, Texture_Name::Velocity);
        // Pointing away from the centre, 1 - 0.3 of full strength, times dt.
        EXPECT_NEAR(v[at(15, 15, 15) + 2], -0.7f / 50.0f, 1e-4f);
        EXPECT_NEAR(v[at(15, 15, 15) + 0], 0.0f, 1e-6f);
        EXPECT_EQ(v[at(15, 15, 13) + 2], 0.0f); // 2.3 voxels away: beyond the falloff
        std::vector<uint16_t> div(size_t(n) * n * n);
        get_texture_data(f.c.textures, Texture_Name::Extra_Divergence,
                         {reinterpret_cast<uint8_t*>(div.data()), div.size() * 2}, Texture_Format::R,
                         Texture_Type::Half_Float);
        EXPECT_NEAR(base::f16_to_f32(div[at(15, 15, 15) / 4]), 0.7f * 2, 2e-3f);
        EXPECT_EQ(base::f16_to_f32(div[at(15, 15, 13) / 4]), 0.0f);
    }
    f.c.settings.forces.clear();
}

TEST_F(Advection, CombustionBurnsFuelIntoFlamesByTheGains) {
    Fixture_State f(ctx());
    Simulation_Uniforms& u = f.c.settings.simulation_uniforms;
    u.sim_combustion_ignition_temperature = 0.5f;
    u.sim_combustion_fuel_loss = 0.25f;
    u.sim_combustion_flames_gain = 0.75f;
    u.sim_extinction_smoke_temperature = -1; // the extinction step term never applies
    std::vector<float> d(size_t(n) * n * n * 4, 0.0f);
    for (size_t i = 0; i < d.size(); i += 4) {
        d[i + 1] = 1.0f;  // temperature above ignition
        d[i + 2] = 0.25f; // fuel
    }
    f.step(uniform_velocity(0.0f), d);
    std::vector<float> out = read(f.c, Texture_Name::Advection);
    const float fuel_lost = 0.25f - out[at(15, 15, 15) + 2];
    const float flames = out[at(15, 15, 15) + 3];
    ASSERT_GT(fuel_lost, 0.0f);
    EXPECT_NEAR(flames / fuel_lost, 0.75f / 0.25f, 0.02f);

    // Below ignition nothing burns.
    for (size_t i = 0; i < d.size(); i += 4) d[i + 1] = 0.25f;
    f.step(uniform_velocity(0.0f), d);
    out = read(f.c, Texture_Name::Advection);
    EXPECT_EQ(out[at(15, 15, 15) + 2], 0.25f);
    EXPECT_EQ(out[at(15, 15, 15) + 3], 0.0f);
}

} // namespace
