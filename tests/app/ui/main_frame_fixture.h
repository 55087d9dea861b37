#pragma once
// Whole frames of the main window without a display: the headless frame
// driver with the style fonts loaded, the application state around a
// fresh project and the default layout, and recording stand-ins for the
// panel procedures (each takes its cell as a real panel would and notes
// where it was drawn).

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "qui2/font_fixture.h"
#include "qui2/frame_script.h"
#include "app/core/config.h"
#include "app/core/dialog.h"
#include "app/core/panel_layout.h"
#include "app/core/project.h"
#include "app/core/ui_state.h"
#include "app/shell.h"
#include "app/ui/ui_main.h"
#include "app/ui/ui_menubar.h"
#include "app/ui/viewport/ui_viewport.h"
#include "graph/graph.h"
#include "graph/registry.h"
#include "qui2/layout.h"
#include "qui2/window.h"
#include "sim_setup/simulator_setup.h"

namespace main_frame {

// One call of a panel procedure.
struct Section_Call {
    std::string name;   // "viewport", "timeline", "graph", "parameters", "viewport_menu_bar", "viewport_render",
                        // "parameters_node"
    qui2::Rect rect;    // the cell it drew into
    bool docked = false; // given the tree
    std::string window; // the window it drew in
    uint64_t node = 0;  // of "parameters_node"
};
inline std::vector<Section_Call> section_calls;

inline std::string current_window_label(qui2::Context& ctx) {
    return ctx.window_stack.empty() ? std::string() : ctx.window_stack.back()->label;
}

template <int64_t Fullscreen_Id>
void record_section(qui2::Context& ctx, qui2::panel_tree::Panel_Tree* tree, const char* name) {
    app::ui_begin_panel_by_name(ctx, tree, name);
    app::ui_panel_fullscreen_under_mouse(ctx, Fullscreen_Id);
    section_calls.push_back({name, qui2::layout_next(ctx), tree != nullptr, current_window_label(ctx), 0});
}

inline app::Ui_Main_Sections recording_sections() {
    app::Ui_Main_Sections s;
    s.viewport_section = [](qui2::Context& c, qui2::panel_tree::Panel_Tree* t) {
        record_section<app::FULLSCREEN_VIEWPORT>(c, t, "viewport");
    };
    s.timeline_section = [](qui2::Context& c, qui2::panel_tree::Panel_Tree* t) {
        record_section<app::FULLSCREEN_TIMELINE>(c, t, "timeline");
    };
    s.graph_section = [](qui2::Context& c, qui2::panel_tree::Panel_Tree* t) {
        record_section<app::FULLSCREEN_GRAPH>(c, t, "graph");
    };
    s.parameters_section = [](qui2::Context& c, qui2::panel_tree::Panel_Tree* t) {
        record_section<app::FULLSCREEN_PARAMETERS>(c, t, "parameters");
    };
    s.viewport_menu_bar = [](qui2::Context& c) {
        section_calls.push_back({"viewport_menu_bar", qui2::layout_next(c), false, current_window_label(c), 0});
    };
    s.viewport_render = [](qui2::Context& c, std::string_view) {
        section_calls.push_back({"viewport_render", qui2::layout_next(c), false, current_window_label(c), 0});
    };
    s.parameters_node = [](qui2::Context& c, graph::Node& node) {
        section_calls.push_back({"parameters_node", c.last_rect, false, current_window_label(c), node.id});
    };
    return s;
}

struct Main_Frame : test_fonts::Font_Test {
    std::unique_ptr<frame_script::Driver> d;
    app::Config config;
    app::App_State& app = app::app_state();
    std::vector<qui2::Drawn_Text> texts; // of the last frame

    static void SetUpTestSuite() {
        if (!graph::global_registry().completed) graph::init_registry();
    }
    void SetUp() override {
        Font_Test::SetUp();
        make_driver(1.0);
        app = app::App_State{};
        app.config = &config;
        app.platform = &d->platform;
        app::make_default_panel_tree(config.panel_tree);
        app.project = app::new_project_with_graph(graph::new_context());
        app::ui_state() = app::Ui_State{};
        app::ui_main_sections() = recording_sections();
        app::discard_dialogs();
        sim_setup::global_setup_state() = {};
        section_calls.clear();
    }
    void TearDown() override {
        app::ui_main_sections() = app::default_ui_main_sections();
        app::discard_dialogs();
        app::ui_state() = app::Ui_State{};
        if (app.project) app::delete_project(app.project);
        app = app::App_State{};
        d.reset();
        Font_Test::TearDown();
    }
    // A fresh toolkit context at a UI scale, 1600 x 900, fonts loaded.
    void make_driver(double scale) {
        if (d) app.platform = nullptr;
        d = std::make_unique<frame_script::Driver>(qui2::Vec2i{1600, 900});
        qui2::Style& style = d->ctx->style;
        style.scale = scale;
        for (int32_t& size : style.sizes) size = int32_t(app::scaled_style_size(size, scale));
        for (int64_t& size : style.font_sizes) size = int64_t(app::scaled_font_size(double(size), scale));
        for (size_t k = 0; k < qui2::font_id_count; k++)
            style.fonts[k] = load(qui2::Font_Id(k), style.font_sizes[k]);
        d->draw_list->text_record = &texts;
        app.platform = &d->platform;
    }
    qui2::Context& ctx() { return *d->ctx; }
    // One frame of the main window.
    frame_script::Frame frame(const frame_script::Input& in = {}) {
        texts.clear();
        section_calls.clear();
        return d->frame_raw(in, [](qui2::Context& c) { app::ui_main(c); });
    }
    std::vector<std::string> call_names() const {
        std::vector<std::string> out;
        for (const Section_Call& c : section_calls) out.push_back(c.name);
        return out;
    }
    const Section_Call* call(std::string_view name) const {
        for (const Section_Call& c : section_calls)
            if (c.name == name) return &c;
        return nullptr;
    }
    const qui2::Drawn_Text* text(std::string_view s) const {
        for (const qui2::Drawn_Text& t : texts)
            if (t.text == s) return &t;
        return nullptr;
    }
    qui2::Window* window_of(std::string_view label) {
        const uint64_t last = ctx().last_id;
        const uint64_t id = qui2::get_id(ctx(), label);
        ctx().last_id = last;
        return qui2::get_window_by_id(ctx(), id, qui2::Widget_Opt::Closed);
    }
    // An edit the undo history has taken in: the project now has unsaved changes.
    void edit_project() {
        const app::Undo_Document document = app::project_undo_document(*app.project);
        if (app.project->undo.entries.empty()) app::undo_commit(app.project->undo, document); // the state as opened
        graph::add_node_without_selecting(app.project->graph, graph::Node_Kind::Constant);
        app::undo_commit(app.project->undo, app::project_undo_document(*app.project));
        ASSERT_TRUE(app::project_has_unsaved_changes(*app.project));
    }
};

} // namespace main_frame
