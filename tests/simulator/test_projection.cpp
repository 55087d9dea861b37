// The diffusion and pressure-projection passes on the GL harness: the
// V-cycle against its CPU reference, the divergence an approximate solve
// leaves against an exact solve, the kernels' face rules, diffusion's mass
// and bounds, and the wall handling of the gradient.

#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <tuple>
#include <vector>

#include "base/half.h"
#include "base/random.h"
#include "projection_reference.h"
#include "simulator/shader.h"
#include "simulator/simulator_run_parts.h"
#include "simulator/shader_programs.h"
#include "simulator/step_variants.h"
#include "simulator_gl_fixture.h"

namespace {

using namespace simulator;
using namespace simulator_test;

using Projection = Simulator_Gl_Test;

// [SECTION] Texture helpers

void size_domain(Simulator_Context& c, std::array<int64_t, 3> num_voxels) {
    c.settings.num_voxels = num_voxels;
    resize_volume_textures(c);
}

void size_domain(Simulator_Context& c, int64_t n) { size_domain(c, {n, n, n}); }

std::array<int32_t, 3> chain_size(Simulator_Context& c, Texture_Name name) {
    const auto& s = c.textures[size_t(name)].size;
    return {int32_t(s[0]), int32_t(s[1]), int32_t(s[2])};
}

// Uploads a scalar grid into slot 0 of a one-channel chain (R16F or R32F).
void upload_scalar(Simulator_Context& c, Texture_Name name, const Grid& g) {
    if (c.textures[size_t(name)].type == Texture_Type::Float) {
        set_texture_data(c.textures, name, 0, g.nx, g.ny, g.nz, g.v.data());
        return;
    }
    std::vector<uint16_t> h(g.v.size());
    for (size_t i = 0; i < h.size(); i++) h[i] = base::f32_to_f16(g.v[i]);
    set_texture_data(c.textures, name, 0, g.nx, g.ny, g.nz, h.data());
}

Grid read_scalar(Simulator_Context& c, Texture_Name name) {
    auto s = chain_size(c, name);
    Grid g(s[0], s[1], s[2]);
    get_texture_data(c.textures, name, {reinterpret_cast<uint8_t*>(g.v.data()), g.v.size() * 4}, Texture_Format::R,
                     Texture_Type::Float);
    return g;
}

// Four channels per voxel, read from / written to an RGBA16F chain.
std::vector<float> read_rgba(Simulator_Context& c, Texture_Name name) {
    auto s = chain_size(c, name);
    std::vector<float> v(size_t(s[0]) * s[1] * s[2] * 4);
    get_texture_data(c.textures, name, {reinterpret_cast<uint8_t*>(v.data()), v.size() * 4}, Texture_Format::RGBA,
                     Texture_Type::Float);
    return v;
}

void upload_rgba(Simulator_Context& c, Texture_Name name, const std::vector<float>& v) {
    auto s = chain_size(c, name);
    std::vector<uint16_t> h(v.size());
    for (size_t i = 0; i < h.size(); i++) h[i] = base::f32_to_f16(v[i]);
    set_texture_data(c.textures, name, 0, s[0], s[1], s[2], h.data());
}

void upload_velocity(Simulator_Context& c, const Velocity_Grid& v) {
    std::vector<float> rgba(v.x.v.size() * 4);
    for (size_t i = 0; i < v.x.v.size(); i++) {
        rgba[4 * i + 0] = v.x.v[i];
        rgba[4 * i + 1] = v.y.v[i];
        rgba[4 * i + 2] = v.z.v[i];
        rgba[4 * i + 3] = 1;
    }
    upload_rgba(c, Texture_Name::Velocity, rgba);
}

// Values uniform in [-scale, scale).
Grid random_grid(int32_t nx, int32_t ny, int32_t nz, uint64_t seed, double scale = 1) {
    base::Pcg32 g;
    base::pcg32_seed(g, seed, 3);
    Grid out(nx, ny, nz);
    for (float& f : out.v) f = float((base::pcg32_next_f64(g) * 2 - 1) * scale);
    return out;
}

Grid random_grid(int32_t n, uint64_t seed) { return random_grid(n, n, n, seed); }

Grid smooth_grid(int32_t n) {
    Grid out(n, n, n);
    const double k = 2 * M_PI / n;
    for (int32_t z = 0; z < n; z++)
        for (int32_t y = 0; y < n; y++)
            for (int32_t x = 0; x < n; x++)
                out.at(x, y, z) = float(std::sin(k * (x + 0.5)) * std::sin(k * (y + 0.5)) * std::cos(0.5 * k * (z + 0.5)));
    return out;
}

Multigrid_Settings v_cycle_settings(int64_t n) {
    Multigrid_Settings s;
    s.num_voxels = {n, n, n};
    s.max_depth = 4;
    s.pre_smooth_iterations = 1;
    s.post_smooth_iterations = 1;
    s.solver_iterations = 8;
    return s;
}

// [SECTION] Multigrid

TEST_F(Projection, VCycleFollowsTheCpuReferenceAndCatchesAWrongRestriction) {
    Simulator_Context& c = ctx();
    // Relative agreement of the residual norms, cycle by cycle: the GPU's
    // trilinear weights and rounding order differ slightly from the CPU's.
    const double tolerance = 0.01;
    struct Case {
        int64_t num_voxels;
        int64_t depth;
        bool smooth;
    };
    const Case cases[] = {{32, 2, false}, {32, 2, true}, {64, 3, false}, {64, 3, true}};
    for (const Case& cs : cases) {
        SCOPED_TRACE(testing::Message() << cs.num_voxels << (cs.smooth ? " smooth" : " random"));
        size_domain(c, cs.num_voxels);
        const int32_t n = int32_t(cs.num_voxels - 1);
        ASSERT_EQ(chain_size(c, Texture_Name::Pressure)[0], n);
        Multigrid_Settings settings = v_cycle_settings(cs.num_voxels);
        ASSERT_EQ(multigrid_depth(settings.num_voxels, settings.max_depth), cs.depth);

        Grid b = cs.smooth ? smooth_grid(n) : random_grid(n, uint64_t(cs.num_voxels));
        Reference_Multigrid good = make_reference(b, cs.depth);
        Reference_Multigrid wrong = make_reference(b, cs.depth);
        good.solve_iterations = wrong.solve_iterations = settings.solver_iterations;
        wrong.restriction_scale = 1;
        const Grid& stored_b = good.b[0];
        upload_scalar(c, Texture_Name::Divergence, stored_b);
        do_set_value(c, Texture_Name::Pressure, 0, 0.0f);

        double previous = norm(stored_b);
        double worst = 0, wrong_gap = 0;
        for (int64_t cycle = 0; cycle < 5; cycle++) {
            do_multigrid(c, settings, cycle);
            reference_v_cycle(good);
            reference_v_cycle(wrong);
            double gpu = norm(residual(read_scalar(c, Texture_Name::Pressure), stored_b));
            double ref = norm(residual(good.x[0], stored_b));
            double bad = norm(residual(wrong.x[0], stored_b));
            SCOPED_TRACE(testing::Message() << "cycle " << cycle << ": gpu " << gpu << " reference " << ref
                                            << " wrong restriction " << bad);
            EXPECT_LT(gpu, previous); // the residual falls every cycle
            previous = gpu;
            worst = std::max(worst, std::abs(gpu - ref) / ref);
            if (cycle < 3) wrong_gap = std::max(wrong_gap, std::abs(gpu - bad) / bad);
        }
        EXPECT_LT(worst, tolerance);
        EXPECT_GT(wrong_gap, 3 * tolerance); // ×1 instead of ×4 shows by cycle 3
    }
}

// The coarsest level's sweeps run in one dispatch of one work group when
// the level fits twice in shared memory; they must give what one dispatch
// per sweep gives, bit for bit, for half-precision coarse levels (whose
// rounding the build writes out, tiny values included) and the
// single-precision pressure itself.
TEST_F(Projection, OneGroupCoarseSolveMatchesOneDispatchPerSweep) {
    Simulator_Context& c = ctx();
    GLint shared_bytes = 0;
    glGetIntegerv(GL_MAX_COMPUTE_SHARED_MEMORY_SIZE, &shared_bytes);
    struct Case {
        std::array<int64_t, 3> num_voxels;
        int64_t max_depth;
        int64_t solves;
        double scale; // of the right-hand side
    };
    const Case cases[] = {
        {{32, 32, 32}, 4, 100, 1},    // 7 x 7 x 7 half-precision level, cells left over in the group
        {{32, 32, 32}, 1, 7, 1},      // 15 x 15 x 15
        {{64, 64, 64}, 2, 9, 1},      // an odd number of sweeps
        {{33, 33, 65}, 2, 100, 1},    // 8 x 8 x 16, the shipped project's coarsest level
        {{41, 49, 33}, 2, 12, 1},     // 10 x 12 x 8: every axis its own length
        {{33, 33, 65}, 2, 100, 1e-5}, // values below the smallest normal half
        {{33, 33, 65}, 2, 1, 1},      // one sweep: the other slot keeps the restriction's guess
        {{9, 9, 9}, 0, 13, 1},        // the 32-bit pressure itself
        {{7, 7, 7}, 0, 100, 1},
        {{13, 13, 13}, 0, 100, 1},
        {{17, 17, 17}, 0, 13, 1},     // 16 x 16 x 16: 32 KiB in two copies
        {{18, 18, 18}, 0, 5, 1},      // past 32 KiB the loop, where that is the limit
    };
    for (const Case& k : cases) {
        const auto& nv = k.num_voxels;
        SCOPED_TRACE(testing::Message() << nv[0] << " x " << nv[1] << " x " << nv[2] << " voxels, depth " << k.max_depth
                                        << ", " << k.solves << " sweeps, scale " << k.scale);
        size_domain(c, nv);
        Multigrid_Settings settings = v_cycle_settings(nv[0]);
        settings.num_voxels = nv;
        settings.max_depth = k.max_depth;
        settings.solver_iterations = k.solves;
        const auto n = chain_size(c, Texture_Name::Pressure);
        const Grid b = random_grid(n[0], n[1], n[2], uint64_t(nv[0] + nv[2] + k.solves), k.scale);
        // The group's invocations, for the last solve in one group.
        int32_t invocations = 0;
        auto solve = [&](bool one_group, bool blocks) {
            c.program_variants = one_group;
            c.coarse_solve_in_blocks = blocks;
            upload_scalar(c, Texture_Name::Divergence, b);
            do_set_value(c, Texture_Name::Pressure, 0, 0.0f);
            for (int64_t cycle = 0; cycle < 2; cycle++) do_multigrid(c, settings, cycle);
            c.program_variants = true;
            c.coarse_solve_in_blocks = true;
            invocations = c.programs[size_t(Program_Type::Pressure)].local_size[0];
            const size_t depth = size_t(multigrid_depth(settings.num_voxels, settings.max_depth));
            return std::make_pair(read_scalar(c, Texture_Name::Pressure), read_scalar(c, multigrid_x[depth]));
        };
        const auto sweeps = solve(false, false);
        // The group's cells in runs along z, then in blocks.
        const auto runs = solve(true, false);
        const int32_t run_invocations = invocations;
        const auto blocks = solve(true, true);
        // Without coarse levels nothing runs after the solve: its build stays,
        // the one-group build (a row of invocations) when the level fits, the
        // sweeps of stacked texels (8 x 8 x 8 groups) past it. A group of
        // blocks has fewer invocations than one of runs.
        if (k.max_depth == 0) {
            const int64_t cells = (nv[0] - 1) * (nv[1] - 1) * (nv[2] - 1);
            const bool fits = cells * 8 <= shared_bytes;
            const Program& pressure = c.programs[size_t(Program_Type::Pressure)];
            EXPECT_NE(pressure.variant_key, 0u);
            EXPECT_EQ(pressure.local_size[1] == 1, fits);
            if (fits) {
                EXPECT_LT(invocations, run_invocations) << "no blocks";
            }
        }
        for (const auto* grouped : {&runs, &blocks}) {
            SCOPED_TRACE(grouped == &runs ? "runs" : "blocks");
            EXPECT_TRUE(sweeps.first.v == grouped->first.v);
            EXPECT_TRUE(sweeps.second.v == grouped->second.v) << "coarsest level";
        }
        EXPECT_GT(norm(sweeps.first), 0.0);
    }
}

// The part of the V-cycle around the coarsest level runs in the coarse
// solve's one dispatch where the level above it is small: every level's
// solution and right-hand side must end as the passes leave them, bit for
// bit, for any smoothing counts, with 4 + pre + post fewer dispatches a
// cycle; a level above past the limit, or a solve long enough for the
// driver's loop cap, keeps the passes.
TEST_F(Projection, CoarseCycleInOneGroupMatchesItsPassesBitForBit) {
    Simulator_Context& c = ctx();
    struct Case {
        std::array<int64_t, 3> num_voxels;
        int64_t max_depth, pre_smooth, post_smooth, solves;
        bool in_group;
        bool blocks = true; // the solve's cells in blocks, not runs
    };
    const Case cases[] = {
        {{32, 32, 32}, 4, 1, 1, 100, true}, // 15 x 15 x 15 over 7 x 7 x 7
        {{32, 32, 32}, 4, 1, 1, 100, true, false},
        {{33, 33, 65}, 2, 2, 0, 9, true},   // 16 x 16 x 32: the most cells above
        {{33, 33, 65}, 2, 1, 1, 100, true, false},
        {{41, 49, 33}, 2, 0, 3, 1, true},   // 20 x 24 x 16 over 10 x 12 x 8, one sweep of the solve
        {{64, 96, 80}, 4, 1, 1, 100, true}, // three levels of passes above
        {{40, 40, 64}, 4, 1, 1, 100, false}, // 19 x 19 x 31 above: past the limit
        // More loop trips than the build may run: a run's cells loop in
        // every sweep, a block's are written out.
        {{32, 32, 32}, 4, 1, 1, 3500, false, false},
        {{32, 32, 32}, 4, 1, 1, 3500, true},
        {{32, 32, 32}, 4, 1, 1, 9000, false},
    };
    for (const Case& k : cases) {
        const auto& nv = k.num_voxels;
        SCOPED_TRACE(testing::Message() << nv[0] << " x " << nv[1] << " x " << nv[2] << " voxels, " << k.pre_smooth
                                        << " + " << k.post_smooth << " smoothing sweeps, " << k.solves << " solves, "
                                        << (k.blocks ? "blocks" : "runs"));
        size_domain(c, nv);
        Multigrid_Settings settings = v_cycle_settings(nv[0]);
        settings.num_voxels = nv;
        settings.max_depth = k.max_depth;
        settings.pre_smooth_iterations = k.pre_smooth;
        settings.post_smooth_iterations = k.post_smooth;
        settings.solver_iterations = k.solves;
        const size_t depth = size_t(multigrid_depth(settings.num_voxels, settings.max_depth));
        ASSERT_GE(depth, 2u);
        const auto n = chain_size(c, Texture_Name::Pressure);
        const Grid b = random_grid(n[0], n[1], n[2], uint64_t(nv[0] * 3 + nv[1] + k.solves));
        constexpr int64_t cycles = 2;
        auto solve = [&](bool in_group) {
            c.coarse_cycle_in_one_group = in_group;
            c.coarse_solve_in_blocks = k.blocks;
            upload_scalar(c, Texture_Name::Divergence, b);
            do_set_value(c, Texture_Name::Pressure, 0, 0.0f);
            settings.pressure_start = Pressure_Start::Cleared;
            std::vector<Program_Type> trace;
            c.dispatch_trace = &trace;
            for (int64_t cycle = 0; cycle < cycles; cycle++) do_multigrid(c, settings, cycle);
            c.dispatch_trace = nullptr;
            c.coarse_cycle_in_one_group = true;
            c.coarse_solve_in_blocks = true;
            std::vector<Grid> levels;
            for (size_t l = 0; l <= depth; l++) {
                levels.push_back(read_scalar(c, multigrid_x[l]));
                levels.push_back(read_scalar(c, multigrid_b[l]));
            }
            return std::make_pair(levels, trace.size());
        };
        const auto passes = solve(false);
        const auto grouped = solve(true);
        const int64_t saved = k.in_group ? cycles * (4 + k.pre_smooth + k.post_smooth) : 0;
        EXPECT_EQ(int64_t(passes.second - grouped.second), saved) << "dispatches";
        for (size_t i = 0; i < passes.first.size(); i++)
            EXPECT_TRUE(passes.first[i].v == grouped.first[i].v) << "level " << i / 2 << (i % 2 ? " b" : " x");
        EXPECT_GT(norm(grouped.first[0]), 0.0);
    }
}

// The V-cycle's passes in their builds, in rows or balanced (each grid
// pass taking its tiles from the counter, the restrictions among them),
// end where the general programs do, bit for bit, on every level.
TEST_F(Projection, VCyclePassesInRowsOrBalancedMatchTheGeneralPrograms) {
    Simulator_Context& c = ctx();
    const std::array<int64_t, 3> nv = {64, 96, 80}; // three levels of passes above the one-group cycle
    size_domain(c, nv);
    Multigrid_Settings settings = v_cycle_settings(nv[0]);
    settings.num_voxels = nv;
    const size_t depth = size_t(multigrid_depth(settings.num_voxels, settings.max_depth));
    ASSERT_GE(depth, 3u);
    const auto n = chain_size(c, Texture_Name::Pressure);
    const Grid b = random_grid(n[0], n[1], n[2], 29);
    const int32_t threads = c.balanced_threads;
    const int64_t smallest = c.balanced_min_invocations;
    auto solve = [&](bool builds, bool balanced) {
        c.program_variants = builds;
        c.balanced_threads = balanced ? 3 : 0;
        c.balanced_min_invocations = balanced ? 0 : smallest;
        upload_scalar(c, Texture_Name::Divergence, b);
        do_set_value(c, Texture_Name::Pressure, 0, 0.0f);
        settings.pressure_start = Pressure_Start::Cleared;
        for (int64_t cycle = 0; cycle < 2; cycle++) do_multigrid(c, settings, cycle);
        const bool restriction_balanced =
            c.programs[size_t(Program_Type::Restrict_2x2x2)].uniforms.contains("balanced_invocations");
        c.program_variants = true;
        c.balanced_threads = threads;
        c.balanced_min_invocations = smallest;
        EXPECT_EQ(restriction_balanced, builds && balanced) << "the restriction's build";
        std::vector<Grid> levels;
        for (size_t l = 0; l <= depth; l++) {
            levels.push_back(read_scalar(c, multigrid_x[l]));
            levels.push_back(read_scalar(c, multigrid_b[l]));
        }
        return levels;
    };
    const auto general = solve(false, false);
    EXPECT_GT(norm(general[0]), 0.0);
    for (bool balanced : {false, true}) {
        SCOPED_TRACE(balanced ? "balanced" : "rows");
        const auto built = solve(true, balanced);
        for (size_t i = 0; i < general.size(); i++)
            EXPECT_TRUE(general[i].v == built[i].v) << "level " << i / 2 << (i % 2 ? " b" : " x");
    }
}

// After the step clears the pressure, the first cycle runs its first
// sweep and the residual after it as one pass from the right-hand side
// alone; the cycles must end where the two passes leave them, bit for bit,
// and the pass must stand in for the sweep only where it may. Left to clear
// the pressure itself, the cycle skips the clear where that pass writes
// both slots and ends in the same place.
TEST_F(Projection, FirstSweepAndResidualFromAClearedPressureMatchTheirTwoPasses) {
    Simulator_Context& c = ctx();
    struct Case {
        int64_t num_voxels;
        int64_t max_depth;
        int64_t pre_smooth;
        bool fused; // the first cycle's level-0 sweep is left to the residual's pass
    };
    const Case cases[] = {{32, 4, 1, true}, {20, 1, 1, true}, {32, 4, 2, false}, {32, 0, 1, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.num_voxels << " voxels, depth " << k.max_depth << ", " << k.pre_smooth
                                        << " pre-smoothing sweeps");
        size_domain(c, k.num_voxels);
        const int32_t n = int32_t(k.num_voxels - 1);
        Multigrid_Settings settings = v_cycle_settings(k.num_voxels);
        settings.max_depth = k.max_depth;
        settings.pre_smooth_iterations = k.pre_smooth;
        const Grid b = random_grid(n, uint64_t(k.num_voxels * 7 + k.pre_smooth));
        std::vector<Program_Type> trace;
        enum class Start { Cleared_Unsaid, Cleared, Left_To_The_Cycle };
        auto solve = [&](Start start, int64_t cycles) {
            upload_scalar(c, Texture_Name::Divergence, b);
            // Left to the cycle, both slots hold a stale solution the cycle
            // must not see.
            const float stale = start == Start::Left_To_The_Cycle ? 0.25f : 0.0f;
            do_set_value(c, Texture_Name::Pressure, 0, stale);
            do_set_value(c, Texture_Name::Pressure, 1, stale);
            settings.pressure_start = start == Start::Cleared             ? Pressure_Start::Cleared
                                      : start == Start::Left_To_The_Cycle ? Pressure_Start::Cleared_By_First_Cycle
                                                                          : Pressure_Start::As_It_Is;
            trace.clear();
            c.dispatch_trace = &trace;
            for (int64_t cycle = 0; cycle < cycles; cycle++) do_multigrid(c, settings, cycle);
            c.dispatch_trace = nullptr;
            settings.pressure_start = Pressure_Start::As_It_Is;
            return std::make_tuple(read_scalar(c, Texture_Name::Pressure),
                                   std::count(trace.begin(), trace.end(), Program_Type::Pressure),
                                   std::count(trace.begin(), trace.end(), Program_Type::Init));
        };
        for (int64_t cycles : {1, 2}) {
            SCOPED_TRACE(testing::Message() << cycles << " cycles");
            const auto two_passes = solve(Start::Cleared_Unsaid, cycles);
            const auto one_pass = solve(Start::Cleared, cycles);
            const auto left = solve(Start::Left_To_The_Cycle, cycles);
            EXPECT_TRUE(std::get<0>(two_passes).v == std::get<0>(one_pass).v);
            EXPECT_TRUE(std::get<0>(two_passes).v == std::get<0>(left).v) << "the cycle clearing the pressure";
            EXPECT_GT(norm(std::get<0>(one_pass)), 0.0);
            EXPECT_EQ(std::get<1>(two_passes) - std::get<1>(one_pass), k.fused ? 1 : 0) << "sweep dispatches";
            // The clear runs only where the first pass reads the pressure.
            EXPECT_EQ(std::get<2>(left) - std::get<2>(one_pass), k.fused ? 0 : 1) << "clears";
        }
    }
}

// On grids where the builds take blocks of two by two runs (odd columns and
// rows and a partial run left over here), the divergence, the cycles' sweeps
// and residuals and the gradient with closed faces must give what the
// general programs give, bit for bit.
TEST_F(Projection, BuildsOnGridsOfBlocksOfRunsMatchTheGeneralProgramsBitForBit) {
    Simulator_Context& c = ctx();
    size_domain(c, {66, 64, 67});
    const auto n = chain_size(c, Texture_Name::Pressure);
    ASSERT_TRUE(z_run_blocks_pay({n[0], n[1], n[2]}));
    Multigrid_Settings settings = v_cycle_settings(66);
    settings.num_voxels = {66, 64, 67};
    settings.max_depth = 2;
    const size_t texels = size_t(n[0]) * n[1] * n[2];
    std::vector<float> velocity(texels * 4);
    const Grid vx = random_grid(n[0], n[1], n[2], 11), vy = random_grid(n[0], n[1], n[2], 12),
               vz = random_grid(n[0], n[1], n[2], 13), extra = random_grid(n[0], n[1], n[2], 14, 0.1);
    for (size_t i = 0; i < texels; i++) {
        velocity[4 * i + 0] = vx.v[i];
        velocity[4 * i + 1] = vy.v[i];
        velocity[4 * i + 2] = vz.v[i];
        velocity[4 * i + 3] = 1;
    }
    auto project = [&](bool builds) {
        c.program_variants = builds;
        upload_rgba(c, Texture_Name::Velocity, velocity);
        upload_scalar(c, Texture_Name::Extra_Divergence, extra);
        do_divergence(c);
        do_set_value(c, Texture_Name::Pressure, 0, 0.0f);
        settings.pressure_start = Pressure_Start::Cleared;
        for (int64_t cycle = 0; cycle < 2; cycle++) do_multigrid(c, settings, cycle);
        do_gradient(c, {.blocking_ground = blocking_ground_bits(true, false, false, true, false, true)});
        c.program_variants = true;
        return std::make_tuple(read_scalar(c, Texture_Name::Divergence), read_scalar(c, Texture_Name::Pressure),
                               read_rgba(c, Texture_Name::Velocity));
    };
    const auto general = project(false);
    EXPECT_EQ(c.programs[size_t(Program_Type::Pressure)].variant_key, 0u);
    const auto built = project(true);
    EXPECT_NE(c.programs[size_t(Program_Type::Pressure)].variant_key, 0u);
    EXPECT_TRUE(std::get<0>(general).v == std::get<0>(built).v) << "divergence";
    EXPECT_TRUE(std::get<1>(general).v == std::get<1>(built).v) << "pressure";
    EXPECT_TRUE(std::get<2>(general) == std::get<2>(built)) << "velocity";
    EXPECT_GT(norm(std::get<1>(built)), 0.0);
}

TEST_F(Projection, DivergenceAfterFiveCyclesIsNearAnExactSolve) {
    Simulator_Context& c = ctx();
    const int64_t num_voxels = 64;
    size_domain(c, num_voxels);
    const int32_t n = int32_t(num_voxels - 1);
    for (int wavelength : {8, 16, 32}) {
        SCOPED_TRACE(testing::Message() << "wavelength " << wavelength);
        const double k = 2 * M_PI / wavelength;
        Velocity_Grid v{Grid(n, n, n), Grid(n, n, n), Grid(n, n, n)};
        for (int32_t z = 0; z < n; z++)
            for (int32_t y = 0; y < n; y++)
                for (int32_t x = 0; x < n; x++) {
                    v.x.at(x, y, z) = float(0.5 * std::sin(k * x) * std::cos(k * y));
                    v.y.at(x, y, z) = float(0.5 * std::sin(k * y) * std::cos(k * z));
                    v.z.at(x, y, z) = float(0.5 * std::sin(k * z) * std::cos(k * x));
                }
        for (Grid* g : {&v.x, &v.y, &v.z}) round_to_half(*g);

        // The exact solve on the same discretisation.
        Grid b = divergence(v);
        round_to_half(b);
        const double initial = norm(b);
        Velocity_Grid exact = v;
        subtract_gradient(exact, exact_solve(b));
        const double exact_ratio = norm(divergence(exact)) / initial;

        upload_velocity(c, v);
        do_set_value(c, Texture_Name::Extra_Divergence, 0, 0.0f);
        do_divergence(c);
        Grid gpu_b = read_scalar(c, Texture_Name::Divergence);
        EXPECT_NEAR(norm(gpu_b), initial, 1e-3 * initial);
        do_set_value(c, Texture_Name::Pressure, 0, 0.0f);
        for (int64_t cycle = 0; cycle < 5; cycle++) do_multigrid(c, v_cycle_settings(num_voxels), cycle);
        do_gradient(c, {});
        do_divergence(c);
        const double gpu_ratio = norm(read_scalar(c, Texture_Name::Divergence)) / initial;
        RecordProperty("wavelength_" + std::to_string(wavelength),
                       std::to_string(gpu_ratio) + " vs exact " + std::to_string(exact_ratio));
        EXPECT_LT(gpu_ratio, 1.3 * exact_ratio) << "exact solve leaves " << exact_ratio;
        EXPECT_LT(exact_ratio, 0.2); // the collocated grid keeps some divergence
    }
}

// [SECTION] Kernels

TEST_F(Projection, DivergenceFacesAndSources) {
    Simulator_Context& c = ctx();
    size_domain(c, 16);
    const int32_t n = 15;
    // A uniform field has no divergence, faces included; the sources add in.
    Velocity_Grid uniform{Grid(n, n, n, 0.75f), Grid(n, n, n, -0.5f), Grid(n, n, n, 0.25f)};
    upload_velocity(c, uniform);
    Grid extra(n, n, n);
    extra.at(3, 4, 5) = 2.5f;
    upload_scalar(c, Texture_Name::Extra_Divergence, extra);
    do_divergence(c);
    Grid d = read_scalar(c, Texture_Name::Divergence);
    EXPECT_EQ(d.at(3, 4, 5), 2.5f);
    d.at(3, 4, 5) = 0;
    EXPECT_EQ(norm(d), 0.0);

    // Any field: the kernel matches the CPU divergence (half-float storage).
    Velocity_Grid v{random_grid(n, 1), random_grid(n, 2), random_grid(n, 3)};
    for (Grid* g : {&v.x, &v.y, &v.z}) round_to_half(*g);
    upload_velocity(c, v);
    do_set_value(c, Texture_Name::Extra_Divergence, 0, 0.0f);
    do_divergence(c);
    Grid gpu = read_scalar(c, Texture_Name::Divergence);
    Grid cpu = divergence(v);
    double worst = 0;
    for (size_t i = 0; i < cpu.v.size(); i++) worst = std::max(worst, double(std::abs(gpu.v[i] - cpu.v[i])));
    EXPECT_LT(worst, 2e-3);
}

TEST_F(Projection, GradientSubtractsHalfTheCentralDifference) {
    Simulator_Context& c = ctx();
    size_domain(c, 16);
    const int32_t n = 15;
    Grid p(n, n, n);
    for (int32_t z = 0; z < n; z++)
        for (int32_t y = 0; y < n; y++)
            for (int32_t x = 0; x < n; x++) p.at(x, y, z) = float(2 * x + z);
    upload_scalar(c, Texture_Name::Pressure, p);
    std::vector<float> v(size_t(n) * n * n * 4, 0.0f);
    for (size_t i = 0; i < v.size(); i += 4) v[i + 3] = 0.5f;
    upload_rgba(c, Texture_Name::Velocity, v);
    do_gradient(c, {});
    std::vector<float> out = read_rgba(c, Texture_Name::Velocity);
    auto at = [&](int32_t x, int32_t y, int32_t z, int k) { return out[(p.index(x, y, z)) * 4 + k]; };
    EXPECT_EQ(at(5, 5, 5, 0), -2.0f);
    EXPECT_EQ(at(5, 5, 5, 2), -1.0f);
    EXPECT_EQ(at(5, 5, 5, 1), 0.0f);
    EXPECT_EQ(at(5, 5, 5, 3), 0.5f); // w passes through without colliders
    // Pressure 0 beyond the faces: at x = 0, (p(1) - 0) / 2; at the last x, (0 - p(n - 2)) / 2.
    EXPECT_EQ(at(0, 5, 0, 0), -0.5f * 2.0f);
    EXPECT_EQ(at(n - 1, 5, 0, 0), 0.5f * float(2 * (n - 2)));
}

TEST_F(Projection, ClosedFloorTurnsDownwardFlowAlongIt) {
    Simulator_Context& c = ctx();
    size_domain(c, 32);
    const int32_t n = 31;
    do_set_value(c, Texture_Name::Pressure, 0, 0.0f);
    std::vector<float> down(size_t(n) * n * n * 4, 0.0f);
    for (size_t i = 0; i < down.size(); i += 4) {
        down[i + 0] = 0.25f;
        down[i + 2] = -1.0f;
        down[i + 3] = 1.0f;
    }
    for (int32_t bits : {0, 32, 32 | 1}) {
        SCOPED_TRACE(testing::Message() << "blocking " << bits);
        upload_rgba(c, Texture_Name::Velocity, down);
        do_gradient(c, {.blocking_ground = bits});
        std::vector<float> out = read_rgba(c, Texture_Name::Velocity);
        auto vz = [&](int32_t z) { return out[(size_t(z) * n * n + 15 * n + 15) * 4 + 2]; };
        if (bits == 0) {
            for (int32_t z = 0; z < n; z++) EXPECT_EQ(vz(z), -1.0f);
            continue;
        }
        for (int32_t z = 0; z < 10; z++) EXPECT_GE(vz(z), 0.0f) << "z " << z;
        EXPECT_LT(vz(11), 0.0f); // partly turned
        EXPECT_GT(vz(11), -1.0f);
        EXPECT_EQ(vz(13), -1.0f); // beyond 2 voxels of the plane
        // Along the floor the tangential flow stays.
        EXPECT_NEAR(out[(size_t(5) * n * n + 15 * n + 15) * 4 + 0], 0.25f * 0.975f, 1e-3f);
    }
}

TEST_F(Projection, CollidersTurnTheFlowAlongTheirSurface) {
    Simulator_Context& c = ctx();
    size_domain(c, 32);
    const int32_t n = 31;
    do_set_value(c, Texture_Name::Pressure, 0, 0.0f);
    std::vector<float> flow(size_t(n) * n * n * 4, 0.0f);
    for (size_t i = 0; i < flow.size(); i += 4) {
        flow[i + 0] = 1.0f;
        flow[i + 3] = 0.5f;
    }
    DistanceOp ball{};
    ball.rot[3] = ball.previous_rot[3] = 1;
    for (int k = 0; k < 3; k++) ball.pos[k] = ball.previous_pos[k] = 16.5f; // the centre of voxel 16
    ball.scale = ball.previous_scale = 1;
    ball.type = int32_t(Emit_Type::Sphere);
    ball.params[0] = 4;
    ball.references[0] = ball.references[1] = -1;
    ball.final_output = 1;
    c.settings.ops_collide = {ball};
    Collider collider{};
    collider.start_shapes = 0;
    collider.num_shapes = 1;
    collider.distance_repulse = 512; // one voxel
    collider.collider_active = 1;
    collider.flags = collider_flag_do_collisions;

    auto index = [&](int32_t x, int32_t y, int32_t z) { return ((size_t(z) * n + y) * n + x) * 4; };
    struct Case {
        const char* what;
        float active;
        uint32_t flags;
        std::array<float, 4> surface; // at voxel (18, 16, 16), inside on the +x side
        std::array<float, 4> centre;  // at voxel (16, 16, 16): no normal there
    };
    const Case cases[] = {
        {"collisions", 1, collider_flag_do_collisions, {0.025f, 0, 0, -0.5f}, {0, 0, 0, 0.5f}},
        {"inactive", 0, collider_flag_do_collisions, {1, 0, 0, 0.5f}, {1, 0, 0, 0.5f}},
        {"drag only, shape at rest", 1, 0, {1, 0, 0, 0.5f}, {1, 0, 0, 0.5f}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        collider.collider_active = k.active;
        collider.flags = k.flags;
        c.settings.collider_uniforms = {};
        c.settings.collider_uniforms.collider[0] = collider;
        c.settings.collider_uniforms.collider_count = 1;
        upload_rgba(c, Texture_Name::Velocity, flow);
        do_gradient(c, {});
        std::vector<float> out = read_rgba(c, Texture_Name::Velocity);
        for (int j = 0; j < 4; j++) {
            EXPECT_NEAR(out[index(18, 16, 16) + j], k.surface[j], 1e-3f) << "surface " << j;
            EXPECT_NEAR(out[index(16, 16, 16) + j], k.centre[j], 1e-3f) << "centre " << j;
            EXPECT_EQ(out[index(2, 2, 2) + j], flow[j]) << "far away " << j;
        }
    }
    c.settings.collider_uniforms = {};
    c.settings.ops_collide.clear();
}

TEST_F(Projection, DiffusionKeepsMassAndBounds) {
    Simulator_Context& c = ctx();
    size_domain(c, 16);
    const int32_t n = 15;
    const size_t voxels = size_t(n) * n * n;
    auto index = [&](int32_t x, int32_t y, int32_t z) { return (size_t(z) * n + y) * n + x; };

    // An isolated impulse of smoke: nothing is lost, nothing turns negative.
    std::vector<float> data(voxels * 4, 0.0f);
    data[index(7, 7, 7) * 4 + 0] = 1.0f;
    data[index(7, 7, 7) * 4 + 1] = 0.5f;
    std::vector<float> velocity(voxels * 4, 0.0f);
    velocity[index(7, 7, 7) * 4 + 0] = -4.0f;
    upload_rgba(c, Texture_Name::Advection, data);
    upload_rgba(c, Texture_Name::Velocity, velocity);
    const int64_t advection_index = c.textures[size_t(Texture_Name::Advection)].current_index;
    const int64_t velocity_index = c.textures[size_t(Texture_Name::Velocity)].current_index;
    do_diffusion(c, {.rates = {1.0f, 0.5f, 0, 0}, .viscosity = 0.5f});
    // Smoke 1.0 takes two passes, so Advection turns twice; the viscosity one pass.
    EXPECT_EQ((c.textures[size_t(Texture_Name::Advection)].current_index - advection_index + 3) % 3, 2);
    EXPECT_EQ((c.textures[size_t(Texture_Name::Velocity)].current_index - velocity_index + 3) % 3, 1);
    std::vector<float> out = read_rgba(c, Texture_Name::Advection);
    double smoke = 0, temperature = 0;
    float lowest = 0;
    for (size_t i = 0; i < voxels; i++) {
        smoke += out[i * 4 + 0];
        temperature += out[i * 4 + 1];
        lowest = std::min({lowest, out[i * 4 + 0], out[i * 4 + 1]});
    }
    EXPECT_NEAR(smoke, 1.0, 2e-3);
    EXPECT_NEAR(temperature, 0.5, 2e-3);
    EXPECT_GE(lowest, 0.0f);
    EXPECT_LT(out[index(7, 7, 7) * 4 + 0], 1.0f); // the impulse spread
    EXPECT_GT(out[index(8, 7, 7) * 4 + 0], 0.0f);
    std::vector<float> vout = read_rgba(c, Texture_Name::Velocity);
    EXPECT_LT(vout[index(8, 7, 7) * 4 + 0], 0.0f); // the velocity is not clamped at 0
    EXPECT_NEAR(vout[index(7, 7, 7) * 4 + 0], -2.0f, 1e-3f);

    // Rates of 0: one pass that writes nothing, and no chain turns.
    const int64_t before = c.textures[size_t(Texture_Name::Advection)].current_index;
    std::vector<float> kept = read_rgba(c, Texture_Name::Advection);
    do_diffusion(c, {});
    EXPECT_EQ(c.textures[size_t(Texture_Name::Advection)].current_index, before);
    EXPECT_EQ(read_rgba(c, Texture_Name::Advection), kept);

    // Smoke at or above the temperature maximum does not diffuse.
    std::fill(data.begin(), data.end(), 0.0f);
    data[index(7, 7, 7) * 4 + 0] = 1.0f;
    data[index(7, 7, 7) * 4 + 1] = 2.0f;
    upload_rgba(c, Texture_Name::Advection, data);
    do_diffusion(c, {.rates = {0.5f, 0, 0, 0},
                     .smoke_by_temperature = true,
                     .smoke_by_temperature_min = 0.5f,
                     .smoke_by_temperature_max = 1.5f});
    out = read_rgba(c, Texture_Name::Advection);
    EXPECT_EQ(out[index(7, 7, 7) * 4 + 0], 1.0f);
}

} // namespace
