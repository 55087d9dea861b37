// Index:
// [SECTION] Buffer primitives
// [SECTION] Primitive meshes
// [SECTION] Cube and corner meshes
// [SECTION] Move and scale manipulators
// [SECTION] Rotate manipulator
// [SECTION] Light gizmos
// [SECTION] Force gizmos
// [SECTION] Driver and upload

#include "overlay/vertex_shapes.h"

#include <epoxy/gl.h>

#include <bit>
#include <cmath>
#include <new>

#include "base/context.h"
#include "shaders/overlay_tags.glinc"

namespace overlay {

namespace {

// Builds the overlay's shapes in CPU memory as tagged triangle vertices plus one shared array of
// line points, and uploads both to storage buffers. Each shape generator takes small primitive
// meshes, transforms and tags them with append_data, and turns runs of line points into segment
// copies with append_data_line. Those copies store absolute indices into the shared line array, so
// all shapes must be built in one pass over the same array. place_vertex_data then records where
// each finished shape lies in state.vertices. build_vertex_shapes runs the generators,
// generate_vertex_shapes uploads the line points, and upload_overlay_vertices uploads the
// triangles afterwards.
constexpr bool plane_is_first_cube_face()
{
    for (std::size_t i = 0; i < plane_vertices.size(); ++i) {
        const Vertex_F64& a = plane_vertices[i];
        const Vertex_F64& b = cube_triangle_vertices[i];
        if (a.x != b.x || a.y != b.y || a.z != b.z || a.w != b.w) return false;
    }
    return true;
}
// The check runs at compile time, so an edit to one vertex table that breaks the match with the
// other stops the build.
static_assert(plane_is_first_cube_face());

constexpr float pi_f = 3.14159274f;
constexpr float two_pi_f = 6.2831855f;

using Color = std::array<float, 4>;
// Channels are fractions from 0 to 1, the range pack_color needs to keep each one in its own byte.
// This is the one colour here that is not opaque: its alpha of 0.4 packs to 102, which gives the
// word 0x66000000.
constexpr Color color_outline = {0.0f, 0.0f, 0.0f, 0.4f};
constexpr Color color_red = {1.0f, 45.0f / 255.0f, 70.0f / 255.0f, 1.0f};
constexpr Color color_green = {28.0f / 255.0f, 170.0f / 255.0f, 2.0f / 255.0f, 1.0f};
constexpr Color color_blue = {0.0f, 137.0f / 255.0f, 1.0f, 1.0f};
constexpr Color color_white = {1.0f, 1.0f, 1.0f, 1.0f};
constexpr Color color_light = {1.0f, 211.0f / 255.0f, 112.0f / 255.0f, 1.0f};
constexpr Color color_ground = {120.0f / 255.0f, 120.0f / 255.0f, 120.0f / 255.0f, 1.0f};
constexpr Color color_force = {115.0f / 255.0f, 192.0f / 255.0f, 254.0f / 255.0f, 1.0f};

Vertex to_vertex(const Vertex_F64& v) { return {float(v.x), float(v.y), float(v.z), float(v.w)}; }

// Ring point angles ((i / 99) * pi) * 2 in single precision; a half ring
// leaves out the doubling.
float ring_angle(int i, bool full) {
    // Dividing by 99, not 100, makes the last of the 100 points reach the end angle. A full ring
    // therefore ends on its first point up to rounding and needs no extra closing segment; a half
    // ring ends on the opposite side.
    float a = (float(i) / 99.0f) * pi_f;
    return full ? a * 2.0f : a;
}

enum class Ring_Plane { Xy, Xz, Yz };

// Appends a 100-vertex ring of radius r; returns the index of its first vertex.
size_t append_ring(Vertex_Array& lines, Ring_Plane plane, float r, bool full = true, float z0 = 0.0f) {
    // Taken before the first push, so it is the index append_data_line must start from. The 100
    // points that follow make 99 segments.
    const size_t start = lines.size();
    for (int i = 0; i < 100; i++) {
        const float a = ring_angle(i, full), c = r * std::cos(a), s = r * std::sin(a);
        switch (plane) {
        case Ring_Plane::Xy: lines.push_back({c, s, z0, 1.0f}); break;
        case Ring_Plane::Xz: lines.push_back({c, 0.0f, s, 1.0f}); break;
        case Ring_Plane::Yz: lines.push_back({0.0f, c, s, 1.0f}); break;
        }
    }
    return start;
}

// Two points make a run of their own, which becomes one segment when closed. Separate segments
// need separate runs, since closing a run joins every pair of neighbours in it.
size_t append_segment(Vertex_Array& lines, Vec3f a, Vec3f b) {
    const size_t start = lines.size();
    lines.push_back({a.x, a.y, a.z, 1.0f});
    lines.push_back({b.x, b.y, b.z, 1.0f});
    return start;
}

// A line part with the identity transform: the run from `start` closed into
// segment copies.
void close_run(const Vertex_Array& plane, Vertex_Array& target, Vertex_Array& lines, size_t start, int32_t tag,
               const Color& color) {
    // The run reaches from start to the current end of lines, so it has to be closed before the
    // next one is appended. Callers can nest append_ring or append_segment in the argument list
    // because lines is passed by reference and the points are in place before the body runs.
    append_data_line(plane, target, lines, start, identity<float>(), tag, color);
}

} // namespace

// [SECTION] Buffer primitives

float bits_to_float(int32_t bits) { return std::bit_cast<float>(bits); }
// Inverse of bits_to_float. Both copy the bit pattern without converting the number. Such floats
// are for storage and not for arithmetic or comparison: small integers become denormals, and
// opaque white, 0xFFFFFFFF, becomes a NaN.
int32_t float_bits(float value) { return std::bit_cast<int32_t>(value); }

// Puts red in the lowest byte and alpha in the highest. Fractions are cut off, not rounded. A
// channel above 1 would carry into the next byte, because the bytes are summed without a mask.
int32_t pack_color(const std::array<float, 4>& rgba) {
    uint32_t packed = 0;
    for (int i = 0; i < 4; i++) {
        const float channel = rgba[size_t(i)] * 255.0f;
        // The sum is unsigned so that an alpha of 128 or more can reach the top bit without signed
        // overflow; the bits are reinterpreted as signed at the end.
        packed += uint32_t(int32_t(channel)) << (8 * i);
    }
    return std::bit_cast<int32_t>(packed);
}

// Appends a finished mesh to the shared array and records its first vertex and vertex count, both
// in vertices and not bytes. The data must not be a view into state.vertices, since the insert can
// move that storage. Placing a slot twice redirects its range but leaves the earlier vertices in
// the array.
void place_vertex_data(Overlay_State& state, std::span<const Vertex> data, int32_t slot) {
    MV_ASSERT(slot >= 0 && size_t(slot) < shape_slot_count, "overlay shape slot %d", int(slot));
    Shape_Range& range = state.shapes[size_t(slot)];
    range.first = int64_t(state.vertices.size());
    state.vertices.insert(state.vertices.end(), data.begin(), data.end());
    range.count = int64_t(state.vertices.size()) - range.first;
}

// Bakes the transform into the positions and gives the w component to the tag. Source must be a
// different array from target, because reserve may move target's storage while source is being
// read.
void append_data(std::span<const Vertex> source, Vertex_Array& target, const Mat4f& transform, int32_t tag) {
    target.reserve(target.size() + source.size());
    const float w_tag = bits_to_float(tag);
    for (const Vertex& v : source) {
        const Vec4T<float> p = transform * Vec4T<float>{v.x, v.y, v.z, v.w};
        // The perspective divide has to happen here, since the tag overwrites w and nothing could
        // divide by it later.
        target.push_back({p.x / p.w, p.y / p.w, p.z / p.w, w_tag});
    }
}

// Converts the line points from start to the end of lines in place, and emits one copy of the
// template for each pair of neighbours. A run of n points gives n - 1 copies, so a 100-point ring
// gives 99 and a single point gives none.
void append_data_line(std::span<const Vertex> segment_template, Vertex_Array& target, Vertex_Array& lines,
                      size_t start, const Mat4f& transform, int32_t tag, const std::array<float, 4>& color) {
    // An empty run leaves both arrays as they were.
    if (start >= lines.size()) return;
    const float packed = bits_to_float(pack_color(color));
    const float w_tag = bits_to_float(tag);
    for (size_t i = start; i < lines.size(); i++) {
        Vertex& v = lines[i];
        const Vec4T<float> p = transform * Vec4T<float>{v.x, v.y, v.z, v.w};
        // The point's w is read by the transform above and then replaced by the packed colour. A
        // run can therefore be closed just once; a second pass would treat the colour bits as a
        // coordinate.
        v = {p.x / p.w, p.y / p.w, p.z / p.w, packed};
        // The last point is transformed and coloured like the others, but no segment starts there.
        // Leaving before this step would keep its old w.
        if (i + 1 == lines.size()) break;
        const float index = bits_to_float(int32_t(i));
        // The copy keeps the template's x and y, which tell the corners apart, and puts the index
        // of the segment's first point in z. The end point is implied as index + 1, so the points
        // of a run must stay adjacent and in order.
        for (const Vertex& t : segment_template) target.push_back({t.x, t.y, index, w_tag});
    }
}

// [SECTION] Primitive meshes

Vertex_Array generate_plane_vertices() {
    Vertex_Array out;
    for (const Vertex_F64& v : plane_vertices) out.push_back(to_vertex(v));
    return out;
}

Vertex_Array generate_plane_flipped_vertices() {
    Vertex_Array out;
    for (const Vertex_F64& v : flipped_plane_vertices) out.push_back(to_vertex(v));
    return out;
}

namespace {

// Points of a 16-step circle: the angle of point k is (k * 2pi) / 16 with k
// a float counter; point 16 closes the circle up to rounding.
std::array<Vertex, 17> circle_points(float radius, float z) {
    // Sixteen steps of 22.5 degrees need 17 points, so loops can read q[i + 1] up to i = 15
    // without wrapping the index.
    std::array<Vertex, 17> out{};
    float k = 0.0f;
    for (Vertex& v : out) {
        const float a = (k * two_pi_f) / 16.0f;
        v = {radius * std::cos(a), radius * std::sin(a), z, 1.0f};
        k += 1.0f;
    }
    return out;
}

} // namespace

// A cone with its base of radius 0.072 at z = 0 and its tip at z = 0.24. It has 16 side and 14
// base triangles, 90 vertices in all, which keeps the count a multiple of 6.
Vertex_Array generate_arrow_head_vertices() {
    const std::array<Vertex, 17> q = circle_points(0.072f, 0.0f);
    const Vertex apex = {0.0f, 0.0f, 0.24f, 1.0f}, fan = {0.072f, 0.0f, 0.0f, 1.0f};
    Vertex_Array out;
    for (size_t i = 0; i < 16; i++) out.insert(out.end(), {apex, q[i], q[i + 1]});
    // Fans the base from the circle's first point. A 16-sided polygon needs 14 triangles, and j +
    // 2 stops at 15, so the closing point is not used. The reversed order of the two rim points
    // turns the base towards -Z, away from the tip.
    for (size_t j = 0; j < 14; j++) out.insert(out.end(), {fan, q[j + 2], q[j + 1]});
    return out;
}

// A tube of radius 0.06 from z = 0 down to z = -1, closed at the lower end and open at the upper
// one. Its 96 side and 42 cap vertices add up to 138, again a multiple of 6.
Vertex_Array generate_arrow_light_shaft_vertices() {
    const std::array<Vertex, 17> a = circle_points(0.06f, 0.0f), b = circle_points(0.06f, -1.0f);
    const Vertex fan = {0.06f, 0.0f, -1.0f, 1.0f};
    Vertex_Array out;
    for (size_t i = 0; i < 16; i++) out.insert(out.end(), {a[i], b[i], a[i + 1], a[i + 1], b[i], b[i + 1]});
    for (size_t j = 0; j < 14; j++) out.insert(out.end(), {fan, b[j + 2], b[j + 1]});
    return out;
}

// [SECTION] Cube and corner meshes

Vertex_Array generate_cube_vertices() {
    Vertex_Array out;
    for (const Vertex_F64& v : cube_triangle_vertices) out.push_back(to_vertex(v));
    return out;
}

namespace {

// T(s) * R * S * T(e) in double precision: the cube as a bar of half-length
// h along its axis (Y for the leg along Y, X for the others) and half
// thickness 0.0091, its start face centred on s, turned about +Z.
Mat4d corner_bar_matrix(bool along_y, double sx, double sy, double angle, double h) {
    constexpr double t = 0.0091;
    // Applied first, this moves the cube's start face onto the origin, so that scaling and turning
    // leave that face's centre in place. Scaling first would make the shift a fixed unit and
    // detach the bar from its start point.
    const Mat4d e = along_y ? translation(0.0, 1.0, 0.0) : translation(1.0, 0.0, 0.0);
    const Mat4d s = along_y ? scaling(t, h, t) : scaling(h, t, t);
    const Mat4d r = angle == 0.0 ? identity<double>() : rotation(angle, Vec3d{0, 0, 1});
    return translation(sx, sy, 0.0) * r * s * e;
}

Vertex transform_point(const Mat4d& m, double x, double y, double z) {
    const Vec4d p = m * Vec4d{x, y, z, 1.0};
    // Dividing w by itself leaves 1, so the point can go through another transform before
    // append_data replaces w with a tag.
    return {float(p.x / p.w), float(p.y / p.w), float(p.z / p.w), float(p.w / p.w)};
}

void append_bar(Vertex_Array& out, const Mat4d& m) {
    for (const Vertex_F64& v : cube_triangle_vertices) {
        const Vec4d p = m * Vec4d{v.x, v.y, v.z, v.w};
        out.push_back({float(p.x / p.w), float(p.y / p.w), float(p.z / p.w), float(p.w / p.w)});
    }
}

// Fills the triangle between the outer corner, taken from the end of the Y leg, and the inner long
// edge of the diagonal. For the small corner the points are about (0.962, 0.98), (0.614, 0.964)
// and (0.953, 0.625).
void append_fill(Vertex_Array& out, const Mat4d& leg_y, const Mat4d& diagonal) {
    const Vertex a = transform_point(leg_y, -1, 1, 0);
    const Vertex b = transform_point(diagonal, -1, -1, 0);
    const Vertex c = transform_point(diagonal, 1, -1, 0);
    // The same triangle is added again in reverse order, so one copy faces each way. This also
    // brings the count to 6.
    out.insert(out.end(), {a, b, c, c, b, a});
}

} // namespace

// Builds the corner in the XY plane near (0.98, 0.98). The Y leg runs from y = 0.5 to 0.5 + 2 *
// 0.24 = 0.98 and the X leg does the same in x; 0.9709 + 0.0091 also gives 0.98, so their outer
// edges meet. The small and large variants share both legs and differ in the diagonal.
Corner_Vertices generate_corner_vertices() {
    // Minus 45 degrees, so a diagonal starting on the X leg runs down towards the Y leg.
    const double quarter = -std::acos(-1.0) / 4.0;
    const Mat4d leg_y = corner_bar_matrix(true, 0.9709, 0.5, 0.0, 0.24);
    const Mat4d leg_x = corner_bar_matrix(false, 0.5, 0.9709, 0.0, 0.24);
    const Mat4d short_diagonal = corner_bar_matrix(false, 0.62, 0.9709, quarter, 0.24);
    // The square root of 2 gives the diagonal a reach of 0.48 along both x and y: from (0.5,
    // 0.9709) it ends near (0.98, 0.491), beside the lower end of the Y leg.
    const Mat4d long_diagonal = corner_bar_matrix(false, 0.5, 0.9709, quarter, 0.24 * std::sqrt(2.0));
    Corner_Vertices out;
    for (const Mat4d* m : {&leg_y, &leg_x, &short_diagonal}) append_bar(out.outline_small, *m);
    for (const Mat4d* m : {&leg_y, &leg_x, &long_diagonal}) append_bar(out.outline_large, *m);
    append_fill(out.fill_small, leg_y, short_diagonal);
    append_fill(out.fill_large, leg_y, long_diagonal);
    return out;
}

// [SECTION] Move and scale manipulators

Mat4f axis_bar_matrix(const Vec3f& a) {
    // Expects a to be a positive unit axis: a component of 1 selects the half-length 0.33 and a
    // component of 0 the half-thickness 0.006. The translation comes first and is scaled too, so
    // the bar for X runs from 0 to 0.66 instead of being centred on the origin.
    return scaling(0.33f * a.x + 0.006f * (1.0f - a.x), 0.33f * a.y + 0.006f * (1.0f - a.y),
                   0.33f * a.z + 0.006f * (1.0f - a.z)) *
           translation(a);
}

// The order is the reverse of axis_bar_matrix: the cube is shrunk and then moved, so p is not
// scaled. On a unit axis the box covers 0.93 to 1.07.
Mat4f axis_box_matrix(const Vec3f& p) { return translation(p) * scaling(0.07f); }

namespace {

constexpr float half_turn_f = 1.5707964f; // pi / 2 in single precision
constexpr Vec3f unit_x = {1, 0, 0}, unit_y = {0, 1, 0}, unit_z = {0, 0, 1};

// Plane handles, named by the axis normal to their plane, at half size.
struct Handle_Transforms {
    // The corner meshes lie in the XY plane at positive x and y. This turn takes (x, y, 0) to (0,
    // y, x), and the next one takes it to (x, 0, y). The opposite signs of the angles keep both
    // handles on the positive sides of the axes; the half scale brings the outer edge from 0.98 to
    // 0.49.
    Mat4f x = rotation(-half_turn_f, unit_y) * scaling(0.5f);
    Mat4f y = rotation(half_turn_f, unit_x) * scaling(0.5f);
    Mat4f z = rotation(0.0f, unit_y) * scaling(0.5f);
};

struct Axis_Line {
    Vec3f to;
    int32_t tag;
    Color color;
};

// The six axis lines of the move and scale manipulators: coloured, then white.
void append_axis_lines(const Vertex_Array& plane, Vertex_Array& target, Vertex_Array& lines,
                       const std::array<Axis_Line, 6>& parts) {
    // The coloured and white lines of an axis have equal end points but are stored separately,
    // because colour lives in the line point and the tag in the segment copy.
    for (const Axis_Line& part : parts) {
        const size_t start = append_segment(lines, {0, 0, 0}, part.to);
        close_run(plane, target, lines, start, part.tag, part.color);
    }
}

} // namespace

// Appends the solid parts from a table and then the axis lines, whose points go to the shared
// lines array while their segment copies go to the returned mesh.
Vertex_Array generate_move_manip_vertices(Vertex_Array& lines) {
    Vertex_Array out;
    const Vertex_Array head = generate_arrow_head_vertices();
    const Corner_Vertices corner = generate_corner_vertices();
    const Vertex_Array cube = generate_cube_vertices();
    const Vertex_Array plane = generate_plane_vertices();

    const Handle_Transforms handle;
    const Mat4f one_out = translation(0.0f, 0.0f, 1.0f);
    // The head is first moved to z = 1 and then turned, so its base lands at 1 and its tip at 1.24
    // on the target axis. Swapping the factors would turn the head in place and shift it along Z
    // for all three axes.
    const Mat4f head_x = rotation(half_turn_f, unit_y) * one_out;
    const Mat4f head_y = rotation(-half_turn_f, unit_x) * one_out;
    const Mat4f head_z = one_out;
    const Mat4f bar_x = axis_bar_matrix(unit_x), bar_y = axis_bar_matrix(unit_y), bar_z = axis_bar_matrix(unit_z);

    struct Part {
        const Vertex_Array* source;
        const Mat4f* transform;
        int32_t tag;
    };
    // Table order becomes vertex order. A mesh can appear more than once with the same transform,
    // as the heads do; such copies coincide and differ in their tag, so they cannot be merged.
    const Part parts[] = {
        {&corner.outline_small, &handle.x, 0x200},   {&corner.outline_small, &handle.y, 0x401},
        {&corner.outline_small, &handle.z, 0x802},   {&corner.outline_large, &handle.x, 0x43},
        {&corner.outline_large, &handle.y, 0x83},    {&corner.outline_large, &handle.z, 0x103},
        {&cube, &bar_x, 0x3C000},                    {&cube, &bar_y, 0x3C001},
        {&cube, &bar_z, 0x3C002},                    {&head, &head_x, 0x1F4},
        {&head, &head_y, 0x1ED},                     {&head, &head_z, 0x1DE},
        {&head, &head_x, 0x20000B},                  {&head, &head_y, 0x200013},
        {&head, &head_z, 0x200023},                  {&corner.fill_small, &handle.x, 0x2200},
        {&corner.fill_small, &handle.y, 0x2401},     {&corner.fill_small, &handle.z, 0x2802},
        {&corner.fill_large, &handle.x, 0x2040},     {&corner.fill_large, &handle.y, 0x2081},
        {&corner.fill_large, &handle.z, 0x2102},
    };
    for (const Part& p : parts) append_data(*p.source, out, *p.transform, p.tag);

    append_axis_lines(plane, out, lines,
                      {{{unit_x, 0x1001F4, color_red}, {unit_x, 0x300008, color_white},
                        {unit_y, 0x1001ED, color_green}, {unit_y, 0x300011, color_white},
                        {unit_z, 0x1001DE, color_blue}, {unit_z, 0x300022, color_white}}});
    return out;
}

// Follows the same scheme as the move mesh: tagged solids first, then the six axis lines. The axis
// bars are shared in shape with the move mesh but carry other tags.
Vertex_Array generate_scale_manip_vertices(Vertex_Array& lines) {
    Vertex_Array out;
    const Vertex_Array cube = generate_cube_vertices();
    const Corner_Vertices corner = generate_corner_vertices();
    const Vertex_Array plane = generate_plane_vertices();

    const Handle_Transforms handle;
    const Mat4f box_x = axis_box_matrix(unit_x), box_y = axis_box_matrix(unit_y), box_z = axis_box_matrix(unit_z);
    const Mat4f bar_x = axis_bar_matrix(unit_x), bar_y = axis_bar_matrix(unit_y), bar_z = axis_bar_matrix(unit_z);
    // Applied to the cube, this gives the box at the origin a scale of 0.13, against 0.07 for the
    // boxes at the axis ends.
    const Mat4f centre = scaling(0.13f);
    // The three plane copies that use this keep their original corners and coincide; the tag alone
    // tells them apart.
    const Mat4f none = identity<float>();

    struct Part {
        const Vertex_Array* source;
        const Mat4f* transform;
        int32_t tag;
    };
    const Part parts[] = {
        {&cube, &box_x, 0x38034},                    {&cube, &box_y, 0x3802D},
        {&cube, &box_z, 0x3801E},                    {&cube, &box_x, 0x80000B},
        {&cube, &box_y, 0x800013},                   {&cube, &box_z, 0x800023},
        {&cube, &bar_x, 0x2780},                     {&cube, &bar_y, 0x2781},
        {&cube, &bar_z, 0x2782},                     {&cube, &centre, 0x11F803F},
        {&plane, &none, 0x200480},                   {&plane, &none, 0x200501},
        {&plane, &none, 0x200602},                   {&corner.outline_small, &handle.x, 0x40000},
        {&corner.outline_small, &handle.y, 0x80001}, {&corner.outline_small, &handle.z, 0x100002},
        {&corner.outline_large, &handle.x, 0x8003},  {&corner.outline_large, &handle.y, 0x10003},
        {&corner.outline_large, &handle.z, 0x20003}, {&corner.fill_small, &handle.x, 0x44000},
        {&corner.fill_small, &handle.y, 0x84001},    {&corner.fill_small, &handle.z, 0x104002},
        {&corner.fill_large, &handle.x, 0xC000},     {&corner.fill_large, &handle.y, 0x14001},
        {&corner.fill_large, &handle.z, 0x24002},
    };
    for (const Part& p : parts) append_data(*p.source, out, *p.transform, p.tag);

    append_axis_lines(plane, out, lines,
                      {{{unit_x, 0x438034, color_red}, {unit_x, 0xC00008, color_white},
                        {unit_y, 0x43802D, color_green}, {unit_y, 0xC00011, color_white},
                        {unit_z, 0x43801E, color_blue}, {unit_z, 0xC00022, color_white}}});
    return out;
}

// [SECTION] Rotate manipulator

Vertex_Array generate_rotate_manip_vertices(Vertex_Array& lines) {
    Vertex_Array out;
    const Vertex_Array cube = generate_cube_vertices();
    const Vertex_Array shaft = generate_arrow_light_shaft_vertices();
    const Vertex_Array plane = generate_plane_vertices();
    const Vertex_Array flipped = generate_plane_flipped_vertices();
    const Mat4f none = identity<float>();
    const Mat4f lifted = translation(0.0f, 0.0f, 1.0f);

    constexpr int32_t axes = MANIP_ROTATE_MASK_X | MANIP_ROTATE_MASK_Y | MANIP_ROTATE_MASK_Z | MANIP_ROTATE_MASK_AXIS;
    constexpr int32_t all_hover = MANIP_ROTATE_MASK_HOVER_NONE | MANIP_ROTATE_MASK_HOVER_XYZ |
                                  MANIP_ROTATE_MASK_HOVER_NX | MANIP_ROTATE_MASK_HOVER_NY |
                                  MANIP_ROTATE_MASK_HOVER_NZ;
    // Both shafts have identical vertices and differ in the start or end bit. They stay
    // untransformed here, so the tag must survive for a reader of the buffer to distinguish them.
    append_data(shaft, out, none, axes | MANIP_ROTATE_MASK_ARROW_START);
    append_data(shaft, out, none, axes | MANIP_ROTATE_MASK_ARROW_END);
    append_data(plane, out, none, axes | MANIP_ROTATE_MASK_AXIS_LINE);
    // The plane and its flipped counterpart are both moved to z = 1 and share one tag, so they
    // count as the same part.
    append_data(plane, out, lifted, axes | MANIP_ROTATE_MASK_PLANE);
    append_data(flipped, out, lifted, axes | MANIP_ROTATE_MASK_PLANE);
    append_data(cube, out, none, all_hover | MANIP_ROTATE_SPHERE);

    // The axis field of a ring names its plane: X for XY, Y for XZ, Z for YZ.
    struct Ring {
        Ring_Plane plane;
        int32_t tag;
        Color color;
    };
    constexpr int32_t line = MANIP_ROTATE_MASK_LINE;
    // An axis has a coloured ring and a white one on the same circle, and the hover bits are split
    // between them. The blue ring, for example, carries the none, X and Y bits, and its white twin
    // carries the Z bit. A bit moved to one must be removed from the other to keep the split.
    const Ring rings[] = {
        {Ring_Plane::Xy, MANIP_ROTATE_LOOK_AT_CIRCLE | line | all_hover | MANIP_MODE_X, color_outline},
        {Ring_Plane::Xy,
         line | MANIP_ROTATE_MASK_Z | MANIP_ROTATE_MASK_HOVER_NONE | MANIP_ROTATE_MASK_HOVER_X |
             MANIP_ROTATE_MASK_HOVER_Y | MANIP_MODE_X,
         color_blue},
        {Ring_Plane::Xy, line | MANIP_ROTATE_MASK_HOVER_Z | MANIP_MODE_X, color_white},
        {Ring_Plane::Xz,
         MANIP_ROTATE_DISABLE_ON_DIR | line | MANIP_ROTATE_MASK_Y | MANIP_ROTATE_MASK_HOVER_NONE |
             MANIP_ROTATE_MASK_HOVER_X | MANIP_ROTATE_MASK_HOVER_Z | MANIP_MODE_Y,
         color_green},
        {Ring_Plane::Xz, MANIP_ROTATE_DISABLE_ON_DIR | line | MANIP_ROTATE_MASK_HOVER_Y | MANIP_MODE_Y, color_white},
        {Ring_Plane::Yz,
         MANIP_ROTATE_SPECIAL_DIR | line | MANIP_ROTATE_MASK_X | MANIP_ROTATE_MASK_HOVER_NONE |
             MANIP_ROTATE_MASK_HOVER_Y | MANIP_ROTATE_MASK_HOVER_Z | MANIP_MODE_Z,
         color_red},
        {Ring_Plane::Yz, MANIP_ROTATE_SPECIAL_DIR | line | MANIP_ROTATE_MASK_HOVER_X | MANIP_MODE_Z, color_white},
    };
    for (const Ring& r : rings) {
        // Each of the seven rings gets its own 100 points even where circles coincide, since
        // closing a run writes the colour into the points.
        const size_t start = append_ring(lines, r.plane, 1.0f);
        close_run(plane, out, lines, start, r.tag, r.color);
    }
    return out;
}

// [SECTION] Light gizmos

namespace {

// The direction of ray k of the directional and spot lights: (k / 4) * pi * 2.
Vec3f ray_end(int k, float z) {
    // Four steps of a quarter turn: k = 0 gives (0.8, 0) and k = 1 gives (0, 0.8), up to rounding.
    // The radius matches the 0.8 ring that the rays meet.
    const float a = (float(k) / 4.0f) * pi_f * 2.0f;
    return {0.8f * std::cos(a), 0.8f * std::sin(a), z};
}

} // namespace

void generate_point_light_manip_vertices(Overlay_State& state, Vertex_Array& lines) {
    Vertex_Array out;
    const Vertex_Array plane = generate_plane_vertices();
    constexpr int32_t use_line = MANIP_POINT_LIGHT_USE_LINE;
    for (Ring_Plane p : {Ring_Plane::Xy, Ring_Plane::Xz, Ring_Plane::Yz})
        close_run(plane, out, lines, append_ring(lines, p, 1.0f), use_line, color_light);
    // Has the same points as the first XY ring above; the extra tag bit makes it a separate part.
    close_run(plane, out, lines, append_ring(lines, Ring_Plane::Xy, 1.0f),
              use_line | MANIP_POINT_LIGHT_LOOK_AT_CIRCLE, color_light);
    close_run(plane, out, lines, append_segment(lines, {0, 0, 0}, {1, 0, 0}),
              use_line | MANIP_POINT_LIGHT_DOWN_TO_GROUND, color_ground);
    // The cross is two runs. Put in one run, its four points would also gain a segment joining the
    // end of one stroke to the start of the other.
    close_run(plane, out, lines, append_segment(lines, {0.24f, 0.24f, 0}, {-0.24f, -0.24f, 0}),
              use_line | MANIP_POINT_LIGHT_GROUND_CROSS, color_ground);
    close_run(plane, out, lines, append_segment(lines, {-0.24f, 0.24f, 0}, {0.24f, -0.24f, 0}),
              use_line | MANIP_POINT_LIGHT_GROUND_CROSS, color_ground);
    place_vertex_data(state, out, int32_t(Overlay_Shape::Point_Light));
}

namespace {

// Directional and spot lights: a ring of radius 0.8, four rays, the look-at
// segment. The directional light's rays run down from the ring, the spot
// light's from the apex to the ring at z = -3.
void generate_ray_light(Overlay_State& state, Vertex_Array& lines, bool spot, int32_t slot) {
    Vertex_Array out;
    const Vertex_Array plane = generate_plane_vertices();
    constexpr int32_t use_line = MANIP_DIR_LIGHT_USE_LINE;
    // Lets the shared code below use the directional light's constants for both lights. If the two
    // sets of tags ever diverge, the build stops here.
    static_assert(MANIP_DIR_LIGHT_USE_LINE == MANIP_SPOT_LIGHT_USE_LINE &&
                  MANIP_DIR_LIGHT_LOOK_AT_CIRCLE == MANIP_SPOT_LIGHT_LOOK_AT_CIRCLE);
    close_run(plane, out, lines, append_ring(lines, Ring_Plane::Xy, 0.8f, true, spot ? -3.0f : 0.0f), use_line,
              color_light);
    for (int k = 0; k < 4; k++) {
        const Vec3f ring_point = ray_end(k, 0.0f), low = ray_end(k, -3.0f);
        // Both kinds end their rays at z = -3. The spot light's four start at the origin and form
        // a cone with its ring there; the directional light's start on the ring at z = 0 and run
        // parallel.
        const size_t start = spot ? append_segment(lines, {0, 0, 0}, low) : append_segment(lines, ring_point, low);
        close_run(plane, out, lines, start, use_line, color_light);
    }
    close_run(plane, out, lines, append_segment(lines, {0, 0, 0}, {1, 0, 0}),
              use_line | MANIP_DIR_LIGHT_LOOK_AT_CIRCLE, color_light);
    place_vertex_data(state, out, slot);
}

} // namespace

void generate_dir_light_manip_vertices(Overlay_State& state, Vertex_Array& lines) {
    generate_ray_light(state, lines, false, int32_t(Overlay_Shape::Dir_Light));
}

void generate_spot_light_manip_vertices(Overlay_State& state, Vertex_Array& lines) {
    generate_ray_light(state, lines, true, int32_t(Overlay_Shape::Spot_Light));
}

void generate_ambient_light_manip_vertices(Overlay_State& state, Vertex_Array& lines) {
    Vertex_Array out;
    const Vertex_Array plane = generate_plane_vertices();
    const Vertex_Array cube = generate_cube_vertices();
    append_data(cube, out, identity<float>(), MANIP_AMBIENT_LIGHT_SPHERE);
    close_run(plane, out, lines, append_ring(lines, Ring_Plane::Xy, 1.0f), 0, color_light);
    // The two half rings cover angles from 0 to pi, where the sine is not negative, so they arch
    // over the full XY ring on its +Z side. They still use 100 points each.
    close_run(plane, out, lines, append_ring(lines, Ring_Plane::Xz, 1.0f, false), 0, color_light);
    close_run(plane, out, lines, append_ring(lines, Ring_Plane::Yz, 1.0f, false), 0, color_light);
    place_vertex_data(state, out, int32_t(Overlay_Shape::Ambient_Light));
}

// [SECTION] Force gizmos

void generate_point_force_manip_vertices(Overlay_State& state, Vertex_Array& lines) {
    Vertex_Array out;
    const Vertex_Array plane = generate_plane_vertices();
    const Vertex_Array cube = generate_cube_vertices();
    // The solid part comes before the rings in the vertex order; its tag differs from the one the
    // ring segments share.
    append_data(cube, out, identity<float>(), MANIP_POINT_FORCE_SPHERE);
    for (Ring_Plane p : {Ring_Plane::Xy, Ring_Plane::Xz, Ring_Plane::Yz})
        close_run(plane, out, lines, append_ring(lines, p, 1.0f), MANIP_POINT_FORCE_USE_LINE, color_force);
    place_vertex_data(state, out, int32_t(Overlay_Shape::Point_Force));
}

void generate_line_force_manip_vertices(Overlay_State& state, Vertex_Array& lines) {
    Vertex_Array out;
    const Vertex_Array plane = generate_plane_vertices();
    const Vertex_Array cube = generate_cube_vertices();
    const Vertex_Array head = generate_arrow_head_vertices();
    const Mat4f none = identity<float>();
    append_data(cube, out, none, MANIP_LINE_FORCE_SPHERE);
    // The two heads have the same untransformed vertices, as do the two end circles below. Their
    // tags are the sole difference, so each needs its own append.
    append_data(head, out, none, MANIP_LINE_FORCE_PUSH_ARROW_HEAD);
    append_data(head, out, none, MANIP_LINE_FORCE_TWIST_ARROW_HEAD);

    constexpr int32_t use_line = MANIP_LINE_FORCE_USE_LINE;
    close_run(plane, out, lines, append_ring(lines, Ring_Plane::Xy, 1.0f), use_line | MANIP_LINE_FORCE_CIRCLE_FROM,
              color_force);
    close_run(plane, out, lines, append_ring(lines, Ring_Plane::Xy, 1.0f), use_line | MANIP_LINE_FORCE_CIRCLE_TO,
              color_force);
    close_run(plane, out, lines, append_segment(lines, {0, 0, 1}, {0, 0, 0}), use_line | MANIP_LINE_FORCE_PUSH_ARROW,
              color_force);
    close_run(plane, out, lines, append_segment(lines, {0, 0, 1}, {0, 0, -1}), use_line | MANIP_LINE_FORCE_AXIS,
              color_force);

    // The twist arc: 0.83 of a turn from 1.17 pi, open around -X.
    const size_t start = lines.size();
    for (int i = 0; i < 100; i++) {
        // The offset 0.53407073 is 0.17 pi. The angle runs from 1.17 pi over 1.66 pi to 2.83 pi,
        // which is the direction 0.83 pi. The gap of 0.34 pi, about 61 degrees, is centred on -X.
        const float a = ((float(i) / 99.0f) * pi_f * 2.0f) * 0.83f + 0.53407073f + pi_f;
        lines.push_back({0.7f * std::cos(a), 0.7f * std::sin(a), 0.0f, 1.0f});
    }
    close_run(plane, out, lines, start, use_line | MANIP_LINE_FORCE_TWIST_ARROW, color_force);
    place_vertex_data(state, out, int32_t(Overlay_Shape::Line_Force));
}

void generate_torus_force_manip_vertices(Overlay_State& state, Vertex_Array& lines) {
    Vertex_Array out;
    const Vertex_Array plane = generate_plane_vertices();
    const Vertex_Array cube = generate_cube_vertices();
    const Vertex_Array head = generate_arrow_head_vertices();
    const Mat4f none = identity<float>();
    // A quarter turn about +X (+Z becomes -Y), then one unit along -Y.
    const Mat4f repel = translation(0.0f, -1.0f, 0.0f) * rotation(1.57079637f, unit_x);
    constexpr int p_shift = MANIP_TORUS_ARROW_POSITIONS_SHIFT, q_shift = MANIP_TORUS_ARROW_POSITIONS2_SHIFT;

    append_data(cube, out, none, MANIP_TORUS_FORCE_SPHERE);
    // Shifts bind tighter than the bitwise or, so p is moved into its field before being combined
    // with the part bit. The four heads coincide and are told apart by that number.
    for (int32_t p = 0; p < 4; p++) append_data(head, out, none, MANIP_TORUS_FORCE_TWIST_ARROW_HEAD | p << p_shift);
    for (int32_t p = 0; p < 4; p++)
        for (int32_t q = 0; q < 4; q++)
            append_data(head, out, repel, MANIP_TORUS_FORCE_REPEL_ARROW_HEAD | p << p_shift | q << q_shift);
    append_data(head, out, none, MANIP_TORUS_FORCE_PUSH_ARROW_HEAD);

    constexpr int32_t use_line = MANIP_TORUS_FORCE_USE_LINE;
    close_run(plane, out, lines, append_ring(lines, Ring_Plane::Xy, 1.0f), use_line, color_force);
    for (int32_t p = 0; p < 4; p++)
        close_run(plane, out, lines, append_ring(lines, Ring_Plane::Xy, 0.7f),
                  use_line | MANIP_TORUS_FORCE_TWIST_ARROW | p << p_shift, color_force);
    // These shafts differ in their own end points, so their tags carry p but no q. The repel heads
    // above work the other way: all 16 share one transform and need both numbers.
    const Vec3f shaft_starts[] = {{0, 0.5f, 0}, {0, -0.5f, 0}, {0.5f, 0, 0}, {-0.5f, 0, 0}};
    for (int32_t p = 0; p < 4; p++)
        for (const Vec3f& from : shaft_starts)
            close_run(plane, out, lines, append_segment(lines, from, {0, 0, 0}),
                      use_line | MANIP_TORUS_FORCE_REPEL_ARROW | p << p_shift, color_force);
    close_run(plane, out, lines, append_ring(lines, Ring_Plane::Xy, 1.0f), use_line | MANIP_TORUS_FORCE_PUSH_ARROW,
              color_force);
    place_vertex_data(state, out, int32_t(Overlay_Shape::Torus_Force));
}

// [SECTION] Driver and upload

bool build_vertex_shapes(Overlay_State& state, Vertex_Array& lines) {
    // A skipped append would shift every later shape off its multiple of 6
    // and break the segment copies, so a shortage of memory fails the whole
    // build instead of shortening a mesh.
    try {
        // Clearing everything first makes a repeated build start from index 0 again instead of
        // appending to old shapes.
        state.vertices.clear();
        state.shapes = {};
        lines.clear();
        place_vertex_data(state, generate_plane_vertices(), int32_t(Overlay_Shape::Plane));
        // The generator finishes before place_vertex_data is entered, and its temporary result
        // lives until that call has copied it. All generators extend the same lines array, so it
        // must not be cleared or reordered between them.
        place_vertex_data(state, generate_move_manip_vertices(lines), int32_t(Overlay_Shape::Move));
        place_vertex_data(state, generate_rotate_manip_vertices(lines), int32_t(Overlay_Shape::Rotate));
        place_vertex_data(state, generate_scale_manip_vertices(lines), int32_t(Overlay_Shape::Scale));
        generate_point_light_manip_vertices(state, lines);
        generate_dir_light_manip_vertices(state, lines);
        generate_ambient_light_manip_vertices(state, lines);
        generate_spot_light_manip_vertices(state, lines);
        generate_point_force_manip_vertices(state, lines);
        generate_line_force_manip_vertices(state, lines);
        generate_torus_force_manip_vertices(state, lines);
    } catch (const std::bad_alloc&) {
        // Some shapes may already have been placed at this point, so after false neither array is
        // to be drawn or uploaded.
        return false;
    }
    // The programs keep only the low 16 bits of a segment's line index.
    MV_ASSERT(lines.size() <= 65536, "%zu overlay line vertices", lines.size());
    return true;
}

// Line points are needed on the CPU just until the upload, so they live in a local array that is
// freed on return. The triangle vertices stay in state for upload_overlay_vertices. A failed build
// returns before any GL call; otherwise a current GL context is required.
bool generate_vertex_shapes(Overlay_State& state) {
    Vertex_Array lines;
    if (!build_vertex_shapes(state, lines)) return false;
    ssbo_init(state.line_vertex_buffer, lines.data(), int64_t(lines.size() * sizeof(Vertex)));
    // The label must follow ssbo_init, because a generated name becomes a buffer object when it is
    // first bound. The length of -1 means the text is null-terminated.
    glObjectLabel(GL_BUFFER, state.line_vertex_buffer.id, -1, "Line_Vertices");
    return true;
}

// Expects a completed build, since it sends whatever state.vertices holds. Shape ranges count
// vertices from the start of this buffer, so the array is uploaded whole and in its existing
// order.
void upload_overlay_vertices(Overlay_State& state) {
    ssbo_init(state.vertex_buffer, state.vertices.data(), int64_t(state.vertices.size() * sizeof(Vertex)));
    state.vertex_uploads++;
    glObjectLabel(GL_BUFFER, state.vertex_buffer.id, -1, "Vertices");
    glGenVertexArrays(1, &state.vertex_array);
}

// [SECTION] Storage buffers

Overlay_State* global_overlay_state = nullptr;

// Creates the buffer on first use, with id 0 meaning none yet, and leaves it bound to the shader
// storage target. Size is in bytes.
void ssbo_init(Storage_Buffer& buffer, const void* data, int64_t size) {
    if (buffer.id == 0) glGenBuffers(1, &buffer.id);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffer.id);
    // Given data, the storage is replaced each time, even at an equal size. With null data the
    // call just reserves space: a new size gives storage with undefined contents, while an
    // unchanged size keeps the present contents.
    if (data || size != buffer.size) {
        glBufferData(GL_SHADER_STORAGE_BUFFER, GLsizeiptr(size), data, GL_STATIC_DRAW);
        buffer.size = size;
    }
}

} // namespace overlay
