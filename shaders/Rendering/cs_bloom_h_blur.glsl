#version 440 core
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

// The horizontal half of the separable 7-tap bloom blur.

#include "shaders/Rendering/bloom_pass.glinc"

layout(binding = 0) uniform writeonly image2D destination;

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(p, imageSize(destination)))) return;
    imageStore(destination, p, bloom_blur(p, ivec2(1, 0)));
}
