#version 440 core
// A build may set its own work-group shape (see work_group_defines).
#ifndef WORK_GROUP_X
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;
#else
layout(local_size_x = WORK_GROUP_X, local_size_y = WORK_GROUP_Y, local_size_z = WORK_GROUP_Z) in;
#endif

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

#include "shaders/Common/image_reads.glinc"

// Builds with IMAGE_READS read the vorticity and the data on image units 1
// and 2 (formats VORTICITY_FORMAT and DATA_FORMAT). The velocity, which the
// pass writes back in place, stays a fetch: read as an image as well, it
// measured slower.
#if IMAGE_READS
layout(VORTICITY_FORMAT, binding = 1) readonly uniform image3D vorticity_read;
layout(DATA_FORMAT, binding = 2) readonly uniform image3D advection_read;
#endif

vec4 vorticity_at(ivec3 i, ivec3 last) { return GRID_READ(vorticity, clamp(i, ivec3(0), last)); }
float magnitude_at(ivec3 i, ivec3 last) { return vorticity_at(i, last).w; }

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
// before and after it in y, west and east in x (the caller fetches them,
// so that a block of texels reads each once).
void confine_texel(ivec3 i, ivec3 size, vec4 w, float down, float up, float south, float north, float west, float east) {
    if (any(greaterThanEqual(i, size))) return;
    vec3 uvw = (vec3(i) + 0.5) / vec3(size);

    vec3 N = vec3(east - west, north - south, up - down);
    N = ramped(N, w.w);

    float s = length(texture(coarse_velocity_sampler, uvw).xyz);
    if (s > 0.0) s = log2(s + 1.0);
#if CONFINEMENT_MASK_DATA != 0
    vec4 data = GRID_READ(advection, i);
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


// The magnitudes of the four layers from i up (clamped to the grid).
vec4 column_at(ivec3 i, ivec3 last) {
    return vec4(magnitude_at(i, last), magnitude_at(i + ivec3(0, 0, 1), last),
                magnitude_at(i + ivec3(0, 0, 2), last), magnitude_at(i + ivec3(0, 0, 3), last));
}

// The vorticity of the four layers from i up (clamped to the grid).
void fetch_column(ivec3 i, ivec3 last, out vec4 w[4]) {
    for (int k = 0; k < 4; k++) w[k] = vorticity_at(i + ivec3(0, 0, k), last);
}

vec4 magnitudes(vec4 w[4]) { return vec4(w[0].w, w[1].w, w[2].w, w[3].w); }

// Four texels stacked in z from i: w their vorticity, below and above the
// magnitudes under and over them, south, north, west and east those beside
// each in y and x (one component per texel).
void confine_column(ivec3 i, ivec3 size, vec4 w[4], ivec3 last, vec4 south, vec4 north, vec4 west, vec4 east) {
    float below = magnitude_at(i - ivec3(0, 0, 1), last);
    float above = magnitude_at(i + ivec3(0, 0, 4), last);
    confine_texel(i, size, w[0], below, w[1].w, south.x, north.x, west.x, east.x);
    confine_texel(i + ivec3(0, 0, 1), size, w[1], w[0].w, w[2].w, south.y, north.y, west.y, east.y);
    confine_texel(i + ivec3(0, 0, 2), size, w[2], w[1].w, w[3].w, south.z, north.z, west.z, east.z);
    confine_texel(i + ivec3(0, 0, 3), size, w[3], w[2].w, above, south.w, north.w, west.w, east.w);
}

#if Z_RUN == 4
// Four columns of four texels stacked in z, two by two in x and y: the
// vorticity of the layers from one below to one above the run and of the
// columns around it is fetched once.
void confine_invocation(ivec3 invocation) {
    ivec3 i = invocation * ivec3(2, 2, 4);
    ivec3 size = textureSize(vorticity_sampler, 0);
    if (any(greaterThanEqual(i, size))) return;
    ivec3 last = size - 1;
    const ivec3 x1 = ivec3(1, 0, 0), y1 = ivec3(0, 1, 0);
    vec4 a[4], b[4], c[4], d[4]; // at i, i + x, i + y, i + x + y
    fetch_column(i, last, a);
    fetch_column(i + x1, last, b);
    fetch_column(i + y1, last, c);
    fetch_column(i + x1 + y1, last, d);
    vec4 ma = magnitudes(a), mb = magnitudes(b), mc = magnitudes(c), md = magnitudes(d);
    confine_column(i, size, a, last, column_at(i - y1, last), mc, column_at(i - x1, last), mb);
    confine_column(i + x1, size, b, last, column_at(i + x1 - y1, last), md, ma, column_at(i + 2 * x1, last));
    confine_column(i + y1, size, c, last, ma, column_at(i + 2 * y1, last), column_at(i + y1 - x1, last), md);
    confine_column(i + x1 + y1, size, d, last, mb, column_at(i + x1 + 2 * y1, last), mc, column_at(i + 2 * x1 + y1, last));
}
BALANCED_MAIN(confine_invocation)
#else
void confine_invocation(ivec3 invocation) {
    ivec3 i = invocation;
    ivec3 size = textureSize(vorticity_sampler, 0);
    if (any(greaterThanEqual(i, size))) return;
    ivec3 last = size - 1;
    confine_texel(i, size, GRID_READ(vorticity, i), magnitude_at(i - ivec3(0, 0, 1), last),
                  magnitude_at(i + ivec3(0, 0, 1), last),
                  magnitude_at(i - ivec3(0, 1, 0), last),
                  magnitude_at(i + ivec3(0, 1, 0), last),
                  magnitude_at(i - ivec3(1, 0, 0), last),
                  magnitude_at(i + ivec3(1, 0, 0), last));
}
BALANCED_MAIN(confine_invocation)
#endif
