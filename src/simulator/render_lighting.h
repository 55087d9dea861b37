#pragma once
// The lighting mip chain and the lighting volume's passes: the mip levels
// 1 to 3 (means of the level below), the scattering blur and mix of the four
// levels, and the blur of the lighting volume. Each pass is one or a few
// dispatches inside its profiler zone, each followed by the texture-fetch
// barrier.

#include "simulator/context.h"
#include "simulator/render_chain.h"
#include "simulator/shader.h"

namespace simulator {

// The frame's emitter and collider records as the uniforms "emitter[i].*"
// with "emitterCount" and "collider[i].*" with "colliderCount" of program p.
void set_shape_inputs(Simulator_Context& ctx, Program_Type p);
// The emitter and collider shape lists and the shape particles into their
// storage buffers (bindings 0, 1 and 3); an empty list is bound, not copied.
void upload_shape_buffers(Simulator_Context& ctx);

// Level 0 of the mips from the simulation volume. The occlusion flavour
// (lighting_phase) stores (density, shadow of the shadow-casting shapes, 0,
// sum); the scattering flavour (density, emitted light) with an ambient term
// in Mip0_Ext, looking upwards or, with ao_variant, all around. Both but the
// plain scattering flavour also write the occupancy mask Mip0_Adv (not while
// the upscaler is on). no_flames_scattering drops the flames' glow.
void do_mip0(Simulator_Context& ctx, bool lighting_phase, bool ao_variant, bool no_flames_scattering);

// Adds the emitter and collider shapes to Mip0 in place: emissive colours by
// coverage, the occlusion of shadow-casting colliders that do not glow.
// Nothing without a Shading node; no_shape_emission drops the colliders'
// emission.
void do_mip_inject_colliders(Simulator_Context& ctx, bool no_shape_emission);

// The occupancy mask of the upscaled data (Mip_Adv_Upscale); nothing while
// the upscaler is off.
void do_mip_adv_upscale(Simulator_Context& ctx);

// Mip1, Mip2, Mip3 slot 0 := the 2 x 2 x 2 means of Mip0, Mip1, Mip2 slot 0.
void do_mip1(Simulator_Context& ctx);
void do_mip2(Simulator_Context& ctx);
void do_mip3(Simulator_Context& ctx);

// Blurs each level along X, Y and Z (slot 0 -> 1 -> 0 -> 1), then mixes the
// four fully blurred levels into Mip0 slot 0.
void do_mip_bloom(Simulator_Context& ctx);

// The blur of the lighting volume when `shadowing_scattering` is above 0:
// X, Y and Z over the lit region through Advection slot 2, then the result
// copied back into Shadow slot 0.
void do_lighting_blur(Simulator_Context& ctx);
// Whether the settings blur the lighting volume (do_lighting_blur runs).
bool lighting_blurred(const Lighting_Settings& l);

// The lit region of the Shadow volume: its size / the lighting multiplier.
Int3 lit_region(const Simulator_Context& ctx);

// What one light hands to the lighting program (grid voxel units, colours
// times intensity, angles turned into directions and cosines).
struct Light_Uniforms {
    bool valid = false; // false for a light of no known type
    bool ambient = false;
    int32_t light_mode = 0; // 0 directional, 1 point, 2 spot, 3 ambient
    Vec3 light_position{};
    Vec3 light_color{};
    float light_bulb_size = 0;
    float light_inherit_sun = 0;
    Vec3 dir{};
    float light_cone_ramp = 0;
    float opening_angle = 0;
    float opening_angle_pen = 0;
    Vec3 ambient_color{};
    float ambient_shadowing = 0;
    Vec3 ambient_occlusion_color{};
    float ambient_inherit_sky = 0;
};

// (sin a cos e, cos a cos e, sin e) for azimuth a and elevation e in degrees.
Vec3 light_direction(float azimuth, float elevation);

// The uniforms of one light. A spot light's penumbra cosine is kept at
// least 1e-4 above the cone's, so a zero penumbra gives a hard edge
// instead of a division by zero.
Light_Uniforms light_uniforms(const Light_Data& light, const Lighting_Settings& settings);

// The most loop trips the light pass runs for one texel of `grid` lit by
// `light` with `octaves` phase octaves: the march towards the light in
// steps of two voxels (steps that grow by 1.05 for a directional light, or
// as short as 0.01 voxels for a point within a voxel of its light) up to
// the light or 1000 voxels, a trip more for each of its five stages, the
// octaves, and the loops over the probes the compiler keeps.
int64_t light_loop_trips(const Light_Uniforms& light, int32_t octaves, Int3 grid);

// The lighting volume: the occlusion mips, then every light's pass into
// Shadow slot 0 (or 5.0 everywhere while unlit), its blur, and the
// scattering mips. With options.between_passes, it is called between the
// dispatches, and the rest is left out once it returns true: every pass
// writes what it reads of this frame afresh, so a run that starts again
// from the top gives what one run would.
void do_lighting_and_scattering(Simulator_Context& ctx, const Lighting_Options& options);

// The normal map (normal) or one part of the six-point lightmaps (part 0:
// right, left, up; part 1: down, forward, back) of the volume: for each
// direction a neutral directional light at full resolution and a raymarch
// into slot k + 1 of `target`, then the assembly into slot 0 over
// `assemble_size`. The shading record and the raymarch's lighting
// multiplier come back as they were, and so does the displayed field: the
// capture's density boost is masked in for its own raymarches only.
// `image_size` is the float cell size the camera covers.
void do_capture_lighting(Simulator_Context& ctx, Texture_Name target, Int2 assemble_size, Vec2 image_size,
                         Vec2 pixel_offset, bool normal, int32_t part);

} // namespace simulator
