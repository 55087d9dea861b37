#pragma once
// What the GPU particle passes read from the settings block besides the
// render chain's and the shading record: the Volume node's particle values,
// the Simulation node's particle physics, the step rate and domain, the
// camera frame and one record of particle values per emitter linked to the
// Simulation node. The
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
    // The emitter's emission and transform values, as stored in the node
    // (colours gamma-corrected, the emissive colour 0 unless it emits light).
    float simple_temperature = 0, simple_fuel_rate = 0, simple_smoke_rate = 0;
    uint8_t temperature_emission_type = 0, fuel_emission_type = 0, smoke_emission_type = 0;
    float simple_temperature_rate = 0, simple_fuel = 0, simple_smoke = 0, temperature_max = 0, fuel_max = 0,
          smoke_max = 0;
    std::array<float, 3> position{}, rotation{}, previous_position{}, previous_rotation{};
    float divergence_rate = 0, velocity_transfer = 0, divergence_rnd_scale = 0, divergence_rnd_intensity = 0;
    int64_t divergence_rnd_seed = 0;
    float divergence_rnd_speed = 0, temperature_tightness = 0, smoke_tightness = 0, fuel_tightness = 0;
    float burst_duration = 0, burst_interval = 0;
    bool active = false;
    std::array<float, 3> smoke_primary_color{};
    bool show_emitter = false, shadow_caster = false;
    std::array<float, 3> emitter_albedo{};
    std::array<float, 3> emitter_emissive{};
};

// The chosen camera (its projection is the render chain's view_projection,
// its rays those of the shading record).
struct Particle_Camera {
    std::array<float, 16> world_to_voxel{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; // column-major
    std::array<float, 3> forward{0, 1, 0};
    std::array<float, 3> up{0, 0, 1};
    std::array<float, 3> right{1, 0, 0};
    std::array<float, 3> camera_position{0, -200, 0}; // voxels from the domain centre
};

// The rendering mode, blend type, capture type, clock, simulation mode and
// projection come from the render chain's record; the shading values and
// the raymarch camera from the shading record.
struct Particle_Settings {
    int64_t particle_pool_size = 4;  // in units of the context's pool granularity (2^20)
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
    float voxel_size = 0.1f;  // metres
    std::array<float, 3> zero_position_in_units{};
    int64_t lighting_divider = 1;
    uint32_t gradient_flags = 0; // bits 0, 1 from the set-up; 2 + l and 7 + l from the spawn
    Particle_Camera camera;
    std::vector<Emitter_Particle_Settings> emitter_particle_settings;
};

} // namespace simulator
