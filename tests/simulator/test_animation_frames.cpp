// The CPU half of imported animation playback: which frame the animation
// shows at a project time, the placement of the Import node, the per-frame
// world matrices of meshes and bones, and the mask tables.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "asset_cache/animation_asset.h"
#include "simulator/simulator_animation.h"

namespace {

using namespace simulator;
using asset_cache::Animation_Data;
using asset_cache::Matrix;

// The matrix is read column by column: elements 0 to 2 are the image of the x axis, and 12 to 14
// are the translation. The point has an implied w of 1 and the result is not divided by w, so this
// suits affine matrices only.
std::array<float, 3> transform_point(const Anim_Mat4& m, std::array<float, 3> p) {
    std::array<float, 3> out{};
    for (int r = 0; r < 3; r++) out[size_t(r)] = m[size_t(r)] * p[0] + m[size_t(4 + r)] * p[1] + m[size_t(8 + r)] * p[2] + m[size_t(12 + r)];
    return out;
}

// The sixteen floats are copied as stored, without transposing, so the translation must lie in
// elements 12 to 14. The tests use this on the arrays that update_animation_matrices fills. The
// input frames from translation_matrix hold theirs in a[r][3] and would lose it here.
std::array<float, 3> transform_point(const Matrix& m, std::array<float, 3> p) {
    Anim_Mat4 a;
    std::memcpy(a.data(), m.a, sizeof m.a);
    return transform_point(a, p);
}

void expect_point(std::array<float, 3> got, std::array<float, 3> want, const char* what) {
    for (int i = 0; i < 3; i++) EXPECT_NEAR(got[size_t(i)], want[size_t(i)], 1e-4) << what << " axis " << i;
}

// 30 frames per second, 2 s long, played at normal speed.
Animation_Data timing() {
    Animation_Data a;
    a.has_animation = true;
    a.frame_rate = 30;
    a.animation_length_in_seconds = 2;
    // Replay speed is a percentage: 200 doubles the frames passed per second.
    a.replay_speed = 100;
    a.original_fps = 30;
    return a;
}

TEST(Animation_Frames, TimesGiveTheStatedFrames) {
    struct Case {
        const char* what;
        double time;
        bool loop;
        float replay_speed;
        bool override_fps;
        float original_fps;
        float time_offset;
        float length;
        // A time splits into a whole frame and a fraction towards the next one. In the plain case
        // 0.5 s * 30 gives frame 15 with fraction 0, and 0.48 s * 30 = 14.4 gives frame 14 with
        // fraction 0.4.
        int64_t frame, previous_frame;
        float subframe, previous_subframe;
    };
    // Steps of 1/50 s: the previous time is 0.02 s earlier.
    const Case cases[] = {
        {"start", 0.0, false, 100, false, 30, 0, 2, 0, 0, 0, 0},
        {"plain", 0.5, false, 100, false, 30, 0, 2, 15, 14, 0, 0.4f},
        {"past the end without loop", 3.0, false, 100, false, 30, 0, 2, 90, 89, 0, 0.4f},
        {"past the end with loop", 3.0, true, 100, false, 30, 0, 2, 30, 29, 0, 0.4f},
        {"replay 200 %", 0.5, false, 200, false, 30, 0, 2, 30, 28, 0, 0.8f},
        {"fps override", 0.5, false, 100, true, 60, 0, 2, 30, 28, 0, 0.8f},
        {"fps override loops at the playing length", 0.75, true, 100, true, 60, 0, 1, 45, 43, 0, 0.8f},
        {"before the offset", 0.5, false, 100, false, 30, 1, 2, 0, 0, 0, 0},
        {"after the offset", 1.5, false, 100, false, 30, 1, 2, 15, 14, 0, 0.4f},
        {"loop of no length", 1.5, true, 100, false, 30, 0, 0, 0, 0, 0, 0},
    };
    // Without looping, 3 s gives frame 90 although the 2 s clip has about 60: the frame number is
    // not limited here, and the matrix update clamps it to the frames a node has. With looping, 3
    // s wraps to 1 s, frame 30.
    for (const Case& c : cases) {
        Animation_Data a = timing();
        a.loop_animation = c.loop;
        a.replay_speed = c.replay_speed;
        a.override_original_fps = c.override_fps;
        a.original_fps = c.original_fps;
        a.time_offset = c.time_offset;
        a.animation_length_in_seconds = c.length;
        const Animation_Frame_Times t = animation_frame_times(a, c.time, 50.0f);
        // Whole frames are compared exactly, so a product that rounds to just below 15 would show
        // up as frame 14. The fractions get a tolerance because 14.4 has no exact binary value.
        EXPECT_EQ(t.current_frame, c.frame) << c.what;
        EXPECT_EQ(t.previous_frame, c.previous_frame) << c.what;
        EXPECT_NEAR(t.current_subframe, c.subframe, 1e-4) << c.what;
        EXPECT_NEAR(t.previous_subframe, c.previous_subframe, 1e-4) << c.what;
    }
}

TEST(Animation_Frames, RatesThatAreNotPositiveStayOnFrameZero) {
    // NaN needs its own case: every ordered comparison with it is false, so a test for "less than
    // or equal to zero" would let it through.
    for (float fps : {0.0f, -30.0f, std::nanf("")}) {
        Animation_Data a = timing();
        // The override makes original_fps the playing rate; timing() alone would play at a valid
        // 30.
        a.override_original_fps = true;
        a.original_fps = fps;
        for (bool loop : {false, true}) {
            a.loop_animation = loop;
            const Animation_Frame_Times t = animation_frame_times(a, 1.0, 50.0f);
            EXPECT_EQ(t.current_frame, 0) << fps << " loop " << loop;
            // Exact equality also rejects a NaN fraction, since NaN equals nothing.
            EXPECT_EQ(t.current_subframe, 0.0f) << fps << " loop " << loop;
        }
    }
    // No step rate: the previous time is clamped at 0, nothing is NaN.
    const Animation_Frame_Times t = animation_frame_times(timing(), 1.0, 0.0f);
    // The step rate only affects the previous time, so 1 s at 30 frames per second is still frame
    // 30.
    EXPECT_EQ(t.current_frame, 30);
    EXPECT_EQ(t.previous_frame, 0);
}

TEST(Animation_Frames, PlacementAppliesScaleRotationAndOffsetsInOrder) {
    struct Case {
        const char* what;
        float scale;
        graph::Master_Scale master;
        float scale_factor;
        // The pivot offset `pre` is applied ahead of scaling and rotation, `post` after both.
        // Rotation is in degrees about x, y and z.
        std::array<float, 3> post, pre, rotation;
        std::array<float, 3> point, expected;
    };
    using graph::Master_Scale;
    const Case cases[] = {
        {"unit scale is the identity", 100, Master_Scale::X_1, 1, {}, {}, {}, {1, 2, 3}, {1, 2, 3}},
        {"translation last", 100, Master_Scale::X_1, 1, {1, 2, 3}, {}, {}, {1, 0, 0}, {2, 2, 3}},
        {"rotation before translation", 100, Master_Scale::X_1, 1, {1, 2, 3}, {}, {0, 0, 90}, {1, 0, 0}, {1, 3, 3}},
        {"X turns first, then Z", 100, Master_Scale::X_1, 1, {}, {}, {90, 0, 90}, {1, 0, 0}, {0, 1, 0}},
        {"X turns first, then Z (y axis)", 100, Master_Scale::X_1, 1, {}, {}, {90, 0, 90}, {0, 1, 0}, {0, 0, 1}},
        // s = 0.5 * 10 * 0.01; the pivot offset is in metres, divided by
        // the unit factor before the scaling.
        {"scales and pivot", 50, Master_Scale::X_10, 0.01f, {0, 0, 1}, {2, 0, 0}, {0, 0, 90}, {0, 0, 0}, {0, 10, 1}},
        {"master scale 0.001", 100, Master_Scale::X_0_001, 1, {}, {}, {}, {1000, 0, 0}, {1, 0, 0}},
        {"no unit factor collapses to the translation", 100, Master_Scale::X_1, 0, {4, 5, 6}, {1, 1, 1}, {},
         {7, 8, 9}, {4, 5, 6}},
    };
    for (const Case& c : cases) {
        Animation_Data a;
        a.scale = c.scale;
        a.master_scale = c.master;
        // A factor of 0 is among the cases: the pivot offset is divided by it, yet the expected
        // point is finite, just the translation (4, 5, 6).
        a.scaleFactor = c.scale_factor;
        for (int i = 0; i < 3; i++) {
            a.post_position[i] = c.post[size_t(i)];
            a.pre_position[i] = c.pre[size_t(i)];
            a.rotation[i] = c.rotation[size_t(i)];
        }
        // For "scales and pivot", s is 0.05 and the pivot 2 / 0.01 = 200, so the origin moves to x
        // = 10. The quarter turn about z takes that to (0, 10, 0), and the translation gives (0,
        // 10, 1). In the y axis case, turning about Z first would give (-1, 0, 0) instead of (0,
        // 0, 1).
        expect_point(transform_point(animation_global_matrix(a), c.point), c.expected, c.what);
    }
}

TEST(Animation_Frames, YUpToZUpTurnsTheFileYAxisOntoZ) {
    // The conversion maps (x, y, z) to (x, -z, y), a quarter turn about x. Being a rotation and
    // not a swap of two axes, it does not mirror the mesh.
    const Anim_Mat4 x = animation_axis_matrix(graph::Axis_Conversion_Type::Y_Up_To_Z_Up);
    expect_point(transform_point(x, {0, 1, 0}), {0, 0, 1}, "y");
    expect_point(transform_point(x, {0, 0, 1}), {0, -1, 0}, "z");
    expect_point(transform_point(x, {1, 0, 0}), {1, 0, 0}, "x");
    expect_point(transform_point(animation_axis_matrix(graph::Axis_Conversion_Type::None), {0, 1, 0}), {0, 1, 0}, "none");
}

// [SECTION] World matrices and masks

struct Scene {
    // The nodes below point into this vector, so it must outlive them and must not grow once they
    // are set up.
    std::vector<Matrix> translating; // frame f: translation (f, 0, 0)
    std::vector<asset_cache::FBXMeshNodeData> meshes;
    std::vector<asset_cache::FBXSkeletonNodeData> bones;
    asset_cache::Selection_Map mesh_selection_1, mesh_selection_3, bone_selection_2, colour_selection_4;
    // Holds pointers to the selection maps of this same Scene. A copied Scene would still point at
    // the maps of the one it came from.
    Animation_Data a;

    Scene() {
        // All frames are added before data() is taken, because push_back may move the storage.
        for (int f = 0; f < 4; f++) translating.push_back(asset_cache::translation_matrix(float(f), 0, 0));
        asset_cache::FBXMeshNodeData m{};
        m.name = "moving";
        m.anim_world_matrix = {translating.data(), int64_t(translating.size())};
        meshes.push_back(m);
        m.name = nullptr; // a null name counts as empty
        m.anim_world_matrix = {nullptr, 0};
        meshes.push_back(m);
        asset_cache::FBXSkeletonNodeData b{};
        b.name = "arm";
        b.anim_combined_matrix = {translating.data(), int64_t(translating.size())};
        bones.push_back(b);

        // The entries set to false check that the stored value decides, not merely the presence of
        // the name. The empty key is the one that the node with the null name matches.
        mesh_selection_1 = {{"moving", true}, {"", false}};
        mesh_selection_3 = {{"", true}, {"moving", false}};
        bone_selection_2 = {{"arm", true}};
        colour_selection_4 = {{"moving", true}}; // ignored: a vertex-colour mask
        // This assignment replaces the whole struct, so it has to precede the settings below.
        a = timing();
        a.scale = 100;
        a.master_scale = graph::Master_Scale::X_1;
        a.scaleFactor = 1;
        a.mask1_mode = graph::Animation_Mask_Mode::Transformed_Meshes;
        a.mask2_mode = graph::Animation_Mask_Mode::Skinned_Meshes;
        a.mask3_mode = graph::Animation_Mask_Mode::Transformed_Meshes;
        a.mask4_mode = graph::Animation_Mask_Mode::Vertex_Color_Red;
        a.selected_transformed_mesh_masks1 = &mesh_selection_1;
        a.selected_skinned_mesh_masks2 = &bone_selection_2;
        a.selected_transformed_mesh_masks3 = &mesh_selection_3;
        a.selected_transformed_mesh_masks4 = &colour_selection_4;
        a.serialized_fbx_mesh_nodes = asset_cache::make_shared_array(meshes);
        a.serialized_fbx_skeleton_nodes = asset_cache::make_shared_array(bones);
    }
};

TEST(Animation_Frames, WorldMatricesInterpolateBothStepTimes) {
    Scene s;
    Animation_Frame_Times t;
    t.current_frame = 1;
    t.current_subframe = 0.25f;
    t.previous_frame = 0;
    t.previous_subframe = 0.5f;
    update_animation_matrices(s.a, t);
    // The mesh node without frames still gets an entry, which keeps array positions equal to node
    // positions.
    ASSERT_EQ(asset_cache::array_count(s.a.matrix_data), 2);
    ASSERT_EQ(asset_cache::array_count(s.a.skin_matrix_data), 1);
    // A quarter of the way from frame 1 (x = 1) to frame 2 (x = 2) is 1.25; halfway from frame 0
    // to frame 1 is 0.5.
    expect_point(transform_point((*s.a.matrix_data)[0], {0, 0, 0}), {1.25f, 0, 0}, "mesh now");
    expect_point(transform_point((*s.a.previous_matrix_data)[0], {0, 0, 0}), {0.5f, 0, 0}, "mesh before");
    expect_point(transform_point((*s.a.skin_matrix_data)[0], {0, 0, 0}), {1.25f, 0, 0}, "bone now");
    expect_point(transform_point((*s.a.skin_previous_matrix_data)[0], {0, 0, 0}), {0.5f, 0, 0}, "bone before");

    // Past the last frame both neighbours clamp to it.
    t.current_frame = 10;
    t.current_subframe = 0.5f;
    update_animation_matrices(s.a, t);
    // The last of the four frames is frame 3. With both neighbours there, the fraction of 0.5
    // changes nothing.
    expect_point(transform_point((*s.a.matrix_data)[0], {0, 0, 0}), {3, 0, 0}, "clamped");

    // The axis conversion comes between the placement and the node.
    s.a.axis_conversion = graph::Axis_Conversion_Type::Y_Up_To_Z_Up;
    t.current_frame = 0;
    t.current_subframe = 0;
    update_animation_matrices(s.a, t);
    // Frame 0 and the unit placement are both identities, so the axis turn alone shows in the
    // result.
    expect_point(transform_point((*s.a.matrix_data)[0], {0, 1, 0}), {0, 0, 1}, "Y up");
}

TEST(Animation_Frames, NodesWithoutFramesKeepTheirMatrices) {
    Scene s;
    const Matrix kept = asset_cache::translation_matrix(7, 8, 9);
    // Entry 1 belongs to the mesh node without frames. The arrays already have one entry per node,
    // and the recognisable translation shows whether the update left it alone.
    s.a.matrix_data = asset_cache::make_shared_array(std::vector<Matrix>{Matrix{}, kept});
    s.a.previous_matrix_data = asset_cache::make_shared_array(std::vector<Matrix>{Matrix{}, kept});
    update_animation_matrices(s.a, {});
    for (const auto* array : {&s.a.matrix_data, &s.a.previous_matrix_data})
        EXPECT_EQ(std::memcmp(&(**array)[1], &kept, sizeof kept), 0);

    // Without any earlier entry the node's matrices are zero.
    Scene fresh;
    update_animation_matrices(fresh.a, {});
    const Matrix zero{};
    // The comparison is bytewise, so even a negative zero would count as a difference.
    EXPECT_EQ(std::memcmp(&(*fresh.a.matrix_data)[1], &zero, sizeof zero), 0);
}

TEST(Animation_Frames, MaskTablesSelectByNameInTheMeshModes) {
    Scene s;
    // The tables hold one vector per node, with masks 1 to 4 in x, y, z and w.
    const Animation_Mask_Tables tables = update_animation_matrices(s.a, {});
    ASSERT_EQ(tables.meshes.size(), 2u);
    ASSERT_EQ(tables.bones.size(), 1u);
    auto expect = [](asset_cache::Float4 got, std::array<float, 4> want, const char* what) {
        EXPECT_EQ(got.x, want[0]) << what;
        EXPECT_EQ(got.y, want[1]) << what;
        EXPECT_EQ(got.z, want[2]) << what;
        EXPECT_EQ(got.w, want[3]) << what;
    };
    // Only mask 1 selects this mesh: mask 2 is in the skinned mode, mask 3 lists the name as
    // false, and mask 4 is a vertex-colour mode whose map is not consulted.
    expect(tables.meshes[0], {1, 0, 0, 0}, "moving mesh");
    expect(tables.meshes[1], {0, 0, 1, 0}, "unnamed mesh");
    expect(tables.bones[0], {0, 1, 0, 0}, "arm");

    // A channel whose selection map is missing selects nothing.
    s.a.selected_skinned_mesh_masks2 = nullptr;
    // The mode is still Skinned_Meshes, so a null map has to be handled as an empty selection and
    // not dereferenced.
    expect(update_animation_matrices(s.a, {}).bones[0], {0, 0, 0, 0}, "no map");
}

} // namespace
