// Scripted runs of the whole program: input quicker than a frame. A slow
// frame (a software GL driver, a loaded machine) can gather a whole key
// tap or click; each must act as it would at any frame rate.

#include <functional>
#include <iterator>

#include "scripted_program.h"

#include "app/core/default_project.h"

namespace {

using namespace scripted_program;

struct Scripted_Program_Input : Scripted_Program {};

// Ctrl+D pressed and released within one frame duplicates the selected
// node, and Quit at once after it asks "Save Project": the edit is an
// unsaved change although no key was held at any frame's end and the
// input never rested. Cancel keeps the duplicate; Don't Save ends the
// program with the file as it was.
TEST_F(Scripted_Program_Input, AChordTappedWithinOneFrameIsAnUnsavedChangeAtOnce) {
    not_a_first_start();
    const std::string project = small_project();
    auto constants = [](const json& dump) {
        int64_t n = 0;
        for (const json& t : dump["texts"]) n += t["text"] == "Constant";
        return n;
    };
    json script = {{"actions",
                    {
                        action("wait", {{"text", "Constant"}, {"frames", 60}}),
                        action("frames", {{"count", 3}}),
                        action("click_text", {{"text", "Constant"}}),
                        action("frames", {{"count", 5}}),
                        action("dump", {{"path", path("selected.json")}}),
                        action("tap", {{"chord", "ctrl+d"}}),
                        action("quit"),
                        action("wait", {{"dialog", "Save Project"}, {"frames", 30}}),
                        action("dump", {{"path", path("question.json")}}),
                        // The dialog measures itself, then comes to the middle.
                        action("frames", {{"count", 10}}),
                        action("click_text", {{"text", "Cancel"}}),
                        action("frames", {{"count", 3}}),
                        action("dump", {{"path", path("kept.json")}}),
                        action("quit"),
                        action("wait", {{"dialog", "Save Project"}, {"frames", 30}}),
                        action("frames", {{"count", 10}}),
                        action("click_text", {{"text", "Don't Save"}}),
                        action("frames", {{"count", 30}}),
                        action("dump", {{"path", path("not_reached.json")}}),
                    }}};
    Run result = run(script, {"--nosplash", project});
    EXPECT_EQ(result.exit_code, 0) << result.stderr_text;

    const json selected = dump("selected.json");
    EXPECT_EQ(selected["project"]["dirty"], false) << "selecting is no edit";
    const json question = dump("question.json");
    EXPECT_TRUE(has_command(question, "duplicate")) << question["posted_commands"];
    EXPECT_TRUE(has_command(question, "quit"));
    ASSERT_TRUE(question["dialog"].is_object()) << "Quit asks about the tapped edit";
    EXPECT_EQ(question["dialog"]["title"], "Save Project");
    EXPECT_EQ(question["project"]["dirty"], true);
    const json kept = dump("kept.json");
    EXPECT_EQ(kept["dialog"], nullptr);
    EXPECT_EQ(kept["project"]["dirty"], true);
    EXPECT_GT(constants(kept), constants(selected)) << "the duplicate is there";
    EXPECT_FALSE(platform::file_exists(path("not_reached.json")));

    app::Project_Load back = app::load_project_from_file(project);
    ASSERT_NE(back.project, nullptr);
    EXPECT_EQ(back.project->graph->nodes.size(), 1u) << "not saved";
    app::delete_project(back.project);
}

// The title bar's home button takes a click held one frame although the
// pointer came to it from an empty part of the bar (where a press drags the
// window) within that frame or the one before: the window's hit test, which
// SDL asks at the press before any frame sees it, answers for the button.
TEST_F(Scripted_Program_Input, AClickOnTheHomeButtonComingFromTheBarsDragAreaIsAClick) {
    not_a_first_start();
    json actions = json::array({action("wait", {{"text", "File"}, {"frames", 60}}), action("frames", {{"count", 2}})});
    for (int rest = 0; rest <= 1; rest++)
        for (json a : {action("mouse_move", {{"x", 800}, {"y", 19}}), action("frames", {{"count", 2}}),
                       action("click", {{"x", 45}, {"y", 19}, {"rest", rest}, {"hold", 1}}),
                       action("frames", {{"count", 2}}),
                       action("dump", {{"path", path("home_" + std::to_string(rest) + ".json")}}),
                       action("click_text", {{"text", "Return to Project"}}), action("wait", {{"text", "File"}}),
                       action("frames", {{"count", 2}})})
            actions.push_back(a);
    json script = {{"actions", actions}, {"simulate", false}};
    Run result = run(script, {"--nosplash"});
    ASSERT_EQ(result.exit_code, 0) << result.stderr_text;
    for (int rest = 0; rest <= 1; rest++) {
        SCOPED_TRACE(testing::Message() << "pressed " << rest << " frames after the pointer arrived");
        const json d = dump("home_" + std::to_string(rest) + ".json");
        EXPECT_NE(find_text(d, "Return to Project"), nullptr) << "the home screen is shown";
        EXPECT_EQ(find_text(d, "Simulation"), nullptr) << "the menus are gone";
    }
}

// On the real clock, with the default project playing and simulating, the
// home screen's buttons and Quit are served by UI frames run inside the
// simulator's work (a click or a key tap quicker than a frame), and what
// they ask for waits for the next regular frame, with the home screen still
// shown: "New Project" makes way for the new project at its frame 0, "Open
// Project" for the file the dialog gave, and Ctrl+Q ends the program (no
// unsaved changes to ask about).
TEST_F(Scripted_Program_Input, TheHomeScreensButtonsAndQuitServedInsideTheSimulatorsWorkAreCarriedOut) {
    not_a_first_start();
    const std::string opened = path("fire.mrv");
    {
        app::Project_Load fire = app::load_default_project();
        ASSERT_NE(fire.project, nullptr);
        ASSERT_TRUE(app::dump_project(*fire.project, opened));
        app::delete_project(fire.project);
    }
    // Under load the work in progress may run many frames before the
    // regular one.
    const int frames = 40;
    json actions = json::array({action("wait", {{"text", "Simulation"}, {"frames", 60}}), action("frames", {{"count", 2}})});
    auto home_screen = [&] {
        for (json a : {action("click", {{"x", 45}, {"y", 19}}), action("wait", {{"text", "New Project"}}),
                       action("frames", {{"count", 3}})})
            actions.push_back(a);
    };
    auto dumps = [&](const std::string& name) {
        for (int i = 0; i < frames; i++)
            actions.push_back(action("dump", {{"path", path(name + "_" + std::to_string(i) + ".json")}}));
    };
    home_screen();
    actions.push_back(action("click_text", {{"text", "New Project"}, {"rest", 0}, {"hold", 0}}));
    dumps("new");
    home_screen();
    actions.push_back(action("click_text", {{"text", "Open Project"}, {"rest", 0}, {"hold", 0}}));
    dumps("open");
    actions.push_back(action("wait", {{"text", "Simulation"}}));
    home_screen();
    actions.push_back(action("tap", {{"chord", "ctrl+q"}}));
    actions.push_back(action("frames", {{"count", 30}}));
    actions.push_back(action("dump", {{"path", path("not_reached.json")}}));
    json script = {{"actions", actions}, {"simulate", true}, {"wall_clock", true}, {"file_dialog", {opened}}};
    Run result = run(script, {"--nosplash"});
    ASSERT_EQ(result.exit_code, 0) << result.stderr_text;

    auto project_view = [](const json& d) {
        return find_text(d, "Return to Project") == nullptr && find_text(d, "Simulation") != nullptr;
    };
    struct Served {
        const char* name;
        std::string path; // of the project that replaced the one shown before
    };
    for (const Served& c : {Served{"new", ""}, Served{"open", opened}}) {
        SCOPED_TRACE(c.name);
        json d;
        bool nested = false, left = false;
        for (int i = 0; i < frames && !left; i++) {
            d = dump(std::string(c.name) + "_" + std::to_string(i) + ".json");
            nested |= d["nested"] == true;
            left = project_view(d);
        }
        EXPECT_TRUE(nested) << "the click came inside the simulator's work";
        ASSERT_TRUE(left) << "the home screen made way within " << frames << " frames";
        EXPECT_EQ(d["project"]["path"], c.path);
        EXPECT_EQ(d["project"]["time"], 0.0) << "at its first frame";
    }
    EXPECT_FALSE(platform::file_exists(path("not_reached.json"))) << "Ctrl+Q on the home screen ends the program";
}

// While a text box has the keyboard (the project notes), the window's own
// chords still reach their commands, and the box keeps what was typed:
// Ctrl+Q asks "Save Project" about the typed notes; after Cancel, Ctrl+S
// typed in the box saves them.
TEST_F(Scripted_Program_Input, QuitAndSaveChordsReachTheirCommandsWhileATextBoxHasTheKeyboard) {
    not_a_first_start();
    const std::string project = small_project();
    json script = {{"simulate", false},
                   {"actions",
                    {
                        action("wait", {{"text", "Constant"}, {"frames", 60}}),
                        action("command", {{"name", "open-project-settings"}}),
                        action("wait", {{"window", "Project Settings"}}),
                        action("click_text", {{"text", "Notes"}}),
                        action("click_text", {{"text", "Project Notes..."}}),
                        action("text", {{"text", "hello"}}),
                        action("frames", {{"count", 2}}),
                        action("tap", {{"chord", "ctrl+q"}}),
                        action("wait", {{"dialog", "Save Project"}, {"frames", 30}}),
                        action("dump", {{"path", path("asked.json")}}),
                        action("frames", {{"count", 10}}), // the question fades in
                        action("click_text", {{"text", "Cancel"}}),
                        action("frames", {{"count", 3}}),
                        action("click_text", {{"text", "hello"}}),
                        action("tap", {{"chord", "end"}}),
                        action("text", {{"text", " there"}}),
                        action("frames", {{"count", 2}}),
                        action("tap", {{"chord", "ctrl+s"}}),
                        action("frames", {{"count", 3}}),
                        action("dump", {{"path", path("saved.json")}}),
                    }}};
    Run result = run(script, {"--nosplash", project});
    ASSERT_EQ(result.exit_code, 0) << result.stderr_text;
    const json asked = dump("asked.json");
    ASSERT_TRUE(asked["dialog"].is_object());
    EXPECT_EQ(asked["dialog"]["title"], "Save Project");
    EXPECT_TRUE(has_command(asked, "quit")) << asked["posted_commands"];
    const json saved = dump("saved.json");
    EXPECT_TRUE(has_command(saved, "project-save")) << saved["posted_commands"];
    EXPECT_EQ(saved["project"]["dirty"], false);
    app::Project_Load back = app::load_project_from_file(project);
    ASSERT_NE(back.project, nullptr);
    EXPECT_EQ(back.project->settings.notes_text, "hello there");
    app::delete_project(back.project);
}

// With the default project playing and simulating, a click on a menu item
// that lies over the docked viewport posts its command and closes the
// menu, whether its press and release fall into one frame or the button is
// held for one or two frames, and although the pointer arrives on the item
// in the frame of the press.
TEST_F(Scripted_Program_Input, AClickHeldNoneOneOrTwoFramesOnAMenuItemOverTheViewportPostsItsCommand) {
    not_a_first_start();
    json actions = json::array({action("wait", {{"text", "Simulation"}, {"frames", 60}}), action("frames", {{"count", 2}})});
    for (int hold = 0; hold <= 2; hold++)
        for (json a : {action("click_text", {{"text", "Simulation"}}), action("wait", {{"text", "Reset"}}),
                       action("click_text", {{"text", "Reset"}, {"rest", 0}, {"hold", hold}}),
                       action("frames", {{"count", 2}}),
                       action("dump", {{"path", path("hold_" + std::to_string(hold) + ".json")}})})
            actions.push_back(a);
    json script = {{"actions", actions}, {"simulate", true}};
    Run result = run(script, {"--nosplash"});
    ASSERT_EQ(result.exit_code, 0) << result.stderr_text;
    for (int hold = 0; hold <= 2; hold++) {
        SCOPED_TRACE(testing::Message() << "held " << hold << " frames");
        const json d = dump("hold_" + std::to_string(hold) + ".json");
        EXPECT_EQ(count_command(d, "reset"), hold + 1) << d["posted_commands"];
        EXPECT_EQ(find_text(d, "Hard Reset"), nullptr) << "the menu closed";
        EXPECT_EQ(d["project"]["playing"], true);
    }
}

// On the real clock, with the default project playing and simulating,
// input that arrives while the simulator's frame is in progress is served
// by UI frames run from inside that work, with smooth UI off: a click
// quicker than a frame opens the Simulation menu there, a click on its
// Reset item posts "reset" there, and a key tap queued behind another
// opens the command palette there. (The press or the chord waits behind
// what the frame before it was handed, so it reaches no regular frame
// first.)
TEST_F(Scripted_Program_Input, InputArrivingDuringTheSimulatorsWorkIsServedByAFrameRunInsideIt) {
    not_a_first_start();
    const int frames = 8;
    json actions = json::array({action("wait", {{"text", "Simulation"}, {"frames", 60}}), action("frames", {{"count", 2}})});
    auto dumps = [&](const std::string& name) {
        for (int i = 0; i < frames; i++)
            actions.push_back(action("dump", {{"path", path(name + "_" + std::to_string(i) + ".json")}}));
    };
    actions.push_back(action("click_text", {{"text", "Simulation"}, {"rest", 0}, {"hold", 0}}));
    dumps("menu");
    actions.push_back(action("wait", {{"text", "Reset"}}));
    actions.push_back(action("click_text", {{"text", "Reset"}, {"rest", 0}, {"hold", 0}}));
    dumps("item");
    for (const char* key : {"g", "ctrl", "return"}) actions.push_back(action("key_down", {{"key", key}}));
    // g's release and the chord wait in the queue behind g's press.
    actions.insert(actions.end() - 2, action("key_up", {{"key", "g"}}));
    for (const char* key : {"return", "ctrl"}) actions.push_back(action("key_up", {{"key", key}}));
    dumps("palette");
    json script = {{"actions", actions}, {"simulate", true}, {"wall_clock", true}};
    Run result = run(script, {"--nosplash"});
    ASSERT_EQ(result.exit_code, 0) << result.stderr_text;

    auto palette_shown = [](const json& d) {
        for (const json& w : d["windows"])
            if (w["label"].get<std::string>().find("Command Palette") != std::string::npos) return true;
        return false;
    };
    struct Served {
        const char* name;
        std::function<bool(const json&)> done;
    };
    const Served cases[] = {
        {"menu", [](const json& d) { return find_text(d, "Reset") != nullptr; }},
        {"item", [](const json& d) { return has_command(d, "reset"); }},
        {"palette", palette_shown},
    };
    for (const Served& c : cases) {
        SCOPED_TRACE(c.name);
        int first = -1;
        json d;
        for (int i = 0; i < frames && first < 0; i++) {
            d = dump(std::string(c.name) + "_" + std::to_string(i) + ".json");
            if (c.done(d)) first = i;
        }
        ASSERT_GE(first, 0) << "served within " << frames << " frames";
        EXPECT_EQ(d["nested"], true) << "by a frame inside the simulator's work";
        EXPECT_EQ(d["project"]["playing"], true);
    }
    const json item = dump("item_" + std::to_string(frames - 1) + ".json");
    EXPECT_EQ(find_text(item, "Hard Reset"), nullptr) << "the menu closed";
    const json last = dump("palette_" + std::to_string(frames - 1) + ".json");
    EXPECT_EQ(count_command(last, "reset"), 1) << last["posted_commands"];
    EXPECT_EQ(count_command(last, "open-command-palette"), 1);
    EXPECT_TRUE(palette_shown(last)) << "it stays open";
}

// On the real clock, with the default project playing and simulating, a
// camera key ("g", reset-camera) served by a UI frame run from inside the
// simulator's work, before its render ended, is in the picture of that
// very frame: the first regular frame after it shows a picture that read
// the camera after the serving frame, with no set-up in between. Each round
// zooms first (so the reset moves the camera), then taps a key that does
// nothing and "g" at once: g waits for a frame of its own, run inside the
// work. A round whose g came at the work's end, or in the frame whose
// render already started again for the zoom, proves nothing and is left
// out. Which rounds count depends on the machine's speed (on two slow cores
// a zoom and the g after it can share one frame's work), so a run where
// none counts is skipped, not passed; the restart itself is pinned down
// frame by frame in the renderer's tests.
TEST_F(Scripted_Program_Input, ACameraKeyServedInsideTheSimulatorsWorkIsShownByThatFramesPicture) {
    not_a_first_start();
    const int rounds = 4, frames = 8;
    json actions = json::array({action("wait", {{"text", "Simulation"}, {"frames", 60}}), action("frames", {{"count", 2}})});
    auto dump_frames = [&](int round, const char* part) {
        for (int i = 0; i < frames; i++)
            actions.push_back(action("dump", {{"path", path(std::to_string(round) + part + std::to_string(i) + ".json")}}));
    };
    for (int round = 0; round < rounds; round++) {
        actions.push_back(action("tap", {{"chord", "keypad_add"}}));
        dump_frames(round, "_zoom_");
        for (const char* key : {"shift", "g"}) {
            actions.push_back(action("key_down", {{"key", key}}));
            actions.push_back(action("key_up", {{"key", key}}));
        }
        dump_frames(round, "_reset_");
    }
    json script = {{"actions", actions}, {"simulate", true}, {"wall_clock", true}};
    Run result = run(script, {"--nosplash"});
    ASSERT_EQ(result.exit_code, 0) << result.stderr_text;

    int counted = 0;
    for (int round = 0; round < rounds; round++) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        std::vector<json> zoom, reset;
        for (int i = 0; i < frames; i++) {
            zoom.push_back(dump(std::to_string(round) + "_zoom_" + std::to_string(i) + ".json"));
            reset.push_back(dump(std::to_string(round) + "_reset_" + std::to_string(i) + ".json"));
        }
        auto served = [&](const std::vector<json>& dumps, const char* command, int64_t before) {
            size_t i = 0;
            while (i < dumps.size() && count_command(dumps[i], command) <= before) i++;
            return i;
        };
        const size_t z = served(zoom, "camera-zoom-in", round);
        const size_t g = served(reset, "reset-camera", round);
        ASSERT_LT(g, reset.size()) << "g was served";
        const json& at = reset[g];
        const int64_t zoom_setups = z < zoom.size() ? zoom[z]["setups"].get<int64_t>() : -1;
        if (at["nested"] != true || at["in_simulator_work"] != true || at["setups"] == zoom_setups) continue;
        counted++;
        size_t shown = g + 1;
        while (shown < reset.size() && reset[shown]["nested"] == true) shown++;
        ASSERT_LT(shown, reset.size()) << "a regular frame follows";
        const json& next = reset[shown];
        EXPECT_GT(next["shown_camera_read"].get<int64_t>(), at["camera_reads"].get<int64_t>())
            << "the picture of the frame in progress took the reset camera";
        EXPECT_EQ(next["setups"], at["setups"]) << "no later set-up was needed";
    }
    if (counted == 0) GTEST_SKIP() << "no round's g came inside the work of a frame of its own";
}

// A key pressed while the volume raymarch runs is served by a UI frame at a
// yield between the raymarch's bands (smooth UI runs frames there), not
// after the pass; the same inside the lighting and scattering, between
// their dispatches. The move starts the render again, and the next regular
// frame shows the moved camera's picture without waiting for another
// set-up.
TEST_F(Scripted_Program_Input, AKeyPressedDuringTheRaymarchIsServedInsideIt) {
    not_a_first_start("enable_smooth_ui = true\n");
    const char* const places[] = {"raymarch", "lighting", "raymarch", "lighting"};
    const int rounds = int(std::size(places)), frames = 6;
    json actions = json::array({action("wait", {{"text", "Simulation"}, {"frames", 60}}), action("frames", {{"count", 2}})});
    for (int round = 0; round < rounds; round++) {
        const std::string r = std::to_string(round);
        // The key goes in with the frame the wait found, and its dump is
        // that frame's.
        actions.push_back(action("wait", {{"yield", places[round]}, {"frames", 400}}));
        actions.push_back(action("key_down", {{"key", "keypad_add"}}));
        actions.push_back(action("key_up", {{"key", "keypad_add"}}));
        actions.push_back(action("dump", {{"path", path(r + "_at.json")}}));
        for (int i = 0; i < frames; i++) actions.push_back(action("dump", {{"path", path(r + "_" + std::to_string(i) + ".json")}}));
    }
    json script = {{"actions", actions}, {"simulate", true}, {"wall_clock", true}};
    Run result = run(script, {"--nosplash"});
    ASSERT_EQ(result.exit_code, 0) << result.stderr_text;

    for (int round = 0; round < rounds; round++) {
        SCOPED_TRACE(testing::Message() << "round " << round << " inside the " << places[round]);
        const std::string r = std::to_string(round);
        const json at = dump(r + "_at.json");
        EXPECT_EQ(at["nested"], true);
        EXPECT_EQ(at["in_simulator_work"], true);
        EXPECT_EQ(at["yield_place"], places[round]);
        EXPECT_EQ(count_command(at, "camera-zoom-in"), round + 1) << "the frame inside the pass served the key";
        size_t shown = 0;
        std::vector<json> after;
        for (int i = 0; i < frames; i++) after.push_back(dump(r + "_" + std::to_string(i) + ".json"));
        while (shown < after.size() && after[shown]["nested"] == true) shown++;
        ASSERT_LT(shown, after.size()) << "a regular frame follows";
        EXPECT_GT(after[shown]["shown_camera_read"].get<int64_t>(), at["camera_reads"].get<int64_t>())
            << "the picture of the frame in progress took the zoomed camera";
        EXPECT_EQ(after[shown]["setups"], at["setups"]) << "no later set-up was needed";
    }
}

} // namespace
