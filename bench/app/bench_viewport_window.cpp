// The real program's window as a user sees it: the built-in default
// project in the viewport of a 1280 x 720 window on an X server, the
// simulation playing, for each viewport quality (Low, and Medium, the
// default) with smooth UI off and on:
//   viewport fps   render callbacks (simulation step + viewport frame) per
//                  second over the measured span;
//   ui fps         UI frames per second (more than the viewport's while
//                  smooth UI runs UI frames inside the simulation);
//   cpu ms/frame   the program's CPU time (all its threads, llvmpipe's
//                  included) per viewport frame over the measured span: on
//                  a machine shared with other work it moves far less than
//                  the frame rate, so it is the figure to compare builds by;
//   key latency    from the moment a key press is injected into the X
//                  server (xdotool, XTest) to the swap of the first UI frame
//                  that served it ("g", posting "reset-camera"): mean and
//                  worst of the presses. It includes xdotool's own start
//                  (a few milliseconds).
//   zones          with --zones N: the N profiler zones that lasted
//                  longest, in milliseconds per profiler frame (one UI
//                  frame and its render callback; nested zones also count
//                  in their parents), over the frames of the measured span.
// The program runs as a scripted run on the real clock (MIREVALE_TEST_SCRIPT
// with "wall_clock": true) that writes a state dump in every UI frame; the
// dumps carry the real time and the render-callback count. Each case is a
// fresh start (config.ini written first, so not a first start, home screen
// off); the first seconds (start-up, the first slow frames) are left out.
//
// Run (the X server's screen is the window's size; no other window may hold
// the keyboard focus):
//   Xvfb :33 -screen 0 1280x720x24 -dpi 96 &
//   DISPLAY=:33 build/bench/app/bench_viewport_window [--seconds 20]
//       [--warm-up 8] [--presses 8] [--zones 12] [--case low-off] ...
//       [--program old/mirevale --program new/mirevale]
// Cases: low-off, low-on, medium-off, medium-on (all by default). Programs
// given with --program (default: this build's) take turns case by case, for
// old-against-new ratios from one run; each must know the script's
// "wall_clock" option and the dumps' "wall_time" and "render_frames". Nothing
// here asserts a time; the figures are for comparing builds run one after
// the other on the same machine (state the load average with them).

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "app/core/app.h"
#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

struct Bench_Case {
    const char* name;
    const char* quality_command; // null: the default quality (Medium)
    bool smooth_ui;
};

constexpr Bench_Case bench_cases[] = {
    {"low-off", "set-viewport-quality-low", false},
    {"low-on", "set-viewport-quality-low", true},
    {"medium-off", nullptr, false},
    {"medium-on", nullptr, true},
};

struct Options {
    double seconds = 20;
    double warm_up = 8;
    int presses = 8;
    int zones = 0;
    std::vector<std::string> cases;
    std::vector<std::string> programs; // empty: the program of this build
};

struct Dump {
    double wall_time = 0;
    int64_t render_frames = 0;
    int64_t frame = 0;
    int64_t served = 0; // "reset-camera" postings so far
    int32_t width = 0, height = 0;
    int64_t profile_frame = 0;
    std::map<std::string, double> zones; // ms in that profiler frame
};

struct Result {
    bool ok = false;
    std::string error;
    double viewport_fps = 0, ui_fps = 0;
    double cpu_ms_per_frame = 0;
    std::vector<double> latencies; // seconds
    int32_t width = 0, height = 0;
    std::map<std::string, double> zone_ms; // summed over `profile_frames`
    int64_t profile_frames = 0;
};

constexpr const char* SERVED_COMMAND = "reset-camera";
constexpr const char* PRESSED_KEY = "g";
// Dumps written ahead of the driver; the run ends long before it plays them all.
constexpr int64_t DUMP_FRAMES = 200'000;

bool write_text(const std::string& path, const std::string& text) {
    return platform::write_file_atomic(path, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

std::string dump_path(const std::string& folder, int64_t i) { return folder + "/dump-" + std::to_string(i) + ".json"; }

// The scripted run: the quality command, then a dump in every frame.
std::string script_text(const std::string& folder, const Bench_Case& c) {
    json actions = json::array();
    if (c.quality_command) actions.push_back({{"do", "command"}, {"name", c.quality_command}});
    actions.push_back({{"do", "frames"}, {"count", 2}});
    // A dump action ends its frame's actions: one dump per frame.
    for (int64_t i = 0; i < DUMP_FRAMES; i++) actions.push_back({{"do", "dump"}, {"path", dump_path(folder, i)}});
    json script = {{"app_folder", folder}, {"wall_clock", true}, {"max_frames", 4 * DUMP_FRAMES}, {"actions", actions}};
    return script.dump();
}

// The next dump once written (atomically), read and removed; false while
// it is not there yet.
bool take_dump(const std::string& folder, int64_t i, Dump& out) {
    const std::string path = dump_path(folder, i);
    std::string text;
    if (!platform::file_exists(path) || !platform::read_entire_file(path, text)) return false;
    json doc = json::parse(text, nullptr, false);
    std::error_code error;
    fs::remove(path, error);
    if (doc.is_discarded() || !doc.is_object()) return false;
    out.wall_time = doc.value("wall_time", 0.0);
    out.render_frames = doc.value("render_frames", int64_t(0));
    out.frame = doc.value("frame", int64_t(0));
    out.served = 0;
    out.profile_frame = doc.value("profile_frame", int64_t(0));
    out.zones.clear();
    if (doc.contains("zones") && doc["zones"].is_object())
        for (const auto& [name, ms] : doc["zones"].items())
            if (ms.is_number()) out.zones[name] = ms.get<double>();
    if (doc.contains("posted_commands") && doc["posted_commands"].is_array())
        for (const json& c : doc["posted_commands"])
            if (c.is_string() && c.get<std::string>() == SERVED_COMMAND) out.served++;
    if (doc.contains("window_size") && doc["window_size"].is_array() && doc["window_size"].size() == 2) {
        out.width = doc["window_size"][0].get<int32_t>();
        out.height = doc["window_size"][1].get<int32_t>();
    }
    return true;
}

// The process's CPU time (user and system, all threads) in milliseconds,
// from /proc; negative when it cannot be read.
double process_cpu_ms(int pid) {
    std::string text;
    if (!platform::read_entire_file("/proc/" + std::to_string(pid) + "/stat", text)) return -1;
    // The fields after the command name, which ends at the last ')'.
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::vector<std::string> fields;
    size_t at = close + 2;
    while (at < text.size() && fields.size() < 15) {
        const size_t end = std::min(text.find(' ', at), text.size());
        fields.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    if (fields.size() < 13) return -1;
    // Fields 14 and 15 of the line (utime, stime): 12 and 13 after the name.
    const double ticks = std::atof(fields[11].c_str()) + std::atof(fields[12].c_str());
    return 1000.0 * ticks / double(sysconf(_SC_CLK_TCK));
}

bool run_tool(const std::vector<std::string>& argv) {
    int exit_code = -1;
    return platform::run_process(argv, 10'000, &exit_code) == platform::Wait_Result::Exited && exit_code == 0;
}

Result run_case(const std::string& exe, const Bench_Case& c, const Options& options) {
    Result result;
    // The dumps go to memory where it can: every frame writes one, and on a
    // disk its atomic write (two fsyncs) would weigh on the UI frames.
    char in_memory[] = "/dev/shm/mv-bench-window-XXXXXX";
    char on_disk[] = "/tmp/mv-bench-window-XXXXXX";
    const char* made = mkdtemp(in_memory);
    if (!made) made = mkdtemp(on_disk);
    if (!made) {
        result.error = "no temporary folder";
        return result;
    }
    const std::string folder = made;
    const std::string config = std::string("[General]\nversion = ") + app::VERSION_TEXT +
                               "\nshow_preset_browser = false\nenable_smooth_ui = " +
                               (c.smooth_ui ? "true" : "false") + "\n";
    if (!write_text(folder + "/config.ini", config) || !write_text(folder + "/script.json", script_text(folder, c))) {
        result.error = "could not write the run's files";
        return result;
    }
    setenv("MIREVALE_TEST_SCRIPT", (folder + "/script.json").c_str(), 1);
    platform::Process process;
    const std::vector<std::string> argv = {exe, "--nosplash"};
    if (!platform::process_spawn(argv, {}, process)) {
        result.error = "could not start " + exe;
        return result;
    }
    unsetenv("MIREVALE_TEST_SCRIPT");

    int64_t next = 0;
    Dump last;
    // The zones of each profiler frame once, while measuring (several UI
    // frames of smooth UI can fall into one profiler frame).
    bool measuring = false;
    int64_t counted_profile_frame = 0;
    auto take = [&] {
        if (!take_dump(folder, next, last)) return false;
        next++;
        if (measuring && last.profile_frame > counted_profile_frame) {
            counted_profile_frame = last.profile_frame;
            result.profile_frames++;
            for (const auto& [name, ms] : last.zones) result.zone_ms[name] += ms;
        }
        return true;
    };
    // Blocks until the next dump arrives (or the program ends: false).
    auto next_dump = [&](double limit_seconds) {
        const double give_up = platform::unix_time_seconds() + limit_seconds;
        while (platform::unix_time_seconds() < give_up) {
            if (take()) return true;
            int exit_code = 0;
            if (platform::process_wait(process, 0, &exit_code) != platform::Wait_Result::Timed_Out) return false;
            platform::sleep_ms(2);
        }
        return false;
    };

    // Start-up, then the warm-up span.
    if (!next_dump(120)) result.error = "the program showed no frame";
    const double warm_until = last.wall_time + options.warm_up;
    while (result.error.empty() && last.wall_time < warm_until)
        if (!next_dump(60)) result.error = "the program stopped during the warm-up";
    if (result.error.empty() &&
        !run_tool({"xdotool", "search", "--sync", "--onlyvisible", "--name", "Mirevale", "windowfocus", "--sync"}))
        result.error = "xdotool could not focus the window";

    std::mt19937 random(7);
    std::uniform_int_distribution<int> pause_ms(50, 400);
    const Dump first = last;
    const double first_cpu_ms = process_cpu_ms(process.pid);
    measuring = true;
    counted_profile_frame = first.profile_frame;
    result.width = first.width;
    result.height = first.height;
    while (result.error.empty() &&
           (last.wall_time - first.wall_time < options.seconds || int(result.latencies.size()) < options.presses)) {
        // A press at a moment unrelated to the frames, then the frame that served it.
        platform::sleep_ms(pause_ms(random));
        while (take()) {
        }
        const int64_t served = last.served;
        const double pressed = platform::unix_time_seconds();
        if (!run_tool({"xdotool", "key", PRESSED_KEY})) {
            result.error = "xdotool could not press the key";
            break;
        }
        while (result.error.empty() && last.served <= served)
            if (!next_dump(60)) result.error = "no frame served the key press";
        if (result.error.empty()) result.latencies.push_back(last.wall_time - pressed);
    }
    if (result.error.empty()) {
        const double span = last.wall_time - first.wall_time;
        result.viewport_fps = double(last.render_frames - first.render_frames) / span;
        result.ui_fps = double(last.frame - first.frame) / span;
        const double cpu_ms = process_cpu_ms(process.pid);
        const int64_t frames = last.render_frames - first.render_frames;
        if (first_cpu_ms >= 0 && cpu_ms >= 0 && frames > 0) result.cpu_ms_per_frame = (cpu_ms - first_cpu_ms) / double(frames);
        result.ok = true;
    }

    // The quit signal closes the program as the window's close would.
    kill(process.pid, SIGTERM);
    int exit_code = 0;
    if (platform::process_wait(process, 60'000, &exit_code) == platform::Wait_Result::Timed_Out)
        platform::process_kill(process);
    std::error_code error;
    fs::remove_all(folder, error);
    return result;
}

void print_row(const Bench_Case& c, size_t program, const Result& r) {
    double sum = 0, worst = 0;
    for (double l : r.latencies) {
        sum += l;
        worst = std::max(worst, l);
    }
    const std::string window = std::to_string(r.width) + "x" + std::to_string(r.height);
    std::printf("%-11s %7zu %9s %13.2f %7.2f %13.0f %12.0f %13.0f %8zu\n", c.name, program, window.c_str(),
                r.viewport_fps, r.ui_fps, r.cpu_ms_per_frame, 1000 * sum / double(r.latencies.size()), 1000 * worst, r.latencies.size());
}

void print_zones(const Result& r, int count) {
    if (count <= 0 || r.profile_frames == 0) return;
    std::vector<std::pair<double, std::string>> zones;
    for (const auto& [name, ms] : r.zone_ms) zones.emplace_back(ms / double(r.profile_frames), name);
    std::sort(zones.begin(), zones.end(), std::greater<>());
    zones.resize(std::min(zones.size(), size_t(count)));
    std::printf("    zones, ms per profiler frame (%lld frames):\n", static_cast<long long>(r.profile_frames));
    for (const auto& [ms, name] : zones) std::printf("    %10.1f  %s\n", ms, name.c_str());
}

bool parse_options(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; i++) {
        const std::string_view a = argv[i];
        const bool has_value = i + 1 < argc;
        if (a == "--seconds" && has_value) options.seconds = std::atof(argv[++i]);
        else if (a == "--warm-up" && has_value) options.warm_up = std::atof(argv[++i]);
        else if (a == "--presses" && has_value) options.presses = std::atoi(argv[++i]);
        else if (a == "--zones" && has_value) options.zones = std::atoi(argv[++i]);
        else if (a == "--case" && has_value) options.cases.emplace_back(argv[++i]);
        else if (a == "--program" && has_value) options.programs.emplace_back(argv[++i]);
        else return false;
    }
    return options.seconds > 0 && options.warm_up >= 0 && options.presses > 0;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse_options(argc, argv, options)) {
        std::fprintf(stderr, "usage: %s [--seconds S] [--warm-up S] [--presses N] [--zones N] [--case NAME]... [--program PATH]...\n",
                     argv[0]);
        return 2;
    }
    if (!std::getenv("DISPLAY") || platform::find_program("xdotool").empty()) {
        std::fprintf(stderr, "bench_viewport_window: needs an X server in DISPLAY (Xvfb) and xdotool\n");
        return 2;
    }
    if (options.programs.empty()) options.programs.push_back(MV_MIREVALE_EXE);
    for (size_t p = 0; p < options.programs.size(); p++) std::printf("program %zu: %s\n", p, options.programs[p].c_str());
    std::printf("%-11s %7s %9s %13s %7s %13s %12s %13s %8s\n", "case", "program", "window", "viewport fps", "ui fps",
                "cpu ms/frame", "key mean ms", "key worst ms", "presses");
    int failures = 0;
    for (const Bench_Case& c : bench_cases) {
        if (!options.cases.empty() &&
            std::find(options.cases.begin(), options.cases.end(), std::string(c.name)) == options.cases.end())
            continue;
        // The programs take turns case by case, so a change of the machine's
        // load falls on all of them alike.
        for (size_t p = 0; p < options.programs.size(); p++) {
            const Result r = run_case(options.programs[p], c, options);
            if (r.ok) {
                print_row(c, p, r);
                print_zones(r, options.zones);
            }
            else std::printf("%-11s %7zu failed: %s\n", c.name, p, r.error.c_str());
            failures += r.ok ? 0 : 1;
            std::fflush(stdout);
        }
    }
    return failures == 0 ? 0 : 1;
}
