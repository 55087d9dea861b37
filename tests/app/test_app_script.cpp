// The whole program under a display, played by a test script
// (MIREVALE_TEST_SCRIPT): real SDL events through the event pump, dumps of
// the state and screenshots read back here. Each launch checks several
// things, since a start compiles every shader program.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <tuple>
#include <vector>

#include "app/app.h"
#include "app/default_project.h"
#include "app/default_shortcuts.h"
#include "app/project.h"
#include "app/test_script.h"
#include "graph/automation.h"
#include "graph/graph.h"
#include "graph/node_color_gradient.h"
#include "graph/node_force_toroidal.h"
#include "graph/registry.h"
#include "ini/ini.h"
#include "platform/platform.h"
#include "qui2/shortcuts.h"

#include "scripted_program.h"

namespace {

// Chords reach the command map through the event pump; a save-as answered
// by the script's file dialog; an edit makes the project dirty; closing
// the window then asks "Save Project", whose Cancel keeps the program and
// whose Don't Save ends it with code 0, the edit unsaved. A screenshot of
// the question shows the dialog over the dimmed window.
TEST_F(Scripted_Program, ChordsSaveAsAndTheUnsavedChangesQuestionOnQuit) {
    const std::string project = small_project();
    const std::string saved_as = path("saved as.mrv");
    json script = {
        {"file_dialog", {saved_as}},
        {"actions",
         {
             action("frames", {{"count", 3}}),
             action("dump", {{"path", path("start.json")}}),
             action("key", {{"chord", "space"}}),
             action("key", {{"chord", "Ctrl+Shift+S"}}),
             action("frames", {{"count", 3}}),
             action("dump", {{"path", path("saved.json")}}),
             action("edit_project"),
             action("frames", {{"count", 10}}),
             action("dump", {{"path", path("edited.json")}}),
             action("quit"),
             action("wait", {{"dialog", "Save Project"}}),
             action("wait", {{"text", "Don't Save"}}),
             // The window fades in.
             action("frames", {{"count", 30}}),
             action("screenshot", {{"path", path("question.png")}}),
             action("dump", {{"path", path("question.json")}}),
             action("click_text", {{"text", "Cancel"}}),
             action("frames", {{"count", 3}}),
             action("dump", {{"path", path("cancelled.json")}}),
             action("quit"),
             action("wait", {{"dialog", "Save Project"}}),
             action("frames", {{"count", 10}}),
             action("click_text", {{"text", "Don't Save"}}),
             action("frames", {{"count", 30}}),
             // Not reached: Don't Save ends the program.
             action("dump", {{"path", path("not_reached.json")}}),
         }},
    };
    Run result = run(script, {"--nosplash", project});
    EXPECT_EQ(result.exit_code, 0) << result.stderr_text;

    json start = dump("start.json");
    EXPECT_EQ(start["project"]["path"], project);
    EXPECT_EQ(start["project"]["dirty"], false);
    EXPECT_EQ(start["dialog"], nullptr);

    json saved = dump("saved.json");
    EXPECT_TRUE(has_command(saved, "pause")) << saved["posted_commands"];
    EXPECT_EQ(saved["project"]["playing"], !start["project"]["playing"].get<bool>()) << "Space toggles playing";
    EXPECT_TRUE(has_command(saved, "project-save-as")) << saved["posted_commands"];
    EXPECT_EQ(saved["project"]["path"], saved_as);
    EXPECT_EQ(saved["project"]["name"], "saved as");
    EXPECT_TRUE(platform::file_exists(saved_as));
    EXPECT_EQ(saved["shortcut_count"], 99);

    EXPECT_EQ(dump("edited.json")["project"]["dirty"], true);

    json question = dump("question.json");
    ASSERT_TRUE(question["dialog"].is_object());
    EXPECT_EQ(question["dialog"]["title"], "Save Project");
    EXPECT_EQ(question["dialog"]["buttons"], json({"Save", "Cancel", "Don't Save"}));
    bool dialog_window = false;
    json dialog_rect;
    for (const json& w : question["windows"])
        if (w["label"].get<std::string>().find("###dialog") != std::string::npos) {
            dialog_window = true;
            dialog_rect = w["rect"];
        }
    ASSERT_TRUE(dialog_window) << question["windows"];
    for (const char* label : {"Save", "Cancel", "Don't Save", "The current project has unsaved changes."})
        EXPECT_NE(find_text(question, label), nullptr) << label;

    // Pixels: a button label has ink (two colours inside its box), and the
    // dialog's face differs from the dimmed window beside it.
    Picture shot = picture("question.png");
    ASSERT_EQ(shot.w, question["window_size"][0].get<int>());
    ASSERT_EQ(shot.h, question["window_size"][1].get<int>());
    const json* cancel = find_text(question, "Cancel");
    ASSERT_NE(cancel, nullptr);
    {
        int x0 = int((*cancel)["rect"][0].get<double>()), y0 = int((*cancel)["rect"][1].get<double>());
        int x1 = x0 + int((*cancel)["rect"][2].get<double>()), y1 = y0 + int((*cancel)["rect"][3].get<double>());
        std::set<std::array<uint8_t, 3>> colours;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) colours.insert(shot.at(x, y));
        EXPECT_GE(colours.size(), 2u) << "no ink in the Cancel label";
    }
    {
        int dx = dialog_rect[0].get<int>(), dy = dialog_rect[1].get<int>(), dw = dialog_rect[2].get<int>();
        int dh = dialog_rect[3].get<int>();
        ASSERT_GT(dx, 20);
        std::array<uint8_t, 3> inside = shot.at(dx + dw / 2, dy + dh - 4);
        std::array<uint8_t, 3> outside = shot.at(dx - 20, dy + dh / 2);
        EXPECT_NE(inside, outside);
    }

    json cancelled = dump("cancelled.json");
    EXPECT_EQ(cancelled["dialog"], nullptr);
    EXPECT_EQ(cancelled["project"]["dirty"], true);
    EXPECT_FALSE(platform::file_exists(path("not_reached.json")));

    // The edit was not saved: the file holds the project as saved before it.
    app::Project_Load back = app::load_project_from_file(saved_as);
    ASSERT_NE(back.project, nullptr);
    ASSERT_EQ(back.project->graph->nodes.size(), 1u);
    EXPECT_EQ(back.project->graph->nodes[0]->pos[0], 0.0);
    app::delete_project(back.project);
}

// The title bar names the project and marks the edit; File > Quit on the
// edited project asks "Save Project", and Save writes the edit and ends
// the program with code 0.
TEST_F(Scripted_Program, TheFileMenusQuitAsksToSaveTheEditedProjectAndSaves) {
    const std::string project = small_project();
    json script = {
        {"actions",
         {
             action("frames", {{"count", 3}}),
             action("edit_project"),
             action("frames", {{"count", 10}}),
             action("dump", {{"path", path("edited.json")}}),
             action("click_text", {{"text", "File"}}),
             action("click_text", {{"text", "Quit"}}),
             action("wait", {{"dialog", "Save Project"}}),
             action("wait", {{"text", "Don't Save"}}),
             action("frames", {{"count", 30}}),
             action("dump", {{"path", path("question.json")}}),
             action("screenshot", {{"path", path("question.png")}}),
             action("click_text", {{"text", "Save"}}),
             action("frames", {{"count", 30}}),
             // Not reached: the save succeeded, so the program ends.
             action("dump", {{"path", path("not_reached.json")}}),
         }},
    };
    Run result = run(script, {"--nosplash", project});
    EXPECT_EQ(result.exit_code, 0) << result.stderr_text;

    json edited = dump("edited.json");
    EXPECT_EQ(edited["project"]["dirty"], true);
    const json* title = find_text(edited, "small.mrv");
    const json* mark = find_text(edited, " (Edited)");
    ASSERT_NE(title, nullptr) << edited["texts"];
    ASSERT_NE(mark, nullptr);
    const double centre = (*title)["rect"][0].get<double>() + (*title)["rect"][2].get<double>() / 2;
    EXPECT_NEAR(centre, edited["window_size"][0].get<double>() / 2, 4) << "centred over the window";
    EXPECT_LT((*title)["rect"][1].get<double>(), 38) << "in the title bar";
    EXPECT_GT((*mark)["rect"][0].get<double>(), (*title)["rect"][0].get<double>());
    EXPECT_NE(find_text(edited, "0.7.5.11"), nullptr) << "the version in the status bar";

    json question = dump("question.json");
    EXPECT_TRUE(has_command(question, "quit")) << question["posted_commands"];
    ASSERT_TRUE(question["dialog"].is_object());
    EXPECT_EQ(question["dialog"]["message"], "The current project has unsaved changes.");
    EXPECT_FALSE(platform::file_exists(path("not_reached.json")));

    app::Project_Load back = app::load_project_from_file(project);
    ASSERT_NE(back.project, nullptr);
    ASSERT_EQ(back.project->graph->nodes.size(), 1u);
    EXPECT_EQ(back.project->graph->nodes[0]->pos[0], 10.0) << "the edit was saved";
    app::delete_project(back.project);
}

// Space toggles playing and three zoom-ins give 1.6; a clean project quits
// at the first close, code 0; config.ini then holds the scale and the 99
// default bindings in table order. A failing
// step of a script ends the run with the script's failure code.
// A graph that cannot render shows the checklist in the viewport under its
// menu bar; the View menu opens from the bar and its entries post their
// commands.
TEST_F(Scripted_Program, ViewportChecklistAndViewMenu) {
    const std::string project = small_project();
    json script = {{"actions",
                    {
                        action("wait", {{"text", "Create a \"Simulation\" node"}}),
                        action("dump", {{"path", path("checklist.json")}}),
                        action("click_text", {{"text", "View"}}),
                        action("wait", {{"text", "Entity Icons"}}),
                        action("click_text", {{"text", "Stats"}}),
                        action("frames", {{"count", 3}}),
                        action("dump", {{"path", path("menu.json")}}),
                    }}};
    Run result = run(script, {"--nosplash", project});
    EXPECT_EQ(result.exit_code, 0) << result.stderr_text;
    json checklist = dump("checklist.json");
    EXPECT_NE(find_text(checklist, "Scene"), nullptr);
    EXPECT_NE(find_text(checklist, "Create a \"Shading\" node"), nullptr);
    const json* heading = nullptr;
    for (const json& t : checklist["texts"])
        if (t["text"].get<std::string>().starts_with("For the simulation to render the following steps")) heading = &t;
    EXPECT_NE(heading, nullptr);
    json menu = dump("menu.json");
    EXPECT_TRUE(has_command(menu, "toggle-viewport-stats"));
    // Choosing an entry closes the menu.
    EXPECT_EQ(find_text(menu, "Entity Icons"), nullptr);
}

TEST_F(Scripted_Program, CleanQuitWritesTheDefaultsAndAFailedWaitEndsTheRun) {
    const std::string project = small_project();
    json script = {{"actions",
                    {
                        action("frames", {{"count", 2}}),
                        action("dump", {{"path", path("before.json")}}),
                        action("key", {{"chord", "space"}}),
                        action("key", {{"chord", "ctrl+="}}),
                        action("key", {{"chord", "ctrl+keypad_add"}}),
                        action("key", {{"chord", "ctrl+="}}),
                        action("frames", {{"count", 2}}),
                        action("dump", {{"path", path("after.json")}}),
                        action("quit"),
                        action("frames", {{"count", 20}}),
                        action("dump", {{"path", path("not_reached.json")}}),
                    }}};
    Run result = run(script, {"--nosplash", project});
    EXPECT_EQ(result.exit_code, 0) << result.stderr_text;
    EXPECT_FALSE(platform::file_exists(path("not_reached.json")));
    json before = dump("before.json"), after = dump("after.json");
    EXPECT_EQ(before["ui_scale"], 1.0);
    EXPECT_NEAR(after["ui_scale"].get<double>(), 1.6, 1e-9);
    EXPECT_EQ(after["project"]["playing"], !before["project"]["playing"].get<bool>()) << "Space toggles playing";

    bool read = false;
    ini::Ini config = ini::load_file(path("config.ini"), &read);
    ASSERT_TRUE(read);
    const ini::Ini_Section* general = ini::find_section(config, "General");
    ASSERT_NE(general, nullptr);
    const std::string* scale = ini::find_value(general, "ui_scale");
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(*scale, "1.600") << "three zoom-ins";
    const ini::Ini_Section* shortcuts = ini::find_section(config, "Shortcuts");
    ASSERT_NE(shortcuts, nullptr);
    ASSERT_EQ(shortcuts->entries.size(), app::default_shortcuts.size());
    for (size_t i = 0; i < app::default_shortcuts.size(); i++) {
        const app::Default_Shortcut& row = app::default_shortcuts[i];
        qui2::Parsed_Key_Stroke written = qui2::parse_key_stroke(shortcuts->entries[i].key);
        EXPECT_EQ(written.stroke, qui2::parse_key_stroke(row.chord).stroke) << i << ": " << shortcuts->entries[i].key;
        EXPECT_EQ(shortcuts->entries[i].value, row.command) << i;
    }
    ini::delete_loaded(config);

    json failing = {{"actions", {action("wait", {{"text", "No such text anywhere"}, {"frames", 5}})}}};
    result = run(failing, {"--nosplash", project});
    EXPECT_EQ(result.exit_code, app::TEST_SCRIPT_FAILED);
    EXPECT_NE(result.stderr_text.find("waited 5 frames for \"No such text anywhere\""), std::string::npos)
        << result.stderr_text;
}

// The first start (no config.ini) opens the release notes, whose Close
// button closes them; the next start does not. The profiler opens on its
// command, and input feedback shows the held-button cells with the
// software cursor above every window.
TEST_F(Scripted_Program, FirstStartShowsTheReleaseNotesAndTheOverlaysFollowTheirCommands) {
    const std::string project = small_project();
    auto has_window = [](const json& dump, std::string_view label) {
        for (const json& w : dump["windows"])
            if (w["label"].get<std::string>().find(label) != std::string::npos) return true;
        return false;
    };
    json first = {{"actions",
                   {
                       action("wait", {{"window", "Release Notes"}, {"frames", 60}}),
                       action("wait", {{"text", "0.7.5.11"}, {"frames", 30}}),
                       action("click_text", {{"text", "Close"}, {"button", "left"}}),
                       action("frames", {{"count", 3}}),
                       action("dump", {{"path", path("closed.json")}}),
                       action("command", {{"name", "toggle-profiler"}}),
                       action("command", {{"name", "toggle-input-feedback"}}),
                       action("mouse_move", {{"x", 300}, {"y", 300}}),
                       action("wait", {{"window", "Profiler"}, {"frames", 30}}),
                       action("wait", {{"text", "Middle"}, {"frames", 30}}),
                       action("dump", {{"path", path("overlays.json")}}),
                   }}};
    Run result = run(first, {"--nosplash", project});
    ASSERT_EQ(result.exit_code, 0) << result.stderr_text;
    EXPECT_FALSE(has_window(dump("closed.json"), "Release Notes"));
    const json overlays = dump("overlays.json");
    for (const char* text : {"Left", "Right", "Ctrl", "Super"}) EXPECT_NE(find_text(overlays, text), nullptr) << text;
    EXPECT_TRUE(has_window(overlays, "software_cursor_dummy"));

    json second = {{"actions", {action("frames", {{"count", 5}}), action("dump", {{"path", path("second.json")}})}}};
    result = run(second, {"--nosplash", project});
    ASSERT_EQ(result.exit_code, 0) << result.stderr_text;
    EXPECT_FALSE(has_window(dump("second.json"), "Release Notes")) << "this version's notes were shown already";
}

// The guided-tour panel opens on its command; a tutorial row starts the tour
// on a new project with its centred first step (counter, Start, Skip
// Tutorial), and Skip Tutorial ends it.
TEST_F(Scripted_Program, TheGuidedTourStartsFromItsPanelAndSkips) {
    const std::string project = small_project();
    json script = {{"actions",
                    {
                        action("frames", {{"count", 2}}),
                        action("command", {{"name", "show-onboarding"}}),
                        action("wait", {{"text", "Mirevale Guided Tours"}, {"frames", 30}}),
                        action("click_text", {{"text", "Basic Overview"}, {"button", "left"}}),
                        action("wait", {{"text", "1/21"}, {"frames", 30}}),
                        action("frames", {{"count", 3}}),
                        action("dump", {{"path", path("first_step.json")}}),
                        action("click_text", {{"text", "Skip Tutorial"}, {"button", "left"}}),
                        action("frames", {{"count", 3}}),
                        action("dump", {{"path", path("skipped.json")}}),
                    }}};
    Run result = run(script, {"--nosplash", project});
    EXPECT_EQ(result.exit_code, 0) << result.stderr_text;
    json first = dump("first_step.json"), skipped = dump("skipped.json");
    for (const char* text : {"1/21", "Start", "Skip Tutorial"})
        EXPECT_NE(find_text(first, text), nullptr) << text;
    EXPECT_EQ(find_text(first, "Mirevale Guided Tours"), nullptr) << "starting a tour closes the panel";
    // The first step has no anchor: its window sits in the middle.
    if (const json* counter = find_text(first, "1/21")) {
        const int x = (*counter)["rect"][0].get<int>();
        const int width = first["window_size"][0].get<int>();
        EXPECT_GT(x, width / 3);
        EXPECT_LT(x, 2 * width / 3);
    }
    EXPECT_EQ(find_text(skipped, "1/21"), nullptr);
    EXPECT_EQ(find_text(skipped, "Skip Tutorial"), nullptr);
}

// The graph panel of the running program: the project's node is drawn in
// the graph, and a left drag on its header moves it (first run: where the
// title is; second run: the drag there).
TEST_F(Scripted_Program, DraggingANodeInTheGraphMovesIt) {
    not_a_first_start();
    const std::string project = small_project();
    json look = {{"actions",
                  {
                      action("wait", {{"text", "Constant"}, {"frames", 60}}),
                      action("frames", {{"count", 3}}),
                      action("dump", {{"path", path("look.json")}}),
                  }}};
    Run first = run(look, {"--nosplash", project});
    ASSERT_EQ(first.exit_code, 0) << first.stderr_text;
    const json looked = dump("look.json");
    const json* title = find_text(looked, "Constant");
    ASSERT_NE(title, nullptr);
    const int x = (*title)["rect"][0].get<int>() + (*title)["rect"][2].get<int>() / 2;
    const int y = (*title)["rect"][1].get<int>() + (*title)["rect"][3].get<int>() / 2;

    json drag = {{"actions",
                  {
                      action("wait", {{"text", "Constant"}, {"frames", 60}}),
                      action("frames", {{"count", 3}}),
                      action("mouse_move", {{"x", x}, {"y", y}}),
                      action("frames", {{"count", 2}}),
                      action("mouse_down", {{"button", "left"}}),
                      action("frames", {{"count", 2}}),
                      action("mouse_move", {{"x", x + 40}, {"y", y + 20}}),
                      action("frames", {{"count", 2}}),
                      action("mouse_move", {{"x", x + 80}, {"y", y + 50}}),
                      action("frames", {{"count", 2}}),
                      action("mouse_up", {{"button", "left"}}),
                      action("frames", {{"count", 3}}),
                      action("dump", {{"path", path("moved.json")}}),
                  }}};
    Run second = run(drag, {"--nosplash", project});
    ASSERT_EQ(second.exit_code, 0) << second.stderr_text;
    const json moved = dump("moved.json");
    const json* after = find_text(moved, "Constant");
    ASSERT_NE(after, nullptr);
    EXPECT_EQ((*after)["rect"][0].get<int>(), (*title)["rect"][0].get<int>() + 80);
    EXPECT_EQ((*after)["rect"][1].get<int>(), (*title)["rect"][1].get<int>() + 50);
}

// The viewport's move manipulator in the running program: with the default
// project's Emitter active, a left drag on its x arrow moves the emitter
// along x (the manipulator and the Position row follow; the camera stays),
// the project gets an unsaved change once the drag ends, and "undo" puts the
// emitter back (first run: where the arrow is; second run: the drag).
TEST_F(Scripted_Program, DraggingTheMoveArrowMovesTheActiveNode) {
    not_a_first_start();
    auto select = json::array({action("frames", {{"count", 3}}), action("select_node", {{"text", "Emitter"}}),
                               action("frames", {{"count", 5}})});
    json look = {{"actions", select}};
    look["actions"].push_back(action("dump", {{"path", path("look.json")}}));
    Run first = run(look, {"--nosplash"});
    ASSERT_EQ(first.exit_code, 0) << first.stderr_text;
    const json looked = dump("look.json");
    ASSERT_EQ(looked["manipulators"].size(), 1u);
    EXPECT_EQ(looked["manipulators"][0]["position"], json::array({0.0, 0.0, 0.0}));
    const int x = int(std::lround(looked["manipulators"][0]["x_shaft_pixel"][0].get<double>()));
    const int y = int(std::lround(looked["manipulators"][0]["x_shaft_pixel"][1].get<double>()));

    json drag = {{"actions", select}};
    for (json a : {action("mouse_move", {{"x", x}, {"y", y}}), action("frames", {{"count", 2}}),
                   action("dump", {{"path", path("hovered.json")}}), action("mouse_down", {{"button", "left"}}),
                   action("frames", {{"count", 2}}), action("mouse_move", {{"x", x + 30}, {"y", y}}),
                   action("frames", {{"count", 1}}), action("mouse_move", {{"x", x + 100}, {"y", y + 10}}),
                   action("frames", {{"count", 2}}), action("dump", {{"path", path("dragging.json")}}),
                   action("mouse_up", {{"button", "left"}}), action("frames", {{"count", 10}}),
                   action("dump", {{"path", path("moved.json")}}), action("command", {{"name", "undo"}}),
                   action("frames", {{"count", 3}}), action("dump", {{"path", path("undone.json")}})})
        drag["actions"].push_back(a);
    Run second = run(drag, {"--nosplash"});
    ASSERT_EQ(second.exit_code, 0) << second.stderr_text;
    const json hovered = dump("hovered.json"), dragging = dump("dragging.json");
    const json moved = dump("moved.json"), undone = dump("undone.json");
    EXPECT_EQ(hovered["manipulators"][0]["hover"], json::array({true, false, false}));
    const json& m = dragging["manipulators"][0];
    EXPECT_TRUE(m["dragging"].get<bool>());
    const double moved_x = m["position"][0].get<double>();
    EXPECT_GT(moved_x, 0.5);
    EXPECT_EQ(m["position"][1].get<double>(), 0.0) << "the drag stays on the x axis";
    EXPECT_EQ(m["position"][2].get<double>(), 0.0);
    EXPECT_FALSE(dragging["project"]["dirty"].get<bool>()) << "no undo step in the middle of the drag";
    // The next frames rebuild the manipulator from the node: it was written.
    EXPECT_FALSE(moved["manipulators"][0]["dragging"].get<bool>());
    EXPECT_EQ(moved["manipulators"][0]["position"][0].get<double>(), moved_x);
    EXPECT_TRUE(moved["project"]["dirty"].get<bool>());
    // The Position row of the parameters panel shows the new x.
    const json* position = find_text(moved, "Position");
    ASSERT_NE(position, nullptr);
    bool shown = false;
    for (const json& t : moved["texts"])
        shown = shown || (t["text"].get<std::string>().starts_with(std::to_string(int(moved_x)) + ".") &&
                          std::abs(t["rect"][1].get<double>() - (*position)["rect"][1].get<double>()) < 4);
    EXPECT_TRUE(shown) << "x = " << moved_x << " on the Position row";
    EXPECT_EQ(undone["manipulators"][0]["position"], json::array({0.0, 0.0, 0.0}));
    EXPECT_FALSE(undone["project"]["dirty"].get<bool>());
}

// The toroidal force's repel handle in the running program: with the force
// active, a left drag from one of its repel arrows outward lowers the node's
// repel strength (the camera stays), and "undo" puts it back (first run:
// where the arrows are; second run: the drag).
TEST_F(Scripted_Program, DraggingARepelArrowLowersTheForcesRepelStrength) {
    not_a_first_start();
    // The default scene (the viewport draws manipulators once the scene is
    // complete) with a toroidal force added.
    app::Project* made = app::build_default_project();
    ASSERT_NE(made, nullptr);
    graph::Node* node = graph::add_node_without_selecting(made->graph, graph::Node_Kind::Force_Toroidal);
    ASSERT_NE(node, nullptr);
    graph::node_try_cast<graph::Node_Force_Toroidal>(node)->repel_strength = 1;
    const std::string project = path("torus.mrv");
    ASSERT_TRUE(app::dump_project(*made, project));
    app::delete_project(made);

    const json select = json::array({action("wait", {{"text", "Force: Toroidal"}, {"frames", 60}}),
                                     action("select_node", {{"text", "Force: Toroidal"}}),
                                     action("frames", {{"count", 5}})});
    json look = {{"actions", select}};
    look["actions"].push_back(action("dump", {{"path", path("look.json")}}));
    Run first = run(look, {"--nosplash", project});
    ASSERT_EQ(first.exit_code, 0) << first.stderr_text;
    const json looked = dump("look.json");
    ASSERT_EQ(looked["gizmos"].size(), 1u);
    const json& arrows = looked["gizmos"][0]["arrow_pixels"];
    ASSERT_EQ(arrows.size(), 4u);
    // Arrows 0 and 1 lie on the move manipulator's x and y axes, where its
    // handles take the mouse; of arrows 2 and 3 (on -x and -y) the one
    // farther on screen from the manipulator.
    ASSERT_EQ(looked["manipulators"].size(), 1u);
    const json& centre = looked["manipulators"][0]["centre_pixel"];
    size_t arrow = 0;
    double farthest = -1;
    for (size_t k = 2; k < 4; k++) {
        const double d = std::hypot(arrows[k][0].get<double>() - centre[0].get<double>(),
                                    arrows[k][1].get<double>() - centre[1].get<double>());
        if (d > farthest) farthest = d, arrow = k;
    }
    const int x = int(std::lround(arrows[arrow][0].get<double>()));
    const int y = int(std::lround(arrows[arrow][1].get<double>()));
    // Outward: away from the centre on screen, 15 pixels.
    const double ux = (arrows[arrow][0].get<double>() - centre[0].get<double>()) / farthest;
    const double uy = (arrows[arrow][1].get<double>() - centre[1].get<double>()) / farthest;
    const int to_x = x + int(std::lround(15 * ux)), to_y = y + int(std::lround(15 * uy));

    json drag = {{"actions", select}};
    for (json a : {action("mouse_move", {{"x", x}, {"y", y}}), action("frames", {{"count", 2}}),
                   action("dump", {{"path", path("hovered.json")}}), action("mouse_down", {{"button", "left"}}),
                   action("frames", {{"count", 2}}), action("mouse_move", {{"x", to_x}, {"y", to_y}}),
                   action("frames", {{"count", 2}}), action("dump", {{"path", path("dragging.json")}}),
                   action("mouse_up", {{"button", "left"}}), action("frames", {{"count", 10}}),
                   action("dump", {{"path", path("dragged.json")}}), action("command", {{"name", "undo"}}),
                   action("frames", {{"count", 3}}), action("dump", {{"path", path("undone.json")}})})
        drag["actions"].push_back(a);
    Run second = run(drag, {"--nosplash", project});
    ASSERT_EQ(second.exit_code, 0) << second.stderr_text;
    const json hovered = dump("hovered.json"), dragging = dump("dragging.json");
    const json dragged = dump("dragged.json"), undone = dump("undone.json");
    const json& h = hovered["gizmos"][0];
    EXPECT_EQ(h["hover"], json::array({false, true, false}));
    EXPECT_EQ(h["hover_index"][1].get<int64_t>(), int64_t(arrow));
    const json& g = dragging["gizmos"][0];
    EXPECT_TRUE(g["dragging"].get<bool>());
    EXPECT_LT(g["params"][1].get<double>(), 1);
    EXPECT_EQ(g["params"][0].get<double>(), 0) << "only the grabbed set changes";
    EXPECT_EQ(dragging["gizmos"][0]["arrow_pixels"], arrows) << "the camera stays";
    // Rebuilt from the node after the drag: the strength was written.
    EXPECT_FALSE(dragged["gizmos"][0]["dragging"].get<bool>());
    EXPECT_LT(dragged["gizmos"][0]["params"][1].get<double>(), 1);
    EXPECT_TRUE(dragged["project"]["dirty"].get<bool>());
    EXPECT_EQ(undone["gizmos"][0]["params"][1].get<double>(), 1);
    EXPECT_FALSE(undone["project"]["dirty"].get<bool>());
}

// The parameters panel of the running program: the default project's
// Simulation node made active shows its rows; a typed value lands in the
// node; the Favorites tab shows its empty state and Node Details comes back;
// "undo" takes the edit back.
TEST_F(Scripted_Program, ParametersPanelShowsAndEditsTheActiveNode) {
    not_a_first_start();
    json script = {{"actions",
                    {
                        action("frames", {{"count", 2}}),
                        action("select_node", {{"text", "Simulation"}}),
                        action("wait", {{"text", "Voxel size"}}),
                        action("click_text", {{"text", "0.200"}}),
                        action("frames", {{"count", 2}}),
                        action("key", {{"chord", "ctrl+a"}}),
                        action("text", {{"text", "0.35"}}),
                        action("key", {{"chord", "return"}}),
                        action("frames", {{"count", 2}}),
                        action("dump", {{"path", path("edited.json")}}),
                        action("click_text", {{"text", "Favorites"}}),
                        action("frames", {{"count", 2}}),
                        action("dump", {{"path", path("favorites.json")}}),
                        action("click_text", {{"text", "Node Details"}}),
                        action("frames", {{"count", 2}}),
                        action("dump", {{"path", path("details.json")}}),
                        action("frames", {{"count", 10}}),
                        action("command", {{"name", "undo"}}),
                        action("frames", {{"count", 3}}),
                        action("dump", {{"path", path("undone.json")}}),
                        action("end"),
                    }}};
    Run result = run(script, {"--nosplash"});
    ASSERT_EQ(result.exit_code, 0) << result.stderr_text;
    json edited = dump("edited.json"), favorites = dump("favorites.json"), details = dump("details.json");
    const json* label = find_text(edited, "Voxel size");
    const json* value = find_text(edited, "0.350");
    ASSERT_TRUE(label && value);
    EXPECT_NEAR((*value)["rect"][1].get<double>(), (*label)["rect"][1].get<double>(), 4) << "on the edited row";
    EXPECT_EQ(find_text(favorites, "Voxel size"), nullptr);
    bool empty_state = false;
    for (const json& t : favorites["texts"])
        empty_state = empty_state || t["text"].get<std::string>().starts_with("This is a quick access list of items.");
    EXPECT_TRUE(empty_state);
    EXPECT_NE(find_text(details, "Voxel size"), nullptr);
    EXPECT_NE(find_text(details, "0.350"), nullptr);
    json undone = dump("undone.json");
    label = find_text(undone, "Voxel size");
    value = find_text(undone, "0.200");
    ASSERT_TRUE(label && value);
    EXPECT_NEAR((*value)["rect"][1].get<double>(), (*label)["rect"][1].get<double>(), 4) << "the edit undone";
}

// A Color Gradient node's ramp in the parameters panel of the running
// program is drawn from a real texture of its stops: red to green shows
// mixed colours between them (the stop handles are pure red and pure green)
// and nowhere the magenta of a missing texture.
TEST_F(Scripted_Program, TheGradientParameterDrawsItsStops) {
    not_a_first_start();
    app::Project* project = app::new_project_with_graph(graph::new_context());
    auto* node = graph::node_cast<graph::Node_Color_Gradient>(
        graph::add_node_without_selecting(project->graph, graph::Node_Kind::Color_Gradient));
    node->color_gradient.key_positions = {0, 1};
    node->color_gradient.key_colors = {color_gradient::Color{1, 0, 0, 1}, color_gradient::Color{0, 1, 0, 1}};
    const std::string file = path("gradient.mrv");
    ASSERT_TRUE(app::dump_project(*project, file));
    app::delete_project(project);
    json script = {{"actions",
                    {
                        action("frames", {{"count", 2}}),
                        action("select_node", {{"text", "Color Gradient"}}),
                        action("wait", {{"text", "Load"}}),
                        action("frames", {{"count", 3}}),
                        action("screenshot", {{"path", path("gradient.png")}}),
                        action("dump", {{"path", path("gradient.json")}}),
                        action("end"),
                    }}};
    Run result = run(script, {"--nosplash", file});
    ASSERT_EQ(result.exit_code, 0) << result.stderr_text;
    const json shown = dump("gradient.json");
    const json* load = find_text(shown, "Load");
    ASSERT_NE(load, nullptr);
    const Picture picture = this->picture("gradient.png");
    ASSERT_GT(picture.w, 0);
    // The ramp lies above the Load button, across the panel.
    const int bottom = int((*load)["rect"][1].get<double>());
    int mixed = 0, magenta = 0;
    auto near = [](std::array<uint8_t, 3> got, std::array<int, 3> want, int tolerance) {
        for (size_t k = 0; k < 3; k++)
            if (std::abs(int(got[k]) - want[k]) > tolerance) return false;
        return true;
    };
    for (int y = std::max(0, bottom - 120); y < bottom; y++)
        for (int x = picture.w / 2; x < picture.w; x++) {
            const std::array<uint8_t, 3> c = picture.at(x, y);
            mixed += c[0] > 100 && c[1] > 100 && c[2] < 60;
            magenta += near(picture.at(x, y), {255, 0, 255}, 12);
        }
    EXPECT_GT(mixed, 500) << "the middle of the ramp";
    EXPECT_EQ(magenta, 0) << "no missing texture";
}

// The Simulation node's resolution tags in the running program: a changed
// voxel count shows the requested size and "Apply New Resolution"; applying
// it makes the simulation take the padded size, and the button goes.
TEST_F(Scripted_Program, ApplyingANewResolutionChangesTheCurrentSize) {
    not_a_first_start();
    // Paused at once, so that the timeline's frame counter cannot show one
    // of the numbers the script clicks on.
    json actions = json::array({action("frames", {{"count", 2}}), action("command", {{"name", "pause"}}),
                                action("select_node", {{"text", "Simulation"}}),
                                action("wait", {{"text", "Current Size"}})});
    for (auto [from, to] : {std::pair{"64", "100"}, std::pair{"64", "20"}, std::pair{"128", "256"}})
        for (json a : {action("click_text", {{"text", from}}), action("frames", {{"count", 2}}),
                       action("key", {{"chord", "ctrl+a"}}), action("text", {{"text", to}}),
                       action("key", {{"chord", "return"}}), action("frames", {{"count", 2}})})
            actions.push_back(a);
    for (json a : {action("wait", {{"text", "Apply New Resolution"}}), action("dump", {{"path", path("pending.json")}}),
                   action("click_text", {{"text", "Apply New Resolution"}}), action("frames", {{"count", 10}}),
                   action("dump", {{"path", path("applied.json")}}), action("end")})
        actions.push_back(a);
    json script = {{"actions", actions}, {"simulate", true}};
    Run result = run(script, {"--nosplash"});
    ASSERT_EQ(result.exit_code, 0) << result.stderr_text;
    json pending = dump("pending.json"), applied = dump("applied.json");
    EXPECT_NE(find_text(pending, "64 x 64 x 128 = 524288 (0.52 million) voxels"), nullptr);
    EXPECT_NE(find_text(pending, "128 x 32 x 256 = 1048576 (1.05 million) voxels"), nullptr);
    EXPECT_NE(find_text(applied, "128 x 32 x 256 = 1048576 (1.05 million) voxels"), nullptr);
    EXPECT_EQ(find_text(applied, "Apply New Resolution"), nullptr);
    EXPECT_EQ(find_text(applied, "Requested Size"), nullptr);
    // The dumps' profile: the zones of the newest complete frame, the
    // simulator's among them, newer in the later dump.
    EXPECT_GT(applied.value("profile_frame", int64_t(0)), pending.value("profile_frame", int64_t(0)));
    const json zones = applied.value("zones", json::object());
    EXPECT_GT(zones.value("Main Loop", 0.0), 0.0);
    EXPECT_GT(zones.value("Simulator: Step", 0.0), 0.0);
}

} // namespace

namespace {

// The timeline of an opened project lists its automated node; a click on
// the transport's play/pause button posts "pause", which the main window
// carries out.
TEST_F(Scripted_Program, TimelineListsTheProjectAndItsPlayButtonPauses) {
    app::Project* project = app::new_project_with_graph(graph::new_context());
    graph::Node* shape = graph::add_node_without_selecting(project->graph, graph::Node_Kind::Shape_Primitive);
    shape->label = "Keyed Sphere";
    graph::add_parameter_automation(shape, 4);
    const std::string file = path("keyed.mrv");
    ASSERT_TRUE(app::dump_project(*project, file));
    app::delete_project(project);

    json script = {{"actions",
                    {
                        action("wait", {{"text", "Keyed Sphere"}}),
                        action("frames", {{"count", 3}}),
                        action("dump", {{"path", path("before.json")}}),
                    }}};
    Run first = run(script, {file, "--nosplash"});
    ASSERT_EQ(first.exit_code, 0) << first.stderr_text;
    const json before = dump("before.json");
    const json* search = find_text(before, "Search");
    ASSERT_NE(search, nullptr) << "the timeline's search box";
    // The play/pause button: the middle of the five transport buttons, in
    // the row above the search box.
    const double x = double((*search)["rect"][0]) + 40;
    const double y = double((*search)["rect"][1]) + double((*search)["rect"][3]) / 2 - 30;
    const bool playing = before["project"]["playing"];

    script["actions"].push_back(action("click", {{"x", int(x)}, {"y", int(y)}, {"button", "left"}}));
    script["actions"].push_back(action("frames", {{"count", 3}}));
    script["actions"].push_back(action("dump", {{"path", path("after.json")}}));
    Run second = run(script, {file, "--nosplash"});
    ASSERT_EQ(second.exit_code, 0) << second.stderr_text;
    const json after = dump("after.json");
    EXPECT_TRUE(has_command(after, "pause"));
    EXPECT_EQ(after["project"]["playing"], !playing);
}

// Keys of an opened project on a lane and in the curve editor: the curve
// editor shows the lane's curve with its label, and "go-to-next-key" moves
// the play head from key to key in the running program.
TEST_F(Scripted_Program, TimelineKeysShowOnLanesAndCurvesAndTheNextKeyCommandSteps) {
    app::Project* project = app::new_project_with_graph(graph::new_context());
    graph::Node* shape = graph::add_node_without_selecting(project->graph, graph::Node_Kind::Shape_Primitive);
    shape->label = "Keyed Sphere";
    graph::add_parameter_automation(shape, 4);
    graph::Lane& lane = shape->parameter_automation[4].lanes[0];
    for (auto [t, v] : {std::pair{0.5, 0.2}, {1.5, 0.8}, {3.0, 0.4}}) graph::add_key_to_array(lane, t, v, false);
    lane.visible = true;
    const std::string file = path("keys.mrv");
    ASSERT_TRUE(app::dump_project(*project, file));
    app::delete_project(project);

    json script = {{"actions",
                    {
                        action("wait", {{"text", "Keyed Sphere"}}),
                        action("frames", {{"count", 3}}),
                        action("screenshot", {{"path", path("lanes.png")}}),
                        action("command", {{"name", "pause"}}), // a new program plays on load
                        action("frames", {{"count", 3}}),
                        action("dump", {{"path", path("lanes.json")}}),
                        action("command", {{"name", "toggle-curve-editor"}}),
                        action("frames", {{"count", 3}}),
                        action("command", {{"name", "go-to-next-key"}}),
                        action("frames", {{"count", 3}}),
                        action("screenshot", {{"path", path("curves.png")}}),
                        action("dump", {{"path", path("curves.json")}}),
                    }}};
    Run r = run(script, {file, "--nosplash"});
    ASSERT_EQ(r.exit_code, 0) << r.stderr_text;
    const json lanes = dump("lanes.json"), curves = dump("curves.json");
    EXPECT_TRUE(has_command(curves, "toggle-curve-editor"));
    ASSERT_FALSE(bool(curves["project"]["playing"]));
    // The play head lands on the first key after where it was.
    const double before = lanes["project"]["time"], after = curves["project"]["time"];
    double want = before;
    for (double t : {3.0, 1.5, 0.5})
        if (t > before) want = t;
    EXPECT_DOUBLE_EQ(after, want) << before;
    EXPECT_LT(before, 0.5);
    EXPECT_TRUE(fs::exists(path("lanes.png")));
    EXPECT_TRUE(fs::exists(path("curves.png")));
}

// The settings windows and the command palette from their chords: the
// palette finds "Open Preferences" by a fuzzy query and Return runs it; the
// preferences list the shortcuts; the project settings show the renderer
// rows.
TEST_F(Scripted_Program, PaletteAndSettingsWindowsOpenFromTheirChords) {
    const std::string project = small_project();
    json script = {{"actions",
                    {
                        action("frames", {{"count", 3}}),
                        action("key", {{"chord", "Ctrl+Return"}}),
                        action("wait", {{"window", "Command Palette"}}),
                        action("frames", {{"count", 2}}),
                        action("text", {{"text", "open prefer"}}),
                        action("wait", {{"text", "Open Preferences"}}),
                        action("key", {{"chord", "Return"}}),
                        action("wait", {{"window", "Preferences"}}),
                        action("click_text", {{"text", "Shortcuts"}, {"button", "left"}}),
                        action("wait", {{"text", "Toggle Viewport Stats"}}),
                        action("dump", {{"path", path("preferences.json")}}),
                        action("key", {{"chord", "Ctrl+Shift+,"}}),
                        action("wait", {{"window", "Project Settings"}}),
                        action("click_text", {{"text", "Renderer"}, {"button", "left"}}),
                        action("wait", {{"text", "Lighting quality"}}),
                        action("dump", {{"path", path("settings.json")}}),
                    }}};
    Run r = run(script, {project, "--nosplash"});
    ASSERT_EQ(r.exit_code, 0) << r.stderr_text;
    const json preferences = dump("preferences.json");
    EXPECT_TRUE(has_command(preferences, "open-command-palette"));
    EXPECT_TRUE(has_command(preferences, "open-preferences")) << "the palette's pick posts the command";
    EXPECT_NE(find_text(preferences, "Ctrl+Q"), nullptr) << "the chords of the shortcut editor";
    const json settings = dump("settings.json");
    EXPECT_TRUE(has_command(settings, "open-project-settings"));
    EXPECT_NE(find_text(settings, "Export Quality"), nullptr);
    EXPECT_NE(find_text(settings, "Simulation Visualization"), nullptr);
}

// The default project through the Render and Debug tabs: the preview's
// type drop-down, then the volume viewer's rows for an RGBA chain, and for
// a one-channel chain chosen in its drop-down only the first read-back row.
TEST_F(Scripted_Program, RenderAndDebugTabsOfTheDefaultProject) {
    json script = {{"actions",
                    {
                        action("wait", {{"text", "Debug"}}),
                        action("click_text", {{"text", "Render"}}),
                        action("wait", {{"text", "Render All"}}),
                        action("dump", {{"path", path("render.json")}}),
                        action("click_text", {{"text", "Debug"}}),
                        action("wait", {{"text", "Sim Resolution"}}),
                        action("frames", {{"count", 3}}),
                        action("dump", {{"path", path("velocity.json")}}),
                        action("click_text", {{"text", "Velocity"}}),
                        action("wait", {{"text", "Upscaled Visibility"}}),
                        action("click_text", {{"text", "Divergence"}}),
                        action("frames", {{"count", 3}}),
                        action("dump", {{"path", path("divergence.json")}}),
                    }}};
    Run result = run(script, {"--nosplash"});
    ASSERT_EQ(result.exit_code, 0) << result.stderr_text;
    const json render = dump("render.json");
    EXPECT_NE(find_text(render, "Scale to Fit"), nullptr);
    EXPECT_EQ(find_text(render, "To enabled the render please do the following on the node graph:"), nullptr);

    const json velocity = dump("velocity.json");
    for (std::string_view row : {"RGBA16F", "Readback R", "Readback A", "Slice Direction", "Sliced Layer", "Show Inf"})
        EXPECT_NE(find_text(velocity, row), nullptr) << row;
    const json divergence = dump("divergence.json");
    EXPECT_NE(find_text(divergence, "R16F"), nullptr);
    EXPECT_NE(find_text(divergence, "Readback R"), nullptr);
    EXPECT_EQ(find_text(divergence, "Readback G"), nullptr) << "one component, one row";
    EXPECT_EQ(find_text(divergence, "Upscaled Visibility"), nullptr) << "choosing closes the list";
}

// Both tutorials run to their end on the built-in default project: every
// step finds its anchor in the panels (the log has no "Failure limit"
// line), the Click step selects the Ground node, the callbacks select the
// Render and the Export: Image node, and "Finish" on the last step ends
// the tour. The tutorial's new project is shown whole in the graph view,
// so the Ground node that the Click step clicks is on screen.
TEST_F(Scripted_Program, BothGuidedToursRunToTheirEndOnTheDefaultProject) {
    not_a_first_start();
    auto tour = [&](const char* row, int items, const char* done) {
        json actions = json::array({
            action("frames", {{"count", 2}}),
            action("command", {{"name", "show-onboarding"}}),
            action("wait", {{"text", "Mirevale Guided Tours"}, {"frames", 30}}),
            action("click_text", {{"text", row}}),
        });
        // The advance button is the last text of its label in the frame.
        for (int i = 1; i <= items; i++) {
            const std::string counter = std::to_string(i) + "/" + std::to_string(items);
            const char* label = i == 1 ? "Start" : i == items ? "Finish" : "Next";
            actions.push_back(action("wait", {{"text", counter}, {"frames", 60}}));
            actions.push_back(action("frames", {{"count", 3}}));
            actions.push_back(action("click_text", {{"text", label}, {"last", true}}));
        }
        actions.push_back(action("frames", {{"count", 5}}));
        actions.push_back(action("dump", {{"path", path(done)}}));
        return json{{"actions", actions}};
    };
    for (auto [row, items, done] : {std::tuple{"Basic Overview", 21, "basic.json"},
                                    std::tuple{"Image Export", 12, "export.json"}}) {
        SCOPED_TRACE(row);
        Run result = run(tour(row, items, done), {"--nosplash"});
        EXPECT_EQ(result.exit_code, 0) << result.stderr_text;
        json end = dump(done);
        EXPECT_EQ(find_text(end, "Finish"), nullptr) << "the tour has ended";
        EXPECT_EQ(find_text(end, "Skip Tutorial"), nullptr);
        std::string log_text;
        for (const fs::directory_entry& e : fs::directory_iterator(path("log"))) {
            std::string text;
            platform::read_entire_file(e.path().string(), text);
            log_text += text;
        }
        EXPECT_EQ(log_text.find("Failure limit"), std::string::npos) << log_text.substr(0, 4000);
        fs::remove_all(path("log"));
    }
}

} // namespace
