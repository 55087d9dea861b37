// The simulation step's passes on llvmpipe: one multigrid V-cycle (pre =
// post = 1, 4 coarse solves, the depth the domain allows) at 64³ and 128³,
// the divergence, gradient and a diffusion pass, the vorticity passes and
// the display mask. A variant times each profiler zone of the V-cycle
// (finishing the GPU at every zone edge, so the split adds up to a little
// more than the plain figure).

#include <benchmark/benchmark.h>

#include <epoxy/gl.h>

#include <array>
#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "../zone_timer.h"
#include "platform/platform.h"
#include "simulator/context.h"
#include "simulator/masking.h"
#include "simulator/simulator_run.h"
#include "simulator/vorticity.h"
#include "simulator/simulator_run_parts.h"

namespace {

using namespace simulator;

// Tries once and remembers the result, with the static gl object keeping the context for the
// process. Each benchmark checks this before projection_context(), which assumes a working
// context.
bool ensure_gl() {
    static platform::Headless_Gl gl;
    static bool ready = platform::headless_gl_create(gl, false, nullptr);
    return ready;
}

// One smoothing pass before and one after per level, with solver_iterations applying to the
// coarsest level. max_depth is an upper limit; the depth that a given size really reaches is
// reported by BM_V_Cycle.
Multigrid_Settings cycle_settings(int64_t n, int64_t solver_iterations = 4) {
    Multigrid_Settings s;
    s.num_voxels = {n, n, n};
    s.max_depth = 4;
    s.pre_smooth_iterations = 1;
    s.post_smooth_iterations = 1;
    s.solver_iterations = solver_iterations;
    return s;
}

// Keeps one context for this file's benchmarks and rebuilds its volumes only when n changes. A
// request for the current size returns at once, with the fields as the last benchmark left them.
// The same object comes back for any n, so asking for a new size also changes what earlier
// references see.
Simulator_Context& projection_context(int64_t n) {
    static std::unique_ptr<Simulator_Context> ctx;
    if (!ctx) {
        base::context().logger.lowest_level = base::Logger_Level::Fatal;
        ctx = std::make_unique<Simulator_Context>();
        ctx->shader_base_path = "/nonexistent-shader-root";
        Context_Options options;
        options.emission_capacity = 4096;
        options.only_programs = {Program_Type::Init,     Program_Type::Vorticles_Init,    Program_Type::Diffusion,
                                 Program_Type::Divergence, Program_Type::Pressure,        Program_Type::Residual,
                                 Program_Type::Restrict_2x2x2, Program_Type::Prolongate_Single, Program_Type::Gradient,
                                 Program_Type::Particles_Init, // start-up clears the particle pool
                                 Program_Type::AdvectOnly, Program_Type::Advect_Combustion,
                                 Program_Type::Velocity_Reduction, Program_Type::Vorticity,
                                 Program_Type::Vorticity_Confinement, Program_Type::Masking,
                                 Program_Type::Vorticles_Update, Program_Type::Vorticles_Injection};
        init_context(*ctx, options);
    }
    // Compares all three axes. Going from 64 to 128 reallocates, refills and runs the kernels
    // once; asking for 64 twice in a row skips all of that.
    if (ctx->settings.num_voxels != std::array<int64_t, 3>{n, n, n}) {
        ctx->settings.num_voxels = {n, n, n};
        resize_volume_textures(*ctx);
        // Every new size starts from the same known, nonzero value in the fields that the passes
        // read.
        for (Texture_Name t : {Texture_Name::Velocity, Texture_Name::Advection, Texture_Name::Pressure,
                               Texture_Name::Divergence, Texture_Name::Extra_Divergence})
            do_set_value(*ctx, t, 0, 0.25f);
        // llvmpipe compiles a kernel's machine code at its first dispatch.
        do_multigrid(*ctx, cycle_settings(n), 0);
        do_divergence(*ctx);
        do_gradient(*ctx, {});
        do_diffusion(*ctx, {.rates = {0.1f, 0.1f, 0.1f, 0.1f}, .viscosity = 0.1f});
        glFinish();
        // Releases the temporary memory of the passes above, so the first timed iteration doesn't
        // start with it. Several loops below do the same per iteration to stop it piling up.
        base::free_temp();
    }
    return *ctx;
}

// The second argument is the coarsest level's iteration count (the
// project's default is 100).
void BM_V_Cycle(benchmark::State& state) {
    if (!ensure_gl()) return state.SkipWithError("no headless OpenGL 4.5 context");
    const int64_t n = state.range(0);
    Simulator_Context& ctx = projection_context(n);
    // Differs from the cycle already run in projection_context only in the solve count, so the
    // kernels have been dispatched before the timing starts.
    Multigrid_Settings settings = cycle_settings(n, state.range(1));
    int64_t i = 0;
    for (auto _ : state) {
        do_multigrid(ctx, settings, i++);
        glFinish();
        base::free_temp();
    }
    // Shows the depth worked out for this size, which may be below the requested 4. Timings for
    // different n are easier to compare with it at hand.
    state.counters["depth"] = double(multigrid_depth(settings.num_voxels, settings.max_depth));
}
// The product of three sizes and two solve counts gives six runs. Comparing 4 with 100 solves at
// the same n isolates the cost of the coarsest level.
BENCHMARK(BM_V_Cycle)
    ->ArgsProduct({{32, 64, 128}, {4, 100}})
    ->ArgNames({"n", "solves"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_Divergence(benchmark::State& state) {
    if (!ensure_gl()) return state.SkipWithError("no headless OpenGL 4.5 context");
    Simulator_Context& ctx = projection_context(state.range(0));
    // Needs no first call of its own, because projection_context already ran this pass after
    // sizing the volumes.
    for (auto _ : state) {
        do_divergence(ctx);
        glFinish();
    }
}
BENCHMARK(BM_Divergence)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond)->UseRealTime();

// No collider, no closed face: the pressure step alone.
void BM_Gradient(benchmark::State& state) {
    if (!ensure_gl()) return state.SkipWithError("no headless OpenGL 4.5 context");
    Simulator_Context& ctx = projection_context(state.range(0));
    for (auto _ : state) {
        do_gradient(ctx, {});
        glFinish();
    }
}
BENCHMARK(BM_Gradient)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Diffusion_Pass(benchmark::State& state) {
    if (!ensure_gl()) return state.SkipWithError("no headless OpenGL 4.5 context");
    Simulator_Context& ctx = projection_context(state.range(0));
    Diffusion_Settings d;
    // The same rates and viscosity as the first diffusion call in projection_context.
    d.rates = {0.1f, 0.1f, 0.1f, 0.1f};
    d.viscosity = 0.1f;
    for (auto _ : state) {
        do_diffusion(ctx, d);
        glFinish();
        base::free_temp();
    }
}
BENCHMARK(BM_Diffusion_Pass)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond)->UseRealTime();

using bench_support::Zone_Timer;

void BM_V_Cycle_Zones(benchmark::State& state) {
    if (!ensure_gl()) return state.SkipWithError("no headless OpenGL 4.5 context");
    const int64_t n = state.range(0);
    Simulator_Context& ctx = projection_context(n);
    Zone_Timer timer;
    // The profiler reports into the local timer, so it has to be taken off the shared context
    // before this function returns.
    ctx.profiler = bench_support::zone_timer_profiler(timer);
    Multigrid_Settings settings = cycle_settings(n);
    int64_t i = 0;
    for (auto _ : state) {
        // No glFinish follows, unlike in BM_V_Cycle, because the timer already finishes the GPU at
        // the zone edges.
        do_multigrid(ctx, settings, i++);
        base::free_temp();
    }
    // Detaches the timer. Left in place, it would be called by later benchmarks after its lifetime
    // had ended, and would slow them with its waits.
    ctx.profiler = {};
    // The timer holds sums over the run, so dividing by the iterations gives the mean per cycle:
    // 50 ms gathered over the 5 iterations is reported as 10 ms.
    for (const auto& [name, ms] : timer.ms) state.counters[name + " ms"] = ms / double(state.iterations());
}
// A fixed count of 5 replaces the library's own search for a suitable number, which keeps this
// slower, stop-and-wait variant short.
BENCHMARK(BM_V_Cycle_Zones)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The whole step of the shipped default project: BM_Step,
// BM_Step_Versus_Passes and BM_Step_Zones in bench/app/bench_project_step.cpp.

// Confinement alone (arg 0) or with 64 live vorticles injecting (arg 1).
void BM_Vorticity(benchmark::State& state) {
    if (!ensure_gl()) return state.SkipWithError("no headless OpenGL 4.5 context");
    Simulator_Context& ctx = projection_context(64);
    ctx.settings.domain.vorticity = 20;
    ctx.settings.domain.vorticity_constant = 100;
    ctx.settings.domain.vorticity_ramp = 0.001f;
    // The only setting that differs between the two runs. The count, size and life below are set
    // in both, so the gap between them is the cost of the vorticles.
    ctx.settings.vorticles.vorticles_active = state.range(0) == 1;
    ctx.settings.vorticles.vorticles_count = 64;
    // Equal minimum and maximum leave no spread in size or life.
    ctx.settings.vorticles.vorticles_min_size = ctx.settings.vorticles.vorticles_max_size = 4;
    ctx.settings.vorticles.vorticles_min_life = ctx.settings.vorticles.vorticles_max_life = 100;
    // First dispatch outside the timing; projection_context runs the projection and diffusion
    // kernels but not the vorticity ones.
    do_vorticity(ctx, 0);
    glFinish();
    for (auto _ : state) {
        do_vorticity(ctx, 0);
        glFinish();
        base::free_temp();
    }
    // Puts both groups back to their defaults, as the context is shared. num_voxels lies outside
    // them, so the size check in projection_context still holds.
    ctx.settings.domain = {};
    ctx.settings.vorticles = {};
}
BENCHMARK(BM_Vorticity)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The display copy at 64³: plain (arg 0) or with the 17-tap motion blur (arg 1).
void BM_Mask(benchmark::State& state) {
    if (!ensure_gl()) return state.SkipWithError("no headless OpenGL 4.5 context");
    Simulator_Context& ctx = projection_context(64);
    // A reference into the shared settings, so the assignments below act on the context directly.
    // It is cleared first to start from defaults and again at the end.
    Masking_Values& m = ctx.settings.render_values.masking;
    m = {};
    m.show_simulation = 1;
    m.border_mask_ramp = 1;
    if (state.range(0) == 1) {
        m.volume_post_process = 1;
        m.motionblur_intensity = 1;
        // The four channels get the same blur style, so argument 1 pays for the blur in each of
        // them.
        m.smoke_mb_style = m.temperature_mb_style = m.fuel_mb_style = m.flames_mb_style = 2;
    }
    // Run after the settings are complete, so the variant about to be timed is the one whose
    // kernel gets its first dispatch here.
    do_mask(ctx, 0, 0);
    glFinish();
    for (auto _ : state) {
        do_mask(ctx, 0, 0);
        glFinish();
        base::free_temp();
    }
    m = {};
}
BENCHMARK(BM_Mask)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
