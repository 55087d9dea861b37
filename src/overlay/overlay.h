#pragma once
// The viewport overlay's one state record and its manipulator and gizmo
// records. The state is created once at start-up (create_overlay_state) and
// lives until shutdown; the viewport's manipulators fill the two lists each
// UI frame and the overlay pass draws them in the render callback.
//
// Matrices are 4 x 4 doubles, column-major, acting on column vectors;
// positions are world units (metres); quaternions are (x, y, z, w).

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace renderer {
struct Render_Program;
}
namespace simulator {
struct Cached_Shader;
}

namespace overlay {

enum class Manip_Mode : int64_t {
    Move = 0,
    Rotate = 1,
    Scale = 2,
    None = 3, // manipulators hidden; gizmos still built and drawn
};

enum class Manip_Kind : int64_t {
    None = 0, // ordinary manipulators
    Point_Light = 1,
    Dir_Light = 2,
    Ambient_Light = 3,
    Spot_Light = 4,
    Point_Force = 5,
    Line_Force = 6,
    Torus_Force = 7,
    Camera = 8, // manipulators only; a camera has no gizmo
};

// One shape's run in the triangle vertex array, counted in vertices.
struct Shape_Range {
    int64_t first = 0;
    int64_t count = 0;
};

// Slots of the shape table that hold a mesh; the others stay {0, 0}.
enum class Overlay_Shape : int32_t {
    Plane = 22,
    Move = 26,
    Rotate = 27,
    Scale = 28,
    Point_Light = 29,
    Dir_Light = 30,
    Ambient_Light = 31,
    Spot_Light = 32,
    Point_Force = 33,
    Line_Force = 34,
    Torus_Force = 35,
};
inline constexpr size_t shape_slot_count = 36;

// A shader storage buffer: GL name (0 until created) and the byte size of
// its data store.
struct Storage_Buffer {
    uint32_t id = 0;
    int64_t size = 0;
};

// One overlay vertex, 16 bytes: a std430 vec4 of the "Vertices" and
// "Line_Vertices" buffers. w holds a tag word or a packed colour as the bit
// pattern of a 32-bit integer.
struct Vertex {
    float x = 0, y = 0, z = 0, w = 0;
};
static_assert(sizeof(Vertex) == 16);

// Per-kind meanings of the gizmo fields are noted beside them ("gizmo:").
struct Manipulator {
    std::array<double, 3> position{};
    double screen_scale = 0;          // world size of one unit of the shape
    std::array<bool, 3> hover{};      // axes hovered or grabbed; gizmo torus: push, repel, twist handles
    std::array<int64_t, 3> hover_index{}; // gizmo torus: hovered arrow 0-3 per handle set, -1 the twist arc
    bool hover_center = false;
    bool hovered = false;
    bool snap = false;
    bool dragging = false;
    std::array<double, 2> press_mouse{};
    std::array<double, 2> drag_mouse{};
    std::array<double, 3> start_position{};
    std::array<double, 3> move_offset{};   // gizmo line force: axis end point
    std::array<double, 4> rotation{0, 0, 0, 1};
    std::array<double, 4> drag_rotation{0, 0, 0, 1};
    std::array<double, 2> grab_point{};
    std::array<double, 2> grab_tangent{};
    std::array<double, 3> params{};       // [0] rotate drag angle; gizmo: line twist, spot cone angle, torus push/repel/twist
    std::array<double, 3> start_params{};
    std::array<bool, 3> ring_facing{};
    std::array<double, 3> scale{};        // gizmo: inner radius (bulb size, falloff start)
    std::array<double, 3> scale_factor{1, 1, 1}; // gizmo: outer radius; torus [1]: ring radius
    Manip_Kind kind = Manip_Kind::None;
    int64_t active_part = 0;              // lights: 0 handles on the light, 1 on the target
    std::array<double, 3> source_handle{};
    std::array<double, 3> target_handle{};
    std::array<double, 3> target_point{}; // gizmo spot light: target position
    std::array<double, 16> transform{};   // gizmo line force: rotation times scale; torus: rotation
    double length = 0;                    // gizmo line force: signed line length
    bool infinite = false;                // gizmo line force: the line has no end
    double angle = 0;                     // lights: -azimuth; camera: yaw (radians)
};

struct Overlay_State {
    uint32_t vertex_array = 0;          // empty vertex array object
    Storage_Buffer vertex_buffer;       // "Vertices", binding 0
    // Uploads of `vertices` into vertex_buffer: the buffer's contents change
    // only there, so a fingerprint of what the overlay draws counts them
    // instead of hashing the meshes' vertices every frame.
    int64_t vertex_uploads = 0;
    Storage_Buffer line_vertex_buffer;  // "Line_Vertices", binding 1
    renderer::Render_Program* move_program = nullptr;
    renderer::Render_Program* rotate_program = nullptr;
    renderer::Render_Program* scale_program = nullptr;
    renderer::Render_Program* manipdot_program = nullptr;
    renderer::Render_Program* point_light_program = nullptr;
    renderer::Render_Program* dir_light_program = nullptr;
    renderer::Render_Program* ambient_light_program = nullptr;
    renderer::Render_Program* spot_light_program = nullptr;
    renderer::Render_Program* point_force_program = nullptr;
    renderer::Render_Program* line_force_program = nullptr;
    renderer::Render_Program* torus_force_program = nullptr;
    std::vector<Manipulator> manipulators; // handles of the selected node
    std::vector<Manipulator> gizmos;       // zero or one record
    Manip_Mode mode = Manip_Mode::Move;
    Manip_Mode kept_mode = Manip_Mode::Move; // restored when the manipulators are shown again
    std::array<double, 16> view_projection{};
    std::array<double, 3> camera_position{};
    std::array<double, 3> camera_forward{};
    std::array<double, 3> camera_right{};
    std::array<double, 3> camera_up{};
    double field_of_view = 0; // horizontal, degrees
    bool camera_moving = false;
    bool use_ortho = false;
    double orthographic_width = 0;
    std::array<double, 2> ortho_ndc_multiplier{1, 1};
    std::array<float, 3> ground_position{};
    double manip_scale = 1;
    bool hover_latch = false;
    bool any_hovered = false;
    std::array<int32_t, 2> target_size{};
    std::vector<Vertex> vertices; // triangle vertices of every shape
    std::array<Shape_Range, shape_slot_count> shapes{};
};

// The state reached by the viewport panel, the manipulators and the overlay
// pass; null until start-up has created it.
extern Overlay_State* global_overlay_state;

// Start-up, with the GL context current: the zeroed state, every overlay
// mesh built, the eleven programs from the expanded shader texts, the
// meshes uploaded, the empty vertex array object, the target size that
// clamps the overlay viewport. Running out of memory ends start-up.
Overlay_State* create_overlay_state(std::array<int32_t, 2> target_size,
                                    std::span<const simulator::Cached_Shader> shaders);
void destroy_overlay_state(Overlay_State* state);

// Creates the GL buffer on first use, binds it to GL_SHADER_STORAGE_BUFFER
// and gives it a GL_STATIC_DRAW data store when data is given or the size
// changed; records the size.
void ssbo_init(Storage_Buffer& buffer, const void* data, int64_t size);

} // namespace overlay
