/*
 * Checks that the built-in shaders and the C++ code agree on record layouts, enum values and
 * shared math. Each test assembles a small compute shader that includes the shared shader files,
 * compiles it with compile_probe under Program_Type::Blend and releases it with fini_programs. The
 * layout test runs nothing on the GPU: it asks the linked program for offsets and strides and
 * compares them with offsetof and sizeof. The other two dispatch a single invocation that fills a
 * storage buffer at binding 0, then read that buffer back and compare it on the CPU.
 */
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <tuple>

#include "simulator/embedded_shaders.h"
#include "simulator/shader.h"
#include "simulator/uniform_types.h"
#include "simulator_gl_fixture.h"

namespace {

using namespace simulator;
using namespace simulator_test;

using Gpu_Layouts = Simulator_Gl_Test;

// One expected buffer variable. The offset is compared with GL_OFFSET and the stride with
// GL_TOP_LEVEL_ARRAY_STRIDE, so both must be in bytes.
struct Field {
    // Full resource name as GL spells it, with the array element included, such as
    // "forces[0].pos".
    const char* glsl; // buffer variable name
    size_t offset;
    size_t stride; // sizeof the C++ record (top-level array stride)
};

// Builds the GLSL name and the C++ offset from one member token, so a member must have the same
// name on both sides. The array argument must be a string literal, because it is joined to its
// neighbours at compile time. MV_FIELD("forces", Force, pos) gives {"forces[0].pos",
// offsetof(Force, pos), sizeof(Force)}.
#define MV_FIELD(array, type, member) {array "[0]." #member, offsetof(type, member), sizeof(type)}
// For members that are arrays themselves: GL lists an array of a basic type once, under the name
// of its first element, hence the trailing "[0]". The offset of element 0 equals that of the whole
// member, so offsetof still fits.
#define MV_ARRAY_FIELD(array, type, member) {array "[0]." #member "[0]", offsetof(type, member), sizeof(type)}

// "struct <name> { ... };" as the built-in file `path` declares it; empty
// when the file or the declaration is missing.
std::string struct_declaration(std::string_view path, std::string_view name) {
    for (const Embedded_Shader& shader : embedded_shaders()) {
        if (shader.filename != path) continue;
        // The space and brace belong to the search text: without them a search for "Particle_GPU"
        // would also stop at "Particle_GPU_feedback". The shader must keep this exact spacing,
        // with the brace on the same line as the name.
        const std::string head = "struct " + std::string(name) + " {";
        const size_t start = shader.source.find(head);
        if (start == std::string_view::npos) return {};
        // The declaration ends at the first "};" after its head, so a record searched this way
        // can't contain that pair of characters inside its body.
        const size_t end = shader.source.find("};", start);
        if (end == std::string_view::npos) return {};
        // The end position points at the closing brace, so 2 is added to take in "};" as well.
        // With start 10 and end 50 the copy is 42 characters long.
        return std::string(shader.source.substr(start, end + 2 - start));
    }
    return {};
}

// Compares std430 offsets and strides with the C++ records by program introspection. No buffer is
// created and nothing is dispatched; linking the probe is enough.
TEST_F(Gpu_Layouts, Std430RecordsMatchTheCppRecords) {
    // The probe declares one buffer per record type and main touches a member of each, so the
    // blocks are in use when the index lookup below searches the active buffer variables. The
    // array called part isn't declared in this text, so it has to come from an include. The two
    // marks stand where the record declarations are pasted in, which must be ahead of the buffers
    // that use those types.
    const std::string body = R"(#version 440 core
layout(local_size_x = 1, local_size_y = 1, local_size_z = 1) in;
#include "shaders/Common/enums.glinc"
layout(binding = 0) uniform sampler3D collider_sampler;
layout(binding = 1) uniform sampler3D animation_sdf_velocity;
layout(binding = 2) uniform sampler3D animation_mask;
uniform float time_in_seconds;
#include "shaders/Common/library_SDF.glinc"
#include "shaders/Common/GPU_particles.glinc"
#include "shaders/Common/vorticles.glinc"

@FORCE@

@FEEDBACK@

layout(std430, binding = BUFFER_BINDING_EMITTER_DISTANCE_DATA) buffer DistanceOps { DistanceOp ops_emit[]; };
layout(std430, binding = BUFFER_BINDING_FORCE_DATA) buffer Forces { Force forces[]; };
layout(std430, binding = BUFFER_BINDING_PARTICLE_FEEDBACK_DATA) buffer Particles_feedback { Particle_GPU_feedback part_feedback[]; };
layout(std430, binding = BUFFER_BINDING_GPU_PARTICLES_DATA) buffer GPU_part { GPU_particle particles[]; };
layout(std430, binding = BUFFER_BINDING_GPU_PARTICLES_DISPLAY_DATA) buffer GPU_part_display { GPU_particle_display particles_display[]; };
layout(std430, binding = BUFFER_BINDING_GPU_PARTICLES_EMITTERS) buffer GPU_part_emitters { GPU_particle_emitter particles_emitters[]; };
layout(std430, binding = BUFFER_BINDING_VORTICLES) buffer GPU_vorticles { Vorticle vorticles[]; };

void main() {
    ops_emit[0].scale = part[0].size;
    forces[0].scale = 1.0;
    part_feedback[0].collision = 1.0;
    particles[0].size = 1.0;
    particles_display[0].size = 1.0;
    particles_emitters[0].fading_rate = 1.0;
    vorticles[0].size = 1.0;
}
)";
    // Force and Particle_GPU_feedback are declared inside the kernels that
    // use them: the probe takes the kernels' own declarations.
    std::string text = body;
    // Each entry names a mark, the shader file to search and the record to lift out of it.
    for (const auto& [mark, file, record] :
         {std::tuple{"@FORCE@", "shaders/Simulation/Includes/advect.glinc", "Force"},
          std::tuple{"@FEEDBACK@", "shaders/Simulation/cs_shapes_particles_collisions.glsl", "Particle_GPU_feedback"}}) {
        const std::string declaration = struct_declaration(file, record);
        // Stops here with the record and file named, since an empty replacement would only show up
        // later as a compile error on an unknown type.
        ASSERT_FALSE(declaration.empty()) << record << " in " << file;
        // Replaces the first occurrence of the mark. The mark must be present in the text:
        // std::string::replace throws when find returns npos.
        text.replace(text.find(mark), std::string_view(mark).size(), declaration);
    }
    auto probe = compile_probe(text, Program_Type::Blend);
    const GLuint program = GLuint(probe->programs[size_t(Program_Type::Blend)].handle);
    // Zero is not a valid program name in GL, and the queries below need a linked program.
    ASSERT_NE(program, 0u);

    // A member that is absent from this table isn't compared by itself, although a changed record
    // size still shows in the stride of the others. Add a line here when a record gains a member.
    // The filler members are listed too, because a shifted filler moves whatever follows it.
    const Field fields[] = {
        MV_FIELD("ops_emit", DistanceOp, rot), MV_FIELD("ops_emit", DistanceOp, pos),
        MV_FIELD("ops_emit", DistanceOp, scale), MV_FIELD("ops_emit", DistanceOp, previous_rot),
        MV_FIELD("ops_emit", DistanceOp, previous_pos), MV_FIELD("ops_emit", DistanceOp, previous_scale),
        MV_FIELD("ops_emit", DistanceOp, type), MV_ARRAY_FIELD("ops_emit", DistanceOp, params),
        MV_ARRAY_FIELD("ops_emit", DistanceOp, references), MV_FIELD("ops_emit", DistanceOp, particles_info),
        MV_FIELD("ops_emit", DistanceOp, final_output),
        MV_FIELD("forces", Force, rot), MV_FIELD("forces", Force, pos), MV_FIELD("forces", Force, scale),
        MV_FIELD("forces", Force, type), MV_ARRAY_FIELD("forces", Force, params),
        MV_ARRAY_FIELD("forces", Force, chaos_params), MV_ARRAY_FIELD("forces", Force, weighting_params),
        MV_FIELD("part", Particle_GPU, position), MV_FIELD("part", Particle_GPU, size),
        MV_FIELD("part", Particle_GPU, velocity), MV_FIELD("part", Particle_GPU, current_life),
        MV_FIELD("part", Particle_GPU, rotational_speed), MV_FIELD("part", Particle_GPU, impact_position),
        MV_FIELD("part", Particle_GPU, impact_size),
        MV_FIELD("part_feedback", Particle_GPU_feedback, position),
        MV_FIELD("part_feedback", Particle_GPU_feedback, collision),
        MV_FIELD("part_feedback", Particle_GPU_feedback, normal_at_collision),
        MV_FIELD("part_feedback", Particle_GPU_feedback, dummy1),
        MV_FIELD("part_feedback", Particle_GPU_feedback, local_velocity),
        MV_FIELD("part_feedback", Particle_GPU_feedback, dummy2),
        MV_FIELD("particles", GPU_particle, position), MV_FIELD("particles", GPU_particle, size),
        MV_FIELD("particles", GPU_particle, color), MV_FIELD("particles", GPU_particle, display_color),
        MV_FIELD("particles", GPU_particle, velocity), MV_FIELD("particles", GPU_particle, lifetime),
        MV_FIELD("particles", GPU_particle, current_lifetime), MV_FIELD("particles", GPU_particle, packed_data),
        MV_FIELD("particles", GPU_particle, tightness), MV_FIELD("particles", GPU_particle, dummy),
        MV_FIELD("particles_display", GPU_particle_display, position),
        MV_FIELD("particles_display", GPU_particle_display, size),
        MV_FIELD("particles_display", GPU_particle_display, color),
        MV_FIELD("particles_display", GPU_particle_display, velocity),
        MV_FIELD("particles_display", GPU_particle_display, relative_life),
        MV_FIELD("particles_emitters", GPU_particle_emitter, fading_rate),
        MV_FIELD("particles_emitters", GPU_particle_emitter, velocity_scale),
        MV_FIELD("particles_emitters", GPU_particle_emitter, alpha_att),
        MV_FIELD("particles_emitters", GPU_particle_emitter, size_att),
        MV_FIELD("particles_emitters", GPU_particle_emitter, shadow_intensity),
        MV_FIELD("particles_emitters", GPU_particle_emitter, blur_type),
        MV_FIELD("particles_emitters", GPU_particle_emitter, velocity_limit),
        MV_FIELD("particles_emitters", GPU_particle_emitter, sharpness),
        MV_FIELD("particles_emitters", GPU_particle_emitter, tightness_att),
        MV_FIELD("particles_emitters", GPU_particle_emitter, fixed_size),
        MV_FIELD("particles_emitters", GPU_particle_emitter, particles_color_filter_type),
        MV_FIELD("particles_emitters", GPU_particle_emitter, dumm3),
        MV_FIELD("particles_emitters", GPU_particle_emitter, particles_filter_min),
        MV_FIELD("particles_emitters", GPU_particle_emitter, particles_filter_max),
        MV_FIELD("particles_emitters", GPU_particle_emitter, dumm2),
        MV_FIELD("particles_emitters", GPU_particle_emitter, dumm1),
        MV_FIELD("particles_emitters", GPU_particle_emitter, particles_modulation_color),
        MV_FIELD("vorticles", Vorticle, position), MV_FIELD("vorticles", Vorticle, size),
        MV_FIELD("vorticles", Vorticle, rotation_axis), MV_FIELD("vorticles", Vorticle, rotation_velocity),
        MV_FIELD("vorticles", Vorticle, lifetime), MV_FIELD("vorticles", Vorticle, current_lifetime),
        MV_FIELD("vorticles", Vorticle, advection_intensity), MV_FIELD("vorticles", Vorticle, push_velocity),
    };
    for (const Field& f : fields) {
        SCOPED_TRACE(f.glsl);
        GLuint index = glGetProgramResourceIndex(program, GL_BUFFER_VARIABLE, f.glsl);
        // The index is invalid when the program has no active buffer variable of that name, for
        // example after a member was renamed on only one side.
        ASSERT_NE(index, GL_INVALID_INDEX);
        // The order of the properties fixes the order of the results: offset in values[0], stride
        // in values[1].
        const GLenum props[] = {GL_OFFSET, GL_TOP_LEVEL_ARRAY_STRIDE};
        // If the query writes nothing, -1 turns into the largest size_t in the comparisons, so
        // both of them fail.
        GLint values[2] = {-1, -1};
        glGetProgramResourceiv(program, GL_BUFFER_VARIABLE, index, 2, props, 2, nullptr, values);
        EXPECT_EQ(size_t(values[0]), f.offset);
        // The stride is the distance between two records in the buffer, so this also covers
        // padding at the end of the C++ record, which the offsets alone can't show.
        EXPECT_EQ(size_t(values[1]), f.stride);
    }
    fini_programs(*probe);
}

// Lets the shader compiler evaluate each enum name: the generated main stores the value of name i
// in values[i], and the results are compared with the C++ table.
TEST_F(Gpu_Layouts, EnumsMatchTheCppCodes) {
    std::string body = "#version 440 core\nlayout(local_size_x = 1, local_size_y = 1, local_size_z = 1) in;\n"
                       "#include \"shaders/Common/enums.glinc\"\n"
                       "layout(std430, binding = 0) buffer Out { int values[]; };\nvoid main() {\n";
    std::span<const Shader_Code> codes = shader_codes();
    // Writes one assignment per code, with the table index as the slot. A name that enums.glinc
    // doesn't define breaks the compilation of the whole probe.
    for (size_t i = 0; i < codes.size(); i++) body += base::format("    values[%zu] = %s;\n", i, codes[i].name);
    body += "}\n";
    auto probe = compile_probe(body, Program_Type::Blend);

    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffer);
    // The odd start value makes a slot that the shader didn't write stand out in a failure
    // message.
    std::vector<int32_t> values(codes.size(), -12345);
    glBufferData(GL_SHADER_STORAGE_BUFFER, GLsizeiptr(values.size() * 4), values.data(), GL_DYNAMIC_READ);
    // Binding point 0 matches the layout qualifier of the Out block in the probe.
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, buffer);
    // One work group with a local size of 1 runs main exactly once.
    dispatch_compute(*probe, Program_Type::Blend, {1, 1, 1}, Gpu_Writes::Buffers);
    glGetBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, GLsizeiptr(values.size() * 4), values.data());
    for (size_t i = 0; i < codes.size(); i++) EXPECT_EQ(values[i], codes[i].value) << codes[i].name;
    glDeleteBuffers(1, &buffer);
    fini_programs(*probe);

    // A few values the rest of the system relies on.
    EXPECT_EQ(int32_t(Buffer_Binding::Soit_Data), 31);
    // The loop above proves only that the two sides agree, so a change made to both would pass
    // there. These literals pin the numbers themselves.
    EXPECT_EQ(int32_t(Buffer_Binding::Vorticles), 29);
    EXPECT_EQ(int32_t(Emit_Type::Blend_Morph), 207);
    EXPECT_EQ(int32_t(Particles_Blend_Type_Code::Alpha_Output), 10);
    EXPECT_EQ(int32_t(Color_Mask_Code::Rgba), 15);
    // A code added to or removed from the table needs this count changed as well.
    EXPECT_EQ(codes.size(), 333u);
}

// Runs the shared math helpers once on inputs with results that can be worked out by hand.
TEST_F(Gpu_Layouts, SharedMathDefinitions) {
    // Slot numbers here correspond to v[0] to v[10] below. ADD_INDEX adds to a variable called
    // sum, so that local must exist with this name where PP_REPEAT expands.
    const std::string body = R"(#version 440 core
layout(local_size_x = 1, local_size_y = 1, local_size_z = 1) in;
#include "shaders/Common/constants.glinc"
#include "shaders/Common/math.glinc"
#include "shaders/Common/unroll.glinc"
#include "shaders/Common/gradients.glinc"
#include "shaders/Common/sample_tricubic.glinc"
layout(std430, binding = 0) buffer Out { float values[]; };
layout(binding = 0) uniform sampler3D constant_volume;
#define ADD_INDEX(i) sum += float(i);
void main() {
    values[0] = spmin(1.0, 5.0, 2.0);
    values[1] = spmin(2.0, 2.0, 1.0);
    vec2 t = box_intersection(vec3(0.0), vec3(1.0, 0.0, 0.0), vec3(1.0));
    values[2] = t.x;
    values[3] = t.y;
    float sum = 0.0;
    PP_REPEAT(3, ADD_INDEX)
    values[4] = sum;
    values[5] = premix(0.25, 0.5, 0.0);
    values[6] = qrot(vec3(1.0, 0.0, 0.0), vec4(0.0, 0.0, sin(PI / 4.0), cos(PI / 4.0))).y;
    values[7] = float(GRADIENT_FLAG_PARTICLE_INITIAL(4));
    values[8] = sample_tricubic(constant_volume, vec3(0.01, 0.5, 0.99), vec3(8.0)).x;
    values[9] = (RZ(PI / 2.0) * vec3(1.0, 0.0, 0.0)).y;
    values[10] = degrees_to_radians(180.0);
}
)";
    auto probe = compile_probe(body, Program_Type::Blend);
    Simulator_Context& c = ctx();
    // Shadow is a clamped RGBA16F volume: 2.0 everywhere.
    const auto& size = c.textures[size_t(Texture_Name::Shadow)].size;
    // 0x4000 is 2.0 as a half float: exponent bits 16 minus the bias of 15 give 2 to the power 1.
    // There are four channels per voxel.
    std::vector<uint16_t> half_twos(size_t(size[0]) * size[1] * size[2] * 4, 0x4000);
    set_texture_data(c.textures, Texture_Name::Shadow, 0, int32_t(size[0]), int32_t(size[1]), int32_t(size[2]),
                     half_twos.data());
    // The single sampled entry feeds constant_volume, which the probe declares at texture binding
    // 0.
    const Texture_Ref sampled[] = {{Texture_Name::Shadow, 0}};
    bind_textures(c, sampled, {});

    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffer);
    // Eleven floats, one per slot that the probe writes; a new output in the shader needs a larger
    // count here.
    std::vector<float> v(11, -1.0f);
    glBufferData(GL_SHADER_STORAGE_BUFFER, GLsizeiptr(v.size() * 4), v.data(), GL_DYNAMIC_READ);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, buffer);
    dispatch_compute(*probe, Program_Type::Blend, {1, 1, 1}, Gpu_Writes::Buffers);
    glGetBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, GLsizeiptr(v.size() * 4), v.data());
    EXPECT_FLOAT_EQ(v[0], 1.0f);         // |a - b| >= k: the plain minimum
    EXPECT_FLOAT_EQ(v[1], 2.0f - 0.25f); // a = b: a - k / 4
    // The ray starts at the centre of a box with half-extent 1 and runs along +x, so the near
    // crossing lies behind the origin at -1 and the far one at +1.
    EXPECT_FLOAT_EQ(v[2], -1.0f);
    EXPECT_FLOAT_EQ(v[3], 1.0f);
    // PP_REPEAT(3, ...) expands its macro with the indices 0, 1 and 2.
    EXPECT_FLOAT_EQ(v[4], 0.0f + 1.0f + 2.0f);
    EXPECT_FLOAT_EQ(v[5], 0.75f);
    // The quaternion holds the sine and cosine of half the angle, 45 degrees, so it turns the x
    // axis by 90 degrees about z onto the y axis.
    EXPECT_NEAR(v[6], 1.0f, 1e-6);
    // Argument 4 selects bit 11. The spawn test for particles sees bit 7 for emitter 0, which fits
    // 7 plus the emitter index.
    EXPECT_FLOAT_EQ(v[7], float(1u << 11));
    EXPECT_NEAR(v[8], 2.0f, 1e-5); // a constant volume stays constant, borders included
    EXPECT_NEAR(v[9], 1.0f, 1e-6);
    EXPECT_NEAR(v[10], 3.14159265f, 1e-6);
    glDeleteBuffers(1, &buffer);
    fini_programs(*probe);
}

} // namespace
