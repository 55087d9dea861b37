#version 440 core
// A build may set its own work-group shape (see work_group_defines).
#ifndef WORK_GROUP_X
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;
#else
layout(local_size_x = WORK_GROUP_X, local_size_y = WORK_GROUP_Y, local_size_z = WORK_GROUP_Z) in;
#endif

#include "shaders/Common/z_run.glinc"

// The curl of the velocity by central differences (half the difference of
// the face neighbours), with its magnitude in w. Voxels on a lower face of
// the grid store 0; neighbours past an upper face read the face.

layout(binding = 0) uniform sampler3D velocity_sampler;
layout(binding = 0) uniform writeonly image3D vorticity_image;

#include "shaders/Common/image_reads.glinc"

// Builds with IMAGE_READS read the velocity on image unit 1 (format
// VELOCITY_FORMAT).
#if IMAGE_READS
layout(VELOCITY_FORMAT, binding = 1) readonly uniform image3D velocity_read;
#endif

// The curl at texel i of a grid of `size` from the velocity of its six
// neighbours (the caller fetches them, clamped to the grid, so that a block
// of texels shares them).
void curl_texel(ivec3 i, ivec3 size, vec3 vW, vec3 vE, vec3 vS, vec3 vN, vec3 vD, vec3 vU) {
    if (any(greaterThanEqual(i, size))) return;
    vec3 w = vec3((vN.z - vS.z) - (vU.y - vD.y), (vU.x - vD.x) - (vE.z - vW.z), (vE.y - vW.y) - (vN.x - vS.x));
    float inside = all(greaterThan(i, ivec3(0))) ? 1.0 : 0.0;
    imageStore(vorticity_image, i, 0.5 * inside * vec4(w, length(w)));
}

vec3 velocity_at(ivec3 i, ivec3 last) { return GRID_READ(velocity, clamp(i, ivec3(0), last)).xyz; }

#if Z_RUN == 4
// The layers from one below to one above a run of four texels from i.
void fetch_run(ivec3 i, ivec3 last, out vec3 r[6]) {
    for (int k = 0; k < 6; k++) r[k] = velocity_at(i + ivec3(0, 0, k - 1), last);
}
// The four layers of a run beside it.
void fetch_side(ivec3 i, ivec3 last, out vec3 r[4]) {
    for (int k = 0; k < 4; k++) r[k] = velocity_at(i + ivec3(0, 0, k), last);
}
void middle(vec3 r[6], out vec3 m[4]) {
    for (int k = 0; k < 4; k++) m[k] = r[k + 1];
}

// Four runs of four texels stacked in z, two by two in x and y: the
// velocity of the layers from one below to one above the runs and of the
// runs around them is fetched once.
void curl_invocation(ivec3 invocation) {
    ivec3 i = invocation * ivec3(2, 2, 4);
    ivec3 size = textureSize(velocity_sampler, 0);
    if (any(greaterThanEqual(i, size))) return;
    ivec3 last = size - 1;
    const ivec3 x1 = ivec3(1, 0, 0), y1 = ivec3(0, 1, 0);
    // The runs at i, i + x, i + y and i + x + y, and their four texels.
    vec3 a[6], b[6], c[6], d[6];
    fetch_run(i, last, a), fetch_run(i + x1, last, b), fetch_run(i + y1, last, c), fetch_run(i + x1 + y1, last, d);
    vec3 ma[4], mb[4], mc[4], md[4];
    middle(a, ma), middle(b, mb), middle(c, mc), middle(d, md);
    // The runs beside the block.
    vec3 w0[4], w1[4], e0[4], e1[4], s0[4], s1[4], n0[4], n1[4];
    fetch_side(i - x1, last, w0), fetch_side(i - x1 + y1, last, w1);
    fetch_side(i + 2 * x1, last, e0), fetch_side(i + 2 * x1 + y1, last, e1);
    fetch_side(i - y1, last, s0), fetch_side(i + x1 - y1, last, s1);
    fetch_side(i + 2 * y1, last, n0), fetch_side(i + x1 + 2 * y1, last, n1);
    for (int k = 0; k < 4; k++) {
        ivec3 z = ivec3(0, 0, k);
        curl_texel(i + z, size, w0[k], mb[k], s0[k], mc[k], a[k], a[k + 2]);
        curl_texel(i + x1 + z, size, ma[k], e0[k], s1[k], md[k], b[k], b[k + 2]);
        curl_texel(i + y1 + z, size, w1[k], md[k], ma[k], n0[k], c[k], c[k + 2]);
        curl_texel(i + x1 + y1 + z, size, mc[k], e1[k], mb[k], n1[k], d[k], d[k + 2]);
    }
}
BALANCED_MAIN(curl_invocation)
#else
void curl_invocation(ivec3 invocation) {
    ivec3 i = invocation;
    ivec3 size = textureSize(velocity_sampler, 0);
    if (any(greaterThanEqual(i, size))) return;
    ivec3 last = size - 1;
    curl_texel(i, size, velocity_at(i - ivec3(1, 0, 0), last), velocity_at(i + ivec3(1, 0, 0), last),
               velocity_at(i - ivec3(0, 1, 0), last), velocity_at(i + ivec3(0, 1, 0), last),
               velocity_at(i - ivec3(0, 0, 1), last), velocity_at(i + ivec3(0, 0, 1), last));
}
BALANCED_MAIN(curl_invocation)
#endif
