#version 440 core
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

// Copies a size-sized block from input_offset in the source to output_offset
// in the destination.
layout(binding = 0) uniform sampler3D x_sampler;
layout(binding = 0) uniform writeonly image3D x_image;
uniform ivec3 input_offset;
uniform ivec3 output_offset;
uniform ivec3 size;

void main() {
    ivec3 index = ivec3(gl_GlobalInvocationID);
    if (any(greaterThanEqual(index, size))) return;
    imageStore(x_image, index + output_offset, texelFetch(x_sampler, index + input_offset, 0));
}
