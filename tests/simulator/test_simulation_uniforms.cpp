// The uniform records reach a program's uniforms by name: every uploaded
// value read back with glGetUniform* from a probe that declares the shared
// includes, the counts bounded, the deprecated value left alone, and each
// program keeping its own values.

#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <cstring>

#include "simulator/shader.h"
#include "simulator/simulation_uniforms.h"
#include "simulator_gl_fixture.h"

namespace {

using namespace simulator;
using namespace simulator_test;

using Uniform_Upload = Simulator_Gl_Test;

// Uses every uniform so the linker keeps them all.
const char* probe_body = R"(#version 440 core
layout(local_size_x = 1, local_size_y = 1, local_size_z = 1) in;
#include "shaders/Common/simulation.glinc"
#include "shaders/Common/emitter.glinc"
#include "shaders/Common/collider.glinc"
uniform Emitter emitter[8];
uniform int emitterCount;
uniform Collider collider[8];
uniform int colliderCount;
layout(std430, binding = 0) buffer Out { float sink[]; };
float emitter_sum(Emitter e) {
    return e.emit_pulse_cycle + e.temperature_strength + e.fuel_strength + e.smoke_strength + e.fuel_max + e.smoke_max +
           e.temperature_max + e.fuel_rate + e.smoke_rate + e.temperature_rate + dot(e.smoke_primary_color, vec3(1)) +
           e.fuel_tightness + e.emit_active + e.smoke_tightness + e.emit_pulse_active + e.temperature_tightness +
           e.divergence_rate + e.velocity_transfer + float(e.start_shapes + e.num_shapes + e.start_forces + e.num_forces) +
           e.divergence_rnd_scale + e.divergence_rnd_intensity + float(e.divergence_rnd_seed) + e.divergence_rnd_speed +
           dot(e.emitter_albedo, vec3(1)) + dot(e.emitter_emissive, vec3(1)) + float(e.flags) + e.emission_smoothness;
}
float collider_sum(Collider c) {
    return float(c.start_shapes + c.num_shapes) + c.distance_repulse + c.collider_friction + c.collider_repulsion +
           dot(c.collider_albedo, vec3(1)) + dot(c.collider_emissive, vec3(1)) + c.velocity_transfer +
           c.collider_active + float(c.flags);
}
void main() {
    float s = float(sim_num_voxels.x + sim_num_voxels.y + sim_num_voxels.z) + sim_dt + sim_buoyancy + sim_smoke_weight +
              sim_force_tightness + sim_fuel_weight + float(sim_mask_shape) + sim_mask_intensity +
              sim_extinction_smoke_temperature + sim_extinction_flames_loss + sim_extinction_smoke_gain +
              sim_combustion_flames_gain + sim_combustion_temperature_gain + sim_combustion_fuel_loss +
              sim_turbulence_speed + sim_combustion_ignition_temperature + sim_smoke_dissipation +
              sim_flames_dissipation + sim_combustion_gas_release + sim_temperature_cooling + sim_fuel_OIF +
              sim_mask_distance + dot(sim_advection_offset, vec3(1)) + sim_overall_gravity +
              sim_force_dissipation_rate + sim_fuel_dissipation + sim_fuel_dissipation_rate +
              sim_smoke_dissipation_rate + sim_flames_dissipation_rate + sim_shredding_threshold_width +
              dot(sim_wind_direction, vec3(1)) + sim_wind_speed + sim_wind_chaos + sim_shredding_intensity +
              sim_shredding_temp_threshold + sim_turbulence_size + dot(sim_wind_randomization, vec3(1)) +
              sim_combustion_prog_combustion + sim_combustion_prog_extinction + float(sim_start_forces + sim_num_forces) +
              sim_turbulence_advection + sim_turbulence_smoke + sim_turbulence_temperature +
              float(sim_advection_mode + sim_advection_accuracy) + dot(sim_advection_flow, vec4(1)) +
              sim_flames_oxygen_weight + float(sim_flags) + sim_deprecated_ambient_temperature;
    for (int k = 0; k < 8; k++) s += emitter_sum(emitter[k]) + collider_sum(collider[k]);
    sink[0] = s + float(emitterCount + colliderCount);
}
)";

// Distinct values per 32-bit word: word w holds w + 0.5 as a float, or
// 1000 + w as an integer where the uniform is an integer.
template <typename Record>
void fill_words(Record& r, uint32_t base) {
    // The loop below writes whole 4-byte words, so a record whose size is not a multiple of 4
    // would keep unset bytes at its end.
    static_assert(sizeof(Record) % 4 == 0);
    for (uint32_t w = 0; w < sizeof(Record) / 4; w++) {
        // The added half makes even word 0 non-zero (0.5), so a uniform still at GL's default of 0
        // cannot pass for an uploaded one. With a base of 5000, word 3 holds 5003.5.
        float f = float(base + w) + 0.5f;
        // The words are written by offset, whatever field lies there, so integer fields and the
        // counts also receive float bit patterns and must be overwritten afterwards.
        std::memcpy(reinterpret_cast<char*>(&r) + 4 * w, &f, 4);
    }
}

// The field must lie inside the record, as the result is its byte distance from the record's start
// divided by 4: a field 12 bytes in has index 3. The test uses the same index to choose an integer
// field's value and later to find the words a uniform should hold.
uint32_t word_index(const void* record, const void* field) {
    return uint32_t((static_cast<const char*>(field) - static_cast<const char*>(record)) / 4);
}

struct Active_Uniform {
    std::string name;
    GLenum type;
    GLint location;
};

// Asks the linked program itself which uniforms it kept, so the test is driven by the shader's
// side and not by the C++ records. GL lists an array of structs member by member, each element
// under its own name such as emitter[3].fuel_max.
std::vector<Active_Uniform> active_uniforms(GLuint program) {
    GLint count = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    std::vector<Active_Uniform> out;
    for (GLint i = 0; i < count; i++) {
        // GL cuts a name that does not fit, and the location lookup below would then miss it. The
        // names the probe declares are far shorter than 128 characters.
        char name[128];
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(program, GLuint(i), sizeof name, nullptr, &size, &type, name);
        // The location is looked up by name because the index of an active uniform is not its
        // location.
        out.push_back({name, type, glGetUniformLocation(program, name)});
    }
    return out;
}

// The read-back words of one uniform, as raw 32-bit patterns.
std::vector<uint32_t> read_back(GLuint program, const Active_Uniform& u) {
    // glGetUniform* takes no buffer size and writes as many components as the uniform has. Four
    // words are therefore reserved up front, enough for the widest type the probe uses, a vec4.
    std::vector<uint32_t> v(4, 0);
    // Each type goes through the getter of its own kind, since GL converts values when the getter
    // and the uniform differ, and the raw bits would no longer match the record. The default case
    // serves int and ivec3.
    switch (u.type) {
    case GL_FLOAT:
    case GL_FLOAT_VEC3:
    case GL_FLOAT_VEC4: glGetUniformfv(program, u.location, reinterpret_cast<float*>(v.data())); break;
    case GL_UNSIGNED_INT: glGetUniformuiv(program, u.location, v.data()); break;
    default: glGetUniformiv(program, u.location, reinterpret_cast<GLint*>(v.data())); break;
    }
    // Cut down to the uniform's real component count, so callers can loop over the result without
    // meeting the padding zeros: 3 words for a vec3 or ivec3, 4 for a vec4, 1 for a scalar.
    v.resize(u.type == GL_FLOAT_VEC3 || u.type == GL_INT_VEC3 ? 3 : u.type == GL_FLOAT_VEC4 ? 4 : 1);
    return v;
}

bool is_float(GLenum t) { return t == GL_FLOAT || t == GL_FLOAT_VEC3 || t == GL_FLOAT_VEC4; }

// Returns the raw bits whatever the field's type is; the copy avoids reading a float through an
// integer pointer.
uint32_t record_word(const void* record, uint32_t w) {
    uint32_t bits;
    std::memcpy(&bits, static_cast<const char*>(record) + 4 * w, 4);
    return bits;
}

// Gives the words of both records distinct values, uploads them, then walks the program's active
// uniforms and finds the field of the same name for each. A value sent to the wrong uniform, or a
// uniform that was skipped, therefore shows as a mismatch.
TEST_F(Uniform_Upload, EveryValueReachesItsUniform) {
    auto probe = compile_probe(probe_body, Program_Type::Blend);
    Simulator_Context& c = *probe;
    const GLuint program = GLuint(c.programs[size_t(Program_Type::Blend)].handle);
    std::vector<Active_Uniform> uniforms = active_uniforms(program);
    // 50 sim_ uniforms with the deprecated one, 30 members for each of 8 emitters, 10 for each of
    // 8 colliders and the two counts make 372. Adding a member to a shared include changes this
    // sum and needs a use in the probe and a line in the table below.
    ASSERT_EQ(uniforms.size(), 50u + 8 * 30 + 8 * 10 + 2);

    Simulation_Uniforms sim;
    fill_words(sim, 0);
    Collider_Uniforms colliders;
    fill_words(colliders, 5000);
    // Integer fields hold integers: 1000 (6000) + their word index.
    auto integer_word = [](auto& record, auto& field, uint32_t base) {
        // A vector field covers consecutive words, each numbered on its own: an ivec3 starting at
        // word w holds 1000 + w, 1001 + w and 1002 + w.
        int32_t* p = reinterpret_cast<int32_t*>(&field);
        for (size_t k = 0; k < sizeof(field) / 4; k++) p[k] = int32_t(base + word_index(&record, p + k));
    };
    integer_word(sim, sim.sim_num_voxels, 1000);
    integer_word(sim, sim.sim_mask_shape, 1000);
    integer_word(sim, sim.sim_start_forces, 1000);
    integer_word(sim, sim.sim_num_forces, 1000);
    integer_word(sim, sim.sim_advection_mode, 1000);
    integer_word(sim, sim.sim_advection_accuracy, 1000);
    integer_word(sim, sim.sim_flags, 1000);
    // Indices are counted from the start of the whole record, not of the emitter, so the same
    // member differs between the eight emitters and an upload that mixes up elements is caught.
    for (Emitter& e : sim.emitter)
        for (void* f : {(void*)&e.start_shapes, (void*)&e.num_shapes, (void*)&e.start_forces, (void*)&e.num_forces,
                        (void*)&e.divergence_rnd_seed, (void*)&e.flags})
            integer_word(sim, *static_cast<int32_t*>(f), 1000);
    for (Collider& k : colliders.collider)
        for (void* f : {(void*)&k.start_shapes, (void*)&k.num_shapes, (void*)&k.flags})
            integer_word(colliders, *static_cast<int32_t*>(f), 6000);
    // Set after the fill, which left a float's bit pattern in the counts. Eight covers the full
    // arrays, so every element is uploaded and can be checked.
    sim.emitter_count = 8;
    colliders.collider_count = 8;

    set_simulation_uniforms(c, Program_Type::Blend, sim);
    set_collider_uniforms(c, Program_Type::Blend, colliders);

    // Each uniform must hold the words of the field of its name.
    struct Named_Field {
        std::string name;
        const void* record;
        const void* field;
    };
    // The entries point into sim and colliders, so both records must stay alive and unchanged
    // until the comparison is done.
    std::vector<Named_Field> fields;
// The member's name is turned into the uniform's name, which ties the two spellings together: a
// member renamed on one side only fails to compile here or finds no entry below.
#define MV_SIM(f) fields.push_back({#f, &sim, &sim.f})
    MV_SIM(sim_num_voxels); MV_SIM(sim_dt); MV_SIM(sim_buoyancy); MV_SIM(sim_smoke_weight); MV_SIM(sim_force_tightness);
    MV_SIM(sim_fuel_weight); MV_SIM(sim_mask_shape); MV_SIM(sim_mask_intensity); MV_SIM(sim_extinction_smoke_temperature);
    MV_SIM(sim_extinction_flames_loss); MV_SIM(sim_extinction_smoke_gain); MV_SIM(sim_combustion_flames_gain);
    MV_SIM(sim_combustion_temperature_gain); MV_SIM(sim_combustion_fuel_loss); MV_SIM(sim_turbulence_speed);
    MV_SIM(sim_combustion_ignition_temperature); MV_SIM(sim_smoke_dissipation); MV_SIM(sim_flames_dissipation);
    MV_SIM(sim_combustion_gas_release); MV_SIM(sim_temperature_cooling); MV_SIM(sim_fuel_OIF); MV_SIM(sim_mask_distance);
    MV_SIM(sim_advection_offset); MV_SIM(sim_overall_gravity); MV_SIM(sim_force_dissipation_rate);
    MV_SIM(sim_fuel_dissipation); MV_SIM(sim_fuel_dissipation_rate); MV_SIM(sim_smoke_dissipation_rate);
    MV_SIM(sim_flames_dissipation_rate); MV_SIM(sim_shredding_threshold_width); MV_SIM(sim_wind_direction);
    MV_SIM(sim_wind_speed); MV_SIM(sim_wind_chaos); MV_SIM(sim_shredding_intensity); MV_SIM(sim_shredding_temp_threshold);
    MV_SIM(sim_turbulence_size); MV_SIM(sim_wind_randomization); MV_SIM(sim_combustion_prog_combustion);
    MV_SIM(sim_combustion_prog_extinction); MV_SIM(sim_start_forces); MV_SIM(sim_num_forces);
    MV_SIM(sim_turbulence_advection); MV_SIM(sim_turbulence_smoke); MV_SIM(sim_turbulence_temperature);
    MV_SIM(sim_advection_mode); MV_SIM(sim_advection_accuracy); MV_SIM(sim_advection_flow);
    MV_SIM(sim_flames_oxygen_weight); MV_SIM(sim_flags);
#undef MV_SIM
    for (int i = 0; i < 8; i++) {
        const Emitter& e = sim.emitter[i];
        std::string p = "emitter[" + std::to_string(i) + "].";
// The prefix follows GL's naming of struct array elements, while the record stays the whole sim so
// that word indices match those used when filling.
#define MV_EMIT(f) fields.push_back({p + #f, &sim, &e.f})
        MV_EMIT(emit_pulse_cycle); MV_EMIT(temperature_strength); MV_EMIT(fuel_strength); MV_EMIT(smoke_strength);
        MV_EMIT(fuel_max); MV_EMIT(smoke_max); MV_EMIT(temperature_max); MV_EMIT(fuel_rate); MV_EMIT(smoke_rate);
        MV_EMIT(temperature_rate); MV_EMIT(smoke_primary_color); MV_EMIT(fuel_tightness); MV_EMIT(emit_active);
        MV_EMIT(smoke_tightness); MV_EMIT(emit_pulse_active); MV_EMIT(temperature_tightness); MV_EMIT(divergence_rate);
        MV_EMIT(velocity_transfer); MV_EMIT(start_shapes); MV_EMIT(num_shapes); MV_EMIT(start_forces);
        MV_EMIT(num_forces); MV_EMIT(divergence_rnd_scale); MV_EMIT(divergence_rnd_intensity);
        MV_EMIT(divergence_rnd_seed); MV_EMIT(divergence_rnd_speed); MV_EMIT(emitter_albedo);
        MV_EMIT(emitter_emissive); MV_EMIT(flags); MV_EMIT(emission_smoothness);
#undef MV_EMIT
        const Collider& k = colliders.collider[i];
        std::string q = "collider[" + std::to_string(i) + "].";
#define MV_COLL(f) fields.push_back({q + #f, &colliders, &k.f})
        MV_COLL(start_shapes); MV_COLL(num_shapes); MV_COLL(distance_repulse); MV_COLL(collider_friction);
        MV_COLL(collider_repulsion); MV_COLL(collider_albedo); MV_COLL(collider_emissive); MV_COLL(velocity_transfer);
        MV_COLL(collider_active); MV_COLL(flags);
#undef MV_COLL
    }

    size_t checked = 0;
    for (const Active_Uniform& u : uniforms) {
        SCOPED_TRACE(u.name);
        std::vector<uint32_t> got = read_back(program, u);
        if (u.name == "sim_deprecated_ambient_temperature") {
            EXPECT_EQ(got[0], 0u); // never set: the GL default
            continue;
        }
        // The counts are absent from the table because the shader spells them differently from the
        // record's emitter_count and collider_count.
        if (u.name == "emitterCount" || u.name == "colliderCount") {
            EXPECT_EQ(got[0], 8u);
            continue;
        }
        std::string name = u.name;
        // GL reports an array of plain values with a trailing [0], which the table's names lack. A
        // name such as collider[0].flags ends otherwise and stays whole.
        if (name.size() > 3 && name.ends_with("[0]")) name.resize(name.size() - 3);
        const Named_Field* f = nullptr;
        for (const Named_Field& n : fields)
            if (n.name == name) f = &n;
        // Must stop the test here, as the entry is dereferenced next.
        ASSERT_NE(f, nullptr);
        uint32_t w = word_index(f->record, f->field);
        for (size_t k = 0; k < got.size(); k++) {
            uint32_t want = record_word(f->record, w + uint32_t(k));
            // Floats are compared as values so that a failure prints readable numbers; integers
            // are compared by their bits.
            if (is_float(u.type)) {
                float g, x;
                std::memcpy(&g, &got[k], 4);
                std::memcpy(&x, &want, 4);
                EXPECT_EQ(g, x) << "component " << k;
            } else {
                EXPECT_EQ(got[k], want) << "component " << k;
            }
        }
        checked++;
    }
    // 372 uniforms less the deprecated one and the two counts leave 369, which shows that the loop
    // compared all the others.
    EXPECT_EQ(checked, 49u + 8 * 30 + 8 * 10);
    fini_programs(c);
}

TEST_F(Uniform_Upload, CountsAreBoundedAndProgramsKeepTheirOwnValues) {
    auto probe = compile_probe(probe_body, Program_Type::Blend);
    Simulator_Context& c = *probe;
    // A second program of the same text in another entry.
    c.programs[size_t(Program_Type::Masking)] = c.programs[size_t(Program_Type::Blend)];
    // The copied entry still names the first program; without this reset both entries would share
    // one handle and the test could not tell their values apart.
    c.programs[size_t(Program_Type::Masking)].handle = 0;
    ASSERT_TRUE(build_program(c, Program_Type::Masking));
    const GLuint a = GLuint(c.programs[size_t(Program_Type::Blend)].handle);
    const GLuint b = GLuint(c.programs[size_t(Program_Type::Masking)].handle);
    // Starts from -1 because a failed lookup leaves the variable untouched, and an expected 0 must
    // not be met by a read that never happened. The float reader does the same.
    auto get_int = [](GLuint program, const char* name) {
        GLint v = -1;
        glGetUniformiv(program, glGetUniformLocation(program, name), &v);
        return v;
    };
    auto get_float = [](GLuint program, const char* name) {
        GLfloat v = -1;
        glGetUniformfv(program, glGetUniformLocation(program, name), &v);
        return v;
    };

    Simulation_Uniforms sim{};
    sim.sim_dt = 0.02f;
    sim.emitter_count = 0;
    sim.emitter[0].smoke_rate = 7; // beyond the count: not uploaded
    set_simulation_uniforms(c, Program_Type::Blend, sim);
    EXPECT_EQ(get_int(a, "emitterCount"), 0);
    EXPECT_EQ(get_float(a, "emitter[0].smoke_rate"), 0.0f);
    EXPECT_EQ(get_float(a, "sim_dt"), 0.02f);
    EXPECT_EQ(get_float(b, "sim_dt"), 0.0f); // the other program keeps its own
    // The upload leaves its target as the context's current program.
    EXPECT_EQ(c.current_program, a);

    Collider_Uniforms colliders{};
    colliders.collider_count = 40; // more than the record holds: 8 at most
    // Element i holds i + 1, so reading 8 from collider[7] shows that the upload reached the last
    // element.
    for (int i = 0; i < 8; i++) colliders.collider[i].collider_active = float(i + 1);
    set_collider_uniforms(c, Program_Type::Masking, colliders);
    EXPECT_EQ(get_int(b, "colliderCount"), 8);
    EXPECT_EQ(get_float(b, "collider[7].collider_active"), 8.0f);
    // The colliders went to the Masking program alone, so this one still has its initial count.
    EXPECT_EQ(get_int(a, "colliderCount"), 0);
    EXPECT_EQ(c.current_program, b);
    // The uniform held 8 until now, so reading 0 shows that a negative count is raised to 0 and
    // written, not ignored.
    colliders.collider_count = -3;
    set_collider_uniforms(c, Program_Type::Masking, colliders);
    EXPECT_EQ(get_int(b, "colliderCount"), 0);

    // The smoke_rate of 7 set earlier now lies within the count and must arrive, the counterpart
    // of the check with a count of 0.
    sim.emitter_count = 2;
    sim.emitter[1].flags = 3;
    set_simulation_uniforms(c, Program_Type::Masking, sim);
    EXPECT_EQ(get_float(b, "emitter[0].smoke_rate"), 7.0f);
    GLuint flags = 0;
    glGetUniformuiv(b, glGetUniformLocation(b, "emitter[1].flags"), &flags);
    EXPECT_EQ(flags, 3u);
    fini_programs(c);
}

} // namespace
