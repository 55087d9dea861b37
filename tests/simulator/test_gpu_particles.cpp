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
    // The expected range is listed as first, last, wrap, next. Spawned slots run from first up to
    // but not including last, then from 0 up to wrap, and next is the cursor for the following
    // step.
    struct Range_Case {
        int64_t first, count, pool;
        Spawn_Range expected;
    };
    // In the wrapping case 1022 + 5 = 1027, which is 3 past the pool of 1,024: two slots at the
    // end, three at the start, and the cursor moves to 3. A count above the pool size is cut to
    // the pool size, so the last case covers 0 to 1024 once.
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

// Rates are per second and a step lasts 1/60 s, with the quotient cut to a whole number: 59 gives
// 0, 120 gives 2, and 179.9 / 60 = 2.998 still gives 2.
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
        // A fresh trigger array per case, so no burst state carries over from the case before.
        std::array<bool, 5> triggers{};
        EXPECT_EQ(spawn_count(e, triggers), c.expected) << c.rate;
    }

    // Held for three steps, released, pressed again: the burst comes with each press.
    Emitter_Particle_Settings e;
    e.part_emission_rate = 120;
    e.part_emitter_active = true;
    // The fraction of the burst size is dropped: 50 burst particles plus the 2 from the rate make
    // 52.
    e.part_emission_burst_size = 50.7f;
    // This array has to outlive the loop, because it is what lets spawn_count tell a new press
    // from one that is still held.
    std::array<bool, 5> triggers{};
    std::vector<int64_t> counts;
    // The button goes from released to held at the first and the fifth entry, so those two steps
    // get the burst.
    for (uint8_t held : {1, 1, 1, 0, 1, 1}) {
        e.part_emitter_burst = held;
        counts.push_back(spawn_count(e, triggers));
    }
    EXPECT_EQ(counts, (std::vector<int64_t>{52, 2, 2, 2, 52, 2}));
}

// When both limits are zero the second argument replaces the mean, so that later code doesn't get
// a size or lifetime of zero.
TEST(Particle_Spawn, SizeAndLifetimeMeansWithFallbacks) {
    Mean_Spread size = mean_and_spread({0, 0}, 0.0001f);
    EXPECT_FLOAT_EQ(size.mean, 0.0001f);
    EXPECT_EQ(size.spread, 0.0f);
    Mean_Spread life = mean_and_spread({0, 0}, 1.0f / 60.0f);
    EXPECT_FLOAT_EQ(life.mean, 1.0f / 60.0f);
    // The spread is a fraction of the mean, not an absolute width: limits 1 and 3 give mean 2 and
    // spread 0.5, and 2 x (1 - 0.5) to 2 x (1 + 0.5) is 1 to 3 again.
    Mean_Spread range = mean_and_spread({1, 3}, 1.0f);
    EXPECT_FLOAT_EQ(range.mean, 2.0f);
    EXPECT_FLOAT_EQ(range.spread, 0.5f);
}

// Checks how the user settings of an emitter are turned into the record that the shaders read:
// percentages become fractions, and the render type decides the blur code and the fixed-size flag.
TEST(Particle_Emitter_Record, BlurCodeFixedSizeAndScaling) {
    struct Render_Case {
        Particles_Render_Type_Code render;
        uint8_t blur;
        int32_t blur_code;
        float fixed;
    };
    // Camera-aligned types yield blur code 0 whatever blur type is set. Velocity-aligned types
    // yield the blur type plus 1, so 0 becomes 1 and 3 becomes 4, which keeps 0 free to mean no
    // velocity alignment.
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
        // The lower limit is deliberately larger than the upper one here: the record must carry
        // the pair in the given order, without sorting it.
        e.color_filter_limits = {0.015f, 0.001f};
        e.particles_modulation_color = {0.1f, 0.2f, 0.3f, 0.4f};
        GPU_particle_emitter r = make_particle_emitter(e);
        EXPECT_EQ(r.blur_type, c.blur_code);
        EXPECT_EQ(r.fixed_size, c.fixed);
        // The setting is in percent: 50 becomes 0.5.
        EXPECT_FLOAT_EQ(r.fading_rate, 0.5f);
        EXPECT_FLOAT_EQ(r.velocity_scale, 1.0f);
        EXPECT_EQ(r.velocity_limit, 30.0f);
        EXPECT_EQ(r.particles_color_filter_type, 2);
        EXPECT_EQ(r.particles_filter_min, 0.015f);
        EXPECT_EQ(r.particles_filter_max, 0.001f);
        EXPECT_EQ(r.particles_modulation_color[3], 0.4f);
        // The filler members must come out as zero.
        EXPECT_EQ(r.dumm1 + r.dumm2 + r.dumm3, 0.0f);
    }
}

// The offset of a bucket is the sum of the counts of the lower buckets, starting at bucket 1.
// Entry k of the offsets belongs to bucket k + 1.
TEST(Particle_Sort, OffsetsLeaveBucketZeroOut) {
    std::array<uint32_t, 256> counts{}, offsets{};
    counts[0] = 7;
    counts[1] = 3;
    counts[2] = 4;
    counts[255] = 2;
    // The total is 3 + 4 + 2 = 9. The 7 particles of bucket 0 are neither counted nor given room.
    EXPECT_EQ(bucket_offsets(counts, offsets), 9);
    EXPECT_EQ(offsets[0], 0u);   // bucket 1
    EXPECT_EQ(offsets[1], 3u);   // bucket 2
    // Bucket 3 would start after 3 + 4 = 7 entries. The empty buckets up to 254 add nothing, which
    // is why bucket 255 starts at 7 too.
    EXPECT_EQ(offsets[2], 7u);
    EXPECT_EQ(offsets[254], 7u); // bucket 255
    // Bucket 255 uses entry 254, so the last entry has no bucket and stays zero.
    EXPECT_EQ(offsets[255], 0u);
}

// The need is voxels times records, capped by the limit, and zero as soon as one of the three is
// zero.
TEST(Particle_Pool, EmissionPoolHoldsAStepOfEveryEmittersVoxels) {
    struct Need_Case {
        int64_t voxels;
        size_t records;
        int64_t limit;
        int64_t expected;
    };
    // In the overflow case 2^31 voxels times 8 records is 2^34, which no longer fits in 32 bits;
    // the result must be the limit of 20 x 2^20 entries.
    const Need_Case cases[] = {
        {512, 1, 4096, 512},                           // one slice of the whole grid
        {512, 3, 4096, 1536},                          // a slice per emitter record
        {4096, 2, 4096, 4096},                         // the limit caps it
        {int64_t(1) << 31, 8, 20 << 20, 20 << 20},     // no overflow on a huge grid
        {262144, 0, 20 << 20, 0},                      // no records: no pool
        {0, 2, 4096, 0},
        {512, 1, 0, 0},
    };
    for (const Need_Case& c : cases)
        EXPECT_EQ(emission_pool_need(c.voxels, c.records, c.limit), c.expected)
            << c.voxels << " voxels, " << c.records << " records, limit " << c.limit;
}

// GPU passes on the shared context.

GPU_particle live_particle(std::array<float, 3> position, std::array<float, 3> velocity, float lifetime = 100) {
    // Zeroing the record first also sets the tightness to 0, so the flow has no hold on the
    // particle unless a test raises it.
    GPU_particle p{};
    std::copy(position.begin(), position.end(), p.position);
    std::copy(velocity.begin(), velocity.end(), p.velocity);
    p.size = 0.5f;
    // A positive lifetime marks a live particle and -1 a dead one. The default of 100 seconds is
    // far beyond the few steps a test runs.
    p.lifetime = lifetime;
    p.current_lifetime = 0;
    // The low byte holds the emitter index, here 0, and the next byte the shading type. Bit 16
    // stays clear, which means that the particle keeps a colour memory.
    p.packed_data = uint32_t(Particles_Shading_Type_Code::Per_Particle) << 8;
    for (float& c : p.color) c = 1;
    return p;
}

// Gives the tests a known particle scene in the shared context: one default emitter, still air,
// full light and a cleared pool. The usual course of a test is to write particles or recorded
// emission positions, run one pass, and read the pool or the buckets back.
class Gpu_Particles : public Simulator_Gl_Test {
protected:
    // The settings are saved before the first change and the pool is initialised last, because
    // init_GPU_particles reads the rendering mode and pool size set up to that point.
    void SetUp() override {
        Simulator_Gl_Test::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so without this check
        // the code below would go on with a context that may not exist.
        if (HasFatalFailure()) return;
        saved = ctx().settings;
        Particle_Settings& p = ctx().settings.particles;
        // The mode must be one with particles on, since init_GPU_particles leaves the pool size
        // alone in volumetric mode.
        ctx().settings.render_chain.main_rendering_mode = Main_Rendering_Mode::Particles_Experimental;
        ctx().settings.render_chain.part_blend_type = Particle_Blend_Type::Translucent_Oldest_First;
        Shading_Uniforms& shading = ctx().settings.shading;
        shading.element_smoke_level = shading.element_fuel_level = shading.element_flames_level = 1;
        shading.cam_f = {0, 1, 0};
        shading.cam_r = {1, 0, 0};
        shading.cam_u = {0, 0, 1};
        shading.cam_pos = {0, -200, 0};
        shading.scaling = 1;
        // With 128 voxels of 0.1 m the domain is 12.8 m wide. The zero position shifts x and y to
        // run from -6.4 to 6.4, while z runs from 0 to 12.8. The expected world positions in the
        // tests depend on these numbers.
        p.voxel_size = 0.1f;
        p.zero_position_in_units = {6.4f, 6.4f, 0};
        // Steps per second, so one physics pass advances time by 1/60 s.
        p.timestep = 60;
        // Exactly one record with default values. Tests that need other settings take a reference
        // to element 0 and change it in place.
        p.emitter_particle_settings.assign(1, Emitter_Particle_Settings{});
        ctx().settings.num_voxels = {128, 128, 128};
        // Defined volume contents: no flow, no smoke, full light.
        clear_chain(Texture_Name::Velocity, 0, {0, 0, 0, 0});
        clear_chain(Texture_Name::Advection, 0, {0, 0, 0, 0});
        clear_chain(Texture_Name::Shadow, 0, {1, 1, 1, 1});
        clear_chain(Texture_Name::Mip0, 1, {0, 0, 0, 0});
        init_GPU_particles(ctx());
    }
    // The context outlives the test, so everything a pass may have moved goes back: settings,
    // spawn cursor, step flag, burst memory and the GL blend and depth state. The base TearDown
    // comes last.
    void TearDown() override {
        ctx().settings = saved;
        ctx().particles.first_spawned = 0;
        ctx().particles.particles_stepped = false;
        ctx().particles.burst_triggers = {};
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
        Simulator_Gl_Test::TearDown();
    }

    // Fills mip level 0 of one texture in a chain. The value is passed as RGBA floats and GL
    // converts it to the texture's own format, so the same call serves volumes and images.
    static void clear_chain(Texture_Name name, int64_t slot, std::array<float, 4> value) {
        glClearTexImage(GLuint(get_texture_chain_handle(ctx().textures[size_t(name)], slot)), 0, GL_RGBA, GL_FLOAT,
                        value.data());
    }
    static GLuint buffer(Particle_Buffer b) { return GLuint(ctx().particles.buffers[size_t(b)]); }

    // Copies the whole pool, so a vector index is the same as the particle index in the shaders.
    static std::vector<GPU_particle> read_particles() {
        std::vector<GPU_particle> v(size_t(ctx().particles.pool_size));
        glGetNamedBufferSubData(buffer(Particle_Buffer::Particles), 0, GLsizeiptr(v.size() * sizeof(GPU_particle)),
                                v.data());
        return v;
    }
    // Overwrites only the listed slots. Other slots keep what an earlier write or pass left there,
    // which matters when a test calls this several times.
    static void write_particles(const std::map<size_t, GPU_particle>& particles) {
        for (const auto& [i, p] : particles)
            glNamedBufferSubData(buffer(Particle_Buffer::Particles), GLintptr(i * sizeof p), sizeof p, &p);
    }
    // Reads one integer per particle from the front of the buffer. The buffer has 8 bytes per
    // particle, so this covers just its first half. A value of -1 marks a particle that is not to
    // be drawn.
    static std::vector<int32_t> read_buckets() {
        std::vector<int32_t> v(size_t(ctx().particles.pool_size));
        glGetNamedBufferSubData(buffer(Particle_Buffer::Limited), 0, GLsizeiptr(v.size() * 4), v.data());
        return v;
    }
    // Emitter 0 recorded `count` positions, all at `normalised`.
    static void record_emission(uint32_t count, std::array<float, 3> normalised) {
        std::vector<float> pool;
        // At least one position is written even for a count of 0, so the upload is not empty; the
        // counter alone tells the spawn pass how many are valid. Each entry takes four floats.
        for (uint32_t k = 0; k < std::max(count, 1u); k++)
            pool.insert(pool.end(), {normalised[0], normalised[1], normalised[2], 0});
        glNamedBufferSubData(buffer(Particle_Buffer::Emission_Pool), 0, GLsizeiptr(pool.size() * 4), pool.data());
        // Slot 0 is the counter of emitter 0; the other seven are zeroed by the initialiser.
        std::array<uint32_t, 8> counters{count};
        glNamedBufferSubData(buffer(Particle_Buffer::Emission_Counters), 0, sizeof counters, counters.data());
    }

    // Copy of the settings from before SetUp changed them; TearDown assigns it back.
    Simulation_Settings_Block saved;
};

TEST_F(Gpu_Particles, InitClearsThePoolAndResizesOnlyWhenOn) {
    // Puts a live particle in the pool and then moves the cursor, so that the checks below show
    // the clear at work and not just leftover zeros.
    write_particles({{5, live_particle({1, 2, 3}, {0, 0, 0})}});
    ctx().particles.first_spawned = 40;
    init_GPU_particles(ctx());
    // Cleared particles have lifetime -1, which means dead, and size 1 at the origin.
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
    // A particle record takes 80 bytes, the size that the shaders and the C++ struct share.
    EXPECT_EQ(bytes, 512 * 80);
    glGetNamedBufferParameteri64v(buffer(Particle_Buffer::Sorted_Indices), GL_BUFFER_SIZE, &bytes);
    // Four bytes per particle for its index, plus a table of 256 four-byte entries in front of the
    // indices.
    EXPECT_EQ(bytes, 512 * 4 + 1024);
    // Four units of 256 bring back the pool of 1,024.
    ctx().settings.particles.particle_pool_size = 4;
    init_GPU_particles(ctx());
    EXPECT_EQ(ctx().particles.pool_size, 1024);

    // Particles off: no resize, the clear still runs.
    ctx().settings.render_chain.main_rendering_mode = Main_Rendering_Mode::Volumetric;
    // One unit would mean 256 particles; the request must have no effect while the rendering mode
    // is volumetric.
    ctx().settings.particles.particle_pool_size = 1;
    // The pool needs a live particle again, otherwise the last check couldn't tell whether the
    // clear ran.
    write_particles({{5, live_particle({1, 2, 3}, {0, 0, 0})}});
    init_GPU_particles(ctx());
    EXPECT_EQ(ctx().particles.pool_size, 1024);
    EXPECT_EQ(read_particles()[5].lifetime, -1.0f);
}

// Spawns five particles across the end of the pool and checks where they land and how the emitter
// settings reach them.
TEST_F(Gpu_Particles, SpawnWritesTheRingSegmentFromTheCursor) {
    Emitter_Particle_Settings& e = ctx().settings.particles.emitter_particle_settings[0];
    e.part_emitter_active = true;
    e.part_emission_rate = 300; // 5 per step
    e.part_shading_type = uint8_t(Particles_Shading_Type_Code::Per_Particle);
    // Boost and alpha are percentages: red 0.5 x 200 % = 1, green 0.25 x 200 % = 0.5, and alpha
    // 0.8 x 50 % = 0.4.
    e.particles_initial_color = {0.5f, 0.25f, 1, 0.8f};
    e.particles_color_boost = 200;
    e.particles_alpha = 50;
    // Equal limits give a spread of zero, so the size can be checked exactly in spite of random
    // spawning.
    e.particles_size_limits = {0.2f, 0.2f};
    e.particles_lifetime_limits = {1, 3};
    e.particles_tightness = 40;
    // The recorded point is relative to the domain: z = 0.25 x 12.8 = 3.2, and x = 0.5 x 12.8 -
    // 6.4 = 0.
    record_emission(16, {0.5f, 0.5f, 0.25f});
    // Two slots before the end of 1,024, so five particles fill 1022, 1023, 0, 1 and 2, and the
    // cursor must end at 3.
    ctx().particles.first_spawned = 1022;
    do_GPU_particles_spawn(ctx());
    EXPECT_EQ(ctx().particles.first_spawned, 3);

    std::vector<GPU_particle> pool = read_particles();
    for (size_t i = 0; i < pool.size(); i++) {
        const bool spawned = i <= 2 || i >= 1022;
        const GPU_particle& p = pool[i];
        // Also checks the slots that were not spawned: SetUp left them dead and the pass must not
        // touch them.
        ASSERT_EQ(p.lifetime > 0, spawned) << i;
        if (!spawned) continue;
        SCOPED_TRACE(i);
        // World position of the recorded point (0, 0, 3.2) plus up to 0.1 per axis.
        const float base[3] = {0, 0, 3.2f};
        // The random shift within one voxel only adds to the recorded point, so the lower bound is
        // the point itself.
        for (size_t a = 0; a < 3; a++) {
            EXPECT_GE(p.position[a], base[a] - 1e-5f);
            EXPECT_LE(p.position[a], base[a] + 0.1f + 1e-5f);
        }
        EXPECT_NEAR(p.size, 0.2f, 1e-6f);
        // Limits 1 and 3 are mean 2 with spread 0.5, so random lifetimes stay between the two.
        EXPECT_GE(p.lifetime, 1.0f);
        EXPECT_LE(p.lifetime, 3.0f);
        EXPECT_EQ(p.current_lifetime, 0.0f);
        EXPECT_NEAR(p.tightness, 0.4f, 1e-6f);
        EXPECT_NEAR(p.color[0], 1.0f, 1e-6f);
        EXPECT_NEAR(p.color[1], 0.5f, 1e-6f);
        EXPECT_NEAR(p.color[3], 0.4f, 1e-6f);
        // Low byte 0 is the emitter, and the second byte is the per-particle shading code, 1.
        EXPECT_EQ(p.packed_data & 0xffffu, 1u << 8); // emitter 0, per-particle shading
        EXPECT_NE(p.packed_data & (1u << 16), 0u);   // fading probability 0: no colour memory
    }

    // No recorded positions: nothing is born, but the cursor still moves.
    record_emission(0, {0, 0, 0});
    do_GPU_particles_spawn(ctx());
    // The cursor stood at 3 and five more slots were used up, although there was no position to
    // spawn from.
    EXPECT_EQ(ctx().particles.first_spawned, 8);
    // Slot 5 lies in the segment 3 to 7 that the pass has just gone through, so it would hold a
    // live particle had one been born.
    EXPECT_LE(read_particles()[5].lifetime, 0.0f);
}

TEST_F(Gpu_Particles, SpawnFillsTheInitialColourTableFlag) {
    Emitter_Particle_Settings& e = ctx().settings.particles.emitter_particle_settings[0];
    e.has_initial_color_table = true;
    // The whole table is green, so the sampled colour is known whichever entry the random choice
    // picks.
    for (auto& c : e.initial_color_table) c = {0, 1, 0, 1};
    e.part_emitter_active = true;
    // 60 per second is one particle per step. The cursor is 0 after SetUp, so it lands in slot 0.
    e.part_emission_rate = 60;
    e.part_shading_type = 1;
    e.particles_initial_color_type = uint8_t(Particles_Initial_Color_Type_Code::Random_Per_Particle);
    record_emission(4, {0.5f, 0.5f, 0.5f});
    ctx().settings.particles.gradient_flags = 1u << 2; // the modulation bit, cleared without a table
    do_GPU_particles_spawn(ctx());
    // Exactly one bit may remain: bit 7 for the initial colour table of emitter 0. The modulation
    // bit set above goes away because this emitter has no modulation table.
    EXPECT_EQ(ctx().settings.particles.gradient_flags, 1u << 7);
    GPU_particle p = read_particles()[0];
    EXPECT_NEAR(p.color[0], 0.0f, 1e-5f); // from the table, not the white uniform colour
    EXPECT_NEAR(p.color[1], 1.0f, 1e-5f);
}

// Semi-implicit Euler steps of the physics pass with no flow.
void reference_motion(float& z, float& vz, float gravity, float damping, float dt, int steps) {
    // The order is part of the expected result: damping first, then gravity, then the move with
    // the new velocity. From rest with gravity 9.81 and a step of 1/60 s, the first step gives a
    // speed of -0.1635 and a drop of 0.002725.
    for (int k = 0; k < steps; k++) {
        vz *= 1 - damping * dt;
        vz -= gravity * dt;
        z += vz * dt;
    }
}

// Runs the pass 30 times and compares it with the same recurrence on the CPU, for a particle at
// rest and for one thrown upwards.
TEST_F(Gpu_Particles, FreeFallMatchesTheStepwiseDrop) {
    struct Fall_Case {
        float gravity, damping_percent;
    };
    for (const Fall_Case& c : {Fall_Case{9.81f, 0}, Fall_Case{9.81f, 50}, Fall_Case{0, 0}}) {
        SCOPED_TRACE(testing::Message() << c.gravity << " " << c.damping_percent);
        ctx().settings.particles.part_gravity_intensity = c.gravity;
        ctx().settings.particles.part_velocity_damping = c.damping_percent;
        // Both particles are written afresh for every case, which also resets their age to 0.
        // Slots 0 and 9 check that particles don't influence one another.
        write_particles({{0, live_particle({0, 0, 10}, {0, 0, 0})}, {9, live_particle({1, 1, 8}, {0, 0, 1})}});
        const int steps = 30;
        // The second argument is the shading-only flag; false lets the motion and ageing run.
        for (int k = 0; k < steps; k++) do_GPU_particles_physics_shading(ctx(), false);
        std::vector<GPU_particle> pool = read_particles();
        // These start values must match the heights and speeds written above.
        float z0 = 10, v0 = 0, z9 = 8, v9 = 1;
        reference_motion(z0, v0, c.gravity, c.damping_percent * 0.01f, 1.0f / 60, steps);
        reference_motion(z9, v9, c.gravity, c.damping_percent * 0.01f, 1.0f / 60, steps);
        EXPECT_NEAR(pool[0].position[2], z0, 1e-4f);
        EXPECT_NEAR(pool[0].velocity[2], v0, 1e-4f);
        EXPECT_NEAR(pool[9].position[2], z9, 1e-4f);
        EXPECT_NEAR(pool[9].velocity[2], v9, 1e-4f);
        EXPECT_EQ(pool[0].position[0], 0.0f);
        // Thirty steps of 1/60 s make an age of 0.5 s.
        EXPECT_NEAR(pool[0].current_lifetime, steps / 60.0f, 1e-5f);
        if (c.gravity > 0 && c.damping_percent == 0) { // the analytic drop g t (t + dt) / 2
            // Summing the steps gives g t (t + dt) / 2, here about 1.267 m. The continuous formula
            // g t^2 / 2 would give 1.226 m, so the tolerance can tell the two apart.
            EXPECT_NEAR(10 - pool[0].position[2], 9.81 * 0.5 * (0.5 + 1.0 / 60) / 2, 1e-4);
        }
    }
}

// Each case runs one pass on a particle that crosses the floor or the +x side, with different
// rules set for the two so that a mix-up changes the result.
TEST_F(Gpu_Particles, FloorAndBoundRules) {
    struct Bound_Case {
        Particles_Bound_Type_Code ground, bound;
        std::array<float, 3> position, velocity;
        bool alive;
        std::array<float, 3> expected_position, expected_velocity;
    };
    using B = Particles_Bound_Type_Code;
    const float dt = 1.0f / 60;
    // A speed of 6 moves a particle 0.1 m in a step. Stop puts it on the surface and zeroes its
    // whole velocity, but keeps the movement along the surface: x goes from 0.5 to 0.6. Kill moves
    // it to 1e6 on all axes and leaves the velocity. Ignore lets it through, as 6.35 + 0.1 = 6.45
    // shows for the side at 6.4.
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
        // A non-zero start value, so the check at the end of the loop sees that the pass cleared
        // it. The cases with Ignore expect this as well.
        in.tightness = 0.7f;
        write_particles({{3, in}});
        do_GPU_particles_physics_shading(ctx(), false);
        GPU_particle p = read_particles()[3];
        EXPECT_EQ(p.lifetime > 0, c.alive);
        for (size_t a = 0; a < 3; a++) {
            // The tolerance grows with the expected value: at 1e6 neighbouring floats are already
            // 0.0625 apart, so an absolute 1e-4 would demand exact equality.
            EXPECT_NEAR(p.position[a], c.expected_position[a], 1e-4f * std::max(1.0f, std::abs(c.expected_position[a])));
            EXPECT_NEAR(p.velocity[a], c.expected_velocity[a], 1e-4f);
        }
        EXPECT_EQ(p.tightness, 0.0f); // the flow never takes it again
    }
}

// Compares a shading-only pass with a full one, and follows a particle through the pass in which
// its lifetime runs out.
TEST_F(Gpu_Particles, ShadingOnlyFreezesMotionAndAgeAndLifetimeEnds) {
    // Gravity is on, so a shading-only pass that moved particles by mistake would change the
    // position and velocity below.
    ctx().settings.particles.part_gravity_intensity = 9.81f;
    GPU_particle moving = live_particle({1, 2, 6}, {1, 0, 2});
    moving.current_lifetime = 0.5f;
    // A hundredth of a second is left, less than one step of 1/60 s, so the first full pass must
    // end it: 0.5 + 0.0167 exceeds 0.51.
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
    // The shading-only pass did not age it, so it is still alive.
    EXPECT_GT(pool[2].lifetime, 0.0f);

    // A real pass ages it past its lifetime: dead, but shaded and bucketed this once.
    do_GPU_particles_physics_shading(ctx(), false);
    // The pass that ends a particle still gives it a bucket, so it can be drawn one last time.
    // Only the next pass finds it dead at the start and writes -1.
    pool = read_particles();
    EXPECT_EQ(pool[2].lifetime, -1.0f);
    EXPECT_GE(read_buckets()[2], 0);
    do_GPU_particles_physics_shading(ctx(), false);
    EXPECT_EQ(read_buckets()[2], -1);
}

// Measures how far spawned particles lie from the recorded point for each emission type.
TEST_F(Gpu_Particles, SpawnPositionsByEmissionType) {
    Emitter_Particle_Settings& e = ctx().settings.particles.emitter_particle_settings[0];
    e.part_emitter_active = true;
    // 2,400 per second is 40 particles per step, the number that the inner loop looks at.
    e.part_emission_rate = 60 * 40;
    e.part_emission_cluster_size = 0.3f;
    record_emission(8, {0.25f, 0.5f, 0.5f}); // world (-3.2, 0, 6.4)
    struct Type_Case {
        Particles_Emission_Type_Code type;
        float min_distance, max_distance;
    };
    // Regular spawning shifts a particle by up to one voxel of 0.1 m per axis, so the farthest it
    // can go is the diagonal of the cube, about 0.173 m.
    const Type_Case cases[] = {
        {Particles_Emission_Type_Code::Regular, 0, 0.1f * std::sqrt(3.0f)},
        {Particles_Emission_Type_Code::Clustered, 0.4f, 0.4f}, // on a sphere of 0.1 + cluster size
        {Particles_Emission_Type_Code::Entangled, 0, 0},        // a curve through equal points is that point
    };
    for (const Type_Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        e.part_emission_type = uint8_t(c.type);
        // The cursor returns to 0, so each case overwrites the same slots 0 to 39 with its own
        // particles.
        ctx().particles.first_spawned = 0;
        do_GPU_particles_spawn(ctx());
        std::vector<GPU_particle> pool = read_particles();
        for (size_t i = 0; i < 40; i++) {
            // The point (0.25, 0.5, 0.5) is x = 0.25 x 12.8 - 6.4 = -3.2, y = 0 and z = 0.5 x 12.8
            // = 6.4.
            const float d = std::hypot(pool[i].position[0] + 3.2f, pool[i].position[1], pool[i].position[2] - 6.4f);
            EXPECT_GE(d, c.min_distance - 1e-4f) << i;
            EXPECT_LE(d, c.max_distance + 1e-4f) << i;
        }
    }
}

// Checks how tightness mixes the velocity of the volume with that of the particle, with and
// without sub-steps and tricubic sampling.
TEST_F(Gpu_Particles, TightParticlesFollowTheFlow) {
    clear_chain(Texture_Name::Velocity, 0, {0.25f, 0, 0, 0});
    struct Flow_Case {
        bool substepping, tricubic;
        float tightness;
        std::array<float, 3> expected_velocity;
    };
    // Tightness^8 weighs the flow (x 10) against the particle's own velocity (0, 1, 0).
    const float t8 = std::pow(0.9f, 8.0f);
    // The flow is 0.25 x 10 = 2.5 along x. For tightness 0.9 the weight is 0.9^8 = 0.43, which
    // gives about 1.076 in x from the flow and 0.57 in y from the particle. Tightness 1 takes the
    // flow alone and 0 ignores it.
    const Flow_Case cases[] = {
        {false, false, 1, {2.5f, 0, 0}},
        {true, false, 1, {2.5f, 0, 0}}, // 12 x 0.25 = 3 sub-steps of 10 / 3 add up to the same
        {false, true, 1, {2.5f, 0, 0}}, // a constant field stays constant
        {false, false, 0.9f, {2.5f * t8, 1 - t8, 0}},
        {false, false, 0, {0, 1, 0}},
    };
    for (const Flow_Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.substepping << c.tricubic << " " << c.tightness);
        ctx().settings.particles.part_substepping = c.substepping;
        ctx().settings.particles.part_tricubic_advection = c.tricubic;
        // The particle's own motion is along y and the flow along x, so each component of the
        // result shows one share of the mix.
        GPU_particle in = live_particle({0, 0, 6}, {0, 1, 0});
        in.tightness = c.tightness;
        write_particles({{4, in}});
        do_GPU_particles_physics_shading(ctx(), false);
        GPU_particle p = read_particles()[4];
        for (size_t a = 0; a < 3; a++) EXPECT_NEAR(p.velocity[a], c.expected_velocity[a], 2e-3f) << a;
        EXPECT_NEAR(p.position[1], 1.0f / 60, 1e-6f); // moved by its own velocity first
    }
}

// Two volumetric particles differ only in the memory bit: one fades slowly from its old colour,
// the other takes the colour of the smoke at once.
TEST_F(Gpu_Particles, VolumetricParticlesKeepAFadingMemoryOfTheSmoke) {
    ctx().settings.render_chain.simulation_mode = Simulation_Mode::Colored_Smoke;
    ctx().settings.particles.emitter_particle_settings[0].particles_fading_rate = 60; // 0.6 per second
    // The first channel is the density and the other three are the colour of the smoke.
    clear_chain(Texture_Name::Advection, 0, {0.5f, 0.2f, 0.4f, 0.6f});
    GPU_particle fading = live_particle({0, 0, 6}, {0, 0, 0});
    fading.packed_data = 0; // volumetric, colour memory kept
    for (float& c : fading.color) c = 1;
    GPU_particle plain = fading;
    // Bit 16 turns the colour memory off, so the white start colour of this copy must vanish in a
    // single pass.
    plain.packed_data = 1u << 16;
    write_particles({{0, fading}, {1, plain}});
    do_GPU_particles_physics_shading(ctx(), false);
    std::vector<GPU_particle> pool = read_particles();
    // A rate of 0.6 per second over 1/60 s removes 0.01, so the white colour is at 0.99 after one
    // pass.
    const float kept = 1 - 0.6f / 60;
    for (size_t c = 0; c < 4; c++) EXPECT_NEAR(pool[0].color[c], kept, 1e-5f) << c;
    const float smoke[4] = {0.5f, 0.2f, 0.4f, 0.6f};
    for (size_t c = 0; c < 4; c++) EXPECT_NEAR(pool[1].color[c], smoke[c], 1e-3f) << c;
    // Coloured smoke: density x (light x colour / min(density + 0.25, 1), 1).
    const float density = smoke[0];
    // For red this is 0.5 x 0.2 / min(0.75, 1) = 0.133. The light factor is 1 because SetUp filled
    // the shadow volume with ones.
    for (size_t c = 0; c < 3; c++)
        EXPECT_NEAR(pool[1].display_color[c], density * smoke[c + 1] / std::min(density + 0.25f, 1.0f), 1e-3f) << c;
    EXPECT_NEAR(pool[1].display_color[3], density, 1e-3f);
}

// Checks the display colour of a half-aged particle for the uniform modulation colour and for a
// colour table over its life.
TEST_F(Gpu_Particles, PerParticleColourModulation) {
    Emitter_Particle_Settings& e = ctx().settings.particles.emitter_particle_settings[0];
    e.particles_modulation_color = {1, 0.5f, 0.5f, 1};
    e.particles_alpha_att = 50;
    e.color_filter_limits = {0, 1};
    // The untouched red and green channels stay 0, so the table is pure blue with full alpha and
    // can't be confused with the modulation colour.
    std::vector<float> blue(256 * 4);
    for (size_t i = 0; i < 256; i++) blue[i * 4 + 2] = blue[i * 4 + 3] = 1;
    set_texture_data(ctx().textures, Texture_Name::Gradient_Array_Texture, 2, 256, 1, 0, blue.data());
    struct Modulation_Case {
        uint8_t filter;
        bool table;
        std::array<float, 4> expected; // premultiplied display colour at half its life
    };
    // An attenuation of 50 % at half the lifetime leaves 1 - 0.5 x 0.5 = 0.75 of the alpha.
    const float a = 0.75f; // alpha x (1 - life x 0.5)
    // With a = 0.75 a full channel comes out as a x a = 0.5625 and a half one as 0.28125, while
    // the alpha itself is 0.75.
    const Modulation_Case cases[] = {
        {0, true, {a * a, a * a * 0.5f, a * a * 0.5f, a}},  // uniform: the modulation colour
        {1, false, {a * a, a * a * 0.5f, a * a * 0.5f, a}}, // over life without a table: the same
        {1, true, {0, 0, a * a, a}},                        // over life: the table's colour
    };
    for (const Modulation_Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.filter) << " " << c.table);
        e.particles_color_filter_type = c.filter;
        // Bit 2 tells the shader that a modulation table exists for emitter 0. Without it a filter
        // over life falls back to the uniform colour.
        ctx().settings.particles.gradient_flags = c.table ? 1u << 2 : 0;
        GPU_particle p = live_particle({0, 0, 6}, {0, 0, 0}, 1);
        p.current_lifetime = 0.5f;
        write_particles({{2, p}});
        // Shading only, so the age is exactly half the lifetime when the colour is computed; a
        // full pass could age the particle first.
        do_GPU_particles_physics_shading(ctx(), true);
        GPU_particle out = read_particles()[2];
        for (size_t k = 0; k < 4; k++) EXPECT_NEAR(out.display_color[k], c.expected[k], 1e-4f) << k;
    }
}

// Spreads particles over the depth range, sorts them on the GPU and checks the list against the
// buckets that the shading pass wrote.
TEST_F(Gpu_Particles, SortOrdersByBucketAndCountsBuckets1To255) {
    // Camera 20 m in front of the domain along -y: the domain spans buckets 0 to 255.
    ctx().settings.particles.camera.camera_position = {0, -200, 0};
    std::map<size_t, GPU_particle> particles;
    // The factor 37 shares no divisor with 128, so y visits all 128 steps between -6.4 and 6.3 in
    // a scattered order. Using every third slot leaves dead particles in between, which the sort
    // has to skip.
    for (size_t i = 0; i < 300; i++) {
        float y = -6.4f + float((i * 37) % 128) * 0.1f;
        float x = float((i * 11) % 100) * 0.1f - 5;
        particles[i * 3] = live_particle({x, y, 1 + float(i % 50) * 0.2f}, {0, 0, 0});
    }
    // Nearest the range's start: bucket 0, left out of the sorted list.
    particles[1] = live_particle({0, -6.4f, 6.4f}, {0, 0, 0});
    // A second particle at the near end of the range, so bucket 0 doesn't depend on a single one.
    particles[2] = live_particle({0.05f, -6.4f, 6.4f}, {0, 0, 0});
    write_particles(particles);
    // The buckets are written by this pass, so it has to run before the sort.
    do_GPU_particles_physics_shading(ctx(), true);
    do_GPU_particles_sort(ctx());
    std::vector<int32_t> buckets = read_buckets();
    int64_t expected = 0, bucket_zero = 0;
    for (int32_t b : buckets) {
        // Bucket 0 and the dead particles at -1 are both left out of the expected count.
        expected += b >= 1 && b <= 255;
        bucket_zero += b == 0;
    }
    // Makes sure that the scene does contain particles in bucket 0; otherwise the check that they
    // are left out would show nothing.
    EXPECT_GT(bucket_zero, 0);
    EXPECT_GT(expected, 200);
    EXPECT_EQ(ctx().particles.sorted_count, expected);

    // The indices start behind a table of 256 entries at the front of the buffer.
    std::vector<uint32_t> indices(size_t(256 + expected));
    glGetNamedBufferSubData(buffer(Particle_Buffer::Sorted_Indices), 0, GLsizeiptr(indices.size() * 4), indices.data());
    std::vector<bool> seen(buckets.size());
    // One above the highest bucket, so the first comparison holds for whatever bucket comes first.
    int32_t previous = 256;
    for (int64_t i = 0; i < expected; i++) {
        // The draw reads from the end: farthest bucket first, never increasing.
        uint32_t f = indices[size_t(256 + expected - 1 - i)];
        // Must stop the test before the index is used on the two vectors below.
        ASSERT_LT(f, buckets.size());
        // A particle may appear once only. Together with the matching count this means that no
        // particle of buckets 1 to 255 is missing.
        EXPECT_FALSE(seen[f]);
        seen[f] = true;
        EXPECT_GT(buckets[f], 0);
        EXPECT_LE(buckets[f], previous);
        previous = buckets[f];
    }
}

// Adds a 64 x 64 float image and a plain orthographic view to the particle scene, with one
// coloured particle in slot 7. The view looks along +y, so image x is world x and image y is world
// z.
class Particle_Drawing : public Gpu_Particles {
protected:
    void SetUp() override {
        Gpu_Particles::SetUp();
        if (HasFatalFailure()) return;
        glCreateTextures(GL_TEXTURE_2D, 1, &color);
        // 32-bit float channels keep the drawn values unrounded and unclamped, which the ratio
        // checks need.
        glTextureStorage2D(color, 1, GL_RGBA32F, size, size);
        glCreateFramebuffers(1, &framebuffer);
        glNamedFramebufferTexture(framebuffer, GL_COLOR_ATTACHMENT0, color, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glViewport(0, 0, size, size);
        ctx().settings.image_size = {size, size};
        // Clip x = world x / 4, clip y = world z / 4 (column-major).
        ctx().settings.render_chain.view_projection = {0.25f, 0, 0, 0, 0, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0, 1};
        // The camera axes must fit the matrix above: camera-aligned particles are spread along
        // right and up, so other axes would distort the disc in the image.
        ctx().settings.particles.camera.right = {1, 0, 0};
        ctx().settings.particles.camera.up = {0, 0, 1};
        ctx().settings.particles.camera.forward = {0, 1, 0};
        Emitter_Particle_Settings& e = ctx().settings.particles.emitter_particle_settings[0];
        // Without shadowing the drawn colour keeps the proportions of the particle's own colour.
        e.particles_shadow_intensity = 0;
        GPU_particle p = live_particle({1, 0, 0.5f}, {0, 0, 0});
        const float rgba[4] = {1.0f, 0.5f, 0.25f, 1.0f};
        std::copy(std::begin(rgba), std::end(rgba), p.color);
        write_particles({{7, p}});
    }
    // Releases the image and framebuffer while the GL context is still there, then lets the base
    // class restore the shared state.
    void TearDown() override {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteTextures(1, &color);
        Gpu_Particles::TearDown();
    }
    // Clears the image, runs the complete render pass and returns the pixels. Repeated calls in
    // one test therefore start from black, but the particle pool carries over.
    std::vector<float> draw(bool alpha_output, bool check_capture_type) {
        const float black[4] = {0, 0, 0, 0};
        glClearBufferfv(GL_COLOR, 0, black);
        do_GPU_particles_render(ctx(), check_capture_type, 0, 0, false, {Texture_Name::Invalid, 0}, alpha_output,
                                false, false);
        std::vector<float> pixels(size_t(size * size * 4));
        glGetTextureImage(color, 0, GL_RGBA, GL_FLOAT, GLsizei(pixels.size() * 4), pixels.data());
        return pixels;
    }
    // Pixels are stored row by row with four floats each, and row 0 is the bottom row, as GL
    // delivers them.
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
    // The pixel next to the centre must be well covered; the exact falloff of the disc is not
    // fixed by this test.
    EXPECT_GT(centre[0], 0.6f);
    // The particle's colour is (1, 0.5, 0.25) with alpha 1, so with premultiplied alpha the
    // channels keep the ratio 1 : 0.5 : 0.25 and alpha equals red.
    EXPECT_NEAR(centre[1], centre[0] * 0.5f, 1e-4f);
    EXPECT_NEAR(centre[2], centre[0] * 0.25f, 1e-4f);
    EXPECT_NEAR(centre[3], centre[0], 1e-4f); // premultiplied alpha
    for (auto [x, y] : {std::pair{36, 32}, std::pair{43, 39}, std::pair{40, 26}, std::pair{20, 36}})
        EXPECT_EQ(at(pixels, x, y)[3], 0.0f) << x << ", " << y; // quad corners and far away
    // Every lit pixel lies within the disc's radius of the centre.
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++)
            if (at(pixels, x, y)[3] > 0) {
                // Pixel centres lie at half coordinates, hence the 0.5 before measuring the
                // distance to (40, 36).
                EXPECT_LE(std::hypot(x + 0.5 - 40, y + 0.5 - 36), 4.0) << x << ", " << y;
            }

    // Alpha output writes alpha x disc into every channel.
    std::array<float, 4> alpha = at(draw(true, false), 40, 36);
    EXPECT_EQ(alpha[0], alpha[3]);
    EXPECT_EQ(alpha[1], alpha[3]);
    EXPECT_NEAR(alpha[3], centre[3], 1e-4f);

    // A data layer draws nothing but still shades.
    ctx().settings.render_chain.capture_type = Capture_Type::Depth;
    // The flag makes the pass look at the capture type; the earlier draws passed false and so were
    // not affected by it.
    std::vector<float> none = draw(false, true);
    EXPECT_TRUE(std::all_of(none.begin(), none.end(), [](float v) { return v == 0; }));
    EXPECT_GE(read_buckets()[7], 0);
    EXPECT_FALSE(ctx().particles.particles_stepped);
}

// Places equal particles at distances 5 and 10 and compares the number of lit pixels in the two
// halves of the image.
TEST_F(Particle_Drawing, FixedSizeParticlesKeepTheirScreenSizeAtAnyDistance) {
    // Perspective from the origin along +y: clip (x, z, 0, y).
    ctx().settings.render_chain.view_projection = {1, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0};
    struct Size_Case {
        Particles_Render_Type_Code render;
        bool same_size;
    };
    for (const Size_Case& c : {Size_Case{Particles_Render_Type_Code::Camera_Aligned_Fixed_Size, true},
                               Size_Case{Particles_Render_Type_Code::Camera_Aligned, false}}) {
        SCOPED_TRACE(int(c.render));
        ctx().settings.particles.emitter_particle_settings[0].particles_render_type = uint8_t(c.render);
        // After division by the distance this one is at x = -2.5 / 5 = -0.5, which is pixel column
        // 16. The far one is at 5 / 10 = 0.5, column 48, so the two discs don't overlap.
        GPU_particle near = live_particle({-2.5f, 5, 0}, {0, 0, 0}); // left half of the image
        GPU_particle far = live_particle({5, 10, 0}, {0, 0, 0});     // right half, twice as far
        near.size = far.size = 1;
        write_particles({{7, near}, {8, far}});
        std::vector<float> pixels = draw(false, false);
        int left = 0, right = 0;
        for (int y = 0; y < size; y++)
            for (int x = 0; x < size; x++) (x < size / 2 ? left : right) += at(pixels, x, y)[3] > 0;
        // Guards the comparison: two empty halves would count as the same size.
        EXPECT_GT(right, 8);
        if (c.same_size) {
            EXPECT_EQ(left, right);
        } else {
            // At half the distance the disc is twice as wide and has about four times the area.
            // Three leaves room for the coarse pixel edges.
            EXPECT_GT(left, 3 * right);
        }
    }
}

// The same particle is drawn once with the camera far away and once with the camera on it, where
// its bucket is 0 and the sorted draw skips it.
TEST_F(Particle_Drawing, SortedDrawLeavesOutBucketZero) {
    ctx().settings.render_chain.part_blend_type = Particle_Blend_Type::Translucent_Sorted_Radix;
    struct Camera_Case {
        std::array<float, 3> camera_position; // voxels from the domain centre
        bool drawn;
    };
    // Seen from 20 m away the particle (1, 0, 0.5) lies mid-range; with the
    // camera on it, at the range's start (bucket 0).
    for (const Camera_Case& c : {Camera_Case{{0, -200, 0}, true}, Camera_Case{{10, 0, -59}, false}}) {
        // Positions are in voxels from the centre of the domain. The second case is x = 10 x 0.1 =
        // 1 and z = 6.4 - 59 x 0.1 = 0.5, which is the position of the particle.
        ctx().settings.particles.camera.camera_position = c.camera_position;
        std::vector<float> pixels = draw(false, false);
        EXPECT_EQ(ctx().particles.sorted_count, c.drawn ? 1 : 0);
        EXPECT_EQ(at(pixels, 40, 36)[3] > 0.5f, c.drawn);
    }
}

// Calls the particle passes through the table that the renderer uses, and checks that they draw
// into their own images instead of the framebuffer bound by the fixture.
TEST_F(Particle_Drawing, RendererPassesDrawIntoTheirImages) {
    const Render_Passes& passes = default_render_passes();
    ASSERT_NE(passes.render_translucent_particles, nullptr);
    ASSERT_NE(passes.render_opaque_particles, nullptr);
    ASSERT_NE(passes.particles_merge, nullptr);
    // Assumes an image of 64 x 64, so the texture must have been resized before this is called.
    auto read = [](Texture_Name name) {
        std::vector<float> pixels(size_t(size * size * 4));
        glGetTextureImage(GLuint(get_texture_chain_handle(ctx().textures[size_t(name)], 0)), 0, GL_RGBA, GL_FLOAT,
                          GLsizei(pixels.size() * 4), pixels.data());
        return pixels;
    };

    // Translucent: premultiplied colour into the pass's output image.
    const auto particles_size = ctx().textures[size_t(Texture_Name::Render_Particles)].size;
    // The size was copied beforehand, since this call changes it and the shared context needs the
    // old one back.
    texture_change_size(ctx().textures, Texture_Name::Render_Particles, size, size, 0, MV_HERE);
    Particle_Pass_Args args;
    args.output = {Texture_Name::Render_Particles, 0};
    args.size = {float(size), float(size)};
    args.shapes_shown = false;
    // Counts from here to the end of the test, so the second check covers both passes.
    test_support::Finish_Counter finishes;
    passes.render_translucent_particles(ctx(), args);
    EXPECT_EQ(finishes.count, 0) << "the translucent pass waits for the GPU";
    GLint bound = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    // The pass has to leave the default framebuffer bound, not its own.
    EXPECT_EQ(bound, 0);
    std::vector<float> translucent = read(Texture_Name::Render_Particles);
    EXPECT_GT(at(translucent, 40, 36)[3], 0.6f);
    EXPECT_NEAR(at(translucent, 40, 36)[1], at(translucent, 40, 36)[0] * 0.5f, 1e-4f);
    EXPECT_EQ(at(translucent, 20, 36)[3], 0.0f);
    // Back to the earlier size before the opaque part of the test starts.
    texture_change_size(ctx().textures, Texture_Name::Render_Particles, int32_t(particles_size[0]),
                        int32_t(particles_size[1]), 0, MV_HERE);

    // Opaque: ten times the colour, alpha 1, depth-tested into Render_Opaque.
    const auto opaque_size = ctx().textures[size_t(Texture_Name::Render_Opaque)].size;
    const float opaque_scale = ctx().opaque_scale;
    resize_render_opaque_texture(ctx(), size, size, 1.0);
    ctx().settings.render_chain.part_blend_type = Particle_Blend_Type::Opaque;
    // Starts as false; the pass must set it to tell the caller that the image has been cleared.
    bool cleared = false;
    passes.render_opaque_particles(ctx(), args, cleared);
    EXPECT_EQ(finishes.count, 0) << "the opaque pass waits for the GPU";
    EXPECT_TRUE(cleared);
    std::vector<float> opaque = read(Texture_Name::Render_Opaque);
    std::array<float, 4> centre = at(opaque, 40, 36);
    // The particle colour (1, 0.5, 0.25) times ten.
    EXPECT_NEAR(centre[0], 10.0f, 1e-4f);
    EXPECT_NEAR(centre[1], 5.0f, 1e-4f);
    EXPECT_NEAR(centre[2], 2.5f, 1e-4f);
    EXPECT_EQ(centre[3], 1.0f);
    EXPECT_EQ(at(opaque, 20, 36)[3], 0.0f);
    resize_render_opaque_texture(ctx(), int32_t(opaque_size[0]), int32_t(opaque_size[1]), 1.0);
    // The resize above is given a scale of 1.0, so the saved scale goes back after it.
    ctx().opaque_scale = opaque_scale;
}

// Feeds the pass hand-made transparency caches and checks one pixel: how much the colour is
// dimmed, and which optical depths go into the four extra images.
TEST_F(Particle_Drawing, TransparencyLayersDimAndRecordOpticalDepth) {
    ctx().settings.render_chain.part_blend_type = Particle_Blend_Type::Translucent_Sorted_Radix;
    // The raymarch rays of the same view: orthographic along +y, 4 m per unit of clip space.
    ctx().settings.shading.use_orthographic = true;
    ctx().settings.shading.orthographic_width = 4;
    GLuint layers[4];
    glCreateTextures(GL_TEXTURE_2D, 4, layers);
    // Attachment 0 is the colour image of the fixture. Attachments 1 to 4 are the layers, whose
    // four channels each make up 16 depth slots.
    const GLenum attachments[] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2,
                                  GL_COLOR_ATTACHMENT3, GL_COLOR_ATTACHMENT4};
    for (GLuint k = 0; k < 4; k++) {
        glTextureStorage2D(layers[k], 1, GL_RGBA32F, size, size);
        glNamedFramebufferTexture(framebuffer, attachments[k + 1], layers[k], 0);
    }
    // A framebuffer object writes only to attachment 0 by default, so the extra images must be
    // enabled explicitly.
    glNamedFramebufferDrawBuffers(framebuffer, 5, attachments);
    // One cache cell per pixel, then the eight-times-smaller grid.
    GLuint cache = 0;
    glCreateBuffers(1, &cache);
    // 64 x 64 cells for the pixels, followed by 8 x 8 for the small grid: 4,160 in all.
    const size_t cells = size * size + (size / 8) * (size / 8);
    // The context's own buffer handle is kept and must be put back before the test's cache is
    // deleted.
    const Handle saved_buffer = ctx().soit_buffer;
    ctx().soit_buffer = cache;

    struct Pixel {
        std::array<float, 4> color;
        std::array<float, 16> depth;
    };
    // `cell` in every pixel's entry, `small_cell` in the small grid's.
    auto draw_soit = [&](std::array<int32_t, 2> cell, bool lowres = false, std::array<int32_t, 2> small_cell = {-1, -1}) {
        // A cell is two 32-bit integers, the 8 bytes used for the upload below.
        std::vector<std::array<int32_t, 2>> data(cells, cell);
        // A negative first value, the default, leaves the small grid with the same content as the
        // pixels. Otherwise only the part behind the 64 x 64 pixel cells is replaced.
        if (small_cell[0] >= 0) std::fill(data.begin() + size * size, data.end(), small_cell);
        glNamedBufferData(cache, GLsizeiptr(data.size() * 8), data.data(), GL_STATIC_DRAW);
        const float black[4] = {0, 0, 0, 0};
        // All five images are cleared, because a slot left over from the previous draw would look
        // as if this one had written it.
        for (GLint k = 0; k < 5; k++) glClearBufferfv(GL_COLOR, k, black);
        do_GPU_particles_render(ctx(), false, 0, 0, false, {Texture_Name::Invalid, 0}, false, true, lowres);
        Pixel p{};
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        glReadPixels(40, 36, 1, 1, GL_RGBA, GL_FLOAT, p.color.data());
        for (GLuint k = 0; k < 4; k++) {
            glReadBuffer(attachments[k + 1]);
            // Image k supplies slots 4k to 4k + 3.
            glReadPixels(40, 36, 1, 1, GL_RGBA, GL_FLOAT, p.depth.data() + 4 * k);
        }
        return p;
    };

    // An empty cache: colour untouched; the alpha spread over three adjacent
    // depth slots as optical depths, nothing in front.
    Pixel open = draw_soit({0, 0});
    const float alpha = open.color[3];
    ASSERT_GT(alpha, 0.5f);
    float coverage = 0;
    std::vector<size_t> written;
    for (size_t k = 0; k < 16; k++) {
        if (open.depth[k] == 0) continue;
        written.push_back(k);
        // An optical depth d covers 1 - exp(-d), so the written slots are turned back into alpha
        // before they are summed.
        coverage += 1 - std::exp(-open.depth[k]);
    }
    ASSERT_EQ(written.size(), 3u);
    // The slots were collected in rising order, so three of them with a distance of 2 between
    // first and last must be neighbours.
    EXPECT_EQ(written[2] - written[0], 2u);
    // Slot 14 is reserved for the effective alpha checked below, so the depth slots have to end at
    // 13.
    EXPECT_LE(written[2], 13u);
    EXPECT_NEAR(coverage, alpha, 1e-3f);

    // One opaque layer at depth 26/255 in front of the particle: a fifth of
    // its light is taken, and its own effective alpha goes into slot 14.
    Pixel behind = draw_soit({26, int32_t(0xffff0000u)});
    for (size_t c = 0; c < 3; c++) EXPECT_NEAR(behind.color[c], open.color[c] * 0.8f, 1e-4f) << c;
    // The alpha after dimming is 0.8 x alpha, stored as an optical depth. An alpha of 0.75 would
    // give 0.6 and therefore -ln(0.4) = 0.916.
    EXPECT_NEAR(behind.depth[14], -std::log(1 - 0.8f * alpha), 1e-3f);
    // The depth slots hold the alpha before dimming, so a layer in front must not change them.
    for (size_t k : written) EXPECT_NEAR(behind.depth[k], open.depth[k], 1e-5f) << k;

    // A layer behind it takes nothing.
    Pixel in_front = draw_soit({250, int32_t(0xffff0000u)});
    // With the layer farther away than the particle the colour equals that of the empty cache.
    for (size_t c = 0; c < 3; c++) EXPECT_NEAR(in_front.color[c], open.color[c], 1e-5f) << c;

    // Low resolution: for ten frames after a camera move every fragment
    // reads the small grid; once the cool-down is over, its own pixel.
    const int64_t cooldown = ctx().lowres_soit_cooldown;
    // While the cool-down is above zero, the small grid decides. It is empty here and the pixel
    // cells hold a layer, so an undimmed colour proves that the small grid was read.
    ctx().lowres_soit_cooldown = 10;
    Pixel small = draw_soit({26, int32_t(0xffff0000u)}, true, {0, 0});
    for (size_t c = 0; c < 3; c++) EXPECT_NEAR(small.color[c], open.color[c], 1e-5f) << c;
    ctx().lowres_soit_cooldown = 0;
    // The same cache contents as before with the cool-down at zero: now the layer in the pixel's
    // own cell takes its fifth.
    Pixel settled = draw_soit({26, int32_t(0xffff0000u)}, true, {0, 0});
    for (size_t c = 0; c < 3; c++) EXPECT_NEAR(settled.color[c], open.color[c] * 0.8f, 1e-4f) << c;
    ctx().lowres_soit_cooldown = cooldown;

    // The context must stop referring to the cache before it is deleted.
    ctx().soit_buffer = saved_buffer;
    glDeleteBuffers(1, &cache);
    // Back to a single draw buffer, before the images behind the other attachments are deleted.
    glNamedFramebufferDrawBuffers(framebuffer, 1, attachments);
    glDeleteTextures(4, layers);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
}

// Merges a constant particle image into a constant target, so all 16 texels must show the same
// result.
TEST_F(Gpu_Particles, MergeKeepsTheMarkerInTheAlpha) {
    ctx().settings.image_size = {4, 4};
    // Earlier tests of the shared context may have left the layers larger:
    // read back exactly the 4 x 4 texels the merge covers.
    const auto opaque_size = ctx().textures[size_t(Texture_Name::Render_Opaque)].size;
    const auto particles_size = ctx().textures[size_t(Texture_Name::Render_Particles)].size;
    texture_change_size(ctx().textures, Texture_Name::Render_Opaque, 4, 4, 0, MV_HERE);
    texture_change_size(ctx().textures, Texture_Name::Render_Particles, 4, 4, 0, MV_HERE);
    // Target and particle are the two inputs as RGBA; the merge writes its result into the target
    // image.
    struct Merge_Case {
        bool with_raytracer;
        Particle_Blend_Type blend;
        std::array<float, 4> target, particle, expected;
    };
    using T = Particle_Blend_Type;
    // With the raytracer the colours are simply added: 0.1 + 0.5 = 0.6. The alpha 2.0 becomes 2.25
    // for the sorted type, so its whole part survives, and stays 2.0 for the additive one. The
    // opaque case gives 0.4 + 0.5 x (1 - 0.4) = 0.7. Without the raytracer the particle is
    // weighted by 1 - 0.4, so 0.1 + 0.5 x 0.6 = 0.4, and the alpha is left as it was.
    const Merge_Case cases[] = {
        {true, T::Translucent_Sorted_Radix, {0.1f, 0.2f, 0.3f, 2.0f}, {0.5f, 0.5f, 0.5f, 0.5f}, {0.6f, 0.7f, 0.8f, 2.25f}},
        {true, T::Additive, {0.1f, 0.2f, 0.3f, 2.0f}, {0.5f, 0.5f, 0.5f, 0.5f}, {0.6f, 0.7f, 0.8f, 2.0f}},
        {true, T::Opaque, {0.1f, 0.2f, 0.3f, 0.4f}, {0.5f, 0.5f, 0.5f, 0.5f}, {0.6f, 0.7f, 0.8f, 0.7f}},
        {false, T::Opaque, {0.1f, 0.2f, 0.3f, 0.4f}, {0.5f, 0.5f, 0.5f, 0.5f}, {0.4f, 0.5f, 0.6f, 0.4f}},
    };
    for (const Merge_Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.with_raytracer << " " << int(c.blend));
        ctx().settings.render_chain.part_blend_type = c.blend;
        // Both images are filled again for each case, as the merge before has overwritten the
        // target.
        clear_chain(Texture_Name::Render_Opaque, 0, c.target);
        clear_chain(Texture_Name::Render_Particles, 0, c.particle);
        do_GPU_particles_merge(ctx(), c.with_raytracer, {Texture_Name::Render_Opaque, 0});
        std::vector<float> out(4 * 4 * 4);
        glGetTextureImage(GLuint(get_texture_chain_handle(ctx().textures[size_t(Texture_Name::Render_Opaque)], 0)), 0,
                          GL_RGBA, GL_FLOAT, GLsizei(out.size() * 4), out.data());
        for (size_t i = 0; i < 16; i++)
            for (size_t k = 0; k < 4; k++) EXPECT_NEAR(out[i * 4 + k], c.expected[k], 1e-5f) << i << " " << k;
    }
    // The shared context gets its earlier image sizes back, so later tests find them unchanged.
    texture_change_size(ctx().textures, Texture_Name::Render_Opaque, int32_t(opaque_size[0]), int32_t(opaque_size[1]),
                        0, MV_HERE);
    texture_change_size(ctx().textures, Texture_Name::Render_Particles, int32_t(particles_size[0]),
                        int32_t(particles_size[1]), 0, MV_HERE);
}

// A context of its own on the shared GL context: nobody has turned its
// particles on before the test does.
class Particle_Pool_Lifecycle : public Simulator_Gl_Test {
protected:
    // Builds a second simulator context with small limits, so the pool can be followed from its
    // creation without touching the shared one.
    void SetUp() override {
        Simulator_Gl_Test::SetUp();
        if (HasFatalFailure()) return;
        fresh = std::make_unique<Simulator_Context>();
        fresh->shader_base_path = "/nonexistent-shader-root";
        Context_Options options;
        // The upper limit for the emission pool, in positions. It is low enough for the test to
        // reach it with a grid of 16^3 voxels.
        options.emission_capacity = 4096;
        // The pool size setting counts units of this many particles, so a setting of 2 means 512.
        options.pool_granularity = 256;
        // Limits the programs to those that this test runs. A test that calls another pass on this
        // context has to add its program here.
        options.only_programs = {Program_Type::Init, Program_Type::Init2D, Program_Type::Vorticles_Init,
                                 Program_Type::Particles_Init, Program_Type::Particles_Spawn};
        test_support::Log_Capture quiet;
        init_context(*fresh, options);
    }
    // The pointer is still empty when the base SetUp failed. The context is closed before the base
    // TearDown so that its GL objects can still be released.
    void TearDown() override {
        if (fresh) fini_context(*fresh);
        Simulator_Gl_Test::TearDown();
    }
    int64_t bytes(Particle_Buffer b) const {
        const Handle h = fresh->particles.buffers[size_t(b)];
        // A missing buffer gives -1, which keeps it apart from a buffer that exists with no
        // storage.
        if (!h) return -1;
        GLint64 size = 0;
        glGetNamedBufferParameteri64v(GLuint(h), GL_BUFFER_SIZE, &size);
        return size;
    }
    // Checks the pool size together with the buffers that must grow with it: 80, 8, 48 and 4 bytes
    // per particle, the last with a table of 1,024 bytes in addition.
    void expect_pool_of(int64_t n) const {
        EXPECT_EQ(fresh->particles.pool_size, n);
        EXPECT_EQ(bytes(Particle_Buffer::Particles), n * 80);
        EXPECT_EQ(bytes(Particle_Buffer::Limited), n * 8);
        EXPECT_EQ(bytes(Particle_Buffer::Display), n * 48);
        EXPECT_EQ(bytes(Particle_Buffer::Sorted_Indices), n * 4 + 1024);
    }
    std::vector<GPU_particle> read_particles() const {
        std::vector<GPU_particle> v(size_t(fresh->particles.pool_size));
        glGetNamedBufferSubData(GLuint(fresh->particles.buffers[size_t(Particle_Buffer::Particles)]), 0,
                                GLsizeiptr(v.size() * sizeof(GPU_particle)), v.data());
        return v;
    }

    std::unique_ptr<Simulator_Context> fresh;
};

// Walks through the life of the pool in order: absent, created on first use, grown, kept on a
// smaller grid, and finally used for spawning. Later steps rely on the state left by earlier ones.
TEST_F(Particle_Pool_Lifecycle, MadeWhenParticlesComeOnSizedToTheProjectAndGrown) {
    Simulator_Context& c = *fresh;
    // After start-up and through volumetric frames and hard resets: no pool.
    EXPECT_FALSE(particle_pool_created(c));
    // Two rounds of the per-frame call and the hard reset, so that neither of them creates the
    // buffers on a repeated call.
    for (int frame = 0; frame < 2; frame++) {
        ensure_GPU_particles(c);
        init_GPU_particles(c);
    }
    for (Particle_Buffer b : {Particle_Buffer::Particles, Particle_Buffer::Limited, Particle_Buffer::Display,
                              Particle_Buffer::Sorted_Indices, Particle_Buffer::Emission_Pool})
        EXPECT_EQ(bytes(b), -1) << "buffer " << int(b) << " of a volumetric project";
    EXPECT_EQ(c.particles.pool_size, 0);
    // The passes that bind the pool do nothing without it.
    c.settings.render_chain.main_rendering_mode = Main_Rendering_Mode::Particles_Experimental;
    c.settings.particles.emitter_particle_settings.assign(1, Emitter_Particle_Settings{});
    // Particles are on now, but ensure_GPU_particles has not been called yet, so both passes must
    // return without a pool and without making one.
    do_GPU_particles_spawn(c);
    do_GPU_particles_sort(c);
    EXPECT_FALSE(particle_pool_created(c));

    // The first frame with particles on: a pool of the Volume node's size
    // (2 units of 256 here), every particle dead, and an emission pool of one
    // slice of the 8^3 grid for the one emitter record.
    c.settings.particles.particle_pool_size = 2;
    {
        test_support::Log_Capture log;
        ensure_GPU_particles(c);
        EXPECT_TRUE(log.contains("New particles pool size 512"));
    }
    ASSERT_TRUE(particle_pool_created(c));
    expect_pool_of(512);
    for (const GPU_particle& p : read_particles()) {
        ASSERT_EQ(p.lifetime, -1.0f);
        ASSERT_EQ(p.size, 1.0f);
    }
    // 8 x 8 x 8 voxels for one emitter record is 512 positions, well below the limit of 4,096.
    EXPECT_EQ(c.particles.emission_pool_capacity, 512);
    // A position takes four floats, which is 16 bytes.
    EXPECT_EQ(bytes(Particle_Buffer::Emission_Pool), 512 * 16);
    // Kept for the check further down that growing the pool reuses this buffer object.
    const Handle first_pool = c.particles.buffers[size_t(Particle_Buffer::Particles)];

    // A larger grid and a second emitter: the emission pool grows to its
    // limit (2 x 16^3 > 4,096); the particle pool keeps its size until a
    // hard reset, which takes the node's new size.
    texture_change_size(c.textures, Texture_Name::Velocity, 16, 16, 16, MV_HERE);
    c.settings.particles.emitter_particle_settings.assign(2, Emitter_Particle_Settings{});
    c.settings.particles.particle_pool_size = 4;
    ensure_GPU_particles(c);
    // Two emitters on 16^3 voxels would need 8,192 positions, so the limit applies.
    EXPECT_EQ(c.particles.emission_pool_capacity, 4096);
    EXPECT_EQ(c.particles.emission_capacity, 4096);
    EXPECT_EQ(bytes(Particle_Buffer::Emission_Pool), 4096 * 16);
    // The capacity is split evenly between the emitters: 4,096 / 2 = 2,048 positions each.
    EXPECT_EQ(emission_slice_length(c), 2048);
    // The new setting of 4 units has no effect yet, since the per-frame call doesn't resize an
    // existing particle pool.
    expect_pool_of(512);
    // This is the hard reset, and it takes the new setting: 4 x 256 = 1,024 particles.
    init_GPU_particles(c);
    expect_pool_of(1024);
    EXPECT_EQ(c.particles.buffers[size_t(Particle_Buffer::Particles)], first_pool) << "the same buffer, new storage";

    // A smaller grid keeps the grown emission pool.
    texture_change_size(c.textures, Texture_Name::Velocity, 8, 8, 8, MV_HERE);
    ensure_GPU_particles(c);
    // The grid now needs only 2 x 512 = 1,024 positions, but the pool doesn't shrink. The slice of
    // emitter 1 therefore still starts at 2,048 below.
    EXPECT_EQ(c.particles.emission_pool_capacity, 4096);

    // The grown pools work: emitter 1's recorded positions (its slice starts
    // at 2,048) spawn particles there.
    Emitter_Particle_Settings& e = c.settings.particles.emitter_particle_settings[1];
    e.part_emitter_active = true;
    e.part_emission_rate = 300; // 5 per step
    c.settings.particles.voxel_size = 0.1f;
    c.settings.num_voxels = {8, 8, 8};
    std::vector<float> positions(size_t(4096) * 4, 0.0f);
    // Only four entries at the start of emitter 1's slice have a height of 0.5. Reading from any
    // other entry would put the particles at the floor and fail the height check.
    for (size_t k = 2048; k < 2048 + 4; k++) positions[k * 4 + 2] = 0.5f;
    glNamedBufferSubData(GLuint(c.particles.buffers[size_t(Particle_Buffer::Emission_Pool)]), 0,
                         GLsizeiptr(positions.size() * 4), positions.data());
    // Emitter 0 has recorded nothing and emitter 1 four positions; the remaining counters are
    // zero.
    const std::array<uint32_t, 8> counters{0, 4};
    glNamedBufferSubData(GLuint(c.particles.buffers[size_t(Particle_Buffer::Emission_Counters)]), 0, sizeof counters,
                         counters.data());
    do_GPU_particles_spawn(c);
    const std::vector<GPU_particle> pool = read_particles();
    int alive = 0;
    for (const GPU_particle& p : pool) {
        if (p.lifetime <= 0) continue;
        alive++;
        // (0, 0, 0.5) of the 8^3 domain of 0.1 voxels is 0.4 m up, plus up to 0.1.
        EXPECT_NEAR(p.position[2], 0.45f, 0.05f + 1e-5f);
        // The low byte of the packed data is the index of the emitter that a particle came from.
        EXPECT_EQ(p.packed_data & 0xffu, 1u) << "emitter 1";
    }
    // 300 per second is 5 per step, more than the four recorded positions, so a position may serve
    // for more than one particle.
    EXPECT_EQ(alive, 5);
}

} // namespace
