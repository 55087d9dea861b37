#version 440 core
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

// The sharpened difference of two Gaussians of the image's red channel
// across the flow: the line image of the thick strokes.

#include "shaders/Rendering/Includes/stylise_common.glinc"

layout(binding = 0) uniform sampler2D source;
layout(binding = 1) uniform sampler2D flow;
layout(binding = 0) uniform writeonly image2D destination;

uniform float sigma;
uniform float k;
uniform float p;

#define se2 (2.0 * sigma * sigma)
#define sr2 (se2 * k * k)
#define limit (2.0 * sigma)
#define DOG (100.0 * ((1.0 + p) * sum.x - p * sum.y))

void main() {
    ivec2 px = ivec2(gl_GlobalInvocationID.xy);
    if (stylise_outside(px)) return;
    vec2 size = vec2(cvsWidth, cvsHeight);
    vec2 uv = vec2(px) / size;
    vec2 t = texelFetch(flow, px, 0).xy;
    vec2 n = vec2(t.y, -t.x);
    float nm = max(abs(n.x), abs(n.y));
    float L0 = texture(source, uv).r;
    vec2 sum = vec2(L0);
    vec2 norm = vec2(1.0);
    // A zero tangent has no normal to sample along: the centre alone.
    if (nm > 0.0 && se2 > 0.0 && sr2 > 0.0) {
        float ds = 1.0 / nm;
        n = n / size;
        for (float d = ds; d <= limit; d += ds) {
            vec2 kw = vec2(exp(-d * d / se2), exp(-d * d / sr2));
            norm += 2.0 * kw;
            sum += kw * (texture(source, uv - d * n).r + texture(source, uv + d * n).r);
        }
    }
    sum /= norm;
    float D = DOG;
    imageStore(destination, px, vec4(D, D, D, 1.0));
}

