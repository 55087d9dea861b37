#pragma once
// Wall time per profiler zone name for the step benchmarks, the GPU
// finished at each zone edge (so a split adds up to a little more than the
// plain figure). The multigrid iterations count under one name.

#include <epoxy/gl.h>

#include <chrono>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "simulator/profiler.h"

namespace bench_support {

struct Zone_Timer {
    std::map<std::string, double> ms;
    std::vector<std::pair<std::string, std::chrono::steady_clock::time_point>> open;
};

inline void timer_begin(void* data, std::string_view name, const base::Source_Location&) {
    glFinish();
    static_cast<Zone_Timer*>(data)->open.emplace_back(std::string(name), std::chrono::steady_clock::now());
}

inline void timer_end(void* data, std::string_view, const base::Source_Location&) {
    glFinish();
    auto* t = static_cast<Zone_Timer*>(data);
    auto [name, start] = t->open.back();
    t->open.pop_back();
    if (name.starts_with("Sim: Multigrid Iteration")) name = "Sim: Multigrid Iteration";
    t->ms[name] += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The profiler interface that records into `timer`.
inline simulator::Profiler_Interface zone_timer_profiler(Zone_Timer& timer) {
    return {timer_begin, timer_end, &timer};
}

} // namespace bench_support
