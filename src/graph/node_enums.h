// Enumerations of node parameters.
//
// Generated from the node-type tables; do not edit by hand. Member order fixes the
// numeric values: they are the codes the simulator and the shaders compare against, the
// positions of the normalised automation scale (1 - (v + 0.5) / n) and the bit numbers of
// Capture_Type_Set. Project files store an enumeration value by its name, the text of
// Enum_Traits<E>::names at the value's index, compared byte for byte and case-sensitively.
//
// Index
//   [SECTION] Graph parameter enumerations
//   [SECTION] Simulator enumerations used by node parameters
//   [SECTION] Export enumerations
//   [SECTION] Capture type set
//   [SECTION] Names
//   [SECTION] Name lookup
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "asset_cache/import_settings.h"
#include "color_gradient/color_gradient.h"

namespace graph {

// [SECTION] Graph parameter enumerations

// The interpolation space of a colour gradient (color_gradient package).
using Color_Space = color_gradient::Color_Space;
static_assert(std::uint8_t(Color_Space::sRGB) == 0);
static_assert(std::uint8_t(Color_Space::RGB) == 1);
static_assert(std::uint8_t(Color_Space::HSV) == 2);
static_assert(std::uint8_t(Color_Space::Constant) == 3);

enum class Camera_Coordinate_Space : std::uint8_t {
    Fixed_Position = 0,
    Fixed_Orientation = 1,
};

enum class Camera_Sensor_Fit : std::uint8_t {
    Horizontal = 0,
    Vertical = 1,
};

enum class Combine_Mode : std::uint8_t {
    Add = 0,
    Subtract = 1,
    Multiply = 2,
};

enum class Curve_Interpolation : std::uint8_t {
    Constant = 0,
    Linear = 1,
    Cosine = 2,
    Cubic = 3,
};

enum class Cycle_Mode : std::uint8_t {
    None = 0,
    Normal = 1,
    Inverted = 2,
};

enum class Dir_Light_Definition_Type : std::uint8_t {
    Angles = 0,
    Positions = 1,
};

enum class Spot_Light_Definition_Type : std::uint8_t {
    Angles = 0,
    Positions = 1,
};

enum class Export_Image_Mode : std::uint8_t {
    Flipbook = 0,
    Sequence = 1,
};

enum class Midi_Control_Type : std::uint8_t {
    Note_Trigger = 0,
    Control_Change = 1,
};

enum class Midi_Control_Width : std::uint8_t {
    Single_Channel = 0,
    Triple_Channel = 1,
};

enum class Waveform : std::uint8_t {
    None = 0,
    Sine = 1,
    Saw = 2,
    Pulse = 3,
    Noise = 4,
    Random_Saw = 5,
    Random_Pulse = 6,
    Random_Step = 7,
    Custom = 8,
};

// [SECTION] Simulator enumerations used by node parameters

enum class Advection_Accuracy : std::uint8_t {
    First_Order = 0,
    Second_Order = 1,
    Fourth_Order = 2,
};

enum class Advection_Mode : std::uint8_t {
    Semi_Lagrangian = 0,
    BFECC = 1,
};

// The Import node's settings the imported animation record carries (asset_cache package).
using Animation_Mask_Mode = asset_cache::Animation_Mask_Mode;

// The Import node's settings the imported animation record carries (asset_cache package).
using Axis_Conversion_Type = asset_cache::Axis_Conversion_Type;

enum class Background_Style : std::uint8_t {
    None = 0,
    Uniform_Color = 1,
    Atmosphere = 2,
    Shade = 3,
};

enum class Blend_Type : std::uint8_t {
    Union = 0,
    Smooth_Union = 1,
    Subtraction = 2,
    Smooth_Subtraction = 3,
    Intersection = 4,
    Smooth_Intersection = 5,
    Add = 6,
    Morph = 7,
};

enum class Blending_Curve : std::uint8_t {
    Linear = 0,
    Smoothstep = 1,
    Quadratic_Smoothstep = 2,
    Quadratic = 3,
    Cubic = 4,
    Quintic = 5,
};

enum class Blending_Mode : std::uint8_t {
    First_Interval = 0,
    Second_Interval = 1,
    Static_Blend = 2,
    Dynamic_Blend = 3,
};

enum class Burst_Distribution_Shape : std::uint8_t {
    Box_Random = 0,
    Box_Evenly_distributed_on_X = 1,
    Box_Evenly_distributed_on_Y = 2,
    Box_Evenly_distributed_on_Z = 3,
    Ellipsoid_Random = 4,
    Ellipsoid_Evenly_Distributed = 5,
};

enum class Burst_Emission_Type : std::uint8_t {
    Single_Burst = 0,
    Repeated_Bursts = 1,
};

enum class Burst_Shape_Type : std::uint8_t {
    Sphere = 0,
    Cylinder = 1,
    Ring = 2,
    Hollow_Sphere = 3,
    Spike = 4,
};

enum class Burst_Size_Distribution_Type : std::uint8_t {
    Evenly_distributed = 0,
    Random = 1,
    Center_To_Outside = 2,
    Outside_To_Center = 3,
    X_Axis_Upward = 4,
    X_Axis_Downward = 5,
    Y_Axis_Upward = 6,
    Y_Axis_Downward = 7,
    Z_Axis_Upward = 8,
    Z_Axis_Downward = 9,
};

enum class Burst_Trigger_Order : std::uint8_t {
    Evenly_distributed = 0,
    Random = 1,
    Center_To_Outside = 2,
    Outside_To_Center = 3,
    X_Axis_Upward = 4,
    X_Axis_Downward = 5,
    Y_Axis_Upward = 6,
    Y_Axis_Downward = 7,
    Z_Axis_Upward = 8,
    Z_Axis_Downward = 9,
    Simultaneous = 10,
};

enum class Camera_Projection : std::uint8_t {
    Perspective = 0,
    Orthographic = 1,
};

enum class Capture_Type : std::uint8_t {
    Render_All = 0,
    Render_Combined = 1,
    Render_Key = 2,
    Render_Ambient = 3,
    Render_Emissive = 4,
    Render_Scattering = 5,
    Render_Emissive_Scattering = 6,
    Render_Alpha = 7,
    Shapes_Combined = 8,
    Shapes_Key = 9,
    Shapes_Ambient = 10,
    Shapes_Emissive = 11,
    Shapes_Scattering = 12,
    Shapes_Emissive_Scattering = 13,
    Shapes_Shadow = 14,
    Shapes_Alpha = 15,
    Motion_Vector = 16,
    Albedo = 17,
    Depth = 18,
    Smoke_mask = 19,
    Temperature = 20,
    Flames_mask = 21,
    Normal = 22,
    Derivative_Normal = 23,
    SixPoint = 24,
};

enum class Color_Remap_Dither_type : std::uint8_t {
    None = 0,
    Bayer_2x2 = 1,
    Bayer_4x4 = 2,
    Horizontal = 3,
    Vertical = 4,
    Diagonal = 5,
    Second_Diagonal = 6,
    Cross_Hatch = 7,
    Dots = 8,
};

enum class Color_Remap_Style : std::uint8_t {
    None = 0,
    Greyscale_to_colorramp = 1,
    Use_as_palette = 2,
};

enum class Component_Emission_Type : std::uint8_t {
    No_Emission = 0,
    Add = 1,
    Add_Clamped = 2,
    Replace = 3,
};

enum class CoordinateSystem : std::uint8_t {
    Y_Up_Left_Handed = 0,
    Y_Up_Right_Handed = 1,
    Z_Up_Left_Handed = 2,
    Z_Up_Right_Handed = 3,
};

enum class Dither_Mode : std::uint8_t {
    Bayer_2x2 = 0,
    Bayer_4x4 = 1,
};

enum class Edge_Detect_Style : std::uint8_t {
    Sobel_Color = 0,
    Sobel_Alpha = 1,
    Frei_Chen_Color = 2,
    Frei_Chen_Alpha = 3,
};

enum class Export_Blending_Mode : std::uint8_t {
    Premultiplied_Alpha = 0,
    Straight_Alpha = 1,
};

enum class Export_Channels_active : std::uint8_t {
    Default = 0,
    Flames_Only = 1,
    Smoke_Only = 2,
    Fuel_Only = 3,
    Flames_And_Smoke = 4,
    Flames_And_Fuel = 5,
    Smoke_And_Fuel = 6,
    All = 7,
};

enum class Export_Component_Mode : std::uint8_t {
    R = 0,
    RG = 1,
    RGB = 2,
    RGBA = 3,
};

enum class Falloff_Type : std::uint8_t {
    None = 0,
    Linear = 1,
    Quadratic = 2,
    Cubic = 3,
    Custom = 4,
};

enum class Flames_Coloring_Type : std::uint8_t {
    Blackbody = 0,
    Color_Ramp = 1,
    Exposed_Color_Gradient = 2,
};

enum class Ground_Style : std::uint8_t {
    None = 0,
    Checkerboard = 1,
    Noise = 2,
    Uniform_Color = 3,
    Shadow_Catcher = 4,
};

enum class Main_Rendering_Mode : std::uint8_t {
    Volumetric = 0,
    Particles_Experimental = 1,
    Hybrid_Experimental = 2,
};

enum class Mask_Shape : std::uint8_t {
    Sphere = 0,
    Box = 1,
    Cylinder = 2,
};

enum class Masking_Source_Elements_Combustion : std::uint8_t {
    None = 0,
    Smoke = 1,
    Temperature = 2,
    Fuel = 3,
    Flames = 4,
    Velocity = 5,
    Vorticity = 6,
    Height = 7,
    Post_processed_smoke = 8,
    Post_processed_temperature = 9,
    Post_processed_fuel = 10,
    Post_processed_flames = 11,
    Pre_processed_smoke = 12,
    Pre_processed_temperature = 13,
    Pre_processed_fuel = 14,
    Pre_processed_flames = 15,
    Masking_shapes_SDF = 16,
    Noise = 17,
};

// The Import node's settings the imported animation record carries (asset_cache package).
using Master_Scale = asset_cache::Master_Scale;

enum class Modifier_Type : std::uint8_t {
    Rounding = 0,
    Golf_Ball = 1,
    Invert = 2,
};

enum class Modulation_Operator_Combustion : std::uint8_t {
    Replace = 0,
    Add_Sub = 1,
    Min = 2,
    Max = 3,
    Multiply = 4,
};

enum class Modulation_Source_Elements_Combustion : std::uint8_t {
    Smoke = 0,
    Temperature = 1,
    Fuel = 2,
    Flames = 3,
    Velocity = 4,
    Vorticity = 5,
    Height = 6,
    Post_processed_smoke = 7,
    Post_processed_temperature = 8,
    Post_processed_fuel = 9,
    Post_processed_flames = 10,
    Pre_processed_smoke = 11,
    Pre_processed_temperature = 12,
    Pre_processed_fuel = 13,
    Pre_processed_flames = 14,
    Masking_shapes_SDF = 15,
    Noise = 16,
    Constant = 17,
};

enum class Modulation_Target_Elements_Combustion : std::uint8_t {
    Smoke = 0,
    Temperature = 1,
    Flames = 2,
    Fuel = 3,
    Smoke_and_flames = 4,
    All_Components = 5,
};

enum class MotionBlur_Style : std::uint8_t {
    None = 0,
    Box = 1,
    Gaussian = 2,
    Maximum = 3,
};

enum class Particle_Blend_Type : std::uint8_t {
    Translucent_Oldest_First = 0,
    Translucent_Newest_First = 1,
    Translucent_Sorted_Radix = 2,
    Opaque = 3,
    Opaque_Spheres = 4,
    Additive = 5,
};

enum class Particle_Blur_Type : std::uint8_t {
    Uniform = 0,
    Symmetric = 1,
    Assymmetric = 2,
    Reverse_Assymmetric = 3,
};

enum class Particle_Color_Filter_Type : std::uint8_t {
    Uniform_Color_Modulation = 0,
    Modulation_Over_Life = 1,
    Modulation_Over_Size = 2,
    Modulation_Over_Speed = 3,
};

enum class Particle_Emission_Type : std::uint8_t {
    Regular = 0,
    Entangled = 1,
    Clustered = 2,
};

enum class Particle_Initial_Color_Type : std::uint8_t {
    Uniform_Color = 0,
    Random_Per_Particle = 1,
    Per_Particle_Matching_Size = 2,
    Per_Particle_Matching_Lifetime = 3,
    Position_Based = 4,
    Cycle_With_Time = 5,
    Ping_Pong_With_Time = 6,
};

enum class Particle_OOB_Type : std::uint8_t {
    Ignore = 0,
    Kill = 1,
    Stop = 2,
};

enum class Particle_Render_Type : std::uint8_t {
    Camera_Aligned = 0,
    Camera_Aligned_Fixed_Size = 1,
    Velocity_Aligned = 2,
    Velocity_Aligned_Fixed_Size = 3,
};

enum class Particle_Shading_Type : std::uint8_t {
    Volumetric = 0,
    Per_Particle = 1,
};

enum class Particles_Collision_Type : std::uint8_t {
    Ignore = 0,
    Kill = 1,
    Kill_and_Generate_Impacts = 2,
    Collide = 3,
    Collide_and_Generate_Impacts = 4,
};

enum class Particles_Initial_Position_Type : std::uint8_t {
    Center_Position = 0,
    Range = 1,
    Sphere = 2,
};

enum class Particles_Initial_Speed_Type : std::uint8_t {
    Velocity_Range = 0,
    Velocity_Cone = 1,
    Velocity_From_Position = 2,
};

enum class Particles_Spawn_Type : std::uint8_t {
    Single_Burst = 0,
    Multi_Burst = 1,
    Continuous = 2,
};

enum class Primitive_Emit_Type : std::uint8_t {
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
};

enum class Rendering_Style : std::uint8_t {
    Realistic = 0,
    Pixelized = 1,
    Edge_detect_filter = 2,
    Chromatic_abberation = 3,
    Kuwahara = 4,
    Anisotropic_Kuwahara = 5,
    Colored_thin_strokes = 6,
    Thick_strokes = 7,
    High_contrast_strokes = 8,
    Colored_thick_strokes = 9,
};

enum class Shape_Masking_Mode : std::uint8_t {
    No_masking = 0,
    Mask_RGB = 1,
    Mask_RGBA = 2,
};

enum class Shape_Rendering_Mode : std::uint8_t {
    Ignore = 0,
    Regular_lit = 1,
    Regular_unlit = 2,
    Regular_black = 3,
    Holdout = 4,
};

enum class Simulation_Looping_Mode : std::uint8_t {
    No_Looping = 0,
    Loop_Simulation = 1,
    Repeat_Simulation = 2,
};

enum class Simulation_Mode : std::uint8_t {
    Combustion = 0,
    Colored_Smoke = 1,
};

enum class Smoke_Coloring_Type : std::uint8_t {
    Single_Color = 0,
    Color_Ramp = 1,
    Exposed_Color_Gradient = 2,
};

enum class Swizzle_Components : std::uint8_t {
    RGB = 0,
    RBG = 1,
    GRB = 2,
    GBR = 3,
    BRG = 4,
    BGR = 5,
};

enum class Tonemapping_Mode : std::uint8_t {
    Linear = 0,
    ACES = 1,
    Hable = 2,
    Reinhard = 3,
    Reinhard2 = 4,
    Reinhard_Jodie = 5,
    Hejl = 6,
    Uchimura = 7,
    Lottes = 8,
    ACES_fitted = 9,
};

enum class Upscaler_Setting : std::uint8_t {
    None = 0,
    X2 = 1,
    X3 = 2,
    X4 = 3,
};

enum class Volume_Post_Process_Type : std::uint8_t {
    None = 0,
    Motion_Blur = 1,
    Sharpen = 2,
    Dilate = 3,
};

enum class Vorticles_Min_Max_Use : std::uint8_t {
    Random = 0,
    RampUp = 1,
    RampDown = 2,
    RampUpDown = 3,
    RampDownUp = 4,
};

enum class Vorticles_Orientation_Axis : std::uint8_t {
    Primary = 0,
    Secondary = 1,
    Tertiary = 2,
};

enum class Vorticles_Orientation_Type : std::uint8_t {
    Constant = 0,
    ShapeAligned = 1,
    PointToCenter = 2,
    Random = 3,
};

enum class Vorticles_Position_Type : std::uint8_t {
    FillVolume = 0,
    Box = 1,
    Sphere = 2,
    Line = 3,
    Spiral = 4,
};

enum class Zero_Positioning : std::uint8_t {
    Min = 0,
    Center = 1,
    Max = 2,
};

// [SECTION] Export enumerations

// The filter that brings upscaled velocity grids to the scalar voxel size (VDB export).
enum class Resample_Filter : std::int32_t {
    None = 0,
    Nearest = 1,
    Linear = 2,
    Quadratic = 3,
};

// [SECTION] Capture type set

// The Render node's set of capture types: bit number = Capture_Type value.
struct Capture_Type_Set {
    std::uint64_t bits = 0;

    friend constexpr bool operator==(Capture_Type_Set, Capture_Type_Set) = default;
};

constexpr bool capture_type_set_has(Capture_Type_Set set, Capture_Type type) {
    return (set.bits >> unsigned(type)) & 1u;
}

constexpr Capture_Type_Set capture_type_set_with(Capture_Type_Set set, Capture_Type type, bool on) {
    const std::uint64_t bit = std::uint64_t(1) << unsigned(type);
    return Capture_Type_Set{on ? (set.bits | bit) : (set.bits & ~bit)};
}

// [SECTION] Names

// Enum_Traits<E>: the type name as printed in messages and the enumerator names by value.
template <typename E>
struct Enum_Traits;

template <>
struct Enum_Traits<Color_Space> {
    static constexpr std::string_view type_name = "Color_Space";
    static constexpr std::array<std::string_view, 4> names = {
        "sRGB",
        "RGB",
        "HSV",
        "Constant",
    };
};

template <>
struct Enum_Traits<Camera_Coordinate_Space> {
    static constexpr std::string_view type_name = "Camera_Coordinate_Space";
    static constexpr std::array<std::string_view, 2> names = {
        "Fixed_Position",
        "Fixed_Orientation",
    };
};

template <>
struct Enum_Traits<Camera_Sensor_Fit> {
    static constexpr std::string_view type_name = "Camera_Sensor_Fit";
    static constexpr std::array<std::string_view, 2> names = {
        "Horizontal",
        "Vertical",
    };
};

template <>
struct Enum_Traits<Combine_Mode> {
    static constexpr std::string_view type_name = "Combine_Mode";
    static constexpr std::array<std::string_view, 3> names = {
        "Add",
        "Subtract",
        "Multiply",
    };
};

template <>
struct Enum_Traits<Curve_Interpolation> {
    static constexpr std::string_view type_name = "Curve_Interpolation";
    static constexpr std::array<std::string_view, 4> names = {
        "Constant",
        "Linear",
        "Cosine",
        "Cubic",
    };
};

template <>
struct Enum_Traits<Cycle_Mode> {
    static constexpr std::string_view type_name = "Cycle_Mode";
    static constexpr std::array<std::string_view, 3> names = {
        "None",
        "Normal",
        "Inverted",
    };
};

template <>
struct Enum_Traits<Dir_Light_Definition_Type> {
    static constexpr std::string_view type_name = "Dir_Light_Definition_Type";
    static constexpr std::array<std::string_view, 2> names = {
        "Angles",
        "Positions",
    };
};

template <>
struct Enum_Traits<Spot_Light_Definition_Type> {
    static constexpr std::string_view type_name = "Spot_Light_Definition_Type";
    static constexpr std::array<std::string_view, 2> names = {
        "Angles",
        "Positions",
    };
};

template <>
struct Enum_Traits<Export_Image_Mode> {
    static constexpr std::string_view type_name = "Export_Image_Mode";
    static constexpr std::array<std::string_view, 2> names = {
        "Flipbook",
        "Sequence",
    };
};

template <>
struct Enum_Traits<Midi_Control_Type> {
    static constexpr std::string_view type_name = "Midi_Control_Type";
    static constexpr std::array<std::string_view, 2> names = {
        "Note_Trigger",
        "Control_Change",
    };
};

template <>
struct Enum_Traits<Midi_Control_Width> {
    static constexpr std::string_view type_name = "Midi_Control_Width";
    static constexpr std::array<std::string_view, 2> names = {
        "Single_Channel",
        "Triple_Channel",
    };
};

template <>
struct Enum_Traits<Waveform> {
    static constexpr std::string_view type_name = "Waveform";
    static constexpr std::array<std::string_view, 9> names = {
        "None",
        "Sine",
        "Saw",
        "Pulse",
        "Noise",
        "Random_Saw",
        "Random_Pulse",
        "Random_Step",
        "Custom",
    };
};

template <>
struct Enum_Traits<Advection_Accuracy> {
    static constexpr std::string_view type_name = "Advection_Accuracy";
    static constexpr std::array<std::string_view, 3> names = {
        "First_Order",
        "Second_Order",
        "Fourth_Order",
    };
};

template <>
struct Enum_Traits<Advection_Mode> {
    static constexpr std::string_view type_name = "Advection_Mode";
    static constexpr std::array<std::string_view, 2> names = {
        "Semi_Lagrangian",
        "BFECC",
    };
};

template <>
struct Enum_Traits<Animation_Mask_Mode> {
    static constexpr std::string_view type_name = "Animation_Mask_Mode";
    static constexpr std::array<std::string_view, 6> names = {
        "Vertex_Color_Red",
        "Vertex_Color_Green",
        "Vertex_Color_Blue",
        "Vertex_Color_Alpha",
        "Skinned_Meshes",
        "Transformed_Meshes",
    };
};

template <>
struct Enum_Traits<Axis_Conversion_Type> {
    static constexpr std::string_view type_name = "Axis_Conversion_Type";
    static constexpr std::array<std::string_view, 2> names = {
        "None",
        "Y_Up_To_Z_Up",
    };
};

template <>
struct Enum_Traits<Background_Style> {
    static constexpr std::string_view type_name = "Background_Style";
    static constexpr std::array<std::string_view, 4> names = {
        "None",
        "Uniform_Color",
        "Atmosphere",
        "Shade",
    };
};

template <>
struct Enum_Traits<Blend_Type> {
    static constexpr std::string_view type_name = "Blend_Type";
    static constexpr std::array<std::string_view, 8> names = {
        "Union",
        "Smooth_Union",
        "Subtraction",
        "Smooth_Subtraction",
        "Intersection",
        "Smooth_Intersection",
        "Add",
        "Morph",
    };
};

template <>
struct Enum_Traits<Blending_Curve> {
    static constexpr std::string_view type_name = "Blending_Curve";
    static constexpr std::array<std::string_view, 6> names = {
        "Linear",
        "Smoothstep",
        "Quadratic_Smoothstep",
        "Quadratic",
        "Cubic",
        "Quintic",
    };
};

template <>
struct Enum_Traits<Blending_Mode> {
    static constexpr std::string_view type_name = "Blending_Mode";
    static constexpr std::array<std::string_view, 4> names = {
        "First_Interval",
        "Second_Interval",
        "Static_Blend",
        "Dynamic_Blend",
    };
};

template <>
struct Enum_Traits<Burst_Distribution_Shape> {
    static constexpr std::string_view type_name = "Burst_Distribution_Shape";
    static constexpr std::array<std::string_view, 6> names = {
        "Box_Random",
        "Box_Evenly_distributed_on_X",
        "Box_Evenly_distributed_on_Y",
        "Box_Evenly_distributed_on_Z",
        "Ellipsoid_Random",
        "Ellipsoid_Evenly_Distributed",
    };
};

template <>
struct Enum_Traits<Burst_Emission_Type> {
    static constexpr std::string_view type_name = "Burst_Emission_Type";
    static constexpr std::array<std::string_view, 2> names = {
        "Single_Burst",
        "Repeated_Bursts",
    };
};

template <>
struct Enum_Traits<Burst_Shape_Type> {
    static constexpr std::string_view type_name = "Burst_Shape_Type";
    static constexpr std::array<std::string_view, 5> names = {
        "Sphere",
        "Cylinder",
        "Ring",
        "Hollow_Sphere",
        "Spike",
    };
};

template <>
struct Enum_Traits<Burst_Size_Distribution_Type> {
    static constexpr std::string_view type_name = "Burst_Size_Distribution_Type";
    static constexpr std::array<std::string_view, 10> names = {
        "Evenly_distributed",
        "Random",
        "Center_To_Outside",
        "Outside_To_Center",
        "X_Axis_Upward",
        "X_Axis_Downward",
        "Y_Axis_Upward",
        "Y_Axis_Downward",
        "Z_Axis_Upward",
        "Z_Axis_Downward",
    };
};

template <>
struct Enum_Traits<Burst_Trigger_Order> {
    static constexpr std::string_view type_name = "Burst_Trigger_Order";
    static constexpr std::array<std::string_view, 11> names = {
        "Evenly_distributed",
        "Random",
        "Center_To_Outside",
        "Outside_To_Center",
        "X_Axis_Upward",
        "X_Axis_Downward",
        "Y_Axis_Upward",
        "Y_Axis_Downward",
        "Z_Axis_Upward",
        "Z_Axis_Downward",
        "Simultaneous",
    };
};

template <>
struct Enum_Traits<Camera_Projection> {
    static constexpr std::string_view type_name = "Camera_Projection";
    static constexpr std::array<std::string_view, 2> names = {
        "Perspective",
        "Orthographic",
    };
};

template <>
struct Enum_Traits<Capture_Type> {
    static constexpr std::string_view type_name = "Capture_Type";
    static constexpr std::array<std::string_view, 25> names = {
        "Render_All",
        "Render_Combined",
        "Render_Key",
        "Render_Ambient",
        "Render_Emissive",
        "Render_Scattering",
        "Render_Emissive_Scattering",
        "Render_Alpha",
        "Shapes_Combined",
        "Shapes_Key",
        "Shapes_Ambient",
        "Shapes_Emissive",
        "Shapes_Scattering",
        "Shapes_Emissive_Scattering",
        "Shapes_Shadow",
        "Shapes_Alpha",
        "Motion_Vector",
        "Albedo",
        "Depth",
        "Smoke_mask",
        "Temperature",
        "Flames_mask",
        "Normal",
        "Derivative_Normal",
        "SixPoint",
    };
};

template <>
struct Enum_Traits<Color_Remap_Dither_type> {
    static constexpr std::string_view type_name = "Color_Remap_Dither_type";
    static constexpr std::array<std::string_view, 9> names = {
        "None",
        "Bayer_2x2",
        "Bayer_4x4",
        "Horizontal",
        "Vertical",
        "Diagonal",
        "Second_Diagonal",
        "Cross_Hatch",
        "Dots",
    };
};

template <>
struct Enum_Traits<Color_Remap_Style> {
    static constexpr std::string_view type_name = "Color_Remap_Style";
    static constexpr std::array<std::string_view, 3> names = {
        "None",
        "Greyscale_to_colorramp",
        "Use_as_palette",
    };
};

template <>
struct Enum_Traits<Component_Emission_Type> {
    static constexpr std::string_view type_name = "Component_Emission_Type";
    static constexpr std::array<std::string_view, 4> names = {
        "No_Emission",
        "Add",
        "Add_Clamped",
        "Replace",
    };
};

template <>
struct Enum_Traits<CoordinateSystem> {
    static constexpr std::string_view type_name = "CoordinateSystem";
    static constexpr std::array<std::string_view, 4> names = {
        "Y_Up_Left_Handed",
        "Y_Up_Right_Handed",
        "Z_Up_Left_Handed",
        "Z_Up_Right_Handed",
    };
};

template <>
struct Enum_Traits<Dither_Mode> {
    static constexpr std::string_view type_name = "Dither_Mode";
    static constexpr std::array<std::string_view, 2> names = {
        "Bayer_2x2",
        "Bayer_4x4",
    };
};

template <>
struct Enum_Traits<Edge_Detect_Style> {
    static constexpr std::string_view type_name = "Edge_Detect_Style";
    static constexpr std::array<std::string_view, 4> names = {
        "Sobel_Color",
        "Sobel_Alpha",
        "Frei_Chen_Color",
        "Frei_Chen_Alpha",
    };
};

template <>
struct Enum_Traits<Export_Blending_Mode> {
    static constexpr std::string_view type_name = "Export_Blending_Mode";
    static constexpr std::array<std::string_view, 2> names = {
        "Premultiplied_Alpha",
        "Straight_Alpha",
    };
};

template <>
struct Enum_Traits<Export_Channels_active> {
    static constexpr std::string_view type_name = "Export_Channels_active";
    static constexpr std::array<std::string_view, 8> names = {
        "Default",
        "Flames_Only",
        "Smoke_Only",
        "Fuel_Only",
        "Flames_And_Smoke",
        "Flames_And_Fuel",
        "Smoke_And_Fuel",
        "All",
    };
};

template <>
struct Enum_Traits<Export_Component_Mode> {
    static constexpr std::string_view type_name = "Export_Component_Mode";
    static constexpr std::array<std::string_view, 4> names = {
        "R",
        "RG",
        "RGB",
        "RGBA",
    };
};

template <>
struct Enum_Traits<Falloff_Type> {
    static constexpr std::string_view type_name = "Falloff_Type";
    static constexpr std::array<std::string_view, 5> names = {
        "None",
        "Linear",
        "Quadratic",
        "Cubic",
        "Custom",
    };
};

template <>
struct Enum_Traits<Flames_Coloring_Type> {
    static constexpr std::string_view type_name = "Flames_Coloring_Type";
    static constexpr std::array<std::string_view, 3> names = {
        "Blackbody",
        "Color_Ramp",
        "Exposed_Color_Gradient",
    };
};

template <>
struct Enum_Traits<Ground_Style> {
    static constexpr std::string_view type_name = "Ground_Style";
    static constexpr std::array<std::string_view, 5> names = {
        "None",
        "Checkerboard",
        "Noise",
        "Uniform_Color",
        "Shadow_Catcher",
    };
};

template <>
struct Enum_Traits<Main_Rendering_Mode> {
    static constexpr std::string_view type_name = "Main_Rendering_Mode";
    static constexpr std::array<std::string_view, 3> names = {
        "Volumetric",
        "Particles_Experimental",
        "Hybrid_Experimental",
    };
};

template <>
struct Enum_Traits<Mask_Shape> {
    static constexpr std::string_view type_name = "Mask_Shape";
    static constexpr std::array<std::string_view, 3> names = {
        "Sphere",
        "Box",
        "Cylinder",
    };
};

template <>
struct Enum_Traits<Masking_Source_Elements_Combustion> {
    static constexpr std::string_view type_name = "Masking_Source_Elements_Combustion";
    static constexpr std::array<std::string_view, 18> names = {
        "None",
        "Smoke",
        "Temperature",
        "Fuel",
        "Flames",
        "Velocity",
        "Vorticity",
        "Height",
        "Post_processed_smoke",
        "Post_processed_temperature",
        "Post_processed_fuel",
        "Post_processed_flames",
        "Pre_processed_smoke",
        "Pre_processed_temperature",
        "Pre_processed_fuel",
        "Pre_processed_flames",
        "Masking_shapes_SDF",
        "Noise",
    };
};

template <>
struct Enum_Traits<Master_Scale> {
    static constexpr std::string_view type_name = "Master_Scale";
    static constexpr std::array<std::string_view, 9> names = {
        "X_0_0001",
        "X_0_001",
        "X_0_01",
        "X_0_1",
        "X_1",
        "X_10",
        "X_100",
        "X_1000",
        "X_10000",
    };
};

template <>
struct Enum_Traits<Modifier_Type> {
    static constexpr std::string_view type_name = "Modifier_Type";
    static constexpr std::array<std::string_view, 3> names = {
        "Rounding",
        "Golf_Ball",
        "Invert",
    };
};

template <>
struct Enum_Traits<Modulation_Operator_Combustion> {
    static constexpr std::string_view type_name = "Modulation_Operator_Combustion";
    static constexpr std::array<std::string_view, 5> names = {
        "Replace",
        "Add_Sub",
        "Min",
        "Max",
        "Multiply",
    };
};

template <>
struct Enum_Traits<Modulation_Source_Elements_Combustion> {
    static constexpr std::string_view type_name = "Modulation_Source_Elements_Combustion";
    static constexpr std::array<std::string_view, 18> names = {
        "Smoke",
        "Temperature",
        "Fuel",
        "Flames",
        "Velocity",
        "Vorticity",
        "Height",
        "Post_processed_smoke",
        "Post_processed_temperature",
        "Post_processed_fuel",
        "Post_processed_flames",
        "Pre_processed_smoke",
        "Pre_processed_temperature",
        "Pre_processed_fuel",
        "Pre_processed_flames",
        "Masking_shapes_SDF",
        "Noise",
        "Constant",
    };
};

template <>
struct Enum_Traits<Modulation_Target_Elements_Combustion> {
    static constexpr std::string_view type_name = "Modulation_Target_Elements_Combustion";
    static constexpr std::array<std::string_view, 6> names = {
        "Smoke",
        "Temperature",
        "Flames",
        "Fuel",
        "Smoke_and_flames",
        "All_Components",
    };
};

template <>
struct Enum_Traits<MotionBlur_Style> {
    static constexpr std::string_view type_name = "MotionBlur_Style";
    static constexpr std::array<std::string_view, 4> names = {
        "None",
        "Box",
        "Gaussian",
        "Maximum",
    };
};

template <>
struct Enum_Traits<Particle_Blend_Type> {
    static constexpr std::string_view type_name = "Particle_Blend_Type";
    static constexpr std::array<std::string_view, 6> names = {
        "Translucent_Oldest_First",
        "Translucent_Newest_First",
        "Translucent_Sorted_Radix",
        "Opaque",
        "Opaque_Spheres",
        "Additive",
    };
};

template <>
struct Enum_Traits<Particle_Blur_Type> {
    static constexpr std::string_view type_name = "Particle_Blur_Type";
    static constexpr std::array<std::string_view, 4> names = {
        "Uniform",
        "Symmetric",
        "Assymmetric",
        "Reverse_Assymmetric",
    };
};

template <>
struct Enum_Traits<Particle_Color_Filter_Type> {
    static constexpr std::string_view type_name = "Particle_Color_Filter_Type";
    static constexpr std::array<std::string_view, 4> names = {
        "Uniform_Color_Modulation",
        "Modulation_Over_Life",
        "Modulation_Over_Size",
        "Modulation_Over_Speed",
    };
};

template <>
struct Enum_Traits<Particle_Emission_Type> {
    static constexpr std::string_view type_name = "Particle_Emission_Type";
    static constexpr std::array<std::string_view, 3> names = {
        "Regular",
        "Entangled",
        "Clustered",
    };
};

template <>
struct Enum_Traits<Particle_Initial_Color_Type> {
    static constexpr std::string_view type_name = "Particle_Initial_Color_Type";
    static constexpr std::array<std::string_view, 7> names = {
        "Uniform_Color",
        "Random_Per_Particle",
        "Per_Particle_Matching_Size",
        "Per_Particle_Matching_Lifetime",
        "Position_Based",
        "Cycle_With_Time",
        "Ping_Pong_With_Time",
    };
};

template <>
struct Enum_Traits<Particle_OOB_Type> {
    static constexpr std::string_view type_name = "Particle_OOB_Type";
    static constexpr std::array<std::string_view, 3> names = {
        "Ignore",
        "Kill",
        "Stop",
    };
};

template <>
struct Enum_Traits<Particle_Render_Type> {
    static constexpr std::string_view type_name = "Particle_Render_Type";
    static constexpr std::array<std::string_view, 4> names = {
        "Camera_Aligned",
        "Camera_Aligned_Fixed_Size",
        "Velocity_Aligned",
        "Velocity_Aligned_Fixed_Size",
    };
};

template <>
struct Enum_Traits<Particle_Shading_Type> {
    static constexpr std::string_view type_name = "Particle_Shading_Type";
    static constexpr std::array<std::string_view, 2> names = {
        "Volumetric",
        "Per_Particle",
    };
};

template <>
struct Enum_Traits<Particles_Collision_Type> {
    static constexpr std::string_view type_name = "Particles_Collision_Type";
    static constexpr std::array<std::string_view, 5> names = {
        "Ignore",
        "Kill",
        "Kill_and_Generate_Impacts",
        "Collide",
        "Collide_and_Generate_Impacts",
    };
};

template <>
struct Enum_Traits<Particles_Initial_Position_Type> {
    static constexpr std::string_view type_name = "Particles_Initial_Position_Type";
    static constexpr std::array<std::string_view, 3> names = {
        "Center_Position",
        "Range",
        "Sphere",
    };
};

template <>
struct Enum_Traits<Particles_Initial_Speed_Type> {
    static constexpr std::string_view type_name = "Particles_Initial_Speed_Type";
    static constexpr std::array<std::string_view, 3> names = {
        "Velocity_Range",
        "Velocity_Cone",
        "Velocity_From_Position",
    };
};

template <>
struct Enum_Traits<Particles_Spawn_Type> {
    static constexpr std::string_view type_name = "Particles_Spawn_Type";
    static constexpr std::array<std::string_view, 3> names = {
        "Single_Burst",
        "Multi_Burst",
        "Continuous",
    };
};

template <>
struct Enum_Traits<Primitive_Emit_Type> {
    static constexpr std::string_view type_name = "Primitive_Emit_Type";
    static constexpr std::array<std::string_view, 11> names = {
        "Sphere",
        "Box",
        "Rounded_Box",
        "Capsule",
        "Torus",
        "Cylinder",
        "Rounded_Cylinder",
        "Tube",
        "Cone",
        "Rounded_Cone",
        "Ellipsoid",
    };
};

template <>
struct Enum_Traits<Rendering_Style> {
    static constexpr std::string_view type_name = "Rendering_Style";
    static constexpr std::array<std::string_view, 10> names = {
        "Realistic",
        "Pixelized",
        "Edge_detect_filter",
        "Chromatic_abberation",
        "Kuwahara",
        "Anisotropic_Kuwahara",
        "Colored_thin_strokes",
        "Thick_strokes",
        "High_contrast_strokes",
        "Colored_thick_strokes",
    };
};

template <>
struct Enum_Traits<Shape_Masking_Mode> {
    static constexpr std::string_view type_name = "Shape_Masking_Mode";
    static constexpr std::array<std::string_view, 3> names = {
        "No_masking",
        "Mask_RGB",
        "Mask_RGBA",
    };
};

template <>
struct Enum_Traits<Shape_Rendering_Mode> {
    static constexpr std::string_view type_name = "Shape_Rendering_Mode";
    static constexpr std::array<std::string_view, 5> names = {
        "Ignore",
        "Regular_lit",
        "Regular_unlit",
        "Regular_black",
        "Holdout",
    };
};

template <>
struct Enum_Traits<Simulation_Looping_Mode> {
    static constexpr std::string_view type_name = "Simulation_Looping_Mode";
    static constexpr std::array<std::string_view, 3> names = {
        "No_Looping",
        "Loop_Simulation",
        "Repeat_Simulation",
    };
};

template <>
struct Enum_Traits<Simulation_Mode> {
    static constexpr std::string_view type_name = "Simulation_Mode";
    static constexpr std::array<std::string_view, 2> names = {
        "Combustion",
        "Colored_Smoke",
    };
};

template <>
struct Enum_Traits<Smoke_Coloring_Type> {
    static constexpr std::string_view type_name = "Smoke_Coloring_Type";
    static constexpr std::array<std::string_view, 3> names = {
        "Single_Color",
        "Color_Ramp",
        "Exposed_Color_Gradient",
    };
};

template <>
struct Enum_Traits<Swizzle_Components> {
    static constexpr std::string_view type_name = "Swizzle_Components";
    static constexpr std::array<std::string_view, 6> names = {
        "RGB",
        "RBG",
        "GRB",
        "GBR",
        "BRG",
        "BGR",
    };
};

template <>
struct Enum_Traits<Tonemapping_Mode> {
    static constexpr std::string_view type_name = "Tonemapping_Mode";
    static constexpr std::array<std::string_view, 10> names = {
        "Linear",
        "ACES",
        "Hable",
        "Reinhard",
        "Reinhard2",
        "Reinhard_Jodie",
        "Hejl",
        "Uchimura",
        "Lottes",
        "ACES_fitted",
    };
};

template <>
struct Enum_Traits<Upscaler_Setting> {
    static constexpr std::string_view type_name = "Upscaler_Setting";
    static constexpr std::array<std::string_view, 4> names = {
        "None",
        "X2",
        "X3",
        "X4",
    };
};

template <>
struct Enum_Traits<Volume_Post_Process_Type> {
    static constexpr std::string_view type_name = "Volume_Post_Process_Type";
    static constexpr std::array<std::string_view, 4> names = {
        "None",
        "Motion_Blur",
        "Sharpen",
        "Dilate",
    };
};

template <>
struct Enum_Traits<Vorticles_Min_Max_Use> {
    static constexpr std::string_view type_name = "Vorticles_Min_Max_Use";
    static constexpr std::array<std::string_view, 5> names = {
        "Random",
        "RampUp",
        "RampDown",
        "RampUpDown",
        "RampDownUp",
    };
};

template <>
struct Enum_Traits<Vorticles_Orientation_Axis> {
    static constexpr std::string_view type_name = "Vorticles_Orientation_Axis";
    static constexpr std::array<std::string_view, 3> names = {
        "Primary",
        "Secondary",
        "Tertiary",
    };
};

template <>
struct Enum_Traits<Vorticles_Orientation_Type> {
    static constexpr std::string_view type_name = "Vorticles_Orientation_Type";
    static constexpr std::array<std::string_view, 4> names = {
        "Constant",
        "ShapeAligned",
        "PointToCenter",
        "Random",
    };
};

template <>
struct Enum_Traits<Vorticles_Position_Type> {
    static constexpr std::string_view type_name = "Vorticles_Position_Type";
    static constexpr std::array<std::string_view, 5> names = {
        "FillVolume",
        "Box",
        "Sphere",
        "Line",
        "Spiral",
    };
};

template <>
struct Enum_Traits<Zero_Positioning> {
    static constexpr std::string_view type_name = "Zero_Positioning";
    static constexpr std::array<std::string_view, 3> names = {
        "Min",
        "Center",
        "Max",
    };
};

template <>
struct Enum_Traits<Resample_Filter> {
    static constexpr std::string_view type_name = "Resample_Filter";
    static constexpr std::array<std::string_view, 4> names = {
        "None",
        "Nearest",
        "Linear",
        "Quadratic",
    };
};

// Every enumeration above, for code that handles them all alike (X(type_name)).
#define MV_NODE_ENUMS(X) \
    X(Color_Space) \
    X(Camera_Coordinate_Space) \
    X(Camera_Sensor_Fit) \
    X(Combine_Mode) \
    X(Curve_Interpolation) \
    X(Cycle_Mode) \
    X(Dir_Light_Definition_Type) \
    X(Spot_Light_Definition_Type) \
    X(Export_Image_Mode) \
    X(Midi_Control_Type) \
    X(Midi_Control_Width) \
    X(Waveform) \
    X(Advection_Accuracy) \
    X(Advection_Mode) \
    X(Animation_Mask_Mode) \
    X(Axis_Conversion_Type) \
    X(Background_Style) \
    X(Blend_Type) \
    X(Blending_Curve) \
    X(Blending_Mode) \
    X(Burst_Distribution_Shape) \
    X(Burst_Emission_Type) \
    X(Burst_Shape_Type) \
    X(Burst_Size_Distribution_Type) \
    X(Burst_Trigger_Order) \
    X(Camera_Projection) \
    X(Capture_Type) \
    X(Color_Remap_Dither_type) \
    X(Color_Remap_Style) \
    X(Component_Emission_Type) \
    X(CoordinateSystem) \
    X(Dither_Mode) \
    X(Edge_Detect_Style) \
    X(Export_Blending_Mode) \
    X(Export_Channels_active) \
    X(Export_Component_Mode) \
    X(Falloff_Type) \
    X(Flames_Coloring_Type) \
    X(Ground_Style) \
    X(Main_Rendering_Mode) \
    X(Mask_Shape) \
    X(Masking_Source_Elements_Combustion) \
    X(Master_Scale) \
    X(Modifier_Type) \
    X(Modulation_Operator_Combustion) \
    X(Modulation_Source_Elements_Combustion) \
    X(Modulation_Target_Elements_Combustion) \
    X(MotionBlur_Style) \
    X(Particle_Blend_Type) \
    X(Particle_Blur_Type) \
    X(Particle_Color_Filter_Type) \
    X(Particle_Emission_Type) \
    X(Particle_Initial_Color_Type) \
    X(Particle_OOB_Type) \
    X(Particle_Render_Type) \
    X(Particle_Shading_Type) \
    X(Particles_Collision_Type) \
    X(Particles_Initial_Position_Type) \
    X(Particles_Initial_Speed_Type) \
    X(Particles_Spawn_Type) \
    X(Primitive_Emit_Type) \
    X(Rendering_Style) \
    X(Shape_Masking_Mode) \
    X(Shape_Rendering_Mode) \
    X(Simulation_Looping_Mode) \
    X(Simulation_Mode) \
    X(Smoke_Coloring_Type) \
    X(Swizzle_Components) \
    X(Tonemapping_Mode) \
    X(Upscaler_Setting) \
    X(Volume_Post_Process_Type) \
    X(Vorticles_Min_Max_Use) \
    X(Vorticles_Orientation_Axis) \
    X(Vorticles_Orientation_Type) \
    X(Vorticles_Position_Type) \
    X(Zero_Positioning) \
    X(Resample_Filter)

inline constexpr std::size_t node_enum_count = 77;

// [SECTION] Name lookup

template <typename E>
concept Node_Enum = std::is_enum_v<E> && requires { Enum_Traits<E>::names; };

template <Node_Enum E>
constexpr std::size_t enum_count() {
    return Enum_Traits<E>::names.size();
}

// The stored name of a value; the empty text for a value outside the enumeration.
template <Node_Enum E>
constexpr std::string_view enum_name(E value) {
    const auto raw = static_cast<std::underlying_type_t<E>>(value);
    if constexpr (std::is_signed_v<std::underlying_type_t<E>>) {
        if (raw < 0) return {};
    }
    if (std::size_t(raw) >= Enum_Traits<E>::names.size()) return {};
    return Enum_Traits<E>::names[std::size_t(raw)];
}

// The value stored under a name: the first enumerator whose name equals `name` exactly.
// False, with `out` unchanged, when no enumerator has that name.
template <Node_Enum E>
constexpr bool enum_from_name(std::string_view name, E* out) {
    const auto& names = Enum_Traits<E>::names;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) {
            *out = static_cast<E>(i);
            return true;
        }
    }
    return false;
}

} // namespace graph
