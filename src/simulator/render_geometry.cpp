#include "simulator/render_geometry.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstdint>

#include "asset_cache/animation_data.h"
#include "simulator/context.h"
#include "simulator/shader.h"
#include "simulator/simulator_animation.h"

namespace simulator {

namespace {

constexpr Program_Type program = Program_Type::Geometry_Render;

// Without a ground nothing is cut this side of 5 km below the domain.
constexpr float no_ground_height = 5000.0f;

void bind_sampler(Simulator_Context& ctx, uint32_t unit, Texture_Name name) {
    const Texture_Swap_Chain& c = ctx.textures[size_t(name)];
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    glBindTexture(gl_target(c.target), GLuint(get_texture_chain_handle(c, 0)));
}

// The world-to-grid values both draws set.
void set_grid_uniforms(Simulator_Context& ctx) {
    const Simulation_Settings_Block& s = ctx.settings;
    const float h = s.domain.voxel_size;
    set_uniform_f32(ctx, program, "to_voxel_scale", h != 0 ? 1.0f / h : 0.0f);
    set_uniform_vec3(ctx, program, "voxel_size",
                     {float(s.num_voxels[0]), float(s.num_voxels[1]), float(s.num_voxels[2])});
}

void set_frame_uniforms(Simulator_Context& ctx, const Geometry_Pass_Args& args) {
    const Simulation_Settings_Block& s = ctx.settings;
    const Camera_Values& cam = s.camera;
    const float h = s.domain.voxel_size;
    const float* offset = s.domain.zero_position_in_units;
    set_uniform_mat4(ctx, program, "PVM", s.render_chain.view_projection);
    // The camera is kept in grid coordinates centred on the domain.
    Vec3 cam_pos{};
    for (size_t k = 0; k < 3; k++)
        cam_pos[k] = cam.camera_position[k] * h + float(s.num_voxels[k]) * h / 2 - offset[k];
    set_uniform_vec3(ctx, program, "cam_pos", cam_pos);
    set_uniform_vec3(ctx, program, "center_pos", {offset[0], offset[1], offset[2]});
    set_grid_uniforms(ctx);
    set_uniform_vec3(ctx, program, "render_albedo", args.render_albedo);
    set_uniform_f32(ctx, program, "lighting", args.lighting ? 1.0f : 0.0f);
    set_uniform_f32(ctx, program, "scattering_intensity_shapes",
                    args.scattering ? s.shading.scattering_intensity_shapes : 0.0f);
    set_uniform_f32(ctx, program, "render_scattering", 1.0f);
    set_uniform_f32(ctx, program, "shadow_scale", 1.0f / float(std::max(1, s.render_chain.lighting_quality_multiplier)));
    // The ground plane lies ground_distance below the domain's floor, which
    // is at world z = -offset z; meshes under it are hidden like the volume.
    const Shading_Environment_Block& env = ctx.shading_environment;
    set_uniform_f32(ctx, program, "ground_height",
                    env.ground_present ? env.ground_distance + offset[2] : no_ground_height);
}

// Bytes of one vertex's four records.
constexpr int64_t record_bytes = 4 * 4 * sizeof(float);

// One draw of `vertices` corners from `transformed` (three per triangle),
// no more than the buffer holds: the import sizes the buffer and the
// vertex count apart.
void draw_section(Simulator_Context& ctx, Sim_Buffer transformed, int64_t vertices) {
    const GLuint buffer = GLuint(ctx.settings.buffers[size_t(transformed)]);
    if (!buffer) return;
    GLint64 bytes = 0;
    glGetNamedBufferParameteri64v(buffer, GL_BUFFER_SIZE, &bytes);
    const int64_t n = std::min<int64_t>({vertices, int64_t(bytes) / record_bytes, INT32_MAX / 4});
    if (n <= 0) return;
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, GLuint(Buffer_Binding::Animation_Vertex_Data_Transformed), buffer);
    set_grid_uniforms(ctx);
    glDrawArraysInstanced(GL_TRIANGLES, 0, GLsizei(n), 1);
}

} // namespace

void do_render_geometry(Simulator_Context& ctx, const Geometry_Pass_Args& args, bool& opaque_cleared) {
    Profile_Zone zone(ctx.profiler, "Render: Geometry", MV_HERE);
    const Passes_That_Draw drawing(ctx);
    // The lighting volumes the draw samples were written by compute passes;
    // the barrier orders them, no wait for the GPU is needed.
    glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT);
    bind_opaque_layer(ctx, opaque_cleared);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_ONE, GL_ZERO);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);

    if (program_available(ctx.programs, program) && animation_active(ctx.settings)) {
        const asset_cache::Animation_Data& a = *ctx.settings.animation;
        use_program(ctx, program);
        set_frame_uniforms(ctx, args);
        bind_sampler(ctx, 0, Texture_Name::Shadow);
        bind_sampler(ctx, 1, Texture_Name::Mip0);
        set_uniform_bool(ctx, program, "volumetric_shading", a.volumetric_shading || args.force_volumetric_shading);
        set_uniform_f32(ctx, program, "lighting_bias", a.lighting_bias);
        if (!ctx.particles.vertex_array) glGenVertexArrays(1, &ctx.particles.vertex_array);
        glBindVertexArray(ctx.particles.vertex_array);

        // The rigid meshes take the mask the skinned ones set this frame, and
        // no mask when there are no skinned meshes.
        bool mask = false;
        Vec4 mask_vector{};
        const int64_t skinned = asset_cache::array_count(a.skin_vertex_data);
        if (skinned > 0) {
            mask = !a.render_all;
            if (mask)
                mask_vector = {a.render_mask1 ? 1.0f : 0.0f, a.render_mask2 ? 1.0f : 0.0f,
                               a.render_mask3 ? 1.0f : 0.0f, a.render_mask4 ? 1.0f : 0.0f};
        }
        set_uniform_bool(ctx, program, "mask", mask);
        set_uniform_vec4(ctx, program, "mask_vector", mask_vector);
        if (skinned > 0) draw_section(ctx, Sim_Buffer::Animation_Skin_Vertex_Data_Transformed, skinned);
        const int64_t rigid = asset_cache::array_count(a.vertex_data);
        if (rigid > 0) draw_section(ctx, Sim_Buffer::Animation_Vertex_Data_Transformed, rigid);
        glBindVertexArray(0);
    }

    // The passes after sample the layer: GL orders that after the draw.
    glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

} // namespace simulator
