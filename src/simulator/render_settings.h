#pragma once
// The values the render chains read from the settings block besides the
// image size, the accelerator switch, the shape limit and the shading record.

#include <array>
#include <cstdint>
#include <vector>

#include "graph/enums.h"
#include "simulator/uniform_types.h"

namespace simulator {

using graph::Capture_Type;
using graph::Draw_Mode;
using graph::Export_Blending_Mode;
using graph::Export_Channels_active;
using graph::Main_Rendering_Mode;
using graph::Particle_Blend_Type;
using graph::Simulation_Mode;

// What the render chains read from the settings block besides the image
// size, the accelerator switch, the shape limit and the shading record. The
// set-up fills it every frame.
struct Render_Chain_Settings {
    double time_in_seconds = 0;
    Simulation_Mode simulation_mode = Simulation_Mode::Combustion;
    bool unlit = false;        // viewport option, Raytracer mode only
    bool checkerboard = false; // viewport checkerboard rendering
    bool show_masking = false;
    Main_Rendering_Mode main_rendering_mode = Main_Rendering_Mode::Volumetric;
    Particle_Blend_Type part_blend_type = Particle_Blend_Type::Translucent_Oldest_First;
    bool soit_high_quality = false; // viewport SOIT quality is High
    bool show_backplate = false;    // the camera's backplate switch and the project's
    int64_t backplate_file_count = 0;
    bool show_vorticles = false; // the active node is a Force: Vorticles node
    bool has_mesh = false;       // an imported mesh is present ...
    bool render_as_polygons = false; // ... and drawn as polygons
    std::array<float, 3> render_albedo{};
    bool sky_enabled = false;
    bool ground_enabled = false;
    std::array<float, 16> view_projection{}; // the camera's PVM
    // The flames' contribution to scattering, read by the lighting mips; the
    // capture-component override can zero it for one frame.
    float flames_contribution_scattering = 1.0f;

    // The Render node's capture block, for the preview.
    Capture_Type capture_type = Capture_Type::Render_Combined;
    Export_Blending_Mode blend_mode = Export_Blending_Mode::Premultiplied_Alpha;
    Export_Channels_active final_components = Export_Channels_active::Default;
    Export_Channels_active final_shapes_combined_components = Export_Channels_active::Default;
    Export_Channels_active final_shapes_shadow_components = Export_Channels_active::Default;
    Export_Channels_active alpha_components = Export_Channels_active::Default;
    Export_Channels_active motion_vector_components = Export_Channels_active::Default;
    Export_Channels_active albedo_components = Export_Channels_active::Default;
    Export_Channels_active depth_components = Export_Channels_active::Default;
    Export_Channels_active normal_components = Export_Channels_active::Default;
    Export_Channels_active derivative_normal_components = Export_Channels_active::Default;
    Export_Channels_active sixpoints_components = Export_Channels_active::Default;

    // What the volume raymarch reads besides the shading record.
    uint32_t gradient_flags = 0;             // 1: smoke gradient connected, 2: fire gradient connected
    int32_t lighting_quality_multiplier = 1; // 4, 2 or 1
    bool shape_fxaa = false;                 // shape anti-aliasing mode of the quality in use is FXAA
    bool six_points_black_background = false;
};

} // namespace simulator

namespace simulator {

// The lighting and scattering values of the Shading and Simulation nodes
// that the lighting passes read; the set-up fills them every frame.
struct Lighting_Settings {
    int32_t lighting_quality_multiplier = 1; // lighting runs on one voxel in m per axis (1, 2 or 4)
    float voxel_size = 1.0f;
    float shadowing_scattering = 0.0f; // world length of the lighting blur; 0 or below: no blur
    // Scattering blur of the mip chain.
    float scattering_radius = 0.0f;
    float scattering_attenuation = 0.0f;
    std::array<float, 3> scattering_tinting{};
    float scattering_occlusion = 0.0f;
    // The scattering mips.
    bool shading_present = false;               // a Shading node feeds the scene
    float direct_contribution_scattering = 0.0f; // share of the lighting volume re-emitted

    // The lighting volume (percentages as the Shading node holds them).
    float shadowing_intensity = 100.0f;        // %
    float shapes_shadowing_intensity = 100.0f; // %
    float shadow_softness = 0.0f;              // %
    float max_shadow_density = 1.0f;           // the Shading value plus 0.001
    std::array<float, 3> extinction_color{};   // sent as 1 - colour
    float powder_intensity = 0.0f;             // %
    float mopf_attenuation = 0.0f, mopf_contribution = 0.0f, mopf_phase_attenuation = 0.0f; // %
    float mopf_phase_excentricity = 0.0f;      // %
    int32_t mopf_octaves = 1;
    float masking_low_freq = 0.0f, masking_med_freq = 0.0f, masking_hi_freq = 0.0f; // %
    std::array<float, 3> zero_position_in_units{}; // world position of grid voxel 0, in world units
    std::vector<Light_Data> lights;                // scene order
    bool sky_has_sun = false;                      // the Skybox has a linked directional light ...
    Directional_Light_Data sun_light{};            // ... this one
    uint8_t background_style = 0;                  // the Skybox's style; 0 is None
};

} // namespace simulator
