#version 440 core
// A build may set its own work-group shape (see work_group_defines).
#ifndef WORK_GROUP_X
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;
#else
layout(local_size_x = WORK_GROUP_X, local_size_y = WORK_GROUP_Y, local_size_z = WORK_GROUP_Z) in;
#endif

// Full-weighting restriction of the fine residual onto the coarse grid: per
// axis the fine texels 2j, 2j + 1, 2j + 2 weigh 1/4, 1/2, 1/4, read as eight
// trilinear samples (0 beyond the faces). Times 4 for the coarse spacing.
// Writes the coarse right-hand side and `scale` of it as the initial guess.

layout(binding = 0) uniform sampler3D x_sampler;
layout(binding = 0) uniform writeonly image3D b_image;
layout(binding = 1) uniform writeonly image3D x_image;

uniform vec3 mul; // 1 / fine size per axis
uniform float scale;

#include "shaders/Common/balanced.glinc"

void restrict_invocation(ivec3 j) {
    if (any(greaterThanEqual(j, imageSize(b_image)))) return;
    vec3 c = mul * vec3(2 * j + 1);
    float sum = 0.0;
    for (int g = 0; g < 2; g++)
        for (int b = 0; b < 2; b++)
            for (int a = 0; a < 2; a++) sum += texture(x_sampler, c + mul * vec3(a, b, g)).x;
    sum = sum / 8.0 * 4.0;
    imageStore(b_image, j, vec4(sum, 0.0, 0.0, 0.0));
    imageStore(x_image, j, vec4(scale * sum, 0.0, 0.0, 0.0));
}
BALANCED_MAIN(restrict_invocation)
