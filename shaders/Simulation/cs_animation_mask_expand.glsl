#version 440 core
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

// Grows the mask channels by one voxel: each voxel takes the component-wise
// maximum of itself and its six face neighbours inside the volume.

layout(binding = 0) uniform sampler3D mask_sampler;
layout(binding = 0) uniform writeonly image3D mask_image;

void main() {
    ivec3 i = ivec3(gl_GlobalInvocationID);
    ivec3 size = textureSize(mask_sampler, 0);
    if (any(greaterThanEqual(i, size))) return;
    const ivec3 faces[6] = ivec3[6](ivec3(1, 0, 0), ivec3(-1, 0, 0), ivec3(0, 1, 0), ivec3(0, -1, 0), ivec3(0, 0, 1),
                                    ivec3(0, 0, -1));
    vec4 m = texelFetch(mask_sampler, i, 0);
    for (int d = 0; d < 6; d++) {
        ivec3 j = i + faces[d];
        if (all(greaterThanEqual(j, ivec3(0))) && all(lessThan(j, size))) m = max(m, texelFetch(mask_sampler, j, 0));
    }
    imageStore(mask_image, i, m);
}
