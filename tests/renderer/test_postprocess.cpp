// The finishing passes on small images: bloom levels, the post-process with
// its tone curves, the anti-aliasing gate and the secondary pass, against CPU
// references written from the formulas.

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "renderer_gl_fixture.h"
#include "simulator/render_chain.h"
#include "simulator/render_postprocess.h"
#include "simulator/texture.h"

namespace renderer_test {
namespace {

using namespace simulator;
using N = Texture_Name;
using Rgba = std::array<float, 4>;

struct Image {
    int w = 0, h = 0;
    std::vector<Rgba> texels;
    Rgba& at(int x, int y) { return texels[size_t(y * w + x)]; }
    const Rgba& at(int x, int y) const { return texels[size_t(y * w + x)]; }
};

Image make_image(int w, int h, Rgba fill = {}) { return {w, h, std::vector<Rgba>(size_t(w * h), fill)}; }

GLuint slot_handle(const Simulator_Context& ctx, N name, int64_t slot) {
    return GLuint(get_texture_chain_handle(ctx.textures[size_t(name)], slot));
}

void upload(Simulator_Context& ctx, N name, int64_t slot, const Image& image) {
    const auto& size = ctx.textures[size_t(name)].size;
    ASSERT_EQ(uint32_t(image.w), size[0]);
    ASSERT_EQ(uint32_t(image.h), size[1]);
    glBindTexture(GL_TEXTURE_2D, slot_handle(ctx, name, slot));
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, image.w, image.h, GL_RGBA, GL_FLOAT, image.texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
}

Image download(Simulator_Context& ctx, N name, int64_t slot) {
    const auto& size = ctx.textures[size_t(name)].size;
    Image image = make_image(int(size[0]), int(size[1]));
    glMemoryBarrier(GL_TEXTURE_UPDATE_BARRIER_BIT);
    glBindTexture(GL_TEXTURE_2D, slot_handle(ctx, name, slot));
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, image.texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return image;
}

double luma(const Rgba& c) { return 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2]; }

void expect_near_texel(const Rgba& got, const Rgba& want, float tolerance, const char* what, int x, int y) {
    for (int c = 0; c < 4; c++)
        EXPECT_NEAR(got[size_t(c)], want[size_t(c)], tolerance * (1.0f + std::fabs(want[size_t(c)])))
            << what << " at (" << x << ", " << y << ") channel " << c;
}

class Postprocess_Test : public Renderer_Gl_Test {
protected:
    void SetUp() override {
        Renderer_Gl_Test::SetUp();
        if (HasFatalFailure()) return;
        saved = ctx().settings;
        // The post-process with nothing but the tone curve: no bloom, no
        // reconstruction, neutral grading, gamma skipped.
        Postprocess_Values& p = ctx().settings.render_values.postprocess;
        p = {};
        p.exposure = 1;
        p.hdr_tonemapping_mode = 42;
        p.real_gamma = 0;
        p.bloom_radius = 0.5f;
    }
    void TearDown() override {
        ctx().settings = saved;
        Renderer_Gl_Test::TearDown();
    }
    void set_size(int w, int h) {
        ctx().settings.image_size = {w, h};
        resize_render_textures(ctx(), Draw_Mode::Raytracer);
    }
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
    const double prescale[] = {0.1, 0.1, 0.4, 0.2, 0.2, 0.2, 0.03, 0.2, 0.1, 0.2};
    if (mode < 0 || mode > 9) return c;
    for (int i = 0; i < 3; i++) c[i] *= prescale[mode];
    std::array<double, 4> out = c;
    auto rgb = [&](auto f) {
        for (int i = 0; i < 3; i++) out[i] = f(c[i]);
    };
    switch (mode) {
    case 0:
        for (int i = 0; i < 4; i++) out[i] = clamp01(c[i]);
        break;
    case 1: {
        std::array<double, 4> x = c;
        for (int i = 0; i < 3; i++) x[i] = std::max(0.001, x[i]);
        for (int i = 0; i < 4; i++) {
            const double v = x[i] * (2.51 * x[i] + 0.03) / (x[i] * (2.43 * x[i] + 0.59) + 0.14);
            out[i] = std::clamp(v, 0.0, c[3]);
        }
        break;
    }
    case 2:
        rgb([](double v) {
            const double x = std::max(0.001, v);
            return (x * (0.15 * x + 0.05) + 0.004) / (x * (0.15 * x + 0.5) + 0.06) - 0.02 / 0.3;
        });
        break;
    case 3: rgb([](double v) { const double x = std::max(0.001, v); return x / std::max(0.01, 1 + x); }); break;
    case 4:
        rgb([](double v) { const double x = std::max(0.001, v); return x * (1 + x / 16) / std::max(0.01, 1 + x); });
        break;
    case 5: {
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
        const double w = q(1.0);
        rgb([&](double v) { return q(2.5 * v) / w; });
        break;
    }
    case 7:
        rgb([](double v) {
            const double x = std::max(0.0, v), m = 0.4, l0 = 0.144, S0 = 0.544, S1 = 0.544;
            const double C2 = 1.0 / (1.0 - S1), CP = -C2;
            const double t = std::clamp(x / m, 0.0, 1.0);
            const double w0 = 1 - t * t * (3 - 2 * t);
            const double w2 = x >= m + l0 ? 1 : 0;
            const double w1 = 1 - w0 - w2;
            const double T = m * std::pow(x / m, 1.33);
            const double S = 1 - (1 - S1) * std::exp(CP * (x - S0));
            const double L = m + (x - m);
            return T * w0 + L * w1 + S * w2;
        });
        break;
    case 8:
        rgb([](double v) {
            const double a = 1.6, d = 0.977, hdr = 8.0, mi = 0.18, mo = 0.267;
            const double k = (std::pow(hdr, a * d) - std::pow(mi, a * d)) * mo;
            const double b = (std::pow(hdr, a) * mo - std::pow(mi, a)) / k;
            const double cc = (std::pow(hdr, a * d) * std::pow(mi, a) - std::pow(hdr, a) * std::pow(mi, a * d) * mo) / k;
            const double x = std::max(0.0, v);
            return std::pow(x, a) / (std::pow(x, a * d) * b + cc);
        });
        break;
    case 9: {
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
            const float t = float(x) / 63.0f;
            image.at(x, y) = {40.0f * t * t, 12.0f * t, 3.0f * t + 0.05f * float(x % 5),
                              x % 2 ? 1.5f + 0.25f * t : 0.05f + 0.4f * t};
        }
    return image;
}

TEST_F(Postprocess_Test, ToneCurvesMatchTheReferenceOnAnHdrRamp) {
    set_size(64, 4);
    const Image source = hdr_ramp();
    for (int mode : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, -1}) {
        SCOPED_TRACE(mode);
        ctx().settings.render_values.postprocess.hdr_tonemapping_mode = mode;
        ctx().settings.render_values.postprocess.exposure = 1.5f;
        const Image got = postprocess(source);
        for (int x = 0; x < 64; x++) {
            const Rgba& s = source.at(x, 1);
            std::array<double, 4> c{1.5 * s[0], 1.5 * s[1], 1.5 * s[2], s[3]};
            const std::array<double, 4> t = tone_reference(mode, c);
            // Grading is neutral here: only the clamp to [0, 1] remains.
            const Rgba want{float(clamp01(t[0])), float(clamp01(t[1])), float(clamp01(t[2])), s[3]};
            expect_near_texel(got.at(x, 1), want, 2e-4f, "tone", x, 1);
        }
    }
}

TEST_F(Postprocess_Test, AcesLimitsColourToTheStoredAlpha) {
    set_size(4, 4);
    ctx().settings.render_values.postprocess.hdr_tonemapping_mode = 1;
    Image source = make_image(4, 4, {30, 30, 30, 0});
    source.at(1, 0) = {30, 30, 30, 1.7f}; // marked: the limit never binds
    const Image got = postprocess(source);
    EXPECT_EQ(got.at(0, 0), (Rgba{0, 0, 0, 0}));
    const double x = 3.0, aces = x * (2.51 * x + 0.03) / (x * (2.43 * x + 0.59) + 0.14);
    expect_near_texel(got.at(1, 0), {float(std::min(aces, 1.0)), float(std::min(aces, 1.0)), float(std::min(aces, 1.0)), 1.7f},
                      1e-4f, "marked", 1, 0);
}

// [SECTION] Grading steps

TEST_F(Postprocess_Test, GradingStepsFollowTheirFormulas) {
    set_size(8, 4);
    Image source = make_image(8, 4);
    for (int x = 0; x < 8; x++)
        for (int y = 0; y < 4; y++) source.at(x, y) = {0.1f * float(x), 0.8f - 0.1f * float(x), 0.3f, 0.25f * float(y)};
    struct Row {
        const char* name;
        float vibrance, contrast, brightness, saturation, gamma;
    };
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
        p.color_vibrance = row.vibrance, p.contrast = row.contrast, p.brightness = row.brightness;
        p.saturation = row.saturation, p.real_gamma = row.gamma;
        const Image got = postprocess(source);
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 8; x++) {
                const Rgba& s = source.at(x, y);
                double c[3] = {s[0], s[1], s[2]};
                const double spread = std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]});
                const double l = 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2];
                const double v = row.vibrance, sign = v > 0 ? 1 : v < 0 ? -1 : 0;
                for (double& e : c) e = clamp01(l + (e - l) * (1 + v * (1 - sign * spread)));
                for (double& e : c) e = (e - 0.5) * (1 + row.contrast) + 0.5 + row.brightness;
                const double g = 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2];
                for (double& e : c) e = std::max(0.0, g + (e - g) * (1 + row.saturation));
                if (row.gamma > 0)
                    for (double& e : c) e = std::pow(e, 1.0 / row.gamma);
                expect_near_texel(got.at(x, y), {float(c[0]), float(c[1]), float(c[2]), s[3]}, 2e-4f, "grade", x, y);
            }
    }
}

// [SECTION] Checkerboard reconstruction

TEST_F(Postprocess_Test, CheckerboardRebuildsOnlyTheSkippedHalf) {
    set_size(16, 8);
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> d(0.0f, 1.0f);
    Image source = make_image(16, 8);
    for (Rgba& t : source.texels) t = {d(rng), d(rng), d(rng), d(rng)};
    ctx().settings.render_values.postprocess.checkerboard_rendering = true;
    int took_mean = 0, kept_stale = 0;
    for (int oddness : {0, 1}) {
        SCOPED_TRACE(oddness);
        ctx().settings.render_values.postprocess.frame_oddness = oddness;
        const Image got = postprocess(source);
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 16; x++) {
                const Rgba& c = source.at(x, y);
                Rgba want = c;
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
                            dm[size_t(k)] += std::fabs(n[i][size_t(k)] - m[size_t(k)]);
                            dp[size_t(k)] += std::fabs(n[i][size_t(k)] - c[size_t(k)]);
                        }
                    // A near tie may fall either way in single precision.
                    if (std::fabs(luma(dm) - luma(dp)) < 1e-4) continue;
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

TEST_F(Postprocess_Test, LevelZeroAlternatesBetweenTheDiagonalPairs) {
    set_size(32, 32);
    // 1 on the main diagonal of every 2 x 2 block, 0 on the other.
    Image source = make_image(32, 32);
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++) source.at(x, y) = (x + y) % 2 ? Rgba{0, 0, 0, 0} : Rgba{1, 2, 3, 4};
    upload(ctx(), N::Render, 0, source);
    ctx().settings.render_values.postprocess.bloom_intensity = 1;
    for (int oddness : {0, 1}) {
        SCOPED_TRACE(oddness);
        ctx().settings.render_values.postprocess.frame_oddness = oddness;
        do_bloom(ctx(), N::Render, 0);
        const Rgba want = oddness ? Rgba{0, 0, 0, 0} : Rgba{1, 2, 3, 4};
        for (N level : bloom_levels) {
            SCOPED_TRACE(texture_name_text(level));
            const Image got = download(ctx(), level, 0);
            for (int y = 0; y < got.h; y++)
                for (int x = 0; x < got.w; x++) expect_near_texel(got.at(x, y), want, 1e-5f, "level", x, y);
        }
    }
}

TEST_F(Postprocess_Test, BlurSpreadsAnImpulseWithTheSevenTapWeights) {
    set_size(32, 32);
    ASSERT_EQ(ctx().textures[size_t(N::Render_Bloom0)].size[0], 16u);
    Image source = make_image(32, 32);
    source.at(16, 16) = source.at(17, 17) = {1, 1, 1, 1}; // level 0 texel (8, 8) after selection
    upload(ctx(), N::Render, 0, source);
    ctx().settings.render_values.postprocess.bloom_intensity = 2;
    ctx().settings.render_values.postprocess.frame_oddness = 0;
    do_bloom(ctx(), N::Render, 0);
    const float w[7] = {0.0205f, 0.0855f, 0.232f, 0.324f, 0.232f, 0.0855f, 0.0205f};
    const Image horizontal = download(ctx(), N::Render_Bloom0, 1);
    const Image both = download(ctx(), N::Render_Bloom0, 0);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            const int i = x - 8 + 3, j = y - 8 + 3;
            const float wx = i >= 0 && i < 7 ? w[i] : 0, wy = j >= 0 && j < 7 ? w[j] : 0;
            const float h = y == 8 ? wx : 0;
            expect_near_texel(horizontal.at(x, y), {h, h, h, h}, 1e-5f, "horizontal", x, y);
            expect_near_texel(both.at(x, y), {wx * wy, wx * wy, wx * wy, wx * wy}, 1e-5f, "vertical", x, y);
        }
}

TEST_F(Postprocess_Test, LevelWeightsFollowTheRadius) {
    set_size(32, 32);
    struct Row {
        float radius;
        float weights[6];
    };
    const Row rows[] = {{0.5f, {0.1f, 0.15f, 0.15f, 0.125f, 0, 0}}, {1.0f, {0.1f, 0.2f, 0.3f, 0.5f, 0.7f, 1.0f}}};
    Postprocess_Values& p = ctx().settings.render_values.postprocess;
    p.bloom_intensity = 0.5f;
    const Image source = make_image(32, 32, {0, 0, 0, 0.75f});
    upload(ctx(), N::Render, 0, source);
    for (const Row& row : rows)
        for (int k = 0; k < 6; k++) {
            SCOPED_TRACE(testing::Message() << "radius " << row.radius << " level " << k);
            p.bloom_radius = row.radius;
            for (int i = 0; i < 6; i++) {
                const auto& size = ctx().textures[size_t(bloom_levels[i])].size;
                upload(ctx(), bloom_levels[i], 0, make_image(int(size[0]), int(size[1]), i == k ? Rgba{1, 2, 4, 8} : Rgba{}));
            }
            do_raymarch_postprocess(ctx(), {N::Render, 0}, N::Render_Final, {32, 32}, {0.5f, 0.5f});
            const Image got = download(ctx(), N::Render_Final, 0);
            const float b = 0.2f * 0.5f * row.weights[k];
            for (int y = 0; y < 32; y += 7)
                for (int x = 0; x < 32; x += 5)
                    expect_near_texel(got.at(x, y), {b, 2 * b, 4 * b, 0.75f}, 1e-4f, "bloom", x, y);
        }
}

TEST_F(Postprocess_Test, ZeroIntensityLeavesTheLevelsAndAddsNoBloom) {
    set_size(16, 16);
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
            const uint32_t want = uint32_t(std::max(4, side / (2 << k)));
            EXPECT_EQ(ctx().textures[size_t(bloom_levels[k])].size[0], want) << k;
        }
    }
}

} // namespace
} // namespace renderer_test
