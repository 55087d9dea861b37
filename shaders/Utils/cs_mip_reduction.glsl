#version 440 core
// A build may set its own work-group shape (see work_group_defines).
#ifndef WORK_GROUP_X
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;
#else
layout(local_size_x = WORK_GROUP_X, local_size_y = WORK_GROUP_Y, local_size_z = WORK_GROUP_Z) in;
#endif

// One level of the lighting mip chain: the plain mean of the 2 x 2 x 2 texels
// of the previous level, all four channels.
#include "shaders/Common/image_reads.glinc"

layout(binding = 0) uniform sampler3D previous_sampler;
layout(binding = 0) uniform writeonly image3D level;
// Builds with IMAGE_READS read the previous level on image unit 1
// (PREVIOUS_FORMAT).
#if IMAGE_READS
layout(PREVIOUS_FORMAT, binding = 1) readonly uniform image3D previous_read;
#endif

void main() {
    ivec3 i = ivec3(gl_GlobalInvocationID);
    if (any(greaterThanEqual(i, imageSize(level)))) return;
    vec4 sum = vec4(0.0);
    for (int z = 0; z < 2; z++)
        for (int y = 0; y < 2; y++)
            for (int x = 0; x < 2; x++) sum += GRID_READ(previous, 2 * i + ivec3(x, y, z));
    imageStore(level, i, sum * 0.125);
}
