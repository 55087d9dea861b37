// The descriptors of the Render node.
//
// Generated from the node-type tables. Parameter rows are in descriptor order, so
// a row's position is its parameter index (the comment); the columns are name,
// label, default, bounds, bounds mode, unit, power, flags, then the description on
// a line of its own. Texts are exactly what the user sees; reals are written in the
// shortest decimal form of their 64-bit value. Registry completion fills field
// positions, empty labels, zero powers, colour bounds and empty slots.
//
// [SECTION] Render

#include "graph/descriptor_rows.h"
#include "graph/node_capture.h"
#include "graph/registry_nodes.h"

namespace graph {

namespace {
using enum Parameter_Bounds_Mode;
using enum Row_Flags;
using enum Pin_Links;
} // namespace

// [SECTION] Render

namespace {

// Describes the Render node to the registry as constant data and connects it to the functions that
// give it behaviour. The tables build upward: kind lists feed the pin rows, then pins, tab names
// and parameter rows are gathered in one descriptor, which capture_info turns into a Node_Info.
// Nothing here is mutable, so no setup call is needed and no call order has to be kept. The
// running behaviour sits in node_capture_update and node_capture_get_parameters, named in the
// descriptor. In the graph the node is an end point: it takes one camera and one scene, and has no
// output pin.
constexpr Node_Kind scene_node_types[] = {Node_Kind::Scene};

// Tab names for this node are fixed, so they are listed here and not produced by a function, as
// the Shading node does. The zero-based position follows the written order: "HDR" is 3 and
// "Six-Points Parameters" is 7. Parameter rows have no tab column, so nothing in this table says
// which parameter appears on which tab. Before renaming, reordering or inserting a tab, check
// node_capture_get_parameters for use of these positions or names, since that is the function this
// node supplies for its parameters.
constexpr const char* capture_tabs[] = {"Capture Types", "Current Render View", "Common Parameters", "HDR", "Background", "Components", "Other Parameters", "Six-Points Parameters"};

// Both inputs are Singleton, so the node works from one camera and one scene at a time. Row order
// gives the pin position, Camera 0 and Scene 1, so a new pin belongs at the end unless users of
// the positions are changed too. The Scene row has a counterpart: the output of the Scene node
// lists capture_node_types, so a change to the kinds allowed on this link has to be made on both
// sides. The camera list is shared through an included header, whereas the scene list is local to
// this source.
constexpr Pin_Row capture_inputs[] = {
    {"Camera", "Represents camera data.", Singleton, camera_node_types},
    {"Scene", "Represents scene data.", Singleton, scene_node_types},
};

// Inserting or removing a row shifts the later indices, so the numbered comments and users of an
// index must move too. Related groups keep the same order: render backgrounds 3 to 8 pair with
// shapes backgrounds 9 to 14 at +6, so direct light is 4 and 10. HDR flags 27 to 32 pair with
// shapes flags 36 to 41 at +9, so ambient is 29 and 38, with shadow extra at 42. Labels can
// repeat, as in 7 and 13, so tell rows apart by name. Range and mode are separate: row 2 has {0,
// 100} but is Unbounded.
constexpr Parameter_Row capture_parameters[] = {
    {"capture_type_set", "Capture Types", capture_types(), {0, 0}, Unbounded, "", 0, Static, // 0
     "Capture Type Set"},
    {"blend_mode", "Alpha Blending Mode", enumerator(Export_Blending_Mode::Straight_Alpha), {0, 0}, Unbounded, "", 0, Static, // 1
     "Premultiplied Alpha, also known as Composite Alpha, is expected to be blended in the following way:\n\n    final_color = sampled_color + background_color * (1 - sampled_alpha)\n\ni.e. the alpha is already multiplied in compared to regular alpha blending.\n\nIn premultiplied mode, the flames are NOT part of the alpha channel and will simply be added on top of the rendering. In straight alpha mode, the flames alpha will be based on their luminosity"},
    {"flames_alpha_injection", "Flames alpha", real(50), {0, 100}, Unbounded, "%", 0, Static, // 2
     "Alpha intensity used to generate the alpha channel of the flames"},
    {"final_Background_color", "Render background color", rgb(0, 0, 0), {0, 1}, Unbounded, "", 0, Static, // 3
     "The color of the background in preview mode and export"},
    {"final_key_Background_color", "Direct Light background color", rgb(0, 0, 0), {0, 1}, Unbounded, "", 0, Static, // 4
     "The color of the background in preview mode and export"},
    {"final_ambient_Background_color", "Ambient background color", rgb(0, 0, 0), {0, 1}, Unbounded, "", 0, Static, // 5
     "The color of the background in preview mode and export"},
    {"final_emissive_Background_color", "Emissive background color", rgb(0, 0, 0), {0, 1}, Unbounded, "", 0, Static, // 6
     "The color of the background in preview mode and export"},
    {"final_scattering_Background_color", "Scattering background color", rgb(0, 0, 0), {0, 1}, Unbounded, "", 0, Static, // 7
     "The color of the background in preview mode and export"},
    {"final_emissive_scattering_Background_color", "Emissive + Scattering background color", rgb(0, 0, 0), {0, 1}, Unbounded, "", 0, Static, // 8
     "The color of the background in preview mode and export"},
    {"final_shapes_combined_Background_color", "Shapes background color", rgb(0, 0, 0), {0, 1}, Unbounded, "", 0, Static, // 9
     "The color of the background in preview mode and export"},
    {"final_shapes_key_Background_color", "Render shapes background color", rgb(0, 0, 0), {0, 1}, Unbounded, "", 0, Static, // 10
     "The color of the background in preview mode and export"},
    {"final_shapes_ambient_Background_color", "Ambient shapes background color", rgb(0, 0, 0), {0, 1}, Unbounded, "", 0, Static, // 11
     "The color of the background in preview mode and export"},
    {"final_shapes_emissive_Background_color", "Emissive shapes background color", rgb(0, 0, 0), {0, 1}, Unbounded, "", 0, Static, // 12
     "The color of the background in preview mode and export"},
    {"final_shapes_scattering_Background_color", "Scattering background color", rgb(0, 0, 0), {0, 1}, Unbounded, "", 0, Static, // 13
     "The color of the background in preview mode and export"},
    {"final_shapes_emissive_scattering_Background_color", "Emissive + scattering background color", rgb(0, 0, 0), {0, 1}, Unbounded, "", 0, Static, // 14
     "The color of the background in preview mode and export"},
    {"invert_render_alpha", "Invert Render Alpha", flag(false), {0, 0}, Unbounded, "", 0, Static, // 15
     "Invert the alpha channel, so you can use it as mask and multiply by the background color before adding the render layer in RGB, giving you a premultiplied alpha blending"},
    {"final_components", "Render components", enumerator(Export_Channels_active::Default), {0, 0}, Unbounded, "", 0, Static, // 16
     "Defines which components are visible. Default is taking the state defined by the shading node in the graph"},
    {"final_shapes_combined_components", "Render shapes components", enumerator(Export_Channels_active::Default), {0, 0}, Unbounded, "", 0, Static, // 17
     "Defines which components are visible. Default is taking the state defined by the shading node in the graph."},
    {"final_shapes_shadow_components", "Shadow shapes components", enumerator(Export_Channels_active::Default), {0, 0}, Unbounded, "", 0, Static, // 18
     "Defines which components are visible. Default is taking the state defined by the shading node in the graph."},
    {"alpha_components", "Alpha components", enumerator(Export_Channels_active::Default), {0, 0}, Unbounded, "", 0, Static, // 19
     "Defines which components are visible. Default is taking the state defined by the shading node in the graph."},
    {"motion_vector_components", "Motion vector components", enumerator(Export_Channels_active::Default), {0, 0}, Unbounded, "", 0, Static, // 20
     "Defines which components are visible. Default is taking the state defined by the shading node in the graph."},
    {"albedo_components", "Albedo components", enumerator(Export_Channels_active::Default), {0, 0}, Unbounded, "", 0, Static, // 21
     "Defines which components are visible. Default is taking the state defined by the shading node in the graph."},
    {"normal_components", "Normal components", enumerator(Export_Channels_active::Default), {0, 0}, Unbounded, "", 0, Static, // 22
     "Defines which components are visible. Default is taking the state defined by the shading node in the graph."},
    {"derivative_normal_components", "Derivative normal components", enumerator(Export_Channels_active::Default), {0, 0}, Unbounded, "", 0, Static, // 23
     "Defines which components are visible. Default is taking the state defined by the shading node in the graph."},
    {"depth_components", "Depth components", enumerator(Export_Channels_active::Default), {0, 0}, Unbounded, "", 0, Static, // 24
     "Defines which components are visible. Default is taking the state defined by the shading node in the graph."},
    {"sixpoints_components", "Six points components", enumerator(Export_Channels_active::Default), {0, 0}, Unbounded, "", 0, Static, // 25
     "Defines which components are visible. Default is taking the state defined by the shading node in the graph."},
    {"final_all_HDR", "Render all HDR", flag(false), {0, 0}, Unbounded, "", 0, Static, // 26
     "When HDR output is selected the tonemapping is bypassed and the full range of color can be exported to EXR format."},
    {"final_HDR", "Render HDR", flag(false), {0, 0}, Unbounded, "", 0, Static, // 27
     "When HDR output is selected the tonemapping is bypassed and the full range of color can be exported to EXR format."},
    {"final_key_HDR", "Direct light HDR", flag(false), {0, 0}, Unbounded, "", 0, Static, // 28
     "When HDR output is selected the tonemapping is bypassed and the full range of color can be exported to EXR format."},
    {"final_ambient_HDR", "Ambient HDR", flag(false), {0, 0}, Unbounded, "", 0, Static, // 29
     "When HDR output is selected the tonemapping is bypassed and the full range of color can be exported to EXR format."},
    {"final_emissive_HDR", "Emissive HDR", flag(false), {0, 0}, Unbounded, "", 0, Static, // 30
     "When HDR output is selected the tonemapping is bypassed and the full range of color can be exported to EXR format."},
    {"final_scattering_HDR", "Scattering HDR", flag(false), {0, 0}, Unbounded, "", 0, Static, // 31
     "When HDR output is selected the tonemapping is bypassed and the full range of color can be exported to EXR format."},
    {"final_emissive_scattering_HDR", "Emissive + Scattering HDR", flag(false), {0, 0}, Unbounded, "", 0, Static, // 32
     "When HDR output is selected the tonemapping is bypassed and the full range of color can be exported to EXR format."},
    {"shapes_rendering", "Shapes Rendering", enumerator(Shape_Rendering_Mode::Ignore), {0, 0}, Unbounded, "", 0, Static, // 33
     "Rendering mode of the shapes(Ignore = not rendered, Regular = blocking smoke/flames and opaque, Holdout= blocking smoke/flames and translucent.)"},
    {"shapes_masking", "Shapes Masking", enumerator(Shape_Masking_Mode::No_masking), {0, 0}, Unbounded, "", 0, Static, // 34
     "When rendering shapes, masking of the parts covered by the volumetric."},
    {"invert_shapes_alpha", "Invert Shapes Alpha", flag(false), {0, 0}, Unbounded, "", 0, Static, // 35
     "Invert the alpha channel, so you can use it as mask and multiply by the background color before adding the render layer in RGB, giving you a premultiplied alpha blending."},
    {"final_shapes_combined_HDR", "Render shapes HDR", flag(false), {0, 0}, Unbounded, "", 0, Static, // 36
     "When HDR output is selected the tonemapping is bypassed and the full range of color can be exported to EXR format."},
    {"final_shapes_key_HDR", "Direct light shapes HDR", flag(false), {0, 0}, Unbounded, "", 0, Static, // 37
     "When HDR output is selected the tonemapping is bypassed and the full range of color can be exported to EXR format."},
    {"final_shapes_ambient_HDR", "Ambient shapes HDR", flag(false), {0, 0}, Unbounded, "", 0, Static, // 38
     "When HDR output is selected the tonemapping is bypassed and the full range of color can be exported to EXR format."},
    {"final_shapes_emissive_HDR", "Emissive shapes HDR", flag(false), {0, 0}, Unbounded, "", 0, Static, // 39
     "When HDR output is selected the tonemapping is bypassed and the full range of color can be exported to EXR format."},
    {"final_shapes_scattering_HDR", "Scattering shapes HDR", flag(false), {0, 0}, Unbounded, "", 0, Static, // 40
     "When HDR output is selected the tonemapping is bypassed and the full range of color can be exported to EXR format."},
    {"final_shapes_emissive_scattering_HDR", "Emissive + Scattering shapes HDR", flag(false), {0, 0}, Unbounded, "", 0, Static, // 41
     "When HDR output is selected the tonemapping is bypassed and the full range of color can be exported to EXR format."},
    {"final_shapes_shadow_HDR", "Shadow shapes HDR", flag(false), {0, 0}, Unbounded, "", 0, Static, // 42
     "When HDR output is selected the tonemapping is bypassed and the full range of color can be exported to EXR format."},
    {"depth_min", "Depth Min", real(150), {0, 1000}, Bound_Lower, "cells", 0, Static, // 43
     "Minimal depth used by the exported range. Every depth under this value will be clamped to 0."},
    {"depth_max", "Depth Max", real(450), {0, 1000}, Bound_Lower, "cells", 0, Static, // 44
     "Maximal depth used by the exported range. Every depth above this value will be clamped to 1."},
    {"outer_blur_radius", "MV outer blur radius", real(4), {0.1, 8}, Bounded, "pixels", 0, Static, // 45
     "Outer blur radius of the motion vector, used to expand the area covered by the motion vectors."},
    {"inner_blur_radius", "MV inner blur radius", real(2), {0.1, 4}, Bounded, "pixels", 0, Static, // 46
     "Inner blur radius of the motion vector, used to remove unwanted details."},
    {"temperature_range_min", "Temperature range min", real(400), {0, 8000}, Bound_Lower, "K", 0, Static, // 47
     "Minimum temperature used by the exported range"},
    {"temperature_range_max", "Temperature range max", real(5000), {0, 8000}, Bound_Lower, "K", 0, Static, // 48
     "Maximum temperature used by the exported range"},
    {"smoke_range_min_pc", "Smoke range min", real(0), {0, 200}, Bound_Lower, "%", 0, Static, // 49
     "Minimum smoke density used by the exported range."},
    {"smoke_range_max_pc", "Smoke range max", real(100), {0, 200}, Bound_Lower, "%", 0, Static, // 50
     "Maximum smoke density used by the exported range."},
    {"flames_range_min_pc", "Flames range min", real(0), {0, 200}, Bound_Lower, "%", 0, Static, // 51
     "Minimum flames density used by the exported range."},
    {"flames_range_max_pc", "Flames range max", real(100), {0, 200}, Bound_Lower, "%", 0, Static, // 52
     "Maximum flames density used by the exported range."},
    {"emissive_multiplier_pc", "Emissive multiplier", real(100), {0, 200}, Bound_Lower, "%", 0, Static, // 53
     "Emissive contribution multiplier."},
    {"normal_global_att_pc", "Normal shadowing intensity", real(150), {0, 500}, Bound_Lower, "%", 0, Static, // 54
     "Global intensity of the shaowing, used to reconstruct the normals. Be aware that too strong shadowing will concentrate all the details only on the edges and too weak shadowing will create areas that will cancel each others."},
    {"normal_density_boost", "Normal smoke density boost", real(150), {0, 500}, Bound_Lower, "%", 0, Static, // 55
     "Smoke density multiplier (same as the density scale in volume, just more accessible)."},
    {"normal_intensity", "Normal intensity", real(100), {0, 500}, Bound_Lower, "%", 0, Static, // 56
     "Intensity of the reconstructed normal."},
    {"normal_normalize", "Normalize normal", flag(true), {0, 0}, Unbounded, "", 0, Static, // 57
     "Normalization of the normal or not."},
    {"derivative_normal_low", "Low frequencies", real(100), {0, 2500}, Bound_Lower, "%", 3, Static, // 58
     "Low frequencies details contribution to masking"},
    {"derivative_normal_med", "Medium frequencies", real(300), {0, 2500}, Bound_Lower, "%", 3, Static, // 59
     "Medium frequencies details contribution to masking"},
    {"derivative_normal_high", "High frequencies", real(600), {0, 2500}, Bound_Lower, "%", 3, Static, // 60
     "High frequencies details contribution to masking"},
    {"six_points_density_boost", "Smoke density boost", real(0), {0, 500}, Bound_Lower, "%", 0, Static, // 61
     "Smoke density multiplier (same as the density scale in volume, just more accessible)."},
    {"six_points_world_space", "Six points world space", flag(false), {0, 0}, Unbounded, "", 0, Static, // 62
     "When true, the light directions will be in world space and not relative to camera orientation."},
    {"six_points_black_background", "Six points black background", flag(false), {0, 0}, Unbounded, "", 0, Static, // 63
     "When true, the background is black and the light is multiplied with the alpha of the smoke. When false, the light is adjusted to be independant of the alpha of the smoke."},
    {"six_points_exposure", "Exposure adjustment", real(0), {-1, 1}, Unbounded, "", 0, Static, // 64
     "Exposure adjustment."},
    {"six_points_gamma", "Gamma adjustment", real(0), {-1, 1}, Unbounded, "", 0, Static, // 65
     "Gamma adjustment."},
    {"six_points_blacks", "Blacks adjustment", real(0), {-5, 5}, Unbounded, "", 0, Static, // 66
     "Blacks adjustment."},
    {"six_points_whites", "Whites adjustment", real(0), {-5, 5}, Unbounded, "", 0, Static, // 67
     "Whites adjustment."},
    {"six_points_global_att_pc", "Shadowing intensity", real(150), {0, 1000}, Bound_Lower, "%", 0, Static, // 68
     "Global intensity of the shaowing, used to reconstruct the normals."},
    {"six_points_global_att_pc_up", "Top shadowing intensity", real(150), {0, 1000}, Bound_Lower, "%", 0, Static, // 69
     "Global intensity of the shaowing, used to reconstruct the normals."},
    {"six_points_global_att_pc_dn", "Bottom shadowing intensity", real(150), {0, 1000}, Bound_Lower, "%", 0, Static, // 70
     "Global intensity of the shaowing, used to reconstruct the normals."},
    {"six_points_global_att_pc_rg", "Right shadowing intensity", real(150), {0, 1000}, Bound_Lower, "%", 0, Static, // 71
     "Global intensity of the shaowing, used to reconstruct the normals."},
    {"six_points_global_att_pc_lt", "Left shadowing intensity", real(150), {0, 1000}, Bound_Lower, "%", 0, Static, // 72
     "Global intensity of the shaowing, used to reconstruct the normals."},
    {"six_points_global_att_pc_bk", "Back shadowing intensity", real(150), {0, 1000}, Bound_Lower, "%", 0, Static, // 73
     "Global intensity of the shaowing, used to reconstruct the normals."},
    {"six_points_global_att_pc_fr", "Front shadowing intensity", real(150), {0, 1000}, Bound_Lower, "%", 0, Static, // 74
     "Global intensity of the shaowing, used to reconstruct the normals."},
    {"six_points_per_direction_params", "Per direction parameters", flag(false), {0, 0}, Unbounded, "", 0, Static, // 75
     "Parameters can be defined per direction."},
};

// The arrays above must stay declared before this object, because its constexpr initializer needs
// them complete. Designated initializers have to follow the member order of the structs, so a new
// vtable entry goes in its declared place, not simply at the end. Slots that are not named,
// get_tabs among them, are left for registry completion; this node can omit that one because its
// tab list is static. The outputs are empty since links end here. With max_instances at 1 a graph
// is meant to hold one Render node, which fits its Singleton inputs.
constexpr Descriptor_Row capture_descriptor{
    .label = "Render",
    // Slots of the node type's own: update, get_parameters.
    .vtable = {.init = default_init, .delete_ = default_delete, .update = node_capture_update,
               .get_parameters = node_capture_get_parameters},
    .description = "This node represents a renderer.",
    .tabs = capture_tabs,
    .inputs = capture_inputs,
    .outputs = {},
    .parameters = capture_parameters,
    .max_instances = 1,
    .toggleable = false,
};

} // namespace

// Lies outside the unnamed namespace so that other source files can link to it, while the tables
// keep internal linkage and stay private to this source. The tables are constant-initialized, so
// they are ready even if this is called while another source's static objects are still being
// constructed. It takes no arguments and hands over the same data on each call: 2 inputs, no
// outputs, 8 tabs and 76 parameters, indices 0 to 75. If the parameter table grows by one row, the
// highest index becomes 76 and no count has to be edited here.
Node_Info capture_info() {
    // The raw descriptor is not the form to work from, because its rows leave values for registry
    // completion. Row 43, for instance, gives a default of 150, a range of {0, 1000} and the unit
    // "cells", but its power is 0, which completion replaces; the three derivative rows 58 to 60
    // state a power of 3 themselves. Callers should therefore take such fields from the completed
    // registry entry and not from capture_descriptor. Node_Info is returned by value, so the
    // caller owns the object it receives.
    return make_node_info(capture_descriptor);
}

} // namespace graph
