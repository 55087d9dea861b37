// The scene bridge's element records: their names, their release, and the
// samplers of cameras, lights, bones and other nodes.

#include "fbxsdk/animloader_internal.h"

#include <algorithm>
#include <cstring>

namespace fbxsdk {

// [SECTION] Result storage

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

// [SECTION] Samplers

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

} // namespace fbxsdk
