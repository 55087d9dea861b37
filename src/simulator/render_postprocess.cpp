/*
 * Finishes a raymarched image in compute passes: a pyramid of blurred bloom levels, a grading pass
 * that samples them, an edge anti-aliasing pass and a stylising pass. Bloom leaves its result in
 * slot 0 of six textures, so while its intensity is above 0 it has to run before the grading pass
 * of the same frame. The last two passes stay inside one texture chain, reading one slot and
 * writing another. Settings become defines that choose a program build, and uniforms belong to a
 * build, so every function here selects the build first and uploads afterwards.
 */
#include "simulator/render_postprocess.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <epoxy/gl.h>

#include "base/context.h"
#include "simulator/profiler.h"
#include "simulator/step_variants.h"

namespace simulator {

namespace {

using N = Texture_Name;
using P = Program_Type;

// Ordered from the first level to the last: do_bloom makes each entry from the one before it and
// sends the index as the "level" uniform. Its loop runs to 6, so the array and the loop bound have
// to change together.
constexpr Texture_Name bloom_levels[] = {N::Render_Bloom0, N::Render_Bloom1, N::Render_Bloom2,
                                         N::Render_Bloom3, N::Render_Bloom4, N::Render_Bloom5};

// The size comes from the texture as allocated, not from the settings, so each bloom dispatch
// covers just its own level.
Int3 chain_size(const Simulator_Context& ctx, Texture_Name name) {
    const auto& s = ctx.textures[size_t(name)].size;
    return {int32_t(s[0]), int32_t(s[1]), 0};
}

Int3 image_size(const Simulator_Context& ctx) {
    return {int32_t(ctx.settings.image_size[0]), int32_t(ctx.settings.image_size[1]), 0};
}

// A bloom pass from `in` to `out`. Its build reads `in` as an image (the
// same values as its texel fetches, about half their cost on the CPU
// driver) where the texture's storage has an image format; chosen with
// use_bloom_build before the pass's uniforms, which each build keeps.
struct Bloom_Pass {
    Program_Type program;
    Texture_Ref in;
    bool reads_image;
};

// Empty defines mean that the storage of `in` has no image format; reads_image is then false and
// `pass` binds the texture for sampling only. The chosen build stays current for the program, so
// dispatch the result before selecting a build of the same program for another input.
Bloom_Pass use_bloom_build(Simulator_Context& ctx, Program_Type program, Texture_Ref in) {
    const Image_Read reads[] = {{"SOURCE_FORMAT", in}};
    const std::string defines = image_read_defines(ctx, reads);
    use_step_variant(ctx, program, defines);
    return {program, in, !defines.empty()};
}

void pass(Simulator_Context& ctx, const Bloom_Pass& p, Texture_Ref out, Int3 size) {
    const Texture_Ref sampled[] = {p.in};
    const Texture_Ref images[] = {out};
    bind_textures(ctx, sampled, images);
    const Image_Read reads[] = {{"SOURCE_FORMAT", p.in}};
    if (p.reads_image) bind_image_reads(ctx, reads, 1);
    dispatch_compute(ctx, p.program, size, Gpu_Writes::Images);
}

} // namespace

// Works as a chain: level k is selected from the finished level k - 1, and only level 0 reads the
// caller's source. Within a level, slot 0 takes the selection, the horizontal blur goes from slot
// 0 to slot 1 and the vertical one back to slot 0. For k = 2 the input is Render_Bloom1 slot 0 and
// the result ends in Render_Bloom2 slot 0.
void do_bloom(Simulator_Context& ctx, Texture_Name source, int64_t slot) {
    const Postprocess_Values& v = ctx.settings.render_values.postprocess;
    // The negated comparison also returns for a NaN intensity, which a plain "<= 0" would let
    // through.
    if (!(v.bloom_intensity > 0)) return;
    Profile_Zone zone(ctx.profiler, "Render: Bloom", MV_HERE);
    // The source may just have been written by image stores. Both bits are needed because the
    // first selection reads it either by texture fetch or as an image, depending on its build.
    memory_barrier(ctx, GL_TEXTURE_FETCH_BARRIER_BIT | GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
    Texture_Ref input{source, slot};
    for (int32_t k = 0; k < 6; k++) {
        const Texture_Name level = bloom_levels[k];
        const Int3 size = chain_size(ctx, level);
        const Bloom_Pass select = use_bloom_build(ctx, P::Bloom_Select_Color, input);
        // Uploaded for every level: the caller's source and the bloom levels may differ in storage
        // format and so use different builds, each with its own uniform values.
        set_uniform_i32(ctx, P::Bloom_Select_Color, "frame_oddness", v.frame_oddness);
        set_uniform_i32(ctx, P::Bloom_Select_Color, "level", k);
        pass(ctx, select, {level, 0}, size);
        pass(ctx, use_bloom_build(ctx, P::Bloom_H_Blur, {level, 0}), {level, 1}, size);
        pass(ctx, use_bloom_build(ctx, P::Bloom_V_Blur, {level, 1}), {level, 0}, size);
        // The next level starts from the blurred result, so the blur widens from level to level.
        input = {level, 0};
    }
}

void do_raymarch_postprocess(Simulator_Context& ctx, Texture_Ref source, Texture_Name destination,
                             Vec2 image_size, Vec2 camera_pixel_offset) {
    Profile_Zone zone(ctx.profiler, "Render: Raymarch Postprocess", MV_HERE);
    const Postprocess_Values& v = ctx.settings.render_values.postprocess;
    constexpr P p = P::Raytrace_Postprocess;
    // The build of this reconstruction and bloom (before the uniforms: each
    // build keeps its own): the CPU driver would run the others' code under
    // a mask for every pixel.
    use_step_variant(ctx, p,
                     base::format("#define CHECKERBOARD %d\n#define BLOOM %d\n", v.checkerboard_rendering ? 1 : 0,
                                  v.bloom_intensity > 0 ? 1 : 0));
    set_uniform_i32(ctx, p, "hdr_tonemapping_mode", v.hdr_tonemapping_mode);
    set_uniform_f32(ctx, p, "exposure", v.exposure);
    set_uniform_f32(ctx, p, "real_gamma", v.real_gamma);
    set_uniform_f32(ctx, p, "color_vibrance", v.color_vibrance);
    set_uniform_bool(ctx, p, "checkerboard_rendering", v.checkerboard_rendering);
    set_uniform_f32(ctx, p, "bloom_intensity", v.bloom_intensity);
    set_uniform_f32(ctx, p, "bloom_radius", v.bloom_radius);
    set_uniform_f32(ctx, p, "brightness", v.brightness);
    set_uniform_f32(ctx, p, "contrast", v.contrast);
    set_uniform_f32(ctx, p, "saturation", v.saturation);
    set_uniform_i32(ctx, p, "frame_oddness", v.frame_oddness);
    set_uniform_vec2(ctx, p, "image_size", image_size);
    set_uniform_vec2(ctx, p, "camera_pixel_offset", camera_pixel_offset);
    // The bloom levels are bound even at zero intensity, when do_bloom has returned early and they
    // still hold older contents. The build with BLOOM 0 is the one selected in that case.
    const Texture_Ref sampled[] = {source,
                                   {N::Render_Bloom0, 0},
                                   {N::Render_Bloom1, 0},
                                   {N::Render_Bloom2, 0},
                                   {N::Render_Bloom3, 0},
                                   {N::Render_Bloom4, 0},
                                   {N::Render_Bloom5, 0}};
    const Texture_Ref images[] = {{destination, 0}};
    bind_textures(ctx, sampled, images);
    // A fractional size is cut towards zero for the dispatch while the uniform keeps the fraction:
    // 960.5 runs 960 columns.
    dispatch_compute(ctx, p, {int32_t(image_size[0]), int32_t(image_size[1]), 0}, Gpu_Writes::Images);
}

void do_raymarch_sdf_postprocess(Simulator_Context& ctx, Texture_Name chain, int64_t source_slot,
                                 int64_t destination_slot, Vec2 camera_pixel_offset, bool enable_fxaa_export) {
    Profile_Zone zone(ctx.profiler, "Render: Raymarch SDF FXAA Postprocess", MV_HERE);
    const Simulation_Settings_Block& s = ctx.settings;
    constexpr P p = P::Raytrace_Postprocess_FXAA;
    // The build of these gates (before the uniforms: each build keeps its
    // own); without the anti-aliasing it is a plain copy.
    const std::string gates =
        base::format("#define FXAA %d\n#define FXAA_EXPORT %d\n#define SDF_RASTER %d\n",
                     s.render_values.enable_fxaa ? 1 : 0, enable_fxaa_export ? 1 : 0, s.render_chain.has_mesh ? 1 : 0);
    // Prepares one build completely, uniforms and bindings included, because nothing uploaded to
    // one build carries over to the next. It does not dispatch. The result is false when the
    // program is left with variant key 0, that is, without the requested build, and the caller
    // then has to take the one-dispatch path.
    auto run = [&](const std::string& defines) {
        use_step_variant(ctx, p, gates + defines);
        set_uniform_vec2(ctx, p, "camera_pixel_offset", camera_pixel_offset);
        set_uniform_bool(ctx, p, "enable_fxaa", s.render_values.enable_fxaa);
        set_uniform_bool(ctx, p, "enable_fxaa_export", enable_fxaa_export);
        // Rounded to the nearest whole factor: 1.4 is sent as 1 and 1.5 as 2.
        set_uniform_f32(ctx, p, "upscale", float(std::round(s.opaque_upscale)));
        set_uniform_bool(ctx, p, "sdf_raster", s.render_chain.has_mesh);
        const Texture_Ref sampled[] = {{chain, source_slot}, {N::Render, 1}, {N::Render_Opaque, 0}};
        const Texture_Ref images[] = {{chain, destination_slot}};
        bind_textures(ctx, sampled, images);
        return ctx.programs[size_t(p)].variant_key != 0;
    };
    const Int3 size = image_size(ctx);
    // With the anti-aliasing, two builds: the first copies the pixels that
    // are no edge and lists the edges, the second filters the listed ones
    // (an indirect dispatch of one invocation an edge). The list's pixel
    // packs x and y in 16 bits each. Where a build is not to be had, the
    // one-dispatch build runs over every pixel.
    const bool listed = s.render_values.enable_fxaa && !ctx.fxaa_one_dispatch && size[0] > 0 && size[1] > 0 &&
                        size[0] <= 0xffff && size[1] <= 0xffff;
    // The order of the operands matters: `run` changes the current build, so it is called only
    // once the list is known to be usable.
    if (listed && run("#define FXAA_EDGES 1\n")) {
        constexpr GLuint binding = 31;
        // The first three words are the group counts of the later indirect dispatch: x starts at
        // no edges, y and z stay 1. The four words take 16 bytes ahead of the listed pixels.
        constexpr uint32_t header[4] = {0, 1, 1, 0};
        // Room for the worst case, every pixel an edge: 1920 x 1080 needs 16 + 8294400 = 8294416
        // bytes. The product is taken in 64 bits, since the largest allowed image needs about 17
        // GB and would overflow 32.
        const int64_t bytes = int64_t(sizeof header) + int64_t(size[0]) * size[1] * 4;
        // The buffer only grows; a smaller image reuses the larger one. Its storage is immutable,
        // so growing means deleting it and creating another.
        if (ctx.fxaa_edge_buffer_bytes < bytes) {
            if (ctx.fxaa_edge_buffer) glDeleteBuffers(1, &ctx.fxaa_edge_buffer);
            glCreateBuffers(1, &ctx.fxaa_edge_buffer);
            // The dynamic storage flag is what permits the glNamedBufferSubData call below.
            glNamedBufferStorage(ctx.fxaa_edge_buffer, GLsizeiptr(bytes), nullptr, GL_DYNAMIC_STORAGE_BIT);
            ctx.fxaa_edge_buffer_bytes = bytes;
        }
        // Has to happen before each listing pass, or the edge count of the previous run would
        // carry over into this one.
        glNamedBufferSubData(ctx.fxaa_edge_buffer, 0, sizeof header, header);
        // The binding is the raymarch's translucent hand-over's: it gets its
        // buffer back after.
        GLint previous = 0;
        glGetIntegeri_v(GL_SHADER_STORAGE_BUFFER_BINDING, binding, &previous);
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, binding, ctx.fxaa_edge_buffer);
        dispatch_compute(ctx, p, size, Gpu_Writes::Images | Gpu_Writes::Buffers);
        // The group counts are read as a dispatch command, not by a shader, so the listing pass's
        // writes need this barrier of their own before the indirect dispatch.
        memory_barrier(ctx, GL_COMMAND_BARRIER_BIT);
        // If the second build is missing, control falls through to the full dispatch below, which
        // covers the whole image again, including the pixels that the first build has already
        // copied. The earlier buffer binding is put back on both ways out.
        if (run("#define FXAA_EDGES 2\n")) {
            dispatch_compute_indirect(ctx, p, ctx.fxaa_edge_buffer, 0, Gpu_Writes::Images);
            glBindBufferBase(GL_SHADER_STORAGE_BUFFER, binding, GLuint(previous));
            return;
        }
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, binding, GLuint(previous));
    }
    run("");
    dispatch_compute(ctx, p, size, Gpu_Writes::Images);
}

Secondary_Postprocess_Values secondary_uniform_values(const Secondary_Postprocess_Values& values) {
    Secondary_Postprocess_Values v = values;
    // The pointers lead into the copy, so the caller's settings keep their values. A pixel size of
    // 0 or -3 becomes 1, and 4 stays 4.
    for (int32_t* divisor : {&v.pixel_size, &v.remap_dither_size, &v.vignette_width, &v.quantization_RGB,
                             &v.quantization_Hue, &v.quantization_Value, &v.quantization_Saturation})
        *divisor = std::max(1, *divisor);
    return v;
}

void do_raymarch_postprocess_secondary(Simulator_Context& ctx, Texture_Name chain, bool reset_alpha) {
    Profile_Zone zone(ctx.profiler, "Render: Raymarch Secondary Postprocess", MV_HERE);
    // The defines below are derived from these raised values, so the build and its uniforms agree.
    // The HSV threshold of 192 is three times 64: counts of 64, 64 and 64 leave that quantisation
    // out, while 64, 64 and 63 add up to 191 and bring it in.
    const Secondary_Postprocess_Values v = secondary_uniform_values(ctx.settings.render_values.secondary);
    constexpr P p = P::Raytrace_Postprocess_Sec;
    // The build of this style, quantisation and remap (before the uniforms:
    // each build keeps its own): the CPU driver would run the others' code
    // under a mask for every pixel.
    use_step_variant(ctx, p,
                     base::format("#define PIXELISED %d\n#define QUANTIZE_RGB %d\n#define QUANTIZE_HSV %d\n"
                                  "#define REMAP_STYLE %d\n",
                                  v.rendering_style == 1 ? 1 : 0, v.quantization_RGB < 64 ? 1 : 0,
                                  v.quantization_Hue + v.quantization_Value + v.quantization_Saturation < 192 ? 1 : 0,
                                  int(v.remap_style)));
    set_uniform_f32(ctx, p, "tonemap_dithering", v.tonemap_dithering);
    set_uniform_i32(ctx, p, "rendering_style", v.rendering_style);
    set_uniform_i32(ctx, p, "quantization_RGB", v.quantization_RGB);
    set_uniform_i32(ctx, p, "pixel_size", v.pixel_size);
    set_uniform_i32(ctx, p, "dither_type", v.dither_type);
    set_uniform_f32(ctx, p, "quantization_dithering", v.quantization_dithering);
    set_uniform_i32(ctx, p, "quantization_Hue", v.quantization_Hue);
    set_uniform_i32(ctx, p, "quantization_Value", v.quantization_Value);
    set_uniform_i32(ctx, p, "quantization_Saturation", v.quantization_Saturation);
    set_uniform_i32(ctx, p, "vignette_width", v.vignette_width);
    set_uniform_i32(ctx, p, "vignette_offset", v.vignette_offset);
    set_uniform_f32(ctx, p, "vignette_roundness", v.vignette_roundness);
    set_uniform_f32(ctx, p, "vignette_intensity", v.vignette_intensity);
    set_uniform_f32(ctx, p, "remap_ramp", v.remap_ramp);
    set_uniform_i32(ctx, p, "remap_style", v.remap_style);
    set_uniform_bool(ctx, p, "remap_weight_channels", v.remap_weight_channels);
    set_uniform_i32(ctx, p, "remap_dither_type", v.remap_dither_type);
    set_uniform_i32(ctx, p, "remap_dither_size", v.remap_dither_size);
    set_uniform_f32(ctx, p, "remap_dither_intensity", v.remap_dither_intensity);
    set_uniform_bool(ctx, p, "reset_alpha", reset_alpha);
    // Slot 1 has to hold the finished input by now, and whatever slot 0 held is overwritten.
    const Texture_Ref sampled[] = {{chain, 1}, {N::Gradient_Array_Texture, 0}};
    const Texture_Ref images[] = {{chain, 0}};
    bind_textures(ctx, sampled, images);
    dispatch_compute(ctx, p, image_size(ctx), Gpu_Writes::Images);
}

} // namespace simulator
