// The display copy of the field on the GL harness: what each setting of the
// masking pass does to a small volume, and that the simulation state in
// slot 0 never changes.

#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <cmath>
#include <functional>

#include "base/half.h"
#include "simulator/shader_codes.h"
#include "simulator/masking.h"
#include "simulator/shader.h"
#include "simulator/simulator_run_parts.h"
#include "simulator_gl_fixture.h"
#include "volume_support.h"

namespace {

using namespace simulator;
using namespace simulator_test;

using Masking = Simulator_Gl_Test;

// Texels along each side of the cubic test volume. The checks below use fixed texel coordinates up
// to 27, so a smaller volume than 28 would read outside the buffers.
constexpr int32_t n = volume_n;

// Scope guard for the shared context: the constructor copies five groups of settings, the
// destructor writes them back. It must be built before plain_display changes them. Other things
// the tests change, such as ops_masks, program_variants and the balanced limits, are not held
// here.
struct Keep_Settings {
    Simulator_Context& c;
    Render_Values render;
    Shading_Uniforms shading;
    Render_Chain_Settings chain;
    Upscaler_Setting upscaling;
    Step_Requests requests;
    explicit Keep_Settings(Simulator_Context& c)
        : c(c), render(c.settings.render_values), shading(c.settings.shading), chain(c.settings.render_chain),
          upscaling(c.settings.upscaling), requests(c.settings.requests) {}
    // Runs on a fatal assertion's early return as well. The upscaling setting goes back before the
    // resize, so that the textures are rebuilt for the restored setting and not for the one the
    // test used.
    ~Keep_Settings() {
        c.settings.render_values = render;
        c.settings.shading = shading;
        c.settings.render_chain = chain;
        c.settings.upscaling = upscaling;
        c.settings.requests = requests;
        resize_volume_textures(c);
    }
};

// Everything shown as simulated: no post-process, no walls, unit scales.
void plain_display(Simulator_Context& c) {
    // Grid size and upscaling are set before resize_volume_textures, which works from the
    // settings. The tests then treat slots of the simulation grid as n texels a side.
    c.settings.num_voxels = {n + 1, n + 1, n + 1};
    c.settings.upscaling = Upscaler_Setting::None;
    resize_volume_textures(c);
    c.settings.ops_masks.clear();
    c.settings.shape_limit = shape_limit_small;
    c.settings.mode_shading.timestep = 60;
    c.settings.show_field = 0;
    c.settings.render_chain.simulation_mode = Simulation_Mode::Combustion;
    Masking_Values& m = c.settings.render_values.masking;
    // Starts from the defaults, so nothing one case set (modulations, walls, post-process) reaches
    // the next; the two values after it are then put on top.
    m = {};
    m.show_simulation = 1;
    m.border_mask_ramp = 1;
    Shading_Uniforms& s = c.settings.shading;
    s.smoke_density_scale = s.fuel_density_scale = s.flames_density_scale = 1;
    s.smoke_density_min = s.fuel_density_min = s.flames_density_min = 0;
    s.smoke_density_clamp = 1000;
    // Zeroes the slots of the velocity texture, which undoes the 3.0 that a motion blur case
    // leaves in slot 0. It comes after the resize, so length belongs to the current texture.
    s.element_fuel_level = s.element_flames_level = 1;
    for (int64_t k = 0; k < c.textures[size_t(Texture_Name::Velocity)].length; k++)
        do_set_value(c, Texture_Name::Velocity, k, 0.0f);
}

// Reads one slot back as four floats per texel. The caller must pass the texel count of that very
// texture, since the buffer is sized from it: n cubed for the simulation grid, the larger product
// for the upscaled one.
std::vector<float> read_slot(Simulator_Context& c, Texture_Name name, int64_t slot, size_t texels) {
    std::vector<float> v(texels * 4);
    get_texture_slot_data(c.textures[size_t(name)], slot, {reinterpret_cast<uint8_t*>(v.data()), v.size() * 4},
                          Texture_Format::RGBA, Texture_Type::Float);
    return v;
}

// The first factor is widened so the product is computed as size_t and not in 32 bits.
const size_t texels = size_t(n) * n * n;

// Samples f at each integer texel coordinate into an upload buffer. texel() gives the offset of a
// texel's first float, and its four channels follow one another from there.
std::vector<float> field(const std::function<std::array<float, 4>(int32_t, int32_t, int32_t)>& f) {
    std::vector<float> v(texels * 4);
    for (int32_t z = 0; z < n; z++)
        for (int32_t y = 0; y < n; y++)
            for (int32_t x = 0; x < n; x++) {
                const auto t = f(x, y, z);
                for (int k = 0; k < 4; k++) v[texel(x, y, z) + k] = t[size_t(k)];
            }
    return v;
}

// Smoke, temperature, fuel, flames of a smooth bump (no zero anywhere).
std::array<float, 4> bump(int32_t x, int32_t y, int32_t z) {
    const float r2 = float((x - 15) * (x - 15) + (y - 12) * (y - 12) + (z - 17) * (z - 17));
    // At the centre (15, 12, 17) g is 1 and the texel is 1.1, 1200, 0.7, 0.75; far away it falls
    // towards 0.1, 300, 0.2, 0.05. The offsets keep each channel above zero, so an exact 0 in an
    // output comes from the pass and not from the input.
    const float g = std::exp(-r2 / 30.0f);
    return {0.1f + g, 300.0f + 900.0f * g, 0.2f + 0.5f * g, 0.05f + 0.7f * g};
}

std::array<float, 4> constant(int32_t, int32_t, int32_t) { return {0.6f, 500.0f, 0.3f, 0.4f}; }

// The frame's build of the masking program leaves out code the settings
// never reach; the general program must give the same copy bit for bit.
void expect_general_program_agrees(Simulator_Context& c, const std::vector<float>& built) {
    // Looks at the program the last do_mask left behind, so this helper has to follow directly on
    // the frame's own run, with no other masking run between.
    EXPECT_NE(c.programs[size_t(Program_Type::Masking)].variant_key, 0u) << "the frame's build did not run";
    // glGetUniformLocation returns -1 for a name that is not an active uniform, so 0 or more shows
    // that x_read is really used by the linked build.
    EXPECT_GE(glGetUniformLocation(GLuint(c.programs[size_t(Program_Type::Masking)].handle), "x_read"), 0)
        << "the build does not read the field as an image";
    // With variants off do_mask falls back to the general program, whose key is 0. This run
    // overwrites slot 1, so the caller must have read the build's result into `built` beforehand.
    // The flag is set again at once, for later runs.
    c.program_variants = false;
    do_mask(c, 0.0f, 0.0f);
    c.program_variants = true;
    EXPECT_EQ(c.programs[size_t(Program_Type::Masking)].variant_key, 0u);
    EXPECT_TRUE(read_slot(c, Texture_Name::Advection, 1, texels) == built) << "the general program differs";
}

// True for texels at least three away from each face, that is 3 to n - 4 on each axis. same_inside
// skips the rest, where a filter's reach could extend past the volume.
bool interior(int32_t x, int32_t y, int32_t z) { return x > 2 && y > 2 && z > 2 && x < n - 3 && y < n - 3 && z < n - 3; }

TEST_F(Masking, SettingsOfTheDisplayCopy) {
    Simulator_Context& c = ctx();
    Keep_Settings keep(c);
    using Check = std::function<void(const std::vector<float>& in, const std::vector<float>& out)>;
    // One row of the table: `input` fills the field, `set` changes settings on top of
    // plain_display, and `check` compares the copy with the input as the texture can hold it.
    struct Case {
        const char* what;
        std::array<float, 4> (*input)(int32_t, int32_t, int32_t);
        std::function<void(Simulator_Context&)> set;
        Check check;
    };
    auto each = [](const std::function<void(int32_t, int32_t, int32_t, size_t)>& f) {
        for (int32_t z = 0; z < n; z++)
            for (int32_t y = 0; y < n; y++)
                for (int32_t x = 0; x < n; x++) f(x, y, z, texel(x, y, z));
    };
    // Makes a check that the copy equals the input within a tolerance. The tolerance is captured
    // by value because the parameter is gone once the outer call returns; `each` lives until the
    // test ends and can be held by reference.
    auto same_inside = [&](float tolerance) {
        return [&, tolerance](const std::vector<float>& in, const std::vector<float>& out) {
            double worst = 0;
            each([&](int32_t x, int32_t y, int32_t z, size_t i) {
                if (!interior(x, y, z)) return;
                // The error is relative for values above 1 and absolute below. With a tolerance of
                // 2e-3 the temperature 500 may be off by just under 1, the smoke 0.6 by just under
                // 0.002.
                for (int k = 0; k < 4; k++)
                    worst = std::max(worst, std::abs(double(out[i + k] - in[i + k])) / std::max(1.0f, std::abs(in[i + k])));
            });
            EXPECT_LT(worst, tolerance);
        };
    };
    // Makes a setter that gives the four channels the same blur style. The cases use 1 for box, 2
    // for gaussian and 3 for maximum.
    auto motion_blur = [](uint8_t style) {
        return [style](Simulator_Context& c) {
            Masking_Values& m = c.settings.render_values.masking;
            m.volume_post_process = 1;
            m.motionblur_intensity = 1;
            m.smoke_mb_style = m.temperature_mb_style = m.fuel_mb_style = m.flames_mb_style = style;
            // plain_display left the velocity at zero, so motion is written here to give the blur
            // something to follow. Whatever the direction, blurring a constant field must return
            // the constant.
            do_set_value(c, Texture_Name::Velocity, 0, 3.0f);
        };
    };
    const Case cases[] = {
        {"nothing set: a copy", bump, [](Simulator_Context&) {},
         [&](const std::vector<float>& in, const std::vector<float>& out) {
             each([&](int32_t, int32_t, int32_t, size_t i) {
                 // Exact equality, no tolerance. A failed ASSERT returns from this inner lambda
                 // only, so the loop goes on with the next texel.
                 for (int k = 0; k < 4; k++) ASSERT_EQ(out[i + k], in[i + k]);
             });
         }},
        {"simulation hidden: only temperature stays", bump,
         [](Simulator_Context& c) { c.settings.render_values.masking.show_simulation = 0; },
         [&](const std::vector<float>& in, const std::vector<float>& out) {
             each([&](int32_t, int32_t, int32_t, size_t i) {
                 ASSERT_EQ(out[i + 0], 0.0f);
                 ASSERT_EQ(out[i + 1], in[i + 1]);
                 ASSERT_EQ(out[i + 2], 0.0f);
                 ASSERT_EQ(out[i + 3], 0.0f);
             });
         }},
        {"box motion blur of a constant field", constant, motion_blur(1), same_inside(2e-3f)},
        {"gaussian motion blur of a constant field", constant, motion_blur(2), same_inside(2e-3f)},
        {"maximum motion blur of a constant field", constant, motion_blur(3), same_inside(2e-3f)},
        {"sharpening a constant field", constant,
         [](Simulator_Context& c) {
             Masking_Values& m = c.settings.render_values.masking;
             // A constant field has no differences between neighbours to strengthen, so inside the
             // volume sharpening must give the input back.
             m.volume_post_process = 2;
             m.sharpen_smoke_intensity = m.sharpen_temperature_intensity = 1;
             m.sharpen_fuel_intensity = m.sharpen_flames_intensity = 1;
         },
         same_inside(2e-3f)},
        {"dilation never lowers a value", bump,
         [](Simulator_Context& c) {
             Masking_Values& m = c.settings.render_values.masking;
             m.volume_post_process = 3;
             m.dilate_smoke = m.dilate_temperature = m.dilate_fuel = m.dilate_flames = 1;
             m.dilate_softness = 0.5f;
         },
         [&](const std::vector<float>& in, const std::vector<float>& out) {
             // The check against lowering alone would also pass for a plain copy; at least one
             // value must therefore rise by more than 1 percent.
             bool grew = false;
             each([&](int32_t, int32_t, int32_t, size_t i) {
                 for (int k = 0; k < 4; k++) {
                     ASSERT_GE(out[i + k], in[i + k]);
                     grew |= out[i + k] > in[i + k] * 1.01f;
                 }
             });
             EXPECT_TRUE(grew);
         }},
        {"a wall over the lower half of x masks all but temperature", bump,
         [](Simulator_Context& c) { c.settings.render_values.masking.x_minus_border = 0.5f; },
         [&](const std::vector<float>& in, const std::vector<float>& out) {
             each([&](int32_t x, int32_t, int32_t, size_t i) {
                 // Uses the texel's centre as a fraction of the width, to compare with the wall at
                 // 0.5. Smoke must be exactly 0 on the hidden side and untouched from x = 18 on;
                 // texels between the two are not checked for smoke.
                 const bool hidden = (x + 0.5f) / n < 0.5f;
                 ASSERT_EQ(out[i + 1], in[i + 1]);
                 if (hidden) {
                     ASSERT_EQ(out[i + 0], 0.0f);
                 }
                 if (x > 17) {
                     ASSERT_EQ(out[i + 0], in[i + 0]);
                 }
             });
         }},
        {"a constant modulation without mask blends by the target mask maximum", constant,
         [](Simulator_Context& c) {
             Masking_Values& m = c.settings.render_values.masking;
             m.modulation_count = 1;
             m.modulation_source_combustion[0] = 17; // Constant
             m.modulation_constant_amplitude[0] = 1;
             m.modulation_source_max[0] = 1;
             // Equal minimum and maximum make the modulated value 0.2 whatever the source
             // delivers, so the result depends only on the blend.
             m.modulation_min_intensity[0] = m.modulation_max_intensity[0] = 0.2f;
             m.modulation_target_combustion[0] = 0; // replace smoke
             m.modulation_target_mask_max[0] = 0.5f;
         },
         [&](const std::vector<float>& in, const std::vector<float>& out) {
             each([&](int32_t, int32_t, int32_t, size_t i) {
                 // The target mask maximum of 0.5 mixes old and new evenly: 0.5 * 0.6 + 0.5 * 0.2
                 // = 0.4.
                 ASSERT_NEAR(out[i + 0], 0.5f * in[i + 0] + 0.5f * 0.2f, 1e-3f);
                 ASSERT_EQ(out[i + 1], in[i + 1]);
             });
         }},
        {"coloured smoke ignores a modulation of temperature", constant,
         [](Simulator_Context& c) {
             c.settings.render_chain.simulation_mode = Simulation_Mode::Colored_Smoke;
             Masking_Values& m = c.settings.render_values.masking;
             m.modulation_count = 1;
             m.modulation_source_combustion[0] = 17;
             // If the modulation were applied it would replace the temperature 500 by 0 at full
             // strength, so the exact comparison below cannot miss it.
             m.modulation_min_intensity[0] = m.modulation_max_intensity[0] = 0.0f;
             m.modulation_target_combustion[0] = 1; // replace temperature
             m.modulation_target_mask_max[0] = 1;
         },
         [&](const std::vector<float>& in, const std::vector<float>& out) {
             each([&](int32_t, int32_t, int32_t, size_t i) {
                 for (int k = 0; k < 4; k++) ASSERT_EQ(out[i + k], in[i + k]);
             });
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Each case starts from the plain state; its own setter must come later, or this call
        // would wipe what it set.
        plain_display(c);
        const std::vector<float> in = field(k.input);
        upload_volume(c, Texture_Name::Advection, in);
        // Fills the output slot with a value no case expects. A pass that writes nothing then
        // fails the checks instead of passing on the previous case's copy.
        do_set_value(c, Texture_Name::Advection, 1, -1.0f);
        k.set(c);
        do_mask(c, 0.0f, 0.0f);
        const std::vector<float> state = read_slot(c, Texture_Name::Advection, 0, texels);
        const std::vector<float> out = read_slot(c, Texture_Name::Advection, 1, texels);
        std::vector<float> in_half(in.size());
        // The volume stores 16-bit floats, so the exact comparisons need the input after the same
        // rounding. 0.6, for instance, has no exact half; the nearest is about 0.6001.
        for (size_t i = 0; i < in.size(); i++) in_half[i] = base::f16_to_f32(base::f32_to_f16(in[i]));
        EXPECT_TRUE(state == in_half) << "slot 0 is the simulation state";
        k.check(in_half, out);
        // Comes last because it overwrites slot 1; state and out have been read by then.
        expect_general_program_agrees(c, out);
    }
}

// Layer `layer` of the curve table := the identity, entry k = k / 255.
void identity_curve(Simulator_Context& c, int32_t layer) {
    // Entry 0 is 0, entry 128 about 0.502, entry 255 is 1, so a curve lookup returns roughly its
    // own argument and the expected values can be worked out by hand.
    std::vector<float> values(256);
    for (int k = 0; k < 256; k++) values[size_t(k)] = float(k) / 255.0f;
    // The layer is passed as the y offset with a height of 1, so one row of 256 entries is
    // replaced and the other layers stay as they were.
    glTextureSubImage2D(GLuint(c.textures[size_t(Texture_Name::Curve_Array_Texture)].current_handle), 0, 0, layer, 256,
                        1, GL_RED, GL_FLOAT, values.data());
}

TEST_F(Masking, ModulationByHeightInsideAMaskShape) {
    Simulator_Context& c = ctx();
    Keep_Settings keep(c);
    plain_display(c);
    identity_curve(c, 0); // value curve of modulation 0
    identity_curve(c, 1); // its mask curve
    DistanceOp ball{};
    // Previous and current rotation, position and scale are set alike, so the shape does not move
    // between frames.
    ball.rot[3] = ball.previous_rot[3] = 1;
    for (int k = 0; k < 3; k++) ball.pos[k] = ball.previous_pos[k] = 15;
    ball.scale = ball.previous_scale = 1;
    ball.type = int32_t(Emit_Type::Sphere);
    // With the centre at 15, a radius of 12 puts the surface at x = 27, the texel checked at the
    // end of this test.
    ball.params[0] = 12;
    ball.references[0] = ball.references[1] = -1;
    ball.final_output = 1;
    c.settings.ops_masks = {ball};
    Masking_Values& m = c.settings.render_values.masking;
    // Matches the single shape placed in ops_masks above.
    m.mask_count = 1;
    m.modulation_count = 1;
    m.modulation_source_combustion[0] = 6; // Height
    m.modulation_source_max[0] = 1;
    m.modulation_max_intensity[0] = 1;
    m.modulation_target_combustion[0] = 0; // replace smoke
    m.modulation_mask_source[0] = 16;      // the mask shapes
    m.modulation_mask_max[0] = 1;
    m.modulation_target_mask_max[0] = 1;
    upload_volume(c, Texture_Name::Advection, field(constant));
    do_mask(c, 0.0f, 0.0f);
    const std::vector<float> out = read_slot(c, Texture_Name::Advection, 1, texels);
    expect_general_program_agrees(c, out);
    // Keep_Settings does not restore the shape list, so it is emptied here.
    c.settings.ops_masks.clear();
    // Ten voxels or more inside the ball the smoke is the height; outside it stays.
    for (int32_t z : {13, 15, 17})
        EXPECT_NEAR(out[texel(15, 15, z)], (z + 0.5f) / n, 2e-3f) << z;
    // The corner is about 26 texels from the centre, well beyond the radius of 12, so the mask is
    // 0 and the constant smoke remains.
    EXPECT_NEAR(out[texel(0, 0, 0)], 0.6f, 1e-3f);
    // Halfway through the ramp (the surface) the two mix evenly.
    const float h = (15 + 0.5f) / n;
    // The surface lies in the steep part of the ramp, where a small shift in distance changes the
    // mix, hence a tolerance ten times wider than inside the ball.
    EXPECT_NEAR(out[texel(27, 15, 15)], 0.5f * 0.6f + 0.5f * h, 2e-2f);
}

// The simulation grid's build runs in rows or balanced and reads the field
// as an image; the upscaled copy of the separately advected field, through
// the same program, must not pick up those reads. Each gives the general
// program's copy bit for bit.
TEST_F(Masking, GridBuildsAgreeWithTheGeneralProgram) {
    Simulator_Context& c = ctx();
    Keep_Settings keep(c);
    // These two limits are not covered by Keep_Settings; they are kept here and put back before
    // the general run of each case.
    const int32_t threads = c.balanced_threads;
    const int64_t smallest = c.balanced_min_invocations;
    struct Case {
        const char* what;
        bool balanced;
        bool upscaled;
    };
    // The order matters: the upscaled case follows the balanced one, so that the program has just
    // been used for image reads of the simulation grid.
    const Case cases[] = {
        {"rows", false, false},
        {"balanced", true, false},
        {"upscaled copy after the balanced build", true, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        plain_display(c);
        c.settings.upscaling = k.upscaled ? Upscaler_Setting::X2 : Upscaler_Setting::None;
        c.settings.requests.fast_upscaler = false;
        // plain_display sized the textures without upscaling, so they are resized for this case
        // before anything is uploaded or `up` is read.
        resize_volume_textures(c);
        upload_volume(c, Texture_Name::Advection, field(bump));
        const auto& up = c.textures[size_t(Texture_Name::Advection_Upscaled)].size;
        const size_t up_texels = size_t(up[0]) * up[1] * up[2];
        if (k.upscaled) {
            // Another field than the simulation grid's, so a read of the
            // wrong texture shows.
            std::vector<uint16_t> h(up_texels * 4);
            // Values run from 0.25 to about 1.24 and repeat every 97 floats. As 97 is not a
            // multiple of 4, the pattern shifts across the channels from one repeat to the next.
            for (size_t i = 0; i < h.size(); i++) h[i] = base::f32_to_f16(0.25f + float(i % 97) / 97.0f);
            set_texture_data(c.textures, Texture_Name::Advection_Upscaled, 0, up[0], up[1], up[2], h.data());
        }
        // Zero threads selects the build in rows. For the balanced one at least 3 threads are
        // asked for, and the minimum of 0 invocations below keeps the small grid from being ruled
        // out by its size.
        c.balanced_threads = k.balanced ? std::max(threads, 3) : 0;
        c.balanced_min_invocations = k.balanced ? 0 : smallest;
        do_mask(c, 0.0f, 0.0f);
        if (!k.upscaled) {
            // The uniform exists only in the balanced build, so its presence tells which shape
            // ran. With upscaling the check is skipped, since the same program also serves the
            // upscaled copy.
            EXPECT_EQ(c.programs[size_t(Program_Type::Masking)].uniforms.contains("balanced_invocations"), k.balanced)
                << "the build of the wrong shape ran";
        }
        // Both copies are read before the second do_mask, which writes to the same slots.
        const std::vector<float> built = read_slot(c, Texture_Name::Advection, 1, texels);
        const std::vector<float> built_up =
            k.upscaled ? read_slot(c, Texture_Name::Advection_Upscaled, 1, up_texels) : std::vector<float>{};
        c.program_variants = false;
        c.balanced_threads = threads;
        c.balanced_min_invocations = smallest;
        do_mask(c, 0.0f, 0.0f);
        c.program_variants = true;
        EXPECT_TRUE(read_slot(c, Texture_Name::Advection, 1, texels) == built) << "the copy differs";
        if (k.upscaled) {
            EXPECT_TRUE(read_slot(c, Texture_Name::Advection_Upscaled, 1, up_texels) == built_up)
                << "the upscaled copy differs";
        }
        // A texel well inside holds the bump, not 0.
        EXPECT_GT(built[texel(15, 12, 17)], 1.0f);
    }
}

TEST_F(Masking, UpscaledCopyOnlyWithUpscaling) {
    Simulator_Context& c = ctx();
    Keep_Settings keep(c);
    for (bool upscaled : {false, true}) {
        SCOPED_TRACE(upscaled ? "X2" : "none");
        plain_display(c);
        c.settings.upscaling = upscaled ? Upscaler_Setting::X2 : Upscaler_Setting::None;
        c.settings.requests.fast_upscaler = true;
        resize_volume_textures(c);
        upload_volume(c, Texture_Name::Advection, field(constant));
        const auto& up = c.textures[size_t(Texture_Name::Advection_Upscaled)].size;
        const size_t up_texels = size_t(up[0]) * up[1] * up[2];
        // Marks the output slot. Without upscaling the mark must survive the pass; with it the
        // constant must replace the mark.
        do_set_value(c, Texture_Name::Advection_Upscaled, 1, -1.0f);
        do_mask(c, 0.0f, 0.0f);
        const std::vector<float> out = read_slot(c, Texture_Name::Advection_Upscaled, 1, up_texels);
        if (!upscaled) {
            EXPECT_EQ(out[0], -1.0f);
            continue;
        }
        // Fatal on purpose: the index of the middle texel (n, n, n) below presumes a grid of 2n a
        // side.
        ASSERT_EQ(up[0], uint32_t(2 * n));
        // The middle of the upscaled grid holds the constant.
        const size_t mid = ((size_t(n) * up[1] + n) * up[0] + n) * 4;
        EXPECT_NEAR(out[mid + 0], 0.6f, 2e-3f);
        EXPECT_NEAR(out[mid + 1], 500.0f, 0.5f);
        // Without the fast upscaler the plain copy runs over the upscaled
        // field itself, in its own build: the general program's copy.
        c.settings.requests.fast_upscaler = false;
        // Sets both slots anew for each run, so the second cannot pass on the first one's result.
        // 0.375 is exact in 16 bits and differs from the 0.6 of the simulation grid, which would
        // reveal a copy of the wrong field.
        auto slow_copy = [&](bool builds) {
            c.program_variants = builds;
            do_set_value(c, Texture_Name::Advection_Upscaled, 0, 0.375f);
            do_set_value(c, Texture_Name::Advection_Upscaled, 1, -1.0f);
            do_mask(c, 0.0f, 0.0f);
            return read_slot(c, Texture_Name::Advection_Upscaled, 1, up_texels);
        };
        // The general program runs first, so the later call with builds leaves program_variants
        // switched on for the tests that follow.
        const std::vector<float> general = slow_copy(false);
        EXPECT_TRUE(slow_copy(true) == general) << "the build's copy of the upscaled field differs";
        // Ties the result to the known input, as agreement alone would not show that the field was
        // copied.
        EXPECT_NEAR(general[mid], 0.375f, 2e-3f);
    }
}

} // namespace
