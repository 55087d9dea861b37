#pragma once
// What the platform package's own files share, and what its tests look at
// beside platform.h. Other packages use platform.h only.
//
// [SECTION] The process's threads

#include <sys/types.h>

#include <cstdint>
#include <string>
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

} // namespace platform
