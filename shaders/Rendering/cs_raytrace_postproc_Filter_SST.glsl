#version 440 core
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

// The structure tensor of the image: the Sobel gradients gx, gy of the
// colour, stored as (gx.gx, gy.gy, gx.gy, 1).

layout(binding = 0) uniform sampler2D source;
layout(binding = 0) uniform writeonly image2D destination;

// Neighbours outside the image repeat the edge texel.
vec3 c(ivec2 p, int dx, int dy) {
    return texelFetch(source, clamp(p + ivec2(dx, dy), ivec2(0), textureSize(source, 0) - 1), 0).rgb;
}

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(p, imageSize(destination)))) return;
    // Summed as differences of opposite texels, so a flat region gives an
    // exact zero instead of rounding noise (which would have a direction).
    vec3 gx = ((c(p, 1, -1) - c(p, -1, -1)) + 2.0 * (c(p, 1, 0) - c(p, -1, 0)) + (c(p, 1, 1) - c(p, -1, 1))) / 4.0;
    vec3 gy = ((c(p, -1, 1) - c(p, -1, -1)) + 2.0 * (c(p, 0, 1) - c(p, 0, -1)) + (c(p, 1, 1) - c(p, 1, -1))) / 4.0;
    imageStore(destination, p, vec4(dot(gx, gx), dot(gy, gy), dot(gx, gy), 1.0));
}
