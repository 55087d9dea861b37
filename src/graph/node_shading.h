#pragma once
// Node_Shading node record (kind 17, "Shading").
//
// The parameter fields, their field table and the descriptor data are generated
// from the node-type tables; run-time fields and procedures are written by hand.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "graph/graph.h"

namespace graph {

struct Node_Shading_adv_parameters {
    f64 shadowing_intensity{}; // 8 "Volumetric shadow intensity"
    f64 shapes_shadowing_intensity{}; // 9 "Shapes shadow intensity"
    f64 max_shadow_density{}; // 10 "Shadow density clamping"
    Color_Rgb extinction_color{}; // 11 "Extinction color"
    f64 mopf_attenuation{}; // 12 "Light attenuation"
    f64 mopf_contribution{}; // 13 "Light contribution"
    f64 mopf_phase_attenuation{}; // 14 "Phase attenuation"
    Integer mopf_octaves{}; // 15 "Octave count"
    f64 mopf_phase_excentricity{}; // 16 "Lighting anisotropy"
    f64 shadowing_scattering{}; // 17 "Shadow scattering"
    f64 shadow_softness{}; // 18 "Shadow softness"
    bool ao_active{}; // 19 "AO active"
    f64 ao_intensity{}; // 20 "AO overall intensity"
    f64 ao_radius{}; // 21 "AO radius"
    f64 ao_intensity_dl{}; // 22 "Direct light occlusion scale"
    f64 ao_max_attenuation_dl{}; // 23 "Direct light max occlusion"
    f64 ao_intensity_em{}; // 24 "Emissive occlusion scale"
    f64 ao_max_attenuation_em{}; // 25 "Emissive max occlusion"
    Color_Rgb ao_extinction{}; // 26 "AO extinction tinting"
    f64 scattering_intensity{}; // 29 "Smoke scattering intensity"
    f64 fuel_scattering_intensity{}; // 30 "Fuel scattering intensity"
    f64 scattering_intensity_shapes{}; // 31 "Shapes scattering intensity"
    f64 scattering_intensity_ground{}; // 32 "Ground scattering intensity"
    f64 scattering_radius{}; // 33 "Scattering radius"
    f64 scattering_attenuation{}; // 35 "Scattering occlusion attenuation"
    Color_Rgb scattering_tinting{}; // 36 "Scattering tinting"
    f64 powder_intensity{}; // 37 "Cloud powder effect"
};
MV_RECORD(Node_Shading_adv_parameters, shadowing_intensity, shapes_shadowing_intensity,
          max_shadow_density, extinction_color, mopf_attenuation, mopf_contribution,
          mopf_phase_attenuation, mopf_octaves, mopf_phase_excentricity, shadowing_scattering,
          shadow_softness, ao_active, ao_intensity, ao_radius, ao_intensity_dl,
          ao_max_attenuation_dl, ao_intensity_em, ao_max_attenuation_em, ao_extinction,
          scattering_intensity, fuel_scattering_intensity, scattering_intensity_shapes,
          scattering_intensity_ground, scattering_radius, scattering_attenuation,
          scattering_tinting, powder_intensity)

struct Node_Shading {
    static constexpr Node_Kind kind = Node_Kind::Shading;
    Node node;

    // Parameters (descriptor index and label)
    Color_Rgb master_extinction_color{}; // 0 "Extinction color"
    f64 master_shadowing_intensity{}; // 1 "Smoke shadow density"
    f64 master_shadowing_sharpness{}; // 2 "Shadowing sharpness"
    f64 master_smoke_thickness{}; // 3 "Smoke shadow intensity"
    f64 master_lighting_anisotropy{}; // 4 "Lighting anisotropy"
    f64 master_ao{}; // 5 "Ambient occlusion"
    bool adv_mode{}; // 6 "Advanced parameters"
    bool previous_mode{}; // 7 "."
    Node_Shading_adv_parameters adv_parameters{};
    f64 direct_scattering_contribution{}; // 27 "Direct light contribution"
    f64 flames_scattering_contribution_intensity{}; // 28 "Flames contribution"
    f64 scattering_occlusion{}; // 34 "Scattering occlusion"
    bool masking_active{}; // 38
    f64 masking_reference{}; // 39 "Density reference"
    f64 masking_width{}; // 40 "Width"
    f64 masking_ramp{}; // 41 "Masking ramp"
    f64 masking_intensity{}; // 42 "Masking intensity"
    f64 masking_low_freq{}; // 43 "Low frequencies"
    f64 masking_med_freq{}; // 44 "Medium frequencies"
    f64 masking_hi_freq{}; // 45 "High frequencies"
    bool element_flames_level{}; // 46 "Render flames"
    bool flames_scattering_contribution{}; // 47 "Scattering contribution"
    Min_Max_Float flames_remap_range{}; // 48 "Coloring remap range"
    f64 flames_remap_ramp{}; // 49 "Coloring remap ramp"
    bool flames_remap_clamp{}; // 50 "Clamp the remapping"
    f64 flames_masking_by_flames{}; // 51 "Shaping by flames"
    f64 flames_masking_by_density{}; // 52 "Shaping by density"
    Flames_Coloring_Type flames_coloring_source{}; // 53 "Flames coloring"
    f64 blackbody_scale{}; // 54 "Blackbody ramp scale"
    Color_Rgba_Gradient flames_Ramp_color{}; // 55 "Fire color"
    f64 flames_R_ramp{}; // 56 "Red ramp"
    f64 flames_G_ramp{}; // 57 "Green ramp"
    f64 flames_B_ramp{}; // 58 "Blue ramp"
    bool flames_translucency_active{}; // 59 "Flames translucency"
    f64 flames_translucency_level{}; // 60 "Translucency level"
    f64 flames_translucency_width{}; // 61 "Translucency width"
    f64 flames_density_min{}; // 62 "Flames density min limit"
    f64 flames_density_scale{}; // 63 "Flames density scale"
    f64 flames_alpha{}; // 64 "Flames opacity"
    bool element_smoke_level{}; // 65 "Render smoke"
    bool smoke_remap_by_temp{}; // 66 "Remap by temperature"
    Min_Max_Float smoke_remap_range_temp{}; // 67 "Coloring remap range"
    Min_Max_Float smoke_remap_range{}; // 68 "Coloring remap range"
    f64 smoke_remap_ramp{}; // 69 "Coloring remap ramp"
    Smoke_Coloring_Type smoke_coloring_source{}; // 70 "Smoke coloring"
    Color_Rgba_Gradient color_single_smoke{}; // 71 "Smoke color"
    Color_Rgba color_thin_smoke{}; // 72 "Min color"
    Color_Rgba color_dense_smoke{}; // 73 "Max color"
    f64 smoke_R_ramp{}; // 74 "Red ramp"
    f64 smoke_G_ramp{}; // 75 "Green ramp"
    f64 smoke_B_ramp{}; // 76 "Blue ramp"
    f64 smoke_density_min{}; // 77 "Smoke density min limit"
    f64 smoke_density_clamp{}; // 78 "Smoke density clamp"
    f64 smoke_density_scale{}; // 79 "Smoke density scale"
    bool element_fuel_level{}; // 80 "Render fuel"
    Color_Rgb color_fuel{}; // 81 "Fuel color"
    f64 fuel_density_min{}; // 82 "Fuel density min limit"
    f64 fuel_density_scale{}; // 83 "Fuel density scale"

    // Run-time fields.
    Node_Shading_adv_parameters remap_parameters{}; // derived from the master values in simple mode
    // Read by the render set-up; nothing here writes them.
    f64 color_temp_mix = 0;
    f64 blackbody_intensity = 0;
    f64 smoke_blackbody_intensity = 0;
};
MV_RECORD(Node_Shading, master_extinction_color, master_shadowing_intensity,
          master_shadowing_sharpness, master_smoke_thickness, master_lighting_anisotropy, master_ao,
          adv_mode, previous_mode, adv_parameters, direct_scattering_contribution,
          flames_scattering_contribution_intensity, scattering_occlusion, masking_active,
          masking_reference, masking_width, masking_ramp, masking_intensity, masking_low_freq,
          masking_med_freq, masking_hi_freq, element_flames_level, flames_scattering_contribution,
          flames_remap_range, flames_remap_ramp, flames_remap_clamp, flames_masking_by_flames,
          flames_masking_by_density, flames_coloring_source, blackbody_scale, flames_Ramp_color,
          flames_R_ramp, flames_G_ramp, flames_B_ramp, flames_translucency_active,
          flames_translucency_level, flames_translucency_width, flames_density_min,
          flames_density_scale, flames_alpha, element_smoke_level, smoke_remap_by_temp,
          smoke_remap_range_temp, smoke_remap_range, smoke_remap_ramp, smoke_coloring_source,
          color_single_smoke, color_thin_smoke, color_dense_smoke, smoke_R_ramp, smoke_G_ramp,
          smoke_B_ramp, smoke_density_min, smoke_density_clamp, smoke_density_scale,
          element_fuel_level, color_fuel, fuel_density_min, fuel_density_scale)

// Appends `name`, or, when `warning` is not empty, the entry
// "#attention <name> <warning>" that the parameter editor draws as the
// parameter with the note. A null list receives nothing.
void append_with_optional_warning(std::vector<std::string>* out, std::string_view name, std::string_view warning);

// The node type's procedures (node_shading.cpp).
void node_shading_update(Node* node);
void node_shading_get_tabs(Node* node, std::vector<std::string>* out);
void node_shading_get_parameters(Node* node, std::string_view tab, std::vector<std::string>* out);

} // namespace graph
