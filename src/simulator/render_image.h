#pragma once
// The image render chain: one capture type of the Render node (the final
// render, its light layers, the shape layers, masks and auxiliary layers)
// into slot 0 of a caller's 2D chain, for the Render-node preview and the
// image export. It runs the viewport's passes through the pass table, with
// the light filters, raymarch family, shapes, particles and finish that the
// capture type selects, and leaves the shading record as it found it.

#include <cstdint>

#include "simulator/context.h"
#include "simulator/render_chain.h"

namespace simulator {

enum class Raymarch_Family : uint8_t { Lightweight, Full };

// How a capture is finished: tone-mapped unless the Render node's HDR switch
// of the type is set (then copied linear), never tone-mapped nor copied, or
// always copied linear.
enum class Capture_Finish : uint8_t { Tone_Map_Or_Hdr, Linear_Not_Copied, Always_Linear };

struct Capture_Row {
    Capture_Type type;
    int32_t render_layer;
    // The Render node's background colour of the type; null: black.
    float (Render_Node_Values::*background)[3];
    bool skip_ambient_lights, skip_direct_lights, pure_shadow;
    bool no_scattering_emission; // both no_flames_scattering and no_shape_emission
    Raymarch_Family family;
    bool shapes;    // shapes drawn whatever shapes_rendering says
    bool particles; // opaque particles allowed
    float render_emissive, render_scattering;
    int32_t sdf_level; // 0 to 3; -1: chosen by shapes_rendering
    Capture_Finish finish;
    bool Render_Node_Values::*hdr; // the switch of Tone_Map_Or_Hdr rows
};

// The row of a capture type; null for Normal and SixPoint, which the
// capture lighting renders.
const Capture_Row* capture_row(Capture_Type type);

// The shape program of a level for the shape limit in use.
Program_Type shape_level_program(int32_t level, int64_t shape_limit);

// The volume program of a raymarch family for the simulation mode and SOIT;
// Invalid for a mode the raymarch has no program for.
Program_Type capture_volume_program(Raymarch_Family family, Simulation_Mode mode, bool soit);

// Renders `type` into slot 0 of `target` (slots 1 and 2 are working
// images). A non-finite camera renders nothing; Normal and SixPoint are a
// caller error.
void render_image(Simulator_Context& ctx, Texture_Name target, Capture_Type type, Export_Blending_Mode blend_mode,
                  Int2 size, Vec2 size_f, Vec2 pixel_offset, double time);

// The motion-vector border expansion over `size`: four passes of the
// coverage-weighted fill (1 -> 2 -> 1 -> 2 -> 1), then the smoothing pass
// (1 -> 2).
void do_expand_borders(Simulator_Context& ctx, Texture_Name target, Int2 size);

} // namespace simulator
