// Milliseconds per 640 x 360 volume raymarch of a 64^3 ball of smoke on the
// headless context, for the viewport's lightweight and unlit programs and
// the full program of the captures; per mesh pass of 1024 lit triangles
// into a 256 x 256 opaque layer; and per 256 x 256 shapes layer (the shape
// pre-pass and the lit shape trace) in the same box.

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/platform.h"
#include "simulator/context.h"
#include "asset_cache/animation_data.h"
#include "simulator/raymarch_volume.h"
#include "simulator/render_geometry.h"
#include "simulator/render_shapes.h"

namespace {

using namespace simulator;
using N = Texture_Name;
using P = Program_Type;

constexpr int32_t side = 64, width = 640, height = 360;

Simulator_Context* shared_context() {
    static platform::Headless_Gl gl;
    static bool ready = platform::headless_gl_create(gl, false, nullptr);
    if (!ready) return nullptr;
    static std::unique_ptr<Simulator_Context> ctx;
    if (ctx) return ctx.get();
    // Errors still print: an override that does not compile falls back to
    // the built-in text, and the figures would then measure that text.
    base::context().logger.lowest_level = base::Logger_Level::Error;
    ctx = std::make_unique<Simulator_Context>();
    // MIREVALE_SHADER_ROOT names a folder whose shaders/ tree replaces the
    // built-in texts, so a shader edit can be measured without a rebuild.
    const char* root = std::getenv("MIREVALE_SHADER_ROOT");
    ctx->shader_base_path = root && *root ? root : "/nonexistent-shader-root";
    Context_Options o;
    o.emission_capacity = 4096;
    o.only_programs = {P::Init, P::Init2D, P::Copy, P::Copy3D, P::Vorticles_Init, P::Particles_Render,
                       P::Particles_Init, P::Raytrace_Raymarch_LW_Combustion,
                       P::Raytrace_Raymarch_Unlit_LW_Combustion, P::Raytrace_Raymarch_Combustion,
                       P::Raytrace_Pre_Raymarch, P::Geometry_Render, P::Raytrace_Pre_Raymarch_SDF,
                       P::Raytrace_Raymarch_SDF_L0};
    init_context(*ctx, o);
    Simulator_Context& c = *ctx;
    for (N n : {N::Advection, N::Shadow, N::Mip0, N::Mip1, N::Velocity, N::Mip0_Adv})
        texture_change_size(c.textures, n, side, side, side, MV_HERE);
    texture_change_size(c.textures, N::Render, width, height, 0, MV_HERE);
    texture_change_size(c.textures, N::Render_Accelerator, width / 4, height / 4, 0, MV_HERE);
    c.settings.image_size = {width, height};

    // A ball of smoke with a hot core, lit evenly; the occupancy mask marks
    // the ball's voxels.
    std::vector<float> voxels(size_t(side) * side * side * 4), light(voxels.size()), occupancy(voxels.size());
    for (int z = 0; z < side; z++)
        for (int y = 0; y < side; y++)
            for (int x = 0; x < side; x++) {
                size_t i = ((size_t(z) * side + size_t(y)) * side + size_t(x)) * 4;
                float r = std::sqrt(float((x - 32) * (x - 32) + (y - 32) * (y - 32) + (z - 32) * (z - 32)));
                float d = r < 24 ? 0.5f * (1 - r / 24) : 0.0f;
                voxels[i] = d;
                voxels[i + 1] = r < 8 ? 1.0f : 0.0f;
                voxels[i + 3] = r < 6 ? 0.5f : 0.0f;
                light[i] = light[i + 1] = light[i + 2] = 1.0f;
                occupancy[i] = occupancy[i + 1] = occupancy[i + 2] = occupancy[i + 3] = r < 26 ? 1.0f : 0.0f;
            }
    auto upload = [&](N name, int64_t slot, const std::vector<float>& data) {
        const Texture_Swap_Chain& ch = c.textures[size_t(name)];
        glBindTexture(GL_TEXTURE_3D, GLuint(get_texture_chain_handle(ch, slot)));
        glTexSubImage3D(GL_TEXTURE_3D, 0, 0, 0, 0, side, side, side, GL_RGBA, GL_FLOAT, data.data());
    };
    upload(N::Advection, 1, voxels);
    upload(N::Shadow, 0, light);
    upload(N::Mip0_Adv, 0, occupancy);

    Shading_Uniforms& s = c.settings.shading;
    s.cam_f = {0, 0, 1};
    s.cam_r = {0.8f, 0, 0};
    s.cam_u = {0, 0.45f, 0};
    s.cam_pos = {0, 0, -90};
    s.scaling = 1;
    s.element_smoke_level = s.element_flames_level = s.element_fuel_level = 1;
    s.color_dense_smoke = {0.8f, 0.8f, 0.8f, 1};
    s.flames_masking_by_density = 1;
    s.flames_alpha = 1;
    s.flames_remap_max = 1;
    s.flames_remap_ramp = 1;
    s.blackbody_scale = 1;
    s.raymarch_accelerator_mip = true;
    return ctx.get();
}

// The viewport quality presets' raymarch settings (Low, Medium, High; Medium
// is the viewport's start-up default), and the plain settings the program
// rows use.
struct Raymarch_Preset {
    const char* name;
    bool tricubic, hq_gradients, dithering;
    float step_len, dithering_intensity;
};
constexpr Raymarch_Preset plain_settings = {"", false, false, false, 1.0f, 0.25f};
constexpr Raymarch_Preset viewport_presets[] = {
    {"viewport Low", false, false, true, 1.5f, 1.0f},
    {"viewport Medium (default)", true, false, true, 1.0f, 1.0f},
    {"viewport High", true, true, true, 0.5f, 0.5f},
};

// Second argument: with the accelerator pre-pass. Third: 0 the plain
// settings, 1 to 3 the viewport preset Low, Medium, High. Fourth (when
// given): 1 runs the tiles in bands with a call between two bands that does
// nothing, as the viewport's yields do when no UI frame is due (the cost of
// the split).
void BM_Raymarch_Frame(benchmark::State& state) {
    Simulator_Context* c = shared_context();
    if (!c) {
        state.SkipWithError("no headless OpenGL 4.5 context");
        return;
    }
    const P program = P(state.range(0));
    const bool accelerator = state.range(1) != 0;
    const int64_t preset = state.range(2);
    const Raymarch_Preset& q = preset >= 1 && preset <= 3 ? viewport_presets[preset - 1] : plain_settings;
    Shading_Uniforms& s = c->settings.shading;
    s.raymarch_accelerator = accelerator;
    s.raymarch_tricubic = s.raymarch_tricubic_smoke = s.raymarch_tricubic_shadows = s.raymarch_tricubic_ambient =
        q.tricubic;
    s.raymarch_tricubic_intensity = 1;
    s.raymarch_HQgradients = q.hq_gradients;
    s.raymarch_step_len = q.step_len;
    s.raymarch_dithering = q.dithering;
    s.raymarch_dithering_intensity = q.dithering_intensity;
    Raymarch_Volume_Args a;
    a.program = program;
    a.image_size_full = {float(width), float(height)};
    a.camera_pixel_offset = {0.5f, 0.5f};
    const bool bands = state.range(3) != 0;
    if (bands) a.between_bands = [](Simulator_Context&, void*) { return false; };
    // The driver compiles a program at its first dispatch: keep that out of
    // the figures.
    if (accelerator) do_preraymarch_volume(*c);
    do_raymarch_volume(*c, a);
    glFinish();
    for (auto _ : state) {
        if (accelerator) do_preraymarch_volume(*c);
        do_raymarch_volume(*c, a);
        glFinish();
    }
    state.SetLabel(std::string(program_type_name(program)) + (accelerator ? " + accelerator" : "") +
                   (*q.name ? std::string(", ") + q.name : std::string()) + (bands ? ", in bands" : ""));
}
BENCHMARK(BM_Raymarch_Frame)
    ->Args({int64_t(P::Raytrace_Raymarch_LW_Combustion), 0, 0, 0})
    ->Args({int64_t(P::Raytrace_Raymarch_LW_Combustion), 1, 0, 0})
    ->Args({int64_t(P::Raytrace_Raymarch_Unlit_LW_Combustion), 1, 0, 0})
    ->Args({int64_t(P::Raytrace_Raymarch_Combustion), 0, 0, 0})
    ->Args({int64_t(P::Raytrace_Raymarch_LW_Combustion), 1, 1, 0})
    ->Args({int64_t(P::Raytrace_Raymarch_LW_Combustion), 1, 1, 1})
    ->Args({int64_t(P::Raytrace_Raymarch_LW_Combustion), 1, 2, 0})
    ->Args({int64_t(P::Raytrace_Raymarch_LW_Combustion), 1, 2, 1})
    ->Args({int64_t(P::Raytrace_Raymarch_LW_Combustion), 1, 3, 0})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->UseRealTime();

void BM_Geometry_Pass(benchmark::State& state) {
    Simulator_Context* c = shared_context();
    if (!c) {
        state.SkipWithError("no headless OpenGL 4.5 context");
        return;
    }
    constexpr int32_t image = 256, columns = 32, rows = 16; // 2 triangles per cell
    resize_render_opaque_texture(*c, image, image, 1.0);
    // A rippled sheet across the whole view, shaded by the lighting volume.
    std::vector<asset_cache::Float4> records;
    auto corner = [&](int i, int j) {
        const float x = 2.0f * float(i) / columns - 1, y = 2.0f * float(j) / rows - 1;
        const float z = 0.2f * std::sin(6 * x) * std::cos(4 * y);
        records.push_back({x, y, z, 0});
        records.push_back({0, 0, 0, 0});
        records.push_back({0, 0, 0, 0});
        records.push_back({0.8f, 0.8f, 0.8f, 1});
    };
    for (int j = 0; j < rows; j++)
        for (int i = 0; i < columns; i++) {
            corner(i, j), corner(i + 1, j), corner(i + 1, j + 1);
            corner(i, j), corner(i + 1, j + 1), corner(i, j + 1);
        }
    glNamedBufferData(GLuint(c->settings.buffers[size_t(Sim_Buffer::Animation_Vertex_Data_Transformed)]),
                      GLsizeiptr(records.size() * sizeof(asset_cache::Float4)), records.data(), GL_STATIC_DRAW);
    asset_cache::Animation_Data a;
    a.has_animation = true;
    a.volumetric_shading = true;
    a.vertex_data = asset_cache::make_shared_array(std::vector<asset_cache::Float4>(records.size() / 4));
    Simulation_Settings_Block& s = c->settings;
    const Simulation_Settings_Block saved = s;
    s.has_animation = true;
    s.animation = &a;
    s.num_voxels = {side, side, side};
    s.domain.voxel_size = 1.0f / side;
    s.domain.zero_position_in_units[0] = s.domain.zero_position_in_units[1] = 0.5f;
    s.camera.camera_position[2] = -2.0f * side;
    s.render_chain.view_projection = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Geometry_Pass_Args g;
    g.render_albedo = {1, 1, 1};
    bool cleared = false;
    do_render_geometry(*c, g, cleared); // first draw compiles the program's variant
    for (auto _ : state) {
        cleared = false;
        do_render_geometry(*c, g, cleared);
    }
    s = saved;
    state.SetLabel("1024 triangles, 256 x 256");
}
BENCHMARK(BM_Geometry_Pass)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

DistanceOp shape_op(Emit_Type type, float x, float y, float z, float a, float b, float c) {
    DistanceOp op{};
    op.rot[3] = op.previous_rot[3] = 1;
    op.pos[0] = op.previous_pos[0] = x;
    op.pos[1] = op.previous_pos[1] = y;
    op.pos[2] = op.previous_pos[2] = z;
    op.scale = op.previous_scale = 1;
    op.type = int32_t(type);
    op.params[0] = a, op.params[1] = b, op.params[2] = c;
    op.references[0] = op.references[1] = -1;
    op.final_output = 1;
    return op;
}

// Argument: 0 nothing shown (the passes' floor), 1 a shown sphere collider,
// 2 the sphere behind a hidden box emitter that shortens the pre-pass steps,
// 3 as 2 at the viewport's quality (dithering).
void BM_Shapes_Frame(benchmark::State& state) {
    Simulator_Context* c = shared_context();
    if (!c) {
        state.SkipWithError("no headless OpenGL 4.5 context");
        return;
    }
    constexpr int32_t shapes_side = 256;
    const int64_t scene = state.range(0);
    Simulation_Settings_Block& st = c->settings;
    const Simulation_Settings_Block saved = st;
    st.image_size = {shapes_side, shapes_side};
    st.shading.show_shapes = true;
    st.shading.raymarch_dithering = scene == 3;
    st.shading.raymarch_dithering_intensity = 1;
    st.ops_collide = {shape_op(Emit_Type::Sphere, 32, 32, 32, 16, 0, 0)};
    st.collider_uniforms = {};
    st.collider_uniforms.collider_count = 1;
    Collider& col = st.collider_uniforms.collider[0];
    col.num_shapes = 1;
    col.collider_albedo[0] = col.collider_albedo[1] = col.collider_albedo[2] = 0.8f;
    col.flags = scene == 0 ? 0u : collider_flag_show_collider;
    st.simulation_uniforms = {};
    if (scene >= 2) {
        st.ops_emit = {shape_op(Emit_Type::Box, 32, 32, 12, 30, 30, 6)};
        st.simulation_uniforms.emitter_count = 1;
        st.simulation_uniforms.emitter[0].num_shapes = 1;
    }
    do_preraymarch_sdf(*c);
    do_raymarch_sdf(*c, P::Raytrace_Raymarch_SDF_L0, N::Render, 0, 1, 1, 1, false);
    glFinish();
    for (auto _ : state) {
        do_preraymarch_sdf(*c);
        do_raymarch_sdf(*c, P::Raytrace_Raymarch_SDF_L0, N::Render, 0, 1, 1, 1, false);
        glFinish();
    }
    static const char* const labels[] = {"nothing shown", "sphere", "sphere behind a hidden emitter",
                                         "sphere behind a hidden emitter, dithered"};
    state.SetLabel(labels[scene]);
    st = saved;
    texture_change_size(c->textures, N::Render_Accelerator, width / 4, height / 4, 0, MV_HERE);
}
BENCHMARK(BM_Shapes_Frame)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
