#version 440 core
// The volume accelerator: per quarter-resolution pixel, how far the first
// and the last occupied voxels lie from the ray's entry and exit points.
// (front, back, front, back); 1e6 where the ray meets nothing, 1e9 when the
// volume is not drawn at all.
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

#include "shaders/Rendering/Includes/types_raymarch.glinc"
#include "shaders/Rendering/Includes/common.glinc"

layout(binding = 0) uniform sampler3D voxel_sampler;
layout(binding = 7) uniform sampler3D occupancy_sampler;
layout(binding = 0) uniform writeonly image2D accelerator_image;

uniform bool render_volume;
uniform float upscale;
uniform vec2 image_size;
uniform vec2 camera_pixel_offset;

void main() {
    ivec2 xy = ivec2(gl_GlobalInvocationID.xy);
    if (float(xy.x) > image_size.x - 1.0 || float(xy.y) > image_size.y - 1.0) return;
    vec2 n = 2.0 * (vec2(xy) + camera_pixel_offset) / image_size - 1.0;
    vec3 dir = camera_direction(n);
    vec3 e = camera_position(n);
    if (!render_volume) {
        imageStore(accelerator_image, xy, vec4(1e9));
        return;
    }
    vec3 V = vec3(textureSize(voxel_sampler, 0));
    vec3 B = V * scaling;
    vec3 orig = e + B / 2.0;
    float t_entry, t_exit;
    ray_box_span(orig, dir, B, t_entry, t_exit);
    vec3 entry = orig + t_entry * dir, exit_point = orig + t_exit * dir;
    if (t_entry > t_exit || any(lessThan(entry, vec3(-1e-4))) || any(greaterThan(entry, B + 1e-4))) {
        imageStore(accelerator_image, xy, vec4(1e6));
        return;
    }
    float len = t_exit - t_entry;
    float front = -1.0, back = -1.0;
    for (float walked = 0.0; walked < len; walked += 1.0) {
        vec3 mid = entry + (walked + 0.5) * dir;
        if (textureLod(occupancy_sampler, mid * upscale / V, 0.0).r > 0.0) { front = walked; break; }
    }
    for (float walked = 0.0; walked < len && front >= 0.0; walked += 1.0) {
        vec3 mid = exit_point - (walked + 0.5) * dir;
        if (textureLod(occupancy_sampler, mid * upscale / V, 0.0).r > 0.0) { back = walked; break; }
    }
    if (front < 0.0 || back < 0.0) {
        imageStore(accelerator_image, xy, vec4(1e6));
        return;
    }
    imageStore(accelerator_image, xy, vec4(front, back, front, back));
}
