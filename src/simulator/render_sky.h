#pragma once
// The sky pass: the background behind the simulation (a uniform colour, a
// vertical shade or an atmosphere with a sun disc) into a slot of a 2D
// chain, and the sky palette (Render_Sky_Palette texel (0, 0) the sun's
// colour, texel (1, 0) the average sky colour) that the lights and the
// ground read, an exponential moving average over frames.

#include "simulator/texture.h"

namespace simulator {

struct Simulator_Context;

// Fills `slot` of `target` over the render size (every other column with
// checkerboard rendering) from the settings block's sky values.
void do_raymarch_skybox(Simulator_Context& ctx, Texture_Name target, int64_t slot, bool checkerboard);

} // namespace simulator
