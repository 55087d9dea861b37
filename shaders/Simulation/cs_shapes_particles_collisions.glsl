#version 440 core
layout(local_size_x = 32, local_size_y = 1, local_size_z = 1) in;

// The shape particles against the colliders: per particle the fluid
// velocity where it is, or, when it reaches into a collider that collides,
// its position pushed back along its own path, the collider's normal and the
// collider's motion there. The CPU reads the records back and answers them
// in the next step.

#include "shaders/Common/library_noise.glinc"
#include "shaders/Common/math.glinc"
#include "shaders/Common/enums.glinc"
#include "shaders/Common/constants.glinc"
#include "shaders/Common/collider.glinc"

layout(binding = 0) uniform sampler3D velocity_sampler;
layout(binding = 1) uniform sampler3D pressure_sampler;
layout(binding = 2) uniform sampler3D collider_sampler;
layout(binding = 3) uniform sampler3D animation_sdf_velocity;
layout(binding = 4) uniform sampler3D animation_mask;

uniform int particles_count;
uniform int blocking_ground;
uniform float time_in_seconds; // not set by the pass: 0
uniform ivec3 size;

#include "shaders/Common/library_SDF.glinc"
#include "shaders/Common/collider_mask.glinc"

struct Particle_GPU_feedback {
    vec3 position;
    float collision;
    vec3 normal_at_collision;
    float dummy1;
    vec3 local_velocity;
    float dummy2;
};

layout(std430, binding = BUFFER_BINDING_PARTICLE_FEEDBACK_DATA) writeonly buffer Particles_feedback {
    Particle_GPU_feedback part_feedback[];
};

void main() {
    int index = int(gl_GlobalInvocationID.x);
    if (index >= particles_count || index >= part.length() || index >= part_feedback.length()) return;
    Particle_GPU p = part[index];
    Particle_GPU_feedback f;
    f.position = p.position;
    f.collision = 0.0;
    f.normal_at_collision = vec3(0.0);
    f.dummy1 = 0.0;
    f.dummy2 = 0.0;
    f.local_velocity = texture(velocity_sampler, (p.position + 0.5) / vec3(textureSize(velocity_sampler, 0))).xyz;

    vec3 q = p.position + 0.5;
    float width = 1.5 + p.size;
    for (int c = 0; c < min(colliderCount, 8); c++) {
        int closest;
        vec3 extra_speed;
        float w;
        float dist = get_collider_mask_closest(q, c, closest, extra_speed, w);
        if (!(dist < width && collider[c].collider_active > 0.0 && w > 0.1)) continue;
        vec3 motion = closest >= 0 ? shape_motion(ops_collide[closest], q) : vec3(0.0);
        vec3 velocity = (motion + extra_speed) * collider[c].velocity_transfer;
        float gw;
        vec3 normal = get_collider_gradient(q, c, gw);
        normal *= gw;
        if ((collider[c].flags & COLLIDER_FLAG_DO_COLLISIONS) != 0u) {
            f.position = p.position - (p.velocity / (length(p.velocity) + 0.0001)) * (width - dist);
            f.collision = 1.0;
            f.normal_at_collision = normal;
            f.local_velocity = velocity;
        }
    }
    part_feedback[index] = f;
}
