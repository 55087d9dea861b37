// The CPU driver's compute threads (platform.h, "CPU driver threads"): told
// apart when the context is made, then bound one per CPU while the CPUs the
// process may run on are otherwise idle.
//
// [SECTION] State
// [SECTION] The load on the process's CPUs
// [SECTION] Binding
// [SECTION] Capture
// [SECTION] Following the load

#include "platform/platform.h"
#include "platform/platform_internal.h"

#include <sched.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "base/context.h"

namespace platform {

// [SECTION] State

namespace {

// What the thread that creates the context is called meanwhile: a thread
// started then takes the name of its creator unless it sets one.
constexpr const char capture_name[] = "mv-gl-start";
// How often the load is looked at, and the load (in CPUs kept busy by other
// programs on the process's CPUs) below which the pool is bound and above
// which it is freed.
constexpr double load_interval_seconds = 0.25;
constexpr double bind_below = 0.5, free_above = 1.0;
// /proc/stat's "cpuN" lines come first and take well under 256 bytes each:
// this holds them for every CPU a cpu_set_t can name.
constexpr size_t proc_stat_bytes = size_t(CPU_SETSIZE) * 256;

struct Driver_Threads {
    char saved_name[16] = {};
    bool capturing = false;
    std::vector<pid_t> pool;
    std::vector<int> cpus; // the CPUs the process could run on at the capture, in order
    bool bound = false;
    bool sampled = false;
    Load_Look last;
};

Driver_Threads& state() {
    static Driver_Threads s;
    return s;
}

} // namespace

// [SECTION] The load on the process's CPUs

namespace {

// The unsigned decimal number at the front of `text` (after spaces), which
// it then leaves.
bool take_number(std::string_view& text, unsigned long long& out) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    if (error != std::errc() || end == text.data()) return false;
    text.remove_prefix(size_t(end - text.data()));
    return true;
}

double process_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

} // namespace

bool cpus_busy_seconds(std::string_view text, std::span<const int> cpus, long ticks_per_second, double& out) {
    if (ticks_per_second <= 0 || cpus.empty()) return false;
    std::vector<uint8_t> wanted(CPU_SETSIZE, 0);
    size_t left = 0;
    for (int cpu : cpus) {
        if (cpu < 0 || cpu >= CPU_SETSIZE) return false;
        if (!wanted[size_t(cpu)]) left++;
        wanted[size_t(cpu)] = 1;
    }
    unsigned long long busy = 0;
    while (!text.empty() && left > 0) {
        const size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        // "cpuN user nice system idle iowait irq softirq steal ...": the
        // machine's sum ("cpu ") and the other lines are not looked at.
        if (!line.starts_with("cpu")) continue;
        line.remove_prefix(3);
        unsigned long long cpu = 0;
        if (line.empty() || line.front() == ' ' || !take_number(line, cpu)) continue;
        if (cpu >= wanted.size() || wanted[size_t(cpu)] != 1) continue;
        unsigned long long v[8] = {};
        for (unsigned long long& field : v)
            if (!take_number(line, field)) return false;
        busy += v[0] + v[1] + v[2] + v[5] + v[6] + v[7];
        wanted[size_t(cpu)] = 2;
        left--;
    }
    if (left > 0) return false;
    out = double(busy) / double(ticks_per_second);
    return true;
}

double others_load(const Load_Look& before, const Load_Look& now) {
    const double span = now.wall - before.wall;
    if (span <= 0) return 0;
    return ((now.busy - before.busy) - (now.process_cpu - before.process_cpu)) / span;
}

bool pool_bound_after(bool bound, const Load_Look& before, const Load_Look& now) {
    if (now.wall <= before.wall) return bound;
    const double others = others_load(before, now);
    return bound ? others < free_above : others < bind_below;
}

// [SECTION] Binding

namespace {

cpu_set_t cpu_set_of(std::span<const int> cpus) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu : cpus) CPU_SET(cpu, &set);
    return set;
}

// Binds pool thread k to CPU k of the capture's list, or frees every thread
// to all of them; on a refusal the pool is given up (freed as far as it can).
void bind_pool(Driver_Threads& s, bool bind) {
    const cpu_set_t all = cpu_set_of(s.cpus);
    for (size_t k = 0; k < s.pool.size(); k++) {
        const cpu_set_t one = cpu_set_of(std::span<const int>(&s.cpus[k], 1));
        if (sched_setaffinity(s.pool[k], sizeof(cpu_set_t), bind ? &one : &all) != 0) {
            LOG_INFO("The CPU driver's thread %d cannot be %s (%s); its threads are left to the scheduler.",
                     int(s.pool[k]), bind ? "bound" : "freed", std::strerror(errno));
            for (pid_t id : s.pool) sched_setaffinity(id, sizeof(cpu_set_t), &all);
            s.pool.clear();
            s.bound = false;
            background_threads_set_pool_bound(background_threads(), false);
            return;
        }
    }
    s.bound = bind;
    background_threads_set_pool_bound(background_threads(), bind);
}

// Names thread `id` of this process.
void rename_thread(pid_t id, const char* name) {
    if (FILE* f = std::fopen(("/proc/self/task/" + std::to_string(id) + "/comm").c_str(), "w")) {
        std::fputs(name, f);
        std::fclose(f);
    }
}

} // namespace

// [SECTION] Capture

void driver_threads_begin_capture() {
    Driver_Threads& s = state();
    if (s.capturing) return;
    prctl(PR_GET_NAME, s.saved_name, 0, 0, 0);
    prctl(PR_SET_NAME, capture_name, 0, 0, 0);
    s.capturing = true;
}

void driver_threads_end_capture(std::string_view renderer) {
    Driver_Threads& s = state();
    if (!s.capturing) return;
    s.capturing = false;
    prctl(PR_SET_NAME, s.saved_name, 0, 0, 0);
    const pid_t self = pid_t(gettid());
    if (renderer.find("llvmpipe") == std::string_view::npos) {
        // Another driver's threads get the creator's name back.
        for (const Thread_Entry& t : process_threads(true))
            if (t.id != self && t.name == capture_name) rename_thread(t.id, s.saved_name);
        return;
    }
    std::vector<pid_t> pool;
    size_t rasterisers = 0;
    // The driver's other threads name themselves once they first run, which
    // on a busy machine may be a little later: until then they count as
    // unnamed, so the scan is repeated while there are more unnamed threads
    // than rasteriser threads (for at most a quarter second).
    const double deadline = seconds_since_start() + 0.25;
    for (;;) {
        pool.clear();
        rasterisers = 0;
        for (const Thread_Entry& t : process_threads(true)) {
            if (t.id != self && t.name == capture_name) pool.push_back(t.id);
            if (t.name.starts_with("llvmpipe-")) rasterisers++;
        }
        if (pool.size() <= rasterisers || seconds_since_start() > deadline) break;
        sleep_ms(1);
    }
    std::vector<int> cpus;
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        for (int cpu = 0; cpu < CPU_SETSIZE; cpu++)
            if (CPU_ISSET(cpu, &allowed)) cpus.push_back(cpu);
    // The driver starts as many compute threads as rasteriser threads; any
    // other count means threads this cannot tell apart, which stay free.
    if (pool.empty() || pool.size() != rasterisers || pool.size() > cpus.size()) {
        LOG_INFO("CPU driver threads left to the scheduler: %zu unnamed and %zu rasteriser threads, %zu CPUs",
                 pool.size(), rasterisers, cpus.size());
        for (pid_t id : pool) rename_thread(id, s.saved_name);
        return;
    }
    // They keep the capture's name otherwise; named like the driver's own
    // rasteriser threads, they read right in a thread list.
    for (size_t k = 0; k < pool.size(); k++) rename_thread(pool[k], ("llvmpipe-cs-" + std::to_string(k)).c_str());
    // An earlier context's pool is freed (its threads may be gone already).
    const cpu_set_t all = cpu_set_of(s.cpus);
    for (pid_t id : s.pool) sched_setaffinity(id, sizeof(cpu_set_t), &all);
    s.pool = std::move(pool);
    s.cpus = std::move(cpus);
    s.bound = false;
    s.sampled = false;
    background_threads_set_pool_bound(background_threads(), false);
}

// [SECTION] Following the load

void driver_threads_update() {
    Driver_Threads& s = state();
    if (s.pool.empty()) return;
    const double wall = seconds_since_start();
    if (s.sampled && wall - s.last.wall < load_interval_seconds) return;
    // Only the CPUs the process may run on (its affinity at the capture,
    // which the pool binds to) count: a job pinned to some CPUs of a busy
    // machine binds its pool while those CPUs are otherwise idle.
    std::string text;
    double busy = 0;
    if (!read_file_prefix("/proc/stat", proc_stat_bytes, text) ||
        !cpus_busy_seconds(text, s.cpus, sysconf(_SC_CLK_TCK), busy))
        return;
    const Load_Look now{wall, process_cpu_seconds(), busy};
    if (s.sampled) {
        const bool bind = pool_bound_after(s.bound, s.last, now);
        if (bind != s.bound) bind_pool(s, bind);
    }
    s.sampled = true;
    s.last = now;
}

Driver_Threads_State driver_threads_state() {
    const Driver_Threads& s = state();
    return {int64_t(s.pool.size()), s.bound};
}

} // namespace platform
