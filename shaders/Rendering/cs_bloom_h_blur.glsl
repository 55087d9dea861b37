#version 440 core
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

// The horizontal half of the separable 7-tap bloom blur.

#include "shaders/Rendering/bloom_common.glinc"

layout(binding = 0) uniform sampler2D source;
layout(binding = 0) uniform writeonly image2D destination;

const float weights[7] = float[7](0.0205, 0.0855, 0.232, 0.324, 0.232, 0.0855, 0.0205);

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(p, imageSize(destination)))) return;
    vec4 sum = vec4(0.0);
    float total = 0.0;
    for (int i = 0; i < 7; i++) {
        sum += weights[i] * fetch_clamped(source, p + ivec2(i - 3, 0));
        total += weights[i];
    }
    imageStore(destination, p, sum / total);
}
