#version 440 core
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

// Copies a 2D texture texel by texel. The work groups are 8 deep, so a
// dispatch of depth 1 stores every texel eight times with the same value.
layout(binding = 0) uniform sampler2D x_sampler;
layout(binding = 0) uniform writeonly image2D x_image;
uniform ivec2 size;

void main() {
    ivec2 index = ivec2(gl_GlobalInvocationID.xy);
    imageStore(x_image, index, texelFetch(x_sampler, index, 0));
}
