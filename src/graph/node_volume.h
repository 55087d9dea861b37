#pragma once
// Node_Volume node record (kind 24, "Volume").
//
// The parameter fields, their field table and the descriptor data are generated
// from the node-type tables; run-time fields and procedures are written by hand.

#include <array>
#include <string>
#include <vector>

#include "graph/graph.h"

namespace graph {

struct Node_Volume_Modulation {
    Integer noise_seed{};
    Vec3 noise_position{};
    f64 noise_size{};
    f64 noise_adv{};
    f64 noise_speed{};
    Integer noise_octaves{};
    f64 noise_lacunarity{};
    f64 noise_gain{};
    f64 constant_amplitude{};
    Curve_Interpolation noise_interpolation{};
    bool active{};
    Modulation_Source_Elements_Combustion source_combustion{};
    Modulation_Target_Elements_Combustion target_combustion{};
    Modulation_Operator_Combustion operator_combustion{};
    Min_Max_Float source_range{};
    Min_Max_Float target_range{};
    Masking_Source_Elements_Combustion mask_source{};
    Min_Max_Float mask_source_range{};
    Min_Max_Float mask_target_range{};
    Curve_Interpolation interpolation{};
    Curve_Interpolation mask_interpolation{};

    // The remap, mask and noise curves: point k is (position k, value k); the
    // point arrays are stored in metadata, the 256-sample tables are rebaked
    // by the render set-up every frame and never stored.
    std::vector<f64> key_positions;
    std::vector<f64> key_values;
    std::array<f32, 256> values{};
    std::vector<f64> key_positions_mask;
    std::vector<f64> key_values_mask;
    std::array<f32, 256> mask_values{};
    std::vector<f64> noise_key_positions;
    std::vector<f64> noise_key_values;
    std::array<f32, 256> noise_values{};
};
MV_RECORD(Node_Volume_Modulation, noise_seed, noise_position, noise_size, noise_adv, noise_speed,
          noise_octaves, noise_lacunarity, noise_gain, constant_amplitude, noise_interpolation,
          active, source_combustion, target_combustion, operator_combustion, source_range,
          target_range, mask_source, mask_source_range, mask_target_range, interpolation,
          mask_interpolation)

struct Node_Volume {
    static constexpr Node_Kind kind = Node_Kind::Volume;
    Node node;

    // Parameters (descriptor index and label)
    Main_Rendering_Mode main_rendering_mode{}; // 0 "Rendering mode"
    Integer part_particle_pool_M{}; // 1 "Particle pool"
    Integer part_opaque_upscale{}; // 2 "Supersampling"
    Particle_Blend_Type part_blend_type{}; // 3 "Particles blend type"
    f64 part_display_scale{}; // 4 "Overall display scale"
    f64 part_lighting_scale{}; // 5 "Lighting scale"
    f64 x_minus_border{}; // 6 "X- wall offset"
    f64 x_plus_border{}; // 7 "X+ wall offset"
    f64 y_minus_border{}; // 8 "Y- wall offset"
    f64 y_plus_border{}; // 9 "Y+ wall offset"
    f64 z_minus_border{}; // 10 "Z- ground offset"
    f64 z_plus_border{}; // 11 "Z+ roof offset"
    f64 x_minus_width{}; // 12 "X- wall width"
    f64 x_plus_width{}; // 13 "X+ wall width"
    f64 y_minus_width{}; // 14 "Y- wall width"
    f64 y_plus_width{}; // 15 "Y+ wall width"
    f64 z_minus_width{}; // 16 "Z- ground width"
    f64 z_plus_width{}; // 17 "Z+ roof width"
    f64 border_mask_ramp{}; // 18 "Mask ramp"
    bool toggle_sharpening_technique{}; // 19 "Toggle sharpening method"
    f64 motionblur_intensity{}; // 20 "Motion blur intensity"
    MotionBlur_Style smoke_mb_style{}; // 21 "Smoke style"
    MotionBlur_Style temperature_mb_style{}; // 22 "Temperature style"
    MotionBlur_Style fuel_mb_style{}; // 23 "Fuel style"
    MotionBlur_Style flames_mb_style{}; // 24 "Flames style"
    MotionBlur_Style colored_smoke_mb_style{}; // 25 "Colored smoke style"
    f64 sharpen_smoke_intensity{}; // 26 "Sharpen smoke"
    f64 sharpen_fuel_intensity{}; // 27 "Sharpen fuel"
    f64 sharpen_flames_intensity{}; // 28 "Sharpen flames"
    f64 sharpen_temperature_intensity{}; // 29 "Sharpen temperature"
    f64 sharpen_colored_smoke_intensity{}; // 30 "Sharpen colors"
    f64 dilate_smoke{}; // 31 "Smoke dilate"
    f64 dilate_temperature{}; // 32 "Temperature dilate"
    f64 dilate_flames{}; // 33 "Flames dilate"
    f64 dilate_fuel{}; // 34 "Fuel dilate"
    f64 dilate_colored_smoke{}; // 35 "Colored smoke dilate"
    Volume_Post_Process_Type volume_post_process{}; // 36 "Volume post process"
    f64 dilate_softness{}; // 37 "Dilate softness"
    std::array<Node_Volume_Modulation, 4> modulations{};

    // Run-time (not a parameter): nothing sets it; the render set-up passes it on.
    f64 motionblur_min_intensity = 0;
};
MV_RECORD(Node_Volume, main_rendering_mode, part_particle_pool_M, part_opaque_upscale,
          part_blend_type, part_display_scale, part_lighting_scale, x_minus_border, x_plus_border,
          y_minus_border, y_plus_border, z_minus_border, z_plus_border, x_minus_width, x_plus_width,
          y_minus_width, y_plus_width, z_minus_width, z_plus_width, border_mask_ramp,
          toggle_sharpening_technique, motionblur_intensity, smoke_mb_style, temperature_mb_style,
          fuel_mb_style, flames_mb_style, colored_smoke_mb_style, sharpen_smoke_intensity,
          sharpen_fuel_intensity, sharpen_flames_intensity, sharpen_temperature_intensity,
          sharpen_colored_smoke_intensity, dilate_smoke, dilate_temperature, dilate_flames,
          dilate_fuel, dilate_colored_smoke, volume_post_process, dilate_softness, modulations)

// The node type's procedures (node_volume.cpp).
void node_volume_init(Node* node);
void node_volume_delete(Node* node);
void node_volume_get_parameters(Node* node, std::string_view tab, std::vector<std::string>* out);
void node_volume_get_tabs(Node* node, std::vector<std::string>* out);
void node_volume_read_metadata(Node* node, Metadata_Handler* handler);
void node_volume_write_metadata(Node* node, Metadata_Handler* handler);
// The list of one "Post Modulation" tab, for the modulation of index 0 to 3.
void append_modulation(const Node_Volume_Modulation& modulation, int index, std::vector<std::string>* out);

} // namespace graph
