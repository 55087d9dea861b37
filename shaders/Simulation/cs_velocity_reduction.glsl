#version 440 core
// A build may set its own work-group shape (see work_group_defines).
#ifndef WORK_GROUP_X
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;
#else
layout(local_size_x = WORK_GROUP_X, local_size_y = WORK_GROUP_Y, local_size_z = WORK_GROUP_Z) in;
#endif

// The quarter-resolution velocity: each output voxel is the average of the
// 4 x 4 x 4 input texels it covers. Texels past the input's last layer read
// that layer (the input is one voxel short of four times the output).

layout(binding = 0) uniform sampler3D velocity_sampler;
layout(binding = 0) uniform writeonly image3D coarse_image;

#include "shaders/Common/balanced.glinc"
#include "shaders/Common/image_reads.glinc"

// Builds with IMAGE_READS read the velocity on image unit 1 (format
// VELOCITY_FORMAT).
#if IMAGE_READS
layout(VELOCITY_FORMAT, binding = 1) readonly uniform image3D velocity_read;
#endif

void reduce_invocation(ivec3 invocation) {
    ivec3 i = invocation;
    if (any(greaterThanEqual(i, imageSize(coarse_image)))) return;
    ivec3 last = textureSize(velocity_sampler, 0) - 1;
    vec4 sum = vec4(0.0);
    for (int c = 0; c < 4; c++)
        for (int b = 0; b < 4; b++)
            for (int a = 0; a < 4; a++) sum += GRID_READ(velocity, min(4 * i + ivec3(a, b, c), last));
    imageStore(coarse_image, i, sum / 64.0);
}
BALANCED_MAIN(reduce_invocation)
