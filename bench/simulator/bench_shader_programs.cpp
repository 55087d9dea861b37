// Start-up cost of the GPU programs on the headless context: expanding the
// built-in shader tree, and compiling and linking every program of the table.

#include <benchmark/benchmark.h>

#include <memory>

#include "platform/platform.h"
#include "simulator/context.h"

namespace {

// The function statics run the creation at the first call and keep its answer, so both benchmarks
// share one context and a failed creation is not tried again.
bool ensure_gl() {
    static platform::Headless_Gl gl;
    static bool ready = platform::headless_gl_create(gl, false, nullptr);
    return ready;
}

void quiet_logs() { base::context().logger.lowest_level = base::Logger_Level::Fatal; }

void BM_Expand_Shader_Cache(benchmark::State& state) {
    quiet_logs();
    for (auto _ : state) {
        auto ctx = std::make_unique<simulator::Simulator_Context>();
        // The folder does not exist on disk, so the expansion has only the built-in sources to
        // work from.
        ctx->shader_base_path = "/nonexistent-shader-root";
        ctx->cached_shaders = simulator::make_shader_cache();
        simulator::init_shader_cache(*ctx);
        // Without this the compiler could treat the expanded shaders as unused and drop work that
        // is being measured.
        benchmark::DoNotOptimize(ctx->cached_shaders.data());
    }
}
BENCHMARK(BM_Expand_Shader_Cache)->Unit(benchmark::kMillisecond);

void BM_Compile_All_Programs(benchmark::State& state) {
    if (!ensure_gl()) {
        state.SkipWithError("no headless OpenGL 4.5 context");
        return;
    }
    quiet_logs();
    auto ctx = std::make_unique<simulator::Simulator_Context>();
    ctx->shader_base_path = "/nonexistent-shader-root";
    ctx->cached_shaders = simulator::make_shader_cache();
    simulator::init_shader_cache(*ctx);
    for (auto _ : state) {
        // A fresh table each round gives init_programs every program to build again; the shader
        // cache, filled before the loop, stays out of the figure.
        ctx->programs = simulator::make_program_table();
        simulator::init_programs(*ctx);
        // Deleting the programs is needed between rounds but is no start-up cost, so the clock
        // stands still meanwhile.
        state.PauseTiming();
        simulator::fini_programs(*ctx);
        state.ResumeTiming();
    }
    state.counters["programs"] = double(simulator::program_type_count - 1);
}
BENCHMARK(BM_Compile_All_Programs)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
