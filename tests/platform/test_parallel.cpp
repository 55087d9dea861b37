#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace {

// Every item of [0, count) is visited exactly once, in ranges that start on
// a multiple of the grain, and all of them before the call returns.
TEST(Parallel_Ranges, VisitsEveryItemOnceInWholeGrains) {
    struct Case {
        int64_t count, grain;
    } const cases[] = {{0, 1}, {1, 1}, {7, 1}, {1000, 1}, {1000, 3}, {5, 8}, {64, 16}, {100000, 1 << 14}, {10, 0}};
    for (const Case& c : cases) {
        std::vector<std::atomic<int>> seen(size_t(c.count));
        std::mutex mutex;
        std::vector<std::pair<int64_t, int64_t>> ranges;
        platform::parallel_ranges(c.count, c.grain, [&](int64_t begin, int64_t end) {
            for (int64_t i = begin; i < end; i++) seen[size_t(i)]++;
            std::lock_guard lock(mutex);
            ranges.push_back({begin, end});
        });
        for (int64_t i = 0; i < c.count; i++) EXPECT_EQ(seen[size_t(i)].load(), 1) << c.count << "/" << c.grain << " item " << i;
        const int64_t grain = c.grain < 1 ? 1 : c.grain;
        for (auto [begin, end] : ranges) {
            EXPECT_LT(begin, end);
            EXPECT_EQ(begin % grain, 0) << c.count << "/" << c.grain;
        }
        EXPECT_LE(int64_t(ranges.size()), platform::parallel_ranges_max);
    }
}

// A body that throws, on the calling thread (the range at 0) or on a thread
// started for the call, ends neither the program nor the call early: the
// caller gets the exception once every thread is done, and nothing of the
// call runs after it returns.
TEST(Parallel_Ranges, AThrowingBodyIsRethrownAfterEveryThreadIsJoined) {
    struct Case {
        const char* where;
        bool throw_at_start; // the range that begins at 0 runs on the calling thread
    } const cases[] = {{"calling thread", true}, {"started thread", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        std::atomic<int> running{0}, finished{0};
        bool caught = false;
        try {
            platform::parallel_ranges(1000, 1, [&](int64_t begin, int64_t) {
                running++;
                const bool mine = c.throw_at_start ? begin == 0 : begin != 0;
                if (mine) {
                    running--;
                    throw std::runtime_error("body failed");
                }
                platform::sleep_ms(20); // the others are still at work when it throws
                finished++;
                running--;
            });
        } catch (const std::runtime_error& e) {
            caught = std::string(e.what()) == "body failed";
        }
        EXPECT_TRUE(caught);
        EXPECT_EQ(running.load(), 0) << "a range still ran after the call returned";
        const int done = finished.load();
        platform::sleep_ms(50);
        EXPECT_EQ(finished.load(), done);
    }
}

} // namespace
