#version 440 core
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

// Edge drawing: the Sobel or Frei-Chen gradient of the 3 x 3 neighbourhood's
// intensity (RGB length for the colour styles, alpha for the alpha styles)
// blends the darkened source towards the edge colour.

#include "shaders/Rendering/Includes/stylise_common.glinc"

layout(binding = 0) uniform sampler2D source;
layout(binding = 0) uniform writeonly image2D destination;

uniform vec3 edge_detect_color;
uniform float edge_detect_ramp; // the reciprocal of the Scene's ramp
uniform int edge_detect_style;  // Sobel_Color 0, Sobel_Alpha 1, Frei_Chen_Color 2, Frei_Chen_Alpha 3
uniform float edge_detect_base;

const float s2 = 1.41421356;
// Mask m at (dx, dy) is frei_chen[m][(dx + 1) * 3 + (dy + 1)] times its factor.
const float frei_chen[9][9] = float[9][9](
    float[9](1, s2, 1, 0, 0, 0, -1, -s2, -1),
    float[9](1, 0, -1, s2, 0, -s2, 1, 0, -1),
    float[9](0, -1, s2, 1, 0, -1, -s2, 1, 0),
    float[9](s2, -1, 0, -1, 0, 1, 0, 1, -s2),
    float[9](0, 1, 0, -1, 0, -1, 0, 1, 0),
    float[9](-1, 0, 1, 0, 0, 0, 1, 0, -1),
    float[9](1, -2, 1, -2, 4, -2, 1, -2, 1),
    float[9](-2, 1, -2, 1, 4, 1, -2, 1, -2),
    float[9](1, 1, 1, 1, 1, 1, 1, 1, 1));
const float frei_chen_factor[9] = float[9](1.0 / (2.0 * s2), 1.0 / (2.0 * s2), 1.0 / (2.0 * s2), 1.0 / (2.0 * s2),
                                          0.5, 0.5, 1.0 / 6.0, 1.0 / 6.0, 1.0 / 3.0);

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (stylise_outside(p)) return;
    bool alpha_style = (edge_detect_style & 1) != 0;
    float I[9]; // index (dx + 1) * 3 + (dy + 1)
    for (int dx = -1; dx <= 1; dx++)
        for (int dy = -1; dy <= 1; dy++) {
            vec4 c = fetch_clamped(source, p + ivec2(dx, dy));
            I[(dx + 1) * 3 + (dy + 1)] = alpha_style ? abs(c.a) : length(c.rgb);
        }
    float e;
    if (edge_detect_style < 2) {
        // I(dx, dy) = I[(dx + 1) * 3 + (dy + 1)]
        // Differences of opposite texels first: exactly 0 where flat.
        float gx = (I[0] - I[6]) + 2.0 * (I[1] - I[7]) + (I[2] - I[8]);
        float gy = (I[0] - I[2]) + 2.0 * (I[3] - I[5]) + (I[6] - I[8]);
        e = sqrt(gx * gx + gy * gy);
        e = e / max(0.01, 1.0 + e);
    } else {
        float M = 0.0, S = 0.0;
        for (int m = 0; m < 9; m++) {
            float proj = 0.0;
            for (int i = 0; i < 9; i++) proj += frei_chen[m][i] * I[i];
            proj *= frei_chen_factor[m];
            float pm = proj * proj;
            if (m < 4) M += pm;
            S += pm;
        }
        // An all-zero neighbourhood (transparent pixels in the alpha style)
        // has no edge.
        e = S > 0.0 ? sqrt(M / S) : 0.0;
    }
    e = pow(e, edge_detect_ramp);
    vec4 o = texelFetch(source, p, 0);
    vec3 base = o.rgb * edge_detect_base;
    imageStore(destination, p, vec4(base + (edge_detect_color - base) * e, o.a));
}
