/*
 * Turns the settings of the nodes, the project and the render quality into one flat record of
 * uniforms, narrowing doubles to float and enums to int32_t. fill_shading_uniforms is the entry
 * point; it passes the shading node to fill_from_shading, and small helpers do the unit
 * conversions. A source pointer that is null skips its block, except the project, which falls back
 * to the defaults. The caller must therefore hand in the same record from frame to frame, since
 * skipped blocks and the frame parity rely on what it already holds.
 */
#include "app/setup_shading.h"

#include <cmath>

namespace app {

namespace {

// Multiplies in double and narrows last. Nothing is clamped, so 250 becomes 2.5 and a negative
// percentage stays negative.
float pc(double v) { return float(v * 0.01); }

// 1 / v, with v kept at least 1e-6 away from zero so a zero width or
// frequency gives a large finite factor instead of an infinity.
float reciprocal(double v) {
    // The sign survives the floor: 0 gives 1000000 and -1e-9 gives -1000000.
    if (std::fabs(v) < 1e-6) v = v < 0 ? -1e-6 : 1e-6;
    return float(1.0 / v);
}

// Reads four doubles from c. Alpha is passed through without the power, and 0.5 in a colour
// channel becomes about 0.218. A negative channel would give NaN, because the exponent is not a
// whole number.
std::array<float, 4> linear_rgb(const double* c) {
    return {float(std::pow(c[0], 2.2)), float(std::pow(c[1], 2.2)), float(std::pow(c[2], 2.2)), float(c[3])};
}

void fill_from_shading(simulator::Shading_Uniforms& o, const graph::Node_Shading& s, bool show_simulation) {
    o.smoke_R_ramp = float(s.smoke_R_ramp);
    o.smoke_G_ramp = float(s.smoke_G_ramp);
    o.smoke_B_ramp = float(s.smoke_B_ramp);
    o.smoke_coloring_source = int32_t(s.smoke_coloring_source);
    o.smoke_remap_min = float(s.smoke_remap_range.v[0]);
    o.smoke_remap_max = float(s.smoke_remap_range.v[1]);
    o.smoke_remap_ramp = float(s.smoke_remap_ramp);
    o.smoke_remap_by_temp = s.smoke_remap_by_temp;
    o.smoke_remap_min_temp = float(s.smoke_remap_range_temp.v[0]);
    o.smoke_remap_max_temp = float(s.smoke_remap_range_temp.v[1]);
    o.color_thin_smoke = linear_rgb(s.color_thin_smoke.v);
    // The dense slot also carries the single colour, so a single-colour smoke needs no uniform of
    // its own.
    o.color_dense_smoke = linear_rgb(s.smoke_coloring_source != graph::Smoke_Coloring_Type::Single_Color
                                         ? s.color_dense_smoke.v
                                         : s.color_single_smoke.v);
    o.smoke_density_scale = pc(s.smoke_density_scale);
    o.smoke_density_min = pc(s.smoke_density_min);
    o.smoke_density_clamp = pc(s.smoke_density_clamp);

    o.flames_density_scale = pc(s.flames_density_scale);
    o.flames_density_min = pc(s.flames_density_min);
    // Unlike the smoke colours, this one is copied without the 2.2 power, as is the flames ramp
    // colour below.
    o.color_fuel = {float(s.color_fuel.v[0]), float(s.color_fuel.v[1]), float(s.color_fuel.v[2])};
    o.fuel_density_scale = pc(s.fuel_density_scale);
    o.fuel_density_min = pc(s.fuel_density_min);
    o.flames_alpha = pc(s.flames_alpha);
    o.flames_remap_min = float(s.flames_remap_range.v[0]);
    o.flames_remap_max = float(s.flames_remap_range.v[1]);
    o.flames_remap_ramp = float(s.flames_remap_ramp);
    o.flames_remap_clamp = s.flames_remap_clamp;
    for (int i = 0; i < 4; i++) o.flames_Ramp_color[size_t(i)] = float(s.flames_Ramp_color.v[i]);
    o.flames_masking_by_flames = pc(s.flames_masking_by_flames);
    o.flames_masking_by_density = pc(s.flames_masking_by_density);
    o.flames_R_ramp = float(s.flames_R_ramp);
    o.flames_G_ramp = float(s.flames_G_ramp);
    o.flames_B_ramp = float(s.flames_B_ramp);
    o.blackbody_scale = pc(s.blackbody_scale);
    // The width sets the fade of the flame shading while translucency is on
    // (see sim_setup's render values, which fill the same two values).
    if (s.flames_translucency_active) {
        // The band is centred on the level: level 0.6 and width 0.2 start it at 0.5 with a scale
        // of 5. A zero width gives a scale of 1000000, nearly a hard step.
        o.translucency_min = float(s.flames_translucency_level - 0.5 * s.flames_translucency_width);
        o.translucency_scale = reciprocal(s.flames_translucency_width);
    } else {
        // Fixed values replace both fields, so nothing stays behind from a frame that had
        // translucency on.
        o.translucency_min = 10000.0f;
        o.translucency_scale = 1.0f;
    }
    o.flames_coloring_source = int32_t(s.flames_coloring_source);

    // An element shows only when its own flag and the project's show_simulation are both set.
    o.element_smoke_level = s.element_smoke_level && show_simulation ? 1.0f : 0.0f;
    o.element_flames_level = s.element_flames_level && show_simulation ? 1.0f : 0.0f;
    o.element_fuel_level = s.element_fuel_level && show_simulation ? 1.0f : 0.0f;

    // The mode picks one whole parameter set; scattering and ambient occlusion below read only
    // from p, so the two sets never mix.
    const graph::Node_Shading_adv_parameters& p = s.adv_mode ? s.adv_parameters : s.remap_parameters;
    o.scattering_intensity = pc(p.scattering_intensity);
    o.scattering_intensity_shapes = pc(p.scattering_intensity_shapes);
    o.scattering_intensity_ground = pc(p.scattering_intensity_ground);
    o.fuel_scattering_intensity = 0.0f;
    o.ao_active = p.ao_active;
    o.ao_radius = float(p.ao_radius);
    for (size_t i = 0; i < 3; i++) {
        // The 0.0001 is two percent factors in one, for ao_intensity and for the em or dl
        // intensity applied below. With extinction 0.25, ao_intensity 50 and ao_intensity_em 100,
        // k is 0.00375 and the result 0.375. An extinction of 1 turns the channel off.
        const double k = (1.0 - p.ao_extinction.v[i]) * p.ao_intensity * 0.0001;
        o.ao_intensity_em[i] = float(k * p.ao_intensity_em);
        o.ao_intensity_dl[i] = float(k * p.ao_intensity_dl);
    }
    o.ao_max_attenuation_em = pc(p.ao_max_attenuation_em);
    o.ao_max_attenuation_dl = pc(p.ao_max_attenuation_dl);
    o.powder_intensity = 0.0f;

    o.masking_active = s.masking_active;
    o.masking_intensity = pc(s.masking_intensity);
    o.masking_ramp = float(s.masking_ramp);
    o.masking_reference = float(s.masking_reference);
    o.masking_width = float(s.masking_width);
}

float upscale_factor(graph::Upscaler_Setting u) {
    switch (u) {
    case graph::Upscaler_Setting::X2: return 1.0f / 2.0f;
    case graph::Upscaler_Setting::X3: return 1.0f / 3.0f;
    case graph::Upscaler_Setting::X4: return 1.0f / 4.0f;
    default: return 1.0f;
    }
}

} // namespace

void fill_shading_uniforms(simulator::Shading_Uniforms& o, const Shading_Sources& in) {
    const Project_Settings& project = in.project ? *in.project : default_project_settings();
    if (in.shading) fill_from_shading(o, *in.shading, project.show_simulation);

    if (in.quality) {
        const Render_Quality_Settings& q = *in.quality;
        o.raymarch_tricubic = q.raymarch_tricubic;
        o.raymarch_tricubic_smoke = q.raymarch_tricubic_smoke;
        o.raymarch_tricubic_shadows = q.raymarch_tricubic_shadows;
        o.raymarch_tricubic_ambient = q.raymarch_tricubic_ambient;
        o.raymarch_tricubic_intensity = float(q.raymarch_tricubic_intensity);
        o.raymarch_HQgradients = q.raymarch_HQgradients;
        o.raymarch_step_len = float(q.raymarch_step_len);
        o.raymarch_dithering = q.raymarch_dithering;
        o.raymarch_dithering_intensity = float(q.raymarch_dithering_intensity);
    }
    // Comes from the sources directly, so it is written even when no quality record is given.
    o.checkerboard_rendering = in.checkerboard;
    o.raymarch_accelerator = project.accelerator;
    o.raymarch_accelerator_mip = project.mip_accelerator;

    if (in.scene) {
        o.rendering_style = int32_t(in.scene->rendering_style);
        o.translucency_limit = float(in.scene->translucency_limit);
        o.translucency_sharpen = pc(in.scene->translucency_sharpen);
        o.channels_swizzling = int32_t(in.scene->channels_swizzling);
    }
    if (in.simulation) {
        o.simulation_mode = int32_t(in.simulation->simulation_mode);
        // With view_upscale off the factor is 1 whatever the node asks for; with it on, X2 gives
        // 0.5.
        o.scaling = project.view_upscale ? upscale_factor(in.simulation->upscaling) : 1.0f;
    }
    o.render_layer = 0;
    o.final_blending_mode = 0;
    // The box and the field view are held back while exporting, but show_shapes below applies to
    // exports too.
    o.show_bbox = project.show_bbox && !in.exporting;
    o.show_field = in.exporting ? 0 : int32_t(project.show_field);
    o.show_shapes = project.show_shapes;
    o.view_slice_position = pc(project.view_slice_position);
    o.view_temperature_scale = float(project.view_temperature_scale);
    o.view_scale = float(project.view_scale);
    o.view_scale_min = float(project.view_scale_min);
    o.view_axis = int32_t(project.view_axis);
    o.view_palette = int32_t(project.view_palette);
    if (in.capture) {
        const graph::Node_Capture& c = *in.capture;
        o.depth_min = float(c.depth_min);
        o.depth_max = float(c.depth_max);
        o.temperature_range_min = float(c.temperature_range_min);
        o.temperature_range_max = float(c.temperature_range_max);
        o.smoke_range_min = pc(c.smoke_range_min_pc);
        o.smoke_range_max = pc(c.smoke_range_max_pc);
        o.flames_range_min = pc(c.flames_range_min_pc);
        o.flames_range_max = pc(c.flames_range_max_pc);
        o.emissive_multiplier = pc(c.emissive_multiplier_pc);
        // The percentage becomes a fraction before it is inverted: 50 gives 2, and 0 meets the
        // floor in reciprocal and gives 1000000.
        o.derivative_normal_low = reciprocal(c.derivative_normal_low * 0.01);
        o.derivative_normal_med = reciprocal(c.derivative_normal_med * 0.01);
        o.derivative_normal_high = reciprocal(c.derivative_normal_high * 0.01);
    }
    // Reset on every call, so a precomputed direction has to be written after this function has
    // run.
    o.precomputed_light_dir = {0, 0, 0};
    o.use_precomputed_light_dir = false;

    // Counts sixtieths of a second of the given time, not calls: 1.99 s gives 119, and a stopped
    // clock repeats its number.
    o.frame_count = int32_t(std::trunc(in.time_in_seconds * 60.0));
    // Alternates between 0 and 1 as long as it started as one of them. It flips per call even if
    // the time stands still, so a second call in one frame would undo the first.
    o.frame_oddness = 1 - o.frame_oddness;
}

} // namespace app
