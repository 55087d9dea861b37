#include "platform/platform.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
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
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (options.new_session) flags |= POSIX_SPAWN_SETSID;
    posix_spawnattr_setflags(&attr, flags);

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

// Reads one piece of the capture pipe; closes it at its end (or on an error).
void read_output(Process& p, std::string* captured) {
    char buf[4096];
    ssize_t n = ::read(p.stdout_fd, buf, sizeof buf);
    if (n > 0) {
        if (captured) captured->append(buf, size_t(n));
        return;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    ::close(p.stdout_fd);
    p.stdout_fd = -1;
}

// Takes what is in the pipe right now, at most 1 MiB, without waiting.
void read_ready_output(Process& p, std::string* captured) {
    size_t before = captured ? captured->size() : 0;
    for (int i = 0; i < 256 && p.stdout_fd >= 0; i++) {
        pollfd pfd{p.stdout_fd, POLLIN, 0};
        if (::poll(&pfd, 1, 0) <= 0) break;
        read_output(p, captured);
        if (captured && captured->size() - before >= (size_t(1) << 20)) break;
    }
}

// Milliseconds left until `deadline` (monotonic ns; negative: no limit, -1),
// rounded up so that a wait never ends just before it.
int remaining_ms(int64_t deadline) {
    if (deadline < 0) return -1;
    int64_t left = deadline - monotonic_ns();
    if (left <= 0) return 0;
    int64_t ms = (left + 999999) / 1000000;
    return ms > 1000000000 ? 1000000000 : int(ms);
}

} // namespace

Wait_Result process_wait(Process& p, int64_t timeout_ms, int* exit_code, std::string* captured) {
    if (p.pid <= 0) return Wait_Result::Failed;
    int64_t deadline = timeout_ms < 0 ? -1 : monotonic_ns() + timeout_ms * 1000000;
    // Readable when the child ends, so that one poll waits for output and the
    // end together. Without it (old kernels) the child is looked at every 10 ms.
    int pidfd = int(::syscall(SYS_pidfd_open, p.pid, 0));
    bool ended = false;
    bool failed = false;
    int status = 0;
    // The time limit holds for the whole call: after the child has ended,
    // its output is read until the pipe closes or the time is up (a
    // background grandchild may hold the pipe open much longer).
    for (;;) {
        if (!ended) {
            pid_t r = ::waitpid(p.pid, &status, WNOHANG);
            if (r == p.pid) {
                ended = true;
            } else if (r < 0 && errno != EINTR) {
                failed = true;
                break;
            }
        }
        if (ended && p.stdout_fd < 0) break;
        int wait = remaining_ms(deadline);
        if (wait == 0) break;
        pollfd fds[2];
        nfds_t count = 0;
        int output = -1;
        if (p.stdout_fd >= 0) {
            fds[count] = {p.stdout_fd, POLLIN, 0};
            output = int(count++);
        }
        if (!ended && pidfd >= 0) fds[count++] = {pidfd, POLLIN, 0};
        if (!ended && pidfd < 0 && (wait < 0 || wait > 10)) wait = 10;
        if (count == 0) {
            sleep_ms(wait);
            continue;
        }
        if (::poll(fds, count, wait) > 0 && output >= 0 && fds[output].revents != 0) read_output(p, captured);
    }
    if (pidfd >= 0) ::close(pidfd);
    if (!ended && !failed) return Wait_Result::Timed_Out;
    // What the child (or its children) wrote before the end of the wait.
    read_ready_output(p, captured);
    if (p.stdout_fd >= 0) {
        ::close(p.stdout_fd);
        p.stdout_fd = -1;
    }
    p.pid = -1;
    if (failed) return Wait_Result::Failed;
    if (WIFEXITED(status)) {
        if (exit_code) *exit_code = WEXITSTATUS(status);
        return Wait_Result::Exited;
    }
    if (exit_code) *exit_code = -1;
    return Wait_Result::Signaled;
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

void process_end_group(Process& p, int64_t grace_ms) {
    if (p.pid <= 0) return;
    // The child leads its group (a session of its own): the signal reaches
    // the helpers it started as well.
    ::kill(-p.pid, SIGTERM);
    const int64_t deadline = monotonic_ns() + grace_ms * 1000000;
    int status = 0;
    for (;;) {
        const pid_t r = ::waitpid(p.pid, &status, WNOHANG);
        if (r == p.pid || (r < 0 && errno != EINTR)) break;
        if (monotonic_ns() >= deadline) {
            ::kill(-p.pid, SIGKILL);
            while (::waitpid(p.pid, &status, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        sleep_ms(10);
    }
    // What is left of the group (a helper that outlived its parent) goes too.
    ::kill(-p.pid, SIGKILL);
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
