#pragma once
// The display copy of the simulated field, once per frame after the steps:
// the masking kernel reads Advection slot 0 (and the separately advected
// upscaled field) and writes slot 1 of the same chain, which the renderer,
// captures and exports read. Slot 0, the simulation state, is left alone.

#include <cstdint>
#include <string>

#include "simulator/context.h"

namespace simulator {

// Every uniform of one masking program from the settings block; `time` is
// the simulated time, `extra_density` (percent) is added to the smoke
// density scale.
void set_masking_uniforms(Simulator_Context& ctx, Program_Type program, float time, float extra_density);

// The build of the masking programs for the frame's settings: the chosen
// post-process only, and no modulation or mask-shape code while there are
// none (only the kinds of the mask shapes used otherwise).
std::string masking_defines(const Simulation_Settings_Block& settings);

// Zone "Sim: Mask", then with upscaling "Sim: Mask Upscaled".
void do_mask(Simulator_Context& ctx, float time, float extra_density);

// The target code the kernel applies for packed modulation `i`: 1000 (none)
// in coloured-smoke mode for modulations that read or write temperature,
// fuel or flames.
int32_t masking_target_code(const Masking_Values& m, int i, bool colored_smoke);

} // namespace simulator
