#version 440 core
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

#include "shaders/Common/z_run.glinc"

// One weighted-Jacobi sweep (weight 2/3) of A x = b, A = 6 x - neighbours.
//
// The build with PRESSURE_SOLVE_IN_GROUP runs `iterations` sweeps in one
// dispatch of a single work group, for a level of at most 16 cells per axis
// (the coarsest level of the V-cycle; each invocation takes the cells at its
// own position plus 8 on any axis the level needs). The sweeps trade the solution between
// the level's two textures as images, read back after a barrier, so every
// sweep reads exactly what a sweep of its own dispatch would (the storage
// format rounds it the same way): the textures end as after as many single
// sweeps, without a dispatch per sweep. PRESSURE_IMAGE_FORMAT is the
// level's format (r16f, r32f).

#include "shaders/Common/poisson.glinc"

#ifndef PRESSURE_SOLVE_IN_GROUP
#define PRESSURE_SOLVE_IN_GROUP 0
#endif

uniform ivec3 size;

#if PRESSURE_SOLVE_IN_GROUP

layout(binding = 1) uniform sampler3D b_sampler;
// Slot 0 and slot 1 of the level's chain.
layout(PRESSURE_IMAGE_FORMAT, binding = 1) coherent uniform image3D solution_0;
layout(PRESSURE_IMAGE_FORMAT, binding = 2) coherent uniform image3D solution_1;

uniform int iterations;

float read_solution(bool second, ivec3 i) { return second ? imageLoad(solution_1, i).x : imageLoad(solution_0, i).x; }

void main() {
    ivec3 first = ivec3(gl_LocalInvocationID);
    ivec3 group = ivec3(gl_WorkGroupSize);
    // Cells per invocation on each axis, the same for the whole group.
    ivec3 cells = (size + group - 1) / group;
    for (int k = 0; k < iterations; k++) {
        bool from_second = (k & 1) != 0;
        for (int cz = 0; cz < cells.z; cz++)
            for (int cy = 0; cy < cells.y; cy++)
                for (int cx = 0; cx < cells.x; cx++) {
                    ivec3 i = first + group * ivec3(cx, cy, cz);
                    if (!all(lessThan(i, size))) continue;
                    // The neighbours in the order and with the faces of poisson_neighbour_sum.
                    float sum = 0.0;
                    if (i.x > 0) sum += read_solution(from_second, i - ivec3(1, 0, 0));
                    if (i.x < size.x - 1) sum += read_solution(from_second, i + ivec3(1, 0, 0));
                    if (i.y > 0) sum += read_solution(from_second, i - ivec3(0, 1, 0));
                    if (i.y < size.y - 1) sum += read_solution(from_second, i + ivec3(0, 1, 0));
                    if (i.z > 0) sum += read_solution(from_second, i - ivec3(0, 0, 1));
                    if (i.z < size.z - 1) sum += read_solution(from_second, i + ivec3(0, 0, 1));
                    float x = (texelFetch(b_sampler, i, 0).x + sum) / 6.0;
                    vec4 v = vec4(mix(read_solution(from_second, i), x, 2.0 / 3.0), 0.0, 0.0, 0.0);
                    if (from_second) imageStore(solution_0, i, v);
                    else imageStore(solution_1, i, v);
                }
        memoryBarrierImage();
        barrier();
    }
}

#else

layout(binding = 0) uniform sampler3D x_sampler;
layout(binding = 1) uniform sampler3D b_sampler;
layout(binding = 0) uniform writeonly image3D x_image;

void sweep_texel(ivec3 i) {
    if (any(greaterThanEqual(i, size))) return;
    float b = texelFetch(b_sampler, i, 0).x;
    float xC = texelFetch(x_sampler, i, 0).x;
    float x = (b + poisson_neighbour_sum(x_sampler, i, size)) / 6.0;
    imageStore(x_image, i, vec4(mix(xC, x, 2.0 / 3.0), 0.0, 0.0, 0.0));
}

Z_RUN_MAIN(sweep_texel)

#endif
