#version 440 core
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

// Line integral convolution: the colour smeared along the flow field, which
// draws thin coloured strokes; alpha becomes 1.

#include "shaders/Rendering/Includes/stylise_common.glinc"
#include "shaders/Rendering/Includes/flow_integration.glinc"

layout(binding = 0) uniform sampler2D source;
layout(binding = 1) uniform sampler2D flow;
layout(binding = 0) uniform writeonly image2D destination;

uniform float sigma;

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (stylise_outside(p)) return;
    imageStore(destination, p, vec4(integrate_flow(flow, source, p, sigma, 3), 1.0));
}
