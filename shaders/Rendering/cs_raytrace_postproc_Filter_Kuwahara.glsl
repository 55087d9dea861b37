#version 440 core
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

// The classic four-quadrant Kuwahara painting: each pixel takes the mean of
// the quadrant around it with the least colour variance, pushed by the
// intensity (values above 1 overshoot past the mean).

#include "shaders/Rendering/Includes/stylise_common.glinc"

layout(binding = 0) uniform sampler2D source;
layout(binding = 0) uniform writeonly image2D destination;

uniform float kuwahara_intensity;
uniform float kuwahara_radius;

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (stylise_outside(p)) return;
    int r = max(1, int(floor(kuwahara_radius)));
    float n = float((r + 1) * (r + 1));
    // Quadrant origins in the order Q0 (-,-), Q1 (+,-), Q2 (+,+), Q3 (-,+).
    const ivec2 lo[4] = ivec2[4](ivec2(-1, -1), ivec2(0, -1), ivec2(0, 0), ivec2(-1, 0));
    float best = 100.0;
    vec3 chosen = vec3(0.0);
    for (int q = 0; q < 4; q++) {
        ivec2 o = lo[q] * r;
        vec3 sum = vec3(0.0), sum2 = vec3(0.0);
        for (int j = 0; j <= r; j++)
            for (int i = 0; i <= r; i++) {
                vec3 c = clamp(fetch_clamped(source, p + o + ivec2(i, j)).rgb, 0.0, 10.0);
                sum += c;
                sum2 += c * c;
            }
        vec3 m = sum / n;
        vec3 v = abs(sum2 / n - m * m);
        float s2 = v.r + v.g + v.b;
        if (s2 < best) {
            best = s2;
            chosen = m;
        }
    }
    vec4 src = texelFetch(source, p, 0);
    imageStore(destination, p, vec4(src.rgb + (chosen - src.rgb) * kuwahara_intensity, src.a));
}
