// GPU particle passes on the headless context (llvmpipe here): the physics
// pass, the counting sort and the instanced draw over a pool of 2^18, with
// every particle alive inside the domain.

#include <benchmark/benchmark.h>

#include <epoxy/gl.h>

#include <memory>
#include <vector>

#include "platform/platform.h"
#include "simulator/context.h"
#include "simulator/gpu_particles.h"

namespace {

using namespace simulator;

// 262,144 particles. This one constant sizes the pool, the uploaded array and the item counts, so
// they change together.
constexpr int64_t pool = 1 << 18;

// Returns null when no GL context can be made, which callers turn into a skipped benchmark.
// Otherwise the set-up runs once and later calls return the same context, with the particles and
// settings as the previous benchmark left them.
Simulator_Context* particle_context() {
    static platform::Headless_Gl gl;
    static bool ready = platform::headless_gl_create(gl, false, nullptr);
    if (!ready) return nullptr;
    static std::unique_ptr<Simulator_Context> ctx;
    if (ctx) return ctx.get();
    base::context().logger.lowest_level = base::Logger_Level::Fatal;
    ctx = std::make_unique<Simulator_Context>();
    ctx->shader_base_path = "/nonexistent-shader-root";
    Context_Options options;
    // 262,144 / 4 = 65,536 particles per unit; four units give back the full pool, which the
    // upload at the end of this function fills.
    options.pool_granularity = pool / 4; // the Volume node's default 4 units
    options.emission_capacity = 4096;
    options.only_programs = {Program_Type::Init,           Program_Type::Init2D,           Program_Type::Vorticles_Init,
                             Program_Type::Particles_Init, Program_Type::Particles_Physics, Program_Type::Particles_Render,
                             Program_Type::Particles_Presort_Radix, Program_Type::Particles_Sort_Radix};
    init_context(*ctx, options);
    Particle_Settings& p = ctx->settings.particles;
    ctx->settings.render_chain.main_rendering_mode = Main_Rendering_Mode::Particles_Experimental;
    ctx->settings.shading.element_smoke_level = 1;
    ctx->settings.shading.cam_f = {0, 1, 0};
    p.zero_position_in_units = {6.4f, 6.4f, 0};
    p.part_gravity_intensity = 1;
    p.emitter_particle_settings.assign(1, Emitter_Particle_Settings{});
    init_GPU_particles(*ctx); // the pool, now that particles are on
    // Gives the textures known contents, so the results don't depend on what the storage held
    // before. This follows init_context because it needs the texture handles.
    for (Texture_Name n : {Texture_Name::Velocity, Texture_Name::Advection, Texture_Name::Shadow}) {
        const float zero[4] = {0, 0, 0, 0};
        glClearTexImage(GLuint(ctx->textures[size_t(n)].current_handle), 0, GL_RGBA, GL_FLOAT, zero);
    }
    std::vector<GPU_particle> particles(pool);
    for (size_t i = 0; i < particles.size(); i++) {
        GPU_particle& q = particles[i];
        // Spreads the particles over x from -4.8 to 4.8, y from -4.4 to 4.4 and z from 1 to 9.2.
        // The moduli 97, 89 and 83 are distinct primes, so a position repeats only after 97 × 89 ×
        // 83 = 716,539 particles, more than the pool holds; no two start in the same place.
        q.position[0] = float(i % 97) * 0.1f - 4.8f;
        q.position[1] = float(i % 89) * 0.1f - 4.4f;
        q.position[2] = 1 + float(i % 83) * 0.1f;
        q.size = 0.05f;
        // Long enough that ageing over a benchmark run won't thin out the pool.
        q.lifetime = 1e9f;
        q.packed_data = 1u << 8;
        for (float& c : q.color) c = 0.5f;
    }
    // Overwrites the pool from its start, so the buffer must already hold at least pool entries.
    // That is why init_GPU_particles comes first.
    glNamedBufferSubData(GLuint(ctx->particles.buffers[size_t(Particle_Buffer::Particles)]), 0,
                         GLsizeiptr(particles.size() * sizeof(GPU_particle)), particles.data());
    return ctx.get();
}

void finish() { glFinish(); }

void BM_Particles_Physics(benchmark::State& state) {
    Simulator_Context* ctx = particle_context();
    if (!ctx) return state.SkipWithError("no headless OpenGL 4.5 context");
    for (auto _ : state) {
        do_GPU_particles_physics_shading(*ctx, false);
        finish();
    }
    // Counts the full pool per iteration, so the reported rate is particles per second.
    state.SetItemsProcessed(state.iterations() * pool);
}
BENCHMARK(BM_Particles_Physics)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Particles_Sort(benchmark::State& state) {
    Simulator_Context* ctx = particle_context();
    if (!ctx) return state.SkipWithError("no headless OpenGL 4.5 context");
    // Prepares the sort's input outside the timed loop. The flag is true here but false in the
    // physics benchmark, and the loop then sorts repeatedly without another physics pass.
    do_GPU_particles_physics_shading(*ctx, true);
    for (auto _ : state) {
        do_GPU_particles_sort(*ctx);
        finish();
    }
    // The count kept by the context, to be compared with the pool: the items figure below assumes
    // the full pool whatever was really sorted.
    state.counters["sorted"] = double(ctx->particles.sorted_count);
    state.SetItemsProcessed(state.iterations() * pool);
}
BENCHMARK(BM_Particles_Sort)->Unit(benchmark::kMillisecond)->UseRealTime();

// Shading, sorting and drawing far to near into a 512 x 512 image.
void BM_Particles_Render_Sorted(benchmark::State& state) {
    Simulator_Context* ctx = particle_context();
    if (!ctx) return state.SkipWithError("no headless OpenGL 4.5 context");
    GLuint color = 0, framebuffer = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &color);
    glTextureStorage2D(color, 1, GL_RGBA16F, 512, 512);
    glCreateFramebuffers(1, &framebuffer);
    glNamedFramebufferTexture(framebuffer, GL_COLOR_ATTACHMENT0, color, 0);
    // The benchmark supplies its own colour-only target because a headless context has no window
    // to draw to. The viewport must match the 512 x 512 image and the image_size setting.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, 512, 512);
    ctx->settings.image_size = {512, 512};
    ctx->settings.render_chain.part_blend_type = Particle_Blend_Type::Translucent_Sorted_Radix;
    // Read column by column, clip x is 0.15 x, clip y is 0.15 z, depth is 0 and w is 1: a parallel
    // view along y, in line with cam_f. A particle at x = 4.8 lands at 0.72 of the half width.
    ctx->settings.render_chain.view_projection = {0.15f, 0, 0, 0, 0, 0, 0, 0, 0, 0.15f, 0, 0, 0, 0, 0, 1};
    for (auto _ : state) {
        do_GPU_particles_render(*ctx, false, 0, 0, false, {Texture_Name::Invalid, 0}, false, false, false);
        finish();
    }
    state.SetItemsProcessed(state.iterations() * pool);
    // Unbinds the target before deleting it. Both names are local to this run, while the context
    // and its settings stay for the next benchmark.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &color);
}
BENCHMARK(BM_Particles_Render_Sorted)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
