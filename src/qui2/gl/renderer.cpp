#include "qui2/gl/renderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "qui2/color_gradient/gradient_widget.h"
#include "qui2/icons.h"
#include "qui2/qprofiler/qprofiler.h"

namespace qui2 {

// Built into the program (see the package's CMakeLists.txt).
extern const unsigned char ui_vert_glsl[];
extern const unsigned char ui_frag_glsl[];
extern const unsigned char shadow_png[];
extern const size_t shadow_png_size;

namespace {

// `defines` go right after the source's first line (its #version).
GLuint compile_stage(GLenum stage, const char* source, const char* defines) {
    const char* body = std::strchr(source, '\n');
    body = body ? body + 1 : source + std::strlen(source);
    const char* parts[3] = {source, defines, body};
    const GLint lengths[3] = {GLint(body - source), GLint(std::strlen(defines)), -1};
    GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 3, parts, lengths);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[4096] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        LOG_ERROR("UI %s shader: %s", stage == GL_VERTEX_SHADER ? "vertex" : "fragment", log);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// The UI program drawing the shapes of `kinds` (command_kinds' bits).
GLuint build_program(uint32_t kinds) {
    char defines[64];
    std::snprintf(defines, sizeof defines, "#define UI_DRAW_KINDS 0x%08Xu\n", unsigned(kinds));
    GLuint vs = compile_stage(GL_VERTEX_SHADER, reinterpret_cast<const char*>(ui_vert_glsl), defines);
    GLuint fs = compile_stage(GL_FRAGMENT_SHADER, reinterpret_cast<const char*>(ui_frag_glsl), defines);
    if (!vs || !fs) {
        if (vs) glDeleteShader(vs);
        if (fs) glDeleteShader(fs);
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[4096] = {};
        glGetProgramInfoLog(program, sizeof log, nullptr, log);
        LOG_ERROR("UI program: %s", log);
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

// The kinds whose code the fragment shader can leave out; the others
// (plain and textured rectangles and vertices) have none of their own.
constexpr uint32_t SHAPED_KINDS = (1u << uint32_t(Prim_Kind::Rect_Rounded)) |
                                  (1u << uint32_t(Prim_Kind::Rect_Rounded_Outline)) |
                                  (1u << uint32_t(Prim_Kind::Circle)) | (1u << uint32_t(Prim_Kind::Vertex_HSV)) |
                                  (1u << uint32_t(Prim_Kind::Color_Ring)) | (1u << uint32_t(Prim_Kind::Dashed_Line)) |
                                  (1u << uint32_t(Prim_Kind::Line_AA)) | KINDS_ROUNDED_CLIP;

// The program for a run's kinds, built the first time they are met while
// the frame may still build one (`builds_left`); until then, and when the
// build fails, the program of every kind draws them (the same pixels).
Ui_Program program_for(Gl_Renderer& r, uint32_t kinds, int32_t& builds_left) {
    kinds &= SHAPED_KINDS;
    for (const Ui_Program& p : r.programs)
        if (p.kinds == kinds) return p;
    if (builds_left <= 0) return r.programs.front();
    builds_left -= 1;
    GLuint program = build_program(kinds);
    if (program == 0) {
        LOG_ERROR("The UI program for kinds 0x%08X does not build; the full one draws them", unsigned(kinds));
        program = r.program;
    }
    r.programs.push_back({kinds, program, glGetUniformLocation(program, "u_proj")});
    return r.programs.back();
}

// The font library's texture slots. An atlas's texture starts without
// texels: the glyphs' rows are uploaded as they come (a whole 4096 x 4096
// upload would touch 64 MiB twice at the first frame).
External_Texture_Handle font_create_texture(const Image& image, void*) {
    return create_texture_from_image(image, Sampling_Mode::Linear, false);
}
void font_update_texture(External_Texture_Handle handle, const Image& image, int32_t first_row, int32_t row_count,
                         void*) {
    update_texture_rows(uint32_t(handle), image, first_row, row_count);
}
void font_destroy_texture(External_Texture_Handle handle) {
    GLuint name = GLuint(handle);
    glDeleteTextures(1, &name);
}
Texture_Id font_texture_id(External_Texture_Handle handle, void* user) {
    return get_texture_id(*static_cast<Texture_Session*>(user), uint32_t(handle)).id;
}

// The gradient widget's texture cache: 512 x 1 pictures, one texel per
// 1/512 of the bar, so nearest sampling.
uint32_t gradient_create_texture(const Image& image, void*) {
    return create_texture_from_image(image, Sampling_Mode::Nearest);
}
void gradient_update_texture(uint32_t texture, const Image& image, void*) { update_texture_from_image(texture, image); }
Texture_Id gradient_texture_slot(uint32_t texture, void* user) { return font_texture_id(texture, user); }

} // namespace

Texture_Lookup get_texture_id(Texture_Session& session, uint32_t texture) {
    if (texture == 0) return {Texture_Id::Error, Texture_Session_Error::Invalid_Texture};
    for (int64_t i = 0; i < session.count; i++)
        if (session.entries[size_t(i)].texture == texture) return {session.entries[size_t(i)].id, Texture_Session_Error::None};
    if (session.count == TEXTURE_SESSION_SLOTS) return {Texture_Id::Error, Texture_Session_Error::Session_Full};
    Texture_Id id = Texture_Id(uint32_t(session.count));
    session.entries[size_t(session.count)] = {texture, id};
    session.count += 1;
    return {id, Texture_Session_Error::None};
}

uint32_t run_texture(const Texture_Session& session, Texture_Id slot, int64_t usable) {
    // Slots beyond the bound units show the Error texture.
    int64_t i = int64_t(slot);
    if (i < 0 || i >= usable) i = int64_t(Texture_Id::Error);
    if (i >= session.count) return 0;
    return session.entries[size_t(i)].texture;
}

Gl_Renderer* create_renderer(Context* ctx, int32_t width, int32_t height) {
    base::Allocator allocator = base::context().allocator;
    void* memory = base::mem_alloc(allocator, sizeof(Gl_Renderer), alignof(Gl_Renderer));
    MV_ASSERT(memory != nullptr, "out of memory for the UI renderer");
    auto* renderer = new (memory) Gl_Renderer{};
    renderer->ctx = ctx;
    Color background = ctx->style.color(Color_Id::Background);
    glClearColor(background.r / 255.0f, background.g / 255.0f, background.b / 255.0f, 1.0f);
    renderer->width = width;
    renderer->height = height;
    return renderer;
}

namespace {

// Textures created or written by this file's texture procedures so far
// (main thread): what a frame samples may have changed under the same list.
int64_t g_texture_writes = 0;

// The words and record bytes of an ended list that are drawn.
struct Drawn_Sizes {
    int64_t words = 0, bytes = 0;
};
Drawn_Sizes drawn_sizes(const Draw_List& list) {
    return {std::max<int64_t>(std::min(list.vertex_capacity, list.vertex_len), 0),
            std::max<int64_t>(std::min(list.primitive_capacity, list.primitive_size), 0)};
}

} // namespace

void init_renderer(Gl_Renderer& r) {
    glCreateVertexArrays(1, &r.vertex_array);
    glBindVertexArray(r.vertex_array);
    glCreateBuffers(1, &r.index_buffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, r.index_buffer);
    glVertexArrayElementBuffer(r.vertex_array, r.index_buffer);
    glCreateBuffers(1, &r.primitive_buffer);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, r.primitive_buffer);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, r.primitive_buffer);
    // Pictures and glyph rows are tightly packed.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // A renderer that draws nothing uploads no frame, so its buffers keep a
    // token size: full ones are 20 MiB that a CPU driver fills at once.
    const GLsizeiptr index_bytes = r.draws_nothing ? 16 : DRAW_LIST_VERTEX_CAPACITY * 4;
    const GLsizeiptr primitive_bytes = r.draws_nothing ? 16 : DRAW_LIST_PRIMITIVE_CAPACITY;
    glNamedBufferData(r.index_buffer, index_bytes, nullptr, GL_STREAM_DRAW);
    glNamedBufferData(r.primitive_buffer, primitive_bytes, nullptr, GL_STREAM_DRAW);

    r.program = build_program(~uint32_t(0));
    MV_ASSERT(r.program != 0, "Unable to load shaders");
    r.programs.reserve(16);
    r.programs.push_back({SHAPED_KINDS, r.program, glGetUniformLocation(r.program, "u_proj")});

    r.ctx->draw_list = create_draw_list(base::context().allocator);

    set_flip_vertically_on_load(true);
    Image atlas = bake_icons(r.ctx->icons, base::context().allocator, !r.draws_nothing);
    Image shadow = create_image_from_file_data({shadow_png, shadow_png_size});
    MV_ASSERT(shadow.channels != Channel_Kind::None, "the built-in shadow picture does not decode");
    r.textures[size_t(Texture_Id::White)] = create_texture_colored({255, 255, 255, 255});
    r.textures[size_t(Texture_Id::Error)] = create_texture_colored({255, 0, 255, 255});
    r.textures[size_t(Texture_Id::Icons)] = r.draws_nothing ? create_texture_colored({255, 255, 255, 255})
                                                            : create_texture_from_image(atlas, Sampling_Mode::Linear);
    r.textures[size_t(Texture_Id::Shadow)] = create_texture_from_image(shadow, Sampling_Mode::Linear);
    destroy_image(atlas);
    destroy_image(shadow);

    // Without texture procedures an atlas has no texture and its glyphs are
    // measured but left out of the draw list.
    const Font_Texture_Procs procs = r.draws_nothing ? Font_Texture_Procs{nullptr, nullptr, nullptr, font_texture_id}
                                                     : Font_Texture_Procs{font_create_texture, font_update_texture,
                                                                          font_destroy_texture, font_texture_id};
    init_font_library(r.font_library, procs, &r.session);
    update_style_fonts(r.font_library, r.ctx->style);
    gradient_texture_cache(*r.ctx).backend = {gradient_create_texture, gradient_update_texture, gradient_texture_slot,
                                              &r.session};
    r.initialized = true;
}

void reset_texture_session(Gl_Renderer& r) {
    r.session.count = 0;
    for (uint32_t texture : r.textures) {
        Texture_Lookup lookup = get_texture_id(r.session, texture);
        MV_ASSERT(lookup.error == Texture_Session_Error::None, "a fixed UI texture was refused by the session");
    }
    MV_ASSERT(r.session.entries[0].texture == r.textures[0] && r.session.entries[0].id == Texture_Id::White);
    MV_ASSERT(r.session.entries[1].texture == r.textures[1] && r.session.entries[1].id == Texture_Id::Error);
}

void begin_renderer_frame(Gl_Renderer& r, bool draw) {
    // The viewport passes between two UI frames set clear colours of their own.
    Color background = r.ctx->style.color(Color_Id::Background);
    glClearColor(background.r / 255.0f, background.g / 255.0f, background.b / 255.0f, 1.0f);
    glViewport(0, 0, r.width, r.height);
    glEnable(GL_BLEND);
    if (draw) glClear(GL_COLOR_BUFFER_BIT);
    reset_texture_session(r);
}

void end_frame(Gl_Renderer& r, bool draw) {
    Draw_List* list = r.ctx->draw_list;
    if (!list) return;
    // Its buffers have no room for a frame (init_renderer).
    draw = draw && !r.draws_nothing;
    // A GPU zone and a GL debug group, each while its profiler flag is on.
    qprofiler::Gpu_Zone zone("Render UI", MV_HERE);
    glViewport(0, 0, r.width, r.height);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);

    glBindVertexArray(r.vertex_array);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, r.index_buffer);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, r.primitive_buffer);

    const auto [words, bytes] = drawn_sizes(*list);
    if (draw && words > 0) glNamedBufferSubData(r.index_buffer, 0, words * 4, list->sorted_vertex_buffer);
    if (draw && bytes > 0) glNamedBufferSubData(r.primitive_buffer, 0, bytes, list->primitive_buffer);

    const float w = float(std::max(r.width, 1)), h = float(std::max(r.height, 1));
    const float proj[16] = {2 / w, 0, 0, 0, 0, -2 / h, 0, 0, 0, 0, -1, 0, -1, 1, 0, 1};
    if (r.texture_units == 0) {
        GLint units = 0;
        glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
        r.texture_units = std::max<GLint>(units, 1);
    }
    // One draw per run of one texture (the draw list's merged commands, in
    // drawing order), its texture on unit 0. A single draw choosing the
    // texture per primitive would make a software rasterizer sample every
    // bound texture at every pixel.
    const int64_t usable = std::min<int64_t>(r.session.count, std::min<int64_t>(r.texture_units, TEXTURE_SESSION_SLOTS));
    glActiveTexture(GL_TEXTURE0);
    // The first draw sets both.
    bool any_bound = false;
    uint32_t bound = 0, used_program = 0;
    int32_t builds_left = draw ? r.program_builds_per_frame : 0;
    for (const Draw_Command& command : list->commands) {
        const int64_t first = std::min<int64_t>(command.vertex_offset, words);
        const int64_t count = std::min<int64_t>(int64_t(command.vertex_count), words - first);
        if (count <= 0) continue;
        const uint32_t texture = run_texture(r.session, command.texture, usable);
        if (!any_bound || texture != bound) {
            glBindTexture(GL_TEXTURE_2D, texture);
            bound = texture;
            any_bound = true;
        }
        const Ui_Program program = program_for(r, command_kinds(*list, command), builds_left);
        if (program.program != used_program) {
            glUseProgram(program.program);
            glUniformMatrix4fv(program.proj_location, 1, GL_FALSE, proj);
            used_program = program.program;
        }
        if (draw)
            glDrawElements(GL_TRIANGLES, GLsizei(count), GL_UNSIGNED_INT,
                           reinterpret_cast<const void*>(uintptr_t(first) * sizeof(uint32_t)));
    }
}

bool draws_as_presented(const Gl_Renderer& r, int64_t picture_writes) {
    const Presented_Frame& p = r.presented;
    const Draw_List* list = r.ctx ? r.ctx->draw_list : nullptr;
    if (!p.valid || !list) return false;
    if (p.width != r.width || p.height != r.height || p.background != r.ctx->style.color(Color_Id::Background) ||
        p.texture_writes != g_texture_writes || p.picture_writes != picture_writes)
        return false;
    if (p.session.count != r.session.count) return false;
    for (int64_t i = 0; i < r.session.count; i++)
        if (p.session.entries[size_t(i)].texture != r.session.entries[size_t(i)].texture) return false;
    const auto [words, bytes] = drawn_sizes(*list);
    if (int64_t(p.words.size()) != words || int64_t(p.primitives.size()) != bytes || p.commands != list->commands)
        return false;
    return (words == 0 || std::memcmp(p.words.data(), list->sorted_vertex_buffer, size_t(words) * sizeof(Vertex)) == 0) &&
           (bytes == 0 || std::memcmp(p.primitives.data(), list->primitive_buffer, size_t(bytes)) == 0);
}

void remember_presented_frame(Gl_Renderer& r, int64_t picture_writes) {
    Presented_Frame& p = r.presented;
    const Draw_List* list = r.ctx ? r.ctx->draw_list : nullptr;
    p.valid = list != nullptr;
    if (!list) return;
    p.width = r.width;
    p.height = r.height;
    p.background = r.ctx->style.color(Color_Id::Background);
    p.texture_writes = g_texture_writes;
    p.picture_writes = picture_writes;
    p.session = r.session;
    const auto [words, bytes] = drawn_sizes(*list);
    // The vectors keep their room from frame to frame.
    p.words.assign(list->sorted_vertex_buffer, list->sorted_vertex_buffer + words);
    p.primitives.assign(list->primitive_buffer, list->primitive_buffer + bytes);
    p.commands.assign(list->commands.begin(), list->commands.end());
}

void destroy_renderer(Gl_Renderer* r) {
    if (!r) return;
    if (r->ctx && r->ctx->draw_list) {
        destroy_draw_list(r->ctx->draw_list);
        r->ctx->draw_list = nullptr;
    }
    fini_font_library(r->font_library);
    if (r->ctx) {
        for (Font*& font : r->ctx->style.fonts) font = nullptr;
        // Its textures end with the GL context: a later renderer on this
        // context starts with an empty cache.
        if (r->initialized) gradient_texture_cache(*r->ctx) = Gradient_Texture_Cache{};
    }
    r->~Gl_Renderer();
    base::mem_free(base::context().allocator, r);
}

// [SECTION] Textures

Gl_Formats channels_to_gl_formats(Channel_Kind channels) {
    switch (channels) {
    case Channel_Kind::R: return {GL_RGBA8, GL_RED};
    case Channel_Kind::RG: return {GL_RGBA8, GL_RG};
    case Channel_Kind::RGB: return {GL_RGBA8, GL_RGB};
    case Channel_Kind::RGBA: return {GL_RGBA8, GL_RGBA};
    default: MV_PANIC("unknown channel size");
    }
}

uint32_t create_texture_from_image(const Image& image, Sampling_Mode sampling, bool upload) {
    Gl_Formats formats = channels_to_gl_formats(image.channels);
    GLuint texture = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &texture);
    GLint filter = sampling == Sampling_Mode::Linear ? GL_LINEAR : GL_NEAREST;
    glTextureParameteri(texture, GL_TEXTURE_MIN_FILTER, filter);
    glTextureParameteri(texture, GL_TEXTURE_MAG_FILTER, filter);
    glTextureParameteri(texture, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTextureParameteri(texture, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTextureStorage2D(texture, 1, formats.internal_format, image.width, image.height);
    if (!upload) return texture;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1); // rows are tightly packed
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTextureSubImage2D(texture, 0, 0, 0, image.width, image.height, formats.pixel_format, GL_UNSIGNED_BYTE, image.data);
    g_texture_writes += 1;
    return texture;
}

void update_texture_from_image(uint32_t texture, const Image& image) {
    update_texture_rows(texture, image, 0, int32_t(image.height));
}

void update_texture_rows(uint32_t texture, const Image& image, int32_t first_row, int32_t row_count) {
    Gl_Formats formats = channels_to_gl_formats(image.channels);
    first_row = std::clamp<int32_t>(first_row, 0, int32_t(image.height));
    row_count = std::clamp<int32_t>(row_count, 0, int32_t(image.height) - first_row);
    if (row_count == 0) return;
    // Rows are tightly packed whatever the last upload elsewhere set.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    const size_t row_bytes = size_t(image.width) * size_t(channel_count(image.channels));
    g_texture_writes += 1;
    glTextureSubImage2D(texture, 0, 0, first_row, image.width, row_count, formats.pixel_format, GL_UNSIGNED_BYTE,
                        image.data + size_t(first_row) * row_bytes);
}

uint32_t create_texture_from_image_data(std::span<const uint8_t> bytes, base::Allocator allocator) {
    Image image = create_image_from_file_data(bytes, allocator);
    if (image.channels == Channel_Kind::None) {
        LOG_ERROR("A picture of %zu bytes does not decode; no texture made", bytes.size());
        return 0;
    }
    uint32_t texture = create_texture_from_image(image, Sampling_Mode::Linear);
    destroy_image(image);
    return texture;
}

uint32_t create_texture_colored(Color color) {
    uint8_t pixels[8 * 8 * 4];
    for (size_t i = 0; i < 64; i++) {
        pixels[i * 4 + 0] = color.r;
        pixels[i * 4 + 1] = color.g;
        pixels[i * 4 + 2] = color.b;
        pixels[i * 4 + 3] = color.a;
    }
    Image image{8, 8, Channel_Kind::RGBA, pixels, sizeof pixels, {}};
    return create_texture_from_image(image, Sampling_Mode::Nearest);
}

} // namespace qui2
