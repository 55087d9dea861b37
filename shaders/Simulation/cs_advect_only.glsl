#version 440 core
// A build may set its own work-group shape (see work_group_defines).
#ifndef WORK_GROUP_X
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;
#else
layout(local_size_x = WORK_GROUP_X, local_size_y = WORK_GROUP_Y, local_size_z = WORK_GROUP_Z) in;
#endif

// The two error-correction passes before the main advection (BFECC). The
// forward pass (advectDirection 1) advects the data (and, with
// advect_velocity, the velocity) along the original velocity; the backward
// pass (-1) traces that result back and stores the original corrected by half
// the forward-and-back error, O + (O - back) / 2, kept within the original's
// values at the texel and its six neighbours.

#include "shaders/Common/enums.glinc"
#include "shaders/Common/simulation.glinc"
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

#include "shaders/Common/image_reads.glinc"

// Builds with IMAGE_READS read the original data on image unit 2 (format
// ORIGINAL_VOXEL_FORMAT); those that define ORIGINAL_VELOCITY_FORMAT (the
// forward pass's) read the trace's first velocity, where it is fetched, from
// the original velocity on unit 3.
#if IMAGE_READS
layout(ORIGINAL_VOXEL_FORMAT, binding = 2) readonly uniform image3D original_voxel_read;
#ifdef ORIGINAL_VELOCITY_FORMAT
layout(ORIGINAL_VELOCITY_FORMAT, binding = 3) readonly uniform image3D original_velocity_read;
#define ADVECT_FIRST_READ(p) imageLoad(original_velocity_read, p)
#endif
#endif
#include "shaders/Simulation/Includes/advect_tableau.glinc"

vec4 original_at(ivec3 q) { return GRID_READ(original_voxel, clamp(q, ivec3(0), sim_num_voxels - 1)); }

// The pass at texel `index`; O is the original data at the texel, below,
// above, south, north, west and east at its neighbours along z, y and x
// (clamped to the grid), which the caller fetches so that a block of texels
// shares them.
void advect_only_texel(ivec3 index, vec4 O, vec4 below, vec4 above, vec4 south, vec4 north, vec4 west, vec4 east) {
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

// Four texels stacked in z from i: o their original data, below and above
// the data under and over them, s, n, w and e the data beside each in y and
// x.
void advect_only_column(ivec3 i, vec4 o[4], vec4 below, vec4 above, vec4 s[4], vec4 n[4], vec4 w[4], vec4 e[4]) {
    advect_only_texel(i, o[0], below, o[1], s[0], n[0], w[0], e[0]);
    advect_only_texel(i + ivec3(0, 0, 1), o[1], o[0], o[2], s[1], n[1], w[1], e[1]);
    advect_only_texel(i + ivec3(0, 0, 2), o[2], o[1], o[3], s[2], n[2], w[2], e[2]);
    advect_only_texel(i + ivec3(0, 0, 3), o[3], o[2], above, s[3], n[3], w[3], e[3]);
}

// The original data of the four layers from i up.
void fetch_layers(ivec3 i, out vec4 r[4]) {
    for (int k = 0; k < 4; k++) r[k] = original_at(i + ivec3(0, 0, k));
}

#ifndef ADVECT_ONLY_COLUMNS
#define ADVECT_ONLY_COLUMNS 1
#endif

#if Z_RUN == 4 && ADVECT_ONLY_COLUMNS == 2
// Two runs of four texels stacked in z, side by side in x (the backward
// pass's builds): the original data of the layers from one below to one
// above the runs and of the runs around them is fetched once.
void advect_only_invocation(ivec3 invocation) {
    ivec3 i = invocation * ivec3(2, 1, 4);
    if (any(greaterThanEqual(i, sim_num_voxels))) return;
    const ivec3 x1 = ivec3(1, 0, 0), y1 = ivec3(0, 1, 0), z1 = ivec3(0, 0, 1), z4 = ivec3(0, 0, 4);
    ivec3 j = i + x1;
    vec4 a[4], b[4], sa[4], na[4], sb[4], nb[4], wa[4], eb[4];
    fetch_layers(i, a), fetch_layers(j, b), fetch_layers(i - x1, wa), fetch_layers(j + x1, eb);
    fetch_layers(i - y1, sa), fetch_layers(i + y1, na), fetch_layers(j - y1, sb), fetch_layers(j + y1, nb);
    advect_only_column(i, a, original_at(i - z1), original_at(i + z4), sa, na, wa, b);
    advect_only_column(j, b, original_at(j - z1), original_at(j + z4), sb, nb, a, eb);
}
BALANCED_MAIN(advect_only_invocation)
#elif Z_RUN == 4
// One run of four texels stacked in z (the forward pass's builds, which
// read no neighbours: a second run would share nothing).
void advect_only_invocation(ivec3 invocation) {
    ivec3 i = invocation * ivec3(1, 1, 4);
    if (any(greaterThanEqual(i, sim_num_voxels))) return;
    const ivec3 x1 = ivec3(1, 0, 0), y1 = ivec3(0, 1, 0), z1 = ivec3(0, 0, 1), z4 = ivec3(0, 0, 4);
    vec4 a[4], s[4], n[4], w[4], e[4];
    fetch_layers(i, a), fetch_layers(i - y1, s), fetch_layers(i + y1, n), fetch_layers(i - x1, w), fetch_layers(i + x1, e);
    advect_only_column(i, a, original_at(i - z1), original_at(i + z4), s, n, w, e);
}
BALANCED_MAIN(advect_only_invocation)
#else
void advect_only_invocation(ivec3 invocation) {
    ivec3 i = invocation;
    if (any(greaterThanEqual(i, sim_num_voxels))) return;
    advect_only_texel(i, GRID_READ(original_voxel, i), original_at(i - ivec3(0, 0, 1)),
                      original_at(i + ivec3(0, 0, 1)), original_at(i - ivec3(0, 1, 0)), original_at(i + ivec3(0, 1, 0)),
                      original_at(i - ivec3(1, 0, 0)), original_at(i + ivec3(1, 0, 0)));
}
BALANCED_MAIN(advect_only_invocation)
#endif
