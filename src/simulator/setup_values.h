#pragma once
// The node values that the per-frame set-up copies into the simulator
// context, grouped by the node they come from. f64 parameters arrive as
// f32, enumerations and flags as one byte unless noted.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "simulator/uniform_types.h"

namespace simulator {

// Shading values, lights, sky and ground; rewritten by the set-up each frame.
struct Shading_Environment_Block {
    bool shading_present = false;
    float extinction_color[3]{};
    float max_shadow_density = 0;
    float shadow_softness = 0;
    float scattering_radius = 0;
    float scattering_occlusion = 0;
    float scattering_intensity = 0, scattering_intensity_shapes = 0, scattering_intensity_ground = 0;
    float scattering_attenuation = 0;
    float scattering_tinting[3]{};
    float fuel_scattering_intensity = 0;
    float shadowing_intensity = 0, shadowing_scattering = 0, shapes_shadowing_intensity = 0, powder_intensity = 0;
    float mopf_attenuation = 0, mopf_contribution = 0, mopf_phase_attenuation = 0, mopf_phase_excentricity = 0;
    int64_t mopf_octaves = 0;
    float masking_low_freq = 0, masking_med_freq = 0, masking_hi_freq = 0;
    float color_fuel[3]{};       // gamma-corrected
    float smoke_color[4]{};      // gamma-corrected
    float thin_smoke_color[4]{}; // gamma-corrected
    float blackbody_intensity = 0;
    bool skybox_present = false;
    bool sun_present = false;
    Directional_Light_Data sun{};
    uint8_t background_style = 0;
    float background_color[3]{}, background_secondary_color[3]{};
    float background_intensity = 0, background_atm_MIE = 0, background_atm_RAYLEIGH = 0;
    float background_atm_color[3]{};
    float background_shade_min = 0, background_shade_max = 0;
    bool ground_present = false;
    uint8_t ground_style = 0;
    float ground_distance = 0, ground_scale = 0, ground_lit_radius = 0, ground_shadow = 0;
    float ground_primary[3]{}, ground_secondary[3]{};
    std::vector<Light_Data> lights; // graph order of the light nodes
};

// Domain and vorticity values (Simulation node, project and viewport settings).
struct Domain_Values {
    float voxel_size = 0.1f;
    float zero_position_in_units[3]{};
    int64_t multigrid_iterations = 1, solver_iterations = 100, max_depth = 4, pre_smooth_iterations = 1,
            post_smooth_iterations = 1;
    bool checkerboard = false;
    bool disable_checkerboard_part = false;
    float bloom_intensity = 0;
    bool blocking_x_plus = false, blocking_x_minus = false, blocking_y_plus = false, blocking_y_minus = false,
         blocking_z_plus = false, blocking_z_minus = false;
    float vorticity_ramp = 0;
    float large_vorticity = 0;
    float vorticity = 0, vorticity_velocity = 0, vorticity_temperature = 0, vorticity_smoke = 0, vorticity_constant = 0;
    bool vorticity_pre_advection = false;
};

// The Force: Vorticles node linked to the Simulation node.
struct Vorticles_Values {
    bool vorticles_active = false;
    int32_t vorticles_count = 0, vorticles_seed = 0;
    float vorticles_min_size = 0, vorticles_max_size = 0, vorticles_ramp = 0, vorticles_min_velocity = 0,
          vorticles_max_velocity = 0, vorticles_min_push_velocity = 0, vorticles_max_push_velocity = 0,
          vorticles_min_life = 0, vorticles_max_life = 0;
    float vorticles_advection = 0, vorticles_damping = 0;
    int32_t vorticles_spawn_position_type = 0, vorticles_spawn_rotation_type = 0;
    float spawn_shape[4]{};
    float vorticles_orientation_const[3]{};
    int32_t vorticles_spawn_rotation_axis = 0;
    bool vorticles_invert_rotation_axis = false, vorticles_randomize_rotation_axis = false;
    float vorticles_randomize_position[3]{};
    float vorticles_randomize_orientation = 0;
    int32_t vorticles_size_spreading = 0;
    float vorticles_position[3]{};
    float vorticles_rotation[4]{0, 0, 0, 1};
    bool vorticles_surface = false;
};

// Simulation mode and the Shading node's element values.
struct Mode_Shading_Values {
    float timestep = 60;
    uint8_t simulation_mode = 0;
    float fuel_density_scale = 0, fuel_density_min = 0, smoke_density_scale = 0, smoke_density_min = 0,
          smoke_density_clamp = 0, flames_density_scale = 0, flames_density_min = 0;
    float color_thin_smoke[4]{}, color_dense_smoke[4]{}; // as stored
    int32_t smoke_coloring_source = 0;
    float smoke_remap_min = 0, smoke_remap_max = 0;
    float smoke_remap_ramp = 0;
    float smoke_remap_min_temp = 0, smoke_remap_max_temp = 0;
    bool smoke_remap_by_temp = false;
    float smoke_R_ramp = 0, smoke_G_ramp = 0, smoke_B_ramp = 0;
    bool element_fuel_level = false, element_smoke_level = false;
};

struct Volume_Values {
    uint8_t volume_post_process = 0;
    uint8_t main_rendering_mode = 0;
    int64_t particle_pool_size = 0; // millions of GPU particles
    uint8_t part_blend_type = 0;
    float part_display_scale = 0, part_lighting_scale = 0;
    float x_minus_border = 0, x_plus_border = 0, y_minus_border = 0, y_plus_border = 0, z_minus_border = 0,
          z_plus_border = 0, x_minus_width = 0, x_plus_width = 0, y_minus_width = 0, y_plus_width = 0,
          z_minus_width = 0, z_plus_width = 0, border_mask_ramp = 0;
    float motionblur_intensity = 0, motionblur_min_intensity = 0;
    uint8_t smoke_mb_style = 0, temperature_mb_style = 0, fuel_mb_style = 0, flames_mb_style = 0,
            colored_smoke_mb_style = 0;
    float sharpen_smoke_intensity = 0, sharpen_fuel_intensity = 0, sharpen_flames_intensity = 0,
          sharpen_temperature_intensity = 0, sharpen_colored_smoke_intensity = 0;
    float dilate_smoke = 0, dilate_temperature = 0, dilate_flames = 0, dilate_fuel = 0, dilate_colored_smoke = 0;
    uint8_t volume_post_process_again = 0; // the same value, read by the dilation pass
    float dilate_softness = 0;
};

// The Simulation node's particle physics.
struct Particle_Physics_Values {
    float part_advection_chaos = 0;
    bool part_substepping = false;
    bool part_tricubic_advection = false;
    float part_gravity_intensity = 0;
    float part_velocity_damping = 0;
    uint8_t part_bound_type = 0;
    uint8_t part_ground_type = 0;
};

// The Render node's capture values.
struct Render_Node_Values {
    uint8_t capture_type = 0;
    uint8_t blend_mode = 0;
    float final_Background_color[3]{}, final_key_Background_color[3]{}, final_ambient_Background_color[3]{},
        final_emissive_Background_color[3]{}, final_scattering_Background_color[3]{},
        final_emissive_scattering_Background_color[3]{}, final_shapes_combined_Background_color[3]{},
        final_shapes_key_Background_color[3]{}, final_shapes_ambient_Background_color[3]{},
        final_shapes_emissive_Background_color[3]{}, final_shapes_scattering_Background_color[3]{},
        final_shapes_emissive_scattering_Background_color[3]{};
    float flames_alpha_injection = 0;
    uint8_t final_components = 0, final_shapes_combined_components = 0, final_shapes_shadow_components = 0,
            alpha_components = 0, motion_vector_components = 0, albedo_components = 0, normal_components = 0,
            derivative_normal_components = 0, depth_components = 0, sixpoints_components = 0;
    bool invert_render_alpha = false;
    bool final_all_HDR = false, final_HDR = false, final_key_HDR = false, final_ambient_HDR = false,
         final_emissive_HDR = false, final_scattering_HDR = false, final_emissive_scattering_HDR = false;
    bool invert_shapes_alpha = false;
    uint8_t shapes_rendering = 0, shapes_masking = 0;
    bool final_shapes_combined_HDR = false, final_shapes_key_HDR = false, final_shapes_ambient_HDR = false,
         final_shapes_emissive_HDR = false, final_shapes_scattering_HDR = false,
         final_shapes_emissive_scattering_HDR = false, final_shapes_shadow_HDR = false;
    float outer_blur_radius = 0, inner_blur_radius = 0, temperature_range_min = 0, temperature_range_max = 0,
          smoke_range_min_pc = 0, smoke_range_max_pc = 0, flames_range_min_pc = 0, flames_range_max_pc = 0,
          emissive_multiplier_pc = 0, normal_global_att_pc = 0, normal_density_boost = 0, normal_intensity = 0;
    bool normal_normalize = false;
    float derivative_normal_low = 0, derivative_normal_med = 0, derivative_normal_high = 0, depth_min = 0,
          depth_max = 0;
    bool six_points_per_direction_params = false;
    float six_points_global_att_pc = 0, six_points_global_att_pc_up = 0, six_points_global_att_pc_dn = 0,
          six_points_global_att_pc_rg = 0, six_points_global_att_pc_lt = 0, six_points_global_att_pc_bk = 0,
          six_points_global_att_pc_fr = 0;
    bool six_points_world_space = false, six_points_black_background = false;
    float six_points_density_boost = 0, six_points_exposure = 0, six_points_gamma = 0, six_points_blacks = 0,
          six_points_whites = 0;
};

// What the camera set-up derives for the raymarcher and the raster passes.
struct Camera_Values {
    float world_to_voxel[16]{};  // column-major
    float view_projection[16]{}; // column-major
    float field_of_view = 0;
    float forward[3]{}, right[3]{}, up[3]{};
    float camera_position[3]{}; // grid coordinates centred on the domain
    bool orthographic = false;
    float orthographic_width = 0;
    // The shading uniforms "cam_f", "cam_r", "cam_u", "cam_pos", "use_orthographic", "orthographic_width".
    float cam_f[3]{}, cam_r[3]{}, cam_u[3]{}, cam_pos[3]{};
    bool use_orthographic = false;
};

struct Backplate_Values {
    bool show_vorticles = false;
    bool show_masking = false;
    uint8_t rendering_style = 0;
    bool show_backplate = false;
    bool animated_backplate = false;
    std::string backplate_filename;
    int64_t backplate_file_count = 0;
    int64_t backplate_frame_rate = 0, backplate_first_frame = 0;
    int64_t backplate_current_frame = 0; // written by the backplate pass
};

// One emitter linked to the Simulation node, for the GPU particle passes.
struct Emitter_Particle_Settings {
    bool has_initial_color_table = false;
    bool has_modulation_color_table = false;
    std::array<std::array<float, 4>, 256> initial_color_table{};
    std::array<std::array<float, 4>, 256> modulation_color_table{};
    float simple_temperature = 0, simple_fuel_rate = 0, simple_smoke_rate = 0;
    uint8_t temperature_emission_type = 0, fuel_emission_type = 0, smoke_emission_type = 0;
    float simple_temperature_rate = 0, simple_fuel = 0, simple_smoke = 0, temperature_max = 0, fuel_max = 0,
          smoke_max = 0;
    float position[3]{}, rotation[3]{}, previous_position[3]{}, previous_rotation[3]{};
    float divergence_rate = 0, velocity_transfer = 0, divergence_rnd_scale = 0, divergence_rnd_intensity = 0;
    int64_t divergence_rnd_seed = 0;
    float divergence_rnd_speed = 0, temperature_tightness = 0, smoke_tightness = 0, fuel_tightness = 0;
    float burst_duration = 0, burst_interval = 0;
    bool active = false;
    float smoke_primary_color[3]{}; // gamma-corrected
    bool show_emitter = false, shadow_caster = false;
    float emitter_albedo[3]{};
    float emitter_emissive[3]{};
    float part_emission_rate = 0;
    bool part_emitter_active = false;
    float part_emission_burst_size = 0;
    uint8_t part_emitter_burst = 0, part_shading_type = 0, part_emission_type = 0;
    float part_emission_density = 0, part_emission_cluster_size = 0;
    float particles_size_limits[2]{}, particles_lifetime_limits[2]{};
    uint8_t particles_initial_color_type = 0, particles_color_filter_type = 0, particles_color_filter_flip = 0;
    float color_filter_limits[2]{};
    float particles_initial_color[4]{}, particles_modulation_color[4]{};
    float particles_color_boost = 0, particles_alpha = 0, particles_alpha_att = 0, particles_shadow_intensity = 0,
          particles_size_att = 0, particles_time_rnd = 0, particles_tightness = 0, particles_tightness_att = 0,
          particles_cycle_duration = 0, particles_noise_frequency = 0, particles_noise_speed = 0,
          particles_fading_rate = 0, particles_fading_probability = 0, particles_velocity_scale = 0;
    uint8_t particles_render_type = 0, particles_blur_type = 0;
    float particles_velocity_limit = 0, particles_sharpness = 0;
};

// The step and looping requests of one frame (each 0 or 1).
struct Step_Requests {
    bool fast_upscaler = false;
    bool freeze_simulation = false;
    bool capture_sync_state = false;
    bool reset_sync_state = false;
    bool looping_step = false;
    bool blend_loop = false;
    bool hard_reset_pending = false;
    bool hard_reset = false;
    bool soft_reset = false;
    bool step = false;
    bool show_sync_state = false;
    bool show_blend_state = false;
};

// Frames, loop and clock; carried from frame to frame.
struct Loop_State {
    int64_t loop_start = 0;
    int64_t loop_end = 0;
    int64_t repeat_frames = 0;
    int64_t frame = 0;
    int64_t loop_position = 0;
    int64_t loop_iteration = 0;
    int64_t loop_display_frame = 0;
    float loop_blend = 0;
    uint8_t blending_curve = 0, advection_mode = 0, advection_accuracy = 0, advect_BFECC_velocity = 0;
    double time_in_seconds = 0;
    double loop_start_time = 0;
    double cached_loop_start_time = 0;
    double previous_loop_start_time = 0;
};

} // namespace simulator
