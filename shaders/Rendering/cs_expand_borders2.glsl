#version 440 core
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

// Smooths an expanded motion-vector image: the weighted mean of the decoded
// vectors of the window, with separable weights falling from 1 at the centre
// to 0 at 3 x innerBlurRadius + 1; alpha 1.

layout(binding = 0) uniform sampler2D in_sampler;
layout(binding = 0) uniform writeonly image2D out_image;

uniform float innerBlurRadius;

vec3 decoded(ivec2 p, ivec2 size) {
    vec4 t = texelFetch(in_sampler, clamp(p, ivec2(1), size - 1), 0);
    if (t == vec4(0.0)) t = vec4(0.5, 0.5, 0.5, 0.0);
    return (t.rgb - 0.5) * 2.0;
}

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    ivec2 size = textureSize(in_sampler, 0);
    if (any(greaterThanEqual(p, imageSize(out_image)))) return;
    int R = int(3.0 * innerBlurRadius + 0.5);
    float edge = 3.0 * innerBlurRadius + 1.0;
    vec3 sum = vec3(0.0);
    float total = 0.0;
    for (int j = -R; j <= R; j++)
        for (int i = -R; i <= R; i++) {
            float w = smoothstep(edge, 0.0, float(abs(i))) * smoothstep(edge, 0.0, float(abs(j)));
            sum += w * decoded(p + ivec2(i, j), size);
            total += w;
        }
    vec3 v = total > 0.0 ? sum / total : decoded(p, size);
    imageStore(out_image, p, vec4(v * 0.5 + 0.5, 1.0));
}
