#include "overlay/vertex_shapes.h"

namespace overlay {

namespace {

constexpr bool plane_is_first_cube_face()
{
    for (std::size_t i = 0; i < plane_vertices.size(); ++i) {
        const Vertex_F64& a = plane_vertices[i];
        const Vertex_F64& b = cube_triangle_vertices[i];
        if (a.x != b.x || a.y != b.y || a.z != b.z || a.w != b.w) return false;
    }
    return true;
}
static_assert(plane_is_first_cube_face());

} // namespace

} // namespace overlay
