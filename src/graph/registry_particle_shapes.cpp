// The descriptors of the particle and burst shapes.
//
// Generated from the node-type tables. Parameter rows are in descriptor order, so
// a row's position is its parameter index (the comment); the columns are name,
// label, default, bounds, bounds mode, unit, power, flags, then the description on
// a line of its own. Texts are exactly what the user sees; reals are written in the
// shortest decimal form of their 64-bit value. Registry completion fills field
// positions, empty labels, zero powers, colour bounds and empty slots.
//
// [SECTION] Shape: Particles
// [SECTION] Shape: Burst

#include "graph/descriptor_rows.h"
#include "graph/node_shape_burst.h"
#include "graph/node_shape_particles.h"
#include "graph/registry_nodes.h"

namespace graph {

namespace {
using enum Parameter_Bounds_Mode;
using enum Row_Flags;
using enum Pin_Links;
} // namespace

// [SECTION] Shape: Particles

namespace {

// Tab titles in array order, so Main is at index 0 and Collisions at index 4; reordering them
// changes which index a title has. The parameter rows below have no tab column, so nothing in this
// table says which tab shows a given parameter, and renaming or moving a tab here does not move
// any row. The array and its string literals have static storage, which lets the constant
// descriptor further down refer to them for the whole run of the program.
constexpr const char* shape_particles_tabs[] = {"Main", "Emission", "Motion", "Shape", "Collisions"};

// Two output pins, told apart by position: index 0 is the shape made of the particles themselves,
// index 1 the shape made of their impacts. Both use the same link setting and the same list of
// consumer node types, so as far as these rows go, a node type that may take one may take the
// other. Parameters 46 to 50 are the ones whose texts concern impacts; of these, impact_decay and
// impact_scale describe the impact shape directly, by default lasting 0.1 s at a scale of 300
// percent.
constexpr Pin_Row shape_particles_outputs[] = {
    {"Shape", "Represents a primitive shape based on a particle system, used to construct emitter and collider shapes.", Any_Links, shape_consumer_node_types},
    {"Impact shape", "Represents a primitive shape based on the impacts of a particle system, used to construct emitter and collider shapes.", Any_Links, shape_consumer_node_types},
};

// Labels are not unique: "Min speed" names both row 23, a vector for the velocity range, and row
// 36, a single number, so tell rows apart by name or index. The {0, 0} on flags and enumerators is
// no limit, as flag(true) already lies outside it. Percentages are held as whole numbers, so 150
// means one and a half times. Four rows use Bound_Lower: spawn_rate, time_between_bursts,
// burst_size and seed; the others are Unbounded. At the defaults, continuous emission gives 5
// particles a second, one every 0.2 s, while multi burst gives 10 every second.
constexpr Parameter_Row shape_particles_parameters[] = {
    {"size_scale_life_interpolation", "Interpolation mode", enumerator(Curve_Interpolation::Linear), {0, 0}, Unbounded, "", 0, Overridable, // 0
     ""},
    {"advection_scale_life_interpolation", "Interpolation mode", enumerator(Curve_Interpolation::Linear), {0, 0}, Unbounded, "", 0, Overridable, // 1
     ""},
    {"tightness_scale_life_interpolation", "Interpolation mode", enumerator(Curve_Interpolation::Linear), {0, 0}, Unbounded, "", 0, Overridable, // 2
     ""},
    {"drag_scale_life_interpolation", "Interpolation mode", enumerator(Curve_Interpolation::Linear), {0, 0}, Unbounded, "", 0, Overridable, // 3
     ""},
    {"chaos_scale_life_interpolation", "Interpolation mode", enumerator(Curve_Interpolation::Linear), {0, 0}, Unbounded, "", 0, Overridable, // 4
     ""},
    {"size_scale_by_life", "Modulate size by life", flag(false), {0, 0}, Unbounded, "", 0, Overridable, // 5
     "Modulate the size of particles according to their life."},
    {"advection_scale_by_life", "Modulate advection by life", flag(false), {0, 0}, Unbounded, "", 0, Overridable, // 6
     "Modulate the advection intensity of particles according to their life."},
    {"tightness_scale_by_life", "Modulate tightness by life", flag(false), {0, 0}, Unbounded, "", 0, Overridable, // 7
     "Modulate the tightness intensity of particles according to their life."},
    {"drag_scale_by_life", "Modulate drag by life", flag(false), {0, 0}, Unbounded, "", 0, Overridable, // 8
     "Modulate the dragging of particles according to their life."},
    {"chaos_scale_by_life", "Modulate chaos by life", flag(false), {0, 0}, Unbounded, "", 0, Overridable, // 9
     "Modulate the chaotic mouvements of particles according to their life."},
    {"shape_active", "Shape activity", flag(true), {0, 0}, Unbounded, "", 0, Overridable, // 10
     "The shape will be ignored if this is set to false."},
    {"position", "Position", real3(0, 0, 0), {-50, 50}, Unbounded, "m", 0, Overridable, // 11
     "The local position of the mesh shape."},
    {"rotation", "Rotation", real3(0, 0, 0), {-360, 360}, Unbounded, "°", 0, Overridable, // 12
     "The local orientation of the mesh shape, in degrees per axis of rotation."},
    {"scale", "Scale", real(1), {0, 100}, Unbounded, "", 0, Overridable, // 13
     "None"},
    {"previous_position", "Prev Position", real3(0, 0, 4), {-50, 50}, Unbounded, "m", 0, Overridable, // 14
     "None"},
    {"previous_rotation", "Prev Rotation", real3(0, 0, 0), {-360, 360}, Unbounded, "°", 0, Overridable, // 15
     "None"},
    {"previous_scale", "Prev Scale", real(1), {0, 10}, Unbounded, "", 0, Overridable, // 16
     "None"},
    {"spawn_type", "Spawn type", enumerator(Particles_Spawn_Type::Single_Burst), {0, 0}, Unbounded, "", 0, Overridable, // 17
     "Single burst : need a toggle Off/On of the emission to start. Multi burst : restart the particle system at a given time interval. Continuous : continuously emit particles."},
    {"spawn_rate", "Spawn rate", real(5), {0, 50}, Bound_Lower, "", 0, Overridable, // 18
     "Emission rate in particles per second."},
    {"time_between_bursts", "Time between bursts", real(1), {0.01, 10}, Bound_Lower, "", 0, Overridable, // 19
     "Time between two consecutive bursts in multi burst mode."},
    {"burst_size", "Burst size", integer(10), {0, 64}, Bound_Lower, "", 0, Overridable, // 20
     "How many particles will be spawned per burst."},
    {"emission", "Emission", flag(true), {0, 0}, Unbounded, "", 0, Overridable, // 21
     "Triggering the emission in burst mode requires going from off to on."},
    {"seed", "Seed", integer(100), {0, 1000}, Bound_Lower, "", 0, Overridable, // 22
     "A unique seed will give a unique randomization of the particles."},
    {"min_speed", "Min speed", real3(-3, -3, 8), {-20, 20}, Unbounded, "m/s", 0, Overridable, // 23
     "Minimal speed of the particles."},
    {"max_speed", "Max speed", real3(3, 3, 12), {-20, 20}, Unbounded, "m/s", 0, Overridable, // 24
     "Maximal speed of the particles."},
    {"speed_scale", "Speed scale", real(1), {0, 10}, Unbounded, "", 0, Overridable, // 25
     "Speed scale multiplier."},
    {"capsules", "Render with capsules", flag(true), {0, 0}, Unbounded, "", 0, Overridable, // 26
     "Render particles with capsules to fill inbetweens."},
    {"capsules_stretching", "Capsules stretching", real(150), {100, 1000}, Unbounded, "%", 0, Overridable, // 27
     "Stretching of the capsule according to the velocity."},
    {"extreme_speed", "Extreme speed", flag(false), {0, 0}, Unbounded, "", 0, Overridable, // 28
     "Use extreme speeds only. If you consider the min and max speed as the limit of a cube, this will take values only on the surface of that cube, not the inside."},
    {"initial_speed_type", "Initial speed Type", enumerator(Particles_Initial_Speed_Type::Velocity_Range), {0, 0}, Unbounded, "", 0, Overridable, // 29
     "Initial speed randmization type. Range : speed between a min and a max value. Cone : randomly inside a cone in a direction and opening. From position : Velocity from the initial position of the particle."},
    {"initial_pos_type", "Initial position Type", enumerator(Particles_Initial_Position_Type::Center_Position), {0, 0}, Unbounded, "", 0, Overridable, // 30
     "Initial position randomization type."},
    {"pos_range", "Initial pos range", real3(1.5, 1.5, 1.5), {0, 5}, Unbounded, "", 0, Overridable, // 31
     "Initial position range."},
    {"pos_radius", "Initial pos radius", real(0.5), {0, 5}, Unbounded, "m", 0, Overridable, // 32
     "Initial position sphere radius."},
    {"pos_surface", "Position on surface", flag(false), {0, 0}, Unbounded, "", 0, Overridable, // 33
     "If on, initial position is only the surface of the shape, otherwise position is inside the shape."},
    {"cone_direction", "Cone direction", real3(0, 0, 1), {-1, 1}, Unbounded, "", 0, Overridable, // 34
     "Orientation of the cone."},
    {"cone_spread", "Cone spreading", real(45), {0, 180}, Unbounded, "", 0, Overridable, // 35
     "Opening of the cone."},
    {"emit_min", "Min speed", real(2), {0, 15}, Unbounded, "", 0, Overridable, // 36
     "Minimal speed of particles."},
    {"emit_max", "Max speed", real(5), {0, 15}, Unbounded, "", 0, Overridable, // 37
     "Maximal speed of particles."},
    {"size_range", "Size range", min_max_float(0.3, 0.6), {0, 1.5}, Unbounded, "m", 0, Overridable, // 38
     "Size range of particles."},
    {"life_range", "Life range", min_max_float(1.5, 3), {0, 5}, Unbounded, "s", 0, Overridable, // 39
     "Life range of particles."},
    {"dragging_pc_range", "Dragging range", min_max_float(0, 0), {0, 100}, Unbounded, "%", 0, Overridable, // 40
     "Drag of the of the particles. Higher values = more dragging."},
    {"chaos_range", "Chaos range", min_max_float(0, 0), {0, 100}, Unbounded, "m/s", 0, Overridable, // 41
     "The amount of added chaotic motion to the particles is randomly picked within this range. Higher values mean more chaotic motion."},
    {"force_pc", "Force injection", real(100), {-1000, 1000}, Unbounded, "%", 0, Overridable, // 42
     "Percentage of particles velocity injection in simulation. This value works together like a multiplier with the *Velocity transfer* parameter in the *Forces* tab in the *Emitter* node."},
    {"gravity", "Gravity", real(-6), {-15, 15}, Unbounded, "", 0, Overridable, // 43
     "Gravity influence on the particles."},
    {"min_init_rotation_speed", "Min init rotational speed", real3(0, 0, 0), {-3600, 3600}, Unbounded, "°/s", 0, Overridable, // 44
     "Minimal intial rotation speed in degrees/seconds"},
    {"max_init_rotation_speed", "Max init rotational speed", real3(0, 0, 0), {-3600, 3600}, Unbounded, "°/s", 0, Overridable, // 45
     "Maximal intial rotation speed in degrees/seconds"},
    {"impact_decay", "Impact decay time", real(0.1), {0, 2}, Unbounded, "s", 0, Overridable, // 46
     "Duration of the impact shape animation"},
    {"impact_velocity_scale_life_reduction", "Impact life reduction by velocity", real(0), {0, 100}, Unbounded, "%", 0, Overridable, // 47
     "Higher speed particles will lose more life expectancy when an impact happens."},
    {"impact_velocity_scale_size", "Impact scale by velocity", real(0), {0, 100}, Unbounded, "%", 0, Overridable, // 48
     "Higher speed particles will generate bigger impacts when colliding. The scale is multiplied with the velocity. This means the impact scale can get quite big and you might need to adjust the Impact scale parameter down to compensate."},
    {"impact_life_reduction", "Impact life reduction", real(0), {0, 100}, Unbounded, "%", 0, Overridable, // 49
     "Percentage of remaining particle life to be removed upon impact. A value of 100% means partciles will die on collision."},
    {"impact_scale", "Impact scale", real(300), {100, 500}, Unbounded, "%", 0, Overridable, // 50
     "Scale of the impact shapes."},
    {"advection", "Advection intensity", real(0), {0, 100}, Unbounded, "%", 0, Overridable, // 51
     "Advection intensity of the particles"},
    {"tightness", "Tightness intensity", real(0), {0, 100}, Unbounded, "%", 0, Overridable, // 52
     "Tightness intensity of the particles. High tightness uses the velocity field as velocity, low tightness uses it as acceleration."},
    {"collisions_friction", "Friction", real(15), {0, 100}, Unbounded, "%", 0, Overridable, // 53
     "Friction of the particles on the colliders. Higher values will slow the particles down when interacting with a collision surface."},
    {"collisions_transfer", "Velocity transfer", real(0), {0, 100}, Unbounded, "%", 0, Overridable, // 54
     "Transfer of the velocity from the collider to the particles. This can give more realistic results when using moving colliders."},
    {"collisions_bounce", "Bounciness", real(80), {0, 100}, Unbounded, "%", 0, Overridable, // 55
     "Bounciness of the particles. Higher values will bounce more."},
    {"collisions_shapes", "Collisions with colliders", enumerator(Particles_Collision_Type::Ignore), {0, 0}, Unbounded, "", 0, Overridable, // 56
     "Type of collision handling with colliders."},
    {"collisions_z_minus", "Collisions Z- ground", enumerator(Particles_Collision_Type::Ignore), {0, 0}, Unbounded, "", 0, Overridable, // 57
     "Type of collision handling for Z- axis (ground)."},
    {"collisions_z_plus", "Collisions Z+ ceiling", enumerator(Particles_Collision_Type::Ignore), {0, 0}, Unbounded, "", 0, Overridable, // 58
     "Type of collision handling for Z+ axis (ceiling)."},
    {"collisions_y_minus", "Collisions Y- front", enumerator(Particles_Collision_Type::Ignore), {0, 0}, Unbounded, "", 0, Overridable, // 59
     "Type of collision handling for Y- axis (front)."},
    {"collisions_y_plus", "Collisions Y+ back", enumerator(Particles_Collision_Type::Ignore), {0, 0}, Unbounded, "", 0, Overridable, // 60
     "Type of collision handling for Y+ axis (back)."},
    {"collisions_x_minus", "Collisions X- left", enumerator(Particles_Collision_Type::Ignore), {0, 0}, Unbounded, "", 0, Overridable, // 61
     "Type of collision handling for X- axis (left)."},
    {"collisions_x_plus", "Collisions X+ right", enumerator(Particles_Collision_Type::Ignore), {0, 0}, Unbounded, "", 0, Overridable, // 62
     "Type of collision handling for X+ axis (right)."},
};

// Ties the tables above to the functions that work on this node type's record. Designated
// initialisers must follow the order in which Descriptor_Row declares its fields, so a new entry
// has to go in at its declared place. The initialiser is a constant expression, so the tables it
// refers to must be static constants, not locals of a function. The init slot takes the shared
// default_init, while the four others are specific to particles; when rows change, check the
// get_parameters function as well, since it serves the same record. The node has no input pins, so
// inputs stays empty.
constexpr Descriptor_Row shape_particles_descriptor{
    .label = "Shape: Particles",
    // Slots of the node type's own: delete, get_parameters, read_metadata, write_metadata.
    .vtable = {.init = default_init,
               .delete_ = node_shape_particles_delete,
               .get_parameters = node_shape_particles_get_parameters,
               .read_metadata = node_shape_particles_read_metadata,
               .write_metadata = node_shape_particles_write_metadata},
    .description = "This node represents an emitter shape based on a particle system.",
    .tabs = shape_particles_tabs,
    .inputs = {},
    .outputs = shape_particles_outputs,
    .parameters = shape_particles_parameters,
    .max_instances = 0,
    .toggleable = true,
};

} // namespace

// Converts the constant row into a Node_Info and returns it by value, so each call builds its own
// and the row itself is never altered. Nothing is cached here, and the result depends on no
// earlier call. The procedure sits outside the unnamed namespace because build_node_types calls it
// from another source file and so needs external linkage; the tables it draws on stay private to
// this file. That is also why the unnamed namespace is closed before it and opened again for the
// next section.
Node_Info shape_particles_info() {
    return make_node_info(shape_particles_descriptor);
}

// [SECTION] Shape: Burst

namespace {

// Three titles, with Main at index 0, Positions at 1 and Shapes at 2. The unnamed namespace
// reopened here is the same one that holds the particle tables, as all such blocks in a source
// file at the same level are a single namespace. The names therefore need their shape_burst_
// prefix: a second table called just "tabs" or "outputs" would clash with the first. Keep the
// prefix when adding another table to this section, and use a new one if a further shape is
// described in this file.
constexpr const char* shape_burst_tabs[] = {"Main", "Positions", "Shapes"};

// A single output at index 0, against two for the particle shape: the burst offers no separate
// impact shape. It stays an array with one element so that the descriptor can take it in the same
// way as the longer list. The text mentions masks, which the particle texts do not, yet the
// consumer list is the same shape_consumer_node_types; the wording is for the user and does not
// decide which nodes may be linked. Changing that shared list affects the particle outputs too.
constexpr Pin_Row shape_burst_outputs[] = {
    {"Shape", "Represents a burst shape based on distance functions, used to construct emitter, mask and collider shapes.", Any_Links, shape_consumer_node_types},
};

// Row 17, element_count, is the one Bounded row, with 1 to 20 around a default of 3; the rest are
// Unbounded, including seed, which has Bound_Lower in the particle table. Thickness and width each
// take three rows: a flag choosing relative or absolute, then a value for each case. With the
// default 10 percent, a size of 2 m gives 0.2 m, while the absolute value would be 0.5 m. Repeated
// bursts take 2 s plus a pause of 2 s, so one starts every 4 s. Ranges such as
// sphere_expansion_duration hold minimum and maximum in one parameter.
constexpr Parameter_Row shape_burst_parameters[] = {
    {"sphere_scale_interpolation", "Interpolation mode", enumerator(Curve_Interpolation::Linear), {0, 0}, Unbounded, "", 0, Overridable, // 0
     ""},
    {"shape_active", "Shape Activity", flag(true), {0, 0}, Unbounded, "", 0, Overridable, // 1
     "The shape will be ignored if this is set to false."},
    {"position", "Position", real3(0, 0, 1.508), {-50, 50}, Unbounded, "m", 0, Overridable, // 2
     "The local position of the shape."},
    {"rotation", "Rotation", real3(0, 0, 0), {-360, 360}, Unbounded, "°", 0, Overridable, // 3
     "The rotation, in degrees, of the shape."},
    {"shape_rotation", "Shape rotation", real3(0, 0, 0), {-360, 360}, Unbounded, "°", 0, Overridable, // 4
     "The rotation, in degrees, of the shape."},
    {"rotation_randomness", "Rotation randomness", real3(0, 0, 0), {0, 180}, Unbounded, "°", 0, Overridable, // 5
     "Randomness of the rotation, in degrees, of the shape."},
    {"burst_shape_type", "Shape type", enumerator(Burst_Shape_Type::Sphere), {0, 0}, Unbounded, "", 0, Overridable, // 6
     "Type of shapes emitted by the burst emitter."},
    {"shape_relative_thickness_on", "Thickness is relative", flag(true), {0, 0}, Unbounded, "", 0, Overridable, // 7
     "Defines if the thickess of the shape is relative to the size of the shape or an absolute value."},
    {"shape_relative_thickness", "Relative thickness", real(10), {0, 100}, Unbounded, "%", 0, Overridable, // 8
     "The relative thickness of the shape compared to its size."},
    {"shape_thickness", "Absolute thickness", real(0.5), {0, 10}, Unbounded, "m", 0, Overridable, // 9
     "The absolute thickness of the shape."},
    {"shape_relative_width_on", "Width is relative", flag(true), {0, 0}, Unbounded, "", 0, Overridable, // 10
     "Defines if the width of the shape is relative to the size of the shape or an absolute value."},
    {"shape_relative_width", "Relative width", real(10), {0, 100}, Unbounded, "%", 0, Overridable, // 11
     "The relative width of the shape compared to its size."},
    {"shape_width", "Absolute width", real(0.5), {0, 10}, Unbounded, "m", 0, Overridable, // 12
     "The absolute width of the shape."},
    {"scale", "Scale", real(1), {0, 10}, Unbounded, "", 0, Overridable, // 13
     "The scale of the shape, growing or shrinking the size as a whole."},
    {"previous_scale", "Prev Scale", real(1), {0, 10}, Unbounded, "", 0, Overridable, // 14
     "None"},
    {"sphere_initial_radius", "Initial radius", min_max_float(0.5, 2), {0.05, 10}, Unbounded, "m", 0, Overridable, // 15
     "The radius range of spawned shapes."},
    {"velocity_injection", "Velocity injection", real(100), {-200, 200}, Unbounded, "%", 0, Overridable, // 16
     "Injection of velocity depending on the size animation of the shape."},
    {"element_count", "Amount of shapes", integer(3), {1, 20}, Bounded, "", 0, Overridable, // 17
     "Amount of bursting shapes that will explode."},
    {"seed", "Random seed", integer(0), {0, 10000}, Unbounded, "", 0, Overridable, // 18
     "Seed used for the randomization."},
    {"burst_emission_type", "Emission type", enumerator(Burst_Emission_Type::Single_Burst), {0, 0}, Unbounded, "", 0, Overridable, // 19
     "Define if the emission is a single shot or an endless repetition."},
    {"distribution_shape", "Distribution shape", enumerator(Burst_Distribution_Shape::Ellipsoid_Random), {0, 0}, Unbounded, "", 0, Overridable, // 20
     "Overall shape of the distribution of exploding shapes."},
    {"extend_x_axis", "Extend on X axis", real(5), {0, 25}, Unbounded, "m", 0, Overridable, // 21
     "Extend of the spawn area on the X axis."},
    {"extend_y_axis", "Extend on Y axis", real(5), {0, 25}, Unbounded, "m", 0, Overridable, // 22
     "Extend of the spawn area on the Y axis."},
    {"extend_z_axis", "Extend on Z axis", real(0.5), {0, 25}, Unbounded, "m", 0, Overridable, // 23
     "Extend of the spawn area on the Z axis."},
    {"radius_distribution", "Size distribution", enumerator(Burst_Size_Distribution_Type::Center_To_Outside), {0, 0}, Unbounded, "", 0, Overridable, // 24
     "How the size of the shapes will be distributed in space."},
    {"trigger", "Trigger", flag(true), {0, 0}, Unbounded, "", 0, Overridable, // 25
     "When changed from false to true, this will trigger the burst."},
    {"trigger_order", "Trigger order", enumerator(Burst_Trigger_Order::Center_To_Outside), {0, 0}, Unbounded, "", 0, Overridable, // 26
     "In which order the shapes will explode."},
    {"complete_burst_duration", "Burst duration", real(2), {0, 10}, Unbounded, "s", 0, Overridable, // 27
     "Duration of the whole burst."},
    {"complete_burst_interval", "Burst interval", real(2), {0, 10}, Unbounded, "s", 0, Overridable, // 28
     "Duration of the pause between bursts."},
    {"sphere_expansion_duration", "Range of shapes duration", min_max_float(0.2, 0.3), {0.01, 2}, Unbounded, "s", 0, Overridable, // 29
     "Minimal and maximal time to do a complete expansion of a shape."},
    {"sphere_expansion_range", "Range of expansion", min_max_float(10, 100), {0, 250}, Unbounded, "%", 0, Overridable, // 30
     "Minimal and maximal expansion of a shape."},
};

// Has the same layout as the particle descriptor, so the two are easily compared field by field;
// they differ in label, description, tables and four of the five slots. As both rows are of one
// type, a slot accepts the matching particle function just as readily, and a wrong one left over
// from copying would compile and then treat a burst record as a particle record. Check that each
// of the four names contains shape_burst. Slots not named here start out empty or at their
// declared default, and init uses the same default_init as the particles.
constexpr Descriptor_Row shape_burst_descriptor{
    .label = "Shape: Burst",
    // Slots of the node type's own: delete, get_parameters, read_metadata, write_metadata.
    .vtable = {.init = default_init,
               .delete_ = node_shape_burst_delete,
               .get_parameters = node_shape_burst_get_parameters,
               .read_metadata = node_shape_burst_read_metadata,
               .write_metadata = node_shape_burst_write_metadata},
    .description = "This node represents a shape burst.",
    .tabs = shape_burst_tabs,
    .inputs = {},
    .outputs = shape_burst_outputs,
    .parameters = shape_burst_parameters,
    .max_instances = 0,
    .toggleable = true,
};

} // namespace

// Works like shape_particles_info, building a new Node_Info from the constant row on each call and
// leaving the row unchanged. Its place after the particle section carries no meaning for the
// registry: build_node_types calls this one first and the particle one three registrations later,
// so sections here can be moved without changing registry order. The name and signature must match
// the declaration in registry_nodes.h, since that is what the caller compiles against; a mismatch
// in the name would show up only when the program is linked.
Node_Info shape_burst_info() {
    return make_node_info(shape_burst_descriptor);
}

} // namespace graph
