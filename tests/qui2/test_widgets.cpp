// The basic widgets driven frame by frame and read back from the draw list:
// button clicks and fills, outline buttons, labels cut at "##", the dashed
// rule of a row title, wrapped paragraphs and their height in the layout,
// the number field's drag, clamp and text entry, the loading dots, and the
// debug-variables window built on them.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>

#include "font_fixture.h"
#include "frame_script.h"
#include "png_writer.h"
#include "qui2/common.h"
#include "qui2/control_draw.h"
#include "qui2/icons.h"
#include "qui2/renderer/draw.h"
#include "qui2/sdl/main.h"
#include "qui2/shortcuts.h"
#include "qui2/window.h"
#include "qui2/widgets.h"

namespace {

using namespace qui2;
using frame_script::Driver;
using frame_script::Frame;
using frame_script::Input;
using test_support::Decoded_Prim;

// The base of the widget tests. It owns a driver that runs one frame per call and hands back what
// was drawn, so a test is a sequence of inputs followed by checks on the last frame. State such as
// the active control and the click timing lives in the driver's context and carries over from
// frame to frame. Tests that need a clean start replace the driver.
struct Widget_Test : test_fonts::Font_Test {
    std::unique_ptr<Driver> d;
    std::vector<uint8_t> dot_png;
    Image atlas{};

    void SetUp() override {
        // The base fixture comes first because the fonts are loaded from its library. The icons
        // must be registered before they are baked into the atlas.
        Font_Test::SetUp();
        d = std::make_unique<Driver>();
        d->load_fonts(library);
        // The loading dots' icon, so its tint can be read back.
        std::vector<uint8_t> pixels(10 * 10 * 4, 255);
        dot_png = test_png::encode_rgba(10, 10, pixels);
        // The names share one white image, so tests tell icons apart by the name read back from
        // the frame. All three colours given are Icon1, which makes that the tint to expect.
        for (const char* name : {"animation_curve_point", "checkbox_true", "checkbox_false", "scroll_down", "blank",
                                 "minimize_cell", "expand_cell", "section_drag", "search", "attention_small"})
            register_icon(ctx().icons, Icon_Scale::x100, name, dot_png,
                          {Color_Id::Icon1, Color_Id::Icon1, Color_Id::Icon1}, "");
        atlas = bake_icons(ctx().icons);
        record_warps();
    }
    void TearDown() override {
        // Teardown runs in the reverse order: the atlas, then the driver, and last the font
        // library its fonts were loaded from.
        destroy_image(atlas);
        d.reset();
        Font_Test::TearDown();
    }
    Context& ctx() { return *d->ctx; }
    const Style& style() { return d->ctx->style; }
    // A label's id in the root scope.
    static uint64_t root_id(std::string_view label) {
        // This is FNV-1a: each byte is mixed in by xor before the multiplication, and an empty
        // label yields the offset basis itself. The cast to an unsigned byte keeps characters
        // above 127 from being sign-extended into the upper bits.
        uint64_t h = FNV_OFFSET_BASIS;
        for (char c : label) h = (h ^ uint8_t(c)) * FNV_PRIME;
        return h;
    }
    // Every pointer warp the widgets ask for lands in `warps`.
    std::vector<Vec2i> warps;
    void record_warps() {
        // The callback captures nothing and finds the vector through the user pointer. Both are
        // set on the current context, so a test that replaces the driver has to call this again to
        // keep recording.
        ctx().io.udata = &warps;
        ctx().io.set_mouse_pos = [](void* u, int32_t x, int32_t y) {
            static_cast<std::vector<Vec2i>*>(u)->push_back({x, y});
        };
    }
    Font& font(Font_Id id = Font_Id::Font) { return *style().fonts[size_t(id)]; }
    int32_t pitch(Font_Id id = Font_Id::Font) {
        // The distance between two baselines in pixels. The product is cut, not rounded, so a
        // height of 17 with a line height of 1.2 would give 20.4 and hence 20.
        return int32_t(std::trunc(double(font(id).character_height) * style().line_height));
    }
    void expect_balanced() {
        // Colours and clip rectangles are pushed and popped in pairs. A widget that leaves one
        // behind would change whatever is drawn after it, so both stacks must be empty again once
        // the frame is over.
        EXPECT_TRUE(ctx().color_stack.empty());
        EXPECT_TRUE(ctx().draw_list->clip_rect_stack.empty());
    }
};

std::vector<Decoded_Prim> only(const std::vector<Decoded_Prim>& prims, Prim_Kind kind) {
    std::vector<Decoded_Prim> out;
    // The order of drawing is kept, so index 0 of the result is the first primitive of that kind
    // drawn in the frame.
    for (const Decoded_Prim& p : prims)
        if (p.kind == kind) out.push_back(p);
    return out;
}

int32_t glyph_count(const Frame& f) {
    int32_t n = 0;
    // Sums over all the text in the frame, whatever its colour or font. Spaces count too: "Fast
    // Path" is expected to give 9.
    for (const auto& run : f.text_runs()) n += run.glyphs;
    return n;
}

// [SECTION] Buttons

TEST_F(Widget_Test, ButtonSubmitsOnTheReleaseOverIt) {
    struct Step {
        Input in;
        // The result wanted from this one frame, not from the whole gesture. A button that
        // submitted one frame early or late would fail.
        bool submit;
        bool deactivated_only = false; // the result is exactly Deactivate
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"click", {{Input().at(10, 10), false}, {Input().press(), false}, {Input().release(), true}}},
        {"click within one frame", {{Input().at(10, 10), false}, {Input().click(), true}}},
        {"released elsewhere",
         {{Input().at(10, 10), false}, {Input().press(), false}, {Input().at(10, 300), false},
          {Input().release(), false, true}}},
        {"right button", {{Input().at(10, 10), false}, {Input().click(Mouse_Button::Right), false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new driver per case keeps a held button, an active control or a recent click from
        // leaking into the next case.
        d = std::make_unique<Driver>();
        d->load_fonts(library);
        for (size_t i = 0; i < c.steps.size(); i++) {
            Control_Result r{};
            d->frame(c.steps[i].in, [&](Context& cx) { r = button(cx, "OK"); });
            EXPECT_EQ(has(r, Control_Result::Submit), c.steps[i].submit) << "frame " << i;
            if (c.steps[i].deactivated_only) {
                // The release away from the button ends the interaction without choosing it, so
                // the whole result is compared here and no other bit may be set.
                EXPECT_EQ(r, Control_Result::Deactivate) << "frame " << i;
            }
            if (c.steps[i].submit) {
                EXPECT_TRUE(has(r, Control_Result::Click));
            }
        }
    }
}

TEST_F(Widget_Test, ButtonFillCornersLabelAndNoFrame) {
    using enum Widget_Opt;
    struct Case {
        Widget_Opt opts;
        bool fill;
        // A mask with one bit per corner. The two "only" options are combined by intersection: top
        // corners and left corners leave just the top left one. No_Round_Corners wins over an
        // option that asks for rounding.
        uint8_t corners;
    };
    const Case cases[] = {
        {None, true, ALL_CORNERS},
        {Round_Top_Corners_Only | Round_Left_Corners_Only, true, 1u << Top_Left},
        {No_Round_Corners | Round_Top_Corners_Only, true, 0},
        {No_Frame, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(uint64_t(c.opts));
        // Hovered, so the hover frame is drawn unless No_Frame.
        Frame f = d->frame(Input().at(10, 10), [&](Context& cx) { button(cx, "Enable##vsync", {}, c.opts); });
        const Color fill = style().color(Color_Id::Widget);
        std::vector<Decoded_Prim> fills, overlays;
        // The rectangles are sorted by colour: the fill has the style's Widget colour and the
        // hover frame the fixed overlay colour. The lists are separate so that a missing fill
        // cannot be hidden by an additional overlay.
        for (const Decoded_Prim& p : f.rects()) {
            if (p.color == fill) fills.push_back(p);
            if (p.color == CONTROL_FRAME_COLOR) overlays.push_back(p);
        }
        ASSERT_EQ(fills.size(), c.fill ? 1u : 0u);
        EXPECT_EQ(overlays.size(), c.fill ? 1u : 0u);
        if (c.fill) {
            // With no row set up, the button takes the full 800 pixels of the surface and the
            // default height of 22.
            EXPECT_EQ(fills[0].rect, (Rect_F{0, 0, 800, 22}));
            EXPECT_EQ(fills[0].corners, c.corners);
            // With an empty corner mask a plain rectangle is drawn and not a rounded one with
            // nothing to round.
            EXPECT_EQ(fills[0].kind, c.corners ? Prim_Kind::Rect_Rounded : Prim_Kind::Rect);
        }
        EXPECT_EQ(glyph_count(f), 6); // "Enable"
        ASSERT_FALSE(f.text_runs().empty());
        EXPECT_EQ(f.text_runs()[0].color, style().color(Color_Id::Text));
    }
}

TEST_F(Widget_Test, AFramelessButtonKeepsItsPressRipple) {
    using enum Widget_Opt;
    struct Case {
        Widget_Opt opts;
        size_t ripples;
    };
    const Case cases[] = {{No_Frame, 1}, {No_Frame | No_Highlight, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(uint64_t(c.opts));
        d = std::make_unique<Driver>();
        d->load_fonts(library);
        // The mouse rests on the button for one frame first, so the press in the next frame lands
        // on a control that is already hovered.
        d->frame(Input().at(10, 10), [&](Context& cx) { button(cx, "Play", {}, c.opts); });
        Frame f = d->frame(Input().press(), [&](Context& cx) { button(cx, "Play", {}, c.opts); });
        // The ripple is counted by the overlay colour. No_Frame alone still leaves one such
        // rectangle in the frame of the press, and only the additional No_Highlight removes it.
        size_t ripples = 0;
        for (const Decoded_Prim& p : f.rects())
            if (p.color == CONTROL_FRAME_COLOR) ripples++;
        EXPECT_EQ(ripples, c.ripples);
    }
}

TEST_F(Widget_Test, ButtonWithoutInteractionIsDimmedAndNeverClicks) {
    Control_Result r{};
    // An empty frame that only moves the mouse, so the pointer is already at (10, 10) when the
    // button first appears together with the click.
    d->frame(Input().at(10, 10));
    Frame f = d->frame(Input().click(), [&](Context& cx) { r = button(cx, "Locked", {}, Widget_Opt::No_Interact); });
    EXPECT_FALSE(has(r, Control_Result::Submit));
    ASSERT_FALSE(f.text_runs().empty());
    // The dimmed text colour is the visible sign that the control takes no input, and it applies
    // even though the mouse is over it.
    EXPECT_EQ(f.text_runs()[0].color, style().color(Color_Id::Text_Dim));
}

TEST_F(Widget_Test, OutlineButtonHasNoFillAndItsOwnOutline) {
    using enum Widget_Opt;
    const Color dimmer = style().color(Color_Id::Dimmer);
    const Color widget = style().color(Color_Id::Widget);

    // Rounded: a transparent fill under the corner options, an outline on
    // all four corners one scale unit thick.
    Control_Result r{};
    d->frame(Input().at(10, 10));
    Frame f = d->frame(Input().click(), [&](Context& cx) { r = button_outline(cx, "Cancel", {}, Round_Left_Corners_Only); });
    EXPECT_TRUE(has(r, Control_Result::Submit));
    expect_balanced();
    // The outline button is drawn with a changed Widget colour, so a missing restore would give
    // the buttons after it the same transparent fill.
    EXPECT_EQ(style().color(Color_Id::Widget), widget); // the fill colour is restored
    auto rounded = only(f.decoded.prims, Prim_Kind::Rect_Rounded);
    auto outlines = only(f.decoded.prims, Prim_Kind::Rect_Rounded_Outline);
    ASSERT_EQ(outlines.size(), 1u);
    EXPECT_EQ(outlines[0].color, dimmer);
    EXPECT_EQ(outlines[0].rect, (Rect_F{0, 0, 800, 22}));
    EXPECT_EQ(outlines[0].thickness, float(style().scale));
    // The rounding is stored as a share of half the shorter side. A radius of 11 on a height of 22
    // would give 2 * 11 / 22 = 1, a full half circle.
    EXPECT_EQ(outlines[0].rounding, rounding_byte(float(2.0 * style().size(Size_Id::Corner_Radius) / 22)));
    for (const Decoded_Prim& p : f.rects()) EXPECT_NE(p.color, widget) << "no Widget fill";
    // The loop below checks the corners only when it meets a transparent fill. The flag proves
    // that there was one, as otherwise the loop could pass without checking anything.
    bool transparent_fill = false;
    for (const Decoded_Prim& p : rounded)
        if (p.color.a == 0) {
            transparent_fill = true;
            // The corner option limits the fill alone: it is rounded on the left, while the
            // outline above is found by its own primitive kind.
            EXPECT_EQ(p.corners, (1u << Top_Left) | (1u << Bottom_Left));
        }
    EXPECT_TRUE(transparent_fill);

    // Square: a one-pixel box of four plain rectangles, no rounded outline.
    f = d->frame(Input(), [&](Context& cx) { button_outline(cx, "Cancel", {}, No_Round_Corners); });
    EXPECT_TRUE(only(f.decoded.prims, Prim_Kind::Rect_Rounded_Outline).empty());
    int boxes = 0;
    // The square outline is made of one rectangle per side, so the dimmer colour has to occur
    // exactly four times.
    for (const Decoded_Prim& p : only(f.decoded.prims, Prim_Kind::Rect))
        if (p.color == dimmer) boxes++;
    EXPECT_EQ(boxes, 4);

    // No frame: no outline at all.
    f = d->frame(Input(), [&](Context& cx) { button_outline(cx, "Cancel", {}, No_Frame); });
    for (const Decoded_Prim& p : f.rects()) EXPECT_NE(p.color, dimmer);
    expect_balanced();
}

TEST_F(Widget_Test, TogglesAndCheckboxesFlipOnTheReleaseOverThem) {
    struct Case {
        const char* name;
        std::vector<Input> inputs; // after hovering at (10, 10)
        bool flips;
    };
    const Case cases[] = {
        {"click", {Input().press(), Input().release()}, true},
        {"click within one frame", {Input().click()}, true},
        {"dragged off and released elsewhere", {Input().press(), Input().at(10, 300), Input().release()}, false},
        {"right click", {Input().click(Mouse_Button::Right)}, false},
    };
    for (bool is_checkbox : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << (is_checkbox ? "checkbox: " : "icon_toggle: ") << c.name);
            d = std::make_unique<Driver>();
            d->load_fonts(library);
            bool value = false;
            // The bits of all frames are collected, because Submit and Change appear only in the
            // frame of the release. The cases that must not flip therefore also prove that no
            // frame on the way reported either of them.
            Control_Result all{};
            auto run = [&](const Input& in) {
                d->frame(in, [&](Context& cx) {
                    // Both widgets get the address of the same flag and write the new state
                    // through it. They share this loop because they have the same rules for what
                    // counts as a click.
                    all |= is_checkbox ? checkbox(cx, "Loop", &value)
                                       : icon_toggle(cx, "loop", &value, "checkbox_false", "checkbox_true");
                });
            };
            run(Input().at(10, 10));
            for (const Input& in : c.inputs) run(in);
            EXPECT_EQ(value, c.flips);
            EXPECT_EQ(has(all, Control_Result::Submit), c.flips);
            EXPECT_EQ(has(all, Control_Result::Change), c.flips);
        }
    }
}

TEST_F(Widget_Test, ToggleAndCheckboxLooks) {
    const Color selected = style().color(Color_Id::Widget_Selected), widget = style().color(Color_Id::Widget);
    struct Case {
        bool value;
        const char* icon;
        Color fill;
    };
    for (const Case& c : {Case{false, "checkbox_false", widget}, Case{true, "checkbox_true", selected}}) {
        SCOPED_TRACE(c.icon);
        bool v = c.value;
        // The mouse is kept far away so that no hover overlay is drawn. That leaves the fill as
        // the only rounded rectangle in the frame.
        Frame f = d->frame(Input().at(500, 500), [&](Context& cx) {
            icon_toggle(cx, "t", &v, "checkbox_false", "checkbox_true");
        });
        // The icon follows the value passed in: the first name for false, the second for true. The
        // fill changes with it, from Widget to Widget_Selected.
        auto icons = f.icons(&ctx().icons);
        ASSERT_EQ(icons.size(), 1u);
        EXPECT_EQ(icons[0].name, c.icon);
        auto fills = only(f.decoded.prims, Prim_Kind::Rect_Rounded);
        ASSERT_EQ(fills.size(), 1u);
        EXPECT_EQ(fills[0].color, c.fill);
        EXPECT_EQ(style().color(Color_Id::Widget), widget) << "the fill colour is restored";
    }

    // A check box draws its box one unit in and the label after it; no fill,
    // and a "##" label leaves the box alone.
    struct Box_Case {
        const char* label;
        int32_t glyphs;
    };
    for (const Box_Case& c : {Box_Case{"Loop", 4}, Box_Case{"##loop", 0}}) {
        SCOPED_TRACE(c.label);
        bool v = true;
        // The mouse is over the check box here, unlike above, so that the check for an empty list
        // of rectangles also covers the hover frame.
        Frame f = d->frame(Input().at(10, 10), [&](Context& cx) { checkbox(cx, c.label, &v); });
        auto icons = f.icons(&ctx().icons);
        ASSERT_EQ(icons.size(), 1u);
        EXPECT_EQ(icons[0].name, "checkbox_true");
        EXPECT_GE(icons[0].rect.x, 1.0f);
        // The icon may be smaller than the box and centred in it, so only the limits are checked:
        // it has to lie between 1 and 1 + Checkbox_Size.
        EXPECT_LE(icons[0].rect.x + icons[0].rect.w, 1.0f + float(style().size(Size_Id::Checkbox_Size)));
        EXPECT_EQ(glyph_count(f), c.glyphs);
        EXPECT_TRUE(f.rects().empty()) << "no background and no hover frame";
        if (c.glyphs) {
            // The label must start to the right of the box. For "##loop" there is no text run to
            // look at, hence the condition.
            EXPECT_GE(f.text_runs()[0].bounds.x, float(style().size(Size_Id::Checkbox_Size)));
        }
    }
}

TEST_F(Widget_Test, DropdownButtonSubmitsOnTheLeftPress) {
    // The label is drawn whole, the arrow in the square at the right end.
    Frame f = d->frame(Input().at(500, 500), [&](Context& cx) {
        layout_row(cx, {200}, {22});
        dropdown_button(cx, "Camera##1", {}, true);
    });
    // All 9 characters of "Camera##1" are drawn, unlike in a label or a button, where the part
    // from "##" on is only for the id.
    EXPECT_EQ(glyph_count(f), 9);
    auto icons = f.icons(&ctx().icons);
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_EQ(icons[0].name, "scroll_down");
    // The arrow's square is as wide as the row is high, so in a cell of 200 by 22 it begins at 200
    // - 22 = 178.
    EXPECT_GE(icons[0].rect.x, 178.0f);

    struct Case {
        const char* name;
        std::vector<Input> inputs; // after hovering
        // Has one entry for each input. The press itself submits, and what follows it, dragging
        // away and releasing, adds nothing.
        std::vector<bool> submit;  // per input
    };
    const Case cases[] = {
        {"left press, released elsewhere", {Input().press(), Input().at(10, 300), Input().release()}, {true, false, false}},
        {"right press", {Input().press(Mouse_Button::Right), Input().release(Mouse_Button::Right)}, {false, false}},
        {"left and right together", {Input().press().press(Mouse_Button::Right)}, {false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        d = std::make_unique<Driver>();
        d->load_fonts(library);
        d->frame(Input().at(10, 10), [&](Context& cx) { dropdown_button(cx, "Camera##1", {}, true); });
        for (size_t i = 0; i < c.inputs.size(); i++) {
            Control_Result r{};
            d->frame(c.inputs[i], [&](Context& cx) { r = dropdown_button(cx, "Camera##1", {}, true); });
            EXPECT_EQ(has(r, Control_Result::Submit), c.submit[i]) << "input " << i;
        }
    }
}

// [SECTION] Labels and text

TEST_F(Widget_Test, LabelShowsThePartBeforeTheLastDoubleHash) {
    struct Case {
        const char* text;
        const char* icon;
        int32_t glyphs, icons;
    };
    const Case cases[] = {
        {"Density##grid", "", 7, 0},
        {"Density", "", 7, 0},
        {"##attention", "animation_curve_point", 0, 1},
        {"Ab####x", "", 3, 0}, // one '#' stays after the text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The mouse is on the label in all cases, so the test would notice a label that reacted to
        // it.
        Frame f = d->frame(Input().at(10, 10), [&](Context& cx) { label(cx, c.text, c.icon); });
        EXPECT_EQ(glyph_count(f), c.glyphs);
        auto icons = f.icons(&ctx().icons);
        // A text that starts with "##" has nothing to show, so the label draws its icon alone and
        // no glyphs.
        ASSERT_EQ(int32_t(icons.size()), c.icons);
        // No id: the icon stays in its Normal colour even under the mouse.
        if (c.icons) {
            EXPECT_EQ(icons[0].color, style().color(Color_Id::Icon1));
        }
    }
}

TEST_F(Widget_Test, LabelWithLineDrawsTheRuleOnlyWhenRoomIsLeft) {
    struct Case {
        // The text is an owning string because one case builds 60 letters at run time. They are
        // wider than the 300-pixel cell and leave no room for a rule.
        std::string text;
        int32_t cell_width;
        bool rule;
    };
    const Case cases[] = {
        {"Enable", 300, true},
        {std::string(60, 'W'), 300, false}, // the text fills the row
        {"", 300, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Frame f = d->frame(Input(), [&](Context& cx) {
            layout_row(cx, {c.cell_width}, {22});
            label_with_line(cx, c.text);
        });
        auto lines = only(f.decoded.prims, Prim_Kind::Dashed_Line);
        if (!c.rule) {
            EXPECT_TRUE(lines.empty());
            continue;
        }
        ASSERT_EQ(lines.size(), 1u);
        const int32_t w = get_text_width(c.text, font());
        // The rule starts after the text, the padding and the width of one space. An empty text
        // has width 0, so its rule starts at the padding plus the space and not at the left edge.
        const int32_t x1 = w + style().size(Size_Id::Padding_X) + get_text_width(" ", font());
        // The rule lies on the last pixel row of the text line, which is the pitch minus 1 and
        // does not depend on the cell's height of 22.
        const float y = float(pitch() - 1);
        EXPECT_EQ(lines[0].p0.x, float(x1));
        EXPECT_EQ(lines[0].p0.y, y);
        // The end is the right edge of the cell, so the length is whatever the text leaves over.
        EXPECT_EQ(lines[0].p1.x, float(c.cell_width));
        EXPECT_EQ(lines[0].p1.y, y);
        EXPECT_EQ(lines[0].color, style().color(Color_Id::Dimmer));
        EXPECT_EQ(lines[0].dash, 1.0f);
        EXPECT_EQ(lines[0].gap, 2.0f);
    }
}

TEST_F(Widget_Test, LabelWithLineHighlightsItsRanges) {
    // The range {0, 3} covers "Ena" and leaves "ble". The change of colour splits the text into
    // two runs of three glyphs each, drawn in reading order.
    const std::array<int64_t, 2> ranges[] = {{0, 3}};
    Frame f = d->frame(Input(), [&](Context& cx) { label_with_line(cx, "Enable", ranges); });
    auto runs = f.text_runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].color, style().color(Color_Id::Text_Highlight));
    EXPECT_EQ(runs[0].glyphs, 3);
    EXPECT_EQ(runs[1].color, style().color(Color_Id::Text));
    EXPECT_EQ(runs[1].glyphs, 3);
}

TEST_F(Widget_Test, WrappedTextTakesTheHeightOfItsLines) {
    const std::string text = "alpha beta gamma delta epsilon zeta eta theta";
    // The width just fits the first three words and 2 pixels more, which forces the eight words
    // onto at least three lines. The lines are computed here with the same font and width so that
    // their number need not be fixed in the test.
    const int32_t width = get_text_width("alpha beta gamma", font()) + 2;
    const auto lines = format_to_lines(font(), text, width);
    ASSERT_GE(lines.size(), 3u);
    const int32_t n = int32_t(lines.size());

    Rect next{};
    Frame f = d->frame(Input(), [&](Context& cx) {
        // A cell as tall as the rest of the window: the paragraph, not the
        // cell, decides where the next row starts.
        layout_row(cx, {width}, {0});
        text_wrapped(cx, text, Font_Id::Font);
        layout_row(cx, {100}, {22});
        next = layout_next(cx);
    });
    // The next row starts below n lines and one vertical spacing. With three lines and a pitch of
    // 20 that would be 60 plus the spacing.
    EXPECT_EQ(next.y, pitch() * n + style().size(Size_Id::Spacing_Y));
    auto runs = f.text_runs();
    ASSERT_EQ(int32_t(runs.size()), 1); // one colour and font: one run
    EXPECT_EQ(runs[0].color, style().color(Color_Id::Text));

    // Each line in its own frame at the baselines the paragraph uses.
    const int32_t first = int32_t(std::trunc(double(font().character_height) * 0.8 * style().line_height));
    std::vector<Rect_F> expected;
    for (int32_t i = 0; i < n; i++) {
        Frame g = d->frame(Input(), [&](Context& cx) {
            // Trailing spaces are removed because the paragraph does not draw them either, and
            // with them the bounds would not be comparable.
            std::string_view line = lines[size_t(i)];
            while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
            draw_text(cx, {0, first + i * pitch()}, line, style().color(Color_Id::Text), Font_Id::Font);
        });
        ASSERT_EQ(g.text_runs().size(), 1u);
        expected.push_back(g.text_runs()[0].bounds);
    }
    // The top comes from the first line, while the bottom is the maximum over all of them, because
    // the last line need not hold the letter that reaches lowest.
    float top = expected.front().y, bottom = 0;
    for (const Rect_F& r : expected) bottom = std::max(bottom, r.y + r.h);
    EXPECT_EQ(runs[0].bounds.y, top);
    EXPECT_EQ(runs[0].bounds.y + runs[0].bounds.h, bottom);
}

TEST_F(Widget_Test, WrappedTextEdgeCells) {
    struct Case {
        const char* name;
        std::string text;
        int32_t width;
        int32_t glyphs;
        // Width 0 adds neither a line nor a spacing, so the next row starts at 0. An empty text
        // still counts as a row: its height is 0, but the spacing follows it.
        int32_t next_y; // of the following row
    };
    const int32_t sy = style().size(Size_Id::Spacing_Y);
    const Case cases[] = {
        {"width 0 draws nothing and takes no room", "some words", 0, 0, 0},
        {"empty text takes a cell of height 0", "", 200, 0, sy},
        // Trailing white space of a line is not drawn (a tab would show a
        // box glyph if it were).
        {"trailing white space", "ab\t\t", 400, 2, pitch() + sy},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rect next{};
        Frame f = d->frame(Input(), [&](Context& cx) {
            // The cell is placed directly, with its exact width, and is 22 high. The expected
            // values show that this height is not used: the text alone decides where the next row
            // begins.
            layout_push_rect(get_layout(cx), {0, 0, c.width, 22});
            text_wrapped(cx, c.text, Font_Id::Font);
            layout_row(cx, {100}, {22});
            next = layout_next(cx);
        });
        EXPECT_EQ(glyph_count(f), c.glyphs);
        EXPECT_EQ(next.y, c.next_y);
    }
}

TEST_F(Widget_Test, LoadingDotsLightUpInTurn) {
    const Color text = style().color(Color_Id::Text), dim = style().color(Color_Id::Dimmer);
    auto mix = [&](double w) {
        // The weight w belongs to the text colour and the rest to the dim one. The result is cut
        // to a whole number, so a mix of 200 and 101 at one half gives 150.
        auto ch = [w](uint8_t a, uint8_t b) { return uint8_t(std::trunc(double(a) * w + double(b) * (1.0 - w))); };
        return Color{ch(text.r, dim.r), ch(text.g, dim.g), ch(text.b, dim.b), ch(text.a, dim.a)};
    };
    struct Case {
        // The whole part of the turn modulo 3 picks the dot and the fraction fades it. At
        // 600000.25 the turn is 3000001.25, so dot 1 is lit with weight 0.75. At 0.1 it is 0.5, so
        // dot 0 is half lit.
        double time; // x 5 gives the turn and its fraction
        int lit;
    };
    // 3000000 turns is a multiple of three: dot 0 comes first.
    const Case cases[] = {
        {600000.0, 0},
        {600000.05, 0},
        {600000.25, 1},
        {600000.45, 2},
        {600000.65, 0}, // the cycle is 0.6 s
        {0, 0},
        {0.1, 0}, // half lit
        {0.2, 1},
        {0.6, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        d->time = c.time;
        // The clock is set directly and the frame is told to advance by 0 seconds, so the widget
        // sees exactly the time of the case.
        Frame f = d->frame(Input().after(0), [&](Context& cx) { loading_indicator(cx, "Multiple nodes"); });
        auto icons = f.icons(&ctx().icons);
        ASSERT_EQ(icons.size(), 3u);
        for (int j = 0; j < 3; j++) {
            SCOPED_TRACE(j);
            // The lit dot is brightest when its turn begins and fades towards the dim colour,
            // which the other two keep throughout.
            const Color want = j == c.lit ? mix(1.0 - std::fmod(c.time * 5.0, 1.0)) : dim;
            EXPECT_EQ(icons[size_t(j)].name, "animation_curve_point");
            // A difference of 1 is allowed because times near 600000 cannot be held exactly, which
            // can move a cut value across a whole number.
            EXPECT_NEAR(icons[size_t(j)].color.a, want.a, 1);
            EXPECT_NEAR(icons[size_t(j)].color.r, want.r, 1);
            // Centred in its 10-pixel slot.
            EXPECT_EQ(icons[size_t(j)].rect.x, float(j * 10));
        }
        auto runs = f.text_runs();
        ASSERT_EQ(runs.size(), 1u);
        // The text follows the three slots of 10 pixels and the padding. The 2 pixels of slack
        // allow for a first glyph that begins slightly left of its origin.
        EXPECT_GE(runs[0].bounds.x, 30.0f + float(style().size(Size_Id::Padding_X)) - 2.0f);
    }
}

// [SECTION] Menus and drop-downs

// A drop-down of four entries inside a window that fills the surface.
struct Dropdown_Test : Widget_Test {
    int64_t selected = 0;
    Control_Result last{};
    Rect head_at{20, 100, 160, 22};
    Window* popup = nullptr;
    const std::array<std::string_view, 4> items{"None", "Low", "Medium", "High"};

    Frame run(const Input& in = Input()) {
        return d->frame_raw(in, [&](Context& c) {
            // When the window does not begin, the function returns without the matching end call,
            // and the popup and the result keep what the frame before left in them.
            if (!begin_window(c, "Base", {0, 0, 800, 600}, Widget_Opt::No_Title)) return;
            layout_push_rect(get_layout(c), head_at);
            last = dropdown(c, "Quality", &selected, items);
            // The list's window: "#dropdown" in the drop-down's scope.
            push_id_raw(c, get_id(c, "Quality"));
            const uint64_t list = get_id(c, "#dropdown");
            pop_id(c);
            auto found = c.window_state.find(list);
            popup = found == c.window_state.end() ? nullptr : found->second;
            end_window(c);
        });
    }
    // The middle of entry k of the open list.
    Vec2i entry(int k) {
        // Needs an open list, since it reads the popup's rectangle without a check. The 10 pixels
        // lead from the top edge of row k into it.
        return {popup->rect.x + 40, popup->rect.y + k * style().size(Size_Id::Menu_Item_Height) + 10};
    }
    Vec2i head() { return {head_at.x + 30, head_at.y + 10}; }
};

TEST_F(Dropdown_Test, PressDragAndReleaseOnAnEntryChoosesIt) {
    run(Input().at(head().x, head().y));
    // An idle frame after each move gives the window under the mouse time to be found before the
    // button goes down.
    run();
    run(Input().press());
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(popup->open) << "the press opens the list";
    EXPECT_EQ(popup->rect.x, head_at.x);
    // The list starts at the head's lower edge, 100 + 22 = 122, plus the thickness of the divider.
    EXPECT_EQ(popup->rect.y, head_at.y + head_at.h + style().size(Size_Id::Divider)) << "under the head";
    EXPECT_EQ(last, Control_Result::None) << "the head's own bits are not returned";
    // The button is still held while the mouse moves into the list, so this is one gesture from
    // the press on the head to the release on the entry.
    run(Input().at(entry(2).x, entry(2).y));
    run();
    Frame f = run(Input().release());
    // Submit says that an entry was chosen and Change that the value differs from before, here 2
    // after 0.
    EXPECT_EQ(last, Control_Result::Submit | Control_Result::Change);
    EXPECT_EQ(selected, 2);
    EXPECT_FALSE(popup->open) << "choosing closes the list";
    // The entry under the mouse was drawn in Selected while the button was down.
    bool selected_row = false;
    for (const Decoded_Prim& p : f.rects())
        if (p.color == style().color(Color_Id::Selected) && p.rect.y == float(entry(2).y - 10)) selected_row = true;
    EXPECT_TRUE(selected_row);
}

TEST_F(Dropdown_Test, ChoosingTheSelectedEntryOrPressingTheHeadAgain) {
    selected = 1;
    run(Input().at(head().x, head().y));
    run();
    run(Input().click());
    // Pressing and releasing on the head leaves the list open. Only a release on an entry or
    // another press on the head closes it.
    ASSERT_TRUE(popup && popup->open);
    run();
    run(Input().at(entry(1).x, entry(1).y));
    run();
    run(Input().click());
    EXPECT_EQ(last, Control_Result::Submit) << "the same entry: no Change";
    EXPECT_EQ(selected, 1);
    EXPECT_FALSE(popup->open);

    // A second press on the head closes the list without choosing.
    run(Input().at(head().x, head().y));
    run();
    run(Input().click());
    ASSERT_TRUE(popup->open);
    run();
    run(Input().click());
    EXPECT_FALSE(popup->open);
    // Closing by the head is not a choice, so neither Submit nor Change is reported and the value
    // stays.
    EXPECT_EQ(last, Control_Result::None);
    EXPECT_EQ(selected, 1);
}

TEST_F(Dropdown_Test, AListWithoutRoomBelowOpensAbove) {
    // The head ends at 560 + 22 = 582, which leaves 18 pixels to the bottom of the 600-pixel
    // window, not enough for four rows.
    head_at = {20, 560, 160, 22};
    run(Input().at(head().x, head().y));
    run();
    run(Input().click());
    ASSERT_TRUE(popup && popup->open);
    run();
    run();
    const int32_t height = 4 * style().size(Size_Id::Menu_Item_Height);
    EXPECT_EQ(popup->rect.h, height);
    // Above the head the order is turned round: the list ends one divider thickness before the
    // head's top edge, so its own top is the head's top less the full height and the divider.
    EXPECT_EQ(popup->rect.y, head_at.y - height - style().size(Size_Id::Divider));
    EXPECT_EQ(popup->rect.w, head_at.w) << "as wide as the head";
}

TEST_F(Dropdown_Test, ASelectionOutsideTheItemsShowsAnEmptyHead) {
    // The three values are one below the first index, one past the last and the largest possible,
    // which would overflow if anything were added to it. The value is left alone, so the caller's
    // number is not silently corrected.
    for (int64_t bad : {int64_t(-1), int64_t(4), INT64_MAX}) {
        selected = bad;
        Frame f = run(Input().at(700, 500));
        EXPECT_EQ(glyph_count(f), 0) << bad;
        EXPECT_EQ(selected, bad);
    }
    selected = 3;
    EXPECT_EQ(glyph_count(run()), 4); // "High"
}

TEST_F(Widget_Test, DropdownEnumShowsTitleCaseNames) {
    enum class Mode : int64_t { None, Fast_Path };
    // The names are indexed by the enum's value, so their order has to match the declaration.
    // Underscores become spaces and each word gets a capital: "fast_path" is shown as "Fast Path".
    const std::array<std::string_view, 2> names{"none", "fast_path"};
    Mode mode = Mode::Fast_Path;
    Frame f = d->frame_raw(Input().at(700, 500), [&](Context& c) {
        if (!begin_window(c, "Base", {0, 0, 800, 600}, Widget_Opt::No_Title)) return;
        dropdown_enum(c, "Mode", &mode, names);
        end_window(c);
    });
    EXPECT_EQ(glyph_count(f), 9); // "Fast Path"
    EXPECT_EQ(mode, Mode::Fast_Path);
}

TEST_F(Widget_Test, MenuItemCommandShowsTheFirstBindingAndPostsTheCommand) {
    // Two bindings are added for one command, and only the first is displayed. The text is put
    // into a readable form on the way: "ctrl+u" is shown as "Ctrl+U".
    add_shortcut(ctx().io.shortcuts, "ctrl+u", "select-upstream");
    add_shortcut(ctx().io.shortcuts, "shift+u", "select-upstream");
    struct Case {
        const char* command;
        std::string keys; // the dimmed text
    };
    const Case cases[] = {{"select-upstream", "Ctrl+U"}, {"unbound-command", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        Control_Result r{};
        auto run = [&](const Input& in) {
            return d->frame_raw(in, [&](Context& cx) {
                if (!begin_window(cx, "Menu", {0, 0, 300, 200}, Widget_Opt::No_Title)) return;
                r = menu_item_command(cx, c.command, "Select");
                end_window(cx);
            });
        };
        run(Input().at(40, 30)); // inside the window's content padding
        Frame f = run(Input());
        const Color dim = style().color(Color_Id::Text_Dim);
        int32_t dim_glyphs = 0;
        // Only the dimmed glyphs are counted, which separates the key text from the item's label.
        // "Ctrl+U" makes 6 and the command without a binding 0.
        for (const auto& run_ : f.text_runs())
            if (run_.color == dim) dim_glyphs += run_.glyphs;
        EXPECT_EQ(dim_glyphs, int32_t(c.keys.size()));
        run(Input().click());
        EXPECT_TRUE(has(r, Control_Result::Submit));
        // The item runs nothing itself. It posts the command by name, and it does so without a key
        // binding as well.
        EXPECT_TRUE(shortcut_performed(ctx(), c.command)) << "chosen posts the command";
    }
}

// [SECTION] Tabs and headers

TEST_F(Widget_Test, TabGridColumnsFollowTheCellWidth) {
    const std::array<std::string_view, 5> tabs{"A", "B", "C", "D", "E"};
    // The 100 pixels are the minimum tab width, to which twice 8 and 24 are added, 140 in all. The
    // short labels would need less.
    const int32_t needed = 100 + 2 * 8 + 24; // Min_Tab_Width wins over the short labels
    struct Case {
        int32_t width;
        int32_t columns;
    };
    // Columns = (width + 1) / (needed + 1).
    const Case cases[] = {{280, 1}, {281, 2}, {421, 2}, {422, 3}, {563, 4}, {704, 5}, {790, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        Frame f = d->frame(Input().at(790, 590), [&](Context& cx) {
            layout_row(cx, {c.width}, {22});
            tab_group(cx, "tabs", tabs, {}, -1);
        });
        // The positions go into sets, so tabs in the same column or the same row count once and
        // the sizes give the columns and rows. The selected tab has the accent fill and must be
        // included.
        std::set<float> xs, ys;
        float w = 0;
        for (const Decoded_Prim& p : only(f.decoded.prims, Prim_Kind::Rect))
            if (p.color == style().color(Color_Id::Widget) || p.color == style().color(Color_Id::Accent)) {
                xs.insert(p.rect.x), ys.insert(p.rect.y), w = p.rect.w;
            }
        EXPECT_EQ(int32_t(xs.size()), c.columns);
        // The rows are rounded up: with 3 columns, (5 + 2) / 3 = 2, the second row holding two
        // tabs.
        EXPECT_EQ(int32_t(ys.size()), (5 + c.columns - 1) / c.columns);
        // A tab is at most 160 wide, and at most its share of the row less the gap. One column of
        // 280 gives 160, two of 281 give 140 - 1 = 139, and five of 790 give 158 - 1 = 157.
        EXPECT_EQ(w, float(std::min(std::max(needed, 160), c.width / c.columns - 1)));
    }
}

TEST_F(Widget_Test, TabGroupSelectionBadgesAndPress) {
    const std::array<std::string_view, 3> tabs{"Emit", "Shape", "Force"};
    // There are fewer badges than tabs, so the third tab has none to read. The second entry has
    // the count 0, which is treated like no badge.
    const std::array<Tab_Badge, 2> badges{Tab_Badge{{}, 12}, Tab_Badge{{}, 0}};
    Tab_Result r;
    auto run = [&](const Input& in, int64_t requested) {
        return d->frame(in, [&](Context& cx) {
            layout_row(cx, {600}, {22});
            r = tab_group(cx, "tabs", tabs, badges, requested);
        });
    };
    // A requested index of 0 or more selects that tab, and -1 leaves the choice to the stored one.
    // The 7 is beyond the last of the three tabs and becomes 2, which the next frame still returns
    // for -1.
    run(Input().at(790, 590), 7);
    EXPECT_EQ(r.index, 2) << "cut to the last tab";
    Frame f = run(Input(), -1);
    EXPECT_EQ(r.index, 2) << "and stored";
    int32_t highlighted = 0;
    for (const auto& t : f.text_runs())
        if (t.color == style().color(Color_Id::Text_Highlight)) highlighted += t.glyphs;
    EXPECT_EQ(highlighted, 4) << "(12) on the first tab; a count of 0 shows nothing";
    // The accent fill is the third tab's; a press on the first selects it at once.
    run(Input().at(20, 10), -1);
    run(Input().press(), -1);
    // The tab is chosen when the button goes down. The release reports nothing, so one click
    // causes exactly one Change.
    EXPECT_EQ(r.index, 0);
    EXPECT_EQ(r.result, Control_Result::Change);
    run(Input().release(), -1);
    EXPECT_EQ(r.result, Control_Result::None);
    // No tabs: nothing drawn.
    f = d->frame(Input(), [&](Context& cx) { r = tab_group(cx, "none", {}, {}, -1); });
    EXPECT_TRUE(f.decoded.prims.empty());
    // Without tabs there is no valid index to return, and -1 stands for that.
    EXPECT_EQ(r.index, -1);
}

TEST_F(Widget_Test, SectionTabsAreAsWideAsTheirTexts) {
    const std::array<std::string_view, 2> tabs{"Scene", "Render settings"};
    Font& small = font(Font_Id::Font_Small);
    Tab_Result r;
    Frame f = d->frame(Input().at(790, 590), [&](Context& cx) { r = section_tab_group(cx, "view", tabs, 1); });
    // The selected tab is a button: the one Widget fill, rounded at the top.
    auto fills = only(f.decoded.prims, Prim_Kind::Rect_Rounded);
    std::vector<Decoded_Prim> rounded;
    for (const auto& p : fills)
        if (p.color == style().color(Color_Id::Widget)) rounded.push_back(p);
    ASSERT_EQ(rounded.size(), 1u);
    // The tab is as wide as its text in the small font plus 16 pixels. Measuring with the normal
    // font would put the second tab in the wrong place.
    const int32_t w0 = get_text_width("Scene", small) + 16;
    EXPECT_EQ(rounded[0].rect.x, float(w0 + 1)) << "1 unit after the first tab";
    EXPECT_EQ(rounded[0].corners, (1u << Top_Left) | (1u << Top_Right));
    EXPECT_EQ(r.index, 1);
    // The group puts the small font in the normal font's slot while it draws. The pointers are
    // compared to make sure the slot is set back.
    EXPECT_EQ(style().fonts[size_t(Font_Id::Font)], &font(Font_Id::Font)) << "the font is restored";
}

TEST_F(Widget_Test, HeaderTitleSubtitleAndAttentionMark) {
    struct Case {
        const char* icon;
        const char* attention;
        size_t icons;
    };
    const Case cases[] = {{"", "", 0}, {"", "Missing input", 1}, {"search", "", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "icon '" << c.icon << "' attention '" << c.attention << "'");
        Frame f = d->frame(Input().at(790, 590), [&](Context& cx) { header(cx, "Emitter", "Node", c.icon, c.attention); });
        auto icons = f.icons(&ctx().icons);
        EXPECT_EQ(icons.size(), c.icons);
        auto runs = f.text_runs();
        // Title and subtitle have different colours and so form two runs, in this order. The
        // checks below rely on that order.
        ASSERT_EQ(runs.size(), 2u);
        EXPECT_EQ(runs[1].color, style().color(Color_Id::Text_Dim)) << "the subtitle is dimmed";
        if (!*c.icon) {
            EXPECT_LT(runs[0].bounds.x, 3.0f) << "no icon: the title starts at the left edge";
        } else {
            // The icon takes 28 pixels and a gap of 8 follows, so the title begins at 36 or later.
            EXPECT_GE(runs[0].bounds.x, 28.0f + 8.0f);
        }
        if (*c.attention) {
            EXPECT_EQ(icons[0].name, "attention_small");
            // The mark belongs to the right end of the header: it has to start within the last 30
            // of the 800 pixels.
            EXPECT_GE(icons[0].rect.x, 800.0f - 30.0f);
        }
    }
}

// [SECTION] Sections and tree nodes

struct Section_Test : Widget_Test {
    std::string search;
    std::string other_search;
    Section_Result r, r2;
    Rect title, body;
    std::vector<Section_Button> buttons{{"search", ""}, {"search", ""}, {"search", "Third"}};
    bool with_search = false, second = false;

    Frame run(const Input& in = Input()) {
        return d->frame(in, [&](Context& cx) {
            // The section divides what is left of the layout: 400 x 300.
            push_layout(cx, {0, 0, 400, 300});
            // A null search text means a section without a search box, which also changes the
            // columns of its title row.
            r = begin_section(cx, "Graph", with_search ? &search : nullptr, buttons);
            // The section lays out exactly two cells, and the order matters: the first is the
            // title cell between the handle and the buttons, the second the body below. Both have
            // to be taken before the section ends.
            title = layout_next(cx);
            body = layout_next(cx);
            end_section(cx);
            if (second) {
                r2 = begin_section(cx, "Other", &other_search, {});
                layout_next(cx);
                layout_next(cx);
                end_section(cx);
            }
            pop_layout(cx);
        });
    }
};

TEST_F(Section_Test, TitleRowColumnsHandleAndToolButtons) {
    run(Input().at(790, 590));
    // 18, rest, 20, 20, 20, 4 units across 400 pixels.
    EXPECT_EQ(title, (Rect{18, 0, 400 - 18 - 60 - 4, 24}));
    EXPECT_EQ(body.y, 24 + style().size(Size_Id::Divider));
    EXPECT_EQ(body.h, 300 - 24 - style().size(Size_Id::Divider));

    run(Input().at(5, 10));
    run(Input().press());
    EXPECT_EQ(r.result, Control_Result::Submit) << "the handle reports its press";
    // An index of -1 means that no tool button is involved, which tells the handle's Submit from a
    // button's.
    EXPECT_EQ(r.index, -1);
    run(Input().release());
    // The middle of the last button: 400 less the 4 at the end less the button's 20 gives its left
    // edge, 376, and 10 more its centre.
    const int32_t third = 400 - 4 - 20 + 10;
    run(Input().at(third, 10));
    run(Input().press());
    EXPECT_EQ(r.result, Control_Result::None);
    run(Input().release());
    EXPECT_EQ(r.result, Control_Result::Submit) << "a tool button on release";
    EXPECT_EQ(r.index, 2);

    // More buttons than a row holds: the ones past 13 are left out.
    buttons.assign(15, Section_Button{"search", ""});
    Frame f = run(Input().at(790, 590));
    // One icon is the handle's and 13 are the buttons'. The two buttons that exceed the limit are
    // not drawn at all.
    EXPECT_EQ(f.icons(&ctx().icons).size(), 1u + 13u);
}

TEST_F(Section_Test, TheSearchCommandOpensTheFirstSearchBoxOnly) {
    with_search = true, second = true;
    run(Input().at(790, 590));
    // The command is posted before the frame. The first section that has a search box takes it, so
    // the second one no longer sees it and its text stays empty.
    perform_shortcut(ctx(), "search-section");
    run();
    uint64_t first_box = ctx().active_id;
    EXPECT_NE(first_box, 0u) << "focused at once";
    // The text is typed without a click on the box, which works only if the command has already
    // given it the keyboard.
    run(Input().type("smoke"));
    EXPECT_EQ(search, "smoke");
    EXPECT_TRUE(other_search.empty());
    // Widened to 172 units from the next frame.
    run();
    // An open box takes 172 pixels and leaves the title 146. Closed it is a button of 20 and the
    // title has 298. The columns are fixed before the box handles its input, which is why the new
    // width shows one frame later.
    EXPECT_EQ(title.w, 400 - 18 - 172 - 60 - 4);
    // A press elsewhere keeps a box with text open ...
    run(Input().at(100, 200).click());
    run();
    EXPECT_EQ(title.w, 400 - 18 - 172 - 60 - 4);
    // ... and closes an empty one.
    search.clear();
    // The mouse is still at (100, 200) in the body, so this click is again one outside the box.
    // The only difference from the click before is that the text is now empty.
    run(Input().click());
    run();
    EXPECT_EQ(title.w, 400 - 18 - 20 - 60 - 4);
}

TEST_F(Widget_Test, TreeNodesToggleIndentAndNoToggle) {
    struct Frame_Out {
        bool outer = false, inner = false;
        Rect child;
    } out;
    Widget_Opt inner_opts = Widget_Opt::None;
    auto run = [&](const Input& in) {
        // The end call is made for a closed node too and gets the flag returned by the begin call.
        // The inner node is handled only while the outer one is open.
        return d->frame(in, [&](Context& cx) {
            out.outer = begin_treenode(cx, "Scene", {}, true);
            if (out.outer) {
                out.inner = begin_treenode(cx, "Lights", {}, true, {}, {}, {}, inner_opts);
                if (out.inner) {
                    out.child = layout_next(cx);
                }
                end_treenode(cx, out.inner);
            }
            end_treenode(cx, out.outer);
        });
    };
    const int32_t indent = style().size(Size_Id::Treenode_Indent);
    Frame f = run(Input().at(790, 590));
    ASSERT_TRUE(out.outer && out.inner);
    // Each level: the indent column and the spacing after it.
    EXPECT_EQ(out.child.x, 2 * (indent + style().size(Size_Id::Spacing_X)));
    auto icons = f.icons(&ctx().icons);
    ASSERT_EQ(icons.size(), 2u);
    // An open node shows the "minimize_cell" arrow, and the two icons are those of the outer and
    // the inner row.
    EXPECT_EQ(icons[0].name, "minimize_cell");

    // A click on the outer row closes it.
    run(Input().at(50, 10));
    run(Input().click());
    EXPECT_FALSE(out.outer);
    // A click far from the rows comes between the two on the outer row, so these do not follow
    // each other directly.
    run(Input().at(790, 590).click());
    run(Input().at(50, 10));
    run(Input().click());
    EXPECT_TRUE(out.outer);

    // No_Toggle: the "blank" arrow, closed although open by default.
    inner_opts = Widget_Opt::No_Toggle;
    f = run(Input().at(790, 590));
    EXPECT_FALSE(out.inner);
    bool blank = false;
    for (const auto& q : f.icons(&ctx().icons)) blank |= q.name == "blank";
    EXPECT_TRUE(blank);
    // A right click with no popup name opens nothing.
    const size_t windows = ctx().window_state.size();
    run(Input().at(50, 10));
    run(Input().click(Mouse_Button::Right));
    EXPECT_EQ(ctx().window_state.size(), windows);
}

TEST_F(Widget_Test, ATreeNodeShowsItsLabelWithoutTheIdPart) {
    std::vector<Drawn_Text> texts;
    // The draw list writes each text it draws to this local vector. The pointer has to be cleared
    // before the function ends, or later drawing would write to a vector that no longer exists.
    d->draw_list->text_record = &texts;
    d->frame(Input(), [&](Context& cx) {
        const bool open = begin_treenode(cx, "Light: Point###row", {}, false);
        end_treenode(cx, open);
    });
    d->draw_list->text_record = nullptr;
    ASSERT_EQ(texts.size(), 1u);
    // The text ends before all three "#" characters: "Light: Point###row" leaves "Light: Point"
    // with no stray "#".
    EXPECT_EQ(texts[0].text, "Light: Point");
}

// [SECTION] Numbers

struct Number_Drag_Test : Widget_Test {
    double value = 0;
    double min = -1000, max = 1000, step = 1;

    Frame run(const Input& in = Input()) {
        return d->frame(in, [&](Context& cx) {
            layout_row(cx, {200}, {22});
            number_drag(cx, "Radius", &value, min, max, step, "m", "%.2f");
        });
    }
    // The field's id: its label hashed in the root scope.
    uint64_t id() { return root_id("Radius"); }
};

TEST_F(Number_Drag_Test, DragMovesByDeltaTimesStepAndClamps) {
    struct Case {
        double start, step, min, max;
        // The pointer is put back to the press point after each move, so these are not a path.
        // Each entry counts from 100 again: {110, 103} means 10 and then 3 pixels, and not 10 and
        // then back by 7.
        std::vector<int32_t> xs; // mouse x of each held frame; the press is at x = 100
        double expect;
    };
    const Case cases[] = {
        {5, 0.5, -1000, 1000, {110, 103}, 5 + 13 * 0.5},   // 10 then 3 pixels from the held press point
        {5, 0, -1000, 1000, {110, 103}, 18},               // step 0 moves by 1 per pixel
        {5, 2, -1000, 10, {110}, 10},                      // clamped at the maximum
        {5, 1, 0, 1000, {90, 80}, 0},                      // and at the minimum
        {5, 1, -1000, 1000, {102}, 5},                     // within the drag protection: no move
        {5, 0.1, -1000, 1000, {110, 110, 90}, 5 + 1 + 1 - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " step " << c.step << " [" << c.min << ", " << c.max << "]");
        // The limits act on the result of each frame. From 5 with step 2, ten pixels would lead to
        // 25, which is cut to the maximum of 10.
        value = c.start, step = c.step, min = c.min, max = c.max;
        run(Input().at(100, 11).after(2)); // no double click with the case before
        run(Input().press());
        for (int32_t x : c.xs) run(Input().at(x, 11));
        run(Input().release());
        EXPECT_NEAR(value, c.expect, 1e-9);
        // A press can also be the start of typing, which is remembered here until it is decided.
        // After the release of a drag, nothing may be left pending.
        EXPECT_EQ(ctx().text_edit_state.pending_number_edit, 0u);
    }
}

TEST_F(Number_Drag_Test, DraggingHidesAndHoldsThePointer) {
    run(Input().at(100, 11));
    run(Input().press());
    run(Input().at(120, 11));
    // The cursor is hidden because the pointer does not follow the hand during the drag. It is
    // sent back to the press point, so a drag can be longer than the screen is wide.
    EXPECT_EQ(ctx().io.mouse_cursor, Mouse_Cursor::None);
    ASSERT_EQ(warps.size(), 1u);
    EXPECT_EQ(warps[0], (Vec2i{100, 11}));
    // The stored position is changed together with the real one. Otherwise the next frame would
    // measure its movement from 120 and not from 100.
    EXPECT_EQ(ctx().io.mouse_pos, (Vec2i{100, 11}));

    // A pen keeps its arrow and is not moved.
    ctx().io.is_mouse_pen = true;
    run(Input().at(130, 11));
    EXPECT_EQ(ctx().io.mouse_cursor, Mouse_Cursor::Default);
    EXPECT_EQ(warps.size(), 1u);
    // The first move counts 120 - 100 = 20 and the second 130 - 100 = 30, because the position was
    // held at 100 after the first.
    EXPECT_DOUBLE_EQ(value, 20 + 30);
}

TEST_F(Number_Drag_Test, CtrlPressOrDoubleClickTypesTheValue) {
    struct Case {
        const char* name;
        std::vector<Input> inputs; // over the field
        bool edits;
    };
    const Case cases[] = {
        {"plain click", {Input().click()}, false},
        {"ctrl press", {Input().key_down(Key::Left_Ctrl).press(), Input().release().key_up(Key::Left_Ctrl)}, true},
        {"double click", {Input().click(), Input().click()}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new driver for each case, so the plain click of the first does not pair up with a
        // click of a later one.
        d = std::make_unique<Driver>();
        d->load_fonts(library);
        value = 2.5;
        run(Input().at(100, 11));
        for (const Input& in : c.inputs) run(in);
        // Typing starts one frame after the click that asks for it, so another frame runs before
        // the state is read.
        run();
        // Two things have to agree: the text editor works on this field's id, and the same id is
        // the active control that gets the keys. After a plain click neither is set.
        EXPECT_EQ(ctx().text_edit_state.id == id(), c.edits);
        EXPECT_EQ(ctx().active_id == id(), c.edits);
    }
}

TEST_F(Number_Drag_Test, ATypedValueIsKeptOutsideTheBounds) {
    min = 0, max = 10, value = 2.5;
    run(Input().at(100, 11));
    run(Input().click());
    run(Input().click());
    run();
    ASSERT_EQ(ctx().text_edit_state.id, id());
    // Ctrl+A selects the old "2.5" so that the typed text replaces it. The text is evaluated as an
    // expression: "7*5" becomes 35, although the maximum is 10, since the limits hold for dragging
    // only.
    run(Input().key(Key::A, {Key::Left_Ctrl}).type("7*5"));
    run(Input().key(Key::Return));
    run();
    EXPECT_DOUBLE_EQ(value, 35);
}

TEST_F(Number_Drag_Test, ShowsTheFormattedValueAndTheDimmedSuffix) {
    value = 2.5;
    Frame f = run(Input().at(500, 300)); // not hovered: no hover frame
    auto runs = f.text_runs();
    // The suffix has its own colour and is therefore a second run, placed to the right of the
    // number with a gap between them.
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].glyphs, 4); // "2.50"
    EXPECT_EQ(runs[0].color, style().color(Color_Id::Text));
    EXPECT_EQ(runs[1].glyphs, 1); // "m"
    EXPECT_EQ(runs[1].color, style().color(Color_Id::Text_Dim));
    EXPECT_GT(runs[1].bounds.x, runs[0].bounds.x + runs[0].bounds.w);
    auto fills = only(f.decoded.prims, Prim_Kind::Rect_Rounded);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].color, style().color(Color_Id::Widget));
    EXPECT_EQ(fills[0].corners, ALL_CORNERS);
}

// A slider with changeable limits, power and options. The result of the last frame is kept,
// because some tests need to know in which frame a Change was reported.
struct Slider_Test : Widget_Test {
    double value = 0;
    double min = 0, max = 1, power = 1;
    Widget_Opt opts = Widget_Opt::None;
    Control_Result last{};

    Frame run(const Input& in = Input()) {
        return d->frame(in, [&](Context& cx) {
            layout_row(cx, {200}, {22});
            last = slider(cx, "Gain", &value, min, max, power, "", "%v", opts);
        });
    }
    uint64_t id() { return root_id("Gain"); }
    // A fresh driver, the mouse resting over the slider's left part.
    void reset() {
        d = std::make_unique<Driver>();
        d->load_fonts(library);
        // The recorded warps belong to the driver being replaced, and the new context has no
        // callback yet. Both are renewed, or a count of warps would include old ones or miss new
        // ones.
        warps.clear();
        record_warps();
    }
};

TEST_F(Slider_Test, PowerCurvePositions) {
    struct Case {
        double v, a, b, p, t;
    };
    const Case cases[] = {
        {0.2, 0, 1, 1, 0.2},
        {25, 0, 100, 2, 0.5},
        {0, -1, 1, 2, 0.5},        // zero stays in the middle
        {-0.25, -1, 1, 2, 0.25},
        {1, -1, 1, 2, 1},
        {150, 0, 100, 1, 1.5},     // past max (allowed by the options)
        // The edges the curve does not cover are finite, never NaN.
        {-5, 0, 1, 2, 0},          // below min: no root of a negative number
        {-3, -1, 1, 1, -1},        // below a negative min: past the start
        {0.5, 1, 1, 1, 0},         // empty range
        {0.5, 0, 1, 0, 0},         // power 0
        {0.5, 0, 1, -2, 0},        // negative power
        {std::nan(""), 0, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.v << " in [" << c.a << ", " << c.b << "] p " << c.p);
        // For a range from 0 the position is the share of the range to the power 1/p: 25 of 100 at
        // power 2 is the root of 0.25, so 0.5. In [-1, 1] each side has its own half: -0.25 is 0.5
        // - 0.5 * 0.5 = 0.25.
        const double t = slider_position(c.v, c.a, c.b, c.p);
        EXPECT_NEAR(t, c.t, 1e-12);
        // The way back is checked only where the curve has an inverse: a positive power and a
        // value inside the range. NaN fails the comparisons and is left out by the same condition.
        if (c.p > 0 && c.a <= c.v && c.v <= c.b) {
            EXPECT_NEAR(slider_value(t, c.a, c.b, c.p), c.v, 1e-12) << "and back";
        }
    }
    // An empty range and a power of 0 would divide by zero. Their results are not fixed here, but
    // they have to be finite so that no NaN reaches the caller's value.
    EXPECT_TRUE(std::isfinite(slider_value(0.5, 0, 1, 0)));
    EXPECT_TRUE(std::isfinite(slider_value(0.5, 1, 1, 1)));
}

TEST_F(Slider_Test, DragMovesAlongThePowerCurve) {
    struct Case {
        const char* name;
        double start, a, b, p;
        std::vector<int32_t> xs; // mouse x of each held frame; the press is at x = 50
        bool shift;
        double expect;
    };
    const Case cases[] = {
        {"150 px over [0, 1]", 0.2, 0, 1, 1, {200}, false, 0.7},
        {"Shift is ten times finer", 0.2, 0, 1, 1, {200}, true, 0.25},
        {"past the end stops at max", 0.2, 0, 1, 1, {400, 400}, false, 1},
        {"30 px at power 2", 25, 0, 100, 2, {80}, false, 36},
        {"[-1, 1] at power 2 from zero", 0, -1, 1, 2, {125}, false, 0.25}, // t 0.5 -> 0.75
        {"two frames add up", 0.2, 0, 1, 1, {80, 80}, false, 0.4},         // held at the press point
        {"within the drag protection", 0.2, 0, 1, 1, {53}, false, 0.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        value = c.start, min = c.a, max = c.b, power = c.p;
        run(Input().at(50, 11));
        Input press = Input().press();
        // The key goes down in the same frame as the press, so the finer speed holds from the
        // first moved pixel: 150 / 300 / 10 = 0.05.
        if (c.shift) press.key_down(Key::Left_Shift);
        run(press);
        bool changed = false;
        for (int32_t x : c.xs) {
            run(Input().at(x, 11));
            // The flags of all moves are collected, since a later frame that stays at the maximum
            // changes nothing and would hide the Change of an earlier one.
            changed |= has(last, Control_Result::Change);
        }
        EXPECT_NEAR(value, c.expect, 1e-9);
        EXPECT_EQ(changed, c.expect != c.start);
        EXPECT_FALSE(has(last, Control_Result::Submit));
        Input release = Input().release();
        if (c.shift) release.key_up(Key::Left_Shift);
        run(release);
        run();
        // A press that moved the value is a drag, not a click: no typing.
        EXPECT_EQ(ctx().text_edit_state.id == id(), c.expect == c.start);
    }
}

TEST_F(Slider_Test, ShiftWithCtrlDragsAtTheNormalSpeed) {
    value = 0.2;
    run(Input().at(50, 11));
    run(Input().key_down(Key::Left_Shift).key_down(Key::Left_Ctrl).press());
    run(Input().at(200, 11));
    // The 150 pixels count fully, 0.5 of the range, and not a tenth of it: holding Ctrl as well
    // cancels the effect of Shift.
    EXPECT_NEAR(value, 0.7, 1e-9);
}

TEST_F(Slider_Test, TheCursorIsHiddenAndHeldAtThePress) {
    value = 0.2;
    run(Input().at(50, 11));
    run(Input().press());
    EXPECT_EQ(ctx().io.mouse_cursor, Mouse_Cursor::None) << "hidden while active";
    run(Input().at(80, 11));
    ASSERT_EQ(warps.size(), 1u);
    EXPECT_EQ(warps[0], (Vec2i{50, 11}));
    // The held position is the reference for the next frame: the move to 90 below counts as 40
    // pixels and not as 10.
    EXPECT_EQ(ctx().io.mouse_pos, (Vec2i{50, 11}));
    ctx().io.is_mouse_pen = true;
    run(Input().at(90, 11));
    EXPECT_EQ(ctx().io.mouse_cursor, Mouse_Cursor::Default) << "a pen keeps its arrow";
    EXPECT_EQ(warps.size(), 1u);
    // The 30 pixels with the mouse give 0.1 and the 40 with the pen 0.133, about 0.433 together.
    // The pen changes the pointer handling but not the speed.
    EXPECT_NEAR(value, 0.2 + 0.1 + 40.0 / 300, 1e-9);
}

TEST_F(Slider_Test, ADragBackToTheStartIsNoClick) {
    value = 0.5;
    run(Input().at(50, 11));
    run(Input().press());
    run(Input().at(80, 11));
    // From the held point at 50 this is 30 pixels back, which undoes the first move exactly. The
    // value alone can thus not tell this drag from a click, and the slider has to remember that it
    // moved.
    run(Input().at(20, 11));
    EXPECT_NEAR(value, 0.5, 1e-9);
    run(Input().release());
    run();
    EXPECT_NE(ctx().text_edit_state.id, id());
}

TEST_F(Slider_Test, TypedValuesAreClampedTheNextFrame) {
    struct Case {
        Widget_Opt opts;
        double typed, expect;
        // The width is the position times the slider's 200 pixels. It is not limited to the
        // slider, so 150 of 100 gives 300, and it stops at 16777216 for huge values. The clip
        // rectangle hides what sticks out.
        float fill; // width of the Widget_Highlight fill
    };
    using enum Widget_Opt;
    const Case cases[] = {
        {None, 150, 100, 200},
        {Allow_Out_Of_Upper_Bounds, 150, 150, 300},         // 1.5 x the width, cut by the clip
        {None, -20, 0, 0},
        {Allow_Out_Of_Lower_Bounds, -20, -20, 0},            // below min: no NaN fill
        {Allow_Out_Of_Upper_Bounds, 1e300, 1e300, 16777216}, // a bounded fill, no overflow
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        reset();
        value = 50, min = 0, max = 100, power = 1, opts = c.opts;
        run(Input().at(50, 11));
        run(Input().click());
        run();
        ASSERT_EQ(ctx().text_edit_state.id, id()) << "a click types the value";
        // The huge number is typed as a short text, because std::to_string would write out all its
        // 301 digits and six decimals.
        run(Input().key(Key::A, {Key::Left_Ctrl}).type(c.typed == 1e300 ? "1e300" : std::to_string(c.typed)));
        run(Input().key(Key::Return));
        // The frame with the Return key stores the number unchanged. The limits are applied when
        // the slider next runs, and that later frame reports the correction as a Change.
        EXPECT_DOUBLE_EQ(value, c.typed) << "stored as typed";
        // Drops the keyboard focus by hand so that the next frame shows the slider itself with its
        // fill. The mouse is moved away for the same reason.
        ctx().active_id = 0;
        Frame f = run(Input().at(500, 500));
        EXPECT_DOUBLE_EQ(value, c.expect);
        EXPECT_EQ(has(last, Control_Result::Change), c.expect != c.typed);
        const Color hi = style().color(Color_Id::Widget_Highlight);
        // Starts at a width that no fill can have, so a fill that was not drawn cannot pass for
        // the expected width of 0.
        float fill = -1;
        for (const Decoded_Prim& p : only(f.decoded.prims, Prim_Kind::Rect))
            if (p.color == hi) fill = p.rect.w;
        EXPECT_EQ(fill, c.fill);
        for (const Decoded_Prim& p : only(f.decoded.prims, Prim_Kind::Rect))
            if (p.color == hi) {
                EXPECT_EQ(f.clip_of(p), (Rect_F{0, 0, 200, 22})) << "clipped to the slider";
            }
    }
}

TEST_F(Slider_Test, StaysInsideTheClipInForce) {
    // A slider scrolled half out of its panel is cut at the panel's edge.
    Frame f = d->frame(Input(), [&](Context& cx) {
        // The outer clip is 10 high and the slider 22. The slider adds its own clip, which has to
        // be cut with the outer one: replacing it would let the slider draw outside its panel.
        push_clip_rect(cx, {0, 0, 200, 10});
        layout_row(cx, {200}, {22});
        slider(cx, "Gain", &value, 0, 1, 1, "", "%v", Widget_Opt::None);
        pop_clip_rect(cx);
    });
    const Color fill = style().color(Color_Id::Widget);
    // Counts the matching rectangles, because the loop would also succeed if the slider had drawn
    // none.
    int seen = 0;
    for (const Decoded_Prim& p : only(f.decoded.prims, Prim_Kind::Rect))
        if (p.color == fill) {
            EXPECT_EQ(f.clip_of(p), (Rect_F{0, 0, 200, 10}));
            seen++;
        }
    EXPECT_EQ(seen, 1);
}

TEST_F(Widget_Test, NumberBoxTypesOnAPressAndClamps) {
    double value = 5;
    Widget_Opt opts = Widget_Opt::None;
    Control_Result last{};
    auto run = [&](const Input& in = Input()) {
        return d->frame(in, [&](Context& cx) {
            // The options are read from the variable outside, so a case can change them without
            // another field and another id.
            layout_row(cx, {200}, {22});
            last = number_box(cx, "Count", &value, 0, 10, "px", "%v", opts);
        });
    };
    run(Input().at(50, 11));
    // The text cursor appears on hovering, since a press here starts typing and not a drag.
    EXPECT_EQ(ctx().io.mouse_cursor, Mouse_Cursor::I_Beam);
    run(Input().click());
    run();
    EXPECT_EQ(ctx().text_edit_state.id, get_id(ctx(), "Count")) << "a single click types";

    struct Case {
        Widget_Opt opts;
        const char* typed;
        double expect;
    };
    using enum Widget_Opt;
    // Each option opens one side only. With the lower side open, -4 is kept but 40 is still cut to
    // 10.
    const Case cases[] = {
        {None, "-4", 0},
        {Allow_Out_Of_Lower_Bounds, "-4", -4},
        {Allow_Out_Of_Lower_Bounds, "40", 10},
        {Allow_Out_Of_Upper_Bounds, "40", 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << uint64_t(c.opts) << " " << c.typed);
        opts = c.opts;
        value = 5;
        run(Input().click());
        run();
        run(Input().key(Key::A, {Key::Left_Ctrl}).type(c.typed));
        run(Input().key(Key::Return));
        // The value is read right after the frame with the Return key, with no frame in between.
        // Here the limit is applied together with the entry, unlike in the slider.
        EXPECT_DOUBLE_EQ(value, c.expect) << "clamped at once";
        EXPECT_TRUE(has(last, Control_Result::Submit));
    }
}

TEST_F(Widget_Test, ValueLabelDrawsTheValueAndItsSuffix) {
    struct Case {
        const char* suffix;
        size_t runs;
    };
    for (const Case& c : {Case{"", 1}, Case{"deg", 2}}) {
        Frame f = d->frame(Input(), [&](Context& cx) { value_label(cx, 12.5, c.suffix, "%v"); });
        auto runs = f.text_runs();
        // An empty suffix adds no run of its own, so there is only the value.
        ASSERT_EQ(runs.size(), c.runs) << c.suffix;
        EXPECT_EQ(runs[0].glyphs, 4); // "12.5"
        if (c.runs == 2) {
            EXPECT_EQ(runs[1].color, style().color(Color_Id::Text_Dim));
        }
        // A label that only shows a value has neither a fill nor a hover frame to suggest that it
        // can be edited.
        EXPECT_TRUE(f.rects().empty());
    }
}

// [SECTION] Rulers, graphs and selectors

struct Ruler_Test : Widget_Test {
    struct Tick {
        float x, h;
    };
    struct Drawn {
        std::vector<Tick> ticks;     // every Text_Dim rectangle but the baseline
        Rect_F baseline;             // the widest one
        std::vector<frame_script::Text_Run> labels;
        bool empty = true;
    };
    Drawn draw(double offset, double zoom, int32_t width = 400) {
        Frame f = d->frame(Input(), [&](Context& cx) {
            layout_row(cx, {width}, {40});
            // The ruler receives addresses of this function's own copies, so scrubbing could not
            // change the caller's numbers.
            time_ruler(cx, &offset, &zoom);
        });
        EXPECT_TRUE(f.errors.empty());
        Drawn out;
        out.empty = f.decoded.prims.empty();
        for (const Decoded_Prim& p : only(f.decoded.prims, Prim_Kind::Rect)) {
            EXPECT_EQ(p.color, style().color(Color_Id::Text_Dim));
            // The widest rectangle so far is taken for the baseline. When a wider one comes, the
            // one held until then was a tick and moves to the list. This finds the baseline
            // wherever it is in the drawing order.
            if (p.rect.w > out.baseline.w) {
                if (out.baseline.w > 0) out.ticks.push_back({out.baseline.x, out.baseline.h});
                out.baseline = p.rect;
            } else {
                out.ticks.push_back({p.rect.x, p.rect.h});
                EXPECT_EQ(p.rect.y + p.rect.h, 39.0f); // standing on the baseline
            }
        }
        // Sorted from left to right, because the tests address ticks by index and should not
        // depend on the order in which they were drawn.
        std::sort(out.ticks.begin(), out.ticks.end(), [](Tick a, Tick b) { return a.x < b.x; });
        out.labels = f.text_runs();
        return out;
    }
};

TEST_F(Ruler_Test, TicksAndLabelsFollowThePixelsPerFrame) {
    struct Case {
        double zoom;
        size_t long_ticks, short_ticks;
        float long_every; // pixels between long ticks
        size_t labels;
    };
    // The number of frames on the ruler is 400 / zoom. At zoom 3 these are frames 0 to 133: 27 of
    // them are multiples of 5, of which the 7 from 0 to 120 that are multiples of 20 are long and
    // the other 20 short. At 0.5 the 800 frames hold the five multiples of 160 from 0 to 640.
    const Case cases[] = {
        // Every frame labelled, half frames marked "0.50" ... "3.50".
        {100, 4, 4, 100, 8},
        // Labels every 5 frames, short ticks between.
        {20, 4, 16, 100, 4},
        // Only multiples of 5 ticked, labels every 20th frame (133 frames).
        {3, 7, 20, 60, 7},
        // Only multiples of 160.
        {0.5, 5, 0, 80, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zoom);
        Drawn r = draw(0, c.zoom);
        std::vector<float> longs;
        size_t shorts = 0;
        for (const Tick& t : r.ticks) {
            // A long tick is 7 high and a short one 2. Other heights are reported, so a new kind
            // of tick cannot go uncounted.
            if (t.h == 7) longs.push_back(t.x);
            else if (t.h == 2) shorts++;
            else ADD_FAILURE() << "tick height " << t.h;
        }
        ASSERT_EQ(longs.size(), c.long_ticks);
        EXPECT_EQ(shorts, c.short_ticks);
        for (size_t i = 0; i < longs.size(); i++) EXPECT_EQ(longs[i], float(i) * c.long_every);
        EXPECT_EQ(r.labels.size(), c.labels);
        EXPECT_EQ(r.baseline, (Rect_F{0, 39, 400, 1}));
    }
}

TEST_F(Ruler_Test, HalfFramesGetTwoDecimalLabelsAtMoreThan80Pixels) {
    Drawn r = draw(0, 100);
    // "3" centred on 300, "3.50" on 350: one glyph, then four.
    std::vector<std::pair<float, int32_t>> labels;
    // Labels are centred on their ticks, so the middle of the text is compared with the tick's
    // position. The tolerance of 4 pixels covers glyphs that do not fill their width evenly.
    for (const frame_script::Text_Run& t : r.labels) labels.push_back({t.bounds.x + t.bounds.w / 2, t.glyphs});
    std::sort(labels.begin(), labels.end());
    ASSERT_EQ(labels.size(), 8u);
    for (size_t i = 0; i < 8; i++) {
        EXPECT_NEAR(labels[i].first, float(i) * 50, 4) << i;
        EXPECT_EQ(labels[i].second, i % 2 ? 4 : 1) << i;
    }
    // Half-frame ticks are short, at 50, 150 ...
    for (const Tick& t : r.ticks) {
        if (int32_t(t.x) % 100 == 50) {
            EXPECT_EQ(t.h, 2);
        }
    }
    // At 200 pixels per frame the quarters are marked too.
    EXPECT_EQ(draw(0, 200).labels.size(), 8u); // 2 frames, 2 halves, 4 quarters
}

TEST_F(Ruler_Test, ANegativeOffsetStartsAtFrameZero) {
    // The offset is in pixels, and frame n is drawn at n * zoom - offset. With -50, frame 0 is at
    // 50. The 50 pixels before it stay empty, and the baseline is 350 wide.
    Drawn r = draw(-50, 20);
    ASSERT_FALSE(r.ticks.empty());
    EXPECT_EQ(r.ticks[0].x, 50.0f);
    EXPECT_EQ(r.ticks[0].h, 7.0f);
    EXPECT_EQ(r.baseline, (Rect_F{50, 39, 350, 1}));
    // Scrolled by 2.5 frames: frame 2 half off the left edge, frame 5 at 50.
    Drawn s = draw(50, 20);
    ASSERT_GE(s.ticks.size(), 4u);
    EXPECT_EQ(s.ticks[0].x, -10.0f);
    // The ticks in the list are frames 2, 3, 4 and 5, at -10, 10, 30 and 50. Frame 5 is a multiple
    // of 5 and therefore long.
    EXPECT_EQ(s.ticks[3].x, 50.0f);
    EXPECT_EQ(s.ticks[3].h, 7.0f);
}

TEST_F(Ruler_Test, UnusableZoomsAndOffsetsDrawNothing) {
    const double nan = std::nan(""), inf = INFINITY;
    struct Case {
        double offset, zoom;
    };
    // The cases cover zooms that are zero, negative, not finite or far too small, and offsets that
    // cannot be used or that move the whole ruler out of view. None of them may end in a very long
    // loop.
    for (const Case& c : {Case{0, 0}, Case{0, -3}, Case{0, nan}, Case{0, inf}, Case{0, 1e-9}, Case{nan, 20},
                          Case{-inf, 20}, Case{-1e300, 20}, Case{1e300, 20}, Case{-1e12, 20}}) {
        SCOPED_TRACE(testing::Message() << c.offset << " " << c.zoom);
        Drawn r = draw(c.offset, c.zoom);
        EXPECT_TRUE(r.empty);
        EXPECT_NE(ctx().last_id, 0u); // the control is still there for scrubbing
    }
    // A tiny zoom still ends, with a bounded step.
    EXPECT_LT(time_ruler_label_step(1e-300), int64_t(1) << 41);
    EXPECT_EQ(time_ruler_label_step(41), 1);
    // A step has to span at least 50 pixels here: 5 * 10 = 50 is enough, but 5 * 9.99 = 49.95 is
    // not and leads to 10. In the same way 80 * 0.625 = 50.
    EXPECT_EQ(time_ruler_label_step(10), 5);
    EXPECT_EQ(time_ruler_label_step(9.99), 10);
    EXPECT_EQ(time_ruler_label_step(0.625), 80);
}

TEST(Scale_Step, MinusAndPlusAreInverseFromAThreshold) {
    struct Case {
        double value;
        bool plus;
        double want;
    };
    // At a threshold the direction decides the step: from 200 minus takes 25 and plus adds 50. So
    // 175 and 250 both lead back to 200, and a plus after a minus returns to the start. A value as
    // small as 0.0005 has no smaller step and stays.
    const Case cases[] = {
        {100, false, 90}, {90, true, 100},  {200, false, 175}, {175, true, 200},
        {200, true, 250}, {250, false, 200}, {0.05, false, 0.04}, {0.05, true, 0.06},
        {0.0005, false, 0.0005}, {0.0005, true, 0.0005},
    };
    for (const Case& c : cases) EXPECT_NEAR(scale_step(c.value, c.plus), c.want, 1e-12) << c.value << " " << c.plus;
}

TEST_F(Widget_Test, ScaleSelectorButtonsStepAndClamp) {
    struct Case {
        double value;
        // The control is 200 wide with a button at each end, so x = 5 hits the minus button and x
        // = 195 the plus button.
        int32_t x; // the minus button, or the plus one
        double want;
        bool changed;
    };
    const Case cases[] = {
        {100, 5, 90, true},
        {90, 195, 100, true},
        {250, 195, 250, false}, // 300 clamped back to the maximum
        {25, 5, 25, false},     // 15 clamped back to the minimum
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        d = std::make_unique<Driver>();
        d->load_fonts(library);
        double v = c.value;
        Control_Result r{};
        auto body = [&](Context& cx) {
            layout_row(cx, {200}, {22});
            r = scale_selector(cx, "scale", &v, 25, 250);
        };
        d->frame(Input().at(c.x, 10), body);
        d->frame(Input().click(), body);
        EXPECT_EQ(v, c.want);
        // The limits are applied before the comparison with the old value. A step that is fully
        // cut back is no change, and the result is then empty, without even a Submit.
        EXPECT_EQ(r == (Control_Result::Submit | Control_Result::Change), c.changed);
        if (!c.changed) {
            EXPECT_EQ(r, Control_Result::None);
        }
        expect_balanced();
    }
}

TEST_F(Widget_Test, PanelSelectorChoosesOnThePressAcrossGroups) {
    const Panel_Selector_Item a[] = {{"Nodes", "node"}, {"Graph", "Graph"}};
    const Panel_Selector_Item b[] = {{"Viewport", "viewport"}};
    const Panel_Selector_Group groups[] = {a, b};
    Panel_Selector_Result r;
    // The result is written to a variable outside, so the same body can be run for each input and
    // the answer of the last frame read afterwards.
    auto body = [&](Context& cx) { r = panel_selector(cx, "pages", groups); };
    Frame f = d->frame(Input().at(400, 5), body);
    EXPECT_EQ(r.index, 0);
    // The chosen item wears Selected, the others Widget.
    auto fills = only(f.decoded.prims, Prim_Kind::Rect);
    std::vector<Decoded_Prim> selected;
    for (const Decoded_Prim& p : fills)
        if (p.color == style().color(Color_Id::Selected)) selected.push_back(p);
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0].rect.y, 0.0f);
    // The second group's only item: the running index 2, on the press.
    const float second_group_y = [&] {
        float y = 0;
        for (const Decoded_Prim& p : fills) y = std::max(y, p.rect.y);
        return y;
    }();
    d->frame(Input().at(400, int32_t(second_group_y) + 3), body);
    d->frame(Input().press(), body);
    // The index runs on across the groups: the first holds 0 and 1, so the single item of the
    // second is 2. It has to be stored, as the release frame returns it without a new choice.
    EXPECT_EQ(r.index, 2);
    EXPECT_EQ(r.result, Control_Result::Submit | Control_Result::Change);
    d->frame(Input().release(), body);
    EXPECT_EQ(r.index, 2); // kept
    EXPECT_EQ(r.result, Control_Result::None);
    expect_balanced();
}

TEST_F(Widget_Test, LineGraphMarkerCrossesAtTheMarker) {
    struct Case {
        std::array<double, 2> marker;
        float ym, xm; // the horizontal line's y, the vertical line's x
    };
    const std::array<std::array<double, 2>, 2> points{{{-1, -1}, {1, 1}}};
    // The square from -1 to 1 is mapped to 200 by 100 pixels with y turned over: x becomes (x + 1)
    // / 2 * 200 and y becomes (1 - y) / 2 * 100. The marker (1, 1) is thus at (200, 0), the top
    // right corner.
    for (const Case& c : {Case{{0, 0}, 50, 100}, Case{{1, 1}, 0, 200}, Case{{-1, -1}, 100, 0}}) {
        SCOPED_TRACE(c.xm);
        Frame f = d->frame(Input(), [&](Context& cx) {
            layout_row(cx, {200}, {100});
            line_graph_2d(cx, points, &c.marker);
        });
        auto dashes = only(f.decoded.prims, Prim_Kind::Dashed_Line);
        ASSERT_EQ(dashes.size(), 2u);
        // The horizontal line is drawn first and starts at x = 1, while the vertical one covers
        // the full height from 0 to 100.
        EXPECT_EQ(dashes[0].p0, (Vec2f{1, c.ym}));
        EXPECT_EQ(dashes[0].p1, (Vec2f{200, c.ym}));
        EXPECT_EQ(dashes[1].p0, (Vec2f{c.xm, 0}));
        EXPECT_EQ(dashes[1].p1, (Vec2f{c.xm, 100}));
        for (const Decoded_Prim& p : dashes) {
            EXPECT_EQ(p.color, style().color(Color_Id::Dimmer));
            EXPECT_EQ(p.dash, 3.0f);
        }
    }
}

TEST_F(Widget_Test, PanelSelectorGroupsBeyondSixteenItemsShowTheirFirstSixteen) {
    const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (int i = 0; i < 20; i++) out.push_back("P" + std::to_string(i));
        return out;
    }();
    std::vector<Panel_Selector_Item> big;
    for (const std::string& n : names) big.push_back({n, n});
    const Panel_Selector_Item after[] = {{"Last", "Last"}};
    const Panel_Selector_Group groups[] = {big, after};
    Panel_Selector_Result r;
    auto body = [&](Context& cx) { r = panel_selector(cx, "pages", groups); };
    Frame f = d->frame(Input(), body);
    EXPECT_TRUE(f.errors.empty());
    // The first group shows 16 of its 20 items and the second its only one, each with one text
    // run, which makes 17.
    EXPECT_EQ(f.text_runs().size(), 17u);
    // "Last" keeps its running index 20: find its row, the lowest one.
    float y = 0;
    for (const Decoded_Prim& p : only(f.decoded.prims, Prim_Kind::Rect)) y = std::max(y, p.rect.y);
    d->frame(Input().at(300, int32_t(y) + 3), body);
    d->frame(Input().press(), body);
    // The four hidden items still count, so the index is the one in the caller's full list. If
    // they were skipped, this press would return 16, an item of the first group.
    EXPECT_EQ(r.index, 20);
    expect_balanced();
}

TEST_F(Widget_Test, LineGraphsDrawOneSegmentPerPair) {
    const double one[] = {0.5}, three[] = {0, 1, -1};
    const std::array<double, 2> marker{0, 0};
    struct Case {
        std::span<const double> values;
        const std::array<double, 2>* marker;
        size_t dashes;
    };
    // The cases are a single value, which has no second point to connect to, three values without
    // a marker, and three with one.
    for (const Case& c : {Case{one, nullptr, 0}, Case{three, nullptr, 0}, Case{three, &marker, 2}}) {
        Frame f = d->frame(Input(), [&](Context& cx) {
            layout_row(cx, {200}, {100});
            line_graph_1d(cx, c.values, c.marker);
        });
        EXPECT_TRUE(f.errors.empty());
        auto bg = only(f.decoded.prims, Prim_Kind::Rect_Rounded);
        ASSERT_EQ(bg.size(), 1u);
        EXPECT_EQ(bg[0].color, style().color(Color_Id::Background4));
        EXPECT_EQ(only(f.decoded.prims, Prim_Kind::Dashed_Line).size(), c.dashes);
        // One primitive for the background, one for each dashed marker line and one for each pair
        // of neighbouring values. Three values make two segments, so the case with the marker has
        // 1 + 2 + 2 = 5.
        EXPECT_EQ(f.decoded.prims.size(), 1 + c.dashes + (c.values.size() > 1 ? 2 : 0)) << c.values.size();
    }
}

// [SECTION] Debug-variables window

struct Debug_Window_Test : Widget_Test {
    double f64 = 1.5;
    float f32 = 2.25f;
    int64_t i64 = 7;
    int32_t i32 = 9;
    bool register_all = true;

    // One frame as the platform step runs it: the program's frame
    // registers its variables, then the window shows them.
    Frame run(const Input& in = Input()) {
        return d->frame_raw(in, [&](Context& c) {
            add_debug_variable(c, "Blur", &f64);
            if (register_all) {
                add_debug_variable(c, "Gain", &f32);
                add_debug_variable(c, "Iterations", &i64);
                add_debug_variable(c, "Samples", &i32);
            }
            debug_variables_window(c);
        });
    }
    // The number fields in row order: their Widget fills.
    std::vector<Rect_F> fields(const Frame& f) {
        std::vector<Rect_F> out;
        for (const Decoded_Prim& p : only(f.decoded.prims, Prim_Kind::Rect_Rounded))
            if (p.color == style().color(Color_Id::Widget)) out.push_back(p.rect);
        return out;
    }
    // Plays a full drag on one field. The press is 20 pixels inside its left edge at half height,
    // and the 2 seconds before it prevent a double click with an earlier drag. The button is
    // released before returning, so calls can follow each other.
    void drag(Rect_F field, int32_t dx) {
        const int32_t x = int32_t(field.x) + 20, y = int32_t(field.y + field.h / 2);
        run(Input().at(x, y).after(2));
        run(); // the window is under the mouse from this frame on
        run(Input().press());
        run(Input().at(x + dx, y));
        run(Input().release());
    }
};

TEST_F(Debug_Window_Test, NothingWithoutVariables) {
    const Style before = style();
    Frame f = d->frame_raw(Input(), [&](Context& c) { debug_variables_window(c); });
    EXPECT_TRUE(f.decoded.prims.empty());
    EXPECT_TRUE(ctx().window_state.empty());
    // The window changes the style while it draws. Even when it has nothing to show and stops
    // early, it must not leave changed colours or sizes behind.
    EXPECT_EQ(style().colors, before.colors);
    EXPECT_EQ(style().sizes, before.sizes);
}

TEST_F(Debug_Window_Test, ShowsEachRegisteredVariableForOneFrame) {
    const Style before = style();
    Frame f = run();
    ASSERT_EQ(ctx().window_state.size(), 1u);
    const Window& w = *ctx().window_state.begin()->second;
    EXPECT_EQ(w.rect, (Rect{200, 200, 300, 260}));
    EXPECT_TRUE(ctx().debug_variables.empty()); // registered anew every frame
    EXPECT_EQ(fields(f).size(), 4u);
    EXPECT_EQ(only(f.decoded.prims, Prim_Kind::Dashed_Line).size(), 4u);
    // Only the title is bold: its glyph quads are those of the bold font.
    auto glyph_sizes = [](const Frame& g, size_t n) {
        std::vector<std::array<float, 2>> out;
        for (const Decoded_Prim& p : g.decoded.prims)
            if (p.kind == Prim_Kind::Rect_Textured && p.texture_field > 3 && out.size() < n)
                out.push_back({p.rect.w, p.rect.h});
        return out;
    };
    auto drawn_in = [&](std::string_view text, Font_Id id) {
        return glyph_sizes(d->frame(Input(), [&](Context& c) { draw_text(c, {0, 20}, text, Color{255, 255, 255, 255}, id); }), text.size());
    };
    // "Debug Variables" has 15 characters, the number of quads to take from the start of the
    // window's frame.
    const auto title = glyph_sizes(f, 15);
    EXPECT_EQ(title, drawn_in("Debug Variables", Font_Id::Font_Bold));
    // The comparison with the normal font shows that the sizes do differ between the two. Without
    // it, the check before would prove nothing.
    EXPECT_NE(title, drawn_in("Debug Variables", Font_Id::Font));
    // The window's own look is restored for everything after it.
    EXPECT_EQ(style().colors, before.colors);
    EXPECT_EQ(style().sizes, before.sizes);
    EXPECT_EQ(style().fonts, before.fonts);

    // A variable no longer registered leaves the window.
    register_all = false;
    f = run();
    // The list is emptied after each frame, so a variable is shown only if it was registered
    // again. With the switch off, "Blur" is the only one left.
    EXPECT_EQ(fields(f).size(), 1u);
}

TEST_F(Debug_Window_Test, FieldsEditTheirVariableOfEachType) {
    auto f = fields(run(Input().at(0, 0)));
    ASSERT_EQ(f.size(), 4u);
    // Rows one below the other, the field right of the 120-pixel label.
    for (size_t i = 1; i < f.size(); i++) EXPECT_GT(f[i].y, f[i - 1].y);

    // The fields move by 1 per pixel: 1.5 and 2.25 each grow by 10. The integer 7 would reach 607
    // and stops at 500, and 9 less 50 stops at 0, so 500 and 0 are the ends of the range.
    drag(f[0], 10);
    drag(f[1], 10);
    drag(f[2], 600); // held at the range's end
    drag(f[3], -50);
    EXPECT_DOUBLE_EQ(f64, 11.5);
    EXPECT_FLOAT_EQ(f32, 12.25f);
    EXPECT_EQ(i64, 500);
    EXPECT_EQ(i32, 0);

    // A typed value is truncated for an integer and may leave the range.
    const int32_t x = int32_t(f[3].x) + 20, y = int32_t(f[3].y + f[3].h / 2);
    run(Input().at(x, y).after(2));
    run();
    run(Input().key_down(Key::Left_Ctrl).press());
    run(Input().release().key_up(Key::Left_Ctrl));
    // The typed number is above the maximum of 500 that held the drag. It is kept, and for the
    // integer only its fraction is dropped: 612.9 is stored as 612, not as 613.
    run(Input().key(Key::A, {Key::Left_Ctrl}).type("612.9"));
    run(Input().key(Key::Return));
    run();
    EXPECT_EQ(i32, 612);
}

} // namespace
