/*
 * Traces the scene's shapes in two compute passes: a pre-pass at a quarter of the image size fills
 * Render_Accelerator, and the main pass samples it while drawing over the background. Before each
 * pass the frame's collider and emitter records are turned into defines, which leave out shader
 * code the frame does not need and name the shapes to be met. For this the code repeats the
 * kernels' walk through the shape lists, so its clamping has to stay in step with theirs. The main
 * pass always turns the accelerator on, so the pre-pass belongs before it in the frame.
 */
#include "simulator/render_shapes.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "asset_cache/animation_data.h"
#include "simulator/context.h"
#include "simulator/render_lighting.h"
#include "simulator/shading_uniforms.h"
#include "simulator/step_variants.h"

namespace simulator {

namespace {

using N = Texture_Name;

// The unit has to match the one the shader's sampler is bound to. The unit stays active
// afterwards, so later texture calls without a unit of their own act on it.
void bind_sampler(Simulator_Context& ctx, uint32_t unit, Texture_Name name, int64_t slot) {
    const Texture_Swap_Chain& c = ctx.textures[size_t(name)];
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    glBindTexture(gl_target(c.target), GLuint(get_texture_chain_handle(c, slot)));
}

bool upscaled(const Simulator_Context& ctx) { return ctx.settings.upscaling != Upscaler_Setting::None; }

Vec2 size_2d(const Texture_Swap_Chain& c) { return {float(c.size[0]), float(c.size[1])}; }

// What both passes upload: the shading and camera values, the shape records
// and lists, the time and the box size. An animated mesh is traced here only
// while it is not drawn as polygons.
void set_shape_pass_uniforms(Simulator_Context& ctx, Program_Type p) {
    Simulation_Settings_Block& st = ctx.settings;
    // The pass's build has to be current before this point, because these uploads reach only the
    // build in use.
    set_shading_uniforms(ctx, p, st.shading);
    set_shape_inputs(ctx, p);
    upload_shape_buffers(ctx);
    set_uniform_f32(ctx, p, "time_in_seconds", float(st.render_chain.time_in_seconds));
    // The same choice as for sampler unit 0 in do_raymarch_sdf; the two have to agree, or
    // volume_size would describe another texture than the one sampled.
    const Texture_Swap_Chain& volume = ctx.textures[size_t(upscaled(ctx) ? N::Advection_Upscaled : N::Advection)];
    set_uniform_vec3(ctx, p, "volume_size", {float(volume.size[0]), float(volume.size[1]), float(volume.size[2])});
    set_uniform_vec2(ctx, p, "camera_pixel_offset", {0.5f, 0.5f});
    if (st.has_animation && st.animation)
        set_uniform_bool(ctx, p, "render_animated_SDF", !st.animation->render_as_polygons);
}

// Appends the walk of `count` records from `start` of a list of `size`
// records, as the kernels clamp it (to the list's first `limit` records),
// moved by `offset`; false when the walk reaches past the list, whose
// storage buffer then holds records of earlier frames.
bool add_walk(std::vector<Shape_Range>& walks, int32_t start, int32_t count, size_t size, int64_t limit,
              int64_t offset) {
    // The end is counted from the unclamped start, so records before index 0 use up part of the
    // count: start -2 with count 5 gives records 0 to 2. The sums are in 64 bits, so a large start
    // and count cannot overflow.
    const int64_t first = std::max<int64_t>(start, 0);
    const int64_t end = std::min<int64_t>(int64_t(start) + std::max<int64_t>(count, 0), limit);
    // Tested before the check for an empty walk, so a start beyond the list fails even with a
    // count of 0. An empty walk inside the list succeeds and adds nothing.
    if (end > int64_t(size)) return false;
    if (end > first) walks.push_back({int32_t(first + offset), int32_t(end - first)});
    return true;
}

} // namespace

// The returned text decides which build is used, so it should change only with what the shader
// code depends on. Moving a shape, for example, should not ask for a new build unless the shape
// list itself calls for it.
std::string shape_pass_defines(const Simulation_Settings_Block& st, bool pre_pass) {
    const Shading_Uniforms& sh = st.shading;
    const Collider_Uniforms& cu = st.collider_uniforms;
    const Simulation_Uniforms& eu = st.simulation_uniforms;
    // The counts are held to the fixed maximum, so the loops below cannot index past the record
    // arrays.
    const int32_t colliders = std::clamp(cu.collider_count, 0, max_colliders);
    const int32_t emitters = std::clamp(eu.emitter_count, 0, max_emitters);
    bool shown = false;
    for (int32_t i = 0; i < colliders; i++) shown |= (cu.collider[i].flags & collider_flag_show_collider) != 0;
    for (int32_t i = 0; i < emitters; i++) shown |= (eu.emitter[i].flags & emitter_flag_show_emitter) != 0;
    // One visible record is enough, but the shading switch overrules them all.
    shown = shown && sh.show_shapes;

    std::string out;
    if (!shown) out += "#define SHAPES_TRACE 0\n";
    // The pre-pass gets neither define, so changing the field view or the shadow filter does not
    // ask for another build of it. Views 1 to 8 keep the field code; 0 or 9 drops it.
    if (!pre_pass) {
        if (sh.show_field < 1 || sh.show_field > 8) out += "#define SHAPES_FIELD_VIEW 0\n";
        if (!sh.raymarch_tricubic_shadows) out += "#define SHAPES_TRICUBIC_LIGHTING 0\n";
    }
    // With nothing shown, the hidden emitters do not matter to the pre-pass either, so the walks
    // are skipped.
    if (!shown) return out;

    // The kinds the walks meet: the shown colliders' and, for the pre-pass,
    // every emitter's (hidden ones shorten its steps), else the shown
    // emitters'. The two lists are read as one, emitters after colliders.
    const int64_t limit = st.shape_limit == shape_limit_small ? shape_limit_small : shape_limit_large;
    // Collider records come first, so an emitter's walk is moved by their number: after 6 collider
    // records, an emitter starting at 3 begins at record 9 of the joined list.
    std::vector<DistanceOp> ops(st.ops_collide);
    ops.insert(ops.end(), st.ops_emit.begin(), st.ops_emit.end());
    std::vector<Shape_Range> walks;
    bool known = true;
    for (int32_t i = 0; i < colliders; i++) {
        const Collider& c = cu.collider[i];
        if (c.flags & collider_flag_show_collider)
            known &= add_walk(walks, c.start_shapes, c.num_shapes, st.ops_collide.size(), limit, 0);
    }
    for (int32_t i = 0; i < emitters; i++) {
        const Emitter& e = eu.emitter[i];
        if (pre_pass || (e.flags & emitter_flag_show_emitter))
            known &= add_walk(walks, e.start_shapes, e.num_shapes, st.ops_emit.size(), limit,
                              int64_t(st.ops_collide.size()));
    }
    // A single walk past its list withholds the shape list for the whole build, since the records
    // met there are not known here.
    if (known) out += shape_list_defines(ops, walks, int64_t(ops.size()));
    return out;
}

// Unlike shape_pass_defines, this ignores the show flags: hidden colliders and emitters are walked
// too, and there is no early return.
std::string shape_inject_defines(const Simulation_Settings_Block& st) {
    const Collider_Uniforms& cu = st.collider_uniforms;
    const Simulation_Uniforms& eu = st.simulation_uniforms;
    const int32_t colliders = std::clamp(cu.collider_count, 0, max_colliders);
    const int32_t emitters = std::clamp(eu.emitter_count, 0, max_emitters);
    std::string out;
    // A negative count has been clamped to 0 and so counts as no colliders.
    if (colliders == 0) out += "#define INJECT_COLLIDERS 0\n";
    // As in the shape passes: the two lists read as one, emitters after colliders.
    const int64_t limit = st.shape_limit == shape_limit_small ? shape_limit_small : shape_limit_large;
    std::vector<DistanceOp> ops(st.ops_collide);
    ops.insert(ops.end(), st.ops_emit.begin(), st.ops_emit.end());
    std::vector<Shape_Range> walks;
    bool known = true;
    for (int32_t i = 0; i < colliders; i++)
        known &= add_walk(walks, cu.collider[i].start_shapes, cu.collider[i].num_shapes, st.ops_collide.size(), limit, 0);
    for (int32_t i = 0; i < emitters; i++)
        known &= add_walk(walks, eu.emitter[i].start_shapes, eu.emitter[i].num_shapes, st.ops_emit.size(), limit,
                          int64_t(st.ops_collide.size()));
    if (known) out += shape_list_defines(ops, walks, int64_t(ops.size()));
    return out;
}

// The division drops the remainder and each side is at least 4: 1366 x 768 gives 341 x 192, and 10
// x 10 gives 4 x 4 instead of 2 x 2.
Int2 shape_accelerator_size(int64_t render_width, int64_t render_height) {
    return {int32_t(std::max<int64_t>(4, render_width / 4)), int32_t(std::max<int64_t>(4, render_height / 4))};
}

void do_preraymarch_sdf(Simulator_Context& ctx) {
    Profile_Zone zone(ctx.profiler, "Render: Viewport Pre Raymarch SDF", MV_HERE);
    const Simulation_Settings_Block& st = ctx.settings;
    const Int2 size = shape_accelerator_size(st.image_size[0], st.image_size[1]);
    // A reference, so the image_size uniform set further down is read after a possible resize. The
    // resize also comes before the program check and therefore happens even when the pass cannot
    // run.
    const Texture_Swap_Chain& acc = ctx.textures[size_t(N::Render_Accelerator)];
    if (acc.size[0] != uint32_t(size[0]) || acc.size[1] != uint32_t(size[1]))
        texture_change_size(ctx.textures, N::Render_Accelerator, size[0], size[1], 0, MV_HERE);

    // The same test as the record limit in shape_pass_defines: any value other than the small
    // limit counts as the large one. Program and walks have to use the same limit.
    const Program_Type p = st.shape_limit == shape_limit_small ? Program_Type::Raytrace_Pre_Raymarch_SDF
                                                               : Program_Type::Raytrace_Pre_Raymarch_SDF_50;
    if (!program_available(ctx.programs, p)) return;
    use_step_variant(ctx, p, shape_pass_defines(st, true));
    bind_sampler(ctx, 3, N::Voxel_Mesh, 0);
    bind_sampler(ctx, 4, N::Animation_SDF_Velocity, 0);
    bind_sampler(ctx, 5, N::Animation_Mask, 0);
    // Slot 1 is the one do_raymarch_sdf samples on unit 3.
    bind_image_texture(ctx.textures, N::Render_Accelerator, 0, 1);
    set_shape_pass_uniforms(ctx, p);
    set_uniform_vec2(ctx, p, "image_size", size_2d(acc));
    dispatch_compute(ctx, p, {size[0], size[1], 1}, Gpu_Writes::Images);
}

// Background and output are two slots of the same target: one is sampled on unit 6 while the other
// is written as an image. The caller picks the program, which should fit the settings' shape
// limit, since the defines are built for that limit.
void do_raymarch_sdf(Simulator_Context& ctx, Program_Type program, Texture_Name target, int64_t background_slot,
                     int64_t output_slot, float render_emissive, float render_scattering, bool checkerboard) {
    Profile_Zone zone(ctx.profiler, "Render: Raymarch SDF", MV_HERE);
    const Program_Type p = program;
    // Invalid is tested first, so it is never used to look up a program.
    if (p == Program_Type::Invalid || !program_available(ctx.programs, p)) return;
    const Simulation_Settings_Block& st = ctx.settings;
    use_step_variant(ctx, p, shape_pass_defines(st, false));
    bind_sampler(ctx, 0, upscaled(ctx) ? N::Advection_Upscaled : N::Advection, 1);
    bind_sampler(ctx, 1, N::Shadow, 0);
    bind_sampler(ctx, 2, N::Mip0, 0);
    bind_sampler(ctx, 3, N::Render_Accelerator, 1);
    bind_sampler(ctx, 4, N::Voxel_Mesh, 0);
    bind_sampler(ctx, 5, N::Velocity, 0);
    bind_sampler(ctx, 6, target, background_slot);
    bind_sampler(ctx, 8, N::Animation_SDF_Velocity, 0);
    bind_sampler(ctx, 9, N::Animation_Mask, 0);
    bind_image_texture(ctx.textures, target, 0, output_slot);

    set_shape_pass_uniforms(ctx, p);
    set_uniform_bool(ctx, p, "use_accelerator", true);
    set_uniform_f32(ctx, p, "render_scattering", render_scattering);
    set_uniform_f32(ctx, p, "render_emissive", render_emissive);
    // A zero or negative multiplier is sent as 1.
    set_uniform_i32(ctx, p, "lighting_quality_multiplier", std::max(1, st.render_chain.lighting_quality_multiplier));
    const Domain_Values& d = st.domain;
    // The vorticity settings are scaled by a hundredth: a stored 50 is sent as 0.5.
    set_uniform_f32(ctx, p, "vorticity_velocity", d.vorticity_velocity * 0.01f);
    set_uniform_f32(ctx, p, "vorticity_temperature", d.vorticity_temperature * 0.01f);
    set_uniform_f32(ctx, p, "vorticity_smoke", d.vorticity_smoke * 0.01f);
    set_uniform_f32(ctx, p, "vorticity_constant", d.vorticity_constant * 0.01f);
    const int32_t w = int32_t(st.image_size[0]), h = int32_t(st.image_size[1]);
    set_uniform_vec2(ctx, p, "image_size", {float(w), float(h)});
    // Checkerboard rendering runs half the columns, rounded down, while image_size keeps the full
    // width: 1921 columns give 960.
    dispatch_compute(ctx, p, {checkerboard ? w >> 1 : w, h, 1}, Gpu_Writes::Images);
}

} // namespace simulator
