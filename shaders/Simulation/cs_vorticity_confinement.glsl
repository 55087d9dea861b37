#version 440 core
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

// Vorticity confinement: pushes the velocity along cross(N, w), N being the
// normalised gradient of the curl's magnitude, scaled by a mask of speed,
// temperature, smoke and a constant; optionally the same on the quarter-
// resolution grid for large swirls. The velocity's w becomes |curl|.

layout(binding = 0) uniform sampler3D vorticity_sampler;        // curl of Velocity (xyz, |w|)
layout(binding = 1) uniform sampler3D velocity_sampler;
layout(binding = 2) uniform sampler3D advection_sampler;        // smoke, temperature, ...
layout(binding = 3) uniform sampler3D coarse_vorticity_sampler;
layout(binding = 4) uniform sampler3D coarse_velocity_sampler;
layout(binding = 0) uniform writeonly image3D velocity_image;

uniform float vorticity;
uniform float vorticity_velocity;
uniform float vorticity_temperature;
uniform float vorticity_smoke;
uniform float vorticity_constant;
uniform float large_vorticity;
uniform float vorticity_ramp; // 1 / ramp; above 1000 the ramp is off

// A build for a frame without large swirls defines CONFINEMENT_LARGE as 0
// (llvmpipe would run their seven filtered samples for every voxel); one
// whose temperature and smoke masks are 0 defines CONFINEMENT_MASK_DATA as
// 0 and reads no data (their terms add a zero to a non-negative speed term).
#ifndef CONFINEMENT_LARGE
#define CONFINEMENT_LARGE 1
#endif
#ifndef CONFINEMENT_MASK_DATA
#define CONFINEMENT_MASK_DATA 1
#endif

#include "shaders/Common/z_run.glinc"

float magnitude_at(sampler3D s, ivec3 i, ivec3 last) { return texelFetch(s, clamp(i, ivec3(0), last), 0).w; }

vec3 ramped(vec3 N, float w) {
    N = N / (length(N) + 1e-6);
    if (vorticity_ramp <= 1000.0) {
        float r = min(w * vorticity_ramp, 1.0);
        N *= r * r * r;
    }
    return N;
}

// The confinement at texel i of a grid of `size`, w being its vorticity,
// down and up the magnitudes below and above it, south and north those
// before and after it in y (the caller fetches them, so that a run of
// texels reads each once).
void confine_texel(ivec3 i, ivec3 size, vec4 w, float down, float up, float south, float north) {
    if (any(greaterThanEqual(i, size))) return;
    ivec3 last = size - 1;
    vec3 uvw = (vec3(i) + 0.5) / vec3(size);

    vec3 N = vec3(magnitude_at(vorticity_sampler, i + ivec3(1, 0, 0), last) - magnitude_at(vorticity_sampler, i - ivec3(1, 0, 0), last),
                  north - south, up - down);
    N = ramped(N, w.w);

    float s = length(texture(coarse_velocity_sampler, uvw).xyz);
    if (s > 0.0) s = log2(s + 1.0);
#if CONFINEMENT_MASK_DATA != 0
    vec4 data = texelFetch(advection_sampler, i, 0);
    float mask = vorticity_velocity * s + vorticity_temperature * data.y * 0.00025 + vorticity_smoke * data.x +
                 vorticity_constant;
#else
    float mask = vorticity_velocity * s + vorticity_constant;
#endif

    vec3 base = cross(N, w.xyz);
    vec3 large = vec3(0.0);
    if (CONFINEMENT_LARGE != 0 && large_vorticity > 0.0) {
        vec3 coarse = vec3(textureSize(coarse_vorticity_sampler, 0));
        vec3 l = floor(uvw * coarse + 0.5);
        vec3 sub = vec3(i % 4) * 0.25 + 0.125;
        vec3 Nl = vec3(texture(coarse_vorticity_sampler, (l + vec3(1, 0, 0) + sub) / coarse).w -
                           texture(coarse_vorticity_sampler, (l - vec3(1, 0, 0) + sub) / coarse).w,
                       texture(coarse_vorticity_sampler, (l + vec3(0, 1, 0) + sub) / coarse).w -
                           texture(coarse_vorticity_sampler, (l - vec3(0, 1, 0) + sub) / coarse).w,
                       texture(coarse_vorticity_sampler, (l + vec3(0, 0, 1) + sub) / coarse).w -
                           texture(coarse_vorticity_sampler, (l - vec3(0, 0, 1) + sub) / coarse).w);
        vec4 sampled = texture(vorticity_sampler, uvw);
        large = cross(ramped(Nl, sampled.w), sampled.xyz);
    }

    float inside = all(greaterThan(i, ivec3(0))) ? 1.0 : 0.0;
    vec4 v = texelFetch(velocity_sampler, i, 0);
    v.xyz += inside * mask * (vorticity * base + large_vorticity * large);
    imageStore(velocity_image, i, vec4(v.xyz, w.w));
}

vec4 vorticity_at(ivec3 i, ivec3 last) { return texelFetch(vorticity_sampler, clamp(i, ivec3(0), last), 0); }

// The magnitudes of the four layers from i up (clamped to the grid).
vec4 column_at(ivec3 i, ivec3 last) {
    return vec4(magnitude_at(vorticity_sampler, i, last), magnitude_at(vorticity_sampler, i + ivec3(0, 0, 1), last),
                magnitude_at(vorticity_sampler, i + ivec3(0, 0, 2), last), magnitude_at(vorticity_sampler, i + ivec3(0, 0, 3), last));
}

// Four texels stacked in z from i: w0 to w3 their vorticity, below and above
// the magnitudes under and over them, south and north those beside each in
// y (one component per texel).
void confine_column(ivec3 i, ivec3 size, vec4 w0, vec4 w1, vec4 w2, vec4 w3, float below, float above, vec4 south,
                    vec4 north) {
    confine_texel(i, size, w0, below, w1.w, south.x, north.x);
    confine_texel(i + ivec3(0, 0, 1), size, w1, w0.w, w2.w, south.y, north.y);
    confine_texel(i + ivec3(0, 0, 2), size, w2, w1.w, w3.w, south.z, north.z);
    confine_texel(i + ivec3(0, 0, 3), size, w3, w2.w, above, south.w, north.w);
}

#if Z_RUN == 4
// Two columns of four texels stacked in z, side by side in y: the
// vorticity of the layers from one below to one above the run and of the
// rows beside it is fetched once.
void main() {
    ivec3 i = ivec3(gl_GlobalInvocationID) * ivec3(1, 2, 4);
    ivec3 size = textureSize(vorticity_sampler, 0);
    if (any(greaterThanEqual(i, size))) return;
    ivec3 last = size - 1;
    ivec3 j = i + ivec3(0, 1, 0);
    vec4 a0 = texelFetch(vorticity_sampler, i, 0);
    vec4 a1 = vorticity_at(i + ivec3(0, 0, 1), last);
    vec4 a2 = vorticity_at(i + ivec3(0, 0, 2), last);
    vec4 a3 = vorticity_at(i + ivec3(0, 0, 3), last);
    vec4 b0 = vorticity_at(j, last);
    vec4 b1 = vorticity_at(j + ivec3(0, 0, 1), last);
    vec4 b2 = vorticity_at(j + ivec3(0, 0, 2), last);
    vec4 b3 = vorticity_at(j + ivec3(0, 0, 3), last);
    vec4 a = vec4(a0.w, a1.w, a2.w, a3.w), b = vec4(b0.w, b1.w, b2.w, b3.w);
    confine_column(i, size, a0, a1, a2, a3, magnitude_at(vorticity_sampler, i - ivec3(0, 0, 1), last),
                   magnitude_at(vorticity_sampler, i + ivec3(0, 0, 4), last), column_at(i - ivec3(0, 1, 0), last), b);
    confine_column(j, size, b0, b1, b2, b3, magnitude_at(vorticity_sampler, j - ivec3(0, 0, 1), last),
                   magnitude_at(vorticity_sampler, j + ivec3(0, 0, 4), last), a, column_at(j + ivec3(0, 1, 0), last));
}
#else
void main() {
    ivec3 i = ivec3(gl_GlobalInvocationID);
    ivec3 size = textureSize(vorticity_sampler, 0);
    if (any(greaterThanEqual(i, size))) return;
    ivec3 last = size - 1;
    confine_texel(i, size, texelFetch(vorticity_sampler, i, 0), magnitude_at(vorticity_sampler, i - ivec3(0, 0, 1), last),
                  magnitude_at(vorticity_sampler, i + ivec3(0, 0, 1), last),
                  magnitude_at(vorticity_sampler, i - ivec3(0, 1, 0), last),
                  magnitude_at(vorticity_sampler, i + ivec3(0, 1, 0), last));
}
#endif
