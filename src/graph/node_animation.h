#pragma once
// Node_Animation node record (kind 40, "Import").
//
// The parameter fields, their field table and the descriptor data are generated
// from the node-type tables; run-time fields and procedures are written by hand.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "asset_cache/animation_data.h"
#include "graph/curve.h"

#include "graph/graph.h"

namespace graph {

// The kind of an object of the imported file.
enum class Animation_Node_Type : std::uint8_t { None = 0, Camera = 1, Mesh = 2, Light = 3, Skeleton = 4, Other = 5 };

// Objects of the imported file by name: selected or not.
using Selection_Map = asset_cache::Selection_Map;

struct Node_Animation_Mask {
    Animation_Mask_Mode mode{};
    f64 ref_value{};
    bool render{};
    // Run-time selections, stored as node metadata.
    Selection_Map skinned_selected_nodes;
    Selection_Map transformed_selected_nodes;
};
MV_RECORD(Node_Animation_Mask, mode, ref_value, render)

// Per object of the imported file: the editor's pin record.
struct Node_Animation_Selected_Pin {
    u64 node_id = 0;
    std::string input_pin_name;
    Animation_Node_Type node_type = Animation_Node_Type::None;
    bool is_selected = false;
};

struct Node_Animation {
    static constexpr Node_Kind kind = Node_Kind::Animation;
    Node node;

    // Parameters (descriptor index and label)
    std::string filename{}; // 0 "Filename"
    Master_Scale master_scale{}; // 1 "Master scale"
    f64 scale{}; // 2 "Scaling"
    bool no_voxel_scale_limit{}; // 3 "No triangle size limit (unstable)"
    Vec3 position{}; // 4 "Position offset"
    Vec3 pre_position{}; // 5 "Pivot"
    Vec3 rotation{}; // 6 "Rotation offset"
    Axis_Conversion_Type axis_conversion{}; // 7 "Axis conversion"
    f64 time_offset{}; // 8 "Time offset"
    bool expose_camera{}; // 9 "expose cameras"
    bool expose_mesh_transform{}; // 10 "expose mesh transforms"
    bool expose_light_transform{}; // 11 "expose light transforms"
    bool expose_other_transform{}; // 12 "expose other transforms"
    bool expose_skeleton_transform{}; // 13 "expose skeleton transforms"
    bool import_mesh_geometry{}; // 14 "Import mesh geometry"
    std::array<Node_Animation_Mask, 4> masks{};
    f64 thickness_emission{}; // 23 "Thickness emission"
    f64 thickness_collision{}; // 24 "Thickness collision"
    f64 thickness_render{}; // 25 "Thickness render"
    bool convert_units{}; // 26 "Convert units"
    bool render_as_polygons{}; // 27 "Render as polygons"
    bool render_all{}; // 28 "Render all"
    Color_Rgb render_albedo{}; // 33 "Albedo"
    bool volumetric_shading{}; // 34 "Volumetric shading"
    f64 lighting_bias{}; // 35 "Lighting bias (vol.)"
    f64 replay_speed{}; // 36 "Replay speed"
    bool loop_animation{}; // 37 "Loop animation"
    bool override_original_fps{}; // 38 "Override original fps"
    Integer original_fps{}; // 39 "Original fps"
    bool mesh_data_to_be_loaded{}; // 40 "Mesh Data To Be Loaded"

    // Run-time fields. The curve and the selections are stored as metadata.
    Curve curve;
    bool just_imported = false; // a new file has just been chosen
    Selection_Map selected_camera_nodes;
    Selection_Map selected_light_nodes;
    Selection_Map selected_skeleton_mesh_transform_nodes;
    Selection_Map selected_mesh_transform_nodes;
    Selection_Map selected_other_transform_nodes;
    std::uint32_t limited_triangles_count = 0; // written by asset import
    std::map<std::string, Node_Animation_Selected_Pin, std::less<>> selected_pins;
    asset_cache::Animation_Data animation_data; // copied in by asset import every frame
    // Why the file did not load, for the node's panel; empty while it loads or once imported.
    std::string import_error;
};
MV_RECORD(Node_Animation, filename, master_scale, scale, no_voxel_scale_limit, position,
          pre_position, rotation, axis_conversion, time_offset, expose_camera,
          expose_mesh_transform, expose_light_transform, expose_other_transform,
          expose_skeleton_transform, import_mesh_geometry, masks, thickness_emission,
          thickness_collision, thickness_render, convert_units, render_as_polygons, render_all,
          render_albedo, volumetric_shading, lighting_bias, replay_speed, loop_animation,
          override_original_fps, original_fps, mesh_data_to_be_loaded)

void node_animation_init(Node* node);
void node_animation_delete(Node* node);
void node_animation_update(Node* node);
void node_animation_get_parameters(Node* node, std::string_view tab, std::vector<std::string>* out);
void node_animation_read_metadata(Node* node, Metadata_Handler* handler);
void node_animation_write_metadata(Node* node, Metadata_Handler* handler);

// The output pin made for the imported camera `name` (labelled by
// `node_animation_camera_pin_label`), or null.
Output_Pin* node_animation_camera_pin(Node* node, std::string_view name);
// The label of that pin: the camera's name, with " (camera)" appended when
// the name is taken by a fixed output or ends in that suffix.
std::string node_animation_camera_pin_label(const Node* node, std::string_view name);

// The pin record of the object `name`, inserted all zero when missing. The
// address stays valid until `selected_pins` changes.
Node_Animation_Selected_Pin* node_animation_get_selected_pin(Node* node, std::string_view name);

} // namespace graph
