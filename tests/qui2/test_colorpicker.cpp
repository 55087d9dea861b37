// The colour picker's handles, slider marker and component rows, driven
// through scripted frames and read back from the draw list.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <optional>

#include "driver_fixture.h"
#include "qui2/colorpicker.h"
#include "qui2/common.h"
#include "qui2/control.h"
#include "qui2/layout.h"
#include "qui2/renderer/draw.h"
#include "qui2/window.h"

namespace {

using namespace qui2;
using frame_script::Driver;
using frame_script::Frame;
using frame_script::Input;
using test_support::Decoded_Prim;

TEST(Color_Bytes, TruncateAndSaturate) {
    struct Case {
        double c;
        uint8_t byte;
    };
    const Case cases[] = {{0, 0}, {1, 255}, {0.5, 127}, {0.9999, 254}, {2.0, 255}, {1e300, 255}, {-0.5, 0},
                          {std::nan(""), 0}};
    for (const Case& c : cases) EXPECT_EQ(color_byte(c.c), c.byte) << c.c;
}

using Picker_Test = driver_fixture::Driver_Test;

TEST_F(Picker_Test, HandleRings) {
    struct Case {
        double r;
        std::vector<std::array<float, 2>> circles; // inner, outer
    };
    const Case cases[] = {
        {6, {{0, 6}, {4, 5}, {5, 6}}},
        {1, {{0, 1}, {0, 1}}}, // the white ring 0..0 is left out
        {0, {}},
        {-3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.r);
        Frame f = d->frame(Input(), [&](Context& cx) { draw_picker_handle(window_layer(cx), {50, 60}, c.r, {1, 2, 3, 255}); });
        auto circles = f.of_kind(Prim_Kind::Circle);
        ASSERT_EQ(circles.size(), c.circles.size());
        for (size_t i = 0; i < circles.size(); i++) {
            EXPECT_EQ(circles[i].p0, (Vec2f{50, 60}));
            EXPECT_EQ(circles[i].inner_radius, c.circles[i][0]);
            EXPECT_EQ(circles[i].outer_radius, c.circles[i][1]);
        }
        if (c.circles.size() == 3) {
            EXPECT_EQ(circles[1].color, (Color{255, 255, 255, 255}));
            EXPECT_EQ(circles[2].color, (Color{50, 50, 50, 155}));
        }
    }
}

TEST_F(Picker_Test, SliderMarkerWidthFollowsTheScale) {
    struct Case {
        double scale;
        float w;
    };
    for (const Case& c : {Case{1, 1}, Case{0.4, 1}, Case{2.5, 3}, Case{2, 2}}) {
        SCOPED_TRACE(c.scale);
        ctx().style.scale = c.scale;
        Frame f = d->frame(Input(), [&](Context& cx) { draw_slider_marker(cx, 0.5, {100, 10, 200, 20}); });
        auto rects = f.of_kind(Prim_Kind::Rect);
        ASSERT_EQ(rects.size(), 3u);
        EXPECT_EQ(rects[0].rect, (Rect_F{200 - c.w / 2, 10, c.w, 20}));
        EXPECT_EQ(rects[1].rect, (Rect_F{200 - c.w / 2 - c.w, 10 - c.w, 3 * c.w, c.w}));
        EXPECT_EQ(rects[2].rect, (Rect_F{200 - c.w / 2 - c.w, 30, 3 * c.w, c.w}));
        EXPECT_EQ(rects[0].color, ctx().style.color(Color_Id::Text));
    }
}

// Rows of 20 | 60 | 200 pixels, 20 high; the bar spans x 96..296.
struct Row_Test : Picker_Test {
    std::array<double, 4> rgba{0.5, 0.25, 1, 0.5};
    std::array<double, 3> hsv{0.5, 0.5, 0.5};
    int32_t index = 0;
    bool hsv_mode = false;
    Control_Result last{};
    Rect bar{96, 0, 200, 20};

    Frame run(const Input& in = Input()) {
        return d->frame(in, [&](Context& cx) {
            layout_row(cx, {20, 60, 200}, {20});
            if (hsv_mode) last = hsv_row(cx, "H", &hsv, index);
            else rgba_row(cx, "R", &rgba, index);
        });
    }
    void type(std::string_view text) {
        run(Input().at(50, 10));
        run(Input().click());
        run();
        run(Input().key(Key::A, {Key::Left_Ctrl}).type(text));
        run(Input().key(Key::Return));
        run(Input().at(500, 500));
    }
};

TEST_F(Row_Test, TypedRgbaValuesAreClampedToTheScale) {
    struct Case {
        const char* typed;
        double stored;
    };
    for (const Case& c : {Case{"300", 1.0}, Case{"-5", 0.0}, Case{"51", 0.2}}) {
        SCOPED_TRACE(c.typed);
        rgba = {0.5, 0.25, 1, 0.5};
        type(c.typed);
        EXPECT_DOUBLE_EQ(rgba[0], c.stored);
    }
}

TEST_F(Row_Test, DraggingTheBarFollowsTheMouseBeyondItsEnds) {
    struct Case {
        bool hsv;
        int32_t index;
        int32_t x;
        double stored;
    };
    const Case cases[] = {
        {false, 0, 196, 0.5}, {false, 1, 20, 0}, {false, 2, 700, 1},
        {true, 0, 20, 0.001},  // the hue never reaches 0
        {true, 0, 700, 1.0},   // the right end stores exactly 1, past 359.99 degrees
        {true, 1, 146, 0.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.hsv ? "hsv " : "rgba ") << c.index << " at " << c.x);
        d = std::make_unique<Driver>();
        d->load_fonts(library);
        hsv_mode = c.hsv, index = c.index;
        run(Input().at(150, 10));
        run(Input().press());
        run(Input().at(c.x, 300)); // far below the bar: still dragging
        const double v = c.hsv ? hsv[size_t(c.index)] : rgba[size_t(c.index)];
        EXPECT_NEAR(v, c.stored, 1e-12);
        if (c.hsv) {
            EXPECT_TRUE(has(last, Control_Result::Change));
            run(); // held still: a Change all the same
            EXPECT_TRUE(has(last, Control_Result::Change));
        }
        run(Input().release());
        if (c.hsv) {
            run();
            EXPECT_FALSE(has(last, Control_Result::Change));
        }
    }
}

TEST_F(Row_Test, TinySaturationIsShownAsZeroAndStoredAsTheFloor) {
    hsv_mode = true, index = 1;
    hsv = {0.5, 0.0005, 0.5};
    Frame f = run(Input().at(500, 500));
    EXPECT_DOUBLE_EQ(hsv[1], 0.001);
    // "0" then the dimmed "%".
    auto runs = f.text_runs();
    ASSERT_GE(runs.size(), 3u);
    EXPECT_EQ(runs[1].glyphs, 1);
}

TEST_F(Row_Test, TheAlphaBarShowsACheckerboardBesideItsTransparentEnd) {
    index = 3;
    Frame f = run(Input().at(500, 500));
    const auto light = Color{0xcc, 0xcc, 0xcc, 0xff};
    std::vector<Decoded_Prim> base;
    for (const auto& p : f.of_kind(Prim_Kind::Rect))
        if (p.color == light) base.push_back(p);
    ASSERT_EQ(base.size(), 1u);
    EXPECT_EQ(base[0].rect, (Rect_F{96, 0, 197, 20})) << "the last 3 pixels have no checkerboard";
    auto bars = f.of_kind(Prim_Kind::Vertex);
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_EQ(bars[0].colors[0].a, 0) << "transparent on the left";
    EXPECT_EQ(bars[0].colors[1].a, 255);
    // An RGB bar is opaque at both ends.
    index = 0;
    f = run();
    bars = f.of_kind(Prim_Kind::Vertex);
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_EQ(bars[0].colors[0], (Color{0, 63, 255, 255}));
    EXPECT_EQ(bars[0].colors[1], (Color{255, 63, 255, 255}));
}

} // namespace

namespace {

TEST(Picker_Text, HexTextAndItsReading) {
    EXPECT_EQ(picker_hex_text({1, 0.5, 0.25, 1}), "#FF8040");
    EXPECT_EQ(picker_hex_text({-3, 7, std::nan(""), 1}), "#00FF00") << "always 7 characters";
    struct Case {
        const char* text;
        bool applied;
        std::array<double, 3> rgb;
    };
    const Case cases[] = {
        {"#00FF00", true, {0, 1, 0}},
        {"#GG8000", true, {0, 128.0 / 255, 0}}, // a pair stops at its first other character
        {"x00FF00", true, {0, 1, 0}},           // byte 0 is not read
        {"#+F_F00", true, {15.0 / 255, 15.0 / 255, 0}},
        {"00FF00", false, {0.2, 0.4, 0.6}},     // 6 bytes: ignored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::array<double, 4> col{0.2, 0.4, 0.6, 0.5};
        EXPECT_EQ(apply_hex_text(c.text, &col), c.applied);
        for (int k = 0; k < 3; k++) EXPECT_DOUBLE_EQ(col[size_t(k)], c.rgb[size_t(k)]);
        EXPECT_EQ(col[3], 0.5) << "the alpha stays";
    }
}

TEST(Picker_Text, RecentColorPolicy) {
    ini::Color_List recent{{0.5, 0.5, 0.5, 1}, {0.1, 0.2, 0.3, 1}};
    // Within 1/256 in every component: the entry is replaced and moves to the end.
    record_recent_color(recent, {0.5 + 1.0 / 512, 0.5 - 1.0 / 512, 0.5, 1});
    ASSERT_EQ(recent.size(), 2u);
    EXPECT_DOUBLE_EQ(recent[0].r, 0.1);
    EXPECT_DOUBLE_EQ(recent[1].r, 0.5 + 1.0 / 512);
    // Exactly 1/256 apart in one component: a new entry.
    record_recent_color(recent, {0.1 + 1.0 / 256, 0.2, 0.3, 1});
    EXPECT_EQ(recent.size(), 3u);
    // Ten different colours keep the last nine.
    ini::Color_List fresh;
    for (int i = 0; i < 10; i++) record_recent_color(fresh, {i / 10.0, 0, 0, 1});
    ASSERT_EQ(fresh.size(), 9u);
    EXPECT_DOUBLE_EQ(fresh.front().r, 0.1);
    EXPECT_DOUBLE_EQ(fresh.back().r, 0.9);
}

struct Swatch_Test : Picker_Test {
    std::array<double, 3> color{2.0, 1.0, 0.5};
    ini::Color_List recent, saved;
    int64_t show_saved = 0;
    Color_Presets presets{&recent, &saved, &show_saved};
    Control_Result last{};

    Frame run(const Input& in = Input()) {
        return d->frame_raw(in, [&](Context& c) {
            if (!begin_window(c, "Base", {0, 0, 800, 600}, Widget_Opt::No_Title)) return;
            layout_row(c, {40}, {22});
            last = color_picker_button(c, "##swatch", &color, &presets);
            end_window(c);
        });
    }
};

TEST_F(Swatch_Test, ABrightColourOpenedAndClosedComesBackUnchanged) {
    run(Input().at(40, 35));
    run();
    run(Input().click());
    ASSERT_EQ(ctx().hover_window != nullptr, true);
    for (int i = 0; i < 3; i++) {
        run(Input().at(45, 60));
        EXPECT_EQ(last, Control_Result::None) << "nothing changes while it is shown";
    }
    const Color_Picker_State* state = nullptr;
    for (const auto& [id, b] : ctx().basic_state)
        if (b.tag == Basic_Tag::Pointer) state = static_cast<const Color_Picker_State*>(b.p);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->hex_text, "#FF8040");
    // A press far outside the picker closes it.
    run(Input().at(790, 590));
    run(Input().click());
    EXPECT_EQ(last, Control_Result::Submit | Control_Result::Change);
    EXPECT_NEAR(color[0], 2.0, 1e-9);
    EXPECT_NEAR(color[1], 1.0, 1e-9);
    EXPECT_NEAR(color[2], 0.5, 1e-9);
    ASSERT_EQ(recent.size(), 1u);
    EXPECT_NEAR(recent[0].r, 1.0, 1e-9);
    EXPECT_NEAR(recent[0].g, 0.5, 1e-9);
    EXPECT_NEAR(recent[0].b, 0.25, 1e-9);
    EXPECT_EQ(recent[0].a, 1.0);
    run();
    EXPECT_EQ(last, Control_Result::None) << "closed: nothing more";
}


// The open picker driven frame by frame: its wheel, hex field and slider
// bars are found in the frame's draw list and worked with the mouse and
// keys, as a user would.
struct Picker_Window_Test : Swatch_Test {
    struct Wheel {
        Vec2f centre;
        float r_in = 0, r_out = 0;
        double r_t() const { return r_in - (r_out - r_in) / 2; } // where the grabbed triangle's corners lie
        Vec2i at(double degrees, double radius) const {
            const double a = degrees * 3.141592653589793 / 180;
            // Counter-clockwise on screen: y grows downwards.
            return {int32_t(std::lround(centre.x + radius * std::cos(a))),
                    int32_t(std::lround(centre.y - radius * std::sin(a)))};
        }
    };
    Frame shown; // the last frame drawn with the picker open

    Frame step(const Input& in = Input()) {
        Frame f = run(in);
        if (!f.of_kind(Prim_Kind::Color_Ring).empty()) shown = f;
        return f;
    }
    // Opens the swatch's picker and rests the mouse inside it.
    void open() {
        step(Input().at(40, 35));
        step();
        step(Input().click());
        // A window sized to its content takes its size in the frames after
        // it opens.
        for (int i = 0; i < 3; i++) step(Input().at(45, 60));
        ASSERT_FALSE(shown.of_kind(Prim_Kind::Color_Ring).empty()) << "the picker is open";
    }
    Wheel wheel() const {
        const auto rings = shown.of_kind(Prim_Kind::Color_Ring);
        EXPECT_EQ(rings.size(), 1u);
        if (rings.empty()) return {};
        return {rings[0].p0, rings[0].inner_radius, rings[0].outer_radius};
    }
    // The one state record, under "##colorpicker_ctx" in the root scope.
    Color_Picker_State& state() {
        push_id_raw(ctx(), FNV_OFFSET_BASIS);
        const uint64_t id = get_id(ctx(), "##colorpicker_ctx");
        pop_id(ctx());
        return *get_state_object<Color_Picker_State>(ctx(), id).first;
    }
    // A press at p, a drag through the points (one frame each, the button
    // held), each frame's result and colour kept.
    std::vector<std::pair<Control_Result, std::array<double, 3>>> drag(Vec2i p, std::vector<Vec2i> through) {
        std::vector<std::pair<Control_Result, std::array<double, 3>>> out;
        step(Input().at(p.x, p.y).after(1)); // a press of its own, not the second of a double click
        step(); // the hover window follows the mouse a frame later
        step(Input().press());
        out.push_back({last, color});
        for (Vec2i q : through) {
            step(Input().at(q.x, q.y));
            out.push_back({last, color});
        }
        return out;
    }
    // The circles of the last shown frame with their drawing order.
    std::vector<Decoded_Prim> handle_discs() const {
        std::vector<Decoded_Prim> out;
        for (const auto& p : shown.of_kind(Prim_Kind::Circle))
            if (p.inner_radius == 0 && p.color != Color{50, 50, 50, 155}) out.push_back(p);
        return out;
    }
};

void expect_rgb_near(const std::array<double, 3>& got, const std::array<double, 3>& want, double tolerance) {
    for (size_t k = 0; k < 3; k++) EXPECT_NEAR(got[k], want[k], tolerance) << "component " << k;
}

TEST_F(Picker_Window_Test, DraggingTheRingTurnsTheHue) {
    color = {2, 0, 0}; // brighter than 1: edited as (1, 0, 0), written back doubled
    open();
    const Wheel w = wheel();
    const double mid = (w.r_in + w.r_out) / 2;
    const auto frames = drag(w.at(0, mid), {w.at(120, mid), w.at(240, mid), w.at(240, 3 * mid)});
    EXPECT_TRUE(state().dragging_ring);
    EXPECT_FALSE(state().dragging_triangle);
    expect_rgb_near(frames[1].second, {0, 2, 0}, 0.04); // 120 degrees: green
    EXPECT_TRUE(has(frames[1].first, Control_Result::Change));
    EXPECT_FALSE(has(frames[1].first, Control_Result::Submit));
    expect_rgb_near(frames[2].second, {0, 0, 2}, 0.04); // 240 degrees: blue
    // Far outside the ring the angle still counts.
    expect_rgb_near(frames[3].second, {0, 0, 2}, 0.04);
    // The grabbed ring handle is the larger one and lies on top.
    const auto discs = handle_discs();
    ASSERT_EQ(discs.size(), 2u);
    const float half = (w.r_out - w.r_in) / 2;
    EXPECT_EQ(discs[1].outer_radius, std::ceil(1.75f * half));
    EXPECT_EQ(discs[0].outer_radius, half);

    step(Input().release());
    EXPECT_FALSE(state().dragging_ring);
    const std::array<double, 3> held = color;
    step(Input().at(w.at(0, mid).x, w.at(0, mid).y));
    EXPECT_EQ(last, Control_Result::None) << "released: moving changes nothing";
    EXPECT_EQ(color, held);
}

TEST_F(Picker_Window_Test, APressOnTheRingsEdgesStartsNoDrag) {
    color = {1, 0, 0};
    open();
    const Wheel w = wheel();
    // The wheel's centre and radii are whole pixels at scale 1, so these
    // presses lie exactly on the inner and the outer circle.
    ASSERT_EQ(w.centre.x, std::floor(w.centre.x));
    ASSERT_EQ(w.r_in, std::floor(w.r_in));
    ASSERT_EQ(w.r_out, std::floor(w.r_out));
    for (float r : {w.r_in, w.r_out}) {
        SCOPED_TRACE(r);
        drag(w.at(0, r), {w.at(120, r)});
        EXPECT_FALSE(state().dragging_ring);
        EXPECT_FALSE(state().dragging_triangle);
        EXPECT_EQ(color, (std::array<double, 3>{1, 0, 0}));
        step(Input().release());
    }
}

TEST_F(Picker_Window_Test, DraggingTheTrianglePastTheBlackCornerKeepsTheFloorAndTheHue) {
    color = {1, 0.5, 0.5}; // hue 0
    open();
    const Wheel w = wheel();
    // Black sits 120 degrees clockwise of the pure hue (up-left for hue 0).
    const auto frames = drag(w.at(0, 0), {w.at(120, w.r_t() + 30)});
    EXPECT_TRUE(state().dragging_triangle);
    EXPECT_FALSE(state().dragging_ring);
    EXPECT_TRUE(has(frames[0].first, Control_Result::Change)) << "the press itself moves the colour to the mouse";
    const std::array<double, 3> c = frames[1].second;
    EXPECT_DOUBLE_EQ(std::max({c[0], c[1], c[2]}), 0.0001) << "v stops at its floor, not at 0";
    EXPECT_EQ(rgb_to_hsv(c)[0], 0) << "the hue stays";
    EXPECT_TRUE(std::isfinite(c[1]) && std::isfinite(c[2]));
    const auto discs = handle_discs();
    ASSERT_EQ(discs.size(), 2u);
    EXPECT_EQ(discs[1].outer_radius, std::ceil(1.75f * (w.r_out - w.r_in) / 2)) << "the grabbed handle, on top";
    step(Input().release());
    EXPECT_FALSE(state().dragging_triangle);
}

TEST_F(Picker_Window_Test, DraggingASliderBarSetsItsComponent) {
    color = {0.2, 0.4, 0.6};
    open();
    std::vector<Decoded_Prim> bars = shown.of_kind(Prim_Kind::Vertex);
    ASSERT_EQ(bars.size(), 3u) << "R, G and B";
    const Decoded_Prim g_bar = bars[1];
    const int32_t y = int32_t(g_bar.points[0].y + g_bar.points[2].y) / 2;
    const int32_t left = int32_t(g_bar.points[0].x), right = int32_t(g_bar.points[1].x);
    const auto frames = drag({(left + right) / 2, y}, {{right + 200, y + 300}, {left - 200, y}});
    EXPECT_NEAR(frames[0].second[1], 0.5, 1.0 / 255);
    EXPECT_TRUE(has(frames[0].first, Control_Result::Change));
    EXPECT_EQ(frames[1].second, (std::array<double, 3>{0.2, 1, 0.6})) << "past the end: 255";
    EXPECT_EQ(frames[2].second, (std::array<double, 3>{0.2, 0, 0.6})) << "past the start: 0";
    // The marker follows to the start of the bar.
    bool marker = false;
    for (const auto& p : shown.of_kind(Prim_Kind::Rect))
        if (p.rect.h == g_bar.points[2].y - g_bar.points[0].y && std::abs(p.rect.x + p.rect.w / 2 - float(left)) < 0.01f)
            marker = true;
    EXPECT_TRUE(marker);
    step(Input().release());
    step();
    EXPECT_EQ(last, Control_Result::None);
}

TEST_F(Picker_Window_Test, HsvRowsLeaveAGreyAloneAndDragTheHue) {
    color = {0.5, 0.5, 0.5};
    open();
    state().mode = 1;
    for (int i = 0; i < 3; i++) {
        step();
        EXPECT_EQ(last, Control_Result::None);
        EXPECT_EQ(color, (std::array<double, 3>{0.5, 0.5, 0.5})) << "exactly grey while no row changes";
    }
    std::vector<Decoded_Prim> bars;
    for (const auto& p : shown.of_kind(Prim_Kind::Vertex_HSV))
        if (p.word_count == 6) bars.push_back(p);
    ASSERT_EQ(bars.size(), 3u) << "H, S and V";
    // Full saturation first, then the hue a third along its bar: green.
    const auto row_y = [](const Decoded_Prim& b) { return int32_t(b.points[0].y + b.points[2].y) / 2; };
    drag({int32_t(bars[1].points[0].x) + 5, row_y(bars[1])}, {{int32_t(bars[1].points[1].x) + 50, row_y(bars[1])}});
    step(Input().release());
    const float x0 = bars[0].points[0].x, x1 = bars[0].points[1].x;
    const auto frames = drag({int32_t(x0 + 5), row_y(bars[0])}, {{int32_t(std::lround(x0 + (x1 - x0) / 3)), row_y(bars[0])}});
    expect_rgb_near(frames[1].second, {0, 0.5, 0}, 0.02);
    EXPECT_TRUE(has(frames[1].first, Control_Result::Change));
    step(Input().release());
}

TEST_F(Picker_Window_Test, HexTextTypedIntoTheField) {
    struct Case {
        const char* typed;
        std::array<double, 3> written;
    };
    // The caller's (2, 2, 2) is edited as white and scaled back by 2.
    const Case cases[] = {
        {"#00FF00", {0, 2, 0}},
        {"#GG8000", {0, 2 * 128.0 / 255, 0}}, // the first pair stops at G and reads 0
        {"00FF00", {2, 2, 2}},                // six bytes: ignored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        d = std::make_unique<Driver>();
        d->load_fonts(library);
        color = {2, 2, 2};
        open();
        const Color dim = ctx().style.color(Color_Id::Text_Dim);
        std::optional<frame_script::Text_Run> label;
        for (const auto& r : shown.text_runs())
            if (r.color == dim && r.glyphs == 3) label = r; // "HEX"
        ASSERT_TRUE(label.has_value());
        const int32_t x = int32_t(label->bounds.x + label->bounds.w) + 30, y = int32_t(label->bounds.y + label->bounds.h / 2);
        step(Input().at(x, y));
        step(Input().click());
        step();
        step(Input().key(Key::A, {Key::Left_Ctrl}).type(c.typed));
        step(Input().key(Key::Return));
        const Control_Result submitted = last;
        expect_rgb_near(color, c.written, 1e-12);
        EXPECT_EQ(has(submitted, Control_Result::Change), c.written != (std::array<double, 3>{2, 2, 2}));
        EXPECT_FALSE(has(submitted, Control_Result::Submit)) << "the picker stays open";
        step();
        const double m = std::max({c.written[0], c.written[1], c.written[2], 1.0});
        EXPECT_EQ(state().hex_text, picker_hex_text({c.written[0] / m, c.written[1] / m, c.written[2] / m, 1}))
            << "the field shows the colour again";
    }
}

TEST_F(Picker_Window_Test, TheResetButtonBringsBackTheOpeningColour) {
    color = {1, 0, 0};
    open();
    const Wheel w = wheel();
    const double mid = (w.r_in + w.r_out) / 2;
    drag(w.at(0, mid), {w.at(120, mid)});
    step(Input().release());
    expect_rgb_near(color, {0, 1, 0}, 0.02);
    // The reset button: 32 pixels square in the title bar, its left edge
    // 24 pixels and a title height left of the window's right edge.
    const Rect wr = state().window_rect;
    const int32_t title = ctx().style.size(Size_Id::Title_Height);
    const int32_t x = wr.x + wr.w - 24 - title + 16, y = wr.y + title / 2;
    step(Input().at(x, y));
    step(Input().click());
    EXPECT_EQ(color, (std::array<double, 3>{1, 0, 0}));
    EXPECT_TRUE(has(last, Control_Result::Change));
    EXPECT_FALSE(has(last, Control_Result::Submit));
}

} // namespace

namespace {

TEST_F(Picker_Test, RgbaSwatchHalves) {
    struct Case {
        const char* name;
        std::array<double, 4> color;
        Widget_Opt opts;
        float radius;
    };
    const Case cases[] = {
        {"opaque", {1, 0.5, 0, 1}, Widget_Opt::None, 4},
        {"transparent", {1, 0.5, 0, 0}, Widget_Opt::None, 4},
        {"square", {1, 0.5, 0, 1}, Widget_Opt::No_Round_Corners, 0},
        {"wide", {1, 0.5, 0, 1}, Widget_Opt::Wide_Round_Corners, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::array<double, 4> color = c.color;
        Frame f = d->frame(Input().at(790, 590), [&](Context& cx) {
            layout_row(cx, {40}, {20});
            color_picker_button4(cx, "##swatch", &color, nullptr, c.opts);
        });
        const Color opaque{255, 127, 0, 255};
        // The left half: opaque, left corners only.
        std::vector<Decoded_Prim> left;
        for (const auto& p : f.rects())
            if (p.rect == (Rect_F{0, 0, 20, 20})) left.push_back(p);
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left[0].color, opaque);
        if (c.radius > 0) {
            EXPECT_EQ(left[0].corners, 9);
            EXPECT_EQ(left[0].rounding, rounding_byte(2 * c.radius / 20));
        }
        // The right half in the colour with its alpha, over the checkerboard.
        bool right = false, base = false;
        for (const auto& p : f.of_kind(Prim_Kind::Rect)) {
            if (p.rect == (Rect_F{20, 0, 20, 20}) && p.color == Color{255, 127, 0, uint8_t(c.color[3] * 255)}) right = true;
            if (p.color == Color{0xcc, 0xcc, 0xcc, 0xff}) base = true;
        }
        EXPECT_TRUE(right);
        EXPECT_TRUE(base);
        // The black line between the halves.
        auto quads = f.of_kind(Prim_Kind::Vertex);
        ASSERT_EQ(quads.size(), 1u);
        EXPECT_EQ(quads[0].color, (Color{0, 0, 0, 255}));
        EXPECT_EQ(quads[0].points[0], (Vec2f{19.5f, 0}));
        EXPECT_EQ(quads[0].points[2], (Vec2f{20.5f, 20}));
    }
}

} // namespace
