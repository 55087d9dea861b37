// The shared GLSL colour library against CPU references: one probe kernel
// includes every colour file and evaluates the function a uniform selects on
// a buffer of inputs.

#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "simulator/shader.h"
#include "simulator_gl_fixture.h"

namespace {

using namespace simulator;
using namespace simulator_test;

using V4 = std::array<double, 4>;

// One kernel serves all the tests. The uniforms stand above the includes because GLSL needs a name
// declared before the included functions can use it. Each invocation reads one vec4 and writes one
// vec4 at the same index, and the test on count makes the surplus invocations of a 64-wide group
// return before they index past the buffers. Where a function yields fewer than four values, the
// case pads the vector or packs a second result into it, so a test must know the layout of its
// case: case 4 puts the green of fast_HSV_to_RGB into w.
const char* probe_source = R"(#version 450 core
layout(local_size_x = 64, local_size_y = 1, local_size_z = 1) in;

uniform uint gradient_flags;
layout(binding = 0) uniform sampler1DArray gradients_sampler;
uniform float flames_remap_min, flames_remap_max, flames_remap_ramp, blackbody_scale;
uniform float flames_R_ramp, flames_G_ramp, flames_B_ramp, translucency_min, translucency_scale;
uniform float flames_masking_by_density, flames_masking_by_flames;
uniform float smoke_remap_min, smoke_remap_max, smoke_remap_min_temp, smoke_remap_max_temp, smoke_remap_ramp;
uniform float smoke_R_ramp, smoke_G_ramp, smoke_B_ramp;
uniform bool flames_remap_clamp, smoke_remap_by_temp;
uniform int flames_coloring_source, smoke_coloring_source;
uniform vec4 flames_Ramp_color, color_dense_smoke, color_thin_smoke;

#include "shaders/Common/color_spaces.glinc"
#include "shaders/Common/volumetric_colors.glinc"
#include "shaders/Common/color_correction.glinc"
#include "shaders/Common/dither.glinc"
#include "shaders/Common/PBR_lighting.glinc"

layout(std430, binding = 0) buffer Probe_In { vec4 inputs[]; };
layout(std430, binding = 1) buffer Probe_Out { vec4 outputs[]; };
uniform int probe;
uniform int mode;
uniform int count;

void main() {
    int i = int(gl_GlobalInvocationID.x);
    if (i >= count) return;
    vec4 x = inputs[i];
    vec4 r = vec4(0.0);
    switch (probe) {
    case 0: r = do_tonemap(x, mode); break;
    case 1: r = vec4(blackbody_color(x.x), 0.0); break;
    case 2: r = vec4(bayer(uvec2(x.xy))); break;
    case 3: r = vec4(rgb_to_hsv(x.rgb), 0.0); break;
    case 4: r = vec4(hsv_to_rgb(x.rgb), fast_HSV_to_RGB(x.rgb).g); break;
    case 5: r = apply_gamma(x, 2.2); break;
    case 6: r = vec4(WhitesBlacks(x.x, x.y, x.z), Exposure(x.x, x.y, x.z), ramp(x.w), 0.0); break;
    case 7: r = get_fire_color(x.x, x.y, false, x.z, x.w, mode != 0); break;
    case 8: r = get_smoke_color(x.x, x.y, x.z, x.w, false); break;
    case 9: {
        vec3 n = normalize(x.xyz + vec3(0.0, 0.0, 2.0));
        r = vec4(PBRshading(n, vec3(0, 0, 1), normalize(vec3(0.3, 0.2, 1.0)), vec3(0.5), x.w, 0.5, vec3(1.0),
                            hemisphericAmbient(n, 0.0, vec3(0.2), vec3(0.1))), 1.0);
        break;
    }
    }
    outputs[i] = r;
}
)";

// Tests set uniforms with the set_ helpers and then call run(), which uploads the inputs,
// dispatches the probe and returns one V4 per input. The gradient texture belongs to the shared
// ctx(), while the probe program lives in probe_ctx. Uniform values stay in the program from one
// test to the next, so a test has to set each one its probe reads.
class Color_Library : public Simulator_Gl_Test {
protected:
    void SetUp() override {
        Simulator_Gl_Test::SetUp();
        // An ASSERT that fails in the base SetUp only returns from that function, so the failure
        // has to be checked here before any GL call is made.
        if (HasFatalFailure()) return;
        // The context is built by the first test and reused by the later ones, which spares them
        // the shader build.
        if (!probe_ctx) {
            // The custom context takes its sources as pairs of name and text. The embedded library
            // files go in beside the probe under their own names, which are what the probe's
            // include lines refer to.
            std::vector<std::pair<std::string, std::string>> files;
            for (const Cached_Shader& s : make_shader_cache())
                files.emplace_back(std::string(s.filename), std::string(s.embedded));
            files.emplace_back("shaders/probe_colors.glsl", probe_source);
            probe_ctx = make_custom_context(files);
            init_shader_cache(*probe_ctx);
            Program p;
            p.kind = Program_Kind::Compute;
            p.filename_compute = "shaders/probe_colors.glsl";
            // The probe borrows the Masking slot of this private context. That is why the set_
            // helpers and the dispatch all name Program_Type::Masking, and why the shared
            // context's own masking program is untouched.
            probe_ctx->programs[size_t(Program_Type::Masking)] = p;
            ASSERT_TRUE(build_program(*probe_ctx, Program_Type::Masking));
        }
        // Done before every test and not only after the build: ctx() and probe_ctx each keep their
        // own record but share one GL program binding, so a program remembered from an earlier
        // test may no longer be the bound one.
        probe_ctx->current_program = 0;
        // Unit 0 is the binding that gradients_sampler declares in the probe.
        glBindTextureUnit(0, GLuint(get_texture_chain_handle(
                                 ctx().textures[size_t(Texture_Name::Gradient_Array_Texture)], 0)));
    }

    void set_f(const char* name, float v) { set_uniform_f32(*probe_ctx, Program_Type::Masking, name, v); }
    void set_i(const char* name, int32_t v) { set_uniform_i32(*probe_ctx, Program_Type::Masking, name, v); }
    void set_b(const char* name, bool v) { set_uniform_bool(*probe_ctx, Program_Type::Masking, name, v); }
    // A bit mask of the gradients that count as present. The tests below use bit 0 (value 1) for
    // the smoke ramp and bit 1 (value 2) for the fire ramp.
    void set_u32_flags(uint32_t flags) { set_uniform_u32(*probe_ctx, Program_Type::Masking, "gradient_flags", flags); }
    void set_v4(const char* name, V4 v) {
        set_uniform_vec4(*probe_ctx, Program_Type::Masking, name, {float(v[0]), float(v[1]), float(v[2]), float(v[3])});
    }

    // The result has the order and length of inputs. Values are narrowed to float for the GPU and
    // widened again afterwards, so the tolerances in the tests have to allow for single precision.
    std::vector<V4> run(int32_t probe, const std::vector<V4>& inputs, int32_t mode = 0) {
        std::vector<float> in;
        // Four floats in a row per input match the std430 layout of a vec4 array, which has a
        // stride of 16 bytes and no padding.
        for (const V4& v : inputs)
            for (double c : v) in.push_back(float(c));
        GLuint buffers[2];
        glCreateBuffers(2, buffers);
        glNamedBufferData(buffers[0], GLsizeiptr(in.size() * 4), in.data(), GL_STATIC_DRAW);
        // The output has the same byte size as the input, since the kernel writes exactly one vec4
        // for each vec4 it reads.
        glNamedBufferData(buffers[1], GLsizeiptr(in.size() * 4), nullptr, GL_STATIC_READ);
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, buffers[0]);
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, buffers[1]);
        set_i("probe", probe);
        set_i("mode", mode);
        set_i("count", int32_t(inputs.size()));
        // A work group always runs 64 invocations, so even a single input starts more of them than
        // there are elements; count, set just above, holds back the rest.
        dispatch_compute(*probe_ctx, Program_Type::Masking, {int32_t(inputs.size()), 1, 1}, Gpu_Writes::Buffers);
        std::vector<float> out(in.size());
        // The read waits for the GPU and copies into client memory, so both buffers can be deleted
        // right after it.
        glGetNamedBufferSubData(buffers[1], 0, GLsizeiptr(out.size() * 4), out.data());
        glDeleteBuffers(2, buffers);
        std::vector<V4> result(inputs.size());
        for (size_t i = 0; i < result.size(); i++)
            for (size_t c = 0; c < 4; c++) result[i][c] = out[i * 4 + c];
        return result;
    }

    // Uploads 256 RGBA texels into one layer of the gradient array.
    void upload_layer(int32_t layer, const std::vector<float>& rgba) {
        // The upload below takes a bare pointer and a width of 256, so a shorter vector would be
        // read past its end. A failed ASSERT returns from this helper only, and the calling test
        // goes on.
        ASSERT_EQ(rgba.size(), 256u * 4);
        set_texture_data(ctx().textures, Texture_Name::Gradient_Array_Texture, layer, 256, 1, 0, rgba.data());
        glBindTextureUnit(0, GLuint(get_texture_chain_handle(
                                 ctx().textures[size_t(Texture_Name::Gradient_Array_Texture)], 0)));
    }

    // A ramp in its layer and its running sum in the sum layer.
    void upload_ramp(int32_t layer, int32_t sum_layer, const std::vector<V4>& texels) {
        // Entry j of sums holds the total of texels 0 to j, not divided by anything. The mean over
        // a range is then the difference of two entries over the number of texels between them: a
        // constant 0.3 gives 0.3, 0.6 and so on up to 76.8, and any such difference leads back to
        // 0.3.
        std::vector<float> plain, sums;
        // The total is kept in double and rounded once per stored texel, so float errors do not
        // pile up over the 256 additions.
        V4 acc{};
        for (const V4& t : texels) {
            for (size_t c = 0; c < 4; c++) {
                acc[c] += t[c];
                plain.push_back(float(t[c]));
                sums.push_back(float(acc[c]));
            }
        }
        upload_layer(layer, plain);
        upload_layer(sum_layer, sums);
    }

    // Static, so that one compiled probe outlives the fixture object that gtest creates anew for
    // each test.
    static inline std::unique_ptr<Simulator_Context> probe_ctx;
};

// The tolerance is relative for components above 1 in magnitude and absolute below that. With
// 2e-4, a wanted 40 may be off by 0.008 and a wanted 0 by 0.0002, so zeros do not demand an exact
// match.
void expect_near4(const V4& got, const V4& want, double relative, const char* what) {
    for (size_t c = 0; c < 4; c++)
        EXPECT_NEAR(got[c], want[c], relative * std::max(1.0, std::abs(want[c]))) << what << " component " << c;
}

// CPU references of the tone-mapping operators on the exposure-scaled colour.
V4 reference_tonemap(int mode, V4 in) {
    // Exposure factor of each mode, applied to RGB only. In mode 0 the colour (10, 20, 5) becomes
    // (1, 2, 0.5) before the curve sees it.
    const double factors[] = {0.1, 0.1, 0.4, 0.2, 0.2, 0.2, 0.03, 0.2, 0.1, 0.2};
    // An unknown mode returns the colour without even the exposure factor, which the test checks
    // with mode 10.
    if (mode < 0 || mode > 9) return in;
    V4 x = in;
    for (size_t c = 0; c < 3; c++) x[c] *= factors[mode];
    // Applies a curve to RGB and carries alpha through unchanged. Modes 0 and 1 do not use it
    // because they change alpha as well.
    auto each3 = [&](auto f) {
        V4 r = x;
        for (size_t c = 0; c < 3; c++) r[c] = f(x[c]);
        return r;
    };
    switch (mode) {
    case 0: {
        V4 r = x;
        for (double& c : r) c = std::clamp(c, 0.0, 1.0);
        return r;
    }
    case 1: {
        V4 r;
        // Alpha goes through the curve like the colours, and the input alpha is the upper bound
        // for all four. For the colour (0.5, 1.5, 3, 0.4), blue is scaled to 0.3, the fraction
        // gives about 0.438, and the clamp lowers it to 0.4.
        for (size_t c = 0; c < 4; c++) {
            double X = std::max(x[c], 0.001);
            r[c] = std::clamp(X * (2.51 * X + 0.03) / (X * (2.43 * X + 0.59) + 0.14), 0.0, x[3]);
        }
        return r;
    }
    case 2:
        return each3([](double v) {
            const double A = 0.15, B = 0.5, C = 0.1, D = 0.2, E = 0.02, F = 0.3;
            v = std::max(v, 0.001);
            // At v = 0 the fraction is D * E / (D * F) = E / F, so subtracting E / F makes the
            // curve start at zero. The floor of 0.001 keeps black a little above that.
            return (v * (A * v + C * B) + D * E) / (v * (A * v + B) + D * F) - E / F;
        });
    // After the floor on v the divisor is above 1, so its own floor of 0.01 does not come into
    // play here.
    case 3: return each3([](double v) { v = std::max(v, 0.001); return v / std::max(1 + v, 0.01); });
    // The curve reaches 1 at v = 4, where 4 * 1.25 / 5 = 1, and keeps rising above 1 beyond that
    // because nothing clamps it.
    case 4: return each3([](double v) { v = std::max(v, 0.001); return v * (1 + v / 16) / std::max(1 + v, 0.01); });
    case 5: {
        // Luminance of the already scaled colour; the weights add up to 1. For a grey, l equals v,
        // and the blend below collapses to t = v / (1 + v).
        double l = 0.299 * x[0] + 0.587 * x[1] + 0.114 * x[2];
        return each3([&](double v) {
            double t = v / (1 + v);
            return (v / (1 + l)) * (1 - t) + t * t;
        });
    }
    case 6: {
        auto g = [](double h) {
            double a = 1.425 * h + 0.05;
            return (h * a + 0.004) / (h * (a + 0.55) + 0.0491) - 0.0821;
        };
        // Dividing by g(1) puts white where 2.5 * v = 1, that is at v = 0.4. At zero, g is 0.004 /
        // 0.0491 - 0.0821, about -0.0006, so black comes out slightly negative and is not clamped.
        double w = g(1.0);
        return each3([&](double v) { return g(2.5 * v) / w; });
    }
    case 7:
        return each3([](double v) {
            const double P = 1, a = 1, m = 0.4, l = 0.24, c = 1.33, b = 0;
            // With these constants l0 is 0.144, and both S0 and S1 are 0.544, the point where the
            // straight part ends and the shoulder starts.
            double l0 = (P - m) * l / a, S0 = m + l0, S1 = m + l0, C2 = a * P / (P - S1), CP = -C2 / P;
            // A negative base with the exponent 1.33 would give NaN, and the test colours include
            // -1.
            v = std::max(v, 0.0);
            double t = std::clamp(v / m, 0.0, 1.0);
            // The three weights add up to 1. The toe fades out smoothly and is gone at v = 0.4,
            // the straight line rules alone up to 0.544, and the shoulder takes over from there.
            // The hard switch leaves no jump, since line and shoulder both equal 0.544 at that
            // point.
            double w0 = 1 - t * t * (3 - 2 * t);
            double w2 = v >= m + l0 ? 1 : 0;
            double w1 = 1 - w0 - w2;
            double T = m * std::pow(v / m, c) + b, S = P - (P - S1) * std::exp(CP * (v - S0)), L = m + a * (v - m);
            return T * w0 + L * w1 + S * w2;
        });
    case 8:
        return each3([](double v) {
            const double a = 1.6, d = 0.977, hdr = 8, mi = 0.18, mo = 0.267;
            // b and c are solved so that the curve passes through two fixed points: an input of mi
            // = 0.18 gives mo = 0.267, and an input of hdr = 8 gives 1.
            double b = (-std::pow(mi, a) + std::pow(hdr, a) * mo) / ((std::pow(hdr, a * d) - std::pow(mi, a * d)) * mo);
            double c = (std::pow(hdr, a * d) * std::pow(mi, a) - std::pow(hdr, a) * std::pow(mi, a * d) * mo) /
                       ((std::pow(hdr, a * d) - std::pow(mi, a * d)) * mo);
            v = std::max(v, 0.0);
            return std::pow(v, a) / (std::pow(v, a * d) * b + c);
        });
    case 9: {
        // A matrix, a rational fit per channel and a second matrix. The rows of both matrices add
        // up to 1 within rounding, so a grey input stays grey apart from that rounding.
        const double in_m[3][3] = {{0.59719, 0.35458, 0.04823}, {0.07600, 0.90834, 0.01566}, {0.02840, 0.13383, 0.83777}};
        const double out_m[3][3] = {{1.60475, -0.53108, -0.07367}, {-0.10208, 1.10813, -0.00605}, {-0.00327, -0.07276, 1.07602}};
        double v[3], w[3];
        for (int r = 0; r < 3; r++) v[r] = in_m[r][0] * x[0] + in_m[r][1] * x[1] + in_m[r][2] * x[2];
        for (double& c : v) c = (c * (c + 0.0245786) - 0.000090537) / (c * (0.983729 * c + 0.4329510) + 0.238081);
        for (int r = 0; r < 3; r++) w[r] = out_m[r][0] * v[0] + out_m[r][1] * v[1] + out_m[r][2] * v[2];
        return {w[0], w[1], w[2], x[3]};
    }
    }
    // Not reached, since the range check leaves modes 0 to 9 and each of their cases returns; it
    // gives the function a value on every path the compiler sees.
    return in;
}

TEST_F(Color_Library, ToneMappersMatchTheirCurves) {
    // The colours cover values far above 1, pure black, alpha below 1 and a negative channel,
    // which together reach the floors and clamps of the curves.
    const std::vector<V4> colors = {{10, 20, 5, 1}, {0, 0, 0, 1}, {0.5, 1.5, 3, 0.4}, {40, 2, 0.1, 0.8}, {-1, 7, 100, 1}};
    for (int mode = 0; mode <= 10; mode++) {
        std::vector<V4> got = run(0, colors, mode);
        for (size_t i = 0; i < colors.size(); i++) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " colour " << i);
            expect_near4(got[i], reference_tonemap(mode, colors[i]), 2e-4, "tonemap");
        }
    }
    // The linear example, and black through the fitted ACES curve: small
    // negative values, not clamped.
    expect_near4(run(0, {{10, 20, 5, 1}}, 0)[0], {1, 1, 0.5, 1}, 1e-6, "linear");
    // At zero the fit gives -0.000090537 / 0.238081, about -0.00038, and the second matrix barely
    // changes a grey, hence the bounds of 0 and -0.001.
    V4 black = run(0, {{0, 0, 0, 1}}, 9)[0];
    for (size_t c = 0; c < 3; c++) {
        EXPECT_LT(black[c], 0.0);
        EXPECT_GT(black[c], -0.001);
    }
}

TEST_F(Color_Library, BlackBodyGrowsAndCrossesOverNear9690) {
    // Channel c follows A * f^3 / (exp(B * f / T) - 1) with f = 400, 600 and 800. Blue has twice
    // the f of red, so with e = exp(B * 400 / T) the two are equal when 8 * (e - 1) = e^2 - 1,
    // that is e = 7. This gives T of about 9690, and the list has a temperature on each side of
    // it.
    const double A = 11.0 / 750000.0, B = 330.0 / 7.0;
    std::vector<V4> temperatures;
    for (double t : {1500.0, 3000.0, 6000.0, 9600.0, 9780.0, 20000.0}) temperatures.push_back({t, 0, 0, 0});
    std::vector<V4> got = run(1, temperatures);
    for (size_t i = 0; i < got.size(); i++) {
        double T = temperatures[i][0];
        V4 want{};
        const double f[3] = {400, 600, 800};
        for (size_t c = 0; c < 3; c++) want[c] = A * f[c] * f[c] * f[c] / (std::exp(B * f[c] / T) - 1);
        expect_near4(got[i], want, 1e-4, "blackbody");
        // Relies on the temperatures being listed in rising order; each channel must then grow
        // from one entry to the next.
        if (i > 0) {
            for (size_t c = 0; c < 3; c++) EXPECT_GT(got[i][c], got[i - 1][c]);
        }
    }
    // Red above blue exactly below T = B * 400 / ln 7.
    EXPECT_GT(got[3][0], got[3][2]); // 9600
    EXPECT_LT(got[4][0], got[4][2]); // 9780
}

TEST_F(Color_Library, BayerMatrixInSixteenths) {
    // Indexed as [y][x], with each of 0 to 15 occurring once. The shader returns sixteenths, so
    // cell x = 1, y = 0 must read 8 / 16 = 0.5.
    const int expected[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    std::vector<V4> cells;
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++) cells.push_back({double(x), double(y), 0, 0});
    std::vector<V4> got = run(2, cells);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++)
            EXPECT_NEAR(got[size_t(y * 4 + x)][0] * 16, expected[y][x], 1e-3) << "cell " << x << ", " << y;
}

TEST_F(Color_Library, HsvConversionsAndGamma) {
    struct Hsv_Case {
        V4 rgb, hsv;
    };
    // Hue is counted in turns from 0 to 1, and a grey has hue 0 and saturation 0. In the last case
    // the maximum is green at 0.4 and the spread is 0.3, so the hue is (2 + (0.1 - 0.2) / 0.3) / 6
    // = 1/3 - 1/18 and the saturation 0.3 / 0.4 = 0.75.
    const Hsv_Case cases[] = {
        {{1, 0, 0, 0}, {0, 1, 1, 0}},           {{0, 1, 0, 0}, {1.0 / 3, 1, 1, 0}},
        {{0, 0, 1, 0}, {2.0 / 3, 1, 1, 0}},     {{0.5, 0.5, 0.5, 0}, {0, 0, 0.5, 0}},
        {{0.2, 0.4, 0.1, 0}, {1.0 / 3 - 1.0 / 18, 0.75, 0.4, 0}},
    };
    std::vector<V4> rgbs, hsvs;
    for (const Hsv_Case& c : cases) {
        rgbs.push_back(c.rgb);
        hsvs.push_back(c.hsv);
    }
    std::vector<V4> to_hsv = run(3, rgbs);
    // Starts from the exact HSV values rather than from to_hsv, so that matching errors in the two
    // directions cannot cancel out.
    std::vector<V4> to_rgb = run(4, hsvs);
    for (size_t i = 0; i < std::size(cases); i++) {
        SCOPED_TRACE(i);
        expect_near4(to_hsv[i], cases[i].hsv, 1e-5, "rgb_to_hsv");
        V4 back = to_rgb[i];
        EXPECT_NEAR(back[3], back[1], 1e-7); // the fast form is the same conversion
        // The fourth slot carried the green of the fast form; it is cleared because the table has
        // 0 there.
        back[3] = 0;
        expect_near4(back, cases[i].rgb, 1e-5, "hsv_to_rgb");
    }
    // The vec4 gamma form raises RGB to 1 / gamma and returns alpha 1.
    V4 g = run(5, {{0.25, 1, 0, 0.3}})[0];
    expect_near4(g, {std::pow(0.25, 1 / 2.2), 1, 0, 1}, 1e-5, "gamma");
}

double reference_ramp(double t) {
    t *= 2;
    if (t >= 1) {
        t -= 1;
        t = std::log(0.5) / std::log(0.5 * (1 - t) + 0.9332 * t);
    }
    return std::clamp(t, 0.001, 10.0);
}

double reference_whites_blacks(double lum, double whites, double blacks) {
    // Polynomial without a constant term: the first coefficient belongs to x, the second to x
    // squared, and so on. It is therefore zero at zero luminance.
    auto poly = [](double x, std::initializer_list<double> k) {
        double s = 0, p = x;
        for (double c : k) {
            s += c * p;
            p *= x;
        }
        return s;
    };
    double x = lum;
    // The limits on p and n keep lum + p at or below 1 and lum + n at or above 0, so with whites
    // between -1 and 1 the result stays within 0 to 1.
    double p = std::min(poly(x, {5.336778471840789E-03, 6.664243592410049E-01, 3.023761372137289E+00,
                                 -6.994413182098681E+00, 3.293987131616894E+00}),
                        1 - lum);
    double n = std::max(poly(x, {-1.881032803339283E-01, 2.812945435181010E+00, -1.495096839176419E+01,
                                 3.349416467551858E+01, -3.433024909629221E+01, 1.314308200442166E+01}),
                        -lum);
    double res = whites >= 0 ? p * whites + lum : lum - n * whites;
    // Has to come before the blacks step, which divides by lum. At lum = 0 both p and n are 0, so
    // the value returned is 0.
    if (lum <= 0) return res;
    p = std::min(poly(x, {8.376727344831676E-01, -3.418495999327269E+00, 8.078054837335609E+00,
                          -1.209938703324099E+01, 9.520315785756406E+00, -2.919340722745241E+00}),
                 1 - lum);
    // Up to 0.23 the polynomial is replaced by -lum, the lowest value allowed, so blacks = -1
    // takes these dark tones all the way to 0.
    n = lum <= 0.23 ? -lum
                    : 5.088652898054800E-01 + poly(x, {-9.767371127415029E+00, 4.910705739925203E+01,
                                                       -1.212150899746360E+02, 1.606205314047741E+02,
                                                       -1.085660871669277E+02, 2.931582214601388E+01});
    n = std::max(n, -lum);
    // The blacks control is a factor on the whites result, worked out from the original lum. For
    // lum = 0.1 and blacks = -0.4, n is -0.1 and the factor is (0.1 - 0.04) / 0.1 = 0.6. With
    // blacks = 0 it is 1.
    return blacks >= 0 ? res * (p * blacks + lum) / lum : res * (lum - n * blacks) / lum;
}

double reference_exposure(double base, double exposure, double gamma) {
    // Exposure 0 gives 0.009 and exposure 1 gives 0.98, so the neutral setting already takes the
    // brightening branch.
    double amt = 0.009 + (0.98 - 0.009) * exposure;
    double r;
    if (amt < 0) {
        // Darkening: for base = 0.8 and exposure = -0.5, amt is -0.4765, r is 0.4188 and g is
        // 0.3812, and the result is 0.4188 / 0.6569, about 0.64.
        r = base * (amt + 1);
        double g = base * (1 - (amt + 1));
        r = std::min(r / (1 - 0.9 * g), 1.0);
    } else {
        r = base + (1 - base) * amt;
        // Dividing the distance to 1 by g, which is below 1 for a base below 1, takes back part of
        // the brightening. At base 0 both 1 - r and g equal 1 - amt, so black stays at 0.
        double g = 1 + (std::pow(base, 1 / 0.7) - 1) * amt;
        r = std::max(1 - (1 - r) / g, 0.0);
    }
    // Gamma 0 becomes ramp(0.5) = 1 and changes nothing. A positive gamma gives a smaller exponent
    // and a brighter result: 0.7 becomes ramp(0.15) = 0.3.
    return std::pow(r, reference_ramp(1 - (gamma + 1) / 2));
}

TEST_F(Color_Library, WhitesBlacksAndExposure) {
    // (lum, whites or exposure, blacks or gamma, ramp argument)
    const std::vector<V4> inputs = {{0.5, 0, 0, 0.5},    {0.1, 0.6, -0.4, 0.75}, {0.8, -0.5, 0.7, 0.9},
                                    {0.3, 0.2, 0.9, 0.2}, {0.0, 0.5, 0.5, 1.0},   {0.6, -0.5, -0.3, 0.0}};
    std::vector<V4> got = run(6, inputs);
    for (size_t i = 0; i < inputs.size(); i++) {
        SCOPED_TRACE(i);
        const V4& in = inputs[i];
        EXPECT_NEAR(got[i][0], reference_whites_blacks(in[0], in[1], in[2]), 2e-4);
        EXPECT_NEAR(got[i][1], reference_exposure(in[0], in[1], in[2]), 2e-4);
        EXPECT_NEAR(got[i][2], reference_ramp(in[3]), 1e-4);
        EXPECT_TRUE(std::isfinite(got[i][0]));
    }
    // Neutral controls: no change to the luminance, exposure moves base
    // slightly towards 1 (0.009) and ramp(0.5) = 1.
    EXPECT_NEAR(got[0][0], 0.5, 1e-6);
    // The reference written out for base 0.5 and neutral controls; the gamma exponent is 1 there
    // and drops out.
    EXPECT_NEAR(got[0][1], 1 - (1 - (0.5 + 0.5 * 0.009)) / (1 + (std::pow(0.5, 1 / 0.7) - 1) * 0.009), 1e-5);
    EXPECT_GT(got[0][1], 0.5);
    EXPECT_NEAR(got[0][2], 1.0, 1e-6);
    EXPECT_EQ(got[4][0], 0.0); // black stays black
}

TEST_F(Color_Library, FireColourBySource) {
    set_f("flames_remap_min", 0.0f);
    set_f("flames_remap_max", 2.0f);
    set_f("flames_remap_ramp", 1.0f);
    // The third input below has temperature 5, beyond the maximum of 2, and relies on this clamp
    // to count as t = 1.
    set_b("flames_remap_clamp", true);
    set_f("blackbody_scale", 1.0f);
    set_f("flames_R_ramp", 1.0f);
    set_f("flames_G_ramp", 2.0f);
    set_f("flames_B_ramp", 3.0f);
    set_v4("flames_Ramp_color", {0.8, 0.4, 0.2, 0.5});
    // With a scale of 0, the minimum alone sets the translucency factor: 10000 x 1e-4 = 1, so it
    // leaves the expected colours as they are.
    set_f("translucency_min", 10000.0f);
    set_f("translucency_scale", 0.0f);
    set_f("flames_masking_by_density", 0.0f);
    set_f("flames_masking_by_flames", 1.0f);
    set_u32_flags(0);

    // Ramp: at t = 1 the colour is 5 x the ramp colour; at t = 0.5 each
    // channel follows its power. Translucency ignored: x max(0, 10000 x 1e-4).
    set_i("flames_coloring_source", 1);
    std::vector<V4> got = run(7, {{0, 2, 0, 1}, {0, 1, 0, 1}, {0, 5, 0, 0.5}}, 1);
    expect_near4(got[0], {4, 2, 1, 2.5}, 1e-5, "ramp at 1");
    // The powers 1, 2 and 3 turn t = 0.5 into 0.5, 0.25 and 0.125. Alpha is blended from 1 towards
    // the ramp colour's 0.5 by t, giving 5 x 0.75 = 3.75.
    expect_near4(got[1], {5 * 0.8 * 0.5, 5 * 0.4 * 0.25, 5 * 0.2 * 0.125, 5 * (1 + (0.5 - 1) * 0.5)}, 1e-5,
                 "ramp at 0.5");
    expect_near4(got[2], {2, 1, 0.5, 1.25}, 1e-5, "masked by half the flames");

    // Black body of t x 4500 without a fire ramp.
    set_i("flames_coloring_source", 0);
    V4 bb = run(7, {{0, 1, 0, 1}}, 1)[0];
    // Temperature 1 of 2 is t = 0.5, hence 2250. The wanted colour comes from the black-body probe
    // itself, which has its own CPU check, so only the choice of source and the temperature scale
    // are tested here.
    V4 direct = run(1, {{0.5 * 4500, 0, 0, 0}})[0];
    expect_near4(bb, {direct[0], direct[1], direct[2], 1}, 1e-5, "blackbody source");

    // Exposed ramp: nothing without the fire flag; with it, the average of
    // the ramp between the two temperatures.
    set_i("flames_coloring_source", 2);
    EXPECT_EQ(run(7, {{0, 1, 0, 1}}, 1)[0], (V4{0, 0, 0, 0}));
    std::vector<V4> texels(256);
    // A hard step in the middle of the ramp, so that a range lying wholly in one half has a known,
    // constant average.
    for (size_t j = 0; j < 256; j++) texels[j] = j < 128 ? V4{0.2, 0.4, 0.6, 1} : V4{1, 0, 0, 1};
    // The sums go 32 layers above the ramp, 33 for layer 1; the smoke test uses 0 and 32 in the
    // same way.
    upload_ramp(1, 33, texels);
    set_u32_flags(2);
    // The temperatures are halved by the remap: 0.1 to 0.4 lies in the lower half and 0.7 to 0.8
    // in the upper half. The middle input has a range of zero length, where dividing by its width
    // would fail.
    got = run(7, {{0.2, 0.8, 0, 1}, {0.2, 0.2, 0, 1}, {1.4, 1.6, 0, 1}}, 1);
    expect_near4(got[0], {0.2, 0.4, 0.6, 1}, 1e-4, "constant part of the ramp");
    expect_near4(got[2], {1, 0, 0, 1}, 1e-4, "upper part");
    // Equal temperatures: the ramp's average over the next 1/256 from t = 0.1.
    expect_near4(got[1], {0.2, 0.4, 0.6, 1}, 1e-4, "equal temperatures");
    set_u32_flags(0);
}

TEST_F(Color_Library, SmokeColourBySource) {
    set_f("smoke_remap_min", 0.0f);
    set_f("smoke_remap_max", 4.0f);
    set_f("smoke_remap_ramp", 1.0f);
    set_b("smoke_remap_by_temp", false);
    set_f("smoke_R_ramp", 1.0f);
    set_f("smoke_G_ramp", 2.0f);
    set_f("smoke_B_ramp", 1.0f);
    set_v4("color_dense_smoke", {0.1, 0.1, 0.1, 1});
    set_v4("color_thin_smoke", {0.9, 0.5, 0.3, 1});
    set_u32_flags(0);

    set_i("smoke_coloring_source", 0);
    // Source 0 ignores the density ramp and returns the dense colour as it is.
    expect_near4(run(8, {{0, 1, 0, 0}})[0], {0.1, 0.1, 0.1, 1}, 1e-6, "single colour");
    // density 1 of 4: s = 0.75; green follows s^2.
    set_i("smoke_coloring_source", 1);
    expect_near4(run(8, {{0, 1, 0, 0}})[0], {0.1 + 0.8 * 0.75, 0.1 + 0.4 * 0.5625, 0.1 + 0.2 * 0.75, 1}, 1e-5,
                 "ramp");
    set_i("smoke_coloring_source", 2);
    EXPECT_EQ(run(8, {{0, 1, 0, 0}})[0], (V4{0, 0, 0, 0}));
    // All texels are the same, so the expected colour does not depend on which part of the ramp is
    // read.
    upload_ramp(0, 32, std::vector<V4>(256, V4{0.3, 0.6, 0.9, 0.5}));
    set_u32_flags(1);
    expect_near4(run(8, {{0.5, 1, 0, 0}})[0], {0.3, 0.6, 0.9, 0.5}, 1e-4, "exposed ramp");
    // The smoke flag is still set here, so the zero result comes from the unknown source number
    // and not from a missing ramp.
    set_i("smoke_coloring_source", 7);
    EXPECT_EQ(run(8, {{0, 1, 0, 0}})[0], (V4{0, 0, 0, 0}));
    set_u32_flags(0);
}

TEST_F(Color_Library, SurfaceShadingIsFinite) {
    // No reference values here, only bounds. The probe adds (0, 0, 2) to xyz before normalizing,
    // so these inputs give normals tilted around +z and none of zero length: (1, 1, 0) becomes (1,
    // 1, 2) / sqrt(6).
    for (const V4& v : run(9, {{0, 0, 0, 0.1}, {0.3, -0.2, 0, 0.9}, {1, 1, 0, 0.5}})) {
        for (double c : v) EXPECT_TRUE(std::isfinite(c));
        EXPECT_GT(v[0], 0.0);
    }
}

} // namespace
