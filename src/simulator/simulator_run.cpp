#include "simulator/simulator_run.h"

#include <epoxy/gl.h>

#include <array>

#include "simulator/gpu_particles.h"
#include "simulator/shader.h"

namespace simulator {

int32_t emission_slice_length(int64_t pool_capacity, size_t emitter_records) {
    if (emitter_records == 0 || pool_capacity <= 0) return 0;
    return int32_t(pool_capacity / int64_t(emitter_records));
}

namespace {

void yield(Simulator_Context& ctx) {
    if (ctx.yield) ctx.yield(base::context());
}

Program_Type advection_program(const Simulator_Context& ctx, const Advect_Settings& a) {
    const bool large = ctx.settings.shape_limit != shape_limit_small;
    if (a.colored_smoke) return large ? Program_Type::Advect_Colored_Smoke_50 : Program_Type::Advect_Colored_Smoke;
    return large ? Program_Type::Advect_Combustion_50 : Program_Type::Advect_Combustion;
}

} // namespace

void do_step(Simulator_Context& ctx, const Step_Settings& settings) {
    const bool particles = settings.advect.store_positions;
    if (particles) {
        // Each emitter counts its stored positions afresh every step.
        GPU_Particle_State& gp = ctx.particles;
        const std::array<uint32_t, 8> zeros{};
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, GLuint(Buffer_Binding::Gpu_Particles_Counters_Emission),
                         GLuint(gp.buffers[size_t(Particle_Buffer::Emission_Counters)]));
        glBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, sizeof zeros, zeros.data());
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, GLuint(Buffer_Binding::Gpu_Particles_Emission_Pool),
                         GLuint(gp.buffers[size_t(Particle_Buffer::Emission_Pool)]));
        set_uniform_i32(ctx, advection_program(ctx, settings.advect), "maxSpawnPoolSize",
                        emission_slice_length(gp.emission_pool_capacity, gp.emitter_parameters.size()));
    }
    yield(ctx);
    yield(ctx);

    do_advect(ctx, settings.advect);

    yield(ctx);
    do_diffusion(ctx, settings.diffusion);
    yield(ctx);
    yield(ctx);

    {
        Profile_Zone zone(ctx.profiler, "Sim: Projection", MV_HERE);
        do_divergence(ctx);
        yield(ctx);
        do_set_value(ctx, Texture_Name::Pressure, 0, 0.0f);
        yield(ctx);
        for (int64_t i = 0; i < settings.multigrid_iterations; i++) do_multigrid(ctx, settings.multigrid, i);
        yield(ctx);
        do_gradient(ctx, {.blocking_ground = settings.blocking_ground, .time_in_seconds = settings.advect.time_in_seconds});
        yield(ctx);
    }

    if (particles) do_GPU_particles_spawn(ctx);
    yield(ctx);
    ctx.particles.particles_stepped = true;
    yield(ctx);
}

} // namespace simulator
