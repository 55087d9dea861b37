#version 440 core
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

// One weighted-Jacobi sweep (weight 2/3) of A x = b, A = 6 x - neighbours.

#include "shaders/Common/poisson.glinc"

layout(binding = 0) uniform sampler3D x_sampler;
layout(binding = 1) uniform sampler3D b_sampler;
layout(binding = 0) uniform writeonly image3D x_image;

uniform ivec3 size;

void main() {
    ivec3 i = ivec3(gl_GlobalInvocationID);
    if (any(greaterThanEqual(i, size))) return;
    float b = texelFetch(b_sampler, i, 0).x;
    float xC = texelFetch(x_sampler, i, 0).x;
    float x = (b + poisson_neighbour_sum(x_sampler, i, size)) / 6.0;
    imageStore(x_image, i, vec4(mix(xC, x, 2.0 / 3.0), 0.0, 0.0, 0.0));
}
