// Edits in the running program that must reach the project file or
// config.ini, played by a test script: what the user changes outside the
// node graph makes the project unsaved, drawing a value never changes it,
// and the session's settings are on disk before the program ends.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/default_project.h"
#include "app/core/project.h"
#include "graph/graph.h"
#include "graph/node_camera.h"
#include "graph/node_oscillator.h"
#include "ini/ini.h"
#include "platform/platform.h"

#include "scripted_program.h"

namespace {

using namespace scripted_program;

struct Scripted_Edits : Scripted_Program {};

// The default project saved to a file: it renders in the viewport, whose
// camera commands act only then, and its Camera node is "Camera 1" in the
// viewport's camera menu.
std::string saved_default_project(const std::string& path, uint64_t& camera_id) {
    app::Project_Load load = app::load_default_project();
    EXPECT_NE(load.project, nullptr);
    if (!load.project) return path;
    for (graph::Node* node : load.project->graph->nodes)
        if (node->variant.tag == graph::Node_Kind::Camera) camera_id = node->id;
    EXPECT_TRUE(app::dump_project(*load.project, path));
    app::delete_project(load.project);
    return path;
}

// Every kind of project-level field the file keeps beside the graph: the
// settings changed by a key, by a row of the Renderer section and by
// typing the notes, the default camera moved by navigation, and the camera
// the viewport looks through (the Camera node's "Use Camera"). Each edit makes the project unsaved, "Save"
// makes it clean again, and the file then holds the edit; an unsaved one
// is asked about on quit.
TEST_F(Scripted_Edits, ProjectLevelEditsAreUnsavedChangesUntilSaved) {
    not_a_first_start();
    uint64_t camera_id = 0;
    const std::string project = saved_default_project(path("edits.mrv"), camera_id);
    app::Project_Load before = app::load_project_from_file(project);
    ASSERT_NE(before.project, nullptr);
    const double yaw_before = graph::node_cast<graph::Node_Camera>(before.project->default_camera)->exposed.yaw;
    app::delete_project(before.project);

    struct Edit {
        const char* name;
        json actions;
    };
    const Edit edits[] = {
        {"loop", {action("key", {{"chord", "l"}})}},
        {"view", {action("key", {{"chord", "b"}})}},
        {"navigation", {action("key", {{"chord", "keypad_4"}})}},
        {"camera choice",
         {action("select_node", {{"text", "Camera"}}), action("click_text", {{"text", "Use Camera"}})}},
        // The first check box of the Renderer section: "Tricubic for flames" of the export quality.
        {"renderer row",
         {action("command", {{"name", "open-project-settings"}}), action("wait", {{"window", "Project Settings"}}),
          action("click_text", {{"text", "Renderer"}}), action("click_text", {{"text", "Enabled"}})}},
        {"notes",
         {action("click_text", {{"text", "Notes"}}), action("click_text", {{"text", "Project Notes..."}}),
          action("text", {{"text", "Shot notes"}}), action("click_text", {{"text", "Show on open"}})}},
    };
    json actions = json::array({action("frames", {{"count", 15}}), action("dump", {{"path", path("start.json")}})});
    for (const Edit& e : edits) {
        for (const json& a : e.actions) actions.push_back(a);
        actions.push_back(action("frames", {{"count", 5}}));
        actions.push_back(action("dump", {{"path", path(std::string(e.name) + " edited.json")}}));
        actions.push_back(action("key", {{"chord", "Ctrl+S"}}));
        actions.push_back(action("frames", {{"count", 3}}));
        actions.push_back(action("dump", {{"path", path(std::string(e.name) + " saved.json")}}));
    }
    // One more edit, not saved: quitting asks, and "Don't Save" leaves the file.
    for (const json& a : {action("key", {{"chord", "l"}}), action("frames", {{"count", 5}}), action("quit"),
                          action("wait", {{"dialog", "Save Project"}}), action("dump", {{"path", path("quit.json")}}),
                          action("click_text", {{"text", "Don't Save"}}),
                          action("frames", {{"count", 30}})})
        actions.push_back(a);
    Run result = run({{"actions", actions}}, {"--nosplash", project});
    EXPECT_EQ(result.exit_code, 0) << result.stderr_text;

    EXPECT_EQ(dump("start.json")["project"]["dirty"], false) << "drawing the project changes nothing";
    for (const Edit& e : edits) {
        EXPECT_EQ(dump(std::string(e.name) + " edited.json")["project"]["dirty"], true) << e.name;
        EXPECT_EQ(dump(std::string(e.name) + " saved.json")["project"]["dirty"], false) << e.name;
    }
    EXPECT_EQ(dump("quit.json")["dialog"]["title"], "Save Project");

    app::Project_Load saved = app::load_project_from_file(project);
    ASSERT_NE(saved.project, nullptr);
    const app::Project_Settings& s = saved.project->settings;
    EXPECT_TRUE(s.loop) << "the last key was not saved";
    EXPECT_TRUE(s.show_bbox);
    EXPECT_FALSE(s.export_quality.raymarch_tricubic);
    EXPECT_EQ(s.notes_text, "Shot notes");
    EXPECT_TRUE(s.show_notes_on_open);
    EXPECT_DOUBLE_EQ(graph::node_cast<graph::Node_Camera>(saved.project->default_camera)->exposed.yaw, yaw_before - 15);
    EXPECT_EQ(saved.project->current_camera_id, camera_id);
    app::delete_project(saved.project);
}

// The Oscillator's base row shows the value in the range of the parameter
// it drives. On screen for many frames, and through a node move and its
// undo, it leaves the stored base alone: the project saved after that has
// the very bytes of the one saved before the row was shown, values beyond
// the base's bounds included.
TEST_F(Scripted_Edits, AShownModulatorBaseRowLeavesTheSavedValueAsItWas) {
    not_a_first_start();
    const std::string project = path("oscillator.mrv");
    app::Project* p = app::new_project_with_graph(graph::new_context());
    graph::Node* shape = graph::add_node_without_selecting(p->graph, graph::Node_Kind::Shape_Primitive);
    graph::Node* oscillator = graph::add_node_without_selecting(p->graph, graph::Node_Kind::Oscillator);
    graph::node_cast<graph::Node_Oscillator>(oscillator)->base = {500, -250, 0.1};
    graph::expose_parameter_pin(shape, "position");
    graph::Input_Pin* position = nullptr;
    for (graph::Input_Pin* pin : shape->inputs)
        if (pin->info->label == "Position") position = pin;
    ASSERT_NE(position, nullptr);
    ASSERT_FALSE(oscillator->outputs.empty());
    graph::link_pin(oscillator->outputs[0], position);
    ASSERT_TRUE(app::dump_project(*p, project));
    app::delete_project(p);

    const std::string before = path("before.mrv"), after = path("after.mrv");
    json script = {{"file_dialog", {before, after}},
                   {"actions",
                    {
                        action("frames", {{"count", 3}}),
                        action("key", {{"chord", "Ctrl+Shift+S"}}),
                        action("frames", {{"count", 3}}),
                        action("select_node", {{"text", "Oscillator"}}),
                        action("wait", {{"text", "Base"}}),
                        action("frames", {{"count", 40}}),
                        action("dump", {{"path", path("shown.json")}}),
                        action("edit_project"),
                        action("frames", {{"count", 10}}),
                        action("key", {{"chord", "Ctrl+Z"}}),
                        action("frames", {{"count", 10}}),
                        action("key", {{"chord", "Ctrl+Shift+S"}}),
                        action("frames", {{"count", 5}}),
                    }}};
    Run result = run(script, {"--nosplash", project});
    ASSERT_EQ(result.exit_code, 0) << result.stderr_text;
    EXPECT_EQ(dump("shown.json")["project"]["dirty"], false);
    std::string saved_before, saved_after;
    ASSERT_TRUE(platform::read_entire_file(before, saved_before));
    ASSERT_TRUE(platform::read_entire_file(after, saved_after));
    EXPECT_TRUE(saved_after == saved_before) << "the file changed";
    app::Project_Load back = app::load_project_from_file(after);
    ASSERT_NE(back.project, nullptr);
    for (graph::Node* node : back.project->graph->nodes) {
        if (auto* o = graph::node_try_cast<graph::Node_Oscillator>(node)) {
            EXPECT_EQ(o->base, (graph::Vec3{500, -250, 0.1}));
        }
    }
    app::delete_project(back.project);
}

// The session's settings reach config.ini while the program runs, so a
// session that ends without the normal exit keeps them: the recent list
// (the opened project), the layout slot and the key bindings (reset to the
// defaults, which drops a chord config.ini had) at once, a preference when
// Preferences closes, and shortly after it was changed while Preferences
// stays open.
TEST_F(Scripted_Edits, SettingsAreOnDiskBeforeTheProgramEnds) {
    const std::string project = small_project();
    const std::string first = std::string("[General]\nversion = ") + app::VERSION_TEXT +
                              "\nvsync = false\n[Shortcuts]\nctrl+k = quit\n";
    ASSERT_TRUE(platform::write_file_atomic(path("config.ini"),
                                            {reinterpret_cast<const uint8_t*>(first.data()), first.size()}));
    json lists = {{"actions",
                   {
                       action("frames", {{"count", 3}}),
                       action("key", {{"chord", "Ctrl+F2"}}),
                       action("command", {{"name", "open-preferences"}}),
                       action("wait", {{"window", "Preferences"}}),
                       action("click_text", {{"text", "Shortcuts"}}),
                       // The button's label may be cut short.
                       action("click_text", {{"text", "Reset To Defau"}, {"prefix", true}}),
                       action("wait", {{"dialog", "Reset To Default"}}),
                       action("frames", {{"count", 30}}), // the question fades in
                       action("click_text", {{"text", "Confirm"}}),
                       action("frames", {{"count", 5}}),
                       action("crash"),
                   }}};
    Run result = run(lists, {"--nosplash", project});
    ASSERT_EQ(result.exit_code, 0) << result.stderr_text;
    ini::Ini ini = ini::load_file(path("config.ini"));
    EXPECT_EQ(ini::read_ini_string(ini::find_section(ini, "Recent Projects"), "project0", ""), project);
    EXPECT_EQ(ini::read_ini_int(ini::find_section(ini, "UI"), "layout_index", -1), 1);
    const ini::Ini_Section* shortcuts = ini::find_section(ini, "Shortcuts");
    EXPECT_EQ(ini::find_value(shortcuts, "ctrl+k"), nullptr) << "the reset dropped it";
    EXPECT_EQ(ini::read_ini_string(shortcuts, "ctrl+s", ""), "project-save");
    EXPECT_FALSE(ini::read_ini_bool(ini::find_section(ini, "General"), "vsync", true));
    ini::delete_loaded(ini);

    // The first check box of the General section is Vsync's.
    json preference = {{"actions",
                        {
                            action("frames", {{"count", 3}}),
                            action("command", {{"name", "open-preferences"}}),
                            action("wait", {{"window", "Preferences"}}),
                            action("click_text", {{"text", "Enable"}}),
                            action("close_window", {{"window", "Preferences"}}),
                            action("frames", {{"count", 3}}),
                            action("dump", {{"path", path("closed.json")}}),
                            action("crash"),
                        }}};
    result = run(preference, {"--nosplash", project});
    ASSERT_EQ(result.exit_code, 0) << result.stderr_text;
    EXPECT_FALSE(shows_window(dump("closed.json"), "Preferences")) << "closed";
    ini = ini::load_file(path("config.ini"));
    EXPECT_TRUE(ini::read_ini_bool(ini::find_section(ini, "General"), "vsync", false));
    ini::delete_loaded(ini);

    // Vsync off again, with Preferences left open: a second (60 frames of
    // the script's clock) later the program ends as a kill would end it.
    json open_preferences = {{"actions",
                              {
                                  action("frames", {{"count", 3}}),
                                  action("command", {{"name", "open-preferences"}}),
                                  action("wait", {{"window", "Preferences"}}),
                                  action("click_text", {{"text", "Enable"}}),
                                  action("frames", {{"count", 60}}),
                                  action("dump", {{"path", path("open.json")}}),
                                  action("crash"),
                              }}};
    result = run(open_preferences, {"--nosplash", project});
    ASSERT_EQ(result.exit_code, 0) << result.stderr_text;
    EXPECT_TRUE(shows_window(dump("open.json"), "Preferences")) << "still open";
    ini = ini::load_file(path("config.ini"));
    EXPECT_FALSE(ini::read_ini_bool(ini::find_section(ini, "General"), "vsync", true)) << "written while open";
    ini::delete_loaded(ini);
}

} // namespace
