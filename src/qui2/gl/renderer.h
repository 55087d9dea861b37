#pragma once
// The UI's OpenGL 4.5 back end. It turns a frame's ended Draw_List into
// pixels with one attribute-less vertex array, one element buffer of index
// words and one storage buffer of primitive records, and one glDrawElements
// call per run of one texture (the draw list's merged commands), that
// texture bound to unit 0, with the UI program built for the shape kinds
// the run holds (built when first needed: a software rasterizer would run
// the code of every kind, masked, at every pixel). The frame's texture session
// maps GL texture names to the slots primitives are drawn with: 0 White,
// 1 Error, 2 Icons, 3 Shadow, then the other textures of the frame in order
// of first use.
//
// Also here: texture creation and update from images (direct state access,
// RGBA8 storage, one level, clamped to the edge).

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "qui2/qui.h"
#include "qui2/renderer/draw_list.h"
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

// A UI program that draws only some shape kinds (command_kinds' bits of
// the kinds that have code of their own), with its projection's location.
struct Ui_Program {
    uint32_t kinds = 0;
    uint32_t program = 0;
    int32_t proj_location = -1;
};

// What the last frame drawn and swapped drew: a later frame that would draw
// the same need not be drawn at all (`draws_as_presented`).
struct Presented_Frame {
    bool valid = false;
    int32_t width = 0, height = 0;
    Color background;
    int64_t texture_writes = 0; // writes to UI textures (below) made until then
    int64_t picture_writes = 0; // the caller's count of its own pictures then
    Texture_Session session;
    std::vector<Vertex> words;
    std::vector<uint8_t> primitives;
    std::vector<Draw_Command> commands;
};

struct Gl_Renderer {
    bool initialized = false;
    // Set before `init_renderer` for a run that never draws a frame: the
    // icons are only measured, the glyphs get no textures and the vertex
    // and primitive buffers no room (the frames are built and end as
    // always, drawing and uploading nothing).
    bool draws_nothing = false;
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
    // The programs built so far, by the shape kinds they draw (the first
    // is `program`, which draws every kind).
    std::vector<Ui_Program> programs;
    // New programs built in one frame: a run whose kinds have none yet is
    // drawn by the full program (the same pixels), so a start with an empty
    // shader cache pays for the builds one frame at a time.
    int32_t program_builds_per_frame = 1;
    Presented_Frame presented;
};

// The GL texture a run drawn with `slot` samples: the session's entry, or
// the Error texture's for a slot at or beyond `usable` (the bound-unit
// limit); 0 when the session lacks even that.
uint32_t run_texture(const Texture_Session& session, Texture_Id slot, int64_t usable);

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
// Uploads the ended draw list and draws it, one call per texture run.
// Without `draw` only the GL state a drawn frame leaves is set (so what
// renders next starts from the same state either way); nothing is uploaded,
// drawn or built.
void end_frame(Gl_Renderer& renderer, bool draw = true);
void reset_texture_session(Gl_Renderer& renderer);
// Whether the ended frame would draw exactly the pixels of the last frame
// presented: the same drawable size and background, the same draw list
// (words, records, commands) with the same textures in its session, no UI
// texture created or written since by the texture procedures below, and
// the same count of the caller's `picture_writes` (pictures rendered into
// textures the UI draws, which this back end does not see). False before
// any frame was presented.
bool draws_as_presented(const Gl_Renderer& renderer, int64_t picture_writes);
// Keeps what the ended frame draws, as the frame the window now shows.
void remember_presented_frame(Gl_Renderer& renderer, int64_t picture_writes);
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
// Without `upload` the texture's texels are left for later uploads.
uint32_t create_texture_from_image(const Image& image, Sampling_Mode sampling, bool upload = true);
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
