// The image render chain against a table of passes that records what each
// pass was asked for (the real clear and the chain's own copy, border and
// background passes run on the GPU), and the motion-vector border
// expansion against a CPU reference.

#include <cmath>
#include <string>
#include <vector>

#include "base/half.h"
#include "renderer_gl_fixture.h"
#include "simulator/masking.h"
#include "simulator/render_image.h"
#include "simulator/render_lighting.h"
#include "simulator/simulator_run_parts.h"
#include "simulator/texture.h"

namespace renderer_test {
namespace {

using namespace simulator;
using graph::Capture_Type;
using graph::Main_Rendering_Mode;
using graph::Particle_Blend_Type;
using graph::Shape_Masking_Mode;
using graph::Shape_Rendering_Mode;
using T = Capture_Type;
using N = Texture_Name;

// What one render asked of its passes. render() and capture() empty it first, so an expectation
// covers a single call. The -1 defaults tell a value that was never recorded from a recorded 0.
struct Recorded {
    int lighting_calls = 0;
    Lighting_Options lighting;
    std::vector<Program_Type> sdf;
    float sdf_emissive = -1, sdf_scattering = -1;
    int volume_calls = 0;
    // Holds the last raymarch alone. The two vectors below keep one entry per raymarch, which is
    // how a render that marches more than once is checked.
    Raymarch_Volume_Args volume;
    std::vector<int64_t> volume_slots;
    std::vector<bool> volume_rendering; // enable_rendering of each raymarch
    std::vector<std::string> particles; // translucent passes and merges
    int32_t multiplier_seen = 0;
    Shading_Uniforms shading_at_volume;
    float mask_scale_at_volume = -1; // the masking program's smoke_density_scale then
    bool skybox = false, ground = false, backplate = false, geometry = false;
    Geometry_Pass_Args geometry_args;
    int bloom_calls = 0;
    float bloom_intensity_seen = -1;
    int postprocess_calls = 0, secondary_calls = 0;
    // Slots of each anti-aliasing call in call order, source first and destination second.
    std::vector<std::pair<int64_t, int64_t>> aa;
};
// The spies are lambdas without captures, so they can reach their record only through an object at
// namespace scope.
Recorded rec;

// Builds the table the tests install in the context. Most entries just note that they were called
// and draw nothing, so what pixel() later finds in the texture comes from the clear and from the
// steps the chain runs itself.
Render_Passes spy_passes() {
    Render_Passes p;
    p.lighting_and_scattering = [](Simulator_Context&, const Lighting_Options& o) {
        rec.lighting_calls++;
        rec.lighting = o;
    };
    p.preraymarch_sdf = [](Simulator_Context&) {};
    p.clear_texture = [](Simulator_Context& ctx, Texture_Name t, int64_t s) {
        const Texture_Swap_Chain& c = ctx.textures[size_t(t)];
        // This pass does real work, because the pixel checks need a known starting point. A null
        // data pointer fills the whole level with zeros, alpha included.
        glClearTexImage(GLuint(get_texture_chain_handle(c, s)), 0, gl_format(c.format), gl_type(c.type), nullptr);
    };
    p.raymarch_skybox = [](Simulator_Context&, Texture_Name, int64_t, bool) { rec.skybox = true; };
    p.raymarch_ground = [](Simulator_Context&, Texture_Name, int64_t, int64_t, bool) { rec.ground = true; };
    p.raymarch_sdf = [](Simulator_Context&, Program_Type prog, Texture_Name, int64_t, int64_t, float e, float s, bool) {
        rec.sdf.push_back(prog);
        rec.sdf_emissive = e, rec.sdf_scattering = s;
    };
    p.render_geometry = [](Simulator_Context&, const Geometry_Pass_Args& g, bool& cleared) {
        rec.geometry = true;
        rec.geometry_args = g;
        cleared = true;
    };
    // Settings are copied at the moment of the call. The chain puts the shading record and the
    // quality multiplier back before it returns, so reading them after the render would show the
    // caller's values and not those the raymarch ran with.
    p.raymarch_volume = [](Simulator_Context& ctx, const Raymarch_Volume_Args& v) {
        rec.volume_calls++;
        rec.volume = v;
        rec.volume_slots.push_back(v.output_slot);
        rec.volume_rendering.push_back(v.enable_rendering);
        rec.multiplier_seen = ctx.settings.render_chain.lighting_quality_multiplier;
        rec.shading_at_volume = ctx.settings.shading;
        // The masking program comes in two variants chosen by the shape limit. The uniform has to
        // be read from the one that matches the current limit, as the boost test does too.
        const Program_Type plain =
            ctx.settings.shape_limit != shape_limit_small ? Program_Type::Masking_50 : Program_Type::Masking;
        const GLuint masking = GLuint(ctx.programs[size_t(plain)].handle);
        // With no program handle there is nothing to query, and mask_scale_at_volume keeps its -1.
        if (masking != 0)
            glGetUniformfv(masking, glGetUniformLocation(masking, "smoke_density_scale"), &rec.mask_scale_at_volume);
    };
    // Packs texture, slot and flags into one string, so that a single vector comparison checks the
    // arguments together with the order of translucent passes and merges.
    p.render_translucent_particles = [](Simulator_Context&, const Particle_Pass_Args& a) {
        rec.particles.push_back(std::string("translucent ") + texture_name_text(a.output.name) + " " +
                                std::to_string(a.output.slot) + (a.soit ? " soit" : "") + (a.capture ? " capture" : ""));
    };
    p.particles_merge = [](Simulator_Context&, bool with_raytracer, Texture_Name t, int64_t slot) {
        rec.particles.push_back(std::string("merge ") + (with_raytracer ? "raytracer " : "background ") +
                                texture_name_text(t) + " " + std::to_string(slot));
    };
    // The intensity is read during the pass because a layer job lowers it for the tone mapping and
    // restores it afterwards.
    p.bloom = [](Simulator_Context& ctx, Texture_Name, int64_t) {
        rec.bloom_calls++;
        rec.bloom_intensity_seen = ctx.settings.render_values.postprocess.bloom_intensity;
    };
    p.raymarch_postprocess = [](Simulator_Context&, Texture_Ref, Texture_Name, Vec2, Vec2) { rec.postprocess_calls++; };
    p.raymarch_sdf_postprocess = [](Simulator_Context&, Texture_Name, int64_t a, int64_t b, Vec2, bool) {
        rec.aa.push_back({a, b});
    };
    p.raymarch_postprocess_secondary = [](Simulator_Context&, Texture_Name, bool) { rec.secondary_calls++; };
    p.render_backplate = [](Simulator_Context&, Texture_Name, double) { rec.backplate = true; };
    return p;
}

// The context keeps a pointer to this table, so it needs static storage that outlives each test.
const Render_Passes spy = spy_passes();

// Fixture for the chain tests: an 8 x 8 output texture, the spies in place of the passes, and
// settings that are put back after each test.
class Render_Image_Test : public Renderer_Gl_Test {
protected:
    void SetUp() override {
        Renderer_Gl_Test::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so this one has to
        // stop by itself before it touches the context.
        if (HasFatalFailure()) return;
        saved = ctx().settings;
        ctx().render_passes = &spy;
        Simulation_Settings_Block& s = ctx().settings;
        s.image_size = {8, 8};
        s.shape_limit = shape_limit_small;
        s.render_chain = {};
        // Sky and ground are switched on, so a layer that shows neither proves that the chain left
        // them out and not that they were disabled.
        s.render_chain.sky_enabled = s.render_chain.ground_enabled = true;
        s.render = {};
        s.shading = {};
        s.shading.cam_f = {0, 0, 1};
        // These four values differ from what the chain sets for a capture. The override is
        // therefore visible at the raymarch (layer 99 becomes the job's own number) and so is the
        // restore after it.
        s.shading.show_bbox = true;
        s.shading.render_layer = 99;
        s.shading.raymarch_accelerator = true;
        s.shading.checkerboard_rendering = true;
        // The size must agree with image_size and with the 8 * 8 * 4 floats that pixel() reads
        // back.
        texture_change_size(ctx().textures, N::Render_Flipbook, 8, 8, 0, MV_HERE);
    }
    void TearDown() override {
        ctx().settings = saved;
        ctx().render_passes = nullptr;
        // This flag lives in the context and not in the settings block, so restoring the saved
        // settings does not reset it.
        ctx().soit_enabled = false;
        Renderer_Gl_Test::TearDown();
    }
    // Runs one capture of the given type with a fresh record. Settings are left as they are, so
    // changes a test makes between calls add up.
    void render(Capture_Type type) {
        rec = {};
        render_image(ctx(), N::Render_Flipbook, type, graph::Export_Blending_Mode::Premultiplied_Alpha, {8, 8},
                     {8.0f, 8.0f}, {0.5f, 0.5f}, 0.0);
    }
    // Reads the whole slot back as floats and picks one pixel. For x = 3, y = 4 the first float is
    // at (4 * 8 + 3) * 4 = 140.
    std::array<float, 4> pixel(int64_t slot, int x, int y) {
        // Shader image writes are not ordered against a texture readback by themselves. Without
        // this barrier the read could return texels from before the chain's last pass.
        glMemoryBarrier(GL_TEXTURE_UPDATE_BARRIER_BIT);
        std::vector<float> px(8 * 8 * 4);
        glGetTextureImage(GLuint(get_texture_chain_handle(ctx().textures[size_t(N::Render_Flipbook)], slot)), 0,
                          GL_RGBA, GL_FLOAT, GLsizei(px.size() * 4), px.data());
        const float* p = &px[size_t((y * 8 + x) * 4)];
        return {p[0], p[1], p[2], p[3]};
    }
    Simulation_Settings_Block saved;
};

// Renders each capture type once and compares the recorded calls, the output colour and the
// restored settings with a row of the table. Settings are not reset between rows, so a field that
// was not put back would also disturb the rows after it.
TEST_F(Render_Image_Test, EveryCaptureTypeGetsItsRow) {
    using V = Render_Node_Values;
    struct Want {
        Capture_Type type;
        int32_t layer;
        bool skip_ambient, skip_direct, pure_shadow, no_scattering;
        bool lightweight, shapes, tone_mapped;
        // Pointer to the node's colour for this layer, which lets the same loop write and check
        // different fields. Null means the node has no colour for it.
        float (V::*background)[3];
        Program_Type shape_program; // with shapes_rendering Ignore: only the S rows draw shapes
    };
    constexpr Program_Type L0 = Program_Type::Raytrace_Raymarch_SDF_L0, L3 = Program_Type::Raytrace_Raymarch_SDF_L3,
                           none = Program_Type::Invalid;
    // Layer 21 does not appear here. It belongs to the normal map, which goes through
    // do_capture_lighting like the six-point layers 23 and 24, and is checked in the capture
    // lighting tests.
    const Want table[] = {
        {T::Render_All, 0, false, false, false, false, true, true, true, nullptr, L0},
        {T::Render_Combined, 0, false, false, false, false, true, false, true, &V::final_Background_color, none},
        {T::Render_Key, 1, true, false, false, true, false, false, true, &V::final_key_Background_color, none},
        {T::Render_Ambient, 2, false, true, false, true, false, false, true, &V::final_ambient_Background_color, none},
        {T::Render_Emissive, 3, true, true, false, true, false, false, true, &V::final_emissive_Background_color, none},
        {T::Render_Scattering, 4, true, true, false, false, false, false, true, &V::final_scattering_Background_color,
         none},
        {T::Render_Emissive_Scattering, 5, true, true, false, false, false, false, true,
         &V::final_emissive_scattering_Background_color, none},
        {T::Render_Alpha, 6, false, false, false, false, false, false, false, nullptr, none},
        {T::Shapes_Combined, 7, false, false, false, false, true, true, true, &V::final_shapes_combined_Background_color,
         L0},
        {T::Shapes_Key, 8, true, false, false, true, true, true, true, &V::final_shapes_key_Background_color, L0},
        {T::Shapes_Ambient, 9, false, true, false, true, true, true, true, &V::final_shapes_ambient_Background_color, L0},
        {T::Shapes_Emissive, 10, true, true, false, true, true, true, true, &V::final_shapes_emissive_Background_color,
         L0},
        {T::Shapes_Scattering, 11, true, true, false, false, true, true, true,
         &V::final_shapes_scattering_Background_color, L0},
        {T::Shapes_Emissive_Scattering, 12, true, true, false, false, true, true, true,
         &V::final_shapes_emissive_scattering_Background_color, L0},
        {T::Shapes_Shadow, 13, true, false, true, false, false, true, false, nullptr, L3},
        {T::Shapes_Alpha, 14, false, false, false, false, false, true, false, nullptr, L0},
        {T::Motion_Vector, 15, false, false, false, false, false, false, false, nullptr, none},
        {T::Albedo, 16, false, false, false, false, false, false, false, nullptr, none},
        {T::Depth, 17, false, false, false, false, false, false, false, nullptr, none},
        {T::Smoke_mask, 18, false, false, false, false, false, false, false, nullptr, none},
        {T::Temperature, 19, false, false, false, false, false, false, false, nullptr, none},
        {T::Flames_mask, 20, false, false, false, false, false, false, false, nullptr, none},
        {T::Derivative_Normal, 22, false, false, false, false, false, false, false, nullptr, none},
    };
    // A distinct background colour per field.
    Render_Node_Values& node = ctx().settings.render;
    // Twelve rows have a colour, so red runs from 0.1 to 0.485 while green runs from 0.9 down to
    // 0.515. They never meet, and the step of 0.035 is far above the 2e-3 tolerance, so a layer
    // that used another layer's field would fail.
    float k = 0.1f;
    for (const Want& w : table)
        if (w.background) {
            float* c = node.*w.background;
            c[0] = k, c[1] = 1.0f - k, c[2] = 0.5f;
            k += 0.035f;
        }
    const Shading_Uniforms before = ctx().settings.shading;
    for (const Want& w : table) {
        SCOPED_TRACE(int(w.type));
        render(w.type);
        EXPECT_EQ(rec.lighting_calls, 1);
        EXPECT_EQ(rec.lighting.skip_ambient_lights, w.skip_ambient);
        EXPECT_EQ(rec.lighting.skip_direct_lights, w.skip_direct);
        EXPECT_EQ(rec.lighting.pure_shadow, w.pure_shadow);
        // The table has one column for both flags: a layer that leaves out flame scattering leaves
        // out shape emission as well.
        EXPECT_EQ(rec.lighting.no_flames_scattering, w.no_scattering);
        EXPECT_EQ(rec.lighting.no_shape_emission, w.no_scattering);
        ASSERT_EQ(rec.volume_calls, 1);
        EXPECT_EQ(rec.volume.program, w.lightweight ? Program_Type::Raytrace_Raymarch_LW_Combustion
                                                    : Program_Type::Raytrace_Raymarch_Combustion);
        EXPECT_EQ(rec.shading_at_volume.render_layer, w.layer);
        EXPECT_FALSE(rec.shading_at_volume.checkerboard_rendering);
        EXPECT_FALSE(rec.shading_at_volume.raymarch_accelerator);
        EXPECT_EQ(rec.shading_at_volume.show_shapes, w.shape_program != none);
        EXPECT_EQ(rec.volume.composite_background, w.shapes ? 1.0f : 0.0f);
        EXPECT_EQ(rec.volume.output_slot, 1);
        // Comparing whole vectors checks the number of shape passes too: none, or exactly one with
        // the right program.
        EXPECT_EQ(rec.sdf, w.shape_program == none ? std::vector<Program_Type>{}
                                                   : std::vector<Program_Type>{w.shape_program});
        EXPECT_EQ(rec.skybox, w.type == T::Render_All) << "only the full render shows the sky";
        EXPECT_EQ(rec.ground, w.type == T::Render_All);
        EXPECT_EQ(rec.bloom_calls, w.tone_mapped ? 1 : 0);
        EXPECT_EQ(rec.postprocess_calls, w.tone_mapped ? 1 : 0);
        EXPECT_EQ(rec.secondary_calls, w.tone_mapped ? 1 : 0);
        using Slots = std::vector<std::pair<int64_t, int64_t>>;
        // Motion vectors pass through the border expansion, which reads slot 1 and leaves its
        // result in slot 2, so their anti-aliasing starts from there.
        const int64_t finished = w.type == T::Motion_Vector ? 2 : 1;
        // Tone mapping leaves its result in slot 0, and anti-aliasing then goes from 0 to 1. A
        // layer without tone mapping goes directly from its finished slot to slot 0.
        const Slots want_aa = w.tone_mapped ? Slots{{0, 1}} : w.type == T::Render_All ? Slots{} : Slots{{finished, 0}};
        EXPECT_EQ(rec.aa, want_aa);
        // Slot 0: every layer but the full render over its flat colour
        // (the recorded passes draw nothing, so the colour shows alone).
        const auto p = pixel(0, 3, 4);
        // The full render has no flat colour below it. With the sky and the other passes drawing
        // nothing, the cleared zeros remain, alpha included.
        if (w.type == T::Render_All) {
            EXPECT_EQ(p, (std::array<float, 4>{0, 0, 0, 0}));
        } else if (w.type == T::Motion_Vector) {
            // Nothing drawn is "no motion" (0.5), made opaque by the borders.
            EXPECT_EQ(p, (std::array<float, 4>{0.5f, 0.5f, 0.5f, 1.0f}));
        } else {
            const float* c = w.background ? node.*w.background : nullptr;
            // A type without a colour field is expected to be black. The tolerance leaves room for
            // rounding in the texture, while alpha has to be exactly 1.
            for (int i = 0; i < 3; i++) EXPECT_NEAR(p[size_t(i)], c ? c[i] : 0.0f, 2e-3f) << i;
            EXPECT_EQ(p[3], 1.0f);
        }
        // show_bbox is the one field that the render turns off and leaves off. It is checked by
        // itself and then patched in the copy, so that the comparison of the whole record can
        // cover the rest.
        Shading_Uniforms after = ctx().settings.shading;
        EXPECT_FALSE(after.show_bbox);
        after.show_bbox = before.show_bbox;
        EXPECT_TRUE(after == before) << "the shading record comes back as it was";
    }
}

// Follows the switches that change how a finished image leaves the chain. They are set one after
// another and stay on, so the later renders run with the earlier ones still active.
TEST_F(Render_Image_Test, HdrSwitchesBackplateAndBloomOfLayerJobs) {
    Simulation_Settings_Block& s = ctx().settings;
    // Both values are nonzero so that a change which was not undone would show. The layer render
    // must see bloom 0 and leave 0.7 behind, while the full render must see the 0.7 itself.
    s.render_values.postprocess.bloom_intensity = 0.7f;
    s.render_values.postprocess.checkerboard_rendering = true;
    render(T::Render_Key);
    EXPECT_EQ(rec.bloom_intensity_seen, 0.0f) << "a layer is tone-mapped without bloom";
    EXPECT_EQ(s.render_values.postprocess.bloom_intensity, 0.7f) << "and the next job has it again";
    EXPECT_TRUE(s.render_values.postprocess.checkerboard_rendering);
    render(T::Render_All);
    EXPECT_EQ(rec.bloom_intensity_seen, 0.7f);

    // HDR: copied linear, anti-aliased from slot 1, still over its colour.
    s.render.final_HDR = true;
    s.render.final_Background_color[1] = 1.0f;
    render(T::Render_Combined);
    EXPECT_EQ(rec.bloom_calls, 0);
    EXPECT_EQ(rec.aa, (std::vector<std::pair<int64_t, int64_t>>{{1, 0}}));
    // The recorded anti-aliasing pass writes nothing, so the green in slot 0 can only have come
    // through the chain's own copy.
    EXPECT_NEAR(pixel(0, 1, 1)[1], 1.0f, 2e-3f);
    // The full render has its own HDR switch, separate from the one the combined layer follows.
    s.render.final_all_HDR = true;
    render(T::Render_All);
    EXPECT_EQ(rec.bloom_calls, 0);
    EXPECT_TRUE(rec.aa.empty()) << "the full render is copied and not anti-aliased";

    // A shown backplate replaces the sky and ground of the full render only.
    s.render_chain.show_backplate = true;
    s.render_chain.backplate_file_count = 3;
    render(T::Render_All);
    EXPECT_TRUE(rec.backplate);
    EXPECT_FALSE(rec.skybox);
    EXPECT_FALSE(rec.ground);
    // The backplate setting is still on here, so its absence comes from the capture type.
    render(T::Render_Combined);
    EXPECT_FALSE(rec.backplate);
}

// Checks which shape program runs and which factors the volume raymarch gets for combinations of
// capture type, shape mode, masking mode and shape limit, then how a mesh is coloured.
TEST_F(Render_Image_Test, ShapeModesHoldoutAndMasking) {
    Simulation_Settings_Block& s = ctx().settings;
    struct Case {
        Capture_Type type;
        Shape_Rendering_Mode mode;
        Shape_Masking_Mode masking;
        int64_t shape_limit;
        Program_Type program;
        float sdf_alpha, show_volumetric, mask_rgb, mask_a;
    };
    using P = Program_Type;
    // The same holdout mode gives different results by capture type: the key layer uses L2 with
    // shape alpha 0, the full render L0 with alpha 1. The shadow row draws its shapes even under
    // Ignore. Limit 20 selects the plain programs and limit 50 the ones ending in _50. In the
    // shape layers the volume is hidden, and the masking mode decides the two mask factors: 1 and
    // 1 for Mask_RGBA, 1 and 0 for Mask_RGB, 0 and 0 without masking.
    const Case cases[] = {
        {T::Render_Key, Shape_Rendering_Mode::Holdout, Shape_Masking_Mode::No_masking, 20, P::Raytrace_Raymarch_SDF_L2,
         0, 1, 1, 0},
        {T::Render_All, Shape_Rendering_Mode::Holdout, Shape_Masking_Mode::No_masking, 20, P::Raytrace_Raymarch_SDF_L0,
         1, 1, 1, 0},
        {T::Render_Combined, Shape_Rendering_Mode::Regular_unlit, Shape_Masking_Mode::No_masking, 20,
         P::Raytrace_Raymarch_SDF_L1, 1, 1, 1, 0},
        {T::Shapes_Shadow, Shape_Rendering_Mode::Ignore, Shape_Masking_Mode::No_masking, 50,
         P::Raytrace_Raymarch_SDF_L3_50, 1, 0, 0, 0},
        {T::Shapes_Combined, Shape_Rendering_Mode::Regular_lit, Shape_Masking_Mode::Mask_RGBA, 20,
         P::Raytrace_Raymarch_SDF_L0, 1, 0, 1, 1},
        {T::Shapes_Key, Shape_Rendering_Mode::Regular_black, Shape_Masking_Mode::Mask_RGB, 50,
         P::Raytrace_Raymarch_SDF_L0_50, 1, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        s.render.shapes_rendering = uint8_t(c.mode);
        s.render.shapes_masking = uint8_t(c.masking);
        s.shape_limit = c.shape_limit;
        render(c.type);
        EXPECT_EQ(rec.sdf, std::vector<Program_Type>{c.program});
        EXPECT_EQ(rec.volume.sdf_alpha, c.sdf_alpha);
        EXPECT_EQ(rec.volume.show_volumetric, c.show_volumetric);
        EXPECT_EQ(rec.volume.volumetric_mask_rgb, c.mask_rgb);
        EXPECT_EQ(rec.volume.volumetric_mask_a, c.mask_a);
    }
    // A mesh in the emissive layer is black and unlit; the shadow layer's is white.
    s.render_chain.has_mesh = s.render_chain.render_as_polygons = true;
    s.render_chain.render_albedo = {0.2f, 0.4f, 0.6f};
    s.render.shapes_rendering = uint8_t(Shape_Rendering_Mode::Regular_lit);
    render(T::Render_Emissive);
    ASSERT_TRUE(rec.geometry);
    EXPECT_EQ(rec.geometry_args.render_albedo, (std::array<float, 3>{0, 0, 0}));
    EXPECT_FALSE(rec.geometry_args.lighting);
    EXPECT_TRUE(rec.volume.blend_opaque_particles);
    render(T::Shapes_Shadow);
    EXPECT_EQ(rec.geometry_args.render_albedo, (std::array<float, 3>{1, 1, 1}));
    EXPECT_TRUE(rec.geometry_args.force_volumetric_shading);
    render(T::Render_Combined);
    EXPECT_EQ(rec.geometry_args.render_albedo, (std::array<float, 3>{0.2f, 0.4f, 0.6f}));
    EXPECT_FALSE(rec.geometry_args.force_volumetric_shading) << "regular lit";
}

// Compares the two translucent paths. Hybrid mode draws the particles into their own texture and
// merges them into the image in two steps, while particles mode draws them directly into the
// image.
TEST_F(Render_Image_Test, TranslucentParticlesWithAndWithoutSoit) {
    Simulation_Settings_Block& s = ctx().settings;
    s.render_chain.main_rendering_mode = Main_Rendering_Mode::Hybrid_Experimental;
    s.render_chain.part_blend_type = Particle_Blend_Type::Translucent_Oldest_First;
    render(T::Render_All);
    // The record keeps the last raymarch, so this is the program of the rendering march and not of
    // the pre-pass.
    EXPECT_EQ(rec.volume.program, Program_Type::Raytrace_Raymarch_LW_Combustion_SOIT);
    EXPECT_EQ(rec.volume_rendering, (std::vector<bool>{false, true})) << "the SOIT pre-pass, then the volume";
    EXPECT_TRUE(rec.volume.volume_and_particles);
    EXPECT_EQ(ctx().lowres_soit_cooldown, 10);
    EXPECT_EQ(rec.particles, (std::vector<std::string>{"translucent Render_Particles 0 soit capture",
                                                       "merge raytracer Render_Flipbook 1",
                                                       "merge background Render_Flipbook 1"}));
    s.render_chain.main_rendering_mode = Main_Rendering_Mode::Particles_Experimental;
    render(T::Render_Key);
    EXPECT_EQ(rec.volume.program, Program_Type::Raytrace_Raymarch_Combustion);
    EXPECT_EQ(rec.volume_rendering, (std::vector<bool>{true}));
    // Without SOIT there is a single raymarch and no merge: the particles go straight to slot 1 of
    // the output, where the volume was rendered.
    EXPECT_EQ(rec.particles, (std::vector<std::string>{"translucent Render_Flipbook 1 capture"}));
}

// A NaN in the camera position has to stop the job before its first pass. The lighting count is
// checked as well as the raymarch count because lighting is computed earlier.
TEST_F(Render_Image_Test, NonFiniteCameraRendersNothing) {
    ctx().settings.shading.cam_pos = {NAN, 0, 0};
    render(T::Render_Key);
    EXPECT_EQ(rec.lighting_calls, 0);
    EXPECT_EQ(rec.volume_calls, 0);
}

// [SECTION] Motion-vector borders

using Image = std::vector<std::array<float, 4>>;

// The value as a 16-bit float texture would give it back. References built from uploaded numbers
// need the same rounding to be compared closely.
float half_round(float v) { return base::f16_to_f32(base::f32_to_f16(v)); }

// Reads one texel as a signed motion. Coordinates are clamped to 1 and not to 0, so column 0 and
// row 0 are never read: in an image 8 wide, x = -2 becomes 1 and x = 9 becomes 7.
std::array<float, 4> decode(const Image& im, int w, int h, int x, int y) {
    x = std::clamp(x, 1, w - 1), y = std::clamp(y, 1, h - 1);
    std::array<float, 4> t = im[size_t(y * w + x)];
    // An untouched texel is all zeros, which would decode to a motion of -1 on each axis. It is
    // read as no motion with weight 0 instead.
    if (t == std::array<float, 4>{0, 0, 0, 0}) t = {0.5f, 0.5f, 0.5f, 0.0f};
    return {(t[0] - 0.5f) * 2, (t[1] - 0.5f) * 2, (t[2] - 0.5f) * 2, t[3]};
}

// One growth pass. Each pixel looks at a square window and moves towards the coverage-weighted
// average motion the less of the window is covered. With full coverage k is 0 and the pixel keeps
// its own motion; with 1 of 25 texels covered, covered is 0.04 and k is almost 1, so it takes the
// average.
Image expand_reference(const Image& in, int w, int h, float outer) {
    Image out(in.size());
    // An outer radius of 0.6 gives int(1.8 + 0.5) = 2, which is a window of 5 x 5.
    const int R = int(3 * outer + 0.5f);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            double sum[3]{}, count = 0, full = 0;
            for (int j = -R; j <= R; j++)
                for (int i = -R; i <= R; i++) {
                    const auto t = decode(in, w, h, x + i, y + j);
                    for (int c = 0; c < 3; c++) sum[c] += t[size_t(c)] * t[3];
                    count += t[3];
                    // Counts clamped positions outside the image too, so the divisor is the same
                    // for border pixels as for inner ones.
                    full += 1;
                }
            const auto own = decode(in, w, h, x, y);
            const double covered = count / full, k = 1 - std::pow(covered, 4.0);
            auto& o = out[size_t(y * w + x)];
            for (int c = 0; c < 3; c++) {
                // A window without coverage has no average, and dividing by its count of 0 would
                // give NaN. The pixel keeps its own motion of zero and alpha 0, so the next pass
                // again gives it no weight.
                const double avg = count > 0 ? sum[c] / count : own[size_t(c)];
                o[size_t(c)] = float((own[size_t(c)] + (avg - own[size_t(c)]) * k) * 0.5 + 0.5);
            }
            // The fourth root lifts thin coverage quickly: 0.04 becomes about 0.45. Pixels reached
            // in one pass therefore carry real weight in the next.
            o[3] = float(std::pow(covered, 0.25));
        }
    return out;
}

// Final smoothing with a separable window. It ignores coverage when weighting and makes the result
// opaque.
Image smooth_reference(const Image& in, int w, int h, float inner) {
    Image out(in.size());
    const int R = int(3 * inner + 0.5f);
    const float edge = 3 * inner + 1;
    // A smoothstep that falls from 1 at the centre to 0 at edge. For an inner radius of 0.4, R is
    // 1 and edge is 2.2, so a direct neighbour weighs about 0.57 and a diagonal one about 0.32.
    // Since edge lies beyond R, the outermost taps still count.
    auto weight = [&](int d) {
        const float t = std::clamp((float(d) - edge) / (0.0f - edge), 0.0f, 1.0f);
        return t * t * (3 - 2 * t);
    };
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            double sum[3]{}, total = 0;
            for (int j = -R; j <= R; j++)
                for (int i = -R; i <= R; i++) {
                    const double wgt = weight(std::abs(i)) * weight(std::abs(j));
                    const auto t = decode(in, w, h, x + i, y + j);
                    for (int c = 0; c < 3; c++) sum[c] += wgt * t[size_t(c)];
                    total += wgt;
                }
            auto& o = out[size_t(y * w + x)];
            for (int c = 0; c < 3; c++) o[size_t(c)] = float(sum[c] / total * 0.5 + 0.5);
            o[3] = 1.0f;
        }
    return out;
}

TEST_F(Render_Image_Test, MotionVectorBordersGrowIntoUncoveredPixels) {
    ctx().settings.render.outer_blur_radius = 0.6f; // a 5 x 5 window
    ctx().settings.render.inner_blur_radius = 0.4f;
    Image in(64, std::array<float, 4>{0, 0, 0, 0});
    // Covers columns 1 to 3 and rows 2 to 5. Red grows with x from 0.6 to 0.8 and green falls with
    // y from 0.4 to 0.25, so swapped axes or a flipped sign would show.
    for (int y = 2; y < 6; y++)
        for (int x = 1; x < 4; x++) in[size_t(y * 8 + x)] = {0.5f + 0.1f * float(x), 0.5f - 0.05f * float(y), 0.5f, 1.0f};
    const Texture_Swap_Chain& chain = ctx().textures[size_t(N::Render_Flipbook)];
    glTextureSubImage2D(GLuint(get_texture_chain_handle(chain, 1)), 0, 0, 0, 8, 8, GL_RGBA, GL_FLOAT, in.data());
    do_expand_borders(ctx(), N::Render_Flipbook, {8, 8});

    Image want = in;
    // Four passes with a reach of 2 pixels can carry motion 8 pixels, enough to get from column 3
    // to the right edge. The rounding after each pass copies what storing the intermediate image
    // in half floats does, since the error would otherwise add up against the GPU result.
    for (int pass = 0; pass < 4; pass++) {
        want = expand_reference(want, 8, 8, 0.6f);
        for (auto& t : want)
            for (float& c : t) c = base::f16_to_f32(base::f32_to_f16(c));
    }
    want = smooth_reference(want, 8, 8, 0.4f);
    glMemoryBarrier(GL_TEXTURE_UPDATE_BARRIER_BIT);
    Image got(64);
    glGetTextureImage(GLuint(get_texture_chain_handle(chain, 2)), 0, GL_RGBA, GL_FLOAT, GLsizei(64 * 16), got.data());
    for (size_t i = 0; i < got.size(); i++)
        for (int c = 0; c < 4; c++)
            ASSERT_NEAR(got[i][size_t(c)], want[i][size_t(c)], 4e-3f) << "pixel " << i << " channel " << c;
    // The uncovered right half took on motion from the covered block.
    EXPECT_GT(got[size_t(4 * 8 + 5)][0], 0.55f);
}

// [SECTION] Capture lighting

class Capture_Lighting_Test : public Render_Image_Test {
protected:
    void SetUp() override {
        Render_Image_Test::SetUp();
        if (HasFatalFailure()) return;
        Simulation_Settings_Block& s = ctx().settings;
        s.num_voxels = {33, 33, 33};
        s.upscaling = Upscaler_Setting::None;
        // Has to come after the voxel count and the upscaling are set, and before the field is
        // filled, because it sizes the textures from them.
        resize_volume_textures(ctx());
        do_set_value(ctx(), N::Advection, 1, 0.0f);
        s.lighting = {};
        s.lighting.mopf_octaves = 1;
        // A value other than 1, so that the capture's change to full resolution and the return to
        // 2 can both be seen.
        s.render_chain.lighting_quality_multiplier = 2;
        // Up is world z and forward is world y, so camera space and world space give different
        // light directions in the six-point cases.
        s.shading.cam_r = {2, 0, 0};
        s.shading.cam_u = {0, 0, 1};
        s.shading.cam_f = {0, 1, 0};
        texture_change_size(ctx().textures, N::Render_Flipbook_Lightdir, 8, 8, 0, MV_HERE);
    }
    // Slot k + 1 holds red = values[k] + 0.01 x (x + 8 y).
    void fill_renders(std::array<float, 6> values) {
        const Texture_Swap_Chain& c = ctx().textures[size_t(N::Render_Flipbook_Lightdir)];
        for (int k = 0; k < 6; k++) {
            std::vector<float> px(8 * 8 * 4, 0.0f);
            for (int i = 0; i < 64; i++) px[size_t(i * 4)] = values[size_t(k)] + 0.01f * float(i);
            glTextureSubImage2D(GLuint(get_texture_chain_handle(c, k + 1)), 0, 0, 0, 8, 8, GL_RGBA, GL_FLOAT, px.data());
        }
    }
    // Slot 0 receives the assembled image. The index is x + 8 y, so 37 is the pixel at x = 5, y =
    // 4.
    std::array<float, 4> assembled(int i) {
        glMemoryBarrier(GL_TEXTURE_UPDATE_BARRIER_BIT);
        std::vector<float> px(8 * 8 * 4);
        glGetTextureImage(GLuint(get_texture_chain_handle(ctx().textures[size_t(N::Render_Flipbook_Lightdir)], 0)), 0,
                          GL_RGBA, GL_FLOAT, GLsizei(px.size() * 4), px.data());
        return {px[size_t(i * 4)], px[size_t(i * 4 + 1)], px[size_t(i * 4 + 2)], px[size_t(i * 4 + 3)]};
    }
    void capture(bool normal, int32_t part) {
        rec = {};
        do_capture_lighting(ctx(), N::Render_Flipbook_Lightdir, {8, 8}, {8, 8}, {0.5f, 0.5f}, normal, part);
    }
    // The last light direction and shadowing the lighting program was given.
    std::pair<Vec3, float> last_light() {
        const GLuint program = GLuint(ctx().programs[size_t(Program_Type::Lighting_Simple)].handle);
        Vec3 d{};
        float s = 0;
        glGetUniformfv(program, glGetUniformLocation(program, "dir"), d.data());
        glGetUniformfv(program, glGetUniformLocation(program, "shadowing_intensity"), &s);
        return {d, s};
    }
};

// Recomputes the normal map on the CPU from the six prepared renders, with and without
// normalization, and checks the lighting state around the capture.
TEST_F(Capture_Lighting_Test, NormalMapFromSixDirections) {
    Simulation_Settings_Block& s = ctx().settings;
    s.render.normal_global_att_pc = 40;
    s.render.normal_intensity = 80;
    const Shading_Uniforms before = s.shading;
    const std::array<float, 6> v{1.2f, 0.3f, 0.8f, 0.1f, 0.6f, 0.05f};
    for (bool normalize : {false, true}) {
        SCOPED_TRACE(normalize);
        s.render.normal_normalize = normalize;
        fill_renders(v);
        capture(true, 0);
        EXPECT_EQ(rec.volume_slots, (std::vector<int64_t>{1, 2, 3, 4, 5, 6}));
        EXPECT_EQ(rec.volume.program, Program_Type::Raytrace_Raymarch_Combustion);
        EXPECT_TRUE(rec.volume.six_points_background);
        EXPECT_EQ(rec.shading_at_volume.render_layer, 21);
        EXPECT_EQ(rec.multiplier_seen, 1) << "the capture's lighting is at full resolution";
        EXPECT_EQ(s.render_chain.lighting_quality_multiplier, 2);
        // Unlike after render_image, the whole record has to match here, show_bbox included.
        EXPECT_TRUE(s.shading == before);
        const auto [dir, shadowing] = last_light();
        EXPECT_EQ(dir, (Vec3{0, -1, 0})) << "the last direction is -forward";
        EXPECT_NEAR(shadowing, 0.4f, 1e-6f);
        for (int i : {0, 9, 37, 63}) {
            SCOPED_TRACE(i);
            float r[6];
            for (int k = 0; k < 6; k++) r[k] = half_round(v[size_t(k)] + 0.01f * float(i));
            // The brightest of the six renders scales the result, so dark pixels fade to the flat
            // normal. The sixth render enters here but not in the colour below.
            const float m = *std::max_element(r, r + 6);
            auto c = [](float x) { return std::clamp(0.5f * x, 0.0f, 1.0f); };
            // At pixel 0 this gives 0.5 + 0.6 - 0.15 = 0.95, 0.5 + 0.4 - 0.05 = 0.85 and 0.5 + 0.3
            // = 0.8. The maximum of 1.2 is clamped to 1, so t is 0.8 and the blend yields about
            // 0.86, 0.78 and 0.84.
            std::array<float, 3> col{0.5f + c(r[0]) - c(r[1]), 0.5f + c(r[2]) - c(r[3]), 0.5f + c(r[4])};
            const std::array<float, 3> flat{0.5f, 0.5f, 1.0f};
            const float t = std::clamp(m, 0.0f, 1.0f) * 0.8f;
            for (int k = 0; k < 3; k++) col[size_t(k)] = flat[size_t(k)] + (col[size_t(k)] - flat[size_t(k)]) * t;
            // Blue is rebuilt from red and green to give a unit normal. For pixel 0, nx = 0.72 and
            // ny = 0.56 leave a root of about 0.41 and a blue of about 0.705. The clamp keeps the
            // value under the root from going negative.
            if (normalize) {
                const float nx = 2 * col[0] - 1, ny = 2 * col[1] - 1;
                col[2] = 0.5f + 0.5f * std::sqrt(1 - std::clamp(nx * nx + ny * ny, 0.0f, 1.0f));
            }
            const auto got = assembled(i);
            for (int k = 0; k < 3; k++) EXPECT_NEAR(got[size_t(k)], col[size_t(k)], 2e-3f) << k;
            EXPECT_EQ(got[3], 1.0f);
        }
        // Six black renders: the flat normal.
        fill_renders({0, 0, 0, 0, 0, 0});
        const Texture_Swap_Chain& c = ctx().textures[size_t(N::Render_Flipbook_Lightdir)];
        // fill_renders adds its ramp even to zeros, up to 0.63 at the last pixel, so true black
        // needs a clear. The maximum is then 0 and the flat normal comes out in both modes.
        for (int k = 1; k <= 6; k++) glClearTexImage(GLuint(get_texture_chain_handle(c, k)), 0, GL_RGBA, GL_FLOAT, nullptr);
        capture(true, 0);
        const auto flat = assembled(20);
        EXPECT_NEAR(flat[0], 0.5f, 1e-3f);
        EXPECT_NEAR(flat[1], 0.5f, 1e-3f);
        EXPECT_NEAR(flat[2], 1.0f, 1e-3f);
    }
}

// Checks the density boost at three points: in the masking uniform while the capture raymarches,
// in the same uniform afterwards, and in the masked field that later jobs read.
TEST_F(Capture_Lighting_Test, TheBoostLastsForTheCapturesOwnRaymarchesOnly) {
    Simulation_Settings_Block& s = ctx().settings;
    s.render_values.masking = {};
    s.render_values.masking.show_simulation = 1;
    s.render_values.masking.border_mask_ramp = 1;
    s.shading.smoke_density_scale = 1.5f;
    // High enough that the clamp does not cut the density and hide the boost.
    s.shading.smoke_density_clamp = 1000;
    s.render.normal_density_boost = 30;
    s.render.six_points_density_boost = 70;
    const Program_Type plain = s.shape_limit != shape_limit_small ? Program_Type::Masking_50 : Program_Type::Masking;
    const GLuint masking = GLuint(ctx().programs[size_t(plain)].handle);
    auto scale = [&] {
        float v = 0;
        glGetUniformfv(masking, glGetUniformLocation(masking, "smoke_density_scale"), &v);
        return v;
    };
    // The displayed density at the domain's centre (slot 1 of Advection).
    const Texture_Swap_Chain& field = ctx().textures[size_t(N::Advection)];
    // Reads the whole field back and returns the first channel of the middle voxel. For 33 voxels
    // a side the index is (16 * 33 + 16) * 33 + 16 = 17968.
    auto centre_density = [&] {
        glMemoryBarrier(GL_TEXTURE_UPDATE_BARRIER_BIT);
        std::vector<float> v(size_t(field.size[0]) * field.size[1] * field.size[2] * 4);
        glGetTextureImage(GLuint(get_texture_chain_handle(field, 1)), 0, GL_RGBA, GL_FLOAT, GLsizei(v.size() * 4),
                          v.data());
        const size_t c = (size_t(field.size[2] / 2) * field.size[1] + field.size[1] / 2) * field.size[0] + field.size[0] / 2;
        return v[c * 4];
    };
    // do_mask derives slot 1 from the simulated density in slot 0, with the boost as its last
    // argument.
    do_set_value(ctx(), N::Advection, 0, 0.2f);
    do_mask(ctx(), float(s.loop.time_in_seconds), 0.0f);
    const float unboosted = centre_density();
    do_mask(ctx(), float(s.loop.time_in_seconds), 0.3f);
    // Without a visible difference here, the check after each capture would pass even if the
    // boosted field were left in place.
    ASSERT_GT(centre_density(), unboosted) << "the boost shows in the masked field";
    // Puts the field back before the captures, so each starts from the unboosted state it must
    // also leave.
    do_mask(ctx(), float(s.loop.time_in_seconds), 0.0f);

    struct Row {
        bool normal;
        int32_t part;
        float boosted;
    };
    // The settings are percentages: 30 adds 0.3 to the scale of 1.5 and 70 adds 0.7. Different
    // amounts show that each kind of capture uses its own setting.
    for (const Row& r : {Row{true, 0, 1.5f + 0.3f}, Row{false, 1, 1.5f + 0.7f}}) {
        SCOPED_TRACE(r.normal ? "normal map" : "six-point");
        capture(r.normal, r.part);
        EXPECT_NEAR(rec.mask_scale_at_volume, r.boosted, 1e-6f) << "the capture raymarches the boosted field";
        // The uniform and the field are checked separately, since restoring the number alone would
        // still leave the boosted density in the texture.
        EXPECT_NEAR(scale(), 1.5f, 1e-6f);
        EXPECT_NEAR(centre_density(), unboosted, 1e-6f) << "later render jobs see the field as simulated";
    }
}

// Each part renders three of the six directions and packs them into one image. The cases vary the
// part, the space of the directions and whether shadowing is set per direction.
TEST_F(Capture_Lighting_Test, SixPointPartsRenderAndPackTheirOwnDirections) {
    Simulation_Settings_Block& s = ctx().settings;
    Render_Node_Values& r = s.render;
    // Whites and blacks 0, gamma 0 and this exposure leave a value as it is.
    r.six_points_exposure = -0.009f / 0.971f;
    // Three different percentages, so the shadowing of the last light tells which one was used:
    // 0.3 is the common value, 0.7 belongs to up and 0.9 to back.
    r.six_points_global_att_pc = 30;
    r.six_points_global_att_pc_up = 70;
    r.six_points_global_att_pc_bk = 90;
    const std::array<float, 6> v{0.11f, 0.22f, 0.33f, 0.44f, 0.55f, 0.66f};
    struct Case {
        int32_t part;
        bool world, per_direction;
        std::vector<int64_t> slots;
        int32_t layer;
        Vec3 last_dir;
        float shadowing;
        std::array<int, 3> packed; // which renders land in r, g, b
    };
    // Part 0 fills slots 1 to 3 and part 1 slots 4 to 6. The last light of part 0 is the camera's
    // up axis in camera space but (0, 1, 0) in world space, and with per-direction values the
    // shadowing follows that direction.
    const Case cases[] = {
        {0, false, false, {1, 2, 3}, 23, {0, 0, 1}, 0.3f, {0, 1, 2}},
        {0, true, true, {1, 2, 3}, 23, {0, 1, 0}, 0.7f, {0, 1, 2}},
        {1, true, true, {4, 5, 6}, 24, {0, 0, -1}, 0.9f, {3, 4, 5}},
        {3, false, false, {4, 5, 6}, 24, {0, -1, 0}, 0.3f, {3, 4, 5}}, // part taken modulo 2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "part " << c.part << " world " << c.world);
        r.six_points_world_space = c.world;
        r.six_points_per_direction_params = c.per_direction;
        fill_renders(v);
        capture(false, c.part);
        EXPECT_EQ(rec.volume_slots, c.slots);
        EXPECT_EQ(rec.shading_at_volume.render_layer, c.layer);
        const auto [dir, shadowing] = last_light();
        for (int k = 0; k < 3; k++) EXPECT_NEAR(dir[size_t(k)], c.last_dir[size_t(k)], 1e-6f);
        EXPECT_NEAR(shadowing, c.shadowing, 1e-6f);
        const auto got = assembled(5);
        // Pixel 5 adds 0.05 from the ramp, so for part 1 red should be 0.44 + 0.05 = 0.49.
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(got[size_t(k)], half_round(v[size_t(c.packed[size_t(k)])] + 0.05f), 3e-3f) << k;
    }
}

} // namespace
} // namespace renderer_test
