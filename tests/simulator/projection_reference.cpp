/*
 * Computes a pressure projection on the CPU in plain loops, giving tests values to compare a
 * solver with. The negated divergence of a velocity grid is the right-hand side b of 6x - (sum of
 * six neighbours) = b, with x taken as 0 outside the grid. That system is solved either closely by
 * exact_solve or by repeated V-cycles on the levels that make_reference sets up, and
 * subtract_gradient then applies the pressure to the velocity. Some results are rounded to 16-bit
 * floats on the way, so where the rounding happens is part of the reference result.
 */
#include "projection_reference.h"

#include <cmath>

#include "base/half.h"

namespace simulator_test {

namespace {

// Uses get rather than at because a neighbour of a border cell lies outside the grid, where it
// counts as 0.
float neighbour_sum(const Grid& x, int32_t i, int32_t j, int32_t k) {
    return x.get(i - 1, j, k) + x.get(i + 1, j, k) + x.get(i, j - 1, k) + x.get(i, j + 1, k) + x.get(i, j, k - 1) +
           x.get(i, j, k + 1);
}

template <typename F>
void each(const Grid& g, F&& f) {
    for (int32_t k = 0; k < g.nz; k++)
        for (int32_t j = 0; j < g.ny; j++)
            for (int32_t i = 0; i < g.nx; i++) f(i, j, k);
}

// Trilinear sample at texel-space position (u, v, w) (texel centres at
// n + 0.5), 0 beyond the faces, like a border-addressed linear texture.
float sample(const Grid& g, double u, double v, double w) {
    // Texel centres are at n + 0.5, so u = 2.0 gives 1.5 and blends texels 1 and 2 equally. At u =
    // 0 the floor of -0.5 is -1, and half the weight falls on the zero border; a plain cast would
    // give 0 instead.
    double fu = u - 0.5, fv = v - 0.5, fw = w - 0.5;
    int32_t i = int32_t(std::floor(fu)), j = int32_t(std::floor(fv)), k = int32_t(std::floor(fw));
    double a = fu - i, b = fv - j, c = fw - k;
    double s = 0;
    for (int dz = 0; dz < 2; dz++)
        for (int dy = 0; dy < 2; dy++)
            for (int dx = 0; dx < 2; dx++)
                s += (dx ? a : 1 - a) * (dy ? b : 1 - b) * (dz ? c : 1 - c) * g.get(i + dx, j + dy, k + dz);
    return float(s);
}

// One damped Jacobi sweep. New values go to a copy, since writing into x would let later cells
// read neighbours that were already updated and change the method.
void jacobi(Grid& x, const Grid& b, bool half) {
    Grid out = x;
    each(x, [&](int32_t i, int32_t j, int32_t k) {
        float xc = x.at(i, j, k);
        float target = (b.at(i, j, k) + neighbour_sum(x, i, j, k)) / 6.0f;
        // Keeps one third of the old value and takes two thirds of the value that would solve this
        // cell's equation with its neighbours held fixed.
        out.at(i, j, k) = xc * (1.0f - 2.0f / 3.0f) + target * (2.0f / 3.0f);
    });
    if (half) round_to_half(out);
    x = std::move(out);
}

} // namespace

void round_to_half(Grid& g) {
    for (float& f : g.v) f = base::f16_to_f32(base::f32_to_f16(f));
}

Grid divergence(const Velocity_Grid& v) {
    const Grid& vx = v.x;
    Grid out(vx.nx, vx.ny, vx.nz);
    each(out, [&](int32_t i, int32_t j, int32_t k) {
        float cx = v.x.at(i, j, k), cy = v.y.at(i, j, k), cz = v.z.at(i, j, k);
        float w = v.x.get(i - 1, j, k), e = v.x.get(i + 1, j, k);
        float s = v.y.get(i, j - 1, k), n = v.y.get(i, j + 1, k);
        float d = v.z.get(i, j, k - 1), u = v.z.get(i, j, k + 1);
        // At a face the missing neighbour is extrapolated linearly, which turns the central
        // difference into a one-sided one. With cx = 3 and e = 5, w becomes 1 and (5 - 1) / 2 = 2,
        // the same as e - cx.
        if (i == 0) w = 2 * cx - e;
        if (j == 0) s = 2 * cy - n;
        if (k == 0) d = 2 * cz - u;
        if (i == out.nx - 1) e = 2 * cx - w;
        if (j == out.ny - 1) n = 2 * cy - s;
        if (k == out.nz - 1) u = 2 * cz - d;
        // Negated to match the sign of the system, whose diagonal is +6.
        out.at(i, j, k) = -(((e - w) + (n - s) + (u - d)) / 2.0f);
    });
    return out;
}

// Computes b minus the operator applied to x, so it is zero in every cell once x solves the
// system.
Grid residual(const Grid& x, const Grid& b) {
    Grid r(x.nx, x.ny, x.nz);
    each(r, [&](int32_t i, int32_t j, int32_t k) {
        r.at(i, j, k) = b.at(i, j, k) + neighbour_sum(x, i, j, k) - 6.0f * x.at(i, j, k);
    });
    return r;
}

double norm(const Grid& g) {
    double s = 0;
    for (float f : g.v) s += double(f) * f;
    return std::sqrt(s);
}

// Changes v in place by central differences of p, with 0 beyond the faces. All three velocity
// components must cover the size of p.
void subtract_gradient(Velocity_Grid& v, const Grid& p) {
    each(p, [&](int32_t i, int32_t j, int32_t k) {
        v.x.at(i, j, k) -= 0.5f * (p.get(i + 1, j, k) - p.get(i - 1, j, k));
        v.y.at(i, j, k) -= 0.5f * (p.get(i, j + 1, k) - p.get(i, j - 1, k));
        v.z.at(i, j, k) -= 0.5f * (p.get(i, j, k + 1) - p.get(i, j, k - 1));
    });
}

// Conjugate gradients in double precision. The method needs a symmetric positive definite
// operator, which 6 on the diagonal and -1 per neighbour provides. Starting from x = 0, the first
// residual is b itself.
Grid exact_solve(const Grid& b, double tolerance, int max_iterations) {
    const size_t n = b.v.size();
    std::vector<double> x(n, 0), r(b.v.begin(), b.v.end()), p = r, ap(n);
    auto apply = [&](const std::vector<double>& in, std::vector<double>& out) {
        auto get = [&](int32_t i, int32_t j, int32_t k) {
            return i < 0 || j < 0 || k < 0 || i >= b.nx || j >= b.ny || k >= b.nz ? 0.0 : in[b.index(i, j, k)];
        };
        each(b, [&](int32_t i, int32_t j, int32_t k) {
            out[b.index(i, j, k)] = 6 * get(i, j, k) - get(i - 1, j, k) - get(i + 1, j, k) - get(i, j - 1, k) -
                                    get(i, j + 1, k) - get(i, j, k - 1) - get(i, j, k + 1);
        });
    };
    auto dot = [](const std::vector<double>& a, const std::vector<double>& c) {
        double s = 0;
        for (size_t i = 0; i < a.size(); i++) s += a[i] * c[i];
        return s;
    };
    double rr = dot(r, r), r0 = std::sqrt(rr);
    // The tolerance is relative to the norm of b. For an all-zero b the test 0 > 0 fails at once,
    // so the zero solution is returned without dividing by zero in alpha.
    for (int it = 0; it < max_iterations && std::sqrt(rr) > tolerance * r0; it++) {
        apply(p, ap);
        double alpha = rr / dot(p, ap);
        for (size_t i = 0; i < n; i++) {
            x[i] += alpha * p[i];
            r[i] -= alpha * ap[i];
        }
        double next = dot(r, r);
        // Needs the previous rr, so rr may be replaced only after this loop.
        for (size_t i = 0; i < n; i++) p[i] = r[i] + next / rr * p[i];
        rr = next;
    }
    Grid out(b.nx, b.ny, b.nz);
    for (size_t i = 0; i < n; i++) out.v[i] = float(x[i]);
    return out;
}

// Builds depth + 1 levels, each half the size of the one above: 64 cells at depth 2 give 64, 32
// and 16. Odd sizes round down.
Reference_Multigrid make_reference(const Grid& b0, int64_t depth) {
    Reference_Multigrid mg;
    mg.depth = depth;
    Grid b = b0;
    round_to_half(b);
    mg.b.push_back(b);
    mg.x.emplace_back(b0.nx, b0.ny, b0.nz);
    for (int64_t l = 1; l <= depth; l++) {
        const Grid& f = mg.x.back();
        // Must be built before the push_back calls, because growing mg.x can leave the reference f
        // dangling.
        Grid coarse(f.nx / 2, f.ny / 2, f.nz / 2);
        mg.b.push_back(coarse);
        mg.x.push_back(coarse);
    }
    return mg;
}

// Improves mg.x[0] in place, so repeated calls continue from the last result. The coarser levels
// are overwritten on the way down and carry nothing over between cycles.
void reference_v_cycle(Reference_Multigrid& mg) {
    for (int64_t l = 0; l < mg.depth; l++) {
        // Level 0 keeps full floats for its solution and residual, while coarser levels are
        // rounded to 16 bits after each sweep.
        bool half = l > 0;
        for (int64_t k = 0; k < mg.pre_smooth; k++) jacobi(mg.x[l], mg.b[l], half);
        Grid r = residual(mg.x[l], mg.b[l]);
        if (half) round_to_half(r);
        Grid& cb = mg.b[l + 1];
        Grid& cx = mg.x[l + 1];
        // Eight trilinear samples between fine texels 2j + 1 and 2j + 2: fine
        // texels 2j, 2j + 1, 2j + 2 weigh 1/4, 1/2, 1/4 per axis.
        each(cb, [&](int32_t i, int32_t j, int32_t k) {
            double s = 0;
            for (int g = 0; g < 2; g++)
                for (int b = 0; b < 2; b++)
                    for (int a = 0; a < 2; a++) s += sample(r, 2 * i + 1 + a, 2 * j + 1 + b, 2 * k + 1 + g);
            // The eight samples are averaged before scaling. The scaled value is the coarse
            // right-hand side, and a third of it is the coarse starting guess.
            float sum = float(s / 8.0) * mg.restriction_scale;
            cb.at(i, j, k) = sum;
            cx.at(i, j, k) = (1.0f / 3.0f) * sum;
        });
        round_to_half(cb);
        round_to_half(cx);
    }
    for (int64_t k = 0; k < mg.solve_iterations; k++) jacobi(mg.x[mg.depth], mg.b[mg.depth], mg.depth > 0);
    // Walks back from level depth - 1 to 0. With depth 0 neither this loop nor the downward one
    // runs, leaving just the solve sweeps.
    for (int64_t l = mg.depth; l-- > 0;) {
        Grid& x = mg.x[l];
        const Grid& e = mg.x[l + 1];
        each(x, [&](int32_t i, int32_t j, int32_t k) {
            // Fine texel i reads the coarse texture at i / (n - 1).
            double u = double(i) / double(std::max(x.nx - 1, 1)) * e.nx;
            // With 8 fine and 4 coarse cells, j = 0 maps to 0 and j = 7 to 4, the outer faces,
            // where half the weight comes from the zero border. The max avoids dividing by zero on
            // an axis of one cell.
            double v = double(j) / double(std::max(x.ny - 1, 1)) * e.ny;
            double w = double(k) / double(std::max(x.nz - 1, 1)) * e.nz;
            x.at(i, j, k) += sample(e, u, v, w);
        });
        bool half = l > 0;
        if (half) round_to_half(x);
        // Smooths after the correction has been added and rounded, against the same b that the way
        // down used.
        for (int64_t k = 0; k < mg.post_smooth; k++) jacobi(x, mg.b[l], half);
    }
}

} // namespace simulator_test
