// The camera gizmo: the axis cross in the bottom-left corner of a view.
// Clicking a handle turns the view to look along that axis; dragging a
// handle or the disc orbits the camera.
//
// Frame by frame, for a handle (mouse over it):
//   press                 Activate         the handle is held, drag distance 0
//   hold, moved < 2 px    Held             orbits by the mouse delta
//   release, < 2 px       Deactivate       left button only: turn to the axis
//   release, >= 2 px      Deactivate       nothing more: it was an orbit
//   press and release     Activate         a click within one frame: turns
//   in one frame          Deactivate       to the axis at once

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/core/config.h"
#include "app/shell.h"
#include "app/ui/viewport/ui_viewport.h"
#include "graph/node_camera.h"
#include "qui2/common.h"
#include "qui2/control.h"
#include "qui2/control_draw.h"
#include "qui2/renderer/draw.h"
#include "qui2/renderer/draw_list.h"

namespace app {

// Length of the path the mouse has travelled while the gizmo is held, in pixels. It adds up every
// step, so moving 3 right and 3 back counts as 6 and is an orbit, not a click. It goes back to 0
// in a frame where nothing is held.
double gizmo_drag_distance = 0;

namespace {

using graph::Vec3;

struct Handle_Constants {
    std::string_view label;
    std::array<double, 3> color;
    double pitch, yaw;
};
// Entries 0 .. 2 are the labelled ends of X, Y and Z, and 3 .. 5 their opposite ends in the same
// order. camera_gizmo_handles depends on this: it takes the axis from i % 3 and flips the
// direction from 3 on.
constexpr Handle_Constants handle_constants[6] = {
    {"X", {1.0, 0, 0.24}, 0, 90},  {"Y", {0, 0.9, 0}, 0, 180}, {"Z", {0, 0.54, 1.0}, -90, 0},
    {"", {1.0, 0, 0.24}, 0, -90},  {"", {0, 0.9, 0}, 0, 0},    {"", {0, 0.54, 1.0}, 90, 0},
};

Vec3 cross(Vec3 a, Vec3 b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }
Vec3 unit(Vec3 a) {
    const double n = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    // A zero vector comes back unchanged, which avoids dividing by zero and spreading NaN into the
    // handle positions.
    return n > 0 ? Vec3{a[0] / n, a[1] / n, a[2] / n} : a;
}

// Clamps first, then truncates: 0.54 gives 137.7 and so 137.
uint8_t byte_of(double v) { return uint8_t(std::clamp(v, 0.0, 1.0) * 255.0); }

// The id is built from the axis number rather than the drawing order, so a handle keeps its
// identity, and a drag its owner, when the depth sort moves it.
uint64_t handle_id(qui2::Context& ctx, int64_t axis) {
    char text[16];
    std::snprintf(text, sizeof text, "axis-%lld", (long long)axis);
    return qui2::get_id(ctx, text);
}

// The ids are in the order of the sorted handles, so ids[i] belongs to handles[i].
std::array<uint64_t, 6> gizmo_handle_ids(qui2::Context& ctx, const std::array<Gizmo_Handle, 6>& handles) {
    std::array<uint64_t, 6> ids{};
    for (size_t i = 0; i < handles.size(); i++) ids[i] = handle_id(ctx, handles[i].axis);
    return ids;
}

} // namespace

// Gives each axis end as a direction on the screen: x to the right, y downwards, z away from the
// viewer. With forward (0, 1, 0) and up (0, 0, 1), the X handle is at (1, 0, 0), the Z handle at
// (0, -1, 0), above the centre, and the Y handle at (0, 0, 1), straight behind it.
std::array<Gizmo_Handle, 6> camera_gizmo_handles(std::array<double, 3> forward, std::array<double, 3> up) {
    const Vec3 f = unit(forward);
    const Vec3 s = unit(cross(f, up));
    const Vec3 u = cross(s, f);
    std::array<Gizmo_Handle, 6> out;
    for (int64_t i = 0; i < 6; i++) {
        const int64_t a = i % 3;
        // These are the world axis's components along the camera's side, up and forward vectors.
        // The up part is negated because screen y grows downwards.
        Vec3 d = unit({s[a], -u[a], f[a]});
        if (i >= 3) d = {-d[0], -d[1], -d[2]};
        const Handle_Constants& k = handle_constants[i];
        out[i] = {i, d, k.label, k.color, k.pitch, k.yaw};
    }
    // Farthest first, so drawing in this order paints near handles over far ones. The stable sort
    // keeps handles of equal depth in axis order, so they do not swap from frame to frame.
    std::stable_sort(out.begin(), out.end(),
                     [](const Gizmo_Handle& a, const Gizmo_Handle& b) { return a.direction[2] > b.direction[2]; });
    return out;
}

// The order is the position in the sorted array, so the first three are the handles farther away.
// Those get half the brightness and some transparency: the blue (0, 0.54, 1) becomes 0, 68, 127
// with alpha 215.
qui2::Color camera_gizmo_handle_color(const Gizmo_Handle& handle, size_t order) {
    std::array<double, 3> c = handle.color;
    uint8_t alpha = 255;
    if (order < 3) {
        std::array<double, 3> hsv = qui2::rgb_to_hsv(c);
        hsv[2] *= 0.5;
        c = qui2::hsv_to_rgb(hsv);
        alpha = 215;
    }
    return {byte_of(c[0]), byte_of(c[1]), byte_of(c[2]), alpha};
}

// The circle's version of a hover test: the current window must be the hovered one, and the mouse
// must lie within the circle, edge included, and within the clip rectangle.
bool mouse_over_circle(qui2::Context& ctx, std::array<float, 2> centre, float radius) {
    MV_ASSERT(!ctx.window_stack.empty(), "window stack is empty");
    MV_ASSERT(!ctx.clip_stack.empty(), "clip stack is empty");
    if (ctx.window_stack.back() != ctx.hover_window) return false;
    const float dx = float(ctx.io.mouse_pos.x) - centre[0], dy = float(ctx.io.mouse_pos.y) - centre[1];
    if (dx * dx + dy * dy > radius * radius) return false;
    return qui2::point_in_rect(qui2::get_clip_rect(ctx), ctx.io.mouse_pos);
}

// Runs hover and press for one circular control and reports what happened this frame. The active
// state is handled before a new press, so the frame of the press reports Activate but not yet
// Held.
qui2::Control_Result update_circle_control(qui2::Context& ctx, uint64_t id, std::array<float, 2> centre,
                                           float radius) {
    using R = qui2::Control_Result;
    qui2::Io& io = ctx.io;
    const bool over = mouse_over_circle(ctx, centre, radius);
    R result = R::None;
    // A button already down elsewhere blocks the hover, so dragging across the circle does not
    // pick it up; only the control that owns the press may regain it.
    if (over && (io.mouse_down == 0 || ctx.active_id == id) && ctx.hover_id != id) {
        // A control of equal priority replaces an earlier one, so among overlapping circles the
        // order of the calls matters.
        if (ctx.widget_counter >= ctx.hover_priority) {
            const int32_t r = int32_t(std::ceil(radius));
            qui2::take_hover(ctx, id, id == 0 ? -1 : ctx.widget_counter,
                             {int32_t(centre[0]) - r, int32_t(centre[1]) - r, 2 * r, 2 * r});
        }
        if (ctx.hover_id == id) result |= R::Hover_Enter;
    }
    if (ctx.active_id == id) {
        // A hold survives the mouse leaving the circle, which lets a drag go on anywhere. Only a
        // new press outside or the release of all buttons ends it.
        if (over || io.mouse_pressed == 0) {
            if (io.mouse_down != 0) {
                ctx.updated_active = true;
                const qui2::Mouse_Buttons left = qui2::bit(qui2::Mouse_Button::Left);
                // A press of any button makes the control active, but only the left one reports
                // Held.
                if ((io.mouse_pressed | io.mouse_down) & left) result |= R::Held;
            } else {
                ctx.active_id = 0;
                ctx.updated_active = true;
            }
        } else {
            ctx.active_id = 0; // a press outside ends it
            ctx.updated_active = true;
        }
    }
    if (ctx.hover_id == id && id != 0) {
        ctx.updated_hover = true;
        if (io.mouse_pressed != 0 && ctx.active_id != id) {
            ctx.active_id = id;
            ctx.updated_active = true;
            ctx.active_in_time = ctx.current_time;
            ctx.last_pressed_id = id;
            result |= R::Activate;
            // A slow frame can hold both the press and its release: the
            // click ends here, or it would be reported a frame late, when
            // the released buttons are already gone.
            if (io.mouse_down == 0 && (io.mouse_released & io.mouse_pressed) != 0) {
                ctx.active_id = 0;
                result |= R::Deactivate;
            }
        } else if (!over) {
            ctx.hover_id = 0;
            ctx.hover_priority = -1;
            result |= R::Hover_Leave;
        }
    }
    // Compares with the recorded last active id, so the end of a hold is reported whether a
    // release or a press outside ended it.
    if (ctx.active_id != id && ctx.last_active_id == id) {
        ctx.active_out_time = ctx.current_time;
        result |= R::Deactivate;
    }
    // A click needs the release to happen over the circle; a hold released outside gives
    // Deactivate without Click.
    if (ctx.hover_id == id && over) {
        if (io.mouse_released & qui2::bit(qui2::Mouse_Button::Left)) result |= R::Click;
        if (io.mouse_released & qui2::bit(qui2::Mouse_Button::Right)) result |= R::Right_Click;
    }
    return result;
}

// Updates the handles and the disc, and turns or orbits the camera. Returns whether any of them is
// held. The centre and the handle positions repeat the formulas in camera_gizmo; if they drift
// apart, the mouse no longer hits what is drawn.
bool camera_gizmo_interact(qui2::Context& ctx, graph::Node_Camera& cam, qui2::Rect view, float R_unit,
                           const Camera_Control_Settings& settings, Camera_Transition& transition) {
    using R = qui2::Control_Result;
    graph::Node_Camera* camera = &cam;
    const std::array<float, 2> C{float(view.x) + 6 * R_unit, float(view.y + view.h) - 6 * R_unit};
    const std::array<Gizmo_Handle, 6> handles = camera_gizmo_handles(camera->forward, camera->up);
    auto centre_of = [&](const Gizmo_Handle& h) {
        return std::array<float, 2>{C[0] + 4 * R_unit * float(h.direction[0]),
                                    C[1] + 4 * R_unit * float(h.direction[1])};
    };
    // The disc uses the id on top of the stack as its own, so the caller must push the gizmo's id
    // first, as camera_gizmo does.
    const uint64_t gizmo_id = ctx.id_stack.empty() ? 0 : ctx.id_stack.back();
    std::array<double, 2> d{double(ctx.io.mouse_delta.x), double(ctx.io.mouse_delta.y)};
    if (settings.zoom_invert_direction_mouse) d = {-d[0], -d[1]};
    const std::array<uint64_t, 6> ids = gizmo_handle_ids(ctx, handles);
    bool held = false;
    // A linked or locked camera takes no input here, and the result is then false.
    if (!camera_control_linked(*camera) && !camera->locked) {
        bool hovered = false;
        // Nearest first: each farther handle of equal priority takes the
        // hover over the nearer ones it overlaps.
        for (size_t k = handles.size(); k-- > 0;) {
            const Gizmo_Handle& h = handles[k];
            // The hit radius is half as large again as the drawn handle, whose radius is one
            // R_unit.
            const R r = update_circle_control(ctx, ids[k], centre_of(h), 1.5f * R_unit);
            if (ctx.hover_id == ids[k]) hovered = true;
            // The release has to be of the left button alone. The distance is still that of the
            // hold here, because the reset comes only after the loop.
            if (has(r, R::Deactivate) && ctx.io.mouse_released == qui2::bit(qui2::Mouse_Button::Left) &&
                gizmo_drag_distance < 2)
                start_camera_transition(ctx, *camera, transition, h.target_pitch, h.target_yaw, 0, 0);
            if (has(r, R::Held)) held = true;
        }
        // The disc lies under the handles, so it gets its turn only when none of them has the
        // hover.
        if (!hovered && has(update_circle_control(ctx, gizmo_id, C, 5.5f * R_unit), R::Held)) held = true;
        if (!held) {
            gizmo_drag_distance = 0;
        } else {
            // Summed before the next frame's release test, so a release sees all movement of the
            // frames in which the gizmo was held.
            gizmo_drag_distance += std::sqrt(d[0] * d[0] + d[1] * d[1]);
            hold_cursor_for_drag(ctx);
            camera_orbit(*camera, d, settings, false);
        }
    }

    return held;
}

void camera_gizmo(qui2::Context& ctx, graph::Node_Camera* camera, qui2::Rect view, bool show,
                  const Camera_Control_Settings& settings, Camera_Transition& transition) {
    if (!camera || !show) return;
    const float font_size = float(ctx.style.font_sizes[size_t(qui2::Font_Id::Font)]);
    // All sizes are multiples of this unit, so the gizmo grows with the font. A font size of 16
    // gives 9: the centre is 54 from the left and bottom edges and the disc's radius is 49.5.
    const float R_unit = std::floor(0.6f * font_size);
    const std::array<float, 2> C{float(view.x) + 6 * R_unit, float(view.y + view.h) - 6 * R_unit};
    const std::array<Gizmo_Handle, 6> handles = camera_gizmo_handles(camera->forward, camera->up);
    auto centre_of = [&](const Gizmo_Handle& h) {
        return std::array<float, 2>{C[0] + 4 * R_unit * float(h.direction[0]),
                                    C[1] + 4 * R_unit * float(h.direction[1])};
    };

    qui2::push_clip_rect(ctx, view, true);
    const uint64_t gizmo_id = qui2::get_id(ctx, "##camera-gizmo-widget");
    // Pushed before the interaction and kept until after the ids are taken, so that both calls of
    // gizmo_handle_ids run in the same id scope and agree.
    qui2::push_id_raw(ctx, gizmo_id);
    const bool held = camera_gizmo_interact(ctx, *camera, view, R_unit, settings, transition);
    const std::array<uint64_t, 6> ids = gizmo_handle_ids(ctx, handles);

    qui2::Draw_List& list = qui2::window_layer(ctx);
    // The backing disc appears while the gizmo is held, even with the mouse outside it, or while
    // the mouse is over it.
    if (held || mouse_over_circle(ctx, C, 5.5f * R_unit))
        qui2::add_circle_ex(list, {C[0], C[1]}, 0, 5.5f * R_unit, qui2::Color{255, 255, 255, 100});
    for (size_t i = 0; i < handles.size(); i++) {
        const Gizmo_Handle& h = handles[i];
        qui2::Color color = camera_gizmo_handle_color(h, i);
        // The hovered handle turns white, but during a hold the handles keep their own colours.
        if (!held && ctx.hover_id == ids[i]) color = {255, 255, 255, 255};
        const std::array<float, 2> c = centre_of(h);
        if (!h.label.empty()) qui2::add_line_aa(list, {C[0], C[1]}, {c[0], c[1]}, 3, color);
        // The unit is rounded down, so a tiny font can make it 0; no circle is drawn then.
        if (R_unit > 0) qui2::add_circle_ex(list, {c[0], c[1]}, 0, R_unit, color);
        if (!h.label.empty()) {
            // The label is centred in a box three units wide, wider than the handle's circle, and
            // takes the handle's alpha so that it fades with a far handle.
            const int32_t half = int32_t(1.5f * R_unit);
            const qui2::Rect box{int32_t(c[0]) - half, int32_t(c[1]) - half, 2 * half, 2 * half};
            qui2::draw_control_text(ctx, box, h.label, qui2::Color{32, 34, 36, color.a}, qui2::Font_Id::Font,
                                    qui2::Widget_Opt::Text_Align_Center | qui2::Widget_Opt::No_Ellipses);
        }
    }
    qui2::pop_id(ctx);
    qui2::pop_clip_rect(ctx);
}

// Supplies the gizmo with the application's settings. The transition lives in the project, so a
// turn started by a click outlasts this call. Without a config or a project there is nothing to
// read or write, and nothing is drawn.
void ui_viewport_camera_gizmo(qui2::Context& ctx, graph::Node_Camera* camera, qui2::Rect view) {
    App_State& app = app_state();
    if (!app.config || !app.project) return;
    camera_gizmo(ctx, camera, view, app.config->show_viewport_camera_gizmo, app.config->camera,
                 app.project->camera_transition);
}

} // namespace app
