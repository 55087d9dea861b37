// The finishing passes of one viewport frame at 1280 x 720 on the headless
// context (llvmpipe here): the bloom levels, the post-process with and
// without bloom,
// the anti-aliasing pass (FXAA off: the marker-stripping copy; FXAA on over
// an image whose every pixel is a shape edge) and the secondary pass
// (defaults, and the palette search).

#include <benchmark/benchmark.h>

#include <epoxy/gl.h>

#include <memory>

#include "platform/platform.h"
#include "simulator/context.h"
#include "simulator/render_chain.h"
#include "simulator/render_postprocess.h"

namespace {

using namespace simulator;
using N = Texture_Name;

// Set up once and shared by the benchmarks below; null means no GL context, and they skip. Since
// settings persist, a benchmark that varies one either restores it or sets its own value before
// its loop.
Simulator_Context* postprocess_context() {
    static platform::Headless_Gl gl;
    static bool ready = platform::headless_gl_create(gl, false, nullptr);
    if (!ready) return nullptr;
    static std::unique_ptr<Simulator_Context> ctx;
    if (ctx) return ctx.get();
    base::context().logger.lowest_level = base::Logger_Level::Fatal;
    ctx = std::make_unique<Simulator_Context>();
    ctx->shader_base_path = "/nonexistent-shader-root";
    Context_Options options;
    options.emission_capacity = 4096;
    options.only_programs = {Program_Type::Init,          Program_Type::Init2D,
                             Program_Type::Vorticles_Init, Program_Type::Particles_Init,
                             Program_Type::Bloom_Select_Color, Program_Type::Bloom_H_Blur,
                             Program_Type::Bloom_V_Blur,  Program_Type::Raytrace_Postprocess,
                             Program_Type::Raytrace_Postprocess_FXAA, Program_Type::Raytrace_Postprocess_Sec};
    init_context(*ctx, options);
    ctx->settings.image_size = {1280, 720};
    // Sizes the render textures from image_size, so it comes after that assignment and before the
    // clears below, which need the storage to exist.
    resize_render_textures(*ctx, Draw_Mode::Raytracer);
    Postprocess_Values& p = ctx->settings.render_values.postprocess;
    p.hdr_tonemapping_mode = 8;
    p.exposure = 1;
    p.real_gamma = 2.2f;
    p.bloom_intensity = 1;
    p.bloom_radius = 0.5f;
    Secondary_Postprocess_Values& s = ctx->settings.render_values.secondary;
    s.quantization_RGB = s.quantization_Hue = s.quantization_Value = s.quantization_Saturation = 64;
    s.pixel_size = 8;
    s.vignette_width = 300;
    s.remap_ramp = 1;
    s.remap_dither_size = 4;
    const float grey[4] = {0.5f, 0.4f, 0.3f, 1.7f};
    // Fills slots 0 and 1 of both chains, so a pass finds the same flat colour whichever of the
    // two it starts from. The image is uniform, so its content adds no variation between pixels.
    for (N n : {N::Render, N::Render_Final})
        for (int64_t slot : {0, 1})
            glClearTexImage(GLuint(get_texture_chain_handle(ctx->textures[size_t(n)], slot)), 0, GL_RGBA, GL_FLOAT,
                            grey);
    return ctx.get();
}

// Called once, after the loop, when the iteration count is final. The items are pixels: 1280 × 720
// = 921,600 per iteration. The glFinish inside each loop does the timing work; this one finds
// nothing left to wait for.
void finish(benchmark::State& state) {
    glFinish();
    state.SetItemsProcessed(state.iterations() * 1280 * 720);
}

void BM_Postprocess_Bloom(benchmark::State& state) {
    Simulator_Context* ctx = postprocess_context();
    if (!ctx) return state.SkipWithError("no OpenGL context");
    for (auto _ : state) {
        // Runs with the intensity of 1 from the set-up, which the tonemap benchmark puts back
        // after changing it.
        do_bloom(*ctx, N::Render, 0);
        glFinish();
    }
    finish(state);
}
BENCHMARK(BM_Postprocess_Bloom)->Unit(benchmark::kMillisecond)->UseRealTime();

// Argument: the bloom intensity (0: no upsampling of the levels).
void BM_Postprocess_Tonemap(benchmark::State& state) {
    Simulator_Context* ctx = postprocess_context();
    if (!ctx) return state.SkipWithError("no OpenGL context");
    // The argument is 0 or 1 and goes straight into the shared settings, where it would otherwise
    // stay after this run.
    ctx->settings.render_values.postprocess.bloom_intensity = float(state.range(0));
    for (auto _ : state) {
        do_raymarch_postprocess(*ctx, {N::Render, 0}, N::Render_Final, {1280, 720}, {0.5f, 0.5f});
        glFinish();
    }
    // Restores the set-up's value, so results don't depend on the order or the filter the
    // benchmarks are run with.
    ctx->settings.render_values.postprocess.bloom_intensity = 1;
    finish(state);
}
BENCHMARK(BM_Postprocess_Tonemap)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Postprocess_Antialiasing(benchmark::State& state) {
    Simulator_Context* ctx = postprocess_context();
    if (!ctx) return state.SkipWithError("no OpenGL context");
    // Not restored afterwards: the two registered runs, 0 for off and 1 for on, each set it before
    // their loop.
    ctx->settings.render_values.enable_fxaa = state.range(0) != 0;
    for (auto _ : state) {
        // Export flag on over unmarked pixels: every pixel is an edge.
        do_raymarch_sdf_postprocess(*ctx, N::Render_Final, 0, 1, {0.5f, 0.5f}, true);
        glFinish();
    }
    finish(state);
}
BENCHMARK(BM_Postprocess_Antialiasing)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Postprocess_Secondary(benchmark::State& state) {
    Simulator_Context* ctx = postprocess_context();
    if (!ctx) return state.SkipWithError("no OpenGL context");
    // The style is the only secondary setting that differs between the runs; pixel size, vignette
    // and quantisation keep the set-up's values.
    ctx->settings.render_values.secondary.remap_style = int32_t(state.range(0));
    for (auto _ : state) {
        do_raymarch_postprocess_secondary(*ctx, N::Render_Final, true);
        glFinish();
    }
    finish(state);
}
// Argument 0 is the run with the default style, argument 2 the one with the palette search.
BENCHMARK(BM_Postprocess_Secondary)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
