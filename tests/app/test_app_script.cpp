// Scripted runs of the whole program: project files and the questions
// before they are replaced, and the application's windows and menus.

#include "scripted_program.h"

#include "app/core/default_project.h"
#include "app/ui/default_shortcuts.h"
#include "ini/ini.h"
#include "qui2/shortcuts.h"
#include "simulator/warm_programs.h"
#include "tiny_export_project.h"

namespace {

using namespace scripted_program;

struct Scripted_Program_Files : Scripted_Program {};
struct Scripted_Program_Windows : Scripted_Program {};
struct Scripted_Program_Viewport : Scripted_Program {};

// The default project opened paused: once its first frames have settled,
// the render callbacks keep the last viewport image; a camera key renders
// the new view (a different picture), after which the viewport settles
// again; playing renders every frame.
TEST_F(Scripted_Program_Viewport, APausedSceneIsRenderedOnlyWhenSomethingChanges) {
    const std::string config = std::string("[General]\nversion = ") + app::VERSION_TEXT + "\nplay_on_load = false\n";
    ASSERT_TRUE(platform::write_file_atomic(path("config.ini"), {reinterpret_cast<const uint8_t*>(config.data()), config.size()}));
    json script = {{"simulate", true},
                   {"actions",
                    {
                        action("wait", {{"text", "Simulation"}, {"frames", 60}}),
                        action("frames", {{"count", 10}}),
                        action("dump", {{"path", path("settled.json")}}),
                        action("frames", {{"count", 5}}),
                        action("dump", {{"path", path("paused.json")}}),
                        action("screenshot", {{"path", path("before.png")}}),
                        action("command", {{"name", "camera-zoom-in"}}),
                        action("frames", {{"count", 40}}), // the zoom's animation ends
                        action("dump", {{"path", path("moved.json")}}),
                        action("screenshot", {{"path", path("after.png")}}),
                        action("frames", {{"count", 5}}),
                        action("dump", {{"path", path("resettled.json")}}),
                        action("command", {{"name", "pause"}}),
                        action("frames", {{"count", 2}}),
                        action("dump", {{"path", path("playing.json")}}),
                        action("frames", {{"count", 5}}),
                        action("dump", {{"path", path("played.json")}}),
                    }}};
    Run result = run(script, {"--nosplash"});
    ASSERT_EQ(result.exit_code, 0) << result.stderr_text;
    const json settled = dump("settled.json"), paused = dump("paused.json"), moved = dump("moved.json"),
               resettled = dump("resettled.json"), playing = dump("playing.json"), played = dump("played.json");
    auto renders = [](const json& from, const json& to) {
        return to["render_frames"].get<int64_t>() - from["render_frames"].get<int64_t>();
    };
    auto frames = [](const json& from, const json& to) { return to["frame"].get<int64_t>() - from["frame"].get<int64_t>(); };
    ASSERT_EQ(paused["project"]["playing"], false);
    EXPECT_GT(settled["render_frames"].get<int64_t>(), 0);
    EXPECT_EQ(renders(settled, paused), 0) << "nothing changed";
    EXPECT_EQ(paused["skipped_renders"].get<int64_t>() - settled["skipped_renders"].get<int64_t>(), frames(settled, paused));
    EXPECT_NE(moved["camera"], paused["camera"]);
    EXPECT_GT(renders(paused, moved), 0) << "the camera moved";
    const Picture before = picture("before.png"), after = picture("after.png");
    EXPECT_TRUE(before.w > 0 && before.rgba != after.rgba) << "the new view is on screen";
    EXPECT_EQ(renders(moved, resettled), 0) << "settled again";
    EXPECT_EQ(played["project"]["playing"], true);
    EXPECT_EQ(renders(playing, played), frames(playing, played)) << "a playing scene renders every frame";
}

// Chords reach the command map through the event pump; a save-as answered
// by the script's file dialog; an edit makes the project dirty; closing
// the window then asks "Save Project", whose Cancel keeps the program and
// whose Don't Save ends it with code 0, the edit unsaved. A screenshot of
// the question shows the dialog over the dimmed window.
TEST_F(Scripted_Program_Files, ChordsSaveAsAndTheUnsavedChangesQuestionOnQuit) {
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
TEST_F(Scripted_Program_Files, TheFileMenusQuitAsksToSaveTheEditedProjectAndSaves) {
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
// default bindings in table order. A failing step of a script ends the run
// with the script's failure code.
TEST_F(Scripted_Program_Files, CleanQuitWritesTheDefaultsAndAFailedWaitEndsTheRun) {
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

    ini::Load_Report report;
    ini::Ini config = ini::load_file(path("config.ini"), &report);
    ASSERT_TRUE(report.read) << report.why;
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

// A graph that cannot render shows the checklist in the viewport under its
// menu bar; the View menu opens from the bar and its entries post their
// commands.
TEST_F(Scripted_Program_Windows, ViewportChecklistAndViewMenu) {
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

// The first start (no config.ini) opens the release notes, whose Close
// button closes them; the next start does not. The profiler opens on its
// command, and input feedback shows the held-button cells with the
// software cursor above every window.
TEST_F(Scripted_Program_Windows, FirstStartShowsTheReleaseNotesAndTheOverlaysFollowTheirCommands) {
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

// The settings windows and the command palette from their chords: the
// palette finds "Open Preferences" by a fuzzy query and Return runs it; the
// preferences list the shortcuts; the project settings show the renderer
// rows; the palette also finds a command without a default chord (the
// profiler's), which no menu has.
TEST_F(Scripted_Program_Windows, PaletteAndSettingsWindowsOpenFromTheirChords) {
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
                        action("key", {{"chord", "Ctrl+Return"}}),
                        action("wait", {{"window", "Command Palette"}}),
                        action("frames", {{"count", 2}}),
                        action("key", {{"chord", "ctrl+a"}}),
                        // The best match is the first row, which Return picks.
                        action("text", {{"text", "toggle profiler"}}),
                        action("frames", {{"count", 3}}),
                        action("key", {{"chord", "Return"}}),
                        action("wait", {{"window", "Profiler"}}),
                        action("dump", {{"path", path("profiler.json")}}),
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
    EXPECT_TRUE(has_command(dump("profiler.json"), "toggle-profiler"));
}

// With an Import node selected, its parameters fit the parameters panel of
// the default layout, also at a larger UI scale (a narrower panel in
// units): no name is cut ("No triangle size limit (unstable)" is longer
// than the plain name column) and the vector rows end inside the panel.
TEST_F(Scripted_Program_Windows, TheImportNodesParametersFitThePanel) {
    not_a_first_start("ui_scale = 1.25\n");
    app::Project_Load load = app::load_default_project();
    ASSERT_NE(load.project, nullptr);
    graph::add_node_without_selecting(load.project->graph, graph::Node_Kind::Animation);
    const std::string project = path("import.mrv");
    ASSERT_TRUE(app::dump_project(*load.project, project));
    app::delete_project(load.project);
    json script = {{"actions",
                    {
                        action("wait", {{"text", "Simulation"}, {"frames", 60}}),
                        action("select_node", {{"text", "Import"}}),
                        action("wait", {{"text", "Master scale"}}),
                        action("frames", {{"count", 3}}),
                        action("dump", {{"path", path("import.json")}}),
                        action("screenshot", {{"path", path("import.png")}}),
                        action("click_text", {{"text", "Global Transform"}}),
                        action("frames", {{"count", 20}}),
                        action("dump", {{"path", path("transform.json")}}),
                        action("screenshot", {{"path", path("transform.png")}}),
                        action("click_text", {{"text", "Other"}}),
                        action("frames", {{"count", 20}}),
                        action("screenshot", {{"path", path("other.png")}}),
                    }}};
    Run r = run(script, {project, "--nosplash"});
    ASSERT_EQ(r.exit_code, 0) << r.stderr_text;
    for (const char* name : {"import.json", "transform.json"}) {
        SCOPED_TRACE(name);
        const json shown = dump(name);
        const int32_t width = shown["window_size"][0];
        const json* label = find_text(shown, "No triangle size limit (unstable)");
        ASSERT_NE(label, nullptr);
        // No text of the parameters (the right half of the default layout,
        // below the panel's tab) is cut at a side or reaches past the window.
        const json* title = find_text(shown, "Node Details");
        ASSERT_NE(title, nullptr);
        for (const json& t : shown["texts"]) {
            if (t["rect"][0].get<double>() < width / 2 || t["rect"][1].get<double>() < (*title)["rect"][1].get<double>())
                continue;
            EXPECT_FALSE(t.value("cut", false)) << t.dump();
            EXPECT_LE(t["rect"][0].get<double>() + t["rect"][2].get<double>(), width) << t.dump();
        }
    }
}

// The Export tab before the sequence's first export says so instead of
// showing a black picture; once "Export Now" has written the three frames
// it shows the last and its "Frame" box names it (# 2).
TEST_F(Scripted_Program_Windows, TheExportTabShowsWhatWasExported) {
    not_a_first_start();
    const std::string project = path("tiny.mrv");
    ASSERT_TRUE(test_support::write_tiny_export_project(project));
    json script = {{"simulate", true},
                   {"actions",
                    {
                        action("wait", {{"text", "Simulation"}, {"frames", 60}}),
                        action("click_text", {{"text", "Export"}}),
                        action("wait", {{"text", "Not exported yet"}}),
                        action("dump", {{"path", path("before.json")}}),
                        action("screenshot", {{"path", path("before.png")}}),
                        action("select_node", {{"text", "Export: Image"}}),
                        action("wait", {{"text", "Export Now"}}),
                        action("click_text", {{"text", "Export Now"}}),
                        action("wait", {{"window", "Exporting"}, {"frames", 300}}),
                        action("wait", {{"text", "# 2"}, {"frames", 1200}}),
                        action("frames", {{"count", 30}}),
                        action("dump", {{"path", path("after.json")}}),
                        action("screenshot", {{"path", path("after.png")}}),
                    }}};
    Run r = run(script, {project, "--nosplash"});
    ASSERT_EQ(r.exit_code, 0) << r.stderr_text;
    const json before = dump("before.json"), after = dump("after.json");
    EXPECT_NE(find_text(before, "Not exported yet"), nullptr);
    EXPECT_TRUE(fs::exists(path("exports/tiny_0002.png"))) << "the node's files beside the project";
    EXPECT_EQ(find_text(after, "Not exported yet"), nullptr);
    EXPECT_NE(find_text(after, "# 2"), nullptr) << "the frame shown is the last one exported";
    EXPECT_EQ(after["project"]["playing"], false) << "the export's end pauses";
}

// The default project through the Render and Debug tabs: the preview's
// type drop-down, then the volume viewer's rows for an RGBA chain, and for
// a one-channel chain chosen in its drop-down only the first read-back row.
TEST_F(Scripted_Program_Windows, RenderAndDebugTabsOfTheDefaultProject) {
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

// A first launch on a machine whose shader cache is empty: the window is
// live while the first render compiles its programs (its passes hand frames
// to the UI, smooth UI off), and the viewport says what it waits for.
TEST_F(Scripted_Program_Windows, FirstRenderWithAnEmptyShaderCacheKeepsTheWindowLiveAndSaysItCompiles) {
    not_a_first_start();
    json script = {{"wall_clock", true},
                   {"simulate", true},
                   {"actions",
                    {
                        action("wait", {{"text", "Compiling shaders..."}, {"frames", 2000}}),
                        action("dump", {{"path", path("compiling.json")}}),
                    }}};
    Run result;
    {
        const Empty_Shader_Cache empty(path("mesa-cache"));
        result = run(script, {"--nosplash"});
    }
    ASSERT_EQ(result.exit_code, 0) << result.stderr_text;
    const json compiling = dump("compiling.json");
    // Shown by a UI frame inside the first render callback, before it ends.
    EXPECT_EQ(compiling["render_frames"], 1);
    EXPECT_NE(find_text(compiling, "Compiling shaders..."), nullptr);
}

// The home screen's My Projects lists a project saved after the screen was
// first shown, beside the one opened at the start.
TEST_F(Scripted_Program_Windows, MyProjectsListsAProjectSavedWhileTheHomeScreenWasAway) {
    not_a_first_start();
    const std::string project = small_project();
    const std::string saved_as = path("fire study.mrv");
    const json home_button = action("click", {{"x", 45}, {"y", 19}});
    json script = {{"file_dialog", {saved_as}},
                   {"actions",
                    {
                        action("wait", {{"text", "Constant"}, {"frames", 60}}),
                        home_button,
                        action("wait", {{"text", "Return to Project"}}),
                        action("frames", {{"count", 2}}),
                        action("dump", {{"path", path("before.json")}}),
                        action("click_text", {{"text", "Return to Project"}}),
                        action("wait", {{"text", "Constant"}}),
                        action("key", {{"chord", "Ctrl+Shift+S"}}),
                        action("frames", {{"count", 3}}),
                        home_button,
                        action("wait", {{"text", "fire study"}}),
                        action("dump", {{"path", path("listed.json")}}),
                        action("screenshot", {{"path", path("listed.png")}}),
                    }}};
    Run result = run(script, {"--nosplash", project});
    ASSERT_EQ(result.exit_code, 0) << result.stderr_text;
    const json before = dump("before.json"), listed = dump("listed.json");
    // Each card is named as its file is.
    EXPECT_NE(find_text(before, "small"), nullptr) << "opened at the start";
    EXPECT_EQ(find_text(before, "fire study"), nullptr);
    EXPECT_NE(find_text(listed, "small"), nullptr);
    EXPECT_NE(find_text(listed, "fire study"), nullptr) << "saved since";
    EXPECT_EQ(find_text(listed, "Fire Study"), nullptr) << "not in title case";
}

// Menus answer the keyboard and the pointer as menus do: Escape closes the
// File menu; with a menu open, pointing at another title opens that one
// instead; the viewport's View > Render Quality opens on the pointer and a
// click on it leaves the menus open; Escape then closes the menu with its
// submenu.
TEST_F(Scripted_Program_Windows, EscapeAndThePointerWorkTheMenus) {
    not_a_first_start();
    json script = {{"actions",
                    {
                        action("wait", {{"text", "File"}, {"frames", 60}}),
                        action("frames", {{"count", 2}}),
                        action("click_text", {{"text", "File"}}),
                        action("wait", {{"text", "Quit"}}),
                        action("tap", {{"chord", "escape"}}),
                        action("frames", {{"count", 2}}),
                        action("dump", {{"path", path("escaped.json")}}),
                        action("click_text", {{"text", "File"}}),
                        action("wait", {{"text", "Quit"}}),
                        action("hover_text", {{"text", "Edit"}}),
                        action("frames", {{"count", 2}}),
                        action("dump", {{"path", path("switched.json")}}),
                        action("tap", {{"chord", "escape"}}),
                        action("click_text", {{"text", "View"}}),
                        action("wait", {{"text", "Render Quality"}}),
                        action("hover_text", {{"text", "Render Quality"}}),
                        action("wait", {{"text", "Medium"}, {"frames", 3}}),
                        action("click_text", {{"text", "Render Quality"}}),
                        action("frames", {{"count", 2}}),
                        action("dump", {{"path", path("submenu.json")}}),
                        action("tap", {{"chord", "escape"}}),
                        action("frames", {{"count", 2}}),
                        action("dump", {{"path", path("closed.json")}}),
                    }}};
    Run result = run(script, {"--nosplash"});
    ASSERT_EQ(result.exit_code, 0) << result.stderr_text;
    EXPECT_EQ(find_text(dump("escaped.json"), "Quit"), nullptr) << "Escape closed the File menu";
    const json switched = dump("switched.json");
    EXPECT_EQ(find_text(switched, "Quit"), nullptr) << "the File menu closed";
    EXPECT_NE(find_text(switched, "Paste"), nullptr) << "the Edit menu opened";
    const json submenu = dump("submenu.json");
    EXPECT_NE(find_text(submenu, "Entity Icons"), nullptr) << "the View menu stays after the click";
    EXPECT_NE(find_text(submenu, "Medium"), nullptr);
    const json closed = dump("closed.json");
    EXPECT_EQ(find_text(closed, "Entity Icons"), nullptr);
    EXPECT_EQ(find_text(closed, "Medium"), nullptr);
}

// Escape closes the topmost floating window with a close button, once the
// widget that had the keyboard in it let go: Preferences after its search
// box gave the keyboard back, then the Profiler.
TEST_F(Scripted_Program_Windows, EscapeClosesPreferencesAndTheProfiler) {
    not_a_first_start();
    json script = {{"simulate", false},
                   {"actions",
                    {
                        action("wait", {{"text", "File"}, {"frames", 60}}),
                        action("command", {{"name", "open-preferences"}}),
                        action("wait", {{"window", "Preferences"}}),
                        action("frames", {{"count", 5}}),
                        action("click_text", {{"text", "Search"}, {"last", true}}),
                        action("frames", {{"count", 2}}),
                        action("tap", {{"chord", "escape"}}),
                        action("frames", {{"count", 2}}),
                        action("dump", {{"path", path("box.json")}}),
                        action("tap", {{"chord", "escape"}}),
                        action("frames", {{"count", 2}}),
                        action("dump", {{"path", path("preferences.json")}}),
                        action("command", {{"name", "toggle-profiler"}}),
                        action("wait", {{"window", "Profiler"}}),
                        action("frames", {{"count", 3}}),
                        action("tap", {{"chord", "escape"}}),
                        action("frames", {{"count", 2}}),
                        action("dump", {{"path", path("profiler.json")}}),
                    }}};
    Run result = run(script, {"--nosplash"});
    ASSERT_EQ(result.exit_code, 0) << result.stderr_text;
    EXPECT_TRUE(shows_window(dump("box.json"), "Preferences")) << "the search box took the first Escape";
    EXPECT_FALSE(shows_window(dump("preferences.json"), "Preferences"));
    EXPECT_FALSE(shows_window(dump("profiler.json"), "Profiler"));
}

} // namespace

namespace {

struct Scripted_Program_Warm_Up : Scripted_Program {};

// The built-in warm-up list is a recording of the default project's first
// frames; a pass that changes its builds (their define lines) leaves them
// out of it, and a first launch compiles them on the main thread again.
TEST_F(Scripted_Program_Warm_Up, BuiltInListHoldsEveryBuildOfTheDefaultProjectsFirstFrames) {
    not_a_first_start();
    const std::string list_path = path("recorded.txt");
    ::setenv("MIREVALE_RECORD_WARM_LIST", list_path.c_str(), 1);
    json script = {{"simulate", true},
                   {"actions", {action("wait", {{"text", "Simulation"}, {"frames", 60}}), action("frames", {{"count", 3}})}}};
    Run result = run(script, {"--nosplash"});
    ::unsetenv("MIREVALE_RECORD_WARM_LIST");
    ASSERT_EQ(result.exit_code, 0) << result.stderr_text;
    std::string text;
    ASSERT_TRUE(platform::read_entire_file(list_path, text));
    int64_t rejected = -1;
    const std::vector<simulator::Warm_Dispatch> recorded = simulator::parse_warm_list(text, &rejected);
    EXPECT_EQ(rejected, 0);
    ASSERT_FALSE(recorded.empty());
    std::set<std::pair<simulator::Program_Type, std::string>> builtin;
    for (const simulator::Warm_Dispatch& d : simulator::parse_warm_list(simulator::builtin_warm_list(), nullptr))
        builtin.insert({d.type, d.defines});
    for (const simulator::Warm_Dispatch& d : recorded)
        EXPECT_TRUE(builtin.contains({d.type, d.defines}))
            << simulator::program_type_name(d.type) << " with\n"
            << d.defines << "is not in src/simulator/warm_programs.txt: record it again (its header says how)";
}

} // namespace

namespace {

// SIGTERM (a logout, a session manager) ends the program through its
// normal shutdown within moments, also where the main thread is busy with
// something long: a file dialog nobody answers, the first render's compiles.
struct Scripted_Program_Quit_Signals : Scripted_Program {
    // Sends SIGTERM and waits for the program's end: a program still
    // running after `limit_ms` (a generous bound on "within moments") is
    // killed and fails the test.
    Run signal_and_finish(pid_t pid, int64_t limit_ms) {
        EXPECT_EQ(::kill(pid, SIGTERM), 0);
        return finish(pid, limit_ms);
    }
    bool logged(std::string_view text) {
        for (const std::string& line : log_lines())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
};

// The system's file dialog (a stand-in for zenity that never ends and
// shrugs SIGTERM off) is open over "Save Project File": meanwhile the
// recovery autosave goes on, and SIGTERM closes the dialog and ends the
// program, exit code 0.
TEST_F(Scripted_Program_Quit_Signals, SigtermWhileAFileDialogIsOpenEndsTheProgramAndAutosaveGoesOn) {
    not_a_first_start("recovery_autosave_interval = 1\n");
    const std::string bin = path("bin"), pid_file = path("dialog.pid"), recovery = path("recovery.mrv-recover");
    ASSERT_TRUE(fs::create_directory(bin));
    const std::string zenity = "#!/bin/sh\ntrap '' TERM\necho $$ > '" + pid_file + ".tmp'\nmv '" + pid_file + ".tmp' '" +
                               pid_file + "'\nwhile :; do sleep 0.05; done\n";
    ASSERT_TRUE(platform::write_file_atomic(bin + "/zenity", {reinterpret_cast<const uint8_t*>(zenity.data()), zenity.size()}));
    fs::permissions(bin + "/zenity", fs::perms::owner_all);
    const std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (bin + ":" + saved_path).c_str(), 1);
    json script = {{"system_file_dialog", true},
                   {"max_frames", 100000000},
                   {"actions",
                    {
                        action("wait", {{"text", "File"}, {"frames", 60}}),
                        action("command", {{"name", "project-save-as"}}),
                        action("frames", {{"count", 100000000}}),
                    }}};
    const pid_t pid = start(script, {"--nosplash"});
    setenv("PATH", saved_path.c_str(), 1);
    ASSERT_GT(pid, 0);
    if (!wait_for_file(pid_file, 120'000)) {
        finish(pid, 0);
        FAIL() << "the dialog never opened";
    }
    // The autosave writes the recovery file while the dialog holds the main thread.
    fs::remove(recovery);
    const bool autosaved = wait_for_file(recovery, 20'000);
    // The dialog never ends by itself: without the quit signal's own
    // handling the program would wait for it past the limit.
    const Run result = signal_and_finish(pid, 60'000);
    EXPECT_TRUE(autosaved) << "no autosave while the dialog was open";
    EXPECT_EQ(result.exit_code, 0) << result.stderr_text;
    EXPECT_TRUE(logged("A quit signal closed the file dialog"));
    std::string text;
    ASSERT_TRUE(platform::read_entire_file(pid_file, text));
    const pid_t dialog = pid_t(std::atoi(text.c_str()));
    EXPECT_TRUE(dialog > 0 && ::kill(dialog, 0) != 0) << "the dialog's process is still there";
    EXPECT_TRUE(logged("Exiting...")) << "the normal shutdown ran";
}

// SIGTERM during the first render on an empty shader cache, while its
// passes wait for the compiler: the passes still to come are left out (no
// program is compiled after the signal is seen), and the program ends
// through its normal shutdown.
TEST_F(Scripted_Program_Quit_Signals, SigtermDuringTheFirstRenderWithAnEmptyShaderCacheLeavesItsPassesOut) {
    not_a_first_start();
    json script = {{"wall_clock", true},
                   {"simulate", true},
                   {"max_frames", 100000000},
                   {"actions",
                    {
                        action("wait", {{"text", "Compiling shaders..."}, {"frames", 2000}}),
                        action("dump", {{"path", path("compiling.json")}}),
                        action("frames", {{"count", 100000000}}),
                    }}};
    pid_t pid = -1;
    {
        const Empty_Shader_Cache empty(path("mesa-cache"));
        pid = start(script, {"--nosplash"});
    }
    ASSERT_GT(pid, 0);
    if (!wait_for_file(path("compiling.json"), 120'000)) {
        finish(pid, 0);
        FAIL() << "the first render never said it compiles";
    }
    const Run result = signal_and_finish(pid, 90'000);
    EXPECT_EQ(result.exit_code, 0) << result.stderr_text;
    EXPECT_EQ(dump("compiling.json")["render_frames"], 1) << "the signal came during the first render";
    const std::vector<std::string> lines = log_lines();
    size_t stopped = lines.size();
    for (size_t i = 0; i < lines.size() && stopped == lines.size(); i++)
        if (lines[i].find("the rest of the frame's passes are left out") != std::string::npos) stopped = i;
    ASSERT_LT(stopped, lines.size()) << "the render went on after the signal";
    for (size_t i = stopped; i < lines.size(); i++) {
        const bool compiled = lines[i].find("Compiled a variant") != std::string::npos ||
                              lines[i].find("Program:  ") != std::string::npos;
        EXPECT_FALSE(compiled) << "compiled after the signal: " << lines[i];
    }
    EXPECT_NE(lines.back().find("Exiting..."), std::string::npos) << "the normal shutdown ran";
}

} // namespace
