// Selection sets driven through scripted frames: clicks with and without
// Ctrl, box drags replacing or toggling, edge contact, and items that were
// not drawn leaving the selection.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "frame_script.h"
#include "qui2/control.h"
#include "qui2/layout.h"
#include "qui2/selection/selection.h"

namespace {

using namespace qui2;
using frame_script::Driver;
using frame_script::Input;

using Selection = Item_Selection<char>;

// Items A, B, C in rows 100 px wide and 20 px high, 10 px apart.
struct Selection_Test : testing::Test {
    Driver d;
    Selection sel;
    std::string drawn = "ABC";

    // begin_items has to precede the first item and purge_untouched_items has to follow the last,
    // because a key without an update_item in between is dropped from the selection. update_item
    // is given no rectangle, so it comes right after the get_control for the same key.
    void frame(const Input& in) {
        d.frame(in, [&](Context& c) {
            push_size(c, Size_Id::Spacing_Y, -10);
            layout_row(c, {100}, {20});
            begin_items(c, sel);
            for (char key : drawn) {
                get_control(c, std::string(1, key));
                update_item(c, sel, key);
            }
            purge_untouched_items(sel);
            pop_size(c);
        });
    }
    // Copies the keys into an ordered set, so the comparisons do not depend on how the selection
    // stores them.
    std::set<char> selected() const {
        std::set<char> out;
        for (const auto& [k, _] : sel.selected) out.insert(k);
        return out;
    }
    // Writes the selection directly, without a click or a frame. Clearing first keeps the result
    // of one case out of the next.
    void preselect(std::string_view keys) {
        sel.selected.clear();
        for (char k : keys) select(sel, k);
    }
};

TEST_F(Selection_Test, Clicks) {
    struct Case {
        const char* name;
        const char* before;
        char item;
        std::vector<Key> mods;
        Mouse_Button button;
        std::set<char> after;
    };
    using K = Key;
    const Case cases[] = {
        {"plain click selects it alone", "AB", 'C', {}, Mouse_Button::Left, {'C'}},
        {"Ctrl+click adds", "AB", 'C', {K::Left_Ctrl}, Mouse_Button::Left, {'A', 'B', 'C'}},
        {"Ctrl+click on a selected item removes it", "AB", 'A', {K::Left_Ctrl}, Mouse_Button::Left, {'B'}},
        {"a press on a selected item keeps the selection", "AB", 'A', {}, Mouse_Button::Left, {'A', 'B'}},
        {"a right press on a selected item keeps it too", "AB", 'B', {}, Mouse_Button::Right, {'A', 'B'}},
        {"a right press on another selects it alone", "AB", 'C', {}, Mouse_Button::Right, {'C'}},
        {"Shift+click selects alone", "AB", 'C', {K::Left_Shift}, Mouse_Button::Left, {'C'}},
        {"Ctrl+Shift counts as no modifier", "AB", 'C', {K::Left_Ctrl, K::Left_Shift}, Mouse_Button::Left, {'C'}},
        {"Ctrl+Shift on a selected item keeps it", "AB", 'A', {K::Left_Ctrl, K::Left_Shift}, Mouse_Button::Left,
         {'A', 'B'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        preselect(c.before);
        // Reset per case, so the check after the press can only pass if this press set the flag.
        sel.item_clicked = false;
        // Two frames: a widget drawn earlier takes the hover a frame late.
        frame(Input().at(10, 30 * (c.item - 'A') + 5));
        frame(Input());
        Input in;
        for (Key m : c.mods) in.key_down(m);
        frame(in.press(c.button));
        EXPECT_TRUE(sel.item_clicked);
        Input up;
        up.release(c.button);
        // The driver outlives the case, so a modifier left down would still be held in the next
        // one.
        for (Key m : c.mods) up.key_up(m);
        frame(up);
        EXPECT_EQ(selected(), c.after);
    }
}

TEST_F(Selection_Test, BoxDrags) {
    struct Case {
        const char* name;
        const char* before;
        Rect box;
        bool ctrl;
        std::set<char> after;
    };
    // The rows cover y 0 to 20, 30 to 50 and 60 to 80. The first box spans y 35 to 75 and so meets
    // B and C. With Ctrl and a start of A and B, it turns B off and C on, which leaves A and C.
    const Case cases[] = {
        {"a plain box selects exactly what it covers", "A", {50, 35, 200, 40}, false, {'B', 'C'}},
        {"a Ctrl box toggles against the start", "AB", {50, 35, 200, 40}, true, {'A', 'C'}},
        {"touching an edge is no overlap", "", {100, 0, 50, 100}, false, {}},
        {"one pixel in is", "", {99, 0, 50, 21}, false, {'A'}},
        {"touching the bottom edge is no overlap", "", {0, 20, 50, 10}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        preselect(c.before);
        sel.box_active = false;
        // A frame with no box active and the pointer off the rows separates the cases, so each
        // drag begins from the preselected keys.
        frame(Input().at(500, 500));
        sel.box = c.box;
        sel.box_active = true;
        frame(c.ctrl ? Input().key_down(Key::Left_Ctrl) : Input());
        EXPECT_EQ(selected(), c.after) << "while dragging";
        // Ctrl goes up while the box is still active, yet the expected set stays the same. A
        // second frame over the same box must neither toggle B back on nor fall back to replacing
        // the selection.
        frame(c.ctrl ? Input().key_up(Key::Left_Ctrl) : Input());
        sel.box_active = false;
        frame(Input());
        EXPECT_EQ(selected(), c.after) << "after the drag";
    }
}

TEST_F(Selection_Test, ItemsNotDrawnLeaveTheSelection) {
    preselect("ABC");
    // C moves up into the second row here but stays selected, since items are tracked by key and
    // not by position.
    drawn = "AC";
    frame(Input());
    EXPECT_EQ(selected(), (std::set<char>{'A', 'C'}));
}

} // namespace
