/*
 * Draws the picture of the viewport tab into offscreen texture A. Four overlay layers are first
 * drawn into A one at a time, and each is added at quarter weight to texture B. The main pass then
 * overwrites A with either the simulator's final picture, blended with B in raytracer mode, or one
 * slice of a volume texture. Since A is both scratch space and result, the overlay passes have to
 * run before the frame's main pass. The passes share one framebuffer and draw into the lower-left
 * part of textures whose size is chosen once, at creation.
 */
#include "renderer/render.h"

#include <algorithm>
#include <epoxy/gl.h>

#include "base/context.h"
#include "simulator/profiler.h"

namespace renderer {

using simulator::Draw_Mode;
using simulator::Profile_Zone;
using simulator::Simulator_Context;

// The overlay passes and the simulator pass read this separately, so it must keep its value from
// the first overlay layer to the end of the main pass; otherwise B is sampled at a different scale
// than it was filled.
Image_Rect viewport_image_rect;

// One oversized triangle built from the vertex number alone: vertices 0, 1 and 2 get v_uv (0,0),
// (3,0) and (0,3), hence positions (-1,-1), (5,-1) and (-1,5). The part inside the viewport has
// v_uv running from 0 to 1 on both axes, with no diagonal seam as two triangles would have.
const char* const fullscreen_vertex_text = R"(#version 440 core
out vec2 v_uv;
void main() {
    v_uv = 3.0 * vec2(gl_VertexID % 2, gl_VertexID / 2);
    gl_Position = vec4(2.0 * v_uv - 1.0, 0.0, 1.0);
}
)";

// Two modes in one program. The viewport mode blends in approximately linear light (power 2.2,
// then back) and treats the overlay colour as already multiplied by its alpha. The volume mode
// puts the slice position on the axis named by slice_direction (0 is x, 1 is y, anything else z),
// tests for NaN and infinity before scaling, then maps min_range to 0 and max_range to 1. Alpha is
// set to 1 up front, so the four-component clipping test can be triggered by red, green or blue
// alone.
const char* const placeholder_fragment_text = R"(#version 440 core
in vec2 v_uv;
layout(location = 0) out vec4 out_color;
layout(binding = 0) uniform sampler2D image_sampler;
layout(binding = 1) uniform sampler2D overlay_sampler;
layout(binding = 2) uniform sampler3D volume_sampler;
uniform bool render_viewport;
uniform bool render_overlay;
uniform vec2 pixel_ratio;
uniform float slice;
uniform int slice_direction;
uniform float min_range;
uniform float max_range;
uniform float scale;
uniform ivec3 swizzles;
uniform bool show_clipped;
uniform bool show_nan;
uniform bool show_inf;
uniform vec3 clipped_color;
uniform vec3 nan_color;
uniform vec3 inf_color;

void main() {
    if (render_viewport) {
        vec4 s = texture(image_sampler, v_uv);
        s.rgb = pow(s.rgb, vec3(2.2));
        vec4 o = vec4(0.0);
        if (render_overlay)
            o = texelFetch(overlay_sampler, ivec2(v_uv * vec2(textureSize(overlay_sampler, 0)) * pixel_ratio), 0);
        vec4 c = s * (1.0 - o.a) + o;
        out_color = vec4(pow(c.rgb, vec3(1.0 / 2.2)), 1.0);
        return;
    }
    out_color.a = 1.0;
    vec3 uvw = vec3(v_uv, slice);
    if (slice_direction == 0) uvw = vec3(slice, v_uv.x, v_uv.y);
    else if (slice_direction == 1) uvw = vec3(v_uv.x, slice, v_uv.y);
    vec4 s = texture(volume_sampler, uvw);
    if (show_nan && any(isnan(s))) { out_color.rgb = nan_color; return; }
    if (show_inf && any(isinf(s))) { out_color.rgb = inf_color; return; }
    s = (s / scale - min_range) / (max_range - min_range);
    out_color.rgb = vec3(s[swizzles.r], s[swizzles.g], s[swizzles.b]);
    if (show_clipped && (any(lessThan(out_color, vec4(0.0))) || any(greaterThan(out_color, vec4(1.0)))))
        out_color.rgb = clipped_color;
}
)";

// The factor 0.25 pairs with the four layers of `render_overlay_layers`: a pixel covered in two of
// them ends at half strength, in all four at full. Change both together.
const char* const overlay_accum_fragment_text = R"(#version 440 core
in vec2 v_uv;
layout(location = 0) out vec4 out_color;
layout(binding = 0) uniform sampler2D overlay_sampler;
uniform vec2 pixel_ratio;
void main() {
    out_color = texelFetch(overlay_sampler, ivec2(v_uv * vec2(textureSize(overlay_sampler, 0)) * pixel_ratio), 0) * 0.25;
}
)";

namespace {

Uniform_Trace uniform_trace;

// The renderer's passes look their uniforms up each frame.
GLint location(const Render_Program& p, const char* name) {
    // Recorded before the handle is checked, so a lookup is reported even for a program that has
    // no handle.
    if (uniform_trace.record) uniform_trace.record(uniform_trace.data, p.handle, name);
    // GL ignores uniform writes to location -1, so a uniform the shader does not use needs no
    // special case.
    return p.handle ? glGetUniformLocation(p.handle, name) : -1;
}
// Like the setters below, this writes to the program currently in use, while p merely supplies the
// location; the caller must have called glUseProgram with p first.
void set_bool(const Render_Program& p, const char* name, bool v) { glUniform1i(location(p, name), v ? 1 : 0); }
void set_f32(const Render_Program& p, const char* name, double v) { glUniform1f(location(p, name), float(v)); }
void set_i32(const Render_Program& p, const char* name, int64_t v) { glUniform1i(location(p, name), GLint(v)); }
void set_vec2(const Render_Program& p, const char* name, float x, float y) { glUniform2f(location(p, name), x, y); }
void set_vec3(const Render_Program& p, const char* name, const std::array<double, 3>& v) {
    glUniform3f(location(p, name), float(v[0]), float(v[1]), float(v[2]));
}
void set_ivec3(const Render_Program& p, const char* name, int64_t x, int64_t y, int64_t z) {
    glUniform3i(location(p, name), GLint(x), GLint(y), GLint(z));
}

void draw_fullscreen_triangle(const Render_Program& p) {
    glUseProgram(p.handle);
    // Core profiles draw only with a vertex array bound; the triangle has no
    // vertex data, so any array serves.
    static GLuint empty_vao = 0;
    // Created at the first draw and kept for later ones. Vertex arrays are not shared between GL
    // contexts, so drawing has to stay on the context of that first call.
    if (!empty_vao) glGenVertexArrays(1, &empty_vao);
    glBindVertexArray(empty_vao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
}

void set_viewer_defaults(Renderer_State& s) {
    s.min_range.fill(0.0);
    s.max_range.fill(1.0);
    s.color_scale.fill(1.0);
    s.swizzle_r.fill(0);
    s.swizzle_g.fill(1);
    s.swizzle_b.fill(2);
    // Velocity is signed: the shader divides by the scale before applying the range, so -0.1 to
    // 0.1 fills the display range. A component of 0.05 becomes 0.5, then (0.5 + 1) / 2 = 0.75.
    s.min_range[size_t(Texture_Name::Velocity)] = -1.0;
    s.color_scale[size_t(Texture_Name::Velocity)] = 0.1;
    for (Texture_Name n : {Texture_Name::Divergence, Texture_Name::Pressure}) {
        s.min_range[size_t(n)] = -1.0;
        s.color_scale[size_t(n)] = 0.1;
        // The first channel feeds red, green and blue, which shows these fields as grey, with zero
        // at mid-grey.
        s.swizzle_r[size_t(n)] = s.swizzle_g[size_t(n)] = s.swizzle_b[size_t(n)] = 0;
    }
    // With the default range of 0 to 1, values up to 3 are shown before they count as clipped.
    s.color_scale[size_t(Texture_Name::Shadow)] = 3.0;
}

} // namespace

// The trace is copied and stays in force until the next call, so whatever its data refers to must
// live that long; an empty `record` turns tracing off.
void set_uniform_trace(Uniform_Trace trace) { uniform_trace = trace; }

// Width and height are maximised independently, so the result may match no single mode: 1280x1024
// and 1024x1280 give 1280x1280, which is not wider than high and therefore becomes 1280x1920. An
// empty list gives 1080x1920.
std::array<int32_t, 2> renderer_texture_size(std::span<const std::array<int32_t, 2>> display_modes) {
    int32_t w = 0, h = 0;
    for (const auto& m : display_modes) {
        w = std::max(w, m[0]);
        h = std::max(h, m[1]);
    }
    if (w > h) return {std::max(w, 1920), std::max(h, 1080)};
    return {std::max(w, 1080), std::max(h, 1920)};
}

// The caller owns the result and releases it with `destroy_renderer_state`. GL objects are created
// here, so a context must be current.
Renderer_State* create_renderer_state(std::array<int32_t, 2> size) {
    auto* s = new Renderer_State;
    s->framebuffer = framebuffer_create();
    // A and B must have the same size: the passes compute pixel_ratio from the texture they draw
    // into and apply it to the one they sample.
    s->color_a = texture_create(size[0], size[1], GL_RGBA8);
    s->color_b = texture_create(size[0], size[1], GL_RGBA8);
    s->depth = texture_create(size[0], size[1], GL_DEPTH_COMPONENT);
    s->placeholder =
        render_program_create(fullscreen_vertex_text, placeholder_fragment_text, "placeholder_vs.glsl", "placeholder_fs.glsl");
    s->overlay_accum = render_program_create(fullscreen_vertex_text, overlay_accum_fragment_text,
                                             "overlay_accum_vs.glsl", "overlay_accum_fs.glsl");
    set_viewer_defaults(*s);
    return s;
}

// Accepts null. The state itself is freed too, so the pointer must not be used afterwards.
void destroy_renderer_state(Renderer_State* s) {
    if (!s) return;
    texture_destroy(s->depth);
    texture_destroy(s->color_b);
    texture_destroy(s->color_a);
    framebuffer_destroy(s->framebuffer);
    render_program_destroy(s->placeholder);
    render_program_destroy(s->overlay_accum);
    delete s;
}

// Draws one layer into A, replacing the layer before it; `composite_overlay` has to add it to B
// before the next call.
void render_overlay(Renderer_State& state, const Overlay_Drawer* overlay, double ui_scale, int32_t layer) {
    framebuffer_bind_texture(*state.framebuffer, *state.color_a, state.depth);
    // Texture A still holds the last viewport image: without an overlay the
    // layer is cleared all the same, so the composite adds nothing to B.
    glClearColor(0, 0, 0, 0);
    if (!overlay) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return;
    }
    if (overlay->update_programs) overlay->update_programs(overlay->data);
    // Limited to the overlay's own texture size as well as the visible rectangle, so the drawer
    // never gets a viewport larger than either.
    glViewport(0, 0, std::min(overlay->texture_size[0], viewport_image_rect.width),
               std::min(overlay->texture_size[1], viewport_image_rect.height));
    // A clear is not limited by the viewport, so remains of a larger earlier picture outside it go
    // too.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    if (overlay->draw) overlay->draw(overlay->data, layer, ui_scale);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void composite_overlay(Renderer_State& state, int32_t width, int32_t height, bool clear) {
    Render_Program& p = *state.overlay_accum;
    render_program_update(p);
    // Keeps the drawn area within B when the viewport rectangle is larger than the texture.
    const int32_t w = std::min(width, state.color_b->width), h = std::min(height, state.color_b->height);
    framebuffer_bind_texture(*state.framebuffer, *state.color_b, nullptr);
    // Additive accumulation needs blending on, whatever the UI left.
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    // Plain addition: the shader has already applied the layer's weight, so alpha must not scale
    // the colour again.
    glBlendFunc(GL_ONE, GL_ONE);
    glViewport(0, 0, w, h);
    // Without this on the first layer, B would go on adding to the previous frame's sum.
    if (clear) {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glUseProgram(p.handle);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, state.color_a->handle);
    // The share of the texture in use, so that each pixel reads the texel at its own position: 960
    // of 1920 columns give 0.5, and v_uv.x = 0.5 then fetches column 480.
    set_vec2(p, "pixel_ratio", float(w) / float(state.color_b->width), float(h) / float(state.color_b->height));
    draw_fullscreen_triangle(p);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void render_overlay_layers(Renderer_State& state, const Overlay_Drawer* overlay, double ui_scale,
                           const simulator::Profiler_Interface& profiler) {
    Profile_Zone zone(profiler, "Render Overlay", MV_HERE);
    for (int32_t layer = 0; layer < 4; layer++) {
        {
            Profile_Zone inner(profiler, "UI: Render Overlay", MV_HERE);
            render_overlay(state, overlay, ui_scale, layer);
        }
        // Each layer is added right after it is drawn, because the next one reuses A. Layer 0
        // clears B first.
        composite_overlay(state, viewport_image_rect.width, viewport_image_rect.height, layer == 0);
    }
}

void render_viewport_textures(Renderer_State& state, Simulator_Context& ctx, int64_t viewport_tab, Draw_Mode mode) {
    Profile_Zone zone(ctx.profiler, "Render Viewport Textures", MV_HERE);
    if (viewport_tab == 3) render_volume_viewer(state, ctx);
    else render_simulator(state, ctx, mode);
    // These passes call glUseProgram themselves.
    ctx.current_program = 0;
}

void render_simulator(Renderer_State& state, Simulator_Context& ctx, Draw_Mode mode) {
    Profile_Zone zone(ctx.profiler, "UI: Render Viewport Texture", MV_HERE);
    Render_Program& p = *state.placeholder;
    render_program_update(p);
    const Render_Texture& a = *state.color_a;
    framebuffer_bind_texture(*state.framebuffer, a, nullptr);
    int32_t dw, dh;
    // A preview is drawn at the image size from the settings, other modes at the size of the
    // viewport on screen.
    if (mode == Draw_Mode::Preview) {
        dw = int32_t(ctx.settings.image_size[0]);
        dh = int32_t(ctx.settings.image_size[1]);
    } else {
        dw = viewport_image_rect.width;
        dh = viewport_image_rect.height;
    }
    // The lower bound turns a negative size into an empty viewport, which GL accepts, whereas a
    // negative one is an error.
    dw = std::clamp(dw, 0, a.width);
    dh = std::clamp(dh, 0, a.height);
    glViewport(0, 0, dw, dh);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    {
        Profile_Zone inner(ctx.profiler, "UI: Render Simulator Texture", MV_HERE);
        render_program_update(p);
        glEnable(GL_BLEND);
        glBlendEquation(GL_FUNC_ADD);
        // Source times one plus destination times zero: the picture replaces what is there,
        // although blending is enabled.
        glBlendFunc(GL_ONE, GL_ZERO);
        glUseProgram(p.handle);
        const auto& final_chain = ctx.textures[size_t(Texture_Name::Render_Final)];
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, GLuint(simulator::get_texture_chain_handle(final_chain, 0)));
        glActiveTexture(GL_TEXTURE1);
        // Reading B while drawing into A avoids sampling the texture being written, which GL
        // leaves undefined.
        glBindTexture(GL_TEXTURE_2D, state.color_b->handle);
        set_bool(p, "render_viewport", true);
        set_vec2(p, "pixel_ratio", float(dw) / float(a.width), float(dh) / float(a.height));
        // Outside raytracer mode B stays bound but the shader skips it, so the size of a preview
        // need not match the size the overlay was accumulated at.
        set_bool(p, "render_overlay", mode == Draw_Mode::Raytracer);
        draw_fullscreen_triangle(p);
        glActiveTexture(GL_TEXTURE0);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// The largest size with the image's aspect that fits the texture. In a 1920x1080 texture an
// 800x400 image (aspect 2, wider than 1.78) gives 1920x960, and a 400x400 one gives 1080x1080.
// Truncation can bring a very thin image to 0 on one side, which the caller treats as nothing to
// draw.
std::array<int32_t, 2> volume_viewer_fit(std::array<int32_t, 2> image_size, std::array<int32_t, 2> texture_size) {
    const int32_t tw = texture_size[0], th = texture_size[1];
    // An image without area has no aspect to fit.
    if (image_size[0] <= 0 || image_size[1] <= 0 || tw <= 0 || th <= 0) return {0, 0};
    const float a = float(image_size[0]) / float(image_size[1]);
    if (a > float(tw) / float(th)) return {tw, int32_t(float(tw) / a)};
    return {int32_t(a * float(th)), th};
}

void render_volume_viewer(Renderer_State& s, Simulator_Context& ctx) {
    Profile_Zone zone(ctx.profiler, "UI: Render Viewport Texture", MV_HERE);
    Render_Program& p = *s.placeholder;
    render_program_update(p);
    const std::array<int32_t, 2> fit = volume_viewer_fit(s.viewer_image_size, {s.color_a->width, s.color_a->height});
    // Nothing is shown before the panel has laid out an image with area;
    // the texture and the read-back keep what they hold.
    if (fit[0] <= 0 || fit[1] <= 0) return;
    framebuffer_bind_texture(*s.framebuffer, *s.color_a, nullptr);
    glViewport(0, 0, fit[0], fit[1]);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    const size_t t = size_t(s.active_texture);
    // An active texture outside the list gives null instead of an index past the end. The picture
    // is then left cleared, and the read-back keeps its old values.
    const simulator::Texture_Swap_Chain* chain = t < texture_name_count ? &ctx.textures[t] : nullptr;
    // Only a created 3D chain can be sliced.
    if (!chain || chain->current_handle == 0 || chain->target != simulator::Texture_Target::Texture_3D) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return;
    }
    const GLuint handle = GLuint(chain->current_handle);
    {
        Profile_Zone inner(ctx.profiler, "UI: Render Volume Viewer", MV_HERE);
        render_program_update(p);
        glUseProgram(p.handle);
        glActiveTexture(GL_TEXTURE2);
        glBindTexture(GL_TEXTURE_3D, handle);
        // Filters belong to the texture object, so they are saved here and put back after the
        // draw; other passes that sample this texture would otherwise inherit nearest filtering.
        // Nearest shows single voxels instead of blends between neighbours.
        GLint min_filter = 0, mag_filter = 0;
        glGetTexParameteriv(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, &min_filter);
        glGetTexParameteriv(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, &mag_filter);
        glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        set_bool(p, "render_viewport", false);
        set_f32(p, "slice", s.slice_position);
        set_i32(p, "slice_direction", s.slice_direction);
        set_f32(p, "min_range", s.min_range[t]);
        set_f32(p, "max_range", s.max_range[t]);
        set_f32(p, "scale", s.color_scale[t]);
        set_ivec3(p, "swizzles", s.swizzle_r[t], s.swizzle_g[t], s.swizzle_b[t]);
        set_bool(p, "show_clipped", s.show_clipped);
        set_bool(p, "show_nan", s.show_nan);
        set_bool(p, "show_inf", s.show_inf);
        set_vec3(p, "clipped_color", s.clipped_color);
        set_vec3(p, "nan_color", s.nan_color);
        set_vec3(p, "inf_color", s.inf_color);
        draw_fullscreen_triangle(p);
        glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, mag_filter);
        glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, min_filter);
        glActiveTexture(GL_TEXTURE0);
    }
    // The read voxel, read only when it lies inside the texture and the
    // format reads back as floats.
    const auto& size = chain->size;
    bool inside = true;
    // The sign is tested before the cast, since a negative index would turn into a huge unsigned
    // number.
    for (size_t i = 0; i < 3; i++) inside = inside && s.read_voxel[i] >= 0 && uint64_t(s.read_voxel[i]) < size[i];
    const bool integer = chain->internal == simulator::Internal_Texture_Format::R8UI ||
                         chain->internal == simulator::Internal_Texture_Format::R32UI;
    if (inside && !integer) {
        // Replaces A as the framebuffer's colour attachment with the voxel's z layer at mip level
        // 0, so x and y address the voxel as a pixel. This has to come after the slice is drawn,
        // and a later pass must attach its own target again.
        glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, handle, 0, GLint(s.read_voxel[2]));
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        // Reads one RGBA value into client memory, which makes the CPU wait until the GPU has
        // finished writing the texture.
        glReadPixels(GLint(s.read_voxel[0]), GLint(s.read_voxel[1]), 1, 1, GL_RGBA, GL_FLOAT, s.readback.data());
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

} // namespace renderer
