#version 440 core
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

// Six-point lightmap, part 0: the right, left and up renders (red channel)
// packed into RGB after the whites/blacks and exposure adjustment.

#include "shaders/Common/color_correction.glinc"

layout(binding = 0) uniform sampler2D render0;
layout(binding = 1) uniform sampler2D render1;
layout(binding = 2) uniform sampler2D render2;
layout(binding = 3) uniform sampler2D render3;
layout(binding = 4) uniform sampler2D render4;
layout(binding = 5) uniform sampler2D render5;
layout(binding = 0) uniform writeonly image2D lightmap_image;

uniform float six_points_exposure;
uniform float six_points_gamma;
uniform float six_points_blacks;
uniform float six_points_whites;

float adjust(float x) {
    return Exposure(WhitesBlacks(x, six_points_whites, six_points_blacks), six_points_exposure, six_points_gamma);
}

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(p, imageSize(lightmap_image)))) return;
    imageStore(lightmap_image, p, vec4(adjust(texelFetch(render0, p, 0).r), adjust(texelFetch(render1, p, 0).r),
                                       adjust(texelFetch(render2, p, 0).r), 1.0));
}
