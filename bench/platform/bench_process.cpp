// What waiting for a started program costs this thread: a wait must block
// on the child and its pipe, not spin. Each run reports the CPU seconds the
// waiting thread used per second of waiting (cpu_per_wall; near 0 when the
// wait blocks, near 1 when it spins) and the waiting time itself.
//   BM_WaitSilentChild: a child that writes nothing for 0.5 s.
//   BM_WaitGrandchildHoldingPipe: the child exits at once while its
//     background child keeps stdout open for 2 s past the 0.5 s limit.

#include <benchmark/benchmark.h>

#include <ctime>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

double thread_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void run_waits(benchmark::State& state, const std::vector<std::string>& argv, int64_t limit_ms) {
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        int code = -1;
        std::string captured;
        const int64_t t0 = platform::monotonic_ns();
        const double c0 = thread_cpu_seconds();
        platform::run_process(argv, limit_ms, &code, &captured);
        cpu += thread_cpu_seconds() - c0;
        wall += double(platform::monotonic_ns() - t0) * 1e-9;
        benchmark::DoNotOptimize(captured);
    }
    state.counters["cpu_per_wall"] = wall > 0 ? cpu / wall : 0;
    state.counters["wait_s"] = benchmark::Counter(wall, benchmark::Counter::kAvgIterations);
}

void BM_WaitSilentChild(benchmark::State& state) { run_waits(state, {"sleep", "0.5"}, 5000); }
BENCHMARK(BM_WaitSilentChild)->Iterations(3)->UseRealTime();

void BM_WaitGrandchildHoldingPipe(benchmark::State& state) {
    run_waits(state, {"sh", "-c", "sleep 2.5 & echo hi"}, 500);
}
BENCHMARK(BM_WaitGrandchildHoldingPipe)->Iterations(3)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
