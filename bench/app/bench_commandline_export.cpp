// The headless command-line export of a tiny project (32^3 domain, 64 x 36
// images; tests/app/tiny_export_project.h) as a user runs it, the program
// started afresh each time under SDL's offscreen driver:
//   BM_Commandline_Export/<mode>/<frames>: wall time of the whole run,
//   start-up (shader compilation) included; counters: the frames written,
//   the export's frames per second from its first frame to its last file
//   on disk (the pipeline of step, render, read-back and the writer
//   thread), its per-frame milliseconds simulating, rendering and on the
//   main thread for the files, and "steal": the CPUs the host took back
//   from this machine while the runs went on (a virtual machine's steal;
//   read a case with steal well above 0 as disturbed).
// Run: LP_NUM_THREADS=2 build/bench/app/bench_commandline_export
//        [--program old/mirevale --program new/mirevale] [benchmark flags]
// With programs named, each case runs them in turn (<mode>/p0/<frames>,
// <mode>/p1/<frames>, ...), for old-against-new ratios from one run; without, the build's.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/core/project.h"
#include "graph/node_export_image.h"
#include "graph/node_export_vdb.h"
#include "graph/registry.h"
#include "platform/platform.h"
#include "../host_steal.h"
#include "program_copy.h"
#include "tiny_export_project.h"

namespace {

namespace fs = std::filesystem;

// The program's closing line: "Command-line export finished: 24 frames; per
// frame 12.3 ms simulating, 4.5 ms rendering, 0.6 ms writing; 7.89 frames
// per second".
struct Summary {
    double frames = 0, simulate_ms = 0, render_ms = 0, write_ms = 0, frames_per_second = 0;
};
bool parse_summary(const std::string& out, Summary& s) {
    size_t at = out.find("Command-line export finished:");
    if (at == std::string::npos) return false;
    long long n = 0;
    if (std::sscanf(out.c_str() + at,
                    "Command-line export finished: %lld frames; per frame %lf ms simulating, %lf ms rendering, %lf ms "
                    "writing; %lf frames per second",
                    &n, &s.simulate_ms, &s.render_ms, &s.write_ms, &s.frames_per_second) != 5)
        return false;
    s.frames = double(n);
    return true;
}

// The tiny project with `frames` frames for each export node.
bool write_project(const std::string& path, int64_t frames) {
    app::Project_Load load = app::load_default_project();
    if (!load.project) return false;
    app::Project& project = *load.project;
    project.settings.export_quality = app::render_quality_preset(app::Render_Quality_Preset_Type::Low);
    test_support::make_export_tiny(project);
    for (graph::Node* node : project.graph->nodes) {
        if (auto* image = graph::node_try_cast<graph::Node_Export_Image>(node)) image->unbounded_num_frames.value = double(frames);
        else if (auto* vdb = graph::node_try_cast<graph::Node_Export_VDB>(node)) vdb->num_frames.value = double(frames);
    }
    const bool written = app::dump_project(project, path);
    app::delete_project(load.project);
    return written;
}

void BM_Commandline_Export(benchmark::State& state, const char* mode, const std::string& program) {
    const int64_t frames_wanted = state.range(0);
    if (!graph::global_registry().completed) graph::init_registry();
    char pattern[] = "/tmp/mv-bench-cli-XXXXXX";
    if (!mkdtemp(pattern)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string folder = pattern;
    const std::string exe = folder + "/mirevale";
    std::error_code error;
    const std::string placed = test_support::place_program(program, exe);
    const std::string project = folder + "/tiny.mrv";
    if (!placed.empty() || !write_project(project, frames_wanted)) {
        state.SkipWithError("could not prepare the run");
        return;
    }
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("MIREVALE_FRAME_TIMING", "1", 1);
    Summary summary;
    const bench_support::Steal_Span steal_span = bench_support::begin_steal_span();
    for (auto _ : state) {
        fs::remove_all(folder + "/out", error);
        std::vector<std::string> argv = {exe, "--nosplash", project, mode, folder + "/out"};
        int exit_code = -1;
        std::string out;
        platform::Wait_Result r = platform::run_process(argv, 1'200'000, &exit_code, &out);
        if (r != platform::Wait_Result::Exited || exit_code != 0 || !parse_summary(out, summary)) {
            state.SkipWithError("the export did not finish");
            break;
        }
    }
    state.counters["frames"] = summary.frames;
    state.counters["frames_per_second"] = summary.frames_per_second;
    state.counters["simulate_ms_per_frame"] = summary.simulate_ms;
    state.counters["render_ms_per_frame"] = summary.render_ms;
    state.counters["file_ms_per_frame"] = summary.write_ms;
    if (const double steal = bench_support::steal_cpus_since(steal_span); steal >= 0) state.counters["steal"] = steal;
    fs::remove_all(folder, error);
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> programs;
    int kept = 1;
    for (int i = 1; i < argc; i++) {
        if (std::string(argv[i]) == "--program" && i + 1 < argc) programs.push_back(argv[++i]);
        else argv[kept++] = argv[i];
    }
    argc = kept;
    const bool named = !programs.empty();
    if (!named) programs.push_back(MV_MIREVALE_EXE);
    // Three frames as before; 24 frames, where the run's frame rate shows
    // past the start-up.
    const std::pair<const char*, const char*> modes[] = {
        {"all", "--export-all"}, {"image", "--export-image"}, {"vdb", "--export-vdb"}};
    for (const auto& [name, mode] : modes)
        for (int64_t frames : {3, 24})
            for (size_t p = 0; p < programs.size(); p++) {
                std::string label = "BM_Commandline_Export/" + std::string(name);
                if (named) label += "/p" + std::to_string(p);
                benchmark::RegisterBenchmark(label.c_str(), BM_Commandline_Export, mode, programs[p])
                    ->Arg(frames)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
            }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
