#pragma once
// Node_Simulation node record (kind 16, "Simulation").
//
// The parameter fields, their field table and the descriptor data are generated
// from the node-type tables; run-time fields and procedures are written by hand.

#include <array>
#include <string>

#include "graph/graph.h"

namespace graph {

struct Node_Simulation_adv_parameters {
    bool advect_fuel{}; // 34 "Advect fuel"
    f64 smoke_advection_flow{}; // 35 "Smoke advection flow"
    f64 temperature_advection_flow{}; // 36 "Temperature advection flow"
    f64 fuel_advection_flow{}; // 37 "Fuel advection flow"
    f64 flames_advection_flow{}; // 38 "Flames advection flow"
    f64 color_advection_flow{}; // 39 "Color advection flow"
    f64 fuel_OIF{}; // 41 "Oxygen in fuel"
    f64 combustion_ignition_temperature{}; // 42 "Combustion ignition temp"
    f64 combustion_temperature_gain{}; // 43 "Combustion temp gain"
    f64 combustion_flames_gain{}; // 44 "Combustion flames gain"
    f64 combustion_fuel_loss{}; // 45 "Combustion fuel loss"
    f64 combustion_gas_release{}; // 46 "Combustion gas relase"
    f64 extinction_smoke_temperature{}; // 47 "Extinction smoke temp"
    f64 extinction_flames_loss{}; // 48 "Extinction flames loss"
    f64 extinction_smoke_gain{}; // 49 "Extinction smoke gain"
    f64 combustion_prog_combustion{}; // 50 "Progressive ignition"
    f64 combustion_prog_extinction{}; // 51 "Progressive extinction"
    f64 temperature_cooling{}; // 52 "Temperature dissipation (*)"
    f64 flames_oxygen_weight{}; // 53 "Oxygen in flames (*)"
    f64 force_dissipation_rate{}; // 54 "Velocity dissipation (*)"
    f64 smoke_dissipation_rate{}; // 55 "Smoke dissipation (*)"
    f64 flames_dissipation_rate{}; // 56 "Flames dissipation (*)"
    f64 fuel_dissipation_rate{}; // 57 "Fuel dissipation (*)"
    f64 smoke_dissipation{}; // 58 "Smoke dissipation (-)"
    f64 flames_dissipation{}; // 59 "Flames dissipation (-)"
    f64 fuel_dissipation{}; // 60 "Fuel dissipation (-)"
    f64 force_diffusion{}; // 72 "Force Diffusion"
    f64 smoke_diffusion{}; // 73 "Smoke Diffusion"
    f64 color_diffusion{}; // 74 "Color Diffusion"
    f64 temperature_diffusion{}; // 75 "Temperature Diffusion"
    f64 flames_diffusion{}; // 76 "Flames Diffusion"
    f64 fuel_diffusion{}; // 77 "Fuel Diffusion"
    bool smoke_diffusion_by_temp{}; // 78 "Smoke diffusion by temperature"
    f64 smoke_diffusion_by_temp_min{}; // 79 "Min temperature"
    f64 smoke_diffusion_by_temp_max{}; // 80 "Max temperature"
};
MV_RECORD(Node_Simulation_adv_parameters, advect_fuel, smoke_advection_flow,
          temperature_advection_flow, fuel_advection_flow, flames_advection_flow,
          color_advection_flow, fuel_OIF, combustion_ignition_temperature,
          combustion_temperature_gain, combustion_flames_gain, combustion_fuel_loss,
          combustion_gas_release, extinction_smoke_temperature, extinction_flames_loss,
          extinction_smoke_gain, combustion_prog_combustion, combustion_prog_extinction,
          temperature_cooling, flames_oxygen_weight, force_dissipation_rate, smoke_dissipation_rate,
          flames_dissipation_rate, fuel_dissipation_rate, smoke_dissipation, flames_dissipation,
          fuel_dissipation, force_diffusion, smoke_diffusion, color_diffusion,
          temperature_diffusion, flames_diffusion, fuel_diffusion, smoke_diffusion_by_temp,
          smoke_diffusion_by_temp_min, smoke_diffusion_by_temp_max)

struct Node_Simulation {
    static constexpr Node_Kind kind = Node_Kind::Simulation;
    Node node;

    // Parameters (descriptor index and label)
    Upscaler_Setting upscaling{}; // 0 "Upscaling"
    Vec3 minimum_bounds{}; // 1 "Minimum Bounds"
    Vec3 maximum_bounds{}; // 2 "Maximum Bounds"
    std::array<Integer, 3> num_voxels{}; // 3 "Voxel count"
    f64 voxel_size{}; // 4 "Voxel size"
    Upscaler_Setting requested_upscaling{}; // 5 "Upscaling"
    Vec3 requested_minimum_bounds{}; // 6 "Minimum Bounds"
    Vec3 requested_maximum_bounds{}; // 7 "Maximum Bounds"
    std::array<Integer, 3> requested_num_voxels{}; // 8 "Voxel count"
    f64 requested_voxel_size{}; // 9 "Voxel size"
    Zero_Positioning zero_position_x{}; // 10 "Zero position on X"
    Zero_Positioning zero_position_y{}; // 11 "Zero position on Y"
    Zero_Positioning zero_position_z{}; // 12 "Zero position on Z"
    bool adv_mode{}; // 13 "Advanced parameters"
    bool previous_mode{}; // 14 "."
    f64 master_smoke{}; // 15 "Generated smoke"
    f64 master_smoke_dissipation{}; // 16 "Smoke dissipation"
    f64 master_flame{}; // 17 "Flame intensity"
    f64 master_expansion{}; // 18 "Expansion"
    bool fast_upscaler{}; // 19 "Fast upscaler"
    Simulation_Looping_Mode looping_mode{}; // 20 "Looping Mode"
    Blending_Mode blending_mode{}; // 21 "Blending Mode"
    Blending_Curve blending_curve{}; // 22 "Blending Curve"
    Min_Max_Int loop_bounds{}; // 23 "Loop Bounds"
    bool freeze_simulation{}; // 24 "Freeze Simulation"
    Integer repeat_frames{}; // 25 "Repeat Frame"
    f64 timestep{}; // 26 "Timestep"
    bool pause_after_exporting{}; // 27 "Pause after exporting"
    Advection_Mode advection_mode{}; // 28 "Advection method"
    Advection_Accuracy advection_accuracy{}; // 29 "Advection accuracy"
    bool advect_BFECC_velocity{}; // 30 "Advect BFECC velocity"
    bool disable_sticky_colliders{}; // 31 "Disable sticky colliders"
    Vec3 advection_offset{}; // 32 "Advection offset"
    Simulation_Mode simulation_mode{}; // 33 "Simulation Mode"
    Node_Simulation_adv_parameters adv_parameters{};
    f64 force_tightness_pc{}; // 40 "Force Tightness"
    f64 buoyancy{}; // 61 "Buoyancy"
    f64 smoke_weight{}; // 62 "Smoke weight"
    f64 fuel_weight{}; // 63 "Fuel weight"
    bool vorticity_pre_advection{}; // 64 "Pre advection vorticity"
    f64 vorticity{}; // 65 "Vorticity intensity"
    f64 vorticity_velocity{}; // 66 "Velocity mask"
    f64 vorticity_temperature{}; // 67 "Temperature mask"
    f64 vorticity_smoke{}; // 68 "Smoke mask"
    f64 vorticity_constant{}; // 69 "Constant mask"
    f64 large_vorticity{}; // 70 "Large vorticity intensity"
    f64 vorticity_ramp{}; // 71 "Vorticity ramp"
    f64 turbulence_advection{}; // 81 "Advection turbulence"
    f64 turbulence_smoke{}; // 82 "Smoke turbulence"
    f64 turbulence_temperature{}; // 83 "Temperature turbulence"
    f64 turbulence_size{}; // 84 "Turbulence size"
    f64 turbulence_speed{}; // 85 "Animation speed"
    Mask_Shape mask_shape{}; // 86 "Mask shape"
    f64 mask_intensity{}; // 87 "Mask intensity"
    f64 mask_distance{}; // 88 "Mask distance"
    f64 overall_gravity{}; // 89 "Gravity multiplier"
    bool blocking_z_minus{}; // 90 "Blocking Z- ground"
    bool blocking_z_plus{}; // 91 "Blocking Z+ ceiling"
    bool blocking_y_minus{}; // 92 "Blocking Y- front"
    bool blocking_y_plus{}; // 93 "Blocking Y+ back"
    bool blocking_x_minus{}; // 94 "Blocking X- left"
    bool blocking_x_plus{}; // 95 "Blocking X+ right"
    Vec3 wind_direction{}; // 96 "Wind direction"
    Vec3 wind_randomization{}; // 97 "Wind dir randomization"
    f64 wind_speed{}; // 98 "Wind speed"
    f64 wind_chaos{}; // 99 "Wind chaos"
    f64 shredding_intensity{}; // 100 "Shredding intensity"
    f64 shredding_temp_threshold{}; // 101 "Shredding temp threshold"
    f64 shredding_threshold_width{}; // 102 "Shredding threshold width"
    f64 part_advection_chaos{}; // 103 "Advection chaos"
    bool part_substepping{}; // 104 "Adaptive substep advection"
    bool part_tricubic_advection{}; // 105 "Advection using tricubic interpolation"
    f64 part_gravity_intensity{}; // 106 "Gravity intensity"
    f64 part_velocity_damping{}; // 107 "Velocity damping"
    Particle_OOB_Type part_bound_type{}; // 108 "Non ground bounds"
    Particle_OOB_Type part_ground_type{}; // 109 "Ground bound"

    // Run-time (not parameters, never stored)
    // The advanced values derived from the four simple-mode controls by `update`.
    Node_Simulation_adv_parameters remap_parameters{};
    Vec3 zero_position_in_units{}; // offset of the domain's zero point per axis, metres; written by the simulation set-up
    bool should_apply_new_resolution = false; // apply the requested size at the next simulation set-up
    u64 requested_resolution_hash = 0; // hash of the requested size last applied or first seen; 0 = none yet
};
MV_RECORD(Node_Simulation, upscaling, minimum_bounds, maximum_bounds, num_voxels, voxel_size,
          requested_upscaling, requested_minimum_bounds, requested_maximum_bounds,
          requested_num_voxels, requested_voxel_size, zero_position_x, zero_position_y,
          zero_position_z, adv_mode, previous_mode, master_smoke, master_smoke_dissipation,
          master_flame, master_expansion, fast_upscaler, looping_mode, blending_mode,
          blending_curve, loop_bounds, freeze_simulation, repeat_frames, timestep,
          pause_after_exporting, advection_mode, advection_accuracy, advect_BFECC_velocity,
          disable_sticky_colliders, advection_offset, simulation_mode, adv_parameters,
          force_tightness_pc, buoyancy, smoke_weight, fuel_weight, vorticity_pre_advection,
          vorticity, vorticity_velocity, vorticity_temperature, vorticity_smoke, vorticity_constant,
          large_vorticity, vorticity_ramp, turbulence_advection, turbulence_smoke,
          turbulence_temperature, turbulence_size, turbulence_speed, mask_shape, mask_intensity,
          mask_distance, overall_gravity, blocking_z_minus, blocking_z_plus, blocking_y_minus,
          blocking_y_plus, blocking_x_minus, blocking_x_plus, wind_direction, wind_randomization,
          wind_speed, wind_chaos, shredding_intensity, shredding_temp_threshold,
          shredding_threshold_width, part_advection_chaos, part_substepping,
          part_tricubic_advection, part_gravity_intensity, part_velocity_damping, part_bound_type,
          part_ground_type)

// The node type's procedures (node_simulation.cpp).
void node_simulation_update(Node* node);
void node_simulation_get_tabs(Node* node, std::vector<std::string>* out);
void node_simulation_get_parameters(Node* node, std::string_view tab, std::vector<std::string>* out);
// The attention notes of the "Time Control" and "Combustion" lists.
extern const std::string_view simulation_loop_attention;
extern const std::string_view simulation_advanced_attention;

} // namespace graph
