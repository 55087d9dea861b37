#version 440 core
// A build may set its own work-group shape (see work_group_defines).
#ifndef WORK_GROUP_X
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;
#else
layout(local_size_x = WORK_GROUP_X, local_size_y = WORK_GROUP_Y, local_size_z = WORK_GROUP_Z) in;
#endif

// Adds the coarse correction, interpolated trilinearly, to the fine
// solution in place: fine texel i reads the coarse texture at i / (size - 1),
// so fine texel 2j + 1 lands on coarse texel j and fine texel 0 on the
// coarse edge (half of coarse texel 0, pressure 0 beyond the face).

layout(binding = 0) uniform sampler3D e_sampler;
layout(binding = 1) uniform sampler3D x_sampler;
layout(binding = 0) uniform writeonly image3D x_image;

uniform ivec3 size; // fine size

#include "shaders/Common/balanced.glinc"
#include "shaders/Common/image_reads.glinc"

// Builds with IMAGE_READS read the fine solution on image unit 1 (format
// X_FORMAT).
#if IMAGE_READS
layout(X_FORMAT, binding = 1) readonly uniform image3D x_read;
#endif

void prolongate_invocation(ivec3 invocation) {
    ivec3 i = invocation;
    if (any(greaterThanEqual(i, size))) return;
    float e = texture(e_sampler, vec3(i) / vec3(max(size - 1, ivec3(1)))).x;
    float x = GRID_READ(x, i).x;
    imageStore(x_image, i, vec4(x + e, 0.0, 0.0, 0.0));
}
BALANCED_MAIN(prolongate_invocation)
