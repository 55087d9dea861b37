// What the bridge reads from an FBX file's own records where the import
// library drops it: node visibility, camera film, aperture and lens with
// their animation, and the stack the load samples. Every case runs on the
// ASCII file and on its binary form.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bridge_fixture.h"
#include "fbxsdk/fbx_scene.h"

namespace {

using namespace fixture;
using asset_cache::FBXSceneData;

struct Encoding {
    const char* name;
    std::string (*write)(const Fbx_Scene&);
};
const Encoding encodings[] = {
    {"ASCII", [](const Fbx_Scene& s) { return fbx_ascii(s); }},
    {"binary", [](const Fbx_Scene& s) { return fbx_binary(s, {7500, true, {}}); }},
};

// [SECTION] Visibility

TEST(Bridge_Records, InvisibleMeshesAreNeitherCountedNorConvertedButTheirChildrenAre) {
    Fbx_Scene s;
    s.models = {
        {"Group", Model_Kind::Null, -1, {}, {}, {1, 1, 1}, 1},     // visible by its property
        {"Hidden", Model_Kind::Mesh, 0, {}, {}, {1, 1, 1}, 0},     // invisible, under the group
        {"Inner", Model_Kind::Mesh, 1, {0, 0, 5}},                // visible (no property), under the invisible mesh
        {"Child", Model_Kind::Null, 1, {2, 0, 0}},                // a null under the invisible mesh
        {"Shown", Model_Kind::Mesh, 0, {}, {}, {1, 1, 1}, 0.5},    // any value but 0 is visible
    };
    Fbx_Mesh tri;
    tri.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    tri.polygons = {{0, 1, 2}};
    for (int model : {1, 2, 4}) {
        tri.model = model;
        s.meshes.push_back(tri);
    }
    for (const Encoding& e : encodings) {
        SCOPED_TRACE(e.name);
        auto load = load_text("visibility.fbx", e.write(s));
        const FBXSceneData& r = load->scene;
        ASSERT_EQ(r.ok, 1) << fbxsdk::fbx_bridge_last_error();
        ASSERT_EQ(r.meshes.count, 2);
        EXPECT_STREQ(r.meshes.data[0].name, "Inner");
        EXPECT_STREQ(r.meshes.data[0].parent_name, "Hidden");
        EXPECT_STREQ(r.meshes.data[1].name, "Shown");
        ASSERT_EQ(r.others.count, 2); // the group and the invisible mesh's null child, both sampled
        EXPECT_STREQ(r.others.data[1].name, "Child");
        EXPECT_NEAR(r.others.data[1].anim_world_matrix.data[0].a[0][3], 2.0f, 1e-6);
        EXPECT_TRUE(load->printed("     Mesh node INvisible Hidden ")) << load->console; // depth 1
        EXPECT_TRUE(load->printed("Inner Parent mesh INvisible"));
        EXPECT_TRUE(load->printed("         Mesh node visible Inner ")); // depth 2
        EXPECT_TRUE(load->printed("Shown Parent mesh visible"));
        EXPECT_TRUE(load->printed("Initializing mesh list for a size of 2"));
        EXPECT_EQ(load->console.find("Mesh node visible Hidden"), std::string::npos);
    }
}

// [SECTION] Cameras

// The frames of a 3-second stack at 30 frames per second: frame i at i / 30 s.
constexpr int frames = 90;

float expected_value(const std::vector<Fbx_Key>& keys, double t) {
    if (t <= keys.front().seconds) return float(keys.front().value);
    if (t >= keys.back().seconds) return float(keys.back().value);
    size_t i = 0;
    while (keys[i + 1].seconds <= t) i++;
    const Fbx_Key& a = keys[i];
    const Fbx_Key& b = keys[i + 1];
    const double dt = b.seconds - a.seconds, u = (t - a.seconds) / dt;
    switch (a.mode) {
    case Key_Mode::Constant: return float(a.value);
    case Key_Mode::Constant_Next: return float(b.value);
    case Key_Mode::Linear: return float(a.value + (b.value - a.value) * u);
    case Key_Mode::Cubic:
    case Key_Mode::Tcb: break;
    }
    // Hermite with the slopes at both ends.
    const double h00 = 2 * u * u * u - 3 * u * u + 1, h10 = u * u * u - 2 * u * u + u, h01 = -2 * u * u * u + 3 * u * u,
                 h11 = u * u * u - u * u;
    return float(h00 * a.value + h10 * dt * a.right_slope + h01 * b.value + h11 * dt * a.next_left_slope);
}

TEST(Bridge_Records, CameraFilmApertureAndLensInEveryMode) {
    // Keys of every kind: held, held at the next key's value, straight,
    // cubic with slopes (unweighted, and weighted at the default third).
    const std::vector<Fbx_Key> keys = {
        {0.0, 20, Key_Mode::Constant},
        {0.5, 30, Key_Mode::Constant_Next},
        {1.0, 40, Key_Mode::Linear},
        {1.5, 10, Key_Mode::Cubic, 30, -60},
        {2.25, 35, Key_Mode::Cubic, 0, 10, 1.0 / 3.0, 1.0 / 3.0},
        {3.0, 25},
    };
    struct Case {
        std::string what;
        Fbx_Camera camera;
        std::string animated; // the property the stack animates, or ""
        int32_t values_are_fov;
        float static_value; // every frame's value when not animated
        float film_width, film_height, film_aspect;
    };
    auto camera = [](int mode) {
        Fbx_Camera c;
        c.aperture_mode = mode;
        c.field_of_view = 35;
        c.field_of_view_x = 50;
        c.field_of_view_y = 28;
        c.focal_length = 42;
        c.film_width = 1.417;
        c.film_height = 0.945;
        c.aspect_width = 1920;
        c.aspect_height = 1080;
        return c;
    };
    const float w = float(1.417 * 25.4), h = float(0.945 * 25.4), aspect = 1920.0f / 1080.0f;
    std::vector<Case> cases = {
        {"horizontal and vertical", camera(0), "", 1, 50, w, h, aspect},
        {"horizontal", camera(1), "", 1, 35, w, h, aspect},
        {"vertical", camera(2), "", 1, 35, w, h, aspect},
        {"focal length", camera(3), "", 0, 42, w, h, aspect},
        {"another mode", camera(7), "", 1, 0, w, h, aspect},
        {"focal length, animated", camera(3), "FocalLength", 0, 0, w, h, aspect},
        {"horizontal, animated", camera(1), "FieldOfView", 1, 0, w, h, aspect},
        {"both, X animated", camera(0), "FieldOfViewX", 1, 0, w, h, aspect},
        {"both, only Y animated: X stays", camera(0), "FieldOfViewY", 1, 50, w, h, aspect},
        {"focal length, the field of view animated", camera(3), "FieldOfView", 0, 42, w, h, aspect},
    };
    Fbx_Camera flat = camera(1);
    flat.aspect_height = 0;
    cases.push_back({"aspect height 0", flat, "", 1, 35, w, h, 1.0f});
    // Nothing but the mode: the format's defaults (0.816 x 0.612 inches,
    // 320 x 200, a 25.115 degree field of view).
    Fbx_Camera bare;
    bare.aperture_mode = 2;
    bare.field_of_view = bare.aspect_width = bare.aspect_height = -1;
    cases.push_back({"defaults", bare, "", 1, 25.114999f, float(0.816 * 25.4), float(0.612 * 25.4), 1.6f});

    for (const Encoding& e : encodings)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(e.name) + ", " + c.what);
            Fbx_Scene s;
            s.models = {{"Lens", Model_Kind::Camera, -1}};
            s.cameras = {c.camera};
            Fbx_Stack stack{"Take", 0, 3, {}, {}, {}};
            if (!c.animated.empty()) stack.lens = {{0, c.animated, keys}};
            s.stacks = {stack};
            auto load = load_text("lens.fbx", e.write(s));
            const FBXSceneData& r = load->scene;
            ASSERT_EQ(r.ok, 1) << fbxsdk::fbx_bridge_last_error();
            ASSERT_EQ(r.cameras.count, 1);
            const asset_cache::FBXCameraNodeData& cam = r.cameras.data[0];
            EXPECT_EQ(cam.values_are_fov, c.values_are_fov);
            EXPECT_FLOAT_EQ(cam.film_width, c.film_width);
            EXPECT_FLOAT_EQ(cam.film_height, c.film_height);
            EXPECT_FLOAT_EQ(cam.film_aspect, c.film_aspect);
            ASSERT_EQ(cam.anim_values.count, frames);
            const bool follows = !c.animated.empty() && c.static_value == 0;
            for (int i = 0; i < frames; i++) {
                const float want = follows ? expected_value(keys, i / 30.0) : c.static_value;
                ASSERT_NEAR(cam.anim_values.data[i], want, 2e-4) << "frame " << i;
            }
        }
}

// The load samples the first stack unless a later one is the document's
// current stack: its node animation, its span and its lens curves.
TEST(Bridge_Records, TheCurrentStackIsSampled) {
    Fbx_Scene s;
    s.models = {{"Lens", Model_Kind::Camera, -1}};
    Fbx_Camera c;
    c.aperture_mode = 3;
    c.focal_length = 50;
    s.cameras = {c};
    Fbx_Stack first{"First", 0, 1, {{0, {{{{0, 0}, {1, 10}}, {}, {}}}}}, {}, {{0, "FocalLength", {{0, 20}, {1, 30}}}}};
    Fbx_Stack second{"Second", 1, 3, {{0, {{{{1, 5}, {3, 25}}, {}, {}}}}}, {}, {{0, "FocalLength", {{1, 60}, {3, 80}}}}};
    s.stacks = {first, second};
    for (const Encoding& e : encodings)
        for (const std::string& current : {std::string(), std::string("Second"), std::string("Missing")}) {
            SCOPED_TRACE(std::string(e.name) + ", current " + current);
            s.current_stack = current;
            auto load = load_text("stacks.fbx", e.write(s));
            const FBXSceneData& r = load->scene;
            ASSERT_EQ(r.ok, 1) << fbxsdk::fbx_bridge_last_error();
            const auto& cam = r.cameras.data[0];
            // The camera's x translation and focal length halfway.
            if (current == "Second") {
                EXPECT_FLOAT_EQ(r.duration, 2.0f);
                ASSERT_EQ(cam.anim_values.count, 60);
                EXPECT_NEAR(cam.anim_values.data[0], 60, 1e-4); // frame 0 is the stack's start, 1 s
                EXPECT_NEAR(cam.anim_values.data[30], 70, 1e-4);
                EXPECT_NEAR(cam.anim_world_matrix.data[30].a[0][3], 15, 1e-4);
            } else {
                EXPECT_FLOAT_EQ(r.duration, 1.0f);
                ASSERT_EQ(cam.anim_values.count, 30);
                EXPECT_NEAR(cam.anim_values.data[15], 25, 1e-4);
                EXPECT_NEAR(cam.anim_world_matrix.data[15].a[0][3], 5, 1e-4);
            }
        }
}

// [SECTION] Curves

// What the format's key attributes mean: weights at the default third
// change nothing, a heavier weight bends the segment in time, and TCB keys
// take their slopes from their neighbours (with no tension, continuity or
// bias, the Catmull-Rom slopes). Read from the records of a file.
TEST(Bridge_Records, WeightedAndTcbKeys) {
    auto curve_of = [](const std::vector<Fbx_Key>& keys, const Encoding& e, fbxsdk::Fbx_Curve& out) {
        Fbx_Scene s;
        s.models = {{"Lens", Model_Kind::Camera, -1}};
        s.cameras = {Fbx_Camera{}};
        s.stacks = {{"Take", 0, 3, {}, {}, {{0, "FieldOfView", keys}}}};
        const std::string path = temp_path("curve.fbx");
        ASSERT_TRUE(write_text_file(path, e.write(s)));
        const int fd = ::open(path.c_str(), O_RDONLY);
        fbxsdk::Fbx_Records records;
        std::string error;
        ASSERT_TRUE(fbxsdk::read_fbx_records(fd, records, error, 1000)) << error;
        ::close(fd);
        std::remove(path.c_str());
        const auto curves = fbxsdk::find_fbx_objects(records, "AnimationCurve");
        ASSERT_EQ(curves.size(), 1u);
        ASSERT_TRUE(fbxsdk::read_fbx_curve(records, *curves[0], out, error)) << error;
    };
    for (const Encoding& e : encodings) {
        SCOPED_TRACE(e.name);
        fbxsdk::Fbx_Curve plain, thirds, heavy, tcb;
        curve_of({{0, 0, Key_Mode::Cubic, 2, -1}, {1, 1}}, e, plain);
        curve_of({{0, 0, Key_Mode::Cubic, 2, -1, 1.0 / 3.0, 1.0 / 3.0}, {1, 1}}, e, thirds);
        curve_of({{0, 0, Key_Mode::Cubic, 2, -1, 0.9}, {1, 1}}, e, heavy);
        curve_of({{0, 0, Key_Mode::Tcb}, {1, 1, Key_Mode::Tcb}, {2, 0, Key_Mode::Tcb}, {3, 2, Key_Mode::Tcb}}, e, tcb);
        ASSERT_EQ(heavy.keys.size(), 2u);
        EXPECT_NEAR(heavy.keys[0].right_weight, 0.9, 1e-4);
        for (double t : {0.1, 0.25, 0.5, 0.8}) {
            EXPECT_NEAR(fbxsdk::evaluate_fbx_curve(thirds, t), fbxsdk::evaluate_fbx_curve(plain, t), 1e-6) << t;
            EXPECT_GT(fbxsdk::evaluate_fbx_curve(heavy, t), fbxsdk::evaluate_fbx_curve(plain, t)) << t;
        }
        EXPECT_EQ(fbxsdk::evaluate_fbx_curve(plain, -1), 0);
        EXPECT_EQ(fbxsdk::evaluate_fbx_curve(plain, 2), 1);
        // Key 1's slopes: the mean of the segments around it, (0 - 0) / 2;
        // key 2's: (2 - 1) / 2. Between them the Hermite cubic with those.
        ASSERT_EQ(tcb.keys.size(), 4u);
        EXPECT_NEAR(tcb.keys[1].right_slope, 0, 1e-9);
        EXPECT_NEAR(tcb.keys[1].next_left_slope, 0.5, 1e-9);
        const double u = 0.5, h00 = 0.5, h10 = u * u * u - 2 * u * u + u, h01 = 0.5, h11 = u * u * u - u * u;
        EXPECT_NEAR(fbxsdk::evaluate_fbx_curve(tcb, 1.5), h00 * 1 + h10 * 0 + h01 * 0 + h11 * 0.5, 1e-9);
    }
}

} // namespace
