// The timeline panel: its unit and frame-rate rules, the transport
// buttons' commands, the loop region's drags, the parameter list's listing,
// visibility and reordering, the lanes' keying, and the export regions.
// UI cases run the real panel headless (frame_script) on the real node
// types.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "qui2/window_frames.h"
#include "app/core/config.h"
#include "app/core/project.h"
#include "app/core/ui_state.h"
#include "app/shell.h"
#include "app/ui/timeline/ui_timeline.h"
#include "graph/automation.h"
#include "graph/graph.h"
#include "graph/node_camera.h"
#include "graph/node_export_image.h"
#include "graph/node_export_vdb.h"
#include "graph/node_shape_primitive.h"
#include "graph/node_simulation.h"
#include "graph/registry.h"
#include "qui2/layout.h"
#include "qui2/shortcuts.h"
#include "qui2/window.h"
#include "timeline_fixture.h"

namespace {

using namespace app;
using namespace timeline_fixture;
using frame_script::Input;
using graph::Node;
using graph::Node_Kind;
using qui2::Key;

// [SECTION] Frame rate, units and time boxes

TEST_F(Timeline_Model, FrameRateComesFromTheOnlyEnabledSimulation) {
    // The checks share one graph and build on each other, so their order matters: no simulation,
    // 60 alone, 60 beside 30, then the 30 disabled, then the 60 switched off. A rate comes out
    // only while exactly one simulation counts. With two there is no single rate to convert by, so
    // the answer is empty rather than the first or the fastest.
    EXPECT_FALSE(timeline_frame_rate(graph()).has_value()) << "no simulation";
    Node* a = add_simulation(60);
    EXPECT_EQ(timeline_frame_rate(graph()), 60.0);
    Node* b = add_simulation(30);
    EXPECT_FALSE(timeline_frame_rate(graph()).has_value()) << "two simulations";
    b->disabled = true;
    EXPECT_EQ(timeline_frame_rate(graph()), 60.0) << "a disabled one does not count";
    a->on = false;
    EXPECT_FALSE(timeline_frame_rate(graph()).has_value()) << "a switched-off one neither";
    // The null is pushed while no simulation counts, so the 30 read next shows that the scan gets
    // past an empty slot and still finds b.
    graph()->nodes.push_back(nullptr); // an empty slot is skipped
    b->disabled = false;
    EXPECT_EQ(timeline_frame_rate(graph()), 30.0);
    // Takes the null out again, so the graph leaves the test body with real nodes only.
    graph()->nodes.pop_back();
}

TEST(Timeline_Units, TimeBoxShowsAndTakesTheTimelineUnits) {
    // One row checks both directions of the conversion: seconds to the shown number, and a typed
    // number back to seconds. The two are independent values, not a round trip.
    struct Case {
        const char* name;
        std::optional<double> rate;
        bool use_frames;
        double seconds;  // the time shown
        double shown;    // what the box holds
        double typed;    // a value typed in the box
        double typed_s;  // the seconds it stands for
    };
    // With a rate, seconds times rate is rounded to a whole frame: 0.9999 s at 60 Hz is 59.994 and
    // shows 60, while typing 30 gives 30 / 60 = 0.5 s. At 2 Hz, 1.25 s is 2.5 frames and shows 3.
    // A rate of 0.5 counts as 1, so frames and seconds coincide there. In seconds nothing is
    // rounded, so 0.9999 stays as it is.
    const Case cases[] = {
        {"no simulation", std::nullopt, true, 1.0, 1.0, 30, 30},
        {"60 Hz, 1 s", 60.0, true, 1.0, 60, 30, 0.5},
        {"60 Hz, 0.9999 s rounds up", 60.0, true, 0.9999, 60, 30, 0.5},
        {"60 Hz in seconds", 60.0, false, 0.9999, 0.9999, 2, 2},
        {"0.5 Hz divides by 1", 0.5, true, 1.0, 1, 30, 30},
        {"half a frame away from zero", 2.0, true, 1.25, 3, 3, 1.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Time_Box_Units u = time_box_units(c.rate, c.use_frames, false);
        // Without a rate the conversions still need a number. The first row expects both values to
        // come through unchanged with the 1 passed here.
        const double r = c.rate.value_or(1);
        EXPECT_DOUBLE_EQ(time_box_display_value(u, c.seconds, r), c.shown);
        EXPECT_DOUBLE_EQ(time_box_seconds_from_display(u, c.typed, r), c.typed_s);
    }
    // The last argument picks the long suffix over the short one. It has no effect on the numbers,
    // which is why the loop above can pass false throughout.
    EXPECT_EQ(time_box_units(60.0, true, false).suffix, "f");
    EXPECT_EQ(time_box_units(60.0, true, true).suffix, "frames");
    EXPECT_EQ(time_box_units(std::nullopt, true, false).suffix, "s") << "no rate: seconds whatever the setting";
    EXPECT_EQ(time_box_units(60.0, false, true).suffix, "seconds");
}

TEST(Timeline_Units, ModifiedClicksPickTheirCommandOnlyForExactlyShift) {
    struct Case {
        qui2::Modifiers held;
        const char* reset;
        const char* zoom;
    };
    // Shift must be the whole set of held modifiers, not just one of them: Shift with Ctrl falls
    // back to the plain command. A test of the Shift bit alone would fail the third row.
    const Case cases[] = {
        {0, "reset", "reset-curve-editor-zoom"},
        {SHIFT, "hard-reset", "reset-timeline-zoom"},
        {SHIFT | CTRL, "reset", "reset-curve-editor-zoom"},
        {CTRL, "reset", "reset-curve-editor-zoom"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.held);
        EXPECT_EQ(reset_button_command(c.held), c.reset);
        EXPECT_EQ(zoom_button_command(c.held), c.zoom);
    }
}

// The zoom is a scale between time and pixels, so a zero or NaN would spoil every position
// computed from it. The rows feed in broken views and state what must replace them.
TEST(Timeline_Units, ViewNeverHoldsAZeroNegativeOrMissingZoom) {
    Timeline_Context tl;
    struct Case {
        double zoom, scroll;
        double want_zoom, want_scroll;
    };
    const double nan = std::nan("");
    // Finite zooms are clamped to the nearest limit, so 1e300 ends at the maximum. Values that are
    // not finite have no nearest limit and fall back to the default, which is why infinity gives
    // the default and not the maximum. A usable scroll is kept even when the zoom beside it is
    // replaced.
    const Case cases[] = {
        {0, 5, TIMELINE_MIN_ZOOM, 5},
        {-40, 5, TIMELINE_MIN_ZOOM, 5},
        {nan, nan, TIMELINE_DEFAULT_ZOOM, -8},
        {1e300, 1, TIMELINE_MAX_ZOOM, 1},
        {std::numeric_limits<double>::infinity(), 1, TIMELINE_DEFAULT_ZOOM, 1},
    };
    for (const Case& c : cases) {
        tl.zoom[0] = tl.zoom[1] = c.zoom;
        tl.scroll[0] = c.scroll;
        // The -8 is the scroll to fall back on. Only the NaN row ends up with it; the others keep
        // their 5 or 1.
        sanitize_timeline_view(tl, -8);
        EXPECT_EQ(tl.zoom[0], c.want_zoom) << c.zoom;
        // The second zoom is held to the lower bound alone, because the table's wanted values are
        // those of the time axis. A NaN left here would fail too, since any comparison with NaN is
        // false.
        EXPECT_GE(tl.zoom[1], TIMELINE_MIN_ZOOM);
        EXPECT_EQ(tl.scroll[0], c.want_scroll);
    }
}

TEST_F(Timeline_Model, LanesLeftOutOfOrderAreSortedAgain) {
    Node* node = automated_shape("a");
    // This reference stays valid through the insert and erase below: those shift the pointers in
    // the node list, not the node that owns the lane.
    graph::Lane& lane = node->parameter_automation[P_SCALE].lanes[0];
    for (double t : {0.0, 1.0, 2.0}) graph::add_key_to_array(lane, t, 0.5, false);
    lane.keys[0]->time = 3; // a drag left it out of order
    // The empty slot goes in front, so the sort has to step over it before it reaches the only
    // real node.
    graph()->nodes.insert(graph()->nodes.begin(), nullptr);
    sort_all_lanes_by_time(graph());
    graph()->nodes.erase(graph()->nodes.begin());
    ASSERT_EQ(lane.keys.size(), 3u);
    // The times stood at 3, 1, 2 after the edit. Sorting moves the changed key to the end and
    // keeps all three.
    EXPECT_EQ(lane.keys[0]->time, 1);
    EXPECT_EQ(lane.keys[1]->time, 2);
    EXPECT_EQ(lane.keys[2]->time, 3);
}

// [SECTION] Loop region

TEST(Timeline_Loop_Region, HoverPicksTheNearerEdgeAndATiePicksTheEnd) {
    struct Case {
        double start, end, t;
        Loop_Region_Mode want;
    };
    // The grab distance around each edge, in the same unit as the times.
    const double th = 0.1;
    // At 1.05 the start is 0.05 away and within reach, and the end 0.95 away, so the start is
    // picked. Between the edges but out of reach of both, as at 1.5, the whole region is picked;
    // outside and out of reach, nothing. When both edges are in reach the nearer one wins: at 1.04
    // the start is 0.04 away and the end 0.06.
    const Case cases[] = {
        {1, 2, 1.05, Loop_Region_Mode::Left},
        {1, 2, 1.95, Loop_Region_Mode::Right},
        {1, 2, 1.5, Loop_Region_Mode::Both},
        {1, 2, 0.5, Loop_Region_Mode::None},
        {1, 2, 2.5, Loop_Region_Mode::None},
        {1, 1.1, 1.05, Loop_Region_Mode::Right}, // within both, exactly half-way
        {1, 1.1, 1.04, Loop_Region_Mode::Left},
        {1, 1, 1, Loop_Region_Mode::Right},      // an empty region drags by its end
    };
    for (const Case& c : cases)
        EXPECT_EQ(loop_region_hover_mode(c.start, c.end, c.t, th), c.want) << c.start << " " << c.end << " " << c.t;
}

TEST(Timeline_Loop_Region, DragsSwapPastTheOtherEdgeAndStopAtZero) {
    // The time t matters to the edge drags and delta to a drag of the whole region; each row
    // leaves the one it does not use at 0. The last field is the mode the drag goes on with after
    // the edges are put in order.
    struct Case {
        const char* name;
        double region[2];
        Loop_Region_Mode mode;
        double t, delta;
        double want[2];
        Loop_Region_Mode keeps;
    };
    using M = Loop_Region_Mode;
    // Dragging the end of {1, 2} to 0.5 gives {1, 0.5}. Ordering swaps that to {0.5, 1} and turns
    // Right into Left, so the mouse keeps hold of the edge it was moving. A whole-region drag that
    // would pass 0 is cut short instead of squeezed: {0.5, 1.5} moved by -1 becomes {0, 1} and
    // keeps its length of 1.
    const Case cases[] = {
        {"end past the start", {1, 2}, M::Right, 0.5, 0, {0.5, 1}, M::Left},
        {"end to a negative time", {1, 2}, M::Right, -1, 0, {0, 1}, M::Left},
        {"start past the end", {1, 2}, M::Left, 3, 0, {2, 3}, M::Right},
        {"start never below 0", {1, 2}, M::Left, -5, 0, {0, 2}, M::Left},
        {"whole region stops at 0", {0.5, 1.5}, M::Both, 0, -1, {0, 1}, M::Both},
        {"whole region moves", {0.5, 1.5}, M::Both, 0, 0.25, {0.75, 1.75}, M::Both},
        {"no drag still orders", {3, 1}, M::None, 0, 0, {1, 3}, M::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A working copy, since both calls edit the region in place and the table is const.
        double region[2] = {c.region[0], c.region[1]};
        loop_region_move(region, c.mode, c.t, c.delta);
        // The order step must follow the move, and the edges are compared only after both. Between
        // the two calls the start may lie past the end.
        EXPECT_EQ(loop_region_order(region, c.mode), c.keeps);
        EXPECT_DOUBLE_EQ(region[0], c.want[0]);
        EXPECT_DOUBLE_EQ(region[1], c.want[1]);
    }
}

TEST(Timeline_Loop_Region, TooltipsShowFramesOnlyWithAFrameRate) {
    // At 60 frames a second these edges fall on whole frames: 1.5 * 60 = 90 and 2.25 * 60 = 135.
    const double region[2] = {1.5, 2.25};
    EXPECT_EQ(loop_region_label(Loop_Region_Mode::Left, region, 60.0), "Start: 1.500 s (90 f)");
    EXPECT_EQ(loop_region_label(Loop_Region_Mode::Left, region, std::nullopt), "Start: 1.500 s");
    EXPECT_EQ(loop_region_label(Loop_Region_Mode::Right, region, 60.0), "End: 2.250 s (135 f)");
    EXPECT_EQ(loop_region_label(Loop_Region_Mode::Both, region, 60.0), "Start: 1.500 s (90 f)\nEnd: 2.250 s (135 f)");
    EXPECT_EQ(loop_region_label(Loop_Region_Mode::Both, region, std::nullopt), "Start: 1.500 s\nEnd: 2.250 s");
    EXPECT_EQ(loop_region_label(Loop_Region_Mode::None, region, 60.0), "");
}

TEST_F(Timeline_Model, LoopRegionShowsWithTheLoopOrALoopingSimulation) {
    EXPECT_FALSE(loop_region_shown(*app.project));
    Node* sim = add_simulation(60);
    EXPECT_FALSE(loop_region_shown(*app.project));
    graph::node_cast<graph::Node_Simulation>(sim)->looping_mode = graph::Simulation_Looping_Mode::Loop_Simulation;
    EXPECT_TRUE(loop_region_shown(*app.project));
    // The simulation's looping is switched off before the project's loop goes on, so the last
    // check shows that the loop alone is enough.
    graph::node_cast<graph::Node_Simulation>(sim)->looping_mode = graph::Simulation_Looping_Mode::No_Looping;
    app.project->settings.loop = true;
    EXPECT_TRUE(loop_region_shown(*app.project));
}

// [SECTION] Parameter list

TEST_F(Timeline_Model, ListingRules) {
    // Each node stands for one listing rule. Parameters count as listed when they have automation;
    // the extra lanes of exports, backplates and modulators are a separate answer, so a node may
    // have either without the other.
    Node* shape = automated_shape("");
    Node* bare = add(Node_Kind::Shape_Primitive);
    Node* disabled = automated_shape("off");
    disabled->disabled = true;
    Node* vdb = add(Node_Kind::Export_VDB);
    Node* camera = add(Node_Kind::Camera);
    auto* cam = graph::node_cast<graph::Node_Camera>(camera);
    Node* oscillator = add(Node_Kind::Oscillator);

    // The two flags go to the extra-lane question only. The parameter count comes from a call that
    // knows neither of them, so it cannot depend on the view.
    struct Case {
        const char* name;
        Node* node;
        bool curve_editor, show_modulators;
        bool extra;
        size_t params;
    };
    // Takes the rows as an argument so that a second table can run after the camera has been
    // changed. The nodes are held by pointer, so each run sees their present state.
    auto run = [&](const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(node_has_extra_lanes(c.node, c.curve_editor, c.show_modulators), c.extra);
            EXPECT_EQ(list_node_parameters(c.node, "").size(), c.params);
        }
    };
    // The backplate is in use from the start, so the camera's first row fails to get a lane only
    // because the backplate is not animated.
    cam->use_back_plate = true;
    run({
        {"automated", shape, false, false, false, 1},
        {"no automation", bare, false, false, false, 0},
        {"export in the lanes", vdb, false, false, true, 0},
        {"export in the curve editor", vdb, true, false, false, 0},
        {"backplate not animated", camera, false, false, false, 0},
        {"modulators hidden", oscillator, false, false, false, 0},
        {"modulators shown", oscillator, false, true, true, 0},
        {"modulators in the curve editor", oscillator, true, true, false, 0},
    });
    // With this set, the camera gets its lane in the curve editor as well, unlike the export and
    // the modulator, which have theirs in the lanes view only.
    cam->animated_backplate = true;
    run({
        {"animated backplate", camera, false, false, true, 0},
        {"animated backplate, curve editor", camera, true, false, true, 0},
    });
    // The list function does not look at the disabled flag, so a caller that wants to leave out
    // disabled nodes has to test it itself.
    EXPECT_EQ(list_node_parameters(disabled, "").size(), 1u) << "its flag, not its list, keeps it out";

    // The search runs over the shown label: the override when there is one.
    EXPECT_EQ(list_node_parameters(shape, "xyz").size(), 0u);
    // The search text is cut from the real label instead of written out, so the test survives a
    // change of the label's wording.
    const std::string label = graph::parameter_info(shape, P_SCALE).label;
    const std::vector<Listed_Parameter> found = list_node_parameters(shape, label.substr(0, 3));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].parameter, P_SCALE);
    ASSERT_EQ(found[0].match_ranges.size(), 1u);
    // The match lies at the very start of the label and is three characters long.
    EXPECT_EQ(found[0].match_ranges[0], (std::array<int64_t, 2>{0, 3}));
    // Once overridden, the built-in label no longer matches at all. The lower-case search below
    // still finds the capitalised override, so letter case does not matter.
    shape->parameter_label_overrides[P_SCALE] = "Growth";
    EXPECT_EQ(list_node_parameters(shape, label.substr(0, 3)).size(), 0u);
    EXPECT_EQ(list_node_parameters(shape, "grow").size(), 1u);
}

TEST_F(Timeline_Model, ShiftVisibilitySolosANodeOrAParameter) {
    Node* a = automated_shape("a");
    graph::add_parameter_automation(a, P_POSITION);
    Node* b = automated_shape("b");
    // Returns the lanes by reference, so the test can set their flags as well as read them. It is
    // used here only for parameters already automated on that node.
    auto lanes_of = [](Node* n, int64_t p) -> std::array<graph::Lane, 4>& {
        return n->parameter_automation[p].lanes;
    };
    // The other node starts out visible, otherwise the solo below would have nothing to hide and
    // the check would pass for the wrong reason.
    for (graph::Lane& l : lanes_of(b, P_SCALE)) l.visible = true;

    // A parameter of -1 means the whole node. The last argument is the Shift state: with it,
    // everything outside the target is hidden.
    set_lanes_visible(graph(), a, -1, true, true);
    EXPECT_TRUE(node_lanes_visible(a));
    EXPECT_FALSE(lanes_of(b, P_SCALE)[0].visible) << "the solo hid the other node";
    EXPECT_TRUE(lanes_of(a, P_POSITION)[2].visible);
    // Each automation has room for four lanes but a position uses three, so index 2 is the last
    // one to be shown and index 3 must stay hidden.
    EXPECT_FALSE(lanes_of(a, P_POSITION)[3].visible) << "only the components it has";

    // A solo on one parameter reaches across nodes: the first node, wholly visible until now,
    // loses all its lanes.
    set_lanes_visible(graph(), b, P_SCALE, true, true);
    EXPECT_TRUE(parameter_lanes_visible(b, P_SCALE));
    EXPECT_FALSE(node_lanes_visible(a));
    EXPECT_FALSE(lanes_of(a, P_POSITION)[0].visible);

    // Hiding with Shift leaves nothing visible anywhere: the target is switched off and so is the
    // rest. The loop below checks all four lanes of each automation, unused ones included.
    set_lanes_visible(graph(), b, P_SCALE, false, true);
    for (Node* n : {a, b})
        for (auto& [index, automation] : n->parameter_automation)
            for (const graph::Lane& l : automation.lanes) EXPECT_FALSE(l.visible);

    // Without Shift only the toggled lanes change.
    lanes_of(b, P_SCALE)[0].visible = true;
    // The same kind of call without Shift leaves both the other node and the other parameter of
    // this node as they were.
    set_lanes_visible(graph(), a, P_POSITION, true, false);
    EXPECT_TRUE(lanes_of(b, P_SCALE)[0].visible);
    EXPECT_TRUE(parameter_lanes_visible(a, P_POSITION));
    EXPECT_FALSE(parameter_lanes_visible(a, P_SCALE));
}

TEST_F(Timeline_Model, BackplateSpanAndExportFrameCaps) {
    Node* camera = add(Node_Kind::Camera);
    auto* cam = graph::node_cast<graph::Node_Camera>(camera);
    cam->backplate_frame_rate.value = 24;
    cam->backplate_first_frame.value = 12;
    cam->backplate_file_count = 48;
    // The span is in seconds: it starts at 12 / 24 = 0.5 and lasts 48 / 24 = 2, which puts its end
    // at 2.5.
    Backplate_Span span = backplate_span(camera);
    EXPECT_DOUBLE_EQ(span.start, 0.5);
    EXPECT_DOUBLE_EQ(span.start + span.length, 2.5);
    // Unclamped, -30 / 24 would start the bar at -1.25 s, before the timeline begins.
    cam->backplate_first_frame.value = -30;
    EXPECT_DOUBLE_EQ(backplate_span(camera).start, 0) << "a negative first frame starts at 0";
    // Dividing by this rate would give an infinite or NaN span, so both start and length must come
    // back as 0.
    cam->backplate_frame_rate.value = 0;
    span = backplate_span(camera);
    EXPECT_EQ(span.length, 0) << "a rate of 0 draws no bar";
    EXPECT_EQ(span.start, 0);

    Node* image = add(Node_Kind::Export_Image);
    auto* img = graph::node_cast<graph::Node_Export_Image>(image);
    // The count is set well above the 4 * 4 = 16 cells of the flipbook, so the two modes give
    // different caps and cannot be mixed up.
    img->unbounded_num_frames.value = 100;
    img->sizes.flipbook_columns.value = 4;
    img->sizes.flipbook_rows.value = 4;
    img->export_mode = graph::Export_Image_Mode::Flipbook;
    std::optional<Export_Region_Fields> range = export_region_fields(image);
    ASSERT_TRUE(range);
    EXPECT_EQ(range->frame_cap, 16);
    // The result points into the node instead of holding a copy, so a drag that writes through it
    // changes the node's own field. It must not outlive the node.
    EXPECT_EQ(range->num_frames, &img->unbounded_num_frames.value);
    img->export_mode = graph::Export_Image_Mode::Sequence;
    EXPECT_EQ(export_region_fields(image)->frame_cap, 100);

    Node* vdb = add(Node_Kind::Export_VDB);
    range = export_region_fields(vdb);
    ASSERT_TRUE(range);
    // A cap of 0 stands for unlimited, not for zero frames, so code that applies the cap has to
    // test for 0 first.
    EXPECT_EQ(range->frame_cap, 0) << "no cap";
    EXPECT_EQ(range->num_frames, &graph::node_cast<graph::Node_Export_VDB>(vdb)->num_frames.value);
    EXPECT_FALSE(export_region_fields(camera).has_value());
}

// [SECTION] Lanes

TEST(Timeline_Lanes, AddKeyGesture) {
    // The input's fields are, in order: buttons, click count, modifiers, whether the mouse is on a
    // key marker, and whether it is on the strip.
    struct Case {
        const char* name;
        Add_Key_Input in;
        bool adds;
    };
    const qui2::Mouse_Buttons right = qui2::bit(qui2::Mouse_Button::Right);
    // Two gestures add a key: a double click, or a single click with exactly Shift. Both need the
    // left button alone and a spot on the strip. A press on an existing marker adds nothing, so no
    // second key is stacked on it.
    const Case cases[] = {
        {"double click", {LEFT, 2, 0, false, true}, true},
        {"Shift click", {LEFT, 1, SHIFT, false, true}, true},
        {"plain click", {LEFT, 1, 0, false, true}, false},
        {"Ctrl+Shift click", {LEFT, 1, SHIFT | CTRL, false, true}, false},
        {"double click on a key marker", {LEFT, 2, 0, true, true}, false},
        {"double click off the strip", {LEFT, 2, 0, false, false}, false},
        {"right double click", {right, 2, 0, false, true}, false},
        {"left with right", {LEFT | right, 2, 0, false, true}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(lane_adds_key(c.in), c.adds) << c.name;
    // The arguments are mouse x, strip x, scroll, zoom and style scale. The mouse is 400 - 316 =
    // 84 pixels into the strip; adding the scroll of -8 leaves 76, and 140 pixels make a second,
    // so the time is about 0.543 s.
    EXPECT_DOUBLE_EQ(lane_time_at(400, 316, -8, 140, 1), 76.0 / 140);
    // Here the sum is 300 - 316 - 8 = -24 pixels, which would be a negative time; it is held at 0.
    EXPECT_EQ(lane_time_at(300, 316, -8, 140, 1), 0) << "left of time 0: at 0";
}

TEST_F(Timeline_Model, AddedKeysTakeTheValueAndStepForBooleansAndEnumerations) {
    Node* node = add(Node_Kind::Shape_Primitive);
    auto* shape = graph::node_cast<graph::Node_Shape_Primitive>(node);
    // The automation has to exist before a lane can be fetched: the lookup in the loop below stops
    // the program for a parameter without it.
    for (int64_t p : {P_ACTIVE, P_TYPE, P_SCALE}) graph::add_parameter_automation(node, p);
    struct Case {
        int64_t parameter;
        graph::Tangent_Mode mode;
    };
    // Booleans and enumerations have no values between two settings, so their keys hold until the
    // next one. A plain number gets a curve. Both tangents of the key are checked, since each side
    // has its own mode.
    for (const Case& c : {Case{P_ACTIVE, graph::Tangent_Mode::Constant}, Case{P_TYPE, graph::Tangent_Mode::Constant},
                          Case{P_SCALE, graph::Tangent_Mode::Bezier}}) {
        graph::Lane& lane = get_parameter_automation_lane(node, c.parameter, 0);
        graph::Key* key = lane_add_key(node, c.parameter, 0, lane, 1.0);
        EXPECT_EQ(key->tangents[0].mode, c.mode) << c.parameter;
        EXPECT_EQ(key->tangents[1].mode, c.mode) << c.parameter;
    }
    // An empty lane keys the current value; a keyed one its value there.
    shape->scale = 0; // the key above holds the old value
    graph::Lane& scale = get_parameter_automation_lane(node, P_SCALE, 0);
    const double keyed = scale.keys[0]->value;
    // The lane has one key, at 1 s, so its value at 5 s is that key's value. Had the new key taken
    // the field instead, it would hold the 0 set above.
    graph::Key* later = lane_add_key(node, P_SCALE, 0, scale, 5.0);
    EXPECT_DOUBLE_EQ(later->value, keyed);
    EXPECT_EQ(scale.keys.size(), 2u);
}

TEST_F(Timeline_Model, AnEditKeysAtThePlayHeadOnlyWhilePaused) {
    Node* node = automated_shape("a");
    graph::Lane& lane = get_parameter_automation_lane(node, P_SCALE, 0);
    // The last two arguments are whether the project is playing and the play head's time.
    lane_value_edited(node, P_SCALE, 0, true, 2.0);
    EXPECT_TRUE(lane.keys.empty()) << "playing: the field only";
    lane_value_edited(node, P_SCALE, 0, false, 2.0);
    ASSERT_EQ(lane.keys.size(), 1u);
    EXPECT_EQ(lane.keys[0]->time, 2.0);
    // Keys store the normalized value of the component, not the raw field, so the comparison goes
    // through the same normalization.
    EXPECT_DOUBLE_EQ(lane.keys[0]->value, graph::get_component_as_normalized_f64(node, P_SCALE, 0));
}

TEST_F(Timeline_Model, LaneLookupStopsOnComponentsAndParametersItCannotHave) {
    Node* node = automated_shape("a");
    const std::string label = graph::parameter_info(node, P_SCALE).label;
    // A scale has one component, so index 1 is the first invalid one. The death test runs the call
    // in a child process, which lets the test go on, and matches the message as a regular
    // expression, hence the escaped brackets.
    EXPECT_DEATH(get_parameter_automation_lane(node, P_SCALE, 1),
                 "Component index \\(1\\) out of bounds for node's parameter \\(1\\) on Shape: Primitive:" + label);
    // Position is a real parameter of this node but was never automated. The lookup must stop and
    // must not quietly create an empty automation.
    EXPECT_DEATH(get_parameter_automation_lane(node, P_POSITION, 0),
                 "Tried to get keys for parameter with no automation: 'Shape: Primitive:" +
                     graph::parameter_info(node, P_POSITION).label + "'");
}

// [SECTION] Export regions

TEST(Timeline_Export_Region, WorkingTimesAndTheirLimits) {
    // The fields are plain locals here, and the range holds pointers to them. Everything the
    // functions correct or write back shows up directly in these variables.
    double first = 30, num = 64, stride = 0;
    const Export_Region_Fields range{&first, &num, &stride, 0};
    Export_Region_Times t = export_region_times(range, 60);
    EXPECT_EQ(stride, 1) << "a stride of 0 becomes 1";
    EXPECT_DOUBLE_EQ(t.start, 0.5);
    // 64 frames at stride 1 last 64 / 60 = 1.0667 s, added to the start at 30 / 60 = 0.5 s.
    EXPECT_NEAR(t.start + t.duration, 1.5667, 1e-4);

    stride = 2;
    t = export_region_times(range, 60);
    // A shrink far past zero stops at four timeline frames, so the region keeps a width that can
    // still be grabbed.
    export_region_resize(t, -100);
    EXPECT_DOUBLE_EQ(t.duration, 4.0 / 60) << "at least four frames' worth";
    export_region_move(t, -100);
    EXPECT_EQ(t.start, 0) << "never before 0";
    // A NaN delta must be ignored. Once added it would stick, because no later move or clamp by
    // comparison could bring the time back.
    export_region_move(t, std::nan(""));
    export_region_resize(t, std::nan(""));
    EXPECT_EQ(t.start, 0);
    EXPECT_DOUBLE_EQ(t.duration, 4.0 / 60);
    // The duration of 4 / 60 s is four timeline frames. At stride 2 every second one is exported,
    // so the count written is 2.
    export_region_write_back(range, t, true);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(num, 2) << "2 exported frames at stride 2";

    // NaN is treated like 0: the stride is repaired in the field itself while the times are being
    // worked out.
    stride = std::nan("");
    t = export_region_times(range, 0.25);
    EXPECT_EQ(stride, 1);
    EXPECT_EQ(t.rate, 1) << "rates below 1 count as 1";
}

TEST(Timeline_Export_Region, WriteBackOnlyOnAChangeAndRoundsOnRelease) {
    // A first frame that does not survive the trip through seconds exactly.
    double first = 0.1, num = 7.3, stride = 3;
    // At a rate of 3, turning these values into seconds and back could change their last bits.
    // Writing back without comparing first would alter a project that nobody had edited.
    const Export_Region_Fields range{&first, &num, &stride, 0};
    Export_Region_Times t = export_region_times(range, 3);
    export_region_write_back(range, t, false);
    EXPECT_EQ(first, 0.1) << "untouched fields stay bit for bit";
    EXPECT_EQ(num, 7.3);

    // Half a second at 3 frames a second is 1.5 frames, so the first frame goes from 0.1 to 1.6.
    // The duration is untouched, and so the count keeps its 7.3.
    export_region_move(t, 0.5);
    export_region_write_back(range, t, false);
    EXPECT_DOUBLE_EQ(first, 1.6) << "a drag keeps fractions until it ends";
    EXPECT_EQ(num, 7.3);

    // The times are read afresh, so nothing has moved when the release is written. The rounding
    // must happen all the same, turning 1.6 into 2 and 7.3 into 7.
    t = export_region_times(range, 3);
    export_region_write_back(range, t, true);
    EXPECT_EQ(first, 2) << "the release rounds, halves away from zero";
    EXPECT_EQ(num, 7);
}

TEST_F(Timeline_Model, SetLoopRegionHereCoversTheRange) {
    double first = 60, num = 120, stride = 1;
    const Export_Region_Fields range{&first, &num, &stride, 0};
    // The range starts at 60 / 60 = 1 s and lasts 120 / 60 = 2 s, so the loop must run from 1 to
    // 3.
    const Export_Region_Times t = export_region_times(range, 60);
    export_region_set_loop(*app.project, t);
    EXPECT_DOUBLE_EQ(app.project->settings.loop_region[0], 1);
    EXPECT_DOUBLE_EQ(app.project->settings.loop_region[1], 3);
    EXPECT_TRUE(app.project->settings.loop);

    // Shift+Click toggles looping over the range.
    export_region_toggle_loop(*app.project, t);
    EXPECT_FALSE(app.project->settings.loop) << "the loop covered this range: off";
    export_region_toggle_loop(*app.project, t);
    EXPECT_TRUE(app.project->settings.loop);
    // Looping stays on but over a different region. The toggle must compare the region as well as
    // the flag, or this click would switch the loop off.
    app.project->settings.loop_region[1] = 4;
    export_region_toggle_loop(*app.project, t);
    EXPECT_TRUE(app.project->settings.loop) << "looping elsewhere: now over the range";
    EXPECT_DOUBLE_EQ(app.project->settings.loop_region[1], 3);
}

// [SECTION] The panel, headless

TEST_F(Timeline_Panel, ButtonsPostTheirCommands) {
    // The header's third button: exactly Shift resets both zooms.
    const int32_t u20 = qui2::resolve_unit(ctx(), 20), u4 = qui2::resolve_unit(ctx(), 4);
    // Measured from the right edge: a gap of 4 units and two buttons of 20 lead to the button's
    // left side, and half a button more to its centre.
    const int32_t zx = d->surface().w - u4 - 2 * u20 + u20 / 2, zy = qui2::resolve_unit(ctx(), 12);
    // The timeline carries both out itself.
    Timeline_Context& tl = get_timeline_context(ctx());
    // All three start away from their reset values, so each check can tell a reset from a value
    // that was already right.
    tl.zoom[0] = 50;
    tl.zoom[1] = 3;
    tl.scroll[1] = 0.5;
    click_at(zx, zy);
    EXPECT_EQ(tl.zoom[0], 50) << "without Shift the time axis stays";
    EXPECT_EQ(tl.zoom[1], 1);
    EXPECT_EQ(tl.scroll[1], 0);
    // The first click has put this back to 1, so it is changed again to make the second reset
    // visible.
    tl.zoom[1] = 3;
    click_at(zx, zy, {Key::Left_Shift});
    EXPECT_EQ(tl.zoom[0], TIMELINE_DEFAULT_ZOOM);
    EXPECT_EQ(tl.zoom[1], 1);
    EXPECT_EQ(tl.scroll[0], 0);
    const qui2::Rect reset = anchor("timeline/reset");
    const int32_t cx = reset.x + reset.w / 2, cy = reset.y + reset.h / 2;
    struct Case {
        std::initializer_list<Key> held;
        const char* want;
        const char* not_want;
    };
    const Case cases[] = {
        {{}, "reset", "hard-reset"},
        {{Key::Left_Shift}, "hard-reset", "reset"},
        {{Key::Left_Ctrl, Key::Left_Shift}, "reset", "hard-reset"},
    };
    // The third row expects no hard reset straight after the second row posted one, so this relies
    // on posted() not carrying commands over from an earlier click.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        click_at(cx, cy, c.held);
        EXPECT_TRUE(posted(c.want));
        EXPECT_FALSE(posted(c.not_want));
    }
    // Play/pause posts "pause" whether playing or not.
    const qui2::Rect play = anchor("timeline/play_pause");
    for (bool playing : {false, true}) {
        app.project->playing = playing;
        click_at(play.x + play.w / 2, play.y + play.h / 2);
        EXPECT_TRUE(posted("pause")) << playing;
        // The button only posts its command. If the panel also changed the flag itself, the
        // command's handler would flip it a second time.
        EXPECT_EQ(app.project->playing, playing) << "the main window carries it out";
    }
}

TEST_F(Timeline_Panel, TypedFramesMoveThePlayHead) {
    // The simulation supplies the rate that makes the box count in frames. The frame after it lets
    // the panel lay the box out before its position is asked for.
    add_simulation(60);
    frame();
    const qui2::Rect a = anchor("timeline/play_position");
    // The aim is near the right end of the box, on the number. The left end holds the other unit,
    // where a click switches units and does not start an edit.
    const int32_t x = a.x + a.w - qui2::resolve_unit(ctx(), 20), y = a.y + a.h / 2;
    frame(Input().at(x, y));
    frame(Input().click());
    frame();
    // Ctrl+A selects the old text, so the typed 30 replaces it instead of being added to it.
    // Return then commits: 30 frames at 60 a second is 0.5 s.
    frame(Input().key(Key::A, {Key::Left_Ctrl}).type("30"));
    frame(Input().key(Key::Return));
    EXPECT_DOUBLE_EQ(app.project->time, 0.5);
}

TEST_F(Timeline_Panel, TheAlternateUnitTogglesTheUnitsAndTheViewCommandsFlipTheirFlags) {
    add_simulation(60);
    frame();
    const qui2::Rect a = anchor("timeline/play_position");
    click_at(a.x + qui2::resolve_unit(ctx(), 10), a.y + a.h / 2);
    frame();
    // This holds only if frame units were on before the click, since the click flips the setting.
    EXPECT_FALSE(config.use_frame_units) << "a click on the other unit switches to it";

    struct Case {
        const char* command;
        // A function rather than a copied value, so each call reads the flag as it is at that
        // moment.
        std::function<bool()> flag;
    };
    Timeline_Context& tl = get_timeline_context(ctx());
    const Case cases[] = {
        {"toggle-curve-editor", [&] { return tl.curve_editor; }},
        {"toggle-timeline-frame-units", [&] { return config.use_frame_units; }},
        {"toggle-loop", [&] { return app.project->settings.loop; }},
        {"toggle-timeline-sync", [&] { return config.sync_timeline_to_sim; }},
    };
    for (const Case& c : cases) {
        const bool before = c.flag();
        // The shortcut is performed inside a running frame, where the context is live. One more
        // frame runs before the flag is read, and the result is compared with the value before, so
        // the flags need no particular starting state.
        frame({}, [&](qui2::Context& cx) { qui2::perform_shortcut(cx, c.command); });
        frame();
        EXPECT_NE(c.flag(), before) << c.command;
    }
}

TEST_F(Timeline_Panel, ContextSurvivesAProjectLoad) {
    // The reference is kept across the project's deletion on purpose: the context must not belong
    // to the project. The address is compared as well as the contents, so a context rebuilt with
    // the same values would fail.
    Timeline_Context& tl = get_timeline_context(ctx());
    tl.zoom[0] = 300;
    tl.search_text = "scale";
    delete_project(app.project);
    app.project = new_project_with_graph(graph::new_context());
    frame();
    frame();
    Timeline_Context& again = get_timeline_context(ctx());
    EXPECT_EQ(&again, &tl);
    EXPECT_EQ(again.zoom[0], 300);
    EXPECT_EQ(again.search_text, "scale");
}

TEST_F(Timeline_Panel, LoopRegionMenuOpensTheEditor) {
    // No loop and no looping simulation: no region to press.
    const qui2::Color fill = [&] {
        // The region is recognised by its fill alone: the accent colour at a fifth of its alpha,
        // cut to a whole number, so 255 becomes 51. The match is exact, so the sum here has to
        // agree with the panel's drawing.
        qui2::Color c = ctx().style.color(qui2::Color_Id::Accent);
        c.a = uint8_t(c.a * 0.2);
        return c;
    }();
    // Returns the first rounded rectangle with that fill, or nothing. The same helper therefore
    // shows both that the region is absent and where it lies.
    auto region_of = [&](const frame_script::Frame& f) -> std::optional<qui2::Rect_F> {
        for (const auto& p : f.decoded.prims)
            if (p.kind == qui2::Prim_Kind::Rect_Rounded && p.color == fill) return p.rect;
        return std::nullopt;
    };
    EXPECT_FALSE(region_of(frame()).has_value());

    app.project->settings.loop = true;
    app.project->settings.loop_region[0] = 1;
    app.project->settings.loop_region[1] = 2;
    const std::optional<qui2::Rect_F> region = region_of(frame());
    ASSERT_TRUE(region.has_value());
    // The region lies on the lanes' axis: its start at 1 s from time 0.
    Timeline_Context& tl = get_timeline_context(ctx());
    const int32_t axis = qui2::resolve_unit(ctx(), TIMELINE_PARAMETER_COLUMN_WIDTH);
    // Pixels from the axis are time times zoom, less the scroll. With a zoom of 140 and a scroll
    // of -8, for example, 1 s would lie 148 pixels to the right.
    EXPECT_EQ(int32_t(region->x), axis + int32_t(1 * tl.zoom[0] - tl.scroll[0]));

    // The middle of the region, to stay clear of its two edges, and just below its top.
    const int32_t mx = int32_t(region->x + region->w / 2), my = int32_t(region->y + 3);
    frame(Input().at(mx, my).after(1.0));
    frame(Input().press(qui2::Mouse_Button::Right));
    frame(Input().release(qui2::Mouse_Button::Right));
    // The right click alone must not open the editor; that takes the choice in the menu.
    EXPECT_EQ(section_window("Edit Loop Region"), nullptr);
    ASSERT_NE(section_window("#loop_region_context_menu"), nullptr);
    EXPECT_TRUE(section_window("#loop_region_context_menu")->open) << "a right click opens the menu";
    // A little right of and below the mouse, which lands on the entry of the menu that has just
    // opened there.
    click_at(mx + 20, my + 6);
    frame();
    qui2::Window* editor = section_window("Edit Loop Region");
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->open);
    EXPECT_EQ(app.project->settings.loop_region[0], 1) << "opening changes nothing";
    EXPECT_EQ(app.project->settings.loop_region[1], 2);
}

TEST_F(Timeline_Panel, DraggingNodeHeadersReordersTheGraph) {
    // Rows: a's header, a's lane, b's header, b's lane, c's header, c's lane.
    struct Case {
        const char* name;
        bool disabled_between; // an unlisted node between a and b
        int64_t from_row;
        double to_row;         // where the button is released, in rows
        std::vector<std::string> want;
    };
    // Only listed nodes take up rows, so c's header is row 4 in the last case too, despite the
    // extra node. There the release at 1.8 falls low in a's lane, and c goes directly after a,
    // ahead of the unlisted node. Releases within the dragged node's own two rows, at 0.2 and 1.5,
    // must leave the order alone.
    const Case cases[] = {
        {"below all nodes", false, 0, 5.8, {"b", "c", "a"}},
        {"own slot", false, 0, 0.2, {"a", "b", "c"}},
        {"slot right after it", false, 0, 1.5, {"a", "b", "c"}},
        {"up before the first", false, 4, 0.2, {"c", "a", "b"}},
        {"just above a node that shares its band", true, 4, 1.8, {"a", "c", "off", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        graph::Graph_Context* g = app.project->graph;
        while (!g->nodes.empty()) graph::remove_node(g, g->nodes.back(), true);
        automated_shape("a");
        if (c.disabled_between) automated_shape("off")->disabled = true;
        automated_shape("b");
        automated_shape("c");
        // The panel has to draw the new nodes once before the mouse can meet their rows.
        frame();
        const int32_t top = body_top(), h = row_h(), x = qui2::resolve_unit(ctx(), 120);
        frame(Input().at(x, top + int32_t(c.from_row) * h + h / 2));
        frame(Input().press());
        // The target is a fraction of a row and gets no half row added, unlike the press above,
        // because where in a row the button is released decides the slot. The button stays down
        // through this frame.
        frame(Input().at(x, top + int32_t(c.to_row * h)));
        frame(Input().release());
        std::vector<std::string> order;
        // The order is read from the graph itself, which includes unlisted nodes, and not from
        // what the panel shows.
        for (Node* n : g->nodes) order.push_back(n->label);
        EXPECT_EQ(order, c.want);
    }
}

TEST_F(Timeline_Panel, NodeToggleDisablesEveryAutomationWhenOnlySomeAre) {
    Node* node = automated_shape("a");
    graph::add_parameter_automation(node, P_POSITION);
    // One automation on and one off gives the mixed state, the case where a simple flip of each
    // would only swap the two.
    node->parameter_automation[P_POSITION].disabled = true;
    frame();
    // The header's toggles sit at the right end of the parameter column.
    const int32_t column = qui2::resolve_unit(ctx(), TIMELINE_PARAMETER_COLUMN_WIDTH);
    const int32_t x = column - qui2::resolve_unit(ctx(), 30), y = body_top() + row_h() / 2;
    click_at(x, y);
    EXPECT_TRUE(node->parameter_automation[P_SCALE].disabled) << "partly disabled shows off: a click disables all";
    EXPECT_TRUE(node->parameter_automation[P_POSITION].disabled);
    // Now all of them are disabled, so the same click switches them all on, including the one that
    // was off at the start.
    click_at(x, y);
    EXPECT_FALSE(node->parameter_automation[P_SCALE].disabled);
    EXPECT_FALSE(node->parameter_automation[P_POSITION].disabled);
}

TEST_F(Timeline_Panel, StripGesturesAddKeysUnderTheMouse) {
    Node* node = automated_shape("a");
    graph::Lane& lane = node->parameter_automation[P_SCALE].lanes[0];
    frame();
    Timeline_Context& tl = get_timeline_context(ctx());
    const int32_t strip_x = qui2::resolve_unit(ctx(), TIMELINE_PARAMETER_COLUMN_WIDTH);
    const int32_t y = body_top() + row_h() + row_h() / 2; // the lane row under the header
    const int32_t x = strip_x + 150;
    // Worked out before the clicks, with the scroll and zoom the panel has at that moment.
    const double want = lane_time_at(x, strip_x, tl.scroll[0], tl.zoom[0], ctx().style.scale);

    // The gesture that must fail comes first, while the lane is still empty, so a key added by
    // mistake cannot be confused with the next one.
    click_at(x, y, {Key::Left_Ctrl, Key::Left_Shift});
    EXPECT_TRUE(lane.keys.empty()) << "Ctrl+Shift adds nothing";
    click_at(x, y, {Key::Left_Shift});
    ASSERT_EQ(lane.keys.size(), 1u) << "Shift adds";
    EXPECT_DOUBLE_EQ(lane.keys[0]->time, want);

    // A double click left of time 0 (the view scrolled as far left as it
    // goes: time 0 lies one padding right of the edge) keys at 0.
    tl.scroll[0] = -200;
    frame();
    // The frame pulls the scroll of -200 back to its limit, which the double click below depends
    // on.
    EXPECT_EQ(tl.scroll[0], -ctx().style.size(qui2::Size_Id::Padding_X));
    // One pixel into the strip lies inside that padding, left of time 0.
    frame(Input().at(strip_x + 1, y));
    frame(Input().click());
    // The second click follows 0.05 s after the first, close enough to count as a double click.
    frame(Input().click().after(0.05));
    frame();
    ASSERT_EQ(lane.keys.size(), 2u);
    // The new key comes first although it was added last: a lane keeps its keys in order of time.
    EXPECT_EQ(lane.keys[0]->time, 0);
}

} // namespace
