// The descriptors of the Shading node.
//
// Generated from the node-type tables. Parameter rows are in descriptor order, so
// a row's position is its parameter index (the comment); the columns are name,
// label, default, bounds, bounds mode, unit, power, flags, then the description on
// a line of its own. Texts are exactly what the user sees; reals are written in the
// shortest decimal form of their 64-bit value. Registry completion fills field
// positions, empty labels, zero powers, colour bounds and empty slots.
//
// [SECTION] Shading

#include "graph/descriptor_rows.h"
#include "graph/node_shading.h"
#include "graph/registry_nodes.h"

namespace graph {

namespace {
using enum Parameter_Bounds_Mode;
using enum Row_Flags;
using enum Pin_Links;
} // namespace

// [SECTION] Shading

namespace {

// Describes the Shading node, which collects light nodes and passes its result to the Scene node.
// A wide parameter table holds the defaults for shadowing, occlusion, scattering, masking, flames,
// smoke and fuel, and one constant descriptor joins it to the pins and to the node's own
// functions. Unlike a node with a fixed tab list, this one obtains its tabs from
// node_shading_get_tabs. Control enters through shading_info, which hands the descriptor to
// make_node_info; there is no mutable state and no required call order. The input below allows any
// number of lights, since their contributions belong to one shading result.
constexpr Pin_Row shading_inputs[] = {
    {"Lights", "Lights contribution to the shading.", Any_Links, light_node_types},
};

// This row names no node kinds, whereas the output of the Scene node lists the kinds it may feed.
// The restriction that can be read for this link is on the receiving side: the Shading input of
// the Scene node lists shading_node_types. Anyone changing which nodes may connect has to look
// there as well. Both ends are Singleton, so one shading node serves one scene input, in contrast
// to the Any_Links input above, where several lights may arrive at the same pin. As the sole
// output it has position 0, and a further output should follow it.
constexpr Pin_Row shading_outputs[] = {
    {"Shading", "Represents shading data.", Singleton, {}},
};

// Row 6, adv_mode, is the only Static one; the others are Overridable. The "adv_parameters."
// prefix belongs to the name and does not mark one block: 8 to 26, 29 to 33 and 35 to 37 have it,
// while 27, 28 and 34 do not. Row 38 leaves its label to completion, but "." in row 7 is real
// text. Ranges can be one value: flames_remap_range holds 0 and 4000, and with row 50 on, 5000 is
// limited to 4000. By the texts, a fuel density of 3% falls under the default minimum of 5% and is
// ignored.
constexpr Parameter_Row shading_parameters[] = {
    {"master_extinction_color", "Extinction color", rgb(0.30196078431372547, 0.2549019607843137, 0.2), {0, 1}, Unbounded, "", 0, Overridable, // 0
     "Color of the shadows."},
    {"master_shadowing_intensity", "Smoke shadow density", real(100), {0, 500}, Unbounded, "%", 0, Overridable, // 1
     "Intensity of shadow."},
    {"master_shadowing_sharpness", "Shadowing sharpness", real(75), {0, 100}, Bound_Upper, "%", 0, Overridable, // 2
     "Sharpness of the lighting/shadowing."},
    {"master_smoke_thickness", "Smoke shadow intensity", real(50), {0, 100}, Unbounded, "%", 4, Overridable, // 3
     "Thickness of the smoke, lower values let the light go through it."},
    {"master_lighting_anisotropy", "Lighting anisotropy", real(50), {0, 100}, Unbounded, "%", 0, Overridable, // 4
     "."},
    {"master_ao", "Ambient occlusion", real(25), {0, 100}, Unbounded, "%", 0, Overridable, // 5
     "."},
    {"adv_mode", "Advanced parameters", flag(false), {0, 0}, Unbounded, "", 0, Static, // 6
     "Access advanced lighting parameters."},
    {"previous_mode", ".", flag(false), {0, 0}, Unbounded, "", 0, Overridable, // 7
     "."},
    {"adv_parameters.shadowing_intensity", "Volumetric shadow intensity", real(100), {0, 500}, Unbounded, "%", 0, Overridable, // 8
     "Intensity of shadow."},
    {"adv_parameters.shapes_shadowing_intensity", "Shapes shadow intensity", real(100), {0, 500}, Unbounded, "%", 0, Overridable, // 9
     "Intensity of shadow."},
    {"adv_parameters.max_shadow_density", "Shadow density clamping", real(0.2), {0, 1}, Unbounded, "", 0, Overridable, // 10
     "Maximum density used for the shadowing."},
    {"adv_parameters.extinction_color", "Extinction color", rgb(0, 0, 0), {0, 1}, Unbounded, "", 0, Overridable, // 11
     "Extinction color used for the shadowing."},
    {"adv_parameters.mopf_attenuation", "Light attenuation", real(95), {0, 100}, Unbounded, "%", 0, Overridable, // 12
     "Multi octave phase function attenuation."},
    {"adv_parameters.mopf_contribution", "Light contribution", real(85), {0, 100}, Unbounded, "%", 0, Overridable, // 13
     "Multi octave phase function contribution."},
    {"adv_parameters.mopf_phase_attenuation", "Phase attenuation", real(10), {0, 100}, Unbounded, "%", 0, Overridable, // 14
     "Multi octave phase function phase attenuation."},
    {"adv_parameters.mopf_octaves", "Octave count", integer(15), {1, 50}, Unbounded, "", 0, Overridable, // 15
     "Multi octave phase function octave count."},
    {"adv_parameters.mopf_phase_excentricity", "Lighting anisotropy", real(75), {0, 100}, Unbounded, "%", 0, Overridable, // 16
     "Approximation of the scattering phase function. Lower values will spread more evenly the scattering, higher values will increase the scattering when looking through the smoke to the light direction."},
    {"adv_parameters.shadowing_scattering", "Shadow scattering", real(0.4), {0, 2.5}, Unbounded, "m", 0, Overridable, // 17
     "Scattering distance of the shadowing in meters."},
    {"adv_parameters.shadow_softness", "Shadow softness", real(50), {0, 250}, Unbounded, "%", 0, Overridable, // 18
     "Softness of the shadow. Higher values means more diffuse shadows."},
    {"adv_parameters.ao_active", "AO active", flag(true), {0, 0}, Unbounded, "", 0, Overridable, // 19
     "Activate the ambient occlusion."},
    {"adv_parameters.ao_intensity", "AO overall intensity", real(50), {0, 150}, Unbounded, "%", 0, Overridable, // 20
     "Intensity of the overall ambient occlusion."},
    {"adv_parameters.ao_radius", "AO radius", real(1), {0.5, 3}, Unbounded, "", 0, Overridable, // 21
     "Radius of the AO."},
    {"adv_parameters.ao_intensity_dl", "Direct light occlusion scale", real(100), {0, 100}, Unbounded, "%", 0, Overridable, // 22
     "Intensity of the ambient occlusion in the direct lighting."},
    {"adv_parameters.ao_max_attenuation_dl", "Direct light max occlusion", real(70), {0, 100}, Unbounded, "%", 0, Overridable, // 23
     "Maximum color attenuation due to the AO. A value of 100% will have black area where the occlusion is intense"},
    {"adv_parameters.ao_intensity_em", "Emissive occlusion scale", real(100), {0, 100}, Unbounded, "%", 0, Overridable, // 24
     "Intensity of the ambient occlusion in the emissive."},
    {"adv_parameters.ao_max_attenuation_em", "Emissive max occlusion", real(70), {0, 100}, Unbounded, "%", 0, Overridable, // 25
     "Maximum color attenuation due to the AO. A value of 100% will have black area where the occlusion is intense"},
    {"adv_parameters.ao_extinction", "AO extinction tinting", rgb(0, 0, 0), {0, 1}, Unbounded, "", 0, Overridable, // 26
     "Extinction color of the ambien occlusion."},
    {"direct_scattering_contribution", "Direct light contribution", real(25), {0, 200}, Unbounded, "%", 0, Overridable, // 27
     "Contribution of the direct lighting to the scattering."},
    {"flames_scattering_contribution_intensity", "Flames contribution", real(100), {0, 1000}, Unbounded, "%", 0, Overridable, // 28
     "Contribution of the flames to the scattering."},
    {"adv_parameters.scattering_intensity", "Smoke scattering intensity", real(100), {0, 400}, Unbounded, "%", 0, Overridable, // 29
     "Intensity of the light scattering inside the smoke."},
    {"adv_parameters.fuel_scattering_intensity", "Fuel scattering intensity", real(0), {0, 400}, Unbounded, "%", 0, Overridable, // 30
     "Intensity of the light scattering inside the fuel."},
    {"adv_parameters.scattering_intensity_shapes", "Shapes scattering intensity", real(100), {0, 400}, Unbounded, "%", 0, Overridable, // 31
     "Intensity of the light scattering on shapes."},
    {"adv_parameters.scattering_intensity_ground", "Ground scattering intensity", real(100), {0, 400}, Unbounded, "%", 0, Overridable, // 32
     "Intensity of the light scattering on the ground."},
    {"adv_parameters.scattering_radius", "Scattering radius", real(3), {1, 20}, Unbounded, "m", 0, Overridable, // 33
     "Propagation radius of the scattering."},
    {"scattering_occlusion", "Scattering occlusion", real(0.75), {0, 10}, Bound_Lower, "", 0, Overridable, // 34
     "Occlusion/shadowing of the scattering."},
    {"adv_parameters.scattering_attenuation", "Scattering occlusion attenuation", real(0.5), {0, 1}, Unbounded, "", 0, Overridable, // 35
     "Accumulated occlusion decreases over distance."},
    {"adv_parameters.scattering_tinting", "Scattering tinting", rgb(1, 1, 1), {0, 1}, Unbounded, "", 0, Overridable, // 36
     "Scattering extinction color. This will define how intense the scattering will be on a per component basis."},
    {"adv_parameters.powder_intensity", "Cloud powder effect", real(0), {0, 500}, Unbounded, "%", 0, Overridable, // 37
     "Powder effect multiplier. Attenuates the scattering when entering the cloud"},
    {"masking_active", "", flag(false), {0, 0}, Unbounded, "", 0, Overridable, // 38
     "Activate or not the masking of emissive/flames."},
    {"masking_reference", "Density reference", real(0.3), {0, 1}, Unbounded, "", 0, Overridable, // 39
     "Reference density used by the masking, density values close to this will be used as mask."},
    {"masking_width", "Width", real(0.3), {0, 1}, Unbounded, "", 0, Overridable, // 40
     "Width of the masking, the bigger, the more masking."},
    {"masking_ramp", "Masking ramp", real(0.4), {0.01, 1}, Unbounded, "", 0, Overridable, // 41
     "Spreading of the making mask."},
    {"masking_intensity", "Masking intensity", real(100), {0, 100}, Bound_Lower, "%", 0, Overridable, // 42
     "Intensity/transparency of the masking."},
    {"masking_low_freq", "Low frequencies", real(50), {0, 100}, Unbounded, "%", 0, Overridable, // 43
     "Low frequencies details contribution to masking."},
    {"masking_med_freq", "Medium frequencies", real(50), {0, 100}, Unbounded, "%", 0, Overridable, // 44
     "Medium frequencies details contribution to masking."},
    {"masking_hi_freq", "High frequencies", real(50), {0, 100}, Unbounded, "%", 0, Overridable, // 45
     "High frequencies details contribution to masking."},
    {"element_flames_level", "Render flames", flag(true), {0, 0}, Unbounded, "", 0, Overridable, // 46
     "Flames rendering active."},
    {"flames_scattering_contribution", "Scattering contribution", flag(true), {0, 0}, Unbounded, "", 0, Overridable, // 47
     "Toggle contribution of the flames to the scattering, wether they are visible or not."},
    {"flames_remap_range", "Coloring remap range", min_max_float(0, 4000), {0, 10000}, Unbounded, "", 0, Overridable, // 48
     "Range for the color remapping."},
    {"flames_remap_ramp", "Coloring remap ramp", real(1), {0.01, 15}, Unbounded, "", 0, Overridable, // 49
     "Shape of the color remapping."},
    {"flames_remap_clamp", "Clamp the remapping", flag(true), {0, 0}, Unbounded, "", 0, Overridable, // 50
     "Clamping of the values within the given range of values."},
    {"flames_masking_by_flames", "Shaping by flames", real(100), {0, 5000}, Unbounded, "%", 0, Overridable, // 51
     "Intensity of the flames component used to shape the flames."},
    {"flames_masking_by_density", "Shaping by density", real(0), {0, 5000}, Unbounded, "%", 0, Overridable, // 52
     "Intensity of the density component used to shape the flames."},
    {"flames_coloring_source", "Flames coloring", enumerator(Flames_Coloring_Type::Blackbody), {0, 0}, Unbounded, "", 0, Overridable, // 53
     "Technique used to colorize flames."},
    {"blackbody_scale", "Blackbody ramp scale", real(100), {20, 500}, Unbounded, "%", 0, Overridable, // 54
     "Blackbody color ramp scaling."},
    {"flames_Ramp_color", "Fire color", rgba_gradient(0.92, 0.5, 0.2, 1), {0, 1}, Unbounded, "", 0, Overridable, // 55
     "Color of the fire."},
    {"flames_R_ramp", "Red ramp", real(1), {0.01, 15}, Unbounded, "", 4, Overridable, // 56
     "Red component ramp value."},
    {"flames_G_ramp", "Green ramp", real(1), {0.01, 15}, Unbounded, "", 4, Overridable, // 57
     "Green component ramp value."},
    {"flames_B_ramp", "Blue ramp", real(1), {0.01, 15}, Unbounded, "", 4, Overridable, // 58
     "Blue component ramp value."},
    {"flames_translucency_active", "Flames translucency", flag(false), {0, 0}, Unbounded, "", 0, Overridable, // 59
     "Allows translucency on the hottest part of the flames."},
    {"flames_translucency_level", "Translucency level", real(3500), {0, 10000}, Unbounded, "%", 0, Overridable, // 60
     "Temperature above which flames are translucent."},
    {"flames_translucency_width", "Translucency width", real(400), {0, 2000}, Unbounded, "%", 0, Overridable, // 61
     "Width of the transition between opaque and translucenty."},
    {"flames_density_min", "Flames density min limit", real(0), {0, 100}, Unbounded, "%", 0, Overridable, // 62
     "Minimum visible density of the flames. Any flames density under that threshold is ignored at the rendering."},
    {"flames_density_scale", "Flames density scale", real(100), {0, 300}, Unbounded, "%", 0, Overridable, // 63
     "Opacity/density of the flames."},
    {"flames_alpha", "Flames opacity", real(0), {0, 100}, Unbounded, "%", 0, Overridable, // 64
     "Flames opacity."},
    {"element_smoke_level", "Render smoke", flag(true), {0, 0}, Unbounded, "", 0, Overridable, // 65
     "Smoke rendering active."},
    {"smoke_remap_by_temp", "Remap by temperature", flag(false), {0, 0}, Unbounded, "", 0, Overridable, // 66
     "Remap the smoke color using temperature instead of density."},
    {"smoke_remap_range_temp", "Coloring remap range", min_max_float(0, 4500), {0, 10000}, Unbounded, "", 0, Overridable, // 67
     "Range for the color remapping"},
    {"smoke_remap_range", "Coloring remap range", min_max_float(0, 1), {0, 2}, Unbounded, "", 0, Overridable, // 68
     "Range for the color remapping"},
    {"smoke_remap_ramp", "Coloring remap ramp", real(1), {0.01, 15}, Unbounded, "", 0, Overridable, // 69
     "Shape of the color remapping."},
    {"smoke_coloring_source", "Smoke coloring", enumerator(Smoke_Coloring_Type::Single_Color), {0, 0}, Unbounded, "", 0, Overridable, // 70
     "Technique used to colorize the smoke."},
    {"color_single_smoke", "Smoke color", rgba_gradient(0.3, 0.3, 0.3, 1), {0, 1}, Unbounded, "", 0, Overridable, // 71
     "Color used for smoke."},
    {"color_thin_smoke", "Min color", rgba(0.3, 0.3, 0.3, 1), {0, 1}, Unbounded, "", 0, Overridable, // 72
     "Color used for thin/light smoke."},
    {"color_dense_smoke", "Max color", rgba(0.1, 0.1, 0.1, 1), {0, 1}, Unbounded, "", 0, Overridable, // 73
     "Color used for thick/dense smoke."},
    {"smoke_R_ramp", "Red ramp", real(1), {0.01, 15}, Unbounded, "", 4, Overridable, // 74
     "Red component ramp value."},
    {"smoke_G_ramp", "Green ramp", real(1), {0.01, 15}, Unbounded, "", 4, Overridable, // 75
     "Green component ramp value."},
    {"smoke_B_ramp", "Blue ramp", real(1), {0.01, 15}, Unbounded, "", 4, Overridable, // 76
     "Blue component ramp value."},
    {"smoke_density_min", "Smoke density min limit", real(0), {0, 100}, Unbounded, "%", 0, Overridable, // 77
     "Minimum visible density of the smoke. Any smoke density under that threshold is ignored at the rendering."},
    {"smoke_density_clamp", "Smoke density clamp", real(1000), {0, 1000}, Unbounded, "%", 0, Overridable, // 78
     "Maximum smoke density allowed at rendering, any density above that threshold is clamped to that value."},
    {"smoke_density_scale", "Smoke density scale", real(100), {0, 300}, Unbounded, "%", 0, Overridable, // 79
     "Opacity/density of the smoke."},
    {"element_fuel_level", "Render fuel", flag(false), {0, 0}, Unbounded, "", 0, Overridable, // 80
     "Fuel rendering active."},
    {"color_fuel", "Fuel color", rgb(0.12000000000000001, 0.12000000000000001, 1), {0, 1}, Unbounded, "%", 0, Overridable, // 81
     "Color of the fuel."},
    {"fuel_density_min", "Fuel density min limit", real(5), {0, 100}, Unbounded, "%", 0, Overridable, // 82
     "Minimum visible density of the fuel. Any fuel density under that threshold is ignored at the rendering."},
    {"fuel_density_scale", "Fuel density scale", real(100), {0, 300}, Unbounded, "%", 0, Overridable, // 83
     "Opacity/density of the fuel."},
};

// The tabs member is empty on purpose to match get_tabs in the vtable: this node's tabs come from
// a function, so a tab is added in node_shading_get_tabs and not here. Together with update and
// get_parameters that makes three functions of its own, more than Scene or Render name. Order
// matters in the initializer, because designated members must follow their declaration: get_tabs
// comes after get_parameters, and tabs comes before inputs. The tables must be defined above this
// point. Their lengths travel with the arrays, so adding a row needs no change in this object.
constexpr Descriptor_Row shading_descriptor{
    .label = "Shading",
    // Slots of the node type's own: update, get_parameters, get_tabs.
    .vtable = {.init = default_init,
               .delete_ = default_delete,
               .update = node_shading_update,
               .get_parameters = node_shading_get_parameters,
               .get_tabs = node_shading_get_tabs},
    .description = "This node contains all parameters related to the shading/lighting.",
    .tabs = {},
    .inputs = shading_inputs,
    .outputs = shading_outputs,
    .parameters = shading_parameters,
    .max_instances = 1,
    .toggleable = false,
};

} // namespace

// Has external linkage so that other sources can reach it, while the tables behind it remain
// private. What it supplies is 1 input, 1 output, an empty tab list and 84 parameters, indices 0
// to 83. A caller that wants the tabs must not conclude from the empty list that there are none;
// they come through the get_tabs slot. Since the tables are constants, a call cannot change the
// defaults seen by a later one: edits made to a running node's parameters have to live elsewhere.
Node_Info shading_info() {
    // Completion matters here for more than one column. Row 38 has an empty label, and most powers
    // are 0, so both are filled before use; row 3 and the ramps at 56 to 58 and 74 to 76 keep
    // their stated power of 4. Colour bounds are filled as well, so changing {0, 1} in a colour
    // row such as 0 or 81 may not have the effect it has in a real-valued row. Check the completed
    // entry after such an edit. The descriptor itself is constexpr, so these results cannot be
    // written back into it.
    return make_node_info(shading_descriptor);
}

} // namespace graph
