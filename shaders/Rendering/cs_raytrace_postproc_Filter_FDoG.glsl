#version 440 core
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

// The line image smoothed along the flow, then thresholded softly: dark
// high-contrast strokes on white, alpha 1.

#include "shaders/Rendering/Includes/stylise_common.glinc"
#include "shaders/Rendering/Includes/flow_integration.glinc"

layout(binding = 0) uniform sampler2D source;
layout(binding = 1) uniform sampler2D flow;
layout(binding = 0) uniform writeonly image2D destination;

uniform float sigma_m;
uniform float phi;

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (stylise_outside(p)) return;
    float H = integrate_flow(flow, source, p, sigma_m, 1).r;
    float s = H > 0.0 ? 1.0 : 2.0 * smoothstep(-2.0, 2.0, phi * H);
    imageStore(destination, p, vec4(s, s, s, 1.0));
}
