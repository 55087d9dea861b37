#version 440 core
// A build may set its own work-group shape (see work_group_defines).
#ifndef WORK_GROUP_X
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;
#else
layout(local_size_x = WORK_GROUP_X, local_size_y = WORK_GROUP_Y, local_size_z = WORK_GROUP_Z) in;
#endif

// Adds the emitter and collider shapes to a scattering mip level in place:
// each texel covers (2 << level)^3 simulation voxels, of which the shapes are
// sampled at eight sub-positions. Light-emitting colliders and every emitter
// add their emissive colour by coverage; a shadow-casting collider that does
// not glow occludes (a later collider replaces an earlier one's occlusion).

#define SHADOW_USAGE

// A build without colliders (INJECT_COLLIDERS 0) leaves their loop out:
// llvmpipe runs a loop's body once under a mask even with no trips.
#ifndef INJECT_COLLIDERS
#define INJECT_COLLIDERS 1
#endif
// A build for the layers no emitter reaches (INJECT_EMITTERS 0) leaves their
// loop out and adds inject_zero (0) where the loop would add each emitter's
// colour times a coverage of 0: the same sum at run time.
#ifndef INJECT_EMITTERS
#define INJECT_EMITTERS 1
#endif

layout(binding = 0) uniform sampler3D previous;
layout(binding = 1) uniform sampler3D collider_sampler;
layout(binding = 2) uniform sampler3D animation_sdf_velocity;
layout(binding = 3) uniform sampler3D animation_mask;
layout(binding = 0) uniform writeonly image3D mip;

uniform int level;
uniform float time_in_seconds;
uniform float shapes_shadowing_intensity;
uniform float shadowing_intensity;
uniform float shapes_emissive_intensity;
uniform int layer_offset; // the dispatch's first layer
uniform int layer_end;    // and the layer after its last (it runs in place: no texel twice)
uniform float inject_zero;

#include "shaders/Common/emitter_mask.glinc"
#include "shaders/Common/collider_mask.glinc"

void main() {
    ivec3 i = ivec3(gl_GlobalInvocationID) + ivec3(0, 0, layer_offset);
    if (any(greaterThanEqual(i, imageSize(mip))) || i.z >= layer_end) return;
    vec3 b = vec3(i * (2 << level));

    vec3 extra = vec3(0.0);
    float occlusion = 0.0;
#if INJECT_COLLIDERS
    for (int c = 0; c < min(colliderCount, 8); c++) {
        float lowest = 1e9;
        float weight = 0.0;
        float coverage = 0.0;
        for (int s = 0; s < 8; s++) {
            float w;
            float d = get_collider_mask(b + vec3(s & 1, (s >> 1) & 1, s >> 2) + 0.5, c, w) + 1.0;
            lowest = min(lowest, d);
            weight = max(weight, w);
            if (d < 1.5) coverage += 0.125;
        }
        if (lowest >= 1.5 || weight <= 0.1) continue;
        vec3 emissive = collider[c].collider_emissive;
        if ((collider[c].flags & COLLIDER_FLAG_COLLIDER_EMIT_LIGHT) != 0u)
            extra += emissive * shapes_emissive_intensity * coverage;
        if ((collider[c].flags & COLLIDER_FLAG_SHADOW_CASTER) != 0u && length(emissive) < 0.1) {
            float t = clamp((2.0 - lowest) / 0.5, 0.0, 1.0);
            occlusion = t * t * (3.0 - 2.0 * t) * coverage;
        }
    }
#endif
#if INJECT_EMITTERS
    for (int e = 0; e < min(emitterCount, 8); e++) {
        float coverage = 0.0;
        for (int s = 0; s < 8; s++) {
            float w;
            if (get_emitter_mask_noramp(b + vec3(s & 1, (s >> 1) & 1, s >> 2) + 0.5, e, w) < 1.5) coverage += 0.125;
        }
        extra += emitter[e].emitter_emissive * coverage;
    }
#else
    extra += vec3(inject_zero);
#endif

    vec4 t = texelFetch(previous, i, 0); // this invocation's own texel
    imageStore(mip, i, vec4(max(t.x * shadowing_intensity, occlusion * shapes_shadowing_intensity), t.yzw + extra));
}
