/*
 * Checks how FBX meshes become the scene data that the bridge hands out. The first tests call the
 * small helpers directly, with tables of cases for triangle fans, colour merging, weight slots and
 * in-between shapes. The later ones write a fixture scene as ASCII FBX, load it and check the
 * converted meshes, bones and frame caches. Skinning is checked by computing positions from the
 * weights and matrices and comparing them with the mesh's rest pose. Many expected numbers depend
 * on the fixture's rich scene, so a change there reaches these tests.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "bridge_fixture.h"
#include "fbxsdk/bridge_math.h"

namespace {

using namespace fixture;
using asset_cache::FBXMeshNodeData;
using asset_cache::FBXSceneData;
using asset_cache::Float4;
using asset_cache::Int4;
using asset_cache::Matrix;

// Sizes gives the corner count of each polygon, and corners lists all of them one after another. A
// polygon with n corners becomes n - 2 triangles that share its first corner. Sizes 1 and 2 yield
// no triangle but still use up their corners: in the point, line, quad case 9, 8 and 7 are skipped
// and the quad starts at 0. A polygon that wants more corners than are left yields nothing.
TEST(Mesh_Convert, TriangleFansAndDegeneratePolygons) {
    struct Case {
        const char* what;
        std::vector<uint32_t> sizes;
        std::vector<int32_t> corners;
        std::vector<int32_t> triangles;
    } cases[] = {
        {"triangle", {3}, {4, 5, 6}, {4, 5, 6}},
        {"quad", {4}, {0, 1, 2, 3}, {0, 1, 2, 0, 2, 3}},
        {"pentagon", {5}, {0, 1, 2, 3, 4}, {0, 1, 2, 0, 2, 3, 0, 3, 4}},
        // A point and a line between polygons take nothing from the others.
        {"point, line, quad", {1, 2, 4}, {9, 8, 7, 0, 1, 2, 3}, {0, 1, 2, 0, 2, 3}},
        {"empty polygon", {0, 3}, {0, 1, 2}, {0, 1, 2}},
        {"sizes beyond the corners", {3, 3}, {0, 1, 2, 3}, {0, 1, 2}},
    };
    for (const Case& c : cases) EXPECT_EQ(fbxsdk::fan_triangles(c.sizes, c.corners), c.triangles) << c.what;
}

// Each component is merged by itself: it takes the larger of the stored and the read value, unless
// the read one is 100 or more. In the case with 150 only x is ignored, while y and z of the same
// colour still count.
TEST(Mesh_Convert, ColourMergeKeepsTheComponentMaximumBelow100) {
    struct Case {
        const char* what;
        std::vector<Float4> read;
        Float4 merged;
    } cases[] = {
        {"two corners", {{1, 0, 0, 1}, {0, 1, 0, 1}}, {1, 1, 0, 1}},
        {"100 and more ignored", {{150, 0.5f, 0.2f, 1}}, {0, 0.5f, 0.2f, 1}},
        {"exactly 100 ignored", {{100, 99.5f, 0, 0}}, {0, 99.5f, 0, 0}},
        {"never below zero", {{-1, -0.5f, 0.25f, 0}}, {0, 0, 0.25f, 0}},
    };
    for (const Case& c : cases) {
        // Merging starts from zero, which is why negative components leave 0 behind.
        Float4 stored{};
        for (const Float4& r : c.read) fbxsdk::merge_color(stored, r);
        EXPECT_EQ(stored.x, c.merged.x) << c.what;
        EXPECT_EQ(stored.y, c.merged.y) << c.what;
        EXPECT_EQ(stored.z, c.merged.z) << c.what;
        EXPECT_EQ(stored.w, c.merged.w) << c.what;
    }
}

// Weights fill the four slots in the order offered. Once all are taken, a new weight has to beat
// the smallest one. With 0.1, 0.5, 0.2, 0.3 stored, 0.4 replaces the 0.1 in slot 0, and bone 4
// goes into the same slot; the others keep their places. A fifth weight of 0.1 against a smallest
// of 0.2 changes nothing.
TEST(Mesh_Convert, WeightSlots) {
    struct Case {
        const char* what;
        std::vector<double> weights; // offered in order; bone i for weight i
        std::array<float, 4> slots;
        std::array<int32_t, 4> bones;
    } cases[] = {
        {"one", {0.7}, {0.7f, 0, 0, 0}, {0, 0, 0, 0}},
        {"four fill in order", {0.4, 0.3, 0.2, 0.1}, {0.4f, 0.3f, 0.2f, 0.1f}, {0, 1, 2, 3}},
        {"five: the 0.1 is replaced", {0.1, 0.5, 0.2, 0.3, 0.4}, {0.4f, 0.5f, 0.2f, 0.3f}, {4, 1, 2, 3}},
        {"a smaller fifth is dropped", {0.4, 0.3, 0.2, 0.25, 0.1}, {0.4f, 0.3f, 0.2f, 0.25f}, {0, 1, 2, 3}},
        {"zero weight never lands", {0.0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Float4 w{};
        Int4 b{};
        // The position in the list serves as the bone number, so the expected bones show which
        // offered weight ended up in which slot.
        for (size_t i = 0; i < c.weights.size(); i++) fbxsdk::place_weight(w, b, c.weights[i], int32_t(i));
        EXPECT_EQ((std::array<float, 4>{w.x, w.y, w.z, w.w}), c.slots) << c.what;
        EXPECT_EQ((std::array<int32_t, 4>{b.x, b.y, b.z, b.w}), c.bones) << c.what;
    }
}

// A channel's weight picks the two targets around it: from the base up to
// the first full weight, then from target to target, each target reached
// exactly at its full weight; nothing at 0 and past the last full weight.
TEST(Mesh_Convert, InBetweenTargetsAroundTheWeight) {
    // Start and end are indices into full. A start of -1 with a valid end means the base shape,
    // and an end of -1 means that no target applies. For weight 60 among 25, 50, 100 the span is 1
    // to 2 and the fraction (60 - 50) / (100 - 50) = 0.2.
    struct Case {
        const char* what;
        std::vector<double> full;
        double weight;
        int64_t start, end;
        double fraction;
    } cases[] = {
        {"one target: none at 0", {100}, 0, -1, -1, 0},
        {"one target: halfway", {100}, 50, -1, 0, 0.5},
        {"one target: at full weight", {100}, 100, -1, 0, 1},
        {"one target: past full weight", {100}, 100.5, -1, -1, 0},
        {"two targets: none below 0", {50, 100}, -10, -1, -1, 0},
        {"two targets: towards the first", {50, 100}, 25, -1, 0, 0.5},
        {"two targets: at the first", {50, 100}, 50, -1, 0, 1},
        {"two targets: between", {50, 100}, 75, 0, 1, 0.5},
        {"two targets: at the second", {50, 100}, 100, 0, 1, 1},
        {"two targets: past the second", {50, 100}, 120, -1, -1, 0},
        {"three targets: between the last two", {25, 50, 100}, 60, 1, 2, 0.2},
        {"no targets", {}, 50, -1, -1, 0},
        {"not a number", {50, 100}, std::nan(""), -1, -1, 0},
    };
    for (const Case& c : cases) {
        const fbxsdk::Shape_Span s = fbxsdk::shape_span(c.weight, c.full);
        EXPECT_EQ(s.start, c.start) << c.what;
        EXPECT_EQ(s.end, c.end) << c.what;
        // Without a target the fraction carries no meaning, so it is compared only when a case
        // expects an end.
        if (c.end >= 0) {
            EXPECT_NEAR(s.fraction, c.fraction, 1e-12) << c.what;
        }
    }
    // The blend itself: from the start towards the end by the fraction.
    const std::vector<std::array<double, 3>> from{{0, 0, 0}, {1, 1, 1}}, to{{2, 4, 6}, {1, 3, 1}};
    std::vector<std::array<double, 3>> out(2);
    // For the first point, 0.25 of the way from 0 to (2, 4, 6) is (0.5, 1, 1.5). In the second
    // only y differs: 1 + 0.25 * (3 - 1) = 1.5. These numbers are exact in binary, so plain
    // equality works.
    fbxsdk::blend_points(from, to, 0.25, out);
    EXPECT_EQ(out[0], (std::array<double, 3>{0.5, 1, 1.5}));
    EXPECT_EQ(out[1], (std::array<double, 3>{1, 1.5, 1}));
}

TEST(Mesh_Convert, ControlPointsTrianglesAndMergedColours) {
    auto load = load_text("mesh.fbx", fbx_ascii(rich_scene()));
    ASSERT_EQ(load->scene.ok, 1);
    const FBXMeshNodeData& box = mesh_named(load->scene, "Box");
    // Corners of one control point are welded back together.
    ASSERT_EQ(box.vertices.count, 5);
    EXPECT_FALSE(box.isEmpty);
    EXPECT_EQ(box.vertices.data[4].y, 2.0f);
    // The mesh is a quad and a triangle: two triangles and one make three, so nine indices.
    EXPECT_EQ(box.indices.count, 9);
    EXPECT_TRUE(load->printed("\n Has vertex color"));
    ASSERT_EQ(box.colors.count, 5);
    // One colour per control point, although the polygons have seven corners. Points 2 and 3
    // belong to both polygons, so their entries merge the colours of two corners.
    const Float4 expected[5] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0.5f, 1, 1}, {1, 1, 0, 1}, {0.2f, 0.2f, 0.2f, 1}};
    for (int i = 0; i < 5; i++) {
        EXPECT_FLOAT_EQ(box.colors.data[i].x, expected[i].x) << i;
        EXPECT_FLOAT_EQ(box.colors.data[i].y, expected[i].y) << i;
        EXPECT_FLOAT_EQ(box.colors.data[i].z, expected[i].z) << i;
        EXPECT_FLOAT_EQ(box.colors.data[i].w, expected[i].w) << i;
    }
    // Own-space box of the control points.
    EXPECT_EQ(box.bbox_max.x, 1.0f);
    EXPECT_EQ(box.bbox_max.y, 2.0f);
    EXPECT_EQ(box.bbox_min.z, 0.0f);
    // Every triangle uses control points of the mesh.
    for (int64_t i = 0; i < box.indices.count; i++) {
        EXPECT_GE(box.indices.data[i], 0);
        EXPECT_LT(box.indices.data[i], 5);
    }
}

TEST(Mesh_Convert, MultiMaterialNodeIsOneElement) {
    Fbx_Scene s;
    s.models = {{"Tiles", Model_Kind::Mesh}};
    Fbx_Mesh m;
    m.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}};
    // The quads share the edge between points 1 and 2, and each has its own material. Splitting
    // the node by material would give two elements or repeat those points. As one element it has 6
    // points and 2 quads * 2 triangles * 3 = 12 indices.
    m.polygons = {{0, 1, 2, 3}, {1, 4, 5, 2}};
    m.materials = {0, 1};
    s.meshes = {m};
    auto load = load_text("tiles.fbx", fbx_ascii(s));
    ASSERT_EQ(load->scene.ok, 1);
    ASSERT_EQ(load->scene.meshes.count, 1);
    const FBXMeshNodeData& tiles = load->scene.meshes.data[0];
    EXPECT_STREQ(tiles.name, "Tiles");
    EXPECT_EQ(tiles.vertices.count, 6); // the shared edge's points once
    EXPECT_EQ(tiles.indices.count, 12);
    EXPECT_EQ(tiles.colors.count, 1); // no colour layer: one zero colour
    EXPECT_TRUE(load->printed("\n No vertex color"));
}

// A skinned scene that is not axis-aligned: the rich scene with rotated
// nodes and an offset mesh.
Fbx_Scene skinned_scene(bool animated) {
    // With rotations about different axes, matrices multiplied in the wrong order or transposed no
    // longer give the same positions, as they could in an axis-aligned scene. The indices refer to
    // the order of models in rich_scene.
    Fbx_Scene s = rich_scene();
    s.models[0].rotation = {0, 0, 30};
    s.models[1].translation = {0.5, 0, 0};
    s.models[1].rotation = {15, 0, 0};
    s.models[5].rotation = {10, 0, 0};
    s.models[6].rotation = {0, 20, 0};
    if (!animated) s.stacks.clear();
    return s;
}

// Transforms v as a point: rows times column vector, with the translation in the fourth column.
// The last row is not used, so the matrix has to be affine.
std::array<double, 3> apply(const Matrix& m, const asset_cache::Float3& v) {
    std::array<double, 3> r{};
    for (int i = 0; i < 3; i++) r[size_t(i)] = m.a[i][0] * v.x + m.a[i][1] * v.y + m.a[i][2] * v.z + m.a[i][3];
    return r;
}

// Σ (wₖ / Σw) · skinₖ(f) · v, as the simulator's skin kernel computes it.
std::array<double, 3> skinned(const FBXSceneData& s, const FBXMeshNodeData& mesh, int64_t cp, int64_t f) {
    const Float4& w = mesh.skin_weight.data[cp];
    const Int4& b = mesh.skin_index.data[cp];
    const float weights[4] = {w.x, w.y, w.z, w.w};
    const int32_t bones[4] = {b.x, b.y, b.z, b.w};
    double sum = 0;
    std::array<double, 3> out{};
    for (int k = 0; k < 4; k++) {
        // An unused slot has weight 0 and bone index 0, which is also a real bone, so the weight
        // and not the index tells whether the slot counts.
        if (weights[k] <= 0) continue;
        EXPECT_GE(bones[k], 0);
        EXPECT_LT(bones[k], s.bones.count);
        // The combined matrix takes a vertex in the mesh's own space straight to its world
        // position at that frame, so no other matrix is applied here.
        const auto& frames = s.bones.data[bones[k]].anim_combined_matrix;
        EXPECT_LT(f, frames.count);
        const auto p = apply(frames.data[f], mesh.vertices.data[cp]);
        for (int i = 0; i < 3; i++) out[size_t(i)] += weights[k] * p[size_t(i)];
        sum += weights[k];
    }
    for (double& c : out) c /= sum;
    return out;
}

TEST(Mesh_Convert, SkinAtTheBindFrameGivesTheRestPositions) {
    for (bool animated : {true, false}) {
        auto load = load_text("skin.fbx", fbx_ascii(skinned_scene(animated)));
        const FBXSceneData& s = load->scene;
        ASSERT_EQ(s.ok, 1);
        const FBXMeshNodeData& box = mesh_named(s, "Box");
        ASSERT_TRUE(box.isSkinned);
        ASSERT_EQ(box.skin_weight.count, 5);
        ASSERT_EQ(box.skin_index.count, 5);
        // One skinning matrix per frame, at least one without a stack; the
        // pose matrix is the bind matrix, here the rest pose.
        for (int64_t k = 0; k < s.bones.count; k++) {
            // The animated scene lasts 2 seconds at 30 frames per second, which gives 60 frames,
            // numbered 0 to 59.
            EXPECT_EQ(s.bones.data[k].anim_combined_matrix.count, animated ? 60 : 1) << k;
            for (int r = 0; r < 4; r++)
                for (int col = 0; col < 4; col++)
                    EXPECT_NEAR(s.bones.data[k].world_matrix_pose.a[r][col],
                                s.bones.data[k].anim_world_matrix.data[0].a[r][col], 1e-5)
                        << k;
        }
        // Control point 1 has Hip (bone 0) and Knee (bone 1) at 0.5 each.
        EXPECT_EQ(box.skin_weight.data[1].x, 0.5f);
        EXPECT_EQ(box.skin_index.data[1].x, 0);
        EXPECT_EQ(box.skin_weight.data[1].y, 0.5f);
        EXPECT_EQ(box.skin_index.data[1].y, 1);
        // Control point 2 comes as two library vertices (two polygons share
        // it); each bone's weight still counts once.
        const Float4& w2 = box.skin_weight.data[2];
        EXPECT_EQ((std::array<float, 4>{w2.x, w2.y, w2.z, w2.w}), (std::array<float, 4>{0.25f, 0.75f, 0, 0}));
        EXPECT_EQ(box.skin_index.data[2].y, 1);

        for (int64_t cp = 0; cp < 5; cp++) {
            // The rest position comes from the mesh node's own world matrix and the skinned one
            // from the bones. At frame 0 both ways must lead to the same place.
            const auto rest = apply(box.anim_world_matrix.data[0], box.vertices.data[cp]);
            const auto bound = skinned(s, box, cp, 0);
            for (int i = 0; i < 3; i++) EXPECT_NEAR(bound[size_t(i)], rest[size_t(i)], 1e-4) << cp << " axis " << i;
            // Without a stack each bone has the single matrix of frame 0, so there is no frame 30
            // to look at.
            if (!animated) continue;
            // At 1 s the hip has moved 5 along x, and the knee with it.
            const auto moved = skinned(s, box, cp, 30);
            // Both bones move by the same 5, so each point moves by 5 as well, however its weight
            // is divided between them.
            EXPECT_NEAR(moved[0], rest[0] + 5, 1e-4) << cp;
            EXPECT_NEAR(moved[1], rest[1], 1e-4) << cp;
            EXPECT_NEAR(moved[2], rest[2], 1e-4) << cp;
        }
    }
}

TEST(Mesh_Convert, ClusterLinkedToAMeshDropsItsWeights) {
    Fbx_Scene s = rich_scene();
    // Prop becomes model 7, after the seven models numbered 0 to 6. The mesh's model field and the
    // new cluster's link both use that number, so a model added to rich_scene would require
    // changing them.
    s.models.push_back({"Prop", Model_Kind::Mesh, -1, {3, 0, 0}});
    Fbx_Mesh prop;
    prop.model = 7;
    prop.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    prop.polygons = {{0, 1, 2}};
    s.meshes.push_back(prop);
    // The cluster offers 0.9 to control points 0 and 4 but is linked to a mesh node, which is no
    // bone. If it were kept, 0.9 would show up in their second slots, which the checks at the end
    // expect to be 0.
    s.skins[0].clusters.push_back({7, {0, 4}, {0.9, 0.9}});
    auto load = load_text("badlink.fbx", fbx_ascii(s));
    ASSERT_EQ(load->scene.ok, 1);
    EXPECT_TRUE(load->printed("           CAN'T FIND LINK"));
    const FBXMeshNodeData& box = mesh_named(load->scene, "Box");
    ASSERT_EQ(box.skin_index.count, 5);
    for (int64_t cp = 0; cp < 5; cp++) {
        const Int4& b = box.skin_index.data[cp];
        // A link that was not found must not leave a negative bone index in a slot, because the
        // index is used to look up a bone.
        for (int32_t k : {b.x, b.y, b.z, b.w}) EXPECT_GE(k, 0) << cp;
    }
    // Control point 0 keeps only Hip's 1.0; point 4 only Knee's 1.0.
    EXPECT_EQ(box.skin_weight.data[0].x, 1.0f);
    EXPECT_EQ(box.skin_weight.data[0].y, 0.0f);
    EXPECT_EQ(box.skin_weight.data[4].x, 1.0f);
    EXPECT_EQ(box.skin_index.data[4].x, 1);
    EXPECT_EQ(box.skin_weight.data[4].y, 0.0f);
}

TEST(Mesh_Convert, BlendShapeFrames) {
    auto load = load_text("smile.fbx", fbx_ascii(rich_scene()));
    ASSERT_EQ(load->scene.ok, 1);
    const FBXMeshNodeData& box = mesh_named(load->scene, "Box");
    // The cache holds the 5 control points of frame 0, then those of frame 1, and so on, so point
    // p of frame f is at f * 5 + p.
    ASSERT_EQ(box.vertices_cache.count, 60 * 5);
    EXPECT_TRUE(load->printed("\n       Blend shape"));
    EXPECT_TRUE(load->printed("           AnimLayer : 1"));
    // The channel's weight runs from 0 to 100 in the first second and back to 0 in the next. Frame
    // 15 is halfway up, so y is 2.5. Frame 59 lies 1/30 second before the end, where 1/30 of the
    // lift remains: 2 + 1/30.
    struct Case {
        int64_t frame;
        float y; // of control point 4, lifted from 2 towards 3
    } cases[] = {{0, 2.0f}, {15, 2.5f}, {30, 3.0f}, {45, 2.5f}, {59, 2.0f + 1.0f / 30.0f}};
    for (const Case& c : cases) {
        const Float4& p = box.vertices_cache.data[c.frame * 5 + 4];
        EXPECT_NEAR(p.x, 0.5f, 1e-5) << c.frame;
        EXPECT_NEAR(p.y, c.y, 1e-4) << c.frame;
        EXPECT_EQ(p.w, 1.0f);
        // The other points stay where they are.
        const Float4& q = box.vertices_cache.data[c.frame * 5 + 2];
        EXPECT_EQ(q.x, 1.0f);
        EXPECT_EQ(q.y, 1.0f);
    }

    // Without an animation stack there are no frames to deform.
    Fbx_Scene still = rich_scene();
    // The shape and its channel remain in the scene, so the empty cache comes from the missing
    // stack and not from a missing blend shape.
    still.stacks.clear();
    auto without = load_text("still.fbx", fbx_ascii(still));
    ASSERT_EQ(without->scene.ok, 1);
    EXPECT_EQ(mesh_named(without->scene, "Box").vertices_cache.count, 0);
    EXPECT_TRUE(without->printed("           AnimLayer : 0"));
}

} // namespace
