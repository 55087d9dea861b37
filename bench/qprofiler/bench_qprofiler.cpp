// The profiler's costs: one CPU zone (a begin and an end event) with
// recording on and off, and the frame end folding a frame of about 1000
// events (nested zones of two depths) into its tree.

#include <benchmark/benchmark.h>

#include "qprofiler/qprofiler.h"

namespace {

using namespace qprofiler;

void restart(uint8_t flags) {
    fini_global_state();
    end_frame(now());
    end_frame(now());
    init_global_state(flags);
}

void BM_ZonePair(benchmark::State& state) {
    restart(state.range(0) ? Flag_Event_Recording : 0);
    int64_t n = 0;
    for (auto _ : state) {
        begin_block("Bench Zone", MV_HERE);
        end_block("Bench Zone", MV_HERE);
        // Keep the half from filling up: a full half drops events cheaply.
        if (++n % 4096 == 0) {
            state.PauseTiming();
            end_frame(now());
            state.ResumeTiming();
        }
    }
    fini_global_state();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ZonePair)->Arg(1)->Arg(0)->ArgName("recording");

void BM_FrameFold(benchmark::State& state) {
    restart(Flag_Event_Recording);
    const int64_t zones = state.range(0) / 4; // each outer zone holds one inner: 4 events
    for (auto _ : state) {
        state.PauseTiming();
        for (int64_t i = 0; i < zones; i++) {
            begin_block("Outer", MV_HERE);
            begin_block("Inner", MV_HERE);
            end_block("Inner", MV_HERE);
            end_block("Outer", MV_HERE);
        }
        state.ResumeTiming();
        end_frame(now());
    }
    fini_global_state();
    state.SetItemsProcessed(state.iterations() * zones * 4);
}
BENCHMARK(BM_FrameFold)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
