#version 440 core
// A build may set its own work-group shape (see work_group_defines).
#ifndef WORK_GROUP_X
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;
#else
layout(local_size_x = WORK_GROUP_X, local_size_y = WORK_GROUP_Y, local_size_z = WORK_GROUP_Z) in;
#endif

#include "shaders/Common/z_run.glinc"

// Makes the velocity divergence-free by subtracting half the central
// pressure difference (pressure 0 beyond the faces), then turns the flow
// along closed domain faces and colliders. The fourth component keeps the
// velocity's w, negated where a collider pushed the fluid (the next
// advection reads that mark).

layout(binding = 0) uniform sampler3D velocity_sampler;
layout(binding = 1) uniform sampler3D pressure_sampler;
layout(binding = 2) uniform sampler3D collider_sampler;
layout(binding = 3) uniform sampler3D animation_sdf_velocity;
layout(binding = 4) uniform sampler3D animation_mask;
layout(binding = 0) uniform writeonly image3D velocity_image;

// Switches of a build for a frame without closed faces (GRADIENT_WALLS 0)
// or without colliders (GRADIENT_COLLIDERS 0): that code is left out.
#ifndef GRADIENT_WALLS
#define GRADIENT_WALLS 1
#endif
#ifndef GRADIENT_COLLIDERS
#define GRADIENT_COLLIDERS 1
#endif

uniform ivec3 size;
uniform int blocking_ground; // bit 0 x+, 1 x-, 2 y+, 3 y-, 4 z+, 5 z-
uniform float time_in_seconds;

#include "shaders/Common/collider_mask.glinc"

#include "shaders/Common/image_reads.glinc"

// Builds with IMAGE_READS read the velocity and the pressure on image units
// 1 and 2 (formats VELOCITY_FORMAT and PRESSURE_FORMAT).
#if IMAGE_READS
layout(VELOCITY_FORMAT, binding = 1) readonly uniform image3D velocity_read;
layout(PRESSURE_FORMAT, binding = 2) readonly uniform image3D pressure_read;
#endif

// A load past the grid gives 0.
float pressure_at(ivec3 i) {
#if IMAGE_READS
    return GRID_READ(pressure, i).x;
#else
    return all(greaterThanEqual(i, ivec3(0))) && all(lessThan(i, size)) ? GRID_READ(pressure, i).x : 0.0;
#endif
}

// The closed faces' wall planes lie this far inside the domain.
const float wall_inset = 10.0;

// Texels past the grid store nothing (GRID_TEXEL).
void gradient_texel(ivec3 at) {
    const bool inside = all(lessThan(at, size));
    const ivec3 i = GRID_TEXEL(at, size);
    vec4 fullV = GRID_READ(velocity, i);
    vec3 grad = vec3(pressure_at(i + ivec3(1, 0, 0)) - pressure_at(i - ivec3(1, 0, 0)),
                     pressure_at(i + ivec3(0, 1, 0)) - pressure_at(i - ivec3(0, 1, 0)),
                     pressure_at(i + ivec3(0, 0, 1)) - pressure_at(i - ivec3(0, 0, 1)));
    vec3 v = fullV.xyz - 0.5 * grad;
    bool inCollider = false;

    if (GRADIENT_WALLS != 0 && blocking_ground != 0) {
        vec3 volume = vec3(textureSize(velocity_sampler, 0));
        vec3 p = vec3(i);
        float dist = sdWalls(p, wall_inset, volume, blocking_ground);
        float r = clamp(1.0 - dist / 2.001, 0.0, 1.0);
        if (r > 0.0) {
            vec3 g = vec3(sdWalls(p + vec3(1, 0, 0), wall_inset, volume, blocking_ground) -
                              sdWalls(p - vec3(1, 0, 0), wall_inset, volume, blocking_ground),
                          sdWalls(p + vec3(0, 1, 0), wall_inset, volume, blocking_ground) -
                              sdWalls(p - vec3(0, 1, 0), wall_inset, volume, blocking_ground),
                          sdWalls(p + vec3(0, 0, 1), wall_inset, volume, blocking_ground) -
                              sdWalls(p - vec3(0, 0, 1), wall_inset, volume, blocking_ground));
            if (g == vec3(0.0)) {
                v = mix(v, vec3(0.0), r);
            } else {
                vec3 n = normalize(g);
                vec3 t = v - dot(v, n) * n;
                t = mix(t, n, 0.025);
                v = mix(v, t, r);
            }
        }
    }

#if GRADIENT_COLLIDERS
    vec3 p = vec3(i) + 0.5;
    // The count bounds the loop alone (the upload keeps it at most 8): a
    // constant bound would let the compiler unroll eight copies of the
    // shape walks, which llvmpipe then runs masked for every voxel.
    for (int k = 0; k < colliderCount; k++) {
        Collider c = collider[min(k, 7)];
        float width = c.distance_repulse / 512.0;
        int closest;
        vec3 X;
        float wm;
        float dist = get_collider_mask_closest(p, min(k, 7), closest, X, wm);
        float r = clamp(1.0 - dist / (width + 0.001), 0.0, 1.0);
        if (!(r > 0.0 && c.collider_active > 0.0 && wm > 0.1)) continue;
        vec3 motion = closest >= 0 ? shape_motion(ops_collide[closest], p) : vec3(0.0);
        vec3 u = (motion + X) * c.velocity_transfer;
        float wg;
        vec3 n1 = get_collider_gradient(p, min(k, 7), wg) * wg;
        if ((c.flags & COLLIDER_FLAG_DO_COLLISIONS) != 0u) {
            if (n1 == vec3(0.0)) {
                v = mix(v, u, r);
            } else {
                inCollider = true;
                vec3 n = normalize(n1);
                vec3 vr = v - u;
                vec3 t = v - dot(v, n) * n;
                float tl = length(t);
                if (tl > 0.0) t *= max(1.0 - c.collider_friction * max(-dot(vr, n), 0.0) / tl, 0.0);
                t = mix(t, n, 0.025 + c.collider_repulsion * 0.975);
                v = mix(v + u, t + u, r);
            }
        } else {
            v = mix(v, u, min(length(u), 1.0));
        }
    }
#endif

    if (inside) imageStore(velocity_image, i, vec4(v, fullV.w * (inCollider ? -1.0 : 1.0)));
}

Z_RUN_MAIN(gradient_texel)
