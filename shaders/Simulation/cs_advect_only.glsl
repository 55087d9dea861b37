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

// The pass at texel `index`; O, below and above are the original data at
// the texel and at its neighbours below and above (clamped to the grid),
// which the caller fetches so that a run of texels in z shares them.
void advect_only_texel(ivec3 index, vec4 O, vec4 below, vec4 above) {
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
        vec4 lo = O, hi = O;
        for (int k = 0; k < 4; k++) {
            ivec3 o = ivec3(0);
            o[k >> 1] = (k & 1) == 0 ? 1 : -1;
            vec4 v = original_at(index + o);
            lo = min(lo, v);
            hi = max(hi, v);
        }
        lo = min(lo, above);
        hi = max(hi, above);
        lo = min(lo, below);
        hi = max(hi, below);
        data = clamp(data, lo, hi);
    }
    if (advect_velocity_on) imageStore(velocity_image, index, velocity);
    imageStore(voxel_image, index, data);
}

#if Z_RUN == 4
// Four texels stacked in z: the original data of the six layers from one
// below to one above the run is fetched once.
void main() {
    ivec3 i = ivec3(gl_GlobalInvocationID) * ivec3(1, 1, 4);
    if (any(greaterThanEqual(i, sim_num_voxels))) return;
    vec4 below = original_at(i - ivec3(0, 0, 1));
    vec4 o0 = texelFetch(original_voxel_sampler, i, 0);
    vec4 o1 = original_at(i + ivec3(0, 0, 1));
    vec4 o2 = original_at(i + ivec3(0, 0, 2));
    vec4 o3 = original_at(i + ivec3(0, 0, 3));
    vec4 above = original_at(i + ivec3(0, 0, 4));
    advect_only_texel(i, o0, below, o1);
    advect_only_texel(i + ivec3(0, 0, 1), o1, o0, o2);
    advect_only_texel(i + ivec3(0, 0, 2), o2, o1, o3);
    advect_only_texel(i + ivec3(0, 0, 3), o3, o2, above);
}
#else
void main() {
    ivec3 i = ivec3(gl_GlobalInvocationID);
    if (any(greaterThanEqual(i, sim_num_voxels))) return;
    advect_only_texel(i, texelFetch(original_voxel_sampler, i, 0), original_at(i - ivec3(0, 0, 1)),
                      original_at(i + ivec3(0, 0, 1)));
}
#endif
