#pragma once
// Delayed GPU time queries: a pair of GL timestamp queries around a stretch
// of commands ("Simulator: Step", "Simulator: Render"), read back frames
// later once the GPU has answered, so timing never waits for the GPU. The
// latest answer of each name stays for the profiler and statistics views.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace simulator {

struct Delayed_Gpu_Query {
    std::string name;
    uint32_t begin = 0, end = 0; // GL query names
    bool closed = false;
};

struct Delayed_Gpu_Time {
    std::string name;
    double ms = 0;
    int64_t answers = 0; // queries of this name answered so far
};

struct Delayed_Gpu_Queries {
    std::vector<uint32_t> free;            // query names to reuse
    std::vector<Delayed_Gpu_Query> issued; // oldest first, not answered yet
    std::vector<Delayed_Gpu_Time> latest;
    int64_t skipped = 0; // queries not issued because too many were waiting
};

// At most this many queries wait for their answers; past it a begin issues
// nothing (and its end then closes nothing), so the pool stays bounded
// while the GPU lags.
inline constexpr size_t max_waiting_gpu_queries = 64;

// Issues the start timestamp of `name`.
void begin_delayed_gpu_query(Delayed_Gpu_Queries& q, std::string_view name);
// Issues the end timestamp of the latest open query of `name`.
void end_delayed_gpu_query(Delayed_Gpu_Queries& q, std::string_view name);
// Reads every closed query the GPU has answered, in order, without waiting,
// into `latest`, and returns its query names to the pool.
void collect_delayed_gpu_queries(Delayed_Gpu_Queries& q);
// The latest answer of `name` in milliseconds; null when none came yet.
const Delayed_Gpu_Time* latest_gpu_time(const Delayed_Gpu_Queries& q, std::string_view name);
// Deletes every query name.
void fini_delayed_gpu_queries(Delayed_Gpu_Queries& q);

} // namespace simulator
