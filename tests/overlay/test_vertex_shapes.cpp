/*
 * Checks the overlay's vertex tables by their geometry, not against a second copy of the numbers.
 * The first test fixes each table's length and keeps its coordinates at -1 or 1, which lets the
 * later tests compare doubles exactly. Those then derive face planes, winding and edges from the
 * positions. The cube triangles are checked on their own, and the plane is then tied to their
 * first six vertices.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <span>
#include <tuple>

#include "overlay/vertex_shapes.h"

namespace {

using overlay::Vertex_F64;

using Point = std::array<double, 3>;

Point point(const Vertex_F64& v) { return {v.x, v.y, v.z}; }

// Left unnormalised, so its length is twice the triangle's area: half of a 2 x 2 face gives 4.
// Swapping b and c flips the sign, which is how the tests detect winding.
Point cross_of_edges(const Vertex_F64& a, const Vertex_F64& b, const Vertex_F64& c) {
    Point u = {b.x - a.x, b.y - a.y, b.z - a.z}, v = {c.x - a.x, c.y - a.y, c.z - a.z};
    return {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
}

TEST(Vertex_Shapes, CornersOfTheUnitCube) {
    struct Table {
        const char* name;
        std::span<const Vertex_F64> vertices;
        size_t size;
    };
    // Sizes are vertex counts: 6 faces x 2 triangles x 3 corners = 36, and 12 edges x 2 ends = 24.
    const Table tables[] = {
        {"cube_triangle_vertices", overlay::cube_triangle_vertices, 36},
        {"cube_line_vertices", overlay::cube_line_vertices, 24},
        {"plane_vertices", overlay::plane_vertices, 6},
        {"flipped_plane_vertices", overlay::flipped_plane_vertices, 6},
    };
    for (const Table& t : tables) {
        SCOPED_TRACE(t.name);
        EXPECT_EQ(t.vertices.size(), t.size);
        for (const Vertex_F64& v : t.vertices) {
            for (double c : {v.x, v.y, v.z}) EXPECT_TRUE(c == -1.0 || c == 1.0) << c;
            EXPECT_EQ(v.w, 1.0);
        }
    }
}

TEST(Vertex_Shapes, CubeTrianglesFaceOutwards) {
    // Two triangles on each of the six faces; each lies in its face plane and
    // its normal (b - a) x (c - a) points away from the cube's centre.
    std::set<std::pair<int, double>> faces_seen;
    // A multiset keeps equal keys, so count() can tell one triangle on a face from two.
    std::multiset<std::pair<int, double>> triangles_per_face;
    const auto& cube = overlay::cube_triangle_vertices;
    for (size_t t = 0; t < 12; ++t) {
        SCOPED_TRACE(t);
        const Vertex_F64 &a = cube[3 * t], &b = cube[3 * t + 1], &c = cube[3 * t + 2];
        int axis = -1;
        for (int k = 0; k < 3; ++k) {
            // A triangle in a face plane shares exactly one coordinate among its corners; sharing
            // two would put them on one line.
            if (point(a)[k] == point(b)[k] && point(b)[k] == point(c)[k]) {
                EXPECT_EQ(axis, -1) << "degenerate triangle";
                axis = k;
            }
        }
        // Must stop the test here, since axis indexes the point on the next line.
        ASSERT_NE(axis, -1) << "triangle not on a face";
        double side = point(a)[axis];
        Point n = cross_of_edges(a, b, c);
        // For (-1,-1,1), (1,-1,1), (1,1,1) the edges are (2,0,0) and (2,2,0), giving (0,0,4): side
        // 1 on axis 2.
        for (int k = 0; k < 3; ++k) EXPECT_EQ(n[k], k == axis ? 4.0 * side : 0.0);
        triangles_per_face.insert({axis, side});
        faces_seen.insert({axis, side});
    }
    EXPECT_EQ(faces_seen.size(), 6u);
    for (const auto& face : faces_seen) EXPECT_EQ(triangles_per_face.count(face), 2u);
}

TEST(Vertex_Shapes, PlanesAreTheFirstFaceBothWays) {
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(point(overlay::plane_vertices[i]), point(overlay::cube_triangle_vertices[i]));
    // The flipped plane covers the same quad with the normal turned to +z.
    std::set<Point> plane_corners, flipped_corners;
    for (size_t t = 0; t < 2; ++t) {
        const auto& p = overlay::plane_vertices;
        const auto& f = overlay::flipped_plane_vertices;
        EXPECT_EQ(cross_of_edges(p[3 * t], p[3 * t + 1], p[3 * t + 2]), (Point{0, 0, -4}));
        EXPECT_EQ(cross_of_edges(f[3 * t], f[3 * t + 1], f[3 * t + 2]), (Point{0, 0, 4}));
        for (size_t k = 0; k < 3; ++k) {
            plane_corners.insert(point(p[3 * t + k]));
            flipped_corners.insert(point(f[3 * t + k]));
        }
    }
    // The sets drop the corners both triangles share, so six vertices leave four points whatever
    // their order.
    EXPECT_EQ(plane_corners.size(), 4u);
    EXPECT_EQ(plane_corners, flipped_corners);
}

TEST(Vertex_Shapes, LinesAreTheTwelveEdges) {
    std::set<std::pair<Point, Point>> edges;
    const auto& lines = overlay::cube_line_vertices;
    for (size_t s = 0; s < 12; ++s) {
        Point a = point(lines[2 * s]), b = point(lines[2 * s + 1]);
        int differing = 0;
        // Ends of a face diagonal differ in two coordinates, those of a space diagonal in three.
        for (int k = 0; k < 3; ++k) differing += a[k] != b[k];
        EXPECT_EQ(differing, 1) << "segment " << s << " is not a cube edge";
        // Ordering the two ends makes a segment and its reverse the same key, so 12 entries mean
        // 12 different edges.
        edges.insert(std::minmax(a, b));
    }
    EXPECT_EQ(edges.size(), 12u);
    // Order: the z = -1 face, the z = 1 face, then the edges along z.
    for (size_t s = 0; s < 4; ++s) {
        EXPECT_EQ(lines[2 * s].z, -1.0);
        EXPECT_EQ(lines[2 * s + 1].z, -1.0);
        // Each group of four segments takes eight vertices, so the groups start at 0, 8 and 16.
        EXPECT_EQ(lines[8 + 2 * s].z, 1.0);
        EXPECT_EQ(lines[8 + 2 * s + 1].z, 1.0);
        EXPECT_EQ(lines[16 + 2 * s].z, -1.0);
        EXPECT_EQ(lines[16 + 2 * s + 1].z, 1.0);
    }
}

} // namespace
