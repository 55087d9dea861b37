// The lighting mip chain and the lighting blur on small synthetic volumes,
// against CPU references that follow the same formulas.

#include <cmath>
#include <random>
#include <vector>

#include "base/half.h"
#include "renderer_gl_fixture.h"
#include "simulator/render_lighting.h"
#include "simulator/simulator_run_parts.h"
#include "simulator/shader.h"
#include "simulator/texture.h"

namespace renderer_test {
namespace {

using namespace simulator;
using N = Texture_Name;

struct Volume {
    Int3 size{};
    std::vector<std::array<float, 4>> texels;
    std::array<float, 4>& at(int x, int y, int z) { return texels[size_t((z * size[1] + y) * size[0] + x)]; }
    const std::array<float, 4>& at(int x, int y, int z) const {
        return texels[size_t((z * size[1] + y) * size[0] + x)];
    }
    bool inside(int x, int y, int z) const {
        return x >= 0 && y >= 0 && z >= 0 && x < size[0] && y < size[1] && z < size[2];
    }
};

Volume make_volume(Int3 size) { return {size, std::vector<std::array<float, 4>>(size_t(size[0]) * size[1] * size[2])}; }

Handle slot_handle(const Simulator_Context& ctx, N name, int64_t slot) {
    return get_texture_chain_handle(ctx.textures[size_t(name)], slot);
}

Int3 size_of(const Simulator_Context& ctx, N name) {
    const auto& s = ctx.textures[size_t(name)].size;
    return {int32_t(s[0]), int32_t(s[1]), int32_t(s[2])};
}

void upload(Simulator_Context& ctx, N name, int64_t slot, const Volume& v) {
    glBindTexture(GL_TEXTURE_3D, GLuint(slot_handle(ctx, name, slot)));
    glTexSubImage3D(GL_TEXTURE_3D, 0, 0, 0, 0, v.size[0], v.size[1], v.size[2], GL_RGBA, GL_FLOAT, v.texels.data());
    glBindTexture(GL_TEXTURE_3D, 0);
}

Volume download(Simulator_Context& ctx, N name, int64_t slot) {
    Volume v = make_volume(size_of(ctx, name));
    glMemoryBarrier(GL_TEXTURE_UPDATE_BARRIER_BIT);
    glBindTexture(GL_TEXTURE_3D, GLuint(slot_handle(ctx, name, slot)));
    glGetTexImage(GL_TEXTURE_3D, 0, GL_RGBA, GL_FLOAT, v.texels.data());
    glBindTexture(GL_TEXTURE_3D, 0);
    return v;
}

float half(float v) { return base::f16_to_f32(base::f32_to_f16(v)); }

Volume random_volume(Int3 size, uint32_t seed, float density_max, float light_max) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(0.0f, density_max), l(0.0f, light_max);
    Volume v = make_volume(size);
    for (auto& t : v.texels) t = {half(d(rng)), half(l(rng)), half(l(rng)), half(l(rng))};
    return v;
}

void expect_near_volume(const Volume& got, const Volume& want, float tolerance) {
    ASSERT_EQ(got.size, want.size);
    int bad = 0;
    for (size_t i = 0; i < got.texels.size() && bad < 5; i++)
        for (int c = 0; c < 4; c++) {
            const float g = got.texels[i][size_t(c)], w = want.texels[i][size_t(c)];
            if (!(std::fabs(g - w) <= tolerance * (1.0f + std::fabs(w)))) {
                ADD_FAILURE() << "texel " << i << " channel " << c << ": got " << g << ", want " << w;
                bad++;
            }
        }
}

class Lighting_Mips_Test : public Renderer_Gl_Test {
protected:
    void SetUp() override {
        Renderer_Gl_Test::SetUp();
        if (HasFatalFailure()) return;
        saved = ctx().settings;
        set_grid(32);
    }
    void TearDown() override {
        ctx().settings = saved;
        Renderer_Gl_Test::TearDown();
    }
    void set_grid(int32_t d) {
        ctx().settings.num_voxels = {d + 1, d + 1, d + 1};
        ctx().settings.upscaling = Upscaler_Setting::None;
        resize_volume_textures(ctx());
    }
    Simulation_Settings_Block saved;
};

TEST_F(Lighting_Mips_Test, LevelsAreMeansOfTheLevelBelow) {
    ASSERT_EQ(size_of(ctx(), N::Mip0), (Int3{16, 16, 16}));
    ASSERT_EQ(size_of(ctx(), N::Mip3), (Int3{2, 2, 2}));
    upload(ctx(), N::Mip0, 0, random_volume({16, 16, 16}, 7, 4.0f, 2.0f));
    do_mip1(ctx());
    do_mip2(ctx());
    do_mip3(ctx());
    Volume below = download(ctx(), N::Mip0, 0);
    for (N level : {N::Mip1, N::Mip2, N::Mip3}) {
        SCOPED_TRACE(texture_name_text(level));
        const Volume got = download(ctx(), level, 0);
        Volume want = make_volume(got.size);
        for (int z = 0; z < got.size[2]; z++)
            for (int y = 0; y < got.size[1]; y++)
                for (int x = 0; x < got.size[0]; x++)
                    for (int c = 0; c < 4; c++) {
                        float sum = 0;
                        for (int o = 0; o < 8; o++)
                            sum += below.at(2 * x + (o & 1), 2 * y + (o >> 1 & 1), 2 * z + (o >> 2))[size_t(c)];
                        want.at(x, y, z)[size_t(c)] = half(sum / 8);
                    }
        expect_near_volume(got, want, 1e-3f);
        below = got;
    }
}

// One scattering blur pass along `axis` (0, 1, 2), taps outside reading zero.
Volume blur_reference(const Volume& in, int axis, float r, float attenuation, const std::array<float, 3>& occlusion,
                      const Volume* ambient) {
    Volume out = make_volume(in.size);
    const int n = int(std::floor(r + 0.5f));
    auto weight = [&](int j) {
        float t = std::clamp(1.0f - float(j) / (r + 1.0f), 0.0f, 1.0f);
        return r * t * t * (3.0f - 2.0f * t);
    };
    for (int z = 0; z < in.size[2]; z++)
        for (int y = 0; y < in.size[1]; y++)
            for (int x = 0; x < in.size[0]; x++) {
                std::array<double, 3> sum{};
                double total = 0;
                for (int dir : {1, -1}) {
                    double a = 0;
                    for (int j = dir == 1 ? 0 : 1; j <= n; j++) {
                        int p[3] = {x, y, z};
                        p[axis] += dir * j;
                        std::array<float, 4> t{};
                        if (in.inside(p[0], p[1], p[2])) t = in.at(p[0], p[1], p[2]);
                        a = a * attenuation + t[0];
                        const double w = weight(j);
                        for (int c = 0; c < 3; c++) sum[size_t(c)] += w * t[size_t(c + 1)] * std::exp(-a * occlusion[size_t(c)] / r);
                        total += w;
                    }
                }
                auto& o = out.at(x, y, z);
                o[0] = ambient ? ambient->at(x, y, z)[0] : in.at(x, y, z)[0];
                for (int c = 0; c < 3; c++) o[size_t(c + 1)] = half(float(sum[size_t(c)] / total));
            }
    return out;
}

TEST_F(Lighting_Mips_Test, ScatteringBlurAttenuatesThroughDensity) {
    Lighting_Settings& l = ctx().settings.lighting;
    l.scattering_radius = 2.4f;
    l.scattering_attenuation = 0.25f;
    l.scattering_tinting = {0.0f, 0.5f, 1.0f};
    l.scattering_occlusion = 3.0f;
    const std::array<float, 3> occlusion = {3.0f, 1.5f, 0.0f};
    std::vector<Volume> levels;
    uint32_t seed = 11;
    for (N level : {N::Mip0, N::Mip1, N::Mip2, N::Mip3}) {
        levels.push_back(random_volume(size_of(ctx(), level), seed++, 1.0f, 2.0f));
        upload(ctx(), level, 0, levels.back());
    }
    Volume ambient = random_volume(size_of(ctx(), N::Mip0), 99, 1.0f, 0.0f);
    glBindTexture(GL_TEXTURE_3D, GLuint(slot_handle(ctx(), N::Mip0_Ext, 0)));
    std::vector<float> red(ambient.texels.size());
    for (size_t i = 0; i < red.size(); i++) red[i] = ambient.texels[i][0];
    glTexSubImage3D(GL_TEXTURE_3D, 0, 0, 0, 0, 16, 16, 16, GL_RED, GL_FLOAT, red.data());
    glBindTexture(GL_TEXTURE_3D, 0);

    do_mip_bloom(ctx());

    const N names[] = {N::Mip0, N::Mip1, N::Mip2, N::Mip3};
    for (size_t k = 0; k < 4; k++) {
        SCOPED_TRACE(texture_name_text(names[k]));
        const Volume x = blur_reference(levels[k], 0, 2.4f, 0.75f, occlusion, nullptr);
        const Volume xy = blur_reference(x, 1, 2.4f, 0.75f, occlusion, nullptr);
        // The Z pass takes x from Mip0_Ext at the same index (Mip0_Ext is
        // the size of Mip0, so every level's index lies inside it).
        Volume ambient_k = make_volume(levels[k].size);
        for (int z = 0; z < ambient_k.size[2]; z++)
            for (int y = 0; y < ambient_k.size[1]; y++)
                for (int xx = 0; xx < ambient_k.size[0]; xx++) ambient_k.at(xx, y, z)[0] = half(ambient.at(xx, y, z)[0]);
        const Volume xyz = blur_reference(xy, 2, 2.4f, 0.75f, occlusion, &ambient_k);
        expect_near_volume(download(ctx(), names[k], 1), xyz, 4e-3f);
        if (k > 0) expect_near_volume(download(ctx(), names[k], 0), xy, 4e-3f);
    }
}

TEST_F(Lighting_Mips_Test, MixingWeighsTheLevelsFourThreeTwoOne) {
    set_grid(64); // Mip3 is 4 per side, so the centre's tricubic footprint stays inside
    ctx().settings.lighting.scattering_radius = 0.0f; // the blur passes copy
    const float v[4] = {1, 10, 100, 1000};
    const N names[] = {N::Mip0, N::Mip1, N::Mip2, N::Mip3};
    for (size_t k = 0; k < 4; k++) {
        Volume c = make_volume(size_of(ctx(), names[k]));
        for (auto& t : c.texels) t = {5.0f, v[k], 2 * v[k], 0.5f * v[k]};
        upload(ctx(), names[k], 0, c);
    }
    const float ambient = 0.75f;
    glClearTexImage(GLuint(slot_handle(ctx(), N::Mip0_Ext, 0)), 0, GL_RED, GL_FLOAT, &ambient);
    do_mip_bloom(ctx());
    const Volume mixed = download(ctx(), N::Mip0, 0);
    const auto& centre = mixed.at(16, 16, 16);
    const float y = 0.4f * 1 + 0.3f * 10 + 0.2f * 100 + 0.1f * 1000;
    EXPECT_NEAR(centre[0], ambient, 1e-3) << "x is the ambient term kept by the Z pass";
    EXPECT_NEAR(centre[1], y, 0.1);
    EXPECT_NEAR(centre[2], 2 * y, 0.2);
    EXPECT_NEAR(centre[3], 0.5f * y, 0.05);
    set_grid(32);
}

// One lighting blur pass along `axis` over the region, taps clamped to it.
Volume lighting_blur_reference(const Volume& in, int axis, float radius, Int3 region) {
    Volume out = make_volume(in.size);
    const int n = std::max(0, int(std::floor(radius + 0.5f)));
    for (int z = 0; z < region[2]; z++)
        for (int y = 0; y < region[1]; y++)
            for (int x = 0; x < region[0]; x++) {
                std::array<double, 4> sum{};
                double total = 0;
                for (int j = -n; j <= n; j++) {
                    int p[3] = {x, y, z};
                    p[axis] = std::clamp(p[axis] + j, 0, region[size_t(axis)] - 1);
                    const double t = 1.0 - double(std::abs(j)) / double(n + 1), w = t * t * t;
                    for (int c = 0; c < 4; c++) sum[size_t(c)] += w * in.at(p[0], p[1], p[2])[size_t(c)];
                    total += w;
                }
                for (int c = 0; c < 4; c++) out.at(x, y, z)[size_t(c)] = half(float(sum[size_t(c)] / total));
            }
    return out;
}

TEST_F(Lighting_Mips_Test, LightingBlurOverTheLitRegion) {
    Lighting_Settings& l = ctx().settings.lighting;
    l.lighting_quality_multiplier = 2;
    l.voxel_size = 0.5f;
    l.shadowing_scattering = 2.0f; // radius 2 / (2 x 0.5) = 2 voxels
    const Volume lighting = random_volume(size_of(ctx(), N::Shadow), 5, 1.0f, 3.0f);
    upload(ctx(), N::Shadow, 0, lighting);
    EXPECT_EQ(lit_region(ctx()), (Int3{16, 16, 16}));

    do_lighting_blur(ctx());
    const Int3 region{16, 16, 16};
    Volume want = lighting_blur_reference(lighting, 0, 2.0f, region);
    want = lighting_blur_reference(want, 1, 2.0f, region);
    want = lighting_blur_reference(want, 2, 2.0f, region);
    // Outside the lit region the copy brings the cleared scratch volume.
    expect_near_volume(download(ctx(), N::Shadow, 0), want, 2e-3f);

    // No blur at 0 or below.
    for (float s : {0.0f, -1.0f}) {
        l.shadowing_scattering = s;
        upload(ctx(), N::Shadow, 0, lighting);
        do_lighting_blur(ctx());
        expect_near_volume(download(ctx(), N::Shadow, 0), lighting, 0.0f);
    }
}

// [SECTION] The lighting volume on an empty or uniform 32^3 volume

class Lighting_Volume_Test : public Lighting_Mips_Test {
protected:
    void SetUp() override {
        Lighting_Mips_Test::SetUp();
        if (HasFatalFailure()) return;
        Simulation_Settings_Block& s = ctx().settings;
        s.render_chain = {};
        s.shading.cam_f = {0, 1, 0};
        s.shading.cam_pos = {0, -100, 0};
        Lighting_Settings& l = s.lighting;
        l = {};
        l.mopf_octaves = 2;
        l.mopf_contribution = 50; // the second octave adds half
        l.mopf_phase_excentricity = 0; // isotropic: phase = pi / 4 whatever the angle
        fill_voxels(0.0f);
        for (N m : {N::Mip0, N::Mip1, N::Mip2, N::Mip3}) do_set_value(ctx(), m, 0, 0.0f);
        const float palette[4] = {1, 1, 1, 1};
        glClearTexImage(GLuint(slot_handle(ctx(), N::Render_Sky_Palette, 0)), 0, GL_RGBA, GL_FLOAT, palette);
    }
    void fill_voxels(float smoke) { do_set_value(ctx(), N::Advection, 1, smoke); }
    Volume run(const Lighting_Options& options = {}) {
        do_lighting_and_scattering(ctx(), options);
        return download(ctx(), N::Shadow, 0);
    }
    static Light_Data point(std::array<float, 3> position, float intensity, float bulb = 0) {
        Light_Data d;
        d.type = Light_Type::Point;
        d.point = {{position[0], position[1], position[2]}, intensity, bulb, {1.0f, 0.5f, 0.25f}};
        return d;
    }
    static Light_Data directional(float azimuth, float elevation) {
        Light_Data d;
        d.type = Light_Type::Directional;
        d.directional = {azimuth, elevation, 2.0f, {1.0f, 1.0f, 1.0f}, 100.0f};
        return d;
    }
    static Light_Data ambient() {
        Light_Data d;
        d.type = Light_Type::Ambient;
        d.ambient = {1.0f, {0.5f, 0.5f, 0.5f}, 100.0f, {0.0f, 1.0f, 2.0f}, 0.0f};
        return d;
    }
    static constexpr float pi_4 = 3.14159265359f / 4.0f;
};

TEST(Light_Uniforms, ConversionRules) {
    const Vec3 d = light_direction(90.0f, 0.0f);
    EXPECT_NEAR(d[0], 1.0f, 1e-6f);
    EXPECT_NEAR(d[1], 0.0f, 1e-6f);
    const Vec3 up = light_direction(30.0f, 90.0f);
    EXPECT_NEAR(up[2], 1.0f, 1e-6f);
    const Vec3 e = light_direction(30.0f, 45.0f);
    EXPECT_NEAR(e[0], std::sin(30 * 3.1415927f / 180) * std::cos(45 * 3.1415927f / 180), 1e-6f);
    EXPECT_NEAR(e[1], std::cos(30 * 3.1415927f / 180) * std::cos(45 * 3.1415927f / 180), 1e-6f);

    Lighting_Settings l;
    l.voxel_size = 0.5f;
    l.zero_position_in_units = {1, 2, 3};
    Light_Data p;
    p.type = Light_Type::Point;
    p.point = {{1, 0, -1}, 3.0f, 0.5f, {1, 0.5f, 0}};
    Light_Uniforms u = light_uniforms(p, l);
    EXPECT_EQ(u.light_position, (Vec3{4, 4, 4})) << "(p + zero position) / voxel size";
    EXPECT_EQ(u.light_color, (Vec3{3, 1.5f, 0}));
    EXPECT_EQ(u.light_mode, 1);

    Light_Data s;
    s.type = Light_Type::Spot;
    s.spot = {{0, 0, 0}, 0, 0, 90.0f, 2.0f, 30.0f, 1.0f, 0.0f, {1, 1, 1}};
    u = light_uniforms(s, l);
    EXPECT_NEAR(u.opening_angle, std::cos(45 * 3.1415927f / 180), 1e-6f);
    EXPECT_NEAR(u.opening_angle_pen, std::cos(30 * 3.1415927f / 180), 1e-6f);
    EXPECT_EQ(u.light_mode, 2);
    s.spot.penumbra_angle = 0; // no penumbra: a hard edge, no division by zero
    u = light_uniforms(s, l);
    EXPECT_NEAR(u.opening_angle_pen - u.opening_angle, 1e-4f, 1e-6f);
    s.spot.penumbra_angle = 200; // wider than the cone: max(0, cone - penumbra)
    u = light_uniforms(s, l);
    EXPECT_EQ(u.opening_angle_pen, 1.0f);

    // Only the directional light equal to the Skybox's sun inherits it.
    Light_Data sun;
    sun.type = Light_Type::Directional;
    sun.directional = {10, 20, 1, {1, 1, 1}, 50};
    EXPECT_EQ(light_uniforms(sun, l).light_inherit_sun, 0.0f) << "no sun";
    l.sky_has_sun = true;
    l.sun_light = sun.directional;
    EXPECT_EQ(light_uniforms(sun, l).light_inherit_sun, 0.5f);
    Light_Data other = sun;
    other.directional.azimuth = 11;
    EXPECT_EQ(light_uniforms(other, l).light_inherit_sun, 0.0f);

    Light_Data a;
    a.type = Light_Type::Ambient;
    a.ambient = {2.0f, {0.5f, 1, 1}, 40.0f, {0.5f, 0, 1}, 80.0f};
    u = light_uniforms(a, l);
    EXPECT_TRUE(u.ambient);
    EXPECT_EQ(u.ambient_color, (Vec3{1, 2, 2}));
    EXPECT_EQ(u.ambient_occlusion_color, (Vec3{0.5f, 0, 2}));
    EXPECT_NEAR(u.ambient_shadowing, 0.4f, 1e-6f);
    EXPECT_EQ(u.ambient_inherit_sky, 0.0f) << "no sky style";
    l.background_style = 1;
    EXPECT_NEAR(light_uniforms(a, l).ambient_inherit_sky, 0.8f, 1e-6f);

    Light_Data none;
    EXPECT_FALSE(light_uniforms(none, l).valid);
}

TEST_F(Lighting_Volume_Test, NoLightsLeavesTheVolumeCleared) {
    upload(ctx(), N::Shadow, 0, random_volume(size_of(ctx(), N::Shadow), 3, 1.0f, 1.0f));
    const Volume v = run();
    for (const auto& t : v.texels) ASSERT_EQ(t, (std::array<float, 4>{0, 0, 0, 0}));
}

TEST_F(Lighting_Volume_Test, UnlitFillsFiveEverywhere) {
    ctx().settings.render_chain.unlit = true;
    ctx().settings.lighting.lights = {point({0, 0, 0}, 1)};
    const Volume v = run();
    for (const auto& t : v.texels) ASSERT_EQ(t, (std::array<float, 4>{5, 5, 5, 5}));
}

TEST_F(Lighting_Volume_Test, PointLightFallsOffWithDistanceAndBulb) {
    // Empty volume, every voxel lit (complete lighting): no shadow, so the
    // colour is the two octaves x pi/4 x falloff 2000 / (Q + d sqrt Q).
    ctx().settings.render_chain.main_rendering_mode = Main_Rendering_Mode::Hybrid_Experimental;
    Lighting_Settings& l = ctx().settings.lighting;
    l.lights = {point({0, 0, 0}, 2.0f)};
    const Volume v = run();
    for (int x : {4, 9, 20}) {
        SCOPED_TRACE(x);
        const float d = float(x);
        const float expected = 1.5f * pi_4 * 2.0f * 2000.0f / (2 * d * d);
        EXPECT_NEAR(v.at(x, 0, 0)[0], expected, expected * 2e-3f);
        EXPECT_NEAR(v.at(x, 0, 0)[1], 0.5f * expected, expected * 2e-3f);
    }
    l.lights = {point({0, 0, 0}, 2.0f, 3.0f)};
    const Volume b = run();
    const float d = 6.0f, Q = d * d + 9.0f;
    const float expected = 1.5f * pi_4 * 2.0f * 2000.0f / (Q + d * std::sqrt(Q));
    EXPECT_NEAR(b.at(9, 0, 0)[0], expected, expected * 2e-3f);
}

TEST_F(Lighting_Volume_Test, LightingMultiplierStoresTheLowCorner) {
    ctx().settings.render_chain.main_rendering_mode = Main_Rendering_Mode::Hybrid_Experimental;
    Lighting_Settings& l = ctx().settings.lighting;
    l.lighting_quality_multiplier = 2;
    l.lights = {point({0, 0, 0}, 1.0f)};
    const Volume v = run();
    // Texel (5, 0, 0) holds voxel (10, 0, 0); the upper half stays cleared.
    const float expected = 1.5f * pi_4 * 2000.0f / (2 * 100.0f);
    EXPECT_NEAR(v.at(5, 0, 0)[0], expected, expected * 2e-3f);
    EXPECT_EQ(v.at(16, 0, 0)[0], 0.0f);
    EXPECT_EQ(v.at(3, 20, 3)[0], 0.0f);
}

TEST_F(Lighting_Volume_Test, DirectionalLightAndTheSunTint) {
    ctx().settings.render_chain.main_rendering_mode = Main_Rendering_Mode::Hybrid_Experimental;
    Lighting_Settings& l = ctx().settings.lighting;
    l.lights = {directional(30, 40)};
    Volume v = run();
    const float plain = 1.5f * pi_4 * 2.0f;
    EXPECT_NEAR(v.at(10, 12, 14)[2], plain, plain * 2e-3f);

    // The same light as the Skybox's sun takes the palette's sun colour.
    l.sky_has_sun = true;
    l.sun_light = l.lights[0].directional;
    const float palette[4] = {0.5f, 0.25f, 1.0f, 1.0f};
    glClearTexImage(GLuint(slot_handle(ctx(), N::Render_Sky_Palette, 0)), 0, GL_RGBA, GL_FLOAT, palette);
    v = run();
    EXPECT_NEAR(v.at(10, 12, 14)[0], 0.5f * plain, plain * 2e-3f);
    EXPECT_NEAR(v.at(10, 12, 14)[1], 0.25f * plain, plain * 2e-3f);
}

TEST_F(Lighting_Volume_Test, SpotConeAndPenumbra) {
    ctx().settings.render_chain.main_rendering_mode = Main_Rendering_Mode::Hybrid_Experimental;
    Lighting_Settings& l = ctx().settings.lighting;
    Light_Data s;
    s.type = Light_Type::Spot;
    // At (16, 16, 31), pointing up (+z, elevation 90): `dir` is compared with
    // the direction from the voxel to the light.
    s.spot = {{16, 16, 31}, 0, 90, 90.0f, 1.0f, 30.0f, 1.0f, 0.0f, {1, 1, 1}};
    l.lights = {s};
    const Volume v = run();
    const Light_Uniforms u = light_uniforms(s, l);
    struct Probe {
        int x, y, z;
    };
    for (const Probe p : {Probe{16, 16, 10}, Probe{22, 16, 21}, Probe{20, 16, 20}, Probe{31, 16, 29}}) {
        SCOPED_TRACE(testing::Message() << p.x << " " << p.y << " " << p.z);
        const float dx = 16.0f - p.x, dy = 16.0f - p.y, dz = 31.0f - p.z;
        const float dist = std::sqrt(dx * dx + dy * dy + dz * dz);
        const float cosine = dz / dist;
        const float cone = std::clamp((cosine - u.opening_angle) / (u.opening_angle_pen - u.opening_angle), 0.0f, 1.0f);
        const float expected = 1.5f * pi_4 * 2000.0f / (2 * dist * dist) * cone;
        EXPECT_NEAR(v.at(p.x, p.y, p.z)[0], expected, 2e-3f * (1.0f + expected));
    }
}

TEST_F(Lighting_Volume_Test, AmbientLightShadesByTheDensityGradient) {
    Lighting_Settings& l = ctx().settings.lighting;
    l.lights = {ambient()};
    const Volume v = run();
    // Empty: normal 0, so half-way between the two colours, times 2.
    const float mixk = (3.14159265f / 2) / 3.1415f;
    const std::array<float, 3> amb{0.5f, 0.5f, 0.5f}, occ{0.0f, 0.5f, 1.0f};
    for (int c = 0; c < 3; c++) {
        const float expected = 2.0f * (amb[size_t(c)] + (occ[size_t(c)] - amb[size_t(c)]) * mixk);
        EXPECT_NEAR(v.at(8, 8, 8)[size_t(c)], expected, 2e-3f);
    }
}

TEST_F(Lighting_Volume_Test, PureShadowAndLightFilters) {
    Lighting_Settings& l = ctx().settings.lighting;
    l.lights = {point({0, 0, 0}, 1.0f), ambient()};
    // Without density and without complete lighting the march is skipped:
    // I = 10, so the pure shadow term is sqrt(0.1 x 10) = 1.
    Lighting_Options pure;
    pure.pure_shadow = true;
    pure.skip_ambient_lights = true;
    Volume v = run(pure);
    EXPECT_NEAR(v.at(5, 5, 5)[0], 1.0f, 1e-3f);
    EXPECT_NEAR(v.at(5, 5, 5)[2], 1.0f, 1e-3f);

    Lighting_Options direct_only_skipped;
    direct_only_skipped.skip_direct_lights = true;
    v = run(direct_only_skipped);
    const float mixk = (3.14159265f / 2) / 3.1415f;
    EXPECT_NEAR(v.at(5, 5, 5)[0], 2.0f * (0.5f - 0.5f * mixk), 2e-3f) << "the ambient light alone";

    Lighting_Options both_skipped;
    both_skipped.skip_ambient_lights = both_skipped.skip_direct_lights = true;
    v = run(both_skipped);
    EXPECT_EQ(v.at(5, 5, 5), (std::array<float, 4>{0, 0, 0, 0}));
}

TEST_F(Lighting_Volume_Test, AlphaIsTheFirstProcessedLightsOcclusion) {
    Lighting_Settings& l = ctx().settings.lighting;
    l.masking_low_freq = 50;
    l.masking_med_freq = 30;
    l.masking_hi_freq = 20;
    l.lights = {Light_Data{}, ambient(), ambient()};
    // Dense everywhere: every probe level is fully occluded.
    fill_voxels(1.0f);
    const Volume v = run();
    const float ao = 1.0f / (1.0f + 0.001f);
    EXPECT_NEAR(v.at(8, 8, 8)[3], ao, 1e-3f);
    // Both ambient lights added their colour (the second read the first's texel).
    Volume one;
    l.lights = {ambient()};
    one = run();
    EXPECT_NEAR(v.at(8, 8, 8)[1], 2.0f * one.at(8, 8, 8)[1], 2e-3f * (1.0f + one.at(8, 8, 8)[1]));
    EXPECT_NEAR(one.at(8, 8, 8)[3], ao, 1e-3f);
}

} // namespace
} // namespace renderer_test
