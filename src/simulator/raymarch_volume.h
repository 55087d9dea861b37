#pragma once
// The volume raymarch, host side: the quarter-resolution accelerator
// pre-pass, the choice among the raymarch programs, the tiled dispatch and
// the per-pixel buffer through which the volume and the translucent
// particles exchange occlusion (SOIT).

#include <cstdint>
#include <vector>

#include "simulator/render_chain.h"

namespace simulator {

// [SECTION] Program choice

enum class Raymarch_Kind : uint8_t { Full, Lightweight, Unlit };

// mode: 0 Combustion, 1 Colored_Smoke; anything else gives Invalid. The unlit
// programs never use SOIT.
Program_Type raymarch_program(Raymarch_Kind kind, int64_t mode, bool soit);

// [SECTION] Tiles

inline constexpr int32_t raymarch_tile_size = 256;

struct Raymarch_Tile {
    Int2 offset{};
    Int2 size{};
    bool operator==(const Raymarch_Tile&) const = default;
};

// The pixel area one raymarch covers: the render size, with checkerboard
// half the width (integer shift), with low-resolution SOIT an eighth of the
// render size per axis (truncated).
Int2 raymarch_area(Int2 render_size, bool checkerboard, bool lowres_soit);

// Tiles of at most 256 x 256 over the area, rows outer.
std::vector<Raymarch_Tile> raymarch_tiles(Int2 area);

// Where a UI frame may run inside the pass, a tile runs as bands of its
// rows, a dispatch each, of about this many pixels.
inline constexpr int64_t raymarch_band_pixels = 256 * 64;

// Rows [first_row, first_row + rows) of a tile.
struct Raymarch_Band {
    int32_t first_row = 0;
    int32_t rows = 0;
    bool operator==(const Raymarch_Band&) const = default;
};

// The bands of a tile split into dispatches of at most `band_pixels`
// pixels (0: one band): as few as that allows, of equal height rounded up
// to a multiple of 16 rows (the plain builds' work-group height, so that no
// group runs rows of the next band), the last one the rest.
std::vector<Raymarch_Band> raymarch_bands(Int2 tile_size, int64_t band_pixels);

// [SECTION] SOIT buffer

// Entries (two 32-bit integers each) the buffer needs for a render size:
// one per full-resolution pixel, then one per low-resolution pixel.
int64_t soit_entry_count(int64_t width, int64_t height);

// The second integer of an entry: bytes 0 and 1 the average depths of
// intervals 4 and 5, bytes 2 and 3 the alpha's high and low 8 bits.
int32_t soit_pack_second(int32_t depth4, int32_t depth5, int32_t alpha16);

struct Soit_Entry_Fields {
    std::array<uint8_t, 6> depths{}; // interval depths, value / 255
    int32_t alpha16 = 0;             // opacity, value / 65535
    bool cleared = false;            // every byte 255
};
Soit_Entry_Fields soit_unpack(int32_t first, int32_t second);

// [SECTION] Specialised builds

// The key of the raymarch build specialised for these settings and pass
// arguments (0: the plain build). Each key bit allows one optional path of
// the shader (tricubic sampling, ambient occlusion, the empty-space skip, the
// masking term, SOIT reads) or fixes a value the path depends on (colouring
// sources, gradient flags, render layer); the build leaves the rest out. The
// layout is the one RAYMARCH_VARIANT reads in raytrace_raymarch.glinc.
uint32_t raymarch_variant_key(const Simulation_Settings_Block& settings, const Raymarch_Volume_Args& args);

// [SECTION] Passes

// The most loop trips the raymarch runs for one pixel through a box of
// `voxels` (the sampled grid) scaled by `scaling`, in steps of `step_len`
// voxels (at least 0.1): the box's diagonal in steps, up to three trips a
// step (the march, the skip over empty space, the particle occlusion's
// intervals), the blend of the opaque particles over (2 k + 1)^2 texels
// for an upscale k, and the loops over the taps the compiler keeps.
int64_t raymarch_loop_trips(Int3 voxels, float scaling, float step_len, int32_t opaque_upscale);

// The accelerator pre-pass into Render_Accelerator slot 0.
void do_preraymarch_volume(Simulator_Context& ctx);

// Binds the inputs, uploads the uniforms and dispatches args.program over
// the render area in tiles; one texture-fetch barrier after all tiles (and a
// shader-storage barrier when the pass wrote the SOIT buffer). With
// args.between_bands the tiles run in bands and it is called between them;
// when it says stop, the bands left do not run.
void do_raymarch_volume(Simulator_Context& ctx, const Raymarch_Volume_Args& args);

} // namespace simulator
