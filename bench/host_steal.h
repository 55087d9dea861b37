#pragma once
// The time a virtual machine's host took back from this machine's CPUs (the
// steal field of /proc/stat's "cpu" line). On a shared host a run with steal
// well above 0 ran on fewer cores than it was given: the benches report it
// beside their figures so such a run can be told apart.

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace bench_support {

// Seconds of steal summed over all CPUs since boot; negative when it cannot
// be read.
inline double host_steal_seconds() {
    std::string text;
    if (!platform::read_entire_file("/proc/stat", text) || text.compare(0, 4, "cpu ") != 0) return -1;
    // user nice system idle iowait irq softirq steal
    std::vector<double> fields;
    size_t at = 4;
    while (fields.size() < 8) {
        at = text.find_first_not_of(' ', at);
        if (at == std::string::npos || text[at] == '\n') return -1;
        const size_t end = std::min(text.find_first_of(" \n", at), text.size());
        fields.push_back(std::atof(text.substr(at, end - at).c_str()));
        at = end;
    }
    return fields[7] / double(sysconf(_SC_CLK_TCK));
}

// A span of the wall clock over which the steal is averaged.
struct Steal_Span {
    double steal = -1; // `host_steal_seconds` at the start
    double wall = 0;   // seconds, at the start
};
inline Steal_Span begin_steal_span() { return {host_steal_seconds(), platform::unix_time_seconds()}; }
// The CPUs' worth of time the host took per second since `span` began;
// negative when it cannot be read.
inline double steal_cpus_since(const Steal_Span& span) {
    const double steal = host_steal_seconds(), wall = platform::unix_time_seconds();
    if (span.steal < 0 || steal < 0 || wall <= span.wall) return -1;
    return (steal - span.steal) / (wall - span.wall);
}

} // namespace bench_support
