#include <sched.h>

#include <condition_variable>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/prctl.h>
#include <thread>

#include "platform/platform.h"

namespace {

// A thread that runs what it is handed, one thing at a time, so a test can
// add and remove it as a background thread from inside it.
struct Worker {
    std::mutex mutex;
    std::condition_variable changed;
    std::function<void()> job;
    bool quit = false;
    int32_t id = 0;
    std::thread thread;
};

void run_on(Worker& w, std::function<void()> f) {
    std::unique_lock lock(w.mutex);
    w.job = std::move(f);
    w.changed.notify_all();
    w.changed.wait(lock, [&] { return !w.job; });
}

void start(Worker& w) {
    w.thread = std::thread([&w] {
        std::unique_lock lock(w.mutex);
        w.id = platform::current_thread_id();
        for (;;) {
            w.changed.wait(lock, [&] { return w.quit || w.job; });
            if (!w.job) return;
            w.job();
            w.job = nullptr;
            w.changed.notify_all();
        }
    });
    run_on(w, [] {});
}

void stop(Worker& w) {
    {
        std::lock_guard lock(w.mutex);
        w.quit = true;
    }
    w.changed.notify_all();
    w.thread.join();
}

bool idle(int32_t id) { return sched_getscheduler(id) == SCHED_IDLE; }

// A background thread runs at idle priority only while the pool is bound and
// nobody waits for it. Its helpers, the threads that carry the name it took
// (a thread starts with its creator's), follow it, also one started before
// the pool was bound; a thread of another name keeps its priority, and
// removing the last background thread lifts them all. Lifting lifts only
// what the set lowered (also a helper that took another name since) and
// what those threads started meanwhile: a thread that went to idle priority
// on its own stays there.
TEST(Background_Threads, IdleOnlyWhileThePoolIsBoundAndNobodyWaits) {
    platform::Background_Threads b;
    Worker writer, early, renamed, late, other, own;
    start(writer);
    start(other);
    start(own);
    run_on(own, [] {
        const sched_param none{};
        sched_setscheduler(0, SCHED_IDLE, &none);
    });
    ASSERT_TRUE(idle(own.id));
    run_on(writer, [&] { platform::background_threads_add(b, "mv-test-writer"); });
    EXPECT_FALSE(idle(writer.id)) << "the pool is not bound yet";
    // Helpers started at the ordinary priority, before the pool is bound.
    run_on(writer, [&] {
        start(early);
        start(renamed);
    });
    EXPECT_FALSE(idle(early.id));

    platform::background_threads_set_pool_bound(b, true);
    if (b.liftable == 0) {
        run_on(writer, [&] { platform::background_threads_remove(b); });
        for (Worker* w : {&early, &renamed, &other, &own, &writer}) stop(*w);
        GTEST_SKIP() << "this process may not lift a thread from idle priority (RLIMIT_NICE)";
    }
    EXPECT_TRUE(idle(writer.id));
    EXPECT_TRUE(idle(early.id)) << "a helper started before the pool was bound";
    EXPECT_TRUE(idle(renamed.id));
    EXPECT_FALSE(idle(other.id)) << "a thread of another name";
    // One started now inherits the priority.
    run_on(writer, [&] { start(late); });
    EXPECT_TRUE(idle(late.id));
    // A helper that names itself otherwise once lowered is still lifted
    // (and, no longer a helper by its name, not lowered again).
    run_on(renamed, [] { prctl(PR_SET_NAME, "mv-test-other", 0, 0, 0); });
    platform::background_threads_begin_wait(b);
    EXPECT_FALSE(idle(renamed.id)) << "a lowered helper of another name now";
    EXPECT_TRUE(idle(own.id)) << "a thread at idle priority of its own accord";
    platform::background_threads_end_wait(b);
    EXPECT_FALSE(idle(renamed.id));

    struct Step {
        const char* what;
        std::function<void()> act;
        bool idle;
    };
    const Step steps[] = {
        {"a wait begins", [&] { platform::background_threads_begin_wait(b); }, false},
        {"a second wait", [&] { platform::background_threads_begin_wait(b); }, false},
        {"one wait ends", [&] { platform::background_threads_end_wait(b); }, false},
        {"the last wait ends", [&] { platform::background_threads_end_wait(b); }, true},
        {"the pool is freed", [&] { platform::background_threads_set_pool_bound(b, false); }, false},
        {"the pool is bound again", [&] { platform::background_threads_set_pool_bound(b, true); }, true},
        {"the writer leaves", [&] { run_on(writer, [&] { platform::background_threads_remove(b); }); }, false},
        {"with no thread left", [&] { platform::background_threads_set_pool_bound(b, true); }, false},
    };
    for (const Step& s : steps) {
        s.act();
        for (const Worker* w : {&writer, &early, &late})
            EXPECT_EQ(idle(w->id), s.idle) << s.what << ", thread " << w->id;
        EXPECT_FALSE(idle(other.id)) << s.what;
        EXPECT_TRUE(idle(own.id)) << s.what << ": a thread at idle priority of its own accord";
    }
    for (Worker* w : {&late, &early, &renamed, &other, &own, &writer}) stop(*w);
}

} // namespace
