// The scene bridge's element records: their names, their release, and the
// samplers of cameras, lights, bones and other nodes.

#include "fbxsdk/animloader_internal.h"

#include <algorithm>
#include <cstring>

#include "fbxsdk/fbx_scene.h"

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

namespace {

// The camera properties the format's own defaults give a camera whose file
// (and its "FbxCamera" template) leaves them out.
struct Lens_Default {
    const char* name;
    double value;
};
constexpr Lens_Default lens_defaults[] = {
    {"FilmWidth", 0.816},     {"FilmHeight", 0.612},  {"AspectWidth", 320}, {"AspectHeight", 200},
    {"ApertureMode", 2},      {"FieldOfView", 25.114999}, {"FieldOfViewX", 40}, {"FieldOfViewY", 40},
    {"FocalLength", 34.89327},
};

double lens_property(const Fbx_Records& r, const Fbx_Object& camera, const char* name) {
    double fallback = 0;
    for (const Lens_Default& d : lens_defaults)
        if (std::strcmp(d.name, name) == 0) fallback = d.value;
    return fbx_number_or_template(r, camera, "FbxCamera", name, fallback);
}

// Film, aperture and lens from the camera's own records; the value of each
// frame from the curve that animates it in the first layer of the sampled
// stack, at the frame's time in the file.
void read_lens(const Load_Context& c, const aiNode* node, const Fbx_Object& camera, FBXCameraNodeData& r) {
    const Fbx_Records& records = *c.records;
    r.film_width = float(lens_property(records, camera, "FilmWidth") * 25.4);
    r.film_height = float(lens_property(records, camera, "FilmHeight") * 25.4);
    const double aspect_height = lens_property(records, camera, "AspectHeight");
    r.film_aspect = aspect_height > 0 ? float(lens_property(records, camera, "AspectWidth") / aspect_height) : 1.0f;
    const int mode = int(lens_property(records, camera, "ApertureMode"));
    r.values_are_fov = mode == 3 ? 0 : 1;
    const char* property = mode == 0 ? "FieldOfViewX" : mode == 1 || mode == 2 ? "FieldOfView" : mode == 3 ? "FocalLength" : nullptr;
    r.anim_values = new_array<float>(r.anim_world_matrix.count);
    if (!property) return; // any other mode: 0 every frame
    const double fixed = lens_property(records, camera, property);
    Fbx_Animated_Property animation;
    std::string error;
    if (c.layer && !fbx_animated_property(records, *c.layer, camera.id, property, animation, error))
        throw Refusal("the animation of the camera \"" + node_name(node, c) + "\"'s \"" + property +
                      "\" cannot be read: " + error);
    for (int64_t i = 0; i < r.anim_values.count; i++) {
        const double t = c.stack_start + frame_tick(c, i) / c.ticks_per_second;
        const double v = !animation.animated ? fixed : animation.has_curve ? evaluate_fbx_curve(animation.curve, t)
                                                                           : animation.value;
        r.anim_values.data[i] = float(v);
    }
}

} // namespace

void sample_camera(Load_Context& c, const aiNode* node, FBXSceneData& out) {
    FBXCameraNodeData r{};
    sample_common(c, node, r);
    const Walk_Node& w = c.walk[size_t(c.walk_index.at(node))];
    const Fbx_Object* attribute = c.records && w.model ? fbx_node_attribute(*c.records, w.model->id) : nullptr;
    if (attribute && fbx_text(*c.records, attribute->sub_type) == "Camera") {
        try {
            read_lens(c, node, *attribute, r);
        } catch (...) {
            release_camera(r);
            throw;
        }
    } else {
        // No record of the camera: the library's horizontal angle of view,
        // constant, and no film.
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
    }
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
