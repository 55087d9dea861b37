// The descriptors of the light nodes.
//
// Generated from the node-type tables. Parameter rows are in descriptor order, so
// a row's position is its parameter index (the comment); the columns are name,
// label, default, bounds, bounds mode, unit, power, flags, then the description on
// a line of its own. Texts are exactly what the user sees; reals are written in the
// shortest decimal form of their 64-bit value. Registry completion fills field
// positions, empty labels, zero powers, colour bounds and empty slots.
//
// [SECTION] Light: Ambient
// [SECTION] Light: Point
// [SECTION] Light: Spot
// [SECTION] Light: Directional

#include "graph/descriptor_rows.h"
#include "graph/node_light_directional.h"
#include "graph/node_light_spot.h"
#include "graph/registry_nodes.h"

namespace graph {

namespace {
using enum Parameter_Bounds_Mode;
using enum Row_Flags;
using enum Pin_Links;
} // namespace

// [SECTION] Light: Ambient

namespace {

// The empty list of kinds is the same in all four light outputs, so none of them names the nodes
// it may feed.
constexpr Pin_Row light_ambient_outputs[] = {
    {"Light", "Represents ambient light data.", Any_Links, {}},
};

// Percentages are stored as whole numbers, so 100 means the full amount and not 1. Shadowing
// starts at 50 in a range up to 200, and sky inheritance at 100 in a range up to 300, so both can
// go past the full amount. The default position lies below the origin, at -2.5 m on the third
// axis, where the point and spot lights start at 5 m.
constexpr Parameter_Row light_ambient_parameters[] = {
    {"ambient_light_intensity", "Intensity", real(0.5), {0, 3}, Unbounded, "", 0, Overridable, // 0
     "The intensity/strength of the light."},
    {"ambient_color", "Color", rgb(1, 1, 1), {0, 1}, Unbounded, "", 0, Overridable, // 1
     "The color of the light."},
    {"ambient_occlusion_color", "Occlusion color", rgb(0.35, 0.35, 0.35), {0, 1}, Unbounded, "", 0, Overridable, // 2
     "Occlusion color used in sky occluded area."},
    {"ambient_shadowing", "Shadowing", real(50), {0, 200}, Unbounded, "%", 0, Overridable, // 3
     "Occlusion intensity of the ambient color. Higher values will result in more occlusion for the area not exposed to the sky."},
    {"ambient_inherit_sky", "Inherit sky color", real(100), {0, 300}, Unbounded, "%", 0, Overridable, // 4
     "Inheritance of sky color."},
    {"ambient_position", "Position", real3(0, 0, -2.5), {-50, 50}, Unbounded, "m", 0, Overridable, // 5
     "The position of the light in 3D space."},
};

// default_vtable supplies every slot, as this type has no functions of its own. A type that needs
// even one has to write out the slots instead, as the spot light does.
constexpr Descriptor_Row light_ambient_descriptor{
    .label = "Light: Ambient",
    .vtable = default_vtable,
    .description = "This node represents an ambient light.",
    .tabs = {},
    .inputs = {},
    .outputs = light_ambient_outputs,
    .parameters = light_ambient_parameters,
    .max_instances = 0,
    .toggleable = true,
};

} // namespace

Node_Info light_ambient_info() {
    return make_node_info(light_ambient_descriptor);
}

// [SECTION] Light: Point

namespace {

// The name Light is the same for every light type, so the pin name alone does not tell them apart.
constexpr Pin_Row light_point_outputs[] = {
    {"Light", "Represents point light data.", Any_Links, {}},
};

// The names are shared with the spot light but the indices are not: light_intensity is row 1 here
// and row 5 there, and light_bulb_size is 3 here and 10 there. An index is valid only together
// with its node type.
constexpr Parameter_Row light_point_parameters[] = {
    {"light_position", "Position", real3(0, 0, 5), {-50, 50}, Unbounded, "m", 0, Overridable, // 0
     "The position of the light in 3D space."},
    {"light_intensity", "Intensity", real(1), {0, 3}, Unbounded, "", 0, Overridable, // 1
     "The intensity/strength of the light."},
    {"light_color", "Color", rgb(1, 1, 1), {0, 1}, Unbounded, "", 0, Overridable, // 2
     "The color of the light."},
    {"light_bulb_size", "Bulb size", real(1), {0, 50}, Unbounded, "m", 0, Overridable, // 3
     "Size of the light bulb."},
};

// With default_vtable and no inputs, the four parameters are all that describes this light.
constexpr Descriptor_Row light_point_descriptor{
    .label = "Light: Point",
    .vtable = default_vtable,
    .description = "This node represents a point light.",
    .tabs = {},
    .inputs = {},
    .outputs = light_point_outputs,
    .parameters = light_point_parameters,
    .max_instances = 0,
    .toggleable = true,
};

} // namespace

Node_Info light_point_info() {
    return make_node_info(light_point_descriptor);
}

// [SECTION] Light: Spot

namespace {

constexpr Pin_Row light_spot_outputs[] = {
    {"Light", "Represents spot light data.", Any_Links, {}},
};

// The default definition is Angles, so azimuth and elevation, both 45 degrees, are the starting
// direction. Position and target begin at the same point, (0, 0, 5), so the vector between them
// has zero length until one of them is moved. The cone and penumbra angles are the only Bounded
// rows, held to 0 to 180 degrees. The penumbra ramp has a range that begins at 1 instead of 0.
constexpr Parameter_Row light_spot_parameters[] = {
    {"light_position", "Position", real3(0, 0, 5), {-50, 50}, Unbounded, "m", 0, Overridable, // 0
     "The position of the light in 3D space."},
    {"light_dir_definition", "Direction definition", enumerator(Spot_Light_Definition_Type::Angles), {0, 0}, Unbounded, "", 0, Overridable, // 1
     "Method of defining the direction of the spotlight."},
    {"light_azimuth", "Azimuth", real(45), {-180, 180}, Unbounded, "°", 0, Overridable, // 2
     "The rotation of the light."},
    {"light_elevation", "Elevation", real(45), {-90, 90}, Unbounded, "°", 0, Overridable, // 3
     "The elevation of the light."},
    {"light_target_position", "Target position", real3(0, 0, 5), {-50, 50}, Unbounded, "m", 0, Overridable, // 4
     "The position of the light target in 3D space."},
    {"light_intensity", "Intensity", real(1), {0, 3}, Unbounded, "", 0, Overridable, // 5
     "The intensity/strength of the light."},
    {"light_color", "Color", rgb(1, 1, 1), {0, 1}, Unbounded, "", 0, Overridable, // 6
     "The color of the light."},
    {"light_cone_angle", "Cone angle", real(45), {0, 180}, Bounded, "°", 0, Overridable, // 7
     "The opening of the light cone in degree."},
    {"light_penumbra_angle", "Penumbra angle", real(20), {0, 180}, Bounded, "°", 0, Overridable, // 8
     "The angle of the penumbra."},
    {"light_penumbra_ramp", "Penumbra ramp", real(3), {1, 10}, Unbounded, "", 0, Overridable, // 9
     "Ramp of the penumbra."},
    {"light_bulb_size", "Bulb size", real(1), {0, 50}, Unbounded, "m", 0, Overridable, // 10
     "Size of the light bulb."},
};

// Beyond the parameter function this type has an update slot, which the ambient and point lights
// leave at the default. The direction rows offer alternative ways to aim, so a change to them
// should be checked against both functions.
constexpr Descriptor_Row light_spot_descriptor{
    .label = "Light: Spot",
    // Slots of the node type's own: update, get_parameters.
    .vtable = {.init = default_init, .delete_ = default_delete, .update = node_light_spot_update, .get_parameters = node_light_spot_get_parameters},
    .description = "This node represents a spot light.",
    .tabs = {},
    .inputs = {},
    .outputs = light_spot_outputs,
    .parameters = light_spot_parameters,
    .max_instances = 0,
    .toggleable = true,
};

} // namespace

Node_Info light_spot_info() {
    return make_node_info(light_spot_descriptor);
}

// [SECTION] Light: Directional

namespace {

// The skybox's Sun input names directional lights as its kind, so this is the light output that
// pin is made for.
constexpr Pin_Row light_directional_outputs[] = {
    {"Light", "Represents directional light data.", Any_Links, {}},
};

// Row 1, light_dir_definition_prev, has no text of its own and pairs with row 0. Both default to
// Angles, so a new node starts with no difference between them; change the two defaults together.
// It still takes up an index, which is why azimuth is row 2. Source and target share one default
// point, as in the spot light. Sun inheritance is a percentage whose lower bound is -100, so
// negative values are legal and Bound_Lower applies to that end.
constexpr Parameter_Row light_directional_parameters[] = {
    {"light_dir_definition", "Direction definition", enumerator(Dir_Light_Definition_Type::Angles), {0, 0}, Unbounded, "", 0, Overridable, // 0
     "How is the direction determined."},
    {"light_dir_definition_prev", "", enumerator(Dir_Light_Definition_Type::Angles), {0, 0}, Unbounded, "", 0, Overridable, // 1
     ""},
    {"light_azimuth", "Azimuth", real(45), {-180, 180}, Unbounded, "°", 0, Overridable, // 2
     "The rotation of the light."},
    {"light_elevation", "Elevation", real(45), {-90, 90}, Unbounded, "°", 0, Overridable, // 3
     "The elevation of the light."},
    {"light_source_position", "Source position", real3(0, 0, 5), {-50, 50}, Unbounded, "m", 0, Overridable, // 4
     "The position of the light source in 3D space."},
    {"light_target_position", "Target position", real3(0, 0, 5), {-50, 50}, Unbounded, "m", 0, Overridable, // 5
     "The position of the light target in 3D space."},
    {"light_intensity", "Light intensity", real(1), {0, 3}, Unbounded, "", 0, Overridable, // 6
     "The intensity/strength of the light."},
    {"light_color", "Light color", rgb(1, 1, 1), {0, 1}, Unbounded, "", 0, Overridable, // 7
     "The color of the light."},
    {"light_inherit_sun", "Inherit sun color", real(50), {-100, 300}, Bound_Lower, "%", 0, Overridable, // 8
     "Inheritance of sun color."},
};

// Both update and get_parameters are specific to this type and go with the rows above, so a
// reordered row has to be matched in any code that uses its index.
constexpr Descriptor_Row light_directional_descriptor{
    .label = "Light: Directional",
    // Slots of the node type's own: update, get_parameters.
    .vtable = {.init = default_init, .delete_ = default_delete, .update = node_light_directional_update,
               .get_parameters = node_light_directional_get_parameters},
    .description = "This node represents a directional light.",
    .tabs = {},
    .inputs = {},
    .outputs = light_directional_outputs,
    .parameters = light_directional_parameters,
    .max_instances = 0,
    .toggleable = true,
};

} // namespace

// One such function exists per light type, and each draws on its own descriptor, so the lights can
// be changed independently.
Node_Info light_directional_info() {
    return make_node_info(light_directional_descriptor);
}

} // namespace graph
