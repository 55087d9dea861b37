// The headless command-line export of a tiny project (32^3 domain, 64 x 36
// images, three frames; tests/app/tiny_export_project.h) as a user runs it,
// the program started afresh each time under SDL's offscreen driver:
//   BM_Commandline_Export/<mode>: wall time of the whole run, start-up
//   (shader compilation) included; counters: the run's frames and its
//   per-frame milliseconds simulating and in the export stage, where the
//   image run's export stage is the capture render (plus its small PNG
//   writes) and the VDB run's is the VDB write.
// Run: LP_NUM_THREADS=2 build/bench/app/bench_app

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "graph/registry.h"
#include "platform/platform.h"
#include "tiny_export_project.h"

namespace {

namespace fs = std::filesystem;

// "... per frame 12.3 ms simulating, 45.6 ms exporting" from the program's
// closing line.
bool parse_summary(const std::string& out, double& frames, double& simulate_ms, double& export_ms) {
    size_t at = out.find("Command-line export finished:");
    if (at == std::string::npos) return false;
    long long n = 0;
    if (std::sscanf(out.c_str() + at, "Command-line export finished: %lld frames; per frame %lf ms simulating, %lf ms exporting",
                    &n, &simulate_ms, &export_ms) != 3)
        return false;
    frames = double(n);
    return true;
}

void BM_Commandline_Export(benchmark::State& state, const char* mode) {
    if (!graph::global_registry().completed) graph::init_registry();
    char pattern[] = "/tmp/mv-bench-cli-XXXXXX";
    if (!mkdtemp(pattern)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string folder = pattern;
    const std::string exe = folder + "/mirevale";
    std::error_code error;
    fs::copy_file(MV_MIREVALE_EXE, exe, error);
    const std::string project = folder + "/tiny.mrv";
    if (error || !test_support::write_tiny_export_project(project)) {
        state.SkipWithError("could not prepare the run");
        return;
    }
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("MIREVALE_FRAME_TIMING", "1", 1);
    double frames = 0, simulate_ms = 0, export_ms = 0;
    for (auto _ : state) {
        fs::remove_all(folder + "/out", error);
        std::vector<std::string> argv = {exe, "--nosplash", project, mode, folder + "/out"};
        int exit_code = -1;
        std::string out;
        platform::Wait_Result r = platform::run_process(argv, 1'200'000, &exit_code, &out);
        if (r != platform::Wait_Result::Exited || exit_code != 0 || !parse_summary(out, frames, simulate_ms, export_ms)) {
            state.SkipWithError("the export did not finish");
            break;
        }
    }
    state.counters["frames"] = frames;
    state.counters["simulate_ms_per_frame"] = simulate_ms;
    state.counters["export_ms_per_frame"] = export_ms;
    fs::remove_all(folder, error);
}

BENCHMARK_CAPTURE(BM_Commandline_Export, all, "--export-all")->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK_CAPTURE(BM_Commandline_Export, image, "--export-image")->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK_CAPTURE(BM_Commandline_Export, vdb, "--export-vdb")->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
