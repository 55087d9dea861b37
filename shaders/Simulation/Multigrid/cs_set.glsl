#version 440 core
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

// x := scale * b.

layout(binding = 0) uniform sampler3D b_sampler;
layout(binding = 0) uniform writeonly image3D x_image;

uniform float scale;

void main() {
    ivec3 i = ivec3(gl_GlobalInvocationID);
    if (any(greaterThanEqual(i, imageSize(x_image)))) return;
    imageStore(x_image, i, vec4(scale * texelFetch(b_sampler, i, 0).x, 0.0, 0.0, 0.0));
}
