#pragma once
// The finishing passes of a rendered image: the bloom levels, the
// post-process (checkerboard reconstruction, bloom, exposure, tone curve and
// colour grading), the anti-aliasing pass that applies FXAA on hard edges
// and strips the anti-aliasing marker from alpha, and the secondary pass
// (pixelised style, quantisation, dithering, vignette, alpha reset, colour
// remap). Each runs in its own profiler zone; every dispatch ends with the
// texture-fetch barrier.

#include "simulator/context.h"
#include "simulator/shader.h"
#include "simulator/texture.h"

namespace simulator {

// The six bloom levels from `slot` of `source`; nothing at all (no zone)
// unless the Scene's bloom intensity is above 0.
void do_bloom(Simulator_Context& ctx, Texture_Name source, int64_t slot);

// Reads `source`, writes slot 0 of `destination` over `image_size`.
void do_raymarch_postprocess(Simulator_Context& ctx, Texture_Ref source, Texture_Name destination,
                             Vec2 image_size, Vec2 camera_pixel_offset);

// FXAA on edges, a marker-stripping copy elsewhere: `source_slot` of `chain`
// into `destination_slot`.
void do_raymarch_sdf_postprocess(Simulator_Context& ctx, Texture_Name chain, int64_t source_slot,
                                 int64_t destination_slot, Vec2 camera_pixel_offset, bool enable_fxaa_export);

// Slot 1 of `chain` into slot 0.
void do_raymarch_postprocess_secondary(Simulator_Context& ctx, Texture_Name chain, bool reset_alpha);

// The secondary pass's values as uploaded: the divisors (pixel size, remap
// dither size, vignette width, quantisation counts) raised to at least 1,
// so no value a typed parameter can reach divides by zero.
Secondary_Postprocess_Values secondary_uniform_values(const Secondary_Postprocess_Values& values);

} // namespace simulator
