#version 440 core
layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

#include "shaders/Common/enums.glinc"
#include "shaders/Common/GPU_particles.glinc"

// Clears the pool: every particle dead at the origin, white, size 1.
layout(std430, binding = BUFFER_BINDING_GPU_PARTICLES_DATA) buffer GPU_part { GPU_particle particles[]; };

void main() {
    uint i = gl_GlobalInvocationID.x;
    if (i >= uint(particles.length())) return;
    particles[i].position = vec3(0.0);
    particles[i].size = 1.0;
    particles[i].color = vec4(1.0);
    particles[i].velocity = vec3(0.0);
    particles[i].lifetime = -1.0;
    particles[i].current_lifetime = 1.0;
}
