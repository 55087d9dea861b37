#pragma once
// Node_Emitter node record (kind 14, "Emitter").
//
// The parameter fields, their field table and the descriptor data are generated
// from the node-type tables; run-time fields and procedures are written by hand.

#include <array>
#include <string>

#include "graph/graph.h"

namespace graph {

struct Node_Emitter {
    static constexpr Node_Kind kind = Node_Kind::Emitter;
    Node node;

    // Parameters (descriptor index and label)
    f64 simple_temperature{}; // 0 "Temperature"
    f64 simple_fuel_rate{}; // 1 "Fuel Rate"
    f64 simple_smoke_rate{}; // 2 "Smoke Rate"
    Component_Emission_Type temperature_emission_type{}; // 3 "Temperature emission"
    Component_Emission_Type fuel_emission_type{}; // 4 "Fuel emission"
    Component_Emission_Type smoke_emission_type{}; // 5 "Smoke emission"
    f64 simple_temperature_rate{}; // 6 "Temperature rate"
    f64 simple_fuel{}; // 7 "Fuel"
    f64 simple_smoke{}; // 8 "Smoke"
    f64 temperature_max{}; // 9 "Max temperature"
    f64 fuel_max{}; // 10 "Max fuel"
    f64 smoke_max{}; // 11 "Max smoke"
    Vec3 position{}; // 12 "Position"
    Vec3 rotation{}; // 13 "Rotation"
    f64 divergence_rate{}; // 14 "Additional pressure rate"
    f64 velocity_transfer{}; // 15 "Velocity transfer"
    f64 divergence_rnd_scale{}; // 16 "Pressure random scale"
    f64 divergence_rnd_intensity{}; // 17 "Pressure random intensity"
    Integer divergence_rnd_seed{}; // 18 "Pressure random seed"
    f64 divergence_rnd_speed{}; // 19 "Pressure random speed"
    f64 temperature_tightness{}; // 20 "Temperature Tightness"
    f64 smoke_tightness{}; // 21 "Smoke Tightness"
    f64 fuel_tightness{}; // 22 "Fuel Tightness"
    f64 emission_smoothness{}; // 23 "Emission smoothness"
    f64 burst_duration{}; // 24 "Duration of burst"
    f64 burst_interval{}; // 25 "Time between bursts"
    bool active{}; // 26 "Emitter activity"
    Color_Rgb smoke_primary_color{}; // 27 "Smoke Color"
    bool show_emitter{}; // 28 "Show emitter"
    bool shadow_caster{}; // 29 "Shadow caster"
    Color_Rgb emitter_albedo{}; // 30 "Albedo"
    bool emitter_emit_light{}; // 31 "Emit light"
    Color_Rgb emitter_emissive{}; // 32 "Emissive"
    f64 emitter_emissive_intensity{}; // 33 "Emissive intensity"
    f64 part_emission_rate{}; // 34 "Emission rate"
    bool part_emitter_active{}; // 35 "Continuous emission"
    f64 part_emission_burst_size{}; // 36 "Burst size"
    bool part_emitter_burst{}; // 37 "Burst emission"
    Particle_Shading_Type part_shading_type{}; // 38 "Shading type"
    Particle_Emission_Type part_emission_type{}; // 39 "Emission type"
    f64 part_emission_density{}; // 40 "Emission density"
    f64 part_emission_cluster_size{}; // 41 "Cluster size"
    Min_Max_Float particles_size_limits{}; // 42 "Size limits"
    Min_Max_Float particles_lifetime_limits{}; // 43 "Lifetime limits"
    Particle_Initial_Color_Type particles_initial_color_type{}; // 44 "Initial color type"
    Particle_Color_Filter_Type particles_color_filter_type{}; // 45 "Modulation type"
    bool particles_color_filter_flip{}; // 46 "Flip modulation gradient"
    Min_Max_Float particles_filter_life_limits{}; // 47 "Modulation over life limits"
    Min_Max_Float particles_filter_size_limits{}; // 48 "Modulation over size limits"
    Min_Max_Float particles_filter_speed_limits{}; // 49 "Modulation over speed limits"
    Color_Rgba_Gradient particles_initial_color{}; // 50 "Initial color"
    Color_Rgba_Gradient particles_modulation_color{}; // 51 "Modulation color"
    f64 particles_color_boost{}; // 52 "Color boost"
    f64 particles_alpha{}; // 53 "Opacity"
    f64 particles_alpha_att{}; // 54 "Alpha attenuation over life"
    f64 particles_shadow_intensity{}; // 55 "Shadowing intensity"
    f64 particles_size_att{}; // 56 "Size attenuation over life"
    f64 particles_time_rnd{}; // 57 "Timing randomness"
    f64 particles_tightness{}; // 58 "Tightness"
    f64 particles_tightness_att{}; // 59 "Tightness att. over life"
    f64 particles_cycle_duration{}; // 60 "Cycle duration"
    f64 particles_noise_frequency{}; // 61 "Noise frequency"
    f64 particles_noise_speed{}; // 62 "Noise speed"
    f64 particles_fading_rate{}; // 63 "Embers fading rate"
    f64 particles_fading_probability{}; // 64 "Embers chance"
    f64 particles_velocity_scale{}; // 65 "Velocity scale"
    Particle_Render_Type particles_render_type{}; // 66 "Particles render type"
    Particle_Blur_Type particles_blur_type{}; // 67 "Blur type"
    f64 particles_velocity_limit{}; // 68 "Velocity limit"
    f64 particles_sharpness{}; // 69 "Sharpness"

    // Run-time (not parameters, never stored; written by the simulation set-up and the render callback)
    Vec4 q_rotation{};          // an orientation given as a quaternion
    bool use_q_rotation = false; // take `q_rotation` instead of `rotation` for the next frame
    Vec3 previous_position{};   // the transform of the previous frame
    Vec3 previous_rotation{};
    Vec4 previous_q_rotation{};
};
MV_RECORD(Node_Emitter, simple_temperature, simple_fuel_rate, simple_smoke_rate,
          temperature_emission_type, fuel_emission_type, smoke_emission_type,
          simple_temperature_rate, simple_fuel, simple_smoke, temperature_max, fuel_max, smoke_max,
          position, rotation, divergence_rate, velocity_transfer, divergence_rnd_scale,
          divergence_rnd_intensity, divergence_rnd_seed, divergence_rnd_speed,
          temperature_tightness, smoke_tightness, fuel_tightness, emission_smoothness,
          burst_duration, burst_interval, active, smoke_primary_color, show_emitter, shadow_caster,
          emitter_albedo, emitter_emit_light, emitter_emissive, emitter_emissive_intensity,
          part_emission_rate, part_emitter_active, part_emission_burst_size, part_emitter_burst,
          part_shading_type, part_emission_type, part_emission_density, part_emission_cluster_size,
          particles_size_limits, particles_lifetime_limits, particles_initial_color_type,
          particles_color_filter_type, particles_color_filter_flip, particles_filter_life_limits,
          particles_filter_size_limits, particles_filter_speed_limits, particles_initial_color,
          particles_modulation_color, particles_color_boost, particles_alpha, particles_alpha_att,
          particles_shadow_intensity, particles_size_att, particles_time_rnd, particles_tightness,
          particles_tightness_att, particles_cycle_duration, particles_noise_frequency,
          particles_noise_speed, particles_fading_rate, particles_fading_probability,
          particles_velocity_scale, particles_render_type, particles_blur_type,
          particles_velocity_limit, particles_sharpness)

// The node type's procedures (node_emitter.cpp).
void node_emitter_get_parameters(Node* node, std::string_view tab, std::vector<std::string>* out);

} // namespace graph
