#include <sched.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/platform.h"

namespace platform {

int64_t usable_cpus() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) return std::max(1, CPU_COUNT(&allowed));
    return std::max<int64_t>(1, int64_t(std::thread::hardware_concurrency()));
}

void parallel_ranges(int64_t count, int64_t grain, const std::function<void(int64_t begin, int64_t end)>& body) {
    if (count <= 0) return;
    grain = std::max<int64_t>(1, grain);
    const int64_t chunks = count / grain + (count % grain != 0);
    const int64_t parts = std::clamp<int64_t>(usable_cpus(), 1, std::min<int64_t>(chunks, parallel_ranges_max));
    // The first exception a body throws, on any thread; the parts not begun
    // by then are left out, and it is thrown again here once every thread
    // has been joined (a thread left joinable, or an exception leaving a
    // thread's function, would end the program).
    std::mutex failure_lock;
    std::exception_ptr failure;
    std::atomic<bool> failed{false};
    // Part p: chunks [p * chunks / parts, (p + 1) * chunks / parts).
    auto run_part = [&](int64_t p) {
        const int64_t begin = p * chunks / parts * grain, end = std::min(count, (p + 1) * chunks / parts * grain);
        if (begin >= end || failed.load()) return;
        try {
            body(begin, end);
        } catch (...) {
            std::lock_guard guard(failure_lock);
            if (!failure) failure = std::current_exception();
            failed.store(true);
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(size_t(parts - 1));
    int64_t started = 1;
    // A thread that cannot be had leaves its part, and the parts after it,
    // to this thread.
    for (; started < parts; started++) {
        try {
            threads.emplace_back(run_part, started);
        } catch (const std::system_error&) {
            break;
        }
    }
    run_part(0);
    for (int64_t p = started; p < parts; p++) run_part(p);
    for (std::thread& t : threads) t.join();
    if (failure) std::rethrow_exception(failure);
}

} // namespace platform
