// The descriptors of the Emitter and Collider nodes.
//
// Generated from the node-type tables. Parameter rows are in descriptor order, so
// a row's position is its parameter index (the comment); the columns are name,
// label, default, bounds, bounds mode, unit, power, flags, then the description on
// a line of its own. Texts are exactly what the user sees; reals are written in the
// shortest decimal form of their 64-bit value. Registry completion fills field
// positions, empty labels, zero powers, colour bounds and empty slots.
//
// [SECTION] Emitter
// [SECTION] Collider

#include "graph/descriptor_rows.h"
#include "graph/node_collider.h"
#include "graph/node_emitter.h"
#include "graph/registry_nodes.h"

namespace graph {

namespace {
using enum Parameter_Bounds_Mode;
using enum Row_Flags;
using enum Pin_Links;
} // namespace

// [SECTION] Emitter

namespace {

// Shared by the output pins of both the emitter and the collider, so adding a kind here widens
// what both nodes can connect to. It is an array, although it holds one kind, because a pin row
// takes a list of accepted kinds. Unlike the shape and force lists used by the input pins, which
// come from the registry header, it is visible in this source only.
constexpr Node_Kind simulation_node_types[] = {Node_Kind::Simulation};

// The emitter's tab titles, listed in the order in which the descriptor receives them. The
// parameter rows below carry no tab column, so nothing in this table ties a parameter to a tab;
// adding, removing or renaming a title means also checking the code that refers to tabs.
// Completion does not inspect these texts, so a mismatch would not be reported at start-up.
constexpr const char* emitter_tabs[] = {"Activity", "Transform", "Emission", "Pressure", "Forces", "Visuals", "Particles Parameters", "Particles Shading"};

// Each row gives the label, the description, the link rule and the accepted kinds. Shapes accepts
// seven kinds, the six shape nodes and Animation, while Forces accepts the six force nodes. Both
// lists are shared tables: a kind added to `shape_node_types` is accepted by the collider's Shapes
// pin as well. The opposite direction has its own table, `shape_consumer_node_types`, which names
// Emitter, so a change to who may connect to whom has to keep the two in step.
constexpr Pin_Row emitter_inputs[] = {
    {"Shapes", "Represents the shape for this emitter.", Any_Links, shape_node_types},
    {"Forces", "Represents emitter force data", Any_Links, force_node_types},
};

// The single output accepts only Simulation, through the list shared with the collider. Giving the
// emitter a different set of targets needs a separate list here, as editing the shared one would
// also change the collider's output.
constexpr Pin_Row emitter_outputs[] = {
    {"Emitter", "Represents emitter data.", Any_Links, simulation_node_types},
};

// Each name must match a field of the emitter record, and the default must have that field's type,
// or completion fails. Inserting a row shifts every later index, so code that uses fixed indices
// must change with it. For `velocity_transfer`, completion stores index 15, turns power 0 into 1
// and accepts the default because -100 <= 100 <= 200. Percentages are kept as such: 100 there
// means full transfer, not a factor of one hundred. The {0, 0} on flags and enumerators is
// harmless, since the range check looks only at reals and real arrays.
constexpr Parameter_Row emitter_parameters[] = {
    {"simple_temperature", "Temperature", real(4100), {0, 10000}, Bound_Lower, "K", 0, Overridable, // 0
     "The target temperature in Kelvin."},
    {"simple_fuel_rate", "Fuel Rate", real(25), {0, 1500}, Bound_Lower, "%/s", 0, Overridable, // 1
     "The added fuel strength."},
    {"simple_smoke_rate", "Smoke Rate", real(10), {0, 1500}, Bound_Lower, "%/s", 0, Overridable, // 2
     "The added smoke strength."},
    {"temperature_emission_type", "Temperature emission", enumerator(Component_Emission_Type::Replace), {0, 0}, Unbounded, "", 0, Overridable, // 3
     "Whether this emitter will emit temperature and if it is by addition or by replacement."},
    {"fuel_emission_type", "Fuel emission", enumerator(Component_Emission_Type::Add), {0, 0}, Unbounded, "", 0, Overridable, // 4
     "Whether this emitter will emit fuel and if it is by addition or by replacement."},
    {"smoke_emission_type", "Smoke emission", enumerator(Component_Emission_Type::Add), {0, 0}, Unbounded, "", 0, Overridable, // 5
     "Whether this emitter will emit smoke and if it is by addition or by replacement."},
    {"simple_temperature_rate", "Temperature rate", real(6000), {0, 10000}, Bound_Lower, "K", 0, Overridable, // 6
     "The added temperature in Kelvin."},
    {"simple_fuel", "Fuel", real(30), {0, 120}, Bound_Lower, "%", 0, Overridable, // 7
     "The target fuel strength."},
    {"simple_smoke", "Smoke", real(100), {0, 120}, Bound_Lower, "%", 0, Overridable, // 8
     "The target smoke strength."},
    {"temperature_max", "Max temperature", real(6000), {0, 10000}, Unbounded, "K", 0, Overridable, // 9
     "Max temperature in Kelvin, accumulated value will never be above that threshold."},
    {"fuel_max", "Max fuel", real(60), {0, 200}, Unbounded, "%", 0, Overridable, // 10
     "Max fuel density, accumulated value will never be above that threshold"},
    {"smoke_max", "Max smoke", real(500), {0, 1000}, Unbounded, "%", 0, Overridable, // 11
     "Max smoke density, accumulated value will never be above that threshold"},
    {"position", "Position", real3(0, 0, 0), {-50, 50}, Unbounded, "m", 0, Overridable, // 12
     "The position of the emitter root."},
    {"rotation", "Rotation", real3(0, 0, 0), {-360, 360}, Unbounded, "°", 0, Overridable, // 13
     "The orientation of the emitter root, in degrees per axis of rotation."},
    {"divergence_rate", "Additional pressure rate", real(0), {-100, 1000}, Unbounded, "%/s", 0, Overridable, // 14
     "Additional pressure rate. Positive value will explode, negative value will implode."},
    {"velocity_transfer", "Velocity transfer", real(100), {-100, 200}, Unbounded, "%", 0, Overridable, // 15
     "Percentage of velocity transfer of the emitter in the simulation."},
    {"divergence_rnd_scale", "Pressure random scale", real(0.1), {0, 1}, Bound_Lower, "", 0, Overridable, // 16
     "Divergence random scale. Higher values means smaller details"},
    {"divergence_rnd_intensity", "Pressure random intensity", real(75), {0, 100}, Bound_Lower, "%", 0, Overridable, // 17
     "Divergence random intensity. Higher values are more chaotic and reduce the overall effect."},
    {"divergence_rnd_seed", "Pressure random seed", integer(0), {0, 65536}, Bound_Lower, "", 0, Overridable, // 18
     "Unique divergence seed give unique force distribution."},
    {"divergence_rnd_speed", "Pressure random speed", real(0), {0, 20}, Unbounded, "", 0, Overridable, // 19
     "Speed of evolution of the chaos. Lower values will change slower."},
    {"temperature_tightness", "Temperature Tightness", real(100), {0, 100}, Unbounded, "%", 0, Overridable, // 20
     "Low value (near 0) of tightness favors rate by constantly increasing temperature until the max value is reached, High values (near 100%) of tightness favors replacement of the current content by the target temperature."},
    {"smoke_tightness", "Smoke Tightness", real(0), {0, 100}, Unbounded, "%", 0, Overridable, // 21
     "Low value (near 0) of tightness favors rate by constantly increasing smoke density  until the max value is reached, High values (near 100%) of tightness favors replacement of the current content by the target smoke density"},
    {"fuel_tightness", "Fuel Tightness", real(100), {0, 100}, Unbounded, "%", 0, Overridable, // 22
     "Low value (near 0) of tightness favors rate by constantly increasing fuel density  until the max value is reached, High values (near 100%) of tightness favors replacement of the current content by the target fuel density"},
    {"emission_smoothness", "Emission smoothness", real(0.5), {0, 50}, Unbounded, "", 0, Overridable, // 23
     "Smoothness of the emission, small values emit the component(s) matching closely the shape, larger values emit in a more diffuse way."},
    {"burst_duration", "Duration of burst", real(0.5), {0, 10}, Unbounded, "s", 0, Overridable, // 24
     "Duration of the emission in seconds during the emitter cycle."},
    {"burst_interval", "Time between bursts", real(0), {0, 10}, Unbounded, "s", 0, Overridable, // 25
     "Duration of the pause in seconds during the emitter cycle."},
    {"active", "Emitter activity", flag(true), {0, 0}, Unbounded, "", 0, Overridable, // 26
     "Emitter activity, if set to false that emitter will be ignored."},
    {"smoke_primary_color", "Smoke Color", rgb(1, 0.5, 0), {0, 1}, Unbounded, "", 0, Overridable, // 27
     "Color of emitted smoke."},
    {"show_emitter", "Show emitter", flag(false), {0, 0}, Unbounded, "", 0, Overridable, // 28
     "Render the emitter in the scene."},
    {"shadow_caster", "Shadow caster", flag(false), {0, 0}, Unbounded, "", 0, Overridable, // 29
     "Render the shadow of the emitter in the scene."},
    {"emitter_albedo", "Albedo", rgb(0.3, 0.9, 0.7), {0, 1}, Unbounded, "", 0, Overridable, // 30
     "Main color of the surface of the emitter."},
    {"emitter_emit_light", "Emit light", flag(true), {0, 0}, Unbounded, "", 0, Overridable, // 31
     "Emit light from the emitter in the scene."},
    {"emitter_emissive", "Emissive", rgb(0.5, 0.5, 1), {0, 1}, Unbounded, "", 0, Overridable, // 32
     "Emissive color of the emitter."},
    {"emitter_emissive_intensity", "Emissive intensity", real(0), {0, 50}, Unbounded, "", 0, Overridable, // 33
     "Intensity of the emissive color."},
    {"part_emission_rate", "Emission rate", real(1000000), {0, 5000000}, Bound_Lower, "part/s", 0, Overridable, // 34
     "Particles emitted every seconds."},
    {"part_emitter_active", "Continuous emission", flag(true), {0, 0}, Unbounded, "", 0, Overridable, // 35
     "The emitter will be ignored if this is set to false."},
    {"part_emission_burst_size", "Burst size", real(1000000), {0, 5000000}, Bound_Lower, "", 0, Overridable, // 36
     "Particles emitted at the next burst."},
    {"part_emitter_burst", "Burst emission", flag(false), {0, 0}, Unbounded, "", 0, Overridable, // 37
     "When going from false to true, a burst of particles is released."},
    {"part_shading_type", "Shading type", enumerator(Particle_Shading_Type::Volumetric), {0, 0}, Unbounded, "", 0, Overridable, // 38
     "Defines how the particles will be displayed. Volumetric will inherit the lighting from the volumetric shading, Particles is a more classical per particle lighting."},
    {"part_emission_type", "Emission type", enumerator(Particle_Emission_Type::Regular), {0, 0}, Unbounded, "", 0, Overridable, // 39
     "Defins the way the random position is selected."},
    {"part_emission_density", "Emission density", real(50), {0, 100}, Unbounded, "%", 0, Overridable, // 40
     "How dense is the entangled or clustered emission, higher values means less spaces between particles."},
    {"part_emission_cluster_size", "Cluster size", real(0.3), {0, 0.75}, Unbounded, "", 0, Overridable, // 41
     "Size of emission clusters"},
    {"particles_size_limits", "Size limits", min_max_float(0.015, 0.025), {0.001, 0.1}, Bounded, "", 0, Overridable, // 42
     "Range for the size of particles"},
    {"particles_lifetime_limits", "Lifetime limits", min_max_float(3, 4), {0.01, 20}, Bound_Lower, "s", 0, Overridable, // 43
     "Range for the lifetime of particles"},
    {"particles_initial_color_type", "Initial color type", enumerator(Particle_Initial_Color_Type::Uniform_Color), {0, 0}, Unbounded, "", 0, Overridable, // 44
     "Usage of the initial color ramp."},
    {"particles_color_filter_type", "Modulation type", enumerator(Particle_Color_Filter_Type::Uniform_Color_Modulation), {0, 0}, Unbounded, "", 0, Overridable, // 45
     "Usage of the initial color ramp."},
    {"particles_color_filter_flip", "Flip modulation gradient", flag(false), {0, 0}, Unbounded, "", 0, Overridable, // 46
     "Flip the whole color ramp."},
    {"particles_filter_life_limits", "Modulation over life limits", min_max_float(0, 1), {0, 1}, Unbounded, "", 0, Overridable, // 47
     ""},
    {"particles_filter_size_limits", "Modulation over size limits", min_max_float(0.001, 0.015), {0, 0.1}, Unbounded, "", 0, Overridable, // 48
     ""},
    {"particles_filter_speed_limits", "Modulation over speed limits", min_max_float(0, 10), {0, 20}, Unbounded, "", 0, Overridable, // 49
     ""},
    {"particles_initial_color", "Initial color", rgba_gradient(0.75, 0.75, 0.75, 1), {0, 10}, Unbounded, "", 0, Overridable, // 50
     "Color of the spawned particles."},
    {"particles_modulation_color", "Modulation color", rgba_gradient(1, 1, 1, 1), {0, 0}, Unbounded, "", 0, Overridable, // 51
     "Color used to modulate the color of the particle over time."},
    {"particles_color_boost", "Color boost", real(500), {100, 50000}, Unbounded, "%", 0, Overridable, // 52
     "Color boost of the particle color."},
    {"particles_alpha", "Opacity", real(80), {0, 100}, Unbounded, "%", 0, Overridable, // 53
     "Opacity of the spawned particles."},
    {"particles_alpha_att", "Alpha attenuation over life", real(100), {0, 100}, Unbounded, "%", 0, Overridable, // 54
     "Alpha attenuation of the particles over its lifetime, 100% will make particles disappear completely by the end of their life."},
    {"particles_shadow_intensity", "Shadowing intensity", real(40), {0, 100}, Unbounded, "%", 0, Overridable, // 55
     "Intensity of the shadows on the particles."},
    {"particles_size_att", "Size attenuation over life", real(0), {0, 100}, Unbounded, "%", 0, Overridable, // 56
     "Size attenuation of the particles over its lifetime, 50% will make particles shrink to half its original size by the end of their life."},
    {"particles_time_rnd", "Timing randomness", real(0), {0, 200}, Unbounded, "%", 0, Overridable, // 57
     "Randomness of emission timing between 2 consecutives frames."},
    {"particles_tightness", "Tightness", real(100), {0.001, 100}, Unbounded, "%", 0, Overridable, // 58
     "Tightness of the forces, a value of 100% will follow strictly the fluid simulation, a lower value will conserve partly the velocity between frames."},
    {"particles_tightness_att", "Tightness att. over life", real(0), {0, 100}, Unbounded, "%", 0, Overridable, // 59
     "Thightness attenuation of the particles over its lifetime, 50% will make particles loosen half its original tightness by the end of their life."},
    {"particles_cycle_duration", "Cycle duration", real(1), {0.001, 10}, Unbounded, "s", 0, Overridable, // 60
     "Duration of a color cycle."},
    {"particles_noise_frequency", "Noise frequency", real(1), {0.001, 25}, Unbounded, "", 0, Overridable, // 61
     "Frequency of the noise"},
    {"particles_noise_speed", "Noise speed", real(0), {0, 10}, Unbounded, "", 0, Overridable, // 62
     "Animation speed of the noise. A value of zero is non animated noise."},
    {"particles_fading_rate", "Embers fading rate", real(100), {0, 250}, Unbounded, "%/s", 0, Overridable, // 63
     "Fading rate of particles, a value of 100% will take a second to fade temperature, flames, smoke and fuel content of the particle."},
    {"particles_fading_probability", "Embers chance", real(0), {0, 100}, Unbounded, "%", 0, Overridable, // 64
     "Amount of particles fading over time."},
    {"particles_velocity_scale", "Velocity scale", real(100), {0, 200}, Unbounded, "%", 0, Overridable, // 65
     "Influence of the velocity on the streching of the particle when in velocity oriented rendering mode."},
    {"particles_render_type", "Particles render type", enumerator(Particle_Render_Type::Camera_Aligned), {0, 0}, Unbounded, "", 0, Overridable, // 66
     "Rendering type of the particles."},
    {"particles_blur_type", "Blur type", enumerator(Particle_Blur_Type::Symmetric), {0, 0}, Unbounded, "", 0, Overridable, // 67
     "Defines the motion blur attenuation spreading."},
    {"particles_velocity_limit", "Velocity limit", real(25), {0, 50}, Unbounded, "", 0, Overridable, // 68
     "Maximum magnitude of treching allowed for velocity aligned particles."},
    {"particles_sharpness", "Sharpness", real(0), {0, 100}, Unbounded, "s", 0, Overridable, // 69
     "Sharpness of the rendered particles."},
};

// Ties the tables above into one constant description. `get_parameters` has to be named here,
// because completion would otherwise install `default_get_parameters`. The `init` and `delete_`
// entries are the same procedures completion would supply, while `get_tabs` and `update` are left
// empty and receive their defaults at completion. Designated initialisers must follow the
// declaration order of the fields, so new entries cannot be placed freely. The limit of 8
// instances is plain data at this stage: neither registration nor completion counts nodes against
// it.
constexpr Descriptor_Row emitter_descriptor{
    .label = "Emitter",
    // Slots of the node type's own: get_parameters.
    .vtable = {.init = default_init, .delete_ = default_delete, .get_parameters = node_emitter_get_parameters},
    .description = "This node represents an emitter.",
    .tabs = emitter_tabs,
    .inputs = emitter_inputs,
    .outputs = emitter_outputs,
    .parameters = emitter_parameters,
    .max_instances = 8,
    .toggleable = true,
};

} // namespace

// Expands the constant rows into a new `Node_Info`, returned by value, so the caller owns it and
// can move it into a registry. The result is not ready for use on its own: field positions, field
// types, the name map and the default slots are set only when the registry holding it is
// completed. As the source tables are `constexpr`, the call does not depend on the order in which
// other sources initialise their static data, and separate registries can each get their own
// descriptor.
Node_Info emitter_info() {
    return make_node_info(emitter_descriptor);
}

// [SECTION] Collider

namespace {

// The collider's tab titles, in display data order and separate from the emitter's: both have a
// "Visuals" entry, but it is third here and sixth there. A tab position taken from one node type
// therefore cannot be reused for the other.
constexpr const char* collider_tabs[] = {"General", "Physics", "Visuals"};

// The collider takes shapes but has no Forces input, unlike the emitter. Its accepted kinds are
// the same shared list the emitter uses, so one edit to `shape_node_types` reaches both nodes.
// Collider is also named in `shape_consumer_node_types`, which has to agree with this row if the
// connection is to be described alike from both ends.
constexpr Pin_Row collider_inputs[] = {
    {"Shapes", "Represents the shape for this collider.", Any_Links, shape_node_types},
};

// Uses the same one-kind list as the emitter's output, so a collider also connects only to a
// Simulation. The label and description are its own; only the accepted kinds are shared.
constexpr Pin_Row collider_outputs[] = {
    {"Collider", "Represents collider data.", Any_Links, simulation_node_types},
};

// Indices are local to this descriptor: `position` is 0 here but 12 on the emitter, and
// `velocity_transfer` is 7 rather than 15, so the two nodes must not share index constants. One
// bounds pair serves all components of a vector: the default position (0, 0, 3) passes because 0,
// 0 and 3 each lie within -50 and 50. The two `previous_` rows are ordinary parameters with empty
// descriptions, and completion resolves and checks them like the others. Switching off
// `do_collisions` leaves velocity injection running, whereas `collider_active` stops both.
constexpr Parameter_Row collider_parameters[] = {
    {"position", "Position", real3(0, 0, 3), {-50, 50}, Unbounded, "m", 0, Overridable, // 0
     "The position of the collider root."},
    {"rotation", "Rotation", real3(0, 0, 0), {-360, 360}, Unbounded, "°", 0, Overridable, // 1
     "The orientation of the collider root, in degrees per axis of rotation."},
    {"previous_position", "Previous position", real3(0, 0, 0), {-50, 50}, Unbounded, "m", 0, Overridable, // 2
     ""},
    {"previous_rotation", "Previous rotation", real3(0, 0, 0), {-360, 360}, Unbounded, "°", 0, Overridable, // 3
     ""},
    {"distance_repulse", "Distance repulse", real(5), {0, 20}, Bound_Lower, "", 0, Overridable, // 4
     "The distance from which the collider considers collisions."},
    {"collider_friction", "Friction", real(0), {0, 100}, Unbounded, "%", 0, Overridable, // 5
     "Friction/stickiness of the surface."},
    {"collider_repulsion", "Repulsion", real(0), {0, 100}, Unbounded, "%", 0, Overridable, // 6
     "Repulsion (bounciness) of the surface."},
    {"velocity_transfer", "Velocity transfer", real(100), {-100, 200}, Unbounded, "%", 0, Overridable, // 7
     "Quantity of velocity injected into the simulation."},
    {"do_collisions", "Do collisions", flag(true), {0, 0}, Unbounded, "", 0, Overridable, // 8
     "Are collisions active on this collider. Velocity injection is NOT affected by this."},
    {"collider_active", "Collider activity", flag(true), {0, 0}, Unbounded, "", 0, Overridable, // 9
     "Collider activity. If off, collider will not collide nor ingect velocities"},
    {"show_collider", "Show collider", flag(true), {0, 0}, Unbounded, "", 0, Overridable, // 10
     "Render the collider in the scene."},
    {"collider_emit_light", "Emit light", flag(true), {0, 0}, Unbounded, "", 0, Overridable, // 11
     "Emit light from the collider in the scene."},
    {"shadow_caster", "Shadow caster", flag(false), {0, 0}, Unbounded, "", 0, Overridable, // 12
     "Render the shadow in the lighting of the scene."},
    {"collider_albedo", "Albedo", rgb(0.5, 0.5, 1), {0, 1}, Unbounded, "", 0, Overridable, // 13
     "Main color of the surface of the collider."},
    {"collider_emissive", "Emissive", rgb(0.5, 0.5, 1), {0, 1}, Unbounded, "", 0, Overridable, // 14
     "Emissive color of the collider."},
    {"collider_emissive_intensity", "Emissive intensity", real(0), {0, 50}, Unbounded, "", 0, Overridable, // 15
     "Intensity of the emissive color."},
};

// Follows the emitter's pattern with the collider's own tables and `node_collider_get_parameters`.
// That procedure belongs to this node type, so pairing it with the emitter's parameter table would
// mix two different index layouts. The slots for tabs and updates stay empty for completion to
// fill. The instance limit is set separately from the emitter's, although both are 8, so changing
// one leaves the other as it is.
constexpr Descriptor_Row collider_descriptor{
    .label = "Collider",
    // Slots of the node type's own: get_parameters.
    .vtable = {.init = default_init, .delete_ = default_delete, .get_parameters = node_collider_get_parameters},
    .description = "This node represents a collider.",
    .tabs = collider_tabs,
    .inputs = collider_inputs,
    .outputs = collider_outputs,
    .parameters = collider_parameters,
    .max_instances = 8,
    .toggleable = true,
};

} // namespace

// Builds a new descriptor from the collider's constant rows on each call, so changing one result
// does not affect the tables or a later result. As with the emitter, it has to be registered under
// its kind together with its record type: completion stops with an error if a descriptor's kind
// has no record type to resolve the parameter names against.
Node_Info collider_info() {
    return make_node_info(collider_descriptor);
}

} // namespace graph
