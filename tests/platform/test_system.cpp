#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/platform.h"

namespace {

std::string temp_dir() {
    char tmpl[] = "/tmp/mv_platform_XXXXXX";
    const char* d = mkdtemp(tmpl);
    return d ? d : "";
}

TEST(System, AppDirectoryIsTheExecutablesFolder) {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
    ASSERT_GT(n, 0);
    std::string exe(buf, size_t(n));
    const std::string& dir = platform::get_app_directory();
    EXPECT_EQ(dir, exe.substr(0, exe.rfind('/')));
    EXPECT_FALSE(dir.ends_with("/"));
}

TEST(System, AppFoldersAreTheExecutablesWhenWritableElseTheXdgFolders) {
    struct Case {
        const char* what;
        bool writable;
        const char *xdg_config, *xdg_state, *home;
        const char *config, *state;
    };
    const Case cases[] = {
        {"a build or portable copy", true, "/x/config", "/x/state", "/home/u", "/opt/mv", "/opt/mv"},
        {"installed, XDG defaults", false, "", "", "/home/u", "/home/u/.config/mirevale",
         "/home/u/.local/state/mirevale"},
        {"installed, XDG set", false, "/x/config/", "/x/state", "/home/u", "/x/config/mirevale", "/x/state/mirevale"},
        {"relative XDG values are ignored", false, "rel/config", "rel", "/home/u/", "/home/u/.config/mirevale",
         "/home/u/.local/state/mirevale"},
        {"no home at all", false, "", "", "", "/opt/mv", "/opt/mv"},
    };
    for (const Case& c : cases) {
        platform::App_Folders f = platform::choose_app_folders("/opt/mv", c.writable, c.xdg_config, c.xdg_state, c.home);
        EXPECT_EQ(f.config, c.config) << c.what;
        EXPECT_EQ(f.state, c.state) << c.what;
    }
}

// A write to a closed pipe or past a file-size limit fails with its error
// instead of a signal ending the program.
TEST(System, PipeAndFileSizeSignalsAreIgnored) {
    platform::install_quit_signal_handlers();
    for (int signal_number : {SIGPIPE, SIGXFSZ}) {
        struct sigaction now {};
        ASSERT_EQ(sigaction(signal_number, nullptr, &now), 0);
        EXPECT_EQ(now.sa_handler, SIG_IGN) << signal_number;
    }
}

TEST(System, ArgumentsAreKeptAsGiven) {
    std::vector<std::string> saved = platform::get_args();
    std::string a0 = "/bin/mirevale", a1 = "", a2 = "sc\xc3\xa8ne d'\xc3\xa9t\xc3\xa9.mrv";
    char* argv[] = {a0.data(), a1.data(), a2.data()};
    platform::set_args(3, argv);
    EXPECT_EQ(platform::get_args(), (std::vector<std::string>{a0, a1, a2}));
    std::vector<char*> back;
    for (std::string& s : saved) back.push_back(s.data());
    platform::set_args(int(back.size()), back.data());
}

std::string fd_target(int fd) {
    char buf[4096];
    std::string link = "/proc/self/fd/" + std::to_string(fd);
    ssize_t n = readlink(link.c_str(), buf, sizeof buf);
    return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

TEST(System, StandardHandlesAreTheConsoleStreams) {
    platform::Standard_Handles h = platform::take_standard_handles();
    EXPECT_EQ(h.stdout_fd, 1);
    EXPECT_EQ(h.stderr_fd, 2);
}

TEST(SystemDeathTest, ClosedStandardStreamsAreReopenedOnDevNull) {
    // Started with stdin and stdout closed, the next file opened would take
    // descriptor 0 or 1 and console output would land in it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            close(0);
            close(1);
            platform::Standard_Handles h = platform::take_standard_handles();
            int fd = open("/proc/self/exe", O_RDONLY);
            bool ok = h.stdout_fd == 1 && fd > 2 && fd_target(0) == "/dev/null" && fd_target(1) == "/dev/null" &&
                      fd_target(2) != "/dev/null";
            _exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(System, RandomIdsAreNonZeroAndDistinct) {
    std::set<uint64_t> seen;
    for (int i = 0; i < 1000; i++) {
        uint64_t v = platform::random_u64();
        EXPECT_NE(v, 0u);
        seen.insert(v);
    }
    EXPECT_EQ(seen.size(), 1000u);
}

// Each clock against an independent reading of the same clock by the C
// library: the same time within a second, never running backwards.
TEST(System, ClocksAgreeWithTheSystemsOwnReadings) {
    timespec mono{};
    clock_gettime(CLOCK_MONOTONIC, &mono);
    const int64_t m0 = platform::monotonic_ns();
    EXPECT_NEAR(double(m0) * 1e-9, double(mono.tv_sec) + double(mono.tv_nsec) * 1e-9, 1.0);
    EXPECT_GE(platform::monotonic_ns(), m0);
    const double wall = double(std::time(nullptr));
    EXPECT_NEAR(platform::unix_time_seconds(), wall, 1.5);
    EXPECT_NEAR(double(platform::unix_time_ns()) * 1e-9, wall, 1.5);
}

// A script that writes each argument it received on a line of its own.
std::string make_argv_recorder(const std::string& dir) {
    std::string script = dir + "/record-args";
    std::ofstream f(script);
    f << "#!/bin/sh\nout=\"$1\"; shift\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$out\"; done\n"
         "printf 'stdout text'\nexit 3\n";
    f.close();
    chmod(script.c_str(), 0755);
    return script;
}

TEST(Process, ArgumentsReachTheProgramUnchanged) {
    std::string dir = temp_dir();
    std::string script = make_argv_recorder(dir);
    std::string out = dir + "/args.txt";
    std::vector<std::string> argv = {script, out, "two words", "\"quoted\"", "it's", "$HOME", "; rm -rf x", "`id`", ""};
    int code = -1;
    std::string captured;
    EXPECT_EQ(platform::run_process(argv, 10000, &code, &captured), platform::Wait_Result::Exited);
    EXPECT_EQ(code, 3);
    EXPECT_EQ(captured, "stdout text");
    std::string recorded;
    ASSERT_TRUE(platform::read_entire_file(out, recorded));
    EXPECT_EQ(recorded, "two words\n\"quoted\"\nit's\n$HOME\n; rm -rf x\n`id`\n\n");
}

// The process id a script wrote to `path`, or -1 when it has not.
pid_t read_pid(const std::string& path) {
    std::string text;
    if (!platform::read_entire_file(path, text) || text.empty()) return -1;
    return pid_t(std::atol(text.c_str()));
}

bool process_alive(pid_t pid) { return pid > 0 && ::kill(pid, 0) == 0; }

TEST(Process, MissingProgramAndTimeOut) {
    int code = 0;
    std::vector<std::string> missing = {"/nonexistent/program"};
    EXPECT_EQ(platform::run_process(missing, 1000, &code), platform::Wait_Result::Failed);
    std::vector<std::string> empty;
    EXPECT_EQ(platform::run_process(empty, 1000, &code), platform::Wait_Result::Failed);

    // A child that outlives its limit is ended with the call.
    const std::string dir = temp_dir();
    const std::string pid_file = dir + "/pid";
    std::vector<std::string> sleeper = {"sh", "-c", "echo $$ > " + pid_file + "; exec sleep 30"};
    EXPECT_EQ(platform::run_process(sleeper, 500, &code), platform::Wait_Result::Timed_Out);
    const pid_t pid = read_pid(pid_file);
    EXPECT_FALSE(process_alive(pid)) << "the timed-out child " << pid << " still runs";
    if (process_alive(pid)) ::kill(pid, SIGKILL);
    std::filesystem::remove_all(dir);
}

TEST(Process, AGrandchildHoldingTheOutputPipe) {
    // The shell exits at once while its background child keeps stdout
    // open. With a limit the exit status counts and the output still to
    // come is given up: the call returns while the grandchild still runs
    // (waiting for the pipe would take the grandchild's 30 s, after which
    // it is gone and this fails).
    const std::string dir = temp_dir();
    const std::string pid_file = dir + "/pid";
    std::vector<std::string> argv = {"sh", "-c", "sleep 30 & echo $! > " + pid_file + "; echo hi"};
    int code = -1;
    std::string captured;
    EXPECT_EQ(platform::run_process(argv, 1000, &code, &captured), platform::Wait_Result::Exited);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(captured, "hi\n");
    const pid_t grandchild = read_pid(pid_file);
    EXPECT_TRUE(process_alive(grandchild)) << "the call waited for the pipe to close";
    if (process_alive(grandchild)) ::kill(grandchild, SIGKILL);

    // Without a limit the output is read to its end.
    argv = {"sh", "-c", "(sleep 0.2; echo late) & echo early"};
    captured.clear();
    EXPECT_EQ(platform::run_process(argv, -1, &code, &captured), platform::Wait_Result::Exited);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(captured, "early\nlate\n");
    std::filesystem::remove_all(dir);
}

TEST(Process, AZeroLimitCollectsTheOutputOfAChildThatHasEnded) {
    platform::Process p;
    platform::Spawn_Options options;
    options.capture_stdout = true;
    std::vector<std::string> echo = {"sh", "-c", "echo done"};
    ASSERT_TRUE(platform::process_spawn(echo, options, p));
    // Until the child has ended, without reaping it.
    siginfo_t info{};
    ASSERT_EQ(::waitid(P_PID, id_t(p.pid), &info, WEXITED | WNOWAIT), 0);
    int code = -1;
    std::string out;
    EXPECT_EQ(platform::process_wait(p, 0, &code, &out), platform::Wait_Result::Exited);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(out, "done\n");
}

TEST(Process, ChildrenDoNotInheritOurStandardStreams) {
    // Our console streams must not leak into started programs: their standard
    // error and input are /dev/null (output too, unless captured as here).
    for (const char* fd_link : {"/proc/self/fd/0", "/proc/self/fd/2"}) {
        SCOPED_TRACE(fd_link);
        std::vector<std::string> argv = {"readlink", fd_link};
        int code = -1;
        std::string captured;
        ASSERT_EQ(platform::run_process(argv, 10000, &code, &captured), platform::Wait_Result::Exited);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(captured, "/dev/null\n");
    }
}

TEST(Process, FindProgramUsesPath) {
    EXPECT_FALSE(platform::find_program("sh").empty());
    EXPECT_TRUE(platform::find_program("no-such-program-here").empty());
    EXPECT_TRUE(platform::find_program("").empty());
}

} // namespace
