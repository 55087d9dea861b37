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
//
// With PRESSURE_BLOCK_X (and _Y, _Z, each dividing the level's length on
// its axis) each invocation takes a block of that many cells instead of a
// run. A block keeps its cells in registers, so only the neighbours across
// its faces come from shared memory, and only the cells on a face that
// borders another block go to it: llvmpipe reads and writes shared memory
// one lane at a time, which made those accesses most of the solve. The
// sweep's loop over the block's cells is written out in full
// (PRESSURE_FOR_CELLS), so every register access has a constant index.
// Each cell's sum, its faces and its rounding are the run layout's, so the
// two layouts store the same bits.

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
#ifndef PRESSURE_BLOCK_X
#define PRESSURE_BLOCK_X 0
#endif

#if PRESSURE_BLOCK_X
// The block of cells_per_invocation cells, block_x along x first.
const int block_x = PRESSURE_BLOCK_X, block_y = PRESSURE_BLOCK_Y, block_z = PRESSURE_BLOCK_Z;
const int block_layer = block_x * block_y;
const int cells_per_invocation = block_x * block_y * block_z;
const int blocks_x = PRESSURE_LEVEL_X / block_x, blocks_y = PRESSURE_LEVEL_Y / block_y;
#else
// Each invocation takes a run of cells_per_invocation cells stacked along
// z in one column; the runs of a column follow each other.
const int cells_per_invocation = PRESSURE_RUN;
#endif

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

#if !PRESSURE_BLOCK_X
// Cell c of invocation `first`'s run.
int run_cell(int first, int c) { return first % layer + layer * (first / layer * PRESSURE_RUN + c); }

// Every run is whole when it divides the level's layers (every block is).
#if PRESSURE_BLOCK_X
#define PRESSURE_CELL_LEFT_OUT(n) false
#elif PRESSURE_LEVEL_Z % PRESSURE_RUN == 0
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
#endif

#if PRESSURE_BLOCK_X

// BODY(k) for k = 0 to cells_per_invocation - 1 (at most 64), each k a
// constant: the count's binary digits pick runs of 64, 32, 16, 8, 4, 2 and 1.
#define PRESSURE_CELLS_1(BODY, k) BODY(k)
#define PRESSURE_CELLS_2(BODY, k) PRESSURE_CELLS_1(BODY, k) PRESSURE_CELLS_1(BODY, (k) + 1)
#define PRESSURE_CELLS_4(BODY, k) PRESSURE_CELLS_2(BODY, k) PRESSURE_CELLS_2(BODY, (k) + 2)
#define PRESSURE_CELLS_8(BODY, k) PRESSURE_CELLS_4(BODY, k) PRESSURE_CELLS_4(BODY, (k) + 4)
#define PRESSURE_CELLS_16(BODY, k) PRESSURE_CELLS_8(BODY, k) PRESSURE_CELLS_8(BODY, (k) + 8)
#define PRESSURE_CELLS_32(BODY, k) PRESSURE_CELLS_16(BODY, k) PRESSURE_CELLS_16(BODY, (k) + 16)
#define PRESSURE_BLOCK_CELLS (PRESSURE_BLOCK_X * PRESSURE_BLOCK_Y * PRESSURE_BLOCK_Z)
#if PRESSURE_BLOCK_CELLS & 64
#define PRESSURE_FOR_64(BODY) PRESSURE_CELLS_32(BODY, 0) PRESSURE_CELLS_32(BODY, 32)
#else
#define PRESSURE_FOR_64(BODY)
#endif
#if PRESSURE_BLOCK_CELLS & 32
#define PRESSURE_FOR_32(BODY) PRESSURE_CELLS_32(BODY, (PRESSURE_BLOCK_CELLS & 64))
#else
#define PRESSURE_FOR_32(BODY)
#endif
#if PRESSURE_BLOCK_CELLS & 16
#define PRESSURE_FOR_16(BODY) PRESSURE_CELLS_16(BODY, (PRESSURE_BLOCK_CELLS & 96))
#else
#define PRESSURE_FOR_16(BODY)
#endif
#if PRESSURE_BLOCK_CELLS & 8
#define PRESSURE_FOR_8(BODY) PRESSURE_CELLS_8(BODY, (PRESSURE_BLOCK_CELLS & 112))
#else
#define PRESSURE_FOR_8(BODY)
#endif
#if PRESSURE_BLOCK_CELLS & 4
#define PRESSURE_FOR_4(BODY) PRESSURE_CELLS_4(BODY, (PRESSURE_BLOCK_CELLS & 120))
#else
#define PRESSURE_FOR_4(BODY)
#endif
#if PRESSURE_BLOCK_CELLS & 2
#define PRESSURE_FOR_2(BODY) PRESSURE_CELLS_2(BODY, (PRESSURE_BLOCK_CELLS & 124))
#else
#define PRESSURE_FOR_2(BODY)
#endif
#if PRESSURE_BLOCK_CELLS & 1
#define PRESSURE_FOR_1(BODY) PRESSURE_CELLS_1(BODY, (PRESSURE_BLOCK_CELLS & 126))
#else
#define PRESSURE_FOR_1(BODY)
#endif
#define PRESSURE_FOR_CELLS(BODY)                                                                   \
    PRESSURE_FOR_64(BODY) PRESSURE_FOR_32(BODY) PRESSURE_FOR_16(BODY) PRESSURE_FOR_8(BODY)         \
    PRESSURE_FOR_4(BODY) PRESSURE_FOR_2(BODY) PRESSURE_FOR_1(BODY)

// The invocation's block: its cells' right-hand side, their solution, and
// their solution before the sweep under way (after the last sweep: before
// it).
float block_b[cells_per_invocation], block_own[cells_per_invocation], block_previous[cells_per_invocation];

// The level cell of the first cell of the invocation's block.
int block_first(int invocation) {
    int bx = invocation % blocks_x, by = (invocation / blocks_x) % blocks_y, bz = invocation / (blocks_x * blocks_y);
    return bx * block_x + row * (by * block_y) + layer * (bz * block_z);
}

// Cell k's offsets in its block and level cell.
#define BLOCK_OFFSETS(k)                                                                           \
    const int ox = (k) % block_x, oy = ((k) / block_x) % block_y, oz = (k) / block_layer;          \
    const int n = first + ox + row * oy + layer * oz;

// A neighbour inside the block comes from the registers, one across its
// face from copy `from` (clamped to the level like the run layout's reads).
#define BLOCK_NEIGHBOUR(name, inside, k_there, n_there)                                            \
    float name;                                                                                    \
    if (inside) name = block_previous[k_there];                                                    \
    else name = solution[from][n_there];

// Only cells on a face bordering another block are read from shared memory.
#define BLOCK_ON_SHARED_FACE(ox, oy, oz)                                                           \
    ((blocks_x > 1 && (ox == 0 || ox == block_x - 1)) || (blocks_y > 1 && (oy == 0 || oy == block_y - 1)) || \
     (PRESSURE_LEVEL_Z > block_z && (oz == 0 || oz == block_z - 1)))

#define BLOCK_SWEEP_CELL(k)                                                                        \
    {                                                                                              \
        BLOCK_OFFSETS(k)                                                                           \
        ivec3 i = cell_position(n);                                                                \
        BLOCK_NEIGHBOUR(west, ox > 0, max((k) - 1, 0), max(n - 1, 0))                              \
        BLOCK_NEIGHBOUR(east, ox < block_x - 1, min((k) + 1, cells_per_invocation - 1), min(n + 1, level_cells - 1)) \
        BLOCK_NEIGHBOUR(south, oy > 0, max((k) - block_x, 0), max(n - row, 0))                     \
        BLOCK_NEIGHBOUR(north, oy < block_y - 1, min((k) + block_x, cells_per_invocation - 1),     \
                        min(n + row, level_cells - 1))                                             \
        BLOCK_NEIGHBOUR(down, oz > 0, max((k) - block_layer, 0), max(n - layer, 0))                \
        BLOCK_NEIGHBOUR(up, oz < block_z - 1, min((k) + block_layer, cells_per_invocation - 1),    \
                        min(n + layer, level_cells - 1))                                           \
        float centre = block_previous[k];                                                          \
        float sum = 0.0;                                                                           \
        sum = i.x > 0 ? sum + west : sum;                                                          \
        sum = i.x < level.x - 1 ? sum + east : sum;                                                \
        sum = i.y > 0 ? sum + south : sum;                                                         \
        sum = i.y < level.y - 1 ? sum + north : sum;                                               \
        sum = i.z > 0 ? sum + down : sum;                                                          \
        sum = i.z < level.z - 1 ? sum + up : sum;                                                  \
        float x = (block_b[k] + sum) / 6.0;                                                        \
        block_own[k] = stored(mix(centre, x, 2.0 / 3.0));                                          \
        if (BLOCK_ON_SHARED_FACE(ox, oy, oz)) solution[1 - from][n] = block_own[k];               \
    }

#define BLOCK_KEEP_CELL(k) block_previous[k] = block_own[k];

// One sweep over the block from copy `from` into the other.
void block_sweep(int from, int first) {
    PRESSURE_FOR_CELLS(BLOCK_KEEP_CELL)
    PRESSURE_FOR_CELLS(BLOCK_SWEEP_CELL)
}

#endif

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

#if PRESSURE_BLOCK_X

// Cell k of the block takes its right-hand side and solution from the
// copies that the loading loop filled.
#define BLOCK_TAKE_CELL(k)                                                                         \
    {                                                                                              \
        BLOCK_OFFSETS(k)                                                                           \
        block_b[k] = solution[0][n];                                                               \
        block_own[k] = solution[1][n];                                                             \
    }

// Copy `latest` takes the last sweep's solution, the other the one before it.
#define BLOCK_PUT_CELL(k)                                                                          \
    {                                                                                              \
        BLOCK_OFFSETS(k)                                                                           \
        solution[latest][n] = block_own[k];                                                        \
        solution[1 - latest][n] = block_previous[k];                                               \
    }

void main() {
#if PRESSURE_CYCLE_ABOVE
    cycle_down();
#endif
    const int first = block_first(int(gl_LocalInvocationIndex));
    // The level's grids go through shared memory to the blocks and back in
    // loops, not cell by cell: written out, their image accesses would make
    // the build far slower to compile.
    for (int n = int(gl_LocalInvocationIndex); n < level_cells; n += PRESSURE_GROUP_INVOCATIONS) {
        ivec3 i = cell_position(n);
        solution[0][n] = LEVEL_B_READ(i);
        solution[1][n] = LEVEL_X_READ(i);
    }
    barrier();
    PRESSURE_FOR_CELLS(BLOCK_TAKE_CELL)
    barrier();
    // One written-out sweep in the loop (its copy a variable): each copy of
    // it costs the driver's compiler seconds. The first sweep reads copy 1,
    // which holds the starting solution.
    for (int k = 0; k < iterations; k++) {
        block_sweep((k + 1) & 1, first);
        barrier();
    }
    // The textures' slots: as many single sweeps leave the last one's
    // solution in slot 1 after an odd count, in slot 0 after an even one.
    const int latest = (iterations & 1) != 0 ? 1 : 0;
    PRESSURE_FOR_CELLS(BLOCK_PUT_CELL)
    barrier();
    for (int n = int(gl_LocalInvocationIndex); n < level_cells; n += PRESSURE_GROUP_INVOCATIONS) {
        ivec3 i = cell_position(n);
        imageStore(solution_0, i, vec4(solution[0][n], 0.0, 0.0, 0.0));
        imageStore(solution_1, i, vec4(solution[1][n], 0.0, 0.0, 0.0));
    }
#if PRESSURE_CYCLE_ABOVE
    cycle_up();
#endif
}

#else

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

#endif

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
