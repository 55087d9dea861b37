#version 440 core
layout(local_size_x = 512, local_size_y = 1, local_size_z = 1) in;

#include "shaders/Common/enums.glinc"
#include "shaders/Common/GPU_particles.glinc"

// Second pass of the counting sort: each particle of a bucket above 0 takes
// the next slot of its bucket (offsets at the buffer's start, bucket b at
// entry b - 1) and writes its index there, after the 256 offsets.

layout(std430, binding = BUFFER_BINDING_GPU_PARTICLES_DATA) buffer GPU_part { GPU_particle particles[]; };
layout(std430, binding = BUFFER_BINDING_GPU_PARTICLES_LIMITED_DATA) buffer GPU_part_limited { int particles_limited[]; };
layout(std430, binding = BUFFER_BINDING_GPU_PARTICLES_INDICES_AND_DISTANCE_DATA) buffer GPU_part_indices {
    uint indexes[];
};

void main() {
    uint f = gl_GlobalInvocationID.x;
    if (f >= uint(particles.length())) return;
    int b = particles_limited[f];
    if (b > 0) {
        uint s = atomicAdd(indexes[uint(b) - 1u], 1u);
        indexes[256u + s] = f;
    }
}
