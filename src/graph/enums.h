/*
 * Defines enumeration types together with `Enum_Traits` records that give each one its type name
 * and its enumerator names as compile-time text. In the filled records the enumerators run from 0
 * without gaps and `names` keeps the same order, so a value converted to an index finds its own
 * name. The empty enumerations have empty `names`, so code that turns a value into text has to
 * check the size first. `MV_GRAPH_ENUMERATIONS` applies a macro to these types and to those of
 * node_enums.h; an entry's place there fixes its tag, so inserting or removing one renumbers the
 * entries after it.
 */
#pragma once
// Every enumeration kind of `Parameter_Value`. The kinds node parameters use
// are in node_enums.h with their stored names; this file adds the kinds that
// hold a tag in the value union without any parameter using them, and lists
// all 99 in tag order for the union.

#include <array>
#include <cstdint>
#include <string_view>

#include "graph/node_enums.h"

namespace graph {

// Seventh in the list, hence tag 21 + 6 = 27. The type holds that place: without it Bounds_Type
// would take tag 27 and each later kind would move down by one.
enum class Quality_Level : std::uint8_t {}; // no parameter uses it; no enumerator is known

template <>
struct Enum_Traits<Quality_Level> {
    // Written out by hand, so this text does not follow when the type is renamed.
    static constexpr std::string_view type_name = "Quality_Level";
    // No index is valid here, not even 0, the value a zeroed field holds. The fixed underlying
    // type still lets the enumeration carry 0 to 255, so a lookup has to compare with
    // `names.size()` before indexing.
    static constexpr std::array<std::string_view, 0> names = {};
};

// A type of its own rather than an alias of another empty enumeration: `std::get<T>` on a variant
// compiles only when T occurs exactly once among the alternatives.
enum class Bounds_Type : std::uint8_t {}; // no parameter uses it; no enumerator is known

template <>
struct Enum_Traits<Bounds_Type> {
    static constexpr std::string_view type_name = "Bounds_Type";
    static constexpr std::array<std::string_view, 0> names = {};
};

enum class Emit_Type : std::uint8_t {}; // no parameter uses it; no enumerator is known

template <>
struct Enum_Traits<Emit_Type> {
    static constexpr std::string_view type_name = "Emit_Type";
    static constexpr std::array<std::string_view, 0> names = {};
};

// Tag 46, directly after Blend_Type (45), which is a separate type; a value of one becomes the
// other only through a cast.
enum class Force_Blend_Type : std::uint8_t {}; // no parameter uses it; no enumerator is known

template <>
struct Enum_Traits<Force_Blend_Type> {
    static constexpr std::string_view type_name = "Force_Blend_Type";
    static constexpr std::array<std::string_view, 0> names = {};
};

enum class Warp_Type : std::uint8_t {}; // no parameter uses it; no enumerator is known

template <>
struct Enum_Traits<Warp_Type> {
    static constexpr std::string_view type_name = "Warp_Type";
    static constexpr std::array<std::string_view, 0> names = {};
};

// This type and Bitmap_Mask_Channels_Extended hold tags 66 and 67. They are separate kinds in the
// union, so a visitor that names one of them does not cover the other.
enum class Bitmap_Mask_Channels : std::uint8_t {}; // no parameter uses it; no enumerator is known

template <>
struct Enum_Traits<Bitmap_Mask_Channels> {
    static constexpr std::string_view type_name = "Bitmap_Mask_Channels";
    static constexpr std::array<std::string_view, 0> names = {};
};

enum class Bitmap_Mask_Channels_Extended : std::uint8_t {}; // no parameter uses it; no enumerator is known

template <>
struct Enum_Traits<Bitmap_Mask_Channels_Extended> {
    static constexpr std::string_view type_name = "Bitmap_Mask_Channels_Extended";
    static constexpr std::array<std::string_view, 0> names = {};
};

// Tag 71. The values are grouped by the order in the names: 5 to 8 are third order, 9 to 11 fourth
// order. A further third-order method cannot sit beside its relatives without renumbering the
// later ones; added at the end it would be 13.
enum class Advection_Method : std::uint8_t {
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
    BFECC = 12,
};

template <>
struct Enum_Traits<Advection_Method> {
    static constexpr std::string_view type_name = "Advection_Method";
    // The position is the enumerator's value: names[9] is "Kutta_Fourth_Order". One string too
    // many for the stated size does not compile, but one too few does, and leaves an empty name at
    // the end, so the size, the strings and the enumerators have to change together.
    static constexpr std::array<std::string_view, 13> names = {
        "Euler",
        "Midpoint",
        "Heun",
        "Ralston",
        "Kutta_Second_Order",
        "Kutta_Third_Order",
        "Heun_Third_Order",
        "Ralston_Third_Order",
        "Strong_Stability_Third_Order",
        "Kutta_Fourth_Order",
        "Ralston_Fourth_Order",
        "Three_Heighth_Fourth_Order",
        "BFECC",
    };
};

// The values follow the r, g, b, a order in which `rgba` lays down its components, so R is
// component 0 and A is component 3. Tag 74; the similarly named Swizzle_Components is another kind
// with tag 77.
enum class Swizzle_Component : std::uint8_t {
    R = 0,
    G = 1,
    B = 2,
    A = 3,
};

template <>
struct Enum_Traits<Swizzle_Component> {
    static constexpr std::string_view type_name = "Swizzle_Component";
    static constexpr std::array<std::string_view, 4> names = {
        "R",
        "G",
        "B",
        "A",
    };
};

// The smallest value is also what a value-initialised field holds, here Greyscale.
enum class View_Palette : std::uint8_t {
    Greyscale = 0,
    Rainbow = 1,
    Fire = 2,
};

template <>
struct Enum_Traits<View_Palette> {
    static constexpr std::string_view type_name = "View_Palette";
    static constexpr std::array<std::string_view, 3> names = {
        "Greyscale",
        "Rainbow",
        "Fire",
    };
};

// Has the same enumerators as Debug_Slice_Axis but stays a distinct type, because each has its own
// tag in the union: 76 for this one, 110 for the other.
enum class View_Axis : std::uint8_t {
    X = 0,
    Y = 1,
    Z = 2,
};

template <>
struct Enum_Traits<View_Axis> {
    static constexpr std::string_view type_name = "View_Axis";
    static constexpr std::array<std::string_view, 3> names = {
        "X",
        "Y",
        "Z",
    };
};

// Four bytes wide, unlike the one-byte kinds around it. The width matters to code that handles
// values as raw memory: `parameter_values_differ` in evaluate.cpp compares `sizeof(T)` bytes, so a
// pointer to this kind must refer to a full four-byte value.
enum class Render_Layer : std::int32_t {
    Render_Combined = 0,
    Render_Key = 1,
    Render_Ambient = 2,
    Render_Emissive = 3,
    Render_Scattering = 4,
    Render_Emissive_Scattering = 5,
    Render_Alpha = 6,
    // The Shapes block repeats the Render block seven places later, but only as far as
    // Shapes_Emissive_Scattering: Render_Key 1 becomes Shapes_Key 8. Shapes_Shadow at 13 has no
    // Render counterpart and pushes Shapes_Alpha to 14, so adding 7 to Render_Alpha (6) gives the
    // shadow layer, not the alpha layer.
    Shapes_Combined = 7,
    Shapes_Key = 8,
    Shapes_Ambient = 9,
    Shapes_Emissive = 10,
    Shapes_Scattering = 11,
    Shapes_Emissive_Scattering = 12,
    Shapes_Shadow = 13,
    Shapes_Alpha = 14,
    Motion_Vector = 15,
    Albedo = 16,
    Depth = 17,
    Smoke_mask = 18,
    Temperature = 19,
    Flames_mask = 20,
    Normal = 21,
    Derivative_Normal = 22,
    SixPoints1 = 23,
    SixPoints2 = 24,
};

template <>
struct Enum_Traits<Render_Layer> {
    static constexpr std::string_view type_name = "Render_Layer";
    // Holds 25 strings for the values 0 to 24. The underlying type is signed, so a range check
    // before indexing has to reject negative values as well as those from 25 upwards.
    static constexpr std::array<std::string_view, 25> names = {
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
        "SixPoints1",
        "SixPoints2",
    };
};

enum class UVW_Coordinates_Type : std::uint8_t {}; // no parameter uses it; no enumerator is known

template <>
struct Enum_Traits<UVW_Coordinates_Type> {
    static constexpr std::string_view type_name = "UVW_Coordinates_Type";
    static constexpr std::array<std::string_view, 0> names = {};
};

// Tag 90, with Modulation_Elements_colored next at 91. The lower-case endings are part of both the
// type names and their `type_name` texts, so a comparison of those texts has to keep the case.
enum class Modulation_Elements_simple : std::uint8_t {}; // no parameter uses it; no enumerator is known

template <>
struct Enum_Traits<Modulation_Elements_simple> {
    static constexpr std::string_view type_name = "Modulation_Elements_simple";
    static constexpr std::array<std::string_view, 0> names = {};
};

enum class Modulation_Elements_colored : std::uint8_t {}; // no parameter uses it; no enumerator is known

template <>
struct Enum_Traits<Modulation_Elements_colored> {
    static constexpr std::string_view type_name = "Modulation_Elements_colored";
    static constexpr std::array<std::string_view, 0> names = {};
};

enum class Light_Mode : std::uint8_t {
    Directional = 0,
    Point = 1,
};

template <>
struct Enum_Traits<Light_Mode> {
    static constexpr std::string_view type_name = "Light_Mode";
    static constexpr std::array<std::string_view, 2> names = {
        "Directional",
        "Point",
    };
};

// Tag 97, directly after Light_Mode at 96.
enum class Draw_Mode : std::uint8_t {
    Raytracer = 0,
    Preview = 1,
    Export = 2,
    Debug = 3,
};

template <>
struct Enum_Traits<Draw_Mode> {
    static constexpr std::string_view type_name = "Draw_Mode";
    static constexpr std::array<std::string_view, 4> names = {
        "Raytracer",
        "Preview",
        "Export",
        "Debug",
    };
};

enum class Length_Units : std::uint8_t {}; // no parameter uses it; no enumerator is known

template <>
struct Enum_Traits<Length_Units> {
    static constexpr std::string_view type_name = "Length_Units";
    static constexpr std::array<std::string_view, 0> names = {};
};

enum class Lock_Mode : std::uint8_t {}; // no parameter uses it; no enumerator is known

template <>
struct Enum_Traits<Lock_Mode> {
    static constexpr std::string_view type_name = "Lock_Mode";
    static constexpr std::array<std::string_view, 0> names = {};
};

enum class GradientMapMode : std::uint8_t {}; // no parameter uses it; no enumerator is known

template <>
struct Enum_Traits<GradientMapMode> {
    static constexpr std::string_view type_name = "GradientMapMode";
    static constexpr std::array<std::string_view, 0> names = {};
};

// Besides being a union kind with tag 109, this is the direction argument of
// `get_all_connected_graph_nodes` and `find_connected_node`. It is eight bytes wide, the widest
// enumeration defined here.
enum class Node_Traversal_Direction : std::int64_t {
    Source = 0,
    Upstream = 1,
    Downstream = 2,
};

template <>
struct Enum_Traits<Node_Traversal_Direction> {
    static constexpr std::string_view type_name = "Node_Traversal_Direction";
    static constexpr std::array<std::string_view, 3> names = {
        "Source",
        "Upstream",
        "Downstream",
    };
};

// Tag 110. A switch written for View_Axis does not accept this type, though X, Y and Z have the
// same values in both.
enum class Debug_Slice_Axis : std::uint8_t {
    X = 0,
    Y = 1,
    Z = 2,
};

template <>
struct Enum_Traits<Debug_Slice_Axis> {
    static constexpr std::string_view type_name = "Debug_Slice_Axis";
    static constexpr std::array<std::string_view, 3> names = {
        "X",
        "Y",
        "Z",
    };
};

// After None the values come in pairs per edge rule, nearest first: with Wrap, Mirrored, Clamp and
// Border counted from 0 as m, nearest is 1 + 2m and linear is 2 + 2m. Clamp_Linear is thus 2 + 2 *
// 2 = 6. Odd values are nearest, even ones above 0 linear. As the 99th entry of the list this kind
// has the last tag, 21 + 98 = 119.
enum class Sampler_Mode : std::int32_t {
    None = 0,
    Wrap_Nearest = 1,
    Wrap_Linear = 2,
    Mirrored_Nearest = 3,
    Mirrored_Linear = 4,
    Clamp_Nearest = 5,
    Clamp_Linear = 6,
    Border_Nearest = 7,
    Border_Linear = 8,
};

template <>
struct Enum_Traits<Sampler_Mode> {
    static constexpr std::string_view type_name = "Sampler_Mode";
    static constexpr std::array<std::string_view, 9> names = {
        "None",
        "Wrap_Nearest",
        "Wrap_Linear",
        "Mirrored_Nearest",
        "Mirrored_Linear",
        "Clamp_Nearest",
        "Clamp_Linear",
        "Border_Nearest",
        "Border_Linear",
    };
};

// Every enumeration kind of `Parameter_Value`, in tag order (Color_Space is tag 21).
#define MV_GRAPH_ENUMERATIONS(X) \
    X(Color_Space) \
    X(Curve_Interpolation) \
    X(Waveform) \
    X(Combine_Mode) \
    X(Midi_Control_Type) \
    X(Midi_Control_Width) \
    X(Quality_Level) \
    X(Bounds_Type) \
    X(Emit_Type) \
    X(Particle_Render_Type) \
    X(Particle_OOB_Type) \
    X(Particle_Blur_Type) \
    X(Particle_Blend_Type) \
    X(Axis_Conversion_Type) \
    X(Master_Scale) \
    X(Component_Emission_Type) \
    X(Particle_Shading_Type) \
    X(Particle_Emission_Type) \
    X(Particle_Initial_Color_Type) \
    X(Particle_Color_Filter_Type) \
    X(Primitive_Emit_Type) \
    X(Dir_Light_Definition_Type) \
    X(Spot_Light_Definition_Type) \
    X(Modifier_Type) \
    X(Blend_Type) \
    X(Force_Blend_Type) \
    X(Falloff_Type) \
    X(Vorticles_Position_Type) \
    X(Vorticles_Orientation_Type) \
    X(Vorticles_Orientation_Axis) \
    X(Vorticles_Min_Max_Use) \
    X(Warp_Type) \
    X(Burst_Shape_Type) \
    X(Burst_Emission_Type) \
    X(Burst_Distribution_Shape) \
    X(Burst_Size_Distribution_Type) \
    X(Burst_Trigger_Order) \
    X(Flames_Coloring_Type) \
    X(Smoke_Coloring_Type) \
    X(Main_Rendering_Mode) \
    X(Mask_Shape) \
    X(Particles_Spawn_Type) \
    X(Particles_Initial_Speed_Type) \
    X(Particles_Initial_Position_Type) \
    X(Particles_Collision_Type) \
    X(Bitmap_Mask_Channels) \
    X(Bitmap_Mask_Channels_Extended) \
    X(Simulation_Mode) \
    X(Advection_Mode) \
    X(Advection_Accuracy) \
    X(Advection_Method) \
    X(Upscaler_Setting) \
    X(Zero_Positioning) \
    X(Swizzle_Component) \
    X(View_Palette) \
    X(View_Axis) \
    X(Swizzle_Components) \
    X(Edge_Detect_Style) \
    X(Color_Remap_Style) \
    X(Color_Remap_Dither_type) \
    X(Rendering_Style) \
    X(Render_Layer) \
    X(Volume_Post_Process_Type) \
    X(UVW_Coordinates_Type) \
    X(MotionBlur_Style) \
    X(Modulation_Source_Elements_Combustion) \
    X(Masking_Source_Elements_Combustion) \
    X(Modulation_Target_Elements_Combustion) \
    X(Modulation_Operator_Combustion) \
    X(Modulation_Elements_simple) \
    X(Modulation_Elements_colored) \
    X(Ground_Style) \
    X(Background_Style) \
    X(Tonemapping_Mode) \
    X(Dither_Mode) \
    X(Light_Mode) \
    X(Draw_Mode) \
    X(Length_Units) \
    X(Blending_Curve) \
    X(Blending_Mode) \
    X(Camera_Projection) \
    X(Lock_Mode) \
    X(GradientMapMode) \
    X(Export_Component_Mode) \
    X(CoordinateSystem) \
    X(Resample_Filter) \
    X(Camera_Coordinate_Space) \
    X(Camera_Sensor_Fit) \
    X(Node_Traversal_Direction) \
    X(Debug_Slice_Axis) \
    X(Shape_Rendering_Mode) \
    X(Shape_Masking_Mode) \
    X(Export_Blending_Mode) \
    X(Export_Channels_active) \
    X(Simulation_Looping_Mode) \
    X(Animation_Mask_Mode) \
    X(Export_Image_Mode) \
    X(Cycle_Mode) \
    X(Sampler_Mode) 

} // namespace graph
