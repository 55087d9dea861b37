// The timeline's key editing: the selection and the key clipboard, the key
// popup's rules, the curve editor's clamps and axis, the keys body's drags,
// fits and key navigation, and the panel driven headless for clicks, boxes,
// the tooltip, the scrubber and the selection across an undo.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include "app/core/project.h"
#include "app/ui/timeline/ui_timeline_keys.h"
#include "graph/automation.h"
#include "graph/parameters.h"
#include "timeline_fixture.h"

namespace {

using namespace app;
using namespace timeline_fixture;
using graph::Key_Loop_Mode;
using graph::Tangent_Handle_Type;

// Works at two levels: rule tests call the editing functions directly on keys, lanes or a timeline
// context, while panel tests send scripted input frames to a headless panel and then read the
// project and the selection back. The fixtures open a current project before each test and close
// it afterwards, so the raw key pointers they hold depend on that project's graph staying in
// place. Panel tests turn key times into pixels with the current zoom and scroll, so a frame has
// to be drawn before they can aim at a key.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// The component indexes the lane array with no bounds check, so it must be one the parameter has.
// The returned pointer is the key stored in the lane, which lets tests change it in place and
// compare it by address.
graph::Key* add_key(Node* node, int64_t parameter, int component, double t, double v) {
    graph::Lane& lane = node->parameter_automation[parameter].lanes[size_t(component)];
    return graph::add_key_to_array(lane, t, v, false);
}

// Drops the mapped values and the order in which keys were selected, so tests compare membership
// alone.
std::set<graph::Key*> selected_set(const Timeline_Context& tl) {
    std::set<graph::Key*> s;
    for (const auto& [k, _] : tl.key_selection.selected) s.insert(k);
    return s;
}

// [SECTION] Selection and clipboard

struct Timeline_Clipboard : testing::Test, Current_Project {
    // Nodes are built from the registered kinds, so the registry has to be complete before the
    // first SetUp. The call does nothing once that is so, which lets each suite make it.
    static void SetUpTestSuite() { complete_registry(); }
    Timeline_Context tl;
    Node* node = nullptr;
    graph::Key* a = nullptr; // 2.0 s on lane 1 of Position
    graph::Key* b = nullptr; // 3.5 s on lane 0 of Position
    void SetUp() override {
        open();
        node = add(Node_Kind::Shape_Primitive);
        // The automation comes first because add_key needs the lanes to exist.
        graph::add_parameter_automation(node, P_POSITION);
        // The later key sits on the lower lane, so graph order (b, a) and time order (a, b) differ
        // and a test can tell which one the clipboard follows.
        b = add_key(node, P_POSITION, 0, 3.5, 0.25);
        a = add_key(node, P_POSITION, 1, 2.0, 0.75);
        // A handle type and an out-tangent unlike a new key's, so a paste that rebuilt the key
        // instead of copying it would show.
        a->handle_type = Tangent_Handle_Type::Free;
        a->tangents[1] = {graph::Tangent_Mode::Linear, 1.25, 0.5};
    }
    void TearDown() override { close(); }
    std::vector<graph::Key*>& lane(int c) { return node->parameter_automation[P_POSITION].lanes[size_t(c)].keys; }
};

TEST_F(Timeline_Clipboard, CopyIsInGraphOrderAndPasteLandsTheEarliestKeyAtTheMouse) {
    // Selected in the other order: the clipboard follows the lanes.
    qui2::select(tl.key_selection, a);
    qui2::select(tl.key_selection, b);
    copy_selected_keys(tl, graph());
    ASSERT_EQ(tl.key_clipboard.size(), 2u);
    EXPECT_EQ(tl.key_clipboard[0].component, 0);
    EXPECT_EQ(tl.key_clipboard[0].key.time, 3.5);
    EXPECT_EQ(tl.key_clipboard[1].component, 1);
    EXPECT_EQ(tl.key_clipboard[0].node_id, node->id);

    struct Case {
        double mouse;
        double want_a, want_b;
    };
    // The paste shifts the whole group by the mouse time minus the earliest key time. With the
    // mouse at 10 the shift is 10 - 2 = 8, giving 10 and 11.5. The mouse at -3 is held at 0, so
    // the shift is -2, giving 0 and 1.5.
    for (const Case c : {Case{10, 10.0, 11.5}, Case{-3, 0.0, 1.5}}) {
        SCOPED_TRACE(c.mouse);
        paste_keys(tl, graph(), c.mouse);
        // Still two after the second paste: the pasted keys replace the selection instead of
        // joining it.
        ASSERT_EQ(tl.key_selection.selected.size(), 2u);
        for (graph::Key* k : selected_set(tl)) {
            // Pasted keys have new addresses, so the lane that holds a key tells which original it
            // came from.
            const bool is_a = std::find(lane(1).begin(), lane(1).end(), k) != lane(1).end();
            EXPECT_EQ(k->time, is_a ? c.want_a : c.want_b);
            if (is_a) {
                EXPECT_EQ(k->handle_type, Tangent_Handle_Type::Free) << "pasted unchanged";
                EXPECT_EQ(k->tangents[1].delta_time, 1.25);
                EXPECT_EQ(k->value, 0.75);
            }
        }
    }
    EXPECT_EQ(a->time, 2.0) << "the originals stay";
    EXPECT_EQ(b->time, 3.5);
    // One original plus one key from each of the two pastes.
    EXPECT_EQ(lane(0).size(), 3u);
    EXPECT_EQ(lane(1).size(), 3u);
    // Pasting onto an existing key's time keeps both.
    tl.key_selection.selected.clear();
    // Selecting adds to what is already selected, so without the clear above the copy would take
    // the pasted keys as well.
    qui2::select(tl.key_selection, a);
    copy_selected_keys(tl, graph());
    paste_keys(tl, graph(), 2.0);
    EXPECT_EQ(std::count_if(lane(1).begin(), lane(1).end(), [](auto* k) { return k->time == 2.0; }), 2);
}

TEST_F(Timeline_Clipboard, EmptyCopiesCutsAndPastesForDeletedNodes) {
    qui2::select(tl.key_selection, a);
    // Fills the clipboard first, so that its being empty further down can be put down to the
    // second copy.
    copy_selected_keys(tl, graph());
    tl.key_selection.selected.clear();
    copy_selected_keys(tl, graph());
    EXPECT_TRUE(tl.key_clipboard.empty()) << "copying nothing empties the clipboard";
    // Gives the paste a selection to clear; otherwise the check after it would pass trivially.
    qui2::select(tl.key_selection, b);
    paste_keys(tl, graph(), 5);
    EXPECT_TRUE(tl.key_selection.selected.empty()) << "a paste of nothing only empties the selection";
    EXPECT_EQ(lane(0).size(), 1u);

    // Cut: the keys leave, an emptied lane is hidden, the clipboard holds them.
    node->parameter_automation[P_POSITION].lanes[1].visible = true;
    qui2::select(tl.key_selection, a);
    // A cut is a copy followed by a delete. The order matters because deleting also empties the
    // selection the copy reads.
    copy_selected_keys(tl, graph());
    delete_selected_keys(tl, graph());
    EXPECT_TRUE(lane(1).empty());
    EXPECT_FALSE(node->parameter_automation[P_POSITION].lanes[1].visible);
    EXPECT_TRUE(node->parameter_automation[P_POSITION].lanes[0].visible) << "a lane with keys left stays";
    EXPECT_TRUE(tl.key_selection.selected.empty());
    ASSERT_EQ(tl.key_clipboard.size(), 1u);

    // The node is gone: its entries are skipped.
    graph::Node* other = add(Node_Kind::Shape_Primitive);
    // A second node of the same kind with the same parameter automated: a paste that matched on
    // the parameter alone, and not on the node id, would land here.
    graph::add_parameter_automation(other, P_POSITION);
    // The node is taken out of the list but not freed, so it can be put back below for the
    // select-all check and for the project's cleanup.
    std::erase(graph()->nodes, node);
    paste_keys(tl, graph(), 1);
    graph()->nodes.push_back(node);
    EXPECT_TRUE(tl.key_selection.selected.empty());
    EXPECT_TRUE(other->parameter_automation[P_POSITION].lanes[1].keys.empty());
    // Select-all takes every key of every automated parameter.
    select_all_keys(tl, graph());
    // Only b is left: a was cut, and the paste for the absent node added nothing.
    EXPECT_EQ(selected_set(tl), (std::set<graph::Key*>{b}));
}

TEST_F(Timeline_Clipboard, KeysThatLeftTheGraphLeaveTheSelectionFirstThing) {
    // Brings the context up to the current generation, so that the first call has to judge the
    // keys one by one instead of dropping them all for a changed graph.
    tl.graph_generation = project_graph_generation();
    qui2::select(tl.key_selection, a);
    qui2::select(tl.key_selection, b);
    // The node of `a` lost the key elsewhere (a node deleted in the graph
    // editor frees its keys the same way).
    graph::remove_key_from_array(lane(1), a, false);
    forget_gone_keys(tl, graph());
    EXPECT_EQ(selected_set(tl), (std::set<graph::Key*>{b}));
    // The removal took the key out of the lane but left it allocated, so the test frees it, and
    // does so after the stale pointer has left the selection.
    delete a;
    a = nullptr;
    // A replaced graph empties the selection whatever the keys' addresses.
    const Undo_Document doc = project_undo_document(*app.project);
    // Restoring a snapshot of the project as it stands keeps the content but replaces the graph,
    // which changes the generation.
    ASSERT_TRUE(doc.restore(doc.data, write_graph_snapshot(*app.project)));
    // This key does belong to the restored graph, so a lookup in the lanes would keep it. It is
    // still dropped, because the context holds the older generation.
    qui2::select(tl.key_selection, graph()->nodes[0]->parameter_automation[P_POSITION].lanes[0].keys[0]);
    forget_gone_keys(tl, graph());
    EXPECT_TRUE(tl.key_selection.selected.empty());
    EXPECT_EQ(tl.graph_generation, project_graph_generation());
}

TEST_F(Timeline_Clipboard, LanesSortWithTimesThatAreNoNumber) {
    // The keys are pushed straight into the lane, past add_key, so that it starts out unsorted.
    graph::Lane& l = node->parameter_automation[P_POSITION].lanes[2];
    for (double t : {3.0, NaN, 1.0, NaN, 2.0, 0.5}) {
        graph::Key* k = new graph::Key;
        k->time = t;
        l.keys.push_back(k);
    }
    // NaN compares false with everything, so a plain less-than on times is not a valid ordering
    // for std::sort. The sort has to give such keys a place of their own, which is the end.
    sort_all_lanes_by_time(graph());
    std::vector<double> times;
    for (graph::Key* k : l.keys) times.push_back(k->time);
    ASSERT_EQ(times.size(), 6u);
    // Compares the first four alone: NaN never equals itself, so a comparison of whole vectors
    // would fail even with the right order.
    EXPECT_EQ(std::vector<double>(times.begin(), times.begin() + 4), (std::vector<double>{0.5, 1.0, 2.0, 3.0}));
    EXPECT_TRUE(std::isnan(times[4]) && std::isnan(times[5]));
}

// [SECTION] Key popup rules

TEST(Timeline_Key_Rules, EnumerationAndBooleanValues) {
    EXPECT_EQ(enum_index_from_key_value(0.9, 4), 0) << "trunc(4 x 0.1)";
    // An index maps to the middle of its slot, counted down from 1: 1 - (2 + 0.5) / 4 = 0.375.
    // Being half a slot from either edge is what lets the round trip below survive rounding.
    EXPECT_DOUBLE_EQ(key_value_from_enum_index(2, 4), 0.375);
    for (int64_t i = 0; i < 5; i++) EXPECT_EQ(enum_index_from_key_value(key_value_from_enum_index(i, 5), 5), i);
    EXPECT_EQ(enum_index_from_key_value(1.0, 3), 0);
    // 3 x (1 - 0) = 3 is one past the end, so it is held at 2. For -5 the product is 18, held the
    // same way.
    EXPECT_EQ(enum_index_from_key_value(0.0, 3), 2) << "held at the last index";
    EXPECT_EQ(enum_index_from_key_value(-5, 3), 2);
    EXPECT_EQ(enum_index_from_key_value(NaN, 3), 0);
    EXPECT_TRUE(bool_from_key_value(0.5));
    EXPECT_FALSE(bool_from_key_value(0.4999));
}

TEST(Timeline_Key_Rules, HandleTypesAndReset) {
    graph::Key k;
    k.handle_type = Tangent_Handle_Type::Free;
    k.tangents[0].delta_time = -2;
    k.tangents[0].delta_value = 0.4;
    k.tangents[1].delta_time = 1;
    k.tangents[1].delta_value = 0.2;
    // Aligning averages the two handles into one line through the key: the in-handle gets (-2 - 1)
    // / 2 = -1.5 and (0.4 - 0.2) / 2 = 0.1, and the out-handle gets the negated pair.
    set_key_handle_type(k, Tangent_Handle_Type::Aligned);
    EXPECT_EQ(k.handle_type, Tangent_Handle_Type::Aligned);
    EXPECT_DOUBLE_EQ(k.tangents[0].delta_time, -1.5) << "(d0 - d1) / 2";
    EXPECT_DOUBLE_EQ(k.tangents[0].delta_value, 0.1);
    EXPECT_DOUBLE_EQ(k.tangents[1].delta_time, 1.5);
    EXPECT_DOUBLE_EQ(k.tangents[1].delta_value, -0.1);
    // Already aligned: unchanged.
    k.tangents[1].delta_time = 4;
    // The handles now disagree, -1.5 against 4, and stay that way: setting the type a key already
    // has does not average again.
    set_key_handle_type(k, Tangent_Handle_Type::Aligned);
    EXPECT_EQ(k.tangents[1].delta_time, 4);
    set_key_handle_type(k, Tangent_Handle_Type::Auto_Vectored);
    EXPECT_EQ(k.tangents[1].delta_time, 4) << "other types keep the tangents";
    k.tangents[0].mode = graph::Tangent_Mode::Constant;
    // The reset covers type, mode and deltas together, back to flat handles 3 s to either side.
    reset_key_handle(k);
    EXPECT_EQ(k.handle_type, Tangent_Handle_Type::Auto_Clamped);
    EXPECT_EQ(k.tangents[0].mode, graph::Tangent_Mode::Bezier);
    EXPECT_EQ(k.tangents[0].delta_time, -3);
    EXPECT_EQ(k.tangents[1].delta_time, 3);
    EXPECT_EQ(k.tangents[1].delta_value, 0);
}

TEST(Timeline_Key_Rules, FitsAndTheirZeroSpans) {
    const Fit_Metrics m{800, 10, 24, 6, 1};
    Timeline_Context tl;
    graph::Key k1, k3;
    k1.time = 1;
    k1.value = 0.2;
    k3.time = 3;
    k3.value = 0.7;
    graph::Key* keys[] = {&k1, &k3};
    fit_view_to_keys(tl, keys, m);
    // The span of 2 s fills 766 px, so 383 px per second. The first key then lands at 383 - 371 =
    // 12 px, twice the padding of 6.
    EXPECT_DOUBLE_EQ(tl.zoom[0], 383);
    EXPECT_DOUBLE_EQ(tl.scroll[0], 371);
    EXPECT_EQ(tl.zoom[1], 1) << "vertical only with the curve editor";
    tl.curve_editor = true;
    fit_view_to_keys(tl, keys, m);
    // The value span of 0.5 fills the height at a zoom of 1 / 0.5 = 2. The scroll is measured down
    // from value 1, so the top key at 0.7 gives 1 - 0.7 = 0.3.
    EXPECT_DOUBLE_EQ(tl.zoom[1], 2);
    EXPECT_DOUBLE_EQ(tl.scroll[1], 0.3);

    // Keys on one time and one value leave the view as it was.
    k3.time = 1;
    k3.value = 0.2;
    // Both spans are 0 here, and dividing by them would make the zoom infinite, so each axis is
    // left alone.
    fit_view_to_keys(tl, keys, m);
    EXPECT_DOUBLE_EQ(tl.zoom[0], 383);
    EXPECT_DOUBLE_EQ(tl.zoom[1], 2);
    EXPECT_FALSE(fit_view_horizontally(tl, 1, 1, m));
    EXPECT_FALSE(fit_view_horizontally(tl, 0, NaN, m));
    EXPECT_FALSE(fit_view_vertically(tl, 0.5, 0.5));
    // The left edge never goes further left than one padding.
    EXPECT_TRUE(fit_view_horizontally(tl, 0, 2, m));
    // Two paddings left of time 0 would be -12, which the limit raises to -6.
    EXPECT_EQ(tl.scroll[0], -6);
    graph::Key* one[] = {&k1};
    // A zoom that no earlier fit produced, so any write by the call would show.
    tl.zoom[0] = 50;
    fit_view_to_keys(tl, one, m);
    EXPECT_EQ(tl.zoom[0], 50) << "fewer than two keys";
}

// [SECTION] Curve editor rules

TEST(Timeline_Curve_Rules, ValueAxisLabelCounts) {
    // 1.249 and 1.25 sit on either side of a step in the count. 100 and 1e6 give the same 121, so
    // the number of labels stays bounded however far the view is zoomed in, and NaN gets the
    // smallest count.
    const std::pair<double, int64_t> cases[] = {{0.5, 7}, {1, 7}, {1.249, 7}, {1.25, 13}, {2, 25},
                                                {3, 25}, {100, 121}, {1e6, 121}, {NaN, 7}};
    for (auto [zoom, want] : cases) EXPECT_EQ(value_axis_label_count(zoom), want) << zoom;
}

TEST(Timeline_Curve_Rules, GroupMovesStayInRange) {
    graph::Key hi, lo;
    hi.value = 0.9;
    lo.value = 0.5;
    graph::Key* keys[] = {&hi, &lo};
    // The key nearest the limit decides for the group: 0.9 has 0.1 left below 1, and going down
    // 0.5 has 0.5 left above 0. Clamping each key by itself would change the distance between
    // them.
    EXPECT_NEAR(clamp_group_value_move(keys, 0.3), 0.1, 1e-12) << "both move by +0.1 only";
    EXPECT_NEAR(clamp_group_value_move(keys, -0.7), -0.5, 1e-12);
    EXPECT_EQ(clamp_group_value_move(keys, NaN), 0);
    // In time the roles swap: hi is now the earlier key and limits a move to the left. Moves to
    // the right have no limit here.
    hi.time = 0.2;
    lo.time = 1.0;
    EXPECT_NEAR(clamp_group_time_move(keys, -0.5), -0.2, 1e-12) << "both move by -0.2 only";
    EXPECT_EQ(clamp_group_time_move(keys, 0.5), 0.5);
}

TEST(Timeline_Curve_Rules, TangentDrags) {
    const double scale[2] = {100, 200}; // px per second, px per value
    struct Case {
        const char* name;
        Tangent_Handle_Type type;
        int side;
        double dx, dy;
        double want_time, want_value;            // of the dragged tangent
        double want_other_time, want_other_value; // of the opposite one
        Tangent_Handle_Type want_type;
    };
    // Pixels are divided by the scale, and y is subtracted because the screen's y grows downward.
    // In the first case the time is 1 - 500 / 100 = -4, held at 0, and the value is 0 + 40 / 200 =
    // 0.2, which the in-handle mirrors as -0.2. In the third the time is 1 + 1 = 2 and the value
    // is -20 / 200 = -0.1.
    const Case cases[] = {
        {"out-handle left of its key stops at 0, aligned mirrors", Tangent_Handle_Type::Aligned, 1, -500, -40, 0,
         0.2, 0, -0.2, Tangent_Handle_Type::Aligned},
        {"in-handle right of its key stops at 0", Tangent_Handle_Type::Free, 0, 500, 0, 0, 0, 1, 0,
         Tangent_Handle_Type::Free},
        {"auto clamped becomes aligned", Tangent_Handle_Type::Auto_Clamped, 1, 100, 20, 2, -0.1, -2, 0.1,
         Tangent_Handle_Type::Aligned},
        {"auto vectored becomes free", Tangent_Handle_Type::Auto_Vectored, 0, -100, 0, -2, 0, 1, 0,
         Tangent_Handle_Type::Free},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        graph::Key k;
        k.handle_type = c.type;
        // Flat handles 1 s to either side, so an opposite handle still at 1 or -1 was not touched
        // by the drag.
        k.tangents[0] = {graph::Tangent_Mode::Bezier, -1, 0};
        k.tangents[1] = {graph::Tangent_Mode::Bezier, 1, 0};
        drag_tangent(k, c.side, c.dx, c.dy, scale);
        const graph::Tangent& t = k.tangents[size_t(c.side)];
        const graph::Tangent& o = k.tangents[size_t(1 - c.side)];
        EXPECT_DOUBLE_EQ(t.delta_time, c.want_time);
        EXPECT_DOUBLE_EQ(t.delta_value, c.want_value);
        EXPECT_DOUBLE_EQ(o.delta_time, c.want_other_time);
        EXPECT_DOUBLE_EQ(o.delta_value, c.want_other_value);
        // A drag turns an automatic type into a manual one. Aligned and Free are manual already
        // and stay.
        EXPECT_EQ(k.handle_type, c.want_type);
    }
    // A scale of no size moves nothing and makes nothing infinite.
    graph::Key k;
    const double none[2] = {0, 0};
    drag_tangent(k, 1, 10, 10, none);
    // 3 and 0 are a new key's own deltas, so the drag was dropped whole.
    EXPECT_EQ(k.tangents[1].delta_time, 3);
    EXPECT_EQ(k.tangents[1].delta_value, 0);
}

TEST_F(Timeline_Model, ValueAxisLabelsInTheParameterUnits) {
    Node* node = add(Node_Kind::Shape_Primitive);
    // The same 0.5 threshold as bool_from_key_value, so the axis and the stored value agree.
    EXPECT_EQ(format_value_axis_label(node, P_ACTIVE, 0.49), "false");
    EXPECT_EQ(format_value_axis_label(node, P_ACTIVE, 0.5), "true");
    const auto names = graph::get_parameter_array_info(node, P_TYPE);
    // With a single name the top and the bottom of the axis would show the same text, and the two
    // checks below could not tell the direction.
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(format_value_axis_label(node, P_TYPE, 1), graph::prettify_names(names.front()));
    EXPECT_EQ(format_value_axis_label(node, P_TYPE, 0), graph::prettify_names(names.back()));
    const std::string scale = format_value_axis_label(node, P_SCALE, 1);
    char want[64];
    std::snprintf(want, sizeof want, "%.3f", graph::denormalize_parameter_value(node, P_SCALE, 1));
    // Compares the leading number alone, so the label may carry more text after it.
    EXPECT_EQ(scale.substr(0, std::string(want).size()), want);
    EXPECT_EQ(format_value_axis_label(nullptr, 0, 0.5), "");
}

// [SECTION] Keys body rules

TEST(Timeline_Body_Rules, WheelZoomKeepsTheTimeUnderTheMouse) {
    Timeline_Context tl;
    tl.zoom[0] = 100;
    tl.scroll[0] = 50;
    const double d = 250;
    // (250 + 50) / 100 = 3 s lies under the mouse. At a zoom of 200 the scroll has to become 3 x
    // 200 - 250 = 350 to keep it there.
    const double t_before = (d + tl.scroll[0]) / tl.zoom[0];
    zoom_time_axis_about(tl, 300, d);
    EXPECT_DOUBLE_EQ(tl.zoom[0], 200) << "factor w / 300 + 1";
    EXPECT_DOUBLE_EQ((d + tl.scroll[0]) / tl.zoom[0], t_before);
    // The factor is -300 / 300 + 1 = 0, and a zoom of 0 would break every later division by it.
    zoom_time_axis_about(tl, -300, d);
    EXPECT_DOUBLE_EQ(tl.zoom[0], 200) << "a zoom of 0 is refused";
    zoom_time_axis_about(tl, NaN, d);
    EXPECT_DOUBLE_EQ(tl.zoom[0], 200);
    EXPECT_TRUE(std::isfinite(tl.scroll[0]));
}

TEST(Timeline_Body_Rules, ScalingAboutTheLeftmostKey) {
    graph::Key p, q;
    p.time = 1;
    q.time = 2;
    // The later key comes first in the list, so the pivot has to be found by time and not by
    // position.
    graph::Key* keys[] = {&q, &p};
    // 30 px from the pivot counts as 60: factor 60 / (60 - 6) = 10 / 9.
    ASSERT_TRUE(scale_keys_about_pivot(keys, 30, 6));
    EXPECT_EQ(p.time, 1) << "the pivot never moves";
    EXPECT_DOUBLE_EQ(q.time, 1 + 10.0 / 9);
    // An unbounded or reversing factor is skipped: times stay finite, >= 0.
    for (double dx : {60.0, 61.0, 1e300, NaN}) {
        // 60 divides by 0, 61 gives 60 / -1 = -60 and would throw the key to the other side of the
        // pivot, 1e300 gives a tiny negative factor, and NaN poisons the result.
        SCOPED_TRACE(dx);
        const double before = q.time;
        EXPECT_FALSE(scale_keys_about_pivot(keys, 30, dx));
        EXPECT_EQ(q.time, before);
    }
}

TEST_F(Timeline_Model, NextAndPreviousKeyTimes) {
    Node* node = automated_shape("a");
    graph::add_parameter_automation(node, P_POSITION);
    add_key(node, P_SCALE, 0, 1, 0);
    add_key(node, P_SCALE, 0, 3, 0);
    add_key(node, P_POSITION, 2, 2, 0); // a hidden lane counts too
    // Each entry is a time, the next key and the previous key, over keys at 1, 2 and 3 s. Both
    // searches are strict: at 2 the answers are 3 and 1, never 2 itself, so repeated jumps cannot
    // get stuck on a key.
    const std::tuple<double, std::optional<double>, std::optional<double>> cases[] = {
        {0, 1, std::nullopt}, {1, 2, std::nullopt}, {2, 3, 1}, {2.5, 3, 2}, {3, std::nullopt, 2},
        {9, std::nullopt, 3},
    };
    for (auto [t, next, previous] : cases) {
        EXPECT_EQ(next_key_time(graph(), t), next) << t;
        EXPECT_EQ(previous_key_time(graph(), t), previous) << t;
    }
}

// [SECTION] The panel, headless

struct Timeline_Keys_Panel : Timeline_Panel {
    Node* node = nullptr;
    std::vector<graph::Key*> keys; // at 0.5, 1.5 and 2.5 s on the Scale lane
    // The base SetUp opens the project that the node is added to. The last frame lays out the new
    // rows, so that the first click finds them.
    void SetUp() override {
        Timeline_Panel::SetUp();
        node = automated_shape("keyed");
        for (double t : {0.5, 1.5, 2.5}) keys.push_back(add_key(node, P_SCALE, 0, t, 0.5));
        frame();
    }
    Timeline_Context& tl() { return get_timeline_context(ctx()); }
    int32_t strip_x() { return qui2::resolve_unit(ctx(), TIMELINE_PARAMETER_COLUMN_WIDTH); }
    // The middle of the body's second row, where the Scale lane is drawn.
    int32_t lane_y() { return body_top() + row_h() + row_h() / 2; }
    // Time times zoom times style scale, less the scroll, truncated as whole pixels: with a zoom
    // of 100, a scale of 1 and no scroll, 1.5 s is 150 px into the strip. It reads the live view
    // and key time, so call it again after either changes.
    int32_t key_x(const graph::Key* k) {
        return strip_x() + int32_t(std::trunc(k->time * tl().zoom[0] * ctx().style.scale - tl().scroll[0])) +
               qui2::resolve_unit(ctx(), 1);
    }
    // Moving, settling, pressing and releasing take a frame each, as in click_at. The modifiers go
    // up in the release frame, so they are held for the whole click.
    void press_key(const graph::Key* k, std::initializer_list<Key> held,
                   qui2::Mouse_Button button = qui2::Mouse_Button::Left) {
        Input down = Input().after(1.0);
        for (Key h : held) down.key_down(h);
        frame(down.at(key_x(k), lane_y()));
        frame();
        frame(Input().press(button));
        Input up = Input().release(button);
        for (Key h : held) up.key_up(h);
        frame(up);
    }
    // The command is posted after the section has run in that frame, so a second frame is needed
    // for the panel to act on it.
    void post(std::string_view command) {
        frame({}, [&](qui2::Context& c) { qui2::perform_shortcut(c, command); });
        frame();
    }
};

TEST_F(Timeline_Keys_Panel, ClicksSelectKeysAndMoveThePlayHead) {
    struct Case {
        const char* name;
        int key;
        std::initializer_list<Key> held;
        std::set<int> want;
    };
    // The cases build on each other: each click starts from the selection the one before it left,
    // so their order is part of the test.
    const Case cases[] = {
        {"a click selects one key", 0, {}, {0}},
        {"Ctrl adds", 1, {Key::Left_Ctrl}, {0, 1}},
        {"a click on a selected key keeps the group", 1, {}, {0, 1}},
        {"Ctrl+Shift counts as no Ctrl", 2, {Key::Left_Ctrl, Key::Left_Shift}, {2}},
        {"Ctrl on a selected key removes it", 2, {Key::Left_Ctrl}, {}},
    };
    app.project->playing = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        press_key(keys[size_t(c.key)], c.held);
        std::set<graph::Key*> want;
        for (int i : c.want) want.insert(keys[size_t(i)]);
        EXPECT_EQ(selected_set(tl()), want);
    }
    // The last case clicked the key at 2.5 s and deselected it, yet the play head still went
    // there.
    EXPECT_EQ(app.project->time, 2.5) << "the play head went to the clicked key";
    // While playing, a click selects but leaves the play head.
    app.project->playing = true;
    // A time that matches no key, so any jump would show.
    app.project->time = 0.25;
    press_key(keys[1], {});
    EXPECT_EQ(selected_set(tl()), (std::set<graph::Key*>{keys[1]}));
    EXPECT_EQ(app.project->time, 0.25);
    app.project->playing = false;

    // A right press on an unselected key selects it alone and opens its popup.
    press_key(keys[0], {}, qui2::Mouse_Button::Right);
    frame();
    EXPECT_EQ(selected_set(tl()), (std::set<graph::Key*>{keys[0]}));
    bool open = false;
    for (const auto& [id, w] : ctx().window_state)
        if (w && w->open && w->label == "#edit_value") open = true;
    EXPECT_TRUE(open) << "the key popup";
}

TEST_F(Timeline_Keys_Panel, RubberBandReplacesOrWithCtrlFlips) {
    // Drags a box from a row left of and above the first key to a quarter row past the second, so
    // both fall inside it and the third key stays out. The move goes through a midpoint, which
    // makes it a drag over several frames.
    auto band = [&](const graph::Key* from, const graph::Key* to, std::initializer_list<Key> held) {
        const int32_t y0 = lane_y() - row_h(), y1 = lane_y() + row_h() / 4;
        const int32_t x0 = key_x(from) - row_h(), x1 = key_x(to) + row_h() / 4;
        Input down = Input().after(1.0);
        for (Key h : held) down.key_down(h);
        frame(down.at(x0, y0 - row_h() / 4));
        frame(Input().press());
        frame(Input().at((x0 + x1) / 2, y1));
        frame(Input().at(x1, y1));
        Input up = Input().release();
        for (Key h : held) up.key_up(h);
        frame(up);
        frame();
        (void)y0;
    };
    band(keys[0], keys[1], {});
    EXPECT_EQ(selected_set(tl()), (std::set<graph::Key*>{keys[0], keys[1]}));
    band(keys[1], keys[2], {});
    EXPECT_EQ(selected_set(tl()), (std::set<graph::Key*>{keys[1], keys[2]})) << "a plain band replaces";
    // From keys 1 and 2, a band over 0 and 1 adds 0 and removes 1, while 2 lies outside it and
    // stays.
    band(keys[0], keys[1], {Key::Left_Ctrl});
    EXPECT_EQ(selected_set(tl()), (std::set<graph::Key*>{keys[0], keys[2]})) << "a Ctrl band flips what it covers";
}

TEST_F(Timeline_Keys_Panel, DeleteAfterAnUndoDeletesNothingTheUserDidNotSelect) {
    press_key(keys[1], {});
    ASSERT_EQ(tl().key_selection.selected.size(), 1u);
    // Two restores: the second graph's keys may take the freed addresses of
    // the first one's, so a stale pointer would look like a drawn key.
    const Undo_Document doc = project_undo_document(*app.project);
    const uint64_t generation = project_graph_generation();
    for (int i = 0; i < 2; i++) {
        const std::vector<uint8_t> image = write_graph_snapshot(*app.project);
        ASSERT_TRUE(doc.restore(doc.data, image));
    }
    EXPECT_NE(project_graph_generation(), generation);
    // Drawing a frame is enough to drop the stale selection; no input is needed.
    frame();
    EXPECT_TRUE(tl().key_selection.selected.empty());
    // The restores replaced the graph, so the fixture's node and keys pointers must no longer be
    // read. The label finds the node's new copy.
    Node* restored = nullptr;
    for (Node* n : graph()->nodes)
        if (n && n->label == "keyed") restored = n;
    ASSERT_NE(restored, nullptr);
    click_at(strip_x() + 200, lane_y() + 4 * row_h()); // the timeline takes the commands
    post("delete");
    EXPECT_EQ(restored->parameter_automation[P_SCALE].lanes[0].keys.size(), 3u);
}

TEST_F(Timeline_Keys_Panel, ClipboardCommandsNeedTheTimelineActive) {
    press_key(keys[0], {});
    post("copy");
    ASSERT_EQ(tl().key_clipboard.size(), 1u);
    graph::Lane& lane = node->parameter_automation[P_SCALE].lanes[0];
    // The key is still selected, so its surviving the delete comes from the panel not being
    // active.
    ctx().io.shortcuts.active_panel = nullptr; // another panel took the keys
    post("delete");
    EXPECT_EQ(lane.keys.size(), 3u);
    post("delete"); // not consumed above: it is gone after two frames anyway
    // A click inside the panel, below the lanes, makes it active again.
    click_at(strip_x() + 200, lane_y() + 4 * row_h());
    post("select-all");
    EXPECT_EQ(tl().key_selection.selected.size(), 3u);
    post("cut");
    EXPECT_TRUE(lane.keys.empty());
    // The cut replaced the single key copied earlier.
    EXPECT_EQ(tl().key_clipboard.size(), 3u);
}

TEST_F(Timeline_Keys_Panel, TheTooltipWritesNothing) {
    // A value outside the parameter's bounds: a display that wrote back
    // would clamp it.
    keys[1]->value = 1.75;
    // An offset too small to display, so a time that went through the tooltip's text and back
    // would lose it.
    keys[1]->time = 1.5 + 1e-9;
    frame(Input().at(key_x(keys[1]), lane_y()).after(1.0));
    // Holds the mouse still for another 1.2 s, so the tooltip has time to appear and be drawn.
    for (int i = 0; i < 4; i++) frame(Input().after(0.3));
    EXPECT_EQ(keys[1]->value, 1.75);
    EXPECT_EQ(keys[1]->time, 1.5 + 1e-9);
}

TEST_F(Timeline_Keys_Panel, TheScrubberPausesAndRestoresPlayback) {
    const int32_t ruler_y = body_top() - row_h() / 2 - ctx().style.size(qui2::Size_Id::Padding_Y) - 2;
    for (bool playing : {true, false}) {
        SCOPED_TRACE(playing);
        app.project->playing = playing;
        frame(Input().at(strip_x() + 100, ruler_y).after(1.0));
        frame();
        frame(Input().press());
        EXPECT_FALSE(app.project->playing) << "paused while scrubbing";
        frame(Input().at(strip_x() + 240, ruler_y));
        frame();
        // The inverse of the time-to-pixel step in key_x, without its one-unit offset: add the
        // scroll, then divide by zoom and scale.
        const double want = (240 + tl().scroll[0]) / tl().zoom[0] / ctx().style.scale;
        EXPECT_NEAR(app.project->time, want, 1e-9);
        EXPECT_FALSE(app.project->playing);
        frame(Input().release());
        // Release brings back the state from before the press, so a paused project stays paused.
        EXPECT_EQ(app.project->playing, playing);
    }
}

TEST_F(Timeline_Keys_Panel, KeyDragsMoveTheGroupInTimeAndNotBeforeZero) {
    keys[0]->time = 0.2;
    keys[1]->time = 1.0;
    // Redraws with the new times before the mouse is aimed at them.
    frame();
    press_key(keys[0], {});
    frame(Input().at(key_x(keys[0]), lane_y()).after(1.0));
    press_key(keys[1], {Key::Left_Ctrl});
    // Drag the group left by far more than 0.2 s.
    frame(Input().at(key_x(keys[1]), lane_y()).after(1.0));
    frame(Input().press());
    // Taken once before the drag: the key moves with the mouse, so reading key_x inside the loop
    // would shift the target at each step.
    const int32_t x = key_x(keys[1]);
    for (int i = 1; i <= 5; i++) frame(Input().at(x - 30 * i, lane_y()));
    frame(Input().release());
    // The earliest key allows a move of -0.2 and no more, and the whole group takes it: 0.2
    // becomes 0 and 1.0 becomes 0.8, still 0.8 s apart.
    EXPECT_NEAR(keys[0]->time, 0, 1e-9);
    EXPECT_NEAR(keys[1]->time, 0.8, 1e-9);
}

TEST_F(Timeline_Keys_Panel, TheRepeatFrameTabDragsToWholeFramesFromZero) {
    Node* sim_node = add_simulation(60);
    auto* sim = graph::node_cast<graph::Node_Simulation>(sim_node);
    sim->looping_mode = graph::Simulation_Looping_Mode::Repeat_Simulation;
    // 30 frames at 60 per second put the marker at 0.5 s, the time used for its position below.
    sim->repeat_frames.value = 30;
    frame();
    const auto u = [&](int n) { return qui2::resolve_unit(ctx(), n); };
    const int32_t marker_x = strip_x() + int32_t(std::trunc(0.5 * tl().zoom[0] * ctx().style.scale - tl().scroll[0])) -
                             ctx().style.size(qui2::Size_Id::Divider) / 2;
    const int32_t tab_x = marker_x + u(1) - u(10), tab_y = body_top() - u(19);
    frame(Input().at(tab_x, tab_y).after(1.0));
    frame();
    frame(Input().press());
    // To one second (frame 60), a little past it: whole frames.
    const int32_t one = strip_x() + int32_t(std::trunc(1.0 * tl().zoom[0] * ctx().style.scale - tl().scroll[0]));
    frame(Input().at(one + 1, tab_y));
    frame();
    // 1 s x 60 = 60 frames. The extra pixel is a fraction of a frame and is rounded away.
    EXPECT_EQ(sim->repeat_frames.value, 60);
    frame(Input().at(strip_x() - 50, tab_y)); // left of time 0
    frame();
    EXPECT_EQ(sim->repeat_frames.value, 0);
    frame(Input().release());
}

TEST_F(Timeline_Keys_Panel, ThePopupActsOnTheSelectionAndFitsOnlyInTheCurveEditor) {
    // Reset Handle sets another type, so starting from Free shows which keys it reached.
    for (graph::Key* k : keys) k->handle_type = Tangent_Handle_Type::Free;
    press_key(keys[0], {});
    press_key(keys[1], {Key::Left_Ctrl});
    ASSERT_EQ(tl().key_selection.selected.size(), 2u);
    auto popup = [&]() -> qui2::Window* {
        for (const auto& [id, w] : ctx().window_state)
            if (w && w->open && w->label == "#edit_value") return w;
        return nullptr;
    };
    const int32_t item_h = ctx().style.size(qui2::Size_Id::Menu_Item_Height);
    // Opens the popup of a key at (x, y) and gives its height in rows.
    auto open_rows = [&](int32_t x, int32_t y) {
        frame(Input().at(x, y).after(1.0));
        frame();
        frame(Input().press(qui2::Mouse_Button::Right));
        frame(Input().release(qui2::Mouse_Button::Right));
        frame();
        frame();
        qui2::Window* w = popup();
        // The height divided by the item height gives the rows; -1 stands for no popup and can't
        // match an expected count.
        return w ? w->rect.h / item_h : -1;
    };
    // On a lane: the mode and handle menus, Reset Handle, Align and the
    // three commands; no Fit View.
    EXPECT_EQ(open_rows(key_x(keys[1]), lane_y()), 7);
    EXPECT_EQ(tl().key_selection.selected.size(), 2u) << "a right press on a selected key keeps the group";
    // "Reset Handle" (the third row) resets every selected key.
    qui2::Window* w = popup();
    ASSERT_NE(w, nullptr);
    // Two full rows down plus half a row: the middle of the third item.
    frame(Input().at(w->rect.x + w->rect.w / 2, w->rect.y + 2 * item_h + item_h / 2).after(1.0));
    frame();
    frame(Input().press());
    frame(Input().release());
    frame();
    EXPECT_EQ(keys[0]->handle_type, Tangent_Handle_Type::Auto_Clamped);
    EXPECT_EQ(keys[1]->handle_type, Tangent_Handle_Type::Auto_Clamped);
    EXPECT_EQ(keys[2]->handle_type, Tangent_Handle_Type::Free) << "not selected";
    EXPECT_EQ(popup(), nullptr) << "choosing closes the popup";

    // In the curve editor the same popup has Fit View too.
    tl().curve_editor = true;
    // The curve area has to be laid out once before its rectangle and key positions can be used.
    frame();
    const qui2::Rect c = anchor("timeline/keys_body"); // the curve area: values 1 to 0 top to bottom
    // Values run downward from 1, so the key at 0.5 lies halfway down the area.
    const int32_t y = c.y + int32_t(std::trunc((1 - keys[1]->value) * c.h));
    const int32_t x = strip_x() + int32_t(std::trunc(keys[1]->time * tl().zoom[0] * ctx().style.scale - tl().scroll[0]));
    // The seven rows of the lane popup plus Fit View.
    EXPECT_EQ(open_rows(x, y), 8);
}

} // namespace
