// GPU particles on a pool of 1,024: ring spawn, spawn counts and bursts,
// per-emitter records, physics against the analytic motion, the floor and
// bound rules, the counting sort and a drawn disc, and the merge.

#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "simulator/gpu_particles.h"
#include "simulator/shader.h"
#include "simulator_gl_fixture.h"

namespace {

using namespace simulator;
using namespace simulator_test;

// Pure helpers first: no GL.

TEST(Particle_Spawn, RingRangesIncludingTheWrap) {
    struct Range_Case {
        int64_t first, count, pool;
        Spawn_Range expected;
    };
    const Range_Case cases[] = {
        {10, 5, 1024, {10, 15, 0, 15}},
        {1022, 5, 1024, {1022, 1024, 3, 3}},   // N - 2, N - 1, 0, 1, 2
        {1019, 5, 1024, {1019, 1024, 0, 0}},   // ends exactly at the pool's end
        {7, 0, 1024, {7, 7, 0, 7}},            // nothing to spawn
        {0, 2048, 1024, {0, 1024, 0, 0}},      // more than the pool: each particle once
    };
    for (const Range_Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << " + " << c.count);
        Spawn_Range r = spawn_range(c.first, c.count, c.pool);
        EXPECT_EQ(r.first, c.expected.first);
        EXPECT_EQ(r.last, c.expected.last);
        EXPECT_EQ(r.wrap, c.expected.wrap);
        EXPECT_EQ(r.next, c.expected.next);
    }
}

TEST(Particle_Spawn, CountsPerStepAndOneBurstPerPress) {
    struct Rate_Case {
        float rate;
        bool active;
        int64_t expected;
    };
    for (const Rate_Case& c : {Rate_Case{59, true, 0}, Rate_Case{120, true, 2}, Rate_Case{600, false, 0},
                               Rate_Case{179.9f, true, 2}}) {
        Emitter_Particle_Settings e;
        e.part_emission_rate = c.rate;
        e.part_emitter_active = c.active;
        std::array<bool, 5> triggers{};
        EXPECT_EQ(spawn_count(e, triggers), c.expected) << c.rate;
    }

    // Held for three steps, released, pressed again: the burst comes with each press.
    Emitter_Particle_Settings e;
    e.part_emission_rate = 120;
    e.part_emitter_active = true;
    e.part_emission_burst_size = 50.7f;
    std::array<bool, 5> triggers{};
    std::vector<int64_t> counts;
    for (uint8_t held : {1, 1, 1, 0, 1, 1}) {
        e.part_emitter_burst = held;
        counts.push_back(spawn_count(e, triggers));
    }
    EXPECT_EQ(counts, (std::vector<int64_t>{52, 2, 2, 2, 52, 2}));
}

TEST(Particle_Spawn, SizeAndLifetimeMeansWithFallbacks) {
    Mean_Spread size = mean_and_spread({0, 0}, 0.0001f);
    EXPECT_FLOAT_EQ(size.mean, 0.0001f);
    EXPECT_EQ(size.spread, 0.0f);
    Mean_Spread life = mean_and_spread({0, 0}, 1.0f / 60.0f);
    EXPECT_FLOAT_EQ(life.mean, 1.0f / 60.0f);
    Mean_Spread range = mean_and_spread({1, 3}, 1.0f);
    EXPECT_FLOAT_EQ(range.mean, 2.0f);
    EXPECT_FLOAT_EQ(range.spread, 0.5f);
}

TEST(Particle_Emitter_Record, BlurCodeFixedSizeAndScaling) {
    struct Render_Case {
        Particles_Render_Type_Code render;
        uint8_t blur;
        int32_t blur_code;
        float fixed;
    };
    const Render_Case cases[] = {
        {Particles_Render_Type_Code::Camera_Aligned, 3, 0, 0},
        {Particles_Render_Type_Code::Camera_Aligned_Fixed_Size, 2, 0, 1},
        {Particles_Render_Type_Code::Velocity_Aligned, 0, 1, 0},
        {Particles_Render_Type_Code::Velocity_Aligned_Fixed_Size, 3, 4, 1},
    };
    for (const Render_Case& c : cases) {
        Emitter_Particle_Settings e;
        e.particles_render_type = uint8_t(c.render);
        e.particles_blur_type = c.blur;
        e.particles_fading_rate = 50;
        e.particles_velocity_limit = 30;
        e.particles_color_filter_type = 2;
        e.color_filter_limits = {0.015f, 0.001f};
        e.particles_modulation_color = {0.1f, 0.2f, 0.3f, 0.4f};
        GPU_particle_emitter r = make_particle_emitter(e);
        EXPECT_EQ(r.blur_type, c.blur_code);
        EXPECT_EQ(r.fixed_size, c.fixed);
        EXPECT_FLOAT_EQ(r.fading_rate, 0.5f);
        EXPECT_FLOAT_EQ(r.velocity_scale, 1.0f);
        EXPECT_EQ(r.velocity_limit, 30.0f);
        EXPECT_EQ(r.particles_color_filter_type, 2);
        EXPECT_EQ(r.particles_filter_min, 0.015f);
        EXPECT_EQ(r.particles_filter_max, 0.001f);
        EXPECT_EQ(r.particles_modulation_color[3], 0.4f);
        EXPECT_EQ(r.dumm1 + r.dumm2 + r.dumm3, 0.0f);
    }
}

TEST(Particle_Sort, OffsetsLeaveBucketZeroOut) {
    std::array<uint32_t, 256> counts{}, offsets{};
    counts[0] = 7;
    counts[1] = 3;
    counts[2] = 4;
    counts[255] = 2;
    EXPECT_EQ(bucket_offsets(counts, offsets), 9);
    EXPECT_EQ(offsets[0], 0u);   // bucket 1
    EXPECT_EQ(offsets[1], 3u);   // bucket 2
    EXPECT_EQ(offsets[2], 7u);
    EXPECT_EQ(offsets[254], 7u); // bucket 255
    EXPECT_EQ(offsets[255], 0u);
}

// GPU passes on the shared context.

GPU_particle live_particle(std::array<float, 3> position, std::array<float, 3> velocity, float lifetime = 100) {
    GPU_particle p{};
    std::copy(position.begin(), position.end(), p.position);
    std::copy(velocity.begin(), velocity.end(), p.velocity);
    p.size = 0.5f;
    p.lifetime = lifetime;
    p.current_lifetime = 0;
    p.packed_data = uint32_t(Particles_Shading_Type_Code::Per_Particle) << 8;
    for (float& c : p.color) c = 1;
    return p;
}

class Gpu_Particles : public Simulator_Gl_Test {
protected:
    void SetUp() override {
        Simulator_Gl_Test::SetUp();
        if (HasFatalFailure()) return;
        saved = ctx().settings;
        Particle_Settings& p = ctx().settings.particles;
        p.main_rendering_mode = 1;
        p.voxel_size = 0.1f;
        p.zero_position_in_units = {6.4f, 6.4f, 0};
        p.timestep = 60;
        p.emitter_particle_settings.assign(1, Emitter_Particle_Settings{});
        ctx().settings.num_voxels = {128, 128, 128};
        // Defined volume contents: no flow, no smoke, full light.
        clear_chain(Texture_Name::Velocity, 0, {0, 0, 0, 0});
        clear_chain(Texture_Name::Advection, 0, {0, 0, 0, 0});
        clear_chain(Texture_Name::Shadow, 0, {1, 1, 1, 1});
        clear_chain(Texture_Name::Mip0, 1, {0, 0, 0, 0});
        init_GPU_particles(ctx());
    }
    void TearDown() override {
        ctx().settings = saved;
        ctx().particles.first_spawned = 0;
        ctx().particles.particles_stepped = false;
        ctx().particles.burst_triggers = {};
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
        Simulator_Gl_Test::TearDown();
    }

    static void clear_chain(Texture_Name name, int64_t slot, std::array<float, 4> value) {
        glClearTexImage(GLuint(get_texture_chain_handle(ctx().textures[size_t(name)], slot)), 0, GL_RGBA, GL_FLOAT,
                        value.data());
    }
    static GLuint buffer(Particle_Buffer b) { return GLuint(ctx().particles.buffers[size_t(b)]); }

    static std::vector<GPU_particle> read_particles() {
        std::vector<GPU_particle> v(size_t(ctx().particles.pool_size));
        glGetNamedBufferSubData(buffer(Particle_Buffer::Particles), 0, GLsizeiptr(v.size() * sizeof(GPU_particle)),
                                v.data());
        return v;
    }
    static void write_particles(const std::map<size_t, GPU_particle>& particles) {
        for (const auto& [i, p] : particles)
            glNamedBufferSubData(buffer(Particle_Buffer::Particles), GLintptr(i * sizeof p), sizeof p, &p);
    }
    static std::vector<int32_t> read_buckets() {
        std::vector<int32_t> v(size_t(ctx().particles.pool_size));
        glGetNamedBufferSubData(buffer(Particle_Buffer::Limited), 0, GLsizeiptr(v.size() * 4), v.data());
        return v;
    }
    // Emitter 0 recorded `count` positions, all at `normalised`.
    static void record_emission(uint32_t count, std::array<float, 3> normalised) {
        std::vector<float> pool;
        for (uint32_t k = 0; k < std::max(count, 1u); k++)
            pool.insert(pool.end(), {normalised[0], normalised[1], normalised[2], 0});
        glNamedBufferSubData(buffer(Particle_Buffer::Emission_Pool), 0, GLsizeiptr(pool.size() * 4), pool.data());
        std::array<uint32_t, 8> counters{count};
        glNamedBufferSubData(buffer(Particle_Buffer::Emission_Counters), 0, sizeof counters, counters.data());
    }

    Simulation_Settings_Block saved;
};

TEST_F(Gpu_Particles, InitClearsThePoolAndResizesOnlyWhenOn) {
    write_particles({{5, live_particle({1, 2, 3}, {0, 0, 0})}});
    ctx().particles.first_spawned = 40;
    init_GPU_particles(ctx());
    for (const GPU_particle& p : read_particles()) {
        ASSERT_EQ(p.lifetime, -1.0f);
        ASSERT_EQ(p.position[0], 0.0f);
        ASSERT_EQ(p.size, 1.0f);
    }
    EXPECT_EQ(ctx().particles.first_spawned, 0);

    test_support::Log_Capture log;
    ctx().settings.particles.particle_pool_size = 2; // 2 x 256 in tests
    init_GPU_particles(ctx());
    EXPECT_EQ(ctx().particles.pool_size, 512);
    EXPECT_TRUE(log.contains("New particles pool size 512"));
    GLint64 bytes = 0;
    glGetNamedBufferParameteri64v(buffer(Particle_Buffer::Particles), GL_BUFFER_SIZE, &bytes);
    EXPECT_EQ(bytes, 512 * 80);
    glGetNamedBufferParameteri64v(buffer(Particle_Buffer::Sorted_Indices), GL_BUFFER_SIZE, &bytes);
    EXPECT_EQ(bytes, 512 * 4 + 1024);
    ctx().settings.particles.particle_pool_size = 4;
    init_GPU_particles(ctx());
    EXPECT_EQ(ctx().particles.pool_size, 1024);

    // Particles off: no resize, the clear still runs.
    ctx().settings.particles.main_rendering_mode = 0;
    ctx().settings.particles.particle_pool_size = 1;
    write_particles({{5, live_particle({1, 2, 3}, {0, 0, 0})}});
    init_GPU_particles(ctx());
    EXPECT_EQ(ctx().particles.pool_size, 1024);
    EXPECT_EQ(read_particles()[5].lifetime, -1.0f);
}

TEST_F(Gpu_Particles, SpawnWritesTheRingSegmentFromTheCursor) {
    Emitter_Particle_Settings& e = ctx().settings.particles.emitter_particle_settings[0];
    e.part_emitter_active = true;
    e.part_emission_rate = 300; // 5 per step
    e.part_shading_type = uint8_t(Particles_Shading_Type_Code::Per_Particle);
    e.particles_initial_color = {0.5f, 0.25f, 1, 0.8f};
    e.particles_color_boost = 200;
    e.particles_alpha = 50;
    e.particles_size_limits = {0.2f, 0.2f};
    e.particles_lifetime_limits = {1, 3};
    e.particles_tightness = 40;
    record_emission(16, {0.5f, 0.5f, 0.25f});
    ctx().particles.first_spawned = 1022;
    do_GPU_particles_spawn(ctx());
    EXPECT_EQ(ctx().particles.first_spawned, 3);

    std::vector<GPU_particle> pool = read_particles();
    for (size_t i = 0; i < pool.size(); i++) {
        const bool spawned = i <= 2 || i >= 1022;
        const GPU_particle& p = pool[i];
        ASSERT_EQ(p.lifetime > 0, spawned) << i;
        if (!spawned) continue;
        SCOPED_TRACE(i);
        // World position of the recorded point (0, 0, 3.2) plus up to 0.1 per axis.
        const float base[3] = {0, 0, 3.2f};
        for (size_t a = 0; a < 3; a++) {
            EXPECT_GE(p.position[a], base[a] - 1e-5f);
            EXPECT_LE(p.position[a], base[a] + 0.1f + 1e-5f);
        }
        EXPECT_NEAR(p.size, 0.2f, 1e-6f);
        EXPECT_GE(p.lifetime, 1.0f);
        EXPECT_LE(p.lifetime, 3.0f);
        EXPECT_EQ(p.current_lifetime, 0.0f);
        EXPECT_NEAR(p.tightness, 0.4f, 1e-6f);
        EXPECT_NEAR(p.color[0], 1.0f, 1e-6f);
        EXPECT_NEAR(p.color[1], 0.5f, 1e-6f);
        EXPECT_NEAR(p.color[3], 0.4f, 1e-6f);
        EXPECT_EQ(p.packed_data & 0xffffu, 1u << 8); // emitter 0, per-particle shading
        EXPECT_NE(p.packed_data & (1u << 16), 0u);   // fading probability 0: no colour memory
    }

    // No recorded positions: nothing is born, but the cursor still moves.
    record_emission(0, {0, 0, 0});
    do_GPU_particles_spawn(ctx());
    EXPECT_EQ(ctx().particles.first_spawned, 8);
    EXPECT_LE(read_particles()[5].lifetime, 0.0f);
}

TEST_F(Gpu_Particles, SpawnFillsTheInitialColourTableFlag) {
    Emitter_Particle_Settings& e = ctx().settings.particles.emitter_particle_settings[0];
    e.has_initial_color_table = true;
    for (auto& c : e.initial_color_table) c = {0, 1, 0, 1};
    e.part_emitter_active = true;
    e.part_emission_rate = 60;
    e.part_shading_type = 1;
    e.particles_initial_color_type = uint8_t(Particles_Initial_Color_Type_Code::Random_Per_Particle);
    record_emission(4, {0.5f, 0.5f, 0.5f});
    ctx().settings.particles.gradient_flags = 1u << 2; // the modulation bit, cleared without a table
    do_GPU_particles_spawn(ctx());
    EXPECT_EQ(ctx().settings.particles.gradient_flags, 1u << 7);
    GPU_particle p = read_particles()[0];
    EXPECT_NEAR(p.color[0], 0.0f, 1e-5f); // from the table, not the white uniform colour
    EXPECT_NEAR(p.color[1], 1.0f, 1e-5f);
}

// Semi-implicit Euler steps of the physics pass with no flow.
void reference_motion(float& z, float& vz, float gravity, float damping, float dt, int steps) {
    for (int k = 0; k < steps; k++) {
        vz *= 1 - damping * dt;
        vz -= gravity * dt;
        z += vz * dt;
    }
}

TEST_F(Gpu_Particles, FreeFallMatchesTheStepwiseDrop) {
    struct Fall_Case {
        float gravity, damping_percent;
    };
    for (const Fall_Case& c : {Fall_Case{9.81f, 0}, Fall_Case{9.81f, 50}, Fall_Case{0, 0}}) {
        SCOPED_TRACE(testing::Message() << c.gravity << " " << c.damping_percent);
        ctx().settings.particles.part_gravity_intensity = c.gravity;
        ctx().settings.particles.part_velocity_damping = c.damping_percent;
        write_particles({{0, live_particle({0, 0, 10}, {0, 0, 0})}, {9, live_particle({1, 1, 8}, {0, 0, 1})}});
        const int steps = 30;
        for (int k = 0; k < steps; k++) do_GPU_particles_physics_shading(ctx(), false);
        std::vector<GPU_particle> pool = read_particles();
        float z0 = 10, v0 = 0, z9 = 8, v9 = 1;
        reference_motion(z0, v0, c.gravity, c.damping_percent * 0.01f, 1.0f / 60, steps);
        reference_motion(z9, v9, c.gravity, c.damping_percent * 0.01f, 1.0f / 60, steps);
        EXPECT_NEAR(pool[0].position[2], z0, 1e-4f);
        EXPECT_NEAR(pool[0].velocity[2], v0, 1e-4f);
        EXPECT_NEAR(pool[9].position[2], z9, 1e-4f);
        EXPECT_NEAR(pool[9].velocity[2], v9, 1e-4f);
        EXPECT_EQ(pool[0].position[0], 0.0f);
        EXPECT_NEAR(pool[0].current_lifetime, steps / 60.0f, 1e-5f);
        if (c.gravity > 0 && c.damping_percent == 0) { // the analytic drop g t (t + dt) / 2
            EXPECT_NEAR(10 - pool[0].position[2], 9.81 * 0.5 * (0.5 + 1.0 / 60) / 2, 1e-4);
        }
    }
}

TEST_F(Gpu_Particles, FloorAndBoundRules) {
    struct Bound_Case {
        Particles_Bound_Type_Code ground, bound;
        std::array<float, 3> position, velocity;
        bool alive;
        std::array<float, 3> expected_position, expected_velocity;
    };
    using B = Particles_Bound_Type_Code;
    const float dt = 1.0f / 60;
    const Bound_Case cases[] = {
        // Below the floor after one pass (z 0.01 - 0.1).
        {B::Ignore, B::Stop, {0, 0, 0.01f}, {0, 0, -6}, true, {0, 0, 0.01f - 0.1f}, {0, 0, -6}},
        {B::Kill, B::Ignore, {0, 0, 0.01f}, {0, 0, -6}, false, {1e6f, 1e6f, 1e6f}, {0, 0, -6}},
        {B::Stop, B::Kill, {0.5f, 0, 0.01f}, {6, 0, -6}, true, {0.5f + 0.1f, 0, 0}, {0, 0, 0}},
        // Out through the +x side: the bound rule.
        {B::Kill, B::Stop, {6.35f, 1, 5}, {6, 0, 0}, true, {6.4f, 1, 5}, {0, 0, 0}},
        {B::Stop, B::Kill, {6.35f, 1, 5}, {6, 0, 0}, false, {1e6f, 1e6f, 1e6f}, {6, 0, 0}},
        {B::Stop, B::Ignore, {6.35f, 1, 5}, {6, 0, 0}, true, {6.35f + 6 * dt, 1, 5}, {6, 0, 0}},
    };
    for (const Bound_Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.ground) << " " << int(c.bound) << " x " << c.position[0]);
        ctx().settings.particles.part_ground_type = int32_t(c.ground);
        ctx().settings.particles.part_bound_type = int32_t(c.bound);
        GPU_particle in = live_particle(c.position, c.velocity);
        in.tightness = 0.7f;
        write_particles({{3, in}});
        do_GPU_particles_physics_shading(ctx(), false);
        GPU_particle p = read_particles()[3];
        EXPECT_EQ(p.lifetime > 0, c.alive);
        for (size_t a = 0; a < 3; a++) {
            EXPECT_NEAR(p.position[a], c.expected_position[a], 1e-4f * std::max(1.0f, std::abs(c.expected_position[a])));
            EXPECT_NEAR(p.velocity[a], c.expected_velocity[a], 1e-4f);
        }
        EXPECT_EQ(p.tightness, 0.0f); // the flow never takes it again
    }
}

TEST_F(Gpu_Particles, ShadingOnlyFreezesMotionAndAgeAndLifetimeEnds) {
    ctx().settings.particles.part_gravity_intensity = 9.81f;
    GPU_particle moving = live_particle({1, 2, 6}, {1, 0, 2});
    moving.current_lifetime = 0.5f;
    GPU_particle ending = live_particle({0, 0, 6}, {0, 0, 0}, 0.51f);
    ending.current_lifetime = 0.5f;
    write_particles({{1, moving}, {2, ending}});
    do_GPU_particles_physics_shading(ctx(), true);
    std::vector<GPU_particle> pool = read_particles();
    EXPECT_EQ(pool[1].position[0], 1.0f);
    EXPECT_EQ(pool[1].position[2], 6.0f);
    EXPECT_EQ(pool[1].velocity[2], 2.0f);
    EXPECT_EQ(pool[1].current_lifetime, 0.5f);
    EXPECT_GT(pool[1].display_color[3], 0.0f); // still shaded
    std::vector<int32_t> buckets = read_buckets();
    EXPECT_GE(buckets[1], 0);
    EXPECT_EQ(buckets[0], -1); // dead particles
    EXPECT_GT(pool[2].lifetime, 0.0f);

    // A real pass ages it past its lifetime: dead, but shaded and bucketed this once.
    do_GPU_particles_physics_shading(ctx(), false);
    pool = read_particles();
    EXPECT_EQ(pool[2].lifetime, -1.0f);
    EXPECT_GE(read_buckets()[2], 0);
    do_GPU_particles_physics_shading(ctx(), false);
    EXPECT_EQ(read_buckets()[2], -1);
}

TEST_F(Gpu_Particles, SortOrdersByBucketAndCountsBuckets1To255) {
    // Camera 20 m in front of the domain along -y: the domain spans buckets 0 to 255.
    ctx().settings.particles.camera.camera_position = {0, -200, 0};
    std::map<size_t, GPU_particle> particles;
    for (size_t i = 0; i < 300; i++) {
        float y = -6.4f + float((i * 37) % 128) * 0.1f;
        float x = float((i * 11) % 100) * 0.1f - 5;
        particles[i * 3] = live_particle({x, y, 1 + float(i % 50) * 0.2f}, {0, 0, 0});
    }
    // Nearest the range's start: bucket 0, left out of the sorted list.
    particles[1] = live_particle({0, -6.4f, 6.4f}, {0, 0, 0});
    particles[2] = live_particle({0.05f, -6.4f, 6.4f}, {0, 0, 0});
    write_particles(particles);
    do_GPU_particles_physics_shading(ctx(), true);
    do_GPU_particles_sort(ctx());
    std::vector<int32_t> buckets = read_buckets();
    int64_t expected = 0, bucket_zero = 0;
    for (int32_t b : buckets) {
        expected += b >= 1 && b <= 255;
        bucket_zero += b == 0;
    }
    EXPECT_GT(bucket_zero, 0);
    EXPECT_GT(expected, 200);
    EXPECT_EQ(ctx().particles.sorted_count, expected);

    std::vector<uint32_t> indices(size_t(256 + expected));
    glGetNamedBufferSubData(buffer(Particle_Buffer::Sorted_Indices), 0, GLsizeiptr(indices.size() * 4), indices.data());
    std::vector<bool> seen(buckets.size());
    int32_t previous = 256;
    for (int64_t i = 0; i < expected; i++) {
        // The draw reads from the end: farthest bucket first, never increasing.
        uint32_t f = indices[size_t(256 + expected - 1 - i)];
        ASSERT_LT(f, buckets.size());
        EXPECT_FALSE(seen[f]);
        seen[f] = true;
        EXPECT_GT(buckets[f], 0);
        EXPECT_LE(buckets[f], previous);
        previous = buckets[f];
    }
}

class Particle_Drawing : public Gpu_Particles {
protected:
    void SetUp() override {
        Gpu_Particles::SetUp();
        if (HasFatalFailure()) return;
        glCreateTextures(GL_TEXTURE_2D, 1, &color);
        glTextureStorage2D(color, 1, GL_RGBA32F, size, size);
        glCreateFramebuffers(1, &framebuffer);
        glNamedFramebufferTexture(framebuffer, GL_COLOR_ATTACHMENT0, color, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glViewport(0, 0, size, size);
        ctx().settings.image_size = {size, size};
        // Clip x = world x / 4, clip y = world z / 4 (column-major).
        ctx().settings.particles.camera.view_projection = {0.25f, 0, 0, 0, 0, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0, 1};
        ctx().settings.particles.camera.right = {1, 0, 0};
        ctx().settings.particles.camera.up = {0, 0, 1};
        ctx().settings.particles.camera.forward = {0, 1, 0};
        Emitter_Particle_Settings& e = ctx().settings.particles.emitter_particle_settings[0];
        e.particles_shadow_intensity = 0;
        GPU_particle p = live_particle({1, 0, 0.5f}, {0, 0, 0});
        const float rgba[4] = {1.0f, 0.5f, 0.25f, 1.0f};
        std::copy(std::begin(rgba), std::end(rgba), p.color);
        write_particles({{7, p}});
    }
    void TearDown() override {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteTextures(1, &color);
        Gpu_Particles::TearDown();
    }
    std::vector<float> draw(bool alpha_output, bool check_capture_type) {
        const float black[4] = {0, 0, 0, 0};
        glClearBufferfv(GL_COLOR, 0, black);
        do_GPU_particles_render(ctx(), check_capture_type, 0, 0, false, {Texture_Name::Invalid, 0}, alpha_output,
                                false, false);
        std::vector<float> pixels(size_t(size * size * 4));
        glGetTextureImage(color, 0, GL_RGBA, GL_FLOAT, GLsizei(pixels.size() * 4), pixels.data());
        return pixels;
    }
    static std::array<float, 4> at(const std::vector<float>& pixels, int x, int y) {
        size_t i = size_t(y * size + x) * 4;
        return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
    }

    static constexpr int size = 64;
    GLuint color = 0, framebuffer = 0;
};

TEST_F(Particle_Drawing, OneCameraAlignedParticleIsADiscAtItsProjection) {
    // Centre (1, 0.5) -> clip (0.25, 0.125) -> pixel (40, 36); half-size 0.5 m = 4 pixels.
    std::vector<float> pixels = draw(false, false);
    std::array<float, 4> centre = at(pixels, 40, 36);
    EXPECT_GT(centre[0], 0.6f);
    EXPECT_NEAR(centre[1], centre[0] * 0.5f, 1e-4f);
    EXPECT_NEAR(centre[2], centre[0] * 0.25f, 1e-4f);
    EXPECT_NEAR(centre[3], centre[0], 1e-4f); // premultiplied alpha
    for (auto [x, y] : {std::pair{36, 32}, std::pair{43, 39}, std::pair{40, 26}, std::pair{20, 36}})
        EXPECT_EQ(at(pixels, x, y)[3], 0.0f) << x << ", " << y; // quad corners and far away
    // Every lit pixel lies within the disc's radius of the centre.
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++)
            if (at(pixels, x, y)[3] > 0) {
                EXPECT_LE(std::hypot(x + 0.5 - 40, y + 0.5 - 36), 4.0) << x << ", " << y;
            }

    // Alpha output writes alpha x disc into every channel.
    std::array<float, 4> alpha = at(draw(true, false), 40, 36);
    EXPECT_EQ(alpha[0], alpha[3]);
    EXPECT_EQ(alpha[1], alpha[3]);
    EXPECT_NEAR(alpha[3], centre[3], 1e-4f);

    // A data layer draws nothing but still shades.
    ctx().settings.particles.capture_type = 18;
    std::vector<float> none = draw(false, true);
    EXPECT_TRUE(std::all_of(none.begin(), none.end(), [](float v) { return v == 0; }));
    EXPECT_GE(read_buckets()[7], 0);
    EXPECT_FALSE(ctx().particles.particles_stepped);
}

TEST_F(Gpu_Particles, MergeKeepsTheMarkerInTheAlpha) {
    ctx().settings.image_size = {4, 4};
    struct Merge_Case {
        bool with_raytracer;
        Particles_Blend_Type_Code blend;
        std::array<float, 4> target, particle, expected;
    };
    using T = Particles_Blend_Type_Code;
    const Merge_Case cases[] = {
        {true, T::Translucent_Sorted_Radix, {0.1f, 0.2f, 0.3f, 2.0f}, {0.5f, 0.5f, 0.5f, 0.5f}, {0.6f, 0.7f, 0.8f, 2.25f}},
        {true, T::Additive, {0.1f, 0.2f, 0.3f, 2.0f}, {0.5f, 0.5f, 0.5f, 0.5f}, {0.6f, 0.7f, 0.8f, 2.0f}},
        {true, T::Opaque, {0.1f, 0.2f, 0.3f, 0.4f}, {0.5f, 0.5f, 0.5f, 0.5f}, {0.6f, 0.7f, 0.8f, 0.7f}},
        {false, T::Opaque, {0.1f, 0.2f, 0.3f, 0.4f}, {0.5f, 0.5f, 0.5f, 0.5f}, {0.4f, 0.5f, 0.6f, 0.4f}},
    };
    for (const Merge_Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.with_raytracer << " " << int(c.blend));
        ctx().settings.particles.part_blend_type = int32_t(c.blend);
        clear_chain(Texture_Name::Render_Opaque, 0, c.target);
        clear_chain(Texture_Name::Render_Particles, 0, c.particle);
        do_GPU_particles_merge(ctx(), c.with_raytracer, {Texture_Name::Render_Opaque, 0});
        std::vector<float> out(4 * 4 * 4);
        glGetTextureImage(GLuint(get_texture_chain_handle(ctx().textures[size_t(Texture_Name::Render_Opaque)], 0)), 0,
                          GL_RGBA, GL_FLOAT, GLsizei(out.size() * 4), out.data());
        for (size_t i = 0; i < 16; i++)
            for (size_t k = 0; k < 4; k++) ASSERT_NEAR(out[i * 4 + k], c.expected[k], 1e-5f) << i << " " << k;
    }
}

} // namespace
