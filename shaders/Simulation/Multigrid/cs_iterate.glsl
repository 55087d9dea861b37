#version 440 core

#ifndef PRESSURE_SOLVE_IN_GROUP
#define PRESSURE_SOLVE_IN_GROUP 0
#endif

#if PRESSURE_SOLVE_IN_GROUP
layout(local_size_x = PRESSURE_GROUP_INVOCATIONS) in;
#elif defined(BALANCED_TILES)
// The sweeps keep 8 x 8 x 8 groups unless balanced (see balanced.glinc).
layout(local_size_x = WORK_GROUP_X, local_size_y = WORK_GROUP_Y, local_size_z = WORK_GROUP_Z) in;
#else
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;
#endif

#include "shaders/Common/z_run.glinc"

// One weighted-Jacobi sweep (weight 2/3) of A x = b, A = 6 x - neighbours.
//
// The build with PRESSURE_SOLVE_IN_GROUP runs `iterations` sweeps in one
// dispatch of a single work group of PRESSURE_GROUP_INVOCATIONS, for a level
// of PRESSURE_LEVEL_X x PRESSURE_LEVEL_Y x PRESSURE_LEVEL_Z cells (the
// coarsest level of the V-cycle) that fits twice in shared memory. The
// sweeps trade the solution between two copies of the level in shared
// memory, each invocation taking a run of PRESSURE_RUN cells stacked along z
// (whose neighbours along z inside the run stay in its registers), one
// barrier per sweep. With PRESSURE_ROUND_HALF every stored value is
// rounded to half precision as the level's R16F texture rounds it, so every
// sweep reads exactly what a sweep of its own dispatch would; at the end the
// two copies go to the level's two textures, which then hold what as many
// single sweeps leave in them.

uniform ivec3 size;

#include "shaders/Common/image_reads.glinc"

// Builds with IMAGE_READS read the solution and the right-hand side on
// image units 1 and 2 (formats X_FORMAT and B_FORMAT).
#if IMAGE_READS && !PRESSURE_SOLVE_IN_GROUP
layout(X_FORMAT, binding = 1) readonly uniform image3D x_read;
layout(B_FORMAT, binding = 2) readonly uniform image3D b_read;
#endif

#if PRESSURE_SOLVE_IN_GROUP

layout(binding = 0) uniform sampler3D x_sampler; // slot 0 of the level
layout(binding = 1) uniform sampler3D b_sampler;
// Slot 0 and slot 1 of the level's chain.
layout(binding = 0) uniform writeonly image3D solution_0;
layout(binding = 1) uniform writeonly image3D solution_1;

uniform int iterations;

const ivec3 level = ivec3(PRESSURE_LEVEL_X, PRESSURE_LEVEL_Y, PRESSURE_LEVEL_Z);
const int level_cells = PRESSURE_LEVEL_X * PRESSURE_LEVEL_Y * PRESSURE_LEVEL_Z;
const int row = PRESSURE_LEVEL_X, layer = PRESSURE_LEVEL_X * PRESSURE_LEVEL_Y;
// Each invocation takes a run of cells_per_invocation cells stacked along
// z in one column; the runs of a column follow each other.
const int cells_per_invocation = PRESSURE_RUN;

shared float solution[2][level_cells];

// What the level's texture gives back for v. llvmpipe stores R16F texels
// rounded toward zero (packHalf2x16 rounds to nearest), so that is written
// out: finite values past the largest half keep that one; values below the
// smallest normal half become multiples of 2^-24.
float stored(float v) {
#if PRESSURE_ROUND_HALF
    uint bits = floatBitsToUint(v);
    uint magnitude = bits & 0x7FFFFFFFu;
    uint sign_bit = bits & 0x80000000u;
    if (magnitude >= 0x7F800000u) return v;                                      // infinity, NaN
    if (magnitude >= 0x477FE000u) return uintBitsToFloat(sign_bit | 0x477FE000u); // 65504
    if (magnitude >= 0x38800000u) return uintBitsToFloat(bits & 0xFFFFE000u);     // 2^-14 and up
    float steps = floor(uintBitsToFloat(magnitude) * 16777216.0);
    return uintBitsToFloat(sign_bit | floatBitsToUint(steps * (1.0 / 16777216.0)));
#else
    return v;
#endif
}

ivec3 cell_position(int n) { return ivec3(n % row, (n / row) % PRESSURE_LEVEL_Y, n / layer); }

// Cell c of invocation `first`'s run.
int run_cell(int first, int c) { return first % layer + layer * (first / layer * PRESSURE_RUN + c); }

// Every run is whole when it divides the level's layers.
#if PRESSURE_LEVEL_Z % PRESSURE_RUN == 0
#define PRESSURE_CELL_LEFT_OUT(n) false
#else
#define PRESSURE_CELL_LEFT_OUT(n) ((n) >= level_cells)
#endif

// One sweep over the invocation's cells from copy `from` into the other;
// `own` holds the cells' solution, which only this invocation writes.
void sweep(int from, int first, float b[cells_per_invocation], inout float own[cells_per_invocation]) {
    // The run's solution before this sweep: its cells' neighbours along z.
    const float previous[cells_per_invocation] = own;
    for (int c = 0; c < cells_per_invocation; c++) {
        int n = run_cell(first, c);
        if (PRESSURE_CELL_LEFT_OUT(n)) break;
        ivec3 i = cell_position(n);
        // Every read stays inside the level; a neighbour beyond a face is
        // left out of the sum, in the order and with the faces of
        // poisson_neighbour_sum.
        float west = solution[from][max(n - 1, 0)];
        float east = solution[from][min(n + 1, level_cells - 1)];
        float south = solution[from][max(n - row, 0)];
        float north = solution[from][min(n + row, level_cells - 1)];
        float down = c > 0 ? previous[max(c - 1, 0)] : solution[from][max(n - layer, 0)];
        float up = c + 1 < cells_per_invocation ? previous[min(c + 1, cells_per_invocation - 1)]
                                                : solution[from][min(n + layer, level_cells - 1)];
        float centre = previous[c];
        float sum = 0.0;
        sum = i.x > 0 ? sum + west : sum;
        sum = i.x < level.x - 1 ? sum + east : sum;
        sum = i.y > 0 ? sum + south : sum;
        sum = i.y < level.y - 1 ? sum + north : sum;
        sum = i.z > 0 ? sum + down : sum;
        sum = i.z < level.z - 1 ? sum + up : sum;
        float x = (b[c] + sum) / 6.0;
        own[c] = stored(mix(centre, x, 2.0 / 3.0));
        solution[1 - from][n] = own[c];
    }
}

void main() {
    const int first = int(gl_LocalInvocationIndex);
    float b[cells_per_invocation], own[cells_per_invocation];
    for (int c = 0; c < cells_per_invocation; c++) {
        int n = run_cell(first, c);
        if (PRESSURE_CELL_LEFT_OUT(n)) break;
        ivec3 i = cell_position(n);
        b[c] = texelFetch(b_sampler, i, 0).x;
        float x = texelFetch(x_sampler, i, 0).x;
        own[c] = x;
        solution[0][n] = x;
        solution[1][n] = x;
    }
    barrier();
    // Two sweeps a turn, so each reads a fixed copy.
    for (int k = 0; k + 1 < iterations; k += 2) {
        sweep(0, first, b, own);
        barrier();
        sweep(1, first, b, own);
        barrier();
    }
    if ((iterations & 1) != 0) {
        sweep(0, first, b, own);
        barrier();
    }
    // Slot j of the chain takes copy j: the last sweep's result and the one
    // before it (the starting solution after a single sweep).
    for (int c = 0; c < cells_per_invocation; c++) {
        int n = run_cell(first, c);
        if (PRESSURE_CELL_LEFT_OUT(n)) break;
        ivec3 i = cell_position(n);
        imageStore(solution_0, i, vec4(solution[0][n], 0.0, 0.0, 0.0));
        imageStore(solution_1, i, vec4(solution[1][n], 0.0, 0.0, 0.0));
    }
}

#else

layout(binding = 0) uniform sampler3D x_sampler;
layout(binding = 1) uniform sampler3D b_sampler;
layout(binding = 0) uniform writeonly image3D x_image;

#define POISSON_READ(j) GRID_READ(x, j).x
#include "shaders/Common/poisson.glinc"

// Texels past the grid store nothing (GRID_TEXEL).
void sweep_texel(ivec3 at) {
    const bool inside = all(lessThan(at, size));
    const ivec3 i = GRID_TEXEL(at, size);
    float b = GRID_READ(b, i).x;
    float xC = GRID_READ(x, i).x;
    float x = (b + poisson_neighbour_sum(i, size)) / 6.0;
    if (inside) imageStore(x_image, i, vec4(mix(xC, x, 2.0 / 3.0), 0.0, 0.0, 0.0));
}

Z_RUN_MAIN(sweep_texel)

#endif
