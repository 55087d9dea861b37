// The scene bridge's mesh conversion: library vertices welded into control
// points, the box, the triangles and the colours of a mesh element.

#include "fbxsdk/animloader_internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace fbxsdk {

// [SECTION] Mesh conversion

namespace {

// Per library vertex, the skin weights it carries: (bone node, weight).
using Vertex_Weights = std::vector<std::vector<std::pair<const aiNode*, float>>>;

} // namespace

const aiNode* bone_node(const Load_Context& c, const aiBone* bone) {
    if (bone->mNode) return bone->mNode;
    const auto linked = c.bone_links.find(bone);
    if (linked != c.bone_links.end()) return linked->second;
    const auto named = c.by_name.find(std::string(bone->mName.data, bone->mName.length));
    return named != c.by_name.end() ? named->second : nullptr;
}

namespace {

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
int compare_vertices(const Load_Context& c, const aiNode* node, const std::vector<Vertex_Weights>& weights,
                     const std::vector<std::vector<int32_t>>* file_point_of, Corner a, Corner b) {
    if (file_point_of) {
        const int32_t fa = (*file_point_of)[a.mesh][a.vertex], fb = (*file_point_of)[b.mesh][b.vertex];
        if (fa != fb) return fa < fb ? -1 : 1;
    }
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

} // namespace

// Library vertices become one control point when their position, skin
// weights and blend-shape targets are all equal; control points are numbered
// in the order their first vertex comes (library mesh, then vertex). Sorting
// keeps the bridge's own memory at a few words per vertex. A mesh a vertex
// cache deforms welds only the vertices of one of the file's control points,
// since the cache moves each of those on its own.
const Welded_Mesh& weld(Load_Context& c, const aiNode* node) {
    const auto known = c.welds.find(node);
    if (known != c.welds.end()) return known->second;
    const auto deformers = c.deformers.find(node);
    const std::vector<std::vector<int32_t>>* file_point_of =
        deformers != c.deformers.end() && !deformers->second.caches.empty() &&
                deformers->second.file_point_of.size() == node->mNumMeshes
            ? &deformers->second.file_point_of
            : nullptr;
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
        const int d = compare_vertices(c, node, weights, file_point_of, a, b);
        return d != 0 ? d < 0 : before(a, b);
    });
    // The first vertex of each run of equal ones, by position in `all`.
    std::vector<size_t> firsts;
    for (size_t i = 0; i < all.size(); i++)
        if (i == 0 || compare_vertices(c, node, weights, file_point_of, all[i - 1], all[i]) != 0) firsts.push_back(i);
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

namespace {

bool finite_point(const Float3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

} // namespace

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

} // namespace fbxsdk
