// The Camera and Camera: Look At nodes: angle wrapping, the basis from the
// angles, aiming along a direction, control by a Look At node and by an
// imported camera, release of control, parameter lists, backplate scans.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <map>
#include <numbers>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "asset_cache/animation_asset.h"
#include "asset_cache/asset_cache.h"
#include "graph/node_animation.h"
#include "graph/node_camera.h"
#include "graph/node_camera_look_at.h"
#include "graph/registry.h"
#include "graph/registry_nodes.h"
#include "node_test_support.h"
#include "support/log_capture.h"

namespace graph {
namespace {


f64 dot3(Vec3 a, Vec3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// Argument order matters: cross3(right, forward) gives up, as in (1, 0, 0) x (0, 1, 0) = (0, 0,
// 1).
Vec3 cross3(Vec3 a, Vec3 b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }

void expect_near3(Vec3 a, Vec3 b, f64 tolerance, const char* what) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[size_t(i)], b[size_t(i)], tolerance) << what << " component " << i;
}

// The six dot products check unit lengths and right angles, which a mirrored basis would pass too.
// The last line fixes the handedness.
void expect_orthonormal(const Node_Camera* c, f64 tolerance) {
    EXPECT_NEAR(dot3(c->forward, c->forward), 1, tolerance);
    EXPECT_NEAR(dot3(c->right, c->right), 1, tolerance);
    EXPECT_NEAR(dot3(c->up, c->up), 1, tolerance);
    EXPECT_NEAR(dot3(c->forward, c->right), 0, tolerance);
    EXPECT_NEAR(dot3(c->forward, c->up), 0, tolerance);
    EXPECT_NEAR(dot3(c->right, c->up), 0, tolerance);
    expect_near3(c->up, cross3(c->right, c->forward), tolerance, "up = right x forward");
}

// A temporary folder removed with the fixture.
struct Temp_Folder {
    std::filesystem::path path;
    Temp_Folder() {
        // mkdtemp overwrites the six X characters in place to make the name unique, so pattern
        // must be a writable string and not a literal.
        std::string pattern = (std::filesystem::temp_directory_path() / "mv_camera_XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~Temp_Folder() { std::filesystem::remove_all(path); }
    std::string touch(const std::string& name) const {
        std::string p = (path / name).string();
        std::FILE* f = std::fopen(p.c_str(), "wb");
        if (f) std::fclose(f);
        return p;
    }
};

struct Node_Deleter {
    void operator()(Node* n) const { delete_node(n); }
};
using Node_Ptr = std::unique_ptr<Node, Node_Deleter>;

Node_Ptr make(Node_Kind kind) { return Node_Ptr(new_node(kind, graph_test::real_node_registry())); }

Input_Pin* control_input(Node* camera) {
    for (Input_Pin* pin : camera->inputs)
        if (pin->info->label == "Control") return pin;
    return nullptr;
}

// [SECTION] Angles and the basis

TEST(Camera, wrap_angle_keeps_angles_in_their_range_and_returns_for_any_input) {
    // x is the angle, h half the range and p the period passed to wrap_angle; the result lies in
    // [-h, h). The period is twice h, so 180 with 179.999 and 359.998 gives 180 - 359.998 =
    // -179.998, and -370 with 360 and 720 gives 350.
    struct Row { f64 x, h, p, expected; };
    const Row rows[] = {
        {180, 179.999, 359.998, -179.998}, {360, 359.999, 719.998, -359.998}, {90, 179.999, 359.998, 90},
        {100, 89.999, 179.998, -79.998},   {370, 360, 720, -350},            {-370, 360, 720, 350},
        {-190, 179.999, 359.998, 169.998}, {0, 359.999, 719.998, 0},
    };
    for (const Row& r : rows) EXPECT_NEAR(wrap_angle(r.x, r.h, r.p), r.expected, 1e-9) << r.x;
    // At these sizes neighbouring doubles lie further apart than the period: near 7.5e18 the gap
    // is 1024, so subtracting 359.998 changes nothing and a loop that subtracts would not end. The
    // result is checked for its range, not for an exact value.
    for (f64 x : {-1e300, 1e300, -1e20, 7.5e18}) {
        const f64 w = wrap_angle(x, 179.999, 359.998);
        EXPECT_GE(w, -179.999) << x;
        EXPECT_LT(w, 179.999) << x;
    }
    EXPECT_TRUE(std::isnan(wrap_angle(-INFINITY, 179.999, 359.998))); // returns at once
    EXPECT_TRUE(std::isnan(wrap_angle(NAN, 179.999, 359.998)));
}

// Zero angles look along +Y with +X to the right and +Z up; the next cases turn one angle at a
// time by 90 degrees to fix its axis and sign.
TEST(Camera, update_vectors_builds_the_basis_from_yaw_pitch_and_roll) {
    Node_Camera c{};
    node_camera_update_vectors(&c);
    expect_near3(c.forward, {0, 1, 0}, 1e-15, "forward");
    expect_near3(c.right, {1, 0, 0}, 1e-15, "right");
    expect_near3(c.up, {0, 0, 1}, 1e-15, "up");

    c.pitch = 90;
    node_camera_update_vectors(&c);
    EXPECT_NEAR(c.pitch, 90, 1e-12);
    expect_near3(c.forward, {0, 0, 1}, 1e-12, "pitch 90 forward");

    c = {};
    c.yaw = 90; // turns towards -X
    node_camera_update_vectors(&c);
    expect_near3(c.forward, {-1, 0, 0}, 1e-12, "yaw 90 forward");
    c = {};
    c.roll = 90; // right turns towards -Z, up towards +X
    node_camera_update_vectors(&c);
    expect_near3(c.right, {0, 0, -1}, 1e-12, "roll 90 right");
    expect_near3(c.up, {1, 0, 0}, 1e-12, "roll 90 up");

    c = {};
    // The update also writes the wrapped angles back. Pitch uses the period 359.998 and yaw
    // 719.998, so 180 becomes -179.998 and 360 becomes -359.998.
    c.pitch = 180, c.yaw = 360;
    node_camera_update_vectors(&c);
    EXPECT_NEAR(c.pitch, -179.998, 1e-9);
    EXPECT_NEAR(c.yaw, -359.998, 1e-9);

    std::mt19937_64 random(12345);
    std::uniform_real_distribution<f64> angle(-1000, 1000);
    for (int i = 0; i < 1000; ++i) {
        c.yaw = angle(random), c.pitch = angle(random), c.roll = angle(random);
        node_camera_update_vectors(&c);
        EXPECT_GE(c.pitch, -179.999);
        EXPECT_LT(c.pitch, 179.999);
        EXPECT_GE(c.yaw, -359.999);
        EXPECT_LT(c.yaw, 359.999);
        expect_orthonormal(&c, 1e-12);
        // Stops after the first bad sample instead of reporting up to a thousand; an earlier
        // failure in this test ends the loop as well.
        if (HasFailure()) break;
    }
}

TEST(Camera, angles_that_are_no_numbers_keep_the_previous_view) {
    Node_Ptr owner = make(Node_Kind::Camera);
    auto* camera = node_cast<Node_Camera>(owner.get());
    camera->exposed.yaw = 30;
    camera->exposed.pitch = 10;
    camera->node.vtable->update(&camera->node);
    const Vec3 forward = camera->forward, right = camera->right, up = camera->up;
    const f64 inf = std::numeric_limits<f64>::infinity(), nan = std::numeric_limits<f64>::quiet_NaN();
    const struct {
        f64 Node_Camera_Exposed::*angle;
        f64 value;
    } cases[] = {{&Node_Camera_Exposed::yaw, nan}, {&Node_Camera_Exposed::pitch, inf}, {&Node_Camera_Exposed::roll, -inf}};
    for (auto c : cases) {
        // A new capture for each case counts its messages separately: three updates with the same
        // bad angle must log one entry.
        test_support::Log_Capture log;
        camera->exposed.*c.angle = c.value;
        for (int frame = 0; frame < 3; frame++) camera->node.vtable->update(&camera->node);
        EXPECT_EQ(camera->forward, forward);
        EXPECT_EQ(camera->right, right);
        EXPECT_EQ(camera->up, up);
        EXPECT_EQ(camera->yaw, 30);
        EXPECT_EQ(log.entries.size(), 1u); // said once, not every frame
        // Restores 30, 10 or 0 for the angle just spoiled, so one angle at a time is bad. The good
        // update that follows must give the first view back exactly.
        camera->exposed.*c.angle = c.angle == &Node_Camera_Exposed::yaw ? 30 : c.angle == &Node_Camera_Exposed::pitch ? 10 : 0;
        camera->node.vtable->update(&camera->node);
        EXPECT_EQ(camera->forward, forward);
    }
    // The conversions refuse such angles themselves, too.
    Node_Camera raw{};
    node_camera_update_vectors(&raw);
    raw.roll = nan;
    EXPECT_FALSE(node_camera_update_vectors(&raw));
    // The direction (1, 0, 0) would turn the camera to +X, but the NaN roll still in raw makes
    // point_at leave forward at +Y.
    node_camera_point_at(&raw, {1, 0, 0}, {0, 0, 1});
    expect_near3(raw.forward, {0, 1, 0}, 0, "kept forward");
    // Finite angles again: the view follows them.
    camera->exposed.yaw = 90;
    // Yaw 90 turns +Y to -X and pitch 10 lifts it, which gives (-cos 10°, 0, sin 10°).
    camera->node.vtable->update(&camera->node);
    expect_near3(camera->forward, {-std::cos(10 * std::numbers::pi / 180), 0, std::sin(10 * std::numbers::pi / 180)}, 1e-12,
                 "yaw 90 pitch 10");
}

// Checks both ways of the conversion: point_at derives yaw and pitch from a direction, and
// update_vectors must build the same basis from those angles. Some directions are not of unit
// length, so they must be normalised.
TEST(Camera, point_at_gives_unit_vectors_and_the_angles_that_rebuild_them) {
    struct Row { Vec3 direction; f64 yaw, pitch; };
    const f64 s60 = std::sqrt(3.0) / 2;
    const Row rows[] = {
        {{0, 10, 0}, 0, 0},
        {{0, 0.5, -s60}, 0, -60}, // 60 degrees below the horizon
        {{-3, 0, 0}, 90, 0},
        {{0, 1, 1}, 0, 45},
    };
    for (const Row& r : rows) {
        Node_Camera c{};
        node_camera_point_at(&c, r.direction, {0, 0, 1});
        EXPECT_NEAR(c.yaw, r.yaw, 1e-9);
        EXPECT_NEAR(c.pitch, r.pitch, 1e-9);
        expect_orthonormal(&c, 1e-12);
        Node_Camera rebuilt{};
        rebuilt.yaw = c.yaw, rebuilt.pitch = c.pitch;
        node_camera_update_vectors(&rebuilt);
        expect_near3(rebuilt.forward, c.forward, 1e-12, "forward");
        expect_near3(rebuilt.right, c.right, 1e-12, "right");
        expect_near3(rebuilt.up, c.up, 1e-12, "up");
    }

    // Roll turns right and up about the look direction.
    Node_Camera rolled{};
    // With roll 90 the result equals that of update_vectors for the same roll: right goes to -Z
    // and up to +X. point_at reads the roll but does not change it.
    rolled.roll = 90;
    node_camera_point_at(&rolled, {0, 1, 0}, {0, 0, 1});
    expect_near3(rolled.right, {0, 0, -1}, 1e-12, "rolled right");
    expect_near3(rolled.up, {1, 0, 0}, 1e-12, "rolled up");
    EXPECT_EQ(rolled.roll, 90);
}

TEST(Camera, point_at_keeps_a_finite_basis_for_degenerate_directions) {
    struct Row { Vec3 direction, up_hint; };
    // These inputs offer no usable cross product: no direction at all, a direction parallel or
    // opposite to the up hint, a zero hint, and a NaN.
    const Row rows[] = {
        {{0, 0, 0}, {0, 0, 1}}, {{0, 0, 5}, {0, 0, 1}}, {{0, 0, -2}, {0, 0, 1}}, {{1, 2, 3}, {0, 0, 0}},
        {{NAN, 0, 0}, {0, 0, 1}},
    };
    for (const Row& r : rows) {
        Node_Camera c{};
        c.yaw = 30;
        node_camera_update_vectors(&c);
        node_camera_point_at(&c, r.direction, r.up_hint);
        expect_orthonormal(&c, 1e-12);
        EXPECT_TRUE(std::isfinite(c.yaw) && std::isfinite(c.pitch));
    }
}

// [SECTION] Look At control

TEST(Camera, fixed_position_look_at_places_and_aims_the_camera) {
    Node_Ptr camera = make(Node_Kind::Camera), look = make(Node_Kind::Camera_Utility_Look_At);
    auto* c = node_cast<Node_Camera>(camera.get());
    auto* l = node_cast<Node_Camera_Utility_Look_At>(look.get());
    l->coordinate_space = Camera_Coordinate_Space::Fixed_Position;
    l->focus_position = {0, 0, 0};
    l->camera_position = {0, -10, 0};
    const Node_Camera_Exposed exposed_before = c->exposed;
    link_pin(look->outputs[0], control_input(camera.get()));
    // Just the camera is updated: it reads the Look At node's fields through the link. From (0,
    // -10, 0) to the focus at the origin the direction is (0, 10, 0), giving forward +Y and the
    // distance 10.
    camera->vtable->update(camera.get());
    expect_near3(c->position, {0, -10, 0}, 0, "position");
    expect_near3(c->forward, {0, 1, 0}, 1e-15, "forward");
    expect_near3(c->right, {1, 0, 0}, 1e-15, "right");
    expect_near3(c->up, {0, 0, 1}, 1e-15, "up");
    EXPECT_NEAR(c->yaw, 0, 1e-12);
    EXPECT_NEAR(c->pitch, 0, 1e-12);
    EXPECT_EQ(c->pending_distance, 10);
    EXPECT_TRUE(c->had_camera_control);

    // 60 degrees below the horizon: unit vectors and pitch -60.
    l->camera_position = {0, -1, std::sqrt(3.0)};
    // The line to the focus is (0, 1, -√3), of length 2, so the sine of the pitch is -√3/2.
    camera->vtable->update(camera.get());
    EXPECT_NEAR(c->pitch, -60, 1e-9);
    expect_orthonormal(c, 1e-12);

    // Focus on the camera itself: the basis stays finite.
    l->focus_position = l->camera_position;
    camera->vtable->update(camera.get());
    expect_orthonormal(c, 1e-12);
    EXPECT_EQ(c->pending_distance, 0);

    // The exposed copy is untouched while controlled.
    EXPECT_EQ(c->exposed.position, exposed_before.position);
    EXPECT_EQ(c->exposed.yaw, exposed_before.yaw);
}

// Here the camera's update changes the Look At node: its angles are wrapped and its radius is
// raised to a minimum, and the camera takes over those values.
TEST(Camera, fixed_orientation_look_at_normalises_the_look_at_node_and_orbits_its_focus) {
    Node_Ptr camera = make(Node_Kind::Camera), look = make(Node_Kind::Camera_Utility_Look_At);
    auto* c = node_cast<Node_Camera>(camera.get());
    auto* l = node_cast<Node_Camera_Utility_Look_At>(look.get());
    l->coordinate_space = Camera_Coordinate_Space::Fixed_Orientation;
    l->pitch = 100, l->yaw = -370, l->camera_radius = 0;
    l->focus_position = {1, 2, 3};

    // Unlinked, the values stay as entered.
    camera->vtable->update(camera.get());
    EXPECT_EQ(l->pitch, 100);
    EXPECT_EQ(l->yaw, -370);
    EXPECT_EQ(l->camera_radius, 0);

    link_pin(look->outputs[0], control_input(camera.get()));
    c->exposed.roll = 10;
    camera->vtable->update(camera.get());
    // Pitch wraps with the period 179.998 and yaw with 720: 100 - 179.998 = -79.998 and -370 + 720
    // = 350. The zero radius becomes 0.001, so the camera does not sit on its focus.
    EXPECT_NEAR(l->pitch, -79.998, 1e-9);
    EXPECT_NEAR(l->yaw, 350, 1e-9);
    EXPECT_EQ(l->camera_radius, 0.001);
    EXPECT_EQ(c->pitch, l->pitch);
    EXPECT_EQ(c->yaw, l->yaw);
    EXPECT_EQ(c->roll, 10);
    // The camera sits one radius behind the focus along its own view direction, so it looks
    // straight at the focus.
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(c->position[size_t(i)], l->focus_position[size_t(i)] - 0.001 * c->forward[size_t(i)], 1e-12);
    EXPECT_NEAR(c->pending_distance, 0.001, 1e-12);

    l->yaw = 370;
    camera->vtable->update(camera.get());
    EXPECT_NEAR(l->yaw, -350, 1e-9);
}

TEST(Camera, removing_the_control_link_keeps_the_controlled_pose) {
    Node_Ptr camera = make(Node_Kind::Camera), look = make(Node_Kind::Camera_Utility_Look_At);
    auto* c = node_cast<Node_Camera>(camera.get());
    auto* l = node_cast<Node_Camera_Utility_Look_At>(look.get());
    l->coordinate_space = Camera_Coordinate_Space::Fixed_Position;
    l->focus_position = {0, 0, 0};
    l->camera_position = {-5, -5, 5};
    // Set before the link to show that the release hands over position and angles but leaves this
    // field of view as it was.
    c->exposed.field_of_view = 35;
    link_pin(look->outputs[0], control_input(camera.get()));
    camera->vtable->update(camera.get());
    const Vec3 position = c->position, forward = c->forward;
    const f64 yaw = c->yaw, pitch = c->pitch, pending = c->pending_distance;

    unlink_pin(look->outputs[0], control_input(camera.get()));
    // The first update without the link clears had_camera_control, copies the pose into the
    // exposed values and turns the pending distance into the real one. Without that copy the
    // camera would jump back to the exposed pose it had before it was controlled.
    camera->vtable->update(camera.get());
    EXPECT_FALSE(c->had_camera_control);
    EXPECT_EQ(c->exposed.position, position);
    EXPECT_EQ(c->exposed.yaw, yaw);
    EXPECT_EQ(c->exposed.pitch, pitch);
    EXPECT_EQ(c->exposed.field_of_view, 35);
    EXPECT_EQ(c->distance, pending);
    EXPECT_NEAR(pending, std::sqrt(75.0), 1e-12);
    expect_near3(c->forward, forward, 1e-12, "the camera does not move");
}

// [SECTION] Parameter lists

using Strings = std::vector<std::string>;

TEST(Camera, parameter_lists_follow_the_controller_and_the_projection) {
    Node_Ptr camera = make(Node_Kind::Camera), look = make(Node_Kind::Camera_Utility_Look_At);
    auto* c = node_cast<Node_Camera>(camera.get());
    camera->vtable->update(camera.get());
    EXPECT_EQ(graph_test::list_of(camera.get(), "Transform"), (Strings{"locked", "exposed.position", "exposed.yaw", "exposed.pitch",
                                                          "exposed.roll", "#camera_use", "#camera_copy_from_current"}));
    EXPECT_EQ(graph_test::list_of(camera.get(), "Display"), (Strings{"exposed.projection", "exposed.field_of_view", "display_resolution",
                                                        "scale_to_fit", "display_scale_multiplier"}));
    c->exposed.projection = Camera_Projection::Orthographic;
    camera->vtable->update(camera.get());
    EXPECT_EQ(graph_test::list_of(camera.get(), "Display")[1], "exposed.orthographic_width");
    c->use_back_plate = false;
    EXPECT_EQ(graph_test::list_of(camera.get(), "Backplate"), (Strings{"use_back_plate"}));
    c->use_back_plate = true;
    EXPECT_EQ(graph_test::list_of(camera.get(), "Backplate"), (Strings{"use_back_plate", "animated_backplate", "#import_file",
                                                          "backplate_frame_rate", "backplate_first_frame",
                                                          "render_pre_tonemap"}));
    EXPECT_EQ(graph_test::list_of(camera.get(), "transform"), Strings{});
    camera->vtable->get_parameters(camera.get(), "Transform", nullptr); // no list, no crash

    auto* l = node_cast<Node_Camera_Utility_Look_At>(look.get());
    l->camera_position = {0, -10, 0};
    link_pin(look->outputs[0], control_input(camera.get()));
    camera->vtable->update(camera.get());
    // Under control, position, yaw and pitch turn into plain text with three decimals, as the
    // linked node sets them. Roll stays editable, because a Look At node leaves it to the camera.
    EXPECT_EQ(graph_test::list_of(camera.get(), "Transform"), (Strings{"#text Position: 0.000, -10.000, 0.000", "#text Yaw: 0.000",
                                                          "#text Pitch: 0.000", "exposed.roll", "#camera_use"}));

    // The Look At node ignores the tab name: an empty one and an unknown one both give its full
    // list, which follows coordinate_space at once without an update.
    EXPECT_EQ(graph_test::list_of(look.get(), ""), (Strings{"focus_position", "coordinate_space", "camera_position"}));
    l->coordinate_space = Camera_Coordinate_Space::Fixed_Orientation;
    EXPECT_EQ(graph_test::list_of(look.get(), "anything"),
              (Strings{"focus_position", "coordinate_space", "camera_radius", "yaw", "pitch"}));
}

// [SECTION] Backplate

TEST(Camera, frame_paths_of_an_image_sequence) {
    // The offset is added to the digits right before the extension. The width is kept, so 0007 + 5
    // gives 0012, while 9 + 3 grows to 12. Digits in folder names do not count, a name without
    // digits is returned unchanged and one without an extension gives an empty path. The last
    // row's number does not fit in 64 bits, and its path too comes back unchanged.
    struct Row { const char* path; i64 offset; const char* expected; };
    const Row rows[] = {
        {"plate_0007.png", 5, "plate_0012.png"}, {"shot9.exr", 3, "shot12.exr"},
        {"frame.0099.exr", 1, "frame.0100.exr"}, {"frame.0099.exr", 901, "frame.1000.exr"},
        {"still.png", 4, "still.png"},           {"noextension", 1, ""},
        {"/a.1/b/7.jpg", 2, "/a.1/b/9.jpg"},     {"99999999999999999999999.png", 1, "99999999999999999999999.png"},
    };
    for (const Row& r : rows) EXPECT_EQ(image_sequence_frame_path(r.path, r.offset), r.expected) << r.path;
}

TEST(Camera, backplate_scan_counts_the_files_of_the_sequence) {
    Temp_Folder folder;
    const std::string first = folder.touch("plate_0007.png");
    folder.touch("plate_0008.png");
    folder.touch("plate_0009.png");
    folder.touch("plate_0011.png"); // after a gap: not part of the run
    const std::string still = folder.touch("background.png");

    Node_Ptr camera = make(Node_Kind::Camera);
    auto* c = node_cast<Node_Camera>(camera.get());
    c->backplate_filename = first;
    // Stands for an import through the editor: the update then sets animated_backplate from the
    // count (3 files give true, 1 file gives false) and clears the flag, so it must be set again
    // before the next import.
    c->just_loaded_backplate = true;
    camera->vtable->update(camera.get());
    EXPECT_EQ(c->backplate_file_count, 3);
    EXPECT_TRUE(c->animated_backplate);
    EXPECT_FALSE(c->just_loaded_backplate);
    EXPECT_EQ(c->prev_backplate_filename, first);

    c->backplate_filename = still;
    c->just_loaded_backplate = true;
    camera->vtable->update(camera.get());
    EXPECT_EQ(c->backplate_file_count, 1);
    EXPECT_FALSE(c->animated_backplate);

    // Without an import through the editor the user's choice stands.
    c->animated_backplate = true;
    // The changed name alone leads to a new count, here 0 files. As just_loaded_backplate is
    // false, animated_backplate is not derived from it.
    c->backplate_filename = (folder.path / "missing_0001.png").string();
    camera->vtable->update(camera.get());
    EXPECT_EQ(c->backplate_file_count, 0);
    EXPECT_TRUE(c->animated_backplate);
}

// [SECTION] Imported cameras

// Stub assets by path for the process-wide asset cache.
std::map<std::string, std::unique_ptr<asset_cache::Stub_Asset>>& stubs() {
    // The static map lasts until the program ends, so an asset handed to the cache in one test is
    // not freed with that fixture. Adding entries does not move the assets, as the map holds them
    // by pointer.
    static std::map<std::string, std::unique_ptr<asset_cache::Stub_Asset>> map;
    return map;
}

// The loader callback looks the path up among the stubs and returns null for an unknown one. The
// pointer it returns still belongs to the map.
void* stub_load(std::string_view path, bool, void*) {
    auto it = stubs().find(std::string(path));
    return it == stubs().end() ? nullptr : &it->second->asset;
}

// The order of the members matters: c and a are taken from the nodes camera and import, which must
// be built first. A test calls use_scene before it updates the camera.
struct Imported_Camera : ::testing::Test {
    Temp_Folder folder;
    Node_Ptr camera = make(Node_Kind::Camera);
    Node_Ptr import = make(Node_Kind::Animation);
    Node_Camera* c = node_cast<Node_Camera>(camera.get());
    Node_Animation* a = node_cast<Node_Animation>(import.get());

    // Installs a scene under a new file and links its camera `name` to the camera node.
    void use_scene(const asset_cache::Stub_Scene& scene, const std::string& name) {
        // Counts on across the tests of the run, so two scenes do not share a file name.
        static int serial = 0;
        const std::string path = folder.touch("scene" + std::to_string(++serial) + ".fbx");
        stubs()[path] = asset_cache::make_stub_asset(path, scene);
        asset_cache::set_asset_loader({stub_load, nullptr, 0});
        a->filename = path;
        // Scale 100, master scale 1 and unit factor 1 make the import transform neutral, so
        // positions come out as the matrices hold them.
        a->animation_data.scale = 100;
        a->animation_data.master_scale = Master_Scale::X_1;
        a->animation_data.scaleFactor = 1;
        // The selection takes effect in the import node's update, which adds the camera's pin
        // after the five fixed outputs; hence outputs[5] below.
        a->selected_camera_nodes[name] = true;
        import->vtable->update(import.get());
        ASSERT_EQ(import->outputs.size(), 6u);
        link_pin(import->outputs[5], control_input(camera.get()));
        // Wait for the load thread.
        const asset_cache::Load_Result r = asset_cache::load_asset(path, false);
        asset_cache::Asset_State state = asset_cache::Asset_State::Loading;
        // Polls up to 10000 times with at least 1 ms between, so a load that hangs is given up
        // after ten seconds or more instead of blocking the run.
        for (int i = 0; i < 10000; ++i) {
            state = asset_cache::get_asset_data_with_state(r.handle).state;
            if (state != asset_cache::Asset_State::Loading) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Every case below reads the imported camera: none may go on without it.
        ASSERT_EQ(state, asset_cache::Asset_State::Loaded) << "the stub scene did not load";
    }
};

// frames and values run in parallel, with one matrix and one value per frame. The values are
// fields of view in degrees unless a test sets values_are_fov to 0.
asset_cache::Stub_Camera stub_camera(const char* name, std::vector<asset_cache::Matrix> frames, std::vector<float> values) {
    asset_cache::Stub_Camera cam;
    cam.node.name = name;
    cam.node.anim_world_matrix = std::move(frames);
    cam.anim_values = std::move(values);
    return cam;
}

TEST_F(Imported_Camera, a_matrix_stored_row_by_row_gives_position_and_basis_from_its_columns) {
    // Column 0 (forward) = (0, 2, 0), column 1 (up) = (0, 0, 3), column 2 (right) = (4, 0, 0); translation in the last column.
    const float rows[4][4] = {{0, 0, 4, 7}, {2, 0, 0, 8}, {0, 3, 0, 9}, {0, 0, 0, 1}};
    asset_cache::Stub_Scene scene;
    scene.cameras.push_back(stub_camera("CamA", {asset_cache::matrix_from_rows(rows)}, {40}));
    use_scene(scene, "CamA");
    c->exposed.yaw = 12;
    camera->vtable->update(camera.get());
    // The axis columns have lengths 2, 3 and 4, so the unit vectors below show that the scale is
    // divided out; the translation is taken as it stands.
    expect_near3(c->position, {7, 8, 9}, 1e-6, "position");
    expect_near3(c->forward, {0, 1, 0}, 1e-7, "forward");
    expect_near3(c->up, {0, 0, 1}, 1e-7, "up");
    expect_near3(c->right, {1, 0, 0}, 1e-7, "right");
    EXPECT_EQ(c->yaw, 12); // the working angles stay the exposed ones
    EXPECT_EQ(c->exposed.field_of_view, 40);
    // An imported camera gives its basis directly, so the list shows the three vectors instead of
    // yaw and pitch, and roll is absent.
    EXPECT_EQ(graph_test::list_of(camera.get(), "Transform"),
              (Strings{"#locked exposed.position", "#text Forward: 0.000, 1.000, 0.000", "#text Right: 1.000, 0.000, 0.000",
                       "#text Up: 0.000, 0.000, 1.000", "#camera_use"}));
    EXPECT_EQ(graph_test::list_of(camera.get(), "Display")[3], "sensor_fit");

    // Release after an import keeps the imported position and field of view
    // (the working copy takes the imported field of view one update later).
    camera->vtable->update(camera.get());
    unlink_pin(import->outputs[5], control_input(camera.get()));
    camera->vtable->update(camera.get());
    expect_near3(c->exposed.position, {7, 8, 9}, 1e-6, "kept position");
    EXPECT_EQ(c->field_of_view, 40);
}

TEST_F(Imported_Camera, the_global_transform_turns_about_x_then_y_then_z) {
    asset_cache::Stub_Scene scene;
    scene.cameras.push_back(stub_camera("Cam", {asset_cache::translation_matrix(1, 0, 0)}, {40}));
    use_scene(scene, "Cam");
    // The X turn leaves a point on the X axis in place, so the result depends on which turn comes
    // first.
    a->animation_data.rotation[0] = 90;
    a->animation_data.rotation[2] = 90;
    camera->vtable->update(camera.get());
    // Rz·Rx turns (1, 0, 0) to (0, 1, 0); Rx·Rz would give (0, 0, 1).
    expect_near3(c->position, {0, 1, 0}, 1e-6, "Rz Ry Rx");

    a->animation_data.rotation[0] = 0;
    a->animation_data.rotation[1] = 90; // Ry turns +X to -Z
    a->animation_data.rotation[2] = 0;
    camera->vtable->update(camera.get());
    expect_near3(c->position, {0, 0, -1}, 1e-6, "Ry");

    // Scale, unit factor and offsets: post + s * (p + pre / k).
    a->animation_data.rotation[1] = 0;
    // The factor is 50/100 * 10 * 2 = 10 and the offset before scaling is 4/2 = 2, so x is 10 * (1
    // + 2) = 30. The other offset is added after scaling, so z is 3.
    a->animation_data.scale = 50;
    a->animation_data.master_scale = Master_Scale::X_10;
    a->animation_data.scaleFactor = 2;
    a->animation_data.pre_position[0] = 4;
    a->animation_data.post_position[2] = 3;
    camera->vtable->update(camera.get());
    expect_near3(c->position, {30, 0, 3}, 1e-5, "scale and offsets"); // 0.5 * 10 * 2 * (1 + 2)
}

TEST_F(Imported_Camera, field_of_view_from_angles_or_focal_lengths_and_the_sensor_fit) {
    asset_cache::Stub_Scene scene;
    auto focal = stub_camera("Focal", {asset_cache::identity_matrix(), asset_cache::identity_matrix()}, {50, 25});
    // With 0 here, the values 50 and 25 are read as focal lengths, and the field of view follows
    // from the film size as twice the arctangent of half that size over the focal length.
    focal.values_are_fov = 0;
    focal.film_width = 36, focal.film_height = 24, focal.film_aspect = 2;
    scene.cameras.push_back(focal);
    use_scene(scene, "Focal");
    const f64 horizontal0 = 2 * std::atan(0.5 * 36 / 50.0) * 57.29578, horizontal1 = 2 * std::atan(0.5 * 36 / 25.0) * 57.29578;
    // 48 is the film height 24 times the aspect 2; the horizontal case uses the width 36 without
    // the aspect.
    const f64 vertical0 = 2 * std::atan(0.5 * 48 / 50.0) * 57.29578;
    a->animation_data.current_frame = 0;
    a->animation_data.current_subframe = 0.25f;
    c->sensor_fit = Camera_Sensor_Fit::Horizontal;
    camera->vtable->update(camera.get());
    // The angles are blended, not the focal lengths: 0.75 * 39.6 + 0.25 * 71.5 is about 47.6
    // degrees, whereas a blended focal length of 43.75 would give about 44.7.
    EXPECT_NEAR(c->exposed.field_of_view, 0.75 * horizontal0 + 0.25 * horizontal1, 1e-4);
    a->animation_data.current_subframe = 0;
    c->sensor_fit = Camera_Sensor_Fit::Vertical;
    camera->vtable->update(camera.get());
    EXPECT_NEAR(c->exposed.field_of_view, vertical0, 1e-4);
    EXPECT_NE(c->field_of_view, c->exposed.field_of_view); // the working copy follows at the next update
    camera->vtable->update(camera.get());
    EXPECT_EQ(c->field_of_view, c->exposed.field_of_view);
}

TEST_F(Imported_Camera, a_frame_beyond_the_last_holds_the_last_pose) {
    asset_cache::Stub_Scene scene;
    scene.cameras.push_back(stub_camera(
        "Cam", {asset_cache::translation_matrix(1, 0, 0), asset_cache::translation_matrix(2, 0, 0)}, {30, 60}));
    use_scene(scene, "Cam");
    a->animation_data.current_frame = 0;
    // This half frame stays set for the rest of the test. Beyond either end it must have no
    // effect: frame 10 gives the last pose and frame -4 the first, with x = 1 rather than 1.5.
    a->animation_data.current_subframe = 0.5f;
    camera->vtable->update(camera.get());
    expect_near3(c->position, {1.5, 0, 0}, 1e-6, "between frames");
    EXPECT_NEAR(c->exposed.field_of_view, 45, 1e-5);
    a->animation_data.current_frame = 10;
    camera->vtable->update(camera.get());
    expect_near3(c->position, {2, 0, 0}, 1e-6, "clamped");
    EXPECT_NEAR(c->exposed.field_of_view, 60, 1e-5);
    a->animation_data.current_frame = -4;
    camera->vtable->update(camera.get());
    expect_near3(c->position, {1, 0, 0}, 1e-6, "clamped below");
}

// A camera that cannot be used must be ignored as a whole: the zero matrix also discards its valid
// field of view of 40, and the focal length 0 also discards its valid position.
TEST_F(Imported_Camera, unusable_cameras_leave_the_exposed_pose) {
    asset_cache::Stub_Scene scene;
    asset_cache::Matrix zero{};
    scene.cameras.push_back(stub_camera("Zero", {zero}, {40}));
    auto bad_focal = stub_camera("NoFocal", {asset_cache::translation_matrix(1, 2, 3)}, {0});
    bad_focal.values_are_fov = 0;
    scene.cameras.push_back(bad_focal);
    scene.cameras.push_back(stub_camera("Good", {asset_cache::translation_matrix(1, 2, 3)}, {40}));
    use_scene(scene, "Zero");
    c->exposed.position = {5, 5, 5};
    c->exposed.field_of_view = 33;
    camera->vtable->update(camera.get());
    expect_near3(c->position, {5, 5, 5}, 0, "zero matrix");
    expect_orthonormal(c, 1e-12);
    EXPECT_EQ(c->exposed.field_of_view, 33);

    Node_Ptr second = make(Node_Kind::Camera);
    a->selected_camera_nodes["NoFocal"] = true;
    import->vtable->update(import.get());
    // The pin for NoFocal comes after the one for Zero, at index 6, so two camera nodes now hang
    // on the same import node.
    link_pin(import->outputs[6], control_input(second.get()));
    auto* s = node_cast<Node_Camera>(second.get());
    s->exposed.field_of_view = 33;
    second->vtable->update(second.get());
    EXPECT_EQ(s->exposed.field_of_view, 33);
    EXPECT_EQ(s->position, s->exposed.position);

    // A missing file or an unknown camera name leaves the pose as well.
    a->filename = (folder.path / "gone.fbx").string();
    camera->vtable->update(camera.get());
    expect_near3(c->position, {5, 5, 5}, 0, "missing file");
}

} // namespace
} // namespace graph
