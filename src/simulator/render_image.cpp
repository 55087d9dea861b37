// The image render chain's table of capture rows and its passes for one
// capture type (see render_image.h).
//
// [SECTION] Capture rows and programs
// [SECTION] The image's steps
// [SECTION] The image

#include "simulator/render_image.h"

#include <algorithm>

#include "simulator/render_backplate.h"
#include "simulator/shader.h"
#include "simulator/texture.h"

namespace simulator {

// [SECTION] Capture rows and programs

namespace {

using graph::Shape_Masking_Mode;
using graph::Shape_Rendering_Mode;
using N = Texture_Name;
using T = Capture_Type;
using V = Render_Node_Values;
using F = Capture_Finish;
constexpr Raymarch_Family LW = Raymarch_Family::Lightweight, Full = Raymarch_Family::Full;

// Calls a table entry unless the pass is not built yet.
template <typename Proc, typename... Args> void run(Proc proc, Simulator_Context& ctx, Args&&... args) {
    // A null entry of the pass table is skipped without a trace, so the image's later steps still
    // run, on whatever the earlier ones left in the slots. The arguments are forwarded as given,
    // which lets a pass take a bool such as opaque_cleared by reference and change it for the next
    // one.
    if (proc) proc(ctx, std::forward<Args>(args)...);
}

// clang-format off
// type, layer, background, skip ambient, skip direct, pure shadow, no scattering/emission, family, shapes,
// particles, emissive, scattering, shape level, finish, HDR switch.
constexpr Capture_Row capture_rows[] = {
    {T::Render_All, 0, nullptr, false, false, false, false, LW, true, true, 1, 1, 0, F::Tone_Map_Or_Hdr, &V::final_all_HDR},
    {T::Render_Combined, 0, &V::final_Background_color, false, false, false, false, LW, false, true, 1, 1, -1, F::Tone_Map_Or_Hdr, &V::final_HDR},
    {T::Render_Key, 1, &V::final_key_Background_color, true, false, false, true, Full, false, true, 0, 0, -1, F::Tone_Map_Or_Hdr, &V::final_key_HDR},
    {T::Render_Ambient, 2, &V::final_ambient_Background_color, false, true, false, true, Full, false, true, 0, 0, -1, F::Tone_Map_Or_Hdr, &V::final_ambient_HDR},
    {T::Render_Emissive, 3, &V::final_emissive_Background_color, true, true, false, true, Full, false, true, 1, 0, -1, F::Tone_Map_Or_Hdr, &V::final_emissive_HDR},
    {T::Render_Scattering, 4, &V::final_scattering_Background_color, true, true, false, false, Full, false, true, 0, 1, -1, F::Tone_Map_Or_Hdr, &V::final_scattering_HDR},
    {T::Render_Emissive_Scattering, 5, &V::final_emissive_scattering_Background_color, true, true, false, false, Full, false, true, 1, 1, -1, F::Tone_Map_Or_Hdr, &V::final_emissive_scattering_HDR},
    {T::Render_Alpha, 6, nullptr, false, false, false, false, Full, false, true, 0, 0, -1, F::Linear_Not_Copied, nullptr},
    {T::Shapes_Combined, 7, &V::final_shapes_combined_Background_color, false, false, false, false, LW, true, false, 1, 1, 0, F::Tone_Map_Or_Hdr, &V::final_shapes_combined_HDR},
    {T::Shapes_Key, 8, &V::final_shapes_key_Background_color, true, false, false, true, LW, true, false, 0, 0, 0, F::Tone_Map_Or_Hdr, &V::final_shapes_key_HDR},
    {T::Shapes_Ambient, 9, &V::final_shapes_ambient_Background_color, false, true, false, true, LW, true, false, 0, 0, 0, F::Tone_Map_Or_Hdr, &V::final_shapes_ambient_HDR},
    {T::Shapes_Emissive, 10, &V::final_shapes_emissive_Background_color, true, true, false, true, LW, true, false, 1, 0, 0, F::Tone_Map_Or_Hdr, &V::final_shapes_emissive_HDR},
    {T::Shapes_Scattering, 11, &V::final_shapes_scattering_Background_color, true, true, false, false, LW, true, false, 0, 1, 0, F::Tone_Map_Or_Hdr, &V::final_shapes_scattering_HDR},
    {T::Shapes_Emissive_Scattering, 12, &V::final_shapes_emissive_scattering_Background_color, true, true, false, false, LW, true, false, 1, 1, 0, F::Tone_Map_Or_Hdr, &V::final_shapes_emissive_scattering_HDR},
    {T::Shapes_Shadow, 13, nullptr, true, false, true, false, Full, true, false, 0, 0, 3, F::Linear_Not_Copied, nullptr},
    {T::Shapes_Alpha, 14, nullptr, false, false, false, false, Full, true, false, 0, 0, 0, F::Linear_Not_Copied, nullptr},
    {T::Motion_Vector, 15, nullptr, false, false, false, false, Full, false, false, 0, 0, 2, F::Always_Linear, nullptr},
    {T::Albedo, 16, nullptr, false, false, false, false, Full, false, false, 0, 0, 1, F::Always_Linear, nullptr},
    {T::Depth, 17, nullptr, false, false, false, false, Full, false, false, 0, 0, 2, F::Always_Linear, nullptr},
    {T::Smoke_mask, 18, nullptr, false, false, false, false, Full, false, false, 0, 0, 2, F::Always_Linear, nullptr},
    {T::Temperature, 19, nullptr, false, false, false, false, Full, false, false, 0, 0, 2, F::Always_Linear, nullptr},
    {T::Flames_mask, 20, nullptr, false, false, false, false, Full, false, false, 0, 0, 2, F::Always_Linear, nullptr},
    {T::Derivative_Normal, 22, nullptr, false, false, false, false, Full, false, false, 0, 0, 2, F::Always_Linear, nullptr},
};
// clang-format on
static_assert(std::size(capture_rows) == 23);

// Decides on which side of the volume march the particles are drawn: opaque types go into the
// opaque layer before it, the others are drawn with or over the volume. The same test also keeps
// SOIT off for opaque types, so a new blend type has to be classed here for all three places to
// agree.
bool opaque_blend(Particle_Blend_Type t) {
    return t == Particle_Blend_Type::Opaque || t == Particle_Blend_Type::Opaque_Spheres;
}

// Inclusive at both ends and based on the numeric order of Capture_Type. Reordering that enum or
// inserting a value changes which captures mesh_args and volume_args treat as light layers or
// shape layers.
bool between(T type, T first, T last) { return uint8_t(type) >= uint8_t(first) && uint8_t(type) <= uint8_t(last); }

// The shape level `shapes_rendering` picks for the rows that leave it open.
int32_t level_by_mode(Shape_Rendering_Mode m) {
    switch (m) {
    case Shape_Rendering_Mode::Regular_lit: return 0;
    case Shape_Rendering_Mode::Regular_unlit: return 1;
    // Ignore does not get here from draw_shapes: the rows with level -1 have shapes false, and for
    // those Ignore ends the shape pass before a level is picked.
    default: return 2; // Regular_black, Holdout, Ignore
    }
}

// Step 11: what the mesh pass draws for a capture type.
Geometry_Pass_Args mesh_args(T type, Shape_Rendering_Mode mode, bool holdout, const Capture_Row& row,
                             const Render_Chain_Settings& r) {
    Geometry_Pass_Args g;
    // Black meshes still cover what is behind them without adding light. The emissive captures
    // have them in any mode, the other layers of the range when the mode is Regular_black or
    // Holdout. Render_Key with Holdout, for example, gets albedo 0 and lighting off.
    const bool black = type == T::Render_Emissive || type == T::Shapes_Emissive ||
                       ((mode == Shape_Rendering_Mode::Regular_black || holdout) &&
                        between(type, T::Render_Combined, T::Render_Emissive_Scattering));
    g.render_albedo = black ? std::array<float, 3>{0, 0, 0}
                      : type == T::Shapes_Shadow ? std::array<float, 3>{1, 1, 1}
                                                 : r.render_albedo;
    // Black meshes skip lighting altogether. Regular_unlit turns it off as well, except in the
    // full render, which lights its meshes in that mode too.
    g.lighting = !black && (mode != Shape_Rendering_Mode::Regular_unlit || type == T::Render_All);
    // The order of the tests matters, because the range in the last branch overlaps the types
    // named before it. Render_Key with Regular_lit gets false from the second branch, where the
    // range alone would give true.
    if (type == T::Shapes_Shadow || type == T::Shapes_Emissive_Scattering || type == T::Shapes_Alpha)
        g.force_volumetric_shading = true;
    else if (type == T::Render_Combined || type == T::Render_Key || type == T::Shapes_Combined || type == T::Shapes_Key)
        g.force_volumetric_shading = mode != Shape_Rendering_Mode::Regular_lit;
    else g.force_volumetric_shading = between(type, T::Render_Key, T::Shapes_Scattering);
    g.scattering = row.render_scattering != 0.0f;
    return g;
}

// Copies between two slots of the same chain, one sampled and the other bound as an image, so from
// and to must differ. finish_image calls it with 1 to 0, or 2 to 0 for the motion vectors.
void copy_slot(Simulator_Context& ctx, Texture_Name target, int64_t from, int64_t to, Int2 size) {
    set_uniform_ivec2(ctx, Program_Type::Copy, "size", size);
    const Texture_Ref sampled[] = {{target, from}};
    const Texture_Ref images[] = {{target, to}};
    bind_textures(ctx, sampled, images);
    dispatch_compute(ctx, Program_Type::Copy, {size[0], size[1], 0}, Gpu_Writes::Images);
}

} // namespace

// Searches by type because render_layer is no index into the table: the layers jump from 20 to 22,
// and do_capture_lighting sets 21, 23 and 24 for the normal map and the lightmaps. The pointer
// refers to the constant table, so it stays valid and nobody frees it.
const Capture_Row* capture_row(Capture_Type type) {
    for (const Capture_Row& r : capture_rows)
        if (r.type == type) return &r;
    return nullptr;
}

Program_Type shape_level_program(int32_t level, int64_t shape_limit) {
    constexpr Program_Type small[] = {Program_Type::Raytrace_Raymarch_SDF_L0, Program_Type::Raytrace_Raymarch_SDF_L1,
                                      Program_Type::Raytrace_Raymarch_SDF_L2, Program_Type::Raytrace_Raymarch_SDF_L3};
    constexpr Program_Type large[] = {Program_Type::Raytrace_Raymarch_SDF_L0_50, Program_Type::Raytrace_Raymarch_SDF_L1_50,
                                      Program_Type::Raytrace_Raymarch_SDF_L2_50, Program_Type::Raytrace_Raymarch_SDF_L3_50};
    // The clamp keeps the index inside the four-entry tables: -1 gives level 0 and 5 gives level
    // 3. A row's -1 should be resolved through level_by_mode first, or it would silently become
    // level 0.
    const size_t l = size_t(std::clamp(level, 0, 3));
    return shape_limit == shape_limit_small ? small[l] : large[l];
}

// The mode is checked before the family, so an unsupported mode gives Invalid whatever the other
// arguments are. Otherwise the three choices are independent: Lightweight, Combustion and SOIT on
// give Raytrace_Raymarch_LW_Combustion_SOIT.
Program_Type capture_volume_program(Raymarch_Family family, Simulation_Mode mode, bool soit) {
    const bool combustion = mode == Simulation_Mode::Combustion;
    if (!combustion && mode != Simulation_Mode::Colored_Smoke) return Program_Type::Invalid;
    using P = Program_Type;
    if (family == LW)
        return soit ? (combustion ? P::Raytrace_Raymarch_LW_Combustion_SOIT : P::Raytrace_Raymarch_LW_Colored_Smoke_SOIT)
                    : (combustion ? P::Raytrace_Raymarch_LW_Combustion : P::Raytrace_Raymarch_LW_Colored_Smoke);
    return soit ? (combustion ? P::Raytrace_Raymarch_Combustion_SOIT : P::Raytrace_Raymarch_Colored_Smoke_SOIT)
                : (combustion ? P::Raytrace_Raymarch_Combustion : P::Raytrace_Raymarch_Colored_Smoke);
}

void do_expand_borders(Simulator_Context& ctx, Texture_Name target, Int2 size) {
    const Render_Node_Values& r = ctx.settings.render;
    struct Step {
        Program_Type program;
        int64_t from, to;
    };
    // Each step reads the slot the one before it wrote, since a pass cannot sample the image it is
    // writing. The odd number of steps leaves the result in slot 2, where finish_image looks for
    // the motion vectors; adding or removing a single step would move it to slot 1.
    constexpr Step steps[] = {{Program_Type::Expand_Borders, 1, 2}, {Program_Type::Expand_Borders, 2, 1},
                              {Program_Type::Expand_Borders, 1, 2}, {Program_Type::Expand_Borders, 2, 1},
                              {Program_Type::Expand_Borders2, 1, 2}};
    for (const Step& s : steps) {
        // The radii are set again for every step because the last one runs another program, and
        // uniform values belong to the program they were set on.
        set_uniform_f32(ctx, s.program, "outerBlurRadius", r.outer_blur_radius);
        set_uniform_f32(ctx, s.program, "innerBlurRadius", r.inner_blur_radius);
        const Texture_Ref sampled[] = {{target, s.from}};
        const Texture_Ref images[] = {{target, s.to}};
        bind_textures(ctx, sampled, images);
        dispatch_compute(ctx, s.program, {size[0], size[1], 0}, Gpu_Writes::Images);
    }
}

// [SECTION] The image's steps

namespace {

// What the steps of one image read.
struct Image_Job {
    // Must be set before any step runs, as the steps dereference it without a check; render_image
    // does so once the lookup has succeeded.
    const Capture_Row* row = nullptr;
    T type{};
    Texture_Name target{};
    // The integer size drives the compute dispatches and copies, while size_f and pixel_offset go
    // to the raymarch, particle and mesh passes.
    Int2 size{};
    Vec2 size_f{}, pixel_offset{};
    Shape_Rendering_Mode shapes_mode{};
    Shape_Masking_Mode masking{};
    bool holdout = false;   // the shapes are cut out of every layer but the full render
    bool soit = false;      // translucent particles are marched with the volume
    bool backplate = false; // the camera's backplate is shown
};

// What a job changes in the settings for its own passes and gives back.
struct Saved_Values {
    Shading_Uniforms shading;
    // A layer job clears these for its tone mapping; later jobs of the frame
    // get them back.
    float bloom = 0;
    bool checkerboard = false;
};

// Has to run before set_job_shading and finish_image, which overwrite these values. A step that
// changes another setting for its own passes needs a field here and a line in restore_values, or
// the change leaks into the frame's later jobs.
Saved_Values save_values(const Simulation_Settings_Block& st) {
    return {st.shading, st.render_values.postprocess.bloom_intensity,
            st.render_values.postprocess.checkerboard_rendering};
}

void restore_values(const Saved_Values& saved, Simulation_Settings_Block& st) {
    st.render_values.postprocess.bloom_intensity = saved.bloom;
    st.render_values.postprocess.checkerboard_rendering = saved.checkerboard;
    st.shading = saved.shading;
}

// The shading record of the job: its layer, no checkerboard, accelerator or
// shapes (the shapes pass turns them on); straight-alpha shape masks get
// the Render node's flame alpha.
void set_job_shading(Simulation_Settings_Block& st, const Image_Job& job, Export_Blending_Mode blend_mode) {
    Shading_Uniforms& sh = st.shading;
    sh.render_layer = job.row->render_layer;
    sh.final_blending_mode = 0;
    // The setting is scaled by 0.01, so 50 becomes a flame alpha of 0.5. Other captures and
    // blending modes keep the value already in the shading record.
    if (job.type == T::Shapes_Alpha && blend_mode == Export_Blending_Mode::Straight_Alpha)
        sh.flames_alpha = st.render.flames_alpha_injection * 0.01f;
    sh.checkerboard_rendering = false;
    sh.raymarch_accelerator = false;
    sh.raymarch_accelerator_mip = st.mip_accelerator;
    sh.show_shapes = false;
}

// The lighting with the row's light filters, then the render image and the
// target's three slots cleared.
void light_and_clear(Simulator_Context& ctx, const Render_Passes& p, const Image_Job& job) {
    const Capture_Row& row = *job.row;
    // The row's filters decide what light reaches the layer. Render_Key skips the ambient lights
    // and keeps the direct ones, while Render_Emissive skips both and is left with emission. The
    // single no_scattering_emission flag sets both the flame and the shape option.
    Lighting_Options lighting;
    lighting.skip_ambient_lights = row.skip_ambient_lights;
    lighting.skip_direct_lights = row.skip_direct_lights;
    lighting.pure_shadow = row.pure_shadow;
    lighting.no_flames_scattering = lighting.no_shape_emission = row.no_scattering_emission;
    run(p.lighting_and_scattering, ctx, lighting);

    Profile_Zone clear(ctx.profiler, "Render: Clear background", MV_HERE);
    run(p.clear_texture, ctx, N::Render, int64_t(0));
    // All three slots are used later: slot 0 is the volume's background and the finished image,
    // slot 1 the working image, slot 2 the border expansion's. Clearing them keeps a previous
    // capture in the same chain from showing through where a pass draws nothing.
    for (int64_t slot = 0; slot < 3; slot++) run(p.clear_texture, ctx, job.target, slot);
}

// The sky and ground a SOIT render draws after the volume, behind its particles.
struct Deferred_Background {
    bool sky = false, ground = false;
};

// Sky and ground: only the full render, and not behind a backplate.
Deferred_Background draw_sky_and_ground(Simulator_Context& ctx, const Render_Passes& p, const Image_Job& job) {
    const Render_Chain_Settings& r = ctx.settings.render_chain;
    Deferred_Background deferred;
    // Both flags stay false here, so march_volume_and_particles draws no sky or ground for a layer
    // or behind a backplate. The backdrop of those images comes from draw_backdrop at the end.
    if (job.type != T::Render_All || job.backplate) return deferred;
    const bool sky = r.sky_enabled && !r.show_masking;
    const bool ground = r.ground_enabled && !r.show_masking;
    // With SOIT the sky has to wait, since it must end up behind particles that are resolved after
    // the volume. The flag takes the value of sky rather than true, because this branch also runs
    // when the sky is simply off.
    if (!sky || job.soit) {
        run(p.clear_texture, ctx, N::Render, int64_t(0));
        deferred.sky = sky;
    } else {
        run(p.raymarch_skybox, ctx, job.target, int64_t(1), false);
    }
    if (ground) {
        if (job.soit) deferred.ground = true;
        else run(p.raymarch_ground, ctx, job.target, int64_t(1), int64_t(1), false);
    }
    return deferred;
}

// The shapes, at the row's level or the one shapes_rendering picks; false
// when the job draws none.
bool draw_shapes(Simulator_Context& ctx, const Render_Passes& p, const Image_Job& job) {
    const Capture_Row& row = *job.row;
    // A row can demand shapes even under Ignore, as the Shapes layers and the full render do. Rows
    // such as Depth or Albedo draw them in any other mode.
    const bool shapes_pass = row.shapes || job.shapes_mode != Shape_Rendering_Mode::Ignore;
    if (!shapes_pass) return false;
    // Stays on for the passes that follow in this image, until restore_values puts the whole
    // shading record back.
    ctx.settings.shading.show_shapes = true;
    run(p.preraymarch_sdf, ctx);
    // A fixed level wins over the mode: Albedo uses level 1 whatever the mode is, while
    // Render_Key, with -1, takes level 1 for Regular_unlit and 0 for Regular_lit.
    const int32_t level = row.sdf_level >= 0 ? row.sdf_level : level_by_mode(job.shapes_mode);
    // The pass is handed slot 1, where the sky and ground were drawn, and slot 0, which the volume
    // march then takes as its background. The full render's row has shapes set, so this step runs
    // for every image that has a sky.
    run(p.raymarch_sdf, ctx, shape_level_program(level, ctx.settings.shape_limit), job.target, int64_t(1), int64_t(0),
        row.render_emissive, row.render_scattering, false);
    return true;
}

bool particles_shown(const Render_Chain_Settings& r) {
    return r.main_rendering_mode != Main_Rendering_Mode::Volumetric;
}

// The opaque layer, at the opaque scale: the opaque particles and the
// meshes drawn as polygons. True when either was drawn, for the volume to
// blend.
bool draw_opaque_layer(Simulator_Context& ctx, const Render_Passes& p, const Image_Job& job, bool shapes_pass) {
    const Render_Chain_Settings& r = ctx.settings.render_chain;
    const Capture_Row& row = *job.row;
    // A scale that is zero or negative counts as 1. The pixel offset is scaled with the size so
    // that the layer lines up with the full image: at 0.5, a 1920 x 1080 image with offset 8 is
    // drawn at 960 x 540 with offset 4.
    const float u = ctx.opaque_scale > 0.0f ? ctx.opaque_scale : 1.0f;
    const Vec2 opaque_size{job.size_f[0] * u, job.size_f[1] * u};
    const Vec2 opaque_offset{job.pixel_offset[0] * u, job.pixel_offset[1] * u};
    // Shared by reference between the two passes, so that the first to run clears the layer and
    // the second draws into the same colour and depth. Resetting it in between would erase the
    // opaque particles under the meshes.
    bool opaque_cleared = false;
    bool opaque_drawn = false;
    if (row.particles && particles_shown(r) && opaque_blend(r.part_blend_type)) {
        Particle_Pass_Args a;
        a.shapes = {job.target, 0};
        a.output = {N::Render_Opaque, 0};
        a.size = opaque_size;
        a.pixel_offset = opaque_offset;
        a.capture = true;
        a.shapes_shown = row.shapes;
        run(p.render_opaque_particles, ctx, a, opaque_cleared);
        opaque_drawn = true;
    }
    bool mesh_drawn = false;
    if (shapes_pass && r.has_mesh && r.render_as_polygons) {
        Geometry_Pass_Args g = mesh_args(job.type, job.shapes_mode, job.holdout, row, r);
        g.size = opaque_size;
        g.pixel_offset = opaque_offset;
        run(p.render_geometry, ctx, g, opaque_cleared);
        mesh_drawn = true;
    }
    // When neither was drawn, this job has not cleared Render_Opaque, which may still hold another
    // job's content. The false result keeps the volume march from blending it.
    return opaque_drawn || mesh_drawn;
}

// The volume raymarch of the job: its program, the shape layers' masking,
// the alpha layers' inversion.
Raymarch_Volume_Args volume_args(const Simulator_Context& ctx, const Image_Job& job, Program_Type volume_program,
                                 bool blend_opaque) {
    const Render_Node_Values& node = ctx.settings.render;
    const T type = job.type;
    Raymarch_Volume_Args v;
    v.program = volume_program;
    v.image_size_full = job.size_f;
    v.camera_pixel_offset = job.pixel_offset;
    v.target = job.target;
    v.background_slot = 0;
    v.output_slot = 1;
    v.blend_opaque_particles = blend_opaque;
    v.checkerboard = false;
    v.composite_background = job.row->shapes ? 1.0f : 0.0f;
    v.invert_alpha = (type == T::Render_Alpha || type == T::Shapes_Alpha) && node.invert_render_alpha ? 1.0f : 0.0f;
    v.default_background = {0, 0, 0, 0};
    v.six_points_background = false;
    v.show_masking = ctx.settings.render_chain.show_masking;
    // Shape layers hide the volume itself and let it act on the shapes as a mask. No_masking gives
    // 0 for both colour and alpha, Mask_RGBA gives 1 for both, and any other mode masks the colour
    // alone.
    if (between(type, T::Shapes_Combined, T::Shapes_Alpha)) {
        v.sdf_alpha = 1.0f;
        v.show_volumetric = 0.0f;
        v.volumetric_mask_rgb = job.masking != Shape_Masking_Mode::No_masking ? 1.0f : 0.0f;
        v.volumetric_mask_a = job.masking == Shape_Masking_Mode::Mask_RGBA ? 1.0f : 0.0f;
    } else {
        // With Holdout the shapes get alpha 0, which cuts them out of the layer. job.holdout is
        // false for the full render, so there they keep alpha 1.
        v.sdf_alpha = job.holdout ? 0.0f : 1.0f;
        v.show_volumetric = 1.0f;
        v.volumetric_mask_rgb = 1.0f;
        v.volumetric_mask_a = 0.0f;
    }
    return v;
}

// Shared by both ways of drawing translucent particles, which differ in the output:
// Render_Particles for SOIT, where they are merged later, or slot 1 over the finished volume.
Particle_Pass_Args translucent_args(const Image_Job& job, Texture_Ref output) {
    Particle_Pass_Args a;
    a.shapes = {job.target, 0};
    a.output = output;
    a.size = job.size_f;
    a.pixel_offset = job.pixel_offset;
    a.capture = true;
    a.shapes_shown = job.row->shapes;
    a.alpha_layer = job.type == T::Render_Alpha;
    return a;
}

// The volume and the translucent particles. With SOIT a first march
// without rendering gathers the volume for the particles, the rendering
// march takes them in, and the deferred sky and ground go behind them
// between two merges; otherwise the particles are drawn over the volume.
void march_volume_and_particles(Simulator_Context& ctx, const Render_Passes& p, const Image_Job& job,
                                Raymarch_Volume_Args v, Deferred_Background deferred) {
    const Render_Chain_Settings& r = ctx.settings.render_chain;
    const bool soit = job.soit;
    const bool soit_low = !ctx.settings.render_values.soit_high_quality_export;
    if (soit) {
        ctx.lowres_soit_cooldown = 10;
        // A copy, so the gathering march has the same program, camera and slots as the rendering
        // one and differs just in the flags set below. Its low-resolution choice must match the
        // one given to the particle pass, which works on what it gathered.
        Raymarch_Volume_Args pre = v;
        pre.enable_rendering = false;
        pre.lowres_soit = soit_low;
        pre.volume_and_particles = true;
        run(p.raymarch_volume, ctx, pre);
        Particle_Pass_Args a = translucent_args(job, {N::Render_Particles, 0});
        a.soit = true;
        a.low_resolution = soit_low;
        run(p.render_translucent_particles, ctx, a);
    }
    v.enable_rendering = true;
    v.lowres_soit = false;
    v.volume_and_particles = soit;
    run(p.raymarch_volume, ctx, v);

    if (soit) {
        run(p.particles_merge, ctx, true, job.target, int64_t(1));
        // Render_Particles is reused as the scratch image for the sky and ground once the first
        // merge has taken the particles out of it. Without this clear the second merge would bring
        // the particles in again.
        run(p.clear_texture, ctx, N::Render_Particles, int64_t(0));
        if (deferred.sky) run(p.raymarch_skybox, ctx, N::Render_Particles, int64_t(0), false);
        if (deferred.ground) run(p.raymarch_ground, ctx, N::Render_Particles, int64_t(0), int64_t(0), false);
        run(p.particles_merge, ctx, false, job.target, int64_t(1));
    } else if (particles_shown(r) && !opaque_blend(r.part_blend_type)) {
        run(p.render_translucent_particles, ctx, translucent_args(job, {job.target, 1}));
    }
}

// Into slot 0: copied linear (the motion vectors after their border
// expansion) with the shapes' post-process, or tone-mapped through bloom and
// the post-processing passes.
void finish_image(Simulator_Context& ctx, const Render_Passes& p, const Image_Job& job) {
    Simulation_Settings_Block& st = ctx.settings;
    const Capture_Row& row = *job.row;
    const T type = job.type;
    const Texture_Name target = job.target;
    // Comes before any copy, because finished_slot below points the motion vectors at the
    // expansion's result in slot 2.
    if (type == T::Motion_Vector) do_expand_borders(ctx, target, job.size);

    const bool fxaa = st.render_values.enable_fxaa_export;
    // The null test comes first because rows without an HDR switch hold a null member pointer,
    // which must not be applied to the settings.
    const bool linear = row.finish == F::Always_Linear || (row.hdr && st.render.*row.hdr);
    // The motion vectors' expanded image is in slot 2.
    const int64_t finished_slot = type == T::Motion_Vector ? 2 : 1;
    if (linear) copy_slot(ctx, target, finished_slot, 0, job.size);
    // Linear captures end here, before bloom and tone mapping. Linear_Not_Copied rows skip the
    // copy above, so for them the shapes' post-process is the step that is handed both the working
    // slot and slot 0. A full render with HDR on has the copy alone.
    if (linear || row.finish == F::Linear_Not_Copied) {
        if (type != T::Render_All)
            run(p.raymarch_sdf_postprocess, ctx, target, finished_slot, int64_t(0), job.pixel_offset, fxaa);
        return;
    }
    if (type != T::Render_All) st.render_values.postprocess.bloom_intensity = 0.0f;
    // Follows the image size of the settings, not the job's, with at least 4 texels a side. The
    // texture is resized just when the size differs, so a run of captures at one size does not
    // recreate it for each.
    const int32_t ew = std::max<int32_t>(4, int32_t(st.image_size[0]));
    const int32_t eh = std::max<int32_t>(4, int32_t(st.image_size[1]));
    const Texture_Swap_Chain& extra = ctx.textures[size_t(N::Render_Extra)];
    if (extra.size[0] != uint32_t(ew) || extra.size[1] != uint32_t(eh))
        texture_change_size(ctx.textures, N::Render_Extra, ew, eh, 0, MV_HERE);
    run(p.bloom, ctx, target, int64_t(1));
    st.render_values.postprocess.checkerboard_rendering = false;
    run(p.raymarch_postprocess, ctx, Texture_Ref{target, 1}, target, job.size_f, job.pixel_offset);
    run(p.raymarch_sdf_postprocess, ctx, target, int64_t(0), int64_t(1), job.pixel_offset, fxaa);
    run(p.raymarch_postprocess_extra, ctx, target, N::Render_Extra);
    run(p.raymarch_postprocess_secondary, ctx, target, false);
}

// A layer's background colour (the Render node's of the type, else black),
// or the full render's backplate.
void draw_backdrop(Simulator_Context& ctx, const Render_Passes& p, const Image_Job& job, double time) {
    if (job.type != T::Render_All) {
        // The member pointer yields the node's three colour floats. Alpha is passed as 0 either
        // way, so the colour adds no coverage to the layer.
        const float* c = job.row->background ? ctx.settings.render.*job.row->background : nullptr;
        render_backcolor(ctx, job.target, c ? Vec4{c[0], c[1], c[2], 0.0f} : Vec4{0, 0, 0, 0});
    } else if (job.backplate) {
        run(p.render_backplate, ctx, job.target, time);
    }
}

} // namespace

// [SECTION] The image

void render_image(Simulator_Context& ctx, Texture_Name target, Capture_Type type, Export_Blending_Mode blend_mode,
                  Int2 size, Vec2 size_f, Vec2 pixel_offset, double time) {
    Simulation_Settings_Block& st = ctx.settings;
    // Returns before any setting or texture is touched, so there is nothing to restore and the
    // target keeps its earlier content.
    if (render_values_not_finite(st)) return;
    Profile_Zone zone(ctx.profiler, "Export: Render Image", MV_HERE);
    // The draws issue the barriers kept back before them; the rest come as
    // one at the end, before the image is copied or read back.
    const Compute_Only_Passes compute_only(ctx);
    const Render_Passes& p = render_passes(ctx);
    st.shading.show_bbox = false;
    const Capture_Row* row = capture_row(type);
    if (!row) MV_UNREACHABLE();
    const Render_Chain_Settings& r = st.render_chain;

    Image_Job job;
    job.row = row;
    job.type = type;
    job.target = target;
    job.size = size;
    job.size_f = size_f;
    job.pixel_offset = pixel_offset;
    job.shapes_mode = Shape_Rendering_Mode(st.render.shapes_rendering);
    job.masking = Shape_Masking_Mode(st.render.shapes_masking);
    job.holdout = type != T::Render_All && job.shapes_mode == Shape_Rendering_Mode::Holdout;
    job.backplate = r.show_backplate && r.backplate_file_count > 0;
    // Decided anew for each image and left on the context afterwards, since restore_values does
    // not cover it. The job keeps its own copy, which its steps read.
    ctx.soit_enabled =
        r.main_rendering_mode == Main_Rendering_Mode::Hybrid_Experimental && !opaque_blend(r.part_blend_type);
    job.soit = ctx.soit_enabled;
    resize_SOIT_textures(ctx, ctx.soit_size[0], ctx.soit_size[1]);
    const Program_Type volume_program = capture_volume_program(row->family, r.simulation_mode, job.soit);

    // Nothing between here and restore_values returns early from this function. A new early exit
    // in that stretch would have to restore first, or the next job would inherit this layer's
    // shading and bloom.
    const Saved_Values saved = save_values(st);
    set_job_shading(st, job, blend_mode);
    light_and_clear(ctx, p, job);
    const Deferred_Background deferred = draw_sky_and_ground(ctx, p, job);
    const bool shapes_pass = draw_shapes(ctx, p, job);
    const bool opaque_drawn = draw_opaque_layer(ctx, p, job, shapes_pass);
    // The opaque layer must be complete by now, as its result tells the march whether to blend it.
    // The shapes must be in slot 0 for the same reason: the march reads them as its background and
    // writes slot 1.
    march_volume_and_particles(ctx, p, job, volume_args(ctx, job, volume_program, opaque_drawn), deferred);
    finish_image(ctx, p, job);
    // Runs after the finish, so the background colour or backplate does not go through this
    // image's bloom and tone mapping.
    draw_backdrop(ctx, p, job, time);
    restore_values(saved, st);
}

} // namespace simulator
