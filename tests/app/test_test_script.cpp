// Reading the scripts of scripted runs: compound actions expand into the
// steps the frames play, and a script that cannot be played is refused
// with the place and the reason.

#include <gtest/gtest.h>

#include "app/test_script.h"

namespace {

using app::Script_Action_Kind;

// A single script covers the top-level options and three actions that expand differently, so the
// test also shows that steps of neighbouring actions follow one another in script order.
TEST(TestScript, CompoundActionsExpandIntoFrameSteps) {
    app::Test_Script script;
    std::string error;
    // A failed parse ends the test here and prints the parser's reason, since every later check
    // reads the filled script.
    ASSERT_TRUE(app::parse_test_script(R"({"seed": 7, "simulate": false, "wall_clock": true, "real_mouse": true, "file_dialog": ["/tmp/a.mrv"],
        "actions": [{"do": "key", "chord": "shift+ctrl+s"}, {"do": "click", "x": 5, "y": 6, "button": "right"},
                    {"do": "wait", "dialog": "Save Project"}]})",
                                       script, error))
        << error;
    EXPECT_EQ(script.seed, 7u);
    EXPECT_FALSE(script.simulate);
    EXPECT_TRUE(script.wall_clock);
    EXPECT_TRUE(script.real_mouse);
    EXPECT_EQ(script.file_dialog_answers, std::vector<std::string>{"/tmp/a.mrv"});
    // Text and count are compared for every kind. A step with no use for them still has fixed
    // values, an empty text and a count of 1, so one loop can check the whole list.
    struct Step {
        Script_Action_Kind kind;
        std::string text;
        int64_t count;
    };
    // The key chord gives seven steps (three downs, one frame, three ups), the click six and the
    // wait one, 14 in all. The script sets no rest, hold or wait length, so the numbers here are
    // the defaults: 2 frames between move and press, 1 between press and release, and 120 for the
    // wait.
    const Step expected[] = {
        // The modifiers go down first, in the toolkit's order, and come up last.
        {Script_Action_Kind::Key_Down, "ctrl", 1},  {Script_Action_Kind::Key_Down, "shift", 1},
        {Script_Action_Kind::Key_Down, "s", 1},     {Script_Action_Kind::Frames, "", 1},
        {Script_Action_Kind::Key_Up, "s", 1},       {Script_Action_Kind::Key_Up, "shift", 1},
        {Script_Action_Kind::Key_Up, "ctrl", 1},    {Script_Action_Kind::Mouse_Move, "", 1},
        {Script_Action_Kind::Frames, "", 2},        {Script_Action_Kind::Mouse_Down, "", 1},
        {Script_Action_Kind::Frames, "", 1},        {Script_Action_Kind::Mouse_Up, "", 1},
        {Script_Action_Kind::Frames, "", 1},        {Script_Action_Kind::Wait_Dialog, "Save Project", 120},
    };
    // The sizes must match before the loop, which indexes both lists with the same counter.
    ASSERT_EQ(script.actions.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(script.actions[i].kind, expected[i].kind);
        EXPECT_EQ(script.actions[i].text, expected[i].text);
        EXPECT_EQ(script.actions[i].count, expected[i].count);
    }
    // Position and button are not part of the table, so they are checked by index. The chord fills
    // 0 to 6, which puts the click's move at 7; its two resting frames are at 8 and the press at
    // 9. Adding an action before the click shifts these indices.
    EXPECT_EQ(script.actions[7].x, 5);
    EXPECT_EQ(script.actions[9].button, 3); // SDL's right button
}

// A tap puts its key events before one frame; a click's rest and hold
// leave out the frames between its events, down to none.
TEST(TestScript, TapsAndClicksOfAnyLengthExpand) {
    // Only kind and count are listed, because what varies here is which frame steps appear and how
    // long they are.
    struct Case {
        const char* action;
        std::vector<std::pair<Script_Action_Kind, int64_t>> steps; // kind, frame count
    };
    using K = Script_Action_Kind;
    // With a rest or hold of 0 the frame step is missing altogether, not present with a count of
    // 0. The closing single frame stays in each case, so a click with both at 0 still has four
    // steps: move, down, up, one frame. With rest 1 and hold 3 the two gaps return as steps of 1
    // and 3 frames.
    const Case cases[] = {
        {R"({"do": "tap", "chord": "ctrl+d"})", {{K::Key_Down, 1}, {K::Key_Down, 1}, {K::Key_Up, 1}, {K::Key_Up, 1}, {K::Frames, 1}}},
        {R"({"do": "click", "x": 1, "y": 2, "rest": 0, "hold": 0})",
         {{K::Mouse_Move, 1}, {K::Mouse_Down, 1}, {K::Mouse_Up, 1}, {K::Frames, 1}}},
        {R"({"do": "click", "x": 1, "y": 2, "rest": 1, "hold": 3})",
         {{K::Mouse_Move, 1}, {K::Frames, 1}, {K::Mouse_Down, 1}, {K::Frames, 3}, {K::Mouse_Up, 1}, {K::Frames, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        app::Test_Script script;
        std::string error;
        // Each case holds just one action, so it is wrapped into a whole script here. That this
        // parses also shows that the other top-level fields may be left out.
        ASSERT_TRUE(app::parse_test_script(std::string(R"({"actions": [)") + c.action + "]}", script, error)) << error;
        ASSERT_EQ(script.actions.size(), c.steps.size());
        for (size_t i = 0; i < c.steps.size(); i++) {
            EXPECT_EQ(script.actions[i].kind, c.steps[i].first) << i;
            EXPECT_EQ(script.actions[i].count, c.steps[i].second) << i;
        }
    }
    app::Test_Script script;
    std::string error;
    // Unlike a click at given coordinates, this action stays a single step that carries its rest
    // and hold along, because its position is not known while the script is read.
    ASSERT_TRUE(app::parse_test_script(R"({"actions": [{"do": "click_text", "text": "OK", "rest": 0, "hold": 2}]})",
                                       script, error));
    ASSERT_EQ(script.actions.size(), 1u) << "expanded where the text is found";
    EXPECT_EQ(script.actions[0].rest, 0);
    EXPECT_EQ(script.actions[0].hold, 2);
}

// Messages are compared in full, so rewording one in the parser means changing it here too. Errors
// inside an action start with its index counted from zero: the unknown "jump" is the second action
// and is reported as actions[1]. Errors in top-level fields have no such prefix.
TEST(TestScript, ScriptsThatCannotBePlayedAreRefusedWithThePlaceAndTheReason) {
    // The limits differ by field: a frame count must be at least 1, while a click's hold may be 0
    // and is refused only below that. A chord of modifiers alone, such as "ctrl", is refused for
    // having no key, just like one with an unknown key name.
    struct Case {
        const char* json;
        const char* error;
    } cases[] = {
        {"[1, 2]", "the script is not a JSON object"},
        {"{\"actions\": [", "the script is not a JSON object"},
        {"{}", "the script needs a list \"actions\""},
        {R"({"frame_seconds": 0, "actions": []})", "\"frame_seconds\" must be a positive number"},
        {R"({"max_frames": -3, "actions": []})", "\"max_frames\" must be a whole number of at least 1"},
        {R"({"seed": -1, "actions": []})", "\"seed\" must be a whole number of at least 0"},
        {R"({"wall_clock": 1, "actions": []})", "\"wall_clock\" must be true or false"},
        {R"({"real_mouse": "yes", "actions": []})", "\"real_mouse\" must be true or false"},
        {R"({"file_dialog": [1], "actions": []})", "\"file_dialog\" must be a list of paths"},
        {R"({"actions": [{"do": "frames", "count": 1}, {"do": "jump"}]})", "actions[1]: unknown action \"jump\""},
        {R"({"actions": [{"what": "frames"}]})", "actions[0]: an action must be an object with a \"do\" text"},
        {R"({"actions": [{"do": "frames", "count": 0}]})", "actions[0]: \"frames\": \"count\" must be at least 1"},
        {R"({"actions": [{"do": "frames", "count": 1.5}]})", "actions[0]: \"frames\": \"count\" must be a whole number"},
        {R"({"actions": [{"do": "key", "chord": "ctrl+foo"}]})", "actions[0]: \"key\": no key in the chord \"ctrl+foo\""},
        {R"({"actions": [{"do": "key_down", "key": "hyper"}]})", "actions[0]: \"key_down\": unknown key \"hyper\""},
        {R"({"actions": [{"do": "click", "x": 1}]})", "actions[0]: \"click\" needs the number \"y\""},
        {R"({"actions": [{"do": "click", "x": 1, "y": 1, "hold": -1}]})", "actions[0]: \"click\": \"hold\" must be at least 0"},
        {R"({"actions": [{"do": "click_text", "text": "OK", "rest": 0.5}]})",
         "actions[0]: \"click_text\": \"rest\" must be a whole number"},
        {R"({"actions": [{"do": "tap", "chord": "ctrl"}]})", "actions[0]: \"tap\": no key in the chord \"ctrl\""},
        {R"({"actions": [{"do": "simulate", "on": 1}]})", "actions[0]: \"simulate\" needs \"on\": true or false"},
        {R"({"actions": [{"do": "mouse_down", "button": "fourth"}]})",
         "actions[0]: \"mouse_down\": the button is \"left\", \"middle\" or \"right\""},
        {R"({"actions": [{"do": "wait", "frames": 3}]})", "actions[0]: \"wait\" needs \"text\", \"window\", \"dialog\" or \"yield\""},
        {R"({"actions": [{"do": "dump"}]})", "actions[0]: \"dump\" needs the text \"path\""},
        {R"({"actions": [{"do": "close_window", "text": "Preferences"}]})",
         "actions[0]: \"close_window\" needs the text \"window\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        app::Test_Script script;
        // No script in the table contains 99, so finding it afterwards shows that the parser
        // neither reset the record nor wrote a seed into it before refusing.
        script.seed = 99;
        std::string error;
        EXPECT_FALSE(app::parse_test_script(c.json, script, error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(script.seed, 99u) << "a refused script leaves the record alone";
    }
}

} // namespace
