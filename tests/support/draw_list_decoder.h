#pragma once
// Reads a qui2::Draw_List back into plain shapes for test assertions: the
// words are walked in order, each quad (or colour-picker triangle) becomes
// one Decoded_Prim with its kind, record offsets, the fields of its record
// by name and the texture and depth of the command that holds it. Anything
// that breaks the list's invariants (a word outside the written records, a
// quad whose words disagree, a command past the words) lands in `errors`.
//
// Header only: a test binary that includes it links mv_qui2 already.

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "qui2/renderer/draw_list.h"

namespace test_support {

struct Decoded_Prim {
    qui2::Prim_Kind kind = qui2::Prim_Kind::Invalid;
    uint32_t word_index = 0;           // of its first word
    uint32_t word_count = 0;           // 6, or 3 for a triangle
    std::vector<uint32_t> offsets;     // float offsets of its records (1, 3 or 4)
    qui2::Texture_Id texture{};        // of the command that holds it
    int32_t z_index = 0;               // of that command (0 after end_draw_list)
    // Fields by name, as the record holds them (what a kind lacks stays 0):
    qui2::Rect_F rect;                 // x, y, w, h of the rect kinds
    qui2::Vec2f p0, p1;                // line end points; circle and ring centre in p0
    std::vector<qui2::Vec2f> points;   // the vertex positions of per-vertex kinds
    std::vector<qui2::Color> colors;   // per vertex, for Vertex
    std::vector<qui2::Hsva> hsv;       // per vertex, for Vertex_HSV
    qui2::Color color;                 // the record colour (first vertex's for per-vertex kinds)
    float thickness = 0, dash = 0, gap = 0, inner_radius = 0, outer_radius = 0, angle = 0;
    qui2::Vec2f uv0, uv1;
    uint32_t texture_field = 0;        // the slot stored in a Rect_Textured record
    uint8_t rounding = 0, corners = 0;
    uint32_t clip = 0;
};

struct Decoded_Frame {
    std::vector<Decoded_Prim> prims;
    std::vector<std::string> errors;
};

inline float read_f32(const qui2::Draw_List& list, uint32_t float_offset, uint32_t byte) {
    float v;
    std::memcpy(&v, list.primitive_buffer + size_t(float_offset) * 4 + byte, 4);
    return v;
}
inline uint32_t read_u32(const qui2::Draw_List& list, uint32_t float_offset, uint32_t byte) {
    uint32_t v;
    std::memcpy(&v, list.primitive_buffer + size_t(float_offset) * 4 + byte, 4);
    return v;
}
inline uint8_t read_u8(const qui2::Draw_List& list, uint32_t float_offset, uint32_t byte) {
    return list.primitive_buffer[size_t(float_offset) * 4 + byte];
}
inline qui2::Color read_color(const qui2::Draw_List& list, uint32_t float_offset, uint32_t byte) {
    const uint8_t* p = list.primitive_buffer + size_t(float_offset) * 4 + byte;
    return {p[0], p[1], p[2], p[3]};
}

namespace detail {

inline void fill_fields(const qui2::Draw_List& l, Decoded_Prim& d) {
    using K = qui2::Prim_Kind;
    uint32_t o = d.offsets[0];
    auto rect = [&] { d.rect = {read_f32(l, o, 0), read_f32(l, o, 4), read_f32(l, o, 8), read_f32(l, o, 12)}; };
    switch (d.kind) {
    case K::Rect:
        rect(), d.color = read_color(l, o, 16), d.clip = read_u32(l, o, 20);
        break;
    case K::Rect_Textured:
        rect();
        d.uv0 = {read_f32(l, o, 16), read_f32(l, o, 20)};
        d.uv1 = {read_f32(l, o, 24), read_f32(l, o, 28)};
        d.color = read_color(l, o, 32), d.texture_field = read_u32(l, o, 36), d.clip = read_u32(l, o, 40);
        break;
    case K::Rect_Rounded:
        rect(), d.color = read_color(l, o, 16);
        d.rounding = read_u8(l, o, 20), d.corners = read_u8(l, o, 21), d.clip = read_u32(l, o, 24);
        break;
    case K::Rect_Rounded_Outline:
        rect(), d.color = read_color(l, o, 16), d.thickness = read_f32(l, o, 20);
        d.rounding = read_u8(l, o, 24), d.corners = read_u8(l, o, 25), d.clip = read_u32(l, o, 28);
        break;
    case K::Circle:
        d.p0 = {read_f32(l, o, 0), read_f32(l, o, 4)};
        d.inner_radius = read_f32(l, o, 8), d.outer_radius = read_f32(l, o, 12);
        d.color = read_color(l, o, 16), d.clip = read_u32(l, o, 20);
        break;
    case K::Color_Ring:
        d.p0 = {read_f32(l, o, 0), read_f32(l, o, 4)};
        d.inner_radius = read_f32(l, o, 8), d.outer_radius = read_f32(l, o, 12);
        d.angle = read_f32(l, o, 16), d.clip = read_u32(l, o, 20);
        break;
    case K::Dashed_Line:
        d.p0 = {read_f32(l, o, 0), read_f32(l, o, 4)}, d.p1 = {read_f32(l, o, 8), read_f32(l, o, 12)};
        d.thickness = read_f32(l, o, 16), d.dash = read_f32(l, o, 20), d.gap = read_f32(l, o, 24);
        d.color = read_color(l, o, 28), d.clip = read_u32(l, o, 32);
        break;
    case K::Line_AA:
        d.p0 = {read_f32(l, o, 0), read_f32(l, o, 4)}, d.p1 = {read_f32(l, o, 8), read_f32(l, o, 12)};
        d.thickness = read_f32(l, o, 16), d.color = read_color(l, o, 20), d.clip = read_u32(l, o, 24);
        break;
    case K::Vertex:
        for (uint32_t r : d.offsets) {
            d.points.push_back({read_f32(l, r, 0), read_f32(l, r, 4)});
            d.colors.push_back(read_color(l, r, 8));
        }
        d.color = d.colors[0], d.clip = read_u32(l, o, 12);
        break;
    case K::Vertex_HSV:
        for (uint32_t r : d.offsets) {
            d.points.push_back({read_f32(l, r, 0), read_f32(l, r, 4)});
            d.hsv.push_back({read_f32(l, r, 8), read_f32(l, r, 12), read_f32(l, r, 16), read_f32(l, r, 20)});
        }
        d.clip = read_u32(l, o, 24);
        break;
    default: break;
    }
}

} // namespace detail

// Decodes `words` (a run of the list's vertex or sorted buffer) against the
// list's records and `commands` (whose offsets index `words`).
inline Decoded_Frame decode_words(const qui2::Draw_List& list, std::span<const qui2::Vertex> words,
                                  std::span<const qui2::Draw_Command> commands) {
    using K = qui2::Prim_Kind;
    Decoded_Frame out;
    auto err = [&](uint32_t i, const char* what) {
        out.errors.push_back("word " + std::to_string(i) + ": " + what);
    };
    auto record_ok = [&](uint32_t offset, K kind) {
        uint64_t begin = uint64_t(offset) * 4;
        return offset >= 4 && begin + qui2::prim_record_size(kind) <= uint64_t(list.primitive_size);
    };
    auto command_of = [&](uint32_t i) -> const qui2::Draw_Command* {
        for (const qui2::Draw_Command& c : commands)
            if (i >= c.vertex_offset && i < c.vertex_offset + c.vertex_count) return &c;
        return nullptr;
    };
    for (const qui2::Draw_Command& c : commands)
        if (uint64_t(c.vertex_offset) + c.vertex_count > words.size()) out.errors.push_back("command past the words");

    static constexpr uint32_t corners[6] = {0, 1, 2, 2, 3, 0};
    uint32_t i = 0;
    while (i < words.size()) {
        Decoded_Prim d;
        d.kind = qui2::vertex_kind(words[i]);
        d.word_index = i;
        if (const qui2::Draw_Command* c = command_of(i)) d.texture = c->texture, d.z_index = c->z_index;
        else err(i, "outside every command");
        bool per_vertex = d.kind == K::Vertex || d.kind == K::Vertex_HSV || d.kind == K::Vertex_Textured;
        uint32_t n = 6;
        if (per_vertex && i + 3 <= words.size()) {
            // A colour-picker triangle is three words (corners 0, 1, 2); a
            // quad repeats the third word's record as its fourth.
            bool quad = i + 6 <= words.size() && qui2::vertex_kind(words[i + 3]) == d.kind &&
                        qui2::vertex_corner(words[i + 3]) == 2 &&
                        qui2::vertex_offset(words[i + 3]) == qui2::vertex_offset(words[i + 2]);
            n = quad ? 6 : 3;
        }
        if (i + n > words.size()) {
            err(i, "shape cut short");
            break;
        }
        d.word_count = n;
        bool ok = true;
        for (uint32_t k = 0; k < n; k++) {
            qui2::Vertex w = words[i + k];
            if (qui2::vertex_kind(w) != d.kind) ok = false;
            if (qui2::vertex_corner(w) != corners[k]) ok = false;
            if (!per_vertex && qui2::vertex_offset(w) != qui2::vertex_offset(words[i])) ok = false;
        }
        if (!ok) err(i, "words of one shape disagree");
        if (per_vertex) {
            // Records by corner: a quad's corner 3 is its fifth word.
            const uint32_t quad_words[4] = {0, 1, 2, 4};
            uint32_t records = n == 6 ? 4 : 3;
            for (uint32_t r = 0; r < records; r++)
                d.offsets.push_back(qui2::vertex_offset(words[i + (n == 6 ? quad_words[r] : r)]));
        } else {
            d.offsets.push_back(qui2::vertex_offset(words[i]));
        }
        bool records_ok = d.kind != K::Invalid && qui2::prim_record_size(d.kind) > 0;
        for (uint32_t r : d.offsets) records_ok = records_ok && record_ok(r, d.kind);
        if (!records_ok) err(i, "word names no written record");
        else detail::fill_fields(list, d);
        out.prims.push_back(std::move(d));
        i += n;
    }
    return out;
}

// The frame being written (before end_draw_list).
inline Decoded_Frame decode_frame(const qui2::Draw_List& list) {
    return decode_words(list, {list.vertex_buffer, size_t(list.vertex_len)}, list.commands);
}
// The sorted words after end_draw_list.
inline Decoded_Frame decode_sorted(const qui2::Draw_List& list) {
    return decode_words(list, {list.sorted_vertex_buffer, size_t(list.vertex_len)}, list.commands);
}

} // namespace test_support
