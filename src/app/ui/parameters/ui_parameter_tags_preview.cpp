// Tag previews: the GPU noise previews, the colour ramps and the curves.
//
// [SECTION] Seeds and ramps
// [SECTION] Shader view
// [SECTION] Tags

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/core/app_state.h"
#include "app/ui/parameters/ui_parameter_tags.h"
#include "app/ui/parameters/ui_parameter_tags_internal.h"
#include "graph/node_force_noise.h"
#include "graph/node_shading.h"
#include "graph/node_shape_burst.h"
#include "graph/node_shape_noise.h"
#include "graph/node_shape_particles.h"
#include "graph/node_volume.h"
#include "qui2/control.h"
#include "qui2/gl/renderer.h"
#include "qui2/layout.h"
#include "qui2/renderer/draw.h"
#include "qui2/renderer/draw_list.h"
#include "qui2/renderer/image.h"
#include "qui2/sdl/main.h"
#include "qui2/value_curve/value_curve.h"
#include "simulator/context.h"
#include "simulator/program_table.h"
#include "simulator/shader.h"
#include "simulator/texture.h"

namespace app {

// [SECTION] Seeds and ramps

uint32_t preview_seed_hash(double seed) {
    // NaN and infinities hash as 0. The clamp comes before the cast because converting a double
    // outside the int64_t range is undefined, and 9.2e18 lies just below 2^63. The cast drops the
    // fraction, so seeds 2.1 and 2.9 share a hash.
    const int64_t whole = std::isfinite(seed) ? int64_t(std::clamp(seed, -9.2e18, 9.2e18)) : 0;
    // The product wraps modulo 2^32 and its top 16 bits are kept, so the result is 0 to 65535,
    // which a float uniform holds exactly. Seed 0 gives 0 and seed 1 gives 1622647863 >> 16 =
    // 24759. Negative seeds wrap through uint64_t first.
    return (uint32_t(uint64_t(whole)) * 1622647863u) >> 16;
}

// Fills one row of RGBA texels that blends from `a` to `b`. Every channel has its own exponent in
// `ramp`: 1 is a straight blend, a larger value stays near `a` for longer, and 0 gives `b`
// everywhere because pow(t, 0) is 1.
void build_color_ramp_pixels(const std::array<double, 3>& a, const std::array<double, 3>& b,
                             const std::array<double, 3>& ramp, uint8_t out[COLOR_RAMP_TEXELS * 4]) {
    for (int32_t m = 0; m < COLOR_RAMP_TEXELS; m++) {
        // Dividing by the texel count, not by the count less one, means t starts at 0 and never
        // reaches 1, so the last texel stops just short of `b`.
        const double t = double(m) / double(COLOR_RAMP_TEXELS);
        for (size_t c = 0; c < 3; c++) {
            const double w = std::pow(t, ramp[c]);
            const double v = w * b[c] + (1 - w) * a[c];
            const double scaled = v * 255.0;
            // The cast cuts the fraction and the mask keeps the low eight bits, so values above 1
            // wrap instead of saturating: v = 1 stores 255, v = 2 gives 510 and stores 254. A
            // negative exponent makes pow(0, x) infinite at the first texel, and such results
            // store 0.
            out[m * 4 + c] = std::isfinite(scaled) ? uint8_t(int64_t(std::clamp(scaled, -1e15, 1e15)) & 0xFF) : 0;
        }
        out[m * 4 + 3] = 255;
    }
}

// Rebuilds the pixels only when an input differs from the one kept in `s`, and returns whether it
// did. With `upload` false no GL call is made, so the pixels can be built without a renderer.
bool update_color_ramp(Color_Ramp_State& s, bool existed, const std::array<double, 3>& a,
                       const std::array<double, 3>& b, const std::array<double, 3>& ramp, bool upload) {
    // The comparison is by bytes, not by value. A NaN input therefore equals its stored copy and
    // does not force a rebuild on each call, while 0.0 and -0.0 count as different. A state that
    // did not exist before is always built.
    const bool same = existed && std::memcmp(s.color_a.data(), a.data(), sizeof a) == 0 &&
                      std::memcmp(s.color_b.data(), b.data(), sizeof b) == 0 &&
                      std::memcmp(s.ramp.data(), ramp.data(), sizeof ramp) == 0;
    if (same) return false;
    build_color_ramp_pixels(a, b, ramp, s.image.data());
    s.color_a = a;
    s.color_b = b;
    s.ramp = ramp;
    s.builds++;
    if (upload) {
        qui2::Image image{COLOR_RAMP_TEXELS, 1, qui2::Channel_Kind::RGBA, s.image.data(), s.image.size(), {}};
        // The texture is created on the first upload and rewritten in place after that, so its
        // name stays the same while the colours change.
        if (s.texture == 0) s.texture = qui2::create_texture_from_image(image, qui2::Sampling_Mode::Linear);
        else qui2::update_texture_from_image(s.texture, image);
    }
    return true;
}

// [SECTION] Shader view

void run_shader_view(simulator::Simulator_Context& sim, Shader_View_State& state, uint16_t program, double time,
                     const std::array<double, 10>& p) {
    state.size = {PREVIEW_WIDTH, PREVIEW_HEIGHT};
    state.program = program;
    // The texture is made once per state and reused. glTextureStorage2D gives it immutable
    // storage, so its size and format stay as they are set here.
    if (state.texture == 0) {
        glCreateTextures(GL_TEXTURE_2D, 1, &state.texture);
        glTextureStorage2D(state.texture, 1, GL_RGBA8, PREVIEW_WIDTH, PREVIEW_HEIGHT);
        glTextureParameteri(state.texture, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTextureParameteri(state.texture, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTextureParameteri(state.texture, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTextureParameteri(state.texture, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glObjectLabel(GL_TEXTURE, state.texture, -1, "Tag preview");
    }
    // The curves are the programs' sampler at binding 0.
    const simulator::Texture_Swap_Chain& curves =
        sim.textures[size_t(simulator::Texture_Name::Curve_Array_Texture)];
    // An empty chain would make the modulo below divide by zero. In that case unit 0 keeps
    // whatever was bound to it.
    if (curves.length > 0) {
        const simulator::Handle h = curves.storage[size_t(curves.current_index % curves.length)];
        glBindTextureUnit(0, GLuint(h));
    }
    // Programs and images are bound behind the simulator's back: it must
    // rebind everything on its next pass.
    sim.current_program = 0;
    const auto type = simulator::Program_Type(program);
    // The image format has to agree with the RGBA8 storage created above. The binding is
    // write-only, so the shader cannot read the previous picture back through it.
    glBindImageTexture(0, state.texture, 0, GL_TRUE, 0, GL_WRITE_ONLY, GL_RGBA8);
    simulator::set_uniform_f32(sim, type, "time_in_seconds", float(time));
    simulator::set_uniform_i32(sim, type, "width", PREVIEW_WIDTH);
    simulator::set_uniform_i32(sim, type, "height", PREVIEW_HEIGHT);
    // The ten values go out as uniforms p0 to p9. What a slot means depends on the program, so the
    // order of the array at each call site must match the shader that it names.
    for (size_t i = 0; i < 10; i++) simulator::set_uniform_f32(sim, type, base::format("p%zu", i), float(p[i]));
    simulator::dispatch_compute(sim, type, {PREVIEW_WIDTH, PREVIEW_HEIGHT, 1}, simulator::Gpu_Writes::Images);
    sim.current_program = 0;
    // An animated preview changes the texture, not the UI's shapes: the
    // frame that shows it is drawn whatever else it holds.
    if (qui2::Platform_State* platform = app_state().platform) platform->picture_writes += 1;
}

namespace {

// Translates a GL texture name into the id that the UI renderer's session uses for drawing.
// Without a platform or a renderer there is no session to ask, and the Error id is returned.
qui2::Texture_Id ui_texture(uint32_t texture) {
    App_State& app = app_state();
    if (!app.platform || !app.platform->renderer) return qui2::Texture_Id::Error;
    return qui2::get_texture_id(app.platform->renderer->session, texture).id;
}

void shader_view_widget(qui2::Context& ctx, std::string_view id, simulator::Program_Type program, double time,
                        const std::array<double, 10>& uniforms) {
    qui2::push_id(ctx, id);
    // The state is looked up under the id pushed above, so previews with different ids keep their
    // own textures from one frame to the next.
    auto [state, existed] = qui2::get_state_object<Shader_View_State>(ctx, qui2::get_id(ctx, "#shader_view"));
    (void)existed;
    // The cell is taken, given the fixed preview size, handed back to the layout and taken again,
    // so that the layout accounts for the preview's height and not for that of an ordinary row.
    qui2::Rect r = qui2::layout_next(ctx);
    r.w = PREVIEW_WIDTH;
    r.h = PREVIEW_HEIGHT;
    qui2::layout_push_rect(qui2::get_layout(ctx), r);
    r = qui2::layout_next(ctx);
    simulator::Simulator_Context* sim = app_state().simulator;
    // The compute pass runs each time the widget is built, before its texture is queued for
    // drawing. With no simulator the pass is skipped, and a state without a texture shows just the
    // checkerboard.
    if (sim) run_shader_view(*sim, *state, uint16_t(program), time, uniforms);
    qui2::Draw_List& list = qui2::window_layer(ctx);
    const qui2::Rect_F rf{float(r.x), float(r.y), float(r.w), float(r.h)};
    qui2::push_clip_rect(ctx, {r.x + 1, r.y, r.w - 2, r.h}, true);
    qui2::add_rect_checkerboard(list, rf, qui2::Color{0, 0, 0, 0}, float(r.h) / 3, {});
    qui2::pop_clip_rect(ctx);
    qui2::push_clip_rect(ctx, r, true);
    // The texture coordinates run from v = 1 at the top to v = 0 at the bottom, which puts the
    // image's first row at the lower edge.
    if (state->texture) qui2::add_rect_textured(list, ui_texture(state->texture), rf, {0, 1}, {1, 0}, {255, 255, 255, 255});
    qui2::pop_clip_rect(ctx);
    qui2::pop_id(ctx);
}

void color_ramp(qui2::Context& ctx, std::string_view id, const std::array<double, 3>& a,
                const std::array<double, 3>& b, const std::array<double, 3>& ramp) {
    qui2::push_id(ctx, id);
    auto [state, existed] = qui2::get_state_object<Color_Ramp_State>(ctx, qui2::get_id(ctx, "##color_ramp_ctx"));
    update_color_ramp(*state, existed, a, b, ramp, app_state().platform != nullptr);
    qui2::Rect cell = qui2::layout_next(ctx);
    // The cell is made twice as tall, but the ramp is drawn in its upper half only. The lower half
    // stays empty as space beneath it.
    cell.h *= 2;
    qui2::layout_push_rect(qui2::get_layout(ctx), cell);
    const qui2::Rect r = qui2::layout_next(ctx);
    if (state->texture)
        qui2::draw_rect_textured(ctx, {r.x, r.y, r.w, r.h / 2}, ui_texture(state->texture), {0, 1}, {1, 0},
                                 qui2::Color{255, 255, 255, 255});
    qui2::pop_id(ctx);
}

void curve(qui2::Context& ctx, std::string_view label, std::string_view id, graph::Curve_Interpolation interpolation,
           std::vector<double>* positions, std::vector<double>* values) {
    ui_parameters_tag_row(ctx, label);
    // The widget edits the node's own key vectors through these pointers. The interpolation is
    // carried over by number, so both enums must give the same numbers to the same modes.
    qui2::value_curve(ctx, id, positions, values, qui2::Curve_Interpolation(uint8_t(interpolation)));
}

// Wrapping at 1000 seconds keeps the number small enough for a float uniform to resolve single
// frames: 1234.5 becomes 234.5. The animation jumps once at every wrap.
double ui_time(const qui2::Context& ctx) { return std::fmod(ctx.current_time, 1000.0); }

} // namespace

// [SECTION] Tags

void ui_parameter_tag_previews(qui2::Context& ctx, graph::Node& node, std::string_view tag) {
    using K = graph::Node_Kind;
    using simulator::Program_Type;
    switch (K(node.variant.tag)) {
    case K::Shape_Noise:
        if (tag == "#noise_preview") {
            auto* n = graph::node_cast<graph::Node_Shape_Noise>(&node);
            ui_parameters_tag_row(ctx, "Noise preview");
            // Bias is a single number here and takes p5, so speed and scale follow in p6 and p7.
            // The force preview has three bias components in p5 to p7, which moves its speed and
            // scale to p8 and p9.
            shader_view_widget(ctx, "noise_viewer", Program_Type::Noise_Viewer, ui_time(ctx),
                               {double(preview_seed_hash(n->seed.value)), n->octaves.value, n->lacunarity, n->gain,
                                n->amplitude, n->bias, n->animation_speed, n->scale, 0, 1});
        }
        break;
    case K::Force_Noise:
        if (tag == "#noise_force_preview") {
            auto* n = graph::node_cast<graph::Node_Force_Noise>(&node);
            ui_parameters_tag_row(ctx, "Noise force preview");
            shader_view_widget(ctx, "noise_force_viewer", Program_Type::Noise_Force_Viewer, ui_time(ctx),
                               {double(preview_seed_hash(n->seed.value)), n->octaves.value, n->lacunarity, n->gain,
                                n->amplitude, n->bias[0], n->bias[1], n->bias[2], n->animation_speed, n->scale});
        }
        break;
    case K::Shape_Burst:
        if (tag == "#sphere_scale") {
            auto* n = graph::node_cast<graph::Node_Shape_Burst>(&node);
            curve(ctx, "Remapping curve", "sphere_scale_burst", n->sphere_scale_interpolation,
                  &n->sphere_scale_key_positions, &n->sphere_scale_key_values);
        }
        break;
    case K::Shape_Particles: {
        auto* n = graph::node_cast<graph::Node_Shape_Particles>(&node);
// One field name yields the tag, the widget id and the three members. For size_scale_life these
// are "#size_scale_life", "size_scale_life_particles" and size_scale_life_interpolation,
// _key_positions and _key_values, so renaming a member also changes its tag. The break leaves the
// enclosing switch.
#define MV_LIFE_CURVE(field, label)                                                                            \
    if (tag == "#" #field) {                                                                                   \
        curve(ctx, label, #field "_particles", n->field##_interpolation, &n->field##_key_positions,            \
              &n->field##_key_values);                                                                         \
        break;                                                                                                 \
    }
        MV_LIFE_CURVE(size_scale_life, "Size scale by life")
        MV_LIFE_CURVE(advection_scale_life, "Advection scale by life")
        MV_LIFE_CURVE(tightness_scale_life, "Tightness scale by life")
        MV_LIFE_CURVE(drag_scale_life, "Drag scale by life")
        MV_LIFE_CURVE(chaos_scale_life, "Chaos scale by life")
#undef MV_LIFE_CURVE
        break;
    }
    case K::Shading: {
        auto* n = graph::node_cast<graph::Node_Shading>(&node);
        if (tag == "#color_ramp_output_flames") {
            ui_parameters_tag_row(ctx, "Flames ramp preview");
            color_ramp(ctx, "color_ramp", {0, 0, 0},
                       {n->flames_Ramp_color[0], n->flames_Ramp_color[1], n->flames_Ramp_color[2]},
                       {n->flames_R_ramp, n->flames_G_ramp, n->flames_B_ramp});
        } else if (tag == "#color_ramp_output_smoke") {
            ui_parameters_tag_row(ctx, "Smoke ramp preview");
            // The smoke ramp runs from the dense colour to the thin one, while the flames ramp
            // starts at black. Its separate id keeps the two cached textures apart.
            color_ramp(ctx, "color_ramp2",
                       {n->color_dense_smoke[0], n->color_dense_smoke[1], n->color_dense_smoke[2]},
                       {n->color_thin_smoke[0], n->color_thin_smoke[1], n->color_thin_smoke[2]},
                       {n->smoke_R_ramp, n->smoke_G_ramp, n->smoke_B_ramp});
        }
        break;
    }
    case K::Volume: {
        auto* v = graph::node_cast<graph::Node_Volume>(&node);
        static const char letters[] = "abcd";
        // Tags number the four modulations 0 to 3, while the curve ids use letters:
        // "#curve_remap_2" edits modulations[2] under the id "curve_remap_c".
        for (int i = 0; i < 4; i++) {
            graph::Node_Volume_Modulation& m = v->modulations[size_t(i)];
            const std::string suffix = std::string(1, letters[i]);
            if (tag == base::format("#curve_remap_%d", i)) {
                curve(ctx, "Remapping curve", "curve_remap_" + suffix, m.interpolation, &m.key_positions,
                      &m.key_values);
            } else if (tag == base::format("#curve_mask_%d", i)) {
                curve(ctx, "Masking curve", "curve_mask_" + suffix, m.mask_interpolation, &m.key_positions_mask,
                      &m.key_values_mask);
            } else if (tag == base::format("#curve_noise_%d", i)) {
                curve(ctx, "Per octave curve", "curve_noise_" + suffix, m.noise_interpolation,
                      &m.noise_key_positions, &m.noise_key_values);
            } else if (tag == base::format("#noise_preview_%d", i)) {
                ui_parameters_tag_row(ctx, "Noise preview");
                shader_view_widget(ctx, "noise_viewer_0", Program_Type::Noise_Viewer2, ui_time(ctx),
                                   {double(preview_seed_hash(m.noise_seed.value)), m.noise_octaves.value,
                                    m.noise_lacunarity, m.noise_gain, 1, 0, m.noise_speed, m.noise_size, double(i),
                                    0});
            } else {
                // No tag of this modulation matched, so the next one is tried. A match reaches the
                // break below and ends the search.
                continue;
            }
            break;
        }
        break;
    }
    default: break;
    }
}

} // namespace app
