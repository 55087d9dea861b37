// Imported animated meshes voxelised on the GPU: the surface weight and
// velocity fields after the jump flood, rigid and skinned corners, vertex
// caches, the per-triangle sample limit, imported indices out of range, and
// the frame's calls.

#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "asset_cache/animation_asset.h"
#include "simulator/simulator_animation.h"
#include "simulator/simulator_run.h"
#include "simulator/simulator_run_parts.h"
#include "simulator_gl_fixture.h"

namespace {

using namespace simulator;
using namespace simulator_test;
using asset_cache::Animation_Data;
using asset_cache::Float4;
using asset_cache::Int4;
using asset_cache::Matrix;

// Textures of 8 x 8 x 72 voxels of 1 m, grid coordinates equal to world
// coordinates: long enough in z to see the weight reach 0.
constexpr int32_t nx = 8, ny = 8, nz = 72;

size_t voxel(int32_t x, int32_t y, int32_t z) { return ((size_t(z) * ny + y) * nx + x) * 4; }

struct Field {
    std::vector<float> sdf;  // velocity xyz, weight w
    std::vector<float> mask; // four channels
};

Field read_field(Simulator_Context& c) {
    Field f;
    f.sdf.resize(size_t(nx) * ny * nz * 4);
    f.mask.resize(f.sdf.size());
    get_texture_data(c.textures, Texture_Name::Animation_SDF_Velocity,
                     {reinterpret_cast<uint8_t*>(f.sdf.data()), f.sdf.size() * 4}, Texture_Format::RGBA,
                     Texture_Type::Float);
    get_texture_data(c.textures, Texture_Name::Animation_Mask,
                     {reinterpret_cast<uint8_t*>(f.mask.data()), f.mask.size() * 4}, Texture_Format::RGBA,
                     Texture_Type::Float);
    return f;
}

std::vector<Float4> read_buffer(Simulator_Context& c, Sim_Buffer b, size_t count) {
    std::vector<Float4> out(count);
    glGetNamedBufferSubData(GLuint(c.settings.buffers[size_t(b)]), 0, GLsizeiptr(count * sizeof(Float4)), out.data());
    return out;
}

// Two triangles covering x, y in [-4, 12] at height z (corners unshared).
std::vector<Float4> quad(float z) {
    const Float4 a{-4, -4, z, 1}, b{12, -4, z, 1}, c{12, 12, z, 1}, d{-4, 12, z, 1};
    return {a, b, c, a, c, d};
}

// Frame f: translation f * step.
std::vector<Matrix> translating(Float4 step, int frames = 20) {
    std::vector<Matrix> m;
    for (int f = 0; f < frames; f++)
        m.push_back(asset_cache::translation_matrix(step.x * float(f), step.y * float(f), step.z * float(f)));
    return m;
}

// 50 frames per second, 10 s long, unit placement.
Animation_Data animation() {
    Animation_Data a;
    a.has_animation = true;
    a.scale = 100;
    a.master_scale = graph::Master_Scale::X_1;
    a.scaleFactor = 1;
    a.replay_speed = 100;
    a.frame_rate = 50;
    a.original_fps = 50;
    a.animation_length_in_seconds = 10;
    return a;
}

// One rigid mesh node with per-frame matrices; the import left the
// transformed array unsized, so the first update uploads the geometry.
struct Rigid_Scene {
    std::vector<Matrix> frames;
    std::vector<asset_cache::FBXMeshNodeData> nodes;
    Animation_Data a = animation();

    Rigid_Scene(std::vector<Float4> corners, std::vector<Matrix> node_frames, std::vector<int32_t> matrix_index = {})
        : frames(std::move(node_frames)) {
        asset_cache::FBXMeshNodeData n{};
        n.name = "mesh";
        n.anim_world_matrix = {frames.data(), int64_t(frames.size())};
        nodes.push_back(n);
        if (matrix_index.empty()) matrix_index.assign(corners.size(), 0);
        a.accumulated_indices_no_skin = int32_t(corners.size());
        a.color_data = asset_cache::make_shared_array(std::vector<Float4>(corners.size()));
        a.vertex_data = asset_cache::make_shared_array(std::move(corners));
        a.matrix_index = asset_cache::make_shared_array(std::move(matrix_index));
        a.serialized_fbx_mesh_nodes = asset_cache::make_shared_array(nodes);
    }
};

// Skinned corners: stored as (x, -z, y, 1), as the import keeps them.
struct Skinned_Scene {
    std::vector<std::vector<Matrix>> frames;
    std::vector<asset_cache::FBXSkeletonNodeData> bones;
    Animation_Data a = animation();

    Skinned_Scene(const std::vector<Float4>& corners, std::vector<std::vector<Matrix>> bone_frames, Float4 weights,
                  Int4 indices, Float4 color = {})
        : frames(std::move(bone_frames)) {
        static const char* names[] = {"bone0", "bone1", "bone2"};
        for (size_t i = 0; i < frames.size(); i++) {
            asset_cache::FBXSkeletonNodeData b{};
            b.name = names[i];
            b.anim_combined_matrix = {frames[i].data(), int64_t(frames[i].size())};
            bones.push_back(b);
        }
        std::vector<Float4> stored;
        for (const Float4& p : corners) stored.push_back({p.x, -p.z, p.y, 1});
        a.accumulated_indices_skin = int32_t(corners.size());
        a.skin_vertex_data = asset_cache::make_shared_array(std::move(stored));
        a.skin_color_data = asset_cache::make_shared_array(std::vector<Float4>(corners.size(), color));
        a.skin_weight_data = asset_cache::make_shared_array(std::vector<Float4>(corners.size(), weights));
        a.skin_index_data = asset_cache::make_shared_array(std::vector<Int4>(corners.size(), indices));
        a.serialized_fbx_skeleton_nodes = asset_cache::make_shared_array(bones);
    }
};

class Animation_Gl : public Simulator_Gl_Test {
protected:
    void SetUp() override {
        Simulator_Gl_Test::SetUp();
        if (HasFatalFailure()) return;
        Simulation_Settings_Block& st = ctx().settings;
        saved_voxels = st.num_voxels;
        saved_domain = st.domain;
        saved_timestep = st.mode_shading.timestep;
        st.num_voxels = {nx + 1, ny + 1, nz + 1};
        st.domain = {};
        st.domain.voxel_size = 1;
        st.mode_shading.timestep = 50;
        resize_volume_textures(ctx());
    }
    void TearDown() override {
        Simulation_Settings_Block& st = ctx().settings;
        st.has_animation = false;
        st.animation = nullptr;
        st.num_voxels = saved_voxels;
        st.domain = saved_domain;
        st.mode_shading.timestep = saved_timestep;
        resize_volume_textures(ctx());
        Simulator_Gl_Test::TearDown();
    }

    // Both halves of one frame's animation work at project time `time`.
    Field run(Animation_Data& a, double time) {
        Simulation_Settings_Block& st = ctx().settings;
        st.has_animation = true;
        st.animation = &a;
        do_update_animations(st, time);
        update_animation(ctx());
        return read_field(ctx());
    }

    std::array<int64_t, 3> saved_voxels{};
    Domain_Values saved_domain;
    float saved_timestep = 0;
};

TEST_F(Animation_Gl, StaticQuadWeightFallsByOneSixtyFourthPerVoxel) {
    // Every voxel of the plane holds one of its samples' weights, 1 + 1/64
    // less up to 0.71/64 for the sample's offset from the voxel centre.
    constexpr float sample_spread = 0.0115f;
    // Above columns on the coarse lattice (even x and y) the weight falls by
    // exactly 1/64 per voxel; elsewhere the last steps may be diagonal.
    constexpr float diagonal = 1.5f / 64.0f;
    // The coarse passes stand on even voxels: a surface on odd voxels must
    // spread as far as one on even voxels.
    for (int32_t plane : {2, 3}) {
        Rigid_Scene s(quad(float(plane) + 0.5f), translating({0, 0, 0, 0}, 1));
        const Field f = run(s.a, 0.5);
        for (int32_t z = 0; z < nz; z++) {
            const int32_t k = std::abs(z - plane);
            const float expected = 1.0f + 1.0f / 64.0f - float(k) / 64.0f;
            for (int32_t y = 0; y < ny; y++)
                for (int32_t x = 0; x < nx; x++) {
                    const float w = f.sdf[voxel(x, y, z) + 3];
                    const bool lattice = x % 2 == 0 && y % 2 == 0;
                    if (k > 64) {
                        ASSERT_EQ(w, 0.0f) << "plane " << plane << " at " << x << " " << y << " " << z;
                    } else if (expected > sample_spread + diagonal) {
                        ASSERT_LE(w, expected + 0.001f) << "plane " << plane << " at " << x << " " << y << " " << z;
                        ASSERT_GE(w, expected - sample_spread - (lattice ? 0.001f : diagonal))
                            << "plane " << plane << " at " << x << " " << y << " " << z;
                    }
                    ASSERT_EQ(f.sdf[voxel(x, y, z)], 0.0f) << "a static mesh has no velocity";
                }
        }
    }
}

TEST_F(Animation_Gl, TranslatingMeshCarriesItsDisplacementAsVelocity) {
    // Half a metre along x per frame, one frame per step.
    Rigid_Scene s(quad(2.5f), translating({0.5f, 0, 0, 0}));
    const Field f = run(s.a, 0.1);
    EXPECT_EQ(s.a.current_frame, 5);
    for (int32_t z : {2, 10, 40})
        for (int32_t y = 0; y < ny; y++)
            for (int32_t x = 0; x < nx; x++) {
                const float* v = &f.sdf[voxel(x, y, z)];
                ASSERT_NEAR(v[0], 0.5f, 0.002f) << x << " " << y << " " << z;
                ASSERT_EQ(v[1], 0.0f);
                ASSERT_EQ(v[2], 0.0f);
                ASSERT_GT(v[3], 0.0f);
            }
    // At time 0 both step times are 0: no velocity.
    Rigid_Scene still(quad(2.5f), translating({0.5f, 0, 0, 0}));
    const Field g = run(still.a, 0.0);
    EXPECT_EQ(g.sdf[voxel(3, 3, 2)], 0.0f);
    EXPECT_GT(g.sdf[voxel(3, 3, 2) + 3], 1.0f);
}

TEST_F(Animation_Gl, OneFullWeightBoneMatchesTheRigidMesh) {
    const std::vector<Float4> corners = quad(5.5f);
    const std::vector<Matrix> motion = translating({0.25f, 0.5f, 0, 0});
    Rigid_Scene rigid(corners, motion);
    const Field expected = run(rigid.a, 0.1);

    struct Case {
        const char* what;
        Float4 weights;
        Int4 indices;
    };
    // Bone indices outside the bones contribute nothing, whatever their
    // weight; the rest is renormalised.
    const Case cases[] = {
        {"one bone", {1, 0, 0, 0}, {0, -1, -1, -1}},
        {"unnormalised weight", {0.25f, 0, 0, 0}, {0, 0, 0, 0}},
        {"indices out of range", {0.5f, 0.25f, 0.25f, 0}, {0, 7, -3, 0}},
    };
    for (const Case& c : cases) {
        Skinned_Scene skinned(corners, {motion}, c.weights, c.indices);
        const Field got = run(skinned.a, 0.1);
        EXPECT_EQ(got.sdf, expected.sdf) << c.what;
        EXPECT_EQ(got.mask, expected.mask) << c.what;
    }
}

Matrix rows(const float (&r)[4][4]) { return asset_cache::matrix_from_rows(r); }

TEST_F(Animation_Gl, TwoBoneBlendMatchesTheCpuReference) {
    std::vector<Matrix> a_frames, b_frames;
    for (int f = 0; f < 10; f++) {
        const float t = float(f);
        a_frames.push_back(asset_cache::translation_matrix(0.25f * t, 0, 0));
        // A quarter turn about z, rising and drifting along y.
        const float r[4][4] = {{0, -1, 0, 0}, {1, 0, 0, 0.5f * t}, {0, 0, 1, 1 + 0.1f * t}, {0, 0, 0, 1}};
        b_frames.push_back(rows(r));
    }
    const std::vector<Float4> corners = {{1, 2, 3, 1}, {4, 1, 2, 1}, {2, 5, 1, 1}};
    // Weights 1 : 3 (normalised to 0.25, 0.75); red 0.5 against a
    // reference of 0.495 gives mask 1 a value of 0.5; mask 2 selects bone 0.
    Skinned_Scene s(corners, {a_frames, b_frames}, {1, 3, 0, 0}, {0, 1, -1, 9}, {0.5f, 0, 0, 0});
    asset_cache::Selection_Map bone0{{"bone0", true}};
    s.a.mask1_mode = graph::Animation_Mask_Mode::Vertex_Color_Red;
    s.a.mask1_ref_value = 0.495f;
    s.a.mask2_mode = graph::Animation_Mask_Mode::Skinned_Meshes;
    s.a.selected_skinned_mesh_masks2 = &bone0;
    s.a.mask3_mode = graph::Animation_Mask_Mode::Skinned_Meshes; // no selection
    s.a.mask4_mode = graph::Animation_Mask_Mode::Vertex_Color_Green;
    run(s.a, 0.1);

    const std::vector<Float4> records = read_buffer(ctx(), Sim_Buffer::Animation_Skin_Vertex_Data_Transformed, 12);
    auto apply = [](const Matrix& m, const Float4& p) {
        std::array<float, 3> out{};
        for (int r = 0; r < 3; r++) out[size_t(r)] = m.a[r][0] * p.x + m.a[r][1] * p.y + m.a[r][2] * p.z + m.a[r][3];
        return out;
    };
    std::array<std::array<float, 3>, 3> cur{};
    for (size_t k = 0; k < 3; k++) {
        // Frame 5 now, frame 4 one step earlier.
        const auto a_now = apply(a_frames[5], corners[k]), b_now = apply(b_frames[5], corners[k]);
        const auto a_then = apply(a_frames[4], corners[k]), b_then = apply(b_frames[4], corners[k]);
        const Float4& position = records[k * 4];
        const Float4& velocity = records[k * 4 + 1];
        const Float4& mask = records[k * 4 + 2];
        for (size_t i = 0; i < 3; i++) {
            cur[k][i] = 0.25f * a_now[i] + 0.75f * b_now[i];
            const float then = 0.25f * a_then[i] + 0.75f * b_then[i];
            EXPECT_NEAR((&position.x)[i], cur[k][i], 1e-5) << "corner " << k << " axis " << i;
            EXPECT_NEAR((&velocity.x)[i], cur[k][i] - then, 1e-5) << "corner " << k << " axis " << i;
        }
        EXPECT_NEAR(mask.x, 0.5f, 1e-3);
        EXPECT_NEAR(mask.y, 0.25f, 1e-6);
        EXPECT_EQ(mask.z, 0.0f);
        EXPECT_EQ(mask.w, 0.0f);
    }
    // The face normal, in the w of the first, second and fourth vectors.
    std::array<float, 3> e1{}, e2{};
    for (size_t i = 0; i < 3; i++) {
        e1[i] = cur[1][i] - cur[0][i];
        e2[i] = cur[2][i] - cur[0][i];
    }
    std::array<float, 3> n = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                              e1[0] * e2[1] - e1[1] * e2[0]};
    const float l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    EXPECT_NEAR(records[0].w, n[0] / l, 1e-5);
    EXPECT_NEAR(records[1].w, n[1] / l, 1e-5);
    EXPECT_NEAR(records[3].w, n[2] / l, 1e-5);
    EXPECT_NEAR(records[3].x, 0.2f + (n[2] / l + 1) * 0.4f, 1e-5);
}

TEST_F(Animation_Gl, VertexCacheGivesTheWholeFramePositionsAndTheirMotion) {
    // Four control points; frame 1 lies 1 m higher than frame 0.
    const std::vector<asset_cache::Float3> points = {{-4, -4, 2.5f}, {12, -4, 2.5f}, {12, 12, 2.5f}, {-4, 12, 2.5f}};
    std::vector<Float4> cache;
    for (float lift : {0.0f, 1.0f})
        for (const auto& p : points) cache.push_back({p.x, p.y, p.z + lift, 1});
    const std::vector<int32_t> indices = {0, 1, 2, 0, 2, 3};
    struct Case {
        const char* what;
        double time;
        int64_t point_count;
        float z;        // of every corner afterwards
        float velocity; // z displacement
    };
    const Case cases[] = {
        {"first frame", 0.0, 4, 2.5f, 1.0f},
        {"past the last frame: clamped, no motion", 0.2, 4, 3.5f, 0.0f},
        {"no control points: the static corners stay", 0.0, 0, 7.5f, 0.0f},
    };
    for (const Case& c : cases) {
        Rigid_Scene s(quad(7.5f), translating({0, 0, 0, 0}, 1));
        asset_cache::FBXMeshNodeData& node = (*s.a.serialized_fbx_mesh_nodes)[0];
        node.cache_type = 1;
        node.vertex_offset = 0;
        node.vertices = {const_cast<asset_cache::Float3*>(points.data()), c.point_count};
        node.vertices_cache = {cache.data(), int64_t(cache.size())};
        node.indices = {const_cast<int32_t*>(indices.data()), int64_t(indices.size())};
        run(s.a, c.time);
        const std::vector<Float4> records = read_buffer(ctx(), Sim_Buffer::Animation_Vertex_Data_Transformed, 24);
        for (size_t k = 0; k < 6; k++) {
            EXPECT_FLOAT_EQ(records[k * 4].z, c.z) << c.what << " corner " << k;
            EXPECT_FLOAT_EQ(records[k * 4 + 1].z, c.velocity) << c.what << " corner " << k;
        }
    }
}

// Texture reads into client memory while in scope: each one waits for the GPU.
int client_reads = 0;
decltype(epoxy_glGetTexImage) real_get_tex_image = nullptr;
decltype(epoxy_glGetTextureImage) real_get_texture_image = nullptr;
bool reading_into_client_memory() {
    GLint pack = 0;
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &pack);
    return pack == 0;
}
void EPOXY_CALLSPEC counting_get_tex_image(GLenum target, GLint level, GLenum format, GLenum type, void* pixels) {
    client_reads += reading_into_client_memory();
    real_get_tex_image(target, level, format, type, pixels);
}
void EPOXY_CALLSPEC counting_get_texture_image(GLuint texture, GLint level, GLenum format, GLenum type, GLsizei size,
                                               void* pixels) {
    client_reads += reading_into_client_memory();
    real_get_texture_image(texture, level, format, type, size, pixels);
}
struct Client_Read_Counter {
    // `counter`: a one-texel R32UI 1D texture.
    explicit Client_Read_Counter(GLuint counter) {
        // One read of each kind first resolves epoxy's entry points, which
        // can then be wrapped (a resolver would call the wrapper again).
        uint32_t value = 0;
        glGetTextureImage(counter, 0, GL_RED_INTEGER, GL_UNSIGNED_INT, sizeof value, &value);
        glBindTexture(GL_TEXTURE_1D, counter);
        glGetTexImage(GL_TEXTURE_1D, 0, GL_RED_INTEGER, GL_UNSIGNED_INT, &value);
        glBindTexture(GL_TEXTURE_1D, 0);
        client_reads = 0;
        real_get_tex_image = epoxy_glGetTexImage;
        real_get_texture_image = epoxy_glGetTextureImage;
        epoxy_glGetTexImage = counting_get_tex_image;
        epoxy_glGetTextureImage = counting_get_texture_image;
    }
    ~Client_Read_Counter() {
        epoxy_glGetTexImage = real_get_tex_image;
        epoxy_glGetTextureImage = real_get_texture_image;
    }
};

// The count of skipped triangles comes back a frame late, without the frame
// waiting for the GPU: the frame after the pass shows it.
TEST_F(Animation_Gl, OversizedTrianglesAreSkippedAndCountedUnlessTheLimitIsLifted) {
    // 180,000 square voxels: 900,000 samples, above the 200,000 limit.
    Rigid_Scene s({{-200, -200, 2.5f, 1}, {400, -200, 2.5f, 1}, {-200, 400, 2.5f, 1}}, translating({0, 0, 0, 0}, 1));
    run(s.a, 0.0); // clears what an earlier test left in the counter
    Field f = run(s.a, 0.0);
    EXPECT_EQ(ctx().settings.limited_triangles_readback, 1u);
    {
        Client_Read_Counter reads(
            GLuint(get_texture_chain_handle(ctx().textures[size_t(Texture_Name::Limited_Triangles_Counter)], 0)));
        Simulation_Settings_Block& st = ctx().settings;
        do_update_animations(st, 0.0);
        update_animation(ctx());
        EXPECT_EQ(client_reads, 0) << "the frame waits for the count";
    }
    EXPECT_EQ(ctx().settings.limited_triangles_readback, 1u);
    EXPECT_TRUE(std::all_of(f.sdf.begin(), f.sdf.end(), [](float v) { return v == 0.0f; }));

    s.a.no_voxel_scale_limit = true;
    run(s.a, 0.0);
    f = run(s.a, 0.0);
    EXPECT_EQ(ctx().settings.limited_triangles_readback, 0u);
    for (int32_t y = 0; y < ny; y++)
        for (int32_t x = 0; x < nx; x++) ASSERT_GT(f.sdf[voxel(x, y, 2) + 3], 1.0f) << x << " " << y;
}

TEST_F(Animation_Gl, TrianglesOfUnknownMeshesAddNothing) {
    const std::vector<Float4> first = {{-4, -4, 2.5f, 1}, {12, -4, 2.5f, 1}, {12, 12, 2.5f, 1}};
    Rigid_Scene alone(first, translating({0, 0, 0, 0}, 1));
    const Field expected = run(alone.a, 0.0);

    std::vector<Float4> corners = first;
    for (float z : {30.5f, 50.5f})
        for (const Float4& p : first) corners.push_back({p.x, p.y, z, 1});
    Rigid_Scene s(corners, translating({0, 0, 0, 0}, 1), {0, 0, 0, 1, 1, 1, -1, -1, -1});
    const Field got = run(s.a, 0.0);
    EXPECT_EQ(got.sdf, expected.sdf);
    EXPECT_EQ(got.mask, expected.mask);
}

TEST_F(Animation_Gl, WithoutAnimationNothingIsComputedOrDrawn) {
    Rigid_Scene s(quad(2.5f), translating({0.5f, 0, 0, 0}));
    run(s.a, 0.1);
    const Field before = read_field(ctx());
    const Matrix kept = (*s.a.matrix_data)[0];

    s.a.has_animation = false;
    do_update_animations(ctx().settings, 0.3);
    update_animation(ctx());
    EXPECT_EQ(s.a.current_frame, 5);
    EXPECT_EQ(std::memcmp(&(*s.a.matrix_data)[0], &kept, sizeof kept), 0);
    const Field after = read_field(ctx());
    EXPECT_EQ(after.sdf, before.sdf);
}

TEST_F(Animation_Gl, WithoutGeometryEverySlotIsCleared) {
    // What the flood of cleared volumes leaves, whatever the slots held.
    for (Texture_Name t : {Texture_Name::Animation_SDF_Velocity, Texture_Name::Animation_Mask})
        for (int64_t slot : {0, 1}) do_set_value(ctx(), t, slot, 0.5f);
    Animation_Data a = animation();
    run(a, 0.0);
    EXPECT_EQ(ctx().settings.limited_triangles_readback, 0u);
    std::vector<float> texels(size_t(nx) * ny * nz * 4);
    for (Texture_Name t : {Texture_Name::Animation_SDF_Velocity, Texture_Name::Animation_Mask})
        for (int64_t slot : {0, 1}) {
            get_texture_slot_data(ctx().textures[size_t(t)], slot,
                                  {reinterpret_cast<uint8_t*>(texels.data()), texels.size() * 4}, Texture_Format::RGBA,
                                  Texture_Type::Float);
            EXPECT_TRUE(std::all_of(texels.begin(), texels.end(), [](float v) { return v == 0.0f; }))
                << texture_name_text(t) << " slot " << slot;
        }
}

TEST_F(Animation_Gl, TheFrameUpdatesFirstAndVoxelisesAfterTheResets) {
    Simulator_Context& c = ctx();
    Rigid_Scene s(quad(2.5f), translating({0.5f, 0, 0, 0}));
    c.settings.has_animation = true;
    c.settings.animation = &s.a;
    c.settings.requests = {};
    c.settings.requests.hard_reset = true;
    c.exporting = true;
    Recording_Profiler recorder;
    c.profiler = recorder.interface();
    do_simulation(c, Draw_Mode::Export, 0.1);
    c.profiler = {};
    c.exporting = false;
    c.settings.requests = {};
    std::vector<std::string> begun;
    for (const Zone_Event& e : recorder.events)
        if (e.begin && (e.name.starts_with("Animation: Update") || e.name == "Sim: Init 3D Textures" ||
                        e.name == "Sim: Looping Cache and Blend"))
            begun.push_back(e.name);
    const std::vector<std::string> expected = {"Animation: Update Buffers + Interpolate", "Sim: Init 3D Textures",
                                               "Animation: Update Vertices + Render To Voxels + Jump flooding",
                                               "Sim: Looping Cache and Blend"};
    EXPECT_EQ(begun, expected);
    EXPECT_EQ(s.a.current_frame, 5);
    // The hard reset cleared the chains before the voxelisation drew into them.
    const Field f = read_field(c);
    EXPECT_GT(f.sdf[voxel(3, 3, 2) + 3], 1.0f);
}

} // namespace
