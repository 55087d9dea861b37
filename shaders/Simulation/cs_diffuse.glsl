#version 440 core
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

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
void middle(vec4 r[6], out vec4 m[4]) {
    for (int k = 0; k < 4; k++) m[k] = r[k + 1];
}

// The stencil of texel k of the run r, the runs w, e, s and n beside it.
Stencil stencil_of(int k, vec4 r[6], vec4 w[4], vec4 e[4], vec4 s[4], vec4 n[4]) {
    return Stencil(r[k + 1], w[k], e[k], s[k], n[k], r[k], r[k + 2]);
}

// Four runs of four texels stacked in z, two by two in x and y: the data and
// the velocity of the layers from one below to one above the runs and of
// the runs around them are fetched once from each input.
void main() {
    ivec3 i = ivec3(gl_GlobalInvocationID) * ivec3(2, 2, 4);
    ivec3 last = textureSize(input_sampler, 0) - 1;
    if (any(greaterThan(i, last))) return;
    ivec3 vlast = textureSize(input_sampler2, 0) - 1;
    const ivec3 x1 = ivec3(1, 0, 0), y1 = ivec3(0, 1, 0);
    // The runs at i, i + x, i + y and i + x + y, and their four texels.
    vec4 da[6], db[6], dc[6], dd[6], va[6], vb[6], vc[6], vd[6];
    fetch_run(0, i, last, da);
    fetch_run(0, i + x1, last, db);
    fetch_run(0, i + y1, last, dc);
    fetch_run(0, i + x1 + y1, last, dd);
    fetch_run(1, i, vlast, va);
    fetch_run(1, i + x1, vlast, vb);
    fetch_run(1, i + y1, vlast, vc);
    fetch_run(1, i + x1 + y1, vlast, vd);
    vec4 ma[4], mb[4], mc[4], md[4], wa[4], wb[4], wc[4], wd[4];
    middle(da, ma), middle(db, mb), middle(dc, mc), middle(dd, md);
    middle(va, wa), middle(vb, wb), middle(vc, wc), middle(vd, wd);
    // The runs beside the block.
    vec4 dw0[4], dw1[4], de0[4], de1[4], ds0[4], ds1[4], dn0[4], dn1[4];
    fetch_side(0, i - x1, last, dw0);
    fetch_side(0, i - x1 + y1, last, dw1);
    fetch_side(0, i + 2 * x1, last, de0);
    fetch_side(0, i + 2 * x1 + y1, last, de1);
    fetch_side(0, i - y1, last, ds0);
    fetch_side(0, i + x1 - y1, last, ds1);
    fetch_side(0, i + 2 * y1, last, dn0);
    fetch_side(0, i + x1 + 2 * y1, last, dn1);
    vec4 vw0[4], vw1[4], ve0[4], ve1[4], vs0[4], vs1[4], vn0[4], vn1[4];
    fetch_side(1, i - x1, vlast, vw0);
    fetch_side(1, i - x1 + y1, vlast, vw1);
    fetch_side(1, i + 2 * x1, vlast, ve0);
    fetch_side(1, i + 2 * x1 + y1, vlast, ve1);
    fetch_side(1, i - y1, vlast, vs0);
    fetch_side(1, i + x1 - y1, vlast, vs1);
    fetch_side(1, i + 2 * y1, vlast, vn0);
    fetch_side(1, i + x1 + 2 * y1, vlast, vn1);
    for (int k = 0; k < 4; k++) {
        ivec3 z = ivec3(0, 0, k);
        diffuse_texel(i + z, stencil_of(k, da, dw0, mb, ds0, mc), stencil_of(k, va, vw0, wb, vs0, wc));
        diffuse_texel(i + x1 + z, stencil_of(k, db, ma, de0, ds1, md), stencil_of(k, vb, wa, ve0, vs1, wd));
        diffuse_texel(i + y1 + z, stencil_of(k, dc, dw1, md, ma, dn0), stencil_of(k, vc, vw1, wd, wa, vn0));
        diffuse_texel(i + x1 + y1 + z, stencil_of(k, dd, mc, de1, mb, dn1), stencil_of(k, vd, wc, ve1, wb, vn1));
    }
}
#else
Stencil stencil_at(int grid, ivec3 i, ivec3 last) {
    return Stencil(grid_read(grid, i), fetch_at(grid, i - ivec3(1, 0, 0), last), fetch_at(grid, i + ivec3(1, 0, 0), last),
                   fetch_at(grid, i - ivec3(0, 1, 0), last), fetch_at(grid, i + ivec3(0, 1, 0), last),
                   fetch_at(grid, i - ivec3(0, 0, 1), last), fetch_at(grid, i + ivec3(0, 0, 1), last));
}

void main() {
    ivec3 i = ivec3(gl_GlobalInvocationID);
    ivec3 last = textureSize(input_sampler, 0) - 1;
    if (any(greaterThan(i, last))) return;
    diffuse_texel(i, stencil_at(0, i, last), stencil_at(1, i, textureSize(input_sampler2, 0) - 1));
}
#endif
