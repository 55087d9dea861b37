// The GLSL noise library against CPU ports: the integer hashes bit for bit,
// the 4D value noise at lattice points and between them, and the ranges and
// continuity the animated effects rely on.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "base/random.h"
#include "simulator/shader.h"
#include "simulator_gl_fixture.h"

namespace {

using namespace simulator;
using namespace simulator_test;

using Noise_Library = Simulator_Gl_Test;

// [SECTION] CPU ports (32-bit wrap-around, single precision)

constexpr uint32_t ui0 = 1597334673u, ui1 = 3812015801u, ui3z = 2798796415u;
// float(0xffffffffu) rounds up to 2^32, so this is exactly 2^-32. An integer near the top of the
// range also rounds up to 2^32 as a float, so the hashes below can return exactly 1.0.
const float uif = 1.0f / float(0xffffffffu);

// Multiplies each coordinate by its own odd constant before the XOR, so swapping two coordinates
// generally changes the result. The products wrap modulo 2^32, and four zeros give 0.
float hash_in4D_out1D(const uint32_t q[4]) {
    uint32_t n = (q[0] * ui0) ^ (q[1] * ui1) ^ (q[2] * ui3z) ^ (q[3] * 16807u);
    return float(n * ui0) * uif;
}

float hash11(uint32_t q) {
    uint32_t n = (q * ui0) ^ (q * ui1);
    return float(n * ui0) * uif;
}

// A single mixed integer is spread into three outputs by three different multipliers, so input 0
// gives 0 in all of them.
void hash31(uint32_t q, float out[3]) {
    uint32_t n = (q * ui0) ^ (q * ui1) ^ (q * ui3z);
    out[0] = float(n * ui0) * uif;
    out[1] = float(n * ui1) * uif;
    out[2] = float(n * ui3z) * uif;
}

// Unlike the other scalar hashes, this one adds a constant, so input 0 does not give 0. The mask
// keeps 31 bits, and because float(0x7fffffff) rounds to 2^31, the largest values come out as
// exactly 1.0.
void hash3(uint32_t n, float out[3]) {
    n = (n << 13u) ^ n;
    n = n * (n * n * 15731u + 789221u) + 1376312589u;
    uint32_t k[3] = {n * n, n * (n * 16807u), n * (n * 48271u)};
    for (int i = 0; i < 3; i++) out[i] = float(k[i] & 0x7fffffffu) / float(0x7fffffff);
}

void hash_in4D_out4D(const uint32_t p[4], float out[4]) {
    uint32_t v[4];
    for (int i = 0; i < 4; i++) v[i] = p[i] * 1664525u + 1013904223u;
    // The statements depend on their order: v[1] is updated from the new v[0], v[2] from both, and
    // so on. Reordering them gives a different hash.
    auto mix = [&] {
        v[0] += v[1] * v[3];
        v[1] += v[2] * v[0];
        v[2] += v[0] * v[1];
        v[3] += v[1] * v[2];
    };
    mix();
    // Sums and products carry only towards higher bits, so the high half is folded into the low
    // half before the second round.
    for (uint32_t& x : v) x ^= x >> 16u;
    mix();
    for (int i = 0; i < 4; i++) {
        float f = float(v[i]) * (1.0f / 65535.0f);
        // Keeps the fraction and maps it from [0, 1) to [-1, 1): f = 2.25 leaves 0.25, which
        // becomes -0.5.
        out[i] = -1.0f + 2.0f * (f - std::floor(f));
    }
}

// Written in this form it returns exactly a at t = 0, which the bit-for-bit check at lattice
// points relies on.
float lerp(float a, float b, float t) { return a * (1.0f - t) + b * t; }

// Blends the hashes of the 16 corners around x: eight corners in space for each of two
// neighbouring cells of the fourth coordinate, then a blend between those two and a mapping from
// [0, 1] to [-1, 1].
float noise_in4D_out1D(const float x[4]) {
    uint32_t p[4];
    float f[4];
    for (int i = 0; i < 4; i++) {
        float c = std::floor(x[i]);
        // The step through int32_t is needed because converting a negative float straight to
        // unsigned is undefined. Cell -1 becomes 4294967295.
        p[i] = uint32_t(int32_t(c));
        f[i] = x[i] - c;
        // Space is eased with a curve that is flat at both cell ends, so 0.25 becomes 0.0625 * 2.5
        // = 0.15625. The fourth coordinate stays linear.
        if (i < 3) f[i] = f[i] * f[i] * (3.0f - 2.0f * f[i]);
    }
    float w[2];
    for (uint32_t l = 0; l < 2; l++) {
        float c[2][2][2];
        for (uint32_t dz = 0; dz < 2; dz++)
            for (uint32_t dy = 0; dy < 2; dy++)
                for (uint32_t dx = 0; dx < 2; dx++) {
                    // The sums wrap too: the upper neighbour of cell 4294967295 is cell 0, so
                    // cells on both sides of zero share their corners and the noise has no seam
                    // there.
                    uint32_t q[4] = {p[0] + dx, p[1] + dy, p[2] + dz, p[3] + l};
                    c[dz][dy][dx] = hash_in4D_out1D(q);
                }
        float y0 = lerp(lerp(c[0][0][0], c[0][0][1], f[0]), lerp(c[0][1][0], c[0][1][1], f[0]), f[1]);
        float y1 = lerp(lerp(c[1][0][0], c[1][0][1], f[0]), lerp(c[1][1][0], c[1][1][1], f[0]), f[1]);
        w[l] = lerp(y0, y1, f[2]);
    }
    return -1.0f + 2.0f * lerp(w[0], w[1], f[3]);
}

// [SECTION] The probe

// For every input i: 16 floats of results.
const char* probe_body = R"(#version 440 core
layout(local_size_x = 64, local_size_y = 1, local_size_z = 1) in;
#include "shaders/Common/library_noise.glinc"
layout(std430, binding = 0) readonly buffer In_U { uvec4 in_u[]; };
layout(std430, binding = 1) readonly buffer In_F { vec4 in_f[]; };
layout(std430, binding = 2) writeonly buffer Out { float results[]; };
uniform int count;
void main() {
    int i = int(gl_GlobalInvocationID.x);
    if (i >= count) return;
    uvec4 u = in_u[i];
    vec4 x = in_f[i];
    int o = 16 * i;
    results[o + 0] = hash_in4D_out1D(u);
    results[o + 1] = hash11(u.x);
    vec3 h31 = hash31(u.x);
    results[o + 2] = h31.x; results[o + 3] = h31.y; results[o + 4] = h31.z;
    vec3 h3 = hash3(u.x);
    results[o + 5] = h3.x; results[o + 6] = h3.y; results[o + 7] = h3.z;
    vec4 h44 = hash_in4D_out4D(u);
    results[o + 8] = h44.x; results[o + 9] = h44.y; results[o + 10] = h44.z; results[o + 11] = h44.w;
    results[o + 12] = noise_in4D_out1D(x);
    results[o + 13] = noise_FBM_in3D_out1D(x.xyz);
    vec3 v = voronoi_in4D_out1(x);
    results[o + 14] = v.x;
    results[o + 15] = v.y;
}
)";

// Matches the probe's stride of 16 floats for each input. Slots 0 to 7 hold the scalar hash,
// hash11, hash31 and hash3, 8 to 11 the vector hash, 12 the value noise, 13 the fractal sum, and
// 14 and 15 the two voronoi distances.
struct Probe_Output {
    float v[16];
};

// Runs the probe once over all inputs and returns one record for each. u and x must be equally
// long, since the probe reads both at the same index.
std::vector<Probe_Output> run_probe(Simulator_Context& probe, const std::vector<std::array<uint32_t, 4>>& u,
                                    const std::vector<std::array<float, 4>>& x) {
    EXPECT_EQ(u.size(), x.size());
    Probe_Storage in_u(0, u.data(), u.size() * 16);
    Probe_Storage in_f(1, x.data(), x.size() * 16);
    std::vector<Probe_Output> out(u.size());
    Probe_Storage results(2, out.data(), out.size() * sizeof(Probe_Output));
    // Work groups are 64 wide, so 200 inputs do not fill whole groups. The probe uses count to
    // return early instead of writing past the results.
    set_uniform_i32(probe, Program_Type::Blend, "count", int32_t(u.size()));
    dispatch_compute(probe, Program_Type::Blend, {int32_t(u.size()), 1, 1}, Gpu_Writes::Buffers);
    results.read(out.data(), out.size() * sizeof(Probe_Output));
    return out;
}

// Comparing bit patterns tells 0.0 from -0.0 and lets no rounding difference through.
uint32_t bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

TEST_F(Noise_Library, IntegerHashesMatchTheCpuBitForBit) {
    auto probe = compile_probe(probe_body, Program_Type::Blend);
    std::vector<std::array<uint32_t, 4>> u = {
        {0, 0, 0, 0}, {1, 2, 3, 4}, {0xffffffffu, 0x80000000u, 7, 0xdeadbeefu}, {4294967295u, 0, 1, 2}};
    base::Pcg32 g;
    base::pcg32_seed(g, 22, 7);
    while (u.size() < 256) u.push_back({base::pcg32_next(g), base::pcg32_next(g), base::pcg32_next(g), base::pcg32_next(g)});
    // Integer lattice points, negative cells included: there the noise is
    // exactly the hash of the (wrapped) cell.
    std::vector<std::array<float, 4>> x(u.size());
    // Maps each integer to a whole number from -100 to 99; 7 becomes -93.
    for (size_t i = 0; i < x.size(); i++)
        for (int k = 0; k < 4; k++) x[i][k] = float(int32_t(u[i][k] % 200u) - 100);
    std::vector<Probe_Output> out = run_probe(*probe, u, x);

    int mismatches = 0;
    for (size_t i = 0; i < u.size(); i++) {
        SCOPED_TRACE(testing::Message() << "input " << i);
        const Probe_Output& r = out[i];
        float h31[3], h3[3], h44[4];
        hash31(u[i][0], h31);
        hash3(u[i][0], h3);
        hash_in4D_out4D(u[i].data(), h44);
        uint32_t cell[4];
        for (int k = 0; k < 4; k++) cell[k] = uint32_t(int32_t(x[i][k]));
        const float expected_exact[] = {hash_in4D_out1D(u[i].data()), hash11(u[i][0]), h31[0], h31[1], h31[2],
                                        h3[0], h3[1], h3[2]};
        // Only counts differences, so 256 inputs with eight exact slots each report once after the
        // loop instead of flooding the log.
        for (int k = 0; k < 8; k++) mismatches += bits(r.v[k]) != bits(expected_exact[k]);
        // With all fractions 0, each blend returns its first corner, leaving the hash of the cell
        // itself mapped to [-1, 1].
        EXPECT_EQ(bits(r.v[12]), bits(-1.0f + 2.0f * hash_in4D_out1D(cell)));
        // The 4D vector hash ends in float arithmetic a driver may fuse.
        for (int k = 0; k < 4; k++) EXPECT_NEAR(r.v[8 + k], h44[k], 1e-6f);
        for (int k = 5; k < 8; k++) EXPECT_LE(r.v[k], 1.0f);
        // Fails only when all three components are equal, which would mean the multipliers no
        // longer separate them.
        EXPECT_TRUE(r.v[5] != r.v[6] || r.v[6] != r.v[7]);
    }
    EXPECT_EQ(mismatches, 0);
    fini_programs(*probe);
}

TEST_F(Noise_Library, ValueNoiseIsSmoothWrapsBelowZeroAndStaysInRange) {
    auto probe = compile_probe(probe_body, Program_Type::Blend);
    base::Pcg32 g;
    base::pcg32_seed(g, 8, 111);
    std::vector<std::array<float, 4>> x = {
        {-0.5f, 0.25f, 3.75f, 0.5f},    // floor(-0.5) = -1 is the cell 4294967295
        {-1e-4f, 2.5f, 2.5f, 1.25f}, {1e-4f, 2.5f, 2.5f, 1.25f}, // both sides of zero
        {7.0f, 7.0f, 7.0f, 0.999f}, {7.0f, 7.0f, 7.0f, 1.001f}, // across a time cell
    };
    while (x.size() < 200) {
        std::array<float, 4> p;
        for (float& c : p) c = float(base::pcg32_next_f64(g) * 64.0 - 32.0);
        x.push_back(p);
    }
    // The probe reads an integer input for every point, so zeros are supplied; the hash slots are
    // not checked in this test.
    std::vector<std::array<uint32_t, 4>> u(x.size());
    std::vector<Probe_Output> out = run_probe(*probe, u, x);
    for (size_t i = 0; i < x.size(); i++) {
        SCOPED_TRACE(testing::Message() << "point " << i);
        const Probe_Output& r = out[i];
        // Between lattice points the blends round, so this allows a small tolerance where the
        // lattice test demands equal bits.
        EXPECT_NEAR(r.v[12], noise_in4D_out1D(x[i].data()), 2e-6f);
        EXPECT_GE(r.v[12], -1.0f);
        EXPECT_LE(r.v[12], 1.0f);
        EXPECT_GE(r.v[13], 0.0f); // the fractal sum
        EXPECT_LT(r.v[13], 0.935f);
        EXPECT_GE(r.v[14], 0.0f); // nearest and second-nearest features
        EXPECT_GE(r.v[15], r.v[14]);
    }
    // The points lie 0.0002 apart in x, in cells -1 and 0. The easing is flat at the shared
    // corner, so the values nearly coincide.
    EXPECT_NEAR(out[1].v[12], out[2].v[12], 1e-3f);
    // The fourth coordinate is linear with a slope of at most 2, so 0.001 on either side of the
    // boundary moves the noise by at most about 0.004 in total.
    EXPECT_NEAR(out[3].v[12], out[4].v[12], 1e-2f);
    fini_programs(*probe);
}

} // namespace
