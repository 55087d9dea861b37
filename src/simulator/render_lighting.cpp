// The lighting of the volume: the lighting mips built from the simulation
// (with the shapes' shadow and emission), their scattering bloom, the
// lighting pass of each light with its blur, and the captures' normal map
// and six-point lightmaps.
//
// [SECTION] Grid builds and reductions
// [SECTION] Shape inputs and colouring
// [SECTION] The lighting mips
// [SECTION] Scattering bloom and the lighting blur
// [SECTION] Lights and the lighting builds
// [SECTION] The lighting pass
// [SECTION] Capture lighting

#include "simulator/render_lighting.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "simulator/masking.h"
#include "simulator/render_shapes.h"
#include "simulator/shader.h"
#include "simulator/shader_codes.h"
#include "simulator/shading_uniforms.h"
#include "simulator/simulation_uniforms.h"
#include "simulator/simulator_run_parts.h"
#include "simulator/step_variants.h"
#include "base/context.h"

namespace simulator {

// [SECTION] Grid builds and reductions

namespace {

using graph::Shape_Rendering_Mode;
using N = Texture_Name;

Int3 chain_size(const Simulator_Context& ctx, Texture_Name name) {
    const auto& s = ctx.textures[size_t(name)].size;
    return {int32_t(s[0]), int32_t(s[1]), int32_t(s[2])};
}

// The build of a pass of one texel per invocation over `size`, its groups
// shaped for the grid: the mips and the lit region are small grids, a
// fraction of the simulation's, which groups of 8 x 8 x 8 share out
// unevenly among the CPU driver's threads (a 4 x 4 x 8 level is one group).
// Each texel's value is the same in any shape. Uniform values belong to a
// build: this comes before them.
void use_grid_build(Simulator_Context& ctx, Program_Type p, Int3 size, const std::string& defines = {}) {
    use_step_variant(ctx, p, defines + small_grid_group_defines(ctx, size));
}

void reduce(Simulator_Context& ctx, Texture_Name previous, Texture_Name level, const char* zone_name) {
    Profile_Zone zone(ctx.profiler, zone_name, MV_HERE);
    const Int3 size = chain_size(ctx, level);
    // The build reads the previous level as an image: the same values at
    // about half the cost of a texel fetch on the CPU driver.
    const Image_Read reads[] = {{"PREVIOUS_FORMAT", {previous, 0}}};
    use_grid_build(ctx, Program_Type::Mip_Reduction, size, image_read_defines(ctx, reads));
    const Texture_Ref sampled[] = {{previous, 0}};
    const Texture_Ref images[] = {{level, 0}};
    bind_textures(ctx, sampled, images);
    bind_image_reads(ctx, reads, 1);
    dispatch_compute(ctx, Program_Type::Mip_Reduction, size, Gpu_Writes::Images);
}

constexpr Texture_Name mip_levels[] = {N::Mip0, N::Mip1, N::Mip2, N::Mip3};

// The most taps each side of the scattering blur's unrolled builds.
constexpr int32_t max_unrolled_blur_taps = 8;

} // namespace

// [SECTION] Shape inputs and colouring

// The shape records of this frame: emitters and colliders as uniforms, their
// shape lists and the shape particles as storage buffers.
void set_shape_inputs(Simulator_Context& ctx, Program_Type p) {
    Simulation_Settings_Block& s = ctx.settings;
    const int32_t emitters = std::clamp(s.simulation_uniforms.emitter_count, 0, max_emitters);
    for (int32_t i = 0; i < emitters; i++) set_emitter_uniform(ctx, p, s.simulation_uniforms.emitter[i], i);
    set_uniform_i32(ctx, p, "emitterCount", emitters);
    set_collider_uniforms(ctx, p, s.collider_uniforms);
}

void upload_shape_buffers(Simulator_Context& ctx) {
    Simulation_Settings_Block& s = ctx.settings;
    upload_storage_buffer(ctx, Sim_Buffer::Collider_Distance_Data, uint32_t(Buffer_Binding::Collider_Distance_Data),
                          s.ops_collide.data(), int64_t(s.ops_collide.size() * sizeof(DistanceOp)));
    upload_storage_buffer(ctx, Sim_Buffer::Emitter_Distance_Data, uint32_t(Buffer_Binding::Emitter_Distance_Data),
                          s.ops_emit.data(), int64_t(s.ops_emit.size() * sizeof(DistanceOp)));
    upload_storage_buffer(ctx, Sim_Buffer::Particle_Data, uint32_t(Buffer_Binding::Particle_Data),
                          s.shape_particles.data(), int64_t(s.shape_particles.size() * sizeof(Particle_GPU)));
}

namespace {

Program_Type shape_program(const Simulator_Context& ctx, Program_Type small, Program_Type large) {
    return ctx.settings.shape_limit == shape_limit_small ? small : large;
}

// The smoke and flames colouring uniforms (the shading record's), the time,
// the simulation mode, the lighting multiplier and the gradient flags.
void set_coloring_uniforms(Simulator_Context& ctx, Program_Type p) {
    const Simulation_Settings_Block& s = ctx.settings;
    set_shading_uniforms(ctx, p, s.shading);
    set_uniform_f32(ctx, p, "time_in_seconds", float(s.render_chain.time_in_seconds));
    set_uniform_i32(ctx, p, "simulation_mode", int32_t(s.render_chain.simulation_mode));
    set_uniform_i32(ctx, p, "lighting_quality_multiplier", std::max<int32_t>(1, s.lighting.lighting_quality_multiplier));
    set_uniform_u32(ctx, p, "gradient_flags", s.render_chain.gradient_flags);
}

float upscale_factor(Upscaler_Setting u) {
    switch (u) {
    case Upscaler_Setting::X2: return 2.0f;
    case Upscaler_Setting::X3: return 3.0f;
    case Upscaler_Setting::X4: return 4.0f;
    default: return 1.0f;
    }
}

} // namespace

// [SECTION] The lighting mips

void do_mip0(Simulator_Context& ctx, bool lighting_phase, bool ao_variant, bool no_flames_scattering) {
    Profile_Zone zone(ctx.profiler, lighting_phase ? "Render: Mip0" : "Render: Mip0 Scatter", MV_HERE);
    const Program_Type p =
        shape_program(ctx, Program_Type::Mip_Reduction_Convert, Program_Type::Mip_Reduction_Convert_50);
    const Simulation_Settings_Block& s = ctx.settings;
    const int32_t mode = lighting_phase ? 1 : ao_variant ? 3 : 2;
    // The build first (uniform values belong to a build): the flavour, the
    // upscaler test and, for the occlusion, the kinds of the shapes it walks.
    std::string defines = base::format("#define MIP0_CONVERT_MODE %d\n#define MIP0_UPSCALED %d\n", int(mode),
                                       upscale_factor(s.upscaling) > 1.0f ? 1 : 0);
    if (lighting_phase) defines += shape_inject_defines(s);
    // The field's texels read as an image (the same values, at about half
    // a texel fetch's cost on the CPU driver).
    const Image_Read reads[] = {{"VOXELS_FORMAT", {N::Advection, 1}}};
    const std::string image_reads = image_read_defines(ctx, reads);
    use_grid_build(ctx, p, chain_size(ctx, N::Mip0), defines + image_reads);
    if (lighting_phase) set_shape_inputs(ctx, p);
    set_uniform_i32(ctx, p, "convert_mode", mode);
    upload_shape_buffers(ctx);
    set_coloring_uniforms(ctx, p);
    set_uniform_f32(ctx, p, "upscale", upscale_factor(s.upscaling));
    set_uniform_f32(ctx, p, "flames_contribution_scattering",
                    no_flames_scattering ? 0.0f : s.render_chain.flames_contribution_scattering);
    set_uniform_f32(ctx, p, "direct_contribution_scattering", s.lighting.direct_contribution_scattering);
    const Texture_Ref sampled[] = {{N::Advection, 1},
                                   {N::Shadow, 0},
                                   {N::Voxel_Mesh, 0},
                                   {N::Gradient_Array_Texture, 0},
                                   {N::Advection_Upscaled, 1},
                                   {N::Animation_SDF_Velocity, 0},
                                   {N::Animation_Mask, 0}};
    const Texture_Ref images[] = {{N::Mip0, 0}, {N::Mip0_Adv, 0}, {N::Mip0_Ext, 0}};
    bind_textures(ctx, sampled, images);
    if (!image_reads.empty()) bind_image_reads(ctx, reads, 3);
    dispatch_compute(ctx, p, chain_size(ctx, N::Mip0), Gpu_Writes::Images);
}

void do_mip_inject_colliders(Simulator_Context& ctx, bool no_shape_emission) {
    Profile_Zone zone(ctx.profiler, "Render: Mip Inject Colliders", MV_HERE);
    const Lighting_Settings& l = ctx.settings.lighting;
    if (!l.shading_present) return;
    const Program_Type p =
        shape_program(ctx, Program_Type::Mip_Inject_Colliders, Program_Type::Mip_Inject_Colliders_50);
    const Int3 size = chain_size(ctx, N::Mip0);
    // The layers the emitters reach run the whole build; the others a build
    // without the emitters' loop, which adds the same 0 (each runs over its
    // own layers, from layer_offset). With no emitter the loop adds nothing
    // at all, so the whole build runs everywhere.
    struct Part {
        int32_t first = 0, end = 0;
        bool emitters = false;
    };
    const std::optional<Layer_Range> reach =
        ctx.inject_whole_grid || ctx.settings.simulation_uniforms.emitter_count <= 0
            ? std::nullopt
            : emitter_cover_layers(ctx.settings, size[2]);
    const Part parts[3] = {
        reach ? Part{0, reach->first, false} : Part{0, size[2], true},
        reach ? Part{reach->first, reach->end, true} : Part{},
        reach ? Part{std::max(reach->first, reach->end), size[2], false} : Part{},
    };
    for (const Part& part : parts) {
        if (part.end <= part.first) continue;
        // The build first: uniform values belong to a build. Its groups are
        // shaped for the whole level, so that the parts, which move with the
        // emitters, make no new builds.
        use_grid_build(ctx, p, size,
                       shape_inject_defines(ctx.settings) + (part.emitters ? "" : "#define INJECT_EMITTERS 0\n"));
        set_shape_inputs(ctx, p);
        upload_shape_buffers(ctx);
        const Texture_Ref sampled[] = {
            {N::Mip0, 0}, {N::Voxel_Mesh, 0}, {N::Animation_SDF_Velocity, 0}, {N::Animation_Mask, 0}};
        const Texture_Ref images[] = {{N::Mip0, 0}};
        bind_textures(ctx, sampled, images);
        set_uniform_i32(ctx, p, "level", 0);
        set_uniform_i32(ctx, p, "layer_offset", part.first);
        set_uniform_i32(ctx, p, "layer_end", part.end);
        set_uniform_f32(ctx, p, "inject_zero", 0.0f);
        set_uniform_f32(ctx, p, "time_in_seconds", float(ctx.settings.render_chain.time_in_seconds));
        set_uniform_f32(ctx, p, "shapes_shadowing_intensity", l.shapes_shadowing_intensity * 0.01f);
        set_uniform_f32(ctx, p, "shadowing_intensity", l.shadowing_intensity * 0.01f);
        set_uniform_f32(ctx, p, "shapes_emissive_intensity", no_shape_emission ? 0.0f : 1.0f);
        dispatch_compute(ctx, p, {size[0], size[1], part.end - part.first}, Gpu_Writes::Images);
    }
}

void do_mip_adv_upscale(Simulator_Context& ctx) {
    Profile_Zone zone(ctx.profiler, "Render: Mip Adv Upscale", MV_HERE);
    if (ctx.settings.upscaling == Upscaler_Setting::None) return;
    constexpr Program_Type p = Program_Type::Mip_Reduction_Convert_Adv;
    set_coloring_uniforms(ctx, p);
    const Texture_Ref sampled[] = {
        {N::Advection_Upscaled, 1}, {N::Shadow, 0}, {N::Voxel_Mesh, 0}, {N::Gradient_Array_Texture, 0}};
    const Texture_Ref images[] = {{N::Mip_Adv_Upscale, 0}};
    bind_textures(ctx, sampled, images);
    dispatch_compute(ctx, p, chain_size(ctx, N::Mip_Adv_Upscale), Gpu_Writes::Images);
}

void do_mip1(Simulator_Context& ctx) { reduce(ctx, N::Mip0, N::Mip1, "Render: Mip1"); }
void do_mip2(Simulator_Context& ctx) { reduce(ctx, N::Mip1, N::Mip2, "Render: Mip2"); }
void do_mip3(Simulator_Context& ctx) { reduce(ctx, N::Mip2, N::Mip3, "Render: Mip3"); }

// [SECTION] Scattering bloom and the lighting blur

namespace {

// The lighting's calls between its dispatches (Lighting_Options::
// between_passes): true once one asked to stop, and from then on.
struct Between_Passes {
    const Lighting_Options* options = nullptr;
    bool stopped = false;
    bool stop(Simulator_Context& ctx) {
        if (!stopped && options && options->between_passes)
            stopped = options->between_passes(ctx, options->between_passes_data);
        return stopped;
    }
};

// The blur of each mip level, then their mix; false when stopped between
// two levels.
bool mip_bloom(Simulator_Context& ctx, Between_Passes& between) {
    const Lighting_Settings& l = ctx.settings.lighting;
    {
        Profile_Zone zone(ctx.profiler, "Render: Mip Bloom Blur", MV_HERE);
        const Vec3 occlusion{(1.0f - l.scattering_tinting[0]) * l.scattering_occlusion,
                             (1.0f - l.scattering_tinting[1]) * l.scattering_occlusion,
                             (1.0f - l.scattering_tinting[2]) * l.scattering_occlusion};
        // The builds' count of taps each side, as the shader rounds the
        // radius (a float sum, then the floor); none for a radius that
        // blurs nothing or takes long unrolled loops.
        const float rounded = std::floor(l.scattering_radius + 0.5f);
        const std::string taps = l.scattering_radius > 0.0f && rounded <= float(max_unrolled_blur_taps)
                                     ? base::format("#define BLUR_TAPS %d\n", int(rounded))
                                     : std::string();
        for (Texture_Name level : mip_levels) {
            const Int3 size = chain_size(ctx, level);
            // Each pass reads the level it blurs as an image in its build
            // (and the Z pass the ambient term), which the CPU driver loads
            // at about half the cost of a texel fetch, the same values.
            struct Pass {
                Program_Type program;
                Image_Read source, ambient;
                Texture_Ref to;
            };
            const Pass passes[] = {
                {Program_Type::Mip_X_Blur, {"SOURCE_FORMAT", {level, 0}}, {}, {level, 1}},
                {Program_Type::Mip_Y_Blur, {"SOURCE_FORMAT", {level, 1}}, {}, {level, 0}},
                {Program_Type::Mip_Z_Blur, {"SOURCE_FORMAT", {level, 0}}, {"AMBIENT_FORMAT", {N::Mip0_Ext, 0}}, {level, 1}},
            };
            for (const Pass& pass : passes) {
                const Image_Read reads[] = {pass.source, pass.ambient};
                const std::span<const Image_Read> used(reads, pass.ambient.macro ? 2 : 1);
                use_grid_build(ctx, pass.program, size, image_read_defines(ctx, used) + taps);
                set_uniform_f32(ctx, pass.program, "radius", l.scattering_radius);
                set_uniform_f32(ctx, pass.program, "distance_attenuation", 1.0f - l.scattering_attenuation);
                set_uniform_vec3(ctx, pass.program, "occlusion", occlusion);
                const Texture_Ref sampled[] = {pass.source.texture, {N::Advection, 0}, {N::Mip0_Ext, 0}};
                const Texture_Ref images[] = {pass.to};
                bind_textures(ctx, sampled, images);
                bind_image_reads(ctx, used, 1);
                dispatch_compute(ctx, pass.program, size, Gpu_Writes::Images);
            }
            if (between.stop(ctx)) return false;
        }
    }
    Profile_Zone zone(ctx.profiler, "Render: Mip Bloom Mixing", MV_HERE);
    use_grid_build(ctx, Program_Type::Mip_Mixing, chain_size(ctx, N::Mip0));
    const Texture_Ref sampled[] = {{N::Mip0, 1}, {N::Mip1, 1}, {N::Mip2, 1}, {N::Mip3, 1}};
    const Texture_Ref images[] = {{N::Mip0, 0}};
    bind_textures(ctx, sampled, images);
    dispatch_compute(ctx, Program_Type::Mip_Mixing, chain_size(ctx, N::Mip0), Gpu_Writes::Images);
    return true;
}

} // namespace

void do_mip_bloom(Simulator_Context& ctx) {
    Between_Passes none;
    mip_bloom(ctx, none);
}

Int3 lit_region(const Simulator_Context& ctx) {
    const int32_t m = std::max<int32_t>(1, ctx.settings.lighting.lighting_quality_multiplier);
    const Int3 s = chain_size(ctx, N::Shadow);
    return {s[0] / m, s[1] / m, s[2] / m};
}

bool lighting_blurred(const Lighting_Settings& l) { return l.shadowing_scattering > 0.0f; }

void do_lighting_blur(Simulator_Context& ctx) {
    const Lighting_Settings& l = ctx.settings.lighting;
    if (!lighting_blurred(l)) return;
    {
        Profile_Zone zone(ctx.profiler, "Render: Blur Lighting Pass", MV_HERE);
        do_set_value(ctx, N::Advection, 2, 0.0f);
    }
    Profile_Zone zone(ctx.profiler, "Render: Blur Lighting", MV_HERE);
    const int32_t m = std::max<int32_t>(1, l.lighting_quality_multiplier);
    const float voxel = l.voxel_size > 0.0f ? l.voxel_size : 1.0f;
    const float radius = l.shadowing_scattering / (float(m) * voxel);
    const Int3 region = lit_region(ctx);
    struct Step {
        Program_Type program;
        Texture_Ref from, to;
    };
    const Step steps[] = {
        {Program_Type::Lighting_X_Blur, {N::Shadow, 0}, {N::Advection, 2}},
        {Program_Type::Lighting_Y_Blur, {N::Advection, 2}, {N::Shadow, 0}},
        {Program_Type::Lighting_Z_Blur, {N::Shadow, 0}, {N::Advection, 2}},
    };
    for (const Step& s : steps) {
        // Read as an image in the build: the same values, about half the
        // cost of a texel fetch on the CPU driver.
        const Image_Read reads[] = {{"LIGHTING_FORMAT", s.from}};
        use_grid_build(ctx, s.program, region, image_read_defines(ctx, reads));
        set_uniform_f32(ctx, s.program, "radius", radius);
        set_uniform_ivec3(ctx, s.program, "region_size", region);
        const Texture_Ref sampled[] = {s.from};
        const Texture_Ref images[] = {s.to};
        bind_textures(ctx, sampled, images);
        bind_image_reads(ctx, reads, 1);
        dispatch_compute(ctx, s.program, region, Gpu_Writes::Images);
    }
    do_copy3D(ctx, N::Advection, 2, N::Shadow, 0);
}

// [SECTION] Lights and the lighting builds

namespace {

constexpr float pi_f = 3.1415927f;

Vec3 voxel_position(const float* p, const Lighting_Settings& l) {
    const float voxel = l.voxel_size > 0.0f ? l.voxel_size : 1.0f;
    return {(p[0] + l.zero_position_in_units[0]) / voxel, (p[1] + l.zero_position_in_units[1]) / voxel,
            (p[2] + l.zero_position_in_units[2]) / voxel};
}

Vec3 scaled(const float* c, float k) { return {c[0] * k, c[1] * k, c[2] * k}; }

bool same_bytes(const Directional_Light_Data& a, const Directional_Light_Data& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void set_light_uniforms(Simulator_Context& ctx, const Light_Uniforms& u) {
    constexpr Program_Type P = Program_Type::Lighting_Simple;
    set_uniform_i32(ctx, P, "light_mode", u.light_mode);
    set_uniform_vec3(ctx, P, "light_position", u.light_position);
    set_uniform_vec3(ctx, P, "light_color", u.light_color);
    set_uniform_f32(ctx, P, "light_bulb_size", u.light_bulb_size);
    set_uniform_f32(ctx, P, "light_inherit_sun", u.light_inherit_sun);
    set_uniform_vec3(ctx, P, "dir", u.dir);
    set_uniform_f32(ctx, P, "light_cone_ramp", u.light_cone_ramp);
    set_uniform_f32(ctx, P, "opening_angle", u.opening_angle);
    set_uniform_f32(ctx, P, "opening_angle_pen", u.opening_angle_pen);
    set_uniform_vec3(ctx, P, "ambient_color", u.ambient_color);
    set_uniform_f32(ctx, P, "ambient_shadowing", u.ambient_shadowing);
    set_uniform_vec3(ctx, P, "ambient_occlusion_color", u.ambient_occlusion_color);
    set_uniform_f32(ctx, P, "ambient_inherit_sky", u.ambient_inherit_sky);
}

// The lighting pass's balanced build (a voxel's march towards a light costs
// more where the smoke is: the driver's fixed shares of the grid would
// finish far apart), else the table's; chosen before the pass's uniforms
// are set, which each build keeps for itself. A voxel's march reads
// hundreds of texels, so even the lit region of the Low quality (a 64th of
// the grid, 16 groups of 8 x 8 x 8 for 15 threads: one thread runs two)
// runs balanced, below the size from which the step's passes do. The build
// is the light kind's (light_mode) and the first pass's or a later one's:
// each leaves out the others' code, which the CPU driver would run under a
// mask, and then marches stage by stage reading only each stage's level.
void use_lighting_build(Simulator_Context& ctx, Int3 region, int32_t light_mode, bool initial_pass) {
    const int64_t invocations = int64_t(region[0]) * region[1] * region[2];
    const bool balanced = ctx.balanced_threads > 0 && invocations >= 8 * int64_t(ctx.balanced_threads);
    use_step_variant(ctx, Program_Type::Lighting_Simple,
                     base::format("#define LIGHT_MODE %d\n#define INITIAL_PASS %d\n", int(light_mode),
                                  initial_pass ? 1 : 0) +
                         (balanced ? balanced_defines() : std::string()));
}

void set_lighting_globals(Simulator_Context& ctx) {
    constexpr Program_Type P = Program_Type::Lighting_Simple;
    const Lighting_Settings& l = ctx.settings.lighting;
    const Shading_Uniforms& sh = ctx.settings.shading;
    set_uniform_f32(ctx, P, "shadowing_intensity", l.shadowing_intensity * 0.01f);
    set_uniform_f32(ctx, P, "shapes_shadowing_intensity", l.shapes_shadowing_intensity * 0.01f);
    set_uniform_i32(ctx, P, "simulation_mode", int32_t(ctx.settings.render_chain.simulation_mode));
    set_uniform_f32(ctx, P, "spread", l.shadow_softness * 0.01f);
    set_uniform_i32(ctx, P, "quality_multiplier", std::max<int32_t>(1, l.lighting_quality_multiplier));
    set_uniform_f32(ctx, P, "upscale", 1.0f);
    set_uniform_f32(ctx, P, "inverse_upscale", 1.0f);
    set_uniform_bool(ctx, P, "force_complete_lighting",
                     ctx.settings.render_chain.main_rendering_mode != Main_Rendering_Mode::Volumetric);
    set_uniform_f32(ctx, P, "max_shadow_density", l.max_shadow_density);
    set_uniform_vec3(ctx, P, "viewdir", sh.cam_f);
    const auto& nv = ctx.settings.num_voxels;
    set_uniform_vec3(ctx, P, "viewpos",
                     {sh.cam_pos[0] + 0.5f * float(nv[0]), sh.cam_pos[1] + 0.5f * float(nv[1]),
                      sh.cam_pos[2] + 0.5f * float(nv[2])});
    set_uniform_vec3(ctx, P, "extinction_color",
                     {1.0f - l.extinction_color[0], 1.0f - l.extinction_color[1], 1.0f - l.extinction_color[2]});
    set_uniform_f32(ctx, P, "powder_intensity", l.powder_intensity * 0.01f);
    set_uniform_f32(ctx, P, "mopf_attenuation", l.mopf_attenuation * 0.01f);
    set_uniform_f32(ctx, P, "mopf_contribution", l.mopf_contribution * 0.01f);
    set_uniform_f32(ctx, P, "mopf_phase_attenuation", l.mopf_phase_attenuation * 0.01f);
    set_uniform_f32(ctx, P, "mopf_phase_excentricity", l.mopf_phase_excentricity * 0.01f * 0.995f);
    set_uniform_i32(ctx, P, "mopf_octaves", l.mopf_octaves);
    set_uniform_f32(ctx, P, "masking_low_freq", l.masking_low_freq * 0.01f);
    set_uniform_f32(ctx, P, "masking_med_freq", l.masking_med_freq * 0.01f);
    set_uniform_f32(ctx, P, "masking_hi_freq", l.masking_hi_freq * 0.01f);
    set_uniform_f32(ctx, P, "masking_normalization",
                    1.0f / ((l.masking_low_freq + l.masking_med_freq + l.masking_hi_freq) * 0.01f + 0.001f));
}

} // namespace

Vec3 light_direction(float azimuth, float elevation) {
    const float a = azimuth * pi_f / 180.0f, e = elevation * pi_f / 180.0f;
    return {std::sin(a) * std::cos(e), std::cos(a) * std::cos(e), std::sin(e)};
}

Light_Uniforms light_uniforms(const Light_Data& light, const Lighting_Settings& l) {
    Light_Uniforms u;
    switch (light.type) {
    case Light_Type::Point: {
        const Point_Light_Data& p = light.point;
        u.valid = true;
        u.light_mode = 1;
        u.light_position = voxel_position(p.position, l);
        u.light_color = scaled(p.color, p.intensity);
        u.light_bulb_size = p.bulb_size;
        break;
    }
    case Light_Type::Directional: {
        const Directional_Light_Data& d = light.directional;
        u.valid = true;
        u.light_mode = 0;
        u.light_color = scaled(d.color, d.intensity);
        u.dir = light_direction(d.azimuth, d.elevation);
        u.light_inherit_sun = l.sky_has_sun && same_bytes(d, l.sun_light) ? d.inherit_sun * 0.01f : 0.0f;
        break;
    }
    case Light_Type::Ambient: {
        const Ambient_Light_Data& a = light.ambient;
        u.valid = true;
        u.ambient = true;
        u.light_mode = 3;
        u.ambient_color = scaled(a.color, a.light_intensity);
        u.ambient_shadowing = a.shadowing * 0.01f;
        u.ambient_occlusion_color = {a.occlusion_color[0] * a.color[0] * a.light_intensity,
                                     a.occlusion_color[1] * a.color[1] * a.light_intensity,
                                     a.occlusion_color[2] * a.color[2] * a.light_intensity};
        u.ambient_inherit_sky = l.sky_has_sun && l.background_style != 0 ? a.inherit_sky * 0.01f : 0.0f;
        break;
    }
    case Light_Type::Spot: {
        const Spot_Light_Data& s = light.spot;
        u.valid = true;
        u.light_mode = 2;
        u.light_position = voxel_position(s.position, l);
        u.light_color = scaled(s.color, s.intensity);
        u.light_cone_ramp = s.penumbra_ramp;
        u.light_bulb_size = s.bulb_size;
        u.opening_angle = std::cos(s.cone_angle * pi_f / 180.0f * 0.5f);
        u.opening_angle_pen = std::cos(std::max(0.0f, s.cone_angle - s.penumbra_angle) * pi_f / 180.0f * 0.5f);
        if (!(u.opening_angle_pen - u.opening_angle >= 1e-4f)) u.opening_angle_pen = u.opening_angle + 1e-4f;
        u.dir = light_direction(s.azimuth, s.elevation);
        break;
    }
    default: break;
    }
    return u;
}

int64_t light_loop_trips(const Light_Uniforms& light, int32_t octaves, Int3 grid) {
    const double sx = grid[0], sy = grid[1], sz = grid[2];
    int64_t march = 0;
    if (light.light_mode == 0) {
        // From 4 steps in, out to the box's far side at most; a step of
        // 0.01 voxels first, as short as the kernel lets one be.
        const double reach = std::min(1000.0, std::sqrt((sx + 1) * (sx + 1) + (sy + 1) * (sy + 1) + (sz + 1) * (sz + 1)));
        double t = 0.04, l = 0.01;
        while (t < reach + l && march < 100000) {
            t += l;
            l *= 1.05;
            march++;
        }
    } else if (light.light_mode == 1 || light.light_mode == 2) {
        // Steps of two voxels out to the farthest corner of the grid (within
        // a voxel of the light, at least 0.01 over one voxel).
        double far = 0;
        for (int corner = 0; corner < 8; corner++) {
            const double c[3] = {corner & 1 ? sx : 0.0, corner & 2 ? sy : 0.0, corner & 4 ? sz : 0.0};
            double d2 = 0;
            for (size_t i = 0; i < 3; i++) d2 += (light.light_position[i] - c[i]) * (light.light_position[i] - c[i]);
            far = std::max(far, std::sqrt(d2));
        }
        march = std::max<int64_t>(int64_t(std::min(1000.0, std::isfinite(far) ? far : 1000.0) / 2.0) + 2, 102);
    }
    return 32 + march + std::max(octaves, 0);
}

// [SECTION] The lighting pass

void do_lighting_and_scattering(Simulator_Context& ctx, const Lighting_Options& options) {
    const bool unlit = ctx.settings.render_chain.unlit;
    Between_Passes between{&options};
    {
        Profile_Zone zone(ctx.profiler, "Render: Lighting", MV_HERE);
        do_mip0(ctx, true, false, options.no_flames_scattering);
        do_mip1(ctx);
        do_mip2(ctx);
        do_mip3(ctx);
        if (between.stop(ctx)) return;
        if (unlit) {
            do_set_value(ctx, N::Shadow, 0, 5.0f);
        } else {
            const std::vector<Light_Data>& lights = ctx.settings.lighting.lights;
            auto lit_by = [&](const Light_Uniforms& u) {
                return u.valid && !(u.ambient ? options.skip_ambient_lights : options.skip_direct_lights);
            };
            // The volume starts cleared: the step leaves its scratch in it,
            // and a pass with the lighting multiplier above 1 writes only the
            // lit region. The clear is left out where nothing would read
            // it: the first light's pass writes every texel of the region
            // without reading it (later passes read what it wrote) and the
            // blur reads only the region and then copies its scratch volume
            // over the whole of this one, zero outside the region.
            bool any_light = false;
            for (const Light_Data& light : lights)
                any_light = any_light || lit_by(light_uniforms(light, ctx.settings.lighting));
            if (!(any_light && lighting_blurred(ctx.settings.lighting))) {
                Profile_Zone clear(ctx.profiler, "Render: Clear Lighting", MV_HERE);
                do_set_value(ctx, N::Shadow, 0, 0.0f);
            }
            const Int3 region = lit_region(ctx);
            bool initial = true;
            for (size_t i = 0; i < lights.size(); i++) {
                const std::string name = base::format("Render: Light %d", int(i));
                Profile_Zone light_zone(ctx.profiler, name, MV_HERE);
                const Light_Uniforms u = light_uniforms(lights[i], ctx.settings.lighting);
                if (!lit_by(u)) continue;
                constexpr Program_Type P = Program_Type::Lighting_Simple;
                use_lighting_build(ctx, region, u.light_mode, initial);
                set_lighting_globals(ctx);
                set_light_uniforms(ctx, u);
                set_uniform_bool(ctx, P, "pure_shadow", options.pure_shadow);
                set_uniform_bool(ctx, P, "initial_pass", initial);
                const Texture_Ref sampled[] = {{N::Advection, 1}, {N::Mip0, 0}, {N::Mip1, 0},   {N::Mip2, 0},
                                               {N::Mip3, 0},      {N::Advection, 1}, {N::Shadow, 0}, {N::Render_Sky_Palette, 0}};
                const Texture_Ref images[] = {{N::Shadow, 0}};
                bind_textures(ctx, sampled, images);
                const Int3 grid = chain_size(ctx, N::Shadow);
                dispatch_compute(ctx, P, region, Gpu_Writes::Images,
                                 light_loop_trips(u, ctx.settings.lighting.mopf_octaves, grid));
                initial = false;
                if (between.stop(ctx)) return;
            }
            do_lighting_blur(ctx);
            if (between.stop(ctx)) return;
        }
    }
    do_mip_adv_upscale(ctx);
    Profile_Zone zone(ctx.profiler, "Render: Scattering", MV_HERE);
    do_mip0(ctx, false, false, options.no_flames_scattering);
    if (between.stop(ctx)) return;
    do_mip_inject_colliders(ctx, options.no_shape_emission);
    if (between.stop(ctx)) return;
    do_mip1(ctx);
    do_mip2(ctx);
    do_mip3(ctx);
    if (between.stop(ctx)) return;
    if (!unlit) mip_bloom(ctx, between);
}

} // namespace simulator

// [SECTION] Capture lighting

namespace simulator {

namespace {

Vec3 unit(Vec3 v) {
    const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return l > 0.0f ? Vec3{v[0] / l, v[1] / l, v[2] / l} : v;
}

Vec3 negated(Vec3 v) { return {-v[0], -v[1], -v[2]}; }

} // namespace

void do_capture_lighting(Simulator_Context& ctx, Texture_Name target, Int2 assemble_size, Vec2 image_size,
                         Vec2 pixel_offset, bool normal, int32_t part) {
    // Compute passes only: their barriers come as one at the end.
    const Compute_Only_Passes compute_only(ctx);
    Simulation_Settings_Block& st = ctx.settings;
    const Render_Node_Values& node = st.render;
    const Render_Passes& passes = render_passes(ctx);
    const int32_t which = ((part % 2) + 2) % 2;
    const Shading_Uniforms saved = st.shading;
    const int32_t saved_multiplier = st.render_chain.lighting_quality_multiplier;
    Shading_Uniforms& sh = st.shading;
    sh.render_layer = normal ? 21 : which == 0 ? 23 : 24;
    sh.final_blending_mode = 0;
    sh.checkerboard_rendering = false;
    sh.raymarch_accelerator = false;
    sh.raymarch_accelerator_mip = st.mip_accelerator;
    sh.show_shapes = false;

    do_mip0(ctx, false, true, false);
    do_mip_inject_colliders(ctx, false);
    do_mip1(ctx);
    do_mip2(ctx);
    do_mip3(ctx);
    do_mip_bloom(ctx);
    do_mip_adv_upscale(ctx);

    const Vec3 camera[6] = {unit(sh.cam_r), negated(unit(sh.cam_r)), unit(sh.cam_u),
                            negated(unit(sh.cam_u)), unit(sh.cam_f), negated(unit(sh.cam_f))};
    constexpr Vec3 world[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    const float per_direction[6] = {node.six_points_global_att_pc_rg, node.six_points_global_att_pc_lt,
                                    node.six_points_global_att_pc_up, node.six_points_global_att_pc_dn,
                                    node.six_points_global_att_pc_fr, node.six_points_global_att_pc_bk};
    const Simulation_Mode mode = st.render_chain.simulation_mode;
    const Program_Type volume = mode == Simulation_Mode::Combustion      ? Program_Type::Raytrace_Raymarch_Combustion
                                : mode == Simulation_Mode::Colored_Smoke ? Program_Type::Raytrace_Raymarch_Colored_Smoke
                                                                         : Program_Type::Invalid;
    // The lighting below is at full resolution; the raymarch reads it so.
    st.render_chain.lighting_quality_multiplier = 1;
    constexpr Program_Type L = Program_Type::Lighting_Simple;
    const Texture_Swap_Chain& shadow = ctx.textures[size_t(N::Shadow)];
    const Int3 full{int32_t(shadow.size[0]), int32_t(shadow.size[1]), int32_t(shadow.size[2])};
    use_lighting_build(ctx, full, 0, true);
    set_lighting_globals(ctx);
    for (int32_t k = 0; k < 6; k++) {
        if (!normal && (k < 3) != (which == 0)) continue;
        const Vec3 d = !normal && node.six_points_world_space ? world[k] : camera[k];
        const float s = normal ? node.normal_global_att_pc * 0.01f
                        : node.six_points_per_direction_params ? per_direction[k] * 0.01f
                                                               : node.six_points_global_att_pc * 0.01f;
        set_uniform_vec3(ctx, L, "dir", d);
        set_uniform_bool(ctx, L, "initial_pass", true);
        set_uniform_i32(ctx, L, "light_mode", 0);
        set_uniform_vec3(ctx, L, "light_position", {0, 0, 0});
        set_uniform_f32(ctx, L, "shadowing_intensity", s);
        set_uniform_f32(ctx, L, "shapes_shadowing_intensity", 0.0f);
        set_uniform_vec3(ctx, L, "light_color", {0.5f, 0.5f, 0.5f});
        set_uniform_f32(ctx, L, "light_inherit_sun", 0.0f);
        set_uniform_i32(ctx, L, "quality_multiplier", 1);
        set_uniform_f32(ctx, L, "upscale", 1.0f);
        set_uniform_f32(ctx, L, "inverse_upscale", 1.0f);
        set_uniform_bool(ctx, L, "pure_shadow", false);
        // The displayed field with the capture's density boost, which the
        // lighting pass and the raymarch below read.
        do_mask(ctx, float(st.loop.time_in_seconds), normal ? node.normal_density_boost : node.six_points_density_boost);
        const Texture_Ref sampled[] = {{N::Advection, 1}, {N::Mip0, 0},   {N::Mip1, 0},   {N::Mip2, 0},
                                       {N::Mip3, 0},      {N::Advection, 1}, {N::Shadow, 0}, {N::Render_Sky_Palette, 0}};
        const Texture_Ref images[] = {{N::Shadow, 0}};
        bind_textures(ctx, sampled, images);
        Light_Uniforms directional;
        directional.light_mode = 0;
        dispatch_compute(ctx, L, full, Gpu_Writes::Images,
                         light_loop_trips(directional, ctx.settings.lighting.mopf_octaves, full));

        Raymarch_Volume_Args v;
        v.program = volume;
        v.image_size_full = image_size;
        v.camera_pixel_offset = pixel_offset;
        v.target = target;
        v.background_slot = 0;
        v.output_slot = k + 1;
        v.blend_opaque_particles = false;
        v.checkerboard = false;
        v.composite_background = 0.0f;
        v.invert_alpha = 0.0f;
        v.default_background = {0, 0, 0, 0};
        v.sdf_alpha = Shape_Rendering_Mode(node.shapes_rendering) == Shape_Rendering_Mode::Holdout ? 0.0f : 1.0f;
        v.show_volumetric = 1.0f;
        v.show_masking = false;
        v.volumetric_mask_rgb = 1.0f;
        v.volumetric_mask_a = 0.0f;
        v.six_points_background = true;
        v.enable_rendering = true;
        v.lowres_soit = false;
        v.volume_and_particles = false;
        if (passes.raymarch_volume) passes.raymarch_volume(ctx, v);
    }
    st.render_chain.lighting_quality_multiplier = saved_multiplier;

    const Texture_Ref renders[] = {{target, 1}, {target, 2}, {target, 3}, {target, 4}, {target, 5}, {target, 6}};
    const Texture_Ref images[] = {{target, 0}};
    Program_Type assemble;
    if (normal) {
        assemble = Program_Type::Assemble_Normal;
        set_uniform_f32(ctx, assemble, "normal_intensity", node.normal_intensity * 0.01f);
        set_uniform_bool(ctx, assemble, "normal_normalize", node.normal_normalize);
    } else {
        assemble = which == 0 ? Program_Type::Assemble_SixPoints1 : Program_Type::Assemble_SixPoints2;
        set_uniform_f32(ctx, assemble, "six_points_exposure", node.six_points_exposure);
        set_uniform_f32(ctx, assemble, "six_points_gamma", node.six_points_gamma);
        set_uniform_f32(ctx, assemble, "six_points_blacks", node.six_points_blacks);
        set_uniform_f32(ctx, assemble, "six_points_whites", node.six_points_whites);
    }
    bind_textures(ctx, renders, images);
    dispatch_compute(ctx, assemble, {assemble_size[0], assemble_size[1], 0}, Gpu_Writes::Images);
    st.shading = saved;
    // Later render jobs of the frame raymarch the field as simulated.
    do_mask(ctx, float(st.loop.time_in_seconds), 0.0f);
}

} // namespace simulator
