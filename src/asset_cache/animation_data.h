#pragma once
// The imported animation as the simulator uses it: the state that the GPU
// simulator voxelises into shapes and colliders and the geometry renderer
// draws. One instance lives in the simulator context and owns the geometry;
// each Import node keeps a plain copy, refreshed at the start of its update,
// which shares the arrays (copying the record copies no geometry).
//
// Writers: the import fills the geometry, timing and bounding box; the
// simulation set-up copies the node's settings every frame; the simulator
// writes the per-frame matrices, the transformed vertices and the frame.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "asset_cache/scene_records.h"
#include "asset_cache/import_settings.h"

namespace asset_cache {

// A growable array shared by every copy of the record that holds it. Null
// and empty both mean no elements.
template <typename T>
using Shared_Array = std::shared_ptr<std::vector<T>>;

template <typename T>
int64_t array_count(const Shared_Array<T>& a) {
    return a ? int64_t(a->size()) : 0;
}

template <typename T>
Shared_Array<T> make_shared_array(std::vector<T> items = {}) {
    return std::make_shared<std::vector<T>>(std::move(items));
}

// A mask's selection of bones or meshes: object name to selected flag. The
// Import node owns these maps; the record only points at them.
using Selection_Map = std::map<std::string, bool, std::less<>>;

struct Animation_Data {
    // [SECTION] Settings of the Import node (copied every frame by the set-up)
    bool has_animation = false; // an enabled Import node exists
    Animation_Mask_Mode mask1_mode{}, mask2_mode{}, mask3_mode{}, mask4_mode{};
    // Threshold of a vertex-colour mask: the mask value is clamp((c - ref) * 100, 0, 1).
    float mask1_ref_value = 0.0f, mask2_ref_value = 0.0f, mask3_ref_value = 0.0f, mask4_ref_value = 0.0f;
    bool render_mask1 = false, render_mask2 = false, render_mask3 = false, render_mask4 = false;
    int64_t vertex_data_length = 0;
    int64_t skin_vertex_data_length = 0;
    float scale = 0.0f; // percent
    Master_Scale master_scale{};
    float post_position[3] = {}; // metres, applied after scaling
    float pre_position[3] = {};  // metres, pivot offset applied before scaling
    float rotation[3] = {};      // degrees
    bool no_voxel_scale_limit = false;
    uint32_t limited_triangles_count = 0; // triangles the voxeliser skipped for their size
    Axis_Conversion_Type axis_conversion{};
    bool is_render_connected = false; // cleared every frame by the set-up
    float render_albedo[3] = {};
    bool render_as_polygons = false;
    bool volumetric_shading = false;
    float lighting_bias = 0.0f;
    bool render_all = false;

    // [SECTION] Geometry (filled by the import; buffer bindings in brackets)
    // One entry per index of each unskinned mesh's triangle list, (x, y, z, 1),
    // meshes in scene order, so entries 3t .. 3t + 2 form triangle t [12].
    Shared_Array<Float4> vertex_data;
    Shared_Array<Float4> color_data;     // matching colours; zero for a mesh with at most one colour [23]
    Shared_Array<int32_t> matrix_index;  // per entry: its mesh's position in the scene's mesh list [16]
    Shared_Array<Matrix> matrix_data;          // per mesh, current frame (simulator) [14]
    Shared_Array<Matrix> previous_matrix_data; // per mesh, previous frame (simulator) [15]
    Shared_Array<Float4> skin_vertex_data;     // skinned entries (x, -z, y, 1) [19]
    Shared_Array<Float4> skin_color_data;      // [24]
    Shared_Array<Float4> skin_weight_data;     // four bone weights per entry [17]
    Shared_Array<Int4> skin_index_data;        // the matching bone indices [18]
    Shared_Array<Matrix> skin_matrix_data;          // per bone, current frame (simulator) [21]
    Shared_Array<Matrix> skin_previous_matrix_data; // per bone, previous frame (simulator) [22]
    int32_t accumulated_indices_skin = 0;    // length of the skinned arrays
    int32_t accumulated_indices_no_skin = 0; // length of the unskinned arrays

    // [SECTION] Timing
    float frame_rate = 0.0f;                  // the file's frames per second
    float animation_length_in_seconds = 0.0f; // at the effective frame rate
    float replay_speed = 0.0f;                // percent
    float original_fps = 0.0f;                // replaces the file's rate when overriding
    bool override_original_fps = false;
    bool loop_animation = false;
    float time_offset = 0.0f; // seconds before the animation starts

    // Four entries per vertex entry, written by the GPU: position with the
    // normal's x, velocity with the normal's y, the four mask values, lighting
    // with the normal's z. Sized by the import [13], [20].
    Shared_Array<Float4> vertex_data_transformed;
    Shared_Array<Float4> skin_vertex_data_transformed;
    int32_t current_frame = 0;
    float current_subframe = 0.0f; // 0 to 1 towards the next frame

    // Copies of the scene's records, in scene order; the mesh copies carry
    // cache_type and vertex_offset. Their names and arrays belong to the
    // animation asset of the file, which outlives them.
    Shared_Array<FBXMeshNodeData> serialized_fbx_mesh_nodes;
    Shared_Array<FBXSkeletonNodeData> serialized_fbx_skeleton_nodes;

    // The node's mask selections (not owned).
    const Selection_Map* selected_skinned_mesh_masks1 = nullptr;
    const Selection_Map* selected_skinned_mesh_masks2 = nullptr;
    const Selection_Map* selected_skinned_mesh_masks3 = nullptr;
    const Selection_Map* selected_skinned_mesh_masks4 = nullptr;
    const Selection_Map* selected_transformed_mesh_masks1 = nullptr;
    const Selection_Map* selected_transformed_mesh_masks2 = nullptr;
    const Selection_Map* selected_transformed_mesh_masks3 = nullptr;
    const Selection_Map* selected_transformed_mesh_masks4 = nullptr;

    // [SECTION] Bounding box of the file (file units)
    bool is_loaded = false; // no writer sets it
    bool is_bbox_valid = false;
    float bbox_min[3] = {};
    float bbox_max[3] = {};
    float bbox_center[3] = {};
    float bbox_size[3] = {}; // bbox_max - bbox_min
    float scaleFactor = 0.0f; // metres per file unit
};

} // namespace asset_cache
