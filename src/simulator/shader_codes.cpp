/*
 * Publishes a table that pairs GLSL constant names with the integer values of C++ enumerators, and
 * checks while compiling that node parameters hold the same integers as their codes. A parameter
 * reaches the shaders as a plain integer, so a value that lands on the wrong code raises no error
 * at run time; the asserts stop the build instead. shader_codes() takes its numbers from the same
 * code enumerators that the asserts compare, so a checked parameter, its code and its table row
 * agree once this compiles. The asserts add no run-time work, and the one piece of data kept is a
 * constant table that callers read through a span.
 */
#include "simulator/shader_codes.h"

#include "graph/enums.h"
#include "graph/node_enums.h"

namespace simulator {

// Parameter values passed through as codes.
//
// The set-up passes these node parameters to the shaders as their integer
// value, so each parameter member must have its code's value. The codes
// keep GLSL's spelling; the lists whose spelling is the parameter's are the
// parameter enumerations themselves (the aliases in shader_codes.h). Where the GLSL list
// is longer (advection), the parameter covers its first members.

namespace {

namespace primitive_values {
using C = Primitive_Code;
using P = graph::Primitive_Emit_Type;
// C is the shader-side list and P the node-parameter list. Both aliases live inside this block's
// own namespace, so the next block can reuse the two letters for other types without a clash. The
// casts bring two unrelated enumeration types to one integer type; scoped enumerations of
// different types have no == between them. When an assert here stops the build, the two lists have
// drifted apart and must be brought back in line; removing the assert would let the wrong shape
// through silently.
static_assert(int32_t(C::Sphere) == int32_t(P::Sphere));
// One value traced through: a node set to P::Box is sent as that member's integer, this line makes
// it equal to C::Box, and the PRIMITIVE_BOX row in the table is built from C::Box, so GLSL testing
// against that name finds a match. If a member were slipped in ahead of Box in P alone and pushed
// it from, say, 1 to 2, this comparison would become 1 == 2 and the build would stop.
static_assert(int32_t(C::Box) == int32_t(P::Box));
// The two sides spell this shape differently, Round_Box against Rounded_Box. The table row follows
// the code's spelling, PRIMITIVE_ROUND_BOX, while the separate Emit_Type list has its own
// EMIT_TYPE_ROUNDED_BOX row, so the two GLSL names are easily mixed up.
static_assert(int32_t(C::Round_Box) == int32_t(P::Rounded_Box));
static_assert(int32_t(C::Capsule) == int32_t(P::Capsule));
static_assert(int32_t(C::Torus) == int32_t(P::Torus));
// The parameter's plain Cylinder is the code's Capped_Cylinder. The rounded one is a member of its
// own on both sides and is checked on the next line, so neither may stand in for the other.
static_assert(int32_t(C::Capped_Cylinder) == int32_t(P::Cylinder));
static_assert(int32_t(C::Rounded_Cylinder) == int32_t(P::Rounded_Cylinder));
static_assert(int32_t(C::Tube) == int32_t(P::Tube));
static_assert(int32_t(C::Cone) == int32_t(P::Cone));
static_assert(int32_t(C::Rounded_Cone) == int32_t(P::Rounded_Cone));
// The block covers just the members written out in it. A shape appended to P after Ellipsoid would
// compile without a complaint here, so a new one needs a member in C with the same value, an
// assert in this block and a PRIMITIVE_ row in the table. Renaming or deleting a listed member
// does stop the build, because the name no longer resolves.
static_assert(int32_t(C::Ellipsoid) == int32_t(P::Ellipsoid));
} // namespace primitive_values

namespace render_layer_values {
using C = Render_Layer_Code;
using P = graph::Render_Layer;
// The code names and the parameter names follow two patterns: Final_Render_X pairs with Render_X,
// and Final_Render_Shapes_X with Shapes_X. This first pair breaks the pattern, as the code has no
// suffix where the parameter says Combined.
static_assert(int32_t(C::Final_Render) == int32_t(P::Render_Combined));
static_assert(int32_t(C::Final_Render_Key) == int32_t(P::Render_Key));
static_assert(int32_t(C::Final_Render_Ambient) == int32_t(P::Render_Ambient));
static_assert(int32_t(C::Final_Render_Emissive) == int32_t(P::Render_Emissive));
static_assert(int32_t(C::Final_Render_Scattering) == int32_t(P::Render_Scattering));
// Emissive_Scattering is a member in its own right beside Emissive and Scattering, so it needs its
// own check; the asserts on the other two say nothing about its value.
static_assert(int32_t(C::Final_Render_Emissive_Scattering) == int32_t(P::Render_Emissive_Scattering));
static_assert(int32_t(C::Final_Render_Alpha) == int32_t(P::Render_Alpha));
// Start of the Shapes group. Here the code does spell out Combined, unlike Final_Render above, so
// the two combined layers can't be matched by analogy and have to be paired by name.
static_assert(int32_t(C::Final_Render_Shapes_Combined) == int32_t(P::Shapes_Combined));
static_assert(int32_t(C::Final_Render_Shapes_Key) == int32_t(P::Shapes_Key));
static_assert(int32_t(C::Final_Render_Shapes_Ambient) == int32_t(P::Shapes_Ambient));
static_assert(int32_t(C::Final_Render_Shapes_Emissive) == int32_t(P::Shapes_Emissive));
static_assert(int32_t(C::Final_Render_Shapes_Scattering) == int32_t(P::Shapes_Scattering));
static_assert(int32_t(C::Final_Render_Shapes_Emissive_Scattering) == int32_t(P::Shapes_Emissive_Scattering));
// Shadow exists in the Shapes group alone, so a shapes layer can't be derived from a render layer
// by adding a fixed offset. If the members counted up from 0 in the order listed here, Key would
// go from 1 to 8, a step of 7, but Alpha from 6 to 14, a step of 8, because Shadow takes 13 in
// between.
static_assert(int32_t(C::Final_Render_Shapes_Shadow) == int32_t(P::Shapes_Shadow));
static_assert(int32_t(C::Final_Render_Shapes_Alpha) == int32_t(P::Shapes_Alpha));
// From here on the layers belong to neither group and both prefixes are gone. Being late in the
// list, they are the ones that move when a member without an explicit value is inserted further
// up, so one insertion in P can make a long run of these asserts fail together. The first failing
// line then shows where the lists part.
static_assert(int32_t(C::Motion_Vector) == int32_t(P::Motion_Vector));
static_assert(int32_t(C::Albedo) == int32_t(P::Albedo));
static_assert(int32_t(C::Depth) == int32_t(P::Depth));
// The parameter adds _mask to this name and to Flames, while Temperature between them is spelled
// alike on both sides. The suffix is a matter of spelling here: the integers have to be equal all
// the same.
static_assert(int32_t(C::Smoke) == int32_t(P::Smoke_mask));
static_assert(int32_t(C::Temperature) == int32_t(P::Temperature));
static_assert(int32_t(C::Flames) == int32_t(P::Flames_mask));
static_assert(int32_t(C::Normal) == int32_t(P::Normal));
// Normal and Derivative_Normal are two separate layers. Swapping them in one of the lists would
// still give valid codes in the shader, just the wrong picture, and that kind of mistake is
// visible at compile time through these two asserts.
static_assert(int32_t(C::Derivative_Normal) == int32_t(P::Derivative_Normal));
// The code says Sixpoint and the parameter SixPoints, with the digit last in both. The digit has
// to agree across the pair: crossing 1 with 2 would tie a parameter to the other layer's code.
static_assert(int32_t(C::Sixpoint1) == int32_t(P::SixPoints1));
static_assert(int32_t(C::Sixpoint2) == int32_t(P::SixPoints2));
} // namespace render_layer_values

namespace ground_style_values {
using C = Ground_Style_Code;
using P = graph::Ground_Style;
// None is a real member with a value that is passed on like the rest, not the absence of a
// setting. It has to match too, or switching the ground off would select one of the visible
// styles.
static_assert(int32_t(C::None) == int32_t(P::None));
static_assert(int32_t(C::Checkerboard) == int32_t(P::Checkerboard));
static_assert(int32_t(C::Noise) == int32_t(P::Noise));
// Uniform here is Uniform_Color in the parameter. The background codes in the table have a
// Uniform_Color of their own, which comes from a different enumeration and isn't covered by this
// check.
static_assert(int32_t(C::Uniform) == int32_t(P::Uniform_Color));
// The names differ in how the word is split, Shadowcatcher against Shadow_Catcher. GLSL sees the
// joined form, GROUND_STYLE_SHADOWCATCHER, since the table keeps the code's spelling.
static_assert(int32_t(C::Shadowcatcher) == int32_t(P::Shadow_Catcher));
} // namespace ground_style_values

namespace swizzle_values {
using C = Swizzle_Code;
using P = graph::Swizzle_Components;
// The six members are the complete set of orders for three channels, 3 x 2 x 1 = 6, so this list
// has no room to grow unless channels may repeat or alpha joins in. The names differ between the
// two sides in letter case alone.
static_assert(int32_t(C::Rgb) == int32_t(P::RGB));
static_assert(int32_t(C::Rbg) == int32_t(P::RBG));
static_assert(int32_t(C::Grb) == int32_t(P::GRB));
// Gbr and Brg are the pair most easily confused, because they are the two rotations and undo one
// another. Read as GLSL swizzles, (1, 2, 3) gives (2, 3, 1) for gbr and (3, 1, 2) for brg. The
// other orders are their own inverse, so a mix-up of direction shows with these two and not with
// Rbg, Grb or Bgr.
static_assert(int32_t(C::Gbr) == int32_t(P::GBR));
static_assert(int32_t(C::Brg) == int32_t(P::BRG));
static_assert(int32_t(C::Bgr) == int32_t(P::BGR));
} // namespace swizzle_values

namespace rendering_style_values {
using C = Rendering_Style_Code;
using P = graph::Rendering_Style;
// The block matters more than most because several pairs below share no word at all, so a reader
// can't confirm them from the spelling. The asserts are the written record of which parameter
// choice runs which shader style.
static_assert(int32_t(C::Realistic) == int32_t(P::Realistic));
static_assert(int32_t(C::Pixelized) == int32_t(P::Pixelized));
// The parameter calls this Edge_detect_filter. The SOBEL_ and FREI_CHEN_ rows in the table come
// from another enumeration, Edge_Detect_Code, so they are separate numbers and must not be passed
// where a rendering style is expected.
static_assert(int32_t(C::Edge_Detect) == int32_t(P::Edge_detect_filter));
static_assert(int32_t(C::Chromatic_Abberation) == int32_t(P::Chromatic_abberation));
static_assert(int32_t(C::Kuwahara) == int32_t(P::Kuwahara));
static_assert(int32_t(C::Anisotropic_Kuwahara) == int32_t(P::Anisotropic_Kuwahara));
// The first of four pairs whose two names have nothing in common: the code is named Lic, the
// parameter describes the look as colored thin strokes. When changing either list, take the
// pairing from these lines and not from a guess at the names.
static_assert(int32_t(C::Lic) == int32_t(P::Colored_thin_strokes));
// Fxdog and Fdog differ by one letter yet belong to different choices, Thick_strokes here and
// High_contrast_strokes on the next line. Exchanging the two in one list alone makes both asserts
// fail.
static_assert(int32_t(C::Fxdog) == int32_t(P::Thick_strokes));
static_assert(int32_t(C::Fdog) == int32_t(P::High_contrast_strokes));
// Abstraction goes with Colored_thick_strokes, which is close in wording to both
// Colored_thin_strokes (Lic) and Thick_strokes (Fxdog). The three parameter names have to be read
// in full before a pair is edited.
static_assert(int32_t(C::Abstraction) == int32_t(P::Colored_thick_strokes));
} // namespace rendering_style_values

namespace tonemap_values {
using C = Tonemap_Code;
using P = graph::Tonemapping_Mode;
// Linear is checked like the curves, as it is also sent as a number. Without a match, choosing it
// would run some other entry of the list.
static_assert(int32_t(C::Linear) == int32_t(P::Linear));
// Aces and Aces_Fitted are two entries, checked here and at the end of the block. They aren't
// neighbours in the list, so a new variant placed beside Aces in one enumeration shifts the
// entries between them, and asserts from Hable onward fail if those values are implicit.
static_assert(int32_t(C::Aces) == int32_t(P::ACES));
static_assert(int32_t(C::Hable) == int32_t(P::Hable));
// Three codes begin with Reinhard, and each has its own table row: TONEMAP_REINHARD,
// TONEMAP_REINHARD2 and TONEMAP_REINHARD_JODIE. The shorter names are prefixes of the longer ones,
// so a text search or replace on the first also hits the others.
static_assert(int32_t(C::Reinhard) == int32_t(P::Reinhard));
static_assert(int32_t(C::Reinhard2) == int32_t(P::Reinhard2));
static_assert(int32_t(C::Reinhard_Jodie) == int32_t(P::Reinhard_Jodie));
// The parameter shortens the name to Hejl while GLSL keeps TONEMAP_HEJL_BURGESS. Renaming the
// parameter needs a change on this line alone within this block, as the table refers to the code
// and not to the parameter.
static_assert(int32_t(C::Hejl_Burgess) == int32_t(P::Hejl));
static_assert(int32_t(C::Uchimura) == int32_t(P::Uchimura));
static_assert(int32_t(C::Lottes) == int32_t(P::Lottes));
static_assert(int32_t(C::Aces_Fitted) == int32_t(P::ACES_fitted));
} // namespace tonemap_values

namespace particles_initial_color_type_values {
using C = Particles_Initial_Color_Type_Code;
using P = graph::Particle_Initial_Color_Type;
// Uniform stands for Uniform_Color in the parameter. Uniform also occurs in the particle blur
// codes and the ground styles, each time in a different enumeration, so its number here says
// nothing about the number there.
static_assert(int32_t(C::Uniform) == int32_t(P::Uniform_Color));
static_assert(int32_t(C::Random_Per_Particle) == int32_t(P::Random_Per_Particle));
// The parameter inserts Matching in this name and the next, Per_Particle_Matching_Size and
// Per_Particle_Matching_Lifetime. Size and lifetime are what tell the two apart, so those words
// have to agree across each pair.
static_assert(int32_t(C::Per_Particle_Size) == int32_t(P::Per_Particle_Matching_Size));
static_assert(int32_t(C::Per_Particle_Lifetime) == int32_t(P::Per_Particle_Matching_Lifetime));
static_assert(int32_t(C::Position_Based) == int32_t(P::Position_Based));
static_assert(int32_t(C::Cycle_With_Time) == int32_t(P::Cycle_With_Time));
// Cycle_With_Time and Ping_Pong_With_Time are the last two members checked, and the table has a
// row for both. A further color type needs the same three steps: a code of equal value, an assert
// and a row.
static_assert(int32_t(C::Ping_Pong_With_Time) == int32_t(P::Ping_Pong_With_Time));
} // namespace particles_initial_color_type_values

namespace masking_source_values {
using C = Masking_Source_Code;
using P = graph::Masking_Source_Elements_Combustion;
// The parameter type named here is the Combustion one, and the asserts bind that list and no
// other. A list of masking sources for another simulation mode, if sent through the same code,
// would need a block of its own to be held to these values.
static_assert(int32_t(C::None) == int32_t(P::None));
// The names from here to Noise occur in the modulation list too, but the numbers aren't
// interchangeable. This list has None in front and the other has Constant at its end, so if both
// counted from 0 in the order shown, Smoke would be 1 here and 0 there, and Noise 17 here and 16
// there.
static_assert(int32_t(C::Smoke) == int32_t(P::Smoke));
static_assert(int32_t(C::Temperature) == int32_t(P::Temperature));
static_assert(int32_t(C::Fuel) == int32_t(P::Fuel));
static_assert(int32_t(C::Flames) == int32_t(P::Flames));
static_assert(int32_t(C::Velocity) == int32_t(P::Velocity));
static_assert(int32_t(C::Vorticity) == int32_t(P::Vorticity));
static_assert(int32_t(C::Height) == int32_t(P::Height));
// Four of the seven plain sources, smoke, temperature, fuel and flames, have processed variants;
// velocity, vorticity and height have none. A variant therefore can't be computed from a plain
// source by one offset that holds for the whole list.
static_assert(int32_t(C::Post_Processed_Smoke) == int32_t(P::Post_processed_smoke));
static_assert(int32_t(C::Post_Processed_Temperature) == int32_t(P::Post_processed_temperature));
static_assert(int32_t(C::Post_Processed_Fuel) == int32_t(P::Post_processed_fuel));
static_assert(int32_t(C::Post_Processed_Flames) == int32_t(P::Post_processed_flames));
// The Pre_Processed group comes after the Post_Processed one, the reverse of what the words
// suggest. Sorting one enumeration into the seemingly natural order would exchange the two groups,
// and the eight asserts on these variants are there to catch it.
static_assert(int32_t(C::Pre_Processed_Smoke) == int32_t(P::Pre_processed_smoke));
static_assert(int32_t(C::Pre_Processed_Temperature) == int32_t(P::Pre_processed_temperature));
static_assert(int32_t(C::Pre_Processed_Fuel) == int32_t(P::Pre_processed_fuel));
static_assert(int32_t(C::Pre_Processed_Flames) == int32_t(P::Pre_processed_flames));
// This source is spelled with a capital SDF in the parameter and Sdf in the code, and the table
// row ends in _SDF. The three spellings are tied together by this line and by the enumerator used
// in the row.
static_assert(int32_t(C::Masking_Shapes_Sdf) == int32_t(P::Masking_shapes_SDF));
static_assert(int32_t(C::Noise) == int32_t(P::Noise));
} // namespace masking_source_values

namespace modulation_values {
using C = Modulation_Code;
using P = graph::Modulation_Source_Elements_Combustion;
// The modulation list is a twin of the masking one without None, so its first member is a real
// source. An unset value of 0 would thus not mean "no modulation" if the list counts from 0; it
// would mean Smoke.
static_assert(int32_t(C::Smoke) == int32_t(P::Smoke));
static_assert(int32_t(C::Temperature) == int32_t(P::Temperature));
static_assert(int32_t(C::Fuel) == int32_t(P::Fuel));
static_assert(int32_t(C::Flames) == int32_t(P::Flames));
static_assert(int32_t(C::Velocity) == int32_t(P::Velocity));
static_assert(int32_t(C::Vorticity) == int32_t(P::Vorticity));
static_assert(int32_t(C::Height) == int32_t(P::Height));
// These variants repeat the masking block name for name, but they compare two other enumerations.
// A change made to the masking sources has to be repeated here by hand if it should apply to
// modulation, and nothing in these asserts reports that the two lists differ.
static_assert(int32_t(C::Post_Processed_Smoke) == int32_t(P::Post_processed_smoke));
static_assert(int32_t(C::Post_Processed_Temperature) == int32_t(P::Post_processed_temperature));
static_assert(int32_t(C::Post_Processed_Fuel) == int32_t(P::Post_processed_fuel));
static_assert(int32_t(C::Post_Processed_Flames) == int32_t(P::Post_processed_flames));
static_assert(int32_t(C::Pre_Processed_Smoke) == int32_t(P::Pre_processed_smoke));
static_assert(int32_t(C::Pre_Processed_Temperature) == int32_t(P::Pre_processed_temperature));
static_assert(int32_t(C::Pre_Processed_Fuel) == int32_t(P::Pre_processed_fuel));
static_assert(int32_t(C::Pre_Processed_Flames) == int32_t(P::Pre_processed_flames));
static_assert(int32_t(C::Masking_Shapes_Sdf) == int32_t(P::Masking_shapes_SDF));
static_assert(int32_t(C::Noise) == int32_t(P::Noise));
// Constant has no counterpart among the masking sources, where the list ends with Noise. Appending
// a source to both lists would therefore give it different neighbours, and placing it before
// Constant in P moves Constant as well, so the code must move with it.
static_assert(int32_t(C::Constant) == int32_t(P::Constant));
} // namespace modulation_values

namespace advection_method_values {
using C = Advection_Method_Code;
using P = graph::Advection_Method;
// Here the code list is longer than the parameter list, so equal numbers are needed just for the
// members both have. That works as long as the extra codes stay behind the shared ones; an extra
// code inserted among them would shift the later shared members and fail their asserts.
static_assert(int32_t(C::Euler) == int32_t(P::Euler));
static_assert(int32_t(C::Midpoint) == int32_t(P::Midpoint));
// Heun and Ralston appear both plain and with an order in the name, as in Heun_Third_Order and
// Ralston_Fourth_Order. They are different integration schemes with separate codes, so the plain
// name isn't a shorthand for the others.
static_assert(int32_t(C::Heun) == int32_t(P::Heun));
static_assert(int32_t(C::Ralston) == int32_t(P::Ralston));
static_assert(int32_t(C::Kutta_Second_Order) == int32_t(P::Kutta_Second_Order));
static_assert(int32_t(C::Kutta_Third_Order) == int32_t(P::Kutta_Third_Order));
static_assert(int32_t(C::Heun_Third_Order) == int32_t(P::Heun_Third_Order));
static_assert(int32_t(C::Ralston_Third_Order) == int32_t(P::Ralston_Third_Order));
static_assert(int32_t(C::Strong_Stability_Third_Order) == int32_t(P::Strong_Stability_Third_Order));
static_assert(int32_t(C::Kutta_Fourth_Order) == int32_t(P::Kutta_Fourth_Order));
static_assert(int32_t(C::Ralston_Fourth_Order) == int32_t(P::Ralston_Fourth_Order));
static_assert(int32_t(C::Three_Heighth_Fourth_Order) == int32_t(P::Three_Heighth_Fourth_Order));
// This is the last method a parameter can name in this block, while the table goes on with
// ADVECTION_METHOD_MACCORMACK. If the lists count from 0 as ordered here, Bfecc is 12 and the next
// number, 13, is already Maccormack's. A new method appended to P would take that 13 and run as
// Maccormack, with no assert to notice, unless one is added for it.
static_assert(int32_t(C::Bfecc) == int32_t(P::BFECC));
} // namespace advection_method_values

namespace advection_mode_values {
using C = Advection_Mode_Code;
using P = graph::Advection_Mode;
// The mode is a second choice beside the method, with its own enumeration. The table's
// ADVECTION_MODE_ prefix is shared with Shape_Advection_Code (NONE, VELOCITY, DATA, BOTH), so
// numbers under that prefix may coincide, and a value has meaning only together with the list it
// came from.
static_assert(int32_t(C::Semi_Lagrangian) == int32_t(P::Semi_Lagrangian));
// Bfecc is a member of both the method list and the mode list. Counting from 0 in the order shown
// it would be 12 as a method and 1 as a mode, so the two can't be exchanged. As with the methods,
// the code list goes on with a Maccormack that has no parameter here.
static_assert(int32_t(C::Bfecc) == int32_t(P::BFECC));
} // namespace advection_mode_values

} // namespace

// Returns a view of the table, not a copy, so a call costs next to nothing and the caller has
// nothing to free. The elements are const, and the rows come back in the order written, grouped by
// enumeration and not sorted by name, so a lookup by name has to scan or build its own index.
// Numbers repeat across groups wherever two enumerations use the same value; the name is what
// identifies a row.
std::span<const Shader_Code> shader_codes() {
    // The array must be static: the returned span points into it, and an ordinary local would be
    // gone on return. It is initialized once, and the language makes that step thread-safe.
    // Numbers are taken from the enumerators, so renumbering a member updates its row, but a new
    // member needs a row added by hand, and the string isn't checked against the enumerator beside
    // it. Rows ending in _LAST carry those enumerators' values like the others. Rows from lists
    // without an assert block above, such as Color_Mask_Code, are published without a parameter
    // check in this unit.
    static const Shader_Code table[] = {
        {"BUFFER_BINDING_EMITTER_DISTANCE_DATA", int32_t(Buffer_Binding::Emitter_Distance_Data)},
        {"BUFFER_BINDING_COLLIDER_DISTANCE_DATA", int32_t(Buffer_Binding::Collider_Distance_Data)},
        {"BUFFER_BINDING_MASK_DISTANCE_DATA", int32_t(Buffer_Binding::Mask_Distance_Data)},
        {"BUFFER_BINDING_PARTICLE_DATA", int32_t(Buffer_Binding::Particle_Data)},
        {"BUFFER_BINDING_FORCE_DATA", int32_t(Buffer_Binding::Force_Data)},
        {"BUFFER_BINDING_GPU_PARTICLES_DATA", int32_t(Buffer_Binding::Gpu_Particles_Data)},
        {"BUFFER_BINDING_GPU_PARTICLES_DISPLAY_DATA", int32_t(Buffer_Binding::Gpu_Particles_Display_Data)},
        {"BUFFER_BINDING_GPU_PARTICLES_INDICES_AND_DISTANCE_DATA", int32_t(Buffer_Binding::Gpu_Particles_Indices_And_Distance_Data)},
        {"BUFFER_BINDING_GPU_PARTICLES_EMISSION_POOL", int32_t(Buffer_Binding::Gpu_Particles_Emission_Pool)},
        {"BUFFER_BINDING_GPU_PARTICLES_COUNTERS_EMISSION", int32_t(Buffer_Binding::Gpu_Particles_Counters_Emission)},
        {"BUFFER_BINDING_GPU_PARTICLES_EMITTERS", int32_t(Buffer_Binding::Gpu_Particles_Emitters)},
        {"BUFFER_BINDING_GPU_PARTICLES_LIMITED_DATA", int32_t(Buffer_Binding::Gpu_Particles_Limited_Data)},
        {"BUFFER_BINDING_ANIMATION_VERTEX_DATA", int32_t(Buffer_Binding::Animation_Vertex_Data)},
        {"BUFFER_BINDING_ANIMATION_VERTEX_DATA_TRANSFORMED", int32_t(Buffer_Binding::Animation_Vertex_Data_Transformed)},
        {"BUFFER_BINDING_ANIMATION_MATRIX_DATA", int32_t(Buffer_Binding::Animation_Matrix_Data)},
        {"BUFFER_BINDING_ANIMATION_PREVIOUS_MATRIX_DATA", int32_t(Buffer_Binding::Animation_Previous_Matrix_Data)},
        {"BUFFER_BINDING_ANIMATION_MATRIX_INDEX_DATA", int32_t(Buffer_Binding::Animation_Matrix_Index_Data)},
        {"BUFFER_BINDING_ANIMATION_SKIN_WEIGHT_DATA", int32_t(Buffer_Binding::Animation_Skin_Weight_Data)},
        {"BUFFER_BINDING_ANIMATION_SKIN_INDEX_DATA", int32_t(Buffer_Binding::Animation_Skin_Index_Data)},
        {"BUFFER_BINDING_ANIMATION_SKIN_VERTEX_DATA", int32_t(Buffer_Binding::Animation_Skin_Vertex_Data)},
        {"BUFFER_BINDING_ANIMATION_SKIN_VERTEX_DATA_TRANSFORMED", int32_t(Buffer_Binding::Animation_Skin_Vertex_Data_Transformed)},
        {"BUFFER_BINDING_ANIMATION_SKIN_MATRIX_DATA", int32_t(Buffer_Binding::Animation_Skin_Matrix_Data)},
        {"BUFFER_BINDING_ANIMATION_SKIN_PREVIOUS_MATRIX_DATA", int32_t(Buffer_Binding::Animation_Skin_Previous_Matrix_Data)},
        {"BUFFER_BINDING_ANIMATION_COLOR_DATA", int32_t(Buffer_Binding::Animation_Color_Data)},
        {"BUFFER_BINDING_ANIMATION_SKIN_COLOR_DATA", int32_t(Buffer_Binding::Animation_Skin_Color_Data)},
        {"BUFFER_BINDING_ANIMATION_MASK_DATA", int32_t(Buffer_Binding::Animation_Mask_Data)},
        {"BUFFER_BINDING_ANIMATION_SKIN_MASK_DATA", int32_t(Buffer_Binding::Animation_Skin_Mask_Data)},
        {"BUFFER_BINDING_ANIMATION_BLEND_VERTEX_DATA", int32_t(Buffer_Binding::Animation_Blend_Vertex_Data)},
        {"BUFFER_BINDING_ANIMATION_INDEX_DATA", int32_t(Buffer_Binding::Animation_Index_Data)},
        {"BUFFER_BINDING_VORTICLES", int32_t(Buffer_Binding::Vorticles)},
        {"BUFFER_BINDING_PARTICLE_FEEDBACK_DATA", int32_t(Buffer_Binding::Particle_Feedback_Data)},
        {"BUFFER_BINDING_SOIT_DATA", int32_t(Buffer_Binding::Soit_Data)},
        {"SIMULATION_MODE_COMBUSTION", int32_t(Simulation_Mode_Code::Combustion)},
        {"SIMULATION_MODE_COLORED_SMOKE", int32_t(Simulation_Mode_Code::Colored_Smoke)},
        {"SIMULATION_MASK_SHAPE_SPHERE", int32_t(Mask_Shape_Code::Sphere)},
        {"SIMULATION_MASK_SHAPE_BOX", int32_t(Mask_Shape_Code::Box)},
        {"SIMULATION_MASK_SHAPE_CYLINDER", int32_t(Mask_Shape_Code::Cylinder)},
        {"ADVECTION_METHOD_EULER", int32_t(Advection_Method_Code::Euler)},
        {"ADVECTION_METHOD_MIDPOINT", int32_t(Advection_Method_Code::Midpoint)},
        {"ADVECTION_METHOD_HEUN", int32_t(Advection_Method_Code::Heun)},
        {"ADVECTION_METHOD_RALSTON", int32_t(Advection_Method_Code::Ralston)},
        {"ADVECTION_METHOD_KUTTA_SECOND_ORDER", int32_t(Advection_Method_Code::Kutta_Second_Order)},
        {"ADVECTION_METHOD_KUTTA_THIRD_ORDER", int32_t(Advection_Method_Code::Kutta_Third_Order)},
        {"ADVECTION_METHOD_HEUN_THIRD_ORDER", int32_t(Advection_Method_Code::Heun_Third_Order)},
        {"ADVECTION_METHOD_RALSTON_THIRD_ORDER", int32_t(Advection_Method_Code::Ralston_Third_Order)},
        {"ADVECTION_METHOD_STRONG_STABILITY_THIRD_ORDER", int32_t(Advection_Method_Code::Strong_Stability_Third_Order)},
        {"ADVECTION_METHOD_KUTTA_FOURTH_ORDER", int32_t(Advection_Method_Code::Kutta_Fourth_Order)},
        {"ADVECTION_METHOD_RALSTON_FOURTH_ORDER", int32_t(Advection_Method_Code::Ralston_Fourth_Order)},
        {"ADVECTION_METHOD_THREE_HEIGHTH_FOURTH_ORDER", int32_t(Advection_Method_Code::Three_Heighth_Fourth_Order)},
        {"ADVECTION_METHOD_BFECC", int32_t(Advection_Method_Code::Bfecc)},
        {"ADVECTION_METHOD_MACCORMACK", int32_t(Advection_Method_Code::Maccormack)},
        {"ADVECTION_MODE_SEMI_LAGRANGIAN", int32_t(Advection_Mode_Code::Semi_Lagrangian)},
        {"ADVECTION_MODE_BFECC", int32_t(Advection_Mode_Code::Bfecc)},
        {"ADVECTION_MODE_MACCORMACK", int32_t(Advection_Mode_Code::Maccormack)},
        {"ADVECTION_ACCURACY_FIRST_ORDER", int32_t(Advection_Accuracy_Code::First_Order)},
        {"ADVECTION_ACCURACY_SECOND_ORDER", int32_t(Advection_Accuracy_Code::Second_Order)},
        {"ADVECTION_ACCURACY_FOURTH_ORDER", int32_t(Advection_Accuracy_Code::Fourth_Order)},
        {"ADVECTION_MODE_NONE", int32_t(Shape_Advection_Code::None)},
        {"ADVECTION_MODE_VELOCITY", int32_t(Shape_Advection_Code::Velocity)},
        {"ADVECTION_MODE_DATA", int32_t(Shape_Advection_Code::Data)},
        {"ADVECTION_MODE_BOTH", int32_t(Shape_Advection_Code::Both)},
        {"PRIMITIVE_SPHERE", int32_t(Primitive_Code::Sphere)},
        {"PRIMITIVE_BOX", int32_t(Primitive_Code::Box)},
        {"PRIMITIVE_ROUND_BOX", int32_t(Primitive_Code::Round_Box)},
        {"PRIMITIVE_CAPSULE", int32_t(Primitive_Code::Capsule)},
        {"PRIMITIVE_TORUS", int32_t(Primitive_Code::Torus)},
        {"PRIMITIVE_CAPPED_CYLINDER", int32_t(Primitive_Code::Capped_Cylinder)},
        {"PRIMITIVE_ROUNDED_CYLINDER", int32_t(Primitive_Code::Rounded_Cylinder)},
        {"PRIMITIVE_TUBE", int32_t(Primitive_Code::Tube)},
        {"PRIMITIVE_CONE", int32_t(Primitive_Code::Cone)},
        {"PRIMITIVE_ROUNDED_CONE", int32_t(Primitive_Code::Rounded_Cone)},
        {"PRIMITIVE_ELLIPSOID", int32_t(Primitive_Code::Ellipsoid)},
        {"COMBINATION_UNION", int32_t(Shape_Operation_Code::Combination_Union)},
        {"TRANSFORM_POSITION", int32_t(Shape_Operation_Code::Transform_Position)},
        {"TRANSFORM_SCALE", int32_t(Shape_Operation_Code::Transform_Scale)},
        {"TRANSFORM_ROTATE", int32_t(Shape_Operation_Code::Transform_Rotate)},
        {"EMIT_TYPE_SPHERE", int32_t(Emit_Type::Sphere)},
        {"EMIT_TYPE_BOX", int32_t(Emit_Type::Box)},
        {"EMIT_TYPE_ROUNDED_BOX", int32_t(Emit_Type::Rounded_Box)},
        {"EMIT_TYPE_CAPSULE", int32_t(Emit_Type::Capsule)},
        {"EMIT_TYPE_TORUS", int32_t(Emit_Type::Torus)},
        {"EMIT_TYPE_CYLINDER", int32_t(Emit_Type::Cylinder)},
        {"EMIT_TYPE_ROUNDED_CYLINDER", int32_t(Emit_Type::Rounded_Cylinder)},
        {"EMIT_TYPE_TUBE", int32_t(Emit_Type::Tube)},
        {"EMIT_TYPE_CONE", int32_t(Emit_Type::Cone)},
        {"EMIT_TYPE_ROUNDED_CONE", int32_t(Emit_Type::Rounded_Cone)},
        {"EMIT_TYPE_ELLIPSOID", int32_t(Emit_Type::Ellipsoid)},
        {"EMIT_TYPE_PARTICLES", int32_t(Emit_Type::Particles)},
        {"EMIT_TYPE_PARTICLES_CAPSULE", int32_t(Emit_Type::Particles_Capsule)},
        {"EMIT_TYPE_VOXELIZED_MESH", int32_t(Emit_Type::Voxelized_Mesh)},
        {"EMIT_TYPE_NOISE", int32_t(Emit_Type::Noise)},
        {"EMIT_TYPE_RT_VOXELIZED_MESH", int32_t(Emit_Type::Rt_Voxelized_Mesh)},
        {"EMIT_TYPE_RT_VOXELIZED_MESH_MASKED", int32_t(Emit_Type::Rt_Voxelized_Mesh_Masked)},
        {"EMIT_TYPE_PARTICLES_IMPACT", int32_t(Emit_Type::Particles_Impact)},
        {"EMIT_TYPE_BURST_SPHERE", int32_t(Emit_Type::Burst_Sphere)},
        {"EMIT_TYPE_BURST_CYLINDER", int32_t(Emit_Type::Burst_Cylinder)},
        {"EMIT_TYPE_BURST_RING", int32_t(Emit_Type::Burst_Ring)},
        {"EMIT_TYPE_BURST_HOLLOW_SPHERE", int32_t(Emit_Type::Burst_Hollow_Sphere)},
        {"EMIT_TYPE_BURST_SPIKE", int32_t(Emit_Type::Burst_Spike)},
        {"EMIT_TYPE_LAST", int32_t(Emit_Type::Last)},
        {"EMIT_TYPE_MODIFIER_ROUNDING", int32_t(Emit_Type::Modifier_Rounding)},
        {"EMIT_TYPE_MODIFIER_GOLF_BALL", int32_t(Emit_Type::Modifier_Golf_Ball)},
        {"EMIT_TYPE_MODIFIER_INVERT", int32_t(Emit_Type::Modifier_Invert)},
        {"EMIT_TYPE_MODIFIER_BURST_COMBINER_SPHERE", int32_t(Emit_Type::Modifier_Burst_Combiner_Sphere)},
        {"EMIT_TYPE_MODIFIER_BURST_COMBINER_CYLINDER", int32_t(Emit_Type::Modifier_Burst_Combiner_Cylinder)},
        {"EMIT_TYPE_MODIFIER_BURST_COMBINER_RING", int32_t(Emit_Type::Modifier_Burst_Combiner_Ring)},
        {"EMIT_TYPE_MODIFIER_BURST_COMBINER_HOLLOW_SPHERE", int32_t(Emit_Type::Modifier_Burst_Combiner_Hollow_Sphere)},
        {"EMIT_TYPE_MODIFIER_BURST_COMBINER_SPIKE", int32_t(Emit_Type::Modifier_Burst_Combiner_Spike)},
        {"EMIT_TYPE_MODIFIER_LAST", int32_t(Emit_Type::Modifier_Last)},
        {"EMIT_TYPE_BLEND_UNION", int32_t(Emit_Type::Blend_Union)},
        {"EMIT_TYPE_BLEND_SMOOTH_UNION", int32_t(Emit_Type::Blend_Smooth_Union)},
        {"EMIT_TYPE_BLEND_SUBTRACTION", int32_t(Emit_Type::Blend_Subtraction)},
        {"EMIT_TYPE_BLEND_SMOOTH_SUBTRACTION", int32_t(Emit_Type::Blend_Smooth_Subtraction)},
        {"EMIT_TYPE_BLEND_INTERSECTION", int32_t(Emit_Type::Blend_Intersection)},
        {"EMIT_TYPE_BLEND_SMOOTH_INTERSECTION", int32_t(Emit_Type::Blend_Smooth_Intersection)},
        {"EMIT_TYPE_BLEND_ADD", int32_t(Emit_Type::Blend_Add)},
        {"EMIT_TYPE_BLEND_MORPH", int32_t(Emit_Type::Blend_Morph)},
        {"EMIT_TYPE_BLEND_LAST", int32_t(Emit_Type::Blend_Last)},
        {"EMIT_TYPE_WARP_TWIST", int32_t(Emit_Type::Warp_Twist)},
        {"EMIT_TYPE_WARP_BEND", int32_t(Emit_Type::Warp_Bend)},
        {"EMIT_TYPE_WARP_REPEAT", int32_t(Emit_Type::Warp_Repeat)},
        {"EMIT_TYPE_WARP_KIFS", int32_t(Emit_Type::Warp_Kifs)},
        {"EMIT_TYPE_WARP_LAST", int32_t(Emit_Type::Warp_Last)},
        {"EMIT_MAPPING_CHANNEL_NONE", int32_t(Emit_Mapping_Channel::None)},
        {"EMIT_MAPPING_CHANNEL_R", int32_t(Emit_Mapping_Channel::R)},
        {"EMIT_MAPPING_CHANNEL_G", int32_t(Emit_Mapping_Channel::G)},
        {"EMIT_MAPPING_CHANNEL_B", int32_t(Emit_Mapping_Channel::B)},
        {"EMIT_MAPPING_CHANNEL_A", int32_t(Emit_Mapping_Channel::A)},
        {"EMIT_MAPPING_CHANNEL_U", int32_t(Emit_Mapping_Channel::U)},
        {"EMIT_MAPPING_CHANNEL_V", int32_t(Emit_Mapping_Channel::V)},
        {"SMOKE_COLOR_PATTERN_UNIFORM", int32_t(Smoke_Color_Pattern::Uniform)},
        {"SMOKE_COLOR_PATTERN_CHECKERBOARD", int32_t(Smoke_Color_Pattern::Checkerboard)},
        {"SMOKE_COLOR_PATTERN_RIPPLES", int32_t(Smoke_Color_Pattern::Ripples)},
        {"SMOKE_COLOR_PATTERN_VERTICAL_STRIPES", int32_t(Smoke_Color_Pattern::Vertical_Stripes)},
        {"SMOKE_COLOR_PATTERN_HORIZONTAL_STRIPES", int32_t(Smoke_Color_Pattern::Horizontal_Stripes)},
        {"SMOKE_COLOR_PATTERN_RADIAL", int32_t(Smoke_Color_Pattern::Radial)},
        {"FORCE_TYPE_POINT", int32_t(Force_Type::Point)},
        {"FORCE_TYPE_LINE", int32_t(Force_Type::Line)},
        {"FORCE_TYPE_NOISE", int32_t(Force_Type::Noise)},
        {"FORCE_TYPE_VECTOR_FIELD", int32_t(Force_Type::Vector_Field)},
        {"FORCE_TYPE_TOROIDAL", int32_t(Force_Type::Toroidal)},
        {"COLLIDE_TYPE_SPHERE", int32_t(Collide_Type::Sphere)},
        {"COLLIDE_TYPE_BOX", int32_t(Collide_Type::Box)},
        {"COLLIDE_TYPE_ROUNDED_BOX", int32_t(Collide_Type::Rounded_Box)},
        {"COLLIDE_TYPE_CAPSULE", int32_t(Collide_Type::Capsule)},
        {"COLLIDE_TYPE_TORUS", int32_t(Collide_Type::Torus)},
        {"COLLIDE_TYPE_CYLINDER", int32_t(Collide_Type::Cylinder)},
        {"COLLIDE_TYPE_ROUNDED_CYLINDER", int32_t(Collide_Type::Rounded_Cylinder)},
        {"COLLIDE_TYPE_TUBE", int32_t(Collide_Type::Tube)},
        {"COLLIDE_TYPE_CONE", int32_t(Collide_Type::Cone)},
        {"COLLIDE_TYPE_ROUNDED_CONE", int32_t(Collide_Type::Rounded_Cone)},
        {"COLLIDE_TYPE_ELLIPSOID", int32_t(Collide_Type::Ellipsoid)},
        {"COLLIDE_TYPE_PARTICLES", int32_t(Collide_Type::Particles)},
        {"COLLIDE_TYPE_VOXELIZED_MESH", int32_t(Collide_Type::Voxelized_Mesh)},
        {"RENDER_LAYER_FINAL_RENDER", int32_t(Render_Layer_Code::Final_Render)},
        {"RENDER_LAYER_FINAL_RENDER_KEY", int32_t(Render_Layer_Code::Final_Render_Key)},
        {"RENDER_LAYER_FINAL_RENDER_AMBIENT", int32_t(Render_Layer_Code::Final_Render_Ambient)},
        {"RENDER_LAYER_FINAL_RENDER_EMISSIVE", int32_t(Render_Layer_Code::Final_Render_Emissive)},
        {"RENDER_LAYER_FINAL_RENDER_SCATTERING", int32_t(Render_Layer_Code::Final_Render_Scattering)},
        {"RENDER_LAYER_FINAL_RENDER_EMISSIVE_SCATTERING", int32_t(Render_Layer_Code::Final_Render_Emissive_Scattering)},
        {"RENDER_LAYER_FINAL_RENDER_ALPHA", int32_t(Render_Layer_Code::Final_Render_Alpha)},
        {"RENDER_LAYER_FINAL_RENDER_SHAPES_COMBINED", int32_t(Render_Layer_Code::Final_Render_Shapes_Combined)},
        {"RENDER_LAYER_FINAL_RENDER_SHAPES_KEY", int32_t(Render_Layer_Code::Final_Render_Shapes_Key)},
        {"RENDER_LAYER_FINAL_RENDER_SHAPES_AMBIENT", int32_t(Render_Layer_Code::Final_Render_Shapes_Ambient)},
        {"RENDER_LAYER_FINAL_RENDER_SHAPES_EMISSIVE", int32_t(Render_Layer_Code::Final_Render_Shapes_Emissive)},
        {"RENDER_LAYER_FINAL_RENDER_SHAPES_SCATTERING", int32_t(Render_Layer_Code::Final_Render_Shapes_Scattering)},
        {"RENDER_LAYER_FINAL_RENDER_SHAPES_EMISSIVE_SCATTERING", int32_t(Render_Layer_Code::Final_Render_Shapes_Emissive_Scattering)},
        {"RENDER_LAYER_FINAL_RENDER_SHAPES_SHADOW", int32_t(Render_Layer_Code::Final_Render_Shapes_Shadow)},
        {"RENDER_LAYER_FINAL_RENDER_SHAPES_ALPHA", int32_t(Render_Layer_Code::Final_Render_Shapes_Alpha)},
        {"RENDER_LAYER_MOTION_VECTOR", int32_t(Render_Layer_Code::Motion_Vector)},
        {"RENDER_LAYER_ALBEDO", int32_t(Render_Layer_Code::Albedo)},
        {"RENDER_LAYER_DEPTH", int32_t(Render_Layer_Code::Depth)},
        {"RENDER_LAYER_SMOKE", int32_t(Render_Layer_Code::Smoke)},
        {"RENDER_LAYER_TEMPERATURE", int32_t(Render_Layer_Code::Temperature)},
        {"RENDER_LAYER_FLAMES", int32_t(Render_Layer_Code::Flames)},
        {"RENDER_LAYER_NORMAL", int32_t(Render_Layer_Code::Normal)},
        {"RENDER_LAYER_DERIVATIVE_NORMAL", int32_t(Render_Layer_Code::Derivative_Normal)},
        {"RENDER_LAYER_SIXPOINT1", int32_t(Render_Layer_Code::Sixpoint1)},
        {"RENDER_LAYER_SIXPOINT2", int32_t(Render_Layer_Code::Sixpoint2)},
        {"GROUND_STYLE_NONE", int32_t(Ground_Style_Code::None)},
        {"GROUND_STYLE_CHECKERBOARD", int32_t(Ground_Style_Code::Checkerboard)},
        {"GROUND_STYLE_NOISE", int32_t(Ground_Style_Code::Noise)},
        {"GROUND_STYLE_UNIFORM", int32_t(Ground_Style_Code::Uniform)},
        {"GROUND_STYLE_SHADOWCATCHER", int32_t(Ground_Style_Code::Shadowcatcher)},
        {"BACKGROUND_STYLE_NONE", int32_t(Background_Style_Code::None)},
        {"BACKGROUND_STYLE_UNIFORM_COLOR", int32_t(Background_Style_Code::Uniform_Color)},
        {"BACKGROUND_STYLE_ATMOSPHERE", int32_t(Background_Style_Code::Atmosphere)},
        {"BACKGROUND_STYLE_SHADE", int32_t(Background_Style_Code::Shade)},
        {"SWIZZLE_RGB", int32_t(Swizzle_Code::Rgb)},
        {"SWIZZLE_RBG", int32_t(Swizzle_Code::Rbg)},
        {"SWIZZLE_GRB", int32_t(Swizzle_Code::Grb)},
        {"SWIZZLE_GBR", int32_t(Swizzle_Code::Gbr)},
        {"SWIZZLE_BRG", int32_t(Swizzle_Code::Brg)},
        {"SWIZZLE_BGR", int32_t(Swizzle_Code::Bgr)},
        {"LIGHT_MODE_DIRECTIONAL", int32_t(Light_Mode_Code::Directional)},
        {"LIGHT_MODE_POINT", int32_t(Light_Mode_Code::Point)},
        {"LIGHT_MODE_SPOT", int32_t(Light_Mode_Code::Spot)},
        {"LIGHT_MODE_AMBIENT", int32_t(Light_Mode_Code::Ambient)},
        {"LIGHT_MODE_CLEAR", int32_t(Light_Mode_Code::Clear)},
        {"RENDERING_STYLE_REALISTIC", int32_t(Rendering_Style_Code::Realistic)},
        {"RENDERING_STYLE_PIXELIZED", int32_t(Rendering_Style_Code::Pixelized)},
        {"RENDERING_STYLE_EDGE_DETECT", int32_t(Rendering_Style_Code::Edge_Detect)},
        {"RENDERING_STYLE_CHROMATIC_ABBERATION", int32_t(Rendering_Style_Code::Chromatic_Abberation)},
        {"RENDERING_STYLE_KUWAHARA", int32_t(Rendering_Style_Code::Kuwahara)},
        {"RENDERING_STYLE_ANISOTROPIC_KUWAHARA", int32_t(Rendering_Style_Code::Anisotropic_Kuwahara)},
        {"RENDERING_STYLE_LIC", int32_t(Rendering_Style_Code::Lic)},
        {"RENDERING_STYLE_FXDOG", int32_t(Rendering_Style_Code::Fxdog)},
        {"RENDERING_STYLE_FDOG", int32_t(Rendering_Style_Code::Fdog)},
        {"RENDERING_STYLE_ABSTRACTION", int32_t(Rendering_Style_Code::Abstraction)},
        {"PALETTE_REMAP_DITHER_NONE", int32_t(Palette_Remap_Dither_Code::None)},
        {"PALETTE_REMAP_DITHER_BAYER_2X2", int32_t(Palette_Remap_Dither_Code::Bayer_2x2)},
        {"PALETTE_REMAP_DITHER_BAYER_4X4", int32_t(Palette_Remap_Dither_Code::Bayer_4x4)},
        {"PALETTE_REMAP_DITHER_HORIZONTAL", int32_t(Palette_Remap_Dither_Code::Horizontal)},
        {"PALETTE_REMAP_DITHER_VERTICAL", int32_t(Palette_Remap_Dither_Code::Vertical)},
        {"PALETTE_REMAP_DITHER_DIAGONAL", int32_t(Palette_Remap_Dither_Code::Diagonal)},
        {"PALETTE_REMAP_DITHER_SECOND_DIAGONAL", int32_t(Palette_Remap_Dither_Code::Second_Diagonal)},
        {"PALETTE_REMAP_DITHER_CROSS_HATCH", int32_t(Palette_Remap_Dither_Code::Cross_Hatch)},
        {"PALETTE_REMAP_DITHER_DOTS", int32_t(Palette_Remap_Dither_Code::Dots)},
        {"SOBEL_COLOR", int32_t(Edge_Detect_Code::Sobel_Color)},
        {"SOBEL_ALPHA", int32_t(Edge_Detect_Code::Sobel_Alpha)},
        {"FREI_CHEN_COLOR", int32_t(Edge_Detect_Code::Frei_Chen_Color)},
        {"FREI_CHEN_ALPHA", int32_t(Edge_Detect_Code::Frei_Chen_Alpha)},
        {"SMOKE_COLOR_INDEX", int32_t(Gradient_Layer::Smoke_Color_Index)},
        {"FIRE_COLOR_INDEX", int32_t(Gradient_Layer::Fire_Color_Index)},
        {"GPU_PART_COLOR_LIFE_INDEX_0", int32_t(Gradient_Layer::Gpu_Part_Color_Life_Index_0)},
        {"GPU_PART_COLOR_LIFE_INDEX_1", int32_t(Gradient_Layer::Gpu_Part_Color_Life_Index_1)},
        {"GPU_PART_COLOR_LIFE_INDEX_2", int32_t(Gradient_Layer::Gpu_Part_Color_Life_Index_2)},
        {"GPU_PART_COLOR_LIFE_INDEX_3", int32_t(Gradient_Layer::Gpu_Part_Color_Life_Index_3)},
        {"GPU_PART_COLOR_LIFE_INDEX_4", int32_t(Gradient_Layer::Gpu_Part_Color_Life_Index_4)},
        {"GPU_PART_COLOR_INIT_INDEX_0", int32_t(Gradient_Layer::Gpu_Part_Color_Init_Index_0)},
        {"GPU_PART_COLOR_INIT_INDEX_1", int32_t(Gradient_Layer::Gpu_Part_Color_Init_Index_1)},
        {"GPU_PART_COLOR_INIT_INDEX_2", int32_t(Gradient_Layer::Gpu_Part_Color_Init_Index_2)},
        {"GPU_PART_COLOR_INIT_INDEX_3", int32_t(Gradient_Layer::Gpu_Part_Color_Init_Index_3)},
        {"GPU_PART_COLOR_INIT_INDEX_4", int32_t(Gradient_Layer::Gpu_Part_Color_Init_Index_4)},
        {"FINAL_BLENDING_PREMULTIPLIED", int32_t(Final_Blending_Code::Premultiplied)},
        {"FINAL_BLENDING_STRAIGHT", int32_t(Final_Blending_Code::Straight)},
        {"TONEMAP_LINEAR", int32_t(Tonemap_Code::Linear)},
        {"TONEMAP_ACES", int32_t(Tonemap_Code::Aces)},
        {"TONEMAP_HABLE", int32_t(Tonemap_Code::Hable)},
        {"TONEMAP_REINHARD", int32_t(Tonemap_Code::Reinhard)},
        {"TONEMAP_REINHARD2", int32_t(Tonemap_Code::Reinhard2)},
        {"TONEMAP_REINHARD_JODIE", int32_t(Tonemap_Code::Reinhard_Jodie)},
        {"TONEMAP_HEJL_BURGESS", int32_t(Tonemap_Code::Hejl_Burgess)},
        {"TONEMAP_UCHIMURA", int32_t(Tonemap_Code::Uchimura)},
        {"TONEMAP_LOTTES", int32_t(Tonemap_Code::Lottes)},
        {"TONEMAP_ACES_FITTED", int32_t(Tonemap_Code::Aces_Fitted)},
        {"VOLUME_POST_PROCESS_NONE", int32_t(Volume_Post_Process_Code::None)},
        {"VOLUME_POST_PROCESS_MOTION_BLUR", int32_t(Volume_Post_Process_Code::Motion_Blur)},
        {"VOLUME_POST_PROCESS_SHARPEN", int32_t(Volume_Post_Process_Code::Sharpen)},
        {"VOLUME_POST_PROCESS_DILATE", int32_t(Volume_Post_Process_Code::Dilate)},
        {"PARTICLES_EMISSION_TYPE_REGULAR", int32_t(Particles_Emission_Type_Code::Regular)},
        {"PARTICLES_EMISSION_TYPE_ENTANGLED", int32_t(Particles_Emission_Type_Code::Entangled)},
        {"PARTICLES_EMISSION_TYPE_CLUSTERED", int32_t(Particles_Emission_Type_Code::Clustered)},
        {"PARTICLES_SHADING_TYPE_VOLUMETRIC", int32_t(Particles_Shading_Type_Code::Volumetric)},
        {"PARTICLES_SHADING_TYPE_PER_PARTICLE", int32_t(Particles_Shading_Type_Code::Per_Particle)},
        {"PARTICLES_BLEND_TYPE_TRANSLUCENT_OLDEST_FIRST", int32_t(Particles_Blend_Type_Code::Translucent_Oldest_First)},
        {"PARTICLES_BLEND_TYPE_TRANSLUCENT_NEWEST_FIRST", int32_t(Particles_Blend_Type_Code::Translucent_Newest_First)},
        {"PARTICLES_BLEND_TYPE_TRANSLUCENT_SORTED_RADIX", int32_t(Particles_Blend_Type_Code::Translucent_Sorted_Radix)},
        {"PARTICLES_BLEND_TYPE_OPAQUE", int32_t(Particles_Blend_Type_Code::Opaque)},
        {"PARTICLES_BLEND_TYPE_OPAQUE_SPHERE", int32_t(Particles_Blend_Type_Code::Opaque_Sphere)},
        {"PARTICLES_BLEND_TYPE_ADDITIVE", int32_t(Particles_Blend_Type_Code::Additive)},
        {"PARTICLES_BLEND_TYPE_ALPHA_OUTPUT", int32_t(Particles_Blend_Type_Code::Alpha_Output)},
        {"PARTICLES_BLUR_TYPE_NONE", int32_t(Particles_Blur_Type_Code::None)},
        {"PARTICLES_BLUR_TYPE_UNIFORM", int32_t(Particles_Blur_Type_Code::Uniform)},
        {"PARTICLES_BLUR_TYPE_SYMMETRIC", int32_t(Particles_Blur_Type_Code::Symmetric)},
        {"PARTICLES_BLUR_TYPE_ASSYMMETRIC", int32_t(Particles_Blur_Type_Code::Assymmetric)},
        {"PARTICLES_BLUR_TYPE_REVERSE_ASSYMMETRIC", int32_t(Particles_Blur_Type_Code::Reverse_Assymmetric)},
        {"PARTICLES_RENDER_TYPE_CAMERA_ALIGNED", int32_t(Particles_Render_Type_Code::Camera_Aligned)},
        {"PARTICLES_RENDER_TYPE_VELOCITY_ALIGNED", int32_t(Particles_Render_Type_Code::Velocity_Aligned)},
        {"PARTICLES_RENDER_TYPE_CAMERA_ALIGNED_FIXED_SIZE", int32_t(Particles_Render_Type_Code::Camera_Aligned_Fixed_Size)},
        {"PARTICLES_RENDER_TYPE_VELOCITY_ALIGNED_FIXED_SIZE", int32_t(Particles_Render_Type_Code::Velocity_Aligned_Fixed_Size)},
        {"PARTICLES_INITIAL_COLOR_TYPE_UNIFORM", int32_t(Particles_Initial_Color_Type_Code::Uniform)},
        {"PARTICLES_INITIAL_COLOR_TYPE_RANDOM_PER_PARTICLE", int32_t(Particles_Initial_Color_Type_Code::Random_Per_Particle)},
        {"PARTICLES_INITIAL_COLOR_TYPE_PER_PARTICLE_SIZE", int32_t(Particles_Initial_Color_Type_Code::Per_Particle_Size)},
        {"PARTICLES_INITIAL_COLOR_TYPE_PER_PARTICLE_LIFETIME", int32_t(Particles_Initial_Color_Type_Code::Per_Particle_Lifetime)},
        {"PARTICLES_INITIAL_COLOR_TYPE_POSITION_BASED", int32_t(Particles_Initial_Color_Type_Code::Position_Based)},
        {"PARTICLES_INITIAL_COLOR_TYPE_CYCLE_WITH_TIME", int32_t(Particles_Initial_Color_Type_Code::Cycle_With_Time)},
        {"PARTICLES_INITIAL_COLOR_TYPE_PING_PONG_WITH_TIME", int32_t(Particles_Initial_Color_Type_Code::Ping_Pong_With_Time)},
        {"PARTICLES_BOUND_TYPE_IGNORE", int32_t(Particles_Bound_Type_Code::Ignore)},
        {"PARTICLES_BOUND_TYPE_KILL", int32_t(Particles_Bound_Type_Code::Kill)},
        {"PARTICLES_BOUND_TYPE_STOP", int32_t(Particles_Bound_Type_Code::Stop)},
        {"COLOR_MASK_NONE", int32_t(Color_Mask_Code::None)},
        {"COLOR_MASK_R", int32_t(Color_Mask_Code::R)},
        {"COLOR_MASK_G", int32_t(Color_Mask_Code::G)},
        {"COLOR_MASK_RG", int32_t(Color_Mask_Code::Rg)},
        {"COLOR_MASK_B", int32_t(Color_Mask_Code::B)},
        {"COLOR_MASK_RB", int32_t(Color_Mask_Code::Rb)},
        {"COLOR_MASK_GB", int32_t(Color_Mask_Code::Gb)},
        {"COLOR_MASK_RGB", int32_t(Color_Mask_Code::Rgb)},
        {"COLOR_MASK_A", int32_t(Color_Mask_Code::A)},
        {"COLOR_MASK_RA", int32_t(Color_Mask_Code::Ra)},
        {"COLOR_MASK_GA", int32_t(Color_Mask_Code::Ga)},
        {"COLOR_MASK_RGA", int32_t(Color_Mask_Code::Rga)},
        {"COLOR_MASK_BA", int32_t(Color_Mask_Code::Ba)},
        {"COLOR_MASK_RBA", int32_t(Color_Mask_Code::Rba)},
        {"COLOR_MASK_GBA", int32_t(Color_Mask_Code::Gba)},
        {"COLOR_MASK_RGBA", int32_t(Color_Mask_Code::Rgba)},
        {"MASKING_SOURCE_NONE", int32_t(Masking_Source_Code::None)},
        {"MASKING_SOURCE_SMOKE", int32_t(Masking_Source_Code::Smoke)},
        {"MASKING_SOURCE_TEMPERATURE", int32_t(Masking_Source_Code::Temperature)},
        {"MASKING_SOURCE_FUEL", int32_t(Masking_Source_Code::Fuel)},
        {"MASKING_SOURCE_FLAMES", int32_t(Masking_Source_Code::Flames)},
        {"MASKING_SOURCE_VELOCITY", int32_t(Masking_Source_Code::Velocity)},
        {"MASKING_SOURCE_VORTICITY", int32_t(Masking_Source_Code::Vorticity)},
        {"MASKING_SOURCE_HEIGHT", int32_t(Masking_Source_Code::Height)},
        {"MASKING_SOURCE_POST_PROCESSED_SMOKE", int32_t(Masking_Source_Code::Post_Processed_Smoke)},
        {"MASKING_SOURCE_POST_PROCESSED_TEMPERATURE", int32_t(Masking_Source_Code::Post_Processed_Temperature)},
        {"MASKING_SOURCE_POST_PROCESSED_FUEL", int32_t(Masking_Source_Code::Post_Processed_Fuel)},
        {"MASKING_SOURCE_POST_PROCESSED_FLAMES", int32_t(Masking_Source_Code::Post_Processed_Flames)},
        {"MASKING_SOURCE_PRE_PROCESSED_SMOKE", int32_t(Masking_Source_Code::Pre_Processed_Smoke)},
        {"MASKING_SOURCE_PRE_PROCESSED_TEMPERATURE", int32_t(Masking_Source_Code::Pre_Processed_Temperature)},
        {"MASKING_SOURCE_PRE_PROCESSED_FUEL", int32_t(Masking_Source_Code::Pre_Processed_Fuel)},
        {"MASKING_SOURCE_PRE_PROCESSED_FLAMES", int32_t(Masking_Source_Code::Pre_Processed_Flames)},
        {"MASKING_SOURCE_MASKING_SHAPES_SDF", int32_t(Masking_Source_Code::Masking_Shapes_Sdf)},
        {"MASKING_SOURCE_NOISE", int32_t(Masking_Source_Code::Noise)},
        {"MODULATION_SMOKE", int32_t(Modulation_Code::Smoke)},
        {"MODULATION_TEMPERATURE", int32_t(Modulation_Code::Temperature)},
        {"MODULATION_FUEL", int32_t(Modulation_Code::Fuel)},
        {"MODULATION_FLAMES", int32_t(Modulation_Code::Flames)},
        {"MODULATION_VELOCITY", int32_t(Modulation_Code::Velocity)},
        {"MODULATION_VORTICITY", int32_t(Modulation_Code::Vorticity)},
        {"MODULATION_HEIGHT", int32_t(Modulation_Code::Height)},
        {"MODULATION_POST_PROCESSED_SMOKE", int32_t(Modulation_Code::Post_Processed_Smoke)},
        {"MODULATION_POST_PROCESSED_TEMPERATURE", int32_t(Modulation_Code::Post_Processed_Temperature)},
        {"MODULATION_POST_PROCESSED_FUEL", int32_t(Modulation_Code::Post_Processed_Fuel)},
        {"MODULATION_POST_PROCESSED_FLAMES", int32_t(Modulation_Code::Post_Processed_Flames)},
        {"MODULATION_PRE_PROCESSED_SMOKE", int32_t(Modulation_Code::Pre_Processed_Smoke)},
        {"MODULATION_PRE_PROCESSED_TEMPERATURE", int32_t(Modulation_Code::Pre_Processed_Temperature)},
        {"MODULATION_PRE_PROCESSED_FUEL", int32_t(Modulation_Code::Pre_Processed_Fuel)},
        {"MODULATION_PRE_PROCESSED_FLAMES", int32_t(Modulation_Code::Pre_Processed_Flames)},
        {"MODULATION_MASKING_SHAPES_SDF", int32_t(Modulation_Code::Masking_Shapes_Sdf)},
        {"MODULATION_NOISE", int32_t(Modulation_Code::Noise)},
        {"MODULATION_CONSTANT", int32_t(Modulation_Code::Constant)},
    };
    // The array converts to a span that takes its length from the array type, so adding or
    // removing rows needs no count to be kept in step. Pointer and length stay valid until the
    // program's static objects are destroyed.
    return table;
}

} // namespace simulator
