/*
 * Builds one simulator context for the first test that needs it and keeps it in a static pointer,
 * so later tests in the process skip the costly start-up. The base SetUp runs first on each test,
 * and what follows either creates the context or clears two of its fields for reuse. The free
 * functions give the tests a ready sphere shape and a texture readback as bytes.
 */
#include "renderer_gl_fixture.h"

#include "simulator/shader_codes.h"
#include "support/log_capture.h"

namespace renderer_test {

void Renderer_Gl_Test::SetUp() {
    Gl_Test::SetUp();
    // A fatal assertion in the base SetUp returns only from that function, so without this check
    // start-up would go on after the failure.
    if (HasFatalFailure()) return;
    // A non-null pointer means an earlier test has built the context. Only the two fields below
    // are reset; the rest, settings included, carries over, so a test that changes them has to put
    // them back.
    if (shared) {
        shared->current_program = 0;
        shared->render_passes = nullptr;
        return;
    }
    using simulator::Program_Type;
    shared = std::make_unique<simulator::Simulator_Context>();
    // The folder does not exist, so no shader files can be picked up from it.
    shared->shader_base_path = "/nonexistent-shader-root";
    simulator::Context_Options options;
    options.emission_capacity = 4096;
    options.pool_granularity = 256; // a pool of 1,024 particles, should a test turn particles on
    // A test that runs a kernel not yet in this list has to add it here.
    options.only_programs = {Program_Type::Init,          Program_Type::Init2D,          Program_Type::Copy3D,
                             Program_Type::Copy,          Program_Type::Vorticles_Init,  Program_Type::Particles_Render,
                             Program_Type::Mip_Reduction, Program_Type::Mip_X_Blur,      Program_Type::Mip_Y_Blur,
                             Program_Type::Mip_Z_Blur,    Program_Type::Mip_Mixing,      Program_Type::Lighting_X_Blur,
                             Program_Type::Lighting_Y_Blur, Program_Type::Lighting_Z_Blur, Program_Type::Lighting_Simple,
                             Program_Type::Particles_Init, // start-up clears the particle pool
                             Program_Type::Bloom_Select_Color, Program_Type::Bloom_H_Blur, Program_Type::Bloom_V_Blur,
                             Program_Type::Raytrace_Postprocess, Program_Type::Raytrace_Postprocess_FXAA,
                             Program_Type::Raytrace_Postprocess_Sec,
                             // the rendering styles
                             Program_Type::Raytrace_Postprocess_Filter_EdgeDetect,
                             Program_Type::Raytrace_Postprocess_Filter_ChromaticAbberations,
                             Program_Type::Raytrace_Postprocess_Filter_Kuwahara, Program_Type::Raytrace_Postprocess_Filter_SST,
                             Program_Type::Raytrace_Postprocess_Filter_GAU_H, Program_Type::Raytrace_Postprocess_Filter_GAU_V,
                             Program_Type::Raytrace_Postprocess_Filter_TFM, Program_Type::Raytrace_Postprocess_Filter_AKF,
                             Program_Type::Raytrace_Postprocess_Filter_LIC, Program_Type::Raytrace_Postprocess_Filter_P_FDoG,
                             Program_Type::Raytrace_Postprocess_Filter_FDoG, Program_Type::Raytrace_Postprocess_Filter_P_FXDoG,
                             Program_Type::Raytrace_Postprocess_Filter_FXDoG,
                             Program_Type::Raytrace_Postprocess_Filter_Abstraction,
                             // the lighting mips, backplate, image chain and capture lighting
                             Program_Type::Mip_Reduction_Convert, Program_Type::Mip_Reduction_Convert_50,
                             Program_Type::Mip_Inject_Colliders, Program_Type::Mip_Reduction_Convert_Adv,
                             Program_Type::Render_Backplate, Program_Type::Render_Backcolor, Program_Type::Expand_Borders,
                             Program_Type::Expand_Borders2, Program_Type::Assemble_Normal,
                             Program_Type::Assemble_SixPoints1, Program_Type::Assemble_SixPoints2,
                             Program_Type::Masking, Program_Type::Masking_50, Program_Type::Masking_Upscaled,
                             Program_Type::Masking_Upscaled_50};
    // Declared before the start-up call and held until SetUp returns, so that the log lines of
    // start-up fall within the capture.
    test_support::Log_Capture quiet;
    simulator::init_context(*shared, options);
}

simulator::DistanceOp sphere_op(std::array<float, 3> centre, float radius) {
    simulator::DistanceOp op{};
    // The braces zeroed everything else, so a last component of 1 makes the identity quaternion.
    // Each previous_ field equals its current one, so the sphere has no motion between steps.
    op.rot[3] = op.previous_rot[3] = 1;
    for (int k = 0; k < 3; k++) op.pos[k] = op.previous_pos[k] = centre[size_t(k)];
    op.scale = op.previous_scale = 1;
    op.type = int32_t(simulator::Emit_Type::Sphere);
    op.params[0] = radius;
    // Zero would be a valid index, so a shape that refers to no others needs -1 here.
    op.references[0] = op.references[1] = -1;
    op.final_output = 1;
    return op;
}

// The width and height must be those of mip level 0: glGetTexImage takes no buffer size and writes
// the whole level.
std::vector<uint8_t> read_rgba8(uint32_t texture, int32_t width, int32_t height) {
    std::vector<uint8_t> out(size_t(width) * size_t(height) * 4);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Rows are packed without padding, whatever alignment earlier code has set. The setting stays
    // at 1 after the call.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return out;
}

} // namespace renderer_test
