// Milliseconds per lighting frame on a 64^3 ball of smoke on the headless
// context: the whole lighting and scattering sequence (occlusion mips, one
// directional and one point light, scattering mips with the shape
// injection and the bloom of the mips), and the level-0 conversion alone
// in both flavours. The lighting rows run at the multipliers of the High,
// Medium and Low qualities, the light passes balanced (the CPU driver's
// threads taking their work from a counter) and the small grids' passes in
// groups shaped for the threads, and both plain.

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cmath>
#include <memory>
#include <vector>

#include "platform/platform.h"
#include "simulator/context.h"
#include "simulator/render_lighting.h"

namespace {

using namespace simulator;
using N = Texture_Name;
using P = Program_Type;

constexpr int32_t side = 64;

Simulator_Context* shared_context() {
    static platform::Headless_Gl gl;
    static bool ready = platform::headless_gl_create(gl, false, nullptr);
    if (!ready) return nullptr;
    static std::unique_ptr<Simulator_Context> ctx;
    if (ctx) return ctx.get();
    base::context().logger.lowest_level = base::Logger_Level::Fatal;
    ctx = std::make_unique<Simulator_Context>();
    ctx->shader_base_path = "/nonexistent-shader-root";
    Context_Options o;
    o.emission_capacity = 4096;
    o.only_programs = {P::Init,         P::Init2D,           P::Copy,         P::Copy3D,
                       P::Vorticles_Init, P::Particles_Render, P::Particles_Init, P::Mip_Reduction_Convert,
                       P::Mip_Reduction, P::Mip_Inject_Colliders, P::Mip_X_Blur, P::Mip_Y_Blur,
                       P::Mip_Z_Blur,   P::Mip_Mixing,       P::Lighting_Simple};
    init_context(*ctx, o);
    Simulator_Context& c = *ctx;
    c.settings.num_voxels = {side + 1, side + 1, side + 1};
    resize_volume_textures(c);

    std::vector<float> voxels(size_t(side) * side * side * 4);
    for (int z = 0; z < side; z++)
        for (int y = 0; y < side; y++)
            for (int x = 0; x < side; x++) {
                size_t i = ((size_t(z) * side + size_t(y)) * side + size_t(x)) * 4;
                float r = std::sqrt(float((x - 32) * (x - 32) + (y - 32) * (y - 32) + (z - 32) * (z - 32)));
                voxels[i] = r < 24 ? 0.5f * (1 - r / 24) : 0.0f;
                voxels[i + 1] = r < 8 ? 1.0f : 0.0f;
                voxels[i + 3] = r < 6 ? 0.5f : 0.0f;
            }
    const Texture_Swap_Chain& adv = c.textures[size_t(N::Advection)];
    glBindTexture(GL_TEXTURE_3D, GLuint(get_texture_chain_handle(adv, 1)));
    glTexSubImage3D(GL_TEXTURE_3D, 0, 0, 0, 0, side, side, side, GL_RGBA, GL_FLOAT, voxels.data());

    Simulation_Settings_Block& s = c.settings;
    s.shading.cam_f = {0, 1, 0};
    s.shading.cam_pos = {0, -100, 0};
    s.shading.flames_coloring_source = 1;
    s.shading.flames_Ramp_color = {1, 0.5f, 0.2f, 1};
    s.shading.flames_remap_max = 1;
    s.shading.flames_remap_ramp = 1;
    s.shading.flames_masking_by_flames = 1;
    Lighting_Settings& l = s.lighting;
    l.shading_present = true;
    l.direct_contribution_scattering = 50;
    l.max_shadow_density = 1.001f;
    l.mopf_octaves = 2;
    l.mopf_contribution = 50;
    l.scattering_radius = 2.5f;
    l.scattering_attenuation = 0.2f;
    l.scattering_occlusion = 1;
    Light_Data sun;
    sun.type = Light_Type::Directional;
    sun.directional = {30, 40, 2.0f, {1, 1, 1}, 0};
    Light_Data bulb;
    bulb.type = Light_Type::Point;
    bulb.point = {{10, 10, 40}, 3.0f, 1.0f, {1, 0.6f, 0.3f}};
    l.lights = {sun, bulb};
    return ctx.get();
}

void BM_Lighting_And_Scattering(benchmark::State& state) {
    Simulator_Context* c = shared_context();
    if (!c) {
        state.SkipWithError("no headless OpenGL 4.5 context");
        return;
    }
    c->settings.lighting.lighting_quality_multiplier = int32_t(state.range(0));
    // balanced:0 runs the light passes as plain grids on the CPU driver, and
    // the mips, blurs and mixing in the table's 8 x 8 x 8 groups.
    const int32_t threads = c->balanced_threads;
    c->balanced_threads = state.range(1) ? threads : 0;
    for (auto _ : state) {
        do_lighting_and_scattering(*c, Lighting_Options{});
        glFinish();
    }
    c->balanced_threads = threads;
    state.SetLabel("lighting multiplier " + std::to_string(state.range(0)));
}
BENCHMARK(BM_Lighting_And_Scattering)
    ->ArgsProduct({{1, 2, 4}, {1, 0}})
    ->ArgNames({"multiplier", "balanced"})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

void BM_Mip0(benchmark::State& state) {
    Simulator_Context* c = shared_context();
    if (!c) {
        state.SkipWithError("no headless OpenGL 4.5 context");
        return;
    }
    const bool occlusion = state.range(0) != 0;
    for (auto _ : state) {
        do_mip0(*c, occlusion, false, false);
        glFinish();
    }
    state.SetLabel(occlusion ? "occlusion" : "scattering");
}
BENCHMARK(BM_Mip0)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

BENCHMARK_MAIN();
