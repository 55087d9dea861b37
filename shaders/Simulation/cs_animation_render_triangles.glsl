#version 440 core
layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

// Scatters each triangle into the voxels: a number of surface points
// proportional to its area (5 per square voxel, at least one) on a
// low-discrepancy sequence, each storing the triangle's average velocity and
// mask at its voxel, with a weight of 1 + 1/64 less the point's distance from
// the voxel centre / 64. A triangle that would need more than `sample_limit`
// points is skipped and counted, unless the limit is lifted; even then no
// triangle takes more than `sample_cap` points (a larger one is sampled more
// sparsely). Triangles with a corner that is not a finite number are dropped.

#include "shaders/Common/unroll.glinc"
#include "shaders/Simulation/Includes/animation.glinc"

layout(std430, binding = BUFFER_BINDING_ANIMATION_VERTEX_DATA_TRANSFORMED) readonly buffer Transformed {
    vec4 transformed[];
};
layout(binding = 0) uniform writeonly image3D sdf_velocity_image;
layout(binding = 1) uniform writeonly image3D mask_image;
layout(binding = 2, r32ui) uniform coherent uimage1D limited_triangles;

uniform int triangle_count;
uniform float to_voxel_scale;
uniform vec3 to_voxel_offset;
uniform vec3 voxel_size; // voxels per axis of the domain
uniform bool no_scale_limit;
uniform int sample_limit;
uniform int sample_cap;

#define SAMPLES_PER_ROUND 32

bool finite3(vec3 v) { return !any(isnan(v)) && !any(isinf(v)); }

// Sample i of n at (u, v) on the sequence (fract(0.7548776662466927 i),
// fract(0.5698402909980532 i)), folded into the triangle k1 + u e1 + v e2;
// then (u, v) steps to the next sample. Accumulated, so that large i keep
// their precision.
void scatter_sample(inout float u, inout float v, int i, int n, vec3 k1, vec3 e1, vec3 e2, vec3 velocity, vec4 mask) {
    if (i < n) {
        float a = u, b = v;
        if (a + b > 1.0) {
            a = 1.0 - a;
            b = 1.0 - b;
        }
        vec3 p = k1 + a * e1 + b * e2;
        vec3 cell = floor(p);
        if (all(greaterThanEqual(cell, vec3(0.0))) && all(lessThan(cell, voxel_size))) {
            ivec3 voxel = ivec3(cell);
            imageStore(mask_image, voxel, mask);
            imageStore(sdf_velocity_image, voxel, vec4(velocity, 1.0 + 1.0 / 64.0 - length(fract(p) - 0.5) / 64.0));
        }
    }
    u = fract(u + 0.7548776662466927);
    v = fract(v + 0.5698402909980532);
}

#define SCATTER_SAMPLE(j) scatter_sample(u, v, first + (j), n, k1, e1, e2, velocity, mask);

void main() {
    int t = int(gl_GlobalInvocationID.x);
    int r = 3 * t * ANIMATION_RECORD_SIZE;
    if (t >= triangle_count || r + 3 * ANIMATION_RECORD_SIZE > transformed.length()) return;
    const int s = ANIMATION_RECORD_SIZE;
    vec3 k1 = (transformed[r].xyz + to_voxel_offset) * to_voxel_scale;
    vec3 k2 = (transformed[r + s].xyz + to_voxel_offset) * to_voxel_scale;
    vec3 k3 = (transformed[r + 2 * s].xyz + to_voxel_offset) * to_voxel_scale;
    if (!finite3(k1) || !finite3(k2) || !finite3(k3)) return;

    vec3 lo = max(round(min(min(k1, k2), k3)) - 0.5, vec3(0.0));
    vec3 hi = min(round(max(max(k1, k2), k3)) + 0.5, voxel_size);
    if (any(lessThan(hi, vec3(0.0))) || any(greaterThanEqual(lo, voxel_size))) return;

    vec3 velocity = (transformed[r + 1].xyz + transformed[r + s + 1].xyz + transformed[r + 2 * s + 1].xyz) * 0.333;
    vec4 mask = (transformed[r + 2] + transformed[r + s + 2] + transformed[r + 2 * s + 2]) * 0.333;

    // Heron's formula on the side lengths in voxels.
    float a = length(k2 - k1), b = length(k3 - k2), c = length(k1 - k3);
    float h = (a + b + c) * 0.5;
    float area = sqrt(max(h * (h - a) * (h - b) * (h - c), 0.0));
    float samples = floor(area * 5.0);
    if (!(samples >= 1.0)) samples = 1.0; // also a NaN area
    if (samples > float(sample_limit) && !no_scale_limit) {
        imageAtomicAdd(limited_triangles, 0, 1u);
        return;
    }
    int n = int(min(samples, float(sample_cap)));

    // Some drivers end a loop after 65535 iterations in all, so each round
    // of the loop takes 32 samples.
    float u = 0.0, v = 0.0;
    vec3 e1 = k2 - k1, e2 = k3 - k1;
    for (int first = 0; first < n; first += SAMPLES_PER_ROUND) {
        PP_REPEAT(32, SCATTER_SAMPLE)
    }
}
