/*
 * Tests the scene bridge from outside: scene text made by the fixture writers is loaded under a
 * file name, and the resulting scene data, console output and error text are compared with
 * expected values. Several tests share one rich scene, while others build a small scene to vary
 * axes, units, frame rate or stack start. Positions are expected in Z-up axes, with one matrix per
 * frame counted from the stack's start. Two tests take another route: one runs this program again
 * to observe a first init, and one loads through the asset cache and its loader thread.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include <cstdlib>

#include <assimp/version.h>

#include "../support/log_capture.h"
#include "asset_cache/animation_asset.h"
#include "asset_cache/asset_cache.h"
#include "asset_cache/loader_animation.h"
#include "platform/platform.h"
#include "bridge_fixture.h"
#include "fbxsdk/bridge_math.h"

namespace {

using namespace fixture;
using asset_cache::FBXSceneData;
using asset_cache::Matrix;

// Gives a null name readable text, since constructing a std::string from a null pointer is
// undefined.
std::string str(const char* s) { return s ? s : "(null)"; }

// No element array and no count left.
void expect_no_elements(const FBXSceneData& s, const std::string& what) {
    EXPECT_EQ(s.cameras.data, nullptr) << what;
    EXPECT_EQ(s.meshes.data, nullptr) << what;
    EXPECT_EQ(s.lights.data, nullptr) << what;
    EXPECT_EQ(s.others.data, nullptr) << what;
    EXPECT_EQ(s.bones.data, nullptr) << what;
    // The sum covers five counts at once; if it fails, the pointer checks above help to tell which
    // kind was left.
    EXPECT_EQ(s.meshes.count + s.cameras.count + s.lights.count + s.others.count + s.bones.count, 0) << what;
}

// The translation sits in the last column, as for matrices that act on column vectors. Positions
// get a small tolerance for float rounding, but the corner element must be exactly 1.
void expect_translation(const Matrix& m, float x, float y, float z, const std::string& what) {
    EXPECT_NEAR(m.a[0][3], x, 1e-4) << what;
    EXPECT_NEAR(m.a[1][3], y, 1e-4) << what;
    EXPECT_NEAR(m.a[2][3], z, 1e-4) << what;
    EXPECT_EQ(m.a[3][3], 1.0f) << what;
}

// Checks which elements come out, in which order and under which parent. Two seconds at 30 frames
// per second give the 60 frames expected for each.
TEST(Scene_Bridge, RichSceneElementsNamesParentsAndFrames) {
    auto load = load_text("rich.fbx", fbx_ascii(rich_scene()));
    const FBXSceneData& s = load->scene;
    // Stops here on a failed load, since the checks below index into the arrays.
    ASSERT_EQ(s.ok, 1) << load->console;
    EXPECT_EQ(s.fps, 30.0f);
    EXPECT_FLOAT_EQ(s.duration, 2.0f); // the first stack, "Walk"
    EXPECT_FLOAT_EQ(s.meters_per_unit, 0.01f);

    struct Element {
        std::string kind, name, parent;
        int64_t frames;
    };
    // The five arrays are flattened into one list, so a missing, extra or reordered element shows
    // up as a difference at its position.
    std::vector<Element> got;
    auto add = [&](const char* kind, const auto& array) {
        for (int64_t i = 0; i < array.count; i++)
            got.push_back({kind, str(array.data[i].name), str(array.data[i].parent_name), array.data[i].anim_world_matrix.count});
    };
    add("camera", s.cameras);
    add("mesh", s.meshes);
    add("light", s.lights);
    add("other", s.others);
    add("bone", s.bones);
    // Both cameras are called "Cam", which the camera map check at the end depends on. Only the
    // mesh and the knee have a parent other than the root.
    const std::vector<Element> expected = {
        {"camera", "Cam", "RootNode", 60}, {"camera", "Cam", "RootNode", 60}, {"mesh", "Box", "Group", 60},
        {"light", "Key", "RootNode", 60},  {"other", "Group", "RootNode", 60}, {"bone", "Hip", "RootNode", 60},
        {"bone", "Knee", "Hip", 60},
    };
    // The loop indexes both lists with the same i, so their sizes have to agree first.
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); i++) {
        EXPECT_EQ(got[i].kind, expected[i].kind) << i;
        EXPECT_EQ(got[i].name, expected[i].name) << i;
        EXPECT_EQ(got[i].parent, expected[i].parent) << i;
        EXPECT_EQ(got[i].frames, expected[i].frames) << i;
    }

    // Cameras: horizontal angle of view in degrees, aspect of the file.
    EXPECT_EQ(s.cameras.data[0].values_are_fov, 1);
    // Index 59 is read below, the last of 60 values.
    ASSERT_EQ(s.cameras.data[1].anim_values.count, 60);
    EXPECT_NEAR(s.cameras.data[0].anim_values.data[0], 40.0f, 1e-4);
    EXPECT_NEAR(s.cameras.data[1].anim_values.data[59], 60.0f, 1e-4);
    EXPECT_NEAR(s.cameras.data[0].film_aspect, 16.0f / 9.0f, 1e-5);

    // The loader thread's camera map over this result: the later "Cam" wins.
    asset_cache::Animation_Asset asset;
    asset.scene = s;
    asset_cache::build_camera_map(asset);
    // The map is keyed by name, so two cameras leave one entry. Its value of 60 degrees, not 40,
    // shows that the second one was kept.
    ASSERT_EQ(asset.cameras_by_name.size(), 1u);
    EXPECT_NEAR(asset.cameras_by_name.at("Cam").anim_values[0], 60.0f, 1e-4);
    asset.scene = FBXSceneData{}; // still owned by the load
}

// Samples matrices at chosen frames. At 30 frames per second, frame 15 is at 0.5 s, frame 30 at 1
// s and frame 59 at 1/30 s before the end.
TEST(Scene_Bridge, WorldMatricesAtKeyTimesInZUpAxes) {
    auto load = load_text("keys.fbx", fbx_ascii(rich_scene()));
    const FBXSceneData& s = load->scene;
    ASSERT_EQ(s.ok, 1);
    // Y-up file: (x, y, z) lands at (x, -z, y).
    struct Case {
        // The group, at (1, 2, 3) in the file, is expected at (1, -3, 2), and a z of 10 on a
        // camera turns up as y = -10.
        const char* what;
        const Matrix* frames;
        int64_t frame;
        float x, y, z;
    } cases[] = {
        {"camera 1 at rest", s.cameras.data[0].anim_world_matrix.data, 0, 0, -10, 0},
        {"camera 2 at rest", s.cameras.data[1].anim_world_matrix.data, 45, 5, -10, 0},
        {"light", s.lights.data[0].anim_world_matrix.data, 10, 0, 0, 10},
        {"group", s.others.data[0].anim_world_matrix.data, 0, 1, -3, 2},
        {"mesh under the group", s.meshes.data[0].anim_world_matrix.data, 0, 1, -3, 2},
        {"hip at 0 s", s.bones.data[0].anim_world_matrix.data, 0, 0, 0, 1},
        {"hip at 0.5 s", s.bones.data[0].anim_world_matrix.data, 15, 2.5f, 0, 1},
        {"hip at 1 s", s.bones.data[0].anim_world_matrix.data, 30, 5, 0, 1},
        {"knee follows the hip", s.bones.data[1].anim_world_matrix.data, 30, 5, 0, 0},
        {"hip near 2 s", s.bones.data[0].anim_world_matrix.data, 59, 5.0f / 30.0f, 0, 1},
    };
    // The hip's expected x climbs to 5 at 1 s and returns to 0 at 2 s. Frame 59 is 1/30 s short of
    // that, which leaves 5/30.
    for (const Case& c : cases) expect_translation(c.frames[c.frame], c.x, c.y, c.z, c.what);
    // The rotation part of the conversion: the file's y axis becomes z.
    const Matrix& light = s.lights.data[0].anim_world_matrix.data[0];
    // Element [2][1] is how much of the file's y goes into the new z, and [1][2] how much of its z
    // goes into the new y. The values 1 and -1 match (x, -z, y); positions alone would not show
    // whether the axes were turned as well.
    EXPECT_NEAR(light.a[2][1], 1.0f, 1e-6);
    EXPECT_NEAR(light.a[1][2], -1.0f, 1e-6);

    // Bone translation range over the frames.
    EXPECT_NEAR(s.bones.data[0].position_max.x, 5.0f, 1e-4);
    // Both ends of the range fall on sampled frames: x is 0 at frame 0 and 5 at frame 30.
    EXPECT_NEAR(s.bones.data[0].position_min.x, 0.0f, 1e-4);
    EXPECT_NEAR(s.bones.data[0].position_frame0.z, 1.0f, 1e-4);
    EXPECT_EQ(s.bones.data[0].position_max.w, 0.0f);

    // The scene box, at rest and converted: the box's points (0..1, 0..2, 0)
    // moved by the group's (1, 2, 3).
    const float box[3][3] = {{1, -3, 2}, {2, -3, 4}, {1.5f, -3, 3}};
    // All points have the file z 0 + 3, so y is -3 at both corners. The file's y runs from 0 + 2
    // to 2 + 2, so z runs from 2 to 4 with its centre at 3.
    const asset_cache::Float4* corners[3] = {&s.bbox_min, &s.bbox_max, &s.bbox_center};
    for (int i = 0; i < 3; i++) {
        EXPECT_NEAR(corners[i]->x, box[i][0], 1e-5) << i;
        EXPECT_NEAR(corners[i]->y, box[i][1], 1e-5) << i;
        EXPECT_NEAR(corners[i]->z, box[i][2], 1e-5) << i;
    }
}

// Each text is looked up by itself, so the order within the report is not checked, except that the
// start line has to come before the end line.
TEST(Scene_Bridge, ConsoleReport) {
    auto load = load_text("report.fbx", fbx_ascii(rich_scene()));
    ASSERT_EQ(load->scene.ok, 1);
    for (const char* line : {
             " -------------------- BRIDGE START -------------------- ",
             "Units are : centimeters",
             "Scale factor is cm: 1.000000",
             "Scale factor is m: 0.010000",
             "Min BBox : 1.000000, -3.000000, 2.000000, 0.000000",
             "Max BBox : 2.000000, -3.000000, 4.000000, 0.000000",
             "Frame rate : 30.000000",
             "Animation duration : 2.000000",
             "Initializing mesh list for a size of 1",
             " Mesh node visible Box ",
             "\nStoring mesh in meshlist : 0",
             "Deformer count: 1",
             " -------------------- BRIDGE END -------------------- ",
         }) {
        EXPECT_TRUE(load->printed(line)) << line << "\n---\n" << load->console;
    }
    // The path is known only at run time, so it cannot be part of the list of fixed texts.
    EXPECT_NE(load->console.find("File: " + load->path), std::string::npos);
    EXPECT_LT(load->console.find("BRIDGE START"), load->console.find("BRIDGE END"));
    // This message belongs to OBJ files and must not appear for an FBX file.
    EXPECT_FALSE(load->printed("Filetype OBJ, skipping units conversion"));
}

// Each row loads the same single null at (1, 2, 3) under different global settings and checks the
// rate, the unit and where the null lands.
TEST(Scene_Bridge, FrameRateUnitsAndAxesFromTheGlobalSettings) {
    struct Case {
        int time_mode;
        // Only the row with mode 14 sets a custom rate; the others leave it at -1.
        double custom_rate;
        double unit;
        // Up +y with front +z turns (x, y, z) into (x, -z, y), here (1, -3, 2). Up +z with front
        // -y is already the target system and keeps (1, 2, 3). Up -y with front -z gives (x, z,
        // -y), here (1, 3, -2).
        int up_axis, up_sign, front_axis, front_sign;
        float fps;
        // The file's unit is in centimetres, so this is unit / 100: 2.54 gives 0.0254. A size
        // without a known name, such as 3, is reported as undefined but still converted, to 0.03.
        float meters_per_unit;
        const char* unit_line;
        float x, y, z; // where the null at (1, 2, 3) lands
    } cases[] = {
        {6, -1, 1, 1, 1, 2, 1, 30, 0.01f, "Units are : centimeters", 1, -3, 2},
        {11, -1, 100, 2, 1, 1, -1, 24, 1.0f, "Units are : meters", 1, 2, 3},
        {14, 12.5, 2.54, 2, 1, 1, -1, 12.5f, 0.0254f, "Units are : inches", 1, 2, 3},
        {11, -1, 0.1, 2, 1, 1, -1, 24, 0.001f, "Units are : millimeters", 1, 2, 3},
        {10, -1, 3, 1, 1, 2, 1, 25, 0.03f, "Units are : undefined", 1, -3, 2},
        {3, -1, 1, 1, 1, 2, 1, 60, 0.01f, "Units are : centimeters", 1, -3, 2},
        {0, -1, 1, 1, 1, 2, 1, 30, 0.01f, "Units are : centimeters", 1, -3, 2},
        {4, -1, 30.48, 1, -1, 2, -1, 50, 0.3048f, "Units are : feet", 1, 3, -2}, // upside down
    };
    for (const Case& c : cases) {
        Fbx_Scene scene;
        scene.time_mode = c.time_mode;
        scene.custom_frame_rate = c.custom_rate;
        scene.unit_scale_factor = c.unit;
        scene.up_axis = c.up_axis;
        scene.up_sign = c.up_sign;
        scene.front_axis = c.front_axis;
        scene.front_sign = c.front_sign;
        scene.models = {{"Dot", Model_Kind::Null, -1, {1, 2, 3}}};
        Fbx_Stack one_second;
        one_second.name = "Take";
        one_second.stop = 1;
        // Two equal keys hold x at its rest value of 1, and y and z have no keys, so the null
        // stays at (1, 2, 3) and only the axis settings decide the expected position.
        one_second.translations = {{0, {{{{0, 1}, {1, 1}}, {}, {}}}}};
        scene.stacks = {one_second};
        auto load = load_text("mode.fbx", fbx_ascii(scene));
        const FBXSceneData& s = load->scene;
        ASSERT_EQ(s.ok, 1) << c.time_mode;
        EXPECT_NEAR(s.fps, c.fps, 1e-4) << c.time_mode;
        EXPECT_FLOAT_EQ(s.meters_per_unit, c.meters_per_unit) << c.time_mode;
        EXPECT_TRUE(load->printed(c.unit_line)) << c.unit_line;
        ASSERT_EQ(s.others.count, 1);
        // The stack lasts one second, so the number of frames equals the rate with its fraction
        // cut off: 12.5 gives 12 frames.
        EXPECT_EQ(s.others.data[0].anim_world_matrix.count, int64_t(c.fps)) << c.time_mode;
        expect_translation(s.others.data[0].anim_world_matrix.data[0], c.x, c.y, c.z, std::to_string(c.time_mode));
    }
}

// A stack from 1 s to 3 s must yield frames for that span only: 2 s at 24 per second make 48, and
// frame f lies at 1 + f/24 seconds.
TEST(Scene_Bridge, FramesCountFromTheStacksStart) {
    Fbx_Scene scene;
    scene.time_mode = 11; // 24 frames per second
    // These axes already match the target system, so the key values can be compared without
    // conversion.
    scene.up_axis = 2;
    scene.front_axis = 1;
    scene.front_sign = -1;
    scene.models = {{"Dot", Model_Kind::Null, -1, {1, 2, 3}}};
    Fbx_Stack late;
    late.name = "Late";
    late.start = 1;
    late.stop = 3;
    late.translations = {{0, {{{{1, 1}, {2, 7}, {3, 1}}, {}, {}}}}};
    scene.stacks = {late};
    auto load = load_text("late.fbx", fbx_ascii(scene));
    ASSERT_EQ(load->scene.ok, 1);
    EXPECT_FLOAT_EQ(load->scene.duration, 2.0f);
    ASSERT_EQ(load->scene.others.count, 1);
    const auto& frames = load->scene.others.data[0].anim_world_matrix;
    ASSERT_EQ(frames.count, 48);
    expect_translation(frames.data[0], 1, 2, 3, "1 s");
    expect_translation(frames.data[24], 7, 2, 3, "2 s");
    // Frame 36 lies at 1 + 36/24 = 2.5 s, halfway down from 7 to 1, so x is 4.
    expect_translation(frames.data[36], 4, 2, 3, "2.5 s");
}

// Calls the rate and frame count functions directly, without a file. Mode 14 takes the custom rate
// only when it is positive; with -1 or 0 it falls back to 30, as modes 0, 19 and -1 do.
TEST(Scene_Bridge, TimeModeRates) {
    struct Case {
        int mode;
        double custom;
        double fps;
    } cases[] = {{0, -1, 30},      {1, -1, 120},    {6, -1, 30},    {8, -1, 29.97002617}, {10, -1, 25},
                 {11, -1, 24},     {13, -1, 23.976}, {14, 12.5, 12.5}, {14, -1, 30},        {14, 0, 30},
                 {15, -1, 96},     {18, -1, 119.88}, {19, -1, 30},   {-1, -1, 30}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(fbxsdk::time_mode_frame_rate(c.mode, c.custom), c.fps) << c.mode;

    // Frames: max(1, trunc(duration * fps)), bounded.
    EXPECT_EQ(fbxsdk::frame_count(2.0, 30.0), 60);
    // At least one frame is expected even for a duration of zero, of less than one frame (0.99 is
    // cut to 0, then raised to 1) or below zero.
    EXPECT_EQ(fbxsdk::frame_count(0.0, 30.0), 1);
    EXPECT_EQ(fbxsdk::frame_count(0.99 / 30.0, 30.0), 1);
    EXPECT_EQ(fbxsdk::frame_count(-5.0, 30.0), 1);
    // 1e12 seconds would be 3e13 frames, so the upper bound takes effect.
    EXPECT_EQ(fbxsdk::frame_count(1e12, 30.0), fbxsdk::max_frames);
}

// Two objects must arrive as two meshes under the root, in file order, with polygons split into
// triangles and vertex colours kept.
TEST(Scene_Bridge, ObjObjectsColoursAndRoot) {
    const std::vector<Obj_Object> objects = {
        {"Quad", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}}, {{0, 1, 2, 3}}},
        {"Penta", {{0, 0, 1}, {1, 0, 1}, {1.5, 1, 1}, {0.5, 2, 1}, {-0.5, 1, 1}}, {}, {{0, 1, 2, 3, 4}}},
    };
    // The same text under both spellings has to load alike, apart from the console line checked
    // below.
    for (const char* name : {"shapes.obj", "SHAPES.OBJ"}) {
        auto load = load_text(name, obj_text(objects));
        const FBXSceneData& s = load->scene;
        ASSERT_EQ(s.ok, 1) << load->console;
        ASSERT_EQ(s.meshes.count, 2);
        EXPECT_EQ(s.cameras.count + s.lights.count + s.others.count + s.bones.count, 0);
        // The OBJ text states no rate, length or unit, so these are the values the bridge falls
        // back on.
        EXPECT_EQ(s.fps, 30.0f);
        EXPECT_EQ(s.duration, 0.0f);
        EXPECT_FLOAT_EQ(s.meters_per_unit, 0.01f);
        // Only a lower-case extension prints the OBJ line.
        EXPECT_EQ(load->printed("Filetype OBJ, skipping units conversion"), std::string(name) == "shapes.obj");

        const auto& quad = s.meshes.data[0];
        const auto& penta = s.meshes.data[1];
        EXPECT_STREQ(quad.name, "Quad");
        EXPECT_STREQ(quad.parent_name, "RootNode");
        EXPECT_STREQ(penta.name, "Penta");
        // A polygon of n corners splits into n - 2 triangles: the quad gives 2, or 6 indices, and
        // the five-sided one gives 3, or 9 indices. Points are not duplicated.
        EXPECT_EQ(quad.vertices.count, 4);
        EXPECT_EQ(quad.indices.count, 6);
        EXPECT_EQ(penta.vertices.count, 5);
        EXPECT_EQ(penta.indices.count, 9);
        ASSERT_EQ(quad.colors.count, 4);
        // Point 1 is green and point 3 white, so these two checks cover both the point order and
        // the channel order.
        EXPECT_EQ(quad.colors.data[1].y, 1.0f);
        EXPECT_EQ(quad.colors.data[3].x, 1.0f);
        // One frame at rest; the file's y axis becomes z.
        ASSERT_EQ(quad.anim_world_matrix.count, 1);
        EXPECT_NEAR(quad.anim_world_matrix.data[0].a[2][1], 1.0f, 1e-6);
        // Both limits come from the second object: its highest file y of 2 becomes z, and its file
        // z of 1 becomes y = -1.
        EXPECT_NEAR(s.bbox_max.z, 2.0f, 1e-6);
        EXPECT_NEAR(s.bbox_min.y, -1.0f, 1e-6);
    }
}

// Covers a missing file, content that is no scene, a wrong extension and no extension. The last
// two hold valid FBX text, so the name alone must lead to the refusal.
TEST(Scene_Bridge, UnreadableFilesFailWithoutElements) {
    const std::string missing = temp_path("missing.fbx");
    const std::string junk = temp_path("junk.fbx");
    const std::string alembic = temp_path("scene.abc");
    const std::string none = temp_path("noextension");
    ASSERT_TRUE(write_text_file(junk, "not a scene at all"));
    ASSERT_TRUE(write_text_file(alembic, fbx_ascii(rich_scene()))); // readable, but not a type we take
    ASSERT_TRUE(write_text_file(none, fbx_ascii(rich_scene())));
    for (const std::string& path : {missing, junk, alembic, none}) {
        Bridge_Load load(path);
        const FBXSceneData& s = load.scene;
        EXPECT_EQ(s.ok, 0) << path;
        expect_no_elements(s, path);
        EXPECT_STRNE(fbxsdk::fbx_bridge_last_error(), "") << path;
        EXPECT_NE(load.console.find("An error occurred while loading the scene..."), std::string::npos) << path;
        // The closing line is due after a failure too, so a reader of the console can rely on it.
        EXPECT_TRUE(load.printed(" -------------------- BRIDGE END -------------------- "));
    }
    // A later good load clears the reason.
    auto good = load_text("after.obj", obj_text({{"Tri", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}, {{0, 1, 2}}}}));
    EXPECT_EQ(good->scene.ok, 1);
    EXPECT_STREQ(fbxsdk::fbx_bridge_last_error(), "");
}

TEST(Scene_Bridge, FreeZeroesWhatItReleasedAndKeepsTheSceneFacts) {
    auto load = load_text("free.fbx", fbx_ascii(rich_scene()));
    // This copy takes over the arrays. The load's own copy is blanked below so that they are
    // released only once.
    FBXSceneData s = load->scene;
    ASSERT_EQ(s.ok, 1);
    load->scene = FBXSceneData{}; // freed here instead
    // Keeps the old values for comparison. After the free its array pointers lead nowhere and must
    // not be followed.
    const FBXSceneData before = s;
    fbxsdk::fbx_bridge_free(&s);
    expect_no_elements(s, "after free");
    EXPECT_EQ(s.ok, before.ok);
    EXPECT_EQ(s.fps, before.fps);
    EXPECT_EQ(s.duration, before.duration);
    // Compares three Float4 in one go, starting at bbox_min, so it depends on the box fields lying
    // next to each other in the struct.
    EXPECT_EQ(std::memcmp(&s.bbox_min, &before.bbox_min, 3 * sizeof(asset_cache::Float4)), 0);
    EXPECT_EQ(s.meters_per_unit, before.meters_per_unit);
    fbxsdk::fbx_bridge_free(&s); // twice: nothing left to release
    // A null scene has to be accepted as well.
    fbxsdk::fbx_bridge_free(nullptr);
}

TEST(Scene_Bridge, SecondInitPrintsNothing) {
    // Makes the init captured below a repeat, whichever tests ran before in this process.
    fbxsdk::fbx_bridge_init();
    FILE* capture = std::tmpfile();
    ASSERT_NE(capture, nullptr);
    fbxsdk::fbx_bridge_set_console(capture);
    fbxsdk::fbx_bridge_init();
    // Detaches the capture before it is closed, so the bridge is not left with a closed stream.
    fbxsdk::fbx_bridge_set_console(nullptr);
    // The position in the fresh temporary file is still 0 only if nothing was written.
    EXPECT_EQ(std::ftell(capture), 0);
    std::fclose(capture);
}

// The first init of a process names the library's version in the log and
// writes nothing to standard output, which carries a command-line export's
// summary. Run in a fresh process of this test program, so the init is its
// first.
TEST(Bridge_Init, TheLibraryVersionGoesToTheLogNotToStandardOutput) {
    // Asks the linked library for its version, so the expected text follows an upgrade of assimp.
    const std::string version = "assimp version " + std::to_string(aiGetVersionMajor()) + "." +
                                std::to_string(aiGetVersionMinor()) + "." + std::to_string(aiGetVersionPatch());
    // Parent and child run this same body, and the variable tells them apart. The child has to
    // return here, or it would start a child of its own, and so on without end.
    if (std::getenv("MV_BRIDGE_INIT_CHILD")) {
        test_support::Log_Capture log;
        fbxsdk::fbx_bridge_init();
        // Empties the buffer so that anything the init printed reaches the output the parent
        // collects.
        std::fflush(stdout);
        EXPECT_TRUE(log.contains(version));
        return;
    }
    // readlink adds no terminator, so the buffer is zeroed and its last byte is held back.
    char self[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    ::setenv("MV_BRIDGE_INIT_CHILD", "1", 1);
    // The filter must select exactly one test, because the summary line checked below contains the
    // count 1. A second test in this suite would break that check.
    const std::vector<std::string> argv = {self, "--gtest_filter=Bridge_Init.*"};
    int code = -1;
    std::string printed;
    // The variable is set only around this call, so that later runs of the test in this process
    // are not taken for the child.
    const platform::Wait_Result waited = platform::run_process(argv, 60'000, &code, &printed);
    ::unsetenv("MV_BRIDGE_INIT_CHILD");
    ASSERT_EQ(waited, platform::Wait_Result::Exited);
    EXPECT_EQ(code, 0) << printed;
    // An exit code of 0 is not enough, since a filter that matches nothing can also end with 0.
    EXPECT_NE(printed.find("[  PASSED  ] 1 test"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("assimp version"), std::string::npos) << printed;
}

// The way the program loads a scene: the asset cache's loader hands the file
// to the animation loader thread, which runs this bridge.
TEST(Scene_Bridge, LoadsThroughTheAssetCacheOnTheLoaderThread) {
    // The thread receives the bridge as four functions and must be running before the first load
    // is requested.
    ASSERT_TRUE(asset_cache::start_animation_thread({fbxsdk::fbx_bridge_init, fbxsdk::fbx_bridge_load,
                                                     fbxsdk::fbx_bridge_free, fbxsdk::fbx_bridge_last_error},
                                                    base::Logger{}));
    // Replaces the loader for the whole process, so the default one is put back below.
    asset_cache::set_asset_loader(asset_cache::animation_loader());
    const std::string good = temp_path("cached.fbx"), bad = temp_path("cached_junk.fbx");
    ASSERT_TRUE(write_text_file(good, fbx_ascii(rich_scene())));
    ASSERT_TRUE(write_text_file(bad, "junk"));
    // Takes the console report of both loads, which run on the other thread, to keep it out of the
    // test output.
    FILE* quiet = std::tmpfile();
    fbxsdk::fbx_bridge_set_console(quiet);

    // Requests a load and polls until the asset is marked loaded or failed. After 20 seconds it
    // gives up and returns what it has, possibly null, and the checks at the end report that.
    auto settle = [](const std::string& path) -> const asset_cache::Animation_Asset* {
        const asset_cache::Load_Result r = asset_cache::load_asset(path, false);
        const int64_t deadline = platform::monotonic_ns() + 20'000'000'000;
        for (;;) {
            const asset_cache::Asset_Data d = asset_cache::get_asset_data_with_state(r.handle);
            const auto* a = static_cast<const asset_cache::Animation_Asset*>(d.data);
            // Acquire order lets this thread see what the loader thread wrote before it set the
            // flag with release order, such as the scene or the error text.
            if (a && (a->loaded.load(std::memory_order_acquire) || a->failed.load(std::memory_order_acquire))) return a;
            if (platform::monotonic_ns() > deadline) return a;
            platform::sleep_ms(1);
        }
    };
    const asset_cache::Animation_Asset* loaded = settle(good);
    const asset_cache::Animation_Asset* failed = settle(bad);
    // Stopped before the console is detached and the file closed, so the thread cannot still be
    // writing to it.
    asset_cache::stop_animation_thread();
    asset_cache::set_asset_loader(asset_cache::default_asset_loader());
    fbxsdk::fbx_bridge_set_console(nullptr);
    std::fclose(quiet);

    // The checks wait until after the clean-up because a failed ASSERT returns at once, which
    // would leave the thread running and the loader replaced.
    ASSERT_NE(loaded, nullptr);
    ASSERT_TRUE(loaded->loaded);
    EXPECT_EQ(loaded->scene.meshes.count, 1);
    // One entry for two cameras, as both carry the same name.
    EXPECT_EQ(loaded->cameras_by_name.size(), 1u);
    ASSERT_NE(failed, nullptr);
    // The junk file must end as failed, with a reason and without also being marked loaded.
    EXPECT_TRUE(failed->failed);
    EXPECT_FALSE(failed->loaded);
    EXPECT_FALSE(failed->error.empty());
    std::remove(good.c_str());
    std::remove(bad.c_str());
}

} // namespace
