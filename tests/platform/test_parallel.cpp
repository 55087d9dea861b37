#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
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

} // namespace
