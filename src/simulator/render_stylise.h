#pragma once
// The rendering styles of the Scene node applied to a finished image: edge
// drawing, chromatic aberration, Kuwahara, and the flow-based styles
// (anisotropic Kuwahara, thin, thick and high-contrast strokes, coloured
// abstraction) that first measure the image's local orientation. One pass
// between the anti-aliasing and the secondary pass; only the current
// style's filters run, each dispatch followed by the texture-fetch barrier.

#include <array>
#include <vector>

#include "simulator/context.h"
#include "simulator/texture.h"

namespace simulator {

// The side of the anisotropic Kuwahara kernel table (a square texture).
inline constexpr int32_t kuwahara_table_size = 32;

// The kernel table's raw sector masks: texel t of the 32 x 32 table holds
// layers 0 to 3 as (R, G, B, A), layer j being the disc of radius 16 cut to
// the 45-degree sector around the direction -j x 45 degrees.
std::vector<std::array<float, 4>> kuwahara_sector_masks();

// The Gaussian sigma of the table's smoothing for a sharpness in [0, 1).
float kuwahara_smoothing_sigma(float sharpness);

// Reads slot 1 of `chain`, writes the stylised image back into slot 1, with
// `extra` for the intermediate images (slot 0 filter output, slot 1 the flow
// field, slot 2 the stroke image). Does nothing at all for the realistic
// style; opens its profiler zone and dispatches nothing for the pixelised
// one (the secondary pass draws it).
void do_raymarch_postprocess_extra(Simulator_Context& ctx, Texture_Name chain, Texture_Name extra);

} // namespace simulator
