#version 440 core
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

// Each live vorticle pushes the velocity along its axis and swirls it about
// the axis (along cross(axis, d), d from the vorticle to the voxel) inside
// its radius, weighted by a ramp of the distance and by its life: it fades in
// over the first sixth of its life and out over the last.

#include "shaders/Common/enums.glinc"
#include "shaders/Common/vorticles.glinc"

layout(std430, binding = BUFFER_BINDING_VORTICLES) readonly buffer GPU_vorticles { Vorticle vorticles[]; };

layout(binding = 0) uniform sampler3D velocity_sampler;
layout(binding = 0) uniform writeonly image3D velocity_image;

uniform vec3 sim_size;
uniform int vorticles_count;
uniform float vorticles_ramp;

void main() {
    ivec3 i = ivec3(gl_GlobalInvocationID);
    if (any(greaterThanEqual(i, textureSize(velocity_sampler, 0)))) return;
    vec4 v = texelFetch(velocity_sampler, i, 0);
    int count = min(vorticles_count, vorticles.length());
    for (int k = 0; k < count; k++) {
        Vorticle o = vorticles[k];
        vec3 d = vec3(i) - o.position;
        float l = length(d);
        if (!(l < o.size)) continue;
        float weight = pow(1.0 - l / (o.size + 0.001), vorticles_ramp);
        float life = clamp((0.5 - abs(o.current_lifetime - 0.5)) * 6.0, 0.0, 1.0);
        float intensity = min(1.0, length(o.rotation_axis)) * life;
        v.xyz += o.rotation_axis * intensity * weight * o.push_velocity +
                 normalize(cross(o.rotation_axis + 0.0001, d + 0.0001)) * intensity * weight * o.rotation_velocity;
    }
    imageStore(velocity_image, i, v);
}
