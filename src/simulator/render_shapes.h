#pragma once
// The shapes layer: the surfaces of the shown emitters and colliders, sphere
// traced through their distance programs, and the debug field view. A
// quarter-resolution pre-pass finds per pixel how far along the ray the
// first shown shape begins (Render_Accelerator slot 1); the full-resolution
// pass traces from just before that distance, shades the surface at one of
// four levels (the program: L0 lit, L1 albedo, L2 black, L3 shadow term) and
// writes colour in rgb and the camera distance of the hit in alpha, 1e9
// where there is none. The volume raymarch reads that image as its shapes
// layer and stops its rays at the distance.

#include <cstdint>
#include <string>

#include "simulator/shader.h"
#include "simulator/texture.h"

namespace simulator {

struct Simulator_Context;
struct Simulation_Settings_Block;

// The defines of the frame's build of a shape program (pre_pass: the
// pre-pass, else a shading level): no shape code when nothing is shown, no
// field view or tricubic lighting while they are off, and only the shape
// kinds the walks of the shown shapes (and, in the pre-pass, of every
// emitter) meet.
std::string shape_pass_defines(const Simulation_Settings_Block& settings, bool pre_pass);
// The shape kinds that every collider's and emitter's walk meets, and no
// collider loop without colliders: the builds of the shape injection into
// the scattering mip and of the occlusion mip's shape shadow.
std::string shape_inject_defines(const Simulation_Settings_Block& settings);

// The accelerator's size for a render size: a quarter per axis (integer
// division), at least 4.
Int2 shape_accelerator_size(int64_t render_width, int64_t render_height);

// Keeps Render_Accelerator at shape_accelerator_size of the render size and
// fills slot 1 with the distance from each ray's box entry to the first
// shown shape (1e9: none, or nothing shown).
void do_preraymarch_sdf(Simulator_Context& ctx);

// The shapes over `background_slot` of `target` into `output_slot`, over the
// render size (every other column with checkerboard rendering).
// render_emissive and render_scattering weigh the shapes' emission and
// scattered light (level 0 only).
void do_raymarch_sdf(Simulator_Context& ctx, Program_Type program, Texture_Name target, int64_t background_slot,
                     int64_t output_slot, float render_emissive, float render_scattering, bool checkerboard);

} // namespace simulator
