#pragma once
// Records shared by the CPU and the GLSL side: the std430 elements of the
// shader-storage buffers and the integer codes of shaders/Common/enums.glinc
// (simulator/shader_codes.h). Every field is 32 bits; padding is explicit
// and every layout is checked here against the GLSL offsets.

#include <cstddef>
#include <cstdint>

#include "simulator/shader_codes.h"

namespace simulator {

// One operation of a shape program (bindings 0 to 2).
struct DistanceOp {
    float rot[4];           // unit quaternion x, y, z, w
    float pos[3];
    float scale;
    float previous_rot[4];
    float previous_pos[3];
    float previous_scale;
    int32_t type;           // Emit_Type code
    float params[7];
    int32_t references[2];  // -1 when absent
    int32_t particles_info; // first particle << 16 | count
    uint32_t final_output;  // bool, 0 or 1
};
static_assert(sizeof(DistanceOp) == 112);
static_assert(offsetof(DistanceOp, previous_rot) == 32 && offsetof(DistanceOp, type) == 64);
static_assert(offsetof(DistanceOp, params) == 68 && offsetof(DistanceOp, references) == 96);
static_assert(offsetof(DistanceOp, particles_info) == 104 && offsetof(DistanceOp, final_output) == 108);

// One force (binding 4).
struct Force {
    float rot[4];
    float pos[3];
    float scale;
    int32_t type; // Force_Type code
    float params[12];
    float chaos_params[7];
    float weighting_params[4];
};
static_assert(sizeof(Force) == 128);
static_assert(offsetof(Force, type) == 32 && offsetof(Force, params) == 36);
static_assert(offsetof(Force, chaos_params) == 84 && offsetof(Force, weighting_params) == 112);

// One shape particle (binding 3).
struct Particle_GPU {
    float position[3];
    float size;
    float velocity[3];
    float current_life;
    float rotational_speed[4];
    float impact_position[3];
    float impact_size;
};
static_assert(sizeof(Particle_GPU) == 64);
static_assert(offsetof(Particle_GPU, rotational_speed) == 32 && offsetof(Particle_GPU, impact_size) == 60);

// The collision result of one shape particle (binding 30).
struct Particle_GPU_feedback {
    float position[3];
    float collision;
    float normal_at_collision[3];
    float dummy1;
    float local_velocity[3];
    float dummy2;
};
static_assert(sizeof(Particle_GPU_feedback) == 48);

// One GPU particle (binding 5).
struct GPU_particle {
    float position[3];
    float size;
    float color[4];
    float display_color[4];
    float velocity[3];
    float lifetime;
    float current_lifetime;
    uint32_t packed_data; // bits 0-7 emitter, 8-15 shading type, bit 16 no colour memory
    float tightness;
    uint32_t dummy;
};
static_assert(sizeof(GPU_particle) == 80);
static_assert(offsetof(GPU_particle, velocity) == 48 && offsetof(GPU_particle, packed_data) == 68);

// What the particle renderer draws of one particle (binding 6).
struct GPU_particle_display {
    float position[3];
    float size;
    float color[4];
    float velocity[3];
    float relative_life;
};
static_assert(sizeof(GPU_particle_display) == 48);

// Per-emitter particle parameters (binding 10).
struct GPU_particle_emitter {
    float fading_rate;
    float velocity_scale;
    float alpha_att;
    float size_att;
    float shadow_intensity;
    int32_t blur_type;
    float velocity_limit;
    float sharpness;
    float tightness_att;
    float fixed_size;
    int32_t particles_color_filter_type;
    float dumm3;
    float particles_filter_min;
    float particles_filter_max;
    float dumm2;
    float dumm1;
    float particles_modulation_color[4];
};
static_assert(sizeof(GPU_particle_emitter) == 80);
static_assert(offsetof(GPU_particle_emitter, particles_filter_min) == 48);
static_assert(offsetof(GPU_particle_emitter, particles_modulation_color) == 64);

// One vorticle (binding 29).
struct Vorticle {
    float position[3];
    float size;
    float rotation_axis[3];
    float rotation_velocity;
    float lifetime;
    float current_lifetime;
    float advection_intensity;
    float push_velocity;
};
static_assert(sizeof(Vorticle) == 48);

// One emitter of the uniform array `emitter[8]` (shaders/Common/emitter.glinc),
// uploaded field by field by name; the CPU record keeps the GLSL field order
// with nothing between the fields: 36 words.
inline constexpr uint32_t emitter_flag_show_emitter = 1;
inline constexpr uint32_t emitter_flag_shadow_caster = 2;

struct Emitter {
    float emit_pulse_cycle;
    float temperature_strength;
    float fuel_strength;
    float smoke_strength;
    float fuel_max;
    float smoke_max;
    float temperature_max;
    float fuel_rate;
    float smoke_rate;
    float temperature_rate;
    float smoke_primary_color[3];
    float fuel_tightness;
    float emit_active;
    float smoke_tightness;
    float emit_pulse_active;
    float temperature_tightness;
    float divergence_rate;
    float velocity_transfer;
    int32_t start_shapes;
    int32_t num_shapes;
    int32_t start_forces;
    int32_t num_forces;
    float divergence_rnd_scale;
    float divergence_rnd_intensity;
    int32_t divergence_rnd_seed;
    float divergence_rnd_speed;
    float emitter_albedo[3];
    float emitter_emissive[3];
    uint32_t flags;
    float emission_smoothness;
};
static_assert(sizeof(Emitter) == 36 * 4);
static_assert(offsetof(Emitter, smoke_primary_color) == 40 && offsetof(Emitter, fuel_tightness) == 52);
static_assert(offsetof(Emitter, emit_pulse_active) == 64 && offsetof(Emitter, velocity_transfer) == 76);
static_assert(offsetof(Emitter, start_shapes) == 80 && offsetof(Emitter, num_forces) == 92);
static_assert(offsetof(Emitter, divergence_rnd_seed) == 104 && offsetof(Emitter, emitter_albedo) == 112);
static_assert(offsetof(Emitter, emitter_emissive) == 124 && offsetof(Emitter, flags) == 136);
static_assert(offsetof(Emitter, emission_smoothness) == 140);

// One collider of the uniform array `collider[8]` (shaders/Common/collider.glinc): 14 words.
inline constexpr uint32_t collider_flag_show_collider = 1;
inline constexpr uint32_t collider_flag_shadow_caster = 2;
inline constexpr uint32_t collider_flag_collider_emit_light = 4;
inline constexpr uint32_t collider_flag_do_collisions = 8;

struct Collider {
    int32_t start_shapes;
    int32_t num_shapes;
    float distance_repulse;
    float collider_friction;
    float collider_repulsion;
    float collider_albedo[3];
    float collider_emissive[3];
    float velocity_transfer;
    float collider_active;
    uint32_t flags;
};
static_assert(sizeof(Collider) == 14 * 4);
static_assert(offsetof(Collider, collider_albedo) == 20 && offsetof(Collider, collider_emissive) == 32);
static_assert(offsetof(Collider, velocity_transfer) == 44 && offsetof(Collider, collider_active) == 48);
static_assert(offsetof(Collider, flags) == 52);

inline constexpr int32_t max_emitters = 8;
inline constexpr int32_t max_colliders = 8;

// Bits of `sim_flags`.
inline constexpr uint32_t simulation_flag_advect_bfecc_velocity = 1;
inline constexpr uint32_t simulation_flag_smoke_diffusion_by_temp = 2;
inline constexpr uint32_t simulation_flag_disable_sticky_colliders = 4;

// The simulation values of one frame. The `sim_` fields are the uniforms of
// shaders/Common/simulation.glinc and are uploaded by name; the words between
// them are read on the CPU by the simulation step.
struct Simulation_Uniforms {
    int32_t sim_num_voxels[3];
    float sim_dt;
    float sim_buoyancy;
    float sim_smoke_weight;
    float sim_force_tightness;
    float sim_fuel_weight;
    int32_t simulation_mode; // Simulation_Mode_Code
    int32_t frame;           // low 32 bits of the settings block's frame
    int32_t sim_mask_shape;
    float sim_mask_intensity;
    float sim_extinction_smoke_temperature;
    float sim_extinction_flames_loss;
    float sim_extinction_smoke_gain;
    float sim_combustion_flames_gain;
    float sim_combustion_temperature_gain;
    float sim_combustion_fuel_loss;
    float sim_turbulence_speed;
    float sim_combustion_ignition_temperature;
    float force_diffusion;
    float temperature_diffusion;
    float fuel_diffusion;
    float smoke_diffusion;
    float sim_smoke_dissipation;
    float sim_flames_dissipation;
    float sim_combustion_gas_release;
    float flames_diffusion;
    float sim_temperature_cooling;
    float sim_fuel_OIF;
    float sim_mask_distance;
    float sim_advection_offset[3];
    float sim_overall_gravity;
    float sim_force_dissipation_rate;
    float sim_fuel_dissipation;
    float sim_fuel_dissipation_rate;
    float sim_smoke_dissipation_rate;
    float sim_flames_dissipation_rate;
    float sim_shredding_threshold_width;
    int32_t blocking_bits; // bit 0 x+, 1 x-, 2 y+, 3 y-, 4 z+, 5 z-
    float sim_wind_direction[3];
    float sim_wind_speed;
    float sim_wind_chaos;
    float sim_shredding_intensity;
    float sim_shredding_temp_threshold;
    float sim_turbulence_size;
    float sim_wind_randomization[3];
    float sim_combustion_prog_combustion;
    float sim_combustion_prog_extinction;
    int32_t sim_start_forces;
    int32_t sim_num_forces;
    float sim_turbulence_advection;
    float sim_turbulence_smoke;
    float sim_turbulence_temperature;
    float smoke_diffusion_by_temp_min;
    float smoke_diffusion_by_temp_max;
    int32_t sim_advection_mode;
    int32_t sim_advection_accuracy;
    float sim_advection_flow[4];
    float sim_flames_oxygen_weight;
    float color_diffusion;
    uint32_t sim_flags;
    Emitter emitter[max_emitters];
    int32_t emitter_count;
};
static_assert(offsetof(Simulation_Uniforms, sim_dt) == 12 && offsetof(Simulation_Uniforms, frame) == 36);
static_assert(offsetof(Simulation_Uniforms, sim_combustion_ignition_temperature) == 76);
static_assert(offsetof(Simulation_Uniforms, force_diffusion) == 80 && offsetof(Simulation_Uniforms, sim_smoke_dissipation) == 96);
static_assert(offsetof(Simulation_Uniforms, flames_diffusion) == 108 && offsetof(Simulation_Uniforms, sim_advection_offset) == 124);
static_assert(offsetof(Simulation_Uniforms, blocking_bits) == 164 && offsetof(Simulation_Uniforms, sim_wind_direction) == 168);
static_assert(offsetof(Simulation_Uniforms, sim_start_forces) == 220 && offsetof(Simulation_Uniforms, smoke_diffusion_by_temp_min) == 240);
static_assert(offsetof(Simulation_Uniforms, sim_advection_flow) == 256 && offsetof(Simulation_Uniforms, sim_flags) == 280);
static_assert(offsetof(Simulation_Uniforms, emitter) == 284);
static_assert(offsetof(Simulation_Uniforms, emitter_count) == 284 + 8 * sizeof(Emitter));
static_assert(sizeof(Simulation_Uniforms) == 284 + 8 * sizeof(Emitter) + 4); // 71 words, the emitters, the count

// The emitters as the volume renderer's shape passes see them: only the
// pulse cycle, the shape range, the colours and the flags are filled.
struct Render_Emitters {
    Emitter emitter[max_emitters];
    int32_t emitter_count;
};
static_assert(sizeof(Render_Emitters) == 8 * sizeof(Emitter) + 4);

struct Collider_Uniforms {
    Collider collider[max_colliders];
    int32_t collider_count;
};
static_assert(sizeof(Collider_Uniforms) == 8 * sizeof(Collider) + 4);

// A light of the scene, as the renderer reads it. Angles in degrees.
enum class Light_Type : uint32_t { None = 0, Point = 1, Directional = 2, Ambient = 3, Spot = 4 };

struct Point_Light_Data {
    float position[3];
    float intensity;
    float bulb_size;
    float color[3];
};
struct Directional_Light_Data {
    float azimuth;
    float elevation;
    float intensity;
    float color[3];
    float inherit_sun;
};
struct Ambient_Light_Data {
    float light_intensity;
    float color[3];
    float shadowing;
    float occlusion_color[3];
    float inherit_sky;
};
struct Spot_Light_Data {
    float position[3];
    float azimuth;
    float elevation;
    float cone_angle;
    float penumbra_ramp;
    float penumbra_angle;
    float intensity;
    float bulb_size;
    float color[3];
};
static_assert(sizeof(Point_Light_Data) == 32 && sizeof(Directional_Light_Data) == 28);
static_assert(sizeof(Ambient_Light_Data) == 36 && sizeof(Spot_Light_Data) == 52);

struct Light_Data {
    Light_Type type = Light_Type::None;
    union {
        Point_Light_Data point;
        Directional_Light_Data directional;
        Ambient_Light_Data ambient;
        Spot_Light_Data spot;
    };
    Light_Data() : spot{} {}
};
static_assert(offsetof(Light_Data, point) == 4 && sizeof(Light_Data) == 56);

} // namespace simulator
