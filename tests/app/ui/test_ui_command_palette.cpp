// The pick lists: ranking and keyboard selection, the palette window in
// headless frames (typing, Enter, Escape, no matches), the Command Palette's
// items and the Parameter Palette's items and pick.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "qui2/driver_fixture.h"
#include "qui2/frame_script.h"
#include "app/core/config.h"
#include "app/core/default_project.h"
#include "app/core/ui_state.h"
#include "app/ui/default_shortcuts.h"
#include "app/ui/parameters/ui_parameters.h"
#include "app/ui/ui_command_palette.h"
#include "graph/graph.h"
#include "graph/registry.h"
#include "qui2/control.h"
#include "qui2/shortcuts.h"
#include "qui2/window.h"

namespace {

using namespace app;
using frame_script::Input;
using qui2::Key;

// A match points at its item, so the list that was ranked must outlive the matches; the tests keep
// it in a named vector for that.
std::vector<std::string> labels_of(const std::vector<Palette_Match>& matches) {
    std::vector<std::string> out;
    for (const Palette_Match& m : matches) out.push_back(m.item->label);
    return out;
}

TEST(Palette_Ranking, EmptyQueryKeepsTheCallersOrderAndAQueryRanksByScore) {
    const std::vector<Palette_Item> items = {{"Quit", {}, nullptr}, {"Hard Reset", {}, nullptr},
                                             {"Reset", {}, nullptr}, {"Open Preferences", {}, nullptr}};
    EXPECT_EQ(labels_of(rank_palette_items(items, "")),
              (std::vector<std::string>{"Quit", "Hard Reset", "Reset", "Open Preferences"}));
    // Reset overtakes Hard Reset although it comes later in the list. Open Preferences is found
    // because r, e and s occur in it in that order, with other letters between them.
    const std::vector<Palette_Match> res = rank_palette_items(items, "res");
    ASSERT_EQ(labels_of(res), (std::vector<std::string>{"Reset", "Hard Reset", "Open Preferences"}));
    EXPECT_EQ(res[0].score, 28);
    // A negative score is still a match. Only an item that does not match at all, such as Quit
    // here, is left out.
    EXPECT_EQ(res[1].score, -31);
    EXPECT_TRUE(rank_palette_items(items, "zzz").empty());
}

TEST(Palette_Selection, WrapsAtBothEndsAndIsSafeWithNoMatches) {
    struct Case {
        int64_t selected, count;
        bool down, up;
        int64_t expected;
    };
    // Down beyond the last row gives 0, and Up beyond either end gives count - 1. So 7 of 3 moves
    // to 6, which is past the end, and becomes 2. With an empty list count - 1 is -1, the value
    // for no selected row.
    const Case cases[] = {
        {2, 3, true, false, 0},   // Down on the last row selects the first
        {0, 3, false, true, 2},   // Up on the first selects the last
        {1, 3, true, false, 2},
        {1, 3, true, true, 1},    // both: Down first, then Up
        {7, 3, false, true, 2},   // a selection past a shrunken list
        {0, 0, true, false, 0},   // no matches: nothing divides by the count
        {0, 0, false, true, -1},  // Up leaves no row selected
        {-1, 0, false, true, -1},
        {-1, 0, true, false, 0},
    };
    for (const Case& c : cases) {
        Palette_State state;
        state.selected = c.selected;
        move_palette_selection(state, c.count, c.down, c.up);
        EXPECT_EQ(state.selected, c.expected) << c.selected << " of " << c.count;
        // Asked for after each move, even in an empty list, so the window brings the row into view
        // the next time it has one.
        EXPECT_TRUE(state.scroll_to_selected);
    }
}

struct Palette_Window : driver_fixture::Driver_Test {
    // Hard Reset stands before Reset on purpose: a pick of Reset for "res" then proves that the
    // ranking decided and not the order of the list.
    std::vector<Palette_Item> items = {{"Hard Reset", "Ctrl+R", nullptr}, {"Reset", "R", nullptr},
                                       {"Quit", "Ctrl+Q", nullptr}};
    // Draws the palette for one frame and hands out what was chosen in it. The palette must have
    // been opened before, or the result stays empty.
    Palette_Result frame(std::string_view name, const Input& in = {}) {
        Palette_Result result;
        d->frame_raw(in, [&](qui2::Context& c) { result = ui_palette_window(c, name, items, "Search"); });
        return result;
    }
    // Opening takes a frame of its own in which the palette is not drawn; the next call of frame
    // draws it for the first time.
    void open(std::string_view name) {
        d->frame_raw({}, [&](qui2::Context& c) { qui2::open_window(c, name); });
    }
    // A window that was never made gives a null pointer and counts as closed.
    bool is_open(std::string_view name) {
        qui2::Window* w = qui2::get_window_by_id(ctx(), qui2::get_id(ctx(), name), qui2::Widget_Opt::Closed);
        return w && w->open;
    }
    // Rebuilds the id under which the palette keeps its state. The prefix must stay the same as in
    // the palette's own code, or the tests would read a different object from the one the window
    // uses.
    Palette_State& state(std::string_view name) {
        return *qui2::get_state_object<Palette_State>(ctx(), qui2::get_id(ctx(), "#palette_state_" + std::string(name)))
                    .first;
    }
};

TEST_F(Palette_Window, TypingFocusesTheBoxAndEnterChoosesTheBestMatch) {
    EXPECT_FALSE(frame("Command Palette").chosen) << "a closed palette draws nothing";
    open("Command Palette");
    // A frame without input, so that the newly opened palette has been drawn once before any text
    // arrives.
    EXPECT_FALSE(frame("Command Palette").chosen);
    EXPECT_FALSE(frame("Command Palette", Input().type("res")).chosen) << "typing goes into the box at once";
    EXPECT_EQ(state("Command Palette").query, "res");
    EXPECT_EQ(state("Command Palette").selected, 0) << "typing selects the first row";
    const Palette_Result pick = frame("Command Palette", Input().key(Key::Return));
    ASSERT_TRUE(pick.chosen);
    EXPECT_EQ(pick.item.label, "Reset");
    EXPECT_FALSE(is_open("Command Palette")) << "a pick closes the palette";
    // The palette keeps an open flag in its state besides the window's own. That flag is checked
    // only after one more draw, in which the palette can notice that its window has closed.
    frame("Command Palette");
    EXPECT_FALSE(state("Command Palette").open);

    // Reopened, the query is still there and Down then Enter picks the second row.
    open("Command Palette");
    frame("Command Palette");
    EXPECT_EQ(state("Command Palette").query, "res");
    // The kept query still ranks Reset first and Hard Reset second. The selection is on row 0, so
    // a single Down reaches the second.
    frame("Command Palette", Input().key(Key::Down));
    const Palette_Result second = frame("Command Palette", Input().key(Key::Return));
    ASSERT_TRUE(second.chosen);
    EXPECT_EQ(second.item.label, "Hard Reset");
}

TEST_F(Palette_Window, WithNoMatchesTheKeysChooseNothingAndEscapeCloses) {
    open("Parameter Palette");
    frame("Parameter Palette");
    frame("Parameter Palette", Input().type("zzz"));
    // With no rows, Up leaves the selection at -1 and Down at 0. The order of the keys makes
    // Return arrive once with each of these values, and neither may be used as an index into the
    // empty list.
    for (Key k : {Key::Up, Key::Down, Key::Return, Key::Up, Key::Return})
        EXPECT_FALSE(frame("Parameter Palette", Input().key(k)).chosen);
    EXPECT_TRUE(is_open("Parameter Palette"));
    frame("Parameter Palette", Input().key(Key::Escape));
    EXPECT_FALSE(is_open("Parameter Palette"));
}

// The palette is 600 x 500 and centred; what lies behind it is dimmed over
// the whole main window, not only over a palette-sized patch in its corner.
TEST_F(Palette_Window, IsCentredAndDimsTheWholeWindow) {
    open("Command Palette");
    frame_script::Frame f;
    // Past the fade-in.
    for (int i = 0; i < 20; i++)
        f = d->frame_raw({}, [&](qui2::Context& c) { ui_palette_window(c, "Command Palette", items, "Search"); });
    qui2::Window* w = qui2::get_window_by_id(ctx(), qui2::get_id(ctx(), "Command Palette"), qui2::Widget_Opt::Closed);
    ASSERT_NE(w, nullptr);
    // In a window of 800 x 600 the centred corner is (800 - 600) / 2 = 100 and (600 - 500) / 2 =
    // 50.
    EXPECT_EQ(w->rect, (qui2::Rect{100, 50, 600, 500}));
    const qui2::Color dim = ctx().style.color(qui2::Color_Id::Modal_Background);
    // Each rectangle in the dimming colour must cover the whole window. The flag records that
    // there was at least one, since the loop alone would also pass with none.
    bool whole = false;
    for (const auto& p : f.rects())
        if (p.color == dim) {
            EXPECT_EQ(p.rect, (qui2::Rect_F{0, 0, 800, 600}));
            whole = true;
        }
    EXPECT_TRUE(whole) << "nothing was dimmed";
}

// Every command a user gives can be found: the 90 of the default table
// (less the palette's own) in table order, then the 30 without a default
// chord less the 4 the program posts for itself, "toggle-debug" only with
// the debug setting.
TEST(Command_Palette_Items, EveryCommandWithItsCurrentChord) {
    frame_script::Driver d;
    qui2::Shortcuts& shortcuts = d.ctx->io.shortcuts;
    register_default_shortcuts(shortcuts);
    qui2::add_shortcut(shortcuts, "ctrl+shift+q", "quit"); // a second chord: the first stays shown
    qui2::add_shortcut(shortcuts, "ctrl+y", "undo");       // taken from "redo", which keeps ctrl+shift+z
    qui2::add_shortcut(shortcuts, "f9", "toggle-profiler"); // as config.ini may bind it
    // Takes away every chord of "copy". The command must still be listed, so the items cannot be
    // built from the registered shortcuts alone.
    std::erase_if(shortcuts.registered, [](const qui2::Shortcut_Item& i) { return i.command == "copy"; });

    const std::vector<Palette_Item> items = command_palette_items(*d.ctx);
    // 121 - 1 - 4 - 1 = 115; with the debug setting the last one comes back, which gives 116.
    ASSERT_EQ(items.size(), 115u) << "121 commands less the palette's own, 4 internal and the debug toggle";
    EXPECT_EQ(command_palette_items(*d.ctx, true).size(), 116u);
    std::vector<std::string_view> commands;
    // The data pointer has no type, and each list stores something else behind it: a string view
    // here, a Parameter_Pick or a string in the other palettes. The cast must fit the function
    // that built the items.
    for (const Palette_Item& item : items) commands.push_back(*static_cast<const std::string_view*>(item.data));
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "open-command-palette"), 0);
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "toggle-debug"), 0);
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "zoom-in"), 1);
    EXPECT_EQ(commands.front(), "quit") << "default-table order";
    // Goes through the whole command index: an internal command must be missing and any other must
    // occur exactly once. The two skipped here are checked by themselves above.
    for (const Command_Entry& entry : command_index) {
        if (entry.command == "open-command-palette" || entry.command == "toggle-debug") continue;
        EXPECT_EQ(std::count(commands.begin(), commands.end(), entry.command), entry.internal ? 0 : 1)
            << entry.command;
    }
    for (const char* internal : {"ui-profiler-up-parent", "search-section", "force-play", "force-quit"})
        EXPECT_EQ(std::count(commands.begin(), commands.end(), internal), 0) << internal;
    // Fixes the border between the two groups: the first 90 items have a row in the default table
    // and no later one does.
    for (size_t i = 0; i < commands.size(); i++) {
        const bool in_table = std::any_of(default_shortcuts.begin(), default_shortcuts.end(),
                                          [&](const Default_Shortcut& row) { return row.command == commands[i]; });
        EXPECT_EQ(in_table, i < 90) << "the table's first: " << commands[i];
    }
    // The commands were collected from the items in order, so one index serves both lists. An
    // unknown command gives an empty item.
    auto item_of = [&](std::string_view command) {
        for (size_t i = 0; i < commands.size(); i++)
            if (commands[i] == command) return items[i];
        return Palette_Item{};
    };
    EXPECT_EQ(item_of("quit").label, "Quit");
    EXPECT_EQ(item_of("quit").shortcut, "Ctrl+Q");
    EXPECT_EQ(item_of("zoom-in").shortcut, "Ctrl+=");
    EXPECT_EQ(item_of("redo").shortcut, "Ctrl+Shift+Z");
    EXPECT_EQ(item_of("copy").shortcut, "") << "an unbound command is still listed";
    // Needed besides the check for an empty chord, which a missing item would pass too.
    EXPECT_EQ(item_of("copy").label, "Copy");
    EXPECT_EQ(item_of("toggle-profiler").label, "Toggle Profiler");
    EXPECT_EQ(item_of("toggle-profiler").shortcut, "F9");
    EXPECT_EQ(item_of("camera_move_forward").label, "Camera Move Forward");
    EXPECT_EQ(item_of("camera_move_forward").shortcut, "");

    // What a user looking for the profiler finds first.
    const std::vector<Palette_Match> found = rank_palette_items(items, "profiler");
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found[0].item->label, "Toggle Profiler");
}

TEST(Parameter_Palette, ItemsNameNodesAndParametersAndAPickMakesTheNodeCurrent) {
    // The registry is global and filled once per process, so an earlier test may have done it
    // already.
    if (!graph::global_registry().completed) graph::init_registry();
    Project_Load load = load_default_project();
    ASSERT_NE(load.project, nullptr);
    graph::Graph_Context& graph = *load.project->graph;
    // Two nodes are needed: one loses its name and the other gets one, to cover both ways of
    // labelling.
    ASSERT_GE(graph.nodes.size(), 2u);
    graph::Node* unnamed = graph.nodes[0];
    unnamed->label.clear();
    graph::Node* named = graph.nodes[1];
    named->label = "My Node";

    // There is one record for each item, and the items' data leads to them. The vector must
    // therefore outlive the items and must not be changed while they are in use.
    std::vector<Parameter_Pick> records;
    const std::vector<Palette_Item> items = parameter_palette_items(graph, records);
    ASSERT_EQ(items.size(), records.size());
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items[0].label, unnamed->info->label) << "a node without a name goes by its type's label";
    // The value -1 stands for the node itself; parameters count from 0.
    EXPECT_EQ(static_cast<const Parameter_Pick*>(items[0].data)->parameter, -1);
    const std::string sep = " \u203A ";
    size_t parameters = 0;
    for (const Palette_Item& item : items) {
        const auto* pick = static_cast<const Parameter_Pick*>(item.data);
        if (pick->parameter < 0) continue;
        parameters++;
        // Repeats the naming rule to get the expected prefix: the node's own name, or its type's
        // label when that is empty.
        const std::string name = pick->node->label.empty() ? pick->node->info->label : pick->node->label;
        // Searching backwards from position 0 can only match at the very start, so this tests for
        // a prefix.
        EXPECT_EQ(item.label.rfind(name + sep, 0), 0u) << item.label;
        const std::string& parameter_label = pick->node->info->parameters[size_t(pick->parameter)].label;
        EXPECT_TRUE(item.label.ends_with(sep + parameter_label)) << item.label;
    }
    // Without this the loop would also pass if no parameter were listed at all.
    EXPECT_GT(parameters, 0u);

    // The pick of a parameter of the named node.
    const Parameter_Pick* target = nullptr;
    // The loop does not stop at the first hit, so the target is the last parameter of the named
    // node.
    for (const Parameter_Pick& p : records)
        if (p.node == named && p.parameter >= 0) target = &p;
    ASSERT_NE(target, nullptr);
    frame_script::Driver d;
    parameter_highlight = {};
    // Read before the pick, because the pick may raise it.
    const int32_t top = graph.top_z_index;
    d.frame_raw({}, [&](qui2::Context& c) { apply_parameter_pick(c, graph, *target); });
    EXPECT_EQ(graph.selected_node_id, named->id);
    // The node's z index is read after the pick. If it still equals the old top, the node was in
    // front already and the top must not have moved; otherwise both went up by one, for example
    // from 4 to 5.
    EXPECT_EQ(graph.top_z_index, named->z_index == top ? top : top + 1);
    EXPECT_EQ(named->z_index, graph.top_z_index) << "the node comes to the front";
    EXPECT_TRUE(parameter_highlight.scroll_pending);
    EXPECT_EQ(parameter_highlight.parameter_index, target->parameter);
    EXPECT_EQ(parameter_highlight.start_time, d.ctx->current_time);
    bool posted = false;
    // Asked in the next frame, so the posted command must outlast the frame in which it was
    // posted.
    d.frame_raw({}, [&](qui2::Context& c) { posted = qui2::shortcut_performed(c, "switch-tab-to-parameters"); });
    EXPECT_TRUE(posted);

    // The node itself: no highlight asked for.
    parameter_highlight = {};
    // The highlight was cleared just before, so a pending scroll here could only come from this
    // pick and not from the earlier one.
    d.frame_raw({}, [&](qui2::Context& c) { apply_parameter_pick(c, graph, {unnamed, -1}); });
    EXPECT_EQ(graph.selected_node_id, unnamed->id);
    EXPECT_FALSE(parameter_highlight.scroll_pending);
    // The nodes go with the project, so this comes last. The records still hold pointers to them,
    // which are not read again.
    delete_project(load.project);
}

TEST(Project_Palette, RecentProjectsNewestFirstByFileName) {
    Config config;
    // The list is stored oldest first and shown reversed. The label is the last part of the path,
    // with both kinds of slash as separators and a slash at the end ignored, so "/b/new.mrv/"
    // gives "new.mrv".
    config.recent_projects = {"/a/old.mrv", "C:\\shots\\mid.mrv", "/b/new.mrv/"};
    const std::vector<Palette_Item> items = project_palette_items(config);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].label, "new.mrv");
    EXPECT_EQ(items[1].label, "mid.mrv");
    EXPECT_EQ(items[2].label, "old.mrv");
    // Only the label is shortened; the data keeps the path exactly as it was stored, with its last
    // slash.
    EXPECT_EQ(*static_cast<const std::string*>(items[0].data), "/b/new.mrv/");
}

} // namespace
