#include "simulator/render_sky.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "base/context.h"
#include "simulator/context.h"
#include "simulator/render_lighting.h"
#include "simulator/shader.h"
#include "simulator/shading_uniforms.h"
#include "simulator/step_variants.h"

namespace simulator {

namespace {

Vec3 vec3_of(const float (&c)[3]) { return {c[0], c[1], c[2]}; }

// The sky uniforms of both passes; `shown` false sends no style and zeros.
void set_sky_uniforms(Simulator_Context& ctx, Program_Type p, bool shown) {
    const Shading_Environment_Block& env = ctx.shading_environment;
    set_uniform_bool(ctx, p, "hasSun", env.sun_present);
    if (env.sun_present) {
        set_uniform_f32(ctx, p, "light_azimuth", env.sun.azimuth);
        set_uniform_f32(ctx, p, "light_elevation", env.sun.elevation);
    }
    const float k = shown ? 0.01f : 0.0f;
    const Vec3 zero{};
    set_uniform_i32(ctx, p, "background_style", shown ? int32_t(env.background_style) : 0);
    set_uniform_vec3(ctx, p, "background_color", shown ? vec3_of(env.background_color) : zero);
    set_uniform_vec3(ctx, p, "background_atm_color", shown ? vec3_of(env.background_atm_color) : zero);
    set_uniform_vec3(ctx, p, "background_secondary_color", shown ? vec3_of(env.background_secondary_color) : zero);
    set_uniform_f32(ctx, p, "background_intensity", env.background_intensity * k);
    set_uniform_f32(ctx, p, "background_atm_RAYLEIGH", env.background_atm_RAYLEIGH * k);
    set_uniform_f32(ctx, p, "background_atm_MIE", env.background_atm_MIE * k);
    set_uniform_f32(ctx, p, "background_shade_min", env.background_shade_min * k);
    set_uniform_f32(ctx, p, "background_shade_max", env.background_shade_max * k);
}

// The define of the style set_sky_uniforms sends, for the passes' builds.
std::string sky_style_define(const Simulator_Context& ctx, bool shown) {
    return base::format("#define BACKGROUND_STYLE %d\n", shown ? int(ctx.shading_environment.background_style) : 0);
}

// What both passes set first: the shading and camera values and the pass's
// image size.
void set_common_uniforms(Simulator_Context& ctx, Program_Type p) {
    const Simulation_Settings_Block& st = ctx.settings;
    set_shading_uniforms(ctx, p, st.shading);
    set_uniform_u32(ctx, p, "gradient_flags", st.render_chain.gradient_flags);
    set_uniform_ivec2(ctx, p, "pixel_offset", {0, 0});
    set_uniform_vec2(ctx, p, "image_size", {float(st.image_size[0]), float(st.image_size[1])});
}

// The render size, the width halved (integer) with checkerboard rendering.
Int3 pass_size(const Simulator_Context& ctx, bool checkerboard) {
    int32_t w = int32_t(ctx.settings.image_size[0]);
    if (checkerboard) w = w >> 1;
    return {w, int32_t(ctx.settings.image_size[1]), 1};
}

void bind_sampler(Simulator_Context& ctx, uint32_t unit, Texture_Name name, int64_t slot) {
    const Texture_Swap_Chain& c = ctx.textures[size_t(name)];
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    glBindTexture(gl_target(c.target), GLuint(get_texture_chain_handle(c, slot)));
}

} // namespace

void do_raymarch_skybox(Simulator_Context& ctx, Texture_Name target, int64_t slot, bool checkerboard) {
    Profile_Zone zone(ctx.profiler, "Render: Viewport Raymarch Skybox", MV_HERE);
    const Program_Type p = Program_Type::Raytrace_Raymarch_Skybox;
    if (!program_available(ctx.programs, p)) return;
    bind_sampler(ctx, 0, Texture_Name::Render_Sky_Palette, 0);
    bind_image_texture(ctx.textures, target, 0, slot);
    bind_image_texture(ctx.textures, Texture_Name::Render_Sky_Palette, 1, 0);
    // The palette read below was written by the previous frame's pass.
    memory_barrier(ctx, GL_TEXTURE_FETCH_BARRIER_BIT | GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
    // The pixels' sky, then the palette's step in a dispatch of the first
    // work group, whose invocation (0, 0) alone takes it: in one build the
    // CPU driver would run the step's 90 sky samples under a mask for every
    // pixel. The sky does not read the palette, so the order is free. A
    // build that failed leaves both parts to the table's build.
    const Int3 size = pass_size(ctx, checkerboard);
    struct Part {
        const char* defines;
        Int3 size;
    };
    // The pixels' build is also the sky style's; the palette's is not: with
    // the style fixed the compiler reorders the palette's sums of samples.
    const std::string pixels = "#define SKY_PART 1\n" + sky_style_define(ctx, true);
    const Part parts[] = {{pixels.c_str(), size}, {"#define SKY_PART 2\n", {1, 1, 1}}};
    for (const Part& part : parts) {
        use_step_variant(ctx, p, part.defines);
        set_common_uniforms(ctx, p);
        set_sky_uniforms(ctx, p, true);
        const bool whole = ctx.programs[size_t(p)].variant_key == 0;
        if (size[0] > 0 && size[1] > 0) dispatch_compute(ctx, p, whole ? size : part.size, Gpu_Writes::Images);
        if (whole) break;
    }
}

Ground_Region ground_pixel_region(const Shading_Uniforms& camera, Int2 image_size, bool checkerboard) {
    const int32_t w = image_size[0], h = image_size[1];
    const int32_t columns = checkerboard ? w >> 1 : w;
    if (w <= 0 || h <= 0 || columns <= 0) return {};
    const Ground_Region whole{{0, 0}, {columns, h}};
    const Vec3& f = camera.cam_f;
    const Vec3& r = camera.cam_r;
    const Vec3& u = camera.cam_u;
    // The z of a pixel's ray before its normalisation: linear in the pixel,
    // so over a row or a rectangle it is least at an end or a corner. The
    // ray's length is at most `extent`, so a z of at least `clear` leaves
    // the normalised z at 0.001 or more. An orthographic camera's rays are
    // all cam_f, not normalised.
    if (camera.use_orthographic) return f[2] >= 0.0f ? Ground_Region{} : whole;
    auto length = [](const Vec3& v) { return std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]); };
    const double extent = length(f) + length(r) + length(u);
    if (!std::isfinite(extent) || !(extent > 0.0)) return whole;
    const double clear = 0.001 * extent;
    auto ndc = [](int32_t i, int32_t n) { return 2.0 * (double(i) + 0.5) / double(n) - 1.0; };
    auto z = [&](int32_t x, int32_t y) { return double(f[2]) + double(r[2]) * ndc(x, w) + double(u[2]) * ndc(y, h); };
    auto above = [&](int32_t x, int32_t y) { return z(x, y) >= clear; };
    int32_t y0 = h, y1 = -1;
    for (int32_t y = 0; y < h; y++)
        if (!(above(0, y) && above(w - 1, y))) y0 = std::min(y0, y), y1 = y;
    if (y1 < 0) return {};
    int32_t x0 = w, x1 = -1;
    for (int32_t x = 0; x < w; x++)
        if (!(above(x, y0) && above(x, y1))) x0 = std::min(x0, x), x1 = x;
    if (x1 < 0) return {};
    // With checkerboard rendering invocation i runs column 2 i or 2 i + 1.
    if (checkerboard) x0 >>= 1, x1 = std::min(x1 >> 1, columns - 1);
    return {{x0, y0}, {x1 - x0 + 1, y1 - y0 + 1}};
}

void do_raymarch_ground(Simulator_Context& ctx, Texture_Name target, int64_t background_slot, int64_t output_slot,
                        bool checkerboard) {
    Profile_Zone zone(ctx.profiler, "Render: Raymarch Ground Pass", MV_HERE);
    const Program_Type p = Program_Type::Raytrace_Raymarch_Ground;
    if (!program_available(ctx.programs, p)) return;
    const Simulation_Settings_Block& st = ctx.settings;
    const Shading_Environment_Block& env = ctx.shading_environment;
    const float voxel = st.lighting.voxel_size > 0 ? st.lighting.voxel_size : 1.0f;
    const bool up = st.upscaling != Upscaler_Setting::None;
    const bool unlit = st.render_chain.unlit;
    // In place, the pixels whose rays go up keep the background: the
    // dispatch leaves them out (the shader's pixel is pixel_offset plus the
    // invocation's).
    const Int3 size = pass_size(ctx, checkerboard);
    Ground_Region region{{0, 0}, {size[0], size[1]}};
    if (background_slot == output_slot && !ctx.ground_whole_image)
        region = ground_pixel_region(st.shading, {int32_t(st.image_size[0]), int32_t(st.image_size[1])},
                                     checkerboard);
    if (region.count[0] <= 0 || region.count[1] <= 0) return;

    auto bind = [&] {
        bind_sampler(ctx, 0, up ? Texture_Name::Advection_Upscaled : Texture_Name::Advection, 1);
        bind_sampler(ctx, 1, Texture_Name::Shadow, 0);
        bind_sampler(ctx, 2, Texture_Name::Mip0, 0);
        bind_sampler(ctx, 3, Texture_Name::Mip1, 0);
        bind_sampler(ctx, 5, Texture_Name::Mip3, 0);
        bind_sampler(ctx, 6, target, background_slot);
        bind_sampler(ctx, 7, Texture_Name::Render_Sky_Palette, 0);
        bind_image_texture(ctx.textures, target, 0, output_slot);
    };
    auto ground_uniforms = [&] {
        set_common_uniforms(ctx, p);
        set_uniform_i32(ctx, p, "lighting_quality_multiplier", std::max(1, st.render_chain.lighting_quality_multiplier));
        set_uniform_f32(ctx, p, "ground_distance", env.ground_distance / voxel);
        set_uniform_f32(ctx, p, "ground_scale", env.ground_scale * voxel);
        set_uniform_vec3(ctx, p, "ground_primary", vec3_of(env.ground_primary));
        set_uniform_vec3(ctx, p, "ground_secondary", vec3_of(env.ground_secondary));
        set_uniform_f32(ctx, p, "ground_shadow", unlit ? 0.0f : env.ground_shadow * 0.01f);
        set_uniform_i32(ctx, p, "ground_style", int32_t(env.ground_style));
        set_uniform_f32(ctx, p, "ground_lit_radius", env.ground_lit_radius / voxel);
        set_uniform_f32(ctx, p, "shadowing_intensity", st.lighting.shadowing_intensity * 0.01f);
        set_uniform_f32(ctx, p, "shapes_shadowing_intensity", st.lighting.shapes_shadowing_intensity * 0.01f);
        set_uniform_bool(ctx, p, "unlit", unlit);
    };

    // The frame's passes: the emission's, then each light's, in scene order,
    // each compositing over the one before (a light of no known kind adds
    // nothing), the atmosphere with the last.
    struct Pass {
        Light_Uniforms light;
        int32_t mode = 99;
        bool last = false;
    };
    const std::vector<Light_Data>& lights = st.lighting.lights;
    std::vector<Pass> passes(1 + lights.size());
    for (size_t i = 0; i < lights.size(); i++) {
        Pass& q = passes[i + 1];
        q.light = light_uniforms(lights[i], st.lighting);
        q.mode = q.light.valid ? q.light.light_mode : -1;
        q.last = i + 1 == lights.size();
    }
    // One dispatch runs up to ground_passes_per_dispatch passes, compositing
    // in place as separate dispatches would; a pass over another slot than
    // it writes reads the background, so each such pass is a dispatch.
    const size_t per_dispatch =
        background_slot == output_slot ? size_t(std::clamp(ctx.ground_passes_per_dispatch, 1, ground_max_passes)) : 1;
    bind();
    for (size_t first = 0; first < passes.size(); first += per_dispatch) {
        const size_t count = std::min(per_dispatch, passes.size() - first);
        // The build of the ground's style and of these passes' kinds (before
        // the uniforms: each build keeps its own): the CPU driver would run
        // the other styles' patterns and kinds' lighting under a mask for
        // every pixel.
        std::string defines = base::format("#define GROUND_STYLE %d\n#define GROUND_PASS_MODES ", int(env.ground_style));
        for (size_t k = 0; k < count; k++) defines += base::format(k ? ",%d" : "%d", int(passes[first + k].mode));
        use_step_variant(ctx, p, defines + "\n" + sky_style_define(ctx, env.skybox_present));
        ground_uniforms();
        set_sky_uniforms(ctx, p, env.skybox_present);
        for (size_t k = 0; k < count; k++) {
            const Pass& q = passes[first + k];
            const Light_Uniforms& u = q.light;
            auto name = [&](const char* field) { return base::tprintf("ground_passes[%d].%s", int(k), field); };
            set_uniform_i32(ctx, p, name("light_mode"), q.mode);
            set_uniform_bool(ctx, p, name("last_pass"), q.last);
            set_uniform_vec3(ctx, p, name("light_position"), u.light_position);
            set_uniform_vec3(ctx, p, name("light_color"), u.light_color);
            set_uniform_f32(ctx, p, name("light_bulb_size"), u.light_bulb_size);
            set_uniform_f32(ctx, p, name("light_inherit_sun"), u.light_inherit_sun);
            set_uniform_vec3(ctx, p, name("light_dir"), u.dir);
            set_uniform_f32(ctx, p, name("light_cone_ramp"), u.light_cone_ramp);
            set_uniform_f32(ctx, p, name("opening_angle"), u.opening_angle);
            set_uniform_f32(ctx, p, name("opening_angle_pen"), u.opening_angle_pen);
            set_uniform_vec3(ctx, p, name("ambient_color"), u.ambient_color);
            set_uniform_f32(ctx, p, name("ambient_inherit_sky"), u.ambient_inherit_sky);
        }
        set_uniform_i32(ctx, p, "ground_pass_count", int32_t(count));
        set_uniform_ivec2(ctx, p, "pixel_offset", region.first);
        dispatch_compute(ctx, p, {region.count[0], region.count[1], 1}, Gpu_Writes::Images);
    }
}

} // namespace simulator
