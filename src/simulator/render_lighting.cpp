#include "simulator/render_lighting.h"

#include <algorithm>
#include <cmath>

#include "simulator/shader.h"
#include "simulator/simulator_run_parts.h"

namespace simulator {

namespace {

using N = Texture_Name;

Int3 chain_size(const Simulator_Context& ctx, Texture_Name name) {
    const auto& s = ctx.textures[size_t(name)].size;
    return {int32_t(s[0]), int32_t(s[1]), int32_t(s[2])};
}

void reduce(Simulator_Context& ctx, Texture_Name previous, Texture_Name level, const char* zone_name) {
    Profile_Zone zone(ctx.profiler, zone_name, MV_HERE);
    const Texture_Ref sampled[] = {{previous, 0}};
    const Texture_Ref images[] = {{level, 0}};
    bind_textures(ctx, sampled, images);
    dispatch_compute(ctx, Program_Type::Mip_Reduction, chain_size(ctx, level), Gpu_Writes::Images);
}

constexpr Texture_Name mip_levels[] = {N::Mip0, N::Mip1, N::Mip2, N::Mip3};

} // namespace

void do_mip1(Simulator_Context& ctx) { reduce(ctx, N::Mip0, N::Mip1, "Render: Mip1"); }
void do_mip2(Simulator_Context& ctx) { reduce(ctx, N::Mip1, N::Mip2, "Render: Mip2"); }
void do_mip3(Simulator_Context& ctx) { reduce(ctx, N::Mip2, N::Mip3, "Render: Mip3"); }

void do_mip_bloom(Simulator_Context& ctx) {
    const Lighting_Settings& l = ctx.settings.lighting;
    {
        Profile_Zone zone(ctx.profiler, "Render: Mip Bloom Blur", MV_HERE);
        const Vec3 occlusion{(1.0f - l.scattering_tinting[0]) * l.scattering_occlusion,
                             (1.0f - l.scattering_tinting[1]) * l.scattering_occlusion,
                             (1.0f - l.scattering_tinting[2]) * l.scattering_occlusion};
        for (Program_Type p : {Program_Type::Mip_X_Blur, Program_Type::Mip_Y_Blur, Program_Type::Mip_Z_Blur}) {
            set_uniform_f32(ctx, p, "radius", l.scattering_radius);
            set_uniform_f32(ctx, p, "distance_attenuation", 1.0f - l.scattering_attenuation);
            set_uniform_vec3(ctx, p, "occlusion", occlusion);
        }
        for (Texture_Name level : mip_levels) {
            const Int3 size = chain_size(ctx, level);
            {
                const Texture_Ref sampled[] = {{level, 0}, {N::Advection, 0}};
                const Texture_Ref images[] = {{level, 1}};
                bind_textures(ctx, sampled, images);
                dispatch_compute(ctx, Program_Type::Mip_X_Blur, size, Gpu_Writes::Images);
            }
            {
                const Texture_Ref sampled[] = {{level, 1}, {N::Advection, 0}};
                const Texture_Ref images[] = {{level, 0}};
                bind_textures(ctx, sampled, images);
                dispatch_compute(ctx, Program_Type::Mip_Y_Blur, size, Gpu_Writes::Images);
            }
            {
                const Texture_Ref sampled[] = {{level, 0}, {N::Advection, 0}, {N::Mip0_Ext, 0}};
                const Texture_Ref images[] = {{level, 1}};
                bind_textures(ctx, sampled, images);
                dispatch_compute(ctx, Program_Type::Mip_Z_Blur, size, Gpu_Writes::Images);
            }
        }
    }
    Profile_Zone zone(ctx.profiler, "Render: Mip Bloom Mixing", MV_HERE);
    const Texture_Ref sampled[] = {{N::Mip0, 1}, {N::Mip1, 1}, {N::Mip2, 1}, {N::Mip3, 1}};
    const Texture_Ref images[] = {{N::Mip0, 0}};
    bind_textures(ctx, sampled, images);
    dispatch_compute(ctx, Program_Type::Mip_Mixing, chain_size(ctx, N::Mip0), Gpu_Writes::Images);
}

Int3 lit_region(const Simulator_Context& ctx) {
    const int32_t m = std::max<int32_t>(1, ctx.settings.lighting.lighting_quality_multiplier);
    const Int3 s = chain_size(ctx, N::Shadow);
    return {s[0] / m, s[1] / m, s[2] / m};
}

void do_lighting_blur(Simulator_Context& ctx) {
    const Lighting_Settings& l = ctx.settings.lighting;
    if (!(l.shadowing_scattering > 0.0f)) return;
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
        set_uniform_f32(ctx, s.program, "radius", radius);
        set_uniform_ivec3(ctx, s.program, "region_size", region);
        const Texture_Ref sampled[] = {s.from};
        const Texture_Ref images[] = {s.to};
        bind_textures(ctx, sampled, images);
        dispatch_compute(ctx, s.program, region, Gpu_Writes::Images);
    }
    do_copy3D(ctx, N::Advection, 2, N::Shadow, 0);
}

} // namespace simulator
