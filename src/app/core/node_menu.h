#pragma once
// Where node types appear in the user interface: the categories of the graph
// editor's add-node menu, the icon of every node type and a node's title.
// Every panel that shows a node (graph editor, graph tree, parameters,
// timeline, viewport) draws the icon "<base>_small" or "<base>_large" of the
// icon set, in its type's colour, beside the node's title.
//
// Menu: categories in table order; a category with several types is a
// submenu titled `label` with the icon `icon` (already sized), a category
// with one type puts that type's entry directly at the top level. Each entry
// shows the type's small icon and its descriptor's label.
//
// [SECTION] Records and lookups
// [SECTION] A node's title and icon
// [SECTION] Add-node menu
// [SECTION] Icon base names, in insertion order
// [SECTION] Icon base names by setting, indexed by the setting

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "graph/kinds.h"
#include "graph/node_enums.h"
#include "qui2/style.h"

namespace graph {
struct Node;
}

namespace app {

// [SECTION] Records and lookups

struct Node_Menu_Category {
    std::string_view label;
    std::string_view icon; // full icon name, size suffix included
    std::span<const graph::Node_Kind> types; // in menu order
};

// An icon entry is keyed by the node record type. Node_Shape_Bitmap is a
// record without a kind (never registered or created) and carries None.
struct Node_Icon_Name {
    std::string_view record_name;
    graph::Node_Kind kind;
    std::string_view icon; // base name
};

// The base name of a node type's icon; empty for None and the bare head.
std::string_view node_icon_base_name(graph::Node_Kind kind);
// The same by record type name ("Node_Shape_Bitmap" included); empty when unknown.
std::string_view node_icon_base_name(std::string_view record_name);

// The base name for a node with its current setting: the Primitive shape by
// its `type` (Primitive_Emit_Type), the Blend shape by its `type` (Blend_Type),
// the MIDI node by its `control_type` (Midi_Control_Type). Any other kind,
// and a setting outside its enumeration, gives the type's own base name.
std::string_view node_icon_base_name(graph::Node_Kind kind, int64_t setting);

std::string node_icon_small(std::string_view base_name); // "%s_small"
std::string node_icon_large(std::string_view base_name); // "%s_large"

// [SECTION] A node's title and icon

// The title shown for a node: its label, else its type's label.
std::string_view node_title(const graph::Node* node);

struct Node_Icon {
    std::string_view icon; // base name
    qui2::Color_Id color = qui2::Color_Id::Text;
};
// The icon entry of a node type; null for a type without one (Camera: Look At).
const Node_Icon* node_icon(graph::Node_Kind kind);
// "<base>_large" or "<base>_small" for the node, its sub-kind included.
std::string get_node_icon_name(const graph::Node* node, bool large);

// [SECTION] Add-node menu
inline constexpr graph::Node_Kind category_camera[] = {graph::Node_Kind::Camera, graph::Node_Kind::Camera_Utility_Look_At};
inline constexpr graph::Node_Kind category_capture[] = {graph::Node_Kind::Capture};
inline constexpr graph::Node_Kind category_collider[] = {graph::Node_Kind::Collider};
inline constexpr graph::Node_Kind category_color[] = {
    graph::Node_Kind::Color,
    graph::Node_Kind::Color_Gradient,
    graph::Node_Kind::Color_Selector,
};
inline constexpr graph::Node_Kind category_emitter[] = {graph::Node_Kind::Emitter};
inline constexpr graph::Node_Kind category_export[] = {graph::Node_Kind::Export_Image, graph::Node_Kind::Export_VDB};
inline constexpr graph::Node_Kind category_force[] = {
    graph::Node_Kind::Force_Line,
    graph::Node_Kind::Force_Toroidal,
    graph::Node_Kind::Force_Noise,
    graph::Node_Kind::Force_Point,
    graph::Node_Kind::Force_Vector_Field,
    graph::Node_Kind::Force_Vorticles,
};
inline constexpr graph::Node_Kind category_ground[] = {graph::Node_Kind::Ground};
inline constexpr graph::Node_Kind category_import[] = {graph::Node_Kind::Animation};
inline constexpr graph::Node_Kind category_light[] = {
    graph::Node_Kind::Light_Ambient,
    graph::Node_Kind::Light_Directional,
    graph::Node_Kind::Light_Point,
    graph::Node_Kind::Light_Spot,
};
inline constexpr graph::Node_Kind category_modulator[] = {
    graph::Node_Kind::Combine,
    graph::Node_Kind::Constant,
    graph::Node_Kind::Cycle,
    graph::Node_Kind::Math,
    graph::Node_Kind::Midi,
    graph::Node_Kind::Oscillator,
    graph::Node_Kind::Time_Shift,
};
inline constexpr graph::Node_Kind category_scene[] = {graph::Node_Kind::Scene};
inline constexpr graph::Node_Kind category_shading[] = {graph::Node_Kind::Shading};
inline constexpr graph::Node_Kind category_shape[] = {
    graph::Node_Kind::Shape_Blend,
    graph::Node_Kind::Shape_Burst,
    graph::Node_Kind::Shape_Modifier,
    graph::Node_Kind::Shape_Noise,
    graph::Node_Kind::Shape_Particles,
    graph::Node_Kind::Shape_Primitive,
};
inline constexpr graph::Node_Kind category_simulation[] = {graph::Node_Kind::Simulation};
inline constexpr graph::Node_Kind category_skybox[] = {graph::Node_Kind::Skybox};
inline constexpr graph::Node_Kind category_volume[] = {graph::Node_Kind::Volume};

inline constexpr std::array<Node_Menu_Category, 17> add_node_menu_categories = {{
    {"Camera", "camera_node_small", category_camera},
    {"Capture", "capture_node_small", category_capture},
    {"Collider", "collider_node_small", category_collider},
    {"Color", "color", category_color},
    {"Emitter", "emitter_node_small", category_emitter},
    {"Export", "export_node_small", category_export},
    {"Force", "force_node_small", category_force},
    {"Ground", "ground_node_small", category_ground},
    {"Import", "animation_node_small", category_import},
    {"Light", "light_node_small", category_light},
    {"Modulator", "oscillator_node_small", category_modulator},
    {"Scene", "scene_node_small", category_scene},
    {"Shading", "shading_node_small", category_shading},
    {"Shape", "shape_node_small", category_shape},
    {"Simulation", "simulation_node_small", category_simulation},
    {"Skybox", "sky_node_small", category_skybox},
    {"Volume", "volume_node_small", category_volume},
}};

// [SECTION] Icon base names, in insertion order
inline constexpr std::array<Node_Icon_Name, 41> node_icon_names = {{
    {"Node_Camera", graph::Node_Kind::Camera, "camera_node"},
    {"Node_Color", graph::Node_Kind::Color, "color_node"},
    {"Node_Color_Gradient", graph::Node_Kind::Color_Gradient, "color_gradient_node"},
    {"Node_Color_Selector", graph::Node_Kind::Color_Selector, "color_selector_node"},
    {"Node_Capture", graph::Node_Kind::Capture, "capture_node"},
    {"Node_Light_Point", graph::Node_Kind::Light_Point, "light_point_node"},
    {"Node_Light_Directional", graph::Node_Kind::Light_Directional, "light_directional_node"},
    {"Node_Light_Ambient", graph::Node_Kind::Light_Ambient, "light_ambient_node"},
    {"Node_Light_Spot", graph::Node_Kind::Light_Spot, "light_spot_node"},
    {"Node_Shading", graph::Node_Kind::Shading, "shading_node"},
    {"Node_Skybox", graph::Node_Kind::Skybox, "sky_node"},
    {"Node_Ground", graph::Node_Kind::Ground, "ground_node"},
    {"Node_Shape_Primitive", graph::Node_Kind::Shape_Primitive, "primitive_node"},
    {"Node_Shape_Burst", graph::Node_Kind::Shape_Burst, "burst_node"},
    {"Node_Shape_Noise", graph::Node_Kind::Shape_Noise, "noise_node"},
    {"Node_Shape_Bitmap", graph::Node_Kind::None, "shape_node"},
    {"Node_Shape_Blend", graph::Node_Kind::Shape_Blend, "blend_node"},
    {"Node_Shape_Particles", graph::Node_Kind::Shape_Particles, "particle_node"},
    {"Node_Shape_Modifier", graph::Node_Kind::Shape_Modifier, "modifier_node"},
    {"Node_Simulation", graph::Node_Kind::Simulation, "simulation_node"},
    {"Node_Volume", graph::Node_Kind::Volume, "volume_node"},
    {"Node_Scene", graph::Node_Kind::Scene, "scene_node"},
    {"Node_Emitter", graph::Node_Kind::Emitter, "emitter_node"},
    {"Node_Collider", graph::Node_Kind::Collider, "collider_node_red"},
    {"Node_Force_Point", graph::Node_Kind::Force_Point, "point_node"},
    {"Node_Force_Vorticles", graph::Node_Kind::Force_Vorticles, "vorticles_node"},
    {"Node_Force_Line", graph::Node_Kind::Force_Line, "line_node"},
    {"Node_Force_Toroidal", graph::Node_Kind::Force_Toroidal, "toroidal_node"},
    {"Node_Force_Vector_Field", graph::Node_Kind::Force_Vector_Field, "vector_field_node"},
    {"Node_Force_Noise", graph::Node_Kind::Force_Noise, "force_noise_node"},
    {"Node_Oscillator", graph::Node_Kind::Oscillator, "oscillator_node"},
    {"Node_Midi", graph::Node_Kind::Midi, "midi_keyboard_node"},
    {"Node_Cycle", graph::Node_Kind::Cycle, "cycle_node"},
    {"Node_Constant", graph::Node_Kind::Constant, "constant_node"},
    {"Node_Combine", graph::Node_Kind::Combine, "combine_node"},
    {"Node_Math", graph::Node_Kind::Math, "math_node"},
    {"Node_Time_Shift", graph::Node_Kind::Time_Shift, "time_shift_node"},
    {"Node_Animation", graph::Node_Kind::Animation, "import_node"},
    {"Node_Export_Image", graph::Node_Kind::Export_Image, "export_image_node"},
    {"Node_Export_VDB", graph::Node_Kind::Export_VDB, "export_vdb_node"},
    {"Node_Camera_Utility_Look_At", graph::Node_Kind::Camera_Utility_Look_At, "camera_node"},
}};

// [SECTION] Icon base names by setting, indexed by the setting
inline constexpr std::array<std::string_view, 11> primitive_icon_names = {
    "sphere_node", // Sphere
    "cube_node", // Box
    "cube_node", // Rounded_Box
    "capsule_node", // Capsule
    "torus_node", // Torus
    "cylinder_node", // Cylinder
    "cylinder_node", // Rounded_Cylinder
    "tube_node", // Tube
    "cone_node", // Cone
    "cone_node", // Rounded_Cone
    "ellipsoid_node", // Ellipsoid
};
static_assert(primitive_icon_names.size() == graph::Enum_Traits<graph::Primitive_Emit_Type>::names.size());
inline constexpr std::array<std::string_view, 8> blend_icon_names = {
    "union_node", // Union
    "union_node", // Smooth_Union
    "subtract_node", // Subtraction
    "subtract_node", // Smooth_Subtraction
    "intersect_node", // Intersection
    "intersect_node", // Smooth_Intersection
    "blend_add_node", // Add
    "blend_morph_node", // Morph
};
static_assert(blend_icon_names.size() == graph::Enum_Traits<graph::Blend_Type>::names.size());
inline constexpr std::array<std::string_view, 2> midi_icon_names = {
    "midi_keyboard_node", // Note_Trigger
    "midi_knob_node", // Control_Change
};
static_assert(midi_icon_names.size() == graph::Enum_Traits<graph::Midi_Control_Type>::names.size());

} // namespace app
