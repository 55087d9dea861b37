// The mirevale program as a user starts it: headless on SDL's offscreen
// driver until SIGTERM, and the batch conversion to read-only. Each run uses
// a link to the executable in a folder of its own, so config.ini, the log
// and the recovery file land there.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/project.h"
#include "graph/graph.h"
#include "logging/logging.h"
#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;

struct Mirevale_Process : testing::Test {
    std::string folder;
    std::string exe;

    void SetUp() override {
        char pattern[] = "/tmp/mv-process-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        exe = folder + "/mirevale";
        std::error_code error;
        fs::create_hard_link(MV_MIREVALE_EXE, exe, error);
        if (error) fs::copy_file(MV_MIREVALE_EXE, exe, error);
        ASSERT_FALSE(error) << error.message();
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
    }
    void TearDown() override { std::system(("rm -rf '" + folder + "'").c_str()); }

    std::vector<std::string> log_lines() {
        std::vector<std::string> lines;
        std::error_code error;
        for (const fs::directory_entry& e : fs::directory_iterator(folder + "/log", error)) {
            std::string bytes;
            if (!platform::read_entire_file(e.path().string(), bytes)) continue;
            std::vector<std::string> file_lines;
            logging::decode_log_file({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, file_lines);
            lines.insert(lines.end(), file_lines.begin(), file_lines.end());
        }
        return lines;
    }
    bool logged(std::string_view text) {
        for (const std::string& line : log_lines())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    platform::Process start(std::vector<std::string> args) {
        args.insert(args.begin(), exe);
        platform::Process process;
        platform::Spawn_Options options;
        options.search_path = false;
        EXPECT_TRUE(platform::process_spawn(args, options, process));
        return process;
    }
};

TEST_F(Mirevale_Process, RunsHeadlessUntilSigtermThenShutsDownInOrder) {
    platform::Process process = start({"--nosplash"});
    // Start-up compiles every shader program; the main loop follows. On a
    // loaded machine (the rest of the suite runs beside it) that can take
    // minutes under a software renderer: wait up to the test's own limit.
    for (int i = 0; i < 4800 && !logged("Overlay framebuffer"); i++) platform::sleep_ms(100);
    ASSERT_TRUE(logged("Overlay framebuffer")) << "start-up did not finish";
    platform::sleep_ms(500);
    int exit_code = -1;
    EXPECT_EQ(platform::process_wait(process, 0, &exit_code), platform::Wait_Result::Timed_Out)
        << "the program ended on its own";
    ASSERT_EQ(::kill(process.pid, SIGTERM), 0);
    ASSERT_EQ(platform::process_wait(process, 60'000, &exit_code), platform::Wait_Result::Exited);
    EXPECT_EQ(exit_code, 0);

    std::vector<std::string> lines = log_lines();
    ASSERT_FALSE(lines.empty());
    auto has = [&](std::string_view text) {
        for (const std::string& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(has("Version: 0.7.5.11"));
    EXPECT_TRUE(has("Trying to load config file: " + folder + "/config.ini"));
    EXPECT_TRUE(has("Saving to config file: " + folder + "/config.ini"));
    EXPECT_NE(lines.back().find("Exiting..."), std::string::npos) << lines.back();
    EXPECT_TRUE(platform::file_exists(folder + "/config.ini"));
}

TEST_F(Mirevale_Process, AWindowThatCannotBeMadeEndsStartUpWithTheReason) {
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    platform::Process process = start({"--nosplash"});
    int exit_code = -1;
    ASSERT_EQ(platform::process_wait(process, 60'000, &exit_code), platform::Wait_Result::Exited);
    EXPECT_EQ(exit_code, 1);
    EXPECT_TRUE(logged("Could not initialise SDL"));
    EXPECT_FALSE(logged("Exiting...")) << "no shutdown without a start";
    EXPECT_FALSE(platform::file_exists(folder + "/config.ini"));
}

TEST_F(Mirevale_Process, ConvertsProjectsToReadOnlyWithoutAWindowOrConfig) {
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("DISPLAY"); // needs no display at all
    app::Project* project = app::new_project_with_graph(graph::new_context());
    std::string a = folder + "/a.mrv";
    ASSERT_TRUE(app::dump_project(*project, a));
    app::delete_project(project);
    std::string missing = folder + "/missing.mrv";

    platform::Process process = start({"--convert-to-read-only", a, missing});
    int exit_code = -1;
    ASSERT_EQ(platform::process_wait(process, 60'000, &exit_code), platform::Wait_Result::Exited);
    EXPECT_EQ(exit_code, 0);

    app::Project_Load back = app::load_project_from_file(a);
    ASSERT_NE(back.project, nullptr);
    EXPECT_TRUE(back.project->settings.read_only);
    app::delete_project(back.project);
    EXPECT_TRUE(logged("Sucessfully converted project (" + a + ")"));
    EXPECT_TRUE(logged("Failed to load project (" + missing + "): Invalid_Path"));
    EXPECT_TRUE(logged("Done. Exiting..."));
    EXPECT_FALSE(platform::file_exists(folder + "/config.ini"));
}

} // namespace
