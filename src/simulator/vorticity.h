#pragma once
// Vorticity confinement and vorticles, once per simulation step: the
// quarter-resolution velocity and the curl of both grids, the vorticles'
// respawn and drift, the confinement push (Velocity slot 0 in place, its w
// becomes |curl|) and the vorticles' injection of swirl and push.

#include <cstdint>

#include "simulator/context.h"

namespace simulator {

// Records the vorticles buffer holds; the node's count is cut to it.
inline constexpr int32_t vorticles_capacity = 512;

// The settings block's vorticles count limited to [0, vorticles_capacity].
int32_t vorticles_injected(const Vorticles_Values& v);

// Whether the vorticity passes change anything this step: false when the
// confinement and large-scale intensities are 0, no vorticles are active and
// no display modulation reads the vorticity magnitude the confinement leaves
// in the velocity's fourth component. The step skips them then.
bool vorticity_passes_needed(const Simulation_Settings_Block& s);

// Zone "Sim: Vorticity + Vorticles"; reads the settings block's domain and
// vorticles values, `time_in_seconds` is the simulated time.
void do_vorticity(Simulator_Context& ctx, float time_in_seconds);

// Draws the first `vorticles_count` vorticles into the bound opaque layer
// (zone "Partiles: Vorticles Render"): rings across their axes and strips
// along them, additive, depth-tested; alpha holds the camera distance in
// voxels. Blending and the depth test stay on.
void do_GPU_vorticles_render(Simulator_Context& ctx);

} // namespace simulator
