// The scene bridge over assimp.
//
// [SECTION] Console report
// [SECTION] Result storage
// [SECTION] Load context
// [SECTION] Node kinds
// [SECTION] Transforms over time
// [SECTION] Samplers
// [SECTION] Mesh conversion
// [SECTION] Deformers
// [SECTION] Census and walk
// [SECTION] Frames
// [SECTION] Loading
// [SECTION] Entry points
//
// How assimp's scene maps onto the records. assimp keeps no node attribute
// types, so each node under the root is classified by this rule, first match
// wins:
//   mesh    the node holds meshes
//   camera  the scene has a camera of the node's name
//   light   the scene has a light of the node's name
//   bone    a skin bone of some mesh is named after the node
//   other   everything else (nulls included)
// Every node of a kind is counted and stored, others too. The root is named
// "RootNode" whatever the file calls it (the OBJ reader names it after the
// file). Nodes are visited depth-first, children in file order; the bone list
// is that order's bone nodes.
//
// Settings: pivots are baked into the node transforms, all geometry layers
// are read, bones without weights are kept; polygons are triangulated by the
// library, and what it leaves (none, normally) goes through the triangle fan.
// The library unrolls a mesh into one vertex per polygon corner; the bridge
// welds corners of equal position (and equal skin and shape data) back into
// control points, so colours of one control point merge as the file meant.
// A node with several materials comes as several library meshes and becomes
// one mesh element.
//
// What the library does not give: node visibility (every mesh is visible),
// camera lens modes, film sizes and animated lens values (a camera stores its
// horizontal angle of view in degrees, constant over the frames, and film
// sizes of 0), poses (a bone's `world_matrix_pose` is its bind matrix from
// the skin, identity without one), the file's current animation stack (the
// first stack is sampled) and its start time (frames count from the stack's
// start). Frame rate, units and axis system come from the file's global
// settings (FBX); the library passes time modes 0 to 14 on (the later ones,
// 96 to 119.88 frames per second, arrive as the default mode: 30); an OBJ
// file counts as Y-up centimetres at 30 frames per second.
//
// Bounds. Everything the file decides is bounded before it is spent:
//   - only regular files are opened (a named pipe or a folder is refused,
//     never waited on), also for the files a scene names (OBJ materials);
//   - the file is checked before the library reads it (scene_check.h: record
//     nesting, node-tree depth and size, OBJ objects), and the library runs
//     on a worker of its own with a large stack, so no accepted file can
//     overflow it; the bridge's own walks keep explicit stacks;
//   - a polygon of more than `max_clipped_corners` corners is cut into a fan
//     before the library's triangulation (which takes time growing with the
//     square of a polygon's corners) sees it;
//   - the frames sampled for the whole scene (every element's matrices, the
//     skinning matrices, the blend-shape points) fit `max_sample_bytes`,
//     checked before anything is allocated for them;
//   - each frame is sampled once for the whole tree (parents before
//     children), each key list is read with a cursor that only moves on;
//   - comment lines of an OBJ file are not copied into the library's line
//     buffer.
// A refusal says what was too large and names the figure.
//
// Vertices that are not finite (NaN, infinities) are kept as control points
// but take no part in a box, and triangles that use one are dropped.
//
// Not supported: vertex caches, in-between blend-shape targets (a channel
// blends its one full-weight target), additive skin clusters, Alembic files.

#include "fbxsdk/animloader_lib.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <assimp/IOStream.hpp>
#include <assimp/IOSystem.hpp>
#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <assimp/version.h>

#include "fbxsdk/bridge_math.h"
#include "fbxsdk/checked_files.h"
#include "fbxsdk/scene_check.h"

namespace fbxsdk {

using asset_cache::Bridge_Array;
using asset_cache::FBXCameraNodeData;
using asset_cache::FBXLightNodeData;
using asset_cache::FBXMeshNodeData;
using asset_cache::FBXOtherNodeData;
using asset_cache::FBXSceneData;
using asset_cache::FBXSkeletonNodeData;
using asset_cache::Float3;

namespace {

std::atomic<bool> global_has_been_initialized{false};
std::atomic<unsigned char> convert_units_flag{0};
std::atomic<FILE*> console_stream{nullptr};
thread_local std::string last_error;

// A refusal of the file (or of something it asks for): caught at the top of
// the load and kept as the load's reason.
struct Refusal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// [SECTION] Console report

FILE* console() {
    FILE* f = console_stream.load();
    return f ? f : stdout;
}

void text_line(const char* header, const char* text = "") { std::fprintf(console(), "%s%s\n", header, text); }

void int_line(const char* header, long long value) { std::fprintf(console(), "%s%lld\n", header, value); }

std::string real_text(double v) {
    if (v <= -INFINITY) return "-INFINITY";
    if (v >= INFINITY) return "INFINITY";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%f", double(float(v)));
    return buf;
}

void real_line(const char* header, double value) { std::fprintf(console(), "%s%s\n", header, real_text(value).c_str()); }

void vector_line(const char* header, const Float4& v) {
    std::fprintf(console(), "%s%s, %s, %s, %s\n", header, real_text(v.x).c_str(), real_text(v.y).c_str(),
                 real_text(v.z).c_str(), real_text(v.w).c_str());
}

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

const char* copy_name(std::string_view text) {
    char* block = static_cast<char*>(std::calloc(text.size() + 1, 1));
    if (!block) throw std::bad_alloc();
    std::memcpy(block, text.data(), text.size());
    return block;
}

void free_name(const char*& name) {
    std::free(const_cast<char*>(name));
    name = nullptr;
}

// [SECTION] Load context

enum class Node_Kind { Mesh, Camera, Light, Bone, Other };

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

std::string node_name(const aiNode* node, const Load_Context& c) {
    if (node == c.scene->mRootNode) return "RootNode";
    return std::string(node->mName.data, node->mName.length);
}

// [SECTION] Node kinds

Node_Kind classify(const Load_Context& c, const aiNode* node) {
    if (node->mNumMeshes > 0) return Node_Kind::Mesh;
    const std::string name = node_name(node, c);
    if (c.cameras_by_name.count(name)) return Node_Kind::Camera;
    if (c.light_names.count(name)) return Node_Kind::Light;
    if (c.bone_names.count(name)) return Node_Kind::Bone;
    return Node_Kind::Other;
}

// [SECTION] Transforms over time

M4d to_m4d(const aiMatrix4x4& a) {
    const ai_real* p = &a.a1;
    M4d r{};
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) r.at(i, j) = double(p[i * 4 + j]);
    return r;
}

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

aiVector3D vector_at(const aiVectorKey* keys, unsigned n, double tick, Key_Cursor& cursor) {
    const Key_Span k = key_span(keys, n, tick, cursor);
    return keys[k.a].mValue + (keys[k.b].mValue - keys[k.a].mValue) * ai_real(k.f);
}

aiQuaternion rotation_at(const aiQuatKey* keys, unsigned n, double tick, Key_Cursor& cursor) {
    const Key_Span k = key_span(keys, n, tick, cursor);
    aiQuaternion q;
    aiQuaternion::Interpolate(q, keys[k.a].mValue, keys[k.b].mValue, ai_real(k.f));
    return q.Normalize();
}

// The node's transform relative to its parent at `tick`, with the node's own
// key cursors.
M4d local_at(Walk_Node& w, double tick) {
    const aiNodeAnim* ch = w.channel;
    if (!ch) return w.rest;
    aiVector3D scaling = w.rest_scaling, position = w.rest_position;
    aiQuaternion rotation = w.rest_rotation;
    if (ch->mNumPositionKeys) position = vector_at(ch->mPositionKeys, ch->mNumPositionKeys, tick, w.position_keys);
    if (ch->mNumRotationKeys) rotation = rotation_at(ch->mRotationKeys, ch->mNumRotationKeys, tick, w.rotation_keys);
    if (ch->mNumScalingKeys) scaling = vector_at(ch->mScalingKeys, ch->mNumScalingKeys, tick, w.scaling_keys);
    return base::translation<double>(position.x, position.y, position.z) *
           (base::quaternion_matrix<double>({rotation.x, rotation.y, rotation.z, rotation.w}) *
            base::scaling<double>(scaling.x, scaling.y, scaling.z));
}

// Every node's global transform in the file's axes at one tick, parents
// before children. The cursors are the nodes' own when `keep_cursors`, else
// fresh ones (a look-up out of time order).
void globals_at(Load_Context& c, double tick, bool keep_cursors, std::vector<M4d>& out) {
    out.resize(c.walk.size());
    for (size_t i = 0; i < c.walk.size(); i++) {
        Walk_Node& w = c.walk[i];
        M4d local{};
        if (keep_cursors) {
            local = local_at(w, tick);
        } else {
            Walk_Node fresh = w;
            fresh.position_keys = fresh.rotation_keys = fresh.scaling_keys = Key_Cursor{};
            local = local_at(fresh, tick);
        }
        out[i] = w.parent < 0 ? local : out[size_t(w.parent)] * local;
    }
}

// The node's global transform in the file's axes at tick 0.
const M4d& file_global_at_zero(Load_Context& c, const aiNode* node) {
    if (c.globals_at_zero.empty()) globals_at(c, 0.0, false, c.globals_at_zero);
    return c.globals_at_zero[size_t(c.walk_index.at(node))];
}

// Frame i's time in ticks of the sampled animation.
double frame_tick(const Load_Context& c, int64_t i) {
    const double start_frame = std::trunc(c.start * c.fps);
    return (start_frame + double(i)) * (1.0 / c.fps) * c.ticks_per_second;
}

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

void release_camera(FBXCameraNodeData& r) {
    free_common(r);
    free_array(r.anim_values);
}

void release_light(FBXLightNodeData& r) { free_common(r); }
void release_other(FBXOtherNodeData& r) { free_common(r); }

void release_bone(FBXSkeletonNodeData& r) {
    free_common(r);
    free_array(r.anim_combined_matrix);
}

// A stored element's per-frame output must not point into a released one.
void forget_outputs(Load_Context& c, const aiNode* node) {
    Walk_Node& w = c.walk[size_t(c.walk_index.at(node))];
    w.world_out = nullptr;
    w.skeleton = nullptr;
}

void sample_camera(Load_Context& c, const aiNode* node, FBXSceneData& out) {
    FBXCameraNodeData r{};
    sample_common(c, node, r);
    // Cameras of one name belong to their nodes in file order.
    const std::string name = node_name(node, c);
    const std::vector<const aiCamera*>& list = c.cameras_by_name[name];
    const aiCamera* cam = list[std::min(c.cameras_taken[name]++, list.size() - 1)];
    r.values_are_fov = 1;
    r.film_width = 0.0f;
    r.film_height = 0.0f;
    r.film_aspect = cam->mAspect > 0 ? float(cam->mAspect) : 1.0f;
    const float degrees = float(double(cam->mHorizontalFOV) * 180.0 / 3.14159265358979323846);
    r.anim_values = new_array<float>(r.anim_world_matrix.count);
    for (int64_t i = 0; i < r.anim_values.count; i++) r.anim_values.data[i] = degrees;
    if (!store(out.cameras, c.camera_index, r, release_camera)) forget_outputs(c, node);
}

void sample_light(Load_Context& c, const aiNode* node, FBXSceneData& out) {
    FBXLightNodeData r{};
    sample_common(c, node, r);
    if (!store(out.lights, c.light_index, r, release_light)) forget_outputs(c, node);
}

void sample_other(Load_Context& c, const aiNode* node, FBXSceneData& out) {
    FBXOtherNodeData r{};
    sample_common(c, node, r);
    if (!store(out.others, c.other_index, r, release_other)) forget_outputs(c, node);
}

void sample_skeleton(Load_Context& c, const aiNode* node, FBXSceneData& out) {
    FBXSkeletonNodeData r{};
    sample_common(c, node, r);
    r.world_matrix_pose = to_matrix(base::identity<double>());
    FBXSkeletonNodeData* stored = store(out.bones, c.bone_index, r, release_bone);
    if (!stored) return forget_outputs(c, node);
    c.walk[size_t(c.walk_index.at(node))].skeleton = stored;
}

// [SECTION] Mesh conversion

// Per library vertex, the skin weights it carries: (bone node, weight).
using Vertex_Weights = std::vector<std::vector<std::pair<const aiNode*, float>>>;

const aiNode* bone_node(const Load_Context& c, const aiBone* bone) {
    if (bone->mNode) return bone->mNode;
    const auto linked = c.bone_links.find(bone);
    if (linked != c.bone_links.end()) return linked->second;
    const auto named = c.by_name.find(std::string(bone->mName.data, bone->mName.length));
    return named != c.by_name.end() ? named->second : nullptr;
}

Vertex_Weights vertex_weights(const Load_Context& c, const aiMesh* mesh) {
    Vertex_Weights w(mesh->mNumBones ? mesh->mNumVertices : 0);
    for (unsigned b = 0; b < mesh->mNumBones; b++) {
        const aiBone* bone = mesh->mBones[b];
        const aiNode* link = bone_node(c, bone);
        for (unsigned k = 0; k < bone->mNumWeights; k++) {
            const aiVertexWeight& vw = bone->mWeights[k];
            if (vw.mVertexId < mesh->mNumVertices) w[vw.mVertexId].emplace_back(link, vw.mWeight);
        }
    }
    return w;
}

// Orders two library vertices of one node by what makes a control point:
// position, then skin weights, then blend-shape targets, all compared as
// bytes. Equal means one control point.
int compare_vertices(const Load_Context& c, const aiNode* node, const std::vector<Vertex_Weights>& weights, Corner a,
                     Corner b) {
    const aiMesh* ma = c.scene->mMeshes[node->mMeshes[a.mesh]];
    const aiMesh* mb = c.scene->mMeshes[node->mMeshes[b.mesh]];
    if (const int d = std::memcmp(&ma->mVertices[a.vertex], &mb->mVertices[b.vertex], sizeof(aiVector3D))) return d;
    static const std::vector<std::pair<const aiNode*, float>> none;
    const auto& wa = weights[a.mesh].empty() ? none : weights[a.mesh][a.vertex];
    const auto& wb = weights[b.mesh].empty() ? none : weights[b.mesh][b.vertex];
    if (wa.size() != wb.size()) return wa.size() < wb.size() ? -1 : 1;
    for (size_t k = 0; k < wa.size(); k++) {
        if (const int d = std::memcmp(&wa[k].first, &wb[k].first, sizeof(const aiNode*))) return d;
        if (const int d = std::memcmp(&wa[k].second, &wb[k].second, sizeof(float))) return d;
    }
    // The targets each vertex has, in order.
    unsigned ia = 0, ib = 0;
    auto next_target = [](const aiMesh* m, unsigned v, unsigned& i) -> const aiVector3D* {
        for (; i < m->mNumAnimMeshes; i++)
            if (m->mAnimMeshes[i]->mVertices && v < m->mAnimMeshes[i]->mNumVertices) return &m->mAnimMeshes[i++]->mVertices[v];
        return nullptr;
    };
    for (;;) {
        const aiVector3D* ta = next_target(ma, a.vertex, ia);
        const aiVector3D* tb = next_target(mb, b.vertex, ib);
        if (!ta || !tb) return ta == tb ? 0 : ta ? 1 : -1;
        if (const int d = std::memcmp(ta, tb, sizeof(aiVector3D))) return d;
    }
}

// Library vertices become one control point when their position, skin
// weights and blend-shape targets are all equal; control points are numbered
// in the order their first vertex comes (library mesh, then vertex). Sorting
// keeps the bridge's own memory at a few words per vertex.
const Welded_Mesh& weld(Load_Context& c, const aiNode* node) {
    const auto known = c.welds.find(node);
    if (known != c.welds.end()) return known->second;
    Welded_Mesh& out = c.welds[node];
    out.corners.resize(node->mNumMeshes);
    std::vector<Vertex_Weights> weights(node->mNumMeshes);
    std::vector<Corner> all;
    for (unsigned j = 0; j < node->mNumMeshes; j++) {
        if (node->mMeshes[j] >= c.scene->mNumMeshes) continue;
        const aiMesh* mesh = c.scene->mMeshes[node->mMeshes[j]];
        weights[j] = vertex_weights(c, mesh);
        out.corners[j].assign(mesh->mNumVertices, -1);
        for (unsigned v = 0; v < mesh->mNumVertices; v++) all.push_back({j, v});
    }
    auto before = [](Corner a, Corner b) { return a.mesh != b.mesh ? a.mesh < b.mesh : a.vertex < b.vertex; };
    std::sort(all.begin(), all.end(), [&](Corner a, Corner b) {
        const int d = compare_vertices(c, node, weights, a, b);
        return d != 0 ? d < 0 : before(a, b);
    });
    // The first vertex of each run of equal ones, by position in `all`.
    std::vector<size_t> firsts;
    for (size_t i = 0; i < all.size(); i++)
        if (i == 0 || compare_vertices(c, node, weights, all[i - 1], all[i]) != 0) firsts.push_back(i);
    std::vector<size_t> by_first(firsts.size());
    for (size_t g = 0; g < firsts.size(); g++) by_first[g] = g;
    std::sort(by_first.begin(), by_first.end(), [&](size_t x, size_t y) { return before(all[firsts[x]], all[firsts[y]]); });
    out.points.resize(firsts.size());
    out.first_corner.resize(firsts.size());
    for (size_t id = 0; id < by_first.size(); id++) {
        const size_t g = by_first[id];
        const Corner first = all[firsts[g]];
        const aiVector3D& p = c.scene->mMeshes[node->mMeshes[first.mesh]]->mVertices[first.vertex];
        out.points[id] = {p.x, p.y, p.z};
        out.first_corner[id] = first;
        const size_t end = g + 1 < firsts.size() ? firsts[g + 1] : all.size();
        for (size_t i = firsts[g]; i < end; i++) out.corners[all[i].mesh][all[i].vertex] = int32_t(id);
    }
    return out;
}

bool finite_point(const Float3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

void release_mesh(FBXMeshNodeData& r) {
    free_common(r);
    free_array(r.vertices);
    free_array(r.vertices_cache);
    free_array(r.colors);
    free_array(r.indices);
    free_array(r.skin_weight);
    free_array(r.skin_index);
}

void store_mesh(Load_Context& c, const aiNode* node, FBXSceneData& out) {
    FBXMeshNodeData r{};
    sample_common(c, node, r);
    const Welded_Mesh& w = weld(c, node);
    const int64_t P = int64_t(w.points.size());

    r.vertices = new_array<Float3>(P);
    for (int64_t k = 0; k < P; k++) {
        const auto& p = w.points[size_t(k)];
        r.vertices.data[k] = {float(p[0]), float(p[1]), float(p[2])};
    }
    // The box of the finite points only.
    bool any = false;
    Float4 lo{}, hi{};
    for (int64_t k = 0; k < P; k++) {
        const Float3& v = r.vertices.data[k];
        if (!finite_point(v)) continue;
        if (!any) {
            lo = hi = {v.x, v.y, v.z, 0};
            any = true;
            continue;
        }
        lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z), 0};
        hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z), 0};
    }
    r.bbox_min = lo;
    r.bbox_max = hi;
    r.vertices_cache = new_array<Float4>(0);
    r.isEmpty = P == 0;

    // Triangles: the library's, and a fan for any polygon it left.
    std::vector<uint32_t> sizes;
    std::vector<int32_t> corners;
    bool has_colors = false;
    for (unsigned j = 0; j < node->mNumMeshes; j++) {
        if (node->mMeshes[j] >= c.scene->mNumMeshes) continue;
        const aiMesh* mesh = c.scene->mMeshes[node->mMeshes[j]];
        if (mesh->mColors[0]) has_colors = true;
        for (unsigned f = 0; f < mesh->mNumFaces; f++) {
            const aiFace& face = mesh->mFaces[f];
            sizes.push_back(face.mNumIndices);
            for (unsigned k = 0; k < face.mNumIndices; k++) {
                const unsigned v = face.mIndices[k];
                corners.push_back(v < mesh->mNumVertices ? w.corners[j][v] : 0);
            }
        }
    }
    std::vector<int32_t> triangles = fan_triangles(sizes, corners);
    std::vector<int32_t>().swap(corners);
    std::vector<uint32_t>().swap(sizes);
    // A triangle with a corner that is not finite has no place in space.
    size_t kept = 0;
    for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
        bool finite = true;
        for (size_t k = 0; k < 3; k++) {
            const int32_t i = triangles[t + k];
            finite = finite && i >= 0 && i < P && finite_point(r.vertices.data[i]);
        }
        if (!finite) continue;
        for (size_t k = 0; k < 3; k++) triangles[kept + k] = triangles[t + k];
        kept += 3;
    }
    if (kept < triangles.size())
        int_line("\n Triangles dropped for corners that are not finite : ", (long long)((triangles.size() - kept) / 3));
    r.indices = new_array<int32_t>(int64_t(kept));
    std::copy(triangles.begin(), triangles.begin() + std::ptrdiff_t(kept), r.indices.data);

    // Colours: per control point, the per-component maximum over its
    // corners and colour sets.
    if (!has_colors) {
        r.colors = new_array<Float4>(1);
        text_line("\n No vertex color");
    } else {
        r.colors = new_array<Float4>(P);
        text_line("\n Has vertex color");
        for (unsigned j = 0; j < node->mNumMeshes; j++) {
            if (node->mMeshes[j] >= c.scene->mNumMeshes) continue;
            const aiMesh* mesh = c.scene->mMeshes[node->mMeshes[j]];
            for (unsigned v = 0; v < mesh->mNumVertices; v++) {
                const int32_t cp = w.corners[j][v];
                for (unsigned set = 0; set < AI_MAX_NUMBER_OF_COLOR_SETS && mesh->mColors[set]; set++) {
                    const aiColor4D& col = mesh->mColors[set][v];
                    merge_color(r.colors.data[cp], Float4{col.r, col.g, col.b, col.a});
                }
            }
        }
    }

    int_line("\nStoring mesh in meshlist : ", (long long)c.mesh_index);
    if (c.mesh_index < int64_t(c.mesh_nodes.size())) c.mesh_nodes[size_t(c.mesh_index)] = node;
    if (!store(out.meshes, c.mesh_index, r, release_mesh)) forget_outputs(c, node);
}

// [SECTION] Deformers

int64_t bone_index_of(const Load_Context& c, const aiNode* link) {
    const auto found = c.bone_position.find(link);
    return found != c.bone_position.end() ? found->second : -1;
}

// Skin: four weight slots per control point and, for every bone a cluster
// links, its skinning matrix per frame: world(bone, t) x offset, where the
// offset is the bone's bind matrix inverted times the mesh's bind matrix,
// so at the bind pose the matrix carries a raw control point to its rest
// world position. The matrices are written with the frames; a bone linked
// from several meshes keeps the later mesh's offset.
void read_skin(Load_Context& c, const aiNode* node, FBXMeshNodeData& mesh_out, FBXSceneData& out) {
    const Welded_Mesh& w = weld(c, node);
    const int64_t P = int64_t(w.points.size());
    bool skinned = false;
    for (unsigned j = 0; j < node->mNumMeshes; j++)
        if (node->mMeshes[j] < c.scene->mNumMeshes && c.scene->mMeshes[node->mMeshes[j]]->mNumBones) skinned = true;
    if (!skinned) return;

    mesh_out.isSkinned = true;
    free_array(mesh_out.skin_weight);
    free_array(mesh_out.skin_index);
    mesh_out.skin_weight = new_array<Float4>(P);
    mesh_out.skin_index = new_array<asset_cache::Int4>(P);

    // Each (control point, bone) pair counts once, however many library
    // vertices carry it.
    std::vector<std::vector<const aiNode*>> offered(static_cast<size_t>(P));
    std::unordered_set<const aiNode*> done_bones;
    for (unsigned j = 0; j < node->mNumMeshes; j++) {
        if (node->mMeshes[j] >= c.scene->mNumMeshes) continue;
        const aiMesh* mesh = c.scene->mMeshes[node->mMeshes[j]];
        for (unsigned b = 0; b < mesh->mNumBones; b++) {
            const aiBone* bone = mesh->mBones[b];
            const aiNode* link = bone_node(c, bone);
            const int64_t k = link ? bone_index_of(c, link) : -1;
            if (k < 0) {
                // Not a bone of the scene: its weights are dropped rather
                // than pointing at a matrix that does not exist.
                text_line("           CAN'T FIND LINK");
                continue;
            }
            if (done_bones.insert(link).second) {
                FBXSkeletonNodeData& target = out.bones.data[k];
                free_array(target.anim_combined_matrix);
                target.anim_combined_matrix = new_array<Matrix>(c.frames);
                const M4d offset = to_m4d(bone->mOffsetMatrix);
                Walk_Node& bone_walk = c.walk[size_t(c.walk_index.at(link))];
                bone_walk.combined_out = target.anim_combined_matrix.data;
                bone_walk.combined_offset = offset;
                // The bind matrix of the bone: the mesh's bind matrix times
                // the offset's inverse.
                target.world_matrix_pose =
                    to_matrix(c.axis * (file_global_at_zero(c, node) * inverse(offset)));
            }
            for (unsigned e = 0; e < bone->mNumWeights; e++) {
                const aiVertexWeight& vw = bone->mWeights[e];
                if (vw.mVertexId >= mesh->mNumVertices) continue;
                const int32_t cp = w.corners[j][vw.mVertexId];
                if (cp < 0 || cp >= P) continue;
                auto& seen = offered[size_t(cp)];
                if (std::find(seen.begin(), seen.end(), link) != seen.end()) continue;
                seen.push_back(link);
                place_weight(mesh_out.skin_weight.data[cp], mesh_out.skin_index.data[cp], double(vw.mWeight), int32_t(k));
            }
        }
    }
}

// The animation's morph channel of the node's library mesh `j` ("name*j", or
// the node's name alone), or null.
const aiMeshMorphAnim* morph_channel(const Load_Context& c, const aiNode* node, unsigned j) {
    if (!c.animation) return nullptr;
    const std::string channel_name = node_name(node, c) + "*" + std::to_string(j);
    const std::string alone = node_name(node, c);
    for (unsigned m = 0; m < c.animation->mNumMorphMeshChannels; m++) {
        const aiMeshMorphAnim* ch = c.animation->mMorphMeshChannels[m];
        const std::string_view name(ch->mName.data, ch->mName.length);
        if ((name == channel_name || name == alone) && ch->mNumKeys != 0) return ch;
    }
    return nullptr;
}

// Blend shapes: the deformed control points at every frame; each channel
// that contributes at a frame starts afresh from the base points, so the
// last one decides.
void read_blend_shapes(Load_Context& c, const aiNode* node, FBXMeshNodeData& mesh_out) {
    const Welded_Mesh& w = weld(c, node);
    const size_t P = w.points.size();
    unsigned channels = 0;
    for (unsigned j = 0; j < node->mNumMeshes; j++)
        if (node->mMeshes[j] < c.scene->mNumMeshes)
            channels = std::max(channels, c.scene->mMeshes[node->mMeshes[j]]->mNumAnimMeshes);
    if (channels == 0) return;

    text_line("\n       Blend shape");
    const int64_t layers = c.animation ? 1 : 0;
    int_line("           AnimLayer : ", (long long)layers);
    if (layers == 0) return;
    text_line("\n       Exporting shapes deformers");

    // Per channel, the target position of every control point (the base
    // where a library mesh has no such target).
    std::vector<std::vector<std::array<double, 3>>> targets(channels, w.points);
    for (unsigned a = 0; a < channels; a++)
        for (size_t cp = 0; cp < P; cp++) {
            const Corner corner = w.first_corner[cp];
            const aiMesh* mesh = c.scene->mMeshes[node->mMeshes[corner.mesh]];
            if (a < mesh->mNumAnimMeshes && mesh->mAnimMeshes[a]->mVertices &&
                corner.vertex < mesh->mAnimMeshes[a]->mNumVertices) {
                const aiVector3D& t = mesh->mAnimMeshes[a]->mVertices[corner.vertex];
                targets[a][cp] = {t.x, t.y, t.z};
            }
        }

    // The weights come from the first library mesh that has a channel.
    const aiMeshMorphAnim* channel = nullptr;
    for (unsigned j = 0; j < node->mNumMeshes && !channel; j++) channel = morph_channel(c, node, j);
    Key_Cursor cursor;

    const int64_t F = c.frames;
    free_array(mesh_out.vertices_cache);
    mesh_out.vertices_cache = new_array<Float4>(F * int64_t(P));
    std::vector<std::array<double, 3>> points(P);
    for (int64_t f = 0; f < F; f++) {
        const double tick = frame_tick(c, f);
        points = w.points;
        if (channel) {
            const Key_Span k = key_span(channel->mKeys, channel->mNumKeys, tick, cursor);
            for (unsigned a = 0; a < channels; a++) {
                auto weight_of = [&](const aiMeshMorphKey& key) {
                    for (unsigned v = 0; v < key.mNumValuesAndWeights; v++)
                        if (key.mValues[v] == a) return key.mWeights[v];
                    return 0.0;
                };
                const aiMeshMorphKey& ka = channel->mKeys[k.a];
                const aiMeshMorphKey& kb = channel->mKeys[k.b];
                const double wt = weight_of(ka) + (weight_of(kb) - weight_of(ka)) * k.f;
                blend_towards(w.points, targets[a], wt * 100.0, points);
            }
        }
        for (size_t cp = 0; cp < P; cp++)
            mesh_out.vertices_cache.data[f * int64_t(P) + int64_t(cp)] = {float(points[cp][0]), float(points[cp][1]),
                                                                          float(points[cp][2]), 1.0f};
    }
}

void read_deformers(Load_Context& c, int64_t i, FBXSceneData& out) {
    if (i >= out.meshes.count || i >= int64_t(c.mesh_nodes.size()) || !c.mesh_nodes[size_t(i)]) return;
    const aiNode* node = c.mesh_nodes[size_t(i)];
    read_skin(c, node, out.meshes.data[i], out);
    read_blend_shapes(c, node, out.meshes.data[i]);
}

// [SECTION] Census and walk

// The walk order of every node, root first, without recursion: children are
// pushed in reverse so they come off the stack in file order.
void build_walk(Load_Context& c) {
    struct Pending {
        const aiNode* node;
        int64_t parent;
        int depth;
    };
    std::vector<Pending> stack{{c.scene->mRootNode, -1, -1}};
    while (!stack.empty()) {
        const Pending p = stack.back();
        stack.pop_back();
        const int64_t at = int64_t(c.walk.size());
        Walk_Node w;
        w.node = p.node;
        w.parent = p.parent;
        w.depth = p.depth;
        w.rest = to_m4d(p.node->mTransformation);
        p.node->mTransformation.Decompose(w.rest_scaling, w.rest_rotation, w.rest_position);
        c.walk.push_back(w);
        c.walk_index.emplace(p.node, at);
        c.by_name.emplace(std::string(p.node->mName.data, p.node->mName.length), p.node);
        for (unsigned i = p.node->mNumChildren; i-- > 0;)
            if (p.node->mChildren[i]) stack.push_back({p.node->mChildren[i], at, p.depth + 1});
    }
}

// The node each skin bone moves, as the library's armature step finds it:
// the bones in walk order of their meshes (the root's own meshes aside), each
// taking the first not yet taken node of its name among the nodes without
// meshes; when every node of the name is taken, all nodes are free again.
// A bone whose name no such node has moves nothing.
void link_bones(Load_Context& c) {
    std::vector<const aiBone*> bones;
    std::unordered_set<const aiBone*> listed;
    std::unordered_map<std::string, std::vector<const aiNode*>> free_nodes;
    for (size_t i = 1; i < c.walk.size(); i++) {
        const aiNode* n = c.walk[i].node;
        if (n->mNumMeshes == 0) free_nodes[std::string(n->mName.data, n->mName.length)].push_back(n);
        for (unsigned m = 0; m < n->mNumMeshes; m++) {
            if (n->mMeshes[m] >= c.scene->mNumMeshes) continue;
            const aiMesh* mesh = c.scene->mMeshes[n->mMeshes[m]];
            for (unsigned b = 0; b < mesh->mNumBones; b++)
                if (mesh->mBones[b] && listed.insert(mesh->mBones[b]).second) bones.push_back(mesh->mBones[b]);
        }
    }
    if (free_nodes.empty()) return;
    struct Taken {
        uint64_t round = 0;
        size_t count = 0;
    };
    std::unordered_map<std::string, Taken> taken;
    uint64_t round = 0; // all nodes are free again in each new round
    for (const aiBone* bone : bones) {
        const std::string name(bone->mName.data, bone->mName.length);
        const auto nodes = free_nodes.find(name);
        if (nodes == free_nodes.end()) {
            round++;
            continue;
        }
        Taken& t = taken[name];
        if (t.round != round) t = {round, 0};
        if (t.count >= nodes->second.size()) {
            round++;
            t = {round, 0};
        }
        c.bone_links[bone] = nodes->second[t.count++];
    }
}

// Elements stored by the walk, by kind.
void count_nodes(Load_Context& c) {
    for (size_t i = 1; i < c.walk.size(); i++) {
        switch (classify(c, c.walk[i].node)) {
        case Node_Kind::Mesh: c.mesh_count++; break;
        case Node_Kind::Camera: c.camera_count++; break;
        case Node_Kind::Light: c.light_count++; break;
        case Node_Kind::Bone: c.bone_count++; break;
        case Node_Kind::Other: c.other_count++; break;
        }
    }
}

void fill_bone_list(Load_Context& c) {
    for (size_t i = 1; i < c.walk.size(); i++) {
        const aiNode* n = c.walk[i].node;
        if (classify(c, n) != Node_Kind::Bone) continue;
        c.bone_position[n] = int64_t(c.bone_nodes.size());
        c.bone_nodes.push_back(n);
    }
}

void walk_nodes(Load_Context& c, FBXSceneData& out) {
    for (size_t i = 1; i < c.walk.size(); i++) {
        const aiNode* node = c.walk[i].node;
        switch (classify(c, node)) {
        case Node_Kind::Mesh: {
            const std::string indent(size_t(std::min(c.walk[i].depth, 62)) * 4, ' ');
            if (node->mParent) std::fprintf(console(), "%s Parent mesh visible\n", node_name(node, c).c_str());
            std::fprintf(console(), "%s Mesh node visible %s \n", indent.c_str(), node_name(node, c).c_str());
            store_mesh(c, node, out);
            break;
        }
        case Node_Kind::Camera: sample_camera(c, node, out); break;
        case Node_Kind::Light: sample_light(c, node, out); break;
        case Node_Kind::Bone: sample_skeleton(c, node, out); break;
        case Node_Kind::Other: sample_other(c, node, out); break;
        }
    }
}

// The bytes the frames of the whole scene take, checked before any of them
// is allocated: every element's world matrices (and a camera's lens values),
// the skinning matrices of the bones a skin links, and the blend-shape points
// (counted by library vertex, at least the control points they weld into).
void check_sample_budget(const Load_Context& c) {
    const int64_t elements = c.camera_count + c.mesh_count + c.light_count + c.other_count + c.bone_count;
    std::unordered_set<const aiNode*> skinned;
    int64_t deforming = 0;
    for (size_t i = 1; i < c.walk.size(); i++) {
        const aiNode* n = c.walk[i].node;
        for (unsigned j = 0; j < n->mNumMeshes; j++) {
            if (n->mMeshes[j] >= c.scene->mNumMeshes) continue;
            const aiMesh* mesh = c.scene->mMeshes[n->mMeshes[j]];
            for (unsigned b = 0; b < mesh->mNumBones; b++)
                if (const aiNode* link = bone_node(c, mesh->mBones[b]); link && c.bone_names.count(node_name(link, c)))
                    skinned.insert(link);
            if (mesh->mNumAnimMeshes && c.animation) deforming += mesh->mNumVertices;
        }
    }
    const double per_frame = double(elements) * sizeof(Matrix) + double(c.camera_count) * sizeof(float) +
                             double(skinned.size()) * sizeof(Matrix) + double(deforming) * sizeof(Float4);
    const double total = per_frame * double(c.frames);
    if (total <= double(max_sample_bytes)) return;
    const auto mb = [](double bytes) { return std::to_string(int64_t(std::ceil(bytes / (1 << 20)))); };
    throw Refusal("the animation needs " + mb(total) + " MB: " + std::to_string(c.frames) + " frames of " +
                  std::to_string(elements) + " nodes, " + std::to_string(skinned.size()) + " skinned bones and " +
                  std::to_string(deforming) + " blend-shape points; at most " + mb(double(max_sample_bytes)) +
                  " MB are read");
}

// [SECTION] Frames

// Every element's world matrix, every skinned bone's skinning matrix and
// every bone's position range, frame by frame: each frame's transforms are
// made once for the whole tree, parents before children.
void sample_frames(Load_Context& c) {
    std::vector<M4d> globals;
    for (int64_t f = 0; f < c.frames; f++) {
        globals_at(c, frame_tick(c, f), true, globals);
        for (size_t i = 0; i < c.walk.size(); i++) {
            Walk_Node& w = c.walk[i];
            if (!w.world_out && !w.combined_out && !w.skeleton) continue;
            const M4d world = c.axis * globals[i];
            if (w.world_out) w.world_out[f] = to_matrix(world);
            if (w.combined_out) w.combined_out[f] = to_matrix(world * w.combined_offset);
            if (w.skeleton) {
                for (int a = 0; a < 3; a++) {
                    w.lo[a] = std::min(w.lo[a], world.at(a, 3));
                    w.hi[a] = std::max(w.hi[a], world.at(a, 3));
                }
                if (f == 0) w.skeleton->position_frame0 = {float(world.at(0, 3)), float(world.at(1, 3)), float(world.at(2, 3)), 0.0f};
            }
        }
    }
    for (Walk_Node& w : c.walk) {
        if (!w.skeleton) continue;
        w.skeleton->position_min = {float(w.lo[0]), float(w.lo[1]), float(w.lo[2]), 0.0f};
        w.skeleton->position_max = {float(w.hi[0]), float(w.hi[1]), float(w.hi[2]), 0.0f};
    }
}

// [SECTION] Loading

const aiMetadata* metadata(const aiScene* s) { return s->mMetaData; }

template <typename T>
bool meta(const aiScene* s, const char* key, T& value) {
    const aiMetadata* m = metadata(s);
    return m && m->Get(key, value);
}

int meta_int(const aiScene* s, const char* key, int fallback) {
    int32_t v = 0;
    if (meta(s, key, v)) return v;
    return fallback;
}

double meta_real(const aiScene* s, const char* key, double fallback) {
    double d = 0;
    if (meta(s, key, d)) return d;
    float f = 0;
    if (meta(s, key, f)) return double(f);
    return fallback;
}

const char* unit_name(double cm_per_unit) {
    struct Unit {
        double scale;
        const char* name;
    };
    static constexpr Unit units[] = {{100, "meters"},    {0.1, "millimeters"}, {10, "decimeters"},
                                     {1, "centimeters"}, {100000, "kilometers"}, {2.54, "inches"},
                                     {30.48, "feet"},    {160934.4, "miles"},   {91.44, "yards"}};
    // The library hands the factor over as a 32-bit float.
    for (const Unit& u : units)
        if (std::fabs(cm_per_unit - u.scale) <= u.scale * 1e-6) return u.name;
    return "undefined";
}

std::string lower_extension(std::string_view path) {
    const size_t dot = path.rfind('.');
    const size_t slash = path.find_last_of("/\\");
    if (dot == std::string_view::npos || (slash != std::string_view::npos && slash > dot)) return {};
    std::string ext(path.substr(dot + 1));
    for (char& ch : ext) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return ext;
}

// Cuts every polygon of more than `max_clipped_corners` corners into the
// triangle fan (s, s + k + 1, s + k + 2) before the library's triangulation,
// whose time grows with the square of a polygon's corners. Returns the
// number of polygons cut.
int64_t fan_large_polygons(aiScene* scene) {
    int64_t cut = 0;
    for (unsigned m = 0; m < scene->mNumMeshes; m++) {
        aiMesh* mesh = scene->mMeshes[m];
        if (!mesh || !mesh->mFaces) continue;
        size_t large = 0, faces = 0;
        for (unsigned f = 0; f < mesh->mNumFaces; f++) {
            const unsigned n = mesh->mFaces[f].mNumIndices;
            if (n > max_clipped_corners) {
                large++;
                faces += n - 2;
            } else {
                faces++;
            }
        }
        if (large == 0) continue;
        if (faces > UINT32_MAX) throw Refusal("a mesh has more than " + std::to_string(UINT32_MAX) + " polygons");
        aiFace* out = new aiFace[faces];
        size_t at = 0;
        for (unsigned f = 0; f < mesh->mNumFaces; f++) {
            aiFace& face = mesh->mFaces[f];
            if (face.mNumIndices <= max_clipped_corners) {
                // The corners move over as they are.
                std::swap(out[at].mIndices, face.mIndices);
                std::swap(out[at].mNumIndices, face.mNumIndices);
                at++;
                continue;
            }
            for (unsigned k = 0; k + 2 < face.mNumIndices; k++) {
                out[at].mNumIndices = 3;
                out[at].mIndices = new unsigned[3]{face.mIndices[0], face.mIndices[k + 1], face.mIndices[k + 2]};
                at++;
            }
        }
        delete[] mesh->mFaces;
        mesh->mFaces = out;
        mesh->mNumFaces = unsigned(faces);
        // The triangulation trusts these flags: a polygon flag left without
        // a polygon stops it.
        unsigned types = 0;
        for (unsigned f = 0; f < mesh->mNumFaces; f++) {
            const unsigned n = mesh->mFaces[f].mNumIndices;
            types |= n == 1 ? aiPrimitiveType_POINT : n == 2 ? aiPrimitiveType_LINE : n == 3 ? aiPrimitiveType_TRIANGLE
                                                                                           : aiPrimitiveType_POLYGON;
        }
        mesh->mPrimitiveTypes = types;
        cut += int64_t(large);
    }
    return cut;
}

// The file into `importer`'s scene, or a refusal: only FBX and OBJ, only a
// regular file, only within the scene limits.
const aiScene* load_scene(Assimp::Importer& importer, const char* path) {
    const std::string ext = lower_extension(path);
    if (ext != "fbx" && ext != "obj") throw Refusal("unsupported file type (only .fbx and .obj files are read)");
    std::string why;
    const int fd = open_regular_file(path, why);
    if (fd < 0) throw Refusal(why);
    struct stat st{};
    Scene_File_Facts facts;
    if (::fstat(fd, &st) != 0 || !scan_scene_file(fd, ext == "obj", facts, why)) {
        ::close(fd);
        throw Refusal(why.empty() ? "the file could not be read" : why);
    }
    if (std::string refusal = scene_limit_refusal(facts); !refusal.empty()) {
        ::close(fd);
        throw Refusal(refusal);
    }
    // The importer owns (and closes) the file access from here on.
    importer.SetIOHandler(make_checked_files(path, fd, uint64_t(st.st_size), std::move(facts.hidden)));

    importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_PRESERVE_PIVOTS, false);
    importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_READ_ALL_GEOMETRY_LAYERS, true);
    importer.SetPropertyBool(AI_CONFIG_IMPORT_REMOVE_EMPTY_BONES, false);
    // No vertex joining by the library: it drops the colours of corners it
    // joins; the bridge welds corners itself, keeping every colour. The
    // skin bones are linked to their nodes by the bridge (link_bones), in
    // time that grows with the scene rather than with its square.
    const aiScene* scene = importer.ReadFile(path, 0);
    if (scene && scene->mRootNode) {
        const int64_t cut = fan_large_polygons(const_cast<aiScene*>(scene));
        if (cut > 0) {
            std::fprintf(console(), "\nPolygons of more than %u corners cut into fans : %lld\n", max_clipped_corners,
                         (long long)cut);
        }
        scene = importer.ApplyPostProcessing(aiProcess_Triangulate);
    }
    if (!scene || !scene->mRootNode) {
        const char* error = importer.GetErrorString();
        throw Refusal(error && *error ? error : "the file could not be read");
    }
    return scene;
}

void free_scene(FBXSceneData* s) {
    for (int64_t i = 0; s->cameras.data && i < s->cameras.count; i++) release_camera(s->cameras.data[i]);
    for (int64_t i = 0; s->meshes.data && i < s->meshes.count; i++) release_mesh(s->meshes.data[i]);
    for (int64_t i = 0; s->lights.data && i < s->lights.count; i++) release_light(s->lights.data[i]);
    for (int64_t i = 0; s->others.data && i < s->others.count; i++) release_other(s->others.data[i]);
    for (int64_t i = 0; s->bones.data && i < s->bones.count; i++) release_bone(s->bones.data[i]);
    free_array(s->cameras);
    free_array(s->meshes);
    free_array(s->lights);
    free_array(s->others);
    free_array(s->bones);
}

void read_scene(const aiScene* scene, const char* path, FBXSceneData& out) {
    Load_Context c;
    c.scene = scene;

    Axis_System axes;
    axes.up_axis = meta_int(scene, "UpAxis", 1);
    axes.up_sign = meta_int(scene, "UpAxisSign", 1);
    axes.front_axis = meta_int(scene, "FrontAxis", 2);
    axes.front_sign = meta_int(scene, "FrontAxisSign", 1);
    axes.coord_axis = meta_int(scene, "CoordAxis", 0);
    axes.coord_sign = meta_int(scene, "CoordAxisSign", 1);
    c.axis = axis_conversion(axes);

    if (lower_extension(path) == "obj" && std::string_view(path).ends_with("obj"))
        text_line("Filetype OBJ, skipping units conversion");
    const double cm_per_unit = meta_real(scene, "UnitScaleFactor", 1.0);
    text_line("Units are : ", unit_name(cm_per_unit));
    real_line("Scale factor is cm: ", cm_per_unit);
    real_line("Scale factor is m: ", cm_per_unit * 0.01);
    out.meters_per_unit = float(cm_per_unit * 0.01);

    c.fps = time_mode_frame_rate(meta_int(scene, "FrameRate", 0), meta_real(scene, "CustomFrameRate", -1));
    text_line("\nTriangulation successful ...\n");
    text_line("\nGetting root ...\n");
    text_line("\ngetting animation stack ...\n");
    build_walk(c);
    if (scene->mNumAnimations > 0) {
        c.animation = scene->mAnimations[0];
        c.ticks_per_second = c.animation->mTicksPerSecond > 0 ? c.animation->mTicksPerSecond : c.fps;
        const double d = c.animation->mDuration / c.ticks_per_second;
        c.duration = std::isfinite(d) && d > 0 ? d : 0.0;
        // Each node takes the first channel that names it (by the first node
        // of that name in walk order).
        for (unsigned i = 0; i < c.animation->mNumChannels; i++) {
            const aiNodeAnim* ch = c.animation->mChannels[i];
            const auto named = c.by_name.find(std::string(ch->mNodeName.data, ch->mNodeName.length));
            if (named == c.by_name.end()) continue;
            Walk_Node& w = c.walk[size_t(c.walk_index.at(named->second))];
            if (!w.channel) w.channel = ch;
        }
    }
    real_line("Animation duration : ", c.duration);
    c.frames = frame_count(c.duration, c.fps);

    for (unsigned i = 0; i < scene->mNumCameras; i++)
        c.cameras_by_name[std::string(scene->mCameras[i]->mName.C_Str())].push_back(scene->mCameras[i]);
    for (unsigned i = 0; i < scene->mNumLights; i++) c.light_names.insert(scene->mLights[i]->mName.C_Str());
    link_bones(c);
    for (unsigned m = 0; m < scene->mNumMeshes; m++)
        for (unsigned b = 0; b < scene->mMeshes[m]->mNumBones; b++) {
            const aiBone* bone = scene->mMeshes[m]->mBones[b];
            const aiNode* link = bone_node(c, bone);
            c.bone_names.insert(link ? std::string(link->mName.C_Str()) : std::string(bone->mName.C_Str()));
        }

    // The whole scene's box at rest, in the converted axes, of the finite
    // points only.
    bool any = false;
    std::array<double, 3> lo{}, hi{};
    std::vector<M4d> rest(c.walk.size());
    for (size_t i = 0; i < c.walk.size(); i++) {
        const Walk_Node& w = c.walk[i];
        rest[i] = w.parent < 0 ? w.rest : rest[size_t(w.parent)] * w.rest;
        const aiNode* n = w.node;
        if (!n->mNumMeshes) continue;
        const M4d g = c.axis * rest[i];
        for (unsigned j = 0; j < n->mNumMeshes; j++) {
            if (n->mMeshes[j] >= scene->mNumMeshes) continue;
            const aiMesh* mesh = scene->mMeshes[n->mMeshes[j]];
            for (unsigned v = 0; v < mesh->mNumVertices; v++) {
                const auto p = transform_point(g, {mesh->mVertices[v].x, mesh->mVertices[v].y, mesh->mVertices[v].z});
                if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) continue;
                for (size_t a = 0; a < 3; a++) {
                    lo[a] = any ? std::min(lo[a], p[a]) : p[a];
                    hi[a] = any ? std::max(hi[a], p[a]) : p[a];
                }
                any = true;
            }
        }
    }
    std::vector<M4d>().swap(rest);
    if (any) {
        out.bbox_min = {float(lo[0]), float(lo[1]), float(lo[2]), 0};
        out.bbox_max = {float(hi[0]), float(hi[1]), float(hi[2]), 0};
        out.bbox_center = {float((lo[0] + hi[0]) / 2), float((lo[1] + hi[1]) / 2), float((lo[2] + hi[2]) / 2), 0};
    }
    vector_line("Min BBox : ", out.bbox_min);
    vector_line("Max BBox : ", out.bbox_max);
    vector_line("Center BBox : ", out.bbox_center);
    real_line("Frame rate : ", c.fps);

    count_nodes(c);
    fill_bone_list(c);
    check_sample_budget(c);
    int_line("Initializing mesh list for a size of ", (long long)c.mesh_count);
    c.mesh_nodes.assign(size_t(c.mesh_count), nullptr);

    out.cameras = new_array<FBXCameraNodeData>(c.camera_count);
    out.meshes = new_array<FBXMeshNodeData>(c.mesh_count);
    out.lights = new_array<FBXLightNodeData>(c.light_count);
    out.others = new_array<FBXOtherNodeData>(c.other_count);
    out.bones = new_array<FBXSkeletonNodeData>(c.bone_count);
    walk_nodes(c, out);

    int_line("Deformer count: ", (long long)c.mesh_count);
    for (int64_t i = 0; i < c.mesh_count; i++) {
        int_line("Deformer : ", (long long)i);
        read_deformers(c, i, out);
    }
    sample_frames(c);
    out.fps = float(c.fps);
    out.duration = float(c.duration);
}

// One load, run on a worker with a large stack: the library and the bridge
// may recurse once per level of an accepted file.
struct Load_Job {
    const char* path = nullptr;
    FBXSceneData out{};
    std::string error;
};

void run_load(Load_Job& job) {
    try {
        Assimp::Importer importer;
        const aiScene* scene = load_scene(importer, job.path);
        read_scene(scene, job.path, job.out);
        job.out.ok = 1;
    } catch (const std::bad_alloc&) {
        job.error = "out of memory";
    } catch (const std::exception& e) {
        job.error = e.what();
    } catch (...) {
        job.error = "the import library failed";
    }
    if (!job.out.ok) {
        free_scene(&job.out);
        job.out = FBXSceneData{};
    }
}

void* load_worker(void* job) {
    run_load(*static_cast<Load_Job*>(job));
    return nullptr;
}

// Runs the job on a thread whose stack holds the deepest file the checks
// accept; false when no such thread can be made.
bool run_on_load_stack(Load_Job& job) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return false;
    pthread_t thread;
    const bool started = pthread_attr_setstacksize(&attributes, load_stack_bytes) == 0 &&
                         pthread_create(&thread, &attributes, load_worker, &job) == 0;
    pthread_attr_destroy(&attributes);
    if (!started) return false;
    pthread_join(thread, nullptr);
    return true;
}

} // namespace

// [SECTION] Entry points

extern "C" {

void fbx_bridge_init(void) {
    if (global_has_been_initialized.exchange(true)) return;
    std::fprintf(console(), "assimp version %u.%u.%u\n", aiGetVersionMajor(), aiGetVersionMinor(), aiGetVersionPatch());
}

FBXSceneData fbx_bridge_load(const char* path) {
    last_error.clear();
    if (!global_has_been_initialized.load()) {
        last_error = "the bridge was not initialised";
        return FBXSceneData{};
    }
    text_line(" -------------------- BRIDGE START -------------------- ");
    std::fprintf(console(), "\n\nFile: %s\n\n\n", path ? path : "");
    Load_Job job;
    job.path = path;
    if (!path) {
        job.error = "no path";
    } else if (!run_on_load_stack(job)) {
        job.error = "out of memory: no room for the import's " + std::to_string(load_stack_bytes >> 20) + " MB stack";
    }
    FBXSceneData out = job.out;
    if (!out.ok) {
        last_error = job.error.empty() ? "the file could not be read" : job.error;
        std::fprintf(console(), "\n\nAn error occurred while loading the scene... %s\n", last_error.c_str());
    }
    text_line(" -------------------- BRIDGE END -------------------- ");
    std::fflush(console());
    return out;
}

void fbx_bridge_free(FBXSceneData* scene) {
    if (scene) free_scene(scene);
}

void fbx_bridge_set_flag(unsigned char convert_units) { convert_units_flag.store(convert_units); }

const char* fbx_bridge_last_error(void) { return last_error.c_str(); }

void fbx_bridge_set_console(FILE* stream) { console_stream.store(stream); }

} // extern "C"

} // namespace fbxsdk
