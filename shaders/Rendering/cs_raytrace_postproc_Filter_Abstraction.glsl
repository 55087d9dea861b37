#version 440 core
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

// The coloured abstraction: the anisotropic Kuwahara painting darkened by
// the thick-stroke image, alpha 1.

layout(binding = 0) uniform sampler2D painting;
layout(binding = 1) uniform sampler2D strokes;
layout(binding = 0) uniform writeonly image2D destination;

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(p, imageSize(destination)))) return;
    vec3 c = texelFetch(painting, p, 0).rgb * texelFetch(strokes, p, 0).r;
    imageStore(destination, p, vec4(c, 1.0));
}
