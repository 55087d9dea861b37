#include <gtest/gtest.h>

#include <epoxy/gl.h>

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

constexpr int size = 256;

// One overlay state with the real meshes and programs, and a 256 x 256
// RGBA8 target, shared by the tests of this binary.
struct Shared {
    Overlay_State state;
    GLuint framebuffer = 0, color = 0;
};

class Overlay_Programs : public test_support::Gl_Test {
protected:
    static inline std::unique_ptr<Shared> shared;

    void SetUp() override {
        Gl_Test::SetUp();
        if (HasFatalFailure() || shared) return;
        shared = std::make_unique<Shared>();
        simulator::Simulator_Context ctx;
        ctx.shader_base_path = "/nonexistent-shader-root";
        ctx.cached_shaders = simulator::make_shader_cache();
        simulator::init_shader_cache(ctx);
        ASSERT_TRUE(overlay::generate_vertex_shapes(shared->state));
        test_support::Log_Capture log;
        overlay::create_overlay_programs(shared->state, ctx.cached_shaders);
        for (const test_support::Log_Entry& e : log.entries)
            if (e.level >= base::Logger_Level::Error) ADD_FAILURE() << e.message;
        overlay::upload_overlay_vertices(shared->state);
        glGenTextures(1, &shared->color);
        glBindTexture(GL_TEXTURE_2D, shared->color);
        glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, size, size);
        glGenFramebuffers(1, &shared->framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, shared->framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, shared->color, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }

    Overlay_State& state() { return shared->state; }

    // Cleared target, blending as the overlay pass sets it, no depth or culling.
    void begin_draw(renderer::Render_Program& p) {
        glBindFramebuffer(GL_FRAMEBUFFER, shared->framebuffer);
        glViewport(0, 0, size, size);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        glBlendEquation(GL_FUNC_ADD);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glBindVertexArray(state().vertex_array);
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, state().vertex_buffer.id);
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, state().line_vertex_buffer.id);
        glUseProgram(p.handle);
    }

    std::vector<uint8_t> read_pixels() {
        std::vector<uint8_t> px(size_t(size * size * 4));
        glReadPixels(0, 0, size, size, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return px;
    }
    static const uint8_t* pixel(const std::vector<uint8_t>& px, int x, int y) { return &px[size_t(4 * (y * size + x))]; }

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
        ASSERT_NE(programs[i], nullptr) << i;
        EXPECT_NE(programs[i]->handle, 0u) << i;
    }
}

// [SECTION] Line parts
//
// A fixture of one segment from (x0, y) to (x1, y) in NDC, drawn by the move
// program with identity matrices: its buffers replace the shared ones.
struct Segment_Fixture {
    GLuint vertices = 0, lines = 0;
    Segment_Fixture(float x0, float x1, float y, std::array<float, 4> rgba) {
        const int32_t tag = MANIP_MASK_LINE | MANIP_MASK_HOVER_NONE;
        std::vector<Vertex> tri;
        for (const Vertex& t : overlay::generate_plane_vertices())
            tri.push_back({t.x, t.y, overlay::bits_to_float(0), overlay::bits_to_float(tag)});
        const float c = overlay::bits_to_float(overlay::pack_color(rgba));
        const Vertex ends[2] = {{x0, y, 0, c}, {x1, y, 0, c}};
        glCreateBuffers(1, &vertices);
        glNamedBufferData(vertices, GLsizeiptr(tri.size() * 16), tri.data(), GL_STATIC_DRAW);
        glCreateBuffers(1, &lines);
        glNamedBufferData(lines, 32, ends, GL_STATIC_DRAW);
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, vertices);
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, lines);
    }
    ~Segment_Fixture() {
        glDeleteBuffers(1, &vertices);
        glDeleteBuffers(1, &lines);
    }
};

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
    glUniform3f(renderer::get_loc(p, "cam_pos"), 0, 0, -1);
    glUniform3f(renderer::get_loc(p, "cam_f"), 0, 0, 1);
    // An orthographic camera's side planes have no direction: the segment
    // is kept by its end points alone, whatever the normals hold.
    const float nan = std::nanf("");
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
    EXPECT_EQ(pixel(px, 20, 128)[3], 0) << "outside the segment's ends";
}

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
    const float normals[4][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 1, 0, 1}, {0, 1, 0, 1}};
    glUniform4fv(renderer::get_loc(p, "normals[0]"), 4, &normals[0][0]);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    const std::vector<uint8_t> px = read_pixels();
    EXPECT_GT(pixel(px, 100, 128)[3], 200) << "x = -0.22: between the start and the plane";
    EXPECT_EQ(pixel(px, 160, 128)[3], 0) << "x = 0.25: past the plane";
    EXPECT_EQ(pixel(px, 250, 128)[3], 0);
}

// [SECTION] Solids

TEST_F(Overlay_Programs, OutputIsLinearAndPremultiplied) {
    renderer::Render_Program& p = *state().manipdot_program;
    begin_draw(p);
    set_mat4(p, "PVM", overlay::identity<double>());
    glUniform4f(renderer::get_loc(p, "color"), 0.5f, 0.5f, 0.5f, 0.6f);
    glUniform1i(renderer::get_loc(p, "mode"), 2); // soft dot: full alpha near the centre
    const overlay::Shape_Range& plane = state().shapes[22];
    glDrawArrays(GL_TRIANGLES, GLint(plane.first), GLsizei(plane.count));
    const std::vector<uint8_t> px = read_pixels();
    const uint8_t* c = pixel(px, 128, 128);
    const double expected = std::pow(0.5, 2.2) * 0.6 * 255;
    EXPECT_NEAR(c[0], expected, 1.5);
    EXPECT_NEAR(c[3], 0.6 * 255, 1.5);
}

TEST_F(Overlay_Programs, ArcFillAddsHalfCoverageEachTurn) {
    renderer::Render_Program& p = *state().rotate_program;
    struct Case {
        double end;
        double inside, outside; // alpha inside the wedge of (0, end) and outside it
    };
    const double pi = 3.14159265358979323846;
    const Case cases[] = {{pi / 2, 0.5, 0.0}, {2.5 * pi, 0.75, 0.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.end);
        begin_draw(p);
        set_mat4(p, "PVM_arc", overlay::identity<double>());
        glUniform1i(renderer::get_loc(p, "hover_mask"), MANIP_ROTATE_MASK_X);
        glUniform1i(renderer::get_loc(p, "arc_mode"), 1);
        glUniform1f(renderer::get_loc(p, "angle_start"), 0.0f);
        glUniform1f(renderer::get_loc(p, "angle_end"), float(c.end));
        glUniform2f(renderer::get_loc(p, "res"), float(size), float(size));
        // The arc disc: the plane and its flipped twin of the rotate mesh.
        const overlay::Shape_Range& rotate = state().shapes[27];
        glDrawArrays(GL_TRIANGLES, GLint(rotate.first + 282), 12);
        const std::vector<uint8_t> px = read_pixels();
        // Both faces draw: each adds alpha a over the other, 1 - (1 - a)^2.
        auto both = [](double a) { return (1 - (1 - a) * (1 - a)) * 255; };
        EXPECT_NEAR(pixel(px, 170, 170)[3], both(c.inside), 2) << "first quadrant, in the wedge";
        EXPECT_NEAR(pixel(px, 80, 80)[3], both(c.outside), 2) << "third quadrant";
        EXPECT_EQ(pixel(px, 2, 2)[3], 0) << "outside the unit disc";
    }
}

TEST_F(Overlay_Programs, PointForceShowsItsDiscAndRingFacingTheEye) {
    renderer::Render_Program& p = *state().point_force_program;
    begin_draw(p);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    overlay::Manipulator g;
    g.kind = overlay::Manip_Kind::Point_Force;
    g.scale = {0.4, 0.4, 0.4};
    g.scale_factor = {0.8, 0.8, 0.8};
    Overlay_State view;
    view.camera_position = {0, 0, -1000}; // rays almost parallel to z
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
    EXPECT_NEAR(pixel(px, 128 + 25, 128)[3], 0.1 * 255, 2) << "inner disc, radius 0.4";
    EXPECT_NEAR(pixel(px, 128 + 77, 128)[3], 0.4 * 255, 2) << "outer ring to 0.8";
    EXPECT_EQ(pixel(px, 128 + 115, 128)[3], 0) << "beyond the outer radius";
    EXPECT_NEAR(pixel(px, 128 + 25, 128)[2], std::pow(254 / 255.0, 2.2) * 0.1 * 255, 2) << "light blue";
}

// [SECTION] Pure parts of the pass

TEST(Overlay_Masks, HoverMasksByState) {
    struct Case {
        const char* name;
        std::array<bool, 3> hover;
        bool centre, dragging;
        std::array<bool, 3> facing;
        overlay::Manip_Kind kind;
        int32_t move, scale, rotate;
    };
    using K = overlay::Manip_Kind;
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
    const std::array<double, 2> j = overlay::layer_jitter(2, 800, 400);
    EXPECT_DOUBLE_EQ(j[0], -0.75 / 800);
    EXPECT_DOUBLE_EQ(j[1], 0.25 / 400);
    Overlay_State s;
    s.view_projection = overlay::identity<double>().m;
    s.camera_forward = {0, 0, -1};
    s.camera_position = {0, 0, 10};
    Mat4d pv = overlay::jittered_view_projection(s, 2, 800, 400);
    const overlay::Vec4d moved = pv * overlay::Vec4d{0.3, 0.2, 0, 1};
    EXPECT_DOUBLE_EQ(moved.x, 0.3 - 0.75 / 800);
    EXPECT_DOUBLE_EQ(moved.y, 0.2 + 0.25 / 400);

    overlay::Manipulator m;
    m.position = {1, 2, 3};
    m.screen_scale = 2;
    // X is side-on to a camera looking down -Z: out 1.0215 s, size 0.522 s.
    const Mat4d side = overlay::get_manip_arrow_matrices(s, m, {1, 0, 0});
    const overlay::Vec4d base = side * overlay::Vec4d{0, 0, 0, 1};
    EXPECT_NEAR(base.x, 1 + 1.0215 * 2, 1e-9);
    EXPECT_NEAR(base.y, 2, 1e-9);
    const overlay::Vec4d apex = side * overlay::Vec4d{0, 0, 1, 1};
    EXPECT_NEAR(apex.x - base.x, 0.522 * 2, 1e-9);
    // Z is end-on: at s, size 0.58 s.
    const Mat4d end_on = overlay::get_manip_arrow_matrices(s, m, {0, 0, 1});
    EXPECT_NEAR((end_on * overlay::Vec4d{0, 0, 0, 1}).z, 3 + 2, 1e-9);
    EXPECT_NEAR((end_on * overlay::Vec4d{0, 0, 1, 1}).z, 3 + 2 + 0.58 * 2, 1e-9);
}

TEST(Overlay_Gizmos, ShiftTableAndSidePlanes) {
    const double offsets[4][2] = {{-0.25, -0.75}, {0.75, -0.25}, {-0.75, 0.25}, {0.25, 0.75}};
    for (int layer = 0; layer < 4; layer++) {
        const std::array<double, 2> j = overlay::layer_jitter(layer, 200, 100);
        EXPECT_DOUBLE_EQ(j[0], offsets[layer][0] / 200) << layer;
        EXPECT_DOUBLE_EQ(j[1], offsets[layer][1] / 100) << layer;
    }
    Overlay_State s;
    s.camera_forward = {0, 0, -1};
    s.camera_right = {1, 0, 0};
    s.camera_up = {0, 1, 0};
    s.field_of_view = 90;
    const std::array<overlay::Vec3d, 4> n = overlay::frustum_side_normals(s, 100, 100);
    const double r = std::sqrt(0.5);
    const double expected[4][3] = {{0, -r, r}, {r, 0, r}, {0, r, r}, {-r, 0, r}}; // bottom, right, top, left
    for (size_t i = 0; i < 4; i++) {
        EXPECT_NEAR(n[i].x, expected[i][0], 1e-12) << i;
        EXPECT_NEAR(n[i].y, expected[i][1], 1e-12) << i;
        EXPECT_NEAR(n[i].z, expected[i][2], 1e-12) << i;
    }
}

TEST(Overlay_Gizmos, OrthographicEyeLiesTheWidthFromTheLight) {
    Overlay_State s;
    s.use_ortho = true;
    s.orthographic_width = 7;
    s.camera_position = {0, 0, 50};
    s.camera_forward = {0, 0, -1};
    s.camera_right = {1, 0, 0};
    s.camera_up = {0, 1, 0};
    s.ortho_ndc_multiplier = {1, 1};
    Mat4d pv = overlay::scaling(0.1, 0.1, -0.001);
    overlay::Manipulator g;
    g.kind = overlay::Manip_Kind::Point_Light;
    g.position = {3, -2, 1};
    const overlay::Gizmo_Draw d = overlay::gizmo_draw(s, g, pv);
    const overlay::Vec3d p = overlay::vec3(g.position);
    EXPECT_NEAR(overlay::length(d.eye - p), 7, 1e-9);
    // On the line from the light to the image-plane point o under it.
    const overlay::Vec3d o = overlay::get_mouse_ray_origin(s, {0.3, -0.2});
    const overlay::Vec3d along = overlay::cross(d.eye - p, o - p);
    EXPECT_NEAR(overlay::length(along), 0, 1e-9);
    EXPECT_GT(overlay::dot(d.eye - p, o - p), 0);
    s.use_ortho = false;
    const overlay::Gizmo_Draw perspective = overlay::gizmo_draw(s, g, pv);
    EXPECT_EQ(perspective.eye.z, 50);
}

TEST(Overlay_Gizmos, KindsSelectTheirProgramAndScale) {
    Overlay_State s;
    overlay::Manipulator spot;
    spot.kind = overlay::Manip_Kind::Spot_Light;
    spot.params[0] = 3.14159265358979323846 / 2;
    spot.position = {1, 1, 1};
    spot.target_point = {1, 1, -5}; // 6 m away
    const overlay::Gizmo_Draw d = overlay::gizmo_draw(s, spot, overlay::identity<double>());
    EXPECT_EQ(d.program, &Overlay_State::spot_light_program);
    EXPECT_EQ(d.shape, overlay::Overlay_Shape::Spot_Light);
    EXPECT_NEAR(d.model.at(0, 0), 7.5, 1e-9);
    EXPECT_NEAR(d.model.at(1, 1), 7.5, 1e-9);
    EXPECT_NEAR(d.model.at(2, 2), 2, 1e-9);
    EXPECT_NEAR(d.model.at(0, 3), 1, 1e-12);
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

TEST(Overlay_Gizmos, LineForceMatrices) {
    const Overlay_State s = line_force_view();
    struct Case {
        const char* name;
        double length, ri, ro, twist;
        std::array<double, 3> m_diagonal, inner_diagonal;
        double noscale_z, twist_scale;
    };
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
        EXPECT_NEAR(std::sqrt(x.x * x.x + x.y * x.y + x.z * x.z), c.twist_scale, 1e-12);
    }
}

TEST(Overlay_Gizmos, LineForceCylinderEndsComePushSideFirst) {
    const Overlay_State s = line_force_view();
    struct Case {
        const char* name;
        std::array<double, 3> position, axis;
        bool infinite;
        std::array<double, 3> pos, to;
    };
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

TEST(Overlay_Gizmos, TorusMatricesPlaceTheirHeads) {
    auto origin_of = [](const Mat4d& m) { return m * overlay::Vec4d{0, 0, 0, 1}; };
    overlay::Manipulator g;
    g.kind = overlay::Manip_Kind::Torus_Force;
    g.transform = overlay::identity<double>().m;
    g.position = {1, 2, 3};
    g.scale_factor = {1.5, 2.5, 0};
    overlay::Torus_Force_Uniforms u = overlay::torus_force_uniforms(g);
    for (int i = 0; i < 3; i++) EXPECT_DOUBLE_EQ(u.m.at(i, i), -4);
    EXPECT_DOUBLE_EQ(u.m.at(0, 3), 1);
    EXPECT_DOUBLE_EQ(u.torus_m.at(2, 3), -3);

    // A torus turned 90 degrees about z at (1, 0, 0).
    g.position = {1, 0, 0};
    g.transform = overlay::rotation(3.14159265358979323846 / 2, overlay::Vec3d{0, 0, 1}).m;
    u = overlay::torus_force_uniforms(g);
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
    EXPECT_DOUBLE_EQ(b.x, u.x);
    EXPECT_DOUBLE_EQ(b.y, u.y);
    EXPECT_DOUBLE_EQ(b.w, u.w);
    // Depth as if one handle size nearer: the NDC z of z = -9.
    const overlay::Vec4d nearer = pv * overlay::Vec4d{0, 0, -9, 1};
    EXPECT_NEAR(b.z / b.w, nearer.z / nearer.w, 1e-12);
}

} // namespace
