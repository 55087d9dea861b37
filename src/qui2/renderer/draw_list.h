#pragma once
// One frame's UI draw data. Every shape is one compact record in a byte
// buffer (the UI shaders read it as a storage buffer) plus 32-bit index
// words, six per quad, each naming its record, a corner and the shape kind:
//
//   bits 0-5  Prim_Kind
//   bits 6-7  corner (0 top-left, 1 bottom-left, 2 bottom-right, 3 top-right)
//   bits 8-31 the record's byte offset / 4 ("float offset")
//
// Words are grouped into draw commands (runs of one window depth and one
// texture slot); `end_draw_list` sorts the commands by depth and merges
// neighbours of the same texture, so the back end draws the whole frame
// with one call. Every record ends with the clip value of the clip-stack
// top it was written under (0: not clipped). The first 16 bytes of the
// record buffer are never written, so offset 0 never names a record.
//
// Coordinates are window pixels, origin top-left, y down. Rounding is a
// fraction of half the shorter side (2 x radius / min(w, h)), stored as a
// byte 0..255. The draw list knows nothing of OpenGL.
//
// [SECTION] Records and kinds
// [SECTION] Lifecycle and commands
// [SECTION] Clip stack
// [SECTION] Primitive writers

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/context.h"
#include "qui2/style.h"

namespace qui2 {

// [SECTION] Records and kinds

enum class Prim_Kind : uint8_t {
    Invalid = 0,
    Rect = 1,
    Rect_Textured = 2,
    Rect_Rounded = 3,
    Rect_Rounded_Outline = 4,
    Circle = 5,
    Vertex = 6,
    Vertex_Textured = 7, // decoded by the shaders, written by nobody
    Vertex_HSV = 8,
    Color_Ring = 16,
    Dashed_Line = 17,
    Line_AA = 18,
};

// Record sizes in bytes, by kind.
inline constexpr uint32_t prim_record_size(Prim_Kind kind) {
    switch (kind) {
    case Prim_Kind::Rect: return 24;
    case Prim_Kind::Rect_Textured: return 44;
    case Prim_Kind::Rect_Rounded: return 28;
    case Prim_Kind::Rect_Rounded_Outline: return 32;
    case Prim_Kind::Circle: return 24;
    case Prim_Kind::Vertex: return 16;
    case Prim_Kind::Vertex_Textured: return 28;
    case Prim_Kind::Vertex_HSV: return 28;
    case Prim_Kind::Color_Ring: return 24;
    case Prim_Kind::Dashed_Line: return 36;
    case Prim_Kind::Line_AA: return 28;
    case Prim_Kind::Invalid: return 0;
    }
    return 0;
}

// One index word.
using Vertex = uint32_t;

inline constexpr Vertex make_vertex(Prim_Kind kind, uint32_t corner, uint32_t float_offset) {
    return uint32_t(kind) + corner * 64 + float_offset * 256;
}
inline constexpr Prim_Kind vertex_kind(Vertex v) { return Prim_Kind(v & 63); }
inline constexpr uint32_t vertex_corner(Vertex v) { return (v >> 6) & 3; }
inline constexpr uint32_t vertex_offset(Vertex v) { return v >> 8; }

struct Vec2f {
    float x = 0, y = 0;
    bool operator==(const Vec2f&) const = default;
};

struct Rect_F {
    float x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Rect_F&) const = default;
};

struct Hsva {
    float h = 0, s = 0, v = 0, a = 0; // hue in turns
};

// Rounded_Corners: bit n set = corner n rounded.
enum Rounded_Corner : uint8_t { Top_Left = 0, Top_Right = 1, Bottom_Right = 2, Bottom_Left = 3 };
using Rounded_Corners = uint8_t;
inline constexpr Rounded_Corners ALL_CORNERS = 15;

// A rounding fraction as the records store it: floor(clamp(r, 0, 1) x 255).
uint8_t rounding_byte(float rounding);

using Clip_Rect = Rect_F;

struct Clip_Rect_Info {
    Clip_Rect* rect = nullptr; // the clip record inside the primitive buffer
    uint32_t offset = 0;       // its float offset; bit 31 set for a rounded clip
    uint8_t rounding = 0;
    Rounded_Corners corners = 0;
};

inline constexpr uint32_t CLIP_ROUNDED_BIT = 0x8000'0000u;

struct Draw_Command {
    int32_t z_index = 0;
    uint32_t vertex_offset = 0;
    uint32_t vertex_count = 0;
    Texture_Id texture = Texture_Id::White;
    bool rounded_clip = false; // a shape of it was written under a rounded clip
    bool operator==(const Draw_Command&) const = default;
};

inline constexpr int64_t DRAW_LIST_VERTEX_CAPACITY = 1'048'576;     // words (4 MiB)
inline constexpr int64_t DRAW_LIST_PRIMITIVE_CAPACITY = 16'777'216; // bytes
inline constexpr int64_t DRAW_LIST_FIRST_RECORD = 16;

// A text run as drawn: the text and the box its glyphs cover, in pixels.
struct Drawn_Text {
    std::string text;
    float x = 0, y = 0, w = 0, h = 0;
    // The box reaches past the left or right side of the clip rectangle it
    // was drawn under: the text is shown cut short.
    bool cut = false;
};

struct Draw_List {
    base::Allocator allocator;
    Vertex* vertex_buffer = nullptr;
    Vertex* sorted_vertex_buffer = nullptr;
    int64_t vertex_capacity = 0; // 0 when the buffers could not be allocated
    int64_t vertex_len = 0;
    uint8_t* primitive_buffer = nullptr;
    int64_t primitive_capacity = 0;
    int64_t primitive_size = 0; // always a multiple of 4
    std::vector<Draw_Command> commands;
    std::vector<Clip_Rect_Info> clip_rect_stack;
    std::vector<Vec2f> temp_path; // scratch of add_bezier_curve
    // When set, `add_text` appends every visible run it draws (scripted runs
    // look for texts on screen); the owner empties it.
    std::vector<Drawn_Text>* text_record = nullptr;
};

// [SECTION] Lifecycle and commands

Draw_List* create_draw_list(base::Allocator allocator);
void destroy_draw_list(Draw_List* list);
// Frame start: no words, records from byte 16, no commands or clips (an
// optional clip is pushed), then the frame's first command at depth 0.
void begin_draw_list(Draw_List& list, const Clip_Rect* clip = nullptr);
// Frame end: the clip stack must be empty; an empty last command is
// dropped; commands sorted by depth then writing order; the words copied in
// that order to `sorted_vertex_buffer`, runs of one texture merged.
void end_draw_list(Draw_List& list);
// What the shapes of an ended list's command need drawn: bit k for each
// kind k among its words (every bit for a kind beyond 30) and
// KINDS_ROUNDED_CLIP when one of them has a rounded clip. The UI fragment
// shader runs only the code of those.
inline constexpr uint32_t KINDS_ROUNDED_CLIP = 0x8000'0000u;
uint32_t command_kinds(const Draw_List& list, const Draw_Command& command);

// A new command when the depth differs from the last command's.
void add_draw_command_on_change(Draw_List& list, int32_t z_index);
// A new command (at the last command's depth) when the texture differs.
void add_draw_command_on_texture_change(Draw_List& list, Texture_Id texture);

// n words at the end of the last command, or null (nothing changed) when
// the word buffer is full. n must lie in 0 .. 2^24.
Vertex* prim_resize(Draw_List& list, int64_t n);
struct Prim_Record {
    uint8_t* bytes = nullptr;
    uint32_t float_offset = 0;
};
// Room for one record; a full record buffer is fatal ("primitive buffer
// overflow").
Prim_Record new_prim(Draw_List& list, uint32_t size);
// The clip value new records get: the clip-stack top's offset, or 0.
uint32_t current_clip_value(const Draw_List& list);

// [SECTION] Clip stack

void _internal_add_clip_rect(Draw_List& list, Clip_Rect rect);
// With `intersect`, the rectangle is first cut to the top clip (not clamped:
// a negative size clips everything).
void draw_list_push_clip_rect(Draw_List& list, Clip_Rect rect, bool intersect);
// A rounded clip when corners are set and the rounding byte is not 0,
// otherwise a square one.
void _internal_add_clip_rect_rounded(Draw_List& list, Clip_Rect rect, float rounding, Rounded_Corners corners,
                                     bool intersect);
void pop_clip_rect(Draw_List& list);

// [SECTION] Primitive writers
// A writer that gets no words draws nothing and reports nothing.

void add_rect(Draw_List& list, Rect_F rect, Color color);
void add_rect_textured(Draw_List& list, Texture_Id texture, Rect_F rect, Vec2f uv0, Vec2f uv1, Color color);
void add_rect_rounded(Draw_List& list, Rect_F rect, Color color, float rounding, Rounded_Corners corners);
// An outline `thickness` pixels wide inside the rectangle (at most max(w, h));
// nothing for thickness <= 0; rounding <= 0 gives square corners.
void add_rect_rounded_outline(Draw_List& list, Rect_F rect, Color color, float rounding, float thickness);
void add_circle_ex(Draw_List& list, Vec2f centre, float radius_a, float radius_b, Color color);
void add_line_aa(Draw_List& list, Vec2f p0, Vec2f p1, float thickness, Color color);
void add_dashed_line(Draw_List& list, Vec2f p0, Vec2f p1, float thickness, float dash, float gap, Color color);
void add_color_ring(Draw_List& list, Vec2f centre, float inner_radius, float outer_radius, float angle_offset);
void add_quad(Draw_List& list, Vec2f p0, Vec2f p1, Vec2f p2, Vec2f p3, Color color);
void add_rect_two_tone_horizontal(Draw_List& list, Rect_F rect, Color left, Color right);
void add_rect_two_tone_horizontal_hsv(Draw_List& list, Rect_F rect, Hsva left, Hsva right);
void add_color_picker_triangle(Draw_List& list, Vec2f centre, float radius, float hue);
void add_poly_line(Draw_List& list, std::span<const Vec2f> points, Color color, float thickness);
void add_bezier_curve(Draw_List& list, Vec2f p0, Vec2f p1, Vec2f p2, Vec2f p3, Color color, float thickness);
void add_rect_checkerboard(Draw_List& list, Rect_F rect, Color color, float cell_size, Vec2f offset);

} // namespace qui2
