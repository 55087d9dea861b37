#include "platform/platform.h"

#include <dirent.h>
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "base/context.h"

namespace platform {

namespace {

// What the thread that creates the context is called meanwhile: a thread
// started then takes the name of its creator unless it sets one.
constexpr const char capture_name[] = "mv-gl-start";
// How often the other programs' load is looked at, and the load (in CPUs
// kept busy) below which the pool is bound and above which it is freed.
constexpr double load_interval_seconds = 0.25;
constexpr double bind_below = 0.5, free_above = 1.0;

struct Driver_Threads {
    char saved_name[16] = {};
    bool capturing = false;
    std::vector<pid_t> pool;
    std::vector<int> cpus; // the CPUs the process could run on at the capture, in order
    bool bound = false;
    bool sampled = false;
    double last_wall = 0, last_process_cpu = 0, last_busy = 0;
};

Driver_Threads& state() {
    static Driver_Threads s;
    return s;
}

std::string read_small_file(const std::string& path) {
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "r")) {
        char buffer[512];
        size_t n = std::fread(buffer, 1, sizeof buffer, f);
        text.assign(buffer, n);
        std::fclose(f);
    }
    return text;
}

struct Thread_Entry {
    pid_t id;
    std::string name;
};

// The process's threads by id; with `names`, each with its name (a file
// read a thread).
std::vector<Thread_Entry> process_threads(bool names = true) {
    std::vector<Thread_Entry> out;
    DIR* dir = opendir("/proc/self/task");
    if (!dir) return out;
    while (const dirent* entry = readdir(dir)) {
        char* end = nullptr;
        const long id = std::strtol(entry->d_name, &end, 10);
        if (!end || *end != '\0' || id <= 0) continue;
        std::string name = names ? read_small_file(std::string("/proc/self/task/") + entry->d_name + "/comm") : "";
        while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
        out.push_back({pid_t(id), std::move(name)});
    }
    closedir(dir);
    std::sort(out.begin(), out.end(), [](const Thread_Entry& a, const Thread_Entry& b) { return a.id < b.id; });
    return out;
}

double process_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The seconds all CPUs of the machine have been busy (the first line of
// /proc/stat: user, nice, system, idle, iowait, irq, softirq, steal); false
// when it cannot be read.
bool machine_busy_seconds(double& out) {
    const std::string text = read_small_file("/proc/stat");
    unsigned long long v[8] = {};
    if (std::sscanf(text.c_str(), "cpu %llu %llu %llu %llu %llu %llu %llu %llu", &v[0], &v[1], &v[2], &v[3], &v[4],
                    &v[5], &v[6], &v[7]) != 8)
        return false;
    const long ticks = sysconf(_SC_CLK_TCK);
    if (ticks <= 0) return false;
    out = double(v[0] + v[1] + v[2] + v[5] + v[6] + v[7]) / double(ticks);
    return true;
}

// Thread `id` (0: the calling one) at the scheduler's idle priority or back
// at the ordinary one.
bool set_background_priority(pid_t id, bool background) {
    const sched_param none{};
    return sched_setscheduler(id, background ? SCHED_IDLE : SCHED_OTHER, &none) == 0;
}

// Whether a thread of this process may go back from idle priority to the
// ordinary one: tried on a thread made for it, which ends at once.
bool background_priority_liftable() {
    pthread_t probe;
    bool lifted = false;
    auto run = [](void* out) -> void* {
        if (set_background_priority(0, true)) *static_cast<bool*>(out) = set_background_priority(0, false);
        return nullptr;
    };
    if (pthread_create(&probe, nullptr, run, &lifted) != 0) return false;
    pthread_join(probe, nullptr);
    return lifted;
}

// The background threads' helpers: the process's other threads that carry
// the name of one of them (a thread starts with its creator's name), never
// the main thread.
std::vector<int32_t> background_helpers(const Background_Threads& b) {
    std::vector<int32_t> out;
    if (b.names.empty()) return out;
    const pid_t main_thread = getpid();
    for (const Thread_Entry& t : process_threads()) {
        if (t.id == main_thread || std::find(b.threads.begin(), b.threads.end(), int32_t(t.id)) != b.threads.end())
            continue;
        if (std::find(b.names.begin(), b.names.end(), t.name) != b.names.end()) out.push_back(int32_t(t.id));
    }
    return out;
}

// The background threads and their helpers at idle priority or back at the
// ordinary one. Lifting them (at every wait for the writer) looks at the
// threads' priorities only, not their names: every thread at idle priority
// is one of them or a thread one of them started.
void set_background_threads(const Background_Threads& b, bool background) {
    std::vector<int32_t> all;
    if (background) {
        all = background_helpers(b);
        all.insert(all.end(), b.threads.begin(), b.threads.end());
    } else {
        for (const Thread_Entry& t : process_threads(false))
            if (sched_getscheduler(t.id) == SCHED_IDLE) all.push_back(int32_t(t.id));
    }
    for (int32_t id : all)
        if (!set_background_priority(id, background) && !background)
            LOG_WARN("Thread %d could not get its ordinary priority back: %s", int(id), std::strerror(errno));
}

// Puts the background threads at idle priority or lifts them, as the pool
// and the waits ask; the caller holds the mutex.
void apply_background(Background_Threads& b) {
    const bool want = b.pool_bound && b.waiting == 0 && !b.threads.empty();
    if (want == b.idle) return;
    if (!want) {
        set_background_threads(b, false);
        b.idle = false;
        return;
    }
    if (b.liftable < 0) {
        b.liftable = background_priority_liftable() ? 1 : 0;
        if (b.liftable)
            LOG_INFO("Background threads give way to the CPU driver's threads while those are bound to CPUs.");
        else
            LOG_INFO("Background threads keep their priority beside the CPU driver's threads: this process may not "
                     "lift a thread from idle priority again (RLIMIT_NICE).");
    }
    if (!b.liftable) return;
    // Helpers started before the pool was bound, or while somebody waited,
    // run at the ordinary priority until now.
    set_background_threads(b, true);
    b.idle = true;
}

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

} // namespace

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
    auto rename = [](pid_t id, const char* name) {
        if (FILE* f = std::fopen(("/proc/self/task/" + std::to_string(id) + "/comm").c_str(), "w")) {
            std::fputs(name, f);
            std::fclose(f);
        }
    };
    if (renderer.find("llvmpipe") == std::string_view::npos) {
        // Another driver's threads get the creator's name back.
        for (const Thread_Entry& t : process_threads())
            if (t.id != self && t.name == capture_name) rename(t.id, s.saved_name);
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
        for (const Thread_Entry& t : process_threads()) {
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
        for (pid_t id : pool) rename(id, s.saved_name);
        return;
    }
    // They keep the capture's name otherwise; named like the driver's own
    // rasteriser threads, they read right in a thread list.
    for (size_t k = 0; k < pool.size(); k++) rename(pool[k], ("llvmpipe-cs-" + std::to_string(k)).c_str());
    // An earlier context's pool is freed (its threads may be gone already).
    const cpu_set_t all = cpu_set_of(s.cpus);
    for (pid_t id : s.pool) sched_setaffinity(id, sizeof(cpu_set_t), &all);
    s.pool = std::move(pool);
    s.cpus = std::move(cpus);
    s.bound = false;
    s.sampled = false;
    background_threads_set_pool_bound(background_threads(), false);
}

void driver_threads_update() {
    Driver_Threads& s = state();
    if (s.pool.empty()) return;
    const double wall = seconds_since_start();
    if (s.sampled && wall - s.last_wall < load_interval_seconds) return;
    double busy = 0;
    if (!machine_busy_seconds(busy)) return;
    const double process_cpu = process_cpu_seconds();
    if (s.sampled) {
        // What the other programs kept busy, in CPUs, since the last look.
        const double others = ((busy - s.last_busy) - (process_cpu - s.last_process_cpu)) / (wall - s.last_wall);
        const bool bind = s.bound ? others < free_above : others < bind_below;
        if (bind != s.bound) bind_pool(s, bind);
    }
    s.sampled = true;
    s.last_wall = wall;
    s.last_busy = busy;
    s.last_process_cpu = process_cpu;
}

Driver_Threads_State driver_threads_state() {
    const Driver_Threads& s = state();
    return {int64_t(s.pool.size()), s.bound};
}

Background_Threads& background_threads() {
    // Never destroyed: a background thread may leave the set while the
    // process's statics are torn down (the writer ends then).
    static Background_Threads* b = new Background_Threads;
    return *b;
}

int32_t current_thread_id() { return int32_t(gettid()); }

void background_threads_add(Background_Threads& b, const char* name) {
    std::lock_guard lock(b.mutex);
    const int32_t id = current_thread_id();
    b.threads.push_back(id);
    if (name && *name && prctl(PR_SET_NAME, name, 0, 0, 0) == 0) {
        // The kernel keeps the first 15 bytes: the name as a thread list shows it.
        char kept[16] = {};
        prctl(PR_GET_NAME, kept, 0, 0, 0);
        if (std::find(b.names.begin(), b.names.end(), kept) == b.names.end()) b.names.emplace_back(kept);
    }
    if (b.idle) set_background_priority(id, true);
    apply_background(b);
}

void background_threads_remove(Background_Threads& b) {
    std::lock_guard lock(b.mutex);
    const int32_t id = current_thread_id();
    // The last one leaving lifts its helpers too (apply_background).
    std::erase(b.threads, id);
    if (b.idle) set_background_priority(id, false);
    apply_background(b);
}

void background_threads_set_pool_bound(Background_Threads& b, bool bound) {
    std::lock_guard lock(b.mutex);
    b.pool_bound = bound;
    apply_background(b);
}

void background_threads_begin_wait(Background_Threads& b) {
    std::lock_guard lock(b.mutex);
    b.waiting++;
    apply_background(b);
}

void background_threads_end_wait(Background_Threads& b) {
    std::lock_guard lock(b.mutex);
    if (b.waiting > 0) b.waiting--;
    apply_background(b);
}

} // namespace platform
