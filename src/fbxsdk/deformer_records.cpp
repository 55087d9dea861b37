// The scene bridge's reading of a mesh's deformers from the FBX file's own
// records, for what the import library drops: the order of the deformers,
// the full weights of each blend-shape channel's targets, and the
// vertex-cache deformers with their caches (and, for those, which of the
// file's control points each library vertex is).
//
// How the file links them ("OO" links, child to parent, in file order):
//   Geometry "Mesh"                          -> Model
//   Deformer "Skin" | "BlendShape" | "VertexCacheDeformer" -> Geometry
//   Deformer "BlendShapeChannel"             -> Deformer "BlendShape"
//   Geometry "Shape"                         -> Deformer "BlendShapeChannel"
//   Cache                                    -> Deformer "VertexCacheDeformer"
// The library takes each of these lists in that same order: its shapes of a
// mesh are the targets of every channel of every blend shape, in turn, and
// it keys a channel's weights by the channel's place in its blend shape.

#include "fbxsdk/animloader_internal.h"

#include <algorithm>
#include <cmath>

namespace fbxsdk {

// [SECTION] Deformer records

namespace {

// The objects linked under `parent` of a type (and sub-type, unless empty),
// in the order of their links.
std::vector<const Fbx_Object*> linked_children(const Fbx_Records& r, int64_t parent, std::string_view type,
                                               std::string_view sub_type = {}) {
    std::vector<const Fbx_Object*> out;
    for (const Fbx_Connection* link : fbx_connections_to(r, parent)) {
        if (link->kind != Fbx_Connection_Kind::Object_Object) continue;
        const Fbx_Object* o = find_fbx_object(r, link->child);
        if (o && fbx_text(r, o->type) == type && (sub_type.empty() || fbx_text(r, o->sub_type) == sub_type))
            out.push_back(o);
    }
    return out;
}

// A channel's full weights, one per target. A list that does not give one
// per target spaces the targets evenly up to 100 %.
std::vector<double> full_weights(const Fbx_Records& r, const Fbx_Object& channel, size_t targets) {
    std::vector<double> weights;
    if (const Fbx_Field* f = find_fbx_field(r, channel, "FullWeights")) {
        for (const Fbx_Value& v : fbx_values(r, *f)) {
            double d = 0;
            if (const Fbx_Array* a = fbx_array(r, v)) {
                std::string error;
                if (a->count == int64_t(targets) && !read_fbx_reals(r, *a, weights, error)) weights.clear();
            } else if (fbx_number(v, d)) {
                weights.push_back(d);
            }
        }
    }
    if (weights.size() == targets) return weights;
    weights.resize(targets);
    for (size_t k = 0; k < targets; k++) weights[k] = 100.0 * double(k + 1) / double(targets);
    return weights;
}

Cache_Deformer cache_deformer(const Fbx_Records& r, const Fbx_Object& d) {
    Cache_Deformer k;
    k.name = std::string(fbx_text(r, d.name));
    k.channel_name = std::string(fbx_property_text(r, d, "ChannelName"));
    k.channel_type = int32_t(fbx_property_number(r, d, "ChannelType", 0));
    // The cache is linked under its deformer; a file linking it the other
    // way round is read as well.
    std::vector<const Fbx_Object*> caches = linked_children(r, d.id, "Cache");
    if (caches.empty())
        for (const Fbx_Connection* link : fbx_connections_from(r, d.id)) {
            const Fbx_Object* o = find_fbx_object(r, link->parent);
            if (link->kind == Fbx_Connection_Kind::Object_Object && o && fbx_text(r, o->type) == "Cache")
                caches.push_back(o);
        }
    if (caches.empty()) return k;
    const Fbx_Object& cache = *caches.front();
    k.has_cache = true;
    k.relative_file = std::string(fbx_property_text(r, cache, "CacheFileName"));
    k.absolute_file = std::string(fbx_property_text(r, cache, "CacheAbsoluteFileName"));
    k.file_type = int32_t(fbx_property_number(r, cache, "CacheFileType", 0));
    return k;
}

// The meshes of a node the file-point match walks at most: each polygon is
// tried against each of them.
constexpr unsigned max_matched_meshes = 256;

bool near(float library, double file) {
    return std::fabs(double(library) - file) <= 1e-5 * std::max(1.0, std::fabs(file));
}

// Which of the geometry's control points each library vertex of the node
// is. The library unrolls the polygons into one vertex per corner, the
// polygons of each material into a mesh of their own in file order; so each
// polygon is the next run of corners of one of the node's meshes, and the
// run's positions are the control points'. Empty when the corners do not
// come out so.
std::vector<std::vector<int32_t>> match_file_points(const Load_Context& c, const aiNode* node,
                                                    const Fbx_Object& geometry, int64_t& points) {
    const Fbx_Records& r = *c.records;
    auto array_of = [&](std::string_view key) -> const Fbx_Array* {
        const Fbx_Field* f = find_fbx_field(r, geometry, key);
        if (!f) return nullptr;
        for (const Fbx_Value& v : fbx_values(r, *f))
            if (const Fbx_Array* a = fbx_array(r, v)) return a;
        return nullptr;
    };
    const Fbx_Array* vertices = array_of("Vertices");
    const Fbx_Array* polygon_vertices = array_of("PolygonVertexIndex");
    std::vector<double> xyz;
    std::vector<int64_t> pv;
    std::string error;
    if (!vertices || !polygon_vertices || !read_fbx_reals(r, *vertices, xyz, error) ||
        !read_fbx_integers(r, *polygon_vertices, pv, error) || xyz.size() % 3 != 0 ||
        node->mNumMeshes > max_matched_meshes)
        return {};
    points = int64_t(xyz.size() / 3);
    std::vector<const aiMesh*> meshes;
    for (unsigned j = 0; j < node->mNumMeshes; j++) {
        if (node->mMeshes[j] >= c.scene->mNumMeshes) return {};
        meshes.push_back(c.scene->mMeshes[node->mMeshes[j]]);
    }
    std::vector<std::vector<int32_t>> out(meshes.size());
    for (size_t j = 0; j < meshes.size(); j++) out[j].reserve(meshes[j]->mNumVertices);
    size_t start = 0;
    for (size_t k = 0; k < pv.size(); k++) {
        if (pv[k] >= 0 && k + 1 < pv.size()) continue;
        // Polygon [start, k]: its last index is stored as -(index) - 1.
        const size_t n = k + 1 - start;
        auto corner = [&](size_t i) {
            const int64_t v = pv[start + i];
            return v < 0 ? -v - 1 : v;
        };
        for (size_t i = 0; i < n; i++)
            if (corner(i) >= points) return {};
        bool placed = false;
        for (size_t j = 0; j < meshes.size() && !placed; j++) {
            const size_t at = out[j].size();
            if (at + n > meshes[j]->mNumVertices) continue;
            bool same = true;
            for (size_t i = 0; i < n && same; i++) {
                const aiVector3D& v = meshes[j]->mVertices[at + i];
                const double* p = &xyz[size_t(corner(i)) * 3];
                same = near(v.x, p[0]) && near(v.y, p[1]) && near(v.z, p[2]);
            }
            if (!same) continue;
            for (size_t i = 0; i < n; i++) out[j].push_back(int32_t(corner(i)));
            placed = true;
        }
        if (!placed) return {};
        start = k + 1;
    }
    for (size_t j = 0; j < meshes.size(); j++)
        if (out[j].size() != meshes[j]->mNumVertices) return {};
    return out;
}

} // namespace

void read_deformer_records(Load_Context& c) {
    if (!c.records) return;
    const Fbx_Records& r = *c.records;
    for (const Walk_Node& w : c.walk) {
        if (w.node->mNumMeshes == 0) continue;
        if (!w.model) continue;
        const std::vector<const Fbx_Object*> geometries = linked_children(r, w.model->id, "Geometry", "Mesh");
        Mesh_Deformers d;
        unsigned shapes = 0;
        for (const Fbx_Object* g : geometries)
            for (const Fbx_Object* deformer : linked_children(r, g->id, "Deformer")) {
                const std::string_view kind = fbx_text(r, deformer->sub_type);
                if (kind == "Skin") {
                    d.order.push_back(Deformer_Kind::Skin);
                } else if (kind == "BlendShape") {
                    d.order.push_back(Deformer_Kind::Blend_Shape);
                    const auto channels = linked_children(r, deformer->id, "Deformer", "BlendShapeChannel");
                    for (size_t key = 0; key < channels.size(); key++) {
                        const size_t targets = linked_children(r, channels[key]->id, "Geometry", "Shape").size();
                        d.channels.push_back({unsigned(key), shapes, full_weights(r, *channels[key], targets)});
                        shapes += unsigned(targets);
                    }
                } else if (kind == "VertexCacheDeformer") {
                    d.order.push_back(Deformer_Kind::Vertex_Cache);
                    d.caches.push_back(cache_deformer(r, *deformer));
                }
            }
        if (d.order.empty()) continue;
        // What the library made from deformers the records do not show (a
        // file it reads otherwise) still runs, first.
        bool bones = false, targets = false;
        for (unsigned j = 0; j < w.node->mNumMeshes; j++)
            if (w.node->mMeshes[j] < c.scene->mNumMeshes) {
                bones = bones || c.scene->mMeshes[w.node->mMeshes[j]]->mNumBones > 0;
                targets = targets || c.scene->mMeshes[w.node->mMeshes[j]]->mNumAnimMeshes > 0;
            }
        const auto has = [&](Deformer_Kind k) { return std::find(d.order.begin(), d.order.end(), k) != d.order.end(); };
        if (targets && !has(Deformer_Kind::Blend_Shape)) d.order.insert(d.order.begin(), Deformer_Kind::Blend_Shape);
        if (bones && !has(Deformer_Kind::Skin)) d.order.insert(d.order.begin(), Deformer_Kind::Skin);
        if (!d.caches.empty() && geometries.size() == 1)
            d.file_point_of = match_file_points(c, w.node, *geometries.front(), d.file_points);
        c.deformers.emplace(w.node, std::move(d));
    }
}

} // namespace fbxsdk
