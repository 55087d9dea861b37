#version 440 core
// A build may set its own work-group shape (see work_group_defines).
#ifndef WORK_GROUP_X
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;
#else
layout(local_size_x = WORK_GROUP_X, local_size_y = WORK_GROUP_Y, local_size_z = WORK_GROUP_Z) in;
#endif

#include "shaders/Common/z_run.glinc"

// The right-hand side of the pressure equation: minus the central-difference
// divergence of the velocity plus the sources' extra divergence. Across the
// domain faces the velocity is extrapolated linearly, so a uniform field has
// no divergence anywhere.

layout(binding = 0) uniform sampler3D velocity_sampler;
layout(binding = 1) uniform sampler3D extra_divergence_sampler;
layout(binding = 0) uniform writeonly image3D divergence_image;

uniform ivec3 size;

#include "shaders/Common/image_reads.glinc"

// Builds with IMAGE_READS read the velocity and the extra divergence on
// image units 1 and 2 (formats VELOCITY_FORMAT and EXTRA_FORMAT).
#if IMAGE_READS
layout(VELOCITY_FORMAT, binding = 1) readonly uniform image3D velocity_read;
layout(EXTRA_FORMAT, binding = 2) readonly uniform image3D extra_divergence_read;
#endif

// A load past the grid gives 0 in x, y and z (the ones read).
vec4 velocity_at(ivec3 i) {
#if IMAGE_READS
    return GRID_READ(velocity, i);
#else
    return all(greaterThanEqual(i, ivec3(0))) && all(lessThan(i, size)) ? GRID_READ(velocity, i) : vec4(0.0);
#endif
}

// Texels past the grid store nothing (GRID_TEXEL).
void divergence_texel(ivec3 at) {
    const bool inside = all(lessThan(at, size));
    const ivec3 i = GRID_TEXEL(at, size);
    vec4 v = GRID_READ(velocity, i);
    float vW = velocity_at(i - ivec3(1, 0, 0)).x;
    float vE = velocity_at(i + ivec3(1, 0, 0)).x;
    float vS = velocity_at(i - ivec3(0, 1, 0)).y;
    float vN = velocity_at(i + ivec3(0, 1, 0)).y;
    float vD = velocity_at(i - ivec3(0, 0, 1)).z;
    float vU = velocity_at(i + ivec3(0, 0, 1)).z;
    if (i.x == 0) vW = 2.0 * v.x - vE;
    if (i.y == 0) vS = 2.0 * v.y - vN;
    if (i.z == 0) vD = 2.0 * v.z - vU;
    if (i.x == size.x - 1) vE = 2.0 * v.x - vW;
    if (i.y == size.y - 1) vN = 2.0 * v.y - vS;
    if (i.z == size.z - 1) vU = 2.0 * v.z - vD;
    float divergence = ((vE - vW) + (vN - vS) + (vU - vD)) / 2.0;
    float extra = GRID_READ(extra_divergence, i).x;
    if (inside) imageStore(divergence_image, i, vec4(-divergence + extra, 0.0, 0.0, 0.0));
}

Z_RUN_MAIN(divergence_texel)
