#pragma once
// The timeline's test fixtures: a current project of the real node types,
// and the real panel run headless inside a root window.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "qui2/window_frames.h"
#include "app/core/config.h"
#include "app/core/project.h"
#include "app/core/ui_state.h"
#include "app/shell.h"
#include "app/ui/timeline/ui_timeline.h"
#include "graph/graph.h"
#include "graph/node_simulation.h"
#include "graph/registry.h"
#include "qui2/layout.h"
#include "qui2/shortcuts.h"
#include "qui2/window.h"

namespace timeline_fixture {

using namespace app;
using frame_script::Input;
using graph::Node;
using graph::Node_Kind;
using qui2::Key;

constexpr qui2::Modifiers SHIFT = qui2::bit(qui2::Modifier_Key::Shift);
constexpr qui2::Modifiers CTRL = qui2::bit(qui2::Modifier_Key::Ctrl);
constexpr qui2::Mouse_Buttons LEFT = qui2::bit(qui2::Mouse_Button::Left);

// Shape: Primitive parameters used below.
constexpr int64_t P_ACTIVE = 0;   // bool
constexpr int64_t P_TYPE = 1;     // enumeration
constexpr int64_t P_POSITION = 2; // [3]f64
constexpr int64_t P_SCALE = 4;    // f64

// A project over an empty graph of the real node types, set as the
// application's current one, with nodes added to it.
struct Current_Project {
    Config config;
    App_State& app = app_state();

    static void complete_registry() {
        if (!graph::global_registry().completed) graph::init_registry();
    }
    void open() {
        app = App_State{};
        config.use_frame_units = true;
        app.config = &config;
        app.project = new_project_with_graph(graph::new_context());
        app.project->playing = false;
        ui_state() = Ui_State{};
    }
    void close() {
        delete_project(app.project);
        app = App_State{};
        ui_state() = Ui_State{};
    }
    graph::Graph_Context* graph() { return app.project->graph; }
    Node* add(Node_Kind kind) {
        Node* node = graph::add_node_without_selecting(graph(), kind);
        node->on = true;
        return node;
    }
    Node* add_simulation(double rate) {
        Node* node = add(Node_Kind::Simulation);
        graph::node_cast<graph::Node_Simulation>(node)->timestep = rate;
        return node;
    }
    Node* automated_shape(std::string label) {
        Node* node = add(Node_Kind::Shape_Primitive);
        node->label = std::move(label);
        graph::add_parameter_automation(node, P_SCALE);
        return node;
    }
};

struct Timeline_Model : testing::Test, Current_Project {
    static void SetUpTestSuite() { complete_registry(); }
    void SetUp() override { open(); }
    void TearDown() override { close(); }
};

struct Timeline_Panel : window_frames::Window_Frames, Current_Project {
    static void SetUpTestSuite() { complete_registry(); }
    void SetUp() override {
        Window_Frames::SetUp();
        d->ctx->io.window_size = {1000, 600};
        open();
        frame(); // the panel's layout exists from here on
    }
    void TearDown() override {
        close();
        Window_Frames::TearDown();
    }
    frame_script::Frame frame(const Input& in = {}, const std::function<void(qui2::Context&)>& after = {}) {
        // A root window as the main window has, so that popups and
        // windows above it take the mouse as in the program.
        return d->frame_raw(in, [&](qui2::Context& c) {
            const qui2::Widget_Opt opts = qui2::Widget_Opt::No_Title | qui2::Widget_Opt::No_Round_Corners |
                                          qui2::Widget_Opt::No_Content_Padding | qui2::Widget_Opt::No_Scrollbar_X |
                                          qui2::Widget_Opt::No_Scrollbar_Y;
            qui2::Window* root = qui2::get_window_by_id(c, qui2::get_id(c, "#root"), opts);
            root->rect = d->surface();
            root->z_index = -1;
            if (qui2::begin_window(c, "#root", d->surface(), opts)) {
                qui2::layout_push_rect(qui2::get_layout(c), d->surface());
                ui_timeline_section(c, nullptr);
                if (after) after(c);
                qui2::end_window(c);
            }
        });
    }
    // Whether the command was posted in the last frame (consumes it).
    bool posted(std::string_view command) {
        bool was = false;
        frame({}, [&](qui2::Context& c) { was = qui2::shortcut_performed(c, command); });
        return was;
    }
    // A window begun inside the timeline's section.
    qui2::Window* section_window(std::string_view label) {
        const uint64_t last = ctx().last_id;
        qui2::push_id_raw(ctx(), qui2::get_id(ctx(), "#root"));
        qui2::push_id(ctx(), "Timeline");
        const uint64_t id = qui2::get_id(ctx(), label);
        qui2::pop_id(ctx());
        qui2::pop_id(ctx());
        ctx().last_id = last;
        return qui2::get_window_by_id(ctx(), id, qui2::Widget_Opt::Closed);
    }
    qui2::Rect anchor(std::string_view name) { return ui_state().onboarding_rects.at(std::string(name)); }
    // A click of its own: long after the last one, so it never counts as
    // the second of a double click.
    void click_at(int32_t x, int32_t y, std::initializer_list<Key> held = {}) {
        Input down = Input().after(1.0);
        for (Key k : held) down.key_down(k);
        frame(down.at(x, y));
        frame(); // the hover settles where the mouse went
        frame(Input().press());
        Input up = Input().release();
        for (Key k : held) up.key_up(k);
        frame(up);
    }
    // The first row of the body: the section title, the top band and its
    // divider above it.
    int32_t body_top() {
        const qui2::Rect t = anchor("timeline/transport_controls");
        return t.y - ctx().style.size(qui2::Size_Id::Spacing_Y) + qui2::resolve_unit(ctx(), 68) +
               ctx().style.size(qui2::Size_Id::Divider);
    }
    int32_t row_h() { return ctx().style.size(qui2::Size_Id::Height); }
};

} // namespace timeline_fixture
