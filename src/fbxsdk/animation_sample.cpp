// The scene bridge's transforms over time: key look-ups, each node's local
// and global transform at a tick, the frame budget and the frames written
// for every element.

#include "fbxsdk/animloader_internal.h"

#include <algorithm>
#include <cmath>

namespace fbxsdk {

// [SECTION] Transforms over time

M4d to_m4d(const aiMatrix4x4& a) {
    const ai_real* p = &a.a1;
    M4d r{};
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) r.at(i, j) = double(p[i * 4 + j]);
    return r;
}

namespace {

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

} // namespace

// The node's global transform in the file's axes at tick 0.
const M4d& file_global_at_zero(Load_Context& c, const aiNode* node) {
    if (c.globals_at_zero.empty()) globals_at(c, 0.0, false, c.globals_at_zero);
    return c.globals_at_zero[size_t(c.walk_index.at(node))];
}

double frame_seconds(const Load_Context& c, int64_t i) {
    const double start_frame = std::trunc(c.start * c.fps);
    return (start_frame + double(i)) * (1.0 / c.fps);
}

double frame_tick(const Load_Context& c, int64_t i) { return frame_seconds(c, i) * c.ticks_per_second; }

// The scene's one budget, checked before anything is allocated for the
// frames: every element's world matrices (and a camera's lens values), the
// skinning matrices of the bones a skin links, the points of a mesh that a
// vertex cache or an animated blend shape deforms (counted by library
// vertex, at least the control points they weld into), and the corners of
// every mesh element's geometry (library vertices). A cached mesh counts
// whether or not its cache will read: the cache is opened later.
void check_sample_budget(Load_Context& c) {
    Scene_Budget b;
    b.frames = c.frames;
    b.nodes = c.camera_count + c.mesh_count + c.light_count + c.other_count + c.bone_count;
    b.cameras = c.camera_count;
    std::unordered_set<const aiNode*> skinned;
    for (size_t i = 1; i < c.walk.size(); i++) {
        const aiNode* n = c.walk[i].node;
        if (!c.walk[i].visible) continue; // an invisible mesh is not converted
        const auto deformers = c.deformers.find(n);
        const bool cached = deformers != c.deformers.end() && !deformers->second.caches.empty();
        for (unsigned j = 0; j < n->mNumMeshes; j++) {
            if (n->mMeshes[j] >= c.scene->mNumMeshes) continue;
            const aiMesh* mesh = c.scene->mMeshes[n->mMeshes[j]];
            for (unsigned k = 0; k < mesh->mNumBones; k++)
                if (const aiNode* link = bone_node(c, mesh->mBones[k]); link && c.bone_names.count(node_name(link, c)))
                    skinned.insert(link);
            b.corners += mesh->mNumVertices;
            if (cached) b.cached_points += mesh->mNumVertices;
            else if (mesh->mNumAnimMeshes && c.animation) b.blend_shape_points += mesh->mNumVertices;
        }
    }
    b.skinned_bones = int64_t(skinned.size());
    c.sample_bytes = scene_budget_bytes(b);
    if (std::string why = scene_budget_refusal(b); !why.empty()) throw Refusal(why);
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

} // namespace fbxsdk
