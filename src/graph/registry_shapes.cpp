// The descriptors of the primitive, noise, blend and modifier shapes.
//
// Generated from the node-type tables. Parameter rows are in descriptor order, so
// a row's position is its parameter index (the comment); the columns are name,
// label, default, bounds, bounds mode, unit, power, flags, then the description on
// a line of its own. Texts are exactly what the user sees; reals are written in the
// shortest decimal form of their 64-bit value. Registry completion fills field
// positions, empty labels, zero powers, colour bounds and empty slots.
//
// [SECTION] Shape: Primitive
// [SECTION] Shape: Noise
// [SECTION] Shape: Blend
// [SECTION] Shape: Modifier

#include "graph/descriptor_rows.h"
#include "graph/node_shape_blend.h"
#include "graph/node_shape_modifier.h"
#include "graph/node_shape_noise.h"
#include "graph/node_shape_primitive.h"
#include "graph/registry_nodes.h"

namespace graph {

namespace {
using enum Parameter_Bounds_Mode;
using enum Row_Flags;
using enum Pin_Links;
} // namespace

// [SECTION] Shape: Primitive

namespace {

// Each node type below is assembled from static tables: pin rows and parameter rows go into a
// Descriptor_Row, and a small function turns that row into a Node_Info. The tables are constexpr
// with static storage, so a Node_Info that refers to them stays valid for the whole run. They sit
// in unnamed namespaces, so other translation units cannot name them and must go through the _info
// functions. This output has Any_Links, so one primitive can feed several of the node kinds in
// shape_consumer_node_types.
constexpr Pin_Row shape_primitive_outputs[] = {
    {"Shape", "Represents a primitive shape based on distance functions, used to construct emitter, mask and collider shapes.", Any_Links, shape_consumer_node_types},
};

// Rows 0 to 5 apply whatever the type; from 6 on, each row belongs to one kind of primitive, for
// example 16 to 18 to the rounded cylinder and 19 to 23 to the tube. Labels such as Radius, Size
// and Height repeat, so use the name in the first column to tell rows apart. Because position is
// the index, a new row placed before box_size would move it from 7 to 8 and shift all later rows
// too, along with any code that uses those indices. A bounds pair is written once even for a
// real3: {0, 50} covers X, Y and Z of box_size.
constexpr Parameter_Row shape_primitive_parameters[] = {
    {"shape_active", "Shape Activity", flag(true), {0, 0}, Unbounded, "", 0, Overridable, // 0
     "The shape will be ignored if this is set to false."},
    {"type", "Type", enumerator(Primitive_Emit_Type::Sphere), {0, 0}, Unbounded, "", 0, Overridable, // 1
     "The type of the primitive used for this shape."},
    {"position", "Position", real3(0, 0, 1.508), {-50, 50}, Unbounded, "m", 0, Overridable, // 2
     "The local position of the shape."},
    {"rotation", "Rotation", real3(0, 0, 0), {-360, 360}, Unbounded, "°", 0, Overridable, // 3
     "The rotation, in degrees, of the shape."},
    {"scale", "Scale", real(1), {0, 10}, Bound_Lower, "", 0, Overridable, // 4
     "The scale of the shape, growing or shrinking the size as a whole."},
    {"previous_scale", "Prev Scale", real(1), {0, 10}, Unbounded, "", 0, Overridable, // 5
     "None"},
    {"sphere_radius", "Radius", real(2.5), {0, 50}, Unbounded, "m", 0, Overridable, // 6
     "The radius of a Sphere shape."},
    {"box_size", "Size", real3(6, 6, 6), {0, 50}, Bound_Lower, "m", 0, Overridable, // 7
     "The size of the Box shape."},
    {"rounded_box_size", "Size", real3(6, 6, 6), {0, 50}, Bound_Lower, "m", 0, Overridable, // 8
     "The size of the Rounded Box shape."},
    {"rounded_box_bevel", "Bevel", real(1), {0, 50}, Bound_Lower, "m", 0, Overridable, // 9
     "The bevel of a Rounded Box shape."},
    {"capsule_radius", "Length", real(3), {0, 50}, Bound_Lower, "m", 0, Overridable, // 10
     "The length of a Capsule shape."},
    {"capsule_length", "Radius", real(3.5), {0, 50}, Bound_Lower, "m", 0, Overridable, // 11
     "The radius of a Capsule shape."},
    {"torus_inner_radius", "Minor Radius", real(1), {0, 50}, Bound_Lower, "m", 0, Overridable, // 12
     "The major radius of a Torus shape, i.e. the distance to the center of the main ring."},
    {"torus_outer_radius", "Major Radius", real(3.125), {0, 50}, Bound_Lower, "m", 0, Overridable, // 13
     "The minor radius of a Torus shape, i.e. the radius of the circle extruded along the main ring."},
    {"cylinder_radius", "Radius", real(3), {0, 50}, Bound_Lower, "m", 0, Overridable, // 14
     "The radius of a Cylinder shape."},
    {"cylinder_height", "Height", real(4), {0, 50}, Bound_Lower, "m", 0, Overridable, // 15
     "The height of a Cylinder shape."},
    {"rounded_cylinder_radius", "Radius", real(3), {0, 50}, Bound_Lower, "m", 0, Overridable, // 16
     "The radius of a Rounded Cylinder shape."},
    {"rounded_cylinder_height", "Height", real(4), {0, 50}, Bound_Lower, "m", 0, Overridable, // 17
     "The height of a Rounded Cylinder shape."},
    {"rounded_cylinder_bevel", "Bevel", real(1), {0, 50}, Bound_Lower, "m", 0, Overridable, // 18
     "The bevel of a Rounded Cylinder shape."},
    {"tube_radius", "Radius", real(3), {0, 50}, Bound_Lower, "m", 0, Overridable, // 19
     "The outer radius of a tube shape."},
    {"tube_height", "Height", real(4), {0, 50}, Bound_Lower, "m", 0, Overridable, // 20
     "The height of a tube shape."},
    {"tube_cap_one", "Cap One", flag(true), {0, 0}, Unbounded, "", 0, Overridable, // 21
     "If selected this will close the first cap of a tube."},
    {"tube_cap_two", "Cap Two", flag(false), {0, 0}, Unbounded, "", 0, Overridable, // 22
     "If selected this will close the second cap of a tube."},
    {"tube_thickness", "Thickness", real(0.25), {0.001, 5}, Unbounded, "m", 0, Overridable, // 23
     "The thickness of a tube shape."},
    {"cone_radius_one", "Radius One", real(3), {0, 50}, Unbounded, "m", 0, Overridable, // 24
     "The radius of the cone shape's first cap."},
    {"cone_radius_two", "Radius Two", real(1), {0, 50}, Unbounded, "m", 0, Overridable, // 25
     "The radius of the cone shape's second cap."},
    {"cone_height", "Height", real(2), {0, 50}, Unbounded, "m", 0, Overridable, // 26
     "The height of a cone shape."},
    {"rounded_cone_radius_one", "Radius One", real(3), {0, 50}, Unbounded, "m", 0, Overridable, // 27
     "The radius of the cone shape's first cap."},
    {"rounded_cone_radius_two", "Radius Two", real(1), {0, 50}, Unbounded, "m", 0, Overridable, // 28
     "The radius of the cone shape's second cap."},
    {"rounded_cone_height", "Height", real(4), {0, 50}, Unbounded, "m", 0, Overridable, // 29
     "The height of a cone shape."},
    {"ellipsoid_radius", "Radius", real3(1, 2, 3), {0.001, 50}, Unbounded, "m", 0, Overridable, // 30
     "The radiuses of an ellipsoid shape along X, Y and Z axis."},
};

// Designated initialisers must follow the order in which the members are declared, so neither
// these fields nor the slots inside vtable can be rearranged at will. A slot that is not named,
// such as update or modulator_output, is left at its default in this row. With no inputs, the node
// is a starting point of a shape graph and depends on its parameters alone.
constexpr Descriptor_Row shape_primitive_descriptor{
    .label = "Shape: Primitive",
    // Slots of the node type's own: get_parameters.
    .vtable = {.init = default_init, .delete_ = default_delete, .get_parameters = node_shape_primitive_get_parameters},
    .description = "This node represents a shape primitive.",
    .tabs = {},
    .inputs = {},
    .outputs = shape_primitive_outputs,
    .parameters = shape_primitive_parameters,
    .max_instances = 0,
    .toggleable = true,
};

} // namespace

// Builds a new Node_Info by value on each call and caches nothing here. It must stay outside the
// unnamed namespace, otherwise it would get internal linkage and the rest of the program could not
// link to it.
Node_Info shape_primitive_info() {
    return make_node_info(shape_primitive_descriptor);
}

// [SECTION] Shape: Noise

namespace {

// Uses the same peer list and link rule as the primitive's output, so this pin allows the same
// connections.
constexpr Pin_Row shape_noise_outputs[] = {
    {"Shape", "Represents a primitive shape based on a noise field, used to construct emitter and collider shapes.", Any_Links, shape_consumer_node_types},
};

// Lacunarity and gain are ratios between neighbouring octaves, so they have nothing to act on at
// the default of one octave. With three octaves, the defaults 2 and 0.5 give scale ratios of 1, 2,
// 4 and amplitudes of 1, 0.5, 0.25. The bounds and their mode are separate columns: octaves and
// bias are Bounded at both ends, scale and seed only at the lower one, while gain carries {0, 2}
// but is Unbounded, so code that reads it should not count on that range. The indices differ from
// the primitive's: position is 1 here and 2 there, because there is no type row.
constexpr Parameter_Row shape_noise_parameters[] = {
    {"shape_active", "Shape activity", flag(true), {0, 0}, Unbounded, "", 0, Overridable, // 0
     "The shape will be ignored if this is set to false."},
    {"position", "Position", real3(0, 0, 0), {-50, 50}, Unbounded, "m", 0, Overridable, // 1
     "The local position of the center of the noise."},
    {"rotation", "Rotation", real3(0, 0, 0), {-360, 360}, Unbounded, "°", 0, Overridable, // 2
     "The local orientation of the shape, in degrees per axis of rotation."},
    {"scale", "Scale", real(1), {0, 100}, Bound_Lower, "", 0, Overridable, // 3
     "Scale of the noise. Higher values gives bigger shapes/details."},
    {"seed", "Seed", integer(0), {0, 65536}, Bound_Lower, "", 0, Overridable, // 4
     "Each seed is giving a unique noise."},
    {"octaves", "Octaves", integer(1), {1, 8}, Bounded, "", 0, Overridable, // 5
     "Number of layers of noise, more octaves gives more detailed noise."},
    {"lacunarity", "Lacunarity", real(2), {0, 10}, Unbounded, "", 0, Overridable, // 6
     "Ratio of scale between two consecutive octaves."},
    {"gain", "Gain", real(0.5), {0, 2}, Unbounded, "", 0, Overridable, // 7
     "Ratio of amplitude between two consecutive octaves."},
    {"amplitude", "Amplitude", real(1), {0, 10}, Unbounded, "", 0, Overridable, // 8
     "Amplitude of the resulting noise."},
    {"bias", "Bias", real(0), {-10, 10}, Bounded, "", 0, Overridable, // 9
     "Bias of the noise surface. Negative value gives more holes, Positive values is fuller."},
    {"animation_speed", "Animation speed", real(0), {-2, 2}, Unbounded, "", 0, Overridable, // 10
     "Animation speed of the noise. Zero is a static noise."},
};

// The parameter accessor is the one node-specific slot. Should the noise node ever own resources
// beyond its parameters, default_init and default_delete would have to be replaced together, so
// that whatever one sets up the other releases.
constexpr Descriptor_Row shape_noise_descriptor{
    .label = "Shape: Noise",
    // Slots of the node type's own: get_parameters.
    .vtable = {.init = default_init, .delete_ = default_delete, .get_parameters = node_shape_noise_get_parameters},
    .description = "This node represents an emitter shape based on a noise field.",
    .tabs = {},
    .inputs = {},
    .outputs = shape_noise_outputs,
    .parameters = shape_noise_parameters,
    .max_instances = 0,
    .toggleable = true,
};

} // namespace

Node_Info shape_noise_info() {
    return make_node_info(shape_noise_descriptor);
}

// [SECTION] Shape: Blend

namespace {

// The order of the two pins carries meaning. The weight parameter counts from the first shape to
// the second, and range and amplitude apply to the secondary shape only, so swapping these rows
// would change the result of existing blends. Each pin is a Singleton and so takes one shape,
// unlike the outputs, which may have many links.
constexpr Pin_Row shape_blend_inputs[] = {
    {"Shape A", "Shape A.", Singleton, shape_node_types},
    {"Shape B", "Shape B.", Singleton, shape_node_types},
};

// The blended result goes out under the same rules as a plain primitive or noise shape, so a
// consumer needs no special case for it.
constexpr Pin_Row shape_blend_outputs[] = {
    {"Shape", "Shape resulting of the blending of shape A and B.", Any_Links, shape_consumer_node_types},
};

// Weight runs from 0 for shape A to 1 for shape B, so the default of 0 stands fully at the first
// shape and 0.5 is halfway. Range and smoothness start at 0.01, which keeps zero out of the stated
// span, but their mode is Unbounded, so the lower end is no guarantee for code that divides by
// them. The type default is written as an enumerator and not as a number, so it stays on
// Smooth_Intersection if the enumeration is renumbered.
constexpr Parameter_Row shape_blend_parameters[] = {
    {"shape_active", "Shape activity", flag(true), {0, 0}, Unbounded, "", 0, Overridable, // 0
     "The shape will be ignored if this is set to false."},
    {"type", "Type", enumerator(Blend_Type::Smooth_Intersection), {0, 0}, Unbounded, "", 0, Overridable, // 1
     "First and second shape are blended and using the selected operator. The add operator is working best with noise as secondary shape."},
    {"range", "Range", real(1.5), {0.01, 2}, Unbounded, "", 0, Overridable, // 2
     "Range of values of the SDF used from the secondary shape."},
    {"smoothness", "Smoothness", real(1.5), {0.01, 10}, Unbounded, "", 0, Overridable, // 3
     "Smoothness of the blending, higher values increase the connection area."},
    {"amplitude", "Amplitude", real(2), {0, 10}, Unbounded, "", 0, Overridable, // 4
     "Remapping amplitude of the selected range of the secondary shape."},
    {"bias", "Bias", real(0), {-2, 2}, Unbounded, "", 0, Overridable, // 5
     "This offsets the surface of the resulting shape."},
    {"weight", "Weight", real(0), {0, 1}, Unbounded, "", 0, Overridable, // 6
     "Blending weight : 0 is the first shape, 1 is the second shape."},
};

// Unlike the primitive and noise nodes, this one fills inputs as well. The pin and parameter
// tables have to be defined above this point, since the constexpr descriptor names them.
constexpr Descriptor_Row shape_blend_descriptor{
    .label = "Shape: Blend",
    // Slots of the node type's own: get_parameters.
    .vtable = {.init = default_init, .delete_ = default_delete, .get_parameters = node_shape_blend_get_parameters},
    .description = "This node blends multiple shapes in one shape.",
    .tabs = {},
    .inputs = shape_blend_inputs,
    .outputs = shape_blend_outputs,
    .parameters = shape_blend_parameters,
    .max_instances = 0,
    .toggleable = true,
};

} // namespace

Node_Info shape_blend_info() {
    return make_node_info(shape_blend_descriptor);
}

// [SECTION] Shape: Modifier

namespace {

// One source shape only, as Singleton demands; several shapes have to be merged before they reach
// a modifier.
constexpr Pin_Row shape_modifier_inputs[] = {
    {"Shape", "Source shape before modification.", Singleton, shape_node_types},
};

// Carries the same peer list as the source shapes, so a modifier can be put between a shape and
// its consumer without changing which node kinds the output may reach.
constexpr Pin_Row shape_modifier_outputs[] = {
    {"Shape", "Shape after modification.", Any_Links, shape_consumer_node_types},
};

// The type chooses which of the later rows matter: by their texts, thickness serves Rounding,
// while frequency and amplitude describe the bumps of Golf ball. With the default type, changing
// frequency from 100 is therefore not expected to show. The \n escapes in the type's text are real
// line breaks, one line for each modifier, and a new modifier needs its own line there.
constexpr Parameter_Row shape_modifier_parameters[] = {
    {"shape_active", "Shape activity", flag(true), {0, 0}, Unbounded, "", 0, Overridable, // 0
     "The shape will be ignored if this is set to false."},
    {"type", "Type", enumerator(Modifier_Type::Rounding), {0, 0}, Unbounded, "", 0, Overridable, // 1
     "The modifier type.\nRounding : adds an extra thickness to a shape, making it rounder.\nGolf ball : adds regular bumps on the surface of the shape."},
    {"offset", "Offset", real(0), {-20, 20}, Unbounded, "", 0, Overridable, // 2
     "Offset to adjust the shape limits."},
    {"thickness", "Thickness", real(1), {0, 20}, Unbounded, "", 0, Overridable, // 3
     "Extra thickness added to the shape."},
    {"frequency", "Frequency", real(100), {0, 250}, Unbounded, "", 0, Overridable, // 4
     "Frequency of the bumps. Higher values mean more bumps."},
    {"amplitude", "Amplitude", real(0.5), {-10, 10}, Unbounded, "", 0, Overridable, // 5
     "Amplitude/size of the bumps."},
};

// Follows the blend descriptor with a single input. The get_parameters slot must point to the
// function that belongs to this parameter table, because the compiler would accept the accessor of
// another shape just as readily.
constexpr Descriptor_Row shape_modifier_descriptor{
    .label = "Shape: Modifier",
    // Slots of the node type's own: get_parameters.
    .vtable = {.init = default_init, .delete_ = default_delete, .get_parameters = node_shape_modifier_get_parameters},
    .description = "This node allows modification of a shape.",
    .tabs = {},
    .inputs = shape_modifier_inputs,
    .outputs = shape_modifier_outputs,
    .parameters = shape_modifier_parameters,
    .max_instances = 0,
    .toggleable = true,
};

} // namespace

Node_Info shape_modifier_info() {
    return make_node_info(shape_modifier_descriptor);
}

} // namespace graph
