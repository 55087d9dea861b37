#version 440 core
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

// x := x + e, texel by texel.

layout(binding = 0) uniform sampler3D x_sampler;
layout(binding = 1) uniform sampler3D e_sampler;
layout(binding = 0) uniform writeonly image3D x_image;

void main() {
    ivec3 i = ivec3(gl_GlobalInvocationID);
    if (any(greaterThanEqual(i, imageSize(x_image)))) return;
    float x = texelFetch(x_sampler, i, 0).x + texelFetch(e_sampler, i, 0).x;
    imageStore(x_image, i, vec4(x, 0.0, 0.0, 0.0));
}
