#pragma once
// The GPU programs of the simulator and the renderer: one start-up table,
// indexed by `Program_Type`, saying for each program whether it is a compute
// or a raster program, which shader files (paths in the shader cache) it is
// built from and which compile-time constants it carries. Nothing is compiled
// here; the simulator context copies the table and compiles every entry in
// index order.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace simulator {

// Stored in 16 bits; the values are the table's indices. `Invalid` names no
// program. The names print as written (logs, GL object labels).
enum class Program_Type : uint16_t {
    Invalid, // 0
    Advect_Combustion, // 1
    Advect_Combustion_50, // 2
    Advect_Colored_Smoke, // 3
    Advect_Colored_Smoke_50, // 4
    AdvectOnly, // 5
    Divergence, // 6
    Pressure, // 7
    Gradient, // 8
    Gradient_50, // 9
    Restrict_2x2x2, // 10
    Prolongate_Single, // 11
    Residual, // 12
    Set, // 13
    Correct, // 14
    Diffusion, // 15
    Vorticity, // 16
    Vorticity_Confinement, // 17
    Mip_Reduction, // 18
    Mip_Reduction_Convert, // 19
    Mip_Reduction_Convert_50, // 20
    Lighting_X_Blur, // 21
    Lighting_Y_Blur, // 22
    Lighting_Z_Blur, // 23
    Lighting_Simple, // 24
    Mip_Reduction_Convert_Adv, // 25
    Shapes_Particles_Collisions, // 26
    Shapes_Particles_Collisions_50, // 27
    Particles_Init, // 28
    Particles_Spawn, // 29
    Particles_Physics, // 30
    Particles_Render, // 31
    Particles_Presort_Radix, // 32
    Particles_Sort_Radix, // 33
    Particles_Soit_Merge, // 34
    Vorticles_Render, // 35
    Geometry_Render, // 36
    Vorticles_Init, // 37
    Vorticles_Update, // 38
    Vorticles_Injection, // 39
    Animation_Expand, // 40
    Animation_Mask_Expand, // 41
    Animation_Mip, // 42
    Animation_Render_Triangles, // 43
    Animation_Transform_Vertex, // 44
    Animation_Skin_Vertex, // 45
    Animation_Blend_Vertex, // 46
    Animation_Reset_Vertex, // 47
    Raytrace_Raymarch_Combustion, // 48
    Raytrace_Raymarch_Colored_Smoke, // 49
    Raytrace_Raymarch_Combustion_SOIT, // 50
    Raytrace_Raymarch_Colored_Smoke_SOIT, // 51
    Raytrace_Raymarch_Skybox, // 52
    Render_Backplate, // 53
    Render_Backcolor, // 54
    Raytrace_Raymarch_Ground, // 55
    Raytrace_Raymarch_LW_Combustion, // 56
    Raytrace_Raymarch_LW_Colored_Smoke, // 57
    Raytrace_Raymarch_LW_Combustion_SOIT, // 58
    Raytrace_Raymarch_LW_Colored_Smoke_SOIT, // 59
    Raytrace_Raymarch_Unlit_LW_Combustion, // 60
    Raytrace_Raymarch_Unlit_LW_Colored_Smoke, // 61
    Raytrace_Pre_Raymarch_SDF, // 62
    Raytrace_Pre_Raymarch_SDF_50, // 63
    Raytrace_Raymarch_SDF_L0, // 64
    Raytrace_Raymarch_SDF_L1, // 65
    Raytrace_Raymarch_SDF_L2, // 66
    Raytrace_Raymarch_SDF_L3, // 67
    Raytrace_Raymarch_SDF_L0_50, // 68
    Raytrace_Raymarch_SDF_L1_50, // 69
    Raytrace_Raymarch_SDF_L2_50, // 70
    Raytrace_Raymarch_SDF_L3_50, // 71
    Raytrace_Pre_Raymarch, // 72
    Noise_Viewer, // 73
    Noise_Viewer2, // 74
    Noise_Force_Viewer, // 75
    Raytrace_Postprocess, // 76
    Raytrace_Postprocess_FXAA, // 77
    Raytrace_Postprocess_Sec, // 78
    Raytrace_Postprocess_Filter_Abstraction, // 79
    Raytrace_Postprocess_Filter_AKF, // 80
    Raytrace_Postprocess_Filter_FDoG, // 81
    Raytrace_Postprocess_Filter_FXDoG, // 82
    Raytrace_Postprocess_Filter_GAU_H, // 83
    Raytrace_Postprocess_Filter_GAU_V, // 84
    Raytrace_Postprocess_Filter_LIC, // 85
    Raytrace_Postprocess_Filter_LIC_noise, // 86
    Raytrace_Postprocess_Filter_P_FDoG, // 87
    Raytrace_Postprocess_Filter_P_FXDoG, // 88
    Raytrace_Postprocess_Filter_SST, // 89
    Raytrace_Postprocess_Filter_TFM, // 90
    Raytrace_Postprocess_Filter_ChromaticAbberations, // 91
    Raytrace_Postprocess_Filter_EdgeDetect, // 92
    Raytrace_Postprocess_Filter_Kuwahara, // 93
    Capture, // 94
    Capture_Sequence, // 95
    Bloom_Select_Color, // 96
    Bloom_H_Blur, // 97
    Bloom_V_Blur, // 98
    Assemble_Normal, // 99
    Assemble_SixPoints1, // 100
    Assemble_SixPoints2, // 101
    Expand_Borders, // 102
    Expand_Borders2, // 103
    Masking, // 104
    Masking_Upscaled, // 105
    Masking_50, // 106
    Masking_Upscaled_50, // 107
    Mip_Inject_Colliders, // 108
    Mip_Inject_Colliders_50, // 109
    Mip_X_Blur, // 110
    Mip_Y_Blur, // 111
    Mip_Z_Blur, // 112
    Mip_Mixing, // 113
    Init, // 114
    Init2D, // 115
    Copy3D, // 116
    Copy, // 117
    Image_Pack, // 118
    Swap, // 119
    Difference, // 120
    Blend, // 121
    Velocity_Reduction, // 122
    Count
};

inline constexpr size_t program_type_count = size_t(Program_Type::Count);
static_assert(program_type_count == 123);

// The variant tag of a program entry: only entry 0 holds none.
enum class Program_Kind : uint8_t { None = 0, Compute = 1, Raster = 2 };

// Compile-time constants: constant k replaces every "COOL_COMPILE_TIME_CONSTANT<k>"
// of the expanded source, for k < consts_cnt.
inline constexpr int64_t max_program_consts = 8;

// What a program is built from. Unused paths are empty: a compute program
// names only `filename_compute`, a raster program only the vertex and the
// fragment file.
struct Program_Source {
    std::string_view name; // the Program_Type's name
    Program_Kind kind = Program_Kind::None;
    std::string_view filename_compute;
    std::string_view filename_vertex;
    std::string_view filename_fragment;
    int64_t consts[max_program_consts] = {};
    int64_t consts_cnt = 0; // 0 to 8
};

// Programs whose sources include the shape-mask code are built twice from one
// file: the plain program sizes its per-shape arrays for 20 shapes, its
// `_50` twin for 50. Callers pick the pair member by the simulation's shape
// limit.
inline constexpr int64_t shape_limit_small = 20;
inline constexpr int64_t shape_limit_large = 50;

extern const std::array<Program_Source, program_type_count> program_table;

// The type's name as written in the enumeration; "Unknown" outside it.
const char* program_type_name(Program_Type type);

} // namespace simulator
