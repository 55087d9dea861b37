// The Camera node: the exposed and working copies of its pose, the basis
// from yaw, pitch and roll, aiming along a direction, control by a Look At
// node or an imported camera, and the backplate sequence scan.

#include "graph/node_camera.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "asset_cache/animation_asset.h"
#include "asset_cache/asset_cache.h"
#include "base/context.h"
#include "graph/node_animation.h"
#include "graph/node_camera_look_at.h"
#include "platform/platform.h"

namespace graph {

namespace {

constexpr f64 degrees_to_radians = std::numbers::pi / 180.0;
constexpr f64 radians_to_degrees = 180.0 / std::numbers::pi;

Vec3 sub(Vec3 a, Vec3 b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 scaled(Vec3 a, f64 s) { return {a[0] * s, a[1] * s, a[2] * s}; }
f64 dot(Vec3 a, Vec3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
f64 length(Vec3 a) { return std::sqrt(dot(a, a)); }
Vec3 cross(Vec3 a, Vec3 b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// The unit vector along `a`, or false when it has no usable length.
bool normalized(Vec3 a, Vec3* out) {
    const f64 n = length(a);
    // Writing the test as !(n > 1e-12) also rejects NaN, because every comparison with NaN is
    // false. `out` is untouched on failure, so callers can try one candidate after another into
    // the same variable.
    if (!(n > 1e-12) || !std::isfinite(n)) return false;
    *out = scaled(a, 1.0 / n);
    return true;
}

} // namespace

// [SECTION] Camera mathematics

f64 wrap_angle(f64 x, f64 h, f64 p) {
    // Adding p until x is not negative and then taking the remainder gives
    // the same value as one remainder followed by at most one addition.
    x = std::fmod(x + h, p);
    // fmod keeps the sign of its first argument, so a negative remainder needs one more period.
    // The second fmod matters when a tiny negative value plus p rounds up to p itself: it gives 0
    // and keeps the range half open. With h = 179.999 and p = 359.998, x = 190 becomes 369.999,
    // then 10.001, and returns -169.998.
    if (x < 0) x = std::fmod(x + p, p);
    return x - h;
}

bool node_camera_update_vectors(Node_Camera* camera) {
    // All three angles are tested before the first one is wrapped, so a refusal leaves the angles
    // as well as the basis unchanged.
    if (!std::isfinite(camera->pitch) || !std::isfinite(camera->yaw) || !std::isfinite(camera->roll)) return false;
    camera->pitch = wrap_angle(camera->pitch, 179.999, 359.998);
    // Yaw and roll keep nearly a full turn on either side of zero, so a yaw of 270 stays 270
    // instead of turning into -90. Pitch is held to about half a turn each way.
    camera->yaw = wrap_angle(camera->yaw, 359.999, 719.998);
    camera->roll = wrap_angle(camera->roll, 359.999, 719.998);

    const f64 sy = std::sin(camera->yaw * degrees_to_radians), cy = std::cos(camera->yaw * degrees_to_radians);
    const f64 sp = std::sin(camera->pitch * degrees_to_radians), cp = std::cos(camera->pitch * degrees_to_radians);
    const f64 sr = std::sin(camera->roll * degrees_to_radians), cr = std::cos(camera->roll * degrees_to_radians);
    // Yaw turns about +Z, positive pitch raises forward and positive roll tips up towards right.
    // With yaw 90 and the other angles zero, forward is (-1, 0, 0), right is (0, 1, 0) and up
    // stays (0, 0, 1).
    camera->forward = {-cp * sy, cp * cy, sp};
    camera->right = {cy * cr - sy * sp * sr, cy * sp * sr + sy * cr, -cp * sr};
    camera->up = {sy * cr * sp + cy * sr, sy * sr - cy * cr * sp, cp * cr};
    return true;
}

// Builds an unrolled basis from the direction and the hint, turns right and up about forward by
// the roll, and reads yaw and pitch back from the result. Position and distance are left to the
// caller.
void node_camera_point_at(Node_Camera* camera, Vec3 direction, Vec3 up_hint) {
    if (!std::isfinite(camera->roll)) return;
    camera->roll = wrap_angle(camera->roll, 359.999, 719.998);

    Vec3 f{};
    if (!normalized(direction, &f) && !normalized(camera->forward, &f)) f = {0, 1, 0};
    Vec3 n{};
    if (!normalized(up_hint, &n)) n = {0, 0, 1};

    // The right vector is normalised, so right and up are unit vectors for
    // every angle between the direction and the hint. A direction along the
    // hint has no right of its own: the camera's right, or a world axis, is
    // made perpendicular to it instead.
    Vec3 r{};
    if (!normalized(cross(f, n), &r)) {
        // The current right comes first so that a camera aimed straight up or down keeps its
        // heading. Forward can be parallel to at most one of the two world axes, so the loop
        // always finds a vector. For f = (0, 0, -1) and a right of (1, 0, 0), right is kept and up
        // becomes (0, 1, 0).
        for (Vec3 candidate : {camera->right, Vec3{1, 0, 0}, Vec3{0, 1, 0}}) {
            if (normalized(sub(candidate, scaled(f, dot(candidate, f))), &r)) break;
        }
    }
    // r and f are perpendicular unit vectors, so their cross product already has length one.
    const Vec3 v = cross(r, f);

    // Roll about f by Rodrigues' formula: x c + (f × x) s + f (f·x)(1 − c).
    const f64 c = std::cos(camera->roll * degrees_to_radians), s = std::sin(camera->roll * degrees_to_radians);
    // The turn has the same sense as the roll in node_camera_update_vectors: for f = +Y and x =
    // +X, f × x is -Z, so a positive roll lowers the right vector in both.
    auto rotate = [&](Vec3 x) {
        const Vec3 fx = cross(f, x);
        const f64 k = dot(f, x) * (1.0 - c);
        return Vec3{x[0] * c + fx[0] * s + f[0] * k, x[1] * c + fx[1] * s + f[1] * k, x[2] * c + fx[2] * s + f[2] * k};
    };
    camera->forward = f;
    camera->right = rotate(r);
    camera->up = rotate(v);

    // At roll 0 right is (cos yaw, sin yaw, 0), so theta is the yaw, and the two arguments of the
    // pitch's atan2 reduce to sin pitch and cos pitch. The direction (-1, 0, 1) with a +Z hint
    // gives right (0, 1, 0), hence yaw 90 and pitch 45.
    const f64 theta = std::atan2(camera->right[1], camera->right[0]);
    camera->yaw = theta * radians_to_degrees;
    camera->pitch = std::atan2(std::sin(theta) * camera->up[0] - std::cos(theta) * camera->up[1],
                               std::cos(theta) * camera->forward[1] - std::sin(theta) * camera->forward[0]) *
                    radians_to_degrees;
}

// [SECTION] Backplate sequence

std::string image_sequence_frame_path(std::string_view path, i64 offset) {
    const size_t dot_at = path.rfind('.');
    if (dot_at == std::string_view::npos) return {};
    const std::string_view stem = path.substr(0, dot_at);
    const std::string_view extension = path.substr(dot_at + 1);
    size_t start = stem.size();
    while (start > 0 && stem[start - 1] >= '0' && stem[start - 1] <= '9') --start;
    const std::string_view digits = stem.substr(start);
    i64 value = 0;
    // The order of the tests matters: the addition runs only on a number that parsed, and a sum
    // that overflows 64 bits falls back to the unchanged path like a name without digits.
    if (digits.empty() || std::from_chars(digits.data(), digits.data() + digits.size(), value).ec != std::errc{} ||
        __builtin_add_overflow(value, offset, &value)) {
        return std::string(path);
    }
    char number[32];
    // The width comes from the original digits, so "shot_0099.png" with offset 1 gives
    // "shot_0100.png", while "a9.png" grows to "a10.png". Capping it at 30 leaves room for the
    // terminator in the 32-character buffer.
    std::snprintf(number, sizeof number, "%0*lld", int(digits.size() < 30 ? digits.size() : 30), (long long)value);
    std::string result(stem.substr(0, start));
    result += number;
    result += '.';
    result += extension;
    return result;
}

i64 count_backplate_files(std::string_view path) {
    i64 count = 0;
    std::string last;
    for (;;) {
        std::string p = image_sequence_frame_path(path, count);
        // A name without a frame number comes back the same for every offset, so without the
        // comparison to `last` an existing still image would loop forever; with it the count ends
        // at 1. A gap also ends the scan: frames 1, 2 and 4 count as 2.
        if (p.empty() || p == last || !platform::file_exists(p)) break;
        last = std::move(p);
        ++count;
    }
    return count;
}

// [SECTION] Control

namespace {

Input_Pin* control_pin(Node* node) {
    for (Input_Pin* pin : node->inputs) {
        // The pin is recognised by its label alone, so renaming "Control" in the descriptor
        // without changing this test would leave the camera uncontrolled.
        if (pin->info && !pin->info->unique && pin->info->label == "Control") return pin;
    }
    return nullptr;
}

// The output pin at the other end of the Control link, or null.
Output_Pin* controller_pin(Node* node) {
    Input_Pin* pin = control_pin(node);
    if (!pin) return nullptr;
    MV_ASSERT(pin->links.size() <= 1, "Camera control pin has %zu links", pin->links.size());
    return pin->links.empty() ? nullptr : pin->links[0];
}

Node_Kind controller_kind(Node* node) {
    Output_Pin* pin = controller_pin(node);
    // An unlinked pin and a link without a parent node both count as no controller.
    return pin && pin->parent ? pin->parent->variant.tag : Node_Kind::None;
}

// Overwrites the working pose that node_camera_update has just taken from the exposed fields. Roll
// is not set here, so the camera's own roll applies in both modes.
void control_by_look_at(Node_Camera* camera, Node_Camera_Utility_Look_At* look_at) {
    switch (look_at->coordinate_space) {
    case Camera_Coordinate_Space::Fixed_Orientation: {
        // The wrapped angles and the raised radius are written back to the Look At node, so its
        // own parameters change too. The minimum radius keeps the camera from sitting on the focus
        // point.
        look_at->pitch = wrap_angle(look_at->pitch, 89.999, 179.998);
        look_at->yaw = wrap_angle(look_at->yaw, 360, 720);
        look_at->camera_radius = std::max(look_at->camera_radius, 0.001);
        camera->pitch = look_at->pitch;
        camera->yaw = look_at->yaw;
        // The position below is measured back along forward, so the basis must be rebuilt from the
        // new angles first. With the focus at the origin, zero angles and a radius of 5, forward
        // is +Y and the camera lands at (0, -5, 0).
        node_camera_update_vectors(camera);
        camera->position = sub(look_at->focus_position, scaled(camera->forward, look_at->camera_radius));
        camera->pending_distance = length(sub(look_at->focus_position, camera->position));
        break;
    }
    case Camera_Coordinate_Space::Fixed_Position: {
        camera->position = look_at->camera_position;
        const Vec3 d = sub(look_at->focus_position, look_at->camera_position);
        // When focus and position coincide, d is zero: the camera keeps its current forward
        // direction and the pending distance becomes 0.
        node_camera_point_at(camera, d, {0, 0, 1});
        camera->pending_distance = length(d);
        break;
    }
    default: break;
    }
}

using M4 = std::array<std::array<float, 4>, 4>; // [row][column], acting on column vectors

// With column vectors the right-hand matrix acts first, so multiply(a, b) applies b and then a.
M4 multiply(const M4& a, const M4& b) {
    M4 m{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k) m[i][j] += a[i][k] * b[k][j];
    return m;
}

M4 identity4() {
    M4 m{};
    for (int i = 0; i < 4; ++i) m[i][i] = 1;
    return m;
}

M4 translation4(float x, float y, float z) {
    M4 m = identity4();
    m[0][3] = x, m[1][3] = y, m[2][3] = z;
    return m;
}

f64 unit_factor(Master_Scale scale) {
    constexpr f64 factors[] = {0.0001, 0.001, 0.01, 0.1, 1, 10, 100, 1000, 10000};
    // The enum value is used as an index, so the table must follow the order of Master_Scale. A
    // value outside the table, including a negative one that wraps to a huge size_t, gives a
    // factor of 1.
    const size_t i = size_t(scale);
    return i < std::size(factors) ? factors[i] : 1.0;
}

// The field of view of one frame in degrees; false when the frame's value
// cannot give one (a focal length that is not positive).
bool frame_fov(const asset_cache::Animation_Camera& entry, Camera_Sensor_Fit fit, float value, float* out) {
    if (entry.values_are_fov == 1) {
        *out = value;
        return std::isfinite(value);
    }
    if (entry.values_are_fov != 0) {
        *out = 0;
        return true;
    }
    // Zero and negative focal lengths fail here before the division, and so does NaN.
    if (!(value > 0)) return false;
    // The sensor fit picks the film side that spans the angle; any other fit leaves an aperture of
    // 0 and so an angle of 0. A film width of 36 and a focal length of 50 in the same unit give 2
    // · atan(0.36), about 39.6 degrees.
    const float aperture = fit == Camera_Sensor_Fit::Vertical     ? entry.film_height * entry.film_aspect
                           : fit == Camera_Sensor_Fit::Horizontal ? entry.film_width
                                                                  : 0.0f;
    *out = float(2.0 * std::atan(0.5 * aperture / value) * 57.29578);
    return std::isfinite(*out);
}

// The Import node's global transform G = T(post) · R · S(s) · T(pre / k).
M4 import_global_transform(const asset_cache::Animation_Data& data) {
    // q = Qz · Qy · Qx: a point turns about X first, then Y, then Z.
    const f64 hx = data.rotation[0] * degrees_to_radians * 0.5, hy = data.rotation[1] * degrees_to_radians * 0.5,
              hz = data.rotation[2] * degrees_to_radians * 0.5;
    // Quaternions take half the rotation angle, which is why the angles above carry the factor
    // 0.5.
    const f64 cx = std::cos(hx), sx = std::sin(hx), cy = std::cos(hy), sy = std::sin(hy), cz = std::cos(hz),
              sz = std::sin(hz);
    const float w = float(cz * cy * cx + sz * sy * sx);
    const float x = float(cz * cy * sx - sz * sy * cx);
    const float y = float(cz * sy * cx + sz * cy * sx);
    const float z = float(sz * cy * cx - cz * sy * sx);
    M4 r = identity4();
    r[0] = {1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y), 0};
    r[1] = {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x), 0};
    r[2] = {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y), 0};

    // `scale` acts as a percentage: 100 with a unit factor of 1 and a scaleFactor of 1 gives s =
    // 1.
    const float s = float(data.scale * 0.01 * unit_factor(data.master_scale) * data.scaleFactor);
    M4 scale = identity4();
    scale[0][0] = scale[1][1] = scale[2][2] = s;
    const float k = data.scaleFactor;
    // The pivot offset is applied before the scaling, and s contains k as a factor. Dividing by k
    // here cancels it, so the offset follows the user's scale and unit but not the file's
    // scaleFactor.
    const M4 pre = translation4(data.pre_position[0] / k, data.pre_position[1] / k, data.pre_position[2] / k);
    const M4 post = translation4(data.post_position[0], data.post_position[1], data.post_position[2]);
    return multiply(multiply(multiply(post, r), scale), pre);
}

// The Import node's orientation conversion, as its meshes get it: a Y-up
// file's y axis becomes z and its z axis becomes -y.
M4 import_axis_transform(Axis_Conversion_Type conversion) {
    M4 m = identity4();
    if (conversion == Axis_Conversion_Type::Y_Up_To_Z_Up) {
        // Rows give the new coordinates, so the point (1, 2, 3) becomes (1, -3, 2). Other
        // conversions leave the identity.
        m[1] = {0, 0, -1, 0};
        m[2] = {0, 1, 0, 0};
    }
    return m;
}

// Takes the pose from the imported camera that the linked pin is labelled with. Each early return
// comes before the first write to the camera, so while the file is missing or still loading the
// camera shows its exposed pose.
void control_by_import(Node_Camera* camera, Node_Animation* import, const Output_Pin* pin) {
    if (import->filename.empty() || !platform::file_exists(import->filename)) return;
    const asset_cache::Load_Result request = asset_cache::load_asset(import->filename, false);
    if (!request.ok) return;
    const asset_cache::Asset_Data loaded = asset_cache::get_asset_data_with_state(request.handle);
    if (!loaded.data || loaded.state != asset_cache::Asset_State::Loaded) return;
    const auto* asset = static_cast<const asset_cache::Animation_Asset*>(loaded.data);
    // The acquire read has to precede the reads of the camera table, so that data published by a
    // matching release store is visible to this thread.
    if (!asset->loaded.load(std::memory_order_acquire)) return;
    const auto found = asset->cameras_by_name.find(std::string_view(pin->info->label));
    if (found == asset->cameras_by_name.end()) return;
    const asset_cache::Animation_Camera& entry = found->second;

    // A camera without frames, or with fewer values than frames, has no pose.
    const i64 n = i64(entry.anim_world_matrix.size());
    if (n < 1 || i64(entry.anim_values.size()) < n) return;
    const asset_cache::Animation_Data& data = import->animation_data;
    const i64 f = data.current_frame;
    const float t = data.current_subframe;
    // Both indices are clamped, so the pose holds at either end: with 10 frames, current_frame 9
    // blends frame 9 with itself and -1 blends frame 0 with itself.
    const i64 i0 = std::clamp<i64>(f, 0, n - 1), i1 = std::clamp<i64>(f + 1, 0, n - 1);

    M4 frame{};
    const asset_cache::Matrix& a = entry.anim_world_matrix[size_t(i0)];
    const asset_cache::Matrix& b = entry.anim_world_matrix[size_t(i1)];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) frame[i][j] = (1 - t) * a.a[i][j] + t * b.a[i][j];
    // The frame's matrix acts first, then the axis conversion, then the node's own transform, so
    // the user's offsets and rotation apply in converted axes.
    const M4 w = multiply(multiply(import_global_transform(data), import_axis_transform(data.axis_conversion)), frame);

    float fov0 = 0, fov1 = 0;
    // Both neighbouring frames must give an angle, even when t is 0 and the second has no weight.
    if (!frame_fov(entry, camera->sensor_fit, entry.anim_values[size_t(i0)], &fov0) ||
        !frame_fov(entry, camera->sensor_fit, entry.anim_values[size_t(i1)], &fov1)) {
        return;
    }
    const Vec3 position{w[0][3], w[1][3], w[2][3]};
    // The first three columns are the camera's forward, up and right, in that order. Blending and
    // scaling change their lengths, so each is normalised separately; a scale of zero fails this
    // test.
    Vec3 forward{}, up{}, right{};
    // Zero or broken matrices give no basis: the camera keeps its own pose.
    if (!std::isfinite(length(position)) || !normalized({w[0][0], w[1][0], w[2][0]}, &forward) ||
        !normalized({w[0][1], w[1][1], w[2][1]}, &up) || !normalized({w[0][2], w[1][2], w[2][2]}, &right)) {
        return;
    }
    // The basis is normalised in 32 bits, as the matrix is, then widened.
    auto narrow = [](Vec3 v) { return Vec3{f64(float(v[0])), f64(float(v[1])), f64(float(v[2]))}; };
    // Only the basis carries the imported orientation; the working yaw, pitch and roll still hold
    // the exposed values.
    camera->position = position;
    camera->forward = narrow(forward);
    camera->up = narrow(up);
    camera->right = narrow(right);
    // This goes to the exposed field, and the working copy was filled earlier in the same update,
    // so it picks the value up on the next one.
    camera->exposed.field_of_view = f64(float(t * fov1 + (1 - t) * fov0));
}

} // namespace

// [SECTION] Slots

void node_camera_update(Node* node) {
    Node_Camera* camera = node_cast<Node_Camera>(node);

    // The scan asks the file system about each frame, so it runs only when the name differs from
    // the last one scanned.
    if (camera->backplate_filename != camera->prev_backplate_filename) {
        const i64 count = count_backplate_files(camera->backplate_filename);
        camera->backplate_file_count = count;
        if (camera->just_loaded_backplate) {
            // Only a fresh import chooses the animated setting from the file count; a name that
            // changed in another way leaves the stored choice alone.
            camera->animated_backplate = count > 1;
            camera->just_loaded_backplate = false;
        }
        camera->prev_backplate_filename = camera->backplate_filename;
    }

    Output_Pin* controller = controller_pin(node);
    // On the first update after the link is removed, the working pose is copied back to the
    // exposed fields. This must come before the opposite copy below, which would otherwise make
    // the camera jump back to its exposed pose from before it was controlled.
    if (!controller && camera->had_camera_control) {
        camera->exposed.projection = camera->projection;
        camera->exposed.position = camera->position;
        camera->exposed.orthographic_width = camera->orthographic_width;
        camera->exposed.field_of_view = camera->field_of_view;
        camera->exposed.pitch = camera->pitch;
        camera->exposed.roll = camera->roll;
        camera->exposed.yaw = camera->yaw;
        camera->distance = camera->pending_distance;
    }
    camera->projection = camera->exposed.projection;
    camera->position = camera->exposed.position;
    camera->orthographic_width = camera->exposed.orthographic_width;
    camera->field_of_view = camera->exposed.field_of_view;
    // Angles that are no numbers are refused: the camera keeps its previous
    // angles and basis, and says so once.
    const bool finite = std::isfinite(camera->exposed.pitch) && std::isfinite(camera->exposed.roll) &&
                        std::isfinite(camera->exposed.yaw);
    if (finite) {
        camera->pitch = camera->exposed.pitch;
        camera->roll = camera->exposed.roll;
        camera->yaw = camera->exposed.yaw;
    } else if (!camera->refused_angles) {
        LOG_WARN("Camera %s: a yaw, pitch or roll that is no finite number is ignored; the camera keeps its view",
                 node->label.empty() ? node->info->label.c_str() : node->label.c_str());
    }
    // One valid set of angles clears the flag, so a later bad set is reported again.
    camera->refused_angles = !finite;
    // The basis is rebuilt even under control, because a controller may leave the pose alone, and
    // node_camera_point_at falls back on the current forward and right.
    node_camera_update_vectors(camera);
    if (!controller) {
        camera->had_camera_control = false;
        return;
    }

    Node* source = controller->parent;
    if (Node_Camera_Utility_Look_At* look_at = node_try_cast<Node_Camera_Utility_Look_At>(source)) {
        control_by_look_at(camera, look_at);
    } else if (Node_Animation* import = node_try_cast<Node_Animation>(source)) {
        control_by_import(camera, import, controller);
    }
    // The flag is set for any linked node, even one that changed nothing; copying back after the
    // unlink then returns the same pose values.
    camera->had_camera_control = true;
}

// Appends the rows of one tab in display order, chosen by what drives the camera, so fields that a
// controller would overwrite are not offered for editing. An unknown tab adds nothing.
void node_camera_get_parameters(Node* node, std::string_view tab, std::vector<std::string>* out) {
    Node_Camera* camera = node_cast<Node_Camera>(node);
    if (!out) return;
    const Node_Kind controller = controller_kind(node);
    auto text = [](const char* format, const Vec3& v) {
        char line[160];
        std::snprintf(line, sizeof line, format, v[0], v[1], v[2]);
        return std::string(line);
    };
    if (tab == "Transform") {
        if (controller == Node_Kind::None) {
            out->insert(out->end(), {"locked", "exposed.position", "exposed.yaw", "exposed.pitch", "exposed.roll",
                                     "#camera_use", "#camera_copy_from_current"});
        } else if (controller == Node_Kind::Animation) {
            out->push_back("#locked exposed.position");
            out->push_back(text("#text Forward: %.3f, %.3f, %.3f", camera->forward));
            out->push_back(text("#text Right: %.3f, %.3f, %.3f", camera->right));
            out->push_back(text("#text Up: %.3f, %.3f, %.3f", camera->up));
            out->push_back("#camera_use");
        } else if (controller == Node_Kind::Camera_Utility_Look_At) {
            out->push_back(text("#text Position: %.3f, %.3f, %.3f", camera->position));
            // The format has a single placeholder; the two zeros only fill the vector, and
            // snprintf ignores surplus arguments.
            out->push_back(text("#text Yaw: %.3f", {camera->yaw, 0, 0}));
            out->push_back(text("#text Pitch: %.3f", {camera->pitch, 0, 0}));
            // Roll stays editable because a Look At node aims the camera without setting its roll.
            out->push_back("exposed.roll");
            out->push_back("#camera_use");
        } else {
            out->push_back("#camera_use");
        }
    } else if (tab == "Display") {
        out->push_back("exposed.projection");
        // This reads the working projection, so the row follows a changed exposed projection once
        // the node has been updated.
        if (camera->projection == Camera_Projection::Orthographic) out->push_back("exposed.orthographic_width");
        else if (camera->projection == Camera_Projection::Perspective) out->push_back("exposed.field_of_view");
        out->push_back("display_resolution");
        // The sensor fit matters only for imported cameras, where it turns a focal length into a
        // field of view.
        if (controller == Node_Kind::Animation) out->push_back("sensor_fit");
        out->push_back("scale_to_fit");
        out->push_back("display_scale_multiplier");
    } else if (tab == "Backplate") {
        out->push_back("use_back_plate");
        if (camera->use_back_plate) {
            out->insert(out->end(), {"animated_backplate", "#import_file", "backplate_frame_rate",
                                     "backplate_first_frame", "render_pre_tonemap"});
        }
    }
}

} // namespace graph
