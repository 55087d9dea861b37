#include "simulator/simulator_run.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <utility>

#include "base/fingerprint.h"

#include "graph/node_enums.h"
#include "platform/platform.h"
#include "qui2/qprofiler/qprofiler.h"
#include "simulator/gpu_particles.h"
#include "simulator/masking.h"
#include "simulator/render_chain.h"
#include "simulator/shader.h"
#include "simulator/vorticity.h"
#include "simulator/simulator_animation.h"

namespace simulator {

namespace {

// The yield may run a whole UI frame, which leaves its own program bound:
// the next pass must bind its program again. False when the passes still
// to come are to be left out (the program is ending).
[[nodiscard]] bool yield(Simulator_Context& ctx) {
    if (ctx.yield) ctx.yield(base::context());
    ctx.current_program = 0;
    return !frame_stopping(ctx);
}

} // namespace

void do_step(Simulator_Context& ctx, const Step_Settings& settings) {
    // The CPU driver's threads follow the machine's load (bound one per CPU
    // while it is otherwise idle).
    platform::driver_threads_update();
    const bool particles = settings.advect.store_positions;
    // With every intensity at 0 the three full-grid vorticity passes would
    // leave the velocity as it is.
    const bool vorticity = vorticity_passes_needed(ctx.settings);
    const bool pre_advection = ctx.settings.domain.vorticity_pre_advection;
    if (!yield(ctx)) return;
    if (vorticity && pre_advection) do_vorticity(ctx, settings.advect.time_in_seconds);
    if (!yield(ctx)) return;

    // Bound after the yields: a UI frame run by one may bind storage
    // buffers of its own anywhere.
    if (particles) {
        ensure_GPU_particles(ctx);
        // Each emitter counts its stored positions afresh every step.
        GPU_Particle_State& gp = ctx.particles;
        const std::array<uint32_t, 8> zeros{};
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, GLuint(Buffer_Binding::Gpu_Particles_Counters_Emission),
                         GLuint(gp.buffers[size_t(Particle_Buffer::Emission_Counters)]));
        glBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, sizeof zeros, zeros.data());
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, GLuint(Buffer_Binding::Gpu_Particles_Emission_Pool),
                         GLuint(gp.buffers[size_t(Particle_Buffer::Emission_Pool)]));
        // The build the advection pass runs this frame takes the slice length.
        set_uniform_i32(ctx, select_advect_variant(ctx, settings.advect), "maxSpawnPoolSize",
                        emission_slice_length(ctx));
    }
    do_advect(ctx, settings.advect);

    if (!yield(ctx)) return;
    do_diffusion(ctx, settings.diffusion);
    if (!yield(ctx)) return;
    if (vorticity && !pre_advection) do_vorticity(ctx, settings.advect.time_in_seconds);
    if (!yield(ctx)) return;

    {
        Profile_Zone zone(ctx.profiler, "Sim: Projection", MV_HERE);
        do_divergence(ctx);
        if (!yield(ctx)) return;
        // The first cycle clears the pressure when it has to: its first
        // pass from a zero pressure may write both slots without reading them.
        Multigrid_Settings multigrid = settings.multigrid;
        if (settings.multigrid_iterations > 0)
            multigrid.pressure_start = Pressure_Start::Cleared_By_First_Cycle;
        else
            do_set_value(ctx, Texture_Name::Pressure, 0, 0.0f);
        if (!yield(ctx)) return;
        for (int64_t i = 0; i < settings.multigrid_iterations; i++) {
            do_multigrid(ctx, multigrid, i);
            // A large cycle count can still be interrupted between cycles.
            if (ctx.interrupt_check) ctx.interrupt_check(base::context());
            if (frame_stopping(ctx)) return;
        }
        if (!yield(ctx)) return;
        do_gradient(ctx, {.blocking_ground = settings.blocking_ground, .time_in_seconds = settings.advect.time_in_seconds});
        if (!yield(ctx)) return;
    }

    if (particles) do_GPU_particles_spawn(ctx);
    if (!yield(ctx)) return;
    ctx.particles.particles_stepped = true;
    if (!yield(ctx)) return;
}

Step_Settings step_settings(const Simulator_Context& ctx) {
    const Simulation_Settings_Block& st = ctx.settings;
    const Simulation_Uniforms& u = st.simulation_uniforms;
    Step_Settings s;
    Advect_Settings& a = s.advect;
    const bool colored_smoke = st.render_chain.simulation_mode == Simulation_Mode::Colored_Smoke;
    a.colored_smoke = colored_smoke;
    a.advection = st.loop.advection_mode == 1 ? Advection_Kind::BFECC : Advection_Kind::Semi_Lagrangian;
    a.advect_BFECC_velocity = st.loop.advect_BFECC_velocity != 0;
    a.upscale_factor = int32_t(st.upscaling) + 1;
    a.fast_upscaler = st.requests.fast_upscaler;
    a.store_positions = particles_on(ctx);
    a.carry_coords = !ctx.advected_coords_unread || frame_reads_advected_coords(st);
    a.time_in_seconds = float(st.loop.time_in_seconds);

    Diffusion_Settings& d = s.diffusion;
    if (colored_smoke)
        d.rates = {u.smoke_diffusion, u.color_diffusion, u.color_diffusion, u.color_diffusion};
    else
        d.rates = {u.smoke_diffusion, u.temperature_diffusion, u.fuel_diffusion, u.flames_diffusion};
    d.viscosity = u.force_diffusion;
    d.smoke_by_temperature = (u.sim_flags & simulation_flag_smoke_diffusion_by_temp) != 0;
    d.smoke_by_temperature_min = u.smoke_diffusion_by_temp_min;
    d.smoke_by_temperature_max = u.smoke_diffusion_by_temp_max;

    const Domain_Values& dom = st.domain;
    s.multigrid.num_voxels = st.num_voxels;
    s.multigrid.max_depth = dom.max_depth;
    s.multigrid.pre_smooth_iterations = dom.pre_smooth_iterations;
    s.multigrid.post_smooth_iterations = dom.post_smooth_iterations;
    s.multigrid.solver_iterations = dom.solver_iterations;
    s.multigrid_iterations = dom.multigrid_iterations;
    s.blocking_ground = blocking_ground_bits(dom.blocking_x_plus, dom.blocking_x_minus, dom.blocking_y_plus,
                                             dom.blocking_y_minus, dom.blocking_z_plus, dom.blocking_z_minus);
    return s;
}

// [SECTION] Frame

float loop_blend_weight(uint8_t blending_curve, float t) {
    using graph::Blending_Curve;
    switch (Blending_Curve(blending_curve)) {
    case Blending_Curve::Linear: return t;
    case Blending_Curve::Smoothstep: return 3 * std::pow(t, 2.0f) - 2 * std::pow(t, 3.0f);
    case Blending_Curve::Quadratic_Smoothstep: return 3 * std::pow(t, 4.0f) - 2 * std::pow(t, 6.0f);
    case Blending_Curve::Quadratic: return std::pow(t, 2.0f);
    case Blending_Curve::Cubic: return std::pow(t, 3.0f);
    case Blending_Curve::Quintic: return std::pow(t, 5.0f);
    }
    return 0.0f;
}

int64_t frame_shape_limit(size_t emitter_ops, size_t collider_ops, size_t mask_ops) {
    const size_t largest = std::max({emitter_ops, collider_ops, mask_ops});
    return largest > size_t(shape_limit_small) ? shape_limit_large : shape_limit_small;
}

void clear_volume_state(Simulator_Context& ctx) {
    Profile_Zone zone(ctx.profiler, "Sim: Init 3D Textures", MV_HERE);
    bool value_set = false;
    for (const Texture_Swap_Chain& chain : ctx.textures) {
        if (chain.size[2] == 0 || chain.length == 0) continue;
        if (chain.name == Texture_Name::Vector_Field || chain.name == Texture_Name::Particle_System) continue;
        if (!value_set) set_uniform_vec4(ctx, Program_Type::Init, "init_value", {0, 0, 0, 0});
        value_set = true;
        const Texture_Ref images[] = {{chain.name, 0}};
        bind_textures(ctx, {}, images);
        const Int3 size{int32_t(chain.size[0]), int32_t(chain.size[1]), int32_t(chain.size[2])};
        dispatch_compute(ctx, Program_Type::Init, size, Gpu_Writes::Images);
    }
}

namespace {

void log_loop_event(const char* what, const Simulation_Settings_Block& st) {
    LOG_INFO("%s %lld %lld", what, (long long)st.loop.frame, (long long)st.loop.loop_position);
}

// The shown state: the sync pair, else the blend pair, else the live state.
void display_swap(Simulator_Context& ctx, const Step_Requests& r) {
    if (r.show_sync_state) {
        do_swap(ctx, Texture_Name::Advection, Texture_Name::Advection_Sync);
        do_swap(ctx, Texture_Name::Velocity, Texture_Name::Velocity_Sync);
    } else if (r.show_blend_state) {
        do_swap(ctx, Texture_Name::Advection, Texture_Name::Advection_Blend);
        do_swap(ctx, Texture_Name::Velocity, Texture_Name::Velocity_Blend);
    }
}

void copy_slots(Simulator_Context& ctx, std::initializer_list<std::array<Texture_Ref, 2>> copies) {
    for (const auto& c : copies) do_copy3D(ctx, c[0].name, c[0].slot, c[1].name, c[1].slot);
}

void loop_cache_and_blend(Simulator_Context& ctx) {
    using N = Texture_Name;
    Simulation_Settings_Block& st = ctx.settings;
    const Step_Requests& r = st.requests;
    Profile_Zone zone(ctx.profiler, "Sim: Looping Cache and Blend", MV_HERE);
    if (r.capture_sync_state) {
        log_loop_event("Capturing sync state", st);
        copy_slots(ctx, {{{{N::Velocity, 0}, {N::Velocity_Sync, 1}}},
                         {{{N::Advection, 0}, {N::Advection_Sync, 1}}},
                         {{{N::Velocity, 0}, {N::Velocity_Sync, 0}}},
                         {{{N::Advection, 0}, {N::Advection_Sync, 0}}}});
    } else if (r.reset_sync_state) {
        log_loop_event("Resetting sync state", st);
        copy_slots(ctx, {{{{N::Velocity_Sync, 0}, {N::Velocity_Cache, 0}}},
                         {{{N::Advection_Sync, 0}, {N::Advection_Cache, 0}}},
                         {{{N::Velocity_Sync, 0}, {N::Velocity, 0}}},
                         {{{N::Advection_Sync, 0}, {N::Advection, 0}}},
                         {{{N::Velocity_Sync, 1}, {N::Velocity_Sync, 0}}},
                         {{{N::Advection_Sync, 1}, {N::Advection_Sync, 0}}}});
    }
    if (r.blend_loop) {
        const float w = loop_blend_weight(st.loop.blending_curve, st.loop.loop_blend);
        if (st.blending_mode == Blending_Mode::Static_Blend) {
            do_blend(ctx, N::Velocity, N::Velocity_Sync, N::Velocity_Blend, w);
            do_blend(ctx, N::Advection, N::Advection_Sync, N::Advection_Blend, w);
        } else if (st.blending_mode == Blending_Mode::Dynamic_Blend) {
            do_blend(ctx, N::Velocity, N::Velocity_Sync, N::Velocity, w);
            do_blend(ctx, N::Advection, N::Advection_Sync, N::Advection, w);
        }
    }
    display_swap(ctx, r);
}

} // namespace

void do_simulation(Simulator_Context& ctx, Draw_Mode mode, double time) {
    using N = Texture_Name;
    Simulation_Settings_Block& st = ctx.settings;
    const Step_Requests& r = st.requests;
    // A program that is ending runs no frame at all.
    ctx.frame_stopped = false;
    if (frame_stopping(ctx)) return;
    {
        // Read back at a later frame end of the profiler.
        Profile_Zone zone(ctx.profiler, "Simulator: Step", MV_HERE);
        qprofiler::Delayed_Gpu_Query step_query = qprofiler::begin_delayed_gpu_query("Simulator: Step");
        // The step draws nothing: its barriers come as one at the block's end.
        const Compute_Only_Passes compute_only(ctx);
        do_update_animations(st, time, ctx.profiler);

        resize_volume_textures(ctx);
        resize_render_textures(ctx, mode);
        // The particle pools, once particles are on, sized to this grid.
        ensure_GPU_particles(ctx);

        if (r.hard_reset) {
            log_loop_event("Hard reset state", st);
            clear_volume_state(ctx);
            init_GPU_particles(ctx);
            init_vorticles(ctx);
        } else if (r.soft_reset) {
            log_loop_event("Soft reset state", st);
            copy_slots(ctx, {{{{N::Velocity_Cache, 0}, {N::Velocity, 0}}},
                             {{{N::Advection_Cache, 0}, {N::Advection, 0}}},
                             {{{N::Velocity_Sync, 1}, {N::Velocity_Sync, 0}}},
                             {{{N::Advection_Sync, 1}, {N::Advection_Sync, 0}}}});
        }

        st.shape_limit = frame_shape_limit(st.ops_emit.size(), st.ops_collide.size(), st.ops_masks.size());
        update_animation(ctx);

        if (r.looping_step || r.step) {
            const Step_Settings step = step_settings(ctx);
            if (r.looping_step) {
                Profile_Zone looping(ctx.profiler, "Sim: Looping Step", MV_HERE);
                do_swap(ctx, N::Velocity, N::Velocity_Sync);
                do_swap(ctx, N::Advection, N::Advection_Sync);
                do_step(ctx, step);
                do_swap(ctx, N::Advection, N::Advection_Sync);
                do_swap(ctx, N::Velocity, N::Velocity_Sync);
            }
            if (r.step) do_step(ctx, step);
        }

        if (!ctx.frame_stopped) {
            loop_cache_and_blend(ctx);
            do_mask(ctx, float(st.loop.time_in_seconds), 0.0f);
        }
        qprofiler::end_delayed_gpu_query(std::move(step_query));
    }
    if (ctx.frame_stopped) return;

    // A UI frame run at one of the step's yields may have moved the camera:
    // the step kept the set-up's, the render takes the new one.
    ctx.camera_moved_before_render =
        mode == Draw_Mode::Raytracer && !ctx.exporting && ctx.camera_refresh && ctx.camera_refresh(base::context());
    // Renders unless exporting, and forgets the current program.
    render_block(ctx, mode, time);
    ctx.camera_moved_before_render = false;

    {
        Profile_Zone zone(ctx.profiler, "Sim: Looping Swap Back", MV_HERE);
        display_swap(ctx, r);
    }
    check_balanced_dispatches(ctx);
}

// [SECTION] Frame fingerprint

namespace {

// Sets the frame parity fields to 0 for the fingerprint and back after it.
struct Parity_Hidden {
    Simulation_Settings_Block& st;
    int64_t render = st.render_values.frame_oddness;
    int32_t postprocess = st.render_values.postprocess.frame_oddness;
    int32_t shading = st.shading.frame_oddness;
    explicit Parity_Hidden(Simulation_Settings_Block& settings) : st(settings) {
        st.render_values.frame_oddness = 0;
        st.render_values.postprocess.frame_oddness = 0;
        st.shading.frame_oddness = 0;
    }
    ~Parity_Hidden() {
        st.render_values.frame_oddness = render;
        st.render_values.postprocess.frame_oddness = postprocess;
        st.shading.frame_oddness = shading;
    }
};

} // namespace

uint64_t frame_fingerprint(Simulator_Context& ctx, Draw_Mode mode, double time) {
    base::Fingerprint f;
    f.object(mode);
    f.object(time);
    {
        Parity_Hidden hidden(ctx.settings);
        f.object(ctx.settings);
    }
    // The arrays of the block and of its records (the bytes above hold
    // only their storage pointers and sizes).
    const Simulation_Settings_Block& st = ctx.settings;
    f.array(st.forces);
    f.array(st.ops_emit);
    f.array(st.ops_collide);
    f.array(st.ops_masks);
    f.array(st.shape_particles);
    f.array(st.lighting.lights);
    f.array(st.particles.emitter_particle_settings);
    f.text(st.backplate.backplate_filename);
    f.object(ctx.shading_environment);
    f.array(ctx.shading_environment.lights);
    // The imported animation: its settings, and its arrays by identity (an
    // import replaces them).
    f.object(ctx.animation_data);
    f.object(ctx.particles);
    f.array(ctx.particles.emitter_parameters);
    f.object(ctx.vorticle_count);
    f.object(ctx.lowres_soit_cooldown);
    f.object(ctx.kuwahara_table);
    // A program built or rebuilt since (a first use, a variant).
    for (const Program& p : ctx.programs) {
        f.object(p.handle);
        f.object(p.is_ready);
    }
    return f.hash;
}

bool frame_changes_state(const Step_Requests& r) {
    return r.step || r.looping_step || r.hard_reset || r.soft_reset || r.capture_sync_state || r.reset_sync_state ||
           r.blend_loop;
}

} // namespace simulator
