// The image export's own share of an exported frame on the headless context
// (llvmpipe here): packing one 1024 x 1024 render into an output image, and
// writing a 1024 x 1024 output image as PNG, TGA and EXR (read-back
// included) into /tmp.

#include <benchmark/benchmark.h>

#include <epoxy/gl.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/export/export_image_frame.h"
#include "platform/platform.h"
#include "simulator/context.h"

namespace {

using namespace simulator;
constexpr int32_t side = 1024;

struct Bench_State {
    std::unique_ptr<Simulator_Context> ctx;
    Texture_Swap_Chain render{};
    app::Output_Image image;
};

// Builds the shared fixture on the first call and hands the same one to both benchmarks. The GL
// context is constructed before the state that uses it, so it is also destroyed after it. A failed
// context is not tried again: later calls return null too, and the callers must check for that.
Bench_State* bench_state() {
    static platform::Headless_Gl gl;
    static bool ready = platform::headless_gl_create(gl, false, nullptr);
    if (!ready) return nullptr;
    static Bench_State state;
    // A set context marks the fixture as already built.
    if (state.ctx) return &state;
    base::context().logger.lowest_level = base::Logger_Level::Fatal;
    state.ctx = std::make_unique<Simulator_Context>();
    // With no folder at this path, the built-in shader texts are the ones measured.
    state.ctx->shader_base_path = "/nonexistent-shader-root";
    Context_Options options;
    options.emission_capacity = 4096;
    options.only_programs = {Program_Type::Init, Program_Type::Init2D, Program_Type::Image_Pack,
                             Program_Type::Vorticles_Init, Program_Type::Particles_Init};
    init_context(*state.ctx, options);
    state.render = make_texture_chain(Texture_Name::External, Internal_Texture_Format::RGBA16F, side, side, 0,
                                      Swap_Chain_Size::Triple, true, Texture_Addressing_Mode::Border, false);
    // A smooth picture with some detail, as a render has; flat images
    // would flatter the PNG compressor.
    std::vector<float> pixels;
    pixels.reserve(size_t(side) * side * 4);
    // Rows are the outer loop because the upload below reads the pixels row by row. The third
    // channel repeats every 256 pixels: x = 300, y = 0 gives (300 & 255) / 255 = 44 / 255.
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            for (float v : {0.5f + 0.5f * std::sin(x * 0.05f), 0.5f + 0.5f * std::cos(y * 0.03f),
                            float((x ^ y) & 255) / 255.0f, 1.0f})
                pixels.push_back(v);
    glTextureSubImage2D(GLuint(state.render.current_handle), 0, 0, 0, side, side, GL_RGBA, GL_FLOAT, pixels.data());
    state.image.connected = {true, true, true, true};
    app::init_output_texture(*state.ctx, state.image, side, side);
    app::Image_Copy copy;
    copy.output_image = &state.image;
    // Packs the picture once here, so that the write benchmark has an image to save even when a
    // filter leaves the copy benchmark out.
    app::copy_image(*state.ctx, state.render, copy, {0, 1, 2, 3}, {side, side});
    // Finishes the upload and the packing now, or their cost could fall into the first timed
    // iteration.
    glFinish();
    return &state;
}

void BM_Copy_Image(benchmark::State& st) {
    Bench_State* s = bench_state();
    if (!s) {
        st.SkipWithError("no headless OpenGL context");
        return;
    }
    app::Image_Copy copy;
    copy.output_image = &s->image;
    for (auto _ : st) {
        app::copy_image(*s->ctx, s->render, copy, {0, 1, 2, 3}, {side, side});
        // GL calls may return before their work is done; without this wait the loop could time
        // little more than issuing them.
        glFinish();
    }
}
BENCHMARK(BM_Copy_Image)->Unit(benchmark::kMillisecond);

void BM_Write_Image(benchmark::State& st, const char* extension) {
    Bench_State* s = bench_state();
    if (!s) {
        st.SkipWithError("no headless OpenGL context");
        return;
    }
    const std::string path = std::string("/tmp/mv-bench-export") + extension;
    for (auto _ : st)
        if (!app::write_image(path, s->image, 4)) st.SkipWithError("the write failed");
    // Removed after the loop, outside the timing; until then the iterations reuse one path.
    std::remove(path.c_str());
}
BENCHMARK_CAPTURE(BM_Write_Image, png, ".png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Write_Image, tga, ".tga")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Write_Image, exr, ".exr")->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
