#version 440 core
// A build may set its own work-group shape (see work_group_defines).
#ifndef WORK_GROUP_X
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;
#else
layout(local_size_x = WORK_GROUP_X, local_size_y = WORK_GROUP_Y, local_size_z = WORK_GROUP_Z) in;
#endif

// Level 0 of the lighting mips, at half the simulation resolution, in one of
// two flavours picked by convert_mode:
//   1   occlusion: (density, shape shadow, 0, density + shadow), the shadow
//       of the shadow-casting emitters' and colliders' shapes;
//   2/3 scattering: (density, emitted light), the flames' glow plus a share
//       of the lighting volume; Mip0_Ext gets an ambient term, a look
//       upwards (2) or all around (3).
// Modes 1 and 3 also store the occupancy mask of the data (without the
// upscaler). Voxels beyond the faces read as zero, like the mips' border
// addressing.

#define SHADOW_USAGE

// A build for the pass may fix the flavour (MIP0_CONVERT_MODE, the value of
// `convert_mode`) and whether the upscaled field is read (MIP0_UPSCALED, the
// test on `upscale`): llvmpipe runs the code of every flavour for each
// texel, taken or not.

layout(binding = 0) uniform sampler3D voxels;   // smoke x, temperature y, fuel z, flames w
layout(binding = 1) uniform sampler3D lighting; // the lighting volume
layout(binding = 2) uniform sampler3D collider_sampler;
layout(binding = 3) uniform sampler1DArray gradients_sampler;
layout(binding = 4) uniform sampler3D upscaled_voxels;
layout(binding = 5) uniform sampler3D animation_sdf_velocity;
layout(binding = 6) uniform sampler3D animation_mask;
layout(binding = 0) uniform writeonly image3D mip0;
layout(binding = 1) uniform writeonly image3D mip0_adv;
layout(binding = 2) uniform writeonly image3D mip0_ext;

uniform float time_in_seconds;
uniform int simulation_mode;
uniform float upscale;
uniform int convert_mode;
uniform float flames_contribution_scattering;
uniform float direct_contribution_scattering;
uniform int lighting_quality_multiplier;
uniform uint gradient_flags;

#include "shaders/Common/coloring_uniforms.glinc"

#include "shaders/Common/emitter_mask.glinc"
#include "shaders/Common/collider_mask.glinc"
#include "shaders/Common/volumetric_colors.glinc"

// Builds with IMAGE_READS read the field on image unit 3 (VOXELS_FORMAT):
// the stored values, at about half the cost of a texel fetch on llvmpipe.
#include "shaders/Common/image_reads.glinc"
#if IMAGE_READS
layout(VOXELS_FORMAT, binding = 3) readonly uniform image3D voxels_read;
#endif

vec4 voxel(ivec3 p) {
    if (any(lessThan(p, ivec3(0))) || any(greaterThanEqual(p, textureSize(voxels, 0)))) return vec4(0.0);
#if IMAGE_READS
    return imageLoad(voxels_read, p);
#else
    return texelFetch(voxels, p, 0);
#endif
}

vec4 upscaled_voxel(ivec3 p) {
    if (any(lessThan(p, ivec3(0))) || any(greaterThanEqual(p, textureSize(upscaled_voxels, 0)))) return vec4(0.0);
    return texelFetch(upscaled_voxels, p, 0);
}

// The nearest shape distance (+ 1) of the shadow-casting colliders and
// emitters at p; 1e9 when none counts.
float shadow_shapes_distance(vec3 p) {
    float minData = 1e9;
    for (int c = 0; c < min(colliderCount, 8); c++) {
        if ((collider[c].flags & COLLIDER_FLAG_SHADOW_CASTER) == 0u) continue;
        float w;
        float d = get_collider_mask(p, c, w) + 1.0;
        if (w > 0.1) minData = min(minData, d);
    }
    for (int e = 0; e < min(emitterCount, 8); e++) {
        if ((emitter[e].flags & EMITTER_FLAG_SHADOW_CASTER) == 0u) continue;
        float w;
        float d = get_emitter_mask_noramp(p, e, w) + 1.0;
        if (w > 0.1) minData = min(minData, d);
    }
    return minData;
}

void main() {
    ivec3 i = ivec3(gl_GlobalInvocationID);
    if (any(greaterThanEqual(i, imageSize(mip0)))) return;
    ivec3 v = 2 * i;

    vec4 val = vec4(0.0);
    vec4 orig = vec4(0.0);
    float largest = 0.0;
#if defined(MIP0_UPSCALED)
    const bool upscaled = MIP0_UPSCALED != 0;
#else
    bool upscaled = upscale > 1.0;
#endif
#if defined(MIP0_CONVERT_MODE)
    const int mode = MIP0_CONVERT_MODE;
#else
    int mode = convert_mode;
#endif
    if (!upscaled) {
        for (int z = -1; z <= 1; z++)
            for (int y = -1; y <= 1; y++)
                for (int x = -1; x <= 1; x++) {
                    vec4 t = voxel(v + 2 * ivec3(x, y, z));
                    val += vec4(t.x + t.z + t.w, t.y, t.z, t.w);
                    orig += t;
                    largest = max(largest, t.x + t.w);
                }
        val /= 27.0;
        orig /= 27.0;
    } else {
        ivec3 base = ivec3(vec3(v) * upscale);
        for (int o = 0; o < 8; o++) {
            vec4 t = upscaled_voxel(base + ivec3(o & 1, (o >> 1) & 1, o >> 2));
            val += vec4(t.x + t.z, t.y, t.z, t.w);
        }
        val /= 8.0;
    }

    if (mode == 1) {
        float minData = shadow_shapes_distance(vec3(v));
        float y = clamp((minData - 1.25) / (-0.5 - 1.25), 0.0, 1.0);
        imageStore(mip0, i, vec4(val.x, y, 0.0, val.x + y));
    } else {
        vec3 E = vec3(0.0);
        if (simulation_mode != SIMULATION_MODE_COLORED_SMOKE) {
            float T = val.y;
            E = clamp(1.0 - val.x, 0.0, 1.0) * get_fire_color(T, T, false, val.x, val.w, true).rgb *
                flames_contribution_scattering;
        }
        ivec3 lit = v / max(lighting_quality_multiplier, 1);
        vec3 L = texelFetch(lighting, clamp(lit, ivec3(0), textureSize(lighting, 0) - 1), 0).rgb;
        vec3 emitted = 10.0 * E + 0.1 * direct_contribution_scattering * max(vec3(0.0), L);

        float density = voxel(v).x + voxel(v + ivec3(1, 0, 0)).x + voxel(v - ivec3(1, 0, 0)).x +
                        voxel(v + ivec3(0, 1, 0)).x + voxel(v - ivec3(0, 1, 0)).x + voxel(v + ivec3(0, 0, 1)).x +
                        voxel(v - ivec3(0, 0, 1)).x;
        density = max(0.0, density / 7.0);

        float A = 0.0;
        if (mode == 2) {
            const ivec3 up[8] = ivec3[8](ivec3(0, 0, 1), ivec3(0, 0, 2), ivec3(0, 0, 6), ivec3(0, 0, 16),
                                         ivec3(6, 6, 12), ivec3(6, -6, 12), ivec3(-6, 6, 12), ivec3(-6, -6, 12));
            for (int k = 0; k < 8; k++) A += max(0.0, voxel(v + 2 * up[k]).x);
        } else {
            const ivec3 around[6] = ivec3[6](ivec3(0, 0, 5), ivec3(0, 0, -5), ivec3(0, 5, 0), ivec3(0, -5, 0),
                                             ivec3(5, 0, 0), ivec3(-5, 0, 0));
            for (int k = 0; k < 6; k++) A += max(0.0, voxel(v + 2 * around[k]).x);
        }
        imageStore(mip0, i, vec4(density, emitted));
        imageStore(mip0_ext, i, vec4(0.5 * A));
    }

    if (mode != 2 && !upscaled) imageStore(mip0_adv, i, vec4(step(1e-25, max(orig.x, largest))));
}
