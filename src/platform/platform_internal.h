#pragma once
// What the platform package's own files share, and what its tests look at
// beside platform.h. Other packages use platform.h only.
//
// [SECTION] The process's threads
// [SECTION] The load on the process's CPUs

#include <sys/types.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// [SECTION] The process's threads

struct Thread_Entry {
    pid_t id = 0;
    std::string name; // empty when not asked for or not readable
};

// The process's threads (/proc/self/task) in the order of their ids; with
// `names`, each with its name (one small file read per thread).
std::vector<Thread_Entry> process_threads(bool names);

// The name of this process's thread `id` as a thread list shows it (at most
// 15 bytes); empty when it cannot be read.
std::string thread_name(pid_t id);

// [SECTION] The load on the process's CPUs
// The CPU driver's pool is bound only while the CPUs the process may run on
// are otherwise idle: what programs do on CPUs this process may not use
// cannot slow a bound thread down.

// The seconds the CPUs listed in `cpus` have been busy (user, nice, system,
// irq, softirq and steal of their "cpuN" lines), from the text of
// /proc/stat; false when a listed CPU has no line there, a line does not
// read, or `ticks_per_second` is not positive.
bool cpus_busy_seconds(std::string_view proc_stat, std::span<const int> cpus, long ticks_per_second, double& out);

// One look at the load: the wall clock, this process's CPU time and the
// busy time of its CPUs, in seconds.
struct Load_Look {
    double wall = 0;
    double process_cpu = 0;
    double busy = 0;
};

// How many CPUs' worth of time other programs kept busy on the process's
// CPUs between two looks (the busy time less the process's own).
double others_load(const Load_Look& before, const Load_Look& now);

// Whether the pool is to be bound after the look `now` (following
// `before`), given whether it is bound: bound below half a CPU of the
// others' load, freed above one CPU, as it was in between. Unchanged when
// no time passed between the looks.
bool pool_bound_after(bool bound, const Load_Look& before, const Load_Look& now);

} // namespace platform
