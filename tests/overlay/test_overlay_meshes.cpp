/*
 * Checks the vertex data behind the overlay's manipulators and gizmos, from the finished shape
 * table down to the small functions that generate and append meshes. Most table and geometry tests
 * read one shared build through built() and shape(), while the tests of primitives make their own
 * small arrays. The numbers depend on each other: part sizes add up to shape sizes, and line run
 * sizes give the indices stored in the segment copies. Adding or resizing a part therefore moves
 * the offsets in several tests at once. The float fields z and w often carry integer bit patterns,
 * so they are compared as bits.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "overlay/vertex_shapes.h"

namespace {

using overlay::Overlay_State;
using overlay::Vertex;
using overlay::Vertex_Array;

// Triangle vertices carry an integer tag in the bits of w, while line vertices carry a packed
// colour there. Reading the bits matters because such a pattern as a float may be a tiny number or
// a NaN, and a NaN compares unequal even to itself.
int32_t tag_of(const Vertex& v) { return overlay::float_bits(v.w); }
// Meaningful for segment copies, whose z holds the index of a line vertex; in solid parts z is an
// ordinary coordinate.
int32_t index_of(const Vertex& v) { return overlay::float_bits(v.z); }

// The builder fills two outputs: triangles and their shape table go into the state, line vertices
// into a separate array that the segment copies index.
struct Built {
    Overlay_State state;
    Vertex_Array lines;
};

// Builds on the first call and hands the same const result to each later caller, so tests cannot
// disturb one another through it. A failed build is reported in whichever test happens to call
// first.
const Built& built() {
    static const Built b = [] {
        Built r;
        EXPECT_TRUE(overlay::build_vertex_shapes(r.state, r.lines));
        return r;
    }();
    return b;
}

// Copies one slot's span out of the common vertex array, so offsets into the result count from the
// shape's start. Slot 27, vertex 330 is vertex 1374 + 330 = 1704 of the whole array.
std::vector<Vertex> shape(int slot) {
    const overlay::Shape_Range& r = built().state.shapes[size_t(slot)];
    return {built().state.vertices.begin() + r.first, built().state.vertices.begin() + r.first + r.count};
}

// [SECTION] Shape table

TEST(Overlay_Meshes, ShapeTableHoldsEveryMeshAtItsPlace) {
    struct Row {
        int slot;
        int64_t first, count;
    };
    // The spans lie end to end: each first is the previous first plus count, as in 6 + 1368 =
    // 1374. Changing one count shifts every later row and the total below.
    const Row rows[] = {{22, 0, 6},        {26, 6, 1368},     {27, 1374, 4488},  {28, 5862, 1098},
                        {29, 6960, 2394},  {30, 9354, 624},   {31, 9978, 1818},  {32, 11796, 624},
                        {33, 12420, 1818}, {34, 14238, 2010}, {35, 16248, 5586}};
    std::array<bool, overlay::shape_slot_count> listed{};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.slot);
        const overlay::Shape_Range& r = built().state.shapes[size_t(row.slot)];
        EXPECT_EQ(r.first, row.first);
        EXPECT_EQ(r.count, row.count);
        // With starts on multiples of 6, the corner number i % 6 comes out the same whether i
        // counts from the shape or from the whole array.
        EXPECT_EQ(r.first % 6, 0);
        EXPECT_EQ(r.count % 6, 0);
        listed[size_t(row.slot)] = true;
    }
    // Slots missing from the table must stay at zero, so a mesh placed in a wrong slot fails here
    // even if its size is right.
    for (size_t slot = 0; slot < overlay::shape_slot_count; slot++) {
        if (listed[slot]) continue;
        EXPECT_EQ(built().state.shapes[slot].first, 0) << slot;
        EXPECT_EQ(built().state.shapes[slot].count, 0) << slot;
    }
    // The last row ends the array: 16248 + 5586 = 21834, so no vertices lie outside the listed
    // spans.
    EXPECT_EQ(built().state.vertices.size(), 21834u);
    // The sum of the runs in the line test: 12 + 700 + 12 + 406 + 520 + 1236.
    EXPECT_EQ(built().lines.size(), 2886u);
    // The plane keeps w = 1: the dot program reads it as a homogeneous position.
    for (const Vertex& v : shape(22)) EXPECT_EQ(v.w, 1.0f);
}

TEST(Overlay_Meshes, RebuildingGivesTheSameArrays) {
    Overlay_State state;
    Vertex_Array lines;
    ASSERT_TRUE(overlay::build_vertex_shapes(state, lines));
    ASSERT_TRUE(overlay::build_vertex_shapes(state, lines)); // a second build replaces, not appends
    ASSERT_EQ(state.vertices.size(), built().state.vertices.size());
    // Bytes are compared, 16 for a vertex of four floats, because float equality would reject
    // equal NaN patterns; opaque white, with all bits set, is one. The size assertion comes first
    // so that memcmp stays inside both arrays.
    EXPECT_EQ(0, std::memcmp(state.vertices.data(), built().state.vertices.data(), state.vertices.size() * 16));
    ASSERT_EQ(lines.size(), built().lines.size());
    EXPECT_EQ(0, std::memcmp(lines.data(), built().lines.data(), lines.size() * 16));
}

// [SECTION] Parts and tags

struct Part {
    // The number of consecutive vertices that share the tag.
    int count;
    int32_t tag;
};

// Walks the shape part by part, with the running offset at marking where the next part begins. The
// size assertion stops the walk before it would index past the end, and the closing check catches
// vertices left over after the last part. A failed ASSERT leaves this helper only; the calling
// test goes on to its next slot.
void expect_parts(int slot, const std::vector<Part>& parts) {
    const std::vector<Vertex> v = shape(slot);
    size_t at = 0;
    for (size_t k = 0; k < parts.size(); k++) {
        SCOPED_TRACE(testing::Message() << "slot " << slot << " part " << k + 1);
        ASSERT_LE(at + size_t(parts[k].count), v.size());
        for (int i = 0; i < parts[k].count; i++) ASSERT_EQ(tag_of(v[at + size_t(i)]), parts[k].tag) << "vertex " << at + i;
        at += size_t(parts[k].count);
    }
    EXPECT_EQ(at, v.size()) << "slot " << slot;
}

TEST(Overlay_Meshes, ManipulatorPartsCarryTheirTags) {
    // The order fixes offsets used by other tests: six corner outlines of 108 end at 648, three
    // bars of 36 at 756, six heads of 90 at 1296, six fills of 6 at 1332, and six line segments
    // close the shape at 1368.
    expect_parts(26, {{108, 0x200},   {108, 0x401},    {108, 0x802},    {108, 0x43},     {108, 0x83},
                      {108, 0x103},   {36, 0x3C000},   {36, 0x3C001},   {36, 0x3C002},   {90, 0x1F4},
                      {90, 0x1ED},    {90, 0x1DE},     {90, 0x20000B},  {90, 0x200013},  {90, 0x200023},
                      {6, 0x2200},    {6, 0x2401},     {6, 0x2802},     {6, 0x2040},     {6, 0x2081},
                      {6, 0x2102},    {6, 0x1001F4},   {6, 0x300008},   {6, 0x1001ED},   {6, 0x300011},
                      {6, 0x1001DE},  {6, 0x300022}});
    // The solid parts take 138 + 138 + 18 + 36 = 330 vertices. Seven rings follow, each a run of
    // 100 line vertices giving 99 segments of 6, so 594.
    expect_parts(27, {{138, 0xDC00},
                      {138, 0x15C00},
                      {6, 0x25C00},
                      {6, 0x7C00},
                      {6, 0x7C00},
                      {36, 0x1001FC},
                      {594, 0xC01FC},
                      {594, 0x4101C},
                      {594, 0x40020},
                      {594, 0x24082D},
                      {594, 0x240011},
                      {594, 0x440436},
                      {594, 0x44000A}});
    // Segment copies start at 1062, after ten cubes of 36, three planes of 6, six corner outlines
    // of 108 and six fills of 6.
    expect_parts(28, {{36, 0x38034},   {36, 0x3802D},    {36, 0x3801E},    {36, 0x80000B},  {36, 0x800013},
                      {36, 0x800023},  {36, 0x2780},     {36, 0x2781},     {36, 0x2782},    {36, 0x11F803F},
                      {6, 0x200480},   {6, 0x200501},    {6, 0x200602},    {108, 0x40000},  {108, 0x80001},
                      {108, 0x100002}, {108, 0x8003},    {108, 0x10003},   {108, 0x20003},  {6, 0x44000},
                      {6, 0x84001},    {6, 0x104002},    {6, 0xC000},      {6, 0x14001},    {6, 0x24002},
                      {6, 0x438034},   {6, 0xC00008},    {6, 0x43802D},    {6, 0xC00011},   {6, 0x43801E},
                      {6, 0xC00022}});
}

TEST(Overlay_Meshes, GizmoPartsCarryTheirTags) {
    // A 100-point ring has 99 segments and a two-point line has one; each segment takes the 6
    // vertices of the plane template.
    const int ring = 594, seg = 6;
    expect_parts(29, {{ring, 4}, {ring, 4}, {ring, 4}, {ring, 12}, {seg, 20}, {seg, 36}, {seg, 36}});
    expect_parts(30, {{ring, 4}, {seg, 4}, {seg, 4}, {seg, 4}, {seg, 4}, {seg, 12}});
    expect_parts(31, {{36, 4}, {ring, 0}, {ring, 0}, {ring, 0}});
    expect_parts(32, {{ring, 4}, {seg, 4}, {seg, 4}, {seg, 4}, {seg, 4}, {seg, 12}});
    expect_parts(33, {{36, 8}, {ring, 4}, {ring, 4}, {ring, 4}});
    expect_parts(34, {{36, 8}, {90, 128}, {90, 512}, {ring, 20}, {ring, 36}, {seg, 68}, {seg, 1028}, {ring, 260}});
    // The torus list is generated because its tags are regular: p adds 64 and q adds 4096. For p =
    // 2 and q = 3 the repel head has 512 + 128 + 12288 = 12928, from which shifts by 6 and 12 with
    // a mask of 3 give back 2 and 3.
    std::vector<Part> torus = {{36, 8}};
    for (int p = 0; p < 4; p++) torus.push_back({90, 32 + 64 * p});
    for (int p = 0; p < 4; p++)
        for (int q = 0; q < 4; q++) torus.push_back({90, 512 + 64 * p + 4096 * q});
    torus.push_back({90, 2048});
    torus.push_back({ring, 4});
    // Each twist ring takes the p of the twist head with the same place in the order. The repel
    // segments after them come in fours with one tag, so q is not encoded there.
    for (int p = 0; p < 4; p++) torus.push_back({ring, 20 + 64 * p});
    for (int p = 0; p < 4; p++)
        for (int k = 0; k < 4; k++) torus.push_back({seg, 260 + 64 * p});
    torus.push_back({ring, 1028});
    expect_parts(35, torus);
}

TEST(Overlay_Meshes, TorusTagsDecodeToTheirArrowPositions) {
    // p in bits 6-7 for every arrow part, q in bits 12-13 for repel heads;
    // the push head and both unit rings sit at p = 0.
    const std::vector<Vertex> v = shape(35);
    // The mask drops the higher flag bits: the repel line tag 260 + 64 p has bit 8 set as well,
    // yet still yields p.
    auto p_of = [&](size_t i) { return (tag_of(v[i]) >> 6) & 3; };
    auto q_of = [&](size_t i) { return (tag_of(v[i]) >> 12) & 3; };
    for (int p = 0; p < 4; p++) EXPECT_EQ(p_of(36 + 90 * size_t(p)), p) << "twist head";
    for (int p = 0; p < 4; p++)
        for (int q = 0; q < 4; q++) {
            // Skips the cube and the four twist heads; p = 1, q = 2 gives 36 + 90 * 10 = 936.
            // Sampling one vertex of a part is enough, since the tag test above requires a single
            // tag throughout each part.
            const size_t at = 36 + 90 * size_t(4 + 4 * p + q);
            EXPECT_EQ(p_of(at), p) << "repel head";
            EXPECT_EQ(q_of(at), q) << "repel head";
        }
    // These offsets follow the part order of slot 35: 1836, 1926 and 2520, then 4896 for the repel
    // lines and 4992 for the push ring, which ends at 5586.
    const size_t push_head = 36 + 90 * 20, torus_ring = push_head + 90, twist_rings = torus_ring + 594;
    const size_t repel_lines = twist_rings + 4 * 594, push_ring = repel_lines + 16 * 6;
    EXPECT_EQ(p_of(push_head), 0);
    EXPECT_EQ(p_of(torus_ring), 0);
    EXPECT_EQ(p_of(push_ring), 0);
    for (int p = 0; p < 4; p++) EXPECT_EQ(p_of(twist_rings + 594 * size_t(p)), p) << "twist ring";
    // Four consecutive segments belong to one p, so k = 0 to 3 map to 0 and k = 12 to 15 map to 3.
    for (int k = 0; k < 16; k++) EXPECT_EQ(p_of(repel_lines + 6 * size_t(k)), k / 4) << "repel line";
}

// [SECTION] Segment copies

TEST(Overlay_Meshes, SegmentCopiesNameTheirFirstLineVertex) {
    // The expected indices count in the common line array, not from the shape's own lines.
    struct Case {
        int slot;
        size_t first; // shape-relative vertex of the first segment copy
        std::vector<int32_t> indices;
    };
    // Neighbouring ring segments share a point, so the index rises by 1 from one segment to the
    // next. Separate two-point lines share none, so theirs rises by 2. The rings start at 12
    // because the move manipulator's six lines come first.
    std::vector<int32_t> ring_start;
    for (int k = 0; k < 6; k++) ring_start.push_back(12);
    ring_start.push_back(13);
    // The last entry of each list is the first vertex of one more segment, which pins down the
    // step as well as the repetition. The scale lines begin at 712, after 12 move and 700 rotate
    // vertices.
    const Case cases[] = {
        {26, 1332, {0, 0, 0, 0, 0, 0, 2, 2, 2, 2, 2, 2, 4, 4, 4, 4, 4, 4, 6, 6, 6, 6, 6, 6, 8, 8, 8, 8, 8, 8, 10}},
        {27, 330, ring_start},
        {28, 1062, {712, 712, 712, 712, 712, 712, 714, 714, 714, 714, 714, 714, 716, 716, 716, 716, 716, 716,
                    718, 718, 718, 718, 718, 718, 720, 720, 720, 720, 720, 720, 722}},
    };
    const Vertex_Array plane = overlay::generate_plane_vertices();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        const std::vector<Vertex> v = shape(c.slot);
        for (size_t i = 0; i < c.indices.size(); i++) {
            EXPECT_EQ(index_of(v[c.first + i]), c.indices[i]) << i;
            // x, y are the template's corners, unchanged.
            EXPECT_EQ(v[c.first + i].x, plane[i % 6].x) << i;
            EXPECT_EQ(v[c.first + i].y, plane[i % 6].y) << i;
        }
    }
}

// [SECTION] Line runs

TEST(Overlay_Meshes, LineRunsFollowOneAnotherWithTheirColours) {
    // Consecutive line vertices of one colour; neighbouring runs of equal colour may be merged, as
    // the forces are.
    struct Run {
        size_t count;
        std::array<int, 4> rgba;
    };
    const std::array<int, 4> red = {255, 45, 70, 255}, green = {28, 170, 2, 255}, blue = {0, 137, 255, 255},
                             white = {255, 255, 255, 255}, outline = {0, 0, 0, 102}, light = {255, 211, 112, 255},
                             grey = {120, 120, 120, 255}, force = {115, 192, 254, 255};
    // Counts follow from the rings and lines of each shape. The point light has four rings (400)
    // and three lines (6); a directional or spot light has a ring and five lines (110). The forces
    // are three rings (300), three 100-point runs and two lines (304), and six rings and sixteen
    // lines (632).
    std::vector<Run> runs = {{2, red},   {2, white}, {2, green},   {2, white}, {2, blue},  {2, white},  // move
                             {100, outline}, {100, blue}, {100, white}, {100, green}, {100, white},
                             {100, red},     {100, white},                                                 // rotate
                             {2, red},   {2, white}, {2, green},   {2, white}, {2, blue},  {2, white},  // scale
                             {400, light},   {6, grey},                                                    // point light
                             {110, light},   {300, light}, {110, light},                                   // dir, ambient, spot
                             {300 + 304 + 632, force}};                                                    // forces
    const Vertex_Array& lines = built().lines;
    size_t at = 0;
    for (size_t k = 0; k < runs.size(); k++) {
        SCOPED_TRACE(k);
        ASSERT_LE(at + runs[k].count, lines.size());
        for (size_t i = 0; i < runs[k].count; i++) {
            // Going through unsigned keeps the shift by 24 from dragging the sign bit along: an
            // opaque alpha must come out as 255, not -1.
            const uint32_t c = uint32_t(overlay::float_bits(lines[at + i].w));
            const std::array<int, 4> got = {int(c & 255), int(c >> 8 & 255), int(c >> 16 & 255), int(c >> 24)};
            ASSERT_EQ(got, runs[k].rgba) << "line vertex " << at + i;
        }
        at += runs[k].count;
    }
    EXPECT_EQ(at, lines.size());

    // The rotate manipulator's first ring starts at (1, 0, 0) and closes at
    // 2 pi up to rounding; the ring of axis field Y lies in XZ, Z in YZ.
    EXPECT_EQ(lines[12].x, 1.0f);
    // Index 12 is the first point of the outline ring and 111 its hundredth. Closing means
    // repeating the start point, since a run gets no segment from its end back to its beginning.
    EXPECT_EQ(lines[12].y, 0.0f);
    EXPECT_NEAR(lines[111].x, 1.0f, 1e-6);
    EXPECT_NEAR(lines[111].y, 0.0f, 1e-6);
    // The green ring comes after outline, blue and white, at 12 + 300 = 312; the red one follows
    // green and white at 512.
    for (size_t i = 312; i < 412; i++) EXPECT_EQ(lines[i].y, 0.0f);
    for (size_t i = 512; i < 612; i++) EXPECT_EQ(lines[i].x, 0.0f);
}

TEST(Overlay_Meshes, PackedColoursPutRedInTheLowestByte) {
    // 0.4 * 255 is 102, which stays below 128 and so leaves the sign bit clear; the later cases
    // with alpha of 128 or more come out negative.
    EXPECT_EQ(overlay::pack_color({0, 0, 0, 0.4f}), 102 << 24);
    EXPECT_EQ(overlay::pack_color({1, 1, 1, 1}), -1);
    EXPECT_EQ(overlay::pack_color({1, 45 / 255.f, 70 / 255.f, 1}), int32_t(0xFF462DFFu));
    EXPECT_EQ(overlay::pack_color({0, 0, 1, 128 / 255.f}), int32_t(0x80FF0000u));
}

// [SECTION] Primitives

TEST(Overlay_Meshes, AppendDataTransformsDividesAndTags) {
    // The first vertex becomes (11, 2, 3) with w = 1 + 1 = 2, hence (5.5, 1, 1.5) after the
    // division. The second gets w = -1 + 1 = 0 and x = 9, hence infinity.
    const Vertex_Array source = {{1, 2, 3, 1}, {-1, 0, 0, 1}};
    overlay::Mat4f m = overlay::translation(10.0f, 0.0f, 0.0f);
    m.at(3, 0) = 1; // w = x + 1
    // A vertex already in the target shows that results are appended: they are expected from index
    // 1 on.
    Vertex_Array target = {{9, 9, 9, 9}};
    overlay::append_data(source, target, m, 0x1234);
    ASSERT_EQ(target.size(), 3u);
    EXPECT_FLOAT_EQ(target[1].x, 11.0f / 2);
    EXPECT_FLOAT_EQ(target[1].y, 1.0f);
    EXPECT_FLOAT_EQ(target[1].z, 1.5f);
    EXPECT_EQ(tag_of(target[1]), 0x1234);
    EXPECT_EQ(source[0].x, 1.0f); // the source is left as it was
    // w = 0 at the second vertex: the division is not guarded, nothing else is read.
    EXPECT_TRUE(std::isinf(target[2].x));
}

// The run from start to the end of the line array is transformed and coloured in place, and each
// neighbouring pair in it yields six template vertices in the target. Vertices before start belong
// to earlier runs and must keep their position and w.
TEST(Overlay_Meshes, AppendDataLineClosesOnlyTheRunFromStart) {
    const Vertex_Array plane = overlay::generate_plane_vertices();
    const overlay::Mat4f shift = overlay::translation(0.0f, 0.0f, 5.0f);
    struct Case {
        const char* name;
        size_t lines_before, start;
        size_t segments_expected;
    };
    const Case cases[] = {
        {"start at the end: nothing", 3, 3, 0},
        {"start past the end: nothing", 3, 7, 0},
        {"one vertex: coloured, no segment", 3, 2, 0},
        {"three vertices: two segments", 3, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vertex_Array lines;
        // Starts with z = 0 and w = 1, so both the shift to z = 5 and the overwritten w are
        // visible.
        for (size_t i = 0; i < c.lines_before; i++) lines.push_back({float(i), 0, 0, 1});
        Vertex_Array target;
        overlay::append_data_line(plane, target, lines, c.start, shift, 77, {1, 1, 1, 1});
        EXPECT_EQ(target.size(), 6 * c.segments_expected);
        for (size_t i = 0; i < lines.size(); i++) {
            const bool in_run = i >= c.start;
            EXPECT_EQ(lines[i].z, in_run ? 5.0f : 0.0f) << i;
            // Opaque white packs to -1, whose bits are a NaN as a float, so the comparison is made
            // on integers.
            EXPECT_EQ(tag_of(lines[i]), in_run ? -1 : overlay::float_bits(1.0f)) << i;
        }
        for (size_t i = 0; i < target.size(); i++) {
            // The index is absolute within the line array. With start 0, target vertices 0 to 5
            // name line vertex 0 and 6 to 11 name line vertex 1.
            EXPECT_EQ(index_of(target[i]), int32_t(c.start + i / 6));
            EXPECT_EQ(tag_of(target[i]), 77);
        }
    }
}

TEST(Overlay_Meshes, PlaceVertexDataRecordsAnEmptySpan) {
    Overlay_State state;
    state.vertices.resize(12);
    overlay::place_vertex_data(state, {}, 5);
    // Even without data the slot records the current end of the array, 12, as its start, and the
    // array does not grow.
    EXPECT_EQ(state.shapes[5].first, 12);
    EXPECT_EQ(state.shapes[5].count, 0);
    EXPECT_EQ(state.vertices.size(), 12u);
}

TEST(Overlay_Meshes, PrimitiveMeshesHaveTheirShapes) {
    const Vertex_Array head = overlay::generate_arrow_head_vertices();
    // The side takes vertices 0 to 47, sixteen triangles; the other 42 are fourteen triangles, as
    // many as a sixteen-sided base needs.
    ASSERT_EQ(head.size(), 90u);
    EXPECT_EQ(head[0].z, 0.24f);
    for (const Vertex& v : head) {
        EXPECT_EQ(v.w, 1.0f);
        EXPECT_LE(std::hypot(v.x, v.y), 0.072f + 1e-7f);
    }
    EXPECT_NEAR(head[47].x, 0.072f, 1e-7); // Q(16) closes the side at 2 pi
    EXPECT_NEAR(head[47].y, 0.0f, 1e-7);
    const Vertex_Array shaft = overlay::generate_arrow_light_shaft_vertices();
    // Sixteen wall quads of 6 make 96 vertices, and the cap adds 42.
    ASSERT_EQ(shaft.size(), 138u);
    // Only the wall touches z = 0: the cap closes the end at z = -1.
    for (size_t i = 96; i < 138; i++) EXPECT_EQ(shaft[i].z, -1.0f) << i;
}

// [SECTION] Cube and corner meshes

TEST(Overlay_Meshes, CornerMeshesMatchTheirSampleVertices) {
    const overlay::Corner_Vertices c = overlay::generate_corner_vertices();
    // An outline is three bars of 36 vertices, the size of a cube; a fill is one triangle given
    // twice.
    ASSERT_EQ(c.outline_small.size(), 108u);
    ASSERT_EQ(c.outline_large.size(), 108u);
    ASSERT_EQ(c.fill_small.size(), 6u);
    ASSERT_EQ(c.fill_large.size(), 6u);
    struct Sample {
        // Points into the corner meshes held by the test, which must outlive the samples.
        const Vertex_Array* array;
        size_t index;
        std::array<float, 3> p;
    };
    // Index 72 opens the third bar, where the sizes part: x is 0.6264 in the small outline and
    // 0.5064 in the large one, 0.12 less. The fills show the same step at index 1, from 0.6136 to
    // 0.4936.
    const Sample samples[] = {
        {&c.outline_small, 0, {0.9618f, 0.98f, -0.0091f}},
        {&c.outline_small, 36, {0.5f, 0.98f, -0.0091f}},
        {&c.outline_small, 72, {0.6264347f, 0.9773347f, -0.0091f}},
        {&c.outline_large, 72, {0.5064347f, 0.9773347f, -0.0091f}},
        {&c.outline_large, 107, {0.9735653f, 0.4844653f, 0.0091f}},
        {&c.fill_small, 0, {0.9618f, 0.98f, 0}},
        {&c.fill_small, 1, {0.6135653f, 0.9644653f, 0}},
        {&c.fill_small, 2, {0.9529766f, 0.6250541f, 0}},
        {&c.fill_large, 1, {0.4935653f, 0.9644653f, 0}},
        {&c.fill_large, 2, {0.9735653f, 0.4844653f, 0}},
    };
    for (const Sample& s : samples) {
        SCOPED_TRACE(s.index);
        const Vertex& v = (*s.array)[s.index];
        EXPECT_NEAR(v.x, s.p[0], 1e-6);
        EXPECT_NEAR(v.y, s.p[1], 1e-6);
        EXPECT_NEAR(v.z, s.p[2], 1e-6);
        EXPECT_EQ(v.w, 1.0f);
    }
    // The first two bars are byte for byte the same in both sizes; the size affects the third bar.
    for (size_t i = 0; i < 72; i++) EXPECT_EQ(0, std::memcmp(&c.outline_small[i], &c.outline_large[i], 16)) << i;
    for (const Vertex_Array* fill : {&c.fill_small, &c.fill_large})
        for (size_t i = 0; i < 3; i++) {
            // The second triangle repeats the first in reverse order, so vertex 0 equals 5, 1
            // equals 4 and 2 equals 3. Its winding is opposite, which gives the flat fill a front
            // face on either side.
            EXPECT_EQ(0, std::memcmp(&(*fill)[i], &(*fill)[5 - i], 16));
            EXPECT_EQ((*fill)[i].z, 0.0f);
        }
}

TEST(Overlay_Meshes, CornerBarsKeepTheCubesOutwardWinding) {
    // Each bar is a transformed cube: every triangle's normal points away
    // from the centre of its own bar.
    const overlay::Corner_Vertices c = overlay::generate_corner_vertices();
    for (const Vertex_Array* outline : {&c.outline_small, &c.outline_large})
        for (size_t bar = 0; bar < 3; bar++) {
            // The mean of the 36 vertices lies inside the convex bar, and an inner point is all
            // the sign test below needs.
            double centre[3] = {0, 0, 0};
            for (size_t i = 0; i < 36; i++) {
                const Vertex& v = (*outline)[36 * bar + i];
                centre[0] += v.x / 36;
                centre[1] += v.y / 36;
                centre[2] += v.z / 36;
            }
            for (size_t t = 0; t < 12; t++) {
                const Vertex &a = (*outline)[36 * bar + 3 * t], &b = (*outline)[36 * bar + 3 * t + 1],
                             &d = (*outline)[36 * bar + 3 * t + 2];
                const double u[3] = {b.x - a.x, b.y - a.y, b.z - a.z}, w[3] = {d.x - a.x, d.y - a.y, d.z - a.z};
                // The cross product of two edges gives the normal, and its dot product with the
                // vector from centre to corner a is positive when it points outward. For a = (0,
                // 0, 1), b = (1, 0, 1), d = (0, 1, 1) around the origin the normal is (0, 0, 1)
                // and the result 1. A triangle without area gives 0 and fails too.
                const double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
                const double out = n[0] * (a.x - centre[0]) + n[1] * (a.y - centre[1]) + n[2] * (a.z - centre[2]);
                EXPECT_GT(out, 0) << "bar " << bar << " triangle " << t;
            }
        }
}

// [SECTION] Gizmo geometry

TEST(Overlay_Meshes, TwistArcIsOpenAroundMinusX) {
    // Line force runs: after the lights (12 + 700 + 12 + 926) and the point
    // force (300): two rings, two segments, then the arc.
    const size_t arc = 12 + 700 + 12 + 406 + 110 + 300 + 110 + 300 + 200 + 4;
    const Vertex_Array& lines = built().lines;
    // The arc has radius 0.7 and runs from -0.83 pi to 0.83 pi: 0.7 cos(0.83 pi) is about -0.6025
    // and 0.7 sin(0.83 pi) about 0.3563.
    EXPECT_NEAR(lines[arc].x, -0.6025, 1e-3);
    EXPECT_NEAR(lines[arc].y, -0.3563, 1e-3);
    EXPECT_NEAR(lines[arc + 99].x, -0.6025, 1e-3);
    EXPECT_NEAR(lines[arc + 99].y, 0.3563, 1e-3);
    // No arc point lies inside the gap of 0.34 pi centred on -X.
    for (size_t i = arc; i < arc + 100; i++) {
        // atan2 jumps from pi to -pi exactly at -X, the middle of the gap, so one upper bound on
        // the absolute angle covers both sides of it.
        const double a = std::atan2(lines[i].y, lines[i].x);
        EXPECT_LE(std::abs(a), M_PI - 0.17 * M_PI + 1e-4) << i;
    }
}

TEST(Overlay_Meshes, OnlyRepelHeadsAreMovedAndTurned) {
    const std::vector<Vertex> torus = shape(35);
    for (size_t part = 0; part < 21; part++) {
        // Heads 0 to 3 are twist, 4 to 19 repel and 20 push, in the order of the tag list.
        const bool repel = part >= 4 && part < 20;
        for (size_t i = 0; i < 90; i++) {
            const Vertex& v = torus[36 + 90 * part + i];
            SCOPED_TRACE(testing::Message() << "head " << part << " vertex " << i);
            if (repel) {
                // The template spans z from 0 to 0.24; after turning and moving, that length lies
                // along y from -1 to -1.24, with the radius of 0.072 now measured in x and z.
                EXPECT_GE(v.y, -1.24f - 1e-6f);
                EXPECT_LE(v.y, -1.0f + 1e-6f);
                EXPECT_LE(std::hypot(v.x, v.z), 0.072f + 1e-6f);
            } else {
                // The other heads keep the template's own span, so placing them at build time
                // would fail here.
                EXPECT_GE(v.z, -1e-7f);
                EXPECT_LE(v.z, 0.24f);
            }
        }
    }
    const std::vector<Vertex> line_force = shape(34);
    // Vertices 36 to 215 are the line force's two heads, after its cube.
    for (size_t i = 36; i < 216; i++) EXPECT_LE(line_force[i].z, 0.24f);
}

TEST(Overlay_Meshes, MoveHeadsAndBarsSitOnTheirAxes) {
    const std::vector<Vertex> move = shape(26);
    // Part 10: the X head from x 1 to 1.24; part 7: the X bar from 0 to 0.66.
    float lo = 9, hi = -9;
    // lo and hi start outside the mesh's range, so the first vertex replaces both.
    for (size_t i = 756; i < 846; i++) {
        lo = std::min(lo, move[i].x);
        hi = std::max(hi, move[i].x);
        EXPECT_LE(std::abs(move[i].y), 0.072f + 1e-6f);
    }
    EXPECT_NEAR(lo, 1.0f, 1e-6);
    EXPECT_NEAR(hi, 1.24f, 1e-6);
    for (size_t i = 648; i < 684; i++) {
        // A box has vertices at its two ends and none between, so x is either 0 or 0.66. The next
        // check puts y at half the bar's thickness on either side of the axis.
        EXPECT_TRUE(std::abs(move[i].x) < 1e-6f || std::abs(move[i].x - 0.66f) < 1e-6f) << move[i].x;
        EXPECT_NEAR(std::abs(move[i].y), 0.006f, 1e-7);
    }
    // The X handle lies in the YZ plane: its small fill at x = 0.
    for (size_t i = 1296; i < 1302; i++) {
        // Fills begin at 756 + 6 * 90 = 1296. The y bounds are half of 0.6250541 and 0.98, the
        // lowest and highest y among the small fill's sample vertices.
        EXPECT_NEAR(move[i].x, 0.0f, 1e-6);
        EXPECT_GE(move[i].y, 0.3125f - 1e-4f);
        EXPECT_LE(move[i].y, 0.49f + 1e-4f);
    }
}

} // namespace
