#version 440 core
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

// Puts the backplate behind a finished, gamma-encoded image with
// premultiplied alpha: the camera's frame is zoomed to the panel, the plate
// fitted into it (letterboxed where the aspects differ; outside the plate it
// samples transparent black), and the two are blended in linear light.

layout(binding = 0) uniform sampler2D backplate_texture;
layout(binding = 1) uniform sampler2D simulator_texture;
layout(binding = 0) uniform writeonly image2D raytrace_image;

uniform int frame_count;   // declared for the host; not read
uniform int frame_oddness; // declared for the host; not read
uniform float aspect_ratio;
uniform vec2 scale;

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    ivec2 size = imageSize(raytrace_image);
    if (any(greaterThanEqual(p, size))) return;
    vec2 plate = vec2(textureSize(backplate_texture, 0));
    float texAR = plate.x / plate.y;
    vec2 uv = (vec2(p) + 0.5) / vec2(size);
    uv = uv * scale - (scale - 1.0) * 0.5;
    if (aspect_ratio < texAR)
        uv.y = (uv.y - 0.5) * (texAR / aspect_ratio) + 0.5;
    else
        uv.x = (uv.x - 0.5) * (aspect_ratio / texAR) + 0.5;
    vec4 b = texture(backplate_texture, uv);
    vec4 s = clamp(texelFetch(simulator_texture, p, 0), 0.0, 1.0);
    vec3 rgb = pow(pow(b.rgb * b.a, vec3(2.2)) * (1.0 - s.a) + pow(s.rgb, vec3(2.2)), vec3(1.0 / 2.2));
    imageStore(raytrace_image, p, vec4(rgb, b.a * (1.0 - s.a) + s.a));
}
