#pragma once
// The pick lists with a search box: the Command Palette runs a command of
// the default key bindings, the Parameter Palette jumps to a node or one of
// its parameters, the Project Palette opens a recent project. All three are
// one modal window (`ui_palette_window`) that keeps the items matching the
// typed query by fuzzy matching, ranks them and returns the pick; the three
// callers build the items every frame and act on the pick.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qui2/qui.h"

namespace graph {
struct Graph_Context;
struct Node;
} // namespace graph

namespace app {

struct Config;
struct Project;

inline constexpr std::string_view COMMAND_PALETTE_NAME = "Command Palette";
inline constexpr std::string_view PARAMETER_PALETTE_NAME = "Parameter Palette";
inline constexpr std::string_view PROJECT_PALETTE_NAME = "Project Palette";

struct Palette_Item {
    std::string label;        // shown and matched
    std::string shortcut;     // shown at the right; empty for none
    const void* data = nullptr; // read only by the caller that built the item
};

struct Palette_Match {
    const Palette_Item* item = nullptr;
    int64_t score = 0;
    std::vector<std::array<int64_t, 2>> ranges; // byte ranges of the label, in label order
};

struct Palette_Result {
    Palette_Item item;
    bool chosen = false;
};

// Kept per palette window for the run, so the query and the selection are
// there again when the palette reopens.
struct Palette_State {
    bool open = false; // the window was open at the end of the previous frame
    std::string query;
    int64_t selected = 0; // into the ranked matches; -1 or past the end: no row selected
    bool scroll_to_selected = false;
};

// The items that match `query`, best first. An empty query keeps every item
// in the caller's order; equal scores keep the item order.
std::vector<Palette_Match> rank_palette_items(std::span<const Palette_Item> items, std::string_view query);

// Down then Up, as pressed this frame: the selection moves by one and wraps
// at either end. With no matches Down selects index 0 and Up leaves no row
// selected; nothing divides by the count.
void move_palette_selection(Palette_State& state, int64_t match_count, bool down, bool up);

// Draws the palette window `name` (only while it is open) and returns this
// frame's pick.
Palette_Result ui_palette_window(qui2::Context& ctx, std::string_view name, std::span<const Palette_Item> items,
                                 std::string_view placeholder);

// One item per command: the distinct commands of the default key bindings
// in table order, then those without a default chord in the command index's
// order, so every command a user gives can be found; "open-command-palette"
// and the program's internal commands (`Command_Entry::internal`) are left
// out, and "toggle-debug" unless the debug setting is on. The shortcut column
// shows the first current binding of the command. `data` points at the
// command text (a `std::string_view` of the default table or the index).
std::vector<Palette_Item> command_palette_items(const qui2::Context& ctx, bool debug = false);

// What a Parameter Palette item stands for.
struct Parameter_Pick {
    graph::Node* node = nullptr;
    int64_t parameter = -1; // the parameter's index in its node type, -1: the node itself
};
// Every node of the graph, each followed by its parameters tab by tab
// ("Node › Parameter", or "Node › Tab › Parameter" under a named tab).
// `records` holds the items' data and must outlive the items.
std::vector<Palette_Item> parameter_palette_items(graph::Graph_Context& graph, std::vector<Parameter_Pick>& records);
// The pick: the node becomes the current node and comes to the front, the
// parameter (when one) is asked to be highlighted, and the parameters tab is
// asked for.
void apply_parameter_pick(qui2::Context& ctx, graph::Graph_Context& graph, const Parameter_Pick& pick);

// The file name of a path: after the last '/' or '\', trailing separators
// ignored.
std::string_view path_file_name(std::string_view path);
// The recent projects, newest first; `data` points at the path in `config`.
std::vector<Palette_Item> project_palette_items(const Config& config);

// The three palettes of the main window, in this order every frame; each
// does nothing while its window is closed. Each also serves its opening
// command.
void ui_command_palette_window(qui2::Context& ctx);
void ui_parameter_palette_window(qui2::Context& ctx);
void ui_project_palette_window(qui2::Context& ctx);

} // namespace app
