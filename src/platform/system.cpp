#include "platform/platform.h"
#include "platform/platform_internal.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <unistd.h>

namespace platform {

namespace {
std::vector<std::string> g_args;
volatile std::sig_atomic_t g_quit_signal = 0;
// The first quit signal's number, never cleared.
volatile std::sig_atomic_t g_first_quit_signal = 0;

extern "C" void note_quit_signal(int signal_number) {
    g_quit_signal = 1;
    if (!g_first_quit_signal) g_first_quit_signal = signal_number;
}
} // namespace

void install_quit_signal_handlers() {
    struct sigaction action {};
    action.sa_handler = note_quit_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal_number, &action, nullptr);
    // A closed reader of stdout or stderr (`| head`) makes writes fail with
    // EPIPE instead of ending the program; a file-size limit (`ulimit -f`)
    // makes a write past it fail with EFBIG, which the writer reports.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

int quit_signal_received() { return int(g_first_quit_signal); }

bool take_quit_signal() {
    if (!g_quit_signal) return false;
    g_quit_signal = 0;
    return true;
}

namespace {
std::string g_app_directory_override;
}

void set_app_directory(std::string_view folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
    g_app_directory_override = std::string(folder);
}

const std::string& get_app_directory() {
    if (!g_app_directory_override.empty()) return g_app_directory_override;
    static const std::string directory = [] {
        std::string path(4096, '\0');
        ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
        if (n <= 0) return std::string(".");
        path.resize(size_t(n));
        size_t slash = path.rfind('/');
        if (slash == std::string::npos) return std::string(".");
        if (slash == 0) return std::string("/");
        path.resize(slash);
        return path;
    }();
    return directory;
}

App_Folders choose_app_folders(std::string_view exe_folder, bool exe_folder_writable, std::string_view xdg_config_home,
                               std::string_view xdg_state_home, std::string_view home) {
    const std::string exe(exe_folder);
    if (exe_folder_writable) return {exe, exe};
    auto strip = [](std::string path) {
        while (path.size() > 1 && path.back() == '/') path.pop_back();
        return path;
    };
    auto under = [&](std::string_view xdg, std::string_view home_default) -> std::string {
        if (xdg.starts_with('/')) return strip(std::string(xdg)) + "/mirevale";
        if (home.starts_with('/')) return strip(std::string(home)) + "/" + std::string(home_default) + "/mirevale";
        return exe;
    };
    return {under(xdg_config_home, ".config"), under(xdg_state_home, ".local/state")};
}

const App_Folders& get_app_folders() {
    static const App_Folders folders = [] {
        auto env = [](const char* name) {
            const char* value = std::getenv(name);
            return std::string_view(value ? value : "");
        };
        const std::string& exe = get_app_directory();
        App_Folders chosen = choose_app_folders(exe, ::access(exe.c_str(), W_OK) == 0, env("XDG_CONFIG_HOME"),
                                                env("XDG_STATE_HOME"), env("HOME"));
        make_directory_recursive(chosen.config);
        make_directory_recursive(chosen.state);
        return chosen;
    }();
    return folders;
}

void set_args(int argc, char** argv) {
    g_args.clear();
    for (int i = 0; i < argc; i++) g_args.emplace_back(argv[i] ? argv[i] : "");
}

const std::vector<std::string>& get_args() { return g_args; }

Standard_Handles take_standard_handles() {
    for (int fd = 0; fd <= 2; fd++) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        // open returns the lowest free number, which is `fd` itself here
        // since the smaller ones are already open.
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
    return Standard_Handles{STDOUT_FILENO, STDERR_FILENO};
}

namespace {

// The monotonic time at which the kernel started the process, so start-up
// lines count the loading of the program as well: its start in clock ticks
// after boot (/proc/self/stat, field 22) against the boot-time clock now.
// The static initialisation's time where /proc cannot be read.
int64_t process_start_ns() {
    const int64_t now = monotonic_ns();
    FILE* f = std::fopen("/proc/self/stat", "r");
    if (!f) return now;
    char text[1024] = {};
    const size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    text[n] = 0;
    // The command name (field 2) may hold blanks and parentheses: fields
    // are counted from the last ')'.
    const char* p = std::strrchr(text, ')');
    unsigned long long start_ticks = 0;
    if (!p || std::sscanf(p + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d %llu",
                          &start_ticks) != 1)
        return now;
    const long ticks_per_second = ::sysconf(_SC_CLK_TCK);
    timespec boot{};
    if (ticks_per_second <= 0 || clock_gettime(CLOCK_BOOTTIME, &boot) != 0) return now;
    const int64_t boot_ns = int64_t(boot.tv_sec) * 1000000000 + boot.tv_nsec;
    const int64_t started_ns = int64_t(start_ticks) * (1000000000 / ticks_per_second);
    const int64_t elapsed = boot_ns - started_ns;
    // A value that makes no sense (a clock that differs) falls back.
    return elapsed >= 0 && elapsed < 60 * int64_t(1000000000) ? now - elapsed : now;
}

const int64_t g_start_ns = process_start_ns();

} // namespace

double seconds_since_start() { return double(monotonic_ns() - g_start_ns) / 1e9; }

int64_t monotonic_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

int64_t unix_time_ns() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

double unix_time_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

void sleep_ms(int64_t ms) {
    if (ms <= 0) return;
    timespec ts{time_t(ms / 1000), long(ms % 1000) * 1000000};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

uint64_t random_u64() {
    for (;;) {
        uint64_t v = 0;
        ssize_t n = ::getrandom(&v, sizeof v, 0);
        if (n == ssize_t(sizeof v) && v != 0) return v;
        if (n < 0 && errno != EINTR) {
            // No entropy source: fall back on the clocks rather than fail.
            v = uint64_t(unix_time_ns()) ^ (uint64_t(monotonic_ns()) * 0x9e3779b97f4a7c15ull);
            if (v != 0) return v;
        }
    }
}

int64_t memory_limit_bytes() {
    int64_t limit = INT64_MAX;
    if (FILE* f = std::fopen("/proc/meminfo", "r")) {
        char line[256];
        long long kib = 0;
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "MemAvailable: %lld kB", &kib) == 1) {
                if (kib > 0 && kib < INT64_MAX / 1024) limit = int64_t(kib) * 1024;
                break;
            }
        std::fclose(f);
    }
    struct rlimit as {};
    if (getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur != RLIM_INFINITY && as.rlim_cur < rlim_t(INT64_MAX))
        limit = std::min(limit, int64_t(as.rlim_cur));
    return limit;
}

std::vector<Thread_Entry> process_threads(bool names) {
    std::vector<Thread_Entry> out;
    DIR* dir = opendir("/proc/self/task");
    if (!dir) return out;
    while (const dirent* entry = readdir(dir)) {
        char* end = nullptr;
        const long id = std::strtol(entry->d_name, &end, 10);
        if (!end || *end != '\0' || id <= 0) continue;
        out.push_back({pid_t(id), names ? thread_name(pid_t(id)) : std::string()});
    }
    closedir(dir);
    std::sort(out.begin(), out.end(), [](const Thread_Entry& a, const Thread_Entry& b) { return a.id < b.id; });
    return out;
}

std::string thread_name(pid_t id) {
    // The file holds at most 15 bytes and a line feed.
    std::string name;
    if (!read_file_prefix("/proc/self/task/" + std::to_string(id) + "/comm", 64, name)) return {};
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
    return name;
}

} // namespace platform
