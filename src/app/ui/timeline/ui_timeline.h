#pragma once
// The timeline panel: the section header, the transport and view toggles,
// the time ruler with the loop region, the parameter list with its lanes,
// the export regions of the export nodes; the key markers, the curve
// editor and the keys body are in ui_timeline_keys.h.
//
// Everything runs on the main thread inside the UI frame and edits the open
// project directly; undo snapshots are taken later by the step callback.
//
// The time axis: time t (seconds) is drawn at
//   x = left edge + trunc(t * zoom[0] * UI scale - scroll[0])
// and a column maps back by the inverse.
//
// [SECTION] State
// [SECTION] Panel and transport (ui_timeline.cpp)
// [SECTION] Ruler and loop region (ui_timeline_ruler.cpp)
// [SECTION] Parameter list (ui_timeline_list.cpp)
// [SECTION] Lanes (ui_timeline_lane.cpp)
// [SECTION] Export regions (ui_timeline_region.cpp)

#include <cstdint>
#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "graph/graph.h"
#include "qui2/panel_tree/panel_tree.h"
#include "qui2/qui.h"
#include "qui2/selection/selection.h"

namespace app {

struct Config;
struct Project;

// [SECTION] State

// The left column of the timeline body, and the width of the transport
// area above it (units).
inline constexpr int32_t TIMELINE_PARAMETER_COLUMN_WIDTH = 316;
// Pixels per second of a fresh view at UI scale 1.
inline constexpr double TIMELINE_DEFAULT_ZOOM = 140.0;
// The view's zoom factors are held in this range, so that nothing divides
// by zero and the axis never turns round.
inline constexpr double TIMELINE_MIN_ZOOM = 1e-3;
inline constexpr double TIMELINE_MAX_ZOOM = 1e6;

// One lane laid out in the current frame (the curve editor draws from these).
struct Timeline_Row {
    graph::Node* node = nullptr;
    int64_t parameter = 0;
    int64_t component = 0;
    graph::Lane* lane = nullptr;
};

// The key of the per-frame lane maps: the first three fields of a row.
struct Timeline_Row_Key {
    const graph::Node* node = nullptr;
    int64_t parameter = 0;
    int64_t component = 0;
    bool operator==(const Timeline_Row_Key&) const = default;
};
// FNV-1a 64 over the three 64-bit words, in field order.
struct Timeline_Row_Key_Hash {
    size_t operator()(const Timeline_Row_Key& key) const;
};
using Timeline_Row_Map = std::unordered_map<Timeline_Row_Key, bool, Timeline_Row_Key_Hash>;

// A copied key, with the lane it came from.
struct Key_Clipboard_Entry {
    uint64_t node_id = 0;
    int64_t parameter = 0;
    int64_t component = 0;
    graph::Key key;
};

using Key_Selection = qui2::Item_Selection<graph::Key*>;

// The panel's state: made once, on the first frame the panel is drawn, as
// the toolkit state object "#timeline_ctx", and kept until the program
// ends. Loading or creating a project leaves it as it is (it holds no
// pointer into the project between frames except the key selection, which
// is purged of keys no lane draws).
struct Timeline_Context {
    std::string search_text;
    bool panning = false;
    // [0]: horizontal scroll of the time axis in screen pixels; [1]: the
    // curve editor's vertical offset.
    double scroll[2] = {0, 0};
    // [0]: pixels per second at UI scale 1; [1]: the curve editor's
    // vertical scale. Always within TIMELINE_MIN_ZOOM..TIMELINE_MAX_ZOOM.
    double zoom[2] = {TIMELINE_DEFAULT_ZOOM, 1};
    Key_Selection key_selection;
    bool was_playing = false;
    bool curve_editor = false;
    std::vector<Timeline_Row> rows; // emptied at the start of every body pass
    Timeline_Row_Map row_map, prev_row_map;
    bool scaling_keys = false;
    std::vector<Key_Clipboard_Entry> key_clipboard;
    bool ruler_pressed = false; // the ruler became active this frame
    // project_graph_generation() when the selection was last checked.
    uint64_t graph_generation = 0;
};

// The panel's record, made with its initial view (time 0 one Padding_X
// right of the axis' left edge, 140 pixels a second) the first time.
Timeline_Context& get_timeline_context(qui2::Context& ctx);

// Holds the view fields to finite values, the zoom factors within
// TIMELINE_MIN_ZOOM..TIMELINE_MAX_ZOOM; a field that is no number takes
// its initial value again.
void sanitize_timeline_view(Timeline_Context& tl, double initial_scroll);

// [SECTION] Panel and transport (ui_timeline.cpp)

// The panel section: called by the main frame with the docked panel tree,
// or with null while the panel is shown alone (it then fills the whole next
// layout cell and cannot be dragged to dock elsewhere).
void ui_timeline_section(qui2::Context& ctx, qui2::panel_tree::Panel_Tree* tree);
// The panel's content below the section header.
void ui_timeline(qui2::Context& ctx);

// The timeline's frame rate: the `timestep` (Hz) of the graph's only
// enabled Simulation node; none when there is none or more than one.
std::optional<double> timeline_frame_rate(const graph::Graph_Context* graph);
// The Simulation node that gives it, or null.
graph::Node* timeline_frame_rate_node(const graph::Graph_Context* graph);
// Seconds x rate rounded to the nearest whole frame, halves away from zero
// (every float-to-integer step of the timeline goes through
// sim_setup::round_half_away and sim_setup::truncate_i32, which hold the
// range and take no number as 0).
double timeline_frames_from_seconds(double seconds, double rate);
// frames / max(rate, 1).
double timeline_seconds_from_frames(double frames, double rate);
// What a time box shows: frames (with a frame rate and `use_frame_units`)
// or seconds, with the long suffix in a cell wider than 80 units.
struct Time_Box_Units {
    bool frames = false;
    std::string_view suffix;
};
Time_Box_Units time_box_units(std::optional<double> rate, bool use_frame_units, bool wide);
// The value the box holds for `seconds`, and the seconds a typed value
// stands for, in those units.
double time_box_display_value(const Time_Box_Units& units, double seconds, double rate);
double time_box_seconds_from_display(const Time_Box_Units& units, double shown, double rate);

// A number box for a time kept in seconds, shown and typed in the
// timeline's units (frames or seconds) in the next layout cell; the bits of
// `number_box` (Change when the value changed).
qui2::Control_Result time_box(qui2::Context& ctx, std::string_view label, double* seconds,
                              qui2::Widget_Opt opts = qui2::Widget_Opt::None);

// The commands of the buttons whose click depends on the held modifiers:
// exactly Shift picks the first one.
std::string_view reset_button_command(qui2::Modifiers modifiers);
std::string_view zoom_button_command(qui2::Modifiers modifiers);

// Sorts every lane of two or more keys by time, for every automated
// parameter of every node (disabled ones too); null slots are skipped.
void sort_all_lanes_by_time(graph::Graph_Context* graph);

// [SECTION] Ruler and loop region (ui_timeline_ruler.cpp)

// The drag mode of the loop region (kept as an integer under its id).
enum class Loop_Region_Mode : int64_t { None = 0, Left = 1, Right = 2, Both = 3 };

// The largest key time of the graph, at least 0; null slots are skipped.
double timeline_max_key_time(const graph::Graph_Context* graph);

// Which part of the region [start, end] the time t is over: an edge within
// `threshold` seconds (the start only when strictly nearer, so a tie picks
// the end), else the whole region when inside it, else none.
Loop_Region_Mode loop_region_hover_mode(double start, double end, double t, double threshold);

// One frame of a loop-region drag by `mode`: an edge follows the mouse
// time t (the start never left of 0), or the whole region moves by `delta`
// seconds and stops when its start reaches 0.
void loop_region_move(double region[2], Loop_Region_Mode mode, double t, double delta);
// Puts the edges in order, every frame the region is shown: swapping them
// turns a Left drag into a Right one and back, so a drag past the other
// edge goes on with that edge. Then the start is held at 0 or later.
// Returns the mode to keep.
Loop_Region_Mode loop_region_order(double region[2], Loop_Region_Mode mode);

// The drag tooltip: "Start: 1.500 s (90 f)" and the like; the frames only
// with a frame rate. Empty for None.
std::string loop_region_label(Loop_Region_Mode mode, const double region[2], std::optional<double> rate);

// Whether the loop region is shown: the project loop is on, or the single
// enabled Simulation node loops the simulation.
bool loop_region_shown(const Project& project);

// The right part of the top band: the scroll bar, the ruler and the loop
// region. Sets `ruler_pressed` when the ruler became the active widget.
// `axis_x` is the column where the lanes below put time 0 before the
// scroll; the ruler and the loop region keep to the same axis, so a tick
// stands exactly over the keys at its time.
void ui_timeline_ruler(qui2::Context& ctx, Timeline_Context& tl, int32_t axis_x);

// [SECTION] Parameter list (ui_timeline_list.cpp)

// The parameters of a node that the list shows: the index and the byte
// ranges of the label the search matched.
struct Listed_Parameter {
    int64_t parameter = 0;
    std::vector<std::array<int64_t, 2>> match_ranges;
};

// Whether a node has rows besides its parameters: export regions (export
// nodes), the backplate (a camera with an animated backplate) and the
// modulator outputs (with `show_modulator_output`); export regions and
// modulator outputs only while the lanes are shown.
bool node_has_extra_lanes(graph::Node* node, bool curve_editor, bool show_modulator_output);
// The automated parameters of the node whose label the search accepts, in
// parameter order.
std::vector<Listed_Parameter> list_node_parameters(const graph::Node* node, std::string_view search);
// The label shown for a parameter: its override, else its descriptor label.
std::string_view timeline_parameter_label(const graph::Node* node, int64_t parameter);

// Component visibility over a node or one parameter: true when lanes 0 to
// count-1 of every automation concerned are visible.
bool node_lanes_visible(const graph::Node* node);
bool parameter_lanes_visible(const graph::Node* node, int64_t parameter);
// Hides all four lanes of every automation of the graph.
void hide_all_lanes(graph::Graph_Context* graph);
// Sets lanes 0 to count-1 of the node's automations (or of one parameter,
// `parameter` >= 0) to `visible`; with `solo` every lane of the graph is
// hidden first.
void set_lanes_visible(graph::Graph_Context* graph, graph::Node* node, int64_t parameter, bool visible, bool solo);

// A camera backplate sequence's span on the time axis, seconds.
struct Backplate_Span {
    double start = 0;
    double length = 0;
};
// start = max(0, round(first frame)) / rate, length = file count / rate;
// a rate below 1 (or no number) counts as no span (both 0).
Backplate_Span backplate_span(const graph::Node* camera);

// The references an export node hands to its export region, and the number
// of frames the export can take (0: no cap).
struct Export_Region_Fields {
    double* first_frame = nullptr;
    double* num_frames = nullptr;
    double* stride_frames = nullptr;
    double frame_cap = 0;
};
// For Export: Image and Export: VDB nodes; none for every other node.
std::optional<Export_Region_Fields> export_region_fields(graph::Node* node);

// Adds every key of every lane of one automated parameter to the key
// selection.
void select_all_parameter_keys(Timeline_Context& tl, graph::Node* node, int64_t parameter);

// The view flags the timeline owns the commands of: "toggle-curve-editor",
// "toggle-timeline-frame-units", "toggle-loop", "toggle-timeline-sync".
void poll_timeline_toggle_commands(qui2::Context& ctx, Timeline_Context& tl, Project& project, Config& config);

// The timeline body: the parameter list with its lanes and export regions,
// then the keys body.
void ui_timeline_main(qui2::Context& ctx, Timeline_Context& tl);

// [SECTION] Lanes (ui_timeline_lane.cpp)

// Whether a press on a key strip adds a key: only the left button pressed
// this frame, a double click or exactly Shift held, no active widget and
// the mouse over the strip.
struct Add_Key_Input {
    qui2::Mouse_Buttons pressed = 0;
    int64_t click_count = 0;
    qui2::Modifiers modifiers = 0;
    bool widget_active = false;
    bool over_strip = false;
};
bool lane_adds_key(const Add_Key_Input& in);
// The time under the mouse column on a strip starting at `strip_x`, at 0
// or later.
double lane_time_at(int32_t mouse_x, int32_t strip_x, double scroll, double zoom, double scale);

// Adds a key to the lane at time t: the lane's value there when it has
// keys, else the parameter's current normalised value; Constant tangents
// for booleans and enumerations.
graph::Key* lane_add_key(graph::Node* node, int64_t parameter, int64_t component, graph::Lane& lane, double t);

// After an edit of the lane's value editor: while paused, the value is
// keyed at the play head; while playing, nothing is keyed.
void lane_value_edited(graph::Node* node, int64_t parameter, int64_t component, bool playing, double time);

// The lane of one component, with the two fatal checks (a component at or
// past the parameter's count, a parameter without automation).
graph::Lane& get_parameter_automation_lane(graph::Node* node, int64_t parameter, int64_t component);

// One lane row in the next cell of the caller's layout.
void ui_timeline_lane(qui2::Context& ctx, Timeline_Context& tl, graph::Node* node, int64_t parameter,
                      int64_t component, std::span<const std::string_view> component_labels,
                      std::span<const std::array<int64_t, 2>> label_highlights);

// [SECTION] Export regions (ui_timeline_region.cpp)

// The working values of a region in seconds, from the node fields, with
// the stride held at 1 or more (stored back).
struct Export_Region_Times {
    double rate = 60; // frames per second, max(f, 1)
    double start = 0;
    double duration = 0;
    // As read from the node: the write-back leaves a field alone while its
    // time did not change, so the conversion's rounding never creeps in.
    double start_read = 0;
    double duration_read = 0;
};
Export_Region_Times export_region_times(const Export_Region_Fields& range, double frame_rate);
// Moves the range by `delta` seconds, never before 0.
void export_region_move(Export_Region_Times& times, double delta);
// Resizes by `delta` seconds, at least four frames' worth of time.
void export_region_resize(Export_Region_Times& times, double delta);
// Writes the working values back into the node fields, only when they
// changed; with `round` (the end of a drag) both are made whole frames.
void export_region_write_back(const Export_Region_Fields& range, const Export_Region_Times& times, bool round);
// "Set Loop Region Here": the loop region covers the range, looping on.
void export_region_set_loop(Project& project, const Export_Region_Times& times);
// Shift+Click on a bar: looping over exactly this range goes off, anything
// else loops over it.
void export_region_toggle_loop(Project& project, const Export_Region_Times& times);

// The export region row of one export node.
void ui_timeline_animation_region(qui2::Context& ctx, Timeline_Context& tl, graph::Node* simulation,
                                  const Export_Region_Fields& range);

} // namespace app
