#pragma once
// The main window's in-memory UI state: what the panels, windows and menus
// of one frame tell each other (status-bar hints, the window to open, the
// panel shown alone, the guided tour's anchors). Nothing here is saved.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "qui2/onboarding/tour_lookup.h"
#include "qui2/qui.h"

namespace app {

// A hint of the status bar: a text and a dimmer detail, either may be empty.
struct Status_Bar_Item {
    std::string text;
    std::string detail;
};

// `fullscreen_panel_id`: the panel shown alone over the whole panel area.
enum : int64_t {
    FULLSCREEN_NONE = 0,
    FULLSCREEN_GRAPH = 1,
    FULLSCREEN_PARAMETERS = 2,
    FULLSCREEN_VIEWPORT = 3,
    FULLSCREEN_TIMELINE = 4,
};

// What one simulation command asks of the next render callback.
enum : int64_t {
    SIMULATION_REQUEST_NONE = 0,
    SIMULATION_REQUEST_RESET = 1,
    SIMULATION_REQUEST_HARD_RESET = 2,
    SIMULATION_REQUEST_STEP_ONCE = 3,
};

struct Ui_State {
    // The id text of a toolkit window to open this frame (a title, or a
    // title, "###" and an id part); the later of two requests in a frame
    // wins. Empty: none.
    std::string window_open_request;
    bool show_debug_panel = false;
    bool show_onboarding_panel = false; // the guided-tour panel; set by "show-onboarding"
    // This frame's hints; while locked nothing more is added.
    std::vector<Status_Bar_Item> status_bar_items;
    bool status_bar_locked = false;
    int64_t fullscreen_panel_id = FULLSCREEN_NONE;
    bool follow_playhead = false;
    bool sharex_mode = false;
    // The guided tour's anchors, registered anew by the panels every frame.
    qui2::onboarding::Tour_Anchors onboarding_rects;
    // The ids of the nodes selected in the graph editor, in selection order;
    // rewritten by the graph editor every frame, read by the parameters panel.
    std::vector<uint64_t> graph_selected_node_ids;
    // Nodes and comment groups selected in the graph at the last frame's end.
    size_t graph_selection_size = 0;
    // The widget id of the viewport image control (a drag there is in
    // progress while it is the active id); written by the viewport panels.
    uint64_t viewport_widget_id = 0;
};

// The one process-wide record.
Ui_State& ui_state();

// Appends a hint unless the bar is locked.
void add_status_bar_item(std::string_view text, std::string_view detail = {});

// Registers `rect` as the tour anchor `name`. With `keep_existing` an
// anchor already registered this frame stays (the first one wins);
// otherwise the later registration wins.
void add_onboarding_rect_rect(std::string_view name, qui2::Rect rect, bool keep_existing = false);
// Takes the next layout cell, queues it again (so the caller's next widget
// occupies exactly that cell) and registers it as the anchor `name`.
void add_onboarding_rect(qui2::Context& ctx, std::string_view name);

} // namespace app
