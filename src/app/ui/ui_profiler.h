#pragma once
// The "Profiler" window: the CPU and GPU zones the toolkit's profiler
// recorded for one frame, per thread, as flame graphs. A bar's tooltip has
// its duration, the mean and standard deviation over its last samples and
// its source location; a click zooms into the bar, the arrow (or the
// command "ui-profiler-up-parent") zooms out a level; Ctrl+click opens the
// source line in an external editor, started detached.

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "qui2/qprofiler/qprofiler.h"
#include "qui2/qui.h"

namespace app {

inline constexpr uint32_t PROFILER_HISTORY = 128;
inline constexpr uint32_t PROFILER_MIN_FRAME_OFFSET = 4;
inline constexpr uint32_t PROFILER_MAX_FRAME_OFFSET = 62;

struct Node_History {
    std::array<int64_t, PROFILER_HISTORY> cpu{}; // nanoseconds, a ring
    std::array<int64_t, PROFILER_HISTORY> gpu{}; // same slots
    uint32_t index = 0;                          // slot of the next sample
    uint32_t count = 0;                          // samples held
    int64_t last_frame = 0;                      // frame number of the newest sample
};

struct Profiler_Window_State {
    uint64_t focus_id = 0;
    uint64_t focus_kind = 0; // 0: picked in a CPU section, 1: in a GPU section
    uint32_t viewing_frame_offset = 0;
    std::unordered_map<uint64_t, Node_History> node_history;
};

Profiler_Window_State& profiler_window_state();

// The ring slot shown: `offset` steps back from the display slot, each to
// the previous slot (0 wraps to the last), stopping at the oldest retained.
uint32_t profiler_pick_frame(uint32_t display, uint32_t offset, uint32_t oldest);

// Adds one sample when `frame_number` is newer than the newest one held.
void add_history_sample(Node_History& history, int64_t frame_number, int64_t cpu_ns, int64_t gpu_ns);

struct Sample_Stats {
    int64_t mean = 0;   // nanoseconds, truncated
    int64_t stddev = 0; // nanoseconds, truncated
};
// Over the first `count` slots (all held samples).
Sample_Stats history_stats(const std::array<int64_t, PROFILER_HISTORY>& samples, uint32_t count);

// The bar colour of a zone name hash: two neighbouring palette colours
// mixed by bits 8..15 of the hash, alpha 102.
qui2::Color profiler_bar_color(uint64_t name_hash);

// Pause / Resume of the profiler's frame ring (one atomic flip of the flag
// bit, shared with the debug panel's check box).
bool profiler_paused();
void toggle_profiler_pause();

// The editor's argument vector for a source location: {"subl.exe", "file:line"}.
std::vector<std::string> editor_command(const char* file_path, int32_t line);
// Starts the editor detached (never waits for it); logs a failure.
void open_in_editor(qui2::Context& ctx, const char* file_path, int32_t line);

void ui_profiler(qui2::Context& ctx);

} // namespace app
