#version 440 core
// A build may set its own work-group shape (see work_group_defines).
#ifndef WORK_GROUP_X
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;
#else
layout(local_size_x = WORK_GROUP_X, local_size_y = WORK_GROUP_Y, local_size_z = WORK_GROUP_Z) in;
#endif

#include "shaders/Common/z_run.glinc"

// The residual r = b - A x of the pressure equation.
//
// The build with RESIDUAL_AFTER_FIRST_SWEEP is for a solution that is 0
// everywhere: it runs the smoother's one sweep from 0 and the residual of
// its result in one pass, from b alone. It stores the sweep into
// `sweep_image` and the residual into `x_image`, as the smoother's pass and
// then this one would: every texel's sweep is worked out with the
// smoother's own operations (the zero solution comes in through the uniform
// `zero`, which keeps the compiler from folding them), so the two come out
// bit for bit the same for a level stored as 32-bit floats.

#ifndef RESIDUAL_AFTER_FIRST_SWEEP
#define RESIDUAL_AFTER_FIRST_SWEEP 0
#endif

#include "shaders/Common/image_reads.glinc"

layout(binding = 0) uniform sampler3D x_sampler;
layout(binding = 1) uniform sampler3D b_sampler;
layout(binding = 0) uniform writeonly image3D x_image;

// Builds with IMAGE_READS read the right-hand side on image unit 2 (format
// B_FORMAT) and the solution on unit 3 (X_FORMAT; not read after the first
// sweep).
#if IMAGE_READS
layout(B_FORMAT, binding = 2) readonly uniform image3D b_read;
#if !RESIDUAL_AFTER_FIRST_SWEEP
layout(X_FORMAT, binding = 3) readonly uniform image3D x_read;
#endif
#endif

uniform ivec3 size;

// In both kernels texels past the grid store nothing (GRID_TEXEL).

#if RESIDUAL_AFTER_FIRST_SWEEP

layout(binding = 1) uniform writeonly image3D sweep_image;

uniform float zero;

// The sweep at texel j: the smoother's (b + neighbour sum) / 6 and its
// weighted mix with the centre, every solution value being 0.
float first_sweep(ivec3 j) {
    float x = (GRID_READ(b, j).x + zero) / 6.0;
    return mix(zero, x, 2.0 / 3.0);
}

// The neighbours' sweeps in the order and with the faces of the smoother's
// neighbour sum.
#define POISSON_READ(j) first_sweep(j)
#else
#define POISSON_READ(j) GRID_READ(x, j).x
#endif
#include "shaders/Common/poisson.glinc"

#if RESIDUAL_AFTER_FIRST_SWEEP

void residual_texel(ivec3 at) {
    const bool inside = all(lessThan(at, size));
    const ivec3 i = GRID_TEXEL(at, size);
    float b = GRID_READ(b, i).x;
    float xC = first_sweep(i);
    float r = b + poisson_neighbour_sum(i, size) - 6.0 * xC;
    if (inside) {
        imageStore(sweep_image, i, vec4(xC, 0.0, 0.0, 0.0));
        imageStore(x_image, i, vec4(r, 0.0, 0.0, 0.0));
    }
}

Z_RUN_MAIN(residual_texel)

#else

void residual_texel(ivec3 at) {
    const bool inside = all(lessThan(at, size));
    const ivec3 i = GRID_TEXEL(at, size);
    float b = GRID_READ(b, i).x;
    float xC = GRID_READ(x, i).x;
    float r = b + poisson_neighbour_sum(i, size) - 6.0 * xC;
    if (inside) imageStore(x_image, i, vec4(r, 0.0, 0.0, 0.0));
}

Z_RUN_MAIN(residual_texel)

#endif
