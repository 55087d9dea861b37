// Reorderable lists through scripted frames: drags between the items of
// [A, B, C], the gaps that change nothing, clicks, the insertion line, and
// moves with indices outside the array.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame_script.h"
#include "qui2/layout.h"
#include "qui2/reorderable/reorderable.h"

namespace {

using namespace qui2;
using frame_script::Driver;
using frame_script::Frame;
using frame_script::Input;

// Items 100 x 20 at y = 0, 30, 60 (10 px apart).
struct Reorder_Test : testing::Test {
    Driver d;
    std::vector<std::string> items{"A", "B", "C"};

    // Lays out one row per string, then lets a finished drag reorder items. The pointer position
    // and the button state carry over in d between calls, so a drag is played as separate calls:
    // move, press, move, release.
    Frame frame(const Input& in) {
        return d.frame(in, [&](Context& c) {
            push_size(c, Size_Id::Spacing_Y, -10);
            layout_row(c, {100}, {20});
            reorderable_begin(c, "list");
            for (size_t i = 0; i < items.size(); i++) {
                // reorderable_item is given neither a rectangle nor an index, so it has to be
                // called once per element, in order, right after the layout_next that places the
                // row.
                layout_next(c);
                reorderable_item(c);
            }
            move_element(c, &items);
            pop_size(c);
        });
    }
};

TEST_F(Reorder_Test, DragsBetweenTheItems) {
    struct Case {
        const char* name;
        int32_t press_y, release_y;
        std::vector<std::string> after;
        bool line; // shown while held over the release point
    };
    // The rows have their middles at y = 10, 40 and 70, and these decide the gap. A release at 75
    // is past 70, so item 0 goes behind the last one: B, C, A. A release at 20 lies between 10 and
    // 40, the gap just before item 1, so item 1 stays put and no line is shown.
    const Case cases[] = {
        {"0 below the middle of 2", 5, 75, {"B", "C", "A"}, true},
        {"0 far below the list", 5, 500, {"B", "C", "A"}, true},
        {"2 above the middle of 0", 65, 3, {"C", "A", "B"}, true},
        {"1 between the middles of 0 and 2", 35, 20, {"A", "B", "C"}, false},
        {"1 just above the middle of 2", 35, 69, {"A", "B", "C"}, false},
        {"a click", 35, 35, {"A", "B", "C"}, false},
        {"a press in the lower half is the gap after it", 15, 15, {"A", "B", "C"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        items = {"A", "B", "C"};
        frame(Input().at(10, c.press_y));
        frame(Input().press());
        Frame held = frame(Input().at(10, c.release_y));
        size_t accent = 0;
        for (const auto& p : held.rects())
            if (p.color == d.ctx->style.color(Color_Id::Accent)) accent++;
        EXPECT_EQ(accent, c.line ? 1u : 0u);
        EXPECT_EQ(items, (std::vector<std::string>{"A", "B", "C"})) << "nothing moves while held";
        frame(Input().release());
        EXPECT_EQ(items, c.after);
    }
}

TEST_F(Reorder_Test, TheLineAfterTheLastItemSitsHalfASpacingBelowIt) {
    frame(Input().at(10, 5));
    frame(Input().press());
    Frame held = frame(Input().at(10, 300));
    const Color accent = d.ctx->style.color(Color_Id::Accent);
    std::vector<Rect_F> lines;
    for (const auto& p : held.rects())
        if (p.color == accent) lines.push_back(p.rect);
    ASSERT_EQ(lines.size(), 1u);
    const int32_t t = resolve_unit(*d.ctx, 2);
    // The last row ends at 60 + 20 = 80, and half of the 10 px spacing puts the line's centre at
    // 85. A thickness of 2 would give a top edge of 84.
    EXPECT_EQ(lines[0], (Rect_F{0, float(80 + 10 / 2 - t / 2), 100, float(t)}));
    frame(Input().release());
}

TEST(Reorder, MovesOutsideTheArrayAreRefused) {
    struct Case {
        int64_t from, to;
        bool ok;
        std::vector<int> after;
    };
    // The target counts gaps, not elements: three elements have gaps 0 to 3, so 3 is valid as a
    // target but not as a source.
    const Case cases[] = {
        {0, 3, true, {2, 3, 1}},
        {2, 0, true, {3, 1, 2}},
        {-1, 0, false, {1, 2, 3}},
        {3, 0, false, {1, 2, 3}},
        {0, 4, false, {1, 2, 3}},
        {1, -5, false, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        std::vector<int> v{1, 2, 3};
        EXPECT_EQ(apply_move(v, c.from, c.to), c.ok) << c.from << " -> " << c.to;
        EXPECT_EQ(v, c.after);
    }
}

} // namespace
