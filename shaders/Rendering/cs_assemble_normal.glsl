#version 440 core
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

// A normal map from six renders of the volume, each lit from one axis
// direction: the red channel of the right, left, up, down, forward and back
// renders (slots 1 to 6) becomes the normal's components, faded towards the
// flat normal where the volume is thin.

layout(binding = 0) uniform sampler2D right_render;
layout(binding = 1) uniform sampler2D left_render;
layout(binding = 2) uniform sampler2D up_render;
layout(binding = 3) uniform sampler2D down_render;
layout(binding = 4) uniform sampler2D forward_render;
layout(binding = 5) uniform sampler2D back_render;
layout(binding = 0) uniform writeonly image2D normal_image;

uniform float normal_intensity;
uniform bool normal_normalize;

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(p, imageSize(normal_image)))) return;
    float R = texelFetch(right_render, p, 0).r, L = texelFetch(left_render, p, 0).r;
    float U = texelFetch(up_render, p, 0).r, D = texelFetch(down_render, p, 0).r;
    float F = texelFetch(forward_render, p, 0).r, B = texelFetch(back_render, p, 0).r;
    float m = max(max(max(R, L), max(U, D)), max(F, B));
    vec3 color = vec3(0.5 + clamp(0.5 * R, 0.0, 1.0) - clamp(0.5 * L, 0.0, 1.0),
                      0.5 + clamp(0.5 * U, 0.0, 1.0) - clamp(0.5 * D, 0.0, 1.0), 0.5 + clamp(0.5 * F, 0.0, 1.0));
    color = mix(vec3(0.5, 0.5, 1.0), color, clamp(m, 0.0, 1.0) * normal_intensity);
    if (normal_normalize) {
        vec3 n = 2.0 * color - 1.0;
        color.b = 0.5 + 0.5 * sqrt(1.0 - clamp(n.x * n.x + n.y * n.y, 0.0, 1.0));
    }
    imageStore(normal_image, p, vec4(color, 1.0));
}
