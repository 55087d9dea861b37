#version 440 core
layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

// Every vorticle expired: the next update respawns it.

#include "shaders/Common/enums.glinc"
#include "shaders/Common/vorticles.glinc"

layout(std430, binding = BUFFER_BINDING_VORTICLES) writeonly buffer GPU_vorticles { Vorticle vorticles[]; };

void main() {
    uint index = gl_GlobalInvocationID.x;
    if (index >= uint(vorticles.length())) return;
    Vorticle v;
    v.position = vec3(0.0);
    v.size = 0.0;
    v.rotation_axis = vec3(0.0);
    v.rotation_velocity = 0.0;
    v.lifetime = -1.0;
    v.current_lifetime = 1.0;
    v.advection_intensity = 0.0;
    v.push_velocity = 0.0;
    vorticles[index] = v;
}
