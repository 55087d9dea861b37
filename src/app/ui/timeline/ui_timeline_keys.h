#pragma once
// The timeline's key editing: the key selection and the key clipboard, the
// key marker with its tooltip and popup, the curve editor and the keys
// body's drags, view fits and key navigation. The rules are plain
// procedures over the graph and the panel state, so they can be checked
// without drawing.
//
// [SECTION] Selection and clipboard (ui_timeline_selection.cpp)
// [SECTION] Key markers and popup (ui_timeline_keys.cpp)
// [SECTION] Curve editor (ui_timeline_curves.cpp)
// [SECTION] Keys body (ui_timeline_body.cpp)

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/ui/timeline/ui_timeline.h"
#include "graph/graph.h"
#include "qui2/qui.h"

namespace app {

// [SECTION] Selection and clipboard (ui_timeline_selection.cpp)

// The key order of a lane: by time, every time that is no number after all
// the others (a strict weak order, so sorting never runs out of bounds).
bool key_time_before(const graph::Key* a, const graph::Key* b);
// Sorts one lane by key_time_before, keeping equal times in their order.
void sort_lane_by_time(graph::Lane& lane);

// Empties every set and flag of the selection (the clipboard stays: it
// holds copies).
void clear_key_selection(Key_Selection& selection);
// Called first in every timeline body frame, so that every selected key is
// alive: empties the selection when the graph it was made on was replaced
// (its keys are freed, and new keys may take their addresses), and drops
// keys no lane of the graph holds any more.
void forget_gone_keys(Timeline_Context& tl, const graph::Graph_Context* graph);

// The keys of the selection in graph order (nodes, automated parameters,
// lanes 0..3, keys in lane order).
std::vector<graph::Key*> selected_keys_in_graph_order(const Timeline_Context& tl, const graph::Graph_Context* graph);

// Rebuilds the clipboard from the selected keys in graph order.
void copy_selected_keys(Timeline_Context& tl, const graph::Graph_Context* graph);
// Removes and frees the selected keys, hides lanes left without keys and
// empties the selection.
void delete_selected_keys(Timeline_Context& tl, graph::Graph_Context* graph);
// Pastes the clipboard so that its earliest key lands at max(0,
// mouse_time), the others keeping their distance; the pasted keys become
// the selection. Entries whose node or automation is gone are skipped.
void paste_keys(Timeline_Context& tl, graph::Graph_Context* graph, double mouse_time);
// The selection becomes every key of every automated parameter.
void select_all_keys(Timeline_Context& tl, graph::Graph_Context* graph);

// [SECTION] Key markers and popup (ui_timeline_keys.cpp)

// Enumerations store index i of n as 1 - (i + 0.5) / n; a value v reads as
// clamp(trunc(n (1 - v)), 0, n - 1) (0 for no number).
int64_t enum_index_from_key_value(double value, int64_t count);
double key_value_from_enum_index(int64_t index, int64_t count);
// Booleans read true from 0.5 and are stored as 1 or 0.
bool bool_from_key_value(double value);

// Choosing a handle type in the popup for one target key: "Aligned" first
// makes a key that is not aligned yet symmetric (tangent 0 = (d0 - d1) / 2,
// tangent 1 its negation).
void set_key_handle_type(graph::Key& key, graph::Tangent_Handle_Type type);
// "Reset Handle": the tangents and handle type of a fresh key.
void reset_key_handle(graph::Key& key);

// The view fits over a time span and a value span, shared by the popup's
// "Fit View" and the fit commands. A span that is empty or no number leaves
// the view alone (false); so does a fit whose result is not finite.
struct Fit_Metrics {
    double width = 0;          // of the keys body, pixels
    int32_t scrollbar = 0;     // Scrollbar_Size, pixels
    int32_t height = 0;        // Height, pixels
    int32_t padding_x = 0;     // Padding_X, pixels
    double scale = 1;          // style scale
};
bool fit_view_horizontally(Timeline_Context& tl, double t_min, double t_max, const Fit_Metrics& m);
bool fit_view_vertically(Timeline_Context& tl, double v_min, double v_max);

// One key wherever the timeline shows keys, in the next layout cell (set by
// the caller): the marker, click and box selection, the play head on a
// click, the tooltip and the popup "#edit_value". `view` is the curve
// editor's body; lanes pass an all-zero rectangle.
void ui_timeline_key_extra(qui2::Context& ctx, Timeline_Context& tl, graph::Node* node, int64_t parameter,
                           int64_t component, graph::Key* key, qui2::Rect view);
// Edits (or, with No_Frame, shows) the key's value in the parameter's
// form in the next layout cell.
void ui_timeline_key_value_widget(qui2::Context& ctx, graph::Node* node, int64_t parameter, int64_t component,
                                  graph::Key* key, qui2::Widget_Opt options);

// [SECTION] Curve editor (ui_timeline_curves.cpp)

// How many labels the value axis has at a vertical zoom: 7 below 1.25,
// else 6 min(20, p) + 1 with p the smallest power of two above the zoom.
int64_t value_axis_label_count(double zoom);
// The value offset that moves every key by the same amount and none out
// of 0..1, for a wished offset dv (keys in selection order).
double clamp_group_value_move(std::span<graph::Key* const> keys, double dv);
// One frame of a tangent handle drag by (dx, dy) pixels, `scale` pixels per
// second and per unit of value: the in-handle (side 0) stays at or before
// its key, the out-handle (side 1) at or after; then the handle type rules.
void drag_tangent(graph::Key& key, int side, double dx, double dy, const double scale[2]);
// The label of a normalised value on the value axis, in the units of one
// parameter of one node.
std::string format_value_axis_label(const graph::Node* node, int64_t parameter, double value);

// The curve editor over the keys body `body` (also its face without the
// curve editor: the keys body rectangle is computed by the caller).
void ui_timeline_curve_editor(qui2::Context& ctx, Timeline_Context& tl, qui2::Rect body);

// [SECTION] Keys body (ui_timeline_body.cpp)

// The wheel zoom of the time axis about column d (pixels from the body's
// left edge): zoom' = (w / 300 + 1) zoom, the time under d stays put. A
// result that is no number or out of the zoom range is refused.
void zoom_time_axis_about(Timeline_Context& tl, double wheel, double d);
// The time offset that moves every key by the same amount and none before
// time 0 (keys in selection order).
double clamp_group_time_move(std::span<graph::Key* const> keys, double dt);
// One frame of a scale drag: every key's time about the pivot by
// d / (d - dx), with d = max(pixels from the pivot to the mouse, 60). A
// frame whose factor would be unbounded or turn the keys round is skipped
// (false).
bool scale_keys_about_pivot(std::span<graph::Key* const> keys, double pixels_from_pivot, double mouse_dx);
// The nearest key time after (before) t among every lane of the graph.
std::optional<double> next_key_time(const graph::Graph_Context* graph, double t);
std::optional<double> previous_key_time(const graph::Graph_Context* graph, double t);
// The fit of the fit commands over the given keys (two or more).
void fit_view_to_keys(Timeline_Context& tl, std::span<graph::Key* const> keys, const Fit_Metrics& m);

// Everything of the keys body after the rows: zoom, pan, follow, key drags,
// the rubber band, the empty-space menu, the commands, the time markers and
// the scrubber.
void ui_timeline_keys_body(qui2::Context& ctx, Timeline_Context& tl, qui2::Rect body);

} // namespace app
