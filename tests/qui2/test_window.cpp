// Windows: records, depth order, geometry, and whole frames of begin/end.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "qui2/control.h"
#include "qui2/layout.h"
#include "qui2/popup.h"
#include "qui2/renderer/image.h"
#include "qui2/window.h"
#include "window_frames.h"

namespace qui2 {
// The bytes hold an encoded picture, so the tests pass them with their size to the image loader
// before reading a pixel. A const object at namespace scope has internal linkage by default, so
// its definition must also be extern, or see such a declaration, for these names to link.
extern const unsigned char shadow_png[];
extern const size_t shadow_png_size;
} // namespace qui2

namespace {

using namespace qui2;

// The cut is made at the last pair of hashes, and one more hash directly before that pair goes
// with it. In "abc####" the last pair starts at index 5, the hash at index 4 is dropped too, and
// "abc#" remains. A label without a pair is its own title.
TEST(Window_Geometry, TitleIsTheLabelBeforeItsLastPairOfHashes) {
    struct Case {
        const char* label;
        const char* title;
    } cases[] = {
        {"Settings###set", "Settings"},
        {"Render###render_window", "Render"},
        {"Render Settings###render_window", "Render Settings"},
        {"##hidden", ""},
        {"###hidden", ""},
        {"Plain", "Plain"},
        {"A##b##c", "A##b"},
        {"Enable##vsync", "Enable"},
        {"abc####", "abc#"},
        {"##x", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(window_title(c.label), c.title) << c.label;
}

// Width and height come back unchanged. For {700, 550, 200, 100} the right edge would be 900 and
// the bottom 650, so the position becomes 800 - 200 = 600 and 600 - 100 = 500. Rectangles larger
// than the bounds are left to the dragging test below.
TEST(Window_Geometry, KeepInsideClampsThePositionOnly) {
    const Rect bounds{0, 0, 800, 600};
    struct Case {
        Rect in, out;
    } cases[] = {
        {{100, 100, 200, 100}, {100, 100, 200, 100}},
        {{-50, -20, 200, 100}, {0, 0, 200, 100}},
        {{700, 550, 200, 100}, {600, 500, 200, 100}},
        {{800, 600, 200, 100}, {600, 500, 200, 100}},
    };
    for (const Case& c : cases) EXPECT_EQ(keep_inside(c.in, bounds), c.out);
}

// The position stays fixed and each size stops at 180 x 120 on its own. From 300 x 200, a change
// of (-120, -80) lands exactly on the minimum and (-119, -79) one above it, which pins the limit
// from both sides.
TEST(Window_Geometry, ResizeStopsAtTheMinimumSize) {
    const Rect r{10, 20, 300, 200};
    EXPECT_EQ(resize_by(r, {25, -30}), (Rect{10, 20, 325, 170}));
    EXPECT_EQ(resize_by(r, {-500, -500}), (Rect{10, 20, 180, 120}));
    EXPECT_EQ(resize_by(r, {-120, -80}), (Rect{10, 20, 180, 120}));
    EXPECT_EQ(resize_by(r, {-119, -79}), (Rect{10, 20, 181, 121}));
}

TEST(Window_Geometry, ScaleChangeMultipliesAndTruncates) {
    EXPECT_EQ(scale_rect({100, 100, 400, 300}, 1.5), (Rect{150, 150, 600, 450}));
    EXPECT_EQ(scale_rect({101, 33, 7, 3}, 1.5), (Rect{151, 49, 10, 4}));
    EXPECT_EQ(scale_rect({-3, 0, 0, 0}, 1.5), (Rect{-4, 0, 0, 0})) << "toward zero";
}

// The fade is linear over 0.15 seconds and held at both ends: 0.075 / 0.15 = 0.5, and half of 180
// is 90. Later times keep the full strength.
TEST(Window_Geometry, ModalDimFadesInOverAFewFrames) {
    EXPECT_EQ(modal_dim_alpha(180, 0), 0);
    EXPECT_EQ(modal_dim_alpha(180, 0.075), 90);
    EXPECT_EQ(modal_dim_alpha(255, 0.075), 127) << "127.5 truncated";
    EXPECT_EQ(modal_dim_alpha(180, 0.15), 180);
    EXPECT_EQ(modal_dim_alpha(180, 5), 180);
    EXPECT_EQ(modal_dim_alpha(180, -1), 0) << "a clock that went back dims nothing";
}

// Both values share one factor that starts at 0.3 and reaches 1 at 0.2 seconds: 0.3 x 40 = 12
// units and 0.3 x 90 = 27 alpha. After that they stay at 40 and 90.
TEST(Window_Geometry, ShadowGrowsFromAThirdToFullInAFifthOfASecond) {
    EXPECT_EQ(shadow_look(0).size_units, 12);
    EXPECT_EQ(shadow_look(0).alpha, 27);
    EXPECT_EQ(shadow_look(0.2).size_units, 40);
    EXPECT_EQ(shadow_look(0.2).alpha, 90);
    EXPECT_EQ(shadow_look(10).size_units, 40);
    // t = 0.5: a = 0.3 + 0.7 x 0.5^0.3 = 0.8686
    EXPECT_EQ(shadow_look(0.1).size_units, 34);
    // 0.8686 x 90 = 78.2 and 0.8686 x 40 = 34.7, so the expected 34 shows that the results are
    // truncated, not rounded.
    EXPECT_EQ(shadow_look(0.1).alpha, 78);
}

// The shadow as drawn: each quad maps its UV range linearly over its
// rectangle, and the picture is sampled there. Whatever the table says, the
// result must hug the base: strong right beside it, clear at the outer
// edge, fading with the distance, the same on all four sides and corners,
// and without a step where a corner quad meets an edge quad.
struct Drawn_Shadow {
    // Nothing here frees the pixels; the test that fills this struct calls destroy_image on the
    // picture itself.
    Image picture;
    // Filled in after the picture is decoded, since the struct is first built with empty quads.
    std::array<Shadow_Quad, 8> quads;

    // Alpha of the pixel whose centre is (x + 0.5, y + 0.5); -1 outside every quad.
    int alpha(int32_t x, int32_t y) const {
        // The first quad that contains the pixel decides the result. The order does not matter as
        // long as no two quads overlap, which the test checks separately.
        for (const Shadow_Quad& q : quads) {
            const Rect& r = q.rect;
            // Rectangles are half open: the left and top edges belong to a quad, the right and
            // bottom ones do not. Two quads that share an edge therefore never both claim a pixel
            // on it.
            if (x < r.x || y < r.y || x >= r.x + r.w || y >= r.y + r.h) continue;
            // The fraction of the way across the quad, taken at the pixel's centre. In a quad 32
            // wide the first pixel is at 0.5 / 32, not at 0.
            const double fx = (x + 0.5 - r.x) / r.w, fy = (y + 0.5 - r.y) / r.h;
            const double u = q.uv0[0] + fx * (q.uv1[0] - q.uv0[0]);
            const double v = q.uv0[1] + fy * (q.uv1[1] - q.uv0[1]);
            // Bilinear with clamped edges, as the renderer's sampler reads it.
            const int32_t w = picture.width, h = picture.height;
            // Texel centres lie at half coordinates, so subtracting 0.5 turns a scaled UV into an
            // index plus a blend weight. At u = 1 the value would be w - 0.5, half a texel past
            // the last centre, and the clamp brings it back to w - 1.
            const double px = std::clamp(u * w - 0.5, 0.0, w - 1.0), py = std::clamp(v * h - 0.5, 0.0, h - 1.0);
            const int32_t x0 = int32_t(px), y0 = int32_t(py);
            // On the last column or row both neighbours are the same texel, which keeps the read
            // inside the picture.
            const int32_t x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
            auto texel = [&](int32_t tx, int32_t ty) {
                // Four bytes per texel with alpha last, so this holds for RGBA pictures only; the
                // test asserts that format before sampling. Widening before the multiplication
                // keeps the index out of 32-bit arithmetic.
                return double(picture.data[(size_t(ty) * size_t(w) + size_t(tx)) * 4 + 3]);
            };
            const double ax = px - x0, ay = py - y0;
            const double top = texel(x0, y0) * (1 - ax) + texel(x1, y0) * ax;
            const double bottom = texel(x0, y1) * (1 - ax) + texel(x1, y1) * ax;
            return int(std::lround(top * (1 - ay) + bottom * ay));
        }
        return -1;
    }
};

TEST(Window_Geometry, DrawnShadowFadesWithTheDistanceFromTheBaseOnEverySide) {
    // The flip setting outlives the call it is meant for, so it is switched back right after
    // decoding. That happens before the assertions, which leave the test at once when they fail.
    set_flip_vertically_on_load(true); // as the UI renderer decodes it
    Drawn_Shadow shadow{create_image_from_file_data({shadow_png, shadow_png_size}), {}};
    set_flip_vertically_on_load(false);
    ASSERT_NE(shadow.picture.data, nullptr);
    ASSERT_EQ(shadow.picture.channels, Channel_Kind::RGBA);
    const Rect b{100, 50, 200, 80};
    // The depth of the band in pixels, and so also the number of steps each ray and seam check
    // below takes.
    const int32_t s = 32;
    shadow.quads = shadow_quads(b, s);

    // Every pixel of the band around the base is covered once, the base not at all.
    for (int32_t y = b.y - s - 2; y < b.y + b.h + s + 2; y++)
        for (int32_t x = b.x - s - 2; x < b.x + b.w + s + 2; x++) {
            // The loops run two pixels past the band on each side, so this is false on the
            // outermost ones. A quad that reaches too far out is caught there as well as one that
            // covers the base.
            const bool inside_band = x >= b.x - s && x < b.x + b.w + s && y >= b.y - s && y < b.y + b.h + s;
            const bool in_base = x >= b.x && x < b.x + b.w && y >= b.y && y < b.y + b.h;
            int covering = 0;
            // Each comparison chain adds 0 or 1, so the sum is the number of quads over this
            // pixel. Two would blend the shadow twice there, and zero inside the band would leave
            // a gap.
            for (const Shadow_Quad& q : shadow.quads)
                covering += x >= q.rect.x && y >= q.rect.y && x < q.rect.x + q.rect.w && y < q.rect.y + q.rect.h;
            ASSERT_EQ(covering, inside_band && !in_base ? 1 : 0) << x << "," << y;
        }

    // Outward from the middle of each side, and diagonally out of each corner:
    // the d-th pixel away from the base.
    const int32_t mx = b.x + b.w / 2, my = b.y + b.h / 2;
    // These are the first pixels outside the base. With the base at {100, 50, 200, 80} they are
    // 99, 300, 49 and 130: one less on the near sides, and position plus size on the far sides
    // because the rectangle is half open.
    const int32_t left = b.x - 1, right = b.x + b.w, top = b.y - 1, bottom = b.y + b.h;
    // A start pixel beside the base and the step that leads away from it; pixel d lies at the
    // start plus d steps. A corner ray moves on both axes at once.
    struct Ray {
        const char* name;
        int32_t x0, y0, dx, dy;
    } sides[] = {{"top", mx, top, 0, -1}, {"bottom", mx, bottom, 0, 1}, {"left", left, my, -1, 0},
                 {"right", right, my, 1, 0}},
      corners[] = {{"top-left", left, top, -1, -1}, {"top-right", right, top, 1, -1},
                   {"bottom-left", left, bottom, -1, 1}, {"bottom-right", right, bottom, 1, 1}};
    // The arrays decay to pointers, so the inner loop relies on both having exactly four entries.
    // The pointer also tells the groups apart, and entry 0 of each group is the reference for its
    // other three.
    for (const Ray* rays : {sides, corners})
        for (int k = 0; k < 4; k++) {
            const Ray& r = rays[k];
            SCOPED_TRACE(r.name);
            const int near = shadow.alpha(r.x0, r.y0);
            // A corner's first pixel is diagonal to the base and so farther from it than the first
            // pixel of a side, hence the lower limit.
            EXPECT_GE(near, rays == sides ? 200 : 100) << "strong beside the base";
            // The last pixel of the band is s - 1 steps out. One step more would leave the quads
            // and return -1, which would pass this check without testing anything.
            EXPECT_LE(shadow.alpha(r.x0 + (s - 1) * r.dx, r.y0 + (s - 1) * r.dy), 8) << "clear at the outer edge";
            for (int32_t d = 1; d < s; d++) {
                const int here = shadow.alpha(r.x0 + d * r.dx, r.y0 + d * r.dy);
                EXPECT_LE(here, shadow.alpha(r.x0 + (d - 1) * r.dx, r.y0 + (d - 1) * r.dy)) << d;
                // The same fall-off on every side and in every corner.
                EXPECT_NEAR(here, shadow.alpha(rays[0].x0 + d * rays[0].dx, rays[0].y0 + d * rays[0].dy), 3) << d;
            }
        }

    // Across each seam between a corner quad and the edge quad beside it,
    // at every distance from the base, the two neighbouring pixels agree.
    for (int32_t d = 0; d < s; d++) {
        SCOPED_TRACE(d);
        // At x = b.x - 1 the pixel belongs to the corner quad and at b.x to the top edge quad.
        // They sample different parts of the picture, so a small difference is allowed.
        EXPECT_NEAR(shadow.alpha(b.x - 1, top - d), shadow.alpha(b.x, top - d), 6) << "top-left, along the top";
        EXPECT_NEAR(shadow.alpha(left - d, b.y - 1), shadow.alpha(left - d, b.y), 6) << "top-left, along the left";
        EXPECT_NEAR(shadow.alpha(right, bottom + d), shadow.alpha(right - 1, bottom + d), 6) << "bottom-right";
        EXPECT_NEAR(shadow.alpha(right + d, bottom), shadow.alpha(right + d, bottom - 1), 6) << "bottom-right";
    }
    destroy_image(shadow.picture);
}

// The quads above sample one quarter of a soft fall-off whose full strength
// sits at UV (1, 0), the window's corner: the edge quads read the u = 1
// column only, so it must fade from opaque at v = 0 to clear at v = 1, and
// the corner far from the window (0, 1) must be clear.
TEST(Window_Geometry, ShadowPictureFadesAwayFromTheWindowCorner) {
    set_flip_vertically_on_load(true); // as the UI renderer decodes it
    Image shadow = create_image_from_file_data({shadow_png, shadow_png_size});
    set_flip_vertically_on_load(false);
    ASSERT_NE(shadow.data, nullptr);
    ASSERT_EQ(shadow.channels, Channel_Kind::RGBA);
    const int32_t w = shadow.width, h = shadow.height;
    // Reads one stored texel without filtering, so the checks below concern the picture alone and
    // not how the quads map it.
    auto alpha = [&](int32_t x, int32_t y) { return shadow.data[(size_t(y) * size_t(w) + size_t(x)) * 4 + 3]; };
    EXPECT_GE(alpha(w - 1, 0), 240) << "memory row 0 is v = 0";
    EXPECT_EQ(alpha(0, h - 1), 0);
    EXPECT_EQ(alpha(w - 1, h - 1), 0) << "the edges fade out completely";
    for (int32_t y = 1; y < h; y++) EXPECT_LE(alpha(w - 1, y), alpha(w - 1, y - 1)) << y;
    destroy_image(shadow);
}

// With {10, 20, 101, 51} the halves truncate to 50 and 25, so the middles are x = 60 and y = 45.
// The last argument is the inset: the bottom point is 20 + 51 - 1 = 70 and the right one 10 + 101
// - 2 = 109. When two sides are given, bottom wins over right and top over left.
TEST(Window_Geometry, TailPointsSitOneUnitInsideTheEdgeMiddle) {
    const Rect r{10, 20, 101, 51};
    EXPECT_EQ(tail_of(Widget_Opt::Tail_Right | Widget_Opt::Tail_Bottom), Widget_Opt::Tail_Bottom);
    EXPECT_EQ(tail_of(Widget_Opt::Tail_Left | Widget_Opt::Tail_Top), Widget_Opt::Tail_Top);
    EXPECT_EQ(tail_of(Widget_Opt::Popup), Widget_Opt::None);
    EXPECT_EQ(tail_point(r, Widget_Opt::Tail_Top, 1), (Vec2i{60, 21}));
    EXPECT_EQ(tail_point(r, Widget_Opt::Tail_Bottom, 1), (Vec2i{60, 70}));
    EXPECT_EQ(tail_point(r, Widget_Opt::Tail_Left, 2), (Vec2i{12, 45}));
    EXPECT_EQ(tail_point(r, Widget_Opt::Tail_Right, 2), (Vec2i{109, 45}));
}

// Each test gets a fresh context, so window records and the depth counter start from nothing and
// the exact depths below can be relied on.
struct Window_Records : testing::Test {
    Context* ctx = nullptr;
    void SetUp() override { ctx = create_context(base::heap_allocator()); }
    void TearDown() override { destroy_context(ctx); }
};

TEST_F(Window_Records, CreatedWindowsAreOpenAndOnTop) {
    EXPECT_EQ(get_window_by_id(*ctx, 7, Widget_Opt::Closed), nullptr) << "Closed only finds";
    EXPECT_TRUE(ctx->window_state.empty());
    Window* a = get_window_by_id(*ctx, 7, Widget_Opt::None);
    Window* b = get_window_by_id(*ctx, 8, Widget_Opt::None);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->open);
    EXPECT_EQ(a->z_index, 1);
    EXPECT_EQ(b->z_index, 2);
    EXPECT_EQ(ctx->top_z_index, 2);
    // Window 8 was created in between, so this also checks that adding a record leaves an earlier
    // one at its address.
    EXPECT_EQ(get_window_by_id(*ctx, 7, Widget_Opt::Closed), a);
    EXPECT_EQ(get_window_by_id(*ctx, 7, Widget_Opt::None), a) << "found, not made again";
    EXPECT_EQ(ctx->top_z_index, 2);
}

// Raising hands out the next depth after the current top: with two windows the top is 2, so the
// clicked one gets 3 and the counter follows.
TEST_F(Window_Records, AClickRaisesTheHoveredWindowUnlessItIsOnTopOrPinned) {
    Window* a = get_window_by_id(*ctx, 1, Widget_Opt::None);
    Window* b = get_window_by_id(*ctx, 2, Widget_Opt::None);
    ctx->io.mouse_pressed = bit(Mouse_Button::Left);
    ctx->hover_window = a;
    raise_clicked_window(*ctx);
    EXPECT_EQ(a->z_index, 3);
    EXPECT_EQ(ctx->top_z_index, 3);

    // The press is still set and the window already holds the top depth. Raising it again would
    // push the counter up with each click on the front window.
    raise_clicked_window(*ctx);
    EXPECT_EQ(ctx->top_z_index, 3) << "the front window stays";

    b->z_index = -1;
    ctx->hover_window = b;
    raise_clicked_window(*ctx);
    EXPECT_EQ(b->z_index, -1) << "negative depths never move";

    // Back to an ordinary depth below the top, so that only the missing press can keep the window
    // from rising.
    b->z_index = 2;
    ctx->io.mouse_pressed = 0;
    raise_clicked_window(*ctx);
    EXPECT_EQ(b->z_index, 2) << "hovering alone raises nothing";
}

} // namespace

// [SECTION] Whole frames

namespace frames {

using namespace qui2;
using frame_script::Input;

// Extends the fixture of the same name in the window_frames namespace, which is why the base is
// written with its qualifier.
struct Window_Frames : window_frames::Window_Frames {
    // One frame that begins the window (and ends it when it began).
    frame_script::Frame show(const Input& in, std::string_view label, Rect rect, Widget_Opt opts,
                             const std::function<void(Context&)>& content = {}, bool* began = nullptr) {
        return d->frame_raw(in, [&](Context& c) {
            bool b = begin_window(c, label, rect, opts);
            if (began) *began = b;
            // A window that did not begin must not be ended, so its content and end_window are
            // both skipped. The flag has been stored by then, so callers learn of either outcome.
            if (!b) return;
            // Calling an empty std::function throws, and empty is the default for tests that need
            // only the window itself.
            if (content) content(c);
            end_window(c);
        });
    }
    // Keeps the textured rectangles that use the shadow texture, in the order the frame lists
    // them. A window with a shadow yields eight, and an empty result means that none was drawn.
    static std::vector<test_support::Decoded_Prim> shadow(const frame_script::Frame& f) {
        std::vector<test_support::Decoded_Prim> out;
        for (const auto& p : f.of_kind(Prim_Kind::Rect_Textured))
            if (p.texture_field == uint32_t(Texture_Id::Shadow)) out.push_back(p);
        return out;
    }
};

TEST_F(Window_Frames, LabelsThatDifferBeforeTheirIdNameOneWindow) {
    show(Input(), "Render###render_window", {10, 10, 300, 200}, Widget_Opt::None);
    show(Input(), "Render Settings###render_window", {10, 10, 300, 200}, Widget_Opt::None);
    EXPECT_EQ(ctx().window_state.size(), 1u);
    // The text before the three hashes is new here, yet the record is found, so only the part from
    // the hashes on makes the identity.
    EXPECT_EQ(window_of("x###render_window")->rect, (Rect{10, 10, 300, 200}));
}

// A death test runs its statement in a child process, so the frame abandoned halfway leaves this
// fixture's context untouched. The text is matched against what the child writes to standard
// error.
TEST_F(Window_Frames, BeginningAWindowTwiceInAFrameIsFatal) {
    EXPECT_DEATH(d->frame_raw(Input(),
                              [](Context& c) {
                                  begin_window(c, "Twice", {0, 0, 200, 200}, Widget_Opt::None);
                                  end_window(c);
                                  begin_window(c, "Twice", {0, 0, 200, 200}, Widget_Opt::None);
                              }),
                 "Same window updated twice in one frame");
    EXPECT_DEATH(d->frame_raw(Input(), [](Context& c) { end_window(c); }), "window stack is empty");
}

TEST_F(Window_Frames, AWindowSkippedForAFrameRestartsItsShadow) {
    const Rect r{100, 100, 300, 200};
    auto first = show(Input(), "Props", r, Widget_Opt::None);
    const auto grown = shadow(first);
    ASSERT_EQ(grown.size(), 8u);
    // Just opened: 30 % of 40 units deep, around the window less its wide corner radius.
    EXPECT_EQ(grown[0].rect, (Rect_F{96, 96, 12, 12}));
    // The quad's outer corner takes the clear end of the picture at UV (0, 1), so the shadow fades
    // away from the window.
    EXPECT_EQ(grown[0].uv0, (Vec2f{0, 1}));
    EXPECT_EQ(grown[0].color, (Color{255, 255, 255, 27}));
    // The shadow surrounds the window shrunk by 8 on each side. Its right edge is 400 - 8 = 392,
    // its top 100 + 8 = 108 and its height 200 - 16 = 184; at full depth the first quad starts at
    // 108 - 40 = 68.
    EXPECT_EQ(grown[7].rect, (Rect_F{392, 108, 12, 184}));

    auto later = show(Input().after(0.5), "Props", r, Widget_Opt::None);
    EXPECT_EQ(shadow(later)[0].rect, (Rect_F{68, 68, 40, 40})) << "full size after 0.2 s";
    // A frame in which the window is not begun. That gap alone makes the next begin count as a new
    // opening, though the record was never closed.
    d->frame_raw(Input().after(0.5));
    auto back = show(Input().after(0.5), "Props", r, Widget_Opt::None);
    EXPECT_EQ(shadow(back)[0].rect, (Rect_F{96, 96, 12, 12})) << "reopened: grows again";
    EXPECT_EQ(window_of("Props")->open_time, d->ctx->current_time);

    EXPECT_TRUE(shadow(show(Input(), "Flat", r, Widget_Opt::No_Drop_Shadow)).empty());
    EXPECT_TRUE(shadow(show(Input(), "Bare", r, Widget_Opt::No_Frame)).empty());
}

TEST_F(Window_Frames, SizeToContentFollowsTheContentOneFrameLate) {
    const Widget_Opt fit = Widget_Opt::Size_To_Content | Widget_Opt::No_Title;
    // The content lambda captures this by reference, so changing it later makes the same window
    // taller without a second lambda.
    int32_t tall = 50;
    auto content = [&](Context& c) {
        layout_row(c, {200}, {tall}, true);
        layout_next(c);
    };
    // Nothing has been measured when the first frame begins, so the window is 0 x 0 while its
    // content is laid out. That layout gives the second frame its size.
    show(Input(), "Fit", {0, 0, 999, 999}, fit, content);
    EXPECT_EQ(window_of("Fit")->rect.w, 0) << "the rectangle argument is ignored";
    EXPECT_EQ(window_of("Fit")->rect.h, 0);
    show(Input(), "Fit", {}, fit, content);
    EXPECT_EQ(window_of("Fit")->rect.w, 200 + 2 * 24) << "content plus its padding";
    EXPECT_EQ(window_of("Fit")->rect.h, 50 + 2 * 24);
    show(Input(), "Fit", {}, fit, content);
    EXPECT_EQ(window_of("Fit")->rect.w, 248) << "stable once measured";
    tall = 2000;
    // This frame still uses the old size and measures 2000; the next one applies it and stops at
    // the client height of 600.
    show(Input(), "Fit", {}, fit, content);
    show(Input(), "Fit", {}, fit, content);
    EXPECT_EQ(window_of("Fit")->rect.h, 600) << "never taller than the client area";
}

// The grip needs two frames under the pointer before the press: the first settles which window is
// hovered, the second which control within it.
TEST_F(Window_Frames, TheGripResizesButNotBelowTheMinimum) {
    const Rect r{100, 100, 300, 200};
    const Widget_Opt opts = Widget_Opt::Resizable;
    show(Input().at(390, 290), "Grip", r, opts); // becomes the hover window
    show(Input(), "Grip", r, opts);               // the grip takes the hover
    show(Input().press(), "Grip", r, opts);
    EXPECT_EQ(ctx().io.mouse_cursor, Mouse_Cursor::Nwse_Resize);
    // The pointer moves by (20, 10) from the press, and the size follows: 300 + 20 by 200 + 10.
    show(Input().at(410, 300), "Grip", r, opts);
    EXPECT_EQ(window_of("Grip")->rect, (Rect{100, 100, 320, 210}));
    show(Input().at(-200, -200), "Grip", r, opts);
    EXPECT_EQ(window_of("Grip")->rect, (Rect{100, 100, 180, 120}));
    show(Input().release(), "Grip", r, opts);
    EXPECT_EQ(window_of("Grip")->rect, (Rect{100, 100, 180, 120}));
}

TEST_F(Window_Frames, ADraggedWindowMayLeaveWhileHeldAndComesBackOnRelease) {
    const Rect r{100, 100, 300, 200};
    show(Input().at(150, 110), "Drag", r, Widget_Opt::None);
    show(Input(), "Drag", r, Widget_Opt::None);
    show(Input().press(), "Drag", r, Widget_Opt::None);
    // The press was at (150, 110), so the move is (-250, -20) and the window goes from (100, 100)
    // to (-150, 80). Only x is out of bounds, so the release changes x alone.
    show(Input().at(-100, 90), "Drag", r, Widget_Opt::None);
    EXPECT_EQ(window_of("Drag")->rect, (Rect{-150, 80, 300, 200}));
    show(Input().release(), "Drag", r, Widget_Opt::None);
    EXPECT_EQ(window_of("Drag")->rect, (Rect{0, 80, 300, 200})) << "pushed back inside";

    // The same press in the title bar as before, but with moving switched off the rectangle must
    // not follow the pointer.
    show(Input().at(150, 110), "Pinned", r, Widget_Opt::No_Move);
    show(Input(), "Pinned", r, Widget_Opt::No_Move);
    show(Input().press(), "Pinned", r, Widget_Opt::No_Move);
    show(Input().at(600, 400), "Pinned", r, Widget_Opt::No_Move);
    EXPECT_EQ(window_of("Pinned")->rect, r);
    show(Input().release(), "Pinned", r, Widget_Opt::No_Move);

    const Rect huge{-50, -50, 900, 700};
    show(Input(), "Huge", huge, Widget_Opt::None);
    EXPECT_EQ(window_of("Huge")->rect, huge) << "larger than the client area: never pushed";
}

TEST_F(Window_Frames, AScaleChangeScalesTheWindow) {
    show(Input(), "Scaled", {100, 100, 400, 300}, Widget_Opt::None);
    // The style is changed between frames, so the next begin has to notice it against the scale
    // the window was last laid out with. The rectangle passed in stays the same and does not
    // replace the scaled one.
    ctx().style.scale = 1.5;
    show(Input(), "Scaled", {100, 100, 400, 300}, Widget_Opt::None);
    EXPECT_EQ(window_of("Scaled")->rect, (Rect{150, 150, 600, 450}));
    show(Input(), "Scaled", {100, 100, 400, 300}, Widget_Opt::None);
    EXPECT_EQ(window_of("Scaled")->rect, (Rect{150, 150, 600, 450})) << "once";

    // A popup opened at the mouse in the frame of a change stays at the mouse.
    const Widget_Opt popup = Widget_Opt::Popup | Widget_Opt::No_Title | Widget_Opt::Size_To_Content;
    d->frame_raw(Input().at(200, 100), [&](Context& c) {
        if (begin_window(c, "Menu", {}, popup)) end_window(c);
    });
    d->frame_raw(Input()); // closed for a frame, then opened again at the mouse
    // Puts the rectangle where opening at the mouse would, before the scale changes. Were the
    // popup treated like a window that stayed open, dividing by 1.5 would move it to (133, 66).
    window_of("Menu")->rect = {200, 100, 0, 0};
    ctx().style.scale = 1.0;
    d->frame_raw(Input().after(1), [&](Context& c) {
        if (begin_window(c, "Menu", {}, popup)) end_window(c);
    });
    EXPECT_EQ(window_of("Menu")->rect, (Rect{200, 100, 0, 0}));
}

TEST_F(Window_Frames, TheCloseButtonClosesAndOpenWindowCentresAgain) {
    const Rect r{100, 100, 300, 200};
    // The pointer rests on the close button for a frame first, so that the button is already
    // hovered when the click arrives.
    show(Input().at(380, 110), "Closable", r, Widget_Opt::None);
    bool began = false;
    show(Input().click(), "Closable", r, Widget_Opt::None, {}, &began);
    // The closing click still lets the window finish its frame: it begins, draws and is ended, and
    // only the next begin returns false.
    EXPECT_TRUE(began);
    EXPECT_FALSE(window_of("Closable")->open);
    show(Input(), "Closable", r, Widget_Opt::None, {}, &began);
    EXPECT_FALSE(began);

    Window* w = nullptr;
    d->frame_raw(Input(), [&](Context& c) { w = open_window(c, "Closable"); });
    EXPECT_TRUE(w->open);
    EXPECT_EQ(w->z_index, ctx().top_z_index);
    // The position passed here is ignored after a reopening: (800 - 200) / 2 = 300 and (600 - 100)
    // / 2 = 250. The size is known only now, so the centring waits for this begin.
    show(Input(), "Closable", {0, 0, 200, 100}, Widget_Opt::None, {}, &began);
    EXPECT_TRUE(began);
    EXPECT_EQ(w->rect, (Rect{300, 250, 200, 100})) << "centred at the size it was begun with";

    show(Input().at(380, 110), "Kept", r, Widget_Opt::No_Close);
    show(Input(), "Kept", r, Widget_Opt::No_Close);
    show(Input().click(), "Kept", r, Widget_Opt::No_Close);
    EXPECT_TRUE(window_of("Kept")->open);
}

// Escape with nothing else to close closes the topmost window that has a
// close button, one per press; not a window without one, not while a widget
// holds the focus or a question (a modal window) is up, and not beside a
// popup (which goes first) or a window that closed on it by itself.
TEST_F(Window_Frames, EscapeClosesTheTopmostWindowThatHasACloseButton) {
    struct Case {
        const char* what;
        bool focused = false, popup = false, modal = false, closes_itself = false;
        const char* closed; // the window Escape closed, or null
    };
    const Case cases[] = {
        {"nothing else", false, false, false, false, "Upper"},
        {"a focused widget", true, false, false, false, nullptr},
        {"a menu open", false, true, false, false, "menu"},
        {"a question up", false, false, true, false, nullptr},
        {"a window that took it", false, false, false, true, "Lower"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Captured by reference and switched between frames, so one frame function serves the
        // setup, the opening of the menu and the Escape press.
        bool escape_frame = false, open_menu = false;
        auto frame = [&](const Input& in) {
            d->frame_raw(in, [&](Context& x) {
                for (const char* label : {"Lower", "Upper"}) {
                    // A closed window returns false and must not reach end_window.
                    if (!begin_window(x, label, {100, 100, 300, 200}, Widget_Opt::None)) continue;
                    if (c.focused && std::string_view(label) == "Upper") {
                        // Plays the part of a focused widget: the active id and the mark that it
                        // was updated are set in each frame in which this window begins.
                        x.active_id = 77;
                        x.updated_active = true;
                    }
                    // The window closes itself in the very frame of the key press. Escape must
                    // then count as used, and the upper window stays open.
                    if (escape_frame && c.closes_itself && std::string_view(label) == "Lower")
                        get_current_window(x).open = false;
                    end_window(x);
                }
                // Above both, without a close button.
                if (begin_window(x, "Pinned", {500, 100, 300, 200}, Widget_Opt::No_Close)) end_window(x);
                if (open_menu) open_popup_at_mouse(x, "menu");
                const bool menu = begin_popup(x, "menu");
                // Unlike end_window, this is called either way and is told whether the popup
                // began.
                end_popup(x, menu);
                if (c.modal && begin_window(x, "Question", {300, 300, 200, 100}, Widget_Opt::Modal | Widget_Opt::No_Close))
                    end_window(x);
            });
        };
        // Opened in this order, so Upper is above Lower and Pinned above both.
        for (const char* label : {"Lower", "Upper", "Pinned"}) d->frame_raw(Input(), [&](Context& x) { open_window(x, label); });
        frame(Input().at(10, 10));
        frame(Input().at(10, 10));
        // The menu is asked for in one frame only. With the flag still set, the Escape frame would
        // open it again.
        if (c.popup) {
            open_menu = true;
            frame(Input().at(10, 10));
            open_menu = false;
        }
        escape_frame = true;
        frame(Input().key(Key::Escape));
        escape_frame = false;
        for (const char* label : {"Lower", "Upper", "Pinned", "menu"}) {
            Window* w = window_of(label);
            const bool expected_closed = c.closed && std::string_view(label) == c.closed;
            // Only the popup case opens the menu, so the other cases do not look at its record.
            if (std::string_view(label) == "menu") {
                if (c.popup) EXPECT_EQ(!w->open, expected_closed) << label;
                continue;
            }
            EXPECT_EQ(!w->open, expected_closed) << label;
        }
        // Clears what a case leaves behind. The focus set by hand and the windows still open would
        // otherwise change what Escape does in the next one; the empty frame then runs with
        // everything closed.
        ctx().active_id = 0;
        for (auto& [id, w] : ctx().window_state) w->open = false;
        frame(Input());
    }
}

TEST_F(Window_Frames, TheHigherWindowTakesTheHoverAndAClickRaisesTheLowerOne) {
    const Rect ra{100, 100, 300, 200}, rb{200, 150, 300, 200};
    auto both = [&](const Input& in, bool b_first) {
        d->frame_raw(in, [&](Context& c) {
            for (int k = 0; k < 2; k++) {
                // Without b_first, step 0 gives A and step 1 gives B; with it the two swap. Hover
                // must depend on depth and not on this order.
                bool a = (k == 0) != b_first;
                if (begin_window(c, a ? "A" : "B", a ? ra : rb, Widget_Opt::None)) end_window(c);
            }
        });
    };
    // (250, 200) lies in both rectangles, while (150, 120) further down lies in A alone.
    both(Input().at(250, 200), false);
    Window* a = window_of("A");
    Window* b = window_of("B");
    ASSERT_LT(a->z_index, b->z_index);
    EXPECT_EQ(ctx().hover_window, b);
    both(Input(), true);
    EXPECT_EQ(ctx().hover_window, b) << "begun first, still on top";

    both(Input().at(150, 120), false);
    EXPECT_EQ(ctx().hover_window, a);
    both(Input().press(), false);
    EXPECT_GT(a->z_index, b->z_index) << "raised by the click";
    EXPECT_EQ(a->z_index, ctx().top_z_index);
    both(Input().release().at(250, 200), false);
    EXPECT_EQ(ctx().hover_window, a) << "now on top over the overlap";
}

// The pointer moves onto a widget that is drawn before the one it leaves,
// which held the hover with the higher priority of the later drawn: in a
// window above (a menu begun inside the window below, whose big view is
// drawn after it) and in the same window. The widget under the pointer is
// hovered in the frame of the move itself, so a press in the next frame is
// its click.
TEST_F(Window_Frames, TheWidgetUnderThePointerTakesTheHoverInTheFrameOfTheMove) {
    const uint64_t item = 11, view = 12, first = 13, second = 14;
    struct Case {
        const char* what;
        Vec2i from, to;
        uint64_t left, clicked;
    };
    const Case cases[] = {
        {"from the view below to the menu item above it", {500, 400}, {150, 120}, view, item},
        {"from a later widget to an earlier one of one window", {50, 575}, {50, 535}, second, first},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Control_Result item_result{}, first_result{};
        auto frame = [&](const Input& in) {
            d->frame_raw(in, [&](Context& x) {
                // The menu begins and ends inside the window below, before that window's own
                // controls. A later control in the lower window thus runs after the menu item,
                // though the menu is above it.
                if (begin_window(x, "Below", {0, 0, 800, 600}, Widget_Opt::No_Title)) {
                    if (begin_window(x, "Menu", {100, 100, 200, 100}, Widget_Opt::No_Title)) {
                        item_result = update_control(x, item, {110, 110, 100, 30}, Widget_Opt::None);
                        end_window(x);
                    }
                    first_result = update_control(x, first, {10, 520, 100, 30}, Widget_Opt::None);
                    update_control(x, second, {10, 560, 100, 30}, Widget_Opt::None);
                    update_control(x, view, {200, 200, 600, 300}, Widget_Opt::None);
                    end_window(x);
                }
            });
        };
        frame(Input().at(c.from.x, c.from.y));
        frame(Input());
        // A precondition: unless the widget being left holds the hover here, the move would prove
        // nothing about taking it over.
        ASSERT_EQ(ctx().hover_id, c.left);
        frame(Input().at(c.to.x, c.to.y));
        EXPECT_EQ(ctx().hover_id, c.clicked) << "hovered in the frame of the move";
        frame(Input().press());
        EXPECT_EQ(ctx().active_id, c.clicked);
        frame(Input().release());
        // The results are overwritten each frame, so this reads the one from the release, the
        // frame that reports the click.
        EXPECT_TRUE(has(c.clicked == item ? item_result : first_result, Control_Result::Click));
        // This point is outside the four controls, so the next case does not start with a hover
        // left over from this one.
        frame(Input().at(700, 50));
    }
}

TEST_F(Window_Frames, AModalWindowDimsBehindItAndCapturesTheHover) {
    const Widget_Opt modal = Widget_Opt::Modal | Widget_Opt::No_Title | Widget_Opt::Size_To_Content;
    const Rect all{0, 0, 800, 600};
    // The pointer is over this window, so it would hold the hover if the modal one did not take
    // it.
    show(Input().at(10, 10), "Other", {0, 0, 100, 100}, Widget_Opt::No_Title);
    // The dim layer is recognised by covering the whole client area. Without such a rectangle the
    // result is -1, which differs from a layer drawn with alpha 0.
    auto dim_alpha = [&](const frame_script::Frame& f) {
        for (const auto& p : f.rects())
            if (p.rect == Rect_F{0, 0, 800, 600}) return int(p.color.a);
        return -1;
    };
    auto frame = [&](double dt) {
        return d->frame_raw(Input().after(dt), [&](Context& c) {
            if (begin_window(c, "Other", {0, 0, 100, 100}, Widget_Opt::No_Title)) end_window(c);
            if (begin_window(c, "Ask", all, modal)) end_window(c);
        });
    };
    EXPECT_EQ(dim_alpha(frame(0)), 0) << "fades in from nothing";
    EXPECT_TRUE(ctx().hover_window == window_of("Ask")) << "the mouse is outside it, yet it has the hover";
    // Slightly more than half of 0.15 seconds: 180 x 0.5007 = 90.1 truncates to 90, whereas a sum
    // just under one half would give 89.
    EXPECT_EQ(dim_alpha(frame(0.0751)), 90) << "half way: 180 x 0.5";
    // The steps add up to 0.1751 seconds, past the end of the fade.
    EXPECT_EQ(dim_alpha(frame(0.1)), 180);
    Window* ask = window_of("Ask");
    EXPECT_EQ(ask->z_index, ctx().top_z_index);

    // Opened before the other window, it raises itself above it.
    ask->z_index = 0;
    frame(0.1);
    EXPECT_EQ(ask->z_index, ctx().top_z_index);
    EXPECT_TRUE(ctx().modal_window_active);
}

} // namespace frames
