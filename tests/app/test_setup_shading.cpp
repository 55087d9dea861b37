// The shading uniforms filled from the nodes, the project and the quality:
// one table of conversions, then the rules that span several fields.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "app/setup_shading.h"

namespace {

using simulator::Shading_Uniforms;

// One value of each source the uniforms are filled from, value-initialised so that a test changes
// just the fields it is about. The object must outlive the sources it hands out, since they point
// into it.
struct Inputs {
    graph::Node_Shading shading{};
    graph::Node_Scene scene{};
    graph::Node_Simulation simulation{};
    graph::Node_Capture capture{};
    app::Project_Settings project{};
    app::Render_Quality_Settings quality{};
    // Hands out pointers, not copies: a test can edit the nodes afterwards and the next fill sees
    // the edit. Fields not set here, such as the time and the export flag, keep their own
    // defaults.
    app::Shading_Sources sources() {
        app::Shading_Sources s;
        s.shading = &shading;
        s.scene = &scene;
        s.simulation = &simulation;
        s.capture = &capture;
        s.project = &project;
        s.quality = &quality;
        return s;
    }
};

// Starts from new uniforms on each call, so nothing carries over from an earlier fill. The tweak
// runs once the pointers are set and before the conversion, so it can redirect a source or raise a
// flag. A test about values kept between frames calls app::fill_shading_uniforms itself with
// uniforms it holds on to.
Shading_Uniforms fill(Inputs& in, std::function<void(app::Shading_Sources&)> tweak = {}) {
    Shading_Uniforms out;
    app::Shading_Sources s = in.sources();
    // The default argument is an empty std::function, and calling one throws.
    if (tweak) tweak(s);
    app::fill_shading_uniforms(out, s);
    return out;
}

// One conversion: a change to the inputs, the uniform to read back, and its value. The getter
// returns a double so that floats, integers, enums and flags share one comparison; a flag that is
// on reads as 1.
struct Row {
    const char* name;
    std::function<void(Inputs&)> set;
    std::function<double(const Shading_Uniforms&)> get;
    double expected;
};

// A percentage in a node becomes a factor in the uniforms, for example 250 gives 2.5, while a row
// called copied or unconverted expects the number as it was set. Remap ranges are split into
// separate minimum and maximum uniforms, index 0 being the minimum.
TEST(Setup_Shading, ConversionTable) {
    const Row rows[] = {
        {"smoke ramp copied", [](Inputs& i) { i.shading.smoke_G_ramp = 1.75; }, [](auto& u) { return u.smoke_G_ramp; }, 1.75},
        {"smoke remap range [1]", [](Inputs& i) { i.shading.smoke_remap_range.v[1] = 0.8; },
         [](auto& u) { return u.smoke_remap_max; }, 0.8},
        {"smoke remap by temperature range [0]", [](Inputs& i) { i.shading.smoke_remap_range_temp.v[0] = 300; },
         [](auto& u) { return u.smoke_remap_min_temp; }, 300},
        {"coloring source", [](Inputs& i) { i.shading.smoke_coloring_source = graph::Smoke_Coloring_Type::Exposed_Color_Gradient; },
         [](auto& u) { return u.smoke_coloring_source; }, 2},
        {"smoke density scale %", [](Inputs& i) { i.shading.smoke_density_scale = 250; },
         [](auto& u) { return u.smoke_density_scale; }, 2.5},
        {"smoke density clamp %", [](Inputs& i) { i.shading.smoke_density_clamp = 40; },
         [](auto& u) { return u.smoke_density_clamp; }, 0.4},
        {"flames alpha %", [](Inputs& i) { i.shading.flames_alpha = 80; }, [](auto& u) { return u.flames_alpha; }, 0.8},
        {"fuel density min %", [](Inputs& i) { i.shading.fuel_density_min = 5; }, [](auto& u) { return u.fuel_density_min; }, 0.05},
        {"fuel colour unconverted", [](Inputs& i) { i.shading.color_fuel.v[1] = 0.5; }, [](auto& u) { return u.color_fuel[1]; }, 0.5},
        {"flames ramp colour unconverted", [](Inputs& i) { i.shading.flames_Ramp_color.v[2] = 0.5; },
         [](auto& u) { return u.flames_Ramp_color[2]; }, 0.5},
        {"flames masking by density %", [](Inputs& i) { i.shading.flames_masking_by_density = 30; },
         [](auto& u) { return u.flames_masking_by_density; }, 0.3},
        {"blackbody scale %", [](Inputs& i) { i.shading.blackbody_scale = 120; }, [](auto& u) { return u.blackbody_scale; }, 1.2},
        {"flames coloring", [](Inputs& i) { i.shading.flames_coloring_source = graph::Flames_Coloring_Type::Color_Ramp; },
         [](auto& u) { return u.flames_coloring_source; }, 1},
        {"scattering from the simple-mode block", [](Inputs& i) { i.shading.remap_parameters.scattering_intensity = 60; },
         [](auto& u) { return u.scattering_intensity; }, 0.6},
        {"scattering from the advanced block",
         [](Inputs& i) {
             // Both blocks get a value, 70 and 10, so the result tells which one was read: 0.7 is
             // the advanced block, 0.1 would be the simple one.
             i.shading.adv_mode = true;
             i.shading.adv_parameters.scattering_intensity_ground = 70;
             i.shading.remap_parameters.scattering_intensity_ground = 10;
         },
         [](auto& u) { return u.scattering_intensity_ground; }, 0.7},
        {"fuel scattering always 0", [](Inputs& i) { i.shading.remap_parameters.fuel_scattering_intensity = 90; },
         [](auto& u) { return u.fuel_scattering_intensity; }, 0},
        {"ao emissive intensity",
         [](Inputs& i) {
             // The uniform is (1 - extinction) * intensity * emissive intensity, with both
             // percentages taken out by the factor 0.0001: 0.75 * 80 * 50 * 0.0001 = 0.3.
             auto& p = i.shading.remap_parameters;
             p.ao_extinction.v[0] = 0.25;
             p.ao_intensity = 80;
             p.ao_intensity_em = 50;
         },
         [](auto& u) { return u.ao_intensity_em[0]; }, 0.75 * 80 * 50 * 0.0001},
        {"ao direct intensity, other component",
         [](Inputs& i) {
             // The same formula on component 2 with the direct-light intensity: 0.5 * 100 * 20 *
             // 0.0001 = 0.1. As 0.5 is its own complement, it is the row above that pins the 1 -
             // extinction.
             auto& p = i.shading.remap_parameters;
             p.ao_extinction.v[2] = 0.5;
             p.ao_intensity = 100;
             p.ao_intensity_dl = 20;
         },
         [](auto& u) { return u.ao_intensity_dl[2]; }, 0.5 * 100 * 20 * 0.0001},
        {"ao max attenuation %", [](Inputs& i) { i.shading.remap_parameters.ao_max_attenuation_dl = 65; },
         [](auto& u) { return u.ao_max_attenuation_dl; }, 0.65},
        {"masking intensity %", [](Inputs& i) { i.shading.masking_intensity = 45; }, [](auto& u) { return u.masking_intensity; }, 0.45},
        {"masking width copied", [](Inputs& i) { i.shading.masking_width = 3; }, [](auto& u) { return u.masking_width; }, 3},
        {"quality step length", [](Inputs& i) { i.quality.raymarch_step_len = 1.5; }, [](auto& u) { return u.raymarch_step_len; }, 1.5},
        {"quality tricubic shadows", [](Inputs& i) { i.quality.raymarch_tricubic_shadows = false; },
         [](auto& u) { return u.raymarch_tricubic_shadows; }, 0},
        {"accelerator from the project", [](Inputs& i) { i.project.accelerator = false; },
         [](auto& u) { return u.raymarch_accelerator; }, 0},
        {"rendering style", [](Inputs& i) { i.scene.rendering_style = graph::Rendering_Style(2); },
         [](auto& u) { return u.rendering_style; }, 2},
        {"translucency sharpen %", [](Inputs& i) { i.scene.translucency_sharpen = 20; },
         [](auto& u) { return u.translucency_sharpen; }, 0.2},
        {"swizzling", [](Inputs& i) { i.scene.channels_swizzling = graph::Swizzle_Components(5); },
         [](auto& u) { return u.channels_swizzling; }, 5},
        {"simulation mode", [](Inputs& i) { i.simulation.simulation_mode = graph::Simulation_Mode::Colored_Smoke; },
         [](auto& u) { return u.simulation_mode; }, 1},
        {"scaling with view upscale", [](Inputs& i) { i.simulation.upscaling = graph::Upscaler_Setting::X3; },
         [](auto& u) { return u.scaling; }, 1.0 / 3.0},
        {"no scaling without view upscale",
         [](Inputs& i) {
             // An upscaler of X4 would give 0.25; with the project's switch off the scaling stays
             // 1. The X3 row before it leaves the switch alone, so it relies on view_upscale being
             // on by default.
             i.simulation.upscaling = graph::Upscaler_Setting::X4;
             i.project.view_upscale = false;
         },
         [](auto& u) { return u.scaling; }, 1},
        {"bbox shown", [](Inputs& i) { i.project.show_bbox = true; }, [](auto& u) { return u.show_bbox; }, 1},
        {"show field", [](Inputs& i) { i.project.show_field = 3; }, [](auto& u) { return u.show_field; }, 3},
        {"view slice position %", [](Inputs& i) { i.project.view_slice_position = 25; },
         [](auto& u) { return u.view_slice_position; }, 0.25},
        {"view axis", [](Inputs& i) { i.project.view_axis = graph::View_Axis(2); }, [](auto& u) { return u.view_axis; }, 2},
        {"depth max", [](Inputs& i) { i.capture.depth_max = 42; }, [](auto& u) { return u.depth_max; }, 42},
        {"smoke range max %", [](Inputs& i) { i.capture.smoke_range_max_pc = 90; }, [](auto& u) { return u.smoke_range_max; }, 0.9},
        {"emissive multiplier %", [](Inputs& i) { i.capture.emissive_multiplier_pc = 150; },
         [](auto& u) { return u.emissive_multiplier; }, 1.5},
        {"derivative normal is a reciprocal percentage", [](Inputs& i) { i.capture.derivative_normal_med = 50; },
         [](auto& u) { return u.derivative_normal_med; }, 2.0},
        {"frame count", [](Inputs&) {}, [](auto& u) { return u.frame_count; }, 0},
        {"powder not filled", [](Inputs& i) { i.shading.remap_parameters.powder_intensity = 50; },
         [](auto& u) { return u.powder_intensity; }, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Inputs in;
        // These three are converted as 100 / value, so 100 gives a neutral 1. They are set before
        // the row's own change; set after it, they would overwrite the 50 of the reciprocal row,
        // which expects 2.
        in.capture.derivative_normal_low = in.capture.derivative_normal_med = in.capture.derivative_normal_high = 100;
        r.set(in);
        // The tolerance absorbs the rounding of values such as 0.8 or 1/3, which have no exact
        // binary form.
        EXPECT_NEAR(r.get(fill(in)), r.expected, 1e-6);
    }
}

// The colour channels are raised to the power 2.2, so 0.5 becomes about 0.218, and the alpha
// passes through. The dense slot has two possible sources: the single colour under Single_Color,
// the dense colour under Color_Ramp. The two have different values, so each check shows which one
// was taken.
TEST(Setup_Shading, SmokeColoursAreLinearised) {
    Inputs in;
    in.shading.color_thin_smoke = {{0.5, 0.25, 1.0, 0.5}};
    in.shading.color_single_smoke = {{0.5, 0.5, 0.5, 0.75}};
    in.shading.color_dense_smoke = {{0.1, 0.2, 0.3, 0.9}};
    in.shading.smoke_coloring_source = graph::Smoke_Coloring_Type::Single_Color;
    Shading_Uniforms u = fill(in);
    EXPECT_FLOAT_EQ(u.color_thin_smoke[0], float(std::pow(0.5, 2.2)));
    EXPECT_FLOAT_EQ(u.color_thin_smoke[1], float(std::pow(0.25, 2.2)));
    EXPECT_FLOAT_EQ(u.color_thin_smoke[3], 0.5f) << "alpha unchanged";
    EXPECT_FLOAT_EQ(u.color_dense_smoke[0], float(std::pow(0.5, 2.2))) << "single colour while source is 0";
    EXPECT_FLOAT_EQ(u.color_dense_smoke[3], 0.75f);
    // Nothing but the source changes between the two fills, so the dense alpha going from 0.75 to
    // 0.9 is due to it alone.
    in.shading.smoke_coloring_source = graph::Smoke_Coloring_Type::Color_Ramp;
    u = fill(in);
    EXPECT_FLOAT_EQ(u.color_dense_smoke[2], float(std::pow(0.3, 2.2)));
    EXPECT_FLOAT_EQ(u.color_dense_smoke[3], 0.9f);
}

// A level is 1 when its flag is set and the simulation is shown. The fuel flag is off from the
// start, which shows that the flags count while the simulation is visible.
TEST(Setup_Shading, ElementLevelsFollowShowSimulation) {
    Inputs in;
    in.shading.element_smoke_level = true;
    in.shading.element_flames_level = true;
    in.shading.element_fuel_level = false;
    Shading_Uniforms u = fill(in);
    EXPECT_EQ(u.element_smoke_level, 1.0f);
    EXPECT_EQ(u.element_flames_level, 1.0f);
    EXPECT_EQ(u.element_fuel_level, 0.0f);
    // The node's flags stay true here, so the zeros come from the project's switch.
    in.project.show_simulation = false;
    u = fill(in);
    EXPECT_EQ(u.element_smoke_level, 0.0f);
    EXPECT_EQ(u.element_flames_level, 0.0f);
}

// While inactive, the level and width are already set but must not show: the minimum is 10000 and
// the scale 1. Once active, the minimum is the level less half the width, 2 - 0.5 / 2 = 1.75, and
// the scale is the reciprocal of the width.
TEST(Setup_Shading, FlamesTranslucency) {
    Inputs in;
    in.shading.flames_translucency_level = 2.0;
    in.shading.flames_translucency_width = 0.5;
    Shading_Uniforms u = fill(in);
    EXPECT_EQ(u.translucency_min, 10000.0f);
    EXPECT_EQ(u.translucency_scale, 1.0f);
    in.shading.flames_translucency_active = true;
    u = fill(in);
    EXPECT_FLOAT_EQ(u.translucency_min, 1.75f);
    EXPECT_FLOAT_EQ(u.translucency_scale, 2.0f) << "the width sets the fade: 1 / 0.5";
    // A zero width or frequency never sends an infinity to the shaders.
    in.shading.flames_translucency_width = 0;
    // Converted as 100 / value, a zero here would divide by zero just like the zero width.
    // Finiteness is what the test fixes, not which finite value is used instead.
    in.capture.derivative_normal_high = 0;
    u = fill(in);
    EXPECT_TRUE(std::isfinite(u.translucency_scale));
    EXPECT_TRUE(std::isfinite(u.derivative_normal_high));
}

// The project keeps both debug views switched on, so it is the export flag that hides them. The
// quality is a matter of the pointer: the caller aims it at the project's export settings, and the
// fill reads whatever it points to.
TEST(Setup_Shading, ExportsHideTheDebugViewsAndUseTheirQuality) {
    Inputs in;
    in.project.show_bbox = true;
    in.project.show_field = 2;
    in.project.export_quality.raymarch_step_len = 0.125;
    Shading_Uniforms u = fill(in, [&](app::Shading_Sources& s) {
        s.exporting = true;
        s.quality = &in.project.export_quality;
    });
    EXPECT_FALSE(u.show_bbox);
    EXPECT_EQ(u.show_field, 0);
    EXPECT_EQ(u.raymarch_step_len, 0.125f);
}

// One set of uniforms is kept across the calls, because the parity is toggled from its previous
// value and skipped fields keep theirs. At 60 frames a second, 2.51 s is frame 150.6, which is cut
// to 150; rounding to the nearest would give 151.
TEST(Setup_Shading, FrameParityCameraAndMissingNodes) {
    Inputs in;
    Shading_Uniforms u;
    u.cam_pos = {1, 2, 3};
    u.frame_oddness = 0;
    app::Shading_Sources s = in.sources();
    s.time_in_seconds = 2.51;
    app::fill_shading_uniforms(u, s);
    EXPECT_EQ(u.frame_count, 150);
    EXPECT_EQ(u.frame_oddness, 1);
    EXPECT_EQ(u.cam_pos, (simulator::Shading_Vec3{1, 2, 3})) << "the camera set-up owns the camera";
    // The time has not moved, yet the parity goes back to 0: it counts fills, not simulated
    // frames.
    app::fill_shading_uniforms(u, s);
    EXPECT_EQ(u.frame_oddness, 0);

    // Without a Shading node its fields keep the previous frame's values.
    u.smoke_density_scale = 9.0f;
    // The 9 is written after the last fill that had a node, so it can survive only if the next
    // fill leaves the field alone.
    s.shading = nullptr;
    app::fill_shading_uniforms(u, s);
    EXPECT_EQ(u.smoke_density_scale, 9.0f);
}

} // namespace
