#version 440 core
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

// The sharpened difference of two Gaussians of the image's red channel
// across the flow: the line image of the thick strokes.

#include "shaders/Rendering/Includes/stylise_common.glinc"
#include "shaders/Rendering/Includes/dog_across_flow.glinc"

layout(binding = 0) uniform sampler2D source;
layout(binding = 1) uniform sampler2D flow;
layout(binding = 0) uniform writeonly image2D destination;

uniform float sigma;
uniform float k;
uniform float p;

void main() {
    ivec2 px = ivec2(gl_GlobalInvocationID.xy);
    if (stylise_outside(px)) return;
    float se2 = 2.0 * sigma * sigma;
    vec2 sum = gaussians_across_flow(source, flow, px, se2, se2 * k * k, 2.0 * sigma);
    float D = 100.0 * ((1.0 + p) * sum.x - p * sum.y);
    imageStore(destination, px, vec4(D, D, D, 1.0));
}
