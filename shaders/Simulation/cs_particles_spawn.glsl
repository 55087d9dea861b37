#version 440 core
layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

#include "shaders/Common/enums.glinc"
#include "shaders/Common/GPU_particles.glinc"
#include "shaders/Common/library_noise.glinc"

// Births one emitter's spawn count of particles on the pool's ring segment
// [first_spawned, last_spawned) (and [0, wrap_spawned) when it wraps), at
// positions the advection kernel recorded in the emitter's emission slice.

layout(std430, binding = BUFFER_BINDING_GPU_PARTICLES_DATA) buffer GPU_part { GPU_particle particles[]; };
layout(std430, binding = BUFFER_BINDING_GPU_PARTICLES_EMISSION_POOL) buffer GPU_part_pool { vec4 emission_positions[]; };

layout(binding = 0) uniform sampler3D velocity_sampler;
layout(binding = 1) uniform sampler1DArray gradients_sampler;
uniform uint gradient_flags;

#include "shaders/Common/particle_colors.glinc"

uniform int particle_emission_pool; // valid entries of the slice
uniform int particle_emission_pool_offset;
uniform int first_spawned;
uniform int last_spawned;
uniform int wrap_spawned;
uniform vec4 particles_initial_color;
uniform float particles_color_boost;
uniform float particles_alpha;
uniform float particles_tightness;
uniform int particles_initial_color_type;
uniform float time_in_seconds;
uniform float particles_inv_cycle_duration;
uniform float particles_inv_noise_frequency;
uniform float particles_noise_speed;
uniform int shading_type;
uniform int emission_type;
uniform float emission_density;
uniform float emission_cluster_size;
uniform float particles_fading_probability;
uniform float particles_size;
uniform float particles_size_rnd;
uniform float particles_lifetime;
uniform float particles_lifetime_rnd;
uniform float particles_time_rnd;
uniform vec3 min_bounds;
uniform vec3 max_bounds;
uniform int emitter_index;

vec3 pool_position(uint k) {
    vec3 p = emission_positions[uint(particle_emission_pool_offset) + k].xyz;
    return min_bounds + p * (max_bounds - min_bounds);
}

uint pool_pick(uint seed) {
    return uint(hash3(seed).x * float(particle_emission_pool - 1));
}

vec3 catmull_rom(vec3 p0, vec3 p1, vec3 p2, vec3 p3, float t) {
    vec3 c1 = -0.5 * p0 + 0.5 * p2;
    vec3 c2 = p0 - 2.5 * p1 + 2.0 * p2 - 0.5 * p3;
    vec3 c3 = -0.5 * p0 + 1.5 * p1 - 1.5 * p2 + 0.5 * p3;
    return p1 + t * (c1 + t * (c2 + t * c3));
}

void main() {
    uint i = gl_GlobalInvocationID.x;
    if (i >= uint(particles.length())) return;
    bool in_ring = (int(i) >= first_spawned && int(i) < last_spawned) || int(i) < wrap_spawned;
    if (!in_ring) return;

    vec3 r2 = hash3(i + 10000u);
    vec3 r4 = hash3(i + 15000u);
    vec3 r2_unit = r2;
    r2 = (r2 - 0.5) * 2.0;

    vec3 position = vec3(0.0);
    if (particle_emission_pool > 0) {
        uint group_length = 500u + uint(12000.0 * (1.0 - emission_density));
        if (emission_type == PARTICLES_EMISSION_TYPE_ENTANGLED) {
            // Particles of one group trace a curve between recorded points.
            uint g = i / group_length;
            vec3 p0 = pool_position(pool_pick(g + 0u + 20000u));
            vec3 p1 = pool_position(pool_pick(g + 1u + 20000u));
            vec3 p2 = pool_position(pool_pick(g + 2u + 20000u));
            vec3 p3 = pool_position(pool_pick(g + 3u + 20000u));
            position = catmull_rom(p0, p1, p2, p3, fract(float(i) / float(group_length)));
        } else if (emission_type == PARTICLES_EMISSION_TYPE_CLUSTERED) {
            position = pool_position(pool_pick(i / group_length + 20000u)) +
                       normalize(r4) * (0.1 + emission_cluster_size);
        } else {
            position = pool_position(pool_pick(i + 20000u)) + r4 * 0.1;
        }
    }
    if (particles_time_rnd > 0.0) {
        vec3 coord = (position - min_bounds) / (max_bounds - min_bounds);
        position += particles_time_rnd * texture(velocity_sampler, coord).xyz * 0.1 * r2.z;
    }

    vec4 color = vec4(0.0);
    if (shading_type != PARTICLES_SHADING_TYPE_VOLUMETRIC) {
        vec4 c = particles_initial_color;
        float t = 0.0;
        bool from_table = true;
        switch (particles_initial_color_type) {
        case PARTICLES_INITIAL_COLOR_TYPE_RANDOM_PER_PARTICLE: t = r2_unit.z; break;
        case PARTICLES_INITIAL_COLOR_TYPE_PER_PARTICLE_SIZE: t = (r2.y + 1.0) / 2.0; break;
        case PARTICLES_INITIAL_COLOR_TYPE_PER_PARTICLE_LIFETIME: t = (r2.x + 1.0) / 2.0; break;
        case PARTICLES_INITIAL_COLOR_TYPE_POSITION_BASED:
            t = abs(noise_in4D_out1D(vec4(particles_inv_noise_frequency * position, time_in_seconds * particles_noise_speed)));
            break;
        case PARTICLES_INITIAL_COLOR_TYPE_CYCLE_WITH_TIME: t = fract(time_in_seconds * particles_inv_cycle_duration); break;
        case PARTICLES_INITIAL_COLOR_TYPE_PING_PONG_WITH_TIME:
            t = abs(mod(time_in_seconds * particles_inv_cycle_duration, 2.0) - 1.0);
            break;
        default: from_table = false; break;
        }
        if (from_table) c = sample_particle_initial_color(particles_initial_color, emitter_index, t);
        color = vec4(c.rgb * particles_color_boost, c.a * particles_alpha);
    }

    GPU_particle pt = particles[i];
    pt.position = position;
    pt.size = particles_size * (1.0 + r2.y * particles_size_rnd);
    pt.color = color;
    pt.velocity = vec3(0.0);
    pt.packed_data = (uint(emitter_index) & 255u) | ((uint(shading_type) & 255u) << 8u) |
                     (r2_unit.x >= particles_fading_probability ? (1u << 16u) : 0u);
    pt.tightness = particles_tightness;
    pt.lifetime = particles_lifetime * (1.0 + r2.x * particles_lifetime_rnd);
    pt.current_lifetime = 0.0;
    particles[i] = pt;
}
