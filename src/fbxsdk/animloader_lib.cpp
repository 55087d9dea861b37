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
// Not supported: vertex caches, in-between blend-shape targets (a channel
// blends its one full-weight target), additive skin clusters, Alembic files.

#include "fbxsdk/animloader_lib.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <assimp/version.h>

#include "fbxsdk/bridge_math.h"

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

struct Load_Context {
    const aiScene* scene = nullptr;
    M4d axis = identity4d(); // file axes -> up +Z, front -Y, right +X
    double fps = 30.0;
    double duration = 0.0;  // seconds from the stack's start to its stop
    double start = 0.0;     // the stack's start: frames count from it
    double ticks_per_second = 30.0;
    const aiAnimation* animation = nullptr;
    std::unordered_map<const aiNode*, const aiNodeAnim*> channels;

    std::unordered_set<std::string> bone_names, light_names;
    std::unordered_map<std::string, std::vector<const aiCamera*>> cameras_by_name;
    std::unordered_map<std::string, size_t> cameras_taken;

    int64_t camera_count = 0, mesh_count = 0, other_count = 0, bone_count = 0, light_count = 0;
    int64_t camera_index = 0, mesh_index = 0, other_index = 0, bone_index = 0, light_index = 0;
    std::vector<const aiNode*> bone_nodes; // walk order: position k is element k of `bones`
    std::vector<const aiNode*> mesh_nodes; // walk order: position i is element i of `meshes`
    std::unordered_map<const aiNode*, Welded_Mesh> welds; // by mesh node, made once
};

std::string node_name(const aiNode* node, const Load_Context& c) {
    if (node == c.scene->mRootNode) return "RootNode";
    return std::string(node->mName.data, node->mName.length);
}

// [SECTION] Node kinds

Node_Kind classify(const Load_Context& c, const aiNode* node) {
    const std::string name = node_name(node, c);
    if (node->mNumMeshes > 0) return Node_Kind::Mesh;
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
        for (int j = 0; j < 4; j++) r.m[i][j] = double(p[i * 4 + j]);
    return r;
}

// The keys around `tick` and the fraction between them; before the first
// key and after the last, that key alone.
struct Key_Span {
    size_t a, b;
    double f;
};

template <typename Key>
Key_Span key_span(const Key* keys, unsigned n, double tick) {
    if (n <= 1 || tick <= keys[0].mTime) return {0, 0, 0.0};
    size_t i = 0;
    while (i + 1 < n && keys[i + 1].mTime <= tick) i++;
    if (i + 1 >= n) return {n - 1u, n - 1u, 0.0};
    const double span = keys[i + 1].mTime - keys[i].mTime;
    return {i, i + 1, span > 0 ? (tick - keys[i].mTime) / span : 0.0};
}

aiVector3D vector_at(const aiVectorKey* keys, unsigned n, double tick) {
    const Key_Span k = key_span(keys, n, tick);
    return keys[k.a].mValue + (keys[k.b].mValue - keys[k.a].mValue) * ai_real(k.f);
}

aiQuaternion rotation_at(const aiQuatKey* keys, unsigned n, double tick) {
    const Key_Span k = key_span(keys, n, tick);
    aiQuaternion q;
    aiQuaternion::Interpolate(q, keys[k.a].mValue, keys[k.b].mValue, ai_real(k.f));
    return q.Normalize();
}

// The node's transform relative to its parent at `tick`.
M4d local_at(const Load_Context& c, const aiNode* node, double tick) {
    const auto found = c.channels.find(node);
    if (found == c.channels.end()) return to_m4d(node->mTransformation);
    const aiNodeAnim* ch = found->second;
    aiVector3D scaling, position;
    aiQuaternion rotation;
    node->mTransformation.Decompose(scaling, rotation, position);
    if (ch->mNumPositionKeys) position = vector_at(ch->mPositionKeys, ch->mNumPositionKeys, tick);
    if (ch->mNumRotationKeys) rotation = rotation_at(ch->mRotationKeys, ch->mNumRotationKeys, tick);
    if (ch->mNumScalingKeys) scaling = vector_at(ch->mScalingKeys, ch->mNumScalingKeys, tick);
    return multiply(translation4d(position.x, position.y, position.z),
                    multiply(rotation4d(rotation.w, rotation.x, rotation.y, rotation.z),
                             scaling4d(scaling.x, scaling.y, scaling.z)));
}

// The node's global transform in the file's axes.
M4d file_global_at(const Load_Context& c, const aiNode* node, double tick) {
    M4d g = identity4d();
    for (const aiNode* n = node; n; n = n->mParent) g = multiply(local_at(c, n, tick), g);
    return g;
}

// The node's world transform after the axis conversion.
M4d world_at(const Load_Context& c, const aiNode* node, double tick) {
    return multiply(c.axis, file_global_at(c, node, tick));
}

int64_t frames(const Load_Context& c) { return frame_count(c.duration, c.fps); }

// Frame i's time in ticks of the sampled animation.
double frame_tick(const Load_Context& c, int64_t i) {
    const double start_frame = std::trunc(c.start * c.fps);
    return (start_frame + double(i)) * (1.0 / c.fps) * c.ticks_per_second;
}

// [SECTION] Samplers

// The fields every element record begins with.
template <typename Record>
void sample_common(const Load_Context& c, const aiNode* node, Record& r) {
    r.name = copy_name(node_name(node, c));
    const std::string parent = node->mParent ? node_name(node->mParent, c) : std::string();
    r.parent_name = copy_name(parent.empty() ? std::string_view("none") : std::string_view(parent));
    const int64_t n = frames(c);
    r.anim_world_matrix = new_array<Matrix>(n);
    for (int64_t i = 0; i < n; i++) r.anim_world_matrix.data[i] = to_matrix(world_at(c, node, frame_tick(c, i)));
}

template <typename Record>
void free_common(Record& r) {
    free_name(r.name);
    free_name(r.parent_name);
    free_array(r.anim_world_matrix);
}

// Stores the element at the kind's next slot; an element beyond the count
// (which the census rules out) is released at once.
template <typename Record>
void store(Bridge_Array<Record>& array, int64_t& index, Record& r, void (*release)(Record&)) {
    const int64_t at = index++;
    if (at < array.count) {
        array.data[at] = r;
    } else {
        release(r);
    }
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
    store(out.cameras, c.camera_index, r, release_camera);
}

void sample_light(Load_Context& c, const aiNode* node, FBXSceneData& out) {
    FBXLightNodeData r{};
    sample_common(c, node, r);
    store(out.lights, c.light_index, r, release_light);
}

void sample_other(Load_Context& c, const aiNode* node, FBXSceneData& out) {
    FBXOtherNodeData r{};
    sample_common(c, node, r);
    store(out.others, c.other_index, r, release_other);
}

void sample_skeleton(Load_Context& c, const aiNode* node, FBXSceneData& out) {
    FBXSkeletonNodeData r{};
    sample_common(c, node, r);
    r.world_matrix_pose = to_matrix(identity4d());
    double lo[3] = {1e6, 1e6, 1e6}, hi[3] = {-1e6, -1e6, -1e6};
    for (int64_t i = 0; i < r.anim_world_matrix.count; i++) {
        const M4d w = world_at(c, node, frame_tick(c, i));
        for (int a = 0; a < 3; a++) {
            lo[a] = std::min(lo[a], w.m[a][3]);
            hi[a] = std::max(hi[a], w.m[a][3]);
        }
        if (i == 0) r.position_frame0 = {float(w.m[0][3]), float(w.m[1][3]), float(w.m[2][3]), 0.0f};
    }
    r.position_min = {float(lo[0]), float(lo[1]), float(lo[2]), 0.0f};
    r.position_max = {float(hi[0]), float(hi[1]), float(hi[2]), 0.0f};
    store(out.bones, c.bone_index, r, release_bone);
}

// [SECTION] Mesh conversion

// Per library vertex, the skin weights it carries: (bone node, weight).
using Vertex_Weights = std::vector<std::vector<std::pair<const aiNode*, float>>>;

const aiNode* bone_node(const Load_Context& c, const aiBone* bone) {
    if (bone->mNode) return bone->mNode;
    return c.scene->mRootNode->FindNode(bone->mName);
}

Vertex_Weights vertex_weights(const Load_Context& c, const aiMesh* mesh) {
    Vertex_Weights w(mesh->mNumVertices);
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

// Library vertices become one control point when their position, skin
// weights and blend-shape targets are all equal.
const Welded_Mesh& weld(Load_Context& c, const aiNode* node) {
    const auto known = c.welds.find(node);
    if (known != c.welds.end()) return known->second;
    Welded_Mesh& out = c.welds[node];
    std::map<std::string, int32_t> seen;
    out.corners.resize(node->mNumMeshes);
    for (unsigned j = 0; j < node->mNumMeshes; j++) {
        if (node->mMeshes[j] >= c.scene->mNumMeshes) continue;
        const aiMesh* mesh = c.scene->mMeshes[node->mMeshes[j]];
        const Vertex_Weights weights = vertex_weights(c, mesh);
        out.corners[j].assign(mesh->mNumVertices, -1);
        for (unsigned v = 0; v < mesh->mNumVertices; v++) {
            std::string key;
            auto add = [&key](const void* p, size_t n) { key.append(static_cast<const char*>(p), n); };
            add(&mesh->mVertices[v], sizeof(aiVector3D));
            for (auto& [bone, wt] : weights[v]) {
                add(&bone, sizeof bone);
                add(&wt, sizeof wt);
            }
            for (unsigned a = 0; a < mesh->mNumAnimMeshes; a++)
                if (mesh->mAnimMeshes[a]->mVertices && v < mesh->mAnimMeshes[a]->mNumVertices)
                    add(&mesh->mAnimMeshes[a]->mVertices[v], sizeof(aiVector3D));
            const auto [it, fresh] = seen.emplace(std::move(key), int32_t(out.points.size()));
            if (fresh) {
                out.points.push_back({mesh->mVertices[v].x, mesh->mVertices[v].y, mesh->mVertices[v].z});
                out.first_corner.push_back({j, v});
            }
            out.corners[j][v] = it->second;
        }
    }
    return out;
}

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
    if (P > 0) {
        Float4 lo{r.vertices.data[0].x, r.vertices.data[0].y, r.vertices.data[0].z, 0};
        Float4 hi = lo;
        for (int64_t k = 1; k < P; k++) {
            const Float3& v = r.vertices.data[k];
            lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z), 0};
            hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z), 0};
        }
        r.bbox_min = lo;
        r.bbox_max = hi;
    }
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
    const std::vector<int32_t> triangles = fan_triangles(sizes, corners);
    r.indices = new_array<int32_t>(int64_t(triangles.size()));
    std::copy(triangles.begin(), triangles.end(), r.indices.data);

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
    store(out.meshes, c.mesh_index, r, release_mesh);
}

// [SECTION] Deformers

int64_t bone_index_of(const Load_Context& c, const aiNode* link) {
    for (size_t k = c.bone_nodes.size(); k-- > 0;)
        if (c.bone_nodes[k] == link) return int64_t(k);
    return -1;
}

// Skin: four weight slots per control point and, for every bone a cluster
// links, its skinning matrix per frame: world(bone, t) x offset, where the
// offset is the bone's bind matrix inverted times the mesh's bind matrix,
// so at the bind pose the matrix carries a raw control point to its rest
// world position.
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
                const int64_t S = frames(c);
                target.anim_combined_matrix = new_array<Matrix>(S);
                const M4d offset = to_m4d(bone->mOffsetMatrix);
                for (int64_t f = 0; f < S; f++)
                    target.anim_combined_matrix.data[f] = to_matrix(multiply(world_at(c, link, frame_tick(c, f)), offset));
                // The bind matrix of the bone: the mesh's bind matrix times
                // the offset's inverse.
                target.world_matrix_pose =
                    to_matrix(multiply(c.axis, multiply(file_global_at(c, node, 0.0), inverse(offset))));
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

// The animation's weight (percent) of blend target `target` of the node's
// library mesh `j` at `tick`, or nothing when the animation has no channel
// for it.
bool morph_weight(const Load_Context& c, const aiNode* node, unsigned j, unsigned target, double tick, double& percent) {
    if (!c.animation) return false;
    const std::string channel_name = node_name(node, c) + "*" + std::to_string(j);
    const std::string alone = node_name(node, c);
    for (unsigned m = 0; m < c.animation->mNumMorphMeshChannels; m++) {
        const aiMeshMorphAnim* ch = c.animation->mMorphMeshChannels[m];
        const std::string_view name(ch->mName.data, ch->mName.length);
        if ((name != channel_name && name != alone) || ch->mNumKeys == 0) continue;
        auto weight_of = [&](const aiMeshMorphKey& key) {
            for (unsigned v = 0; v < key.mNumValuesAndWeights; v++)
                if (key.mValues[v] == target) return key.mWeights[v];
            return 0.0;
        };
        const Key_Span k = key_span(ch->mKeys, ch->mNumKeys, tick);
        const double wt = weight_of(ch->mKeys[k.a]) + (weight_of(ch->mKeys[k.b]) - weight_of(ch->mKeys[k.a])) * k.f;
        percent = wt * 100.0;
        return true;
    }
    return false;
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

    const int64_t F = frames(c);
    free_array(mesh_out.vertices_cache);
    mesh_out.vertices_cache = new_array<Float4>(F * int64_t(P));
    std::vector<std::array<double, 3>> points(P);
    for (int64_t f = 0; f < F; f++) {
        const double tick = frame_tick(c, f);
        points = w.points;
        for (unsigned a = 0; a < channels; a++) {
            double percent = 0;
            bool animated = false;
            for (unsigned j = 0; j < node->mNumMeshes && !animated; j++) animated = morph_weight(c, node, j, a, tick, percent);
            if (animated) blend_towards(w.points, targets[a], percent, points);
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

void count_nodes(Load_Context& c, const aiNode* node) {
    switch (classify(c, node)) {
    case Node_Kind::Mesh: c.mesh_count++; break;
    case Node_Kind::Camera: c.camera_count++; break;
    case Node_Kind::Light: c.light_count++; break;
    case Node_Kind::Bone: c.bone_count++; break;
    case Node_Kind::Other: c.other_count++; break;
    }
    for (unsigned i = 0; i < node->mNumChildren; i++) count_nodes(c, node->mChildren[i]);
}

void fill_bone_list(Load_Context& c, const aiNode* node) {
    if (classify(c, node) == Node_Kind::Bone) c.bone_nodes.push_back(node);
    for (unsigned i = 0; i < node->mNumChildren; i++) fill_bone_list(c, node->mChildren[i]);
}

void walk_nodes(Load_Context& c, const aiNode* node, int depth, FBXSceneData& out) {
    switch (classify(c, node)) {
    case Node_Kind::Mesh: {
        const std::string indent(size_t(std::min(depth, 62)) * 4, ' ');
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
    for (unsigned i = 0; i < node->mNumChildren; i++) walk_nodes(c, node->mChildren[i], depth + 1, out);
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

// The file into `importer`'s scene, or null with `last_error` set.
const aiScene* load_scene(Assimp::Importer& importer, const char* path) {
    const std::string ext = lower_extension(path);
    if (ext != "fbx" && ext != "obj") {
        last_error = "unsupported file type (only .fbx and .obj files are read)";
        return nullptr;
    }
    importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_PRESERVE_PIVOTS, false);
    importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_READ_ALL_GEOMETRY_LAYERS, true);
    importer.SetPropertyBool(AI_CONFIG_IMPORT_REMOVE_EMPTY_BONES, false);
    // No vertex joining by the library: it drops the colours of corners it
    // joins; the bridge welds corners itself, keeping every colour.
    const aiScene* scene = importer.ReadFile(path, aiProcess_PopulateArmatureData | aiProcess_Triangulate);
    if (!scene || !scene->mRootNode) {
        const char* why = importer.GetErrorString();
        last_error = why && *why ? why : "the file could not be read";
        return nullptr;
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
    if (scene->mNumAnimations > 0) {
        c.animation = scene->mAnimations[0];
        c.ticks_per_second = c.animation->mTicksPerSecond > 0 ? c.animation->mTicksPerSecond : c.fps;
        const double d = c.animation->mDuration / c.ticks_per_second;
        c.duration = std::isfinite(d) && d > 0 ? d : 0.0;
        for (unsigned i = 0; i < c.animation->mNumChannels; i++) {
            const aiNodeAnim* ch = c.animation->mChannels[i];
            if (const aiNode* n = scene->mRootNode->FindNode(ch->mNodeName)) c.channels.emplace(n, ch);
        }
    }
    real_line("Animation duration : ", c.duration);

    for (unsigned i = 0; i < scene->mNumCameras; i++)
        c.cameras_by_name[std::string(scene->mCameras[i]->mName.C_Str())].push_back(scene->mCameras[i]);
    for (unsigned i = 0; i < scene->mNumLights; i++) c.light_names.insert(scene->mLights[i]->mName.C_Str());
    for (unsigned m = 0; m < scene->mNumMeshes; m++)
        for (unsigned b = 0; b < scene->mMeshes[m]->mNumBones; b++) {
            const aiBone* bone = scene->mMeshes[m]->mBones[b];
            const aiNode* link = bone_node(c, bone);
            c.bone_names.insert(link ? std::string(link->mName.C_Str()) : std::string(bone->mName.C_Str()));
        }

    // The whole scene's box at rest, in the converted axes.
    bool any = false;
    std::array<double, 3> lo{}, hi{};
    std::vector<const aiNode*> stack{scene->mRootNode};
    while (!stack.empty()) {
        const aiNode* n = stack.back();
        stack.pop_back();
        for (unsigned i = 0; i < n->mNumChildren; i++) stack.push_back(n->mChildren[i]);
        if (!n->mNumMeshes) continue;
        M4d g = c.axis;
        g = multiply(g, [&] {
            M4d r = identity4d();
            for (const aiNode* p = n; p; p = p->mParent) r = multiply(to_m4d(p->mTransformation), r);
            return r;
        }());
        for (unsigned j = 0; j < n->mNumMeshes; j++) {
            if (n->mMeshes[j] >= scene->mNumMeshes) continue;
            const aiMesh* mesh = scene->mMeshes[n->mMeshes[j]];
            for (unsigned v = 0; v < mesh->mNumVertices; v++) {
                const auto p = transform_point(g, {mesh->mVertices[v].x, mesh->mVertices[v].y, mesh->mVertices[v].z});
                for (int a = 0; a < 3; a++) {
                    lo[size_t(a)] = any ? std::min(lo[size_t(a)], p[size_t(a)]) : p[size_t(a)];
                    hi[size_t(a)] = any ? std::max(hi[size_t(a)], p[size_t(a)]) : p[size_t(a)];
                }
                any = true;
            }
        }
    }
    if (any) {
        out.bbox_min = {float(lo[0]), float(lo[1]), float(lo[2]), 0};
        out.bbox_max = {float(hi[0]), float(hi[1]), float(hi[2]), 0};
        out.bbox_center = {float((lo[0] + hi[0]) / 2), float((lo[1] + hi[1]) / 2), float((lo[2] + hi[2]) / 2), 0};
    }
    vector_line("Min BBox : ", out.bbox_min);
    vector_line("Max BBox : ", out.bbox_max);
    vector_line("Center BBox : ", out.bbox_center);
    real_line("Frame rate : ", c.fps);

    const aiNode* root = scene->mRootNode;
    for (unsigned i = 0; i < root->mNumChildren; i++) count_nodes(c, root->mChildren[i]);
    for (unsigned i = 0; i < root->mNumChildren; i++) fill_bone_list(c, root->mChildren[i]);
    int_line("Initializing mesh list for a size of ", (long long)c.mesh_count);
    c.mesh_nodes.assign(size_t(c.mesh_count), nullptr);

    out.cameras = new_array<FBXCameraNodeData>(c.camera_count);
    out.meshes = new_array<FBXMeshNodeData>(c.mesh_count);
    out.lights = new_array<FBXLightNodeData>(c.light_count);
    out.others = new_array<FBXOtherNodeData>(c.other_count);
    out.bones = new_array<FBXSkeletonNodeData>(c.bone_count);
    for (unsigned i = 0; i < root->mNumChildren; i++) walk_nodes(c, root->mChildren[i], 0, out);

    int_line("Deformer count: ", (long long)c.mesh_count);
    for (int64_t i = 0; i < c.mesh_count; i++) {
        int_line("Deformer : ", (long long)i);
        read_deformers(c, i, out);
    }
    out.fps = float(c.fps);
    out.duration = float(c.duration);
}

} // namespace

// [SECTION] Entry points

extern "C" {

void fbx_bridge_init(void) {
    if (global_has_been_initialized.exchange(true)) return;
    std::fprintf(console(), "assimp version %u.%u.%u\n", aiGetVersionMajor(), aiGetVersionMinor(), aiGetVersionPatch());
}

FBXSceneData fbx_bridge_load(const char* path) {
    FBXSceneData out{};
    last_error.clear();
    if (!global_has_been_initialized.load()) {
        last_error = "the bridge was not initialised";
        return out;
    }
    text_line(" -------------------- BRIDGE START -------------------- ");
    std::fprintf(console(), "\n\nFile: %s\n\n\n", path ? path : "");
    try {
        Assimp::Importer importer;
        const aiScene* scene = path ? load_scene(importer, path) : nullptr;
        if (!path) last_error = "no path";
        if (scene) {
            read_scene(scene, path, out);
            out.ok = 1;
        }
    } catch (const std::bad_alloc&) {
        last_error = "out of memory";
    } catch (const std::exception& e) {
        last_error = e.what();
    } catch (...) {
        last_error = "the import library failed";
    }
    if (!out.ok) {
        free_scene(&out);
        out = FBXSceneData{};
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
