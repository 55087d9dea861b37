// The panel tree: its stored bytes, docking edits, the nearest edge, refusal
// of broken stored layouts, and laying out leaves through scripted frames on
// a 1000 x 600 surface.

#include <gtest/gtest.h>

#include "base/half.h"
#include "frame_script.h"
#include "qui2/panel_tree/panel_tree.h"

namespace {

using namespace qui2;
using namespace qui2::panel_tree;
using frame_script::Driver;
using frame_script::Input;

const Id VIEWPORT = panel_id("viewport");
const Id GRAPH = panel_id("graph");
const Id TIMELINE = panel_id("timeline");
const Id PARAMETERS = panel_id("parameters");

// The default layout as the application builds it: viewport over timeline
// on the left, graph over parameters on the right.
Panel_Tree default_tree() {
    Panel_Tree t;
    t.root = 1;
    t.nodes[1] = make_leaf(VIEWPORT);
    EXPECT_TRUE(new_node(t, 1, Dock_Side::Right, GRAPH));
    EXPECT_TRUE(new_node(t, first_child(t.nodes[t.root]), Dock_Side::Bottom, TIMELINE));
    EXPECT_TRUE(new_node(t, second_child(t.nodes[t.root]), Dock_Side::Bottom, PARAMETERS));
    return t;
}

// The first 41 bytes of the default layout; the rest are zero.
const std::vector<uint8_t> DEFAULT_BYTES = {
    1,                                    // root
    0, 0, 0, 0, 0,                        // slot 0 stays empty
    3, 2, 0x00, 0x38, 1,                  // 1: horizontal split 3 | 2 at 0.5
    7, 6, 0x00, 0x38, 2,                  // 2: vertical split 7 / 6
    5, 4, 0x00, 0x38, 2,                  // 3: vertical split 5 / 4
    0x6c, 0x9d, 0x50, 0x8c, 3,            // 4: leaf "timeline"
    0xc7, 0x69, 0xfa, 0xfc, 3,            // 5: leaf "viewport"
    0x4d, 0xe6, 0x0e, 0x46, 3,            // 6: leaf "parameters"
    0x7f, 0x2d, 0x3d, 0xfc, 3,            // 7: leaf "graph"
};

std::array<uint8_t, STORED_LAYOUT_SIZE> padded(std::vector<uint8_t> bytes) {
    std::array<uint8_t, STORED_LAYOUT_SIZE> out{};
    std::copy(bytes.begin(), bytes.end(), out.begin());
    return out;
}

TEST(PanelTree, DefaultTreeIsTheDefaultPresetRecord) {
    EXPECT_EQ(VIEWPORT, 0xfcfa69c7u); // FNV-1, multiply before xor
    Panel_Tree t = default_tree();
    EXPECT_EQ(stored_layout(t), padded(DEFAULT_BYTES));
    EXPECT_EQ(split_half(t.nodes[1]), HALF_ONE_HALF);
    EXPECT_EQ(base::f16_to_f64(HALF_ONE_HALF), 0.5);

    // The bytes load back into the same nodes.
    Panel_Tree back;
    std::string why;
    ASSERT_TRUE(load_stored_layout(back, padded(DEFAULT_BYTES), &why)) << why;
    EXPECT_EQ(back.root, 1);
    EXPECT_EQ(back.nodes, t.nodes);
}

// Two panels side by side, A in slot 2 and B in slot 3 under the root 1.
Panel_Tree two_panels(Id a, Id b) {
    Panel_Tree t;
    t.root = 1;
    t.nodes[1] = make_split(Node_Tag::Horizontal_Split, 2, 3);
    t.nodes[2] = make_leaf(a);
    t.nodes[3] = make_leaf(b);
    return t;
}

TEST(PanelTree, DockingOntoTheSiblingByEachSide) {
    const Id A = panel_id("a"), B = panel_id("b");
    struct Case {
        Dock_Side side;
        Node_Tag tag;
        Id first, second;
    } cases[] = {
        {Dock_Side::Left, Node_Tag::Horizontal_Split, A, B},
        {Dock_Side::Top, Node_Tag::Vertical_Split, A, B},
        {Dock_Side::Right, Node_Tag::Horizontal_Split, B, A},
        {Dock_Side::Bottom, Node_Tag::Vertical_Split, B, A},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.side));
        Panel_Tree t = two_panels(A, B);
        set_split_half(t.nodes[1], base::f64_to_f16(0.25)); // the old split's ratio goes with it
        // Drop A onto B: a new leaf beside B, then A's old leaf goes.
        ASSERT_TRUE(new_node(t, 3, c.side, A));
        EXPECT_TRUE(is_split(t.nodes[3])); // the split took B's slot; the parent still names it
        ASSERT_TRUE(remove_leaf(t, t.root, 2));
        const Node& root = t.nodes[t.root];
        EXPECT_EQ(t.root, 1);
        EXPECT_EQ(root.tag, c.tag);
        EXPECT_EQ(split_half(root), HALF_ONE_HALF);
        EXPECT_EQ(leaf_id(t.nodes[first_child(root)]), c.first);
        EXPECT_EQ(leaf_id(t.nodes[second_child(root)]), c.second);
        // Exactly three live slots: the split and two leaves; the rest were cleared.
        int live = 0;
        for (const Node& n : t.nodes) live += n.tag != Node_Tag::Empty;
        EXPECT_EQ(live, 3);
        std::string why;
        EXPECT_TRUE(check_stored_layout(stored_layout(t), &why)) << why;
    }
}

TEST(PanelTree, NewNodeOnTheRootMovesItAndRemovingTheLeafRestoresTheShape) {
    Panel_Tree t = default_tree();
    auto before = t.nodes[t.root];
    ASSERT_TRUE(new_node(t, t.root, Dock_Side::Top, panel_id("extra")));
    // The root handle now names the split; the old root moved to a new slot.
    const Node& split = t.nodes[t.root];
    ASSERT_EQ(split.tag, Node_Tag::Vertical_Split);
    Handle leaf = first_child(split), moved = second_child(split);
    EXPECT_EQ(leaf_id(t.nodes[leaf]), panel_id("extra"));
    EXPECT_EQ(t.nodes[moved], before);
    EXPECT_EQ(find_parent(t, t.root, leaf), t.root);
    ASSERT_TRUE(remove_leaf(t, t.root, leaf));
    EXPECT_EQ(t.nodes[t.root], before);
    EXPECT_EQ(t.nodes[moved].tag, Node_Tag::Empty);
    EXPECT_EQ(t.nodes[leaf].tag, Node_Tag::Empty);
}

TEST(PanelTree, FindParentSearchesDepthFirst) {
    Panel_Tree t = default_tree();
    struct Case {
        Handle from, target, parent;
    } cases[] = {
        {1, 3, 1}, {1, 2, 1}, {1, 5, 3}, {1, 4, 3}, {1, 7, 2}, {1, 6, 2},
        {1, 1, 0},  // the root has no parent
        {3, 7, 0},  // not below the start
        {5, 4, 0},  // a leaf has no children
        {9, 4, 0},  // an empty slot neither
    };
    for (const Case& c : cases) EXPECT_EQ(find_parent(t, c.from, c.target), c.parent) << int(c.from) << "->" << int(c.target);
}

TEST(PanelTree, EditsThatCannotBeMadeAreRefusedAndChangeNothing) {
    Panel_Tree t = default_tree();
    auto bytes = stored_layout(t);
    EXPECT_FALSE(remove_leaf(t, t.root, t.root)); // the root is never removed
    EXPECT_FALSE(remove_leaf(t, t.root, 3));      // a split is not a leaf
    EXPECT_FALSE(remove_leaf(t, t.root, 40));     // an empty slot
    EXPECT_FALSE(new_node(t, 0, Dock_Side::Left, GRAPH));
    EXPECT_FALSE(new_node(t, 20, Dock_Side::Left, GRAPH));  // empty
    EXPECT_FALSE(new_node(t, 200, Dock_Side::Left, GRAPH)); // outside the nodes
    EXPECT_FALSE(new_node(t, 5, Dock_Side(4), GRAPH));      // no such side
    EXPECT_EQ(stored_layout(t), bytes);

    // With one free slot left a docking move would need two.
    Panel_Tree full = default_tree();
    for (size_t k = 8; k < NODE_COUNT - 1; k++) full.nodes[k] = make_leaf(Id(k));
    auto full_bytes = stored_layout(full);
    EXPECT_FALSE(new_node(full, 5, Dock_Side::Right, GRAPH));
    EXPECT_EQ(stored_layout(full), full_bytes);
    full.nodes[NODE_COUNT - 2] = Node{};
    EXPECT_TRUE(new_node(full, 5, Dock_Side::Right, GRAPH));
}

TEST(PanelTree, NearestRectEdge) {
    const Rect r{100, 100, 200, 100}; // edges: top 100, bottom 200, left 100, right 300
    struct Case {
        Vec2i point;
        Dock_Side side;
    } cases[] = {
        {{200, 105}, Dock_Side::Top},
        {{200, 195}, Dock_Side::Bottom},
        {{105, 150}, Dock_Side::Left},
        {{295, 150}, Dock_Side::Right},
        {{110, 110}, Dock_Side::Top},    // as far from the top as from the left
        {{290, 190}, Dock_Side::Bottom}, // as far from the bottom as from the right
        {{110, 190}, Dock_Side::Bottom}, // bottom before left
        {{290, 110}, Dock_Side::Top},    // top before right
        {{150, 150}, Dock_Side::Top},    // the middle row: top first of the equal ones
        {{500, 120}, Dock_Side::Top},    // distances are to the edge lines, not the segments
        {{-1000, 150}, Dock_Side::Top},  // far left of the rectangle, yet 50 from the top line
        {{90, 150}, Dock_Side::Left},    // just outside the left edge
    };
    for (const Case& c : cases)
        EXPECT_EQ(get_nearest_rect_edge(r, c.point), c.side) << c.point.x << "," << c.point.y;
}

TEST(PanelTree, BrokenStoredLayoutsAreRefused) {
    auto with = [](std::initializer_list<std::pair<size_t, uint8_t>> changes) {
        auto b = padded(DEFAULT_BYTES);
        for (auto [i, v] : changes) b[i] = v;
        return b;
    };
    struct Case {
        const char* name;
        std::array<uint8_t, STORED_LAYOUT_SIZE> bytes;
        const char* why;
    } cases[] = {
        {"all zero", padded({}), "the handle 0 is outside the nodes 1 to 63"},
        {"root past the nodes", with({{0, 64}}), "the handle 64 is outside the nodes 1 to 63"},
        {"root on an empty slot", with({{0, 9}}), "node 9 is reached but empty"},
        {"child past the nodes", with({{6, 200}}), "the handle 200 is outside the nodes 1 to 63"},
        {"child on an empty slot", with({{7, 30}}), "node 30 is reached but empty"},
        {"child is slot 0", with({{11, 0}}), "the handle 0 is outside the nodes 1 to 63"},
        {"cycle to the root", with({{16, 1}}), "node 1 is reached twice"},
        {"shared subtree", with({{12, 7}}), "node 7 is reached twice"},
        {"self child", with({{11, 2}}), "node 2 is reached twice"},
        {"unknown tag", with({{40, 4}}), "node 7 has the unknown tag 4"},
        {"unknown tag out of reach", with({{60, 0x80}}), "node 11 has the unknown tag 128"},
        {"a panel docked twice", with({{26, 0x7f}, {27, 0x2d}, {28, 0x3d}, {29, 0xfc}}),
         "the panel fc3d2d7f is docked twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Panel_Tree t = default_tree();
        auto before = stored_layout(t);
        std::string why;
        EXPECT_FALSE(load_stored_layout(t, c.bytes, &why));
        EXPECT_EQ(why, c.why);
        EXPECT_EQ(stored_layout(t), before);
    }
    // Nodes the root does not reach occupy their slots but do no harm.
    auto extra = with({{51, 0x11}, {55, 3}});
    Panel_Tree t;
    ASSERT_TRUE(load_stored_layout(t, extra, nullptr));
    EXPECT_EQ(t.nodes[10].tag, Node_Tag::Leaf);
}

TEST(PanelTree, DroppingADraggedHeaderDocksThePanelBesideTheHoveredOne) {
    Panel_Tree t = default_tree();
    // The timeline (4) is dropped near the right edge of the graph (7).
    t.leaf_rects[7] = {500, 0, 500, 299};
    t.dragged_leaf = 4;
    t.hovered_leaf = 7;
    ASSERT_TRUE(drop_dragged_leaf(t, {990, 150}));
    EXPECT_EQ(t.dragged_leaf, 0);
    // The left column is now the viewport alone; the graph's slot holds the new split.
    EXPECT_EQ(t.nodes[3].tag, Node_Tag::Leaf);
    EXPECT_EQ(leaf_id(t.nodes[3]), VIEWPORT);
    const Node& split = t.nodes[7];
    ASSERT_EQ(split.tag, Node_Tag::Horizontal_Split);
    EXPECT_EQ(leaf_id(t.nodes[first_child(split)]), GRAPH);
    EXPECT_EQ(leaf_id(t.nodes[second_child(split)]), TIMELINE);
    std::string why;
    EXPECT_TRUE(check_stored_layout(stored_layout(t), &why)) << why;

    // Released over itself, over no leaf, or with no drag: nothing moves.
    struct Case {
        const char* name;
        Handle dragged, hovered;
    } refused[] = {{"onto itself", 6, 6}, {"over no leaf", 6, 0}, {"no drag", 0, 6}, {"a split", 2, 6}};
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        auto before = stored_layout(t);
        t.leaf_rects[6] = {500, 300, 500, 300};
        t.dragged_leaf = c.dragged;
        t.hovered_leaf = c.hovered;
        EXPECT_FALSE(drop_dragged_leaf(t, {510, 310}));
        EXPECT_EQ(stored_layout(t), before);
        EXPECT_EQ(t.dragged_leaf, 0);
    }
}

// Drops from the default layout, each checked against the whole stored
// form: the hovered leaf's slot becomes the split, the hovered panel and
// the dropped one take the first two free slots, the dragged leaf's parent
// takes its sibling and both old slots are emptied.
TEST(PanelTree, DropsGiveTheExactStoredBytes) {
    struct Case {
        const char* name;
        Handle dragged, hovered;
        Rect hovered_rect;
        Vec2i mouse;
        std::vector<uint8_t> bytes; // the rest of the 321 are zero
    } cases[] = {
        {"timeline onto the graph's right edge", 4, 7, {500, 0, 500, 299}, {990, 150},
         {1,
          0, 0, 0, 0, 0,
          3, 2, 0x00, 0x38, 1,         // 1: horizontal split 3 | 2
          7, 6, 0x00, 0x38, 2,         // 2: vertical split 7 / 6
          0xc7, 0x69, 0xfa, 0xfc, 3,   // 3: the viewport, moved up from 5
          0, 0, 0, 0, 0,               // 4: emptied
          0, 0, 0, 0, 0,               // 5: emptied
          0x4d, 0xe6, 0x0e, 0x46, 3,   // 6: parameters
          9, 8, 0x00, 0x38, 1,         // 7: graph | timeline
          0x6c, 0x9d, 0x50, 0x8c, 3,   // 8: timeline
          0x7f, 0x2d, 0x3d, 0xfc, 3}}, // 9: graph
        {"graph onto the viewport's top edge", 7, 5, {0, 0, 500, 299}, {250, 5},
         {1,
          0, 0, 0, 0, 0,
          3, 2, 0x00, 0x38, 1,         // 1: horizontal split 3 | 2
          0x4d, 0xe6, 0x0e, 0x46, 3,   // 2: parameters, moved up from 6
          5, 4, 0x00, 0x38, 2,         // 3: vertical split 5 / 4
          0x6c, 0x9d, 0x50, 0x8c, 3,   // 4: timeline
          8, 9, 0x00, 0x38, 2,         // 5: graph over viewport
          0, 0, 0, 0, 0,               // 6: emptied
          0, 0, 0, 0, 0,               // 7: emptied
          0x7f, 0x2d, 0x3d, 0xfc, 3,   // 8: graph
          0xc7, 0x69, 0xfa, 0xfc, 3}}, // 9: viewport
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Panel_Tree t = default_tree();
        t.leaf_rects[c.hovered] = c.hovered_rect;
        t.dragged_leaf = c.dragged;
        t.hovered_leaf = c.hovered;
        ASSERT_TRUE(drop_dragged_leaf(t, c.mouse));
        EXPECT_EQ(stored_layout(t), padded(c.bytes));
        std::string why;
        EXPECT_TRUE(check_stored_layout(stored_layout(t), &why)) << why;
    }
    // With one free slot left the drop is refused and changes nothing.
    Panel_Tree full = default_tree();
    for (size_t k = 8; k < NODE_COUNT - 1; k++) full.nodes[k] = make_leaf(Id(k));
    const auto before = stored_layout(full);
    full.leaf_rects[7] = {500, 0, 500, 299};
    full.dragged_leaf = 4;
    full.hovered_leaf = 7;
    EXPECT_FALSE(drop_dragged_leaf(full, {990, 150}));
    EXPECT_EQ(stored_layout(full), before);
    EXPECT_EQ(full.dragged_leaf, 0) << "the drag ends";
}

// One frame of the whole tree over the surface.
void lay_out(Driver& d, Panel_Tree& t, Input in) {
    d.frame(in, [&](Context& ctx) {
        begin_frame(t);
        process_node(ctx, t, t.root);
    });
}

TEST(PanelTree, ProcessNodeLaysOutEveryLeafAndTheHoveredOne) {
    Driver d({1000, 600});
    Panel_Tree t = default_tree();
    lay_out(d, t, Input().at(700, 100));
    struct Case {
        Id id;
        Handle handle;
        Rect rect;
    } cases[] = {
        {VIEWPORT, 5, {0, 0, 499, 299}},
        {TIMELINE, 4, {0, 300, 499, 300}},
        {GRAPH, 7, {500, 0, 500, 299}},
        {PARAMETERS, 6, {500, 300, 500, 300}},
    };
    EXPECT_EQ(t.leaf_rects.size(), 4u);
    for (const Case& c : cases) {
        ASSERT_EQ(t.leaf_handles.count(c.id), 1u);
        EXPECT_EQ(t.leaf_handles[c.id], c.handle);
        EXPECT_EQ(t.leaf_rects[c.handle], c.rect);
    }
    EXPECT_EQ(t.hovered_leaf, 7);

    // A leaf no longer reached is not reported from an earlier frame.
    ASSERT_TRUE(remove_leaf(t, t.root, 6));
    lay_out(d, t, Input().at(700, 500));
    EXPECT_EQ(t.leaf_rects.size(), 3u);
    EXPECT_EQ(t.leaf_handles.count(PARAMETERS), 0u);
    EXPECT_EQ(t.leaf_rects[2], (Rect{500, 0, 500, 600})); // the graph took the parent's place
    EXPECT_EQ(t.hovered_leaf, 2);
}

TEST(PanelTree, SplitRatiosAreClampedDraggedAndStoredBack) {
    Driver d({1000, 600});
    Panel_Tree t = default_tree();
    set_split_half(t.nodes[t.root], base::f64_to_f16(0.01));
    lay_out(d, t, Input().at(900, 500));
    EXPECT_EQ(split_half(t.nodes[t.root]), base::f64_to_f16(0.05));
    EXPECT_EQ(t.leaf_rects[5].w, 49);

    // Drag the right column's bar (at y 299) down by 60 pixels: +0.1.
    lay_out(d, t, Input().at(800, 299));
    lay_out(d, t, Input().press());
    lay_out(d, t, Input().at(800, 359));
    lay_out(d, t, Input().release());
    EXPECT_EQ(split_half(t.nodes[2]), base::f64_to_f16(0.6));
    EXPECT_EQ(t.leaf_rects[7].h, 359);
    // The left column's bar kept its own ratio: the bars' ids differ by handle.
    EXPECT_EQ(split_half(t.nodes[3]), HALF_ONE_HALF);
}

} // namespace
