// The render block and the viewport and preview chains, run against a
// recording table of passes: each case fixes the settings and expects the
// exact sequence of passes with the arguments that decide the image.

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "base/context.h"
#include "renderer_gl_fixture.h"
#include "simulator/render_chain.h"

namespace renderer_test {
namespace {

using namespace simulator;
using graph::Capture_Type;
using graph::Draw_Mode;
using graph::Export_Channels_active;
using graph::Main_Rendering_Mode;
using graph::Particle_Blend_Type;
using graph::Simulation_Mode;

// The recording lambdas capture nothing, so their log has to live at namespace scope. It outlives
// a single test, which is why SetUp and the test loops empty it before the frame they want to look
// at.
std::vector<std::string> calls;

std::string tex(Texture_Name n) { return texture_name_text(n); }
std::string ref(Texture_Ref r) { return tex(r.name) + " " + std::to_string(r.slot); }

void record(const std::string& s) { calls.push_back(s); }

// Fills a pass table whose entries append one line of text to calls instead of drawing. Arguments
// left unnamed in a lambda, such as the Vec2 values and the time, are outside what the tests
// compare. Changing the wording of a line here breaks the expected strings further down, and also
// the search for "render=0" in the cooldown test.
Render_Passes recording_passes() {
    Render_Passes p;
    p.lighting_and_scattering = [](Simulator_Context&, const Lighting_Options& o) {
        // What is lit and how; the calls between its dispatches are yields.
        Lighting_Options lit = o;
        // Works on a copy, so the caller's options stay as they are. With both members null, a
        // frame that merely passes a callback for yielding is still logged as "lighting", while a
        // difference in another compared member gives "lighting with options".
        lit.between_passes = nullptr;
        lit.between_passes_data = nullptr;
        record(lit == Lighting_Options{} ? "lighting" : "lighting with options");
    };
    p.preraymarch_volume = [](Simulator_Context&) { record("preraymarch_volume"); };
    p.preraymarch_sdf = [](Simulator_Context&) { record("preraymarch_sdf"); };
    p.clear_texture = [](Simulator_Context&, Texture_Name t, int64_t s) {
        record("clear " + tex(t) + " " + std::to_string(s));
    };
    p.raymarch_skybox = [](Simulator_Context&, Texture_Name t, int64_t s, bool cb) {
        record("skybox " + tex(t) + " " + std::to_string(s) + " cb=" + std::to_string(cb));
    };
    p.raymarch_ground = [](Simulator_Context&, Texture_Name t, int64_t b, int64_t o, bool cb) {
        record("ground " + tex(t) + " " + std::to_string(b) + " " + std::to_string(o) + " cb=" + std::to_string(cb));
    };
    // The two floats are cut to int for the log, so 1.0 shows as 1 and a value such as 0.5 would
    // show as 0. The expected strings use whole numbers for this reason.
    p.raymarch_sdf = [](Simulator_Context&, Program_Type prog, Texture_Name t, int64_t b, int64_t o, float e, float s,
                        bool cb) {
        record(std::string("sdf ") + program_type_name(prog) + " " + tex(t) + " " + std::to_string(b) + " " +
               std::to_string(o) + " e=" + std::to_string(int(e)) + " s=" + std::to_string(int(s)) +
               " cb=" + std::to_string(cb));
    };
    // The cleared flag is passed by reference through the opaque passes of one frame. The value on
    // entry is logged first and the flag is set afterwards, so the first opaque pass logs
    // cleared=0 and the next one logs cleared=1. Setting it before the record would hide which
    // pass had to do the clear.
    p.render_opaque_particles = [](Simulator_Context&, const Particle_Pass_Args& a, bool& cleared) {
        record("opaque_particles shapes=" + ref(a.shapes) + " cleared=" + std::to_string(cleared));
        cleared = true;
    };
    p.render_vorticles = [](Simulator_Context&, bool& cleared) {
        record("vorticles cleared=" + std::to_string(cleared));
        cleared = true;
    };
    // The first albedo component is scaled by ten and cut to int, so 0.5 is logged as 5. That
    // keeps float formatting out of the expected text but shows just one decimal digit of one
    // channel.
    p.render_geometry = [](Simulator_Context&, const Geometry_Pass_Args& g, bool& cleared) {
        record("geometry albedo=" + std::to_string(int(g.render_albedo[0] * 10)) + " cleared=" + std::to_string(cleared));
        cleared = true;
    };
    // Logs the slots as background->output, then the switches as 0 or 1. render=0 marks the SOIT
    // pre-pass, which runs the same program as the real volume pass and differs from it in that
    // switch and, below high quality, in lowres.
    p.raymarch_volume = [](Simulator_Context&, const Raymarch_Volume_Args& v) {
        record(std::string("volume ") + program_type_name(v.program) + " " + tex(v.target) + " " +
               std::to_string(v.background_slot) + "->" + std::to_string(v.output_slot) +
               " opaque=" + std::to_string(v.blend_opaque_particles) + " cb=" + std::to_string(v.checkerboard) +
               " masking=" + std::to_string(v.show_masking) + " render=" + std::to_string(v.enable_rendering) +
               " lowres=" + std::to_string(v.lowres_soit) + " vp=" + std::to_string(v.volume_and_particles));
    };
    p.render_translucent_particles = [](Simulator_Context&, const Particle_Pass_Args& a) {
        record("translucent_particles " + ref(a.output) + " shapes=" + ref(a.shapes) + " soit=" +
               std::to_string(a.soit) + " lowres=" + std::to_string(a.low_resolution));
    };
    p.particles_merge = [](Simulator_Context&, bool with_raytracer, Texture_Name t, int64_t s) {
        record("merge " + std::string(with_raytracer ? "raytracer " : "background ") + tex(t) + " " + std::to_string(s));
    };
    p.bloom = [](Simulator_Context&, Texture_Name t, int64_t s) { record("bloom " + tex(t) + " " + std::to_string(s)); };
    p.raymarch_postprocess = [](Simulator_Context&, Texture_Ref src, Texture_Name dst, Vec2 size, Vec2) {
        record("postprocess " + ref(src) + " -> " + tex(dst) + " " + std::to_string(int(size[0])) + "x" +
               std::to_string(int(size[1])));
    };
    p.raymarch_sdf_postprocess = [](Simulator_Context&, Texture_Name t, int64_t a, int64_t b, Vec2, bool fxaa) {
        record("aa " + tex(t) + " " + std::to_string(a) + "->" + std::to_string(b) + " fxaa_export=" + std::to_string(fxaa));
    };
    p.raymarch_postprocess_extra = [](Simulator_Context&, Texture_Name t, Texture_Name e) {
        record("extra " + tex(t) + " " + tex(e));
    };
    p.raymarch_postprocess_secondary = [](Simulator_Context&, Texture_Name t, bool reset_alpha) {
        record("secondary " + tex(t) + " reset_alpha=" + std::to_string(reset_alpha));
    };
    p.render_backplate = [](Simulator_Context&, Texture_Name t, double) { record("backplate " + tex(t)); };
    p.capture_lighting = [](Simulator_Context&, Texture_Name t, Int2 a, Vec2, Vec2, bool normal, int32_t part) {
        record("capture_lighting " + tex(t) + " " + std::to_string(a[0]) + "x" + std::to_string(a[1]) +
               " normal=" + std::to_string(normal) + " part=" + std::to_string(part));
    };
    // The capture type is logged as its enumerator's number, so the preview cases expect type=1
    // for Render_Combined and type=23 for Derivative_Normal. Renumbering the enum changes these
    // strings.
    p.render_image = [](Simulator_Context&, Texture_Name t, Capture_Type c, graph::Export_Blending_Mode, Int2 s, Vec2,
                        Vec2, double) {
        record("render_image " + tex(t) + " type=" + std::to_string(int(c)) + " " + std::to_string(s[0]) + "x" +
               std::to_string(s[1]));
    };
    p.copy_to = [](Simulator_Context&, Texture_Name s, Texture_Name d, Int2 size) {
        record("copy " + tex(s) + " -> " + tex(d) + " " + std::to_string(size[0]) + "x" + std::to_string(size[1]));
    };
    return p;
}

// The context keeps a pointer to this table, so it has static storage and outlasts the tests that
// use it.
const Render_Passes recorder = recording_passes();

// Puts the context into a known state before a test and takes it back afterwards. The context
// comes from the base fixture through ctx(), and what a frame changes in it is visible to later
// frames, so a test that alters a context member not saved here has to reset it itself, as the
// ones using exporting and profiler do.
class Render_Chain_Test : public Renderer_Gl_Test {
protected:
    void SetUp() override {
        Renderer_Gl_Test::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone. Without this check
        // the lines below would go on to use a context that may not have been set up.
        if (HasFatalFailure()) return;
        // These three are saved before anything is changed. The camera matrix and the cooldown sit
        // in the context and not in the settings block, so restoring the settings would not undo
        // what a SOIT frame does to them.
        saved_settings = ctx().settings;
        saved_soit_pvm = ctx().soit_view_projection;
        saved_cooldown = ctx().lowres_soit_cooldown;
        ctx().render_passes = &recorder;
        Simulation_Settings_Block& s = ctx().settings;
        // The size appears in the expected text as 8x6. Both sides are above the four-pixel
        // minimum of the render textures, so the finished image has exactly this size.
        s.image_size = {8, 6};
        s.accelerator = false;
        s.shape_limit = shape_limit_small;
        // Resetting the whole record first keeps the result independent of earlier settings. Sky,
        // ground and checkerboard are then switched on, so the cases below mostly need to name
        // what they turn off or add.
        s.render_chain = {};
        s.render_chain.sky_enabled = true;
        s.render_chain.ground_enabled = true;
        s.render_chain.checkerboard = true;
        s.shading = {};
        s.shading.cam_f = {0, 0, 1};
        calls.clear();
        // Runs after the settings above because it reads the image size from them. The passes that
        // follow find textures that already match 8x6.
        resize_render_textures(ctx(), Draw_Mode::Raytracer);
    }
    void TearDown() override {
        ctx().settings = saved_settings;
        ctx().soit_view_projection = saved_soit_pvm;
        ctx().lowres_soit_cooldown = saved_cooldown;
        ctx().soit_enabled = false;
        // Detaches the recorder, or the table a test put in its place, before the base class tears
        // down.
        ctx().render_passes = nullptr;
        Renderer_Gl_Test::TearDown();
    }

    Simulation_Settings_Block saved_settings;
    std::array<float, 16> saved_soit_pvm{};
    int64_t saved_cooldown = 0;
};

// The steps that close a viewport frame without a backplate. They take slot 0 of Render as input,
// so the chain before them has to leave its result there. reset_alpha=1 belongs to this case, and
// a drawn backplate needs 0 and therefore spells out its own ending.
const std::vector<std::string> base_tail = {
    "bloom Render 0",
    "postprocess Render 0 -> Render_Final 8x6",
    "aa Render_Final 0->1 fxaa_export=0",
    "extra Render_Final Render_Extra",
    "secondary Render_Final reset_alpha=1",
};

// Takes the head by value, so the caller's list can be extended and returned without touching a
// shared one.
std::vector<std::string> with_tail(std::vector<std::string> head, const std::vector<std::string>& tail = base_tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// One row of the table below. setup changes the fixture's settings in place just before the frame,
// and expected holds the complete log, so an extra pass fails the case just as a missing one does.
struct Chain_Case {
    const char* name;
    Draw_Mode mode;
    std::function<void(Simulation_Settings_Block&)> setup;
    std::vector<std::string> expected;
};

// Runs one frame per row and compares the whole log. The order in the lists matters because the
// passes hand images on through slots: sky and ground go into slot 0 of Render, the SDF pass reads
// 0 and writes 1, and the volume pass reads 1 and writes 0 again for the post-processing.
TEST_F(Render_Chain_Test, PassSequencesByModeAndSettings) {
    // The volume pass with default settings and checkerboard on. It is shared by rows whose
    // settings should leave this pass unaffected, so a failure in several of them at once points
    // to this line.
    const std::string volume_plain =
        "volume Raytrace_Raymarch_LW_Combustion Render 1->0 opaque=0 cb=1 masking=0 render=1 lowres=0 vp=0";
    const std::vector<Chain_Case> cases = {
        {"default viewport", Draw_Mode::Raytracer, [](auto&) {},
         with_tail({"lighting", "preraymarch_sdf", "skybox Render 0 cb=1", "ground Render 0 0 cb=1",
                    "sdf Raytrace_Raymarch_SDF_L0 Render 0 1 e=1 s=1 cb=1", volume_plain})},
        {"accelerator and 50 shapes", Draw_Mode::Raytracer,
         [](auto& s) {
             // The two switches act separately: the accelerator adds preraymarch_volume ahead of
             // the SDF pre-pass, and the large shape limit selects the SDF program whose name ends
             // in _50.
             s.accelerator = true;
             s.shape_limit = shape_limit_large;
         },
         with_tail({"lighting", "preraymarch_volume", "preraymarch_sdf", "skybox Render 0 cb=1", "ground Render 0 0 cb=1",
                    "sdf Raytrace_Raymarch_SDF_L0_50 Render 0 1 e=1 s=1 cb=1", volume_plain})},
        {"backplate: no sky, no ground, no checkerboard, alpha kept", Draw_Mode::Raytracer,
         [](auto& s) {
             // Both values are needed, since the flag with no files leaves the default sequence,
             // as the next row shows. With files present, Render 0 is cleared in place of sky and
             // ground, cb drops to 0 although the fixture asks for checkerboard, the secondary
             // pass keeps alpha, and the backplate is drawn last.
             s.render_chain.show_backplate = true;
             s.render_chain.backplate_file_count = 3;
         },
         {"lighting", "preraymarch_sdf", "clear Render 0", "sdf Raytrace_Raymarch_SDF_L0 Render 0 1 e=1 s=1 cb=0",
          "volume Raytrace_Raymarch_LW_Combustion Render 1->0 opaque=0 cb=0 masking=0 render=1 lowres=0 vp=0",
          "bloom Render 0", "postprocess Render 0 -> Render_Final 8x6", "aa Render_Final 0->1 fxaa_export=0",
          "extra Render_Final Render_Extra", "secondary Render_Final reset_alpha=0", "backplate Render_Final"}},
        {"backplate without files counts as none", Draw_Mode::Raytracer,
         [](auto& s) { s.render_chain.show_backplate = true; },
         with_tail({"lighting", "preraymarch_sdf", "skybox Render 0 cb=1", "ground Render 0 0 cb=1",
                    "sdf Raytrace_Raymarch_SDF_L0 Render 0 1 e=1 s=1 cb=1", volume_plain})},
        {"show_masking suppresses sky and ground", Draw_Mode::Raytracer,
         [](auto& s) { s.render_chain.show_masking = true; },
         with_tail({"lighting", "preraymarch_sdf", "clear Render 0", "sdf Raytrace_Raymarch_SDF_L0 Render 0 1 e=1 s=1 cb=1",
                    "volume Raytrace_Raymarch_LW_Combustion Render 1->0 opaque=0 cb=1 masking=1 render=1 lowres=0 vp=0"})},
        {"no sky, no ground", Draw_Mode::Raytracer,
         [](auto& s) {
             // With neither background pass to fill slot 0, a clear has to take their place, since
             // the SDF pass reads that slot as its background.
             s.render_chain.sky_enabled = false;
             s.render_chain.ground_enabled = false;
         },
         with_tail({"lighting", "preraymarch_sdf", "clear Render 0", "sdf Raytrace_Raymarch_SDF_L0 Render 0 1 e=1 s=1 cb=1",
                    volume_plain})},
        {"unlit coloured smoke", Draw_Mode::Raytracer,
         [](auto& s) {
             // The two settings combine in one program name, Unlit from the first and
             // Colored_Smoke from the second. The SDF program stays the same.
             s.render_chain.unlit = true;
             s.render_chain.simulation_mode = Simulation_Mode::Colored_Smoke;
         },
         with_tail({"lighting", "preraymarch_sdf", "skybox Render 0 cb=1", "ground Render 0 0 cb=1",
                    "sdf Raytrace_Raymarch_SDF_L0 Render 0 1 e=1 s=1 cb=1",
                    "volume Raytrace_Raymarch_Unlit_LW_Colored_Smoke Render 1->0 opaque=0 cb=1 masking=0 render=1 "
                    "lowres=0 vp=0"})},
        {"SOIT, first frame: pre-pass at low resolution, sky and ground deferred", Draw_Mode::Raytracer,
         [](auto& s) {
             // SOIT takes hold here because the hybrid mode meets translucent particles, the
             // default blend. Render_Particles is used twice in the frame: the particles are
             // merged out of it first, then it is cleared and receives sky and ground, which go in
             // with the second merge. Clearing it before the first merge would lose the particles.
             s.render_chain.main_rendering_mode = Main_Rendering_Mode::Hybrid_Experimental;
             // The matrix of the last SOIT frame is kept in the context and is not reset between
             // rows. A value that differs from it counts as a camera move, and that is what makes
             // the pre-pass run without high quality.
             s.render_chain.view_projection[0] = 7.0f;
         },
         with_tail({"lighting", "preraymarch_sdf", "clear Render 0", "sdf Raytrace_Raymarch_SDF_L0 Render 0 1 e=1 s=1 cb=1",
                    "volume Raytrace_Raymarch_LW_Combustion_SOIT Render 1->0 opaque=0 cb=1 masking=0 render=0 "
                    "lowres=1 vp=1",
                    "translucent_particles Render_Particles 0 shapes=Render 1 soit=1 lowres=1",
                    "volume Raytrace_Raymarch_LW_Combustion_SOIT Render 1->0 opaque=0 cb=1 masking=0 render=1 "
                    "lowres=0 vp=1",
                    "merge raytracer Render 0", "clear Render_Particles 0", "skybox Render_Particles 0 cb=1",
                    "ground Render_Particles 0 0 cb=1", "merge background Render 0"})},
        {"SOIT at high quality keeps the pre-pass at full resolution", Draw_Mode::Raytracer,
         [](auto& s) {
             s.render_chain.main_rendering_mode = Main_Rendering_Mode::Hybrid_Experimental;
             s.render_chain.soit_high_quality = true;
             // Leaves the ground as the sole background, which shows that the deferred clear and
             // the background merge still happen when just one of the two is on.
             s.render_chain.sky_enabled = false;
             s.render_chain.view_projection[0] = 8.0f;
         },
         with_tail({"lighting", "preraymarch_sdf", "clear Render 0", "sdf Raytrace_Raymarch_SDF_L0 Render 0 1 e=1 s=1 cb=1",
                    "volume Raytrace_Raymarch_LW_Combustion_SOIT Render 1->0 opaque=0 cb=1 masking=0 render=0 "
                    "lowres=0 vp=1",
                    "translucent_particles Render_Particles 0 shapes=Render 1 soit=1 lowres=0",
                    "volume Raytrace_Raymarch_LW_Combustion_SOIT Render 1->0 opaque=0 cb=1 masking=0 render=1 "
                    "lowres=0 vp=1",
                    "merge raytracer Render 0", "clear Render_Particles 0", "ground Render_Particles 0 0 cb=1",
                    "merge background Render 0"})},
        {"hybrid with opaque particles is not SOIT", Draw_Mode::Raytracer,
         [](auto& s) {
             // Opaque particles are drawn before the volume and blended by it, hence opaque=1 and
             // the program without the SOIT suffix. Sky and ground go straight into Render again
             // because nothing has to be merged in front of them.
             s.render_chain.main_rendering_mode = Main_Rendering_Mode::Hybrid_Experimental;
             s.render_chain.part_blend_type = Particle_Blend_Type::Opaque_Spheres;
         },
         with_tail({"lighting", "preraymarch_sdf", "skybox Render 0 cb=1", "ground Render 0 0 cb=1",
                    "sdf Raytrace_Raymarch_SDF_L0 Render 0 1 e=1 s=1 cb=1", "opaque_particles shapes=Render 1 cleared=0",
                    "volume Raytrace_Raymarch_LW_Combustion Render 1->0 opaque=1 cb=1 masking=0 render=1 lowres=0 "
                    "vp=0"})},
        {"translucent particles without SOIT draw after the volume", Draw_Mode::Raytracer,
         [](auto& s) { s.render_chain.main_rendering_mode = Main_Rendering_Mode::Particles_Experimental; },
         with_tail({"lighting", "preraymarch_sdf", "skybox Render 0 cb=1", "ground Render 0 0 cb=1",
                    "sdf Raytrace_Raymarch_SDF_L0 Render 0 1 e=1 s=1 cb=1", volume_plain,
                    "translucent_particles Render 0 shapes=Render 1 soit=0 lowres=0"})},
        {"vorticles and a mesh share one opaque clear", Draw_Mode::Raytracer,
         [](auto& s) {
             // Vorticles and geometry draw into the same opaque layer. The first pass finds it
             // uncleared, the second finds cleared=1, and a second clear there would wipe out the
             // vorticles.
             s.render_chain.show_vorticles = true;
             s.render_chain.has_mesh = true;
             s.render_chain.render_as_polygons = true;
             // Half of full albedo is logged as 5, since 0.5 * 10 = 5. This proves that the
             // setting reaches the geometry pass.
             s.render_chain.render_albedo = {0.5f, 0.5f, 0.5f};
         },
         with_tail({"lighting", "preraymarch_sdf", "skybox Render 0 cb=1", "ground Render 0 0 cb=1",
                    "sdf Raytrace_Raymarch_SDF_L0 Render 0 1 e=1 s=1 cb=1", "vorticles cleared=0",
                    "geometry albedo=5 cleared=1",
                    "volume Raytrace_Raymarch_LW_Combustion Render 1->0 opaque=1 cb=1 masking=0 render=1 lowres=0 "
                    "vp=0"})},
        {"a mesh not drawn as polygons is no opaque content", Draw_Mode::Raytracer,
         [](auto& s) { s.render_chain.has_mesh = true; },
         with_tail({"lighting", "preraymarch_sdf", "skybox Render 0 cb=1", "ground Render 0 0 cb=1",
                    "sdf Raytrace_Raymarch_SDF_L0 Render 0 1 e=1 s=1 cb=1", volume_plain})},
        {"NaN camera renders nothing", Draw_Mode::Raytracer, [](auto& s) { s.shading.cam_pos[1] = NAN; }, {}},
        {"infinite camera renders nothing", Draw_Mode::Raytracer, [](auto& s) { s.shading.cam_u[2] = -INFINITY; }, {}},
        {"NaN light colour renders nothing", Draw_Mode::Raytracer,
         [](auto& s) {
             // A single bad channel in one light has to stop the frame before the first pass, so
             // even the lighting pass is absent from the expected log.
             Light_Data l;
             l.type = Light_Type::Spot;
             l.spot.color[1] = NAN;
             s.lighting.lights.push_back(l);
         },
         {}},
        {"debug: the lighting volume only", Draw_Mode::Debug, [](auto&) {}, {"lighting"}},
        {"export: nothing", Draw_Mode::Export, [](auto&) {}, {}},
        {"an export in progress skips the viewport", Draw_Mode::Raytracer, [](auto&) { /* set below */ }, {}},
        {"preview of a combined image", Draw_Mode::Preview,
         [](auto& s) { s.render_chain.capture_type = Capture_Type::Render_Combined; },
         {"render_image Render_Flipbook type=1 8x6", "copy Render_Flipbook -> Render_Final 8x6"}},
        {"preview of a derivative normal uses the image chain", Draw_Mode::Preview,
         [](auto& s) { s.render_chain.capture_type = Capture_Type::Derivative_Normal; },
         {"render_image Render_Flipbook type=23 8x6", "copy Render_Flipbook -> Render_Final 8x6"}},
        {"preview of a normal capture", Draw_Mode::Preview,
         [](auto& s) { s.render_chain.capture_type = Capture_Type::Normal; },
         {"capture_lighting Render_Flipbook_Lightdir 8x6 normal=1 part=0",
          "copy Render_Flipbook_Lightdir -> Render_Final 8x6"}},
        {"preview of six-point lighting", Draw_Mode::Preview,
         [](auto& s) { s.render_chain.capture_type = Capture_Type::SixPoint; },
         {"capture_lighting Render_Flipbook_Lightdir 8x6 normal=0 part=0",
          "copy Render_Flipbook_Lightdir -> Render_Final 8x6"}},
    };
    for (const Chain_Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows build on the fixture's settings and not on each other. The copy is taken before
        // setup and put back at the end, which also removes what the frame itself wrote into the
        // shading record.
        Simulation_Settings_Block saved = ctx().settings;
        c.setup(ctx().settings);
        // exporting belongs to the context, and setup receives the settings alone, so this one row
        // is recognised by its name. Renaming the row in the table without changing this
        // comparison would turn it into an ordinary viewport frame.
        ctx().exporting = std::string(c.name) == "an export in progress skips the viewport";
        calls.clear();
        // An arbitrary non-zero value makes the reset to 0 observable. The check covers rows with
        // an empty log as well, so the block must forget the program even when it draws nothing.
        ctx().current_program = 12345;
        render_block(ctx(), c.mode, 1.0);
        EXPECT_EQ(calls, c.expected);
        EXPECT_EQ(ctx().current_program, 0u) << "the block forgets the current program";
        ctx().exporting = false;
        ctx().settings = saved;
    }
}

// A profiler sink that keeps the names of opened zones in order. The callbacks are static and get
// the object back through the untyped data pointer, which therefore must point to a Zones.
struct Zones {
    std::vector<std::string> opened;
    static void begin(void* d, std::string_view name, const base::Source_Location&) {
        // Makes a string of its own from the view, so the entry stays valid whatever happens to
        // the text after the call.
        static_cast<Zones*>(d)->opened.emplace_back(name);
    }
    static void end(void*, std::string_view, const base::Source_Location&) {}
};

TEST_F(Render_Chain_Test, ProfilerZones) {
    Zones zones;
    // The context now refers to a local object. The empty profiler assigned at the end of the test
    // is needed so that later frames don't call into it after it is gone.
    ctx().profiler = {Zones::begin, Zones::end, &zones};
    render_block(ctx(), Draw_Mode::Raytracer, 0.0);
    EXPECT_EQ(zones.opened, (std::vector<std::string>{"Simulator: Render", "Render: Viewport"}));
    zones.opened.clear();
    ctx().exporting = true;
    render_block(ctx(), Draw_Mode::Export, 0.0);
    ctx().exporting = false;
    EXPECT_TRUE(zones.opened.empty()) << "no zone while an export runs";
    ctx().profiler = {};
}

// The record starts with values the pass has to overwrite, 9 and 2 for the members expected to be
// 0, and checkerboard on for the one expected to be off. s refers to the context's own settings,
// so the writes made by render_block can be read through it.
TEST_F(Render_Chain_Test, ViewportSetsTheShadingRecordForThePass) {
    Simulation_Settings_Block& s = ctx().settings;
    s.shading.render_layer = 9;
    s.shading.final_blending_mode = 2;
    s.render_chain.checkerboard = true;
    s.render_chain.show_backplate = true;
    s.render_chain.backplate_file_count = 1;
    render_block(ctx(), Draw_Mode::Raytracer, 0.0);
    EXPECT_EQ(s.shading.render_layer, 0);
    EXPECT_EQ(s.shading.final_blending_mode, 0);
    EXPECT_FALSE(s.shading.checkerboard_rendering) << "a backplate turns checkerboard rendering off";
}

// Crosses the component selections with modes in which the override does or does not apply.
// Smoke_Only in a combustion preview, for instance, turns levels of 0.5, 0.5, 0.5 into 1, 0, 0 and
// the flames' scattering from 0.7 into 0. Selections that include flames leave the scattering at
// 0.7, and Default changes nothing.
TEST_F(Render_Chain_Test, CaptureComponentsOverrideTheElementLevels) {
    struct Row {
        Export_Channels_active selection;
        float smoke, flames, fuel, flames_scattering;
    };
    const Row rows[] = {
        {Export_Channels_active::Default, 0.5f, 0.5f, 0.5f, 0.7f},
        {Export_Channels_active::Flames_Only, 0, 1, 0, 0.7f},
        {Export_Channels_active::Smoke_Only, 1, 0, 0, 0},
        {Export_Channels_active::Fuel_Only, 0, 0, 1, 0},
        {Export_Channels_active::Flames_And_Smoke, 1, 1, 0, 0.7f},
        {Export_Channels_active::Flames_And_Fuel, 0, 1, 1, 0.7f},
        {Export_Channels_active::Smoke_And_Fuel, 1, 0, 1, 0},
        {Export_Channels_active::All, 1, 1, 1, 0.7f},
    };
    // The rows with applies set to false each change one thing against the first row: the draw
    // mode, the simulation mode or the capture type. That isolates the condition that switches the
    // override off.
    struct Mode_Case {
        Draw_Mode mode;
        Simulation_Mode sim;
        Capture_Type type;
        bool applies;
    };
    const Mode_Case modes[] = {
        {Draw_Mode::Preview, Simulation_Mode::Combustion, Capture_Type::Render_Combined, true},
        {Draw_Mode::Debug, Simulation_Mode::Combustion, Capture_Type::Render_Combined, true},
        {Draw_Mode::Raytracer, Simulation_Mode::Combustion, Capture_Type::Render_Combined, false},
        {Draw_Mode::Preview, Simulation_Mode::Colored_Smoke, Capture_Type::Render_Combined, false},
        {Draw_Mode::Preview, Simulation_Mode::Combustion, Capture_Type::Temperature, false},
    };
    for (const Mode_Case& m : modes) {
        for (const Row& r : rows) {
            SCOPED_TRACE(testing::Message() << "mode " << int(m.mode) << " sim " << int(m.sim) << " type "
                                            << int(m.type) << " selection " << int(r.selection));
            Simulation_Settings_Block& s = ctx().settings;
            s.render_chain.simulation_mode = m.sim;
            s.render_chain.capture_type = m.type;
            // Just the selection belonging to the combined image varies. If the code read the
            // alpha selection instead, All would set the three levels to 1 and the rows with a 0
            // would fail.
            s.render_chain.final_components = r.selection;
            s.render_chain.alpha_components = Export_Channels_active::All; // another type's selection
            s.render_chain.flames_contribution_scattering = 0.7f;
            // A frame writes its override into these same settings, so the starting values are set
            // again for each combination. 0.5 can't be confused with the 0 and 1 that an override
            // writes.
            s.shading.element_smoke_level = s.shading.element_flames_level = s.shading.element_fuel_level = 0.5f;
            render_block(ctx(), m.mode, 0.0);
            const bool applies = m.applies;
            EXPECT_EQ(s.shading.element_smoke_level, applies ? r.smoke : 0.5f);
            EXPECT_EQ(s.shading.element_flames_level, applies ? r.flames : 0.5f);
            EXPECT_EQ(s.shading.element_fuel_level, applies ? r.fuel : 0.5f);
            EXPECT_EQ(s.render_chain.flames_contribution_scattering, applies ? r.flames_scattering : 0.7f);
        }
    }
}

// Checks the pairing of capture type and selection on a fresh settings block, without rendering.
// The member pointer lets one loop set a different field for each type.
TEST_F(Render_Chain_Test, EachCaptureTypeReadsItsOwnSelection) {
    struct Pick {
        Capture_Type type;
        Export_Channels_active Render_Chain_Settings::*field;
    };
    const Pick picks[] = {
        {Capture_Type::Render_Combined, &Render_Chain_Settings::final_components},
        {Capture_Type::Render_Alpha, &Render_Chain_Settings::alpha_components},
        {Capture_Type::Shapes_Combined, &Render_Chain_Settings::final_shapes_combined_components},
        {Capture_Type::Shapes_Shadow, &Render_Chain_Settings::final_shapes_shadow_components},
        {Capture_Type::Motion_Vector, &Render_Chain_Settings::motion_vector_components},
        {Capture_Type::Albedo, &Render_Chain_Settings::albedo_components},
        {Capture_Type::Depth, &Render_Chain_Settings::depth_components},
        {Capture_Type::Normal, &Render_Chain_Settings::normal_components},
        {Capture_Type::Derivative_Normal, &Render_Chain_Settings::derivative_normal_components},
        {Capture_Type::SixPoint, &Render_Chain_Settings::sixpoints_components},
    };
    for (const Pick& p : picks) {
        SCOPED_TRACE(int(p.type));
        Simulation_Settings_Block s;
        s.render_chain.capture_type = p.type;
        // Just the field under test asks for fuel alone. If another field were read, its default
        // would decide and the levels 0, 0, 1 would not be reached.
        s.render_chain.*p.field = Export_Channels_active::Fuel_Only;
        apply_capture_component_override(s);
        EXPECT_EQ(s.shading.element_smoke_level, 0.0f);
        EXPECT_EQ(s.shading.element_flames_level, 0.0f);
        EXPECT_EQ(s.shading.element_fuel_level, 1.0f);
    }
}

// Follows the counter over many frames. After the frame of a move it still reads 10, and together
// with the nine frames that follow this gives ten frames with a pre-pass.
TEST_F(Render_Chain_Test, SoitLowResolutionCooldownLastsTenFrames) {
    Simulation_Settings_Block& s = ctx().settings;
    s.render_chain.main_rendering_mode = Main_Rendering_Mode::Hybrid_Experimental;
    s.render_chain.sky_enabled = s.render_chain.ground_enabled = false;
    // Renders the given number of frames and notes for each whether a pre-pass ran. The log is
    // cleared per frame, because otherwise one early pre-pass would be found again in all later
    // frames.
    auto frames_with_prepass = [&](int frames) {
        std::vector<bool> out;
        for (int i = 0; i < frames; i++) {
            calls.clear();
            render_block(ctx(), Draw_Mode::Raytracer, 0.0);
            bool pre = false;
            for (const std::string& c : calls) pre = pre || c.find("render=0") != std::string::npos;
            out.push_back(pre);
        }
        return out;
    };
    s.render_chain.view_projection[5] = 3.0f; // the camera moved
    // Thirteen frames are three more than the cooldown covers: indices 0 to 9 expect the pre-pass
    // and 10 to 12 don't. The extra frames also show that the counter stops at 0 and doesn't run
    // below it.
    std::vector<bool> expected(13, false);
    for (int i = 0; i < 10; i++) expected[size_t(i)] = true;
    EXPECT_EQ(frames_with_prepass(13), expected) << "the frame of the change and the 9 after it";
    EXPECT_EQ(ctx().lowres_soit_cooldown, 0);

    s.render_chain.view_projection[5] = 4.0f;
    EXPECT_EQ(frames_with_prepass(1), std::vector<bool>{true}) << "another move restarts the cooldown";
    EXPECT_EQ(ctx().lowres_soit_cooldown, 10);

    // Twelve frames outlast the cooldown of ten, so the last ones can't owe their pre-pass to the
    // move made above.
    s.render_chain.soit_high_quality = true;
    EXPECT_EQ(frames_with_prepass(12), std::vector<bool>(12, true)) << "High quality runs it every frame";

    // Frames without SOIT leave the camera state alone.
    s.render_chain.main_rendering_mode = Main_Rendering_Mode::Volumetric;
    // Taken before the matrix changes. If a frame without SOIT noticed the move, the counter would
    // start again at 10, and the camera state would no longer belong to the last SOIT frame.
    const int64_t before = ctx().lowres_soit_cooldown;
    s.render_chain.view_projection[5] = 5.0f;
    frames_with_prepass(2);
    EXPECT_EQ(ctx().lowres_soit_cooldown, before);
}

// The test for bad values works on a sum, so one NaN or infinity in a channel is enough. It also
// reports finite colours that are too large together: 3e38 + 3e38 = 6e38 exceeds the float maximum
// of about 3.4e38 and becomes infinite.
TEST(Light_Values, NotFiniteWhenTheSumOfTheLightColoursIsNanOrInfinite) {
    struct Row {
        const char* name;
        Light_Type type;
        float color[3];
        bool not_finite;
    };
    const float inf = INFINITY, nan = NAN;
    const Row rows[] = {
        {"finite point", Light_Type::Point, {1, 2, 3}, false},
        {"NaN point", Light_Type::Point, {0, nan, 0}, true},
        {"infinite directional", Light_Type::Directional, {inf, 0, 0}, true},
        {"NaN ambient", Light_Type::Ambient, {0, 0, nan}, true},
        {"infinite spot", Light_Type::Spot, {0, -inf, 0}, true},
        {"sum overflows float", Light_Type::Point, {3e38f, 3e38f, 0}, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Simulation_Settings_Block s;
        // A harmless light stands first in the list, so the tested one is found only if the check
        // goes beyond the first entry.
        Light_Data plain;
        plain.type = Light_Type::Point;
        plain.point.color[0] = 1;
        Light_Data l;
        l.type = r.type;
        // Light types keep their colour in separate members. Writing to the member that matches
        // the type matters, since the check should look at the colour the light really uses.
        float* color = r.type == Light_Type::Point         ? l.point.color
                       : r.type == Light_Type::Directional ? l.directional.color
                       : r.type == Light_Type::Ambient     ? l.ambient.color
                                                           : l.spot.color;
        for (int k = 0; k < 3; k++) color[k] = r.color[k];
        // The list copies its elements, so it is built after the colour has been filled in.
        s.lighting.lights = {plain, l};
        EXPECT_EQ(light_values_not_finite(s), r.not_finite);
        // The camera's vectors are finite here: the lights decide.
        EXPECT_EQ(render_values_not_finite(s), r.not_finite);
    }
}

// Twelve camera components go into one sum. Infinities of opposite sign don't cancel out, since
// inf + -inf is NaN, and two finite components of 3e38 overflow to infinity, so both rows count as
// not finite.
TEST(Camera_Values, NotFiniteWhenTheSumIsNanOrInfinite) {
    struct Row {
        const char* name;
        Vec3 f, r, u, pos;
        bool not_finite;
    };
    const float inf = INFINITY, nan = NAN;
    const Row rows[] = {
        {"finite", {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {10, 20, 30}, false},
        {"NaN position", {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {nan, 0, 0}, true},
        {"infinite right", {0, 0, 1}, {inf, 0, 0}, {0, 1, 0}, {0, 0, 0}, true},
        {"infinities of opposite sign", {inf, 0, 0}, {-inf, 0, 0}, {0, 1, 0}, {0, 0, 0}, true},
        {"sum overflows float", {3e38f, 0, 0}, {3e38f, 0, 0}, {0, 0, 0}, {0, 0, 0}, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Simulation_Settings_Block s;
        s.shading.cam_f = r.f;
        s.shading.cam_r = r.r;
        s.shading.cam_u = r.u;
        s.shading.cam_pos = r.pos;
        EXPECT_EQ(camera_values_not_finite(s), r.not_finite);
        // No light is added in this test, so the combined check has to agree with the camera
        // check.
        EXPECT_EQ(render_values_not_finite(s), r.not_finite);
    }
}

// Returns width and height as recorded in the context's texture table, without asking the driver.
std::array<uint32_t, 2> size2(const Simulator_Context& c, Texture_Name n) {
    const auto& size = c.textures[size_t(n)].size;
    return {size[0], size[1]};
}

// The steps build on each other: a texture that a later call is meant to leave alone is expected
// to keep the size from an earlier step, such as 30x21 for Render.
TEST_F(Render_Chain_Test, RenderTexturesFollowTheImageSize) {
    using S = std::array<uint32_t, 2>;
    Simulation_Settings_Block& s = ctx().settings;
    s.opaque_upscale = 0.5;
    // Without opaque content the layer would not be resized, and the checks on Render_Opaque below
    // would see an old size.
    s.render_chain.has_mesh = true; // the opaque layer is drawn

    // Both sides are below the minimum, so the four textures come out at 4x4. A quarter of this
    // size would even be 0x0 for the accelerator.
    s.image_size = {3, 2};
    resize_render_textures(ctx(), Draw_Mode::Raytracer);
    EXPECT_EQ(size2(ctx(), Texture_Name::Render_Final), (S{4, 4}));
    EXPECT_EQ(size2(ctx(), Texture_Name::Render_Extra), (S{4, 4}));
    EXPECT_EQ(size2(ctx(), Texture_Name::Render), (S{4, 4}));
    EXPECT_EQ(size2(ctx(), Texture_Name::Render_Accelerator), (S{4, 4}));

    // Divisions are cut and not rounded. The accelerator gets a quarter, 30 / 4 = 7 and 21 / 4 =
    // 5, and the opaque layer gets half, 15 and 10 from 10.5.
    s.image_size = {30, 21};
    resize_render_textures(ctx(), Draw_Mode::Raytracer);
    EXPECT_EQ(size2(ctx(), Texture_Name::Render_Final), (S{30, 21}));
    EXPECT_EQ(size2(ctx(), Texture_Name::Render), (S{30, 21}));
    EXPECT_EQ(size2(ctx(), Texture_Name::Render_Accelerator), (S{7, 5}));
    EXPECT_EQ(size2(ctx(), Texture_Name::Render_Opaque), (S{15, 10})) << "truncated, no minimum";
    EXPECT_EQ(ctx().opaque_scale, 0.5f);

    // Other modes leave the working image alone.
    s.image_size = {12, 10};
    resize_render_textures(ctx(), Draw_Mode::Preview);
    EXPECT_EQ(size2(ctx(), Texture_Name::Render_Final), (S{12, 10}));
    EXPECT_EQ(size2(ctx(), Texture_Name::Render), (S{30, 21}));
    EXPECT_EQ(size2(ctx(), Texture_Name::Render_Opaque), (S{6, 5}));

    // While exporting neither bloom nor the opaque layer follows.
    const S bloom = size2(ctx(), Texture_Name::Render_Bloom0);
    ctx().exporting = true;
    // If the opaque layer followed, it would become 20x16, so the unchanged 6x5 is clear proof
    // that it doesn't.
    s.image_size = {40, 32};
    resize_render_textures(ctx(), Draw_Mode::Export);
    ctx().exporting = false;
    EXPECT_EQ(size2(ctx(), Texture_Name::Render_Final), (S{40, 32}));
    EXPECT_EQ(size2(ctx(), Texture_Name::Render_Opaque), (S{6, 5}));
    EXPECT_EQ(size2(ctx(), Texture_Name::Render_Bloom0), bloom);
}

// The opaque layer (twice the image in RGBA32F by default) is made only
// for a scene that draws into it; until then only its size is kept, and the
// camera's opaque projection is built for that size.
TEST_F(Render_Chain_Test, TheOpaqueLayerIsMadeOnlyForOpaqueContent) {
    using S = std::array<uint32_t, 2>;
    Simulation_Settings_Block& s = ctx().settings;
    // Gives the layer a size that none of the settings here would produce. If it is still 4x4
    // after a resize, the texture was not made again.
    texture_change_size(ctx().textures, Texture_Name::Render_Opaque, 4, 4, 0, MV_HERE);
    s.opaque_upscale = 2;
    s.image_size = {40, 30};
    s.render_chain = {};
    s.render_chain.main_rendering_mode = Main_Rendering_Mode::Volumetric;
    resize_render_textures(ctx(), Draw_Mode::Raytracer);
    EXPECT_EQ(size2(ctx(), Texture_Name::Render_Opaque), (S{4, 4}));
    // The size is known even though the texture was not made: 40 * 2 = 80 and 30 * 2 = 60. Code
    // that builds a projection can rely on it before the first opaque content appears.
    EXPECT_EQ(render_opaque_size(ctx()), (std::array<int32_t, 2>{80, 60}));
    EXPECT_EQ(ctx().opaque_scale, 2.0f);

    struct Case {
        const char* what;
        void (*set)(Render_Chain_Settings&);
    };
    // One row for each kind of content. has_mesh alone is enough to have the layer made, whereas
    // the viewport draws geometry into it only if render_as_polygons is set too.
    const Case drawn[] = {
        {"vorticles", [](Render_Chain_Settings& r) { r.show_vorticles = true; }},
        {"meshes", [](Render_Chain_Settings& r) { r.has_mesh = true; }},
        {"opaque particles",
         [](Render_Chain_Settings& r) {
             r.main_rendering_mode = Main_Rendering_Mode::Hybrid_Experimental;
             r.part_blend_type = Particle_Blend_Type::Opaque;
         }},
    };
    for (const Case& k : drawn) {
        SCOPED_TRACE(k.what);
        // Back to 4x4 for each row, or the 80x60 made for the previous row would let this one pass
        // without a resize.
        texture_change_size(ctx().textures, Texture_Name::Render_Opaque, 4, 4, 0, MV_HERE);
        s.render_chain = {};
        s.render_chain.main_rendering_mode = Main_Rendering_Mode::Volumetric;
        k.set(s.render_chain);
        EXPECT_TRUE(opaque_layer_drawn(s.render_chain));
        resize_render_textures(ctx(), Draw_Mode::Raytracer);
        EXPECT_EQ(size2(ctx(), Texture_Name::Render_Opaque), (S{80, 60}));
        EXPECT_EQ(render_opaque_size(ctx()), (std::array<int32_t, 2>{80, 60}));
    }
    // Translucent particles draw into the working image, not the layer.
    s.render_chain = {};
    s.render_chain.main_rendering_mode = Main_Rendering_Mode::Hybrid_Experimental;
    s.render_chain.part_blend_type = Particle_Blend_Type::Additive;
    EXPECT_FALSE(opaque_layer_drawn(s.render_chain));
    s.render_chain = {};
    s.opaque_upscale = 1;
}

TEST_F(Render_Chain_Test, PreviewNeverSizesBelowOnePixel) {
    // Zero and a negative side are both raised to 1. The negative one matters because texture
    // sizes are unsigned, where -3 would turn into a huge number.
    ctx().settings.image_size = {0, -3};
    ctx().settings.render_chain.capture_type = Capture_Type::Render_Combined;
    render_block(ctx(), Draw_Mode::Preview, 0.0);
    EXPECT_EQ(size2(ctx(), Texture_Name::Render_Flipbook), (std::array<uint32_t, 2>{1, 1}));
    // Both flipbook textures are sized, although a combined image draws into just one of them.
    EXPECT_EQ(size2(ctx(), Texture_Name::Render_Flipbook_Lightdir), (std::array<uint32_t, 2>{1, 1}));
    EXPECT_EQ(calls, (std::vector<std::string>{"render_image Render_Flipbook type=1 1x1",
                                               "copy Render_Flipbook -> Render_Final 1x1"}));
}

TEST_F(Render_Chain_Test, DefaultPassesClearAndCopyOnTheGpu) {
    // The built-in clear and copy against real textures: the preview copies
    // the flipbook into the finished image (the image chain itself is left
    // out here; it has tests of its own).
    static const Render_Passes without_image = [] {
        Render_Passes p = default_render_passes();
        p.render_image = nullptr;
        return p;
    }();
    ctx().render_passes = &without_image;
    ctx().settings.image_size = {8, 6};
    resize_render_textures(ctx(), Draw_Mode::Preview);
    ctx().settings.render_chain.capture_type = Capture_Type::Render_Combined;
    // Has to come before the colour is written: a later change of size could replace the texture
    // and its content. The handle is read after this call for the same reason.
    render_preview(ctx(), 0.0); // sizes the flipbook
    const auto& flip = ctx().textures[size_t(Texture_Name::Render_Flipbook)];
    const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    glClearTexImage(GLuint(flip.current_handle), 0, GL_RGBA, GL_FLOAT, color);
    // The size is unchanged this time and there is no image pass, so what reaches the finished
    // image is the colour written above.
    render_preview(ctx(), 0.0);
    const auto& fin = ctx().textures[size_t(Texture_Name::Render_Final)];
    std::vector<float> texels(size_t(fin.size[0]) * fin.size[1] * 4);
    // Makes writes that shaders did through images visible to the read-back by glGetTexImage.
    // Without it the texels could still be the old ones.
    glMemoryBarrier(GL_TEXTURE_UPDATE_BARRIER_BIT);
    glBindTexture(GL_TEXTURE_2D, GLuint(fin.current_handle));
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_FLOAT_EQ(texels[0], 0.25f);
    // Blue of the last texel: with a width of 8 this is (7 + 5 * 8) * 4 + 2 = 190, out of 8 * 6 *
    // 4 = 192 floats. Together with the first texel it shows that the copy covers the image from
    // corner to corner.
    EXPECT_FLOAT_EQ(texels[(7 + 5 * fin.size[0]) * 4 + 2], 0.75f);

    default_render_passes().clear_texture(ctx(), Texture_Name::Render_Final, 0);
    glBindTexture(GL_TEXTURE_2D, GLuint(fin.current_handle));
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_FLOAT_EQ(texels[0], 0.0f);
    // Alpha is checked on its own because it was 1 before, and a clear to opaque black would pass
    // the check on red.
    EXPECT_FLOAT_EQ(texels[3], 0.0f);
}

} // namespace
} // namespace renderer_test
