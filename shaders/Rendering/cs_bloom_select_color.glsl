#version 440 core
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

// One bloom level from the image below it: level 0 averages the diagonal
// pair of each 2 x 2 block that checkerboard rendering computed this frame,
// the other levels take the box average.

#include "shaders/Rendering/bloom_pass.glinc"

layout(binding = 0) uniform writeonly image2D destination;
uniform int frame_oddness;
uniform int level;

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(p, imageSize(destination)))) return;
    ivec2 q = 2 * p;
    vec4 a = source_clamped(q);
    vec4 b = source_clamped(q + ivec2(1, 0));
    vec4 c = source_clamped(q + ivec2(0, 1));
    vec4 d = source_clamped(q + ivec2(1, 1));
    vec4 result;
    if (level == 0) {
        float o = float(frame_oddness);
        result = 0.5 * ((1.0 - o) * (a + d) + o * (b + c));
    } else {
        result = 0.25 * (a + b + c + d);
    }
    imageStore(destination, p, result);
}
