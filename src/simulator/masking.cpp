/*
 * Runs the masking kernels that turn the simulated field into the copy that is displayed. do_mask
 * uploads the mask shapes, makes one pass over the Advection grid and, with upscaling on, a second
 * over the upscaled grid. Each pass installs a build, binds its textures, sets its uniforms and
 * dispatches, in that order. The settings block feeds both masking_defines, which decides what
 * code is compiled in, and set_masking_uniforms, which supplies the values, so a change to one
 * usually needs a matching change to the other.
 */
#include "simulator/masking.h"

#include <string>

#include "graph/node_enums.h"
#include "simulator/shader.h"
#include "simulator/simulator_run_parts.h"
#include "simulator/step_variants.h"

namespace simulator {

namespace {

Int3 chain_size(const Simulator_Context& ctx, Texture_Name name) {
    const auto& s = ctx.textures[size_t(name)].size;
    return {int32_t(s[0]), int32_t(s[1]), int32_t(s[2])};
}

// Both ends are inclusive; the code ranges in masking_target_code rely on that.
bool in(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

Vec4 vec4_of(const float (&a)[4]) { return {a[0], a[1], a[2], a[3]}; }
Int4 ivec4_of(const int32_t (&a)[4]) { return {a[0], a[1], a[2], a[3]}; }

// Per channel (smoke, temperature, fuel, flames): 1 where the channel's
// motion-blur style is `style`.
Vec4 style_weights(const Masking_Values& m, bool colored_smoke, bool motion_blur, graph::MotionBlur_Style style) {
    // Calling this once per style with the same settings gives weights that do not overlap: a
    // channel holds 1 for at most one style, and 0 for all of them if its stored style matches
    // none.
    const int32_t s = int32_t(style);
    Vec4 w{m.smoke_mb_style == s ? 1.0f : 0.0f, 0, 0, 0};
    // Channel 0 is already filled at this point, so motion_blur only decides whether the other
    // three channels can be non-zero.
    if (!motion_blur) return w;
    if (colored_smoke) {
        const float c = m.colored_smoke_mb_style == s ? 1.0f : 0.0f;
        // In coloured-smoke mode the last three channels share one style setting, so they are
        // blurred alike.
        w[1] = w[2] = w[3] = c;
    } else {
        w[1] = m.temperature_mb_style == s ? 1.0f : 0.0f;
        w[2] = m.fuel_mb_style == s ? 1.0f : 0.0f;
        w[3] = m.flames_mb_style == s ? 1.0f : 0.0f;
    }
    return w;
}

struct Masking_Binding {
    Texture_Name field;  // sampler 0
    Texture_Name output; // image 0, slot 1
};

void bind_masking(Simulator_Context& ctx, Masking_Binding b) {
    // The order of this list is part of the kernel's interface: the field has to stay first to
    // land on sampler 0. Slot 0 is the simulation state, while the output below goes to slot 1, so
    // reading and writing the same chain does not touch the state.
    const Texture_Ref sampled[] = {{b.field, 0},
                                   {Texture_Name::Voxel_Mesh, 0},
                                   {Texture_Name::Velocity, 0},
                                   {Texture_Name::Curve_Array_Texture, 0},
                                   {Texture_Name::Animation_SDF_Velocity, 0},
                                   {Texture_Name::Animation_Mask, 0},
                                   {Texture_Name::Advection_Coords, 0}};
    const Texture_Ref images[] = {{b.output, 1}};
    bind_textures(ctx, sampled, images);
}

} // namespace

std::string masking_defines(const Simulation_Settings_Block& settings) {
    const Masking_Values& m = settings.render_values.masking;
    std::string out;
    // A value outside 0 to 3 adds no define, which leaves the choice of post-process out of the
    // build; set_masking_uniforms still passes the raw number as a uniform.
    if (m.volume_post_process >= 0 && m.volume_post_process <= 3)
        out += base::format("#define MASK_POST_PROCESS %d\n", int(m.volume_post_process));
    // A count of zero or less compiles the modulation code out. With a positive count no define is
    // added, and the modulation_count uniform gives the number.
    if (m.modulation_count <= 0) out += "#define MASK_MODULATIONS 0\n";
    if (m.mask_count <= 0) out += "#define MASK_SHAPES 0\n";
    else {
        const Shape_Range shapes[] = {{m.mask_start, m.mask_count}};
        // Any limit other than the small one counts as large, the same rule do_mask uses to pick
        // the program, so the generated shape code and the program's array sizes agree.
        const int64_t limit = settings.shape_limit == shape_limit_small ? shape_limit_small : shape_limit_large;
        out += shape_list_defines(settings.ops_masks, shapes, limit);
    }
    return out;
}

// Modulation i is dropped in coloured-smoke mode if its mask, its source or its target involves
// one of the other channels. For example, target 13 gives e = 3 and becomes 1000, target 7 gives e
// = 7 and is kept, and target 7 with mask source 3 becomes 1000 because of the mask. Outside that
// mode the stored target passes through unchanged. The index must be 0 to 3.
int32_t masking_target_code(const Masking_Values& m, int i, bool colored_smoke) {
    const int32_t target = m.modulation_target_combustion[i];
    if (!colored_smoke) return target;
    const int32_t mask = m.modulation_mask_source[i], source = m.modulation_source_combustion[i];
    // The mask codes sit one above the source codes for the same ranges (2 to 4 against 1 to 3, 9
    // to 11 against 8 to 10), so the two sets of bounds cannot be merged.
    const bool reads_other = in(mask, 2, 4) || in(mask, 9, 11) || in(source, 1, 3) || in(source, 8, 10);
    // Targets below 50 repeat in blocks of ten, and the last digit alone tells whether one of the
    // other channels is written.
    const int32_t e = target % 10;
    const bool writes_other = target >= 0 && target < 50 && e >= 1 && e <= 5;
    return reads_other || writes_other ? 1000 : target;
}

// Expects the build of p to be installed already. It writes the values for the base grid,
// including size and upscale; a caller that runs on another grid has to overwrite those two
// afterwards, as do_mask does.
void set_masking_uniforms(Simulator_Context& ctx, Program_Type p, float time, float extra_density) {
    const Simulation_Settings_Block& s = ctx.settings;
    const Masking_Values& m = s.render_values.masking;
    const Shading_Uniforms& sh = s.shading;
    const bool colored = s.render_chain.simulation_mode == Simulation_Mode::Colored_Smoke;
    const bool shown = m.show_simulation != 0;
    using graph::Volume_Post_Process_Type;
    const auto post = Volume_Post_Process_Type(m.volume_post_process);

    set_uniform_f32(ctx, p, "time_in_seconds", time);
    set_uniform_ivec3(ctx, p, "size", chain_size(ctx, Texture_Name::Advection));
    set_uniform_i32(ctx, p, "start_shapes", m.mask_start);
    set_uniform_i32(ctx, p, "num_shapes", m.mask_count);
    set_uniform_f32(ctx, p, "border_mask_ramp", m.border_mask_ramp);
    set_uniform_f32(ctx, p, "x_minus_border", m.x_minus_border);
    set_uniform_f32(ctx, p, "x_plus_border", m.x_plus_border);
    set_uniform_f32(ctx, p, "y_minus_border", m.y_minus_border);
    set_uniform_f32(ctx, p, "y_plus_border", m.y_plus_border);
    set_uniform_f32(ctx, p, "z_minus_border", m.z_minus_border);
    set_uniform_f32(ctx, p, "z_plus_border", m.z_plus_border);
    set_uniform_f32(ctx, p, "x_minus_width", m.x_minus_width);
    set_uniform_f32(ctx, p, "x_plus_width", m.x_plus_width);
    set_uniform_f32(ctx, p, "y_minus_width", m.y_minus_width);
    set_uniform_f32(ctx, p, "y_plus_width", m.y_plus_width);
    set_uniform_f32(ctx, p, "z_minus_width", m.z_minus_width);
    set_uniform_f32(ctx, p, "z_plus_width", m.z_plus_width);
    set_uniform_f32(ctx, p, "upscale", 1.0f);
    const float timestep = s.mode_shading.timestep;
    // The setting is in steps per second and the kernel takes seconds per step: 60 gives about
    // 0.0167. Zero or a negative rate gives 0 instead of a division by zero.
    set_uniform_f32(ctx, p, "dt", timestep > 0 ? 1.0f / timestep : 0.0f);
    set_uniform_f32(ctx, p, "motionblur_intensity", m.motionblur_intensity);
    set_uniform_f32(ctx, p, "motionblur_min_intensity", m.motionblur_min_intensity);
    set_uniform_i32(ctx, p, "volume_post_process", m.volume_post_process);

    using graph::MotionBlur_Style;
    const bool blur = post == Volume_Post_Process_Type::Motion_Blur;
    set_uniform_vec4(ctx, p, "weight_box", style_weights(m, colored, blur, MotionBlur_Style::Box));
    set_uniform_vec4(ctx, p, "weight_gaussian", style_weights(m, colored, blur, MotionBlur_Style::Gaussian));
    set_uniform_vec4(ctx, p, "weight_max", style_weights(m, colored, blur, MotionBlur_Style::Maximum));
    // Stays all zero unless sharpening is the chosen post-process, so intensities left over in the
    // settings have no effect. The weights are negated on the way in, and coloured smoke uses one
    // intensity for its last three channels.
    Vec4 sharpen{};
    if (post == Volume_Post_Process_Type::Sharpen) {
        const float c = -m.sharpen_colored_smoke_intensity;
        sharpen = colored ? Vec4{-m.sharpen_smoke_intensity, c, c, c}
                          : Vec4{-m.sharpen_smoke_intensity, -m.sharpen_temperature_intensity,
                                 -m.sharpen_fuel_intensity, -m.sharpen_flames_intensity};
    }
    set_uniform_vec4(ctx, p, "weight_sharpen", sharpen);
    // Follows the same pattern as the sharpen weights, but the amounts keep their sign.
    Vec4 dilate{};
    if (post == Volume_Post_Process_Type::Dilate) {
        const float c = m.dilate_colored_smoke;
        dilate = colored ? Vec4{m.dilate_smoke, c, c, c}
                         : Vec4{m.dilate_smoke, m.dilate_temperature, m.dilate_fuel, m.dilate_flames};
    }
    set_uniform_vec4(ctx, p, "weight_dilate", dilate);
    set_uniform_f32(ctx, p, "dilate_softness", m.dilate_softness);

    // The extra density is a percentage: 50 adds 0.5 to the scale. Hiding the simulation sets the
    // scale to 0, which also discards the extra density.
    set_uniform_f32(ctx, p, "smoke_density_scale", shown ? extra_density * 0.01f + sh.smoke_density_scale : 0.0f);
    set_uniform_f32(ctx, p, "smoke_density_min", sh.smoke_density_min);
    set_uniform_f32(ctx, p, "smoke_density_clamp", sh.smoke_density_clamp);
    // In coloured-smoke mode these channels do not hold fuel and flames, so a scale of 1 and a
    // minimum of 0 replace the fuel and flame settings.
    if (colored) {
        set_uniform_f32(ctx, p, "fuel_density_scale", 1.0f);
        set_uniform_f32(ctx, p, "fuel_density_min", 0.0f);
        set_uniform_f32(ctx, p, "flames_density_scale", 1.0f);
        set_uniform_f32(ctx, p, "flames_density_min", 0.0f);
    } else {
        // The level is compared for exact equality, so 0.99 does not count as shown; selecting the
        // field through show_field shows it whatever its level.
        const bool fuel_shown = sh.element_fuel_level == 1.0f || s.show_field == 5;
        const bool flames_shown = sh.element_flames_level == 1.0f || s.show_field == 4;
        set_uniform_f32(ctx, p, "fuel_density_scale", shown && fuel_shown ? sh.fuel_density_scale : 0.0f);
        set_uniform_f32(ctx, p, "fuel_density_min", sh.fuel_density_min);
        set_uniform_f32(ctx, p, "flames_density_scale", shown ? sh.flames_density_scale : 0.0f);
        set_uniform_f32(ctx, p, "flames_density_min", flames_shown ? sh.flames_density_min : 0.0f);
    }

    set_uniform_i32(ctx, p, "modulation_count", m.modulation_count);
    set_uniform_ivec4(ctx, p, "modulation_source_combustion", ivec4_of(m.modulation_source_combustion));
    set_uniform_ivec4(ctx, p, "modulation_mask_source", ivec4_of(m.modulation_mask_source));
    Int4 targets{};
    // Converts all four packed entries, whatever modulation_count says, so the vector has no unset
    // lanes.
    for (int i = 0; i < 4; i++) targets[size_t(i)] = masking_target_code(m, i, colored);
    set_uniform_ivec4(ctx, p, "modulation_target_combustion", targets);
    set_uniform_vec4(ctx, p, "modulation_source_min", vec4_of(m.modulation_source_min));
    set_uniform_vec4(ctx, p, "modulation_source_max", vec4_of(m.modulation_source_max));
    set_uniform_vec4(ctx, p, "modulation_mask_min", vec4_of(m.modulation_mask_min));
    set_uniform_vec4(ctx, p, "modulation_mask_max", vec4_of(m.modulation_mask_max));
    set_uniform_vec4(ctx, p, "modulation_target_mask_min", vec4_of(m.modulation_target_mask_min));
    set_uniform_vec4(ctx, p, "modulation_target_mask_max", vec4_of(m.modulation_target_mask_max));
    set_uniform_vec4(ctx, p, "modulation_min_intensity", vec4_of(m.modulation_min_intensity));
    set_uniform_vec4(ctx, p, "modulation_max_intensity", vec4_of(m.modulation_max_intensity));
    set_uniform_vec4(ctx, p, "modulation_bias", vec4_of(m.modulation_bias));
    set_uniform_vec4(ctx, p, "modulation_gain", vec4_of(m.modulation_gain));
    set_uniform_f32(ctx, p, "max_temperature", 4400.0f);
    // Flattens the matrix row by row, so element [1][2] lands at index 6.
    Mat4 position{};
    for (int i = 0; i < 4; i++)
        for (int k = 0; k < 4; k++) position[size_t(4 * i + k)] = m.modulation_noise_position[i][k];
    set_uniform_mat4(ctx, p, "modulation_noise_position", position);
    set_uniform_vec4(ctx, p, "modulation_noise_size", vec4_of(m.modulation_noise_size));
    set_uniform_vec4(ctx, p, "modulation_noise_adv", vec4_of(m.modulation_noise_adv));
    set_uniform_vec4(ctx, p, "modulation_noise_speed", vec4_of(m.modulation_noise_speed));
    set_uniform_ivec4(ctx, p, "modulation_noise_octaves", ivec4_of(m.modulation_noise_octaves));
    set_uniform_ivec4(ctx, p, "modulation_noise_seed", ivec4_of(m.modulation_noise_seed));
    set_uniform_vec4(ctx, p, "modulation_noise_lacunarity", vec4_of(m.modulation_noise_lacunarity));
    set_uniform_vec4(ctx, p, "modulation_noise_gain", vec4_of(m.modulation_noise_gain));
    set_uniform_vec4(ctx, p, "modulation_constant_amplitude", vec4_of(m.modulation_constant_amplitude));
    set_uniform_bool(ctx, p, "toggle_sharpening_technique", m.toggle_sharpening_technique != 0);
    set_uniform_bool(ctx, p, "coloredSmokeMode", colored);
}

namespace {

// The display copy's build over `size` reading `field` (its own texel as an
// image where the storage has an image format), in groups along the grid's
// rows; then its textures. The build comes first: uniform values belong to
// a build.
void use_plain_masking_build(Simulator_Context& ctx, Program_Type p, Masking_Binding b, Int3 size) {
    const Image_Read reads[] = {{"X_FORMAT", {b.field, 0}}};
    // Empty when the field's storage has no image format. The define and the image binding at the
    // end hang on this same string, so the build and the bindings agree on whether the texel is
    // read as an image.
    const std::string image_reads = image_read_defines(ctx, reads);
    use_step_variant(ctx, p,
                     masking_defines(ctx.settings) + image_reads + work_group_defines(size[0], grid_group_invocations));
    bind_masking(ctx, b);
    // Image 0 is taken by the output, so the image reads start at 1.
    if (!image_reads.empty()) bind_image_reads(ctx, reads, 1);
}

} // namespace

void do_mask(Simulator_Context& ctx, float time, float extra_density) {
    const Simulation_Settings_Block& s = ctx.settings;
    const bool large = s.shape_limit != shape_limit_small;
    const Program_Type plain = large ? Program_Type::Masking_50 : Program_Type::Masking;
    {
        Profile_Zone zone(ctx.profiler, "Sim: Mask", MV_HERE);
        // Both passes use these shapes but they are uploaded once, so this has to stay ahead of
        // the first dispatch and outside any upscaling condition.
        upload_storage_buffer(ctx, Sim_Buffer::Mask_Distance_Data, uint32_t(Buffer_Binding::Mask_Distance_Data),
                              s.ops_masks.data(), int64_t(s.ops_masks.size() * sizeof(DistanceOp)));
        const Int3 size = chain_size(ctx, Texture_Name::Advection);
        use_plain_masking_build(ctx, plain, {Texture_Name::Advection, Texture_Name::Advection}, size);
        set_masking_uniforms(ctx, plain, time, extra_density);
        dispatch_compute(ctx, plain, size, Gpu_Writes::Images);
    }
    // Leaving here is the normal end without upscaling; the inner scope has already closed the
    // first zone, so the second one is not nested in it.
    if (s.upscaling == Upscaler_Setting::None) return;
    // The factor is the setting's numeric value plus one: a value of 1 means 2 times. The
    // enumeration's values therefore matter.
    const float factor = float(int32_t(s.upscaling) + 1);
    Profile_Zone zone(ctx.profiler, "Sim: Mask Upscaled", MV_HERE);
    const Int3 size = chain_size(ctx, Texture_Name::Advection_Upscaled);
    Program_Type p = plain;
    // The fast path has no separately advected fine field: it samples the coarse Advection grid
    // and writes the fine one. The other path treats the upscaled chain like the base grid,
    // reading its slot 0 with the plain program.
    if (s.requests.fast_upscaler) {
        p = large ? Program_Type::Masking_Upscaled_50 : Program_Type::Masking_Upscaled;
        use_step_variant(ctx, p, masking_defines(s));
        bind_masking(ctx, {Texture_Name::Advection, Texture_Name::Advection_Upscaled});
        set_masking_uniforms(ctx, p, time, extra_density);
    } else {
        // The same program is installed again because the work-group define depends on the row
        // length, which differs on the fine grid. Its uniforms must then be set anew.
        use_plain_masking_build(ctx, p, {Texture_Name::Advection_Upscaled, Texture_Name::Advection_Upscaled}, size);
        set_masking_uniforms(ctx, p, time, extra_density);
    }
    // These two must follow set_masking_uniforms, which has just written an upscale of 1 and the
    // base grid's size. In the other order the kernel would run over the fine grid with the coarse
    // grid's values.
    set_uniform_f32(ctx, p, "upscale", factor);
    set_uniform_ivec3(ctx, p, "size", size);
    dispatch_compute(ctx, p, size, Gpu_Writes::Images);
}

} // namespace simulator
