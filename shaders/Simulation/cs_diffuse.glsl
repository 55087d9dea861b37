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

// The pass at texel i; C, D and U are the data at the texel and at its
// neighbours below and above, vC, vD and vU the velocity there (the caller
// fetches them, clamped to the grid, so that a run of texels in z shares
// them; an edge texel uses only its own).
void diffuse_texel(ivec3 i, vec4 C, vec4 D, vec4 U, vec4 vC, vec4 vD, vec4 vU) {
    if (any(greaterThanEqual(i, textureSize(input_sampler, 0)))) return;
    bool edge = any(lessThanEqual(i, lower_bounds)) || any(greaterThanEqual(i, upper_bounds));

    if (DIFFUSE_DATA != 0 && any(greaterThanEqual(abs(diffusion), vec4(1e-5)))) {
        vec4 value = max(C, vec4(0.0));
        if (!edge) {
            vec4 W = texelFetch(input_sampler, i - ivec3(1, 0, 0), 0);
            vec4 E = texelFetch(input_sampler, i + ivec3(1, 0, 0), 0);
            vec4 S = texelFetch(input_sampler, i - ivec3(0, 1, 0), 0);
            vec4 N = texelFetch(input_sampler, i + ivec3(0, 1, 0), 0);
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
        vec4 value = vC;
        if (!edge) {
            vec4 average = (texelFetch(input_sampler2, i - ivec3(1, 0, 0), 0) + texelFetch(input_sampler2, i + ivec3(1, 0, 0), 0) +
                            texelFetch(input_sampler2, i - ivec3(0, 1, 0), 0) + texelFetch(input_sampler2, i + ivec3(0, 1, 0), 0) +
                            vD + vU) /
                           6.0;
            value = mix(vC, average, viscosity);
        }
        imageStore(output_image2, i, value);
    }
}

vec4 data_at(ivec3 i, ivec3 last) { return texelFetch(input_sampler, clamp(i, ivec3(0), last), 0); }
vec4 velocity_at(ivec3 i) { return texelFetch(input_sampler2, clamp(i, ivec3(0), textureSize(input_sampler2, 0) - 1), 0); }

#if Z_RUN == 4
// Four texels stacked in z: the six layers from one below to one above the
// run are fetched once from each input.
void main() {
    ivec3 i = ivec3(gl_GlobalInvocationID) * ivec3(1, 1, 4);
    ivec3 last = textureSize(input_sampler, 0) - 1;
    if (any(greaterThan(i, last))) return;
    vec4 d0 = data_at(i - ivec3(0, 0, 1), last), v0 = velocity_at(i - ivec3(0, 0, 1));
    vec4 d1 = texelFetch(input_sampler, i, 0), v1 = velocity_at(i);
    vec4 d2 = data_at(i + ivec3(0, 0, 1), last), v2 = velocity_at(i + ivec3(0, 0, 1));
    vec4 d3 = data_at(i + ivec3(0, 0, 2), last), v3 = velocity_at(i + ivec3(0, 0, 2));
    vec4 d4 = data_at(i + ivec3(0, 0, 3), last), v4 = velocity_at(i + ivec3(0, 0, 3));
    vec4 d5 = data_at(i + ivec3(0, 0, 4), last), v5 = velocity_at(i + ivec3(0, 0, 4));
    diffuse_texel(i, d1, d0, d2, v1, v0, v2);
    diffuse_texel(i + ivec3(0, 0, 1), d2, d1, d3, v2, v1, v3);
    diffuse_texel(i + ivec3(0, 0, 2), d3, d2, d4, v3, v2, v4);
    diffuse_texel(i + ivec3(0, 0, 3), d4, d3, d5, v4, v3, v5);
}
#else
void main() {
    ivec3 i = ivec3(gl_GlobalInvocationID);
    ivec3 last = textureSize(input_sampler, 0) - 1;
    if (any(greaterThan(i, last))) return;
    diffuse_texel(i, texelFetch(input_sampler, i, 0), data_at(i - ivec3(0, 0, 1), last), data_at(i + ivec3(0, 0, 1), last),
                  texelFetch(input_sampler2, i, 0), velocity_at(i - ivec3(0, 0, 1)), velocity_at(i + ivec3(0, 0, 1)));
}
#endif
