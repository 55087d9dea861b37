#pragma once
// Unit-cube and unit-quad vertex tables from which the overlay builds its
// gizmo meshes. Every coordinate is -1 or 1 and w is 1; the shape generators
// pass each vertex through the shape's transform and tag it there.
//
// Winding: seen from outside the cube, triangles turn counter-clockwise, so
// (b - a) x (c - a) points out of the face.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "overlay/overlay.h"
#include "overlay/overlay_math.h"

namespace overlay {

struct Vertex_F64 {
    double x, y, z, w;
};

// 12 triangles, two per face, faces in the order z = -1, y = 1, x = 1,
// y = -1, x = -1, z = 1.
inline constexpr std::array<Vertex_F64, 36> cube_triangle_vertices = {{
    {-1.0,  1.0, -1.0,  1.0}, { 1.0, -1.0, -1.0,  1.0}, {-1.0, -1.0, -1.0,  1.0},
    {-1.0,  1.0, -1.0,  1.0}, { 1.0,  1.0, -1.0,  1.0}, { 1.0, -1.0, -1.0,  1.0},
    { 1.0,  1.0,  1.0,  1.0}, {-1.0,  1.0, -1.0,  1.0}, {-1.0,  1.0,  1.0,  1.0},
    { 1.0,  1.0, -1.0,  1.0}, {-1.0,  1.0, -1.0,  1.0}, { 1.0,  1.0,  1.0,  1.0},
    { 1.0, -1.0,  1.0,  1.0}, { 1.0,  1.0, -1.0,  1.0}, { 1.0,  1.0,  1.0,  1.0},
    { 1.0, -1.0, -1.0,  1.0}, { 1.0,  1.0, -1.0,  1.0}, { 1.0, -1.0,  1.0,  1.0},
    {-1.0, -1.0,  1.0,  1.0}, { 1.0, -1.0, -1.0,  1.0}, { 1.0, -1.0,  1.0,  1.0},
    {-1.0, -1.0, -1.0,  1.0}, { 1.0, -1.0, -1.0,  1.0}, {-1.0, -1.0,  1.0,  1.0},
    {-1.0,  1.0,  1.0,  1.0}, {-1.0, -1.0, -1.0,  1.0}, {-1.0, -1.0,  1.0,  1.0},
    {-1.0,  1.0, -1.0,  1.0}, {-1.0, -1.0, -1.0,  1.0}, {-1.0,  1.0,  1.0,  1.0},
    { 1.0, -1.0,  1.0,  1.0}, {-1.0,  1.0,  1.0,  1.0}, {-1.0, -1.0,  1.0,  1.0},
    { 1.0,  1.0,  1.0,  1.0}, {-1.0,  1.0,  1.0,  1.0}, { 1.0, -1.0,  1.0,  1.0},
}};

// 12 edges as segments of two vertices: the face z = -1, the face z = 1,
// then the four edges along z.
inline constexpr std::array<Vertex_F64, 24> cube_line_vertices = {{
    {-1.0, -1.0, -1.0,  1.0}, { 1.0, -1.0, -1.0,  1.0},
    {-1.0, -1.0, -1.0,  1.0}, {-1.0,  1.0, -1.0,  1.0},
    { 1.0, -1.0, -1.0,  1.0}, { 1.0,  1.0, -1.0,  1.0},
    {-1.0,  1.0, -1.0,  1.0}, { 1.0,  1.0, -1.0,  1.0},
    {-1.0, -1.0,  1.0,  1.0}, { 1.0, -1.0,  1.0,  1.0},
    {-1.0, -1.0,  1.0,  1.0}, {-1.0,  1.0,  1.0,  1.0},
    { 1.0, -1.0,  1.0,  1.0}, { 1.0,  1.0,  1.0,  1.0},
    {-1.0,  1.0,  1.0,  1.0}, { 1.0,  1.0,  1.0,  1.0},
    {-1.0, -1.0, -1.0,  1.0}, {-1.0, -1.0,  1.0,  1.0},
    { 1.0, -1.0, -1.0,  1.0}, { 1.0, -1.0,  1.0,  1.0},
    {-1.0,  1.0, -1.0,  1.0}, {-1.0,  1.0,  1.0,  1.0},
    { 1.0,  1.0, -1.0,  1.0}, { 1.0,  1.0,  1.0,  1.0},
}};

// The quad x, y in [-1, 1] at z = -1: the cube's first face.
inline constexpr std::array<Vertex_F64, 6> plane_vertices = {{
    {-1.0,  1.0, -1.0,  1.0}, { 1.0, -1.0, -1.0,  1.0}, {-1.0, -1.0, -1.0,  1.0},
    {-1.0,  1.0, -1.0,  1.0}, { 1.0,  1.0, -1.0,  1.0}, { 1.0, -1.0, -1.0,  1.0},
}};

// The same quad with the opposite winding (facing +z).
inline constexpr std::array<Vertex_F64, 6> flipped_plane_vertices = {{
    {-1.0, -1.0, -1.0,  1.0}, { 1.0, -1.0, -1.0,  1.0}, {-1.0,  1.0, -1.0,  1.0},
    { 1.0, -1.0, -1.0,  1.0}, { 1.0,  1.0, -1.0,  1.0}, {-1.0,  1.0, -1.0,  1.0},
}};

// [SECTION] Mesh building
//
// Every mesh is built once at start-up into two arrays: the triangle vertex
// array (Overlay_State::vertices, "Vertices") and the line-vertex array
// ("Line_Vertices"). A polyline is a run of line vertices plus, per segment,
// a six-vertex copy of the segment template in the triangle array whose z
// holds the bit pattern of the segment's first line-vertex index and whose
// w holds the tag; the vertex programs widen it on screen. The programs take
// the strip corner from gl_VertexID % 6, so every part appended to a shape
// has a multiple of 6 vertices and every shape starts at a multiple of 6.

using Vertex_Array = std::vector<Vertex>;

float bits_to_float(int32_t bits);
int32_t float_bits(float value);

// Each channel truncated from channel * 255 in single precision; red in
// bits 0-7 ... alpha in bits 24-31. Channels are expected in [0, 1].
int32_t pack_color(const std::array<float, 4>& rgba);

// The slot's range becomes {current length, span size}; the span is appended
// unchanged. A slot outside the table is a programming error (assertion).
void place_vertex_data(Overlay_State& state, std::span<const Vertex> data, int32_t slot);
// Appends transform * v divided by its w, with the tag's bit pattern in w.
void append_data(std::span<const Vertex> source, Vertex_Array& target, const Mat4f& transform, int32_t tag);
// Closes the line run lines[start ...]: each line vertex goes through the
// transform and takes the packed colour in w; each pair of neighbours adds
// one template copy (t.x, t.y, bits of the first index, bits of the tag).
void append_data_line(std::span<const Vertex> segment_template, Vertex_Array& target, Vertex_Array& lines,
                      size_t start, const Mat4f& transform, int32_t tag, const std::array<float, 4>& color);

// Primitive meshes, w = 1.
Vertex_Array generate_plane_vertices();         // 6: quad at z = -1, also the segment template
Vertex_Array generate_plane_flipped_vertices(); // 6: the same quad, opposite winding
Vertex_Array generate_arrow_head_vertices();    // 90: cone, base r 0.072 at z = 0, apex z 0.24
Vertex_Array generate_arrow_light_shaft_vertices(); // 138: cylinder r 0.06, z 0 to -1, closed at -1
Vertex_Array generate_cube_vertices();          // 36: [-1, 1]^3, outward counter-clockwise

// The plane handle of the move and scale manipulators, near (1, 1) in the
// XY plane: bar outlines (108 each) and both-sided fills (6 each).
struct Corner_Vertices {
    Vertex_Array outline_small;
    Vertex_Array outline_large;
    Vertex_Array fill_small;
    Vertex_Array fill_large;
};
Corner_Vertices generate_corner_vertices();

// S(0.33 a + 0.006 (1 - a)) * T(a): the cube as a bar from 0 to 0.66 along a.
Mat4f axis_bar_matrix(const Vec3f& axis);
// T(p) * S(0.07): the cube as a box of half-size 0.07 around p.
Mat4f axis_box_matrix(const Vec3f& p);

// The manipulators: triangle vertices returned, line runs appended to lines.
Vertex_Array generate_move_manip_vertices(Vertex_Array& lines);   // 1,368; 12 line vertices
Vertex_Array generate_rotate_manip_vertices(Vertex_Array& lines); // 4,488; 700
Vertex_Array generate_scale_manip_vertices(Vertex_Array& lines);  // 1,098; 12
// The gizmos place their triangle vertices into their slot themselves.
void generate_point_light_manip_vertices(Overlay_State& state, Vertex_Array& lines);   // 29
void generate_dir_light_manip_vertices(Overlay_State& state, Vertex_Array& lines);     // 30
void generate_ambient_light_manip_vertices(Overlay_State& state, Vertex_Array& lines); // 31
void generate_spot_light_manip_vertices(Overlay_State& state, Vertex_Array& lines);    // 32
void generate_point_force_manip_vertices(Overlay_State& state, Vertex_Array& lines);   // 33
void generate_line_force_manip_vertices(Overlay_State& state, Vertex_Array& lines);    // 34
void generate_torus_force_manip_vertices(Overlay_State& state, Vertex_Array& lines);   // 35

// Every shape in its fixed order into state.vertices and state.shapes; the
// line vertices into `lines` (the order is part of the data: segment copies
// hold absolute line-vertex indices). False when memory ran out; the state's
// arrays are then incomplete and must not be uploaded.
bool build_vertex_shapes(Overlay_State& state, Vertex_Array& lines);

// build_vertex_shapes, then the line vertices uploaded into
// state.line_vertex_buffer. False when memory ran out (nothing uploaded).
bool generate_vertex_shapes(Overlay_State& state);
// The triangle vertices into state.vertex_buffer and the empty vertex array
// object; run after the overlay programs are built.
void upload_overlay_vertices(Overlay_State& state);

} // namespace overlay
