#version 440 core
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

// Fills the size.x by size.y block of a 2D image that starts at offset.
layout(binding = 0) uniform writeonly image2D output_image;
uniform vec4 init_value;
uniform ivec2 offset;
uniform ivec2 size;

void main() {
    ivec2 index = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(index, size))) return;
    imageStore(output_image, index + offset, init_value);
}
