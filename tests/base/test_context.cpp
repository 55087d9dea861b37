/*
 * Exercises temporary formatted strings, arena and heap allocation, the logging macros and the
 * fatal assertion macros. The allocation tests dirty memory before giving it back, so that a later
 * allocation can show it is zeroed again. The logging tests put a recording logger in place and
 * look at what the macros deliver to it.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <thread>

#include "base/context.h"
#include "support/log_capture.h"

namespace {

TEST(Context, TemporaryAllocatorIsClearedByItsOwner) {
    std::string_view a = base::tprintf("frame %d", 1);
    EXPECT_EQ(a, "frame 1");
    // The terminator lies just past the view and is not counted in its size, so data() also works
    // as a C string.
    EXPECT_EQ(a.data()[a.size()], '\0');
    // The width comes from the argument list: 7 is padded with zeros to 300000 characters.
    std::string_view big = base::tprintf("%0*d", 300000, 7); // larger than a block
    EXPECT_EQ(big.size(), 300000u);
    base::free_temp();
    std::string_view b = base::tprintf("after %s", "clear");
    EXPECT_EQ(b, "after clear");
    base::free_temp();
}

TEST(Context, ArenaAlignsAndZeroes) {
    base::Arena arena;
    base::arena_init(arena, 64);
    for (size_t align : {1, 2, 8, 16, 64}) {
        auto* p = static_cast<unsigned char*>(base::arena_alloc(arena, 24, align));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % align, 0u);
        for (int i = 0; i < 24; i++) EXPECT_EQ(p[i], 0);
        // Leaves a dirty byte behind, so the check after arena_free_all can catch memory that is
        // reused without being cleared.
        p[0] = 0xff;
    }
    base::arena_free_all(arena);
    auto* p = static_cast<unsigned char*>(base::arena_alloc(arena, 8, 8));
    EXPECT_EQ(p[0], 0);
    base::arena_destroy(arena);
}

// Also memory handed out again after a free, small or large, comes zeroed.
TEST(Context, HeapAlignsAndZeroesWhatItHandsOutAgain) {
    const base::Allocator heap = base::heap_allocator();
    for (size_t align : {1, 16, 64, 4096})
        for (size_t size : {size_t(24), size_t(4096), size_t(1) << 20, size_t(48) << 20}) {
            SCOPED_TRACE(testing::Message() << size << " bytes aligned to " << align);
            // The second round may get back the block that the first one filled with 0xff and
            // freed.
            for (int round = 0; round < 2; round++) {
                auto* p = static_cast<unsigned char*>(base::mem_alloc(heap, size, align));
                ASSERT_NE(p, nullptr);
                EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % align, 0u);
                size_t nonzero = 0;
                // Sampling every 61st byte keeps the 48 MiB case quick. The stride can miss the
                // end, so the last byte is checked separately: with 24 bytes only p[0] and p[23]
                // are read.
                for (size_t i = 0; i < size; i += 61) nonzero += p[i] != 0;
                EXPECT_EQ(nonzero + (p[size - 1] != 0), 0u);
                std::memset(p, 0xff, size);
                base::mem_free(heap, p);
            }
        }
}

TEST(Context, LogMacrosReachTheContextLogger) {
    test_support::Log_Capture capture;
    LOG_INFO("value %d", 42);
    LOG_ERROR("plain");
    ASSERT_EQ(capture.entries.size(), 2u);
    EXPECT_EQ(capture.entries[0].level, base::Logger_Level::Info);
    EXPECT_EQ(capture.entries[0].message, "value 42");
    EXPECT_EQ(capture.entries[1].level, base::Logger_Level::Error);
}

TEST(Context, NewThreadsStartWithTheProcessLogger) {
    // Static, because the logger callback is a lambda without captures and could not reach an
    // ordinary local. It therefore outlives a run of the test and is cleared first.
    static std::vector<std::string> seen;
    seen.clear();
    base::Logger recorder{[](void*, base::Logger_Level, std::string_view text, base::Logger_Options,
                             const base::Source_Location&) { seen.emplace_back(text); },
                          nullptr, base::Logger_Level::Debug, {}};
    base::Logger before = base::process_logger();
    base::set_process_logger(recorder);
    // The recorder has to be installed before the thread is created. Joining first means the
    // message is recorded before the old logger returns and `seen` is read.
    std::thread([] { LOG_INFO("from a worker"); }).join();
    base::set_process_logger(before);
    EXPECT_EQ(seen, std::vector<std::string>{"from a worker"});
}

TEST(ContextDeathTest, DefaultAssertionHandlerWritesLocationPrefixAndMessage) {
    // In this style the child process runs the test binary afresh up to the death statement,
    // instead of continuing from a bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(MV_ASSERT(1 + 1 == 3, "math is %s", "broken"), R"(test_context\.cpp\([0-9]+:[0-9]+\) Runtime assertion: math is broken)");
    // Without a message the line ends with the prefix.
    EXPECT_DEATH(MV_ASSERT(false), "\\([0-9]+:[0-9]+\\) Runtime assertion\n");
    EXPECT_DEATH(MV_UNREACHABLE(), R"(\) panic: unreachable)");
    EXPECT_DEATH(MV_PANIC("bad %d", 3), R"(\) Panic: bad 3)");
}

} // namespace
