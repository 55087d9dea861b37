// The lighting mip chain and the lighting blur on small synthetic volumes,
// against CPU references that follow the same formulas.

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "base/half.h"
#include "renderer_gl_fixture.h"
#include "simulator/render_lighting.h"
#include "simulator/simulator_run_parts.h"
#include "simulator/shader.h"
#include "simulator/shader_codes.h"
#include "simulator/texture.h"

namespace renderer_test {
namespace {

using namespace simulator;
using N = Texture_Name;

// A CPU copy of a four-channel 3D texture, x running fastest, then y, then z, which is the order
// GL transfers use. at() does no range check, so callers whose taps can leave the volume ask
// inside() first.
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

// The texels start at zero. The references rely on this for regions they never write, such as
// those beyond the lit region.
Volume make_volume(Int3 size) { return {size, std::vector<std::array<float, 4>>(size_t(size[0]) * size[1] * size[2])}; }

Handle slot_handle(const Simulator_Context& ctx, N name, int64_t slot) {
    return get_texture_chain_handle(ctx.textures[size_t(name)], slot);
}

Int3 size_of(const Simulator_Context& ctx, N name) {
    const auto& s = ctx.textures[size_t(name)].size;
    return {int32_t(s[0]), int32_t(s[1]), int32_t(s[2])};
}

void upload(Simulator_Context& ctx, N name, int64_t slot, const Volume& v) {
    // The volume must have the texture's own size, since its extent is passed on unchecked and the
    // texels are read tightly packed. The slot picks one texture of the swap chain, and the
    // binding is undone for the code that follows.
    glBindTexture(GL_TEXTURE_3D, GLuint(slot_handle(ctx, name, slot)));
    glTexSubImage3D(GL_TEXTURE_3D, 0, 0, 0, 0, v.size[0], v.size[1], v.size[2], GL_RGBA, GL_FLOAT, v.texels.data());
    glBindTexture(GL_TEXTURE_3D, 0);
}

Volume download(Simulator_Context& ctx, N name, int64_t slot) {
    Volume v = make_volume(size_of(ctx, name));
    // The compute passes write through image stores, which are not ordered with texture reads by
    // themselves. This barrier makes them visible to the glGetTexImage below; without it old
    // texels could come back.
    glMemoryBarrier(GL_TEXTURE_UPDATE_BARRIER_BIT);
    glBindTexture(GL_TEXTURE_3D, GLuint(slot_handle(ctx, name, slot)));
    glGetTexImage(GL_TEXTURE_3D, 0, GL_RGBA, GL_FLOAT, v.texels.data());
    glBindTexture(GL_TEXTURE_3D, 0);
    return v;
}

// Rounds to the nearest 16-bit float and back. References apply it wherever a pass stores a texel,
// so that they carry the same rounding into the next step.
float half(float v) { return base::f16_to_f32(base::f32_to_f16(v)); }

Volume random_volume(Int3 size, uint32_t seed, float density_max, float light_max) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(0.0f, density_max), l(0.0f, light_max);
    Volume v = make_volume(size);
    // Braces evaluate from left to right, so the density is drawn before the three light values
    // and a seed gives the same volume each time. Values are already half floats, which lets an
    // upload and a download return them exactly.
    for (auto& t : v.texels) t = {half(d(rng)), half(l(rng)), half(l(rng)), half(l(rng))};
    return v;
}

void expect_near_volume(const Volume& got, const Volume& want, float tolerance) {
    ASSERT_EQ(got.size, want.size);
    // Reporting ends with the texel that brings the count to 5 or more, so a volume that is wrong
    // throughout does not flood the log.
    int bad = 0;
    for (size_t i = 0; i < got.texels.size() && bad < 5; i++)
        for (int c = 0; c < 4; c++) {
            const float g = got.texels[i][size_t(c)], w = want.texels[i][size_t(c)];
            // The tolerance is absolute near 0 and relative for large values: 1e-3 allows 0.004 at
            // a wanted 3. The comparison is written negated so that a NaN, for which `<=` is
            // false, counts as a failure.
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
        // Only the settings are saved. Textures are left at whatever size a test gave them, and
        // each test sizes them again through set_grid(32).
        saved = ctx().settings;
        set_grid(32);
    }
    void TearDown() override {
        ctx().settings = saved;
        Renderer_Gl_Test::TearDown();
    }
    void set_grid(int32_t d) {
        // The settings count one voxel more than the side d of the volume: with d = 32 the voxel
        // textures have 32 per side and Mip0 has 16.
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
    // Each level is compared with the mean of what the GPU itself stored one level below, not with
    // a reference of a reference. Rounding thus does not add up, and a failure names the level
    // that went wrong.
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
                        // The three bits of o choose the children: o = 5 is (1, 0, 1), so texel
                        // (1, 0, 0) takes it from (3, 0, 1) below.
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
    // The radius rounds to the number of taps per side: 2.4 gives 2. It must be above 0 here,
    // because the weights scale with r and the exponent below divides by it.
    const int n = int(std::floor(r + 0.5f));
    auto weight = [&](int j) {
        // A smoothstep that falls to 0 one voxel past the radius. For r = 2.4 the weights are 2.4
        // at the centre, about 1.90 at one step and 0.89 at two, 7.97 in total over both sides.
        float t = std::clamp(1.0f - float(j) / (r + 1.0f), 0.0f, 1.0f);
        return r * t * t * (3.0f - 2.0f * t);
    };
    for (int z = 0; z < in.size[2]; z++)
        for (int y = 0; y < in.size[1]; y++)
            for (int x = 0; x < in.size[0]; x++) {
                std::array<double, 3> sum{};
                double total = 0;
                // The centre belongs to the forward walk alone, so that it is counted once. The
                // backward walk starts at j = 1 with no density gathered, which means the centre's
                // own density dims the forward taps and not the backward ones.
                for (int dir : {1, -1}) {
                    double a = 0;
                    for (int j = dir == 1 ? 0 : 1; j <= n; j++) {
                        int p[3] = {x, y, z};
                        p[axis] += dir * j;
                        std::array<float, 4> t{};
                        if (in.inside(p[0], p[1], p[2])) t = in.at(p[0], p[1], p[2]);
                        // Density gathers along the walk and fades with each step. With a factor
                        // 0.75, 0.4 at the centre and 0.2 at the next tap give 0.75 x 0.4 + 0.2 =
                        // 0.5; at occlusion 3 and r = 2.4 that tap keeps exp(-0.625), about 0.54,
                        // of its light.
                        a = a * attenuation + t[0];
                        const double w = weight(j);
                        for (int c = 0; c < 3; c++) sum[size_t(c)] += w * t[size_t(c + 1)] * std::exp(-a * occlusion[size_t(c)] / r);
                        // The weight counts even if the tap lies outside and reads zero, so the
                        // light darkens towards the faces instead of being renormalised.
                        total += w;
                    }
                }
                auto& o = out.at(x, y, z);
                // The first channel is never blurred. The X and Y passes hand on the density,
                // which the next pass needs for its attenuation, and the last one puts the ambient
                // term in its place.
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
    // Each channel gets occlusion x (1 - tinting): 3 x (1 - 0) = 3, 3 x 0.5 = 1.5 and 3 x 0 = 0,
    // so the third channel passes through density undimmed. The step factor handed to the
    // reference is likewise 1 - 0.25 = 0.75.
    const std::array<float, 3> occlusion = {3.0f, 1.5f, 0.0f};
    std::vector<Volume> levels;
    uint32_t seed = 11;
    for (N level : {N::Mip0, N::Mip1, N::Mip2, N::Mip3}) {
        // A seed of its own for every level, so that a pass reading the wrong level cannot give
        // the right result.
        levels.push_back(random_volume(size_of(ctx(), level), seed++, 1.0f, 2.0f));
        upload(ctx(), level, 0, levels.back());
    }
    Volume ambient = random_volume(size_of(ctx(), N::Mip0), 99, 1.0f, 0.0f);
    glBindTexture(GL_TEXTURE_3D, GLuint(slot_handle(ctx(), N::Mip0_Ext, 0)));
    // Mip0_Ext holds a single channel, so only the first of each four values is sent, packed as
    // one float a texel.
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
        // Slot 1 ends with the result of the Z pass and slot 0 with that of the Y pass. For Mip0
        // slot 0 is left out, because the mixing of the levels writes there afterwards.
        expect_near_volume(download(ctx(), names[k], 1), xyz, 4e-3f);
        if (k > 0) expect_near_volume(download(ctx(), names[k], 0), xy, 4e-3f);
    }
}

// The scattering blur's builds fix the count of taps the radius rounds to
// (up to 8 each side) and read the levels as images. For radii that blur
// nothing, round down to no tap, sit on and beside a rounding boundary, take
// the most unrolled taps and take more than that, with a tinted occlusion,
// every level after each pass is the table build's, bit for bit.
TEST_F(Lighting_Mips_Test, ScatteringBlurBuildsMatchTheTableBuildBitForBit) {
    Simulator_Context& c = ctx();
    Lighting_Settings& l = c.settings.lighting;
    l.scattering_attenuation = 0.25f;
    l.scattering_tinting = {0.0f, 0.5f, 0.9f};
    l.scattering_occlusion = 2.0f;
    const N names[] = {N::Mip0, N::Mip1, N::Mip2, N::Mip3};
    const int32_t threads = c.balanced_threads;
    c.balanced_threads = 15; // the small levels' group shapes too
    // Taps per side are floor(radius + 0.5): 0.49 gives 0, 2.5 gives 3, 3.4999998 just stays at 3,
    // 8.4 gives the limit of 8, and 9.6 gives 10.
    for (float radius : {0.0f, 0.49f, 2.5f, 3.4999998f, 8.4f, 9.6f}) {
        SCOPED_TRACE(testing::Message() << "radius " << radius);
        l.scattering_radius = radius;
        const auto [table, built] = table_and_built(c, [&] {
            // The volumes are made and uploaded anew, from the same seeds, at each call, because
            // the blur writes over its own input. Both builds then start from equal levels.
            uint32_t seed = 21;
            for (N level : names) upload(c, level, 0, random_volume(size_of(c, level), seed++, 1.0f, 2.0f));
            upload(c, N::Mip0_Ext, 0, random_volume(size_of(c, N::Mip0_Ext), 98, 1.0f, 0.0f));
            do_mip_bloom(c);
            std::vector<Volume> out;
            for (N level : names)
                for (int64_t slot : {0, 1}) out.push_back(download(c, level, slot));
            return out;
        });
        // A key of 0 means the table's build was used. Without this check the test would compare
        // that build with itself and pass.
        EXPECT_NE(c.programs[size_t(Program_Type::Mip_X_Blur)].variant_key, 0u) << "the build did not run";
        for (size_t i = 0; i < table.size(); i++)
            EXPECT_TRUE(table[i].texels == built[i].texels)
                << texture_name_text(names[i / 2]) << " slot " << i % 2 << " differs";
    }
    c.balanced_threads = threads;
}

TEST_F(Lighting_Mips_Test, MixingWeighsTheLevelsFourThreeTwoOne) {
    set_grid(64); // Mip3 is 4 per side, so the centre's tricubic footprint stays inside
    // At radius 0 the levels keep their uniform values, so the centre depends on the mixing
    // weights alone.
    ctx().settings.lighting.scattering_radius = 0.0f; // the blur passes copy
    // Values a factor of ten apart make each level's share visible in the sum, so two exchanged
    // weights would change it well beyond the tolerance.
    const float v[4] = {1, 10, 100, 1000};
    const N names[] = {N::Mip0, N::Mip1, N::Mip2, N::Mip3};
    for (size_t k = 0; k < 4; k++) {
        Volume c = make_volume(size_of(ctx(), names[k]));
        // The 5 in the first channel must not survive: the Z pass replaces it with the ambient
        // 0.75, which is checked at the centre.
        for (auto& t : c.texels) t = {5.0f, v[k], 2 * v[k], 0.5f * v[k]};
        upload(ctx(), names[k], 0, c);
    }
    const float ambient = 0.75f;
    glClearTexImage(GLuint(slot_handle(ctx(), N::Mip0_Ext, 0)), 0, GL_RED, GL_FLOAT, &ambient);
    do_mip_bloom(ctx());
    const Volume mixed = download(ctx(), N::Mip0, 0);
    const auto& centre = mixed.at(16, 16, 16);
    // The sum is 0.4 + 3 + 20 + 100 = 123.4. Half floats near 123 are 0.0625 apart, hence absolute
    // tolerances that grow with the size of each channel.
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
    // Rounds like the scattering blur, but a negative radius is held at 0 taps, which leaves the
    // centre as the only sample.
    const int n = std::max(0, int(std::floor(radius + 0.5f)));
    for (int z = 0; z < region[2]; z++)
        for (int y = 0; y < region[1]; y++)
            for (int x = 0; x < region[0]; x++) {
                std::array<double, 4> sum{};
                double total = 0;
                for (int j = -n; j <= n; j++) {
                    int p[3] = {x, y, z};
                    // Taps past the edge repeat the last texel of the region, not of the texture.
                    // A uniform region therefore stays uniform up to its border, and nothing
                    // stored beyond it leaks in.
                    p[axis] = std::clamp(p[axis] + j, 0, region[size_t(axis)] - 1);
                    // Cubic weights: for n = 2 they are 1, 8/27 and 1/27, with a total of 1 + 2 x
                    // 9/27 = 5/3. Dividing by n + 1 keeps the outermost tap above zero.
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
    // A multiplier of 2 lights every second voxel of the 32, packed into the low 16 texels of each
    // axis.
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
        // The lighting is uploaded again as the previous run may have changed it. The tolerance of
        // 0 asks for untouched texels, not for a blur with very small weights.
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
        // Two octaves, the second weighted by 50 percent, give the factor 1 + 0.5 = 1.5 which the
        // expected values below carry next to pi / 4.
        l.mopf_octaves = 2;
        l.mopf_contribution = 50; // the second octave adds half
        l.mopf_phase_excentricity = 0; // isotropic: phase = pi / 4 whatever the angle
        fill_voxels(0.0f);
        // The levels are zeroed too, because tests share the textures and light left in them by an
        // earlier test would be read back as scattering input.
        for (N m : {N::Mip0, N::Mip1, N::Mip2, N::Mip3}) do_set_value(ctx(), m, 0, 0.0f);
        // A white palette makes the sun tint a multiplication by 1 until a test sets another
        // colour.
        const float palette[4] = {1, 1, 1, 1};
        glClearTexImage(GLuint(slot_handle(ctx(), N::Render_Sky_Palette, 0)), 0, GL_RGBA, GL_FLOAT, palette);
    }
    void fill_voxels(float smoke) { do_set_value(ctx(), N::Advection, 1, smoke); }
    Volume run(const Lighting_Options& options = {}) {
        // The voxels are read from slot 1 of Advection, where fill_voxels() and the uploads put
        // them, and the lit result is found in slot 0 of Shadow.
        do_lighting_and_scattering(ctx(), options);
        return download(ctx(), N::Shadow, 0);
    }
    static Light_Data point(std::array<float, 3> position, float intensity, float bulb = 0) {
        Light_Data d;
        d.type = Light_Type::Point;
        // The colour halves from channel to channel, so a test can check the green of a lit texel
        // as half its red.
        d.point = {{position[0], position[1], position[2]}, intensity, bulb, {1.0f, 0.5f, 0.25f}};
        return d;
    }
    static Light_Data directional(float azimuth, float elevation) {
        Light_Data d;
        d.type = Light_Type::Directional;
        // The last value is how much of the Skybox's sun colour the light takes, in percent. It
        // has no effect until the settings name a sun equal to this light.
        d.directional = {azimuth, elevation, 2.0f, {1.0f, 1.0f, 1.0f}, 100.0f};
        return d;
    }
    static Light_Data ambient() {
        Light_Data d;
        d.type = Light_Type::Ambient;
        // The occlusion colour is multiplied by the light's own: {0, 1, 2} x 0.5 gives the {0,
        // 0.5, 1} which the gradient test uses.
        d.ambient = {1.0f, {0.5f, 0.5f, 0.5f}, 100.0f, {0.0f, 1.0f, 2.0f}, 0.0f};
        return d;
    }
    static constexpr float pi_4 = 3.14159265359f / 4.0f;
};

TEST(Light_Uniforms, ConversionRules) {
    // Azimuth turns from +y towards +x and elevation lifts towards +z: (sin a cos e, cos a cos e,
    // sin e). At an elevation of 90 the azimuth no longer matters.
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
    // Each axis comes to 4 by another route: (1 + 1) / 0.5, (0 + 2) / 0.5 and (-1 + 3) / 0.5. A
    // missing offset or an exchanged axis would give a different number.
    EXPECT_EQ(u.light_position, (Vec3{4, 4, 4})) << "(p + zero position) / voxel size";
    EXPECT_EQ(u.light_color, (Vec3{3, 1.5f, 0}));
    EXPECT_EQ(u.light_mode, 1);

    Light_Data s;
    s.type = Light_Type::Spot;
    s.spot = {{0, 0, 0}, 0, 0, 90.0f, 2.0f, 30.0f, 1.0f, 0.0f, {1, 1, 1}};
    u = light_uniforms(s, l);
    // The full cone of 90 degrees is halved to 45 for the outer edge. The inner edge, where the
    // light is full, is (90 - 30) / 2 = 30 degrees. As these are cosines, the inner value is the
    // larger.
    EXPECT_NEAR(u.opening_angle, std::cos(45 * 3.1415927f / 180), 1e-6f);
    EXPECT_NEAR(u.opening_angle_pen, std::cos(30 * 3.1415927f / 180), 1e-6f);
    EXPECT_EQ(u.light_mode, 2);
    s.spot.penumbra_angle = 0; // no penumbra: a hard edge, no division by zero
    u = light_uniforms(s, l);
    // The two cosines would be equal here and the shader divides by their difference, so it is
    // held at 1e-4.
    EXPECT_NEAR(u.opening_angle_pen - u.opening_angle, 1e-4f, 1e-6f);
    s.spot.penumbra_angle = 200; // wider than the cone: max(0, cone - penumbra)
    u = light_uniforms(s, l);
    // 90 - 200 is held at 0 and the cosine of 0 is 1: the light is full on the axis alone and
    // fades from there to the cone's edge.
    EXPECT_EQ(u.opening_angle_pen, 1.0f);

    // Only the directional light equal to the Skybox's sun inherits it.
    Light_Data sun;
    sun.type = Light_Type::Directional;
    sun.directional = {10, 20, 1, {1, 1, 1}, 50};
    EXPECT_EQ(light_uniforms(sun, l).light_inherit_sun, 0.0f) << "no sun";
    l.sky_has_sun = true;
    // The light is recognised as the sun by comparing its values, not by an index or a name. One
    // degree of azimuth is enough to end the match, and the share falls from 0.5 to 0.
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
    // The occlusion colour is a product with the ambient colour just checked: {0.5, 0, 1} x {1, 2,
    // 2} = {0.5, 0, 2}. The intensity of 2 thus enters through that colour and not a second time.
    EXPECT_EQ(u.ambient_occlusion_color, (Vec3{0.5f, 0, 2}));
    EXPECT_NEAR(u.ambient_shadowing, 0.4f, 1e-6f);
    EXPECT_EQ(u.ambient_inherit_sky, 0.0f) << "no sky style";
    l.background_style = 1;
    EXPECT_NEAR(light_uniforms(a, l).ambient_inherit_sky, 0.8f, 1e-6f);

    Light_Data none;
    // A light of no type is marked invalid, which is how the passes come to skip it.
    EXPECT_FALSE(light_uniforms(none, l).valid);
}

// The light pass's balanced build (the CPU driver's threads taking their
// work from a counter) lights every texel as the plain pass does, bit for
// bit, at both lighting multipliers, through smoke that makes each voxel's
// march differ.
TEST_F(Lighting_Volume_Test, BalancedLightPassMatchesThePlainOneBitForBit) {
    Simulator_Context& c = ctx();
    upload(c, N::Advection, 1, random_volume(size_of(c, N::Advection), 11, 0.6f, 1.0f));
    Lighting_Settings& l = c.settings.lighting;
    l.lights = {directional(30, 40), point({8, 20, 12}, 2.0f, 1.0f), ambient()};
    const int32_t threads = c.balanced_threads;
    const int64_t smallest = c.balanced_min_invocations;
    for (int32_t m : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "lighting multiplier " << m);
        l.lighting_quality_multiplier = m;
        // Zero threads choose the plain pass, and three choose the balanced one. The minimum
        // number of invocations is lowered as well, or this small grid could fall under it and run
        // plain again.
        c.balanced_threads = 0;
        const Volume plain = run();
        c.balanced_threads = 3;
        c.balanced_min_invocations = 0;
        const Volume balanced = run();
        // This uniform exists in the balanced build alone, so it proves which of the two was just
        // run.
        EXPECT_TRUE(c.programs[size_t(Program_Type::Lighting_Simple)].uniforms.contains("balanced_invocations"))
            << "the balanced build did not run";
        c.balanced_threads = threads;
        c.balanced_min_invocations = smallest;
        EXPECT_TRUE(plain.texels == balanced.texels) << "the lighting differs";
        // Two black volumes would also be equal. The largest red value makes sure that there was
        // light to compare.
        float lit = 0;
        for (const auto& t : plain.texels) lit = std::max(lit, t[0]);
        EXPECT_GT(lit, 0.0f);
    }
}

// Each light pass runs the build of its light's kind and of the first pass
// or a later one, which marches stage by stage. Lit by each kind alone and
// after the others, in full and at the Low multiplier, with short and long
// march stages (the softness), as pure shadow, with the complete lighting
// forced, the volume comes out as the table's build (the kind and the pass
// as uniforms) makes it, bit for bit.
TEST_F(Lighting_Volume_Test, BuildsOfEachLightKindMatchTheTableBuildBitForBit) {
    Simulator_Context& c = ctx();
    upload(c, N::Advection, 1, random_volume(size_of(c, N::Advection), 21, 0.05f, 1.0f));
    Lighting_Settings& l = c.settings.lighting;
    // Thin smoke, so that the far stages' reads still change the light.
    l.shadowing_intensity = 30, l.shapes_shadowing_intensity = 20;
    l.max_shadow_density = 2;
    l.masking_low_freq = 30, l.masking_med_freq = 20, l.masking_hi_freq = 10;
    l.powder_intensity = 50;
    Light_Data spot;
    spot.type = Light_Type::Spot;
    spot.spot = {{10, 20, 30}, 20, 70, 60.0f, 1.5f, 20.0f, 2.0f, 0.5f, {0.5f, 1, 1}};
    const Light_Data point_light = point({8, 20, 12}, 2.0f, 1.0f), sun = directional(30, 40), sky = ambient();
    struct Case {
        std::vector<Light_Data> lights;
        int32_t multiplier;
        float softness;
        bool pure_shadow, complete;
    };
    // The first light in a list takes the first pass and the others the later ones. Point, sun,
    // spot and sky each come first at least once, and each also follows another light in one of
    // the longer lists.
    const Case cases[] = {
        {{point_light}, 1, 0, false, false},
        {{sun}, 1, 250, false, false},
        {{spot}, 1, 100, false, true},
        {{sky}, 1, 0, false, false},
        {{sky, spot, point_light, sun}, 1, 250, false, false},
        {{sun, sky, point_light}, 4, 250, false, false},
        {{spot, sun}, 4, 0, true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.lights.size() << " lights, first of kind "
                                        << light_uniforms(k.lights[0], l).light_mode << ", multiplier " << k.multiplier
                                        << ", softness " << k.softness);
        l.lights = k.lights;
        l.lighting_quality_multiplier = k.multiplier;
        l.shadow_softness = k.softness;
        // The hybrid mode forces the complete lighting, in which voxels without density are lit as
        // well; the volumetric mode leaves these out.
        c.settings.render_chain.main_rendering_mode =
            k.complete ? Main_Rendering_Mode::Hybrid_Experimental : Main_Rendering_Mode::Volumetric;
        Lighting_Options options;
        options.pure_shadow = k.pure_shadow;
        const auto [table, built] = table_and_built(c, [&] { return run(options); });
        EXPECT_NE(c.programs[size_t(Program_Type::Lighting_Simple)].variant_key, 0u) << "the light's build did not run";
        EXPECT_TRUE(table.texels == built.texels) << "the lighting differs";
        float lit = 0, occlusion = 0;
        // Light and occlusion come from different parts of the pass, so both must be present for
        // the comparison to cover them.
        for (const auto& t : table.texels) lit = std::max(lit, t[0]), occlusion = std::max(occlusion, t[3]);
        EXPECT_GT(lit, 0.0f);
        EXPECT_GT(occlusion, 0.0f);
    }
}

// The step leaves its scratch in the lighting volume. Whatever it left, the
// frame's lighting is the same, bit for bit, as from a cleared volume:
// blurred or not, at the Low and High multipliers, lit or with every light
// skipped.
TEST_F(Lighting_Volume_Test, LightingDoesNotDependOnTheVolumesFormerContents) {
    Simulator_Context& c = ctx();
    upload(c, N::Advection, 1, random_volume(size_of(c, N::Advection), 14, 0.6f, 1.0f));
    Lighting_Settings& l = c.settings.lighting;
    l.lights = {point({8, 20, 12}, 2.0f, 1.0f), directional(30, 40)};
    l.voxel_size = 0.5f;
    const Int3 size = size_of(c, N::Shadow);
    // Two unlike volumes: a result that takes up old texels would have to do so equally for both
    // and for the cleared volume to pass unseen.
    const Volume stale[] = {random_volume(size, 15, 1.0f, 2.0f), random_volume(size, 16, 3.0f, 0.5f)};
    struct Case {
        float blur;
        int32_t multiplier;
        bool skip_lights;
    };
    // At multiplier 4 only 8 of 32 texels per axis are lit, so most of the old contents lie
    // outside the region the lights write. With the lights skipped no light pass covers them
    // either.
    for (const Case& k : {Case{1.0f, 4, false}, Case{1.0f, 1, false}, Case{0.0f, 4, false}, Case{1.0f, 4, true}}) {
        SCOPED_TRACE(testing::Message() << "blur " << k.blur << ", multiplier " << k.multiplier
                                        << (k.skip_lights ? ", lights skipped" : ""));
        l.shadowing_scattering = k.blur;
        l.lighting_quality_multiplier = k.multiplier;
        Lighting_Options options;
        options.skip_direct_lights = k.skip_lights;
        // The reference run starts from zeros. It has to come first in each case, since its result
        // is what the runs over stale volumes are held against.
        do_set_value(c, N::Shadow, 0, 0.0f);
        const Volume cleared = run(options);
        for (const Volume& v : stale) {
            upload(c, N::Shadow, 0, v);
            EXPECT_TRUE(run(options).texels == cleared.texels) << "the former contents show through";
        }
        float lit = 0;
        for (const auto& t : cleared.texels) lit = std::max(lit, t[0]);
        // With the lights skipped the result must also be dark, and not merely independent of what
        // was there before.
        EXPECT_EQ(lit > 0.0f, !k.skip_lights);
    }
}

TEST_F(Lighting_Volume_Test, NoLightsLeavesTheVolumeCleared) {
    // The random texels stand for an earlier frame's light. An empty light list has to clear them,
    // not return early and leave them on screen.
    upload(ctx(), N::Shadow, 0, random_volume(size_of(ctx(), N::Shadow), 3, 1.0f, 1.0f));
    const Volume v = run();
    for (const auto& t : v.texels) ASSERT_EQ(t, (std::array<float, 4>{0, 0, 0, 0}));
}

TEST_F(Lighting_Volume_Test, UnlitFillsFiveEverywhere) {
    ctx().settings.render_chain.unlit = true;
    // A light is present and must be ignored: without the unlit mode its falloff would give every
    // voxel a different value.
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
    // With the light in voxel 0 and no bulb, Q = d x d and the divisor becomes 2 d d. At x = 4
    // this gives 1.5 x 0.7854 x 2 x 2000 / 32, about 147, and at x = 20 about 5.9.
    for (int x : {4, 9, 20}) {
        SCOPED_TRACE(x);
        const float d = float(x);
        const float expected = 1.5f * pi_4 * 2.0f * 2000.0f / (2 * d * d);
        EXPECT_NEAR(v.at(x, 0, 0)[0], expected, expected * 2e-3f);
        EXPECT_NEAR(v.at(x, 0, 0)[1], 0.5f * expected, expected * 2e-3f);
    }
    l.lights = {point({0, 0, 0}, 2.0f, 3.0f)};
    const Volume b = run();
    // Distance counts from the surface of the bulb: voxel 9 minus the bulb's 3 is 6. Then Q = 36 +
    // 9 = 45, and the divisor is 45 + 6 x 6.708, about 85.2, for a light of about 55.3.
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
    // One probe lies past the lit half in x and the other in y, since each axis is packed on its
    // own.
    EXPECT_EQ(v.at(16, 0, 0)[0], 0.0f);
    EXPECT_EQ(v.at(3, 20, 3)[0], 0.0f);
}

TEST_F(Lighting_Volume_Test, DirectionalLightAndTheSunTint) {
    ctx().settings.render_chain.main_rendering_mode = Main_Rendering_Mode::Hybrid_Experimental;
    Lighting_Settings& l = ctx().settings.lighting;
    l.lights = {directional(30, 40)};
    Volume v = run();
    // A directional light has no falloff, so any voxel gives the same value: 1.5 x 0.785 x 2,
    // about 2.36.
    const float plain = 1.5f * pi_4 * 2.0f;
    EXPECT_NEAR(v.at(10, 12, 14)[2], plain, plain * 2e-3f);

    // The same light as the Skybox's sun takes the palette's sun colour.
    l.sky_has_sun = true;
    l.sun_light = l.lights[0].directional;
    const float palette[4] = {0.5f, 0.25f, 1.0f, 1.0f};
    glClearTexImage(GLuint(slot_handle(ctx(), N::Render_Sky_Palette, 0)), 0, GL_RGBA, GL_FLOAT, palette);
    v = run();
    // The share is 100 percent, so the palette's colour takes over completely: red drops to half
    // of the plain value and green to a quarter, while the light's own colour stays white.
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
    // The probes cover each zone of the cone: on the axis, in the penumbra (cosine 0.857), inside
    // the full cone (0.940) and far outside (0.132).
    for (const Probe p : {Probe{16, 16, 10}, Probe{22, 16, 21}, Probe{20, 16, 20}, Probe{31, 16, 29}}) {
        SCOPED_TRACE(testing::Message() << p.x << " " << p.y << " " << p.z);
        const float dx = 16.0f - p.x, dy = 16.0f - p.y, dz = 31.0f - p.z;
        const float dist = std::sqrt(dx * dx + dy * dy + dz * dz);
        const float cosine = dz / dist;
        // For (22, 16, 21) the cosine 0.8575 lies between the edges 0.7071 and 0.8660, which gives
        // (0.8575 - 0.7071) / 0.1589, about 0.95 of the light. The clamp makes it 1 inside and 0
        // outside.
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
    // Blue equals red although the light's own blue is a quarter of its red: the pure shadow term
    // carries no light colour.
    EXPECT_NEAR(v.at(5, 5, 5)[2], 1.0f, 1e-3f);

    Lighting_Options direct_only_skipped;
    direct_only_skipped.skip_direct_lights = true;
    v = run(direct_only_skipped);
    const float mixk = (3.14159265f / 2) / 3.1415f;
    EXPECT_NEAR(v.at(5, 5, 5)[0], 2.0f * (0.5f - 0.5f * mixk), 2e-3f) << "the ambient light alone";

    Lighting_Options both_skipped;
    both_skipped.skip_ambient_lights = both_skipped.skip_direct_lights = true;
    // With both kinds skipped no pass runs at all, and the volume must come out cleared, alpha
    // included.
    v = run(both_skipped);
    EXPECT_EQ(v.at(5, 5, 5), (std::array<float, 4>{0, 0, 0, 0}));
}

TEST_F(Lighting_Volume_Test, AlphaIsTheFirstProcessedLightsOcclusion) {
    Lighting_Settings& l = ctx().settings.lighting;
    l.masking_low_freq = 50;
    l.masking_med_freq = 30;
    l.masking_hi_freq = 20;
    // The first entry has no type and is skipped, so the first light to be processed is the second
    // in the list. Choosing by list position instead would leave alpha without an occlusion.
    l.lights = {Light_Data{}, ambient(), ambient()};
    // Dense everywhere: every probe level is fully occluded.
    fill_voxels(1.0f);
    const Volume v = run();
    // The three masking weights add up to 100 percent, which makes full occlusion just under 1: 1
    // / 1.001 = 0.999.
    const float ao = 1.0f / (1.0f + 0.001f);
    EXPECT_NEAR(v.at(8, 8, 8)[3], ao, 1e-3f);
    // Both ambient lights added their colour (the second read the first's texel).
    Volume one;
    l.lights = {ambient()};
    one = run();
    // Colour adds up over the lights while alpha does not: two equal ambient lights double the
    // green, yet alpha matches that of one.
    EXPECT_NEAR(v.at(8, 8, 8)[1], 2.0f * one.at(8, 8, 8)[1], 2e-3f * (1.0f + one.at(8, 8, 8)[1]));
    EXPECT_NEAR(one.at(8, 8, 8)[3], ao, 1e-3f);
}

// [SECTION] Level 0 of the mips and the shape injection

float sphere_distance(std::array<float, 3> p, std::array<float, 3> c, float r) {
    // The distance is signed, negative inside the sphere and 0 on its surface; the ramps below
    // depend on the sign.
    const float dx = p[0] - c[0], dy = p[1] - c[1], dz = p[2] - c[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz) - r;
}

// One red channel of a 3D texture.
std::vector<float> download_red(Simulator_Context& ctx, N name, int64_t slot) {
    const Int3 s = size_of(ctx, name);
    // One float per texel, in the same x, y, z order as Volume, so index (z * sy + y) * sx + x
    // works for both.
    std::vector<float> out(size_t(s[0]) * s[1] * s[2]);
    glMemoryBarrier(GL_TEXTURE_UPDATE_BARRIER_BIT);
    glBindTexture(GL_TEXTURE_3D, GLuint(slot_handle(ctx, name, slot)));
    glGetTexImage(GL_TEXTURE_3D, 0, GL_RED, GL_FLOAT, out.data());
    glBindTexture(GL_TEXTURE_3D, 0);
    return out;
}

void clear_red(Simulator_Context& ctx, N name, int64_t slot, float value) {
    // Tests use this to put down a marker such as 0.5, a value the occupancy passes never write.
    // Finding it afterwards shows that a pass left the texture alone.
    glClearTexImage(GLuint(slot_handle(ctx, name, slot)), 0, GL_RED, GL_FLOAT, &value);
}

// Mostly empty: about one voxel in `one_in` holds random smoke, temperature,
// fuel and flames.
Volume sparse_volume(Int3 size, uint32_t seed, int one_in) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    Volume v = make_volume(size);
    for (auto& t : v.texels) {
        // The draw lies in [0, 1), so with one_in = 30 the product truncates to 0 in one of about
        // 30 cases. Skipped voxels stay zero in all four channels.
        if (int(u(rng) * float(one_in)) != 0) continue;
        t = {half(u(rng)), half(2 * u(rng)), half(0.5f * u(rng)), half(u(rng))};
    }
    return v;
}

class Mip_Conversion_Test : public Lighting_Mips_Test {
protected:
    void SetUp() override {
        Lighting_Mips_Test::SetUp();
        if (HasFatalFailure()) return;
        Simulation_Settings_Block& s = ctx().settings;
        s.render_chain = {};
        s.shading = {};
        s.lighting = {};
        // The lists of shape operations and the emitter and collider counts are separate, so both
        // have to be emptied. A count left over would refer to operations that are gone.
        s.ops_emit.clear();
        s.ops_collide.clear();
        s.shape_particles.clear();
        s.simulation_uniforms.emitter_count = 0;
        s.collider_uniforms.collider_count = 0;
    }
    static constexpr int grid = 32;
    // One sphere of a collider or an emitter, the only shape of the frame.
    void only_sphere(bool collider, uint32_t flags, std::array<float, 3> emissive, std::array<float, 3> centre,
                     float radius) {
        Simulation_Settings_Block& s = ctx().settings;
        s.ops_emit.clear();
        s.ops_collide.clear();
        s.simulation_uniforms.emitter_count = 0;
        s.collider_uniforms.collider_count = 0;
        if (collider) {
            // A shape needs its operation in the list and a record that claims it. Resetting the
            // record leaves its first shape at index 0, which fits because the sphere is alone in
            // its list.
            s.ops_collide = {sphere_op(centre, radius)};
            Collider& k = s.collider_uniforms.collider[0];
            k = {};
            k.num_shapes = 1;
            k.flags = flags;
            std::copy_n(emissive.data(), 3, k.collider_emissive);
            s.collider_uniforms.collider_count = 1;
        } else {
            s.ops_emit = {sphere_op(centre, radius)};
            Emitter& e = s.simulation_uniforms.emitter[0];
            e = {};
            e.num_shapes = 1;
            e.flags = flags;
            std::copy_n(emissive.data(), 3, e.emitter_emissive);
            s.simulation_uniforms.emitter_count = 1;
        }
    }
    // The voxel at p, zero beyond the faces.
    static std::array<float, 4> at(const Volume& v, int x, int y, int z) {
        return v.inside(x, y, z) ? v.at(x, y, z) : std::array<float, 4>{};
    }
};

// The pass's build (one flavour, the upscaler test and the shapes' kinds
// fixed) against the general program, bit for bit.
void expect_general_mip0_agrees(Simulator_Context& c, const Volume& built, const std::function<void()>& pass) {
    EXPECT_NE(c.programs[size_t(Program_Type::Mip_Reduction_Convert)].variant_key, 0u);
    // Turning the variants off makes the same call run the general program on unchanged input. The
    // switch goes back on before the check, so a failed comparison does not affect later tests.
    c.program_variants = false;
    pass();
    c.program_variants = true;
    EXPECT_TRUE(download(c, N::Mip0, 0).texels == built.texels) << "the general program differs";
}

TEST_F(Mip_Conversion_Test, OcclusionLevelHoldsDensityAndTheShadowOfShadowCastingShapes) {
    const Volume voxels = sparse_volume({grid, grid, grid}, 21, 30);
    upload(ctx(), N::Advection, 1, voxels);
    // The centre is off the voxel grid in every axis, so that distances differ from voxel to voxel
    // and the ramp is met at many values.
    const std::array<float, 3> centre{15.3f, 16.2f, 14.7f};
    const float radius = 6.0f;
    struct Case {
        const char* name;
        bool collider;
        uint32_t flags;
        bool shadow;
    };
    const Case cases[] = {
        {"shadow-casting emitter", false, 1u << 1, true},
        {"shadow-casting collider", true, 1u << 1, true},
        {"emitter that casts no shadow", false, 1u << 0, false},
        {"collider that casts no shadow", true, (1u << 0) | (1u << 2), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        only_sphere(c.collider, c.flags, {0, 0, 0}, centre, radius);
        clear_red(ctx(), N::Mip0_Adv, 0, 0.5f);
        // The first flag selects the occlusion level, the second the all-around ambient look and
        // the third leaves out the flames.
        do_mip0(ctx(), true, false, false);
        const Volume got = download(ctx(), N::Mip0, 0);
        // Read before the general program runs again below, since that run writes the occupancy
        // too.
        const std::vector<float> occupancy = download_red(ctx(), N::Mip0_Adv, 0);
        expect_general_mip0_agrees(ctx(), got, [] { do_mip0(ctx(), true, false, false); });
        Volume want = make_volume(got.size);
        std::vector<float> want_occupancy(occupancy.size());
        int inside = 0, surface = 0;
        for (int z = 0; z < got.size[2]; z++)
            for (int y = 0; y < got.size[1]; y++)
                for (int x = 0; x < got.size[0]; x++) {
                    float density = 0, smoke = 0, largest = 0;
                    // A texel at x looks at 27 voxels two apart, from 2x - 2 to 2x + 2 on each
                    // axis; o / 9 steps through z. Taps outside count as zero but still divide by
                    // 27.
                    for (int o = 0; o < 27; o++) {
                        const auto t = at(voxels, 2 * x + 2 * (o % 3 - 1), 2 * y + 2 * (o / 3 % 3 - 1),
                                          2 * z + 2 * (o / 9 - 1));
                        density += t[0] + t[2] + t[3];
                        smoke += t[0];
                        // Occupancy looks at smoke and flames, not at fuel. A voxel holding only
                        // fuel adds density without marking the texel as occupied.
                        largest = std::max(largest, t[0] + t[3]);
                    }
                    density /= 27;
                    float shadow = 0;
                    if (c.shadow) {
                        const float d = sphere_distance({2.0f * x, 2.0f * y, 2.0f * z}, centre, radius);
                        // The ramp is 1 from 1.5 voxels inside the surface and falls to 0 at 0.25
                        // outside. At d = -0.625 it is (-0.625 - 0.25) / -1.75 = 0.5.
                        shadow = std::clamp((d + 1.0f - 1.25f) / -1.75f, 0.0f, 1.0f);
                        inside += shadow == 1.0f;
                        surface += shadow > 0.0f && shadow < 1.0f;
                    }
                    want.at(x, y, z) = {half(density), half(shadow), 0.0f, half(density + shadow)};
                    // The threshold is so low that practically anything counts. A single faint
                    // voxel in the stencil marks the texel, which keeps thin smoke from being
                    // skipped as empty space.
                    want_occupancy[size_t((z * got.size[1] + y) * got.size[0] + x)] =
                        std::max(smoke / 27, largest) >= 1e-25f ? 1.0f : 0.0f;
                }
        expect_near_volume(got, want, 4e-3f);
        EXPECT_EQ(occupancy, want_occupancy);
        if (c.shadow) {
            // Enough texels must lie in the full shadow and on its ramp, or the sphere could miss
            // the formula's interesting part unnoticed.
            EXPECT_GT(inside, 20);
            EXPECT_GT(surface, 20);
        }
    }
}

// The flames colour of the ramp source as the shading below sets it.
std::array<float, 3> ramp_fire(float temperature, float smoke, float flames) {
    // At temperature 1 the remapped value is (0.8 / 1.6) to the power 1.5, about 0.354. With smoke
    // 0.4 and flames 0.2 the mask is 0.4, so red is 5 x 0.354 x 0.4, about 0.71.
    const float t = std::pow(std::clamp((temperature - 0.2f) / 1.6f, 0.0f, 1.0f), 1.5f);
    const float mask = 0.5f * std::clamp(smoke, 0.0f, 1.0f) + std::clamp(flames, 0.0f, 1.0f);
    return {5.0f * 1.0f * std::pow(t, 1.0f) * mask, 5.0f * 0.5f * std::pow(t, 2.0f) * mask,
            5.0f * 0.25f * std::pow(t, 0.5f) * mask};
}

TEST_F(Mip_Conversion_Test, ScatteringLevelHoldsDensityEmittedLightAndAmbient) {
    Simulation_Settings_Block& s = ctx().settings;
    Shading_Uniforms& sh = s.shading;
    sh.flames_coloring_source = 1; // ramp
    sh.flames_Ramp_color = {1.0f, 0.5f, 0.25f, 1.0f};
    sh.flames_R_ramp = 1.0f, sh.flames_G_ramp = 2.0f, sh.flames_B_ramp = 0.5f;
    sh.flames_remap_min = 0.2f, sh.flames_remap_max = 1.8f, sh.flames_remap_ramp = 1.5f;
    sh.flames_remap_clamp = true;
    sh.translucency_min = 10000.0f; // the translucency factor when it is ignored: 1
    sh.flames_masking_by_density = 0.5f, sh.flames_masking_by_flames = 1.0f;
    s.render_chain.flames_contribution_scattering = 0.8f;
    s.lighting.direct_contribution_scattering = 0.7f;

    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    Volume voxels = make_volume({grid, grid, grid});
    for (auto& t : voxels.texels) t = {half(u(rng) * 0.6f), half(2 * u(rng)), half(0.2f * u(rng)), half(0.3f * u(rng))};
    // The negative value still enters the averages as it is. The ambient look cuts each tap at 0
    // and the seven-voxel mean is cut at 0 after averaging, and the reference keeps these two
    // places apart.
    voxels.at(3, 4, 5)[0] = half(-2.0f); // negative smoke counts as nothing in the ambient look
    upload(ctx(), N::Advection, 1, voxels);
    const Volume light = random_volume(size_of(ctx(), N::Shadow), 8, 2.0f, 3.0f);
    Volume signed_light = light;
    for (auto& t : signed_light.texels) t[1] = half(t[1] - 1.0f); // some red below 0
    upload(ctx(), N::Shadow, 0, signed_light);

    struct Case {
        const char* name;
        bool ao_variant;
        Simulation_Mode mode;
        bool no_flames;
        int32_t multiplier;
    };
    const Case cases[] = {
        {"upward ambient look, flames", false, Simulation_Mode::Combustion, false, 1},
        {"all-around ambient look, no flames, multiplier 2", true, Simulation_Mode::Combustion, true, 2},
        {"coloured smoke: only the direct share", false, Simulation_Mode::Colored_Smoke, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.render_chain.simulation_mode = c.mode;
        s.lighting.lighting_quality_multiplier = c.multiplier;
        clear_red(ctx(), N::Mip0_Adv, 0, 0.5f);
        do_mip0(ctx(), false, c.ao_variant, c.no_flames);
        const Volume got = download(ctx(), N::Mip0, 0);
        const std::vector<float> ambient = download_red(ctx(), N::Mip0_Ext, 0);
        const std::vector<float> occupancy = download_red(ctx(), N::Mip0_Adv, 0);
        expect_general_mip0_agrees(ctx(), got, [&] { do_mip0(ctx(), false, c.ao_variant, c.no_flames); });
        Volume want = make_volume(got.size);
        std::vector<float> want_ambient(ambient.size());
        for (int z = 0; z < got.size[2]; z++)
            for (int y = 0; y < got.size[1]; y++)
                for (int x = 0; x < got.size[0]; x++) {
                    const int vx = 2 * x, vy = 2 * y, vz = 2 * z;
                    std::array<float, 4> val{};
                    for (int o = 0; o < 27; o++) {
                        const auto t = at(voxels, vx + 2 * (o % 3 - 1), vy + 2 * (o / 3 % 3 - 1), vz + 2 * (o / 9 - 1));
                        // Density takes in smoke, fuel and flames, while temperature and flames
                        // have sums of their own. The third sum is not used and stays 0.
                        val[0] += t[0] + t[2] + t[3], val[1] += t[1], val[3] += t[3];
                    }
                    for (float& v : val) v /= 27;
                    std::array<float, 3> fire{};
                    if (c.mode == Simulation_Mode::Combustion) {
                        fire = ramp_fire(val[1], val[0], val[3]);
                        // Dense smoke hides its own fire: at a mean density of 1 or more nothing
                        // is emitted. Without flames the factor is 0, so the level keeps only the
                        // direct light.
                        const float k = std::clamp(1.0f - val[0], 0.0f, 1.0f) * (c.no_flames ? 0.0f : 0.8f);
                        for (float& f : fire) f *= k;
                    }
                    // The lighting volume is packed by the multiplier: for texel 5 and a
                    // multiplier of 2, voxel 10 is found at 10 / 2 = 5. Its colour sits in
                    // channels 0 to 2 and moves up by one in Mip0.
                    const auto& l = signed_light.at(vx / c.multiplier, vy / c.multiplier, vz / c.multiplier);
                    auto& w = want.at(x, y, z);
                    for (int k = 0; k < 3; k++)
                        w[size_t(k + 1)] = half(10.0f * fire[size_t(k)] + 0.1f * 0.7f * std::max(0.0f, l[size_t(k)]));
                    // The first channel is a mean of the voxel and its six direct neighbours, one
                    // voxel away, unlike the wide stencil above. Neighbours beyond a face count as
                    // zero.
                    float density = at(voxels, vx, vy, vz)[0];
                    for (int a = 0; a < 3; a++)
                        for (int sign : {1, -1}) {
                            int p[3] = {vx, vy, vz};
                            p[a] += sign;
                            density += at(voxels, p[0], p[1], p[2])[0];
                        }
                    w[0] = half(std::max(0.0f, density / 7));
                    float A = 0;
                    // The offsets are in texels of the level and are doubled for the voxel lookup,
                    // so {0, 0, 6} is 12 voxels up and the diagonals lean outwards as they rise.
                    const int up[8][3] = {{0, 0, 1}, {0, 0, 2}, {0, 0, 6}, {0, 0, 16},
                                          {6, 6, 12}, {6, -6, 12}, {-6, 6, 12}, {-6, -6, 12}};
                    const int around[6][3] = {{0, 0, 5}, {0, 0, -5}, {0, 5, 0}, {0, -5, 0}, {5, 0, 0}, {-5, 0, 0}};
                    const int count = c.ao_variant ? 6 : 8;
                    for (int k = 0; k < count; k++) {
                        const int* o = c.ao_variant ? around[k] : up[k];
                        // Cutting each tap at zero before adding keeps a negative voxel from
                        // cancelling smoke found elsewhere along the way.
                        A += std::max(0.0f, at(voxels, vx + 2 * o[0], vy + 2 * o[1], vz + 2 * o[2])[0]);
                    }
                    want_ambient[size_t((z * got.size[1] + y) * got.size[0] + x)] = half(0.5f * A);
                }
        expect_near_volume(got, want, 4e-3f);
        for (size_t i = 0; i < ambient.size(); i++)
            ASSERT_NEAR(ambient[i], want_ambient[i], 2e-3f * (1 + want_ambient[i])) << "texel " << i;
        // The plain scattering flavour leaves the occupancy alone; the
        // all-around one marks it (every texel has smoke nearby).
        for (float v : occupancy) ASSERT_NEAR(v, c.ao_variant ? 1.0f : 0.5f, 3e-3f);
    }
}

// Below the High quality the lit region and the mips are small grids: the
// light pass runs balanced and the mips, the blurs, the injection and the
// mixing run in groups sized for the driver's threads. The lighting volume
// and every scattering level come out as the table's 8 x 8 x 8 builds make
// them, bit for bit, at the Low and Medium multipliers, with flames, a
// glowing emitter, the lighting blur and the scattering blur on.
TEST_F(Mip_Conversion_Test, GridShapedBuildsMatchTheTableBuildsBitForBit) {
    Simulator_Context& c = ctx();
    Simulation_Settings_Block& s = c.settings;
    Shading_Uniforms& sh = s.shading;
    sh.flames_coloring_source = 1; // ramp
    sh.flames_Ramp_color = {1.0f, 0.5f, 0.25f, 1.0f};
    sh.flames_R_ramp = 1.0f, sh.flames_G_ramp = 2.0f, sh.flames_B_ramp = 0.5f;
    sh.flames_remap_min = 0.2f, sh.flames_remap_max = 1.8f, sh.flames_remap_ramp = 1.5f;
    sh.translucency_min = 10000.0f;
    sh.flames_masking_by_density = 0.5f, sh.flames_masking_by_flames = 1.0f;
    sh.cam_f = {0, 1, 0};
    sh.cam_pos = {0, -100, 0};
    s.render_chain.simulation_mode = Simulation_Mode::Combustion;
    s.render_chain.flames_contribution_scattering = 0.8f;
    // The sphere has no flags, and as an emitter it still gives off its colour, which puts the
    // injection pass into the comparison.
    only_sphere(false, 0, {2.0f, 1.0f, 0.5f}, {12, 10, 14}, 5);
    Lighting_Settings& l = s.lighting;
    l.direct_contribution_scattering = 0.7f;
    l.shading_present = true;
    l.shadowing_intensity = 100, l.shapes_shadowing_intensity = 100;
    l.mopf_octaves = 2, l.mopf_contribution = 50;
    l.max_shadow_density = 10;
    l.voxel_size = 0.5f;
    // The blur radius is 1 / (multiplier x 0.5): 0.5 at multiplier 4 and 1 at 2. Both round to one
    // tap per side, so the lighting blur really runs at each setting.
    l.shadowing_scattering = 1.0f;
    l.scattering_radius = 3.0f, l.scattering_attenuation = 0.5f, l.scattering_occlusion = 0.5f;
    Light_Data point;
    point.type = Light_Type::Point;
    point.point = {{8, 20, 12}, 2.0f, 1.0f, {1.0f, 0.5f, 0.25f}};
    Light_Data sun;
    sun.type = Light_Type::Directional;
    sun.directional = {30, 40, 2.0f, {1.0f, 1.0f, 1.0f}, 100.0f};
    l.lights = {point, sun};
    const float palette[4] = {1, 1, 1, 1};
    glClearTexImage(GLuint(slot_handle(c, N::Render_Sky_Palette, 0)), 0, GL_RGBA, GL_FLOAT, palette);
    upload(c, N::Advection, 1, random_volume(size_of(c, N::Advection), 12, 0.6f, 1.0f));
    const Volume stale = random_volume(size_of(c, N::Shadow), 13, 1.0f, 2.0f);
    const N outputs[] = {N::Shadow, N::Mip0, N::Mip1, N::Mip2, N::Mip3};
    // From the same state each time: the occlusion level reads the lighting
    // volume the step left (its scratch), the levels their last contents.
    auto frame = [&] {
        upload(c, N::Shadow, 0, stale);
        for (N m : {N::Mip0, N::Mip1, N::Mip2, N::Mip3})
            for (int64_t slot : {0, 1}) do_set_value(c, m, slot, 0.25f);
        do_lighting_and_scattering(c, Lighting_Options{});
        std::vector<Volume> out;
        for (N n : outputs) out.push_back(download(c, n, 0));
        return out;
    };
    const int32_t threads = c.balanced_threads;
    for (int32_t m : {4, 2}) {
        SCOPED_TRACE(testing::Message() << "lighting multiplier " << m);
        l.lighting_quality_multiplier = m;
        // The table run turns the variants off. The shaped run turns them on and also sets 15
        // threads, which the group sizes are worked out from, so the result does not depend on the
        // machine.
        c.program_variants = false;
        const std::vector<Volume> table = frame();
        c.program_variants = true;
        c.balanced_threads = 15;
        const std::vector<Volume> shaped = frame();
        c.balanced_threads = threads;
        EXPECT_NE(c.programs[size_t(Program_Type::Mip_Reduction)].variant_key, 0u) << "the shaped builds did not run";
        EXPECT_TRUE(c.programs[size_t(Program_Type::Lighting_Simple)].uniforms.contains("balanced_invocations"))
            << "the balanced light pass did not run";
        // The level 0 conversion's, the reductions' and the blurs' builds
        // read their volumes as images.
        const std::pair<Program_Type, const char*> image_reads[] = {
            {Program_Type::Mip_X_Blur, "source_read"},        {Program_Type::Mip_Y_Blur, "source_read"},
            {Program_Type::Mip_Z_Blur, "source_read"},        {Program_Type::Mip_Z_Blur, "ambient_read"},
            {Program_Type::Lighting_X_Blur, "lighting_read"}, {Program_Type::Lighting_Y_Blur, "lighting_read"},
            {Program_Type::Lighting_Z_Blur, "lighting_read"}, {Program_Type::Mip_Reduction, "previous_read"},
            {Program_Type::Mip_Reduction_Convert, "voxels_read"}};
        // GL returns -1 for a name that is not an active uniform. A location of 0 or more proves
        // that the build reads through this image and has not fallen back to a sampler.
        for (const auto& [p, image] : image_reads)
            EXPECT_GE(glGetUniformLocation(GLuint(c.programs[size_t(p)].handle), image), 0)
                << program_type_name(p) << " does not read " << image;
        for (size_t i = 0; i < std::size(outputs); i++) {
            // Equal volumes say little if they are empty, and one NaN would make equal results
            // compare as different, so the table's output is checked on its own first.
            bool finite = true;
            float largest = 0;
            for (const auto& t : table[i].texels)
                for (float v : t) finite = finite && std::isfinite(v), largest = std::max(largest, v);
            EXPECT_TRUE(finite && largest > 0.0f) << texture_name_text(outputs[i]) << " is empty or not finite";
            EXPECT_TRUE(table[i].texels == shaped[i].texels) << texture_name_text(outputs[i]) << " differs";
        }
    }
}

TEST_F(Mip_Conversion_Test, InjectionAddsShapeEmissionAndOcclusion) {
    Simulation_Settings_Block& s = ctx().settings;
    // Shading scales the two sources apart from each other: half of the occlusion already in the
    // level, and 80 percent of that cast by shapes.
    s.lighting.shading_present = true;
    s.lighting.shadowing_intensity = 50;
    s.lighting.shapes_shadowing_intensity = 80;
    const Volume before = random_volume(size_of(ctx(), N::Mip0), 4, 1.0f, 1.0f);
    const std::array<float, 3> centre{14.6f, 17.1f, 15.2f};
    const float radius = 5.0f;
    constexpr uint32_t shadow = 1u << 1, glow = 1u << 2;
    struct Case {
        const char* name;
        bool shading_present;
        bool collider;
        uint32_t flags;
        std::array<float, 3> emissive;
        bool no_shape_emission;
        bool occludes, emits;
    };
    // The glowing shadow casters differ only in how bright they are: the bright one is treated as
    // a light and casts no occlusion, the dim one does both. The switch against shape emission
    // silences colliders but not emitters.
    const Case cases[] = {
        {"shadow-casting collider occludes", true, true, shadow, {0, 0, 0}, false, true, false},
        {"a glowing shadow caster emits and casts no occlusion", true, true, shadow | glow, {0.5f, 0.2f, 0}, false,
         false, true},
        {"a dim glowing shadow caster occludes and emits", true, true, shadow | glow, {0.05f, 0.02f, 0}, false, true,
         true},
        {"no shape emission", true, true, glow, {0.5f, 0.2f, 0}, true, false, false},
        {"an emitter adds its emissive colour", true, false, 0, {0.3f, 0.6f, 0.9f}, true, false, true},
        {"no Shading node: nothing", false, true, shadow | glow, {0.05f, 0.02f, 0}, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.lighting.shading_present = c.shading_present;
        only_sphere(c.collider, c.flags, c.emissive, centre, radius);
        upload(ctx(), N::Mip0, 0, before);
        do_mip_inject_colliders(ctx(), c.no_shape_emission);
        const Volume got = download(ctx(), N::Mip0, 0);
        if (!c.shading_present) {
            // Without shading the pass must not even scale the first channel, hence a tolerance of
            // 0 against the volume that was uploaded.
            expect_near_volume(got, before, 0.0f);
            continue;
        }
        // The frame's build (only the sphere's code, no collider loop
        // without a collider) against the general program, bit for bit.
        EXPECT_NE(ctx().programs[size_t(Program_Type::Mip_Inject_Colliders)].variant_key, 0u);
        ctx().program_variants = false;
        // The injection changes the level in place, so the input is uploaded again; otherwise the
        // emission would be added a second time.
        upload(ctx(), N::Mip0, 0, before);
        do_mip_inject_colliders(ctx(), c.no_shape_emission);
        ctx().program_variants = true;
        EXPECT_TRUE(download(ctx(), N::Mip0, 0).texels == got.texels) << "the general program differs";
        Volume want = make_volume(got.size);
        int covered = 0;
        for (int z = 0; z < got.size[2]; z++)
            for (int y = 0; y < got.size[1]; y++)
                for (int x = 0; x < got.size[0]; x++) {
                    float lowest = 1e9f, coverage = 0;
                    for (int k = 0; k < 8; k++) {
                        // The eight samples are the centres of the 2 x 2 x 2 voxels under the
                        // texel: for x = 3 they lie at 6.5 and 7.5.
                        const std::array<float, 3> p{2.0f * x + float(k & 1) + 0.5f, 2.0f * y + float(k >> 1 & 1) + 0.5f,
                                                     2.0f * z + float(k >> 2) + 0.5f};
                        // A collider counts as one voxel smaller than an emitter of the same
                        // radius. With the limit at 1.5 it covers samples up to 0.5 outside the
                        // sphere, an emitter those up to 1.5.
                        const float d = sphere_distance(p, centre, radius) + (c.collider ? 1.0f : 0.0f);
                        lowest = std::min(lowest, d);
                        coverage += d < 1.5f ? 0.125f : 0.0f;
                    }
                    const auto& b = before.at(x, y, z);
                    float occlusion = 0;
                    if (c.occludes && lowest < 1.5f) {
                        // As `lowest` is below 1.5 here, (2 - lowest) / 0.5 is above 1 and the
                        // clamp gives t = 1. The occlusion is then the coverage itself, such as
                        // 0.5 with four of eight samples inside.
                        const float t = std::clamp((2.0f - lowest) / 0.5f, 0.0f, 1.0f);
                        occlusion = t * t * (3 - 2 * t) * coverage;
                    }
                    covered += coverage > 0 && coverage < 1;
                    auto& w = want.at(x, y, z);
                    // The stronger of the two counts and they are not added: a level at 0.6 gives
                    // 0.3, a half covered texel gives 0.5 x 0.8 = 0.4, and 0.4 is stored.
                    w[0] = half(std::max(b[0] * 0.5f, occlusion * 0.8f));
                    for (int k = 0; k < 3; k++)
                        w[size_t(k + 1)] = half(b[size_t(k + 1)] + (c.emits ? c.emissive[size_t(k)] * coverage : 0.0f));
                }
        EXPECT_GT(covered, 20) << "the sphere's surface crosses texels";
        expect_near_volume(got, want, 4e-3f);
    }
}

// The injection runs its whole build only over the layers the emitters
// reach; the others run a build without the emitters' loop. For emitters in
// the middle, touching the bottom and the top faces, beyond the grid, two
// reaching across it, two near each other, and one beside a glowing
// shadow-casting collider, over a level that holds negative zeros, the level
// is the whole build's over every layer, bit for bit, in as many dispatches
// as the reach leaves parts.
TEST_F(Mip_Conversion_Test, LayersNoEmitterReachesMatchTheWholeBuildBitForBit) {
    Simulation_Settings_Block& s = ctx().settings;
    s.lighting.shading_present = true;
    s.lighting.shadowing_intensity = 50;
    s.lighting.shapes_shadowing_intensity = 80;
    Volume before = random_volume(size_of(ctx(), N::Mip0), 5, 1.0f, 1.0f);
    // Adding 0 to a negative zero turns it positive. A build without the emitters' loop could
    // leave the sign where the whole build changes it, and these texels bring that out.
    for (size_t i = 0; i < before.texels.size(); i += 3) before.texels[i] = {-0.0f, -0.0f, -0.0f, -0.0f};
    constexpr uint32_t shadow = 1u << 1, glow = 1u << 2;
    struct Sphere {
        std::array<float, 3> centre;
        float radius;
    };
    struct Case {
        const char* name;
        std::vector<Sphere> emitters;
        bool collider;
        // The layers split into those below the emitters' reach, those within it and those above.
        // A face that is touched saves one part; a reach over the whole grid, or none at all,
        // leaves a single dispatch.
        size_t dispatches;
    };
    const Case cases[] = {
        {"in the middle", {{{14.6f, 17.1f, 15.2f}, 3.0f}}, false, 3},
        {"touching the bottom", {{{10.0f, 12.0f, 1.0f}, 3.0f}}, false, 2},
        {"touching the top", {{{10.0f, 12.0f, 31.0f}, 3.0f}}, false, 2},
        {"beyond the grid", {{{10.0f, 12.0f, 60.0f}, 3.0f}}, false, 1},
        {"two, their reach spanning the grid", {{{8.0f, 8.0f, 4.0f}, 2.0f}, {{20.0f, 20.0f, 27.0f}, 2.5f}}, false, 1},
        {"two near each other", {{{8.0f, 8.0f, 12.0f}, 2.0f}, {{20.0f, 20.0f, 17.0f}, 1.5f}}, false, 3},
        {"beside a collider", {{{14.6f, 17.1f, 15.2f}, 3.0f}}, true, 3},
    };
    std::vector<Program_Type> trace;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This also empties the emitter list. The collider it sets is removed again in the cases
        // that have none.
        only_sphere(true, shadow | glow, {0.05f, 0.02f, 0}, {16.0f, 16.0f, 8.0f}, 4.0f);
        if (!c.collider) {
            s.ops_collide.clear();
            s.collider_uniforms.collider_count = 0;
        }
        s.ops_emit.clear();
        for (size_t e = 0; e < c.emitters.size(); e++) {
            s.ops_emit.push_back(sphere_op(c.emitters[e].centre, c.emitters[e].radius));
            Emitter& em = s.simulation_uniforms.emitter[e];
            em = {};
            // The operations of all emitters share one list, and each record names its first.
            // Leaving this at 0 would give the second emitter the first one's sphere.
            em.start_shapes = int32_t(e);
            em.num_shapes = 1;
            // Green differs between the emitters, so a mix-up of their records changes the level.
            const float emissive[3] = {0.3f, 0.6f + 0.1f * float(e), 0.9f};
            std::copy_n(emissive, 3, em.emitter_emissive);
        }
        s.simulation_uniforms.emitter_count = int32_t(c.emitters.size());
        auto level = [&](bool whole) {
            ctx().inject_whole_grid = whole;
            upload(ctx(), N::Mip0, 0, before);
            trace.clear();
            // The trace is attached for this one call and detached at once, because the context
            // outlives the local vector and the count should cover the injection alone.
            ctx().dispatch_trace = &trace;
            do_mip_inject_colliders(ctx(), false);
            ctx().dispatch_trace = nullptr;
            return download(ctx(), N::Mip0, 0);
        };
        const Volume whole = level(true);
        EXPECT_EQ(trace.size(), 1u);
        const Volume split = level(false);
        EXPECT_EQ(trace.size(), c.dispatches);
        ctx().inject_whole_grid = false;
        ASSERT_EQ(whole.texels.size(), split.texels.size());
        // The bytes are compared, since `==` holds 0 and -0 to be equal and would miss a changed
        // sign.
        EXPECT_EQ(std::memcmp(whole.texels.data(), split.texels.data(), whole.texels.size() * sizeof whole.texels[0]), 0)
            << "the level differs";
        // This holds even for the emitter beyond the grid: the first channel is halved by the
        // shadowing intensity of 50 wherever no shape occludes.
        EXPECT_FALSE(whole.texels == before.texels) << "the shapes added nothing";
    }
}

TEST_F(Mip_Conversion_Test, AShadowCastingShapeShadowsTheLightingVolume) {
    // A light from straight above (+z) and a shadow-casting emitter sphere
    // above the probe column at x = y = 16; every voxel is lit (complete
    // lighting) through an empty volume, so only the shape casts shadow.
    Simulation_Settings_Block& s = ctx().settings;
    s.render_chain.main_rendering_mode = Main_Rendering_Mode::Hybrid_Experimental;
    s.shading.cam_f = {0, 1, 0};
    s.shading.cam_pos = {0, -100, 0};
    Lighting_Settings& l = s.lighting;
    l.mopf_octaves = 1;
    l.max_shadow_density = 1.001f;
    l.shapes_shadowing_intensity = 100;
    Light_Data sun;
    sun.type = Light_Type::Directional;
    sun.directional = {0, 90, 1.0f, {1, 1, 1}, 0};
    l.lights = {sun};
    do_set_value(ctx(), N::Advection, 1, 0.0f);
    only_sphere(false, 1u << 1, {0, 0, 0}, {16, 16, 22}, 4.0f);
    do_lighting_and_scattering(ctx(), {});
    const Volume lit = download(ctx(), N::Shadow, 0);
    // The sphere fills z from 18 to 26 around x = y = 16, so the probe at z = 8 has it in the way
    // of the light, while the column at (4, 4) is clear of it.
    const float open = lit.at(4, 4, 8)[0], under = lit.at(16, 16, 8)[0];
    EXPECT_GT(open, 0.1f);
    EXPECT_LT(under, 0.5f * open) << "the sphere shadows the voxels below it";
    // Without the shadow-caster flag the column is lit like the rest.
    only_sphere(false, 0, {0, 0, 0}, {16, 16, 22}, 4.0f);
    do_lighting_and_scattering(ctx(), {});
    // The same sphere without the flag must give back the open value. This ties the shadow to the
    // flag and not to the shape being there.
    EXPECT_NEAR(download(ctx(), N::Shadow, 0).at(16, 16, 8)[0], open, 2e-3f * (1 + open));
}

TEST_F(Mip_Conversion_Test, UpscaledOccupancyMarksVisibleDataOnlyWithTheUpscaler) {
    // Off: nothing is written.
    clear_red(ctx(), N::Mip_Adv_Upscale, 0, 0.5f);
    do_mip_adv_upscale(ctx());
    for (float v : download_red(ctx(), N::Mip_Adv_Upscale, 0)) ASSERT_NEAR(v, 0.5f, 3e-3f);

    Simulation_Settings_Block& s = ctx().settings;
    s.upscaling = Upscaler_Setting::X2;
    // Switching the upscaler changes the sizes of the volumes, so the textures have to be resized
    // before sizes are read and data is uploaded.
    resize_volume_textures(ctx());
    const Int3 up = size_of(ctx(), N::Advection_Upscaled);
    ASSERT_EQ(up, (Int3{64, 64, 64}));
    ASSERT_EQ(size_of(ctx(), N::Mip_Adv_Upscale), (Int3{32, 32, 32}));
    s.shading.smoke_coloring_source = 0; // a single colour: black, so smoke colour shows nothing
    s.shading.flames_coloring_source = 1;
    s.shading.flames_Ramp_color = {1, 1, 1, 1};
    s.shading.flames_R_ramp = s.shading.flames_G_ramp = s.shading.flames_B_ramp = 1;
    s.shading.flames_remap_min = 0, s.shading.flames_remap_max = 1, s.shading.flames_remap_ramp = 1;
    s.shading.translucency_min = 0, s.shading.translucency_scale = -1; // opaque from temperature 1
    s.shading.flames_masking_by_flames = 1;
    Volume data = make_volume(up);
    // Smoke marks a voxel by its density although its colour is black. Flames count only when
    // their temperature gives them a colour, so the third voxel must leave no mark.
    data.at(20, 30, 40) = {0.5f, 0, 0, 0};   // smoke
    data.at(50, 10, 11) = {0, 1.0f, 0, 1.0f}; // hot flames, no smoke
    data.at(5, 50, 5) = {0, 0, 0, 1.0f};      // cold flames: no colour
    upload(ctx(), N::Advection_Upscaled, 1, data);
    clear_red(ctx(), N::Mip0_Adv, 0, 0.5f);
    // The conversion runs first to show that it leaves the plain occupancy at its marker here. The
    // upscaled occupancy comes from the pass after it.
    do_mip0(ctx(), true, false, false);
    do_mip_adv_upscale(ctx());
    for (float v : download_red(ctx(), N::Mip0_Adv, 0)) ASSERT_NEAR(v, 0.5f, 3e-3f) << "not written with the upscaler";

    const std::vector<float> got = download_red(ctx(), N::Mip_Adv_Upscale, 0);
    // Texel i reads the voxels 2i - 1 to 2i + 1, so neighbouring stencils share the odd ones.
    // Voxel 20 belongs to texel 10 alone, voxel 11 to both 5 and 6.
    auto near = [](int i, int p) { return std::abs(2 * i - p) <= 1; };
    int marked = 0;
    for (int z = 0; z < 32; z++)
        for (int y = 0; y < 32; y++)
            for (int x = 0; x < 32; x++) {
                const bool want = (near(x, 20) && near(y, 30) && near(z, 40)) || (near(x, 50) && near(y, 10) && near(z, 11));
                marked += want;
                ASSERT_EQ(got[size_t((z * 32 + y) * 32 + x)], want ? 1.0f : 0.0f) << x << " " << y << " " << z;
            }
    // Counting the wanted marks guards the reference itself: if `near` never matched, the loop
    // would pass on an empty volume.
    EXPECT_EQ(marked, 1 + 2) << "(20, 30, 40) lies in one texel's stencil, (50, 10, 11) in two";
}

} // namespace
} // namespace renderer_test
