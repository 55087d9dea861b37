#version 440 core
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

// Grows a motion-vector image into its uncovered border. Vectors are stored
// centred on 0.5 (vector = (rgb - 0.5) x 2); a texel of four zeros has no
// motion and no coverage. Each pixel mixes its own vector towards the
// coverage-weighted mean of its window, the more the less the window is
// covered; alpha becomes the window's coverage to the power 1/4. A window
// without any coverage keeps the pixel's own vector.

layout(binding = 0) uniform sampler2D in_sampler;
layout(binding = 0) uniform writeonly image2D out_image;

uniform float outerBlurRadius;

vec4 decoded(ivec2 p, ivec2 size) {
    vec4 t = texelFetch(in_sampler, clamp(p, ivec2(1), size - 1), 0);
    if (t == vec4(0.0)) t = vec4(0.5, 0.5, 0.5, 0.0);
    return vec4((t.rgb - 0.5) * 2.0, t.a);
}

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    ivec2 size = textureSize(in_sampler, 0);
    if (any(greaterThanEqual(p, imageSize(out_image)))) return;
    int R = int(3.0 * outerBlurRadius + 0.5);
    vec3 sum = vec3(0.0);
    float count = 0.0, full = 0.0;
    for (int j = -R; j <= R; j++)
        for (int i = -R; i <= R; i++) {
            vec4 t = decoded(p + ivec2(i, j), size);
            sum += t.rgb * t.a;
            count += t.a;
            full += 1.0;
        }
    vec3 own = decoded(p, size).rgb;
    float covered = count / full;
    vec3 average = count > 0.0 ? sum / count : own;
    vec3 v = mix(own, average, 1.0 - pow(covered, 4.0));
    imageStore(out_image, p, vec4(v * 0.5 + 0.5, pow(covered, 0.25)));
}
