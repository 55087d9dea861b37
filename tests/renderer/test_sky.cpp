// The sky pass on a 16 x 8 image: each background style against a CPU
// transcription of the sky colour and the atmosphere model, the sun disc,
// and the palette's moving average.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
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
        ensure_program(P::Raytrace_Raymarch_Skybox);
        if (HasFatalFailure()) return;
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

    // The shared context compiles only the utility kernels.
    static void ensure_program(P p) {
        Simulator_Context& c = ctx();
        if (c.programs[size_t(p)].is_ready) return;
        c.programs[size_t(p)] = make_program_table()[size_t(p)];
        ASSERT_TRUE(build_program(c, p)) << program_type_name(p) << "\n" << latest_compile_message();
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

// The pass runs the pixels' sky (a build of the sky's style) and the
// palette's step as two dispatches of their own builds. For every style,
// with and without a sun, and with the checkerboard's both oddnesses (the
// odd frames leave the palette alone), the image and the palette come out
// as the table's build makes them in one dispatch, bit for bit.
TEST_F(Sky_Gl_Test, PartsOfThePassMatchTheWholePassBitForBit) {
    Simulator_Context& c = ctx();
    Shading_Environment_Block& env = c.shading_environment;
    Shading_Uniforms& sh = c.settings.shading;
    const float previous[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    struct Case {
        int style;
        bool sun, checkerboard;
        int32_t oddness;
    };
    const Case cases[] = {{0, true, false, 0}, {1, true, true, 0}, {2, true, false, 0},
                          {2, false, true, 0}, {3, true, false, 0}, {2, true, true, 1}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "style " << k.style << (k.sun ? ", sun" : "") << ", checkerboard "
                                        << k.checkerboard << ", oddness " << k.oddness);
        env.background_style = uint8_t(k.style);
        env.sun_present = k.sun;
        sh.checkerboard_rendering = k.checkerboard;
        sh.frame_oddness = k.oddness;
        const auto [whole, parts] = table_and_built(c, [&] {
            glClearTexImage(GLuint(get_texture_chain_handle(c.textures[size_t(N::Render_Sky_Palette)], 0)), 0,
                            GL_RGBA, GL_FLOAT, previous);
            std::vector<float> image = run(k.checkerboard);
            return std::pair{image, read(N::Render_Sky_Palette, 0)};
        });
        EXPECT_NE(c.programs[size_t(P::Raytrace_Raymarch_Skybox)].variant_key, 0u) << "the parts' builds did not run";
        EXPECT_TRUE(whole.first == parts.first) << "the sky differs";
        EXPECT_TRUE(whole.second == parts.second) << "the palette differs";
        EXPECT_EQ(parts.second[0] == previous[0], k.checkerboard && k.oddness == 1) << "the palette's step";
    }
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

// [SECTION] Ground

// The ground pass on a 16 x 8 image over a 16^3 (or taller) domain with a
// voxel size of 1: the plane lies ground_distance below the box.
class Ground_Gl_Test : public Sky_Gl_Test {
protected:
    struct Lights {
        Light_Data point, sun, spot, ambient;
    };
    // The scene of the dispatch tests: the atmosphere, the volume's emission
    // and shadow in the mips, and a light of each kind.
    static Lights lit_scene() {
        Simulator_Context& c = ctx();
        Shading_Environment_Block& env = c.shading_environment;
        env.skybox_present = true;
        env.background_style = 2; // atmosphere
        env.background_intensity = 80, env.background_atm_RAYLEIGH = 40, env.background_atm_MIE = 6;
        env.background_atm_color[0] = env.background_atm_color[1] = env.background_atm_color[2] = 0.5f;
        c.settings.shading.scattering_intensity_ground = 1;
        fill_3d(N::Mip0, {0, 0.5f, 0.25f, 1});
        fill_3d(N::Mip1, {0.3f, 0, 0, 0});
        Lights l{};
        l.point.type = Light_Type::Point;
        l.point.point = {{8, 8, 30}, 2.0f, 1.0f, {1.0f, 0.5f, 0.25f}};
        l.sun.type = Light_Type::Directional;
        l.sun.directional = {30, 40, 1.0f, {0.5f, 0.5f, 0.5f}, 0.0f};
        l.spot.type = Light_Type::Spot;
        l.spot.spot = {{0, -10, 30}, 20, -60, 60.0f, 2.0f, 20.0f, 1.0f, 0.0f, {1, 1, 1}};
        l.ambient.type = Light_Type::Ambient;
        l.ambient.ambient = {1.0f, {0.5f, 0.5f, 0.5f}, 100.0f, {0.0f, 1.0f, 2.0f}, 0.0f};
        return l;
    }
    void SetUp() override {
        Sky_Gl_Test::SetUp();
        if (HasFatalFailure()) return;
        Simulator_Context& c = ctx();
        ensure_program(P::Raytrace_Raymarch_Ground);
        if (HasFatalFailure()) return;
        set_box(16, 16, 16);
        for (N n : {N::Mip0, N::Mip1}) texture_change_size(c.textures, n, 8, 8, 8, MV_HERE);
        fill_3d(N::Mip0, {0, 0, 0, 0});
        fill_3d(N::Mip1, {0, 0, 0, 0});
        c.settings.lighting = {};
        c.settings.lighting.voxel_size = 1;
        c.settings.upscaling = Upscaler_Setting::None;
        c.settings.render_chain = {};
        Shading_Environment_Block& env = c.shading_environment;
        env.skybox_present = false;
        env.background_style = 0;
        env.ground_style = 3; // uniform colour
        env.ground_distance = 2;
        env.ground_scale = 0.25f;
        env.ground_lit_radius = 40;
        env.ground_shadow = 100;
        env.ground_primary[0] = 0.8f, env.ground_primary[1] = 0.6f, env.ground_primary[2] = 0.4f;
        env.ground_secondary[0] = 0.1f, env.ground_secondary[1] = 0.2f, env.ground_secondary[2] = 0.3f;
        // A perspective camera above the ground looking ahead and down, its
        // upper rows above the horizon.
        Shading_Uniforms& s = c.settings.shading;
        s.scaling = 1;
        s.cam_pos = {0, -30, 0};
        s.cam_f = {0, 1, -0.32f}; // row 6 just below the horizon, row 7 above
        s.cam_u = {0, 0.3f, 0.5f};
        fill_background({0.1f, 0.2f, 0.3f, 0.5f});
    }

    static void set_box(int x, int y, int z) {
        texture_change_size(ctx().textures, N::Advection, x, y, z, MV_HERE);
        box = {double(x), double(y), double(z)};
    }
    static void fill_3d(N name, Vec4 v) {
        const Texture_Swap_Chain& ch = ctx().textures[size_t(name)];
        std::vector<float> data(size_t(ch.size[0] * ch.size[1] * ch.size[2]) * 4);
        for (size_t i = 0; i < data.size(); i++) data[i] = v[i % 4];
        glBindTexture(GL_TEXTURE_3D, GLuint(get_texture_chain_handle(ch, 0)));
        glTexSubImage3D(GL_TEXTURE_3D, 0, 0, 0, 0, GLsizei(ch.size[0]), GLsizei(ch.size[1]), GLsizei(ch.size[2]),
                        GL_RGBA, GL_FLOAT, data.data());
    }
    static void fill_background(Vec4 v) {
        std::vector<float> data(size_t(width) * height * 4);
        for (size_t i = 0; i < data.size(); i++) data[i] = v[i % 4];
        glBindTexture(GL_TEXTURE_2D, GLuint(get_texture_chain_handle(ctx().textures[size_t(N::Render)], 0)));
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_FLOAT, data.data());
    }
    static std::vector<float> run_ground() {
        do_raymarch_ground(ctx(), N::Render, 0, 0, false);
        return read(N::Render, 0);
    }
    static void ray_of(int x, int y, V3& d, V3& o) {
        const Shading_Uniforms& s = ctx().settings.shading;
        const double nx = 2 * (x + 0.5) / width - 1, ny = 2 * (y + 0.5) / height - 1;
        V3 f{s.cam_f[0], s.cam_f[1], s.cam_f[2]}, r{s.cam_r[0], s.cam_r[1], s.cam_r[2]}, u{s.cam_u[0], s.cam_u[1], s.cam_u[2]};
        V3 c{s.cam_pos[0], s.cam_pos[1], s.cam_pos[2]};
        if (s.use_orthographic) {
            d = f;
            o = c + (r * nx + u * ny) * s.orthographic_width;
        } else {
            d = normalize(f + r * nx + u * ny);
            o = c;
        }
    }
    // The ground's colour before lighting at the hit of (o, d): the plain
    // (uniform) colour, faded by the lit radius; the hit point in P.
    static V3 ground_colour(V3 o, V3 d, V3& P) {
        const Shading_Environment_Block& env = ctx().shading_environment;
        const double t = ((-box.z / 2 - env.ground_distance) - o.z) / d.z;
        P = o + d * t;
        const double r = std::sqrt(P.x * P.x + P.y * P.y + (P.z + box.z / 2) * (P.z + box.z / 2));
        const double f = std::clamp(1 - r / env.ground_lit_radius, 0.0, 1.0);
        return V3{env.ground_primary[0], env.ground_primary[1], env.ground_primary[2]} * (f * f * (3 - 2 * f));
    }
    static inline V3 box;
};

void expect_pixel(const std::vector<float>& px, int x, int y, V3 rgb, double a, const std::string& what) {
    size_t i = (size_t(y) * width + size_t(x)) * 4;
    EXPECT_NEAR(px[i], rgb.x, 1e-3 + 1e-3 * std::abs(rgb.x)) << what << " at " << x << "," << y;
    EXPECT_NEAR(px[i + 1], rgb.y, 1e-3 + 1e-3 * std::abs(rgb.y)) << what << " at " << x << "," << y;
    EXPECT_NEAR(px[i + 2], rgb.z, 1e-3 + 1e-3 * std::abs(rgb.z)) << what << " at " << x << "," << y;
    EXPECT_NEAR(px[i + 3], a, 1e-5) << what << " at " << x << "," << y;
}

TEST_F(Ground_Gl_Test, AmbientLitGroundFadesAtTheHorizonAndLeavesTheSky) {
    Light_Data ambient{};
    ambient.type = Light_Type::Ambient;
    ambient.ambient.light_intensity = 2;
    ambient.ambient.color[0] = 0.5f, ambient.ambient.color[1] = 1.0f, ambient.ambient.color[2] = 0.25f;
    ctx().settings.lighting.lights = {ambient};
    std::vector<float> px = run_ground();
    int hits = 0, misses = 0, faded = 0;
    for (int y = 0; y < height; y++)
        for (int x : {0, 5, 15}) {
            V3 d, o, P;
            ray_of(x, y, d, o);
            if (d.z >= -0.0001) {
                expect_pixel(px, x, y, {0.1, 0.2, 0.3}, 0.5, "no hit: the background");
                misses++;
                continue;
            }
            // The emission pass leaves black (no scattered light); the
            // ambient pass adds colour x ambient, faded into the (absent)
            // atmosphere near the horizon.
            V3 g = ground_colour(o, d, P) * V3{1.0, 2.0, 0.5};
            const double h = smoothstep(-0.025, 0, d.z);
            faded += h > 0.01;
            expect_pixel(px, x, y, g * (1 - h), 1.0, "ground");
            hits++;
        }
    EXPECT_GT(hits, 0);
    EXPECT_GT(misses, 0);
    EXPECT_GT(faded, 0);
}

TEST_F(Ground_Gl_Test, DirectionalLightFromAboveAndTheShadowMarch) {
    // An orthographic camera straight down over a tall narrow domain, lit
    // from straight above: under the box the light is occluded by the
    // density met along the shadow march (which stops 64 voxels short of
    // the box's far side); beside the box it arrives unmarched (x 1, not 3).
    Simulator_Context& c = ctx();
    set_box(8, 8, 80);
    texture_change_size(c.textures, N::Mip1, 8, 8, 80, MV_HERE);
    fill_3d(N::Mip1, {1, 0, 0, 0});
    Shading_Uniforms& s = c.settings.shading;
    s.use_orthographic = true;
    s.orthographic_width = 12;
    s.cam_pos = {0, 0, 0};
    s.cam_f = {0, 0, -1};
    s.cam_r = {1, 0, 0};
    s.cam_u = {0, 1, 0};
    Light_Data sun{};
    sun.type = Light_Type::Directional;
    sun.directional.elevation = 90;
    sun.directional.intensity = 1;
    sun.directional.color[0] = sun.directional.color[1] = sun.directional.color[2] = 0.5f;
    c.settings.lighting.lights = {sun};
    for (float shadow : {0.0f, 100.0f}) {
        c.shading_environment.ground_shadow = shadow;
        fill_background({0.1f, 0.2f, 0.3f, 0.5f});
        std::vector<float> px = run_ground();
        for (int x : {7, 1}) {
            const int y = 3;
            V3 d, o, P;
            ray_of(x, y, d, o);
            V3 g = ground_colour(o, d, P) * 0.5;
            const bool under = std::abs(P.x) < 4.5 && std::abs(P.y) < 4.5;
            double amount = 1;
            if (under) {
                // Unit steps from the bottom face, trapezoid rule, each sample
                // weighted by its distance to the nearest face.
                auto v = [&](double walked) {
                    double face = std::min({P.x + 4.5, 4.5 - P.x, P.y + 4.5, 4.5 - P.y, walked, 81 - walked});
                    return smoothstep(0, 8, face);
                };
                double integral = 0;
                for (int j = 1; j < 17; j++) integral += 0.5 * (v(j - 1) + v(j));
                amount = 3 * std::exp(-integral * shadow * 0.01);
            }
            expect_pixel(px, x, y, g * amount, 1.0, under ? "under the box" : "beside the box");
        }
    }
}

TEST_F(Ground_Gl_Test, CheckerPatternAndShadowCatcher) {
    Simulator_Context& c = ctx();
    Shading_Uniforms& s = c.settings.shading;
    s.use_orthographic = true;
    s.orthographic_width = 12;
    s.cam_pos = {0, 0, 0};
    s.cam_f = {0, 0, -1};
    s.cam_r = {1, 0, 0};
    s.cam_u = {0, 1, 0};
    Light_Data ambient{};
    ambient.type = Light_Type::Ambient;
    ambient.ambient.light_intensity = 1;
    ambient.ambient.color[0] = ambient.ambient.color[1] = ambient.ambient.color[2] = 1;
    c.settings.lighting.lights = {ambient};
    Shading_Environment_Block& env = c.shading_environment;
    env.ground_style = 1;
    std::vector<float> px = run_ground();
    // The box-filtered checker: with the filter width of the orthographic
    // camera, pixel steps of 1.5 units at 0.25 tiles per unit.
    const double k = 0.0001 + 0.25;
    std::set<int> seen;
    for (int y : {1, 4, 6})
        for (int x : {0, 3, 6, 9, 12, 15}) {
            V3 d, o, P;
            ray_of(x, y, d, o);
            V3 plain = ground_colour(o, d, P);
            const double fade = plain.x / 0.8;
            auto uv_at = [&](double nx, double ny) {
                return std::pair{(nx * 12) * k, (ny * 12) * k};
            };
            const double nx = 2 * (x + 0.5) / width - 1, ny = 2 * (y + 0.5) / height - 1;
            auto [u, v] = uv_at(nx, ny);
            auto [ux, vx] = uv_at(nx + 1.0 / width, ny);
            auto [uy, vy] = uv_at(nx, ny + 1.0 / height);
            const double w_u = std::max(std::abs(ux - u), std::abs(uy - u)) + 2 * 0.15 * 0.15;
            const double w_v = std::max(std::abs(vx - v), std::abs(vy - v)) + 2 * 0.15 * 0.15;
            auto tri = [](double a, double w) {
                auto fr = [](double q) { return q - std::floor(q); };
                return 2 * (std::abs(fr((a - w / 2) / 2) - 0.5) - std::abs(fr((a + w / 2) / 2) - 0.5)) / w;
            };
            const double pattern = 0.5 - tri(u, w_u) * tri(v, w_v);
            seen.insert(int(std::round(pattern * 4)));
            const V3 p{0.8, 0.6, 0.4}, q{0.1, 0.2, 0.3};
            // The pattern runs from -0.5 to 1.5; the lit colour is kept non-negative.
            V3 want = (p * (1 - pattern) + q * pattern) * fade;
            want = {std::max(0.0, want.x), std::max(0.0, want.y), std::max(0.0, want.z)};
            expect_pixel(px, x, y, want, 1.0, "checker");
        }
    EXPECT_GE(seen.size(), 2u); // both colours appear

    // A shadow catcher: no pattern and no emission, only light x primary.
    env.ground_style = 4;
    fill_3d(N::Mip0, {0, 1, 1, 1});
    c.settings.shading.scattering_intensity_ground = 1;
    fill_background({0.1f, 0.2f, 0.3f, 0.5f});
    px = run_ground();
    V3 d, o, P;
    ray_of(7, 3, d, o);
    expect_pixel(px, 7, 3, ground_colour(o, d, P), 1.0, "shadow catcher");
}

TEST_F(Ground_Gl_Test, EmissionLightsTheGroundUnderTheVolumeOnly) {
    Simulator_Context& c = ctx();
    Shading_Uniforms& s = c.settings.shading;
    s.use_orthographic = true;
    s.orthographic_width = 24;
    s.cam_pos = {0, 0, 0};
    s.cam_f = {0, 0, -1};
    s.cam_r = {1, 0, 0};
    s.cam_u = {0, 1, 0};
    s.scattering_intensity_ground = 1;
    fill_3d(N::Mip0, {0, 1, 1, 1});
    std::vector<float> px = run_ground();
    // Pixel (7, 3) lies under the domain, pixel (0, 3) 22 units to the side.
    EXPECT_GT(px[(3 * width + 7) * 4], 0.05f);
    expect_pixel(px, 0, 3, {0, 0, 0}, 1.0, "beside the volume");
    // Unlit: no emission at all.
    c.settings.render_chain.unlit = true;
    fill_background({0.1f, 0.2f, 0.3f, 0.5f});
    px = run_ground();
    expect_pixel(px, 7, 3, {0, 0, 0}, 1.0, "unlit");
}

// A dispatch runs several passes of the frame, compositing in place: the
// image is the one a dispatch per pass makes, bit for bit, with every kind
// of light (and one of no kind), the checker, the shadow march, the
// emission and the atmosphere of the last pass, over ten lights (two
// dispatches of eight, or four of three).
TEST_F(Ground_Gl_Test, PassesOfOneDispatchMatchADispatchPerPassBitForBit) {
    Simulator_Context& c = ctx();
    c.shading_environment.ground_style = 1; // checker
    const auto [point, sun, spot, ambient] = lit_scene();
    c.settings.lighting.lights = {point, sun, spot, ambient, Light_Data{}, point, sun, spot, ambient, sun};
    const int32_t saved = c.ground_passes_per_dispatch;
    auto image = [&](int32_t per_dispatch) {
        c.ground_passes_per_dispatch = per_dispatch;
        fill_background({0.1f, 0.2f, 0.3f, 0.5f});
        return run_ground();
    };
    const std::vector<float> separate = image(1);
    for (int32_t per_dispatch : {8, 3}) {
        const std::vector<float> merged = image(per_dispatch);
        EXPECT_EQ(std::memcmp(separate.data(), merged.data(), separate.size() * sizeof(float)), 0)
            << per_dispatch << " passes a dispatch";
    }
    c.ground_passes_per_dispatch = saved;
    // The fixture lights the ground: not the background everywhere.
    float brightest = 0;
    for (size_t i = 0; i < separate.size(); i += 4) brightest = std::max(brightest, separate[i]);
    EXPECT_GT(brightest, 0.2f);
}

// The pass runs builds of the ground's style and of its dispatch's passes'
// kinds, which leave out the other styles' patterns and the other kinds'
// lighting. For every style (no ground too), under each sky style, lit by
// the emission and three kinds of light, the image comes out as the table's
// build (the styles and the kinds uniforms) makes it, bit for bit; so it does
// with every kind of light (and one of no kind), a pass or three a dispatch.
TEST_F(Ground_Gl_Test, BuildsOfEachStyleMatchTheTableBuildBitForBit) {
    Simulator_Context& c = ctx();
    Shading_Environment_Block& env = c.shading_environment;
    const auto [point, sun, spot, ambient] = lit_scene();
    c.settings.lighting.lights = {point, sun, ambient};
    for (uint8_t style = 0; style <= 4; style++) {
        // Each sky style under some ground style, the atmosphere twice.
        env.background_style = uint8_t((style + 2) % 4);
        SCOPED_TRACE(testing::Message() << "ground style " << int(style) << ", sky style " << int(env.background_style));
        env.ground_style = style;
        const auto [table, built] = table_and_built(c, [&] {
            fill_background({0.1f, 0.2f, 0.3f, 0.5f});
            return run_ground();
        });
        EXPECT_NE(c.programs[size_t(P::Raytrace_Raymarch_Ground)].variant_key, 0u) << "the style's build did not run";
        EXPECT_EQ(std::memcmp(table.data(), built.data(), table.size() * sizeof(float)), 0) << "the ground differs";
        std::set<float> reds;
        for (size_t i = 0; i < built.size(); i += 4) reds.insert(built[i]);
        EXPECT_EQ(reds.size() > 2, style != 0) << "the ground shows, save with no ground";
    }
    c.settings.lighting.lights = {spot, point, Light_Data{}, ambient, sun, spot};
    env.ground_style = 1;
    env.background_style = 2;
    const int32_t saved = c.ground_passes_per_dispatch;
    for (int32_t per_dispatch : {1, 3}) {
        SCOPED_TRACE(testing::Message() << per_dispatch << " passes a dispatch");
        c.ground_passes_per_dispatch = per_dispatch;
        const auto [table, built] = table_and_built(c, [&] {
            fill_background({0.1f, 0.2f, 0.3f, 0.5f});
            return run_ground();
        });
        EXPECT_EQ(std::memcmp(table.data(), built.data(), table.size() * sizeof(float)), 0) << "the ground differs";
    }
    c.ground_passes_per_dispatch = saved;
}

// The pass dispatches only over the pixels whose rays may go down; those it
// leaves out keep the background. On a 40 x 36 render (three work groups a
// side, so a region starting inside a later group shows) for each camera:
// the horizon across the rows, only the last rows going down, rolled so that
// it cuts the columns (with and without checkerboard rendering, both ways,
// the first column odd), every ray down, every ray up, orthographic down, a
// little down and level. Each pixel the
// region leaves out has a ray the shader finds going up, and the image is
// the whole render's, bit for bit.
TEST_F(Ground_Gl_Test, RegionOfDownwardRaysMatchesTheWholeRenderBitForBit) {
    Simulator_Context& c = ctx();
    constexpr int32_t w = 40, h = 36;
    texture_change_size(c.textures, N::Render, w, h, 0, MV_HERE);
    c.settings.image_size = {w, h};
    c.shading_environment.ground_style = 1; // checker
    const auto [point, sun, spot, ambient] = lit_scene();
    c.settings.lighting.lights = {point, sun, ambient};
    enum class Expect { Whole, Part, Empty };
    struct Case {
        const char* name;
        bool orthographic, checkerboard;
        Vec3 f, r, u;
        Expect expect;
    };
    const Case cases[] = {
        {"horizon across the rows", false, false, {0, 1, -0.32f}, {0.8f, 0, 0}, {0, 0.3f, 0.5f}, Expect::Part},
        {"only the last rows down", false, false, {0, 1, 0.35f}, {0.8f, 0, 0}, {0, 0.3f, -0.5f}, Expect::Part},
        {"rolled, columns cut", false, false, {0, 1, -0.5f}, {0.8f, 0, 1.0f}, {0, 0.3f, 0.1f}, Expect::Part},
        {"rolled, checkerboard", false, true, {0, 1, -0.5f}, {0.8f, 0, 1.0f}, {0, 0.3f, 0.1f}, Expect::Part},
        {"rolled the other way, checkerboard", false, true, {0, 1, 0.65f}, {0.8f, 0, -1.0f}, {0, 0.3f, 0.1f},
         Expect::Part},
        {"looking down", false, false, {0, 0.2f, -1}, {0.8f, 0, 0}, {0, 0.3f, 0.5f}, Expect::Whole},
        {"looking up", false, true, {0, 1, 0.8f}, {0.8f, 0, 0}, {0, 0.3f, 0.5f}, Expect::Empty},
        {"orthographic down", true, false, {0, 0, -1}, {1, 0, 0}, {0, 1, 0}, Expect::Whole},
        {"orthographic a little down", true, false, {0, 1, -0.2f}, {1, 0, 0}, {0, 0.2f, 1}, Expect::Whole},
        {"orthographic level", true, false, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}, Expect::Empty},
    };
    Shading_Uniforms& s = c.settings.shading;
    const GLuint render = GLuint(get_texture_chain_handle(c.textures[size_t(N::Render)], 0));
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        s.use_orthographic = k.orthographic;
        s.orthographic_width = 12;
        s.cam_f = k.f, s.cam_r = k.r, s.cam_u = k.u;
        s.checkerboard_rendering = k.checkerboard;
        s.frame_oddness = k.checkerboard ? 1 : 0;
        const Ground_Region g = ground_pixel_region(s, {w, h}, k.checkerboard);
        const int32_t columns = k.checkerboard ? w / 2 : w;
        const int64_t cells = int64_t(g.count[0]) * g.count[1];
        EXPECT_EQ(k.expect == Expect::Whole, cells == int64_t(columns) * h) << cells;
        EXPECT_EQ(k.expect == Expect::Empty, cells == 0) << cells;
        // Every pixel left out: its ray, in floats as the shader makes it, goes up.
        int32_t down = 0;
        for (int32_t y = 0; y < h; y++)
            for (int32_t i = 0; i < columns; i++) {
                const int32_t x = k.checkerboard ? 2 * i + (y + s.frame_oddness) % 2 : i;
                const float nx = 2.0f * (float(x) + 0.5f) / float(w) - 1.0f;
                const float ny = 2.0f * (float(y) + 0.5f) / float(h) - 1.0f;
                float v[3];
                for (size_t a = 0; a < 3; a++) v[a] = k.orthographic ? k.f[a] : k.f[a] + k.r[a] * nx + k.u[a] * ny;
                const float dz = k.orthographic ? v[2] : v[2] / std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
                const bool inside = i >= g.first[0] && i < g.first[0] + g.count[0] && y >= g.first[1] &&
                                    y < g.first[1] + g.count[1];
                down += dz < -0.0001f;
                EXPECT_TRUE(inside || dz >= -0.0001f) << "pixel " << x << "," << y << " goes down, left out";
            }
        EXPECT_EQ(down > 0, k.expect != Expect::Empty);
        auto image = [&](bool whole) {
            c.ground_whole_image = whole;
            const std::vector<float> background = [&] {
                std::vector<float> b(size_t(w) * h * 4);
                for (size_t q = 0; q < b.size(); q++) b[q] = 0.1f * float(q % 4 + 1);
                return b;
            }();
            glBindTexture(GL_TEXTURE_2D, render);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_FLOAT, background.data());
            do_raymarch_ground(c, N::Render, 0, 0, k.checkerboard);
            return read(N::Render, 0);
        };
        const std::vector<float> all = image(true);
        const std::vector<float> part = image(false);
        EXPECT_EQ(std::memcmp(all.data(), part.data(), all.size() * sizeof(float)), 0) << "the ground differs";
    }
    c.ground_whole_image = false;
    s.checkerboard_rendering = false;
    s.frame_oddness = 0;
}

} // namespace
} // namespace renderer_test
