#include "platform/platform.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace platform {

std::string find_program(std::string_view name) {
    if (name.empty()) return {};
    if (name.find('/') != std::string_view::npos) {
        std::string p(name);
        return ::access(p.c_str(), X_OK) == 0 ? p : std::string();
    }
    const char* path = std::getenv("PATH");
    if (!path) return {};
    std::string_view rest = path;
    while (!rest.empty()) {
        size_t colon = rest.find(':');
        std::string_view dir = rest.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        if (dir.empty()) continue;
        std::string candidate = std::string(dir) + "/" + std::string(name);
        struct stat st{};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

bool process_spawn(std::span<const std::string> argv, const Spawn_Options& options, Process& out) {
    out = Process{};
    if (argv.empty() || argv[0].empty()) return false;

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    int pipe_fds[2] = {-1, -1};
    if (options.capture_stdout && ::pipe2(pipe_fds, O_CLOEXEC) != 0) return false;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (options.capture_stdout)
        posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The child starts with default signal handling and no blocked signals.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    int rc = options.search_path ? posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ)
                                 : posix_spawn(&pid, args[0], &actions, &attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (options.capture_stdout) ::close(pipe_fds[1]);
    if (rc != 0) {
        if (options.capture_stdout) ::close(pipe_fds[0]);
        return false;
    }
    out.pid = pid;
    out.stdout_fd = options.capture_stdout ? pipe_fds[0] : -1;
    return true;
}

namespace {

void drain(Process& p, std::string* captured, int timeout_ms) {
    if (p.stdout_fd < 0) return;
    pollfd pfd{p.stdout_fd, POLLIN, 0};
    if (::poll(&pfd, 1, timeout_ms) <= 0) return;
    char buf[4096];
    ssize_t n = ::read(p.stdout_fd, buf, sizeof buf);
    if (n > 0) {
        if (captured) captured->append(buf, size_t(n));
    } else if (n == 0) {
        ::close(p.stdout_fd);
        p.stdout_fd = -1;
    }
}

void close_output(Process& p, std::string* captured) {
    // Collect what the child wrote before it ended.
    while (p.stdout_fd >= 0) drain(p, captured, 0);
}

} // namespace

Wait_Result process_wait(Process& p, int64_t timeout_ms, int* exit_code, std::string* captured) {
    if (p.pid <= 0) return Wait_Result::Failed;
    int64_t deadline = timeout_ms < 0 ? -1 : monotonic_ns() + timeout_ms * 1000000;
    for (;;) {
        int status = 0;
        pid_t r = ::waitpid(p.pid, &status, WNOHANG);
        if (r == p.pid) {
            close_output(p, captured);
            p.pid = -1;
            if (WIFEXITED(status)) {
                if (exit_code) *exit_code = WEXITSTATUS(status);
                return Wait_Result::Exited;
            }
            if (exit_code) *exit_code = -1;
            return Wait_Result::Signaled;
        }
        if (r < 0 && errno != EINTR) {
            close_output(p, captured);
            p.pid = -1;
            return Wait_Result::Failed;
        }
        if (deadline >= 0 && monotonic_ns() >= deadline) return Wait_Result::Timed_Out;
        if (p.stdout_fd >= 0)
            drain(p, captured, 5);
        else
            sleep_ms(2);
    }
}

void process_kill(Process& p) {
    if (p.pid <= 0) return;
    ::kill(p.pid, SIGKILL);
    int status = 0;
    while (::waitpid(p.pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (p.stdout_fd >= 0) ::close(p.stdout_fd);
    p = Process{};
}

void process_detach(Process& p) {
    if (p.pid <= 0) return;
    if (p.stdout_fd >= 0) ::close(p.stdout_fd);
    pid_t pid = p.pid;
    p = Process{};
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

Wait_Result run_process(std::span<const std::string> argv, int64_t timeout_ms, int* exit_code,
                        std::string* captured_stdout) {
    Process p;
    Spawn_Options options;
    options.capture_stdout = captured_stdout != nullptr;
    if (!process_spawn(argv, options, p)) return Wait_Result::Failed;
    Wait_Result r = process_wait(p, timeout_ms, exit_code, captured_stdout);
    if (r == Wait_Result::Timed_Out) process_kill(p);
    return r;
}

} // namespace platform
