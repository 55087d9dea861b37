/*
 * Runs the vorticity part of a simulation step on the GPU and draws the vorticles. do_vorticity
 * derives a coarse velocity and the vorticity from Velocity slot 0, then lets confinement and the
 * vorticle injection write back into that slot. Velocity slot 1 serves as scratch space for the
 * vorticity between those passes, so their order is fixed. The vorticles themselves live in one
 * storage buffer, which the update pass writes and the injection and render passes bind again.
 * vorticity_passes_needed tells whether the settings call for this work.
 */
#include "simulator/vorticity.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <iterator>

#include "graph/node_enums.h"
#include "simulator/shader.h"
#include "simulator/simulation_uniforms.h"
#include "simulator/simulator_run_parts.h"
#include "simulator/step_variants.h"

namespace simulator {

namespace {

Int3 chain_size(const Simulator_Context& ctx, Texture_Name name) {
    const auto& s = ctx.textures[size_t(name)].size;
    return {int32_t(s[0]), int32_t(s[1]), int32_t(s[2])};
}

// Called again before each pass that uses the vorticles instead of relying on the binding point
// keeping its buffer from an earlier pass.
void bind_vorticles(Simulator_Context& ctx) {
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, GLuint(Buffer_Binding::Vorticles),
                     GLuint(ctx.settings.buffers[size_t(Sim_Buffer::Vorticles)]));
}

Vec3 sim_size(const Simulation_Settings_Block& s) {
    return {float(s.num_voxels[0]), float(s.num_voxels[1]), float(s.num_voxels[2])};
}

// Sends the spawn and motion settings to the update kernel. The names must match the kernel's
// uniforms, and the values are sent anew on each update, so edits to the settings take effect on
// the next step.
void set_update_uniforms(Simulator_Context& ctx) {
    const Program_Type p = Program_Type::Vorticles_Update;
    const Simulation_Settings_Block& s = ctx.settings;
    const Vorticles_Values& v = s.vorticles;
    set_uniform_vec3(ctx, p, "sim_size", sim_size(s));
    // A constant sixtieth of a second: the vorticles age and move by this amount per update,
    // whatever time the caller passes to do_vorticity.
    set_uniform_f32(ctx, p, "frame_duration", 0.016666668f);
    // Added as unsigned numbers so that a large frame count plus the seed wraps around, where
    // signed addition would overflow with undefined behaviour. Frame 10 with seed 5 sends 15, so
    // changing the seed shifts the sequence of values the kernel receives.
    set_uniform_i32(ctx, p, "frame_count",
                    int32_t(uint32_t(uint64_t(s.render_values.frame_count)) + uint32_t(v.vorticles_seed)));
    set_uniform_i32(ctx, p, "frame_oddness", int32_t(s.render_values.frame_oddness));
    set_uniform_i32(ctx, p, "vorticles_count", vorticles_injected(v));
    set_uniform_f32(ctx, p, "vorticles_min_size", v.vorticles_min_size);
    set_uniform_f32(ctx, p, "vorticles_max_size", v.vorticles_max_size);
    set_uniform_f32(ctx, p, "vorticles_ramp", v.vorticles_ramp);
    set_uniform_f32(ctx, p, "vorticles_min_velocity", v.vorticles_min_velocity);
    set_uniform_f32(ctx, p, "vorticles_max_velocity", v.vorticles_max_velocity);
    set_uniform_f32(ctx, p, "vorticles_min_push_velocity", v.vorticles_min_push_velocity);
    set_uniform_f32(ctx, p, "vorticles_max_push_velocity", v.vorticles_max_push_velocity);
    set_uniform_f32(ctx, p, "vorticles_min_life", v.vorticles_min_life);
    set_uniform_f32(ctx, p, "vorticles_max_life", v.vorticles_max_life);
    set_uniform_f32(ctx, p, "vorticles_advection", v.vorticles_advection);
    set_uniform_f32(ctx, p, "vorticles_damping", v.vorticles_damping);
    set_uniform_i32(ctx, p, "vorticles_spawn_position_type", v.vorticles_spawn_position_type);
    set_uniform_i32(ctx, p, "vorticles_spawn_rotation_type", v.vorticles_spawn_rotation_type);
    set_uniform_i32(ctx, p, "vorticles_spawn_rotation_axis", v.vorticles_spawn_rotation_axis);
    const float* o = v.vorticles_orientation_const;
    set_uniform_vec3(ctx, p, "vorticles_orientation_const", {o[0], o[1], o[2]});
    set_uniform_bool(ctx, p, "vorticles_invert_rotation_axis", v.vorticles_invert_rotation_axis);
    set_uniform_bool(ctx, p, "vorticles_randomize_rotation_axis", v.vorticles_randomize_rotation_axis);
    const float* r = v.vorticles_randomize_position;
    set_uniform_vec3(ctx, p, "vorticles_randomize_position", {r[0], r[1], r[2]});
    set_uniform_f32(ctx, p, "vorticles_randomize_orientation", v.vorticles_randomize_orientation);
    set_uniform_i32(ctx, p, "vorticles_size_spreading", v.vorticles_size_spreading);
    // The four shape extents; the four values after them are not used by the kernel.
    static const char* const params[] = {"vorticles_param0", "vorticles_param1", "vorticles_param2", "vorticles_param3"};
    for (int k = 0; k < 4; k++) set_uniform_f32(ctx, p, params[k], v.spawn_shape[k]);
    const float* x = v.vorticles_position;
    set_uniform_vec3(ctx, p, "vorticles_position", {x[0], x[1], x[2]});
    const float* q = v.vorticles_rotation;
    set_uniform_vec4(ctx, p, "vorticles_rotation", {q[0], q[1], q[2], q[3]});
    set_uniform_bool(ctx, p, "vorticles_surface", v.vorticles_surface);
}

// Changes Velocity slot 0 in place, using the vorticity that do_vorticity has just left in slot 1.
// It also gets the collider shapes, the blocked domain sides and the animation textures.
void confinement(Simulator_Context& ctx, float time_in_seconds) {
    Profile_Zone zone(ctx.profiler, "Sim: Vorticity Confinement", MV_HERE);
    const Program_Type p = Program_Type::Vorticity_Confinement;
    const Simulation_Settings_Block& s = ctx.settings;
    const Domain_Values& d = s.domain;
    const Image_Read reads[] = {{"VORTICITY_FORMAT", {Texture_Name::Velocity, 1}},
                                {"DATA_FORMAT", {Texture_Name::Advection, 0}}};
    // The variant is chosen from the domain settings and the texture formats. The size it returns,
    // not the texture size, is what the dispatch below must use.
    const Int3 invocations = use_z_run_block_variant(ctx, p, confinement_defines(d) + image_read_defines(ctx, reads),
                                                     chain_size(ctx, Texture_Name::Velocity), 2, 2);
    set_collider_uniforms(ctx, p, s.collider_uniforms);
    // The byte count comes from the vector's current size, so the upload follows shapes being
    // added or removed between steps.
    upload_storage_buffer(ctx, Sim_Buffer::Collider_Distance_Data, uint32_t(Buffer_Binding::Collider_Distance_Data),
                          s.ops_collide.data(), int64_t(s.ops_collide.size() * sizeof(DistanceOp)));
    upload_storage_buffer(ctx, Sim_Buffer::Particle_Data, uint32_t(Buffer_Binding::Particle_Data),
                          s.shape_particles.data(), int64_t(s.shape_particles.size() * sizeof(Particle_GPU)));
    set_uniform_u32(ctx, p, "blocking_ground",
                    uint32_t(blocking_ground_bits(d.blocking_x_plus, d.blocking_x_minus, d.blocking_y_plus,
                                                  d.blocking_y_minus, d.blocking_z_plus, d.blocking_z_minus)));
    set_uniform_f32(ctx, p, "time_in_seconds", time_in_seconds);
    // The strengths are held as percentages, so a setting of 50 reaches the shader as 0.5. The
    // ramp further down is not a percentage and is sent as its reciprocal: 4 becomes 0.25.
    set_uniform_f32(ctx, p, "vorticity", d.vorticity * 0.01f);
    set_uniform_f32(ctx, p, "vorticity_velocity", d.vorticity_velocity * 0.01f);
    set_uniform_f32(ctx, p, "vorticity_temperature", d.vorticity_temperature * 0.01f);
    set_uniform_f32(ctx, p, "vorticity_smoke", d.vorticity_smoke * 0.01f);
    set_uniform_f32(ctx, p, "vorticity_constant", d.vorticity_constant * 0.01f);
    set_uniform_f32(ctx, p, "large_vorticity", d.large_vorticity * 0.01f);
    set_uniform_f32(ctx, p, "vorticity_ramp", 1.0f / d.vorticity_ramp);
    // Slot 1 of each velocity chain holds vorticity and slot 0 holds velocity. Velocity slot 0 is
    // also the output image, so this pass has no separate target to swap in afterwards.
    const Texture_Ref sampled[] = {{Texture_Name::Velocity, 1},        {Texture_Name::Velocity, 0},
                                   {Texture_Name::Advection, 0},       {Texture_Name::Velocity_Coarse, 1},
                                   {Texture_Name::Velocity_Coarse, 0}, {Texture_Name::Voxel_Mesh, 0},
                                   {Texture_Name::Animation_SDF_Velocity, 0}, {Texture_Name::Animation_Mask, 0}};
    const Texture_Ref images[] = {{Texture_Name::Velocity, 0}};
    bind_textures(ctx, sampled, images);
    bind_image_reads(ctx, reads, 1);
    dispatch_compute(ctx, p, invocations, Gpu_Writes::Images);
}

} // namespace

// Besides the direct settings, a combustion modulation or mask that takes vorticity as its source
// needs the passes too, even with both strengths at zero, because they fill the vorticity texture.
bool vorticity_passes_needed(const Simulation_Settings_Block& s) {
    if (s.vorticles.vorticles_active || s.domain.vorticity != 0 || s.domain.large_vorticity != 0) return true;
    using graph::Masking_Source_Elements_Combustion;
    using graph::Modulation_Source_Elements_Combustion;
    const Masking_Values& m = s.render_values.masking;
    // Looks at no more than four entries, whatever the count says. A count of zero or less skips
    // the loop.
    for (int i = 0; i < std::min(m.modulation_count, 4); i++)
        if (m.modulation_source_combustion[i] == int32_t(Modulation_Source_Elements_Combustion::Vorticity) ||
            m.modulation_mask_source[i] == int32_t(Masking_Source_Elements_Combustion::Vorticity))
            return true;
    return false;
}

// Keeps the requested count within what the buffer is meant to hold; a negative request becomes 0.
// The update, injection and render passes all send this value, so they agree on how many vorticles
// are in use.
int32_t vorticles_injected(const Vorticles_Values& v) {
    return std::clamp(v.vorticles_count, 0, vorticles_capacity);
}

// The vorticity passes must run before confinement, which reads their results, and the injection
// comes last so that it works on the confined velocity. Callers are expected to have checked
// vorticity_passes_needed, as most passes here run unconditionally.
void do_vorticity(Simulator_Context& ctx, float time_in_seconds) {
    Profile_Zone zone(ctx.profiler, "Sim: Vorticity + Vorticles", MV_HERE);
    const Simulation_Settings_Block& s = ctx.settings;
    const bool vorticles = s.vorticles.vorticles_active;
    {
        Profile_Zone z(ctx.profiler, "Sim: Velocity Reduction", MV_HERE);
        const Image_Read reads[] = {{"VELOCITY_FORMAT", {Texture_Name::Velocity, 0}}};
        // The dispatch covers the coarse grid, one invocation per output voxel. It runs even when
        // large vorticity is off, because confinement samples the coarse velocity regardless.
        const Int3 coarse = chain_size(ctx, Texture_Name::Velocity_Coarse);
        use_grid_variant(ctx, Program_Type::Velocity_Reduction, image_read_defines(ctx, reads), coarse);
        const Texture_Ref sampled[] = {{Texture_Name::Velocity, 0}};
        const Texture_Ref images[] = {{Texture_Name::Velocity_Coarse, 0}};
        bind_textures(ctx, sampled, images);
        bind_image_reads(ctx, reads, 1);
        dispatch_compute(ctx, Program_Type::Velocity_Reduction, coarse, Gpu_Writes::Images);
    }
    // Uses the same program as the full-resolution pass below, on the reduced grid. When it is
    // skipped, slot 1 of the coarse chain keeps its earlier contents, and confinement still binds
    // it.
    if (s.domain.large_vorticity > 0) {
        Profile_Zone z(ctx.profiler, "Sim: Calculate Large Vorticity", MV_HERE);
        const Image_Read reads[] = {{"VELOCITY_FORMAT", {Texture_Name::Velocity_Coarse, 0}}};
        const Int3 invocations = use_z_run_block_variant(ctx, Program_Type::Vorticity, image_read_defines(ctx, reads),
                                                         chain_size(ctx, Texture_Name::Velocity_Coarse), 2, 2);
        const Texture_Ref sampled[] = {{Texture_Name::Velocity_Coarse, 0}};
        const Texture_Ref images[] = {{Texture_Name::Velocity_Coarse, 1}};
        bind_textures(ctx, sampled, images);
        bind_image_reads(ctx, reads, 1);
        dispatch_compute(ctx, Program_Type::Vorticity, invocations, Gpu_Writes::Images);
    }
    {
        // Overwrites Velocity slot 1, so whatever that slot held before this step is gone from
        // here on.
        Profile_Zone z(ctx.profiler, "Sim: Calculate Vorticity", MV_HERE);
        const Image_Read reads[] = {{"VELOCITY_FORMAT", {Texture_Name::Velocity, 0}}};
        const Int3 invocations = use_z_run_block_variant(ctx, Program_Type::Vorticity, image_read_defines(ctx, reads),
                                                         chain_size(ctx, Texture_Name::Velocity), 2, 2);
        const Texture_Ref sampled[] = {{Texture_Name::Velocity, 0}};
        const Texture_Ref images[] = {{Texture_Name::Velocity, 1}};
        bind_textures(ctx, sampled, images);
        bind_image_reads(ctx, reads, 1);
        dispatch_compute(ctx, Program_Type::Vorticity, invocations, Gpu_Writes::Images);
    }
    // Runs before confinement, so the vorticles sample the velocity as it was when the step began.
    if (vorticles) {
        Profile_Zone z(ctx.profiler, "Sim: Vorticles Update", MV_HERE);
        bind_vorticles(ctx);
        set_update_uniforms(ctx);
        const Texture_Ref sampled[] = {{Texture_Name::Velocity, 0}};
        bind_textures(ctx, sampled, {});
        // Covers vorticle_count entries, while the kernel gets the number in use as a uniform. The
        // barrier kind is Buffers because this pass writes the vorticles and no image.
        dispatch_compute(ctx, Program_Type::Vorticles_Update, {int32_t(ctx.vorticle_count), 1, 1},
                         Gpu_Writes::Buffers);
    }
    // Runs without a check of the strengths, so with only vorticles active it still executes with
    // zero factors.
    confinement(ctx, time_in_seconds);
    // Visits each voxel of the velocity grid, not each vorticle, and reads and writes slot 0. The
    // buffer must already hold this step's update.
    if (vorticles) {
        Profile_Zone z(ctx.profiler, "Sim: Vorticles Injection", MV_HERE);
        const Program_Type p = Program_Type::Vorticles_Injection;
        bind_vorticles(ctx);
        set_uniform_vec3(ctx, p, "sim_size", sim_size(s));
        set_uniform_i32(ctx, p, "vorticles_count", vorticles_injected(s.vorticles));
        set_uniform_f32(ctx, p, "vorticles_ramp", s.vorticles.vorticles_ramp);
        const Texture_Ref sampled[] = {{Texture_Name::Velocity, 0}};
        const Texture_Ref images[] = {{Texture_Name::Velocity, 0}};
        bind_textures(ctx, sampled, images);
        dispatch_compute(ctx, p, chain_size(ctx, Texture_Name::Velocity), Gpu_Writes::Images);
    }
}

// Draws the vorticles into whatever framebuffer is bound. Blending and depth testing stay enabled
// on return; only the vertex array is unbound.
void do_GPU_vorticles_render(Simulator_Context& ctx) {
    Profile_Zone zone(ctx.profiler, "Partiles: Vorticles Render", MV_HERE);
    const Simulation_Settings_Block& s = ctx.settings;
    const Camera_Values& cam = s.camera;
    const float h = s.domain.voxel_size;
    const float* zero = s.domain.zero_position_in_units;
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    // With these factors the source colour replaces the destination, so nothing is mixed although
    // blending is enabled.
    glBlendFunc(GL_ONE, GL_ZERO);
    glEnable(GL_DEPTH_TEST);
    const Program_Type p = Program_Type::Vorticles_Render;
    use_program(ctx, p);
    Mat4 m{}, pvm{};
    std::copy(std::begin(cam.world_to_voxel), std::end(cam.world_to_voxel), m.begin());
    std::copy(std::begin(cam.view_projection), std::end(cam.view_projection), pvm.begin());
    set_uniform_mat4(ctx, p, "M", m);
    set_uniform_mat4(ctx, p, "PVM", pvm);
    // A zero vector stays zero instead of being divided by its length. For example, (0, 3, 4) has
    // length 5 and becomes (0, 0.6, 0.8).
    auto unit = [](const float* v) {
        const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        return l > 0 ? Vec3{v[0] / l, v[1] / l, v[2] / l} : Vec3{0, 0, 0};
    };
    set_uniform_vec3(ctx, p, "cam_f", unit(cam.forward));
    set_uniform_vec3(ctx, p, "cam_u", unit(cam.up));
    set_uniform_vec3(ctx, p, "cam_r", unit(cam.right));
    Vec3 cam_pos{};
    // Turns a camera position counted in voxels from the grid's centre into scene units. With
    // 0.5-unit voxels, 100 voxels along the axis, a position of 10 and a zero position of 5, this
    // gives 5 + 25 - 5 = 25.
    for (size_t k = 0; k < 3; k++)
        cam_pos[k] = cam.camera_position[k] * h + float(s.num_voxels[k]) * h / 2 - zero[k];
    set_uniform_vec3(ctx, p, "cam_pos", cam_pos);
    set_uniform_f32(ctx, p, "display_scale", 1.0f);
    set_uniform_i32(ctx, p, "particles_count", vorticles_injected(s.vorticles));
    // A voxel size of 0 sends 0 rather than an infinite scale.
    set_uniform_f32(ctx, p, "to_voxel_scale", h != 0 ? 1.0f / h : 0.0f);
    set_uniform_f32(ctx, p, "voxel_size", h);
    set_uniform_vec3(ctx, p, "center_pos", {zero[0], zero[1], zero[2]});
    bind_vorticles(ctx);
    // Created at the first draw and kept in the context. No attributes are set up, but a core
    // profile refuses to draw without a vertex array bound.
    if (!ctx.particles.vertex_array) glGenVertexArrays(1, &ctx.particles.vertex_array);
    glBindVertexArray(ctx.particles.vertex_array);
    // Six triangles per instance, with the vertex shader left to place them. Instances run to
    // vorticle_count, while particles_count above carries the clamped number in use.
    glDrawArraysInstanced(GL_TRIANGLES, 0, 18, GLsizei(ctx.vorticle_count));
    glBindVertexArray(0);
}

} // namespace simulator
