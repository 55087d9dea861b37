#version 440 core
layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

#include "shaders/Common/enums.glinc"
#include "shaders/Common/GPU_particles.glinc"

// First pass of the 256-bucket counting sort: invocation g counts the buckets
// of particles g * bloc_size to g * bloc_size + bloc_size - 1 in shared
// memory; the work group then adds its counters into the histogram.

layout(std430, binding = BUFFER_BINDING_GPU_PARTICLES_DATA) buffer GPU_part { GPU_particle particles[]; };
layout(std430, binding = BUFFER_BINDING_GPU_PARTICLES_LIMITED_DATA) buffer GPU_part_limited { int particles_limited[]; };
layout(std430, binding = BUFFER_BINDING_GPU_PARTICLES_INDICES_AND_DISTANCE_DATA) buffer GPU_part_indices {
    uint indexes[];
};

uniform uint bloc_size;

shared uint counters[256];

void main() {
    uint k = gl_LocalInvocationID.x;
    counters[k] = 0u;
    barrier();
    uint count = uint(particles.length());
    uint first = gl_GlobalInvocationID.x * bloc_size;
    uint last = min(first + bloc_size, count);
    for (uint f = first; f < last; f++) {
        int b = particles_limited[f];
        if (b >= 0) atomicAdd(counters[min(uint(b), 255u)], 1u);
    }
    barrier();
    if (counters[k] != 0u) atomicAdd(indexes[k], counters[k]);
}
