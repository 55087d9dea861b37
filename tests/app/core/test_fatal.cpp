/*
 * Checks the text shown for a fatal error, first by building it directly, then by failing an
 * assertion in a child process and matching what the installed handler writes to stderr before the
 * process dies.
 */
#include <gtest/gtest.h>

#include "app/core/app.h"
#include "platform/platform.h"

namespace {

TEST(Fatal, MessageBoxText) {
    base::Source_Location loc{"/src/graph/registry.cpp", 120, 9, "init_registry"};
    EXPECT_EQ(app::fatal_error_text("Runtime assertion", "default out of bounds", loc),
              "A fatal error occurred:\nRuntime assertion: default out of bounds\nat /src/graph/registry.cpp(120:9)");
    // An empty message keeps the colon and the blank.
    EXPECT_EQ(app::fatal_error_text("panic", "", loc), "A fatal error occurred:\npanic: \nat /src/graph/registry.cpp(120:9)");
}

TEST(FatalDeathTest, AssertionEndsTheProcessWithoutABox) {
    // The threadsafe style runs the test binary again for the child, so the message box mode and
    // handler set inside the statement never reach this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            platform::set_message_box_mode(platform::Message_Box_Mode::Non_Interactive);
            base::context().assertion_failure_proc = app::fatal_error_handler;
            MV_ASSERT(false, "node %d has no info", 7);
        },
        "Fatal Error: A fatal error occurred:\nRuntime assertion: node 7 has no info\nat .*test_fatal\\.cpp\\([0-9]+:[0-9]+\\)\n"
        ".*test_fatal\\.cpp\\([0-9]+:[0-9]+\\) Runtime assertion: node 7 has no info\n");
}

} // namespace
