/*
 * Turns the field list of the record into a constant table of name, type and byte offset, and
 * uploads a record by walking that table, so a field added to the list needs no change here.
 */
#include "simulator/shading_uniforms.h"

#include "simulator/shader.h"

namespace simulator {

namespace {

constexpr Shading_Field shading_fields[] = {
#define MV_SHADING_FIELD(type, name) {#name, Shading_Field_Type::type, offsetof(Shading_Uniforms, name)},
    MV_SHADING_UNIFORM_FIELDS(MV_SHADING_FIELD)
#undef MV_SHADING_FIELD
};

} // namespace

std::span<const Shading_Field> shading_uniform_fields() { return shading_fields; }

std::string_view shading_glsl_type(Shading_Field_Type type) {
    switch (type) {
    case Shading_Field_Type::F32: return "float";
    case Shading_Field_Type::I32: return "int";
    case Shading_Field_Type::Bool: return "bool";
    case Shading_Field_Type::Vec3: return "vec3";
    case Shading_Field_Type::Vec4: return "vec4";
    }
    // Reached only by a value outside the enum; the cases above cover its five members.
    return "";
}

void set_shading_uniforms(Simulator_Context& ctx, Program_Type program, const Shading_Uniforms& record) {
    // Offsets come from offsetof, so they count bytes from the start of the record; the type tag
    // must match the member, since the casts below rely on it.
    const auto* base = reinterpret_cast<const unsigned char*>(&record);
    for (const Shading_Field& f : shading_fields) {
        const void* p = base + f.offset;
        switch (f.type) {
        case Shading_Field_Type::F32: set_uniform_f32(ctx, program, f.name, *static_cast<const float*>(p)); break;
        case Shading_Field_Type::I32: set_uniform_i32(ctx, program, f.name, *static_cast<const int32_t*>(p)); break;
        case Shading_Field_Type::Bool: set_uniform_bool(ctx, program, f.name, *static_cast<const bool*>(p)); break;
        case Shading_Field_Type::Vec3: set_uniform_vec3(ctx, program, f.name, *static_cast<const Vec3*>(p)); break;
        case Shading_Field_Type::Vec4: set_uniform_vec4(ctx, program, f.name, *static_cast<const Vec4*>(p)); break;
        }
    }
}

} // namespace simulator
