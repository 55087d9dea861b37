// The descriptors of the Volume node.
//
// Generated from the node-type tables. Parameter rows are in descriptor order, so
// a row's position is its parameter index (the comment); the columns are name,
// label, default, bounds, bounds mode, unit, power, flags, then the description on
// a line of its own. Texts are exactly what the user sees; reals are written in the
// shortest decimal form of their 64-bit value. Registry completion fills field
// positions, empty labels, zero powers, colour bounds and empty slots.
//
// [SECTION] Volume

#include "graph/descriptor_rows.h"
#include "graph/node_volume.h"
#include "graph/registry_nodes.h"

namespace graph {

namespace {
using enum Parameter_Bounds_Mode;
using enum Row_Flags;
using enum Pin_Links;
} // namespace

// [SECTION] Volume

namespace {

// Describes the Volume node as constant data and turns that data into a Node_Info on request. The
// kind lists here are named by the pin rows, the pin and parameter rows are gathered by
// volume_descriptor, and volume_info() hands that descriptor to make_node_info(), so each table
// has to be declared above the one that names it. The tables hold no mutable state and are
// constexpr, so a bad initializer stops the build, and they are ready before any run-time
// initialization. Behaviour enters only through the node_volume_* functions placed in the
// descriptor's vtable.
constexpr Node_Kind simulation_node_types[] = {Node_Kind::Simulation};
// Kinds named by the Rendering output. Each list holds the kinds at the far end of a link, not the
// kind of this node: an input names what may feed it, an output names what it may feed. The list
// is an array even with one entry because a pin row takes a list in its last column, as the Mask
// Shapes row shows with shape_node_types. Another accepted kind is therefore added as a further
// element here, with no change to the pin row itself.
constexpr Node_Kind scene_node_types[] = {Node_Kind::Scene};
// Kept apart from scene_node_types although both serve outputs of the same node, because the two
// pins lead to different consumers. Merging the lists would make the Rendering pin name the VDB
// export kind and the VDB pin name the scene kind. The unnamed namespace gives these arrays
// internal linkage, so another source file can define a list under the same name without a clash
// at link time.
constexpr Node_Kind export_vdb_node_types[] = {Node_Kind::Export_VDB};

// Each row gives the pin name, the text shown for it, the link policy and the node kinds accepted
// at the other end. The two inputs differ in policy: Simulation is marked Singleton, since the
// node works from one simulation, while Mask Shapes is marked Any_Links so that several shapes can
// mask the same volume. Only simulation_node_types is local to this file; shape_node_types comes
// in through the included headers, so a change to it also reaches other code that uses it. The
// initializers are positional, so the two strings would still compile if swapped and would show up
// the wrong way round.
constexpr Pin_Row volume_inputs[] = {
    {"Simulation", "Represents simulation data.", Singleton, simulation_node_types},
    {"Mask Shapes", "Represents the shapes used to mask the rendering volume.", Any_Links, shape_node_types},
};

// Both outputs are Any_Links, so neither row restricts the volume to a single consumer, and
// rendering and VDB export can be connected side by side. The columns are the same as for the
// inputs, but the kind list now names receivers: Scene for the Rendering pin and Export_VDB for
// the VDB pin. The backquotes in the second description are part of the text and reach the user as
// written, so keep them paired when editing it.
constexpr Pin_Row volume_outputs[] = {
    {"Rendering", "Represents volume data.", Any_Links, scene_node_types},
    {"VDB", "VDB data for `Export: VDB` export node", Any_Links, export_vdb_node_types},
};

// Append new rows at the end: inserting one shifts every later index. Modulation fields have no
// single stride, so look an index up instead of computing it. Noise seeds follow 38 + 9n, giving
// 56 for modulation 2, but noise_size is at 40 for modulation 0 and at 50, 59 and 68 for the
// others, because modulation 0 lists it before noise_adv. Likewise source_range sits at 82, then
// 87, 92 and 97. Labels repeat across modulations, so only the dotted name tells rows apart.
// Percent values are stored as whole percents: 30 means 30%, not 0.3. A non-zero bounds pair does
// not imply Bounded; border_mask_ramp carries {0.2, 5} yet is Unbounded.
constexpr Parameter_Row volume_parameters[] = {
    {"main_rendering_mode", "Rendering mode", enumerator(Main_Rendering_Mode::Volumetric), {0, 0}, Unbounded, "", 0, Overridable, // 0
     "Rendering mode of the viewport : Volumetric will only display volume data, no particles. Particles will only display particles. Hybrid will display both, but will enforce some restrictions."},
    {"part_particle_pool_M", "Particle pool", integer(4), {1, 20}, Bounded, "M.", 0, Overridable, // 1
     "Maximal amount of GPU particles allowed in Millions."},
    {"part_opaque_upscale", "Supersampling", integer(2), {1, 4}, Bounded, "", 0, Overridable, // 2
     "Supersampling done on opaque particles."},
    {"part_blend_type", "Particles blend type", enumerator(Particle_Blend_Type::Opaque), {0, 0}, Unbounded, "", 0, Overridable, // 3
     "Blending type of the particles."},
    {"part_display_scale", "Overall display scale", real(100), {1, 250}, Bounded, "%", 0, Overridable, // 4
     "Global scale of the particle size."},
    {"part_lighting_scale", "Lighting scale", real(500), {0, 1500}, Unbounded, "%", 0, Overridable, // 5
     "Global scale of the particle lighting in opaque mode."},
    {"x_minus_border", "X- wall offset", real(0), {0, 100}, Unbounded, "%", 0, Overridable, // 6
     "Border on negative X side"},
    {"x_plus_border", "X+ wall offset", real(0), {0, 100}, Unbounded, "%", 0, Overridable, // 7
     "Border on positive X side"},
    {"y_minus_border", "Y- wall offset", real(0), {0, 100}, Unbounded, "%", 0, Overridable, // 8
     "Border on negative Y side"},
    {"y_plus_border", "Y+ wall offset", real(0), {0, 100}, Unbounded, "%", 0, Overridable, // 9
     "Border on positive Y side"},
    {"z_minus_border", "Z- ground offset", real(0), {0, 100}, Unbounded, "%", 0, Overridable, // 10
     "Border on negative Z side"},
    {"z_plus_border", "Z+ roof offset", real(0), {0, 100}, Unbounded, "%", 0, Overridable, // 11
     "Border on positive Z side"},
    {"x_minus_width", "X- wall width", real(0), {0, 100}, Unbounded, "%", 0, Overridable, // 12
     "Width of X- slicing mask"},
    {"x_plus_width", "X+ wall width", real(0), {0, 100}, Unbounded, "%", 0, Overridable, // 13
     "Width of X+ slicing mask"},
    {"y_minus_width", "Y- wall width", real(0), {0, 100}, Unbounded, "%", 0, Overridable, // 14
     "Width of Y- slicing mask"},
    {"y_plus_width", "Y+ wall width", real(0), {0, 100}, Unbounded, "%", 0, Overridable, // 15
     "Width of Y+ slicing mask"},
    {"z_minus_width", "Z- ground width", real(0), {0, 100}, Unbounded, "%", 0, Overridable, // 16
     "Width of Z- slicing mask"},
    {"z_plus_width", "Z+ roof width", real(30), {0, 100}, Unbounded, "%", 0, Overridable, // 17
     "Width of Z+ slicing mask"},
    {"border_mask_ramp", "Mask ramp", real(1), {0.2, 5}, Unbounded, "", 0, Overridable, // 18
     "Mask ramp, 1 is linear."},
    {"toggle_sharpening_technique", "Toggle sharpening method", flag(false), {0, 0}, Unbounded, "", 0, Overridable, // 19
     "."},
    {"motionblur_intensity", "Motion blur intensity", real(100), {0, 250}, Bound_Lower, "%", 0, Overridable, // 20
     "Motion blur intensity."},
    {"smoke_mb_style", "Smoke style", enumerator(MotionBlur_Style::Box), {0, 0}, Unbounded, "", 0, Overridable, // 21
     "Smoke motion blur style."},
    {"temperature_mb_style", "Temperature style", enumerator(MotionBlur_Style::Box), {0, 0}, Unbounded, "", 0, Overridable, // 22
     "Temperature motion blur style."},
    {"fuel_mb_style", "Fuel style", enumerator(MotionBlur_Style::Box), {0, 0}, Unbounded, "", 0, Overridable, // 23
     "Fuel motion blur style"},
    {"flames_mb_style", "Flames style", enumerator(MotionBlur_Style::Box), {0, 0}, Unbounded, "", 0, Overridable, // 24
     "Flames motion blur style"},
    {"colored_smoke_mb_style", "Colored smoke style", enumerator(MotionBlur_Style::Box), {0, 0}, Unbounded, "", 0, Overridable, // 25
     "Colored motion blur smoke"},
    {"sharpen_smoke_intensity", "Sharpen smoke", real(100), {-200, 500}, Unbounded, "%", 0, Overridable, // 26
     "Sharpening of the smoke channel."},
    {"sharpen_fuel_intensity", "Sharpen fuel", real(100), {-200, 500}, Unbounded, "%", 0, Overridable, // 27
     "Sharpening of the fuel channel."},
    {"sharpen_flames_intensity", "Sharpen flames", real(100), {-200, 500}, Unbounded, "%", 0, Overridable, // 28
     "Sharpening of the flames channel."},
    {"sharpen_temperature_intensity", "Sharpen temperature", real(100), {-200, 500}, Unbounded, "%", 0, Overridable, // 29
     "Sharpening of the temperature channel."},
    {"sharpen_colored_smoke_intensity", "Sharpen colors", real(100), {-200, 500}, Unbounded, "%", 0, Overridable, // 30
     "Sharpening of the color smoke channel."},
    {"dilate_smoke", "Smoke dilate", real(100), {-250, 500}, Unbounded, "%", 0, Overridable, // 31
     "Dilate of the smoke channel."},
    {"dilate_temperature", "Temperature dilate", real(100), {-250, 500}, Unbounded, "%", 0, Overridable, // 32
     "Dilate of the temperature channel."},
    {"dilate_flames", "Flames dilate", real(100), {-250, 500}, Unbounded, "%", 0, Overridable, // 33
     "Dilate of the flames channel."},
    {"dilate_fuel", "Fuel dilate", real(100), {-250, 500}, Unbounded, "%", 0, Overridable, // 34
     "Dilate of the fuel channel."},
    {"dilate_colored_smoke", "Colored smoke dilate", real(100), {-250, 500}, Unbounded, "%", 0, Overridable, // 35
     "Dilate of the colored smoke channel."},
    {"volume_post_process", "Volume post process", enumerator(Volume_Post_Process_Type::None), {0, 0}, Unbounded, "", 0, Overridable, // 36
     "Volume post process style."},
    {"dilate_softness", "Dilate softness", real(0), {-250, 500}, Unbounded, "%", 0, Overridable, // 37
     "Softness of the dilation."},
    {"modulations.0.noise_seed", "Noise Seed", integer(0), {0, 65536}, Bound_Lower, "", 0, Overridable, // 38
     "Each seed is giving a unique noise."},
    {"modulations.0.noise_position", "Noise Position", real3(0, 0, 0), {-50, 50}, Unbounded, "m", 0, Overridable, // 39
     "The local position of the center of the noise."},
    {"modulations.0.noise_size", "Noise scale", real(20), {0.25, 50}, Unbounded, "", 0, Overridable, // 40
     "Size of turbulence. Higher values means bigger turbulences."},
    {"modulations.0.noise_adv", "Noise advection intensity", real(100), {0, 100}, Unbounded, "%", 0, Overridable, // 41
     "Intensity of the advection applied to the noise. 0% is a static noise, 100% follows the velocity field completely"},
    {"modulations.0.noise_speed", "Noise animation speed", real(0.2), {0, 2}, Unbounded, "", 0, Overridable, // 42
     "Animation speed of the turbulence, a value of zero give a static turbulence."},
    {"modulations.0.noise_octaves", "Noise Octaves", integer(3), {1, 8}, Bounded, "", 0, Overridable, // 43
     "Number of layers of noise used for turbulence."},
    {"modulations.0.noise_lacunarity", "Noise FBM Lacunarity", real(2), {0, 10}, Unbounded, "", 0, Overridable, // 44
     "The lucanarity determines how the frequency change for each octave.\nA lucanarity of 2.0 will double the frequency every octave."},
    {"modulations.0.noise_gain", "Noise FBM Gain", real(0.5), {0, 2}, Unbounded, "", 0, Overridable, // 45
     "The gain determines how to amplitude change for each octave.\nA gain larger than 1.0 will amplify the noise every octave, while a value less than 1.0 will dampen it."},
    {"modulations.0.constant_amplitude", "Constant Amplitude", real(1), {0, 1}, Unbounded, "", 0, Overridable, // 46
     "The constant amplitude by which the target will be modulated."},
    {"modulations.1.noise_seed", "Noise Seed", integer(0), {0, 65536}, Bound_Lower, "", 0, Overridable, // 47
     "Each seed is giving a unique noise."},
    {"modulations.1.noise_position", "Noise Position", real3(0, 0, 0), {-50, 50}, Unbounded, "m", 0, Overridable, // 48
     "The local position of the center of the noise."},
    {"modulations.1.noise_adv", "Noise advection intensity", real(100), {0, 100}, Unbounded, "%", 0, Overridable, // 49
     "Intensity of the advection applied to the noise. 0% is a static noise, 100% follows the velocity field completely"},
    {"modulations.1.noise_size", "Noise scale", real(20), {0.25, 50}, Unbounded, "", 0, Overridable, // 50
     "Size of turbulence. Higher values means bigger turbulences."},
    {"modulations.1.noise_speed", "Noise animation speed", real(0.2), {0, 2}, Unbounded, "", 0, Overridable, // 51
     "Animation speed of the turbulence, a value of zero give a static turbulence."},
    {"modulations.1.noise_octaves", "Noise Octaves", integer(3), {1, 8}, Bounded, "", 0, Overridable, // 52
     "Number of layers of noise used for turbulence."},
    {"modulations.1.noise_lacunarity", "Noise FBM Lacunarity", real(2), {0, 10}, Unbounded, "", 0, Overridable, // 53
     "The lucanarity determines how the frequency change for each octave.\nA lucanarity of 2.0 will double the frequency every octave."},
    {"modulations.1.noise_gain", "Noise FBM Gain", real(0.5), {0, 2}, Unbounded, "", 0, Overridable, // 54
     "The gain determines how to amplitude change for each octave.\nA gain larger than 1.0 will amplify the noise every octave, while a value less than 1.0 will dampen it."},
    {"modulations.1.constant_amplitude", "Constant Amplitude", real(1), {0, 1}, Unbounded, "", 0, Overridable, // 55
     "The constant amplitude by which the target will be modulated."},
    {"modulations.2.noise_seed", "Noise Seed", integer(0), {0, 65536}, Bound_Lower, "", 0, Overridable, // 56
     "Each seed is giving a unique noise."},
    {"modulations.2.noise_position", "Noise Position", real3(0, 0, 0), {-50, 50}, Unbounded, "m", 0, Overridable, // 57
     "The local position of the center of the noise."},
    {"modulations.2.noise_adv", "Noise advection intensity", real(100), {0, 100}, Unbounded, "%", 0, Overridable, // 58
     "Intensity of the advection applied to the noise. 0% is a static noise, 100% follows the velocity field completely"},
    {"modulations.2.noise_size", "Noise scale", real(20), {0.25, 50}, Unbounded, "", 0, Overridable, // 59
     "Size of turbulence. Higher values means bigger turbulences."},
    {"modulations.2.noise_speed", "Noise animation speed", real(0.2), {0, 2}, Unbounded, "", 0, Overridable, // 60
     "Animation speed of the turbulence, a value of zero give a static turbulence."},
    {"modulations.2.noise_octaves", "Noise Octaves", integer(3), {1, 8}, Bounded, "", 0, Overridable, // 61
     "Number of layers of noise used for turbulence."},
    {"modulations.2.noise_lacunarity", "Noise FBM Lacunarity", real(2), {0, 10}, Unbounded, "", 0, Overridable, // 62
     "The lucanarity determines how the frequency change for each octave.\nA lucanarity of 2.0 will double the frequency every octave."},
    {"modulations.2.noise_gain", "Noise FBM Gain", real(0.5), {0, 2}, Unbounded, "", 0, Overridable, // 63
     "The gain determines how to amplitude change for each octave.\nA gain larger than 1.0 will amplify the noise every octave, while a value less than 1.0 will dampen it."},
    {"modulations.2.constant_amplitude", "Constant Amplitude", real(1), {0, 1}, Unbounded, "", 0, Overridable, // 64
     "The constant amplitude by which the target will be modulated."},
    {"modulations.3.noise_seed", "Noise Seed", integer(0), {0, 65536}, Bound_Lower, "", 0, Overridable, // 65
     "Each seed is giving a unique noise."},
    {"modulations.3.noise_position", "Noise Position", real3(0, 0, 0), {-50, 50}, Unbounded, "m", 0, Overridable, // 66
     "The local position of the center of the noise."},
    {"modulations.3.noise_adv", "Noise advection intensity", real(100), {0, 100}, Unbounded, "%", 0, Overridable, // 67
     "Intensity of the advection applied to the noise. 0% is a static noise, 100% follows the velocity field completely"},
    {"modulations.3.noise_size", "Noise scale", real(20), {0.25, 50}, Unbounded, "", 0, Overridable, // 68
     "Size of turbulence. Higher values means bigger turbulences."},
    {"modulations.3.noise_speed", "Noise animation speed", real(0.2), {0, 2}, Unbounded, "", 0, Overridable, // 69
     "Animation speed of the turbulence, a value of zero give a static turbulence."},
    {"modulations.3.noise_octaves", "Noise Octaves", integer(3), {1, 8}, Bounded, "", 0, Overridable, // 70
     "Number of layers of noise used for turbulence."},
    {"modulations.3.noise_lacunarity", "Noise FBM Lacunarity", real(2), {0, 10}, Unbounded, "", 0, Overridable, // 71
     "The lucanarity determines how the frequency change for each octave.\nA lucanarity of 2.0 will double the frequency every octave."},
    {"modulations.3.noise_gain", "Noise FBM Gain", real(0.5), {0, 2}, Unbounded, "", 0, Overridable, // 72
     "The gain determines how to amplitude change for each octave.\nA gain larger than 1.0 will amplify the noise every octave, while a value less than 1.0 will dampen it."},
    {"modulations.3.constant_amplitude", "Constant Amplitude", real(1), {0, 1}, Unbounded, "", 0, Overridable, // 73
     "The constant amplitude by which the target will be modulated."},
    {"modulations.0.noise_interpolation", "Noise curve interpolation mode", enumerator(Curve_Interpolation::Linear), {0, 0}, Unbounded, "", 0, Overridable, // 74
     ""},
    {"modulations.1.noise_interpolation", "Noise curve interpolation mode", enumerator(Curve_Interpolation::Linear), {0, 0}, Unbounded, "", 0, Overridable, // 75
     ""},
    {"modulations.2.noise_interpolation", "Noise curve interpolation mode", enumerator(Curve_Interpolation::Linear), {0, 0}, Unbounded, "", 0, Overridable, // 76
     ""},
    {"modulations.3.noise_interpolation", "Noise curve interpolation mode", enumerator(Curve_Interpolation::Linear), {0, 0}, Unbounded, "", 0, Overridable, // 77
     ""},
    {"modulations.0.active", "Active", flag(false), {0, 0}, Unbounded, "", 0, Overridable, // 78
     "If checked, the modulation will alter the component."},
    {"modulations.0.source_combustion", "Source", enumerator(Modulation_Source_Elements_Combustion::Smoke), {0, 0}, Unbounded, "", 0, Overridable, // 79
     "The component used to compute the modulation."},
    {"modulations.0.target_combustion", "Target", enumerator(Modulation_Target_Elements_Combustion::Smoke), {0, 0}, Unbounded, "", 0, Overridable, // 80
     "The component that will be modulated."},
    {"modulations.0.operator_combustion", "Operator", enumerator(Modulation_Operator_Combustion::Replace), {0, 0}, Unbounded, "", 0, Overridable, // 81
     "The modulation type applied to the component."},
    {"modulations.0.source_range", "Source Range", min_max_float(0, 100), {0, 100}, Unbounded, "%", 0, Overridable, // 82
     "Range of the source before applying the modulation curve."},
    {"modulations.0.target_range", "Target Range", min_max_float(0, 100), {-200, 200}, Unbounded, "%", 0, Overridable, // 83
     "Output range of the modulation curve."},
    {"modulations.0.mask_source", "Masking Source", enumerator(Masking_Source_Elements_Combustion::None), {0, 0}, Unbounded, "", 0, Overridable, // 84
     "Defines the source of masking used in the modulation."},
    {"modulations.0.mask_source_range", "Masking Source Range", min_max_float(0, 100), {0, 100}, Unbounded, "%", 0, Overridable, // 85
     "Range of the source used for the masking of the modulation."},
    {"modulations.0.mask_target_range", "Masking Target Range", min_max_float(0, 100), {-200, 200}, Unbounded, "%", 0, Overridable, // 86
     "Masking of the modulation. Values above 100% will amplify the modulation, values under 0% will invert the effect of modulation"},
    {"modulations.1.source_range", "Source Range", min_max_float(0, 100), {0, 100}, Unbounded, "%", 0, Overridable, // 87
     "Range of the source before applying the modulation curve."},
    {"modulations.1.target_range", "Target Range", min_max_float(0, 100), {-200, 200}, Unbounded, "%", 0, Overridable, // 88
     "Output range of the modulation curve."},
    {"modulations.1.mask_source", "Masking Source", enumerator(Masking_Source_Elements_Combustion::None), {0, 0}, Unbounded, "", 0, Overridable, // 89
     "Defines the source of masking used in the modulation."},
    {"modulations.1.mask_source_range", "Masking Source Range", min_max_float(0, 100), {0, 100}, Unbounded, "%", 0, Overridable, // 90
     "Range of the source used for the masking of the modulation."},
    {"modulations.1.mask_target_range", "Masking Target Range", min_max_float(0, 100), {-200, 200}, Unbounded, "%", 0, Overridable, // 91
     "Masking of the modulation. Values above 100% will amplify the modulation, values under 0% will invert the effect of modulation"},
    {"modulations.2.source_range", "Source Range", min_max_float(0, 100), {0, 100}, Unbounded, "%", 0, Overridable, // 92
     "Range of the source before applying the modulation curve."},
    {"modulations.2.target_range", "Target Range", min_max_float(0, 100), {-200, 200}, Unbounded, "%", 0, Overridable, // 93
     "Output range of the modulation curve."},
    {"modulations.2.mask_source", "Masking Source", enumerator(Masking_Source_Elements_Combustion::None), {0, 0}, Unbounded, "", 0, Overridable, // 94
     "Defines the source of masking used in the modulation."},
    {"modulations.2.mask_source_range", "Masking Source Range", min_max_float(0, 100), {0, 100}, Unbounded, "%", 0, Overridable, // 95
     "Range of the source used for the masking of the modulation."},
    {"modulations.2.mask_target_range", "Masking Target Range", min_max_float(0, 100), {-200, 200}, Unbounded, "%", 0, Overridable, // 96
     "Masking of the modulation. Values above 100% will amplify the modulation, values under 0% will invert the effect of modulation"},
    {"modulations.3.source_range", "Source Range", min_max_float(0, 100), {0, 100}, Unbounded, "%", 0, Overridable, // 97
     "Range of the source before applying the modulation curve."},
    {"modulations.3.target_range", "Target Range", min_max_float(0, 100), {-200, 200}, Unbounded, "%", 0, Overridable, // 98
     "Output range of the modulation curve."},
    {"modulations.3.mask_source", "Masking Source", enumerator(Masking_Source_Elements_Combustion::None), {0, 0}, Unbounded, "", 0, Overridable, // 99
     "Defines the source of masking used in the modulation."},
    {"modulations.3.mask_source_range", "Masking Source Range", min_max_float(0, 100), {0, 100}, Unbounded, "%", 0, Overridable, // 100
     "Range of the source used for the masking of the modulation."},
    {"modulations.3.mask_target_range", "Masking Target Range", min_max_float(0, 100), {-200, 200}, Unbounded, "%", 0, Overridable, // 101
     "Masking of the modulation. Values above 100% will amplify the modulation, values under 0% will invert the effect of modulation"},
    {"modulations.1.active", "Active", flag(false), {0, 0}, Unbounded, "", 0, Overridable, // 102
     "If checked, the modulation will alter the component."},
    {"modulations.1.source_combustion", "Source", enumerator(Modulation_Source_Elements_Combustion::Smoke), {0, 0}, Unbounded, "", 0, Overridable, // 103
     "The component used to compute the modulation."},
    {"modulations.1.target_combustion", "Target", enumerator(Modulation_Target_Elements_Combustion::Smoke), {0, 0}, Unbounded, "", 0, Overridable, // 104
     "The component that will be modulated."},
    {"modulations.1.operator_combustion", "Operator", enumerator(Modulation_Operator_Combustion::Replace), {0, 0}, Unbounded, "", 0, Overridable, // 105
     "The modulation type applied to the component."},
    {"modulations.2.active", "Active", flag(false), {0, 0}, Unbounded, "", 0, Overridable, // 106
     "If checked, the modulation will alter the component."},
    {"modulations.2.source_combustion", "Source", enumerator(Modulation_Source_Elements_Combustion::Smoke), {0, 0}, Unbounded, "", 0, Overridable, // 107
     "The component used to compute the modulation."},
    {"modulations.2.target_combustion", "Target", enumerator(Modulation_Target_Elements_Combustion::Smoke), {0, 0}, Unbounded, "", 0, Overridable, // 108
     "The component that will be modulated."},
    {"modulations.2.operator_combustion", "Operator", enumerator(Modulation_Operator_Combustion::Replace), {0, 0}, Unbounded, "", 0, Overridable, // 109
     "The modulation type applied to the component."},
    {"modulations.3.active", "Active", flag(false), {0, 0}, Unbounded, "", 0, Overridable, // 110
     "If checked, the modulation will alter the component."},
    {"modulations.3.source_combustion", "Source", enumerator(Modulation_Source_Elements_Combustion::Smoke), {0, 0}, Unbounded, "", 0, Overridable, // 111
     "The component used to compute the modulation."},
    {"modulations.3.target_combustion", "Target", enumerator(Modulation_Target_Elements_Combustion::Smoke), {0, 0}, Unbounded, "", 0, Overridable, // 112
     "The component that will be modulated."},
    {"modulations.3.operator_combustion", "Operator", enumerator(Modulation_Operator_Combustion::Replace), {0, 0}, Unbounded, "", 0, Overridable, // 113
     "The modulation type applied to the component."},
    {"modulations.0.interpolation", "Interpolation mode", enumerator(Curve_Interpolation::Linear), {0, 0}, Unbounded, "", 0, Overridable, // 114
     ""},
    {"modulations.1.interpolation", "Interpolation mode", enumerator(Curve_Interpolation::Linear), {0, 0}, Unbounded, "", 0, Overridable, // 115
     ""},
    {"modulations.2.interpolation", "Interpolation mode", enumerator(Curve_Interpolation::Linear), {0, 0}, Unbounded, "", 0, Overridable, // 116
     ""},
    {"modulations.3.interpolation", "Interpolation mode", enumerator(Curve_Interpolation::Linear), {0, 0}, Unbounded, "", 0, Overridable, // 117
     ""},
    {"modulations.0.mask_interpolation", "Mask interpolation mode", enumerator(Curve_Interpolation::Linear), {0, 0}, Unbounded, "", 0, Overridable, // 118
     ""},
    {"modulations.1.mask_interpolation", "Mask interpolation mode", enumerator(Curve_Interpolation::Linear), {0, 0}, Unbounded, "", 0, Overridable, // 119
     ""},
    {"modulations.2.mask_interpolation", "Mask interpolation mode", enumerator(Curve_Interpolation::Linear), {0, 0}, Unbounded, "", 0, Overridable, // 120
     ""},
    {"modulations.3.mask_interpolation", "Mask interpolation mode", enumerator(Curve_Interpolation::Linear), {0, 0}, Unbounded, "", 0, Overridable, // 121
     ""},
};

// Gathers the tables above with the node's own functions and limits. Designated initializers must
// follow the order in which the members are declared, so moving a line here can break the build,
// while a vtable slot left out silently takes its default and is not reported. The tables are
// passed as whole arrays, so a row added to one of them needs no count updated here. The node
// declares no tabs in its data, yet it supplies get_tabs, so code looking for its tabs should not
// rely on the empty list alone. The member delete_ has its underscore because delete is a keyword.
constexpr Descriptor_Row volume_descriptor{
    .label = "Volume",
    // Slots of the node type's own: init, delete, get_parameters, get_tabs, read_metadata, write_metadata.
    .vtable = {.init = node_volume_init,
               .delete_ = node_volume_delete,
               .get_parameters = node_volume_get_parameters,
               .get_tabs = node_volume_get_tabs,
               .read_metadata = node_volume_read_metadata,
               .write_metadata = node_volume_write_metadata},
    .description = "This node represents a volume",
    .tabs = {},
    .inputs = volume_inputs,
    .outputs = volume_outputs,
    .parameters = volume_parameters,
    .max_instances = 1,
    .toggleable = false,
};

} // namespace

// The one function defined here with external linkage, and so the way other files reach the
// tables, which stay private to the unnamed namespace. It returns the Node_Info by value and keeps
// nothing between calls: every call runs make_node_info() again on the same constant descriptor,
// so a caller that changes its result does not alter volume_descriptor. Code that needs the
// information repeatedly should hold on to the result instead of calling again. To change what the
// node offers, edit the rows or the descriptor; this function needs no change for a new pin or
// parameter.
Node_Info volume_info() {
    return make_node_info(volume_descriptor);
}

} // namespace graph
