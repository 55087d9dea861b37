/*
 * Uploads the simulation, emitter and collider records into the uniforms of one program. Constant
 * tables give each field's name, byte offset and kind; set_field reads the words at that offset
 * and picks the matching setter. Array elements go through the same path under a name built from
 * their index, and the clamped element count is uploaded last. Nothing is kept between calls, so a
 * record may change freely from one dispatch to the next.
 */
#include "simulator/simulation_uniforms.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "simulator/shader.h"

namespace simulator {

namespace {

// How a field reaches its uniform: its 32-bit words and the setter.
enum class Field_Kind : uint8_t { F32, I32, U32, Vec3, Vec4, Ivec3 };

// The name is both the member's and the uniform's, or the part after the dot for an emitter or
// collider. The offset counts bytes from the start of the record or of the single array element.
struct Uniform_Field {
    const char* name;
    size_t offset;
    Field_Kind kind;
};

// Spelling the member once yields its uniform name and its offset: sim_dt becomes "sim_dt",
// offsetof(Simulation_Uniforms, sim_dt) and F32. Renaming a member therefore also changes the
// uniform it looks for. The kind is not checked against the member's type, so a wrong one would
// read its bytes as something else.
#define MV_UNIFORM(record, field, kind) {#field, offsetof(record, field), Field_Kind::kind}

// In upload order; the words between them are read on the CPU only.
constexpr Uniform_Field simulation_fields[] = {
    MV_UNIFORM(Simulation_Uniforms, sim_num_voxels, Ivec3),
    MV_UNIFORM(Simulation_Uniforms, sim_dt, F32),
    MV_UNIFORM(Simulation_Uniforms, sim_buoyancy, F32),
    MV_UNIFORM(Simulation_Uniforms, sim_smoke_weight, F32),
    MV_UNIFORM(Simulation_Uniforms, sim_force_tightness, F32),
    MV_UNIFORM(Simulation_Uniforms, sim_fuel_weight, F32),
    MV_UNIFORM(Simulation_Uniforms, sim_mask_shape, I32),
    MV_UNIFORM(Simulation_Uniforms, sim_mask_intensity, F32),
    MV_UNIFORM(Simulation_Uniforms, sim_extinction_smoke_temperature, F32),
    MV_UNIFORM(Simulation_Uniforms, sim_extinction_flames_loss, F32),
    MV_UNIFORM(Simulation_Uniforms, sim_extinction_smoke_gain, F32),
    MV_UNIFORM(Simulation_Uniforms, sim_combustion_flames_gain, F32),
    MV_UNIFORM(Simulation_Uniforms, sim_combustion_temperature_gain, F32),
    MV_UNIFORM(Simulation_Uniforms, sim_combustion_fuel_loss, F32),
    MV_UNIFORM(Simulation_Uniforms, sim_turbulence_speed, F32),
    MV_UNIFORM(Simulation_Uniforms, sim_combustion_ignition_temperature, F32),
    MV_UNIFORM(Simulation_Uniforms, sim_smoke_dissipation, F32),
    MV_UNIFORM(Simulation_Uniforms, sim_flames_dissipation, F32),
    MV_UNIFORM(Simulation_Uniforms, sim_combustion_gas_release, F32),
    MV_UNIFORM(Simulation_Uniforms, sim_temperature_cooling, F32),
    MV_UNIFORM(Simulation_Uniforms, sim_fuel_OIF, F32),
    MV_UNIFORM(Simulation_Uniforms, sim_mask_distance, F32),
    MV_UNIFORM(Simulation_Uniforms, sim_advection_offset, Vec3),
    MV_UNIFORM(Simulation_Uniforms, sim_overall_gravity, F32),
    MV_UNIFORM(Simulation_Uniforms, sim_force_dissipation_rate, F32),
    MV_UNIFORM(Simulation_Uniforms, sim_fuel_dissipation, F32),
    MV_UNIFORM(Simulation_Uniforms, sim_fuel_dissipation_rate, F32),
    MV_UNIFORM(Simulation_Uniforms, sim_smoke_dissipation_rate, F32),
    MV_UNIFORM(Simulation_Uniforms, sim_flames_dissipation_rate, F32),
    MV_UNIFORM(Simulation_Uniforms, sim_shredding_threshold_width, F32),
    MV_UNIFORM(Simulation_Uniforms, sim_wind_direction, Vec3),
    MV_UNIFORM(Simulation_Uniforms, sim_wind_speed, F32),
    MV_UNIFORM(Simulation_Uniforms, sim_wind_chaos, F32),
    MV_UNIFORM(Simulation_Uniforms, sim_shredding_intensity, F32),
    MV_UNIFORM(Simulation_Uniforms, sim_shredding_temp_threshold, F32),
    MV_UNIFORM(Simulation_Uniforms, sim_turbulence_size, F32),
    MV_UNIFORM(Simulation_Uniforms, sim_wind_randomization, Vec3),
    MV_UNIFORM(Simulation_Uniforms, sim_combustion_prog_combustion, F32),
    MV_UNIFORM(Simulation_Uniforms, sim_combustion_prog_extinction, F32),
    MV_UNIFORM(Simulation_Uniforms, sim_start_forces, I32),
    MV_UNIFORM(Simulation_Uniforms, sim_num_forces, I32),
    MV_UNIFORM(Simulation_Uniforms, sim_turbulence_advection, F32),
    MV_UNIFORM(Simulation_Uniforms, sim_turbulence_smoke, F32),
    MV_UNIFORM(Simulation_Uniforms, sim_turbulence_temperature, F32),
    MV_UNIFORM(Simulation_Uniforms, sim_advection_mode, I32),
    MV_UNIFORM(Simulation_Uniforms, sim_advection_accuracy, I32),
    MV_UNIFORM(Simulation_Uniforms, sim_advection_flow, Vec4),
    MV_UNIFORM(Simulation_Uniforms, sim_flames_oxygen_weight, F32),
    MV_UNIFORM(Simulation_Uniforms, sim_flags, U32),
};
// Fails the build when a row is added or dropped without a matching change to this number, which
// the header also states.
static_assert(std::size(simulation_fields) == 49);

// Offsets here are relative to one Emitter, so the same rows serve a lone emitter and an element
// of the array.
constexpr Uniform_Field emitter_fields[] = {
    MV_UNIFORM(Emitter, emit_pulse_cycle, F32),
    MV_UNIFORM(Emitter, temperature_strength, F32),
    MV_UNIFORM(Emitter, fuel_strength, F32),
    MV_UNIFORM(Emitter, smoke_strength, F32),
    MV_UNIFORM(Emitter, fuel_max, F32),
    MV_UNIFORM(Emitter, smoke_max, F32),
    MV_UNIFORM(Emitter, temperature_max, F32),
    MV_UNIFORM(Emitter, fuel_rate, F32),
    MV_UNIFORM(Emitter, smoke_rate, F32),
    MV_UNIFORM(Emitter, temperature_rate, F32),
    MV_UNIFORM(Emitter, smoke_primary_color, Vec3),
    MV_UNIFORM(Emitter, fuel_tightness, F32),
    MV_UNIFORM(Emitter, emit_active, F32),
    MV_UNIFORM(Emitter, smoke_tightness, F32),
    MV_UNIFORM(Emitter, emit_pulse_active, F32),
    MV_UNIFORM(Emitter, temperature_tightness, F32),
    MV_UNIFORM(Emitter, divergence_rate, F32),
    MV_UNIFORM(Emitter, velocity_transfer, F32),
    MV_UNIFORM(Emitter, start_shapes, I32),
    MV_UNIFORM(Emitter, num_shapes, I32),
    MV_UNIFORM(Emitter, start_forces, I32),
    MV_UNIFORM(Emitter, num_forces, I32),
    MV_UNIFORM(Emitter, divergence_rnd_scale, F32),
    MV_UNIFORM(Emitter, divergence_rnd_intensity, F32),
    MV_UNIFORM(Emitter, divergence_rnd_seed, I32),
    MV_UNIFORM(Emitter, divergence_rnd_speed, F32),
    MV_UNIFORM(Emitter, emitter_albedo, Vec3),
    MV_UNIFORM(Emitter, emitter_emissive, Vec3),
    MV_UNIFORM(Emitter, flags, U32),
    MV_UNIFORM(Emitter, emission_smoothness, F32),
};
static_assert(std::size(emitter_fields) == 30);

constexpr Uniform_Field collider_fields[] = {
    MV_UNIFORM(Collider, start_shapes, I32),
    MV_UNIFORM(Collider, num_shapes, I32),
    MV_UNIFORM(Collider, distance_repulse, F32),
    MV_UNIFORM(Collider, collider_friction, F32),
    MV_UNIFORM(Collider, collider_repulsion, F32),
    MV_UNIFORM(Collider, collider_albedo, Vec3),
    MV_UNIFORM(Collider, collider_emissive, Vec3),
    MV_UNIFORM(Collider, velocity_transfer, F32),
    MV_UNIFORM(Collider, collider_active, F32),
    MV_UNIFORM(Collider, flags, U32),
};
static_assert(std::size(collider_fields) == 10);

#undef MV_UNIFORM

// Copies N consecutive values of type T from the given byte offset; T = float, N = 3 takes 12
// bytes. Going through memcpy avoids reading the record through a pointer of an unrelated type.
// The caller must pass an offset with that many bytes left in the record.
template <typename T, size_t N>
std::array<T, N> words(const void* record, size_t offset) {
    std::array<T, N> v;
    std::memcpy(v.data(), static_cast<const char*>(record) + offset, sizeof v);
    return v;
}

// Takes the name apart from the table row because emitters and colliders need a prefixed name,
// while the simulation fields pass f.name unchanged.
void set_field(Simulator_Context& ctx, Program_Type program, std::string_view name, const void* record,
               const Uniform_Field& f) {
    switch (f.kind) {
    case Field_Kind::F32: set_uniform_f32(ctx, program, name, words<float, 1>(record, f.offset)[0]); break;
    case Field_Kind::I32: set_uniform_i32(ctx, program, name, words<int32_t, 1>(record, f.offset)[0]); break;
    case Field_Kind::U32: set_uniform_u32(ctx, program, name, words<uint32_t, 1>(record, f.offset)[0]); break;
    case Field_Kind::Vec3: set_uniform_vec3(ctx, program, name, words<float, 3>(record, f.offset)); break;
    case Field_Kind::Vec4: set_uniform_vec4(ctx, program, name, words<float, 4>(record, f.offset)); break;
    case Field_Kind::Ivec3: set_uniform_ivec3(ctx, program, name, words<int32_t, 3>(record, f.offset)); break;
    }
}

// The records hold at most 8 entries; a count outside 0..8 reads no further.
int32_t bounded_count(int32_t count, int32_t limit) { return std::clamp(count, 0, limit); }

} // namespace

// Emitters at or past the count are not uploaded, so their uniforms keep whatever an earlier call
// left in this program; shader code has to stop at emitterCount.
void set_simulation_uniforms(Simulator_Context& ctx, Program_Type program, const Simulation_Uniforms& uniforms) {
    for (const Uniform_Field& f : simulation_fields) set_field(ctx, program, f.name, &uniforms, f);
    // Clamped before the loop indexes the array: a count of 12 reads 8 entries, and -1 reads none.
    int32_t count = bounded_count(uniforms.emitter_count, max_emitters);
    for (int32_t i = 0; i < count; i++) set_emitter_uniform(ctx, program, uniforms.emitter[i], i);
    // Sends the clamped count rather than the record's own, so the number matches the entries
    // uploaded above.
    set_uniform_i32(ctx, program, "emitterCount", count);
}

// Builds names such as "emitter[2].fuel_max" for index 2. The index is not bounded here: it only
// forms the name, and a name the program does not declare is skipped. emitterCount is not touched,
// so a caller that uploads a single emitter sets the count itself if its program reads one.
void set_emitter_uniform(Simulator_Context& ctx, Program_Type program, const Emitter& emitter, int32_t index) {
    for (const Uniform_Field& f : emitter_fields)
        set_field(ctx, program, base::tprintf("emitter[%d].%s", int(index), f.name), &emitter, f);
}

// Works as the emitter loop does, with names such as "collider[0].flags"; entries past the count
// keep their earlier values in the program.
void set_collider_uniforms(Simulator_Context& ctx, Program_Type program, const Collider_Uniforms& uniforms) {
    int32_t count = bounded_count(uniforms.collider_count, max_colliders);
    for (int32_t i = 0; i < count; i++)
        for (const Uniform_Field& f : collider_fields)
            set_field(ctx, program, base::tprintf("collider[%d].%s", int(i), f.name), &uniforms.collider[i], f);
    // With no colliders this is the only upload, and it has to happen: otherwise the program would
    // keep the count of an earlier dispatch.
    set_uniform_i32(ctx, program, "colliderCount", count);
}

} // namespace simulator
