/*
 * Restyles the finished render in place: slot 1 of a texture chain is read, run through the
 * compute passes of one chosen style, and overwritten with the result. Simple styles take one
 * filter pass and a copy back. The flow styles first build a flow field in slot 1 of the scratch
 * chain, then filter along it, using slots 0 and 2 for intermediate images. A sector mask table
 * kept in the context across frames serves the Kuwahara-type painting and is smoothed again only
 * when its sharpness changes.
 */
#include "simulator/render_stylise.h"

#include <cmath>
#include <epoxy/gl.h>
#include <numbers>

#include "simulator/profiler.h"
#include "simulator/shader.h"
#include "simulator/shader_codes.h"

namespace simulator {

namespace {

using N = Texture_Name;
using P = Program_Type;
using Style = Rendering_Style_Code;

// Ties a context to one dispatch size so a chain of passes can share both. Uniforms belong to a
// program, so callers set them, canvas included, for each program before its run.
struct Filter_Pass {
    Simulator_Context& ctx;
    Int3 size;

    // Samplers on units 0, 1, ... and the write-only image 0; then the
    // dispatch over the render size with the texture-fetch barrier.
    void run(Program_Type program, std::initializer_list<Texture_Ref> sampled, Texture_Ref image) {
        const Texture_Ref images[] = {image};
        bind_textures(ctx, std::span<const Texture_Ref>(sampled.begin(), sampled.size()), images);
        dispatch_compute(ctx, program, size, Gpu_Writes::Images);
    }

    void canvas(Program_Type program) {
        set_uniform_f32(ctx, program, "cvsWidth", float(size[0]));
        set_uniform_f32(ctx, program, "cvsHeight", float(size[1]));
    }
};

// A range test, so it depends on the order of the enumerators: a style placed between these two
// gets the flow field computed.
bool is_flow_style(Style s) { return s >= Style::Anisotropic_Kuwahara && s <= Style::Abstraction; }

// Builds the table once and smooths it when the sharpness changed since the
// last smoothing (the first time included).
void kuwahara_table_upkeep(Simulator_Context& ctx, float sharpness) {
    // Slot 0 of K0_Texture keeps the raw masks, slot 1 the half-blurred ones and slot 2 the
    // smoothed table.
    Kuwahara_Table_State& state = ctx.kuwahara_table;
    if (!state.built) {
        std::vector<std::array<float, 4>> texels = kuwahara_sector_masks();
        set_texture_data(ctx.textures, N::K0_Texture, 0, kuwahara_table_size, kuwahara_table_size, 1, texels.data());
        state.built = true;
    }
    if (sharpness == state.last_sharpness) return;
    state.last_sharpness = sharpness;
    const float sigma = kuwahara_smoothing_sigma(sharpness);
    Filter_Pass table{ctx, {kuwahara_table_size, kuwahara_table_size, 0}};
    // The flow field blurs with these same two programs and sets other values, so both uniforms
    // are sent again here. Alpha must stay as blurred, since it holds the fourth sector's mask.
    for (P p : {P::Raytrace_Postprocess_Filter_GAU_H, P::Raytrace_Postprocess_Filter_GAU_V}) {
        set_uniform_f32(ctx, p, "sigma", sigma);
        set_uniform_bool(ctx, p, "force_alpha_one", false);
    }
    glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT); // the upload above
    // Smoothing starts from the raw masks in slot 0 each time, so repeated sharpness changes don't
    // pile blur on blur.
    table.run(P::Raytrace_Postprocess_Filter_GAU_H, {{N::K0_Texture, 0}}, {N::K0_Texture, 1});
    table.run(P::Raytrace_Postprocess_Filter_GAU_V, {{N::K0_Texture, 1}}, {N::K0_Texture, 2});
}

// The sampler units follow the list order: source 0, flow 1, table 2. An anisotropy of 0.25 is
// sent as alpha 0.75.
void run_akf(Filter_Pass& f, const Secondary_Postprocess_Values& v, Texture_Ref source, Texture_Ref flow,
             Texture_Ref table, Texture_Ref out) {
    constexpr P p = P::Raytrace_Postprocess_Filter_AKF;
    set_uniform_f32(f.ctx, p, "radius", v.kuwahara_radius);
    set_uniform_f32(f.ctx, p, "q", v.kuwahara_radius);
    set_uniform_f32(f.ctx, p, "alpha", 1.0f - v.post_proc_extra_AKF_aniso);
    f.canvas(p);
    f.run(p, {source, flow, table}, out);
}

// Two dispatches: the first writes `lines`, the second reads it back along the same flow. The flow
// image must therefore be neither `lines` nor `out`.
void run_fxdog(Filter_Pass& f, const Secondary_Postprocess_Values& v, Texture_Ref source, Texture_Ref flow,
               Texture_Ref lines, Texture_Ref out) {
    constexpr P pre = P::Raytrace_Postprocess_Filter_P_FXDoG;
    set_uniform_f32(f.ctx, pre, "sigma", v.post_proc_extra_P_FXDOG_sigma);
    set_uniform_f32(f.ctx, pre, "k", v.post_proc_extra_P_FXDOG_k);
    set_uniform_f32(f.ctx, pre, "p", v.post_proc_extra_P_FXDOG_p);
    f.canvas(pre);
    f.run(pre, {source, flow}, lines);
    constexpr P post = P::Raytrace_Postprocess_Filter_FXDoG;
    set_uniform_f32(f.ctx, post, "sigma_m", v.post_proc_extra_FXDOG_sigma_m);
    set_uniform_f32(f.ctx, post, "phi", v.post_proc_extra_FXDOG_contrast);
    // Higher luminosity lowers the threshold sent: 0 gives 150, 0.8 gives 30 and 1 gives 0.
    set_uniform_f32(f.ctx, post, "epsilon", (1.0f - v.post_proc_extra_FXDOG_luminosity) * 150.0f);
    f.canvas(post);
    f.run(post, {lines, flow}, out);
}

} // namespace

// One channel per sector, texels row by row. Channel j covers the sector centred j eighths of a
// turn below angle zero, so the four channels span half the disc.
std::vector<std::array<float, 4>> kuwahara_sector_masks() {
    constexpr int n = kuwahara_table_size;
    std::vector<std::array<float, 4>> texels(size_t(n * n));
    for (int j = 0; j < 4; j++)
        for (int y = 0; y < n; y++)
            for (int x = 0; x < n; x++) {
                // The midpoint of indices 0 to 31, tied to a table 32 texels wide like the radius
                // 16 below. No texel falls on the centre, so atan2 never gets two zeros.
                const double dx = x - 15.5, dy = y - 15.5;
                // Angle in turns from the sector's axis. For j = 2, dx = 0.5 and dy = -15.5 it is
                // about -0.245 + 0.25 = 0.005, which is inside.
                double a = std::atan2(dy, dx) / (2 * std::numbers::pi) + j / 8.0;
                // Wraps to within half a turn: 0.45 + 3/8 = 0.825 becomes -0.175.
                if (a > 0.5) a -= 1;
                if (a < -0.5) a += 1;
                const bool inside = std::fabs(a) <= 1.0 / 16 && std::sqrt(dx * dx + dy * dy) < 16;
                texels[size_t(y * n + x)][size_t(j)] = inside ? 1.0f : 0.0f;
            }
    return texels;
}

// Falls linearly with sharpness: 0 gives 7.75, 0.6 gives 3.1, and 1 gives 0.
float kuwahara_smoothing_sigma(float sharpness) { return (1.0f - sharpness) * 7.75f; }

void do_raymarch_postprocess_extra(Simulator_Context& ctx, Texture_Name chain, Texture_Name extra) {
    const Secondary_Postprocess_Values& v = ctx.settings.render_values.secondary;
    const Style style = Style(v.rendering_style);
    if (style == Style::Realistic) return;
    Profile_Zone zone(ctx.profiler, "Render: Raymarch Extra Postprocess", MV_HERE);
    // The setting is a plain integer, so values outside the enumerators are turned away here and
    // leave the image as it was.
    if (style == Style::Pixelized || v.rendering_style < 0 || v.rendering_style > int32_t(Style::Abstraction))
        return;
    Filter_Pass f{ctx, {int32_t(ctx.settings.image_size[0]), int32_t(ctx.settings.image_size[1]), 0}};
    const Texture_Ref main1{chain, 1}, extra0{extra, 0}, extra1{extra, 1}, extra2{extra, 2};
    memory_barrier(ctx, GL_TEXTURE_FETCH_BARRIER_BIT); // the image the chain just wrote

    switch (style) {
    case Style::Edge_Detect: {
        constexpr P p = P::Raytrace_Postprocess_Filter_EdgeDetect;
        f.canvas(p);
        set_uniform_vec3(ctx, p, "edge_detect_color",
                         {v.edge_detect_color[0], v.edge_detect_color[1], v.edge_detect_color[2]});
        set_uniform_f32(ctx, p, "edge_detect_ramp", v.edge_detect_ramp);
        set_uniform_i32(ctx, p, "edge_detect_style", v.edge_detect_style);
        set_uniform_f32(ctx, p, "edge_detect_base", v.edge_detect_base);
        // The pass samples main1, so it writes to extra0 and Copy brings the result back to the
        // slot it came from.
        f.run(p, {main1}, extra0);
        f.run(P::Copy, {extra0}, main1);
        return;
    }
    case Style::Chromatic_Abberation: {
        constexpr P p = P::Raytrace_Postprocess_Filter_ChromaticAbberations;
        f.canvas(p);
        set_uniform_f32(ctx, p, "chromatic_abb_distort", v.chromatic_abb_distort);
        set_uniform_i32(ctx, p, "chromatic_abb_iterations", v.chromatic_abb_iterations);
        f.run(p, {main1}, extra0);
        f.run(P::Copy, {extra0}, main1);
        return;
    }
    case Style::Kuwahara: {
        constexpr P p = P::Raytrace_Postprocess_Filter_Kuwahara;
        f.canvas(p);
        set_uniform_f32(ctx, p, "kuwahara_intensity", v.kuwahara_intensity);
        set_uniform_f32(ctx, p, "kuwahara_radius", v.kuwahara_radius);
        f.run(p, {main1}, extra0);
        f.run(P::Copy, {extra0}, main1);
        return;
    }
    default: break;
    }
    if (!is_flow_style(style)) return;

    // The flow field, shared by every flow style: structure tensor, blurred
    // both ways, then its tangent, angle and anisotropy in extra 1.
    kuwahara_table_upkeep(ctx, v.post_proc_extra_AKF_sharpness);
    f.run(P::Raytrace_Postprocess_Filter_SST, {main1}, extra0);
    // Set after the table upkeep, which leaves its own sigma and alpha choice in these programs.
    for (P p : {P::Raytrace_Postprocess_Filter_GAU_H, P::Raytrace_Postprocess_Filter_GAU_V}) {
        set_uniform_f32(ctx, p, "sigma", v.post_proc_extra_GAU_sigma);
        set_uniform_bool(ctx, p, "force_alpha_one", true);
    }
    f.run(P::Raytrace_Postprocess_Filter_GAU_H, {extra0}, extra1);
    f.run(P::Raytrace_Postprocess_Filter_GAU_V, {extra1}, extra0);
    // Overwrites the half-blurred tensor in extra1. From here extra0 is free as scratch, while
    // extra1 must survive until the style's last flow read.
    f.run(P::Raytrace_Postprocess_Filter_TFM, {extra0}, extra1);

    switch (style) {
    case Style::Anisotropic_Kuwahara:
        run_akf(f, v, main1, extra1, {N::K0_Texture, 2}, extra0);
        f.run(P::Copy, {extra0}, main1);
        break;
    case Style::Lic: {
        constexpr P p = P::Raytrace_Postprocess_Filter_LIC;
        set_uniform_f32(ctx, p, "sigma", v.post_proc_extra_LIC_sigma);
        f.canvas(p);
        f.run(p, {main1, extra1}, extra0);
        f.run(P::Copy, {extra0}, main1);
        break;
    }
    case Style::Fxdog:
        // The line pass uses extra0 as scratch and ends in extra2, leaving the flow in extra1
        // untouched.
        run_fxdog(f, v, main1, extra1, extra0, extra2);
        f.run(P::Copy, {extra2}, main1);
        break;
    case Style::Fdog: {
        constexpr P pre = P::Raytrace_Postprocess_Filter_P_FDoG;
        set_uniform_f32(ctx, pre, "sigma_e", v.post_proc_extra_P_FDOG_sigma_e);
        set_uniform_f32(ctx, pre, "sigma_r", v.post_proc_extra_P_FDOG_sigma_r);
        set_uniform_f32(ctx, pre, "tau", v.post_proc_extra_P_FDOG_tau);
        f.canvas(pre);
        f.run(pre, {main1, extra1}, extra0);
        constexpr P post = P::Raytrace_Postprocess_Filter_FDoG;
        set_uniform_f32(ctx, post, "sigma_m", v.post_proc_extra_FDOG_sigma_m);
        set_uniform_f32(ctx, post, "phi", v.post_proc_extra_FDOG_phi);
        f.canvas(post);
        f.run(post, {extra0, extra1}, extra2);
        f.run(P::Copy, {extra2}, main1);
        break;
    }
    case Style::Abstraction:
        // The lines come first because they use extra0 as scratch; run after the painting, they
        // would overwrite it. Both steps read main1, which is still the unfiltered image.
        run_fxdog(f, v, main1, extra1, extra0, extra2);
        // The abstraction paints with the unsmoothed sector masks.
        run_akf(f, v, main1, extra1, {N::K0_Texture, 0}, extra0);
        // Neither input is main1, so the combined image is written there directly, with no Copy.
        f.run(P::Raytrace_Postprocess_Filter_Abstraction, {extra0, extra2}, main1);
        break;
    default: break;
    }
}

} // namespace simulator
