#pragma once
// Unit-cube and unit-quad vertex tables from which the overlay builds its
// gizmo meshes. Every coordinate is -1 or 1 and w is 1; the shape generators
// pass each vertex through the shape's transform and tag it there.
//
// Winding: seen from outside the cube, triangles turn counter-clockwise, so
// (b - a) x (c - a) points out of the face.

#include <array>
#include <cstddef>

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

} // namespace overlay
