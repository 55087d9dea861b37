#version 440 core
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

// The two error-correction passes before the main advection (BFECC). The
// forward pass (advectDirection 1) advects the data (and, with
// advect_velocity, the velocity) along the original velocity; the backward
// pass (-1) traces that result back and stores the original corrected by half
// the forward-and-back error, O + (O - back) / 2, kept within the original's
// values at the texel and its six neighbours.

#include "shaders/Common/enums.glinc"
#include "shaders/Common/simulation.glinc"
#include "shaders/Simulation/Includes/advect_tableau.glinc"
#include "shaders/Common/z_run.glinc"

layout(binding = 0) uniform sampler3D velocity_sampler;
layout(binding = 1) uniform sampler3D voxel_sampler;
layout(binding = 2) uniform sampler3D original_velocity_sampler;
layout(binding = 3) uniform sampler3D original_voxel_sampler;
layout(binding = 0) uniform writeonly image3D velocity_image;
layout(binding = 1) uniform writeonly image3D voxel_image;

uniform float time_in_seconds;
uniform float advectDirection;
uniform int advectionMode;
uniform bool advect_velocity;

// A build for passes that leave the velocity alone defines
// ADVECT_ONLY_VELOCITY as 0, one for the forward pass ADVECT_ONLY_CORRECTION
// as 0 (llvmpipe would run the correction's fetches there too). A build for
// a grid whose texel centres map back onto themselves exactly defines
// ADVECT_ONLY_FETCH_FIRST as 1: the trace's first velocity, sampled at the
// texel's centre, is then the texel itself, and it is fetched.
#ifndef ADVECT_ONLY_VELOCITY
#define ADVECT_ONLY_VELOCITY 1
#endif
#ifndef ADVECT_ONLY_CORRECTION
#define ADVECT_ONLY_CORRECTION 1
#endif
#ifndef ADVECT_ONLY_FETCH_FIRST
#define ADVECT_ONLY_FETCH_FIRST 0
#endif
#define advect_velocity_on (ADVECT_ONLY_VELOCITY != 0 && advect_velocity)

vec4 original_at(ivec3 q) { return texelFetch(original_voxel_sampler, clamp(q, ivec3(0), sim_num_voxels - 1), 0); }

// The pass at texel `index`; O is the original data at the texel, below,
// above, south and north at its neighbours along z and y (clamped to the
// grid), which the caller fetches so that a run of texels shares them.
void advect_only_texel(ivec3 index, vec4 O, vec4 below, vec4 above, vec4 south, vec4 north) {
    vec3 N = vec3(sim_num_voxels);
    if (any(greaterThanEqual(index, sim_num_voxels))) return;
    float dt = 100.0 * sim_dt * advectDirection;
    vec3 s;
    float wall;
    vec4 velocity = vec4(0.0);
    vec4 data = vec4(0.0);
    if (advect_trace(original_velocity_sampler, index, vec3(index), N, dt, ADVECT_ONLY_FETCH_FIRST != 0 || advectionMode == 1,
                     s, wall)) {
        vec3 uvw = (vec3(index) + 0.5 - s * dt) / N;
        if (advect_velocity_on) velocity = texture(original_velocity_sampler, uvw) * advect_domain_fade(uvw, N);
        data = texture(voxel_sampler, uvw);
    }
    if (ADVECT_ONLY_CORRECTION != 0 && advectDirection < 0.0) {
        if (advect_velocity_on) {
            vec4 o = texelFetch(original_velocity_sampler, index, 0);
            velocity.xyz = o.xyz + (o.xyz - velocity.xyz) / 2.0;
        }
        data = O + (O - data) / 2.0;
        // The correction may overshoot: keep it within the original's values
        // around the texel (+x, -x, +y, -y, +z, -z), so it brings no new
        // extremum.
        vec4 east = original_at(index + ivec3(1, 0, 0)), west = original_at(index - ivec3(1, 0, 0));
        vec4 lo = min(O, east), hi = max(O, east);
        lo = min(lo, west);
        hi = max(hi, west);
        lo = min(lo, north);
        hi = max(hi, north);
        lo = min(lo, south);
        hi = max(hi, south);
        lo = min(lo, above);
        hi = max(hi, above);
        lo = min(lo, below);
        hi = max(hi, below);
        data = clamp(data, lo, hi);
    }
    if (advect_velocity_on) imageStore(velocity_image, index, velocity);
    imageStore(voxel_image, index, data);
}

// Four texels stacked in z from i: o0 to o3 their original data, below and
// above the data under and over them, s0 to s3 and n0 to n3 beside each in
// y.
void advect_only_column(ivec3 i, vec4 o0, vec4 o1, vec4 o2, vec4 o3, vec4 below, vec4 above, vec4 s0, vec4 s1, vec4 s2,
                        vec4 s3, vec4 n0, vec4 n1, vec4 n2, vec4 n3) {
    advect_only_texel(i, o0, below, o1, s0, n0);
    advect_only_texel(i + ivec3(0, 0, 1), o1, o0, o2, s1, n1);
    advect_only_texel(i + ivec3(0, 0, 2), o2, o1, o3, s2, n2);
    advect_only_texel(i + ivec3(0, 0, 3), o3, o2, above, s3, n3);
}

#ifndef ADVECT_ONLY_ROWS
#define ADVECT_ONLY_ROWS 1
#endif

#if Z_RUN == 4 && ADVECT_ONLY_ROWS == 2
// Two columns of four texels stacked in z, side by side in y (the backward
// pass's builds): the original data of the layers from one below to one
// above the run and of the rows beside it is fetched once.
void main() {
    ivec3 i = ivec3(gl_GlobalInvocationID) * ivec3(1, 2, 4);
    if (any(greaterThanEqual(i, sim_num_voxels))) return;
    ivec3 j = i + ivec3(0, 1, 0);
    const ivec3 z1 = ivec3(0, 0, 1), z2 = ivec3(0, 0, 2), z3 = ivec3(0, 0, 3), z4 = ivec3(0, 0, 4), y1 = ivec3(0, 1, 0);
    vec4 a0 = texelFetch(original_voxel_sampler, i, 0), a1 = original_at(i + z1), a2 = original_at(i + z2),
         a3 = original_at(i + z3);
    vec4 b0 = original_at(j), b1 = original_at(j + z1), b2 = original_at(j + z2), b3 = original_at(j + z3);
    advect_only_column(i, a0, a1, a2, a3, original_at(i - z1), original_at(i + z4), original_at(i - y1),
                       original_at(i - y1 + z1), original_at(i - y1 + z2), original_at(i - y1 + z3), b0, b1, b2, b3);
    advect_only_column(j, b0, b1, b2, b3, original_at(j - z1), original_at(j + z4), a0, a1, a2, a3, original_at(j + y1),
                       original_at(j + y1 + z1), original_at(j + y1 + z2), original_at(j + y1 + z3));
}
#elif Z_RUN == 4
// One column of four texels stacked in z (the forward pass's builds, which
// read no neighbours: a second column would share nothing).
void main() {
    ivec3 i = ivec3(gl_GlobalInvocationID) * ivec3(1, 1, 4);
    if (any(greaterThanEqual(i, sim_num_voxels))) return;
    const ivec3 z1 = ivec3(0, 0, 1), z2 = ivec3(0, 0, 2), z3 = ivec3(0, 0, 3), z4 = ivec3(0, 0, 4), y1 = ivec3(0, 1, 0);
    advect_only_column(i, texelFetch(original_voxel_sampler, i, 0), original_at(i + z1), original_at(i + z2),
                       original_at(i + z3), original_at(i - z1), original_at(i + z4), original_at(i - y1),
                       original_at(i - y1 + z1), original_at(i - y1 + z2), original_at(i - y1 + z3), original_at(i + y1),
                       original_at(i + y1 + z1), original_at(i + y1 + z2), original_at(i + y1 + z3));
}
#else
void main() {
    ivec3 i = ivec3(gl_GlobalInvocationID);
    if (any(greaterThanEqual(i, sim_num_voxels))) return;
    advect_only_texel(i, texelFetch(original_voxel_sampler, i, 0), original_at(i - ivec3(0, 0, 1)),
                      original_at(i + ivec3(0, 0, 1)), original_at(i - ivec3(0, 1, 0)), original_at(i + ivec3(0, 1, 0)));
}
#endif
