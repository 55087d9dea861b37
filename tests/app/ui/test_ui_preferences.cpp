// The preferences window's parts: vsync, the frame limit and MIDI port
// rules, the General rows in headless frames (nothing clamped by showing,
// the undo limit's restart note, the frame-limit floor), the shortcut
// editor's list, capture and resets, the camera reset, and the settings
// surviving config.ini.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "qui2/driver_fixture.h"
#include "qui2/frame_script.h"
#include "app/core/config.h"
#include "app/core/dialog.h"
#include "app/export/export_simulation.h"
#include "app/shell.h"
#include "app/ui/default_shortcuts.h"
#include "app/ui/ui_preferences.h"
#include "app/ui/viewport/ui_camera.h"
#include "platform/platform.h"
#include "qui2/control.h"
#include "qui2/icons.h"
#include "qui2/shortcuts.h"
#include "qui2/window.h"

namespace {

using namespace app;
using frame_script::Input;
using qui2::Key;

// Checks the preferences code at two levels: plain functions called directly with tables of cases,
// and the real window drawn in headless frames by a fixture that swaps its own Config into the
// application state. The window tests find widgets by sweeping the simulated mouse down a column
// and watching the cursor shape or the hovered id, then click, type or drag there and read the
// result from the Config, the style or the shortcut table. A window test has to call open() before
// any of the sweeping helpers, because they work from the window's current rect. Shortcut capture,
// the reset dialogs and the config.ini round trip are driven without clicking through the window.
std::vector<int> swap_calls;
// 99 is never requested by the cases, so a case that sets it gets a driver that accepts whatever
// it is asked.
int refused_interval = 99; // the interval the fake driver refuses
// Logs the request before answering, so a refused interval still appears in swap_calls. That is
// what lets the test see the failed attempt as well as the fallback.
int fake_swap_interval(int interval) {
    swap_calls.push_back(interval);
    return interval == refused_interval ? -1 : 0;
}

// Passing the driver call in as a function pointer lets the fallback run without a window or a
// graphics context. The return value of apply_vsync is the interval finally in force, not the
// driver's status code.
TEST(Preferences_General, VsyncMapsToAdaptiveOrOffWithAFallback) {
    struct Case {
        bool vsync;
        int refused;
        int in_force;
        // The requests expected at the driver, in order. For {true, -1, 1, {-1, 1}} the driver
        // turns down -1, so 1 is tried next and becomes the result.
        std::vector<int> calls;
    };
    // The last case refuses 1, but -1 is accepted first, so 1 must never be requested. This pins
    // that the fallback is tried only after a refusal.
    const Case cases[] = {
        {true, 99, -1, {-1}},
        {false, 99, 0, {0}},
        {true, -1, 1, {-1, 1}}, // adaptive refused: plain synchronisation
        {true, 1, -1, {-1}},
    };
    for (const Case& c : cases) {
        // The log is shared by the cases. Without clearing it, the second case would compare {-1,
        // 0} with its expected {0}.
        swap_calls.clear();
        refused_interval = c.refused;
        EXPECT_EQ(apply_vsync(c.vsync, fake_swap_interval), c.in_force);
        EXPECT_EQ(swap_calls, c.calls);
    }
    EXPECT_EQ(apply_vsync(true, nullptr), -1) << "no driver: nothing to ask";
}

// Zero and negative limits mean unlimited and pass through the floor unchanged, while a positive
// limit below 20 is raised to 20. Raising 0 as well would turn an unlimited setting into a 20 fps
// cap.
TEST(Preferences_General, FrameLimitFloorSuffixesAndMidiPort) {
    struct Limit {
        double typed, stored;
        const char* suffix;
    };
    // 19.5 becomes 20, 20 stays as the lowest accepted limit, and -3 is stored as -3 rather than
    // normalised to 0.
    for (const Limit& c : {Limit{5, 20, "fps"}, Limit{19.5, 20, "fps"}, Limit{20, 20, "fps"}, Limit{144, 144, "fps"},
                           Limit{0, 0, "fps (unlimited)"}, Limit{-3, -3, "fps (unlimited)"}}) {
        EXPECT_EQ(floor_frame_limit(c.typed), c.stored) << c.typed;
        // The suffix is taken from the floored value, the one that is stored: typing 5 gives 20
        // and therefore the plain "fps".
        EXPECT_EQ(frame_limit_suffix(floor_frame_limit(c.typed)), c.suffix) << c.typed;
    }
    EXPECT_EQ(autosave_suffix(0), "s (disabled)");
    EXPECT_EQ(autosave_suffix(60), "s");
    struct Port {
        int64_t port;
        size_t count;
        int64_t shown;
    };
    // With two ports the valid indices are 0 and 1, so 2, 9 and -1 all fall back to 0. With no
    // ports the answer is still 0, so callers can't take the result as proof that a port exists.
    for (const Port& c : {Port{1, 2, 1}, Port{2, 2, 0}, Port{9, 2, 0}, Port{-1, 2, 0}, Port{0, 0, 0}})
        EXPECT_EQ(checked_midi_port(c.port, c.count), c.shown) << c.port << " of " << c.count;
}

// The Preferences window over a configuration of its own, in headless frames.
struct Preferences_Window : driver_fixture::Driver_Test {
    // Belongs to the fixture, and app_state() points at it between SetUp and TearDown. Tests write
    // to it directly to set the stage and read it back to see what the window stored.
    Config config;
    Config* previous_config = nullptr;
    qui2::Platform_State* previous_platform = nullptr;

    // The base class goes first because it provides `d`, whose platform and context are used
    // below. Preferences state and dialogs are global, so they are cleared here in case an earlier
    // test left something behind.
    void SetUp() override {
        Driver_Test::SetUp();
        previous_config = app_state().config;
        previous_platform = app_state().platform;
        app_state().config = &config;
        app_state().platform = &d->platform;
        preferences_state() = {};
        // The shortcuts go into the context's own table, the one the frames consult, so capture
        // and reset tests start from the defaults.
        register_default_shortcuts(d->ctx->io.shortcuts);
        discard_dialogs();
    }
    // The saved pointers must go back before the fixture dies, or app_state() would keep pointing
    // at a destroyed Config.
    void TearDown() override {
        discard_dialogs();
        preferences_state() = {};
        app_state().config = previous_config;
        app_state().platform = previous_platform;
        Driver_Test::TearDown();
    }
    // Runs one frame with nothing but the preferences window in it. Input holds just what happens
    // in this frame, so a gesture such as a click is spread over several calls.
    void frame(const Input& in = {}) {
        d->frame_raw(in, [&](qui2::Context& c) { ui_preferences(c, PREFERENCES_TITLE); });
    }
    // Opening happens in a frame of its own, and the window is then drawn twice before a test
    // reads its rect or hovers over it.
    void open() {
        d->frame_raw({}, [&](qui2::Context& c) { qui2::open_window(c, PREFERENCES_TITLE); });
        frame();
        frame();
    }
    // The middles of the places, top down below the title bar along the
    // column `from_left` pixels in from the window's left edge (from the
    // right edge when negative), where the mouse gets the cursor `cursor`.
    std::vector<qui2::Vec2i> places(qui2::Mouse_Cursor cursor, int32_t from_left) {
        // The sweep is laid out from the window's present rect, so open() must have run, and
        // positions found earlier are stale once the scale, the section or the rows change.
        const qui2::Window* w =
            qui2::get_window_by_id(ctx(), qui2::get_id(ctx(), PREFERENCES_TITLE), qui2::Widget_Opt::Closed);
        // With from_left = -120 the column lies 120 pixels inside the right edge. These are raw
        // pixels and do not follow the UI scale; callers that need scaled distances pass them
        // through resolve().
        const int32_t x = from_left >= 0 ? w->rect.x + from_left : w->rect.x + w->rect.w + from_left;
        std::vector<qui2::Vec2i> out;
        int32_t first = -1;
        const int32_t top = w->rect.y + ctx().style.size(qui2::Size_Id::Title_Height) + 4;
        // Each sample is a complete frame with the mouse at that height. Two places are told apart
        // only when a sample between them shows another cursor, so the step has to stay smaller
        // than the gaps between widgets.
        for (int32_t y = top; y < w->rect.y + w->rect.h; y += 2) {
            frame(Input().at(x, y));
            const bool on = ctx().io.mouse_cursor == cursor;
            if (on && first < 0) first = y;
            if (!on && first >= 0) {
                // Here y is the first sample past the place, so y - 2 was the last one on it. A
                // place seen from 100 to 118 ends at y = 120 and gives (100 + 118) / 2 = 109. A
                // run still going at the window's bottom edge is not reported.
                out.push_back({x, (first + y - 2) / 2});
                first = -1;
            }
        }
        return out;
    }
    // The middle of the n-th typed field of the General section, top down.
    qui2::Vec2i number_box(int n) {
        // An I-beam cursor marks a field that takes text, so buttons and check boxes in the same
        // column are not counted.
        const std::vector<qui2::Vec2i> boxes = places(qui2::Mouse_Cursor::I_Beam, -120);
        // {0, 0} stands for "no such field"; type_into_row tests y against 0 before it clicks.
        return size_t(n) < boxes.size() ? boxes[size_t(n)] : qui2::Vec2i{0, 0};
    }
    int32_t resolve(int32_t units) { return qui2::resolve_unit(ctx(), units); }
    // The first frame only hovers, so the widget is already under the mouse when the click
    // arrives. The click carries no position and relies on the mouse staying where it was put; the
    // last frame lets the result show.
    void click_at(qui2::Vec2i at) {
        frame(Input().at(at.x, at.y));
        frame(Input().click());
        frame();
    }
    // Presses section `index` of the list at the left.
    void select_section(int index) {
        const qui2::Style& s = ctx().style;
        const qui2::Window* w =
            qui2::get_window_by_id(ctx(), qui2::get_id(ctx(), PREFERENCES_TITLE), qui2::Widget_Opt::Closed);
        // The distance from one entry to the next is the item height plus a divider. Adding half
        // of it aims at the middle of an entry: with a pitch of 25, index 3 is clicked at 3 * 25 +
        // 12 = 87 below the top of the list.
        const int32_t item = s.size(qui2::Size_Id::Menu_Item_Height) + s.size(qui2::Size_Id::Divider);
        const int32_t top = w->rect.y + s.size(qui2::Size_Id::Title_Height) + s.size(qui2::Size_Id::Padding_Y);
        click_at({w->rect.x + s.size(qui2::Size_Id::Padding_X) + 20, top + index * item + item / 2});
    }
    // The row is located afresh on each call, so this keeps working after an edit has changed the
    // scale and moved the fields.
    void type_into_row(int row, std::string_view text) {
        const qui2::Vec2i at = number_box(row);
        // A fatal assertion leaves only this helper. The calling test goes on, and its own
        // expectations on the config will then fail too.
        ASSERT_NE(at.y, 0) << "number box " << row;
        frame(Input().at(at.x, at.y));
        frame(Input().click());
        frame();
        // Ctrl+A selects the old value so that the typed text replaces it instead of being
        // inserted. The edit is committed by Return in the next frame.
        frame(Input().key(Key::A, {Key::Left_Ctrl}).type(text));
        frame(Input().key(Key::Return));
        frame();
    }
};

// The typed fields of the General section, top down: the UI scale's value,
// the undo limit, the autosave interval, the frame limit.
constexpr int UI_SCALE_ROW = 0;
// These indices count I-beam places from the top, so adding or moving a text field in the General
// section shifts them. Index 2, the autosave interval, is skipped here.
constexpr int UNDO_ROW = 1;
constexpr int FRAME_LIMIT_ROW = 3;

// Drawing a row must not write its clamped value back, otherwise merely opening the window would
// alter settings loaded from the file. The edits that follow also show that the restart note
// belongs to the undo limit and not to the frame limit.
TEST_F(Preferences_Window, ShowingClampsNothingAndEditsApplyTheirRules) {
    config.max_undo_history = 128;  // allowed by config.ini, below the row's 256
    config.frame_limit = 0;
    open();
    // Several idle frames, so that a write made on a later frame than the first would be caught
    // too.
    for (int i = 0; i < 3; i++) frame();
    EXPECT_EQ(config.max_undo_history, 128) << "only an edit clamps";
    EXPECT_FALSE(preferences_state().restart_required);

    type_into_row(FRAME_LIMIT_ROW, "5");
    EXPECT_EQ(config.frame_limit, 20) << "a limit below 20 becomes 20";
    EXPECT_FALSE(preferences_state().restart_required);

    // A fractional entry is truncated, not rounded: 5000.9 is stored as 5000.
    type_into_row(UNDO_ROW, "5000.9");
    EXPECT_EQ(config.max_undo_history, 5000);
    EXPECT_TRUE(preferences_state().restart_required) << "the new limit takes effect at the next start";

    // The UI scale: at 50 % every size is at least 1; back at 100 % the sizes are the defaults exactly.
    type_into_row(UI_SCALE_ROW, "50");
    // The field is in percent while the style holds a factor, so 50 becomes 0.5.
    EXPECT_EQ(ctx().style.scale, 0.5);
    for (size_t i = 0; i < ctx().style.sizes.size(); i++) EXPECT_GE(ctx().style.sizes[i], 1) << "size " << i;
    // At half scale the field sits elsewhere, and the sweep inside type_into_row finds it again.
    // Sizes must come back from the defaults rather than from the halved values, which have
    // already lost their rounding.
    type_into_row(UI_SCALE_ROW, "100");
    EXPECT_EQ(ctx().style.scale, 1.0);
    for (size_t i = 0; i < ctx().style.sizes.size(); i++)
        EXPECT_EQ(ctx().style.sizes[i], std::max(1, qui2::default_style.sizes[i])) << "size " << i;
    EXPECT_EQ(ctx().style.font_sizes, qui2::default_style.font_sizes);
}

// The Template Project row is the application's path box: its browse
// button opens the project dialog in the template's folder, and the chosen
// file becomes the template.
TEST_F(Preferences_Window, TheTemplateProjectRowBrowsesFromTheTemplatesFolder) {
    // The script supplies the dialog's answers and records the requests. The installed backend
    // works on this local object, so it is replaced before the test's scope ends.
    platform::Scripted_File_Dialog script;
    script.answers.push_back({"/projects/new base.mrv", true, 0});
    platform::set_file_dialog_backend(platform::scripted_file_dialog_backend(script));
    config.template_project = "/projects/base.mrv";
    qui2::register_application_icons(ctx().icons);
    // Baking prepares the icon table so that quads drawn in a frame can be traced back to icon
    // names. The image itself is not used by the test, which just has to destroy it.
    qui2::Image atlas = qui2::bake_icons(ctx().icons);
    open();
    // Tall enough that the row is in view without scrolling.
    qui2::get_window_by_id(ctx(), qui2::get_id(ctx(), PREFERENCES_TITLE), qui2::Widget_Opt::Closed)->rect.h = 1000;
    frame();
    // This frame is kept because the browse button is found by its drawn icon rather than by
    // cursor; a Hand cursor would match other buttons as well.
    const frame_script::Frame f = d->frame_raw({}, [&](qui2::Context& c) { ui_preferences(c, PREFERENCES_TITLE); });
    qui2::destroy_image(atlas);
    std::vector<frame_script::Icon_Quad> browse;
    for (const frame_script::Icon_Quad& icon : f.icons(&ctx().icons))
        if (icon.name == "open_finder") browse.push_back(icon);
    ASSERT_EQ(browse.size(), 1u) << "one path box in the General section";
    const int32_t x = int32_t(browse[0].rect.x + browse[0].rect.w / 2), y = int32_t(browse[0].rect.y + browse[0].rect.h / 2);
    frame(Input().at(x, y));
    frame(Input().at(x, y));
    // Press and release are separate frames, and the release repeats no position because the mouse
    // has not moved since.
    frame(Input().at(x, y).press());
    frame(Input().release());
    // The default backend goes back in before the assertions, since a fatal one would return early
    // and leave the backend referring to a dead script.
    platform::set_file_dialog_backend({});
    ASSERT_EQ(script.requests.size(), 1u);
    const platform::File_Dialog_Request& asked = script.requests[0];
    EXPECT_EQ(asked.title, "Set Template Project...");
    // The stored path is split after its last slash: "/projects/base.mrv" gives the folder
    // "/projects/", slash included, and the file name "base.mrv".
    EXPECT_EQ(asked.initial_directory, "/projects/");
    EXPECT_EQ(asked.initial_file_name, "base.mrv");
    // A flat list in which the filter's name is followed by its pattern.
    EXPECT_EQ(asked.filters, (std::vector<std::string>{"Mirevale Project", "*.mrv"}));
    EXPECT_EQ(asked.mode, platform::File_Dialog_Mode::Open);
    EXPECT_EQ(config.template_project, "/projects/new base.mrv");
}

TEST_F(Preferences_Window, UserVariablesAreAddedAndDeletedInOrder) {
    config.user_variables = {{"shot", "010"}, {"seq", "a"}, {"take", "3"}};
    open();
    select_section(4);
    // The delete buttons sit at the right end of the rows, one per variable,
    // the last three places of that column.
    const std::vector<qui2::Vec2i> deletes = places(qui2::Mouse_Cursor::Hand, -30);
    ASSERT_GE(deletes.size(), 3u);
    // Counting from the end ignores any other Hand places higher in the column. With three
    // variables, size - 2 is the middle row, "seq".
    click_at(deletes[deletes.size() - 2]);
    ASSERT_EQ(config.user_variables.size(), 2u);
    EXPECT_EQ(config.user_variables[0].name, "shot");
    EXPECT_EQ(config.user_variables[1].name, "take");

    // "Add Variable" is the only button in the name column, below the list.
    const std::vector<qui2::Vec2i> column = places(qui2::Mouse_Cursor::Hand, resolve(160 + 16 + 12 + 40));
    ASSERT_FALSE(column.empty());
    // The sweep runs top down, so the last place is the lowest one, which is the add button
    // beneath the rows. The new variable is appended with empty name and value.
    click_at(column.back());
    ASSERT_EQ(config.user_variables.size(), 3u);
    EXPECT_EQ(config.user_variables[2].name, "");
    EXPECT_EQ(config.user_variables[2].value, "");
    EXPECT_EQ(config.user_variables[1].name, "take");
}

// A variable dragged by its handle below the last row moves to the end;
// the others keep their order.
TEST_F(Preferences_Window, UserVariablesMoveByTheirDragHandles) {
    config.user_variables = {{"shot", "010"}, {"seq", "a"}, {"take", "3"}};
    open();
    select_section(4);
    const std::vector<qui2::Vec2i> rows = places(qui2::Mouse_Cursor::Hand, -30); // the delete buttons
    ASSERT_GE(rows.size(), 3u);
    const qui2::Window* w =
        qui2::get_window_by_id(ctx(), qui2::get_id(ctx(), PREFERENCES_TITLE), qui2::Widget_Opt::Closed);
    const int32_t handle_x = w->rect.x + resolve(160 + 8);
    // The delete buttons serve as a ruler: their heights are the middles of the rows, which gives
    // the y positions for the handles too.
    const qui2::Vec2i first = rows[rows.size() - 3], last = rows.back();
    frame(Input().at(handle_x, first.y));
    frame(Input().press());
    // Six units past the middle of the last row is far enough to mean "after it" rather than
    // "before it".
    frame(Input().at(handle_x, last.y + resolve(6)));
    frame();
    ASSERT_EQ(config.user_variables[0].name, "shot") << "nothing moves while held";
    // The order changes on release. Name and value travel together, so "shot" arrives at the end
    // still holding "010".
    frame(Input().release());
    frame();
    ASSERT_EQ(config.user_variables.size(), 3u);
    EXPECT_EQ(config.user_variables[0].name, "seq");
    EXPECT_EQ(config.user_variables[1].name, "take");
    EXPECT_EQ(config.user_variables[2].name, "shot");
    EXPECT_EQ(config.user_variables[2].value, "010");
}

// The pan sensitivity only applies to the Default mapping: its box is there
// for Default and gone for the other two (a drag box shows no cursor of its
// own, so the widgets are counted by what the mouse hovers, top down).
TEST_F(Preferences_Window, PanSensitivityRowOnlyForTheDefaultMapping) {
    // Counts runs of hovered ids rather than samples: an id is added when it is non-zero and
    // differs from the last one added. One widget spanning ten samples, or interrupted by a gap,
    // therefore counts once.
    auto hovered_widgets = [&] {
        const qui2::Window* w =
            qui2::get_window_by_id(ctx(), qui2::get_id(ctx(), PREFERENCES_TITLE), qui2::Widget_Opt::Closed);
        const int32_t x = w->rect.x + w->rect.w - 120;
        std::vector<uint64_t> ids;
        for (int32_t y = w->rect.y + ctx().style.size(qui2::Size_Id::Title_Height) + 4; y < w->rect.y + w->rect.h;
             y += 2) {
            frame(Input().at(x, y));
            const uint64_t id = ctx().hover_id;
            if (id != 0 && (ids.empty() || ids.back() != id)) ids.push_back(id);
        }
        return ids.size();
    };
    config.camera.control_kind = Camera_Control_Kind::Default;
    open();
    select_section(3);
    // Other widgets in the column are counted as well, so the number serves as a baseline. Hiding
    // the pan row must lower it by exactly one.
    const size_t with_pan = hovered_widgets();
    ASSERT_GE(with_pan, 2u); // orbit and pan at least
    for (Camera_Control_Kind kind : {Camera_Control_Kind::Blender, Camera_Control_Kind::Industry_Compatible}) {
        config.camera.control_kind = kind;
        EXPECT_EQ(hovered_widgets(), with_pan - 1) << int(kind);
    }
    // Returning to Default must bring the row back, so its visibility has to be decided from the
    // current mapping in each frame.
    config.camera.control_kind = Camera_Control_Kind::Default;
    EXPECT_EQ(hovered_widgets(), with_pan);
}

// Rows are per command, not per binding: "zoom-in" has two chords that share one row, joined by
// five spaces. The count of 91 follows the default table and changes when a command is added or
// removed there.
TEST(Shortcut_Editor, ListsEachDefaultCommandOnceWithItsChords) {
    qui2::Shortcuts shortcuts;
    register_default_shortcuts(shortcuts);
    const std::vector<Shortcut_Row> rows = shortcut_editor_rows(shortcuts, "");
    ASSERT_EQ(rows.size(), 91u);
    EXPECT_EQ(rows[0].command, "quit");
    EXPECT_EQ(rows[1].command, "zoom-in");
    EXPECT_EQ(rows[1].chord_text, "Ctrl+=     Ctrl+Keypad_add");
    EXPECT_EQ(rows[2].command, "zoom-out");

    const std::vector<Shortcut_Row> found = shortcut_editor_rows(shortcuts, "toggle-viewport-stats");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].title, "Toggle Viewport Stats");
    // The row carries the matched ranges along with the title, for highlighting the search hit.
    EXPECT_FALSE(found[0].ranges.empty());
    EXPECT_TRUE(shortcut_editor_rows(shortcuts, "no such command here").empty());

    // Removing one command's chords keeps the others in order.
    std::vector<std::string> before;
    for (const auto& b : shortcuts.registered)
        if (b.command != "zoom-in") before.push_back(b.command);
    clear_mapping_for_command(shortcuts, "zoom-in");
    std::vector<std::string> after;
    for (const auto& b : shortcuts.registered) after.push_back(b.command);
    EXPECT_EQ(after, before);
    // A command without chords keeps its row with empty text, so the user can still find it and
    // assign a new one.
    EXPECT_EQ(shortcut_editor_rows(shortcuts, "zoom-in")[0].chord_text, "");

    // The per-command reset brings back exactly the default chords, in order.
    qui2::add_shortcut(shortcuts, "ctrl+=", "quit");
    // "ctrl+=" was just handed to "quit". The reset must take it back from there, or one chord
    // would trigger two commands; "quit" is left with its own Ctrl+Q.
    reset_command_shortcuts(shortcuts, "zoom-in");
    EXPECT_EQ(shortcut_editor_rows(shortcuts, "zoom-in")[0].chord_text, "Ctrl+=     Ctrl+Keypad_add");
    EXPECT_EQ(shortcut_editor_rows(shortcuts, "quit")[0].chord_text, "Ctrl+Q");
}

TEST_F(Preferences_Window, CaptureHoldsTheInputAndTakesTheChordFromItsOwner) {
    // Asks for the save shortcut before drawing the capture window, so the result shows whether
    // the chord still reaches an ordinary command in the same frame.
    auto capture_frame = [&](const Input& in, bool open_now = false) {
        bool saved = false;
        d->frame_raw(in, [&](qui2::Context& c) {
            saved = qui2::shortcut_performed(c, "project-save");
            ui_shortcut_capture_window(c, open_now);
        });
        return saved;
    };
    EXPECT_TRUE(capture_frame(Input().key(Key::S, {Key::Left_Ctrl}))) << "without a capture Ctrl+S saves";
    // The command must be set before the opening frame, as it names the command that will receive
    // the captured chord.
    preferences_state().capture_command = "quit";
    capture_frame({}, true);
    EXPECT_FALSE(capture_frame(Input().key(Key::S, {Key::Left_Ctrl}))) << "the chord does not fire while captured";
    const qui2::Window* w = qui2::get_window_by_id(ctx(), qui2::get_id(ctx(), CAPTURE_WINDOW_NAME), qui2::Widget_Opt::Closed);
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->open) << "the first stroke ends the capture";
    const auto rows = shortcut_editor_rows(ctx().io.shortcuts, "");
    auto chords = [&](std::string_view command) {
        for (const Shortcut_Row& r : rows)
            if (r.command == command) return r.chord_text;
        // "?" means the command has no row at all, which differs from an empty string, a row
        // without chords.
        return std::string("?");
    };
    // The captured chord is added after the existing ones, and its former owner loses it, so a
    // chord belongs to one command at a time.
    EXPECT_EQ(chords("quit"), "Ctrl+Q     Ctrl+S");
    EXPECT_EQ(chords("project-save"), "");
    capture_frame({});
    EXPECT_FALSE(capture_frame(Input().key(Key::S, {Key::Left_Ctrl}))) << "Ctrl+S now quits";

    // Escape is captured like any other key.
    preferences_state().capture_command = "search";
    capture_frame({}, true);
    capture_frame(Input().key(Key::Escape));
    // Escape does not cancel the capture here; it is appended to the command's chords.
    EXPECT_EQ(shortcut_editor_rows(ctx().io.shortcuts, "search")[0].chord_text, "Ctrl+F     Escape");
}

TEST_F(Preferences_Window, ResetAllShortcutsAsksThenRestoresTheDefaultTable) {
    qui2::Shortcuts& shortcuts = ctx().io.shortcuts;
    // Makes the table differ from the defaults twice: "quit" loses its own chord, and Ctrl+S is
    // bound to it while "project-save" still has it too.
    clear_mapping_for_command(shortcuts, "quit");
    qui2::add_shortcut(shortcuts, "ctrl+s", "quit");
    ask_reset_shortcuts();
    const Dialog& dialog = pending_dialog();
    EXPECT_EQ(dialog.title, "Reset To Default");
    EXPECT_EQ(dialog.message, "Are you sure you want to reset all the keyboard shortcuts to the defaults?");
    EXPECT_EQ(dialog.detail, "This will remove all your custom keyboard shortcuts.");
    EXPECT_EQ(dialog.buttons, (std::vector<std::string>{"Confirm", "Cancel"}));
    const size_t customised = shortcuts.registered.size();
    // The answer is the button's index in the dialog's list: 1 is Cancel and 0 is Confirm.
    ASSERT_TRUE(answer_dialog(1));
    EXPECT_EQ(shortcuts.registered.size(), customised) << "Cancel changes nothing";

    ask_reset_shortcuts();
    ASSERT_TRUE(answer_dialog(0));
    // Fatal, because the loop below indexes both tables by the same i.
    ASSERT_EQ(shortcuts.registered.size(), default_shortcuts.size());
    // Compares position by position, so the order has to be restored as well as the contents. The
    // table holds chords as text, which is parsed here to compare key strokes.
    for (size_t i = 0; i < default_shortcuts.size(); i++) {
        EXPECT_EQ(shortcuts.registered[i].command, default_shortcuts[i].command) << i;
        EXPECT_EQ(shortcuts.registered[i].key_stroke, qui2::parse_key_stroke(default_shortcuts[i].chord).stroke) << i;
    }
}

TEST(Preferences_Camera, ResetRestoresEverySettingAndTheRunningState) {
    Camera_Control_Settings camera;
    camera.control_kind = Camera_Control_Kind::Blender;
    camera.invert_mouse_y = true;
    camera.orbit_sensitivity_degrees = 3;
    camera.pan_sensitivity = 50;
    camera.zoom_axis = Camera_Zoom_Axis::Horizontal;
    camera.zoom_invert_direction_mouse = camera.zoom_invert_direction_wheel = true;
    // The speed is a value of the running camera rather than a preference, and the reset has to
    // bring it to 0 too.
    camera.move_speed = 4;
    reset_camera_settings(camera);
    EXPECT_EQ(camera.control_kind, Camera_Control_Kind::Default);
    EXPECT_FALSE(camera.invert_mouse_y);
    EXPECT_EQ(camera.orbit_sensitivity_degrees, 0.4);
    EXPECT_EQ(camera.pan_sensitivity, 10.0);
    EXPECT_EQ(camera.zoom_axis, Camera_Zoom_Axis::Vertical);
    EXPECT_FALSE(camera.zoom_invert_direction_mouse);
    EXPECT_FALSE(camera.zoom_invert_direction_wheel);
    EXPECT_EQ(camera.move_speed, 0.0);
}

TEST(Preferences_Config, EditedSettingsSurviveConfigIniAndVariablesReachFileNames) {
    const std::string path = ::testing::TempDir() + "mv_preferences_config.ini";
    Config out;
    // The file combines two records: Config for the application's settings and Config_Host for the
    // scale, the mouse emulation and the shortcuts. Both are passed to the save and to the load.
    Config_Host host;
    out.vsync = true;
    out.unlit = true;
    out.frame_limit = 30;
    out.max_undo_history = 2048;
    out.recovery_autosave_interval = 120;
    out.manip_scale = 150;
    out.template_project = "/projects/template.mrv";
    out.post_export_command = "notify-send done";
    out.enable_midi_support = true;
    out.midi_port = 1;
    out.camera.control_kind = Camera_Control_Kind::Industry_Compatible;
    out.camera.orbit_sensitivity_degrees = 1.5;
    out.camera.zoom_invert_direction_wheel = true;
    out.user_variables = {{"shot", "010"}, {"seq", "a"}, {"take", "3"}};
    // As the editor leaves them: the second deleted, then the last moved to the front.
    out.user_variables.erase(out.user_variables.begin() + 1);
    // After the erase the list is shot, take; rotating by one makes it take, shot. The order read
    // back must be this one, so a loader that sorted by name would fail.
    std::rotate(out.user_variables.begin(), out.user_variables.begin() + 1, out.user_variables.end());
    host.use_middle_click_emulation = false;
    host.ui_scale = 1.5;
    host.shortcuts = {{"Ctrl+S", "quit"}};
    ASSERT_TRUE(save_config(out, host, path));

    Config in;
    // Fresh objects, so a setting that was not read from the file would show its default instead
    // of the value saved above.
    Config_Host read_host;
    load_config(in, read_host, path);
    EXPECT_TRUE(in.vsync);
    EXPECT_TRUE(in.unlit);
    EXPECT_EQ(in.frame_limit, 30);
    EXPECT_EQ(in.max_undo_history, 2048);
    EXPECT_EQ(in.recovery_autosave_interval, 120);
    EXPECT_EQ(in.manip_scale, 150);
    EXPECT_EQ(in.template_project, "/projects/template.mrv");
    EXPECT_EQ(in.post_export_command, "notify-send done");
    EXPECT_TRUE(in.enable_midi_support);
    EXPECT_EQ(in.midi_port, 1);
    EXPECT_EQ(in.camera.control_kind, Camera_Control_Kind::Industry_Compatible);
    EXPECT_EQ(in.camera.orbit_sensitivity_degrees, 1.5);
    EXPECT_TRUE(in.camera.zoom_invert_direction_wheel);
    EXPECT_FALSE(read_host.use_middle_click_emulation);
    EXPECT_EQ(read_host.ui_scale, 1.5);
    ASSERT_EQ(read_host.shortcuts.size(), 1u);
    EXPECT_EQ(read_host.shortcuts[0].command, "quit");
    ASSERT_EQ(in.user_variables.size(), 2u);
    EXPECT_EQ(in.user_variables[0].name, "take");
    EXPECT_EQ(in.user_variables[1].name, "shot");

    Filename_Environment environment;
    environment.user_variables = in.user_variables;
    // Variables are looked up by name, so their order plays no part here: $(shot) becomes 010 and
    // $(take) becomes 3, giving "exports/010_t3.png".
    EXPECT_EQ(interpolate_filename("exports/$(shot)_t$(take).png", -1, {}, environment), "exports/010_t3.png");
    std::remove(path.c_str());
}

} // namespace
