// Background threads (platform.h, "Background threads"): at the scheduler's
// idle priority while the CPU driver's pool is bound and nobody waits for
// them, at the ordinary one otherwise.
//
// [SECTION] Priorities
// [SECTION] Lowering and lifting
// [SECTION] The set

#include "platform/platform.h"
#include "platform/platform_internal.h"

#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "base/context.h"

namespace platform {

// [SECTION] Priorities

namespace {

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

bool contains(const std::vector<int32_t>& ids, int32_t id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

} // namespace

// [SECTION] Lowering and lifting

namespace {

// Puts the background threads and their helpers (the process's other
// threads that carry the name of one of them: a thread starts with its
// creator's name; never the main thread) at idle priority, and notes each
// one it lowered.
void lower_background_threads(Background_Threads& b) {
    std::vector<int32_t> all = b.threads;
    if (!b.names.empty()) {
        const pid_t main_thread = getpid();
        for (const Thread_Entry& t : process_threads(true))
            if (t.id != main_thread && !contains(all, int32_t(t.id)) &&
                std::find(b.names.begin(), b.names.end(), t.name) != b.names.end())
                all.push_back(int32_t(t.id));
    }
    for (int32_t id : all)
        if (set_background_priority(id, true) && !contains(b.lowered, id)) b.lowered.push_back(id);
}

// Gives the ordinary priority back to the threads at idle priority that
// this set lowered, and to those a background thread or helper started
// while it was lowered (they took its priority and its name). A thread of
// the process that went to idle priority on its own stays there. Threads
// are listed by id only: only an idle thread this set did not lower has its
// name read, so a lift for a wait (one per exported frame) costs a few
// system calls.
void lift_background_threads(Background_Threads& b) {
    const pid_t main_thread = getpid();
    for (const Thread_Entry& t : process_threads(false)) {
        const int32_t id = int32_t(t.id);
        if (sched_getscheduler(t.id) != SCHED_IDLE) continue;
        bool ours = contains(b.lowered, id) || contains(b.threads, id);
        if (!ours && t.id != main_thread && !b.names.empty()) {
            const std::string name = thread_name(t.id);
            ours = std::find(b.names.begin(), b.names.end(), name) != b.names.end();
        }
        if (ours && !set_background_priority(t.id, false))
            LOG_WARN("Thread %d could not get its ordinary priority back: %s", int(id), std::strerror(errno));
    }
    b.lowered.clear();
}

// Puts the background threads at idle priority or lifts them, as the pool
// and the waits ask; the caller holds the mutex.
void apply_background(Background_Threads& b) {
    const bool want = b.pool_bound && b.waiting == 0 && !b.threads.empty();
    if (want == b.idle) return;
    if (!want) {
        lift_background_threads(b);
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
    lower_background_threads(b);
    b.idle = true;
}

} // namespace

// [SECTION] The set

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
    if (b.idle && set_background_priority(id, true) && !contains(b.lowered, id)) b.lowered.push_back(id);
    apply_background(b);
}

void background_threads_remove(Background_Threads& b) {
    std::lock_guard lock(b.mutex);
    const int32_t id = current_thread_id();
    // The last one leaving lifts its helpers too (apply_background).
    std::erase(b.threads, id);
    if (b.idle) {
        set_background_priority(id, false);
        std::erase(b.lowered, id);
    }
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
