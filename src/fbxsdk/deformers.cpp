// The scene bridge's deformers: skin weights and skinning matrices, the
// blend-shape points of every frame and the points a vertex cache gives them.

#include "fbxsdk/animloader_internal.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>

#include "fbxsdk/vertex_cache.h"

namespace fbxsdk {

// [SECTION] Deformers

namespace {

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

// The library makes one shape per target, channel after channel, and keys
// each channel by its place in its blend shape. The file's channel records
// say which shapes are the targets of which channel, at which full weights;
// without them (or when they do not fit the library's shapes) every shape is
// a channel of its own at full weight 100.
std::vector<Blend_Channel> shape_channels(const Load_Context& c, const aiNode* node, unsigned shapes) {
    const auto found = c.deformers.find(node);
    if (found != c.deformers.end() && !found->second.channels.empty()) {
        bool fits = true;
        for (const Blend_Channel& ch : found->second.channels)
            fits = fits && ch.first_shape <= shapes && ch.full_weights.size() <= shapes - ch.first_shape;
        if (fits) return found->second.channels;
    }
    std::vector<Blend_Channel> channels(shapes);
    for (unsigned a = 0; a < shapes; a++) channels[a] = {a, a, {100.0}};
    return channels;
}

// Blend shapes: the deformed control points at every frame. A channel at
// weight w blends between the two targets whose full weights enclose w (from
// the base up to the first); each channel that contributes at a frame starts
// afresh from the base or its start target, so the last one decides.
void read_blend_shapes(Load_Context& c, const aiNode* node, FBXMeshNodeData& mesh_out) {
    const Welded_Mesh& w = weld(c, node);
    const size_t P = w.points.size();
    unsigned shapes = 0;
    for (unsigned j = 0; j < node->mNumMeshes; j++)
        if (node->mMeshes[j] < c.scene->mNumMeshes)
            shapes = std::max(shapes, c.scene->mMeshes[node->mMeshes[j]]->mNumAnimMeshes);
    if (shapes == 0) return;

    text_line("\n       Blend shape");
    const int64_t layers = c.animation ? 1 : 0;
    int_line("           AnimLayer : ", (long long)layers);
    if (layers == 0) return;
    text_line("\n       Exporting shapes deformers");

    // Per shape, the target position of every control point (the base
    // where a library mesh has no such target).
    std::vector<std::vector<std::array<double, 3>>> targets(shapes, w.points);
    for (unsigned a = 0; a < shapes; a++)
        for (size_t cp = 0; cp < P; cp++) {
            const Corner corner = w.first_corner[cp];
            const aiMesh* mesh = c.scene->mMeshes[node->mMeshes[corner.mesh]];
            if (a < mesh->mNumAnimMeshes && mesh->mAnimMeshes[a]->mVertices &&
                corner.vertex < mesh->mAnimMeshes[a]->mNumVertices) {
                const aiVector3D& t = mesh->mAnimMeshes[a]->mVertices[corner.vertex];
                targets[a][cp] = {t.x, t.y, t.z};
            }
        }
    const std::vector<Blend_Channel> channels = shape_channels(c, node, shapes);

    // The weights come from the first library mesh that has a channel.
    const aiMeshMorphAnim* morph = nullptr;
    for (unsigned j = 0; j < node->mNumMeshes && !morph; j++) morph = morph_channel(c, node, j);
    Key_Cursor cursor;

    const int64_t F = c.frames;
    free_array(mesh_out.vertices_cache);
    mesh_out.vertices_cache = new_array<Float4>(F * int64_t(P));
    std::vector<std::array<double, 3>> points(P);
    for (int64_t f = 0; f < F; f++) {
        const double tick = frame_tick(c, f);
        points = w.points;
        if (morph) {
            const Key_Span k = key_span(morph->mKeys, morph->mNumKeys, tick, cursor);
            for (const Blend_Channel& channel : channels) {
                auto weight_of = [&](const aiMeshMorphKey& key) {
                    for (unsigned v = 0; v < key.mNumValuesAndWeights; v++)
                        if (key.mValues[v] == channel.key) return key.mWeights[v];
                    return 0.0;
                };
                const aiMeshMorphKey& ka = morph->mKeys[k.a];
                const aiMeshMorphKey& kb = morph->mKeys[k.b];
                const double weight = (weight_of(ka) + (weight_of(kb) - weight_of(ka)) * k.f) * 100.0;
                const Shape_Span span = shape_span(weight, channel.full_weights);
                if (span.end < 0) continue;
                const auto& from = span.start < 0 ? w.points : targets[channel.first_shape + size_t(span.start)];
                blend_points(from, targets[channel.first_shape + size_t(span.end)], span.fraction, points);
            }
        }
        for (size_t cp = 0; cp < P; cp++)
            mesh_out.vertices_cache.data[f * int64_t(P) + int64_t(cp)] = {float(points[cp][0]), float(points[cp][1]),
                                                                          float(points[cp][2]), 1.0f};
    }
}

// The statuses of one frame's cache read, and the console line of each
// that is not a read.
enum class Cache_Status : int32_t { Read = 1, Not_Positions = 2, No_Channel = 3, Point_Count = 4 };

// Vertex cache: the cached control points at every frame, for as many frames
// as the cache's range reaches (the animation's duration grows to its end).
// A cache that cannot be used leaves the mesh's points undeformed and says
// why in the load's notes; the console lines are those of each frame's read.
void read_vertex_cache(Load_Context& c, const aiNode* node, const Mesh_Deformers& d, const Cache_Deformer& k,
                       FBXMeshNodeData& mesh_out) {
    const Welded_Mesh& w = weld(c, node);
    const int64_t P = int64_t(w.points.size()), N = d.file_points;
    const std::string mesh_name = node_name(node, c);
    auto note = [&](const std::string& why) {
        c.notes.push_back("The vertex cache of the mesh \"" + mesh_name + "\" is not used: " + why +
                          ". The mesh keeps its undeformed points.");
    };
    if (!k.has_cache) {
        note("its deformer \"" + k.name + "\" names no cache");
        return;
    }
    // The relative name first (the cache travels with the scene file), then
    // the absolute one; the first that exists is the cache.
    const std::vector<std::string> candidates = cache_path_candidates(c.path, k.relative_file, k.absolute_file);
    if (candidates.empty()) {
        note("its cache names no file");
        return;
    }
    std::string path = candidates.front();
    for (const std::string& candidate : candidates) {
        struct stat st{};
        if (::stat(candidate.c_str(), &st) == 0) {
            path = candidate;
            break;
        }
    }
    const Vertex_Cache_Format format = cache_format(k.file_type, path);
    if (format == Vertex_Cache_Format::Alembic) {
        c.notes.push_back("The mesh \"" + mesh_name + "\" is deformed by the Alembic cache \"" + path +
                          "\", which cannot be read here (there is no Alembic reader). The mesh keeps its undeformed "
                          "points.");
        return;
    }
    Vertex_Cache cache;
    std::string why;
    const bool opened = open_vertex_cache(path, format, c.fps, cache, why);
    int_line("Vertex count : ", (long long)(3 * N));
    if (!opened) {
        note(why);
        return;
    }
    const int64_t channel = cache_channel_index(cache, k.channel_name);
    if (channel < 0) text_line("ERROR : ", ("the cache has no channel \"" + k.channel_name + "\"").c_str());
    const std::array<double, 2> range = cache_channel_range(cache, channel);
    // Up to the frames any element may have (a cache dated far off lengthens
    // the animation no further); only a cache that is read lengthens it.
    const double duration = std::max(c.duration, std::min(range[1], double(max_frames) / c.fps));
    const int64_t F = frame_count(duration, c.fps);
    const uint64_t length = cache_point_data_length(cache, channel);

    // What every frame's read comes to: the channel and its point count do
    // not change from frame to frame.
    Cache_Status status = Cache_Status::Read;
    if (k.channel_type != 0) status = Cache_Status::Not_Positions;
    else if (channel < 0) status = Cache_Status::No_Channel;
    else if (length != uint64_t(3 * N)) status = Cache_Status::Point_Count;
    switch (status) {
    case Cache_Status::Read: break;
    case Cache_Status::Not_Positions: break; // a cache of normals or the like: not ours to apply
    case Cache_Status::No_Channel: note("its cache \"" + path + "\" has no channel \"" + k.channel_name + "\""); break;
    case Cache_Status::Point_Count:
        note("its cache \"" + path + "\" holds " + std::to_string(length / 3) + " points per sample, the mesh " +
             std::to_string(N));
        break;
    }
    // A cache that reads may still not fit the mesh or the load's budget,
    // which counted the mesh's points for the scene's frames: the frames the
    // cache adds take what is left of it.
    const double bytes = double(P) * double(std::max<int64_t>(F - c.frames, 0)) * sizeof(Float4);
    if (status == Cache_Status::Read && d.file_point_of.size() != node->mNumMeshes) {
        note("its control points could not be matched to the file's");
        close_vertex_cache(cache);
        return;
    }
    if (status == Cache_Status::Read && c.sample_bytes + bytes > double(max_sample_bytes)) {
        note("its " + std::to_string(F) + " frames of " + std::to_string(P) + " points would take " +
             std::to_string(int64_t(std::ceil(bytes / (1 << 20)))) + " MB past the scene's " +
             std::to_string(c.frames) + " frames, beyond what the load may take (" +
             std::to_string(max_sample_bytes >> 20) + " MB for all frames)");
        close_vertex_cache(cache);
        return;
    }
    if (status == Cache_Status::Read) c.duration = duration;

    std::vector<std::array<double, 3>> file_points(size_t(std::max<int64_t>(N, 0)));
    bool written = false, failed = false;
    for (int64_t f = 0; f < F && status != Cache_Status::Not_Positions; f++) {
        if (status != Cache_Status::Read) {
            if (status == Cache_Status::Point_Count) {
                int_line("Length : ", (long long)length);
                int_line("Vertex count * 3 : ", (long long)(3 * N));
            }
            int_line("           Can't read cache Internal error : ", (long long)status);
            continue;
        }
        if (!written) {
            free_array(mesh_out.vertices_cache);
            mesh_out.vertices_cache = new_array<Float4>(F * P);
            c.sample_bytes += bytes;
            written = true;
        }
        // A failed read leaves the frame's points undeformed, and is noted once.
        const bool read = !failed && read_cache_points(cache, channel, frame_seconds(c, f), file_points, why);
        if (!read && !failed) {
            note(why);
            failed = true;
        }
        for (int64_t cp = 0; cp < P; cp++) {
            std::array<double, 3> p = w.points[size_t(cp)];
            if (read) {
                const Corner corner = w.first_corner[size_t(cp)];
                const int32_t at = d.file_point_of[corner.mesh][corner.vertex];
                if (at >= 0 && at < N) p = file_points[size_t(at)];
            }
            mesh_out.vertices_cache.data[f * P + cp] = {float(p[0]), float(p[1]), float(p[2]), 1.0f};
        }
    }
    close_vertex_cache(cache);
}

} // namespace

void read_deformers(Load_Context& c, int64_t i, FBXSceneData& out) {
    if (i >= out.meshes.count || i >= int64_t(c.mesh_nodes.size()) || !c.mesh_nodes[size_t(i)]) return;
    const aiNode* node = c.mesh_nodes[size_t(i)];
    FBXMeshNodeData& mesh_out = out.meshes.data[i];
    const auto found = c.deformers.find(node);
    if (found == c.deformers.end()) {
        // No records of the file's own (an OBJ file): what the library gives.
        read_skin(c, node, mesh_out, out);
        read_blend_shapes(c, node, mesh_out);
        return;
    }
    // In the file's order; each kind's step reads all deformers of its kind
    // at once, so it runs at the first of them.
    const Mesh_Deformers& d = found->second;
    bool skinned = false, shaped = false;
    size_t cache = 0;
    for (const Deformer_Kind kind : d.order) {
        switch (kind) {
        case Deformer_Kind::Skin:
            if (!std::exchange(skinned, true)) read_skin(c, node, mesh_out, out);
            break;
        case Deformer_Kind::Blend_Shape:
            if (!std::exchange(shaped, true)) read_blend_shapes(c, node, mesh_out);
            break;
        case Deformer_Kind::Vertex_Cache:
            if (cache < d.caches.size()) read_vertex_cache(c, node, d, d.caches[cache++], mesh_out);
            break;
        }
    }
}

} // namespace fbxsdk
