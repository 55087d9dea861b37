#version 440 core
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

// One jump-flood pass over the surface field (xyz velocity, w weight): each
// voxel takes the neighbour at `stepSize` voxels (times `scale`) along the
// six faces and twelve edge diagonals whose weight, lowered by `stepWeight`
// (times 1.41421 on a diagonal), beats its own. At half resolution
// (`scale` 2) threads stand on the even voxels only; a `gather` pass takes
// the best of the voxel's 26 neighbours instead, lowered by their distance /
// 64, so that surfaces on odd voxels enter the coarse lattice and spread as
// far as those on even ones.

layout(binding = 0) uniform sampler3D field_sampler;
layout(binding = 0) uniform writeonly image3D field_image;

uniform int scale;
uniform int stepSize;
uniform float stepWeight;
uniform bool gather;

const ivec3 directions[18] = ivec3[18](
    ivec3(1, 0, 0), ivec3(-1, 0, 0), ivec3(0, 1, 0), ivec3(0, -1, 0), ivec3(0, 0, 1), ivec3(0, 0, -1),
    ivec3(1, 1, 0), ivec3(-1, 1, 0), ivec3(1, -1, 0), ivec3(-1, -1, 0), ivec3(1, 0, 1), ivec3(-1, 0, 1),
    ivec3(1, 0, -1), ivec3(-1, 0, -1), ivec3(0, 1, 1), ivec3(0, -1, 1), ivec3(0, 1, -1), ivec3(0, -1, -1));

void main() {
    ivec3 size = textureSize(field_sampler, 0);
    ivec3 i = ivec3(gl_GlobalInvocationID) * scale;
    if (any(greaterThanEqual(i, size))) return;
    vec4 best = texelFetch(field_sampler, i, 0);
    if (gather) {
        for (int o = 0; o < 27; o++) {
            ivec3 offset = ivec3(o % 3, (o / 3) % 3, o / 9) - 1;
            ivec3 j = i + offset;
            if (offset == ivec3(0) || any(lessThan(j, ivec3(0))) || any(greaterThanEqual(j, size))) continue;
            vec4 c = texelFetch(field_sampler, j, 0);
            c.w = max(c.w - length(vec3(offset)) / 64.0, 0.0);
            if (c.w > best.w) best = c;
        }
    }
    for (int d = 0; d < 18 && stepSize > 0; d++) {
        ivec3 j = i + directions[d] * stepSize * scale;
        if (any(lessThan(j, ivec3(0))) || any(greaterThanEqual(j, size))) continue;
        vec4 c = texelFetch(field_sampler, j, 0);
        c.w = max(c.w - (d < 6 ? stepWeight : stepWeight * 1.41421), 0.0);
        if (c.w > best.w) best = c;
    }
    imageStore(field_image, i, best);
}
