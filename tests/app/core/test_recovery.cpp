// The recovery file with a fake clock and fake project commands.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/core/recovery.h"
#include "platform/platform.h"
#include "support/log_capture.h"

namespace {

using namespace app;

struct Fake_Project {
    double now = 0;
    std::vector<std::string> dumps;
    std::vector<std::string> opens;
    bool open_result = true;
    int path_clears = 0;
    // When set, a successful open records the file as the real one does.
    Config* config = nullptr;
};

Recovery_Ops fake_ops(Fake_Project& fake) {
    Recovery_Ops ops;
    ops.data = &fake;
    ops.now = [](void* d) { return static_cast<Fake_Project*>(d)->now; };
    ops.dump_project = [](void* d, const std::string& path) {
        static_cast<Fake_Project*>(d)->dumps.push_back(path);
        std::ofstream(path) << "project";
        return true;
    };
    ops.open_project = [](void* d, const std::string& path) {
        auto* f = static_cast<Fake_Project*>(d);
        f->opens.push_back(path);
        if (f->open_result && f->config) {
            update_recent_projects(*f->config, path);
            f->config->last_directories[size_t(Last_Directory_Type::Project)] = f->config->app_folder;
        }
        return f->open_result;
    };
    ops.mark_recovered = [](void* d) { static_cast<Fake_Project*>(d)->path_clears++; };
    return ops;
}

struct Recovery : testing::Test {
    std::string folder;
    Config config;
    Fake_Project fake;
    Recovery_Ops ops;

    void SetUp() override {
        char pattern[] = "/tmp/mv-recovery-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        config.app_folder = folder;
        config.recovery_autosave_interval = 60;
        config.last_autosave_time = 1000; // loading the project set it
        ops = fake_ops(fake);
        // No file is there yet: this session owns the path.
        ASSERT_FALSE(start_recovery(config));
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::string file() const { return folder + "/" + RECOVERY_FILE_NAME; }
    // Runs the autosave step at each time; returns the number of writes.
    size_t run_at(std::initializer_list<double> times) {
        size_t before = fake.dumps.size();
        for (double t : times) {
            fake.now = t;
            check_recovery(config, ops);
        }
        return fake.dumps.size() - before;
    }
};

std::string read_text(const std::string& path) {
    std::string text;
    EXPECT_TRUE(platform::read_entire_file(path, text)) << path;
    return text;
}

TEST_F(Recovery, PathIsAbsoluteInTheApplicationFolder) {
    EXPECT_EQ(recovery_filepath(config), file());
    Config relative;
    relative.app_folder = "some/dir/";
    EXPECT_EQ(recovery_filepath(relative), (std::filesystem::current_path() / "some/dir/recovery.mrv-recover").string());
    EXPECT_EQ(recovery_filepath(Config{}), "");
}

TEST_F(Recovery, FirstWriteComesOneIntervalAfterLoading) {
    EXPECT_EQ(run_at({1000, 1030, 1059.9}), 0u);
    EXPECT_EQ(run_at({1060}), 1u);
    EXPECT_EQ(fake.dumps.back(), file());
    EXPECT_TRUE(platform::file_exists(file()));
    EXPECT_EQ(run_at({1061, 1119}), 0u);
    EXPECT_EQ(run_at({1120, 1180, 1240}), 3u);
    // A late frame restarts the interval from its own time.
    EXPECT_EQ(run_at({1400, 1459}), 1u);
}

TEST_F(Recovery, IntervalZeroOrLessNeverWrites) {
    for (double interval : {0.0, -5.0}) {
        config.recovery_autosave_interval = interval;
        EXPECT_EQ(run_at({1000, 2000, 1e9}), 0u);
    }
    EXPECT_FALSE(platform::file_exists(file()));
}

TEST_F(Recovery, CommandLineExportNeitherWritesNorRemoves) {
    std::ofstream(file()) << "crashed session";
    std::vector<std::string> args = {"mirevale", "--export-image", "/out", "fire.mrv"};
    config.commandline_export = has_export_argument(args);
    ASSERT_TRUE(config.commandline_export);
    EXPECT_FALSE(should_offer_recovery(config));
    EXPECT_EQ(run_at({1060, 2000, 5000}), 0u);
    remove_recovery_file(config);
    std::string text;
    ASSERT_TRUE(platform::read_entire_file(file(), text));
    EXPECT_EQ(text, "crashed session");
}

TEST_F(Recovery, ExportArguments) {
    const std::pair<std::vector<std::string>, bool> cases[] = {
        {{"mirevale"}, false},
        {{"mirevale", "fire.mrv"}, false},
        {{"mirevale", "--export"}, true},
        {{"mirevale", "--nosplash", "--export-vdb", "/out"}, true},
        {{"--export"}, false}, // the program path is not an argument
        {{"mirevale", "-export"}, false},
    };
    for (const auto& [args, expected] : cases) EXPECT_EQ(has_export_argument(args), expected);
}

TEST_F(Recovery, QuestionPausesAutosaveAndLoadClearsThePath) {
    std::ofstream(file()) << "crashed session";
    ASSERT_TRUE(should_offer_recovery(config));
    begin_recovery_question(config);
    EXPECT_DOUBLE_EQ(config.recovery_autosave_interval, 0);
    EXPECT_EQ(run_at({5000}), 0u); // the file is not overwritten before the answer
    open_recovery_file(config, ops, int(Recovery_Answer::Load));
    ASSERT_EQ(fake.opens.size(), 1u);
    EXPECT_EQ(fake.opens[0], file());
    EXPECT_EQ(fake.path_clears, 1);
    EXPECT_DOUBLE_EQ(config.recovery_autosave_interval, 60);
    EXPECT_EQ(run_at({5000}), 1u);
}

// The recovered project is the session's only copy of that work: a clean
// exit keeps the file until the project has been saved somewhere.
TEST_F(Recovery, ALoadedRecoveryFileStaysAtExitUntilTheProjectIsSaved) {
    std::ofstream(file()) << "crashed session";
    ASSERT_TRUE(start_recovery(config));
    begin_recovery_question(config);
    open_recovery_file(config, ops, int(Recovery_Answer::Load));
    {
        test_support::Log_Capture log;
        remove_recovery_file(config);
        EXPECT_TRUE(log.contains("Keeping " + file() + ": the recovered project was never saved"));
    }
    EXPECT_EQ(read_text(file()), "crashed session");
    recovered_project_saved(config);
    remove_recovery_file(config);
    EXPECT_FALSE(platform::file_exists(file()));
}

// The recovery file is rewritten by every autosave and removed at a clean
// exit: a recent entry or a last folder pointing at it would later open, and
// save into, a file that is some other session's or none at all.
TEST_F(Recovery, ALoadedRecoveryFileIsNeitherARecentProjectNorTheLastFolder) {
    fake.config = &config;
    update_recent_projects(config, "/home/user/fire.mrv");
    config.last_directories[size_t(Last_Directory_Type::Project)] = "/home/user";
    std::ofstream(file()) << "crashed session";
    ASSERT_TRUE(start_recovery(config));
    begin_recovery_question(config);
    open_recovery_file(config, ops, int(Recovery_Answer::Load));
    ASSERT_EQ(fake.opens.size(), 1u);
    EXPECT_EQ(config.recent_projects, std::vector<std::string>{"/home/user/fire.mrv"});
    EXPECT_EQ(config.last_directories[size_t(Last_Directory_Type::Project)], "/home/user");
}

TEST_F(Recovery, LoadOfAMissingOrBrokenFile) {
    begin_recovery_question(config);
    open_recovery_file(config, ops, int(Recovery_Answer::Load)); // the file vanished
    EXPECT_TRUE(fake.opens.empty());
    EXPECT_EQ(fake.path_clears, 1);
    EXPECT_DOUBLE_EQ(config.recovery_autosave_interval, 60);
}

TEST_F(Recovery, AFileThatFailsToLoadIsMovedAsideBeforeAutosaveResumes) {
    fake.open_result = false; // the load error dialog replaces the question
    const std::string failed = folder + "/" + FAILED_RECOVERY_FILE_NAME;
    for (const char* aside : {"", "-2"}) {
        SCOPED_TRACE(aside);
        std::ofstream(file()) << "session " << aside;
        ASSERT_TRUE(start_recovery(config));
        begin_recovery_question(config);
        test_support::Log_Capture log;
        open_recovery_file(config, ops, int(Recovery_Answer::Load));
        EXPECT_EQ(fake.path_clears, 0);
        EXPECT_FALSE(platform::file_exists(file()));
        EXPECT_EQ(read_text(failed + aside), std::string("session ") + aside);
        EXPECT_TRUE(log.contains("The recovery file could not be loaded; it was moved to " + failed + aside));
        // Autosave resumes one interval later and writes a fresh file.
        config.last_autosave_time = 5000;
        EXPECT_EQ(run_at({5060}), 1u);
        EXPECT_EQ(read_text(file()), "project");
        remove_recovery_file(config);
    }
    // The first failed file was not replaced by the second.
    EXPECT_EQ(read_text(failed), "session ");
}

TEST_F(Recovery, AFileNeverOfferedIsNeitherWrittenNorRemoved) {
    std::ofstream(file()) << "crashed session";
    // Start-up found the file; until the question is answered this session
    // does not own it.
    ASSERT_TRUE(start_recovery(config));
    EXPECT_EQ(run_at({1060, 2000}), 0u);
    remove_recovery_file(config);
    EXPECT_EQ(read_text(file()), "crashed session");
    // A session that never looked at the file at all leaves it too.
    Config untouched;
    untouched.app_folder = folder;
    remove_recovery_file(untouched);
    EXPECT_EQ(read_text(file()), "crashed session");
    // Answered: now it is this session's file.
    begin_recovery_question(config);
    open_recovery_file(config, ops, int(Recovery_Answer::Discard));
    EXPECT_EQ(run_at({2100}), 1u);
    remove_recovery_file(config);
    EXPECT_FALSE(platform::file_exists(file()));
}

TEST_F(Recovery, DiscardResumesAndACleanExitRemoves) {
    std::ofstream(file()) << "crashed session";
    begin_recovery_question(config);
    open_recovery_file(config, ops, int(Recovery_Answer::Discard));
    EXPECT_TRUE(fake.opens.empty());
    EXPECT_EQ(fake.path_clears, 0);
    EXPECT_DOUBLE_EQ(config.recovery_autosave_interval, 60);
    EXPECT_TRUE(platform::file_exists(file()));
    test_support::Log_Capture log;
    remove_recovery_file(config);
    EXPECT_TRUE(log.contains("Removing " + file()));
    EXPECT_FALSE(platform::file_exists(file()));
    remove_recovery_file(config); // nothing there: no failure
}

// A quit signal leaves nobody to answer the unsaved-changes question: the
// work goes to the recovery file at once, between autosaves, and survives
// the clean exit that follows; a file still to be offered is not touched.
TEST_F(Recovery, AQuitSignalKeepsUnsavedWorkForTheNextStart) {
    ASSERT_TRUE(keep_unsaved_work_for_recovery(config, ops));
    EXPECT_EQ(fake.dumps, std::vector<std::string>{file()});
    {
        test_support::Log_Capture log;
        remove_recovery_file(config);
        EXPECT_TRUE(log.contains("Keeping " + file() + ": it holds the unsaved changes of this session"));
    }
    EXPECT_EQ(read_text(file()), "project");
    // The next start offers it.
    Config next;
    next.app_folder = folder;
    EXPECT_TRUE(should_offer_recovery(next));

    std::filesystem::remove(file());
    std::ofstream(file()) << "crashed session";
    Config offered;
    offered.app_folder = folder;
    ASSERT_TRUE(start_recovery(offered));
    EXPECT_FALSE(keep_unsaved_work_for_recovery(offered, ops));
    EXPECT_EQ(read_text(file()), "crashed session");
}

} // namespace
