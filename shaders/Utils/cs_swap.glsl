#version 440 core
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

// Exchanges two 3D textures: bound as both samplers and images, each
// invocation reads and writes only its own texel, so one pass is race-free.
layout(binding = 0) uniform sampler3D x_sampler1;
layout(binding = 1) uniform sampler3D x_sampler2;
layout(binding = 0) uniform writeonly image3D x_image1;
layout(binding = 1) uniform writeonly image3D x_image2;
uniform ivec3 size;

void main() {
    ivec3 index = ivec3(gl_GlobalInvocationID);
    if (any(greaterThanEqual(index, size))) return;
    vec4 a = texelFetch(x_sampler1, index, 0);
    vec4 b = texelFetch(x_sampler2, index, 0);
    imageStore(x_image1, index, b);
    imageStore(x_image2, index, a);
}
