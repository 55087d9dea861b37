// The crop frame over the capture preview: a dashed outline with
// rule-of-thirds lines, a centre cross and eight handles. Dragging a handle
// moves the frame's edges symmetrically about the image centre; the change
// becomes the camera's new display resolution, and its field of view (or
// orthographic width) widens or narrows with the display width so that the
// scene keeps its scale per pixel. While the camera scales to fit, the frame
// moves during the drag and the camera takes the change on release.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/ui/viewport/ui_viewport_preview.h"
#include "base/context.h"
#include "graph/node_camera.h"
#include "qui2/control.h"
#include "qui2/layout.h"
#include "qui2/renderer/draw.h"
#include "qui2/renderer/draw_list.h"

namespace app {

namespace {

// Turns mouse movement on eight handles into one pair of offsets, `sx` and `sy`, and those into a
// change of the camera's display resolution. The overlay copies the offsets, draws the outline
// from the copy, runs the handles and then draws the cross and the thirds. Each handle finds the
// same `Crop_State` through the crop id, so a drag on one moves the opposite edge too. A positive
// `sx` widens the frame, while a positive `sy` makes it lower, a difference in sign that runs
// through all the arithmetic here.
constexpr double min_display_size = 8;

// Halves move away from zero: 2.5 gives 3 and -2.5 gives -3.
double round_half_away(double v) { return std::round(v); }

// Updates, applies and draws one handle at P.
void crop_handle(qui2::Context& ctx, uint64_t crop_id, std::string_view name, qui2::Vec2i P,
                 std::array<int32_t, 2> direction, graph::Node_Camera& camera, std::array<int32_t, 2> image) {
    const int32_t dx = direction[0], dy = direction[1];
    MV_ASSERT(dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1, "a crop handle's direction is -1, 0 or 1 on each axis");
    // A reference, because `crop_handle_step` writes the offsets back for the handles that follow
    // and for the next frame.
    Crop_State& state = *qui2::get_state_object<Crop_State>(ctx, crop_id).first;
    const int32_t t2 = qui2::resolve_unit(ctx, 2);

    const Crop_Handle_Shape shape =
        crop_handle_shape(P, direction, state, image, t2, qui2::resolve_unit(ctx, 18));
    const qui2::Rect bar1 = shape.bar1, bar2 = shape.bar2, hit = shape.hit;

    qui2::push_id_raw(ctx, crop_id);
    const uint64_t id = qui2::get_id(ctx, name);
    qui2::pop_id(ctx);
    const qui2::Control_Result r = qui2::update_control(ctx, id, hit, qui2::Widget_Opt::Priority);
    // Left must be the one button held; pressing another during a drag pauses the movement.
    const bool dragging = ctx.active_id == id && ctx.io.mouse_down == qui2::bit(qui2::Mouse_Button::Left);
    crop_handle_step(state, direction, ctx.io.mouse_delta, dragging, has(r, qui2::Control_Result::Deactivate),
                     camera, image);

    if (ctx.hover_id == id || ctx.active_id == id) {
        using C = qui2::Mouse_Cursor;
        // A `dy` of 1 means a top handle, so equal signs are the top right and bottom left
        // corners, which lie on the NE-SW diagonal.
        ctx.io.mouse_cursor = dx == 0 ? C::Vertical_Resize : dy == 0 ? C::Horizontal_Resize
                                                          : dx == dy ? C::Nesw_Resize
                                                                     : C::Nwse_Resize;
    }

    auto grown = [](qui2::Rect rect) { return qui2::Rect{rect.x - 1, rect.y - 1, rect.w + 2, rect.h + 2}; };
    const qui2::Color background = ctx.style.color(qui2::Color_Id::Background);
    const qui2::Color color = ctx.style.color(qui2::Color_Id::Node_Camera);
    // Both background rectangles come before the coloured bars; otherwise the border of the second
    // bar would cut through the first where they meet.
    qui2::draw_rect(ctx, grown(bar1), background);
    qui2::draw_rect(ctx, grown(bar2), background);
    qui2::draw_rect(ctx, bar1, color);
    qui2::draw_rect(ctx, bar2, color);
}

} // namespace

// Builds a T for an edge handle and an L for a corner from two bars, each `t2` thick. Both start
// `t2` outside the frame. With `t2` 2 and a length of 18, the edge bar runs from -8 to 10 along
// the edge and its stem from -2 to 7 into the frame.
Crop_Handle_Shape crop_handle_shape(qui2::Vec2i P, std::array<int32_t, 2> direction, Crop_State state,
                                    std::array<int32_t, 2> image, int32_t t2, int32_t max_length) {
    const int32_t dx = direction[0], dy = direction[1];
    const bool corner = dx != 0 && dy != 0;
    // A along the edge (away from the corner), B into the frame.
    const qui2::Vec2i A = corner ? qui2::Vec2i{-dx, 0} : qui2::Vec2i{std::abs(dy), std::abs(dx)};
    const qui2::Vec2i B = corner ? qui2::Vec2i{0, dy} : qui2::Vec2i{-dx, dy};
    // The current frame limits the length, not the image, so handles shrink with it and leave room
    // between them: a shorter side of 30 gives 30 / 3 - 1 = 9. The floor of 1 below covers tiny
    // frames.
    const int32_t frame_min = std::min(image[0] + 2 * state.sx, image[1] - 2 * state.sy);
    const int32_t L = std::max(1, std::min(max_length, frame_min / 3 - 1));
    auto add = [](qui2::Vec2i a, qui2::Vec2i b, int32_t k) { return qui2::Vec2i{a.x + k * b.x, a.y + k * b.y}; };
    const int32_t e = corner ? t2 : L / 2 - 1;
    const qui2::Vec2i p1 = add(add(P, A, -e), B, -t2);
    const qui2::Vec2i p2 = add(add(p1, A, L), B, t2);
    const int32_t f = corner ? t2 : 0, g = corner ? L : L / 2;
    const qui2::Vec2i q1 = add(add(P, A, -f), B, -t2);
    const qui2::Vec2i q2 = add(add(q1, B, g), A, t2);
    // A and B can point left or up, so the corners are sorted first to keep width and height from
    // going negative.
    auto span = [](qui2::Vec2i a, qui2::Vec2i b) {
        const int32_t x = std::min(a.x, b.x), y = std::min(a.y, b.y);
        return qui2::Rect{x, y, std::max(a.x, b.x) - x, std::max(a.y, b.y) - y};
    };
    const int32_t x0 = std::min({p1.x, p2.x, q1.x, q2.x}), x1 = std::max({p1.x, p2.x, q1.x, q2.x});
    const int32_t y0 = std::min({p1.y, p2.y, q1.y, q2.y}), y1 = std::max({p1.y, p2.y, q1.y, q2.y});
    // The hit box is the bounds of both bars grown by one pixel, which takes in the border drawn
    // around them.
    return {span(p1, p2), span(q1, q2), {x0 - 1, y0 - 1, x1 - x0 + 2, y1 - y0 + 2}, L};
}

void crop_handle_step(Crop_State& state, std::array<int32_t, 2> direction, qui2::Vec2i mouse_delta, bool dragging,
                      bool released, graph::Node_Camera& camera, std::array<int32_t, 2> image) {
    const double w = image[0], h = image[1];
    // An image without area gives no pixel scale for the frame.
    if (!(w > 0) || !(h > 0)) return;
    if (dragging) {
        // The direction turns an outward movement into growth on either side: dragging the left
        // handle by -10 adds -1 * -10 = 10 to `sx`, as dragging the right one by 10 does.
        state.sx += direction[0] * mouse_delta.x;
        state.sy += direction[1] * mouse_delta.y;
    }

    // The frame stands for a display resolution of at least 8 x 8.
    const double res_w = round_half_away(camera.display_resolution[0].value);
    const double res_h = round_half_away(camera.display_resolution[1].value);
    // The factor 2 is there because both opposite edges move. With a resolution of 1920 shown 960
    // wide, an `sx` of 10 asks for 2 * 10 * 1920 / 960 = 40 more pixels.
    const double rx = 2.0 * state.sx * res_w / w, ry = 2.0 * state.sy * res_h / h;
    const double target_w = std::max(res_w + rx, min_display_size), target_h = std::max(res_h - ry, min_display_size);
    const double d_w = target_w - res_w, d_h = target_h - res_h;
    // Writing the limited change back drops what was dragged past the minimum. In the same example
    // an `sx` of -500 asks for -80, is held at 8 and returns as -478, so the frame follows as soon
    // as the mouse turns back.
    state.sx = int32_t(std::trunc(d_w * w / std::max(res_w, 1.0) / 2));
    state.sy = int32_t(std::trunc(-d_h * h / std::max(res_h, 1.0) / 2));

    if (!released && camera.scale_to_fit) return;
    const double old_w = res_w;
    // The change is added to the stored value, not to the rounded one, so that fractions add up
    // over a slow drag: 100 becomes 100.25, then 100.5, and then counts as 101.
    camera.display_resolution[0].value += d_w;
    camera.display_resolution[1].value += d_h;
    const double new_w = round_half_away(camera.display_resolution[0].value);
    const double k = old_w > 0 ? new_w / old_w : 1.0;
    // An unchanged width leaves the angle exactly as it was.
    if (k != 1.0) {
        if (camera.projection == graph::Camera_Projection::Orthographic) {
            camera.exposed.orthographic_width *= k;
        } else {
            // The view's width grows with the tangent of half the angle, not with the angle
            // itself. Doubling the width at 90 degrees gives 2 * atan(2), about 126.9 degrees.
            const double half = camera.exposed.field_of_view * std::numbers::pi / 180.0 / 2;
            camera.exposed.field_of_view = 2 * std::atan(std::tan(half) * k) * 180.0 / std::numbers::pi;
        }
    }
    // The camera now holds the change; offsets left here would be applied again by the next call.
    state = {};
}

void crop_overlay(qui2::Context& ctx, uint64_t control_id, qui2::Rect I, graph::Node_Camera& camera) {
    qui2::push_id_raw(ctx, control_id);
    const uint64_t crop_id = qui2::get_id(ctx, "#crop");
    qui2::pop_id(ctx);
    // A copy, so the outline, the handle positions and the thirds agree within a frame even though
    // a handle changes the shared state midway.
    const Crop_State state = *qui2::get_state_object<Crop_State>(ctx, crop_id).first;
    const int32_t sx = state.sx, sy = state.sy;
    const int32_t t1 = qui2::resolve_unit(ctx, 1), t2 = qui2::resolve_unit(ctx, 2);
    qui2::Color c = ctx.style.color(qui2::Color_Id::Node_Camera);
    c.a = uint8_t(c.a / 2);
    const int32_t x = I.x, y = I.y, w = I.w, h = I.h;
    // For an 800 x 600 image at the origin, `sx` 10 and `sy` 20 put the edges at -10, 810, 20 and
    // 580, a frame of 820 x 560.
    const int32_t X0 = x - sx, X1 = x + w + sx, Y0 = y + sy, Y1 = y + h - sy;

    // The outline.
    {
        qui2::Draw_List& list = qui2::window_layer(ctx);
        const float ht = float(t1) / 2, ft1 = float(t1), dash = float(t2);
        auto line = [&](float ax, float ay, float bx, float by) {
            qui2::add_dashed_line(list, {ax, ay}, {bx, by}, ft1, dash, dash, c);
        };
        // Shifted outwards by half its thickness, the line touches the frame's edge from outside
        // and covers none of the picture within.
        line(X0 - ht, Y0 - ft1 + 0.5f, X0 - ht, Y1 + ft1 + 0.5f);
        line(X0 - ft1 + 0.5f, Y0 - ht, X1 + ft1 + 0.5f, Y0 - ht);
        line(X1 + ht, Y0 - ft1 + 0.5f, X1 + ht, Y1 + ft1 + 0.5f);
        line(X0 - ft1 + 0.5f, Y1 + ht, X1 + ft1 + 0.5f, Y1 + ht);
    }

    // The handles.
    const int32_t mid_x = x + (w - t2) / 2, mid_y = y + (h - t2) / 2;
    struct Placed {
        std::string_view name;
        qui2::Vec2i position;
        std::array<int32_t, 2> direction;
    };
    // The vertical direction is 1 at the top and -1 at the bottom because `sy` grows as the top
    // edge moves down.
    const Placed handles[] = {
        {"#left", {X0, mid_y}, {-1, 0}},          {"#top", {mid_x, Y0}, {0, 1}},
        {"#bottom", {mid_x, Y1}, {0, -1}},        {"#right", {X1, mid_y}, {1, 0}},
        {"#top_left", {X0, Y0}, {-1, 1}},         {"#top_right", {X1, Y0}, {1, 1}},
        {"#bottom_right", {X1, Y1}, {1, -1}},     {"#bottom_left", {X0, Y1}, {-1, -1}},
    };
    for (const Placed& p : handles) crop_handle(ctx, crop_id, p.name, p.position, p.direction, camera, {w, h});

    // The centre cross.
    const int32_t m = std::min({w, h, qui2::resolve_unit(ctx, 18)});
    const qui2::Color cross{141, 152, 155, 153};
    qui2::draw_rect(ctx, {x + (w - t2) / 2, y + (h - m) / 2, t2, m}, cross);
    qui2::draw_rect(ctx, {x + (w - m) / 2, y + (h - t2) / 2, m, t2}, cross);

    // The thirds of the frame as it was before the handles moved it.
    const int32_t W = w + 2 * sx, H = h - 2 * sy, e = t1 / 2;
    qui2::draw_rect(ctx, {X0 - e + W / 3, Y0, t1, H}, c);
    // Multiplying before dividing keeps the rounding small: a width of 800 gives 533, where twice
    // 800 / 3 would give 532.
    qui2::draw_rect(ctx, {X0 - e + (2 * W) / 3, Y0, t1, H}, c);
    qui2::draw_rect(ctx, {X0, Y0 - e + H / 3, W, t1}, c);
    qui2::draw_rect(ctx, {X0, Y0 - e + (2 * H) / 3, W, t1}, c);
}

} // namespace app
