#include "simulator/render_sky.h"

#include <epoxy/gl.h>

#include "simulator/context.h"
#include "simulator/shader.h"
#include "simulator/shading_uniforms.h"

namespace simulator {

void do_raymarch_skybox(Simulator_Context& ctx, Texture_Name target, int64_t slot, bool checkerboard) {
    Profile_Zone zone(ctx.profiler, "Render: Viewport Raymarch Skybox", MV_HERE);
    const Program_Type p = Program_Type::Raytrace_Raymarch_Skybox;
    if (!ctx.programs[size_t(p)].is_ready) return;
    const Simulation_Settings_Block& st = ctx.settings;
    const Shading_Environment_Block& env = ctx.shading_environment;

    const Texture_Swap_Chain& palette = ctx.textures[size_t(Texture_Name::Render_Sky_Palette)];
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(gl_target(palette.target), GLuint(get_texture_chain_handle(palette, 0)));
    bind_image_texture(ctx.textures, target, 0, slot);
    bind_image_texture(ctx.textures, Texture_Name::Render_Sky_Palette, 1, 0);

    set_shading_uniforms(ctx, p, st.shading);
    set_uniform_u32(ctx, p, "gradient_flags", st.render_chain.gradient_flags);
    set_uniform_ivec2(ctx, p, "pixel_offset", {0, 0});
    set_uniform_vec2(ctx, p, "image_size", {float(st.image_size[0]), float(st.image_size[1])});
    set_uniform_bool(ctx, p, "hasSun", env.sun_present);
    if (env.sun_present) {
        set_uniform_f32(ctx, p, "light_azimuth", env.sun.azimuth);
        set_uniform_f32(ctx, p, "light_elevation", env.sun.elevation);
    }
    auto vec3_of = [](const float (&c)[3]) { return Vec3{c[0], c[1], c[2]}; };
    set_uniform_i32(ctx, p, "background_style", int32_t(env.background_style));
    set_uniform_vec3(ctx, p, "background_color", vec3_of(env.background_color));
    set_uniform_vec3(ctx, p, "background_atm_color", vec3_of(env.background_atm_color));
    set_uniform_vec3(ctx, p, "background_secondary_color", vec3_of(env.background_secondary_color));
    set_uniform_f32(ctx, p, "background_intensity", env.background_intensity * 0.01f);
    set_uniform_f32(ctx, p, "background_atm_RAYLEIGH", env.background_atm_RAYLEIGH * 0.01f);
    set_uniform_f32(ctx, p, "background_atm_MIE", env.background_atm_MIE * 0.01f);
    set_uniform_f32(ctx, p, "background_shade_min", env.background_shade_min * 0.01f);
    set_uniform_f32(ctx, p, "background_shade_max", env.background_shade_max * 0.01f);

    // The palette read below was written by the previous frame's pass.
    glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT | GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
    int32_t w = int32_t(st.image_size[0]);
    if (checkerboard) w = w >> 1;
    dispatch_compute(ctx, p, {w, int32_t(st.image_size[1]), 1}, Gpu_Writes::Images);
}

} // namespace simulator
