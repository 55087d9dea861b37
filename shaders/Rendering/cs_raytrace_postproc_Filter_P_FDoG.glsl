#version 440 core
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

// The difference of two Gaussians of the image's red channel across the
// flow (along its normal): the line image of the high-contrast strokes.

#include "shaders/Rendering/Includes/stylise_common.glinc"
#include "shaders/Rendering/Includes/dog_across_flow.glinc"

layout(binding = 0) uniform sampler2D source;
layout(binding = 1) uniform sampler2D flow;
layout(binding = 0) uniform writeonly image2D destination;

uniform float sigma_e;
uniform float sigma_r;
uniform float tau;

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (stylise_outside(p)) return;
    vec2 sum = gaussians_across_flow(source, flow, p, 2.0 * sigma_e * sigma_e, 2.0 * sigma_r * sigma_r, 2.0 * sigma_r);
    float D = 100.0 * (sum.x - tau * sum.y);
    imageStore(destination, p, vec4(D, D, D, 1.0));
}
