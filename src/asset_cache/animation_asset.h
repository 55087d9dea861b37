#pragma once
// One loaded scene file: the bridge's result, kept whole, and the table of
// its cameras by name through which camera nodes follow imported cameras.
// The loader thread fills the record and sets `loaded` last (release); main
// thread readers look at `scene`, `cameras_by_name` and `notes` only after
// seeing `loaded` set (acquire), and at `error` only after seeing `failed` set.

#include <atomic>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "asset_cache/scene_records.h"

namespace asset_cache {

// A view of one camera element of the scene: nothing is copied, so it stays
// valid exactly as long as the asset's scene.
struct Animation_Camera {
    int64_t values_are_fov = 0; // 1: anim_values are angles of view in degrees; 0: focal lengths in mm
    float film_width = 0.0f;    // mm
    float film_height = 0.0f;   // mm
    float film_aspect = 0.0f;
    std::span<const Matrix> anim_world_matrix; // per frame
    std::span<const float> anim_values;        // per frame, one per matrix
};

struct Animation_Asset {
    std::string path; // the asset's full path
    FBXSceneData scene{};
    // Keys are views of the scene's camera names.
    std::unordered_map<std::string_view, Animation_Camera> cameras_by_name;
    // What the bridge could not use of a loaded file, in words for the user
    // (a cache it could not read, ...): the parts concerned load without it.
    std::vector<std::string> notes;
    std::atomic<bool> loaded{false};
    // Set instead of `loaded` when the bridge could not import the file;
    // `error` (written before) says why. Pollers stop waiting on either.
    std::atomic<bool> failed{false};
    std::string error;
};

// Rebuilds `cameras_by_name` from the scene's camera elements; of two cameras
// with the same name the later one stays. A null name counts as "", a
// negative count as 0.
void build_camera_map(Animation_Asset& asset);

// [SECTION] In-memory scenes
// Scenes assembled in memory rather than read by the bridge: for tests of
// the importer and of the nodes that follow imported cameras, and for the
// loader's own tests. The record owns every name and array its scene points
// into.

struct Stub_Node {
    std::string name;
    std::string parent_name = "none";
    std::vector<Matrix> anim_world_matrix; // at least one frame is stored (zero matrix when empty)
};

struct Stub_Camera {
    Stub_Node node;
    int32_t values_are_fov = 1;
    float film_width = 36.0f;
    float film_height = 24.0f;
    float film_aspect = 1.5f;
    std::vector<float> anim_values; // one per matrix
};

struct Stub_Mesh {
    Stub_Node node;
    std::vector<Float3> vertices;
    std::vector<int32_t> indices;
    std::vector<Float4> colors; // empty: one zero colour, as the bridge does
    std::vector<Float4> skin_weight;
    std::vector<Int4> skin_index;
};

struct Stub_Bone {
    Stub_Node node;
    std::vector<Matrix> anim_combined_matrix;
};

struct Stub_Scene {
    float fps = 30.0f;
    float duration = 0.0f;
    std::vector<Stub_Camera> cameras;
    std::vector<Stub_Mesh> meshes;
    std::vector<Stub_Node> lights;
    std::vector<Stub_Node> others;
    std::vector<Stub_Bone> bones;
    Float4 bbox_min{}, bbox_max{}, bbox_center{};
    float meters_per_unit = 0.01f;
};

struct Stub_Asset {
    Animation_Asset asset; // loaded, with its camera map built
    // Storage the scene points into.
    std::vector<std::unique_ptr<char[]>> names;
    std::vector<std::vector<Matrix>> matrices;
    std::vector<std::vector<float>> floats;
    std::vector<FBXCameraNodeData> camera_records;
    std::vector<FBXMeshNodeData> mesh_records;
    std::vector<FBXLightNodeData> light_records;
    std::vector<FBXOtherNodeData> other_records;
    std::vector<FBXSkeletonNodeData> bone_records;
    std::vector<Stub_Mesh> meshes; // copies whose arrays the mesh records point into
};

std::unique_ptr<Stub_Asset> make_stub_asset(std::string_view path, const Stub_Scene& scene);

// The matrix acting on column vectors, given row by row (the storage order of
// Matrix: the translation is the last column).
Matrix matrix_from_rows(const float (&rows)[4][4]);
Matrix identity_matrix();
Matrix translation_matrix(float x, float y, float z);

} // namespace asset_cache
