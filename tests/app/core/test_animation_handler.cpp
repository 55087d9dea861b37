// The import of a loaded scene into an Import node: geometry entries and
// offsets, timing, the bounding box, the selection rebuild with the camera
// pins, and the per-frame update through the asset cache (once per entry,
// failures recorded, what the command-line export waits for).

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

#include "graph/node_test_support.h"
#include "support/held_scene_bridge.h"
#include "app/core/animation_handler.h"
#include "app/core/project.h"
#include "asset_cache/animation_asset.h"
#include "asset_cache/asset_cache.h"
#include "asset_cache/loader_animation.h"
#include "graph/node_camera.h"
#include "graph/node_simulation.h"
#include "platform/platform.h"
#include "sim_setup/node_value_copies.h"
#include "simulator/simulator_animation.h"
#include "simulator/simulator_animation.h"
#include "support/log_capture.h"

namespace {

using namespace app;
using asset_cache::Animation_Data;
using asset_cache::Float4;
using asset_cache::Int4;
using asset_cache::Stub_Mesh;
using asset_cache::Stub_Scene;
using graph::Node_Animation;

// Exact comparison is enough because the expected values are copied, negated or zero-filled, never
// rounded. A negated zero still matches 0, while a NaN in any component makes the two differ.
bool same(const Float4& a, const Float4& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }
bool same(const Int4& a, const Int4& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }

// Reports the first entry that differs with its values, so a failure in a long expanded array
// names the corner at fault instead of just saying the arrays differ.
testing::AssertionResult entries_are(const asset_cache::Shared_Array<Float4>& got, const std::vector<Float4>& want) {
    // The count is checked first, which keeps the indexing below in range. With an empty want, the
    // loop never runs and the array is not dereferenced at all.
    if (asset_cache::array_count(got) != int64_t(want.size()))
        return testing::AssertionFailure() << asset_cache::array_count(got) << " entries, want " << want.size();
    for (size_t i = 0; i < want.size(); i++)
        if (!same((*got)[i], want[i]))
            return testing::AssertionFailure() << "entry " << i << " is (" << (*got)[i].x << ", " << (*got)[i].y << ", "
                                               << (*got)[i].z << ", " << (*got)[i].w << ")";
    return testing::AssertionSuccess();
}

// Builds a rigid mesh with a single identity matrix and no colours or skin data; a test adds those
// afterwards. The indices are not checked against the vertices, so a test can pass bad ones on
// purpose.
Stub_Mesh mesh(std::string name, std::vector<int32_t> indices, std::vector<asset_cache::Float3> vertices) {
    Stub_Mesh m;
    m.node.name = std::move(name);
    m.node.anim_world_matrix = {asset_cache::identity_matrix()};
    m.indices = std::move(indices);
    m.vertices = std::move(vertices);
    return m;
}

asset_cache::Stub_Node named(std::string name) {
    asset_cache::Stub_Node n;
    n.name = std::move(name);
    return n;
}
asset_cache::Stub_Camera camera(std::string name) {
    asset_cache::Stub_Camera c;
    c.node = named(std::move(name));
    return c;
}
asset_cache::Stub_Bone bone(std::string name) {
    asset_cache::Stub_Bone b;
    b.node = named(std::move(name));
    return b;
}

const std::vector<asset_cache::Float3> three_points = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};

// The record and the node live for the whole test, so a second run() imports over the results of
// the first. The tests about kept arrays, the kept box and kept selections depend on this.
struct Import_Fixture : testing::Test {
    graph_test::Node_Set nodes;
    Node_Animation* node = nodes.add<Node_Animation>();
    Animation_Data data;
    std::unique_ptr<asset_cache::Stub_Asset> stub;

    // Each call replaces the stub asset, which destroys the scene of the previous run. The result
    // is import_animation's own: true after the geometry was taken, false in the test that
    // switches the geometry off, even though the rest is imported there.
    bool run(const Stub_Scene& scene) {
        stub = asset_cache::make_stub_asset("/scenes/test.fbx", scene);
        return import_animation(stub->asset.scene, *node, data);
    }
};

// [SECTION] Geometry

TEST_F(Import_Fixture, EveryIndexBecomesOneEntryOfItsKindWithOffsetsPerKind) {
    Stub_Scene s;
    // Rigid, two triangles over four coloured points.
    Stub_Mesh rigid = mesh("Rigid", {0, 1, 2, 2, 1, 3}, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}});
    rigid.colors = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}};
    // Skinned: its own count starts at 0.
    Stub_Mesh skinned = mesh("Skinned", {0, 1, 2}, three_points);
    // A list shorter than the three points cannot give one colour per vertex, so the corners get
    // zero colours, as the skin_color_data check below expects.
    skinned.colors = {{0.5f, 0.5f, 0.5f, 1}}; // one colour: as good as none
    skinned.skin_weight = {{1, 0, 0, 0}, {0.5f, 0.5f, 0, 0}, {0.25f, 0.75f, 0, 0}};
    skinned.skin_index = {{0, -1, -1, -1}, {0, 1, -1, -1}, {1, 0, -1, -1}};
    // A second rigid mesh follows the first in the rigid arrays.
    Stub_Mesh second = mesh("Second", {2, 1, 0}, three_points);
    s.meshes = {rigid, skinned, second};
    ASSERT_TRUE(run(s));

    // The rigid total is 6 + 3 = 9 corners from the first and third mesh. The skinned mesh adds
    // its 3 to the other counter only.
    EXPECT_EQ(data.accumulated_indices_no_skin, 9);
    EXPECT_EQ(data.accumulated_indices_skin, 3);
    ASSERT_EQ(asset_cache::array_count(data.serialized_fbx_mesh_nodes), 3);
    const auto& copies = *data.serialized_fbx_mesh_nodes;
    EXPECT_EQ(copies[0].vertex_offset, 0);
    EXPECT_EQ(copies[1].vertex_offset, 0);
    // The offset counts entries of the same kind that come before the mesh: the six rigid corners
    // of the first mesh, without the three skinned ones in between.
    EXPECT_EQ(copies[2].vertex_offset, 6);
    EXPECT_STREQ(copies[1].name, "Skinned");

    // Vertices are written out in index order, so shared points repeat: indices 0, 1, 2, 2, 1, 3
    // give six entries, then 2, 1, 0 give the second mesh's points in reverse. The fourth
    // component is set to 1.
    EXPECT_TRUE(entries_are(data.vertex_data, {{1, 2, 3, 1}, {4, 5, 6, 1}, {7, 8, 9, 1}, {7, 8, 9, 1}, {4, 5, 6, 1},
                                               {10, 11, 12, 1}, {7, 8, 9, 1}, {4, 5, 6, 1}, {1, 2, 3, 1}}));
    // The second mesh has no colours but still takes three zero entries. Without them, the colours
    // would no longer line up with vertex_data for whatever mesh comes after.
    EXPECT_TRUE(entries_are(data.color_data, {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {0, 0, 1, 1}, {0, 1, 0, 1},
                                              {1, 1, 1, 1}, {}, {}, {}}));
    // The matrix index is the mesh's place among all meshes of the scene, not among the rigid
    // ones. The second rigid mesh therefore gets 2, because the skinned mesh holds place 1.
    EXPECT_EQ(*data.matrix_index, (std::vector<int32_t>{0, 0, 0, 0, 0, 0, 2, 2, 2}));
    // Skinned corners are stored (x, -z, y, 1).
    EXPECT_TRUE(entries_are(data.skin_vertex_data, {{1, -3, 2, 1}, {4, -6, 5, 1}, {7, -9, 8, 1}}));
    EXPECT_TRUE(entries_are(data.skin_color_data, {{}, {}, {}}));
    EXPECT_TRUE(entries_are(data.skin_weight_data, {{1, 0, 0, 0}, {0.5f, 0.5f, 0, 0}, {0.25f, 0.75f, 0, 0}}));
    ASSERT_EQ(asset_cache::array_count(data.skin_index_data), 3);
    // Bone indices are copied as they are, including the -1 of the unused slots.
    EXPECT_TRUE(same((*data.skin_index_data)[2], {1, 0, -1, -1}));
    // The GPU fills four entries per corner; the import only sizes them.
    EXPECT_EQ(asset_cache::array_count(data.vertex_data_transformed), 36);
    EXPECT_EQ(asset_cache::array_count(data.skin_vertex_data_transformed), 12);
}

TEST_F(Import_Fixture, AnIndexOutsideTheMeshReadsZerosAndKeepsItsEntry) {
    Stub_Scene s;
    // With three points the valid indices are 0 to 2, so 7 is past the end and -1 is before the
    // start. Dropping either corner would shift the later ones and break up the triangles.
    Stub_Mesh m = mesh("Broken", {0, 7, -1}, three_points);
    m.colors = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    s.meshes = {m};
    ASSERT_TRUE(run(s));
    // A bad index gives a zero position but keeps w at 1, whereas the colour below becomes zero in
    // all four components.
    EXPECT_TRUE(entries_are(data.vertex_data, {{1, 2, 3, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}}));
    EXPECT_TRUE(entries_are(data.color_data, {{1, 0, 0, 1}, {}, {}}));
}

TEST_F(Import_Fixture, AFileWithoutMeshesEmptiesTheArrays) {
    Stub_Scene with;
    with.meshes = {mesh("Tri", {0, 1, 2}, three_points)};
    ASSERT_TRUE(run(with));
    ASSERT_EQ(data.accumulated_indices_no_skin, 3);
    Stub_Scene without;
    without.lights = {named("Key")};
    // A scene without meshes still counts as a successful import, and it must replace the first
    // run's triangle rather than leave it standing.
    ASSERT_TRUE(run(without));
    EXPECT_EQ(data.accumulated_indices_no_skin, 0);
    EXPECT_EQ(data.accumulated_indices_skin, 0);
    EXPECT_EQ(asset_cache::array_count(data.vertex_data), 0);
    EXPECT_EQ(asset_cache::array_count(data.vertex_data_transformed), 0);
    EXPECT_EQ(asset_cache::array_count(data.serialized_fbx_mesh_nodes), 0);
}

TEST_F(Import_Fixture, WithoutMeshGeometryTheArraysStayAndTheRestIsImported) {
    Stub_Scene first;
    first.meshes = {mesh("Tri", {0, 1, 2}, three_points)};
    ASSERT_TRUE(run(first));
    // A second handle on the first import's array, compared later to show that the import without
    // geometry left it in place.
    const auto kept = data.vertex_data;

    node->import_mesh_geometry = false;
    node->just_imported = true;
    Stub_Scene second;
    second.fps = 24;
    second.duration = 3;
    second.meshes = {mesh("Other", {0, 0, 0}, three_points), mesh("More", {1, 1, 1}, three_points)};
    second.bones = {bone("Hip")};
    second.bbox_max = {1, 1, 1, 0};
    // False says only that no geometry was taken. The checks below show that timing, box, node
    // lists and selections were still updated from the second scene.
    EXPECT_FALSE(run(second));
    EXPECT_EQ(data.vertex_data, kept);
    EXPECT_EQ(data.accumulated_indices_no_skin, 3);
    EXPECT_EQ(data.frame_rate, 24);
    EXPECT_EQ(data.animation_length_in_seconds, 3);
    EXPECT_TRUE(data.is_bbox_valid);
    // The node list follows the new file with its two meshes, while the corner count above still
    // belongs to the old file's single triangle.
    EXPECT_EQ(asset_cache::array_count(data.serialized_fbx_mesh_nodes), 2);
    EXPECT_EQ(asset_cache::array_count(data.serialized_fbx_skeleton_nodes), 1);
    EXPECT_EQ(node->selected_mesh_transform_nodes.size(), 2u);
    EXPECT_FALSE(node->just_imported);
}

// [SECTION] Timing and box

TEST_F(Import_Fixture, TheLengthIsTheDurationAtTheEffectiveRate) {
    struct Case {
        float fps, duration;
        bool override_fps;
        double original_fps;
        float length;
    };
    // The length is frames divided by the rate in effect. 30 fps for 2 s is 60 frames, which last
    // 1 s at 60 fps; 24 fps for 5 s is 120 frames, which last 10 s at 12 fps. Without the override
    // the node's 60 is ignored.
    const Case cases[] = {
        {30, 2, false, 60, 2},
        {30, 2, true, 60, 1},
        {24, 5, true, 12, 10},
    };
    for (const Case& c : cases) {
        Stub_Scene s;
        s.fps = c.fps;
        s.duration = c.duration;
        s.meters_per_unit = 0.01f;
        node->override_original_fps = c.override_fps;
        node->original_fps.value = c.original_fps;
        // Non-zero values stand in for a playback already under way, so the checks below prove
        // that an import rewinds it to the start.
        data.current_frame = 7;
        data.current_subframe = 0.5f;
        run(s);
        // The file's own rate is stored even when the override is on; only the length takes the
        // overriding rate into account.
        EXPECT_EQ(data.frame_rate, c.fps);
        EXPECT_FLOAT_EQ(data.animation_length_in_seconds, c.length) << c.fps << " fps, override " << c.override_fps;
        EXPECT_EQ(data.scaleFactor, 0.01f);
        EXPECT_EQ(data.current_frame, 0);
        EXPECT_EQ(data.current_subframe, 0);
    }
}


// The whole road of an overridden rate: a 30 fps file of 60 frames, played
// at 60 fps and looped, lasts 1 s and shows every one of its frames, 0 to
// 59, before it wraps.
TEST_F(Import_Fixture, AnOverriddenRateLoopsOverEveryFrameOfTheFile) {
    Stub_Scene s;
    s.fps = 30;
    s.duration = 2;
    node->override_original_fps = true;
    node->original_fps.value = 60;
    run(s);
    // What the set-up copies from the node every frame.
    data.override_original_fps = true;
    data.original_fps = 60;
    data.loop_animation = true;
    // At 100 the animation runs at its normal speed: 0.5 s at 60 fps is frame 30, as the first
    // case expects.
    data.replay_speed = 100;
    struct Case {
        double time;
        int64_t frame;
    };
    // 0.99 s is 59.4 frames in and shows frame 59, the last one. At 1.0 s the loop starts again at
    // 0, and 1.5 s is half a second into the second round, so frame 30.
    for (const Case c : {Case{0.5, 30}, Case{0.99, 59}, Case{1.0, 0}, Case{1.5, 30}})
        EXPECT_EQ(simulator::animation_frame_times(data, c.time, 60).current_frame, c.frame) << c.time << " s";
}
TEST_F(Import_Fixture, TheBoxIsTakenWhenSetAndTurnedForZUp) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Stub_Scene s;
    s.bbox_min = {-1, 0, -2, 0};
    s.bbox_max = {1, 6, 2, 0};
    s.bbox_center = {0, 3, 0, 0};
    node->axis_conversion = graph::Axis_Conversion_Type::Y_Up_To_Z_Up;
    test_support::Log_Capture log;
    run(s);
    EXPECT_TRUE(data.is_bbox_valid);
    // The turn maps (x, y, z) to (x, -z, y). Negating z swaps which corner is the smaller: the
    // file's z of -2 and 2 becomes 2 and -2, so the corners must be ordered again for the minimum
    // to stay -2.
    EXPECT_EQ(std::vector<float>(data.bbox_min, data.bbox_min + 3), (std::vector<float>{-1, -2, 0}));
    EXPECT_EQ(std::vector<float>(data.bbox_max, data.bbox_max + 3), (std::vector<float>{1, 2, 6}));
    EXPECT_EQ(std::vector<float>(data.bbox_center, data.bbox_center + 3), (std::vector<float>{0, 0, 3}));
    // The size is that of the turned box: 2 wide, 4 along the new y from the file's z, and 6 high
    // from the file's y. Without the conversion the same box gives 2, 6, 4 below.
    EXPECT_EQ(std::vector<float>(data.bbox_size, data.bbox_size + 3), (std::vector<float>{2, 4, 6}));
    EXPECT_TRUE(log.contains("Size 2, 4, 6"));

    node->axis_conversion = graph::Axis_Conversion_Type::None;
    run(s);
    EXPECT_EQ(std::vector<float>(data.bbox_size, data.bbox_size + 3), (std::vector<float>{2, 6, 4}));

    // Zeros and NaNs are no box: the previous one stays, and no size is logged.
    for (Float4 corner : {Float4{0, 0, 0, 0}, Float4{nan, 0, nan, 0}}) {
        Stub_Scene none;
        none.bbox_min = none.bbox_max = corner;
        test_support::Log_Capture quiet;
        run(none);
        // Only the flag changes. The size of 6 checked next comes from the unturned run above, so
        // readers of the box must look at the flag to know whether it belongs to the current file.
        EXPECT_FALSE(data.is_bbox_valid);
        EXPECT_EQ(data.bbox_size[1], 6);
        for (const std::string& line : quiet.messages()) EXPECT_FALSE(line.starts_with("Size")) << line;
    }
    // One set component of either corner is enough.
    Stub_Scene one;
    // Even the fourth component counts as set, with x, y and z all zero.
    one.bbox_max = {0, 0, 0, 1};
    run(one);
    EXPECT_TRUE(data.is_bbox_valid);
}

// [SECTION] Selections

TEST_F(Import_Fixture, ANewFileKeepsCamerasLightsAndOthersByNameAndResetsBonesAndMeshes) {
    // The map mixes the cases: a camera that vanishes, one that stays, one that shares its label
    // with a fixed output, and one that is present but not selected.
    node->selected_camera_nodes = {{"Cam", true}, {"Keep", true}, {"Mask 1", true}, {"Off", false}};
    node->selected_light_nodes = {{"Key", true}, {"Gone", true}};
    node->selected_other_transform_nodes = {{"Null", true}};
    node->selected_mesh_transform_nodes = {{"Body", true}};
    node->selected_skeleton_mesh_transform_nodes = {{"Hip", true}};
    for (auto& mask : node->masks) {
        mask.skinned_selected_nodes = {{"Hip", true}, {"Old", true}};
        mask.transformed_selected_nodes = {{"Body", true}};
    }
    graph::node_animation_update(&node->node); // the camera pins
    auto* cam_pin = graph::node_animation_camera_pin(&node->node, "Cam");
    ASSERT_NE(cam_pin, nullptr);
    ASSERT_NE(graph::node_animation_camera_pin(&node->node, "Mask 1"), nullptr);
    // Counted once the camera pins exist, so that the difference after the import is exactly the
    // pins it removed.
    const size_t outputs = node->node.outputs.size();

    Stub_Scene s;
    s.cameras = {camera("Keep"), camera("New")};
    s.lights = {named("Key"), named("Fill")};
    s.others = {named("Null")};
    s.bones = {bone("Hip")};
    s.meshes = {mesh("Body", {0, 1, 2}, three_points)};
    // This flag marks a newly picked file and is what makes the import rebuild the selections. The
    // import clears it, so the next run leaves them alone.
    node->just_imported = true;
    run(s);

    // Keep retains its tick, New is added without one, and the three names missing from the file
    // are dropped along with their state.
    EXPECT_EQ(node->selected_camera_nodes, (graph::Selection_Map{{"Keep", true}, {"New", false}}));
    EXPECT_EQ(node->selected_light_nodes, (graph::Selection_Map{{"Fill", false}, {"Key", true}}));
    EXPECT_EQ(node->selected_other_transform_nodes, (graph::Selection_Map{{"Null", true}}));
    // Body was ticked and is in the new file too, yet it comes back unticked: meshes and bones are
    // not carried over by name, unlike cameras and lights.
    EXPECT_EQ(node->selected_mesh_transform_nodes, (graph::Selection_Map{{"Body", false}}));
    EXPECT_EQ(node->selected_skeleton_mesh_transform_nodes, (graph::Selection_Map{{"Hip", false}}));
    for (const auto& mask : node->masks) {
        EXPECT_EQ(mask.skinned_selected_nodes, (graph::Selection_Map{{"Hip", false}}));
        EXPECT_EQ(mask.transformed_selected_nodes, (graph::Selection_Map{{"Body", false}}));
    }
    // The pins of the cameras gone from the file are removed; the kept
    // camera's pin and the fixed outputs stay ("Mask 1" is also a fixed output).
    EXPECT_EQ(graph::node_animation_camera_pin(&node->node, "Cam"), nullptr);
    EXPECT_EQ(graph::node_animation_camera_pin(&node->node, "Mask 1"), nullptr);
    EXPECT_NE(graph::node_animation_camera_pin(&node->node, "Keep"), nullptr);
    // Two pins fewer: those of Cam and Mask 1. New is unticked and gets no pin.
    EXPECT_EQ(node->node.outputs.size(), outputs - 2);
    bool fixed_mask_output = false;
    for (graph::Output_Pin* pin : node->node.outputs) fixed_mask_output |= pin->info->label == "Mask 1";
    EXPECT_TRUE(fixed_mask_output);
    EXPECT_FALSE(node->just_imported);

    // Without a newly picked file the selections are left as they are.
    node->selected_mesh_transform_nodes["Body"] = true;
    // The scene holds no mesh called Body, but with the flag cleared the import does not compare
    // the selection with the file.
    run(Stub_Scene{});
    EXPECT_EQ(node->selected_mesh_transform_nodes, (graph::Selection_Map{{"Body", true}}));
}

// [SECTION] Per-frame update

// A stand-in for the animation loader: hands out the record made for the
// path, already loaded (or failed).
struct Stub_Loader {
    // Each successful load moves this record away, so a test has to set a new one before it causes
    // another load.
    static inline std::unique_ptr<asset_cache::Stub_Asset> next;
    static inline bool fail = false;
    static inline std::atomic<bool> hold{false}; // keeps a load running
    // What the loads handed out (the loader has no unload): kept until exit.
    static inline std::mutex handed_out_mutex;
    // Holding the records by pointer keeps the addresses already handed out valid when the vector
    // grows.
    static inline std::vector<std::unique_ptr<asset_cache::Stub_Asset>> loaded;
    static inline std::vector<std::unique_ptr<asset_cache::Animation_Asset>> refused;
    static void* load(std::string_view path, bool, void*) {
        while (hold.load()) platform::sleep_ms(1);
        // Loads run on other threads, and the lock keeps two of them from changing the lists at
        // once. It is taken after the wait, so a held load does not keep it.
        std::lock_guard lock(handed_out_mutex);
        if (fail) {
            auto a = std::make_unique<asset_cache::Animation_Asset>();
            a->path = std::string(path);
            a->error = "the stub refused the file";
            a->failed.store(true);
            refused.push_back(std::move(a));
            return refused.back().get();
        }
        loaded.push_back(std::move(next));
        return &loaded.back()->asset;
    }
};

struct Update_Fixture : testing::Test {
    Project* project = nullptr;
    Node_Animation* node = nullptr;
    Animation_Data live;
    Animation_Import_Target target;
    std::string file;

    void SetUp() override {
        Project_Options options;
        options.registry = &graph_test::real_node_registry();
        project = new_project_with_graph(graph::new_context(), options);
        node = graph::node_cast<Node_Animation>(
            graph::add_node_without_selecting(project->graph, graph::Node_Kind::Animation, *options.registry));
        static int run = 0;
        // The process id separates test programs running side by side, and the counter separates
        // tests within one, so no test meets an asset cached under the path of an earlier one.
        file = "/tmp/mv_import_" + std::to_string(getpid()) + "_" + std::to_string(++run) + ".fbx";
        // The file has to exist, since a missing one is never loaded, but its content does not
        // matter: the stub loader does not open it.
        ASSERT_TRUE(static_cast<bool>(std::ofstream(file) << "stand-in"));
        node->filename = file;
        node->mesh_data_to_be_loaded = true;
        target.animation = &live;
        target.limited_triangles_counter = 17;
        asset_cache::set_asset_loader({Stub_Loader::load, nullptr, 60.0});
        Stub_Scene s;
        s.fps = 25;
        s.meshes = {mesh("Tri", {0, 1, 2}, three_points)};
        Stub_Loader::next = asset_cache::make_stub_asset(file, s);
        Stub_Loader::fail = false;
    }
    void TearDown() override {
        asset_cache::set_asset_loader(asset_cache::default_asset_loader());
        Stub_Loader::next.reset();
        std::remove(file.c_str());
        delete_project(project);
    }

    const Animation_Import_State& entry() { return project->animation_import_states[node->node.id]; }

    // Frames until the import has run or given up (the loads run on threads).
    int frames_until_settled() {
        // Ten seconds in nanoseconds, so a load that never ends fails the test instead of hanging
        // it. The loop can thus end unsettled, which is why callers check imported or failed
        // afterwards. An entry that is already settled returns at once with 0 frames.
        const int64_t deadline = platform::monotonic_ns() + 10'000'000'000;
        int frames = 0;
        while (!entry().imported && !entry().failed && platform::monotonic_ns() < deadline) {
            update_animation_imports(*project, target);
            frames++;
            platform::sleep_ms(1);
        }
        return frames;
    }
};

TEST_F(Update_Fixture, TheFileIsImportedOncePerEntry) {
    EXPECT_TRUE(animation_import_progress(*project).pending);
    update_animation_imports(*project, target);
    ASSERT_NE(entry().asset, 0u) << "the first frame starts the load";
    EXPECT_EQ(live.frame_rate, 0) << "and imports nothing yet";
    frames_until_settled();
    ASSERT_TRUE(entry().imported);
    EXPECT_EQ(live.frame_rate, 25);
    EXPECT_EQ(live.accumulated_indices_no_skin, 3);
    EXPECT_EQ(node->limited_triangles_count, 17u);
    EXPECT_FALSE(animation_import_progress(*project).pending);
    EXPECT_TRUE(animation_import_progress(*project).problems.empty());

    // Later frames only copy the live record into the node.
    live.frame_rate = 99;
    target.limited_triangles_counter = 3;
    update_animation_imports(*project, target);
    EXPECT_EQ(live.frame_rate, 99);
    EXPECT_EQ(node->animation_data.frame_rate, 99);
    EXPECT_EQ(node->animation_data.vertex_data, live.vertex_data) << "the copy shares the arrays";
    EXPECT_EQ(node->limited_triangles_count, 3u);

    // A new entry for the same file imports it again (the asset is cached).
    signal_clean_load_animation(*project, node->node.id, entry().asset);
    update_animation_imports(*project, target);
    EXPECT_TRUE(entry().imported);
    EXPECT_EQ(live.frame_rate, 25);
}

TEST_F(Update_Fixture, APickedFileWaitsForItsOwnRecordNotThePreviousOne) {
    frames_until_settled();
    ASSERT_TRUE(entry().imported);
    // The user picks the file again: the cache reloads it, and until the new
    // record is posted the entry still shows the previous one, loaded.
    Stub_Scene changed;
    changed.fps = 50;
    Stub_Loader::next = asset_cache::make_stub_asset(file, changed);
    // Set before the reload starts; otherwise the new record could arrive before the three updates
    // below, and the wait would not be tested.
    Stub_Loader::hold = true;
    const asset_cache::Load_Result reload = asset_cache::load_asset(file, true);
    signal_clean_load_animation(*project, node->node.id, reload.handle);
    node->just_imported = true;
    for (int i = 0; i < 3; i++) update_animation_imports(*project, target);
    EXPECT_FALSE(entry().imported);
    // 25 is the first record's rate and 50 the new one's, so the value tells which of the two was
    // imported last.
    EXPECT_EQ(live.frame_rate, 25);
    Stub_Loader::hold = false;
    frames_until_settled();
    EXPECT_TRUE(entry().imported);
    EXPECT_EQ(live.frame_rate, 50);
    EXPECT_FALSE(node->just_imported);
}

// A file picked while the loader thread works on another one is not lost:
// it waits, nothing of the previous file is imported meanwhile, and it loads
// once the thread is idle.
TEST_F(Update_Fixture, AFilePickedWhileTheLoaderIsBusyLoadsOnceItIsIdle) {
    frames_until_settled();
    ASSERT_TRUE(entry().imported);
    ASSERT_TRUE(test_support::start_held_loader());

    const std::string picked = file + ".picked.fbx";
    ASSERT_TRUE(static_cast<bool>(std::ofstream(picked) << "stand-in"));
    Stub_Scene changed;
    changed.fps = 50;
    Stub_Loader::next = asset_cache::make_stub_asset(picked, changed);
    node->filename = picked;
    pick_animation_file(*project, *node);
    for (int i = 0; i < 3; i++) update_animation_imports(*project, target);
    EXPECT_FALSE(entry().imported) << "waits for the thread";
    // A handle of 0 means that no load has been started for the entry yet. It is still reported as
    // pending, so an export waiting on it does not begin without the file.
    EXPECT_EQ(entry().asset, 0u);
    EXPECT_TRUE(animation_import_progress(*project).pending);

    test_support::Held_Scene_Bridge::hold = false;
    frames_until_settled();
    EXPECT_TRUE(entry().imported);
    EXPECT_EQ(live.frame_rate, 50);
    EXPECT_FALSE(node->just_imported);
    EXPECT_TRUE(asset_cache::stop_animation_thread());
    std::remove(picked.c_str());
}

TEST_F(Update_Fixture, NothingLoadsWithoutAFileToLoad) {
    struct Case {
        const char* what;
        void (*arrange)(Node_Animation&);
    };
    // Each case breaks one condition of an otherwise loadable node, and the loop puts everything
    // back before the next.
    const Case cases[] = {
        {"no mesh data to load", [](Node_Animation& n) { n.mesh_data_to_be_loaded = false; }},
        {"no file name", [](Node_Animation& n) { n.filename.clear(); }},
        {"a missing file", [](Node_Animation& n) { n.filename += ".missing"; }},
        {"a file the editor loads itself", [](Node_Animation& n) { n.just_imported = true; }},
        {"a disabled node", [](Node_Animation& n) { n.node.disabled = true; }},
    };
    for (const Case& c : cases) {
        c.arrange(*node);
        for (int i = 0; i < 3; i++) update_animation_imports(*project, target);
        // A started load leaves an entry in this map, so an empty map shows that the updates did
        // not even begin one.
        EXPECT_TRUE(project->animation_import_states.empty()) << c.what;
        node->mesh_data_to_be_loaded = true;
        node->filename = file;
        node->just_imported = false;
        node->node.disabled = false;
    }
    node->filename += ".missing";
    const Animation_Import_Progress progress = animation_import_progress(*project);
    // Waiting for a file that is not there would never end, so it is reported as a problem and not
    // as pending.
    EXPECT_FALSE(progress.pending);
    ASSERT_EQ(progress.problems.size(), 1u);
    EXPECT_EQ(progress.problems[0], "Import: the scene file \"" + node->filename + "\" does not exist");
}

TEST_F(Update_Fixture, AFailedLoadIsRecordedOnceAndStopsThePolling) {
    Stub_Loader::fail = true;
    test_support::Log_Capture log;
    frames_until_settled();
    ASSERT_TRUE(entry().failed);
    EXPECT_FALSE(entry().imported);
    EXPECT_EQ(node->import_error, "the stub refused the file");
    // Further frames after the failure must neither retry nor warn again; the exact message is
    // counted below and has to appear once.
    for (int i = 0; i < 3; i++) update_animation_imports(*project, target);
    int warnings = 0;
    for (const auto& e : log.entries)
        warnings += e.message == "Import: the scene importer (assimp) could not read \"" + file +
                                     "\": the stub refused the file";
    EXPECT_EQ(warnings, 1);
    const Animation_Import_Progress progress = animation_import_progress(*project);
    EXPECT_FALSE(progress.pending);
    ASSERT_EQ(progress.problems.size(), 1u);
    EXPECT_EQ(progress.problems[0],
              "Import: the scene file \"" + file + "\" could not be loaded: the stub refused the file");
}

// Geometry linked into the simulation that cannot shape it is told in
// words, and logged once per change rather than every frame.
TEST_F(Update_Fixture, LinkedGeometryThatCannotShapeTheFluidIsTold) {
    auto* sim = graph::node_cast<graph::Node_Simulation>(graph::add_node_without_selecting(
        project->graph, graph::Node_Kind::Simulation, graph_test::real_node_registry()));
    sim->voxel_size = 0.2;
    graph::Node* emitter = graph::add_node_without_selecting(project->graph, graph::Node_Kind::Emitter,
                                                             graph_test::real_node_registry());
    Stub_Scene two_units; // 2 x 2 x 2 file units, centimetres
    two_units.meshes = {mesh("Tri", {0, 1, 2}, three_points)};
    two_units.bbox_max = {2, 2, 2, 0};
    // Replaces the scene from SetUp, which works only because no update has started a load yet.
    Stub_Loader::next = asset_cache::make_stub_asset(file, two_units);
    frames_until_settled();
    ASSERT_TRUE(entry().imported);
    auto problem = [&] { return imported_geometry_problem(*project, *node, live); };
    EXPECT_EQ(problem(), "") << "nothing is linked to the geometry";

    graph_test::link(&node->node, "Animated Geometry", emitter, "Shapes");
    // 2 units of 0.01 m make 0.02 m, a tenth of the 0.2 m voxel.
    const std::string small =
        "As placed the geometry is 0.02 m across, smaller than one voxel of the simulation (0.2 m), so the fluid "
        "hardly sees it: raise Master scale or Scaling, or press \"Fit scale to simulation\".";
    EXPECT_EQ(problem(), small);
    {
        test_support::Log_Capture log;
        for (int i = 0; i < 3; i++) update_animation_imports(*project, target);
        EXPECT_EQ(log.messages(), std::vector<std::string>{"Import: " + small});
    }
    // 0.02 m times 100 is 2 m, ten voxels, so the complaint goes away without a new import.
    node->master_scale = graph::Master_Scale::X_100; // 2 m across
    EXPECT_EQ(problem(), "");
    update_animation_imports(*project, target);

    // A file without meshes gives the emitter nothing.
    Stub_Scene empty;
    // The box is as large as before, so the size passes and the missing meshes are the only thing
    // left to report.
    empty.bbox_max = {2, 2, 2, 0};
    Stub_Loader::next = asset_cache::make_stub_asset(file, empty);
    signal_clean_load_animation(*project, node->node.id, asset_cache::load_asset(file, true).handle);
    frames_until_settled();
    ASSERT_TRUE(entry().imported);
    EXPECT_EQ(problem(), "The scene file \"" + file + "\" holds no mesh geometry, so the nodes linked to it get no shape.");
}

// A camera of the file and a mesh that moves with it: in every frame the
// camera stands where the mesh is drawn, with the mesh's Y-up to Z-up turn.
TEST_F(Update_Fixture, AnImportedCameraStandsWhereItsMeshIsInTheSameFrame) {
    std::vector<asset_cache::Matrix> frames;
    // Ten matrices with x running from 0 to 9 while y and z stay at 2 and 3. At 10 fps for 1 s
    // this is one matrix per frame, and the frame number can be read from x.
    for (int i = 0; i < 10; i++) frames.push_back(asset_cache::translation_matrix(float(i), 2, 3));
    Stub_Scene s;
    s.fps = 10;
    s.duration = 1;
    s.meters_per_unit = 1;
    Stub_Mesh box = mesh("Box", {0, 1, 2}, three_points);
    box.node.anim_world_matrix = frames;
    asset_cache::Stub_Camera cam;
    cam.node.name = "Cam";
    cam.node.anim_world_matrix = frames;
    cam.anim_values = std::vector<float>(frames.size(), 40.0f);
    s.meshes = {box};
    s.cameras = {cam};
    Stub_Loader::next = asset_cache::make_stub_asset(file, s);
    node->axis_conversion = graph::Axis_Conversion_Type::Y_Up_To_Z_Up;
    // Ticked by hand because only a ticked camera gets a pin. just_imported is not set here, so
    // the import leaves the tick in place.
    node->selected_camera_nodes["Cam"] = true;
    auto* camera = graph::node_cast<graph::Node_Camera>(
        graph::add_node_without_selecting(project->graph, graph::Node_Kind::Camera, graph_test::real_node_registry()));
    frames_until_settled();
    ASSERT_TRUE(entry().imported);
    // This update must come before the link, which looks up the Cam pin by its label.
    update_project(*project, &target); // the node makes the camera's pin
    graph_test::link(&node->node, "Cam", &camera->node, "Control");
    sim_setup::copy_animation_settings(*node, live); // as the frames' set-up does
    update_project(*project, &target);

    for (double time : {0.0, 0.35, 0.72, 0.9}) {
        SCOPED_TRACE(time);
        // The step, then the render of the same frame at the same time.
        project->time = time;
        update_project(*project, &target);
        const simulator::Animation_Frame_Times t = simulator::animation_frame_times(live, time, 60);
        simulator::update_animation_matrices(live, t);
        const asset_cache::Matrix& drawn = (*live.matrix_data)[0];
        // Times between frames are blended: 0.35 s is 3.5 frames in, so x is 3.5, halfway between
        // frames 3 and 4. The limit of 9 is the x of the last frame.
        const float x = float(std::min(time * 10, 9.0)); // the file's x at that time
        EXPECT_NEAR(drawn.a[3][0], x, 1e-4);
        EXPECT_NEAR(drawn.a[3][1], -3, 1e-5); // z = 3 turned to -y
        EXPECT_NEAR(drawn.a[3][2], 2, 1e-5);  // y = 2 turned to z
        // Camera and mesh reach their positions by separate paths, the project update and the
        // simulator's matrices, so comparing them catches a turn or a frame offset applied to just
        // one.
        EXPECT_NEAR(camera->position[0], drawn.a[3][0], 1e-4);
        EXPECT_NEAR(camera->position[1], drawn.a[3][1], 1e-4);
        EXPECT_NEAR(camera->position[2], drawn.a[3][2], 1e-4);
        // The file's up (y) is the scene's up (z).
        EXPECT_NEAR(camera->up[2], 1, 1e-6);
    }
}

} // namespace
