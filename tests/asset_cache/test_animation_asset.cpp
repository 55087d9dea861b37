/*
 * Checks the asset records that stand in for an imported scene and the camera map built over them.
 * Stub descriptions go through make_stub_asset(), which yields raw pointer-and-count arrays; the
 * map's keys and spans point into those arrays, so they are good only while the stub lives. One
 * test fills the raw records by hand and calls build_camera_map() itself. The last test covers how
 * copies of the animation data share their arrays.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "asset_cache/animation_asset.h"
#include "asset_cache/animation_data.h"

namespace {

using namespace asset_cache;

// Gives a camera two frames that differ by one in x and in value, so a check can tell both camera
// and frame: camera("Main", 60, 9) has values 60 and 61 at x 9 and 10.
Stub_Camera camera(const char* name, float fov, float x) {
    Stub_Camera c;
    c.node.name = name;
    c.node.anim_world_matrix = {translation_matrix(x, 2, 3), translation_matrix(x + 1, 2, 3)};
    c.anim_values = {fov, fov + 1};
    return c;
}

TEST(Animation_Asset, CameraMapViewsTheSceneAndTheLaterNameWins) {
    Stub_Scene scene;
    // Elements 0 and 2 share a name, so three cameras make two map entries, and the value 60 shows
    // that element 2 won.
    scene.cameras = {camera("Main", 40, 1), camera("Side", 50, 5), camera("Main", 60, 9)};
    scene.cameras[1].values_are_fov = 0;
    scene.cameras[1].film_width = 35.0f;
    auto stub = make_stub_asset("/scenes/shot.fbx", scene);
    const Animation_Asset& a = stub->asset;

    EXPECT_TRUE(a.loaded.load());
    EXPECT_EQ(a.path, "/scenes/shot.fbx");
    EXPECT_EQ(a.scene.ok, 1);
    EXPECT_EQ(a.scene.cameras.count, 3);
    ASSERT_EQ(a.cameras_by_name.size(), 2u);

    const Animation_Camera& main = a.cameras_by_name.at("Main");
    EXPECT_EQ(main.values_are_fov, 1);
    ASSERT_EQ(main.anim_values.size(), 2u);
    EXPECT_EQ(main.anim_values[0], 60.0f);
    // Views, not copies: they point into the third camera element.
    EXPECT_EQ(main.anim_world_matrix.data(), a.scene.cameras.data[2].anim_world_matrix.data);
    // The translation sits in the last column: x of the second frame is 9 + 1 = 10.
    EXPECT_EQ(main.anim_world_matrix[1].a[0][3], 10.0f);
    EXPECT_EQ(main.anim_world_matrix[1].a[1][3], 2.0f);
    EXPECT_EQ(main.anim_world_matrix[1].a[2][3], 3.0f);
    EXPECT_EQ(main.anim_world_matrix[1].a[3][3], 1.0f);

    const Animation_Camera& side = a.cameras_by_name.at("Side");
    EXPECT_EQ(side.values_are_fov, 0);
    EXPECT_EQ(side.film_width, 35.0f);
    // The key is a view of the element's name string.
    EXPECT_EQ(a.cameras_by_name.find("Side")->first.data(), a.scene.cameras.data[1].name);
}

TEST(Animation_Asset, SceneWithoutCamerasIsLoadedWithAnEmptyMap) {
    Stub_Scene scene;
    scene.lights = {Stub_Node{"Key", "RootNode", {}}};
    auto stub = make_stub_asset("/scenes/empty.fbx", scene);
    EXPECT_TRUE(stub->asset.loaded.load());
    EXPECT_TRUE(stub->asset.cameras_by_name.empty());
    ASSERT_EQ(stub->asset.scene.lights.count, 1);
    // Every element keeps at least one frame.
    EXPECT_EQ(stub->asset.scene.lights.data[0].anim_world_matrix.count, 1);
    EXPECT_STREQ(stub->asset.scene.lights.data[0].parent_name, "RootNode");
}

// A view needs both storage and a positive count. The first record has a count of 5 over a null
// pointer, the second a real array with a count of -3, and both must come out empty.
TEST(Animation_Asset, MalformedCameraElementsGiveEmptyViews) {
    Animation_Asset asset;
    FBXCameraNodeData records[2]{};
    records[0].name = nullptr;
    records[0].anim_values = {nullptr, 5}; // no storage behind a count
    records[1].name = "cam";
    float values[1] = {1.0f};
    records[1].anim_values = {values, -3};
    asset.scene.cameras = {records, 2};
    build_camera_map(asset);
    ASSERT_EQ(asset.cameras_by_name.size(), 2u);
    // A null name does not drop the camera; it is filed under the empty string.
    EXPECT_TRUE(asset.cameras_by_name.at("").anim_values.empty());
    EXPECT_TRUE(asset.cameras_by_name.at("cam").anim_values.empty());
}

TEST(Animation_Asset, StubMeshesAndBonesLookLikeTheBridgesRecords) {
    Stub_Scene scene;
    Stub_Mesh mesh;
    mesh.node.name = "Body";
    // The bounds are taken for each axis on its own: the lowest y, -4, comes from the second
    // vertex and the highest, 5, from the third.
    mesh.vertices = {{-1, 0, 2}, {3, -4, 0}, {0, 5, 1}};
    mesh.indices = {0, 1, 2};
    Stub_Mesh empty;
    empty.node.name = "Nothing";
    scene.meshes = {mesh, empty};
    Stub_Bone bone;
    bone.node.name = "Hip";
    // position_frame0 is the first matrix's translation, (1, 5, 0). The minimum and maximum span
    // both frames, so the lowest x is -2 and the highest z is 4, both from the second.
    bone.node.anim_world_matrix = {translation_matrix(1, 5, 0), translation_matrix(-2, 3, 4)};
    scene.bones = {bone};
    auto stub = make_stub_asset("/m.fbx", scene);
    const FBXSceneData& s = stub->asset.scene;

    ASSERT_EQ(s.meshes.count, 2);
    const FBXMeshNodeData& body = s.meshes.data[0];
    EXPECT_FALSE(body.isEmpty);
    EXPECT_FALSE(body.isSkinned);
    EXPECT_EQ(body.indices.count, 3);
    EXPECT_EQ(body.colors.count, 1); // no colours: one zero colour
    EXPECT_EQ(body.bbox_min.x, -1.0f);
    EXPECT_EQ(body.bbox_min.y, -4.0f);
    EXPECT_EQ(body.bbox_max.y, 5.0f);
    EXPECT_EQ(body.bbox_max.z, 2.0f);
    EXPECT_TRUE(s.meshes.data[1].isEmpty);
    EXPECT_EQ(s.meshes.data[1].vertices.count, 0);

    ASSERT_EQ(s.bones.count, 1);
    const FBXSkeletonNodeData& hip = s.bones.data[0];
    EXPECT_EQ(hip.anim_combined_matrix.count, 0);
    EXPECT_EQ(hip.position_frame0.y, 5.0f);
    EXPECT_EQ(hip.position_min.x, -2.0f);
    EXPECT_EQ(hip.position_max.z, 4.0f);
}

TEST(Animation_Data, CopiesShareTheGeometry) {
    Animation_Data sim;
    sim.vertex_data = make_shared_array<Float4>({{1, 2, 3, 1}, {4, 5, 6, 1}, {7, 8, 9, 1}});
    sim.accumulated_indices_no_skin = 3;
    sim.scale = 100.0f;
    sim.master_scale = asset_cache::Master_Scale::X_1;

    Animation_Data node_copy = sim; // what the Import node keeps each frame
    EXPECT_EQ(node_copy.vertex_data.get(), sim.vertex_data.get());
    EXPECT_EQ(array_count(node_copy.vertex_data), 3);
    // No skin vertices were ever set, and array_count gives 0 for that.
    EXPECT_EQ(array_count(node_copy.skin_vertex_data), 0);

    // A later import replaces the simulator's arrays; the node's copy still
    // holds the arrays it was given until its next refresh.
    sim.vertex_data = make_shared_array<Float4>();
    // Assigning a new array to `sim` swaps its pointer only, and the copy's own reference keeps
    // the old three points alive. A write into the shared array itself would show in both.
    EXPECT_EQ(array_count(node_copy.vertex_data), 3);
    EXPECT_EQ((*node_copy.vertex_data)[2].z, 9.0f);
}

} // namespace
