// Popups, tooltips and submenus: placement, wrapping, keep rules, and whole
// frames of opening and closing.

#include <gtest/gtest.h>

#include <string>

#include "qui2/control.h"
#include "qui2/layout.h"
#include "qui2/popup.h"
#include "qui2/renderer/draw.h"
#include "qui2/shortcuts.h"
#include "qui2/window.h"
#include "png_writer.h"
#include "qui2/icons.h"
#include "window_frames.h"

namespace {

using namespace qui2;

// The tooltip is centred on the widget across the chosen side: above, x = 300 + (60 - 100) / 2 =
// 280 and y = 200 - 30 - 10 = 160. With the widget at y 20 that y would be -20, so it goes below
// at 20 + 20 + 10 = 50. A tooltip that ends exactly on the bounds still fits, as at y 0 or at 700
// + 100 = 800. The odd width gives (61 - 100) / 2 = -19, hence x 281; rounding down would give
// 280.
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
        // The tail names the tooltip's edge that faces the widget, so it must flip together with
        // the position.
        EXPECT_EQ(p.tail, c.tail) << c.what;
    }
    // A first frame knows no size yet: the tooltip starts as a point.
    EXPECT_EQ(place_tooltip({300, 200, 61, 20}, {0, 0}, gap, bounds, false).pos, (Vec2i{330, 190}));
}

// Below is tried first: 100 + 22 + 1 = 123. At y 500 the list would end at 523 + 200 = 723, past
// 600, so it goes up to 500 - 1 - 200 = 299. At y 377 it ends at exactly 600 and stays below. A
// height of 500 fits neither way, and the upward result of -201 is clamped to 0.
TEST(Popup_Placement, DropDownsOpenUpwardNearTheBottomButNeverAboveTheTop) {
    const Rect bounds{0, 0, 800, 600};
    EXPECT_EQ(place_drop_down_y({10, 100, 120, 22}, 200, 1, bounds), 123);
    EXPECT_EQ(place_drop_down_y({10, 500, 120, 22}, 200, 1, bounds), 299) << "upward";
    EXPECT_EQ(place_drop_down_y({10, 377, 120, 22}, 200, 1, bounds), 400) << "exactly fits below";
    EXPECT_EQ(place_drop_down_y({10, 300, 120, 22}, 500, 1, bounds), 0) << "too tall either way: at the top";
}

// The step is inclusive: a length of 380 keeps the narrow wrap and 381 is the first to get the
// wide one. Empty text still yields a valid width.
TEST(Popup_Placement, LongTooltipTextsWrapWider) {
    EXPECT_EQ(tooltip_wrap_units(380), 200);
    EXPECT_EQ(tooltip_wrap_units(381), 400);
    EXPECT_EQ(tooltip_wrap_units(0), 200);
}

// A release drops the submenu even over the entry, a press keeps it only inside its rectangle, and
// plain movement keeps it while the pointer is on the submenu's side. The point {300, 160} is
// below the entry, which ends at y 126, and in the one-unit divider column before x 301, so
// neither rectangle contains it, yet the submenu must survive there.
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
        // The copied input still points at the one shared window, so its open flag has to be set
        // again for each case. The rectangle stays put even for the cases opening left: 430 and
        // 460 lie on either side of its right edge, 301 + 150 = 451.
        sub.open = c.open;
        EXPECT_EQ(submenu_keeps_open(in), c.keep) << c.what;
    }
    Submenu_Input none = base;
    none.submenu = nullptr;
    none.hovered = true;
    EXPECT_TRUE(submenu_keeps_open(none)) << "a hovered entry opens a submenu that does not exist yet";
}

} // namespace

// [SECTION] Whole frames

namespace frames {

using namespace qui2;
using frame_script::Input;

struct Popup_Frames : window_frames::Window_Frames {
    // Null until a tooltip has first been shown, so callers check it before reading fields.
    Window* tip() { return window_of("#tooltip"); }
};

// One menu entry of a popup's content.
void entry(Context& ctx) { layout_next(ctx); }

TEST_F(Popup_Frames, APressOutsideClosesNestedPopupsAndOneInsideKeepsThem) {
    bool outer = false, inner = false;
    // Runs one frame. Pass open only on the first one: later frames must find the popups still
    // open by themselves. The inner popup is begun inside the outer one, which is why it is looked
    // up with "outer" as its parent.
    auto menus = [&](const Input& in, bool open) {
        d->frame_raw(in, [&](Context& c) {
            if (open) open_popup_at_mouse(c, "outer");
            outer = begin_popup(c, "outer");
            if (outer) {
                entry(c);
                if (open) open_popup_at_mouse(c, "inner");
                // Assigned only when the outer popup began; otherwise it keeps the value of an
                // earlier frame.
                inner = begin_popup(c, "inner");
                if (inner) entry(c);
                // Called whether or not the popup began, with the result of begin_popup telling it
                // which.
                end_popup(c, inner);
            }
            end_popup(c, outer);
        });
    };
    menus(Input().at(100, 100).click(), true);
    EXPECT_TRUE(outer && inner) << "the opening click is not a click outside";
    EXPECT_TRUE(window_of("outer")->open && window_of("inner", "outer")->open);
    menus(Input(), false);
    // The corner is the mouse position of the opening click, and the single entry gives 145 by 26.
    // The nested popup adds nothing to this size.
    EXPECT_EQ(window_of("outer")->rect, (Rect{100, 100, 145, 26})) << "sized to its entries";
    // Both popups opened at the same point and overlap. Moving the inner one to x 300, past the
    // outer's right edge at 245, makes a press at 310 inside the inner and outside the outer.
    window_of("inner", "outer")->rect.x = 300;
    // The pointer moves in a frame of its own so that the hovered window is settled before the
    // click is judged against it.
    menus(Input().at(310, 110), false);
    ASSERT_EQ(ctx().hover_window, window_of("inner", "outer"));
    menus(Input().click(), false);
    EXPECT_TRUE(window_of("outer")->open) << "a press inside the inner popup keeps the outer one";
    EXPECT_TRUE(window_of("inner", "outer")->open);
    // Outside both popups; again the move comes one frame before the click.
    menus(Input().at(600, 500), false);
    menus(Input().click(), false);
    EXPECT_FALSE(window_of("outer")->open);
    EXPECT_FALSE(window_of("inner", "outer")->open);
    // The flag still holds what the click frame returned, so another frame is needed to see that
    // the closed popup no longer begins.
    menus(Input(), false);
    EXPECT_FALSE(outer);
}

TEST_F(Popup_Frames, ADropDownNearTheBottomOpensUpwardAsWideAsItsWidget) {
    const Rect widget{10, 560, 120, 22};
    Rect item;
    // open_popup_at_mouse does the opening; open_popup then begins the list and places it by
    // last_rect, which is set by hand here in place of a real widget. Setting last_rect after the
    // opening and directly before open_popup keeps it from being replaced by other layout.
    auto drop_down = [&](bool open) {
        d->frame_raw(Input(), [&](Context& c) {
            if (open) open_popup_at_mouse(c, "list");
            c.last_rect = widget;
            bool began = open_popup(c, "list");
            if (began) item = layout_next(c);
            end_popup(c, began);
        });
    };
    drop_down(true);
    // 560 + 22 + 1 = 583, although the height to come will not fit there.
    EXPECT_EQ(window_of("list")->rect.y, 583) << "no height yet: below";
    drop_down(false);
    drop_down(false);
    // 583 + 26 = 609 is too low, so the list ends one unit above the widget: 560 - 1 - 26 = 533.
    EXPECT_EQ(window_of("list")->rect.y, 533) << "once measured 26 high: no room below";
    // The entry takes the widget's width, not the 145 of an entry in a free-standing menu.
    EXPECT_EQ(item.w, 120);
    window_of("list")->open = false;
    // Starts true so that the false checked below can only come from open_popup.
    bool began = true;
    d->frame_raw(Input(), [&](Context& c) {
        began = open_popup(c, "list");
        end_popup(c, began);
    });
    EXPECT_FALSE(began) << "a closed drop-down does not begin";
}

TEST_F(Popup_Frames, TooltipsWaitForTheHoverAndHideWhileThePointerHoldsTheWidget) {
    bool force = false;
    // The tooltip call follows its control directly, since it refers to the widget laid out last.
    // The flag force is captured by reference and can change between frames.
    auto button = [&](const Input& in) {
        return d->frame(in, [&](Context& c) {
            layout_row(c, {100}, {22}, true);
            get_control(c, "Bake");
            tooltip(c, "Bakes the simulation", "", force, false);
        });
    };
    button(Input().at(20, 10));
    button(Input().after(0.2));
    EXPECT_TRUE(tip() == nullptr || !tip()->open) << "0.2 s: not yet";
    // The waits add up: 0.2 + 0.3 = 0.5 s of unbroken hover, past the 0.45 s delay.
    button(Input().after(0.3));
    ASSERT_NE(tip(), nullptr);
    EXPECT_TRUE(tip()->open) << "after 0.45 s";
    EXPECT_EQ(tip()->z_index, TOOLTIP_Z_INDEX);
    // One more frame lets the placement use the measured size; with a size of zero it could not
    // tell that the space above is too small.
    button(Input());
    EXPECT_GE(tip()->rect.y, 22) << "no room above the widget: below it";
    button(Input().press());
    EXPECT_FALSE(tip()->open) << "pressed: hidden";
    // The button is still held from the press above, so this shows that force overrides the hiding
    // as well as the delay.
    force = true;
    button(Input());
    EXPECT_TRUE(tip()->open) << "forced";
    button(Input().release().at(500, 500));
    EXPECT_TRUE(tip()->open) << "forced, even without the hover";
}

TEST_F(Popup_Frames, TheTailPointsBackAtTheWidgetFromTheFlippedSide) {
    std::vector<uint8_t> pixels(10 * 10 * 4, 255);
    const std::vector<uint8_t> png = test_png::encode_rgba(10, 10, pixels); // the icon table keeps a view of it
    register_icon(ctx().icons, Icon_Scale::x100, "keyframe_active", png,
                  {Color_Id::Icon1, Color_Id::Icon2, Color_Id::Icon3}, "");
    set_flip_vertically_on_load(true);
    // Baking lets the drawn icons be matched to their names later. The test never reads the atlas
    // pixels, so the image is released at once.
    Image atlas = bake_icons(ctx().icons);
    destroy_image(atlas);

    frame_script::Frame f;
    // The size is known only after a first frame, and the flip depends on it. The checks below use
    // the last frame drawn.
    for (int k = 0; k < 3; k++)
        f = d->frame(Input(), [&](Context& c) {
            layout_row(c, {-100}, {22}, true);
            c.last_rect = {760, 200, 30, 22}; // at the right edge: the tooltip flips to the left
            tooltip(c, "Reset", "", true, true);
        });
    const Rect r = tip()->rect;
    // The gap is Padding_Y + 2, measured from the tooltip's right edge to the widget's left edge
    // at 760.
    EXPECT_EQ(r.x + r.w, 760 - ctx().style.size(Size_Id::Padding_Y) - 2) << "left of the widget, the gap apart";
    int tails = 0;
    for (const auto& icon : f.icons(&ctx().icons)) {
        if (icon.name != "keyframe_active") continue;
        tails += 1;
        EXPECT_EQ(icon.rect.x + icon.rect.w / 2, float(r.x + r.w - 1)) << "one unit inside the right edge";
        // The halving is done in integers before the conversion, so an odd height puts the tail's
        // centre on the rounded-down half.
        EXPECT_EQ(icon.rect.y + icon.rect.h / 2, float(r.y + r.h / 2));
        EXPECT_EQ(icon.color, ctx().style.color(Color_Id::Tooltip_Background)) << "the tooltip's own background";
    }
    EXPECT_EQ(tails, 1);
}

TEST_F(Popup_Frames, TooltipWidthFollowsTheTextLength) {
    auto width_for = [&](const std::string& text) {
        // The same tooltip window serves each text in turn, so it needs a few frames to leave the
        // previous size and settle on the new one.
        for (int k = 0; k < 3; k++)
            d->frame(Input(), [&](Context& c) {
                layout_row(c, {100}, {22}, true);
                layout_next(c);
                tooltip(c, text, "", true, false);
            });
        return tip()->rect.w;
    };
    const int32_t padding = 2 * ctx().style.size(Size_Id::Padding_X);
    std::string words;
    while (words.size() < 380) words += "smoke ";
    // The loop stops at 64 words, 384 characters; cutting to 380 lands exactly on the last length
    // with the narrow wrap, and the added "x" crosses it.
    words.resize(380);
    EXPECT_EQ(width_for(words), 200 + padding);
    EXPECT_EQ(width_for(words + "x"), 400 + padding);
    // Measured in the font the tooltip draws with; another font would give a different width.
    const int32_t short_width = get_text_width("Bake", *ctx().style.fonts[size_t(Font_Id::Font_Small_Bold)]);
    EXPECT_EQ(width_for("Bake"), short_width + padding) << "as wide as a short text";
}

TEST_F(Popup_Frames, AShortcutTooltipShowsAnEmptyPillForAnUnboundCommand) {
    auto hint = [&](const Input& in, std::string_view command) {
        return d->frame(in, [&](Context& c) {
            layout_row(c, {100}, {22}, true);
            get_control(c, "Save");
            // Moves only the placement: the pointer at {20, 10} is far from this rectangle, yet
            // the tooltip opens because the hover belongs to the control above.
            c.last_rect = {300, 300, 100, 22};
            tooltip_with_shortcut(c, command, "");
        });
    };
    // The first frame starts the hover, the second passes the delay, and the third is drawn with
    // the tooltip's size known.
    hint(Input().at(20, 10), "project-save");
    hint(Input().after(0.5), "project-save");
    auto f = hint(Input(), "project-save");
    ASSERT_TRUE(tip() && tip()->open);
    int pills = 0;
    for (const auto& p : f.of_kind(Prim_Kind::Rect_Rounded))
        if (p.color == Color{255, 255, 255, 19}) pills += 1;
    EXPECT_EQ(pills, 1) << "Text at a tenth of its alpha";
    // Without a registered label the text is derived from the command's id: the dash becomes a
    // space and each word gets a capital. A registered label takes precedence, as checked next.
    EXPECT_EQ(get_command_label(ctx(), "project-save"), "Project Save");
    ctx().io.shortcuts.labels["project-save"] = "Save Project";
    EXPECT_EQ(get_command_label(ctx(), "project-save"), "Save Project");
}

TEST_F(Popup_Frames, ASubmenuOpensBesideItsEntryAndClosesOnARelease) {
    bool sub = false;
    // begin_submenu adds the "More" entry to the menu and returns whether its submenu is open. Its
    // end_popup must come before the menu's, as the two nest.
    auto menu = [&](const Input& in, bool open) {
        d->frame_raw(in, [&](Context& c) {
            if (open) open_popup_at_mouse(c, "menu");
            bool began = begin_popup(c, "menu");
            if (began) {
                entry(c);
                sub = begin_submenu(c, "More", "");
                if (sub) entry(c);
                end_popup(c, sub);
            }
            end_popup(c, began);
        });
    };
    menu(Input().at(100, 100).click(), true);
    // The menu measures its entries in its first frame, takes its size and
    // the hover in the next ones; then the hovered entry opens its submenu.
    for (int k = 0; k < 3; k++) menu(Input().at(150, 140), false); // over the second entry
    Window* more = window_of("More", "menu");
    ASSERT_NE(more, nullptr);
    EXPECT_TRUE(more->open);
    menu(Input(), false);
    EXPECT_TRUE(sub);
    EXPECT_EQ(more->rect.x, 100 + 145 + 1) << "beside the entry";
    // The submenu's top lines up with its entry, the second one: 100 + 26 = 126.
    EXPECT_EQ(more->rect.y, 126);
    // x 260 is already within the submenu, which starts at 246, but the hovered window takes a
    // frame to follow. The first pass checks that the submenu survives that frame.
    for (int k = 0; k < 2; k++) {
        menu(Input().at(260, 140), false);
        EXPECT_TRUE(sub) << "on its way to the submenu, then inside it";
    }
    ASSERT_EQ(ctx().hover_window, more);
    menu(Input().click(), false);
    EXPECT_FALSE(more->open) << "a release closes it";
    EXPECT_TRUE(window_of("menu")->open) << "the click landed inside the submenu, which keeps the menu";
}

// Escape closes the open menu with its submenu; not while a widget holds
// the focus (a text box takes Escape to leave its edit), and not when a
// popup of the frame closed on it by itself.
TEST_F(Popup_Frames, EscapeClosesTheMenusUnlessSomethingElseTookIt) {
    // Any nonzero id serves as the focused widget; 0 means no focus and is restored after each
    // case.
    const uint64_t box = 77;
    struct Case {
        const char* what;
        bool focused, closes_itself, closed;
    };
    const Case cases[] = {
        {"nothing focused", false, false, true},
        {"a focused widget", true, false, false},
        {"a popup that closes itself on Escape", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool closing_frame = false;
        auto menu = [&](const Input& in, bool open) {
            d->frame_raw(in, [&](Context& x) {
                if (open) open_popup_at_mouse(x, "menu");
                const bool began = begin_popup(x, "menu");
                if (began) {
                    entry(x);
                    const bool sub = begin_submenu(x, "More", "");
                    if (sub) entry(x);
                    end_popup(x, sub);
                    // Claimed anew in each frame the menu is begun, so the focus is still held in
                    // the frame that receives Escape.
                    if (c.focused) {
                        x.active_id = box;
                        x.updated_active = true;
                    }
                }
                // The submenu has been ended by now, so the current window is the menu. It must
                // close before its end_popup for the frame to count as having closed a popup by
                // itself.
                if (began && closing_frame && c.closes_itself) get_current_window(x).open = false;
                end_popup(x, began);
            });
        };
        menu(Input().at(100, 100).click(), true);
        for (int k = 0; k < 3; k++) menu(Input().at(150, 140), false);
        Window* more = window_of("More", "menu");
        ASSERT_TRUE(more && more->open);
        closing_frame = true;
        menu(Input().key(Key::Escape), false);
        closing_frame = false;
        EXPECT_EQ(!window_of("menu")->open, c.closed || c.closes_itself);
        // In the last case the menu is closed by its own code while the submenu's flag stays set,
        // which shows that Escape was not handled a second time.
        EXPECT_EQ(!more->open, c.closed);
        ctx().active_id = 0;
        // The cases share one context, so both windows are closed and a frame is run with the
        // pointer elsewhere; otherwise the next case would start with an open menu and an old
        // hover.
        window_of("menu")->open = more->open = false;
        menu(Input().at(700, 500), false);
    }
}

} // namespace frames
