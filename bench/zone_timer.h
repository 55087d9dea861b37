#pragma once
// Wall time and process CPU time (all threads, llvmpipe's pool included)
// per profiler zone name for the step benchmarks, the GPU finished at each
// zone edge (so a split adds up to a little more than the plain figure).
// The multigrid iterations count under one name. The CPU time is the
// figure to compare on a busy machine: it hardly depends on the load.

#include <epoxy/gl.h>

#include <chrono>
#include <ctime>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "simulator/profiler.h"

namespace bench_support {

struct Zone_Start {
    std::string name;
    std::chrono::steady_clock::time_point wall;
    double cpu_ms = 0;
};

struct Zone_Timer {
    std::map<std::string, double> ms;
    std::map<std::string, double> cpu_ms;
    std::vector<Zone_Start> open;
};

inline double process_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

inline void timer_begin(void* data, std::string_view name, const base::Source_Location&) {
    glFinish();
    static_cast<Zone_Timer*>(data)->open.push_back({std::string(name), std::chrono::steady_clock::now(), process_cpu_ms()});
}

inline void timer_end(void* data, std::string_view, const base::Source_Location&) {
    glFinish();
    auto* t = static_cast<Zone_Timer*>(data);
    Zone_Start start = std::move(t->open.back());
    t->open.pop_back();
    std::string name = start.name.starts_with("Sim: Multigrid Iteration") ? "Sim: Multigrid Iteration" : start.name;
    t->ms[name] += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start.wall).count();
    t->cpu_ms[name] += process_cpu_ms() - start.cpu_ms;
}

// The profiler interface that records into `timer`.
inline simulator::Profiler_Interface zone_timer_profiler(Zone_Timer& timer) {
    return {timer_begin, timer_end, &timer};
}

} // namespace bench_support
