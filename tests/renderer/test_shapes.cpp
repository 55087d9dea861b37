// The shapes layer on a 16^3 box seen by a perspective camera from 20 voxels
// in front of the box centre, looking along +x: sphere shapes against a CPU
// ray-sphere intersection for the camera distance in alpha, the colour of
// each shading level from uniform lighting and scattered-light volumes, the
// cases where nothing may be hit, the accelerator, the debug field view and
// the viewport chain.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "renderer_gl_fixture.h"
#include "simulator/render_chain.h"
#include "simulator/render_shapes.h"
#include "simulator/shader.h"
#include "simulator/shader_programs.h"

namespace renderer_test {
namespace {

using namespace simulator;
using N = Texture_Name;
using P = Program_Type;

constexpr int32_t size = 16;
constexpr float nothing = 1e9f;

struct V3 {
    double x = 0, y = 0, z = 0;
};
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(V3 a, double k) { return {a.x * k, a.y * k, a.z * k}; }
double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 normalize(V3 a) { return a * (1 / std::sqrt(dot(a, a))); }

struct Sphere {
    V3 centre; // box position
    double radius = 0;
};

// The camera: box position of the eye, and the ray of pixel (x, y) of an
// image of w x h pixels as the shaders build it.
const V3 eye{-12, 8, 8};
V3 ray_dir(int x, int y, int w, int h) {
    const double nx = 2 * (x + 0.5) / w - 1, ny = 2 * (y + 0.5) / h - 1;
    return normalize(V3{1, 0.3 * nx, 0.3 * ny});
}

// How far the ray passes from the centre, and where it meets the sphere.
double closest_approach(const Sphere& s, V3 d) {
    const V3 oc = s.centre - eye;
    const double b = dot(d, oc);
    return std::sqrt(std::max(0.0, dot(oc, oc) - b * b));
}
double hit_distance(const Sphere& s, V3 d) {
    const V3 oc = s.centre - eye;
    const double b = dot(d, oc), c = dot(oc, oc) - s.radius * s.radius;
    return b - std::sqrt(b * b - c);
}

DistanceOp sphere_op(const Sphere& s) {
    return renderer_test::sphere_op({float(s.centre.x), float(s.centre.y), float(s.centre.z)}, float(s.radius));
}

struct Px {
    float r, g, b, a;
};

const float background[4] = {0.1f, 0.2f, 0.3f, 0.4f};
const float lighting[4] = {0.8f, 0.25f, 0.75f, 1.0f};
const float scattered[4] = {0.0f, 0.2f, 0.4f, 0.6f};
const float collider_albedo[3] = {0.5f, 0.6f, 0.7f}, collider_emissive[3] = {0.1f, 0.2f, 0.3f};
const float emitter_albedo[3] = {0.9f, 0.4f, 0.2f}, emitter_emissive[3] = {0.3f, 0.05f, 0.15f};

class Shapes_Gl_Test : public Renderer_Gl_Test {
protected:
    void SetUp() override {
        Renderer_Gl_Test::SetUp();
        if (HasFatalFailure()) return;
        saved = ctx().settings;
        Simulator_Context& c = ctx();
        Simulation_Settings_Block& st = c.settings;
        st.image_size = {size, size};
        st.shape_limit = shape_limit_small;
        st.upscaling = Upscaler_Setting::None;
        st.has_animation = false;
        st.animation = nullptr;
        st.render_chain = {};
        st.ops_emit.clear();
        st.ops_collide.clear();
        st.shape_particles.clear();
        st.simulation_uniforms = {};
        st.collider_uniforms = {};
        st.domain = {};
        texture_change_size(c.textures, N::Render, size, size, 0, MV_HERE);
        for (N n : {N::Advection, N::Shadow, N::Velocity}) texture_change_size(c.textures, n, size, size, size, MV_HERE);
        texture_change_size(c.textures, N::Mip0, size / 2, size / 2, size / 2, MV_HERE);
        fill(N::Render, 0, background);
        fill(N::Shadow, 0, lighting);
        fill(N::Mip0, 0, scattered);
        const float zero[4] = {0, 0, 0, 0};
        fill(N::Advection, 1, zero);
        fill(N::Velocity, 0, zero);

        Shading_Uniforms& s = st.shading;
        s = {};
        s.cam_pos = {-20, 0, 0};
        s.cam_f = {1, 0, 0};
        s.cam_r = {0, 0.3f, 0};
        s.cam_u = {0, 0, 0.3f};
        s.scaling = 1;
        s.show_shapes = true;
        // 10^x - 1 = 1: the scattered light counts once.
        s.scattering_intensity_shapes = float(std::log10(2.0));
    }
    void TearDown() override {
        ctx().settings = saved;
        ctx().render_passes = nullptr;
        Renderer_Gl_Test::TearDown();
    }

    // The shared context compiles only the utility kernels.
    static void ensure_program(P p) {
        Simulator_Context& c = ctx();
        if (c.programs[size_t(p)].is_ready) return;
        c.programs[size_t(p)] = make_program_table()[size_t(p)];
        ASSERT_TRUE(build_program(c, p)) << program_type_name(p) << "\n" << latest_compile_message();
    }

    static void fill(N name, int64_t slot, const float (&v)[4]) {
        glClearTexImage(GLuint(get_texture_chain_handle(ctx().textures[size_t(name)], slot)), 0, GL_RGBA, GL_FLOAT, v);
    }

    static std::vector<Px> read(N name, int64_t slot) {
        const Texture_Swap_Chain& ch = ctx().textures[size_t(name)];
        std::vector<Px> px(size_t(ch.size[0] * ch.size[1]));
        glMemoryBarrier(GL_TEXTURE_UPDATE_BARRIER_BIT);
        get_texture_slot_data(ch, slot, std::span<uint8_t>(reinterpret_cast<uint8_t*>(px.data()), px.size() * 16),
                              Texture_Format::RGBA, Texture_Type::Float);
        return px;
    }

    static void add_collider(const Sphere& s, bool shown) {
        Simulation_Settings_Block& st = ctx().settings;
        Collider_Uniforms& u = st.collider_uniforms;
        Collider& c = u.collider[u.collider_count++];
        c = {};
        c.start_shapes = int32_t(st.ops_collide.size());
        c.num_shapes = 1;
        std::copy_n(collider_albedo, 3, c.collider_albedo);
        std::copy_n(collider_emissive, 3, c.collider_emissive);
        c.flags = shown ? collider_flag_show_collider : collider_flag_do_collisions;
        st.ops_collide.push_back(sphere_op(s));
    }

    // The viewport chain on the built-in passes with a shown emitter `s`
    // (fails the test when a shape program is missing).
    static void set_up_viewport(const Sphere& s) {
        ensure_program(P::Raytrace_Pre_Raymarch_SDF);
        ensure_program(P::Raytrace_Raymarch_SDF_L0);
        ctx().render_passes = nullptr;
        ctx().settings.accelerator = false;
        add_emitter(s, true);
        resize_render_textures(ctx(), Draw_Mode::Raytracer);
    }
    static void add_emitter(const Sphere& s, bool shown) {
        Simulation_Settings_Block& st = ctx().settings;
        Simulation_Uniforms& u = st.simulation_uniforms;
        Emitter& e = u.emitter[u.emitter_count++];
        e = {};
        e.start_shapes = int32_t(st.ops_emit.size());
        e.num_shapes = 1;
        std::copy_n(emitter_albedo, 3, e.emitter_albedo);
        std::copy_n(emitter_emissive, 3, e.emitter_emissive);
        e.flags = shown ? emitter_flag_show_emitter | emitter_flag_shadow_caster : emitter_flag_shadow_caster;
        st.ops_emit.push_back(sphere_op(s));
    }

    // The field view on the slice x = 8 (half-way across the box along x),
    // data range 0 to 1, greyscale, no shapes.
    static Shading_Uniforms& slice_view() {
        Shading_Uniforms& s = ctx().settings.shading;
        s.show_shapes = false;
        s.view_axis = 0;
        s.view_slice_position = 0.5f;
        s.view_scale_min = 0;
        s.view_scale = 1;
        s.view_palette = 0;
        return s;
    }

    // Both passes with the viewport's arguments: Render slot 0 -> slot 1.
    static std::vector<Px> render(P program, float emissive = 1, float scattering = 1) {
        do_preraymarch_sdf(ctx());
        do_raymarch_sdf(ctx(), program, N::Render, 0, 1, emissive, scattering, false);
        return read(N::Render, 1);
    }

    Simulation_Settings_Block saved;
};

const Sphere centred{{8, 8, 8}, 4};

// Every clear hit of `s` carries its camera distance (within `tolerance`
// voxels: the trace stops within half a voxel of the surface, the dither
// moves its samples by up to half a voxel more); every clear miss keeps the
// background with alpha 1e9.
void expect_sphere_distances(const std::vector<Px>& px, const Sphere& s, const std::string& what,
                             double tolerance = 0.8) {
    int hits = 0, misses = 0;
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            const V3 d = ray_dir(x, y, size, size);
            const double rho = closest_approach(s, d);
            const Px& p = px[size_t(y * size + x)];
            if (rho < s.radius - 1.5) {
                EXPECT_NEAR(p.a, hit_distance(s, d), tolerance) << what << " at " << x << "," << y;
                hits++;
            } else if (rho > s.radius + 1.5) {
                EXPECT_EQ(p.a, nothing) << what << " at " << x << "," << y;
                EXPECT_FLOAT_EQ(p.r, background[0]) << what << " at " << x << "," << y;
                misses++;
            }
        }
    EXPECT_GT(hits, 10) << what;
    EXPECT_GT(misses, 10) << what;
}

Px centre_of(const std::vector<Px>& px) { return px[size_t(8 * size + 8)]; }

void expect_rgb(const Px& p, double r, double g, double b, const std::string& what) {
    EXPECT_NEAR(p.r, r, 2e-3) << what;
    EXPECT_NEAR(p.g, g, 2e-3) << what;
    EXPECT_NEAR(p.b, b, 2e-3) << what;
}

// [SECTION] Host arithmetic

TEST(Shape_Accelerator, QuarterOfTheRenderSizeAtLeastFour) {
    struct Case {
        int64_t w, h;
        Int2 expected;
    };
    const Case cases[] = {{12, 12, {4, 4}}, {3, 100, {4, 25}}, {1920, 1080, {480, 270}}, {0, 0, {4, 4}}, {19, 17, {4, 4}}};
    for (const Case& c : cases) EXPECT_EQ(shape_accelerator_size(c.w, c.h), c.expected) << c.w << "x" << c.h;
}

TEST(Shape_Pass_Defines, BuildsLeaveOutOnlyWhatTheFrameCannotReach) {
    const Sphere s{{8, 8, 8}, 4};
    DistanceOp box = sphere_op(s);
    box.type = int32_t(Emit_Type::Box);
    DistanceOp torus = sphere_op(s);
    torus.type = int32_t(Emit_Type::Torus);
    Simulation_Settings_Block st;
    st.shape_limit = shape_limit_small;
    st.shading.show_shapes = true;
    st.shading.raymarch_tricubic_shadows = true;
    st.ops_collide = {sphere_op(s), box};
    st.ops_emit = {torus};
    st.collider_uniforms.collider_count = 2;
    st.collider_uniforms.collider[0].num_shapes = 1;
    st.collider_uniforms.collider[1].start_shapes = 1;
    st.collider_uniforms.collider[1].num_shapes = 1;
    st.collider_uniforms.collider[0].flags = collider_flag_show_collider;
    st.simulation_uniforms.emitter_count = 1;
    st.simulation_uniforms.emitter[0].num_shapes = 1;

    auto has = [](const std::string& d, const char* line) { return d.find(line) != std::string::npos; };
    // Sphere (bit 0) of the shown collider; the hidden box collider is never
    // walked; the hidden torus emitter (bit 4) only by the pre-pass.
    std::string main_pass = shape_pass_defines(st, false), pre = shape_pass_defines(st, true);
    EXPECT_TRUE(has(main_pass, "#define SDF_LEAF_SET 0x00000001u")) << main_pass;
    EXPECT_TRUE(has(pre, "#define SDF_LEAF_SET 0x00000011u")) << pre;
    EXPECT_TRUE(has(main_pass, "#define SHAPES_FIELD_VIEW 0")) << main_pass;
    EXPECT_FALSE(has(main_pass, "SHAPES_TRACE") || has(main_pass, "SHAPES_TRICUBIC_LIGHTING")) << main_pass;
    EXPECT_FALSE(has(pre, "SHAPES_FIELD_VIEW")) << pre;

    // A field and a shown emitter: its kind joins; a range past the list
    // keeps every kind (the buffer holds older records there).
    st.shading.show_field = 8;
    st.simulation_uniforms.emitter[0].flags = emitter_flag_show_emitter;
    main_pass = shape_pass_defines(st, false);
    EXPECT_TRUE(has(main_pass, "#define SDF_LEAF_SET 0x00000011u")) << main_pass;
    EXPECT_FALSE(has(main_pass, "SHAPES_FIELD_VIEW")) << main_pass;
    st.simulation_uniforms.emitter[0].num_shapes = 2;
    EXPECT_FALSE(has(shape_pass_defines(st, false), "SDF_LEAF_SET"));
    EXPECT_FALSE(has(shape_pass_defines(st, true), "SDF_LEAF_SET"));

    // Nothing shown: no shape code at all.
    st.shading.show_shapes = false;
    EXPECT_TRUE(has(shape_pass_defines(st, false), "#define SHAPES_TRACE 0"));
    EXPECT_TRUE(has(shape_pass_defines(st, true), "#define SHAPES_TRACE 0"));
}

// [SECTION] Surfaces

TEST_F(Shapes_Gl_Test, SphereDistanceAndColourAtEveryLevel) {
    add_collider(centred, true);
    const float* a = collider_albedo;
    const float* em = collider_emissive;
    struct Case {
        P program;
        int64_t limit;
        double r, g, b;
    };
    const Case cases[] = {
        // lit: light x albedo + emission + scattered x albedo x (10^x - 1)
        {P::Raytrace_Raymarch_SDF_L0, shape_limit_small, lighting[0] * a[0] + em[0] + scattered[1] * a[0],
         lighting[1] * a[1] + em[1] + scattered[2] * a[1], lighting[2] * a[2] + em[2] + scattered[3] * a[2]},
        {P::Raytrace_Raymarch_SDF_L1, shape_limit_small, a[0], a[1], a[2]},
        {P::Raytrace_Raymarch_SDF_L2, shape_limit_small, 0, 0, 0},
        // shadow term: 2 clamp(light.x - 0.5, 0, 0.5)
        {P::Raytrace_Raymarch_SDF_L3, shape_limit_small, 0.6, 0.6, 0.6},
        {P::Raytrace_Raymarch_SDF_L0_50, 50, lighting[0] * a[0] + em[0] + scattered[1] * a[0],
         lighting[1] * a[1] + em[1] + scattered[2] * a[1], lighting[2] * a[2] + em[2] + scattered[3] * a[2]},
        {P::Raytrace_Raymarch_SDF_L3_50, 50, 0.6, 0.6, 0.6},
    };
    for (const Case& c : cases) {
        const std::string what = program_type_name(c.program);
        ctx().settings.shape_limit = c.limit;
        ensure_program(c.limit == shape_limit_small ? P::Raytrace_Pre_Raymarch_SDF : P::Raytrace_Pre_Raymarch_SDF_50);
        ensure_program(c.program);
        if (HasFatalFailure()) return;
        // The frame's build and the table's build draw alike.
        for (bool variants : {true, false}) {
            ctx().program_variants = variants;
            const std::vector<Px> px = render(c.program);
            expect_sphere_distances(px, centred, what + (variants ? "" : " (table build)"));
            expect_rgb(centre_of(px), c.r, c.g, c.b, what);
        }
        ctx().program_variants = true;
    }
}

TEST_F(Shapes_Gl_Test, EmissionAndScatteringFollowTheirWeights) {
    ensure_program(P::Raytrace_Pre_Raymarch_SDF);
    ensure_program(P::Raytrace_Raymarch_SDF_L0);
    if (HasFatalFailure()) return;
    struct Case {
        bool emitter;
        float emissive, scattering;
    };
    const Case cases[] = {{false, 1, 1}, {false, 0, 1}, {false, 1, 0}, {true, 1, 1}, {true, 0, 1}, {true, 0, 0}};
    for (const Case& c : cases) {
        ctx().settings.collider_uniforms = {};
        ctx().settings.simulation_uniforms = {};
        ctx().settings.ops_collide.clear();
        ctx().settings.ops_emit.clear();
        if (c.emitter) add_emitter(centred, true);
        else add_collider(centred, true);
        const float* a = c.emitter ? emitter_albedo : collider_albedo;
        const float* em = c.emitter ? emitter_emissive : collider_emissive;
        const std::string what = std::string(c.emitter ? "emitter" : "collider") + " emissive " +
                                 std::to_string(c.emissive) + " scattering " + std::to_string(c.scattering);
        const Px p = centre_of(render(P::Raytrace_Raymarch_SDF_L0, c.emissive, c.scattering));
        double want[3];
        for (int i = 0; i < 3; i++)
            want[i] = lighting[i] * a[i] + em[i] * c.emissive + scattered[i + 1] * a[i] * c.scattering;
        expect_rgb(p, want[0], want[1], want[2], what);
        EXPECT_NEAR(p.a, hit_distance(centred, ray_dir(8, 8, size, size)), 0.8) << what;
    }
}

TEST_F(Shapes_Gl_Test, NothingShownLeavesTheBackgroundEverywhere) {
    ensure_program(P::Raytrace_Pre_Raymarch_SDF);
    ensure_program(P::Raytrace_Raymarch_SDF_L0);
    if (HasFatalFailure()) return;
    struct Case {
        const char* what;
        bool show_shapes, collider, collider_shown, emitter, emitter_shown;
    };
    const Case cases[] = {
        {"shapes switched off", false, true, true, true, true},
        {"hidden emitter", true, false, false, true, false},
        {"hidden collider", true, true, false, false, false},
        {"no shapes", true, false, false, false, false},
    };
    for (const Case& c : cases) {
        Simulation_Settings_Block& st = ctx().settings;
        st.collider_uniforms = {};
        st.simulation_uniforms = {};
        st.ops_collide.clear();
        st.ops_emit.clear();
        st.shading.show_shapes = c.show_shapes;
        if (c.collider) add_collider(centred, c.collider_shown);
        if (c.emitter) add_emitter(centred, c.emitter_shown);
        const std::vector<Px> px = render(P::Raytrace_Raymarch_SDF_L0);
        for (size_t i = 0; i < px.size(); i++) {
            ASSERT_EQ(px[i].a, nothing) << c.what << " pixel " << i;
            ASSERT_FLOAT_EQ(px[i].r, background[0]) << c.what << " pixel " << i;
            ASSERT_FLOAT_EQ(px[i].b, background[2]) << c.what << " pixel " << i;
        }
        for (const Px& a : read(N::Render_Accelerator, 1)) ASSERT_EQ(a.r, nothing) << c.what;
    }
}

TEST_F(Shapes_Gl_Test, HiddenEmitterInFrontNeverHitsTheShownColliderBehindDoes) {
    ensure_program(P::Raytrace_Pre_Raymarch_SDF);
    ensure_program(P::Raytrace_Raymarch_SDF_L1);
    if (HasFatalFailure()) return;
    const Sphere front{{4, 8, 8}, 3}, back{{11, 8, 8}, 3};
    add_emitter(front, false);
    add_collider(back, true);
    ctx().settings.shading.raymarch_dithering = true;
    ctx().settings.shading.raymarch_dithering_intensity = 1;
    const std::vector<Px> px = render(P::Raytrace_Raymarch_SDF_L1);
    expect_sphere_distances(px, back, "collider behind a hidden emitter", 1.3);
    expect_rgb(centre_of(px), collider_albedo[0], collider_albedo[1], collider_albedo[2], "the collider's albedo");
}

TEST_F(Shapes_Gl_Test, CheckerboardWritesEveryOtherPixelByFrameParity) {
    ensure_program(P::Raytrace_Pre_Raymarch_SDF);
    ensure_program(P::Raytrace_Raymarch_SDF_L2);
    if (HasFatalFailure()) return;
    add_collider(centred, true);
    Shading_Uniforms& s = ctx().settings.shading;
    s.checkerboard_rendering = true;
    const float marker[4] = {7, 7, 7, 7};
    for (int32_t oddness : {0, 1}) {
        s.frame_oddness = oddness;
        fill(N::Render, 1, marker);
        do_preraymarch_sdf(ctx());
        do_raymarch_sdf(ctx(), P::Raytrace_Raymarch_SDF_L2, N::Render, 0, 1, 1, 1, true);
        const std::vector<Px> px = read(N::Render, 1);
        for (int y = 0; y < size; y++)
            for (int x = 0; x < size; x++) {
                const Px& p = px[size_t(y * size + x)];
                const bool drawn = x % 2 == (y + oddness) % 2;
                if (!drawn) {
                    EXPECT_EQ(p.a, 7.0f) << "oddness " << oddness << " at " << x << "," << y;
                } else {
                    const V3 d = ray_dir(x, y, size, size);
                    const double rho = closest_approach(centred, d);
                    if (rho < centred.radius - 1.5) {
                        EXPECT_NEAR(p.a, hit_distance(centred, d), 0.8) << x << "," << y;
                    } else if (rho > centred.radius + 1.5) {
                        EXPECT_EQ(p.a, nothing) << x << "," << y;
                    }
                }
            }
    }
}

// [SECTION] Accelerator

TEST_F(Shapes_Gl_Test, AcceleratorIsAQuarterOfTheRenderAndGatesTheTrace) {
    ensure_program(P::Raytrace_Pre_Raymarch_SDF);
    ensure_program(P::Raytrace_Raymarch_SDF_L0);
    if (HasFatalFailure()) return;
    add_collider(centred, true);
    const Texture_Swap_Chain& acc = ctx().textures[size_t(N::Render_Accelerator)];

    // 40 x 24 gets 10 x 6; 12 x 12 gets 4 x 4, kept while the render size
    // stays.
    ctx().settings.image_size = {40, 24};
    do_preraymarch_sdf(ctx());
    EXPECT_EQ(acc.size[0], 10u);
    EXPECT_EQ(acc.size[1], 6u);
    ctx().settings.image_size = {12, 12};
    do_preraymarch_sdf(ctx());
    EXPECT_EQ(acc.size[0], 4u);
    EXPECT_EQ(acc.size[1], 4u);
    const Handle first = get_texture_chain_handle(acc, 1);
    do_preraymarch_sdf(ctx());
    EXPECT_EQ(get_texture_chain_handle(acc, 1), first);

    // At 16 x 16, every accelerator pixel whose ray meets the sphere starts
    // no later than the surface (the main pass begins 3 voxels before it).
    ctx().settings.image_size = {size, size};
    do_preraymarch_sdf(ctx());
    ASSERT_EQ(acc.size[0], 4u);
    const std::vector<Px> a = read(N::Render_Accelerator, 1);
    int hits = 0;
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++) {
            const V3 d = ray_dir(x, y, 4, 4);
            const Px& v = a[size_t(y * 4 + x)];
            EXPECT_EQ(v.r, v.g);
            if (closest_approach(centred, d) < centred.radius - 1) {
                // From the box entry at x = 0.5.
                const double entry = (0.5 - eye.x) / d.x;
                const double from_entry = hit_distance(centred, d) - entry;
                EXPECT_LE(v.r, from_entry + 2.0) << x << "," << y;
                EXPECT_GE(v.r, from_entry - 2.5) << x << "," << y;
                hits++;
            } else if (closest_approach(centred, d) > centred.radius + 2) {
                EXPECT_EQ(v.r, nothing) << x << "," << y;
            }
        }
    EXPECT_GT(hits, 0);

    // Where all five taps say nothing is there, the sphere is not traced.
    const float far_away[4] = {nothing, nothing, nothing, nothing};
    fill(N::Render_Accelerator, 1, far_away);
    do_raymarch_sdf(ctx(), P::Raytrace_Raymarch_SDF_L0, N::Render, 0, 1, 1, 1, false);
    for (const Px& p : read(N::Render, 1)) {
        ASSERT_EQ(p.a, nothing);
        ASSERT_FLOAT_EQ(p.g, background[1]);
    }
}

// [SECTION] Field view

TEST_F(Shapes_Gl_Test, FieldViewPalettesOnTheSlice) {
    ensure_program(P::Raytrace_Pre_Raymarch_SDF);
    ensure_program(P::Raytrace_Raymarch_SDF_L0);
    ensure_program(P::Raytrace_Raymarch_SDF_L1);
    if (HasFatalFailure()) return;
    auto smooth = [](double a, double b, double x) {
        double t = std::clamp((x - a) / (b - a), 0.0, 1.0);
        return t * t * (3 - 2 * t);
    };
    auto fire = [&](double t, int i) {
        const double c1[3] = {1, 0, 0}, c2[3] = {0.5, 1, 0};
        return 3 * (smooth(0, 0.5, t) * c1[i] + smooth(0.33, 0.66, t) * c2[i] + smooth(0.5, 1, t));
    };
    struct Case {
        const char* what;
        int field, palette;
        float value; // the field's texel (half float): smoke x, temperature y, flames w, fuel z, velocity z
        double r, g, b;
    };
    const Case cases[] = {
        {"smoke greyscale", 2, 0, 0.1f, 0.5, 0.5, 0.5},
        {"smoke greyscale clamped", 2, 0, 1.5f, 5, 5, 5},
        {"temperature rainbow band 2", 3, 1, 0.3f * 4, 4, 4, 0},
        {"flames rainbow band 5", 4, 1, 0.7f, 0, 4, 2},
        {"fuel rainbow at 0 is black", 5, 1, 0.0f, 0, 0, 0},
        {"smoke rainbow past the top", 2, 1, 1.0f, 4, 4, 4},
        {"smoke fire", 2, 2, 0.625f, fire(0.625, 0), fire(0.625, 1), fire(0.625, 2)},
        {"velocity magnitude fire", 7, 2, 0.25f, fire(0.25, 0), fire(0.25, 1), fire(0.25, 2)},
        {"velocity down is red", 1, 2, -0.7f, 0.7, 0, 0},
        {"velocity up is green", 1, 0, 0.4f, 0, 0.4, 0},
    };
    Shading_Uniforms& s = slice_view();
    s.view_temperature_scale = 4;
    const float zero[4] = {0, 0, 0, 0};
    for (const Case& c : cases) {
        s.show_field = c.field;
        s.view_palette = c.palette;
        const float v = c.value;
        const float voxel[4] = {c.field == 2 ? v : 0, c.field == 3 ? v : 0, c.field == 5 ? v : 0, c.field == 4 ? v : 0};
        fill(N::Advection, 1, voxel);
        const float velocity[4] = {0, 0, c.field == 1 || c.field == 7 ? v : 0, 0};
        fill(N::Velocity, 0, velocity);
        const Px p = centre_of(render(P::Raytrace_Raymarch_SDF_L0));
        expect_rgb(p, c.r, c.g, c.b, c.what);
        // The slice x = 8 of the box.
        const V3 d = ray_dir(8, 8, size, size);
        EXPECT_NEAR(p.a, (8 - eye.x) / d.x, 1e-3) << c.what;
    }
    fill(N::Velocity, 0, zero);

    // The slice shows in front of a shape, not behind it.
    s.show_field = 2;
    s.view_palette = 0;
    const float smoke[4] = {0.1f, 0, 0, 0};
    fill(N::Advection, 1, smoke);
    s.show_shapes = true;
    add_collider(centred, true);
    Px p = centre_of(render(P::Raytrace_Raymarch_SDF_L1));
    expect_rgb(p, collider_albedo[0], collider_albedo[1], collider_albedo[2], "slice behind the sphere");
    s.view_slice_position = 0.1f;
    p = centre_of(render(P::Raytrace_Raymarch_SDF_L1));
    expect_rgb(p, 0.5, 0.5, 0.5, "slice in front of the sphere");
    const V3 d = ray_dir(8, 8, size, size);
    EXPECT_NEAR(p.a, (1.6 - eye.x) / d.x, 1e-3);
}

TEST_F(Shapes_Gl_Test, FieldViewDivergenceAndVorticityFromTheNeighbours) {
    ensure_program(P::Raytrace_Pre_Raymarch_SDF);
    ensure_program(P::Raytrace_Raymarch_SDF_L0);
    if (HasFatalFailure()) return;
    // Texel (x, y, z) holds v(x, y, z); the slice x = 8 is read at texel 8.
    auto upload = [](auto v) {
        std::vector<float> texels(size_t(size) * size * size * 4);
        for (int z = 0; z < size; z++)
            for (int y = 0; y < size; y++)
                for (int x = 0; x < size; x++) {
                    const V3 w = v(x - 8.0, y - 8.0, z - 8.0);
                    float* t = &texels[((size_t(z) * size + size_t(y)) * size + size_t(x)) * 4];
                    t[0] = float(w.x), t[1] = float(w.y), t[2] = float(w.z), t[3] = 0;
                }
        glBindTexture(GL_TEXTURE_3D, GLuint(get_texture_chain_handle(ctx().textures[size_t(N::Velocity)], 0)));
        glTexSubImage3D(GL_TEXTURE_3D, 0, 0, 0, 0, size, size, size, GL_RGBA, GL_FLOAT, texels.data());
        glBindTexture(GL_TEXTURE_3D, 0);
    };
    Shading_Uniforms& s = slice_view();
    // Divergence of (a x, b y, c z): a + b + c, from central differences.
    s.show_field = 6;
    upload([](double x, double y, double z) { return V3{0.01 * x, 0.02 * y, 0.03 * z}; });
    Px p = centre_of(render(P::Raytrace_Raymarch_SDF_L0));
    expect_rgb(p, 5 * 0.06, 5 * 0.06, 5 * 0.06, "divergence");
    // A turn about z at rate w: the curl's z is 4 w per two-texel difference
    // pair; weighed by the constant term only (the node's percentage x 0.01).
    s.show_field = 8;
    ctx().settings.domain.vorticity_constant = 100;
    upload([](double x, double y, double) { return V3{-0.05 * y, 0.05 * x, 0}; });
    p = centre_of(render(P::Raytrace_Raymarch_SDF_L0));
    expect_rgb(p, 5 * 0.2, 5 * 0.2, 5 * 0.2, "vorticity");
    // The smoke term: weight = smoke x the weight.
    ctx().settings.domain.vorticity_constant = 0;
    ctx().settings.domain.vorticity_smoke = 50;
    const float smoke[4] = {0.5f, 0, 0, 0};
    fill(N::Advection, 1, smoke);
    p = centre_of(render(P::Raytrace_Raymarch_SDF_L0));
    expect_rgb(p, 5 * 0.2 * 0.25, 5 * 0.2 * 0.25, 5 * 0.2 * 0.25, "vorticity weighed by smoke");
}

// [SECTION] Viewport

TEST_F(Shapes_Gl_Test, ViewportDrawsTheShownEmitterIntoTheShapesLayer) {
    set_up_viewport(centred);
    if (HasFatalFailure()) return;
    Simulation_Settings_Block& st = ctx().settings;
    render_block(ctx(), Draw_Mode::Raytracer, 0.0);
    // The background is cleared (no sky), the emitter drawn over it.
    std::vector<Px> px = read(N::Render, 1);
    const Px c = centre_of(px);
    EXPECT_NEAR(c.a, hit_distance(centred, ray_dir(8, 8, size, size)), 0.8);
    // At least the emission (the lighting passes rewrote the volumes).
    EXPECT_GE(c.r, emitter_emissive[0] - 1e-3f);
    EXPECT_EQ(px[0].a, nothing);

    st.simulation_uniforms.emitter[0].flags = emitter_flag_shadow_caster;
    render_block(ctx(), Draw_Mode::Raytracer, 0.0);
    EXPECT_EQ(centre_of(read(N::Render, 1)).a, nothing);
}

test_support::Ui_Leftovers leftovers;
int yields = 0;

void yield_like_a_ui_frame(base::Context&) {
    yields++;
    test_support::bind_ui_leftovers(leftovers);
}

// The viewport chain yields to the UI between its lighting and its picture;
// the frame comes out the same whatever that UI frame left bound.
TEST_F(Shapes_Gl_Test, AViewportFrameYieldingToAUiFrameKeepsItsPicture) {
    set_up_viewport(centred);
    if (HasFatalFailure()) return;
    const float smoke[4] = {0.3f, 600, 0.1f, 0.2f};
    fill(N::Advection, 1, smoke);
    auto frame = [&](Yield_Proc yield) {
        fill(N::Render, 0, background);
        ctx().yield = yield;
        render_block(ctx(), Draw_Mode::Raytracer, 0.0);
        ctx().yield = noop_yield;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDisable(GL_BLEND);
        std::vector<Px> out = read(N::Render_Final, 0);
        const std::vector<Px> shapes = read(N::Render, 1);
        out.insert(out.end(), shapes.begin(), shapes.end());
        return out;
    };
    auto same = [](const std::vector<Px>& a, const std::vector<Px>& b) {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Px)) == 0;
    };
    const std::vector<Px> plain = frame(noop_yield);
    ASSERT_TRUE(same(plain, frame(noop_yield))) << "the frame repeats itself";

    leftovers.program = GLuint(ctx().programs[size_t(P::Copy3D)].handle);
    ASSERT_NE(leftovers.program, 0u);
    test_support::make_ui_leftovers(leftovers);
    yields = 0;
    const std::vector<Px> yielded = frame(yield_like_a_ui_frame);
    EXPECT_GE(yields, 1);
    EXPECT_TRUE(same(plain, yielded)) << "the picture differs after the UI frame";
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    test_support::delete_ui_leftovers(leftovers);
}

// The camera a UI frame moves at a yield of the viewport render: the eye
// three voxels higher. The frame at yield `move_at` (1 the first) moves
// it; at 0 every yield's frame moves it again.
int move_at = 0;
int camera_asks = 0;
Shading_Uniforms* moving_camera = nullptr;
void move_camera(Shading_Uniforms& s) { s.cam_pos = {-20, 0, 3}; }
bool camera_moved_at_a_yield(base::Context&) {
    camera_asks++;
    if (move_at != 0 && camera_asks != move_at) return false;
    move_camera(*moving_camera);
    return true;
}
const Simulator_Context* yielding = nullptr;
std::vector<std::string> yield_places;
void count_yield(base::Context&) {
    yields++;
    yield_places.emplace_back(yielding->yield_place);
}

// A camera moved by the UI frame at any yield of a checkerboard viewport
// render gives the picture of a render with that camera from the start:
// the render starts again, at most once, with the same frame parity, and
// writes only that parity's half (the other half stays the previous
// frame's). The render that starts again runs no UI frame: its picture is
// what the moved camera waits for. A yield whose frame moves nothing leaves
// the picture as it is.
TEST_F(Shapes_Gl_Test, ACameraMovedAtAYieldOfTheViewportRenderGivesThePictureOfThatCamera) {
    set_up_viewport(centred);
    if (HasFatalFailure()) return;
    Simulation_Settings_Block& st = ctx().settings;
    st.render_chain.checkerboard = true;
    st.shading.frame_oddness = 1;
    st.render_values.postprocess.frame_oddness = 1;
    const float smoke[4] = {0.3f, 600, 0.1f, 0.2f};
    fill(N::Advection, 1, smoke);
    const float marker[4] = {7, 7, 7, 7};
    const Shading_Uniforms start = st.shading;
    moving_camera = &st.shading;
    Shading_Uniforms moved = start;
    move_camera(moved);
    // The final image and the shapes layer of one frame, from the same
    // previous frame (the background and the marker).
    auto frame = [&](const Shading_Uniforms& camera, Camera_Refresh_Proc refresh) {
        st.shading = camera;
        fill(N::Render, 0, background);
        fill(N::Render, 1, marker);
        camera_asks = 0;
        yields = 0;
        yield_places.clear();
        yielding = &ctx();
        ctx().camera_refresh = refresh;
        ctx().yield = count_yield;
        render_block(ctx(), Draw_Mode::Raytracer, 0.0);
        ctx().yield = noop_yield;
        ctx().camera_refresh = nullptr;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDisable(GL_BLEND);
        std::vector<Px> out = read(N::Render_Final, 0);
        const std::vector<Px> shapes = read(N::Render, 1);
        out.insert(out.end(), shapes.begin(), shapes.end());
        return out;
    };
    auto same = [](const std::vector<Px>& a, const std::vector<Px>& b) {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Px)) == 0;
    };
    auto markers = [](const std::vector<Px>& picture) {
        int64_t n = 0;
        for (size_t i = picture.size() / 2; i < picture.size(); i++) n += picture[i].a == 7.0f;
        return n;
    };
    frame(start, nullptr); // builds the programs
    const std::vector<Px> still = frame(start, nullptr);
    const std::vector<Px> from_start = frame(moved, nullptr);
    ASSERT_FALSE(same(still, from_start)) << "the move shows";
    EXPECT_EQ(markers(from_start), size * size / 2) << "one half drawn";

    // Every yield of the render: inside the lighting and scattering, after
    // each pass, between the volume's bands.
    move_at = 1 << 30;
    EXPECT_TRUE(same(frame(start, camera_moved_at_a_yield), still)) << "nothing moved";
    const int total = camera_asks;
    EXPECT_EQ(yields, total);
    const auto inside_lighting = std::count(yield_places.begin(), yield_places.end(), "lighting");
    EXPECT_GE(inside_lighting, 3) << "between the lighting's dispatches";
    EXPECT_GE(total - inside_lighting, 8) << "after the passes";
    for (int at = 0; at <= total; at++) {
        SCOPED_TRACE(testing::Message() << "moved at yield " << at);
        // At 0 every yield's frame moves it: the render starts again once,
        // nothing asks after that.
        const int asks = at == 0 ? 1 : at;
        move_at = at;
        const std::vector<Px> picture = frame(start, camera_moved_at_a_yield);
        EXPECT_EQ(camera_asks, asks);
        EXPECT_EQ(yields, asks) << "UI frames only up to the move";
        EXPECT_TRUE(same(picture, from_start)) << "the picture of the moved camera";
        EXPECT_EQ(markers(picture), size * size / 2) << "the previous frame's half kept";
    }
    // A render begun with a camera moved after the step runs no UI frame.
    ctx().camera_moved_before_render = true;
    EXPECT_TRUE(same(frame(moved, camera_moved_at_a_yield), from_start));
    ctx().camera_moved_before_render = false;
    EXPECT_EQ(yields, 0);
    EXPECT_EQ(camera_asks, 0);
}

} // namespace
} // namespace renderer_test
