// The graph editor's menus and commands on hand-made graphs: add-node
// search and creation, align, enable, dropped links, clipboard, tidy-up,
// auto-link, comments and export refusals. Node rectangles are set in the
// editor state directly, as the panel's rectangle cache would.

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "app/core/dialog.h"
#include "app/core/project.h"
#include "app/shell.h"
#include "app/ui/graph/ui_graph_menus.h"
#include "graph/node_capture.h"
#include "graph/node_constant.h"
#include "graph/node_export_image.h"
#include "graph/registry.h"
#include "serialize/reader.h"

namespace {

using graph::Node;
using graph::Node_Kind;
using qui2::Rect;

// Fixture for the tests that need a graph. gtest builds a new object for each test, so state
// starts out fresh without a reset, while the context is a raw pointer that SetUp makes and
// TearDown deletes. The clipboard is reached through a global accessor and outlives a test, so it
// is cleared on both sides to keep one test's copied bytes out of the next.
struct Graph_Commands : ::testing::Test {
    graph::Graph_Context* g = nullptr;
    app::Ui_Graph_State state;

    // The node registry is shared by the whole process. The completed check keeps it from being
    // built again when another suite in the same program has already done so.
    static void SetUpTestSuite() {
        if (!graph::global_registry().completed) graph::init_registry();
    }
    void SetUp() override {
        g = graph::new_context();
        app::graph_clipboard().clear();
    }
    void TearDown() override {
        graph::delete_context(g);
        app::graph_clipboard().clear();
    }
    // A node at (x, y) graph units whose cached rectangle is w x h pixels
    // at the same place (view scale 1, body origin 0).
    Node* add(Node_Kind kind, double x, double y, int32_t w = 100, int32_t h = 50) {
        // Adding without selecting leaves the current node alone, so tests can check exactly what
        // a command selects.
        Node* n = graph::add_node_without_selecting(g, kind);
        n->pos = {x, y};
        // The cast truncates, so a fractional position survives in pos but not in the cached
        // rectangle: y 100.5 is stored as 100 here.
        state.rects[n] = {int32_t(x), int32_t(y), w, h};
        return n;
    }
    // Replaces the selection instead of adding to it. Nodes and groups share one selection, so a
    // selected group is dropped here as well.
    void select(std::initializer_list<Node*> nodes) {
        state.selection.selected.clear();
        for (Node* n : nodes) qui2::select(state.selection, app::Ui_Graph_Node_Group::of(n));
    }
    // Orders by address, which means nothing in itself but lets two lists be compared as sets.
    // Both sides of a comparison must go through it.
    static std::vector<Node*> sorted(std::vector<Node*> nodes) {
        std::sort(nodes.begin(), nodes.end());
        return nodes;
    }
    // Turns kinds into readable labels for failure messages. Each kind must be registered, because
    // the lookup result is dereferenced without a check.
    static std::vector<std::string> labels(const std::vector<Node_Kind>& kinds) {
        std::vector<std::string> out;
        for (Node_Kind k : kinds) out.push_back(graph::find_node_info(graph::global_registry(), k)->label);
        return out;
    }
    // Finds a pin by its label and returns null when the node has no such pin. Pins can depend on
    // a node's settings, so look them up after the node has been updated.
    static graph::Output_Pin* output(Node* n, std::string_view label) {
        for (graph::Output_Pin* p : n->outputs)
            if (p->info->label == label) return p;
        return nullptr;
    }
    static graph::Input_Pin* input(Node* n, std::string_view label) {
        for (graph::Input_Pin* p : n->inputs)
            if (p->info->label == label) return p;
        return nullptr;
    }
    // Counts from the output side alone. A link is also recorded in its input pin, so walking both
    // sides would count it twice.
    static size_t link_count(const graph::Graph_Context* context) {
        size_t count = 0;
        for (const Node* n : context->nodes)
            for (const graph::Output_Pin* p : n->outputs) count += p->links.size();
        return count;
    }
};

// [SECTION] Add-node menu

// The guided tour's callbacks: the first Render node that is not disabled
// becomes current and comes in front; with none, nothing changes.
TEST_F(Graph_Commands, TheTourSelectsTheFirstEnabledNodeOfAKind) {
    // The disabled node is added first, so a search that ignored the flag would stop at it and
    // fail the check on the id.
    Node* off = add(Node_Kind::Capture, 0, 0);
    off->disabled = true;
    Node* on = add(Node_Kind::Capture, 200, 0);
    Node* other = add(Node_Kind::Constant, 400, 0);
    // Raises the counter together with the node, so that the command has to go above a node that
    // is already in front.
    other->z_index = ++g->top_z_index;
    app::select_first_enabled_node_of_kind(*g, Node_Kind::Capture);
    EXPECT_EQ(g->selected_node_id, on->id);
    EXPECT_GT(on->z_index, other->z_index);
    const uint64_t before = g->selected_node_id;
    app::select_first_enabled_node_of_kind(*g, Node_Kind::Export_Image);
    EXPECT_EQ(g->selected_node_id, before);
}

// The lists are compared in order, so this also fixes the order in which results are shown. "light
// spot" finds "Light: Spot" although the label has a colon between the words.
TEST_F(Graph_Commands, SearchMatchesNodeLabelsOnlyAndLeavesOutTypesAtTheirLimit) {
    struct Case {
        const char* search;
        std::vector<std::string> found;
    };
    const Case cases[] = {
        {"capture", {}}, // a category label, not a node label
        {"render", {"Render"}},
        {"shape",
         {"Shape: Primitive", "Shape: Burst", "Shape: Noise", "Shape: Blend", "Shape: Particles", "Shape: Modifier"}},
        {"light spot", {"Light: Spot"}},
        {"simulation", {"Simulation"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> found;
        for (const app::Add_Node_Search_Result& r : app::add_node_search_results(*g, c.search))
            found.push_back(r.info->label);
        EXPECT_EQ(found, c.found) << c.search;
    }
    // Simulation allows one node, so adding this one takes the type out of the results that the
    // table above still found.
    add(Node_Kind::Simulation, 0, 0);
    EXPECT_TRUE(app::add_node_search_results(*g, "simulation").empty());
    // Separators only: every type that can still be added, nothing to highlight.
    const auto all = app::add_node_search_results(*g, " ,");
    // One less than the registry: Simulation is the type left out, as its limit is already used
    // up.
    EXPECT_EQ(all.size(), graph::global_registry().node_registry.size() - 1);
    EXPECT_TRUE(all[0].ranges.empty());
}

TEST_F(Graph_Commands, NodeFromTheMenuLandsAtTheMenuPointSelectedAndInFront) {
    Node* other = add(Node_Kind::Emitter, 0, 0);
    other->z_index = 7;
    g->top_z_index = 7;
    select({other});
    state.view_scale = 2.0;
    state.menu_pos = {310, 125};
    // The menu point is in pixels and the node position in graph units, so the body origin is
    // subtracted before dividing by the scale: (310 - 10) / 2 = 150 and (125 - 25) / 2 = 50. The
    // new node takes the next z index, 7 + 1 = 8, and replaces the old selection.
    Node* made = app::add_node_at_menu_pos(state, *g, {10, 25}, Node_Kind::Constant);
    EXPECT_EQ(made->pos, (graph::Vec2{150, 50}));
    EXPECT_EQ(made->z_index, 8);
    EXPECT_EQ(g->top_z_index, 8);
    EXPECT_EQ(g->selected_node_id, made->id);
    EXPECT_EQ(app::get_selected_nodes(state.selection), std::vector<Node*>{made});
    EXPECT_EQ(g->nodes.back(), made);
}

// [SECTION] Context menus

TEST_F(Graph_Commands, AlignBottomUsesTheTallestBottomAndGroupsStay) {
    Node* a = add(Node_Kind::Constant, 0, 0, 100, 100);
    Node* b = add(Node_Kind::Constant, 200, 30, 100, 50);
    std::vector<Node*> nodes{a, b};
    // The bottoms are at 0 + 100 = 100 and 30 + 50 = 80. The lower edge wins, so a stays and b
    // moves to 100 - 50 = 50.
    app::ui_graph_align_nodes(state, nodes, app::Node_Align::Bottom);
    EXPECT_EQ(a->pos[1], 0);
    EXPECT_EQ(b->pos[1], 50);
    // The right edges are at 100 and 300, so a moves to 300 - 100 = 200 and b stays. The test does
    // not refresh the cached rectangles after the first call, which does no harm because this one
    // works on the other axis.
    app::ui_graph_align_nodes(state, nodes, app::Node_Align::Right);
    EXPECT_EQ(a->pos[0], 200);
    EXPECT_EQ(b->pos[0], 200);
    app::ui_graph_align_nodes(state, {}, app::Node_Align::Top); // only groups selected: nothing moves
    EXPECT_EQ(a->pos[1], 0);
}

TEST_F(Graph_Commands, EnableTakesOverFromTheOnlyAllowedNode) {
    Node* first = add(Node_Kind::Simulation, 0, 0);
    Node* second = add(Node_Kind::Simulation, 0, 100);
    second->disabled = true;
    EXPECT_FALSE(app::node_can_be_enabled(*g, first)); // not disabled
    ASSERT_TRUE(app::node_can_be_enabled(*g, second)); // limit 1: offered anyway
    // Enabling a second node of a type limited to one must switch off the first, otherwise the
    // graph would hold two enabled ones.
    app::enable_node(*g, second);
    EXPECT_TRUE(first->disabled);
    EXPECT_FALSE(second->disabled);
}

TEST_F(Graph_Commands, EveryOfTypeAndThirdSwatchAndDirectLinks) {
    Node* e1 = add(Node_Kind::Emitter, 0, 0);
    Node* shape = add(Node_Kind::Shape_Primitive, 0, 100);
    Node* e2 = add(Node_Kind::Emitter, 0, 200);
    app::select_every_node_of_type(state, *g, e1);
    EXPECT_EQ(sorted(app::get_selected_nodes(state.selection)), sorted({e1, e2}));
    // Being selected together is not enough: neither emitter has a link yet, so the answer is
    // false until the shape is linked to one of them below.
    EXPECT_FALSE(app::ui_graph_are_any_nodes_directly_linked(std::vector<Node*>{e1, e2}));
    graph::link_pin(output(shape, "Shape"), input(e2, "Shapes"));
    EXPECT_TRUE(app::ui_graph_are_any_nodes_directly_linked(std::vector<Node*>{shape, e2}));

    graph::Group* a = graph::add_group(g);
    graph::Group* b = graph::add_group(g);
    graph::Group* untouched = graph::add_group(g);
    // The emitters selected earlier are dropped first, so that the colour command meets groups
    // alone.
    state.selection.selected.clear();
    qui2::select(state.selection, app::Ui_Graph_Node_Group::of(a));
    qui2::select(state.selection, app::Ui_Graph_Node_Group::of(b));
    // The index counts from zero, so 2 is the third swatch. The unselected group keeps index 0.
    app::set_selected_groups_color(state, 2);
    EXPECT_EQ(a->color_idx, 2);
    EXPECT_EQ(b->color_idx, 2);
    EXPECT_EQ(untouched->color_idx, 0);
}

// [SECTION] Dropped links

TEST_F(Graph_Commands, DroppedPinsOfferTheirCompatibleTypes) {
    Node* emitter = add(Node_Kind::Emitter, 0, 0);
    Node* light = add(Node_Kind::Light_Point, 0, 0);
    // For an input pin the offered types are those that can feed it, for an output pin those that
    // can take it. The order is checked too, and it is not the order that the search for "shape"
    // gives.
    EXPECT_EQ(labels(graph::get_pins_compatible_types(input(emitter, "Shapes"))),
              (std::vector<std::string>{"Shape: Primitive", "Shape: Burst", "Shape: Noise", "Shape: Particles",
                                        "Shape: Modifier", "Shape: Blend", "Import"}));
    EXPECT_EQ(labels(graph::get_pins_compatible_types(output(light, "Light"))), std::vector<std::string>{"Shading"});

    // A new shape is linked into the dropped input by its first fitting output.
    Node* shape = graph::new_node(Node_Kind::Shape_Burst);
    // new_node takes no context, so the node joins the graph only through this push.
    g->nodes.push_back(shape);
    // The return value is the new node's own pin that was used, which is an output here because
    // the dropped pin is an input.
    graph::Output_Pin* used = app::link_new_node_to_dropped_input(shape, input(emitter, "Shapes"));
    ASSERT_EQ(used, output(shape, "Shape"));
    EXPECT_EQ(input(emitter, "Shapes")->links, std::vector<graph::Output_Pin*>{used});
}

// A Render channel pin dropped on a new Export: Image: a first component
// (X, R, Right, Bottom) links it and the next two into R, G, B in order; any
// other component, or a one-channel pin, links only itself into R.
TEST_F(Graph_Commands, DroppedRenderChannelLinksItsTypesChannelsInOrder) {
    struct Case {
        const char* dropped;
        std::vector<std::string> linked; // the label in each input, "" for none
    };
    // Six Point shows that a type can have more than one run of three: Right starts Right, Left,
    // Top and Bottom starts Bottom, Back, Front. The fourth input stays empty in each row, even
    // for Render R, where an alpha pin exists.
    const Case cases[] = {
        {"Render R", {"Render R", "Render G", "Render B", ""}},
        {"Render G", {"Render G", "", "", ""}},
        {"Render B", {"Render B", "", "", ""}},
        {"Render Alpha", {"Render Alpha", "", "", ""}}, // followed by another type's first channel
        {"Depth mask", {"Depth mask", "", "", ""}},
        {"Motion Vector X", {"Motion Vector X", "Motion Vector Y", "Motion Vector Z", ""}},
        {"Six Point Right", {"Six Point Right", "Six Point Left", "Six Point Top", ""}},
        {"Six Point Bottom", {"Six Point Bottom", "Six Point Back", "Six Point Front", ""}},
        {"Six Point Back", {"Six Point Back", "", "", ""}},
    };
    for (const Case& c : cases) {
        Node* render = add(Node_Kind::Capture, 0, 0);
        auto* capture = graph::node_cast<graph::Node_Capture>(render);
        // Several types are switched on together so that pins of different types lie next to each
        // other. A rule that simply took the next two pins would then run from Render Alpha into a
        // foreign channel.
        for (graph::Capture_Type t : {graph::Capture_Type::Render_Combined, graph::Capture_Type::Render_Alpha,
                                      graph::Capture_Type::Motion_Vector, graph::Capture_Type::Depth,
                                      graph::Capture_Type::SixPoint})
            capture->capture_type_set = graph::capture_type_set_with(capture->capture_type_set, t, true);
        // update runs after the capture types are changed, because the pins looked up below follow
        // from them. The same order holds for the export node and its component mode.
        render->vtable->update(render);
        Node* exporter = add(Node_Kind::Export_Image, 300, 0);
        auto* image = graph::node_cast<graph::Node_Export_Image>(exporter);
        image->export_component_mode = graph::Export_Component_Mode::RGBA;
        exporter->vtable->update(exporter);
        // The expected lists have four entries, one for each input in RGBA mode, so another count
        // would make the comparison below meaningless.
        ASSERT_EQ(exporter->inputs.size(), 4u);

        graph::Output_Pin* dropped = output(render, c.dropped);
        ASSERT_NE(dropped, nullptr) << c.dropped;
        // The returned pin is the first input even when three links are made.
        EXPECT_EQ(app::link_new_node_to_dropped_output(exporter, dropped), exporter->inputs[0]) << c.dropped;
        std::vector<std::string> linked;
        for (const graph::Input_Pin* in : exporter->inputs)
            linked.push_back(in->links.empty() ? "" : in->links.front()->info->label);
        EXPECT_EQ(linked, c.linked) << c.dropped;
    }
}

TEST_F(Graph_Commands, NodePlacedByItsPin) {
    struct Case {
        Rect node, pin;
        double scale;
        graph::Vec2 moved;
    };
    // First row: the pin's right edge is 290 + 10 = 300 and its middle 130 + 10 = 140, which lie
    // 200 and 40 from the node's corner at (100, 100), so the node moves by (-200, -40). At scale
    // 2 the pixel offsets are halved. The input pin is 21 high and still gives -40, so half the
    // height is rounded down.
    const Case cases[] = {
        {{100, 100, 200, 80}, {290, 130, 10, 20}, 1, {-200, -40}}, // an output: right edge at the point
        {{100, 100, 200, 80}, {90, 130, 10, 21}, 1, {0, -40}},     // an input: x stays
        {{100, 100, 200, 80}, {290, 130, 10, 20}, 2, {-100, -20}},
    };
    for (const Case& c : cases) {
        Node n;
        n.pos = {0, 0};
        // The function is not told whether the pin is an input or an output, so the side has to
        // come from the two rectangles. Starting at the origin makes the resulting position equal
        // to the offset itself.
        app::place_node_by_pin(&n, c.node, c.pin, c.scale);
        EXPECT_EQ(n.pos, c.moved);
    }
}

TEST_F(Graph_Commands, ModulatorStartsAtTheParameterValueAndSkipsValuesWithoutANormalForm) {
    Node* source = add(Node_Kind::Constant, 0, 0);
    const int64_t value = source->info->parameter_name_map.at("value");
    graph::add_parameter_pin(source, value);
    // The three components get different values, 0.25, 0.5 and 0.75, so a mix-up between them
    // would show.
    for (int k = 0; k < 3; k++) graph::set_component_from_normalized_f64(source, value, k, 0.25 * (k + 1));
    Node* made = graph::new_node(Node_Kind::Constant);
    g->nodes.push_back(made);
    // Linking into a parameter pin also seeds the new node with the parameter's present value, so
    // the parameter does not jump when the modulator takes over.
    app::link_new_node_to_dropped_input(made, source->parameter_pins.at(value));
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(graph::get_component_as_normalized_f64(made, value, k), 0.25 * (k + 1), 1e-9) << k;

    // A file path pin: no position to carry; the new node keeps its defaults.
    Node* exporter = add(Node_Kind::Export_Image, 0, 0);
    const int64_t path = exporter->info->parameter_name_map.at("filepath");
    graph::add_parameter_pin(exporter, path);
    Node* fresh = graph::new_node(Node_Kind::Constant);
    g->nodes.push_back(fresh);
    // The default is read from the node instead of being written as a number, so the test holds if
    // the default changes.
    const double before = graph::get_component_as_normalized_f64(fresh, value, 0);
    app::seed_modulator_from_parameter(fresh, exporter->parameter_pins.at(path));
    EXPECT_EQ(graph::get_component_as_normalized_f64(fresh, value, 0), before);
}

// [SECTION] Clipboard

TEST_F(Graph_Commands, CopyPasteKeepsInnerLinksRelativePositionsAndMakesNewIds) {
    Node* shape = add(Node_Kind::Shape_Primitive, 100, 200);
    Node* emitter = add(Node_Kind::Emitter, 300, 150);
    Node* outside = add(Node_Kind::Emitter, 600, 150);
    graph::link_pin(output(shape, "Shape"), input(emitter, "Shapes"));
    // This link leaves the selection, so the copy must drop it. The pasted shape is then linked to
    // the pasted emitter but not to the outside node.
    graph::link_pin(output(shape, "Shape"), input(outside, "Shapes"));
    select({shape, emitter});
    ASSERT_TRUE(app::copy_selected_items(state));
    const std::vector<uint8_t> first = app::graph_clipboard();
    serialize::Reader reader;
    // The clipboard holds serialized bytes, not node pointers, so the reader must accept them as
    // they are.
    ASSERT_EQ(serialize::reader_init_from_bytes(reader, first), serialize::Reader_Error::None);
    ASSERT_TRUE(app::copy_selected_items(state));
    EXPECT_EQ(app::graph_clipboard(), first) << "copying twice gives the same bytes";

    const size_t links_before = link_count(g);
    // The upper left corner of the copied pair goes to the paste point. That corner is (100, 150),
    // with x from the shape and y from the emitter. The shape at (100, 200) therefore lands at
    // (1000, 1050) and the emitter at (1200, 1000).
    const app::Paste_Result pasted = app::paste_items(state, *g, {1000, 1000});
    ASSERT_TRUE(pasted.ok);
    ASSERT_EQ(pasted.nodes.size(), 2u);
    EXPECT_EQ(g->nodes.size(), 5u);
    EXPECT_EQ(link_count(g), links_before + 1) << "only the link between the copied nodes";
    // Pasted in copy order; the shape is the one at the lower left.
    const bool shape_first = pasted.nodes[0]->info->type == Node_Kind::Shape_Primitive;
    EXPECT_EQ(pasted.nodes[shape_first ? 0 : 1]->pos, (graph::Vec2{1000, 1050}));
    EXPECT_EQ(pasted.nodes[shape_first ? 1 : 0]->pos, (graph::Vec2{1200, 1000}));
    for (Node* n : pasted.nodes) {
        EXPECT_NE(n->id, shape->id);
        EXPECT_NE(n->id, emitter->id);
    }
    EXPECT_NE(pasted.nodes[0]->id, pasted.nodes[1]->id);
    // The pasted nodes replace the originals in the selection, so a following command acts on the
    // new ones.
    EXPECT_EQ(sorted(app::get_selected_nodes(state.selection)), sorted(pasted.nodes));

    // A second paste at the same point: another pair, other ids, same place.
    const app::Paste_Result again = app::paste_items(state, *g, {1000, 1000});
    ASSERT_EQ(again.nodes.size(), 2u);
    EXPECT_EQ(again.nodes[0]->pos, pasted.nodes[0]->pos);
    EXPECT_NE(again.nodes[0]->id, pasted.nodes[0]->id);
}

TEST_F(Graph_Commands, NothingToCopyOrADamagedClipboardChangesNothing) {
    Node* n = add(Node_Kind::Constant, 0, 0);
    EXPECT_FALSE(app::copy_selected_items(state));
    EXPECT_TRUE(app::graph_clipboard().empty());
    select({n});
    EXPECT_FALSE(app::paste_items(state, *g, {0, 0}).ok); // empty clipboard
    EXPECT_EQ(app::get_selected_nodes(state.selection), std::vector<Node*>{n});

    ASSERT_TRUE(app::copy_selected_items(state));
    const std::vector<uint8_t> good = app::graph_clipboard();
    // Damages the first, middle and last byte in turn. The good bytes are put back on each pass,
    // so exactly one byte is wrong, and an XOR with a nonzero value is certain to change it.
    for (size_t at : {size_t(0), good.size() / 2, good.size() - 1}) {
        app::graph_clipboard() = good;
        app::graph_clipboard()[at] ^= 0x5a;
        const app::Paste_Result r = app::paste_items(state, *g, {0, 0});
        EXPECT_FALSE(r.ok) << at;
        EXPECT_EQ(g->nodes.size(), 1u) << at;
        EXPECT_EQ(app::get_selected_nodes(state.selection), std::vector<Node*>{n}) << at;
    }
    // Bytes that end too early must be refused in the same way as changed ones.
    app::graph_clipboard().resize(10);
    EXPECT_FALSE(app::paste_items(state, *g, {0, 0}).ok);

    // Cut with nothing selected deletes nothing; duplicate keeps the clipboard.
    app::graph_clipboard() = good;
    state.selection.selected.clear();
    app::cut_selected_items(state, *g);
    EXPECT_EQ(g->nodes.size(), 1u);
    select({n});
    app::duplicate_items(state, *g, {50, 50});
    EXPECT_EQ(g->nodes.size(), 2u);
    // Covers the cut above as well: had it written an empty clipboard, these bytes would no longer
    // match.
    EXPECT_EQ(app::graph_clipboard(), good);
}

TEST_F(Graph_Commands, PastedNodesOverTheirTypesLimitAreDisabled) {
    Node* a = add(Node_Kind::Simulation, 0, 0);
    Node* b = add(Node_Kind::Simulation, 0, 300);
    Node* c = add(Node_Kind::Constant, 0, 600); // no limit
    select({a, b, c});
    ASSERT_TRUE(app::copy_selected_items(state));
    // Cut empties the graph, so a, b and c must not be used from here on. The clipboard still
    // holds them for both pastes below.
    app::cut_selected_items(state, *g);
    ASSERT_TRUE(g->nodes.empty());
    // Pasted in the order they were copied; split by type in that order.
    auto by_type = [](const std::vector<Node*>& nodes, Node_Kind kind) {
        std::vector<Node*> out;
        for (Node* n : nodes)
            if (n->info->type == kind) out.push_back(n);
        return out;
    };
    // Into a graph without one: the first pasted Simulation gives way to the second.
    const app::Paste_Result first = app::paste_items(state, *g, {0, 0});
    ASSERT_EQ(first.nodes.size(), 3u);
    const std::vector<Node*> sims = by_type(first.nodes, Node_Kind::Simulation);
    ASSERT_EQ(sims.size(), 2u);
    // Simulation allows one enabled node. Within a single paste the later node wins, so the first
    // is disabled and the second stays enabled, ready to block the next paste.
    EXPECT_TRUE(sims[0]->disabled);
    EXPECT_FALSE(sims[1]->disabled);
    EXPECT_FALSE(by_type(first.nodes, Node_Kind::Constant)[0]->disabled);
    // With an enabled one present, both new ones are disabled.
    const app::Paste_Result second = app::paste_items(state, *g, {0, 0});
    for (Node* n : by_type(second.nodes, Node_Kind::Simulation)) EXPECT_TRUE(n->disabled);
    EXPECT_FALSE(by_type(second.nodes, Node_Kind::Constant)[0]->disabled);
}

// [SECTION] Tidy-up and auto-link

TEST_F(Graph_Commands, TidyUpStacksColumnsAndKeepsLargeGaps) {
    struct Case {
        const char* what;
        double second_y;
        double expected_y;
    };
    // The first node spans y 0..50; the cursor after it is 66.
    const Case cases[] = {
        {"close below: stacked", 80, 66},
        {"exactly 50 below the bottom: stacked", 100, 66},
        {"50.5 below: keeps its place", 100.5, 100.5},
    };
    for (const Case& c : cases) {
        SetUp();
        Node* top = add(Node_Kind::Constant, 10, 0, 100, 50);
        // The column spans x 10 to 110. This node covers 30 to 130 with a middle half of 55 to
        // 105, so it joins and takes the column's x of 10. The next one covers 95 to 195 with a
        // middle half of 120 to 170, which is outside.
        Node* next = add(Node_Kind::Constant, 30, c.second_y, 100, 50); // middle half inside the column
        Node* apart = add(Node_Kind::Constant, 95, 0, 100, 50);         // middle half sticks out: own column
        select({top, next, apart});
        app::ui_graph_tidy_up_nodes(state, *g, 22);
        EXPECT_EQ(next->pos, (graph::Vec2{10, c.expected_y})) << c.what;
        EXPECT_EQ(apart->pos, (graph::Vec2{95, 0})) << c.what;
        EXPECT_EQ(top->pos, (graph::Vec2{10, 0})) << c.what;
        TearDown();
    }
    // gtest calls TearDown once more after the body, and the last pass has already deleted its
    // context, so a live one is needed here.
    SetUp();
}

TEST_F(Graph_Commands, TidyUpRefitsSelectedGroupsAroundTheirNodes) {
    Node* n = add(Node_Kind::Constant, 100, 100, 100, 50);
    graph::Group* group = graph::add_group(g);
    // The group is tied to the node by nothing but this rectangle, which encloses the node's 100
    // to 200 by 100 to 150.
    state.rects[group] = {50, 50, 300, 300};
    graph::Group* empty = graph::add_group(g);
    empty->pos = {1000, 1000};
    state.rects[empty] = {1000, 1000, 10, 10};
    state.selection.selected.clear();
    qui2::select(state.selection, app::Ui_Graph_Node_Group::of(group));
    qui2::select(state.selection, app::Ui_Graph_Node_Group::of(empty));
    app::ui_graph_tidy_up_nodes(state, *g, 22);
    EXPECT_EQ(n->pos, (graph::Vec2{100, 100}));
    // The frame leaves 16 units on each side and another 22 on top for the header: x is 100 - 16 =
    // 84, y is 100 - 16 - 22 = 62, and the size is 100 + 32 = 132 by 50 + 32 + 22 = 104. A group
    // with no nodes inside has nothing to fit and stays.
    EXPECT_EQ(group->pos, (graph::Vec2{84, 62}));
    EXPECT_EQ(group->size, (graph::Vec2{132, 104}));
    EXPECT_EQ(empty->pos, (graph::Vec2{1000, 1000}));
}

TEST_F(Graph_Commands, AutolinkLinksLeftToRightAndUnlinkOnlyBetweenSelected) {
    Node* shape = add(Node_Kind::Shape_Primitive, 0, 0, 100, 50);
    Node* same_x = add(Node_Kind::Emitter, 0, 100, 100, 50);
    Node* right = add(Node_Kind::Emitter, 200, 0, 100, 50);
    Node* near = add(Node_Kind::Emitter, 60, 200, 100, 50); // left of 70 % of the shape's width
    Node* outside = add(Node_Kind::Emitter, 400, 0, 100, 50);
    graph::link_pin(output(shape, "Shape"), input(outside, "Shapes"));
    // The rightmost node is selected first, so the direction of the links must come from the
    // positions and not from the selection order. The shape is 100 wide, so a target has to start
    // at least about 70 to its right: 200 does, 60 and 0 do not.
    select({right, shape, same_x, near});
    app::ui_graph_autolink_nodes(state);
    EXPECT_EQ(input(right, "Shapes")->links.size(), 1u);
    EXPECT_TRUE(input(same_x, "Shapes")->links.empty());
    EXPECT_TRUE(input(near, "Shapes")->links.empty());

    select({shape, right});
    app::ui_graph_unlink_nodes(state);
    EXPECT_TRUE(input(right, "Shapes")->links.empty());
    EXPECT_EQ(input(outside, "Shapes")->links.size(), 1u) << "a link to an unselected node stays";

    select({shape});
    app::ui_graph_autolink_nodes(state); // one node: nothing to link to
    EXPECT_TRUE(input(right, "Shapes")->links.empty());
}

// [SECTION] Comments

TEST_F(Graph_Commands, CommentsAreNumberedFramedAndAtLeastTheMinimumSize) {
    // With no nodes the bounds are inverted, the minimum at plus infinity and the maximum at minus
    // infinity. The first rectangle merged in replaces both, and a caller must expect infinities
    // for an empty list.
    EXPECT_EQ(app::ui_graph_get_nodes_bounds(state, {}).min_x, std::numeric_limits<double>::infinity());
    EXPECT_EQ(app::ui_graph_get_nodes_bounds(state, {}).max_y, -std::numeric_limits<double>::infinity());
    Node* a = add(Node_Kind::Constant, 100, 100, 100, 50);
    Node* b = add(Node_Kind::Constant, 300, 200, 100, 50);
    select({a, b});
    // The nodes span 100 to 400 by 100 to 250. With 16 units around and a 22 unit header the frame
    // is 300 + 32 = 332 by 150 + 32 + 22 = 204. Creating it also clears the selection and opens
    // the text for editing.
    graph::Group* around = app::create_comment_around_nodes(state, *g, std::vector<Node*>{a, b}, 22);
    EXPECT_EQ(around->comment, "Comment 1");
    EXPECT_EQ(around->pos, (graph::Vec2{84, 62}));
    EXPECT_EQ(around->size, (graph::Vec2{332, 204}));
    EXPECT_EQ(around->color_idx, 0);
    EXPECT_TRUE(state.selection.selected.empty());
    EXPECT_TRUE(state.edit_group_comment);
    EXPECT_EQ(state.menu_group, around);

    graph::add_group(g)->comment = "Comment 4";
    state.view_scale = 2;
    state.body_origin = {10, 20};
    // A plain click is a box of size zero, so the minimum of 120 by 80 applies, in graph units and
    // not in pixels. The corner is (110 - 10) / 2 = 50 and (220 - 20) / 2 = 100. Two groups exist
    // already, which makes this number 3.
    graph::Group* click = app::create_comment_from_box(state, *g, {110, 220, 0, 0});
    EXPECT_EQ(click->comment, "Comment 3");
    EXPECT_EQ(click->pos, (graph::Vec2{50, 100}));
    EXPECT_EQ(click->size, (graph::Vec2{120, 80}));
    // Each side is raised to its minimum separately: 600 / 2 = 300 is kept, while 100 / 2 = 50
    // becomes 80.
    graph::Group* wide = app::create_comment_from_box(state, *g, {10, 20, 600, 100});
    EXPECT_EQ(wide->comment, "Comment 4"); // the count decides, even beside an equal text
    EXPECT_EQ(wide->size, (graph::Vec2{300, 80}));
}

// [SECTION] Export

TEST_F(Graph_Commands, ExportRefusalsShowTheirDialogOrNothing) {
    // The pending dialog is global, so one left by an earlier test would otherwise count as shown.
    app::discard_dialogs();
    auto shown = [] { return app::pending_dialog().open || app::pending_dialog().pending; };
    Node* image = add(Node_Kind::Export_Image, 0, 0);
    Node* render = add(Node_Kind::Capture, 0, 100);
    Node* image2 = add(Node_Kind::Export_Image, 0, 200);
    // A selection with another kind of node in it is refused silently. The image has no filepath
    // here either, yet no dialog about that appears.
    app::export_selected_nodes(std::vector<Node*>{image, render});
    EXPECT_FALSE(shown());
    struct Case {
        std::vector<Node*> nodes;
        const char* detail;
    };
    const Case cases[] = {
        {{image}, "Export failed as the node has not set the filepath"},
        {{image, image2}, "Export failed as at least 1 node does has not set the filepath"},
    };
    // The cases hold pointers, so the path set here is seen by the second one. One of its two
    // nodes still lacks a path, which is enough to refuse the export with the plural text.
    graph::node_cast<graph::Node_Export_Image>(image2)->filepath = "out.png";
    for (const Case& c : cases) {
        app::export_selected_nodes(c.nodes);
        ASSERT_TRUE(shown());
        const app::Dialog& d = app::pending_dialog();
        EXPECT_EQ(d.title, "Export Error");
        EXPECT_EQ(d.message, "Cannot Export");
        EXPECT_EQ(d.detail, c.detail);
        // Without this the dialog of the first case would satisfy the shown() check of the next.
        app::discard_dialogs();
    }
}

} // namespace

namespace {

// A plain TEST, because the placement is worked out from rectangles and sizes alone and needs no
// graph.
TEST(Graph_Comment_Window, CentredAboveOrUnderTheHeaderAndKeptInThePanel) {
    const Rect panel{0, 0, 1000, 700};
    struct Case {
        const char* what;
        Rect group;
        int32_t text_w;
        Rect expected;
        bool below;
    };
    // Padding 4, header 22, window 30 high, widths 300 to 400.
    const Case cases[] = {
        {"wide group: 400, centred", {100, 200, 500, 300}, 0, {150, 166, 400, 30}, false},
        {"narrow group: 300, overhanging both sides", {400, 200, 120, 100}, 0, {310, 166, 300, 30}, false},
        {"one word: as wide as the text", {400, 200, 120, 100}, 60, {430, 166, 60, 30}, false},
        {"header at the top: under it", {400, 10, 120, 100}, 0, {310, 36, 300, 30}, true},
        {"at the left edge: clamped", {-50, 200, 120, 100}, 0, {0, 166, 300, 30}, false},
    };
    for (const Case& c : cases) {
        // A text width of 0 leaves the width to the group, held between 300 and 400. A width of 60
        // is used as it is, even though it is below that minimum.
        const app::Comment_Window_Place p = app::place_comment_window(c.group, panel, 30, 4, 22, 300, 400, c.text_w);
        EXPECT_EQ(p.rect.x, c.expected.x) << c.what;
        EXPECT_EQ(p.rect.y, c.expected.y) << c.what;
        EXPECT_EQ(p.rect.w, c.expected.w) << c.what;
        EXPECT_EQ(p.below, c.below) << c.what;
    }
}

} // namespace
