// The sky pass on a 16 x 8 image: each background style against a CPU
// transcription of the sky colour and the atmosphere model, the sun disc,
// and the palette's moving average.

#include <cmath>
#include <vector>

#include "renderer_gl_fixture.h"
#include "simulator/render_sky.h"
#include "simulator/shader.h"
#include "simulator/shader_programs.h"

namespace renderer_test {
namespace {

using namespace simulator;
using N = Texture_Name;
using P = Program_Type;

constexpr int32_t width = 16, height = 8;

struct V3 {
    double x = 0, y = 0, z = 0;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(V3 a, double k) { return {a.x * k, a.y * k, a.z * k}; }
V3 operator*(V3 a, V3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 normalize(V3 a) { return a * (1 / std::sqrt(dot(a, a))); }
V3 exp3(V3 a) { return {std::exp(a.x), std::exp(a.y), std::exp(a.z)}; }

// The sky's fractions (the node's percentages x 0.01).
struct Sky {
    int style = 0;
    V3 color, secondary, atm_color;
    double intensity = 0, rayleigh = 0, mie = 0, shade_min = 0, shade_max = 0;
    bool sun = false;
};

// The atmosphere model: planet radius 600 km, atmosphere 670 km, 5 primary
// and 3 light steps, Mie anisotropy 0.76, Mie 31e-6, Rayleigh 33e-6 x colour,
// intensity 50.
V3 scatter(const Sky& k, V3 o, V3 d, V3 s) {
    const double R0 = 600e3, Ra = 670e3, g = 0.76, mie = 31e-6;
    const V3 C{0, 0, -R0};
    const double Hr = 20e3 * k.rayleigh, Hm = 20e3 * k.mie;
    const V3 bR = k.atm_color * 33e-6;
    auto densities = [&](V3 p, double& r, double& m) {
        double h = std::max(-10000.0, std::sqrt(dot(p - C, p - C)) - R0);
        r = std::exp(-h / Hr);
        m = std::exp(-h / Hm);
    };
    auto escape = [&](V3 p, V3 dir, double R) {
        V3 v = p - C;
        double b = dot(v, dir), c = dot(v, v) - R * R;
        if (b * b - c < 0) return -1.0;
        double t1 = -b - std::sqrt(b * b - c), t2 = -b + std::sqrt(b * b - c);
        return t1 >= 0 ? t1 : t2;
    };
    o.z = std::max(o.z, 0.0);
    const double L = escape(o, d, Ra), mu = dot(d, s);
    const double phase_R = 0.0596831 * (1 + mu * mu);
    const double phase_M =
        0.1193662 * (1 - g * g) * (1 + mu * mu) / ((2 + g * g) * std::pow(1 + g * g - 2 * g * mu, 1.5));
    const double u0 = -(L - 100) / (1 - 32.0);
    double view_r = 0, view_m = 0;
    V3 R, M;
    for (int i = 0; i < 5; i++) {
        double dl = u0 * std::pow(2.0, i), l = -u0 * (1 - std::pow(2.0, i + 1));
        V3 p = o + d * l;
        double dr, dm;
        densities(p, dr, dm);
        view_r += dr * dl;
        view_m += dm * dl;
        double Ls = escape(p, s, Ra);
        if (!(Ls > 0)) return {};
        double light_r = 0, light_m = 0;
        for (int j = 0; j < 3; j++) {
            double r, m;
            densities(p + s * (j * Ls / 3), r, m);
            light_r += r;
            light_m += m;
        }
        light_r *= Ls / 3;
        light_m *= Ls / 3;
        V3 A = exp3((bR * (light_r + view_r) + V3{1, 1, 1} * (mie * (light_m + view_m))) * -1.0);
        R = R + A * (dr * dl);
        M = M + A * (dm * dl);
    }
    return (R * bR * phase_R + M * (mie * phase_M)) * 50.0;
}

double smoothstep(double a, double b, double x) {
    double t = std::clamp((x - a) / (b - a), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

V3 sky_colour(const Sky& k, V3 d, V3 o, V3 s, double mirror) {
    switch (k.style) {
    case 1: return k.color * k.intensity;
    case 3: {
        double v = (d.z + 1) / 2, r = std::clamp((v - k.shade_min) / (k.shade_max - k.shade_min), 0.0, 1.0);
        return (k.color * (1 - r) + k.secondary * r) * k.intensity;
    }
    case 2: {
        if (!k.sun) return {};
        V3 m = d * (1 - mirror) + V3{d.x, d.y, std::abs(d.z)} * mirror;
        return scatter(k, o, m, s) * (1 + 8 * k.intensity) +
               V3{15, 8.5, 6} * (smoothstep(0.9995, 0.9998, dot(s, d)) * smoothstep(0, 0.01, d.z));
    }
    }
    return {};
}

V3 sun_direction(double azimuth, double elevation) {
    const double a = azimuth * M_PI / 180, e = 0.99 * elevation * M_PI / 180;
    return {std::sin(a) * std::cos(e), std::cos(a) * std::cos(e), std::sin(e)};
}

class Sky_Gl_Test : public Renderer_Gl_Test {
protected:
    void SetUp() override {
        Renderer_Gl_Test::SetUp();
        if (HasFatalFailure()) return;
        Simulator_Context& c = ctx();
        const P p = P::Raytrace_Raymarch_Skybox;
        if (!c.programs[size_t(p)].is_ready) {
            c.programs[size_t(p)] = make_program_table()[size_t(p)];
            ASSERT_TRUE(build_program(c, p)) << latest_compile_message();
        }
        texture_change_size(c.textures, N::Render, width, height, 0, MV_HERE);
        c.settings.image_size = {width, height};
        Shading_Uniforms& s = c.settings.shading;
        s = {};
        // A perspective camera looking along +y, slightly up, 10 voxels up.
        s.cam_f = {0, 1, 0.2f};
        s.cam_r = {0.8f, 0, 0};
        s.cam_u = {0, 0, 0.4f};
        s.cam_pos = {0, 0, 10};
        Shading_Environment_Block& env = c.shading_environment;
        env.sun_present = true;
        env.sun.azimuth = 20;
        env.sun.elevation = 15;
        for (int i = 0; i < 3; i++) {
            env.background_color[i] = 0.2f + 0.3f * float(i);
            env.background_secondary_color[i] = 1.0f - 0.3f * float(i);
            env.background_atm_color[i] = 0.5f + 0.25f * float(i);
        }
        env.background_intensity = 80;
        env.background_atm_RAYLEIGH = 40;
        env.background_atm_MIE = 6;
        env.background_shade_min = 30;
        env.background_shade_max = 70;
        clear_palette();
    }

    static Sky sky_of(int style) {
        const Shading_Environment_Block& env = ctx().shading_environment;
        Sky k;
        k.style = style;
        k.color = {env.background_color[0], env.background_color[1], env.background_color[2]};
        k.secondary = {env.background_secondary_color[0], env.background_secondary_color[1],
                       env.background_secondary_color[2]};
        k.atm_color = {env.background_atm_color[0], env.background_atm_color[1], env.background_atm_color[2]};
        k.intensity = env.background_intensity * 0.01;
        k.rayleigh = env.background_atm_RAYLEIGH * 0.01;
        k.mie = env.background_atm_MIE * 0.01;
        k.shade_min = env.background_shade_min * 0.01;
        k.shade_max = env.background_shade_max * 0.01;
        k.sun = env.sun_present;
        return k;
    }

    // The camera ray of pixel (x, y), as the shader builds it.
    static void ray(int x, int y, V3& d, V3& o) {
        const Shading_Uniforms& s = ctx().settings.shading;
        const double nx = 2 * (x + 0.5) / width - 1, ny = 2 * (y + 0.5) / height - 1;
        d = normalize(V3{s.cam_f[0] + s.cam_r[0] * nx + s.cam_u[0] * ny, s.cam_f[1] + s.cam_r[1] * nx + s.cam_u[1] * ny,
                         s.cam_f[2] + s.cam_r[2] * nx + s.cam_u[2] * ny});
        o = {s.cam_pos[0], s.cam_pos[1], s.cam_pos[2]};
    }

    static std::vector<float> read(N name, int64_t slot) {
        const Texture_Swap_Chain& ch = ctx().textures[size_t(name)];
        std::vector<float> px(size_t(ch.size[0] * ch.size[1] * 4));
        get_texture_slot_data(ch, slot, std::span<uint8_t>(reinterpret_cast<uint8_t*>(px.data()), px.size() * 4),
                              Texture_Format::RGBA, Texture_Type::Float);
        return px;
    }

    static void clear_palette() {
        glClearTexImage(GLuint(get_texture_chain_handle(ctx().textures[size_t(N::Render_Sky_Palette)], 0)), 0,
                        GL_RGBA, GL_FLOAT, nullptr);
    }

    static std::vector<float> run(bool checkerboard = false) {
        glClearTexImage(GLuint(get_texture_chain_handle(ctx().textures[size_t(N::Render)], 0)), 0, GL_RGBA, GL_FLOAT,
                        nullptr);
        do_raymarch_skybox(ctx(), N::Render, 0, checkerboard);
        return read(N::Render, 0);
    }
};

void expect_rgb(const std::vector<float>& px, int x, int y, V3 want, double rel, const std::string& what) {
    size_t i = (size_t(y) * width + size_t(x)) * 4;
    auto tol = [&](double v) { return std::max(1e-5, rel * std::abs(v)); };
    EXPECT_NEAR(px[i], want.x, tol(want.x)) << what << " red at " << x << "," << y;
    EXPECT_NEAR(px[i + 1], want.y, tol(want.y)) << what << " green at " << x << "," << y;
    EXPECT_NEAR(px[i + 2], want.z, tol(want.z)) << what << " blue at " << x << "," << y;
    EXPECT_EQ(px[i + 3], 0.0f) << what << " alpha at " << x << "," << y;
}

TEST_F(Sky_Gl_Test, EveryStyleMatchesTheReference) {
    Shading_Environment_Block& env = ctx().shading_environment;
    const V3 s = sun_direction(env.sun.azimuth, env.sun.elevation);
    struct Case {
        const char* what;
        int style;
        bool sun;
    };
    const Case cases[] = {
        {"none", 0, true}, {"uniform colour", 1, true}, {"shade", 3, true}, {"atmosphere", 2, true},
        {"atmosphere without a sun", 2, false},
    };
    for (const Case& c : cases) {
        env.background_style = uint8_t(c.style);
        env.sun_present = c.sun;
        std::vector<float> px = run();
        Sky k = sky_of(c.style);
        for (auto [x, y] : {std::pair{0, 0}, std::pair{15, 7}, std::pair{7, 3}, std::pair{3, 6}}) {
            V3 d, o;
            ray(x, y, d, o);
            expect_rgb(px, x, y, sky_colour(k, d, o, s, 1), 2e-3, c.what);
        }
    }
    // The atmosphere is not black, and varies over the image.
    env.background_style = 2;
    env.sun_present = true;
    std::vector<float> px = run();
    EXPECT_GT(px[1], 0.01f);
    EXPECT_NE(px[1], px[(7 * width + 15) * 4 + 1]);
}

TEST_F(Sky_Gl_Test, LookingIntoTheSunShowsItsDisc) {
    Shading_Environment_Block& env = ctx().shading_environment;
    env.background_style = 2;
    const V3 s = sun_direction(env.sun.azimuth, env.sun.elevation);
    // An orthographic camera looking straight at the sun.
    Shading_Uniforms& u = ctx().settings.shading;
    u.use_orthographic = true;
    u.orthographic_width = 1;
    u.cam_f = {float(s.x), float(s.y), float(s.z)};
    std::vector<float> px = run();
    // Pixel (4, 3): ndc (-0.4375, -0.125), so the ray starts 0.35 to the left
    // of and 0.05 below the camera position.
    V3 d{u.cam_f[0], u.cam_f[1], u.cam_f[2]}, o{u.cam_pos[0] - 0.35, u.cam_pos[1], u.cam_pos[2] - 0.05};
    V3 want = sky_colour(sky_of(2), normalize(d), o, s, 1);
    EXPECT_GT(want.x, 15.0);
    expect_rgb(px, 4, 3, want, 2e-3, "sun disc");
}

TEST_F(Sky_Gl_Test, PaletteMovesTowardTheSunAndSkyColours) {
    Shading_Environment_Block& env = ctx().shading_environment;
    env.background_style = 1; // uniform: every sample is the same colour
    const Sky k = sky_of(1);
    const V3 colour = k.color * k.intensity;
    auto texel = [](int i) {
        std::vector<float> p = read(N::Render_Sky_Palette, 0);
        return V3{p[size_t(i) * 4], p[size_t(i) * 4 + 1], p[size_t(i) * 4 + 2]};
    };
    run();
    V3 sun = texel(0), sky = texel(1);
    EXPECT_NEAR(sun.y, 0.15 * 0.3 * colour.y, 1e-5);
    EXPECT_NEAR(sky.y, 0.15 * 2 * colour.y, 1e-5);
    for (int i = 1; i < 20; i++) run();
    const double reached = 1 - std::pow(0.85, 20);
    EXPECT_NEAR(texel(0).z, reached * 0.3 * colour.z, 1e-4);
    EXPECT_NEAR(texel(1).x, reached * 2 * colour.x, 1e-4);

    // With checkerboard rendering, pixel (0, 0) and thus the palette are
    // drawn only in frames of even oddness.
    clear_palette();
    ctx().settings.shading.checkerboard_rendering = true;
    ctx().settings.shading.frame_oddness = 1;
    std::vector<float> px = run(true);
    EXPECT_EQ(texel(1).x, 0.0);
    EXPECT_EQ(px[0], 0.0f); // row 0 draws the odd columns: (1, 0), not (0, 0)
    EXPECT_GT(px[1 * 4], 0.0f);
    ctx().settings.shading.frame_oddness = 0;
    run(true);
    EXPECT_NEAR(texel(1).x, 0.15 * 2 * colour.x, 1e-5);
}

TEST_F(Sky_Gl_Test, SunStraightUpKeepsThePaletteFinite) {
    Shading_Environment_Block& env = ctx().shading_environment;
    env.background_style = 2;
    Shading_Uniforms& u = ctx().settings.shading;
    u.use_precomputed_light_dir = true;
    u.precomputed_light_dir = {0, 0, 1};
    run();
    std::vector<float> p = read(N::Render_Sky_Palette, 0);
    for (int i = 0; i < 8; i++) EXPECT_TRUE(std::isfinite(p[size_t(i)])) << i;
    EXPECT_GT(p[1], 0.0f);
}

} // namespace
} // namespace renderer_test
