#pragma once
// Test-only writers of small scene files: FBX 7.4 (ASCII, and binary with
// 32- or 64-bit record headers) and Wavefront OBJ.
// Every fixture of the bridge's tests is built here in memory and written to
// a temporary folder, so no third-party sample file is involved.
//
// FBX times are whole units of 46186158000 per second; angles are degrees
// and transforms are given as the file stores them (translation, rotation
// in X-then-Y-then-Z Euler order, scaling, all local to the parent).

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace fixture {

constexpr int64_t fbx_ticks_per_second = 46186158000;

enum class Model_Kind { Null, Mesh, Camera, Light, Limb_Node };

// How the segment after a key runs: its value held (or the next key's),
// a straight line, or a cubic with the slopes at both ends (values per
// second) and, where given (0 to 1), their weights.
// A TCB key's slopes come from its neighbours, its tension, continuity and
// bias (stored where a cubic key keeps its slopes).
enum class Key_Mode { Linear, Constant, Constant_Next, Cubic, Tcb };

struct Fbx_Key {
    double seconds = 0;
    double value = 0;
    Key_Mode mode = Key_Mode::Linear;
    double right_slope = 0, next_left_slope = 0;
    double right_weight = -1, next_left_weight = -1; // -1: not weighted
    double tension = 0, continuity = 0, bias = 0;    // Tcb
};

// The animation of one model in one stack: keys per component of the local
// translation (empty: not animated).
struct Fbx_Translation_Track {
    int model = 0;
    std::array<std::vector<Fbx_Key>, 3> keys;
};

// The DeformPercent curve of one blend-shape channel (percent).
struct Fbx_Channel_Track {
    int blend_shape = 0; // index into Fbx_Scene::blend_shapes
    std::vector<Fbx_Key> keys;
};

// A curve of one camera property ("FocalLength", "FieldOfView" ...).
struct Fbx_Lens_Track {
    int camera = 0; // index into Fbx_Scene::cameras
    std::string property;
    std::vector<Fbx_Key> keys;
};

struct Fbx_Stack {
    std::string name;
    double start = 0; // seconds
    double stop = 0;
    std::vector<Fbx_Translation_Track> translations;
    std::vector<Fbx_Channel_Track> channels;
    std::vector<Fbx_Lens_Track> lens;
};

struct Fbx_Model {
    std::string name;
    Model_Kind kind = Model_Kind::Null;
    int parent = -1; // index of the parent model; -1: child of the root
    std::array<double, 3> translation{};
    std::array<double, 3> rotation{}; // degrees
    std::array<double, 3> scaling{1, 1, 1};
    double visibility = -1; // the "Visibility" property; -1: none written
};

// Geometry of a mesh model. Colours are given per polygon vertex (in the
// order the polygons list them), written in one or more colour layers.
struct Fbx_Mesh {
    int model = 0;
    std::vector<std::array<double, 3>> points;
    std::vector<std::vector<int>> polygons;
    std::vector<std::vector<std::array<double, 4>>> color_layers; // each: one RGBA per polygon vertex
    std::vector<int> materials;                                   // per polygon; empty: one material
};

// Lens and film as the format stores them; a property below 0 is not
// written (the file leaves it to the format's default).
struct Fbx_Camera {
    int model = 0;
    double field_of_view = 40; // degrees
    double aspect_width = 16;
    double aspect_height = 9;
    int aperture_mode = 1; // 0 horizontal and vertical, 1 horizontal, 2 vertical, 3 focal length
    double field_of_view_x = -1, field_of_view_y = -1; // degrees
    double focal_length = -1;                           // millimetres
    double film_width = -1, film_height = -1;           // inches
};

// Bound at the rest pose: the writer stores the link's and the mesh's rest
// matrices as the bind matrices.
struct Fbx_Cluster {
    int link = 0; // the model that moves these control points
    std::vector<int> indexes;
    std::vector<double> weights;
};

struct Fbx_Skin {
    int mesh = 0; // index into Fbx_Scene::meshes
    std::vector<Fbx_Cluster> clusters;
};

// One channel with one target shape: absolute positions of the listed
// control points at full weight (written as offsets, as the format stores them).
struct Fbx_Blend_Shape {
    int mesh = 0; // index into Fbx_Scene::meshes
    std::string channel_name = "Smile";
    std::vector<int> indexes;
    std::vector<std::array<double, 3>> target_points;
};

struct Fbx_Scene {
    // Axis system as the file's global settings give it.
    int up_axis = 1, up_sign = 1, front_axis = 2, front_sign = 1, coord_axis = 0, coord_sign = 1;
    double unit_scale_factor = 1.0; // centimetres per unit
    int time_mode = 6;              // 6: 30 frames per second
    double custom_frame_rate = -1;
    std::vector<Fbx_Model> models;
    std::vector<Fbx_Mesh> meshes;
    std::vector<Fbx_Camera> cameras;
    std::vector<int> lights; // light models
    std::vector<Fbx_Skin> skins;
    std::vector<Fbx_Blend_Shape> blend_shapes;
    std::vector<Fbx_Stack> stacks;
    bool bind_pose = false; // write a bind pose of the limb nodes and skinned meshes
    // Further "OO" links (child model, parent model) beyond each model's
    // `parent`: a model under several parents, or a loop.
    std::vector<std::pair<int, int>> extra_links;
    // Further models that show a mesh's geometry: (mesh index, model index).
    std::vector<std::pair<int, int>> shared_geometry;
    std::string current_stack; // the document's current stack; empty: none named
};

std::string fbx_ascii(const Fbx_Scene& scene);

// One array as the binary layout stores it: type code ('d', 'f', 'l', 'i'),
// element count, encoding (0 plain, 1 zlib) and the stored bytes.
struct Fbx_Binary_Array {
    char type = 'd';
    uint32_t count = 0;
    uint32_t encoding = 0;
    std::string data;
};

struct Fbx_Binary_Options {
    int version = 7400;           // 7500 and later: 64-bit record headers
    bool compress_arrays = false; // zlib every array
    // Called with each array's record key before it is written: a test may
    // change what the array claims or holds.
    std::function<void(const std::string& key, Fbx_Binary_Array& array)> adjust_array;
};

// The scene of `fbx_ascii` in the binary layout (fixture_binary.cpp), each
// value with the type the format's writers give it; and the same for any
// text the ASCII writer's way.
std::string fbx_binary(const Fbx_Scene& scene, const Fbx_Binary_Options& options = {});
std::string fbx_binary_from_text(const std::string& text, const Fbx_Binary_Options& options = {});

// The global matrix of a model at rest (no animation), row-major, acting on
// column vectors, and its inverse.
std::array<double, 16> rest_global_matrix(const Fbx_Scene& scene, int model);
std::array<double, 16> rest_global_inverse(const Fbx_Scene& scene, int model);

struct Obj_Object {
    std::string name;
    std::vector<std::array<double, 3>> points;
    std::vector<std::array<double, 3>> colors; // empty, or one per point ("v x y z r g b")
    std::vector<std::vector<int>> faces;       // indices into this object's points, 0-based
};

std::string obj_text(const std::vector<Obj_Object>& objects);

// Writes `text` to `path`; false on any failure.
bool write_text_file(const std::string& path, const std::string& text);

} // namespace fixture
