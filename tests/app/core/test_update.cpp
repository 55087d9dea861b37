// The update check with fake updater scripts.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/core/app.h"
#include "app/core/update.h"
#include "platform/platform.h"
#include "support/log_capture.h"

namespace {

using namespace app;

// Each test owns a temporary folder that serves as the app folder. install_updater puts a real
// shell script there, so update_available and check_for_updates start an actual process, and the
// test picks its exit code and side effects.
struct Update_Check : testing::Test {
    std::string folder;
    Config config;

    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/mv-update-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        config.app_folder = folder;
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // An updater that answers the check with `check_exit` (after running
    // `check_command`) and, started without arguments, leaves a marker file.
    void install_updater(int check_exit, const char* check_command = ":", bool with_data = true) {
        std::string path = folder + "/" + UPDATER_FILE_NAME;
        // The script takes the check branch only for exactly these two arguments. Any other call
        // falls through and records its argument count in "launched". The temporary stream closes
        // at the end of the statement, so the script is complete before it is made executable and
        // run.
        std::ofstream(path) << "#!/bin/sh\n"
                               "if [ \"$1\" = /quickcheck ] && [ \"$2\" = /justcheck ] && [ $# -eq 2 ]; then\n"
                            << "  " << check_command << "\n  exit " << check_exit << "\n"
                            << "fi\n"
                               "echo \"$#\" > \"$(dirname \"$0\")/launched\"\n";
        chmod(path.c_str(), 0755);
        if (with_data) std::ofstream(folder + "/" + UPDATER_DATA_FILE_NAME) << "client data";
    }
};

TEST_F(Update_Check, PathsDoNotDoubleTheSeparator) {
    EXPECT_EQ(app_file_path("/opt/mirevale", "u"), "/opt/mirevale/u");
    EXPECT_EQ(app_file_path("/opt/mirevale/", "u"), "/opt/mirevale/u");
}

TEST_F(Update_Check, ExitCodeTwoMeansAnUpdate) {
    // The codes on both sides of 2 are tried, so a test for "nonzero" or "at least 2" would fail
    // here. Each install_updater call overwrites the previous script.
    for (int code : {0, 1, 3}) {
        install_updater(code);
        EXPECT_FALSE(update_available(folder)) << code;
    }
    install_updater(2);
    EXPECT_TRUE(update_available(folder));
}

TEST_F(Update_Check, PopupOncePerVersion) {
    install_updater(2);
    EXPECT_TRUE(check_for_updates(config));
    EXPECT_TRUE(config.update_available);
    bool quit = false;
    update_check_callback(config, int(Update_Answer::Dismiss), &quit);
    EXPECT_FALSE(quit);
    EXPECT_EQ(config.last_update_available_version, VERSION_TEXT);
    EXPECT_FALSE(platform::file_exists(folder + "/launched"));
    // The next start: the menu bar's notice stays, the popup does not come back.
    EXPECT_FALSE(check_for_updates(config));
    EXPECT_TRUE(config.update_available);
    // A remembered version that differs from VERSION_TEXT makes the popup due again.
    config.last_update_available_version = "0.7.5.10";
    EXPECT_TRUE(check_for_updates(config));
}

TEST_F(Update_Check, UpdateLaunchesTheUpdaterAndQuits) {
    install_updater(2);
    bool quit = false;
    update_check_callback(config, int(Update_Answer::Update), &quit);
    EXPECT_TRUE(quit);
    EXPECT_EQ(config.last_update_available_version, VERSION_TEXT);
    // The updater runs on its own; wait for its marker (no arguments given).
    std::string marker = folder + "/launched";
    // Waits at most 500 times 10 ms, about 5 seconds, and stops as soon as the marker exists.
    for (int i = 0; i < 500 && !platform::file_exists(marker); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::string text;
    ASSERT_TRUE(platform::read_entire_file(marker, text));
    EXPECT_EQ(text, "0\n");
}

TEST_F(Update_Check, MissingUpdaterOrDataFileMeansNoUpdateSilently) {
    test_support::Log_Capture log;
    EXPECT_FALSE(check_for_updates(config));
    // This script would answer 2, so only the absent data file can turn the result to false.
    install_updater(2, ":", false); // no client data file
    EXPECT_FALSE(update_available(folder));
    EXPECT_TRUE(log.entries.empty());
}

TEST_F(Update_Check, UpdaterThatCannotStart) {
    install_updater(2);
    // Both files are present, so the check gets as far as the launch and fails there.
    chmod((folder + "/" + UPDATER_FILE_NAME).c_str(), 0644); // not executable
    test_support::Log_Capture log;
    EXPECT_FALSE(update_available(folder));
    EXPECT_TRUE(log.contains("Failed to launch process"));
}

TEST_F(Update_Check, HangingUpdaterIsStoppedByTheTimeout) {
    // exec replaces the shell with sleep, so stopping the started process leaves no sleeping child
    // behind.
    install_updater(2, "exec sleep 60");
    test_support::Log_Capture log;
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(update_available(folder, 200));
    // The bound lies far below the script's 60 seconds, yet leaves room for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].level, base::Logger_Level::Warning);
}

} // namespace
