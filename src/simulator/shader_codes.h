/*
 * Pins down the numbers that C++ code and shaders must agree on, since a shader receives a bare
 * integer and cannot tell which enumeration it came from. The scoped enums are int32_t with
 * written-out values, so a code can be cast and stored in a 32-bit field whatever the order of the
 * members. Aliased enumerations take their numbers from the node parameters, so renumbering one
 * there also changes what the shaders receive. shader_codes() offers the names and values as one
 * flat list, the form a comparison with the GLSL text needs.
 */
#pragma once
// The integer codes shared with the GLSL side (shaders/Common/enums.glinc):
// shader-storage binding points and the codes of every enumeration the CPU
// uploads. Generated together with that file; a GL test compiles the GLSL
// definitions and compares each value with these. A code list that is a node
// parameter's enumeration member for member is that enumeration (an alias),
// so the numbers are written once.

#include <cstdint>
#include <span>

#include "graph/node_enums.h"

namespace simulator {

// Shader-storage binding points.
enum class Buffer_Binding : int32_t {
    // The points run from 0 to 31 without a gap. A buffer has to be bound at the index its GLSL
    // block declares, so two buffers used by one program cannot share a point.
    Emitter_Distance_Data = 0,
    Collider_Distance_Data = 1,
    Mask_Distance_Data = 2,
    Particle_Data = 3,
    Force_Data = 4,
    Gpu_Particles_Data = 5,
    Gpu_Particles_Display_Data = 6,
    Gpu_Particles_Indices_And_Distance_Data = 7,
    Gpu_Particles_Emission_Pool = 8,
    Gpu_Particles_Counters_Emission = 9,
    Gpu_Particles_Emitters = 10,
    Gpu_Particles_Limited_Data = 11,
    Animation_Vertex_Data = 12,
    Animation_Vertex_Data_Transformed = 13,
    Animation_Matrix_Data = 14,
    Animation_Previous_Matrix_Data = 15,
    Animation_Matrix_Index_Data = 16,
    Animation_Skin_Weight_Data = 17,
    Animation_Skin_Index_Data = 18,
    Animation_Skin_Vertex_Data = 19,
    Animation_Skin_Vertex_Data_Transformed = 20,
    Animation_Skin_Matrix_Data = 21,
    Animation_Skin_Previous_Matrix_Data = 22,
    Animation_Color_Data = 23,
    Animation_Skin_Color_Data = 24,
    Animation_Mask_Data = 25,
    Animation_Skin_Mask_Data = 26,
    Animation_Blend_Vertex_Data = 27,
    Animation_Index_Data = 28,
    Vorticles = 29,
    Particle_Feedback_Data = 30,
    Soit_Data = 31,
};

using Simulation_Mode_Code = graph::Simulation_Mode;

using Mask_Shape_Code = graph::Mask_Shape;

// Bfecc and Maccormack are 12 and 13 here but 1 and 2 in Advection_Mode_Code, so a value of one
// enumeration must not be passed where the other is expected.
enum class Advection_Method_Code : int32_t {
    Euler = 0,
    Midpoint = 1,
    Heun = 2,
    Ralston = 3,
    Kutta_Second_Order = 4,
    Kutta_Third_Order = 5,
    Heun_Third_Order = 6,
    Ralston_Third_Order = 7,
    Strong_Stability_Third_Order = 8,
    Kutta_Fourth_Order = 9,
    Ralston_Fourth_Order = 10,
    Three_Heighth_Fourth_Order = 11,
    Bfecc = 12,
    Maccormack = 13,
};

// Holds the scheme only. The numbers overlap those of Advection_Method_Code with other meanings: 1
// is Bfecc here and Midpoint there.
enum class Advection_Mode_Code : int32_t {
    Semi_Lagrangian = 0,
    Bfecc = 1,
    Maccormack = 2,
};

using Advection_Accuracy_Code = graph::Advection_Accuracy;

// What a shape advects (same prefix as the advection modes).
enum class Shape_Advection_Code : int32_t {
    // The values combine as bits: Velocity (1) | Data (2) gives Both (3), so either part can be
    // tested with a mask.
    None = 0,
    Velocity = 1,
    Data = 2,
    Both = 3,
};

// The eleven codes have the same numbers as the first eleven of Emit_Type and Collide_Type, from
// Sphere 0 to Ellipsoid 10. Inserting a primitive in the middle would break that match in both.
enum class Primitive_Code : int32_t {
    Sphere = 0,
    Box = 1,
    Round_Box = 2,
    Capsule = 3,
    Torus = 4,
    Capped_Cylinder = 5,
    Rounded_Cylinder = 6,
    Tube = 7,
    Cone = 8,
    Rounded_Cone = 9,
    Ellipsoid = 10,
};

// Combination_Union equals Emit_Type::Blend_Union (200), but 300 to 302 mean position, scale and
// rotation here and twist, bend and repeat in Emit_Type. A stored operation can only be read
// knowing which enumeration wrote it.
enum class Shape_Operation_Code : int32_t {
    Combination_Union = 200,
    Transform_Position = 300,
    Transform_Scale = 301,
    Transform_Rotate = 302,
};

// Operation codes of DistanceOp records: leaves 0..99, modifiers 100..199, blends 200..299, warps 300..399.
enum class Emit_Type : int32_t {
    Sphere = 0,
    Box = 1,
    Rounded_Box = 2,
    Capsule = 3,
    Torus = 4,
    Cylinder = 5,
    Rounded_Cylinder = 6,
    Tube = 7,
    Cone = 8,
    Rounded_Cone = 9,
    Ellipsoid = 10,
    Particles = 11,
    Particles_Capsule = 12,
    Voxelized_Mesh = 13,
    Noise = 14,
    Rt_Voxelized_Mesh = 15,
    Rt_Voxelized_Mesh_Masked = 16,
    Particles_Impact = 17,
    Burst_Sphere = 18,
    Burst_Cylinder = 19,
    Burst_Ring = 20,
    Burst_Hollow_Sphere = 21,
    Burst_Spike = 22,
    // The Last members close their ranges and name no operation, so a kind can be told by
    // comparison: 201 lies above Modifier_Last (199) and not above Blend_Last (299), hence it is a
    // blend. New leaves have room from 23 to 98.
    Last = 99,
    Modifier_Rounding = 100,
    Modifier_Golf_Ball = 101,
    Modifier_Invert = 102,
    // The burst combiners follow the order of the burst leaves at a distance of 92: Burst_Sphere
    // 18 pairs with 110 and Burst_Spike 22 with 114. Keep both runs in step.
    Modifier_Burst_Combiner_Sphere = 110,
    Modifier_Burst_Combiner_Cylinder = 111,
    Modifier_Burst_Combiner_Ring = 112,
    Modifier_Burst_Combiner_Hollow_Sphere = 113,
    Modifier_Burst_Combiner_Spike = 114,
    Modifier_Last = 199,
    Blend_Union = 200,
    Blend_Smooth_Union = 201,
    Blend_Subtraction = 202,
    Blend_Smooth_Subtraction = 203,
    Blend_Intersection = 204,
    Blend_Smooth_Intersection = 205,
    Blend_Add = 206,
    Blend_Morph = 207,
    Blend_Last = 299,
    Warp_Twist = 300,
    Warp_Bend = 301,
    Warp_Repeat = 302,
    Warp_Kifs = 303,
    Warp_Last = 399,
};

// None takes 0, so the colour channels start at 1 and the component index of R to A is the code
// minus one: B = 3 is component 2. U and V are not colour components.
enum class Emit_Mapping_Channel : int32_t {
    None = 0,
    R = 1,
    G = 2,
    B = 3,
    A = 4,
    U = 5,
    V = 6,
};

enum class Smoke_Color_Pattern : int32_t {
    Uniform = 0,
    Checkerboard = 1,
    Ripples = 2,
    Vertical_Stripes = 3,
    Horizontal_Stripes = 4,
    Radial = 5,
};

enum class Force_Type : int32_t {
    Point = 0,
    Line = 1,
    Noise = 2,
    Vector_Field = 3,
    Toroidal = 4,
};

// Agrees with Emit_Type up to Particles (11) and then departs from it: 12 is Voxelized_Mesh here
// but Particles_Capsule there, where Voxelized_Mesh is 13.
enum class Collide_Type : int32_t {
    Sphere = 0,
    Box = 1,
    Rounded_Box = 2,
    Capsule = 3,
    Torus = 4,
    Cylinder = 5,
    Rounded_Cylinder = 6,
    Tube = 7,
    Cone = 8,
    Rounded_Cone = 9,
    Ellipsoid = 10,
    Particles = 11,
    Voxelized_Mesh = 12,
};

// The Shapes layers from Key to Emissive_Scattering sit 7 above their plain counterparts (Key 1
// and 8), but Shadow takes 13, so Alpha is 8 apart (6 and 14). Do not compute one from the other
// with a single offset.
enum class Render_Layer_Code : int32_t {
    Final_Render = 0,
    Final_Render_Key = 1,
    Final_Render_Ambient = 2,
    Final_Render_Emissive = 3,
    Final_Render_Scattering = 4,
    Final_Render_Emissive_Scattering = 5,
    Final_Render_Alpha = 6,
    Final_Render_Shapes_Combined = 7,
    Final_Render_Shapes_Key = 8,
    Final_Render_Shapes_Ambient = 9,
    Final_Render_Shapes_Emissive = 10,
    Final_Render_Shapes_Scattering = 11,
    Final_Render_Shapes_Emissive_Scattering = 12,
    Final_Render_Shapes_Shadow = 13,
    Final_Render_Shapes_Alpha = 14,
    Motion_Vector = 15,
    Albedo = 16,
    Depth = 17,
    Smoke = 18,
    Temperature = 19,
    Flames = 20,
    Normal = 21,
    Derivative_Normal = 22,
    Sixpoint1 = 23,
    Sixpoint2 = 24,
};

enum class Ground_Style_Code : int32_t {
    None = 0,
    Checkerboard = 1,
    Noise = 2,
    Uniform = 3,
    Shadowcatcher = 4,
};

using Background_Style_Code = graph::Background_Style;

// The six orders of three channels; 0 leaves them as they are.
enum class Swizzle_Code : int32_t {
    Rgb = 0,
    Rbg = 1,
    Grb = 2,
    Gbr = 3,
    Brg = 4,
    Bgr = 5,
};

enum class Light_Mode_Code : int32_t {
    Directional = 0,
    Point = 1,
    Spot = 2,
    Ambient = 3,
    Clear = 4,
};

enum class Rendering_Style_Code : int32_t {
    Realistic = 0,
    Pixelized = 1,
    Edge_Detect = 2,
    Chromatic_Abberation = 3,
    Kuwahara = 4,
    Anisotropic_Kuwahara = 5,
    Lic = 6,
    Fxdog = 7,
    Fdog = 8,
    Abstraction = 9,
};

using Palette_Remap_Dither_Code = graph::Color_Remap_Dither_type;

using Edge_Detect_Code = graph::Edge_Detect_Style;

// Layers of Gradient_Array_Texture.
enum class Gradient_Layer : int32_t {
    // Gradient i, with i from 0 to 4, lies at layer 2 + i for the Life set and 7 + i for the Init
    // set: Life 3 is layer 5 and Init 3 is layer 10. The highest index is 11, so the texture needs
    // twelve layers.
    Smoke_Color_Index = 0,
    Fire_Color_Index = 1,
    Gpu_Part_Color_Life_Index_0 = 2,
    Gpu_Part_Color_Life_Index_1 = 3,
    Gpu_Part_Color_Life_Index_2 = 4,
    Gpu_Part_Color_Life_Index_3 = 5,
    Gpu_Part_Color_Life_Index_4 = 6,
    Gpu_Part_Color_Init_Index_0 = 7,
    Gpu_Part_Color_Init_Index_1 = 8,
    Gpu_Part_Color_Init_Index_2 = 9,
    Gpu_Part_Color_Init_Index_3 = 10,
    Gpu_Part_Color_Init_Index_4 = 11,
};

enum class Final_Blending_Code : int32_t {
    Premultiplied = 0,
    Straight = 1,
};

enum class Tonemap_Code : int32_t {
    Linear = 0,
    Aces = 1,
    Hable = 2,
    Reinhard = 3,
    Reinhard2 = 4,
    Reinhard_Jodie = 5,
    Hejl_Burgess = 6,
    Uchimura = 7,
    Lottes = 8,
    Aces_Fitted = 9,
};

using Volume_Post_Process_Code = graph::Volume_Post_Process_Type;

using Particles_Emission_Type_Code = graph::Particle_Emission_Type;

using Particles_Shading_Type_Code = graph::Particle_Shading_Type;

// Alpha_Output stands apart at 10 and the values 6 to 9 name nothing, so this enumeration cannot
// index a dense array.
enum class Particles_Blend_Type_Code : int32_t {
    Translucent_Oldest_First = 0,
    Translucent_Newest_First = 1,
    Translucent_Sorted_Radix = 2,
    Opaque = 3,
    Opaque_Sphere = 4,
    Additive = 5,
    Alpha_Output = 10,
};

enum class Particles_Blur_Type_Code : int32_t {
    None = 0,
    Uniform = 1,
    Symmetric = 2,
    Assymmetric = 3,
    Reverse_Assymmetric = 4,
};

// Bit 0 selects velocity alignment and bit 1 the fixed size, so Velocity_Aligned_Fixed_Size is 1 +
// 2 = 3.
enum class Particles_Render_Type_Code : int32_t {
    Camera_Aligned = 0,
    Velocity_Aligned = 1,
    Camera_Aligned_Fixed_Size = 2,
    Velocity_Aligned_Fixed_Size = 3,
};

enum class Particles_Initial_Color_Type_Code : int32_t {
    Uniform = 0,
    Random_Per_Particle = 1,
    Per_Particle_Size = 2,
    Per_Particle_Lifetime = 3,
    Position_Based = 4,
    Cycle_With_Time = 5,
    Ping_Pong_With_Time = 6,
};

using Particles_Bound_Type_Code = graph::Particle_OOB_Type;

// Display channel mask: R = 1, G = 2, B = 4, A = 8.
enum class Color_Mask_Code : int32_t {
    // A combined member is the sum of its channels, for example Rga = 1 + 2 + 8 = 11, so a channel
    // is tested with a bitwise and.
    None = 0,
    R = 1,
    G = 2,
    Rg = 3,
    B = 4,
    Rb = 5,
    Gb = 6,
    Rgb = 7,
    A = 8,
    Ra = 9,
    Ga = 10,
    Rga = 11,
    Ba = 12,
    Rba = 13,
    Gba = 14,
    Rgba = 15,
};

// From Smoke to Noise a code here is the Modulation_Code of the same name plus one, because None
// takes 0. Converting needs that shift: 17 is Noise here and Constant there.
enum class Masking_Source_Code : int32_t {
    None = 0,
    Smoke = 1,
    Temperature = 2,
    Fuel = 3,
    Flames = 4,
    Velocity = 5,
    Vorticity = 6,
    Height = 7,
    Post_Processed_Smoke = 8,
    Post_Processed_Temperature = 9,
    Post_Processed_Fuel = 10,
    Post_Processed_Flames = 11,
    Pre_Processed_Smoke = 12,
    Pre_Processed_Temperature = 13,
    Pre_Processed_Fuel = 14,
    Pre_Processed_Flames = 15,
    Masking_Shapes_Sdf = 16,
    Noise = 17,
};

// Has no None member: 0 already means Smoke, so a zeroed field selects smoke instead of switching
// the modulation off.
enum class Modulation_Code : int32_t {
    Smoke = 0,
    Temperature = 1,
    Fuel = 2,
    Flames = 3,
    Velocity = 4,
    Vorticity = 5,
    Height = 6,
    Post_Processed_Smoke = 7,
    Post_Processed_Temperature = 8,
    Post_Processed_Fuel = 9,
    Post_Processed_Flames = 10,
    Pre_Processed_Smoke = 11,
    Pre_Processed_Temperature = 12,
    Pre_Processed_Fuel = 13,
    Pre_Processed_Flames = 14,
    Masking_Shapes_Sdf = 15,
    Noise = 16,
    Constant = 17,
};

// Every GLSL name with its C++ value, in the order of enums.glinc.
struct Shader_Code {
    const char* name;
    int32_t value;
};
// The span only refers to the entries and does not own them.
std::span<const Shader_Code> shader_codes();

} // namespace simulator
