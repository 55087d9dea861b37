#version 440 core
// A build may set its own work-group shape (see work_group_defines).
#ifndef WORK_GROUP_X
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;
#else
layout(local_size_x = WORK_GROUP_X, local_size_y = WORK_GROUP_Y, local_size_z = WORK_GROUP_Z) in;
#endif

#include "shaders/Common/z_run.glinc"

// One diffusion pass: each channel of the data moves `diffusion` of the way
// towards its six-neighbour average, the velocity `viscosity` of the way.
// The outermost layer keeps its value. Diffused data stays between 0 and the
// largest of the texel and its neighbours (an isolated peak keeps its mass);
// the velocity is not clamped.

layout(binding = 0) uniform sampler3D input_sampler;  // data
layout(binding = 1) uniform sampler3D input_sampler2; // velocity
layout(binding = 0) uniform writeonly image3D output_image;
layout(binding = 1) uniform writeonly image3D output_image2;

#include "shaders/Common/image_reads.glinc"

// Builds with IMAGE_READS read the data and the velocity on image units 2
// and 3 (formats DATA_FORMAT and VELOCITY_FORMAT).
#if IMAGE_READS
layout(DATA_FORMAT, binding = 2) readonly uniform image3D data_read;
layout(VELOCITY_FORMAT, binding = 3) readonly uniform image3D velocity_read;
#endif

// Texel j of the data (grid 0) or of the velocity (grid 1).
vec4 grid_read(int grid, ivec3 j) {
#if IMAGE_READS
    return grid == 0 ? imageLoad(data_read, j) : imageLoad(velocity_read, j);
#else
    return grid == 0 ? texelFetch(input_sampler, j, 0) : texelFetch(input_sampler2, j, 0);
#endif
}

// Switches of a build for a pass that diffuses only the data
// (DIFFUSE_VELOCITY 0) or only the velocity (DIFFUSE_DATA 0).
#ifndef DIFFUSE_DATA
#define DIFFUSE_DATA 1
#endif
#ifndef DIFFUSE_VELOCITY
#define DIFFUSE_VELOCITY 1
#endif

uniform vec4 diffusion;
uniform ivec3 lower_bounds;
uniform ivec3 upper_bounds;
uniform bool smoke_diffusion_by_temp;
uniform float smoke_diffusion_by_temp_min;
uniform float smoke_diffusion_by_temp_max;
uniform float viscosity;

// A texel's value and its six neighbours' (-x, +x, -y, +y, -z, +z).
struct Stencil {
    vec4 c, w, e, s, n, d, u;
};

// The pass at texel i with the data d and the velocity v around it (the
// caller fetches them, clamped to the grid, so that a block of texels
// shares them; an edge texel uses only its own value).
void diffuse_texel(ivec3 i, Stencil d, Stencil v) {
    if (any(greaterThanEqual(i, textureSize(input_sampler, 0)))) return;
    bool edge = any(lessThanEqual(i, lower_bounds)) || any(greaterThanEqual(i, upper_bounds));

    if (DIFFUSE_DATA != 0 && any(greaterThanEqual(abs(diffusion), vec4(1e-5)))) {
        vec4 C = d.c;
        vec4 value = max(C, vec4(0.0));
        if (!edge) {
            vec4 average = (d.w + d.e + d.s + d.n + d.d + d.u) / 6.0;
            float w = 1.0;
            if (smoke_diffusion_by_temp) {
                // Hot voxels diffuse their smoke less; none at or above the maximum.
                float range = smoke_diffusion_by_temp_max - smoke_diffusion_by_temp_min;
                float t = range > 0.0 ? clamp((C.y - smoke_diffusion_by_temp_min) / range, 0.0, 1.0)
                                      : (C.y >= smoke_diffusion_by_temp_max ? 1.0 : 0.0);
                w = 1.0 - t;
            }
            vec4 upper = max(C, max(max(max(d.w, d.e), max(d.s, d.n)), max(d.d, d.u)));
            value = clamp(mix(C, average, diffusion * vec4(w, 1.0, 1.0, 1.0)), vec4(0.0), upper);
        }
        imageStore(output_image, i, value);
    }

    if (DIFFUSE_VELOCITY != 0 && abs(viscosity) >= 1e-5) {
        vec4 value = v.c;
        if (!edge) {
            vec4 average = (v.w + v.e + v.s + v.n + v.d + v.u) / 6.0;
            value = mix(v.c, average, viscosity);
        }
        imageStore(output_image2, i, value);
    }
}

vec4 fetch_at(int grid, ivec3 i, ivec3 last) { return grid_read(grid, clamp(i, ivec3(0), last)); }

#if Z_RUN == 4
// The layers from one below to one above a run of four texels from i.
void fetch_run(int grid, ivec3 i, ivec3 last, out vec4 r[6]) {
    for (int k = 0; k < 6; k++) r[k] = fetch_at(grid, i + ivec3(0, 0, k - 1), last);
}
// The four layers of a run beside it.
void fetch_side(int grid, ivec3 i, ivec3 last, out vec4 r[4]) {
    for (int k = 0; k < 4; k++) r[k] = fetch_at(grid, i + ivec3(0, 0, k), last);
}
// A block of two by two runs from i of one grid: the runs at i, i + x,
// i + y and i + x + y with the layers below and above them, and the eight
// runs beside the block (w0 and w1 before it in x, e0 and e1 after it, s and
// n likewise in y).
struct Block {
    vec4 a[6], b[6], c[6], d[6];
    vec4 w0[4], w1[4], e0[4], e1[4], s0[4], s1[4], n0[4], n1[4];
};

Block fetch_block(int grid, ivec3 i, ivec3 last) {
    const ivec3 x1 = ivec3(1, 0, 0), y1 = ivec3(0, 1, 0);
    Block k;
    fetch_run(grid, i, last, k.a), fetch_run(grid, i + x1, last, k.b);
    fetch_run(grid, i + y1, last, k.c), fetch_run(grid, i + x1 + y1, last, k.d);
    fetch_side(grid, i - x1, last, k.w0), fetch_side(grid, i - x1 + y1, last, k.w1);
    fetch_side(grid, i + 2 * x1, last, k.e0), fetch_side(grid, i + 2 * x1 + y1, last, k.e1);
    fetch_side(grid, i - y1, last, k.s0), fetch_side(grid, i + x1 - y1, last, k.s1);
    fetch_side(grid, i + 2 * y1, last, k.n0), fetch_side(grid, i + x1 + 2 * y1, last, k.n1);
    return k;
}

// The stencils of layer z of the block's four runs: each run's neighbours
// in x and y are the runs beside it, in the block or around it.
void block_stencils(Block k, int z, out Stencil a, out Stencil b, out Stencil c, out Stencil d) {
    a = Stencil(k.a[z + 1], k.w0[z], k.b[z + 1], k.s0[z], k.c[z + 1], k.a[z], k.a[z + 2]);
    b = Stencil(k.b[z + 1], k.a[z + 1], k.e0[z], k.s1[z], k.d[z + 1], k.b[z], k.b[z + 2]);
    c = Stencil(k.c[z + 1], k.w1[z], k.d[z + 1], k.a[z + 1], k.n0[z], k.c[z], k.c[z + 2]);
    d = Stencil(k.d[z + 1], k.c[z + 1], k.e1[z], k.b[z + 1], k.n1[z], k.d[z], k.d[z + 2]);
}

// Four runs of four texels stacked in z, two by two in x and y: the data and
// the velocity of the layers from one below to one above the runs and of
// the runs around them are fetched once from each input.
void diffuse_invocation(ivec3 invocation) {
    ivec3 i = invocation * ivec3(2, 2, 4);
    ivec3 last = textureSize(input_sampler, 0) - 1;
    if (any(greaterThan(i, last))) return;
    const Block data = fetch_block(0, i, last), velocity = fetch_block(1, i, textureSize(input_sampler2, 0) - 1);
    const ivec3 x1 = ivec3(1, 0, 0), y1 = ivec3(0, 1, 0);
    for (int k = 0; k < 4; k++) {
        Stencil da, db, dc, dd, va, vb, vc, vd;
        block_stencils(data, k, da, db, dc, dd);
        block_stencils(velocity, k, va, vb, vc, vd);
        ivec3 z = ivec3(0, 0, k);
        diffuse_texel(i + z, da, va);
        diffuse_texel(i + x1 + z, db, vb);
        diffuse_texel(i + y1 + z, dc, vc);
        diffuse_texel(i + x1 + y1 + z, dd, vd);
    }
}
BALANCED_MAIN(diffuse_invocation)
#else
Stencil stencil_at(int grid, ivec3 i, ivec3 last) {
    return Stencil(grid_read(grid, i), fetch_at(grid, i - ivec3(1, 0, 0), last), fetch_at(grid, i + ivec3(1, 0, 0), last),
                   fetch_at(grid, i - ivec3(0, 1, 0), last), fetch_at(grid, i + ivec3(0, 1, 0), last),
                   fetch_at(grid, i - ivec3(0, 0, 1), last), fetch_at(grid, i + ivec3(0, 0, 1), last));
}

void diffuse_invocation(ivec3 invocation) {
    ivec3 i = invocation;
    ivec3 last = textureSize(input_sampler, 0) - 1;
    if (any(greaterThan(i, last))) return;
    diffuse_texel(i, stencil_at(0, i, last), stencil_at(1, i, textureSize(input_sampler2, 0) - 1));
}
BALANCED_MAIN(diffuse_invocation)
#endif
