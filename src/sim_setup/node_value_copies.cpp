/*
 * Fills the simulator's value records from graph nodes. Each static table lists the members that
 * can be copied by name with at most one simple operation; a copy function resolves its table into
 * a plan on first use, applies it, and then sets by hand the members whose value depends on a
 * choice, a clamp or several fields. Targets are not cleared first, so members that neither a
 * table nor the hand-written lines name keep what they held. The animation copy is the exception
 * in form: it uses no table and assigns everything directly.
 */
#include "sim_setup/node_value_copies.h"

#include <cstddef>

#include "sim_setup/transforms.h"

namespace sim_setup {

using namespace graph;
using simulator::Domain_Values;
using simulator::Emitter_Particle_Settings;
using simulator::Mode_Shading_Values;
using simulator::Particle_Physics_Values;
using simulator::Render_Node_Values;
using simulator::Shading_Environment_Block;
using simulator::Volume_Values;
using simulator::Vorticles_Values;
using Op = Copy_Op;

// offsetof on records that hold a vector or a string: GCC and Clang lay them out plainly.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace {
using Env = Shading_Environment_Block;

// Resolved against Node_Shading_adv_parameters, not Node_Shading, so each name here must be a
// field of that nested record. Plus_Milli turns a max_shadow_density of 0 into 0.001, and Truncate
// turns 3.7 mopf_octaves into 3.
const Copy_Rule chosen_rules[] = {
    MV_SAME(Env, extinction_color),
    MV_SAME(Env, max_shadow_density, Op::Plus_Milli),
    MV_SAME(Env, shadow_softness),
    MV_SAME(Env, scattering_radius),
    MV_SAME(Env, scattering_intensity),
    MV_SAME(Env, scattering_intensity_shapes),
    MV_SAME(Env, scattering_intensity_ground),
    MV_SAME(Env, scattering_attenuation),
    MV_SAME(Env, scattering_tinting),
    MV_SAME(Env, fuel_scattering_intensity),
    MV_SAME(Env, shadowing_intensity),
    MV_SAME(Env, shadowing_scattering),
    MV_SAME(Env, shapes_shadowing_intensity),
    MV_SAME(Env, powder_intensity),
    MV_SAME(Env, mopf_attenuation),
    MV_SAME(Env, mopf_contribution),
    MV_SAME(Env, mopf_phase_attenuation),
    MV_SAME(Env, mopf_phase_excentricity),
    MV_SAME(Env, mopf_octaves, Op::Truncate),
};

// Read from Node_Shading itself, whatever adv_mode says. The last rule needs MV_COPY because the
// source field and the target member have different names; a misspelt source name compiles and
// only ends the program when the plan is first resolved.
const Copy_Rule environment_rules[] = {
    MV_SAME(Env, scattering_occlusion),
    MV_SAME(Env, masking_low_freq),
    MV_SAME(Env, masking_med_freq),
    MV_SAME(Env, masking_hi_freq),
    MV_SAME(Env, color_fuel, Op::Gamma),
    MV_COPY(Env, "color_thin_smoke", thin_smoke_color, Op::Gamma),
};

// Resolved against Node_Skybox. It writes to the same block as the shading and ground tables but
// names none of their members, so the three copies do not overwrite each other.
const Copy_Rule sky_rules[] = {
    MV_SAME(Env, background_style),
    MV_SAME(Env, background_color),
    MV_SAME(Env, background_secondary_color),
    MV_SAME(Env, background_intensity),
    MV_SAME(Env, background_atm_MIE),
    MV_SAME(Env, background_atm_RAYLEIGH),
    MV_SAME(Env, background_atm_color),
    MV_SAME(Env, background_shade_min),
    MV_SAME(Env, background_shade_max),
};

// Resolved against Node_Ground. With no operation given, a rule still converts: an f64 field ends
// up in a float member as the nearest float.
const Copy_Rule ground_rule_table[] = {
    MV_SAME(Env, ground_style),
    MV_SAME(Env, ground_distance),
    MV_SAME(Env, ground_scale),
    MV_SAME(Env, ground_lit_radius),
    MV_SAME(Env, ground_shadow),
    MV_SAME(Env, ground_primary),
    MV_SAME(Env, ground_secondary),
};

using Ms = Mode_Shading_Values;
// The two span rules write a two-element range over two neighbouring members, so in
// Mode_Shading_Values each max must directly follow its min and have the same type. The element
// count check compares the source with the literal 2 and does not notice if those members are
// moved apart. color_thin_smoke is copied unchanged here, while the environment table passes the
// same field through Gamma.
const Copy_Rule mode_rules[] = {
    MV_SAME(Ms, fuel_density_scale),
    MV_SAME(Ms, fuel_density_min),
    MV_SAME(Ms, smoke_density_scale),
    MV_SAME(Ms, smoke_density_min),
    MV_SAME(Ms, smoke_density_clamp),
    MV_SAME(Ms, flames_density_scale),
    MV_SAME(Ms, flames_density_min),
    MV_SAME(Ms, color_thin_smoke),
    MV_SAME(Ms, color_dense_smoke),
    MV_SAME(Ms, smoke_coloring_source),
    MV_COPY_SPAN(Ms, "smoke_remap_range", smoke_remap_min, 2), // and smoke_remap_max
    MV_SAME(Ms, smoke_remap_ramp),
    MV_COPY_SPAN(Ms, "smoke_remap_range_temp", smoke_remap_min_temp, 2), // and smoke_remap_max_temp
    MV_SAME(Ms, smoke_remap_by_temp),
    MV_SAME(Ms, smoke_R_ramp),
    MV_SAME(Ms, smoke_G_ramp),
    MV_SAME(Ms, smoke_B_ramp),
    MV_SAME(Ms, element_fuel_level),
    MV_SAME(Ms, element_smoke_level),
};

using Vv = Volume_Values;
// volume_post_process feeds two members, so the second rule near the end is not a duplicate:
// dropping it would leave volume_post_process_again unset. The particle pool size is rounded
// rather than truncated, so 2.5 becomes 3 and 2.4 becomes 2.
const Copy_Rule volume_rule_table[] = {
    MV_SAME(Vv, volume_post_process),
    MV_SAME(Vv, main_rendering_mode),
    MV_COPY(Vv, "part_particle_pool_M", particle_pool_size, Op::Round),
    MV_SAME(Vv, part_blend_type),
    MV_SAME(Vv, part_display_scale),
    MV_SAME(Vv, part_lighting_scale),
    MV_SAME(Vv, x_minus_border), MV_SAME(Vv, x_plus_border), MV_SAME(Vv, y_minus_border),
    MV_SAME(Vv, y_plus_border), MV_SAME(Vv, z_minus_border), MV_SAME(Vv, z_plus_border),
    MV_SAME(Vv, x_minus_width), MV_SAME(Vv, x_plus_width), MV_SAME(Vv, y_minus_width),
    MV_SAME(Vv, y_plus_width), MV_SAME(Vv, z_minus_width), MV_SAME(Vv, z_plus_width),
    MV_SAME(Vv, border_mask_ramp),
    MV_SAME(Vv, motionblur_intensity),
    MV_SAME(Vv, smoke_mb_style), MV_SAME(Vv, temperature_mb_style), MV_SAME(Vv, fuel_mb_style),
    MV_SAME(Vv, flames_mb_style), MV_SAME(Vv, colored_smoke_mb_style),
    MV_SAME(Vv, sharpen_smoke_intensity), MV_SAME(Vv, sharpen_fuel_intensity), MV_SAME(Vv, sharpen_flames_intensity),
    MV_SAME(Vv, sharpen_temperature_intensity), MV_SAME(Vv, sharpen_colored_smoke_intensity),
    MV_SAME(Vv, dilate_smoke), MV_SAME(Vv, dilate_temperature), MV_SAME(Vv, dilate_flames), MV_SAME(Vv, dilate_fuel),
    MV_SAME(Vv, dilate_colored_smoke),
    MV_COPY(Vv, "volume_post_process", volume_post_process_again),
    MV_SAME(Vv, dilate_softness),
};

using Dv = Domain_Values;
// Plain copies from Node_Simulation, voxel_size included, with no scaling. vorticity_ramp and
// zero_position_in_units are absent because copy_domain sets them itself; adding a rule for
// vorticity_ramp here would have no effect, as the clamped value is written after the plan has
// run.
const Copy_Rule domain_rule_table[] = {
    MV_SAME(Dv, voxel_size),
    MV_SAME(Dv, blocking_x_plus), MV_SAME(Dv, blocking_x_minus), MV_SAME(Dv, blocking_y_plus),
    MV_SAME(Dv, blocking_y_minus), MV_SAME(Dv, blocking_z_plus), MV_SAME(Dv, blocking_z_minus),
    MV_SAME(Dv, large_vorticity),
    MV_SAME(Dv, vorticity), MV_SAME(Dv, vorticity_velocity), MV_SAME(Dv, vorticity_temperature),
    MV_SAME(Dv, vorticity_smoke), MV_SAME(Dv, vorticity_constant),
    MV_SAME(Dv, vorticity_pre_advection),
};

using Pp = Particle_Physics_Values;
// Shares its source record, Node_Simulation, with the domain and simulation tables, so renaming a
// field of that node can break any of the three.
const Copy_Rule physics_rules[] = {
    MV_SAME(Pp, part_advection_chaos), MV_SAME(Pp, part_substepping), MV_SAME(Pp, part_tricubic_advection),
    MV_SAME(Pp, part_gravity_intensity), MV_SAME(Pp, part_velocity_damping), MV_SAME(Pp, part_bound_type),
    MV_SAME(Pp, part_ground_type),
};

using Vo = Vorticles_Values;
// The table with a Per_Voxel rule, and so the one whose plan needs the real voxel size: a
// vorticles_randomize_position of 0.5 with voxels of 0.25 becomes 2 voxels. Percent rules turn 50
// into 0.5, and Truncate turns a count of 7.9 into 7. Lengths that depend on the spawn shape are
// handled in copy_vorticles.
const Copy_Rule vorticle_rules[] = {
    MV_SAME(Vo, vorticles_active),
    MV_SAME(Vo, vorticles_count, Op::Truncate), MV_SAME(Vo, vorticles_seed, Op::Truncate),
    MV_SAME(Vo, vorticles_min_size), MV_SAME(Vo, vorticles_max_size), MV_SAME(Vo, vorticles_ramp),
    MV_SAME(Vo, vorticles_min_velocity), MV_SAME(Vo, vorticles_max_velocity), MV_SAME(Vo, vorticles_min_push_velocity),
    MV_SAME(Vo, vorticles_max_push_velocity), MV_SAME(Vo, vorticles_min_life), MV_SAME(Vo, vorticles_max_life),
    MV_SAME(Vo, vorticles_advection, Op::Percent), MV_SAME(Vo, vorticles_damping, Op::Percent),
    MV_SAME(Vo, vorticles_spawn_position_type), MV_SAME(Vo, vorticles_spawn_rotation_type),
    MV_SAME(Vo, vorticles_orientation_const),
    MV_SAME(Vo, vorticles_spawn_rotation_axis),
    MV_SAME(Vo, vorticles_invert_rotation_axis), MV_SAME(Vo, vorticles_randomize_rotation_axis),
    MV_SAME(Vo, vorticles_randomize_position, Op::Per_Voxel),
    MV_SAME(Vo, vorticles_randomize_orientation, Op::Percent),
    MV_SAME(Vo, vorticles_size_spreading),
    MV_SAME(Vo, vorticles_surface),
};

using Rn = Render_Node_Values;
// No rule here has an operation, so members ending in _pc arrive undivided: a source value of 50
// is stored as 50, not 0.5. Whoever reads Render_Node_Values has to scale them.
const Copy_Rule render_rules[] = {
    MV_SAME(Rn, blend_mode),
    MV_SAME(Rn, final_Background_color), MV_SAME(Rn, final_key_Background_color),
    MV_SAME(Rn, final_ambient_Background_color), MV_SAME(Rn, final_emissive_Background_color),
    MV_SAME(Rn, final_scattering_Background_color), MV_SAME(Rn, final_emissive_scattering_Background_color),
    MV_SAME(Rn, final_shapes_combined_Background_color), MV_SAME(Rn, final_shapes_key_Background_color),
    MV_SAME(Rn, final_shapes_ambient_Background_color), MV_SAME(Rn, final_shapes_emissive_Background_color),
    MV_SAME(Rn, final_shapes_scattering_Background_color),
    MV_SAME(Rn, final_shapes_emissive_scattering_Background_color),
    MV_SAME(Rn, flames_alpha_injection),
    MV_SAME(Rn, final_components), MV_SAME(Rn, final_shapes_combined_components),
    MV_SAME(Rn, final_shapes_shadow_components), MV_SAME(Rn, alpha_components), MV_SAME(Rn, motion_vector_components),
    MV_SAME(Rn, albedo_components), MV_SAME(Rn, normal_components), MV_SAME(Rn, derivative_normal_components),
    MV_SAME(Rn, depth_components), MV_SAME(Rn, sixpoints_components),
    MV_SAME(Rn, invert_render_alpha),
    MV_SAME(Rn, final_all_HDR), MV_SAME(Rn, final_HDR), MV_SAME(Rn, final_key_HDR), MV_SAME(Rn, final_ambient_HDR),
    MV_SAME(Rn, final_emissive_HDR), MV_SAME(Rn, final_scattering_HDR), MV_SAME(Rn, final_emissive_scattering_HDR),
    MV_SAME(Rn, invert_shapes_alpha), MV_SAME(Rn, shapes_rendering), MV_SAME(Rn, shapes_masking),
    MV_SAME(Rn, final_shapes_combined_HDR), MV_SAME(Rn, final_shapes_key_HDR), MV_SAME(Rn, final_shapes_ambient_HDR),
    MV_SAME(Rn, final_shapes_emissive_HDR), MV_SAME(Rn, final_shapes_scattering_HDR),
    MV_SAME(Rn, final_shapes_emissive_scattering_HDR), MV_SAME(Rn, final_shapes_shadow_HDR),
    MV_SAME(Rn, outer_blur_radius), MV_SAME(Rn, inner_blur_radius), MV_SAME(Rn, temperature_range_min),
    MV_SAME(Rn, temperature_range_max), MV_SAME(Rn, smoke_range_min_pc), MV_SAME(Rn, smoke_range_max_pc),
    MV_SAME(Rn, flames_range_min_pc), MV_SAME(Rn, flames_range_max_pc), MV_SAME(Rn, emissive_multiplier_pc),
    MV_SAME(Rn, normal_global_att_pc), MV_SAME(Rn, normal_density_boost), MV_SAME(Rn, normal_intensity),
    MV_SAME(Rn, normal_normalize),
    MV_SAME(Rn, derivative_normal_low), MV_SAME(Rn, derivative_normal_med), MV_SAME(Rn, derivative_normal_high),
    MV_SAME(Rn, depth_min), MV_SAME(Rn, depth_max),
    MV_SAME(Rn, six_points_per_direction_params),
    MV_SAME(Rn, six_points_global_att_pc), MV_SAME(Rn, six_points_global_att_pc_up),
    MV_SAME(Rn, six_points_global_att_pc_dn), MV_SAME(Rn, six_points_global_att_pc_rg),
    MV_SAME(Rn, six_points_global_att_pc_lt), MV_SAME(Rn, six_points_global_att_pc_bk),
    MV_SAME(Rn, six_points_global_att_pc_fr),
    MV_SAME(Rn, six_points_world_space), MV_SAME(Rn, six_points_black_background),
    MV_SAME(Rn, six_points_density_boost), MV_SAME(Rn, six_points_exposure), MV_SAME(Rn, six_points_gamma),
    MV_SAME(Rn, six_points_blacks), MV_SAME(Rn, six_points_whites),
};

using Ep = Emitter_Particle_Settings;
// Apart from the seed, which is truncated, and smoke_primary_color, which goes through Gamma,
// these are plain conversions. The filter type and flip flag are copied here as they stand, and
// copy_emitter_particle_values reads the same two node fields again to choose the limits, so both
// views of the filter agree.
const Copy_Rule particle_rules[] = {
    MV_SAME(Ep, simple_temperature), MV_SAME(Ep, simple_fuel_rate), MV_SAME(Ep, simple_smoke_rate),
    MV_SAME(Ep, temperature_emission_type), MV_SAME(Ep, fuel_emission_type), MV_SAME(Ep, smoke_emission_type),
    MV_SAME(Ep, simple_temperature_rate), MV_SAME(Ep, simple_fuel), MV_SAME(Ep, simple_smoke),
    MV_SAME(Ep, temperature_max), MV_SAME(Ep, fuel_max), MV_SAME(Ep, smoke_max),
    MV_SAME(Ep, position), MV_SAME(Ep, rotation),
    MV_SAME(Ep, divergence_rate), MV_SAME(Ep, velocity_transfer), MV_SAME(Ep, divergence_rnd_scale),
    MV_SAME(Ep, divergence_rnd_intensity),
    MV_SAME(Ep, divergence_rnd_seed, Op::Truncate),
    MV_SAME(Ep, divergence_rnd_speed), MV_SAME(Ep, temperature_tightness), MV_SAME(Ep, smoke_tightness),
    MV_SAME(Ep, fuel_tightness),
    MV_SAME(Ep, burst_duration), MV_SAME(Ep, burst_interval),
    MV_SAME(Ep, active),
    MV_SAME(Ep, smoke_primary_color, Op::Gamma),
    MV_SAME(Ep, show_emitter), MV_SAME(Ep, shadow_caster),
    MV_SAME(Ep, emitter_albedo),
    MV_SAME(Ep, part_emission_rate), MV_SAME(Ep, part_emitter_active), MV_SAME(Ep, part_emission_burst_size),
    MV_SAME(Ep, part_emitter_burst), MV_SAME(Ep, part_shading_type), MV_SAME(Ep, part_emission_type),
    MV_SAME(Ep, part_emission_density), MV_SAME(Ep, part_emission_cluster_size),
    MV_SAME(Ep, particles_size_limits), MV_SAME(Ep, particles_lifetime_limits),
    MV_SAME(Ep, particles_initial_color_type), MV_SAME(Ep, particles_color_filter_type),
    MV_SAME(Ep, particles_color_filter_flip),
    MV_SAME(Ep, particles_initial_color), MV_SAME(Ep, particles_modulation_color),
    MV_SAME(Ep, particles_color_boost), MV_SAME(Ep, particles_alpha), MV_SAME(Ep, particles_alpha_att),
    MV_SAME(Ep, particles_shadow_intensity), MV_SAME(Ep, particles_size_att), MV_SAME(Ep, particles_time_rnd),
    MV_SAME(Ep, particles_tightness), MV_SAME(Ep, particles_tightness_att), MV_SAME(Ep, particles_cycle_duration),
    MV_SAME(Ep, particles_noise_frequency), MV_SAME(Ep, particles_noise_speed), MV_SAME(Ep, particles_fading_rate),
    MV_SAME(Ep, particles_fading_probability), MV_SAME(Ep, particles_velocity_scale),
    MV_SAME(Ep, particles_render_type), MV_SAME(Ep, particles_blur_type),
    MV_SAME(Ep, particles_velocity_limit), MV_SAME(Ep, particles_sharpness),
};

using Su = simulator::Simulation_Uniforms;
// Resolved against Node_Simulation_adv_parameters. Percent rules store a fraction, so 30 becomes
// 0.3; the temperature gain, the ignition temperature and the two smoke_diffusion_by_temp bounds
// are kept in the node's own scale. Plus_Milli stores an extinction_smoke_temperature of 0 as
// 0.001.
const Copy_Rule simulation_chosen_rule_table[] = {
    MV_COPY(Su, "extinction_smoke_temperature", sim_extinction_smoke_temperature, Op::Plus_Milli),
    MV_COPY(Su, "extinction_flames_loss", sim_extinction_flames_loss, Op::Percent),
    MV_COPY(Su, "extinction_smoke_gain", sim_extinction_smoke_gain, Op::Percent),
    MV_COPY(Su, "combustion_flames_gain", sim_combustion_flames_gain, Op::Percent),
    MV_COPY(Su, "combustion_temperature_gain", sim_combustion_temperature_gain),
    MV_COPY(Su, "combustion_fuel_loss", sim_combustion_fuel_loss, Op::Percent),
    MV_COPY(Su, "combustion_ignition_temperature", sim_combustion_ignition_temperature),
    MV_SAME(Su, force_diffusion, Op::Percent),
    MV_SAME(Su, temperature_diffusion, Op::Percent),
    MV_SAME(Su, fuel_diffusion, Op::Percent),
    MV_SAME(Su, smoke_diffusion, Op::Percent),
    MV_COPY(Su, "combustion_gas_release", sim_combustion_gas_release, Op::Percent),
    MV_SAME(Su, flames_diffusion, Op::Percent),
    MV_COPY(Su, "fuel_OIF", sim_fuel_OIF, Op::Percent),
    MV_COPY(Su, "combustion_prog_combustion", sim_combustion_prog_combustion, Op::Percent),
    MV_COPY(Su, "combustion_prog_extinction", sim_combustion_prog_extinction, Op::Percent),
    MV_SAME(Su, smoke_diffusion_by_temp_min),
    MV_SAME(Su, smoke_diffusion_by_temp_max),
    MV_SAME(Su, color_diffusion, Op::Percent),
};

// Resolved against Node_Simulation itself, so these values do not depend on adv_mode. Check the
// operation for each entry when adding one: turbulence_smoke of 20 is stored as 0.2, while
// turbulence_speed of 20 stays 20. It names no member that the chosen table also writes.
const Copy_Rule simulation_rule_table[] = {
    MV_COPY(Su, "buoyancy", sim_buoyancy, Op::Percent),
    MV_COPY(Su, "smoke_weight", sim_smoke_weight, Op::Percent),
    MV_COPY(Su, "force_tightness_pc", sim_force_tightness, Op::Percent),
    MV_COPY(Su, "fuel_weight", sim_fuel_weight, Op::Percent),
    MV_COPY(Su, "mask_intensity", sim_mask_intensity),
    MV_COPY(Su, "turbulence_speed", sim_turbulence_speed),
    MV_COPY(Su, "mask_distance", sim_mask_distance),
    MV_COPY(Su, "shredding_threshold_width", sim_shredding_threshold_width),
    MV_COPY(Su, "wind_direction", sim_wind_direction),
    MV_COPY(Su, "wind_speed", sim_wind_speed),
    MV_COPY(Su, "wind_chaos", sim_wind_chaos),
    MV_COPY(Su, "shredding_intensity", sim_shredding_intensity, Op::Percent),
    MV_COPY(Su, "shredding_temp_threshold", sim_shredding_temp_threshold),
    MV_COPY(Su, "wind_randomization", sim_wind_randomization),
    MV_COPY(Su, "turbulence_advection", sim_turbulence_advection, Op::Percent),
    MV_COPY(Su, "turbulence_smoke", sim_turbulence_smoke, Op::Percent),
    MV_COPY(Su, "turbulence_temperature", sim_turbulence_temperature, Op::Percent),
};

} // namespace

#pragma GCC diagnostic pop

// The tables are local to this file, and these accessors are how other code reaches the rules. The
// spans view static arrays, so they stay valid and may be kept. Reading them resolves no plan and
// does not touch the plans cached by the copy functions below.
std::span<const Copy_Rule> shading_chosen_rules() { return chosen_rules; }
std::span<const Copy_Rule> shading_environment_rules() { return environment_rules; }
std::span<const Copy_Rule> skybox_rules() { return sky_rules; }
std::span<const Copy_Rule> ground_rules() { return ground_rule_table; }
std::span<const Copy_Rule> mode_shading_rules() { return mode_rules; }
std::span<const Copy_Rule> volume_rules() { return volume_rule_table; }
std::span<const Copy_Rule> domain_rules() { return domain_rule_table; }
std::span<const Copy_Rule> particle_physics_rules() { return physics_rules; }
std::span<const Copy_Rule> vorticles_rules() { return vorticle_rules; }
std::span<const Copy_Rule> render_node_rules() { return render_rules; }
std::span<const Copy_Rule> emitter_particle_rules() { return particle_rules; }
// These rules belong to the nested parameter record, so a plan made from them must use
// Node_Simulation_adv_parameters; the rules of the next accessor go with Node_Simulation.
std::span<const Copy_Rule> simulation_chosen_rules() { return simulation_chosen_rule_table; }
std::span<const Copy_Rule> simulation_rules() { return simulation_rule_table; }

// Each table's plan is resolved once, on first use.
#define MV_PLAN(Source, table) []() -> const Copy_Plan& {                  \
    static const Copy_Plan plan = make_copy_plan(type_of<Source>(), table); \
    return plan;                                                           \
}()

// Merges two sources into one block: the parameter set picked by adv_mode, and the fields of the
// node itself. Members that belong to the skybox and ground are left alone, so those copies may
// run before or after this one.
void copy_shading_environment(const Node_Shading& n, Shading_Environment_Block& env) {
    // Both parameter sets have the same type, so one resolved plan serves either of them and only
    // the source address changes.
    const Node_Shading_adv_parameters& chosen = n.adv_mode ? n.adv_parameters : n.remap_parameters;
    // Each MV_PLAN use is its own lambda with its own static plan: the first call through this
    // line pays for the name lookups and later calls reuse the result. The voxel size of 1 is a
    // filler, since no rule in these tables is Per_Voxel.
    apply_copy_plan(MV_PLAN(Node_Shading_adv_parameters, chosen_rules), &chosen, &env, 1);
    apply_copy_plan(MV_PLAN(Node_Shading, environment_rules), &n, &env, 1);
    // A rule names one fixed source field, but smoke_color has two possible ones, so it is chosen
    // here: the single colour in Single_Color mode, the dense smoke colour in every other mode.
    const bool single = n.smoke_coloring_source == Smoke_Coloring_Type::Single_Color;
    for (int i = 0; i < 4; ++i) {
        const double c = single ? n.color_single_smoke[i] : n.color_dense_smoke[i];
        // Matches what a Gamma rule does: the first three elements are raised to 2.2 and the
        // fourth is only narrowed to float. A channel of 0.5 becomes about 0.218, while a fourth
        // element of 0.5 stays 0.5.
        env.smoke_color[i] = i < 3 ? gamma_22(c) : float(c);
    }
    env.blackbody_intensity = float(n.blackbody_intensity);
}

// Selects the parameter set as copy_shading_environment does, then adds the node's own fields.
// Only the members named in the two tables are written; the rest of the uniforms must be filled
// elsewhere.
void copy_simulation_words(const Node_Simulation& n, simulator::Simulation_Uniforms& u) {
    const Node_Simulation_adv_parameters& chosen = n.adv_mode ? n.adv_parameters : n.remap_parameters;
    apply_copy_plan(MV_PLAN(Node_Simulation_adv_parameters, simulation_chosen_rule_table), &chosen, &u, 1);
    apply_copy_plan(MV_PLAN(Node_Simulation, simulation_rule_table), &n, &u, 1);
}

// Touches only the background members of the block, and does not clear them when there is no
// skybox node to copy from; defaults have to be in place before.
void copy_skybox(const Node_Skybox& n, Shading_Environment_Block& env) {
    apply_copy_plan(MV_PLAN(Node_Skybox, sky_rules), &n, &env, 1);
}

void copy_ground(const Node_Ground& n, Shading_Environment_Block& env) {
    apply_copy_plan(MV_PLAN(Node_Ground, ground_rule_table), &n, &env, 1);
}

// Reads the node directly and never looks at adv_parameters or remap_parameters, so switching
// adv_mode does not change these values.
void copy_mode_shading(const Node_Shading& n, Mode_Shading_Values& out) {
    apply_copy_plan(MV_PLAN(Node_Shading, mode_rules), &n, &out, 1);
}

// Takes the whole settings block rather than just its volume part, because opaque_upscale lies
// outside `s.volume`.
void copy_volume(const Node_Volume& n, simulator::Simulation_Settings_Block& s) {
    apply_copy_plan(MV_PLAN(Node_Volume, volume_rule_table), &n, &s.volume, 1);
    s.volume.motionblur_min_intensity = float(n.motionblur_min_intensity);
    // Rounded to a whole number but stored as a double: 1.5 becomes 2.0 and 1.4 becomes 1.0.
    s.opaque_upscale = double(round_half_away(n.part_opaque_upscale.value));
}

// Produces the domain values from the same node that copy_particle_physics and
// copy_simulation_words read, each into its own target record.
void copy_domain(const Node_Simulation& n, Domain_Values& out) {
    apply_copy_plan(MV_PLAN(Node_Simulation, domain_rule_table), &n, &out, 1);
    for (int i = 0; i < 3; ++i) out.zero_position_in_units[i] = float(n.zero_position_in_units[i]);
    // Keeps the ramp from reaching zero or going negative: 0 and -1 both become 0.000999, while
    // 0.5 passes unchanged.
    out.vorticity_ramp = float(n.vorticity_ramp < 0.000999 ? 0.000999 : n.vorticity_ramp);
}

void copy_particle_physics(const Node_Simulation& n, Particle_Physics_Values& out) {
    apply_copy_plan(MV_PLAN(Node_Simulation, physics_rules), &n, &out, 1);
}

// Needs the simulation node as well, because lengths are converted to voxels and the position is
// shifted by the domain's zero position. The voxel size divides nearly every length here, so it
// must not be zero.
void copy_vorticles(const Node_Force_Vorticles& n, const Node_Simulation& sim, Vorticles_Values& out) {
    const double h = sim.voxel_size;
    apply_copy_plan(MV_PLAN(Node_Force_Vorticles, vorticle_rules), &n, &out, h);
    float* shape = out.spawn_shape;
    // Clears all four slots first, because most shapes fill only some of them; without this a
    // reused record would keep numbers from its previous shape.
    for (int i = 0; i < 4; ++i) shape[i] = 0;
    // The meaning of each slot depends on the position type, which the plan has already copied to
    // the record, so a reader must check the type before using the slots. A box side of 2 with
    // voxels of 0.5 is stored as 4.
    switch (n.vorticles_spawn_position_type) {
    case Vorticles_Position_Type::Box:
        for (int i = 0; i < 3; ++i) shape[i] = float(n.vorticles_box_size[i] / h);
        break;
    case Vorticles_Position_Type::Sphere: shape[0] = float(n.vorticles_sphere_radius / h); break;
    case Vorticles_Position_Type::Line: shape[0] = float(n.vorticles_line_length / h); break;
    case Vorticles_Position_Type::Spiral:
        shape[0] = float(n.vorticles_spiral_radius / h);
        // Revolutions are a count, so they are not divided by the voxel size; pinching, two lines
        // on, is a percentage, and 25 becomes 0.25.
        shape[1] = float(n.vorticles_spiral_revolutions);
        shape[2] = float(n.vorticles_spiral_height / h);
        shape[3] = float(n.vorticles_spiral_pinching * 0.01);
        break;
    case Vorticles_Position_Type::FillVolume: break;
    }
    // The shift is added before the division, since both terms are in the node's units: a position
    // of 1 with a zero position of 0.5 and voxels of 0.25 gives 6.
    for (int i = 0; i < 3; ++i) out.vorticles_position[i] = float((n.position[i] + sim.zero_position_in_units[i]) / h);
    // The node stores rotation as Euler angles in degrees, the record as four quaternion
    // components. They are stored in the index order of Quatf, so a change to that order would
    // reach the simulator.
    const Quatf q = to_f32(quat_from_euler_degrees(n.rotation));
    for (int i = 0; i < 4; ++i) out.vorticles_rotation[i] = q[i];
}

void copy_render_node(const Node_Capture& n, Render_Node_Values& out) {
    apply_copy_plan(MV_PLAN(Node_Capture, render_rules), &n, &out, 1);
    // Set outside the table, with the node's value narrowed to one byte, so capture types must
    // stay within 0 to 255.
    out.capture_type = uint8_t(n.capture_type);
}

// Copies the settings onto an animation record that already holds its mesh data. The record ends
// up with pointers into `n`, so the node must outlive it and must not be moved or have its masks
// reallocated while the record is in use.
void copy_animation_settings(Node_Animation& n, asset_cache::Animation_Data& a) {
    a.has_animation = true;
    // The record has separately named members for each of the four masks; these address tables let
    // one loop fill them. Entry i of every table must refer to mask i + 1, or settings of
    // different masks get mixed.
    graph::Animation_Mask_Mode* modes[4] = {&a.mask1_mode, &a.mask2_mode, &a.mask3_mode, &a.mask4_mode};
    float* refs[4] = {&a.mask1_ref_value, &a.mask2_ref_value, &a.mask3_ref_value, &a.mask4_ref_value};
    bool* renders[4] = {&a.render_mask1, &a.render_mask2, &a.render_mask3, &a.render_mask4};
    // These hold the addresses of pointer members, so the loop stores the address of the node's
    // map and copies no selection. Later edits to the node's selection are therefore seen through
    // the record.
    const Selection_Map** skinned[4] = {&a.selected_skinned_mesh_masks1, &a.selected_skinned_mesh_masks2,
                                        &a.selected_skinned_mesh_masks3, &a.selected_skinned_mesh_masks4};
    const Selection_Map** transformed[4] = {&a.selected_transformed_mesh_masks1, &a.selected_transformed_mesh_masks2,
                                            &a.selected_transformed_mesh_masks3, &a.selected_transformed_mesh_masks4};
    for (int i = 0; i < 4; ++i) {
        *modes[i] = n.masks[size_t(i)].mode;
        *refs[i] = float(n.masks[size_t(i)].ref_value);
        *renders[i] = n.masks[size_t(i)].render;
        *skinned[i] = &n.masks[size_t(i)].skinned_selected_nodes;
        *transformed[i] = &n.masks[size_t(i)].transformed_selected_nodes;
    }
    // The lengths come from the record's own arrays, not from the node, so vertex_data and
    // skin_vertex_data must be filled before this call; if they are replaced later, the lengths
    // have to be set again.
    a.vertex_data_length = asset_cache::array_count(a.vertex_data);
    a.skin_vertex_data_length = asset_cache::array_count(a.skin_vertex_data);
    a.scale = float(n.scale);
    a.master_scale = n.master_scale;
    for (int i = 0; i < 3; ++i) {
        a.post_position[i] = float(n.position[i]);
        a.pre_position[i] = float(n.pre_position[i]);
        a.rotation[i] = float(n.rotation[i]);
        a.render_albedo[i] = float(n.render_albedo[i]);
    }
    a.no_voxel_scale_limit = n.no_voxel_scale_limit;
    a.axis_conversion = n.axis_conversion;
    // Reset on every call, so code that marks the render connection has to do so after this copy.
    a.is_render_connected = false;
    a.render_as_polygons = n.render_as_polygons;
    a.volumetric_shading = n.volumetric_shading;
    a.lighting_bias = float(n.lighting_bias);
    a.render_all = n.render_all;
    a.replay_speed = float(n.replay_speed);
    a.original_fps = float(n.original_fps.value);
    a.override_original_fps = n.override_original_fps;
    a.loop_animation = n.loop_animation;
    a.time_offset = float(n.time_offset);
}

// Runs the table first, then adds the values that depend on a switch in the node: emission on or
// off, and which pair of filter limits applies.
void copy_emitter_particle_values(const Node_Emitter& n, Emitter_Particle_Settings& out) {
    apply_copy_plan(MV_PLAN(Node_Emitter, particle_rules), &n, &out, 1);
    for (int i = 0; i < 3; ++i) {
        out.previous_position[i] = float(n.previous_position[i]);
        out.previous_rotation[i] = float(n.previous_rotation[i]);
        // Intensity is folded into the colour, so the record needs no on/off flag for it: a
        // channel of 0.5 at intensity 4 gives 2, and an emitter that emits no light gets 0.
        out.emitter_emissive[i] = n.emitter_emit_light ? float(n.emitter_emissive[i] * n.emitter_emissive_intensity) : 0;
    }
    // Stays null for filter types that modulate over neither life, size nor speed, and both stored
    // limits are then 0.
    const Min_Max_Float* limits = nullptr;
    switch (n.particles_color_filter_type) {
    case Particle_Color_Filter_Type::Modulation_Over_Life: limits = &n.particles_filter_life_limits; break;
    case Particle_Color_Filter_Type::Modulation_Over_Size: limits = &n.particles_filter_size_limits; break;
    case Particle_Color_Filter_Type::Modulation_Over_Speed: limits = &n.particles_filter_speed_limits; break;
    default: break;
    }
    // Flipping swaps the ends of the range: limits of 0.2 and 0.8 are stored as 0.8 and 0.2. The
    // first stored limit can thus be the larger one, and readers must not assume ascending order.
    const bool flip = n.particles_color_filter_flip;
    out.color_filter_limits[0] = limits ? float((*limits)[flip ? 1 : 0]) : 0;
    out.color_filter_limits[1] = limits ? float((*limits)[flip ? 0 : 1]) : 0;
}

} // namespace sim_setup
