// The real program's window as a user sees it: the built-in default
// project in the viewport of a 1280 x 720 window on an X server, for each
// viewport quality (Low, and Medium, the default), the simulation playing
// with smooth UI off and on, or paused:
//   start s        from the program's start to its first UI frame;
//   fire s         from the program's start to the first look at the X
//                  server's screen (every 50 ms) whose viewport shows the
//                  fire's own pixels: at least 0.5 % of them flame-coloured
//                  (red well above blue, green above blue), where the
//                  empty scene's grey ground, dark sky and gizmos have
//                  about 0.1 %; "-" when it never showed. With
//                  --fresh-cache, the first launch's wait for the fire;
//   fire cpu       the main thread's CPU seconds at that look: the wait
//                  an otherwise idle machine would have, since the main
//                  thread runs the simulation, the driver's code
//                  generation and the UI in turn and, but for its waits on
//                  the program warm-up, is the launch's critical path;
//   viewport fps   render callbacks that ran the simulator's frame (step and
//                  viewport render) per second over the measured span
//                  (--seconds without input, after the warm-up); then come
//                  the key presses, then the clicks;
//   ui fps         UI frames per second (more than the viewport's while
//                  smooth UI runs UI frames inside the simulation, or while a
//                  paused scene keeps its image);
//   cpu ms/frame   the program's CPU time (all its threads, llvmpipe's
//                  included) per viewport frame over the measured span: on
//                  a machine shared with other work it moves far less than
//                  the frame rate, so it is the figure to compare builds by;
//   cpu ms/s       the same per second of the real clock (what a paused
//                  scene costs);
//   key ms         from the moment a key press is injected into the X
//                  server (xdotool, XTest) to the swap that shows what it
//                  changed: the first regular UI frame (not one run from
//                  inside the simulator's work) whose picture read the
//                  camera after the frame that served the key (a viewport
//                  frame set up after it, or one that took the moved camera
//                  in its render; the dumps are written just before their
//                  swap). Playing, the keypad's + zooms in
//                  and "g" posts "reset-camera" by turns (a reset of a
//                  camera left as it was would change nothing to show);
//                  paused, the keypad's + and - zoom in and out by turns. Mean and worst of the presses; it includes
//                  xdotool's own start (a few milliseconds);
//   palette ms     the same for Ctrl+Return, a change of the UI alone: to
//                  the first UI frame that shows the command palette (then
//                  Escape closes it);
//   clicks lost    of --clicks quick clicks (press and release at once, as
//                  xdotool sends them) on the Simulation menu over the
//                  viewport and then on its Reset item, those that did
//                  nothing: the menu did not open, or no "reset" was posted,
//                  within six UI frames written after xdotool sent it;
//   key detail     with --key-detail: for each key press, the time to the
//                  UI frame that served it and to the swap that showed it,
//                  and whether the serving frame ran inside the simulator's
//                  work, and inside which pass (the raymarch's bands);
//   steal          CPUs' worth of time the host took back from this
//                  machine (the steal field of /proc/stat) per second, from
//                  the measured span's start to the last click: on a shared
//                  virtual machine a case with steal well above 0 ran on
//                  fewer cores than it was given, so read it beside the rest;
//   zones          with --zones N: the N profiler zones that lasted
//                  longest, in milliseconds per profiler frame (one UI
//                  frame and its render callback; nested zones also count
//                  in their parents), over the frames of the measured span.
// The old programs' scripted runs may not know "real_mouse" and drop the
// X server's clicks: their "clicks lost" says nothing then.
// The program runs as a scripted run on the real clock (MIREVALE_TEST_SCRIPT
// with "wall_clock": true) that writes a state dump in every UI frame; the
// dumps carry the real time and the render-callback count. Each case is a
// fresh start (config.ini written first, so not a first start, home screen
// off); the first seconds (start-up, the first slow frames) are left out.
// With --fresh-cache every start gets an empty Mesa shader cache
// (MESA_SHADER_CACHE_DIR in a new folder), as on a new machine or after a
// driver update; without it the user's cache serves the programs.
//
// Run (the X server's screen is the window's size; no other window may hold
// the keyboard focus):
//   Xvfb :33 -screen 0 1280x720x24 -dpi 96 &
//   DISPLAY=:33 build/bench/app/bench_viewport_window [--seconds 20]
//       [--warm-up 8] [--presses 8] [--clicks 4] [--zones 12] [--fresh-cache]
//       [--key-detail]
//       [--case low-off] ... [--program old/mirevale --program new/mirevale]
// Cases: low-off, low-on, medium-off, medium-on, low-paused, medium-paused
// (all by default). Programs given with --program (default: this build's)
// take turns case by case, for old-against-new ratios from one run (a
// program may be a script that starts one pinned to some CPUs, e.g.
// `exec taskset -c 2-9 old/mirevale "$@"`, so builds compare on the same
// cores); each
// must know the script's "wall_clock" option and the dumps' "wall_time",
// "render_frames" and "texts". Nothing here asserts a time; the figures are
// for comparing builds run one after the other on the same machine (state
// the load average with them).

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "app/core/app.h"
#include "platform/platform.h"
#include "../host_steal.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

struct Bench_Case {
    const char* name;
    const char* quality_command; // null: the default quality (Medium)
    bool smooth_ui;
    bool paused = false;
};

constexpr Bench_Case bench_cases[] = {
    {"low-off", "set-viewport-quality-low", false},
    {"low-on", "set-viewport-quality-low", true},
    {"medium-off", nullptr, false},
    {"medium-on", nullptr, true},
    {"low-paused", "set-viewport-quality-low", false, true},
    {"medium-paused", nullptr, false, true},
};

// The keys pressed in turn and the commands they post. A paused scene
// needs keys that change the view every time.
struct Key_Press {
    const char* key; // xdotool's name
    const char* command;
};
// Playing, "g" (reset-camera) alternates with the keypad's + (a zoom), so
// every reset changes the view.
constexpr Key_Press playing_keys[] = {{"KP_Add", "camera-zoom-in"}, {"g", "reset-camera"}};
constexpr Key_Press paused_keys[] = {{"KP_Add", "camera-zoom-in"}, {"KP_Subtract", "camera-zoom-out"}};

struct Options {
    double seconds = 20;
    double warm_up = 8;
    int presses = 8;
    int zones = 0;
    int clicks = 4;
    bool fresh_cache = false;
    bool key_detail = false;
    std::vector<std::string> cases;
    std::vector<std::string> programs; // empty: the program of this build
};

struct Text_Rect {
    std::string text;
    double x = 0, y = 0, w = 0, h = 0;
};

struct Dump {
    double wall_time = 0;
    int64_t render_frames = 0;
    int64_t frame = 0;
    std::map<std::string, int64_t> posted; // postings so far, by command
    std::vector<Text_Rect> texts;
    std::vector<std::string> windows; // labels of the windows shown
    int32_t width = 0, height = 0;
    int32_t viewport[4] = {0, 0, 0, 0}; // the render view: x, y, width, height in window pixels
    int64_t profile_frame = 0;
    // Render callbacks that began a set-up; the older programs' dumps lack
    // it (-1): their viewport frames count instead.
    int64_t setups = -1;
    // Reads of the viewport's camera so far, and the read of the picture
    // shown; the older programs' dumps lack them (-1): their set-ups count.
    int64_t camera_reads = -1;
    int64_t shown_camera_read = -1;
    // A regular frame, not one run from inside the simulator's work. The
    // older programs' dumps do not say: a new profiler frame (one per
    // regular frame and its render callback) tells.
    bool regular = true;
    // Written while the render callback ran the set-up, step or render;
    // the older programs' dumps lack it.
    bool in_simulator_work = false;
    std::string yield_place; // the pass a nested frame ran inside, if any
    std::map<std::string, double> zones; // ms in that profiler frame
};

// Where a key press's time went: to the UI frame that served it, and from
// there to the swap that showed it.
struct Key_Timing {
    double served = 0, shown = 0; // seconds after the press
    bool served_nested = false, served_in_work = false;
    int64_t render_frames = 0; // viewport frames begun from the serving frame to the showing one
    std::string served_in_pass;
};

struct Result {
    bool ok = false;
    std::string error;
    double start_seconds = 0;
    double fire_seconds = -1; // negative: the fire never showed
    double fire_cpu_seconds = -1;
    double viewport_fps = 0, ui_fps = 0;
    double cpu_ms_per_frame = 0;  // per viewport frame; 0 without any
    double cpu_ms_per_second = 0; // of the real clock
    double steal = -1;            // CPUs taken by the host; negative: unknown
    std::vector<double> latencies; // seconds
    std::vector<Key_Timing> key_timings;
    std::vector<double> palette_latencies;
    int clicks = 0, clicks_lost = 0;
    int32_t width = 0, height = 0;
    std::map<std::string, double> zone_ms; // summed over `profile_frames`
    int64_t profile_frames = 0;
};

// Whether the newest frame `now` shows a picture that read the camera after
// the frame `at` (a render that took the camera again counts); the older
// programs: of a viewport frame set up (or begun) after it.
bool shows_change_of(const Dump& at, const Dump& now) {
    if (at.camera_reads >= 0 && now.shown_camera_read >= 0) return now.shown_camera_read > at.camera_reads;
    return now.render_frames > at.render_frames && (at.setups < 0 || now.setups > at.setups);
}

int64_t posted(const Dump& d, const std::string& command) {
    const auto it = d.posted.find(command);
    return it == d.posted.end() ? 0 : it->second;
}

const Text_Rect* find_text(const Dump& d, std::string_view text) {
    for (const Text_Rect& t : d.texts)
        if (t.text == text) return &t;
    return nullptr;
}
// Whether the window of that label was shown.
bool shown(const Dump& d, std::string_view label) {
    return std::find(d.windows.begin(), d.windows.end(), label) != d.windows.end();
}
// A menu's item: the text nearest the top (a palette lists the same names
// lower down).
const Text_Rect* menu_item(const Dump& d, std::string_view text) {
    const Text_Rect* found = nullptr;
    for (const Text_Rect& t : d.texts)
        if (t.text == text && (!found || t.y < found->y)) found = &t;
    return found;
}
// A click that has not acted after this many UI frames is lost (a click
// reaches the first frame after it, its effect is drawn in the next).
constexpr int64_t CLICK_FRAMES = 6;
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
    // The clicks come from the X server's pointer (xdotool).
    json script = {{"app_folder", folder}, {"wall_clock", true}, {"real_mouse", true}, {"max_frames", 4 * DUMP_FRAMES},
                   {"actions", actions}};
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
    const int64_t previous_profile_frame = out.profile_frame;
    out.wall_time = doc.value("wall_time", 0.0);
    out.render_frames = doc.value("render_frames", int64_t(0));
    out.frame = doc.value("frame", int64_t(0));
    out.posted.clear();
    out.texts.clear();
    out.profile_frame = doc.value("profile_frame", int64_t(0));
    out.setups = doc.value("setups", int64_t(-1));
    out.camera_reads = doc.value("camera_reads", int64_t(-1));
    out.shown_camera_read = doc.value("shown_camera_read", int64_t(-1));
    out.regular = doc.contains("nested") && doc["nested"].is_boolean() ? !doc["nested"].get<bool>()
                                                                       : out.profile_frame != previous_profile_frame;
    out.in_simulator_work = doc.value("in_simulator_work", false);
    out.yield_place = doc.contains("yield_place") && doc["yield_place"].is_string() ? doc["yield_place"].get<std::string>()
                                                                                   : std::string();
    out.windows.clear();
    if (doc.contains("windows") && doc["windows"].is_array())
        for (const json& w : doc["windows"])
            if (w.is_object() && w.contains("label") && w["label"].is_string())
                out.windows.push_back(w["label"].get<std::string>());
    out.zones.clear();
    if (doc.contains("zones") && doc["zones"].is_object())
        for (const auto& [name, ms] : doc["zones"].items())
            if (ms.is_number()) out.zones[name] = ms.get<double>();
    if (doc.contains("posted_commands") && doc["posted_commands"].is_array())
        for (const json& c : doc["posted_commands"])
            if (c.is_string()) out.posted[c.get<std::string>()]++;
    if (doc.contains("texts") && doc["texts"].is_array())
        for (const json& t : doc["texts"]) {
            if (!t.is_object() || !t.contains("text") || !t["text"].is_string() || !t.contains("rect") ||
                !t["rect"].is_array() || t["rect"].size() != 4)
                continue;
            const json& r = t["rect"];
            if (!r[0].is_number() || !r[1].is_number() || !r[2].is_number() || !r[3].is_number()) continue;
            out.texts.push_back({t["text"].get<std::string>(), r[0].get<double>(), r[1].get<double>(),
                                 r[2].get<double>(), r[3].get<double>()});
        }
    if (doc.contains("viewport") && doc["viewport"].is_array() && doc["viewport"].size() == 4)
        for (size_t k = 0; k < 4; k++)
            if (doc["viewport"][k].is_number_integer()) out.viewport[k] = doc["viewport"][k].get<int32_t>();
    if (doc.contains("window_size") && doc["window_size"].is_array() && doc["window_size"].size() == 2) {
        out.width = doc["window_size"][0].get<int32_t>();
        out.height = doc["window_size"][1].get<int32_t>();
    }
    return true;
}

// The process's CPU time (user and system, all threads) in milliseconds,
// from /proc; negative when it cannot be read. With `main_thread`, that of
// its main thread only.
double process_cpu_ms(int pid, bool main_thread = false) {
    std::string text;
    const std::string path = main_thread ? "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/stat"
                                         : "/proc/" + std::to_string(pid) + "/stat";
    if (!platform::read_entire_file(path, text)) return -1;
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

// Whether the screen's pixels in the viewport of `d` show the fire: at
// least 0.5 % of them flame-coloured. The window fills the X server's
// screen from its top-left corner (see "Run" above), so window pixels are
// screen pixels.
bool viewport_shows_fire(const Dump& d) {
    const int32_t x = d.viewport[0], y = d.viewport[1], w = d.viewport[2], h = d.viewport[3];
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384) return false;
    std::vector<uint8_t> rgba;
    if (!platform::capture_screen_rgba(x, y, w, h, rgba)) return false;
    int64_t flame = 0;
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
        const int r = rgba[i], g = rgba[i + 1], b = rgba[i + 2];
        if (r - b >= 24 && g - b >= 8) flame++;
    }
    return flame * 200 >= int64_t(w) * int64_t(h);
}

// Looks at the screen for the fire at most every 50 ms until it shows.
struct Fire_Watch {
    int pid = 0;
    double spawned = 0;     // unix seconds
    double last_look = 0;
    double seconds = -1;    // from the start to the look that saw it
    double cpu_seconds = -1; // the main thread's CPU time then
};

void watch_fire(Fire_Watch& watch, const Dump& newest) {
    if (watch.seconds >= 0 || newest.viewport[2] <= 0) return;
    const double now = platform::unix_time_seconds();
    if (now - watch.last_look < 0.05) return;
    watch.last_look = now;
    if (!viewport_shows_fire(newest)) return;
    watch.seconds = platform::unix_time_seconds() - watch.spawned;
    const double cpu_ms = process_cpu_ms(watch.pid, true);
    if (cpu_ms >= 0) watch.cpu_seconds = cpu_ms / 1000;
}

bool run_tool(const std::vector<std::string>& argv) {
    int exit_code = -1;
    return platform::run_process(argv, 10'000, &exit_code) == platform::Wait_Result::Exited && exit_code == 0;
}

// Moves the pointer to the middle of a text of the newest frame and clicks
// there at once (press and release in one go).
bool click_text(const Text_Rect& t) {
    const std::string x = std::to_string(int(t.x + t.w / 2)), y = std::to_string(int(t.y + t.h / 2));
    return run_tool({"xdotool", "search", "--onlyvisible", "--name", "Mirevale", "mousemove", "--window", "%1", x, y,
                     "click", "1"});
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
                               (c.smooth_ui ? "true" : "false") + "\nplay_on_load = " + (c.paused ? "false" : "true") +
                               "\n";
    if (!write_text(folder + "/config.ini", config) || !write_text(folder + "/script.json", script_text(folder, c))) {
        result.error = "could not write the run's files";
        return result;
    }
    // A fresh shader cache is a folder of the run's own (on disk, as the
    // user's cache is).
    const std::string shader_cache = std::string("/tmp/mv-bench-shader-cache-") + std::to_string(getpid());
    if (options.fresh_cache) {
        std::error_code error;
        fs::remove_all(shader_cache, error);
        fs::create_directories(shader_cache, error);
        setenv("MESA_SHADER_CACHE_DIR", shader_cache.c_str(), 1);
    }
    setenv("MIREVALE_TEST_SCRIPT", (folder + "/script.json").c_str(), 1);
    platform::Process process;
    const std::vector<std::string> argv = {exe, "--nosplash"};
    const double spawned = platform::unix_time_seconds();
    const bool started = platform::process_spawn(argv, {}, process);
    unsetenv("MIREVALE_TEST_SCRIPT");
    if (options.fresh_cache) unsetenv("MESA_SHADER_CACHE_DIR");
    if (!started) {
        result.error = "could not start " + exe;
        return result;
    }

    int64_t next = 0;
    Dump last;
    Fire_Watch fire{process.pid, spawned};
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
            watch_fire(fire, last);
            if (take()) return true;
            int exit_code = 0;
            if (platform::process_wait(process, 0, &exit_code) != platform::Wait_Result::Timed_Out) return false;
            platform::sleep_ms(2);
        }
        return false;
    };
    // Takes dumps until `done` holds for the newest, or `frames` frames whose
    // dumps were written at or after `sent` (unix seconds) have not shown it.
    // Counted from when the input was sent, not from the newest dump taken
    // before: at display rate the program runs several frames while
    // xdotool itself starts, and those frames cannot have seen the input.
    // False then, or when the program stopped.
    auto wait_frames = [&](double sent, int64_t frames, const std::function<bool()>& done) {
        int64_t seen = 0;
        while (!done()) {
            if (seen >= frames || !next_dump(60)) return false;
            if (last.wall_time >= sent) seen++;
        }
        return true;
    };
    // Takes dumps until `done` holds for the newest, or `limit_seconds` pass.
    auto wait_for = [&](double limit_seconds, const std::function<bool()>& done) {
        const double give_up = platform::unix_time_seconds() + limit_seconds;
        while (!done()) {
            const double left = give_up - platform::unix_time_seconds();
            if (left <= 0 || !next_dump(left)) return false;
        }
        return true;
    };

    // Start-up, then the warm-up span.
    if (!next_dump(300)) result.error = "the program showed no frame";
    result.start_seconds = last.wall_time - spawned;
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
    const bench_support::Steal_Span steal_span = bench_support::begin_steal_span();
    measuring = true;
    counted_profile_frame = first.profile_frame;
    result.width = first.width;
    result.height = first.height;
    // The frame rates and CPU time over a span without input.
    while (result.error.empty() && last.wall_time - first.wall_time < options.seconds)
        if (!next_dump(60)) result.error = "the program stopped while measured";
    if (result.error.empty()) {
        const double span = last.wall_time - first.wall_time;
        result.viewport_fps = double(last.render_frames - first.render_frames) / span;
        result.ui_fps = double(last.frame - first.frame) / span;
        const double cpu_ms = process_cpu_ms(process.pid);
        const int64_t frames = last.render_frames - first.render_frames;
        if (first_cpu_ms >= 0 && cpu_ms >= 0) {
            if (frames > 0) result.cpu_ms_per_frame = (cpu_ms - first_cpu_ms) / double(frames);
            result.cpu_ms_per_second = (cpu_ms - first_cpu_ms) / span;
        }
    }
    measuring = false;
    const std::span<const Key_Press> keys = c.paused ? std::span<const Key_Press>(paused_keys) : playing_keys;
    for (int press = 0; result.error.empty() && press < options.presses; press++) {
        // A press at a moment unrelated to the frames, then the frame that
        // served it, then the first frame after a viewport frame begun
        // after that one.
        platform::sleep_ms(pause_ms(random));
        while (take()) {
        }
        const Key_Press& k = keys[size_t(press) % keys.size()];
        const int64_t served = posted(last, k.command);
        const double pressed = platform::unix_time_seconds();
        if (!run_tool({"xdotool", "key", k.key})) {
            result.error = "xdotool could not press the key";
            break;
        }
        if (!wait_for(60, [&] { return posted(last, k.command) > served; })) {
            result.error = "no frame served the key press";
            break;
        }
        const Dump at = last;
        if (!wait_for(60, [&] { return last.regular && shows_change_of(at, last); })) {
            result.error = "no viewport frame followed the key press";
            break;
        }
        result.latencies.push_back(last.wall_time - pressed);
        result.key_timings.push_back({at.wall_time - pressed, last.wall_time - pressed, !at.regular, at.in_simulator_work,
                                      last.render_frames - at.render_frames, at.yield_place});
    }
    auto palette_shown = [&] { return shown(last, "Command Palette"); };
    for (int press = 0; result.error.empty() && press < options.presses; press++) {
        platform::sleep_ms(pause_ms(random));
        while (take()) {
        }
        const double pressed = platform::unix_time_seconds();
        if (!run_tool({"xdotool", "key", "ctrl+Return"})) {
            result.error = "xdotool could not press the key";
            break;
        }
        if (!wait_for(60, palette_shown)) {
            result.error = "the command palette did not open";
            break;
        }
        result.palette_latencies.push_back(last.wall_time - pressed);
        // Closed for a few frames in a row.
        if (!run_tool({"xdotool", "key", "Escape"}) ||
            !wait_for(60, [&, closed = 0]() mutable { return (closed = palette_shown() ? 0 : closed + 1) >= 3; })) {
            result.error = "the command palette did not close";
            break;
        }
    }
    if (result.error.empty()) {
        // Quick clicks: the menu over the viewport, then its Reset item.
        // Each starts once the frames show the menu closed (the frame that
        // posts "reset" still draws it), so no frame from before the click
        // passes for its answer.
        for (int i = 0; i < options.clicks && result.error.empty(); i++) {
            platform::sleep_ms(pause_ms(random));
            while (take()) {
            }
            if (!wait_for(60, [&] { return !shown(last, "Simulation"); })) {
                result.error = "the Simulation menu did not close";
                break;
            }
            const Text_Rect* menu = find_text(last, "Simulation");
            if (!menu) {
                result.error = "no Simulation menu to click";
                break;
            }
            const int64_t resets = posted(last, "reset");
            result.clicks += 2;
            if (!click_text(*menu)) {
                result.error = "xdotool could not click";
                break;
            }
            const double sent = platform::unix_time_seconds();
            if (!wait_frames(sent, CLICK_FRAMES, [&] { return shown(last, "Simulation") && menu_item(last, "Reset"); })) {
                result.clicks_lost += 2; // the item could not be clicked either
                continue;
            }
            if (!click_text(*menu_item(last, "Reset"))) {
                result.error = "xdotool could not click";
                break;
            }
            const double item_sent = platform::unix_time_seconds();
            if (!wait_frames(item_sent, CLICK_FRAMES, [&] { return posted(last, "reset") > resets; })) {
                result.clicks_lost += 1;
                run_tool({"xdotool", "key", "Escape"});
            }
        }
        result.ok = result.error.empty();
        result.steal = bench_support::steal_cpus_since(steal_span);
    }

    result.fire_seconds = fire.seconds;
    result.fire_cpu_seconds = fire.cpu_seconds;
    // The quit signal closes the program as the window's close would.
    kill(process.pid, SIGTERM);
    int exit_code = 0;
    if (platform::process_wait(process, 60'000, &exit_code) == platform::Wait_Result::Timed_Out)
        platform::process_kill(process);
    std::error_code error;
    fs::remove_all(folder, error);
    if (options.fresh_cache) fs::remove_all(shader_cache, error);
    return result;
}

struct Mean_Worst {
    double mean_ms = 0, worst_ms = 0;
};
Mean_Worst mean_worst(const std::vector<double>& seconds) {
    Mean_Worst m;
    for (double l : seconds) {
        m.mean_ms += 1000 * l / double(seconds.size());
        m.worst_ms = std::max(m.worst_ms, 1000 * l);
    }
    return m;
}

void print_row(const Bench_Case& c, size_t program, const Result& r) {
    const Mean_Worst key = mean_worst(r.latencies), palette = mean_worst(r.palette_latencies);
    const std::string window = std::to_string(r.width) + "x" + std::to_string(r.height);
    const std::string clicks = std::to_string(r.clicks_lost) + "/" + std::to_string(r.clicks);
    char steal[16] = "?";
    if (r.steal >= 0) std::snprintf(steal, sizeof steal, "%.2f", r.steal);
    char fire[16] = "-", fire_cpu[16] = "-";
    if (r.fire_seconds >= 0) std::snprintf(fire, sizeof fire, "%.1f", r.fire_seconds);
    if (r.fire_cpu_seconds >= 0) std::snprintf(fire_cpu, sizeof fire_cpu, "%.1f", r.fire_cpu_seconds);
    std::printf("%-13s %7zu %9s %7.1f %6s %8s %13.2f %7.2f %13.0f %9.0f %8.0f %9.0f %10.0f %13.0f %8zu %11s %6s\n", c.name,
                program, window.c_str(), r.start_seconds, fire, fire_cpu, r.viewport_fps, r.ui_fps, r.cpu_ms_per_frame,
                r.cpu_ms_per_second, key.mean_ms, key.worst_ms, palette.mean_ms, palette.worst_ms, r.latencies.size(),
                clicks.c_str(), steal);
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

void print_key_timings(const Result& r) {
    std::printf("    keys: served ms, shown ms, viewport frames begun in between, the serving frame (nested:\n"
                "    inside the render callback; work: during the set-up, step or render; then the pass it ran\n"
                "    inside)\n");
    for (const Key_Timing& k : r.key_timings)
        std::printf("    %8.0f %8.0f %3lld  %s%s%s%s\n", 1000 * k.served, 1000 * k.shown,
                    static_cast<long long>(k.render_frames), k.served_nested ? "nested" : "regular",
                    k.served_in_work ? " work" : "", k.served_in_pass.empty() ? "" : " ",
                    k.served_in_pass.c_str());
}

bool parse_options(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; i++) {
        const std::string_view a = argv[i];
        const bool has_value = i + 1 < argc;
        if (a == "--seconds" && has_value) options.seconds = std::atof(argv[++i]);
        else if (a == "--warm-up" && has_value) options.warm_up = std::atof(argv[++i]);
        else if (a == "--presses" && has_value) options.presses = std::atoi(argv[++i]);
        else if (a == "--zones" && has_value) options.zones = std::atoi(argv[++i]);
        else if (a == "--clicks" && has_value) options.clicks = std::atoi(argv[++i]);
        else if (a == "--fresh-cache") options.fresh_cache = true;
        else if (a == "--key-detail") options.key_detail = true;
        else if (a == "--case" && has_value) options.cases.emplace_back(argv[++i]);
        else if (a == "--program" && has_value) options.programs.emplace_back(argv[++i]);
        else return false;
    }
    return options.seconds > 0 && options.warm_up >= 0 && options.presses > 0 && options.clicks >= 0;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse_options(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: %s [--seconds S] [--warm-up S] [--presses N] [--clicks N] [--zones N] [--fresh-cache] [--key-detail] "
                     "[--case NAME]... [--program PATH]...\n",
                     argv[0]);
        return 2;
    }
    if (!std::getenv("DISPLAY") || platform::find_program("xdotool").empty()) {
        std::fprintf(stderr, "bench_viewport_window: needs an X server in DISPLAY (Xvfb) and xdotool\n");
        return 2;
    }
    if (options.programs.empty()) options.programs.push_back(MV_MIREVALE_EXE);
    for (size_t p = 0; p < options.programs.size(); p++) std::printf("program %zu: %s\n", p, options.programs[p].c_str());
    std::printf("shader cache: %s\n", options.fresh_cache ? "fresh (empty at each start)" : "warm");
    std::printf("%-13s %7s %9s %7s %6s %8s %13s %7s %13s %9s %8s %9s %10s %13s %8s %11s %6s\n", "case", "program", "window",
                "start s", "fire s", "fire cpu", "viewport fps", "ui fps", "cpu ms/frame", "cpu ms/s", "key ms", "key worst", "palette ms",
                "palette worst", "presses", "clicks lost", "steal");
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
                if (options.key_detail) print_key_timings(r);
            }
            else std::printf("%-13s %7zu failed: %s\n", c.name, p, r.error.c_str());
            failures += r.ok ? 0 : 1;
            std::fflush(stdout);
        }
    }
    return failures == 0 ? 0 : 1;
}
