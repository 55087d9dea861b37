#pragma once
// The debug information panel "#debug" beside the application content
// while `show_debug_panel` is set: live figures of the toolkit, the fonts,
// the project and its undo history, the simulator, the graph, the asset
// cache and the profiler, with check boxes that pause the profiler's frame
// ring and switch its event recording.

#include <cstdint>
#include <string>
#include <vector>

#include "qui2/qui.h"

namespace qui2 {
struct Font_Library;
}

namespace app {

struct App_State;

// The figures one draw shows, read from the running program.
struct Debug_Figures {
    double frame_seconds = 0; // since the previous draw
    int64_t current_frame = 0;
    int64_t arena_used_bytes = 0;
    int64_t window_count = 0, panel_count = 0, basic_state_count = 0;
    uint64_t active_id = 0, hover_id = 0;
    int64_t font_count = 0, atlas_count = 0;
    double atlas_memory_bytes = 0;
    double atlas_usage = 0; // mean over the atlases, 0 to 1
    int64_t current_state_index = 0, clean_state_index = 0;
    std::string filename;
    double play_position = 0;
    double loop_region[2] = {0, 0};
    double simulation_time = 0;
    int64_t simulation_steps = 0;
    int64_t undo_bytes = 0, undo_entries = 0, undo_current = -1, undo_limit = 0;
    int64_t node_count = 0, link_count = 0;
    uint64_t active_node = 0;
    int64_t asset_count = 0, loaded_count = 0;
    int64_t pool_block_size = 0, pool_used_blocks = 0, pool_unused_blocks = 0, pool_out_band = 0,
            pool_out_band_bytes = 0;
};

struct Debug_Row {
    std::string section; // set on the first row of each section
    std::string label;
    std::string value;
};

// The value rows in drawing order (the profiler's two check boxes follow
// them in the "Profiler" section).
std::vector<Debug_Row> debug_rows(const Debug_Figures& figures);

// Mean usage of the atlases: the rows above each one's last line count as
// full, the last line as far as it is filled; an atlas without lines is 0,
// and no atlases at all give 0.
double atlas_usage(const qui2::Font_Library& library);

// The figures of the running program; `now` in system seconds, and the
// time of the previous draw, updated.
Debug_Figures gather_debug_figures(const App_State& app, const qui2::Context& ctx, double now, double* previous);

// The profiler's "Paused" and "Event Recording" bits as two check boxes:
// a changed copy flips its bit with one atomic exchange of the flags.
void apply_profiler_flag_boxes(uint8_t read_flags, bool paused, bool recording);

void ui_debug_panel(qui2::Context& ctx);

} // namespace app
