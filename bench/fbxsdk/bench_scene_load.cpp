// What a scene load costs as its files grow: an animated chain of nodes (each
// frame is sampled once for the whole tree, each key list read with a cursor),
// one polygon of many corners (cut into a fan before the import library's
// triangulation), many OBJ groups. The time of a row grows with its file, not
// with the file's square.
//
//   build/bench/fbxsdk/bench_fbxsdk --benchmark_filter=Chain

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "fbxsdk/animloader_lib.h"
#include "fixture_writer.h"

namespace {

using namespace fixture;

std::string write_fixture(const std::string& name, const std::string& text) {
    const std::string path = "/tmp/mv_bench_" + std::to_string(getpid()) + "_" + name;
    write_text_file(path, text);
    return path;
}

void load(benchmark::State& state, const std::string& path) {
    static FILE* quiet = std::fopen("/dev/null", "w");
    fbxsdk::fbx_bridge_set_console(quiet);
    fbxsdk::fbx_bridge_init();
    for (auto _ : state) {
        asset_cache::FBXSceneData scene = fbxsdk::fbx_bridge_load(path.c_str());
        if (!scene.ok) state.SkipWithError(fbxsdk::fbx_bridge_last_error());
        fbxsdk::fbx_bridge_free(&scene);
    }
    std::remove(path.c_str());
}

// range(0) nodes, each under the one before and each moved by range(1) keys,
// one per frame at 30 frames per second.
void BM_Animated_Chain(benchmark::State& state) {
    const int depth = int(state.range(0)), keys = int(state.range(1));
    Fbx_Scene s;
    Fbx_Stack stack{"Walk", 0, double(keys) / 30.0, {}, {}, {}};
    for (int i = 0; i < depth; i++) {
        s.models.push_back({"N" + std::to_string(i), Model_Kind::Null, i - 1});
        Fbx_Translation_Track track{i, {}};
        for (int k = 0; k < keys; k++) track.keys[0].push_back({double(k) / 30.0, double(k % 7)});
        stack.translations.push_back(track);
    }
    s.stacks = {stack};
    load(state, write_fixture("chain.fbx", fbx_ascii(s)));
}
BENCHMARK(BM_Animated_Chain)->Args({10, 3000})->Args({10, 9000})->Args({100, 3000})->Unit(benchmark::kMillisecond);

void BM_Large_Polygon(benchmark::State& state) {
    const int corners = int(state.range(0));
    Obj_Object disc{"Disc", {}, {}, {{}}};
    for (int i = 0; i < corners; i++) {
        const double a = 2 * M_PI * i / corners;
        disc.points.push_back({std::cos(a), std::sin(a), 0});
        disc.faces[0].push_back(i);
    }
    load(state, write_fixture("disc.obj", obj_text({disc})));
}
BENCHMARK(BM_Large_Polygon)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_Obj_Groups(benchmark::State& state) {
    std::string text = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    for (int64_t i = 0; i < state.range(0); i++) text += "g g" + std::to_string(i) + "\nf 1 2 3\n";
    load(state, write_fixture("groups.obj", text));
}
BENCHMARK(BM_Obj_Groups)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
