#version 440 core
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

// Merges the particle image into the target image. An alpha above 1 in the
// target is a marker (1.5) carried through. Mode 0 adds the particles over
// the raymarched image, mode 1 puts the particles+raymarch over the
// background.

layout(binding = 0) uniform sampler2D raytrace_sampler;
layout(binding = 1) uniform sampler2D particles_sampler;
layout(binding = 0) uniform writeonly image2D raytrace_image;
layout(binding = 1) uniform writeonly image2D particles_image;

uniform int mode;
uniform bool alpha_blend;

void main() {
    ivec2 pixel = ivec2(gl_GlobalInvocationID.xy);
    ivec2 size = textureSize(raytrace_sampler, 0);
    if (any(greaterThanEqual(pixel, size))) return;
    vec4 p = texelFetch(particles_sampler, pixel, 0);
    vec4 c = texelFetch(raytrace_sampler, pixel, 0);
    float o = c.a > 1.0 ? 1.5 : 0.0;
    float a = c.a - o;
    vec4 result;
    if (mode == 0) {
        result = alpha_blend ? vec4(p.rgb + c.rgb, o + a + (1.0 - a) * p.a) : vec4(p.rgb + c.rgb, o + a);
    } else {
        result = vec4(p.rgb * (1.0 - a) + c.rgb, c.a);
    }
    imageStore(raytrace_image, pixel, result);
}
