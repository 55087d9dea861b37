#version 440 core
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

// One half of the separable Gaussian blur, along the column: ceil(2 sigma)
// taps on each side. Used on the structure tensor and on the kernel table;
// the blurred size is the image's own, so the same program serves both.

layout(binding = 0) uniform sampler2D source;
layout(binding = 0) uniform writeonly image2D destination;

uniform float sigma;
uniform bool force_alpha_one;

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    ivec2 size = imageSize(destination);
    if (any(greaterThanEqual(p, size))) return;
    ivec2 last = textureSize(source, 0) - 1;
    vec4 sum = texelFetch(source, p, 0);
    float total = 1.0;
    // A sigma of 0 (or below) blurs nothing: the centre tap alone.
    if (sigma > 0.0) {
        int h = int(ceil(2.0 * sigma));
        float two_sigma2 = 2.0 * sigma * sigma;
        for (int d = 1; d <= h; d++) {
            float w = exp(-float(d * d) / two_sigma2);
            sum += w * (texelFetch(source, clamp(p + ivec2(0, d), ivec2(0), last), 0) +
                        texelFetch(source, clamp(p - ivec2(0, d), ivec2(0), last), 0));
            total += 2.0 * w;
        }
    }
    vec4 o = sum / total;
    if (force_alpha_one) o.a = 1.0;
    imageStore(destination, p, o);
}
