#version 440 core
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

#include "shaders/Common/z_run.glinc"

// The curl of the velocity by central differences (half the difference of
// the face neighbours), with its magnitude in w. Voxels on a lower face of
// the grid store 0; neighbours past an upper face read the face.

layout(binding = 0) uniform sampler3D velocity_sampler;
layout(binding = 0) uniform writeonly image3D vorticity_image;

void curl_texel(ivec3 i) {
    ivec3 size = textureSize(velocity_sampler, 0);
    if (any(greaterThanEqual(i, size))) return;
    ivec3 last = size - 1;
    vec3 vW = texelFetch(velocity_sampler, clamp(i - ivec3(1, 0, 0), ivec3(0), last), 0).xyz;
    vec3 vE = texelFetch(velocity_sampler, clamp(i + ivec3(1, 0, 0), ivec3(0), last), 0).xyz;
    vec3 vS = texelFetch(velocity_sampler, clamp(i - ivec3(0, 1, 0), ivec3(0), last), 0).xyz;
    vec3 vN = texelFetch(velocity_sampler, clamp(i + ivec3(0, 1, 0), ivec3(0), last), 0).xyz;
    vec3 vD = texelFetch(velocity_sampler, clamp(i - ivec3(0, 0, 1), ivec3(0), last), 0).xyz;
    vec3 vU = texelFetch(velocity_sampler, clamp(i + ivec3(0, 0, 1), ivec3(0), last), 0).xyz;
    vec3 w = vec3((vN.z - vS.z) - (vU.y - vD.y), (vU.x - vD.x) - (vE.z - vW.z), (vE.y - vW.y) - (vN.x - vS.x));
    float inside = all(greaterThan(i, ivec3(0))) ? 1.0 : 0.0;
    imageStore(vorticity_image, i, 0.5 * inside * vec4(w, length(w)));
}

Z_RUN_MAIN(curl_texel)
