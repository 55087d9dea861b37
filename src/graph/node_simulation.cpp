// The Simulation node: its tabs and parameter lists by mode, and the
// advanced block derived every frame from the four simple-mode controls.
//
// [SECTION] Attention notes
// [SECTION] Remap from the simple-mode controls
// [SECTION] Slots

#include "graph/node_simulation.h"

#include "graph/node_support.h"
#include "graph/node_volume.h"

namespace graph {

// [SECTION] Attention notes

const std::string_view simulation_loop_attention =
    "#attention looping_mode Note: The following functionality does not work with the Loop Simulation mode: "
    "upscaling, GPU-particles, shape particles, turbulence.\nThis mode is slower to compute and uses more memory; "
    "using sharp gradients can cause flickering. Consume at your own risk";

// The word after #attention is the field name adv_mode. The Combustion list appends this string in
// advanced mode, in the place where simple mode appends the plain adv_mode entry.
const std::string_view simulation_advanced_attention =
    "#attention adv_mode Unchecking \"Advanced parameters\" will reset your changes";

// [SECTION] Remap from the simple-mode controls

namespace {

// The advanced values the simple-mode controls stand for; evaluated in
// exactly this order in 64-bit arithmetic, nothing clamped.
Node_Simulation_adv_parameters remap_from_controls(const Node_Simulation& sim) {
    // The controls act as percentages: a master_smoke of 100 gives s = 1. The factor for d is
    // 0.0095 rather than 0.01, so a dissipation control of 100 gives d = 0.95.
    const f64 s = sim.master_smoke * 0.01;
    const f64 d = sim.master_smoke_dissipation * 0.0095;
    const f64 f = sim.master_flame * 0.01;
    const f64 e = 0.01 * sim.master_expansion;

    // Every field is assigned below, including those that stay zero. A field added to the struct
    // would come out as zero or false in simple mode until it gets a line here.
    Node_Simulation_adv_parameters r{};
    r.advect_fuel = true;
    r.color_advection_flow = 100;
    r.smoke_advection_flow = 100;
    r.temperature_advection_flow = 100;
    r.fuel_advection_flow = 100;
    r.flames_advection_flow = 100;
    // Fuel oxygen, temperature gain, fuel loss and cooling all follow the flame control. At
    // master_flame 50, f is 0.5, giving a fuel_OIF of 50 and a temperature gain of 6000.
    r.fuel_OIF = f * 100;
    r.combustion_ignition_temperature = 2600;
    r.combustion_temperature_gain = 12000 * f;
    r.combustion_flames_gain = 100;
    // This equals 60 - 40 * f, so more flame means less fuel loss: 60 at f = 0, 40 at f = 0.5, 20
    // at f = 1. Above f = 1.5 the result is negative. Merging the two subtractions could change
    // the rounding.
    r.combustion_fuel_loss = (60 - 20 * f) - 20 * f;
    r.combustion_gas_release = e * 300;
    r.extinction_smoke_temperature = 2160;
    r.extinction_flames_loss = 100;
    r.extinction_smoke_gain = s * 100;
    r.combustion_prog_combustion = 50;
    r.combustion_prog_extinction = 50;
    // Cooling falls as the flame control rises: 50 at f = 0, 27.5 at f = 0.5 and 5 at f = 1. It
    // drops below zero once master_flame passes about 111.
    r.temperature_cooling = f * (-45) + 50;
    r.flames_oxygen_weight = 100;
    r.force_dissipation_rate = 0;
    // The net factor on the control is 0.95, so a master_smoke_dissipation of 20 gives a rate of
    // 19. This is the only dissipation rate that simple mode can make nonzero.
    r.smoke_dissipation_rate = d * 100;
    r.flames_dissipation_rate = 0;
    r.fuel_dissipation_rate = 0;
    r.smoke_dissipation = 0;
    r.flames_dissipation = 0;
    r.fuel_dissipation = 0;
    r.force_diffusion = 0;
    r.smoke_diffusion = 0;
    r.color_diffusion = 0;
    r.temperature_diffusion = 80;
    r.flames_diffusion = 0;
    r.fuel_diffusion = 0;
    r.smoke_diffusion_by_temp = false;
    r.smoke_diffusion_by_temp_min = 0;
    r.smoke_diffusion_by_temp_max = 0;
    return r;
}

} // namespace

// [SECTION] Slots

void node_simulation_update(Node* node) {
    // The order of these steps matters. The remap is refreshed only in simple mode, so on the
    // switch to advanced it still holds the values of the last simple-mode update, and those are
    // copied into adv_parameters. While adv_mode stays on, changes to the master controls reach
    // neither block.
    Node_Simulation* sim = node_cast<Node_Simulation>(node);
    if (!sim->adv_mode) sim->remap_parameters = remap_from_controls(*sim);
    // Advanced editing starts from what simple mode produced.
    if (sim->adv_mode && !sim->previous_mode) sim->adv_parameters = sim->remap_parameters;
    // This must come last, because the test above needs the mode of the preceding update to see
    // the switch. Later advanced updates then leave the user's edits alone. Switching off keeps
    // adv_parameters as it is, but the next switch on overwrites it. The flag is listed among the
    // parameters, unlike remap_parameters.
    sim->previous_mode = sim->adv_mode;
}

// Tabs are appended in display order, and each name must match a string tested in
// node_simulation_get_parameters, or the tab would have an empty list.
void node_simulation_get_tabs(Node* node, std::vector<std::string>* out) {
    Node_Simulation* sim = node_cast<Node_Simulation>(node);
    if (!out) return;
    append(out, "Simulation Size");
    // The particle tab depends on another node: it needs a Volume node found downstream whose
    // rendering mode is not Volumetric. With no such node the tab is left out.
    if (Node_Volume* volume = find_connected<Node_Volume>(node, Node_Traversal_Direction::Downstream))
        if (volume->main_rendering_mode != Main_Rendering_Mode::Volumetric) append(out, "Particles Physics");
    append(out, {"Simulation", "Time Control"});
    if (sim->simulation_mode == Simulation_Mode::Combustion) {
        // Advanced mode keeps the first tab and adds the detail tabs after it. A simulation mode
        // other than the two tested here gets none of them.
        if (sim->adv_mode)
            append(out, {"Combustion", "Flow (adv)", "Dissipation (adv)", "Diffusion (adv)"});
        else
            append(out, "Combustion");
    } else if (sim->simulation_mode == Simulation_Mode::Colored_Smoke) {
        // There is no Flow tab for colored smoke, since its two flow parameters appear in the
        // "Smoke behavior" list itself.
        if (sim->adv_mode)
            append(out, {"Smoke behavior", "Dissipation (adv)", "Diffusion (adv)"});
        else
            append(out, "Smoke behavior");
    }
    append(out, {"Vorticity", "Force", "Wind", "Shredding", "Turbulence", "Mask"});
}

// Selects a list by exact tab name, and an unknown name appends nothing. It does not check that
// node_simulation_get_tabs currently offers the tab, so the lists must cope with either mode.
// Names starting with "adv_parameters." point into the nested block.
void node_simulation_get_parameters(Node* node, std::string_view tab, std::vector<std::string>* out) {
    Node_Simulation* sim = node_cast<Node_Simulation>(node);
    if (!out) return;
    const bool combustion = sim->simulation_mode == Simulation_Mode::Combustion;
    const bool colored_smoke = sim->simulation_mode == Simulation_Mode::Colored_Smoke;

    if (tab == "Simulation Size") {
        append(out, {"#current_size", "requested_num_voxels", "requested_voxel_size", "requested_upscaling",
                     "#apply_new_resolution", "fast_upscaler", "zero_position_x", "zero_position_y",
                     "zero_position_z"});
    } else if (tab == "Particles Physics") {
        append(out, {"part_advection_chaos", "part_substepping", "part_tricubic_advection", "part_bound_type",
                     "part_ground_type", "part_gravity_intensity", "part_velocity_damping"});
    } else if (tab == "Simulation") {
        append(out, {"simulation_mode", "advection_mode", "advection_accuracy", "advect_BFECC_velocity",
                     "advection_offset", "disable_sticky_colliders"});
    } else if (tab == "Time Control") {
        // In loop mode the attention string, which carries the name looping_mode, stands in for
        // the plain entry, so the mode selector is listed once either way.
        if (sim->looping_mode == Simulation_Looping_Mode::Loop_Simulation)
            append(out, {simulation_loop_attention, "#loop_bounds"});
        else
            append(out, "looping_mode");
        // The freeze_simulation entry is repeated in each case because its place differs: it
        // follows the blending entries or repeat_frames where those are present.
        switch (sim->looping_mode) {
        case Simulation_Looping_Mode::No_Looping: append(out, "freeze_simulation"); break;
        case Simulation_Looping_Mode::Loop_Simulation:
            append(out, {"blending_mode", "blending_curve", "freeze_simulation"});
            break;
        case Simulation_Looping_Mode::Repeat_Simulation: append(out, {"repeat_frames", "freeze_simulation"}); break;
        default: break;
        }
        append(out, {"timestep", "pause_after_exporting"});
    } else if (tab == "Combustion") {
        // Only one set is shown: the derived values for direct editing, or the four master
        // controls that remap_from_controls reads.
        if (sim->adv_mode)
            append(out, {simulation_advanced_attention, "adv_parameters.advect_fuel", "adv_parameters.fuel_OIF",
                         "adv_parameters.flames_oxygen_weight", "adv_parameters.combustion_ignition_temperature",
                         "adv_parameters.combustion_temperature_gain", "adv_parameters.combustion_flames_gain",
                         "adv_parameters.combustion_fuel_loss", "adv_parameters.combustion_gas_release",
                         "adv_parameters.extinction_flames_loss", "adv_parameters.extinction_smoke_temperature",
                         "adv_parameters.extinction_smoke_gain", "adv_parameters.combustion_prog_combustion",
                         "adv_parameters.combustion_prog_extinction"});
        else
            append(out, {"adv_mode", "master_smoke", "master_smoke_dissipation", "master_flame", "master_expansion"});
    } else if (tab == "Smoke behavior") {
        append(out, "adv_mode");
        if (sim->adv_mode)
            append(out, {"adv_parameters.smoke_advection_flow", "adv_parameters.color_advection_flow"});
    } else if (tab == "Flow (adv)") {
        append(out, {"adv_parameters.smoke_advection_flow", "adv_parameters.temperature_advection_flow",
                     "adv_parameters.flames_advection_flow", "adv_parameters.fuel_advection_flow"});
    } else if (tab == "Dissipation (adv)") {
        // Temperature, flames and fuel entries are for combustion only. Any mode other than these
        // two leaves the list empty.
        if (colored_smoke)
            append(out, {"adv_parameters.force_dissipation_rate", "adv_parameters.smoke_dissipation_rate",
                         "adv_parameters.smoke_dissipation"});
        else if (combustion)
            append(out, {"adv_parameters.temperature_cooling", "adv_parameters.force_dissipation_rate",
                         "adv_parameters.smoke_dissipation_rate", "adv_parameters.flames_dissipation_rate",
                         "adv_parameters.fuel_dissipation_rate", "adv_parameters.smoke_dissipation",
                         "adv_parameters.flames_dissipation", "adv_parameters.fuel_dissipation"});
    } else if (tab == "Diffusion (adv)") {
        if (combustion)
            append(out, {"adv_parameters.temperature_diffusion", "adv_parameters.fuel_diffusion",
                         "adv_parameters.flames_diffusion"});
        if (colored_smoke) append(out, "adv_parameters.color_diffusion");
        append(out, {"adv_parameters.smoke_diffusion", "adv_parameters.smoke_diffusion_by_temp"});
        // The temperature limits appear only while their switch is on. The switch is read from
        // adv_parameters, the block being edited, not from remap_parameters.
        if (sim->adv_parameters.smoke_diffusion_by_temp)
            append(out, {"adv_parameters.smoke_diffusion_by_temp_min", "adv_parameters.smoke_diffusion_by_temp_max"});
        append(out, "adv_parameters.force_diffusion");
    } else if (tab == "Vorticity") {
        append(out, {"vorticity_pre_advection", "vorticity", "large_vorticity", "vorticity_velocity",
                     "vorticity_temperature", "vorticity_smoke", "vorticity_constant", "vorticity_ramp"});
    } else if (tab == "Force") {
        append(out, {"force_tightness_pc", "buoyancy", "smoke_weight"});
        if (combustion) append(out, "fuel_weight");
        append(out, {"overall_gravity", "blocking_x_plus", "blocking_x_minus", "blocking_y_plus", "blocking_y_minus",
                     "blocking_z_plus", "blocking_z_minus"});
    } else if (tab == "Wind") {
        append(out, {"wind_direction", "wind_randomization", "wind_speed", "wind_chaos"});
    } else if (tab == "Shredding") {
        append(out, {"shredding_intensity", "shredding_temp_threshold", "shredding_threshold_width"});
    } else if (tab == "Turbulence") {
        append(out, {"turbulence_advection", "turbulence_smoke"});
        // Tested as "not colored smoke" rather than as combustion, so any further simulation mode
        // would list this entry too, unlike fuel_weight in the "Force" list.
        if (!colored_smoke) append(out, "turbulence_temperature");
        append(out, {"turbulence_size", "turbulence_speed"});
    } else if (tab == "Mask") {
        append(out, {"mask_shape", "mask_intensity", "mask_distance"});
    }
}

} // namespace graph
