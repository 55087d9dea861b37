#version 440 core
// A build may set its own work-group shape (see work_group_defines).
#ifndef WORK_GROUP_X
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;
#else
layout(local_size_x = WORK_GROUP_X, local_size_y = WORK_GROUP_Y, local_size_z = WORK_GROUP_Z) in;
#endif

// Mixes the four blurred mip levels into Mip0: x keeps the ambient term of
// the blurred level 0, yzw the emitted light of the levels weighted
// 0.4, 0.3, 0.2 and 0.1, each sampled tricubically at its own resolution.
#include "shaders/Common/sample_tricubic.glinc"

layout(binding = 0) uniform sampler3D mip0;
layout(binding = 1) uniform sampler3D mip1;
layout(binding = 2) uniform sampler3D mip2;
layout(binding = 3) uniform sampler3D mip3;
layout(binding = 0) uniform writeonly image3D mixed;

void main() {
    ivec3 i = ivec3(gl_GlobalInvocationID);
    ivec3 size = imageSize(mixed);
    if (any(greaterThanEqual(i, size))) return;
    vec3 s = vec3(size);
    vec3 uvw = vec3(i) / s;
    vec3 e0 = sample_tricubic(mip0, uvw, s).yzw;
    vec3 e1 = sample_tricubic(mip1, uvw, s / 2.0).yzw;
    vec3 e2 = sample_tricubic(mip2, uvw, s / 4.0).yzw;
    vec3 e3 = sample_tricubic(mip3, uvw, s / 8.0).yzw;
    float x = texelFetch(mip0, i, 0).x;
    imageStore(mixed, i, vec4(x, 0.4 * e0 + 0.3 * e1 + 0.2 * e2 + 0.1 * e3));
}
