#pragma once
// The scene bridge's own records and the procedures its files share: the
// load context a scene is read into, the result storage and the report
// lines. Only src/fbxsdk includes this.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include "fbxsdk/animloader_lib.h"
#include "fbxsdk/bridge_math.h"
#include "fbxsdk/fbx_records.h"

namespace fbxsdk {

using asset_cache::Bridge_Array;
using asset_cache::FBXCameraNodeData;
using asset_cache::FBXLightNodeData;
using asset_cache::FBXMeshNodeData;
using asset_cache::FBXOtherNodeData;
using asset_cache::FBXSceneData;
using asset_cache::FBXSkeletonNodeData;
using asset_cache::Float3;

// A refusal of the file (or of something it asks for): caught at the top of
// the load and kept as the load's reason.
struct Refusal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// [SECTION] Console report (animloader_lib.cpp)

FILE* console();
void text_line(const char* header, const char* text = "");
void int_line(const char* header, long long value);
void real_line(const char* header, double value);
void vector_line(const char* header, const Float4& v);

// [SECTION] Result storage

// Zero-filled blocks of exactly `count` elements (a one-byte block for none).
template <typename T>
Bridge_Array<T> new_array(int64_t count) {
    if (count < 0) count = 0;
    void* block = std::calloc(count ? size_t(count) : 1, count ? sizeof(T) : 1);
    if (!block) throw std::bad_alloc();
    return {static_cast<T*>(block), count};
}

template <typename T>
void free_array(Bridge_Array<T>& a) {
    std::free(a.data);
    a = {nullptr, 0};
}

// Copies and frees the names element records carry (element_records.cpp).
const char* copy_name(std::string_view text);
void free_name(const char*& name);

// [SECTION] Load context

// One library vertex of a mesh node, by library mesh and vertex.
struct Corner {
    unsigned mesh;
    unsigned vertex;
};

// The control points of one mesh node, welded from the library's vertices.
struct Welded_Mesh {
    std::vector<std::array<double, 3>> points;
    std::vector<Corner> first_corner;          // per control point: a vertex that carries it
    std::vector<std::vector<int32_t>> corners; // per library mesh: vertex -> control point
};

// A cursor into one key list: the position the last look-up ended at. Frames
// are sampled in time order, so a look-up goes on from there.
struct Key_Cursor {
    size_t at = 0;
};

// One node of the scene in walk order (depth-first, children in file order,
// so a parent comes before its children), with what the frames write for it.
struct Walk_Node {
    const aiNode* node = nullptr;
    int64_t parent = -1; // walk position of the parent; -1 for the root
    int depth = 0;       // 0 for the root's children
    const Fbx_Object* model = nullptr; // the FBX file's model the node was made of (null: none known)
    bool visible = true;               // its "Visibility"
    const aiNodeAnim* channel = nullptr;
    M4d rest{};          // the local transform as the file stores it
    aiVector3D rest_scaling, rest_position;
    aiQuaternion rest_rotation;
    Key_Cursor position_keys, rotation_keys, scaling_keys;
    Matrix* world_out = nullptr;    // the element's anim_world_matrix, one per frame
    Matrix* combined_out = nullptr; // a skinned bone's anim_combined_matrix, one per frame
    M4d combined_offset{};
    FBXSkeletonNodeData* skeleton = nullptr; // its position range over the frames
    double lo[3] = {1e6, 1e6, 1e6}, hi[3] = {-1e6, -1e6, -1e6};
};

struct Load_Context {
    const aiScene* scene = nullptr;
    const Fbx_Records* records = nullptr; // an FBX file's own records (null for OBJ)
    const Fbx_Object* stack = nullptr;    // the file's animation stack the load samples
    const Fbx_Object* layer = nullptr;    // its first layer
    double stack_start = 0;               // seconds of the file's time at frame 0
    M4d axis = base::identity<double>(); // file axes -> up +Z, front -Y, right +X
    double fps = 30.0;
    double duration = 0.0;  // seconds from the stack's start to its stop
    double start = 0.0;     // the stack's start: frames count from it
    double ticks_per_second = 30.0;
    int64_t frames = 1;     // frames sampled for every element
    const aiAnimation* animation = nullptr;

    std::vector<Walk_Node> walk;                          // the root first
    std::unordered_map<const aiNode*, int64_t> walk_index; // node -> walk position
    std::unordered_map<std::string, const aiNode*> by_name; // the first node of each name in walk order
    std::unordered_map<const aiBone*, const aiNode*> bone_links; // the node each skin bone moves

    std::unordered_set<std::string> bone_names, light_names;
    std::unordered_map<std::string, std::vector<const aiCamera*>> cameras_by_name;
    std::unordered_map<std::string, size_t> cameras_taken;

    int64_t camera_count = 0, mesh_count = 0, other_count = 0, bone_count = 0, light_count = 0;
    int64_t camera_index = 0, mesh_index = 0, other_index = 0, bone_index = 0, light_index = 0;
    std::vector<const aiNode*> bone_nodes; // walk order: position k is element k of `bones`
    std::unordered_map<const aiNode*, int64_t> bone_position; // node -> its position in `bone_nodes`
    std::vector<const aiNode*> mesh_nodes; // walk order: position i is element i of `meshes`
    std::unordered_map<const aiNode*, Welded_Mesh> welds; // by mesh node, made once
    std::vector<M4d> globals_at_zero;                     // per walk position, made when a skin asks
};

// [SECTION] Census and walk (scene_walk.cpp)

std::string node_name(const aiNode* node, const Load_Context& c);
void build_walk(Load_Context& c);
void map_models(Load_Context& c);
void link_bones(Load_Context& c);
void count_nodes(Load_Context& c);
void fill_bone_list(Load_Context& c);
void walk_nodes(Load_Context& c, FBXSceneData& out);

// [SECTION] Transforms over time (animation_sample.cpp)

M4d to_m4d(const aiMatrix4x4& a);

// The keys around `tick` and the fraction between them; before the first
// key and after the last, that key alone. The search starts at the cursor
// and leaves it at the key found: for ticks that never decrease this finds
// the same keys as a search from the first key would (the stop condition
// only moves on as the tick grows).
struct Key_Span {
    size_t a, b;
    double f;
};

template <typename Key>
Key_Span key_span(const Key* keys, unsigned n, double tick, Key_Cursor& cursor) {
    if (n <= 1 || tick <= keys[0].mTime) return {0, 0, 0.0};
    size_t i = std::min<size_t>(cursor.at, n - 1);
    while (i + 1 < n && keys[i + 1].mTime <= tick) i++;
    cursor.at = i;
    if (i + 1 >= n) return {n - 1u, n - 1u, 0.0};
    const double span = keys[i + 1].mTime - keys[i].mTime;
    return {i, i + 1, span > 0 ? (tick - keys[i].mTime) / span : 0.0};
}

// The node's global transform in the file's axes at tick 0.
const M4d& file_global_at_zero(Load_Context& c, const aiNode* node);
// Frame i's time in ticks of the sampled animation.
double frame_tick(const Load_Context& c, int64_t i);
void check_sample_budget(const Load_Context& c);
void sample_frames(Load_Context& c);

// [SECTION] Samplers
// The walk stores each element with its per-frame arrays allocated; the
// frames are written afterwards for all elements at once (Frames).

// The fields every element record begins with.
template <typename Record>
void sample_common(Load_Context& c, const aiNode* node, Record& r) {
    r.name = copy_name(node_name(node, c));
    const std::string parent = node->mParent ? node_name(node->mParent, c) : std::string();
    r.parent_name = copy_name(parent.empty() ? std::string_view("none") : std::string_view(parent));
    r.anim_world_matrix = new_array<Matrix>(c.frames);
    c.walk[size_t(c.walk_index.at(node))].world_out = r.anim_world_matrix.data;
}

template <typename Record>
void free_common(Record& r) {
    free_name(r.name);
    free_name(r.parent_name);
    free_array(r.anim_world_matrix);
}

// Stores the element at the kind's next slot; an element beyond the count
// (which the census rules out) is released at once. Returns the stored
// element, or null.
template <typename Record>
Record* store(Bridge_Array<Record>& array, int64_t& index, Record& r, void (*release)(Record&)) {
    const int64_t at = index++;
    if (at < array.count) {
        array.data[at] = r;
        return &array.data[at];
    }
    release(r);
    return nullptr;
}

// The element records' release and the samplers of the kinds without
// geometry (element_records.cpp).
void release_camera(FBXCameraNodeData& r);
void release_light(FBXLightNodeData& r);
void release_other(FBXOtherNodeData& r);
void release_bone(FBXSkeletonNodeData& r);
void forget_outputs(Load_Context& c, const aiNode* node);
void sample_camera(Load_Context& c, const aiNode* node, FBXSceneData& out);
void sample_light(Load_Context& c, const aiNode* node, FBXSceneData& out);
void sample_other(Load_Context& c, const aiNode* node, FBXSceneData& out);
void sample_skeleton(Load_Context& c, const aiNode* node, FBXSceneData& out);

// [SECTION] Mesh conversion (mesh_convert.cpp)

const aiNode* bone_node(const Load_Context& c, const aiBone* bone);
const Welded_Mesh& weld(Load_Context& c, const aiNode* node);
void release_mesh(FBXMeshNodeData& r);
void store_mesh(Load_Context& c, const aiNode* node, FBXSceneData& out);

// [SECTION] Deformers (deformers.cpp)

void read_deformers(Load_Context& c, int64_t i, FBXSceneData& out);

// [SECTION] Loading (scene_load.cpp)

// The file into `importer`'s scene; an FBX file's records go to `records`.
const aiScene* load_scene(Assimp::Importer& importer, const char* path, Fbx_Records& records);
void free_scene(FBXSceneData* s);
void read_scene(const aiScene* scene, const char* path, const Fbx_Records& records, FBXSceneData& out);

} // namespace fbxsdk
