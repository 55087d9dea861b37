#version 440 core
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;
// The sky pass: every pixel gets the sky along its camera ray (alpha 0);
// the invocation of pixel (0, 0) also moves the sky palette (texel (0, 0)
// the sun's colour, texel (1, 0) the average sky colour) a step toward this
// frame's values.

#include "shaders/Rendering/Includes/types_raymarch.glinc"
#include "shaders/Rendering/Includes/common.glinc"
#include "shaders/Rendering/Includes/skybox.glinc"

layout(binding = 0) uniform sampler2D palette_sampler;
layout(binding = 0) uniform writeonly image2D output_image;
layout(binding = 1, rgba32f) uniform writeonly image2D palette_image;
uniform ivec2 pixel_offset;
uniform vec2 image_size; // the render size

// A build may run one part of the pass (SKY_PART 1 the pixels' sky, 2 the
// palette's step, dispatched alone for the first work group): the CPU
// driver would run the palette's 90 sky samples under a mask for every
// pixel. The palette's invocation computes what it did in the whole pass.
#ifndef SKY_PART
#define SKY_PART 0
#endif

void main() {
    ivec2 index = pixel_offset + ivec2(gl_GlobalInvocationID.xy);
    if (checkerboard_rendering) index.x = 2 * index.x + ((index.y + frame_oddness) % 2);
    if (float(index.x) > image_size.x - 1.0 || float(index.y) > image_size.y - 1.0) return;

    vec2 n = 2.0 * (vec2(index) + 0.5) / image_size - 1.0;
    vec3 d = camera_direction(n);
    vec3 o = camera_position(n);
    vec3 s = sun_direction();
#if SKY_PART != 2
    imageStore(output_image, index, vec4(sky_colour(d, o, s, 1.0), 0.0));
#endif

#if SKY_PART == 1
    return;
#endif
    if (index != ivec2(0)) return;
    vec3 across = cross(-s, vec3(0.0, 0.0, 1.0));
    // A sun straight up or down: any horizontal direction will do.
    vec3 right = length(across) > 1e-6 ? normalize(across) : vec3(1.0, 0.0, 0.0);
    vec3 sun = vec3(0.0);
    for (int k = -4; k <= 4; k++) sun += sky_colour(normalize(s + 0.01 * float(k) * right), o, s, 0.0);
    sun = max(sun / 9.0, 0.0);
    vec3 sky = vec3(0.0);
    for (int i = -4; i <= 4; i++)
        for (int j = -4; j <= 4; j++) sky += sky_colour(normalize(vec3(0.5 * float(i), 0.5 * float(j), 1.0)), o, s, 0.0);
    sky = max(sky / 81.0, 0.0);
    vec4 old_sun = texelFetch(palette_sampler, ivec2(0, 0), 0);
    vec4 old_sky = texelFetch(palette_sampler, ivec2(1, 0), 0);
    imageStore(palette_image, ivec2(0, 0), mix(old_sun, vec4(0.3 * sun, 1.0), 0.15));
    imageStore(palette_image, ivec2(1, 0), mix(old_sky, vec4(2.0 * sky, 1.0), 0.15));
}
