#version 440 core
// A build may set its own work-group shape (see work_group_defines).
#ifndef WORK_GROUP_X
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;
#else
layout(local_size_x = WORK_GROUP_X, local_size_y = WORK_GROUP_Y, local_size_z = WORK_GROUP_Z) in;
#endif

// Fills a 3D image with one value. No bounds test: stores outside the image
// have no effect.
layout(binding = 0) uniform writeonly image3D output_image;
uniform vec4 init_value;

void main() {
    imageStore(output_image, ivec3(gl_GlobalInvocationID), init_value);
}
