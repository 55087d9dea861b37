#pragma once
// The environment passes. The sky: the background behind the simulation (a
// uniform colour, a vertical shade or an atmosphere with a sun disc) into a
// slot of a 2D chain, and the sky palette (Render_Sky_Palette texel (0, 0)
// the sun's colour, texel (1, 0) the average sky colour) that the lights and
// the ground read, an exponential moving average over frames. The ground: a
// patterned plane under the domain, lit by the volume and by each light.

#include "simulator/shader.h"
#include "simulator/texture.h"

namespace simulator {

struct Simulator_Context;
struct Shading_Uniforms;

// Fills `slot` of `target` over the render size (every other column with
// checkerboard rendering) from the settings block's sky values.
void do_raymarch_skybox(Simulator_Context& ctx, Texture_Name target, int64_t slot, bool checkerboard);

// The ground plane composited over `background_slot` into `output_slot`
// (callers pass one slot: in place): a pass lit by the volume's emission,
// then one pass per light in scene order, the atmosphere added in the last.
// In place, one dispatch runs up to ground_max_passes of them (the
// shader's GROUND_MAX_PASSES; fewer with ctx.ground_passes_per_dispatch):
// the ray's hit and pattern are found once.
// The pass dispatches only over ground_pixel_region (all of the render
// with ctx.ground_whole_image): the pixels it leaves out keep their
// background, as the whole pass would leave them.
inline constexpr int32_t ground_max_passes = 8;
void do_raymarch_ground(Simulator_Context& ctx, Texture_Name target, int64_t background_slot, int64_t output_slot,
                        bool checkerboard);

// The pixels whose rays may meet the ground, as the ground pass's dispatch
// sees them: the first invocation's pixel and the invocations' count (the
// columns halved with checkerboard rendering, as the pass runs). A ray
// meets the ground only going down (its direction's z below -0.0001); the
// rectangle holds every pixel whose ray's z is not clearly above that, a
// margin far wider than the float rounding of the camera's rays. A camera
// whose rays all go up gives an empty region; one of unknown values (not
// finite, no extent) the whole render.
struct Ground_Region {
    Int2 first{};
    Int2 count{};
};
Ground_Region ground_pixel_region(const Shading_Uniforms& camera, Int2 image_size, bool checkerboard);

} // namespace simulator
