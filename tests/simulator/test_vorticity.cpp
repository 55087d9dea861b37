// Vorticity confinement and vorticles on the GL harness: the curl of a
// solid-body rotation, confinement keeping a vortex tube's energy, the
// vorticles' reset and respawn, and the sense of their swirl.

#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <array>
#include <cmath>

#include "simulator/render_chain.h"
#include "simulator/shader.h"
#include "simulator/simulator_run.h"
#include "simulator/vorticity.h"
#include "simulator_gl_fixture.h"
#include "volume_support.h"

namespace {

using namespace simulator;
using namespace simulator_test;

using Vorticity = Simulator_Gl_Test;

// Runs the vorticity pass, whole simulation steps and the vorticle drawing pass on the fixture's
// GL context, then reads textures and buffers back and compares them with values worked out by
// hand. A test that simulates goes in a fixed order: Keep_Values saves settings, start resets the
// volumes and settings, vorticle records and settings are put in place, do_vorticity or do_step
// runs, and the read helpers fetch the result. Volumes travel as flat float vectors with four
// channels per texel, indexed through texel(); vorticles travel as raw Vorticle records copied to
// and from their GL buffer.
constexpr int32_t n = volume_n;
constexpr float centre = 15.0f;

// Restores the shared context's vorticity and vorticles values.
struct Keep_Values {
    Simulator_Context& c;
    Domain_Values domain;
    Vorticles_Values vorticles;
    // Both structs are copied when the object is built, so it has to be declared before start() or
    // any other write to these settings; built later, it would save and restore the test's own
    // values.
    explicit Keep_Values(Simulator_Context& c) : c(c), domain(c.settings.domain), vorticles(c.settings.vorticles) {}
    // Runs on every way out of the test, an early return included. Only domain and vorticles come
    // back: grid size, frame count, camera and GL state are outside its reach, so a test that
    // changes those for others has to put them back itself.
    ~Keep_Values() {
        c.settings.domain = domain;
        c.settings.vorticles = vorticles;
    }
};

// Gives a test an empty grid at rest whatever ran before it. The simulation has n + 1 voxels per
// axis, while the read-back vectors hold n texels per axis.
void start(Simulator_Context& c) {
    c.settings.num_voxels = {n + 1, n + 1, n + 1};
    resize_volume_textures(c);
    // Zeroing comes after the resize so that it reaches each slot of the textures the test will
    // use. Checks for an exact 0.0f further down depend on this: leftover velocity would look like
    // a push or a swirl.
    for (Texture_Name t : {Texture_Name::Advection_Coords, Texture_Name::Velocity, Texture_Name::Advection,
                           Texture_Name::Velocity_Coarse})
        for (int64_t s = 0; s < c.textures[size_t(t)].length; s++) do_set_value(c, t, s, 0.0f);
    c.settings.ops_emit.clear();
    c.settings.ops_collide.clear();
    c.settings.forces.clear();
    c.settings.shape_particles.clear();
    c.settings.collider_uniforms = {};
    c.settings.simulation_uniforms = transport_only();
    c.settings.vorticles = {};
    c.settings.domain.vorticity_ramp = 0.000999f; // no ramp
}

// Reads one chosen slot of a texture, which the curl check needs because the curl lands in slot 1
// of Velocity. The destination is sized in bytes, four per float, and must match n * n * n RGBA
// texels.
std::vector<float> read_slot(Simulator_Context& c, Texture_Name name, int64_t slot) {
    std::vector<float> v(size_t(n) * n * n * 4);
    get_texture_slot_data(c.textures[size_t(name)], slot, {reinterpret_cast<uint8_t*>(v.data()), v.size() * 4},
                          Texture_Format::RGBA, Texture_Type::Float);
    return v;
}

// Builds a rotation about the z axis through the centre: vx = -omega * dy and vy = omega * dx. Its
// curl is dvy/dx - dvx/dy = omega + omega = 2 * omega along z at every point, and zero along x and
// y.
std::vector<float> rotation_field(float omega) {
    std::vector<float> v(size_t(n) * n * n * 4, 0.0f);
    for (int32_t z = 0; z < n; z++)
        for (int32_t y = 0; y < n; y++)
            for (int32_t x = 0; x < n; x++) {
                v[texel(x, y, z) + 0] = -omega * (float(y) - centre);
                v[texel(x, y, z) + 1] = omega * (float(x) - centre);
            }
    return v;
}

// Copies the whole buffer, vorticle_count records, not just those the settings' vorticles_count
// makes active. The bytes land straight in the structs, so Vorticle must have the same layout as
// the records on the GPU.
std::vector<Vorticle> read_vorticles(Simulator_Context& c) {
    std::vector<Vorticle> v(size_t(c.vorticle_count));
    glGetNamedBufferSubData(GLuint(c.settings.buffers[size_t(Sim_Buffer::Vorticles)]), 0,
                            GLsizeiptr(v.size() * sizeof(Vorticle)), v.data());
    return v;
}

// Overwrites records from the start of the buffer. GL rejects a range that runs past the buffer's
// end and changes nothing, so pass a vector obtained from read_vorticles with some entries edited.
void write_vorticles(Simulator_Context& c, const std::vector<Vorticle>& v) {
    glNamedBufferSubData(GLuint(c.settings.buffers[size_t(Sim_Buffer::Vorticles)]), 0,
                         GLsizeiptr(v.size() * sizeof(Vorticle)), v.data());
}

// Confinement pushes along directions taken from the gradient of |curl|. Where |curl| is the same
// everywhere that gradient is zero, so even large strengths must leave the velocity as it was.
TEST_F(Vorticity, SolidBodyRotationHasUniformCurlAndGetsNoPush) {
    Simulator_Context& c = ctx();
    Keep_Values keep(c);
    start(c);
    const float omega = 1.0f / 32; // every velocity exact in half floats, so |curl| is exactly uniform
    const std::vector<float> before = rotation_field(omega);
    upload_volume(c, Texture_Name::Velocity, before);
    c.settings.domain.vorticity = 100;
    c.settings.domain.vorticity_constant = 100;
    do_vorticity(c, 0);

    const std::vector<float> curl = read_slot(c, Texture_Name::Velocity, 1);
    const std::vector<float> after = read_volume(c, Texture_Name::Velocity);
    double worst_curl = 0, worst_push = 0;
    // Keeps two texels away from each face, where differences would reach past the rotation field
    // and the curl would no longer be uniform.
    for (int32_t z = 2; z < n - 2; z++)
        for (int32_t y = 2; y < n - 2; y++)
            for (int32_t x = 2; x < n - 2; x++) {
                const size_t i = texel(x, y, z);
                // With omega = 1/32 the expected curl is (0, 0, 1/16) and its length in w is 1/16
                // as well; the largest deviation over the four channels is kept.
                worst_curl = std::max({worst_curl, double(std::abs(curl[i + 2] - 2 * omega)), double(std::abs(curl[i + 0])),
                                       double(std::abs(curl[i + 1])), double(std::abs(curl[i + 3] - 2 * omega))});
                for (int k = 0; k < 3; k++) worst_push = std::max(worst_push, double(std::abs(after[i + k] - before[i + k])));
                EXPECT_NEAR(after[i + 3], 2 * omega, 1e-3) << "the velocity's w holds |curl|";
            }
    EXPECT_LT(worst_curl, 1e-4);
    EXPECT_LT(worst_push, 1e-4);
    // The lower faces store no curl and get no push.
    EXPECT_EQ(curl[texel(0, 10, 10) + 2], 0.0f);
    EXPECT_EQ(curl[texel(10, 10, 0) + 3], 0.0f);
}

// Sums half the squared speed over all texels, without density or cell volume, so results only
// mean something relative to each other. The fourth channel is skipped because after a vorticity
// pass it holds |curl|, not a velocity component.
double kinetic_energy(const std::vector<float>& v) {
    double e = 0;
    for (size_t i = 0; i < v.size(); i += 4) e += 0.5 * (v[i] * v[i] + v[i + 1] * v[i + 1] + v[i + 2] * v[i + 2]);
    return e;
}

TEST_F(Vorticity, ConfinementKeepsMoreEnergyOnAVortexTube) {
    Simulator_Context& c = ctx();
    Keep_Values keep(c);
    // Each call starts from a reset grid and the same tube, so two runs differ only in the
    // vorticity strength. Returns the energy before the first step and after the eighth.
    auto run = [&](float vorticity) {
        start(c);
        std::vector<float> v(size_t(n) * n * n * 4, 0.0f);
        for (int32_t z = 0; z < n; z++)
            for (int32_t y = 0; y < n; y++)
                for (int32_t x = 0; x < n; x++) {
                    const float dx = float(x) - centre, dy = float(y) - centre;
                    // The tube is the same at every z. Its speed is swirl times the distance from
                    // the axis: at distance 3 it is 0.4 * exp(-1) * 3, about 0.44, and it fades to
                    // almost nothing well before the walls.
                    const float swirl = 0.4f * std::exp(-(dx * dx + dy * dy) / 9.0f);
                    v[texel(x, y, z) + 0] = -swirl * dy;
                    v[texel(x, y, z) + 1] = swirl * dx;
                }
        upload_volume(c, Texture_Name::Velocity, v);
        c.settings.domain.vorticity = vorticity;
        c.settings.domain.vorticity_constant = 100;
        Step_Settings s;
        s.multigrid.num_voxels = {n + 1, n + 1, n + 1};
        s.multigrid_iterations = 1;
        s.diffusion.viscosity = 0.3f;
        for (int k = 0; k < 8; k++) do_step(c, s);
        return std::make_pair(kinetic_energy(v), kinetic_energy(read_volume(c, Texture_Name::Velocity)));
    };
    // The run with strength 0 is the control. It must lose energy, or the comparison below would
    // say nothing about confinement countering a loss.
    const auto [start_energy, plain] = run(0);
    const auto confined = run(30).second;
    EXPECT_LT(plain, start_energy) << "the viscosity takes energy away";
    // Asks for a margin of 2 percent, so a plain result of 100 needs more than 102; a difference
    // from rounding alone does not pass.
    EXPECT_GT(confined, plain * 1.02) << "plain " << plain << ", confined " << confined;
}

TEST_F(Vorticity, ZonesFollowLargeVorticityAndActiveVorticles) {
    Simulator_Context& c = ctx();
    Keep_Values keep(c);
    start(c);
    struct Case {
        float large;
        bool vorticles;
        std::vector<std::string> zones;
    };
    // The expected names are in the order the zones begin. The first case keeps a vorticles_count
    // of 4 while inactive, which shows that the count alone does not start the vorticle zones.
    const Case cases[] = {
        {0, false,
         {"Sim: Vorticity + Vorticles", "Sim: Velocity Reduction", "Sim: Calculate Vorticity",
          "Sim: Vorticity Confinement"}},
        {50, true,
         {"Sim: Vorticity + Vorticles", "Sim: Velocity Reduction", "Sim: Calculate Large Vorticity",
          "Sim: Calculate Vorticity", "Sim: Vorticles Update", "Sim: Vorticity Confinement",
          "Sim: Vorticles Injection"}},
    };
    for (const Case& k : cases) {
        c.settings.domain.large_vorticity = k.large;
        c.settings.vorticles.vorticles_active = k.vorticles;
        c.settings.vorticles.vorticles_count = 4;
        Recording_Profiler recorder;
        c.profiler = recorder.interface();
        do_vorticity(c, 0);
        // The recorder lives only for this turn of the loop, so the context must let go of its
        // interface before the recorder is destroyed.
        c.profiler = {};
        std::vector<std::string> begun;
        // Only begin events are kept, so nested and consecutive zones both reduce to one flat list
        // in starting order.
        for (const Zone_Event& e : recorder.events)
            if (e.begin) begun.push_back(e.name);
        EXPECT_EQ(begun, k.zones) << "large " << k.large;
    }
}

TEST_F(Vorticity, VorticlesExpireAtInitAndRespawnInsideTheDomain) {
    Simulator_Context& c = ctx();
    Keep_Values keep(c);
    start(c);
    init_vorticles(c);
    // current_lifetime is a fraction of the life, 0 at birth and 1 at the end. Records at 1 or
    // above count as expired, which is why one update after init_vorticles gives each counted
    // record a fresh spawn.
    for (const Vorticle& v : read_vorticles(c)) {
        EXPECT_GE(v.current_lifetime, 1.0f);
        EXPECT_EQ(v.lifetime, -1.0f);
        EXPECT_EQ(v.size, 0.0f);
    }

    struct Spawn_Case {
        const char* what;
        int32_t position_type;
        float shape[4];
        float low, high; // bounds of every coordinate
    };
    // The bounds apply to each coordinate separately and leave 0.001 for float rounding: the box
    // gives 9.999 to 20.001, the sphere 8.999 to 21.001.
    const Spawn_Case cases[] = {
        {"fill volume", 0, {0, 0, 0, 0}, 0.0f, float(n + 1)},
        {"box of half size 5 at the centre", 1, {5, 5, 5, 0}, centre - 5.001f, centre + 5.001f},
        {"sphere of radius 6 at the centre", 2, {6, 0, 0, 0}, centre - 6.001f, centre + 6.001f},
    };
    for (const Spawn_Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Expires all records again; without it the vorticles spawned by the previous case would
        // still be alive and would keep their old positions.
        init_vorticles(c);
        Vorticles_Values& v = c.settings.vorticles;
        // v is a reference, so this resets the context's own settings and no value from the
        // previous case carries over.
        v = {};
        v.vorticles_active = true;
        v.vorticles_count = 512;
        v.vorticles_spawn_position_type = k.position_type;
        for (int i = 0; i < 4; i++) v.spawn_shape[i] = k.shape[i];
        for (float& p : v.vorticles_position) p = centre;
        v.vorticles_min_size = 2, v.vorticles_max_size = 4;
        v.vorticles_min_life = 1, v.vorticles_max_life = 2;
        v.vorticles_min_velocity = v.vorticles_max_velocity = 1;
        c.settings.render_values.frame_count = 7;
        do_vorticity(c, 0);
        const std::vector<Vorticle> after = read_vorticles(c);
        float spread = 0;
        for (const Vorticle& o : after) {
            for (float p : o.position) {
                EXPECT_GE(p, k.low);
                EXPECT_LE(p, k.high);
            }
            // Measures the x distance from the first record. Bounds alone would also accept 512
            // vorticles spawned on the same spot.
            spread = std::max(spread, std::abs(o.position[0] - after[0].position[0]));
            EXPECT_EQ(o.current_lifetime, 0.0f);
            EXPECT_GE(o.lifetime, 1.0f);
            EXPECT_LE(o.lifetime, 2.0f);
            EXPECT_GE(o.size, 2.0f);
            EXPECT_LE(o.size, 4.0f);
        }
        EXPECT_GT(spread, 1.0f) << "the vorticles spread over the shape";
    }
}

TEST_F(Vorticity, LineAndSpiralSpawnsStartAtTheShapesStart) {
    Simulator_Context& c = ctx();
    Keep_Values keep(c);
    start(c);
    struct Case {
        const char* what;
        int32_t type;
        float shape[4];
        std::array<float, 3> first, second; // records 0 and 1, around the node's position
    };
    // Four vorticles: r = 0, 1/4, ...
    const Case cases[] = {
        {"line of length 8", 3, {8, 0, 0, 0}, {0, 0, 0}, {0, 0, 2}},
        {"spiral of radius 4, one turn, height 8", 4, {4, 1, 8, 0}, {0, 4, 0}, {4, 0, 2}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        init_vorticles(c);
        Vorticles_Values& v = c.settings.vorticles;
        v = {};
        v.vorticles_active = true;
        v.vorticles_count = 4;
        v.vorticles_spawn_position_type = k.type;
        for (int i = 0; i < 4; i++) v.spawn_shape[i] = k.shape[i];
        for (float& p : v.vorticles_position) p = centre;
        v.vorticles_min_size = 1, v.vorticles_max_size = 3;
        v.vorticles_size_spreading = 1; // ramp up: the first is the smallest
        v.vorticles_min_life = v.vorticles_max_life = 1;
        do_vorticity(c, 0);
        const std::vector<Vorticle> after = read_vorticles(c);
        for (int a = 0; a < 3; a++) {
            EXPECT_NEAR(after[0].position[a], centre + k.first[size_t(a)], 1e-4f);
            EXPECT_NEAR(after[1].position[a], centre + k.second[size_t(a)], 1e-4f);
        }
        // Sizes follow the same r between minimum 1 and maximum 3: 1 + 2 * 0 = 1 for record 0 and
        // 1 + 2 * 1/4 = 1.5 for record 1.
        EXPECT_NEAR(after[0].size, 1.0f, 1e-6f);
        EXPECT_NEAR(after[1].size, 1.5f, 1e-6f);
    }
}

TEST_F(Vorticity, VorticlesSwirlAboutTheirAxisAndPushAlongIt) {
    Simulator_Context& c = ctx();
    Keep_Values keep(c);
    start(c);
    init_vorticles(c);
    Vorticle spinner{};
    for (float& p : spinner.position) p = centre;
    spinner.size = 6;
    spinner.rotation_axis[2] = 1;
    spinner.rotation_velocity = 0.5f;
    spinner.push_velocity = 0.25f;
    // A long life next to a single pass keeps the record from expiring, which would respawn it
    // elsewhere and lose the hand-set position and axis.
    spinner.lifetime = 1000;
    spinner.current_lifetime = 0.5f; // mid-life: full strength
    Vorticle second = spinner;       // beyond the count: must not inject
    second.position[0] = 5;
    // Starts from the records init_vorticles left, so the vector has the buffer's full length and
    // everything after the first two stays expired.
    std::vector<Vorticle> records = read_vorticles(c);
    records[0] = spinner;
    records[1] = second;
    write_vorticles(c, records);
    Vorticles_Values& v = c.settings.vorticles;
    v.vorticles_active = true;
    v.vorticles_count = 1;
    v.vorticles_ramp = 1;
    v.vorticles_damping = 1; // keeps the axis
    do_vorticity(c, 0);

    const std::vector<float> vel = read_volume(c, Texture_Name::Velocity);
    const int32_t m = int32_t(centre);
    // cross(axis, d): +y east of the axis, -x north of it, -y west.
    EXPECT_GT(vel[texel(m + 3, m, m) + 1], 0.05f);
    EXPECT_LT(vel[texel(m, m + 3, m) + 0], -0.05f);
    EXPECT_LT(vel[texel(m - 3, m, m) + 1], -0.05f);
    EXPECT_GT(vel[texel(m + 3, m, m) + 2], 0.02f) << "pushed along the axis";
    EXPECT_EQ(vel[texel(m + 7, m, m) + 1], 0.0f) << "nothing beyond the radius";
    // This texel is 3 voxels from the second record but more than 10 from the first, beyond its
    // radius of 6, so only a wrongly injected second record could change it.
    EXPECT_EQ(vel[texel(5, m + 3, m) + 0], 0.0f) << "the second record lies beyond the count";
}

TEST_F(Vorticity, DisplayDrawsTheCountedVorticlesIntoTheOpaqueLayer) {
    Simulator_Context& c = ctx();
    Keep_Values keep(c);
    // Saved by hand because Keep_Values does not cover the camera.
    const Camera_Values camera = c.settings.camera;
    resize_render_opaque_texture(c, 32, 32, 1.0);
    init_vorticles(c);
    std::vector<Vorticle> records = read_vorticles(c);
    Vorticle shown{};
    shown.position[0] = shown.position[1] = -0.5f; // the lower left quarter of the image
    shown.size = 0.5f;
    shown.rotation_axis[2] = 1;
    shown.rotation_velocity = 1;
    shown.lifetime = 10;
    shown.current_lifetime = 0.5f;
    Vorticle hidden = shown; // beyond the count
    hidden.position[0] = hidden.position[1] = 0.5f;
    records[0] = shown;
    records[1] = hidden;
    write_vorticles(c, records);
    c.settings.vorticles.vorticles_count = 1;
    // A voxel size of 1 with the origin at zero makes voxel positions equal world positions, so
    // the records above can be given directly in the -1 to 1 range of the image.
    c.settings.domain.voxel_size = 1;
    for (float& z : c.settings.domain.zero_position_in_units) z = 0;
    Camera_Values& cam = c.settings.camera;
    cam = {};
    // Indices 0, 5, 10 and 15 are the diagonal of the 4 by 4 matrix, which makes it the identity.
    for (int k = 0; k < 4; k++) cam.view_projection[5 * k] = 1; // world coordinates are clip coordinates

    bool cleared = false;
    default_render_passes().render_vorticles(c, cleared);
    // Undoes the drawing state on the shared context, so that later tests do not inherit blending,
    // depth testing or a remembered program.
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    c.current_program = 0;
    c.settings.camera = camera;
    EXPECT_TRUE(cleared);

    std::vector<float> image(32 * 32 * 4);
    get_texture_slot_data(c.textures[size_t(Texture_Name::Render_Opaque)], 0,
                          {reinterpret_cast<uint8_t*>(image.data()), image.size() * 4}, Texture_Format::RGBA,
                          Texture_Type::Float);
    auto pixel = [&](int x, int y) { return &image[size_t(y * 32 + x) * 4]; };
    // Clip -0.5 maps to (-0.5 + 1) / 2 * 32 = pixel 8, and the hidden record's 0.5 to pixel 24. A
    // size of 0.5 spans 8 pixels, so the shown vorticle reaches neither (24, 24) nor (2, 30).
    EXPECT_NEAR(pixel(8, 8)[0], 4.0f, 0.01f) << "the ring's centre";
    EXPECT_NEAR(pixel(8, 8)[1], 4.0f, 0.01f);
    EXPECT_GT(pixel(8, 8)[3], 0.0f) << "alpha holds the distance to the camera";
    EXPECT_EQ(pixel(24, 24)[0], 0.0f) << "the second vorticle lies beyond the count";
    EXPECT_EQ(pixel(2, 30)[0], 0.0f);
}

} // namespace
