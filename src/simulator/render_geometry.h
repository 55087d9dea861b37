#pragma once
// The imported animated meshes in the viewport and the captures: the
// triangles the animation code transformed on the GPU this frame, drawn lit
// into the opaque layer (Render_Opaque), which the opaque particles share.
// Its alpha holds each surface's distance to the camera in voxels, which the
// volume raymarch reads to hide the volume behind the meshes.

#include "simulator/render_chain.h"

namespace simulator {

struct Simulator_Context;

// Binds the opaque framebuffer (clearing it unless this frame already did,
// through `opaque_cleared`) and draws the skinned and then the rigid meshes
// with depth test and plain overwrite. Without an animation only the clear
// happens. Leaves the default framebuffer bound.
void do_render_geometry(Simulator_Context& ctx, const Geometry_Pass_Args& args, bool& opaque_cleared);

} // namespace simulator
