#include <sched.h>

#include <condition_variable>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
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
// nobody waits for it; a thread it starts meanwhile inherits that, is
// lifted with it and goes back with it, and removing the last thread lifts
// them all for good.
TEST(Background_Threads, IdleOnlyWhileThePoolIsBoundAndNobodyWaits) {
    platform::Background_Threads b;
    Worker writer, child;
    start(writer);
    run_on(writer, [&] { platform::background_threads_add(b); });
    EXPECT_FALSE(idle(writer.id)) << "the pool is not bound yet";

    platform::background_threads_set_pool_bound(b, true);
    if (b.liftable == 0) {
        run_on(writer, [&] { platform::background_threads_remove(b); });
        stop(writer);
        GTEST_SKIP() << "this process may not lift a thread from idle priority (RLIMIT_NICE)";
    }
    EXPECT_TRUE(idle(writer.id));
    // The writer's own helpers (a thread pool it starts) inherit the priority.
    run_on(writer, [&] { start(child); });
    EXPECT_TRUE(idle(child.id));

    struct Step {
        const char* what;
        std::function<void()> act;
        bool writer_idle, child_idle;
    };
    const Step steps[] = {
        {"a wait begins", [&] { platform::background_threads_begin_wait(b); }, false, false},
        {"a second wait", [&] { platform::background_threads_begin_wait(b); }, false, false},
        {"one wait ends", [&] { platform::background_threads_end_wait(b); }, false, false},
        // The helper was lifted with the writer and goes back with it.
        {"the last wait ends", [&] { platform::background_threads_end_wait(b); }, true, true},
        {"the pool is freed", [&] { platform::background_threads_set_pool_bound(b, false); }, false, false},
        {"the pool is bound again", [&] { platform::background_threads_set_pool_bound(b, true); }, true, true},
        {"the writer leaves", [&] { run_on(writer, [&] { platform::background_threads_remove(b); }); }, false, false},
        {"with no thread left", [&] { platform::background_threads_set_pool_bound(b, true); }, false, false},
    };
    for (const Step& s : steps) {
        s.act();
        EXPECT_EQ(idle(writer.id), s.writer_idle) << s.what;
        EXPECT_EQ(idle(child.id), s.child_idle) << s.what;
    }

    // The helpers went with the last thread: a writer added again does not
    // take them back to idle priority. One still at idle priority when the
    // last thread leaves is lifted too.
    platform::background_threads_set_pool_bound(b, true);
    run_on(writer, [&] { platform::background_threads_add(b); });
    EXPECT_TRUE(idle(writer.id));
    EXPECT_FALSE(idle(child.id));
    const sched_param none{};
    ASSERT_EQ(sched_setscheduler(child.id, SCHED_IDLE, &none), 0);
    run_on(writer, [&] { platform::background_threads_remove(b); });
    EXPECT_FALSE(idle(writer.id));
    EXPECT_FALSE(idle(child.id));
    stop(child);
    stop(writer);
}

} // namespace
