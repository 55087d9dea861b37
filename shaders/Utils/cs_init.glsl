#version 440 core
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

// Fills a 3D image with one value. No bounds test: stores outside the image
// have no effect.
layout(binding = 0) uniform writeonly image3D output_image;
uniform vec4 init_value;

void main() {
    imageStore(output_image, ivec3(gl_GlobalInvocationID), init_value);
}
