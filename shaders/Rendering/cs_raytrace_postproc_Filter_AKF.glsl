#version 440 core
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

// The anisotropic Kuwahara painting: eight sectors of an ellipse aligned with
// the flow field, each weighted by the kernel table (sector 0 in its red
// channel, the others reached by rotating the offset by 45 degrees); the
// sectors' means are blended by the inverse of their variance.

#include "shaders/Rendering/Includes/stylise_common.glinc"

layout(binding = 0) uniform sampler2D source;
layout(binding = 1) uniform sampler2D flow;
layout(binding = 2) uniform sampler2D kernel_table;
layout(binding = 0) uniform writeonly image2D destination;

uniform float radius;
uniform float q;
uniform float alpha;

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (stylise_outside(p)) return;
    vec2 size = vec2(cvsWidth, cvsHeight);
    vec2 uv = vec2(p) / size;
    vec4 f = texelFetch(flow, p, 0);
    float phi = f.z, A = f.w;
    // At 100 % anisotropy alpha is 0: the limits of the axis ratios are
    // taken (a circle where A is 0, the clamped extremes elsewhere).
    float al = max(alpha, 1e-6);
    float a = radius * clamp((al + A) / al, 0.1, 2.0);
    float b = radius * clamp(al / (al + A), 0.1, 2.0);
    float cp = cos(phi), sp = sin(phi);
    const float c45 = 0.70710678, s45 = 0.70710678;
    vec4 m[8];
    vec3 s[8];
    for (int k = 0; k < 8; k++) {
        m[k] = vec4(0.0);
        s[k] = vec3(0.0);
    }
    for (int j = -6; j <= 6; j++)
        for (int i = -6; i <= 6; i++) {
            vec2 v = vec2((cp * float(i) + sp * float(j)) * 0.5 / a, (-sp * float(i) + cp * float(j)) * 0.5 / b);
            if (dot(v, v) > 0.25) continue;
            vec3 c = texture(source, uv + vec2(i, j) / size).rgb;
            for (int k = 0; k < 8; k++) {
                float w = texture(kernel_table, vec2(0.5) + v).r;
                m[k] += vec4(c * w, w);
                s[k] += c * c * w;
                v = vec2(v.x * c45 + v.y * s45, -v.x * s45 + v.y * c45);
            }
        }
    vec3 o = vec3(0.0);
    float total = 0.0;
    for (int k = 0; k < 8; k++) {
        // A sector no tap reached carries no weight.
        if (!(m[k].w > 0.0)) continue;
        vec3 mean = m[k].rgb / m[k].w;
        vec3 var = abs(s[k] / m[k].w - mean * mean);
        float s2 = var.r + var.g + var.b;
        float w = 1.0 / (1.0 + pow(255.0 * s2, q / 2.0));
        o += mean * w;
        total += w;
    }
    vec3 rgb = total > 0.0 ? o / total : texture(source, uv).rgb;
    imageStore(destination, p, vec4(rgb, 1.0));
}
