#pragma once
// The profiler zones of the GPU passes. Every pass runs inside a named zone
// ("Sim: Blend"); the toolkit's profiler installs itself here (recording CPU
// and GPU time, pushing a GL debug group), tests install a recording fake.
// With no profiler installed a zone costs two null checks.

#include <string_view>

#include "base/context.h"

namespace simulator {

struct Profiler_Interface {
    void (*begin_zone)(void* data, std::string_view name, const base::Source_Location& location) = nullptr;
    void (*end_zone)(void* data, std::string_view name, const base::Source_Location& location) = nullptr;
    void* data = nullptr;
};

// Opens the zone on construction and closes it at the end of the scope.
struct Profile_Zone {
    Profile_Zone(const Profiler_Interface& profiler, std::string_view name, const base::Source_Location& location)
        : profiler(profiler), name(name), location(location) {
        if (profiler.begin_zone) profiler.begin_zone(profiler.data, name, location);
    }
    ~Profile_Zone() {
        if (profiler.end_zone) profiler.end_zone(profiler.data, name, location);
    }
    Profile_Zone(const Profile_Zone&) = delete;
    Profile_Zone& operator=(const Profile_Zone&) = delete;

    const Profiler_Interface& profiler;
    std::string_view name;
    base::Source_Location location;
};

} // namespace simulator
