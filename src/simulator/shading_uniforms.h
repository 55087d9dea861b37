#pragma once
// The shading, raymarch-quality, camera and debug-view values every pass
// that raymarches or shades the volume reads as GLSL uniforms. The set-up
// refills the record once per frame; render chains change a few fields for a
// pass and restore them; set_shading_uniforms uploads the whole record by
// name into one program just before it dispatches or draws.
//
// The field list below is the one place the names live: it makes the record,
// the field table that the upload walks, and must match the declarations of
// shaders/Rendering/Includes/types_raymarch.glinc (the tests compare them).

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "simulator/program_table.h"

namespace simulator {

struct Simulator_Context;

// X(type, name): F32 float, I32 int, Bool bool, Vec3 vec3, Vec4 vec4.
#define MV_SHADING_UNIFORM_FIELDS(X)                                                                    \
    /* smoke colouring */                                                                              \
    X(F32, smoke_R_ramp) X(F32, smoke_G_ramp) X(F32, smoke_B_ramp) X(I32, smoke_coloring_source)       \
    X(F32, smoke_remap_min) X(F32, smoke_remap_max) X(F32, smoke_remap_ramp) X(Bool, smoke_remap_by_temp) \
    X(F32, smoke_remap_min_temp) X(F32, smoke_remap_max_temp) X(Vec4, color_thin_smoke)                \
    X(Vec4, color_dense_smoke) X(F32, smoke_density_scale) X(F32, smoke_density_min)                   \
    X(F32, smoke_density_clamp)                                                                        \
    /* fuel and flames */                                                                              \
    X(F32, flames_density_scale) X(F32, flames_density_min) X(Vec3, color_fuel)                        \
    X(F32, fuel_density_scale) X(F32, fuel_density_min) X(F32, flames_alpha) X(F32, flames_remap_min)  \
    X(F32, flames_remap_max) X(F32, flames_remap_ramp) X(Bool, flames_remap_clamp)                     \
    X(Vec4, flames_Ramp_color) X(F32, flames_masking_by_flames) X(F32, flames_masking_by_density)      \
    X(F32, flames_R_ramp) X(F32, flames_G_ramp) X(F32, flames_B_ramp) X(F32, blackbody_scale)          \
    X(F32, translucency_min) X(F32, translucency_scale) X(I32, flames_coloring_source)                 \
    /* element levels */                                                                               \
    X(F32, element_smoke_level) X(F32, element_flames_level) X(F32, element_fuel_level)                \
    /* scattering and ambient occlusion */                                                             \
    X(F32, scattering_intensity) X(F32, scattering_intensity_shapes) X(F32, scattering_intensity_ground) \
    X(F32, fuel_scattering_intensity) X(Bool, ao_active) X(F32, ao_radius) X(Vec3, ao_intensity_em)    \
    X(Vec3, ao_intensity_dl) X(F32, ao_max_attenuation_em) X(F32, ao_max_attenuation_dl)               \
    X(F32, powder_intensity)                                                                           \
    /* masking */                                                                                      \
    X(Bool, masking_active) X(F32, masking_intensity) X(F32, masking_ramp) X(F32, masking_reference)    \
    X(F32, masking_width)                                                                              \
    /* raymarch quality */                                                                             \
    X(Bool, raymarch_tricubic) X(Bool, raymarch_tricubic_smoke) X(Bool, raymarch_tricubic_shadows)     \
    X(Bool, raymarch_tricubic_ambient) X(F32, raymarch_tricubic_intensity) X(Bool, raymarch_HQgradients) \
    X(F32, raymarch_step_len) X(Bool, raymarch_dithering) X(F32, raymarch_dithering_intensity)         \
    X(Bool, checkerboard_rendering) X(Bool, raymarch_accelerator) X(Bool, raymarch_accelerator_mip)    \
    /* camera */                                                                                       \
    X(Vec3, cam_f) X(Vec3, cam_r) X(Vec3, cam_u) X(Vec3, cam_pos) X(Bool, use_orthographic)            \
    X(F32, orthographic_width)                                                                         \
    /* views, layers and captures */                                                                   \
    X(I32, rendering_style) X(F32, translucency_limit) X(F32, translucency_sharpen)                    \
    X(I32, channels_swizzling) X(I32, simulation_mode) X(I32, render_layer) X(I32, final_blending_mode) \
    X(F32, scaling) X(Bool, show_bbox) X(I32, show_field) X(Bool, show_shapes)                         \
    X(F32, view_slice_position) X(F32, view_temperature_scale) X(F32, view_scale)                      \
    X(F32, view_scale_min) X(I32, view_axis) X(I32, view_palette) X(F32, depth_min) X(F32, depth_max)  \
    X(F32, temperature_range_min) X(F32, temperature_range_max) X(F32, smoke_range_min)                \
    X(F32, smoke_range_max) X(F32, flames_range_min) X(F32, flames_range_max)                          \
    X(F32, emissive_multiplier) X(F32, derivative_normal_low) X(F32, derivative_normal_med)            \
    X(F32, derivative_normal_high) X(Vec3, precomputed_light_dir) X(Bool, use_precomputed_light_dir)   \
    /* frame */                                                                                        \
    X(I32, frame_count) X(I32, frame_oddness)

using Shading_F32 = float;
using Shading_I32 = int32_t;
using Shading_Bool = bool;
using Shading_Vec3 = std::array<float, 3>;
using Shading_Vec4 = std::array<float, 4>;

struct Shading_Uniforms {
#define MV_SHADING_FIELD(type, name) Shading_##type name{};
    MV_SHADING_UNIFORM_FIELDS(MV_SHADING_FIELD)
#undef MV_SHADING_FIELD

    bool operator==(const Shading_Uniforms&) const = default;
};

enum class Shading_Field_Type : uint8_t { F32, I32, Bool, Vec3, Vec4 };

struct Shading_Field {
    std::string_view name;
    Shading_Field_Type type;
    size_t offset;
};

// Every field in record order.
std::span<const Shading_Field> shading_uniform_fields();

// The GLSL type name of a field type ("float", "int", "bool", "vec3", "vec4").
std::string_view shading_glsl_type(Shading_Field_Type type);

// Uploads every field by name into `program` through the uniform setters;
// names the program does not declare are skipped.
void set_shading_uniforms(Simulator_Context& ctx, Program_Type program, const Shading_Uniforms& record);

} // namespace simulator
