/*
 * Plain records that carry one frame's settings through the simulator, with no behaviour beyond
 * one defaulted comparison. The records down to Backplate_Values keep values close to how the
 * nodes hold them, with bytes for choices and 64-bit integers for counts. Step_Requests and
 * Loop_State hold what a frame is asked to do and where the loop and clock stand. The last group
 * repeats many of the same values in the 32-bit types that shader uniforms take, and Render_Values
 * bundles it. Nothing here keeps two copies of a value in step, so code that changes one must also
 * refresh the other before a pass reads it.
 */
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
    // The four `_present` flags of this record start false, so a fresh block reports no shading,
    // skybox, sun or ground. Check the flag before trusting the fields that belong to it, since
    // their zeros are defaults and look the same as a zero set in a node.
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
    // These three colours already have gamma applied, so applying it again would shift them twice.
    // Mode_Shading_Values holds its thin and dense smoke colours as stored; the two sets are not
    // interchangeable.
    float color_fuel[3]{};       // gamma-corrected
    float smoke_color[4]{};      // gamma-corrected
    float thin_smoke_color[4]{}; // gamma-corrected
    float blackbody_intensity = 0;
    bool skybox_present = false;
    bool sun_present = false;
    // The sun is one light held apart from `lights`, so a loop over that vector does not reach it.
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
    // Because the block is rewritten each frame, the vector has to be emptied or replaced before
    // lights are added, or the last frame's lights would stay in front of the new ones. An index
    // stays tied to the same light only while the graph order is unchanged.
    std::vector<Light_Data> lights; // graph order of the light nodes
};

// Domain and vorticity values (Simulation node, project and viewport settings).
struct Domain_Values {
    // Starts above zero so that dividing by it gives a finite result even before the first set-up:
    // a length of 1 comes to 1 / 0.1 = 10 voxels.
    float voxel_size = 0.1f;
    float zero_position_in_units[3]{};
    // The solver counts have working defaults instead of zeros, so a record nobody has filled
    // still asks for a solve and not for zero iterations.
    int64_t multigrid_iterations = 1, solver_iterations = 100, max_depth = 4, pre_smooth_iterations = 1,
            post_smooth_iterations = 1;
    bool checkerboard = false;
    bool disable_checkerboard_part = false;
    // Postprocess_Values has a field of the same name, which holds the scaled value for the
    // shader. Writing this one does not change that one.
    float bloom_intensity = 0;
    // One flag for each face of the box, with plus before minus on each axis. The border and width
    // fields of Volume_Values run minus before plus, so copy between the two by name; copying by
    // position would swap opposite faces.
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
    // Each min and max pair starts as the range 0 to 0, from which an interpolated pick min + (max
    // - min) * r gives 0 for whatever r. The record stores the pairs as given and does not order
    // them.
    float vorticles_min_size = 0, vorticles_max_size = 0, vorticles_ramp = 0, vorticles_min_velocity = 0,
          vorticles_max_velocity = 0, vorticles_min_push_velocity = 0, vorticles_max_push_velocity = 0,
          vorticles_min_life = 0, vorticles_max_life = 0;
    float vorticles_advection = 0, vorticles_damping = 0;
    // The enumerations of this record are full 32-bit integers, an exception to the one-byte rule
    // at the top, so they can go to an integer uniform without widening.
    int32_t vorticles_spawn_position_type = 0, vorticles_spawn_rotation_type = 0;
    float spawn_shape[4]{};
    float vorticles_orientation_const[3]{};
    int32_t vorticles_spawn_rotation_axis = 0;
    bool vorticles_invert_rotation_axis = false, vorticles_randomize_rotation_axis = false;
    float vorticles_randomize_position[3]{};
    float vorticles_randomize_orientation = 0;
    int32_t vorticles_size_spreading = 0;
    float vorticles_position[3]{};
    // The identity rotation, as a quaternion with its scalar part last. Four zeros would not be a
    // rotation at all, which is why this array does not start empty like its neighbours.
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

// Values for drawing the volume and its particles, and for the border, motion blur, sharpening and
// dilation work on the grid. Masking_Values repeats many of these under the same names with the
// bytes widened to int32_t, so a new field meant for those shaders needs its counterpart there and
// a copy between them.
struct Volume_Values {
    uint8_t volume_post_process = 0;
    uint8_t main_rendering_mode = 0;
    // A value of 3 stands for 3,000,000 particles. Keep the multiplication in 64 bits: 2,148
    // million is already more than an int32_t can hold.
    int64_t particle_pool_size = 0; // millions of GPU particles
    uint8_t part_blend_type = 0;
    float part_display_scale = 0, part_lighting_scale = 0;
    float x_minus_border = 0, x_plus_border = 0, y_minus_border = 0, y_plus_border = 0, z_minus_border = 0,
          z_plus_border = 0, x_minus_width = 0, x_plus_width = 0, y_minus_width = 0, y_plus_width = 0,
          z_minus_width = 0, z_plus_width = 0, border_mask_ramp = 0;
    float motionblur_intensity = 0, motionblur_min_intensity = 0;
    // The order of the channels differs between the three groups here: motion blur goes smoke,
    // temperature, fuel, flames; sharpening goes smoke, fuel, flames, temperature; dilation goes
    // smoke, temperature, flames, fuel. Match the fields by name, as one shared channel index
    // would pair the wrong ones.
    uint8_t smoke_mb_style = 0, temperature_mb_style = 0, fuel_mb_style = 0, flames_mb_style = 0,
            colored_smoke_mb_style = 0;
    float sharpen_smoke_intensity = 0, sharpen_fuel_intensity = 0, sharpen_flames_intensity = 0,
          sharpen_temperature_intensity = 0, sharpen_colored_smoke_intensity = 0;
    float dilate_smoke = 0, dilate_temperature = 0, dilate_flames = 0, dilate_fuel = 0, dilate_colored_smoke = 0;
    // Must be written together with `volume_post_process`, or the dilation pass would follow a
    // different choice from the other readers.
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
    // One background colour for each of twelve outputs, six for the volume and six for the shapes.
    // The shapes shadow output has a component choice and an HDR flag below but no colour here, so
    // these lists do not line up one to one.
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
    // `final_all_HDR` is stored independently of the flags for single outputs; setting it leaves
    // them as they were, and the reader has to combine them.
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
    // The attenuation is held both as a single value and as six values with a direction suffix.
    // Neither form is derived from the other here, so both have to be filled.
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
    // Column-major means the element at row r and column c sits at index c * 4 + r, so row 1 of
    // the last column is 3 * 4 + 1 = 13. This is the layout set_uniform_mat4 uploads, as it passes
    // GL_FALSE for the transpose.
    float world_to_voxel[16]{};  // column-major
    float view_projection[16]{}; // column-major
    float field_of_view = 0;
    float forward[3]{}, right[3]{}, up[3]{};
    // The origin is the middle of the grid, not its corner: on an axis of 128 cells the faces lie
    // at -64 and 64. Add half the grid size before using a coordinate as a cell index.
    float camera_position[3]{}; // grid coordinates centred on the domain
    bool orthographic = false;
    float orthographic_width = 0;
    // The shading uniforms "cam_f", "cam_r", "cam_u", "cam_pos", "use_orthographic", "orthographic_width".
    float cam_f[3]{}, cam_r[3]{}, cam_u[3]{}, cam_pos[3]{};
    // A second copy of `orthographic` under the uniform's name, to be set along with it. The width
    // has no such copy, and the one field above serves both uses.
    bool use_orthographic = false;
};

// Viewport display switches, the rendering style and the state of the backplate image sequence.
// The string member means the record must be copied by assignment and not as raw bytes.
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
    // Compares every member, including `backplate_current_frame`, which the backplate pass writes
    // itself. Two records with the same settings therefore differ once the pass has moved on to
    // another frame.
    bool operator==(const Backplate_Values&) const = default;
};

// The step and looping requests of one frame (each 0 or 1).
struct Step_Requests {
    // The requests are independent flags and several may be set at once, for example `step`
    // together with `freeze_simulation`. The record gives no priority between them; the code that
    // reads them decides.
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
    // Double precision keeps frame steps exact enough in long sessions. At 262,144 seconds, about
    // 73 hours, neighbouring floats are 1/32 second apart, which is longer than a frame of 1/60
    // second.
    double time_in_seconds = 0;
    double loop_start_time = 0;
    double cached_loop_start_time = 0;
    double previous_loop_start_time = 0;
};

// [SECTION] Render values: one field per uniform of the post-processing and
// masking passes, already scaled; field names are the uniform names. The
// shading uniforms are the settings block's Shading_Uniforms record.

// Bits of `gradient_flags`.
inline constexpr uint32_t gradient_flag_smoke = 1;
// Each flag is its own bit, so smoke and fire together make 3. Test with `&` and not with `==`,
// since 3 equals neither flag; a further flag would take the value 4.
inline constexpr uint32_t gradient_flag_fire = 2;

// The field types follow the uniform setters: int32_t, float, and bool sent as 1 or 0. The setters
// skip a name the program lacks without an error, so a uniform renamed on one side only would just
// keep its old value.
struct Postprocess_Values {
    int32_t frame_count = 0;
    int32_t hdr_tonemapping_mode = 0;
    float exposure = 0;
    float real_gamma = 0;
    float color_vibrance = 0;
    bool checkerboard_rendering = false;
    float bloom_intensity = 0;
    float bloom_radius = 0;
    float brightness = 0;
    float contrast = 0;
    float saturation = 0;
    int32_t frame_oddness = 0;
};

struct Secondary_Postprocess_Values {
    float tonemap_dithering = 0;
    // The byte from Backplate_Values widened to a signed integer for the uniform; an unsigned byte
    // fits without loss.
    int32_t rendering_style = 0;
    int32_t quantization_RGB = 0;
    int32_t pixel_size = 0;
    int32_t dither_type = 0;
    float quantization_dithering = 0;
    int32_t quantization_Hue = 0;
    int32_t quantization_Value = 0;
    int32_t quantization_Saturation = 0;
    float kuwahara_intensity = 0;
    float chromatic_abb_distort = 0;
    int32_t chromatic_abb_iterations = 0;
    float edge_detect_color[3]{};
    float edge_detect_ramp = 0;
    int32_t edge_detect_style = 0;
    float edge_detect_base = 0;
    int32_t vignette_width = 0;
    int32_t vignette_offset = 0;
    float vignette_roundness = 0;
    float vignette_intensity = 0;
    float kuwahara_radius = 0;
    float post_proc_extra_AKF_aniso = 0;
    float post_proc_extra_FDOG_sigma_m = 0;
    float post_proc_extra_FDOG_phi = 0;
    float post_proc_extra_FXDOG_sigma_m = 0;
    float post_proc_extra_FXDOG_contrast = 0;
    float post_proc_extra_FXDOG_luminosity = 0;
    float post_proc_extra_GAU_sigma = 0;
    float post_proc_extra_AKF_sharpness = 0;
    float post_proc_extra_LIC_sigma = 0;
    float post_proc_extra_P_FDOG_sigma_e = 0;
    float post_proc_extra_P_FDOG_sigma_r = 0;
    float post_proc_extra_P_FDOG_tau = 0;
    float post_proc_extra_P_FXDOG_sigma = 0;
    float post_proc_extra_P_FXDOG_k = 0;
    float post_proc_extra_P_FXDOG_p = 0;
    float remap_ramp = 0;
    int32_t remap_style = 0;
    bool remap_weight_channels = false;
    // The remap has dither settings of its own, separate from `dither_type` and
    // `quantization_dithering` above.
    float remap_dither_intensity = 0;
    int32_t remap_dither_type = 0;
    int32_t remap_dither_size = 0;
};

struct Masking_Values {
    int32_t show_simulation = 0;
    int32_t mask_start = 0, mask_count = 0;
    float border_mask_ramp = 0;
    int32_t toggle_sharpening_technique = 0;
    float x_minus_border = 0, x_plus_border = 0, y_minus_border = 0, y_plus_border = 0;
    float z_minus_border = 0;
    float z_plus_border = 0;
    float x_minus_width = 0, x_plus_width = 0, y_minus_width = 0, y_plus_width = 0, z_minus_width = 0,
          z_plus_width = 0;
    float motionblur_intensity = 0, motionblur_min_intensity = 0;
    int32_t smoke_mb_style = 0, temperature_mb_style = 0, fuel_mb_style = 0, flames_mb_style = 0,
            colored_smoke_mb_style = 0;
    float sharpen_smoke_intensity = 0, sharpen_fuel_intensity = 0, sharpen_flames_intensity = 0,
          sharpen_temperature_intensity = 0, sharpen_colored_smoke_intensity = 0;
    float unused_after_sharpen[5]{};
    float dilate_smoke = 0, dilate_temperature = 0, dilate_flames = 0, dilate_fuel = 0, dilate_colored_smoke = 0;
    float unused_after_dilate[5]{};
    float dilate_softness = 0;
    // The modulation arrays describe four slots, and one index addresses the same slot in all of
    // them. Here each slot has four floats in a row, so slot 1 starts at float 4 of the 16.
    float modulation_noise_position[4][4]{};
    float modulation_noise_adv[4]{};
    float modulation_noise_size[4]{};
    float modulation_noise_speed[4]{};
    int32_t modulation_noise_octaves[4]{}, modulation_noise_seed[4]{};
    float modulation_noise_lacunarity[4]{}, modulation_noise_gain[4]{}, modulation_constant_amplitude[4]{};
    // Must stay between 0 and 4, the length of the arrays around it. With a count of 2, slots 0
    // and 1 are in use and whatever slots 2 and 3 hold should have no effect.
    int32_t modulation_count = 0;
    int32_t modulation_source_combustion[4]{};
    int32_t modulation_mask_source[4]{};
    int32_t modulation_target_combustion[4]{};
    float modulation_bias[4]{}, modulation_gain[4]{};
    float modulation_source_min[4]{}, modulation_source_max[4]{};
    float modulation_mask_min[4]{}, modulation_mask_max[4]{};
    float modulation_target_mask_min[4]{}, modulation_target_mask_max[4]{};
    float modulation_min_intensity[4]{}, modulation_max_intensity[4]{};
    int32_t volume_post_process = 0;
};

// Everything the render passes need for a frame, with the three uniform records held by value, so
// assigning one Render_Values copies all their arrays and shares nothing with the source.
struct Render_Values {
    // The frame counters are 64-bit here and 32-bit in Postprocess_Values, so the copy narrows
    // them. At 60 frames a second the smaller type lasts for more than a year.
    int64_t frame_count = 0;
    int64_t frame_oddness = 0;
    uint32_t gradient_flags = 0;
    Postprocess_Values postprocess;
    Secondary_Postprocess_Values secondary;
    Masking_Values masking;
    bool unlit = false;
    // The `_export` fields below are separate settings, so an export can use other quality choices
    // than the viewport; changing one of a pair leaves the other alone.
    bool enable_fxaa = false;
    bool soit_high_quality = false;
    bool enable_fxaa_export = false;
    bool soit_high_quality_export = false;
    float flames_contribution_scattering = 0;
    float direct_contribution_scattering = 0;
};

} // namespace simulator
