// Popups, tooltips and submenus: placement, wrapping, keep rules, and whole
// frames of opening and closing.

#include <gtest/gtest.h>

#include "qui2/popup.h"

namespace {

using namespace qui2;

TEST(Popup_Placement, TooltipsSitBesideTheWidgetAndFlipAtTheEdges) {
    const Rect bounds{0, 0, 800, 600};
    const Vec2i size{100, 30};
    const int32_t gap = 10;
    struct Case {
        const char* what;
        Rect widget;
        bool right;
        Vec2i pos;
        Widget_Opt tail;
    } cases[] = {
        {"above", {300, 200, 60, 20}, false, {280, 160}, Widget_Opt::Tail_Bottom},
        {"near the top: below", {300, 20, 60, 20}, false, {280, 50}, Widget_Opt::Tail_Top},
        {"exactly fits above", {300, 40, 60, 20}, false, {280, 0}, Widget_Opt::Tail_Bottom},
        {"right", {300, 200, 60, 20}, true, {370, 195}, Widget_Opt::Tail_Left},
        {"near the right edge: left", {650, 200, 60, 20}, true, {540, 195}, Widget_Opt::Tail_Right},
        {"exactly fits right", {630, 200, 60, 20}, true, {700, 195}, Widget_Opt::Tail_Left},
        {"odd halves truncate toward zero", {300, 200, 61, 21}, false, {281, 160}, Widget_Opt::Tail_Bottom},
    };
    for (const Case& c : cases) {
        Tooltip_Place p = place_tooltip(c.widget, size, gap, bounds, c.right);
        EXPECT_EQ(p.pos, c.pos) << c.what;
        EXPECT_EQ(p.tail, c.tail) << c.what;
    }
    // A first frame knows no size yet: the tooltip starts as a point.
    EXPECT_EQ(place_tooltip({300, 200, 61, 20}, {0, 0}, gap, bounds, false).pos, (Vec2i{330, 190}));
}

TEST(Popup_Placement, DropDownsOpenUpwardNearTheBottomButNeverAboveTheTop) {
    const Rect bounds{0, 0, 800, 600};
    EXPECT_EQ(place_drop_down_y({10, 100, 120, 22}, 200, 1, bounds), 123);
    EXPECT_EQ(place_drop_down_y({10, 500, 120, 22}, 200, 1, bounds), 299) << "upward";
    EXPECT_EQ(place_drop_down_y({10, 377, 120, 22}, 200, 1, bounds), 400) << "exactly fits below";
    EXPECT_EQ(place_drop_down_y({10, 300, 120, 22}, 500, 1, bounds), 0) << "too tall either way: at the top";
}

TEST(Popup_Placement, LongTooltipTextsWrapWider) {
    EXPECT_EQ(tooltip_wrap_units(380), 200);
    EXPECT_EQ(tooltip_wrap_units(381), 400);
    EXPECT_EQ(tooltip_wrap_units(0), 200);
}

TEST(Popup_Placement, SubmenusStayOpenWhileThePointerTravelsToThem) {
    Window sub{};
    sub.open = true;
    sub.rect = {301, 100, 150, 200};
    const Rect entry{150, 100, 150, 26};
    Submenu_Input base;
    base.entry = entry, base.submenu = &sub, base.divider = 1;
    struct Case {
        const char* what;
        Vec2i mouse;
        bool hovered, pressed, released, open_left, open, keep;
    } cases[] = {
        {"on the entry", {200, 110}, true, false, false, false, true, true},
        {"in the gap beside the entry", {300, 160}, false, false, false, false, true, true},
        {"inside it", {320, 160}, false, false, false, false, true, true},
        {"back on the far side of the entry", {120, 160}, false, false, false, false, true, false},
        {"a press inside it", {320, 160}, false, true, false, false, true, true},
        {"a press on its side but elsewhere", {320, 400}, false, true, false, false, true, false},
        {"a release anywhere", {320, 160}, false, false, true, false, true, false},
        {"a release on the entry", {200, 110}, true, false, true, false, true, false},
        {"not open yet: only the hover counts", {320, 160}, false, false, false, false, false, false},
        {"opening left: on its side", {430, 160}, false, false, false, true, true, true},
        {"opening left: beyond it", {460, 160}, false, false, false, true, true, false},
    };
    for (const Case& c : cases) {
        Submenu_Input in = base;
        in.mouse = c.mouse, in.hovered = c.hovered, in.pressed = c.pressed, in.released = c.released;
        in.open_left = c.open_left;
        sub.open = c.open;
        EXPECT_EQ(submenu_keeps_open(in), c.keep) << c.what;
    }
    Submenu_Input none = base;
    none.submenu = nullptr;
    none.hovered = true;
    EXPECT_TRUE(submenu_keeps_open(none)) << "a hovered entry opens a submenu that does not exist yet";
}

} // namespace
