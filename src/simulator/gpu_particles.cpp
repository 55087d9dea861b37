/*
 * Runs the particles on the GPU as one fixed-size ring of slots. Each step, positions recorded in
 * the emission pool become particles at the ring's write position, first_spawned; each draw then
 * runs physics or shading over the pool, sorts by distance if the blend type asks for it, and
 * draws one quad per slot or sorted entry. State passes between the stages through ctx.particles
 * (buffers, ring position, sorted count) and the gradient flags in the settings. The pool must
 * exist before a spawn or draw does anything, so ensure_GPU_particles or init_GPU_particles comes
 * first. Merging is a separate compute pass over the image.
 */
#include "simulator/gpu_particles.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "simulator/shader.h"
#include "simulator/shading_uniforms.h"

// [SECTION] Records and pure helpers
// [SECTION] Buffers
// [SECTION] Pool
// [SECTION] Spawn
// [SECTION] Physics and sort
// [SECTION] Drawing and merge

namespace simulator {

namespace {

// The emitter-record buffer holds 10 records; the counter buffer 8 counters.
constexpr size_t max_emitter_records = 10;
// Eight 32-bit counters make up the 32 bytes that the spawn maps and copies, so this count and the
// size of the Emission_Counters buffer have to change together.
constexpr size_t emission_counter_count = 8;
// 2048 is 2 to the power 11. The sort's first pass divides the pool with a shift by 11, so a new
// block size needs a new shift there too.
constexpr int64_t sort_block_size = 2048;

GLuint buffer_of(const Simulator_Context& ctx, Particle_Buffer b) {
    return GLuint(ctx.particles.buffers[size_t(b)]);
}

// glBindBufferBase also sets the general GL_SHADER_STORAGE_BUFFER target. The glBufferSubData and
// glMapBufferRange calls in this file act on that target, so they reach whichever buffer was bound
// last; another bind slipped in between would send the data to the wrong buffer.
void bind_buffer(const Simulator_Context& ctx, Particle_Buffer b, Buffer_Binding binding) {
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, GLuint(binding), buffer_of(ctx, b));
}

Vec3 vec3_of(const std::array<float, 3>& v) { return {v[0], v[1], v[2]}; }

// A vector of length 0 comes back as zeros rather than as NaN from a division by 0.
Vec3 normalized(const std::array<float, 3>& v) {
    float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (l <= 0) return {0, 0, 0};
    return {v[0] / l, v[1] / l, v[2] / l};
}

// The test is on the result, not on the input, so it also catches values so small that their
// inverse overflows. An input of 0.5 gives 2; 0 gives 0.
float finite_inverse(float v) {
    const float r = 1.0f / v;
    return std::isfinite(r) ? r : 0.0f;
}

// Shader uniforms and dispatch sizes take 32-bit integers, so the pool has to stay below 2^31
// particles for this narrowing to keep its value.
int32_t pool_count(const Simulator_Context& ctx) { return int32_t(ctx.particles.pool_size); }

// The domain in world units.
void domain_bounds(const Simulator_Context& ctx, Vec3& min_bounds, Vec3& max_bounds) {
    const Particle_Settings& p = ctx.settings.particles;
    for (size_t a = 0; a < 3; a++) {
        // The zero position is measured from the domain's lower corner, so the corner lies at its
        // negative. With 128 voxels of 0.5 and a zero position of 32, the axis runs from -32 to
        // 128 * 0.5 - 32 = 32.
        min_bounds[a] = -p.zero_position_in_units[a];
        max_bounds[a] = float(ctx.settings.num_voxels[a]) * p.voxel_size - p.zero_position_in_units[a];
    }
}

} // namespace

// [SECTION] Records and pure helpers

bool particles_on(const Simulator_Context& ctx) {
    // Spawn, physics and drawing return at once when this is false. The sort and the merge do not
    // ask it, so their callers have to decide.
    return ctx.settings.render_chain.main_rendering_mode != Main_Rendering_Mode::Volumetric;
}

// Most settings arrive as percentages and leave as fractions, 50 becoming 0.5. The velocity limit,
// the filter limits and the modulation colour go through unscaled. The result is copied byte for
// byte into the Emitters buffer, so its layout must match what the shaders declare.
GPU_particle_emitter make_particle_emitter(const Emitter_Particle_Settings& e) {
    GPU_particle_emitter r{};
    r.fading_rate = e.particles_fading_rate * 0.01f;
    r.velocity_scale = e.particles_velocity_scale * 0.01f;
    r.alpha_att = e.particles_alpha_att * 0.01f;
    r.size_att = e.particles_size_att * 0.01f;
    r.shadow_intensity = e.particles_shadow_intensity * 0.01f;
    const auto render = Particles_Render_Type_Code(e.particles_render_type);
    const bool camera_aligned = render == Particles_Render_Type_Code::Camera_Aligned ||
                                render == Particles_Render_Type_Code::Camera_Aligned_Fixed_Size;
    // 0 is kept for camera-aligned particles, whatever blur the settings name. The other render
    // types shift their setting up by one to stay clear of it, so a setting of 0 is stored as 1
    // and 2 as 3.
    r.blur_type = camera_aligned ? 0 : int32_t(e.particles_blur_type) + 1;
    r.velocity_limit = e.particles_velocity_limit;
    r.sharpness = e.particles_sharpness * 0.01f;
    r.tightness_att = e.particles_tightness_att * 0.01f;
    const bool fixed = render == Particles_Render_Type_Code::Camera_Aligned_Fixed_Size ||
                       render == Particles_Render_Type_Code::Velocity_Aligned_Fixed_Size;
    r.fixed_size = fixed ? 1.0f : 0.0f;
    r.particles_color_filter_type = e.particles_color_filter_type;
    r.particles_filter_min = e.color_filter_limits[0];
    r.particles_filter_max = e.color_filter_limits[1];
    std::copy(e.particles_modulation_color.begin(), e.particles_modulation_color.end(), r.particles_modulation_color);
    return r;
}

// Splits a spawn into the slots up to the end of the ring and the rest from slot 0. In a pool of
// 1000, 200 particles from slot 900 give first 900, last 1000, wrap 100 and next 100. Ending
// exactly on 1000 gives wrap 0 and next 0. `last` and `wrap` are one past the final slot. An empty
// pool returns the default range, which avoids a remainder by 0.
Spawn_Range spawn_range(int64_t first_spawned, int64_t count, int64_t pool_size) {
    Spawn_Range r;
    if (pool_size <= 0) return r;
    const int64_t end = first_spawned + std::max<int64_t>(count, 0);
    r.first = first_spawned;
    r.last = std::min(end, pool_size);
    r.wrap = end > pool_size ? end % pool_size : 0;
    r.next = end % pool_size;
    return r;
}

int64_t spawn_count(const Emitter_Particle_Settings& e, std::array<bool, 5>& burst_triggers) {
    // The emission rate is per second and a step counts as 1/60 of one, with the fraction dropped:
    // 6000 gives 100 particles, 100 gives 1. An inactive emitter gives 0 here but can still burst
    // below.
    int64_t b = e.part_emitter_active ? int64_t(std::trunc(e.part_emission_rate / 60.0f)) : 0;
    const bool trigger = e.part_emitter_burst != 0;
    bool differs = false;
    for (bool stored : burst_triggers) differs |= stored != trigger;
    // A burst goes off on a change of the trigger, not while it is held. Filling the stored flags
    // afterwards means that a second call with the same trigger adds nothing, so a call has a side
    // effect and must not be repeated just to learn the count.
    if (trigger && differs) b += int64_t(std::trunc(e.part_emission_burst_size));
    burst_triggers.fill(trigger);
    return std::max<int64_t>(b, 0);
}

// Turns a minimum and maximum into a mean and a relative half-width. Limits of 2 and 6 give mean 4
// and spread 0.5, which stands for 4 plus or minus 50%. The fallback replaces a mean of 0 or less
// before it becomes the divisor, so limits of 0 and 0 give the fallback and spread 0.
Mean_Spread mean_and_spread(std::array<float, 2> limits, float fallback) {
    float m = (limits[0] + limits[1]) / 2;
    if (m <= 0) m = fallback;
    return {m, (limits[1] - limits[0]) / 2 / m};
}

// Builds running sums that start at bucket 1. With counts[1] = 3 and counts[2] = 5, offsets[1] is
// 3 and offsets[2] is 8, so bucket i begins at offsets[i - 1] and bucket 1 at 0. The returned
// total includes bucket 255, but offsets[255] stays 0 because no bucket begins after it.
int64_t bucket_offsets(const std::array<uint32_t, 256>& counts, std::array<uint32_t, 256>& offsets) {
    offsets.fill(0);
    uint32_t sum = 0;
    for (size_t i = 1; i < 256; i++) {
        sum += counts[i];
        if (i < 255) offsets[i] = sum;
    }
    return sum;
}

// Shares the pool equally and drops the remainder: 100 entries among 3 emitters give 33 each. The
// cap at INT32_MAX is there because the length and the offsets built from it are passed as 32-bit
// uniforms.
int32_t emission_slice_length(int64_t pool_capacity, size_t emitter_records) {
    if (emitter_records == 0 || pool_capacity <= 0) return 0;
    return int32_t(std::min<int64_t>(pool_capacity / int64_t(emitter_records), INT32_MAX));
}

// The value changes when the pool grows or the number of emitters changes, so it should be asked
// for again rather than kept.
int32_t emission_slice_length(const Simulator_Context& ctx) {
    return emission_slice_length(ctx.particles.emission_pool_capacity,
                                 ctx.settings.particles.emitter_particle_settings.size());
}

int64_t emission_pool_need(int64_t grid_voxels, size_t emitter_records, int64_t limit) {
    if (grid_voxels <= 0 || emitter_records == 0 || limit <= 0) return 0;
    const int64_t records = int64_t(emitter_records);
    // Comparing with limit / records avoids a product that could overflow. A grid of 128 x 128 x
    // 128 is 2097152 voxels; with a limit of 20971520, 3 emitters need 6291456 entries, 10 reach
    // the limit exactly, and 11 are held to it.
    return grid_voxels > limit / records ? limit : grid_voxels * records;
}

// [SECTION] Pool

namespace {

// The Volume node's pool size in particles: at least one unit, so the
// draw's ring arithmetic never divides by 0.
int64_t requested_pool_size(const Simulator_Context& ctx) {
    return std::max<int64_t>(ctx.settings.particles.particle_pool_size, 1) * ctx.particles.pool_granularity;
}

// Gives the buffer `size` bytes of fresh storage, making it first when it
// does not exist yet.
void allocate_buffer(Handle& handle, int64_t size) {
    if (!handle) {
        GLuint b = 0;
        glCreateBuffers(1, &b);
        handle = b;
    }
    // The buffer keeps its name when it is given new storage, so the handle held in the context
    // stays valid, but whatever it contained is gone.
    glNamedBufferData(GLuint(handle), GLsizeiptr(size), nullptr, GL_STATIC_DRAW);
}

// The buffers sized by the pool, at n particles; their contents are
// undefined until the init kernel runs.
void allocate_particle_pool(Simulator_Context& ctx, int64_t n) {
    GPU_Particle_State& gp = ctx.particles;
    LOG_INFO("New particles pool size %lld", (long long)n);
    gp.pool_size = n;
    // The 1024 bytes added to the sorted indices hold the 256 bucket offsets that the sort writes
    // at the start of that buffer. The histogram is the same size because it holds one 32-bit
    // count per bucket.
    const std::pair<Particle_Buffer, int64_t> sizes[] = {
        {Particle_Buffer::Particles, n * int64_t(sizeof(GPU_particle))},
        {Particle_Buffer::Limited, n * 8},
        {Particle_Buffer::Display, n * int64_t(sizeof(GPU_particle_display))},
        {Particle_Buffer::Sorted_Indices, n * 4 + 1024},
        {Particle_Buffer::Histogram, 1024},
    };
    for (const auto& [buffer, size] : sizes) allocate_buffer(gp.buffers[size_t(buffer)], size);
    // A core profile context refuses to draw without a vertex array bound, even when the vertex
    // shader reads everything from storage buffers.
    if (!gp.vertex_array) glGenVertexArrays(1, &gp.vertex_array);
}

// Every particle dead, on the GPU.
void clear_particle_pool(Simulator_Context& ctx) {
    bind_buffer(ctx, Particle_Buffer::Particles, Buffer_Binding::Gpu_Particles_Data);
    dispatch_compute(ctx, Program_Type::Particles_Init, {pool_count(ctx), 1, 1}, Gpu_Writes::Buffers);
}

// Entries are written by the advection pass before the spawn of the same
// step reads them, so a grown pool needs no contents.
void grow_emission_pool(Simulator_Context& ctx) {
    GPU_Particle_State& gp = ctx.particles;
    const Texture_Swap_Chain& velocity = ctx.textures[size_t(Texture_Name::Velocity)];
    const int64_t voxels = int64_t(velocity.size[0]) * int64_t(velocity.size[1]) * int64_t(velocity.size[2]);
    const int64_t need = emission_pool_need(voxels, ctx.settings.particles.emitter_particle_settings.size(),
                                            gp.emission_capacity_limit);
    // The pool grows but does not shrink, so removing an emitter or choosing a smaller grid costs
    // no new allocation. A need of 0 also ends here.
    if (need <= gp.emission_pool_capacity) return;
    LOG_INFO("New emission pool capacity %lld", (long long)need);
    allocate_buffer(gp.buffers[size_t(Particle_Buffer::Emission_Pool)], need * 16);
    gp.emission_capacity = gp.emission_pool_capacity = need;
}

} // namespace

bool particle_pool_created(const Simulator_Context& ctx) {
    return ctx.particles.buffers[size_t(Particle_Buffer::Particles)] != 0;
}

// Makes the pool on first use and leaves an existing one at its size. A changed pool setting takes
// effect in init_GPU_particles, because a resize discards the living particles. The emission pool
// is checked on each call, since its need follows the grid and the number of emitters.
void ensure_GPU_particles(Simulator_Context& ctx) {
    if (!particles_on(ctx)) return;
    if (!particle_pool_created(ctx)) {
        Profile_Zone zone(ctx.profiler, "Particles: Init", MV_HERE);
        allocate_particle_pool(ctx, requested_pool_size(ctx));
        clear_particle_pool(ctx);
        ctx.particles.first_spawned = 0;
    }
    grow_emission_pool(ctx);
}

// [SECTION] Spawn

void init_GPU_particles(Simulator_Context& ctx) {
    Profile_Zone zone(ctx.profiler, "Particles: Init", MV_HERE);
    GPU_Particle_State& gp = ctx.particles;
    if (particles_on(ctx)) {
        const int64_t n = requested_pool_size(ctx);
        if (!particle_pool_created(ctx) || n != gp.pool_size) allocate_particle_pool(ctx, n);
        grow_emission_pool(ctx);
    }
    gp.first_spawned = 0;
    // Runs even while particles are switched off, provided the pool exists; otherwise particles
    // from before the restart would reappear when they are switched on again.
    if (particle_pool_created(ctx)) clear_particle_pool(ctx);
}

void update_per_emitter_parameters(Simulator_Context& ctx) {
    if (!particles_on(ctx)) return;
    GPU_Particle_State& gp = ctx.particles;
    gp.emitter_parameters.clear();
    for (const Emitter_Particle_Settings& e : ctx.settings.particles.emitter_particle_settings)
        gp.emitter_parameters.push_back(make_particle_emitter(e));
    // The buffer holds 10 records; the set-up makes at most one per linked emitter.
    const size_t count = std::min(gp.emitter_parameters.size(), max_emitter_records);
    // Has to come before the upload, which writes to the buffer bound last. Spawn, physics and
    // drawing each call this method, so each sees the current settings without relying on the
    // others having run.
    bind_buffer(ctx, Particle_Buffer::Emitters, Buffer_Binding::Gpu_Particles_Emitters);
    if (count > 0)
        glBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, GLsizeiptr(count * sizeof(GPU_particle_emitter)),
                        gp.emitter_parameters.data());
}

// Reads back how many positions each emitter recorded, then gives the emitters consecutive
// stretches of the ring in list order. It must run after the pass that records the positions and
// after the emission pool has its size for this step.
void do_GPU_particles_spawn(Simulator_Context& ctx) {
    if (!particles_on(ctx) || !particle_pool_created(ctx)) return;
    Profile_Zone zone(ctx.profiler, "Particles: Spawn", MV_HERE);
    update_per_emitter_parameters(ctx);
    GPU_Particle_State& gp = ctx.particles;
    Particle_Settings& ps = ctx.settings.particles;

    // How many positions each emitter recorded this step (waits for the advection pass).
    std::array<uint32_t, emission_counter_count> counters{};
    bind_buffer(ctx, Particle_Buffer::Emission_Counters, Buffer_Binding::Gpu_Particles_Counters_Emission);
    // Mapping for reading makes the CPU wait for the GPU work that writes the counters. If mapping
    // fails the counts stay 0, and no emitter dispatches a spawn.
    if (const void* mapped = glMapBufferRange(GL_SHADER_STORAGE_BUFFER, 0, sizeof counters, GL_MAP_READ_BIT)) {
        std::memcpy(counters.data(), mapped, sizeof counters);
        glUnmapBuffer(GL_SHADER_STORAGE_BUFFER);
    }

    const int64_t entries = int64_t(ps.emitter_particle_settings.size());
    if (entries == 0) return;
    const int64_t slice = emission_slice_length(ctx);
    const int64_t offset_step = entries >= 2 ? slice : 0;
    Vec3 min_bounds, max_bounds;
    domain_bounds(ctx, min_bounds, max_bounds);

    for (int64_t l = 0; l < entries; l++) {
        const Emitter_Particle_Settings& e = ps.emitter_particle_settings[size_t(l)];
        if (l < 5) {
            // The emitter's gradient rows, flagged valid while it has them.
            auto table = [&](bool present, int64_t row, const std::array<std::array<float, 4>, 256>& colors) {
                // Rows 2 to 6 belong to the modulation gradients and 7 to 11 to the initial ones,
                // so just the first five emitters have rows. Emitter 3 uses row 5 (bit value 32)
                // and row 10 (bit value 1024). The flags stay in the settings because the physics
                // pass reads them too.
                const uint32_t bit = 1u << row;
                if (!present) {
                    ps.gradient_flags &= ~bit;
                    return;
                }
                ps.gradient_flags |= bit;
                set_texture_data(ctx.textures, Texture_Name::Gradient_Array_Texture, int32_t(row), 256, 1, 0,
                                 colors.data());
            };
            table(e.has_initial_color_table, 7 + l, e.initial_color_table);
            table(e.has_modulation_color_table, 2 + l, e.modulation_color_table);
        }
        // Called exactly once per emitter and step, because it updates the stored burst triggers.
        const int64_t b = spawn_count(e, gp.burst_triggers);
        const Spawn_Range range = spawn_range(gp.first_spawned, b, gp.pool_size);
        // Emitters beyond the counter buffer record nothing.
        const int64_t recorded = size_t(l) < counters.size() ? int64_t(counters[size_t(l)]) : 0;

        bind_buffer(ctx, Particle_Buffer::Particles, Buffer_Binding::Gpu_Particles_Data);
        bind_buffer(ctx, Particle_Buffer::Emission_Pool, Buffer_Binding::Gpu_Particles_Emission_Pool);
        const Program_Type p = Program_Type::Particles_Spawn;
        set_uniform_u32(ctx, p, "gradient_flags", ps.gradient_flags);
        // A counter may run past what the slice can hold. The clamp keeps this emitter from
        // reading entries that belong to the next one.
        set_uniform_i32(ctx, p, "particle_emission_pool", int32_t(std::min(recorded, slice)));
        // With three emitters and a slice of 33, the offsets are 0, 33 and 66. A single emitter
        // starts at 0.
        set_uniform_i32(ctx, p, "particle_emission_pool_offset", int32_t(l * offset_step));
        set_uniform_i32(ctx, p, "first_spawned", int32_t(range.first));
        set_uniform_i32(ctx, p, "last_spawned", int32_t(range.last));
        set_uniform_i32(ctx, p, "wrap_spawned", int32_t(range.wrap));
        set_uniform_vec4(ctx, p, "particles_initial_color", e.particles_initial_color);
        set_uniform_f32(ctx, p, "particles_color_boost", e.particles_color_boost * 0.01f);
        set_uniform_f32(ctx, p, "particles_alpha", e.particles_alpha * 0.01f);
        set_uniform_f32(ctx, p, "particles_tightness", e.particles_tightness * 0.01f);
        set_uniform_i32(ctx, p, "particles_initial_color_type", e.particles_initial_color_type);
        set_uniform_f32(ctx, p, "time_in_seconds", float(ctx.settings.render_chain.time_in_seconds));
        // A duration or frequency typed as 0 gives 0, never an infinity.
        set_uniform_f32(ctx, p, "particles_inv_cycle_duration", finite_inverse(e.particles_cycle_duration));
        set_uniform_f32(ctx, p, "particles_inv_noise_frequency", finite_inverse(e.particles_noise_frequency));
        set_uniform_f32(ctx, p, "particles_noise_speed", e.particles_noise_speed);
        set_uniform_i32(ctx, p, "shading_type", e.part_shading_type);
        set_uniform_i32(ctx, p, "emission_type", e.part_emission_type);
        set_uniform_f32(ctx, p, "emission_density", e.part_emission_density * 0.01f);
        set_uniform_f32(ctx, p, "emission_cluster_size", e.part_emission_cluster_size);
        set_uniform_f32(ctx, p, "particles_fading_probability", e.particles_fading_probability * 0.01f);
        const Mean_Spread size = mean_and_spread(e.particles_size_limits, 0.0001f);
        // The fallback lifetime is one step at 60 steps per second.
        const Mean_Spread life = mean_and_spread(e.particles_lifetime_limits, 1.0f / 60.0f);
        set_uniform_f32(ctx, p, "particles_size", size.mean);
        set_uniform_f32(ctx, p, "particles_size_rnd", size.spread);
        set_uniform_f32(ctx, p, "particles_lifetime", life.mean);
        set_uniform_f32(ctx, p, "particles_lifetime_rnd", life.spread);
        set_uniform_f32(ctx, p, "particles_time_rnd", e.particles_time_rnd * 0.01f);
        set_uniform_vec3(ctx, p, "min_bounds", min_bounds);
        set_uniform_vec3(ctx, p, "max_bounds", max_bounds);
        set_uniform_i32(ctx, p, "emitter_index", int32_t(l));
        const Texture_Ref sampled[] = {{Texture_Name::Velocity, 0}, {Texture_Name::Gradient_Array_Texture, 0}};
        bind_textures(ctx, sampled, {});
        // The dispatch spans the whole pool, and the slots to fill reach the shader as the range
        // uniforms set above. With no recorded positions there is nowhere to place a particle, so
        // the dispatch is left out.
        if (b > 0 && recorded > 0) dispatch_compute(ctx, p, {pool_count(ctx), 1, 1}, Gpu_Writes::Buffers);
        // The next emitter in the loop starts where this one ended, so two emitters do not claim
        // the same slots unless the ring wraps round within one step.
        gp.first_spawned = range.next;
    }
}

// [SECTION] Physics and sort

void do_GPU_particles_physics_shading(Simulator_Context& ctx, bool shading_only) {
    if (!particles_on(ctx) || !particle_pool_created(ctx)) return;
    Profile_Zone zone(ctx.profiler, "Particles: Physics", MV_HERE);
    const Particle_Settings& ps = ctx.settings.particles;
    const Texture_Ref sampled[] = {{Texture_Name::Velocity, 0},
                                   {Texture_Name::Advection, 0},
                                   {Texture_Name::Shadow, 0},
                                   {Texture_Name::Gradient_Array_Texture, 0},
                                   {Texture_Name::Mip0, 1}};
    bind_textures(ctx, sampled, {});

    const Program_Type p = Program_Type::Particles_Physics;
    Vec3 min_bounds, max_bounds;
    domain_bounds(ctx, min_bounds, max_bounds);
    set_uniform_u32(ctx, p, "gradient_flags", ps.gradient_flags);
    set_uniform_vec3(ctx, p, "min_bounds", min_bounds);
    set_uniform_vec3(ctx, p, "max_bounds", max_bounds);
    set_uniform_f32(ctx, p, "advection_chaos", ps.part_advection_chaos * 0.01f);
    set_uniform_bool(ctx, p, "substepping", ps.part_substepping);
    set_uniform_bool(ctx, p, "tricubic_advection", ps.part_tricubic_advection);
    // A divider of 2 gives 0.5. A divider of 0 counts as 1.
    set_uniform_f32(ctx, p, "lighting_quality_multiplier", 1.0f / float(std::max<int64_t>(ps.lighting_divider, 1)));
    set_uniform_i32(ctx, p, "bound_type", ps.part_bound_type);
    set_uniform_i32(ctx, p, "ground_type", ps.part_ground_type);
    set_uniform_i32(ctx, p, "blend_type", int32_t(ctx.settings.render_chain.part_blend_type));
    set_uniform_f32(ctx, p, "gravity_intensity", ps.part_gravity_intensity);
    set_uniform_f32(ctx, p, "velocity_damping", ps.part_velocity_damping * 0.01f);
    set_uniform_f32(ctx, p, "lighting_scale", ps.part_lighting_scale * 0.01f);
    set_uniform_bool(ctx, p, "shading_only", shading_only);
    // The timestep setting is a rate, so 60 gives a step of 1/60 second. A rate of 0 gives a step
    // of 0 instead of an infinite one.
    set_uniform_f32(ctx, p, "delta_time", ps.timestep > 0 ? 1.0f / ps.timestep : 0.0f);

    // The colouring values of the shading record; particle smoke always
    // remaps by density.
    set_shading_uniforms(ctx, p, ctx.settings.shading);
    // Has to stay after set_shading_uniforms, so that this value is the one that stands whatever
    // the shading record holds.
    set_uniform_bool(ctx, p, "smoke_remap_by_temp", false);
    set_uniform_i32(ctx, p, "simulation_mode", int32_t(ctx.settings.render_chain.simulation_mode));

    // The distance range the sort's 256 buckets cover: the domain seen from the camera.
    const float h = ps.voxel_size;
    const auto& cam = ps.camera.camera_position;
    Vec3 fixed{};
    float half = 0, d2 = 0;
    for (size_t a = 0; a < 3; a++) {
        const float extent = float(ctx.settings.num_voxels[a]) * h;
        // The camera position counts in voxels from the domain's centre. Scaling it by the voxel
        // size and adding the centre, half the extent minus the zero position, puts it in the same
        // coordinates as min_bounds and max_bounds.
        fixed[a] = cam[a] * h + extent / 2 - ps.zero_position_in_units[a];
        half = std::max(half, extent / 2);
        d2 += (cam[a] * h) * (cam[a] * h);
    }
    const float distance = std::sqrt(d2);
    // `half` is half the longest side. With half 32 and the camera 100 away, the range starts at
    // 68 and is 64 long. From a distance of 10 the start is held at 0 and the length becomes 42,
    // so distances behind the camera take up no buckets.
    const float min_dist = std::max(distance - half, 0.0f);
    const float range = distance + half - min_dist;
    set_uniform_vec3(ctx, p, "camera_position_fixed", fixed);
    set_uniform_f32(ctx, p, "min_dist", min_dist);
    set_uniform_f32(ctx, p, "inv_range_dist", range > 0 ? 1.0f / range : 0.0f);

    update_per_emitter_parameters(ctx);
    bind_buffer(ctx, Particle_Buffer::Particles, Buffer_Binding::Gpu_Particles_Data);
    bind_buffer(ctx, Particle_Buffer::Limited, Buffer_Binding::Gpu_Particles_Limited_Data);
    dispatch_compute(ctx, p, {pool_count(ctx), 1, 1}, Gpu_Writes::Buffers);
}

// A counting sort in two GPU passes with a CPU step between them: the first counts particles per
// distance bucket, the CPU turns the counts into offsets, and the second writes the index list.
// Reading the counts back makes the CPU wait for the first pass.
void do_GPU_particles_sort(Simulator_Context& ctx) {
    if (!particle_pool_created(ctx)) return;
    Profile_Zone zone(ctx.profiler, "Particles: Sort", MV_HERE);
    GPU_Particle_State& gp = ctx.particles;
    const GLbitfield barrier = GL_SHADER_STORAGE_BARRIER_BIT | GL_BUFFER_UPDATE_BARRIER_BIT |
                               GL_TEXTURE_FETCH_BARRIER_BIT | GL_QUERY_BUFFER_BARRIER_BIT;
    {
        Profile_Zone pre(ctx.profiler, "Particles: Pre sort Radix", MV_HERE);
        bind_buffer(ctx, Particle_Buffer::Limited, Buffer_Binding::Gpu_Particles_Limited_Data);
        glMemoryBarrier(barrier);
        bind_buffer(ctx, Particle_Buffer::Particles, Buffer_Binding::Gpu_Particles_Data);
        bind_buffer(ctx, Particle_Buffer::Histogram, Buffer_Binding::Gpu_Particles_Indices_And_Distance_Data);
        const std::array<uint32_t, 256> zeros{};
        // The counts of the previous sort are still in the buffer and have to be cleared before
        // the shader adds to them.
        glBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, sizeof zeros, zeros.data());
        set_uniform_u32(ctx, Program_Type::Particles_Presort_Radix, "bloc_size", uint32_t(sort_block_size));
        // One item of work per block of 2048 particles: a pool of 1048576 gives 512. The shift
        // rounds down, so pool sizes should be multiples of 2048.
        dispatch_compute(ctx, Program_Type::Particles_Presort_Radix, {int32_t(gp.pool_size >> 11), 1, 1},
                         Gpu_Writes::Buffers);
    }
    Profile_Zone sort(ctx.profiler, "Particles: Sort Radix", MV_HERE);
    // The barrier makes the shader's counts visible to the mapping below; without it the CPU could
    // read old values.
    glMemoryBarrier(barrier);
    std::array<uint32_t, 256> counts{}, offsets{};
    // The histogram and the sorted list share one binding point, so each has to be bound again
    // before its own use.
    bind_buffer(ctx, Particle_Buffer::Histogram, Buffer_Binding::Gpu_Particles_Indices_And_Distance_Data);
    if (const void* mapped = glMapBufferRange(GL_SHADER_STORAGE_BUFFER, 0, sizeof counts, GL_MAP_READ_BIT)) {
        std::memcpy(counts.data(), mapped, sizeof counts);
        glUnmapBuffer(GL_SHADER_STORAGE_BUFFER);
    }
    // Bucket 0 (nearest the range's start) is left out of the sorted list.
    gp.sorted_count = bucket_offsets(counts, offsets);
    glMemoryBarrier(barrier);
    bind_buffer(ctx, Particle_Buffer::Particles, Buffer_Binding::Gpu_Particles_Data);
    bind_buffer(ctx, Particle_Buffer::Sorted_Indices, Buffer_Binding::Gpu_Particles_Indices_And_Distance_Data);
    // The offsets fill the first 1024 bytes of the list buffer and are written anew for each sort.
    glBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, sizeof offsets, offsets.data());
    glMemoryBarrier(barrier);
    dispatch_compute(ctx, Program_Type::Particles_Sort_Radix, {pool_count(ctx), 1, 1}, Gpu_Writes::Buffers);
    glMemoryBarrier(barrier);
}

// [SECTION] Drawing and merge

void do_GPU_particles_render(Simulator_Context& ctx, bool check_capture_type, int32_t, int32_t, bool has_sdf,
                             Texture_Ref sdf, bool alpha_output, bool do_soit, bool lowres_soit) {
    if (!particles_on(ctx) || !particle_pool_created(ctx)) return;
    Profile_Zone zone(ctx.profiler, "Particles: Render", MV_HERE);
    GPU_Particle_State& gp = ctx.particles;
    const Particle_Settings& ps = ctx.settings.particles;
    const Render_Chain_Settings& rc = ctx.settings.render_chain;
    const Particle_Camera& cam = ps.camera;
    const Program_Type p = Program_Type::Particles_Render;
    update_per_emitter_parameters(ctx);
    set_shading_uniforms(ctx, p, ctx.settings.shading); // the raymarch camera among them

    const auto blend = Particles_Blend_Type_Code(rc.part_blend_type);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    switch (blend) {
    case Particles_Blend_Type_Code::Translucent_Oldest_First:
    case Particles_Blend_Type_Code::Translucent_Newest_First:
        glDisable(GL_DEPTH_TEST);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        break;
    case Particles_Blend_Type_Code::Translucent_Sorted_Radix:
        glDisable(GL_DEPTH_TEST);
        if (do_soit) {
            glBlendFunci(0, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            // Attachments 1 to 4 are the SOIT images, which add up their contributions, while
            // attachment 0 keeps the usual blending of premultiplied colour. The numbers must
            // match the attachments made in do_render_translucent_particles.
            for (GLuint b = 1; b <= 4; b++) glBlendFunci(b, GL_ONE, GL_ONE);
        } else {
            glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        }
        break;
    case Particles_Blend_Type_Code::Opaque:
    case Particles_Blend_Type_Code::Opaque_Sphere:
        glEnable(GL_DEPTH_TEST);
        glBlendFunc(GL_ONE, GL_ZERO);
        break;
    case Particles_Blend_Type_Code::Additive:
        glDisable(GL_DEPTH_TEST);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        break;
    default: break;
    }

    // Data layers (motion vectors to six-point lighting) show no particles.
    const bool data_layer = rc.capture_type >= Capture_Type::Motion_Vector && rc.capture_type <= Capture_Type::SixPoint;
    const bool do_render = !(check_capture_type && data_layer);

    // `particles_stepped` marks a step that is still to be carried out. The first draw after it is
    // set moves the particles and clears it, and later draws of the same step just shade them
    // again. This happens even when do_render is false, so showing a data layer does not lose a
    // step.
    do_GPU_particles_physics_shading(ctx, !gp.particles_stepped);
    gp.particles_stepped = false;
    gp.sorted_count = 0;
    const bool sorted = blend == Particles_Blend_Type_Code::Translucent_Sorted_Radix;
    if (sorted) do_GPU_particles_sort(ctx);

    // The physics and sort passes have run other programs since the shading uniforms were set, so
    // the draw's program is made current again here.
    use_program(ctx, p);
    set_uniform_mat4(ctx, p, "M", cam.world_to_voxel);
    set_uniform_mat4(ctx, p, "PVM", rc.view_projection);
    set_uniform_vec3(ctx, p, "cam_f_p", normalized(cam.forward));
    set_uniform_vec3(ctx, p, "cam_u_p", normalized(cam.up));
    set_uniform_vec3(ctx, p, "cam_r_p", normalized(cam.right));
    set_uniform_vec3(ctx, p, "cam_pos_p", vec3_of(cam.camera_position));
    set_uniform_i32(ctx, p, "blend_type",
                    alpha_output ? int32_t(Particles_Blend_Type_Code::Alpha_Output) : int32_t(rc.part_blend_type));
    set_uniform_f32(ctx, p, "display_scale", ps.part_display_scale * 0.01f);
    const float u = ctx.settings.opaque_upscale > 0 ? float(ctx.settings.opaque_upscale) : 1.0f;
    // Follows the rounding of the upscaled layer and back. A width of 1001 at an upscale of 1.5
    // becomes 1501 and then 1000, not 1001.
    const int32_t w = int32_t(std::trunc(std::trunc(float(ctx.settings.image_size[0]) * u) / u));
    const int32_t hgt = int32_t(std::trunc(std::trunc(float(ctx.settings.image_size[1]) * u) / u));
    set_uniform_ivec2(ctx, p, "image_size", {w, hgt});
    set_uniform_i32(ctx, p, "particles_count", pool_count(ctx));
    // This is the slot the next spawn will fill, so going round the ring from here visits the
    // slots in the order they were filled.
    set_uniform_i32(ctx, p, "particles_offset", int32_t(gp.first_spawned));
    set_uniform_i32(ctx, p, "render_layer", ctx.settings.shading.render_layer);
    set_uniform_bool(ctx, p, "do_render", do_render);
    set_uniform_bool(ctx, p, "hide_sdf", !has_sdf);
    set_uniform_bool(ctx, p, "do_soit", do_soit);
    set_uniform_bool(ctx, p, "write_soit", do_soit && blend != Particles_Blend_Type_Code::Additive);
    set_uniform_bool(ctx, p, "lowres_soit", lowres_soit);
    set_uniform_i32(ctx, p, "lowres_soit_cooldown", int32_t(ctx.lowres_soit_cooldown));
    const auto& adv = ctx.textures[size_t(Texture_Name::Advection)].size;
    set_uniform_vec3(ctx, p, "volume_size", {float(adv[0]), float(adv[1]), float(adv[2])});

    if (sdf.name != Texture_Name::Invalid) {
        const Texture_Ref sampled[] = {sdf};
        bind_textures(ctx, sampled, {});
    }
    bind_buffer(ctx, Particle_Buffer::Particles, Buffer_Binding::Gpu_Particles_Data);
    bind_buffer(ctx, Particle_Buffer::Display, Buffer_Binding::Gpu_Particles_Display_Data);
    if (ctx.soit_buffer) glBindBufferBase(GL_SHADER_STORAGE_BUFFER, GLuint(Buffer_Binding::Soit_Data), GLuint(ctx.soit_buffer));

    Profile_Zone draw(ctx.profiler, "Particles: Only Render", MV_HERE);
    glBindVertexArray(gp.vertex_array);
    if (sorted) {
        bind_buffer(ctx, Particle_Buffer::Sorted_Indices, Buffer_Binding::Gpu_Particles_Indices_And_Distance_Data);
        set_uniform_u32(ctx, p, "current_count", uint32_t(gp.sorted_count));
        // Each instance is a strip of four vertices, one quad per particle. The sorted list holds
        // just the particles outside bucket 0, while the unsorted draw below issues an instance
        // for every slot of the pool, dead ones included.
        glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, GLsizei(gp.sorted_count));
    } else {
        glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, GLsizei(gp.pool_size));
    }
    glBindVertexArray(0);
}

void do_GPU_particles_merge(Simulator_Context& ctx, bool with_raytracer, Texture_Ref target) {
    Profile_Zone zone(ctx.profiler,
                      with_raytracer ? "Render: Merging particles with raytracer"
                                     : "Render: Merging particles+raytracer with background",
                      MV_HERE);
    // The target is both sampled and written as an image, because the merged result replaces what
    // it held.
    const Texture_Ref images[] = {target, {Texture_Name::Render_Particles, 0}};
    bind_textures(ctx, images, images);
    const Program_Type p = Program_Type::Particles_Soit_Merge;
    set_uniform_i32(ctx, p, "mode", with_raytracer ? 0 : 1);
    set_uniform_bool(ctx, p, "alpha_blend", ctx.settings.render_chain.part_blend_type != Particle_Blend_Type::Additive);
    dispatch_compute(ctx, p, {int32_t(ctx.settings.image_size[0]), int32_t(ctx.settings.image_size[1]), 1},
                     Gpu_Writes::Images);
}

void do_render_opaque_particles(Simulator_Context& ctx, const Particle_Pass_Args& args, bool& opaque_cleared) {
    Profile_Zone zone(ctx.profiler, "Render: Opaque Particles", MV_HERE);
    const Passes_That_Draw drawing(ctx);
    // No wait for the GPU on either side: the compute passes before have
    // issued their barriers, and the raymarch that samples the layer next is
    // ordered after the draw's framebuffer writes by GL itself.
    bind_opaque_layer(ctx, opaque_cleared);
    // The last three arguments leave out the alpha output and SOIT, which have no part in an
    // opaque draw.
    do_GPU_particles_render(ctx, args.capture, 0, 0, args.shapes_shown, args.shapes, false, false, false);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void do_render_translucent_particles(Simulator_Context& ctx, const Particle_Pass_Args& args) {
    Profile_Zone zone(ctx.profiler, "Render: Translucent Particles", MV_HERE);
    const Passes_That_Draw drawing(ctx);
    const Texture_Swap_Chain& output = ctx.textures[size_t(args.output.name)];
    const Texture_Swap_Chain& occlusion = ctx.textures[size_t(Texture_Name::Render_Particles_Occl)];
    // A scissor rectangle left over from another draw would cut both the clear and the particles.
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, ctx.translucent_framebuffer);
    glFramebufferTexture(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GLuint(get_texture_chain_handle(output, args.output.slot)),
                         0);
    for (int64_t k = 0; k < 4; k++) {
        // Without SOIT the four extra attachments are set to 0, so images attached by an earlier
        // draw are not written by this one.
        const GLuint image = args.soit ? GLuint(get_texture_chain_handle(occlusion, k)) : 0;
        glFramebufferTexture(GL_FRAMEBUFFER, GLenum(GL_COLOR_ATTACHMENT1 + k), image, 0);
    }
    // Translucent particles are not depth-tested; the opaque layer's depth
    // buffer (sized by the opaque upscale) would only clip the draw to its size.
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
    glViewport(0, 0, GLsizei(args.size[0]), GLsizei(args.size[1]));
    // The SOIT images start empty; without SOIT the particles are drawn over
    // the finished image the target holds.
    if (args.soit) {
        glClearColor(0, 0, 0, 0);
        // Clears every colour attachment that is enabled for drawing, the output image as well as
        // the SOIT images.
        glClear(GL_COLOR_BUFFER_BIT);
    }
    do_GPU_particles_render(ctx, args.capture, 0, 0, args.shapes_shown, args.shapes, args.alpha_layer, args.soit,
                            args.low_resolution);
    // The merge samples the attachments next; GL orders that after the draw.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

} // namespace simulator
