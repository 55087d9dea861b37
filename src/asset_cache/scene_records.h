#pragma once
// The flat result records of the scene bridge: everything the program uses of
// an imported scene file, in one fixed memory layout shared by the bridge and
// the program. Field order, widths, gaps and record sizes are a contract
// between the two sides; the static_asserts below pin them down.
//
// Every name is a zero-terminated string and every array a (pointer, count)
// pair, all allocated by the bridge and released only by the bridge's free
// procedure. A parent_name is "none" for a node without a (named) parent.
// Per-frame arrays hold n = max(1, trunc(duration * fps)) elements; element i
// is the time (start_frame + i) / fps.

#include <cstddef>
#include <cstdint>

namespace asset_cache {

// a[r][c] is the scene matrix's element in row c, column r (the transpose,
// narrowed to 32 bits): the translation lies in a[0][3], a[1][3], a[2][3] and
// a[3] is (0, 0, 0, 1) for an affine transform.
struct Matrix {
    float a[4][4];
};

struct Float3 {
    float x, y, z;
};

struct Float4 {
    float x, y, z, w;
};

struct Int4 {
    int32_t x, y, z, w;
};

// One array of a result: the first element and the element count.
template <typename T>
struct Bridge_Array {
    T* data;
    int64_t count;
};

struct FBXCameraNodeData {
    const char* name;
    const char* parent_name;
    // From the FBX file's camera records; a camera known only to the import
    // library (no records) gives its horizontal angle of view and film
    // sizes of 0.
    int32_t values_are_fov; // 1: anim_values are angles of view (degrees); 0: focal lengths (mm)
    float film_width;       // mm
    float film_height;      // mm
    float film_aspect;      // width / height aspect, 1.0 when the height aspect is not positive
    Bridge_Array<Matrix> anim_world_matrix;
    Bridge_Array<float> anim_values;
};

struct FBXMeshNodeData {
    const char* name;
    const char* parent_name;
    Bridge_Array<Matrix> anim_world_matrix;
    Bridge_Array<Float3> vertices;       // control points in the mesh's own space
    Bridge_Array<Float4> vertices_cache; // frame f: elements f*points .. f*points + points - 1, w = 1
    Bridge_Array<Float4> colors;         // one per control point, or one zero colour without colours
    Bridge_Array<int32_t> indices;       // triangle list of control-point indices
    Bridge_Array<Float4> skin_weight;    // per control point; empty without a skin
    Bridge_Array<Int4> skin_index;       // bone of each weight; -1 for a link outside the bone list
    int32_t cache_type;                  // 0 from the bridge; set in the importer's copies
    int32_t vertex_offset;               // 0 from the bridge; set in the importer's copies
    Float4 bbox_min;                     // own space, w = 0
    Float4 bbox_max;
    bool isSkinned;
    bool isEmpty;
    uint8_t gap[6];
};

struct FBXLightNodeData {
    const char* name;
    const char* parent_name;
    Bridge_Array<Matrix> anim_world_matrix;
};

struct FBXOtherNodeData {
    const char* name;
    const char* parent_name;
    Matrix reserved_matrix; // never computed by the bridge: zero
    Bridge_Array<Matrix> anim_world_matrix;
};

struct FBXSkeletonNodeData {
    const char* name;
    const char* parent_name;
    Matrix world_matrix_pose;                  // bind matrix from the skin that binds the bone; identity without one
    Bridge_Array<Matrix> anim_combined_matrix; // skinning matrices, trunc(duration * fps); empty without a cluster
    Bridge_Array<Matrix> anim_world_matrix;
    Float4 position_min; // per-axis minimum of the world translation over the frames, w = 0
    Float4 position_max;
    Float4 position_frame0;
};

struct FBXSceneData {
    int32_t ok; // 1 on every return of the bridge's load; 0 in a record it never filled
    float fps;
    float duration; // seconds from the animation start to its stop
    uint32_t gap0;
    Bridge_Array<FBXCameraNodeData> cameras;
    Bridge_Array<FBXMeshNodeData> meshes;
    Bridge_Array<FBXLightNodeData> lights;
    Bridge_Array<FBXOtherNodeData> others;
    Bridge_Array<FBXSkeletonNodeData> bones;
    Float4 bbox_min; // whole scene, scene units; all zero when no box could be computed
    Float4 bbox_max;
    Float4 bbox_center;
    float meters_per_unit;
    uint32_t gap1;
};

static_assert(sizeof(Matrix) == 64);
static_assert(sizeof(Bridge_Array<Matrix>) == 16);

static_assert(sizeof(FBXCameraNodeData) == 64);
static_assert(offsetof(FBXCameraNodeData, values_are_fov) == 16);
static_assert(offsetof(FBXCameraNodeData, film_aspect) == 28);
static_assert(offsetof(FBXCameraNodeData, anim_world_matrix) == 32);
static_assert(offsetof(FBXCameraNodeData, anim_values) == 48);

static_assert(sizeof(FBXMeshNodeData) == 176);
static_assert(offsetof(FBXMeshNodeData, anim_world_matrix) == 16);
static_assert(offsetof(FBXMeshNodeData, vertices) == 32);
static_assert(offsetof(FBXMeshNodeData, vertices_cache) == 48);
static_assert(offsetof(FBXMeshNodeData, colors) == 64);
static_assert(offsetof(FBXMeshNodeData, indices) == 80);
static_assert(offsetof(FBXMeshNodeData, skin_weight) == 96);
static_assert(offsetof(FBXMeshNodeData, skin_index) == 112);
static_assert(offsetof(FBXMeshNodeData, cache_type) == 128);
static_assert(offsetof(FBXMeshNodeData, vertex_offset) == 132);
static_assert(offsetof(FBXMeshNodeData, bbox_min) == 136);
static_assert(offsetof(FBXMeshNodeData, bbox_max) == 152);
static_assert(offsetof(FBXMeshNodeData, isSkinned) == 168);
static_assert(offsetof(FBXMeshNodeData, isEmpty) == 169);

static_assert(sizeof(FBXLightNodeData) == 32);
static_assert(offsetof(FBXLightNodeData, anim_world_matrix) == 16);

static_assert(sizeof(FBXOtherNodeData) == 96);
static_assert(offsetof(FBXOtherNodeData, reserved_matrix) == 16);
static_assert(offsetof(FBXOtherNodeData, anim_world_matrix) == 80);

static_assert(sizeof(FBXSkeletonNodeData) == 160);
static_assert(offsetof(FBXSkeletonNodeData, world_matrix_pose) == 16);
static_assert(offsetof(FBXSkeletonNodeData, anim_combined_matrix) == 80);
static_assert(offsetof(FBXSkeletonNodeData, anim_world_matrix) == 96);
static_assert(offsetof(FBXSkeletonNodeData, position_min) == 112);
static_assert(offsetof(FBXSkeletonNodeData, position_max) == 128);
static_assert(offsetof(FBXSkeletonNodeData, position_frame0) == 144);

static_assert(sizeof(FBXSceneData) == 152);
static_assert(offsetof(FBXSceneData, fps) == 4);
static_assert(offsetof(FBXSceneData, duration) == 8);
static_assert(offsetof(FBXSceneData, cameras) == 16);
static_assert(offsetof(FBXSceneData, meshes) == 32);
static_assert(offsetof(FBXSceneData, lights) == 48);
static_assert(offsetof(FBXSceneData, others) == 64);
static_assert(offsetof(FBXSceneData, bones) == 80);
static_assert(offsetof(FBXSceneData, bbox_min) == 96);
static_assert(offsetof(FBXSceneData, bbox_max) == 112);
static_assert(offsetof(FBXSceneData, bbox_center) == 128);
static_assert(offsetof(FBXSceneData, meters_per_unit) == 144);

} // namespace asset_cache
