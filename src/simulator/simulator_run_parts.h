#pragma once
// Whole-texture passes on the simulator's 3D chains: fill, copy, swap and
// blend. Each is one dispatch of a utility program inside a profiler zone.

#include <cstdint>

#include "simulator/context.h"

namespace simulator {

// Fills slot `slot` of `name` with (value, value, value, value).
void do_set_value(Simulator_Context& ctx, Texture_Name name, int64_t slot, float value);
// Copies a source slot into a destination slot over the destination's size.
void do_copy3D(Simulator_Context& ctx, Texture_Name source, int64_t source_slot, Texture_Name destination,
               int64_t destination_slot);
// Exchanges the current textures' contents of two chains of equal size.
void do_swap(Simulator_Context& ctx, Texture_Name a, Texture_Name b);
// out := a * (1 - weight) + b * weight, on slot 0 of all three; out may be a.
void do_blend(Simulator_Context& ctx, Texture_Name a, Texture_Name b, Texture_Name out, float weight);

} // namespace simulator
