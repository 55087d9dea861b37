#pragma once
// Node_Capture node record (kind 27, "Render").
//
// The parameter fields, their field table and the descriptor data are generated
// from the node-type tables; run-time fields and procedures are written by hand.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "graph/graph.h"

namespace graph {

struct Node_Capture {
    static constexpr Node_Kind kind = Node_Kind::Capture;
    Node node;

    // Parameters (descriptor index and label)
    Capture_Type_Set capture_type_set{}; // 0 "Capture Types"
    Export_Blending_Mode blend_mode{}; // 1 "Alpha Blending Mode"
    f64 flames_alpha_injection{}; // 2 "Flames alpha"
    Color_Rgb final_Background_color{}; // 3 "Render background color"
    Color_Rgb final_key_Background_color{}; // 4 "Direct Light background color"
    Color_Rgb final_ambient_Background_color{}; // 5 "Ambient background color"
    Color_Rgb final_emissive_Background_color{}; // 6 "Emissive background color"
    Color_Rgb final_scattering_Background_color{}; // 7 "Scattering background color"
    Color_Rgb final_emissive_scattering_Background_color{}; // 8 "Emissive + Scattering background color"
    Color_Rgb final_shapes_combined_Background_color{}; // 9 "Shapes background color"
    Color_Rgb final_shapes_key_Background_color{}; // 10 "Render shapes background color"
    Color_Rgb final_shapes_ambient_Background_color{}; // 11 "Ambient shapes background color"
    Color_Rgb final_shapes_emissive_Background_color{}; // 12 "Emissive shapes background color"
    Color_Rgb final_shapes_scattering_Background_color{}; // 13 "Scattering background color"
    Color_Rgb final_shapes_emissive_scattering_Background_color{}; // 14 "Emissive + scattering background color"
    bool invert_render_alpha{}; // 15 "Invert Render Alpha"
    Export_Channels_active final_components{}; // 16 "Render components"
    Export_Channels_active final_shapes_combined_components{}; // 17 "Render shapes components"
    Export_Channels_active final_shapes_shadow_components{}; // 18 "Shadow shapes components"
    Export_Channels_active alpha_components{}; // 19 "Alpha components"
    Export_Channels_active motion_vector_components{}; // 20 "Motion vector components"
    Export_Channels_active albedo_components{}; // 21 "Albedo components"
    Export_Channels_active normal_components{}; // 22 "Normal components"
    Export_Channels_active derivative_normal_components{}; // 23 "Derivative normal components"
    Export_Channels_active depth_components{}; // 24 "Depth components"
    Export_Channels_active sixpoints_components{}; // 25 "Six points components"
    bool final_all_HDR{}; // 26 "Render all HDR"
    bool final_HDR{}; // 27 "Render HDR"
    bool final_key_HDR{}; // 28 "Direct light HDR"
    bool final_ambient_HDR{}; // 29 "Ambient HDR"
    bool final_emissive_HDR{}; // 30 "Emissive HDR"
    bool final_scattering_HDR{}; // 31 "Scattering HDR"
    bool final_emissive_scattering_HDR{}; // 32 "Emissive + Scattering HDR"
    Shape_Rendering_Mode shapes_rendering{}; // 33 "Shapes Rendering"
    Shape_Masking_Mode shapes_masking{}; // 34 "Shapes Masking"
    bool invert_shapes_alpha{}; // 35 "Invert Shapes Alpha"
    bool final_shapes_combined_HDR{}; // 36 "Render shapes HDR"
    bool final_shapes_key_HDR{}; // 37 "Direct light shapes HDR"
    bool final_shapes_ambient_HDR{}; // 38 "Ambient shapes HDR"
    bool final_shapes_emissive_HDR{}; // 39 "Emissive shapes HDR"
    bool final_shapes_scattering_HDR{}; // 40 "Scattering shapes HDR"
    bool final_shapes_emissive_scattering_HDR{}; // 41 "Emissive + Scattering shapes HDR"
    bool final_shapes_shadow_HDR{}; // 42 "Shadow shapes HDR"
    f64 depth_min{}; // 43 "Depth Min"
    f64 depth_max{}; // 44 "Depth Max"
    f64 outer_blur_radius{}; // 45 "MV outer blur radius"
    f64 inner_blur_radius{}; // 46 "MV inner blur radius"
    f64 temperature_range_min{}; // 47 "Temperature range min"
    f64 temperature_range_max{}; // 48 "Temperature range max"
    f64 smoke_range_min_pc{}; // 49 "Smoke range min"
    f64 smoke_range_max_pc{}; // 50 "Smoke range max"
    f64 flames_range_min_pc{}; // 51 "Flames range min"
    f64 flames_range_max_pc{}; // 52 "Flames range max"
    f64 emissive_multiplier_pc{}; // 53 "Emissive multiplier"
    f64 normal_global_att_pc{}; // 54 "Normal shadowing intensity"
    f64 normal_density_boost{}; // 55 "Normal smoke density boost"
    f64 normal_intensity{}; // 56 "Normal intensity"
    bool normal_normalize{}; // 57 "Normalize normal"
    f64 derivative_normal_low{}; // 58 "Low frequencies"
    f64 derivative_normal_med{}; // 59 "Medium frequencies"
    f64 derivative_normal_high{}; // 60 "High frequencies"
    f64 six_points_density_boost{}; // 61 "Smoke density boost"
    bool six_points_world_space{}; // 62 "Six points world space"
    bool six_points_black_background{}; // 63 "Six points black background"
    f64 six_points_exposure{}; // 64 "Exposure adjustment"
    f64 six_points_gamma{}; // 65 "Gamma adjustment"
    f64 six_points_blacks{}; // 66 "Blacks adjustment"
    f64 six_points_whites{}; // 67 "Whites adjustment"
    f64 six_points_global_att_pc{}; // 68 "Shadowing intensity"
    f64 six_points_global_att_pc_up{}; // 69 "Top shadowing intensity"
    f64 six_points_global_att_pc_dn{}; // 70 "Bottom shadowing intensity"
    f64 six_points_global_att_pc_rg{}; // 71 "Right shadowing intensity"
    f64 six_points_global_att_pc_lt{}; // 72 "Left shadowing intensity"
    f64 six_points_global_att_pc_bk{}; // 73 "Back shadowing intensity"
    f64 six_points_global_att_pc_fr{}; // 74 "Front shadowing intensity"
    bool six_points_per_direction_params{}; // 75 "Per direction parameters"

    // Run-time fields.
    Capture_Type capture_type = Capture_Type::Render_All; // shown by the render view; never saved
};
MV_RECORD(Node_Capture, capture_type_set, blend_mode, flames_alpha_injection,
          final_Background_color, final_key_Background_color, final_ambient_Background_color,
          final_emissive_Background_color, final_scattering_Background_color,
          final_emissive_scattering_Background_color, final_shapes_combined_Background_color,
          final_shapes_key_Background_color, final_shapes_ambient_Background_color,
          final_shapes_emissive_Background_color, final_shapes_scattering_Background_color,
          final_shapes_emissive_scattering_Background_color, invert_render_alpha, final_components,
          final_shapes_combined_components, final_shapes_shadow_components, alpha_components,
          motion_vector_components, albedo_components, normal_components,
          derivative_normal_components, depth_components, sixpoints_components, final_all_HDR,
          final_HDR, final_key_HDR, final_ambient_HDR, final_emissive_HDR, final_scattering_HDR,
          final_emissive_scattering_HDR, shapes_rendering, shapes_masking, invert_shapes_alpha,
          final_shapes_combined_HDR, final_shapes_key_HDR, final_shapes_ambient_HDR,
          final_shapes_emissive_HDR, final_shapes_scattering_HDR,
          final_shapes_emissive_scattering_HDR, final_shapes_shadow_HDR, depth_min, depth_max,
          outer_blur_radius, inner_blur_radius, temperature_range_min, temperature_range_max,
          smoke_range_min_pc, smoke_range_max_pc, flames_range_min_pc, flames_range_max_pc,
          emissive_multiplier_pc, normal_global_att_pc, normal_density_boost, normal_intensity,
          normal_normalize, derivative_normal_low, derivative_normal_med, derivative_normal_high,
          six_points_density_boost, six_points_world_space, six_points_black_background,
          six_points_exposure, six_points_gamma, six_points_blacks, six_points_whites,
          six_points_global_att_pc, six_points_global_att_pc_up, six_points_global_att_pc_dn,
          six_points_global_att_pc_rg, six_points_global_att_pc_lt, six_points_global_att_pc_bk,
          six_points_global_att_pc_fr, six_points_per_direction_params)

// [SECTION] Capture types and their channel pins
//
// Every capture type in `capture_type_set` contributes one output pin per
// channel. A channel pin's descriptor carries the capture type in bits 0-7
// of `extra_id` and the channel number in bits 32-63; the descriptors are
// shared by every Render node and never freed with a pin.

inline constexpr size_t capture_type_count = 25;
inline constexpr size_t capture_channel_count = 64; // all channels of all capture types
inline constexpr size_t capture_max_channels = 6;

// The names the render view and the capture-type selector show, by value.
extern const std::array<std::string_view, capture_type_count> capture_type_names;

// The channel pin labels of one capture type, in channel order.
struct Capture_Channels {
    size_t count = 0;
    std::array<std::string_view, capture_max_channels> labels{};
};
extern const std::array<Capture_Channels, capture_type_count> capture_channel_labels;

constexpr u64 capture_pin_extra_id(Capture_Type type, uint32_t channel) {
    return u64(uint8_t(type)) | (u64(channel) << 32);
}
constexpr uint8_t capture_pin_type(u64 extra_id) { return uint8_t(extra_id & 0xFF); }
constexpr uint32_t capture_pin_channel(u64 extra_id) { return uint32_t(extra_id >> 32); }

// Allocates one channel pin descriptor (label and description are copied)
// and appends it to `list`, which owns it from then on.
void add_pin_info(std::vector<const Pin_Info*>* list, Capture_Type type, uint32_t channel, std::string_view label,
                  std::string_view description);

// The 64 channel pin descriptors of the process, in capture-type order and
// channel order within a type. Built on first use; start-up asks for it
// before the first node is made, and it is only read afterwards.
const std::vector<const Pin_Info*>& capture_pin_infos();

// The component a channel pin feeds: its label's last word "X"/"R"/"Min"/
// "Right"/"Bottom" 0, "Y"/"G"/"Max"/"Left"/"Back" 1, "Z"/"B"/"Top"/"Front" 2,
// anything else -1.
int32_t get_pin_component_index(const Pin_Info* info);

// The node type's procedures (node_capture.cpp).
void node_capture_update(Node* node);
void node_capture_get_parameters(Node* node, std::string_view tab, std::vector<std::string>* out);

} // namespace graph
