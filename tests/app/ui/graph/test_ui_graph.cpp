// The graph panel driven frame by frame: node sizes, link geometry, icon
// names, the selection key, selection, dragging, zoom, links, the tree and
// the pointers the editor keeps across frames.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "qui2/font_fixture.h"
#include "qui2/frame_script.h"
#include "app/core/config.h"
#include "app/core/node_menu.h"
#include "app/core/project.h"
#include "app/core/ui_state.h"
#include "app/shell.h"
#include "app/ui/graph/ui_graph.h"
#include "graph/node_midi.h"
#include "graph/node_shape_blend.h"
#include "graph/node_shape_primitive.h"
#include "graph/registry.h"
#include "qui2/common.h"
#include "qui2/control.h"
#include "qui2/icons.h"
#include "qui2/layout.h"
#include "qui2/renderer/draw.h"

namespace {

using frame_script::Input;
using graph::Node;
using graph::Node_Kind;
using qui2::Key;
using qui2::Rect;
using qui2::Size_Id;

// [SECTION] Pure geometry

TEST(Graph_Node_Size, FollowsTitleAndPinRows) {
    const qui2::Style& s = qui2::default_style;
    const int32_t H = s.size(Size_Id::Height), PY = s.size(Size_Id::Padding_Y), PX = s.size(Size_Id::Padding_X);
    const int32_t NW = s.size(Size_Id::Node_Width);
    struct Case {
        const char* what;
        int32_t title;
        bool toggle;
        std::vector<int32_t> in, out;
        int32_t w, h;
    };
    const Case cases[] = {
        {"no pins", 10, false, {}, {}, NW, H + PY + PY / 2},
        {"3 inputs, 5 outputs", 10, false, {5, 5, 5}, {5, 5, 5, 5, 5}, NW, 6 * H + PY + PY / 2},
        {"wide pin row", 10, false, {100, 0}, {90}, 100 + 90 + 3 * H, 3 * H + PY + PY / 2},
        {"long title", 300, false, {}, {}, 300 + H + 2 * PX, H + PY + PY / 2},
        {"long title with a toggle", 300, true, {}, {}, 300 + 2 * H + 3 * PX, H + PY + PY / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const app::Node_Size size = app::node_size(s, c.title, c.toggle, c.in, c.out);
        EXPECT_EQ(size.w, c.w);
        EXPECT_EQ(size.h, c.h);
    }
    // Rows past the 128th of a side take no part in the width.
    std::vector<int32_t> many(200, 0);
    many[150] = 10000;
    EXPECT_EQ(app::node_size(s, 10, false, many, {}).w, NW);
}

TEST(Graph_Link, TangentLength) {
    struct Case {
        qui2::Vec2i a, b;
        double scale;
        int32_t g;
    };
    const Case cases[] = {
        {{0, 0}, {200, 0}, 1, 0},       // level ends: a straight line
        {{0, 0}, {200, 100}, 1, 30},    // the input 100 px lower
        {{0, 0}, {200, -250}, 1, 30},   // or higher, further still
        {{0, 0}, {-100, 100}, 1, 84},   // backwards: up to 2.8 x 30
        {{0, 0}, {-1000, 1000}, 1, 84}, // and no further
        {{0, 0}, {200, 100}, 2, 30},    // at twice the scale 200 px are needed
    };
    for (const Case& c : cases) {
        const int32_t base = int32_t(std::round(30 * c.scale));
        EXPECT_EQ(qui2::link_tangent_length(c.a, c.b, base, c.scale), c.g) << c.b.x << "," << c.b.y << " @" << c.scale;
    }
}

TEST(Graph_Link, DistanceToCurve) {
    // A straight link along y = 0 from x = 0 to 320.
    const qui2::Vec2i p0{0, 0}, p3{320, 0};
    EXPECT_EQ(app::link_distance(p0, p0, p3, p3, {160, 5}), 5);
    EXPECT_EQ(app::link_distance(p0, p0, p3, p3, {-3, 4}), 5); // past the start: to the end point
    EXPECT_EQ(app::link_distance(p0, p0, p3, p3, {100, 0}), 0);
}

TEST(Graph_Selection_Key, HashAndEquality) {
    graph::Group group;
    Node node;
    const app::Ui_Graph_Node_Group none{};
    EXPECT_EQ(app::hash_ui_graph_node_group(none, 0), 0u);
    EXPECT_EQ(app::hash_ui_graph_node_group(none, 77), 77u);
    // FNV-1a 64 over the pointer's bytes, least significant first, from
    // the offset basis plus the seed.
    const app::Ui_Graph_Node_Group key = app::Ui_Graph_Node_Group::of(&node);
    for (uint64_t seed : {uint64_t(0), uint64_t(12345)}) {
        uint64_t h = 0xcbf29ce484222325ull + seed;
        const uint64_t v = uint64_t(reinterpret_cast<uintptr_t>(&node));
        for (int i = 0; i < 8; i++) {
            h ^= (v >> (8 * i)) & 0xff;
            h *= 0x100000001b3ull;
        }
        EXPECT_EQ(app::hash_ui_graph_node_group(key, seed), h);
    }
    EXPECT_EQ(key, app::Ui_Graph_Node_Group::of(&node));
    EXPECT_FALSE(key == app::Ui_Graph_Node_Group::of(&group));
    // Same address, other tag: not the same item.
    const app::Ui_Graph_Node_Group as_group{2, &node};
    EXPECT_FALSE(key == as_group);
}

TEST(Graph_Zoom, AboutAPointAndClamped) {
    // The graph point under m stays: (scroll + m) / zoom is kept.
    const app::Zoom_Step z = app::zoom_about(1.0, 1.5, {100, -40}, {300, 200});
    EXPECT_EQ(z.zoom, 1.5);
    EXPECT_EQ(z.scroll[0], int32_t(std::trunc((100 + 300) * 1.5 - 300)));
    EXPECT_EQ(z.scroll[1], int32_t(std::trunc((-40 + 200) * 1.5 - 200)));
    EXPECT_EQ(app::zoom_about(1.0, 9.0, {0, 0}, {0, 0}).zoom, 2.0);
    EXPECT_EQ(app::zoom_about(1.0, 0.01, {0, 0}, {0, 0}).zoom, 0.25);
}

TEST(Graph_Zoom, FitZoomNeverEnlargesAndStaysInRange) {
    struct Case {
        std::array<int32_t, 2> extent;
        double zoom;
        double expected; // in a 1000 x 700 view with 20 pixels free on each side
    };
    const Case cases[] = {
        {{300, 200}, 1.0, 1.0},             // fits: natural size
        {{300, 200}, 0.5, 1.0},             // fits at zoom 1 too: no enlarging past it
        {{1960, 200}, 1.0, 960.0 / 1960},   // too wide: the width fills the room
        {{500, 1360}, 1.0, 660.0 / 1360},   // too tall: the height does
        {{980, 330}, 0.5, 960.0 / 1960},    // measured at zoom 0.5: 1960 wide at zoom 1
        {{100000, 10}, 1.0, 0.25},          // far too wide: the smallest zoom
        {{0, 0}, 1.0, 1.0},                 // nothing to fit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.extent[0] << " x " << c.extent[1] << " at " << c.zoom);
        EXPECT_DOUBLE_EQ(app::graph_fit_zoom(c.extent, c.zoom, {1000, 700}, 20), c.expected);
    }
}

// [SECTION] Panel fixture

struct Graph_Panel : test_fonts::Font_Test {
    std::unique_ptr<frame_script::Driver> d;
    app::Project* project = nullptr;
    app::Config config;
    qui2::Image atlas{};

    static void SetUpTestSuite() {
        if (!graph::global_registry().completed) graph::init_registry();
    }
    void SetUp() override {
        Font_Test::SetUp();
        d = std::make_unique<frame_script::Driver>(qui2::Vec2i{1000, 700});
        qui2::Style& style = d->ctx->style;
        for (size_t k = 0; k < qui2::font_id_count; k++) style.fonts[k] = load(qui2::Font_Id(k), style.font_sizes[k]);
        qui2::register_application_icons(ctx().icons);
        atlas = qui2::bake_icons(ctx().icons);
        project = app::new_project_with_graph(graph::new_context());
        // Shown before: the editor only centres it, at zoom 1.
        project->graph_view_framed = true;
        app::app_state().project = project;
        app::app_state().config = &config;
        app::ui_graph_search_text().clear();
    }
    void TearDown() override {
        app::app_state().project = nullptr;
        app::app_state().config = nullptr;
        app::delete_project(project);
        qui2::destroy_image(atlas);
        d.reset();
        Font_Test::TearDown();
    }
    qui2::Context& ctx() { return *d->ctx; }
    graph::Graph_Context& g() { return *project->graph; }
    app::Ui_Graph_State& state() { return app::ui_graph_state(ctx()); }

    Node* add(Node_Kind kind, double x, double y) {
        Node* n = graph::add_node_without_selecting(project->graph, kind);
        n->pos = {x, y};
        return n;
    }
    frame_script::Frame frame(const Input& in = {}) {
        return d->frame(in, [&](qui2::Context& c) {
            qui2::layout_row(c, {qui2::Unit(0)}, {qui2::Unit(0)});
            app::ui_graph(c, false);
        });
    }
    // The first frames: made, centred on the nodes, settled.
    void settle() {
        frame();
        frame();
    }
    Rect rect(const void* item) { return app::ui_graph_rect(state(), item); }
    qui2::Vec2i centre(const void* item) {
        const Rect r = rect(item);
        return {r.x + r.w / 2, r.y + r.h / 2};
    }
    // A point in the node's header strip, clear of the icon and the toggle.
    qui2::Vec2i header(const Node* n) {
        const Rect r = rect(n);
        return {r.x + r.w / 2, r.y + 4};
    }
    bool selected(Node* n) { return state().selection.selected.contains(app::Ui_Graph_Node_Group::of(n)); }
    size_t selected_count() { return state().selection.selected.size(); }
    void click(qui2::Vec2i at, std::initializer_list<Key> modifiers = {}) {
        Input in;
        for (Key m : modifiers) in.key_down(m);
        frame(in.at(at.x, at.y));
        frame(); // the hover moves from a widget drawn later one frame late
        frame(Input().press());
        Input up;
        up.release();
        for (Key m : modifiers) up.key_up(m);
        frame(up);
    }
    // Press at `from`, move to `to` in steps, release there.
    void drag(qui2::Vec2i from, qui2::Vec2i to, std::initializer_list<Key> modifiers = {}) {
        Input in;
        for (Key m : modifiers) in.key_down(m);
        frame(in.at(from.x, from.y));
        frame();
        frame(Input().press());
        for (int i = 1; i <= 4; i++)
            frame(Input().at(from.x + (to.x - from.x) * i / 4, from.y + (to.y - from.y) * i / 4));
        frame(Input().at(to.x, to.y));
        frame(Input().release());
        Input up;
        for (Key m : modifiers) up.key_up(m);
        frame(up);
    }
};

// [SECTION] Node rectangles

TEST_F(Graph_Panel, RectangleCacheRowsAndToggle) {
    Node* sim = add(Node_Kind::Simulation, 0, 0);
    Node* cam = add(Node_Kind::Camera, 0, 300);
    settle();
    const qui2::Style& s = ctx().style;
    const int32_t H = s.size(Size_Id::Height), PY = s.size(Size_Id::Padding_Y);
    const Rect r = rect(sim);
    const size_t rows = std::max(sim->inputs.size(), sim->outputs.size());
    EXPECT_EQ(r.h, int32_t(rows + 1) * H + PY + PY / 2);
    ASSERT_FALSE(sim->inputs.empty());
    ASSERT_FALSE(sim->outputs.empty());
    // Input row 0 and output row 0 share a y; outputs are right-aligned.
    EXPECT_EQ(rect(sim->inputs[0]).y, r.y + H + PY);
    EXPECT_EQ(rect(sim->outputs[0]).y, rect(sim->inputs[0]).y);
    EXPECT_EQ(rect(sim->outputs[0]).x + rect(sim->outputs[0]).w, r.x + r.w);
    EXPECT_EQ(rect(sim->inputs[0]).x, r.x);
    // A Camera node has the toggle cell: its title gets two heights of room.
    EXPECT_TRUE(app::node_has_toggle(cam));
    qui2::Font& font = *s.fonts[size_t(qui2::Font_Id::Font_Small)];
    EXPECT_GE(rect(cam).w, qui2::get_text_width(app::node_title(cam), font) + 2 * H + 3 * s.size(Size_Id::Padding_X));
    // Graph positions scale with the zoom.
    EXPECT_EQ(rect(cam).y - r.y, 300);
}

TEST_F(Graph_Panel, InputPinLabelPrefersTheParameterOverride) {
    Node* n = add(Node_Kind::Oscillator, 0, 0);
    ASSERT_FALSE(n->info->parameters.empty());
    graph::add_parameter_pin(n, 0);
    graph::Input_Pin* pin = n->parameter_pins.at(0);
    EXPECT_EQ(app::input_pin_label(n, pin), n->info->parameters[0].label);
    n->parameter_label_overrides[0] = "My amplitude";
    EXPECT_EQ(app::input_pin_label(n, pin), "My amplitude");
}

// [SECTION] Icons

TEST_F(Graph_Panel, IconNamesFollowSubKinds) {
    auto* prim = graph::node_cast<graph::Node_Shape_Primitive>(add(Node_Kind::Shape_Primitive, 0, 0));
    auto* blend = graph::node_cast<graph::Node_Shape_Blend>(add(Node_Kind::Shape_Blend, 0, 0));
    auto* midi = graph::node_cast<graph::Node_Midi>(add(Node_Kind::Midi, 0, 0));
    Node* look_at = add(Node_Kind::Camera_Utility_Look_At, 0, 0);
    Node* collider = add(Node_Kind::Collider, 0, 0);

    prim->type = graph::Primitive_Emit_Type::Rounded_Cone;
    EXPECT_EQ(app::get_node_icon_name(&prim->node, true), "cone_node_large");
    EXPECT_EQ(app::get_node_icon_name(&prim->node, false), "cone_node_small");
    prim->type = graph::Primitive_Emit_Type(200); // outside the enumeration: the type's own icon
    EXPECT_EQ(app::get_node_icon_name(&prim->node, false), "primitive_node_small");

    blend->type = graph::Blend_Type::Smooth_Subtraction;
    EXPECT_EQ(app::get_node_icon_name(&blend->node, false), "subtract_node_small");
    midi->control_type = graph::Midi_Control_Type::Control_Change;
    EXPECT_EQ(app::get_node_icon_name(&midi->node, false), "midi_knob_node_small");
    midi->control_type = graph::Midi_Control_Type::Note_Trigger;
    EXPECT_EQ(app::get_node_icon_name(&midi->node, false), "midi_keyboard_node_small");
    EXPECT_EQ(app::get_node_icon_name(collider, true), "collider_node_red_large");
    // Camera: Look At has no icon entry.
    EXPECT_EQ(app::get_node_icon_name(look_at, true), "_large");
    EXPECT_EQ(app::get_node_icon_name(look_at, false), "_small");
    EXPECT_EQ(app::node_icon(Node_Kind::Camera_Utility_Look_At), nullptr);
    ASSERT_NE(app::node_icon(Node_Kind::Animation), nullptr);
    EXPECT_EQ(app::node_icon(Node_Kind::Animation)->color, qui2::Color_Id::Icon_Youtube);
    // Every other registered kind has a colour and a base name the icon set holds in both sizes.
    for (size_t k = 2; k < graph::node_kind_count; k++) {
        const app::Node_Icon* icon = app::node_icon(Node_Kind(k));
        if (Node_Kind(k) == Node_Kind::Camera_Utility_Look_At) continue;
        ASSERT_NE(icon, nullptr) << k;
        EXPECT_FALSE(qui2::get_icon(ctx(), std::string(icon->icon) + "_small").id.empty()) << icon->icon;
        EXPECT_FALSE(qui2::get_icon(ctx(), std::string(icon->icon) + "_large").id.empty()) << icon->icon;
    }
}

// [SECTION] Selection

TEST_F(Graph_Panel, ClickCtrlClickAndEmptyClick) {
    Node* a = add(Node_Kind::Constant, 0, 0);
    Node* b = add(Node_Kind::Constant, 300, 0);
    settle();
    click(header(a));
    EXPECT_TRUE(selected(a));
    EXPECT_EQ(selected_count(), 1u);
    click(header(b), {Key::Left_Ctrl});
    EXPECT_TRUE(selected(a));
    EXPECT_TRUE(selected(b));
    // A plain click on a selected node keeps the selection (to drag it all).
    click(header(b));
    EXPECT_EQ(selected_count(), 2u);
    click(header(a), {Key::Left_Ctrl});
    EXPECT_FALSE(selected(a));
    EXPECT_TRUE(selected(b));
    // Empty space clears.
    click({centre(b).x, centre(b).y + 200});
    EXPECT_EQ(selected_count(), 0u);
}

TEST_F(Graph_Panel, BoxSelectAndCtrlBoxToggles) {
    Node* a = add(Node_Kind::Constant, 0, 0);
    Node* b = add(Node_Kind::Constant, 300, 0);
    Node* c = add(Node_Kind::Constant, 300, 300);
    settle();
    const Rect ra = rect(a), rb = rect(b);
    // A box over a and b, starting in empty space above them.
    drag({ra.x - 10, ra.y - 20}, {rb.x + 10, rb.y + 10});
    EXPECT_TRUE(selected(a));
    EXPECT_TRUE(selected(b));
    EXPECT_FALSE(selected(c));
    // Ctrl+box over b and c: b leaves, c joins, a stays.
    const Rect rc = rect(c);
    drag({rb.x - 10, rb.y - 20}, {rc.x + 5, rc.y + 5}, {Key::Left_Ctrl});
    EXPECT_TRUE(selected(a));
    EXPECT_FALSE(selected(b));
    EXPECT_TRUE(selected(c));
    // A press with Shift starts no box.
    drag({rb.x - 10, rb.y - 20}, {ra.x + 5, ra.y + 5}, {Key::Left_Shift});
    EXPECT_TRUE(selected(a));
    EXPECT_TRUE(selected(c));
}

TEST_F(Graph_Panel, DraggingMovesTheSelectionByTheMouse) {
    Node* a = add(Node_Kind::Constant, 0, 0);
    Node* b = add(Node_Kind::Constant, 300, 0);
    settle();
    click(header(a));
    click(header(b), {Key::Left_Ctrl});
    const qui2::Vec2i from = header(a);
    drag(from, {from.x + 40, from.y + 30});
    EXPECT_DOUBLE_EQ(a->pos[0], 40);
    EXPECT_DOUBLE_EQ(a->pos[1], 30);
    EXPECT_DOUBLE_EQ(b->pos[0], 340);
    EXPECT_DOUBLE_EQ(b->pos[1], 30);
}

TEST_F(Graph_Panel, DraggingAGroupMovesItsUnselectedContents) {
    Node* inside = add(Node_Kind::Constant, 20, 40);
    Node* outside = add(Node_Kind::Constant, 900, 40);
    graph::Group* group = graph::add_group(project->graph);
    group->pos = {0, 0};
    group->size = {400, 300};
    graph::Group* inner = graph::add_group(project->graph);
    inner->pos = {250, 200};
    inner->size = {100, 80};
    settle();
    const Rect gr = rect(group);
    const qui2::Vec2i from{gr.x + gr.w / 2, gr.y + 5};
    drag(from, {from.x + 50, from.y + 20});
    EXPECT_DOUBLE_EQ(group->pos[0], 50);
    EXPECT_DOUBLE_EQ(group->pos[1], 20);
    EXPECT_DOUBLE_EQ(inner->pos[0], 300);
    EXPECT_DOUBLE_EQ(inside->pos[0], 70);
    EXPECT_DOUBLE_EQ(inside->pos[1], 60);
    EXPECT_DOUBLE_EQ(outside->pos[0], 900);
    EXPECT_FALSE(selected(inside));
}

TEST_F(Graph_Panel, GroupResizeStopsAtSixty) {
    graph::Group* group = graph::add_group(project->graph);
    group->pos = {0, 0};
    group->size = {200, 150};
    settle();
    const Rect gr = rect(group);
    const qui2::Vec2i corner{gr.x + gr.w, gr.y + gr.h};
    drag(corner, {corner.x + 30, corner.y - 20});
    EXPECT_DOUBLE_EQ(group->size[0], 230);
    EXPECT_DOUBLE_EQ(group->size[1], 130);
    drag({corner.x + 30, corner.y - 20}, {corner.x - 400, corner.y - 400});
    EXPECT_DOUBLE_EQ(group->size[0], 60);
    EXPECT_DOUBLE_EQ(group->size[1], 60);
}

// [SECTION] Zoom

TEST_F(Graph_Panel, WheelZoomKeepsThePointUnderTheMouse) {
    Node* a = add(Node_Kind::Constant, 0, 0);
    settle();
    const qui2::Vec2i m{rect(a).x + 7, rect(a).y + 9};
    frame(Input().at(m.x, m.y));
    const auto graph_point = [&] {
        const auto& s = state();
        return std::array<double, 2>{(m.x - s.body_origin[0]) / s.view_scale, (m.y - s.body_origin[1]) / s.view_scale};
    };
    const auto before = graph_point();
    frame(Input().scroll(0, 3));
    frame();
    EXPECT_GT(state().zoom, 1.0);
    const auto after = graph_point();
    EXPECT_NEAR(after[0], before[0], 1.0 / state().view_scale + 1e-9);
    EXPECT_NEAR(after[1], before[1], 1.0 / state().view_scale + 1e-9);
    for (int i = 0; i < 200; i++) frame(Input().scroll(0, 10));
    EXPECT_EQ(state().zoom, 2.0);
    for (int i = 0; i < 400; i++) frame(Input().scroll(0, -10));
    EXPECT_EQ(state().zoom, 0.25);
    // Zoomed sizes never drop below a pixel.
    for (int32_t size : ctx().style.sizes) EXPECT_GE(size, 0);
}

// [SECTION] Links

struct Graph_Links : Graph_Panel {
    // Drags a new link from the output to the input and releases it there.
    void link_drag(graph::Output_Pin* out, graph::Input_Pin* in, std::initializer_list<Key> modifiers = {}) {
        const Rect o = rect(out), i = rect(in);
        drag({o.x + o.w - o.h / 2, o.y + o.h / 2}, {i.x + i.h / 2, i.y + i.h / 2}, modifiers);
    }
    graph::Input_Pin* input(Node* n, std::string_view label) {
        for (graph::Input_Pin* p : n->inputs)
            if (p->info->label == label) return p;
        ADD_FAILURE() << "no input " << label;
        return nullptr;
    }
};

TEST_F(Graph_Links, ReleaseOnACompatiblePinLinks) {
    Node* a = add(Node_Kind::Combine, 0, 0);
    Node* b = add(Node_Kind::Combine, 400, 0);
    settle();
    link_drag(a->outputs[0], input(b, "Signal A"));
    ASSERT_EQ(a->outputs[0]->links.size(), 1u);
    EXPECT_EQ(a->outputs[0]->links[0], input(b, "Signal A"));
    EXPECT_EQ(state().link_drag_output, nullptr);
}

TEST_F(Graph_Links, ACycleIsRefusedWithItsMessage) {
    Node* a = add(Node_Kind::Combine, 0, 0);
    Node* b = add(Node_Kind::Combine, 400, 0);
    graph::link_pin(a->outputs[0], input(b, "Signal A"));
    settle();
    const auto has_line = [](const frame_script::Frame& f, qui2::Color c) {
        for (const auto& p : f.of_kind(qui2::Prim_Kind::Line_AA))
            if (p.color == c) return true;
        return false;
    };
    const qui2::Color error = qui2::default_style.color(qui2::Color_Id::Error);
    // From b's output back into a: held over a's input, the preview turns
    // to the error colour, and releasing there links nothing.
    const Rect o = rect(b->outputs[0]), i = rect(input(a, "Signal B"));
    frame(Input().at(o.x + o.w - 3, o.y + o.h / 2));
    frame();
    frame(Input().press());
    frame(Input().at(i.x + 20, i.y + 3));
    frame(Input().at(i.x + 3, i.y + 3));
    EXPECT_TRUE(has_line(frame(Input().at(i.x + 3, i.y + 4)), error));
    EXPECT_EQ(graph::can_link_pins(b->outputs[0], input(a, "Signal B"), false).reason,
              "Connection would result in a cycle");
    frame(Input().release());
    EXPECT_TRUE(b->outputs[0]->links.empty());
    EXPECT_EQ(a->outputs[0]->links.size(), 1u);
}

TEST_F(Graph_Links, ShiftReplacesASingletonsLink) {
    Node* cam1 = add(Node_Kind::Camera, 0, 0);
    Node* cam2 = add(Node_Kind::Camera, 0, 300);
    Node* render = add(Node_Kind::Capture, 500, 100);
    graph::Input_Pin* camera_in = input(render, "Camera");
    graph::link_pin(cam1->outputs[0], camera_in);
    settle();
    // Without Shift the singleton keeps its link.
    link_drag(cam2->outputs[0], camera_in);
    ASSERT_EQ(camera_in->links.size(), 1u);
    EXPECT_EQ(camera_in->links[0], cam1->outputs[0]);
    // With Shift the new link replaces it.
    link_drag(cam2->outputs[0], camera_in, {Key::Left_Shift});
    ASSERT_EQ(camera_in->links.size(), 1u);
    EXPECT_EQ(camera_in->links[0], cam2->outputs[0]);
    EXPECT_TRUE(cam1->outputs[0]->links.empty());
}

TEST_F(Graph_Links, HoverHighlightsOneFrameLateAndDoubleClickRemoves) {
    Node* a = add(Node_Kind::Combine, 0, 0);
    Node* b = add(Node_Kind::Combine, 400, 0);
    graph::Output_Pin* out = a->outputs[0];
    graph::Input_Pin* in = input(b, "Signal A");
    graph::link_pin(out, in);
    settle();
    const Rect o = rect(out), i = rect(in);
    const qui2::Vec2i mid{(o.x + o.w + i.x) / 2, (o.y + o.h / 2 + i.y + i.h / 2) / 2};
    frame(Input().at(mid.x, mid.y + 2));
    EXPECT_EQ(state().hovered_link_output, out);
    EXPECT_EQ(state().hovered_link_input, in);
    EXPECT_LE(state().hovered_link_distance, 3);
    // Far from the link: nothing.
    frame(Input().at(mid.x, mid.y + 100));
    EXPECT_EQ(state().hovered_link_output, nullptr);
    EXPECT_EQ(state().hovered_link_distance, app::NO_HOVERED_LINK);
    // A single click changes nothing and starts no box selection.
    click(mid);
    EXPECT_EQ(out->links.size(), 1u);
    EXPECT_FALSE(state().selection.box_active);
    // A double click removes it.
    frame(Input().at(mid.x, mid.y));
    frame(Input().click());
    frame(Input().click());
    EXPECT_TRUE(out->links.empty());
}

TEST_F(Graph_Links, HighlightIsDrawnTheFrameAfter) {
    Node* a = add(Node_Kind::Combine, 0, 0);
    Node* b = add(Node_Kind::Combine, 400, 0);
    graph::link_pin(a->outputs[0], input(b, "Signal A"));
    settle();
    const Rect o = rect(a->outputs[0]), i = rect(input(b, "Signal A"));
    const qui2::Vec2i mid{(o.x + o.w + i.x) / 2, (o.y + o.h / 2 + i.y + i.h / 2) / 2};
    const auto line_colors = [](const frame_script::Frame& f) {
        std::vector<qui2::Color> colors;
        for (const auto& p : f.of_kind(qui2::Prim_Kind::Line_AA)) colors.push_back(p.color);
        return colors;
    };
    const qui2::Color text = qui2::default_style.color(qui2::Color_Id::Text);
    const auto first = line_colors(frame(Input().at(mid.x, mid.y)));
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first[0].r, text.r * text.a / 255 + 0); // not yet
    const auto second = line_colors(frame());
    ASSERT_FALSE(second.empty());
    const uint8_t lit = uint8_t(std::trunc(std::clamp(text.r * text.a / 255.0 + 0.5, 0.0, 255.0)));
    EXPECT_EQ(second[0].r, lit);
    EXPECT_EQ(second[0].a, 255);
}

TEST_F(Graph_Links, PullOffContinuesAsADragFromTheOutput) {
    Node* a = add(Node_Kind::Combine, 0, 0);
    Node* b = add(Node_Kind::Combine, 400, 0);
    Node* c = add(Node_Kind::Combine, 400, 300);
    graph::Output_Pin* out = a->outputs[0];
    graph::link_pin(out, input(b, "Signal A"));
    settle();
    const Rect o = rect(out), i = rect(input(b, "Signal A"));
    const qui2::Vec2i mid{(o.x + o.w + i.x) / 2, (o.y + o.h / 2 + i.y + i.h / 2) / 2};
    frame(Input().at(mid.x, mid.y));
    frame(Input().press());
    // Within 6 px nothing happens.
    frame(Input().at(mid.x + 5, mid.y));
    EXPECT_EQ(out->links.size(), 1u);
    frame(Input().at(mid.x + 5, mid.y + 7));
    EXPECT_TRUE(out->links.empty());
    EXPECT_EQ(state().link_drag_output, out);
    // Carried on to another input and released: linked there.
    const Rect t = rect(input(c, "Signal B"));
    frame(Input().at(t.x + 4, t.y + 4));
    frame(Input().at(t.x + 5, t.y + 4));
    frame(Input().release());
    ASSERT_EQ(out->links.size(), 1u);
    EXPECT_EQ(out->links[0], input(c, "Signal B"));
}

TEST_F(Graph_Links, ASecondButtonCancelsTheDragAndEmptySpaceKeepsThePin) {
    Node* a = add(Node_Kind::Combine, 0, 0);
    settle();
    const Rect o = rect(a->outputs[0]);
    frame(Input().at(o.x + o.w - 3, o.y + o.h / 2));
    frame(Input().press());
    frame(Input().at(o.x + 200, o.y + 100));
    EXPECT_EQ(state().link_drag_output, a->outputs[0]);
    frame(Input().press(qui2::Mouse_Button::Right));
    EXPECT_EQ(state().link_drag_output, nullptr);
    frame(Input().release(qui2::Mouse_Button::Right).release());
    // Released over empty space: the pin waits for its dropped-link menu.
    frame(Input().at(o.x + o.w - 3, o.y + o.h / 2));
    frame(Input().press());
    frame(Input().at(o.x + 200, o.y + 100));
    frame(Input().release());
    EXPECT_EQ(state().dropped_output_pin, a->outputs[0]);
    EXPECT_TRUE(a->outputs[0]->links.empty());
}

// [SECTION] Active node and tree

TEST_F(Graph_Panel, SelectedNodeIdSyncsBothWays) {
    Node* a = add(Node_Kind::Constant, 0, 0);
    Node* b = add(Node_Kind::Constant, 300, 0);
    settle();
    click(header(a));
    EXPECT_EQ(g().selected_node_id, a->id);
    EXPECT_EQ(app::ui_state().graph_selected_node_ids, std::vector<uint64_t>{a->id});
    // The last selected node is on top.
    EXPECT_EQ(a->z_index, g().top_z_index);
    // Another panel asks for b.
    g().selected_node_id = b->id;
    frame();
    EXPECT_TRUE(selected(b));
    EXPECT_FALSE(selected(a));
    EXPECT_EQ(g().selected_node_id, b->id);
    // Two selected: no single active node.
    click(header(a), {Key::Left_Ctrl});
    EXPECT_EQ(g().selected_node_id, 0u);
    EXPECT_EQ(app::ui_state().graph_selected_node_ids, (std::vector<uint64_t>{b->id, a->id})); // in selection order
    // An id that names no node selects nothing.
    g().selected_node_id = 987654321;
    frame();
    EXPECT_EQ(selected_count(), 0u);
    EXPECT_EQ(g().selected_node_id, 0u);
}

TEST_F(Graph_Panel, TreeListsEachFeedingNodeOnceAndDeletesAtFrameEnd) {
    config.show_graph_tree = true;
    config.graph_tree_split = 0.3;
    Node* feeder = add(Node_Kind::Combine, 0, 0);
    Node* target = add(Node_Kind::Combine, 400, 0);
    add(Node_Kind::Constant, 0, 300);
    // The feeder reaches the target through both of its inputs.
    graph::link_pin(feeder->outputs[0], target->inputs[0]);
    graph::link_pin(feeder->outputs[0], target->inputs[1]);
    settle();
    const int32_t tree_right = 300;
    const auto tree_icons = [&](const frame_script::Frame& f, std::string_view name) {
        int n = 0;
        for (const auto& icon : f.icons(&ctx().icons))
            if (icon.rect.x < tree_right && icon.name == name) n++;
        return n;
    };
    EXPECT_EQ(tree_icons(frame(), "combine_node_small"), 2);
    // Open the target's row (the second row) with a click on it.
    const int32_t row_h = ctx().style.size(Size_Id::Height);
    click({60, row_h + row_h / 2});
    const frame_script::Frame open = frame(Input().at(60, 600));
    EXPECT_EQ(tree_icons(open, "combine_node_small"), 3);
    EXPECT_EQ(tree_icons(open, "constant_node_small"), 1);

    // A removal asked for during the frame happens at its end, and the
    // editor lets go of the node.
    click(header(target));
    ASSERT_TRUE(selected(target));
    state().pending_node_deletions.push_back(target->id);
    state().rename_node = target;
    frame();
    EXPECT_EQ(g().nodes.size(), 2u);
    EXPECT_EQ(state().rename_node, nullptr);
    EXPECT_EQ(selected_count(), 0u);
    EXPECT_TRUE(feeder->outputs[0]->links.empty());
}

// [SECTION] Kept pointers

TEST_F(Graph_Panel, PointersToRemovedItemsAreForgotten) {
    Node* a = add(Node_Kind::Combine, 0, 0);
    Node* b = add(Node_Kind::Combine, 400, 0);
    graph::link_pin(a->outputs[0], b->inputs[0]);
    graph::Group* group = graph::add_group(project->graph);
    settle();
    app::Ui_Graph_State& s = state();
    s.link_drag_output = a->outputs[0];
    s.link_drag_input = b->inputs[1];
    s.dropped_input_pin = b->inputs[0];
    s.hovered_link_output = a->outputs[0];
    s.hovered_link_input = b->inputs[0];
    s.pressed_link_output = a->outputs[0];
    s.pressed_link_input = b->inputs[0];
    s.menu_pin = b->inputs[0];
    s.rename_node = b;
    s.menu_group = group;
    s.drag_items[app::Ui_Graph_Node_Group::of(b)] = true;
    s.selection.selected[app::Ui_Graph_Node_Group::of(b)] = true;
    app::ui_graph_tooltip_node() = b;
    graph::remove_node(project->graph, b, true);
    graph::remove_group(project->graph, group);
    app::ui_graph_forget_removed_items(s, g());
    EXPECT_EQ(s.link_drag_output, a->outputs[0]); // still there
    EXPECT_EQ(s.link_drag_input, nullptr);
    EXPECT_EQ(s.dropped_input_pin, nullptr);
    EXPECT_EQ(s.hovered_link_output, nullptr);
    EXPECT_EQ(s.hovered_link_distance, app::NO_HOVERED_LINK);
    EXPECT_EQ(s.pressed_link_output, nullptr);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(s.menu_pin));
    EXPECT_EQ(s.rename_node, nullptr);
    EXPECT_EQ(s.menu_group, nullptr);
    EXPECT_TRUE(s.drag_items.empty());
    EXPECT_EQ(selected_count(), 0u);
    EXPECT_EQ(app::ui_graph_tooltip_node(), nullptr);
    EXPECT_FALSE(s.rects.contains(b));
}

// A project shown for the first time comes into view whole, zoomed out as
// far as needed and never beyond 1; the view is its own after that, and the
// next project is framed again.
TEST_F(Graph_Panel, ANewlyShownProjectIsFramedWholeOnce) {
    project->graph_view_framed = false;
    Node* a = add(Node_Kind::Simulation, -900, -300);
    Node* b = add(Node_Kind::Volume, 1600, 900);
    graph::Group* group = graph::add_group(project->graph);
    group->pos = {-1200, 100};
    group->size = {200, 150};
    settle();
    frame(); // drawn where the second frame put it
    EXPECT_TRUE(project->graph_view_framed);
    EXPECT_LT(state().zoom, 1.0);
    const Rect v = state().view_rect;
    auto inside = [&](const Rect& r) {
        return r.x >= v.x && r.y >= v.y && r.x + r.w <= v.x + v.w && r.y + r.h <= v.y + v.h;
    };
    EXPECT_TRUE(inside(rect(a)));
    EXPECT_TRUE(inside(rect(b)));
    EXPECT_TRUE(inside(rect(group)));
    // The middle of the bounds is the middle of the view.
    const int32_t x0 = rect(group).x, x1 = rect(b).x + rect(b).w;
    const int32_t y0 = rect(a).y, y1 = rect(b).y + rect(b).h;
    EXPECT_NEAR((x0 + x1) / 2, v.x + v.w / 2, 4);
    EXPECT_NEAR((y0 + y1) / 2, v.y + v.h / 2, 4);

    // The user's zoom stays.
    const qui2::Vec2i m{v.x + v.w / 2, v.y + v.h / 2};
    frame(Input().at(m.x, m.y));
    frame(Input().scroll(0, -3));
    const double zoomed = state().zoom;
    settle();
    EXPECT_EQ(state().zoom, zoomed);

    // A small project opened next fits at zoom 1 and is centred.
    app::Project* next = app::new_project_with_graph(graph::new_context());
    app::app_state().project = next;
    std::swap(project, next);
    app::delete_project(next);
    Node* c = add(Node_Kind::Constant, 5000, 5000);
    settle();
    EXPECT_EQ(state().zoom, 1.0);
    const Rect rc = rect(c);
    EXPECT_NEAR(rc.x + rc.w / 2, v.x + v.w / 2, 2);
    EXPECT_NEAR(rc.y + rc.h / 2, v.y + v.h / 2, 2);
}

TEST_F(Graph_Panel, AReplacedGraphLeavesNothingBehind) {
    Node* a = add(Node_Kind::Combine, 0, 0);
    settle();
    click(header(a));
    const Rect o = rect(a->outputs[0]);
    frame(Input().at(o.x + o.w - 3, o.y + o.h / 2));
    frame(Input().press());
    frame(Input().at(o.x + 100, o.y + 100));
    ASSERT_EQ(state().link_drag_output, a->outputs[0]);
    // As undo, redo and load do: the graph is swapped for a new one.
    graph::Graph_Context* old = project->graph;
    project->graph = graph::new_context();
    add(Node_Kind::Constant, 0, 0);
    graph::delete_context(old);
    frame(Input().at(o.x + 120, o.y + 110));
    frame(Input().release());
    EXPECT_EQ(state().link_drag_output, nullptr);
    EXPECT_EQ(selected_count(), 0u);
    EXPECT_EQ(g().selected_node_id, 0u);
}

// Undo and redo put back new records with the same ids: the active node
// stays active on its new record.
TEST_F(Graph_Panel, TheActiveNodeFollowsItsIdIntoAReplacedGraph) {
    Node* a = add(Node_Kind::Combine, 0, 0);
    add(Node_Kind::Combine, 300, 0);
    settle();
    click(header(a));
    ASSERT_EQ(g().selected_node_id, a->id);
    const uint64_t id = a->id;
    graph::Graph_Context* old = project->graph;
    project->graph = graph::new_context();
    Node* again = add(Node_Kind::Combine, 0, 0);
    again->id = id;
    project->graph->selected_node_id = id;
    graph::delete_context(old);
    frame();
    EXPECT_TRUE(selected(again));
    EXPECT_EQ(selected_count(), 1u);
    EXPECT_EQ(g().selected_node_id, id);
    EXPECT_EQ(app::ui_state().graph_selected_node_ids, std::vector<uint64_t>{id});
}

} // namespace
namespace {
TEST_F(Graph_Panel, PressOnTheBodyAfterLeavingAPin) {
    Node* sim = add(Node_Kind::Simulation, 0, 0);
    settle();
    const Rect in = rect(sim->inputs[0]), out = rect(sim->outputs[0]);
    frame(Input().at(in.x + 5, in.y + 5));
    frame();
    const int32_t gap_x = (in.x + in.w + out.x) / 2;
    frame(Input().at(gap_x, in.y + 5));
    frame();
    frame();
    frame(Input().press());
    frame(Input().release());
    EXPECT_TRUE(selected(sim));
}
} // namespace
namespace {
// Each zoom level's fonts are loaded once and keep their rasterised glyphs:
// going back to a zoom seen before loads nothing and rasterises nothing.
TEST_F(Graph_Panel, ZoomLevelsReuseTheirFonts) {
    Node* a = add(Node_Kind::Simulation, 0, 0);
    a->label = "Zoomed smoke";
    settle();
    const auto glyphs = [&] {
        size_t n = 0;
        for (const qui2::Font* f : library.fonts) n += f->glyph_lookup_by_rune.size();
        return n;
    };
    const auto cycle = [&] {
        for (double z : {0.5, 1.0, 1.5, 1.0}) {
            state().zoom = z;
            frame();
        }
    };
    cycle();
    const size_t fonts = library.fonts.size(), rasterised = glyphs();
    for (int i = 0; i < 3; i++) cycle();
    EXPECT_EQ(library.fonts.size(), fonts);
    EXPECT_EQ(glyphs(), rasterised);
    // The style is back to its own sizes after the panel.
    EXPECT_EQ(ctx().style.font_sizes, qui2::default_style.font_sizes);
    EXPECT_EQ(ctx().style.sizes, qui2::default_style.sizes);
}
} // namespace
namespace {

// The toggle cell: the square at the right end of the header.
qui2::Vec2i toggle_point(const Rect& r, const qui2::Style& s) {
    const int32_t z = s.size(Size_Id::Spacing_Y) + s.size(Size_Id::Height);
    return {r.x + r.w - z / 2, r.y + z / 2};
}

TEST_F(Graph_Panel, ShiftClickOnAToggleSwitchesEverySelectedNode) {
    Node* a = add(Node_Kind::Combine, 0, 0);
    Node* b = add(Node_Kind::Combine, 300, 0);
    Node* c = add(Node_Kind::Combine, 600, 0);
    ASSERT_TRUE(a->info->toggleable);
    for (Node* n : {a, b, c}) n->on = true;
    settle();
    click(header(a));
    click(header(b), {Key::Left_Ctrl});
    // A plain click changes only that node.
    click(toggle_point(rect(c), ctx().style));
    EXPECT_FALSE(c->on);
    EXPECT_TRUE(a->on);
    // Shift+click on a selected node's toggle sets all selected ones.
    click(toggle_point(rect(a), ctx().style), {Key::Left_Shift});
    EXPECT_FALSE(a->on);
    EXPECT_FALSE(b->on);
    EXPECT_FALSE(c->on);
    click(toggle_point(rect(c), ctx().style));
    EXPECT_TRUE(c->on);
    EXPECT_FALSE(a->on);
}

TEST_F(Graph_Panel, CameraToggleChoosesTheViewCamera) {
    Node* cam = add(Node_Kind::Camera, 0, 0);
    settle();
    ASSERT_NE(project->default_camera, nullptr);
    project->current_camera_id = project->default_camera->id;
    project->camera_transition.active = true;
    click(toggle_point(rect(cam), ctx().style));
    EXPECT_EQ(project->current_camera_id, cam->id);
    EXPECT_FALSE(project->camera_transition.active);
    // Clicking the view camera's toggle returns to the default camera.
    click(toggle_point(rect(cam), ctx().style));
    EXPECT_EQ(project->current_camera_id, project->default_camera->id);
}

TEST_F(Graph_Panel, DoubleClickOnTheHeaderRenamesInPlace) {
    Node* n = add(Node_Kind::Simulation, 0, 0);
    settle();
    const qui2::Vec2i at = header(n);
    frame(Input().at(at.x, at.y));
    frame();
    frame(Input().click());
    frame(Input().click()); // the double click posts "rename"
    frame();
    EXPECT_EQ(state().rename_node, n);
    frame(Input().type("Smoke"));
    frame();
    EXPECT_NE(n->label.find("Smoke"), std::string::npos);
    // A click elsewhere ends renaming; the text stays.
    frame(Input().at(at.x, at.y + 300));
    frame(Input().click());
    frame();
    EXPECT_EQ(state().rename_node, nullptr);
    EXPECT_NE(n->label.find("Smoke"), std::string::npos);
}

TEST_F(Graph_Panel, SearchSelectsMatchesAndCentresOnASingleOne) {
    Node* a = add(Node_Kind::Simulation, 0, 0);
    Node* b = add(Node_Kind::Volume, 2000, 900);
    settle();
    const auto searching = [&] {
        return d->frame({}, [&](qui2::Context& c) {
            qui2::layout_row(c, {qui2::Unit(0)}, {qui2::Unit(0)});
            app::ui_graph(c, true);
        });
    };
    app::ui_graph_search_text() = "volu";
    searching();
    EXPECT_TRUE(selected(b));
    EXPECT_FALSE(selected(a));
    frame();
    // The single match is in the middle of the view.
    const Rect v = state().view_rect, r = rect(b);
    EXPECT_NEAR(r.x + r.w / 2, v.x + v.w / 2, 2);
    EXPECT_NEAR(r.y + r.h / 2, v.y + v.h / 2, 2);
    // An empty search while the box is active selects nothing.
    app::ui_graph_search_text().clear();
    searching();
    EXPECT_EQ(selected_count(), 0u);
}

TEST_F(Graph_Panel, TheAddNodeSearchTakesTheKeyboardAsTheMenuOpens) {
    add(Node_Kind::Simulation, 0, 0);
    settle();
    const Rect v = state().view_rect;
    const qui2::Vec2i at{v.x + v.w - 300, v.y + v.h - 200};
    frame(Input().at(at.x, at.y));
    frame();
    // Press and release in one frame, as a quick click at a slow frame rate
    // gives: the menu opens in the frame of the press.
    frame(Input().click(qui2::Mouse_Button::Right));
    // Typed at once, without a click in the box: Return makes the match.
    frame(Input().type("vort"));
    frame();
    frame(Input().key(Key::Return));
    frame();
    size_t made = 0;
    for (const Node* n : g().nodes) made += n->variant.tag == Node_Kind::Force_Vorticles;
    EXPECT_EQ(made, 1u);
}

TEST_F(Graph_Panel, HeaderButtonsFollowTreeAndFullscreen) {
    const auto section_icons = [&] {
        std::vector<std::string> names;
        const frame_script::Frame f = d->frame({}, [&](qui2::Context& c) {
            qui2::layout_row(c, {qui2::Unit(0)}, {qui2::Unit(0)});
            app::ui_graph_section(c, nullptr);
        });
        for (const auto& icon : f.icons(&ctx().icons)) names.push_back(icon.name);
        return names;
    };
    const auto has = [](const std::vector<std::string>& v, std::string_view name) {
        return std::find(v.begin(), v.end(), name) != v.end();
    };
    app::ui_state().fullscreen_panel_id = app::FULLSCREEN_NONE;
    std::vector<std::string> icons = section_icons();
    EXPECT_TRUE(has(icons, "graph_tree"));
    EXPECT_TRUE(has(icons, "enter_fullscreen"));
    config.show_graph_tree = true;
    app::ui_state().fullscreen_panel_id = app::FULLSCREEN_GRAPH;
    icons = section_icons();
    EXPECT_TRUE(has(icons, "graph_tree_active"));
    EXPECT_TRUE(has(icons, "exit_fullscreen"));
    EXPECT_FALSE(has(icons, "enter_fullscreen"));
    app::ui_state().fullscreen_panel_id = app::FULLSCREEN_NONE;
}

} // namespace
