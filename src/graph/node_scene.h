#pragma once
// Node_Scene node record (kind 25, "Scene").
//
// The parameter fields, their field table and the descriptor data are generated
// from the node-type tables; run-time fields and procedures are written by hand.

#include <array>
#include <string>

#include "graph/graph.h"

namespace graph {

struct Node_Scene {
    static constexpr Node_Kind kind = Node_Kind::Scene;
    Node node;

    // Parameters (descriptor index and label)
    f64 post_proc_extra_AKF_radius{}; // 0 "Kuwahara radius"
    f64 post_proc_extra_AKF_aniso{}; // 1 "Kuwahara anisotropy"
    f64 post_proc_extra_FDOG_sigma_m{}; // 2 "Strokes length"
    f64 post_proc_extra_FDOG_phi{}; // 3 "Contrast"
    f64 post_proc_extra_FXDOG_sigma_m{}; // 4 "Strokes length"
    f64 post_proc_extra_FXDOG_contrast{}; // 5 "Contrast"
    f64 post_proc_extra_FXDOG_luminosity{}; // 6 "Luminosity"
    f64 post_proc_extra_GAU_sigma{}; // 7 "Flow smoothness"
    f64 post_proc_extra_AKF_sharpness{}; // 8 "Sharpness"
    f64 post_proc_extra_LIC_sigma{}; // 9 "Strokes length"
    f64 post_proc_extra_P_FDOG_sigma_e{}; // 10 "P_FDOG_sigma_e"
    f64 post_proc_extra_P_FDOG_sigma_r{}; // 11 "Strokes thickness"
    f64 post_proc_extra_P_FDOG_tau{}; // 12 "P_FDOG_tau"
    f64 post_proc_extra_P_FXDOG_sigma{}; // 13 "Strokes width"
    f64 post_proc_extra_P_FXDOG_k{}; // 14 "P_FXDOG_k"
    f64 post_proc_extra_P_FXDOG_p{}; // 15 "P_FXDOG_p"
    f64 real_gamma{}; // 16 "Gamma"
    f64 exposure{}; // 17 "Exposure"
    f64 color_vibrance{}; // 18 "Color vibrance"
    Swizzle_Components channels_swizzling{}; // 19 "Channels swizzling"
    Tonemapping_Mode hdr_tonemapping_mode{}; // 20 "HDR Tonemapping"
    f64 tonemap_dithering{}; // 21 "Tonemap dithering"
    f64 contrast{}; // 22 "Contrast"
    f64 brightness{}; // 23 "Brightness"
    f64 saturation{}; // 24 "Saturation"
    Integer quantization_RGB{}; // 25 "RGB quantization"
    Integer quantization_Hue{}; // 26 "Hue quantization"
    Integer quantization_Value{}; // 27 "Value quantization"
    Integer quantization_Saturation{}; // 28 "Saturation quantization"
    f64 quantization_dithering{}; // 29 "Quantization dither"
    Dither_Mode dither_type{}; // 30 "Dithering mode"
    f64 bloom_intensity{}; // 31 "Bloom Intensity"
    f64 bloom_radius{}; // 32 "Bloom Radius"
    Rendering_Style rendering_style{}; // 33 "Rendering style"
    f64 translucency_limit{}; // 34 "Translucency limit"
    f64 translucency_sharpen{}; // 35 "Translucency sharpening"
    Integer pixel_size{}; // 36 "Pixel size"
    Color_Rgb edge_detect_color{}; // 37 "Edge color"
    f64 edge_detect_ramp{}; // 38 "Edge ramp"
    Edge_Detect_Style edge_detect_style{}; // 39 "Detection type"
    f64 edge_detect_base{}; // 40 "Base color"
    f64 kuwahara_intensity{}; // 41 "Kuwahara intensity"
    f64 remap_ramp{}; // 42 "Remap ramp"
    Color_Rgba_Gradient remap_color{}; // 43 "Color ramp"
    Color_Remap_Style remap_style{}; // 44 "Remapping style"
    bool remap_weight_channels{}; // 45 "Weight channels"
    Color_Remap_Dither_type remap_dither_type{}; // 46 "Dithering type"
    f64 remap_dither_intensity{}; // 47 "Dithering intensity"
    Integer remap_dither_size{}; // 48 "Pattern size"
    f64 chromatic_abb_distort{}; // 49 "Distortion"
    Integer chromatic_abb_iterations{}; // 50 "iterations"
    Integer vignette_width{}; // 51 "Width"
    Integer vignette_offset{}; // 52 "Offset"
    f64 vignette_roundness{}; // 53 "Roundness"
    f64 vignette_intensity{}; // 54 "Intensity"
};
MV_RECORD(Node_Scene, post_proc_extra_AKF_radius, post_proc_extra_AKF_aniso,
          post_proc_extra_FDOG_sigma_m, post_proc_extra_FDOG_phi, post_proc_extra_FXDOG_sigma_m,
          post_proc_extra_FXDOG_contrast, post_proc_extra_FXDOG_luminosity,
          post_proc_extra_GAU_sigma, post_proc_extra_AKF_sharpness, post_proc_extra_LIC_sigma,
          post_proc_extra_P_FDOG_sigma_e, post_proc_extra_P_FDOG_sigma_r,
          post_proc_extra_P_FDOG_tau, post_proc_extra_P_FXDOG_sigma, post_proc_extra_P_FXDOG_k,
          post_proc_extra_P_FXDOG_p, real_gamma, exposure, color_vibrance, channels_swizzling,
          hdr_tonemapping_mode, tonemap_dithering, contrast, brightness, saturation,
          quantization_RGB, quantization_Hue, quantization_Value, quantization_Saturation,
          quantization_dithering, dither_type, bloom_intensity, bloom_radius, rendering_style,
          translucency_limit, translucency_sharpen, pixel_size, edge_detect_color, edge_detect_ramp,
          edge_detect_style, edge_detect_base, kuwahara_intensity, remap_ramp, remap_color,
          remap_style, remap_weight_channels, remap_dither_type, remap_dither_intensity,
          remap_dither_size, chromatic_abb_distort, chromatic_abb_iterations, vignette_width,
          vignette_offset, vignette_roundness, vignette_intensity)

// The node type's procedures (node_scene.cpp).
void node_scene_get_parameters(Node* node, std::string_view tab, std::vector<std::string>* out);

} // namespace graph
