// The shading record against its GLSL declarations: the include declares
// exactly the record's fields with their types, and set_shading_uniforms
// delivers every field's value under its name into a program that uses all
// of them.

#include <regex>
#include <string>
#include <vector>

#include "simulator/context.h"
#include "simulator/shader_programs.h"
#include "simulator/shading_uniforms.h"
#include "support/gl_test.h"

namespace renderer_test {
namespace {

using namespace simulator;

// Walks one field table, shading_uniform_fields(), from three sides: against the text of the
// built-in include, to fill a record with recognisable values, and to read those values back from
// a linked program. The table's name, type and byte offset drive all of them, so a new field needs
// no new code here unless it brings a new type. The upload tests put a program compiled on the
// spot into a context's table by hand, then query GL directly for what arrived.
struct Declaration {
    std::string type, name;
    bool operator==(const Declaration&) const = default;
};

// Gives an empty string when the cache has no such path, which the declaration test turns into a
// failure of its own before it compares anything.
std::string include_text() {
    const std::vector<Cached_Shader> cache = make_shader_cache();
    const int32_t i = find_cached_shader(cache, "shaders/Rendering/Includes/types_raymarch.glinc");
    return i < 0 ? std::string() : std::string(shader_source(cache[size_t(i)]));
}

std::vector<Declaration> declarations(const std::string& text) {
    std::vector<Declaration> out;
    // Matches one plain declaration per line: "uniform float a;" gives {"float", "a"}. A line with
    // a layout qualifier, an array size, an initialiser or a second name yields nothing, so such a
    // declaration would show up as missing from the list.
    const std::regex uniform(R"(^\s*uniform\s+(\w+)\s+(\w+)\s*;)");
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a newline ends at the text's end; start then becomes size + 1 and
        // the loop stops.
        if (end == std::string::npos) end = text.size();
        std::smatch m;
        const std::string line = text.substr(start, end - start);
        if (std::regex_search(line, m, uniform)) out.push_back({m[1], m[2]});
        start = end + 1;
    }
    return out;
}

TEST(Shading_Uniforms, IncludeDeclaresExactlyTheRecordFields) {
    const std::string text = include_text();
    ASSERT_FALSE(text.empty()) << "the include is not built in";
    std::vector<Declaration> expected;
    for (const Shading_Field& f : shading_uniform_fields())
        expected.push_back({std::string(shading_glsl_type(f.type)), std::string(f.name)});
    // Vector equality also compares order and repeats, so the include must list its uniforms in
    // the table's order.
    EXPECT_EQ(declarations(text), expected);
    // Catches a field lost from the table and the include together, which the comparison above
    // would accept. Adding a field means raising this number.
    EXPECT_EQ(expected.size(), 105u);
}

class Shading_Upload_Test : public test_support::Gl_Test {};

// Distinct values per field: the index, so a value under a wrong name shows.
Shading_Uniforms numbered_record() {
    Shading_Uniforms r;
    auto* base = reinterpret_cast<unsigned char*>(&r);
    int k = 1;
    // k advances for every field whatever its type, so the third field, if a Vec3, gets {3, 3.25,
    // -3}. Halves and quarters of this size are exact in a float, which lets the upload test
    // compare without a tolerance.
    for (const Shading_Field& f : shading_uniform_fields()) {
        void* p = base + f.offset;
        switch (f.type) {
        case Shading_Field_Type::F32: *static_cast<float*>(p) = float(k) + 0.5f; break;
        case Shading_Field_Type::I32: *static_cast<int32_t*>(p) = k; break;
        case Shading_Field_Type::Bool: *static_cast<bool*>(p) = true; break;
        case Shading_Field_Type::Vec3: *static_cast<Shading_Vec3*>(p) = {float(k), float(k) + 0.25f, -float(k)}; break;
        case Shading_Field_Type::Vec4:
            *static_cast<Shading_Vec4*>(p) = {float(k), float(k) + 0.25f, -float(k), 0.125f};
            break;
        }
        k++;
    }
    return r;
}

TEST_F(Shading_Upload_Test, EveryFieldArrivesUnderItsName) {
    // A program that uses every declared uniform, so none is optimised away.
    std::string source = "#version 440 core\nlayout(local_size_x = 1) in;\n" + include_text() +
                         "layout(std430, binding = 0) buffer Out { vec4 sum; };\nvoid main() {\n    vec4 s = vec4(0.0);\n";
    for (const Shading_Field& f : shading_uniform_fields()) {
        const std::string n(f.name);
        // Each value has to reach the sum written to the buffer, since a linker may drop a uniform
        // that does not affect the output.
        switch (f.type) {
        case Shading_Field_Type::F32: source += "    s.x += " + n + ";\n"; break;
        case Shading_Field_Type::I32: source += "    s.x += float(" + n + ");\n"; break;
        case Shading_Field_Type::Bool: source += "    s.x += " + n + " ? 1.0 : 0.0;\n"; break;
        case Shading_Field_Type::Vec3: source += "    s.xyz += " + n + ";\n"; break;
        case Shading_Field_Type::Vec4: source += "    s += " + n + ";\n"; break;
        }
    }
    source += "    sum = s;\n}\n";
    const GLuint handle = compile_compute(source.c_str());
    ASSERT_NE(handle, 0u);

    Simulator_Context ctx;
    Program& program = ctx.programs[size_t(Program_Type::Raytrace_Pre_Raymarch)];
    program.kind = Program_Kind::Compute;
    program.handle = handle;
    program.uniforms = get_uniforms_from_program(handle);
    // A uniform dropped by the linker would make the reflected list shorter than the table.
    EXPECT_EQ(program.uniforms.size(), shading_uniform_fields().size());

    const Shading_Uniforms record = numbered_record();
    set_shading_uniforms(ctx, Program_Type::Raytrace_Pre_Raymarch, record);

    const auto* base = reinterpret_cast<const unsigned char*>(&record);
    for (const Shading_Field& f : shading_uniform_fields()) {
        SCOPED_TRACE(std::string(f.name));
        // GL answers -1 for a name that is not an active uniform.
        const GLint loc = glGetUniformLocation(handle, std::string(f.name).c_str());
        ASSERT_GE(loc, 0);
        const void* p = base + f.offset;
        float got[4] = {};
        GLint igot = 0;
        switch (f.type) {
        case Shading_Field_Type::F32:
            glGetUniformfv(handle, loc, got);
            EXPECT_EQ(got[0], *static_cast<const float*>(p));
            break;
        case Shading_Field_Type::I32:
            glGetUniformiv(handle, loc, &igot);
            EXPECT_EQ(igot, *static_cast<const int32_t*>(p));
            break;
        case Shading_Field_Type::Bool:
            glGetUniformiv(handle, loc, &igot);
            // A uniform starts at 0 after linking, so 1 can only come from the upload.
            EXPECT_EQ(igot, 1);
            break;
        case Shading_Field_Type::Vec3: {
            glGetUniformfv(handle, loc, got);
            const auto& v = *static_cast<const Shading_Vec3*>(p);
            // The extra parentheses keep the macro from splitting its arguments at the commas
            // inside the braces.
            EXPECT_EQ((std::array<float, 3>{got[0], got[1], got[2]}), v);
            break;
        }
        case Shading_Field_Type::Vec4: {
            glGetUniformfv(handle, loc, got);
            const auto& v = *static_cast<const Shading_Vec4*>(p);
            EXPECT_EQ((std::array<float, 4>{got[0], got[1], got[2], got[3]}), v);
            break;
        }
        }
    }
    // GL puts off deleting a program while it is current, so it is unbound first.
    glUseProgram(0);
    glDeleteProgram(handle);
    program.handle = 0;
}

TEST_F(Shading_Upload_Test, ProgramWithoutTheNamesIsLeftAlone) {
    const GLuint handle = compile_compute(
        "#version 440 core\nlayout(local_size_x = 1) in;\nuniform float other;\n"
        "layout(std430, binding = 0) buffer Out { float o; };\nvoid main() { o = other; }\n");
    Simulator_Context ctx;
    Program& program = ctx.programs[size_t(Program_Type::Copy)];
    program.kind = Program_Kind::Compute;
    program.handle = handle;
    program.uniforms = get_uniforms_from_program(handle);
    set_shading_uniforms(ctx, Program_Type::Copy, numbered_record());
    // The start value of -1 makes a query that writes nothing fail, while 0 is what an untouched
    // uniform holds after linking.
    float got = -1;
    glGetUniformfv(handle, glGetUniformLocation(handle, "other"), &got);
    EXPECT_EQ(got, 0.0f);
    glUseProgram(0);
    glDeleteProgram(handle);
    program.handle = 0;
}

} // namespace
} // namespace renderer_test
