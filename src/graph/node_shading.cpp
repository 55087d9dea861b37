// Shading — its tabs and parameter lists (which follow the simulation mode
// downstream and the colour pins), the advanced block derived every frame
// from the simple-mode master values, and the colour pins that gradient
// colouring exposes.
//
// [SECTION] Lists with warnings
// [SECTION] Remap from the master values
// [SECTION] Colouring entries
// [SECTION] Slots

#include "graph/node_shading.h"

#include <algorithm>

#include "graph/node_simulation.h"
#include "graph/node_support.h"

namespace graph {

// [SECTION] Lists with warnings

void append_with_optional_warning(std::vector<std::string>* out, std::string_view name, std::string_view warning) {
    if (warning.empty()) {
        append(out, name);
        return;
    }
    // This branch writes through the pointer itself, so it needs its own null check.
    if (!out) return;
    std::string entry = "#attention ";
    // The parameter name comes straight after the marker and the rest is free text, as in
    // "#attention color_single_smoke Expose the smoke color to use a color gradient".
    entry.append(name).append(" ").append(warning);
    out->push_back(std::move(entry));
}

// [SECTION] Remap from the master values

namespace {

// The advanced block the six master values stand for; all 27 fields are
// set here, in 64-bit arithmetic, nothing clamped.
void remap_from_master_values(Node_Shading& shading) {
    // Runs opposite to the sharpness: 25 gives 0.75, and 100 or more stops at 0, so the softness,
    // scattering and radius below cannot turn negative. A negative sharpness goes above 1, for
    // example -50 gives 1.5.
    const f64 s = std::max(0.0, 1 - shading.master_shadowing_sharpness * 0.01);
    const f64 k = shading.master_smoke_thickness * 0.01;
    const f64 a = shading.master_lighting_anisotropy * 0.01;
    const f64 o = shading.master_ao * 0.01;

    // Writes go to the run-time block, so adv_parameters keeps its values while simple mode runs.
    // A field added to the struct needs a line here too, because node_shading_update copies the
    // whole block when advanced mode is switched on.
    Node_Shading_adv_parameters& r = shading.remap_parameters;
    r.shadowing_intensity = shading.master_shadowing_intensity;
    r.shapes_shadowing_intensity = 100;
    // With s at 0.75 the scattering is 1.875, the softness below 150 and the scattering radius 7.
    // With s at 0 they are 0, 0 and 1.
    r.shadowing_scattering = 2.5 * s;
    r.shadow_softness = 200 * s;
    // The offset keeps the limit above zero when the thickness is 0; a thickness of 60 gives 0.6 *
    // 0.5 + 0.01 = 0.31.
    r.max_shadow_density = k * 0.5 + 0.01;
    r.extinction_color = shading.master_extinction_color;
    r.mopf_attenuation = 95;
    r.mopf_contribution = 85;
    r.mopf_phase_attenuation = 10;
    r.mopf_octaves = Integer{15};
    r.mopf_phase_excentricity = a * 100;
    r.scattering_intensity = 150;
    r.scattering_intensity_shapes = 100;
    r.scattering_intensity_ground = 100;
    r.fuel_scattering_intensity = 0;
    r.scattering_attenuation = 0;
    r.scattering_tinting = shading.master_extinction_color;
    r.powder_intensity = 0;
    r.scattering_radius = 8 * s + 1;
    r.ao_active = o > 0; // false for zero, negative and not a number
    r.ao_intensity = 100 * o;
    r.ao_intensity_dl = 100;
    r.ao_intensity_em = 100;
    // Grows with the square of the master value: 0 gives 35, 50 gives 60 * 0.25 + 35 = 50, and 100
    // gives 95. The direct light limit below uses the same formula, so change both together if
    // they are to stay equal.
    r.ao_max_attenuation_em = 60 * o * o + 35;
    r.ao_max_attenuation_dl = 60 * o * o + 35;
    r.ao_radius = 1;
    r.ao_extinction = shading.master_extinction_color;
}

// [SECTION] Colouring entries

bool is_linked(const Input_Pin* pin) { return pin && !pin->links.empty(); }

// Adds the entries that belong to the chosen flame colour source, with a note when the state of
// the pin does not fit that source. The pin is looked up by the label of flames_Ramp_color, so
// renaming the label breaks the lookup.
void append_flames_colouring(const Node_Shading* shading, std::vector<std::string>* out) {
    const Input_Pin* pin = find_input_pin(&shading->node, "Fire color");
    switch (shading->flames_coloring_source) {
    case Flames_Coloring_Type::Blackbody:
        // flames_Ramp_color is not listed for this source, so the note stands as a separate label
        // entry. Any link triggers it, not just one from a gradient.
        if (is_linked(pin)) append(out, "#label Fire color is ignored when using blackbody coloring scheme");
        append(out, "blackbody_scale");
        break;
    case Flames_Coloring_Type::Color_Ramp:
        // The colour stays editable here, so the note goes on its own entry, and a link that is
        // not a gradient gives no note.
        append_with_optional_warning(out, "flames_Ramp_color",
                                     is_gradient_linked(pin) ? "Gradients are ignored when using color ramp coloring scheme" : "");
        append(out, {"flames_R_ramp", "flames_G_ramp", "flames_B_ramp", "#color_ramp_output_flames"});
        break;
    case Flames_Coloring_Type::Exposed_Color_Gradient:
        // The missing pin is tested first, so the user is told to expose it before being told to
        // connect it. Once a gradient is linked the plain name is added.
        append_with_optional_warning(out, "flames_Ramp_color",
                                     !pin                      ? "Expose the fire color to use a color gradient"
                                     : !is_gradient_linked(pin) ? "Connect the fire color pin to a gradient node"
                                                                : "");
        break;
    }
}

// Smoke counterpart of append_flames_colouring, using the pin labelled "Smoke color".
// color_single_smoke serves both the single colour and the gradient source, and the note tells
// whether a gradient is unwanted or still needed.
void append_smoke_colouring(const Node_Shading* shading, std::vector<std::string>* out) {
    const Input_Pin* pin = find_input_pin(&shading->node, "Smoke color");
    switch (shading->smoke_coloring_source) {
    case Smoke_Coloring_Type::Single_Color:
        append_with_optional_warning(out, "color_single_smoke",
                                     is_gradient_linked(pin) ? "Gradients are ignored when using single color coloring scheme" : "");
        break;
    case Smoke_Coloring_Type::Color_Ramp:
        if (is_linked(pin)) append(out, "#label Fire color pin is ignored when using color ramp coloring scheme");
        append(out, {"color_thin_smoke", "color_dense_smoke", "smoke_R_ramp", "smoke_G_ramp", "smoke_B_ramp",
                     "#color_ramp_output_smoke"});
        break;
    case Smoke_Coloring_Type::Exposed_Color_Gradient:
        append_with_optional_warning(out, "color_single_smoke",
                                     !pin                      ? "Expose the smoke color to use a color gradient"
                                     : !is_gradient_linked(pin) ? "Connect the smoke color pin to a gradient node"
                                                                : "");
        break;
    }
}

// Whether the Simulation node that feeds the Scene this node feeds is in
// Combustion mode. A disabled or switched-off node on either search (this
// one included) means no simulation.
bool is_combustion(Node* node) {
    // The search goes down to the Scene and then back up, since the simulation is looked for among
    // the nodes feeding the Scene and not above this one. If either search finds nothing the
    // answer is false, which leaves the Flames tab empty.
    Node* scene = find_connected_node(node, Node_Kind::Scene, Node_Traversal_Direction::Downstream);
    if (!scene) return false;
    const Node_Simulation* sim = find_connected<Node_Simulation>(scene, Node_Traversal_Direction::Upstream);
    return sim && sim->simulation_mode == Simulation_Mode::Combustion;
}

} // namespace

// [SECTION] Slots

void node_shading_update(Node* node) {
    Node_Shading* shading = node_cast<Node_Shading>(node);
    // Acts on the change of mode, not on the mode alone. The first update with adv_mode on and
    // previous_mode off copies the derived block; later ones leave adv_parameters alone, so edits
    // last. Leaving and re-entering advanced mode overwrites them. A node that starts with
    // adv_mode set needs previous_mode set as well, or its first update replaces its advanced
    // values.
    if (!shading->adv_mode) remap_from_master_values(*shading);
    // Switching advanced mode on starts from the block of the last simple-mode frame.
    else if (!shading->previous_mode) shading->adv_parameters = shading->remap_parameters;
    // Must come after the test above; stored earlier, it would hide the switch and the copy would
    // never happen.
    shading->previous_mode = shading->adv_mode;
    // Runs on each update while the gradient source is chosen. Nothing here withdraws the pin when
    // the source changes, so the colouring lists can still meet a linked pin under the other
    // sources.
    if (shading->flames_coloring_source == Flames_Coloring_Type::Exposed_Color_Gradient)
        expose_parameter_pin(node, "flames_Ramp_color");
    if (shading->smoke_coloring_source == Smoke_Coloring_Type::Exposed_Color_Gradient)
        expose_parameter_pin(node, "color_single_smoke");
}

// These strings are the keys node_shading_get_parameters compares against, so a tab renamed here
// must be renamed there or it comes up empty.
void node_shading_get_tabs(Node* node, std::vector<std::string>* out) {
    const Node_Shading* shading = node_cast<Node_Shading>(node);
    append(out, {"Lighting", "Scattering"});
    if (shading->adv_mode) append(out, "AO (adv)");
    append(out, {"Emissive masking", "Flames", "Smoke", "Fuel"});
}

void node_shading_get_parameters(Node* node, std::string_view tab, std::vector<std::string>* out) {
    const Node_Shading* shading = node_cast<Node_Shading>(node);
    // Chooses between the master values and the adv_parameters block. The dotted names reach into
    // that nested struct.
    const bool adv = shading->adv_mode;
    if (tab == "Lighting") {
        // In advanced mode the adv_mode entry comes with the note, so the box can still be
        // unchecked from this tab.
        if (adv)
            append(out, {"#attention adv_mode Unchecking \"Advanced parameters\" will reset your changes",
                         "adv_parameters.shadowing_intensity", "adv_parameters.shapes_shadowing_intensity",
                         "adv_parameters.max_shadow_density", "adv_parameters.extinction_color"});
        else
            append(out, {"adv_mode", "master_shadowing_sharpness", "master_lighting_anisotropy", "master_ao",
                         "master_extinction_color", "master_shadowing_intensity", "master_smoke_thickness"});
    } else if (tab == "Scattering") {
        // direct_scattering_contribution, flames_scattering_contribution_intensity and
        // scattering_occlusion sit outside the advanced block, so both modes list them.
        if (adv)
            append(out, {"adv_parameters.mopf_attenuation", "adv_parameters.mopf_contribution",
                         "adv_parameters.mopf_phase_attenuation", "adv_parameters.mopf_phase_excentricity",
                         "adv_parameters.mopf_octaves", "adv_parameters.shadowing_scattering",
                         "adv_parameters.shadow_softness", "direct_scattering_contribution",
                         "flames_scattering_contribution_intensity", "adv_parameters.fuel_scattering_intensity",
                         "adv_parameters.scattering_intensity", "adv_parameters.scattering_intensity_shapes",
                         "adv_parameters.scattering_intensity_ground", "adv_parameters.scattering_radius",
                         "scattering_occlusion", "adv_parameters.scattering_attenuation",
                         "adv_parameters.scattering_tinting", "adv_parameters.powder_intensity"});
        else
            append(out, {"direct_scattering_contribution", "flames_scattering_contribution_intensity",
                         "scattering_occlusion"});
    } else if (tab == "AO (adv)") {
        // There is no test of adv_mode here; it is node_shading_get_tabs that leaves this tab out
        // in simple mode.
        append(out, {"adv_parameters.ao_active", "adv_parameters.ao_intensity", "adv_parameters.ao_intensity_dl",
                     "adv_parameters.ao_max_attenuation_dl", "adv_parameters.ao_intensity_em",
                     "adv_parameters.ao_max_attenuation_em", "adv_parameters.ao_extinction",
                     "adv_parameters.ao_radius"});
    } else if (tab == "Emissive masking") {
        append(out, {"masking_active", "masking_reference", "masking_width", "masking_ramp", "masking_intensity",
                     "masking_low_freq", "masking_med_freq", "masking_hi_freq"});
    } else if (tab == "Flames") {
        if (!is_combustion(node)) return;
        append(out, "element_flames_level");
        // The scattering switch is offered while flames are not rendered. Either switch is enough
        // to bring in the remap and colouring entries, since scattered flame light can be wanted
        // without visible flames.
        if (!shading->element_flames_level) append(out, "flames_scattering_contribution");
        if (shading->element_flames_level || shading->flames_scattering_contribution) {
            append(out, {"flames_remap_range", "flames_remap_ramp", "flames_remap_clamp", "flames_masking_by_flames",
                         "flames_masking_by_density", "flames_coloring_source"});
            append_flames_colouring(shading, out);
        }
        append(out, "flames_translucency_active");
        if (shading->flames_translucency_active) append(out, {"flames_translucency_level", "flames_translucency_width"});
        append(out, {"flames_density_min", "flames_density_scale", "flames_alpha"});
    } else if (tab == "Smoke") {
        append(out, "element_smoke_level");
        // With smoke rendering off, the tab shows just its switch.
        if (!shading->element_smoke_level) return;
        if (is_combustion(node)) {
            append(out, "smoke_remap_by_temp");
            // Each remap basis has its own range field, so toggling the switch does not overwrite
            // the other range.
            append(out, shading->smoke_remap_by_temp ? "smoke_remap_range_temp" : "smoke_remap_range");
            append(out, {"smoke_remap_ramp", "smoke_coloring_source"});
            append_smoke_colouring(shading, out);
        }
        // Outside Combustion mode these are the entries that follow the switch, as the remap and
        // colouring ones are skipped.
        append(out, {"smoke_density_min", "smoke_density_clamp", "smoke_density_scale"});
    } else if (tab == "Fuel") {
        append(out, "element_fuel_level");
        if (shading->element_fuel_level && is_combustion(node))
            append(out, {"color_fuel", "fuel_density_min", "fuel_density_scale"});
    }
}

} // namespace graph
