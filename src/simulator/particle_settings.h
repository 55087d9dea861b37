#pragma once
// What the GPU particle passes read from the settings block: the Volume
// node's particle values, the Simulation node's particle physics, the clock
// and domain, the camera, the shading values their colours use and one
// record of particle values per emitter linked to the Simulation node. The
// per-frame set-up rewrites it; the particle passes only read it (and keep
// the particle bits of gradient_flags).

#include <array>
#include <cstdint>
#include <vector>

namespace simulator {

// The particle values of one emitter (its Emitter node's particle tab), with
// the colour tables of its "Initial color" and "Modulation color" gradients.
struct Emitter_Particle_Settings {
    bool has_initial_color_table = false;
    bool has_modulation_color_table = false;
    std::array<std::array<float, 4>, 256> initial_color_table{};    // gamma-corrected RGBA at i / 255
    std::array<std::array<float, 4>, 256> modulation_color_table{}; // likewise
    float part_emission_rate = 0;                   // particles per second
    bool part_emitter_active = false;
    float part_emission_burst_size = 0;
    uint8_t part_emitter_burst = 0; // the burst trigger
    uint8_t part_shading_type = 0;  // Particles_Shading_Type_Code
    uint8_t part_emission_type = 0; // Particles_Emission_Type_Code
    float part_emission_density = 0;      // percent
    float part_emission_cluster_size = 0;
    std::array<float, 2> particles_size_limits{};
    std::array<float, 2> particles_lifetime_limits{}; // seconds
    uint8_t particles_initial_color_type = 0; // Particles_Initial_Color_Type_Code
    uint8_t particles_color_filter_type = 0;  // 0 uniform, 1 life, 2 size, 3 speed
    uint8_t particles_color_filter_flip = 0;
    std::array<float, 2> color_filter_limits{};
    std::array<float, 4> particles_initial_color{1, 1, 1, 1};
    std::array<float, 4> particles_modulation_color{1, 1, 1, 1};
    // Percentages unless noted.
    float particles_color_boost = 100;
    float particles_alpha = 100;
    float particles_alpha_att = 0;
    float particles_shadow_intensity = 100;
    float particles_size_att = 0;
    float particles_time_rnd = 0;
    float particles_tightness = 100;
    float particles_tightness_att = 0;
    float particles_cycle_duration = 1;  // seconds
    float particles_noise_frequency = 1; // metres
    float particles_noise_speed = 0;
    float particles_fading_rate = 0;
    float particles_fading_probability = 0;
    float particles_velocity_scale = 100;
    uint8_t particles_render_type = 0; // Particles_Render_Type_Code
    uint8_t particles_blur_type = 0;   // Particle_Blur_Type (the GPU code is this + 1)
    float particles_velocity_limit = 100;
    float particles_sharpness = 0;
};

// The shading values the particle physics colours with (uploaded by name).
struct Particle_Shading_Values {
    int32_t render_layer = 0; // Render_Layer_Code
    std::array<float, 4> color_fuel{0, 0, 0, 1};
    std::array<float, 4> color_dense_smoke{0.1f, 0.1f, 0.1f, 1};
    std::array<float, 4> color_thin_smoke{0.5f, 0.5f, 0.5f, 1};
    float scattering_intensity = 0;
    float fuel_scattering_intensity = 0;
    float flames_alpha = 1;
    float element_fuel_level = 1;
    float element_smoke_level = 1;
    float element_flames_level = 1;
    float flames_remap_min = 0;
    float flames_remap_max = 1;
    float flames_remap_ramp = 1;
    bool flames_remap_clamp = true;
    std::array<float, 4> flames_Ramp_color{1, 0.5f, 0.1f, 1};
    int32_t flames_coloring_source = 0;
    float flames_masking_by_flames = 1;
    float flames_masking_by_density = 0;
    float flames_R_ramp = 1;
    float flames_G_ramp = 1;
    float flames_B_ramp = 1;
    float blackbody_scale = 1;
    float translucency_min = 0;
    float translucency_scale = 0;
    int32_t smoke_coloring_source = 0;
    float smoke_remap_min = 0;
    float smoke_remap_max = 1;
    float smoke_remap_ramp = 1;
    float smoke_R_ramp = 1;
    float smoke_G_ramp = 1;
    float smoke_B_ramp = 1;
};

// The chosen camera, in the raymarch's voxel frame.
struct Particle_Camera {
    std::array<float, 16> world_to_voxel{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; // column-major
    std::array<float, 16> view_projection{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::array<float, 3> forward{0, 1, 0};
    std::array<float, 3> up{0, 0, 1};
    std::array<float, 3> right{1, 0, 0};
    std::array<float, 3> camera_position{0, -200, 0}; // voxels from the domain centre
    // The raymarch camera (the particle depth inside the volume follows its rays).
    std::array<float, 3> cam_f{0, 1, 0};
    std::array<float, 3> cam_r{1, 0, 0};
    std::array<float, 3> cam_u{0, 0, 1};
    std::array<float, 3> cam_pos{0, -200, 0};
    bool use_orthographic = false;
    float orthographic_width = 1;
    float scaling = 1;
};

struct Particle_Settings {
    int32_t main_rendering_mode = 0; // Main_Rendering_Mode: 0 Volumetric (no particles)
    int64_t particle_pool_size = 4;  // in units of the context's pool granularity (2^20)
    int32_t part_blend_type = 0;     // Particles_Blend_Type_Code
    float part_display_scale = 100;  // percent
    float part_lighting_scale = 100; // percent
    // Simulation node particle physics.
    float part_advection_chaos = 0; // percent
    bool part_substepping = false;
    bool part_tricubic_advection = false;
    float part_gravity_intensity = 0;
    float part_velocity_damping = 0; // percent per second
    int32_t part_bound_type = 0;     // Particles_Bound_Type_Code
    int32_t part_ground_type = 0;
    // Clock and domain.
    float timestep = 60;      // steps per second
    int32_t simulation_mode = 0; // Simulation_Mode_Code
    float time_in_seconds = 0;
    float voxel_size = 0.1f;  // metres
    std::array<float, 3> zero_position_in_units{};
    int64_t lighting_divider = 1;
    int32_t capture_type = 0; // the Render node's capture type
    uint32_t gradient_flags = 0; // bits 0, 1 from the set-up; 2 + l and 7 + l from the spawn
    Particle_Shading_Values shading;
    Particle_Camera camera;
    std::vector<Emitter_Particle_Settings> emitter_particle_settings;
};

} // namespace simulator
