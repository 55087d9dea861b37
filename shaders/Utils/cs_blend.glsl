#version 440 core
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

// Stores mix(in1, in2, blend). No bounds test; the output may be an input.
layout(binding = 0) uniform sampler3D x_sampler1;
layout(binding = 1) uniform sampler3D x_sampler2;
layout(binding = 0) uniform writeonly image3D x_image;
uniform float blend;

void main() {
    ivec3 index = ivec3(gl_GlobalInvocationID);
    imageStore(x_image, index, mix(texelFetch(x_sampler1, index, 0), texelFetch(x_sampler2, index, 0), blend));
}
