#pragma once
// The render block that closes every simulator frame, and the resizing of
// the render textures at the frame's start. The block picks from the draw
// mode what to render: the viewport image (render_viewport), the preview of
// the selected Render node (render_preview), only the lighting volume for
// the debug volume viewer, or nothing while exports render their own images.
//
// Every pass the chains call goes through one procedure table,
// `Render_Passes`, so passes can be built one by one and tests can swap in a
// recording table. An entry left null is a pass that is not built yet: the
// chain skips it.

#include <array>
#include <cstdint>

#include "graph/enums.h"
#include "simulator/render_settings.h"
#include "simulator/shader.h"
#include "simulator/texture.h"

namespace simulator {

struct Simulator_Context;
struct Simulation_Settings_Block;


// [SECTION] Pass arguments

struct Lighting_Options {
    bool skip_ambient_lights = false;
    bool skip_direct_lights = false;
    bool pure_shadow = false;
    bool no_flames_scattering = false;
    bool no_shape_emission = false;
    // Where a UI frame may run inside the lighting and scattering (the
    // viewport's yields): called between two of their dispatches; true
    // stops them there (a UI frame moved the camera, the render starts
    // again and runs them whole). Null: no calls.
    bool (*between_passes)(Simulator_Context& ctx, void* data) = nullptr;
    void* between_passes_data = nullptr;
    bool operator==(const Lighting_Options&) const = default;
};

struct Raymarch_Volume_Args {
    Program_Type program = Program_Type::Invalid;
    Vec2 image_size_full{};
    Vec2 camera_pixel_offset{};
    Texture_Name target = Texture_Name::Render;
    int64_t background_slot = 1; // sampled on texture unit 12
    int64_t output_slot = 0;
    bool blend_opaque_particles = false;
    bool checkerboard = false;
    float composite_background = 1.0f;
    float invert_alpha = 0.0f;
    Vec4 default_background{};
    float sdf_alpha = 1.0f;
    float show_volumetric = 1.0f;
    bool show_masking = false;
    float volumetric_mask_rgb = 1.0f;
    float volumetric_mask_a = 0.0f;
    bool six_points_background = false;
    bool enable_rendering = true;
    bool lowres_soit = false;
    bool volume_and_particles = false;
    // Where a UI frame may run inside the pass (the viewport's yields): the
    // tiles then run as bands of rows, and this is called between two
    // bands; true stops the pass (a UI frame moved the camera, the render
    // starts again). The pixels are those of whole tiles. Null: whole
    // tiles, no calls.
    bool (*between_bands)(Simulator_Context& ctx, void* data) = nullptr;
    void* between_bands_data = nullptr;
    int64_t band_pixels = 0; // a band's most pixels; 0: raymarch_band_pixels
};

// The opaque and translucent particle passes: they test against the shape
// image `shapes` and draw into `output` (a chain slot, or the opaque
// framebuffer for the opaque pass).
struct Particle_Pass_Args {
    Texture_Ref shapes{Texture_Name::Render, 1};
    Texture_Ref output{Texture_Name::Render, 0};
    Vec2 size{};
    Vec2 pixel_offset{};
    bool capture = false;
    bool shapes_shown = true;
    bool alpha_layer = false;
    bool soit = false;
    bool low_resolution = false;
};

struct Geometry_Pass_Args {
    Vec2 size{};
    Vec2 pixel_offset{};
    bool force_volumetric_shading = false;
    bool scattering = true;
    bool lighting = true;
    std::array<float, 3> render_albedo{};
};

// [SECTION] Pass table

struct Render_Passes {
    void (*lighting_and_scattering)(Simulator_Context& ctx, const Lighting_Options& options) = nullptr;
    void (*preraymarch_volume)(Simulator_Context& ctx) = nullptr;
    void (*preraymarch_sdf)(Simulator_Context& ctx) = nullptr;
    // Fills slot `slot` of `target` with zeros.
    void (*clear_texture)(Simulator_Context& ctx, Texture_Name target, int64_t slot) = nullptr;
    void (*raymarch_skybox)(Simulator_Context& ctx, Texture_Name target, int64_t slot, bool checkerboard) = nullptr;
    void (*raymarch_ground)(Simulator_Context& ctx, Texture_Name target, int64_t background_slot,
                            int64_t output_slot, bool checkerboard) = nullptr;
    void (*raymarch_sdf)(Simulator_Context& ctx, Program_Type program, Texture_Name target,
                         int64_t background_slot, int64_t output_slot, float render_emissive,
                         float render_scattering, bool checkerboard) = nullptr;
    void (*render_opaque_particles)(Simulator_Context& ctx, const Particle_Pass_Args& args,
                                    bool& opaque_cleared) = nullptr;
    // Binds the opaque framebuffer (clearing it unless this frame already
    // did) and draws the vorticles.
    void (*render_vorticles)(Simulator_Context& ctx, bool& opaque_cleared) = nullptr;
    void (*render_geometry)(Simulator_Context& ctx, const Geometry_Pass_Args& args, bool& opaque_cleared) = nullptr;
    void (*raymarch_volume)(Simulator_Context& ctx, const Raymarch_Volume_Args& args) = nullptr;
    void (*render_translucent_particles)(Simulator_Context& ctx, const Particle_Pass_Args& args) = nullptr;
    void (*particles_merge)(Simulator_Context& ctx, bool with_raytracer, Texture_Name target, int64_t slot) = nullptr;
    void (*bloom)(Simulator_Context& ctx, Texture_Name target, int64_t slot) = nullptr;
    void (*raymarch_postprocess)(Simulator_Context& ctx, Texture_Ref source, Texture_Name destination,
                                 Vec2 image_size, Vec2 pixel_offset) = nullptr;
    void (*raymarch_sdf_postprocess)(Simulator_Context& ctx, Texture_Name target, int64_t source_slot,
                                     int64_t destination_slot, Vec2 pixel_offset, bool enable_fxaa_export) = nullptr;
    void (*raymarch_postprocess_extra)(Simulator_Context& ctx, Texture_Name target, Texture_Name extra) = nullptr;
    void (*raymarch_postprocess_secondary)(Simulator_Context& ctx, Texture_Name target, bool reset_alpha) = nullptr;
    void (*render_backplate)(Simulator_Context& ctx, Texture_Name target, double time) = nullptr;
    void (*capture_lighting)(Simulator_Context& ctx, Texture_Name target, Int2 assemble_size, Vec2 image_size,
                             Vec2 pixel_offset, bool normal, int32_t part) = nullptr;
    void (*render_image)(Simulator_Context& ctx, Texture_Name target, Capture_Type type,
                         Export_Blending_Mode blend_mode, Int2 size, Vec2 size_f, Vec2 pixel_offset,
                         double time) = nullptr;
    // Copies slot 0 of `source` into slot 0 of `destination` over (w, h).
    void (*copy_to)(Simulator_Context& ctx, Texture_Name source, Texture_Name destination, Int2 size) = nullptr;
};

// Binds the opaque framebuffer over the current texture of Render_Opaque
// and the depth renderbuffer, with the viewport of Render_Opaque; clears
// colour and depth unless `opaque_cleared` (then sets it).
void bind_opaque_layer(Simulator_Context& ctx, bool& opaque_cleared);

// The passes built so far, with null entries for the others.
const Render_Passes& default_render_passes();

// The table the chains of `ctx` use: ctx.render_passes, or the default.
const Render_Passes& render_passes(const Simulator_Context& ctx);

// [SECTION] Chains

// Start of the simulator frame, after the volume chains: the final, bloom,
// opaque and (Raytracer mode only) working and SOIT textures follow the
// image size.
// The Render_Opaque chain is made only for a frame that draws into it or
// reads it (`opaque_layer_drawn`); otherwise only its size is recorded.
void resize_render_textures(Simulator_Context& ctx, Draw_Mode mode);

// Whether this frame's scene draws opaque content (opaque particles, the
// vorticles display, meshes) over which the volume and the anti-aliasing
// pass blend.
bool opaque_layer_drawn(const Render_Chain_Settings& r);

// True when the sum of the camera vectors of the shading record is NaN or
// infinite; the viewport then keeps its last image.
bool camera_values_not_finite(const Simulation_Settings_Block& settings);
// True when the sum of the colour components of the frame's lights is NaN or
// infinite; the viewport then keeps its last image, a capture renders nothing.
bool light_values_not_finite(const Simulation_Settings_Block& settings);
// Either of the two: nothing is rendered from such values.
bool render_values_not_finite(const Simulation_Settings_Block& settings);

// The Render node's component selection for the preview's capture type sets
// the element levels (Combustion, other modes than Raytracer).
void apply_capture_component_override(Simulation_Settings_Block& settings);

// The tail of the simulator frame, in the zone "Simulator: Render".
void render_block(Simulator_Context& ctx, Draw_Mode mode, double time);

// The viewport image. It yields after the lighting, the shapes, the volume
// and its last pass (and after passes that compiled programs); when
// ctx.camera_refresh then says a UI frame moved the camera, the passes
// still to come are skipped and the render starts again with the new
// camera, once, unless a particle pass already moved the particles.
void render_viewport(Simulator_Context& ctx, double time);
void render_preview(Simulator_Context& ctx, double time);

// The volume program of the viewport for the unlit flag, the simulation mode
// and the SOIT flag.
Program_Type viewport_volume_program(bool unlit, Simulation_Mode mode, bool soit);

} // namespace simulator
