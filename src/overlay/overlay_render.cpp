// Index:
// [SECTION] Programs
// [SECTION] Uniforms
// [SECTION] Pass frame
// [SECTION] Hover masks
// [SECTION] Manipulators
// [SECTION] Gizmos
// [SECTION] Overlay pass

#include "overlay/overlay_render.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <type_traits>

#include "base/context.h"
#include "base/fingerprint.h"
#include "overlay/overlay_manipulate.h"
#include "renderer/render.h"
#include "renderer/render_program.h"
#include "simulator/shader_programs.h"

namespace overlay {

using renderer::Render_Program;

// [SECTION] Programs

namespace {

// One row ties a program slot of the state to the two shader-cache names it is built from.
// Creation and destruction both walk this table, so a new program needs a row here and nothing
// else for its lifetime. The lists in update_programs and overlay_fingerprint are written out by
// hand and have to be extended separately.
struct Program_Files {
    renderer::Render_Program* Overlay_State::*field;
    const char* vertex;
    const char* fragment;
};

// The spot light draws with the directional light's fragment program.
constexpr Program_Files program_files[] = {
    {&Overlay_State::move_program, "shaders/overlay_move_vs.glsl", "shaders/overlay_move_fs.glsl"},
    {&Overlay_State::rotate_program, "shaders/overlay_rotate_vs.glsl", "shaders/overlay_rotate_fs.glsl"},
    {&Overlay_State::scale_program, "shaders/overlay_scale_vs.glsl", "shaders/overlay_scale_fs.glsl"},
    {&Overlay_State::manipdot_program, "shaders/overlay_manipdot_vs.glsl", "shaders/overlay_manipdot_fs.glsl"},
    {&Overlay_State::point_light_program, "shaders/overlay_point_light_vs.glsl", "shaders/overlay_point_light_fs.glsl"},
    {&Overlay_State::dir_light_program, "shaders/overlay_dir_light_vs.glsl", "shaders/overlay_dir_light_fs.glsl"},
    {&Overlay_State::ambient_light_program, "shaders/overlay_ambient_light_vs.glsl",
     "shaders/overlay_ambient_light_fs.glsl"},
    {&Overlay_State::spot_light_program, "shaders/overlay_spot_light_vs.glsl", "shaders/overlay_dir_light_fs.glsl"},
    {&Overlay_State::point_force_program, "shaders/overlay_point_force_vs.glsl", "shaders/overlay_point_force_fs.glsl"},
    {&Overlay_State::line_force_program, "shaders/overlay_line_force_vs.glsl", "shaders/overlay_line_force_fs.glsl"},
    {&Overlay_State::torus_force_program, "shaders/overlay_torus_force_vs.glsl", "shaders/overlay_torus_force_fs.glsl"},
};

// A name that is not in the cache is logged and gives an empty text, so one absent shader does not
// stop the loop that builds the other programs.
std::string_view expanded_text(std::span<const simulator::Cached_Shader> shaders, const char* name) {
    const int32_t i = simulator::find_cached_shader(shaders, name);
    if (i < 0) {
        LOG_ERROR("Overlay shader missing: %s", name);
        return {};
    }
    return shaders[size_t(i)].final_source;
}

} // namespace

// Whatever a slot holds is destroyed before the slot is filled again, so a second call rebuilds
// the programs in place. Slots therefore have to hold null or a program that is still alive on
// entry; destroy_overlay_programs leaves them null for that reason.
void create_overlay_programs(Overlay_State& state, std::span<const simulator::Cached_Shader> shaders) {
    // The texts come include-expanded from the shader cache, which has
    // already taken any disk override at start-up; the render-program
    // layer gets no file names, since it would read the files unexpanded.
    for (const Program_Files& f : program_files) {
        // A reference to the pointer inside the state, so the assignment below replaces the slot
        // itself and not a local copy.
        Render_Program*& program = state.*f.field;
        renderer::render_program_destroy(program);
        program = renderer::render_program_create(expanded_text(shaders, f.vertex), expanded_text(shaders, f.fragment),
                                                  {}, {});
        // Length -1 tells GL that the label is null-terminated. The vertex name serves as label
        // because it differs from row to row, while two rows share a fragment name. A zero handle
        // is skipped, since GL raises an error when asked to label a program that does not exist.
        if (program->handle) glObjectLabel(GL_PROGRAM, program->handle, -1, f.vertex);
    }
}

void destroy_overlay_programs(Overlay_State& state) {
    for (const Program_Files& f : program_files) {
        renderer::render_program_destroy(state.*f.field);
        // Cleared so that the null checks in the drawing code, and a later create call, do not
        // meet a pointer to a destroyed program.
        state.*f.field = nullptr;
    }
}

// [SECTION] Uniforms

namespace {

// Matrix products are formed in double precision and rounded here, as the last step, which keeps
// large world positions from losing digits midway. No transpose is requested because the matrices
// are already column-major, as GL expects. Like the other setters it writes to the program in use,
// so glUseProgram(p.handle) has to come first.
void set_mat4(Render_Program& p, const char* name, const Mat4d& m) {
    const Mat4f f = to_f32(m);
    glUniformMatrix4fv(renderer::get_loc(p, name), 1, GL_FALSE, f.m.data());
}
void set_vec4(Render_Program& p, const char* name, double x, double y, double z, double w) {
    glUniform4f(renderer::get_loc(p, name), float(x), float(y), float(z), float(w));
}
void set_vec4(Render_Program& p, const char* name, const std::array<double, 4>& v) {
    set_vec4(p, name, v[0], v[1], v[2], v[3]);
}
void set_vec3(Render_Program& p, const char* name, Vec3d v) {
    glUniform3f(renderer::get_loc(p, name), float(v.x), float(v.y), float(v.z));
}
void set_vec2(Render_Program& p, const char* name, double x, double y) {
    glUniform2f(renderer::get_loc(p, name), float(x), float(y));
}
void set_int(Render_Program& p, const char* name, int32_t v) { glUniform1i(renderer::get_loc(p, name), v); }
void set_float(Render_Program& p, const char* name, double v) { glUniform1f(renderer::get_loc(p, name), float(v)); }

// The planes go up as four vec4 elements, set one by one under their indexed names; w is a
// constant 1 and carries no plane distance.
void set_normals(Render_Program& p, const std::array<Vec3d, 4>& normals) {
    static const char* const names[4] = {"normals[0]", "normals[1]", "normals[2]", "normals[3]"};
    for (size_t i = 0; i < 4; i++) set_vec4(p, names[i], normals[i].x, normals[i].y, normals[i].z, 1.0);
}

// The shapes are ranges of one shared set of vertices, so choosing a shape means choosing first
// and count. An empty range draws nothing. Program, uniforms, vertex array and storage buffers
// must already be bound.
void draw_shape(const Overlay_State& state, Overlay_Shape shape) {
    const Shape_Range& r = state.shapes[size_t(shape)];
    if (r.count > 0) glDrawArrays(GL_TRIANGLES, GLint(r.first), GLsizei(r.count));
}

Mat4d translate(Vec3d p) { return translation(p.x, p.y, p.z); }
Mat4d rotate_x(double a) { return rotation(a, Vec3d{1, 0, 0}); }
Mat4d rotate_y(double a) { return rotation(a, Vec3d{0, 1, 0}); }
Mat4d rotate_z(double a) { return rotation(a, Vec3d{0, 0, 1}); }

constexpr double pi = 3.14159265358979323846;

} // namespace

// [SECTION] Pass frame

std::array<double, 2> layer_jitter(int32_t layer, double w, double h) {
    // Offsets in NDC times the viewport size. NDC spans 2 across w pixels, so an offset of 0.25 is
    // an eighth of a pixel: with w = 800 it becomes 0.0003125, where a pixel is 0.0025 wide. The
    // four rows differ in both x and y, so four layers sample four distinct columns and rows
    // inside a pixel.
    static constexpr double offsets[4][2] = {{-0.25, -0.75}, {0.75, -0.25}, {-0.75, 0.25}, {0.25, 0.75}};
    // The mask wraps the layer number, so layer 5 uses row 1 again and the index stays within the
    // table.
    const size_t row = size_t(layer & 3);
    return {offsets[row][0] / w, offsets[row][1] / h};
}

Mat4d jittered_view_projection(const Overlay_State& state, int32_t layer, double w, double h) {
    const std::array<double, 2> j = layer_jitter(layer, w, h);
    // The translation stands on the left, so it acts in clip space: x gains j times w, and after
    // the divide a point at any depth has moved by the same j. Placed on the right it would move
    // the world instead.
    return translation(j[0], j[1], 0.0) * mat4(state.view_projection);
}

std::array<Vec3d, 4> frustum_side_normals(const Overlay_State& state, double w, double h) {
    const std::array<double, 2> size = {w, h};
    // For a perspective camera these are the rays through the corners of the view. Crossing
    // neighbours while going round gives the side planes in the order bottom, right, top, left.
    // Swapping two factors would turn that plane's normal to the other side.
    const Vec3d d00 = get_mouse_ray_direction(state, {-1, -1}, size), d10 = get_mouse_ray_direction(state, {1, -1}, size);
    const Vec3d d01 = get_mouse_ray_direction(state, {-1, 1}, size), d11 = get_mouse_ray_direction(state, {1, 1}, size);
    return {normalize(cross(d00, d10)), normalize(cross(d10, d11)), normalize(cross(d11, d01)),
            normalize(cross(d01, d00))};
}

// [SECTION] Hover masks
//
// Plane handles are named by the axis normal to their plane: two hovered
// axes select a handle's plain bit, every handle not hovered keeps its N bit.

int32_t move_hover_mask(const Manipulator& m) {
    // Bits 3 to 5 are a single axis, 2 means nothing is hovered, 6 to 8 are the hovered plane
    // handles YZ, XZ, XY, and 9 to 11 their N bits. Hovering x and y gives 1 << 8 with N bits 9
    // and 10, so 0x700; nothing hovered gives 0xE04. The numbers belong to the move program alone:
    // the scale and rotate masks give the same bits other meanings.
    const bool hx = m.hover[0], hy = m.hover[1], hz = m.hover[2], hc = m.hover_center;
    const int n = int(hx) + int(hy) + int(hz);
    int32_t mask = 0;
    if (n == 1) mask = int32_t(hx) << 3 | int32_t(hy) << 4 | int32_t(hz) << 5;
    else if (n == 0) mask = hc ? 0 : 1 << 2;
    else mask = (hx && hy ? 1 << 8 : 0) | (hy && hz ? 1 << 6 : 0) | (hx && hz ? 1 << 7 : 0);
    // Added in all cases, also with a single axis or nothing hovered, because a plane handle that
    // is not hovered has to keep its N bit then too.
    mask |= (hx && hy ? 0 : 1 << 11) | (hy && hz ? 0 : 1 << 9) | (hx && hz ? 0 : 1 << 10);
    return mask | int32_t(hc) << 21;
}

// Without a drag this is the move mask with other numbers: planes at 15 to 17, their N bits at 18
// to 20, the centre at 23. During a drag these are dropped and the drag bits stand alone, so
// dragging the x handle gives 0x80.
int32_t scale_hover_mask(const Manipulator& m) {
    const bool hx = m.hover[0], hy = m.hover[1], hz = m.hover[2], hc = m.hover_center;
    const bool dx = hx && m.dragging, dy = hy && m.dragging, dz = hz && m.dragging, dc = hc && m.dragging;
    const int n = int(hx) + int(hy) + int(hz);
    int32_t mask = 0;
    if (n == 1) mask = int32_t(hx) << 3 | int32_t(hy) << 4 | int32_t(hz) << 5;
    else if (n == 0 && !hc) mask = 1 << 2;
    else mask = (hx && hy ? 1 << 17 : 0) | (hy && hz ? 1 << 15 : 0) | (hx && hz ? 1 << 16 : 0);
    mask |= (hx && hy ? 0 : 1 << 20) | (hy && hz ? 0 : 1 << 18) | (hx && hz ? 0 : 1 << 19) | int32_t(hc) << 23;
    // This has to follow the hover bits and precede the drag bits: it wipes the former, including
    // the centre's bit 23, and must not touch the latter.
    if (dx || dy || dz || dc) mask = 0;
    mask |= int32_t(dx) << 7 | int32_t(dy) << 8 | int32_t(dz) << 9;
    // Dragging the centre sets the three axis drag bits 7 to 9 together with bit 10 of its own,
    // since it scales along all axes at once.
    if (dc) mask |= 0x780;
    return mask;
}

namespace {

bool turns_with_angle(Manip_Kind k) {
    return k == Manip_Kind::Dir_Light || k == Manip_Kind::Spot_Light || k == Manip_Kind::Camera;
}

} // namespace

// At rest, bits 3 to 5 mark a single hovered ring, bit 2 none, and 6 to 8 the rings that are not
// hovered. A drag replaces all of these by bit 17 plus one of 10 to 12, so dragging the x ring
// gives 0x20400 before the last bits are added. Nothing hovered gives 0x1C4.
int32_t rotate_hover_mask(const Manipulator& m) {
    const bool hx = m.hover[0], hy = m.hover[1], hz = m.hover[2];
    const bool dx = hx && m.dragging, dy = hy && m.dragging, dz = hz && m.dragging;
    const int n = int(hx) + int(hy) + int(hz);
    int32_t mask = 0;
    if (!(dx || dy || dz)) {
        if (n == 1) mask = int32_t(hx) << 3 | int32_t(hy) << 4 | int32_t(hz) << 5;
        else if (n == 0) mask = 1 << 2;
        mask |= int32_t(!hx) << 6 | int32_t(!hy) << 7 | int32_t(!hz) << 8;
    } else {
        mask = 1 << 17;
    }
    mask |= int32_t(dx) << 10 | int32_t(dy) << 11 | int32_t(dz) << 12;
    // The kind bit and the facing bits below are added after the branch, so they are present at
    // rest and during a drag alike.
    if (turns_with_angle(m.kind)) mask |= 1 << 21;
    return mask | int32_t(m.ring_facing[0]) << 23 | int32_t(m.ring_facing[1]) << 24 | int32_t(m.ring_facing[2]) << 25;
}

// [SECTION] Manipulators

Mat4d get_manip_arrow_matrices(const Overlay_State& state, const Manipulator& m, Vec3d axis) {
    // Places an arrow head modelled along +z on one world axis. k is 0 when the axis points along
    // the view and 1 when it lies across it. For k = 0 the head sits one handle size out at scale
    // 0.58; for k = 1 it sits 0.9 * 1.135 = 1.0215 sizes out at scale 0.522, so it changes
    // smoothly as the camera turns.
    const Vec3d f = normalize(vec3(state.camera_forward));
    const double k = 1 - std::abs(dot(axis, f));
    const double s = m.screen_scale;
    // The comparison is exact, so the axis has to be precisely a world unit vector; anything but x
    // or y is treated as z. Both quarter turns carry +z onto the wanted axis.
    const Mat4d r = axis.x == 1 ? rotate_y(pi / 2) : axis.y == 1 ? rotate_x(-pi / 2) : identity<double>();
    return translate(vec3(m.position)) * r * scaling(s * (1 - 0.1 * k)) * translation(0.0, 0.0, 1 + 0.135 * k) *
           scaling(0.58);
}

// Gives the part the depth it would have one handle size nearer to the camera, while its outline
// on screen stays put. That lets heads win the depth test against the rest of the same handle
// without growing or shifting.
Mat4d get_manip_part_matrices(const Overlay_State& state, const Manipulator& m, const Mat4d& model) {
    const Mat4d pv = mat4(state.view_projection);
    const Vec3d p = vec3(m.position), c = vec3(state.camera_position);
    const Vec3d toward = normalize(c - p);
    auto ndc_z = [](const Vec4d& clip) { return clip.z / clip.w; };
    const Mat4d pulled = pv * translate(toward * m.screen_scale) * model;
    // Measured at the model's origin and after the divide by w, so the whole part receives one
    // common NDC depth shift.
    const double dz = ndc_z(pulled * Vec4d{0, 0, 0, 1}) - ndc_z(pv * model * Vec4d{0, 0, 0, 1});
    Mat4d z = identity<double>();
    // An entry in the w column of the z row adds dz * w to clip z; the divide turns this into
    // exactly dz for each vertex, and x, y and w are not affected.
    z.at(2, 3) = dz;
    return z * pv * model;
}

namespace {

// What the draw functions share for one layer: the jittered view projection, the viewport size in
// pixels and the side planes. The two render entry points fill it in before drawing, and the draw
// functions take it as const.
struct Pass {
    Mat4d pvj;
    double w = 0, h = 0;
    std::array<Vec3d, 4> normals{};
};

// The world-axis line through p, 1000 handle sizes each way, clipped to the
// view: (start.xy, end.xy) in NDC.
std::array<double, 4> axis_line(const Overlay_State& s, const Pass& pass, Vec3d from, Vec3d to) {
    // The jittered matrix is used so that the end points land where the layer's other geometry
    // does. When the clip leaves nothing, all four numbers are 0 and the line has no extent.
    return clip_segment_to_view(from, to, pass.pvj, s, vec3(s.camera_position), {pass.w, pass.h}).ndc;
}

// The name of the orthographic switch is a parameter because the rotate program calls it cam_ortho
// and the others use_ortho. The program must be in use already.
void set_common(Render_Program& p, const Overlay_State& s, const Pass& pass, const char* ortho_name) {
    set_vec2(p, "res", pass.w, pass.h);
    set_int(p, ortho_name, s.use_ortho ? 1 : 0);
    set_normals(p, pass.normals);
    set_vec3(p, "cam_f", vec3(s.camera_forward));
    set_mat4(p, "PV", pass.pvj);
}

void draw_move(Overlay_State& s, const Pass& pass) {
    Render_Program& p = *s.move_program;
    glUseProgram(p.handle);
    static const Vec3d axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (const Manipulator& m : s.manipulators) {
        const Vec3d pos = vec3(m.position);
        const Mat4d model = translate(pos) * scaling(m.screen_scale);
        // Uniforms stay with the program between draws, so values that depend on the manipulator
        // are written again for each one before its single draw call.
        set_mat4(p, "PVM", pass.pvj * model);
        set_mat4(p, "M", model);
        set_mat4(p, "PVM_head_x", get_manip_part_matrices(s, m, get_manip_arrow_matrices(s, m, axes[0])));
        set_mat4(p, "PVM_head_y", get_manip_part_matrices(s, m, get_manip_arrow_matrices(s, m, axes[1])));
        set_mat4(p, "PVM_head_z", get_manip_part_matrices(s, m, get_manip_arrow_matrices(s, m, axes[2])));
        set_int(p, "hover_mask", move_hover_mask(m));
        static const char* const names[3] = {"line_x", "line_y", "line_z"};
        for (size_t i = 0; i < 3; i++) {
            const Vec3d reach = axes[i] * (1000 * m.screen_scale);
            set_vec4(p, names[i], axis_line(s, pass, pos - reach, pos + reach));
        }
        // Runs from where the drag began to the current position, in NDC like the axis lines. It
        // is set without looking at the drag state, so start_position has to be meaningful at rest
        // too.
        set_vec4(p, "line_moving", axis_line(s, pass, vec3(m.start_position), pos));
        set_common(p, s, pass, "use_ortho");
        set_vec3(p, "cam_pos", vec3(s.camera_position));
        draw_shape(s, Overlay_Shape::Move);
    }
}

void draw_scale(Overlay_State& s, const Pass& pass) {
    Render_Program& p = *s.scale_program;
    glUseProgram(p.handle);
    // The depth comparison is stated here because this handle relies on it to sort its parts. The
    // setting is not restored afterwards.
    glDepthFunc(GL_LESS);
    static const Vec3d axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (const Manipulator& m : s.manipulators) {
        const Vec3d pos = vec3(m.position);
        // Unlike the move handle, this model also turns with the manipulator's rotation. One
        // pulled matrix serves all its heads, and the stretch of a drag reaches the shader
        // separately as gizmo_scale.
        const Mat4d model = translate(pos) * quaternion_matrix(m.rotation) * scaling(m.screen_scale);
        set_mat4(p, "PVM", pass.pvj * model);
        set_mat4(p, "M", model);
        set_mat4(p, "PVM_head", get_manip_part_matrices(s, m, model));
        set_vec3(p, "gizmo_scale", vec3(m.scale_factor));
        set_int(p, "hover_mask", scale_hover_mask(m));
        static const char* const names[3] = {"line_x", "line_y", "line_z"};
        for (size_t i = 0; i < 3; i++) {
            const Vec3d reach = axes[i] * (1000 * m.screen_scale);
            set_vec4(p, names[i], axis_line(s, pass, pos - reach, pos + reach));
        }
        set_common(p, s, pass, "use_ortho");
        set_vec3(p, "cam_pos", vec3(s.camera_position));
        draw_shape(s, Overlay_Shape::Scale);
    }
}

// The circle that outlines the sphere of radius r around p seen from e.
Mat4d silhouette_circle(Vec3d p, Vec3d e, double r, Vec3d up) {
    const double d = length(p - e);
    const Vec3d l = (p - e) * (1 / d);
    // The tangents from the eye touch the sphere in a circle that lies z along the line of sight
    // and has radius h, nearer than the centre and smaller than r. With d = 5 and r = 3, z is 16 /
    // 5 = 3.2 and h is 3 * 4 / 5 = 2.4. The eye has to be outside the sphere (d > r), or the root
    // has no real value.
    const double z = (d * d - r * r) / d, h = r * std::sqrt(d * d - r * r) / d;
    // up must not be parallel to the line of sight, or the cross product has no direction to
    // normalise.
    const Vec3d u1 = normalize(cross(l, up)), u2 = cross(l, u1);
    Mat4d basis = identity<double>();
    const Vec3d columns[3] = {u1, u2, l};
    for (int c = 0; c < 3; c++) {
        basis.at(0, c) = columns[c].x;
        basis.at(1, c) = columns[c].y;
        basis.at(2, c) = columns[c].z;
    }
    // Read from the right: a unit circle in the xy plane is sized to h, turned to face the eye,
    // then moved to its place on the line of sight.
    return translate(e + l * z) * basis * scaling(h);
}

void draw_rotate(Overlay_State& s, const Pass& pass) {
    Render_Program& p = *s.rotate_program;
    glUseProgram(p.handle);
    // Depth testing is off for the whole rotate handle, so scene depth does not hide the rings and
    // what covers what follows from the drawing order.
    glDisable(GL_DEPTH_TEST);
    for (const Manipulator& m : s.manipulators) {
        const bool dx = m.hover[0] && m.dragging, dy = m.hover[1] && m.dragging, dz = m.hover[2] && m.dragging;
        Mat4d ring = identity<double>();
        bool facing = false;
        Vec3d drag_axis{};
        // At most one ring counts as dragged, x before y before z. The arc is modelled in the xy
        // plane; the rotation stands it up so that its normal is the dragged axis, and z needs
        // none.
        if (dx) ring = rotate_y(pi / 2), facing = m.ring_facing[0], drag_axis = {1, 0, 0};
        else if (dy) ring = rotate_x(-pi / 2), facing = m.ring_facing[1], drag_axis = {0, 1, 0};
        else if (dz) facing = m.ring_facing[2], drag_axis = {0, 0, 1};
        const Vec3d pos = vec3(m.position);
        const double sc = m.screen_scale;
        // The handle's own angle about z tilts the arc's frame for the kinds that have one. With
        // the z ring hovered, or the dragged ring seen face-on, the frame stays aligned with the
        // world axes.
        const bool turn = turns_with_angle(m.kind) && !m.hover[2] && !facing;
        const Mat4d frame = translate(pos) * (turn ? rotate_z(m.angle) : identity<double>()) * ring;
        const Mat4d model = translate(pos) * scaling(sc);
        set_mat4(p, "PVM", pass.pvj * model);
        set_mat4(p, "M", model);
        set_mat4(p, "PVM_foreground", get_manip_part_matrices(s, m, model));
        set_mat4(p, "M_dir", translate(pos) * rotate_z(m.angle) * scaling(sc));
        set_mat4(p, "PVM_arc", pass.pvj * frame * scaling(sc));
        const double start = m.start_params[0], sweep = m.params[0];
        // Thin across and one handle size long in its z direction, which the rotation lays onto y.
        // The extra pi / 2 in the two lines below then brings it onto the radius at the given
        // angle: with start 0, y ends at -x.
        const Mat4d arrow = rotate_x(-pi / 2) * scaling(0.15 * sc, 0.15 * sc, sc);
        set_mat4(p, "PVM_arrow_start", pass.pvj * frame * rotate_z(start + pi / 2) * arrow);
        set_mat4(p, "PVM_arrow_end", pass.pvj * frame * rotate_z(start + sweep + pi / 2) * arrow);
        set_int(p, "arc_mode", 1);
        set_float(p, "angle_start", start);
        // params[0] is the sweep in radians and not an end angle, so the end is the sum; a
        // negative sweep runs the arc the other way.
        set_float(p, "angle_end", start + sweep);
        const bool dragging = dx || dy || dz;
        const Vec3d reach = drag_axis * (1000 * sc);
        set_vec4(p, "line", dragging ? axis_line(s, pass, pos - reach, pos + reach) : std::array<double, 4>{});
        set_vec3(p, "light_pos", pos);
        set_float(p, "light_r", 1.15 * sc);
        Vec3d eye = vec3(s.camera_position);
        // Orthographic rays are parallel, but the silhouette needs a point to look from. So the
        // ray that passes through the handle is found, and the eye is put on it at
        // orthographic_width from the handle. With a width of 20 the eye is 20 units in front. The
        // NDC must be multiplied by ortho_ndc_multiplier first, as get_mouse_ray_origin expects.
        if (s.use_ortho) {
            const Vec4d ndc = project_point(pass.pvj, pos);
            const Vec3d o = get_mouse_ray_origin(
                s, {ndc.x * s.ortho_ndc_multiplier[0], ndc.y * s.ortho_ndc_multiplier[1]});
            eye = pos - normalize(pos - o) * s.orthographic_width;
        }
        set_mat4(p, "M_whole", silhouette_circle(pos, eye, sc, vec3(s.camera_up)));
        // Here cam_pos gets the substitute eye and cam_pos_ortho the real camera position.
        // draw_line_force assigns the two names the other way round, so these lines cannot be
        // copied between the programs.
        set_vec3(p, "cam_pos", eye);
        set_vec3(p, "cam_pos_ortho", vec3(s.camera_position));
        set_vec3(p, "cam_r", vec3(s.camera_right));
        set_vec3(p, "cam_u", vec3(s.camera_up));
        set_vec2(p, "ortho_ndc_multiplier", s.ortho_ndc_multiplier[0], s.ortho_ndc_multiplier[1]);
        set_float(p, "orthographic_width", s.orthographic_width);
        set_int(p, "hover_mask", rotate_hover_mask(m));
        set_common(p, s, pass, "cam_ortho");
        draw_shape(s, Overlay_Shape::Rotate);
    }
}

// Handle dots are prepared but not drawn: whether they show is not decided.
void prepare_handle_dots(Overlay_State& s, const Pass& pass, bool scale) {
    Render_Program& p = *s.manipdot_program;
    const double size = scale ? 77.777 : 35.0;
    for (const Manipulator& m : s.manipulators) {
        // A manipulator in the middle of a drag gets no dot, whichever of its handles is held.
        if (m.dragging && (m.hover[0] || m.hover[1] || m.hover[2] || m.hover_center)) continue;
        // Stays off after the function returns. render_manipulators allows for this: it draws the
        // move handle before the dots and turns the test on again ahead of the scale handle.
        glDisable(GL_DEPTH_TEST);
        glUseProgram(p.handle);
        const Vec4d c = project_point(mat4(s.view_projection), vec3(m.position));
        // Built directly in NDC, with no model or depth, so the size is the same at any distance.
        // A shape reaching from -1 to 1 comes out size pixels wide: 35 / 700 = 0.05 of NDC to each
        // side is 17.5 pixels.
        set_mat4(p, "PVM", translation(c.x, c.y, 0.0) * scaling(size / pass.w, size / pass.h, 1.0));
        set_int(p, "mode", scale ? 3 : 0);
        set_vec4(p, "color", 1, 1, 1, 1);
    }
}

} // namespace

// Relies on draw_layer for the bound vertex array, the storage buffers and this frame's
// screen_scale values. GL state is set in full here because render_gizmos runs just before and
// leaves the depth test off.
void render_manipulators(Overlay_State& s, int32_t layer, std::array<int32_t, 2> viewport) {
    Pass pass;
    pass.w = viewport[0];
    pass.h = viewport[1];
    pass.pvj = jittered_view_projection(s, layer, pass.w, pass.h);
    if (s.point_light_program) renderer::render_program_update(*s.point_light_program);
    if (s.dir_light_program) renderer::render_program_update(*s.dir_light_program);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    // Blending for premultiplied alpha: the colour is added as it is, so the fragment programs
    // have to output colour already multiplied by alpha.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    pass.normals = frustum_side_normals(s, pass.w, pass.h);
    switch (s.mode) {
    case Manip_Mode::Move:
        draw_move(s, pass);
        prepare_handle_dots(s, pass, false);
        break;
    case Manip_Mode::Rotate: draw_rotate(s, pass); break;
    case Manip_Mode::Scale:
        prepare_handle_dots(s, pass, true);
        // prepare_handle_dots may have switched the test off, and the scale handle depends on it.
        glEnable(GL_DEPTH_TEST);
        draw_scale(s, pass);
        break;
    case Manip_Mode::None: break;
    }
}

// [SECTION] Gizmos

Vec3d gizmo_projected_eye(const Overlay_State& s, const Mat4d& pvj, Vec3d p) {
    // The point from which a ray reaches p: projecting p and asking for the ray at that spot finds
    // it. In perspective this is the camera position. In orthographic mode the distance is
    // normalised to orthographic_width, so with p 4 units from the ray origin and a width of 20,
    // the eye lies 20 units back along the same ray.
    const Vec4d ndc = project_point(pvj, p);
    const Vec3d o = get_mouse_ray_origin(s, {ndc.x * s.ortho_ndc_multiplier[0], ndc.y * s.ortho_ndc_multiplier[1]});
    if (!s.use_ortho) return o;
    return p - (p - o) * (s.orthographic_width / length(p - o));
}

// Chooses program, shape, model matrix, eye and radii by kind. The two force kinds with many
// uniforms get just a program and a shape here, since line_force_uniforms and torus_force_uniforms
// work out the rest.
Gizmo_Draw gizmo_draw(const Overlay_State& s, const Manipulator& g, const Mat4d& pvj) {
    Gizmo_Draw d;
    const Vec3d p = vec3(g.position);
    d.eye = vec3(s.camera_position);
    // The directional and ambient gizmos keep a constant size on screen.
    const double small = 0.33299999999999996 * g.screen_scale;
    // General values for the kinds below; the ambient light replaces light_r by its
    // screen-constant size.
    d.light_r = g.scale[0];
    d.light_r2 = g.scale_factor[0];
    switch (g.kind) {
    case Manip_Kind::Point_Light:
        d.program = &Overlay_State::point_light_program, d.shape = Overlay_Shape::Point_Light;
        d.eye = gizmo_projected_eye(s, pvj, p);
        break;
    case Manip_Kind::Dir_Light:
        d.program = &Overlay_State::dir_light_program, d.shape = Overlay_Shape::Dir_Light;
        d.model = translate(p) * quaternion_matrix(g.rotation) * scaling(small);
        break;
    case Manip_Kind::Ambient_Light:
        d.program = &Overlay_State::ambient_light_program, d.shape = Overlay_Shape::Ambient_Light;
        d.model = translate(p) * scaling(small);
        d.eye = gizmo_projected_eye(s, pvj, p);
        d.light_r = small;
        break;
    case Manip_Kind::Spot_Light: {
        // The cone is 3 long with a rim of 0.8: scaled to reach the target
        // at the cone angle.
        d.program = &Overlay_State::spot_light_program, d.shape = Overlay_Shape::Spot_Light;
        double dist = length(vec3(g.target_point) - p);
        // A target at the light's own position would scale the cone to nothing, so a length of 10
        // stands in.
        if (dist == 0) dist = 10;
        // The factors undo the mesh's own length and rim. With dist = 6 and a full cone angle of
        // 90 degrees, l is 2 and k is 3 / 0.8 * 2 = 7.5; the cone is then 3 * 2 = 6 long and its
        // rim 0.8 * 7.5 = 6, which is dist * tan(45 degrees).
        const double l = dist / 3, k = std::tan(g.params[0] / 2) * 3 / 0.8 * l;
        d.model = translate(p) * quaternion_matrix(g.rotation) * scaling(k, k, l);
        break;
    }
    case Manip_Kind::Point_Force:
        // The negative scale turns the proxy inside out: its far half
        // rasterises, once per pixel, also with the eye inside it.
        d.program = &Overlay_State::point_force_program, d.shape = Overlay_Shape::Point_Force;
        d.model = translate(p) * scaling(-g.scale_factor[0], -g.scale_factor[1], -g.scale_factor[2]);
        break;
    case Manip_Kind::Line_Force:
        d.program = &Overlay_State::line_force_program, d.shape = Overlay_Shape::Line_Force;
        break;
    case Manip_Kind::Torus_Force:
        d.program = &Overlay_State::torus_force_program, d.shape = Overlay_Shape::Torus_Force;
        break;
    default: // cameras have no gizmo
        break;
    }
    return d;
}

Line_Force_Uniforms line_force_uniforms(const Overlay_State& s, const Manipulator& g, const Mat4d& pvj,
                                        std::array<double, 2> viewport) {
    Line_Force_Uniforms u;
    // move_offset is a point here, and the axis is the vector from the centre to it. Nothing below
    // normalises it, so the lengths hold when that point is one unit away.
    const Vec3d p = vec3(g.position), a = vec3(g.move_offset) - p;
    const double len = std::abs(g.length), sc = g.screen_scale, ri = g.scale[0], ro = g.scale_factor[0];
    // The sign of length is a direction: sizes use the absolute value, and the sign flips just the
    // z axis of m_noscale.
    const double sigma = g.length >= 0 ? 1.0 : -1.0;
    const Vec3d e = gizmo_projected_eye(s, pvj, p);
    u.cam_pos_ortho = e;
    const Vec3d A = p - a * (len * 0.5), B = p + a * (len * 0.5);
    // The difference of outer and inner scale, taken per component along the axis, lengthens the
    // outer segment at both ends. With a = (0, 0, 1), length 4 and z scales 1 and 1.5, the inner
    // segment runs from -2 to 2 and the outer from -2.5 to 2.5.
    const Vec3d grow = {a.x * (g.scale_factor[0] - g.scale[0]), a.y * (g.scale_factor[1] - g.scale[1]),
                        a.z * (g.scale_factor[2] - g.scale[2])};
    const Vec3d Ao = A - grow, Bo = B + grow;
    // The axis line reaches about 17.3 handle sizes each way, whatever the length of the force,
    // and is then clipped to the view.
    const double reach = 10 * std::sqrt(3.0) * sc;
    const Vec3d Ax = p - a * reach, Bx = p + a * reach;

    const Vec3d f = vec3(s.camera_forward);
    // The cutting plane faces the camera and lies half an outer radius in front of the eye, so its
    // distance grows with the force's thickness.
    const Vec3d q = e + Vec3d{f.x * ro, f.y * ro, f.z * ro} * 0.5;
    const Plane_Clip inner = clip_segment_to_plane(A, B, s, q, f, e);
    // An infinite force keeps its unclipped end points for the inner segment; the outer one is
    // clipped in both cases.
    u.light_pos = g.infinite ? A : inner.a;
    u.light_to = g.infinite ? B : inner.b;
    const Plane_Clip outer = clip_segment_to_plane(Ao, Bo, s, q, f, e);
    u.light_pos_outer = outer.a;
    u.light_to_outer = outer.b;
    const View_Clip axis = clip_segment_to_view(Ax, Bx, pvj, s, e, viewport);
    u.light_axis_pos = axis.a;
    u.light_axis_to = axis.b;

    // At least one unit across, so a small falloff still shows a box.
    auto clamp_unit = [](double v) { return v == 0 ? 0.0 : std::copysign(std::max(1.0, std::abs(v)), v); };
    const Mat4d frame = translate(p) * mat4(g.transform);
    // Negative factors turn the box inside out, as for the point force. An outer radius of 0.05
    // gives -0.5, which becomes -1; 0 stays 0, and a length of 4 with radius 2 gives -40 along the
    // axis. The inner box is not widened in this way.
    u.m = frame * scaling(clamp_unit(-10 * ro), clamp_unit(-10 * ro), clamp_unit(-5 * len * ro));
    u.m_inner = frame * scaling(-ri, -ri, -0.5 * len * ri);
    u.m_noscale = frame * scaling(sc, sc, sigma * sc);
    const double tau = g.params[0] >= 0 ? 1.0 : -1.0, theta = g.params[0] >= 0 ? 5.78 : 9.98;
    // With no twist the arrow is scaled to a point and disappears, so it needs no branch at the
    // draw call.
    const double k = g.params[0] != 0 ? 0.5 * sc : 0.0;
    u.m_twist = frame * translation(sc * -0.603, sc * tau * 0.356, 0.0) * rotate_z(theta) * rotate_x(pi / 2) *
                scaling(k);
    return u;
}

Torus_Force_Uniforms torus_force_uniforms(const Manipulator& g) {
    Torus_Force_Uniforms u;
    const Vec3d p = vec3(g.position);
    const Mat4d r = mat4(g.transform);
    Mat4d rt = identity<double>();
    // The transpose stands in for the inverse, which holds only while the 3x3 part of transform is
    // a pure rotation. Scale or shear in it would make torus_m and torus_m_ntr stop undoing each
    // other.
    for (int row = 0; row < 3; row++)
        for (int col = 0; col < 3; col++) rt.at(row, col) = r.at(col, row);
    const double s = g.screen_scale, a = g.params[0], b = g.params[1], c = g.params[2];
    const double r2 = g.scale_factor[0], r3 = g.scale_factor[1];
    const double quarter = 1.5707963267948966;
    // Zero strength gives scale 0, which hides the arrow belonging to it; any other strength shows
    // it at full size.
    auto nz = [](double x) { return x == 0 ? 0.0 : 1.0; };
    const Mat4d frame = translate(p) * r; // torus frame to world
    // The centre of the tube's cross-section on the frame's x axis, r3 from the middle. The twist
    // and repel arrows are placed relative to it.
    const Mat4d section = frame * translation(r3, 0.0, 0.0);
    // Reaches r2 + r3 from the centre, the outermost point of the tube, so radii 1 and 4 give 5.
    // It carries no rotation, and the negative sign turns it inside out.
    u.m = translate(p) * scaling(-(r2 + r3));
    u.torus_m = rt * translate(p * -1.0);
    u.torus_m_ntr = frame;
    u.m_noscale = section * rotate_x(quarter) * scaling(0.75 * s);
    // The head follows the circle around the section: strength 1 is a quarter turn, at 0.75 * 0.7
    // = 0.525 handle sizes from the section's centre. psi points it the way the twist runs, so it
    // reverses with the sign.
    const double psi = a > 0 ? quarter : -quarter;
    u.m_twist = section * scaling(0.75) * rotate_x(quarter) * rotate_z(-a * quarter) * translation(0.0, 0.7 * s, 0.0) *
                rotate_z(psi) * rotate_x(quarter) * scaling(0.5 * s * nz(a));
    u.m_repel = section * rotate_x(quarter) * scaling(0.375 * s * nz(b));
    const double k = 0.375 * s * nz(c), sigma = c >= 0 ? 1.0 : -1.0;
    // Strength moves this arrow around the torus axis, a quarter turn per unit, and a negative
    // strength mirrors it along its own z so that it points back.
    u.m_push = frame * rotate_z(-c * quarter) * translation(r3, 0.0, 0.0) * rotate_x(quarter) * scaling(k, k, sigma * k);
    // Bits 0, 1 and 4 are the three hover flags, bits 2 and 3 hold hover_index[1] and bits 5 and 6
    // hover_index[0]; the mask by 3 keeps an index from spilling into its neighbours. hover[1]
    // with index 3 gives 2 + 12 = 14.
    u.hover_mask = int32_t(g.hover[0]) | int32_t(g.hover[1]) << 1 | int32_t(g.hover_index[1] & 3) << 2 |
                   int32_t(g.hover[2]) << 4 | int32_t(g.hover_index[0] & 3) << 5;
    return u;
}

namespace {

// The line force sets its own uniforms: no hover mask, no selection.
void draw_line_force(Overlay_State& s, const Pass& pass, const Manipulator& g) {
    Render_Program& p = *s.line_force_program;
    const Line_Force_Uniforms u = line_force_uniforms(s, g, pass.pvj, {pass.w, pass.h});
    glUseProgram(p.handle);
    set_mat4(p, "PV", pass.pvj);
    set_mat4(p, "M", u.m);
    set_mat4(p, "M_inner", u.m_inner);
    set_mat4(p, "M_noscale", u.m_noscale);
    set_mat4(p, "M_twist", u.m_twist);
    set_vec2(p, "res", pass.w, pass.h);
    set_normals(p, pass.normals);
    set_vec3(p, "cam_pos", vec3(s.camera_position));
    set_vec3(p, "cam_pos_ortho", u.cam_pos_ortho);
    set_vec3(p, "cam_f", vec3(s.camera_forward));
    set_vec3(p, "cam_r", vec3(s.camera_right));
    set_vec3(p, "cam_u", vec3(s.camera_up));
    set_int(p, "use_ortho", s.use_ortho ? 1 : 0);
    set_float(p, "orthographic_width", s.orthographic_width);
    set_vec2(p, "ortho_ndc_multiplier", s.ortho_ndc_multiplier[0], s.ortho_ndc_multiplier[1]);
    set_vec3(p, "light_pos", u.light_pos);
    set_vec3(p, "light_axis_pos", u.light_axis_pos);
    set_vec3(p, "light_pos_outer", u.light_pos_outer);
    set_float(p, "light_r", g.scale[0]);
    set_float(p, "light_r2", g.scale_factor[0]);
    set_vec3(p, "light_to", u.light_to);
    set_vec3(p, "light_axis_to", u.light_axis_to);
    set_vec3(p, "light_to_outer", u.light_to_outer);
    set_float(p, "twist", g.params[0]);
    set_int(p, "infinite", g.infinite ? 1 : 0);
    set_float(p, "manip_scale", g.screen_scale);
    draw_shape(s, Overlay_Shape::Line_Force);
}

void draw_torus_force(Overlay_State& s, const Pass& pass, const Manipulator& g) {
    Render_Program& p = *s.torus_force_program;
    const Torus_Force_Uniforms u = torus_force_uniforms(g);
    glUseProgram(p.handle);
    set_mat4(p, "PV", pass.pvj);
    set_mat4(p, "M", u.m);
    set_mat4(p, "M_noscale", u.m_noscale);
    set_mat4(p, "M_twist", u.m_twist);
    set_mat4(p, "M_repel", u.m_repel);
    set_mat4(p, "M_push", u.m_push);
    set_mat4(p, "M_detransform", u.torus_m);
    set_mat4(p, "M_dedetransform", u.torus_m_ntr);
    set_mat4(p, "torus_M", u.torus_m);
    set_mat4(p, "torus_M_ntr", u.torus_m_ntr);
    set_vec2(p, "res", pass.w, pass.h);
    set_normals(p, pass.normals);
    set_vec3(p, "cam_pos", vec3(s.camera_position));
    set_vec3(p, "cam_f", vec3(s.camera_forward));
    set_vec3(p, "light_pos", vec3(g.position));
    set_float(p, "light_r", g.scale[0]);
    set_float(p, "light_r2", g.scale_factor[0]);
    set_float(p, "light_r3", g.scale_factor[1]);
    set_int(p, "use_ortho", s.use_ortho ? 1 : 0);
    set_float(p, "twist", g.params[0]);
    // Limited for display alone: a strength of 3.5 is shown as 2, while params keeps its value.
    // Twist and push go up unlimited.
    set_float(p, "repel", std::clamp(g.params[1], -2.0, 2.0));
    set_float(p, "push", g.params[2]);
    set_int(p, "hover_mask", u.hover_mask);
    draw_shape(s, Overlay_Shape::Torus_Force);
}

} // namespace

void render_gizmos(Overlay_State& s, int32_t layer, std::array<int32_t, 2> viewport) {
    Pass pass;
    pass.w = viewport[0];
    pass.h = viewport[1];
    pass.pvj = jittered_view_projection(s, layer, pass.w, pass.h);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    // Gizmos ignore depth, so where they overlap, the later one in the list covers the earlier.
    glDisable(GL_DEPTH_TEST);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_CULL_FACE);
    // Dropping back faces is what makes the inside-out proxies with negative scale show their far
    // half.
    glCullFace(GL_BACK);
    pass.normals = frustum_side_normals(s, pass.w, pass.h);

    for (const Manipulator& g : s.gizmos) {
        const Gizmo_Draw d = gizmo_draw(s, g, pass.pvj);
        // Two different cases: a kind without a gizmo, and a gizmo whose program has not been
        // created.
        if (!d.program || !(s.*d.program)) continue;
        if (g.kind == Manip_Kind::Line_Force) {
            draw_line_force(s, pass, g);
            continue;
        }
        if (g.kind == Manip_Kind::Torus_Force) {
            draw_torus_force(s, pass, g);
            continue;
        }
        Render_Program& pr = *(s.*d.program);
        glUseProgram(pr.handle);
        set_common(pr, s, pass, "use_ortho");
        set_vec3(pr, "cam_pos", d.eye);
        set_mat4(pr, "M", d.model);
        set_vec3(pr, "light_pos", vec3(g.position));
        set_vec3(pr, "ground_position", {s.ground_position[0], s.ground_position[1], s.ground_position[2]});
        set_vec3(pr, "target_pos", vec3(g.target_handle));
        set_int(pr, "selected", int32_t(g.active_part));
        set_float(pr, "light_r", d.light_r);
        set_float(pr, "light_r2", d.light_r2);
        draw_shape(s, d.shape);
    }
}

// [SECTION] Overlay pass

namespace {

// A callback of the drawer; data must be the Overlay_State that make_overlay_drawer stored, as the
// cast cannot check it.
void update_programs(void* data) {
    auto& s = *static_cast<Overlay_State*>(data);
    for (Render_Program* p : {s.move_program, s.rotate_program, s.scale_program, s.manipdot_program})
        if (p) renderer::render_program_update(*p);
}

void draw_layer(void* data, int32_t layer, double ui_scale) {
    auto& s = *static_cast<Overlay_State*>(data);
    const std::array<int32_t, 2> viewport = {renderer::viewport_image_rect.width, renderer::viewport_image_rect.height};
    if (viewport[0] <= 0 || viewport[1] <= 0) return; // no viewport shown: nothing to place
    // Has to run before any drawing, since the handle matrices are scaled by screen_scale, and it
    // depends on the viewport of this frame.
    update_manip_screen_scale(s, ui_scale);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, s.vertex_buffer.id);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, s.line_vertex_buffer.id);
    glBindVertexArray(s.vertex_array);
    // Gizmos come first so that the manipulator handles end up on top of them.
    render_gizmos(s, layer, viewport);
    if (s.mode != Manip_Mode::None) render_manipulators(s, layer, viewport);
    glBindVertexArray(0);
}

// Everything draw_layer reads: the state's shapes, buffers, camera and
// handles (with the programs' builds) and the viewport's size. The meshes'
// vertices count by their uploads: hashing the whole mesh array took a
// fifth of a paused window's frame.
uint64_t overlay_fingerprint(void* data) {
    const auto& s = *static_cast<const Overlay_State*>(data);
    // The handles are hashed as raw bytes, which represents their content only while the type
    // holds plain values. A member such as a string would fail to compile here.
    static_assert(std::is_trivially_copyable_v<Manipulator>);
    base::Fingerprint f;
    f.object(renderer::viewport_image_rect);
    f.object(s.vertex_array);
    f.object(s.vertex_buffer);
    f.object(s.line_vertex_buffer);
    // The handle stands for the program, with 0 for one that does not exist, so creating or
    // removing a program changes the hash.
    for (const Render_Program* p : {s.move_program, s.rotate_program, s.scale_program, s.manipdot_program,
                                    s.point_light_program, s.dir_light_program, s.ambient_light_program,
                                    s.spot_light_program, s.point_force_program, s.line_force_program,
                                    s.torus_force_program})
        f.object(p ? p->handle : 0u);
    f.array(s.manipulators);
    f.array(s.gizmos);
    f.object(s.mode);
    f.object(s.view_projection);
    f.object(s.camera_position);
    f.object(s.camera_forward);
    f.object(s.camera_right);
    f.object(s.camera_up);
    f.object(s.field_of_view);
    f.object(s.camera_moving);
    f.object(s.use_ortho);
    f.object(s.orthographic_width);
    f.object(s.ortho_ndc_multiplier);
    f.object(s.ground_position);
    f.object(s.manip_scale);
    f.object(s.hover_latch);
    f.object(s.any_hovered);
    f.object(s.target_size);
    f.object(s.vertex_uploads);
    f.object(s.shapes);
    return f.hash;
}

} // namespace

renderer::Overlay_Drawer make_overlay_drawer(Overlay_State& state) {
    renderer::Overlay_Drawer d;
    // The drawer keeps the bare address, so the state has to outlive it and must not be moved in
    // memory.
    d.data = &state;
    d.texture_size = state.target_size;
    d.update_programs = update_programs;
    d.draw = draw_layer;
    d.fingerprint = overlay_fingerprint;
    return d;
}

} // namespace overlay
