#pragma once
// CPU references of the pressure projection on the collocated grid: the
// divergence with linear extrapolation across the faces, the 7-point
// Laplacian with pressure 0 beyond the faces, the pressure gradient, an exact
// solve (conjugate gradients) and the V-cycle of the GPU solver, including
// the half-float storage of the textures it runs on.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace simulator_test {

struct Grid {
    int32_t nx = 0, ny = 0, nz = 0;
    std::vector<float> v;

    Grid() = default;
    Grid(int32_t x, int32_t y, int32_t z, float fill = 0) : nx(x), ny(y), nz(z), v(size_t(x) * y * z, fill) {}
    size_t index(int32_t x, int32_t y, int32_t z) const { return (size_t(z) * ny + y) * nx + x; }
    float& at(int32_t x, int32_t y, int32_t z) { return v[index(x, y, z)]; }
    float at(int32_t x, int32_t y, int32_t z) const { return v[index(x, y, z)]; }
    // 0 outside the grid.
    float get(int32_t x, int32_t y, int32_t z) const {
        return x < 0 || y < 0 || z < 0 || x >= nx || y >= ny || z >= nz ? 0.0f : at(x, y, z);
    }
};

// A velocity field: three components per voxel.
struct Velocity_Grid {
    Grid x, y, z;
};

// Rounds every value to the nearest half float (what an R16F texture keeps).
void round_to_half(Grid& g);

// -div(v) with the faces' linear extrapolation, central differences / 2.
Grid divergence(const Velocity_Grid& v);
// b - A x, A = 6 x - the six neighbours (0 beyond the faces).
Grid residual(const Grid& x, const Grid& b);
double norm(const Grid& g);
// v - grad(p) / 2 with central differences (0 beyond the faces).
void subtract_gradient(Velocity_Grid& v, const Grid& p);
// Solves A x = b to a relative residual of `tolerance` (conjugate gradients).
Grid exact_solve(const Grid& b, double tolerance = 1e-7, int max_iterations = 2000);

struct Reference_Multigrid {
    int64_t depth = 0;
    int64_t pre_smooth = 1, post_smooth = 1, solve_iterations = 8;
    float restriction_scale = 4; // the coarse grid's spacing is twice the fine one
    // Storage per level: level 0 keeps a 32-bit solution and a half-float
    // right-hand side, the coarser levels half floats for both.
    std::vector<Grid> x, b;
};

// Sets up the levels for a right-hand side on level 0 (stored as half
// floats), the solution 0; coarse sizes halve (n / 2) per level.
Reference_Multigrid make_reference(const Grid& b0, int64_t depth);
// One V-cycle, in the order and with the operators of the GPU solver.
void reference_v_cycle(Reference_Multigrid& mg);

} // namespace simulator_test
