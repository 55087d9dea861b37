// The descriptors of the force nodes.
//
// Generated from the node-type tables. Parameter rows are in descriptor order, so
// a row's position is its parameter index (the comment); the columns are name,
// label, default, bounds, bounds mode, unit, power, flags, then the description on
// a line of its own. Texts are exactly what the user sees; reals are written in the
// shortest decimal form of their 64-bit value. Registry completion fills field
// positions, empty labels, zero powers, colour bounds and empty slots.
//
// [SECTION] Force: Vector Field
// [SECTION] Force: Line
// [SECTION] Force: Toroidal
// [SECTION] Force: Point
// [SECTION] Force: Vorticles
// [SECTION] Force: Noise

#include "graph/descriptor_rows.h"
#include "graph/node_force_line.h"
#include "graph/node_force_noise.h"
#include "graph/node_force_point.h"
#include "graph/node_force_toroidal.h"
#include "graph/node_force_vector_field.h"
#include "graph/node_force_vorticles.h"
#include "graph/registry_nodes.h"

namespace graph {

namespace {
using enum Parameter_Bounds_Mode;
using enum Row_Flags;
using enum Pin_Links;
} // namespace

// [SECTION] Force: Vector Field

namespace {

// All six force nodes use this one list for their output pin, so adding or removing a kind changes
// what every force may link to. It can be declared once because the unnamed namespaces of a source
// file are all the same namespace, and it must stay above the first pin table that uses it.
constexpr Node_Kind emitter_simulation_node_types[] = {Node_Kind::Emitter, Node_Kind::Simulation};

// "Asset" and "Info" appear on no other force node. "Chaos" and "Masking" match two groups of rows
// below, the chaos_ rows and the weighting_ rows, but the rows themselves do not record which tab
// they belong to.
constexpr const char* force_vector_field_tabs[] = {"Asset", "Chaos", "Masking", "Info"};

// The pin has the same name, link rule and node kinds as the other force outputs; only its
// description differs, speaking of vector field data instead of force data.
constexpr Pin_Row force_vector_field_outputs[] = {
    {"Force", "Represents vector field data.", Any_Links, emitter_simulation_node_types},
};

// Filename and the three "Internal" rows, 11 to 13, are Static while the rest are Overridable.
// Because filename takes index 4, force_active sits at 5 here and not at 4 as in the line,
// toroidal and point tables. Size and position describe a box by its extent and centre, so the
// defaults of 10 m and 0 span -5 m to 5 m on each axis. The weighting defaults are 0 for velocity,
// temperature and smoke and 100 for the constant, so amplification starts out independent of the
// simulation state. The chaos seed is a real starting at 1, unlike the integer seeds of the
// vorticles and noise nodes.
constexpr Parameter_Row force_vector_field_parameters[] = {
    {"chaos_scale", "Chaos scale", real(0.75), {0, 10}, Unbounded, "", 0, Overridable, // 0
     "Size of the force chaos. Higher values means less details, more global variations."},
    {"chaos_speed", "Chaos anim speed", real(3), {0, 10}, Unbounded, "", 0, Overridable, // 1
     "Animation speed of the chaos. Higher values will change the noise more often."},
    {"chaos_intensity", "Chaos intensity", real(0), {0, 250}, Unbounded, "%", 0, Overridable, // 2
     "Intensity of the chaos, higher value means more randomness."},
    {"chaos_seed", "Chaos seed", real(1), {1, 10000}, Unbounded, "", 0, Overridable, // 3
     "Seed used to generate the chaos."},
    {"filename", "Filename", text(""), {0, 0}, Unbounded, "", 0, Static, // 4
     "File name of the force vector field"},
    {"force_active", "Force activity", flag(true), {0, 0}, Unbounded, "", 0, Overridable, // 5
     "The force will be ignored if this is set to false."},
    {"strength", "Strength", real(1), {-10, 10}, Unbounded, "", 0, Overridable, // 6
     "The magnitude of the vector field relative to the original vector magnitude.\nA value larger than 1.0 will increase the magnitude.\nA negative value will flip the direction."},
    {"size", "Size", real3(10, 10, 10), {0, 100}, Unbounded, "m", 0, Overridable, // 7
     "The size of the vector field bounding box in simulation space.\n\nNote that the original bounds are ignored."},
    {"position", "Position", real3(0, 0, 0), {-50, 50}, Unbounded, "m", 0, Overridable, // 8
     "The position of the center of the vector field bounding box in simulation space.\n\nNote that the original bounds are ignored."},
    {"rotation", "Rotation", real3(0, 0, 0), {-360, 360}, Unbounded, "°", 0, Overridable, // 9
     "The rotation of the vector field, in degrees, along the X, Y and Z axes, respectively."},
    {"scale", "Scale", real(1), {0, 5}, Unbounded, "", 0, Overridable, // 10
     "The relative scale of the vector field force."},
    {"num", "Internal Num", integer3(1, 1, 1), {0, 1000}, Unbounded, "", 0, Static, // 11
     ""},
    {"min_bounds", "Internal min_bounds", real3(0, 0, 0), {-1000, 1000}, Unbounded, "", 0, Static, // 12
     ""},
    {"max_bounds", "Internal max_bounds", real3(0, 0, 0), {-1000, 1000}, Unbounded, "", 0, Static, // 13
     ""},
    {"weighting_velocity", "Velocity mask", real(0), {-100, 100}, Unbounded, "%", 0, Overridable, // 14
     "Influence of velocity on force amplification. Larger velocities will generate more force."},
    {"weighting_temperature", "Temperature mask", real(0), {-100, 100}, Unbounded, "%", 0, Overridable, // 15
     "Influence of temperature on force amplification. Higher temperatures will generate more force."},
    {"weighting_smoke", "Smoke mask", real(0), {-100, 100}, Unbounded, "%", 0, Overridable, // 16
     "Influence of smoke density on force amplification. Denser smoke will generate more force."},
    {"weighting_constant", "Constant mask", real(100), {-100, 100}, Unbounded, "%", 0, Overridable, // 17
     "Base value of force amplification (independent of velocity, temperature and smoke density)."},
};

// Among the force nodes, this is the one with its own delete function and its own metadata reader
// and writer; the others use default_delete and name no metadata slots. The two metadata functions
// should be changed as a pair, since one reads what belongs to this node type and the other writes
// it. Initialisation still goes through the shared default_init. It is also one of two force
// descriptors with max_instances 1, the other being the vorticles.
constexpr Descriptor_Row force_vector_field_descriptor{
    .label = "Force: Vector Field",
    // Slots of the node type's own: delete, get_parameters, read_metadata, write_metadata.
    .vtable = {.init = default_init,
               .delete_ = node_force_vector_field_delete,
               .get_parameters = node_force_vector_field_get_parameters,
               .read_metadata = node_force_vector_field_read_metadata,
               .write_metadata = node_force_vector_field_write_metadata},
    .description = "This node represents a force vector field.",
    .tabs = force_vector_field_tabs,
    .inputs = {},
    .outputs = force_vector_field_outputs,
    .parameters = force_vector_field_parameters,
    .max_instances = 1,
    .toggleable = true,
};

} // namespace

// The descriptor is a compile-time constant and stays unchanged by the call, so the caller gets a
// separate Node_Info each time.
Node_Info force_vector_field_info() {
    return make_node_info(force_vector_field_descriptor);
}

// [SECTION] Force: Line

namespace {

// The toroidal and point nodes repeat these three names in arrays of their own. A rename meant for
// all three nodes has to be made in each array.
constexpr const char* force_line_tabs[] = {"General", "Chaos", "Masking"};

// Any_Links and the shared kind list let the same force output serve both emitters and
// simulations. The empty .inputs of the descriptor means that the row declares this as the node's
// one pin.
constexpr Pin_Row force_line_outputs[] = {
    {"Force", "Represents force data.", Any_Links, emitter_simulation_node_types},
};

// Rows 0 to 16 have the same names and order as those of the toroidal table, and just one value
// differs: push_strength starts at 1 here and at 0 there. A new line force therefore pushes along
// its line without twisting or repelling. The segment rows 17 and 18 move the weighting group to
// 19 to 22. By its description, segment_length matters only once use_segment is true, as the line
// is infinite otherwise. Falloff starts as None, and falloff_percent at 100 keeps the full force
// beyond the distance; a value of 25 would leave a quarter of it there.
constexpr Parameter_Row force_line_parameters[] = {
    {"chaos_scale", "Chaos scale", real(0.75), {0, 10}, Unbounded, "", 0, Overridable, // 0
     "Size of the force chaos. Higher values means less details, more global variations."},
    {"chaos_speed", "Chaos anim speed", real(3), {0, 10}, Unbounded, "", 0, Overridable, // 1
     "Animation speed of the chaos. Higher values will change the noise more often."},
    {"chaos_intensity", "Chaos intensity", real(0), {0, 250}, Unbounded, "%", 0, Overridable, // 2
     "Intensity of the chaos, higher value means more randomness."},
    {"chaos_seed", "Chaos seed", real(1), {1, 10000}, Unbounded, "", 0, Overridable, // 3
     "Seed used to generate the chaos."},
    {"force_active", "Force activity", flag(true), {0, 0}, Unbounded, "", 0, Overridable, // 4
     "The force will be ignored if this is set to false."},
    {"position", "Position", real3(0, 0, 0), {-10, 10}, Unbounded, "m", 0, Overridable, // 5
     "The position of this line force. "},
    {"rotation", "Rotation", real3(0, 0, 0), {-360, 360}, Unbounded, "°", 0, Overridable, // 6
     "The rotation of the line force in degrees along the X, Y and Z axes.\nDetermines the direction of the force."},
    {"push_strength", "Push Strength", real(1), {-2, 2}, Unbounded, "", 0, Overridable, // 7
     "How strongly to push along the line.\nNegative values will reverse the direction."},
    {"twist_strength", "Twist Strength", real(0), {-2, 2}, Unbounded, "", 0, Overridable, // 8
     "How strongly to twist around the line.\nPositive values will twist counter-clockwise.\nNegative values will twist clockwise."},
    {"repel_strength", "Repel Strength", real(0), {-2, 2}, Unbounded, "", 0, Overridable, // 9
     "How strongly to repel away from or attract towards the line.\nPositive values will push away from the line.\nNegative values will pull towards the line."},
    {"divergence_rate", "Additional pressure rate", real(0), {-100, 100}, Unbounded, "%/s", 0, Overridable, // 10
     "Additional pressure rate. Positive value will explode, negative value will implode."},
    {"falloff_type", "Falloff", enumerator(Falloff_Type::None), {0, 0}, Unbounded, "", 0, Overridable, // 11
     "Force falloff shape."},
    {"falloff_inverse", "Inverse falloff", flag(false), {0, 0}, Unbounded, "", 0, Overridable, // 12
     "If true, the force will be reduced as you come near the emitter."},
    {"falloff_percent", "Falloff percent", real(100), {0, 100}, Unbounded, "%", 0, Overridable, // 13
     "What remains of the force when you are above the given distance."},
    {"falloff_distance", "Falloff distance", real(5), {0, 25}, Unbounded, "m", 0, Overridable, // 14
     "Distance of the falloff in meters."},
    {"falloff_start", "Falloff inner bound", real(0), {0, 25}, Unbounded, "m", 0, Overridable, // 15
     "Distance from the emitter (in meters) where the forces are maximal."},
    {"falloff_exponent", "Falloff exponent", real(2.5), {0.025, 10}, Unbounded, "", 0, Overridable, // 16
     "Ramp exponent of the falloff, higher values means a quicker force extinction"},
    {"use_segment", "Use segment", flag(false), {0, 0}, Unbounded, "", 0, Overridable, // 17
     "If true, the force will be limited to a segment and not an infinite line."},
    {"segment_length", "Segment length", real(5), {0, 25}, Unbounded, "m", 0, Overridable, // 18
     "Length of the line segment."},
    {"weighting_velocity", "Velocity mask", real(0), {-100, 100}, Unbounded, "%", 0, Overridable, // 19
     "Influence of velocity on force amplification. Larger velocities will generate more force."},
    {"weighting_temperature", "Temperature mask", real(0), {-100, 100}, Unbounded, "%", 0, Overridable, // 20
     "Influence of temperature on force amplification. Higher temperatures will generate more force."},
    {"weighting_smoke", "Smoke mask", real(0), {-100, 100}, Unbounded, "%", 0, Overridable, // 21
     "Influence of smoke density on force amplification. Denser smoke will generate more force."},
    {"weighting_constant", "Constant mask", real(100), {-100, 100}, Unbounded, "%", 0, Overridable, // 22
     "Base value of force amplification (independent of velocity, temperature and smoke density)."},
};

// The slot get_parameters is the one place where this node type differs in behaviour from the
// defaults; init and delete_ name the shared functions outright and the remaining slots are left
// empty. A line force that came to own a resource would need its own delete_ here, as the vector
// field node has. The value of max_instances is 0, as for the toroidal, point and noise nodes.
constexpr Descriptor_Row force_line_descriptor{
    .label = "Force: Line",
    // Slots of the node type's own: get_parameters.
    .vtable = {.init = default_init, .delete_ = default_delete, .get_parameters = node_force_line_get_parameters},
    .description = "This node represents a line force field.",
    .tabs = force_line_tabs,
    .inputs = {},
    .outputs = force_line_outputs,
    .parameters = force_line_parameters,
    .max_instances = 0,
    .toggleable = true,
};

} // namespace

// The line, toroidal and point nodes have near-identical tables, so the descriptor passed here is
// what decides which get_parameters function the node type receives.
Node_Info force_line_info() {
    return make_node_info(force_line_descriptor);
}

// [SECTION] Force: Toroidal

namespace {

// The order and spelling equal those of the line node, in keeping with the parameter rows, of
// which the first seventeen have the same names in both.
constexpr const char* force_toroidal_tabs[] = {"General", "Chaos", "Masking"};

// The row repeats the pin of the line force word for word. It is a table of its own, so this
// node's pin can change without touching the line node, while the node kinds remain shared.
constexpr Pin_Row force_toroidal_outputs[] = {
    {"Force", "Represents force data.", Any_Links, emitter_simulation_node_types},
};

// Push, twist, repel and the pressure rate all start at 0, so a new toroidal force has no strength
// in any direction until one of them is set, unlike the line force with its push of 1. The single
// radius row at 17 replaces the two segment rows of the line table, which puts the weighting group
// at 18 to 21, one lower than there. Reading it with the line's indices would take the temperature
// mask at 19 for the velocity mask. The descriptions of rows 5 to 9 are worded as for the line
// force, and users see them as written.
constexpr Parameter_Row force_toroidal_parameters[] = {
    {"chaos_scale", "Chaos scale", real(0.75), {0, 10}, Unbounded, "", 0, Overridable, // 0
     "Size of the force chaos. Higher values means less details, more global variations."},
    {"chaos_speed", "Chaos anim speed", real(3), {0, 10}, Unbounded, "", 0, Overridable, // 1
     "Animation speed of the chaos. Higher values will change the noise more often."},
    {"chaos_intensity", "Chaos intensity", real(0), {0, 250}, Unbounded, "%", 0, Overridable, // 2
     "Intensity of the chaos, higher value means more randomness."},
    {"chaos_seed", "Chaos seed", real(1), {1, 10000}, Unbounded, "", 0, Overridable, // 3
     "Seed used to generate the chaos."},
    {"force_active", "Force activity", flag(true), {0, 0}, Unbounded, "", 0, Overridable, // 4
     "The force will be ignored if this is set to false."},
    {"position", "Position", real3(0, 0, 0), {-10, 10}, Unbounded, "m", 0, Overridable, // 5
     "The position of this line force. "},
    {"rotation", "Rotation", real3(0, 0, 0), {-360, 360}, Unbounded, "°", 0, Overridable, // 6
     "The rotation of the line force in degrees along the X, Y and Z axes.\nDetermines the direction of the force."},
    {"push_strength", "Push Strength", real(0), {-2, 2}, Unbounded, "", 0, Overridable, // 7
     "How strongly to push along the line.\nNegative values will reverse the direction."},
    {"twist_strength", "Twist Strength", real(0), {-2, 2}, Unbounded, "", 0, Overridable, // 8
     "How strongly to twist around the line.\nPositive values will twist counter-clockwise.\nNegative values will twist clockwise."},
    {"repel_strength", "Repel Strength", real(0), {-2, 2}, Unbounded, "", 0, Overridable, // 9
     "How strongly to repel away from or attract towards the line.\nPositive values will push away from the line.\nNegative values will pull towards the line."},
    {"divergence_rate", "Additional pressure rate", real(0), {-100, 100}, Unbounded, "%/s", 0, Overridable, // 10
     "Additional pressure rate. Positive value will explode, negative value will implode."},
    {"falloff_type", "Falloff", enumerator(Falloff_Type::None), {0, 0}, Unbounded, "", 0, Overridable, // 11
     "Force falloff shape."},
    {"falloff_inverse", "Inverse falloff", flag(false), {0, 0}, Unbounded, "", 0, Overridable, // 12
     "If true, the force will be reduced as you come near the emitter."},
    {"falloff_percent", "Falloff percent", real(100), {0, 100}, Unbounded, "%", 0, Overridable, // 13
     "What remains of the force when you are above the given distance."},
    {"falloff_distance", "Falloff distance", real(5), {0, 25}, Unbounded, "m", 0, Overridable, // 14
     "Distance of the falloff in meters."},
    {"falloff_start", "Falloff inner bound", real(0), {0, 25}, Unbounded, "m", 0, Overridable, // 15
     "Distance from the emitter (in meters) where the forces are maximal."},
    {"falloff_exponent", "Falloff exponent", real(2.5), {0.025, 10}, Unbounded, "", 0, Overridable, // 16
     "Ramp exponent of the falloff, higher values means a quicker force extinction"},
    {"radius", "Radius", real(5), {0, 25}, Unbounded, "m", 0, Overridable, // 17
     "Radius of the torus."},
    {"weighting_velocity", "Velocity mask", real(0), {-100, 100}, Unbounded, "%", 0, Overridable, // 18
     "Influence of velocity on force amplification. Larger velocities will generate more force."},
    {"weighting_temperature", "Temperature mask", real(0), {-100, 100}, Unbounded, "%", 0, Overridable, // 19
     "Influence of temperature on force amplification. Higher temperatures will generate more force."},
    {"weighting_smoke", "Smoke mask", real(0), {-100, 100}, Unbounded, "%", 0, Overridable, // 20
     "Influence of smoke density on force amplification. Denser smoke will generate more force."},
    {"weighting_constant", "Constant mask", real(100), {-100, 100}, Unbounded, "%", 0, Overridable, // 21
     "Base value of force amplification (independent of velocity, temperature and smoke density)."},
};

// Apart from the label, texts and tables, this row differs from the line descriptor only in
// get_parameters. That function has to agree with the table named in .parameters, because radius
// at 17 stands where the line table has use_segment, a value of another type.
constexpr Descriptor_Row force_toroidal_descriptor{
    .label = "Force: Toroidal",
    // Slots of the node type's own: get_parameters.
    .vtable = {.init = default_init, .delete_ = default_delete, .get_parameters = node_force_toroidal_get_parameters},
    .description = "This node represents a toroidal force field.",
    .tabs = force_toroidal_tabs,
    .inputs = {},
    .outputs = force_toroidal_outputs,
    .parameters = force_toroidal_parameters,
    .max_instances = 0,
    .toggleable = true,
};

} // namespace

// The matching get_parameters function and parameter table travel together in the one descriptor,
// so the caller cannot pair the toroidal function with another node's rows.
Node_Info force_toroidal_info() {
    return make_node_info(force_toroidal_descriptor);
}

// [SECTION] Force: Point

namespace {

// "Chaos" and "Masking" again match row groups of the table below; the rows left for "General" are
// fewer than in the line node, since a point has no direction.
constexpr const char* force_point_tabs[] = {"General", "Chaos", "Masking"};

// As with the other forces, only an output is declared, so the pin tables give this node nothing
// to receive from upstream.
constexpr Pin_Row force_point_outputs[] = {
    {"Force", "Represents force data.", Any_Links, emitter_simulation_node_types},
};

// A point has no axis, so there are no rotation, push or twist rows. From repel_strength on, the
// shared rows therefore sit three places lower than in the line table: repel is 6 instead of 9 and
// falloff_type 8 instead of 11. The weighting group lands on 14 to 17, the same indices as in the
// vector field table, though the rows before it differ. Repel and pressure both start at 0, so a
// new point force does nothing until one is changed; a positive repel pushes outwards and a
// negative one pulls in. The falloff defaults place the ramp between 0 m and 5 m from the centre.
constexpr Parameter_Row force_point_parameters[] = {
    {"chaos_scale", "Chaos scale", real(0.75), {0, 10}, Unbounded, "", 0, Overridable, // 0
     "Size of the force chaos. Higher values means less details, more global variations."},
    {"chaos_speed", "Chaos anim speed", real(3), {0, 10}, Unbounded, "", 0, Overridable, // 1
     "Animation speed of the chaos. Higher values will change the noise more often."},
    {"chaos_intensity", "Chaos intensity", real(0), {0, 250}, Unbounded, "%", 0, Overridable, // 2
     "Intensity of the chaos, higher value means more randomness."},
    {"chaos_seed", "Chaos seed", real(1), {1, 10000}, Unbounded, "", 0, Overridable, // 3
     "Seed used to generate the chaos."},
    {"force_active", "Force activity", flag(true), {0, 0}, Unbounded, "", 0, Overridable, // 4
     "The force will be ignored if this is set to false."},
    {"position", "Position", real3(0, 0, 0), {-10, 10}, Unbounded, "m", 0, Overridable, // 5
     "The position of this point force."},
    {"repel_strength", "Repel Strength", real(0), {-2, 2}, Unbounded, "", 0, Overridable, // 6
     "How strongly to repel away from or attract towards the point.\nPositive values will push away from the point.\nNegative values will pull towards the point."},
    {"divergence_rate", "Additional pressure rate", real(0), {-100, 100}, Unbounded, "%/s", 0, Overridable, // 7
     "Additional pressure rate. Positive value will explode, negative value will implode."},
    {"falloff_type", "Falloff", enumerator(Falloff_Type::None), {0, 0}, Unbounded, "", 0, Overridable, // 8
     "Force falloff shape."},
    {"falloff_inverse", "Inverse falloff", flag(false), {0, 0}, Unbounded, "", 0, Overridable, // 9
     "If true, the force will be reduced as you come near the emitter."},
    {"falloff_percent", "Falloff percent", real(100), {0, 100}, Unbounded, "%", 0, Overridable, // 10
     "What remains of the force when you are above the given distance."},
    {"falloff_distance", "Falloff distance", real(5), {0, 25}, Unbounded, "m", 0, Overridable, // 11
     "Distance of the falloff in meters."},
    {"falloff_start", "Falloff inner bound", real(0), {0, 25}, Unbounded, "m", 0, Overridable, // 12
     "Distance from the emitter (in meters) where the forces are maximal."},
    {"falloff_exponent", "Falloff exponent", real(2.5), {0.025, 10}, Unbounded, "", 0, Overridable, // 13
     "Ramp exponent of the falloff, higher values means a quicker force extinction"},
    {"weighting_velocity", "Velocity mask", real(0), {-100, 100}, Unbounded, "%", 0, Overridable, // 14
     "Influence of velocity on force amplification. Larger velocities will generate more force."},
    {"weighting_temperature", "Temperature mask", real(0), {-100, 100}, Unbounded, "%", 0, Overridable, // 15
     "Influence of temperature on force amplification. Higher temperatures will generate more force."},
    {"weighting_smoke", "Smoke mask", real(0), {-100, 100}, Unbounded, "%", 0, Overridable, // 16
     "Influence of smoke density on force amplification. Denser smoke will generate more force."},
    {"weighting_constant", "Constant mask", real(100), {-100, 100}, Unbounded, "%", 0, Overridable, // 17
     "Base value of force amplification (independent of velocity, temperature and smoke density)."},
};

// The node keeps to the shared init and delete functions, so it sets up and frees nothing of its
// own through these slots. Toggleable is true here as in each force descriptor, whereas both
// export descriptors set it to false. Every force node except the vorticles also has a
// force_active parameter, which is separate from this field.
constexpr Descriptor_Row force_point_descriptor{
    .label = "Force: Point",
    // Slots of the node type's own: get_parameters.
    .vtable = {.init = default_init, .delete_ = default_delete, .get_parameters = node_force_point_get_parameters},
    .description = "This node represents a point force field.",
    .tabs = force_point_tabs,
    .inputs = {},
    .outputs = force_point_outputs,
    .parameters = force_point_parameters,
    .max_instances = 0,
    .toggleable = true,
};

} // namespace

// Inserting a row in the table changes what this function hands to the registry, and the indices
// used by the point force code have to follow in the same change.
Node_Info force_point_info() {
    return make_node_info(force_point_descriptor);
}

// [SECTION] Force: Vorticles

namespace {

// There is no "Chaos" or "Masking" tab because the table below has neither chaos nor weighting
// rows. Six tabs split up what is the longest parameter list of the force nodes.
constexpr const char* force_vorticles_tabs[] = {"Main", "Position", "Orientation", "Life", "Force", "Size"};

// Vorticles leave the node through the same kind of "Force" pin as the other forces, so a consumer
// cannot tell them apart by the pin row alone.
constexpr Pin_Row force_vorticles_outputs[] = {
    {"Force", "Represents force data.", Any_Links, emitter_simulation_node_types},
};

// Minimum and maximum are separate rows with separate ranges, at 6 and 7, 9 and 10, 11 and 12, and
// 13 and 14; nothing in the table ties them, so defaults must keep the order by hand. Row 33
// chooses how values spread between them. Row 17 picks the spawn shape, and rows 18 to 24 hold
// sizes for the different shapes. Two of those are labelled "Radius", so only the names tell
// sphere (19) from spiral (21). Radii of the vorticles are in voxels but shapes are in metres: at
// 0.1 m per voxel, the default 10 to 15 voxels make 1 to 1.5 m.
constexpr Parameter_Row force_vorticles_parameters[] = {
    {"vorticles_active", "Use vorticles", flag(true), {0, 0}, Unbounded, "", 0, Overridable, // 0
     "Activate vorticles in the simulation."},
    {"vorticles_view", "View vorticles", flag(true), {0, 0}, Unbounded, "", 0, Overridable, // 1
     "View vorticles when node is selected."},
    {"position", "Position", real3(0, 0, 0), {-10, 10}, Unbounded, "m", 0, Overridable, // 2
     "The position of this vorticles force. "},
    {"rotation", "Rotation", real3(0, 0, 0), {-360, 360}, Unbounded, "°", 0, Overridable, // 3
     "The rotation of the vorticles force in degrees along the X, Y and Z axes"},
    {"vorticles_seed", "Vorticles seed", integer(0), {0, 10000}, Bound_Lower, "", 0, Overridable, // 4
     "Seed used for the random generation in the vorticles"},
    {"vorticles_count", "Vorticles count", integer(50), {1, 512}, Bound_Lower, "", 0, Overridable, // 5
     "Current vorticles count."},
    {"vorticles_min_size", "Vorticles min radius", real(10), {1, 100}, Bound_Lower, "voxels", 0, Overridable, // 6
     "Vorticles minimal radius."},
    {"vorticles_max_size", "Vorticles max radius", real(15), {1, 100}, Bound_Lower, "voxels", 0, Overridable, // 7
     "Vorticles maximal radius."},
    {"vorticles_ramp", "Attenuation ramp", real(1), {0.1, 10}, Unbounded, "", 0, Overridable, // 8
     "Vorticles attenuation ramp."},
    {"vorticles_min_velocity", "Min velocity", real(1), {0, 5}, Unbounded, "", 0, Overridable, // 9
     "Vorticles min velocity."},
    {"vorticles_max_velocity", "Max velocity", real(2), {0, 5}, Unbounded, "", 0, Overridable, // 10
     "Vorticles max velocity."},
    {"vorticles_min_push_velocity", "Min push velocity", real(0), {-5, 5}, Unbounded, "", 0, Overridable, // 11
     "Vorticles min push velocity."},
    {"vorticles_max_push_velocity", "Max push velocity", real(0), {-5, 5}, Unbounded, "", 0, Overridable, // 12
     "Vorticles max push velocity."},
    {"vorticles_min_life", "Min life", real(1), {0, 10}, Bound_Lower, "s", 0, Overridable, // 13
     "Vorticles minimal lifetime."},
    {"vorticles_max_life", "Max life", real(2), {0, 10}, Bound_Lower, "s", 0, Overridable, // 14
     "Vorticles maximal lifetime."},
    {"vorticles_advection", "Advection intensity", real(50), {0, 100}, Unbounded, "%", 0, Overridable, // 15
     "Will the vorticles move along the simulation."},
    {"vorticles_damping", "Orientation damping", real(50), {0, 100}, Bounded, "%", 0, Overridable, // 16
     "Smoothen the orientation changes of the vorticles."},
    {"vorticles_spawn_position_type", "Position spawn shape", enumerator(Vorticles_Position_Type::FillVolume), {0, 0}, Unbounded, "", 0, Overridable, // 17
     "Spawn shape of vorticles."},
    {"vorticles_box_size", "Size", real3(5, 5, 5), {0, 50}, Bound_Lower, "m", 0, Overridable, // 18
     "Size of the box containing the vorticles."},
    {"vorticles_sphere_radius", "Radius", real(2.5), {0, 25}, Bound_Lower, "m", 0, Overridable, // 19
     "Radius of the sphere containing the vorticles."},
    {"vorticles_line_length", "Length", real(5), {0, 50}, Bound_Lower, "m", 0, Overridable, // 20
     "Length of the line on which are the vorticles."},
    {"vorticles_spiral_radius", "Radius", real(2.5), {0, 25}, Bound_Lower, "m", 0, Overridable, // 21
     "Radius of the circle on which are the vorticles."},
    {"vorticles_spiral_revolutions", "Revolutions", real(1), {0, 5}, Unbounded, "", 0, Overridable, // 22
     "Number of full revolutions done in the spiral."},
    {"vorticles_spiral_height", "Height", real(0), {0, 25}, Unbounded, "m", 0, Overridable, // 23
     "Height of the spiral."},
    {"vorticles_spiral_pinching", "Pinching", real(0), {0, 100}, Unbounded, "%", 0, Overridable, // 24
     "Pinching of the spiral."},
    {"vorticles_surface", "Spawn on surface", flag(false), {0, 0}, Unbounded, "", 0, Overridable, // 25
     "Spawn vorticles on the surface of the shape."},
    {"vorticles_spawn_rotation_type", "Orientation spawn type", enumerator(Vorticles_Orientation_Type::Constant), {0, 0}, Unbounded, "", 0, Overridable, // 26
     "Orientation of the spawned vorticles."},
    {"vorticles_orientation_const", "Orientation", real3(0, 0, 1), {-1, 1}, Unbounded, "", 0, Overridable, // 27
     "Constant orientation of the vorticles."},
    {"vorticles_spawn_rotation_axis", "Orientation axis", enumerator(Vorticles_Orientation_Axis::Primary), {0, 0}, Unbounded, "", 0, Overridable, // 28
     "Axis used on the vorticles."},
    {"vorticles_invert_rotation_axis", "Invert direction", flag(false), {0, 0}, Unbounded, "", 0, Overridable, // 29
     "Invert direction of vorticles."},
    {"vorticles_randomize_rotation_axis", "Randomize direction", flag(false), {0, 0}, Unbounded, "", 0, Overridable, // 30
     "Randomize direction of vorticles."},
    {"vorticles_randomize_position", "Randomize position", real3(0, 0, 0), {0, 50}, Unbounded, "m", 0, Overridable, // 31
     "Randomization of the position."},
    {"vorticles_randomize_orientation", "Randomize orientation", real(0), {0, 100}, Unbounded, "%", 0, Overridable, // 32
     "Randomization of the orientation."},
    {"vorticles_size_spreading", "Min max usage", enumerator(Vorticles_Min_Max_Use::Random), {0, 0}, Unbounded, "", 0, Overridable, // 33
     "How to spread values in the min-max range."},
};

// With max_instances at 1, this descriptor shares its limit with the vector field node and not
// with the other forces. Activity is governed by vorticles_active at index 0, as there is no
// force_active row, so code that looks up force_active by name on every force node has to treat
// this one separately. Only get_parameters is specific to the node type.
constexpr Descriptor_Row force_vorticles_descriptor{
    .label = "Force: Vorticles",
    // Slots of the node type's own: get_parameters.
    .vtable = {.init = default_init, .delete_ = default_delete, .get_parameters = node_force_vorticles_get_parameters},
    .description = "This node represents vorticles.",
    .tabs = force_vorticles_tabs,
    .inputs = {},
    .outputs = force_vorticles_outputs,
    .parameters = force_vorticles_parameters,
    .max_instances = 1,
    .toggleable = true,
};

} // namespace

// All 34 rows pass through here in one descriptor, so the vorticles code and this table must agree
// on the order of the whole list, including rows for shapes that are not selected.
Node_Info force_vorticles_info() {
    return make_node_info(force_vorticles_descriptor);
}

// [SECTION] Force: Noise

namespace {

// The "Chaos" tab of the line, toroidal and point nodes is missing, in step with the table below,
// which has no chaos rows; the noise settings are the node's own. "Masking" stays because the four
// weighting rows do.
constexpr const char* force_noise_tabs[] = {"General", "Masking"};

// The pin matches those of the line, toroidal, point and vorticles nodes, so swapping one of these
// forces for another needs no other kind of link.
constexpr Pin_Row force_noise_outputs[] = {
    {"Force", "Represents force data.", Any_Links, emitter_simulation_node_types},
};

// Each octave multiplies the frequency by lacunarity and the amplitude by gain. With the defaults
// of 2, 0.5 and 4, three octaves run at 1, 2 and 4 times the base frequency with amplitudes 4, 2
// and 1. As octaves starts at 1, lacunarity and gain have no effect until it is raised. Octaves is
// Bounded to 1 to 8, since each one adds cost; with a gain of 2 the eighth would reach an
// amplitude of 512. A larger scale gives lower frequency, the reverse of lacunarity. The weighting
// group is at 11 to 14 and force_active at 0, not at 4 or 5.
constexpr Parameter_Row force_noise_parameters[] = {
    {"force_active", "Force activity", flag(true), {0, 0}, Unbounded, "", 0, Overridable, // 0
     "The force will be ignored if this is set to false."},
    {"position", "Position", real3(0, 0, 0), {-50, 50}, Unbounded, "m", 0, Overridable, // 1
     "The relative position of the noise force.\nThis will pan the entire force field as a whole."},
    {"rotation", "Rotation", real3(0, 0, 0), {-360, 360}, Unbounded, "°", 0, Overridable, // 2
     "The relative orientation of the noise force.\nThis will rotate the entire force field as a whole."},
    {"scale", "Scale", real(8), {0, 100}, Unbounded, "", 0, Overridable, // 3
     "The relative scale of the noise force.\nA bigger scale makes lower frequency noise."},
    {"seed", "Seed", integer(0), {0, 1000}, Bound_Lower, "", 0, Overridable, // 4
     "The seed of generated noise."},
    {"octaves", "Octaves", integer(1), {1, 8}, Bounded, "", 0, Overridable, // 5
     "How many octaves to generate. Higher values will add more detail to the noise, but will be more expensive."},
    {"lacunarity", "Lacunarity", real(2), {0, 10}, Unbounded, "", 0, Overridable, // 6
     "The lucanarity determines how the frequency change for each octave.\nA lucanarity of 2.0 will double the frequency every octave."},
    {"gain", "Gain", real(0.5), {0, 2}, Unbounded, "", 0, Overridable, // 7
     "The gain determines how to amplitude change for each octave.\nA gain larger than 1.0 will amplify the noise every octave, while a value less than 1.0 will dampen it."},
    {"amplitude", "Amplitude", real(4), {0, 10}, Unbounded, "", 0, Overridable, // 8
     "The initial amplitude, or strength, of the noise."},
    {"bias", "Bias", real3(0, 0, 0), {-10, 10}, Bounded, "", 0, Overridable, // 9
     "The bias will shift the generated noise values."},
    {"animation_speed", "Animation speed", real(2), {-2, 2}, Unbounded, "", 0, Overridable, // 10
     "Animation speed determines how quickly the generated noise will change in time."},
    {"weighting_velocity", "Velocity mask", real(0), {-100, 100}, Unbounded, "%", 0, Overridable, // 11
     "Influence of velocity on force amplification. Larger velocities will generate more force."},
    {"weighting_temperature", "Temperature mask", real(0), {-100, 100}, Unbounded, "%", 0, Overridable, // 12
     "Influence of temperature on force amplification. Higher temperatures will generate more force."},
    {"weighting_smoke", "Smoke mask", real(0), {-100, 100}, Unbounded, "%", 0, Overridable, // 13
     "Influence of smoke density on force amplification. Denser smoke will generate more force."},
    {"weighting_constant", "Constant mask", real(100), {-100, 100}, Unbounded, "%", 0, Overridable, // 14
     "Base value of force amplification (independent of velocity, temperature and smoke density)."},
};

// The noise is described wholly by its parameters, with no file name among them, and the row
// accordingly uses default_init and default_delete and leaves the metadata slots empty. As in the
// other force descriptors, .inputs is empty and the single output table supplies the pin.
constexpr Descriptor_Row force_noise_descriptor{
    .label = "Force: Noise",
    // Slots of the node type's own: get_parameters.
    .vtable = {.init = default_init, .delete_ = default_delete, .get_parameters = node_force_noise_get_parameters},
    .description = "This node represents a noise force",
    .tabs = force_noise_tabs,
    .inputs = {},
    .outputs = force_noise_outputs,
    .parameters = force_noise_parameters,
    .max_instances = 0,
    .toggleable = true,
};

} // namespace

// As with the other forces, the registry needs only this function from the section. The tables
// stay private to the source file, so rows can be edited here without changing a declaration that
// other code depends on, as long as the noise code follows any change of index.
Node_Info force_noise_info() {
    return make_node_info(force_noise_descriptor);
}

} // namespace graph
