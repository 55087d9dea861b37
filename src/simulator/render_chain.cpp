// The render chain: the table of render passes (tests replace entries),
// the checks and overrides applied to the render settings, the render
// block a simulator frame runs, and the viewport render's passes with the
// yields between them.
//
// [SECTION] The pass table
// [SECTION] Render settings
// [SECTION] The render block and the preview
// [SECTION] The viewport render

#include "simulator/render_chain.h"

#include <cmath>
#include <cstring>
#include <string_view>
#include <utility>
#include <epoxy/gl.h>

#include "qui2/qprofiler/qprofiler.h"
#include "simulator/context.h"
#include "simulator/gpu_particles.h"
#include "simulator/render_lighting.h"
#include "simulator/render_postprocess.h"
#include "simulator/render_stylise.h"
#include "simulator/raymarch_volume.h"
#include "simulator/vorticity.h"
#include "simulator/render_backplate.h"
#include "simulator/render_geometry.h"
#include "simulator/render_image.h"
#include "simulator/render_shapes.h"
#include "simulator/render_sky.h"

namespace simulator {

// [SECTION] The pass table

namespace {

using N = Texture_Name;

constexpr Vec2 pixel_center{0.5f, 0.5f};

// Calls a table entry unless the pass is not built yet.
template <typename Proc, typename... Args> void run(Proc proc, Simulator_Context& ctx, Args&&... args) {
    if (proc) proc(ctx, std::forward<Args>(args)...);
}

void clear_texture_pass(Simulator_Context& ctx, Texture_Name target, int64_t slot) {
    const Texture_Swap_Chain& c = ctx.textures[size_t(target)];
    Handle h = get_texture_chain_handle(c, slot);
    glClearTexImage(GLuint(h), 0, gl_format(c.format), gl_type(c.type), nullptr);
}

void copy_to_pass(Simulator_Context& ctx, Texture_Name source, Texture_Name destination, Int2 size) {
    const Texture_Ref sampled[] = {{source, 0}};
    const Texture_Ref images[] = {{destination, 0}};
    bind_textures(ctx, sampled, images);
    dispatch_compute(ctx, Program_Type::Copy, {size[0], size[1], 0}, Gpu_Writes::Images);
}

// Step 11 of the viewport: the opaque framebuffer with Render_Opaque slot 0
// and the depth renderbuffer, cleared once per frame, then the vorticles.
void render_vorticles_pass(Simulator_Context& ctx, bool& opaque_cleared) {
    Profile_Zone zone(ctx.profiler, "Render: Show Vorticles", MV_HERE);
    const Passes_That_Draw drawing(ctx);
    // Barriers order the compute writes before the draw; GL orders the
    // draw's framebuffer writes before later sampling: no wait for the GPU.
    glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT);
    bind_opaque_layer(ctx, opaque_cleared);
    do_GPU_vorticles_render(ctx);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void particles_merge_pass(Simulator_Context& ctx, bool with_raytracer, Texture_Name target, int64_t slot) {
    do_GPU_particles_merge(ctx, with_raytracer, Texture_Ref{target, slot});
}

Render_Passes make_default_passes() {
    Render_Passes p;
    p.clear_texture = clear_texture_pass;
    p.copy_to = copy_to_pass;
    p.render_vorticles = render_vorticles_pass;
    p.render_opaque_particles = do_render_opaque_particles;
    p.render_geometry = do_render_geometry;
    p.render_translucent_particles = do_render_translucent_particles;
    p.lighting_and_scattering = do_lighting_and_scattering;
    p.particles_merge = particles_merge_pass;
    p.bloom = do_bloom;
    p.raymarch_postprocess = do_raymarch_postprocess;
    p.raymarch_sdf_postprocess = do_raymarch_sdf_postprocess;
    p.raymarch_postprocess_secondary = do_raymarch_postprocess_secondary;
    p.raymarch_postprocess_extra = do_raymarch_postprocess_extra;
    p.preraymarch_volume = do_preraymarch_volume;
    p.raymarch_volume = do_raymarch_volume;
    p.render_backplate = render_backplate;
    p.render_image = render_image;
    p.capture_lighting = do_capture_lighting;
    p.raymarch_skybox = do_raymarch_skybox;
    p.raymarch_ground = do_raymarch_ground;
    p.preraymarch_sdf = do_preraymarch_sdf;
    p.raymarch_sdf = do_raymarch_sdf;
    return p;
}

} // namespace

void bind_opaque_layer(Simulator_Context& ctx, bool& opaque_cleared) {
    glDisable(GL_SCISSOR_TEST);
    const Texture_Swap_Chain& opaque = ctx.textures[size_t(N::Render_Opaque)];
    glBindFramebuffer(GL_FRAMEBUFFER, ctx.opaque_framebuffer);
    glFramebufferTexture(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GLuint(get_texture_chain_handle(opaque, 0)), 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, ctx.depth_renderbuffer);
    glViewport(0, 0, GLsizei(opaque.size[0]), GLsizei(opaque.size[1]));
    if (!opaque_cleared) {
        // Depth to the far plane, so what is drawn next passes the depth test.
        glClearColor(0, 0, 0, 0);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        opaque_cleared = true;
    }
}

const Render_Passes& default_render_passes() {
    static const Render_Passes passes = make_default_passes();
    return passes;
}

const Render_Passes& render_passes(const Simulator_Context& ctx) {
    return ctx.render_passes ? *ctx.render_passes : default_render_passes();
}

// [SECTION] Render settings

namespace {

Vec2 size_of(const Simulator_Context& ctx, Texture_Name name) {
    const Texture_Swap_Chain& c = ctx.textures[size_t(name)];
    return {float(c.size[0]), float(c.size[1])};
}

bool opaque_blend(Particle_Blend_Type t) {
    return t == Particle_Blend_Type::Opaque || t == Particle_Blend_Type::Opaque_Spheres;
}

// The Render node's selection for a capture type; Default for the types
// that have none.
Export_Channels_active component_selection(const Render_Chain_Settings& r) {
    switch (r.capture_type) {
    case Capture_Type::Render_Combined: return r.final_components;
    case Capture_Type::Render_Alpha: return r.alpha_components;
    case Capture_Type::Shapes_Combined: return r.final_shapes_combined_components;
    case Capture_Type::Shapes_Shadow: return r.final_shapes_shadow_components;
    case Capture_Type::Motion_Vector: return r.motion_vector_components;
    case Capture_Type::Albedo: return r.albedo_components;
    case Capture_Type::Depth: return r.depth_components;
    case Capture_Type::Normal: return r.normal_components;
    case Capture_Type::Derivative_Normal: return r.derivative_normal_components;
    case Capture_Type::SixPoint: return r.sixpoints_components;
    default: return Export_Channels_active::Default;
    }
}

} // namespace

bool opaque_layer_drawn(const Render_Chain_Settings& r) {
    const bool opaque_particles = r.main_rendering_mode != Main_Rendering_Mode::Volumetric && opaque_blend(r.part_blend_type);
    // A scene with meshes also has the anti-aliasing pass read the layer.
    return opaque_particles || r.show_vorticles || r.has_mesh;
}

void resize_render_textures(Simulator_Context& ctx, Draw_Mode mode) {
    const int32_t w = int32_t(ctx.settings.image_size[0]), h = int32_t(ctx.settings.image_size[1]);
    const Texture_Swap_Chain& final_chain = ctx.textures[size_t(N::Render_Final)];
    if (uint32_t(w) != final_chain.size[0] || uint32_t(h) != final_chain.size[1])
        resize_render_final_texture(ctx, w, h);
    if (!ctx.exporting) {
        resize_bloom_textures(ctx);
        // Twice the image in RGBA32F by default: made only once it is drawn.
        if (opaque_layer_drawn(ctx.settings.render_chain))
            resize_render_opaque_texture(ctx, w, h, ctx.settings.opaque_upscale);
        else
            set_render_opaque_size(ctx, w, h, ctx.settings.opaque_upscale);
    }
    if (mode == Draw_Mode::Raytracer) resize_image_textures(ctx, w, h);
}

bool camera_values_not_finite(const Simulation_Settings_Block& settings) {
    const Shading_Uniforms& s = settings.shading;
    float sum[3];
    for (int i = 0; i < 3; i++) sum[i] = s.cam_f[i] + s.cam_r[i] + s.cam_u[i] + s.cam_pos[i];
    float total = sum[0] + sum[1] + sum[2];
    return !std::isfinite(total);
}

bool light_values_not_finite(const Simulation_Settings_Block& settings) {
    float total = 0;
    for (const Light_Data& l : settings.lighting.lights) {
        const float* color = nullptr;
        switch (l.type) {
        case Light_Type::Point: color = l.point.color; break;
        case Light_Type::Directional: color = l.directional.color; break;
        case Light_Type::Ambient: color = l.ambient.color; break;
        case Light_Type::Spot: color = l.spot.color; break;
        case Light_Type::None: break;
        }
        if (color) total += color[0] + color[1] + color[2];
    }
    return !std::isfinite(total);
}

bool render_values_not_finite(const Simulation_Settings_Block& settings) {
    return light_values_not_finite(settings) || camera_values_not_finite(settings);
}

void apply_capture_component_override(Simulation_Settings_Block& settings) {
    Shading_Uniforms& s = settings.shading;
    float smoke = -1, flames = -1, fuel = -1;
    bool no_flames_scattering = false;
    switch (component_selection(settings.render_chain)) {
    case Export_Channels_active::Default: return;
    case Export_Channels_active::Flames_Only: smoke = 0, flames = 1, fuel = 0; break;
    case Export_Channels_active::Smoke_Only: smoke = 1, flames = 0, fuel = 0, no_flames_scattering = true; break;
    case Export_Channels_active::Fuel_Only: smoke = 0, flames = 0, fuel = 1, no_flames_scattering = true; break;
    case Export_Channels_active::Flames_And_Smoke: smoke = 1, flames = 1, fuel = 0; break;
    case Export_Channels_active::Flames_And_Fuel: smoke = 0, flames = 1, fuel = 1; break;
    case Export_Channels_active::Smoke_And_Fuel: smoke = 1, flames = 0, fuel = 1, no_flames_scattering = true; break;
    case Export_Channels_active::All: smoke = 1, flames = 1, fuel = 1; break;
    default: return;
    }
    s.element_smoke_level = smoke;
    s.element_flames_level = flames;
    s.element_fuel_level = fuel;
    if (no_flames_scattering) settings.render_chain.flames_contribution_scattering = 0.0f;
}

Program_Type viewport_volume_program(bool unlit, Simulation_Mode mode, bool soit) {
    const bool combustion = mode == Simulation_Mode::Combustion;
    if (!combustion && mode != Simulation_Mode::Colored_Smoke) return Program_Type::Invalid;
    if (unlit)
        return combustion ? Program_Type::Raytrace_Raymarch_Unlit_LW_Combustion
                          : Program_Type::Raytrace_Raymarch_Unlit_LW_Colored_Smoke;
    if (soit)
        return combustion ? Program_Type::Raytrace_Raymarch_LW_Combustion_SOIT
                          : Program_Type::Raytrace_Raymarch_LW_Colored_Smoke_SOIT;
    return combustion ? Program_Type::Raytrace_Raymarch_LW_Combustion : Program_Type::Raytrace_Raymarch_LW_Colored_Smoke;
}

// [SECTION] The render block and the preview

void render_block(Simulator_Context& ctx, Draw_Mode mode, double time) {
    if (!ctx.exporting) {
        Profile_Zone zone(ctx.profiler, "Simulator: Render", MV_HERE);
        qprofiler::Delayed_Gpu_Query render_query = qprofiler::begin_delayed_gpu_query("Simulator: Render");
        if (mode != Draw_Mode::Raytracer && ctx.settings.render_chain.simulation_mode == Simulation_Mode::Combustion)
            apply_capture_component_override(ctx.settings);
        // Compute passes but for the draws, which issue the barriers kept
        // back before them; the rest come as one at the block's end.
        const Compute_Only_Passes compute_only(ctx);
        switch (mode) {
        case Draw_Mode::Debug: run(render_passes(ctx).lighting_and_scattering, ctx, Lighting_Options{}); break;
        case Draw_Mode::Preview: render_preview(ctx, time); break;
        case Draw_Mode::Export: break;
        case Draw_Mode::Raytracer:
        default:
            if (!render_values_not_finite(ctx.settings)) render_viewport(ctx, time);
            break;
        }
        qprofiler::end_delayed_gpu_query(std::move(render_query));
    }
    // The UI draws with OpenGL between two simulator frames.
    ctx.current_program = 0;
}

void render_preview(Simulator_Context& ctx, double time) {
    const Render_Passes& p = render_passes(ctx);
    const Simulation_Settings_Block& st = ctx.settings;
    // A preview image never goes below one pixel per side.
    const int32_t w = std::max<int32_t>(1, int32_t(st.image_size[0]));
    const int32_t h = std::max<int32_t>(1, int32_t(st.image_size[1]));
    const Int2 size{w, h};
    const Vec2 size_f{float(w), float(h)};

    resize_SOIT_textures(ctx, w, h);
    const Texture_Swap_Chain& flipbook = ctx.textures[size_t(N::Render_Flipbook)];
    if (flipbook.size[0] != uint32_t(w) || flipbook.size[1] != uint32_t(h)) {
        texture_change_size(ctx.textures, N::Render_Flipbook, w, h, 0, MV_HERE);
        texture_change_size(ctx.textures, N::Render_Flipbook_Lightdir, w, h, 0, MV_HERE);
    }

    const Capture_Type type = st.render_chain.capture_type;
    Texture_Name source;
    if (type == Capture_Type::Normal || type == Capture_Type::SixPoint) {
        run(p.capture_lighting, ctx, N::Render_Flipbook_Lightdir, size, size_f, pixel_center,
            type == Capture_Type::Normal, int32_t(0));
        source = N::Render_Flipbook_Lightdir;
    } else {
        run(p.render_image, ctx, N::Render_Flipbook, type, st.render_chain.blend_mode, size, size_f, pixel_center, time);
        source = N::Render_Flipbook;
    }
    run(p.copy_to, ctx, source, N::Render_Final, size);
}

// [SECTION] The viewport render

namespace {

// A viewport render in progress. A UI frame run at one of its yields may
// move the camera: the passes still to come are then skipped and the
// render starts again with the new camera (`camera_moved`).
struct Viewport_Run {
    bool camera_moved = false;
    // False once the render started again, or once a particle pass moved
    // the particles (their physics runs in the first of those passes).
    bool restartable = true;
    // False for a render of a camera moved within the frame's work (one
    // started again, or begun after a move at the step's yields): it runs
    // no UI frame but after a compile. Its picture is what the moved camera
    // waits for, and a UI frame there (the key's release, pointer motion,
    // the smooth UI's clock) would only hold it back; such input waits for
    // the frame after the render.
    bool ui_frames = true;
};

void viewport_yield(Simulator_Context& ctx, Viewport_Run& vr, bool compiled = false) {
    if (vr.camera_moved || !ctx.yield || !(vr.ui_frames || compiled)) return;
    // The UI frame draws, the viewport's picture among it.
    issue_held_barriers(ctx);
    const bool takes_camera = vr.restartable && ctx.camera_refresh;
    ctx.yield_takes_camera = takes_camera;
    ctx.yield(base::context());
    ctx.yield_takes_camera = false;
    ctx.current_program = 0;
    if (takes_camera) vr.camera_moved = ctx.camera_refresh(base::context());
}

// Whether the passes still to come are skipped: the camera moved (the
// render starts again), or the program is ending.
bool passes_left_out(Simulator_Context& ctx, const Viewport_Run& vr) { return vr.camera_moved || frame_stopping(ctx); }

// A yield inside a pass, named for the UI frame it may run; true when the
// pass stops there (that frame moved the camera, or the program is ending).
bool yield_inside(Simulator_Context& ctx, Viewport_Run& vr, std::string_view place) {
    ctx.yield_place = place;
    viewport_yield(ctx, vr);
    ctx.yield_place = {};
    return passes_left_out(ctx, vr);
}

// Between two bands of the volume raymarch, its longest pass.
bool raymarch_band_yield(Simulator_Context& ctx, void* data) {
    return yield_inside(ctx, *static_cast<Viewport_Run*>(data), "raymarch");
}

// Between two dispatches of the lighting and scattering.
bool lighting_pass_yield(Simulator_Context& ctx, void* data) {
    return yield_inside(ctx, *static_cast<Viewport_Run*>(data), "lighting");
}

// Yields between passes and inside the longest ones only where a yield
// may run a UI frame (a render of a moved camera runs its passes whole)
// and where a dispatch is done when it returns (a driver that queues them
// would only queue the pieces and run the frame before they are drawn).
bool yields_inside_passes(const Simulator_Context& ctx, const Viewport_Run& vr) {
    return ctx.yield && vr.ui_frames && ctx.dispatches_finish_on_return;
}

// A pass of the viewport render unless the camera moved; then a yield, so
// input waits for one pass at most, or, where passes have no yields
// between them, a yield when the pass compiled programs: it waited for the
// compiler and for the driver's code generation at its first dispatch (a
// second or more for a big pass on a CPU driver with an empty shader
// cache), so a UI frame may run before the next. Every pass binds all its
// own state.
template <typename Proc, typename... Args>
void viewport_pass(Viewport_Run& vr, Proc proc, Simulator_Context& ctx, Args&&... args) {
    if (passes_left_out(ctx, vr)) return;
    const int64_t builds = ctx.program_builds;
    run(proc, ctx, std::forward<Args>(args)...);
    if (ctx.program_builds != builds) viewport_yield(ctx, vr, true);
    else if (yields_inside_passes(ctx, vr)) viewport_yield(ctx, vr);
}

// The particle passes: the first of a frame moves the particles.
template <typename Proc, typename... Args>
void viewport_particle_pass(Viewport_Run& vr, Proc proc, Simulator_Context& ctx, Args&&... args) {
    if (passes_left_out(ctx, vr)) return;
    if (proc && particles_on(ctx)) vr.restartable = false;
    viewport_pass(vr, proc, ctx, std::forward<Args>(args)...);
}

void viewport_passes(Simulator_Context& ctx, double time, Viewport_Run& vr) {
    const Render_Passes& p = render_passes(ctx);
    Simulation_Settings_Block& st = ctx.settings;
    const Render_Chain_Settings& r = st.render_chain;

    // 2. SOIT follows the particle mode; the SOIT textures keep the size of
    // their last sizing while it is on and shrink while it is off.
    ctx.soit_enabled = r.main_rendering_mode == Main_Rendering_Mode::Hybrid_Experimental && !opaque_blend(r.part_blend_type);
    const bool soit = ctx.soit_enabled;
    resize_SOIT_textures(ctx, ctx.soit_size[0], ctx.soit_size[1]);

    Lighting_Options lighting;
    if (yields_inside_passes(ctx, vr)) {
        lighting.between_passes = lighting_pass_yield;
        lighting.between_passes_data = &vr;
    }
    if (passes_left_out(ctx, vr)) return;
    run(p.lighting_and_scattering, ctx, lighting);
    // Between the lighting and the picture: a UI frame may run here (smooth
    // UI), and leaves its own program bound. Every later pass binds its own
    // textures, images, buffers and framebuffer.
    viewport_yield(ctx, vr);
    if (passes_left_out(ctx, vr)) return;

    const Program_Type volume_program = viewport_volume_program(r.unlit, r.simulation_mode, soit);

    const bool backplate = r.show_backplate && r.backplate_file_count > 0;
    const bool checkerboard = r.checkerboard && !backplate;
    st.shading.render_layer = 0;
    st.shading.final_blending_mode = 0;
    st.shading.checkerboard_rendering = checkerboard;

    if (st.accelerator) viewport_pass(vr, p.preraymarch_volume, ctx);
    viewport_pass(vr, p.preraymarch_sdf, ctx);

    // 8. Background into Render slot 0.
    const bool sky = r.sky_enabled && !r.show_masking;
    const bool ground = r.ground_enabled && !r.show_masking;
    bool deferred_sky = false, deferred_ground = false;
    if (backplate) {
        viewport_pass(vr, p.clear_texture, ctx, N::Render, int64_t(0));
    } else {
        if (!sky || soit) {
            viewport_pass(vr, p.clear_texture, ctx, N::Render, int64_t(0));
            deferred_sky = sky;
        } else {
            viewport_pass(vr, p.raymarch_skybox, ctx, N::Render, int64_t(0), checkerboard);
        }
        if (ground) {
            if (soit) deferred_ground = true;
            else viewport_pass(vr, p.raymarch_ground, ctx, N::Render, int64_t(0), int64_t(0), checkerboard);
        }
    }

    // 9. Shapes over the background into slot 1.
    const Program_Type sdf = st.shape_limit == shape_limit_small ? Program_Type::Raytrace_Raymarch_SDF_L0
                                                                 : Program_Type::Raytrace_Raymarch_SDF_L0_50;
    viewport_pass(vr, p.raymarch_sdf, ctx, sdf, N::Render, int64_t(0), int64_t(1), 1.0f, 1.0f, checkerboard);
    // Yields between the long stretches of the picture too: a camera moved
    // by a UI frame there is in this frame's picture.
    viewport_yield(ctx, vr);

    // 10-12. The opaque layer.
    bool opaque_cleared = false;
    const bool particles = r.main_rendering_mode != Main_Rendering_Mode::Volumetric;
    const bool opaque_particles = particles && opaque_blend(r.part_blend_type);
    const Vec2 opaque_size = size_of(ctx, N::Render_Opaque);
    if (opaque_particles) {
        Particle_Pass_Args a;
        a.shapes = {N::Render, 1};
        a.output = {N::Render_Opaque, 0};
        a.size = opaque_size;
        a.pixel_offset = pixel_center;
        viewport_particle_pass(vr, p.render_opaque_particles, ctx, a, opaque_cleared);
    }
    bool vorticles_drawn = false;
    if (r.show_vorticles) {
        viewport_pass(vr, p.render_vorticles, ctx, opaque_cleared);
        vorticles_drawn = true;
    }
    bool mesh_drawn = false;
    if (r.has_mesh && r.render_as_polygons) {
        Geometry_Pass_Args g;
        g.size = opaque_size;
        g.pixel_offset = pixel_center;
        g.render_albedo = r.render_albedo;
        viewport_pass(vr, p.render_geometry, ctx, g, opaque_cleared);
        mesh_drawn = true;
    }
    const bool opaque_content = vorticles_drawn || mesh_drawn || opaque_particles;

    // 13. The volume.
    const Vec2 render_size = size_of(ctx, N::Render);
    Raymarch_Volume_Args v;
    v.program = volume_program;
    v.image_size_full = render_size;
    v.camera_pixel_offset = pixel_center;
    v.target = N::Render;
    v.background_slot = 1;
    v.output_slot = 0;
    v.blend_opaque_particles = opaque_content;
    v.checkerboard = checkerboard;
    v.show_masking = r.show_masking;
    v.volume_and_particles = soit;
    if (yields_inside_passes(ctx, vr)) {
        v.between_bands = raymarch_band_yield;
        v.between_bands_data = &vr;
    }
    if (soit) {
        bool fresh;
        if (std::memcmp(ctx.soit_view_projection.data(), r.view_projection.data(), sizeof(r.view_projection)) != 0) {
            ctx.soit_view_projection = r.view_projection;
            ctx.lowres_soit_cooldown = 10;
            fresh = true;
        } else {
            ctx.lowres_soit_cooldown -= 1;
            fresh = ctx.lowres_soit_cooldown > 0;
            if (!fresh) ctx.lowres_soit_cooldown = 0;
        }
        const bool low_resolution = fresh && !r.soit_high_quality;
        if (fresh || r.soit_high_quality) {
            Raymarch_Volume_Args pre = v;
            pre.enable_rendering = false;
            pre.lowres_soit = low_resolution;
            viewport_pass(vr, p.raymarch_volume, ctx, pre);
        }
        Particle_Pass_Args a;
        a.shapes = {N::Render, 1};
        a.output = {N::Render_Particles, 0};
        a.size = render_size;
        a.pixel_offset = pixel_center;
        a.soit = true;
        a.low_resolution = low_resolution;
        viewport_particle_pass(vr, p.render_translucent_particles, ctx, a);
    }
    viewport_pass(vr, p.raymarch_volume, ctx, v);
    viewport_yield(ctx, vr);

    // 14. Particles after the volume.
    if (soit) {
        viewport_pass(vr, p.particles_merge, ctx, true, N::Render, int64_t(0));
        viewport_pass(vr, p.clear_texture, ctx, N::Render_Particles, int64_t(0));
        if (deferred_sky) viewport_pass(vr, p.raymarch_skybox, ctx, N::Render_Particles, int64_t(0), checkerboard);
        if (deferred_ground) viewport_pass(vr, p.raymarch_ground, ctx, N::Render_Particles, int64_t(0), int64_t(0), checkerboard);
        viewport_pass(vr, p.particles_merge, ctx, false, N::Render, int64_t(0));
    } else if (particles && !opaque_blend(r.part_blend_type)) {
        Particle_Pass_Args a;
        a.shapes = {N::Render, 1};
        a.output = {N::Render, 0};
        a.size = render_size;
        a.pixel_offset = pixel_center;
        viewport_particle_pass(vr, p.render_translucent_particles, ctx, a);
    }

    // 15. Post-processing into Render_Final.
    const Vec2 image_size{float(st.image_size[0]), float(st.image_size[1])};
    viewport_pass(vr, p.bloom, ctx, N::Render, int64_t(0));
    viewport_pass(vr, p.raymarch_postprocess, ctx, Texture_Ref{N::Render, 0}, N::Render_Final, image_size, pixel_center);
    viewport_pass(vr, p.raymarch_sdf_postprocess, ctx, N::Render_Final, int64_t(0), int64_t(1), pixel_center, false);
    viewport_pass(vr, p.raymarch_postprocess_extra, ctx, N::Render_Final, N::Render_Extra);
    viewport_pass(vr, p.raymarch_postprocess_secondary, ctx, N::Render_Final, !backplate);

    // 16. The backplate behind the finished image.
    if (backplate) viewport_pass(vr, p.render_backplate, ctx, N::Render_Final, time);
    viewport_yield(ctx, vr);
}

} // namespace

void render_viewport(Simulator_Context& ctx, double time) {
    Profile_Zone zone(ctx.profiler, "Render: Viewport", MV_HERE);
    // What the passes change of the context's own state: a render that
    // starts again starts from it as the first did.
    const std::array<float, 16> soit_view_projection = ctx.soit_view_projection;
    const int64_t lowres_soit_cooldown = ctx.lowres_soit_cooldown;
    Viewport_Run run;
    run.ui_frames = !ctx.camera_moved_before_render;
    viewport_passes(ctx, time, run);
    if (!run.camera_moved || ctx.frame_stopped) return;
    Profile_Zone again_zone(ctx.profiler, "Render: Viewport Again", MV_HERE);
    ctx.soit_view_projection = soit_view_projection;
    ctx.lowres_soit_cooldown = lowres_soit_cooldown;
    Viewport_Run again;
    again.restartable = false;
    again.ui_frames = false;
    viewport_passes(ctx, time, again);
}

} // namespace simulator
