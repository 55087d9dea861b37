#version 440 core
// A build may set its own work-group shape (see work_group_defines).
#ifndef WORK_GROUP_X
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;
#else
layout(local_size_x = WORK_GROUP_X, local_size_y = WORK_GROUP_Y, local_size_z = WORK_GROUP_Z) in;
#endif

// Copies a size-sized block from input_offset in the source to output_offset
// in the destination. Builds with IMAGE_READS read the source on image unit 1
// (X_FORMAT).
#include "shaders/Common/image_reads.glinc"

layout(binding = 0) uniform sampler3D x_sampler;
layout(binding = 0) uniform writeonly image3D x_image;
#if IMAGE_READS
layout(X_FORMAT, binding = 1) readonly uniform image3D x_read;
#endif
uniform ivec3 input_offset;
uniform ivec3 output_offset;
uniform ivec3 size;

void main() {
    ivec3 index = ivec3(gl_GlobalInvocationID);
    if (any(greaterThanEqual(index, size))) return;
    imageStore(x_image, index + output_offset, GRID_READ(x, index + input_offset));
}
