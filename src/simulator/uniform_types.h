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

} // namespace simulator
