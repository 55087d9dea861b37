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

#ifndef PRESSURE_CYCLE_ABOVE
#define PRESSURE_CYCLE_ABOVE 0
#endif

#if PRESSURE_CYCLE_ABOVE
// The build with PRESSURE_CYCLE_ABOVE runs, in the same dispatch, the part
// of the V-cycle around the coarsest level as well: the restriction of the
// residual of the level two above the coarsest (the fine level) onto the
// level just above it (the upper level), the upper level's pre-smoothing
// sweeps and residual, its restriction onto the coarsest level, the solve,
// the prolongation of the solve onto the upper level and its post-smoothing
// sweeps. Each step works out every texel with the expressions and reads of
// its own pass (cs_restrict_2x2x2, the sweep and cs_residual above and
// below, cs_prolongate_single), stores it into the same texture in the same
// format, and a barrier follows it, so the textures end as after the
// separate passes. The upper level's grids are images of formats
// PRESSURE_UPPER_FORMAT (solution) and PRESSURE_UPPER_B_FORMAT (right-hand
// side), the coarsest level's PRESSURE_LEVEL_FORMAT and
// PRESSURE_LEVEL_B_FORMAT.
layout(binding = 0) uniform sampler3D fine_residual_sampler;  // the fine level's residual
layout(binding = 1) uniform sampler3D upper_residual_sampler; // the upper level's slot 0
layout(binding = 2) uniform sampler3D coarse_solution_sampler; // the coarsest level's slot 0 after the solve
layout(PRESSURE_LEVEL_FORMAT, binding = 0) coherent uniform image3D solution_0;
layout(PRESSURE_LEVEL_FORMAT, binding = 1) coherent uniform image3D solution_1;
layout(PRESSURE_LEVEL_B_FORMAT, binding = 2) coherent uniform image3D coarse_b;
layout(PRESSURE_UPPER_B_FORMAT, binding = 3) coherent uniform image3D upper_b;
// The upper level's slots 0 and 1 as the solve finds them (after the
// pre-smoothing's rotations).
layout(PRESSURE_UPPER_FORMAT, binding = 4) coherent uniform image3D upper_x_0;
layout(PRESSURE_UPPER_FORMAT, binding = 5) coherent uniform image3D upper_x_1;

uniform ivec3 upper_size;
uniform vec3 fine_mul, upper_mul; // 1 / size of the fine and the upper level per axis
uniform float scale;
uniform int pre_sweeps, post_sweeps;
#else
layout(binding = 0) uniform sampler3D x_sampler; // slot 0 of the level
layout(binding = 1) uniform sampler3D b_sampler;
// Slot 0 and slot 1 of the level's chain.
layout(binding = 0) uniform writeonly image3D solution_0;
layout(binding = 1) uniform writeonly image3D solution_1;
#endif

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

#if PRESSURE_CYCLE_ABOVE

// The upper level's cells are shared out over the group in turn: cell n
// goes to invocation n % PRESSURE_GROUP_INVOCATIONS.
int upper_cells() { return upper_size.x * upper_size.y * upper_size.z; }

ivec3 upper_position(int n) {
    return ivec3(n % upper_size.x, (n / upper_size.x) % upper_size.y, n / (upper_size.x * upper_size.y));
}

// Every step's stores reach the group's later reads, images and samplers.
void step_done() {
    memoryBarrierImage();
    barrier();
}

// poisson_neighbour_sum on the upper level's slot `image`.
#define UPPER_NEIGHBOUR_SUM(image, i, sum)                                                         \
    float sum = 0.0;                                                                               \
    if (i.x > 0) sum += imageLoad(image, i - ivec3(1, 0, 0)).x;                                    \
    if (i.x < upper_size.x - 1) sum += imageLoad(image, i + ivec3(1, 0, 0)).x;                     \
    if (i.y > 0) sum += imageLoad(image, i - ivec3(0, 1, 0)).x;                                    \
    if (i.y < upper_size.y - 1) sum += imageLoad(image, i + ivec3(0, 1, 0)).x;                     \
    if (i.z > 0) sum += imageLoad(image, i - ivec3(0, 0, 1)).x;                                    \
    if (i.z < upper_size.z - 1) sum += imageLoad(image, i + ivec3(0, 0, 1)).x;

// One sweep on the upper level from slot image `from` into slot image `to`.
#define UPPER_SWEEP(name, from, to)                                                                \
    void name() {                                                                                  \
        for (int n = int(gl_LocalInvocationIndex); n < upper_cells(); n += PRESSURE_GROUP_INVOCATIONS) { \
            ivec3 i = upper_position(n);                                                           \
            float b = imageLoad(upper_b, i).x;                                                     \
            float xC = imageLoad(from, i).x;                                                       \
            UPPER_NEIGHBOUR_SUM(from, i, sum)                                                      \
            float x = (b + sum) / 6.0;                                                             \
            imageStore(to, i, vec4(mix(xC, x, 2.0 / 3.0), 0.0, 0.0, 0.0));                         \
        }                                                                                          \
    }
UPPER_SWEEP(upper_sweep_from_0, upper_x_0, upper_x_1)
UPPER_SWEEP(upper_sweep_from_1, upper_x_1, upper_x_0)

void upper_store(int slot, ivec3 i, float v) {
    if (slot == 0) imageStore(upper_x_0, i, vec4(v, 0.0, 0.0, 0.0));
    else imageStore(upper_x_1, i, vec4(v, 0.0, 0.0, 0.0));
}

// cs_restrict_2x2x2's sum at coarse texel j of a grid of 1 / `mul` texels.
float restricted(sampler3D fine, vec3 mul, ivec3 j) {
    vec3 c = mul * vec3(2 * j + 1);
    float sum = 0.0;
    for (int g = 0; g < 2; g++)
        for (int b = 0; b < 2; b++)
            for (int a = 0; a < 2; a++) sum += texture(fine, c + mul * vec3(a, b, g)).x;
    return sum / 8.0 * 4.0;
}

// `count` sweeps on the upper level starting from slot `from`, each into
// the other slot.
void upper_sweeps(int from, int count) {
    for (int k = 0; k < count; k++) {
        if (from == 0) upper_sweep_from_0();
        else upper_sweep_from_1();
        step_done();
        from = 1 - from;
    }
}

// Down to the coarsest level: its right-hand side into coarse_b, its
// initial guess into solution_0, which the solve then reads.
void cycle_down() {
    // The restriction writes the slot that the pre-smoothing's rotations
    // turn into slot (pre_sweeps + 1) % 2; the sweeps then end in slot 1.
    const int start = (pre_sweeps + 1) & 1;
    for (int n = int(gl_LocalInvocationIndex); n < upper_cells(); n += PRESSURE_GROUP_INVOCATIONS) {
        ivec3 j = upper_position(n);
        float sum = restricted(fine_residual_sampler, fine_mul, j);
        imageStore(upper_b, j, vec4(sum, 0.0, 0.0, 0.0));
        upper_store(start, j, scale * sum);
    }
    step_done();
    upper_sweeps(start, pre_sweeps);
    // The residual of slot 1 into slot 0.
    for (int n = int(gl_LocalInvocationIndex); n < upper_cells(); n += PRESSURE_GROUP_INVOCATIONS) {
        ivec3 i = upper_position(n);
        float b = imageLoad(upper_b, i).x;
        float xC = imageLoad(upper_x_1, i).x;
        UPPER_NEIGHBOUR_SUM(upper_x_1, i, sum)
        float r = b + sum - 6.0 * xC;
        imageStore(upper_x_0, i, vec4(r, 0.0, 0.0, 0.0));
    }
    step_done();
    for (int n = int(gl_LocalInvocationIndex); n < level_cells; n += PRESSURE_GROUP_INVOCATIONS) {
        ivec3 j = cell_position(n);
        float sum = restricted(upper_residual_sampler, upper_mul, j);
        imageStore(coarse_b, j, vec4(sum, 0.0, 0.0, 0.0));
        imageStore(solution_0, j, vec4(scale * sum, 0.0, 0.0, 0.0));
    }
    step_done();
}

// Up from the solve, whose slots the group has stored: the correction into
// the upper level's slot 1 in place, then the post-smoothing from there.
void cycle_up() {
    step_done();
    for (int n = int(gl_LocalInvocationIndex); n < upper_cells(); n += PRESSURE_GROUP_INVOCATIONS) {
        ivec3 i = upper_position(n);
        float e = texture(coarse_solution_sampler, vec3(i) / vec3(max(upper_size - 1, ivec3(1)))).x;
        float x = imageLoad(upper_x_1, i).x;
        imageStore(upper_x_1, i, vec4(x + e, 0.0, 0.0, 0.0));
    }
    step_done();
    upper_sweeps(1, post_sweeps);
}

#define LEVEL_B_READ(i) imageLoad(coarse_b, i).x
#define LEVEL_X_READ(i) imageLoad(solution_0, i).x
#else
#define LEVEL_B_READ(i) texelFetch(b_sampler, i, 0).x
#define LEVEL_X_READ(i) texelFetch(x_sampler, i, 0).x
#endif

void main() {
#if PRESSURE_CYCLE_ABOVE
    cycle_down();
#endif
    const int first = int(gl_LocalInvocationIndex);
    float b[cells_per_invocation], own[cells_per_invocation];
    for (int c = 0; c < cells_per_invocation; c++) {
        int n = run_cell(first, c);
        if (PRESSURE_CELL_LEFT_OUT(n)) break;
        ivec3 i = cell_position(n);
        b[c] = LEVEL_B_READ(i);
        float x = LEVEL_X_READ(i);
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
#if PRESSURE_CYCLE_ABOVE
    cycle_up();
#endif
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
