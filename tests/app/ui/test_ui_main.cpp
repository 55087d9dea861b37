// The main window's frame without a display: the split of the window into
// the menu bar, the panels and the status bar at two UI scales, the home
// screen, the fullscreen panels, the floating viewport, the node windows,
// window requests and the status bar's hints.

#include "main_frame_fixture.h"

#include "app/core/app_commands.h"
#include "qui2/shortcuts.h"

namespace {

using namespace main_frame;
using frame_script::Input;

// The order counts, not just the membership: call_names() is compared with this list as a whole,
// so drawing the same four panels in another sequence fails the tests.
const std::vector<std::string> DOCKED_ORDER = {"viewport", "timeline", "graph", "parameters"};

TEST_F(Main_Frame, TheBarsTakeTheirScaledHeightsAndThePanelsTheRest) {
    struct Case {
        double scale;
        int32_t panels_top;    // below the menu bar and its divider
        int32_t panels_bottom; // above the status bar's divider
    } cases[] = {
        {1.0, 38 + 1, 900 - 24},  // the divider is one pixel
        {1.5, 57 + 2, 900 - 36},  // 38 x 1.5, divider round(1.5); 24 x 1.5
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        // Each case gets its own driver at its scale. Two frames run, yet the record must hold
        // just four names, so the checks below see the second frame's calls alone.
        make_driver(c.scale);
        frame();
        frame();
        ASSERT_EQ(call_names(), DOCKED_ORDER);
        // The rectangles together pin two columns: the viewport above the timeline at the left
        // edge, the graph above the parameters at the right edge, with the window 1600 pixels
        // wide.
        const qui2::Rect viewport = call("viewport")->rect, timeline = call("timeline")->rect;
        const qui2::Rect graph = call("graph")->rect, parameters = call("parameters")->rect;
        EXPECT_EQ(viewport.y, c.panels_top);
        EXPECT_EQ(graph.y, c.panels_top);
        EXPECT_EQ(timeline.y + timeline.h, c.panels_bottom);
        EXPECT_EQ(parameters.y + parameters.h, c.panels_bottom);
        EXPECT_EQ(viewport.x, 0);
        EXPECT_EQ(graph.x + graph.w, 1600);
        // The menu titles sit in the bar, the version in the status bar at
        // the right end.
        const qui2::Drawn_Text* file = text("File");
        ASSERT_NE(file, nullptr);
        EXPECT_GE(file->y, 0);
        EXPECT_LE(file->y + file->h, c.panels_top);
        const qui2::Drawn_Text* version = text("0.7.5.11");
        ASSERT_NE(version, nullptr) << "the version is drawn on screen";
        EXPECT_GT(version->y, c.panels_bottom);
        EXPECT_LE(version->y + version->h, 900);
        // The version's right end must lie between one and three paddings from the window's edge.
        // The padding is read from the current style, so the same bounds serve both scales.
        EXPECT_GT(version->x + version->w, 1600 - 3 * ctx().style.size(qui2::Size_Id::Padding_X));
        EXPECT_LE(version->x + version->w, 1600 - ctx().style.size(qui2::Size_Id::Padding_X));
    }
}

TEST_F(Main_Frame, TheHomeScreenHidesPanelsAndStatusBarButTheDebugPanelAndPollsRun) {
    config.show_preset_browser = true;
    app::ui_state().show_debug_panel = true;
    app::add_status_bar_item("Left Click", "Camera Rotate");
    app.project->playing = false;
    // The shortcut is performed before the frame, with playing set to false above. The frame's
    // poll flips it to true, which shows that commands are handled even while no panel is drawn.
    qui2::perform_shortcut(ctx(), "pause");
    frame();
    EXPECT_TRUE(section_calls.empty()) << "no docked panel";
    EXPECT_EQ(text("0.7.5.11"), nullptr) << "no status bar";
    EXPECT_EQ(text("Left Click"), nullptr);
    // The hint was added but no status bar was drawn, so the list has to be emptied by the frame
    // itself and not by the drawing of the bar. Otherwise hints would pile up on the home screen.
    EXPECT_TRUE(app::ui_state().status_bar_items.empty()) << "the hints never outlive the frame";
    EXPECT_FALSE(app::ui_state().status_bar_locked);
    EXPECT_EQ(text("File"), nullptr) << "no menus on the home screen";
    EXPECT_NE(text("Return to Project"), nullptr);
    EXPECT_TRUE(app.project->playing) << "the command polls still run";
}

TEST_F(Main_Frame, AFullscreenPanelFillsThePanelAreaAloneAndADragWaits) {
    frame();
    // A lone panel gets everything between the bars: it starts at 38 + 1 = 39 and is 900 - 24 - 39
    // = 837 high, so it ends at 876, where the docked panels end too.
    const qui2::Rect area = {0, 39, 1600, 900 - 24 - 39};
    struct Case {
        int64_t fullscreen;
        std::vector<std::string> drawn;
    } cases[] = {
        {0, DOCKED_ORDER},       {1, {"graph"}},    {2, {"parameters"}},
        {3, {"viewport"}},       {4, {"timeline"}}, {9, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fullscreen);
        app::ui_state().fullscreen_panel_id = c.fullscreen;
        // A header drag started while docked: held while a panel is alone.
        config.panel_tree.dragged_leaf = 5;
        // The button is pressed and stays down for this frame, because a docked drag ends on
        // release. With a panel alone the drag state has to stay untouched as well.
        frame(Input().at(1200, 300).press());
        EXPECT_EQ(call_names(), c.drawn);
        if (c.fullscreen == 0) {
            for (const Section_Call& s : section_calls) EXPECT_TRUE(s.docked);
            EXPECT_EQ(config.panel_tree.dragged_leaf, 5) << "the left button is held: the drag goes on";
        } else {
            EXPECT_EQ(config.panel_tree.dragged_leaf, 5) << "neither drawn nor dropped";
        }
        // This guard also keeps section_calls[0] from being read for id 9, where the list is
        // empty.
        if (c.drawn.size() == 1) {
            EXPECT_FALSE(section_calls[0].docked);
            EXPECT_EQ(section_calls[0].rect, area);
        }
        // In the docked case this release ends a live drag and may rearrange the tree. The cases
        // after it expect a single panel or none, so they do not depend on the tree's layout.
        frame(Input().release());
        config.panel_tree.dragged_leaf = 0;
    }
}

TEST_F(Main_Frame, ReleasingAPanelDragOverAnotherPanelDocksIt) {
    frame();
    // The rectangle is copied, as the frames below record the section calls anew.
    const qui2::Rect graph = call("graph")->rect;
    // The viewport's leaf (5) is dragged to the right edge of the graph (7).
    config.panel_tree.dragged_leaf = 5;
    // Five pixels inside the right edge at half the height is nearest to the graph's right side,
    // and the side decides where the dropped panel lands.
    frame(Input().at(graph.x + graph.w - 5, graph.y + graph.h / 2).press());
    EXPECT_EQ(config.panel_tree.dragged_leaf, 5);
    frame(Input().release());
    EXPECT_EQ(config.panel_tree.dragged_leaf, 0);
    // The release frame changes the tree. The new places are read from a further frame, laid out
    // from the changed tree.
    frame();
    const qui2::Rect viewport = call("viewport")->rect;
    EXPECT_GT(viewport.x, graph.x) << "the viewport now stands right of the graph";
    EXPECT_EQ(call("timeline")->rect.y, 39) << "the timeline took the viewport's old place";
}

TEST_F(Main_Frame, TheFloatingViewportShowsOnlyWhileTheViewportIsNeitherDockedNorAlone) {
    config.show_floating_viewport = true;
    struct Case {
        int64_t fullscreen;
        // Id 0 shows the viewport docked and 3 shows it alone, so a floating one would be a
        // duplicate. The last case must be one that shows the window, since the close button is
        // clicked after the loop with that id still set.
        bool begun;
    } cases[] = {{0, false}, {3, false}, {1, true}, {2, true}, {4, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fullscreen);
        app::ui_state().fullscreen_panel_id = c.fullscreen;
        frame();
        const Section_Call* bar = call("viewport_menu_bar");
        const Section_Call* render = call("viewport_render");
        EXPECT_EQ(bar != nullptr, c.begun);
        EXPECT_EQ(render != nullptr, c.begun);
        EXPECT_TRUE(config.show_floating_viewport) << "the setting stays on meanwhile";
        // When the window is not begun, both pointers are null and the checks below would
        // dereference them.
        if (!c.begun) continue;
        EXPECT_EQ(bar->window, "Viewport");
        EXPECT_EQ(bar->rect.h, 24);
        EXPECT_EQ(render->rect.y, bar->rect.y + 24) << "no spacing between the rows";
        const qui2::Window* w = window_of("Viewport");
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->rect, (qui2::Rect{1600 - 400 - 24, 84, 400, 300}));
    }
    // The window's close button turns the setting off.
    const qui2::Window* w = window_of("Viewport");
    const int32_t title = ctx().style.size(qui2::Size_Id::Title_Height);
    // The click aims at half a title height in from the window's right and top edges. For the
    // rectangle above that is x = 1576 - title / 2 and y = 84 + title / 2.
    const int32_t x = w->rect.x + w->rect.w - title / 2, y = w->rect.y + title / 2;
    // The pointer rests for two frames before the press, so that first the window and then its
    // button can take the hover. A press without that rest might not reach the button.
    frame(Input().at(x, y));
    frame(Input().at(x, y));
    frame(Input().at(x, y).press());
    frame(Input().release());
    EXPECT_FALSE(config.show_floating_viewport);
    frame();
    EXPECT_EQ(call("viewport_menu_bar"), nullptr);

    // A new window at UI scale 1.5 gets the scaled default rectangle.
    make_driver(1.5);
    config.show_floating_viewport = true;
    frame();
    const qui2::Window* scaled = window_of("Viewport");
    ASSERT_NE(scaled, nullptr);
    // Position and size both scale: 84 x 1.5 = 126, 400 x 1.5 = 600 and 300 x 1.5 = 450. The right
    // margin comes from the scaled style.
    EXPECT_EQ(scaled->rect, (qui2::Rect{1600 - 600 - ctx().style.size(qui2::Size_Id::Content_Padding_X), 126, 600, 450}));
}

TEST_F(Main_Frame, NodeWindowsAreKeyedByNodeIdAndTitledByLabelOrType) {
    graph::Node* a = graph::add_node_without_selecting(app.project->graph, graph::Node_Kind::Constant);
    graph::Node* b = graph::add_node_without_selecting(app.project->graph, graph::Node_Kind::Constant);
    graph::Node* unnamed = graph::add_node_without_selecting(app.project->graph, graph::Node_Kind::Constant);
    // Two nodes share a label on purpose: just the id after "###parameters:" tells their windows
    // apart. The third has an empty label and falls back to the label of its node type.
    a->label = b->label = "Fuel";
    unnamed->label.clear();
    EXPECT_EQ(app::node_parameters_window_label(*a), "Fuel###parameters:" + std::to_string(a->id));
    EXPECT_EQ(app::node_parameters_window_label(*unnamed),
              unnamed->info->label + "###parameters:" + std::to_string(unnamed->id));
    frame();
    EXPECT_EQ(call("parameters_node"), nullptr) << "closed until opened";
    for (graph::Node* n : {a, b, unnamed}) {
        // The request is a single string, so each one needs a frame of its own. Setting all three
        // before one frame would leave the last alone.
        app::ui_state().window_open_request = app::node_parameters_window_label(*n);
        frame();
    }
    frame();
    std::vector<uint64_t> drawn;
    for (const Section_Call& c : section_calls)
        if (c.name == "parameters_node") {
            drawn.push_back(c.node);
            // After the first push the size is 1, so the window is compared with nodes[0], then
            // nodes[1] and nodes[2]. This holds because the three nodes added here are the first
            // in the graph.
            EXPECT_EQ(c.window, app::node_parameters_window_label(*app.project->graph->nodes[drawn.size() - 1]));
        }
    EXPECT_EQ(drawn, (std::vector<uint64_t>{a->id, b->id, unnamed->id})) << "two windows for one label, in node order";
    const qui2::Window* w = window_of(app::node_parameters_window_label(*a));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->rect.w, 800);
    EXPECT_EQ(w->rect.h, 500);
}

TEST_F(Main_Frame, OfTwoWindowRequestsInOneFrameTheLaterWins) {
    // Both commands are pending when the frame starts, but there is one request string to write
    // to, so one of them is overwritten and its window is never created.
    qui2::perform_shortcut(ctx(), "open-command-palette");
    qui2::perform_shortcut(ctx(), "open-preferences");
    frame();
    EXPECT_EQ(app::ui_state().window_open_request, "Preferences") << "honoured in the next frame";
    frame();
    EXPECT_TRUE(app::ui_state().window_open_request.empty());
    const qui2::Window* preferences = window_of("Preferences");
    ASSERT_NE(preferences, nullptr);
    EXPECT_TRUE(preferences->open);
    EXPECT_EQ(window_of("Command Palette"), nullptr);

    // A request start-up left in the configuration yields to one made in the frame.
    config.window_to_open = "Release Notes";
    qui2::perform_shortcut(ctx(), "open-project-settings");
    frame();
    EXPECT_EQ(app::ui_state().window_open_request, "Project Settings");
    // The two are held separately: the configured window opens and is cleared within this frame,
    // while the project settings request stays pending for the next one.
    EXPECT_NE(window_of("Release Notes"), nullptr);
    EXPECT_TRUE(config.window_to_open.empty());
}

TEST_F(Main_Frame, StatusBarHintsShowInOrderAndALockedBarOnlyTheLockingOne) {
    app::add_status_bar_item("Left Click", "Camera Rotate");
    app::add_status_bar_item("Right Click", "");
    frame();
    const qui2::Drawn_Text* left = text("Left Click");
    const qui2::Drawn_Text* detail = text("Camera Rotate");
    const qui2::Drawn_Text* right = text("Right Click");
    // The pointers are checked together here because the comparisons below dereference all three.
    ASSERT_TRUE(left && detail && right);
    EXPECT_GT(left->y, 876);
    EXPECT_LT(left->x, detail->x);
    EXPECT_LT(detail->x + detail->w, right->x);
    EXPECT_GE(right->x - (detail->x + detail->w), 12) << "a 12 px gap after each hint";
    EXPECT_TRUE(app::ui_state().status_bar_items.empty());

    // A widget takes the bar: later adders of the frame are ignored.
    app::add_status_bar_item("Left Click", "Camera Rotate");
    app::ui_state().status_bar_items.clear();
    // The order matters: the widget first clears the earlier hints, then adds its own, and locks
    // last. Locking before adding would make the bar refuse the widget's own hint.
    app::add_status_bar_item("Camera Control is Overridded", "");
    app::ui_state().status_bar_locked = true;
    app::add_status_bar_item("Left Click", "Camera Rotate");
    frame();
    EXPECT_NE(text("Camera Control is Overridded"), nullptr);
    EXPECT_EQ(text("Left Click"), nullptr);
    EXPECT_FALSE(app::ui_state().status_bar_locked) << "unlocked once drawn";

    // A hint added after the bar was drawn (the floating viewport) shows in the next frame.
    config.show_floating_viewport = true;
    // With the graph alone on screen the floating viewport may appear, so the replaced render
    // section runs and adds its hint.
    app::ui_state().fullscreen_panel_id = app::FULLSCREEN_GRAPH;
    app::ui_main_sections().viewport_render = [](qui2::Context& c, std::string_view) {
        qui2::layout_next(c);
        app::add_status_bar_item("Late Hint", "");
    };
    frame();
    EXPECT_EQ(text("Late Hint"), nullptr);
    // Turned off so that the section does not run again. The hint seen in the next frame must
    // therefore be the one left over from the previous frame.
    config.show_floating_viewport = false;
    frame();
    EXPECT_NE(text("Late Hint"), nullptr);
}

TEST_F(Main_Frame, TheGuidedTourAndDebugSplitsTakeTheRightFifth) {
    app::ui_state().show_onboarding_panel = true;
    frame();
    frame();
    // The panels share 0.8 of the width less the divider.
    EXPECT_EQ(call("graph")->rect.x + call("graph")->rect.w, int32_t(0.8 * 1600) - 1);
    // One panel is switched off before the other goes on, so each split is measured by itself and
    // must give the same edge.
    app::ui_state().show_onboarding_panel = false;
    app::ui_state().show_debug_panel = true;
    frame();
    EXPECT_EQ(call("graph")->rect.x + call("graph")->rect.w, int32_t(0.8 * 1600) - 1);
    const qui2::Drawn_Text* version = text("0.7.5.11");
    ASSERT_NE(version, nullptr);
    EXPECT_LT(version->x + version->w, 0.8 * 1600) << "the status bar is part of the content beside the debug panel";
}

} // namespace
