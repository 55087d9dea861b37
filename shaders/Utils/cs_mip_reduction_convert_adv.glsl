#version 440 core
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

// The occupancy mask of the upscaled data at half its resolution: 1 where
// the 27 texels around 2i hold visible smoke or show a visible smoke or fire
// colour, else 0. Texels beyond the faces read as zero.

layout(binding = 0) uniform sampler3D upscaled_voxels; // smoke x, temperature y, fuel z, flames w
layout(binding = 1) uniform sampler3D lighting;
layout(binding = 2) uniform sampler3D collider_sampler;
layout(binding = 3) uniform sampler1DArray gradients_sampler;
layout(binding = 0) uniform writeonly image3D occupancy;

uniform float time_in_seconds;
uniform int simulation_mode;
uniform int lighting_quality_multiplier;
uniform uint gradient_flags;

#include "shaders/Common/coloring_uniforms.glinc"

#include "shaders/Common/volumetric_colors.glinc"

vec4 upscaled_voxel(ivec3 p) {
    if (any(lessThan(p, ivec3(0))) || any(greaterThanEqual(p, textureSize(upscaled_voxels, 0)))) return vec4(0.0);
    return texelFetch(upscaled_voxels, p, 0);
}

float luminance(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.144)); }

void main() {
    ivec3 i = ivec3(gl_GlobalInvocationID);
    if (any(greaterThanEqual(i, imageSize(occupancy)))) return;
    vec4 m = vec4(0.0);
    float t_min = 1e30, t_max = -1e30, s_min = 1e30, s_max = -1e30;
    for (int z = -1; z <= 1; z++)
        for (int y = -1; y <= 1; y++)
            for (int x = -1; x <= 1; x++) {
                vec4 t = upscaled_voxel(2 * i + ivec3(x, y, z));
                m += t;
                t_min = min(t_min, t.y);
                t_max = max(t_max, t.y);
                s_min = min(s_min, t.x);
                s_max = max(s_max, t.x);
            }
    m /= 27.0;
    vec3 F = get_fire_color(t_min, t_max, true, m.x, m.w, false).rgb;
    vec3 C = get_smoke_color(s_min, s_max, t_min, t_max, true).rgb;
    imageStore(occupancy, i, vec4(step(1e-5, max(m.x, max(luminance(C), luminance(F))))));
}
