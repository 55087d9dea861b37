/*
 * Checks the overlay's handle and gizmo programs by drawing into a small off-screen target and
 * reading the pixels back, and checks the masks, matrices and cylinder ends behind them with plain
 * arithmetic. The GL cases share one set of programs, meshes and target, built by the first case's
 * setup and deleted with the suite. A GL case goes in a fixed order: begin_draw clears the target
 * and makes the program current, uniforms follow, then the draw call, then read_pixels, which also
 * unbinds the target. The torus has a CPU copy of its hit test, which is first compared with a
 * dense march along the ray and then with the drawn pixels.
 */
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <bit>
#include <cmath>
#include <memory>
#include <vector>

#include "overlay/overlay_manipulate.h"
#include "overlay/overlay_render.h"
#include "overlay/vertex_shapes.h"
#include "renderer/render_program.h"
#include "shaders/overlay_tags.glinc"
#include "simulator/context.h"
#include "simulator/shader_programs.h"
#include "support/gl_test.h"
#include "support/log_capture.h"

namespace {

using overlay::Mat4d;
using overlay::Overlay_State;
using overlay::Vertex;

// The size is even, so NDC 0 falls on the border between pixels 127 and 128, not on a pixel
// centre. NDC x maps to (x + 1) * 128, and the centre of pixel 128 is at NDC 0.5 / 128.
constexpr int size = 256;

// One overlay state with the real meshes and programs, and a 256 x 256
// RGBA8 target, shared by the tests of this binary.
struct Shared {
    // Most cases take only programs and mesh ranges from here. The line force case also writes
    // camera fields and gizmos into it, so a new case should set each field it depends on.
    Overlay_State state;
    GLuint framebuffer = 0, color = 0;
};

// Fixture for the cases that need a GL context. Cases that only do arithmetic use plain TEST and
// build their own Overlay_State, so they do not depend on this setup.
class Overlay_Programs : public test_support::Gl_Test {
protected:
    // Null until the first setup gets past the base class. After that it also serves as the flag
    // that the build has been started and must not be repeated.
    static inline std::unique_ptr<Shared> shared;

    // The suite's GL context outlives its cases: the shared programs and
    // targets go with the suite.
    static void TearDownTestSuite() {
        // The pointer is still null if no case got through the base setup, and then there are no
        // GL names to delete.
        if (!shared) return;
        // The GL names have to be deleted before the reset: Shared declares no destructor, so
        // dropping it would lose the names of the framebuffer and the texture while the objects
        // stay alive in the context.
        overlay::destroy_overlay_programs(shared->state);
        glDeleteVertexArrays(1, &shared->state.vertex_array);
        glDeleteBuffers(1, &shared->state.vertex_buffer.id);
        glDeleteBuffers(1, &shared->state.line_vertex_buffer.id);
        glDeleteFramebuffers(1, &shared->framebuffer);
        glDeleteTextures(1, &shared->color);
        shared.reset();
    }

    // Runs before each case but builds only once. The steps depend on each other: shapes are
    // generated before their vertices are uploaded, and the shader cache is filled before the
    // programs are created from it.
    void SetUp() override {
        Gl_Test::SetUp();
        // A failed ASSERT in the base setup only returns from that function, so the failure has to
        // be asked for here before any GL call is made.
        if (HasFatalFailure() || shared) return;
        shared = std::make_unique<Shared>();
        simulator::Simulator_Context ctx;
        // This directory is not meant to exist, so the programs have to build without shader files
        // found under it.
        ctx.shader_base_path = "/nonexistent-shader-root";
        ctx.cached_shaders = simulator::make_shader_cache();
        simulator::init_shader_cache(ctx);
        ASSERT_TRUE(overlay::generate_vertex_shapes(shared->state));
        // The capture has to exist before the programs are created, so that what they log is
        // collected. Entries at error level become test failures with their message, which shows a
        // compile error directly instead of as a wrong pixel later.
        test_support::Log_Capture log;
        overlay::create_overlay_programs(shared->state, ctx.cached_shaders);
        for (const test_support::Log_Entry& e : log.entries)
            if (e.level >= base::Logger_Level::Error) ADD_FAILURE() << e.message;
        overlay::upload_overlay_vertices(shared->state);
        glGenTextures(1, &shared->color);
        glBindTexture(GL_TEXTURE_2D, shared->color);
        // RGBA8 is a linear format, so GL applies no sRGB conversion on writing: a byte read back
        // is the blended shader output times 255. The expected values in the cases rely on this.
        glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, size, size);
        glGenFramebuffers(1, &shared->framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, shared->framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, shared->color, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }

    Overlay_State& state() { return shared->state; }

    // Cleared target, blending as the overlay pass sets it, no depth or culling.
    void begin_draw(renderer::Render_Program& p) {
        // The target stays bound until read_pixels unbinds it, so each begin_draw is paired with
        // one read_pixels.
        glBindFramebuffer(GL_FRAMEBUFFER, shared->framebuffer);
        glViewport(0, 0, size, size);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        glBlendEquation(GL_FUNC_ADD);
        // Blending for premultiplied colours. Over the cleared target a single layer leaves
        // exactly the shader's output, while two layers of alpha a leave 1 - (1 - a)^2, so the
        // expected values depend on how many faces cover a pixel.
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glBindVertexArray(state().vertex_array);
        // Binding 0 holds the mesh vertices and binding 1 the line ends. A Segment_Fixture puts
        // its own buffers on the same two points, so it has to be constructed after this call or
        // its buffers would be replaced.
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, state().vertex_buffer.id);
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, state().line_vertex_buffer.id);
        // The glUniform calls write to the current program, so uniforms can be set only after
        // this.
        glUseProgram(p.handle);
    }

    // Reads whatever framebuffer is bound, so it must follow begin_draw and the draw call. Rows
    // come bottom first, matching NDC y pointing up. With four bytes per pixel the rows need no
    // padding under GL's default pack alignment.
    std::vector<uint8_t> read_pixels() {
        std::vector<uint8_t> px(size_t(size * size * 4));
        glReadPixels(0, 0, size, size, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return px;
    }
    // Points at the four bytes r, g, b, a of a pixel, with y counted from the bottom: (128, 128)
    // is at byte 4 * (128 * 256 + 128) = 131584. The coordinates are not checked, and the pointer
    // lives only as long as the vector.
    static const uint8_t* pixel(const std::vector<uint8_t>& px, int x, int y) { return &px[size_t(4 * (y * size + x))]; }

    // Narrows the matrix to float and uploads it untransposed, so the array is taken as
    // column-major. The program has to be current already.
    static void set_mat4(renderer::Render_Program& p, const char* name, const Mat4d& m) {
        const overlay::Mat4f f = overlay::to_f32(m);
        glUniformMatrix4fv(renderer::get_loc(p, name), 1, GL_FALSE, f.m.data());
    }
};

TEST_F(Overlay_Programs, AllElevenCompile) {
    renderer::Render_Program* programs[] = {
        state().move_program,          state().rotate_program,      state().scale_program,
        state().manipdot_program,      state().point_light_program, state().dir_light_program,
        state().ambient_light_program, state().spot_light_program,  state().point_force_program,
        state().line_force_program,    state().torus_force_program,
    };
    for (size_t i = 0; i < std::size(programs); i++) {
        // This one is an ASSERT because the next line dereferences the pointer. A handle of 0 is
        // GL's value for no program.
        ASSERT_NE(programs[i], nullptr) << i;
        EXPECT_NE(programs[i]->handle, 0u) << i;
    }
}

// [SECTION] Line parts
//
// A fixture of one segment from (x0, y) to (x1, y) in NDC, drawn by the move
// program with identity matrices: its buffers replace the shared ones.
struct Segment_Fixture {
    // Both buffers belong to this object. A copy would delete the same names twice, so it is kept
    // as a local of one case.
    GLuint vertices = 0, lines = 0;
    // Builds one copy of the plane mesh whose vertices carry the line tag, and a two-entry buffer
    // with the segment's ends. The tag and the packed colour are integer bits stored in the float
    // w, so they must be copied as bits and never converted as numbers. The cases pass the same
    // MANIP_MASK_HOVER_NONE as their hover_mask.
    Segment_Fixture(float x0, float x1, float y, std::array<float, 4> rgba) {
        const int32_t tag = MANIP_MASK_LINE | MANIP_MASK_HOVER_NONE;
        std::vector<Vertex> tri;
        for (const Vertex& t : overlay::generate_plane_vertices())
            tri.push_back({t.x, t.y, overlay::bits_to_float(0), overlay::bits_to_float(tag)});
        const float c = overlay::bits_to_float(overlay::pack_color(rgba));
        const Vertex ends[2] = {{x0, y, 0, c}, {x1, y, 0, c}};
        glCreateBuffers(1, &vertices);
        // A Vertex is uploaded as 16 bytes, four floats, which also makes the 32 bytes of the two
        // ends below.
        glNamedBufferData(vertices, GLsizeiptr(tri.size() * 16), tri.data(), GL_STATIC_DRAW);
        glCreateBuffers(1, &lines);
        glNamedBufferData(lines, 32, ends, GL_STATIC_DRAW);
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, vertices);
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, lines);
    }
    // Runs at the end of the case, after the pixels were read. The next begin_draw binds the
    // shared buffers again.
    ~Segment_Fixture() {
        glDeleteBuffers(1, &vertices);
        glDeleteBuffers(1, &lines);
    }
};

// Draws one horizontal segment and counts the lit rows in column 128. With y = 0.5 / 128 the line
// runs at pixel height 128.5, so its band reaches from 127.5 to 129.5. The centres of rows 127 and
// 129 lie right on the edges, where the alpha has faded to 0, which leaves row 128 alone.
TEST_F(Overlay_Programs, SegmentIsATwoPixelStripeInItsPackedColour) {
    renderer::Render_Program& p = *state().move_program;
    begin_draw(p);
    // The line's centre on the centre of pixel row 128.
    Segment_Fixture segment(-0.5f, 0.5f, 0.5f / 128.0f, {0, 0, 1, 128 / 255.0f});
    const Mat4d id = overlay::identity<double>();
    set_mat4(p, "M", id);
    set_mat4(p, "PV", id);
    glUniform1i(renderer::get_loc(p, "hover_mask"), MANIP_MASK_HOVER_NONE);
    glUniform1i(renderer::get_loc(p, "use_ortho"), 1);
    glUniform2f(renderer::get_loc(p, "res"), float(size), float(size));
    // The eye is one unit behind the segment's plane z = 0 and looks along +z, so the segment lies
    // in front of it.
    glUniform3f(renderer::get_loc(p, "cam_pos"), 0, 0, -1);
    glUniform3f(renderer::get_loc(p, "cam_f"), 0, 0, 1);
    // An orthographic camera's side planes have no direction: the segment
    // is kept by its end points alone, whatever the normals hold.
    const float nan = std::nanf("");
    // NaN makes any use of the planes visible: a clip computed from these normals would spoil the
    // end points and the stripe would go missing.
    const float normals[4][4] = {{nan, nan, nan, 1}, {nan, nan, nan, 1}, {nan, nan, nan, 1}, {nan, nan, nan, 1}};
    glUniform4fv(renderer::get_loc(p, "normals[0]"), 4, &normals[0][0]);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    const std::vector<uint8_t> px = read_pixels();
    int lit_rows = 0;
    for (int row = 120; row < 136; row++) lit_rows += pixel(px, 128, row)[3] > 0;
    EXPECT_EQ(lit_rows, 1) << "a 2-pixel band fading to 0 at its edges covers one pixel centre fully";
    // Centre row: colour (0, 0, 1) at alpha 128/255, premultiplied: (0, 0, 128, 128).
    const uint8_t* c = pixel(px, 128, 128);
    EXPECT_EQ(c[0], 0);
    EXPECT_EQ(c[1], 0);
    EXPECT_NEAR(c[2], 128, 1);
    EXPECT_NEAR(c[3], 128, 1);
    // The centre of pixel 20 is at x = 20.5 / 128 - 1 = -0.84, left of the segment's start at
    // -0.5.
    EXPECT_EQ(pixel(px, 20, 128)[3], 0) << "outside the segment's ends";
}

// Perspective counterpart of the case above: with use_ortho at 0 the side planes take part, and
// the segment has to stop at the plane it crosses.
TEST_F(Overlay_Programs, SegmentLeavingThroughASidePlaneEndsThere) {
    renderer::Render_Program& p = *state().move_program;
    begin_draw(p);
    // From x = -0.5 to x = 1.5 (off screen); the side plane x = 0 through the
    // eye cuts it. The other planes contain the segment and cut nothing.
    Segment_Fixture segment(-0.5f, 1.5f, 0.5f / 128.0f, {1, 1, 1, 1});
    const Mat4d id = overlay::identity<double>();
    set_mat4(p, "M", id);
    set_mat4(p, "PV", id);
    glUniform1i(renderer::get_loc(p, "hover_mask"), MANIP_MASK_HOVER_NONE);
    glUniform1i(renderer::get_loc(p, "use_ortho"), 0);
    glUniform2f(renderer::get_loc(p, "res"), float(size), float(size));
    glUniform3f(renderer::get_loc(p, "cam_pos"), 0, 0, -1);
    glUniform3f(renderer::get_loc(p, "cam_f"), 0, 0, 1);
    // The xyz of a normal points out of the view, so the first plane drops the part with x > 0.
    // The eye is at x = 0, which puts the plane through x = 0.
    const float normals[4][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 1, 0, 1}, {0, 1, 0, 1}};
    glUniform4fv(renderer::get_loc(p, "normals[0]"), 4, &normals[0][0]);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    const std::vector<uint8_t> px = read_pixels();
    EXPECT_GT(pixel(px, 100, 128)[3], 200) << "x = -0.22: between the start and the plane";
    // The segment's own end at x = 1.5 is past the right edge, so without the cut the stripe would
    // also cover pixels 160 and 250. Their zero alpha shows that the plane ended it and not the
    // viewport.
    EXPECT_EQ(pixel(px, 160, 128)[3], 0) << "x = 0.25: past the plane";
    EXPECT_EQ(pixel(px, 250, 128)[3], 0);
}

// [SECTION] Solids

TEST_F(Overlay_Programs, OutputIsLinearAndPremultiplied) {
    // Draws a grey with alpha 0.6 over the cleared target and checks the centre for a colour that
    // was converted to linear and multiplied by its alpha.
    renderer::Render_Program& p = *state().manipdot_program;
    begin_draw(p);
    set_mat4(p, "PVM", overlay::identity<double>());
    glUniform4f(renderer::get_loc(p, "color"), 0.5f, 0.5f, 0.5f, 0.6f);
    glUniform1i(renderer::get_loc(p, "mode"), 2); // soft dot: full alpha near the centre
    const overlay::Shape_Range& plane = state().shapes[22];
    glDrawArrays(GL_TRIANGLES, GLint(plane.first), GLsizei(plane.count));
    const std::vector<uint8_t> px = read_pixels();
    const uint8_t* c = pixel(px, 128, 128);
    // 0.5^2.2 is 0.218, times 0.6 is 0.131, which is 33.3 as a byte. Leaving out the power would
    // give 76.5, and leaving out the alpha 55.5, so either mistake falls outside the tolerance.
    const double expected = std::pow(0.5, 2.2) * 0.6 * 255;
    EXPECT_NEAR(c[0], expected, 1.5);
    EXPECT_NEAR(c[3], 0.6 * 255, 1.5);
}

// Checks that an arc longer than a full turn gets denser where it overlaps itself: each pass of
// the angle covers half of what is still uncovered.
TEST_F(Overlay_Programs, ArcFillAddsHalfCoverageEachTurn) {
    renderer::Render_Program& p = *state().rotate_program;
    struct Case {
        double end;
        double inside, outside; // alpha inside the wedge of (0, end) and outside it
    };
    const double pi = 3.14159265358979323846;
    // An end of pi / 2 covers the first quadrant once, for 0.5, and the third not at all. An end
    // of 2.5 pi covers the first quadrant twice, 1 - 0.5 * 0.5 = 0.75, and the third once, 0.5.
    const Case cases[] = {{pi / 2, 0.5, 0.0}, {2.5 * pi, 0.75, 0.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.end);
        // The clear inside the loop is needed: the second arc would otherwise blend over the
        // first.
        begin_draw(p);
        set_mat4(p, "PVM_arc", overlay::identity<double>());
        glUniform1i(renderer::get_loc(p, "hover_mask"), MANIP_ROTATE_MASK_X);
        glUniform1i(renderer::get_loc(p, "arc_mode"), 1);
        glUniform1f(renderer::get_loc(p, "angle_start"), 0.0f);
        glUniform1f(renderer::get_loc(p, "angle_end"), float(c.end));
        glUniform2f(renderer::get_loc(p, "res"), float(size), float(size));
        // The arc disc: the plane and its flipped twin of the rotate mesh.
        const overlay::Shape_Range& rotate = state().shapes[27];
        // The disc is found by its fixed offset in the rotate mesh, so parts added or removed in
        // front of it change the 282. The 12 vertices are the two triangles of each of the two
        // planes.
        glDrawArrays(GL_TRIANGLES, GLint(rotate.first + 282), 12);
        const std::vector<uint8_t> px = read_pixels();
        // Both faces draw: each adds alpha a over the other, 1 - (1 - a)^2.
        auto both = [](double a) { return (1 - (1 - a) * (1 - a)) * 255; };
        // Pixel 170 is at NDC 0.33, which puts (170, 170) at 45 degrees and radius 0.47. With
        // begin_draw's culling off both faces land on it, so 0.5 is read as 0.75 * 255 = 191 and
        // 0.75 as 0.9375 * 255 = 239.
        EXPECT_NEAR(pixel(px, 170, 170)[3], both(c.inside), 2) << "first quadrant, in the wedge";
        EXPECT_NEAR(pixel(px, 80, 80)[3], both(c.outside), 2) << "third quadrant";
        // Pixel 2 is at NDC -0.98 on both axes, which is 1.39 from the centre.
        EXPECT_EQ(pixel(px, 2, 2)[3], 0) << "outside the unit disc";
    }
}

// Draws the force's proxy with the matrix and radii from gizmo_draw and samples three points along
// one row: within the inner radius, between the two radii, and beyond both.
TEST_F(Overlay_Programs, PointForceShowsItsDiscAndRingFacingTheEye) {
    renderer::Render_Program& p = *state().point_force_program;
    begin_draw(p);
    // Culling leaves one face of the proxy over a pixel. If front and back both drew, the disc's
    // 0.1 would blend to 0.19 and the ring's 0.4 to 0.64.
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    overlay::Manipulator g;
    g.kind = overlay::Manip_Kind::Point_Force;
    g.scale = {0.4, 0.4, 0.4};
    g.scale_factor = {0.8, 0.8, 0.8};
    Overlay_State view;
    view.camera_position = {0, 0, -1000}; // rays almost parallel to z
    // The inner radius 0.4 is given as g.scale and the outer radius 0.8 as g.scale_factor; the
    // light_r and light_r2 of the result carry them on to the program.
    const overlay::Gizmo_Draw d = overlay::gizmo_draw(view, g, overlay::identity<double>());
    set_mat4(p, "PV", overlay::identity<double>());
    set_mat4(p, "M", d.model);
    glUniform3f(renderer::get_loc(p, "cam_pos"), 0, 0, -1000);
    glUniform3f(renderer::get_loc(p, "light_pos"), 0, 0, 0);
    glUniform1f(renderer::get_loc(p, "light_r"), float(d.light_r));
    glUniform1f(renderer::get_loc(p, "light_r2"), float(d.light_r2));
    const overlay::Shape_Range& shape = state().shapes[33];
    glDrawArrays(GL_TRIANGLES, GLint(shape.first), 36); // the proxy alone
    glDisable(GL_CULL_FACE);
    const std::vector<uint8_t> px = read_pixels();
    // With an identity PV, NDC is world x and y. Pixel 153 is at 0.20, inside the inner radius;
    // 205 is at 0.61, in the ring; and 243 is at 0.90, past the outer radius.
    EXPECT_NEAR(pixel(px, 128 + 25, 128)[3], 0.1 * 255, 2) << "inner disc, radius 0.4";
    EXPECT_NEAR(pixel(px, 128 + 77, 128)[3], 0.4 * 255, 2) << "outer ring to 0.8";
    EXPECT_EQ(pixel(px, 128 + 115, 128)[3], 0) << "beyond the outer radius";
    EXPECT_NEAR(pixel(px, 128 + 25, 128)[2], std::pow(254 / 255.0, 2.2) * 0.1 * 255, 2) << "light blue";
}

// [SECTION] Pure parts of the pass

TEST(Overlay_Masks, HoverMasksByState) {
    // One row holds the manipulator's state and the hover mask expected from each of the three
    // mask functions.
    struct Case {
        const char* name;
        std::array<bool, 3> hover;
        bool centre, dragging;
        std::array<bool, 3> facing;
        overlay::Manip_Kind kind;
        int32_t move, scale, rotate;
    };
    using K = overlay::Manip_Kind;
    // The masks are written as plain numbers so that a single changed bit fails. Dragging the
    // centre alters only the scale mask against hovering it, from 0x9C0000 to 0x780. A directional
    // light differs from the idle state only by bit 21 of the rotate mask.
    const Case cases[] = {
        {"nothing", {}, false, false, {}, K::None, 0xE04, 0x1C0004, 0x1C4},
        {"centre", {}, true, false, {}, K::None, 0x200E00, 0x9C0000, 0x1C4},
        {"x axis", {true, false, false}, false, false, {}, K::None, 0xE08, 0x1C0008, 0x188},
        {"y and z: the X handle", {false, true, true}, false, false, {}, K::None, 0xC40, 0x188000, 0x40},
        {"x ring dragged, facing", {true, false, false}, false, true, {true, false, false}, K::None, 0xE08, 0x80,
         (1 << 10) | (1 << 17) | (1 << 23)},
        {"centre dragged", {}, true, true, {}, K::None, 0x200E00, 0x780, 0x1C4},
        {"directional light", {}, false, false, {}, K::Dir_Light, 0xE04, 0x1C0004, 0x1C4 | (1 << 21)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        overlay::Manipulator m;
        m.hover = c.hover;
        m.hover_center = c.centre;
        m.dragging = c.dragging;
        m.ring_facing = c.facing;
        m.kind = c.kind;
        EXPECT_EQ(overlay::move_hover_mask(m), c.move);
        EXPECT_EQ(overlay::scale_hover_mask(m), c.scale);
        EXPECT_EQ(overlay::rotate_hover_mask(m), c.rotate);
    }
}

TEST(Overlay_Masks, LayerJitterAndArrowHeads) {
    // Jitter is an NDC offset, and one pixel is 2 / 800 wide there. So -0.75 / 800 moves the layer
    // by -0.375 pixels in x.
    const std::array<double, 2> j = overlay::layer_jitter(2, 800, 400);
    EXPECT_DOUBLE_EQ(j[0], -0.75 / 800);
    EXPECT_DOUBLE_EQ(j[1], 0.25 / 400);
    Overlay_State s;
    s.view_projection = overlay::identity<double>().m;
    s.camera_forward = {0, 0, -1};
    s.camera_position = {0, 0, 10};
    // With an identity view projection and w = 1 the jitter shows up as a plain shift of x and y.
    Mat4d pv = overlay::jittered_view_projection(s, 2, 800, 400);
    const overlay::Vec4d moved = pv * overlay::Vec4d{0.3, 0.2, 0, 1};
    EXPECT_DOUBLE_EQ(moved.x, 0.3 - 0.75 / 800);
    EXPECT_DOUBLE_EQ(moved.y, 0.2 + 0.25 / 400);

    overlay::Manipulator m;
    m.position = {1, 2, 3};
    m.screen_scale = 2;
    // X is side-on to a camera looking down -Z: out 1.0215 s, size 0.522 s.
    const Mat4d side = overlay::get_manip_arrow_matrices(s, m, {1, 0, 0});
    // Local (0, 0, 0) is the centre of the head's base and (0, 0, 1) its apex. With a screen scale
    // of 2 the base is at x = 1 + 2.043 = 3.043, and the apex is 1.044 further along X.
    const overlay::Vec4d base = side * overlay::Vec4d{0, 0, 0, 1};
    EXPECT_NEAR(base.x, 1 + 1.0215 * 2, 1e-9);
    EXPECT_NEAR(base.y, 2, 1e-9);
    const overlay::Vec4d apex = side * overlay::Vec4d{0, 0, 1, 1};
    EXPECT_NEAR(apex.x - base.x, 0.522 * 2, 1e-9);
    // Z is end-on: at s, size 0.58 s.
    const Mat4d end_on = overlay::get_manip_arrow_matrices(s, m, {0, 0, 1});
    // For the axis that points at the camera the base is at 3 + 2 = 5 and the apex at 6.16.
    EXPECT_NEAR((end_on * overlay::Vec4d{0, 0, 0, 1}).z, 3 + 2, 1e-9);
    EXPECT_NEAR((end_on * overlay::Vec4d{0, 0, 1, 1}).z, 3 + 2 + 0.58 * 2, 1e-9);
}

TEST(Overlay_Gizmos, ShiftTableAndSidePlanes) {
    // Each of -0.75, -0.25, 0.25 and 0.75 occurs once in each column, so the four layers differ in
    // both x and y, and near-horizontal and near-vertical edges both get four sample positions.
    const double offsets[4][2] = {{-0.25, -0.75}, {0.75, -0.25}, {-0.75, 0.25}, {0.25, 0.75}};
    for (int layer = 0; layer < 4; layer++) {
        const std::array<double, 2> j = overlay::layer_jitter(layer, 200, 100);
        // The unequal width and height show that x is divided by the width and y by the height.
        EXPECT_DOUBLE_EQ(j[0], offsets[layer][0] / 200) << layer;
        EXPECT_DOUBLE_EQ(j[1], offsets[layer][1] / 100) << layer;
    }
    Overlay_State s;
    s.camera_forward = {0, 0, -1};
    s.camera_right = {1, 0, 0};
    s.camera_up = {0, 1, 0};
    s.field_of_view = 90;
    // The normals point out of the view. For the bottom plane (0, -r, r), the forward point (0, 0,
    // -1) gives -r, the edge point (0, -1, -1) gives 0, and (0, -2, -1), below the view, gives +r.
    const std::array<overlay::Vec3d, 4> n = overlay::frustum_side_normals(s, 100, 100);
    const double r = std::sqrt(0.5);
    const double expected[4][3] = {{0, -r, r}, {r, 0, r}, {0, r, r}, {-r, 0, r}}; // bottom, right, top, left
    for (size_t i = 0; i < 4; i++) {
        EXPECT_NEAR(n[i].x, expected[i][0], 1e-12) << i;
        EXPECT_NEAR(n[i].y, expected[i][1], 1e-12) << i;
        EXPECT_NEAR(n[i].z, expected[i][2], 1e-12) << i;
    }
}

// Parallel rays have no common eye, so the gizmo gets one built for its own light: on the view
// line through the light, on the camera's side, at the orthographic width from it.
TEST(Overlay_Gizmos, OrthographicEyeLiesTheWidthFromTheLight) {
    Overlay_State s;
    s.use_ortho = true;
    s.orthographic_width = 7;
    s.camera_position = {0, 0, 50};
    s.camera_forward = {0, 0, -1};
    s.camera_right = {1, 0, 0};
    s.camera_up = {0, 1, 0};
    s.ortho_ndc_multiplier = {1, 1};
    // Chosen so that the light at (3, -2, 1) lands on NDC (0.3, -0.2), the point passed to
    // get_mouse_ray_origin below.
    Mat4d pv = overlay::scaling(0.1, 0.1, -0.001);
    overlay::Manipulator g;
    g.kind = overlay::Manip_Kind::Point_Light;
    g.position = {3, -2, 1};
    const overlay::Gizmo_Draw d = overlay::gizmo_draw(s, g, pv);
    const overlay::Vec3d p = overlay::vec3(g.position);
    EXPECT_NEAR(overlay::length(d.eye - p), 7, 1e-9);
    // On the line from the light to the image-plane point o under it.
    const overlay::Vec3d o = overlay::get_mouse_ray_origin(s, {0.3, -0.2});
    // A zero cross product says the two directions lie on one line but not which way they point.
    // The positive dot product below it settles that the eye is on the camera's side.
    const overlay::Vec3d along = overlay::cross(d.eye - p, o - p);
    EXPECT_NEAR(overlay::length(along), 0, 1e-9);
    EXPECT_GT(overlay::dot(d.eye - p, o - p), 0);
    s.use_ortho = false;
    const overlay::Gizmo_Draw perspective = overlay::gizmo_draw(s, g, pv);
    // In perspective the eye is the camera itself, at z = 50.
    EXPECT_EQ(perspective.eye.z, 50);
}

TEST(Overlay_Gizmos, KindsSelectTheirProgramAndScale) {
    Overlay_State s;
    overlay::Manipulator spot;
    spot.kind = overlay::Manip_Kind::Spot_Light;
    spot.params[0] = 3.14159265358979323846 / 2;
    spot.position = {1, 1, 1};
    spot.target_point = {1, 1, -5}; // 6 m away
    // The model's first two diagonal entries are its width and the third its depth; column 3 holds
    // the light's position. The unequal 7.5 and 2 would expose a uniform scale.
    const overlay::Gizmo_Draw d = overlay::gizmo_draw(s, spot, overlay::identity<double>());
    EXPECT_EQ(d.program, &Overlay_State::spot_light_program);
    EXPECT_EQ(d.shape, overlay::Overlay_Shape::Spot_Light);
    EXPECT_NEAR(d.model.at(0, 0), 7.5, 1e-9);
    EXPECT_NEAR(d.model.at(1, 1), 7.5, 1e-9);
    EXPECT_NEAR(d.model.at(2, 2), 2, 1e-9);
    EXPECT_NEAR(d.model.at(0, 3), 1, 1e-12);
    // These kinds have no gizmo to draw. The null member pointer says so and has to be tested
    // before it is applied to a state.
    for (overlay::Manip_Kind k : {overlay::Manip_Kind::None, overlay::Manip_Kind::Camera}) {
        overlay::Manipulator g;
        g.kind = k;
        EXPECT_EQ(overlay::gizmo_draw(s, g, overlay::identity<double>()).program, nullptr);
    }
}

// A camera at the origin looking down -Y, 90 degrees, square viewport.
Overlay_State line_force_view() {
    Overlay_State s;
    s.camera_position = {0, 0, 0};
    s.camera_forward = {0, -1, 0};
    s.camera_right = {1, 0, 0};
    s.camera_up = {0, 0, 1};
    s.field_of_view = 90;
    return s;
}

// A force 10 units in front of the camera of line_force_view. Its axis runs from position to
// move_offset, which lie one unit apart, and the screen scale of 1 makes one handle size equal one
// world unit.
overlay::Manipulator line_force(double length, bool infinite) {
    overlay::Manipulator g;
    g.kind = overlay::Manip_Kind::Line_Force;
    g.position = {0, -10, 0};
    g.move_offset = {0, -10, 1}; // axis +Z
    g.transform = overlay::identity<double>().m;
    g.length = length;
    g.infinite = infinite;
    g.screen_scale = 1;
    g.scale = {0, 0, 0};
    g.scale_factor = {0, 0, 0}; // no falloff: the near plane passes through the eye
    return g;
}

// Compares only the diagonals, which hold the scales because the transform is the identity.
TEST(Overlay_Gizmos, LineForceMatrices) {
    const Overlay_State s = line_force_view();
    struct Case {
        const char* name;
        double length, ri, ro, twist;
        std::array<double, 3> m_diagonal, inner_diagonal;
        double noscale_z, twist_scale;
    };
    // Half the length is |5| / 2 = 2.5. The inner matrix is ri across and 2.5 ri along: 0.02 and
    // 0.05, or 1 and 2.5. The outer one is ten times as large for ro: 2 gives 20 and 50, while
    // 0.05 gives 0.5 across, which is raised to 1, and 1.25 along. A negative length flips only
    // m_noscale here.
    const Case cases[] = {
        {"default: no falloff, no twist", 50, 0, 0, 0, {0, 0, 0}, {0, 0, 0}, 1, 0},
        {"small falloff held at one unit", 5, 0.02, 0.05, 1, {-1, -1, -1.25}, {-0.02, -0.02, -0.05}, 1, 0.5},
        {"negative push", -5, 1, 2, -1, {-20, -20, -50}, {-1, -1, -2.5}, -1, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        overlay::Manipulator g = line_force(c.length, false);
        g.scale = {c.ri, c.ri, c.ri};
        g.scale_factor = {c.ro, c.ro, c.ro};
        g.params[0] = c.twist;
        const overlay::Line_Force_Uniforms u =
            overlay::line_force_uniforms(s, g, overlay::identity<double>(), {100, 100});
        for (int i = 0; i < 3; i++) {
            EXPECT_NEAR(u.m.at(i, i), c.m_diagonal[size_t(i)], 1e-12) << i;
            EXPECT_NEAR(u.m_inner.at(i, i), c.inner_diagonal[size_t(i)], 1e-12) << i;
        }
        EXPECT_EQ(u.m_noscale.at(2, 2), c.noscale_z);
        // The twist head collapses without twist; its scale is 0.5 s otherwise.
        const overlay::Vec4d x = u.m_twist * overlay::Vec4d{1, 0, 0, 0};
        // The length of the transformed x axis is the head's scale however the head is turned, and
        // w = 0 keeps the translation out of it. Twists of 1 and -1 both give 0.5.
        EXPECT_NEAR(std::sqrt(x.x * x.x + x.y * x.y + x.z * x.z), c.twist_scale, 1e-12);
    }
}

// Checks which end of the force's cylinder is passed as light_pos and which as light_to, with and
// without clipping to the near plane.
TEST(Overlay_Gizmos, LineForceCylinderEndsComePushSideFirst) {
    const Overlay_State s = line_force_view();
    struct Case {
        const char* name;
        std::array<double, 3> position, axis;
        bool infinite;
        std::array<double, 3> pos, to;
    };
    // The length of 4 puts B two units along the axis and A two units against it. In the second
    // case B is at y = 1, behind the eye, so light_pos is A at y = -3 and light_to is the crossing
    // with the plane through the eye at y = 0.
    const Case cases[] = {
        // Both ends in front of the near plane: B (push side) before A.
        {"segment in front", {0, -10, 0}, {0, 0, 1}, false, {0, -10, 2}, {0, -10, -2}},
        // Along the view axis: the push end (y = +1) lies behind the eye.
        {"push end behind", {0, -1, 0}, {0, 1, 0}, false, {0, -3, 0}, {0, 0, 0}},
        {"infinite: unclipped A then B", {0, -10, 0}, {0, 0, 1}, true, {0, -10, -2}, {0, -10, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        overlay::Manipulator g = line_force(4, c.infinite);
        g.position = c.position;
        g.move_offset = {c.position[0] + c.axis[0], c.position[1] + c.axis[1], c.position[2] + c.axis[2]};
        const overlay::Line_Force_Uniforms u =
            overlay::line_force_uniforms(s, g, overlay::identity<double>(), {100, 100});
        EXPECT_NEAR(u.light_pos.x, c.pos[0], 1e-9);
        EXPECT_NEAR(u.light_pos.y, c.pos[1], 1e-9);
        EXPECT_NEAR(u.light_pos.z, c.pos[2], 1e-9);
        EXPECT_NEAR(u.light_to.x, c.to[0], 1e-9);
        EXPECT_NEAR(u.light_to.y, c.to[1], 1e-9);
        EXPECT_NEAR(u.light_to.z, c.to[2], 1e-9);
    }
}

// Follows the torus matrices by transforming points with known images: the proxy's size, the way
// into the torus frame and back, and the places of the arrow heads.
TEST(Overlay_Gizmos, TorusMatricesPlaceTheirHeads) {
    auto origin_of = [](const Mat4d& m) { return m * overlay::Vec4d{0, 0, 0, 1}; };
    overlay::Manipulator g;
    g.kind = overlay::Manip_Kind::Torus_Force;
    g.transform = overlay::identity<double>().m;
    g.position = {1, 2, 3};
    // The first value is the tube's outer radius and the second the ring's radius. Together they
    // reach 1.5 + 2.5 = 4 from the centre, the size expected of u.m.
    g.scale_factor = {1.5, 2.5, 0};
    overlay::Torus_Force_Uniforms u = overlay::torus_force_uniforms(g);
    for (int i = 0; i < 3; i++) EXPECT_DOUBLE_EQ(u.m.at(i, i), -4);
    EXPECT_DOUBLE_EQ(u.m.at(0, 3), 1);
    EXPECT_DOUBLE_EQ(u.torus_m.at(2, 3), -3);

    // A torus turned 90 degrees about z at (1, 0, 0).
    g.position = {1, 0, 0};
    g.transform = overlay::rotation(3.14159265358979323846 / 2, overlay::Vec3d{0, 0, 1}).m;
    u = overlay::torus_force_uniforms(g);
    // Relative to the torus at (1, 0, 0) the world point (1, 1, 0) is (0, 1, 0), and undoing the
    // quarter turn makes it (1, 0, 0). torus_m_ntr takes that same point back to (1, 1, 0).
    const overlay::Vec4d to_frame = u.torus_m * overlay::Vec4d{1, 1, 0, 1};
    EXPECT_NEAR(to_frame.x, 1, 1e-12);
    EXPECT_NEAR(to_frame.y, 0, 1e-12);
    const overlay::Vec4d to_world = u.torus_m_ntr * overlay::Vec4d{1, 0, 0, 1};
    EXPECT_NEAR(to_world.x, 1, 1e-12);
    EXPECT_NEAR(to_world.y, 1, 1e-12);

    struct Case {
        double a, c;
        std::array<double, 3> twist_head, push_head;
    };
    // The twist head sits on the tube circle of radius 0.525 handle sizes: outside the ring at 2 +
    // 0.525 for a positive strength, inside at 2 - 0.525 for a negative one. The push head sits on
    // the ring of radius 2, at -90 degrees for strength 1 and at 180 degrees for -2.
    const Case cases[] = {{1, 1, {2.525, 0, 0}, {0, -2, 0}}, {-1, -2, {1.475, 0, 0}, {-2, 0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a);
        overlay::Manipulator t;
        t.transform = overlay::identity<double>().m;
        t.screen_scale = 1;
        t.scale_factor = {0, 2, 0};
        t.params = {c.a, 1, c.c};
        u = overlay::torus_force_uniforms(t);
        const overlay::Vec4d twist = origin_of(u.m_twist), push = origin_of(u.m_push);
        for (int i = 0; i < 3; i++) {
            EXPECT_NEAR((&twist.x)[i], c.twist_head[size_t(i)], 1e-9) << i;
            EXPECT_NEAR((&push.x)[i], c.push_head[size_t(i)], 1e-9) << i;
        }
        EXPECT_EQ(u.m_push.at(2, 2) < 0, c.c < 0) << "the head mirrors for a negative strength";
    }
    // A zero strength collapses its head.
    overlay::Manipulator zero;
    zero.transform = overlay::identity<double>().m;
    zero.screen_scale = 1;
    u = overlay::torus_force_uniforms(zero);
    // Just the upper 3 x 3 part has to be zero: that shrinks the head to a single point wherever
    // its translation puts it.
    for (int row = 0; row < 3; row++)
        for (int col = 0; col < 3; col++) {
            EXPECT_EQ(u.m_twist.at(row, col), 0);
            EXPECT_EQ(u.m_repel.at(row, col), 0);
            EXPECT_EQ(u.m_push.at(row, col), 0);
        }
}

TEST(Overlay_Gizmos, TorusHoverWord) {
    struct Case {
        std::array<bool, 3> hover;
        std::array<int64_t, 3> index;
        int32_t word;
    };
    // The entries of hover and index stand for the arrows around the tube, the repel arrows and
    // the arrow along the ring, in that order. With nothing hovered the word is still not 0, and
    // the indices of -1 leave no stray bits in it.
    const Case cases[] = {
        {{true, false, true}, {3, 1, 0}, 117}, // around the tube, arrow 3; along the ring; repel field 1
        {{false, true, false}, {0, 2, -1}, 10}, // repel group 2
        {{false, false, false}, {-1, -1, -1}, MANIP_TORUS_HOVER_REPEL_P | MANIP_TORUS_HOVER_TWIST_P},
    };
    for (const Case& c : cases) {
        overlay::Manipulator g;
        g.transform = overlay::identity<double>().m;
        g.hover = c.hover;
        g.hover_index = c.index;
        EXPECT_EQ(overlay::torus_force_uniforms(g).hover_mask, c.word);
    }
}

// The bias may change a part's depth and nothing else, so the biased matrix is compared with the
// plain product of projection and model.
TEST(Overlay_Masks, DepthBiasPullsTowardTheCameraOnly) {
    Overlay_State s;
    // A perspective-like projection whose depth changes along z.
    Mat4d pv = overlay::identity<double>();
    pv.at(2, 2) = 0.5;
    pv.at(3, 2) = -1;
    pv.at(3, 3) = 0;
    s.view_projection = pv.m;
    s.camera_position = {0, 0, 0};
    overlay::Manipulator m;
    m.position = {0, 0, -10};
    m.screen_scale = 1;
    const Mat4d model = overlay::translation(0.0, 0.0, -10.0);
    const Mat4d biased = overlay::get_manip_part_matrices(s, m, model);
    const Mat4d plain = pv * model;
    const overlay::Vec4d p = {0.2, 0.1, 0, 1};
    const overlay::Vec4d b = biased * p, u = plain * p;
    // Equal x, y and w mean the part keeps its place on the screen.
    EXPECT_DOUBLE_EQ(b.x, u.x);
    EXPECT_DOUBLE_EQ(b.y, u.y);
    EXPECT_DOUBLE_EQ(b.w, u.w);
    // Depth as if one handle size nearer: the NDC z of z = -9.
    const overlay::Vec4d nearer = pv * overlay::Vec4d{0, 0, -9, 1};
    EXPECT_NEAR(b.z / b.w, nearer.z / nearer.w, 1e-12);
}

} // namespace

// [SECTION] Force gizmo programs

namespace {

// Undoes bits_to_float: the mesh keeps the integer tag as raw bits in w, and a numeric conversion
// would not give it back.
int32_t tag_of(const Vertex& v) { return std::bit_cast<int32_t>(v.w); }

// The first run of vertices of a shape whose tags satisfy `keep`.
overlay::Shape_Range tagged_run(const Overlay_State& s, overlay::Overlay_Shape shape, auto keep) {
    // The search stays within the shape's own range, because the vertices of the shapes share one
    // array.
    const overlay::Shape_Range& r = s.shapes[size_t(shape)];
    overlay::Shape_Range run{0, 0};
    for (int64_t i = r.first; i < r.first + r.count; i++) {
        const bool k = keep(tag_of(s.vertices[size_t(i)]));
        if (k && run.count == 0) run.first = i;
        // The first vertex that does not match after the run ends the search, so a later group
        // with the same tag is left out and the range stays contiguous for one draw call. Without
        // any match the count stays 0, which the callers assert against.
        if (k) run.count++;
        else if (run.count > 0) break;
    }
    return run;
}

// PV of a camera at the origin looking down -Z, 90 degrees, square.
Mat4d perspective_down_z() {
    const double n = 0.1, f = 100;
    Mat4d m{};
    m.at(0, 0) = 1;
    m.at(1, 1) = 1;
    // Depth runs from -1 at the near plane to 1 at the far one. At z = -n the clip z works out to
    // -n with w = n, which is -1.
    m.at(2, 2) = -(f + n) / (f - n);
    m.at(2, 3) = -2 * f * n / (f - n);
    m.at(3, 2) = -1;
    return m;
}

// Sets the torus program's uniforms from a manipulator. The program must be current already, so
// begin_draw comes first.
void set_uniforms_of_torus(renderer::Render_Program& p, const overlay::Manipulator& g, const Mat4d& pv,
                           overlay::Vec3d cam_pos, overlay::Vec3d cam_f) {
    const overlay::Torus_Force_Uniforms u = overlay::torus_force_uniforms(g);
    // Does the same as the fixture's set_mat4, which this free function cannot reach because it is
    // a protected member.
    auto mat = [&](const char* name, const Mat4d& m) {
        const overlay::Mat4f f = overlay::to_f32(m);
        glUniformMatrix4fv(renderer::get_loc(p, name), 1, GL_FALSE, f.m.data());
    };
    mat("PV", pv);
    mat("M", u.m);
    mat("M_noscale", u.m_noscale);
    mat("M_twist", u.m_twist);
    mat("M_repel", u.m_repel);
    mat("M_push", u.m_push);
    // The matrix into the torus frame and its way back are each uploaded under two names.
    mat("M_detransform", u.torus_m);
    mat("M_dedetransform", u.torus_m_ntr);
    mat("torus_M", u.torus_m);
    mat("torus_M_ntr", u.torus_m_ntr);
    glUniform2f(renderer::get_loc(p, "res"), size, size);
    glUniform3f(renderer::get_loc(p, "cam_pos"), float(cam_pos.x), float(cam_pos.y), float(cam_pos.z));
    glUniform3f(renderer::get_loc(p, "cam_f"), float(cam_f.x), float(cam_f.y), float(cam_f.z));
    glUniform3f(renderer::get_loc(p, "light_pos"), float(g.position[0]), float(g.position[1]), float(g.position[2]));
    // light_r is the inner tube radius, light_r2 the outer one and light_r3 the radius of the ring
    // itself.
    glUniform1f(renderer::get_loc(p, "light_r"), float(g.scale[0]));
    glUniform1f(renderer::get_loc(p, "light_r2"), float(g.scale_factor[0]));
    glUniform1f(renderer::get_loc(p, "light_r3"), float(g.scale_factor[1]));
    glUniform1i(renderer::get_loc(p, "use_ortho"), 0);
    glUniform1f(renderer::get_loc(p, "twist"), float(g.params[0]));
    glUniform1f(renderer::get_loc(p, "repel"), float(g.params[1]));
    glUniform1f(renderer::get_loc(p, "push"), float(g.params[2]));
    glUniform1i(renderer::get_loc(p, "hover_mask"), u.hover_mask);
}

// A CPU copy of the torus program's hit test (floats where it uses floats),
// checked against the program by the probe below and against a dense
// march by the grid test.
struct Tor_Hit {
    // Above 0 means a hit and -1 a miss. The exact solve can also give 1e20, its starting value,
    // when it accepts no root.
    float t;
    bool exact; // decided by the exact solve
};

// Intersects a ray with a torus around z by solving t^4 + 4 k3 t^3 + 4 k2 t^2 + 8 k1 t + 4 k0 = 0
// in closed form. The coefficients come from squaring the torus equation and are right only for a
// direction v of length 1.
float tor_exact(overlay::Vec3d o, overlay::Vec3d v, double Ra, double ra) {
    double po = 1, Ra2 = Ra * Ra, ra2 = ra * ra;
    const double m = overlay::dot(o, o), n = overlay::dot(o, v), k = (m + Ra2 - ra2) / 2;
    double k3 = n, k2 = n * n - Ra2 * (v.x * v.x + v.y * v.y) + k, k1 = n * k - Ra2 * (v.x * o.x + v.y * o.y);
    double k0 = k * k - Ra2 * (o.x * o.x + o.y * o.y);
    // When the linear term of the shifted quartic is nearly zero, the equation is solved for 2 / t
    // instead. Substituting t = 2 / x and dividing by k0 swaps k1 with k3 and scales the
    // coefficients by 1 / k0. The po of -1 records that the roots have to be turned back.
    if (std::abs(k3 * (k3 * k3 - k2) + k1) < 0.01) {
        po = -1;
        std::swap(k1, k3);
        k0 = 1 / k0, k1 *= k0, k2 *= k0, k3 *= k0;
    }
    // Moving the unknown by k3 removes the cubic term, which is why each root below has k3
    // subtracted again.
    double c2 = 2 * k2 - 3 * k3 * k3, c1 = k3 * (k3 * k3 - k2) + k1;
    double c0 = k3 * (k3 * (c2 + 2 * k2) - 8 * k1) + 4 * k0;
    c2 /= 3, c1 *= 2, c0 /= 3;
    const double Q = c2 * c2 + c0, R = c2 * c2 * c2 - 3 * c2 * c0 + c1 * c1;
    // The sign picks the branch: h >= 0 leaves one pair of real roots to compute, and h < 0 leads
    // to the four candidates of the trigonometric form.
    double h = R * R - Q * Q * Q;
    // The power is taken of the absolute value and the sign put back, because pow gives NaN for a
    // negative base with a fractional exponent. The float steps follow the program's precision.
    auto cbrt_f = [](double x) { return double(std::copysign(std::pow(std::abs(float(x)), 1.0f / 3.0f), float(x))); };
    if (h >= 0) {
        h = std::sqrt(h);
        const double V = cbrt_f(R + h), U = cbrt_f(R - h);
        const float sx = float(V + U + 4 * c2), sy = float((V - U) * std::sqrt(3.0));
        const double y = std::sqrt(0.5 * (double(std::sqrt(sx * sx + sy * sy)) + sx)), x = 0.5 * sy / y;
        const double r = 2 * c1 / (x * x + y * y);
        double t1 = x - r - k3, t2 = -x - r - k3;
        // Turns the roots of the substituted equation back into distances along the ray. It has to
        // come before the comparisons with 0 and with each other, since the reciprocal reverses
        // their order.
        if (po < 0) t1 = 2 / t1, t2 = 2 / t2;
        double result = 1e20;
        if (t1 > 0) result = t1;
        if (t2 > 0) result = std::min(result, t2);
        return float(result);
    }
    // Here Q^3 exceeds R^2, so Q is positive and the argument of acos lies within -1 to 1.
    const double sQ = std::sqrt(Q);
    const double w = sQ * double(std::cos(std::acos(float(-R / (sQ * Q))) / 3.0f));
    const double d2 = -(w + c2);
    if (d2 < 0) return -1;
    const double d1 = std::sqrt(d2), h1 = std::sqrt(w - 2 * c2 + c1 / d1), h2 = std::sqrt(w - 2 * c2 - c1 / d1);
    double result = 1e20;
    for (double t : {-d1 - h1 - k3, -d1 + h1 - k3, d1 - h2 - k3, d1 + h2 - k3}) {
        if (po < 0) t = 2 / t;
        // The comparison also drops a candidate that came out as NaN from a square root of a
        // negative number, because a comparison with NaN is false.
        if (t > 0.01 && t < result) result = t;
    }
    return float(result);
}

// Signed distance to the surface, negative inside the tube. With Ra = 1 and ra = 0.3 the point (1,
// 0, 0) gives -0.3 and (2, 0, 0) gives 0.7.
float sd_torus(float x, float y, float z, float Ra, float ra) {
    // Ring in the xy plane, axis z.
    const float q = std::sqrt(x * x + y * y) - Ra;
    return std::sqrt(q * q + z * z) - ra;
}

// Walks along the ray in steps as long as the distance to the torus, which cannot jump over the
// surface. Most rays are settled within ten steps; what remains, such as a long graze, goes to the
// exact solve. The direction must have length 1.
Tor_Hit tor_intersect(overlay::Vec3d o, overlay::Vec3d v, float Ra, float ra) {
    if (Ra == 0 || ra == 0) return {-1, false};
    float px = float(o.x), py = float(o.y), pz = float(o.z), t = 0;
    // The torus lies within Ra + ra of the origin, so the starting distance is at most this large.
    // A larger one later means that the ray has moved away.
    const float maxdist = std::sqrt(px * px + py * py + pz * pz) + Ra + ra;
    for (int i = 0; i < 10; i++) {
        const float dist = sd_torus(px, py, pz, Ra, ra);
        // Coming within 0.04 of the surface already counts as a hit, even if the ray would pass
        // by. The grid test therefore leaves out rays whose closest approach is in that band.
        if (dist < 0.04f) return {t + 0.08f, false};
        if (dist > maxdist) return {-1, false};
        px += float(v.x) * dist, py += float(v.y) * dist, pz += float(v.z) * dist;
        t += dist;
    }
    // The solve uses a ring of radius 1, so the origin and the tube radius are divided by Ra while
    // the direction keeps its length. The t it gives is counted in ring radii; the tests here look
    // only at its sign.
    return {tor_exact(o * (1.0 / Ra), v, 1.0, double(ra) / Ra), true};
}

// The smallest signed distance to the torus along the ray, by a dense march.
double closest_approach(overlay::Vec3d o, overlay::Vec3d v, double Ra, double ra, double reach) {
    double best = 1e30;
    // The distance changes by no more than the ray moves, so with steps of 0.0005 the smallest
    // sample is at most about 0.00025 above the true minimum, far less than the 0.01 margin of the
    // grid test.
    for (double t = 0; t <= reach; t += 0.0005) {
        const overlay::Vec3d p = o + v * t;
        const double q = std::sqrt(p.x * p.x + p.y * p.y) - Ra;
        best = std::min(best, std::sqrt(q * q + p.z * p.z) - ra);
    }
    return best;
}

} // namespace

TEST(Overlay_Torus, HitTestAgreesWithTheTorusOnAGridOfRays) {
    // Rays from three eye points through a grid on the ring's plane; the
    // far eye leaves grazing rays to the exact solve.
    const double Ra = 1.0, ra = 0.3;
    // One eye looks down through the hole, one is close to the ring's plane and one is far away.
    const overlay::Vec3d eyes[] = {{0.2, -0.3, 2.5}, {3, 0.5, 0.4}, {-12, 9, 6}};
    int compared = 0, hits = 0, exact = 0;
    for (const overlay::Vec3d& eye : eyes)
        for (int i = -6; i <= 6; i++)
            for (int j = -6; j <= 6; j++) {
                const overlay::Vec3d target = {i * 0.25, j * 0.25, 0.05 * i};
                const overlay::Vec3d v = overlay::normalize(target - eye);
                // The torus ends 1.3 from the origin, so a march of the eye's distance plus 2.6
                // gets past its far side.
                const double reach = overlay::length(eye) + 2 * (Ra + ra);
                const double d = closest_approach(eye, v, Ra, ra, reach);
                if (d > -0.01 && d < 0.05) continue; // the tracer's 0.04 band
                const Tor_Hit h = tor_intersect(eye, v, float(Ra), float(ra));
                // A negative closest approach means that the ray enters the tube, and that has to
                // agree with the hit test.
                EXPECT_EQ(h.t > 0, d < 0) << eye.x << " to " << target.x << ", " << target.y << ": " << d;
                compared++;
                hits += d < 0;
                exact += h.exact;
            }
    // The grid has 3 * 13 * 13 = 507 rays. The lower bounds keep the test from passing with nearly
    // all rays skipped, none hitting or none reaching the exact solve.
    EXPECT_GT(compared, 400);
    EXPECT_GT(hits, 40);
    EXPECT_GT(exact, 10) << "the exact solve is exercised";
    EXPECT_LT(tor_intersect({0, 0, 3}, {0, 0, -1}, 0, 0.3f).t, 0) << "a zero radius is never hit";
}

// Draws the torus proxy and compares a grid of pixels with the CPU hit test: 0.1 alpha where the
// ray meets the inner tube, 0.4 where it meets only the outer one, 0 elsewhere.
TEST_F(Overlay_Programs, TorusFalloffMatchesTheHitTest) {
    renderer::Render_Program& p = *state().torus_force_program;
    begin_draw(p);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    overlay::Manipulator g;
    g.kind = overlay::Manip_Kind::Torus_Force;
    g.transform = overlay::rotation(1.0, overlay::Vec3d{1, 0, 0}).m; // tilted towards the eye
    g.scale = {0.12, 0, 0};
    g.scale_factor = {0.25, 0.5, 0};
    g.screen_scale = 1;
    const overlay::Vec3d cam = {0, 0, -50};
    // The identity PV makes NDC equal to world x and y, while cam_pos still gives the program an
    // eye for its rays. At 50 units away these are almost parallel to z.
    set_uniforms_of_torus(p, g, overlay::identity<double>(), cam, {0, 0, 1});
    glDrawArrays(GL_TRIANGLES, GLint(state().shapes[size_t(overlay::Overlay_Shape::Torus_Force)].first), 36);
    glDisable(GL_CULL_FACE);
    const std::vector<uint8_t> px = read_pixels();

    const overlay::Torus_Force_Uniforms u = overlay::torus_force_uniforms(g);
    // Takes the eye and the ray direction into the torus frame, where the hit test expects the
    // ring around z. The eye is a point with w = 1, and the direction has w = 0 so that the
    // translation does not bend it.
    auto frame_ray = [&](double x, double y, double z, float r) {
        const overlay::Vec3d dir = overlay::normalize(overlay::Vec3d{x, y, z} - cam);
        const overlay::Vec4d o = u.torus_m * overlay::Vec4d{cam.x, cam.y, cam.z, 1};
        const overlay::Vec4d v = u.torus_m * overlay::Vec4d{dir.x, dir.y, dir.z, 0};
        return tor_intersect({o.x, o.y, o.z}, {v.x, v.y, v.z}, 0.5f, r).t > 0;
    };
    int inner = 0, shell = 0, empty = 0;
    for (int y = 4; y < size; y += 8)
        for (int x = 4; x < size; x += 8) {
            const double nx = (x + 0.5) / size * 2 - 1, ny = (y + 0.5) / size * 2 - 1;
            // The proxy reaches 0.25 + 0.5 = 0.75 from the centre, so 0.7 stays clear of its
            // edges.
            if (std::abs(nx) > 0.7 || std::abs(ny) > 0.7) continue; // inside the proxy box
            // Only pixels whose neighbourhood and either box face agree.
            int votes[2] = {0, 0};
            for (double z : {-0.75, 0.75})
                for (double e : {-1.5, 1.5}) {
                    // The ray of a pixel starts from a point on the proxy's face, so both the near
                    // and the far z are tried, each 1.5 pixels to either side along a diagonal.
                    // The outer tube uses the other diagonal.
                    votes[0] += frame_ray(nx + e / size * 2, ny + e / size * 2, z, 0.12f);
                    votes[1] += frame_ray(nx + e / size * 2, ny - e / size * 2, z, 0.25f);
                }
            // Each count runs from 0 to 4, and only 0 and 4 are unanimous. A mixed vote means the
            // pixel is too close to an outline to have one certain value.
            if (votes[0] % 4 != 0 || votes[1] % 4 != 0) continue;
            // The inner tube lies inside the outer one, so a ray that meets both takes the inner
            // value.
            const double alpha = votes[0] ? 0.1 : votes[1] ? 0.4 : 0.0;
            EXPECT_NEAR(pixel(px, x, y)[3], alpha * 255, 2) << x << ", " << y;
            (votes[0] ? inner : votes[1] ? shell : empty)++;
        }
    EXPECT_GT(inner, 10);
    EXPECT_GT(shell, 10);
    EXPECT_GT(empty, 10);
}

TEST_F(Overlay_Programs, TorusArcsKeepTheWindowOfTheirStrength) {
    // Points on the drawn circle at 45, 135, -135 and -45 degrees.
    const double corners[4] = {45, 135, -135, -45};
    // For one strength, the entries of drawn say which of the four corner points the arc passes
    // through. The sign and the size of the strength select the part of the circle.
    struct Case {
        const char* name;
        bool push_arc; // else the arc around the tube
        double strength;
        std::array<bool, 4> drawn;
    };
    const Case cases[] = {
        {"twist 1: 0 to 90", false, 1, {true, false, false, false}},
        {"twist -1: 90 to 180", false, -1, {false, true, false, false}},
        {"twist 2: -90 to 90", false, 2, {true, false, false, true}},
        {"twist -2: 90 to 270", false, -2, {false, true, true, false}},
        {"push 1: -90 to 0", true, 1, {false, false, false, true}},
        {"push -2: 0 to 180", true, -2, {true, true, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        renderer::Render_Program& p = *state().torus_force_program;
        begin_draw(p);
        overlay::Manipulator g;
        g.kind = overlay::Manip_Kind::Torus_Force;
        g.transform = overlay::identity<double>().m;
        // A flat projection built entry by entry: the z row stays zero and w is 1, so the circle
        // keeps its shape and size whatever its depth.
        Mat4d pv{};
        pv.at(3, 3) = 1;
        pv.at(0, 0) = 1;
        overlay::Vec3d cam, forward;
        overlay::Shape_Range run;
        if (c.push_arc) {
            // The ring of radius 0.8 seen down the torus axis.
            g.scale_factor = {0, 0.8, 0};
            // The other two strengths stay 0, so their heads collapse, and the vertex run selected
            // below contains just the arc.
            g.params = {0, 0, c.strength};
            pv.at(1, 1) = 1;
            cam = {0, 0, 100}, forward = {0, 0, -1};
            run = tagged_run(state(), overlay::Overlay_Shape::Torus_Force, [](int32_t t) {
                return (t & MANIP_TORUS_FORCE_PUSH_ARROW) != 0 && (t & MANIP_TORUS_FORCE_PUSH_ARROW_HEAD) == 0;
            });
        } else {
            // Arrow 0's circle around the tube (ring radius 0), radius
            // 0.525 s = 0.8, seen from the side: x radial, up the torus axis.
            g.scale_factor = {0, 0, 0};
            // The scale makes the circle's radius 0.525 * 0.8 / 0.525 = 0.8 in NDC, the same as
            // the push ring, so one set of sample points serves both kinds of arc.
            g.screen_scale = 0.8 / 0.525;
            g.params = {c.strength, 0, 0};
            // Screen y takes world z, since this circle stands upright along the torus axis.
            pv.at(1, 2) = 1;
            cam = {0, -100, 0}, forward = {0, 1, 0};
            run = tagged_run(state(), overlay::Overlay_Shape::Torus_Force, [](int32_t t) {
                return (t & MANIP_TORUS_FORCE_TWIST_ARROW) != 0 && (t & MANIP_TORUS_ARROW_POSITIONS) == 0;
            });
        }
        // Without this check a tag that matches no vertex would draw nothing, and the cause would
        // be hard to tell from the missing pixels.
        ASSERT_GT(run.count, 0);
        set_uniforms_of_torus(p, g, pv, cam, forward);
        glDrawArrays(GL_TRIANGLES, GLint(run.first), GLsizei(run.count));
        const std::vector<uint8_t> px = read_pixels();
        for (size_t i = 0; i < 4; i++) {
            const double a = corners[i] * 3.14159265358979323846 / 180;
            // The brightest pixel near the circle point: the stripe is two
            // pixels wide.
            const int cx = int(128 + 0.8 * 128 * std::cos(a)), cy = int(128 + 0.8 * 128 * std::sin(a));
            int best = 0;
            for (int dy = -2; dy <= 2; dy++)
                for (int dx = -2; dx <= 2; dx++) best = std::max<int>(best, pixel(px, cx + dx, cy + dy)[3]);
            EXPECT_EQ(best > 60, c.drawn[i]) << corners[i] << " degrees: alpha " << best;
        }
    }
}

TEST_F(Overlay_Programs, DefaultLineForceDrawsOnlyItsAxisAndPushArrow) {
    // A camera at the origin looking down -Z; the force 10 in front of it
    // with its axis along +X, one unit per handle size (12.8 pixels).
    Overlay_State& s = state();
    // render_gizmos takes its camera from the state, so the shared one is set up here in full
    // instead of setting uniforms by hand.
    s.camera_position = {0, 0, 0};
    s.camera_forward = {0, 0, -1};
    s.camera_right = {1, 0, 0};
    s.camera_up = {0, 1, 0};
    s.field_of_view = 90;
    s.use_ortho = false;
    s.ortho_ndc_multiplier = {1, 1};
    s.view_projection = perspective_down_z().m;
    overlay::Manipulator g;
    g.kind = overlay::Manip_Kind::Line_Force;
    g.position = {0, 0, -10};
    g.move_offset = {1, 0, -10};
    g.transform = overlay::rotation(3.14159265358979323846 / 2, overlay::Vec3d{0, 1, 0}).m; // z onto +X
    g.length = 50;
    g.infinite = true;
    g.screen_scale = 1;
    g.scale = {0, 0, 0}; // no falloff
    g.scale_factor = {0, 0, 0};
    struct Case {
        const char* name;
        double twist;
        bool arc_above_the_force;
    };
    const Case cases[] = {{"default: no twist", 0, false}, {"twist shows its arc", 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g.params[0] = c.twist;
        // Replaces the whole list, so just this one force is drawn in each pass.
        s.gizmos = {g};
        begin_draw(*s.line_force_program);
        glEnable(GL_CULL_FACE);
        overlay::render_gizmos(s, 0, {size, size});
        glDisable(GL_CULL_FACE);
        const std::vector<uint8_t> px = read_pixels();
        // The axis crosses the whole view in rows 127-128; the push arrow
        // runs over it from 1.2 to 3.2 sizes (x 143 to 169), its opaque
        // head (0.24 sizes long) beyond; the twist arc would stand 0.7
        // sizes above and below the force.
        int off_axis = 0, arc = 0;
        for (int y = 0; y < size; y++)
            for (int x = 0; x < size; x++) {
                // Rows 126 to 129 hold the axis and the push arrow and are left out. Of the rest,
                // the columns within 12 pixels of the force belong to the twist arc, which stands
                // 0.7 * 12.8 = 9 pixels away; a lit pixel anywhere else is an error.
                if (pixel(px, x, y)[3] == 0 || (y >= 126 && y <= 129)) continue;
                (std::abs(x - 128) <= 12 ? arc : off_axis)++;
            }
        EXPECT_EQ(off_axis, 0);
        EXPECT_EQ(arc > 0, c.arc_above_the_force);
        auto brightest = [&](int x0, int x1) {
            int best = 0;
            for (int y = 126; y <= 129; y++)
                for (int x = x0; x <= x1; x++) best = std::max<int>(best, pixel(px, x, y)[3]);
            return best;
        };
        // The head starts 3.2 sizes out, at 128 + 41 = 169, and is 0.24 sizes or 3 pixels long, so
        // columns 170 and 171 lie on it.
        EXPECT_GE(brightest(170, 171), 250) << "the push arrow's head";
        EXPECT_LT(brightest(95, 105), 250) << "the axis alone";
        // The axis runs along the border between rows 127 and 128, which splits the stripe between
        // them. The two alphas are added so that the check does not depend on how it divides.
        EXPECT_GT(pixel(px, 20, 127)[3] + pixel(px, 20, 128)[3], 100) << "the axis";
        EXPECT_GT(pixel(px, 230, 127)[3] + pixel(px, 230, 128)[3], 100) << "the axis";
        const int axis_only = pixel(px, 100, 127)[3] + pixel(px, 100, 128)[3];
        const int with_arrow = pixel(px, 155, 127)[3] + pixel(px, 155, 128)[3];
        // The arrow's line blends over the axis, so column 155, inside the arrow, has to be
        // clearly denser than column 100 on the other side of the force.
        EXPECT_GT(with_arrow, axis_only + 20) << "the push arrow's line over the axis";
    }
    // The state outlives this case, so its gizmo is taken out again.
    s.gizmos.clear();
}

TEST_F(Overlay_Programs, LightGizmosDashTheirTargetLineDropLineAndFarRings) {
    // Each case draws one part with a projection that drops one world axis,
    // then walks the part's path on screen: a dashed part is lit over about
    // half of it, in many separate runs.
    struct Case {
        // One part of one light gizmo: the program and the tag that select it, the scene it is
        // drawn in, and the path it should follow on the screen.
        const char* name;
        renderer::Render_Program* Overlay_State::*program;
        overlay::Overlay_Shape shape;
        int32_t tag;
        bool xz_view; // the screen shows world x and z, else x and y
        overlay::Vec3d light, target, cam;
        float light_r;
        // The path on screen in NDC, from t = 0 to 1.
        std::array<double, 2> (*path)(double t);
        double cut; // path ends left out (overlaps with other parts)
    };
    const Case cases[] = {
        {"line to the target", &Overlay_State::dir_light_program, overlay::Overlay_Shape::Dir_Light,
         MANIP_DIR_LIGHT_USE_LINE | MANIP_DIR_LIGHT_LOOK_AT_CIRCLE, false, {-0.8, 0.1, 0}, {0.8, 0.1, 0}, {0, 0, 9},
         0, [](double t) { return std::array<double, 2>{-0.8 + 1.6 * t, 0.1}; }, 0.02},
        {"drop line", &Overlay_State::point_light_program, overlay::Overlay_Shape::Point_Light,
         MANIP_POINT_LIGHT_USE_LINE | MANIP_POINT_LIGHT_DOWN_TO_GROUND, true, {0, 0, 0.8}, {}, {0, -9, 0.8}, 0.3,
         [](double t) { return std::array<double, 2>{0, 0.8 - 1.6 * t}; }, 0.02},
        // The ring facing the eye lies wholly beyond the outline plane.
        {"far half of the rings", &Overlay_State::point_light_program, overlay::Overlay_Shape::Point_Light,
         MANIP_POINT_LIGHT_USE_LINE, true, {0, 0, 0}, {}, {0, -9, 0}, 0.6,
         [](double t) {
             // The angle goes from 0.2 to 1.37 radians, short of both axes, where the rings seen
             // edge-on appear as straight lines.
             const double a = 0.2 + t * (1.57 - 0.4); // the first quadrant, clear of the edge-on rings
             return std::array<double, 2>{0.6 * std::cos(a), 0.6 * std::sin(a)};
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        renderer::Render_Program& p = *(state().*c.program);
        begin_draw(p);
        Mat4d pv{};
        pv.at(0, 0) = 1;
        // Screen y shows world z or world y depending on the view. The z row stays zero, so depth
        // plays no part.
        pv.at(1, c.xz_view ? 2 : 1) = 1;
        pv.at(3, 3) = 1;
        set_mat4(p, "PV", pv);
        set_mat4(p, "M", overlay::identity<double>());
        glUniform2f(renderer::get_loc(p, "res"), size, size);
        const overlay::Vec3d f = overlay::normalize(c.light - c.cam);
        glUniform3f(renderer::get_loc(p, "cam_pos"), float(c.cam.x), float(c.cam.y), float(c.cam.z));
        glUniform3f(renderer::get_loc(p, "cam_f"), float(f.x), float(f.y), float(f.z));
        glUniform3f(renderer::get_loc(p, "light_pos"), float(c.light.x), float(c.light.y), float(c.light.z));
        glUniform3f(renderer::get_loc(p, "target_pos"), float(c.target.x), float(c.target.y), float(c.target.z));
        // With the light at z = 0.8 and the ground at -0.8 the drop line is 1.6 long, which
        // matches the path 0.8 - 1.6 t.
        glUniform3f(renderer::get_loc(p, "ground_position"), 0, 0, -0.8f);
        glUniform1f(renderer::get_loc(p, "light_r"), c.light_r);
        glUniform1i(renderer::get_loc(p, "selected"), 1);
        glUniform1i(renderer::get_loc(p, "use_ortho"), 0);
        const overlay::Shape_Range run =
            tagged_run(state(), c.shape, [&](int32_t t) { return (t & ~MANIP_MODE_MASK) == c.tag; });
        ASSERT_GT(run.count, 0);
        glDrawArrays(GL_TRIANGLES, GLint(run.first), GLsizei(run.count));
        const std::vector<uint8_t> px = read_pixels();
        int lit = 0, samples = 0, runs = 0, brightest = 0;
        bool was_lit = false;
        for (int i = 0; i <= 400; i++) {
            const double t = c.cut + (1 - 2 * c.cut) * i / 400.0;
            // The second point, slightly further on, gives the path's direction. Turned by a right
            // angle as (-dy, dx) / l, it is the direction across the stripe along which the three
            // samples are taken.
            const std::array<double, 2> q = c.path(t), q2 = c.path(t + 0.001);
            const double dx = q2[0] - q[0], dy = q2[1] - q[1], l = std::hypot(dx, dy);
            const double x = (q[0] + 1) / 2 * size, y = (q[1] + 1) / 2 * size;
            int a = 0; // the brightest pixel across the two-pixel stripe
            for (int d = -1; d <= 1; d++)
                a = std::max<int>(a, pixel(px, int(x - d * dy / l), int(y + d * dx / l))[3]);
            const bool on = a > 20;
            samples++;
            lit += on;
            // Counts the changes from dark to lit: dark, lit, lit, dark, lit makes two runs. A
            // solid line would make one, however many samples are lit.
            runs += on && !was_lit;
            was_lit = on;
            brightest = std::max(brightest, a);
        }
        // Of the 401 samples, more than 80 and fewer than 320 must be lit, which rules out both a
        // missing part and an unbroken one.
        EXPECT_GT(lit, samples / 5) << "drawn in part";
        EXPECT_LT(lit, samples * 4 / 5) << "with gaps";
        EXPECT_GE(runs, 8) << "in many dashes";
        // Only the ring case has this tag with no further bits. Half strength is about 127 of 255,
        // so 150 separates it from a dash at full strength.
        if (c.tag == MANIP_POINT_LIGHT_USE_LINE) {
            EXPECT_LT(brightest, 150) << "far dashes at half strength";
        }
    }
}
