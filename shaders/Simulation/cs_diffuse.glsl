#version 440 core
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

#include "shaders/Common/z_run.glinc"

// One diffusion pass: each channel of the data moves `diffusion` of the way
// towards its six-neighbour average, the velocity `viscosity` of the way.
// The outermost layer keeps its value. Diffused data stays between 0 and the
// largest of the texel and its neighbours (an isolated peak keeps its mass);
// the velocity is not clamped.

layout(binding = 0) uniform sampler3D input_sampler;  // data
layout(binding = 1) uniform sampler3D input_sampler2; // velocity
layout(binding = 0) uniform writeonly image3D output_image;
layout(binding = 1) uniform writeonly image3D output_image2;

// Switches of a build for a pass that diffuses only the data
// (DIFFUSE_VELOCITY 0) or only the velocity (DIFFUSE_DATA 0).
#ifndef DIFFUSE_DATA
#define DIFFUSE_DATA 1
#endif
#ifndef DIFFUSE_VELOCITY
#define DIFFUSE_VELOCITY 1
#endif

uniform vec4 diffusion;
uniform ivec3 lower_bounds;
uniform ivec3 upper_bounds;
uniform bool smoke_diffusion_by_temp;
uniform float smoke_diffusion_by_temp_min;
uniform float smoke_diffusion_by_temp_max;
uniform float viscosity;

void diffuse_texel(ivec3 i) {
    if (any(greaterThanEqual(i, textureSize(input_sampler, 0)))) return;
    bool edge = any(lessThanEqual(i, lower_bounds)) || any(greaterThanEqual(i, upper_bounds));

    if (DIFFUSE_DATA != 0 && any(greaterThanEqual(abs(diffusion), vec4(1e-5)))) {
        vec4 C = texelFetch(input_sampler, i, 0);
        vec4 value = max(C, vec4(0.0));
        if (!edge) {
            vec4 W = texelFetch(input_sampler, i - ivec3(1, 0, 0), 0);
            vec4 E = texelFetch(input_sampler, i + ivec3(1, 0, 0), 0);
            vec4 S = texelFetch(input_sampler, i - ivec3(0, 1, 0), 0);
            vec4 N = texelFetch(input_sampler, i + ivec3(0, 1, 0), 0);
            vec4 D = texelFetch(input_sampler, i - ivec3(0, 0, 1), 0);
            vec4 U = texelFetch(input_sampler, i + ivec3(0, 0, 1), 0);
            vec4 average = (W + E + S + N + D + U) / 6.0;
            float w = 1.0;
            if (smoke_diffusion_by_temp) {
                // Hot voxels diffuse their smoke less; none at or above the maximum.
                float range = smoke_diffusion_by_temp_max - smoke_diffusion_by_temp_min;
                float t = range > 0.0 ? clamp((C.y - smoke_diffusion_by_temp_min) / range, 0.0, 1.0)
                                      : (C.y >= smoke_diffusion_by_temp_max ? 1.0 : 0.0);
                w = 1.0 - t;
            }
            vec4 upper = max(C, max(max(max(W, E), max(S, N)), max(D, U)));
            value = clamp(mix(C, average, diffusion * vec4(w, 1.0, 1.0, 1.0)), vec4(0.0), upper);
        }
        imageStore(output_image, i, value);
    }

    if (DIFFUSE_VELOCITY != 0 && abs(viscosity) >= 1e-5) {
        vec4 C = texelFetch(input_sampler2, i, 0);
        vec4 value = C;
        if (!edge) {
            vec4 average = (texelFetch(input_sampler2, i - ivec3(1, 0, 0), 0) + texelFetch(input_sampler2, i + ivec3(1, 0, 0), 0) +
                            texelFetch(input_sampler2, i - ivec3(0, 1, 0), 0) + texelFetch(input_sampler2, i + ivec3(0, 1, 0), 0) +
                            texelFetch(input_sampler2, i - ivec3(0, 0, 1), 0) + texelFetch(input_sampler2, i + ivec3(0, 0, 1), 0)) /
                           6.0;
            value = mix(C, average, viscosity);
        }
        imageStore(output_image2, i, value);
    }
}

Z_RUN_MAIN(diffuse_texel)
