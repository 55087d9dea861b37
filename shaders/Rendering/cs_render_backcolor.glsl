#version 440 core
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

// Puts a flat colour behind a finished, gamma-encoded image with
// premultiplied alpha, blending in linear light; the result is opaque.

layout(binding = 0) uniform sampler2D simulator_texture;
layout(binding = 0) uniform writeonly image2D raytrace_image;

uniform vec4 color;
uniform int frame_count;    // declared for the host; not read
uniform int frame_oddness;  // declared for the host; not read
uniform float aspect_ratio; // declared for the host; not read
uniform vec2 scale;         // declared for the host; not read

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(p, imageSize(raytrace_image)))) return;
    vec4 s = texelFetch(simulator_texture, p, 0);
    vec3 rgb = pow(pow(color.rgb, vec3(2.2)) * (1.0 - s.a) + pow(max(s.rgb, vec3(0.0)), vec3(2.2)), vec3(1.0 / 2.2));
    imageStore(raytrace_image, p, vec4(rgb, 1.0));
}
