#pragma once
// The UI's OpenGL 4.5 back end. It turns a frame's ended Draw_List into
// pixels with one program, one attribute-less vertex array, one element
// buffer of index words, one storage buffer of primitive records and one
// glDrawElements call; up to 32 textures are bound to units 0-31 and each
// primitive picks its own by slot. The frame's texture session maps GL
// texture names to those slots: 0 White, 1 Error, 2 Icons, 3 Shadow, then
// the other textures of the frame in order of first use.
//
// Also here: texture creation and update from images (direct state access,
// RGBA8 storage, one level, clamped to the edge).

#include <array>
#include <cstdint>
#include <span>

#include "qui2/qui.h"
#include "qui2/renderer/font.h"
#include "qui2/renderer/image.h"

namespace qui2 {

enum class Texture_Session_Error : uint32_t { None = 0, Invalid_Texture = 1, Session_Full = 2 };

struct Texture_Session_Entry {
    uint32_t texture = 0; // GL name
    Texture_Id id{};      // always its index
};

inline constexpr int64_t TEXTURE_SESSION_SLOTS = 32;

struct Texture_Session {
    std::array<Texture_Session_Entry, TEXTURE_SESSION_SLOTS> entries{};
    int64_t count = 0;
};

struct Texture_Lookup {
    Texture_Id id{};
    Texture_Session_Error error = Texture_Session_Error::None;
};

// The frame slot of a GL texture; name 0 or a full session give slot 1
// (the Error texture) with the error.
Texture_Lookup get_texture_id(Texture_Session& session, uint32_t texture);

struct Gl_Renderer {
    bool initialized = false;
    Texture_Session session;
    std::array<uint32_t, 4> textures{}; // by Texture_Id: White, Error, Icons, Shadow
    Context* ctx = nullptr;
    Font_Library font_library;
    uint32_t program = 0;
    uint32_t vertex_array = 0;
    uint32_t index_buffer = 0;
    uint32_t primitive_buffer = 0;
    int32_t width = 0, height = 0; // of the drawable, in pixels
    int32_t texture_units = 0;     // GL_MAX_TEXTURE_IMAGE_UNITS, asked once
};

// Right after the GL context exists: the clear colour from the style's
// Background, the drawable size.
Gl_Renderer* create_renderer(Context* ctx, int32_t width, int32_t height);
// Buffers, program ("Unable to load shaders" when it does not build), the
// draw list, the icon atlas and the fixed textures, the fonts. Once, at the
// first frame start.
void init_renderer(Gl_Renderer& renderer);
// Viewport, blending, clear, and the session's four fixed textures. A frame
// that is not presented (`draw` false) leaves the window's pixels alone.
void begin_renderer_frame(Gl_Renderer& renderer, bool draw = true);
// Uploads the ended draw list and draws it with one call. Without `draw`
// only the GL state a drawn frame leaves is set (so what renders next
// starts from the same state either way); nothing is uploaded or drawn.
void end_frame(Gl_Renderer& renderer, bool draw = true);
void reset_texture_session(Gl_Renderer& renderer);
// Shutdown: the draw list, the fonts and the record; GL objects end with
// the context.
void destroy_renderer(Gl_Renderer* renderer);

// [SECTION] Textures

enum class Sampling_Mode : uint32_t { Nearest = 0, Linear = 1 };

struct Gl_Formats {
    uint32_t internal_format = 0;
    uint32_t pixel_format = 0;
};
// Fatal "unknown channel size" for a kind outside R .. RGBA.
Gl_Formats channels_to_gl_formats(Channel_Kind channels);
uint32_t create_texture_from_image(const Image& image, Sampling_Mode sampling);
// Replaces the texture's pixels with the whole image (never resizes).
void update_texture_from_image(uint32_t texture, const Image& image);
// Rows [first_row, first_row + row_count) of the image only (clamped to it).
void update_texture_rows(uint32_t texture, const Image& image, int32_t first_row, int32_t row_count);
// A texture from an encoded picture, linear sampling; 0 when the bytes do
// not decode.
uint32_t create_texture_from_image_data(std::span<const uint8_t> bytes,
                                        base::Allocator allocator = base::context().allocator);
// An 8 x 8 texture of one colour, nearest sampling.
uint32_t create_texture_colored(Color color);

} // namespace qui2
