// Imported animation on llvmpipe: one frame's voxelisation (both halves:
// matrices and uploads, then the vertex passes, the triangle scatter and the
// jump flood) of a moving sphere of 1,024 triangles, 20 voxels in radius, at
// 64³, rigid and skinned to two bones; and the jump flood alone over an
// empty volume (what every frame with an Import node pays).

#include <benchmark/benchmark.h>

#include <epoxy/gl.h>

#include <cmath>
#include <memory>
#include <vector>

#include "asset_cache/animation_asset.h"
#include "platform/platform.h"
#include "simulator/context.h"
#include "simulator/simulator_animation.h"

namespace {

using namespace simulator;
using asset_cache::Float4;
using asset_cache::Matrix;

constexpr int64_t n = 64;

// The function statics make this a single attempt: a failure is remembered and later calls return
// false at once. The static gl object keeps the context for the whole process. Benchmarks call
// this before animation_context(), which issues GL calls.
bool ensure_gl() {
    static platform::Headless_Gl gl;
    static bool ready = platform::headless_gl_create(gl, false, nullptr);
    return ready;
}

// Builds the simulator context on first use and hands the same one to the three benchmarks below.
// Settings changed by one are therefore still there for the next, which is why they clear the
// animation fields when they finish.
Simulator_Context& animation_context() {
    static std::unique_ptr<Simulator_Context> ctx;
    if (!ctx) {
        base::context().logger.lowest_level = base::Logger_Level::Fatal;
        ctx = std::make_unique<Simulator_Context>();
        ctx->shader_base_path = "/nonexistent-shader-root";
        Context_Options options;
        options.emission_capacity = 4096;
        // Limits start-up to the programs these benchmarks and the initialisation need. A pass
        // that starts to use another program needs it added here.
        options.only_programs = {Program_Type::Init,
                                 Program_Type::Copy3D,
                                 Program_Type::Vorticles_Init,
                                 Program_Type::Particles_Init,
                                 Program_Type::Animation_Reset_Vertex,
                                 Program_Type::Animation_Blend_Vertex,
                                 Program_Type::Animation_Transform_Vertex,
                                 Program_Type::Animation_Skin_Vertex,
                                 Program_Type::Animation_Render_Triangles,
                                 Program_Type::Animation_Mask_Expand,
                                 Program_Type::Animation_Expand};
        init_context(*ctx, options);
        // Set before resize_volume_textures, which sizes the textures from it. With n = 64 this is
        // 65 per axis, and a voxel size of 1/64 m makes 64 voxels span one metre, so the sphere
        // centre at 0.5 m lies in the middle.
        ctx->settings.num_voxels = {n + 1, n + 1, n + 1};
        ctx->settings.domain.voxel_size = 1.0f / 64.0f;
        ctx->settings.mode_shading.timestep = 50;
        resize_volume_textures(*ctx);
    }
    return *ctx;
}

// Corners of a UV sphere around the domain centre (metres), three per
// triangle.
std::vector<Float4> sphere_corners() {
    // 16 rings × 32 segments × 2 triangles = 1,024 triangles, or 3,072 corners. The radius of
    // 20/64 m is 20 voxels at this voxel size.
    const int rings = 16, segments = 32;
    const float r = 20.0f / 64.0f, c = 0.5f;
    auto point = [&](int i, int j) {
        const float theta = float(M_PI) * float(i) / float(rings), phi = 2 * float(M_PI) * float(j) / float(segments);
        return Float4{c + r * std::sin(theta) * std::cos(phi), c + r * std::sin(theta) * std::sin(phi),
                      c + r * std::cos(theta), 1};
    };
    std::vector<Float4> out;
    for (int i = 0; i < rings; i++)
        for (int j = 0; j < segments; j++) {
            // The four corners of one patch, split along the diagonal a–e. At the poles two
            // corners of a patch coincide, so one of its two triangles has practically no area;
            // these still count among the 1,024.
            const Float4 a = point(i, j), b = point(i + 1, j), d = point(i, j + 1), e = point(i + 1, j + 1);
            for (const Float4& p : {a, b, e, a, e, d}) out.push_back(p);
        }
    return out;
}

// Owns the data that the animation points into. The node entries keep a raw pointer and length for
// frames, so that vector is filled first and must not grow afterwards. The scene must also outlive
// any use of ctx.settings.animation, which run_frames points at the member a.
struct Bench_Scene {
    std::vector<Matrix> frames;
    std::vector<asset_cache::FBXMeshNodeData> meshes;
    std::vector<asset_cache::FBXSkeletonNodeData> bones;
    asset_cache::Animation_Data a;

    explicit Bench_Scene(bool skinned) {
        // One matrix per animation frame, 0.002 m further along x each time: frame 0 stays in
        // place and frame 99 is moved by 0.198 m. 100 frames at 50 per second match the two-second
        // length below.
        for (int f = 0; f < 100; f++) frames.push_back(asset_cache::translation_matrix(0.002f * float(f), 0, 0));
        a.has_animation = true;
        a.scale = 100;
        a.master_scale = graph::Master_Scale::X_1;
        a.scaleFactor = 1;
        a.replay_speed = 100;
        a.frame_rate = 50;
        a.original_fps = 50;
        a.animation_length_in_seconds = 2;
        a.loop_animation = true;
        std::vector<Float4> corners = sphere_corners();
        // Taken before the corners are moved into the shared array, since the vector's size can't
        // be relied on after the move.
        const size_t count = corners.size();
        if (skinned) {
            // Both bones follow the same matrices. With weights of one half each the blend is 0.5
            // M + 0.5 M = M, so the skinned sphere makes the rigid one's movement while still
            // paying for two bones per corner.
            for (const char* name : {"bone0", "bone1"}) {
                asset_cache::FBXSkeletonNodeData b{};
                b.name = name;
                b.anim_combined_matrix = {frames.data(), int64_t(frames.size())};
                bones.push_back(b);
            }
            // Stores the skinned corners turned a quarter about the x axis, unlike the rigid ones:
            // the centre (0.5, 0.5, 0.5) becomes (0.5, -0.5, 0.5).
            for (Float4& p : corners) p = {p.x, -p.z, p.y, 1};
            a.accumulated_indices_skin = int32_t(count);
            a.skin_vertex_data = asset_cache::make_shared_array(std::move(corners));
            a.skin_color_data = asset_cache::make_shared_array(std::vector<Float4>(count));
            a.skin_weight_data = asset_cache::make_shared_array(std::vector<Float4>(count, {0.5f, 0.5f, 0, 0}));
            // Indices run parallel to the weights: bones 0 and 1 carry one half each, and the two
            // slots with index -1 have weight 0.
            a.skin_index_data = asset_cache::make_shared_array(std::vector<asset_cache::Int4>(count, {0, 1, -1, -1}));
        } else {
            asset_cache::FBXMeshNodeData m{};
            m.name = "sphere";
            m.anim_world_matrix = {frames.data(), int64_t(frames.size())};
            meshes.push_back(m);
            a.accumulated_indices_no_skin = int32_t(count);
            a.vertex_data = asset_cache::make_shared_array(std::move(corners));
            a.color_data = asset_cache::make_shared_array(std::vector<Float4>(count));
            // One index per corner, all 0, because the rigid scene has a single mesh node and so a
            // single row of matrices.
            a.matrix_index = asset_cache::make_shared_array(std::vector<int32_t>(count, 0));
        }
        a.serialized_fbx_mesh_nodes = asset_cache::make_shared_array(meshes);
        a.serialized_fbx_skeleton_nodes = asset_cache::make_shared_array(bones);
    }
};

// Times whole frames for either scene. Each frame first calls do_update_animations for the current
// time and then update_animation, which works from those settings. glFinish makes the measured
// time include the rendering, not just the queuing of commands.
void run_frames(benchmark::State& state, Bench_Scene& scene) {
    Simulator_Context& ctx = animation_context();
    ctx.settings.has_animation = true;
    ctx.settings.animation = &scene.a;
    double time = 0;
    // llvmpipe compiles a kernel's machine code at its first dispatch.
    do_update_animations(ctx.settings, time);
    update_animation(ctx);
    glFinish();
    for (auto _ : state) {
        // 0.02 s is one frame at 50 per second, so successive iterations see a moving sphere
        // rather than the same pose. The two-second clip is passed after 100 iterations, hence
        // loop_animation in the scene.
        time += 0.02;
        do_update_animations(ctx.settings, time);
        update_animation(ctx);
        glFinish();
    }
    // The context is static and outlives the scene, which is a local of the calling benchmark.
    // Without this reset the next user would hold a dangling pointer.
    ctx.settings.has_animation = false;
    ctx.settings.animation = nullptr;
}

void BM_Animation_Frame_Rigid(benchmark::State& state) {
    if (!ensure_gl()) return state.SkipWithError("no headless OpenGL 4.5 context");
    Bench_Scene scene(false);
    run_frames(state, scene);
}
// Wall time is what counts here: llvmpipe rasterises on worker threads, whose work the main
// thread's CPU time leaves out.
BENCHMARK(BM_Animation_Frame_Rigid)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Animation_Frame_Skinned(benchmark::State& state) {
    if (!ensure_gl()) return state.SkipWithError("no headless OpenGL 4.5 context");
    Bench_Scene scene(true);
    run_frames(state, scene);
}
BENCHMARK(BM_Animation_Frame_Skinned)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Animation_Frame_Empty(benchmark::State& state) {
    if (!ensure_gl()) return state.SkipWithError("no headless OpenGL 4.5 context");
    asset_cache::Animation_Data empty;
    // Turns the animation path on with no vertices or nodes supplied, so the cost left is what
    // does not depend on geometry. Time never advances, and do_update_animations is not called.
    empty.has_animation = true;
    Simulator_Context& ctx = animation_context();
    ctx.settings.has_animation = true;
    ctx.settings.animation = &empty;
    update_animation(ctx);
    glFinish();
    for (auto _ : state) {
        update_animation(ctx);
        glFinish();
    }
    // Clears the pointer to the local variable empty before it goes out of scope, since the
    // context lives on.
    ctx.settings.has_animation = false;
    ctx.settings.animation = nullptr;
}
BENCHMARK(BM_Animation_Frame_Empty)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
