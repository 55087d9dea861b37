// The simulation step of the shipped default project on the headless
// context (llvmpipe here), its settings made by the simulation set-up from
// the embedded project file as an export makes them: a sphere emitter of
// fire, BFECC advection, temperature diffusion, vorticity confinement and
// one multigrid V-cycle, in a domain of n x n x 2n voxels (n = 64 is the
// shipped 64 x 64 x 128; the domain keeps its size in metres).
//   BM_Step/n/builds/no_vorticity: wall time of one step ("process cpu ms":
//     the CPU time of all threads per step); builds 1 runs
//     the scene's program builds, 0 the general programs; no_vorticity 1
//     sets the confinement to 0 %, which leaves the vorticity passes out.
//   BM_Step_Versus_Passes/n: the step against the sum of its passes, each
//     run alone and finished; "ratio" is step / sum.
//   BM_Step_Zones/n/builds: wall time and process CPU time per profiler zone
//     (the GPU finished at every zone edge, so the split adds up to a
//     little more), the V-cycle's parts included.
//   BM_Step_Coarse_Cycle/n/cycle_only: the V-cycle around the coarsest
//     level in one dispatch (b) against its passes (a), in turns: CPU and
//     wall time, cores busy and dispatches per step (cycle_only 1: per
//     V-cycle of the pressure solve alone) of each.
//   BM_Step_Versus_Shaders/n: two shader trees in one run, to measure a
//     kernel edit on a busy machine: the step on the shaders of
//     MIREVALE_SHADER_ROOT (a) and of MIREVALE_SHADER_ROOT_B (b) in turns;
//     CPU and wall time per zone of each, and b / a (skipped without the
//     second). With MIREVALE_BALANCE_A=0 (or _B) that context dispatches
//     the big passes as plain grids: both roots the same, this measures the
//     balanced passes. With MIREVALE_EMITTER_REACH_A=0 (or _B) that
//     context's main advection runs the emitters' loop in every run of
//     layers, also where no emitter reaches. With MIREVALE_SOLVE_BLOCKS_A=0 (or _B) that context's
//     one-group coarse solve keeps its runs of cells instead of blocks.
// Each run starts from the project's first frame and keeps stepping, so the
// fire grows over the iterations as it does in an export.

#include <benchmark/benchmark.h>

#include <epoxy/gl.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../zone_timer.h"
#include "app/core/default_project.h"
#include "app/simulation_stages.h"
#include "graph/node_simulation.h"
#include "graph/registry.h"
#include "platform/platform.h"
#include "simulator/context.h"
#include "simulator/simulator_run.h"
#include "simulator/simulator_run_parts.h"
#include "simulator/vorticity.h"
#include "step_context_options.h"

namespace {

using namespace simulator;

struct Step_Bench {
    platform::Headless_Gl gl;
    std::unique_ptr<Simulator_Context> ctx;
    app::Project* project = nullptr;
    int64_t n = 0;
};

// A step context whose shaders come from the folder the environment
// variable `root_variable` names: its shaders/ tree replaces the built-in
// texts, so that a shader edit can be measured without a rebuild. `own_gl`
// creates the headless GL context; otherwise the current one is used.
bool make_step_bench(Step_Bench& b, const char* root_variable, bool own_gl) {
    if (own_gl && !platform::headless_gl_create(b.gl, false, nullptr)) return false;
    // Errors still print: an override that does not compile falls back to
    // the built-in text, and the figures would then measure that text.
    base::context().logger.lowest_level = base::Logger_Level::Error;
    if (!graph::global_registry().completed) graph::init_registry();
    b.project = app::load_default_project().project;
    if (!b.project) return false;
    b.ctx = std::make_unique<Simulator_Context>();
    const char* root = std::getenv(root_variable);
    b.ctx->shader_base_path = root && *root ? root : "/nonexistent-shader-root";
    Context_Options options = test_support::step_context_options();
    const char* balance = std::getenv(own_gl ? "MIREVALE_BALANCE_A" : "MIREVALE_BALANCE_B");
    options.balanced_dispatches = !(balance && std::string_view(balance) == "0");
    init_context(*b.ctx, options);
    const char* reach = std::getenv(own_gl ? "MIREVALE_EMITTER_REACH_A" : "MIREVALE_EMITTER_REACH_B");
    b.ctx->advect_emitter_reach = !(reach && std::string_view(reach) == "0");
    const char* blocks = std::getenv(own_gl ? "MIREVALE_SOLVE_BLOCKS_A" : "MIREVALE_SOLVE_BLOCKS_B");
    b.ctx->coarse_solve_in_blocks = !(blocks && std::string_view(blocks) == "0");
    return true;
}

// The benchmarks' context, with shaders from MIREVALE_SHADER_ROOT.
Step_Bench* bench() {
    static Step_Bench b;
    static bool ready = make_step_bench(b, "MIREVALE_SHADER_ROOT", true);
    return ready ? &b : nullptr;
}

// A second context in the first one's GL context, with shaders from
// MIREVALE_SHADER_ROOT_B; null without that variable.
Step_Bench* bench_b() {
    static Step_Bench b;
    static bool ready = [] {
        const char* root = std::getenv("MIREVALE_SHADER_ROOT_B");
        return root && *root && bench() && make_step_bench(b, "MIREVALE_SHADER_ROOT_B", false);
    }();
    return ready ? &b : nullptr;
}

graph::Node_Simulation* simulation_node(app::Project& project) {
    for (graph::Node* node : project.graph->nodes)
        if (auto* sim = graph::node_try_cast<graph::Node_Simulation>(node)) return sim;
    return nullptr;
}

// The project's settings at domain n x n x 2n, the volume cleared; returns
// the step's switches.
Step_Settings project_step(Step_Bench& b, int64_t n) {
    Simulator_Context& ctx = *b.ctx;
    if (b.n != n) {
        graph::Node_Simulation* sim = simulation_node(*b.project);
        const double voxels[3] = {double(n), double(n), double(2 * n)};
        for (int i = 0; i < 3; ++i) sim->num_voxels[i].value = sim->requested_num_voxels[i].value = voxels[i];
        sim->voxel_size = sim->requested_voxel_size = 0.2 * 64.0 / double(n);
        b.n = n;
    }
    sim_setup::View_Inputs view;
    view.viewport_width = view.viewport_height = 256;
    app::set_up_project_frame(*b.project, ctx, graph::Draw_Mode::Export, view, base::context());
    resize_volume_textures(ctx);
    clear_volume_state(ctx);
    glFinish();
    base::free_temp();
    return step_settings(ctx);
}

void BM_Step(benchmark::State& state) {
    Step_Bench* b = bench();
    if (!b) return state.SkipWithError("no headless OpenGL 4.5 context or no default project");
    Simulator_Context& ctx = *b->ctx;
    const Step_Settings s = project_step(*b, state.range(0));
    if (state.range(2) != 0) ctx.settings.domain.vorticity = 0;
    ctx.program_variants = state.range(1) != 0;
    do_step(ctx, s); // llvmpipe compiles a kernel's machine code at its first dispatch
    glFinish();
    const double cpu_start = bench_support::process_cpu_ms();
    for (auto _ : state) {
        do_step(ctx, s);
        glFinish();
        base::free_temp();
    }
    // The work of every thread (llvmpipe's pool included), which depends
    // far less than the wall time on how busy the machine is.
    state.counters["process cpu ms"] = (bench_support::process_cpu_ms() - cpu_start) / double(state.iterations());
    ctx.program_variants = true;
}
BENCHMARK(BM_Step)
    ->ArgsProduct({{32, 64, 128}, {0, 1}, {0, 1}})
    ->ArgNames({"n", "builds", "no_vorticity"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The step's passes in its order: vorticity (when the step runs it),
// advection, diffusion, divergence, pressure clear, V-cycles, gradient.
void BM_Step_Versus_Passes(benchmark::State& state) {
    Step_Bench* b = bench();
    if (!b) return state.SkipWithError("no headless OpenGL 4.5 context or no default project");
    Simulator_Context& ctx = *b->ctx;
    const Step_Settings s = project_step(*b, state.range(0));
    do_step(ctx, s);
    glFinish();
    using Clock = std::chrono::steady_clock;
    auto timed = [&](auto&& pass) {
        auto t = Clock::now();
        pass();
        glFinish();
        return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
    };
    const bool vorticity = vorticity_passes_needed(ctx.settings);
    const bool pre = ctx.settings.domain.vorticity_pre_advection;
    const float t = s.advect.time_in_seconds;
    double steps = 0, passes = 0;
    for (auto _ : state) {
        if (vorticity && pre) passes += timed([&] { do_vorticity(ctx, t); });
        passes += timed([&] { do_advect(ctx, s.advect); });
        passes += timed([&] { do_diffusion(ctx, s.diffusion); });
        if (vorticity && !pre) passes += timed([&] { do_vorticity(ctx, t); });
        passes += timed([&] { do_divergence(ctx); });
        // As the step runs them: the first cycle clears the pressure if it must.
        Multigrid_Settings multigrid = s.multigrid;
        if (s.multigrid_iterations > 0)
            multigrid.pressure_start = Pressure_Start::Cleared_By_First_Cycle;
        else
            passes += timed([&] { do_set_value(ctx, Texture_Name::Pressure, 0, 0.0f); });
        for (int64_t i = 0; i < s.multigrid_iterations; i++)
            passes += timed([&] { do_multigrid(ctx, multigrid, i); });
        passes += timed([&] { do_gradient(ctx, {.blocking_ground = s.blocking_ground, .time_in_seconds = t}); });
        steps += timed([&] { do_step(ctx, s); });
        base::free_temp();
    }
    const double k = double(state.iterations());
    state.counters["step ms"] = steps / k;
    state.counters["passes ms"] = passes / k;
    state.counters["ratio"] = passes > 0 ? steps / passes : 0;
    state.counters["vorticity"] = vorticity ? 1 : 0;
}
BENCHMARK(BM_Step_Versus_Passes)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

using bench_support::Zone_Timer;

void BM_Step_Zones(benchmark::State& state) {
    Step_Bench* b = bench();
    if (!b) return state.SkipWithError("no headless OpenGL 4.5 context or no default project");
    Simulator_Context& ctx = *b->ctx;
    const Step_Settings s = project_step(*b, state.range(0));
    ctx.program_variants = state.range(1) != 0;
    do_step(ctx, s);
    Zone_Timer timer;
    ctx.profiler = bench_support::zone_timer_profiler(timer);
    for (auto _ : state) {
        do_step(ctx, s);
        base::free_temp();
    }
    ctx.profiler = {};
    const double k = double(state.iterations());
    // Every zone's wall time, the V-cycle's parts included: a part whose
    // CPU time is about its wall time ran on one core.
    for (const auto& [name, ms] : timer.ms) state.counters[name + " ms"] = ms / k;
    // Every zone as CPU time too.
    for (const auto& [name, ms] : timer.cpu_ms) state.counters[name + " cpu ms"] = ms / k;
    ctx.program_variants = true;
}
BENCHMARK(BM_Step_Zones)
    ->ArgsProduct({{32, 64, 128}, {0, 1}})
    ->ArgNames({"n", "builds"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// The step on two shader trees in turns, step by step, the first to run
// alternating too, so that a busy machine slows both alike.
void BM_Step_Versus_Shaders(benchmark::State& state) {
    Step_Bench* a = bench();
    Step_Bench* b = bench_b();
    if (!a || !b) return state.SkipWithError("needs MIREVALE_SHADER_ROOT_B and a headless OpenGL 4.5 context");
    Step_Bench* both[2] = {a, b};
    Step_Settings settings[2];
    Zone_Timer timers[2];
    for (int k = 0; k < 2; k++) {
        settings[k] = project_step(*both[k], state.range(0));
        do_step(*both[k]->ctx, settings[k]); // the kernels' first dispatches compile them
        glFinish();
    }
    int64_t turn = 0;
    for (auto _ : state) {
        for (int j = 0; j < 2; j++) {
            const int k = int((turn + j) % 2);
            Simulator_Context& ctx = *both[k]->ctx;
            ctx.profiler = bench_support::zone_timer_profiler(timers[k]);
            bench_support::timer_begin(&timers[k], "Step", MV_HERE);
            do_step(ctx, settings[k]);
            bench_support::timer_end(&timers[k], "Step", MV_HERE);
            ctx.profiler = {};
            base::free_temp();
        }
        turn++;
    }
    const double n = double(state.iterations());
    for (const auto& [name, ms] : timers[0].cpu_ms) {
        const double other = timers[1].cpu_ms[name];
        state.counters[name + " a cpu ms"] = ms / n;
        state.counters[name + " b cpu ms"] = other / n;
        state.counters[name + " b/a"] = ms > 0 ? other / ms : 0;
        // Wall time shows what CPU time cannot: the driver's threads waiting
        // for each other.
        const double wall_a = timers[0].ms[name], wall_b = timers[1].ms[name];
        state.counters[name + " a ms"] = wall_a / n;
        state.counters[name + " b ms"] = wall_b / n;
        state.counters[name + " wall b/a"] = wall_a > 0 ? wall_b / wall_a : 0;
    }
    state.counters["Step a ms"] = timers[0].ms["Step"] / n;
    state.counters["Step b ms"] = timers[1].ms["Step"] / n;
}
BENCHMARK(BM_Step_Versus_Shaders)
    ->Arg(64)
    ->Arg(128)
    ->ArgName("n")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(16);

// The step with the V-cycle's levels around the coarsest in the coarse
// solve's one dispatch (b) against their separate passes (a), on one context
// in turns, step by step, the first to run alternating too: CPU and wall
// time per step (or per V-cycle alone), the cores busy (CPU / wall) and the
// compute dispatches of each.
void BM_Step_Coarse_Cycle(benchmark::State& state) {
    Step_Bench* bench_a = bench();
    if (!bench_a) return state.SkipWithError("no headless OpenGL 4.5 context or no default project");
    Simulator_Context& ctx = *bench_a->ctx;
    const Step_Settings s = project_step(*bench_a, state.range(0));
    // A V-cycle of the step's pressure solve alone, from the pressure the
    // last step left.
    const bool cycle_only = state.range(1) != 0;
    Multigrid_Settings cycle = s.multigrid;
    cycle.pressure_start = Pressure_Start::As_It_Is;
    double wall_ms[2] = {0, 0}, cpu_ms[2] = {0, 0};
    size_t dispatches[2] = {0, 0};
    std::vector<Program_Type> trace;
    for (int k = 0; k < 2; k++) {
        ctx.coarse_cycle_in_one_group = k == 1;
        do_step(ctx, s); // the kernels' first dispatches compile them
        glFinish();
    }
    using Clock = std::chrono::steady_clock;
    int64_t turn = 0;
    for (auto _ : state) {
        for (int j = 0; j < 2; j++) {
            const int k = int((turn + j) % 2);
            ctx.coarse_cycle_in_one_group = k == 1;
            trace.clear();
            ctx.dispatch_trace = &trace;
            const auto wall = Clock::now();
            const double cpu = bench_support::process_cpu_ms();
            if (cycle_only) {
                do_multigrid(ctx, cycle, 1);
            } else {
                do_step(ctx, s);
            }
            glFinish();
            cpu_ms[k] += bench_support::process_cpu_ms() - cpu;
            wall_ms[k] += std::chrono::duration<double, std::milli>(Clock::now() - wall).count();
            ctx.dispatch_trace = nullptr;
            dispatches[k] += trace.size();
            base::free_temp();
        }
        turn++;
    }
    ctx.coarse_cycle_in_one_group = true;
    const double n = double(state.iterations());
    for (int k = 0; k < 2; k++) {
        const std::string side = k == 0 ? "a " : "b ";
        state.counters[side + "ms"] = wall_ms[k] / n;
        state.counters[side + "cpu ms"] = cpu_ms[k] / n;
        state.counters[side + "cores busy"] = wall_ms[k] > 0 ? cpu_ms[k] / wall_ms[k] : 0;
        state.counters[side + "dispatches"] = double(dispatches[k]) / n;
    }
    state.counters["wall b/a"] = wall_ms[0] > 0 ? wall_ms[1] / wall_ms[0] : 0;
    state.counters["cpu b/a"] = cpu_ms[0] > 0 ? cpu_ms[1] / cpu_ms[0] : 0;
}
BENCHMARK(BM_Step_Coarse_Cycle)
    ->ArgsProduct({{64, 128}, {0, 1}})
    ->ArgNames({"n", "cycle_only"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(16);

} // namespace

BENCHMARK_MAIN();
