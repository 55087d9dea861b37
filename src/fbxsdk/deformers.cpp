// The scene bridge's deformers: skin weights and skinning matrices, and the
// blend-shape points of every frame.

#include "fbxsdk/animloader_internal.h"

#include <algorithm>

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

// One blend-shape channel as the deformation reads it: the morph weights
// of key value `key` (the channel's place in its blend shape), its targets
// (library shape indices, in the order of their full weights) and their
// full weights in percent.
struct Shape_Channel {
    unsigned key = 0;
    std::vector<unsigned> targets;
    std::vector<double> full_weights;
};

// The library makes one shape per target, channel after channel, and keys
// each channel by its place in its blend shape. Without the file's channel
// records every shape is a channel of its own at full weight 100.
std::vector<Shape_Channel> shape_channels(unsigned shapes) {
    std::vector<Shape_Channel> channels(shapes);
    for (unsigned a = 0; a < shapes; a++) channels[a] = {a, {a}, {100.0}};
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
    const std::vector<Shape_Channel> channels = shape_channels(shapes);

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
            for (const Shape_Channel& channel : channels) {
                auto weight_of = [&](const aiMeshMorphKey& key) {
                    for (unsigned v = 0; v < key.mNumValuesAndWeights; v++)
                        if (key.mValues[v] == channel.key) return key.mWeights[v];
                    return 0.0;
                };
                const aiMeshMorphKey& ka = morph->mKeys[k.a];
                const aiMeshMorphKey& kb = morph->mKeys[k.b];
                const double weight = (weight_of(ka) + (weight_of(kb) - weight_of(ka)) * k.f) * 100.0;
                const Shape_Span span = shape_span(weight, channel.full_weights);
                if (span.end < 0 || size_t(span.end) >= channel.targets.size()) continue;
                const auto& from = span.start < 0 ? w.points : targets[channel.targets[size_t(span.start)]];
                blend_points(from, targets[channel.targets[size_t(span.end)]], span.fraction, points);
            }
        }
        for (size_t cp = 0; cp < P; cp++)
            mesh_out.vertices_cache.data[f * int64_t(P) + int64_t(cp)] = {float(points[cp][0]), float(points[cp][1]),
                                                                          float(points[cp][2]), 1.0f};
    }
}

} // namespace

void read_deformers(Load_Context& c, int64_t i, FBXSceneData& out) {
    if (i >= out.meshes.count || i >= int64_t(c.mesh_nodes.size()) || !c.mesh_nodes[size_t(i)]) return;
    const aiNode* node = c.mesh_nodes[size_t(i)];
    read_skin(c, node, out.meshes.data[i], out);
    read_blend_shapes(c, node, out.meshes.data[i]);
}

} // namespace fbxsdk
