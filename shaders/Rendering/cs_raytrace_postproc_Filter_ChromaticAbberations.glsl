#version 440 core
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

// Chromatic aberration: the image is sampled at n positions pushed outwards
// from the centre, each weighted by a colour of the spectrum from red (least
// displaced) to blue (most displaced).

#include "shaders/Rendering/Includes/stylise_common.glinc"

layout(binding = 0) uniform sampler2D source;
layout(binding = 0) uniform writeonly image2D destination;

uniform float chromatic_abb_distort;
uniform int chromatic_abb_iterations;

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (stylise_outside(p)) return;
    int n = chromatic_abb_iterations;
    if (n <= 0) { // no samples: leave the image as it is
        imageStore(destination, p, texelFetch(source, p, 0));
        return;
    }
    float g = chromatic_abb_distort;
    vec2 uv = (vec2(p) + 0.5) / vec2(cvsWidth, cvsHeight);
    vec2 c = uv - 0.5;
    vec4 sum = vec4(0.0), total = vec4(0.0);
    for (int i = 0; i < n; i++) {
        float t = float(i) / float(n);
        float lo = t <= 0.5 ? 1.0 : 0.0;
        float hi = 1.0 - lo;
        float u = clamp((t - 1.0 / 6.0) / (2.0 / 3.0), 0.0, 1.0);
        float w = clamp(1.0 - abs(2.0 * u - 1.0), 0.0, 1.0);
        vec4 wt = pow(vec4(lo * (1.0 - w), w, hi * (1.0 - w), 1.0), vec4(1.0 / 2.2));
        vec2 pos = c * (1.0 + (0.96 - 1.0) * g) + 0.5 + c * dot(c, c) * 0.25 * g * t;
        sum += wt * texture(source, pos);
        total += wt;
    }
    imageStore(destination, p, sum / total);
}
