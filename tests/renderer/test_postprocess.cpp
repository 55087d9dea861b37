// The finishing passes on small images: bloom levels, the post-process with
// its tone curves, the anti-aliasing gate and the secondary pass, against CPU
// references written from the formulas.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <numbers>
#include <set>
#include <string>
#include <random>
#include <vector>

#include <epoxy/gl.h>

#include "renderer_gl_fixture.h"
#include "simulator/render_chain.h"
#include "simulator/render_postprocess.h"
#include "simulator/render_stylise.h"
#include "simulator/texture.h"

namespace renderer_test {
namespace {

using namespace simulator;
using N = Texture_Name;
using Rgba = std::array<float, 4>;

// CPU copy of a texture: rows are stored one after another from y = 0, so texel (x, y) sits at y *
// w + x, the layout in which OpenGL takes and returns tightly packed rows. Neither at() checks its
// bounds, so callers that look past a border clamp the coordinates first, as texel_clamped does.
struct Image {
    int w = 0, h = 0;
    std::vector<Rgba> texels;
    Rgba& at(int x, int y) { return texels[size_t(y * w + x)]; }
    const Rgba& at(int x, int y) const { return texels[size_t(y * w + x)]; }
};

// Without a fill the texels are zero in all four channels, alpha included, so a test that needs an
// opaque or marked image has to say so.
Image make_image(int w, int h, Rgba fill = {}) { return {w, h, std::vector<Rgba>(size_t(w * h), fill)}; }

// A name stands for a chain of textures and the slot picks one of them. The passes read one slot
// and write another, so a test has to name the slot the pass under test really uses.
GLuint slot_handle(const Simulator_Context& ctx, N name, int64_t slot) {
    return GLuint(get_texture_chain_handle(ctx.textures[size_t(name)], slot));
}

// Replaces the contents of an existing texture. glTexSubImage2D allocates nothing, so the image
// has to match the size that set_size gave the texture; a smaller one would leave old texels
// beside the new. The assertions end only this function: the calling test goes on, with the
// failure recorded.
void upload(Simulator_Context& ctx, N name, int64_t slot, const Image& image) {
    const auto& size = ctx.textures[size_t(name)].size;
    ASSERT_EQ(uint32_t(image.w), size[0]);
    ASSERT_EQ(uint32_t(image.h), size[1]);
    glBindTexture(GL_TEXTURE_2D, slot_handle(ctx, name, slot));
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, image.w, image.h, GL_RGBA, GL_FLOAT, image.texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
}

// Reads a whole slot back, taking the buffer's size from the context's record of the texture,
// because glGetTexImage writes all of level 0 without knowing how much room there is.
Image download(Simulator_Context& ctx, N name, int64_t slot) {
    const auto& size = ctx.textures[size_t(name)].size;
    Image image = make_image(int(size[0]), int(size[1]));
    // The passes write their results with image stores from compute shaders, which later texture
    // reads are not guaranteed to see. The barrier has to stand between the dispatch and
    // glGetTexImage, or the test could read stale texels.
    glMemoryBarrier(GL_TEXTURE_UPDATE_BARRIER_BIT);
    glBindTexture(GL_TEXTURE_2D, slot_handle(ctx, name, slot));
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, image.texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return image;
}

// Weighted brightness of the colour channels; alpha plays no part. The checkerboard test also
// applies it to sums of absolute differences, to turn four channels into one number that can be
// compared.
double luma(const Rgba& c) { return 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2]; }

// The tolerance grows with the wanted value, since single precision errors do too: with 2e-4 a
// wanted 0 may be off by 0.0002 and a wanted 40 by 0.0082. A tolerance of 0 demands equality.
void expect_near_texel(const Rgba& got, const Rgba& want, float tolerance, const char* what, int x, int y) {
    for (int c = 0; c < 4; c++)
        EXPECT_NEAR(got[size_t(c)], want[size_t(c)], tolerance * (1.0f + std::fabs(want[size_t(c)])))
            << what << " at (" << x << ", " << y << ") channel " << c;
}

// Base fixture of the finishing-pass tests. It starts from settings under which the post-process
// hands the colour through, so that a test switches on just the step it checks, and it puts the
// shared context back afterwards.
class Postprocess_Test : public Renderer_Gl_Test {
protected:
    void SetUp() override {
        Renderer_Gl_Test::SetUp();
        // A fatal assertion in the base set-up returns only from that function, so the failure has
        // to be asked for here before the context is touched.
        if (HasFatalFailure()) return;
        // Copied before the first change below, so that TearDown brings back the settings as the
        // fixture found them.
        saved = ctx().settings;
        // The post-process with nothing but the tone curve: no bloom, no
        // reconstruction, neutral grading, gamma skipped.
        Postprocess_Values& p = ctx().settings.render_values.postprocess;
        p = {};
        p.exposure = 1;
        // Curves exist for modes 0 to 9. Any other number leaves the colour as it is, which makes
        // 42 the neutral choice; the ramp test checks the same rule with 10 and -1.
        p.hdr_tonemapping_mode = 42;
        p.real_gamma = 0;
        p.bloom_radius = 0.5f;
    }
    // Undoes what tests change in the context: the settings as a whole, and the program variants
    // that the uniform test switches off. This comes before the base tear-down, while the context
    // is still in use.
    void TearDown() override {
        ctx().settings = saved;
        ctx().program_variants = true;
        Renderer_Gl_Test::TearDown();
    }
    // The size is written to the settings first because the resize reads it from there. Call this
    // before any upload, which insists on matching sizes, and call it again after changing a
    // setting that decides which textures exist.
    void set_size(int w, int h) {
        ctx().settings.image_size = {w, h};
        resize_render_textures(ctx(), Draw_Mode::Raytracer);
    }
    // Runs the bloom and then the post-process on an image and returns the result from slot 0 of
    // the final chain. The order matters: the post-process adds the bloom levels, so these must
    // have been made from the same source first.
    Image postprocess(const Image& source) {
        upload(ctx(), N::Render, 0, source);
        do_bloom(ctx(), N::Render, 0);
        do_raymarch_postprocess(ctx(), {N::Render, 0}, N::Render_Final, {float(source.w), float(source.h)},
                                {0.5f, 0.5f});
        return download(ctx(), N::Render_Final, 0);
    }
    Simulation_Settings_Block saved;
};

// [SECTION] Tone curves

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// The curve of `mode` on a colour already multiplied by exposure, before the
// pre-scale; alpha is the value the curve sees (only Linear and ACES touch it).
std::array<double, 4> tone_reference(int mode, std::array<double, 4> c) {
    // Factor applied to the colour before the curve, one for each mode. An input of 30 reaches
    // mode 1 as 3.0 and mode 6 as 0.9. The table has ten entries, so the range check below must
    // come before the lookup.
    const double prescale[] = {0.1, 0.1, 0.4, 0.2, 0.2, 0.2, 0.03, 0.2, 0.1, 0.2};
    if (mode < 0 || mode > 9) return c;
    for (int i = 0; i < 3; i++) c[i] *= prescale[mode];
    std::array<double, 4> out = c;
    // Applies a per-channel curve to the pre-scaled colour and leaves alpha as it came in. It
    // reads c and writes out, so no channel sees another one's result.
    auto rgb = [&](auto f) {
        for (int i = 0; i < 3; i++) out[i] = f(c[i]);
    };
    switch (mode) {
    case 0:
        // The loop covers alpha as well, unlike the rgb helper. The ramp test still takes the
        // wanted alpha from the source, since the curve's alpha is not what the pass stores.
        for (int i = 0; i < 4; i++) out[i] = clamp01(c[i]);
        break;
    case 1: {
        std::array<double, 4> x = c;
        for (int i = 0; i < 3; i++) x[i] = std::max(0.001, x[i]);
        // The upper limit is the alpha that came in, not 1. For x = 3.0 the curve gives 22.68 /
        // 23.78 = 0.954: an alpha of 0 cuts that to 0, while a marked alpha above 1.5 cannot bind,
        // because the curve itself stays below 1.04.
        for (int i = 0; i < 4; i++) {
            const double v = x[i] * (2.51 * x[i] + 0.03) / (x[i] * (2.43 * x[i] + 0.59) + 0.14);
            out[i] = std::clamp(v, 0.0, c[3]);
        }
        break;
    }
    case 2:
        // The subtracted 0.02 / 0.3 brings the curve close to 0 at the bottom: at x = 0.001 it
        // gives about 0.0003. At the top it approaches 1 - 0.067 = 0.933, so this mode does not
        // reach full white.
        rgb([](double v) {
            const double x = std::max(0.001, v);
            return (x * (0.15 * x + 0.05) + 0.004) / (x * (0.15 * x + 0.5) + 0.06) - 0.02 / 0.3;
        });
        break;
    // With x held at 0.001 or more, the divisor is above 1 and its own floor of 0.01 has no
    // effect; it stays in the reference as part of the formula.
    case 3: rgb([](double v) { const double x = std::max(0.001, v); return x / std::max(0.01, 1 + x); }); break;
    case 4:
        // The 16 is the square of the white point 4: a pre-scaled 4 gives 4 x 1.25 / 5 = 1, and
        // larger values go above 1 until the caller clamps them.
        rgb([](double v) { const double x = std::max(0.001, v); return x * (1 + x / 16) / std::max(0.01, 1 + x); });
        break;
    case 5: {
        // Mixes two compressions, one by the channel's own value and one by the luma l of the
        // pre-scaled colour, with the first result as the weight. For grey both are the same, v /
        // (1 + v), so only coloured input tells this mode from the plain one.
        const double l = 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2];
        rgb([&](double v) {
            const double t = v / (1 + v), a = v / (1 + l);
            return a + (t - a) * t;
        });
        break;
    }
    case 6: {
        auto q = [](double v) {
            const double a = 1.425 * v + 0.05;
            return (v * a + 0.004) / (v * (a + 0.55) + 0.0491) - 0.0821;
        };
        // Dividing by the curve at 1 sets the white point: the input is multiplied by 2.5, so a
        // pre-scaled 0.4 comes out as exactly 1 and anything brighter is left to the clamp.
        const double w = q(1.0);
        rgb([&](double v) { return q(2.5 * v) / w; });
        break;
    }
    case 7:
        rgb([](double v) {
            const double x = std::max(0.0, v), m = 0.4, l0 = 0.144, S0 = 0.544, S1 = 0.544;
            const double C2 = 1.0 / (1.0 - S1), CP = -C2;
            const double t = std::clamp(x / m, 0.0, 1.0);
            // The three weights sum to 1 and blend a toe, a straight line and a shoulder. From x =
            // 0.4 on the toe's weight is 0, from 0.544 on the shoulder's is 1, and in between the
            // line alone gives the value.
            const double w0 = 1 - t * t * (3 - 2 * t);
            const double w2 = x >= m + l0 ? 1 : 0;
            const double w1 = 1 - w0 - w2;
            const double T = m * std::pow(x / m, 1.33);
            // At x = S0 the exponential is 1, so S is 0.544, just where the line ends. The two
            // pieces therefore meet without a step, and the shoulder rises from there towards 1.
            const double S = 1 - (1 - S1) * std::exp(CP * (x - S0));
            const double L = m + (x - m);
            return T * w0 + L * w1 + S * w2;
        });
        break;
    case 8:
        rgb([](double v) {
            const double a = 1.6, d = 0.977, hdr = 8.0, mi = 0.18, mo = 0.267;
            // k, b and cc are solved so that the curve passes through two points: an input of 0.18
            // gives 0.267 and an input of 8 gives 1. Changing one constant by hand would break
            // both, so they are derived here instead of being written as numbers.
            const double k = (std::pow(hdr, a * d) - std::pow(mi, a * d)) * mo;
            const double b = (std::pow(hdr, a) * mo - std::pow(mi, a)) / k;
            const double cc = (std::pow(hdr, a * d) * std::pow(mi, a) - std::pow(hdr, a) * std::pow(mi, a * d) * mo) / k;
            const double x = std::max(0.0, v);
            return std::pow(x, a) / (std::pow(x, a * d) * b + cc);
        });
        break;
    case 9: {
        // The rows of both matrices sum to 1 within rounding, so grey stays grey. The fit has to
        // run between the two, on the mixed channels. The second matrix has negative entries and
        // can push a saturated colour below 0, which the caller's clamp removes.
        const double Mi[3][3] = {{0.59719, 0.35458, 0.04823}, {0.07600, 0.90834, 0.01566}, {0.02840, 0.13383, 0.83777}};
        const double Mo[3][3] = {{1.60475, -0.53108, -0.07367}, {-0.10208, 1.10813, -0.00605}, {-0.00327, -0.07276, 1.07602}};
        double v[3], u[3];
        for (int i = 0; i < 3; i++) v[i] = Mi[i][0] * c[0] + Mi[i][1] * c[1] + Mi[i][2] * c[2];
        for (double& e : v) e = (e * (e + 0.0245786) - 0.000090537) / (e * (0.983729 * e + 0.4329510) + 0.238081);
        for (int i = 0; i < 3; i++) u[i] = Mo[i][0] * v[0] + Mo[i][1] * v[1] + Mo[i][2] * v[2];
        for (int i = 0; i < 3; i++) out[i] = u[i];
        break;
    }
    }
    return out;
}

// A 64-texel HDR ramp with unequal channels; alternate texels carry the
// anti-aliasing marker, the others a plain alpha that ACES's limit reaches.
Image hdr_ramp() {
    Image image = make_image(64, 4);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 64; x++) {
            // t runs from 0 at the left to 1 at the right, where the texel is {40, 12, 3.15,
            // 1.75}. The small sawtooth in blue changes the ratio of the channels from column to
            // column. The four rows are alike, so the test reads one.
            const float t = float(x) / 63.0f;
            image.at(x, y) = {40.0f * t * t, 12.0f * t, 3.0f * t + 0.05f * float(x % 5),
                              x % 2 ? 1.5f + 0.25f * t : 0.05f + 0.4f * t};
        }
    return image;
}

TEST_F(Postprocess_Test, ToneCurvesMatchTheReferenceOnAnHdrRamp) {
    set_size(64, 4);
    const Image source = hdr_ramp();
    // 10 and -1 lie just outside the range of the curves on either side and must leave the colour
    // as it is, apart from the exposure and the clamp.
    for (int mode : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, -1}) {
        SCOPED_TRACE(mode);
        ctx().settings.render_values.postprocess.hdr_tonemapping_mode = mode;
        ctx().settings.render_values.postprocess.exposure = 1.5f;
        const Image got = postprocess(source);
        for (int x = 0; x < 64; x++) {
            const Rgba& s = source.at(x, 1);
            // Exposure multiplies the colour only. Alpha goes into the curve as stored, which
            // matters for mode 1, where it is the limit of the result.
            std::array<double, 4> c{1.5 * s[0], 1.5 * s[1], 1.5 * s[2], s[3]};
            const std::array<double, 4> t = tone_reference(mode, c);
            // Grading is neutral here: only the clamp to [0, 1] remains.
            const Rgba want{float(clamp01(t[0])), float(clamp01(t[1])), float(clamp01(t[2])), s[3]};
            expect_near_texel(got.at(x, 1), want, 2e-4f, "tone", x, 1);
        }
    }
}

// Mode 1 cuts the colour at the alpha the texel carries, so an alpha of 0 turns even a bright
// colour black. The test puts one marked texel among such texels to show both outcomes in one
// image.
TEST_F(Postprocess_Test, AcesLimitsColourToTheStoredAlpha) {
    set_size(4, 4);
    ctx().settings.render_values.postprocess.hdr_tonemapping_mode = 1;
    Image source = make_image(4, 4, {30, 30, 30, 0});
    source.at(1, 0) = {30, 30, 30, 1.7f}; // marked: the limit never binds
    const Image got = postprocess(source);
    EXPECT_EQ(got.at(0, 0), (Rgba{0, 0, 0, 0}));
    // The input 30 times the pre-scale 0.1 gives x = 3.0, and the curve then gives about 0.954.
    // The min with 1 stands for the pass's closing clamp, which does not bind here.
    const double x = 3.0, aces = x * (2.51 * x + 0.03) / (x * (2.43 * x + 0.59) + 0.14);
    expect_near_texel(got.at(1, 0), {float(std::min(aces, 1.0)), float(std::min(aces, 1.0)), float(std::min(aces, 1.0)), 1.7f},
                      1e-4f, "marked", 1, 0);
}

// [SECTION] Grading steps

TEST_F(Postprocess_Test, GradingStepsFollowTheirFormulas) {
    set_size(8, 4);
    Image source = make_image(8, 4);
    // Red rises from 0 to 0.7 while green falls from 0.8 to 0.1, so the columns differ in luma and
    // in spread. Alpha changes by row and must come out unchanged by the grading.
    for (int x = 0; x < 8; x++)
        for (int y = 0; y < 4; y++) source.at(x, y) = {0.1f * float(x), 0.8f - 0.1f * float(x), 0.3f, 0.25f * float(y)};
    struct Row {
        const char* name;
        float vibrance, contrast, brightness, saturation, gamma;
    };
    // One row for a step on its own and a last one for all together, which also pins the order of
    // the steps. The negative gamma must behave like 0: the step is skipped, not applied with an
    // inverted exponent.
    const Row rows[] = {
        {"vibrance up", 0.6f, 0, 0, 0, 0},
        {"vibrance down", -0.5f, 0, 0, 0, 0},
        {"contrast and brightness", 0, 0.5f, -0.1f, 0, 0},
        {"saturation", 0, 0, 0, 0.7f, 0},
        {"desaturated", 0, 0, 0, -1.0f, 0},
        {"gamma", 0, 0, 0, 0, 2.2f},
        {"negative gamma skipped", 0, 0, 0, 0, -1.0f},
        {"all", 0.3f, -0.4f, 0.2f, 0.5f, 1.8f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Postprocess_Values& p = ctx().settings.render_values.postprocess;
        // All five values are written for each row, so nothing carries over from the row before.
        p.color_vibrance = row.vibrance, p.contrast = row.contrast, p.brightness = row.brightness;
        p.saturation = row.saturation, p.real_gamma = row.gamma;
        const Image got = postprocess(source);
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 8; x++) {
                const Rgba& s = source.at(x, y);
                double c[3] = {s[0], s[1], s[2]};
                const double spread = std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]});
                const double l = 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2];
                // Vibrance weighs by how colourful the texel is. In column 0 the spread is 0.8:
                // with v = 0.6 the distance to the luma is scaled by 1 + 0.6 x 0.2 = 1.12, with v
                // = -0.5 by 1 - 0.5 x 1.8 = 0.1. Raising thus favours dull colours and lowering
                // hits vivid ones hardest.
                const double v = row.vibrance, sign = v > 0 ? 1 : v < 0 ? -1 : 0;
                for (double& e : c) e = clamp01(l + (e - l) * (1 + v * (1 - sign * spread)));
                // Contrast turns about 0.5 and brightness is added after it: with 0.5 and -0.1 a
                // channel of 0.8 becomes 0.3 x 1.5 + 0.5 - 0.1 = 0.85. The result is not clamped
                // here, so the saturation step may see values outside 0 to 1.
                for (double& e : c) e = (e - 0.5) * (1 + row.contrast) + 0.5 + row.brightness;
                // The luma is taken again because contrast and brightness have moved it. With
                // saturation -1 the three channels all become this g.
                const double g = 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2];
                // The floor at 0 has to come before the gamma, as a fractional power of a negative
                // number is NaN.
                for (double& e : c) e = std::max(0.0, g + (e - g) * (1 + row.saturation));
                if (row.gamma > 0)
                    for (double& e : c) e = std::pow(e, 1.0 / row.gamma);
                expect_near_texel(got.at(x, y), {float(c[0]), float(c[1]), float(c[2]), s[3]}, 2e-4f, "grade", x, y);
            }
    }
}

// [SECTION] Checkerboard reconstruction

TEST_F(Postprocess_Test, CheckerboardRebuildsOnlyTheSkippedHalf) {
    // The rows and columns are even in number but unequal, and the texels random, so an error in
    // the parity or a swap of x and y would show.
    set_size(16, 8);
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> d(0.0f, 1.0f);
    Image source = make_image(16, 8);
    for (Rgba& t : source.texels) t = {d(rng), d(rng), d(rng), d(rng)};
    ctx().settings.render_values.postprocess.checkerboard_rendering = true;
    // Count how often each branch of the choice below is taken, so that the test cannot pass with
    // one of them unused.
    int took_mean = 0, kept_stale = 0;
    for (int oddness : {0, 1}) {
        SCOPED_TRACE(oddness);
        ctx().settings.render_values.postprocess.frame_oddness = oddness;
        const Image got = postprocess(source);
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 16; x++) {
                const Rgba& c = source.at(x, y);
                Rgba want = c;
                // The pixels whose coordinate sum and frame oddness add up to an odd number were
                // skipped in this frame. At oddness 0 that is (1, 0) but not (0, 0); at oddness 1
                // it is the other way round. The rest must come through untouched.
                if ((x + y + oddness) % 2) {
                    // Neighbours at the border read the edge texel.
                    const int offsets[4][2] = {{-1, 0}, {0, -1}, {1, 0}, {0, 1}};
                    Rgba n[4], m{};
                    for (int i = 0; i < 4; i++) {
                        n[i] = source.at(std::clamp(x + offsets[i][0], 0, 15), std::clamp(y + offsets[i][1], 0, 7));
                        for (int k = 0; k < 4; k++) m[size_t(k)] += 0.25f * n[i][size_t(k)];
                    }
                    Rgba dm{}, dp{};
                    for (int i = 0; i < 4; i++)
                        for (int k = 0; k < 4; k++) {
                            // dm sums how far the four neighbours lie from their mean, dp how far
                            // they lie from the stored colour. With neighbours all 0.5 and a
                            // stored 0.9, dm is 0 and dp is 1.6 in that channel, so the mean is
                            // taken.
                            dm[size_t(k)] += std::fabs(n[i][size_t(k)] - m[size_t(k)]);
                            dp[size_t(k)] += std::fabs(n[i][size_t(k)] - c[size_t(k)]);
                        }
                    // A near tie may fall either way in single precision.
                    if (std::fabs(luma(dm) - luma(dp)) < 1e-4) continue;
                    // The mean wins only when strictly closer. It does not minimise a sum of
                    // absolute differences, so a stored colour can win even among random
                    // neighbours, and both counters get their share.
                    if (luma(dm) < luma(dp)) want = m, took_mean++;
                    else kept_stale++;
                }
                want[3] = c[3]; // alpha is always the source's
                expect_near_texel(got.at(x, y), want, 1e-5f, "checkerboard", x, y);
            }
    }
    EXPECT_GT(took_mean, 0);
    EXPECT_GT(kept_stale, 0);
}

// [SECTION] Bloom

constexpr N bloom_levels[] = {N::Render_Bloom0, N::Render_Bloom1, N::Render_Bloom2,
                              N::Render_Bloom3, N::Render_Bloom4, N::Render_Bloom5};

// Level 0 takes one diagonal pair of each 2 x 2 block, chosen by the frame's oddness. Both texels
// of a pair hold the same colour here, so a level is flat, and any mixing of the two pairs would
// show as an in-between value.
TEST_F(Postprocess_Test, LevelZeroAlternatesBetweenTheDiagonalPairs) {
    set_size(32, 32);
    // 1 on the main diagonal of every 2 x 2 block, 0 on the other.
    Image source = make_image(32, 32);
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++) source.at(x, y) = (x + y) % 2 ? Rgba{0, 0, 0, 0} : Rgba{1, 2, 3, 4};
    upload(ctx(), N::Render, 0, source);
    // Must be above 0, since the bloom pass leaves its levels alone otherwise and the test would
    // read old texels.
    ctx().settings.render_values.postprocess.bloom_intensity = 1;
    for (int oddness : {0, 1}) {
        SCOPED_TRACE(oddness);
        ctx().settings.render_values.postprocess.frame_oddness = oddness;
        do_bloom(ctx(), N::Render, 0);
        // The same value is wanted on all six levels: a flat level stays flat when it is halved
        // and blurred, because the seven blur weights sum to 1, and the blur must not darken at
        // the borders.
        const Rgba want = oddness ? Rgba{0, 0, 0, 0} : Rgba{1, 2, 3, 4};
        for (N level : bloom_levels) {
            SCOPED_TRACE(texture_name_text(level));
            const Image got = download(ctx(), level, 0);
            for (int y = 0; y < got.h; y++)
                for (int x = 0; x < got.w; x++) expect_near_texel(got.at(x, y), want, 1e-5f, "level", x, y);
        }
    }
}

// The blur is separable, so a single lit texel shows the horizontal weights as a row after the
// first pass and their products as a 7 x 7 patch after the second.
TEST_F(Postprocess_Test, BlurSpreadsAnImpulseWithTheSevenTapWeights) {
    set_size(32, 32);
    // The lit texel's place and the loops below rely on level 0 being half the image, so a change
    // of that rule stops the test here instead of giving puzzling differences.
    ASSERT_EQ(ctx().textures[size_t(N::Render_Bloom0)].size[0], 16u);
    Image source = make_image(32, 32);
    source.at(16, 16) = source.at(17, 17) = {1, 1, 1, 1}; // level 0 texel (8, 8) after selection
    upload(ctx(), N::Render, 0, source);
    ctx().settings.render_values.postprocess.bloom_intensity = 2;
    ctx().settings.render_values.postprocess.frame_oddness = 0;
    do_bloom(ctx(), N::Render, 0);
    // The weights are symmetric and sum to 1: twice 0.0205 + 0.0855 + 0.232, plus 0.324.
    const float w[7] = {0.0205f, 0.0855f, 0.232f, 0.324f, 0.232f, 0.0855f, 0.0205f};
    // Slot 1 of a level keeps the horizontal pass and slot 0 the finished blur, so both stages can
    // be checked after one run.
    const Image horizontal = download(ctx(), N::Render_Bloom0, 1);
    const Image both = download(ctx(), N::Render_Bloom0, 0);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            // Index 3 is the centre tap. Texel (8, 8) gives 0.324 after the horizontal pass and
            // 0.324 squared, about 0.105, after both; texel (9, 8) gives 0.232 after the first.
            // Outside the seven taps the weight is 0.
            const int i = x - 8 + 3, j = y - 8 + 3;
            const float wx = i >= 0 && i < 7 ? w[i] : 0, wy = j >= 0 && j < 7 ? w[j] : 0;
            const float h = y == 8 ? wx : 0;
            expect_near_texel(horizontal.at(x, y), {h, h, h, h}, 1e-5f, "horizontal", x, y);
            expect_near_texel(both.at(x, y), {wx * wy, wx * wy, wx * wy, wx * wy}, 1e-5f, "vertical", x, y);
        }
}

// Finds the weight of a level by lighting that level alone. The levels are uploaded directly and
// do_bloom is not called, as it would overwrite them.
TEST_F(Postprocess_Test, LevelWeightsFollowTheRadius) {
    set_size(32, 32);
    struct Row {
        float radius;
        float weights[6];
    };
    // The weights of the six levels from fine to coarse. At radius 0.5 the two coarsest add
    // nothing; at radius 1 the coarsest counts most.
    const Row rows[] = {{0.5f, {0.1f, 0.15f, 0.15f, 0.125f, 0, 0}}, {1.0f, {0.1f, 0.2f, 0.3f, 0.5f, 0.7f, 1.0f}}};
    Postprocess_Values& p = ctx().settings.render_values.postprocess;
    p.bloom_intensity = 0.5f;
    // A black source makes the output the bloom alone, and its alpha of 0.75 shows that the
    // levels' alpha, 8 in the lit one, is not added.
    const Image source = make_image(32, 32, {0, 0, 0, 0.75f});
    upload(ctx(), N::Render, 0, source);
    for (const Row& row : rows)
        for (int k = 0; k < 6; k++) {
            SCOPED_TRACE(testing::Message() << "radius " << row.radius << " level " << k);
            p.bloom_radius = row.radius;
            for (int i = 0; i < 6; i++) {
                const auto& size = ctx().textures[size_t(bloom_levels[i])].size;
                // The levels other than k are filled with zeros again on each turn, so the one lit
                // before does not leak in. Each level has its own size, which upload checks.
                upload(ctx(), bloom_levels[i], 0, make_image(int(size[0]), int(size[1]), i == k ? Rgba{1, 2, 4, 8} : Rgba{}));
            }
            do_raymarch_postprocess(ctx(), {N::Render, 0}, N::Render_Final, {32, 32}, {0.5f, 0.5f});
            const Image got = download(ctx(), N::Render_Final, 0);
            // At radius 1 level 5 gives 0.2 x 0.5 x 1 = 0.1, hence {0.1, 0.2, 0.4}; at radius 0.5
            // level 0 gives 0.01.
            const float b = 0.2f * 0.5f * row.weights[k];
            for (int y = 0; y < 32; y += 7)
                for (int x = 0; x < 32; x += 5)
                    expect_near_texel(got.at(x, y), {b, 2 * b, 4 * b, 0.75f}, 1e-4f, "bloom", x, y);
        }
}

// Zero and negative intensity both switch the bloom off, in two ways: the bloom pass writes
// nothing and the post-process adds nothing.
TEST_F(Postprocess_Test, ZeroIntensityLeavesTheLevelsAndAddsNoBloom) {
    set_size(16, 16);
    // Bright texels put into level 0 beforehand serve both checks: they must still be there
    // afterwards, and they would brighten the output if the post-process read them.
    const Image marker = make_image(8, 8, {5, 5, 5, 5});
    upload(ctx(), N::Render_Bloom0, 0, marker);
    for (float intensity : {0.0f, -1.0f}) {
        ctx().settings.render_values.postprocess.bloom_intensity = intensity;
        const Image got = postprocess(make_image(16, 16, {0.25f, 0.5f, 0.75f, 1}));
        expect_near_texel(got.at(3, 3), {0.25f, 0.5f, 0.75f, 1}, 1e-6f, "no bloom", 3, 3);
        expect_near_texel(download(ctx(), N::Render_Bloom0, 0).at(2, 2), {5, 5, 5, 5}, 0, "untouched level", 2, 2);
    }
}

TEST_F(Postprocess_Test, SmallImagesGetFourTexelLevels) {
    for (int side : {5, 9, 10, 20}) {
        SCOPED_TRACE(side);
        set_size(side, side);
        for (int k = 0; k < 6; k++) {
            // A level's side is the image's divided by 2, 4, 8 and so on, rounded down, but not
            // less than 4. A side of 20 gives 10, 5, 4, 4, 4, 4, and a side of 5 gives six levels
            // of 4.
            const uint32_t want = uint32_t(std::max(4, side / (2 << k)));
            EXPECT_EQ(ctx().textures[size_t(bloom_levels[k])].size[0], want) << k;
        }
    }
}

// [SECTION] Anti-aliasing

// White above the diagonal, black on and below it: a staircase edge (a
// straight edge along a pixel row is left alone by FXAA itself).
bool above(int x, int y) { return x > y; }

// The alpha is the same on both sides, so the edge lies in the colour alone and the marker is
// either on for the whole image or off.
Image split_image(float alpha) {
    Image image = make_image(16, 16);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) image.at(x, y) = above(x, y) ? Rgba{1, 1, 1, alpha} : Rgba{0, 0, 0, alpha};
    return image;
}

// A marked texel stores its alpha plus 1.5, so anything above 1 is marked: 1.7 stands for 0.2. An
// alpha of exactly 1 is unmarked and stays.
float stripped(float a) { return a > 1 ? a - 1.5f : a; }

// The colour image has the same edge in every row of the table. What varies is what the gate looks
// at: the switches, the marker, the shapes and the raster. So a difference in smoothing comes from
// the gate, not from the picture.
TEST_F(Postprocess_Test, AntiAliasingRunsOnlyWhereTheGateOpens) {
    ctx().settings.render_chain.has_mesh = true; // the opaque layer is made for a scene with meshes
    set_size(16, 16);
    // The opaque layer exists only if has_mesh was set before the resize. Without this check a
    // missing layer would surface later, inside upload.
    ASSERT_EQ(ctx().textures[size_t(N::Render_Opaque)].size[0], 16u);
    // An alpha of 10000 stands for a pixel without a shape. The same value all over means there is
    // no shape edge, so this image must keep the gate shut in the viewport.
    const Image shapes_miss = make_image(16, 16, {0, 0, 0, 10000});
    Image shapes_half = shapes_miss;
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++)
            if (!above(x, y)) shapes_half.at(x, y) = {0.5f, 0.5f, 0.5f, 3};
    // In the opaque layer an alpha of 1 all over is the case of particles only, which must not
    // open the gate; 0.5 next to 0, in the image below, is a raster edge that does.
    const Image raster_particles = make_image(16, 16, {1, 0, 0, 1});
    Image raster_half = make_image(16, 16);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++)
            if (above(x, y)) raster_half.at(x, y) = {0.2f, 0.2f, 0.2f, 0.5f};
    struct Row {
        const char* name;
        bool fxaa, fxaa_export, raster;
        float alpha;
        const Image* shapes;
        const Image* opaque;
        bool smoothed;
    };
    // In an export the marker decides: unmarked pixels are smoothed and marked ones are not, even
    // with shape and raster edges present. In the viewport the shapes decide, and the raster only
    // when has_mesh is set, which is why the "no shape" row passes a raster edge and still expects
    // no change.
    const Row rows[] = {
        {"off, export, unmarked", false, true, false, 1.0f, &shapes_half, &raster_half, false},
        {"off, viewport, marked", false, false, true, 1.7f, &shapes_half, &raster_half, false},
        {"export, marked", true, true, false, 1.7f, &shapes_half, &raster_half, false},
        {"export, unmarked", true, true, false, 1.0f, &shapes_miss, &raster_particles, true},
        {"viewport, no shape", true, false, false, 1.0f, &shapes_miss, &raster_half, false},
        {"viewport, shape edge", true, false, false, 1.7f, &shapes_half, &raster_particles, true},
        {"viewport, raster of particles only", true, false, true, 1.7f, &shapes_miss, &raster_particles, false},
        {"viewport, raster edge", true, false, true, 1.7f, &shapes_miss, &raster_half, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ctx().settings.render_values.enable_fxaa = row.fxaa;
        // This changes only what the pass is told. The textures are not resized again, so the
        // opaque layer made above stays and can be uploaded in rows without a raster too.
        ctx().settings.render_chain.has_mesh = row.raster;
        const Image source = split_image(row.alpha);
        upload(ctx(), N::Render_Final, 0, source);
        upload(ctx(), N::Render, 1, *row.shapes);
        upload(ctx(), N::Render_Opaque, 0, *row.opaque);
        do_raymarch_sdf_postprocess(ctx(), N::Render_Final, 0, 1, {0.5f, 0.5f}, row.fxaa_export);
        const Image got = download(ctx(), N::Render_Final, 1);
        int changed = 0;
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++) {
                Rgba want = source.at(x, y);
                // The marker is removed whether or not the pixel is smoothed, so the wanted alpha
                // is the stripped one in each row.
                want[3] = stripped(want[3]);
                const Rgba& g = got.at(x, y);
                EXPECT_NEAR(g[3], want[3], 1e-5f) << x << ", " << y;
                // The image is grey, so red speaks for the three colour channels. Besides
                // counting, the loop checks that the smoothing stays within two pixels of the
                // diagonal.
                if (std::fabs(g[0] - want[0]) > 1e-3f) {
                    changed++;
                    EXPECT_LE(std::abs(x - y), 2) << "smoothed far from the edge at " << x << ", " << y;
                }
            }
        if (row.smoothed) EXPECT_GT(changed, 0);
        else EXPECT_EQ(changed, 0);
    }
}

// A noisy HDR image with hard edges, a quarter of its texels carrying the
// anti-aliasing marker.
Image noisy_image(int w, int h, uint32_t seed) {
    // The generator is consumed in a fixed order, since the elements of a braced list are
    // evaluated from left to right. The same seed therefore gives the same image to both runs of a
    // comparison.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    Image image = make_image(w, h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            // Slanted bands, five texels out of eleven along a row, reach up to 6 while the rest
            // stay below 0.2 in red. Their borders give the hard edges that the anti-aliasing
            // needs.
            const float edge = (x + 2 * y) % 11 < 5 ? 6.0f : 0.2f;
            image.at(x, y) = {edge * u(rng), 3.0f * u(rng) * u(rng), edge * 0.5f * u(rng),
                              u(rng) < 0.25f ? 1.5f + u(rng) : u(rng)};
        }
    return image;
}

// The post-process and the anti-aliasing run builds of their settings (the
// tone curve, the reconstruction, the bloom; the gates of the anti-aliasing)
// that leave out the others' code. Each comes out as the table's build (the
// settings as uniforms) makes it, bit for bit.
TEST_F(Postprocess_Test, BuildsOfTheSettingsMatchTheTableBuildBitForBit) {
    set_size(40, 24);
    Simulator_Context& c = ctx();
    Postprocess_Values& p = c.settings.render_values.postprocess;
    p.exposure = 1.3f, p.real_gamma = 2.2f, p.color_vibrance = 0.3f, p.contrast = 0.1f, p.saturation = 0.2f;
    p.bloom_radius = 0.8f;
    struct Row {
        int32_t tone;
        bool checkerboard;
        float bloom;
        int32_t oddness;
    };
    // The rows go through the ten curves and an unknown mode, with the checkerboard, the bloom and
    // the oddness mixed so that builds with and without each part are compared.
    const Row rows[] = {{0, false, 0, 0}, {1, true, 1.5f, 1}, {2, false, 2, 0}, {3, true, 0, 0}, {4, false, 1, 1},
                        {5, true, 1, 0},  {6, false, 0, 1},   {7, true, 3, 1},  {8, false, 1, 0}, {9, true, 0.5f, 0},
                        {42, false, 1, 0}};
    const Image source = noisy_image(40, 24, 5);
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "tone curve " << row.tone << (row.checkerboard ? ", checkerboard" : "")
                                        << ", bloom " << row.bloom);
        p.hdr_tonemapping_mode = row.tone;
        p.checkerboard_rendering = row.checkerboard;
        p.bloom_intensity = row.bloom;
        p.frame_oddness = row.oddness;
        const auto [table, built] = table_and_built(c, [&] { return postprocess(source); });
        // A key of 0 would mean that no build of the settings had run, and the comparison below
        // would then prove nothing.
        EXPECT_NE(c.programs[size_t(Program_Type::Raytrace_Postprocess)].variant_key, 0u) << "the build did not run";
        EXPECT_TRUE(table.texels == built.texels) << "the post-process differs";
    }
    // The textures were sized above before has_mesh was set, so the size is set once more to get
    // the opaque layer.
    ctx().settings.render_chain.has_mesh = true; // the opaque layer is made for a scene with meshes
    set_size(40, 24);
    upload(c, N::Render, 1, noisy_image(40, 24, 6));
    Image opaque = noisy_image(40, 24, 7);
    // Turns the random alpha into the three cases the raster gate tells apart: 0 for nothing, 1
    // for particles and 0.5 for the rest. Neighbours differ often, so there are many edges.
    for (Rgba& t : opaque.texels) t[3] = t[3] < 0.3f ? 0.0f : t[3] < 0.6f ? 1.0f : 0.5f;
    upload(c, N::Render_Opaque, 0, opaque);
    struct Gate {
        bool fxaa, fxaa_export, raster;
    };
    for (const Gate g : {Gate{false, false, false}, Gate{true, false, false}, Gate{true, true, false},
                         Gate{true, false, true}, Gate{true, true, true}}) {
        SCOPED_TRACE(testing::Message() << "anti-aliasing " << g.fxaa << ", export " << g.fxaa_export << ", raster "
                                        << g.raster);
        c.settings.render_values.enable_fxaa = g.fxaa;
        c.settings.render_chain.has_mesh = g.raster;
        const auto [table, built] = table_and_built(c, [&] {
            // Uploaded inside the lambda so that both runs start from the same picture in slot 0,
            // which the post-process above has written to.
            upload(c, N::Render_Final, 0, source);
            do_raymarch_sdf_postprocess(c, N::Render_Final, 0, 1, {0.5f, 0.5f}, g.fxaa_export);
            return download(c, N::Render_Final, 1);
        });
        EXPECT_NE(c.programs[size_t(Program_Type::Raytrace_Postprocess_FXAA)].variant_key, 0u)
            << "the build did not run";
        EXPECT_TRUE(table.texels == built.texels) << "the anti-aliasing differs";
        // Even with the anti-aliasing off the output has to differ from the source, because about
        // a quarter of its texels carry a marker that the pass strips. Equality would mean that
        // the pass had not run.
        EXPECT_FALSE(built.texels == source.texels) << "nothing was anti-aliased or stripped";
    }
}

// The bloom's passes run builds that read their source (the picture, then
// each level) as an image. On an image of odd sides, whose levels halve
// unevenly down to four texels and read past their edges, with either
// diagonal pair chosen, every level and its horizontal pass come out as the
// table's builds (texel fetches) make them, bit for bit.
TEST_F(Postprocess_Test, BloomBuildsReadingImagesMatchTheTableBuildBitForBit) {
    // The sides halve to 22, 11 and 5 and then stay at 4 across, so the levels are not exact
    // halves of one another and the passes must deal with reads beyond the last column.
    set_size(45, 27);
    Simulator_Context& c = ctx();
    c.settings.render_values.postprocess.bloom_intensity = 1;
    upload(c, N::Render, 0, noisy_image(45, 27, 9));
    for (int32_t oddness : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "frame oddness " << oddness);
        c.settings.render_values.postprocess.frame_oddness = oddness;
        const auto [table, built] = table_and_built(c, [&] {
            do_bloom(c, N::Render, 0);
            // Collects twelve images, both slots of a level next to each other. The messages below
            // rely on this order when they turn an index into i / 2 and i % 2.
            std::vector<Image> levels;
            for (N level : bloom_levels)
                for (int64_t slot : {0, 1}) levels.push_back(download(c, level, slot));
            return levels;
        });
        // glGetUniformLocation gives -1 for a name that is not active in the program, so a
        // location of 0 or more shows that the build really uses the image it reads from.
        for (Program_Type p : {Program_Type::Bloom_Select_Color, Program_Type::Bloom_H_Blur, Program_Type::Bloom_V_Blur})
            EXPECT_GE(glGetUniformLocation(GLuint(c.programs[size_t(p)].handle), "source_read"), 0)
                << program_type_name(p) << ": the build does not read its source as an image";
        for (size_t i = 0; i < table.size(); i++) {
            // Two empty levels would compare as equal, so a level has to hold something before its
            // equality counts.
            EXPECT_FALSE(std::all_of(table[i].texels.begin(), table[i].texels.end(), [](const Rgba& t) {
                return t == Rgba{};
            })) << "level " << i / 2 << " slot " << i % 2 << " is empty";
            EXPECT_TRUE(table[i].texels == built[i].texels) << "level " << i / 2 << " slot " << i % 2 << " differs";
        }
    }
}

// With the anti-aliasing on, the pass copies the pixels that are no edge and
// lists the edges, then filters the listed ones in a second dispatch (several
// groups of 64 here). For every pixel an edge, none, some (the export's gate,
// the shapes' and the raster's, over the right half) the image is the one dispatch's over every
// pixel, bit for bit, with each pixel written (the destination holds a
// sentinel before), and the list holds as many pixels as there are edges.
TEST_F(Postprocess_Test, EdgeListMatchesOneDispatchOverEveryPixelBitForBit) {
    Simulator_Context& c = ctx();
    c.settings.render_chain.has_mesh = true; // the opaque layer is made for a scene with meshes
    set_size(40, 24);
    c.settings.render_values.enable_fxaa = true;
    // The shapes and the raster cover the right half only: no edges on the left.
    Image shapes = noisy_image(40, 24, 6);
    Image opaque = noisy_image(40, 24, 7);
    for (Rgba& t : opaque.texels) t[3] = t[3] < 0.3f ? 0.0f : t[3] < 0.6f ? 1.0f : 0.5f;
    for (int y = 0; y < 24; y++)
        for (int x = 0; x < 20; x++) shapes.at(x, y)[3] = 10000, opaque.at(x, y)[3] = 0;
    upload(c, N::Render, 1, shapes);
    upload(c, N::Render_Opaque, 0, opaque);
    const Image noisy = noisy_image(40, 24, 8);
    Image unmarked = noisy, marked = noisy;
    // With all alphas at 1 or below, the export's gate opens for the whole image; in the line
    // below, with all at 1.5 or above, it stays shut. The noisy original lies between the two.
    for (Rgba& t : unmarked.texels) t[3] = std::min(t[3], 1.0f);
    for (Rgba& t : marked.texels) t[3] = 1.5f + std::min(t[3], 1.0f);
    enum class Edges { None, Some, All };
    struct Row {
        const char* name;
        bool fxaa_export, raster;
        const Image* source;
        Edges edges;
    };
    const Row rows[] = {
        {"export, every pixel an edge", true, false, &unmarked, Edges::All},
        {"export, no edge", true, false, &marked, Edges::None},
        {"export, some edges", true, true, &noisy, Edges::Some},
        {"viewport, the shapes' edges", false, false, &noisy, Edges::Some},
        {"viewport, the shapes' and the raster's", false, true, &noisy, Edges::Some},
    };
    std::vector<Program_Type> trace;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        c.settings.render_chain.has_mesh = row.raster;
        // Runs the pass one way or the other on identical input and records its dispatches. The
        // sentinel of -7 in the destination would survive in a pixel that neither the copy nor the
        // filter writes. The trace pointer is cleared straight after, as it points to a local
        // vector.
        auto image = [&](bool one_dispatch) {
            c.fxaa_one_dispatch = one_dispatch;
            upload(c, N::Render_Final, 0, *row.source);
            upload(c, N::Render_Final, 1, make_image(40, 24, {-7, -7, -7, -7}));
            trace.clear();
            c.dispatch_trace = &trace;
            do_raymarch_sdf_postprocess(c, N::Render_Final, 0, 1, {0.5f, 0.5f}, row.fxaa_export);
            c.dispatch_trace = nullptr;
            return download(c, N::Render_Final, 1);
        };
        const Image whole = image(true);
        // The number of dispatches tells the two ways apart: one over the whole image, or one that
        // copies and lists plus one that filters the list.
        EXPECT_EQ(trace.size(), 1u);
        const Image listed = image(false);
        EXPECT_EQ(trace.size(), 2u) << "the edges were not listed";
        // The fixture's tear-down does not reset this flag, so the test does it itself.
        c.fxaa_one_dispatch = false;
        ASSERT_EQ(whole.texels.size(), listed.texels.size());
        // Compares bytes instead of floats: a NaN equals an identical NaN here, and 0 differs from
        // -0. The assertion on the sizes has to come first, because memcmp is told only one
        // length.
        EXPECT_EQ(std::memcmp(whole.texels.data(), listed.texels.data(), whole.texels.size() * sizeof(Rgba)), 0)
            << "the anti-aliasing differs";
        uint32_t listed_edges = 0;
        // The count of listed edges lies at byte 12 of the buffer. It is read after the run that
        // made the list, since the single dispatch came first.
        glGetNamedBufferSubData(c.fxaa_edge_buffer, 12, sizeof listed_edges, &listed_edges);
        const uint32_t all = 40u * 24u;
        // An edge everywhere means all 960 pixels and no edge means 0. In the mixed rows more than
        // 64 are asked for, so that the second dispatch needs more than one group.
        const bool counted = row.edges == Edges::All    ? listed_edges == all
                             : row.edges == Edges::None ? listed_edges == 0u
                                                        : listed_edges > 64u && listed_edges < all;
        EXPECT_TRUE(counted) << listed_edges << " edges listed";
    }
}

// With the anti-aliasing off the pass still has to strip the marker, since later passes expect a
// plain alpha.
TEST_F(Postprocess_Test, MarkerIsStrippedFromAlpha) {
    set_size(4, 4);
    ctx().settings.render_values.enable_fxaa = false;
    Image source = make_image(4, 4, {0.3f, 0.3f, 0.3f, 1.0f});
    // Marked texels lose 1.5, so 1.7 becomes 0.2 and 2.5 becomes 1. The unmarked 0.4 and the 1.0
    // of the other texels stay, the latter being the largest unmarked value.
    source.at(1, 1)[3] = 1.7f;
    source.at(2, 1)[3] = 2.5f;
    source.at(3, 1)[3] = 0.4f;
    upload(ctx(), N::Render_Final, 0, source);
    do_raymarch_sdf_postprocess(ctx(), N::Render_Final, 0, 1, {0.5f, 0.5f}, false);
    const Image got = download(ctx(), N::Render_Final, 1);
    EXPECT_NEAR(got.at(1, 1)[3], 0.2f, 1e-6f);
    EXPECT_NEAR(got.at(2, 1)[3], 1.0f, 1e-6f);
    EXPECT_NEAR(got.at(3, 1)[3], 0.4f, 1e-6f);
    EXPECT_NEAR(got.at(0, 0)[3], 1.0f, 1e-6f);
}

// [SECTION] Secondary pass

Secondary_Postprocess_Values scene_defaults() {
    // The values under which the secondary pass copies its input. Tests start from them and switch
    // on a single effect, so a new setting belongs here with its neutral value.
    Secondary_Postprocess_Values v;
    v.tonemap_dithering = 0;
    v.rendering_style = 0;
    // 64 means no quantisation rather than 64 steps: the copy test expects random texels back
    // exactly, which rounding to 64 levels would not give. The same holds for hue, saturation and
    // value below.
    v.quantization_RGB = 64;
    v.pixel_size = 8;
    v.dither_type = 0;
    v.quantization_dithering = 0.15f;
    v.quantization_Hue = v.quantization_Value = v.quantization_Saturation = 64;
    v.vignette_width = 300;
    v.vignette_offset = 100;
    v.vignette_roundness = 0.5f;
    v.vignette_intensity = 0;
    v.remap_ramp = 1;
    v.remap_style = 0;
    v.remap_dither_type = 0;
    v.remap_dither_size = 4;
    v.remap_dither_intensity = 1;
    return v;
}

// Adds neutral settings for the secondary pass to those of the post-process, and a helper that
// runs this pass alone.
class Secondary_Test : public Postprocess_Test {
protected:
    void SetUp() override {
        Postprocess_Test::SetUp();
        if (HasFatalFailure()) return;
        ctx().settings.render_values.secondary = scene_defaults();
    }
    Secondary_Postprocess_Values& values() { return ctx().settings.render_values.secondary; }
    // The pass reads slot 1 of the chain, where the anti-aliasing leaves its result, and writes
    // slot 0. That is the reverse of the anti-aliasing pass, so the source goes into a different
    // slot here.
    Image secondary(const Image& source, bool reset_alpha = false) {
        upload(ctx(), N::Render_Final, 1, source);
        do_raymarch_postprocess_secondary(ctx(), N::Render_Final, reset_alpha);
        return download(ctx(), N::Render_Final, 0);
    }
};

// Values from 0 to 1 in all channels, with a fixed seed. The alpha does not exceed 1, so no texel
// counts as marked.
Image random_image(int w, int h, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(0.0f, 1.0f);
    Image image = make_image(w, h);
    for (Rgba& t : image.texels) t = {d(rng), d(rng), d(rng), d(rng)};
    return image;
}

TEST_F(Secondary_Test, SceneDefaultsCopyTheImage) {
    set_size(16, 8);
    const Image source = random_image(16, 8, 3);
    // The comparison is exact on purpose: a pass with all its effects off must not even round the
    // colour. With the alpha reset only that channel changes, to 1.
    EXPECT_EQ(secondary(source).texels, source.texels);
    const Image reset = secondary(source, true);
    for (size_t i = 0; i < source.texels.size(); i++) {
        Rgba want = source.texels[i];
        want[3] = 1;
        EXPECT_EQ(reset.texels[i], want) << i;
    }
}

// The secondary pass runs a build of its style, quantisations and remap that
// leaves out the others' code; with a ramp loaded in the remap's layer, and
// the vignette on or off, each comes out as the table's build (the settings
// as uniforms) makes it, bit for bit.
TEST_F(Secondary_Test, BuildsOfTheSettingsMatchTheTableBuildBitForBit) {
    set_size(37, 21);
    Simulator_Context& c = ctx();
    // One remap ramp of 256 texels. Red rises evenly, green with the square of the index (255
    // squared is 65025) and blue falls, so a lookup at a wrong place changes the channels by
    // different amounts.
    std::vector<Rgba> layer(256);
    for (int i = 0; i < 256; i++) layer[size_t(i)] = {float(i) / 255, float(i * i) / 65025, 1 - float(i) / 255, 1};
    set_texture_data(c.textures, N::Gradient_Array_Texture, 34, 256, 1, 0, layer.data());
    const Image source = random_image(37, 21, 9);
    struct Row {
        int32_t style, rgb, hue, saturation, value;
        float vignette;
        int32_t remap, remap_dither, dither;
    };
    // The first row has every optional effect off. The others switch on the style, one kind of
    // quantisation at a time, the vignette and the remaps, first mostly alone and then together. A
    // quantisation of 64 means that it is off.
    const Row rows[] = {
        {0, 64, 64, 64, 64, 0, 0, 0, 0},   {1, 64, 64, 64, 64, 0, 0, 0, 1}, {0, 5, 64, 64, 64, 0, 0, 0, 0},
        {0, 64, 7, 64, 64, 0, 0, 0, 1},    {0, 64, 64, 64, 9, 0.5f, 0, 0, 0}, {1, 6, 8, 10, 12, 0.8f, 1, 2, 0},
        {0, 64, 64, 64, 64, 0, 1, 8, 2},   {0, 64, 64, 64, 64, 0.3f, 2, 5, 1}, {0, 64, 64, 64, 64, 0.8f, 1, 2, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "style " << row.style << ", quantisation " << row.rgb << " " << row.hue
                                        << " " << row.saturation << " " << row.value << ", vignette "
                                        << row.vignette << ", remap " << row.remap);
        Secondary_Postprocess_Values& v = values();
        v.rendering_style = row.style, v.pixel_size = 3, v.dither_type = row.dither;
        v.quantization_RGB = row.rgb, v.quantization_Hue = row.hue, v.quantization_Saturation = row.saturation;
        v.quantization_Value = row.value, v.quantization_dithering = 0.4f;
        v.vignette_intensity = row.vignette, v.vignette_width = 9, v.vignette_offset = 2;
        v.remap_style = row.remap, v.remap_dither_type = row.remap_dither, v.remap_dither_size = 3;
        v.remap_ramp = 1.5f, v.tonemap_dithering = 0.05f;
        const auto [table, built] = table_and_built(c, [&] { return secondary(source, true); });
        EXPECT_NE(c.programs[size_t(Program_Type::Raytrace_Postprocess_Sec)].variant_key, 0u)
            << "the build did not run";
        EXPECT_TRUE(table.texels == built.texels) << "the secondary pass differs";
    }
}

// Red holds the column number and green the row, so the output tells directly which source texel a
// pixel was read from.
TEST_F(Secondary_Test, PixelisedBlocksReadTheirCentre) {
    set_size(32, 4);
    Image ramp = make_image(32, 4);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 32; x++) ramp.at(x, y) = {float(x), float(y), 0, 1};
    values().rendering_style = 1;
    struct Row {
        int pixel_size;
        int read[20]; // the column read by columns 0 to 19
    };
    // A block reads its centre, which lies on a multiple of the pixel size, and halves round up.
    // At size 8 columns 0 to 3 read column 0 and columns 4 to 11 read column 8; at size 3 columns
    // 2, 3 and 4 read column 3.
    const Row rows[] = {
        {8, {0, 0, 0, 0, 8, 8, 8, 8, 8, 8, 8, 8, 16, 16, 16, 16, 16, 16, 16, 16}},
        {3, {0, 0, 3, 3, 3, 6, 6, 6, 9, 9, 9, 12, 12, 12, 15, 15, 15, 18, 18, 18}},
        {0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}}, // raised to 1
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pixel_size);
        values().pixel_size = row.pixel_size;
        const Image got = secondary(ramp);
        for (int x = 0; x < 20; x++) EXPECT_EQ(got.at(x, 1)[0], float(row.read[x])) << x;
        for (int x = 0; x < 32; x++) EXPECT_TRUE(std::isfinite(got.at(x, 3)[0])) << x;
    }
    // A block centre past the image reads the last column.
    values().pixel_size = 8;
    EXPECT_EQ(secondary(ramp).at(31, 0)[0], 31.0f);
}

// Checks the rounding of the colour channels with a dither that depends on the pixel's position,
// and then the quantisation of value alone.
TEST_F(Secondary_Test, QuantisationWithOrderedDither) {
    set_size(16, 4);
    Image ramp = make_image(16, 4);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 16; x++) ramp.at(x, y) = {float(x) / 15, 1 - float(x) / 15, float(y) / 3, 1};
    // Thresholds of the 2 x 2 pattern, indexed by x first and then y. Swapping the indices would
    // exchange 0.5 and 0.75.
    const float B2[2][2] = {{0, 0.5f}, {0.75f, 0.25f}};
    for (int q : {4, 0}) {
        SCOPED_TRACE(q);
        values().quantization_RGB = q;
        // A quantisation of 0 is raised to 1, as dividing by it would give no finite colour; the
        // second turn of the loop covers this.
        const float qq = float(std::max(1, q)), qd = values().quantization_dithering;
        const Image got = secondary(ramp);
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 16; x++) {
                const float d = B2[x % 2][y % 2];
                Rgba want = ramp.at(x, y);
                // The dither shifts the rounding threshold. At (5, 0) with q = 4, red is 1/3 and d
                // is 0.75: 1.333 + 0.5 + 0.15 x 0.25 = 1.871, whose floor is 1, so red becomes
                // 0.25. Alpha is not quantised.
                for (int c = 0; c < 3; c++) want[size_t(c)] = std::floor(want[size_t(c)] * qq + 0.5f + qd * (d - 0.5f)) / qq;
                expect_near_texel(got.at(x, y), want, 1e-5f, "rgb", x, y);
            }
    }
    // Value quantisation keeps grey grey.
    values().quantization_RGB = 64;
    values().quantization_Value = 2;
    // Without dither the formula is plain rounding. Two steps give the levels 0, 0.5 and 1: 3/15
    // falls to 0 and 4/15 rises to 0.5.
    values().quantization_dithering = 0;
    Image grey = make_image(16, 4);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 16; x++) grey.at(x, y) = {float(x) / 15, float(x) / 15, float(x) / 15, 1};
    const Image got = secondary(grey);
    for (int x = 0; x < 16; x++) {
        const float v = std::floor(float(x) / 15 * 2 + 0.5f) / 2;
        expect_near_texel(got.at(x, 0), {v, v, v, 1}, 1e-4f, "value", x, 0);
    }
}

// Rebuilds the mask for three shapes; the last has a width of 0, which is raised to 1. The white
// source makes the output the mask itself, and its alpha of 0.5 must stay.
TEST_F(Secondary_Test, VignetteDarkensTheBorder) {
    set_size(32, 16);
    const Image white = make_image(32, 16, {1, 1, 1, 0.5f});
    struct Row {
        int width, offset;
        float roundness, intensity;
    };
    for (const Row& row : {Row{8, 1, 0.5f, 0.8f}, Row{4, 0, 0.0f, 1.0f}, Row{0, 2, 1.0f, 0.5f}}) {
        SCOPED_TRACE(row.width);
        values().vignette_width = row.width;
        values().vignette_offset = row.offset;
        values().vignette_roundness = row.roundness;
        values().vignette_intensity = row.intensity;
        const Image got = secondary(white);
        // m is half the shorter side and serves as the unit for all lengths, so the border is
        // equally wide on the long and the short sides.
        const float W = 32, H = 16, m = 8;
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 32; x++) {
                // Distance from the centre in units of m, with the surplus of the longer side
                // taken off: at x = 0 it is 16/8 - 1 = 1 and at y = 0 it is 8/8 = 1. The middle of
                // the long side goes below 0 and is clamped.
                float o[2] = {std::fabs(float(x) - W / 2) / m - (W - H) / 2 / m, std::fabs(float(y) - H / 2) / m};
                for (float& e : o) e = std::clamp(e, 0.0f, 1.0f);
                const float nw = float(std::max(1, row.width)) / m, no = 2 * float(row.offset) / m;
                const float radius = (1 - nw) * row.roundness;
                // Distance into the border, measured from an inner box whose corners are rounded
                // by the radius. A roundness of 0 makes the radius 0, and both axes then start at
                // 1 - nw.
                const float a = std::max(0.0f, o[0] + radius - (1 - nw)), b = std::max(0.0f, o[1] + radius - (1 - nw));
                // In the first row nw is 1 and no is 0.25. At the corner the distance of 1.414 is
                // clamped to 1.25, so the ramp is 0 and the result is 1 - 0.8 = 0.2; at the centre
                // the ramp is 1 and the white stays.
                const float ramp = 1 - (std::clamp((std::sqrt(a * a + b * b) - radius) / nw, no, 1 + no) - no);
                const float t = std::clamp(ramp, 0.0f, 1.0f), smooth = t * t * (3 - 2 * t);
                const float v = 1 + (smooth - 1) * row.intensity;
                expect_near_texel(got.at(x, y), {v, v, v, 0.5f}, 1e-4f, "vignette", x, y);
            }
        // A check that does not depend on the reference's formula: the corner must be darker than
        // the centre.
        EXPECT_LT(got.at(0, 0)[0], got.at(16, 8)[0]);
    }
}

// A layer of mid grey with the given texels replaced. The indices must lie from 0 to 255, and a
// grey texel can win a nearest search too, so a test has to place its own candidates closer to the
// input.
std::vector<Rgba> ramp_layer(std::initializer_list<std::pair<int, Rgba>> texels) {
    std::vector<Rgba> layer(256, Rgba{0.5f, 0.5f, 0.5f, 1});
    for (const auto& [i, c] : texels) layer[size_t(i)] = c;
    return layer;
}

TEST_F(Secondary_Test, PaletteTakesTheNearestOfTheFirst255Texels) {
    set_size(4, 4);
    // Texel 255 equals the input exactly, yet only texels 0 to 254 are candidates.
    const Rgba input{0.9f, 0.1f, 0.1f, 1};
    // The palette holds linear values while the input is a display value, so the input is raised
    // to 2.2 to compare them: 0.9 becomes 0.793 and 0.1 becomes 0.0063. Texel 10 misses the input
    // by just those 0.0063 in green and blue.
    const float lin = std::pow(0.9f, 2.2f), low = std::pow(0.1f, 2.2f);
    std::vector<Rgba> layer = ramp_layer({{10, {lin, 0, 0, 1}}, {200, {0, 0, lin, 1}}, {255, {lin, low, low, 1}}});
    set_texture_data(ctx().textures, N::Gradient_Array_Texture, 34, 256, 1, 0, layer.data());
    values().remap_style = 2;
    values().remap_dither_type = 0;
    // Any dither would shift the input before the search and blur the difference between the two
    // closest candidates.
    values().remap_dither_intensity = 0;
    const Image got = secondary(make_image(4, 4, input));
    // Green and blue at 0 show that texel 10 won: had texel 255 been a candidate, both would read
    // 0.1. The chosen texel is turned back into a display value, which gives the 0.9.
    expect_near_texel(got.at(1, 2), {0.9f, 0, 0, 1}, 1e-4f, "palette", 1, 2);
}

// A grey input has its own value as luma, so column x reads the ramp at x / 15. Red and blue run
// in opposite directions, and the alpha must be the source's 0.25, not the ramp's 1.
TEST_F(Secondary_Test, GreyscaleReadsTheRampAtTheLuma) {
    set_size(16, 4);
    std::vector<Rgba> layer(256);
    for (int i = 0; i < 256; i++) layer[size_t(i)] = {float(i) / 255, 0, 1 - float(i) / 255, 1};
    set_texture_data(ctx().textures, N::Gradient_Array_Texture, 34, 256, 1, 0, layer.data());
    values().remap_style = 1;
    values().remap_dither_intensity = 0;
    Image grey = make_image(16, 4);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 16; x++) grey.at(x, y) = {float(x) / 15, float(x) / 15, float(x) / 15, 0.25f};
    const Image got = secondary(grey);
    for (int x = 0; x < 16; x++) {
        // Texel centres lie half a texel in, so a coordinate u reads the fractional index 256 u -
        // 0.5, clamped at both ends. For x = 5 that is 84.83, giving red 0.333. The looser
        // tolerance allows for the limited precision of filtered fetches.
        const float r = std::clamp(float(x) / 15 * 256 - 0.5f, 0.0f, 255.0f) / 255;
        expect_near_texel(got.at(x, 2), {r, 0, 1 - r, 0.25f}, 2e-3f, "ramp", x, 2);
    }
}

// A 4 x 4 ordered pattern with the numbers 0 to 15 once each, indexed by x first and then y.
// Dividing by 16 gives thresholds from 0 to 0.9375.
const float bayer4_rows[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// The dither of the tones is added only while a pixel is not enlarged. A pixel size of 0 is raised
// to 1 and so counts as not enlarged, while 2 must leave the image alone, though the style that
// uses the size is off.
TEST_F(Secondary_Test, ToneDitheringOnlyAtPixelSizeOne) {
    set_size(8, 8);
    const Image grey = make_image(8, 8, {0.5f, 0.5f, 0.5f, 0.5f});
    values().tonemap_dithering = 0.02f;
    for (int pixel_size : {1, 0, 2}) {
        SCOPED_TRACE(pixel_size);
        values().pixel_size = pixel_size;
        const Image got = secondary(grey);
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++) {
                // The largest addition is 15/16 x 0.02 x 100 / 256, about 0.0073. It goes to alpha
                // as well, so the wanted texel has the same value in all four channels.
                const float add = pixel_size <= 1 ? bayer4_rows[x % 4][y % 4] / 16 * 0.02f * 100 / 256 : 0;
                const float v = 0.5f + add;
                expect_near_texel(got.at(x, y), {v, v, v, v}, 1e-6f, "dither", x, y);
            }
    }
}

// The remap dither value, seen through the colour ramp: a ramp whose red is
// its coordinate turns the dithered luma back into a number.
TEST_F(Secondary_Test, RemapDitherPatterns) {
    set_size(16, 16);
    std::vector<Rgba> layer(256);
    for (int i = 0; i < 256; i++) layer[size_t(i)] = {float(i) / 255, 0, 0, 1};
    set_texture_data(ctx().textures, N::Gradient_Array_Texture, 34, 256, 1, 0, layer.data());
    values().remap_style = 1;
    values().remap_dither_intensity = 2;
    const Image grey = make_image(16, 16, {0.5f, 0.5f, 0.5f, 1});
    const float B2[2][2] = {{0, 0.5f}, {0.75f, 0.25f}};
    // The sizes 4 and 5 cover an even and an odd cell, and type 0 covers the case without a
    // pattern.
    for (int type = 0; type <= 8; type++)
        for (uint32_t size : {4u, 5u}) {
            SCOPED_TRACE(testing::Message() << "type " << type << " size " << size);
            values().remap_dither_type = type;
            values().remap_dither_size = int32_t(size);
            const Image got = secondary(grey);
            const float fs = float(size);
            for (uint32_t y = 0; y < 16; y++)
                for (uint32_t x = 0; x < 16; x++) {
                    // Without a pattern the value stays 0, which still shifts the luma: 0.5 + 0.15
                    // x 2 x (0 - 0.5) = 0.35, read from the ramp as about 0.349.
                    float r = 0;
                    switch (type) {
                    case 1: r = B2[x % 2][y % 2]; break;
                    case 2: r = bayer4_rows[x % 4][y % 4] / 16; break;
                    case 3: r = std::fabs(float(y % size) / fs - 0.5f); break;
                    case 4: r = std::fabs(float(x % size) / fs - 0.5f); break;
                    case 5: r = std::fabs(float((x + y) % size) / fs - 0.5f); break;
                    // The coordinates have to be unsigned. Where y exceeds x + size the difference
                    // wraps modulo 2^32, which for a size of 5 shifts the pattern: x = 0, y = 6
                    // gives remainder 0. Signed arithmetic would give another pattern.
                    case 6: r = std::fabs(float((x + size - y) % size) / fs - 0.5f); break;
                    case 7:
                        // The larger of the two diagonal patterns at the pixel, which crosses
                        // them. The 0.5 is taken off after the choice, so the choice is made on
                        // values from 0 to below 1.
                        r = std::fabs(std::max(float((x + y) % size) / fs, float((x + size - y) % size) / fs) - 0.5f);
                        break;
                    case 8: {
                        // Round dots in cells, with the cells of odd columns moved by half a cell
                        // in y. For a size of 5 the shift is 2.5, and y = 3 becomes 5.5, which is
                        // cut to 5 and starts the next cell at 0.
                        const uint32_t k = (x / size) % 2;
                        const float px = float(x % size) - fs / 2;
                        const float py = float(uint32_t(float(k * size) / 2 + float(y)) % size) - fs / 2;
                        // 1 at the centre of the dot, 0 at the middle of a cell's side and
                        // negative in its corners, where it reaches about -0.41. The clamp of the
                        // luma below takes care of extreme values.
                        r = 1 - 2 * std::sqrt(px * px + py * py) / fs;
                        break;
                    }
                    }
                    // The intensity of 2 widens the swing to 0.3, so that different pattern values
                    // land on clearly different ramp texels.
                    const float l = std::clamp(0.5f + 0.15f * 2 * (r - 0.5f), 0.0f, 1.0f);
                    const float want = std::clamp(l * 256 - 0.5f, 0.0f, 255.0f) / 255;
                    EXPECT_NEAR(got.at(int(x), int(y))[0], want, 2e-3f) << x << ", " << y;
                }
        }
}

// [SECTION] Uniform names

// Every active non-sampler uniform of the four programs receives the distinct
// value the host set for it under the same name. The table's builds hold
// them all (a build of the settings drops the switches it fixes).
TEST_F(Secondary_Test, EveryUsedUniformReceivesItsValue) {
    set_size(16, 16);
    // The tear-down switches the variants on again, so other tests are not affected.
    ctx().program_variants = false;
    Simulation_Settings_Block& st = ctx().settings;
    Postprocess_Values& p = st.render_values.postprocess;
    // The values are given in the order of the struct's members, so a reordering there would move
    // them to other settings. They differ from one another for the most part, so that two mixed-up
    // uniforms show.
    p = {0, 7, 1.25f, 2.5f, 0.125f, true, 1.5f, 0.75f, 0.0625f, 0.375f, 0.625f, 1};
    Secondary_Postprocess_Values& v = values();
    v.tonemap_dithering = 0.03125f, v.rendering_style = 1, v.quantization_RGB = 5, v.pixel_size = 6;
    v.dither_type = 1, v.quantization_dithering = 0.25f, v.quantization_Hue = 7, v.quantization_Value = 9;
    v.quantization_Saturation = 11, v.vignette_width = 13, v.vignette_offset = 17, v.vignette_roundness = 0.3125f;
    v.vignette_intensity = 0.4375f, v.remap_ramp = 3.5f, v.remap_style = 2, v.remap_weight_channels = true;
    v.remap_dither_type = 8, v.remap_dither_size = 19, v.remap_dither_intensity = 1.75f;
    st.render_values.enable_fxaa = true;
    st.render_chain.has_mesh = true;
    st.opaque_upscale = 1.0;
    // A program keeps the uniform values it was last given, so the passes have to run before the
    // values are read back below.
    do_bloom(ctx(), N::Render, 0);
    do_raymarch_postprocess(ctx(), {N::Render, 0}, N::Render_Final, {16, 16}, {0.25f, 0.75f});
    do_raymarch_sdf_postprocess(ctx(), N::Render_Final, 0, 1, {0.25f, 0.75f}, true);
    do_raymarch_postprocess_secondary(ctx(), N::Render_Final, true);
    using Expected = std::map<std::string, std::vector<float>>;
    // The wanted values are those left by a program's last dispatch. The level of the bloom's
    // first program is therefore 5: it runs for six levels and the coarsest comes last.
    const std::pair<Program_Type, Expected> programs[] = {
        {Program_Type::Bloom_Select_Color, {{"frame_oddness", {1}}, {"level", {5}}}},
        {Program_Type::Raytrace_Postprocess,
         {{"hdr_tonemapping_mode", {7}}, {"exposure", {1.25f}}, {"real_gamma", {2.5f}},
          {"color_vibrance", {0.125f}}, {"checkerboard_rendering", {1}}, {"bloom_intensity", {1.5f}},
          {"bloom_radius", {0.75f}}, {"brightness", {0.0625f}}, {"contrast", {0.375f}}, {"saturation", {0.625f}},
          {"frame_oddness", {1}}, {"image_size", {16, 16}}, {"camera_pixel_offset", {0.25f, 0.75f}}}},
        {Program_Type::Raytrace_Postprocess_FXAA,
         {{"camera_pixel_offset", {0.25f, 0.75f}}, {"enable_fxaa", {1}}, {"enable_fxaa_export", {1}},
          {"upscale", {1}}, {"sdf_raster", {1}}}},
        {Program_Type::Raytrace_Postprocess_Sec,
         {{"tonemap_dithering", {0.03125f}}, {"rendering_style", {1}}, {"quantization_RGB", {5}},
          {"pixel_size", {6}}, {"dither_type", {1}}, {"quantization_dithering", {0.25f}},
          {"quantization_Hue", {7}}, {"quantization_Value", {9}}, {"quantization_Saturation", {11}},
          {"vignette_width", {13}}, {"vignette_offset", {17}}, {"vignette_roundness", {0.3125f}},
          {"vignette_intensity", {0.4375f}}, {"remap_ramp", {3.5f}}, {"remap_style", {2}},
          {"remap_weight_channels", {1}}, {"remap_dither_type", {8}}, {"remap_dither_size", {19}},
          {"remap_dither_intensity", {1.75f}}, {"reset_alpha", {1}}}},
    };
    for (const auto& [type, expected] : programs) {
        const GLuint program = GLuint(ctx().programs[size_t(type)].handle);
        SCOPED_TRACE(int(type));
        ASSERT_NE(program, 0u);
        // The two sets are compared for equality, which works both ways: a uniform the shader uses
        // but the table lacks fails, and so does a listed one that the linker dropped because
        // nothing reads it. Samplers and images are left out, as they hold a unit and not a
        // setting.
        std::set<std::string> used;
        for (const auto& [name, info] : get_uniforms_from_program(program))
            if (info.type != GL_SAMPLER_2D && info.type != GL_SAMPLER_1D_ARRAY && info.type != GL_IMAGE_2D)
                used.insert(name);
        std::set<std::string> listed;
        for (const auto& [name, value] : expected) listed.insert(name);
        EXPECT_EQ(used, listed);
        for (const auto& [name, want] : expected) {
            const GLint location = glGetUniformLocation(program, name.c_str());
            // Zeros stay here if the name has no location, so the comparison fails with the name
            // in the message. glGetUniformfv converts integers and booleans to float, which lets
            // one table cover all the types.
            float got[4] = {};
            if (location >= 0) glGetUniformfv(program, location, got);
            for (size_t i = 0; i < want.size(); i++) EXPECT_EQ(got[i], want[i]) << name << "[" << i << "]";
        }
    }
}

// The viewport chain with the built-in table reaches the finishing passes:
// a cleared image comes out of Render_Final slot 0 with the brightness of
// the post-process, the marker-free alpha and the secondary pass's alpha
// reset.
TEST_F(Secondary_Test, ViewportChainRunsTheFinishingPasses) {
    set_size(16, 16);
    ctx().render_passes = nullptr;
    ctx().settings.render_values.postprocess.brightness = 0.25f;
    ctx().settings.render_values.postprocess.bloom_intensity = 1;
    ctx().settings.render_chain.show_backplate = false;
    // A value that no correct run produces. If the chain ended without writing this slot, the 9s
    // would still be there.
    upload(ctx(), N::Render_Final, 0, make_image(16, 16, {9, 9, 9, 9}));
    render_viewport(ctx(), 0.0);
    const Image got = download(ctx(), N::Render_Final, 0);
    // The black image with a brightness of 0.25 gives 0.25 in the colour channels, the bloom of
    // black adds nothing, and the alpha of 1 comes from the reset in the secondary pass.
    expect_near_texel(got.at(5, 7), {0.25f, 0.25f, 0.25f, 1}, 1e-5f, "finished", 5, 7);
}

// Needs no graphics context, as it looks only at the function that prepares the uniforms. Zero and
// negative divisors both become 1, so the shader does not divide by zero, and valid values pass
// unchanged.
TEST(Secondary_Values, DivisorsAreRaisedToOne) {
    Secondary_Postprocess_Values v = scene_defaults();
    v.pixel_size = 0, v.remap_dither_size = -3, v.vignette_width = 0, v.quantization_RGB = 0;
    v.quantization_Hue = 0, v.quantization_Value = -1, v.quantization_Saturation = 0;
    const Secondary_Postprocess_Values u = secondary_uniform_values(v);
    EXPECT_EQ(u.pixel_size, 1);
    EXPECT_EQ(u.remap_dither_size, 1);
    EXPECT_EQ(u.vignette_width, 1);
    EXPECT_EQ(u.quantization_RGB, 1);
    EXPECT_EQ(u.quantization_Hue, 1);
    EXPECT_EQ(u.quantization_Value, 1);
    EXPECT_EQ(u.quantization_Saturation, 1);
    const Secondary_Postprocess_Values d = secondary_uniform_values(scene_defaults());
    EXPECT_EQ(d.pixel_size, 8);
    EXPECT_EQ(d.quantization_RGB, 64);
    EXPECT_EQ(d.vignette_width, 300);
}

// [SECTION] Rendering styles

// The Scene's stylisation values at their defaults, scaled as the set-up
// scales them.
void set_style_defaults(Secondary_Postprocess_Values& v) {
    // Several tests rely on these numbers: the sharpness of 0.7 decides the smoothing of the
    // kernel table, and the contrast of 0.017 and luminosity of 0.3 give the thick strokes' value
    // on a flat image.
    v.edge_detect_color[0] = v.edge_detect_color[1] = v.edge_detect_color[2] = 1;
    v.edge_detect_ramp = 1;
    v.edge_detect_style = 0;
    v.edge_detect_base = 0.8f;
    v.chromatic_abb_distort = 0.4f;
    v.chromatic_abb_iterations = 12;
    v.kuwahara_intensity = 1.5f;
    v.kuwahara_radius = 6;
    v.post_proc_extra_GAU_sigma = 6;
    v.post_proc_extra_AKF_aniso = 0.5f;
    v.post_proc_extra_AKF_sharpness = 0.7f;
    v.post_proc_extra_LIC_sigma = 8;
    v.post_proc_extra_P_FXDOG_sigma = 1.4f, v.post_proc_extra_P_FXDOG_k = 1.6f, v.post_proc_extra_P_FXDOG_p = 21.7f;
    v.post_proc_extra_FXDOG_sigma_m = 4.4f, v.post_proc_extra_FXDOG_contrast = 0.017f;
    v.post_proc_extra_FXDOG_luminosity = 0.3f;
    v.post_proc_extra_P_FDOG_sigma_e = 1, v.post_proc_extra_P_FDOG_sigma_r = 1.6f, v.post_proc_extra_P_FDOG_tau = 0.99f;
    v.post_proc_extra_FDOG_sigma_m = 3, v.post_proc_extra_FDOG_phi = 2;
}

// Records the names of the profiler zones that a pass opens. The callbacks are static because the
// profiler takes plain functions and hands back a data pointer, here the recorder itself. The
// names are copied into strings, so they outlast the views they came in.
struct Zone_Names {
    std::vector<std::string> opened;
    static void begin(void* data, std::string_view name, const base::Source_Location&) {
        static_cast<Zone_Names*>(data)->opened.emplace_back(name);
    }
    static void end(void*, std::string_view, const base::Source_Location&) {}
};

// Runs one rendering style on an image and records its dispatches and profiler zones. The context
// points into this fixture while a test runs, so the two hooks have to be taken out again before
// it goes away.
class Stylise_Test : public Secondary_Test {
protected:
    void SetUp() override {
        Secondary_Test::SetUp();
        if (HasFatalFailure()) return;
        set_style_defaults(values());
        // Forgets the kernel table, so the first flow style in a test builds it anew whatever ran
        // before.
        ctx().kuwahara_table = {};
        ctx().dispatch_trace = &trace;
        ctx().profiler = {Zone_Names::begin, Zone_Names::end, &zones};
    }
    // The trace and the zones are members of this fixture. The hooks are cleared before the base
    // tear-down, so the context does not keep pointers to objects that are about to vanish.
    void TearDown() override {
        ctx().dispatch_trace = nullptr;
        ctx().profiler = {};
        Secondary_Test::TearDown();
    }
    // Runs the style on `source` in slot 1 of the final chain; returns slot 1.
    Image stylise(int style, const Image& source) {
        set_size(source.w, source.h);
        values().rendering_style = style;
        upload(ctx(), N::Render_Final, 1, source);
        // Cleared just before the pass, so after the call both records describe this run alone,
        // without the resize or earlier styles.
        trace.clear();
        zones.opened.clear();
        do_raymarch_postprocess_extra(ctx(), N::Render_Final, N::Render_Extra);
        return download(ctx(), N::Render_Final, 1);
    }
    std::vector<Program_Type> trace;
    Zone_Names zones;
};

TEST_F(Stylise_Test, EachStyleDispatchesItsFiltersInOrder) {
    using P = Program_Type;
    // Styles 5 to 9 share these four passes, which find the direction of the image's structure.
    // The order is fixed, as a later pass works on the result of the one before.
    const std::vector<P> flow = {P::Raytrace_Postprocess_Filter_SST, P::Raytrace_Postprocess_Filter_GAU_H,
                                 P::Raytrace_Postprocess_Filter_GAU_V, P::Raytrace_Postprocess_Filter_TFM};
    auto with_flow = [&](std::vector<P> tail) {
        std::vector<P> all = flow;
        all.insert(all.end(), tail.begin(), tail.end());
        return all;
    };
    struct Case {
        int style;
        std::vector<P> dispatches;
    };
    // Styles 0 and 1 need no filter here. Styles 2 to 8 end with a copy that brings the result
    // back to the final chain, while in style 9 the last filter stands in its place, after both
    // the strokes and the painting have been made.
    const Case cases[] = {
        {0, {}},
        {1, {}},
        {2, {P::Raytrace_Postprocess_Filter_EdgeDetect, P::Copy}},
        {3, {P::Raytrace_Postprocess_Filter_ChromaticAbberations, P::Copy}},
        {4, {P::Raytrace_Postprocess_Filter_Kuwahara, P::Copy}},
        {5, with_flow({P::Raytrace_Postprocess_Filter_AKF, P::Copy})},
        {6, with_flow({P::Raytrace_Postprocess_Filter_LIC, P::Copy})},
        {7, with_flow({P::Raytrace_Postprocess_Filter_P_FXDoG, P::Raytrace_Postprocess_Filter_FXDoG, P::Copy})},
        {8, with_flow({P::Raytrace_Postprocess_Filter_P_FDoG, P::Raytrace_Postprocess_Filter_FDoG, P::Copy})},
        {9, with_flow({P::Raytrace_Postprocess_Filter_P_FXDoG, P::Raytrace_Postprocess_Filter_FXDoG,
                       P::Raytrace_Postprocess_Filter_AKF, P::Raytrace_Postprocess_Filter_Abstraction})},
    };
    // The table is built and smoothed before the first flow style runs.
    ctx().kuwahara_table = {true, values().post_proc_extra_AKF_sharpness};
    const Image source = random_image(16, 16, 11);
    for (const Case& c : cases) {
        stylise(c.style, source);
        // Turned into names so that a mismatch prints readable lists instead of numbers.
        std::vector<std::string> names, want;
        for (P p : trace) names.push_back(program_type_name(p));
        for (P p : c.dispatches) want.push_back(program_type_name(p));
        EXPECT_EQ(names, want) << "style " << c.style;
        // Style 0 returns before the zone is opened. Style 1 opens it and dispatches nothing,
        // since its pixelisation belongs to the secondary pass.
        const std::vector<std::string> zone = {"Render: Raymarch Extra Postprocess"};
        EXPECT_EQ(zones.opened, c.style == 0 ? std::vector<std::string>{} : zone) << "style " << c.style;
    }
}

// The table costs work only when it has to: the masks are made once, and they are smoothed again
// when the sharpness differs from the last one used. The passes that precede the flow show which
// of the two happened.
TEST_F(Stylise_Test, KernelTableIsBuiltOnceAndSmoothedWhenTheSharpnessChanges) {
    using P = Program_Type;
    const Image source = make_image(8, 8, {0.5f, 0.5f, 0.5f, 1});
    auto table_passes = [&] {
        // The smoothing is the only pass that runs before the tensor.
        int n = 0;
        while (size_t(n) < trace.size() && trace[size_t(n)] != P::Raytrace_Postprocess_Filter_SST) n++;
        return n;
    };
    stylise(5, source);
    EXPECT_EQ(table_passes(), 2) << "first flow frame: build and smooth";
    EXPECT_TRUE(ctx().kuwahara_table.built);
    // The sharpness used is remembered in the context; it is what the next flow style compares
    // with.
    EXPECT_EQ(ctx().kuwahara_table.last_sharpness, 0.7f);

    // The uploaded masks are the CPU table, bit for bit.
    const std::vector<std::array<float, 4>> masks = kuwahara_sector_masks();
    // Four floats make 16 bytes for each texel. The masks still match after the smoothing has run,
    // so the smoothed version is kept apart and can be made again from unblurred masks.
    std::vector<std::array<float, 4>> got(masks.size());
    get_texture_slot_data(ctx().textures[size_t(N::K0_Texture)], 0,
                          std::span<uint8_t>(reinterpret_cast<uint8_t*>(got.data()), got.size() * 16),
                          Texture_Format::RGBA, Texture_Type::Float);
    EXPECT_EQ(got, masks);

    stylise(7, source);
    EXPECT_EQ(table_passes(), 0) << "same sharpness: no smoothing";
    values().post_proc_extra_AKF_sharpness = 0.99f;
    stylise(5, source);
    // The count is 2 here as it was for the first frame, so the building itself adds no dispatch:
    // the masks are made on the CPU and uploaded.
    EXPECT_EQ(table_passes(), 2) << "new sharpness: smoothed once";
    stylise(9, source);
    EXPECT_EQ(table_passes(), 0);
}

// The four layers lie in the four channels of a 32 x 32 table, each a sector of a disc with a
// radius of 16 around (15.5, 15.5).
TEST(Kuwahara_Table, SectorMasksAndSmoothing) {
    const std::vector<std::array<float, 4>> t = kuwahara_sector_masks();
    ASSERT_EQ(t.size(), 32u * 32u);
    auto at = [&](int x, int y, int layer) { return t[size_t(y * 32 + x)][size_t(layer)]; };
    int count[4] = {};
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++)
            for (int j = 0; j < 4; j++) {
                const float v = at(x, y, j);
                ASSERT_TRUE(v == 0.0f || v == 1.0f);
                count[j] += v == 1.0f;
                // The centre lies between the texels, so no texel sits on it and the table can be
                // symmetric. 256 is the square of the radius.
                const double dx = x - 15.5, dy = y - 15.5;
                if (dx * dx + dy * dy >= 256) {
                    EXPECT_EQ(v, 0.0f) << "outside the disc " << x << "," << y;
                }
            }
    // Layer 0 is the sector around +x, mirror-symmetric about the x axis.
    EXPECT_EQ(at(31, 15, 0), 1.0f);
    // Rows 15 and 16 are the two nearest the x axis, one on each side. Together they show that the
    // sector is centred on the axis.
    EXPECT_EQ(at(31, 16, 0), 1.0f);
    EXPECT_EQ(at(0, 15, 0), 0.0f);
    EXPECT_EQ(at(16, 31, 0), 0.0f);
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++) ASSERT_EQ(at(x, y, 0), at(x, 31 - y, 0));
    // Layer 2 (-90 degrees) is layer 0 turned a quarter: equal areas.
    EXPECT_EQ(count[0], count[2]);
    EXPECT_EQ(count[1], count[3]);
    EXPECT_GT(count[0], 80);
    EXPECT_LT(count[0], 120);
    // A 45-degree sector of a disc of radius 16 has about 100 texels.
    EXPECT_FLOAT_EQ(kuwahara_smoothing_sigma(0.7f), 2.325f);
    // Both values follow 7.75 x (1 - sharpness), so a sharper setting blurs the masks less. Near 1
    // the subtraction loses digits, hence the absolute tolerance here.
    EXPECT_NEAR(kuwahara_smoothing_sigma(0.99f), 0.0775f, 1e-6f);
}

// A flat image has no gradient, so its direction is undefined. The pass must then store the fixed
// tangent (0, 1) with its angle of pi / 2 and an anisotropy of 0, and not a NaN from a normalised
// zero vector. The flow stays readable in slot 1 of the extra chain.
TEST_F(Stylise_Test, FlatImageGivesTheVerticalTangentAndNoAnisotropy) {
    stylise(5, make_image(8, 8, {0.3f, 0.6f, 0.9f, 0.5f}));
    const Image flow = download(ctx(), N::Render_Extra, 1);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++)
            expect_near_texel(flow.at(x, y), {0, 1, float(std::numbers::pi / 2), 0}, 1e-6f, "flow", x, y);
}

// CPU references of the single-pass filters, edges repeating the border.
Rgba texel_clamped(const Image& im, int x, int y) {
    return im.at(std::clamp(x, 0, im.w - 1), std::clamp(y, 0, im.h - 1));
}

// Bit 0 of the style picks what is measured, the length of the colour or the alpha, and styles 2
// and 3 use the nine masks instead of the two gradients. So 0 and 2 look at colour, 1 and 3 at
// alpha.
Image edge_reference(const Image& src, const Secondary_Postprocess_Values& v) {
    Image out = make_image(src.w, src.h);
    const double s = std::sqrt(2.0);
    const double masks[9][9] = {{1, s, 1, 0, 0, 0, -1, -s, -1}, {1, 0, -1, s, 0, -s, 1, 0, -1},
                                {0, -1, s, 1, 0, -1, -s, 1, 0}, {s, -1, 0, -1, 0, 1, 0, 1, -s},
                                {0, 1, 0, -1, 0, -1, 0, 1, 0},  {-1, 0, 1, 0, 0, 0, 1, 0, -1},
                                {1, -2, 1, -2, 4, -2, 1, -2, 1}, {-2, 1, -2, 1, 4, 1, -2, 1, -2},
                                {1, 1, 1, 1, 1, 1, 1, 1, 1}};
    // Scales the masks to unit length: the squares in the first sum to 8, hence 1 / (2 sqrt 2),
    // those in the seventh to 36, hence 1 / 6.
    const double factor[9] = {1 / (2 * s), 1 / (2 * s), 1 / (2 * s), 1 / (2 * s), 0.5, 0.5, 1 / 6.0, 1 / 6.0, 1 / 3.0};
    for (int y = 0; y < src.h; y++)
        for (int x = 0; x < src.w; x++) {
            auto I = [&](int dx, int dy) {
                const Rgba c = texel_clamped(src, x + dx, y + dy);
                return (v.edge_detect_style & 1) ? std::fabs(double(c[3]))
                                                 : std::sqrt(double(c[0]) * c[0] + double(c[1]) * c[1] + double(c[2]) * c[2]);
            };
            double e;
            if (v.edge_detect_style < 2) {
                const double gx = I(-1, -1) + 2 * I(-1, 0) + I(-1, 1) - I(1, -1) - 2 * I(1, 0) - I(1, 1);
                const double gy = I(-1, -1) + 2 * I(0, -1) + I(1, -1) - I(-1, 1) - 2 * I(0, 1) - I(1, 1);
                e = std::sqrt(gx * gx + gy * gy);
                // Brings the unbounded gradient into the range from 0 to below 1, so that it can
                // serve as a mixing weight: a gradient of 3 becomes 0.75.
                e = e / std::max(0.01, 1 + e);
            } else {
                double M = 0, S = 0;
                for (int m = 0; m < 9; m++) {
                    double proj = 0;
                    for (int dx = -1; dx <= 1; dx++)
                        for (int dy = -1; dy <= 1; dy++) proj += masks[m][(dx + 1) * 3 + dy + 1] * I(dx, dy);
                    proj *= factor[m];
                    M += m < 4 ? proj * proj : 0;
                    S += proj * proj;
                }
                // The share of the four edge masks in the whole neighbourhood. S is 0 when all
                // nine intensities are, as with transparent pixels under the alpha detector; the
                // test avoids 0 / 0 and gives no edge.
                e = S > 0 ? std::sqrt(M / S) : 0;
            }
            e = std::pow(e, double(v.edge_detect_ramp));
            const Rgba o = src.at(x, y);
            Rgba& r = out.at(x, y);
            for (int c = 0; c < 3; c++) {
                // Mixes from the dimmed source to the edge colour by e, so without an edge the
                // pixel is the source times the base. Alpha is passed on.
                const double base = o[size_t(c)] * v.edge_detect_base;
                r[size_t(c)] = float(base + (v.edge_detect_color[c] - base) * e);
            }
            r[3] = o[3];
        }
    return out;
}

// Of the four square windows that meet at the pixel, the one with the least variance gives the
// colour. This smooths areas but does not average across an edge.
Image kuwahara_reference(const Image& src, float radius, float intensity) {
    Image out = make_image(src.w, src.h);
    // The radius is cut to a whole number and is at least 1. A radius of 6 gives windows of 7 x 7
    // = 49 texels, and 1.9 gives the same result as 1.
    const int r = std::max(1, int(std::floor(radius)));
    const double n = double((r + 1) * (r + 1));
    // Start of each window in units of the radius. All four include the pixel's own row and
    // column; with r = 2 the first spans x - 2 to x and the third x to x + 2.
    const int lo[4][2] = {{-1, -1}, {0, -1}, {0, 0}, {-1, 0}};
    for (int y = 0; y < src.h; y++)
        for (int x = 0; x < src.w; x++) {
            // 100 is more than the sum can reach: values are clamped to 0 to 10, so a channel's
            // variance is at most 25 and the three together at most 75. The first window is thus
            // taken at first, and a tie keeps the earlier one.
            double best = 100, chosen[3] = {};
            for (const auto& q : lo) {
                double sum[3] = {}, sum2[3] = {};
                for (int j = 0; j <= r; j++)
                    for (int i = 0; i <= r; i++) {
                        const Rgba c = texel_clamped(src, x + q[0] * r + i, y + q[1] * r + j);
                        for (int k = 0; k < 3; k++) {
                            const double t = std::clamp(double(c[size_t(k)]), 0.0, 10.0);
                            sum[k] += t, sum2[k] += t * t;
                        }
                    }
                double s2 = 0, m[3];
                for (int k = 0; k < 3; k++) m[k] = sum[k] / n, s2 += std::fabs(sum2[k] / n - m[k] * m[k]);
                if (s2 < best) best = s2, std::copy(m, m + 3, chosen);
            }
            const Rgba o = src.at(x, y);
            // The intensity mixes from the original, unclamped colour to the mean. Above 1 it goes
            // past the mean: with 1.5 a channel of 0.4 and a mean of 0.6 give 0.7.
            for (int k = 0; k < 3; k++) out.at(x, y)[size_t(k)] = float(o[size_t(k)] + (chosen[k] - o[size_t(k)]) * intensity);
            out.at(x, y)[3] = o[3];
        }
    return out;
}

// The tolerance is absolute here, unlike in expect_near_texel. The scan stops at the texel where
// the fifth failure turns up, so one broken pass does not flood the log, and the negated
// comparison makes a NaN count as a failure.
void expect_images_near(const Image& got, const Image& want, float tolerance, const std::string& what) {
    ASSERT_EQ(got.w, want.w);
    ASSERT_EQ(got.h, want.h);
    int failures = 0;
    for (int y = 0; y < got.h && failures < 5; y++)
        for (int x = 0; x < got.w && failures < 5; x++)
            for (int c = 0; c < 4; c++)
                if (!(std::fabs(got.at(x, y)[size_t(c)] - want.at(x, y)[size_t(c)]) <= tolerance)) {
                    ADD_FAILURE() << what << " at (" << x << ", " << y << ") channel " << c << ": "
                                  << got.at(x, y)[size_t(c)] << " vs " << want.at(x, y)[size_t(c)];
                    failures++;
                }
}

TEST_F(Stylise_Test, EdgeDetectionMatchesTheReferenceForEveryDetector) {
    Image source = random_image(13, 9, 5);
    for (int x = 0; x < 13; x++) source.at(x, 4)[3] = 0; // a transparent row for the alpha detectors
    Image flat = make_image(13, 9, {0.5f, 0.25f, 1.0f, 0.7f});
    Image clear = make_image(13, 9, {0.5f, 0.25f, 1.0f, 0.0f});
    for (int style = 0; style < 4; style++) {
        values().edge_detect_style = style;
        // Three different values, so that channels mixed up in the edge colour would show.
        values().edge_detect_color[0] = 1, values().edge_detect_color[1] = 0.2f, values().edge_detect_color[2] = 0;
        values().edge_detect_ramp = 1 / 1.5f;
        const std::string what = "detector " + std::to_string(style);
        expect_images_near(stylise(2, source), edge_reference(source, values()), 1e-4f, what);
        // A uniform neighbourhood has no edge: the base colour, 80 % of the source.
        expect_images_near(stylise(2, flat), make_image(13, 9, {0.4f, 0.2f, 0.8f, 0.7f}), 1e-5f, what + " flat");
        // All-transparent pixels: the alpha detectors see no intensity at all.
        expect_images_near(stylise(2, clear), make_image(13, 9, {0.4f, 0.2f, 0.8f, 0.0f}), 1e-5f,
                           what + " transparent");
    }
}

TEST_F(Stylise_Test, KuwaharaMatchesTheReference) {
    Image source = random_image(14, 10, 8);
    source.at(3, 3) = {40, 0.5f, 0.5f, 1}; // HDR values are cut at 10 in the means
    struct Case {
        float radius, intensity;
    };
    // Covers a wide window with an intensity above 1, a plain case, a radius that must be raised
    // to 1 and one that must be cut down to 1.
    for (const Case c : {Case{6, 1.5f}, Case{2, 1}, Case{0.5f, 1}, Case{1.9f, 0.5f}}) {
        values().kuwahara_radius = c.radius;
        values().kuwahara_intensity = c.intensity;
        expect_images_near(stylise(4, source), kuwahara_reference(source, c.radius, c.intensity), 1e-4f,
                           "radius " + std::to_string(c.radius));
    }
    // A radius below 1 is radius 1.
    values().kuwahara_radius = 0.2f;
    const Image small = stylise(4, source);
    values().kuwahara_radius = 1;
    EXPECT_EQ(stylise(4, source).texels, small.texels);
}

TEST_F(Stylise_Test, ChromaticAberrationMatchesTheReference) {
    const int w = 12, h = 8;
    Image source = random_image(w, h, 2);
    // Texel centres lie at half coordinates: u = 0.5 / w gives fx = 0 and so the first texel
    // alone. The clamping in texel_clamped repeats the border, which the outer samples need.
    auto sample = [&](double u, double v) { // bilinear, edges clamped
        const double fx = u * w - 0.5, fy = v * h - 0.5;
        const int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
        const double ax = fx - x0, ay = fy - y0;
        std::array<double, 4> r{};
        for (int c = 0; c < 4; c++)
            r[size_t(c)] = (1 - ay) * ((1 - ax) * texel_clamped(source, x0, y0)[size_t(c)] +
                                       ax * texel_clamped(source, x0 + 1, y0)[size_t(c)]) +
                           ay * ((1 - ax) * texel_clamped(source, x0, y0 + 1)[size_t(c)] +
                                 ax * texel_clamped(source, x0 + 1, y0 + 1)[size_t(c)]);
        return r;
    };
    Image want = make_image(w, h);
    const int n = 12;
    const double g = 0.4;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const double cx = (x + 0.5) / w - 0.5, cy = (y + 0.5) / h - 0.5;
            std::array<double, 4> sum{}, total{};
            for (int i = 0; i < n; i++) {
                const double t = double(i) / n;
                const double lo = t <= 0.5 ? 1 : 0, hi = 1 - lo;
                // The weights pass from red over green to blue as t grows: at t = 0 only red
                // counts, at t = 0.5 only green, and near t = 1 only blue. Alpha weighs the same
                // in all samples.
                const double u = std::clamp((t - 1.0 / 6) / (2.0 / 3), 0.0, 1.0);
                const double wv = std::clamp(1 - std::fabs(2 * u - 1), 0.0, 1.0);
                std::array<double, 4> wt = {lo * (1 - wv), wv, hi * (1 - wv), 1};
                for (double& c : wt) c = std::pow(c, 1 / 2.2);
                const double d = cx * cx + cy * cy;
                // The picture is first scaled about its centre by 1 - 0.04 x 0.4 = 0.984. Then the
                // sample moves outwards with t and with the cube of the distance from the centre,
                // so the colours part towards the corners and not in the middle.
                const auto s = sample(cx * (1 + (0.96 - 1) * g) + 0.5 + cx * d * 0.25 * g * t,
                                      cy * (1 + (0.96 - 1) * g) + 0.5 + cy * d * 0.25 * g * t);
                for (int c = 0; c < 4; c++) sum[size_t(c)] += wt[size_t(c)] * s[size_t(c)], total[size_t(c)] += wt[size_t(c)];
            }
            // Each channel is divided by its own sum of weights, so a flat image would keep its
            // colour although the channels weigh the samples differently.
            for (int c = 0; c < 4; c++) want.at(x, y)[size_t(c)] = float(sum[size_t(c)] / total[size_t(c)]);
        }
    // Filtered fetches carry 8-bit interpolation weights on the GPU.
    expect_images_near(stylise(3, source), want, 5e-3f, "chromatic aberration");
    values().chromatic_abb_iterations = 0;
    EXPECT_EQ(stylise(3, source).texels, source.texels) << "no iterations leave the image as it is";
}

// On a flat image the filters have closed results, which checks the flow styles without a full
// reference. Their output is opaque: the wanted alpha is 1 although the source has 0.4.
TEST_F(Stylise_Test, FlowStylesOnAFlatImage) {
    const float L = 0.5f;
    const Rgba colour = {L, 0.25f, 0.75f, 0.4f};
    const Image flat = make_image(12, 12, colour);
    // Thick strokes: the line image is 100 L everywhere, below the threshold
    // (1 - 0.3) x 150, so the ramp gives 1 + tanh(0.017 (50 - 105)).
    const float thick = float(1 + std::tanh(0.017 * (100 * L - 105)));
    struct Case {
        int style;
        Rgba want;
    };
    const Case cases[] = {
        {5, {colour[0], colour[1], colour[2], 1}},                        // painting of a flat image: the colour
        {6, {colour[0], colour[1], colour[2], 1}},                        // thin strokes keep the colour
        {7, {thick, thick, thick, 1}},                                    // grey strokes
        {8, {1, 1, 1, 1}},                                                // 100 (L - 0.99 L) > 0: white
        {9, {colour[0] * thick, colour[1] * thick, colour[2] * thick, 1}}, // painted colour darkened
    };
    // The grey of the thick strokes comes to about 0.267, as 0.017 x (50 - 105) = -0.935 has a
    // tanh of about -0.733. Style 9 multiplies the painted colour by it, so red becomes about
    // 0.13.
    for (const Case& c : cases)
        expect_images_near(stylise(c.style, flat), make_image(12, 12, c.want), 2e-4f, "style " + std::to_string(c.style));
}

// Puts settings at the ends of their ranges, where a width of 0 or a full sharpness could lead to
// a division by zero. A random image is used, so that the flow is not the fallback of a flat one.
TEST_F(Stylise_Test, DegenerateFlowSettingsStayFinite) {
    const Image source = random_image(12, 12, 21);
    struct Case {
        const char* what;
        void (*set)(Secondary_Postprocess_Values&);
        int style;
    };
    const Case cases[] = {
        {"flow smoothness 0", [](Secondary_Postprocess_Values& v) { v.post_proc_extra_GAU_sigma = 0; }, 5},
        {"anisotropy 100 %", [](Secondary_Postprocess_Values& v) { v.post_proc_extra_AKF_aniso = 1; }, 5},
        {"sharpness 100 %", [](Secondary_Postprocess_Values& v) { v.post_proc_extra_AKF_sharpness = 1; }, 5},
        {"strokes length 0", [](Secondary_Postprocess_Values& v) { v.post_proc_extra_LIC_sigma = 0; }, 6},
        {"stroke width 0", [](Secondary_Postprocess_Values& v) { v.post_proc_extra_P_FXDOG_sigma = 0; }, 7},
        {"smoothing 0", [](Secondary_Postprocess_Values& v) { v.post_proc_extra_FDOG_sigma_m = 0; }, 8},
        {"thickness 0", [](Secondary_Postprocess_Values& v) { v.post_proc_extra_P_FDOG_sigma_r = 0; }, 8},
    };
    for (const Case& c : cases) {
        // The defaults come back before each case, so exactly one setting is extreme at a time.
        set_style_defaults(values());
        c.set(values());
        const Image got = stylise(c.style, source);
        for (const Rgba& t : got.texels)
            for (float f : t) ASSERT_TRUE(std::isfinite(f)) << c.what;
    }
    // Without any smoothing along the flow the thin strokes are the image
    // sampled at each pixel's corner, alpha 1.
    set_style_defaults(values());
    values().post_proc_extra_LIC_sigma = 0;
    const Image lic = stylise(6, source);
    // Starts at 1 because the pixel's corner lies between it and its neighbours above and to the
    // left; row and column 0 would need the clamped border.
    for (int y = 1; y < 12; y++)
        for (int x = 1; x < 12; x++) {
            Rgba want{};
            // A filtered read at the corner where four texels meet gives their plain mean. The
            // tolerance is wide for the same reason as in the chromatic aberration test, the
            // coarse weights of filtered fetches.
            for (int c = 0; c < 3; c++)
                want[size_t(c)] = 0.25f * (source.at(x - 1, y - 1)[size_t(c)] + source.at(x, y - 1)[size_t(c)] +
                                           source.at(x - 1, y)[size_t(c)] + source.at(x, y)[size_t(c)]);
            want[3] = 1;
            expect_near_texel(lic.at(x, y), want, 5e-3f, "centre value", x, y);
        }
}

} // namespace
} // namespace renderer_test
