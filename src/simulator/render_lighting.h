#pragma once
// The lighting mip chain and the lighting volume's passes: the mip levels
// 1 to 3 (means of the level below), the scattering blur and mix of the four
// levels, and the blur of the lighting volume. Each pass is one or a few
// dispatches inside its profiler zone, each followed by the texture-fetch
// barrier.

#include "simulator/context.h"
#include "simulator/shader.h"

namespace simulator {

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

// The lit region of the Shadow volume: its size / the lighting multiplier.
Int3 lit_region(const Simulator_Context& ctx);

} // namespace simulator
