/*
 * Collects a frame's shapes as records and index words, then orders the words for drawing. A
 * writer picks a command by texture, reserves words in it, and then allocates the record whose
 * offset goes into those words. Each command is thus a contiguous slice of the word buffer.
 * Between begin_draw_list and end_draw_list the slices stay in calling order; ending the list
 * copies them by depth into a second buffer. Records never move, because words and clip values
 * refer to them by offset.
 */
#include "qui2/renderer/draw_list.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace qui2 {

namespace {

// Record fields are little-endian 32-bit values at byte offsets; the
// machines this builds for are little-endian, so a copy is the encoding.
void put_f32(uint8_t* record, uint32_t at, float v) { std::memcpy(record + at, &v, 4); }
void put_u32(uint8_t* record, uint32_t at, uint32_t v) { std::memcpy(record + at, &v, 4); }
// The bytes lie in the order r, g, b, a, so read as one little-endian word, red is the lowest
// byte.
void put_color(uint8_t* record, uint32_t at, Color c) {
    record[at + 0] = c.r;
    record[at + 1] = c.g;
    record[at + 2] = c.b;
    record[at + 3] = c.a;
}
void put_vec2(uint8_t* record, uint32_t at, Vec2f v) {
    put_f32(record, at, v.x);
    put_f32(record, at + 4, v.y);
}
void put_rect(uint8_t* record, Rect_F r) {
    put_f32(record, 0, r.x);
    put_f32(record, 4, r.y);
    put_f32(record, 8, r.w);
    put_f32(record, 12, r.h);
}

// Two triangles, 0-1-2 and 2-3-0, which share the diagonal between corners 0 and 2.
constexpr uint32_t quad_corners[6] = {0, 1, 2, 2, 3, 0};

// All six words name the same record and differ only in the corner bits. For a Rect record at byte
// 16 the float offset is 4, so the word for corner 1 is 1 + 64 + 1024 = 1089.
void fill_quad_words(Vertex* words, Prim_Kind kind, uint32_t float_offset) {
    for (int i = 0; i < 6; i++) words[i] = make_vertex(kind, quad_corners[i], float_offset);
}

// Steps 1-3 of every one-record shape: the White command, six words, the
// record. Null when the word buffer is full (nothing was written).
struct Shape {
    // Null tells the writer to stop, since the record then has no bytes to write to.
    Vertex* words = nullptr;
    Prim_Record record;
};
// The order matters. The texture step comes first because prim_resize adds to the last command.
// The words come before the record so that a full word buffer uses up no record space. A command
// left empty by such a failure does no harm, as end_draw_list skips it.
Shape begin_shape(Draw_List& list, Prim_Kind kind, Texture_Id texture = Texture_Id::White) {
    add_draw_command_on_texture_change(list, texture);
    Vertex* words = prim_resize(list, 6);
    if (!words) return {};
    Prim_Record record = new_prim(list, prim_record_size(kind));
    fill_quad_words(words, kind, record.float_offset);
    return {words, record};
}

Clip_Rect intersect_with_top(const Draw_List& list, Clip_Rect r) {
    if (list.clip_rect_stack.empty()) return r;
    const Clip_Rect_Info& top = list.clip_rect_stack.back();
    if (!top.rect || top.offset == 0) return r;
    const Clip_Rect c = *top.rect;
    // Takes the larger of the near edges and the smaller of the far edges. A rectangle {0, 0, 100,
    // 50} under a top clip {80, 10, 100, 100} becomes {80, 10, 20, 40}.
    float x = std::max(r.x, c.x);
    float y = std::max(r.y, c.y);
    float w = std::min(r.x + r.w, c.x + c.w) - x;
    float h = std::min(r.y + r.h, c.y + c.h) - y;
    return {x, y, w, h};
}

// Four per-vertex records after one another, and the quad's six words
// pointing at them (corner i names record i).
template <typename Fill> void add_vertex_quad(Draw_List& list, Prim_Kind kind, Fill fill) {
    add_draw_command_on_texture_change(list, Texture_Id::White);
    Vertex* words = prim_resize(list, 6);
    if (!words) return;
    uint32_t offsets[4];
    // The fill callback must write the whole record, because new_prim does not clear the memory it
    // hands out.
    for (int i = 0; i < 4; i++) {
        Prim_Record record = new_prim(list, prim_record_size(kind));
        fill(record.bytes, i);
        offsets[i] = record.float_offset;
    }
    // Corners 0 and 2 occur twice in quad_corners, so four records serve six words.
    for (int i = 0; i < 6; i++) words[i] = make_vertex(kind, quad_corners[i], offsets[quad_corners[i]]);
}

} // namespace

// Rounds down, so 0.5 gives 127 (from 127.5), and a fraction just above 0 can still give byte 0.
uint8_t rounding_byte(float rounding) {
    return uint8_t(std::floor(std::clamp(rounding, 0.0f, 1.0f) * 255.0f));
}

// [SECTION] Lifecycle and commands

Draw_List* create_draw_list(base::Allocator allocator) {
    void* memory = base::mem_alloc(allocator, sizeof(Draw_List), alignof(Draw_List));
    MV_ASSERT(memory != nullptr, "out of memory for the draw list");
    // The list is constructed inside allocator memory, so it must be released through
    // destroy_draw_list and not with delete.
    auto* list = new (memory) Draw_List{};
    list->allocator = allocator;
    list->vertex_buffer = static_cast<Vertex*>(
        base::mem_alloc(allocator, size_t(DRAW_LIST_VERTEX_CAPACITY) * sizeof(Vertex), 16));
    list->sorted_vertex_buffer = static_cast<Vertex*>(
        base::mem_alloc(allocator, size_t(DRAW_LIST_VERTEX_CAPACITY) * sizeof(Vertex), 16));
    // The capacity stays 0 unless both word buffers exist. Writers then get no words and draw
    // nothing, and end_draw_list has nothing to copy into a missing buffer.
    if (list->vertex_buffer && list->sorted_vertex_buffer) list->vertex_capacity = DRAW_LIST_VERTEX_CAPACITY;
    list->primitive_buffer =
        static_cast<uint8_t*>(base::mem_alloc(allocator, size_t(DRAW_LIST_PRIMITIVE_CAPACITY), 16));
    // Without this buffer the record capacity stays 0 and the first new_prim panics, even for a
    // clip rectangle.
    if (list->primitive_buffer) {
        list->primitive_capacity = DRAW_LIST_PRIMITIVE_CAPACITY;
        // The reserved head is never written; keep it defined for uploads.
        std::memset(list->primitive_buffer, 0, DRAW_LIST_FIRST_RECORD);
    }
    list->primitive_size = DRAW_LIST_FIRST_RECORD;
    list->commands.reserve(64);
    list->clip_rect_stack.reserve(1024);
    list->temp_path.reserve(512);
    return list;
}

void destroy_draw_list(Draw_List* list) {
    if (!list) return;
    // Copied out first, because the destructor ends the life of the list's own allocator field
    // before the last free needs it. A null list is accepted and ignored.
    base::Allocator allocator = list->allocator;
    if (list->vertex_buffer) base::mem_free(allocator, list->vertex_buffer);
    if (list->sorted_vertex_buffer) base::mem_free(allocator, list->sorted_vertex_buffer);
    if (list->primitive_buffer) base::mem_free(allocator, list->primitive_buffer);
    list->~Draw_List();
    base::mem_free(allocator, list);
}

// Only the counters are rewound; the buffers and their capacity are kept, so records, words and
// clip pointers of the previous frame must no longer be used.
void begin_draw_list(Draw_List& list, const Clip_Rect* clip) {
    list.vertex_len = 0;
    list.primitive_size = DRAW_LIST_FIRST_RECORD;
    list.commands.clear();
    list.clip_rect_stack.clear();
    // This clip stays on the stack like any other, so the caller has to pop it before
    // end_draw_list, which asserts an empty stack.
    if (clip) _internal_add_clip_rect(list, *clip);
    // prim_resize refuses words while there is no command, so the frame needs this one before the
    // first shape.
    add_draw_command_on_change(list, 0);
}

void add_draw_command_on_change(Draw_List& list, int32_t z_index) {
    // Only the last command is compared. Drawing at depths 0, 5 and 0 again makes three commands,
    // which the sort later brings together.
    if (!list.commands.empty() && list.commands.back().z_index == z_index) return;
    list.commands.push_back({z_index, uint32_t(list.vertex_len), 0, Texture_Id::White});
}

void add_draw_command_on_texture_change(Draw_List& list, Texture_Id texture) {
    if (!list.commands.empty() && list.commands.back().texture == texture) return;
    // Keeping the depth matters: a texture switch in the middle of a window must not move the
    // shapes that follow to another layer.
    int32_t z = list.commands.empty() ? 0 : list.commands.back().z_index;
    list.commands.push_back({z, uint32_t(list.vertex_len), 0, texture});
}

void end_draw_list(Draw_List& list) {
    MV_ASSERT(list.clip_rect_stack.empty(), "draw list clip stack push with missing pop");
    if (!list.commands.empty() && list.commands.back().vertex_count == 0) list.commands.pop_back();
    // std::sort does not keep equal elements in order, so the word offset breaks ties and later
    // shapes of one depth stay on top. Two commands can share an offset only if one of them is
    // empty, and empty ones are skipped below.
    std::sort(list.commands.begin(), list.commands.end(), [](const Draw_Command& a, const Draw_Command& b) {
        if (a.z_index != b.z_index) return a.z_index < b.z_index;
        return a.vertex_offset < b.vertex_offset;
    });

    // The merged runs come from the frame's temporary allocator.
    base::Allocator temp = base::context().temp_allocator;
    size_t count = list.commands.size();
    // At least one element is requested, so that a frame with no commands does not ask for 0
    // bytes. Each command adds at most one merged run, so count elements are enough.
    auto* merged = static_cast<Draw_Command*>(
        base::mem_alloc(temp, std::max<size_t>(count, 1) * sizeof(Draw_Command), alignof(Draw_Command)));
    MV_ASSERT(merged != nullptr, "out of temporary memory sorting the draw commands");
    int64_t off = 0;
    size_t m = 0;
    for (const Draw_Command& command : list.commands) {
        if (command.vertex_count == 0) continue;
        int64_t room = list.vertex_capacity - off;
        // prim_resize keeps the total within the capacity, so n normally equals the command's
        // count; the limit bounds the copy regardless.
        int64_t n = std::min<int64_t>(command.vertex_count, room);
        if (n > 0)
            std::memcpy(list.sorted_vertex_buffer + off, list.vertex_buffer + command.vertex_offset,
                        size_t(n) * sizeof(Vertex));
        // Depth no longer matters once the words are in order, so runs of different windows can
        // join. White commands of 60 words at depth 0 and 12 at depth 5 become one command of 72
        // at offset 0. The rounded-clip flag survives if either part had it.
        if (m > 0 && merged[m - 1].texture == command.texture) {
            merged[m - 1].vertex_count += command.vertex_count;
            merged[m - 1].rounded_clip = merged[m - 1].rounded_clip || command.rounded_clip;
        } else {
            merged[m] = {0, uint32_t(off), command.vertex_count, command.texture, command.rounded_clip};
            m += 1;
        }
        off += command.vertex_count;
    }
    // From here on the commands' offsets refer to sorted_vertex_buffer, their depths are all 0,
    // and the temporary memory is no longer needed.
    list.commands.assign(merged, merged + m);
    MV_ASSERT(off == list.vertex_len, "sorted %lld words of %lld", (long long)off, (long long)list.vertex_len);
}

uint32_t command_kinds(const Draw_List& list, const Draw_Command& command) {
    uint32_t kinds = command.rounded_clip ? KINDS_ROUNDED_CLIP : 0;
    // Both ends are limited to the words in use, so a command with a range past them reads nothing
    // beyond.
    const int64_t first = std::min<int64_t>(command.vertex_offset, list.vertex_len);
    const int64_t end = std::min<int64_t>(first + int64_t(command.vertex_count), list.vertex_len);
    for (int64_t i = first; i < end; i++) {
        const uint32_t kind = uint32_t(vertex_kind(list.sorted_vertex_buffer[i]));
        // Rect and Circle words together give bits 1 and 5, which is 34. Kind 31 would collide
        // with KINDS_ROUNDED_CLIP and higher kinds would shift past the word, so these set every
        // bit instead.
        kinds |= kind < 31 ? uint32_t(1) << kind : ~uint32_t(0);
    }
    return kinds;
}

Vertex* prim_resize(Draw_List& list, int64_t n) {
    MV_ASSERT(n >= 0 && n <= (int64_t(1) << 24), "prim_resize: bad word count %lld", (long long)n);
    // The request is granted whole or not at all, so a shape never ends up with part of its words.
    if (list.vertex_len + n > list.vertex_capacity || list.commands.empty()) return nullptr;
    list.commands.back().vertex_count += uint32_t(n);
    // The words' records get the clip-stack top of this moment.
    if (current_clip_value(list) & CLIP_ROUNDED_BIT) list.commands.back().rounded_clip = true;
    // The words are not initialised and are already counted in the command, so the caller must
    // fill all n of them.
    Vertex* words = list.vertex_buffer + list.vertex_len;
    list.vertex_len += n;
    return words;
}

Prim_Record new_prim(Draw_List& list, uint32_t size) {
    if (list.primitive_size + int64_t(size) > list.primitive_capacity) MV_PANIC("primitive buffer overflow");
    // The full buffer holds 16,777,216 / 4 = 4,194,304 float offsets, which fit in the 24 bits a
    // word has for them, so the mask cuts nothing off.
    Prim_Record record{list.primitive_buffer + list.primitive_size, uint32_t(list.primitive_size / 4) & 0xFFFFFFu};
    // Rounding the size up to a multiple of 4 keeps the next record's byte offset divisible by 4,
    // without which the float offset could not name it exactly.
    list.primitive_size += (int64_t(size) + 3) & ~int64_t(3);
    return record;
}

uint32_t current_clip_value(const Draw_List& list) {
    if (list.clip_rect_stack.empty()) return 0;
    const Clip_Rect_Info& top = list.clip_rect_stack.back();
    // The stored offset already carries CLIP_ROUNDED_BIT for a rounded clip, so records take this
    // value unchanged.
    return top.rect && top.offset != 0 ? top.offset : 0;
}

// [SECTION] Clip stack

void _internal_add_clip_rect(Draw_List& list, Clip_Rect rect) {
    // A clip is a record without words: it draws nothing itself, and any number of shapes can
    // share it through its offset.
    Prim_Record record = new_prim(list, 16);
    put_rect(record.bytes, rect);
    // The pointer stays valid for the frame because the primitive buffer is never reallocated.
    list.clip_rect_stack.push_back({reinterpret_cast<Clip_Rect*>(record.bytes), record.float_offset, 0, 0});
}

void draw_list_push_clip_rect(Draw_List& list, Clip_Rect rect, bool intersect) {
    if (intersect) rect = intersect_with_top(list, rect);
    _internal_add_clip_rect(list, rect);
}

void _internal_add_clip_rect_rounded(Draw_List& list, Clip_Rect rect, float rounding, Rounded_Corners corners,
                                     bool intersect) {
    if (intersect) rect = intersect_with_top(list, rect);
    uint8_t byte = uint8_t(std::trunc(std::clamp(rounding, 0.0f, 1.0f) * 255.0f));
    // Tested on the byte and not on the fraction: 0.003 x 255 truncates to 0 and so gives a square
    // clip.
    if (corners == 0 || byte == 0) {
        _internal_add_clip_rect(list, rect);
        return;
    }
    // Four bytes longer than a square clip. The flag can be added to the offset because float
    // offsets leave bit 31 free; a record at byte 16 gets the clip value 0x80000004.
    Prim_Record record = new_prim(list, 20);
    put_rect(record.bytes, rect);
    record.bytes[16] = byte;
    record.bytes[17] = corners;
    record.bytes[18] = 0;
    record.bytes[19] = 0;
    list.clip_rect_stack.push_back({reinterpret_cast<Clip_Rect*>(record.bytes),
                                    record.float_offset | CLIP_ROUNDED_BIT, byte, corners});
}

void pop_clip_rect(Draw_List& list) {
    MV_ASSERT(!list.clip_rect_stack.empty(), "draw list clip stack pop with no push");
    // Only the stack entry goes. The record stays in the buffer, as shapes already written still
    // refer to it.
    list.clip_rect_stack.pop_back();
}

// [SECTION] Primitive writers

void add_rect(Draw_List& list, Rect_F rect, Color color) {
    // The fields fill the record without gaps: rectangle 0 to 15, colour 16 to 19, clip value 20
    // to 23. The other writers follow the same pattern, so a new field needs a change in
    // prim_record_size too.
    Shape s = begin_shape(list, Prim_Kind::Rect);
    if (!s.words) return;
    put_rect(s.record.bytes, rect);
    put_color(s.record.bytes, 16, color);
    put_u32(s.record.bytes, 20, current_clip_value(list));
}

void add_rect_textured(Draw_List& list, Texture_Id texture, Rect_F rect, Vec2f uv0, Vec2f uv1, Color color) {
    Shape s = begin_shape(list, Prim_Kind::Rect_Textured, texture);
    if (!s.words) return;
    put_rect(s.record.bytes, rect);
    put_vec2(s.record.bytes, 16, uv0);
    put_vec2(s.record.bytes, 24, uv1);
    put_color(s.record.bytes, 32, color);
    // The texture is stored here as well as in the command; begin_shape has already started a new
    // command if it differs from the last one.
    put_u32(s.record.bytes, 36, uint32_t(texture));
    put_u32(s.record.bytes, 40, current_clip_value(list));
}

void add_rect_rounded(Draw_List& list, Rect_F rect, Color color, float rounding, Rounded_Corners corners) {
    if (rounding <= 0 || corners == 0) {
        add_rect(list, rect, color);
        return;
    }
    Shape s = begin_shape(list, Prim_Kind::Rect_Rounded);
    if (!s.words) return;
    put_rect(s.record.bytes, rect);
    put_color(s.record.bytes, 16, color);
    s.record.bytes[20] = rounding_byte(rounding);
    // Mask bits number the corners differently from index words: bit 1 is top right here, while
    // word corner 1 is bottom left. A mask of 3 means the two top corners.
    s.record.bytes[21] = corners;
    s.record.bytes[22] = 0;
    s.record.bytes[23] = 0;
    put_u32(s.record.bytes, 24, current_clip_value(list));
}

void add_rect_rounded_outline(Draw_List& list, Rect_F rect, Color color, float rounding, float thickness) {
    if (thickness <= 0) return;
    // A rounding of 0 or less is a plain outline with square corners (the
    // rounding byte 0), never a filled rectangle.
    Shape s = begin_shape(list, Prim_Kind::Rect_Rounded_Outline);
    if (!s.words) return;
    put_rect(s.record.bytes, rect);
    put_color(s.record.bytes, 16, color);
    // A thickness of 50 on a 20 x 10 rectangle is stored as 20.
    put_f32(s.record.bytes, 20, std::min(std::max(thickness, 0.0f), std::max(rect.w, rect.h)));
    s.record.bytes[24] = rounding <= 0 ? 0 : rounding_byte(rounding);
    s.record.bytes[25] = ALL_CORNERS;
    s.record.bytes[26] = 0;
    s.record.bytes[27] = 0;
    put_u32(s.record.bytes, 28, current_clip_value(list));
}

void add_circle_ex(Draw_List& list, Vec2f centre, float radius_a, float radius_b, Color color) {
    // The radii may come in either order: 8 and 5 are stored as inner 5, outer 8. Nothing is drawn
    // when the larger one is not positive.
    float inner = std::min(radius_a, radius_b);
    float outer = std::max(radius_a, radius_b);
    if (outer <= 0) return;
    Shape s = begin_shape(list, Prim_Kind::Circle);
    if (!s.words) return;
    put_vec2(s.record.bytes, 0, centre);
    put_f32(s.record.bytes, 8, inner);
    put_f32(s.record.bytes, 12, outer);
    put_color(s.record.bytes, 16, color);
    put_u32(s.record.bytes, 20, current_clip_value(list));
}

void add_line_aa(Draw_List& list, Vec2f p0, Vec2f p1, float thickness, Color color) {
    float dx = p1.x - p0.x, dy = p1.y - p0.y;
    // Compares squared lengths, so lines shorter than half a pixel are dropped: an offset of (0.3,
    // 0.3) gives 0.18 and draws nothing.
    if (thickness <= 0 || dx * dx + dy * dy < 0.25f) return;
    Shape s = begin_shape(list, Prim_Kind::Line_AA);
    if (!s.words) return;
    put_vec2(s.record.bytes, 0, p0);
    put_vec2(s.record.bytes, 8, p1);
    put_f32(s.record.bytes, 16, thickness);
    put_color(s.record.bytes, 20, color);
    put_u32(s.record.bytes, 24, current_clip_value(list));
}

void add_dashed_line(Draw_List& list, Vec2f p0, Vec2f p1, float thickness, float dash, float gap, Color color) {
    // Unlike add_line_aa, this writes a record for any length and thickness.
    Shape s = begin_shape(list, Prim_Kind::Dashed_Line);
    if (!s.words) return;
    put_vec2(s.record.bytes, 0, p0);
    put_vec2(s.record.bytes, 8, p1);
    put_f32(s.record.bytes, 16, thickness);
    put_f32(s.record.bytes, 20, dash);
    put_f32(s.record.bytes, 24, gap);
    put_color(s.record.bytes, 28, color);
    put_u32(s.record.bytes, 32, current_clip_value(list));
}

void add_color_ring(Draw_List& list, Vec2f centre, float inner_radius, float outer_radius, float angle_offset) {
    // The record has no colour field, and the two radii are stored as given, not sorted as in
    // add_circle_ex.
    Shape s = begin_shape(list, Prim_Kind::Color_Ring);
    if (!s.words) return;
    put_vec2(s.record.bytes, 0, centre);
    put_f32(s.record.bytes, 8, inner_radius);
    put_f32(s.record.bytes, 12, outer_radius);
    put_f32(s.record.bytes, 16, angle_offset);
    put_u32(s.record.bytes, 20, current_clip_value(list));
}

void add_quad(Draw_List& list, Vec2f p0, Vec2f p1, Vec2f p2, Vec2f p3, Color color) {
    // The points must go round the outline in order, since the quad is split along p0-p2; swapping
    // two neighbours makes the triangles overlap.
    const Vec2f points[4] = {p0, p1, p2, p3};
    uint32_t clip = current_clip_value(list);
    add_vertex_quad(list, Prim_Kind::Vertex, [&](uint8_t* record, int i) {
        put_vec2(record, 0, points[i]);
        put_color(record, 8, color);
        put_u32(record, 12, clip);
    });
}

void add_rect_two_tone_horizontal(Draw_List& list, Rect_F r, Color left, Color right) {
    // Clockwise from the top left, so entries 1 and 2 are the right side, and the colours below
    // must follow the same order. Corner 1 is top right here, which works because each word names
    // a record with its own position.
    const Vec2f points[4] = {{r.x, r.y}, {r.x + r.w, r.y}, {r.x + r.w, r.y + r.h}, {r.x, r.y + r.h}};
    const Color colors[4] = {left, right, right, left};
    uint32_t clip = current_clip_value(list);
    add_vertex_quad(list, Prim_Kind::Vertex, [&](uint8_t* record, int i) {
        put_vec2(record, 0, points[i]);
        put_color(record, 8, colors[i]);
        put_u32(record, 12, clip);
    });
}

namespace {
// Stores the colour as four floats, unconverted, which makes this record 28 bytes against 16 for a
// plain Vertex.
void put_hsv_vertex(uint8_t* record, Vec2f p, Hsva c, uint32_t clip) {
    put_vec2(record, 0, p);
    put_f32(record, 8, c.h);
    put_f32(record, 12, c.s);
    put_f32(record, 16, c.v);
    put_f32(record, 20, c.a);
    put_u32(record, 24, clip);
}
} // namespace

void add_rect_two_tone_horizontal_hsv(Draw_List& list, Rect_F r, Hsva left, Hsva right) {
    const Vec2f points[4] = {{r.x, r.y}, {r.x + r.w, r.y}, {r.x + r.w, r.y + r.h}, {r.x, r.y + r.h}};
    const Hsva colors[4] = {left, right, right, left};
    uint32_t clip = current_clip_value(list);
    add_vertex_quad(list, Prim_Kind::Vertex_HSV,
                    [&](uint8_t* record, int i) { put_hsv_vertex(record, points[i], colors[i], clip); });
}

void add_color_picker_triangle(Draw_List& list, Vec2f centre, float radius, float hue) {
    add_draw_command_on_texture_change(list, Texture_Id::White);
    Vertex* words = prim_resize(list, 3);
    if (!words) return;
    // The minus sign turns the triangle counter-clockwise on screen as the hue grows, because y
    // points down. A hue of 0.25 gives an angle of minus a quarter turn and puts the first corner
    // straight above the centre.
    float a = -2.0f * 3.14159265358979f * hue;
    // The hue modulo 1 with its sign kept; the shader takes it modulo 1.
    float h = std::fmod(hue, 1.0f);
    // The corners lie a third of a turn apart. In order they are the full hue, black (value 0) and
    // white (saturation 0).
    const float angles[3] = {a, a - 2.0943952f, a - 4.1887903f};
    const Hsva colors[3] = {{h, 1, 1, 1}, {h, 1, 0, 1}, {h, 0, 1, 1}};
    uint32_t clip = current_clip_value(list);
    for (uint32_t i = 0; i < 3; i++) {
        Prim_Record record = new_prim(list, prim_record_size(Prim_Kind::Vertex_HSV));
        Vec2f p{centre.x + radius * std::cos(angles[i]), centre.y + radius * std::sin(angles[i])};
        put_hsv_vertex(record.bytes, p, colors[i], clip);
        words[i] = make_vertex(Prim_Kind::Vertex_HSV, i, record.float_offset);
    }
}

void add_poly_line(Draw_List& list, std::span<const Vec2f> points, Color color, float thickness) {
    if (points.size() < 2) return;
    add_draw_command_on_texture_change(list, Texture_Id::White);
    // Words for all segments are reserved at once, so the line is drawn whole or not at all. The
    // 33 points of a Bezier curve need 32 x 6 = 192 words and 32 records.
    Vertex* words = prim_resize(list, int64_t(points.size() - 1) * 6);
    if (!words) return;
    uint32_t clip = current_clip_value(list);
    // Each segment has its own record and repeats the shared point. Short segments are kept,
    // unlike in add_line_aa.
    for (size_t i = 0; i + 1 < points.size(); i++) {
        Prim_Record record = new_prim(list, prim_record_size(Prim_Kind::Line_AA));
        put_vec2(record.bytes, 0, points[i]);
        put_vec2(record.bytes, 8, points[i + 1]);
        put_f32(record.bytes, 16, thickness);
        put_color(record.bytes, 20, color);
        put_u32(record.bytes, 24, clip);
        fill_quad_words(words + i * 6, Prim_Kind::Line_AA, record.float_offset);
    }
}

void add_bezier_curve(Draw_List& list, Vec2f p0, Vec2f p1, Vec2f p2, Vec2f p3, Color color, float thickness) {
    list.temp_path.clear();
    list.temp_path.push_back(p0);
    for (int i = 1; i <= 32; i++) {
        // The step is exactly 1/32 in binary, so t reaches exactly 1 at i = 32 and the path ends
        // on p3.
        float t = float(i) * 0.03125f;
        float u = 1 - t;
        // The cubic Bernstein weights, which add up to 1; at t = 0.5 they are 1/8, 3/8, 3/8 and
        // 1/8.
        float a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
        list.temp_path.push_back({a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y});
    }
    add_poly_line(list, list.temp_path, color, thickness);
}

void add_rect_checkerboard(Draw_List& list, Rect_F rect, Color color, float cell, Vec2f offset) {
    // An opaque colour would hide the pattern, so it is drawn alone. Otherwise only the grey
    // pattern is drawn here, not the colour itself.
    if (color.a == 255) {
        add_rect(list, rect, color);
        return;
    }
    add_rect(list, rect, {0xcc, 0xcc, 0xcc, 0xff});
    if (!(cell > 0)) return; // a cell of 0 would never leave the first row
    const Color dark{0x80, 0x80, 0x80, 0xff};
    float left = rect.x, right = rect.x + rect.w, top = rect.y, bottom = rect.y + rect.h;
    uint8_t row = 0;
    // y advances inside the body and row in the loop header, so a row skipped by continue still
    // counts and the pattern keeps its parity when a negative offset starts above the rectangle.
    // row wraps at 256, which is even, so parity survives that too.
    for (float y = rect.y + offset.y; y < bottom; row++) {
        float y0 = std::clamp(y, top, bottom);
        y += cell;
        float y1 = std::clamp(y, top, bottom);
        if (y0 >= y1) continue;
        // Odd rows start one cell further right. With a 20 x 20 rectangle, cells of 10 and no
        // offset, the dark cells are at (0, 0) and (10, 10).
        for (float x = rect.x + offset.x + ((row & 1) ? cell : 0); x < right; x += 2 * cell) {
            float x0 = std::clamp(x, left, right), x1 = std::clamp(x + cell, left, right);
            // Cells cut by an edge are drawn at their remaining size, and those wholly outside
            // clamp to zero width and are skipped.
            if (x0 < x1) add_rect(list, {x0, y0, x1 - x0, y1 - y0}, dark);
        }
    }
}

} // namespace qui2
