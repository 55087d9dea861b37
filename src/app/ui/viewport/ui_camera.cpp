/*
 * Turns mouse, wheel and key input into camera moves, plays animated turns, and projects world
 * points to view pixels. Angles and positions are written to the camera's `exposed` fields, while
 * the maths reads the effective ones, so update_camera_node has to run between a change and any
 * code that needs the new axes. camera_control serves the pointer; most keyboard commands start a
 * transition, which update_camera_transition then plays back call by call. Orbit, perspective zoom
 * and transitions share one method: fix the pivot, change angles or distance, then place the
 * camera `distance` behind the pivot.
 */
#include "app/ui/viewport/ui_camera.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>

#include "app/core/project.h"
#include "app/core/ui_state.h"
#include "graph/node_camera.h"
#include "graph/node_simulation.h"
#include "overlay/manip_util.h"
#include "qui2/qui.h"
#include "qui2/shortcuts.h"

// [SECTION] Navigation

namespace app {

namespace {

using graph::Vec3;

constexpr double degrees_to_radians = std::numbers::pi / 180.0;

Vec3 add(Vec3 a, Vec3 b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec3 sub(Vec3 a, Vec3 b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 scale(Vec3 a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
double dot(Vec3 a, Vec3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// A zero vector comes back unchanged instead of being divided by zero.
Vec3 unit(Vec3 a) {
    const double n = std::sqrt(dot(a, a));
    return n > 0 ? scale(a, 1.0 / n) : a;
}

// The point `distance` ahead of the camera. It uses the effective position and forward vector, so
// it has to be taken before an update changes them.
Vec3 camera_pivot(const graph::Node_Camera& camera) {
    return add(camera.position, scale(camera.forward, camera.distance));
}

bool held(qui2::Mouse_Buttons down, qui2::Mouse_Button b) { return (down & qui2::bit(b)) != 0; }
bool held(qui2::Modifiers mods, qui2::Modifier_Key m) { return (mods & qui2::bit(m)) != 0; }

// The forward vector the camera's basis rule gives for these angles,
// computed on a scratch record so the camera's effective fields stay as
// its update left them.
Vec3 forward_for_angles(double pitch, double yaw, double roll) {
    graph::Node_Camera scratch;
    scratch.pitch = pitch;
    scratch.yaw = yaw;
    scratch.roll = roll;
    // If no basis can be computed, the world's y axis stands in as the forward vector.
    if (!graph::node_camera_update_vectors(&scratch)) return {0, 1, 0};
    return scratch.forward;
}

} // namespace

// Turns the camera by a pointer movement in pixels. With a sensitivity of 0.5, dragging 10 pixels
// to the right lowers the yaw by 5 degrees. With keep_position the camera turns on the spot, as in
// first-person mode; without it the camera swings around the pivot.
void camera_orbit(graph::Node_Camera& camera, std::array<double, 2> d, const Camera_Control_Settings& settings,
                  bool keep_position) {
    const Vec3 pivot = camera_pivot(camera);
    if (settings.invert_mouse_y) d[1] = -d[1];
    camera.exposed.pitch -= d[1] * settings.orbit_sensitivity_degrees;
    camera.exposed.yaw -= d[0] * settings.orbit_sensitivity_degrees;
    // The update carries the new angles into camera.forward, which the next line needs; with the
    // old vector the camera would turn without circling the pivot.
    update_camera_node(camera);
    if (!keep_position) camera.exposed.position = sub(pivot, scale(camera.forward, camera.distance));
}

// Keeps the pointer at the place where the button went down, so a drag is not stopped by the
// screen edge. A pen keeps its position and a visible cursor.
void hold_cursor_for_drag(qui2::Context& ctx) {
    qui2::Io& io = ctx.io;
    if (io.is_mouse_pen) {
        io.mouse_cursor = qui2::Mouse_Cursor::Default;
        return;
    }
    io.mouse_cursor = qui2::Mouse_Cursor::None;
    if (io.set_mouse_pos) io.set_mouse_pos(io.udata, io.mouse_pressed_pos.x, io.mouse_pressed_pos.y);
    // Updated by hand so that code reading the position later in the frame sees the press point,
    // even when there is no set_mouse_pos callback.
    io.mouse_pos = io.mouse_pressed_pos;
}

namespace {

// Moves the camera by two separate inputs: the camera_move_* commands, at move_speed, and the held
// W/A/S/D/Q/E keys, at move_speed times pan_sensitivity. If both fire in one call, both steps are
// added. A step is a fixed length per call and is not scaled by elapsed time.
void first_person_moves(qui2::Context& ctx, graph::Node_Camera& camera, const Camera_Control_Settings& settings) {
    auto performed = [&](std::string_view command) { return qui2::shortcut_performed(ctx, command) ? 1.0 : 0.0; };
    const double fwd = performed("camera_move_forward"), back = performed("camera_move_backward");
    const double left = performed("camera_move_left"), right = performed("camera_move_right");
    const double down = performed("camera_move_down"), up = performed("camera_move_up");
    Vec3 offset = add(add(scale(camera.forward, fwd - back), scale(camera.right, right - left)),
                      scale(camera.up, up - down));
    camera.exposed.position = add(camera.exposed.position, scale(offset, settings.move_speed));

    const qui2::Key_Set& keys = ctx.io.key_down;
    auto key = [&](qui2::Key k) { return keys.test(size_t(k)) ? 1.0 : 0.0; };
    Vec3 axes{key(qui2::Key::D) - key(qui2::Key::A), key(qui2::Key::W) - key(qui2::Key::S),
              key(qui2::Key::E) - key(qui2::Key::Q)};
    // Opposite keys cancel out, so holding A and D together ends here too.
    if (axes[0] == 0 && axes[1] == 0 && axes[2] == 0) return;
    // W and D together give 0.707 on each axis, so a diagonal move is no faster than a straight
    // one.
    axes = unit(axes);
    // Q and E move along the world's vertical, not the camera's up.
    offset = add(add(scale(camera.right, axes[0]), scale(camera.forward, axes[1])), Vec3{0, 0, axes[2]});
    camera.exposed.position =
        add(camera.exposed.position, scale(offset, settings.move_speed * settings.pan_sensitivity));
}

// The first of the position parameters the node's type has.
const Vec3* focus_target(const graph::Node* node) {
    // Without a type description or a record there is nothing to look the parameter up in.
    if (!node || !node->info || !node->variant.record) return nullptr;
    for (std::string_view name : {"position", "ambient_position", "light_source_position", "light_position"}) {
        const auto found = node->info->parameter_name_map.find(name);
        if (found == node->info->parameter_name_map.end()) continue;
        const size_t index = size_t(found->second);
        if (index >= node->info->parameters.size()) return nullptr;
        const uint8_t* record = static_cast<const uint8_t*>(node->variant.record);
        // The parameter is read in place at its byte offset in the node's record, so parameters
        // with these names must be stored as three doubles. The pointer is valid only as long as
        // that record.
        return reinterpret_cast<const Vec3*>(record + node->info->parameters[index].offset);
    }
    return nullptr;
}

// Turns the camera in place towards the selected node; position and distance stay as they are.
// Nothing happens without a selection or when the node has none of the position parameters.
void focus_on_active(graph::Node_Camera& camera, const Project& project) {
    if (!project.graph || project.graph->selected_node_id == 0) return;
    const graph::Node* active = nullptr;
    for (const graph::Node* n : project.graph->nodes)
        if (n && n->id == project.graph->selected_node_id) active = n;
    const Vec3* target = focus_target(active);
    if (!target) return;
    const Vec3 dir = sub(*target, camera.position);
    const double length = std::sqrt(dot(dir, dir));
    // Sitting on the target leaves no direction to turn to: the view stays.
    if (!(length > 0) || !std::isfinite(length)) return;
    graph::node_camera_point_at(&camera, scale(dir, 1.0 / length), {0, 0, 1});
    // The aim is computed on the effective angles; copying them to the exposed ones keeps the next
    // update from turning the view back.
    camera.exposed.pitch = camera.pitch;
    camera.exposed.yaw = camera.yaw;
}

} // namespace

// Lists the controls that still apply to what is currently held. In the Default scheme, holding
// the right button without Ctrl leaves the three right-click hints and the zoom hint. The Blender
// scheme filters by modifiers alone, the Industry_Compatible one by buttons alone.
std::vector<Camera_Hint> camera_control_hints(Camera_Control_Kind kind, qui2::Mouse_Buttons down,
                                              qui2::Modifiers modifiers) {
    using qui2::Modifier_Key;
    using qui2::Mouse_Button;
    std::vector<Camera_Hint> out;
    const bool none = down == 0;
    const bool ctrl = held(modifiers, Modifier_Key::Ctrl), shift = held(modifiers, Modifier_Key::Shift);
    const bool no_modifier = modifiers == 0;
    switch (kind) {
    case Camera_Control_Kind::Default:
        if (!ctrl) {
            if (none || held(down, Mouse_Button::Left)) out.push_back({"Left Click", "Camera Rotate"});
            if (none || held(down, Mouse_Button::Middle)) out.push_back({"Middle Click", "Camera Pan"});
            if (none || held(down, Mouse_Button::Right)) {
                out.push_back({"Right Click", "Camera Rotate First Person"});
                out.push_back({"Right Click+W/A/S/D", "Camera Pan in X-Y plane"});
                out.push_back({"Right Click+Q/E", "Camera Pan in Z plane"});
            }
        }
        out.push_back({"Ctrl+Left Click", "Camera Zoom"});
        break;
    case Camera_Control_Kind::Blender:
        if (no_modifier) out.push_back({"Middle Click", "Camera Rotate"});
        if (no_modifier || ctrl) out.push_back({"Ctrl+Middle Click", "Camera Zoom"});
        if (no_modifier || shift) out.push_back({"Shift+Middle Click", "Camera Pan"});
        break;
    case Camera_Control_Kind::Industry_Compatible:
        if (none || held(down, Mouse_Button::Left)) out.push_back({"Alt+Left Click", "Camera Rotate"});
        if (none || held(down, Mouse_Button::Middle)) out.push_back({"Alt+Middle Click", "Camera Pan"});
        if (none || held(down, Mouse_Button::Right)) out.push_back({"Alt+Right Click", "Camera Zoom"});
        break;
    default: break;
    }
    return out;
}

// True when a link feeds the non-unique "Control" input. Pointer and keyboard handling both stop
// then, so that user input does not compete with the linked value.
bool camera_control_linked(const graph::Node_Camera& camera) {
    for (const graph::Input_Pin* pin : camera.node.inputs)
        if (pin && pin->info && !pin->info->unique && pin->info->label == "Control" && !pin->links.empty())
            return true;
    return false;
}

// Runs the node's own update, after which the effective fields can be read. A node without an
// update function is left alone.
void update_camera_node(graph::Node_Camera& camera) {
    if (camera.node.vtable && camera.node.vtable->update) camera.node.vtable->update(&camera.node);
}

namespace {

// How much more than the camera's frame the view shows: 1 for the default
// camera, which fills the view; for a camera node the view's width over that
// of its frame fitted into the view.
double view_frame_factor(const graph::Node_Camera& camera, bool is_default_camera, std::array<int32_t, 4> view) {
    if (is_default_camera) return 1;
    const std::array<int64_t, 2> res{int64_t(camera.display_resolution[0].value),
                                     int64_t(camera.display_resolution[1].value)};
    // A square frame in a 1000 by 500 view is fitted to 500 by 500, which gives a factor of 1000 /
    // 500 = 2.
    const std::array<int32_t, 4> fitted = overlay::fit_aspect_rect(res, view);
    return fitted[2] > 0 ? double(view[2]) / double(fitted[2]) : 1;
}

} // namespace

// Shifts the camera against the pointer so the scene follows it. At 0.02 metres per pixel,
// dragging 10 pixels to the right moves the camera 0.2 to its left; dragging down moves it up,
// because screen y grows downward. A locked camera returns false, so the caller does not count it
// as moved.
bool camera_pan(graph::Node_Camera& camera, std::array<double, 2> d, double metres_per_pixel) {
    if (camera.locked) return false;
    const Vec3 step = add(scale(camera.right, -d[0]), scale(camera.up, d[1]));
    camera.exposed.position = add(camera.exposed.position, scale(step, metres_per_pixel));
    return true;
}

// Finds how many metres one pixel covers at the pivot's depth. With a 90 degree field of view,
// distance 10 and a 1000 pixel wide view of the default camera, the half width is 10 and the
// result 2 * 10 / 1000 = 0.02. An empty view, or a result that is not finite and positive, falls
// back to CAMERA_MOVE_SPEED.
double camera_pan_metres_per_pixel(const graph::Node_Simulation* simulation, graph::Node_Camera& camera,
                                   bool is_default_camera, std::array<int32_t, 4> view) {
    const int32_t w = view[2];
    if (w <= 0 || view[3] <= 0) return CAMERA_MOVE_SPEED;
    update_camera_node(camera);
    const double c = view_frame_factor(camera, is_default_camera, view);
    // The view spans 2 x (the half width at the pivot) across its w pixels.
    double half = 0;
    if (camera.projection == graph::Camera_Projection::Perspective)
        half = std::tan(camera.field_of_view * degrees_to_radians / 2) * c * camera.distance;
    else
        half = c * camera.orthographic_width * (simulation ? simulation->voxel_size : 1.0);
    const double per_pixel = 2 * half / w;
    return std::isfinite(per_pixel) && per_pixel > 0 ? per_pixel : CAMERA_MOVE_SPEED;
}

// Positive amounts zoom in. In perspective each step multiplies the distance by 0.95, so 10
// becomes 9.5, and a step of -1 leads back to 10 as long as no limit is hit. The pivot stays put
// while the camera slides along its view line. An orthographic view changes its width by 3 per
// step and does not move.
bool camera_zoom(graph::Node_Camera& camera, double amount) {
    const Vec3 pivot = camera_pivot(camera);
    // Written as a negated comparison so that a NaN amount is rejected along with zero.
    if (camera.locked || !(std::abs(amount) > 0)) return false;
    if (camera.projection == graph::Camera_Projection::Orthographic) {
        double width = camera.exposed.orthographic_width - 3.0 * amount;
        // Zooming in stops short of zero; a width already below the floor stays.
        if (amount > 0) width = std::max(width, std::min(camera.exposed.orthographic_width, CAMERA_MIN_ORTHOGRAPHIC_WIDTH));
        camera.exposed.orthographic_width = width;
        return true;
    }
    camera.distance = std::clamp(std::pow(0.95, amount) * camera.distance, CAMERA_MIN_DISTANCE, CAMERA_MAX_DISTANCE);
    camera.exposed.position = sub(pivot, scale(camera.forward, camera.distance));
    return true;
}

// Applies one frame of pointer input. Linked and locked cameras leave early with moved_by_input
// cleared; otherwise the scheme's drag runs first, then the zoom from wheel or drag, and
// moved_by_input records whether either took effect.
void camera_control(qui2::Context& ctx, graph::Node_Camera& camera, uint64_t view_id,
                    Camera_Control_Settings& settings, Camera_Transition& transition, double pan_metres_per_pixel) {
    using qui2::Modifier_Key;
    using qui2::Mouse_Button;
    qui2::Io& io = ctx.io;
    if (camera_control_linked(camera)) {
        add_status_bar_item("Camera Control is Overridded");
        camera.moved_by_input = false;
        return;
    }
    if (camera.locked) {
        add_status_bar_item("Camera is Locked");
        camera.moved_by_input = false;
        return;
    }
    for (const Camera_Hint& hint : camera_control_hints(settings.control_kind, io.mouse_down, io.modifiers))
        add_status_bar_item(hint.key, hint.description);

    const bool ctrl = held(io.modifiers, Modifier_Key::Ctrl), shift = held(io.modifiers, Modifier_Key::Shift);
    const bool alt = held(io.modifiers, Modifier_Key::Alt);
    // Reset on every call, because the Shift factor below multiplies the stored value and would
    // otherwise build up from frame to frame.
    settings.move_speed = CAMERA_MOVE_SPEED;
    // Pan and movement steps use the axes directly, so they are brought in line with the current
    // angles first.
    graph::node_camera_update_vectors(&camera);
    // Pans keep the scene at the pivot under the pointer.
    double pan = pan_metres_per_pixel;
    if (settings.control_kind == Camera_Control_Kind::Default && shift) {
        settings.move_speed *= CAMERA_SLOW_FACTOR;
        pan *= CAMERA_SLOW_FACTOR;
    }

    std::array<double, 2> d{double(io.mouse_delta.x), double(io.mouse_delta.y)};
    if (settings.zoom_invert_direction_mouse) d = {-d[0], -d[1]};
    std::array<double, 2> s{io.scroll_delta.x * 0.05, io.scroll_delta.y * 0.05};
    if (settings.zoom_invert_direction_wheel) s = {-s[0], -s[1]};
    double amount = shift ? s[0] : s[1];
    bool moved = false;

    // Makes a drag zoom, unless the wheel already supplied an amount this frame. Twenty pixels are
    // one step: 40 pixels to the right give 2, which scales the distance by 0.9025. On the
    // vertical axis dragging up zooms in, hence the sign.
    auto drag_zoom = [&] {
        if (amount != 0) return;
        amount = settings.zoom_axis == Camera_Zoom_Axis::Horizontal ? d[0] / 20.0 : -d[1] / 20.0;
        moved = true;
    };
    const bool left = held(io.mouse_down, Mouse_Button::Left), middle = held(io.mouse_down, Mouse_Button::Middle);
    const bool right = held(io.mouse_down, Mouse_Button::Right);
    // Within a scheme the buttons are tested in a fixed order, so a left drag wins over a middle
    // one, and that over a right one.
    switch (settings.control_kind) {
    case Camera_Control_Kind::Default:
        if (left) {
            if (ctrl) drag_zoom();
            else {
                camera_orbit(camera, d, settings, false);
                moved = true;
            }
        } else if (middle) {
            moved = camera_pan(camera, d, pan);
        } else if (right) {
            camera_orbit(camera, d, settings, true);
            moved = true;
            // Runs after the orbit, so the steps follow the axes of the new view direction.
            first_person_moves(ctx, camera, settings);
        }
        break;
    case Camera_Control_Kind::Blender:
        if (middle && !alt) {
            if (ctrl) drag_zoom();
            else if (shift) moved = camera_pan(camera, d, pan);
            else {
                camera_orbit(camera, d, settings, false);
                moved = true;
            }
        }
        break;
    case Camera_Control_Kind::Industry_Compatible:
        if (alt) {
            // An emulated Alt+Left press arrives as the middle button.
            const bool as_left = left || (middle && io.active_alt_press);
            if (as_left) {
                camera_orbit(camera, d, settings, false);
                moved = true;
            } else if (middle) {
                moved = camera_pan(camera, d, pan);
            } else if (right) {
                drag_zoom();
            }
        }
        break;
    default: break;
    }

    // The zoom call stands first so that it always runs; with `moved` in front, the short circuit
    // would skip it after a drag.
    moved = camera_zoom(camera, amount) || moved;
    if (moved) {
        // The pointer is held only for the view that owns the active press; a wheel zoom alone
        // must not pull the pointer back to an earlier press point.
        if (ctx.active_id == view_id) hold_cursor_for_drag(ctx);
        // A running transition would overwrite the angles and position on its next update, so user
        // input ends it.
        transition.active = false;
    }
    camera.moved_by_input = moved;
}

// Handles at most one command per call, the first match in the chain. Turns keep the pivot fixed,
// since they go through a transition; pans move the camera itself.
void camera_keyboard_commands(qui2::Context& ctx, graph::Node_Camera& camera, Project& project) {
    if (camera_control_linked(camera) || camera.locked) return;
    const double p = camera.pitch, y = camera.yaw, r = camera.roll;
    // A pan step is a tenth of the distance, so 10 gives 1; the floor keeps a camera very close to
    // its pivot able to move.
    const double s = std::max(0.1 * camera.distance, 0.001);
    Camera_Transition& tr = project.camera_transition;
    auto animated = [&](double pitch, double yaw, double roll) {
        start_camera_transition(ctx, camera, tr, pitch, yaw, roll, 0.0);
    };
    auto instant = [&](double pitch, double yaw, double roll) {
        start_camera_transition(ctx, camera, tr, pitch, yaw, roll, CAMERA_INSTANT_OFFSET);
    };
    auto move = [&](Vec3 step) { camera.exposed.position = add(camera.exposed.position, step); };
    auto performed = [&](std::string_view command) { return qui2::shortcut_performed(ctx, command); };

    if (performed("focus-camera-on-active")) focus_on_active(camera, project);
    else if (performed("camera-front")) animated(0, 180, 0);
    else if (performed("camera-right")) animated(0, 90, 0);
    else if (performed("camera-top")) animated(-90, 0, 0);
    else if (performed("camera-roll-right")) animated(std::abs(p) > 75 ? p + 180 : p, y + 180, r);
    else if (performed("camera-orbit-left")) instant(p, y - 15, r);
    else if (performed("camera-orbit-right")) instant(p, y + 15, r);
    else if (performed("camera-orbit-up")) instant(p - 15, y, r);
    else if (performed("camera-orbit-down")) instant(p + 15, y, r);
    else if (performed("camera-zoom-in")) camera_zoom(camera, 1);
    else if (performed("camera-zoom-out")) camera_zoom(camera, -1);
    else if (performed("camera-roll-ccw")) instant(p, y, r - 15);
    else if (performed("camera-roll-cw")) instant(p, y, r + 15);
    else if (performed("camera-pan-left")) move(scale(camera.right, -s));
    else if (performed("camera-pan-right")) move(scale(camera.right, s));
    else if (performed("camera-pan-up")) move(scale(camera.up, s));
    else if (performed("camera-pan-down")) move(scale(camera.up, -s));
}

// [SECTION] Transitions

void start_camera_transition(const qui2::Context& ctx, graph::Node_Camera& camera, Camera_Transition& tr,
                             double pitch, double yaw, double roll, double time_offset) {
    // Only the start and target are recorded here; the camera changes when
    // update_camera_transition runs. Starting again during a transition simply replaces it,
    // beginning from the camera's current effective angles.
    tr.active = true;
    tr.start_time = ctx.current_time + time_offset;
    const Vec3 pivot = camera_pivot(camera);
    std::copy(pivot.begin(), pivot.end(), tr.pivot);
    // Both ends get the same distance, so the camera circles the pivot without zooming.
    tr.start_distance = tr.target_distance = camera.distance;
    tr.start_pitch = camera.pitch;
    tr.start_yaw = camera.yaw;
    tr.start_roll = camera.roll;
    tr.target_pitch = pitch;
    tr.target_yaw = yaw;
    tr.target_roll = roll;
}

// Blends two angles in degrees by w, from 0 to 1. Whole turns may be added to either end, so the
// result can lie outside the range of the inputs while showing the same view.
double camera_transition_value(double from, double to, double w) {
    if (std::abs(from - to) >= 180) {
        // The larger angle is brought into [-360, 0): 170 to -170 becomes
        // -190 to -170, and a half turn from a yaw in [-180, 180) (the roll
        // to the opposite side) turns the negative way.
        double& larger = from > to ? from : to;
        double m = std::fmod(larger, 360.0);
        // fmod keeps the sign, so -170 is lifted to 190 here. The second fmod turns a sum that
        // rounds to exactly 360 into 0.
        if (m < 0) m = std::fmod(m + 360.0, 360.0);
        larger = m - 360.0;
    }
    // From a start at or past 180 that rule leaves the angles up to one and
    // a half turns apart (200 to 380 becomes 200 to -340); the start is then
    // taken whole turns nearer, so the view turns at most half a turn,
    // negative at exactly half, and still lands on the same target.
    const double turn = to - from;
    // For 200 to -340 the turn is -540; the floor term is -1, leaving -180, so the start becomes
    // -160 and the view runs from -160 to -340.
    if (std::abs(turn) > 180) from = to - (turn - 360.0 * std::floor((turn + 180.0) / 360.0));
    return from * (1 - w) + to * w;
}

void update_camera_transition(const qui2::Context& ctx, Camera_Transition& tr, graph::Node_Camera& camera) {
    if (!tr.active) return;
    double t = (ctx.current_time - tr.start_time) / CAMERA_TRANSITION_SECONDS;
    // The flag is cleared, but this call still goes on with t limited to 1, so the exact target is
    // written before the transition stops.
    if (t >= 1) tr.active = false;
    t = std::clamp(t, 0.0, 1.0);
    // Eases in and out: t of 0.25 gives about 0.16 and 0.5 gives 0.5, with no speed at either end.
    const double w = t * t * (3 - 2 * t);
    const double distance = tr.start_distance * (1 - w) + tr.target_distance * w;
    const double pitch = camera_transition_value(tr.start_pitch, tr.target_pitch, w);
    const double yaw = camera_transition_value(tr.start_yaw, tr.target_yaw, w);
    const double roll = camera_transition_value(tr.start_roll, tr.target_roll, w);
    camera.distance = distance;
    camera.exposed.pitch = pitch;
    camera.exposed.yaw = yaw;
    camera.exposed.roll = roll;
    // camera.forward still belongs to the previous angles, so the direction for the new ones is
    // computed separately.
    const Vec3 forward = forward_for_angles(pitch, yaw, roll);
    camera.exposed.position = sub(Vec3{tr.pivot[0], tr.pivot[1], tr.pivot[2]}, scale(forward, distance));
}

// [SECTION] Projection

bool is_behind_camera(std::array<double, 3> point, graph::Node_Camera& camera) {
    update_camera_node(camera);
    // Points closer than 0.1 in front of the camera, or exactly at that depth, count as behind it
    // too.
    const Vec3 near = add(camera.position, scale(camera.forward, 0.1));
    return dot(camera.forward, sub(point, near)) <= 0;
}

// Projects a world point to pixel coordinates that include the view's origin. In perspective the
// result is meaningful only for points ahead of the camera, which is_behind_camera can test
// beforehand.
std::array<double, 2> world_to_view(const graph::Node_Simulation* simulation, std::array<double, 3> point,
                                    graph::Node_Camera& camera, bool is_default_camera, std::array<int32_t, 4> view) {
    const auto [x, y, w, h] = view;
    // An empty view is treated as one pixel in size, which avoids a division by zero.
    const double aspect = double(std::max(w, 1)) / double(std::max(h, 1));
    update_camera_node(camera);
    const double c = view_frame_factor(camera, is_default_camera, view);
    // Rows of the projection and of the view matrix.
    double P[4][4] = {};
    if (camera.projection == graph::Camera_Projection::Perspective) {
        const double half = std::tan(camera.field_of_view * degrees_to_radians / 2) * c;
        const double t = half / aspect;
        // The product aspect * t is the horizontal half extent again, so this factor matches the
        // half width used for panning.
        P[0][0] = 1 / (aspect * t);
        P[1][1] = 1 / t;
        P[2][2] = -1;
        P[2][3] = -0.2;
        P[3][2] = -1;
    } else {
        const double voxel = simulation ? simulation->voxel_size : 1.0;
        const double W = c * camera.orthographic_width * voxel;
        P[0][0] = 1 / W;
        P[1][1] = aspect / W;
        P[2][2] = -0.001;
        P[3][3] = 1;
    }
    const Vec3 r = unit(camera.right), u = unit(camera.up), f = unit(camera.forward), e = camera.position;
    // The third row negates the forward vector: a point 5 ahead of the camera gets depth -5, and
    // the perspective matrix turns that into a divisor of 5.
    const double V[4][4] = {{r[0], r[1], r[2], -dot(r, e)},
                            {u[0], u[1], u[2], -dot(u, e)},
                            {-f[0], -f[1], -f[2], dot(f, e)},
                            {0, 0, 0, 1}};
    const double p4[4] = {point[0], point[1], point[2], 1};
    double v[4] = {}, clip[4] = {};
    for (int i = 0; i < 4; i++)
        for (int k = 0; k < 4; k++) v[i] += V[i][k] * p4[k];
    for (int i = 0; i < 4; i++)
        for (int k = 0; k < 4; k++) clip[i] += P[i][k] * v[k];
    // The vertical term is flipped because pixels count downward. A point on the view axis has x
    // and y of 0 and lands in the middle: (500, 350) for a view at (100, 50) of 800 by 600.
    return {x + (clip[0] / clip[3] + 1) / 2 * w, y + (1 - clip[1] / clip[3]) / 2 * h};
}

} // namespace app
